// Paper sizes of a PPD: paper items with their spooler form numbers, sizes in 1/300 inch,
// margins and flags, and the custom paper's limits in 0.1 mm.
#include "ppd/PpdMapper.h"

#include "gpd/FormsEnumerator.h"
#include "model/Capability.h"

#include <climits>
#include <cstdint>

namespace {

// Points to 1/300 inch, truncated: the margins subtract two such terms.
long long DeviceUnits(std::string_view number)
{
    // 612 points become 2550 units, and 595 points become 2479.17, cut to 2479. The limits are
    // applied while the number is still a double, because converting an out-of-range double to an
    // integer is undefined.
    double d = CPpdMapper::ParseDouble(number) * 300 / 72.0;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<long long>(d);
}

// Subtracts in 64 bits, where two int-sized operands cannot overflow, and only then limits the
// result to what FormatInt's int argument can hold.
CString Difference(long long a, long long b)
{
    long long d = a - b;
    if (d > INT_MAX)
        d = INT_MAX;
    if (d < INT_MIN)
        d = INT_MIN;
    return CPpdMapper::FormatInt(static_cast<int>(d));
}

// Whole millimetres of a length in points, in the unsigned arithmetic of the form keys.
uint32_t FormMillimetres(std::string_view points)
{
    // Rounds twice, first to tenths of a millimetre and then to whole ones: 612 points give 2159
    // tenths and then 216 mm, and 792 points give 2794 and then 279 mm. The form keys depend on
    // this exact rounding. Being unsigned, an oversized or negative input wraps round instead of
    // overflowing a signed int.
    uint32_t n = static_cast<uint32_t>(CPpdMapper::ParseInt(points));
    return ((n * 254u + 36u) / 72u + 5u) / 10u;
}

// The text between two separators; empty when the cut falls outside the text.
std::string_view Between(std::string_view text, size_t nFirst, size_t nEnd)
{
    // Guards substr, which throws when the start lies beyond the text, and the unsigned
    // subtraction, which would wrap if the end came first. An end beyond the text is harmless
    // because substr shortens it.
    if (nFirst >= text.size() || nEnd <= nFirst)
        return std::string_view();
    return text.substr(nFirst, nEnd - nFirst);
}

} // namespace

// Only stores the area; MapPaperDimension turns it into margins. It must therefore run before the
// dimension line of the same paper, or that paper gets no margins from that line. A later area for
// the same option replaces the earlier one.
void CPpdMapper::MapImageableArea(std::string option, std::string value)
{
    StripTranslation(option);
    StripQuotes(value);
    m_mapImageableAreas[option] = value;
}

// Identifies a paper by its size and not by its name: the dimensions in millimetres form a key
// that is looked up among the spooler's forms. A paper without a matching form gets no item,
// because its form number is what serves as VALUE.
void CPpdMapper::MapPaperDimension(std::string option, std::string_view value, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("PaperDimension"), caps);
    if (pCap == nullptr)
        return;
    AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"PaperDimension"));
    size_t nBlank = FindBlank(value, 0);
    if (nBlank == std::string_view::npos)
        return;
    // Taken before StripTranslation shortens the option, so that ItemIdOf still sees the
    // translation string.
    CString strId = ItemIdOf(option);
    StripTranslation(option);
    const std::string& paper = option;
    // "612 792" in quotes: the width after the opening quote, the height before the closing one.
    std::string_view width = Between(value, 1, nBlank);
    std::string_view height = Between(value, nBlank + 1, value.size() - 1);

    CString strKey;
    // "612 792" gives the key "216x279".
    strKey.Format(L"%dx%d", static_cast<int>(FormMillimetres(width)), static_cast<int>(FormMillimetres(height)));
    int nForm = m_pForms != nullptr ? m_pForms->GetFormId(CString(), strKey) : 0;
    if (nForm <= 0)
        return;

    CCapabilityItem* pItem = FindItem(pCap, strId);
    if (pItem == nullptr) {
        pItem = NewNamedItem(pCap, strId);
        if (pItem == nullptr)
            return;
        AddParamIfMissing(pItem, L"PPDKEYWORD", StoredText(paper));
        // The form number is kept in three places: here for constraints, in m_mapPaperFormIds
        // under the bare paper keyword, and in the item's VALUE. They must stay equal.
        m_mapAssignedValues.RecordOptionValue("PaperDimension", paper, nForm);
        m_mapPaperFormIds[WideText(paper)] = nForm;
        AddParamIfMissing(pItem, L"VALUE", FormatInt(nForm));
        if (paper.find("Env") != std::string::npos)
            AddParamIfMissing(pItem, L"ENVELOPE", CString(L"TRUE"));
        if (IsMetricPaper(paper))
            AddParamIfMissing(pItem, L"METRIC", CString(L"TRUE"));
        if (!AppendItem(pCap, pItem))
            return;
    }
    AddParamIfMissing(pItem, L"WIDTH", PointsToDeviceUnits(width, false));
    AddParamIfMissing(pItem, L"HEIGHT", PointsToDeviceUnits(height, false));

    // The key is the option without its translation string, the same form MapImageableArea stores.
    auto area = m_mapImageableAreas.find(paper);
    if (area == m_mapImageableAreas.end())
        return;
    // "llx lly urx ury" in points; a margin whose blank is missing is not written.
    std::string_view rest = area->second;
    size_t n = FindBlank(rest, 0);
    if (n == std::string_view::npos)
        return;
    AddParamIfMissing(pItem, L"LEFT", PointsToDeviceUnits(rest.substr(0, n), false));
    rest = rest.substr(n + 1);
    n = FindBlank(rest, 0);
    if (n == std::string_view::npos)
        return;
    AddParamIfMissing(pItem, L"BOTTOM", PointsToDeviceUnits(rest.substr(0, n), false));
    rest = rest.substr(n + 1);
    n = FindBlank(rest, 0);
    if (n == std::string_view::npos)
        return;
    // The right and top margins are the paper size minus the upper corner. For 612 by 792 points
    // with the corner at 594 780, RIGHT is 2550 - 2475 = 75 and TOP is 3300 - 3250 = 50.
    AddParamIfMissing(pItem, L"RIGHT", Difference(DeviceUnits(width), DeviceUnits(rest.substr(0, n))));
    AddParamIfMissing(pItem, L"TOP", Difference(DeviceUnits(height), DeviceUnits(rest.substr(n + 1))));
}

