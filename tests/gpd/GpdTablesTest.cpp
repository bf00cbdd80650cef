/*
 * Checks the GPD tables in two ways. Loops walk a table row by row, look for duplicate keys and
 * feed each row's own key back through its lookup function. Case lists then compare the lookups
 * with answers written out here, so a changed row shows even where table and lookup still agree.
 * Row totals are pinned too, so adding or removing a row means changing a number or a list here.
 * The tests only read the tables and keep their sets local, so they can run in any order.
 */
#include "gpd/GpdKeywordTables.h"
#include "gpd/GpdOptionValues.h"
#include "gpd/GpdPaperTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names the ids that the keyword test accepts without a capability name; an id outside these three
// must get a non-empty one from GetCapabilityName.
bool IsCoverId(int id)
{
    return id == ctGpdCoverSize || id == ctGpdCoverType || id == ctGpdCoverSource;
}

} // namespace

TEST(GpdFeatureKeywords, EveryRowOnceWithAKnownId)
{
    std::set<std::string> keywords;
    for (int i = 0; i < kGpdFeatureKeywordCount; ++i) {
        const GpdFeatureKeyword& row = g_gpdFeatureKeywords[i];
        // ASSERT ends the test here because the next line builds a std::string from the pointer,
        // which must not be null.
        ASSERT_NE(nullptr, row.pszKeyword) << i;
        // insert gives false in second when the keyword is already there, so a duplicate is named
        // by this line and also makes the total below fall short.
        EXPECT_TRUE(keywords.insert(row.pszKeyword).second) << row.pszKeyword;
        EXPECT_TRUE(IsCoverId(row.id) || !GetCapabilityName(row.id).IsEmpty()) << row.pszKeyword;
        EXPECT_EQ(row.id, GetGpdFeatureId(row.pszKeyword)) << row.pszKeyword;
    }
    EXPECT_EQ(71u, keywords.size());
}

TEST(GpdFeatureKeywords, LookupsThatMatter)
{
    // A keyword matches only as a whole, with its case and blanks: "InputBin" is found, while
    // "inputbin", "InputBin " and "Input" give ctNone. The view of 10 characters holds the 8 of
    // InputBin, a zero byte and an x; a comparison that stopped at the zero byte would take it for
    // InputBin, so the lookup has to honour the length.
    const std::pair<std::string_view, int> cases[] = {
        { "InputBin", ctPaperSource }, { "inputbin", ctNone }, { "INPUTBIN", ctNone },
        { "InputBin ", ctNone }, { " InputBin", ctNone }, { "Input", ctNone }, { "", ctNone },
        { std::string_view("InputBin\0x", 10), ctNone },
        { "Duplex", ctDuplex }, { "ReverseDuplex", ctDuplex },
        { "Resolution", ctQuality }, { "Quality", ctQuality },
        { "CopySetNumbering", ctCopySetNumbering }, { "CopySetNumberingPosition", ctCopySetNumbering },
        { "FrontCoverOption", ctCoverOption }, { "FrontandBackCoverOption", ctCoverOption },
        { "FrontCoverSize", 163 }, { "BackCoverType", 164 }, { "FrontandBackCoverSource", 165 },
        { "SeparatorsSource", ctTransparencySeparatorSource }, { "Economode", ctTonerSave },
        { "TrueTypeFormat", ctTrueTypeMode }, { "OptTray6", ctOptionalTray6 },
        { "VRDPaperSizeSEF", ctPaperSizeSEF }, { "RGBSimulator", ctRGBColorSimulator },
        { "OptInternalUSBMemory", ctInternalUSBMemory }, { "Staple", ctStapler },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, GetGpdFeatureId(c.first)) << std::string(c.first);
}

// A pair (a, b) in the table must not have its mirror (b, a) there as well. A row that related an
// id to itself would also fail, being its own mirror.
TEST(GpdRelatedFeatures, PairsAreUniqueAndOneWay)
{
    std::set<std::pair<int, int>> pairs;
    for (int i = 0; i < kGpdRelatedFeatureCount; ++i) {
        const GpdRelatedFeatures& p = g_gpdRelatedFeatures[i];
        EXPECT_FALSE(GetCapabilityName(p.idFirst).IsEmpty()) << i;
        EXPECT_FALSE(GetCapabilityName(p.idSecond).IsEmpty()) << i;
        EXPECT_TRUE(pairs.insert({ p.idFirst, p.idSecond }).second) << p.idFirst << "," << p.idSecond;
        EXPECT_TRUE(IsGpdRelated(p.idFirst, p.idSecond));
    }
    EXPECT_EQ(60u, pairs.size());
    // The mirror check needs its own pass: during the first loop, a mirror in a later row would
    // not yet be in the set.
    for (const auto& p : pairs) {
        EXPECT_EQ(0u, pairs.count({ p.second, p.first })) << p.first << "," << p.second;
        EXPECT_FALSE(IsGpdRelated(p.second, p.first)) << p.first << "," << p.second;
    }
}

