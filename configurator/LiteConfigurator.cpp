/*
 * Answers the configurator interface from a base path alone, and handles the driver agreement for
 * whichever configurator is passed in. The constructor derives the names and the module flag once;
 * a few getters return those members, while the other queries return constants and leave the
 * caller's outputs untouched, except the two node queries, which must construct their result.
 * ConfirmDriverAgreement decides whether there is anything to ask, and AskDriverAgreement then
 * loads the agreement module and asks.
 */
#include "configurator/LiteConfigurator.h"

#include "configurator/PrinterInfo.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <new>
#include <shellapi.h>

namespace {

// The agreement module's entry point. It shows the agreement when the user has not
// accepted it yet and sets *pnAccepted to 1 when the user accepts (or accepted before).
typedef HRESULT(WINAPI* PFN_ShowAgreementUIForDriver)(const wchar_t* pszModelName, const wchar_t* pszLanguage,
                                                     int* pnAccepted, DWORD dwReserved, BOOL bShowUI,
                                                     BOOL bRemember, void* pReserved);

} // namespace

// The backslash itself is dropped: C:\drv\abc gives abc, and a path that ends in a backslash gives
// an empty name. For plain abc ReverseFind answers -1 and the whole text comes back.
CString FileNamePart(const CString& strPath)
{
    int nSlash = strPath.ReverseFind(L'\\');
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

// The search accepts wildcards and finds directories too, so true doesn't prove that a file of
// exactly this name exists. A path that ends in a backslash is not found.
bool FileFound(const wchar_t* pszPath)
{
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(pszPath, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    return true;
}

// The base path is a prefix, a folder plus the start of a file name, so the suffixes are appended
// without a separator. From C:\drv\abc come the OEM name abc, the profile name abcc1.icm and the
// DLL path C:\drv\abcA.DLL.
CLiteConfigurator::CLiteConfigurator(const wchar_t* pszPath) : m_strBasePath(pszPath), m_bHasADll(false)
{
    // Without a base path the suffix alone would be searched for in the current directory, and a
    // stray A.DLL there would set the flag. Returning here leaves the names empty and m_bHasADll
    // false.
    if (m_strBasePath.IsEmpty())
        return;
    m_strOEMName = FileNamePart(m_strBasePath);
    m_strColorProfileName = FileNamePart(m_strBasePath + L"c1.icm");
    m_strADllPath = m_strBasePath + L"A.DLL";
    m_bHasADll = FileFound(m_strADllPath);
}

CLiteConfigurator::~CLiteConfigurator() = default;

// Both branches go through the virtual destructor, so an object of a derived class is destroyed
// whole although this code names only the base. The address returned is just a number by then: the
// object is gone and nothing may read through it.
void* CLiteConfigurator::DeleteThis(unsigned int nFlags)
{
    if (nFlags & 1)
        delete this;
    else
        this->~CLiteConfigurator();
    return this;
}

bool CLiteConfigurator::IsInitialized() { return true; }
unsigned int CLiteConfigurator::GetDriverType() { return 0; }
const wchar_t* CLiteConfigurator::GetBasePath() { return m_strBasePath; }
const wchar_t* CLiteConfigurator::GetOEMName() { return m_strOEMName; }
const wchar_t* CLiteConfigurator::GetColorProfileName() { return m_strColorProfileName; }
const wchar_t* CLiteConfigurator::GetADllPath() { return m_strADllPath; }
const wchar_t* CLiteConfigurator::GetLanguage() { return L""; }
const wchar_t* CLiteConfigurator::GetPrinterName() { return L""; }
const wchar_t* CLiteConfigurator::GetDriverName() { return L""; }
const wchar_t* CLiteConfigurator::GetShortPrinterName() { return L""; }
const wchar_t* CLiteConfigurator::GetCapSuffix() { return L""; }
unsigned int CLiteConfigurator::GetApplicationName(wchar_t*, unsigned int, BOOL) { return 0; }
void CLiteConfigurator::SetPrinterName(HANDLE) {}
void CLiteConfigurator::SetPrinterName(const wchar_t*) {}
void CLiteConfigurator::SetPrinterProcessor(const wchar_t*) {}
void CLiteConfigurator::SetConfigFlags(unsigned int) {}
bool CLiteConfigurator::HasADll() { return m_bHasADll; }
bool CLiteConfigurator::IsNetworkPrinter() { return false; }
bool CLiteConfigurator::IsPrinterOffline() { return false; }
bool CLiteConfigurator::IsFilePort() { return false; }
bool CLiteConfigurator::IsLptPort() { return false; }
bool CLiteConfigurator::IsUsbPort() { return false; }
bool CLiteConfigurator::IsPrintProcessorSet() { return false; }
bool CLiteConfigurator::IsDirectPrinting() { return false; }
bool CLiteConfigurator::IsRawOnly() { return false; }
bool CLiteConfigurator::IsPluginDriver() { return false; }
bool CLiteConfigurator::HasJobEncryptionKey() { return false; }
bool CLiteConfigurator::HasOptionalDADF() { return false; }
bool CLiteConfigurator::IsAdminForcedEco() { return false; }
bool CLiteConfigurator::IsDotNet35Installed() { return false; }
bool CLiteConfigurator::IsWinXPSP3OrLater() { return false; }
signed char CLiteConfigurator::GetPcl6EmulationState() { return 0; }
// Answers 1 where the queries around it answer 0 or false, and touches neither list.
unsigned short CLiteConfigurator::IsSecureReleaseMode(IList*, IList*) { return 1; }
short CLiteConfigurator::GetMPManualState() { return 0; }
unsigned int CLiteConfigurator::GetConfigFlags() { return 0; }
bool CLiteConfigurator::IsDataPrepared() { return false; }
CCapability* CLiteConfigurator::GetCapability(const wchar_t*) { return nullptr; }
void CLiteConfigurator::GetItemIdByValue(wchar_t*, unsigned int, const wchar_t*, long) {}
CCapabilityItem* CLiteConfigurator::FindItemById(CapabilityType, const wchar_t*, ...) { return nullptr; }
CCapabilityItem* CLiteConfigurator::FindItem(const wchar_t*, const wchar_t*, ...) { return nullptr; }
// No capabilities are held, so nothing can be restricted. The constraint pointer isn't even set to
// null, here or in the other restriction queries.
bool CLiteConfigurator::IsRestrictedById(CapabilityType, CapabilityType, unsigned int, CConstraint**) { return false; }
bool CLiteConfigurator::IsRestrictedByIdStr(CapabilityType, CapabilityType, const wchar_t*, CConstraint**)
{
    return false;
}
bool CLiteConfigurator::IsRestricted(const wchar_t*, const wchar_t*, long, CConstraint**) { return false; }
bool CLiteConfigurator::IsRestrictedStr(const wchar_t*, const wchar_t*, const wchar_t*, CConstraint**) { return false; }
bool CLiteConfigurator::IsItemRestrictedById(CapabilityType, unsigned int, CapabilityType, unsigned int,
                                             CConstraint**)
{
    return false;
}
bool CLiteConfigurator::IsItemRestrictedByIdStr(CapabilityType, const wchar_t*, CapabilityType, const wchar_t*,
                                                CConstraint**)
{
    return false;
}
bool CLiteConfigurator::IsItemRestricted(const wchar_t*, long, const wchar_t*, long, CConstraint**) { return false; }
bool CLiteConfigurator::IsItemRestrictedStr(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                            CConstraint**)
{
    return false;
}
bool CLiteConfigurator::HasConstraintsOnById(CapabilityType, CapabilityType) { return false; }
bool CLiteConfigurator::HasConstraintsOn(const wchar_t*, const wchar_t*) { return false; }
bool CLiteConfigurator::ItemHasConstraintsOnById(CapabilityType, unsigned int, CapabilityType) { return false; }
bool CLiteConfigurator::ItemHasConstraintsOnByIdStr(CapabilityType, const wchar_t*, CapabilityType) { return false; }
bool CLiteConfigurator::ItemHasConstraintsOn(const wchar_t*, long, const wchar_t*) { return false; }
bool CLiteConfigurator::ItemHasConstraintsOnStr(const wchar_t*, const wchar_t*, const wchar_t*) { return false; }
// Null here makes ConfirmDriverAgreement answer true for this configurator before it gets as far
// as loading a module.
CCapability* CLiteConfigurator::GetEnabledCapability(CapabilityType) { return nullptr; }
bool CLiteConfigurator::GetItemValue(CCapability*, const wchar_t*, unsigned short*) { return false; }
bool CLiteConfigurator::GetItemValueById(CCapability*, CapabilityType, unsigned short*) { return false; }
// -1 rather than 0, which could be taken for the position of a first option.
int CLiteConfigurator::GetOptionIndex(CapabilityType, unsigned short) { return -1; }
bool CLiteConfigurator::GetValueOfOption(CapabilityType, int, unsigned short*) { return false; }
bool CLiteConfigurator::SetCapabilityLock(CapabilityType, bool) { return false; }
void CLiteConfigurator::GetTranslation(wchar_t*, unsigned int, const wchar_t*, const wchar_t*) {}
bool CLiteConfigurator::IsRightToLeft() { return false; }
bool CLiteConfigurator::GetAutoConfiguration() { return false; }
bool CLiteConfigurator::IsEcoOption(CapabilityType) { return false; }
bool CLiteConfigurator::GetCustomPaperSize(CustomPaperData*) { return false; }
bool CLiteConfigurator::GetPaperInfo(unsigned int, PaperData*) { return false; }
bool CLiteConfigurator::GetCustomPaperInfo(unsigned int, PaperData*) { return false; }
bool CLiteConfigurator::GetWatermarkText(const wchar_t*, wchar_t*, unsigned int*) { return false; }
bool CLiteConfigurator::IsWatermarkPlaceholder(const wchar_t*) { return false; }
bool CLiteConfigurator::GetWatermarkInfo(int, WatermarkData*) { return false; }
unsigned int CLiteConfigurator::GetMailBoxes(MailBoxData*, unsigned int) { return 0; }
bool CLiteConfigurator::GetEcoSettings(EcoSettings*) { return false; }
bool CLiteConfigurator::GetEcoFactors(unsigned int*) { return false; }

// The new reference is empty, which stands for a missing node, and the same address goes back as
// the result. Plain assignment would not do: it would release whatever bits the raw storage holds
// as if they were an interface pointer.
XmlNodePtr* CLiteConfigurator::GetFeatureNode(XmlNodePtr* pNode, const wchar_t*)
{
    // The slot returns a node reference by value: the caller hands over storage that
    // holds nothing yet, so it is written without being read.
    if (pNode != nullptr)
        new (pNode) XmlNodePtr();
    return pNode;
}

void CLiteConfigurator::GetFeatureMessage(wchar_t*, int, const wchar_t*, const wchar_t*) {}
// No count is kept, so Release never frees the object; whoever holds it last must end it with
// DeleteThis or delete.
bool CLiteConfigurator::AddRef() { return false; }
void CLiteConfigurator::Release() {}

XmlNodePtr* CLiteConfigurator::GetPageNode(XmlNodePtr* pNode, const wchar_t*)
{
    // The slot returns a node reference by value: the caller hands over storage that
    // holds nothing yet, so it is written without being read.
    if (pNode != nullptr)
        new (pNode) XmlNodePtr();
    return pNode;
}

void CLiteConfigurator::GetPageOfFeature(wchar_t*, unsigned int, const wchar_t*) {}
void CLiteConfigurator::GetPagePath(wchar_t*, unsigned int, const wchar_t*) {}
unsigned int CLiteConfigurator::GetInstallableOptions(CapabilityType*, unsigned int) { return 0; }
unsigned int CLiteConfigurator::GetInstallableOptionKeywords(const unsigned short*, unsigned int, char*) { return 0; }
void CLiteConfigurator::ExportCapabilities(const wchar_t*) {}
int CLiteConfigurator::GetCapabilityTypes(IList*, const IList*) { return 0; }
int CLiteConfigurator::GetItemValues(IList*, const wchar_t*) { return 0; }
int CLiteConfigurator::GetItemIdsOfValues(IList**, const wchar_t*, const IList*) { return 0; }
int CLiteConfigurator::GetPopupButtons(IList**, const wchar_t*, bool) { return 0; }
int CLiteConfigurator::GetPrinterSettingsPages(IList**) { return 0; }
int CLiteConfigurator::GetDocumentPropertiesPages(IList**) { return 0; }
int CLiteConfigurator::GetAdvancedPropertiesPages(IList**) { return 0; }
void CLiteConfigurator::ReleaseObject(IList**) {}
HWND CLiteConfigurator::ShowHelpTopic(void*, const wchar_t*, unsigned int, unsigned int) { return nullptr; }
bool CLiteConfigurator::ApplyAutoConfig(IDevMode*) { return false; }
bool CLiteConfigurator::CaptureAutoConfig(IDevMode*) { return false; }
void CLiteConfigurator::LockAutoConfigData(bool) {}
void CLiteConfigurator::GetLumatikFolder(wchar_t*, unsigned int, unsigned short) {}
void CLiteConfigurator::GetCommonAppDataFolder(wchar_t*, unsigned int) {}
bool CLiteConfigurator::GetStatoraInfo(wchar_t*, unsigned int*, wchar_t*, unsigned int*, bool*) { return false; }
bool CLiteConfigurator::GetPrintAlertInfo(wchar_t*, unsigned int*, wchar_t*, unsigned int*, wchar_t*, unsigned int*,
                                          bool, bool*, bool)
{
    return false;
}
void CLiteConfigurator::GetLumatik3Info(bool, unsigned int*, bool, unsigned int*) {}
bool CLiteConfigurator::LaunchStatora() { return false; }
bool CLiteConfigurator::LaunchPrintAlert(bool) { return false; }
bool CLiteConfigurator::LaunchAM(HANDLE) { return false; }
bool CLiteConfigurator::LaunchEcoInvoker(IDevMode*, int) { return false; }
bool CLiteConfigurator::LaunchLumatik3(bool) { return false; }
int CLiteConfigurator::GetImageOptionId() { return 0; }

// The file is looked up before the shell is asked, so lpFile has to be a path that exists on disk.
// A web address, or a bare program name that the shell would find through its own search path, is
// refused here.
bool CLiteConfigurator::ShellExecuteW(const wchar_t* lpFile, const wchar_t* lpParameters)
{
    if (lpFile == nullptr)
        return false;
    if (!FileFound(lpFile)) {
        LogTrace(L"=== Function ", L"CLiteConfigurator::ShellExecuteW", L"can't find file: \"%s\"", lpFile);
        return false;
    }
    LogTrace(L"=== Function ", L"CLiteConfigurator::ShellExecuteW", L"lpFile=\"%s\"  lpParameters=\"%s\"", lpFile,
             lpParameters);
    // The leading :: is needed, since the bare name means this two-parameter method itself. The
    // API's HINSTANCE result is a number and not a real handle, so it is compared as INT_PTR: 2,
    // for example, means file not found.
    INT_PTR nResult =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", lpFile, lpParameters, nullptr, SW_SHOWDEFAULT));
    // The shell answers a code of 32 or less when it started nothing.
    if (nResult <= 32) {
        LogTrace(L"=== Function ", L"CLiteConfigurator::ShellExecuteW", L"shell failed with code %d",
                 static_cast<int>(nResult));
        return false;
    }
    return true;
}

// True also covers the case of nothing to ask, so a caller can simply go on with it. Both
// capabilities must be enabled: the first says that an agreement applies, the second supplies the
// model name to ask about.
bool ConfirmDriverAgreement(IConfigurator* pConfigurator, const wchar_t* pszLanguage)
{
    if (pConfigurator == nullptr || pszLanguage == nullptr)
        return true;
    CCapability* pAgreement = pConfigurator->GetEnabledCapability(ctWebAgreement);
    CCapability* pDriverInfo = pConfigurator->GetEnabledCapability(ctDriverInfo);
    if (pAgreement == nullptr || pDriverInfo == nullptr)
        return true;
    return AskDriverAgreement(pConfigurator, pDriverInfo->GetParamValue(CString(L"MODELNAME")), pszLanguage);
}

// Unlike ConfirmDriverAgreement, this answers false for everything short of a confirmed yes: a
// printer without information, a printer on another machine, a missing module or entry point, a
// failed call or a refusal. pConfigurator must not be null, because only ConfirmDriverAgreement
// checks it.
bool AskDriverAgreement(IConfigurator* pConfigurator, const CString& model, const CString& language)
{
    const wchar_t* pszPrinter = pConfigurator->GetPrinterName();
    CPrinterInfo info(pszPrinter, CPrinterInfo::Open(pszPrinter));
    // A connection to a printer on another machine: the agreement is that machine's.
    if (info.Get() == nullptr || (info.Get()->pServerName != nullptr && info.Get()->pServerName[0] != L'\0'))
        return false;

    // The name follows the prefix rule of the A.DLL path: C:\drv\abc gives C:\drv\abcUA.dll. The
    // function pointer taken below points into this library, so module has to stay in scope until
    // the call has returned.
    CLibrary module(CString(pConfigurator->GetBasePath()) + L"UA.dll");
    if (!module.IsLoaded())
        return false;
    auto pfnShow = module.GetProc<PFN_ShowAgreementUIForDriver>("ShowAgreementUIForDriver");
    // The start values are those of a refusal, so a missing entry point ends in false without a
    // branch of its own.
    int nAccepted = 0;
    HRESULT hr = E_NOINTERFACE;
    if (pfnShow != nullptr)
        hr = pfnShow(model, language, &nAccepted, 0, TRUE, TRUE, nullptr);
    // Both tests count: the call can succeed while the user declines, which leaves nAccepted at 0,
    // and after a failed call the value isn't relied on.
    return SUCCEEDED(hr) && nAccepted == 1;
}
