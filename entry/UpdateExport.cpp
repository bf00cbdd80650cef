// ZepUpdateConfiguration: the configuration file becomes the installed driver's, and
// every local printer of the driver gets its text, a fresh configuration identifier,
// fresh default DEVMODEs and no cached settings. A printer is one unit: until its
// default DEVMODE is written, a failure puts its printer data back as they were.
#include "entry/UpdateExport.h"

#include "configurator/CorePlugin.h"
#include "configurator/PrinterFacts.h"
#include "devmode/IDevMode.h"
#include "entry/ExportClaim.h"
#include "entry/FileHelper.h"
#include "entry/PreConfigPackage.h"
#include "entry/PrinterDataBackup.h"
#include "foundation/FileReplace.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include <windows.h>
#include <winspool.h>

#include <climits>
#include <new>
#include <vector>

namespace {

const wchar_t kFunction[] = L"ZepUpdateConfiguration";

void Trace(const wchar_t* format, const wchar_t* a, const wchar_t* b = L"")
{
    LogTrace(L"=== Function ", kFunction, format, a, b);
}

// The installed copy replaces the target only when complete; with no file the target is
// deleted. False when the target is not what the call asked for.
bool InstallConfigFile(const CString& target, const CConfigFileText* pFile)
{
    if (pFile == nullptr) {
        if (CFileHelper::DeleteIfPresent(target))
            return true;
        DWORD dwError = GetLastError();
        Trace(L"the installed configuration file '%s' cannot be deleted", target);
        LogErrorCode(dwError);
        return false;
    }
    if (ReplaceFileContent(target, pFile->bytes.data(), pFile->bytes.size()))
        return true;
    Trace(L"the configuration file cannot be installed as '%s'", target);
    return false;
}

// The plug-in of this call in g_pCorePlugin, from its creation to the end of the call.
class CCorePluginScope
{
public:
    CCorePluginScope(const CString& prefix, unsigned int nDriverType)
    {
        g_pCorePlugin = new (std::nothrow) CAppCorePlugin(prefix, nDriverType);
    }
    ~CCorePluginScope()
    {
        if (g_pCorePlugin != nullptr)
            g_pCorePlugin->DeleteThis(1);
        g_pCorePlugin = nullptr;
    }
    CCorePluginScope(const CCorePluginScope&) = delete;
    CCorePluginScope& operator=(const CCorePluginScope&) = delete;
};

// The printer's record of the level; empty when the spooler gives none.
std::vector<BYTE> ReadPrinterInfo(HANDLE hPrinter, DWORD dwLevel)
{
    DWORD cbNeeded = 0;
    GetPrinterW(hPrinter, dwLevel, nullptr, 0, &cbNeeded);
    std::vector<BYTE> info(cbNeeded);
    if (cbNeeded == 0 || !GetPrinterW(hPrinter, dwLevel, info.data(), cbNeeded, &cbNeeded))
        info.clear();
    return info;
}

// The configurator of the printer is taken once and given back at the end of its unit.
struct CConfiguratorReference
{
    ~CConfiguratorReference()
    {
        if (m_pConfigurator != nullptr)
            m_pConfigurator->Release();
    }
    IConfigurator* m_pConfigurator = nullptr;
};

struct CDevModeObject
{
    ~CDevModeObject()
    {
        if (g_pCorePlugin != nullptr)
            g_pCorePlugin->ReleaseDevMode(&m_pDevMode);
    }
    IDevMode* m_pDevMode = nullptr;
};

enum class PrinterOutcome
{
    kUpdated,
    kUpdatedInPart,   // the default DEVMODE is written; a later step failed
    kNotUpdated,      // the printer is as it was; the next one follows
    kStop,            // the printer is as it was; no further printer can be updated
};

class CPrinterUpdate
{
public:
    CPrinterUpdate(const CPreConfigPackage& package, const CString& name, const CString* pText)
        : m_package(package), m_name(name), m_pText(pText)
    {
    }

