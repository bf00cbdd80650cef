// Options the conversion numbers itself or derives from fixed rules: input slots, media,
// output bins, resolutions, installed memory, cover keywords and optional trays.
#include "ppd/PpdMapper.h"

#include "model/Capability.h"

namespace {

// Without a '/', find gives npos and substr then returns the whole text, so "Tray1/Upper Tray"
// gives "Tray1" and "Tray1" stays as it is. The result is a view into the caller's text and must
// not outlive it.
std::string_view OptionKeyword(std::string_view option)
{
    return option.substr(0, option.find('/'));
}

} // namespace

// Common path for options whose numbers are handed out in order of appearance. The counter is a
// reference to the caller's own series, so slots and media types count independently. If the
// counter stands at 5 when "AutoSelect/Auto" arrives as a new input slot, AUTO and the item's
// VALUE are both given 5, and the counter moves on to 6.
void CPpdMapper::MapNumberedOption(std::string_view mainKeyword, std::string_view option, int& nNextValue,
                                   std::string_view marker, const wchar_t* pszMarkerParam,
                                   const std::string& defaultOption, CapabilityType defaultCapability,
                                   CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName(mainKeyword), caps);
    if (pCap == nullptr)
        return;
    AddParamIfMissing(pCap, L"PPDKEYWORD", WideText(mainKeyword));
    CString strId = ItemIdOf(option);
    std::string_view keyword = OptionKeyword(option);
    // The marker is looked for anywhere in the keyword, case-sensitively, but not in the
    // translation string. This has to come before the counter moves, so that the parameter carries
    // the number the new item is about to get.
    if (keyword.find(marker) != std::string_view::npos)
        AddParamIfMissing(pCap, pszMarkerParam, FormatInt(nNextValue));
    // An option met before leaves here without using up a number, so repeats make no gaps in the
    // series.
    if (FindItem(pCap, strId) != nullptr)
        return;
    CCapabilityItem* pItem = NewNamedItem(pCap, strId);
    if (pItem == nullptr)
        return;
    AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(keyword));
    int nValue = nNextValue++;
    m_mapAssignedValues.RecordOptionValue(mainKeyword, keyword, nValue);
    AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
    // The default is compared as it is known at this moment, without a translation string, so it
    // must have been read before the option lines are mapped. An item that could not be appended
    // never becomes the default.
    if (AppendItem(pCap, pItem) && keyword == defaultOption)
        AddDefaultDevmodeItem(caps, GetCapabilityName(defaultCapability), FormatInt(nValue));
}

void CPpdMapper::MapInputSlot(std::string_view option, CPtrArray<CCapability>& caps)
{
    MapNumberedOption("InputSlot", option, m_nNextInputSlotValue, "Auto", L"AUTO", m_defaultInputSlot,
                      ctPaperSource, caps);
}

void CPpdMapper::MapMediaType(std::string_view option, CPtrArray<CCapability>& caps)
{
    MapNumberedOption("MediaType", option, m_nNextMediaTypeValue, "Envelope", L"ENVELOPE", m_defaultMediaType,
                      ctPaperType, caps);
}

// Numbers bins itself instead of using MapNumberedOption, because "None" is fixed at 0 and repeats
// use up a number. With the counter at 1, the options Bin1, Bin1, Bin2 give Bin1 the value 1, lose
// 2 on the repeat and give Bin2 the value 3.
void CPpdMapper::MapOutputBin(std::string_view option, CPtrArray<CCapability>& caps)
{
    std::string_view keyword = OptionKeyword(option);
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("JCLOutputBin"), caps);
    if (pCap == nullptr)
        return;
    // The counter moves for every bin but "None", also for one met before.
    int nValue = keyword == "None" ? 0 : m_nNextOutputBinValue++;
    CString strId = ItemIdOf(option);
    if (FindItem(pCap, strId) != nullptr)
        return;
    CCapabilityItem* pItem = NewNamedItem(pCap, strId);
    if (pItem == nullptr)
        return;
    AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
    AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(keyword));
    // The value is recorded only once the item is in the list, so a constraint cannot name a bin
    // that was not added.
    if (AppendItem(pCap, pItem))
        m_mapAssignedValues.RecordOptionValue("JCLOutputBin", keyword, nValue);
}

// Folds five resolution keywords into three quality items: "1200dpi" and "1200dpi_2" share the
// item Best. The values come from the "Quality:" keys, not from a counter.
void CPpdMapper::MapResolution(std::string_view option, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("Resolution"), caps);
    if (pCap == nullptr)
        return;
    static const struct
    {
        std::string_view keyword;
        const wchar_t* pszKey;
        const wchar_t* pszId;
        const wchar_t* pszDpi;
    } s_resolutions[] = {
        { "1200dpi", L"Quality:Best", L"Best", L"1200" },
        { "1200dpi_2", L"Quality:Best", L"Best", L"1200" },
        { "600dpi", L"Quality:Normal", L"Normal", L"600" },
        { "600dpi_2", L"Quality:Normal", L"Normal", L"600" },
        { "300dpi", L"Quality:Draft", L"Draft", L"300" },
    };
    std::string keyword(OptionKeyword(option));
    AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"Resolution"));
    for (const auto& r : s_resolutions) {
        if (keyword != r.keyword)
            continue;
        int nValue = FindOptionValue(CString(r.pszKey));
        CString strId(r.pszId);
        CCapabilityItem* pItem = FindItem(pCap, strId);
        // Remembered now because pItem is filled in below. An item found under this ID is already
        // in the list and must not be appended a second time.
        bool bNew = pItem == nullptr;
        if (bNew && (pItem = NewNamedItem(pCap, strId)) == nullptr)
            return;
        AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
        AddParamIfMissing(pItem, L"PPDKEYWORD", WideText(keyword));
        AddParamIfMissing(pItem, L"YRESOLUTION", CString(r.pszDpi));
        AddParamIfMissing(pItem, L"PUBLIC", CString(r.pszDpi));
        if (bNew && !AppendItem(pCap, pItem))
            return;
        std::string dots = keyword;
        // The default is held without "dpi", so "1200dpi_2" becomes "1200_2" before the
        // comparison. The find cannot fail, since the keyword equals a row of the table and each
        // row contains "dpi".
        dots.erase(dots.find("dpi"), 3);
        if (dots == m_defaultResolution)
            AddDefaultDevmodeItem(caps, pCap->GetID(), FormatInt(nValue));
        return;
    }
    // Any other resolution makes no choice: an item of value -1 would write 0xFFFF.
}

