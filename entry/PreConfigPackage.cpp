/*
 * Turns a package file's path into name prefixes and folders, then probes, reads and edits the
 * files those prefixes name. The constructor only cuts the strings; the later methods join folder,
 * prefix and a fixed suffix to reach a module, the INF file or the page file. Module checks and
 * the INF lookup share GetDriverFolder, so the folder kind chosen at construction decides which
 * copy they see. For a temporary package the working copy must therefore exist before
 * DetectDriverType, ReadInf or PreparePages run. Page edits go through snapshots of node lists,
 * because they remove and append nodes while walking.
 */
#include "entry/PreConfigPackage.h"

#include "entry/FileHelper.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Registry.h"

#include <windows.h>
#include <winspool.h>

#include <initializer_list>
#include <vector>

namespace {

// Features the pre-configuration sheet does not offer: they are taken out of the pages.
const CapabilityType kRemovedFeatures[] = {
    ctWatermark, ctOverlay, ctAdjustmentLevels, ctFirstPage, ctLastPage,
    ctCoverPage, ctOutputForm, ctTransparencySeparator, ctManualMargin, ctPrintMode,
    ctJobAccounting, ctEcoPrinting, ctEcoPrintingSimulator, ctSubstitutionTable, ctAdvancedTrayOptions,
};

// Features shown but never lockable.
const CapabilityType kUnlockableFeatures[] = {
    ctAboutHelp, ctAboutInfo, ctAboutLogo, ctAboutService, ctPreviewAdjustment,
    ctPreviewDevice, ctPreviewLayout, ctPreviewManager, ctPreviewPrinter,
};

const wchar_t kUserSettingsRoot[] = L"SOFTWARE\\Wendprint\\";
const int kProfileChars = 1024;

template <size_t N>
bool NamesOneOf(const CString& id, const CapabilityType (&table)[N])
{
    for (CapabilityType type : table)
        if (id == GetCapabilityName(type))
            return true;
    return false;
}

// The nodes of a list as they are now: the walks below change the document.
std::vector<CComPtr<IXMLDOMNode>> Snapshot(IXMLDOMNodeList* list)
{
    std::vector<CComPtr<IXMLDOMNode>> nodes;
    long n = GetListLength(list);
    for (long i = 0; i < n; ++i) {
        CComPtr<IXMLDOMNode> node(GetListItem(list, i));
        if (node)
            nodes.push_back(node);
    }
    return nodes;
}

// appendChild moves a node that already has a place in the tree, so a clone is appended and the
// original stays where it was. A null parent means the target element was not found, and nothing
// is added.
void AppendCopy(IXMLDOMNode* parent, IXMLDOMNode* node)
{
    if (parent == nullptr)
        return;
    CComPtr<IXMLDOMNode> copy(CloneNode(node));
    if (!copy)
        return;
    CComPtr<IXMLDOMNode> added;
    parent->appendChild(copy, &added);
}

// The first key name of a section (the names come zero-separated); empty when none.
CString FirstKeyName(const CString& inf, const wchar_t* section)
{
    CString names;
    // A null key name asks for all key names of the section. ReleaseBuffer(-1) then cuts the
    // string at the first zero, which leaves just the first name.
    DWORD n = GetPrivateProfileStringW(section, nullptr, L"", names.GetBuffer(kProfileChars), kProfileChars, inf);
    names.ReleaseBuffer(-1);
    return n == 0 ? CString() : names;
}

CString WithoutChar(const CString& text, wchar_t ch)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] != ch)
            out += text[i];
    return out;
}

}   // namespace

// For "C:\pkg\ABCc.xml" s is 6 and d is 11, so Mid(7, 3) gives "ABC"; the driver-folder prefix
// becomes "_ABC" and the folder "C:\pkg\". With bUpdate, "C:\pkg\ABCcf.xml" has d at 12 and Mid(7,
// 3) gives "ABC" again, used for both prefixes, and the path's own folder is dropped. The ending
// is assumed, not checked.
CPreConfigPackage::CPreConfigPackage(CString path, bool bUpdate)
    : m_nDriverType(kDriverTypeUnknown), m_nFolderKind(bUpdate ? kFolderInstalled : kFolderTemporary)
{
    int s = path.ReverseFind(L'\\');
    int d = path.ReverseFind(L'.');
    if (!bUpdate) {
        // prefix + one character + extension: the model description prefix + "c.xml".
        m_strNativePrefix = path.Mid(s + 1, d - s - 2);
        m_strPrefix = L"_" + m_strNativePrefix;
        m_strFolder = path.Left(s + 1);
    } else {
        // prefix + two characters + extension: the configuration file prefix + "cf.xml".
        m_strPrefix = path.Mid(s + 1, d - s - 3);
        m_strNativePrefix = m_strPrefix;
        m_strFolder = GetInstalledDriverDirectory();
    }
}

