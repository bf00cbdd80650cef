/*
 * Commits zeroed pages at the first free address from a fixed list and takes them back with
 * VirtualFree; a block that lands too low is given up.
 */
#include "HighMemory.h"

#include <stdint.h>
#include <windows.h>

void* ZepAllocHigh(size_t cb)
{
    /* Try a few addresses well above 4 GB; one taken already moves on to the next. */
    static const uint64_t kHints[] = { 0x0000600000000000ull, 0x0000500000000000ull, 0x0000400000000000ull,
                                       0x0000100000000000ull, 0x0000001000000000ull };
    size_t i;
    for (i = 0; i < sizeof kHints / sizeof kHints[0]; ++i) {
        void* p = VirtualAlloc((void*)(uintptr_t)kHints[i], cb, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (p == NULL)
            continue;
        if ((uintptr_t)p < 0x100000000ull) {
            VirtualFree(p, 0, MEM_RELEASE);
            continue;
        }
        return p;
    }
    return NULL;
}

void ZepFreeHigh(void* p)
{
    /* MEM_RELEASE needs size 0 and the exact base address, so a pointer into the block won't do. */
    if (p != NULL)
        VirtualFree(p, 0, MEM_RELEASE);
}
