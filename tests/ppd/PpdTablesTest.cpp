/*
 * Holds two fixed lookup tables and one recordable store to their contracts. Option values are
 * looked up by a key of main keyword, colon and option, and a miss answers -1; font names are
 * looked up whole, and a miss answers an empty string. Each table is first walked row by row to
 * check its order and that its own lookup finds the row, then probed with keys and answers written
 * out by hand, near misses among them. CAssignedOptionValues is filled at run time with keys of
 * the same shape, and its tests show that recording there leaves the fixed table as it was.
 */
#include "ppd/PpdOptionValues.h"
#include "ppd/PsFontNames.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <utility>

TEST(PpdOptionValues, RowsSortedOnceEachWithOneColon)
{
    std::set<CString> mainKeywords;
    for (int i = 0; i < kPpdOptionValueCount; ++i) {
        const PpdOptionValueRow& row = g_ppdOptionValues[i];
        // A null key has to end the test here, because the next line and the failure messages all
        // read through the pointer.
        ASSERT_NE(nullptr, row.pszKey) << i;
        CString key(row.pszKey);
        // The first row has no predecessor. Strictly less rules out a repeated key as well as a
        // wrong order, so an added row must go exactly where its key sorts.
        if (i > 0) {
            EXPECT_LT(CString(g_ppdOptionValues[i - 1].pszKey), key) << WideToUtf8(row.pszKey);
        }
        // For "Duplex:DuplexTumble" the colon is at 6, the search from 7 finds no second one, and
        // 7 is below the length of 19, so both halves hold text. The colon must be above 0 for the
        // keyword cut off below to be non-empty.
        int colon = key.Find(L':');
        ASSERT_GT(colon, 0) << WideToUtf8(row.pszKey);
        EXPECT_EQ(-1, key.Find(L':', colon + 1)) << WideToUtf8(row.pszKey);
        EXPECT_LT(colon + 1, key.GetLength()) << WideToUtf8(row.pszKey);
        EXPECT_EQ(-1, key.Find(L' ')) << WideToUtf8(row.pszKey);
        // A negative value in a row could not be told from the -1 that means "not found".
        EXPECT_GE(row.nValue, 0) << WideToUtf8(row.pszKey);
        EXPECT_EQ(row.nValue, FindPpdOptionValue(key)) << WideToUtf8(row.pszKey);
        mainKeywords.insert(key.Left(colon));
    }
    // The set counts each main keyword once however many options it has. A row that brings in a
    // new keyword, or the removal of a keyword's last row, changes this number.
    EXPECT_EQ(33u, mainKeywords.size());
}

