// The configurator's reference counting and the preparation of its data: COM, the
// documents and the localizer follow the reference count; every AddRef brings the
// language, the capability file, the configuration identifier and the documents'
// sources up to date, and reads the capabilities again when one of them changed.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/LiteConfigurator.h"
#include "foundation/DomParser.h"
#include "foundation/Localizer.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/CapabilityIds.h"

#include <shlobj.h>
#include <winspool.h>

#include <memory>
#include <new>

namespace {

const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kPrinterDataKey[] = L"PrinterDriverData";
const wchar_t kConfigNameValue[] = L"ZEPConfigName";
const wchar_t kCapabilitiesValue[] = L"Capabilities";

bool CreateDomDocument(CDomParser* pDocument)
{
    return pDocument->CreateDocument();
}

unsigned int Address(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

const wchar_t* YesNo(bool b)
{
    return b ? L"Yes" : L"No";
}

// The printer for reading its data. A configurator of a package without an installed
// printer (configuration flag bit 0) reads nothing: a printer that happens to bear the
// model's name must not lend it its stored configuration.
std::unique_ptr<CPrinterRegistryHandler> OpenPrinterData(CConfigurator* pConfigurator)
{
    if (pConfigurator->GetConfigFlags() & 1)
        return nullptr;
    return std::unique_ptr<CPrinterRegistryHandler>(new CPrinterRegistryHandler(pConfigurator, kPrinterDataRead));
}

HANDLE PrinterHandle(const std::unique_ptr<CPrinterRegistryHandler>& printer)
{
    return printer ? printer->m_hPrinter : nullptr;
}

// Empties the capability array; the next preparation reads it again.
void DropCapabilities(CConfigurator& config)
{
    config.m_aCapabilities.RemoveAll();
    config.m_bDataPrepared = false;
}

// The localizer and the documents, in the order the last Release frees them.
void FreeDocuments(CConfigurator& config)
{
    delete config.m_pLocalizer;
    config.m_pLocalizer = nullptr;
    delete config.m_pModelDoc;
    config.m_pModelDoc = nullptr;
    delete config.m_pConfigDoc;
    config.m_pConfigDoc = nullptr;
    delete config.m_pExportDoc;
    config.m_pExportDoc = nullptr;
    delete config.m_pPagesDoc;
    config.m_pPagesDoc = nullptr;
    delete config.m_pFeatureDoc;
    config.m_pFeatureDoc = nullptr;
}

bool NewDocument(CDomParser*& pDocument)
{
    pDocument = new (std::nothrow) CDomParser();
    return pDocument != nullptr && g_pfnCreateDomDocument(pDocument);
}

// Model, configuration, page, feature and export documents, then the localizer.
bool CreateDocuments(CConfigurator& config)
{
    if (!NewDocument(config.m_pModelDoc) || !NewDocument(config.m_pConfigDoc) || !NewDocument(config.m_pPagesDoc) ||
        !NewDocument(config.m_pFeatureDoc) || !NewDocument(config.m_pExportDoc))
        return false;
    config.m_pLocalizer = new (std::nothrow) CLocalizer();
    return config.m_pLocalizer != nullptr && g_pfnCreateDomDocument(&config.m_pLocalizer->m_document);
}

typedef HRESULT(WINAPI* PFN_CoIncrementMTAUsage)(void** ppCookie);
typedef HRESULT(WINAPI* PFN_CoDecrementMTAUsage)(void* pCookie);

template <class TFunction>
TFunction Ole32Function(const char* name)
{
    HMODULE hOle32 = GetModuleHandleW(L"ole32.dll");
    if (hOle32 == nullptr)
        return nullptr;
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(hOle32, name)));
}

// Keeps the multithreaded apartment of the process alive while the documents live, so
// that the documents outlive the thread that made them and serve threads that never
// joined COM themselves. Null when the system has no such service.
void* HoldMtaUsage(unsigned int nThis)
{
    PFN_CoIncrementMTAUsage pfn = Ole32Function<PFN_CoIncrementMTAUsage>("CoIncrementMTAUsage");
    void* pCookie = nullptr;
    HRESULT hr = pfn != nullptr ? pfn(&pCookie) : E_NOTIMPL;
    if (FAILED(hr)) {
        LogTrace(kFunctionPrefix, L"CConfigurator::AddRef", L"this: 0x%x  CoIncrementMTAUsage result: %x", nThis,
                 static_cast<unsigned int>(hr));
        return nullptr;
    }
    return pCookie;
}

void DropMtaUsage(void*& pCookie)
{
    if (pCookie == nullptr)
        return;
    PFN_CoDecrementMTAUsage pfn = Ole32Function<PFN_CoDecrementMTAUsage>("CoDecrementMTAUsage");
    if (pfn != nullptr)
        pfn(pCookie);
    pCookie = nullptr;
}

