// What the GPD reader makes of features and options: capabilities, items and their
// parameters, paper sizes with their form numbers, and the installable options' keys.
#include "gpd/GpdCapabilityReader.h"

#include "configurator/IConfigurator.h"
#include "gpd/GpdKeywordTables.h"
#include "gpd/GpdOptionValues.h"
#include "gpd/GpdPaperTable.h"

#include <climits>
#include <memory>

namespace {

// A length in master units (nMasterUnits per inch) in units of 1/nPerInch inch, halves up
// for positive values. False when the master units are 0 or less or the result leaves the
// 32-bit range: the parameter is then left out.
bool FromMasterUnits(int nValue, int nMasterUnits, int nPerInch, int& nOut)
{
    if (nMasterUnits <= 0)
        return false;
    // The product is taken in 64 bits, since a page length times 300 can pass the int range.
    // Adding half the divisor rounds: 10200 units at 1200 per inch in 1/300 inch is (3060000 +
    // 600) / 1200 = 2550.
    long long n = (static_cast<long long>(nValue) * nPerInch + nMasterUnits / 2) / nMasterUnits;
    // The range is checked before the cast, and nOut stays untouched on failure, so callers must
    // go by the result and not by the number.
    if (n < INT_MIN || n > INT_MAX)
        return false;
    nOut = static_cast<int>(n);
    return true;
}

// Master units to whole millimetres, through tenths of a millimetre.
bool MasterUnitsToMillimetres(int nValue, int nMasterUnits, int& nOut)
{
    int nTenths = 0;
    // One inch is 254 tenths of a millimetre. Rounding happens here and again below, so 215.46 mm
    // becomes 2155 tenths and then 216; the form keys built from these numbers depend on that.
    if (!FromMasterUnits(nValue, nMasterUnits, 254, nTenths))
        return false;
    // Widened first, because adding 5 to a tenths value near INT_MAX would overflow an int.
    nOut = static_cast<int>((static_cast<long long>(nTenths) + 5) / 10);
    return true;
}

// Tenths of a millimetre (the paper table's sizes) in 1/300 inch.
int TenthsToDots(int nTenths)
{
    // 254 tenths make 300 dots, and 127 is half the divisor: a width of 2100 tenths gives (630000
    // + 127) / 254 = 2480.
    return static_cast<int>((static_cast<long long>(nTenths) * 300 + 127) / 254);
}

// Takes the success flag of a conversion along with its number, so a length that could not be
// converted leaves no parameter rather than a misleading 0.
void AddIntParam(CParameterSupport& params, const wchar_t* pszName, bool bHave, int nValue)
{
    if (bHave)
        CGpdCapabilityReader::AddParamIfMissing(params, pszName, CGpdCapabilityReader::IntToString(nValue));
}

} // namespace

// Model operations

CCapability* CGpdCapabilityReader::FindCapability(int id) const
{
    if (id == ctNone)
        return nullptr;
    auto it = m_mapCapabilities.find(id);
    return it != m_mapCapabilities.end() ? it->second.pCapability : nullptr;
}

// Returns the existing capability unchanged when the id is already known; the id text and keyword
// of later calls are then ignored. Null comes back only for ctNone, which is why callers passing a
// fixed id use the result unchecked.
CCapability* CGpdCapabilityReader::GetOrCreateCapability(int id, const CString& strIdText, const CString& strKeyword)
{
    if (id == ctNone)
        return nullptr;
    if (CCapability* pFound = FindCapability(id))
        return pFound;
    std::unique_ptr<CCapability> pCapability(new CCapability(strIdText));
    // The rules read this ID parameter back to name the capability, so it has to be present before
    // constraints are built.
    AddParamIfMissing(*pCapability, L"ID", pCapability->GetID());
    AddParamIfMissing(*pCapability, L"VALUE", CString(L"TRUE"));
    // An empty keyword leaves PPDKEYWORD out altogether, as AddParamIfMissing skips empty values.
    AddParamIfMissing(*pCapability, L"PPDKEYWORD", strKeyword);
    // The entry is made before release(), so a throw during its insertion still frees the
    // capability. Its address is kept in m_mapEntries below, so entries of m_mapCapabilities must
    // stay where they are.
    CapabilityEntry& entry = m_mapCapabilities[id];
    entry.pCapability = pCapability.release();
    m_mapEntries[entry.pCapability] = &entry;
    return entry.pCapability;
}

