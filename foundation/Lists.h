#pragma once
// The library's own growable arrays.
//
// IAllocator and IList cross to the driver's user-interface core module, which is built
// with Microsoft's compiler and calls them slot by slot. They therefore declare no C++
// virtual destructor (g++ would give it two slots): Release(flags) stands in the
// destructor's slot, bit 0 of flags freeing the object as well.
#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Storage provider of a list; the core plug-in hands one out so that lists that cross
// the module boundary are allocated and freed on one heap.
class IAllocator
{
public:
    // Zero-filled block for nCount elements of cbElement bytes, or null.
    virtual void* Alloc(size_t nCount, size_t cbElement) = 0;
    // pBlock (may be null) resized to nCount elements, the added part zero-filled; null
    // on failure, pBlock then staying valid.
    virtual void* Realloc(void* pBlock, size_t nCount, size_t cbElement) = 0;
    virtual void Free(void* pBlock) = 0;

protected:
    ~IAllocator() = default;
};

class IList
{
public:
    virtual int GetSize() const = 0;
    virtual bool RemoveAt(int nIndex) = 0;
    virtual void RemoveAll() = 0;
    // The destructor's slot: empties the list; bit 0 of nFlags frees the object too
    // (for lists made with new only).
    virtual void Release(unsigned int nFlags) = 0;

protected:
    ~IList() = default;   // lists are destroyed through Release, never through IList*
};

// The library's general failure: an element handed to Add from inside the full storage
// that Add is about to move.
class CZepException
{
public:
    explicit CZepException(HRESULT hr) : m_hr(hr) {}
    HRESULT m_hr;
};

[[noreturn]] void ZepThrow(HRESULT hr);
// Index out of range: the structured exception EXCEPTION_ARRAY_BOUNDS_EXCEEDED,
// non-continuable.
[[noreturn]] void ZepRaiseBoundsExceeded();

template <class T>
class CSimpleArrayEqualHelper
{
public:
    static bool IsEqual(const T& a, const T& b) { return a == b; }
};

template <class T, class TEqual = CSimpleArrayEqualHelper<T>>
class CSimpleArray2 : public IList
{
public:
    // The largest capacity growth accepts.
    static constexpr int kMaxAllocSize = static_cast<int>(INT_MAX / sizeof(T));

    explicit CSimpleArray2(IAllocator* pAllocator = nullptr) noexcept
        : m_pAllocator(pAllocator), m_aT(nullptr), m_nSize(0), m_nAllocSize(0)
    {
    }
    ~CSimpleArray2() { RemoveAll(); }

    CSimpleArray2(const CSimpleArray2&) = delete;
    CSimpleArray2& operator=(const CSimpleArray2&) = delete;

    int GetSize() const override { return m_nSize; }
    int GetAllocSize() const { return m_nAllocSize; }

    bool Add(const T& t)
    {
        if (m_nSize == m_nAllocSize) {
            // Growing moves the storage; an element living in it would dangle.
            uintptr_t p = reinterpret_cast<uintptr_t>(&t);
            uintptr_t pFirst = reinterpret_cast<uintptr_t>(m_aT);
            if (m_aT != nullptr && p >= pFirst &&
                p < pFirst + static_cast<uintptr_t>(m_nAllocSize) * sizeof(T))
                ZepThrow(E_FAIL);
            int nNewAllocSize;
            if (m_nAllocSize == 0)
                nNewAllocSize = 1;
            else if (m_nSize > INT_MAX / 2)
                return false;
            else
                nNewAllocSize = 2 * m_nSize;
            if (nNewAllocSize > kMaxAllocSize)
                return false;
            T* aT = static_cast<T*>(ReallocStorage(m_aT, nNewAllocSize));
            if (aT == nullptr)
                return false;
            m_aT = aT;
            m_nAllocSize = nNewAllocSize;
        }
        ::new (static_cast<void*>(m_aT + m_nSize)) T(t);
        ++m_nSize;
        return true;
    }