const wchar_t* CoInitResultName(HRESULT hr)
{
    if (hr == RPC_E_CHANGED_MODE)
        return L"RPC_E_CHANGED_MODE";
    if (hr == S_OK)
        return L"S_OK";
    if (hr == S_FALSE)
        return L"S_FALSE";
    return L"Cannot identify";
}

} // namespace

bool (*g_pfnCreateDomDocument)(CDomParser* pDocument) = CreateDomDocument;
HRESULT(WINAPI* g_pfnCoInitializeEx)(LPVOID pvReserved, DWORD dwCoInit) = CoInitializeEx;

bool IsPlainName(const CString& name)
{
    if (name.IsEmpty())
        return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        wchar_t c = name[i];
        bool bPlain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                      c == L'_' || c == L'-';
        if (!bPlain)
            return false;
    }
    return true;
}

bool ReadPrinterDataText(HANDLE hPrinter, const wchar_t* pszName, CString& text)
{
    text.Empty();
    if (hPrinter == nullptr)
        return false;
    DWORD dwType = 0, cbNeeded = 0;
    if (GetPrinterDataExW(hPrinter, kPrinterDataKey, pszName, &dwType, nullptr, 0, &cbNeeded) != ERROR_MORE_DATA ||
        cbNeeded == 0)
        return false;
    // Every byte of the value (an odd last byte fills half a character) and one zero
    // character more, so the text always ends inside the buffer.
    DWORD cch = (cbNeeded + 1) / 2 + 1;
    wchar_t* buf = new (std::nothrow) wchar_t[cch]();
    if (buf == nullptr)
        return false;
    DWORD cbRead = 0;
    bool ok = GetPrinterDataExW(hPrinter, kPrinterDataKey, pszName, &dwType, reinterpret_cast<BYTE*>(buf),
                                cbNeeded, &cbRead) == ERROR_SUCCESS;
    if (ok)
        text = buf;
    delete[] buf;
    return ok;
}

bool ReadPrinterDataNumber(HANDLE hPrinter, const wchar_t* pszName, DWORD& dwValue)
{
    if (hPrinter == nullptr)
        return false;
    DWORD dwType = 0, dw = 0, cbNeeded = 0;
    if (GetPrinterDataExW(hPrinter, kPrinterDataKey, pszName, &dwType, reinterpret_cast<BYTE*>(&dw), sizeof dw,
                          &cbNeeded) != ERROR_SUCCESS ||
        cbNeeded != sizeof dw)
        return false;
    dwValue = dw;
    return true;
}

void TakeScriptsFolderFile(CConfigurator& config, const wchar_t* pszExtension, CString& file)
{
    std::unique_ptr<CPrinterRegistryHandler> printer = OpenPrinterData(&config);
    DWORD dwScriptPath = 0;
    if (!ReadPrinterDataNumber(PrinterHandle(printer), L"SCRIPT_PATH", dwScriptPath) || dwScriptPath == 0)
        return;
    wchar_t szCommon[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szCommon)))
        return;
    CString scripts = CString(szCommon) + L"\\Vorlund\\PrinterScripts\\";
    CString localized = scripts + config.m_strOEMName + config.m_strLangSuffix + pszExtension;
    CString english = scripts + config.m_strOEMName + L"en" + pszExtension;
    if (FileFound(localized))
        file = localized;
    else if (FileFound(english))
        file = english;
    else if (!FileFound(file))
        file = config.m_strBasePath + L"en" + pszExtension;
}

CString QueryConfigFileValue(const CPrinterRegistryHandler& printer, bool& bOk)
{
    CString suffix;
    bOk = ReadPrinterDataText(printer.m_hPrinter, L"ConfigFile", suffix) && IsPlainName(suffix);
    if (!bOk)
        suffix.Empty();
    return suffix;
}

void GetPrinterAppDataFolder(wchar_t* pszBuffer)
{
    if (pszBuffer == nullptr)
        return;
    pszBuffer[0] = L'\0';
    wchar_t szCommon[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_DEFAULT,
                                szCommon)))
        return;
    CString folder(szCommon);
    if (folder.IsEmpty())
        return;
    if (folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    // Creating a folder that exists fails harmlessly.
    folder += L"Vorlund";
    CreateDirectoryW(folder, nullptr);
    folder += L"\\Printer\\";
    CreateDirectoryW(folder, nullptr);
    if (folder.GetLength() >= kAppDataFolderChars)
        return;
    DWORD n = GetShortPathNameW(folder, pszBuffer, kAppDataFolderChars);
    if (n == 0 || n >= static_cast<DWORD>(kAppDataFolderChars))
        lstrcpynW(pszBuffer, folder, kAppDataFolderChars);
}

