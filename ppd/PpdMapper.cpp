/*
 * Holds the mapper's table lookups, its find-or-add layer over capabilities, items and parameters,
 * and the builders for defaults, OpenUI blocks, UI options and the derived colour and cover
 * features. A builder turns a keyword into a capability name, finds that capability or appends it
 * to the caller's array, then adds items to it. Item finds use per-capability indexes, which
 * follow only changes made through AppendItem and AddParamIfMissing, so items must be added that
 * way. A failed step yields null or false, which the helpers accept as input; memory failures and
 * reached limits are also kept in member flags.
 */
#include "ppd/PpdMapper.h"

#include "configurator/IConfigurator.h"
#include "foundation/Trace.h"
#include "model/Capability.h"
#include "model/Serializable.h"
#include "ppd/PpdKeywords.h"
#include "ppd/PsFontNames.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>

namespace {

// Built on the first call and shared afterwards, so that the frequent checks for "VALUE" need no
// new string each time.
const CString& ValueName()
{
    static const CString s_strValue(L"VALUE");
    return s_strValue;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool IsOneOf(const CString& text, std::initializer_list<const wchar_t*> words)
{
    for (const wchar_t* w : words) {
        if (text == w)
            return true;
    }
    return false;
}

// Converting a double outside the range of int is undefined in C++, so the limits are tested
// before the cast.
int ClampToInt(double d)
{
    // True for NaN alone, which would pass both range tests below and reach the cast.
    if (d != d)
        return 0;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);   // truncates toward zero
}

} // namespace

CPpdMapper::CPpdMapper(IConfigurator* pOwner, const CString& strPath)
    : m_strPath(strPath), m_pOwner(pOwner), m_nNextFontValue(0), m_nNextOutputBinValue(1),
      m_nNextMediaTypeValue(256), m_nNextInputSlotValue(257), m_nInstallableBlock(0),
      m_bInInstallableGroup(FALSE), m_bInInstallableUI(FALSE), m_nInstallableId(0), m_bLimitTraced(false),
      m_bOutOfMemory(false), m_pForms(nullptr)
{
}

CPpdMapper::~CPpdMapper() {}

// Table lookups

int CPpdMapper::FindOptionValue(const CString& key) const
{
    return FindPpdOptionValue(key);
}

CString CPpdMapper::FindFontName(const CString& psFontName) const
{
    return FindPsFontName(psFontName);
}

// An unknown keyword goes through as ctNone; the builders test the resulting name for empty and
// skip such keywords.
CString CPpdMapper::FindKeywordCapabilityName(const CString& keyword) const
{
    return GetCapabilityName(FindPpdKeywordId(keyword));
}

CString CPpdMapper::AppendColon(const CString& text)
{
    return text + L':';
}

CString CPpdMapper::KeywordToCapabilityName(const CString& keyword) const
{
    return FindKeywordCapabilityName(keyword);
}

CString CPpdMapper::KeywordToCapabilityName(std::string_view keyword) const
{
    return FindKeywordCapabilityName(WideText(keyword));
}

// Texts and numbers

CString CPpdMapper::WideText(std::string_view text)
{
    // The length is passed because a string_view need not end in a zero.
    return CString(text.data(), static_cast<int>(text.size()));
}

CString CPpdMapper::StoredText(std::string_view text)
{
    // A code unit takes one to four bytes in every ANSI code page: converting no more
    // than this keeps a huge text from being converted whole only to be cut.
    constexpr size_t kMaxBytes = 4 * static_cast<size_t>(kMaxPackedStringLength);
    // A cut made before the conversion counts too, even if the converted text then fits the limit
    // exactly.
    bool bCut = text.size() > kMaxBytes;
    CString str = WideText(text.substr(0, std::min(text.size(), kMaxBytes)));
    if (str.GetLength() > kMaxPackedStringLength) {
        str = str.Left(kMaxPackedStringLength);
        bCut = true;
    }
    if (bCut)
        NoteLimit();
    return str;
}