// Searches the index that AddItem fills, not the item list itself. Items added with an empty
// keyword are not in it and cannot be found this way.
CCapabilityItem* CGpdCapabilityReader::FindItemByKeyword(int id, const CString& strKeyword) const
{
    if (strKeyword.IsEmpty())
        return nullptr;
    auto it = m_mapCapabilities.find(id);
    if (it == m_mapCapabilities.end() || it->second.pCapability == nullptr)
        return nullptr;
    auto found = it->second.mapByKeyword.find(strKeyword);
    return found != it->second.mapByKeyword.end() ? found->second : nullptr;
}

// Adds an item, or returns the one already holding the same keyword with its first value and text
// kept. Items with an empty keyword are neither compared nor indexed, so their callers must
// prevent duplicates themselves. Null means no capability, a full list or a failed add.
CCapabilityItem* CGpdCapabilityReader::AddItem(int featureId, CCapability* pCapability, const CString& strKeyword,
                                               const CString& strItemId, const CString& strValue,
                                               const CString& strDisplayText, const CString& strIdParam)
{
    if (pCapability == nullptr)
        return nullptr;
    // The keyword index belongs to the map entry, so it is reached from the capability pointer;
    // featureId serves only the translation.
    auto itEntry = m_mapEntries.find(pCapability);
    CapabilityEntry* pEntry = itEntry != m_mapEntries.end() ? itEntry->second : nullptr;
    if (pEntry != nullptr && !strKeyword.IsEmpty()) {
        auto found = pEntry->mapByKeyword.find(strKeyword);
        if (found != pEntry->mapByKeyword.end())
            return found->second;
    }
    // The packed item count is 16 bits.
    if (pCapability->m_aItems.m_nCount >= kMaxGpdListCount) {
        ++m_nDropped;
        return nullptr;
    }
    std::unique_ptr<CCapabilityItem> pItem(new CCapabilityItem(strItemId, Translate(featureId, strDisplayText)));
    AddParamIfMissing(*pItem, L"PPDKEYWORD", strKeyword);
    AddParamIfMissing(*pItem, L"ID", strIdParam);
    AddParamIfMissing(*pItem, L"VALUE", strValue);
    // The unique_ptr keeps ownership until the capability has accepted the item; a refused item is
    // freed on return and counted as dropped.
    if (!pCapability->AddItem(pItem.get())) {
        ++m_nDropped;
        return nullptr;
    }
    CCapabilityItem* p = pItem.release();
    if (pEntry != nullptr && !strKeyword.IsEmpty())
        pEntry->mapByKeyword.emplace(strKeyword, p);
    return p;
}

std::string CGpdCapabilityReader::LookupOptionValue(int id, std::string_view option)
{
    return LookupGpdOptionValue(id, option);
}

// The first value written under a name wins, so repeated features and options cannot overwrite it.
// An empty value writes nothing, and the parameter is released to the list only once Add has
// succeeded.
void CGpdCapabilityReader::AddParamIfMissing(CParameterSupport& params, const wchar_t* pszName, const CString& strValue)
{
    if (strValue.IsEmpty())
        return;
    CString strName(pszName);
    if (params.FindParam(strName) != nullptr)
        return;
    std::unique_ptr<CParameter> p(new CParameter(strName, strValue));
    if (params.Add(p.get()))
        p.release();
}

CString CGpdCapabilityReader::Translate(int featureId, const CString& strText)
{
    // Zero-filled: an owner that has no text writes nothing.
    wchar_t szName[256] = {};
    if (m_pOwner != nullptr)
        m_pOwner->GetTranslation(szName, 256, GetCapabilityName(static_cast<CapabilityType>(featureId)), strText);
    // Ends the string even if the owner filled the whole buffer, so a text holds at most 255
    // characters.
    szName[255] = L'\0';
    return CString(szName);
}

// Parser events

