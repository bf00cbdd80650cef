/*
 * Checks how keyword lines of a PPD, the text description of a PostScript printer, become
 * capabilities with items and parameters. The mapping tests feed keyword and entry pairs to a
 * mapper and compare a text dump of the caller's capability array with the expected lines, so that
 * names, order and parameters are checked together. A mapper carries state from call to call, such
 * as the capabilities it made and the defaults it read, so the mapping cases start over with a new
 * mapper per row. Call order matters: an earlier line often wins over a later one, and the steps
 * that fill in resolution or memory act on items made before them. The text, number and table
 * routines are also tested alone.
 */
#include "ppd/PpdMapper.h"

#include "model/Capability.h"
#include "ppd/PpdKeywords.h"

#include "PpdTestSupport.h"
#include "TestSupport.h"
#include "tests/configurator/ConfiguratorTestSupport.h"
#include "tests/doubles/FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One string per capability or item, in creation order. An item line holds id, display name and
// parameters, and the parameters stand in the order they were added, so a changed order of
// insertion fails a comparison just like a changed value.
typedef std::vector<std::string> Dump;

// The caller's array; it deletes the capabilities the mapper made.
class Caps : public CPtrArray<CCapability>
{
public:
    // The mapper finds capabilities again without being given this array, so it holds pointers to
    // the same objects. Once the array is gone, a mapper must not be asked for them.
    Caps() : CPtrArray<CCapability>(true) {}
};

// The path is plain text to these tests, but it shows up in the limit message that
// ManyOptionsKeepThePackedCount compares, so the two must change together.
std::unique_ptr<CPpdMapper> NewMapper(IConfigurator* pOwner = nullptr)
{
    return std::unique_ptr<CPpdMapper>(new CPpdMapper(pOwner, CString(L"C:\\test.ppd")));
}

// The three owners of the item builders: none, one that translates from a table, and
// one that writes nothing.
struct Owners
{
    Owners()
    {
        // The key is the capability name with the item id, and the id is the text after the slash
        // of an entry, not the PPD option keyword: "DuplexTumble/Long Edge" is looked up as "Long
        // Edge".
        translating.m_translations[{ L"Duplex", L"Long Edge" }] = L"Lange Kante";
        // Longer than a display name may become: of these 300 characters the expected dump keeps
        // 255.
        translating.m_translations[{ L"Duplex", L"Short Edge" }] = std::wstring(300, L'k');
        translating.m_translations[{ L"CoverPage", L"Front Cover" }] = L"Vorderdeckel";
    }
    FakeConfigurator translating;
    FakeConfigurator silent;
};

} // namespace

// Construction stores owner and path and loads no lines. The numbering counters start at different
// values, so a change to one of them shifts the numbers handed out later and has to show up here.
TEST(PpdMapper, StateAfterConstruction)
{
    FakeConfigurator owner;
    CPpdMapper mapper(&owner, CString(L"C:\\drivers\\model.ppd"));
    EXPECT_EQ(CString(L"C:\\drivers\\model.ppd"), mapper.m_strPath);
    EXPECT_EQ(&owner, mapper.m_pOwner);
    EXPECT_TRUE(mapper.m_lines.empty());
    EXPECT_TRUE(mapper.m_mapCapabilities.empty());
    EXPECT_EQ(0, mapper.m_mapAssignedValues.GetCount());
    EXPECT_EQ(0, mapper.m_nNextFontValue);
    EXPECT_TRUE(mapper.m_mapPaperFormIds.empty());
    EXPECT_EQ(1, mapper.m_nNextOutputBinValue);
    EXPECT_EQ(256, mapper.m_nNextMediaTypeValue);
    EXPECT_EQ(257, mapper.m_nNextInputSlotValue);
    EXPECT_TRUE(mapper.m_defaultMediaType.empty());
    EXPECT_TRUE(mapper.m_defaultInputSlot.empty());
    EXPECT_TRUE(mapper.m_defaultPaperDimension.empty());
    EXPECT_TRUE(mapper.m_mapImageableAreas.empty());
    EXPECT_TRUE(mapper.m_defaultTrayValue.empty());
    EXPECT_TRUE(mapper.m_defaultTrayKeyword.empty());
    EXPECT_TRUE(mapper.m_vmOptions.empty());
    EXPECT_TRUE(mapper.m_defaultResolution.empty());
    EXPECT_EQ(0, mapper.m_nInstallableBlock);
    EXPECT_FALSE(mapper.m_bInInstallableGroup);
    EXPECT_FALSE(mapper.m_bInInstallableUI);
    EXPECT_EQ(0, mapper.m_nInstallableId);
    EXPECT_TRUE(mapper.m_installableIds.empty());
    EXPECT_TRUE(mapper.m_installableLines.empty());
    EXPECT_FALSE(mapper.m_bLimitTraced);
    EXPECT_FALSE(mapper.m_bOutOfMemory);
}

// Guards the keyword table itself. Whoever adds a row must keep the sort order, give its id a
// capability name and adjust the counts at the end.
TEST(PpdKeywords, RowsSortedOnceEach)
{
    std::set<int> ids;
    for (int i = 0; i < kPpdKeywordCount; ++i) {
        const PpdKeywordRow& row = g_ppdMainKeywords[i];
        if (i > 0) {
            // Strictly less, so a keyword entered twice fails as well as one in the wrong place.
            EXPECT_LT(CString(g_ppdMainKeywords[i - 1].pszKeyword), CString(row.pszKeyword)) << i;
        }
        EXPECT_FALSE(GetCapabilityName(row.id).IsEmpty()) << WideToUtf8(row.pszKeyword);
        // Looks each row up by its own text, which shows that the search reaches the first and the
        // last row too.
        EXPECT_EQ(row.id, FindPpdKeywordId(CString(row.pszKeyword))) << WideToUtf8(row.pszKeyword);
        ids.insert(row.id);
    }
    EXPECT_EQ(83, kPpdKeywordCount);
    // Fewer ids than rows because several keywords share a capability: Quality and Resolution both
    // lead to "Quality". A new row raises this number only if its id was not used before.
    EXPECT_EQ(64u, ids.size());
}