CPreConfigPackage::~CPreConfigPackage() = default;

CString CPreConfigPackage::GetInstalledDriverDirectory()
{
    DWORD cbNeeded = 0;
    // The first call has no buffer and serves to learn the size in bytes. A need of 80 bytes gives
    // cch = 41, one character more than asked for.
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &cbNeeded);
    if (cbNeeded == 0)
        return CString();
    DWORD cch = cbNeeded / sizeof(wchar_t) + 1;
    CString dir;
    wchar_t* buffer = dir.GetBuffer(static_cast<int>(cch));
    BOOL ok = GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer),
                                         cch * sizeof(wchar_t), &cbNeeded);
    buffer[cch] = L'\0';
    // A failed second call sets the length to 0, so the buffer's content is discarded and the
    // result is empty.
    dir.ReleaseBuffer(ok ? -1 : 0);
    if (dir.IsEmpty())
        return CString();
    return dir + L"\\3\\";
}

// A backslash needs no test: the constructor cuts behind the last one, so neither prefix can hold
// it. An empty prefix passes.
bool CPreConfigPackage::HasPlainPrefix() const
{
    for (const CString* pPrefix : { &m_strPrefix, &m_strNativePrefix })
        if (pPrefix->Find(L'/') >= 0 || pPrefix->Find(L':') >= 0 || pPrefix->Find(L"..") >= 0)
            return false;
    return true;
}

// For a temporary package this differs from m_strFolder, which stays the folder the package was
// copied from.
CString CPreConfigPackage::GetDriverFolder() const
{
    if (m_nFolderKind == kFolderTemporary) {
        CString folder;
        CFileHelper::GetTempDriverFolder(folder);
        return folder;
    }
    return GetInstalledDriverDirectory();
}

bool CPreConfigPackage::HasModule(const wchar_t* suffix) const
{
    // Without a driver folder the name would be looked up in the current folder.
    CString folder = GetDriverFolder();
    if (folder.IsEmpty())
        return false;
    return GetFileAttributesW(folder + m_strPrefix + suffix) != INVALID_FILE_ATTRIBUTES;
}

// The order matters when several modules exist: "pu.dll" wins over "du.dll", and that over
// "gu.dll".
void CPreConfigPackage::DetectDriverType()
{
    if (HasModule(L"pu.dll"))
        m_nDriverType = kDriverTypePsPlugin;
    else if (IsOwnDriver())
        m_nDriverType = kDriverTypeOwn;
    else if (IsPclPlugin())
        m_nDriverType = kDriverTypePclPlugin;
}

bool CPreConfigPackage::IsOwnDriver() const
{
    return HasModule(L"du.dll");
}

bool CPreConfigPackage::IsPclPlugin() const
{
    return HasModule(L"gu.dll");
}