bool CGpdCapabilityReader::OnFeatureBegin(int featureId, std::string_view featureKeyword)
{
    // Only the three cover cases set this and leave the switch by break; every other case returns,
    // so the code after the switch can rely on its being set.
    const wchar_t* pszCoverParam = nullptr;
    switch (featureId) {
    case ctGpdCoverSize:
        pszCoverParam = L"PAPERSIZE";
        break;
    case ctGpdCoverType:
        pszCoverParam = L"PAPERTYPE";
        break;
    case ctGpdCoverSource:
        pszCoverParam = L"PAPERSOURCE";
        break;
    case ctSubstitutionTable: {
        CCapability* pTable = GetOrCreateCapability(ctSubstitutionTable, L"SubstitutionTable", CString());
        CString strFont = ToWide(featureKeyword);
        // The value is the item count before the add, so fonts are numbered 0, 1, 2 in file order.
        // The keyword is empty, hence a repeated font gets an item of its own.
        AddItem(ctSubstitutionTable, pTable, CString(), strFont, IntToString(pTable->m_aItems.m_nCount), strFont,
                CString());
        return true;
    }
    case ctDuplex:
        // Both keywords share the ctDuplex id, so only the keyword tells them apart. ReverseDuplex
        // may come first: it then creates the Duplex capability, and a later request for it finds
        // the same one.
        if (featureKeyword == "ReverseDuplex") {
            CCapability* pDuplex = GetOrCreateCapability(ctDuplex, L"Duplex", L"Duplex");
            AddParamIfMissing(*pDuplex, L"REVERSE", L"TRUE");
            return false;
        }
        return true;
    case ctNone:
        // This keyword has no row in the feature table, so its id is ctNone and it has to be
        // recognised by its text.
        if (featureKeyword == "VRDUserDefinedColor")
            m_bUserDefinedColor = 1;
        return false;
    case ctLayoutOptions:
    case ctScaling:
    case ctTransparencySeparatorSource:
    case ctFoldMethod:
    case ctPaperSizeLEF:
    case ctPaperSizeSEF:
        // They only feed constraints.
        return false;
    default:
        return true;
    }
    // Cover size, type and source all mark one shared CoverPage capability. Front and back
    // variants of a feature set the same parameter, and the repeat changes nothing.
    CCapability* pCover = GetOrCreateCapability(ctCoverPage, L"CoverPage", CString());
    AddParamIfMissing(*pCover, pszCoverParam, L"TRUE");
    return false;
}

bool CGpdCapabilityReader::IsInstallableFeature(int featureId)
{
    switch (featureId) {
    case ctOptionalTray2:
    case ctOptionalTray3:
    case ctOptionalTray4:
    case ctOptionalTray5:
    case ctOptionalTray6:
    case ctDuplexUnit:
    case ctPrinterMemory:
    case ctOptionalHDD:
    case ctFinisher:
    case ctOptionalOutputBin:
    case ctOptionalHolePunch:
    case ctMailBox:
    case ctRAMDisk:
    case ctInternalUSBMemory:
    case ctOptionalInnerOutputBin:
        return true;
    default:
        return false;
    }
}

// Keeps one record per feature, with its keys in order of arrival.
void CGpdCapabilityReader::AddInstallableOption(int featureId, const CString& strKey)
{
    for (GpdInstallableRecord& record : m_aInstallable) {
        if (record.nFeatureId != featureId)
            continue;
        // The packed key count is 16 bits.
        if (record.aKeys.GetSize() >= kMaxGpdListCount || !record.aKeys.Add(strKey))
            ++m_nDropped;
        // Returns even when the key was dropped; going on would start a second record for the same
        // feature.
        return;
    }
    m_aInstallable.emplace_back(featureId);
    if (!m_aInstallable.back().aKeys.Add(strKey))
        ++m_nDropped;
}

