/*
 * Swaps the two heap hooks of the DEVMODE code for a pair built on VirtualAlloc, so that a read or
 * write past the end of a block faults at once. The constructor installs the pair and the
 * destructor puts the old hooks back; in between, g_regions ties each live block to the region to
 * release. All state is static and shared by every instance.
 */
#include "GuardedHeap.h"

#include "devmode/DevMode.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

std::map<void*, void*> g_regions;   // block -> its region
long g_nFailAfter = -1;
unsigned g_nRefused = 0;
const char* g_pszOwner = "";
const volatile unsigned* g_pnCase = nullptr;
const unsigned* g_pnSeed = nullptr;

void* GuardedAlloc(size_t cb)
{
    if (g_nFailAfter == 0) {
        ++g_nRefused;
        return nullptr;
    }
    if (g_nFailAfter > 0)
        --g_nFailAfter;
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t cbPage = si.dwPageSize;
    // Rounds up to whole pages and puts the block at their tail: with 4096-byte pages, 5000 bytes
    // take 8192 and begin at offset 3192, so the last byte touches the guard page.
    const size_t cbData = (cb + cbPage - 1) / cbPage * cbPage;
    BYTE* pRegion =
        static_cast<BYTE*>(VirtualAlloc(nullptr, cbData + cbPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (pRegion == nullptr)
        return nullptr;
    DWORD dwOld = 0;
    VirtualProtect(pRegion + cbData, cbPage, PAGE_NOACCESS, &dwOld);
    BYTE* pBlock = pRegion + cbData - cb;
    std::memset(pRegion, 0xCD, cbData);
    g_regions[pBlock] = pRegion;
    return pBlock;
}

void GuardedFree(void* p)
{
    if (p == nullptr)
        return;
    auto it = g_regions.find(p);
    // The key is the block's own address, so a pointer into the middle of a block also lands here.
    if (it == g_regions.end()) {
        if (g_pnCase != nullptr && g_pnSeed != nullptr)
            std::printf("%s: a block freed that was not allocated, case %u of seed %u\n", g_pszOwner, *g_pnCase,
                        *g_pnSeed);
        else
            std::printf("%s: a block freed that was not allocated\n", g_pszOwner);
        std::fflush(stdout);
        ExitProcess(4);
    }
    VirtualFree(it->second, 0, MEM_RELEASE);
    g_regions.erase(it);
}

// One slot for the previous pair, so only one GuardedHeap may be alive at a time.
void* (*g_pfnSavedAlloc)(size_t) = nullptr;
void (*g_pfnSavedFree)(void*) = nullptr;

} // namespace

GuardedHeap::GuardedHeap(const char* pszOwner, const volatile unsigned* pnCase, const unsigned* pnSeed)
{
    g_pszOwner = pszOwner;
    g_pnCase = pnCase;
    g_pnSeed = pnSeed;
    g_pfnSavedAlloc = g_pfnDevModeAlloc;
    g_pfnSavedFree = g_pfnDevModeFree;
    g_pfnDevModeAlloc = GuardedAlloc;
    g_pfnDevModeFree = GuardedFree;
}

GuardedHeap::~GuardedHeap()
{
    g_pfnDevModeAlloc = g_pfnSavedAlloc;
    g_pfnDevModeFree = g_pfnSavedFree;
    g_nFailAfter = -1;
}

void GuardedHeap::FailAfter(long n)
{
    g_nFailAfter = n;
}

unsigned GuardedHeap::Refused()
{
    return g_nRefused;
}

size_t GuardedHeap::Live()
{
    return g_regions.size();
}

void GuardedHeap::FreeAll()
{
    for (auto& region : g_regions)
        VirtualFree(region.second, 0, MEM_RELEASE);
    g_regions.clear();
}
