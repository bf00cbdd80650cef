// The companion programs of the driver package: the status monitor, the status panel,
// the alert manager and the eco previewer. Each is found only at its fixed place (beside
// the package's files, or below the Windows folder for the status panel) and started
// only with its fixed switches; the printer, port, server, model and language texts go
// on the command line as quoted values that cannot end their quotes, and the texts that
// name the status panel's folder or stand unquoted are refused when they could.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"
#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/LiteConfigurator.h"
#include "configurator/PrinterFacts.h"
#include "configurator/PrinterInfo.h"
#include "configurator/SlotGuard.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

namespace {

const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kGetPrintAlertInfo[] = L"CConfigurator::GetPrintAlertInfo";
const wchar_t kGetStatoraInfo[] = L"CConfigurator::GetStatoraInfo";

// The launchers' first buffers, terminator included.
constexpr unsigned int kLaunchBufferChars = 260;

// A parameter of an enabled capability, copied under the configurator's lock: another
// thread's AddRef may rebuild the capabilities right after.
CString EnabledParam(CConfigurator& config, CapabilityType id, const wchar_t* pszName, bool* pbEnabled = nullptr)
{
    CSectionLock lock(config.m_cs);
    CCapability* pCapability = config.GetEnabledCapability(id);
    if (pbEnabled != nullptr)
        *pbEnabled = pCapability != nullptr;
    return pCapability != nullptr ? pCapability->GetParamValue(CString(pszName)) : CString();
}

bool IsEnabled(CConfigurator& config, CapabilityType id)
{
    CSectionLock lock(config.m_cs);
    return config.GetEnabledCapability(id) != nullptr;
}

// The language, copied under the lock: another thread's AddRef names it anew.
CString LanguageOf(CConfigurator& config)
{
    CSectionLock lock(config.m_cs);
    return CString(config.GetLanguage());
}

// Whether the driver's agreement stands. The model name and the language go to the
// agreement module as copies taken under the lock, not as the capability and text the
// configurator holds: its dialog may stay up while another thread's AddRef replaces both.
bool IsAgreementConfirmed(CConfigurator& config)
{
    CString model, language;
    {
        CSectionLock lock(config.m_cs);
        CCapability* pDriverInfo = config.GetEnabledCapability(ctDriverInfo);
        if (config.GetEnabledCapability(ctWebAgreement) == nullptr || pDriverInfo == nullptr)
            return true;
        model = pDriverInfo->GetParamValue(CString(L"MODELNAME"));
        language = config.GetLanguage();
    }
    return AskDriverAgreement(&config, model, language);
}

// The shell knows the file as a program.
bool IsProgramFile(const CString& path)
{
    return SHGetFileInfoW(path, 0, nullptr, 0, SHGFI_EXETYPE) != 0;
}

bool ReadsNonZero(HANDLE hPrinter, const wchar_t* pszName)
{
    DWORD dwValue = 0;
    return ReadPrinterDataNumber(hPrinter, pszName, dwValue) && dwValue != 0;
}

// Starts a program through the shell in the package folder; what the shell answers is
// not the caller's concern.
void OpenInShell(const wchar_t* pszFunction, const CString& program, const CString& parameters, const CString& folder)
{
    LogTrace(kFunctionPrefix, pszFunction, L"lpDirectory=\"%s\"  lpFile=\"%s\"  lpParameters=\"%s\"", folder.GetString(),
             program.GetString(), parameters.GetString());
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof sei;
    // No message box of the shell's own, and the start is done when the call returns.
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    sei.lpVerb = L"open";
    sei.lpFile = program;
    sei.lpParameters = parameters;
    sei.lpDirectory = folder;
    sei.nShow = SW_SHOWDEFAULT;
    ShellExecuteExW(&sei);
}

// A text of the status panel: an OEM or model name stands unquoted on its command line
// and the OEM name also names a folder and a registry key, so a text that could add a
// switch, an environment reference or another folder is refused.
bool IsPanelText(const CString& text, bool bFolderName)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        if (c < 0x20 || c == 0x7F || c == L'"' || c == L'%')
            return false;
        if (bFolderName && (c == L'\\' || c == L'/' || c == L':'))
            return false;
    }
    return !bFolderName || text.Find(L"..") < 0;
}