TEST(GpdRelatedFeatures, PairsThatDecideConstraints)
{
    // receiving goes in as the first argument of IsGpdRelated and named as the second. Swapping
    // them can change the answer: Staple, Finisher is true and Finisher, Staple is false.
    struct Case
    {
        const char* receiving;
        const char* named;
        bool related;
    };
    // Keywords as a GPD file writes them; the cover features count as CoverPage.
    const Case cases[] = {
        { "Staple", "Finisher", true }, { "Finisher", "Staple", false },
        { "Duplex", "MediaType", true }, { "InputBin", "OptTray2", true },
        { "InputBin", "VRDCustomPaper", true }, { "Staple", "VRDPaperSizeLEF", true },
        { "OutputBin", "Punch", true }, { "OptTray2", "OptTray3", true }, { "OptTray3", "OptTray2", false },
        { "PrintDensity", "Economode", true }, { "Economode", "PrintDensity", false },
        { "Collate", "Duplex", false }, { "Duplex", "Collate", false },
        { "ReverseDuplex", "PaperSize", true },
    };
    for (const Case& c : cases) {
        int r = GetGpdFeatureId(c.receiving);
        int n = GetGpdFeatureId(c.named);
        // An unknown keyword gives ctNone, and a misspelt case that expects false could then pass
        // without testing its pair, so both ids are checked first.
        ASSERT_NE(ctNone, r) << c.receiving;
        ASSERT_NE(ctNone, n) << c.named;
        EXPECT_EQ(c.related, IsGpdRelated(r, n)) << c.receiving << " <- " << c.named;
    }
    EXPECT_TRUE(IsGpdRelated(ctCoverPage, ctFoldMethod));
    EXPECT_TRUE(IsGpdRelated(ctCoverPage, ctLayoutOptions));
    EXPECT_FALSE(IsGpdRelated(ctFoldMethod, ctCoverPage));
    // IsGpdRelated does not turn a cover id into ctCoverPage: ctCoverPage is related to
    // ctFoldMethod, ctGpdCoverType is not. A caller that wants the relation has to pass
    // ctCoverPage.
    EXPECT_FALSE(IsGpdRelated(ctGpdCoverType, ctFoldMethod));
    // Two unknown features are not related merely because their ids are equal.
    EXPECT_FALSE(IsGpdRelated(ctNone, ctNone));
}

TEST(GpdOptionValues, RowsAndValueForms)
{
    // The key is id and option together, since an option name such as Normal or False stands under
    // several ids.
    std::set<std::pair<int, std::string>> keys;
    std::set<int> ids;
    int nUnderNone = 0;
    for (int i = 0; i < kGpdOptionRowCount; ++i) {
        const GpdOptionRow& row = g_gpdOptionRows[i];
        ASSERT_NE(nullptr, row.pszOption) << i;
        ASSERT_NE(nullptr, row.pszValue) << i;
        EXPECT_TRUE(keys.insert({ row.id, row.pszOption }).second) << row.id << " " << row.pszOption;
        std::string value = row.pszValue;
        // Rows under ctNone hold the words TRUE or FALSE; rows of another id hold a single digit
        // from 0 to 7. There a value such as "10" fails on its size and "8" on its range.
        if (row.id == ctNone) {
            ++nUnderNone;
            EXPECT_TRUE(value == "TRUE" || value == "FALSE") << row.pszOption;
        } else {
            ids.insert(row.id);
            EXPECT_FALSE(GetCapabilityName(row.id).IsEmpty()) << row.id;
            EXPECT_TRUE(value.size() == 1 && value[0] >= '0' && value[0] <= '7') << row.pszOption;
        }
        EXPECT_STREQ(row.pszValue, LookupGpdOptionValue(row.id, row.pszOption)) << row.pszOption;
    }
    EXPECT_EQ(108u, keys.size());
    // ctNone is left out of ids, so the 30 counts the other ids alone; the rows of ctNone are
    // counted in nUnderNone.
    EXPECT_EQ(30u, ids.size());
    EXPECT_EQ(8, nUnderNone);
    // Features without a capability of their own have no options to number.
    for (int id : { 163, 164, 165, 175 })
        EXPECT_EQ(0u, ids.count(id)) << id;
}