void CPpdMapper::MapLeadingEdge(std::string_view option, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("LeadingEdge"), caps);
    AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"LeadingEdge"));
    // Any other option leaves FEEDDIRECTION unwritten; neither direction is assumed.
    if (option == "Short")
        AddParamIfMissing(pCap, L"FEEDDIRECTION", CString(L"1"));
    else if (option == "Long")
        AddParamIfMissing(pCap, L"FEEDDIRECTION", CString(L"0"));
}

void CPpdMapper::MapVrdPageSize(std::string_view option, std::string value, CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctCustomPaper), caps);
    if (pCap == nullptr)
        return;
    // Cuts the closing quote and whatever follows it. The opening quote stays, which is why the
    // first field below starts at position 1.
    size_t nQuote = value.rfind('"');
    if (nQuote != std::string::npos)
        value.erase(nQuote);
    std::string_view v = value;
    size_t n1 = FindBlank(v, 0);
    if (n1 == std::string_view::npos)
        return;
    size_t n2 = FindBlank(v, n1 + 1);
    // Searched only when the second blank exists, since adding 1 to npos would wrap to 0 and find
    // the first blank again.
    size_t n3 = n2 == std::string_view::npos ? std::string_view::npos : FindBlank(v, n2 + 1);

    CString strId = StoredText(option);
    CCapabilityItem* pItem = FindItem(pCap, strId);
    if (pItem == nullptr) {
        if (!CanAppendItem(pCap))
            return;
        pItem = NewItem(strId, strId);
        if (pItem == nullptr)
            return;
        // Values follow the position in the list and start at 1, so this has to be computed before
        // the item is appended.
        int nValue = pCap->m_aItems.m_nCount + 1;
        AddParamIfMissing(pItem, L"VALUE", FormatInt(nValue));
        if (!AppendItem(pCap, pItem))
            return;
        m_mapAssignedValues.RecordOptionValue("VRDPageSize", option, nValue);
    }
    // "min-width min-height max-width max-height"; a field whose blank is missing is not written.
    AddParamIfMissing(pItem, L"MINWIDTH", PointsToDeviceUnits(Between(v, 1, n1), true));
    if (n2 == std::string_view::npos)
        return;
    AddParamIfMissing(pItem, L"MINHEIGHT", PointsToDeviceUnits(Between(v, n1 + 1, n2), true));
    if (n3 == std::string_view::npos)
        return;
    AddParamIfMissing(pItem, L"MAXWIDTH", PointsToDeviceUnits(Between(v, n2 + 1, n3), true));
    AddParamIfMissing(pItem, L"MAXHEIGHT", PointsToDeviceUnits(v.substr(n3 + 1), true));
}

void CPpdMapper::MapParamCustomPageSize(std::string_view option, std::string_view value,
                                        CPtrArray<CCapability>& caps)
{
    if (option == "Width" || option == "Height") {
        CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("ParamCustomPageSize"), caps);
        if (pCap != nullptr) {
            AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"ParamCustomPageSize"));
            // "order unit minimum maximum": the third and the fourth word.
            size_t n0 = FindBlank(value, 0);
            // Each search depends on the one before it, so a missing blank carries npos through to
            // n2 and no limit is written. In "1 points 72 612" the blanks are at 1, 8 and 11,
            // which gives 72 as the minimum and 612 as the maximum.
            size_t n1 = n0 == std::string_view::npos ? n0 : FindBlank(value, n0 + 1);
            size_t n2 = n1 == std::string_view::npos ? n1 : FindBlank(value, n1 + 1);
            if (n2 != std::string_view::npos) {
                bool bWidth = option == "Width";
                AddParamIfMissing(pCap, bWidth ? L"MINWIDTH" : L"MINHEIGHT",
                                  PointsToDeviceUnits(Between(value, n1 + 1, n2), true));
                AddParamIfMissing(pCap, bWidth ? L"MAXWIDTH" : L"MAXHEIGHT",
                                  PointsToDeviceUnits(value.substr(n2 + 1), true));
            }
        }
    }
    // Reached for every option, including those that are neither Width nor Height, so one
    // parameter line of any kind is enough to give "CustomPageSize:True" its value.
    m_mapAssignedValues.RecordOptionValue("CustomPageSize", "True", 256);
}

// Reads no option or value: the parameters written are constants, so meeting the keyword is all
// that counts.
void CPpdMapper::MapHWMargins(CPtrArray<CCapability>& caps)
{
    CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("HWMargins"), caps);
    AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"HWMargins"));
    AddParamIfMissing(pCap, L"CUTSHEET", CString(L"1"));
}