int CGpdCapabilityReader::OnOptionEnd(int featureId, std::string_view optionName, std::string_view optionKeyword,
                                      std::string_view featureKeyword)
{
    // The capability must exist before its options end; options of a feature without one are
    // ignored.
    CCapability* pCapability = FindCapability(featureId);
    if (pCapability == nullptr)
        return 0;
    const CString strKeyword = ToWide(optionKeyword);
    // Without a name the keyword tells the item apart.
    const CString strText = ToWide(optionName.empty() ? optionKeyword : optionName);
    // The untranslated text becomes the item's id, while AddItem translates it for display. The
    // empty last argument leaves out the ID parameter.
    auto addItem = [&](const CString& strValue) {
        return AddItem(featureId, pCapability, strKeyword, strText, strValue, strText, CString());
    };

    switch (featureId) {
    case ctPaperSize:
        OnPaperOptionEnd(pCapability, optionName, optionKeyword);
        break;
    case ctCustomPaper:
        OnCustomPaperOptionEnd(pCapability, optionName, optionKeyword);
        break;
    case ctPaperSource:
    case ctPaperType:
        // Numbered after the last line.
        addItem(L"0");
        break;
    case ctQuality:
        // Quality and Resolution share one id, so their options are collected in separate lists
        // here instead of becoming items at once. A resolution also takes along the dpi values
        // held at this moment.
        if (featureKeyword == "Quality")
            m_aQualities.emplace_back(optionKeyword);
        else if (featureKeyword == "Resolution")
            m_aResolutions.push_back(GpdResolutionRecord{ std::string(optionKeyword), m_nDpiX, m_nDpiY });
        break;
    case ctOutputBin: {
        // 1 + the bins before it other than "None"; "None" is 0.
        if (optionKeyword == "None") {
            addItem(L"0");
            break;
        }
        // With "Upper", "None", "Lower" in that order, Upper gets 0 + 1 = 1, None gets 0, and
        // Lower gets 2 - 1 + 1 = 2. The position of "None" thus does not shift the other bins.
        int nBins = pCapability->m_aItems.m_nCount;
        if (FindItemByKeyword(ctOutputBin, L"None") != nullptr)
            --nBins;
        addItem(IntToString(nBins + 1));
        break;
    }
    case ctPrinterMemory:
        addItem(ToWide(TruncateAtMB(optionKeyword)));
        break;
    case ctCoverOption: {
        CCapability* pCover = FindCapability(ctCoverPage);
        if (pCover == nullptr)
            pCover = GetOrCreateCapability(ctCoverPage, L"CoverPage", CString());
        static const struct
        {
            int nValue;
            std::string_view feature;
            const wchar_t* pszItem;
        } kCoverItems[] = {
            { 0, std::string_view(), L"None" },
            { 1, "FrontCoverOption", L"Front Cover" },
            { 2, "BackCoverOption", L"Back Cover" },
            { 3, "FrontandBackCoverOption", L"Front and Back Cover" },
        };
        for (const auto& cover : kCoverItems) {
            // These items have no keyword for AddItem to compare, so GetItem guards against
            // repeats. The first row applies to each cover feature: a first BackCoverOption option
            // yields None with 0 and Back Cover with 2.
            if ((cover.nValue == 0 || featureKeyword == cover.feature) && pCover->GetItem(cover.nValue) == nullptr)
                AddItem(ctCoverPage, pCover, CString(), cover.pszItem, IntToString(cover.nValue), cover.pszItem,
                        CString());
        }
        // Apart from the CoverPage items, the option also becomes an item of its own capability,
        // unless the lookup gives no value.
        std::string value = LookupOptionValue(ctCoverOption, optionKeyword);
        if (!value.empty())
            addItem(ToWide(value));
        break;
    }
    case ctOptionalTray2:
    case ctOptionalTray3:
    case ctOptionalTray4:
    case ctOptionalTray5:
    case ctOptionalTray6: {
        // "False" is the tray's absence and gets no item; the constraint code handles that option
        // by its text instead.
        if (optionKeyword == "False")
            break;
        addItem(IntToString(pCapability->m_aItems.m_nCount + 1));
        // An option other than "False" also makes paper source a setting of the transparency
        // separator, creating that capability if needed.
        CCapability* pSeparator = GetOrCreateCapability(ctTransparencySeparator, L"TransparencySeparator", CString());
        AddParamIfMissing(*pSeparator, L"PAPERSOURCE", L"TRUE");
        break;
    }
    default: {
        std::string value = LookupOptionValue(featureId, optionKeyword);
        // An option whose lookup gives an empty value gets no item, so rules naming it find none
        // either.
        if (!value.empty())
            addItem(ToWide(value));
        break;
    }
    }
    return 0;
}

// Paper sizes

int CGpdCapabilityReader::GetFormIdForPageDimensions()
{
    int nWidth = 0, nHeight = 0;
    // Each axis has its own master units. The 0 returned on failure is below 1, which
    // OnPaperOptionEnd takes as having no form number.
    if (!MasterUnitsToMillimetres(m_nPageWidth, m_nMasterUnitsX, nWidth) ||
        !MasterUnitsToMillimetres(m_nPageHeight, m_nMasterUnitsY, nHeight))
        return 0;
    CString strKey;
    // A page of 10200 by 13200 units at 1200 per inch gives the key "216x279".
    strKey.Format(L"%dx%d", nWidth, nHeight);
    return m_forms.GetFormId(CString(), strKey);
}