void CPpdMapper::NoteLimit()
{
    if (m_bLimitTraced)
        return;
    // Set before the trace, and not reset here: a file that passes the limits many times gives one
    // message.
    m_bLimitTraced = true;
    LogMessage(L"CPpdMapper: '%s': lists are kept to %d entries and texts to %d characters, the rest is left out",
               m_strPath.GetString(), kMaxPackedListCount, kMaxPackedStringLength);
}

// Example: in "Tray1/Upper Tray:x" the slash is at 5 and the colon at 16, so 10 characters from
// position 6 give "Upper Tray". A colon before the slash is ignored, because the search for it
// starts behind the slash.
std::string CPpdMapper::GetTranslation(std::string_view text)
{
    size_t nSlash = text.find('/');
    if (nSlash == std::string_view::npos)
        return std::string();
    size_t nColon = text.find(':', nSlash + 1);
    size_t nCount = nColon == std::string_view::npos ? std::string_view::npos : nColon - nSlash - 1;
    return std::string(text.substr(nSlash + 1, nCount));
}

CString CPpdMapper::GetTranslationW(std::string_view text)
{
    return StoredText(GetTranslation(text));
}

// Example: "*PageSize/Media Size" has its star at 0 and its slash at 9, so 8 characters from
// position 1 give "PageSize". Without a star the keyword starts at position 0.
CString CPpdMapper::GetMainKeyword(std::string line)
{
    size_t nStar = line.find('*');
    size_t nStart = nStar == std::string::npos ? 0 : nStar + 1;
    size_t nSlash = line.find('/', nStart);
    size_t nCount = nSlash == std::string::npos ? std::string::npos : nSlash - nStart;
    return WideText(std::string_view(line).substr(nStart, nCount));
}

// Does not look at the characters it drops; the caller must know that the text is quoted.
void CPpdMapper::StripQuotes(std::string& text)
{
    if (text.size() < 2)
        text.clear();
    else
        text = text.substr(1, text.size() - 2);
}

void CPpdMapper::StripTranslation(std::string& entry)
{
    size_t nSlash = entry.find('/');
    if (nSlash != std::string::npos)
        entry.erase(nSlash);
}

CString CPpdMapper::ItemIdOf(std::string_view entry)
{
    // An option without a translation is named by its keyword: with the empty id every
    // such option of a feature would collapse into one item.
    std::string translation = GetTranslation(entry);
    if (!translation.empty())
        return StoredText(translation);
    // Also reached for an entry such as "Upper/", whose translation is empty: the id is then
    // "Upper". Without a slash, find gives npos and substr keeps the whole entry.
    return StoredText(entry.substr(0, entry.find('/')));
}

CString CPpdMapper::FormatInt(int n)
{
    CString str;
    str.Format(L"%d", n);
    return str;
}

// A space wins over a tab that stands before it: "a\tb c" searched from 0 gives 3, not 1.
size_t CPpdMapper::FindBlank(std::string_view text, size_t nStart)
{
    if (nStart >= text.size())
        return std::string_view::npos;
    size_t n = text.find(' ', nStart);
    if (n == std::string_view::npos)
        n = text.find('\t', nStart);
    return n;
}