CString PrinterUserSubKey(IConfigurator* pConfigurator)
{
    CString key;
    const wchar_t* pszOem = pConfigurator->GetOEMName();
    const wchar_t* pszPrinter = pConfigurator->GetShortPrinterName();
    if (IsBlankKeyPart(pszOem) || IsBlankKeyPart(pszPrinter))
        return key;
    key = pszOem;
    key += L'\\';
    key += pszPrinter;
    return key;
}

bool CConfigurator::AddRef()
{
    Logger scope(L"bool __cdecl CConfigurator::AddRef(void)");
    CSectionLock lock(m_cs);
    const wchar_t* const kFunction = L"CConfigurator::AddRef";
    unsigned int nThis = Address(this);

    LONG nCount = InterlockedIncrement(reinterpret_cast<volatile LONG*>(&m_nLockCount));
    CCallComJoin com;
    // The core module calls this slot across its own frames: running out of memory while
    // preparing is an answer (not initialized or not prepared), never an exception.
    try {
        LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  lock_count: %d  DataPrepared? - %s  Initialized? - %s", nThis,
                 static_cast<int>(nCount), YesNo(m_bDataPrepared), YesNo(m_bInitialized));

        bool bLanguageChanged = SetupLanguageFiles();
        LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  LANG: %s%s", nThis, m_strLangSuffix.GetString(),
                 bLanguageChanged ? L" - Needs to reset capabilities!" : L"");
        // The documents keep their state: PrepareData gives the localizer its new file.
        if (bLanguageChanged)
            DropCapabilities(*this);

        if (!m_bInitialized) {
            m_hrCoInit = com.m_hr;
            // A thread already in a single-threaded apartment keeps it; the documents work there too.
            if (FAILED(m_hrCoInit) && m_hrCoInit != RPC_E_CHANGED_MODE) {
                LogLastError();
                LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  CoInitializeEx result: %x", nThis,
                         static_cast<unsigned int>(m_hrCoInit));
                return false;
            }
            LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  CoInitializeEx result: %x[%s]", nThis,
                     static_cast<unsigned int>(m_hrCoInit), CoInitResultName(m_hrCoInit));
            m_pMtaUsage = HoldMtaUsage(nThis);
            if (!CreateDocuments(*this)) {
                // Nothing of the failed attempt stays, so the next AddRef starts afresh.
                FreeDocuments(*this);
                DropMtaUsage(m_pMtaUsage);
                m_hrCoInit = E_FAIL;
                LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  DOM Parsers cannot be created", nThis);
                return false;
            }
            LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  DOM Parsers are created", nThis);
            m_bInitialized = true;
        }

        PreProcessCapabilities();
        // A language file that an administrator placed in the scripts folder.
        TakeScriptsFolderFile(*this, L".xml", m_strLangFile);
        PrepareData(m_strPagesFile, m_strFeaturesFile, m_capFile2, m_strConfigFile, m_strLangFile);
    } catch (...) {
        LogTrace(kFunctionPrefix, kFunction, L"this: 0x%x  preparation stopped: out of memory", nThis);
    }
    return m_bInitialized;
}

void CConfigurator::Release()
{
    Logger scope(L"void __cdecl CConfigurator::Release(void)");
    CSectionLock lock(m_cs);
    // A Release without a reference leaves the count at 0 instead of wrapping it.
    if (m_nLockCount == 0)
        return;
    if (InterlockedDecrement(reinterpret_cast<volatile LONG*>(&m_nLockCount)) != 0)
        return;
    // The documents are released inside this thread's own membership of COM; then the
    // process may leave the multithreaded apartment that kept them.
    {
        CCallComJoin com;
        FreeDocuments(*this);
        DropMtaUsage(m_pMtaUsage);
    }
    m_hrCoInit = E_FAIL;
    m_bInitialized = false;
}

