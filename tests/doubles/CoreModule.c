/* Core-module double: a stand-in for the driver's user-interface core module, written
   from its contract alone. It exports CoreInitialize and CoreRelease and calls the
   plug-in, its manager, the manager's configurators and the allocator by their slot
   index, as a module built with Microsoft's compiler does: `this` first, then the
   arguments; a bool is one byte. */
#include "CoreModuleControl.h"

#include "SlotTable.h"

#include <windows.h>
#include <prsht.h>
#include <compstui.h>

#include <string.h>

typedef unsigned char zbool;

/* ICorePlugin */
enum { kAttachCore = 0, kCreateDevMode = 1, kReleaseDevMode = 2, kGetAllocator = 3, kIsValid = 8 };
/* IDevMode */
enum { kGetDevMode = 0, kGetDevModePtr = 4, kSetFeatureData = 10, kGetFeatureData = 11 };
/* IConfigManager */
enum { kGetLiteConfigurator = 0, kGetConfigurator = 1 };
/* IAllocator */
enum { kAlloc = 0, kRealloc = 1, kFree = 2 };

/* The object's first member points to its table, so one load finds the table and a second the
   entry. The caller must pass a non-null object and cast the result to that slot's exact
   signature. */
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
    /* On success the call gives the length without the terminator, but for a short buffer it gives
       the size needed with it, so n >= cch means the text did not fit. Such a value reads as
       empty, not cut: 600 characters asked with cch 512 answer 601 and give "". */
    DWORD n = GetEnvironmentVariableW(pszName, pszValue, cch);
    if (n == 0 || n >= cch)
        pszValue[0] = L'\0';
}

/* Texts built in a fixed buffer, without the C runtime's formatters. */
typedef struct Text
{
    wchar_t sz[512];
    /* Characters in sz without the terminator, and so the index where the next one goes. */
    size_t n;
} Text;

static void Put(Text* t, const wchar_t* psz)
{
    /* Stops at 511 characters so that the terminator still fits; the rest of a longer text is
       dropped silently. A null psz adds nothing. */
    while (psz != NULL && *psz != L'\0' && t->n + 1 < sizeof t->sz / sizeof t->sz[0])
        t->sz[t->n++] = *psz++;
    t->sz[t->n] = L'\0';
}

static void PutNumber(Text* t, unsigned long long n, unsigned int nBase)
{
    /* Room for the 20 decimal digits of the largest 64-bit value and a terminator. The bases used
       are 10 and 16; a much smaller base would need more room. */
    wchar_t digits[24];
    wchar_t* pch = digits + 23;
    *pch = L'\0';
    /* Digits come out lowest first, so the text is built from the end backwards: 255 in base 16
       gives "f", then "ff". The test at the end makes 0 come out as "0", not as an empty text. */
    do {
        *--pch = L"0123456789abcdef"[n % nBase];
        n /= nBase;
    } while (n != 0);
    Put(t, pch);
}

static void PutSigned(Text* t, long long n)
{
    if (n < 0) {
        Put(t, L"-");
        PutNumber(t, (unsigned long long)(-n), 10);
    } else {
        PutNumber(t, (unsigned long long)n, 10);
    }
}

static unsigned int ParseNumber(const wchar_t* psz)
{
    unsigned int n = 0;
    /* Stops at the first character that is not a digit: "12ab" gives 12, while "" and "-1" give 0. */
    for (; *psz >= L'0' && *psz <= L'9'; ++psz)
        n = n * 10 + (unsigned int)(*psz - L'0');
    return n;
}

static void SetHex(const wchar_t* pszName, const void* p)
{
    Text t = { { 0 }, 0 };
    PutNumber(&t, (uintptr_t)p, 16);
    SetText(pszName, t.sz);
}

static unsigned int ReadCount(const wchar_t* pszName)
{
    /* An unset name reads as empty text and so as the count 0. */
    wchar_t text[16];
    GetText(pszName, text, 16);
    return ParseNumber(text);
}

static void Count(const wchar_t* pszName)
{
    Text t = { { 0 }, 0 };
    /* The count is kept only in the environment, so the first call on a cleared name writes "1". */
    PutNumber(&t, ReadCount(pszName) + 1, 10);
    SetText(pszName, t.sz);
}