TEST(PpdKeywords, SpreadOfRowsAndMisses)
{
    // An empty name stands for a miss. Several hits have names quite unlike their keyword, for
    // example MediaType with "PaperType", so a name can't be derived from the keyword text.
    const struct
    {
        const wchar_t* pszKeyword;
        const wchar_t* pszName;
    } cases[] = {
        { L"Collate", L"Collate" }, { L"ColorDevice", L"ColorMode" }, { L"CustomPageSize", L"CustomPaper" },
        { L"Font", L"SubstitutionTable" }, { L"FreeVM", L"AvailableMemory" }, { L"HWMargins", L"CustomPaper" },
        { L"InputSlot", L"PaperSource" }, { L"InstalledMemory", L"PrinterMemory" },
        { L"JCLBackCoverOption", L"CoverOption" }, { L"JCLFrontBackCoverType", L"CoverPage" },
        { L"JCLCopySetNumberingPosition", L"CopySetNumbering" }, { L"JCLDensity", L"PrintDensity" },
        { L"JCLEconomode", L"TonerSave" }, { L"JCLPaperCurl", L"HighCoverageMode" }, { L"JCLRET", L"ImageMode" },
        { L"JCLRGBSimulator", L"RGBColorSimulator" }, { L"JCLSeparatorsSource", L"TransparencySeparatorSource" },
        { L"JCLGlossyPrinting", L"GlossyPrinting" }, { L"LeadingEdge", L"CustomPaper" },
        { L"MediaType", L"PaperType" }, { L"OptInnerOutputBin", L"OptionalInnerOutputBin" },
        { L"OptInternalUSBMemory", L"InternalUSBMemory" }, { L"OptTray6", L"OptionalTray6" },
        { L"PaperDimension", L"PaperSize" }, { L"PrintPSErrors", L"ErrorHandler" },
        { L"Protocols", L"OutputProtocol" }, { L"Quality", L"Quality" }, { L"Resolution", L"Quality" },
        { L"StapleLocation", L"Stapler" }, { L"SuggestedWaitTimeout", L"WaitTimeout" },
        { L"Throughput", L"PrintRate" }, { L"VRDCMYKBypass", L"CMYKbypass" }, { L"VRDPassthrough", L"PassThrough" },
        { L"VRDReverseDuplex", L"Duplex" }, { L"VRDOffSet", L"Offset" }, { L"Scaling", L"Scaling" },
        // Misses: other case, the leading '*', blanks, keywords the table lacks.
        { L"resolution", L"" }, { L"*PageSize", L"" }, { L"PageSize ", L"" }, { L"OptTray1", L"" },
        { L"VRDPageSize", L"" }, { L"JCLOpenUI", L"" }, { L"", L"" }, { L"A", L"" }, { L"\xffff", L"" },
    };
    CPpdMapper mapper(nullptr, CString(L"x.ppd"));
    for (const auto& c : cases) {
        EXPECT_EQ(CString(c.pszName), mapper.FindKeywordCapabilityName(CString(c.pszKeyword)))
            << WideToUtf8(c.pszKeyword);
        // The same rows go through the UTF-8 entry point, which has to agree with the wide one on
        // hits and on misses.
        EXPECT_EQ(CString(c.pszName), mapper.KeywordToCapabilityName(WideToUtf8(c.pszKeyword)))
            << WideToUtf8(c.pszKeyword);
    }
    // The added null makes a string of seven characters. It has to miss, so the comparison must go
    // by length and not stop at the null, where it would see "Duplex".
    EXPECT_EQ(CString(), mapper.FindKeywordCapabilityName(CString(L"Duplex") + L'\0'));
}

// The lookups want the exact text. Option values are keyed by main keyword, colon and option
// keyword, the form that AppendColon starts.
TEST(PpdMapper, TableLookups)
{
    CPpdMapper mapper(nullptr, CString(L"x.ppd"));
    EXPECT_EQ(2, mapper.FindOptionValue(CString(L"Duplex:DuplexTumble")));
    // A miss is -1 and not 0, because 0 is a real value: the option None of Duplex has it.
    EXPECT_EQ(-1, mapper.FindOptionValue(CString(L"Duplex:Tumble")));
    // With the translation still attached the key misses, so an entry has to be stripped before
    // its value is looked up.
    EXPECT_EQ(-1, mapper.FindOptionValue(CString(L"Duplex:DuplexTumble/Long Edge")));
    // Style variants of a font lead to the family name. The next line shows that the case of the
    // letters counts.
    EXPECT_EQ(CString(L"Helvetica"), mapper.FindFontName(CString(L"Helvetica-BoldOblique")));
    EXPECT_EQ(CString(), mapper.FindFontName(CString(L"helvetica")));
    EXPECT_EQ(CString(L"Times Roman"), mapper.FindFontName(CString(L"Varitimes#Bold")));
    EXPECT_EQ(CString(L"Duplex:"), CPpdMapper::AppendColon(CString(L"Duplex")));
    EXPECT_EQ(CString(L":"), CPpdMapper::AppendColon(CString()));
}

// The helpers that take a line apart. The rows fix what happens with missing separators, repeated
// separators and empty texts, which the callers don't sort out beforehand.
TEST(PpdMapper, TextRoutines)
{
    const struct
    {
        // The translation runs from behind the first slash to the next colon or the end. A colon
        // before the slash doesn't count, so "A:B/C" gives "C", and a second slash belongs to the
        // text, so "A/B/C" gives "B/C". The last row is built with explicit lengths because a
        // plain literal would end at its null.
        std::string text, translation;
    } translations[] = {
        { "Letter/US Letter", "US Letter" }, { "A/B:C", "B" }, { "Letter", "" }, { "/", "" }, { "A/", "" },
        { "A/B/C", "B/C" }, { "A:B/C", "C" }, { "*PageSize A4/A4 Paper: \"x\"", "A4 Paper" },
        { std::string("A/\0B", 4), std::string("\0B", 2) },
    };
    for (const auto& c : translations)
        EXPECT_EQ(c.translation, CPpdMapper::GetTranslation(c.text)) << c.text;

    const struct
    {
        std::string line;
        const wchar_t* pszKeyword;
    } keywords[] = {
        { "*OptTray2/Tray 2", L"OptTray2" }, { "*Duplex", L"Duplex" }, { "Duplex/D", L"Duplex" },
        { "x *Duplex/D", L"Duplex" }, { "*", L"" }, { "", L"" }, { "*A/B*C/D", L"A" }, { "/*A", L"A" },
    };
    for (const auto& c : keywords)
        EXPECT_EQ(CString(c.pszKeyword), CPpdMapper::GetMainKeyword(c.line)) << c.line;

    const struct
    {
        // The first and last characters go whatever they are: "abc" becomes "b". A caller must
        // therefore know that the text is quoted. One character or none leaves an empty text.
        std::string text, stripped;
    } quotes[] = { { "\"64\"", "64" }, { "\"\"", "" }, { "\"", "" }, { "", "" }, { "abc", "b" }, { "\"a b\"", "a b" } };
    for (const auto& c : quotes) {
        std::string s = c.text;
        CPpdMapper::StripQuotes(s);
        EXPECT_EQ(c.stripped, s) << c.text;
    }

    // These routines change the string they are given. Cutting at the slash leaves a text without
    // a slash as it was.
    std::string entry = "DuplexTumble/Long Edge";
    CPpdMapper::StripTranslation(entry);
    EXPECT_EQ("DuplexTumble", entry);
    entry = "None";
    CPpdMapper::StripTranslation(entry);
    EXPECT_EQ("None", entry);
    entry = "a\tb\tc";
    CPpdMapper::RemoveChar(entry, '\t');
    EXPECT_EQ("abc", entry);

    // A blank wins over an earlier tab.
    EXPECT_EQ(5u, CPpdMapper::FindBlank("ab\tcd ef", 0));
    // With no blank in the text the tab counts, here at position 2. In the line before, the blank
    // at 5 beat that same tab.
    EXPECT_EQ(2u, CPpdMapper::FindBlank("ab\tcdef", 0));
    // The result is a position in the whole text, not an offset from the start index: blanks stand
    // at 1, 3 and 5, and the search from 2 gives 3. A start index equal to the length is allowed
    // and finds nothing.
    EXPECT_EQ(3u, CPpdMapper::FindBlank("a b c d", 2));
    EXPECT_EQ(std::string::npos, CPpdMapper::FindBlank("abc", 0));
    EXPECT_EQ(std::string::npos, CPpdMapper::FindBlank("a b", 3));
    EXPECT_EQ(std::string::npos, CPpdMapper::FindBlank("", 0));

    // The smallest int has no positive counterpart, so a formatter that negates the number first
    // would overflow on it.
    EXPECT_EQ(CString(L"-2147483648"), CPpdMapper::FormatInt(std::numeric_limits<int>::min()));
    EXPECT_EQ(CString(L"0"), CPpdMapper::FormatInt(0));
}

