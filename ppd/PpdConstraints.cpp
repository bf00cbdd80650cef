// UIConstraints and NonUIConstraints lines: each names two keyword/option pairs that
// cannot be used together, and becomes a rule on an item or a capability of the first.
#include "ppd/PpdMapper.h"

#include "model/Capability.h"

#include <memory>

namespace {

bool IsOneOf(const CString& text, std::initializer_list<const wchar_t*> words)
{
    for (const wchar_t* w : words) {
        if (text == w)
            return true;
    }
    return false;
}

// Only the exact names OptTray2 to OptTray6 match, "OptTray3" giving 3. *pnTray is written only on
// a match, so a caller that reads it after a false result sees its own starting value.
bool IsOptionalTray(const CString& keyword, int* pnTray)
{
    for (int n = 2; n <= 6; ++n) {
        CString tray;
        tray.Format(L"OptTray%d", n);
        if (keyword == tray) {
            *pnTray = n;
            return true;
        }
    }
    return false;
}

} // namespace

// Equal pairs hash alike because just the two compared strings go in. The factor 31 makes the
// order count, so (a, b) and (b, a) normally land apart.
size_t CPpdMapper::CRuleKeyHash::operator()(const std::pair<CString, CString>& key) const noexcept
{
    CStringHash hash;
    return hash(key.first) * 31 + hash(key.second);
}

// AssignedValue and the FindOptionValue lookups both take their keys from here, so a change of the
// key's shape reaches both.
CString CPpdMapper::MakeOptionKey(const CString& keyword, const CString& option)
{
    return AppendColon(keyword) + option;
}

bool CPpdMapper::AssignedValue(const CString& keyword, const CString& option, int* pnValue) const
{
    return m_mapAssignedValues.FindValue(MakeOptionKey(keyword, option), pnValue);
}

// Splits at the first blank and then removes every space, tab and line end from both halves.
// "Duplex True " gives Duplex and True; "Duplex " succeeds with an empty option; "Duplex" alone
// has no blank and fails. ImportConstraint relies on the difference between an empty option and a
// failure.
bool CPpdMapper::SplitKeywordOption(std::string_view text, CString& keyword, CString& option)
{
    size_t nBlank = FindBlank(text, 0);
    if (nBlank == std::string_view::npos)
        return false;
    auto clean = [](std::string_view part) {
        std::string s(part);
        for (char c : { ' ', '\t', '\n', '\r' })
            RemoveChar(s, c);
        return WideText(s);
    };
    keyword = clean(text.substr(0, nBlank));
    option = clean(text.substr(nBlank + 1));
    return !keyword.IsEmpty();
}

// The index of a holder is built the first time the holder is asked about, and lookups then go
// through the index instead of the list. A rule put into the holder later by any way but
// AppendConstraint would not be found. The index keeps plain pointers to rules that stay in the
// holder's list.
CConstraint* CPpdMapper::FindConstraint(CConstraintSupport* pHolder, const CString& strName, const CString& strValue)
{
    if (pHolder == nullptr)
        return nullptr;
    // try_emplace reports through result.second whether the holder is new here; only then is its
    // list walked, even if that list turns out empty.
    auto result = m_ruleIndexes.try_emplace(pHolder);
    auto& rules = result.first->second;
    if (result.second) {
        // The rules the holder had before the mapper met it; the first of a pair wins.
        for (int i = 0; i < pHolder->m_aConstraints.m_nCount; ++i) {
            CConstraint* c = pHolder->m_aConstraints.m_pData[i];
            rules.emplace(std::make_pair(c->GetName(), c->GetParamValue(CString(L"VALUE"))), c);
        }
    }
    auto it = rules.find(std::make_pair(strName, strValue));
    return it == rules.end() ? nullptr : it->second;
}

// Does not look for a duplicate; the callers do that first, and pHolder must not be null. Null
// comes back when the list is full or memory runs out. The second case also sets m_bOutOfMemory,
// which Convert turns into its result at the end.
CConstraint* CPpdMapper::AppendConstraint(CConstraintSupport* pHolder, const CString& strName,
                                          const CString& strValue)
{
    // The packed form counts list elements in 16 bits, so a rule past 65,535 would make the list
    // impossible to pack.
    if (pHolder->m_aConstraints.m_nCount >= kMaxPackedListCount) {
        NoteLimit();
        return nullptr;
    }
    std::unique_ptr<CConstraint> p(new (std::nothrow) CConstraint(strName, strValue, 0));
    if (p == nullptr) {
        m_bOutOfMemory = true;
        return nullptr;
    }
    // FindConstraint builds its keys from this parameter when it indexes a holder, so a rule
    // without it would be filed under the wrong value.
    AddParamIfMissing(p.get(), L"VALUE", strValue);
    FindConstraint(pHolder, strName, strValue);   // indexes the rules the holder had
    if (!pHolder->m_aConstraints.Add(p.get())) {
        m_bOutOfMemory = true;
        return nullptr;
    }
    m_ruleIndexes[pHolder].emplace(std::make_pair(strName, strValue), p.get());
    return p.release();
}