TEST(GpdOptionValues, LookupsThatMatter)
{
    struct Case
    {
        int id;
        std::string_view option;
        const char* value;
    };
    // The id is strict: Mono under ctColorMode is a miss although ctNone has it, so a caller that
    // wants the ctNone answer must ask for it. The same word can carry different values, as Normal
    // does with 0 for ctPrintDensity and 1 for ctHalftoneScreen. Spelling is exact: ctDuplex knows
    // HORIZONTAL but not Horizontal.
    const Case cases[] = {
        { ctFinisher, "MPFinisher", "4" }, { ctFinisher, "mpfinisher", "" }, { ctFinisher, "MPFinisher ", "" },
        { ctFinisher, "", "" }, { ctFinisher, "False", "0" }, { ctFinisher, "BookletFinisher", "7" },
        { ctColorMode, "Mono", "" }, { ctNone, "Mono", "TRUE" }, { ctNone, "24bpp", "TRUE" },
        { ctNone, "OFF", "FALSE" }, { ctNone, "On", "TRUE" }, { ctNone, "off", "" }, { ctNone, "Normal", "" },
        { ctPrintDensity, "Normal", "0" }, { ctPrintDensity, "Light", "1" },
        { ctHalftoneScreen, "Normal", "1" }, { ctFineEdgeTrapping, "Normal", "1" }, { ctFineEdgeTrapping, "Off", "4" },
        { ctCoverOption, "BlankPreprinted", "1" }, { ctCoverOption, "2SidedPrinted", "4" }, { ctCoverOption, "None", "" },
        { ctTransparencySeparatorSource, "None", "" }, { ctGpdCoverType, "None", "" },
        { ctDuplex, "HORIZONTAL", "2" }, { ctDuplex, "PRINTERDEFAULT", "3" }, { ctDuplex, "Horizontal", "" },
        { ctTonerSave, "NONE", "0" }, { ctTonerSave, "None", "" }, { ctCopySetNumbering, "Top", "1" },
        { ctMultiBinMode, "Stacking", "4" }, { ctLayoutOptions, "LayoutBooklet", "3" }, { ctScaling, "ScalingEnlargeReduce", "1" },
        { ctFoldMethod, "DRIVERDIVIDEONSET", "1" }, { ctRGBColorSimulator, "Simulation6", "5" },
        { ctMailBox, "True", "1" }, { ctOptionalInnerOutputBin, "True", "1" },
    };
    for (const Case& c : cases) {
        const char* value = LookupGpdOptionValue(c.id, c.option);
        // A miss must come back as an empty string and not as null, unlike FindGpdPaper, where a
        // miss is null.
        ASSERT_NE(nullptr, value);
        EXPECT_STREQ(c.value, value) << c.id << " " << std::string(c.option);
    }
}