// Number parsing has to give a usable result for whatever text a PPD holds: no digits read as 0
// and values out of range stop at the limits of int.
TEST(PpdMapper, Numbers)
{
    const struct
    {
        std::string text;
        // The rows cover leading blanks, signs and trailing text. Only decimal digits count, so
        // "0x10" stops at the x and gives 0. The literal with the null is split in two because
        // "\034" would be read as one octal escape. The lowest int is written as a subtraction
        // because 2147483648 does not fit an int literal.
        int n;
    } ints[] = {
        { "612", 612 }, { "  -12x", -12 }, { "+7", 7 }, { "x1", 0 }, { "", 0 }, { "99999999999", 2147483647 },
        { "-99999999999", -2147483647 - 1 }, { "2147483648", 2147483647 }, { std::string("12\0" "34", 5), 12 },
        { "0x10", 0 },
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.n, CPpdMapper::ParseInt(c.text)) << c.text;

    // A point is 1/72 inch. The non-metric result has 300 units to the inch, 612 * 300 / 72 =
    // 2550, and the metric one 254, 612 * 254 / 72 = 2159. The routine returns text, which
    // ParseInt reads back here.
    EXPECT_EQ(2550, CPpdMapper::ParseInt(WideToUtf8(CPpdMapper::PointsToDeviceUnits("612", false).GetString())));
    const struct
    {
        std::string text;
        bool bMetric;
        // Fractions are cut towards zero: half a point is 2.08 units and gives 2, minus half a
        // point gives -2, and metric 1.76 gives 1. Large finite values stop at the int limits,
        // while nan and infinities give 0. "1e999" is beyond the range of a double and is treated
        // like an infinity.
        const wchar_t* pszUnits;
    } units[] = {
        { "612", false, L"2550" }, { "612", true, L"2159" }, { "0.5", false, L"2" }, { "0.5", true, L"1" },
        { "-0.5", false, L"-2" }, { "12", false, L"50" }, { "", false, L"0" }, { "nan", false, L"0" },
        { "inf", true, L"0" }, { "-infinity", false, L"0" }, { "1e300", false, L"2147483647" },
        { "-1e300", true, L"-2147483648" }, { "1e999", false, L"0" }, { "841.89", true, L"2970" },
        { std::string("7\0" "2", 3), false, L"29" },
    };
    for (const auto& c : units)
        EXPECT_EQ(CString(c.pszUnits), CPpdMapper::PointsToDeviceUnits(c.text, c.bMetric)) << c.text;
    // A real NaN is unequal to everything, itself included, so this comparison also proves that
    // none gets out.
    EXPECT_EQ(0.0, CPpdMapper::ParseDouble("NaN"));
    EXPECT_EQ(12.5, CPpdMapper::ParseDouble(" 12.5pt"));
}

// Membership goes by the whole, case-sensitive name. A trailing blank or a suffix such as the one
// in "A4.Transverse" is enough to miss.
TEST(PpdMapper, KeywordSets)
{
    for (const wchar_t* k : { L"PageSize", L"PageRegion", L"ImageableArea", L"PaperDimension", L"CustomPageSize",
                              L"VRDPageSize", L"VRDPageSizeSEF", L"VRDPageSizeLEF", L"CustomPageSizeLEF",
                              L"CustomPageSizeSEF" })
        EXPECT_TRUE(CPpdMapper::IsPaperKeyword(CString(k))) << WideToUtf8(k);
    for (const wchar_t* k : { L"pagesize", L"PageSize ", L"InputSlot", L"LeadingEdge", L"" })
        EXPECT_FALSE(CPpdMapper::IsPaperKeyword(CString(k))) << WideToUtf8(k);

    // Of these keywords, MapOpenUI makes a capability just for JCLSeparatorsSource; the others
    // make none, as OpenUILines shows.
    for (const wchar_t* k : { L"PaperPolicy", L"JCLFrontCoverSource", L"JCLFrontCoverType", L"JCLFrontBackCoverSource",
                              L"JCLFrontBackCoverType", L"JCLSeparatorsSource", L"JCLBackCoverSource",
                              L"JCLBackCoverType" })
        EXPECT_TRUE(CPpdMapper::IsCoverSourceKeyword(CString(k))) << WideToUtf8(k);
    for (const wchar_t* k : { L"JCLFrontCoverSize", L"JCLFrontCoverOption", L"JCLSeparatorsOption" })
        EXPECT_FALSE(CPpdMapper::IsCoverSourceKeyword(CString(k))) << WideToUtf8(k);

    // Defaults of these keywords are written as TRUE or FALSE instead of a number from the option
    // table. JCLCopySetNumbering belongs here but JCLCopySetNumberingPosition does not, although
    // both set the same capability; DefaultLines shows what follows from that.
    for (const char* k : { "ColorDevice", "DuplexUnit", "PrinterHardDisk", "JCLDarkenText", "Collate",
                           "JCLPaperCurl", "VRDPassthrough", "JCLBanner", "JCLCopySetNumbering",
                           "JCLSkipBlankPages", "JCLBlackOptimization", "JCLGlossyPrinting" })
        EXPECT_TRUE(CPpdMapper::IsBooleanKeyword(k)) << k;
    for (const char* k : { "Duplex", "JCLCopySetNumberingPosition", "collate", "OptMailbox" })
        EXPECT_FALSE(CPpdMapper::IsBooleanKeyword(k)) << k;

    // B5 on its own is not in the set while B4 is, so no rule on the first letter could replace
    // the list.
    for (const char* k : { "A3", "A4", "A5", "B4-JIS", "B5-JIS", "EnvDL", "EnvC5", "EnvC6", "B4", "B5-ISO", "A6" })
        EXPECT_TRUE(CPpdMapper::IsMetricPaper(k)) << k;
    for (const char* k : { "Letter", "Legal", "EnvMonarch", "a4", "A4.Transverse", "B5" })
        EXPECT_FALSE(CPpdMapper::IsMetricPaper(k)) << k;
}

