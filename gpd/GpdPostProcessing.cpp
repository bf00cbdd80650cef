// What the GPD reader completes after the last line: the capabilities no GPD feature of
// their own gives (tray combinations, colour adjustment, quality), the numbers of the
// paper sources and media types, every feature's default, and the optional trays' rules.
#include "gpd/GpdCapabilityReader.h"

#include "gpd/GpdKeywordTables.h"

namespace {

// Rows must stay in ascending tray order: BuildTrayCombinations gives later rows higher values,
// and BuildOptionalTrayConstraints reads a lower value as a combination without the tray. The null
// label of the first row is never used, because that row gets a label only when tray 2 exists.
const struct
{
    CapabilityType id;
    const wchar_t* pszWithTray2;
    const wchar_t* pszWithoutTray2;
} kTrayCombinations[] = {
    { ctOptionalTray2, L"Tray 2", nullptr },
    { ctOptionalTray3, L"Tray 2,3", L"Tray 3" },
    { ctOptionalTray4, L"Tray 2,3,4", L"Tray 3,4" },
    { ctOptionalTray5, L"Tray 2,3,4,5", L"Tray 3,4,5" },
    { ctOptionalTray6, L"Tray 2,3,4,5,6", L"Tray 3,4,5,6" },
};

} // namespace

// Looks an item up by the text of its VALUE parameter through an index that is filled on demand.
// nValuesIndexed counts the array positions already handled, null items and items without VALUE
// included, so repeated calls read only what was appended since. An indexed item is not read again
// here: if its VALUE changes later, it stays filed under the old text.
CCapabilityItem* CGpdCapabilityReader::FindItemByValue(int id, const CString& strValue)
{
    auto it = m_mapCapabilities.find(id);
    if (it == m_mapCapabilities.end() || it->second.pCapability == nullptr)
        return nullptr;
    CapabilityEntry& entry = it->second;
    // Items added since the last lookup join the index; the first of a value keeps it.
    const CPtrArray<CCapabilityItem>& items = entry.pCapability->m_aItems;
    for (; entry.nValuesIndexed < items.m_nCount; ++entry.nValuesIndexed) {
        CCapabilityItem* pItem = items.m_pData[entry.nValuesIndexed];
        const CParameter* pValue = pItem != nullptr ? pItem->FindParam(CString(L"VALUE")) : nullptr;
        if (pValue != nullptr)
            entry.mapByValue.emplace(pValue->GetValue(), pItem);
    }
    auto found = entry.mapByValue.find(strValue);
    return found != entry.mapByValue.end() ? found->second : nullptr;
}

// Turns the separate tray capabilities into the choices of one OptionalTray capability and records
// in m_mapTrayValues the value at which each tray comes in. With trays 2 and 3 the items are
// None=0, "Tray 2"=1 and "Tray 2,3"=2. With trays 3 and 4 but no tray 2 they are None=0, "Tray
// 3"=1 and "Tray 3,4"=2. Without any tray nothing is created.
void CGpdCapabilityReader::BuildTrayCombinations()
{
    bool bAny = false;
    for (const auto& tray : kTrayCombinations)
        bAny = bAny || FindCapability(tray.id) != nullptr;
    if (!bAny)
        return;
    CCapability* pOptionalTray = GetOrCreateCapability(ctOptionalTray, L"OptionalTray", CString());
    AddItem(ctOptionalTray, pOptionalTray, CString(), L"None", L"0", L"None", CString());
    bool bTray2 = true;
    for (const auto& tray : kTrayCombinations) {
        if (FindCapability(tray.id) == nullptr) {
            if (tray.id == ctOptionalTray2)
                bTray2 = false;
            continue;
        }
        const wchar_t* pszLabel = bTray2 ? tray.pszWithTray2 : tray.pszWithoutTray2;
        // The count before the append is the new item's value, so values follow the item order and
        // "None" has already used 0. The map is filled only when the item was really added, which
        // keeps constraints from being built on a missing choice.
        int nValue = pOptionalTray->m_aItems.m_nCount;
        if (AddItem(ctOptionalTray, pOptionalTray, CString(), pszLabel, IntToString(nValue), pszLabel, CString()))
            m_mapTrayValues[tray.id] = nValue;
    }
}

