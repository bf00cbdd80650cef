/*
 * Turns an option key such as "Duplex:DuplexTumble" into the number that stands for that choice.
 * There are two separate sources: a constant table shared by the whole program, and a map inside
 * each CAssignedOptionValues object that fills up while a PPD is converted. Neither source
 * consults the other, so code that needs both has to ask both. The table can be searched at any
 * time, while the map answers only for keys recorded earlier on the same object. Both use the same
 * key form, which RecordOptionValue builds and the two lookups expect ready-made.
 */
#include "ppd/PpdOptionValues.h"

#include "ppd/SortedTable.h"

#include <iterator>

// Values are the printers' own numbering, gaps and repeats included: they end up in DEVMODEs.
const PpdOptionValueRow g_ppdOptionValues[] = {
    { L"Duplex:DuplexNoTumble",                   1 },
    { L"Duplex:DuplexPrinter",                    3 },
    { L"Duplex:DuplexTumble",                     2 },
    { L"Duplex:None",                             0 },
    { L"Finisher:BookletFinisher",                7 },
    { L"Finisher:MPFinisher",                     4 },
    { L"Finisher:MPFinisher2",                    5 },
    { L"Finisher:None",                           0 },
    { L"Finisher:StandardFinisher",               6 },
    { L"JCLBackCoverOption:1SidedPrinted",        3 },
    { L"JCLBackCoverOption:2SidedPrinted",        4 },
    { L"JCLBackCoverOption:BlankPreprinted",      1 },
    { L"JCLBackCoverOption:None",                 0 },
    { L"JCLBookletFinishing:Folding",             1 },
    { L"JCLBookletFinishing:FoldingStaple",       2 },
    { L"JCLBookletFinishing:None",                0 },
    { L"JCLCopySetNumberingPosition:Bottom",      4 },
    { L"JCLCopySetNumberingPosition:BottomLeft",  5 },
    { L"JCLCopySetNumberingPosition:BottomRight", 6 },
    { L"JCLCopySetNumberingPosition:Middle",      7 },
    { L"JCLCopySetNumberingPosition:MiddleLeft",  8 },
    { L"JCLCopySetNumberingPosition:MiddleRight", 9 },
    { L"JCLCopySetNumberingPosition:Top",         1 },
    { L"JCLCopySetNumberingPosition:TopLeft",     2 },
    { L"JCLCopySetNumberingPosition:TopRight",    3 },
    { L"JCLDarkenText:False",                     0 },
    { L"JCLDarkenText:Maximum",                   2 },
    { L"JCLDarkenText:True",                      1 },
    { L"JCLDensity:Dark",                         2 },
    { L"JCLDensity:Light",                        1 },
    { L"JCLDensity:Normal",                       0 },
    { L"JCLEconomode:NONE",                       0 },
    { L"JCLEconomode:Off",                        1 },
    { L"JCLEconomode:On",                         2 },
    { L"JCLFineEdge:Maximum",                     2 },
    { L"JCLFineEdge:Minimum",                     3 },
    { L"JCLFineEdge:Normal",                      1 },
    { L"JCLFineEdge:Off",                         4 },
    { L"JCLFrontBackCoverOption:1SidedPrinted",   3 },
    { L"JCLFrontBackCoverOption:2SidedPrinted",   4 },
    { L"JCLFrontBackCoverOption:BlankPreprinted", 1 },
    { L"JCLFrontBackCoverOption:None",            0 },
    { L"JCLFrontCoverOption:1SidedPrinted",       3 },
    { L"JCLFrontCoverOption:2SidedPrinted",       4 },
    { L"JCLFrontCoverOption:BlankPreprinted",     1 },
    { L"JCLFrontCoverOption:None",                0 },
    { L"JCLOutputMode:Collator",                  3 },
    { L"JCLOutputMode:Mailbox",                   1 },
    { L"JCLOutputMode:None",                      0 },
    { L"JCLOutputMode:Separator",                 2 },
    { L"JCLOutputMode:Stacking",                  4 },
    { L"JCLPunch:2Hole",                          1 },
    { L"JCLPunch:3Hole",                          2 },
    { L"JCLPunch:4Hole",                          3 },
    { L"JCLPunch:None",                           0 },
    { L"JCLPunchPosition:Left",                   0 },
    { L"JCLPunchPosition:Right",                  1 },
    { L"JCLPunchPosition:Top",                    2 },
    { L"JCLRGB:CoImaging",                        3 },
    { L"JCLRGB:Device",                           2 },
    { L"JCLRGB:Standard",                         0 },
    { L"JCLRGB:Vivid",                            1 },
    { L"JCLRGBSimulator:Simulation1",             0 },
    { L"JCLRGBSimulator:Simulation2",             1 },
    { L"JCLRGBSimulator:Simulation3",             2 },
    { L"JCLRGBSimulator:Simulation4",             3 },
    { L"JCLRGBSimulator:Simulation5",             4 },
    { L"JCLRGBSimulator:Simulation6",             5 },
    { L"JCLRegionColor:Aquamarine",               3 },
    { L"JCLRegionColor:Basic",                    0 },
    { L"JCLRegionColor:Emerald",                  2 },
    { L"JCLRegionColor:None",                     0 },
    { L"JCLRegionColor:Sapphire",                 1 },
    { L"JCLScreen:Detailed",                      3 },
    { L"JCLScreen:Enhanced",                      2 },
    { L"JCLScreen:None",                          0 },
    { L"JCLScreen:Normal",                        1 },
    { L"JCLSeparatorsOption:BlankSeparator",      2 },
    { L"JCLSeparatorsOption:None",                0 },
    { L"JCLSeparatorsOption:PrintedSeparator",    1 },
    { L"JCLSortOptions:None",                     0 },
    { L"JCLSortOptions:Offset",                   1 },
    { L"JCLSortOptions:Rotate",                   2 },
    { L"JCLStaplePosition:Left",                  0 },
    { L"JCLStaplePosition:Right",                 1 },
    { L"JCLStaplePosition:Top",                   2 },
    { L"LayoutOptions:LayoutBooklet",             3 },
    { L"LayoutOptions:LayoutMultiple",            1 },
    { L"LayoutOptions:LayoutPoster",              2 },
    { L"LayoutOptions:LayoutSingle",              0 },
    { L"OptInnerOutputBin:False",                 0 },
    { L"OptInnerOutputBin:True",                  1 },
    { L"OptMailbox:False",                        0 },
    { L"OptMailbox:True",                         1 },
    { L"OptOutputBin:Bin1",                       1 },
    { L"OptOutputBin:None",                       0 },
    { L"OptPunch:2-3Hole",                        1 },
    { L"OptPunch:2-4Hole",                        2 },
    { L"OptPunch:None",                           0 },
    { L"OptionalTray:None",                       0 },
    { L"Protocols:ASCII",                         0 },
    { L"Protocols:BCP",                           2 },
    { L"Protocols:Binary",                        16 },
    { L"Protocols:TBCP",                          4 },
    { L"Quality:Best",                            0 },
    { L"Quality:Draft",                           2 },
    { L"Quality:Normal",                          1 },
    { L"Quality:Quality0",                        0 },
    { L"Quality:Quality1",                        1 },
    { L"Quality:Quality10",                       10 },
    { L"Quality:Quality11",                       11 },
    { L"Quality:Quality2",                        2 },
    { L"Quality:Quality3",                        3 },
    { L"Quality:Quality4",                        4 },
    { L"Quality:Quality5",                        5 },
    { L"Quality:Quality6",                        6 },
    { L"Quality:Quality7",                        7 },
    { L"Quality:Quality8",                        8 },
    { L"Quality:Quality9",                        9 },
    { L"Scaling:ScalingEnlargeReduce",            1 },
    { L"Scaling:ScalingFitToPage",                0 },
    { L"StapleLocation:1Staple",                  1 },
    { L"StapleLocation:2Staple",                  2 },
    { L"StapleLocation:3Staple",                  3 },
    { L"StapleLocation:4Staple",                  4 },
    { L"StapleLocation:5Staple",                  5 },
    { L"StapleLocation:6Staple",                  6 },
    { L"StapleLocation:None",                     0 },
    { L"VRDFoldMethod:DriverAllPages",            0 },
    { L"VRDFoldMethod:DriverDivideOnSet",         1 },
    { L"VRDOffSet:False",                         0 },
    { L"VRDOffSet:True",                          1 },
};