/* Appends item to the recorded list of pszName, separated by sep. */
static void AppendRecord(const wchar_t* pszName, const wchar_t* sep, const wchar_t* item)
{
    /* Not initialised like the other texts, because GetText fills sz or empties it and n is then
       taken from its length. The separator goes in only when something is already there: "0" plus
       "1" with "," gives "0,1". */
    Text t;
    GetText(pszName, t.sz, 512);
    t.n = (size_t)lstrlenW(t.sz);
    if (t.n != 0)
        Put(&t, sep);
    Put(&t, item);
    SetText(pszName, t.sz);
}

/* The capability names an edit may use, with their ids. */
static const struct
{
    const wchar_t* pszName;
    int nId;
} g_capabilityIds[] = {
    { L"ColorMode", 9 },   { L"Copies", 10 },      { L"Collate", 12 },    { L"Duplex", 15 },
    { L"DuplexManual", 16 }, { L"LayoutOptions", 29 }, { L"PaperSize", 38 }, { L"PaperSource", 39 },
    { L"PaperType", 40 },  { L"Quality", 49 },     { L"OutputBin", 51 },  { L"Stapler", 96 },
    { L"TonerSave", 98 },  { L"EcoPrintingPreview", 147 }, { L"EMFSpooling", 152 }, { L"Freshline", 153 },
    { L"Statora", 154 },   { L"AMPVCollector", 155 }, { L"AutoConfiguration", 156 },
};

/* A "#" name must be digits to its end: "#49" gives 49, as "Quality" does, and "#4x" gives 0.
   Other names must match the table in case as well. 0 stands for an unknown name, which works
   because no table entry uses it. */
static int CapabilityId(const wchar_t* pszName)
{
    size_t i;
    int n = 0;
    if (pszName[0] == L'#') {
        for (++pszName; *pszName >= L'0' && *pszName <= L'9'; ++pszName)
            n = n * 10 + (*pszName - L'0');
        return *pszName == L'\0' ? n : 0;
    }
    for (i = 0; i < sizeof g_capabilityIds / sizeof g_capabilityIds[0]; ++i) {
        if (lstrcmpW(g_capabilityIds[i].pszName, pszName) == 0)
            return g_capabilityIds[i].nId;
    }
    return 0;
}

/* The sheet's header, as the library declares it for the platform. */
typedef struct DocumentPropertyHeader
{
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    /* Handed to GetDevMode as the size of pdmOut when the edits are copied back. */
    DWORD cbOut;
    DWORD fMode;
} DocumentPropertyHeader;

static HINSTANCE g_hInstance;

/* What the sheet handler keeps between the sheet's calls. */
static struct
{
    /* Set by CoreInitialize once it is going to attach. */
    void* pPlugin;
    void* pManager;
    /* Borrowed from the INIT call and used until DESTROY sets it to null; Configurator answers
       null without it. */
    DocumentPropertyHeader* pHeader;
    PFNCOMPROPSHEET pfnComPropSheet;
    HANDLE hComPropSheet;
    /* The answer of AddPage. Above 0 it is the page's handle, which CPSFUNC_SET_RESULT needs
       later. */
    LONG_PTR hPage;
    /* Keeps the edits to one run per sheet; INIT clears it again. */
    int bApplied;
    /* Set only when a wrong call has been recorded, and not cleared by a new sheet, so that first
       finding stays. */
    int bArgsChecked;
} g_sheet;

typedef void* (*PFN_CreateDevMode)(void*, void*, const DEVMODEW*, unsigned char);
typedef zbool (*PFN_ReleaseDevMode)(void*, void**);
/* Serves both the get and the set slot, which take the same arguments: the object, the feature id,
   the block and its size. */
typedef unsigned int (*PFN_FeatureData)(void*, int, void*, unsigned int);
typedef unsigned int (*PFN_GetDevMode)(void*, DEVMODEW*, unsigned int);

