#pragma once
// Map of parallel key and value arrays; the description-file readers hand their
// installable-option records over in it, one entry per installable feature, and the
// plug-in configurators keep and cache it. Entries are found by position: the keys are
// only kept.
#include "foundation/Lists.h"
#include "foundation/WideString.h"

#include <cstdlib>
#include <cstring>
#include <new>

template <class TKey, class TVal>
class CSimpleMap
{
public:
    CSimpleMap() noexcept : m_aKey(nullptr), m_aVal(nullptr), m_nSize(0), m_nAllocSize(0) {}
    ~CSimpleMap() { RemoveAll(); }

    CSimpleMap(const CSimpleMap&) = delete;
    CSimpleMap& operator=(const CSimpleMap&) = delete;

    int GetSize() const { return m_nSize; }
    int GetAllocSize() const { return m_nAllocSize; }

    // Appends a copy of the pair (capacity 0, then 2, then doubling); false, nothing
    // changed, when the storage cannot grow.
    bool Add(const TKey& key, const TVal& val)
    {
        if (m_nSize == m_nAllocSize && !Grow())
            return false;
        ::new (static_cast<void*>(m_aKey + m_nSize)) TKey(key);
        ::new (static_cast<void*>(m_aVal + m_nSize)) TVal(val);
        ++m_nSize;
        return true;
    }

    // Destroys every key and value, frees both arrays; count and capacity 0.
    void RemoveAll()
    {
        for (int i = 0; i < m_nSize; ++i) {
            m_aKey[i].~TKey();
            m_aVal[i].~TVal();
        }
        std::free(m_aKey);
        std::free(m_aVal);
        m_aKey = nullptr;
        m_aVal = nullptr;
        m_nSize = 0;
        m_nAllocSize = 0;
    }

    TKey& GetKeyAt(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            ZepRaiseBoundsExceeded();
        return m_aKey[nIndex];
    }
    TVal& GetValueAt(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            ZepRaiseBoundsExceeded();
        return m_aVal[nIndex];
    }

    TKey* m_aKey;
    TVal* m_aVal;
    int m_nSize;
    int m_nAllocSize;

private:
    bool Grow()
    {
        int nNewAllocSize;
        if (m_nAllocSize == 0)
            nNewAllocSize = 2;
        else if (m_nAllocSize > kMaxAllocSize / 2)
            return false;
        else
            nNewAllocSize = 2 * m_nAllocSize;
        // Both arrays are made before either is given up, so a failure keeps the map
        // whole. The elements are moved bytewise: keys, lists and strings hold no
        // pointer into themselves.
        TKey* aKey = static_cast<TKey*>(std::calloc(static_cast<size_t>(nNewAllocSize), sizeof(TKey)));
        TVal* aVal = static_cast<TVal*>(std::calloc(static_cast<size_t>(nNewAllocSize), sizeof(TVal)));
        if (aKey == nullptr || aVal == nullptr) {
            std::free(aKey);
            std::free(aVal);
            return false;
        }
        if (m_nSize > 0) {
            std::memcpy(static_cast<void*>(aKey), static_cast<const void*>(m_aKey),
                        static_cast<size_t>(m_nSize) * sizeof(TKey));
            std::memcpy(static_cast<void*>(aVal), static_cast<const void*>(m_aVal),
                        static_cast<size_t>(m_nSize) * sizeof(TVal));
        }
        std::free(m_aKey);
        std::free(m_aVal);
        m_aKey = aKey;
        m_aVal = aVal;
        m_nAllocSize = nNewAllocSize;
        return true;
    }

    static constexpr int kMaxAllocSize =
        static_cast<int>(INT_MAX / (sizeof(TKey) > sizeof(TVal) ? sizeof(TKey) : sizeof(TVal)));
};

// Hands one map's entries over to the other whole, and back.
template <class TKey, class TVal>
void SwapContents(CSimpleMap<TKey, TVal>& a, CSimpleMap<TKey, TVal>& b)
{
    std::swap(a.m_aKey, b.m_aKey);
    std::swap(a.m_aVal, b.m_aVal);
    std::swap(a.m_nSize, b.m_nSize);
    std::swap(a.m_nAllocSize, b.m_nAllocSize);
}

// The installable-option records of a description file: per installable feature the key
// its reader gave it and the feature's option records in file order.
using CInstallableOptionsMap = CSimpleMap<int, CSimpleArrayEx<CString>>;
