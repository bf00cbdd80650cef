/* The tables of the core plug-in, its manager and its allocator as the driver's core
   module calls them, and a DEVMODE object of the module's own making: written in C from
   the interface contract, without the library's headers. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char ZepBool; /* bool: one byte */

/* ICorePlugin, 12 slots. */
void ZepPluginAttachCore(void* pPlugin, void** ppManager, void* pCore);
void* ZepPluginCreateDevMode(void* pPlugin, void* pConfigurator, const void* pdm, unsigned char bFromRegistry);
ZepBool ZepPluginReleaseDevMode(void* pPlugin, void** ppDevMode);
void* ZepPluginGetAllocator(void* pPlugin);
/* The reserved slots 4 and 5 (bool), 6 and 9 (a full-width value), 7 and 10 (nothing). */
ZepBool ZepPluginReservedBool(void* pPlugin, int nSlot);
uint64_t ZepPluginReservedWord(void* pPlugin, int nSlot);
void ZepPluginReservedVoid(void* pPlugin, int nSlot);
ZepBool ZepPluginIsValid(void* pPlugin);
void* ZepPluginDestroy(void* pPlugin, unsigned int nFlags);

/* IConfigManager, 3 slots. */
void* ZepManagerGetLiteConfigurator(void* pManager);
void* ZepManagerGetConfigurator(void* pManager, void* hPrinter, const wchar_t* pszName);
void* ZepManagerDestroy(void* pManager, unsigned int nFlags);

/* IAllocator, 3 slots. */
void* ZepAllocatorAlloc(void* pAllocator, size_t nCount, size_t cbElement);
void* ZepAllocatorRealloc(void* pAllocator, void* pBlock, size_t nCount, size_t cbElement);
void ZepAllocatorFree(void* pAllocator, void* pBlock);

/* A DEVMODE object of 52 slots whose last slot (the destructor) records its flags; every
   other slot counts as a wrong call. */
enum { kZepDevModeSlots = 52 };
typedef struct ZepDevModeDouble
{
    void* const* vtbl;
    unsigned int nReleaseFlags;
    int nReleaseCalls;
    int nOtherCalls;
} ZepDevModeDouble;
void ZepDevModeDoubleInit(ZepDevModeDouble* pDouble);

#ifdef __cplusplus
}
#endif
