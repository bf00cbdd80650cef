// The device's response document read into the facts. The text is the device's: every
// query uses fixed names only, a fact is taken only from a node that exists, numbers are
// read as far as they go, texts are cut to their fields, and what cannot be matched to
// the model gives no fact.
#include "configurator/AutoConfig.h"

#include "configurator/IConfigurator.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "model/Capability.h"

#include <cwchar>
#include <cwctype>

namespace {

// Turns the device's XML response into the words, texts and flag bits of m_Cache and into the
// lists of logical bins and mailboxes. CAutoConfig::ReadAnswers wraps the document in a CResponse,
// copies the plain words through the kValueFacts table, reads the special cases itself and then
// passes the same cache to ReadEcoPrinting, ReadJobModes and ReadTrays. Where the answer names a
// choice of the model, the text is looked up in a capability from the configurator and the integer
// of the matching item is stored. Mask and flag bits record what the device answered, so a default
// can be told from a reported value. The clean-up of the storage and secure-release words has to
// follow the table loop that fills them.
const wchar_t kConfig[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]";
const wchar_t kConfigValue[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]/@VALUE";
const wchar_t kConfigItems[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]/Item";
const wchar_t kConfigItemNames[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]/Item/@NAME";
const wchar_t kItemValue[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]/Item[@NAME=\"%s\"]/@VALUE";
const wchar_t kItemAttribute[] = L"/AutoConfiguration[@TYPE=\"Response\"]/Config[@ID=\"%s\"]/Item[@NAME=\"%s\"]/@%s";

const wchar_t kTrue[] = L"TRUE";
const wchar_t kOptionalTrayConfig[] = L"OptionalTray";
const WORD kNone = 0xFFFF;

// The queries of one response; without a document every answer is absent.
class CResponse
{
public:
    // Only the pointer is kept, so the document has to outlive this object. Null is allowed, and
    // the query methods test for it before they use it.
    explicit CResponse(CDomParser* pDocument) : m_pDocument(pDocument) {}

    bool HasConfig(const wchar_t* pszConfig) const
    {
        if (m_pDocument == nullptr)
            return false;
        CComPtr<IXMLDOMNode> node(m_pDocument->SelectSingleNodeF(kConfig, pszConfig));
        return node != nullptr;
    }
    // The text of the Config element's VALUE; false when it has none.
    bool Value(const wchar_t* pszConfig, CString& text) const
    {
        // Emptied before anything can fail, so a caller may ignore the result and test IsEmpty
        // alone. The result is needed only to tell a missing attribute from one that is there but
        // empty.
        text.Empty();
        if (m_pDocument == nullptr)
            return false;
        return Text(m_pDocument->SelectSingleNodeF(kConfigValue, pszConfig), text);
    }
    // The VALUE of the Config element's item of that name.
    bool ItemValue(const wchar_t* pszConfig, const wchar_t* pszItem, CString& text) const
    {
        text.Empty();
        if (m_pDocument == nullptr)
            return false;
        return Text(m_pDocument->SelectSingleNodeF(kItemValue, pszConfig, pszItem), text);
    }
    // Reads attributes other than VALUE, such as REVERSE of the Duplex item, through the same
    // steps as ItemValue. The attribute name becomes the last part of the path.
    bool ItemAttribute(const wchar_t* pszConfig, const wchar_t* pszItem, const wchar_t* pszAttribute,
                       CString& text) const
    {
        text.Empty();
        if (m_pDocument == nullptr)
            return false;
        return Text(m_pDocument->SelectSingleNodeF(kItemAttribute, pszConfig, pszItem, pszAttribute), text);
    }
    // Gives null without a document. The callers here ask HasConfig first, which is false in that
    // case, so they get this far only with a document.
    IXMLDOMNodeList* Items(const wchar_t* pszConfig) const
    {
        return m_pDocument != nullptr ? m_pDocument->SelectNodesF(kConfigItems, pszConfig) : nullptr;
    }
    IXMLDOMNodeList* ItemNames(const wchar_t* pszConfig) const
    {
        return m_pDocument != nullptr ? m_pDocument->SelectNodesF(kConfigItemNames, pszConfig) : nullptr;
    }

private:
    // An attribute that exists with empty text still returns true; false means that the query
    // found no node.
    static bool Text(IXMLDOMNode* pNode, CString& text)
    {
        CComPtr<IXMLDOMNode> node(pNode);
        if (!node)
            return false;
        text = GetAttributeValue(node);
        return true;
    }

    CDomParser* m_pDocument;
};

// The integer at the start of the text, as 16 bits.
WORD Decimal(const CString& text)
{
    // Only the low 16 bits are kept, so 65537 becomes 1. The number 65535 equals kNone and cannot
    // be told from it afterwards.
    return static_cast<WORD>(ParseIntValue(text));
}

// The comparison is exact and case-sensitive: "TRUE" gives 1, while "true", "1" and an empty text
// give 0.
WORD TrueFlag(const CString& text)
{
    return text == kTrue ? 1 : 0;
}

// Up to cchField - 1 characters of the text, the rest of the field zero.
void CopyCut(WCHAR* pField, size_t cchField, const CString& text)
{
    // Zeroing the whole field first supplies the terminator and leaves nothing of an earlier,
    // longer text behind. The field must hold at least one character, because cchField - 1 would
    // wrap round at zero. With cchField 5, the text "ABCDEFG" is stored as "ABCD" and a zero.
    std::memset(pField, 0, cchField * sizeof(WCHAR));
    size_t n = static_cast<size_t>(text.GetLength());
    if (n > cchField - 1)
        n = cchField - 1;
    std::memcpy(pField, text.GetString(), n * sizeof(WCHAR));
}

// The Config elements whose VALUE is one word of the facts.
enum Conversion
{
    cvTrueFlag,
    cvDecimal,
};
// One row of the table that ReadAnswers walks: which Config element to read, where its word goes,
// which mask bit reports it and how the text becomes a number.
struct ValueFact
{
    const wchar_t* pszConfig;
    // Byte offset from the start of DeviceFacts. ReadAnswers copies sizeof(WORD) bytes there
    // without any type check, so the field named in a row must be a WORD.
    size_t nOffset;
    DWORD dwBit;
    Conversion conversion;
};
// A further plain word needs only a new row here. The element name need not resemble the field:
// OptionalMPManual fills wMPManualState.
const ValueFact kValueFacts[] = {
    { L"DuplexUnit", offsetof(DeviceFacts, wDuplexUnit), dfDuplexUnit, cvTrueFlag },
    { L"OptionalDADF", offsetof(DeviceFacts, wOptionalDADF), dfOptionalDADF, cvTrueFlag },
    { L"OptionalHDD", offsetof(DeviceFacts, wOptionalHDD), dfOptionalHDD, cvDecimal },
    { L"RAMDisk", offsetof(DeviceFacts, wRAMDisk), dfRAMDisk, cvDecimal },
    { L"PrinterMemory", offsetof(DeviceFacts, wPrinterMemory), dfPrinterMemory, cvDecimal },
    { L"InternalUSBMemory", offsetof(DeviceFacts, wInternalUSBMemory), dfInternalUSBMemory, cvDecimal },
    { L"OptionalOutputBin", offsetof(DeviceFacts, wOptionalOutputBin), dfOptionalOutputBin, cvDecimal },
    { L"OptionalInnerOutputBin", offsetof(DeviceFacts, wOptionalInnerOutputBin), dfOptionalInnerOutputBin, cvDecimal },
    { L"Finisher", offsetof(DeviceFacts, wFinisher), dfFinisher, cvDecimal },
    { L"Temperature", offsetof(DeviceFacts, wTemperature), dfTemperature, cvDecimal },
    { L"SecureReleaseMode", offsetof(DeviceFacts, wSecureReleaseMode), dfSecureReleaseMode, cvDecimal },
    { L"OptionalMPManual", offsetof(DeviceFacts, wMPManualState), dfMPManualState, cvDecimal },
};

// The eco factors with the value kept when the device does not report one.
struct EcoFactor
{
    const wchar_t* pszItem;
    float fDefault;
};
// The position of a row is also its index in facts.factors and its bit in dwFactorFlags, so rows
// must not be reordered on their own. Row 3, for instance, fills factors[3] and sets bit 8.
const EcoFactor kEcoFactors[kEcoFactorCount] = {
    { L"TonerReductionRatioMono", 20.0f },       { L"TonerReductionRatioQualityBest", 0.0f },
    { L"TonerReductionRatioQualityDraft", 0.0f }, { L"Co2FactorForPrintingPaper", 640.0f },
    { L"Co2FactorForEnergyColor", 27.07f },       { L"Co2FactorForEnergyMono", 27.07f },
    { L"Co2FactorForTonerColor", 24.0f },         { L"Co2FactorForTonerMono", 19.2f },
};

// The position is the index in facts.jobModes and the bit number in dwJobModeFlags, so the order
// is part of the data that users of the facts see.
const wchar_t* const kJobModes[kJobModeCount] = {
    L"Normal", L"PrintPublicStore", L"Proof", L"ProofStore", L"Confidential", L"ConfidentialStore",
    L"PrivateStore", L"PublicStore", L"Schedule", L"Spool", L"PrintPrivateStore",
};

// Pages per sheet of the eco N-up and their index.
const WORD kNupPages[] = { 1, 2, 4, 6, 9, 16 };

// The item whose "PPDKEYWORD" is the device's text as a whole, else the item of that
// id. The text is compared, never made part of a selector.
CCapabilityItem* FindByKeywordOrId(const CCapability* pCapability, const CString& text)
{
    // The keywords of all items are tried before any id, so a keyword match on a late item wins
    // over an id match on an early one. The capability must not be null; both callers test it
    // first.
    for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
        CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
        if (pItem == nullptr)
            continue;
        for (int k = 0; k < pItem->m_aParams.m_nCount; ++k) {
            const CParameter* p = pItem->m_aParams.m_pData[k];
            if (p != nullptr && p->GetName() == L"PPDKEYWORD" && p->GetValue() == text)
                return pItem;
        }
    }
    return pCapability->FindItem(text);
}

// A paper-source id as the tray search compares it: small letters, no leading blanks.
CString SourceKey(const CString& id)
{
    // Only leading blanks and tabs go, so "  Tray1" becomes "tray1" while trailing blanks stay and
    // would spoil an exact match. Because of the small letters, the keywords given to FindSource
    // must be in small letters too.
    int n = 0;
    while (n < id.GetLength() && (id[n] == L' ' || id[n] == L'\t'))
        ++n;
    CString key = id.Mid(n);
    key.MakeLower();
    return key;
}

// A standard tray's source id is the keyword; another kind's id holds it and more.
bool SourceMatches(const CString& key, bool bStandard, const wchar_t* pszKeyword)
{
    if (bStandard)
        return key == pszKeyword;
    if (key.Find(pszKeyword) < 0)
        return false;
    // Subtracts every non-overlapping occurrence of the keyword from the length and asks for
    // something left over. For the keyword "tray2", the key "tray2 x" has 7 - 5 = 2 characters
    // left and matches; "tray2" and "tray2tray2" leave 0 and do not, so a standard tray's id is
    // not taken for another kind.
    size_t cchKeyword = std::wcslen(pszKeyword);
    int nRest = key.GetLength();
    for (int i = key.Find(pszKeyword); i >= 0; i = key.Find(pszKeyword, i + static_cast<int>(cchKeyword)))
        nRest -= static_cast<int>(cchKeyword);
    return nRest > 0;
}

// The first paper source that matches the keywords, tried in order.
CCapabilityItem* FindSource(const CCapability* pSources, bool bStandard, const wchar_t* const* ppszKeywords,
                            int nKeywords)
{
    if (pSources == nullptr)
        return nullptr;
    // Keywords form the outer loop, so their order decides before the order of the items: a source
    // matching "tray1" is preferred to an earlier one matching "upper".
    for (int k = 0; k < nKeywords; ++k) {
        for (int i = 0; i < pSources->m_aItems.m_nCount; ++i) {
            CCapabilityItem* pItem = pSources->m_aItems.m_pData[i];
            if (pItem != nullptr && SourceMatches(SourceKey(pItem->m_strId), bStandard, ppszKeywords[k]))
                return pItem;
        }
    }
    return nullptr;
}

// The value of the item of that id, or none.
WORD ItemValueOrNone(const CCapability* pCapability, const CString& id)
{
    // A missing capability and an unknown id both give kNone, which keeps them apart from an item
    // whose value is 0.
    const CCapabilityItem* pItem = pCapability != nullptr ? pCapability->FindItem(id) : nullptr;
    return pItem != nullptr ? static_cast<WORD>(pItem->GetIntValue()) : kNone;
}

// The capability OptionalTray2 .. OptionalTray6 of tray n.
CapabilityType OptionalTrayId(int nTray)
{
    // Relies on the five capability ids being consecutive in the enum: tray 4 gives
    // ctOptionalTray2 + 2. The callers pass 2 to 6 only.
    return static_cast<CapabilityType>(ctOptionalTray2 + (nTray - 2));
}

void StoreWord(BYTE* pEntry, size_t nOffset, WORD w)
{
    // Copied bytewise because the entries lie in a byte array, where a WORD pointer could be
    // misaligned.
    std::memcpy(pEntry + nOffset, &w, sizeof w);
}

WORD Converted(Conversion conversion, const CString& text)
{
    return conversion == cvTrueFlag ? TrueFlag(text) : Decimal(text);
}

// One eco setting from an attribute of an item of the eco-printing element: reported
// when the text is not empty, else none.
void ReadEcoWord(DeviceFacts& facts, const CResponse& response, const wchar_t* pszItem, const wchar_t* pszAttribute,
                 Conversion conversion, WORD& field, DWORD dwFlag)
{
    CString text;
    // The result is ignored on purpose: a missing attribute leaves the text empty, so missing and
    // empty both end as kNone without a flag.
    response.ItemAttribute(L"EcoPrinting", pszItem, pszAttribute, text);
    if (text.IsEmpty()) {
        field = kNone;
        return;
    }
    field = Converted(conversion, text);
    facts.dwEcoFlags |= dwFlag;
}

// The eco-printing element: mode, password, the setting items and the factors.
void ReadEcoPrinting(DeviceFacts& facts, IConfigurator* pConfigurator, const CResponse& response)
{
    EcoSettings& eco = facts.eco;
    // Set before the early return, so a device without the element shows no mode. The other eco
    // fields are then left as they were.
    eco.wMode = kNone;
    if (!response.HasConfig(L"EcoPrinting"))
        return;
    facts.dwMask |= dfEcoPrinting;
    const wchar_t kEco[] = L"EcoPrinting";
    CString text;

    CString value;
    response.Value(kEco, value);
    if (!value.IsEmpty()) {
        response.ItemValue(kEco, L"AdminForcedEco", text);
        // The forced item counts only while eco printing is on. VALUE "TRUE" with AdminForcedEco
        // "TRUE" gives 3, VALUE "TRUE" alone gives 1, and any other VALUE gives 0 whatever the
        // item says.
        WORD nMode = value == kTrue ? (text == kTrue ? 3 : 1) : 0;
        eco.wMode = nMode;
        eco.wModeCopy = nMode;
        facts.dwEcoFlags |= efMode;
    }

    // The password is cleared even when none is reported, so an earlier one does not stay in the
    // facts once the element is present.
    std::memset(eco.szPassword, 0, sizeof eco.szPassword);
    response.ItemAttribute(kEco, L"AdminForcedEco", L"PASSWORD", text);
    if (!text.IsEmpty()) {
        CopyCut(eco.szPassword, kEcoPasswordChars, text);
        facts.dwEcoFlags |= efPassword;
    }

    ReadEcoWord(facts, response, L"SkipBlankPages", L"VALUE", cvTrueFlag, eco.wSkipBlankPages, efSkipBlankPages);
    ReadEcoWord(facts, response, L"ColorMode", L"VALUE", cvTrueFlag, eco.wColorMode, efColorMode);

    response.ItemValue(kEco, L"Nup", text);
    // An empty answer becomes kNone, which equals no entry of kNupPages, so it takes the same path
    // as an unsupported number.
    WORD nPages = text.IsEmpty() ? kNone : Decimal(text);
    int nIndex = -1;
    for (int i = 0; i < static_cast<int>(sizeof kNupPages / sizeof kNupPages[0]); ++i) {
        if (kNupPages[i] == nPages)
            nIndex = i;
    }
    // The index is stored, not the page count: "4" gives index 2 with layout type 1, and "1" gives
    // index 0 with layout type 0. An absent answer or one such as "3" falls back to index 1, two
    // pages per sheet, and efLayout is not set.
    if (nIndex >= 0) {
        eco.wNupIndex = static_cast<WORD>(nIndex);
        eco.wLayoutType = nIndex == 0 ? 0 : 1;
        facts.dwEcoFlags |= efLayout;
    } else {
        eco.wLayoutType = 1;
        eco.wNupIndex = 1;
    }
    eco.wNupBorder = 0;
    eco.wNupLayout = 0;
    eco.wBooklet20 = 0;
    eco.wBooklet22 = 1;

    // The device's text is translated by the model's quality items. Without a match wQuality keeps
    // its value and gets no flag.
    if (response.ItemValue(kEco, L"Quality", text)) {
        CCapability* pQuality = pConfigurator->GetEnabledCapability(ctQuality);
        CCapabilityItem* pItem = pQuality != nullptr ? FindByKeywordOrId(pQuality, text) : nullptr;
        if (pItem != nullptr) {
            eco.wQuality = static_cast<WORD>(pItem->GetIntValue());
            facts.dwEcoFlags |= efQuality;
        }
    }

    ReadEcoWord(facts, response, L"Duplex", L"VALUE", cvDecimal, eco.wDuplex, efDuplex);
    ReadEcoWord(facts, response, L"Duplex", L"REVERSE", cvTrueFlag, eco.wDuplexReverse, efDuplexReverse);
    ReadEcoWord(facts, response, L"TonerSave", L"VALUE", cvDecimal, eco.wTonerSave, efTonerSave);

    facts.dwFactorFlags = 0;
    for (unsigned int k = 0; k < kEcoFactorCount; ++k) {
        // Here the result matters: an item with an empty VALUE is an answer of 0 and gets its bit,
        // while a missing item takes the table's default and no bit.
        if (response.ItemValue(kEco, kEcoFactors[k].pszItem, text)) {
            facts.factors[k] = text.IsEmpty() ? 0.0f : static_cast<float>(std::wcstod(text, nullptr));
            facts.dwFactorFlags |= 1u << k;
        } else {
            facts.factors[k] = kEcoFactors[k].fDefault;
        }
    }
}

// The job modes of secure release, reported or not.
void ReadJobModes(DeviceFacts& facts, const CResponse& response)
{
    facts.dwJobModeFlags = 0;
    CString text;
    for (unsigned int k = 0; k < kJobModeCount; ++k) {
        if (response.ItemValue(L"SecureReleaseMode", kJobModes[k], text)) {
            // Empty and missing both give 1, but only an item with a VALUE attribute sets the flag
            // bit. A mode therefore becomes 0 only through the device's own text.
            facts.jobModes[k] = text.IsEmpty() ? 1 : static_cast<BYTE>(Decimal(text));
            facts.dwJobModeFlags |= 1u << k;
        } else {
            facts.jobModes[k] = 1;
        }
    }
}

// The optional trays: their kinds, the tray entries the model's paper sources match,
// and the number of optional trays.
void ReadTrays(DeviceFacts& facts, IConfigurator* pConfigurator, const CResponse& response)
{
    const wchar_t* const kTray1[] = { L"tray1", L"upper" };
    const wchar_t* const kTray2[] = { L"tray2", L"lower" };
    const wchar_t* const kTrays[] = { L"tray3", L"tray4", L"tray5", L"tray6" };
    const wchar_t* const kMpTray[] = { L"mptray" };

    int nEntries = 0;
    int nMaxTray = 0;
    if (response.HasConfig(kOptionalTrayConfig)) {
        // Both bits depend on the element alone, so an element without items still counts as an
        // answer, with zero entries.
        facts.dwMask |= dfOptionalTrays | dfTrayEntries;
        CComPtr<IXMLDOMNodeList> items(response.Items(kOptionalTrayConfig));
        CCapability* pSources = nullptr;
        CCapability* pSizes = nullptr;
        CCapability* pTypes = nullptr;
        bool bLookedUp = false;
        bool bMultipurpose = false;
        for (;;) {
            CComPtr<IXMLDOMNode> item(NextNode(items));
            if (!item)
                break;
            // The model is asked once, at the first item, and not at all when the element has no
            // items.
            if (!bLookedUp) {
                pSources = pConfigurator->GetEnabledCapability(ctPaperSource);
                pSizes = pConfigurator->GetEnabledCapability(ctPaperSize);
                pTypes = pConfigurator->GetEnabledCapability(ctPaperType);
                bLookedUp = true;
            }
            CString kind = GetAttributeText(item, L"TRAYTYPE");
            // An item without a tray type is treated as a standard tray, which makes SourceMatches
            // demand the exact keyword.
            bool bStandard = kind.IsEmpty() || kind == L"Standard";
            CString name = GetAttributeText(item, L"NAME");

            CCapabilityItem* pSource = nullptr;
            if (name.Left(4) == L"Tray") {
                int nTray = ParseIntValue(name.Mid(4));
                // Taken before the range test, so a "Tray7" raises the optional tray count
                // although it gets neither a kind nor an entry.
                if (nTray > nMaxTray)
                    nMaxTray = nTray;
                // The range protects the indexes below: kTrays[nTray - 3] covers trays 3 to 6 and
                // wTrayKind[nTray - 2] covers trays 2 to 6.
                if (nTray >= 1 && nTray <= 6) {
                    if (nTray == 1)
                        pSource = FindSource(pSources, bStandard, kTray1, 2);
                    else if (nTray == 2)
                        pSource = FindSource(pSources, bStandard, kTray2, 2);
                    else
                        pSource = FindSource(pSources, bStandard, &kTrays[nTray - 3], 1);
                    if (nTray >= 2) {
                        CCapability* pOptional = pConfigurator->GetEnabledCapability(OptionalTrayId(nTray));
                        if (pOptional != nullptr) {
                            int nItems = pOptional->m_aItems.m_nCount;
                            int nKind = bStandard ? 1 : 2;
                            // The kind is 1 for a standard tray and 2 for another, cut to the
                            // number of items the capability has. A non-standard tray on a
                            // capability with one item gives 1, and one with no items gives 0.
                            facts.wTrayKind[nTray - 2] = static_cast<WORD>(nKind < nItems ? nKind : nItems);
                        }
                    }
                }
            } else if (!bMultipurpose) {
                pSource = FindSource(pSources, bStandard, kMpTray, 1);
                // Set only when a source was found, so an unmatched item does not stop a later one
                // from being tried, while a matched one ends the search and prevents a second
                // entry.
                bMultipurpose = pSource != nullptr;
            }

            // Skips only the entry, not the rest of the loop: with the table full, later items
            // still set their kind and raise nMaxTray.
            if (pSource == nullptr || nEntries >= static_cast<int>(kTrayEntryCount))
                continue;
            // Entries are packed without gaps because nEntries grows only after a complete one.
            // Each holds four words: source at byte 0, paper size at 2, paper type at 4 and
            // portrait at 6.
            BYTE* pEntry = facts.trayEntries + nEntries * kTrayEntryBytes;
            CString portrait = GetAttributeText(item, L"PORTRAIT");
            StoreWord(pEntry, 0, static_cast<WORD>(pSource->GetIntValue()));
            StoreWord(pEntry, 2, ItemValueOrNone(pSizes, GetAttributeText(item, L"PAPERSIZE")));
            StoreWord(pEntry, 4, ItemValueOrNone(pTypes, GetAttributeText(item, L"PAPERTYPE")));
            // An item that does not state its orientation counts as portrait; any stated text
            // other than "TRUE" gives 0.
            StoreWord(pEntry, 6, portrait.IsEmpty() ? 1 : TrueFlag(portrait));
            ++nEntries;
        }
    }

    // Outside the block, so a response without the element resets the count to 0. Old bytes beyond
    // the count are not cleared and must not be read as entries.
    facts.wTrayEntryCount = static_cast<WORD>(nEntries);
    // Optional trays are counted from the first one the model offers.
    int nBase = 2;
    for (int k = 2; k <= 6; ++k) {
        if (pConfigurator->GetEnabledCapability(OptionalTrayId(k)) != nullptr) {
            nBase = k;
            break;
        }
    }
    // With the highest tray 4 and the model's first optional tray 3, the count is 4 - 3 + 1 = 2.
    // When the highest tray lies below the base, the count is 0. If the model offers none of them,
    // the base stays 2.
    facts.wOptionalTrayCount = static_cast<WORD>(nMaxTray >= nBase ? nMaxTray - nBase + 1 : 0);
}

} // namespace

