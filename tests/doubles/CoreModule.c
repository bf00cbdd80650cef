/* Core-module double: a stand-in for the driver's user-interface core module, written
   from its contract alone. It exports CoreInitialize and CoreRelease and calls the
   plug-in, its manager, the manager's configurators and the allocator by their slot
   index, as a module built with Microsoft's compiler does: `this` first, then the
   arguments; a bool is one byte. */
#include "CoreModuleControl.h"

#include "SlotTable.h"

#include <windows.h>

#include <string.h>

typedef unsigned char zbool;

/* ICorePlugin */
enum { kAttachCore = 0, kGetAllocator = 3, kIsValid = 8 };
/* IConfigManager */
enum { kGetLiteConfigurator = 0, kGetConfigurator = 1 };
/* IAllocator */
enum { kAlloc = 0, kRealloc = 1, kFree = 2 };

static void* Slot(void* pObject, int nSlot)
{
    return (*(void***)pObject)[nSlot];
}

static void SetText(const wchar_t* pszName, const wchar_t* pszValue)
{
    SetEnvironmentVariableW(pszName, pszValue);
}

static void GetText(const wchar_t* pszName, wchar_t* pszValue, DWORD cch)
{
    DWORD n = GetEnvironmentVariableW(pszName, pszValue, cch);
    if (n == 0 || n >= cch)
        pszValue[0] = L'\0';
}

static void SetHex(const wchar_t* pszName, const void* p)
{
    wchar_t text[20];
    wchar_t* pch = text + 19;
    uintptr_t n = (uintptr_t)p;
    *pch = L'\0';
    do {
        *--pch = L"0123456789abcdef"[n & 15];
        n >>= 4;
    } while (n != 0);
    SetText(pszName, pch);
}

static unsigned int ReadCount(const wchar_t* pszName)
{
    wchar_t text[16];
    wchar_t* pch;
    unsigned int n = 0;
    GetText(pszName, text, 16);
    for (pch = text; *pch >= L'0' && *pch <= L'9'; ++pch)
        n = n * 10 + (unsigned int)(*pch - L'0');
    return n;
}

static void Count(const wchar_t* pszName)
{
    wchar_t text[16];
    wchar_t* pch;
    unsigned int n = ReadCount(pszName) + 1;
    pch = text + 15;
    *pch = L'\0';
    do {
        *--pch = (wchar_t)(L'0' + n % 10);
        n /= 10;
    } while (n != 0);
    SetText(pszName, pch);
}

/* The module's own object: its third slot receives the property sheet's callbacks. */
typedef struct CoreObject
{
    void* const* vtbl;
} CoreObject;

static void Unused(void* o)
{
    (void)o;
}

static LONG_PTR SheetCallback(void* o, void* pInfo, LPARAM lParam, void* pReserved1, void* pReserved2)
{
    (void)o;
    (void)pInfo;
    (void)lParam;
    (void)pReserved1;
    (void)pReserved2;
    Count(ZEP_UC_SHEET_CALLS);
    return 0;
}

static void* const g_coreVtbl[] = { (void*)Unused, (void*)Unused, (void*)SheetCallback };
static CoreObject g_core = { g_coreVtbl };

static int AllZero(const unsigned char* p, size_t cb)
{
    size_t i;
    for (i = 0; i < cb; ++i) {
        if (p[i] != 0)
            return 0;
    }
    return 1;
}

/* Allocates, grows and frees a list block as the module's lists do; the name of the
   first check that fails, or "ok". */