// A caller's buffer that grows to the room a text asks for.
class CTextRoom
{
public:
    CTextRoom() : m_chars(kLaunchBufferChars, L'\0'), m_cch(kLaunchBufferChars) {}
    wchar_t* Buffer() { return m_chars.data(); }
    unsigned int* Capacity() { return &m_cch; }
    // The text did not fit (the answer is the room it needs, more than the buffer's);
    // the room is made.
    bool Grow()
    {
        if (m_cch <= m_chars.size())
            return false;
        m_chars.assign(m_cch, L'\0');
        return true;
    }
    CString Text() const { return CString(m_chars.data()); }
    void Reset() { m_cch = static_cast<unsigned int>(m_chars.size()); }

private:
    std::vector<wchar_t> m_chars;
    unsigned int m_cch;
};

} // namespace

CString QuotedArgument(const wchar_t* pszValue)
{
    CString out(L'"');
    const wchar_t* p = pszValue != nullptr ? pszValue : L"";
    for (;;) {
        int nBackslashes = 0;
        while (*p == L'\\') {
            ++nBackslashes;
            ++p;
        }
        if (*p == L'\0') {
            out += CString(L'\\', nBackslashes * 2);
            break;
        }
        if (*p == L'"')
            out += CString(L'\\', nBackslashes * 2 + 1);
        else if (nBackslashes > 0)
            out += CString(L'\\', nBackslashes);
        out += *p;
        ++p;
    }
    out += L'"';
    return out;
}

bool HandOutText(const CString& text, wchar_t* pszBuffer, unsigned int* pcchBuffer)
{
    if (pcchBuffer == nullptr)
        return false;
    unsigned int cch = static_cast<unsigned int>(text.GetLength());
    if (pszBuffer != nullptr && *pcchBuffer > cch) {
        wmemcpy(pszBuffer, text.GetString(), cch);
        pszBuffer[cch] = L'\0';
        *pcchBuffer = cch;
        return true;
    }
    if (pszBuffer != nullptr && *pcchBuffer > 0)
        pszBuffer[0] = L'\0';
    *pcchBuffer = cch + 1;
    return false;
}

bool CConfigurator::GetPrintAlertInfo(wchar_t* pszProgram, unsigned int* pcchProgram, wchar_t* pszName,
                                      unsigned int* pcchName, wchar_t* pszCommand, unsigned int* pcchCommand,
                                      bool bByUser, bool* pbLocal, bool bCheckStatusMonitor)
{
    return SlotGuard(false, [&] {
        if (pbLocal != nullptr)
            *pbLocal = false;
        if (m_dwConfigFlags & 1)
            return false;
        CString program = m_strBasePath + L"sm.exe";
        CString command;
        {
            CPrinterRegistryHandler printer(this, kPrinterDataRead);
            if (bCheckStatusMonitor && !ReadsNonZero(printer.m_hPrinter, L"StatusMonitor"))
                return false;
            if (!IsEnabled(*this, ctStatora))
                return false;
            if (!IsProgramFile(program)) {
                LogTrace(kFunctionPrefix, kGetPrintAlertInfo, L"SHGetFileInfo failed for %s!", program.GetString());
                return false;
            }
            // The command is built when it is asked for, also when only its size is.
            if (pcchCommand != nullptr) {
                CPrinterInfo info(GetPrinterName(), CPrinterInfo::Open(GetPrinterName()));
                const PRINTER_INFO_2W* pInfo = info.Get();
                if (pInfo == nullptr)
                    return false;
                bool bDriverInfo = false;
                CString model = EnabledParam(*this, ctDriverInfo, L"MODELNAME", &bDriverInfo);
                if (!bDriverInfo)
                    model = EnabledParam(*this, ctFreshline, L"MODELNAME");
                command = L"/PrinterName:" + QuotedArgument(pInfo->pPrinterName) + L" /PortName:" +
                          QuotedArgument(pInfo->pPortName) + L" /ModelName:" + QuotedArgument(model) + L" /Lang:" +
                          QuotedArgument(LanguageOf(*this));
                if (pInfo->pServerName != nullptr && pInfo->pServerName[0] != L'\0')
                    command += L" /ServerName:" + QuotedArgument(pInfo->pServerName);
                if (bByUser)
                    command += L" /ByUser";
            }
        }
        HandOutText(program, pszProgram, pcchProgram);
        if (!command.IsEmpty())
            HandOutText(command, pszCommand, pcchCommand);
        if (pcchName != nullptr) {
            CString name = EnabledParam(*this, ctStatora, L"NAME");
            if (!name.IsEmpty())
                HandOutText(name, pszName, pcchName);
        }
        if (pbLocal != nullptr)
            *pbLocal = !((IsNetworkPrinter() && IsUsbPort()) || IsFilePort() || IsLptPort());
        return true;
    });
}