// Null means that nothing was added: no holder, the pair is already there, or the append failed.
// Repeated constraint lines therefore leave one rule.
CConstraint* CPpdMapper::AddConstraintIfMissing(CConstraintSupport* pHolder, const CString& strName,
                                                const CString& strValue)
{
    if (pHolder == nullptr || FindConstraint(pHolder, strName, strValue) != nullptr)
        return nullptr;
    return AppendConstraint(pHolder, strName, strValue);
}

// Every custom paper shares the value "256" and is told apart only by CUSTOMPAPER. A holder thus
// has one such rule for each name, and the first custom paper met keeps it.
void CPpdMapper::AddCustomPaperConstraint(CConstraintSupport* pHolder, const CString& strName, int nCustomPaper)
{
    const CString strCustom(L"256");
    if (FindConstraint(pHolder, strName, strCustom) != nullptr)
        return;
    CConstraint* c = AppendConstraint(pHolder, strName, strCustom);
    AddParamIfMissing(c, L"CUSTOMPAPER", FormatInt(nCustomPaper));
}

// Takes the text after each of the first two asterisks as a keyword/option pair; "*Duplex True
// *MediaType Thick" gives Duplex/True and MediaType/Thick. The keywords then choose between a rule
// on one item and a rule on the whole capability. The first matching branch wins, so the broad
// ones must stay last, and a pair that no branch takes adds nothing.
void CPpdMapper::ImportConstraint(std::string_view value, CPtrArray<CCapability>&)
{
    size_t nFirst = value.find('*');
    if (nFirst == std::string_view::npos)
        return;
    size_t nSecond = value.find('*', nFirst + 1);
    if (nSecond == std::string_view::npos)
        return;
    CString k1, o1, k2, o2;
    if (!SplitKeywordOption(value.substr(nFirst + 1, nSecond - nFirst - 1), k1, o1) ||
        !SplitKeywordOption(value.substr(nSecond + 1), k2, o2))
        return;
    // Without an option there is no item to hold the rule, so it goes on the whole capability of
    // the first keyword.
    if (o1.IsEmpty()) {
        AddCapabilityConstraint(k1, o1, k2, o2);
        return;
    }
    // These options are found by their assigned number, and one without a number is dropped. The
    // return comes either way, so InputSlot and JCLRET never reach the branches below.
    int nAssigned = 0;
    if (k1 == L"InputSlot" || k1 == L"JCLRET" ||
        (k1 == L"MediaType" && (k2 == L"VRDPageSize" || k2 == L"CustomPageSize"))) {
        if (AssignedValue(k1, o1, &nAssigned))
            AddItemConstraint(k1, nAssigned, k2, o2);
        return;
    }

    int nLow = 0, nHigh = 0;
    // Only the lower tray carries the rule: OptTray2 against OptTray3 is taken here, while
    // OptTray3 against OptTray2 fails the test and matches no later branch.
    if (IsOptionalTray(k1, &nLow) && IsOptionalTray(k2, &nHigh) && nLow < nHigh) {
        // The higher tray's option (any, for "False") against the lower tray's item.
        CCapability* pLow = FindCapability(FindKeywordCapabilityName(k1));
        CCapability* pHigh = FindCapability(FindKeywordCapabilityName(k2));
        if (pLow == nullptr || pHigh == nullptr)
            return;
        bool bFalse = o2 == L"False";
        CCapabilityItem* pHighItem = nullptr;
        // For "False" the first item will do, since it only shows that the higher tray has items;
        // the rule then gets "0". Otherwise the item must carry o2 as its PPDKEYWORD, and its
        // VALUE goes into the rule.
        for (int i = 0; i < pHigh->m_aItems.m_nCount && pHighItem == nullptr; ++i) {
            CCapabilityItem* p = pHigh->m_aItems.m_pData[i];
            if (bFalse || p->GetParamValue(CString(L"PPDKEYWORD")) == o2)
                pHighItem = p;
        }
        if (pHighItem == nullptr)
            return;
        for (int i = 0; i < pLow->m_aItems.m_nCount; ++i) {
            CCapabilityItem* p = pLow->m_aItems.m_pData[i];
            if (p->GetParamValue(CString(L"PPDKEYWORD")) == o1) {
                AddConstraintIfMissing(p, FindKeywordCapabilityName(k2),
                                       bFalse ? CString(L"0") : pHighItem->GetParamValue(CString(L"VALUE")));
                return;
            }
        }
        return;
    }

    // A negative result counts as no value, which is why the code below then tries the assigned
    // numbers.
    auto v = [this](const CString& k, const CString& o) { return FindOptionValue(MakeOptionKey(k, o)); };
    auto valueText = [&](const CString& k, const CString& o) { return FormatInt(v(k, o)); };
    bool bPaper2 = IsPaperKeyword(k2);
    bool bDuplexOnly = k2 == L"VRDReverseDuplex" || k2 == L"DuplexUnit";
    if (IsOneOf(k1, { L"StapleLocation", L"VRDOffSet", L"JCLPunch" }) && (bPaper2 || k2 == L"MediaType")) {
        // o2 goes on as text, because AddItemConstraint itself turns paper and media names into
        // numbers.
        AddItemConstraint(k1, v(k1, o1), k2, o2);
    } else if (k1 == L"JCLOutputBin" && (k2 == L"VRDPageSize" || k2 == L"MediaType")) {
        if (AssignedValue(k1, o1, &nAssigned))
            AddItemConstraint(k1, nAssigned, k2, o2);
    } else if (k1 == L"JCLOutputBin" &&
               (bPaper2 || IsOneOf(k2, { L"Finisher", L"LayoutOptions", L"Scaling", L"JCLBookletFinishing", L"Duplex",
                                         L"InputSlot", L"OptInnerOutputBin", L"JCLOutputMode", L"JCLPunch",
                                         L"StapleLocation" }))) {
        if (!AssignedValue(k1, o1, &nAssigned))
            return;
        // A paper keeps its name for AddItemConstraint to translate. Any other option becomes a
        // number here: its option value first, its assigned number only when that is negative.
        CString x = o2;
        if (!bPaper2) {
            int n2 = v(k2, o2);
            int nAssigned2 = 0;
            if (n2 < 0 && AssignedValue(k2, o2, &nAssigned2))
                n2 = nAssigned2;
            x = FormatInt(n2);
        }
        AddItemConstraint(k1, nAssigned, k2, x);
    } else if ((k1 == L"JCLStaplePosition" && (k2 == L"Finisher" || k2 == L"StapleLocation")) ||
               (k1 == L"StapleLocation" && k2 == L"Finisher")) {
        AddItemConstraint(k1, v(k1, o1), k2, valueText(k2, o2));
    } else if (k1 == L"JCLPunch" && k2 == L"OptPunch") {
        // Against "None" the rule covers all of JCLPunch, whatever o1 says; any other unit
        // restricts just the item of o1.
        if (o2 == L"None")
            AddCapabilityConstraint(k1, o1, k2, o2);
        else
            AddItemConstraint(k1, v(k1, o1), k2, valueText(k2, o2));
    } else if (k1 == L"OptPunch" && k2 == L"Finisher") {
        if (IsOneOf(o2, { L"None", L"MPFinisher", L"MPFinisher2" }))
            AddCapabilityConstraint(k1, o1, k2, o2);
    } else if (k1 == L"JCLSortOptions" && k2 == L"Finisher") {
        AddItemConstraint(k1, v(k1, o1), k2, valueText(k2, o2));
    } else if (k1 == L"Quality") {
        if (!bDuplexOnly)
            AddItemConstraint(k1, v(k1, o1), k2, bPaper2 ? o2 : valueText(k2, o2));
    } else if (IsOneOf(k1, { L"Duplex", L"JCLSeparatorsOption", L"StapleLocation", L"VRDOffSet", L"OutputBin",
                             L"JCLSortOptions", L"JCLPunch", L"JCLOutputBin", L"JCLOutputMode" }) ||
               (k1 == L"JCLGlossyPrinting" && k2 != L"Duplex")) {
        // StapleLocation, JCLPunch, JCLOutputBin and JCLSortOptions get here only with second
        // keywords that no earlier branch took.
        if (!bDuplexOnly)
            AddCapabilityConstraint(k1, o1, k2, o2);
    }
}

