// ZepEnumHalvoAdminCapabilities: lists the administrator settings that a model offers
// and stores the caller's answers in the model's configuration file.
#include "entry/AdminExport.h"

#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Localizer.h"
#include "foundation/Trace.h"
#include "foundation/WideString.h"

#include <cwchar>
#include <memory>
#include <vector>

DWORD g_dwAdminAnswersWait = 10000;
const wchar_t kAdminAnswersMutexName[] = L"Global\\qenraCU.AdministratorAnswers";

const CapabilityType g_AdminCapabilityIds[6] = {
    ctAutoConfiguration, ctEcoPrintingPreview, ctStatora, ctAMPVCollector, ctEMFSpooling, ctFreshline,
};

namespace {

const wchar_t kItemPath[] = L"//Capabilities/Capability[@ID='%s']/Items/Item[@ID='%s']";
const wchar_t kCapabilityPath[] = L"//Capabilities/Capability[@ID='%s']";

struct AdminAnswer
{
    CapabilityType id;
    int value;
};

// A stored setting is on when its text is "TRUE" or a non-zero integer: the
// pre-configuration writes these settings as numbers.
bool IsOnText(const CString& text)
{
    if (text == L"TRUE")
        return true;
    if (text.IsEmpty())
        return false;
    wchar_t* end = nullptr;
    long n = wcstol(text, &end, 10);
    return end != nullptr && *end == L'\0' && end != text.GetString() && n != 0;
}

// An item's VALUE as on/off; off when the item has no VALUE.
bool ItemIsOn(IXMLDOMNode* item)
{
    return IsOnText(GetAttributeText(item, L"VALUE"));
}

// The language suffix becomes part of a file name: nothing that leaves the folder.
bool IsPlainSuffix(const wchar_t* lang)
{
    if (wcschr(lang, L'\\') || wcschr(lang, L'/') || wcschr(lang, L':'))
        return false;
    return wcsstr(lang, L"..") == nullptr;
}

// Only a file the system reports as not there is missing; one it cannot look at may be.
bool IsMissing(const wchar_t* path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

bool FileOpensForReading(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The turn of one call that stores answers: from its first reading of the configuration
// file to its save, no other such call of any process reads or writes one, so neither
// writes back a file that misses what the other stored. A mutex left by a process that
// ended counts as free.
class CAnswersTurn
{
public:
    CAnswersTurn() = default;
    ~CAnswersTurn()
    {
        if (m_bHeld)
            ReleaseMutex(m_hMutex);
        if (m_hMutex != nullptr)
            CloseHandle(m_hMutex);
    }
    CAnswersTurn(const CAnswersTurn&) = delete;
    CAnswersTurn& operator=(const CAnswersTurn&) = delete;

    bool Take()
    {
        m_hMutex = CreateMutexW(nullptr, FALSE, kAdminAnswersMutexName);
        if (m_hMutex == nullptr)
            return false;
        DWORD dwWait = WaitForSingleObject(m_hMutex, g_dwAdminAnswersWait);
        m_bHeld = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
        return m_bHeld;
    }

private:
    HANDLE m_hMutex = nullptr;
    bool m_bHeld = false;
};

// Returns the child selected by name under parent, creating and appending it when absent.
IXMLDOMNode* ChildOrNew(CDomParser& doc, IXMLDOMNode* parent, const wchar_t* xpath, const wchar_t* name)
{
    IXMLDOMNode* child = SelectSingleNode(parent, xpath);
    if (child != nullptr)
        return child;
    CComPtr<IXMLDOMNode> created(doc.CreateNode(name));
    if (!created)
        return nullptr;
    IXMLDOMNode* added = nullptr;
    if (FAILED(parent->appendChild(created, &added)))
        return nullptr;
    return added;
}

void TraceNotStored(const wchar_t* why, const wchar_t* CFXMLPath)
{
    LogTrace(L"=== Function ", L"ZepEnumHalvoAdminCapabilities", L"%s: the answers were not stored in '%s'", why,
             CFXMLPath);
}

// A file that is empty has nothing to keep: it is written afresh like a missing one.
bool FileIsEmpty(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path, GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
           data.nFileSizeLow == 0;
}

void WriteAnswers(CDomParser& config, const std::vector<AdminAnswer>& answers, const wchar_t* CFXMLPath)
{
    CString defaults = GetCapabilityName(ctDefaultDEVMODE);
    // The file as it stands decides: one that does not parse, or whose root is another
    // element, is never overwritten (a second root would leave it unreadable).
    CComPtr<IXMLDOMElement> root(config.GetDocumentElement());
    if (!config.m_bLoaded) {
        TraceNotStored(L"the configuration file cannot be read", CFXMLPath);
        return;
    }
    if (root && GetNodeName(root) != L"Model") {
        TraceNotStored(L"the configuration file's root element is not Model", CFXMLPath);
        return;
    }
    CComPtr<IXMLDOMNode> model(config.SelectSingleNode(L"Model"));
    if (!model) {
        model.Attach(config.CreateNode(L"Model"));
        if (!model || !config.AppendChild(model))
            return;
    }
    CComPtr<IXMLDOMNode> capabilities(ChildOrNew(config, model, L"Capabilities", L"Capabilities"));
    if (!capabilities)
        return;
    CComPtr<IXMLDOMNode> capability(SelectSingleNodeF(capabilities, kCapabilityPath, defaults.GetString()));
    if (!capability) {
        CComPtr<IXMLDOMNode> created(config.CreateNode(L"Capability"));
        if (!created || !SetAttribute(created, L"ID", defaults))
            return;
        if (FAILED(capabilities->appendChild(created, &capability)) || !capability)
            return;
    }
    CComPtr<IXMLDOMNode> items(ChildOrNew(config, capability, L"Items", L"Items"));
    if (!items)
        return;
    for (const AdminAnswer& a : answers) {
        CString name = GetCapabilityName(a.id);
        const wchar_t* text = a.value == 1 ? L"TRUE" : L"FALSE";
        CComPtr<IXMLDOMNode> item(config.SelectSingleNodeF(kItemPath, defaults.GetString(), name.GetString()));
        if (item) {
            SetAttribute(item, L"VALUE", text);
            continue;
        }
        CComPtr<IXMLDOMNode> created(config.CreateNode(L"Item"));
        if (!created)
            continue;
        SetAttribute(created, L"ID", name);
        SetAttribute(created, L"VALUE", text);
        CComPtr<IXMLDOMNode> added;
        items->appendChild(created, &added);
    }
    if (!config.Save(CFXMLPath))
        TraceNotStored(L"the configuration file cannot be saved", CFXMLPath);
}

} // namespace

extern "C" unsigned long __cdecl ZepEnumHalvoAdminCapabilities(const wchar_t* CXMLPath, const wchar_t* LangID,
                                                              const wchar_t* CFXMLPath, int ReadOnly,
                                                              ZepAdminCapabilityEnumProc EnumProc)
{
    if (CXMLPath == nullptr)
        return 0;

    unsigned long count = 0;
    HRESULT hrCom = E_FAIL;
    try {
        Logger scope(L"unsigned long __cdecl ZepEnumHalvoAdminCapabilities(const wchar_t *,const wchar_t *,"
                     L"const wchar_t *,int,int (__cdecl *)(const wchar_t *,int *,const wchar_t *))",
                     true);
        LogTrace(L"=== Function ", L"ZepEnumHalvoAdminCapabilities",
                 L"CXMLPath = %s, LangID = %s, CFXMLPath = %s, ReadOnly = %s, EnumProc = 0x%x", CXMLPath,
                 LangID ? LangID : L"[NULL]", CFXMLPath ? CFXMLPath : L"[NULL]", ReadOnly == 1 ? L"TRUE" : L"FALSE",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(EnumProc)));

        hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        try {
            // Folder up to the last backslash; native prefix between it and the last
            // dot, without its last character ("...\vl5100c.xml" gives "vl5100").
            CString path(CXMLPath);
            int slash = path.ReverseFind(L'\\');
            CString folder = path.Left(slash + 1);
            CString prefix;
            int dot = path.ReverseFind(L'.');
            if (dot > slash + 1)
                prefix = path.Mid(slash + 1, dot - slash - 2);

            std::unique_ptr<CDomParser> model(new CDomParser);
            model->Open();
            model->SetFilePath(CXMLPath);

            std::unique_ptr<CLocalizer> localizer;
            std::unique_ptr<CDomParser> features;
            if (ReadOnly != 0 && LangID != nullptr && IsPlainSuffix(LangID)) {
                localizer.reset(new CLocalizer);
                CString langFile = folder + prefix + LangID + L".xml";
                localizer->m_document.SetFilePath(langFile);
                features.reset(new CDomParser);
                features->Open();
                features->SetFilePath(folder + prefix + L"F.xml");
            }

            // Answers are stored only in this call's turn; without it they are still asked
            // and counted.
            CAnswersTurn turn;
            bool bStore = ReadOnly == 0 && CFXMLPath != nullptr && EnumProc != nullptr;
            if (bStore && !turn.Take()) {
                TraceNotStored(L"another call is storing administrator answers", CFXMLPath);
                bStore = false;
            }

            std::unique_ptr<CDomParser> config(new CDomParser);
            config->Open();
            if (CFXMLPath != nullptr && !IsMissing(CFXMLPath)) {
                if (!FileOpensForReading(CFXMLPath)) {
                    // What it holds was never read: answers alone would replace it.
                    if (bStore)
                        TraceNotStored(L"the configuration file cannot be read", CFXMLPath);
                    bStore = false;
                } else if (!FileIsEmpty(CFXMLPath)) {
                    config->SetFilePath(CFXMLPath);
                }
            }

            CString defaults = GetCapabilityName(ctDefaultDEVMODE);
            std::vector<AdminAnswer> answers;
            answers.reserve(6);
            for (CapabilityType id : g_AdminCapabilityIds) {
                CString name = GetCapabilityName(id);
                {
                    CComPtr<IXMLDOMNode> capability(model->SelectSingleNodeF(kCapabilityPath, name.GetString()));
                    if (!capability || GetAttributeText(capability, L"VALUE") != L"TRUE")
                        continue;
                }
                ++count;
                if (EnumProc == nullptr)
                    continue;

                int value = 1;
                {
                    CComPtr<IXMLDOMNode> item(model->SelectSingleNodeF(kItemPath, defaults.GetString(), name.GetString()));
                    if (item)
                        value = ItemIsOn(item) ? 1 : 0;
                }
                {
                    CComPtr<IXMLDOMNode> item(config->SelectSingleNodeF(kItemPath, defaults.GetString(), name.GetString()));
                    if (item)
                        value = ItemIsOn(item) ? 1 : 0;
                }
                const int shown = value;

                CString displayName;
                if (localizer) {
                    CComPtr<IXMLDOMNode> feature(features->SelectSingleNodeF(L"//Features/Feature[@ID='%s']", name.GetString()));
                    CString featureName = GetAttributeText(feature, L"NAME");
                    displayName = localizer->Translate(featureName, featureName);
                }

                int result = EnumProc(name, &value, localizer ? displayName.GetString() : nullptr);

                if (ReadOnly == 0) {
                    // Recorded when the answer differs from the model's item, or from what
                    // the caller was shown (the configuration file's item overriding the
                    // model's), so that a change back to the model's value is kept too.
                    bool answerOn = value == 1;
                    bool record = answerOn != (shown == 1);
                    CComPtr<IXMLDOMNode> item(model->SelectSingleNodeF(kItemPath, defaults.GetString(), name.GetString()));
                    CComPtr<IXMLDOMAttribute> modelValue(GetAttributeNode(item, L"VALUE"));
                    if (!modelValue || GetAttributeValue(modelValue) != (answerOn ? L"TRUE" : L"FALSE"))
                        record = true;
                    if (record)
                        answers.push_back({ id, answerOn ? 1 : 0 });
                }
                if (result == 0)
                    break;
            }

            if (bStore && !answers.empty())
                WriteAnswers(*config, answers, CFXMLPath);
        } catch (...) {
            LogTrace(L"=== Function ", L"ZepEnumHalvoAdminCapabilities", L"stopped by an exception after %d settings",
                     static_cast<int>(count));
        }
        if (hrCom == S_OK || hrCom == S_FALSE)
            CoUninitialize();
        hrCom = E_FAIL;
    } catch (...) {
        if (hrCom == S_OK || hrCom == S_FALSE)
            CoUninitialize();
    }
    return count;
}