    bool RemoveAt(int nIndex) override
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            return false;
        m_aT[nIndex].~T();
        if (nIndex != m_nSize - 1)
            std::memmove(static_cast<void*>(m_aT + nIndex), static_cast<const void*>(m_aT + nIndex + 1),
                         static_cast<size_t>(m_nSize - nIndex - 1) * sizeof(T));
        --m_nSize;
        return true;
    }

    void RemoveAll() override
    {
        if (m_aT != nullptr) {
            for (int i = 0; i < m_nSize; ++i)
                m_aT[i].~T();
            FreeStorage(m_aT);
            m_aT = nullptr;
        }
        m_nSize = 0;
        m_nAllocSize = 0;
    }

    void Release(unsigned int nFlags) override
    {
        // Emptied through a call of its own before the destructor: the destructor's own
        // stores to a dying object may be dropped by the compiler, and a list destroyed
        // in place (flags 0) must not keep a count and storage that a later destructor
        // would free again.
        RemoveAll();
        if (nFlags & 1) {
            this->~CSimpleArray2();
            ::operator delete(static_cast<void*>(this));
        }
    }

    T& operator[](int nIndex)
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            ZepRaiseBoundsExceeded();
        return m_aT[nIndex];
    }
    const T& operator[](int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            ZepRaiseBoundsExceeded();
        return m_aT[nIndex];
    }

    IAllocator* m_pAllocator;   // null: the runtime heap
    T* m_aT;
    int m_nSize;
    int m_nAllocSize;

protected:
    void* AllocStorage(int nCount)
    {
        if (m_pAllocator != nullptr)
            return m_pAllocator->Alloc(static_cast<size_t>(nCount), sizeof(T));
        return std::calloc(static_cast<size_t>(nCount), sizeof(T));
    }
    void* ReallocStorage(void* pBlock, int nCount)
    {
        if (m_pAllocator != nullptr)
            return m_pAllocator->Realloc(pBlock, static_cast<size_t>(nCount), sizeof(T));
        void* p = std::realloc(pBlock, static_cast<size_t>(nCount) * sizeof(T));
        if (p != nullptr && nCount > m_nAllocSize)
            std::memset(static_cast<char*>(p) + static_cast<size_t>(m_nAllocSize) * sizeof(T), 0,
                        static_cast<size_t>(nCount - m_nAllocSize) * sizeof(T));
        return p;
    }
    void FreeStorage(void* pBlock)
    {
        if (m_pAllocator != nullptr)
            m_pAllocator->Free(pBlock);
        else
            std::free(pBlock);
    }
};

template <class T, class TEqual = CSimpleArrayEqualHelper<T>>
class CSimpleArrayEx : public CSimpleArray2<T, TEqual>
{
    using Base = CSimpleArray2<T, TEqual>;

public:
    explicit CSimpleArrayEx(IAllocator* pAllocator = nullptr) noexcept : Base(pAllocator) {}
    CSimpleArrayEx(const Base& src) : Base(src.m_pAllocator) { CopyFrom(src); }
    CSimpleArrayEx(const CSimpleArrayEx& src) : Base(src.m_pAllocator) { CopyFrom(src); }

    CSimpleArrayEx& operator=(const Base& src)
    {
        if (&src == this)
            return *this;   // the steps below would empty the list
        if (this->m_nSize == src.m_nSize) {
            for (int i = this->m_nSize - 1; i >= 0; --i)
                this->RemoveAt(i);
        } else {
            this->RemoveAll();
            if (src.m_nSize > 0) {
                void* p = this->AllocStorage(src.m_nSize);
                if (p != nullptr) {
                    this->m_aT = static_cast<T*>(p);
                    this->m_nAllocSize = src.m_nSize;
                }
            }
        }
        for (int i = 0; i < src.m_nSize; ++i)
            this->Add(src[i]);
        return *this;
    }
    CSimpleArrayEx& operator=(const CSimpleArrayEx& src) { return *this = static_cast<const Base&>(src); }

private:
    void CopyFrom(const Base& src)
    {
        if (src.m_nSize == 0)
            return;
        void* p = this->AllocStorage(src.m_nSize);
        if (p == nullptr)
            return;
        this->m_aT = static_cast<T*>(p);
        this->m_nAllocSize = src.m_nSize;
        for (int i = 0; i < src.m_nSize; ++i)
            this->Add(src[i]);
    }
};