    // A failure that escapes as an exception (exhausted memory) is one more failed step:
    // the unit's resources are given back on the way out, then its printer data.
    PrinterOutcome Run()
    {
        try {
            return RunSteps();
        } catch (...) {
            if (m_bDefaultsWritten)
                return Partial(L"a step after the level-8 write");
            return Fail(L"an exception", PrinterOutcome::kStop, m_bBackupTaken);
        }
    }

private:
    PrinterOutcome RunSteps()
    {
        PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
        if (!OpenPrinterW(const_cast<wchar_t*>(m_name.GetString()), &m_printer.m_hPrinter, &defaults)) {
            m_printer.m_hPrinter = nullptr;
            LogLastError();
            return Fail(L"open", PrinterOutcome::kNotUpdated, false);
        }
        if (!m_backup.Take(m_name))
            return Fail(L"printer data backup", PrinterOutcome::kNotUpdated, false);
        m_bBackupTaken = true;
        if (!m_package.WriteConfigName(m_name) || !m_package.WriteConfig(m_name, m_pText))
            return Fail(L"printer data", PrinterOutcome::kNotUpdated);

        std::vector<BYTE> info8 = ReadPrinterInfo(m_printer.m_hPrinter, 8);
        std::vector<BYTE> info9 = ReadPrinterInfo(m_printer.m_hPrinter, 9);
        if (info8.empty()) {
            LogLastError();
            return Fail(L"level-8 read", PrinterOutcome::kNotUpdated);
        }
        PRINTER_INFO_8W* pInfo8 = reinterpret_cast<PRINTER_INFO_8W*>(info8.data());
        PRINTER_INFO_9W* pInfo9 = info9.empty() ? nullptr : reinterpret_cast<PRINTER_INFO_9W*>(info9.data());

        CAutoCoreSupportT<CAppCorePlugin> core(g_pCorePlugin);
        if (!g_pCorePlugin->IsValid())
            return Fail(L"core module", PrinterOutcome::kStop);

        CConfiguratorReference configurator;
        if (!TakeConfigurator(configurator))
            return Fail(L"configurator", PrinterOutcome::kStop);

        CDevModeObject devMode;
        devMode.m_pDevMode = g_pCorePlugin->CreateDevMode(configurator.m_pConfigurator, pInfo8->pDevMode, 1);
        if (devMode.m_pDevMode == nullptr)
            return Fail(L"DEVMODE object", PrinterOutcome::kNotUpdated);
        devMode.m_pDevMode->SetDefaults();
        DEVMODEW* pdm = devMode.m_pDevMode->GetDevModePtr();
        if (pdm == nullptr || devMode.m_pDevMode->GetSize() < sizeof(DEVMODEW))
            return Fail(L"DEVMODE object", PrinterOutcome::kNotUpdated);

        if (pInfo8->pDevMode != nullptr)
            pInfo8->pDevMode = pdm;
        if (!SetPrinterW(m_printer.m_hPrinter, 8, info8.data(), 0)) {
            LogLastError();
            return Fail(L"level-8 write", PrinterOutcome::kNotUpdated);
        }

        // From here on the printer has its new defaults: what fails now is reported, and
        // the printer stays updated.
        m_bDefaultsWritten = true;
        PrinterOutcome outcome = PrinterOutcome::kUpdated;
        if (pInfo9 != nullptr && pInfo9->pDevMode != nullptr) {
            pInfo9->pDevMode = pdm;
            if (!SetPrinterW(m_printer.m_hPrinter, 9, info9.data(), 0)) {
                LogLastError();
                outcome = Partial(L"level-9 write");
            }
        }
        if (!m_package.DeleteCapabilitiesCache(m_name))
            outcome = Partial(L"capabilities cache");
        if (!m_package.DeletePerUserDevModes(m_name))
            outcome = Partial(L"per-user DEVMODEs");
        return outcome;
    }

    bool TakeConfigurator(CConfiguratorReference& reference)
    {
        CConfigManagerHolder* pHolder = g_pCorePlugin->m_pHolder;
        if (pHolder == nullptr || pHolder->m_pManager == nullptr)
            return false;
        IConfigurator* pConfigurator = pHolder->m_pManager->GetConfigurator(m_printer.m_hPrinter, nullptr);
        if (pConfigurator == nullptr)
            pConfigurator = pHolder->AddConfiguratorByHandle(m_printer.m_hPrinter);
        if (pConfigurator == nullptr)
            return false;
        pConfigurator->SetPrinterName(m_printer.m_hPrinter);
        // Every reference is given back, also one whose preparation failed.
        reference.m_pConfigurator = pConfigurator;
        pConfigurator->AddRef();
        return pConfigurator->IsInitialized() && pConfigurator->IsDataPrepared();
    }

    PrinterOutcome Fail(const wchar_t* pszStep, PrinterOutcome outcome, bool bRestore = true)
    {
        if (!bRestore)
            Trace(L"printer \"%s\" not updated: %s failed; nothing of it was changed", m_name, pszStep);
        else if (m_backup.Restore())
            Trace(L"printer \"%s\" not updated: %s failed; its printer data are as they were", m_name, pszStep);
        else
            Trace(L"printer \"%s\" not updated: %s failed; its printer data could not be put back", m_name, pszStep);
        return outcome;
    }

    PrinterOutcome Partial(const wchar_t* pszStep)
    {
        Trace(L"printer \"%s\" updated, but %s failed", m_name, pszStep);
        return PrinterOutcome::kUpdatedInPart;
    }

