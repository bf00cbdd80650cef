#pragma once
// Packing of the model's pointer arrays: a 16-bit count followed by the elements.
#include "foundation/Lists.h"
#include "model/Serializable.h"

#include <memory>

// Adds cbPart to cbTotal; false when either is 0 (not packable) or the sum overflows.
inline bool AddPackedSize(UINT& cbTotal, UINT cbPart)
{
    if (cbPart == 0 || cbTotal + cbPart < cbTotal)
        return false;
    cbTotal += cbPart;
    return true;
}

// Size of the packed array with a null buffer; otherwise the bytes written, 0 when the
// buffer is too small. 0 also when the array cannot be packed: more elements than the
// count holds, or an element that cannot be packed. A null entry packs as an empty
// element so that the count matches the records.
template <class T>
UINT SerializePtrList(const CPtrArray<T>& a, BYTE* pBuffer, UINT cbSize)
{
    static const T s_empty;
    if (a.m_nCount > kMaxPackedListCount)
        return 0;
    UINT cbNeeded = 2;
    for (int i = 0; i < a.m_nCount; ++i) {
        const T* p = a.m_pData[i] != nullptr ? a.m_pData[i] : &s_empty;
        if (!AddPackedSize(cbNeeded, p->Serialize(nullptr, 0)))
            return 0;
    }
    if (pBuffer == nullptr)
        return cbNeeded;
    if (cbSize < cbNeeded)
        return 0;
    WriteU16(pBuffer, static_cast<UINT>(a.m_nCount));
    UINT cbDone = 2;
    for (int i = 0; i < a.m_nCount; ++i) {
        const T* p = a.m_pData[i] != nullptr ? a.m_pData[i] : &s_empty;
        cbDone += p->Serialize(pBuffer + cbDone, cbSize - cbDone);
    }
    return cbDone;
}

// Reads an announced count of elements, each from where the previous one ended, and
// hands each to pfnAdd (a refused one is deleted). Reading stops where the data ends: an
// element that finds nothing it can read is dropped and ends the list, so a damaged
// count never makes the reader create elements that no bytes back. Returns the bytes
// consumed: 2 plus what the elements consumed.
template <class T, class TAdd>
UINT DeserializeElements(const BYTE* pBuffer, UINT cbSize, UINT cbOffset, TAdd pfnAdd)
{
    UINT nCount = ReadU16(pBuffer + cbOffset);
    UINT cbDone = cbOffset + 2;
    for (UINT i = 0; i < nCount && cbDone < cbSize; ++i) {
        // Held until the list takes it: a reader may run out of memory half way.
        std::unique_ptr<T> p(new T());
        UINT cb = p->Deserialize(pBuffer + cbDone, cbSize - cbDone);
        if (cb == 0)
            break;
        cbDone += cb;
        if (pfnAdd(p.get()))
            p.release();
    }
    return cbDone - cbOffset;
}

// The list rule: fewer than 5 bytes consume nothing and keep the elements; otherwise
// the old elements go and the list is read anew.
template <class T, class TAdd>
UINT DeserializePtrList(CPtrArray<T>& a, const BYTE* pBuffer, UINT cbSize, TAdd pfnAdd)
{
    if (pBuffer == nullptr || cbSize < 5)
        return 0;
    a.RemoveAll();
    return DeserializeElements<T>(pBuffer, cbSize, 0, pfnAdd);
}