CString CPreConfigPackage::ReadInf() const
{
    CString folder = GetDriverFolder();
    if (folder.IsEmpty())
        return CString();
    CString inf = folder + m_strPrefix + L".inf";

    CString key = FirstKeyName(inf, L"Manufacturer");
    if (key.IsEmpty())
        return CString();
    CString value;
    DWORD n = GetPrivateProfileStringW(L"Manufacturer", key, L"", value.GetBuffer(kProfileChars), kProfileChars, inf);
    value.ReleaseBuffer(-1);
    if (n == 0)
        return CString();

    // "Maker, NTamd64": the models stand in [Maker] or in a decorated [Maker.NTamd64].
    value = WithoutChar(value, L' ');
    // "Maker,NTamd64,NTx86" becomes three parts. The text after the last comma is added behind the
    // loop, so parts[0] exists even when there is no comma.
    std::vector<CString> parts;
    int start = 0;
    for (int comma = value.Find(L','); comma >= 0; comma = value.Find(L',', start)) {
        parts.push_back(value.Mid(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(value.Mid(start));

    CString section = parts[0];
    // Tries [Maker], then [Maker.NTamd64], then [Maker.NTx86], and takes the first section that
    // has a key. The key name is the model name, still in its INF quotes, which are stripped on
    // return.
    for (size_t i = 0;;) {
        CString name = FirstKeyName(inf, section);
        if (!name.IsEmpty())
            return WithoutChar(name, L'"');
        if (++i >= parts.size())
            return CString();
        section = parts[0] + L"." + parts[i];
    }
}

void CPreConfigPackage::DeleteUserSettings() const
{
    // An empty prefix would name the whole tree of every package.
    if (m_strPrefix.IsEmpty())
        return;
    DeleteRegKeyTree(HKEY_CURRENT_USER, CString(kUserSettingsRoot) + m_strPrefix);
}

void CPreConfigPackage::PreparePages(CLockableSet& locks) const
{
    // S_FALSE, for a thread already initialized, is a success too and needs its own
    // CoUninitialize. A failure, such as a different threading model, must not be balanced.
    HRESULT hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    locks.clear();
    CString folder;
    CFileHelper::GetTempDriverFolder(folder);
    if (!folder.IsEmpty()) {
        // The document and its node pointers live in this block so that they are released before
        // CoUninitialize below.
        CDomParser doc;
        doc.SetFilePath(folder + m_strPrefix + L"p.xml");
        doc.Open();

        CComPtr<IXMLDOMNodeList> featureList(doc.SelectNodesF(L"//Feature"));
        for (const CComPtr<IXMLDOMNode>& feature : Snapshot(featureList)) {
            CString id = GetAttributeText(feature, L"ID");
            bool bLockable = true;
            if (NamesOneOf(id, kRemovedFeatures)) {
                // The snapshot still holds a reference to the detached node, so setting its LOCK
                // attribute afterwards remains valid.
                CComPtr<IXMLDOMNode> removed(doc.RemoveNode(feature));
            } else if (NamesOneOf(id, kUnlockableFeatures)) {
                bLockable = false;
            }
            CapabilityType capId = GetCapabilityType(id);
            SetAttribute(feature, L"LOCK", bLockable ? L"TRUE" : L"FALSE");
            // A removed feature counts too: its setting may still come from the file.
            if (bLockable && capId != ctNone)
                locks.insert(capId);
        }

        CComPtr<IXMLDOMNodeList> pageList(doc.SelectNodesF(L"Driver/UI/PrinterSettings/Page"));
        CComPtr<IXMLDOMNode> advanced(doc.SelectSingleNodeF(L"Driver/UI/AdvancedProperties"));
        CComPtr<IXMLDOMNodeList> advancedList(SelectNodesF(advanced, L"./Page"));
        std::vector<CComPtr<IXMLDOMNode>> pages = Snapshot(pageList);
        // Each page is re-appended as a copy and its original removed, which keeps the order while
        // making room before "About". With advanced pages Layout, About and a printer-settings
        // page Paper, the list goes from Layout, About to About, Layout and ends as Layout, Paper,
        // About. Without an "About" page nothing is merged in.
        for (const CComPtr<IXMLDOMNode>& page : Snapshot(advancedList)) {
            if (GetAttributeText(page, L"ID") == L"About") {
                for (const CComPtr<IXMLDOMNode>& setting : pages)
                    if (GetAttributeText(setting, L"ID") != L"About")
                        AppendCopy(advanced, setting);
            }
            AppendCopy(advanced, page);
            CComPtr<IXMLDOMNode> removed(doc.RemoveNode(page));
        }
        doc.Save(nullptr);
    }
    if (SUCCEEDED(hrCom))
        CoUninitialize();
}

// Unlike PreparePages, this does not initialize COM itself; ZepPreConfigure has done so before
// calling it.
bool CPreConfigPackage::RemoveDefaultDevMode(CString path) const
{
    if (path.IsEmpty())
        return true;
    CDomParser doc;
    doc.SetFilePath(path);
    CComPtr<IXMLDOMNode> removed(
        doc.RemoveNodeF(L"/Model/Capabilities/Capability[@ID=\"%s\"]", GetCapabilityName(ctDefaultDEVMODE).GetString()));
    bool bSaved = doc.Save(nullptr);
    // A failed save counts only if the capability was really removed; otherwise the file on disk
    // already lacks it.
    return !removed || bSaved;
}