// The copy supplies the ending zero that strtoll needs. Text without a leading number reads as 0,
// and strtoll itself saturates beyond 64 bits, so the clamp below still yields the right limit.
int CPpdMapper::ParseInt(std::string_view text)
{
    std::string copy(text);
    long long n = std::strtoll(copy.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

double CPpdMapper::ParseDouble(std::string_view text)
{
    std::string copy(text);
    double d = std::strtod(copy.c_str(), nullptr);
    // A number too large for a double comes back from strtod as infinity and therefore reads as 0,
    // not as a limit.
    return std::isfinite(d) ? d : 0.0;
}

CString CPpdMapper::PointsToDeviceUnits(std::string_view number, bool bMetric)
{
    // Example: "595" metric is 595 * 254 / 72 = 2099.03, stored as "2099"; "612" otherwise is 612
    // * 300 / 72 = "2550". Dividing by 72.0 keeps the arithmetic in floating point until
    // ClampToInt truncates.
    return FormatInt(ClampToInt(ParseDouble(number) * (bMetric ? 254 : 300) / 72.0));
}

void CPpdMapper::RemoveChar(std::string& text, char ch)
{
    // remove only moves the kept characters forward; erase then drops the leftover tail.
    text.erase(std::remove(text.begin(), text.end(), ch), text.end());
}

// Keyword sets

bool CPpdMapper::IsPaperKeyword(const CString& keyword)
{
    return IsOneOf(keyword, { L"PageSize", L"PageRegion", L"ImageableArea", L"PaperDimension", L"CustomPageSize",
                              L"VRDPageSize", L"VRDPageSizeSEF", L"VRDPageSizeLEF", L"CustomPageSizeLEF",
                              L"CustomPageSizeSEF" });
}

bool CPpdMapper::IsCoverSourceKeyword(const CString& keyword)
{
    // MapOpenUI uses this set to keep these keywords from getting a capability of their own.
    return IsOneOf(keyword, { L"PaperPolicy", L"JCLFrontCoverSource", L"JCLFrontCoverType",
                              L"JCLFrontBackCoverSource", L"JCLFrontBackCoverType", L"JCLSeparatorsSource",
                              L"JCLBackCoverSource", L"JCLBackCoverType" });
}

bool CPpdMapper::IsBooleanKeyword(std::string_view keyword)
{
    // MapDefaultKeyword stores the defaults of these keywords as TRUE or FALSE instead of looking
    // up an option number.
    return IsOneOf(keyword, { "ColorDevice", "DuplexUnit", "PrinterHardDisk", "JCLDarkenText", "Collate",
                              "JCLPaperCurl", "VRDPassthrough", "JCLBanner", "JCLCopySetNumbering",
                              "JCLSkipBlankPages", "JCLBlackOptimization", "JCLGlossyPrinting" });
}

bool CPpdMapper::IsMetricPaper(std::string_view paper)
{
    // Whole names only: "A4" matches, while a longer name that starts with "A4" does not.
    return IsOneOf(paper, { "A3", "A4", "A5", "B4-JIS", "B5-JIS", "EnvDL", "EnvC5", "EnvC6", "B4", "B5-ISO", "A6" });
}

// Capabilities and parameters

CCapability* CPpdMapper::FindCapability(const CString& strName) const
{
    // Knows just the capabilities made by this mapper; those the caller's array held before are
    // not searched.
    auto it = m_mapCapabilities.find(strName);
    return it == m_mapCapabilities.end() ? nullptr : it->second;
}

// The one place here that makes capabilities. The new object stays with the unique_ptr until the
// array has taken it, so a failure deletes it, and only then is its name registered. The map
// therefore holds no null and no capability that the array refused.
CCapability* CPpdMapper::GetOrCreateCapability(const CString& strName, CPtrArray<CCapability>& caps)
{
    if (CCapability* pCap = FindCapability(strName))
        return pCap;
    std::unique_ptr<CCapability> pNew(new (std::nothrow) CCapability(strName));
    if (pNew == nullptr) {
        m_bOutOfMemory = true;
        return nullptr;
    }
    InitCapability(pNew.get());
    // A capability the array did not take would belong to nobody: it is not kept.
    if (!caps.Add(pNew.get())) {
        m_bOutOfMemory = true;
        return nullptr;
    }
    CCapability* pCap = pNew.release();
    m_mapCapabilities.emplace(strName, pCap);
    return pCap;
}

int CPpdMapper::InitCapability(CCapability* pCap)
{
    if (pCap == nullptr)
        return 0;
    // Parameters already present stay as they are, because both adds go through AddParamIfMissing.
    AddParamIfMissing(pCap, L"ID", pCap->GetID());
    AddParamIfMissing(pCap, L"VALUE", CString(L"TRUE"));
    return 1;
}

// The first value set for a name wins; later calls leave it alone. A null target is accepted, so
// callers can pass on the result of a failed find or create without testing it.
bool CPpdMapper::AddParamIfMissing(CParameterSupport* pTarget, const wchar_t* pszName, const CString& strValue)
{
    if (pTarget == nullptr)
        return false;
    CString strName(pszName);
    if (pTarget->FindParam(strName) != nullptr)
        return false;
    if (pTarget->m_aParams.m_nCount >= kMaxPackedListCount) {
        NoteLimit();
        return false;
    }
    // The target takes ownership only when Add succeeds; until the release below, p deletes the
    // parameter on failure.
    std::unique_ptr<CParameter> p(new CParameter(strName, strValue));
    if (!pTarget->Add(p.get())) {
        m_bOutOfMemory = true;
        return false;
    }
    p.release();
    // An item that was appended without "VALUE" is indexed as reading 0. Now that it has a value
    // it must move to the value index, or FindItemByValue would go on returning it for 0 and miss
    // its real value. Capabilities, and items not appended yet, are not in m_unvaluedItems and
    // need nothing.
    if (strName == ValueName()) {
        auto it = m_unvaluedItems.find(pTarget);
        if (it != m_unvaluedItems.end()) {
            // Capability and position are copied out first, because erasing the entry invalidates
            // the iterator.
            CCapability* pCap = it->second.first;
            int nPosition = it->second.second;
            m_unvaluedItems.erase(it);
            CItemIndex& index = IndexOf(pCap);
            index.unvalued.erase(nPosition);
            // The stored position is still right because items are only ever appended, so none
            // changes its place.
            IndexValue(index, nPosition, pCap->m_aItems.m_pData[nPosition]);
        }
    }
    return true;
}

// Item indexes

CPpdMapper::CItemIndex& CPpdMapper::IndexOf(CCapability* pCap)
{
    // try_emplace leaves an existing index untouched, and its second result is true only when the
    // index was created just now. The returned reference stays valid when other capabilities get
    // indexes later, since unordered_map does not move its elements.
    auto result = m_itemIndexes.try_emplace(pCap);
    CItemIndex& index = result.first->second;
    if (result.second) {
        // Items the capability had before the mapper met it.
        for (int i = 0; i < pCap->m_aItems.m_nCount; ++i) {
            CCapabilityItem* pItem = pCap->m_aItems.m_pData[i];
            if (pItem != nullptr)
                IndexItem(pCap, index, i, pItem);
        }
    }
    return index;
}

void CPpdMapper::IndexItem(CCapability* pCap, CItemIndex& index, int nPosition, CCapabilityItem* pItem)
{
    // emplace keeps an existing entry. Items are indexed in list order, so the first item of a
    // repeated id remains the one found.
    index.byId.emplace(pItem->m_strId, pItem);
    if (pItem->FindParam(ValueName()) != nullptr) {
        IndexValue(index, nPosition, pItem);
    } else {
        index.unvalued.insert(nPosition);
        // Lets AddParamIfMissing, which sees only the parameter holder, find its way back to the
        // capability and the position.
        m_unvaluedItems[pItem] = std::make_pair(pCap, nPosition);
    }
}

// Keeps the item with the lowest position for each value. Items can get their value late and so
// arrive out of order: if position 2 is indexed with 5 and position 0 then gets 5 as well, the
// entry changes to position 0.
void CPpdMapper::IndexValue(CItemIndex& index, int nPosition, CCapabilityItem* pItem)
{
    auto result = index.byValue.emplace(pItem->GetIntValue(), std::make_pair(nPosition, pItem));
    if (!result.second && nPosition < result.first->second.first)
        result.first->second = std::make_pair(nPosition, pItem);
}

CCapabilityItem* CPpdMapper::FindItem(CCapability* pCap, const CString& strId)
{
    if (pCap == nullptr)
        return nullptr;
    CItemIndex& index = IndexOf(pCap);
    auto it = index.byId.find(strId);
    return it == index.byId.end() ? nullptr : it->second;
}

// Gives the same answer as a walk through the list from the front. For 0 there are two candidates,
// the first item valued 0 and the first without "VALUE", and the lower position wins: a valued 0
// at position 3 loses to an unvalued item at position 1.
CCapabilityItem* CPpdMapper::FindItemByValue(CCapability* pCap, int nValue)
{
    if (pCap == nullptr)
        return nullptr;
    CItemIndex& index = IndexOf(pCap);
    // With no valued match, INT_MAX lets the position of any unvalued item win the comparison
    // below.
    int nBest = INT_MAX;
    CCapabilityItem* pBest = nullptr;
    auto it = index.byValue.find(nValue);
    if (it != index.byValue.end()) {
        nBest = it->second.first;
        pBest = it->second.second;
    }
    if (nValue == 0 && !index.unvalued.empty() && *index.unvalued.begin() < nBest)
        pBest = pCap->m_aItems.m_pData[*index.unvalued.begin()];
    return pBest;
}

// The caller owns the result until it hands it to AppendItem.
CCapabilityItem* CPpdMapper::NewItem(const CString& strId, const CString& strName)
{
    CCapabilityItem* pItem = new (std::nothrow) CCapabilityItem(strId, strName);
    if (pItem == nullptr)
        m_bOutOfMemory = true;
    return pItem;
}

CCapabilityItem* CPpdMapper::NewNamedItem(CCapability* pCap, const CString& strId)
{
    // Asked before the item is named and made, so a full list costs neither the owner's
    // translation nor an allocation. It also catches a null capability before GetID is called.
    if (!CanAppendItem(pCap))
        return nullptr;
    return NewItem(strId, GetItemDisplayName(pCap->GetID(), strId));
}

CCapabilityItem* CPpdMapper::FindOrAppendItem(CCapability* pCap, const CString& strId, const CString& strName)
{
    if (CCapabilityItem* pFound = FindItem(pCap, strId))
        return pFound;
    if (!CanAppendItem(pCap))
        return nullptr;
    CCapabilityItem* pItem = NewItem(strId, strName);
    // A null item needs no test here: AppendItem answers false for it.
    return AppendItem(pCap, pItem) ? pItem : nullptr;
}

bool CPpdMapper::CanAppendItem(const CCapability* pCap)
{
    if (pCap == nullptr)
        return false;
    if (pCap->m_aItems.m_nCount >= kMaxPackedListCount) {
        NoteLimit();
        return false;
    }
    return true;
}

// Takes pItem in every case. After false the item is already deleted, so callers must not use it
// again.
bool CPpdMapper::AppendItem(CCapability* pCap, CCapabilityItem* pItem)
{
    std::unique_ptr<CCapabilityItem> pHeld(pItem);
    if (pItem == nullptr || !CanAppendItem(pCap))
        return false;
    // Fetched before the item is added: the first call for a capability indexes all items it has,
    // and the new one would otherwise be met there and again in IndexItem below.
    CItemIndex& index = IndexOf(pCap);
    if (!pCap->AddItem(pItem)) {
        m_bOutOfMemory = true;
        return false;
    }
    pHeld.release();
    IndexItem(pCap, index, pCap->m_aItems.m_nCount - 1, pItem);
    return true;
}

// Items

CString CPpdMapper::GetItemDisplayName(const CString& strCapId, const CString& strItemId) const
{
    if (m_pOwner == nullptr)
        return strItemId;
    // The buffer starts out zeroed and its last element is set to zero after the call, so the name
    // always ends within it and holds at most 255 characters.
    wchar_t szName[256] = {};
    m_pOwner->GetTranslation(szName, 256, strCapId, strItemId);
    szName[255] = L'\0';
    return CString(szName);
}

// Returns null for an id that exists already as well as for a failure, unlike MapOption and
// FindOrAppendItem, which return the existing item.
CCapabilityItem* CPpdMapper::AddNewItem(CCapability* pCap, const CString& strId, const CString& strValue)
{
    if (pCap == nullptr || FindItem(pCap, strId) != nullptr)
        return nullptr;
    CCapabilityItem* pItem = NewNamedItem(pCap, strId);
    if (pItem == nullptr)
        return nullptr;
    // Set before the append, so that the item goes straight into the value index.
    AddParamIfMissing(pItem, L"VALUE", strValue);
    return AppendItem(pCap, pItem) ? pItem : nullptr;
}

// Looks for the value, not the id, so an item of another name with the same value is returned
// unchanged. pszValue must be the decimal text of nValue, or a later call would not find the item
// by its number and would add it again.
CCapabilityItem* CPpdMapper::AddFixedItem(CCapability* pCap, const wchar_t* pszId, const wchar_t* pszValue,
                                          int nValue)
{
    if (pCap == nullptr || pszId == nullptr || pszValue == nullptr)
        return nullptr;
    if (CCapabilityItem* pFound = FindItemByValue(pCap, nValue))
        return pFound;
    CCapabilityItem* pItem = NewNamedItem(pCap, CString(pszId));
    if (pItem == nullptr)
        return nullptr;
    if (!AppendItem(pCap, pItem))
        return nullptr;
    // The item is already indexed as unvalued at this point; this add moves it to its real value.
    AddParamIfMissing(pItem, L"VALUE", CString(pszValue));
    return pItem;
}

// Holds one item per capability name, and the first default recorded for a name stays. An empty
// strValue also counts as recorded, since the parameter then exists. Null results pass through the
// chain without effect.
void CPpdMapper::AddDefaultDevmodeItem(CPtrArray<CCapability>& caps, const CString& strName,
                                       const CString& strValue)
{
    CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctDefaultDEVMODE), caps);
    CCapabilityItem* pItem = FindOrAppendItem(pCap, strName, CString());
    AddParamIfMissing(pItem, L"ID", strName);
    AddParamIfMissing(pItem, L"VALUE", strValue);
}