// The header declares the array without a size, so only here, where the rows are visible, can the
// count be checked against the constant that the search relies on. Adding or removing a row means
// changing kPpdOptionValueCount too. The order of the rows is not checked here: a new row must go
// in by code unit, where digits and ':' come before capitals and capitals before small letters.
// That is why "Quality:Quality10" precedes "Quality:Quality2" and "JCLRGB:Vivid" precedes
// "JCLRegionColor:Basic".
static_assert(std::size(g_ppdOptionValues) == kPpdOptionValueCount, "option value rows");

// Searches the fixed table only; values recorded during a conversion are not seen here.
// "Duplex:DuplexTumble" gives 2, while "Duplex:duplextumble" gives -1 because the case differs. A
// result of 0 is a real value, as for "Duplex:None", so callers must test for a negative result
// and not for zero.
int FindPpdOptionValue(const CString& key)
{
    const PpdOptionValueRow* p = FindSortedRow(g_ppdOptionValues, kPpdOptionValueCount, &PpdOptionValueRow::pszKey, key);
    // The -1 cannot be confused with a row's value, because the rows hold no negative numbers. A
    // row with a negative value would break that.
    return p != nullptr ? p->nValue : -1;
}

// Builds the key in the form the lookups expect, so "InputSlot" and "Tray1" with value 3 are found
// again as "InputSlot:Tray1". Neither text is trimmed or cut at a '/', so the caller has to remove
// the translation string first, or the entry will be stored under a key that a plain keyword does
// not match.
void CAssignedOptionValues::RecordOptionValue(std::string_view keyword, std::string_view option, int nValue)
{
    // The length is passed explicitly because a string_view is often a slice of a longer line and
    // need not end in a null character. Without it the conversion could run on into the text that
    // follows.
    CString key(keyword.data(), static_cast<int>(keyword.size()));
    key += L':';
    key += CString(option.data(), static_cast<int>(option.size()));
    // Indexing adds a missing key and overwrites an existing one, so recording "InputSlot:Tray1"
    // as 3 and then as 5 leaves one entry with 5, and GetCount rises only once.
    m_mapAssignedValues[key] = nValue;
}

// Looks only at what RecordOptionValue stored in this object. The bool is what separates a
// recorded 0 from a missing key, so test it before using the number.
bool CAssignedOptionValues::FindValue(const CString& key, int* pnValue) const
{
    auto it = m_mapAssignedValues.find(key);
    // On a miss the caller's variable keeps whatever it held before; it is not set to 0 or -1.
    if (it == m_mapAssignedValues.end())
        return false;
    // A null pointer is allowed, for callers that only want to know whether the key was recorded.
    if (pnValue != nullptr)
        *pnValue = it->second;
    return true;
}