TEST(PpdOptionValues, LookupsThatMatter)
{
    // The match is exact: letter case, a blank on either side of a part, a leading star or a
    // translation after a slash each turn a hit into -1. Zero is a real value, as for
    // "Protocols:ASCII", so callers have to test for -1 and not for zero. "Quality:Quality11"
    // gives 11 while "Quality:Quality12" has no row.
    const std::pair<const wchar_t*, int> cases[] = {
        { L"Duplex:DuplexTumble", 2 }, { L"Protocols:Binary", 16 }, { L"Protocols:ASCII", 0 },
        { L"Quality:Quality11", 11 }, { L"Quality:Quality0", 0 }, { L"Quality:Draft", 2 }, { L"Quality:Quality12", -1 },
        { L"OptionalTray:None", 0 }, { L"JCLRegionColor:None", 0 }, { L"JCLRegionColor:Basic", 0 },
        { L"JCLDensity:Normal", 0 }, { L"JCLDensity:Light", 1 }, { L"Finisher:MPFinisher", 4 },
        { L"JCLCopySetNumberingPosition:MiddleRight", 9 }, { L"StapleLocation:6Staple", 6 },
        { L"JCLFrontBackCoverOption:2SidedPrinted", 4 }, { L"JCLBackCoverOption:None", 0 },
        { L"duplex:DuplexTumble", -1 }, { L"Duplex:duplextumble", -1 }, { L"Duplex: DuplexTumble", -1 },
        { L"Duplex:DuplexTumble ", -1 }, { L" Duplex:DuplexTumble", -1 }, { L"*Duplex:DuplexTumble", -1 },
        { L"Duplex:DuplexTumble/Long Edge", -1 }, { L"Duplex", -1 }, { L"Duplex:", -1 },
        { L"JCLEconomode:NONE", 0 }, { L"JCLEconomode:None", -1 }, { L"JCLEconomode:none", -1 },
        { L"OptTray2:None", -1 }, { L"OptTray6:True", -1 }, { L"", -1 }, { L":", -1 },
        // Before the first and after the last key.
        { L"A", -1 }, { L"\xffff", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, FindPpdOptionValue(c.first)) << WideToUtf8(c.first);
    // An embedded terminator is part of the key.
    EXPECT_EQ(-1, FindPpdOptionValue(CString(L"Duplex:DuplexTumble") + L'\0'));
}

// The walk over the rows compares the table with itself, so a wrong number in a row would pass
// there. These literals are an independent copy, and a changed value must be changed here too.
TEST(PpdOptionValues, SpreadOfRowsWrittenOut)
{
    // One or more keys of every main keyword, values written out here.
    const std::pair<const wchar_t*, int> rows[] = {
        { L"LayoutOptions:LayoutBooklet", 3 }, { L"Scaling:ScalingFitToPage", 0 }, { L"JCLSortOptions:Rotate", 2 },
        { L"JCLCopySetNumberingPosition:Top", 1 }, { L"JCLScreen:Detailed", 3 }, { L"JCLDarkenText:Maximum", 2 },
        { L"JCLDensity:Dark", 2 }, { L"OptPunch:2-4Hole", 2 }, { L"JCLPunch:4Hole", 3 },
        { L"JCLPunchPosition:Top", 2 }, { L"JCLStaplePosition:Right", 1 }, { L"JCLBookletFinishing:FoldingStaple", 2 },
        { L"JCLFineEdge:Off", 4 }, { L"JCLFineEdge:Minimum", 3 }, { L"JCLRegionColor:Aquamarine", 3 },
        { L"JCLRGB:CoImaging", 3 }, { L"JCLRGBSimulator:Simulation6", 5 }, { L"Duplex:DuplexPrinter", 3 },
        { L"Duplex:DuplexNoTumble", 1 }, { L"VRDOffSet:True", 1 }, { L"Finisher:BookletFinisher", 7 },
        { L"JCLSeparatorsOption:BlankSeparator", 2 }, { L"VRDFoldMethod:DriverDivideOnSet", 1 },
        { L"StapleLocation:3Staple", 3 }, { L"OptOutputBin:Bin1", 1 }, { L"Quality:Best", 0 },
        { L"Quality:Quality7", 7 }, { L"OptionalTray:None", 0 }, { L"JCLFrontCoverOption:1SidedPrinted", 3 },
        { L"JCLBackCoverOption:BlankPreprinted", 1 }, { L"JCLFrontBackCoverOption:None", 0 },
        { L"JCLEconomode:On", 2 }, { L"Protocols:TBCP", 4 }, { L"Protocols:BCP", 2 }, { L"OptMailbox:True", 1 },
        { L"JCLOutputMode:Stacking", 4 }, { L"OptInnerOutputBin:False", 0 },
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.second, FindPpdOptionValue(r.first)) << WideToUtf8(r.first);
}

TEST(AssignedOptionValues, LaterRecordWinsAndTheTableStays)
{
    CAssignedOptionValues values;
    // An unlikely start value shows that a failed lookup leaves the caller's variable untouched.
    int n = -7;
    EXPECT_FALSE(values.FindValue(L"InputSlot:Tray1", &n));
    EXPECT_EQ(-7, n);

    values.RecordOptionValue("InputSlot", "Tray1", 257);
    // The same key again replaces the value instead of adding a record: three calls leave a count
    // of 2, and the lookup gives 259, not 257.
    values.RecordOptionValue("InputSlot", "Tray1", 259);
    values.RecordOptionValue("Duplex", "DuplexTumble", 7);
    EXPECT_EQ(2, values.GetCount());
    ASSERT_TRUE(values.FindValue(L"InputSlot:Tray1", &n));
    EXPECT_EQ(259, n);
    ASSERT_TRUE(values.FindValue(L"Duplex:DuplexTumble", &n));
    EXPECT_EQ(7, n);
    // The key now has two answers, 7 from the object and 2 from the fixed table, so the order in
    // which a caller asks them decides the result.
    EXPECT_EQ(2, FindPpdOptionValue(L"Duplex:DuplexTumble"));
    // A null pointer asks only whether the key is recorded. Case counts here as it does in the
    // table.
    EXPECT_FALSE(values.FindValue(L"inputslot:Tray1", nullptr));
    EXPECT_TRUE(values.FindValue(L"InputSlot:Tray1", nullptr));
}

TEST(AssignedOptionValues, EmptyTextsAndAnsiText)
{
    CAssignedOptionValues values;
    // The colon is put in even when a part is empty, so these three calls make three different
    // keys, ":Tray1", "InputSlot:" and ":", and none overwrites another.
    values.RecordOptionValue("", "Tray1", 1);
    values.RecordOptionValue("InputSlot", "", 2);
    values.RecordOptionValue("", "", 3);
    int n = 0;
    ASSERT_TRUE(values.FindValue(L":Tray1", &n));
    EXPECT_EQ(1, n);
    ASSERT_TRUE(values.FindValue(L"InputSlot:", &n));
    EXPECT_EQ(2, n);
    ASSERT_TRUE(values.FindValue(L":", &n));
    EXPECT_EQ(3, n);

    // 8-bit PPD text goes through the ANSI code page, as the reader's keys do.
    const char ansi[] = "Bac\xe9";
    wchar_t wide[16] = {};
    // The expected key is made with the machine's own ANSI code page, so the test holds whichever
    // character that page gives the last byte. The length of -1 converts the terminator too, which
    // ends the wide text.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 16), 0);
    values.RecordOptionValue("MediaType", ansi, 300);
    ASSERT_TRUE(values.FindValue(CString(L"MediaType:") + wide, &n));
    EXPECT_EQ(300, n);
    // The length given counts, not a terminator.
    values.RecordOptionValue(std::string_view("MediaTypeX", 9), std::string_view("Plain\0", 6), 301);
    // Nine characters of "MediaTypeX" leave "MediaType", and six of the option take in its NUL, so
    // the key is found only with a NUL at its end.
    EXPECT_TRUE(values.FindValue(CString(L"MediaType:Plain") + L'\0', &n));
    EXPECT_EQ(301, n);
}

TEST(PsFontNames, RowsSortedOnceEach)
{
    std::set<CString> families;
    for (int i = 0; i < kPsFontNameCount; ++i) {
        const PsFontNameRow& row = g_psFontNames[i];
        ASSERT_NE(nullptr, row.pszFontName) << i;
        ASSERT_NE(nullptr, row.pszFamily) << i;
        if (i > 0) {
            // Strict order again excludes a font name listed twice. Families may repeat, since
            // several fonts can share one.
            EXPECT_LT(CString(g_psFontNames[i - 1].pszFontName), CString(row.pszFontName)) << WideToUtf8(row.pszFontName);
        }
        EXPECT_EQ(CString(row.pszFamily), FindPsFontName(row.pszFontName)) << WideToUtf8(row.pszFontName);
        families.insert(row.pszFamily);
    }
    // Counts distinct families, not rows: another style of a known family leaves it alone, a new
    // family raises it.
    EXPECT_EQ(118u, families.size());
}

TEST(PsFontNames, LookupsThatMatter)
{
    // The family can't be worked out by cutting the style off the name: "Univers-Bold" belongs to
    // "Univers 45 Light", and "TimesNewRomanPS-Bold" and "TimesNewRomanPS-BoldMT" to different
    // families. Names differing in case, in a trailing blank or in "-" for "#" find nothing.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        { L"Helvetica", L"Helvetica" }, { L"Helvetica-Bold", L"Helvetica" }, { L"Helvetica-BoldOblique", L"Helvetica" },
        { L"Helvetica-Oblique", L"Helvetica" }, { L"Courier-Bold", L"Courier" }, { L"Times-Roman", L"Times" },
        { L"Varitimes#Bold", L"Times Roman" }, { L"TimesNewRomanPS-Bold", L"TimesNewRomanPS" },
        { L"TimesNewRomanPS-BoldMT", L"Times New Roman" }, { L"Symbol", L"Symbol" }, { L"ZapfDingbats", L"ZapfDingbats" },
        { L"Univers-Bold", L"Univers 45 Light" }, { L"Lithos-Bold", L"Lithos Light" }, { L"Lithos-Black", L"Lithos Regular" },
        { L"FranklinGothic-Heavy", L"FrGothHeavy" }, { L"Helvetica-Narrow", L"Helvetica-Narrow" },
        { L"Helvetica-Narrow-BoldOblique", L"Helvetica-Narrow" }, { L"Bodoni", L"Bodoni" }, { L"AdobePi", L"AdobePi" },
        { L"Palatino-Roman", L"Palatino" }, { L"Wingdings-Regular", L"Wingdings" }, { L"Apple-Chancery", L"Apple Chancery" },
        { L"AGaramond-Bold", L"AGaramond Bold" }, { L"Aachen-Bold", L"Aachen" }, { L"Viva-Regular", L"Viva Regular" },
        { L"helvetica", L"" }, { L"Helvetica ", L"" }, { L"Helvetica-Narrow-Book", L"" }, { L"Varitimes-Bold", L"" },
        { L"Varitimes#Roman ", L"" }, { L"", L"" }, { L"A", L"" }, { L"\xffff", L"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.second), FindPsFontName(c.first)) << WideToUtf8(c.first);
    // The NUL counts as a character of the name, so this is not "Symbol".
    EXPECT_TRUE(FindPsFontName(CString(L"Symbol") + L'\0').IsEmpty());
}