static const wchar_t* CheckAllocator(void* pAllocator)
{
    typedef void* (*PFN_Alloc)(void*, size_t, size_t);
    typedef void* (*PFN_Realloc)(void*, void*, size_t, size_t);
    typedef void (*PFN_Free)(void*, void*);
    PFN_Alloc pfnAlloc;
    PFN_Realloc pfnRealloc;
    PFN_Free pfnFree;
    unsigned char* p;
    unsigned char* pGrown;
    const wchar_t* pszResult = L"ok";
    size_t i;

    if (pAllocator == NULL)
        return L"no allocator";
    pfnAlloc = (PFN_Alloc)Slot(pAllocator, kAlloc);
    pfnRealloc = (PFN_Realloc)Slot(pAllocator, kRealloc);
    pfnFree = (PFN_Free)Slot(pAllocator, kFree);

    p = (unsigned char*)pfnAlloc(pAllocator, 3, 4);
    if (p == NULL || !AllZero(p, 12)) {
        pfnFree(pAllocator, p);
        return L"alloc";
    }
    memset(p, 0xAB, 12);
    pGrown = (unsigned char*)pfnRealloc(pAllocator, p, 5, 4);
    if (pGrown == NULL) {
        pfnFree(pAllocator, p);
        return L"realloc";
    }
    for (i = 0; i < 12; ++i) {
        if (pGrown[i] != 0xAB)
            pszResult = L"realloc kept";
    }
    if (!AllZero(pGrown + 12, 8))
        pszResult = L"realloc zero";
    pfnFree(pAllocator, pGrown);
    if (pfnAlloc(pAllocator, (size_t)-1, 2) != NULL)
        pszResult = L"overflow";
    return pszResult;
}

static void AskManager(void* pManager)
{
    ZepSlotContext context;
    void* pLite;
    void* pConfigurator;
    wchar_t printer[128];
    const wchar_t* psz;

    memset(&context, 0, sizeof context);
    pLite = ((void* (*)(void*))Slot(pManager, kGetLiteConfigurator))(pManager);
    psz = pLite != NULL ? (const wchar_t*)ZepCallConfiguratorSlot(pLite, ZepConfiguratorSlotOf("GetBasePath"),
                                                                  &context, 0)
                        : NULL;
    SetText(ZEP_UC_BASEPATH, psz != NULL ? psz : L"(none)");

    GetText(ZEP_UC_PRINTER, printer, 128);
    pConfigurator = ((void* (*)(void*, void*, const wchar_t*))Slot(pManager, kGetConfigurator))(pManager, NULL,
                                                                                                   printer);
    psz = pConfigurator != NULL ? (const wchar_t*)ZepCallConfiguratorSlot(
                                      pConfigurator, ZepConfiguratorSlotOf("GetPrinterName"), &context, 0)
                                : NULL;
    SetText(ZEP_UC_CONFIGURATOR, pConfigurator == NULL ? L"(none)" : psz != NULL ? psz : L"(null)");
}

int WINAPI CoreInitialize(void* pPlugin)
{
    wchar_t mode[32];
    void* pManager = NULL;
    const wchar_t* pszAllocator;

    Count(ZEP_UC_INITS);
    SetHex(ZEP_UC_PLUGIN, pPlugin);
    if (pPlugin == NULL)
        return 0;
    GetText(ZEP_UC_MODE, mode, 32);
    if (lstrcmpW(mode, L"none") == 0 || ReadCount(ZEP_UC_INITS) == ReadCount(ZEP_UC_REFUSE_AT))
        return 1;
    SetHex(ZEP_UC_OBJECT, &g_core);
    ((void (*)(void*, void**, void*))Slot(pPlugin, kAttachCore))(pPlugin,
                                                                 lstrcmpW(mode, L"nullmanager") == 0 ? NULL : &pManager,
                                                                 &g_core);
    SetHex(ZEP_UC_MANAGER, pManager);
    SetText(ZEP_UC_VALID, ((zbool (*)(void*))Slot(pPlugin, kIsValid))(pPlugin) ? L"1" : L"0");

    {
        void* pAllocator = ((void* (*)(void*))Slot(pPlugin, kGetAllocator))(pPlugin);
        pszAllocator = CheckAllocator(pAllocator);
        SetText(ZEP_UC_ALLOCATOR, pszAllocator);
    }
    if (pManager != NULL)
        AskManager(pManager);
    return 1;
}

int WINAPI CoreRelease(void* pPlugin)
{
    Count(ZEP_UC_RELEASES);
    SetHex(ZEP_UC_RELEASE_PLUGIN, pPlugin);
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    (void)hInstance;
    (void)lpReserved;
    if (dwReason == DLL_PROCESS_ATTACH)
        Count(ZEP_UC_ATTACHES);
    else if (dwReason == DLL_PROCESS_DETACH)
        Count(ZEP_UC_DETACHES);
    return TRUE;
}