// Shortens entry to its option keyword even when it returns null. Example: "Duplex" with
// "DuplexTumble/Short Edge" looks up "Duplex:DuplexTumble"; if the table has it, the item gets the
// id "Short Edge", the table's number as VALUE and "DuplexTumble" as PPDKEYWORD.
CCapabilityItem* CPpdMapper::MapOption(CCapability* pCap, std::string_view mainKeyword, std::string& entry)
{
    // Must be read first, because the next statement cuts it out of entry.
    std::string translation = GetTranslation(entry);
    StripTranslation(entry);
    int nValue = FindOptionValue(AppendColon(WideText(mainKeyword)) + WideText(entry));
    // Options missing from the table, reported as -1, make no item.
    if (nValue < 0 || pCap == nullptr)
        return nullptr;
    CString strId = translation.empty() ? StoredText(entry) : StoredText(translation);
    if (CCapabilityItem* pFound = FindItem(pCap, strId))
        return pFound;
    CCapabilityItem* pItem = NewNamedItem(pCap, strId);
    if (pItem == nullptr)
        return nullptr;
    AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
    AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(entry));
    return AppendItem(pCap, pItem) ? pItem : nullptr;
}

void CPpdMapper::AddProtocolItems(CPtrArray<CCapability>& caps)
{
    if (CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctOutputProtocol), caps)) {
        // Named strings are needed because MapOption takes the entry by reference and shortens it.
        std::string ascii("ASCII/ASCII");
        MapOption(pCap, "Protocols", ascii);
        std::string binary("Binary/Binary");
        MapOption(pCap, "Protocols", binary);
    }
    AddDefaultDevmodeItem(caps, GetCapabilityName(ctOptionalTray), CString(L"0"));
}

