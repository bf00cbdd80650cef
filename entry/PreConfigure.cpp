// ZepPreConfigure: a working copy of the package, the configuration edited last time,
// the package's core module in the common property sheet, and the result saved.
#include "entry/PreConfigure.h"

#include "configurator/CorePlugin.h"
#include "devmode/IDevMode.h"
#include "entry/DocumentPropertyHeader.h"
#include "entry/ExportClaim.h"
#include "entry/FileHelper.h"
#include "entry/PreConfigPackage.h"
#include "foundation/Trace.h"
#include "foundation/WideString.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

const wchar_t kScope[] = L"=== Function ";
const wchar_t kFunction[] = L"ZepPreConfigure";

// DEVMODE objects of this configuration neither read a printer's stored DEVMODE nor
// store printer data: there is no printer.
const unsigned int kConfigNoPrinter = 1;
// The longest printer name the spooler takes: the model name becomes the sheet's printer
// name and title, and the platform's sheet ends the process on much longer ones.
const int kMaxPrinterNameChars = 220;
// DM_IN_BUFFER + DM_IN_PROMPT + DM_OUT_BUFFER.
const DWORD kSheetMode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;

unsigned int Low32(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

const wchar_t* OrNull(const wchar_t* psz)
{
    return psz != nullptr ? psz : L"[NULL]";
}

// The third operation of the core module's object, as its compiler lays it out: the
// object first, then the sheet's two arguments and two reserved ones.
typedef LONG (*PFN_CoreSheetCallback)(void* pCore, PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam, LONG_PTR nReserved1,
                                      LONG_PTR nReserved2);
const int kCoreSheetSlot = 2;

// The state of one call, released in the order the driver's objects depend on one
// another, whatever point the call reached.
class CPreConfigureCall
{
public:
    CPreConfigureCall() = default;
    ~CPreConfigureCall()
    {
        try {
            TearDown();
        } catch (...) {
        }
    }

    unsigned long Run(const wchar_t* lpConfigureFilePath, HWND pParentWnd, const wchar_t* lpNewConfigureFilePath);
    void TearDown();

private:
    // The plug-in's configurator for the driver's name, referenced and prepared; false
    // (nothing held) when there is none or it cannot prepare its data.
    bool TakeConfigurator();
    // The default DEVMODE of the configuration copied into the working folder.
    bool CaptureDefaults();
    bool MakeDevModes();
    unsigned long ShowSheet(HWND pParentWnd, const wchar_t* lpNewConfigureFilePath);

    std::unique_ptr<CPreConfigPackage> m_pPackage;
    // The tear-down removes the working folder only when the copy made it: one it did
    // not make may hold the caller's package or another call's working copy.
    CFileHelper m_files;
    CLockableSet m_locks;
    CString m_strName;
    CAppCorePlugin* m_pPlugin = nullptr;
    IConfigurator* m_pConfigurator = nullptr;   // referenced
    std::vector<BYTE> m_defaultDevMode;
    IDevMode* m_pFirst = nullptr;
    IDevMode* m_pWorking = nullptr;
    IDevMode* m_pCopy = nullptr;
    IDevMode* m_pDefaults = nullptr;
    std::unique_ptr<CAutoCoreSupportT<CAppCorePlugin>> m_pSupport;
    // The sheet's INIT parameter lives on the heap, not on this call's stack.
    std::unique_ptr<DOCUMENTPROPERTYHEADER> m_pHeader;

    CPreConfigureCall(const CPreConfigureCall&) = delete;
    CPreConfigureCall& operator=(const CPreConfigureCall&) = delete;
};

unsigned long CPreConfigureCall::Run(const wchar_t* lpConfigureFilePath, HWND pParentWnd,
                                     const wchar_t* lpNewConfigureFilePath)
{
    m_pPackage.reset(new CPreConfigPackage(lpConfigureFilePath, false));
    CPreConfigPackage& package = *m_pPackage;
    // A '/' would split the path elsewhere than the package's folder: its whole parent
    // tree would be copied, and the modules looked for outside the working copy.
    if (!package.HasPlainPrefix()) {
        LogTrace(kScope, kFunction, L"the package path \"%s\" names no file prefix of a package folder",
                 lpConfigureFilePath);
        return 1;
    }
    // Every copy of a package removes the working folder first: a file there is gone
    // before the sheet could start from it, and what is saved there goes with the folder.
    if (lpNewConfigureFilePath != nullptr && CFileHelper::IsInTempDriverFolder(lpNewConfigureFilePath)) {
        LogTrace(kScope, kFunction, L"the new configuration file \"%s\" lies in the working folder",
                 lpNewConfigureFilePath);
        return 1;
    }
    bool bCopied = m_files.CopyDrvFiles(package.GetFolder(), package.GetPrefix(), package.GetNativePrefix());
    // A working copy that could not be made afresh may hold another call's modules.
    if (!bCopied) {
        LogTrace(kScope, kFunction, L"the driver files cannot be copied");
        return 1;
    }

    package.DetectDriverType();
    if (package.m_nDriverType == kDriverTypeUnknown) {
        LogTrace(kScope, kFunction, L"error: unknown driver type!");
        return 1;
    }
    package.PreparePages(m_locks);
    LogTrace(kScope, kFunction, L"Page configuration is prepared");

    CString modulePrefix = package.GetDriverFolder() + package.GetPrefix();
    CString target = modulePrefix + L"cf.xml";
    if (lpNewConfigureFilePath != nullptr && GetFileAttributesW(lpNewConfigureFilePath) != INVALID_FILE_ATTRIBUTES) {
        // The administrator's file replaces a configuration the package ships.
        LogTrace(kScope, kFunction, L"Trying to copy file \"%s\" to \"%s\"", lpNewConfigureFilePath, target.GetString());
        if (!CopyFileW(lpNewConfigureFilePath, target, FALSE)) {
            LogTrace(kScope, kFunction, L"Copy file \"%s\" to \"%s\" failed!", lpNewConfigureFilePath, target.GetString());
            LogLastError();
            // A sheet without the file's settings would save over them on OK.
            LogTrace(kScope, kFunction, L"the configuration file \"%s\" cannot be taken into the working copy",
                     lpNewConfigureFilePath);
            return 1;
        } else {
            LogTrace(kScope, kFunction, L"Copy file \"%s\" to \"%s\" passed", lpNewConfigureFilePath, target.GetString());
        }
    }
    bool bHasConfiguration = GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;

    // A cache left by an interrupted call would be taken for this configuration's.
    package.DeleteUserSettings();
    m_pPlugin = new (std::nothrow) CAppCorePlugin(modulePrefix, package.m_nDriverType);
    if (m_pPlugin == nullptr) {
        LogTrace(kScope, kFunction, L"Can't create _CorePlugin object - [EXIT_FAILURE]!");
        return 1;
    }
    g_pCorePlugin = m_pPlugin;
    m_strName = package.ReadInf();
    if (m_strName.IsEmpty() || m_strName.GetLength() > kMaxPrinterNameChars) {
        LogTrace(kScope, kFunction, L"the model name of the INF file has %d characters; a printer name has 1 to %d",
                 m_strName.GetLength(), kMaxPrinterNameChars);
        return 1;
    }

    if (!TakeConfigurator() || !CaptureDefaults())
        return 1;

    // The sheet's defaults object must hold the model's own defaults: the configuration
    // loses its defaults, and a fresh manager reads it again.
    if (bHasConfiguration) {
        // Else the sheet's defaults would be the file's own, and OK would drop them.
        if (!package.RemoveDefaultDevMode(target)) {
            LogTrace(kScope, kFunction, L"the defaults of \"%s\" cannot be taken out of the working copy",
                     target.GetString());
            return 1;
        }
        package.DeleteUserSettings();
        m_pPlugin->PrepareConfiguration(package.m_nDriverType, modulePrefix);
    }
    if (!TakeConfigurator() || !MakeDevModes())
        return 1;

    m_pSupport.reset(new CAutoCoreSupportT<CAppCorePlugin>(m_pPlugin));
    if (!m_pPlugin->IsValid()) {
        LogTrace(kScope, kFunction, L"the core module is not available");
        return 1;
    }
    return ShowSheet(pParentWnd, lpNewConfigureFilePath);
}

bool CPreConfigureCall::TakeConfigurator()
{
    IConfigurator* pConfigurator = CoreSupportDispatch(m_strName);
    if (pConfigurator == nullptr) {
        LogTrace(kScope, kFunction, L"no configurator for \"%s\"", m_strName.GetString());
        return false;
    }
    pConfigurator->SetConfigFlags(kConfigNoPrinter);
    pConfigurator->SetPrinterName(m_strName.GetString());
    pConfigurator->AddRef();
    m_pConfigurator = pConfigurator;
    if (!pConfigurator->IsInitialized()) {
        LogTrace(kScope, kFunction, L"the configurator of \"%s\" is not initialized", m_strName.GetString());
        m_pConfigurator = nullptr;
        pConfigurator->Release();
        return false;
    }
    return true;
}

bool CPreConfigureCall::CaptureDefaults()
{
    m_pFirst = m_pPlugin->CreateDevMode(m_pConfigurator, nullptr, 0);
    if (m_pFirst == nullptr) {
        LogTrace(kScope, kFunction, L"no DEVMODE object for the configuration");
        return false;
    }
    unsigned int cb = m_pFirst->GetSize();
    m_defaultDevMode.assign(cb, 0);
    unsigned int cbCopied = cb >= sizeof(DEVMODEW)
                                ? m_pFirst->GetDevMode(reinterpret_cast<DEVMODEW*>(m_defaultDevMode.data()), cb)
                                : 0;
    IConfigurator* pConfigurator = m_pConfigurator;
    m_pConfigurator = nullptr;
    pConfigurator->Release();
    m_pPlugin->ReleaseDevMode(&m_pFirst);
    if (cbCopied != cb || cb < sizeof(DEVMODEW)) {
        LogTrace(kScope, kFunction, L"the default DEVMODE cannot be read (%d of %d bytes)", static_cast<int>(cbCopied),
                 static_cast<int>(cb));
        return false;
    }
    return true;
}

bool CPreConfigureCall::MakeDevModes()
{
    m_pWorking =
        m_pPlugin->CreateDevMode(m_pConfigurator, reinterpret_cast<const DEVMODEW*>(m_defaultDevMode.data()), 0);
    if (m_pWorking != nullptr)
        m_pCopy = m_pWorking->Clone(m_pWorking);
    if (m_pCopy != nullptr)
        m_pDefaults = m_pPlugin->CreateDevMode(m_pConfigurator, nullptr, 0);
    if (m_pDefaults == nullptr) {
        LogTrace(kScope, kFunction, L"the DEVMODE objects of the sheet cannot be made");
        return false;
    }
    return true;
}

unsigned long CPreConfigureCall::ShowSheet(HWND pParentWnd, const wchar_t* lpNewConfigureFilePath)
{
    m_pHeader.reset(new DOCUMENTPROPERTYHEADER());
    DOCUMENTPROPERTYHEADER& header = *m_pHeader;
    header.cbSize = sizeof(DOCUMENTPROPERTYHEADER);
    header.Reserved = 0;
    header.hPrinter = nullptr;
    header.pszPrinterName = const_cast<LPWSTR>(m_strName.GetString());
    header.pdmIn = m_pWorking->GetDevModePtr();
    header.pdmOut = m_pCopy->GetDevModePtr();
    header.cbOut = m_pCopy->GetSize();
    header.fMode = kSheetMode;

    // Confirmed only when the sheet itself says so: the call answers CPSUI_OK after a
    // cancel as well.
    DWORD dwSheetResult = CPSUI_CANCEL;
    LONG nResult =
        CommonPropertySheetUIW(pParentWnd, PropSheetUICallback, reinterpret_cast<LPARAM>(m_pHeader.get()), &dwSheetResult);
    if (nResult != CPSUI_OK) {
        LogTrace(kScope, kFunction, L"CommonPropertySheetUI is failed!");
        return 1;
    }
    if (dwSheetResult != CPSUI_OK) {
        LogTrace(kScope, kFunction, L"the sheet was not confirmed (result %d)", static_cast<int>(dwSheetResult));
        return 1;
    }
    CString path(lpNewConfigureFilePath);
    bool bChanged = m_pPackage->SaveCapabilities(m_pConfigurator, m_pWorking, m_pCopy, m_pDefaults, m_locks, path);
    return bChanged ? 0 : 1;
}

void CPreConfigureCall::TearDown()
{
    m_pSupport.reset();   // the core module is told to release and is unloaded
    if (m_pConfigurator != nullptr) {
        IConfigurator* pConfigurator = m_pConfigurator;
        m_pConfigurator = nullptr;
        pConfigurator->Release();
    }
    std::vector<BYTE>().swap(m_defaultDevMode);
    if (m_pPlugin != nullptr) {
        m_pPlugin->ReleaseDevMode(&m_pFirst);
        m_pPlugin->ReleaseDevMode(&m_pCopy);
        m_pPlugin->ReleaseDevMode(&m_pWorking);
        m_pPlugin->ReleaseDevMode(&m_pDefaults);
        CAppCorePlugin* pPlugin = m_pPlugin;
        m_pPlugin = nullptr;
        pPlugin->DeleteThis(1);
        g_pCorePlugin = nullptr;
        if (m_pPackage)
            m_pPackage->DeleteUserSettings();
    }
    m_pHeader.reset();
    m_locks.clear();
    if (m_files.m_bMadeFolder) {
        CFileHelper::DeleteFolder(m_files.m_strDest);
        m_files.m_bMadeFolder = false;
    }
    m_pPackage.reset();
}

} // namespace

