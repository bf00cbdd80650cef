// The GPD reader on real files, the real spooler's forms and the system's code page:
// value functions, the line parser, features and options, papers, the run's containers,
// files and their limits, and the owners that translate the names.
#include "gpd/GpdCapabilityReader.h"

#include "FakeConfigurator.h"
#include "GpdReaderSupport.h"
#include "PackageFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A reader that has run over the text, for the parser's records.
std::unique_ptr<CGpdCapabilityReader> RunReader(const std::string& text, GpdRun& run)
{
    // The folder is static and shared by all calls, each of which writes a new file. The reader is
    // returned, not just its result, because the defaults, constraints and drop count that tests
    // look at are its members and end with it.
    static GpdFiles files;
    std::unique_ptr<CGpdCapabilityReader> reader(new CGpdCapabilityReader(&g_fake, files.Write(text).c_str()));
    run.nResult = reader->Run(run.aCapabilities, run.aInstallable, run.mapInstallable);
    return reader;
}

std::string Str(std::string_view v)
{
    return std::string(v);
}

std::vector<std::string> Strs(const std::vector<std::string_view>& v)
{
    return std::vector<std::string>(v.begin(), v.end());
}

} // namespace

// Value functions

TEST(GpdValueFunctions, ValueToken)
{
    // The token begins after the first ':' and the blanks and tabs behind it, and ends at the next
    // blank, tab or CR. So "*Option: A4 B4" gives A4, while the second colon of "a:b" is kept. A
    // line without a colon, or with only blanks after it, gives an empty token and no error.
    const std::pair<const char*, const char*> cases[] = {
        { "*Option: A4", "A4" },
        { "*Option:A4", "A4" },
        { "*Option: \t A4 *% comment", "A4" },
        { "*Option: A4\t*% comment", "A4" },   // a tab ends the token
        { "*Option: A4\r", "A4" },
        { "*Option: A4 B4", "A4" },
        { "*Name: a:b", "a:b" },                // after the first ':'
        { "*Option:", "" },
        { "*Option: \t ", "" },
        { "no colon at all", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Str(CGpdCapabilityReader::ExtractValueToken(c.first))) << c.first;
}

TEST(GpdValueFunctions, QuotedText)
{
    // The text runs from the first quote to the next one, or to the end of the line when the
    // closing quote is absent. A line without any quote gives an empty result, the same as "", so
    // a caller cannot tell the two apart.
    const std::pair<const char*, const char*> cases[] = {
        { "*Name: \"Tray 1\"", "Tray 1" },
        { "*Name: \"Tray 1\" *% \"the upper tray\"", "Tray 1" },   // up to the next quote
        { "*Name: \"Tray 1", "Tray 1" },
        { "*Name: \"\"", "" },
        { "*Name: Tray", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Str(CGpdCapabilityReader::ExtractQuotedText(c.first))) << c.first;
}

TEST(GpdValueFunctions, PairTextsAndNumbers)
{
    // The x text lies between the bracket and the comma, the y text between the comma and the last
    // ')'. Without a ')' only y is empty; without a comma, or without the word PAIR, both are.
    // PairNumber skips leading blanks, takes a sign and stops at the first character that is no
    // digit, so "2) *% (c" is 2 and " +7x" is 7. Numbers outside the int range become the nearest
    // limit: 2147483648 gives INT_MAX. Text without digits gives 0.
    const struct
    {
        const char* pszLine;
        const char* pszX;
        const char* pszY;
        int nX, nY;
    } cases[] = {
        { "*MasterUnits: PAIR(600, 1200)", "600", " 1200", 600, 1200 },
        { "*X: PAIR(1,2) *% (c)", "1", "2) *% (c", 1, 2 },   // y runs to the last ')'
        { "*X: PAIR(5, 6", "5", "", 5, 0 },
        { "*X: PAIR(5 6)", "", "", 0, 0 },
        { "*X: (1, 2)", "", "", 0, 0 },
        { "*X: PAIR(-100, +7x)", "-100", " +7x", -100, 7 },
        { "*X: PAIR(2147483647, -2147483648)", "2147483647", " -2147483648", INT_MAX, INT_MIN },
        { "*X: PAIR(2147483648, -99999999999999999999)", "2147483648", " -99999999999999999999", INT_MAX, INT_MIN },
        { "*X: PAIR(x, )", "x", " ", 0, 0 },
    };
    for (const auto& c : cases) {
        std::string_view x, y;
        CGpdCapabilityReader::ParsePair(c.pszLine, x, y);
        EXPECT_EQ(c.pszX, Str(x)) << c.pszLine;
        EXPECT_EQ(c.pszY, Str(y)) << c.pszLine;
        EXPECT_EQ(c.nX, CGpdCapabilityReader::PairNumber(x)) << c.pszLine;
        EXPECT_EQ(c.nY, CGpdCapabilityReader::PairNumber(y)) << c.pszLine;
    }
}

TEST(GpdValueFunctions, ListElements)
{
    // 255 bytes is the longest element kept. A longer one, or one past nMax, is left out and
    // counted in nOver: "a,b,c" with room for two gives a, b and a count of 1. Comma, ')' and CR
    // each end an element, yet the list goes on to the last ')' of the line, which is why "a) *%
    // b, c)" has three elements. Blanks stay in the elements, LIST() holds one empty element, and
    // a line without "LIST(" or without ')' gives none.
    const std::string s255(255, 'k'), s256(256, 'k');
    const struct
    {
        std::string line;
        size_t nMax;
        std::vector<std::string> expected;
        int nOver;
    } cases[] = {
        { "*Constraints: LIST(a, b)", 10, { "a", " b" }, 0 },
        { "*Constraints: LIST()", 10, { "" }, 0 },
        { "*Constraints: LIST(a", 10, {}, 0 },
        { "*Constraints: a, b)", 10, {}, 0 },
        { "*Constraints: LIST(a,b,c)", 2, { "a", "b" }, 1 },
        { "*Constraints: LIST(" + s255 + "," + s256 + ")", 10, { s255 }, 1 },
        { "*Constraints: LIST(a) *% b, c)", 10, { "a", " *% b", " c" }, 0 },
        // A lone CR stays in its line, and ends an element there.
        { "*Constraints: LIST(a,b\rc)", 10, { "a", "b", "c" }, 0 },
    };
    for (const auto& c : cases) {
        int nOver = 0;
        EXPECT_EQ(c.expected, Strs(CGpdCapabilityReader::ParseList(c.line, c.nMax, &nOver))) << c.line;
        EXPECT_EQ(c.nOver, nOver) << c.line;
    }
}

TEST(GpdValueFunctions, NamesAndMegabytes)
{
    EXPECT_EQ("InputBin.Tray1", CGpdCapabilityReader::MakeQualifiedName("InputBin", "Tray1"));
    EXPECT_EQ("InputBin", CGpdCapabilityReader::MakeQualifiedName("InputBin", ""));

    // The text is cut at the first dot, so "A.b.c" splits into A and b.c. Blanks and tabs are
    // trimmed around both parts.
    const struct
    {
        const char* pszText;
        const char* pszFeature;
        const char* pszOption;
    } splits[] = {
        { "Duplex.VERTICAL", "Duplex", "VERTICAL" },
        { " Duplex . VERTICAL ", "Duplex", "VERTICAL" },
        { "A.b.c", "A", "b.c" },
        { " Duplex", "Duplex", "" },
        { "\tStaple \t", "Staple", "" },
        { " Duplex\t.\tVERTICAL", "Duplex", "VERTICAL" },
        { ".x", "", "x" },
    };
    for (const auto& s : splits) {
        // The outputs start as "?" to show that both are written in every case: without a dot the
        // option must become empty, not keep its old value.
        std::string feature = "?", option = "?";
        CGpdCapabilityReader::SplitQualifiedName(s.pszText, feature, option);
        EXPECT_EQ(s.pszFeature, feature) << s.pszText;
        EXPECT_EQ(s.pszOption, option) << s.pszText;
    }
    EXPECT_EQ("ab", CGpdCapabilityReader::RemoveSpaces(" a b ", ' '));

    // The result is the text before the first "MB", and without "MB" it is empty instead of the
    // whole text: "128" gives nothing. That is why the memory option "Standard" has no VALUE in
    // the feature cases below.
    const std::pair<const char*, const char*> megabytes[] = {
        { "128MB", "128" }, { "1MB2MB", "1" }, { "MB", "" }, { "M", "" }, { "128", "" }, { "", "" },
    };
    for (const auto& m : megabytes)
        EXPECT_EQ(m.second, Str(CGpdCapabilityReader::TruncateAtMB(m.first))) << m.first;
    EXPECT_EQ(CString(L"-17"), CGpdCapabilityReader::IntToString(-17));
}

// The line parser

TEST(GpdParser, LinesAndBlocks)
{
    // Each case is one rule of the line parser, seen through the text of one capability. An option
    // that got no name inside its own block shows its keyword as its name. In the portrait case
    // 600 units are an inch and sizes are in 1/300 inch, so the origin (100, 200) becomes LEFT 100
    // * 300 / 600 = 50 and TOP 100. A4 shows the same margins because the last portrait origin
    // stays in force; its own (500, 500) lies outside a portrait case and would have given 250.
    ExpectCapabilities({
        { "leading blanks cut, a blank-led comment skipped",
          Lines({ "*Feature: Staple", "{", "      *Option: 1Staple", "    {", "\t\t*Name: \"One\"", "    }",
                  "  *% *Option: 2Staple", "  *%", "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - One / : PPDKEYWORD=1Staple VALUE=1\n" },
        { "a tab, a blank and a quoted comment end keywords and names",
          Lines({ "*Feature: Staple", "{", "*Option: 2Staple\t*% two staples", "{",
                  "*Name: \"Two\" *% \"named\"", "}", "*Option: None *% no staple", "{", "}", "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - Two / : PPDKEYWORD=2Staple VALUE=2\n"
          "  - None / : PPDKEYWORD=None VALUE=0\n" },
        { "'{ }' ends the option; a later name is outside it",
          Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{ }", "*Name: \"late\"", "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n" },
        { "a one-line option is lost",
          Lines({ "*Feature: Staple", "{", "*Option: 1Staple { *Name: \"One\" }", "*Option: 2Staple", "{", "}",
                  "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 2Staple / : PPDKEYWORD=2Staple VALUE=2\n" },
        { "the portrait origin of a nested case; the landscape one and those outside a portrait case are ignored",
          Lines({ "*MasterUnits: PAIR(600, 600)", "*Feature: PaperSize", "{", "*Option: LETTER", "{",
                  "*switch: Orientation", "{", "*case: PORTRAIT", "{", "*PrintableOrigin: PAIR(100, 200)", "}",
                  "*case: LANDSCAPE_CC90", "{", "*PrintableOrigin: PAIR(300, 400)", "}", "}", "}",
                  "*Option: A4", "{", "*PrintableOrigin: PAIR(500, 500)", "}", "}" }),
          L"PaperSize",
          "PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
          "  - LETTER / : PPDKEYWORD=LETTER VALUE=1 WIDTH=2550 HEIGHT=3300 LEFT=50 TOP=100 RIGHT=50 BOTTOM=100\n"
          "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 LEFT=50 TOP=100 RIGHT=50 BOTTOM=100 "
          "METRIC=TRUE\n" },
        { "'*DefaultOption: PORTRAIT' is no portrait case",
          Lines({ "*MasterUnits: PAIR(600, 600)", "*Feature: PaperSize", "{", "*DefaultOption: PORTRAIT",
                  "*Option: A4", "{", "*PrintableOrigin: PAIR(600, 600)", "}", "}" }),
          L"PaperSize",
          "PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
          "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 LEFT=0 TOP=0 RIGHT=0 BOTTOM=0 METRIC=TRUE\n" },
        { "a line holding '}' is never read for keywords",
          Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{", "} *Option: 2Staple", "}", "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n" },
        { "blank, tab-only and text lines are ignored",
          Lines({ "", "\t", "   ", "just text", "*Feature: Staple", "{", "*Option: 1Staple", "{", "\t", "}",
                  "}" }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n" },
    });
}

TEST(GpdParser, FeatureKeywordsAreExact)
{
    // The capability takes its own id, PaperSource, and keeps the file's keyword as PPDKEYWORD; a
    // block without options is enough to make it. The same keyword in lower case makes nothing at
    // all, options included.
    auto known = ReadText(Lines({ "*Feature: InputBin", "{", "}" }));
    EXPECT_EQ("PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n", DumpGpdRun(*known));
    auto unknown = ReadText(Lines({ "*Feature: inputbin", "{", "*Option: Tray1", "{", "}", "}" }));
    EXPECT_EQ("", DumpGpdRun(*unknown));
}

TEST(GpdParser, DefaultsCloseWithTheirFeatureBlock)
{
    GpdRun run;
    // '}}' lowers the depth by one: the feature's block closes only at the last line.
    auto reader = RunReader(Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{", "}}", "*Option: 2Staple", "{",
                                    "}", "*DefaultOption: 2Staple", "}", "*Feature: Finisher", "{", "}",
                                    "*Feature: Offset", "{", "*DefaultOption: True", "*Option: True", "{", "}", "}",
                                    "*Feature: Unknown", "{", "*DefaultOption: x", "}" }),
                            run);
    // A record is made only for a feature that names a default, so Finisher adds none. Unknown
    // adds one with ctNone: the entry is kept though no capability belongs to it. Trace of the
    // first feature: depth 1, option 2, '}}' back to 1, second option 2 and 1 again, so
    // "*DefaultOption: 2Staple" is still inside Staple.
    ASSERT_EQ(3u, reader->m_aDefaultOptions.size());
    EXPECT_EQ(ctStapler, reader->m_aDefaultOptions[0].nFeatureId);
    EXPECT_EQ("2Staple", reader->m_aDefaultOptions[0].strKeyword);
    EXPECT_EQ(ctOffset, reader->m_aDefaultOptions[1].nFeatureId);
    EXPECT_EQ("True", reader->m_aDefaultOptions[1].strKeyword);
    EXPECT_EQ(ctNone, reader->m_aDefaultOptions[2].nFeatureId);
    EXPECT_EQ("x", reader->m_aDefaultOptions[2].strKeyword);
}

TEST(GpdParser, ConstraintLinesAndTheirOwners)
{
    GpdRun run;
    auto reader = RunReader(Lines({ "*Feature: Staple", "{", "*Constraints: LIST(A.x)", "*Option: 1Staple", "{",
                                    "*Constraints: LIST(Duplex.NONE, PaperSize.A4)", "*Constraints: PaperSize.A4",
                                    "}", "*DisabledFeatures: LIST(Collate)", "}",
                                    "*InvalidCombination: LIST(A.x, B.y, C.z)", "*InvalidCombination: LIST(A.x, B.y)",
                                    "*InvalidCombination: LIST(A.x)", "*Feature: Duplex", "{",
                                    "*DisabledFeatures: LIST(Staple)", "}" }),
                            run);
    const auto& records = reader->m_aConstraintRecords;
    // The first "*Constraints" line comes before any option and makes no record, nor does the one
    // without LIST. A "*DisabledFeatures" line needs no option: in Duplex it makes a record owned
    // by the bare feature name. Records keep the order of the lines, and their elements keep the
    // blank behind the comma.
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("Staple.1Staple", records[0].strOwner);
    EXPECT_EQ((std::vector<std::string>{ "Duplex.NONE", " PaperSize.A4" }), Strs(records[0].aList));
    // Outside the option, the option keyword last read in the feature.
    EXPECT_EQ("Staple.1Staple", records[1].strOwner);
    EXPECT_EQ((std::vector<std::string>{ "Collate" }), Strs(records[1].aList));
    // A combination of three is no pair, and one of one names nothing.
    EXPECT_EQ("", records[2].strOwner);
    EXPECT_EQ((std::vector<std::string>{ "A.x", " B.y" }), Strs(records[2].aList));
    EXPECT_EQ(1, reader->m_nDropped);
    // The next feature clears the option keyword.
    EXPECT_EQ("Duplex", records[3].strOwner);
    EXPECT_EQ((std::vector<std::string>{ "Staple" }), Strs(records[3].aList));
}

TEST(GpdParser, ResolutionsAndQualitiesAreRecorded)
{
    GpdRun run;
    auto reader = RunReader(Lines({ "*Feature: Resolution", "{", "*Option: R600", "{", "*DPI: PAIR(300, 300)",
                                    "*DPI: PAIR(600, 1200)", "}", "*Option: R300", "{", "}", "}",
                                    "*Feature: Quality", "{", "*Option: Fine", "{", "}", "*Option: Draft", "{", "}",
                                    "}" }),
                            run);
    ASSERT_EQ(2u, reader->m_aResolutions.size());
    EXPECT_EQ("R600", reader->m_aResolutions[0].strKeyword);
    // The second *DPI line of the option replaces the first, so nothing is left of the 300 by 300
    // pair.
    EXPECT_EQ(600, reader->m_aResolutions[0].nDpiX);
    EXPECT_EQ(1200, reader->m_aResolutions[0].nDpiY);
    // The last pair read stays for the next option.
    EXPECT_EQ("R300", reader->m_aResolutions[1].strKeyword);
    EXPECT_EQ(600, reader->m_aResolutions[1].nDpiX);
    EXPECT_EQ((std::vector<std::string>{ "Fine", "Draft" }), reader->m_aQualities);
}

// Features and options

TEST(GpdFeatures, OptionsGiveItemsByFeature)
{
    // In features with a fixed table an option makes an item only when its keyword matches a row
    // exactly: "MPFinisher" does, "mpfinisher" and the Collate option "ON" do not. Output bins are
    // numbered instead: "None" is 0 wherever it stands and takes no number from the others, so
    // Upper, Lower, None, Side become 1, 2, 0, 3. A repeated Finisher keyword keeps its first
    // item. CoverPage starts with its item None and gains one per cover option feature, here value
    // 2 for the back before value 1 for the front.
    ExpectCapabilities({
        { "Collate \"ON\" has no row: no item",
          Lines({ "*Feature: Collate", "{", "*Option: ON", "{", "}", "*Option: OFF", "{", "}", "}" }), L"Collate",
          "Collate: ID=Collate VALUE=TRUE PPDKEYWORD=Collate\n" },
        { "Finisher rows",
          Lines({ "*Feature: Finisher", "{", "*Option: False", "{", "*Name: \"None\"", "}", "*Option: MPFinisher",
                  "{", "*Name: \"MP\"", "}", "*Option: mpfinisher", "{", "}", "}" }),
          L"Finisher",
          "Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n"
          "  - None / : PPDKEYWORD=False VALUE=0\n"
          "  - MP / : PPDKEYWORD=MPFinisher VALUE=4\n" },
        { "an option ended before its name takes its keyword",
          Lines({ "*Feature: Finisher", "{", "*Option: MPFinisher", "{", "}", "*Name: \"late\"", "}" }),
          L"Finisher",
          "Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n"
          "  - MPFinisher / : PPDKEYWORD=MPFinisher VALUE=4\n" },
        { "the same keyword twice makes one item",
          Lines({ "*Feature: Finisher", "{", "*Option: MPFinisher", "{", "*Name: \"first\"", "}",
                  "*Option: MPFinisher", "{", "*Name: \"second\"", "}", "}" }),
          L"Finisher",
          "Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n"
          "  - first / : PPDKEYWORD=MPFinisher VALUE=4\n" },
        { "output bins with \"None\" first",
          Lines({ "*Feature: OutputBin", "{", "*Option: None", "{", "}", "*Option: Upper", "{", "}",
                  "*Option: Lower", "{", "}", "}" }),
          L"OutputBin",
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n"
          "  - None / : PPDKEYWORD=None VALUE=0\n"
          "  - Upper / : PPDKEYWORD=Upper VALUE=1\n"
          "  - Lower / : PPDKEYWORD=Lower VALUE=2\n" },
        { "output bins without \"None\" count from 1; a later \"None\" is 0",
          Lines({ "*Feature: OutputBin", "{", "*Option: Upper", "{", "}", "*Option: Lower", "{", "}",
                  "*Option: None", "{", "}", "*Option: Side", "{", "}", "}" }),
          L"OutputBin",
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n"
          "  - Upper / : PPDKEYWORD=Upper VALUE=1\n"
          "  - Lower / : PPDKEYWORD=Lower VALUE=2\n"
          "  - None / : PPDKEYWORD=None VALUE=0\n"
          "  - Side / : PPDKEYWORD=Side VALUE=3\n" },
        { "memory in megabytes; without \"MB\" no value",
          Lines({ "*Feature: Memory", "{", "*Option: 128MB", "{", "}", "*Option: Standard", "{", "}", "}" }),
          L"PrinterMemory",
          "PrinterMemory: ID=PrinterMemory VALUE=TRUE PPDKEYWORD=Memory\n"
          "  - 128MB / : PPDKEYWORD=128MB VALUE=128\n"
          "  - Standard / : PPDKEYWORD=Standard\n" },
        { "an optional tray's \"False\" makes no item",
          Lines({ "*Feature: OptTray2", "{", "*Option: False", "{", "}", "*Option: True", "{",
                  "*Name: \"Installed\"", "}", "}" }),
          L"OptionalTray2",
          "OptionalTray2: ID=OptionalTray2 VALUE=TRUE PPDKEYWORD=OptTray2\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  - Installed / : PPDKEYWORD=True VALUE=1\n" },
        { "a tray gives the separator its source",
          Lines({ "*Feature: OptTray3", "{", "*Option: True", "{", "}", "}", "*Feature: TransparencySeparator", "{",
                  "*Option: BlankSeparator", "{", "}", "}" }),
          L"TransparencySeparator",
          "TransparencySeparator: ID=TransparencySeparator VALUE=TRUE PAPERSOURCE=TRUE\n"
          "  - BlankSeparator / : PPDKEYWORD=BlankSeparator VALUE=2\n" },
        { "cover options give CoverPage its choices in the order the features end an option",
          Lines({ "*Feature: BackCoverOption", "{", "*Option: BlankPreprinted", "{", "}", "}",
                  "*Feature: FrontCoverOption", "{", "*Option: 2SidedPrinted", "{", "}", "*Option: Other", "{", "}",
                  "}" }),
          L"CoverPage",
          "CoverPage: ID=CoverPage VALUE=TRUE\n"
          "  - None / : VALUE=0\n"
          "  - Back Cover / : VALUE=2\n"
          "  - Front Cover / : VALUE=1\n" },
        { "cover options' own items",
          Lines({ "*Feature: BackCoverOption", "{", "*Option: BlankPreprinted", "{", "}", "}",
                  "*Feature: FrontCoverOption", "{", "*Option: 2SidedPrinted", "{", "}", "*Option: Other", "{", "}",
                  "}" }),
          L"CoverOption",
          "CoverOption: ID=CoverOption VALUE=TRUE PPDKEYWORD=BackCoverOption\n"
          "  - BlankPreprinted / : PPDKEYWORD=BlankPreprinted VALUE=1\n"
          "  - 2SidedPrinted / : PPDKEYWORD=2SidedPrinted VALUE=4\n" },
        { "cover size, type and source set CoverPage's parameters and make nothing else",
          Lines({ "*Feature: FrontCoverType", "{", "*Option: Plain", "{", "}", "}", "*Feature: BackCoverSource",
                  "{", "}", "*Feature: FrontandBackCoverSize", "{", "}", "*Feature: FrontCoverSize", "{", "}" }),
          L"CoverPage", "CoverPage: ID=CoverPage VALUE=TRUE PAPERTYPE=TRUE PAPERSOURCE=TRUE PAPERSIZE=TRUE\n" },
        { "ReverseDuplex marks Duplex and makes no second capability",
          Lines({ "*Feature: ReverseDuplex", "{", "*Option: True", "{", "}", "}", "*Feature: Duplex", "{",
                  "*Option: VERTICAL", "{", "}", "}" }),
          L"Duplex",
          "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex REVERSE=TRUE\n"
          "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n" },
        { "font names number the substitution table in file order",
          Lines({ "*TTFontName: \"Arial\"", "*Feature: Staple", "*TTFontName: \"Times New Roman\" *% \"serif\"",
                  "*TTFontName: \"Arial\"" }),
          L"SubstitutionTable",
          "SubstitutionTable: ID=SubstitutionTable VALUE=TRUE\n"
          "  - Arial / : VALUE=0\n"
          "  - Times New Roman / : VALUE=1\n"
          "  - Arial / : VALUE=2\n" },
        { "the first of Resolution and Quality names capability 49",
          Lines({ "*Feature: Resolution", "{", "*Option: R600", "{", "}", "}", "*Feature: Quality", "{", "}" }),
          L"Quality",
          "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Resolution\n"
          "  - R600 / : PPDKEYWORD=R600 VALUE=0 PUBLIC=0 YRESOLUTION=0\n" },
    });
}

TEST(GpdFeatures, FeaturesThatMakeNoCapability)
{
    GpdRun run;
    // FrontCoverSource is the only block here that shows in the dump: it sets a parameter of
    // CoverPage. Layout makes nothing although it has an option, and VRDUserDefinedColor only sets
    // a flag of the reader, so the reader itself has to be looked at.
    auto reader = RunReader(Lines({ "*Feature: Layout", "{", "*Option: LayoutBooklet", "{", "}", "}",
                                    "*Feature: Scaling", "{", "}", "*Feature: SeparatorsSource", "{", "}",
                                    "*Feature: FoldMethod", "{", "}", "*Feature: VRDPaperSizeLEF", "{", "}",
                                    "*Feature: VRDPaperSizeSEF", "{", "}", "*Feature: FrontCoverSource", "{", "}",
                                    "*Feature: VRDUserDefinedColor", "{", "}" }),
                            run);
    EXPECT_EQ("CoverPage: ID=CoverPage VALUE=TRUE PAPERSOURCE=TRUE\n", DumpGpdRun(run));
    EXPECT_EQ(1, reader->m_bUserDefinedColor);
}

// Papers

namespace {

// The number the spooler's forms give a size key, as the reader should find it.
int SpoolerFormNumber(int nWidthMm, int nHeightMm)
{
    // Spooler forms are measured in thousandths of a millimetre; adding 500 before dividing rounds
    // to the nearest whole one. Letter is 215900 by 279400, which gives 216 by 279. The number is
    // the position of the first form of that size, counted from 1, and 0 means there is none.
    auto forms = SpoolerForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        int w = static_cast<int>((forms[i].second.cx + 500) / 1000);
        int h = static_cast<int>((forms[i].second.cy + 500) / 1000);
        if (w == nWidthMm && h == nHeightMm)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// The spooler's forms as if none could be read.
class CNoFormsReader : public CGpdCapabilityReader
{
public:
    CNoFormsReader(IConfigurator* pOwner, const wchar_t* pszPath) : CGpdCapabilityReader(pOwner, pszPath)
    {
        // The base constructor runs first, so whatever forms it left are gone before Run. With no
        // next number either, a paper outside the table cannot be given one.
        m_forms.m_mapForms.clear();
        m_forms.m_nNextId = 0;
    }
};

std::string PaperFile(std::initializer_list<const char*> options, const char* pszUnits = "PAIR(600, 600)")
{
    std::string text = "*MasterUnits: " + std::string(pszUnits) + "\n*Feature: PaperSize\n{\n";
    for (const char* option : options)
        text += option;
    return text + "}\n";
}

} // namespace

TEST(GpdPapers, TableAndFormNumbers)
{
    // The expected numbers come from the spooler of the machine, so its forms must be readable and
    // one must measure 216 by 279 mm; otherwise the test stops at these asserts.
    ASSERT_FALSE(SpoolerForms().empty());
    const int nLetterForm = SpoolerFormNumber(216, 279);
    ASSERT_GT(nLetterForm, 0);
    // A paper that is neither in the table nor the size of a form gets the next number after the
    // forms: with 100 forms, 101 and then 102.
    const std::string nextForm = std::to_string(SpoolerForms().size() + 1);
    const std::string nextForm2 = std::to_string(SpoolerForms().size() + 2);

    // Sizes go from 600 units per inch to 1/300 inch. MyLetter: 5100 * 300 / 600 = 2550 and 6600
    // gives 3300, the size of the Letter form, so it takes that form's number. Odd1: 1001 gives
    // 500.5, rounded to 501. Odd2 has the same size and still gets a number of its own.
    auto run = ReadText(PaperFile({
        "*Option: LETTER\n{\n*Name: \"Letter\"\n*case: PORTRAIT\n{\n*PrintableOrigin: PAIR(100, 100)\n}\n}\n",
        "*Option: ENV_DL\n{\n}\n",
        "*Option: B_PLUS\n{\n}\n",
        "*Option: MyLetter\n{\n*PageDimensions: PAIR(5100, 6600)\n}\n",
        "*Option: Odd1\n{\n*PageDimensions: PAIR(1001, 2002)\n}\n",
        "*Option: Odd2\n{\n*PageDimensions: PAIR(1001, 2002)\n}\n",
        "*Option: a4\n{\n*case: PORTRAIT\n{\n*PrintableOrigin: PAIR(-100, -100)\n}\n}\n",
        "*Option: LETTER\n{\n}\n",
    }));
    // Table papers keep the table's number and size; B_PLUS has a number there but a size of 0.
    // "a4" is not "A4", so it is no table paper: it uses the page size last read, 1001 by 2002,
    // and the third new number. Its origin of -100 is -50 in 1/300 inch, and adding a half before
    // cutting toward zero makes it -49. The second LETTER makes no second item, and the papers
    // after the first LETTER carry its margins until a new origin is read.
    EXPECT_EQ("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - Letter / : PPDKEYWORD=LETTER VALUE=1 WIDTH=2550 HEIGHT=3300 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - ENV_DL / : PPDKEYWORD=ENV_DL VALUE=27 WIDTH=1299 HEIGHT=2598 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50 "
              "METRIC=TRUE ENVELOPE=TRUE\n"
              "  - B_PLUS / : PPDKEYWORD=B_PLUS VALUE=58 WIDTH=0 HEIGHT=0 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - MyLetter / : PPDKEYWORD=MyLetter VALUE=" + std::to_string(nLetterForm) +
                  " WIDTH=2550 HEIGHT=3300 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - Odd1 / : PPDKEYWORD=Odd1 VALUE=" + nextForm +
                  " WIDTH=501 HEIGHT=1001 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - Odd2 / : PPDKEYWORD=Odd2 VALUE=" + nextForm2 +
                  " WIDTH=501 HEIGHT=1001 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - a4 / : PPDKEYWORD=a4 VALUE=" + std::to_string(SpoolerForms().size() + 3) +
                  " WIDTH=501 HEIGHT=1001 LEFT=-49 TOP=-49 RIGHT=-49 BOTTOM=-49\n",
              run->Dump(L"PaperSize"));
    EXPECT_EQ(1, run->nResult);
}

TEST(GpdPapers, CustomSizeLimits)
{
    // Limits come out in tenths of a millimetre: 600 units are one inch, 254; 3600 are six inches,
    // 1524; 8400 are fourteen, 3556. User1 names no limits and takes those read last. User2
    // replaces only the maximum, 4800 units or eight inches being 2032, and keeps the minimum.
    auto run = ReadText(PaperFile({ "*Option: CUSTOMSIZE\n{\n*MinSize: PAIR(600, 600)\n*MaxSize: PAIR(3600, 8400)\n}\n" }) +
                        Lines({ "*Feature: VRDCustomPaper", "{", "*Option: User1", "{", "*Name: \"User 1\"", "}",
                                "*Option: User2", "{", "*MaxSize: PAIR(4800, 8400)", "}", "}" }));
    EXPECT_EQ("CustomPaper: ID=CustomPaper VALUE=TRUE PPDKEYWORD=CUSTOMSIZE MINWIDTH=254 MINHEIGHT=254 "
              "MAXWIDTH=1524 MAXHEIGHT=3556\n"
              "  - User 1 / : PPDKEYWORD=User1 VALUE=1 MINWIDTH=254 MINHEIGHT=254 MAXWIDTH=1524 MAXHEIGHT=3556\n"
              "  - User2 / : PPDKEYWORD=User2 VALUE=2 MINWIDTH=254 MINHEIGHT=254 MAXWIDTH=2032 MAXHEIGHT=3556\n",
              run->Dump(L"CustomPaper"));
    // CUSTOMSIZE is an option of PaperSize in the file, but it becomes the CustomPaper capability
    // and leaves no paper item.
    EXPECT_EQ("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n", run->Dump(L"PaperSize"));
}

TEST(GpdPapers, WithoutMasterUnitsNoParameterNeedsThem)
{
    // A zero or negative number on either axis is enough to make the units useless for a paper
    // size: "Mine" needs both axes to be measured and numbered.
    for (const char* pszUnits : { "PAIR(0, 0)", "PAIR(-600, 600)", "PAIR(600, 0)" }) {
        auto run = ReadText(PaperFile({ "*Option: A4\n{\n*case: PORTRAIT\n{\n*PrintableOrigin: PAIR(100, 100)\n}\n}\n",
                                        "*Option: Mine\n{\n*PageDimensions: PAIR(5100, 6600)\n}\n",
                                        "*Option: CUSTOMSIZE\n{\n*MinSize: PAIR(600, 600)\n}\n" },
                                      pszUnits));
        // The text is compared only up to the height, as find must return 0 for a match at the
        // start. The margins behind it are set for each axis separately and may differ between the
        // three pairs.
        std::string dump = run->Dump(L"PaperSize");
        // The table paper keeps its size; the other has no number and makes no item.
        EXPECT_EQ(0u, dump.find("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
                                "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508"))
            << pszUnits << "\n" << dump;
        EXPECT_EQ(std::string::npos, dump.find("Mine")) << pszUnits;
        EXPECT_EQ(0, run->nResult) << pszUnits;
        EXPECT_EQ("", CheckGpdRun(*run)) << pszUnits;
    }
    // Without usable units even margins of 0 are left out, though usable ones give LEFT=0 to a
    // paper with no origin. CustomPaper is still made, only without limits, and the result is 1,
    // as no paper here lacks a number.
    auto zero = ReadText(PaperFile({ "*Option: A4\n{\n}\n", "*Option: CUSTOMSIZE\n{\n*MinSize: PAIR(600, 600)\n}\n" },
                                   "PAIR(0, 0)"));
    EXPECT_EQ("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 METRIC=TRUE\n",
              zero->Dump(L"PaperSize"));
    EXPECT_EQ("CustomPaper: ID=CustomPaper VALUE=TRUE PPDKEYWORD=CUSTOMSIZE\n", zero->Dump(L"CustomPaper"));
    EXPECT_EQ(1, zero->nResult);
}

TEST(GpdPapers, SizesBeyondThe32BitRangeAreLeftOut)
{
    // 2147483647 master units at 1 per inch are far more than 2^31 in 1/300 inch.
    auto run = ReadText(PaperFile({ "*Option: A4\n{\n*case: PORTRAIT\n{\n*PrintableOrigin: PAIR(2147483647, 1)\n}\n}\n",
                                    "*Option: Huge\n{\n*PageDimensions: PAIR(2147483647, 100)\n}\n" },
                                  "PAIR(1, 1)"));
    // At 1 unit per inch the origin's y of 1 becomes 300, which fits, so TOP and BOTTOM stay while
    // LEFT and RIGHT go. Huge has one side that does not fit; that is enough to lose its number
    // and with it the item.
    EXPECT_EQ("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 TOP=300 BOTTOM=300 METRIC=TRUE\n",
              run->Dump(L"PaperSize"));
    // The result is 0 although a capability was delivered, so callers cannot take 0 to mean empty
    // containers.
    EXPECT_EQ(0, run->nResult);
}

TEST(GpdPapers, WithoutFormsAPaperOutsideTheTableMakesNoItem)
{
    GpdFiles files;
    std::wstring path = files.Write(PaperFile({ "*Option: A4\n{\n}\n", "*Option: Mine\n{\n*PageDimensions: PAIR(5100, 6600)\n}\n" }));
    GpdRun run;
    CNoFormsReader reader(&g_fake, path.c_str());
    // The paper Mine measures 2550 by 3300 but has no form to match and no next number, so it is
    // left out and Run returns 0.
    EXPECT_EQ(0, reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable));
    EXPECT_EQ("PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 LEFT=0 TOP=0 RIGHT=0 BOTTOM=0 METRIC=TRUE\n",
              run.Dump(L"PaperSize"));
}

// The run's containers

namespace {

// OptMailbox comes twice with other features between, so that its options have to be gathered into
// one entry. Staple and Collate are not installable: they make capabilities but no ids or keys.
const std::string kInstallableText = Lines({
    "*Feature: Staple", "{", "*Option: 1Staple", "{", "}", "}",
    "*Feature: OptMailbox", "{", "*Option: False", "{", "*Name: \"Not installed\"", "}", "*Option: True", "{",
    "*Name: \"Installed\"", "}", "}",
    "*Feature: Finisher", "{", "*Option: MPFinisher", "{", "}", "*Option: False", "{", "}", "}",
    "*Feature: Memory", "{", "*Option: 128MB", "{", "}", "}",
    "*Feature: OptMailbox", "{", "*Option: Other", "{", "}", "}",
    "*Feature: Collate", "{", "}",
});

CString Key(const wchar_t* pszFeature, const wchar_t* pszName, const wchar_t* pszOption)
{
    // The NULs are appended one by one, since a literal holding them would be taken only up to the
    // first.
    CString key(pszFeature);
    key += L'\0';
    key += pszName;
    key += L'\0';
    key += pszOption;
    return key;
}

} // namespace

TEST(GpdRunResults, AppendedInOrderAfterWhatTheContainersHold)
{
    GpdFiles files;
    GpdRun run;
    // The containers hold something already, the map under the key 7, to show that a run appends
    // and neither clears nor renumbers.
    ASSERT_TRUE(run.aCapabilities.Add(new CCapability(L"Copies")));
    ASSERT_TRUE(run.aInstallable.Add(ctCopies));
    CSimpleArrayEx<CString> earlier;
    earlier.Add(L"x");
    ASSERT_TRUE(run.mapInstallable.Add(7, earlier));

    CGpdCapabilityReader reader(&g_fake, files.Write(kInstallableText).c_str());
    ASSERT_EQ(1, reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable));
    std::string ids;
    for (int i = 0; i < run.aCapabilities.GetSize(); ++i)
        ids += Narrow(run.aCapabilities[i]->GetID()) + " ";
    // The new capabilities ascend by id and do not follow the file, which begins with Staple.
    // Copies is first because it was there before the run.
    EXPECT_EQ("Copies Collate Finisher Stapler PrinterMemory MailBox ", ids);

    ASSERT_EQ(4, run.aInstallable.GetSize());
    ASSERT_EQ(4, run.mapInstallable.GetSize());
    const int expectedIds[] = { ctCopies, ctMailBox, ctFinisher, ctPrinterMemory };
    // New keys go on from the number of entries, not from the highest key: one entry is held, so
    // the next keys are 2, 3 and 4 in spite of the 7. The ids follow the order of first appearance
    // in the file, mailbox before finisher, unlike the capabilities.
    const int expectedKeys[] = { 7, 2, 3, 4 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expectedIds[i], run.aInstallable[i]) << i;
        EXPECT_EQ(expectedKeys[i], run.mapInstallable.GetKeyAt(i)) << i;
    }
    // Keys of exact length: feature keyword, NUL, display name, NUL, option keyword.
    const std::vector<std::vector<CString>> expectedRecords = {
        { L"x" },
        { Key(L"OptMailbox", L"Not installed", L"False"), Key(L"OptMailbox", L"Installed", L"True"),
          Key(L"OptMailbox", L"Other", L"Other") },
        { Key(L"Finisher", L"MPFinisher", L"MPFinisher"), Key(L"Finisher", L"False", L"False") },
        { Key(L"Memory", L"128MB", L"128MB") },
    };
    EXPECT_EQ(30, expectedRecords[1][0].GetLength());   // 10 + 1 + 13 + 1 + 5
    for (int i = 0; i < 4; ++i) {
        const CSimpleArrayEx<CString>& keys = run.mapInstallable.GetValueAt(i);
        std::vector<CString> got;
        for (int k = 0; k < keys.GetSize(); ++k)
            got.push_back(keys[k]);
        EXPECT_EQ(expectedRecords[i], got) << i;
    }

    // Everything was handed over: a second run appends nothing.
    EXPECT_EQ(0, reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable));
    EXPECT_EQ(6, run.aCapabilities.GetSize());
    EXPECT_EQ(4, run.aInstallable.GetSize());
    EXPECT_EQ(4, run.mapInstallable.GetSize());
}

TEST(GpdRunResults, EmptyContainersGetKeysFromOneAndEveryCapabilityPacks)
{
    auto run = ReadText(kInstallableText);
    EXPECT_EQ(1, run->nResult);
    EXPECT_EQ("", CheckGpdRun(*run));
    // The first number is the id's value and the second the key. An option without a *Name has its
    // keyword as display name as well, as in "Other|Other". The search finds the first installable
    // line, since the capability texts before it say only "installed".
    EXPECT_EQ("installable 138 1: OptMailbox|Not installed|False, OptMailbox|Installed|True, OptMailbox|Other|Other\n"
              "installable 22 2: Finisher|MPFinisher|MPFinisher, Finisher|False|False\n"
              "installable 103 3: Memory|128MB|128MB\n",
              DumpGpdRun(*run).substr(DumpGpdRun(*run).find("installable")));
}

// Files

namespace {

const std::string kStaple = Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{", "*Name: \"One\"", "}", "}" });

} // namespace

TEST(GpdFiles, FilesThatAreNotRead)
{
    GpdFiles files;
    std::wstring pipeName = L"\\\\.\\pipe\\zepgpd" + std::to_wstring(GetCurrentProcessId());
    // The pipe is a path that exists but is no file on disk. It has to stay open until the loop is
    // over, or the path would name nothing and only repeat the case of the absent file. The
    // process id keeps runs side by side from sharing a name.
    HANDLE hPipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                    0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hPipe);
    // Folder() ends in a separator; without it the path names the folder itself.
    std::wstring folder = files.Folder().substr(0, files.Folder().size() - 1);

    // One byte more than the limit. The staple feature replaces the same number of line feeds, so
    // the size holds and there would be a capability to find if the text were read.
    std::string big(kMaxGpdFileBytes + 1, '\n');
    big.replace(0, kStaple.size(), kStaple);
    std::string nul = kStaple;
    // The NUL goes in before the last "}" and its line feed, behind a complete option. Nothing of
    // that option may come out: the whole file is refused, not just its end.
    nul.insert(nul.size() - 2, 1, '\0');
    const struct
    {
        std::wstring path;
        const char* pszReason;   // null: the file cannot be read at all
    } cases[] = {
        { files.Folder() + L"missing.gpd", nullptr },
        { folder, nullptr },
        { pipeName, nullptr },
        { files.Write(big), "larger than 16 MiB" },
        { files.Write(nul), "it holds a NUL byte" },
        { files.Write(""), "no line" },
        { files.Write(" \t\r\n\n  \r\n"), "no line" },
    };
    for (const auto& c : cases) {
        LogCapture log;
        GpdRun run;
        RunGpdFile(c.path, &g_fake, run);
        EXPECT_EQ(0, run.nResult) << WideToUtf8(c.path);
        EXPECT_EQ(0, run.aCapabilities.GetSize());
        EXPECT_EQ(0, run.aInstallable.GetSize());
        EXPECT_EQ(0, run.mapInstallable.GetSize());
        std::string line = c.pszReason == nullptr
                               ? "CGpdCapabilityReader - can't read '" + WideToUtf8(c.path) + "'"
                               : "CGpdCapabilityReader - '" + WideToUtf8(c.path) + "' not read: " + c.pszReason;
        EXPECT_EQ(1, CountLogLines(log, line)) << line << "\n" << WideToUtf8(log.Text());
        // The closing trace line is written for a refused file too, with each count 0.
        EXPECT_EQ(1, CountLogLines(log, GpdRunLine(c.path, 0, 0, 0, 0))) << WideToUtf8(log.Text());
    }
    CloseHandle(hPipe);

    // 16 MiB exactly is read.
    std::string most(kMaxGpdFileBytes, '\n');
    most.replace(0, kStaple.size(), kStaple);
    auto run = ReadText(most);
    EXPECT_EQ(1, run->nResult);
    EXPECT_EQ("Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n  - One / : PPDKEYWORD=1Staple VALUE=1\n",
              DumpGpdRun(*run));
}

TEST(GpdFiles, LineEnds)
{
    // A name without its closing quote runs to the line's end, which a CR before the LF
    // is not part of.
    const std::string lf = Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{", "*Name: \"One", "}", "}" });
    std::string crlf, cr;
    // Both variants come from the same text, each LF turned into CR LF or into a lone CR, so a
    // difference in the result can only come from the line ends.
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const std::string expected = DumpGpdRun(*ReadText(lf));
    EXPECT_EQ("Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n  - One / : PPDKEYWORD=1Staple VALUE=1\n", expected);
    EXPECT_EQ(expected, DumpGpdRun(*ReadText(crlf)));
    // A lone CR is an ordinary character: the file is one line holding '{' and '}'.
    auto crOnly = ReadText(cr);
    // As a single line with braces it is never read for keywords, yet the run succeeds: there is a
    // line, only nothing in it that makes a capability.
    EXPECT_EQ("", DumpGpdRun(*crOnly));
    EXPECT_EQ(1, crOnly->nResult);
    // At the end of the file a CR is the line's own.
    auto last = ReadText("*TTFontName: \"Arial\r");
    EXPECT_EQ("SubstitutionTable: ID=SubstitutionTable VALUE=TRUE\n  - Arial\r / : VALUE=0\n", DumpGpdRun(*last));
    // 0x1A ends nothing; a CR inside a line ends a keyword.
    auto eof = ReadText("*Feature: Staple\n\x1A\n{\n*Option: 2Staple\r *% two\n{\n}\n\x1A}\n");
    EXPECT_EQ("Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n  - 2Staple / : PPDKEYWORD=2Staple VALUE=2\n",
              DumpGpdRun(*eof));
}

TEST(GpdFiles, TextGoesThroughTheAnsiCodePage)
{
    // The literal is split because 'c' is a hex digit: in one piece it would belong to the escape
    // before it.
    const char name[] = "F\xE4" "cher \x80";
    wchar_t wide[16] = {};
    // The expected name is made with the same system code page, as the characters behind the bytes
    // 0xE4 and 0x80 differ between machines. The size less one leaves out the terminator, so n
    // counts just the name.
    int n = MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(sizeof(name) - 1), wide, 16);
    ASSERT_GT(n, 0);
    auto run = ReadText("*Feature: Finisher\n{\n*Option: False\n{\n*Name: \"" + std::string(name) + "\"\n}\n}\n");
    const CCapability* pFinisher = run->Find(L"Finisher");
    ASSERT_NE(nullptr, pFinisher);
    ASSERT_EQ(1, pFinisher->m_aItems.GetSize());
    EXPECT_EQ(CString(wide, n), pFinisher->m_aItems[0]->GetID());
}

TEST(GpdFiles, IncludesAreNeverFollowed)
{
    GpdFiles files;
    const std::string body = kStaple + Lines({ "*Feature: Finisher", "{", "*Option: MPFinisher", "{", "}", "}" });
    const std::string expected = DumpGpdRun(*ReadText(body));
    // The path is needed inside the text, so it is chosen first and the file written by hand.
    // Following this include would lead the reader back into the same file without end.
    std::wstring self = files.Folder() + L"self.gpd";
    // The third include carries a '{' and the word PORTRAIT: if the brace on that line counted,
    // the depth would be off for the Finisher feature behind it and the dumps could differ.
    std::string withIncludes = "*Include: \"" + WideToUtf8(self) + "\"\n" + kStaple +
                               "  *Include: \"absent.gpd\"\n*Include: \"..\\..\\x\" { PORTRAIT\n" +
                               Lines({ "*Feature: Finisher", "{", "*Option: MPFinisher", "{", "}", "}" });
    WriteFileBytes(self, withIncludes);
    LogCapture log;
    GpdRun run;
    RunGpdFile(self, &g_fake, run);
    EXPECT_EQ(expected, DumpGpdRun(run));
    EXPECT_EQ(1, CountLogLines(log, GpdRunLine(self, 2, 1, 3, 0))) << WideToUtf8(log.Text());
}

TEST(GpdFiles, TextsBeyondTheirLimitAreDropped)
{
    const std::string k255(255, 'k'), k256(256, 'k');
    // 255 bytes is the longest text kept; one byte more drops the text and adds 1 to the count.
    // The default and the font name are two texts, hence 2. An over-long option keyword also
    // silences the "*DisabledFeatures" line behind its block, which would otherwise make a record
    // owned by the feature, as it does where no option was read at all.
    const struct
    {
        const char* pszName;
        std::string text;
        std::string expected;
        int nDropped;
    } cases[] = {
        { "a 255-byte option keyword", Lines({ "*Feature: OutputBin", "{", ("*Option: " + k255).c_str(), "{", "}", "}" }),
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n  - " + k255 + " / : PPDKEYWORD=" + k255 +
              " VALUE=1\n",
          0 },
        { "a 256-byte option keyword: no item, no key, its rules ignored",
          Lines({ "*Feature: OptOutputBin", "{", ("*Option: " + k256).c_str(), "{", "*Constraints: LIST(A.b)",
                  "}", "*DisabledFeatures: LIST(Collate)", "*Option: Bin1", "{", "}", "}" }),
          "OptionalOutputBin: ID=OptionalOutputBin VALUE=TRUE PPDKEYWORD=OptOutputBin\n"
          "  - Bin1 / : PPDKEYWORD=Bin1 VALUE=1\n"
          "installable 52 1: OptOutputBin|Bin1|Bin1\n",
          1 },
        { "a 256-byte name is empty",
          Lines({ "*Feature: OutputBin", "{", "*Option: Upper", "{", ("*Name: \"" + k256 + "\"").c_str(), "}", "}" }),
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n  - Upper / : PPDKEYWORD=Upper VALUE=1\n", 1 },
        { "a 256-byte feature keyword starts a feature that makes nothing",
          Lines({ "*Feature: OutputBin", "{", "}", ("*Feature: " + k256).c_str(), "{", "*Option: Upper", "{", "}",
                  "*Constraints: LIST(A.b)", "}" }),
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n", 1 },
        { "a 256-byte default or font name does nothing",
          Lines({ "*Feature: OutputBin", "{", ("*DefaultOption: " + k256).c_str(),
                  ("*TTFontName: \"" + k256 + "\"").c_str(), "}" }),
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n", 2 },
        { "a 256-byte list element",
          Lines({ "*Feature: OutputBin", "{", "*Option: Upper", "{", ("*Constraints: LIST(" + k256 + ")").c_str(), "}",
                  "}" }),
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n  - Upper / : PPDKEYWORD=Upper VALUE=1\n", 1 },
    };
    for (const auto& c : cases) {
        GpdRun run;
        LogCapture log;
        auto reader = RunReader(c.text, run);
        EXPECT_EQ(c.expected, DumpGpdRun(run)) << c.pszName;
        EXPECT_EQ(c.nDropped, reader->m_nDropped) << c.pszName;
        // An over-long element leaves its list with nothing, and an empty list makes no record.
        EXPECT_TRUE(reader->m_aConstraintRecords.empty()) << c.pszName;
        // One summary line reports all drops; there is no line of its own for each.
        EXPECT_EQ(1, CountLogLines(log, " dropped")) << c.pszName;
    }
    // The default keyword that fits is kept.
    GpdRun run;
    auto reader = RunReader(Lines({ "*Feature: OutputBin", "{", "*DefaultOption: Upper",
                                    ("*DefaultOption: " + k256).c_str(), "}" }),
                            run);
    ASSERT_EQ(1u, reader->m_aDefaultOptions.size());
    EXPECT_EQ("Upper", reader->m_aDefaultOptions[0].strKeyword);
}

TEST(GpdFiles, ListsKeepAtMost65535Elements)
{
    std::string text;
    // 70000 fonts are 4465 more than the 65535 a list keeps. The fonts dropped are the last ones,
    // so the item at index 65534 still has its number, 65534, as VALUE.
    for (int i = 0; i < 70000; ++i)
        text += "*TTFontName: \"F" + std::to_string(i) + "\"\n";
    GpdFiles files;
    std::wstring path = files.Write(text);
    LogCapture log;
    GpdRun run;
    RunGpdFile(path, &g_fake, run);
    const CCapability* pTable = run.Find(L"SubstitutionTable");
    ASSERT_NE(nullptr, pTable);
    ASSERT_EQ(65535, pTable->m_aItems.GetSize());
    EXPECT_EQ(CString(L"65534"), pTable->m_aItems[65534]->GetValue());
    EXPECT_EQ(CString(L"F65534"), pTable->m_aItems[65534]->GetID());
    EXPECT_EQ("", CheckGpdRun(run));
    EXPECT_EQ(1, CountLogLines(log, GpdRunLine(path, 1, 0, 0, 70000 - 65535))) << WideToUtf8(log.Text());

    std::string keys = "*Feature: Memory\n{\n";
    for (int i = 0; i < 65536; ++i)
        keys += "*Option: " + std::to_string(i) + "MB\n{\n}\n";
    GpdRun memory;
    auto reader = RunReader(keys + "}\n", memory);
    ASSERT_EQ(1, memory.mapInstallable.GetSize());
    EXPECT_EQ(65535, memory.mapInstallable.GetValueAt(0).GetSize());
    EXPECT_EQ(65535, memory.Find(L"PrinterMemory")->m_aItems.GetSize());
    // One option too many is dropped twice, once from the capability's items and once from the
    // installable keys, as each list has its own limit.
    EXPECT_EQ(2, reader->m_nDropped);
    EXPECT_EQ("", CheckGpdRun(memory));
}

TEST(GpdFiles, ConstraintElementsHaveATotalLimit)
{
    // Each list has 600000 elements and a last one without a comma, 600001 in all. At 12 bytes an
    // element, two lists take about 14.4 million bytes, which stays under the 16 MiB beyond which
    // a file is not read; much longer lists would meet that limit instead.
    std::string list = "*Constraints: LIST(";
    for (int i = 0; i < 600000; ++i)
        list += "Duplex.NONE,";
    list += "Duplex.NONE)";
    const std::string text = Lines({ "*Feature: Staple", "{", "*Option: 1Staple", "{", list.c_str(), list.c_str(), "}",
                                     "}" });
    GpdRun run;
    auto reader = RunReader(text, run);
    ASSERT_EQ(2u, reader->m_aConstraintRecords.size());
    EXPECT_EQ(600001u, reader->m_aConstraintRecords[0].aList.size());
    // The limit is for all lists of a run together: the first list is kept whole and the second
    // gets what is left. The numbers work only while the limit lies between 600001 and 1200002;
    // the rest, 1200002 less the limit, is counted as dropped.
    EXPECT_EQ(kMaxGpdConstraintElements - 600001, reader->m_aConstraintRecords[1].aList.size());
    EXPECT_EQ(static_cast<int>(2 * 600001 - kMaxGpdConstraintElements), reader->m_nDropped);
}

// Owners

namespace {

// Writes "<group>/<id>" for every name, cut to the buffer.
class CEchoConfigurator : public FakeConfigurator
{
public:
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                        const wchar_t* pszId) override
    {
        std::wstring text = std::wstring(pszGroup) + L"/" + pszId;
        // One place is kept for the terminator, so a buffer of 256 takes 255 characters. The size
        // must not be 0, as the subtraction is unsigned and would wrap.
        size_t n = text.size() < cchBuffer - 1 ? text.size() : cchBuffer - 1;
        wmemcpy(pszBuffer, text.c_str(), n);
        pszBuffer[n] = L'\0';
    }
};

// Fills every character of the buffer, terminator included.
class CFloodingConfigurator : public FakeConfigurator
{
public:
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t*, const wchar_t*) override
    {
        // No terminator is left in the buffer, so the text ends only where the caller sets one
        // afterwards.
        wmemset(pszBuffer, L'w', cchBuffer);
    }
};

// Four sources of a name: a *Name line, the option keyword in its place, the fixed texts of
// CoverPage, and a font.
const std::string kNamed = Lines({
    "*Feature: Finisher", "{", "*Option: False", "{", "*Name: \"None\"", "}", "}",
    "*Feature: Staple", "{", "*Option: 1Staple", "{", "}", "}",
    "*Feature: FrontCoverOption", "{", "*Option: BlankPreprinted", "{", "}", "}",
    "*TTFontName: \"Arial\"",
});

} // namespace

TEST(GpdOwners, NamesAreTranslatedInTheCapabilitysGroup)
{
    auto fake = ReadText(kNamed);
    EXPECT_EQ("Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n  - None / : PPDKEYWORD=False VALUE=0\n",
              fake->Dump(L"Finisher"));

    CEchoConfigurator echo;
    auto run = ReadText(kNamed, &echo);
    EXPECT_EQ("Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n"
              "  - None / Finisher/None: PPDKEYWORD=False VALUE=0\n",
              run->Dump(L"Finisher"));
    // The group passed to the owner is the capability's id, not the file's keyword: Staple is
    // looked up under Stapler. The single FrontCoverOption feature leads to names in two groups,
    // CoverPage and CoverOption.
    EXPECT_EQ("Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
              "  - 1Staple / Stapler/1Staple: PPDKEYWORD=1Staple VALUE=1\n",
              run->Dump(L"Stapler"));
    EXPECT_EQ("CoverPage: ID=CoverPage VALUE=TRUE\n"
              "  - None / CoverPage/None: VALUE=0\n"
              "  - Front Cover / CoverPage/Front Cover: VALUE=1\n",
              run->Dump(L"CoverPage"));
    EXPECT_EQ("CoverOption: ID=CoverOption VALUE=TRUE PPDKEYWORD=FrontCoverOption\n"
              "  - BlankPreprinted / CoverOption/BlankPreprinted: PPDKEYWORD=BlankPreprinted VALUE=1\n",
              run->Dump(L"CoverOption"));
    EXPECT_EQ("SubstitutionTable: ID=SubstitutionTable VALUE=TRUE\n"
              "  - Arial / SubstitutionTable/Arial: VALUE=0\n",
              run->Dump(L"SubstitutionTable"));

    // A name is at most 255 characters, whatever the owner writes.
    const std::string k255(255, 'n');
    auto longName = ReadText(Lines({ "*Feature: Finisher", "{", "*Option: False", "{", ("*Name: \"" + k255 + "\"").c_str(),
                                     "}", "}" }),
                             &echo);
    // "Finisher/" takes 9 of the 255 characters, so 246 of the 255 letters are left.
    EXPECT_EQ(CString((L"Finisher/" + std::wstring(246, L'n')).c_str()),
              longName->Find(L"Finisher")->m_aItems[0]->GetName());
    CFloodingConfigurator flooding;
    auto flooded = ReadText(kNamed, &flooding);
    EXPECT_EQ(CString(std::wstring(255, L'w').c_str()), flooded->Find(L"Finisher")->m_aItems[0]->GetName());
}

TEST(GpdOwners, TheSamplePackagesConfiguratorTranslates)
{
    PackageFixture package;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    // AddRef has to succeed before the owner is used, and Release comes only after the run, as the
    // reader is given a bare pointer.
    ASSERT_TRUE(config->AddRef());
    auto run = ReadText(Lines({ "*Feature: Duplex", "{", "*Option: VERTICAL", "{", "*Name: \"IDS_DUPLEX\"", "}",
                                "*Option: NONE", "{", "*Name: \"Off\"", "}", "}" }),
                        config.get());
    // The item's id stays the text of the file, "IDS_DUPLEX"; only the name behind the slash is
    // translated. "Off" comes back as itself.
    EXPECT_EQ("Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
              "  - IDS_DUPLEX / Two-sided printing: PPDKEYWORD=VERTICAL VALUE=1\n"
              "  - Off / Off: PPDKEYWORD=NONE VALUE=0\n",
              run->Dump(L"Duplex"));
    config->Release();
}

// Another maker's file: what the reader takes from it, and what it leaves.

TEST(GpdOtherMaker, StandardFeaturesResourceNamesCommandsAndIfdefs)
{
    std::wstring path = SourcePath(L"tests\\gpd\\fixtures\\other-maker.gpd");
    LogCapture log;
    GpdRun run;
    RunGpdFile(path, &g_fake, run);
    EXPECT_EQ(1, run.nResult);
    // The defaults repeat item values: PaperSource 258 is AUTO, PaperType 258 is Plain, OutputBin
    // 1 is UPPER and Quality 0 is Option1. The rule below Tray 1 names PaperType 257, which is
    // Transparency. The custom limits are in tenths of a millimetre, so 762 is three inches and
    // 2159 eight and a half.
    EXPECT_EQ("Collate: ID=Collate VALUE=TRUE PPDKEYWORD=Collate\n"
              "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
              "  - NONE / : PPDKEYWORD=NONE VALUE=0\n"
              "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n"
              "  - HORIZONTAL / : PPDKEYWORD=HORIZONTAL VALUE=2\n"
              "PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - LETTER / : PPDKEYWORD=LETTER VALUE=1 WIDTH=2550 HEIGHT=3300 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50\n"
              "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 LEFT=59 TOP=50 RIGHT=59 BOTTOM=50 METRIC=TRUE\n"
              "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
              "  - AUTO / : PPDKEYWORD=AUTO VALUE=258\n"
              "  - Tray 1 / : PPDKEYWORD=TRAY1 VALUE=257\n"
              "    ! PaperType=257 {VALUE=257}\n"
              "PaperType: ID=PaperType VALUE=TRUE PPDKEYWORD=MediaType\n"
              "  - Plain / : PPDKEYWORD=Plain VALUE=258\n"
              "  - Transparency / : PPDKEYWORD=Transparency VALUE=257\n"
              "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Resolution\n"
              "  - Option1 / : PPDKEYWORD=Option1 VALUE=0 PUBLIC=600 YRESOLUTION=600\n"
              "  - Option2 / : PPDKEYWORD=Option2 VALUE=1 PUBLIC=300 YRESOLUTION=300\n"
              "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n"
              "  - UPPER / : PPDKEYWORD=UPPER VALUE=1\n"
              "  - REAR / : PPDKEYWORD=REAR VALUE=2\n"
              "PrinterMemory: ID=PrinterMemory VALUE=TRUE PPDKEYWORD=Memory\n"
              "  - 16MB / : PPDKEYWORD=16MB VALUE=16\n"
              "  - 32MB / : PPDKEYWORD=32MB VALUE=32\n"
              "CustomPaper: ID=CustomPaper VALUE=TRUE PPDKEYWORD=CUSTOMSIZE MINWIDTH=762 MINHEIGHT=1143 "
              "MAXWIDTH=2159 MAXHEIGHT=3556\n"
              // "AUTO" is not "Auto"; "ON" has no item of Collate but the meaning of on.
              "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
              "  - PaperSource / : ID=PaperSource VALUE=258\n"
              "  - Quality / : ID=Quality VALUE=0\n"
              "  - Duplex / : ID=Duplex VALUE=0\n"
              "  - Collate / : ID=Collate VALUE=TRUE\n"
              "  - PaperType / : ID=PaperType VALUE=258\n"
              "  - OutputBin / : ID=OutputBin VALUE=1\n"
              "  - PrinterMemory / : ID=PrinterMemory VALUE=16\n"
              "installable 103 1: Memory|16MB|16MB, Memory|32MB|32MB\n",
              DumpGpdRun(run));
    EXPECT_EQ("", CheckGpdRun(run));
    EXPECT_EQ(1, CountLogLines(log, GpdRunLine(path, 10, 1, 1, 0))) << WideToUtf8(log.Text());
}