// Capabilities are found by exact name and made at most once. The mapper's own map and the
// caller's array have to name the same objects.
TEST(PpdMapper, CapabilitiesByName)
{
    auto mapper = NewMapper();
    Caps caps;
    // Finding does not create, so a name not yet asked for gives null.
    EXPECT_EQ(nullptr, mapper->FindCapability(CString(L"Duplex")));
    CCapability* pDuplex = mapper->GetOrCreateCapability(CString(L"Duplex"), caps);
    ASSERT_NE(nullptr, pDuplex);
    // The array grows by doubling: room for one, two, then four entries, the third capability
    // being the one that needs four.
    EXPECT_EQ(1, caps.m_nCapacity);
    EXPECT_EQ(pDuplex, mapper->GetOrCreateCapability(CString(L"Duplex"), caps));
    EXPECT_EQ(pDuplex, mapper->FindCapability(CString(L"Duplex")));
    EXPECT_EQ(nullptr, mapper->FindCapability(CString(L"duplex")));
    CCapability* pCollate = mapper->GetOrCreateCapability(CString(L"Collate"), caps);
    EXPECT_EQ(2, caps.m_nCapacity);
    mapper->GetOrCreateCapability(CString(L"Finisher"), caps);
    EXPECT_EQ(4, caps.m_nCapacity);
    EXPECT_EQ(3, caps.m_nCount);
    EXPECT_EQ(pCollate, caps[1]);

    EXPECT_TRUE(mapper->AddParamIfMissing(pDuplex, L"PPDKEYWORD", CString(L"Duplex")));
    // A parameter that exists keeps its value and the call returns false. VALUE is refused next
    // for the same reason, since creation already set it to TRUE.
    EXPECT_FALSE(mapper->AddParamIfMissing(pDuplex, L"PPDKEYWORD", CString(L"VRDReverseDuplex")));
    EXPECT_FALSE(mapper->AddParamIfMissing(pDuplex, L"VALUE", CString(L"FALSE")));
    EXPECT_FALSE(mapper->AddParamIfMissing(nullptr, L"VALUE", CString(L"FALSE")));
    EXPECT_EQ((Dump{ "cap Duplex | ID=Duplex;VALUE=TRUE;PPDKEYWORD=Duplex", "cap Collate | ID=Collate;VALUE=TRUE",
                     "cap Finisher | ID=Finisher;VALUE=TRUE" }),
              DumpCapabilities(caps));
    EXPECT_EQ(CString(L"TRUE"), pDuplex->GetValue());

    EXPECT_EQ(0, mapper->InitCapability(nullptr));
    // Built directly, so it has no parameters yet, and kept on the stack, outside the array that
    // deletes its contents.
    CCapability bare(CString(L"Bare"));
    mapper->AddParamIfMissing(&bare, L"VALUE", CString(L"5"));
    // Only what is missing gets filled in. VALUE stays 5 instead of becoming TRUE, and ID is added
    // behind it, hence the unusual order in the dump.
    EXPECT_EQ(1, mapper->InitCapability(&bare));
    EXPECT_EQ((Dump{ "cap Bare | VALUE=5;ID=Bare" }), DumpCapability(bare));
}

