#pragma once
// Little-endian values and texts of feature data blocks and private records, read and
// written byte by byte: a record starts wherever its DEVMODE's dmSize puts it, and many
// of its fields are unaligned, so no field is ever reached through a pointer of its type.
#include <windows.h>

#include <cstddef>
#include <cstring>

inline unsigned int LoadU8(const void* p, size_t nOffset)
{
    return static_cast<const BYTE*>(p)[nOffset];
}

inline unsigned int LoadU16(const void* p, size_t nOffset)
{
    const BYTE* pb = static_cast<const BYTE*>(p) + nOffset;
    return pb[0] | (pb[1] << 8);
}

inline int LoadI16(const void* p, size_t nOffset)
{
    return static_cast<short>(LoadU16(p, nOffset));
}

inline unsigned int LoadU32(const void* p, size_t nOffset)
{
    return LoadU16(p, nOffset) | (LoadU16(p, nOffset + 2) << 16);
}

inline void StoreU8(void* p, size_t nOffset, unsigned int n)
{
    static_cast<BYTE*>(p)[nOffset] = static_cast<BYTE>(n);
}

inline void StoreU16(void* p, size_t nOffset, unsigned int n)
{
    BYTE* pb = static_cast<BYTE*>(p) + nOffset;
    pb[0] = static_cast<BYTE>(n);
    pb[1] = static_cast<BYTE>(n >> 8);
}

inline void StoreU32(void* p, size_t nOffset, unsigned int n)
{
    StoreU16(p, nOffset, n & 0xFFFF);
    StoreU16(p, nOffset + 2, n >> 16);
}

// At most nMax characters of the text at pSource (it ends at its first NUL or after nMax
// characters, whichever comes first; nothing beyond is read) into the cchField characters
// at pField, the rest of the field zero. So a field filled to the brim has no terminator.
inline void CopyText(void* pField, size_t cchField, const void* pSource, size_t nMax)
{
    if (nMax > cchField)
        nMax = cchField;
    size_t n = 0;
    while (n < nMax && LoadU16(pSource, 2 * n) != 0)
        ++n;
    std::memmove(pField, pSource, 2 * n);
    std::memset(static_cast<BYTE*>(pField) + 2 * n, 0, 2 * (cchField - n));
}