static void* Configurator(void)
{
    /* Without a manager, or outside a sheet, there is nobody to ask and no printer name to ask
       with. */
    if (g_sheet.pManager == NULL || g_sheet.pHeader == NULL)
        return NULL;
    return ((void* (*)(void*, void*, const wchar_t*))Slot(g_sheet.pManager, kGetConfigurator))(
        g_sheet.pManager, NULL, g_sheet.pHeader->pszPrinterName);
}

/* A DEVMODE object of the plug-in on pdm, or null. */
static void* NewDevMode(void* pConfigurator, const DEVMODEW* pdm)
{
    /* The caller hands a non-null result to EndDevMode when done with it. */
    if (g_sheet.pPlugin == NULL || pConfigurator == NULL)
        return NULL;
    return ((PFN_CreateDevMode)Slot(g_sheet.pPlugin, kCreateDevMode))(g_sheet.pPlugin, pConfigurator, pdm, 0);
}

static void EndDevMode(void* pDevMode)
{
    /* The release slot takes the address of a pointer. Here that is the local parameter, so the
       caller's own pointer keeps its old value and must not be used again. */
    if (pDevMode != NULL)
        ((PFN_ReleaseDevMode)Slot(g_sheet.pPlugin, kReleaseDevMode))(g_sheet.pPlugin, &pDevMode);
}

enum { kBlockBytes = 4096 };

/* Reads the feature's block into block; its size, or 0 when the object has no such
   feature (or one without word 0). */
static unsigned int ReadBlock(void* pDevMode, int nId, unsigned char* block)
{
    PFN_FeatureData pfnGet = (PFN_FeatureData)Slot(pDevMode, kGetFeatureData);
    /* A null buffer of size 0 asks only for the block's size. Under 2 bytes there is no word 0,
       and over 4096 the block would not fit the callers' buffers. */
    unsigned int cb = pfnGet(pDevMode, nId, NULL, 0);
    if (cb < 2 || cb > kBlockBytes)
        return 0;
    /* Clears the full kBlockBytes, not just cb, so block must be that large. Bytes the second call
       leaves alone then read as 0. */
    memset(block, 0, kBlockBytes);
    pfnGet(pDevMode, nId, block, cb);
    return cb;
}

/* Word 0 of the feature's block; -1 when the object has no such feature. */
static long long FirstWord(void* pDevMode, int nId)
{
    unsigned char block[kBlockBytes];
    if (ReadBlock(pDevMode, nId, block) == 0)
        return -1;
    /* Low byte first: the bytes 0x2C, 0x01 give 300. The result lies between 0 and 65535, so it
       can't be mistaken for -1. */
    return block[0] | (block[1] << 8);
}

/* Sets word 0 of the feature's block; what SetFeatureData answered, 0 when the object
   has no such feature. */
static unsigned int SetFirstWord(void* pDevMode, int nId, unsigned int nValue)
{
    unsigned char block[kBlockBytes];
    /* The whole block is read first and later written back whole, so that the bytes after word 0
       keep their values. */
    unsigned int cb = ReadBlock(pDevMode, nId, block);
    if (cb == 0)
        return 0;
    /* 300 is stored as 0x2C, 0x01. Bits above the lower 16 are dropped, so 65537 is stored as 1. */
    block[0] = (unsigned char)(nValue & 0xFF);
    block[1] = (unsigned char)((nValue >> 8) & 0xFF);
    return ((PFN_FeatureData)Slot(pDevMode, kSetFeatureData))(pDevMode, nId, block, cb);
}

/* Walks the edits of ZEP_UC_EDITS: pfnEdit(name, value text) for each "Name=value" and
   "lock=Name". */
