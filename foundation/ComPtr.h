/*
 * Holds one COM reference in p and releases it when the wrapper ends; copying adds a reference,
 * moving and Detach hand it over, and Attach takes one without adding.
 */
#pragma once
// Minimal owner of one counted COM reference.
#include <unknwn.h>

template <class T>
class CComPtr
{
public:
    CComPtr() noexcept : p(nullptr) {}
    // Takes over a reference the caller already owns (the wrapper's results).
    explicit CComPtr(T* pOwned) noexcept : p(pOwned) {}
    CComPtr(const CComPtr& o) noexcept : p(o.p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(CComPtr&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& o) noexcept
    {
        // The new reference is taken before the old one goes, so assigning a wrapper to itself
        // cannot destroy the object.
        if (o.p)
            o.p->AddRef();
        Release();
        p = o.p;
        return *this;
    }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != &o) {
            Release();
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }

    void Attach(T* pOwned) noexcept
    {
        Release();
        p = pOwned;
    }
    T* Detach() noexcept
    {
        T* t = p;
        p = nullptr;
        return t;
    }
    void Release() noexcept
    {
        if (p) {
            T* t = p;
            // Cleared first, so code run by the object's teardown finds null here.
            p = nullptr;
            t->Release();
        }
    }
    // Releases nothing first: the wrapper must be empty, or its reference is lost.
    T** operator&() noexcept { return &p; }
    T* operator->() const noexcept { return p; }
    operator T*() const noexcept { return p; }
    T* Get() const noexcept { return p; }
    explicit operator bool() const noexcept { return p != nullptr; }

    T* p;
};
