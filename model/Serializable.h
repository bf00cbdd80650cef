#pragma once
// The packed form of the capability model, as kept in the users' registry caches.
// All integers are little-endian, nothing is padded or aligned. A string is a 16-bit
// byte count followed by that many bytes of UTF-16LE text, without terminator; a list
// is a 16-bit element count followed by the elements.
#include "foundation/WideString.h"

#include <windows.h>

class ISerializable
{
public:
    // Writes the packed form into pBuffer and returns the bytes written; a null buffer
    // asks for the size. 0 means the object cannot be packed (a string over 32,767 code
    // units or a list over 65,535 elements), and then nothing is written.
    virtual UINT Serialize(BYTE* pBuffer, UINT cbSize) const = 0;
    // Replaces the content with what the buffer holds; returns the bytes consumed.
    // Short or damaged data leaves fields empty and never fails.
    virtual UINT Deserialize(const BYTE* pBuffer, UINT cbSize) = 0;
    // The destructor's slot as Microsoft's compiler lays it out: capabilities and items
    // reach the core module, which calls this slot to destroy them. It destroys the
    // whole object, whichever base it is reached from, and frees it too when bit 0 of
    // nFlags is set. Returns the address it was called on. (g++ would give a C++
    // virtual destructor two slots here; each class declares its own after the slots
    // of this contract, where the core module never looks.)
    virtual void* DeleteThis(unsigned int nFlags) = 0;

protected:
    ~ISerializable() = default;   // never destroyed through this base
};

// The body of DeleteThis for a class with a virtual destructor: the destructor runs
// for the whole object (it is virtual), and bit 0 of nFlags frees the storage.
template <class T>
void* DeleteSerializable(T* p, unsigned int nFlags)
{
    if (nFlags & 1)
        delete p;
    else
        p->~T();
    return p;
}

// Limits of the 16-bit counts of the packed form.
constexpr int kMaxPackedStringLength = 0x7FFF;   // code units
constexpr int kMaxPackedListCount = 0xFFFF;      // elements

// Reads one packed string: L + 2 bytes consumed. When no more than 2 bytes remain or
// L + 2 exceeds them, nothing is read, strOut is emptied and 0 is returned. An odd L
// reads L / 2 code units. NUL characters are kept.
UINT ReadSerializedString(const BYTE* pBuffer, UINT cbRemaining, CString& strOut);

// Packed size of a string, 0 when it is too long for the form.
UINT SerializedStringSize(const CString& str);
// Writes a string whose size SerializedStringSize gave; returns the bytes written.
UINT WriteSerializedString(BYTE* pBuffer, const CString& str);

inline void WriteU16(BYTE* pBuffer, UINT n)
{
    pBuffer[0] = static_cast<BYTE>(n & 0xFF);
    pBuffer[1] = static_cast<BYTE>((n >> 8) & 0xFF);
}
inline UINT ReadU16(const BYTE* pBuffer)
{
    return static_cast<UINT>(pBuffer[0]) | (static_cast<UINT>(pBuffer[1]) << 8);
}
inline void WriteU32(BYTE* pBuffer, UINT n)
{
    WriteU16(pBuffer, n & 0xFFFF);
    WriteU16(pBuffer + 2, n >> 16);
}
inline UINT ReadU32(const BYTE* pBuffer)
{
    return ReadU16(pBuffer) | (ReadU16(pBuffer + 2) << 16);
}