// Puts the rule on the item of k1 whose value is v1. The rule's name comes from k2 and its value
// from o2, translated according to the kind of keyword. Without such an item nothing is added.
void CPpdMapper::AddItemConstraint(const CString& k1, int v1, const CString& k2, const CString& o2)
{
    CCapability* pCap = FindCapability(FindKeywordCapabilityName(k1));
    CCapabilityItem* pItem = FindItemByValue(pCap, v1);
    if (pItem == nullptr)
        return;
    CString t = k2 == L"VRDPageSize" ? CString(L"PaperDimension") : k2;
    CString strName = FindKeywordCapabilityName(t);
    // The name must be settled while t still ends in SEF or LEF. Afterwards the custom forms fold
    // into CustomPageSize, the keyword under which their assigned numbers are looked up below.
    if (t == L"VRDPageSizeSEF" || t == L"CustomPageSizeSEF")
        strName = GetCapabilityName(ctPaperSizeSEF);
    else if (t == L"VRDPageSizeLEF" || t == L"CustomPageSizeLEF")
        strName = GetCapabilityName(ctPaperSizeLEF);
    if (t == L"CustomPageSizeSEF" || t == L"CustomPageSizeLEF")
        t = L"CustomPageSize";

    CString x = o2;
    int nAssigned = 0;
    if (IsOneOf(t, { L"PageSize", L"PageRegion", L"ImageableArea", L"PaperDimension", L"VRDPageSize",
                     L"VRDPageSizeSEF", L"VRDPageSizeLEF" })) {
        // A custom size with an assigned number becomes a "256" rule and is finished. Without one,
        // its text stays as the value.
        if (o2.Find(L"CustomSize") >= 0) {
            if (AssignedValue(CString(L"VRDPageSize"), o2, &nAssigned)) {
                AddCustomPaperConstraint(pItem, strName, nAssigned);
                return;
            }
        } else {
            auto form = m_mapPaperFormIds.find(o2);
            // A paper without a form number gives "-1". Several such papers on one item share a
            // single rule, since name and value are then the same.
            x = form != m_mapPaperFormIds.end() ? FormatInt(form->second) : CString(L"-1");
        }
    } else if (IsOneOf(t, { L"MediaType", L"CustomPageSize", L"OptTray2", L"OptTray3", L"OptTray4", L"OptTray5",
                            L"OptTray6" })) {
        // An option without an assigned number keeps its text as the rule's value.
        if (AssignedValue(t, o2, &nAssigned))
            x = FormatInt(nAssigned);
    }
    if (strName == L"CustomPaper")
        strName = GetCapabilityName(ctPaperSize);
    AddConstraintIfMissing(pItem, strName, x);
}