// Offers the colour matching choices that the features read so far support, so it has to run after
// them. A device without ColorMode gets no such capability at all.
void CGpdCapabilityReader::BuildColorAdjustment()
{
    if (FindCapability(ctColorMode) == nullptr)
        return;
    CCapability* pAdjustment = GetOrCreateCapability(ctAdjustmentColorMatching, L"AdjustmentColorMatching", CString());
    const struct
    {
        const wchar_t* pszItem;
        bool bAdded;
    } choices[] = {
        { L"Default", true },
        { L"ICM Setting", true },
        { L"RGB Color", FindCapability(ctRGBColor) != nullptr || FindCapability(ctRGBColorSimulator) != nullptr },
        { L"Regional Table", FindCapability(ctRegionalTable) != nullptr },
        { L"User Defined Color", m_bUserDefinedColor != 0 },
    };
    // The value is the position in choices, not the number of items added, so each choice keeps
    // its number on every device. With only a regional table besides the two fixed choices, the
    // values are 0, 1 and 3.
    for (size_t i = 0; i < std::size(choices); ++i) {
        if (choices[i].bAdded)
            AddItem(ctAdjustmentColorMatching, pAdjustment, CString(), choices[i].pszItem,
                    IntToString(static_cast<int>(i)), choices[i].pszItem, CString());
    }
}

// Fills the Quality capability from one of two sources. Named qualities win and each gets a single
// PUBLIC resolution; only without them does every resolution option become an item of its own,
// with PUBLIC for the horizontal and YRESOLUTION for the vertical value. PPDKEYWORD records which
// of the two was used. Quality must already exist, as it is not created here.
void CGpdCapabilityReader::BuildResolution()
{
    CCapability* pQuality = FindCapability(ctQuality);
    if ((m_aQualities.empty() && m_aResolutions.empty()) || pQuality == nullptr)
        return;
    if (!m_aQualities.empty()) {
        CParameter keyword(L"PPDKEYWORD", L"Quality");
        pQuality->Update(&keyword);
        // The horizontal resolution of the last resolution option of a quality's keyword.
        std::unordered_map<std::string_view, int> lastDpiX;
        // Later records overwrite earlier ones of the same keyword, which is what makes the last
        // one count. The keys are views into the records' strings, so m_aResolutions must not
        // change while the map is in use.
        for (const GpdResolutionRecord& record : m_aResolutions)
            lastDpiX[record.strKeyword] = record.nDpiX;
        for (const std::string& quality : m_aQualities) {
            const CString strQuality = ToWide(quality);
            CCapabilityItem* pItem = AddItem(ctQuality, pQuality, strQuality, strQuality,
                                             IntToString(pQuality->m_aItems.m_nCount), strQuality, CString());
            // Without any resolution option there is no resolution to give.
            if (pItem == nullptr || m_aResolutions.empty())
                continue;
            auto found = lastDpiX.find(quality);
            // A quality with no record, or whose last record has 0, borrows the horizontal
            // resolution of the first record. With records A=600 and B=0, both A and B get 600.
            int nDpiX = found != lastDpiX.end() && found->second != 0 ? found->second : m_aResolutions.front().nDpiX;
            AddParamIfMissing(*pItem, L"PUBLIC", IntToString(nDpiX));
        }
        return;
    }
    CParameter keyword(L"PPDKEYWORD", L"Resolution");
    pQuality->Update(&keyword);
    for (const GpdResolutionRecord& record : m_aResolutions) {
        const CString strKeyword = ToWide(record.strKeyword);
        CCapabilityItem* pItem = AddItem(ctQuality, pQuality, strKeyword, strKeyword,
                                         IntToString(pQuality->m_aItems.m_nCount), strKeyword, CString());
        if (pItem == nullptr)
            continue;
        AddParamIfMissing(*pItem, L"PUBLIC", IntToString(record.nDpiX));
        AddParamIfMissing(*pItem, L"YRESOLUTION", IntToString(record.nDpiY));
    }
}