// A default line either sets a field of the mapper or adds an item to the DefaultDEVMODE
// capability, and some keywords do neither. The keyword arrives with its "Default" prefix.
TEST(PpdDefaults, DefaultLines)
{
    const struct
    {
        const char* pszName;
        // The lines go to one mapper in this order, and order decides. Later defaults for slot,
        // media type and paper replace earlier ones, but the first DefaultDEVMODE item of a
        // capability stays: copy set numbering ends as TRUE or as 1, depending on which of its two
        // keywords comes first.
        std::vector<std::pair<std::string, std::string>> lines;   // keyword text, value
        // An unknown keyword still leaves the DefaultDEVMODE capability, without an item. An
        // option without a usable value leaves an item with an empty VALUE: "Maximum" is neither
        // on nor off for a boolean keyword, and "M" has no digits for the memory size.
        Dump caps;
        // Rows may stop early, as the strings left out start empty. Such a row thereby also checks
        // that its lines did not touch these fields. For the trays, False changes nothing, so
        // OptTray3 remains after a False for OptTray4.
        std::string resolution, inputSlot, mediaType, paper, trayKeyword, trayValue;
    } cases[] = {
        { "resolution in dpi", { { "DefaultResolution", "600dpi" } }, {}, "600" },
        { "resolution across", { { "DefaultResolution", "600x1200dpi" } }, {}, "600x1200" },
        { "only the first dpi goes", { { "DefaultResolution", "dpi600dpi" } }, {}, "600dpi" },
        { "the last default stays",
          { { "DefaultInputSlot", "Tray1" }, { "DefaultInputSlot", "Tray2" }, { "DefaultMediaType", "Plain" },
            { "DefaultPaperDimension", "A4" } },
          {}, "", "Tray2", "Plain", "A4" },
        { "trays", { { "DefaultOptTray3", "True" }, { "DefaultOptTray4", "False" } }, {}, "", "", "", "", "OptTray3",
          "True" },
        { "a tray of False changes nothing", { { "DefaultOptTray2", "False" } }, {} },
        { "ignored keywords",
          { { "DefaultPageSize", "Letter" }, { "DefaultFont", "Courier" }, { "DefaultColorSpace", "CMYK" },
            { "DefaultVRDReverseDuplex", "True" }, { "DefaultJCLFrontCoverSource", "Tray1" } },
          {} },
        { "an option value",
          { { "DefaultDuplex", "DuplexNoTumble" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE", "  item Duplex |  | ID=Duplex;VALUE=1" } },
        { "boolean even where the table has a row",
          { { "DefaultJCLDarkenText", "Maximum" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE", "  item DarkenText |  | ID=DarkenText;VALUE=" } },
        { "booleans",
          { { "DefaultColorDevice", "Off" }, { "DefaultCollate", "True" }, { "DefaultJCLBanner", "On" },
            { "DefaultDuplexUnit", "False" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE", "  item ColorMode |  | ID=ColorMode;VALUE=FALSE",
            "  item Collate |  | ID=Collate;VALUE=TRUE", "  item BannerSheet |  | ID=BannerSheet;VALUE=TRUE",
            "  item DuplexUnit |  | ID=DuplexUnit;VALUE=FALSE" } },
        { "the first line of a capability decides",
          { { "DefaultJCLCopySetNumbering", "On" }, { "DefaultJCLCopySetNumberingPosition", "Top" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
            "  item CopySetNumbering |  | ID=CopySetNumbering;VALUE=TRUE" } },
        { "the other way round",
          { { "DefaultJCLCopySetNumberingPosition", "Top" }, { "DefaultJCLCopySetNumbering", "On" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
            "  item CopySetNumbering |  | ID=CopySetNumbering;VALUE=1" } },
        { "memory",
          { { "DefaultInstalledMemory", "256MB" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
            "  item PrinterMemory |  | ID=PrinterMemory;VALUE=256" } },
        { "memory of one character",
          { { "DefaultInstalledMemory", "M" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE", "  item PrinterMemory |  | ID=PrinterMemory;VALUE=" } },
        { "an option the table lacks, in other case",
          { { "DefaultJCLEconomode", "None" }, { "DefaultScaling", "ScalingEnlargeReduce" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE", "  item TonerSave |  | ID=TonerSave;VALUE=",
            "  item Scaling |  | ID=Scaling;VALUE=1" } },
        { "a keyword outside the keyword table",
          { { "DefaultFooBar", "x" }, { "Default", "x" }, { "Defa", "x" } },
          { "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Defaults stay in the mapper, so a shared one would carry the resolution or the tray of
        // one row into the next.
        auto mapper = NewMapper();
        Caps caps;
        for (const auto& line : c.lines)
            mapper->MapDefaultKeyword(line.first, line.second, caps);
        EXPECT_EQ(c.caps, DumpCapabilities(caps));
        EXPECT_EQ(c.resolution, mapper->m_defaultResolution);
        EXPECT_EQ(c.inputSlot, mapper->m_defaultInputSlot);
        EXPECT_EQ(c.mediaType, mapper->m_defaultMediaType);
        EXPECT_EQ(c.paper, mapper->m_defaultPaperDimension);
        EXPECT_EQ(c.trayKeyword, mapper->m_defaultTrayKeyword);
        EXPECT_EQ(c.trayValue, mapper->m_defaultTrayValue);
    }
}

// The default resolution is applied in a separate step, because the items of the Quality
// capability must exist before it can reach them.
TEST(PpdDefaults, DefaultResolutionReachesQualityItems)
{
    {
        // Without a default, or without the capability, nothing happens.
        auto mapper = NewMapper();
        Caps caps;
        mapper->ApplyDefaultResolution(caps);
        mapper->m_defaultResolution = "600";
        // Now there is a default but no Quality capability. The step must not create one, so the
        // array stays empty.
        mapper->ApplyDefaultResolution(caps);
        EXPECT_EQ(0, caps.m_nCount);
    }
    auto mapper = NewMapper();
    Caps caps;
    CCapability* pQuality = mapper->GetOrCreateCapability(CString(L"Quality"), caps);
    CCapabilityItem* pBest = mapper->AddNewItem(pQuality, CString(L"Best"), CString(L"0"));
    // An item with a resolution of its own. The default of 600 must not replace the 1200.
    mapper->AddParamIfMissing(pBest, L"PUBLIC", CString(L"1200"));
    mapper->AddNewItem(pQuality, CString(L"Draft"), CString(L"2"));
    // Here the capability exists but the default is still empty, so no empty PUBLIC parameter may
    // appear.
    mapper->ApplyDefaultResolution(caps);
    EXPECT_EQ((Dump{ "cap Quality | ID=Quality;VALUE=TRUE", "  item Best | Best | VALUE=0;PUBLIC=1200",
                     "  item Draft | Draft | VALUE=2" }),
              DumpCapabilities(caps));
    mapper->m_defaultResolution = "600";
    // Draft had no PUBLIC and gets 600; Best keeps 1200.
    mapper->ApplyDefaultResolution(caps);
    EXPECT_EQ((Dump{ "cap Quality | ID=Quality;VALUE=TRUE", "  item Best | Best | VALUE=0;PUBLIC=1200",
                     "  item Draft | Draft | VALUE=2;PUBLIC=600" }),
              DumpCapabilities(caps));
}

// An option entry is split into keyword and translation. The keyword gives the value through the
// option table, the translation becomes the item id, and the owner turns that id into the display
// name. Without an owner the id is the display name as well.
TEST(PpdItems, OptionsWithThreeOwners)
{
    // The rows and the mappers hold plain pointers to these owners, so they have to be declared
    // first and outlive both.
    Owners owners;
    const struct
    {
        const char* pszName;
        IConfigurator* pOwner;
        std::vector<std::pair<std::string, std::string>> options;   // main keyword, entry
        // An owner without a matching text leaves the display name empty; the id does not step in.
        // Two options with one translation share one item, which keeps the first option's value
        // and keyword: "Both" stays 1 although DuplexTumble would be 2.
        Dump caps;
        // The entry as it stands after the call, cut down to its keyword even when no item came of
        // it. This list and the next run parallel to the options and are indexed without a check,
        // so they need one element per option.
        std::vector<std::string> stripped;
        std::vector<bool> made;
    } cases[] = {
        { "no owner: names are ids", nullptr,
          { { "Duplex", "DuplexTumble/Long Edge" }, { "Duplex", "None/Off" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Long Edge | Long Edge | VALUE=2;PPDKEYWORD=DuplexTumble",
            "  item Off | Off | VALUE=0;PPDKEYWORD=None" },
          { "DuplexTumble", "None" }, { true, true } },
        { "a translating owner", &owners.translating,
          { { "Duplex", "DuplexTumble/Long Edge" }, { "Duplex", "DuplexNoTumble/Short Edge" },
            { "Duplex", "None/Off" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Long Edge | Lange Kante | VALUE=2;PPDKEYWORD=DuplexTumble",
            "  item Short Edge | " + std::string(255, 'k') + " | VALUE=1;PPDKEYWORD=DuplexNoTumble",
            "  item Off |  | VALUE=0;PPDKEYWORD=None" },
          { "DuplexTumble", "DuplexNoTumble", "None" }, { true, true, true } },
        { "an owner that writes nothing", &owners.silent,
          { { "Duplex", "DuplexTumble/Long Edge" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Long Edge |  | VALUE=2;PPDKEYWORD=DuplexTumble" },
          { "DuplexTumble" }, { true } },
        { "without a translation the keyword is the id", nullptr,
          { { "Duplex", "DuplexTumble" }, { "Duplex", "DuplexNoTumble" }, { "Duplex", "None/" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item DuplexTumble | DuplexTumble | VALUE=2;PPDKEYWORD=DuplexTumble",
            "  item DuplexNoTumble | DuplexNoTumble | VALUE=1;PPDKEYWORD=DuplexNoTumble",
            "  item None | None | VALUE=0;PPDKEYWORD=None" },
          { "DuplexTumble", "DuplexNoTumble", "None" }, { true, true, true } },
        { "one translation, one item: the first option's", nullptr,
          { { "Duplex", "DuplexNoTumble/Both" }, { "Duplex", "DuplexTumble/Both" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Both | Both | VALUE=1;PPDKEYWORD=DuplexNoTumble" },
          { "DuplexNoTumble", "DuplexTumble" }, { true, true } },
        { "keys the table lacks make nothing, stripped all the same", nullptr,
          { { "Duplex", "Tumble/Long Edge" }, { "OptTray2", "True/Installed" }, { "duplex", "None/Off" },
            { "Duplex", "None /Off" } },
          { "cap Duplex | ID=Duplex;VALUE=TRUE" },
          { "Tumble", "True", "None", "None " }, { false, false, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto mapper = NewMapper(c.pOwner);
        Caps caps;
        // The capability is Duplex for all rows, also where the option names another keyword. The
        // value is looked up by the keyword passed in, so "OptTray2" finds nothing despite the
        // capability being there.
        CCapability* pCap = mapper->GetOrCreateCapability(CString(L"Duplex"), caps);
        CCapabilityItem* pFirst = nullptr;
        for (size_t i = 0; i < c.options.size(); ++i) {
            // A copy, because MapOption shortens the string it is given.
            std::string entry = c.options[i].second;
            CCapabilityItem* pItem = mapper->MapOption(pCap, c.options[i].first, entry);
            EXPECT_EQ(c.stripped[i], entry) << i;
            EXPECT_EQ(c.made[i], pItem != nullptr) << i;
            if (i == 0) {
                // Kept for the row where a second option must return the very same item and not
                // null.
                pFirst = pItem;
            } else if (c.pszName == std::string("one translation, one item: the first option's")) {
                // The row is picked by its text, as a std::string comparison; comparing the bare
                // pointers would compare addresses. Renaming the row would silently drop this
                // check.
                EXPECT_EQ(pFirst, pItem);
            }
        }
        EXPECT_EQ(c.caps, DumpCapabilities(caps));
    }
}

// Compares the two ways to add an item. AddFixedItem goes by value and returns an item that is
// already there, while AddNewItem goes by id and returns null for a known one.
TEST(PpdItems, FixedNewAndDefaultItems)
{
    auto mapper = NewMapper();
    Caps caps;
    CCapability* pCap = mapper->GetOrCreateCapability(CString(L"Cap"), caps);
    // The value is passed as text, which gets stored, and as a number, which is used for the
    // search. Both must mean the same.
    CCapabilityItem* pNone = mapper->AddFixedItem(pCap, L"None", L"0", 0);
    ASSERT_NE(nullptr, pNone);
    // The same value under another id is the first item.
    EXPECT_EQ(pNone, mapper->AddFixedItem(pCap, L"Nothing", L"0", 0));
    CCapabilityItem* pFront = mapper->AddFixedItem(pCap, L"Front", L"1", 1);
    EXPECT_EQ(pFront, mapper->AddFixedItem(pCap, L"Front again", L"1", 1));
    // A missing id, text or capability gives null and leaves the capability unchanged, as the dump
    // at the end confirms.
    EXPECT_EQ(nullptr, mapper->AddFixedItem(pCap, nullptr, L"2", 2));
    EXPECT_EQ(nullptr, mapper->AddFixedItem(pCap, L"Two", nullptr, 2));
    EXPECT_EQ(nullptr, mapper->AddFixedItem(nullptr, L"Two", L"2", 2));

    // Refused for the id alone, although no item has the value 7 yet.
    EXPECT_EQ(nullptr, mapper->AddNewItem(pCap, CString(L"Front"), CString(L"7")));
    EXPECT_EQ(nullptr, mapper->AddNewItem(nullptr, CString(L"Seven"), CString(L"7")));
    CCapabilityItem* pSeven = mapper->AddNewItem(pCap, CString(L"Seven"), CString(L"7"));
    ASSERT_NE(nullptr, pSeven);
    EXPECT_EQ(pSeven, mapper->FindItemByValue(pCap, 7));
    // Items made by AddNewItem with a text value are seen by the search for numbers too, so no
    // second item with the value 7 arises.
    EXPECT_EQ(pSeven, mapper->AddFixedItem(pCap, L"Other Seven", L"7", 7));

    mapper->AddDefaultDevmodeItem(caps, CString(L"Duplex"), CString(L"1"));
    // The first value stays, as with the default lines. An empty value, as for Copies, still makes
    // an item.
    mapper->AddDefaultDevmodeItem(caps, CString(L"Duplex"), CString(L"2"));
    mapper->AddDefaultDevmodeItem(caps, CString(L"Copies"), CString());
    EXPECT_EQ((Dump{ "cap Cap | ID=Cap;VALUE=TRUE", "  item None | None | VALUE=0", "  item Front | Front | VALUE=1",
                     "  item Seven | Seven | VALUE=7", "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
                     "  item Duplex |  | ID=Duplex;VALUE=1", "  item Copies |  | ID=Copies;VALUE=" }),
              DumpCapabilities(caps));
}

TEST(PpdItems, ValuesOfItemsTheMapperDidNotNumber)
{
    // A capability made elsewhere: an item without "VALUE" reads as 0, one whose value is
    // no number too; the first such item is the one found.
    auto mapper = NewMapper();
    // Unknown to the mapper's map and filled by hand, so its items get their values without the
    // mapper taking part.
    CCapability cap(CString(L"Cap"));
    cap.AddItem(new CCapabilityItem(CString(L"Five"), CString()));
    cap.m_aItems.m_pData[0]->Add(new CParameter(CString(L"VALUE"), CString(L"5")));
    cap.AddItem(new CCapabilityItem(CString(L"Bare"), CString()));
    cap.AddItem(new CCapabilityItem(CString(L"Word"), CString()));
    cap.m_aItems.m_pData[2]->Add(new CParameter(CString(L"VALUE"), CString(L"TRUE")));
    // The items read as 5, 0 and 0. The search for 0 returns the second one, so no item "None" is
    // added.
    EXPECT_EQ(cap.m_aItems.m_pData[1], mapper->AddFixedItem(&cap, L"None", L"0", 0));
    EXPECT_EQ(cap.m_aItems.m_pData[0], mapper->FindItemByValue(&cap, 5));
    // Once the bare item has a value, the word item is the first to read as 0.
    mapper->AddParamIfMissing(cap.m_aItems.m_pData[1], L"VALUE", CString(L"3"));
    // The change of a parameter between two searches has to count. An answer remembered from the
    // earlier search for 0 would still point to the bare item.
    EXPECT_EQ(cap.m_aItems.m_pData[2], mapper->FindItemByValue(&cap, 0));
    EXPECT_EQ(cap.m_aItems.m_pData[1], mapper->FindItemByValue(&cap, 3));
    EXPECT_EQ(cap.m_aItems.m_pData[1], mapper->FindItem(&cap, CString(L"Bare")));
    EXPECT_EQ(nullptr, mapper->FindItemByValue(&cap, 4));
    // An item appended before it has a value, like a fixed item, is found by its value.
    CCapabilityItem* pLate = mapper->AddFixedItem(&cap, L"Late", L"9", 9);
    EXPECT_EQ(pLate, mapper->FindItemByValue(&cap, 9));
    // Adding the value 9 must not disturb the answer for 0, which is still the word item.
    EXPECT_EQ(cap.m_aItems.m_pData[2], mapper->FindItemByValue(&cap, 0));
}

// Two steps that depend on no option line: fixed protocol items, and free memory sizes joined to
// memory items that exist already.
TEST(PpdItems, ProtocolItemsAndMemory)
{
    auto mapper = NewMapper();
    Caps caps;
    mapper->AddProtocolItems(caps);
    EXPECT_EQ((Dump{ "cap OutputProtocol | ID=OutputProtocol;VALUE=TRUE",
                     "  item ASCII | ASCII | VALUE=0;PPDKEYWORD=ASCII",
                     "  item Binary | Binary | VALUE=16;PPDKEYWORD=Binary",
                     "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
                     "  item OptionalTray |  | ID=OptionalTray;VALUE=0" }),
              DumpCapabilities(caps));

    // No memory options, or no memory capability: nothing made.
    mapper->ApplyVmOptions(caps);
    // The key has to equal the id of a memory item. "512 MB" finds no partner below and is dropped
    // without making an item.
    mapper->m_vmOptions["64 MB"] = "1000";
    mapper->m_vmOptions["128 MB"] = "2000";
    mapper->m_vmOptions["512 MB"] = "9000";
    mapper->ApplyVmOptions(caps);
    // Both capabilities come from AddProtocolItems, which sets a default for the optional tray as
    // well. The memory options have added none.
    EXPECT_EQ(2, caps.m_nCount);
    CCapability* pMemory = mapper->GetOrCreateCapability(CString(L"PrinterMemory"), caps);
    mapper->AddNewItem(pMemory, CString(L"64 MB"), CString(L"64"));
    CCapabilityItem* p128 = mapper->AddNewItem(pMemory, CString(L"128 MB"), CString(L"128"));
    // Set before the options are applied, so 1500 stays and the 2000 for this size is not used.
    mapper->AddParamIfMissing(p128, L"AVAILABLEMEMORY", CString(L"1500"));
    mapper->ApplyVmOptions(caps);
    EXPECT_EQ((Dump{ "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE",
                     "  item 64 MB | 64 MB | VALUE=64;AVAILABLEMEMORY=1000",
                     "  item 128 MB | 128 MB | VALUE=128;AVAILABLEMEMORY=1500" }),
              DumpCapability(*pMemory));
}

// Opening a feature makes its capability, without its options. The keyword is taken from the raw
// line with GetMainKeyword and looked up in the keyword table, so a blank before the slash or
// another case makes nothing.
TEST(PpdOpenUI, OpenUILines)
{
    const struct
    {
        const char* pszName;
        // The lines of a row share one mapper. Reverse duplex adds REVERSE but no PPDKEYWORD to
        // the Duplex capability, which leaves room for the later Duplex line to add its own. The
        // repeated colour line shows that its fixed items are not doubled.
        std::vector<std::string> options;
        Dump caps;
    } cases[] = {
        { "a feature", { "*Duplex/Duplex" }, { "cap Duplex | ID=Duplex;VALUE=TRUE;PPDKEYWORD=Duplex" } },
        { "reverse duplex, then duplex", { "*VRDReverseDuplex/Reverse", "*Duplex/2-Sided" },
          { "cap Duplex | ID=Duplex;VALUE=TRUE;REVERSE=TRUE;PPDKEYWORD=Duplex" } },
        { "without translation", { "*InputSlot" },
          { "cap PaperSource | ID=PaperSource;VALUE=TRUE;PPDKEYWORD=InputSlot" } },
        { "cover sources and types make nothing",
          { "*PaperPolicy/Policy", "*JCLFrontCoverSource/Front", "*JCLFrontCoverType/T", "*JCLBackCoverSource/B",
            "*JCLBackCoverType/B", "*JCLFrontBackCoverSource/FB", "*JCLFrontBackCoverType/FB" },
          {} },
        { "separator source", { "*JCLSeparatorsSource/Separator Tray" },
          { "cap TransparencySeparator | ID=TransparencySeparator;VALUE=TRUE;PAPERSOURCE=TRUE" } },
        { "user defined colour", { "*VRDUserDefinedColor/Colour", "*VRDUserDefinedColor/Colour" },
          { "cap AdjustmentColorMatching | ID=AdjustmentColorMatching;VALUE=TRUE",
            "  item Default | Default | VALUE=0", "  item ICM Setting | ICM Setting | VALUE=1",
            "  item User Defined Color | User Defined Color | VALUE=4" } },
        { "keywords outside the table", { "*Foo/Bar", "*duplex/D", "*Duplex /D", "", "/*" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto mapper = NewMapper();
        Caps caps;
        for (const std::string& option : c.options)
            mapper->MapOpenUI(option, caps);
        EXPECT_EQ(c.caps, DumpCapabilities(caps));
    }
}

// Cover and colour keywords add fixed items to shared capabilities. A name that has no entry in
// the owner's table, here all but "Front Cover", comes out empty.
TEST(PpdOpenUI, CoverAndColourItems)
{
    Owners owners;
    auto mapper = NewMapper(&owners.translating);
    Caps caps;
    // The repeats must not add items, since a fixed item is found again by its value.
    for (int i = 0; i < 3; ++i) {
        mapper->MapCoverAndColorOptions(caps, "JCLFrontCoverOption");
        mapper->MapCoverAndColorOptions(caps, "JCLBackCoverOption");
    }
    // The regional table comes before the RGB item, and so 3 stands before 2 in the dump: items
    // keep the order of the calls and are not sorted by value.
    mapper->MapCoverAndColorOptions(caps, "JCLRegionColor");
    mapper->MapCoverAndColorOptions(caps, "JCLRGB");
    mapper->MapCoverAndColorOptions(caps, "JCLRGBSimulator");
    mapper->MapCoverAndColorOptions(caps, "JCLFrontBackCoverOption");
    // The trailing blank makes this another keyword, and it leaves no trace in the dump.
    mapper->MapCoverAndColorOptions(caps, "JCLRegionColor ");
    mapper->MapCoverAndColorOptions(caps, "Duplex");
    EXPECT_EQ((Dump{ "cap CoverPage | ID=CoverPage;VALUE=TRUE", "  item None |  | VALUE=0",
                     "  item Front Cover | Vorderdeckel | VALUE=1", "  item Back Cover |  | VALUE=2",
                     "  item Front and Back Cover |  | VALUE=3",
                     "cap AdjustmentColorMatching | ID=AdjustmentColorMatching;VALUE=TRUE",
                     "  item Default |  | VALUE=0", "  item ICM Setting |  | VALUE=1",
                     "  item Regional Table |  | VALUE=3", "  item RGB Color |  | VALUE=2" }),
              DumpCapabilities(caps));
}

// Follows a keyword and its entry through the whole path: find or make the capability, add the
// cover and colour items that go with it, then the option. JCLRGB therefore fills two
// capabilities.
TEST(PpdOpenUI, OptionLines)
{
    auto mapper = NewMapper();
    Caps caps;
    const std::pair<const char*, const char*> lines[] = {
        { "JCLJobEncryption", "Key9/Secret" }, { "JCLJobEncryption", "Key2/Secret" }, { "JCLJobEncryption", "Open" },
        { "JCLRGB", "Vivid/Vivid Colour" }, { "JCLRGB", "Dull/Dull" }, { "Foo", "Bar/Bar" },
        { "Duplex", "DuplexTumble/Long Edge" },
    };
    for (const auto& l : lines) {
        std::string entry = l.second;
        // Job encryption options are numbered as they come, 0, 1, 2, whatever digits their
        // keywords hold: Key9 gets 0. Two of them may share the id "Secret", whereas equal
        // translations of Duplex fall together. "Dull" has no value in the option table and makes
        // no item.
        mapper->MapUIOption(caps, l.first, entry);
        // A keyword without capability leaves its entry as it was.
        std::string option = l.second;
        // An entry without a slash, like "Open", is compared whole, since substr takes everything
        // when find returns npos.
        EXPECT_EQ(l.first == std::string("Foo") ? option : option.substr(0, option.find('/')), entry);
    }
    EXPECT_EQ((Dump{ "cap JobEncryption | ID=JobEncryption;VALUE=TRUE", "  item Secret | Secret | VALUE=0;PPDKEYWORD=Key9",
                     "  item Secret | Secret | VALUE=1;PPDKEYWORD=Key2", "  item Open | Open | VALUE=2;PPDKEYWORD=Open",
                     "cap RGBColor | ID=RGBColor;VALUE=TRUE",
                     "  item Vivid Colour | Vivid Colour | VALUE=1;PPDKEYWORD=Vivid",
                     "cap AdjustmentColorMatching | ID=AdjustmentColorMatching;VALUE=TRUE",
                     "  item Default | Default | VALUE=0", "  item ICM Setting | ICM Setting | VALUE=1",
                     "  item RGB Color | RGB Color | VALUE=2", "cap Duplex | ID=Duplex;VALUE=TRUE",
                     "  item Long Edge | Long Edge | VALUE=2;PPDKEYWORD=DuplexTumble" }),
              DumpCapabilities(caps));
}

// Job encryption suits this limit check because its options need no row in the option table, so
// items can be made without end.
TEST(PpdOpenUI, ManyOptionsKeepThePackedCount)
{
    auto mapper = NewMapper();
    Caps caps;
    LogCapture log;
    // 70000 exceeds 65535, the largest 16-bit number, by 4465; that many options have to be left
    // out.
    for (int i = 0; i < 70000; ++i) {
        std::string entry = "Key" + std::to_string(i) + "/Key " + std::to_string(i);
        mapper->MapUIOption(caps, "JCLJobEncryption", entry);
    }
    ASSERT_EQ(1, caps.m_nCount);
    CCapability* pCap = caps[0];
    ASSERT_EQ(65535, pCap->m_aItems.m_nCount);
    // Numbering starts at 0, so the last item kept is 65534. It is the tail that gets lost, not
    // earlier items.
    EXPECT_EQ((Dump{ "  item Key 65534 | Key 65534 | VALUE=65534;PPDKEYWORD=Key65534" }),
              Dump{ DumpCapability(*pCap).back() });
    // Even with the list at its limit, a call without a buffer must return something other than 0.
    EXPECT_NE(0u, pCap->Serialize(nullptr, 0));
    // One message for all the options left out; a line for each would flood the log.
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"CPpdMapper: 'C:\\test.ppd': lists are kept to 65535 entries "
                                                    L"and texts to 32767 characters, the rest is left out"));
}

// The id is cut to 32767 characters, the largest signed 16-bit number. The name follows it, as
// there is no owner to translate.
TEST(PpdItems, LongTextsAreCut)
{
    auto mapper = NewMapper();
    Caps caps;
    LogCapture log;
    std::string entry = "DuplexTumble/" + std::string(200000, 'x');
    CCapabilityItem* pItem = mapper->MapOption(mapper->GetOrCreateCapability(CString(L"Duplex"), caps), "Duplex", entry);
    ASSERT_NE(nullptr, pItem);
    EXPECT_EQ(32767, pItem->GetID().GetLength());
    EXPECT_EQ(32767, pItem->GetName().GetLength());
    // The same text finds the item again.
    std::string again = "DuplexTumble/" + std::string(200000, 'x');
    // Works only if the text is cut before the search. A search with the full 200000 characters
    // would miss the stored id and make a second item.
    EXPECT_EQ(pItem, mapper->MapOption(caps[0], "Duplex", again));
    EXPECT_NE(0u, caps[0]->Serialize(nullptr, 0));
    // Both calls had to cut the text, but the message appears once.
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"the rest is left out"));
}