// The first option is ignored, so the rule binds every item of k1's capability. Unlike
// AddItemConstraint, this adds no rule when the second option has no number, except for a custom
// paper.
void CPpdMapper::AddCapabilityConstraint(const CString& k1, const CString&, const CString& k2In, const CString& o2)
{
    CString k2 = k2In == L"PageSize" || k2In == L"VRDPageSize" ? CString(L"PaperDimension") : k2In;
    CCapability* pCap = FindCapability(FindKeywordCapabilityName(k1));
    if (pCap == nullptr)
        return;
    CString strName = KeywordToCapabilityName(k2);
    if (strName == L"CustomPaper")
        strName = GetCapabilityName(ctPaperSize);
    if (k2 == L"PageRegion" || k2 == L"ImageableArea")
        return;
    int nValue = FindOptionValue(MakeOptionKey(k2, o2));
    int nAssigned = 0;
    // The sources are tried in order: option value, assigned number, then for JCLGlossyPrinting
    // the word itself, "True" giving 1 and anything else 0. Last, a CustomSize option is looked up
    // under VRDPageSize and gets a custom paper rule.
    if (nValue < 0) {
        if (AssignedValue(k2, o2, &nAssigned)) {
            nValue = nAssigned;
        } else if (k2 == L"JCLGlossyPrinting") {
            nValue = o2 == L"True" ? 1 : 0;
        } else {
            if (o2.Find(L"CustomSize") >= 0 && AssignedValue(CString(L"VRDPageSize"), o2, &nAssigned))
                AddCustomPaperConstraint(pCap, strName, nAssigned);
            return;
        }
    }
    if (nValue < 0)
        return;
    AddConstraintIfMissing(pCap, strName, FormatInt(nValue));
}