// Replaces the values of paper sources and media types with numbers counted down in file order:
// three items get 259, 258 and 257. It must run before ApplyDefaultOptions, which copies item
// values into the defaults.
void CGpdCapabilityReader::NumberSourcesAndTypes()
{
    const struct
    {
        CapabilityType id;
        const wchar_t* pszParam;
        const wchar_t* pszKeyword;
    } numbered[] = {
        { ctPaperSource, L"AUTO", L"Auto" },
        { ctPaperType, L"ENVELOPE", L"Envelope" },
    };
    for (const auto& n : numbered) {
        CCapability* pCapability = FindCapability(n.id);
        if (pCapability == nullptr)
            continue;
        // The first option gets the highest number, the last 257.
        const int nItems = pCapability->m_aItems.m_nCount;
        for (int i = 0; i < nItems; ++i) {
            CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
            CParameter value(L"VALUE", IntToString(nItems + 256 - i));
            if (pItem != nullptr)
                pItem->Update(&value);
        }
        // Looked up after the loop so that AUTO or ENVELOPE carries the new number, not the one
        // the item had before.
        CCapabilityItem* pItem = FindItemByKeyword(n.id, n.pszKeyword);
        if (pItem != nullptr)
            AddParamIfMissing(*pCapability, n.pszParam, pItem->GetValue());
    }
}

// Translates each default option of the file into an item of DefaultDEVMODE. It relies on the
// items and their values being final, since it stores a copy of the value and not a link to the
// item.
void CGpdCapabilityReader::ApplyDefaultOptions()
{
    for (const GpdDefaultOption& option : m_aDefaultOptions) {
        const int id = option.nFeatureId;
        if (id == ctNone || id == ctOptionalTray || id == ctCoverOption || id == ctTransparencySeparatorSource ||
            (id >= ctOptionalTray2 && id <= ctOptionalTray6))
            continue;
        CCapability* pCapability = FindCapability(id);
        if (pCapability == nullptr)
            continue;
        const CString strKeyword = ToWide(option.strKeyword);
        // The option text is tried as a value first and as a keyword second, so an item whose
        // VALUE equals the text wins over one whose keyword does.
        CCapabilityItem* pItem = FindItemByValue(id, strKeyword);
        if (pItem == nullptr)
            pItem = FindItemByKeyword(id, strKeyword);
        CString strValue = pItem != nullptr ? pItem->GetValue() : CString();
        if (!strValue.IsEmpty()) {
            if (id == ctDuplex && option.strKeyword != "NONE" && option.strKeyword != "VERTICAL" &&
                option.strKeyword != "HORIZONTAL")
                continue;
            if (id == ctPaperSize)
                continue;
        } else {
            // Features without a matching item or value, such as plain switches, fall back on the
            // on/off keywords that hold for every feature. The result is passed on even when it is
            // empty.
            strValue = ToWide(LookupOptionValue(ctNone, option.strKeyword));
        }
        AddDefaultItem(id, pCapability->GetParamValue(CString(L"ID")), strValue);
    }
}

// Adds one default under the feature's name, with the capability's ID parameter as its text. When
// a feature has several defaults the first one stays: the later ones fail to enter m_setDefaultIds
// and return before AddItem.
void CGpdCapabilityReader::AddDefaultItem(int featureId, const CString& strIdText, const CString& strValue)
{
    CCapability* pDefaults = GetOrCreateCapability(ctDefaultDEVMODE, L"DefaultDEVMODE", CString());
    const CString strName = GetCapabilityName(static_cast<CapabilityType>(featureId));
    // DefaultDEVMODE's items are all made here: the set knows every "ID" among them.
    if (!m_setDefaultIds.insert(strName).second)
        return;
    AddItem(featureId, pDefaults, CString(), strIdText, strValue, CString(), strName);
}

// Needs the map that BuildTrayCombinations fills, so it has to run after it. With trays 2 and 3,
// tray 2 has value 1 and is constrained for 0 only, while tray 3 has value 2 and is constrained
// for 0 and 1.
void CGpdCapabilityReader::BuildOptionalTrayConstraints()
{
    // A tray is ruled out while OptionalTray has a value below that of its own
    // combination: tray 3 needs the combination with tray 3 in it, not just "Tray 2".
    const CString strName = GetCapabilityName(ctOptionalTray);
    for (const auto& tray : m_mapTrayValues) {
        CCapability* pTray = FindCapability(tray.first);
        if (pTray == nullptr)
            continue;
        for (int v = 0; v < tray.second; ++v)
            AddConstraint(pTray, strName, IntToString(v));
    }
}