    const CPreConfigPackage& m_package;
    CString m_name;
    const CString* m_pText;
    CPrinterHandleHolder m_printer;   // closed last, after the unit's other resources
    CPrinterDataBackup m_backup;
    bool m_bBackupTaken = false;
    bool m_bDefaultsWritten = false;
};

unsigned long UpdateConfiguration(const wchar_t* lpszConfigFile)
{
    CPreConfigPackage package(lpszConfigFile != nullptr ? lpszConfigFile : L"", true);
    CString prefix = package.GetPrefix();
    if (prefix.IsEmpty()) {
        Trace(L"no driver prefix in '%s': nothing changed", lpszConfigFile != nullptr ? lpszConfigFile : L"[NULL]");
        return 0;
    }
    // The prefix starts file names in the shared driver directory.
    if (!package.HasPlainPrefix()) {
        Trace(L"the prefix '%s' names no file of the driver directory", prefix);
        return 1;
    }
    CString folder = package.GetDriverFolder();
    if (folder.IsEmpty()) {
        Trace(L"the spooler names no printer-driver directory%s", L"");
        return 1;
    }

    // Read before anything changes: a file that is there but cannot be read must not
    // drop the driver's configuration.
    bool bExists = GetFileAttributesW(lpszConfigFile) != INVALID_FILE_ATTRIBUTES;
    CConfigFileText file;
    if (bExists && !ReadConfigFileText(lpszConfigFile, file)) {
        Trace(L"the configuration file '%s' cannot be read: nothing changed", lpszConfigFile);
        return 1;
    }
    if (!InstallConfigFile(folder + prefix + L"cf.xml", bExists ? &file : nullptr))
        return 1;

    package.DetectDriverType();
    if (package.m_nDriverType == kDriverTypeUnknown) {
        Trace(L"no driver module of the prefix '%s': no printer updated", prefix);
        return 0;
    }

    CCorePluginScope plugin(folder + prefix, package.m_nDriverType);
    if (g_pCorePlugin == nullptr)
        return 1;
    CSimpleArrayEx<CString> printers;
    unsigned long result = package.GetPrintersOfDriver(printers) ? 0 : 1;
    for (int i = 0; i < printers.GetSize(); ++i) {
        PrinterOutcome outcome = CPrinterUpdate(package, printers[i], bExists ? &file.text : nullptr).Run();
        if (outcome != PrinterOutcome::kUpdated)
            result = 1;
        if (outcome == PrinterOutcome::kStop) {
            for (int j = i + 1; j < printers.GetSize(); ++j)
                Trace(L"printer \"%s\" not updated: an earlier printer ended the update%s", printers[j]);
            break;
        }
    }
    return result;
}

} // namespace

bool ReadConfigFileText(const wchar_t* pszPath, CConfigFileText& file)
{
    CFileHandleHolder in(CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (in.m_hFile == INVALID_HANDLE_VALUE || !GetFileSizeEx(in.m_hFile, &size) || size.QuadPart < 0 ||
        size.QuadPart >= INT_MAX) {
        LogLastError();
        return false;
    }
    file.bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t cbDone = 0;
    while (cbDone < file.bytes.size()) {
        DWORD cbRead = 0;
        if (!ReadFile(in.m_hFile, &file.bytes[cbDone], static_cast<DWORD>(file.bytes.size() - cbDone), &cbRead,
                      nullptr) ||
            cbRead == 0) {
            LogLastError();
            return false;
        }
        cbDone += cbRead;
    }
    // The file and one zero byte, so that the text comes with its terminator.
    int cbIn = static_cast<int>(file.bytes.size()) + 1;
    int cch = MultiByteToWideChar(CP_UTF8, 0, file.bytes.c_str(), cbIn, nullptr, 0);
    if (cch <= 0)
        return false;
    std::vector<wchar_t> text(static_cast<size_t>(cch));
    if (MultiByteToWideChar(CP_UTF8, 0, file.bytes.c_str(), cbIn, text.data(), cch) != cch)
        return false;
    file.text = CString(text.data(), cch - 1);
    return true;
}

extern "C" unsigned long __cdecl ZepUpdateConfiguration(const wchar_t* lpszConfigFile)
{
    unsigned long result = 1;
    try {
        Logger scope(L"unsigned long __cdecl ZepUpdateConfiguration(const wchar_t *)");
        Trace(L"lpszConfigFile = %s", lpszConfigFile != nullptr ? lpszConfigFile : L"[NULL]");
        // One plug-in per process and one update or pre-configuration per machine: a
        // call beside another would take the plug-in away or mix two configurations.
        CExportClaim claim;
        if (!claim.Take(kFunction))
            return 1;
        try {
            result = UpdateConfiguration(lpszConfigFile);
        } catch (...) {
            Trace(L"stopped by an exception%s", L"");
            result = 1;
        }
        Trace(L"result %s", result == 0 ? L"0" : L"1");
    } catch (...) {
        result = 1;
    }
    return result;
}