static void ForEachEdit(void (*pfnEdit)(const wchar_t*, const wchar_t*, void*), void* pContext)
{
    /* The text is cut up in place, so the name and value handed to pfnEdit point into this buffer
       and last only for that call. "Copies=3 lock=Duplex" gives ("Copies", "3") and then ("lock",
       "Duplex"). */
    wchar_t edits[512];
    wchar_t* pch = edits;
    GetText(ZEP_UC_EDITS, edits, 512);
    while (*pch != L'\0') {
        wchar_t* pszEdit;
        wchar_t* pszValue;
        /* Runs of spaces count as one separator, and spaces at the end make no empty edit. */
        while (*pch == L' ')
            ++pch;
        if (*pch == L'\0')
            break;
        pszEdit = pch;
        while (*pch != L'\0' && *pch != L' ')
            ++pch;
        /* Ends this edit and steps past the space in one go; otherwise the outer loop would meet
           the new terminator and stop after the first edit. */
        if (*pch == L' ')
            *pch++ = L'\0';
        /* Splits at the first "=". An edit without one keeps its whole text as the name and gets
           an empty value. */
        for (pszValue = pszEdit; *pszValue != L'\0' && *pszValue != L'='; ++pszValue)
            ;
        if (*pszValue == L'=')
            *pszValue++ = L'\0';
        pfnEdit(pszEdit, pszValue, pContext);
    }
}

static void RecordSeen(const wchar_t* pszName, const wchar_t* pszValue, void* pDevMode)
{
    Text t = { { 0 }, 0 };
    (void)pszValue;
    /* A lock has no word in the DEVMODE to show. */
    if (lstrcmpW(pszName, L"lock") == 0)
        return;
    Put(&t, pszName);
    Put(&t, L"=");
    /* The edit's value is ignored; what is recorded is the word before any edit. "Copies=3" on an
       input holding 1 gives "Copies=1", and -1 means no object or no such feature. */
    PutSigned(&t, pDevMode != NULL ? FirstWord(pDevMode, CapabilityId(pszName)) : -1);
    AppendRecord(ZEP_UC_SEEN, L" ", t.sz);
}

typedef struct EditContext
{
    /* Takes the locks, while pDevMode takes the value edits. Either may be null, and the edits
       that need it then answer 0. */
    void* pConfigurator;
    void* pDevMode;
} EditContext;

static void ApplyEdit(const wchar_t* pszName, const wchar_t* pszValue, void* pContext)
{
    EditContext* pEdit = (EditContext*)pContext;
    Text t = { { 0 }, 0 };
    long long nResult;
    Put(&t, pszName);
    Put(&t, L"=");
    Put(&t, pszValue);
    Put(&t, L":");
    if (lstrcmpW(pszName, L"lock") == 0) {
        int nId = CapabilityId(pszValue);
        nResult = 0;
        /* The slot's index is looked up by name, not fixed in an enum as for the other interfaces.
           An unknown capability name is not passed on. */
        if (pEdit->pConfigurator != NULL && nId != 0)
            nResult = ((zbool (*)(void*, int, zbool))Slot(pEdit->pConfigurator,
                                                          ZepConfiguratorSlotOf("SetCapabilityLock")))(
                pEdit->pConfigurator, nId, 1);
    } else {
        int nId = CapabilityId(pszName);
        /* A value that does not start with a digit is set as 0. With SetFeatureData answering 1,
           "Copies=3" is recorded as "Copies=3:1". */
        nResult = pEdit->pDevMode != NULL && nId != 0 ? SetFirstWord(pEdit->pDevMode, nId, ParseNumber(pszValue)) : 0;
    }
    PutSigned(&t, nResult);
    AppendRecord(ZEP_UC_APPLIED, L" ", t.sz);
}

/* The administrator's edits, made as a driver UI makes them: through a DEVMODE object
   of the plug-in on the sheet's output, copied back into the output buffer. */
static void ApplyEdits(void)
{
    EditContext edit;
    Text t = { { 0 }, 0 };
    DocumentPropertyHeader* pHeader = g_sheet.pHeader;
    edit.pConfigurator = Configurator();
    /* The object is made on the output buffer, so the edits start from what pdmOut holds now. They
       change only the object until GetDevMode below writes it back. */
    edit.pDevMode = NewDevMode(edit.pConfigurator, pHeader->pdmOut);
    ForEachEdit(ApplyEdit, &edit);
    Put(&t, L"out:");
    /* Must run after the last edit and before EndDevMode. "out:0" also stands for having no object
       at all. */
    PutNumber(&t, edit.pDevMode != NULL ? ((PFN_GetDevMode)Slot(edit.pDevMode, kGetDevMode))(edit.pDevMode,
                                                                                            pHeader->pdmOut,
                                                                                            pHeader->cbOut)
                                        : 0,
              10);
    AppendRecord(ZEP_UC_APPLIED, L" ", t.sz);
    EndDevMode(edit.pDevMode);
}