// Only adds to memory items that exist already, so it has to run after they are made. The option
// name goes through StoredText to be cut the same way as a stored id.
void CPpdMapper::ApplyVmOptions(CPtrArray<CCapability>& caps)
{
    if (m_vmOptions.empty())
        return;
    CCapability* pCap = FindCapability(GetCapabilityName(ctPrinterMemory));
    if (pCap == nullptr)
        return;
    for (const auto& option : m_vmOptions) {
        if (CCapabilityItem* pItem = FindItem(pCap, StoredText(option.first)))
            AddParamIfMissing(pItem, L"AVAILABLEMEMORY", StoredText(option.second));
    }
}

// Defaults

void CPpdMapper::MapDefaultKeyword(std::string key, std::string value, CPtrArray<CCapability>& caps)
{
    // Drops the seven letters of "Default" without checking them: "DefaultDuplex" becomes
    // "Duplex", and a key of seven characters or fewer becomes empty.
    std::string keyword = key.size() > 7 ? key.substr(7) : std::string();
    if (keyword == "Resolution") {
        m_defaultResolution = value;
        // "600dpi" is kept as "600". ApplyDefaultResolution writes the text to the items later,
        // when they exist.
        size_t nDpi = m_defaultResolution.find("dpi");
        if (nDpi != std::string::npos)
            m_defaultResolution.erase(nDpi, 3);
        return;
    }
    if (keyword == "InputSlot") {
        m_defaultInputSlot = value;
        return;
    }
    if (keyword == "MediaType") {
        m_defaultMediaType = value;
        return;
    }
    if (keyword == "PaperDimension") {
        m_defaultPaperDimension = value;
        return;
    }
    if (IsOneOf(keyword, { "OptTray2", "OptTray3", "OptTray4", "OptTray5", "OptTray6" })) {
        // Each tray whose default is not "False" overwrites the one before, so the last of them in
        // the file is kept.
        if (value != "False") {
            m_defaultTrayKeyword = keyword;
            m_defaultTrayValue = value;
        }
        return;
    }
    // The defaults of these keywords are dropped on purpose before the capability below is made,
    // so they leave no trace in the result.
    if (IsOneOf(keyword, { "PageRegion", "PaperPolicy", "PageSize", "JCLFrontCoverType", "VRDReverseDuplex",
                           "LeadingEdge", "JCLBackCoverType", "ImageableArea", "JCLFrontCoverSource",
                           "JCLFrontBackCoverType", "JCLBackCoverSource", "JCLFrontBackCoverSource",
                           "JCLSeparatorsSource", "ColorSpace", "HalftoneType", "Font" }))
        return;

    // Comes before the name lookup: even a default of an unknown keyword brings this capability
    // into being.
    if (GetOrCreateCapability(GetCapabilityName(ctDefaultDEVMODE), caps) == nullptr)
        return;
    CString strName = KeywordToCapabilityName(keyword);
    if (strName.IsEmpty())
        return;
    CString strValue;
    // Any other word than these four leaves strValue empty; the default is still recorded, with an
    // empty VALUE.
    if (IsBooleanKeyword(keyword)) {
        if (value == "False" || value == "Off")
            strValue = L"FALSE";
        else if (value == "True" || value == "On")
            strValue = L"TRUE";
    } else if (keyword == "InstalledMemory") {
        // Cuts a two-character unit: "64MB" is stored as "64". A shorter value gives an empty
        // text.
        if (value.size() >= 2)
            strValue = StoredText(std::string_view(value).substr(0, value.size() - 2));
    } else {
        // The key has the form "Duplex:None"; when the table lacks it, the default is recorded
        // with an empty VALUE.
        int nValue = FindOptionValue(AppendColon(WideText(keyword)) + WideText(value));
        if (nValue >= 0)
            strValue = FormatInt(nValue);
    }
    AddDefaultDevmodeItem(caps, strName, strValue);
}