TEST(GpdPapers, EveryRowOnceWithItsWindowsNumber)
{
    // Each keyword is the name of a Windows DMPAPER_ constant.
#define PAPER(name) { #name, DMPAPER_##name }
    // PAPER(A4) becomes { "A4", DMPAPER_A4 }: keyword and constant come from one token, so they
    // cannot drift apart, and a name without such a constant does not compile.
    const std::pair<const char*, int> windowsNumbers[] = {
        PAPER(LETTER), PAPER(LETTERSMALL), PAPER(TABLOID), PAPER(LEDGER), PAPER(LEGAL),
        PAPER(STATEMENT), PAPER(EXECUTIVE), PAPER(A3), PAPER(A4), PAPER(A4SMALL), PAPER(A5), PAPER(B4),
        PAPER(B5), PAPER(FOLIO), PAPER(QUARTO), PAPER(10X14), PAPER(11X17), PAPER(NOTE), PAPER(ENV_9),
        PAPER(ENV_10), PAPER(ENV_11), PAPER(ENV_12), PAPER(ENV_14), PAPER(CSHEET), PAPER(DSHEET),
        PAPER(ESHEET), PAPER(ENV_DL), PAPER(ENV_C5), PAPER(ENV_C3), PAPER(ENV_C4), PAPER(ENV_C6),
        PAPER(ENV_C65), PAPER(ENV_B4), PAPER(ENV_B5), PAPER(ENV_B6), PAPER(ENV_ITALY),
        PAPER(ENV_MONARCH), PAPER(ENV_PERSONAL), PAPER(FANFOLD_US), PAPER(FANFOLD_STD_GERMAN),
        PAPER(FANFOLD_LGL_GERMAN), PAPER(ISO_B4), PAPER(JAPANESE_POSTCARD), PAPER(9X11), PAPER(10X11),
        PAPER(15X11), PAPER(ENV_INVITE), PAPER(LETTER_EXTRA), PAPER(LEGAL_EXTRA), PAPER(TABLOID_EXTRA),
        PAPER(A4_EXTRA), PAPER(LETTER_TRANSVERSE), PAPER(A4_TRANSVERSE), PAPER(LETTER_EXTRA_TRANSVERSE),
        PAPER(B_PLUS), PAPER(LETTER_PLUS), PAPER(A4_PLUS), PAPER(A5_TRANSVERSE), PAPER(B5_TRANSVERSE),
        PAPER(A3_EXTRA), PAPER(A5_EXTRA), PAPER(B5_EXTRA), PAPER(A2), PAPER(A3_TRANSVERSE),
        PAPER(A3_EXTRA_TRANSVERSE), PAPER(DBL_JAPANESE_POSTCARD), PAPER(A6), PAPER(JENV_KAKU2),
        PAPER(JENV_KAKU3), PAPER(JENV_CHOU3), PAPER(JENV_CHOU4), PAPER(LETTER_ROTATED),
        PAPER(A3_ROTATED), PAPER(A4_ROTATED), PAPER(A5_ROTATED), PAPER(B4_JIS_ROTATED),
        PAPER(B5_JIS_ROTATED), PAPER(JAPANESE_POSTCARD_ROTATED), PAPER(DBL_JAPANESE_POSTCARD_ROTATED),
        PAPER(A6_ROTATED), PAPER(JENV_KAKU2_ROTATED), PAPER(JENV_KAKU3_ROTATED), PAPER(PENV_3),
        PAPER(PENV_4), PAPER(PENV_5), PAPER(PENV_6), PAPER(PENV_7), PAPER(PENV_8), PAPER(PENV_9),
        PAPER(PENV_10), PAPER(P16K_ROTATED), PAPER(P32K_ROTATED), PAPER(P32KBIG_ROTATED),
        PAPER(PENV_1_ROTATED), PAPER(PENV_2_ROTATED), PAPER(PENV_3_ROTATED), PAPER(PENV_4_ROTATED),
        PAPER(PENV_5_ROTATED), PAPER(PENV_6_ROTATED), PAPER(PENV_7_ROTATED), PAPER(PENV_8_ROTATED),
        PAPER(PENV_9_ROTATED), PAPER(PENV_10_ROTATED),
    };
#undef PAPER
    // With equal counts, unique keywords and each listed name found below, the table can hold no
    // keyword that is missing from this list.
    ASSERT_EQ(static_cast<size_t>(kGpdPaperCount), std::size(windowsNumbers));

    std::set<std::string> keywords;
    std::set<int> numbers;
    for (int i = 0; i < kGpdPaperCount; ++i) {
        const GpdPaperRow& row = g_gpdPapers[i];
        ASSERT_NE(nullptr, row.pszKeyword) << i;
        EXPECT_TRUE(keywords.insert(row.pszKeyword).second) << row.pszKeyword;
        EXPECT_TRUE(numbers.insert(row.info.dmPaperSize).second) << row.pszKeyword;
        // Compares addresses: the lookup must return a pointer into the table's own row, not to a
        // copy with equal fields.
        EXPECT_EQ(&row.info, FindGpdPaper(row.pszKeyword)) << row.pszKeyword;
        // Zero is allowed, since some rows carry a paper number but no size, such as B_PLUS.
        EXPECT_GE(row.info.nWidth, 0);
        EXPECT_GE(row.info.nHeight, 0);
    }
    for (const auto& w : windowsNumbers) {
        const PaperInfo* p = FindGpdPaper(w.first);
        ASSERT_NE(nullptr, p) << w.first;
        EXPECT_EQ(w.second, p->dmPaperSize) << w.first;
    }
    std::set<int> expected;
    // The numbers run from 1 to 118 with gaps at 48, 49, 57 and 86 to 97, which leaves 118 - 3 -
    // 12 = 103. Comparing whole sets catches a missing number as well as an extra one.
    for (int n = 1; n <= 118; ++n) {
        if (n != 48 && n != 49 && n != 57 && (n < 86 || n > 97))
            expected.insert(n);
    }
    EXPECT_EQ(expected, numbers);
}