void CPpdMapper::MapInstalledMemory(std::string_view option, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctPrinterMemory), caps);
    if (pCap == nullptr)
        return;
    AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"InstalledMemory"));
    CString strId = ItemIdOf(option);
    CCapabilityItem* pItem = FindItem(pCap, strId);
    bool bNew = pItem == nullptr;
    if (bNew && (pItem = NewNamedItem(pCap, strId)) == nullptr)
        return;
    // "64MB" is 64: the unit is two letters.
    std::string_view keyword = OptionKeyword(option);
    AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(keyword));
    // The size test matters because the subtraction is unsigned: for a single letter it would wrap
    // round and let the whole text through. A keyword of two letters or fewer gives an empty
    // VALUE.
    AddParamIfMissing(pItem, L"VALUE",
                      keyword.size() >= 2 ? StoredText(keyword.substr(0, keyword.size() - 2)) : CString());
    if (bNew)
        AppendItem(pCap, pItem);
}

void CPpdMapper::MapCoverKeyword(std::string_view mainKeyword, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctCoverPage), caps);
    const wchar_t* pszParam = L"PAPERSIZE";
    // The ending of the keyword selects the parameter, and anything that ends in neither "Source"
    // nor "Type" counts as a paper size. The length is tested first because a shorter keyword
    // would make the unsigned start position wrap and substr throw.
    if (mainKeyword.size() >= 6 && mainKeyword.substr(mainKeyword.size() - 6) == "Source")
        pszParam = L"PAPERSOURCE";
    else if (mainKeyword.size() >= 4 && mainKeyword.substr(mainKeyword.size() - 4) == "Type")
        pszParam = L"PAPERTYPE";
    AddParamIfMissing(pCap, pszParam, CString(L"TRUE"));
}

// Maintains two capabilities together: the list of installed-tray combinations, and the tray's own
// capability with its capacity choices. "False" means the tray is absent, so it is only recorded
// as 0 and creates neither.
void CPpdMapper::MapOptionalTray(std::string_view mainKeyword, std::string_view option, CPtrArray<CCapability>& caps)
{
    std::string_view keyword = OptionKeyword(option);
    if (keyword == "False") {
        m_mapAssignedValues.RecordOptionValue(mainKeyword, keyword, 0);
        return;
    }
    CCapability* pSet = GetOrCreateCapability(GetCapabilityName(ctOptionalTray), caps);
    if (pSet == nullptr)
        return;
    if (FindItemByValue(pSet, 0) == nullptr)
        AddNewItem(pSet, CString(L"None"), CString(L"0"));
    // Counted after "None" has been put in place, so the number serves both as the value of the
    // next combination and as the count of those before it. With "None" and "Tray2" listed,
    // OptTray3 gets 2 and is constrained against 0 and 1.
    int nCombinations = pSet->m_aItems.m_nCount;
    // Decides whether a combination's name mentions tray 2, going by what has been mapped so far.
    // OptTray2 therefore has to be mapped before the higher trays for them to be named "Tray2,3"
    // and not "Tray 3".
    bool bTray2 = FindCapability(GetCapabilityName(ctOptionalTray2)) != nullptr;

    static const struct
    {
        std::string_view keyword;
        CapabilityType tray;
        const wchar_t* pszWithTray2;
        const wchar_t* pszWithoutTray2;
    } s_trays[] = {
        { "OptTray2", ctOptionalTray2, L"Tray2", L"Tray2" },
        { "OptTray3", ctOptionalTray3, L"Tray2,3", L"Tray 3" },
        { "OptTray4", ctOptionalTray4, L"Tray2,3,4", L"Tray 3,4" },
        { "OptTray5", ctOptionalTray5, L"Tray2,3,4,5", L"Tray 3,4,5" },
    };
    for (const auto& t : s_trays) {
        if (mainKeyword != t.keyword)
            continue;
        CCapability* pTray = GetOrCreateCapability(GetCapabilityName(t.tray), caps);
        if (pTray == nullptr)
            return;
        // The tray is unavailable while the installed-trays setting is one of the
        // combinations listed before its own.
        if (AddNewItem(pSet, CString(bTray2 ? t.pszWithTray2 : t.pszWithoutTray2), FormatInt(nCombinations))) {
            for (int i = 0; i < nCombinations; ++i)
                AddConstraintIfMissing(pTray, GetCapabilityName(ctOptionalTray), FormatInt(i));
        }
        // Capacity values start at 1, because 0 is what "False" records for the same main keyword.
        int nValue = pTray->m_aItems.m_nCount + 1;
        CCapabilityItem* pItem =
            AddNewItem(pTray, CString(keyword == "LCT" ? L"High Capacity" : L"Standard Capacity"), FormatInt(nValue));
        AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(keyword));
        m_mapAssignedValues.RecordOptionValue(mainKeyword, keyword, nValue);
        return;
    }
}