void CPpdMapper::ApplyDefaultResolution(CPtrArray<CCapability>& caps)
{
    // Needs the Quality items in place, because it marks those present now; an item that already
    // has PUBLIC keeps its own.
    if (m_defaultResolution.empty())
        return;
    CCapability* pCap = FindCapability(GetCapabilityName(ctQuality));
    if (pCap == nullptr)
        return;
    CString strResolution = StoredText(m_defaultResolution);
    for (int i = 0; i < pCap->m_aItems.m_nCount; ++i)
        AddParamIfMissing(pCap->m_aItems.m_pData[i], L"PUBLIC", strResolution);
}

// OpenUI blocks

void CPpdMapper::MapOpenUI(std::string option, CPtrArray<CCapability>& caps)
{
    CString keyword = GetMainKeyword(std::move(option));
    // These keywords end here without a capability of their own. Only the separator source leaves
    // a mark, a PAPERSOURCE parameter on the transparency separator.
    if (IsCoverSourceKeyword(keyword)) {
        if (keyword == L"JCLSeparatorsSource")
            AddParamIfMissing(GetOrCreateCapability(GetCapabilityName(ctTransparencySeparator), caps), L"PAPERSOURCE",
                              CString(L"TRUE"));
        return;
    }
    // Adds its fixed colour items as soon as the block opens, without waiting for an option line.
    if (keyword == L"VRDUserDefinedColor") {
        MapCoverAndColorOptions(caps, "VRDUserDefinedColor");
        return;
    }
    CString strName = KeywordToCapabilityName(keyword);
    if (strName.IsEmpty())
        return;
    CCapability* pCap = GetOrCreateCapability(strName, caps);
    // Sets a flag instead of PPDKEYWORD, so this keyword cannot take the place of the one that
    // names the capability. When several other keywords share a capability, the first one opened
    // is kept.
    if (keyword == L"VRDReverseDuplex")
        AddParamIfMissing(pCap, L"REVERSE", CString(L"TRUE"));
    else
        AddParamIfMissing(pCap, L"PPDKEYWORD", keyword);
}