TEST(GpdPapers, LookupsThatMatter)
{
    struct Case
    {
        const char* keyword;
        PaperInfo info;
    };
    // Sizes are in tenths of a millimetre: A4, 210 by 297 mm, is 2100 by 2970. The flags cannot be
    // worked out from the size or the keyword: A4SMALL has the size of A4 but is not metric, and
    // PENV_10_ROTATED is no envelope while JENV_KAKU2_ROTATED is one.
    const Case cases[] = {
        { "A4", { 9, 2100, 2970, true, false } },
        { "ENV_DL", { 27, 1100, 2200, true, true } },
        { "ENV_10", { 20, 1047, 2413, false, true } },
        { "LETTER", { 1, 2159, 2794, false, false } },
        { "B_PLUS", { 58, 0, 0, false, false } },
        { "PENV_10_ROTATED", { 118, 4580, 3240, false, false } },
        { "PENV_10", { 105, 3240, 4580, false, true } },
        { "A4_PLUS", { 60, 2100, 3300, false, false } },
        { "ENV_B5", { 34, 1760, 2500, true, false } },
        { "ENV_B6", { 35, 1760, 1250, false, true } },
        { "ENV_C3", { 29, 3240, 4580, false, true } },
        { "A4SMALL", { 10, 2100, 2970, false, false } },
        { "JENV_KAKU2_ROTATED", { 84, 0, 0, false, true } },
        { "A6", { 70, 1050, 1480, true, false } },
        // A spread of the other rows, written out here.
        { "LETTERSMALL", { 2, 2159, 2794, false, false } },  { "TABLOID", { 3, 2794, 4318, false, false } },
        { "LEDGER", { 4, 4318, 2794, false, false } },       { "STATEMENT", { 6, 1397, 2159, false, false } },
        { "A3", { 8, 2970, 4200, true, false } },            { "A5", { 11, 1480, 2100, true, false } },
        { "B4", { 12, 2570, 3640, true, false } },           { "QUARTO", { 15, 2150, 2750, false, false } },
        { "ENV_9", { 19, 984, 2254, false, true } },         { "ENV_14", { 23, 1270, 2921, false, true } },
        { "ESHEET", { 26, 8636, 11176, false, false } },     { "ENV_C5", { 28, 1620, 2290, true, true } },
        { "ENV_C65", { 32, 1140, 2290, false, true } },      { "ENV_PERSONAL", { 38, 920, 1651, false, true } },
        { "FANFOLD_US", { 39, 3778, 2794, false, false } },  { "ISO_B4", { 42, 2500, 3530, false, false } },
        { "ENV_INVITE", { 47, 2200, 2200, false, true } },   { "LETTER_EXTRA", { 50, 2413, 3048, false, false } },
        { "A4_EXTRA", { 53, 2354, 3223, false, false } },    { "A3_EXTRA", { 63, 3220, 4450, false, false } },
        { "A2", { 66, 4200, 5940, false, false } },          { "DBL_JAPANESE_POSTCARD", { 69, 2000, 1480, false, false } },
        { "JENV_CHOU4", { 74, 900, 2050, false, true } },    { "B5_JIS_ROTATED", { 80, 2570, 1820, false, false } },
        { "JENV_KAKU3_ROTATED", { 85, 0, 0, false, true } }, { "PENV_3", { 98, 1250, 1760, false, true } },
        { "PENV_8", { 103, 1200, 3090, false, true } },      { "P32KBIG_ROTATED", { 108, 2030, 1400, false, false } },
        { "PENV_1_ROTATED", { 109, 1650, 1020, false, false } }, { "PENV_9_ROTATED", { 117, 3240, 2290, false, false } },
    };
    for (const Case& c : cases) {
        const PaperInfo* p = FindGpdPaper(c.keyword);
        ASSERT_NE(nullptr, p) << c.keyword;
        EXPECT_EQ(c.info.dmPaperSize, p->dmPaperSize) << c.keyword;
        EXPECT_EQ(c.info.nWidth, p->nWidth) << c.keyword;
        EXPECT_EQ(c.info.nHeight, p->nHeight) << c.keyword;
        EXPECT_EQ(c.info.bMetric, p->bMetric) << c.keyword;
        EXPECT_EQ(c.info.bEnvelope, p->bEnvelope) << c.keyword;
    }
    // Near misses: another case, a trailing blank, an underscore that A4SMALL does not have, and
    // ENV as a bare prefix of many keywords.
    for (std::string_view miss : { "a4", "A4 ", "Letter", "", "A4_SMALL", "A_PLUS", "ENV" })
        EXPECT_EQ(nullptr, FindGpdPaper(miss)) << std::string(miss);
}

