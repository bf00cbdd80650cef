// The device auto-configuration: the refresh rule, the query through the network-query
// module, the request document, and the readers of the facts.
#include "configurator/AutoConfig.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/IConfigurator.h"
#include "configurator/PrinterInfo.h"
#include "configurator/QuerySession.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <climits>
#include <memory>
#include <new>
#include <vector>

// Keeps one printer's device facts current and answers questions from them. A reader first calls
// Refresh, which touches facts that are still fresh or else goes through GetData: the stored value
// comes first, and the device is asked only when that is stale. A query builds a request from the
// enabled capability items, hands it to a session on a worker thread, waits a bounded time, then
// replaces the facts and stores them. m_Cache holds the facts, and its mask says which of them may
// be believed, so the mask bit has to be tested before the value. The eco getters do not refresh
// by themselves and report the facts as they stand.
DWORD g_dwDeviceQueryTimeout = 5000;

namespace {

const wchar_t kTrue[] = L"TRUE";
// Facts stay fresh this long after their stamp.
const DWORD kFreshTicks = 3000;

// The AutoConfiguration items asked for, in the request's order, with the Config ID
// each is asked as. OptionalTray comes last with attributes of its own.
struct RequestItem
{
    const wchar_t* pszItem;
    const wchar_t* pszConfig;
};
// The first name finds the capability item, the second goes into the document. They differ for
// some entries: OutputBin is looked up, but LogicalOutputBin is asked for.
const RequestItem kRequestItems[] = {
    { L"DuplexUnit", L"DuplexUnit" },
    { L"OptionalHDD", L"OptionalHDD" },
    { L"PrinterMemory", L"PrinterMemory" },
    { L"RAMDisk", L"RAMDisk" },
    { L"InternalUSBMemory", L"InternalUSBMemory" },
    { L"OptionalOutputBin", L"OptionalOutputBin" },
    { L"OptionalInnerOutputBin", L"OptionalInnerOutputBin" },
    { L"Finisher", L"Finisher" },
    { L"MailBox", L"MailBox" },
    { L"Temperature", L"Temperature" },
    { L"EcoPrinting", L"EcoPrinting" },
    { L"EmulationLanguage", L"EmulationLanguage" },
    { L"OptionalMPManual", L"OptionalMPManual" },
    { L"OptionalImage", L"OptionalImage" },
    { L"OptionalHolePunch", L"HolePunch" },
    { L"OutputBin", L"LogicalOutputBin" },
    { L"JobEncryption", L"JobEncryptionPublicKey" },
    { L"PrintMode", L"PrintModeUserInboxes" },
    { L"SecureReleaseMode", L"SecureReleaseMode" },
    { L"OptionalDADF", L"OptionalDADF" },
};
const wchar_t kOptionalTray[] = L"OptionalTray";

// The eco settings' fields that each eco flag stands for.
struct EcoField
{
    DWORD dwFlag;
    size_t nOffset;
    size_t cb;
};
// Each entry is a byte range inside EcoSettings, and two of them span neighbouring fields: efMode
// copies 4 bytes from wMode, efLayout 8 bytes from wLayoutType. Reordering those fields in the
// structure would make these entries copy the wrong ones.
const EcoField kEcoFields[] = {
    { efMode, offsetof(EcoSettings, wMode), 4 },          // the mode and its copy
    { efDuplex, offsetof(EcoSettings, wDuplex), 2 },
    { efDuplexReverse, offsetof(EcoSettings, wDuplexReverse), 2 },
    { efLayout, offsetof(EcoSettings, wLayoutType), 8 },  // type, N-up index, border, layout
    { efColorMode, offsetof(EcoSettings, wColorMode), 2 },
    { efQuality, offsetof(EcoSettings, wQuality), 2 },
    { efTonerSave, offsetof(EcoSettings, wTonerSave), 2 },
    { efSkipBlankPages, offsetof(EcoSettings, wSkipBlankPages), 2 },
    { efPassword, offsetof(EcoSettings, szPassword), sizeof(static_cast<EcoSettings*>(nullptr)->szPassword) },
};
const wchar_t* const kTrayAttributes[] = { L"TRAY34", L"PAPERSIZE", L"PAPERTYPE" };

// The model text inside the request's double-quoted attribute: markup characters as
// references, so that the device is asked about the model and nothing else.
CString AttributeText(const CString& text)
{
    // The input is walked once and the result is built apart from it, so the ampersand of a
    // reference just written is not escaped again. An apostrophe can stay as it is because the
    // attribute is double-quoted.
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// An item the capability does not list counts as not asked, the same as one with a value other
// than TRUE.
bool IsItemAsked(const CCapability* pCapability, const wchar_t* pszItem)
{
    const CCapabilityItem* pItem = pCapability->FindItem(CString(pszItem));
    return pItem != nullptr && pItem->GetValue() == kTrue;
}

} // namespace

// The last character of each text is overwritten whatever it holds, so a text that fills its whole
// field loses one character. A larger tray count is cut to the array's size, which keeps loops
// over the entries inside it.
void TerminateFactTexts(DeviceFacts& facts)
{
    facts.szImageOption[kImageOptionChars - 1] = L'\0';
    facts.eco.szPassword[kEcoPasswordChars - 1] = L'\0';
    if (facts.wTrayEntryCount > kTrayEntryCount)
        facts.wTrayEntryCount = kTrayEntryCount;
}

CAutoConfig::CAutoConfig(IConfigurator* pOwner)
    : m_bHasData(0), m_pConfigurator(pOwner), m_nLockCount(0), m_dwStamp(0), m_bBidi(0), m_pSession(nullptr)
{
    // All bits set is the starting value of the facts. The mask, counts and flags must be zeroed
    // afterwards, since all ones there would claim that every fact is valid.
    std::memset(&m_Cache, 0xFF, sizeof m_Cache);
    m_Cache.dwMask = 0;
    m_Cache.wOptionalTrayCount = 0;
    std::memset(m_Cache.wTrayKind, 0, sizeof m_Cache.wTrayKind);
    m_Cache.wTrayEntryCount = 0;
    m_Cache.bEmulations = 0;
    m_Cache.dwEcoFlags = 0;
    std::memset(m_Cache.eco.szPassword, 0, sizeof m_Cache.eco.szPassword);
    // As every stored value is read: the texts end within their fields.
    TerminateFactTexts(m_Cache);
}

CAutoConfig::~CAutoConfig()
{
    // A session still running finishes alone and frees itself.
    if (m_pSession != nullptr)
        m_pSession->Release();
}

bool CAutoConfig::NeedsQuery(DWORD dwNow) const
{
    // This test precedes the lock test, so a lock taken before the first attempt does not keep the
    // facts from being fetched once.
    if (!m_bHasData)
        return true;
    if (m_nLockCount != 0)
        return false;
    // With a stamp of 10000, tick 13000 is still fresh and 13001 is stale. A tick below the stamp,
    // such as 9999, means the counter started over, so the age is unknown and the facts count as
    // stale.
    return dwNow < m_dwStamp || dwNow > m_dwStamp + kFreshTicks;
}

// A touch renews the stamp, so steady use keeps facts alive beyond 3000 ms: after a query at tick
// 1000, reads at 3500 and 6000 both only touch.
void CAutoConfig::Refresh()
{
    if (NeedsQuery(g_pfnTickCount()))
        GetData();
    else
        TouchCache();
}

bool CAutoConfig::GetData()
{
    Logger scope(L"bool __cdecl CAutoConfig::GetData(void)");
    // Set before the outcome is known: a failed attempt counts too, and from then on the stamp and
    // the lock decide about the next one.
    m_bHasData = 1;
    if (LoadCache())
        return true;
    return Query();
}

// The early returns for a missing printer, capability or model leave both the facts and the stored
// value as they were. True means that the session answered, even without text, or that its
// preparation step ended the query with a nonzero result.
bool CAutoConfig::Query()
{
    const wchar_t* pszPrinter = m_pConfigurator->GetPrinterName();
    if (pszPrinter == nullptr || *pszPrinter == L'\0')
        return false;
    CPrinterInfo info(pszPrinter, CPrinterInfo::Open(pszPrinter));
    const PRINTER_INFO_2W* pInfo = info.Get();
    if (pInfo == nullptr)
        return false;
    CCapability* pCapability = m_pConfigurator->GetEnabledCapability(ctAutoConfiguration);
    if (pCapability == nullptr)
        return false;
    CString model = pCapability->GetParamValue(CString(L"MDL"));
    if (model.IsEmpty())
        return false;

    m_bBidi = IsBidiPrinter(this, pInfo) ? 1 : 0;
    // Storing the cleared flag with a new stamp spares other processes the same check: LoadCache
    // accepts such a value while it is fresh but keeps its own facts.
    if (!m_bBidi) {
        SaveCache();
        return false;
    }

    // A session that outlived its wait still has the module; no second one starts
    // beside it, and the facts stay as its timeout left them.
    if (m_pSession != nullptr) {
        if (m_pSession->IsRunning()) {
            LogMessage(L"CAutoConfig::GetData(): the previous device query has not ended yet - no new query");
            return false;
        }
        // The earlier session has ended by now, and releasing it here discards its late answer
        // before a new one takes its place.
        m_pSession->Release();
        m_pSession = nullptr;
    }
    const wchar_t* pszBase = m_pConfigurator->GetBasePath();
    // Without a package folder the module's name alone would be looked for elsewhere.
    if (pszBase == nullptr || *pszBase == L'\0')
        return false;
    CString request = BuildRequest(pCapability, model);
    m_pSession = CQuerySession::Start(CString(pszBase) + L"n.dll", pInfo->pPortName, pInfo->pServerName, request);
    if (m_pSession == nullptr) {
        LogMessage(L"CAutoConfig::UpdateData(): Error - can't start the device query!");
        return false;
    }
    DWORD dwBound = g_dwDeviceQueryTimeout;
    if (!m_pSession->Wait(dwBound)) {
        // The worker finishes alone; its answer, when it comes, is dropped.
        LogMessage(L"CAutoConfig::UpdateData(): Error - the device did not answer within %u ms!", dwBound);
        // Facts from before the timeout are dropped rather than shown as current. Saving the empty
        // set also renews the stamp, so the next readers do not each wait out the full timeout
        // again. m_pSession stays set, which is how a later query finds the worker still running.
        ClearFacts(pCapability);
        SaveCache();
        return false;
    }

    // Ownership moves to this local, and the member is cleared right after, so every return below
    // releases the session exactly once and the destructor does not release it again.
    std::unique_ptr<CQuerySession, void (*)(CQuerySession*)> session(m_pSession,
                                                                     [](CQuerySession* p) { p->Release(); });
    m_pSession = nullptr;
    switch (session->m_outcome) {
    // The device was not asked for an update, so the present facts stay and are stored with a new
    // stamp.
    case CQuerySession::NotPrepared:
        SaveCache();
        return session->m_bPrepareResult != FALSE;
    case CQuerySession::UpdateFailed:
        ClearFacts(pCapability);
        SaveCache();
        return false;
    case CQuerySession::Answered:
        break;
    // Nothing is cleared or stored here, so the stamp is not renewed either.
    default:   // no module, or not the module's functions
        return false;
    }

    TakeResponse(pCapability, session->m_bHasResponse ? session->m_response.c_str() : nullptr);
    SaveCache();
    return true;
}

// Clearing comes first, so a fact missing from the new answer cannot survive from the previous
// one.
void CAutoConfig::TakeResponse(CCapability* pCapability, const wchar_t* pszResponse)
{
    ClearFacts(pCapability);
    // Declared before the parser and the node pointer because locals are destroyed in reverse
    // order: the COM objects must be released before this thread leaves COM.
    CCallComJoin com;   // the response is read on the caller's thread
    CDomParser response;
    if (!response.CreateDocument()) {
        LogMessage(L"CAutoConfig::UpdateData(): Error - can't create DOM parser!");
        ReadAnswers(nullptr);
        return;
    }
    // The device's text is parsed once; what is no response document of the protocol
    // answers nothing.
    if (pszResponse != nullptr)
        response.SetXmlText(pszResponse);
    // The node serves only as a test of the document's root. A request echoed back has another
    // TYPE, finds no node and is read as no answers.
    CComPtr<IXMLDOMNode> root(response.SelectSingleNode(L"/AutoConfiguration[@TYPE=\"Response\"]"));
    ReadAnswers(root ? &response : nullptr);
}

CString CAutoConfig::BuildRequest(CCapability* pCapability, const CString& model)
{
    CString request = L"<?xml version=\"1.0\"?><AutoConfiguration TYPE=\"Request\" MODEL=\"";
    request += AttributeText(model);
    request += L"\">";
    for (const RequestItem& item : kRequestItems) {
        if (!IsItemAsked(pCapability, item.pszItem))
            continue;
        request += L"<Config ID=\"";
        request += item.pszConfig;
        request += L"\"/>";
    }
    // The tray is kept out of the table because it carries three attributes. All three are written
    // each time, and a parameter the item lacks is sent as FALSE.
    const CCapabilityItem* pTray = pCapability->FindItem(CString(kOptionalTray));
    if (pTray != nullptr && pTray->GetValue() == kTrue) {
        request += L"<Config ID=\"OptionalTray\"";
        for (const wchar_t* pszAttribute : kTrayAttributes) {
            const CParameter* p = pTray->FindParam(CString(pszAttribute));
            request += L" ";
            request += pszAttribute;
            request += p != nullptr && p->IsTrue() ? L"=\"TRUE\"" : L"=\"FALSE\"";
        }
        request += L"/>";
    }
    request += L"</AutoConfiguration>";
    return request;
}

void CAutoConfig::ClearFacts(CCapability* pCapability)
{
    // Only the validity goes; most values stay in m_Cache, which is why readers must check the
    // mask.
    m_Cache.dwMask = 0;
    m_Cache.dwEcoFlags = 0;
    // The administrator's password goes with the answer that carried it.
    SecureZeroMemory(m_Cache.eco.szPassword, sizeof m_Cache.eco.szPassword);
    unsigned short nAsked = 0;
    // This bit comes from the capability, not from the device, so it has to be set again after the
    // mask was emptied.
    if (pCapability != nullptr && m_pConfigurator->GetItemValueById(pCapability, ctEmulationLanguage, &nAsked) &&
        nAsked != 0)
        m_Cache.dwMask |= dfEmulationAsked;
    m_LogicalBins.RemoveAll();
    m_MailBoxes.RemoveAll();
}

// Only fields whose flag is set are copied, and the rest keep what the caller put there. With
// efDuplex alone, just the two bytes of wDuplex change, and the result is true even with no flag
// set.
bool CAutoConfig::GetEcoSettings(EcoSettings* pSettings)
{
    if (pSettings == nullptr || (m_Cache.dwMask & dfEcoPrinting) == 0)
        return false;
    const BYTE* pFacts = reinterpret_cast<const BYTE*>(&m_Cache.eco);
    BYTE* pOut = reinterpret_cast<BYTE*>(pSettings);
    for (const EcoField& field : kEcoFields) {
        if (m_Cache.dwEcoFlags & field.dwFlag)
            std::memcpy(pOut + field.nOffset, pFacts + field.nOffset, field.cb);
    }
    return true;
}

bool CAutoConfig::GetEcoFactors(unsigned int* pOut)
{
    if (pOut == nullptr || (m_Cache.dwMask & dfEcoPrinting) == 0)
        return false;
    // The flags word and the factors are copied as one block, so they must stay adjacent in
    // DeviceFacts, and pOut must have room for kEcoFactorsSize bytes.
    std::memcpy(pOut, reinterpret_cast<const BYTE*>(&m_Cache) + kEcoFactorsOffset, kEcoFactorsSize);
    return true;
}

unsigned short CAutoConfig::IsSecureReleaseMode(const int* pModes, int* pStates, unsigned int nCount)
{
    CCapability* pCapability = m_pConfigurator->GetEnabledCapability(ctAutoConfiguration);
    unsigned short nItem = 0;
    bool bEnabled = pCapability != nullptr &&
                    m_pConfigurator->GetItemValue(pCapability, L"SecureReleaseMode", &nItem) && nItem != 0;
    bool bStates = pModes != nullptr && pStates != nullptr && nCount != 0;
    // Filled before any early return, so the caller gets defined states on every path. Modes 8 and
    // 16 leave them all at 1.
    if (bStates) {
        for (unsigned int i = 0; i < nCount; ++i)
            pStates[i] = 1;
    }
    if (!bEnabled)
        return 1;
    Refresh();
    if ((m_Cache.dwMask & dfSecureReleaseMode) == 0)
        return 1;
    WORD nMode = m_Cache.wSecureReleaseMode;
    if (nMode == 8 || nMode == 16)
        return nMode;
    if (nMode != 2)
        return 1;
    if (bStates) {
        // Only mode 2 has states per job mode. For pModes of -1 and 0, with flag bit 0 set and
        // jobModes[0] equal to 4, the states become 0 and 4.
        for (unsigned int i = 0; i < nCount; ++i) {
            pStates[i] = 0;
            int m = pModes[i];
            // The range is checked before m is used as a shift count and an array index, both of
            // which a negative value would break.
            if (m < 0 || m >= static_cast<int>(kJobModeCount))
                continue;
            if ((m_Cache.dwJobModeFlags & (1u << m)) == 0) {
                pStates[i] = 1;
                continue;
            }
            BYTE b = m_Cache.jobModes[m];
            pStates[i] = b == 4 ? 4 : b == 2 ? 2 : 1;
        }
    }
    return 2;
}

// The capability is checked before Refresh, so a printer without this item causes no query. The
// result points into m_Cache: a later query or load can change the text under the caller, who
// should copy it or hold the lock.
const wchar_t* CAutoConfig::GetImageOptionText()
{
    CCapability* pCapability = m_pConfigurator->GetEnabledCapability(ctAutoConfiguration);
    unsigned short nItem = 0;
    if (pCapability == nullptr || !m_pConfigurator->GetItemValueById(pCapability, ctOptionalImage, &nItem) ||
        nItem == 0)
        return nullptr;
    Refresh();
    if ((m_Cache.dwMask & dfOptionalImage) == 0)
        return nullptr;
    return m_Cache.szImageOption;
}

void CAutoConfig::LockData()
{
    // The count is 16 bits wide: it stops at its top rather than wrap to unlocked.
    if (m_nLockCount < SHRT_MAX)
        ++m_nLockCount;
}

void CAutoConfig::UnlockData()
{
    // Going below zero would give -1, which NeedsQuery takes for locked, and the facts would then
    // stop expiring.
    if (m_nLockCount == 0) {
        LogMessage(L"CAutoConfig::UnlockData() Error: Can't unlock unlocked data!");
        return;
    }
    --m_nLockCount;
}

bool IsBidiPrinter(CAutoConfig*, const PRINTER_INFO_2W* pInfo)
{
    if (pInfo == nullptr || pInfo->pPrinterName == nullptr || pInfo->pPortName == nullptr)
        return false;
    if (pInfo->pServerName == nullptr || *pInfo->pServerName == L'\0')
        return (pInfo->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;

    // A connection to another machine: its server's list says how the printer is set.
    std::vector<BYTE> buffer;
    DWORD nPrinters = 0;
    bool bRead = false;
    // The list may grow between the size query and the read: asked again then.
    for (int nTry = 0; nTry < 3 && !bRead; ++nTry) {
        DWORD cbNeeded = 0;
        bRead = EnumPrintersW(PRINTER_ENUM_NAME, pInfo->pServerName, 2, buffer.empty() ? nullptr : buffer.data(),
                              static_cast<DWORD>(buffer.size()), &cbNeeded, &nPrinters) != FALSE;
        if (!bRead) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbNeeded == 0)
                return false;
            buffer.assign(cbNeeded, 0);
        }
    }
    // A server without printers can succeed at once with the buffer still empty, and then there is
    // no list to look through.
    if (!bRead || buffer.empty())
        return false;
    // The entries' strings lie in the same buffer, so it must outlive the loop.
    const PRINTER_INFO_2W* pList = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < nPrinters; ++i) {
        const PRINTER_INFO_2W& entry = pList[i];
        if (entry.pPrinterName == nullptr || entry.pPortName == nullptr)
            continue;
        // Name and port must both match, ignoring case, and the first such entry decides.
        if (CString(entry.pPrinterName).CompareNoCase(pInfo->pPrinterName) == 0 &&
            CString(entry.pPortName).CompareNoCase(pInfo->pPortName) == 0)
            return (entry.Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
    }
    return false;
}