static INT_PTR CALLBACK PageProc(HWND hDlg, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    if (nMessage == WM_INITDIALOG) {
        wchar_t watched[8];
        GetText(ZEP_UC_WATCHED, watched, 8);
        /* Posted, not sent, so that the page finishes its initialisation before the sheet handles
           the button. */
        if (lstrcmpW(watched, L"1") != 0)
            PostMessageW(GetParent(hDlg), PSM_PRESSBUTTON, PSBTN_OK, 0);
        return TRUE;
    }
    /* lParam is a notification header only for WM_NOTIFY, so the message is tested first. The cast
       is needed because PSN_APPLY is negative and code is unsigned. */
    if (nMessage == WM_NOTIFY && ((NMHDR*)lParam)->code == (UINT)PSN_APPLY) {
        Text t = { { 0 }, 0 };
        /* A sheet can send PSN_APPLY more than once, for instance on Apply and then on OK. The
           edits and the result are made the first time only, and later ones are just accepted. */
        if (!g_sheet.bApplied) {
            g_sheet.bApplied = 1;
            ApplyEdits();
            PutSigned(&t, g_sheet.pfnComPropSheet(g_sheet.hComPropSheet, CPSFUNC_SET_RESULT, (LPARAM)g_sheet.hPage,
                                                  CPSUI_OK));
            SetText(ZEP_UC_SET_RESULT, t.sz);
        }
        /* A dialog procedure can't return a notification's answer directly: it stores the answer
           here and returns TRUE. */
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

/* One page without controls, made from a template in memory: a dialog template followed
   by empty menu, class and title. */
static DWORD g_pageTemplate[16];

static LONG_PTR AddPage(PPROPSHEETUI_INFO pInfo)
{
    /* The DWORD array gives the template the alignment it needs, and its 64 bytes hold the 18-byte
       template and three zero words. It is static because the dialog may be created after this
       function has returned. */
    DLGTEMPLATE* pTemplate = (DLGTEMPLATE*)g_pageTemplate;
    PROPSHEETPAGEW page;
    memset(g_pageTemplate, 0, sizeof g_pageTemplate);
    pTemplate->style = WS_CHILD | DS_CONTROL;
    pTemplate->cx = 200;
    pTemplate->cy = 120;
    memset(&page, 0, sizeof page);
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT;
    page.pResource = pTemplate;
    page.pfnDlgProc = PageProc;
    return pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, (LPARAM)&page, 0);
}

static void RecordHeader(const DocumentPropertyHeader* pHeader)
{
    Text t = { { 0 }, 0 };
    const DEVMODEW* pdmOut = pHeader->pdmOut;
    Put(&t, L"cbSize=");
    PutNumber(&t, pHeader->cbSize, 10);
    Put(&t, L" Reserved=");
    PutNumber(&t, pHeader->Reserved, 10);
    Put(&t, L" hPrinter=");
    PutNumber(&t, (uintptr_t)pHeader->hPrinter, 16);
    Put(&t, L" fMode=");
    PutNumber(&t, pHeader->fMode, 10);
    Put(&t, L" cbOut=");
    PutNumber(&t, pHeader->cbOut, 10);
    Put(&t, L" dmOut=");
    /* dmSize 220 with dmDriverExtra 1000 gives 1220; a null pdmOut gives 0. */
    PutNumber(&t, pdmOut != NULL ? (unsigned)pdmOut->dmSize + pdmOut->dmDriverExtra : 0, 10);
    Put(&t, L" inIsOut=");
    PutNumber(&t, pHeader->pdmIn == pHeader->pdmOut, 10);
    SetText(ZEP_UC_HEADER, t.sz);
    /* A marker text keeps a null name apart from an empty one. */
    SetText(ZEP_UC_HEADER_NAME, pHeader->pszPrinterName != NULL ? pHeader->pszPrinterName : L"(null)");
}

/* The first call that did not come as (info, lParam, 0, 0) with the header as INIT's
   lParam is recorded; "ok" while all did. */
static void CheckArguments(PPROPSHEETUI_INFO pInfo, LPARAM lParam, LONG_PTR nReserved1, LONG_PTR nReserved2)
{
    const wchar_t* pszWrong = NULL;
    /* Tested first, because the INIT test below reads pInfo. */
    if (pInfo == NULL)
        pszWrong = L"no info";
    else if (nReserved1 != 0 || nReserved2 != 0)
        pszWrong = L"reserved arguments";
    else if (pInfo->Reason == PROPSHEETUI_REASON_INIT && lParam != pInfo->lParamInit)
        pszWrong = L"INIT lParam";
    /* Once something wrong is recorded, neither a later good call nor another wrong one may
       overwrite it. */
    if (pszWrong != NULL && !g_sheet.bArgsChecked) {
        g_sheet.bArgsChecked = 1;
        SetText(ZEP_UC_SHEET_ARGS, pszWrong);
    } else if (!g_sheet.bArgsChecked) {
        SetText(ZEP_UC_SHEET_ARGS, L"ok");
    }
}

/* The module's own object: its third slot receives the property sheet's callbacks. */
typedef struct CoreObject
{
    void* const* vtbl;
} CoreObject;

/* Fills the two slots before SheetCallback, which has to sit at index 2. */
static void Unused(void* o)
{
    (void)o;
}

static LONG SheetCallback(void* o, PPROPSHEETUI_INFO pInfo, LPARAM lParam, LONG_PTR nReserved1, LONG_PTR nReserved2)
{
    Text t = { { 0 }, 0 };
    (void)o;
    /* Counted and checked before the null test, so that even a call without info leaves a record.
       Below, a positive answer means success and -1 failure. */
    Count(ZEP_UC_SHEET_CALLS);
    CheckArguments(pInfo, lParam, nReserved1, nReserved2);
    if (pInfo == NULL)
        return -1;
    PutNumber(&t, pInfo->Reason, 10);
    AppendRecord(ZEP_UC_SHEET_REASONS, L",", t.sz);

    switch (pInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        void* pConfigurator;
        void* pInput;
        /* The later reasons depend on what INIT stores here: the header, the sheet's function and
           its handle. */
        g_sheet.pHeader = (DocumentPropertyHeader*)pInfo->lParamInit;
        g_sheet.pfnComPropSheet = pInfo->pfnComPropSheet;
        g_sheet.hComPropSheet = pInfo->hComPropSheet;
        g_sheet.bApplied = 0;
        if (g_sheet.pHeader == NULL)
            return -1;
        RecordHeader(g_sheet.pHeader);
        pConfigurator = Configurator();
        /* Made on pdmIn just to record the starting values, and released before the page exists. */
        pInput = NewDevMode(pConfigurator, g_sheet.pHeader->pdmIn);
        ForEachEdit(RecordSeen, pInput);
        EndDevMode(pInput);
        g_sheet.hPage = AddPage(pInfo);
        SetText(ZEP_UC_PAGE, g_sheet.hPage > 0 ? L"1" : L"0");
        /* Without a page there is nothing to show, so the sheet is told that INIT failed. */
        return g_sheet.hPage > 0 ? 1 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        PROPSHEETUI_INFO_HEADER* pInfoHeader = (PROPSHEETUI_INFO_HEADER*)lParam;
        if (pInfoHeader == NULL || g_sheet.pHeader == NULL)
            return -1;
        pInfoHeader->Flags = 0;
        /* Points at the header's own string, without a copy, so the header's owner must keep it
           alive while the sheet uses it. */
        pInfoHeader->pTitle = g_sheet.pHeader->pszPrinterName;
        pInfoHeader->hInst = g_hInstance;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        /* The platform may not keep what CPSFUNC_SET_RESULT was told. */
        if (g_sheet.bApplied)
            pInfo->Result = CPSUI_OK;
        /* The header belongs to the caller and may go once the sheet is closed. */
        g_sheet.pHeader = NULL;
        return 1;
    default:
        return 1;
    }
}

/* The order is the contract: the plug-in reaches SheetCallback as the third entry. */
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

    /* Three items of 4 bytes: all 12 bytes must come back as zero. */
    p = (unsigned char*)pfnAlloc(pAllocator, 3, 4);
    if (p == NULL || !AllZero(p, 12)) {
        pfnFree(pAllocator, p);
        return L"alloc";
    }
    /* A pattern other than zero, so that kept bytes can be told from freshly cleared ones. */
    memset(p, 0xAB, 12);
    /* Growing to five items makes 20 bytes: the first 12 must keep the pattern and the last 8 must
       be zero. */
    pGrown = (unsigned char*)pfnRealloc(pAllocator, p, 5, 4);
    if (pGrown == NULL) {
        /* A failed growth leaves the old block in place, so it still has to be freed. */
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
    /* The product of these two does not fit a size_t, so the only right answer is null. */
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
    /* This configurator is asked for without a printer name, unlike the one below. */
    pLite = ((void* (*)(void*))Slot(pManager, kGetLiteConfigurator))(pManager);
    psz = pLite != NULL ? (const wchar_t*)ZepCallConfiguratorSlot(pLite, ZepConfiguratorSlotOf("GetBasePath"),
                                                                  &context, 0)
                        : NULL;
    /* "(none)" covers both a missing configurator and a null path. */
    SetText(ZEP_UC_BASEPATH, psz != NULL ? psz : L"(none)");

    GetText(ZEP_UC_PRINTER, printer, 128);
    pConfigurator = ((void* (*)(void*, void*, const wchar_t*))Slot(pManager, kGetConfigurator))(pManager, NULL,
                                                                                                   printer);
    psz = pConfigurator != NULL ? (const wchar_t*)ZepCallConfiguratorSlot(
                                      pConfigurator, ZepConfiguratorSlotOf("GetPrinterName"), &context, 0)
                                : NULL;
    /* Three outcomes are kept apart: no configurator, a configurator whose name is null, and the
       name itself. */
    SetText(ZEP_UC_CONFIGURATOR, pConfigurator == NULL ? L"(none)" : psz != NULL ? psz : L"(null)");
}

int WINAPI CoreInitialize(void* pPlugin)
{
    wchar_t mode[32];
    void* pManager = NULL;
    const wchar_t* pszAllocator;

    /* Counted before anything can return, so that the comparison with ZEP_UC_REFUSE_AT includes
       this call. */
    Count(ZEP_UC_INITS);
    SetHex(ZEP_UC_PLUGIN, pPlugin);
    if (pPlugin == NULL)
        return 0;
    GetText(ZEP_UC_MODE, mode, 32);
    /* With ZEP_UC_REFUSE_AT at 2, the second call returns 1 without attaching. Unset it reads as
       0, which the count, at least 1 by now, can't equal. */
    if (lstrcmpW(mode, L"none") == 0 || ReadCount(ZEP_UC_INITS) == ReadCount(ZEP_UC_REFUSE_AT))
        return 1;
    g_sheet.pPlugin = pPlugin;
    /* In "nullmanager" mode the attach below gets no place for a manager, so pManager stays null.
       AskManager is then skipped and the sheet finds no configurator. */
    SetHex(ZEP_UC_OBJECT, &g_core);
    ((void (*)(void*, void**, void*))Slot(pPlugin, kAttachCore))(pPlugin,
                                                                 lstrcmpW(mode, L"nullmanager") == 0 ? NULL : &pManager,
                                                                 &g_core);
    SetHex(ZEP_UC_MANAGER, pManager);
    g_sheet.pManager = pManager;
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
    /* Only records the call; g_sheet keeps its pointers. */
    Count(ZEP_UC_RELEASES);
    SetHex(ZEP_UC_RELEASE_PLUGIN, pPlugin);
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    (void)lpReserved;
    /* Thread attach and detach fall through uncounted. */
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hInstance = hInstance;
        Count(ZEP_UC_ATTACHES);
    }
    else if (dwReason == DLL_PROCESS_DETACH)
        Count(ZEP_UC_DETACHES);
    return TRUE;
}