bool CConfigurator::LaunchPrintAlert(bool bByUser)
{
    return SlotGuard(false, [&] {
        CTextRoom program, command;
        bool bLocal = false;
        // Asked again while a text does not fit the room it asked for last time.
        for (int nTry = 0;; ++nTry) {
            if (!GetPrintAlertInfo(program.Buffer(), program.Capacity(), nullptr, nullptr, command.Buffer(),
                                   command.Capacity(), bByUser, &bLocal, true) ||
                !bLocal)
                return false;
            bool bGrown = program.Grow();
            bGrown = command.Grow() || bGrown;
            if (!bGrown)
                break;
            if (nTry == 2)
                return false;
            program.Reset();
            command.Reset();
        }
        CString parameters = command.Text();
        bool bWebAgreement = IsEnabled(*this, ctWebAgreement);
        if (bWebAgreement && IsAgreementConfirmed(*this)) {
            CSectionLock lock(m_cs);
            CCapability* pStatora = GetEnabledCapability(ctStatora);
            CParameter* pWebTs = pStatora != nullptr ? pStatora->FindParam(CString(L"WEBTS")) : nullptr;
            if (pWebTs != nullptr && pWebTs->IsTrue())
                parameters += L" /WEBTS";
        }
        OpenInShell(L"CConfigurator::LaunchPrintAlert", program.Text(), parameters, m_strFolder);
        return true;
    });
}

bool CConfigurator::GetStatoraInfo(wchar_t* pszCommand, unsigned int* pcchCommand, wchar_t* pszName,
                                   unsigned int* pcchName, bool* pbLocal)
{
    return SlotGuard(false, [&] {
        if (pbLocal != nullptr)
            *pbLocal = false;
        if (m_dwConfigFlags & 1)
            return false;
        CString command, name;
        {
            CPrinterRegistryHandler printer(this, kPrinterDataRead);
            if (!ReadsNonZero(printer.m_hPrinter, L"StatusMonitor"))
                return false;
            CString oem, model;
            {
                CSectionLock lock(m_cs);
                CCapability* pStatora = GetEnabledCapability(ctStatora);
                if (pStatora == nullptr)
                    return false;
                CCapability* pNames = GetEnabledCapability(ctDriverInfo);
                if (pNames == nullptr)
                    pNames = pStatora;
                oem = pNames->GetParamValue(CString(L"OEMNAME"));
                model = pNames->GetParamValue(CString(L"MODELNAME"));
                name = pStatora->GetParamValue(CString(L"NAME"));
            }
            if (!IsPanelText(oem, true) || !IsPanelText(model, false)) {
                LogTrace(kFunctionPrefix, kGetStatoraInfo, L"OEMNAME \"%s\" or MODELNAME \"%s\" can't name the panel",
                         oem.GetString(), model.GetString());
                return false;
            }
            CString key = L"SOFTWARE\\Kestrel\\" + oem + L"\\" + model;
            HKEY hKey = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &hKey) != ERROR_SUCCESS) {
                LogTrace(kFunctionPrefix, kGetStatoraInfo, L"RegOpenKeyEx failed for %s!", key.GetString());
                return false;
            }
            RegCloseKey(hKey);
            wchar_t szWindows[MAX_PATH] = {};
            if (FAILED(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_DEFAULT, szWindows)))
                return false;
            CString program = CString(szWindows) + L"\\" + oem + L"\\PanelMgr\\QTMMgr.exe";
            if (!IsProgramFile(program)) {
                LogTrace(kFunctionPrefix, kGetStatoraInfo, L"SHGetFileInfo failed for %s!", program.GetString());
                return false;
            }
            command = L"\"" + program + L"\" /statora %" + model + L"%";
        }
        HandOutText(command, pszCommand, pcchCommand);
        if (pcchName != nullptr && !name.IsEmpty())
            HandOutText(name, pszName, pcchName);
        if (pbLocal != nullptr)
            *pbLocal = !(IsNetworkPrinter() || IsFilePort() || IsLptPort());
        return true;
    });
}