void CConfigurator::PreProcessCapabilities()
{
    Logger scope(L"void __cdecl CConfigurator::PreProcessCapabilities(void)");
    if (HasADll()) {
        bool bOk = false;
        {
            std::unique_ptr<CPrinterRegistryHandler> printer = OpenPrinterData(this);
            if (printer)
                m_capSuffix = QueryConfigFileValue(*printer, bOk);
            else
                m_capSuffix.Empty();
        }
        LogTrace(kFunctionPrefix, L"CConfigurator::PreProcessCapabilities",
                 L"Read from registry: m_capSuffix = %s  Result = %s  GetOEMName() = %s", m_capSuffix.GetString(),
                 bOk ? L"Success" : L"FAULT", GetOEMName());
        bool bFound = false;
        CString base = GetBasePath();
        int nSlash = base.ReverseFind(L'\\');
        if (nSlash > 0)
            bFound = FileFound(base.Left(nSlash + 1) + m_capSuffix + L"c.xml");
        if (!(bOk && !m_capSuffix.IsEmpty() && bFound))
            m_capSuffix = GetOEMName();
        m_capSuffix.MakeLower();
        if (m_capSuffix != m_curCapSuffix)
            DropCapabilities(*this);
        CString capFile = m_strFolder + m_capSuffix + L"c.xml";
        if (FileFound(capFile))
            m_capFile2 = capFile;
    }
    if (StoreCapabilityState())
        DropCapabilities(*this);
    LogTrace(kFunctionPrefix, L"CConfigurator::PreProcessCapabilities",
             L"m_capFile2 = %s  m_capSuffix = %s m_curCapSuffix = %s  m_bDataPrepared = %s", m_capFile2.GetString(),
             m_capSuffix.GetString(), m_curCapSuffix.GetString(), YesNo(m_bDataPrepared));
}

bool CConfigurator::StoreCapabilityState()
{
    CString configName;
    {
        std::unique_ptr<CPrinterRegistryHandler> printer = OpenPrinterData(this);
        ReadPrinterDataText(PrinterHandle(printer), kConfigNameValue, configName);
    }
    if (configName.IsEmpty() || configName == m_strConfigName)
        return false;
    CString subKey = PrinterUserSubKey(this);
    if (!subKey.IsEmpty()) {
        CRegistryHandler user(this, nullptr, false, subKey);
        if (user.m_hKey != nullptr && user.QueryValue(kConfigNameValue) != configName) {
            RegSetValueExW(user.m_hKey, kConfigNameValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(configName.GetString()),
                           static_cast<DWORD>((configName.GetLength() + 1) * sizeof(wchar_t)));
            RegDeleteValueW(user.m_hKey, kCapabilitiesValue);
        }
    }
    m_strConfigName = configName;
    return true;
}

bool CConfigurator::PrepareData(const wchar_t* pszPagesFile, const wchar_t* pszFeaturesFile,
                                const wchar_t* pszModelFile, const wchar_t* pszConfigFile, const wchar_t* pszLangFile)
{
    Logger scope(L"bool __cdecl CConfigurator::PrepareData(const wchar_t *,const wchar_t *,const wchar_t *,const "
                 L"wchar_t *,const wchar_t *)");
    if (m_pLocalizer == nullptr)
        return false;
    m_pLocalizer->m_document.SetFilePath(pszLangFile);
    if (m_pModelDoc == nullptr)
        return false;
    m_pModelDoc->SetFilePath(pszModelFile);
    if (!LoadConfigDocument(pszConfigFile))
        return false;
    if (!m_bDataPrepared) {
        if (!ReadCapabilities())
            return false;
        m_bDataPrepared = true;
        InitLogging();
    }
    if (m_pPagesDoc == nullptr)
        return false;
    m_pPagesDoc->SetFilePath(pszPagesFile);
    if (m_pFeatureDoc == nullptr)
        return false;
    m_pFeatureDoc->SetFilePath(pszFeaturesFile);
    return true;
}

bool CConfigurator::LoadConfigDocument(const wchar_t* pszConfigFile)
{
    if (m_pConfigDoc == nullptr)
        return false;
    CString stored;
    {
        std::unique_ptr<CPrinterRegistryHandler> printer = OpenPrinterData(this);
        ReadPrinterDataText(PrinterHandle(printer), L"ZEPConfig", stored);
    }
    // A configuration stored in the printer wins over the package's file.
    if (!stored.IsEmpty())
        return m_pConfigDoc->SetXmlText(stored);
    return m_pConfigDoc->SetFilePath(pszConfigFile);
}

void CConfigurator::InitLogging()
{
    if (!m_bDataPrepared)
        return;
    CCapability* pDebug = GetCapability(GetCapabilityName(ctDebug));
    if (pDebug == nullptr)
        return;
    CString logPath;
    CParameter* pFileLog = pDebug->FindParam(CString(L"FILELOG"));
    if (pFileLog != nullptr && pFileLog->IsTrue()) {
        wchar_t szFolder[kAppDataFolderChars];
        GetPrinterAppDataFolder(szFolder);
        if (szFolder[0] != L'\0')
            logPath = CString(szFolder) + GetOEMName() + L"ui.log";
    }
    CParameter* pDebugLog = pDebug->FindParam(CString(L"DEBUGLOG"));
    g_bDebugOutput = pDebugLog != nullptr && pDebugLog->IsTrue();
    // Opens only when no stream is open yet.
    if (!logPath.IsEmpty())
        LogOpenFile(logPath);
}