void CPpdMapper::MapUIOption(CPtrArray<CCapability>& caps, std::string_view mainKeyword, std::string& entry)
{
    CString strName = KeywordToCapabilityName(mainKeyword);
    if (strName.IsEmpty())
        return;
    CCapability* pCap = GetOrCreateCapability(strName, caps);
    if (pCap == nullptr)
        return;
    if (mainKeyword == "JCLJobEncryption") {
        // Numbered in file order, never merged: each option is a key slot of its own.
        CString strId = ItemIdOf(entry);
        // The count before the append is the next free number, giving 0, 1, 2 and so on. An option
        // that could not be added uses up no number.
        int nValue = pCap->m_aItems.m_nCount;
        // Only after ItemIdOf has read the translation, which this removes.
        StripTranslation(entry);
        CCapabilityItem* pItem = NewNamedItem(pCap, strId);
        if (pItem == nullptr)
            return;
        AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
        AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(entry));
        AppendItem(pCap, pItem);
        return;
    }
    // Runs for each option line, but repeats add nothing because AddFixedItem finds the values
    // already there. Keywords outside its table have no effect.
    MapCoverAndColorOptions(caps, std::string(mainKeyword));
    MapOption(pCap, mainKeyword, entry);
}

// Gives a keyword's capability a fixed set of items, whatever options the file lists for it. Rows
// sharing a capability add up: front and back cover options together yield None, Front Cover and
// Back Cover, with None added once because its value 0 is found the second time.
void CPpdMapper::MapCoverAndColorOptions(CPtrArray<CCapability>& caps, std::string keyword)
{
    struct FixedItem
    {
        const wchar_t* pszId;
        const wchar_t* pszValue;
        int nValue;
    };
    struct FixedRow
    {
        const char* pszKeyword;
        CapabilityType capability;
        FixedItem items[3];
    };
    // Within one capability a number must mean the same in every row, since AddFixedItem merges by
    // value: 1 is "ICM Setting" in all the colour rows, while 2, 3 and 4 belong to different
    // features.
    static const FixedRow s_rows[] = {
        { "JCLRegionColor", ctAdjustmentColorMatching,
          { { L"Default", L"0", 0 }, { L"ICM Setting", L"1", 1 }, { L"Regional Table", L"3", 3 } } },
        { "VRDUserDefinedColor", ctAdjustmentColorMatching,
          { { L"Default", L"0", 0 }, { L"ICM Setting", L"1", 1 }, { L"User Defined Color", L"4", 4 } } },
        { "JCLRGB", ctAdjustmentColorMatching,
          { { L"Default", L"0", 0 }, { L"ICM Setting", L"1", 1 }, { L"RGB Color", L"2", 2 } } },
        { "JCLRGBSimulator", ctAdjustmentColorMatching,
          { { L"Default", L"0", 0 }, { L"ICM Setting", L"1", 1 }, { L"RGB Color", L"2", 2 } } },
        { "JCLFrontCoverOption", ctCoverPage, { { L"None", L"0", 0 }, { L"Front Cover", L"1", 1 } } },
        { "JCLBackCoverOption", ctCoverPage, { { L"None", L"0", 0 }, { L"Back Cover", L"2", 2 } } },
        { "JCLFrontBackCoverOption", ctCoverPage,
          { { L"None", L"0", 0 }, { L"Front and Back Cover", L"3", 3 } } },
    };
    for (const FixedRow& row : s_rows) {
        if (keyword != row.pszKeyword)
            continue;
        CCapability* pCap = GetOrCreateCapability(GetCapabilityName(row.capability), caps);
        if (pCap == nullptr)
            return;
        for (const FixedItem& item : row.items) {
            // Rows with two items have a zero-filled third entry, whose null id marks it as
            // absent.
            if (item.pszId != nullptr)
                AddFixedItem(pCap, item.pszId, item.pszValue, item.nValue);
        }
        return;
    }
}