void CGpdCapabilityReader::OnPaperOptionEnd(CCapability* pCapability, std::string_view optionName,
                                            std::string_view optionKeyword)
{
    // This option is no paper of its own: it becomes the CustomPaper capability, which carries the
    // size limits itself.
    if (optionKeyword == "CUSTOMSIZE") {
        CCapability* pCustom = GetOrCreateCapability(ctCustomPaper, L"CustomPaper", ToWide(optionKeyword));
        AddCustomSizeLimits(*pCustom);
        return;
    }
    const PaperInfo* pRow = FindGpdPaper(optionKeyword);
    const CString strText = ToWide(optionName.empty() ? optionKeyword : optionName);
    // A table row's number takes precedence; the page dimensions are used only for a keyword the
    // table lacks.
    int nValue = pRow != nullptr ? pRow->dmPaperSize : GetFormIdForPageDimensions();
    // Below 1 no form number could be had: a paper without one would take a real form's.
    if (pRow == nullptr && nValue < 1) {
        m_bPaperWithoutNumber = true;
        return;
    }
    CCapabilityItem* pItem =
        AddItem(ctPaperSize, pCapability, ToWide(optionKeyword), strText, IntToString(nValue), strText, CString());
    if (pItem == nullptr)
        return;

    int nWidth = 0, nHeight = 0, nLeft = 0, nTop = 0;
    bool bWidth, bHeight;
    if (pRow != nullptr) {
        nWidth = TenthsToDots(pRow->nWidth);
        nHeight = TenthsToDots(pRow->nHeight);
        bWidth = bHeight = true;
    } else {
        // A failed conversion leaves out just that parameter; the item itself stays.
        bWidth = FromMasterUnits(m_nPageWidth, m_nMasterUnitsX, 300, nWidth);
        bHeight = FromMasterUnits(m_nPageHeight, m_nMasterUnitsY, 300, nHeight);
    }
    bool bLeft = FromMasterUnits(m_nOriginX, m_nMasterUnitsX, 300, nLeft);
    bool bTop = FromMasterUnits(m_nOriginY, m_nMasterUnitsY, 300, nTop);
    AddIntParam(*pItem, L"WIDTH", bWidth, nWidth);
    AddIntParam(*pItem, L"HEIGHT", bHeight, nHeight);
    AddIntParam(*pItem, L"LEFT", bLeft, nLeft);
    AddIntParam(*pItem, L"TOP", bTop, nTop);
    // Only the origin is known, so the right and bottom margins repeat the left and top ones.
    AddIntParam(*pItem, L"RIGHT", bLeft, nLeft);
    AddIntParam(*pItem, L"BOTTOM", bTop, nTop);
    if (pRow != nullptr) {
        if (pRow->bMetric)
            AddParamIfMissing(*pItem, L"METRIC", L"TRUE");
        if (pRow->bEnvelope)
            AddParamIfMissing(*pItem, L"ENVELOPE", L"TRUE");
    }
}

void CGpdCapabilityReader::OnCustomPaperOptionEnd(CCapability* pCapability, std::string_view optionName,
                                                  std::string_view optionKeyword)
{
    const CString strText = ToWide(optionName.empty() ? optionKeyword : optionName);
    // Custom papers are numbered from 1 in file order. A repeated keyword returns the earlier
    // item, whose number and limits stay as they were.
    CCapabilityItem* pItem = AddItem(ctCustomPaper, pCapability, ToWide(optionKeyword), strText,
                                     IntToString(pCapability->m_aItems.m_nCount + 1), strText, CString());
    if (pItem != nullptr)
        AddCustomSizeLimits(*pItem);
}

// Writes the limits in tenths of a millimetre, unlike WIDTH and HEIGHT of a paper, which are in
// 1/300 inch. A minimum of 3600 units at 1200 per inch becomes 762. It takes the parameter base
// class because the limits go on a capability for CUSTOMSIZE and on an item for a custom paper.
void CGpdCapabilityReader::AddCustomSizeLimits(CParameterSupport& params)
{
    const struct
    {
        const wchar_t* pszName;
        int nValue;
        int nMasterUnits;
    } kLimits[] = {
        { L"MINWIDTH", m_nMinSizeX, m_nMasterUnitsX },
        { L"MINHEIGHT", m_nMinSizeY, m_nMasterUnitsY },
        { L"MAXWIDTH", m_nMaxSizeX, m_nMasterUnitsX },
        { L"MAXHEIGHT", m_nMaxSizeY, m_nMasterUnitsY },
    };
    for (const auto& limit : kLimits) {
        int nTenths = 0;
        bool bHave = FromMasterUnits(limit.nValue, limit.nMasterUnits, 254, nTenths);
        AddIntParam(params, limit.pszName, bHave, nTenths);
    }
}