bool CConfigurator::LaunchStatora()
{
    return SlotGuard(false, [&] {
        CTextRoom command;
        for (int nTry = 0;; ++nTry) {
            bool bLocal = false;
            if (!GetStatoraInfo(command.Buffer(), command.Capacity(), nullptr, nullptr, &bLocal))
                return false;
            if (!command.Grow())
                break;
            if (nTry == 2)
                return false;
            command.Reset();
        }
        // The whole command: a cut one would name another program or model.
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, command.Buffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            LogLastError();
            LogTrace(kFunctionPrefix, L"CConfigurator::LaunchStatora", L"failed to start statora from %s",
                     command.Buffer());
            return false;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    });
}

bool CConfigurator::LaunchAM(HANDLE hPrinter)
{
    if (hPrinter == nullptr)
        return false;
    return SlotGuard(false, [&] {
        CPrinterRegistryHandler printer(this, kPrinterDataRead);
        if (printer.m_hPrinter == nullptr || !ReadsNonZero(printer.m_hPrinter, L"AMPVCollector"))
            return false;
        CString section, key, disable;
        bool bDisable = false;
        {
            CSectionLock lock(m_cs);
            CCapability* pCollector = GetEnabledCapability(ctAMPVCollector);
            if (pCollector == nullptr)
                return false;
            section = pCollector->GetParamValue(CString(L"SECTION"));
            key = pCollector->GetParamValue(CString(L"KEY"));
            CParameter* pDisable = pCollector->FindParam(CString(L"DISABLE"));
            bDisable = pDisable != nullptr;
            if (bDisable)
                disable = pDisable->GetValue();
        }
        // A printer of another server has its own alert manager.
        CPrinterInfo info(hPrinter);
        if (info.Get() == nullptr || (info.Get()->pServerName != nullptr && info.Get()->pServerName[0] != L'\0'))
            return false;
        if (IsEnabled(*this, ctWebAgreement)) {
            if (!IsAgreementConfirmed(*this))
                return false;
        } else {
            wchar_t szCommon[MAX_PATH] = {};
            wchar_t szValue[kLaunchBufferChars] = {};
            if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szCommon))) {
                CString ini;
                ini.Format(L"%s\\Vorlund\\Printer\\%sAM.ini", szCommon, GetOEMName());
                GetPrivateProfileStringW(section, key, L"", szValue, kLaunchBufferChars, ini);
            }
            if (!bDisable || disable == szValue)
                return false;
        }
        return CLiteConfigurator::ShellExecuteW(m_strBasePath + L"AM.exe",
                                                L"/QName " + QuotedArgument(GetPrinterName()));
    });
}

bool CConfigurator::LaunchEcoInvoker(IDevMode* pDevMode, int nJobId)
{
    if (pDevMode == nullptr)
        return false;
    return SlotGuard(false, [&] {
        const wchar_t kFunction[] = L"CConfigurator::LaunchEcoInvoker";
        if (EcoPreviewFeatureState(pDevMode) != 1 || !IsEnabled(*this, ctEcoPrintingPreview) ||
            EcoPreviewFeatureWord(pDevMode) == 0)
            return false;
        wchar_t szCommon[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szCommon))) {
            LogTrace(kFunctionPrefix, kFunction, L"Can't detect CSIDL_APPDATA folder");
            return false;
        }
        CString folder = CString(szCommon) + L"\\Vorlund\\Printer";
        int nCreated = SHCreateDirectoryExW(nullptr, folder, nullptr);
        if (nCreated != ERROR_SUCCESS && nCreated != ERROR_FILE_EXISTS && nCreated != ERROR_ALREADY_EXISTS) {
            LogTrace(kFunctionPrefix, kFunction, L"Can't create temporary folder for Eco Previewer data");
            return false;
        }
        CString spool;
        spool.Format(L"%s\\%s%.5d.spl", folder.GetString(), GetOEMName(), nJobId);
        CString parameters;
        parameters.Format(L"/PrinterName:%s /FileName:%s /JobId:%d /LangId:%s",
                          QuotedArgument(GetPrinterName()).GetString(), QuotedArgument(spool).GetString(), nJobId,
                          QuotedArgument(LanguageOf(*this)).GetString());
        OpenInShell(kFunction, m_strBasePath + L"ei.exe", parameters, m_strFolder);
        return true;
    });
}