// With a null document the queries find nothing, yet the clean-up of words and the job-mode and
// tray defaults still run. m_pConfigurator must be set even then, because ReadTrays asks it for
// the optional trays in any case.
void CAutoConfig::ReadAnswers(CDomParser* pDocument)
{
    CResponse response(pDocument);
    BYTE* pFacts = reinterpret_cast<BYTE*>(&m_Cache);
    CString text;

    for (const ValueFact& fact : kValueFacts) {
        // A missing VALUE leaves both the word and its mask bit as they were. An empty VALUE is an
        // answer: it is converted and the bit is set.
        if (!response.Value(fact.pszConfig, text))
            continue;
        WORD w = Converted(fact.conversion, text);
        std::memcpy(pFacts + fact.nOffset, &w, sizeof w);
        m_Cache.dwMask |= fact.dwBit;
    }
    if (response.Value(L"OptionalImage", text)) {
        CopyCut(m_Cache.szImageOption, kImageOptionChars, text);
        m_Cache.dwMask |= dfOptionalImage;
    }
    if (response.Value(L"HolePunch", text)) {
        // The punch text has meaning only through the model's items. If the capability is not
        // enabled or no item fits, neither the field nor the bit is touched.
        CCapability* pPunch = m_pConfigurator->GetEnabledCapability(ctOptionalHolePunch);
        CCapabilityItem* pItem = pPunch != nullptr ? FindByKeywordOrId(pPunch, text) : nullptr;
        if (pItem != nullptr) {
            m_Cache.wHolePunch = static_cast<WORD>(pItem->GetIntValue());
            m_Cache.dwMask |= dfHolePunch;
        }
    }
    if (response.Value(L"JobEncryptionPublicKey", text)) {
        std::memset(m_Cache.jobEncryptionKey, 0, sizeof m_Cache.jobEncryptionKey);
        // The key is kept as the UTF-16 units of the text, not decoded. Longer text is cut to the
        // field, which then has no terminator; shorter text is followed by zeros from the memset
        // above.
        size_t cb = static_cast<size_t>(text.GetLength()) * sizeof(WCHAR);
        if (cb > sizeof m_Cache.jobEncryptionKey)
            cb = sizeof m_Cache.jobEncryptionKey;
        std::memcpy(m_Cache.jobEncryptionKey, text.GetString(), cb);
        m_Cache.dwMask |= dfJobEncryptionKey;
    }
    // ItemValue is also true for an empty VALUE, so the second test is needed to keep an empty
    // answer from being stored as 0.
    if (response.ItemValue(L"MailBox", L"4BinMailBox", text) && !text.IsEmpty()) {
        m_Cache.wMailBox = TrueFlag(text);
        m_Cache.dwMask |= dfMailBox;
    }

    // Storage is there or not; the secure-release mode is one of three or the plain one.
    // Also for words the device did not answer.
    for (WORD* pw : { &m_Cache.wOptionalHDD, &m_Cache.wRAMDisk, &m_Cache.wInternalUSBMemory }) {
        // The signed comparison spares kNone: 0xFFFF reads as -1 and stays, 0 and 1 stay, and a
        // size such as 512 becomes 1.
        if (static_cast<short>(*pw) > 1)
            *pw = 1;
    }
    WORD nSecure = m_Cache.wSecureReleaseMode;
    // Any other value, kNone included, becomes 1. The mask is not changed, so dfSecureReleaseMode
    // still tells whether the device answered.
    if (nSecure != 2 && nSecure != 8 && nSecure != 16)
        m_Cache.wSecureReleaseMode = 1;

    if (response.HasConfig(L"LogicalOutputBin")) {
        // Set as soon as the element exists, so an element without items still marks the list as
        // valid.
        m_LogicalBins.m_bValid = 1;
        CComPtr<IXMLDOMNodeList> names(response.ItemNames(L"LogicalOutputBin"));
        for (;;) {
            CComPtr<IXMLDOMNode> name(NextNode(names));
            if (!name)
                break;
            LogicalBinData bin;
            CopyCut(bin.szName, kLogicalBinChars, GetAttributeValue(name));
            m_LogicalBins.Add(bin);   // a bin that cannot be kept is dropped
        }
    }

    if (response.HasConfig(L"PrintModeUserInboxes")) {
        m_MailBoxes.m_bValid = 1;
        CComPtr<IXMLDOMNodeList> items(response.Items(L"PrintModeUserInboxes"));
        for (;;) {
            CComPtr<IXMLDOMNode> item(NextNode(items));
            if (!item)
                break;
            CComPtr<IXMLDOMAttribute> index(GetAttributeNode(item, L"INDEX"));
            // A mailbox without an INDEX attribute cannot be addressed and is left out, as is the
            // one with index 1 below.
            if (!index)
                continue;
            WORD nIndex = Decimal(GetAttributeValue(index));
            if (nIndex == 1)
                continue;
            MailBoxData box;
            box.wIndex = nIndex;
            box.bSecure = TrueFlag(GetAttributeText(item, L"SECURE"));
            CopyCut(box.szName, kMailBoxNameChars, GetAttributeText(item, L"NAME"));
            m_MailBoxes.Add(box);
        }
    }

    if (response.HasConfig(L"EmulationLanguage")) {
        m_Cache.dwMask |= dfEmulations;
        // Cleared first because the loop only adds bits. With dfEmulations set, 0 then means that
        // the device answered but named neither of the two languages; other names are ignored.
        m_Cache.bEmulations = 0;
        CComPtr<IXMLDOMNodeList> names(response.ItemNames(L"EmulationLanguage"));
        for (;;) {
            CComPtr<IXMLDOMNode> name(NextNode(names));
            if (!name)
                break;
            CString emulation = GetAttributeValue(name);
            if (emulation == L"QRL")
                m_Cache.bEmulations |= kEmulationQrl;
            else if (emulation == L"PCL6")
                m_Cache.bEmulations |= kEmulationPcl6;
        }
    }

    ReadEcoPrinting(m_Cache, m_pConfigurator, response);
    ReadJobModes(m_Cache, response);
    ReadTrays(m_Cache, m_pConfigurator, response);
}