TEST(GpdPapers, MetricOnlyWhereTheRowsSaySo)
{
    // Comparing the whole set makes a flag set on one row too many fail just as a cleared one
    // does. A2 and A3_EXTRA are not in it, so bMetric must not be read as "has a size in
    // millimetres".
    std::set<std::string> metric;
    for (int i = 0; i < kGpdPaperCount; ++i) {
        if (g_gpdPapers[i].info.bMetric)
            metric.insert(g_gpdPapers[i].pszKeyword);
    }
    const std::set<std::string> expected = { "A3", "A4", "A5", "B4", "B5", "ENV_DL", "ENV_C5", "ENV_C6", "ENV_B5", "A6" };
    EXPECT_EQ(expected, metric);
}

TEST(GpdOptionValues, SpreadOfRowsWrittenOut)
{
    // Values written out here, one or more rows of every id: a changed value, keyword
    // or id shows.
    struct Row
    {
        int id;
        const char* option;
        const char* value;
    };
    // Ids are plain numbers here, whereas the list in LookupsThatMatter uses the ct constants; a
    // constant that changed its number cannot move both sides of these comparisons at once.
    const Row rows[] = {
        { 22, "StandardFinisher", "6" }, { 52, "Bin1", "1" },          { 96, "2Staple", "2" },
        { 127, "Detailed", "3" },        { 138, "False", "0" },        { 161, "Aquamarine", "3" },
        { 160, "CoImaging", "3" },       { 210, "Simulation1", "0" },  { 46, "Dark", "2" },
        { 98, "On", "2" },               { 126, "2-4Hole", "2" },      { 123, "4Hole", "3" },
        { 201, "Top", "2" },             { 31, "True", "1" },          { 15, "VERTICAL", "1" },
        { 15, "NONE", "0" },             { 14, "Maximum", "2" },       { 100, "GRAPHICS", "2" },
        { 202, "Right", "1" },           { 54, "Minimum", "3" },       { 54, "Maximum", "2" },
        { 162, "1SidedPrinted", "3" },   { 99, "BlankSeparator", "2" }, { 137, "Collator", "3" },
        { 125, "FoldingStaple", "2" },   { 140, "RASTERMODE", "1" },   { 133, "BottomRight", "6" },
        { 130, "ROTATE", "2" },          { 0, "ON", "TRUE" },          { 0, "False", "FALSE" },
        { 203, "DRIVERALLPAGES", "0" },  { 29, "LayoutPoster", "2" },  { 30, "ScalingFitToPage", "0" },
        { 53, "False", "0" },
    };
    for (const Row& r : rows)
        EXPECT_STREQ(r.value, LookupGpdOptionValue(r.id, r.option)) << r.id << " " << r.option;

    // The first and the last row, and the order within an id, as the readers meet them.
    EXPECT_EQ(22, g_gpdOptionRows[0].id);
    EXPECT_STREQ("False", g_gpdOptionRows[0].pszOption);
    EXPECT_EQ(53, g_gpdOptionRows[kGpdOptionRowCount - 1].id);
    EXPECT_STREQ("True", g_gpdOptionRows[kGpdOptionRowCount - 1].pszOption);
    EXPECT_STREQ("1", g_gpdOptionRows[kGpdOptionRowCount - 1].pszValue);
    // The order within an id is not that of the values: under 15, VERTICAL with value 1 stands
    // before NONE with 0. Sorting the table by value or by name would break these lists.
    const std::pair<int, std::vector<std::string>> orders[] = {
        { 46, { "Light", "Normal", "Dark" } },
        { 15, { "HORIZONTAL", "VERTICAL", "NONE", "PRINTERDEFAULT" } },
        { 54, { "Normal", "Minimum", "Maximum", "Off" } },
        { 0, { "False", "True", "Off", "On", "OFF", "ON", "24bpp", "Mono" } },
    };
    for (const auto& o : orders) {
        std::vector<std::string> seen;
        // Filters the whole table by id, so these lists still hold if blocks of different ids
        // change places; only the first and last rows are tied down above.
        for (int i = 0; i < kGpdOptionRowCount; ++i) {
            if (g_gpdOptionRows[i].id == o.first)
                seen.push_back(g_gpdOptionRows[i].pszOption);
        }
        EXPECT_EQ(o.second, seen) << o.first;
    }
}