LONG CALLBACK PropSheetUICallback(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
{
    CAppCorePlugin* pPlugin = g_pCorePlugin;
    if (pPlugin == nullptr || !pPlugin->IsValid())
        return -1;
    void* pCore = pPlugin->m_pCore;
    PFN_CoreSheetCallback pfn = reinterpret_cast<PFN_CoreSheetCallback>((*static_cast<void***>(pCore))[kCoreSheetSlot]);
    return pfn(pCore, pPSUIInfo, lParam, 0, 0);
}

extern "C" unsigned long __cdecl ZepPreConfigure(const wchar_t* lpConfigureFilePath, HWND pParentWnd,
                                                 const wchar_t* lpNewConfigureFilePath)
{
    unsigned long result = 1;
    HRESULT hrCom = E_FAIL;
    try {
        CExportClaim claim;
        Logger scope(L"unsigned long __cdecl ZepPreConfigure(const wchar_t *,struct HWND__ *,const wchar_t *)");
        LogTrace(kScope, kFunction, L"lpConfigureFilePath = %s, pParentWnd = 0x%x, lpNewConfigureFilePath = %s",
                 OrNull(lpConfigureFilePath), Low32(pParentWnd), OrNull(lpNewConfigureFilePath));
        hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (lpConfigureFilePath == nullptr) {
            result = ERROR_BAD_ARGUMENTS;
        } else if (!claim.Take(kFunction)) {
            // Another call in this process or on this machine: its working folder stays.
        } else {
            CPreConfigureCall call;
            try {
                result = call.Run(lpConfigureFilePath, pParentWnd, lpNewConfigureFilePath);
            } catch (...) {
                LogTrace(kScope, kFunction, L"stopped by an exception");
                result = 1;
            }
            try {
                call.TearDown();
            } catch (...) {
                result = 1;
            }
        }
        if (SUCCEEDED(hrCom))
            CoUninitialize();
        hrCom = E_FAIL;
    } catch (...) {
        if (SUCCEEDED(hrCom))
            CoUninitialize();
        result = 1;
    }
    return result;
}
