#pragma once
// The DEVMODE code's heap of the fuzz programs and of the tests of hostile records: every
// block ends where a page without access begins and starts filled with 0xCD (nothing may
// rely on a fresh block being clear); once armed, an allocation fails when its countdown
// has run out. A block freed that was not allocated ends the process with exit code 4.
// One thread at a time.
#include <cstddef>

class GuardedHeap
{
public:
    // Puts the pair into g_pfnDevModeAlloc and g_pfnDevModeFree until the destructor puts
    // the previous pair back. The owner, and the case and seed when given, name a bad free.
    explicit GuardedHeap(const char* pszOwner, const volatile unsigned* pnCase = nullptr,
                         const unsigned* pnSeed = nullptr);
    ~GuardedHeap();
    GuardedHeap(const GuardedHeap&) = delete;
    GuardedHeap& operator=(const GuardedHeap&) = delete;

    // The next n allocations succeed, the ones after fail; -1: all succeed.
    static void FailAfter(long n);
    // The allocations refused so far.
    static unsigned Refused();
    // The blocks allocated and not yet freed; FreeAll releases them.
    static size_t Live();
    static void FreeAll();
};