// Array of object pointers, owning them unless told otherwise; the capability model's
// parameter, rule, item and capability arrays. Its fields are read and appended to
// directly by the description-file readers.
// Hands one list's elements over to the other whole, and back: both must use the same
// storage functions (the same allocator), which stay with their lists.
template <class T, class TEqual>
void SwapContents(CSimpleArray2<T, TEqual>& a, CSimpleArray2<T, TEqual>& b)
{
    std::swap(a.m_aT, b.m_aT);
    std::swap(a.m_nSize, b.m_nSize);
    std::swap(a.m_nAllocSize, b.m_nAllocSize);
}

template <class T>
class CPtrArray
{
public:
    static constexpr int kMaxCapacity = static_cast<int>(INT_MAX / sizeof(T*));

    explicit CPtrArray(bool bOwns = true) noexcept
        : m_pData(nullptr), m_nCount(0), m_nCapacity(0), m_bOwns(bOwns)
    {
    }
    CPtrArray(CPtrArray&& other) noexcept
        : m_pData(other.m_pData), m_nCount(other.m_nCount), m_nCapacity(other.m_nCapacity),
          m_bOwns(other.m_bOwns)
    {
        other.m_pData = nullptr;
        other.m_nCount = 0;
        other.m_nCapacity = 0;
    }
    CPtrArray& operator=(CPtrArray&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            std::swap(m_pData, other.m_pData);
            std::swap(m_nCount, other.m_nCount);
            std::swap(m_nCapacity, other.m_nCapacity);
            m_bOwns = other.m_bOwns;
        }
        return *this;
    }
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;
    ~CPtrArray() { RemoveAll(); }

    int GetSize() const { return m_nCount; }

    // Appends p (capacity 1, then doubling); false, nothing changed and p not taken,
    // when the storage cannot grow.
    bool Add(T* p)
    {
        if (m_nCount == m_nCapacity) {
            int nNewCapacity;
            if (m_nCapacity == 0)
                nNewCapacity = 1;
            else if (m_nCapacity > kMaxCapacity / 2)
                return false;
            else
                nNewCapacity = 2 * m_nCapacity;
            void* pNew = std::realloc(m_pData, static_cast<size_t>(nNewCapacity) * sizeof(T*));
            if (pNew == nullptr)
                return false;
            m_pData = static_cast<T**>(pNew);
            m_nCapacity = nNewCapacity;
        }
        m_pData[m_nCount++] = p;
        return true;
    }

    // Deletes the element when owning, closes the gap; false for a bad index.
    bool RemoveAt(int nIndex)
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return false;
        T* p = m_pData[nIndex];
        std::memmove(m_pData + nIndex, m_pData + nIndex + 1,
                     static_cast<size_t>(m_nCount - nIndex - 1) * sizeof(T*));
        --m_nCount;
        if (m_bOwns)
            delete p;
        return true;
    }

    // Deletes the elements when owning and frees the storage.
    void RemoveAll()
    {
        if (m_bOwns) {
            for (int i = 0; i < m_nCount; ++i)
                delete m_pData[i];
        }
        std::free(m_pData);
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }

    T* operator[](int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            ZepRaiseBoundsExceeded();
        return m_pData[nIndex];
    }

    T** m_pData;
    int m_nCount;
    int m_nCapacity;
    bool m_bOwns;
};
