/* Slot indexes of the tables the core module calls; `this` comes first, as Microsoft's
   compiler passes it. */
#include "CorePluginSlots.h"

/* Calls the entries of a C++ object's function table by index, so the tests can check the order of
   the slots and the passing of arguments without the C++ class declarations. Slot() reads the
   table pointer at the start of the object and returns one entry; the wrappers cast it to the
   expected signature and pass the object first. The second half builds a table of its own for an
   object that counts the calls it receives. */
enum
{
    kAttachCore = 0,
    kCreateDevMode = 1,
    kReleaseDevMode = 2,
    kGetAllocator = 3,
    kIsValid = 8,
    kPluginDestructor = 11,
};
enum { kGetLiteConfigurator = 0, kGetConfigurator = 1, kManagerDestructor = 2 };
enum { kAlloc = 0, kRealloc = 1, kFree = 2 };

static void* Slot(void* pObject, int nSlot)
{
    /* The object's first word points to its table. The index is not checked, so it must lie inside
       the table. */
    return (*(void***)pObject)[nSlot];
}

void ZepPluginAttachCore(void* o, void** ppManager, void* pCore)
{
    ((void (*)(void*, void**, void*))Slot(o, kAttachCore))(o, ppManager, pCore);
}

void* ZepPluginCreateDevMode(void* o, void* pConfigurator, const void* pdm, unsigned char bFromRegistry)
{
    return ((void* (*)(void*, void*, const void*, unsigned char))Slot(o, kCreateDevMode))(o, pConfigurator, pdm,
                                                                                           bFromRegistry);
}

ZepBool ZepPluginReleaseDevMode(void* o, void** ppDevMode)
{
    return ((ZepBool (*)(void*, void**))Slot(o, kReleaseDevMode))(o, ppDevMode);
}

void* ZepPluginGetAllocator(void* o)
{
    return ((void* (*)(void*))Slot(o, kGetAllocator))(o);
}

/* The caller picks the slot, which must be one that returns a one-byte bool; the cast cannot check
   this. */
ZepBool ZepPluginReservedBool(void* o, int nSlot)
{
    return ((ZepBool (*)(void*))Slot(o, nSlot))(o);
}

uint64_t ZepPluginReservedWord(void* o, int nSlot)
{
    return ((uint64_t (*)(void*))Slot(o, nSlot))(o);
}

void ZepPluginReservedVoid(void* o, int nSlot)
{
    ((void (*)(void*))Slot(o, nSlot))(o);
}

ZepBool ZepPluginIsValid(void* o)
{
    return ((ZepBool (*)(void*))Slot(o, kIsValid))(o);
}

void* ZepPluginDestroy(void* o, unsigned int nFlags)
{
    return ((void* (*)(void*, unsigned int))Slot(o, kPluginDestructor))(o, nFlags);
}

void* ZepManagerGetLiteConfigurator(void* o)
{
    return ((void* (*)(void*))Slot(o, kGetLiteConfigurator))(o);
}

void* ZepManagerGetConfigurator(void* o, void* hPrinter, const wchar_t* pszName)
{
    return ((void* (*)(void*, void*, const wchar_t*))Slot(o, kGetConfigurator))(o, hPrinter, pszName);
}

void* ZepManagerDestroy(void* o, unsigned int nFlags)
{
    return ((void* (*)(void*, unsigned int))Slot(o, kManagerDestructor))(o, nFlags);
}

void* ZepAllocatorAlloc(void* o, size_t nCount, size_t cbElement)
{
    return ((void* (*)(void*, size_t, size_t))Slot(o, kAlloc))(o, nCount, cbElement);
}

void* ZepAllocatorRealloc(void* o, void* pBlock, size_t nCount, size_t cbElement)
{
    return ((void* (*)(void*, void*, size_t, size_t))Slot(o, kRealloc))(o, pBlock, nCount, cbElement);
}

void ZepAllocatorFree(void* o, void* pBlock)
{
    ((void (*)(void*, void*))Slot(o, kFree))(o, pBlock);
}

static void DevModeOther(ZepDevModeDouble* self)
{
    ++self->nOtherCalls;
}

static void DevModeRelease(ZepDevModeDouble* self, unsigned int nFlags)
{
    ++self->nReleaseCalls;
    self->nReleaseFlags = nFlags;
}

/* Shared by all doubles and filled again with the same entries at each init. */
static void* g_devModeVtbl[kZepDevModeSlots];

void ZepDevModeDoubleInit(ZepDevModeDouble* p)
{
    int i;
    /* The loop stops one short of the end, since the last slot takes the release function. */
    for (i = 0; i < kZepDevModeSlots - 1; ++i)
        g_devModeVtbl[i] = (void*)DevModeOther;
    g_devModeVtbl[kZepDevModeSlots - 1] = (void*)DevModeRelease;
    p->vtbl = (void* const*)g_devModeVtbl;
    /* A start value that a release with flags 1 changes visibly. */
    p->nReleaseFlags = 0xFFFFFFFFu;
    p->nReleaseCalls = 0;
    p->nOtherCalls = 0;
}
