/*
 * Runs short made-up PPD files, and one larger fixture, through CPpdMapper and compares the
 * capabilities, installable features and log lines with expected text. A case goes as a list of
 * lines to Convert, which writes a temporary file, then to ConvertFile, which converts it and
 * turns the arrays into text dumps; Base and Rules build or reduce such dumps for the comparison.
 * The order of a dump matters, because an item or rule line belongs to the holder named above it.
 * Paper numbers come from the local server's forms unless a test passes its own, so numbers such
 * as 117 depend on those forms. Tests that look into the mapper's maps must keep the Result alive,
 * since it owns both the mapper and the capabilities.
 */
#include "ppd/PpdMapper.h"

#include "gpd/FormsEnumerator.h"
#include "model/Capability.h"

#include "PpdTestSupport.h"
#include "TestSupport.h"
#include "tests/configurator/ConfiguratorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One record per element. Two leading blanks mark an item or a rule of a capability and four mark
// a rule of an item, so comparing two vectors checks nesting, order and text at once.
typedef std::vector<std::string> Dump;

// Convert puts this line before a case's own, and it counts as a line of the file: the five lines
// of WithoutSpoolerForms are logged as 6. It adds no record to the dumps, so Base() has no place
// for it.
const std::string kHeader = "*PPD-Adobe: \"4.3\"\n";
// The record has this form when the file has no Protocols line. With one it also carries
// PPDKEYWORD=Protocols, so those cases spell out the whole dump instead of calling Base().
const char kProtocols[] = "cap OutputProtocol | ID=OutputProtocol;VALUE=TRUE";
// Recorded defaults follow this line as its items: "*DefaultDuplex: DuplexTumble" becomes an item
// with ID=Duplex;VALUE=2 under it.
const char kDefaults[] = "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE";
// Every conversion makes these items before its first line.
const char* const kFixedItems[] = {
    "  item ASCII | ASCII | VALUE=0;PPDKEYWORD=ASCII",
    "  item Binary | Binary | VALUE=16;PPDKEYWORD=Binary",
    "  item OptionalTray |  | ID=OptionalTray;VALUE=0",
};

// What a test may ask about one conversion. The mapper and the capability array live on the heap,
// so returning or move-assigning a Result leaves them where they are, and the pointers in the
// mapper's map stay good. The unique_ptr members rule out copying.
struct Result
{
    // Stays -1 until a conversion has filled the Result in, as with the two slots in
    // TwoThreadsAtOnce before their threads assign them.
    int nAnswer = -1;
    Dump all;           // every record
    Dump caps;          // without the fixed items
    Dump installable;
    std::unique_ptr<CPpdMapper> mapper;
    std::unique_ptr<CPtrArray<CCapability>> capabilities;   // what the mapper's map names
};

// Converts the header and the lines, with the local server's forms unless forms are given.
Result ConvertFile(const std::wstring& path, CFormsEnumerator* pForms = nullptr)
{
    Result r;
    r.mapper.reset(new CPpdMapper(nullptr, CString(path.c_str())));
    r.capabilities.reset(new CPtrArray<CCapability>(true));
    CPtrArray<CCapability>& caps = *r.capabilities;
    // These two are locals, so they are turned into text before the function ends. The
    // capabilities stay as objects, for tests that follow the mapper's map.
    CSimpleArrayEx<CapabilityType> installable;
    CInstallableOptionsMap options;
    // The overload without forms takes the local server's. Passing forms is how a test fixes the
    // paper numbers itself, or converts with no forms.
    r.nAnswer = pForms != nullptr ? r.mapper->ConvertPpd(caps, installable, options, *pForms)
                                  : r.mapper->ConvertPpd(caps, installable, options);
    r.all = DumpCapabilities(caps);
    for (const std::string& line : r.all) {
        // A line is dropped when its whole text matches, wherever it stands. OptionalTray with
        // VALUE=0 goes, for example, while the same item with another value would stay. A test
        // that must see the fixed lines compares all instead.
        if (std::find(std::begin(kFixedItems), std::end(kFixedItems), line) == std::end(kFixedItems))
            r.caps.push_back(line);
    }
    r.installable = DumpInstallable(installable, options);
    return r;
}

Result Convert(const std::vector<std::string>& lines, CFormsEnumerator* pForms = nullptr)
{
    std::string text = kHeader;
    // A newline goes after each line, the last included, so cases are written without line ends.
    for (const std::string& line : lines)
        text += line + "\n";
    // dir outlives the call to ConvertFile, so the folder is there while the mapper reads the
    // file. Code that uses the returned Result can't count on that path.
    TempDir dir;
    std::wstring path = dir.File(L"case.ppd");
    WriteFileBytes(path, text);
    return ConvertFile(path, pForms);
}

// The two capabilities every conversion has, the defaults, then the rest.
Dump Base(const Dump& defaults, const Dump& rest)
{
    // The defaults must come straight after kDefaults, because a dumped item belongs to the
    // capability line above it. Put after rest, they would read as items of another capability.
    Dump d = { kProtocols, kDefaults };
    d.insert(d.end(), defaults.begin(), defaults.end());
    d.insert(d.end(), rest.begin(), rest.end());
    return d;
}

// The rules of a dump, each with its holder: "Duplex: rule ..." or "Duplex/Short: rule ...".
Dump Rules(const Dump& dump)
{
    Dump rules;
    // The last holders read. item is not cleared at a new capability; that works because a
    // capability's own rules don't use it, and an item's rules come after their item line.
    std::string cap, item;
    for (const std::string& line : dump) {
        // rfind with position 0 can match only at the start, so this is a starts-with test. In
        // "cap Duplex | ID=Duplex" the separator is at 10, and substr(4, 10 - 4) gives "Duplex".
        if (line.rfind("cap ", 0) == 0) {
            cap = line.substr(4, line.find(" | ") - 4);
        } else if (line.rfind("  item ", 0) == 0) {
            // The name runs to the first " | ", so blanks inside it survive: in "  item Tray 1 |
            // Tray 1" the separator is at 13, and substr(7, 6) gives "Tray 1".
            item = line.substr(7, line.find(" | ") - 7);
        } else if (line.rfind("  rule ", 0) == 0) {
            // Cutting two characters here and four below leaves both kinds starting with "rule ".
            // The two tests can stand in either order: the third character of an item's rule is a
            // blank, so the shorter prefix can't match it.
            rules.push_back(cap + ": " + line.substr(2));
        } else if (line.rfind("    rule ", 0) == 0) {
            rules.push_back(cap + "/" + item + ": " + line.substr(4));
        }
    }
    return rules;
}

// One row for RunCases. caps is compared with Result::caps, so it leaves out the fixed items. A
// row can neither bring its own forms nor expect an answer other than kConverted; tests that need
// this call Convert themselves.
struct Case
{
    const char* pszName;
    std::vector<std::string> lines;
    Dump caps;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The checks below have the same source position for each row, so a failure could not be
        // placed without the name. The trace ends with the pass of the loop.
        SCOPED_TRACE(c.pszName);
        Result r = Convert(c.lines);
        // EXPECT rather than ASSERT, so the dump is still compared and later rows still run after
        // a wrong answer.
        EXPECT_EQ(CPpdMapper::kConverted, r.nAnswer);
        EXPECT_EQ(c.caps, r.caps);
    }
}

} // namespace

// Calls SplitLine directly, without a file. The first character goes whatever it is, the key ends
// at the first colon, and the colons, blanks and tabs after it are skipped: "*ColorDevice:::
// \t:True" gives "True". An unquoted value loses its trailing blanks, while a quoted one keeps
// them, as the PageSize row does with its two. Text between the colon and the quote is dropped,
// like the x in the ImageableArea row.
TEST(PpdConversion, LineSplit)
{
    const struct
    {
        std::string line;
        // False for a line that is refused: it has no colon after its first character, or no key
        // in front of the colon. An empty value is no reason to refuse, as "*Open:" shows.
        bool bKept;
        std::string key, value;
    } cases[] = {
        { "*ColorDevice: True", true, "ColorDevice", "True" },
        { "*ColorDevice:\tTrue", true, "ColorDevice", "True" },
        { "*ColorDevice: True \t ", true, "ColorDevice", "True" },
        { "*ColorDevice::: \t:True", true, "ColorDevice", "True" },
        { "*PageSize A4/A4: \"<</PageSize [595 842]>>setpagedevice\"  ", true, "PageSize A4/A4",
          "\"<</PageSize [595 842]>>setpagedevice\"  " },
        { "*ImageableArea A4: x \"12 12\"", true, "ImageableArea A4", "\"12 12\"" },
        { "*Open:", true, "Open", "" },
        { "*Open: \t ", true, "Open", "" },
        { "+Duplex: x", true, "Duplex", "x" },
        { "*NoColon", false, "", "" },
        { "*: x", false, "", "" },
        { ":x", false, "", "" },
        { "", false, "", "" },
    };
    for (const auto& c : cases) {
        // New in each pass, so text left by one row can't make the next one pass.
        std::string key, value;
        EXPECT_EQ(c.bKept, CPpdMapper::SplitLine(c.line, key, value)) << c.line;
        // For a refused line the strings are not compared, so the test sets no rule for what
        // SplitLine leaves in them.
        if (c.bKept) {
            EXPECT_EQ(c.key, key) << c.line;
            EXPECT_EQ(c.value, value) << c.line;
        }
    }
}

// Checks which main keyword leads to which capability. Some share one: HWMargins, LeadingEdge,
// VRDPageSize and ParamCustomPageSize feed CustomPaper, while Resolution and Quality both feed
// Quality, where the keyword met first decides. Resolution followed by Quality keeps just the
// Normal item of the 600dpi line; the other way round, just Best is there.
TEST(PpdConversion, Dispatch)
{
    // VRDPageSize leaves the capability without PPDKEYWORD, unlike the other three sources of
    // CustomPaper, which put their own keyword there in the cases below.
    const Dump kCustomPaper = { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE" };
    // PPD sizes are in points. Papers come out in 1/300 inch: 612 * 300 / 72 = 2550, and a right
    // edge at 600 leaves a margin of 12 points, or 50. Custom sizes come out in tenths of a
    // millimetre, so 72 points give 254. The last two cases belong together: the main keyword ends
    // at the first blank, or at a tab if there is no blank. With "Short Edge" the keyword would
    // thus be "Duplex\tDuplexTumble/Short", which matches nothing.
    RunCases({
        { "a default line", { "*DefaultDuplex: DuplexTumble" }, Base({ "  item Duplex |  | ID=Duplex;VALUE=2" }, {}) },
        { "a default line with a tab and trailing blanks", { "*DefaultDuplex:\tDuplexTumble \t" },
          Base({ "  item Duplex |  | ID=Duplex;VALUE=2" }, {}) },
        { "a keyword text with '/' is no default line", { "*PageSize Default/Default: x" }, Base({}, {}) },
        { "FreeVM", { "*FreeVM: \"100\"" },
          Base({ "  item AvailableMemory |  | ID=AvailableMemory;VALUE=100" },
               { "cap AvailableMemory | ID=AvailableMemory;VALUE=TRUE;PPDKEYWORD=FreeVM" }) },
        { "LanguageLevel", { "*LanguageLevel: \"2\"" },
          Base({ "  item PostScriptLanguage |  | ID=PostScriptLanguage;VALUE=2" },
               { "cap PostScriptLanguage | ID=PostScriptLanguage;VALUE=TRUE;PPDKEYWORD=LanguageLevel",
                 "  item PostScript 1 | PostScript 1 | VALUE=1", "  item PostScript 2 | PostScript 2 | VALUE=2" }) },
        { "ColorDevice after a tab", { "*ColorDevice:\tTrue" },
          Base({}, { "cap ColorMode | ID=ColorMode;VALUE=TRUE;PPDKEYWORD=ColorDevice" }) },
        { "ColorDevice with trailing blanks", { "*ColorDevice: True \t " },
          Base({}, { "cap ColorMode | ID=ColorMode;VALUE=TRUE;PPDKEYWORD=ColorDevice" }) },
        { "Throughput", { "*Throughput: \"30\"" },
          Base({}, { "cap PrintRate | ID=PrintRate;VALUE=TRUE;PPDKEYWORD=Throughput" }) },
        { "a time-out", { "*SuggestedWaitTimeout: \"300\"" },
          Base({ "  item WaitTimeout |  | ID=WaitTimeout;VALUE=300" },
               { "cap WaitTimeout | ID=WaitTimeout;VALUE=TRUE;PPDKEYWORD=SuggestedWaitTimeout" }) },
        { "a constraint", { "*InputSlot Tray1/Tray 1: x", "*OpenUI *Duplex/Duplex: PickOne",
                            "*NonUIConstraints: *Duplex DuplexTumble *InputSlot Tray1" },
          Base({}, { "cap PaperSource | ID=PaperSource;VALUE=TRUE;PPDKEYWORD=InputSlot",
                     "  item Tray 1 | Tray 1 | PPDKEYWORD=Tray1;VALUE=257",
                     "cap Duplex | ID=Duplex;VALUE=TRUE;PPDKEYWORD=Duplex", "  rule PaperSource=257 0 | VALUE=257" }) },
        { "HWMargins", { "*HWMargins: 12 12 12 12" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=HWMargins;CUTSHEET=1" }) },
        { "Protocols", { "*Protocols: BCP TBCP" },
          { "cap OutputProtocol | ID=OutputProtocol;VALUE=TRUE;PPDKEYWORD=Protocols",
            "  item BCP | BCP | VALUE=2;PPDKEYWORD=BCP", "  item TBCP | TBCP | VALUE=4;PPDKEYWORD=TBCP", kDefaults } },
        { "OpenUI", { "*OpenUI *Duplex/Duplex: PickOne" },
          Base({}, { "cap Duplex | ID=Duplex;VALUE=TRUE;PPDKEYWORD=Duplex" }) },
        { "JCLOpenUI", { "*JCLOpenUI *JCLDensity/Density: PickOne" },
          Base({}, { "cap PrintDensity | ID=PrintDensity;VALUE=TRUE;PPDKEYWORD=JCLDensity" }) },
        { "VMOption", { "*InstalledMemory 64MB/64 MB: x", "*VMOption 64MB/64 MB: \"1000\"" },
          Base({}, { "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
                     "  item 64 MB | 64 MB | PPDKEYWORD=64MB;VALUE=64;AVAILABLEMEMORY=1000" }) },
        { "Font", { "*Font Courier-Bold: Standard \"(002.004S)\" Standard ROM" },
          Base({}, { "cap SubstitutionTable | ID=SubstitutionTable;VALUE=TRUE;PPDKEYWORD=Font",
                     "  item Courier | Courier | VALUE=0" }) },
        { "ImageableArea and PaperDimension",
          { "*ImageableArea Letter/Letter: \"12 12 600 780\"", "*PaperDimension Letter/US Letter: \"612 792\"" },
          Base({}, { "cap PaperSize | ID=PaperSize;VALUE=TRUE;PPDKEYWORD=PaperDimension",
                     "  item US Letter | US Letter | PPDKEYWORD=Letter;VALUE=1;WIDTH=2550;HEIGHT=3300;LEFT=50;"
                     "BOTTOM=50;RIGHT=50;TOP=50" }) },
        { "LeadingEdge", { "*LeadingEdge Long: x" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=LeadingEdge;FEEDDIRECTION=0" }) },
        { "VRDPageSize", { "*VRDPageSize CS1/Custom: \"72 72 144 144\"" },
          Base({}, { kCustomPaper[0],
                     "  item CS1/Custom | CS1/Custom | VALUE=1;MINWIDTH=254;MINHEIGHT=254;MAXWIDTH=508;MAXHEIGHT=508" }) },
        { "ParamCustomPageSize", { "*ParamCustomPageSize Width: 1 points 72 144" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=ParamCustomPageSize;MINWIDTH=254;"
                     "MAXWIDTH=508" }) },
        { "MediaType", { "*MediaType Plain/Plain: x" },
          Base({}, { "cap PaperType | ID=PaperType;VALUE=TRUE;PPDKEYWORD=MediaType",
                     "  item Plain | Plain | PPDKEYWORD=Plain;VALUE=256" }) },
        { "InputSlot", { "*InputSlot Tray1/Tray 1: x" },
          Base({}, { "cap PaperSource | ID=PaperSource;VALUE=TRUE;PPDKEYWORD=InputSlot",
                     "  item Tray 1 | Tray 1 | PPDKEYWORD=Tray1;VALUE=257" }) },
        { "ignored keywords",
          { "*Collate True/On: x", "*JCLBanner True/On: x", "*VRDReverseDuplex True/On: x",
            "*VRDPassthrough True/On: x", "*DuplexUnit True/On: x", "*PrinterHardDisk True/On: x",
            "*PaperPolicy PromptUser/Prompt: x", "*JCLSeparatorsSource Tray1/Tray 1: x",
            "*RequiresPageRegion All: True", "*LandscapeOrientation Plus90 x: y", "*PageRegion A4/A4: x",
            "*CloseUI *Duplex: x", "*PageSize A4/A4: x", "*JCLPaperCurl True/On: x", "*CustomPageSize True: x" },
          Base({}, {}) },
        { "JCLOutputBin", { "*JCLOutputBin Upper/Upper: x" },
          Base({}, { "cap OutputBin | ID=OutputBin;VALUE=TRUE", "  item Upper | Upper | VALUE=1;PPDKEYWORD=Upper" }) },
        { "Resolution", { "*Resolution 600dpi/600: x" },
          Base({}, { "cap Quality | ID=Quality;VALUE=TRUE;PPDKEYWORD=Resolution",
                     "  item Normal | Normal | VALUE=1;PPDKEYWORD=600dpi;YRESOLUTION=600;PUBLIC=600" }) },
        { "InstalledMemory", { "*InstalledMemory 64MB/64 MB: x" },
          Base({}, { "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
                     "  item 64 MB | 64 MB | PPDKEYWORD=64MB;VALUE=64" }) },
        { "cover keywords",
          { "*JCLFrontCoverSize A4/A4: x", "*JCLBackCoverType Plain/Plain: x", "*JCLFrontBackCoverSource T1/T1: x" },
          Base({}, { "cap CoverPage | ID=CoverPage;VALUE=TRUE;PAPERSIZE=TRUE;PAPERTYPE=TRUE;PAPERSOURCE=TRUE" }) },
        { "optional trays", { "*OptTray5 True/Installed: x" },
          Base({}, { "cap OptionalTray | ID=OptionalTray;VALUE=TRUE", "  item None | None | VALUE=0",
                     "  item Tray 3,4,5 | Tray 3,4,5 | VALUE=1", "cap OptionalTray5 | ID=OptionalTray5;VALUE=TRUE",
                     "  rule OptionalTray=0 0 | VALUE=0",
                     "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True" }) },
        { "any other keyword", { "*Duplex DuplexTumble/Short: x" },
          Base({}, { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Short | Short | VALUE=2;PPDKEYWORD=DuplexTumble" }) },
        { "Quality", { "*Quality Best/Best: x" },
          Base({}, { "cap Quality | ID=Quality;VALUE=TRUE", "  item Best | Best | VALUE=0;PPDKEYWORD=Best" }) },
        { "Quality after Resolution is ignored", { "*Resolution 600dpi/600: x", "*Quality Best/Best: x" },
          Base({}, { "cap Quality | ID=Quality;VALUE=TRUE;PPDKEYWORD=Resolution",
                     "  item Normal | Normal | VALUE=1;PPDKEYWORD=600dpi;YRESOLUTION=600;PUBLIC=600" }) },
        { "Resolution after Quality is an ordinary option", { "*Quality Best/Best: x", "*Resolution 600dpi/600: x" },
          Base({}, { "cap Quality | ID=Quality;VALUE=TRUE", "  item Best | Best | VALUE=0;PPDKEYWORD=Best" }) },
        { "lines skipped", { "*NoColon", "*: x", "*ModelName: \"x\"", ":x", "x: y", "*Unknown Option/Opt: x" },
          Base({}, {}) },
        { "the first character goes whatever it is", { "+Duplex DuplexTumble/Short: x" },
          Base({}, { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Short | Short | VALUE=2;PPDKEYWORD=DuplexTumble" }) },
        { "the main keyword ends at a tab when no blank follows", { "*Duplex\tDuplexTumble/Short: x" },
          Base({}, { "cap Duplex | ID=Duplex;VALUE=TRUE", "  item Short | Short | VALUE=2;PPDKEYWORD=DuplexTumble" }) },
        { "and at the first blank otherwise", { "*Duplex\tDuplexTumble/Short Edge: x" }, Base({}, {}) },
    });
}

// Repeated and odd values for keywords. Repeats differ by keyword: two FreeVM lines record two
// defaults under one capability, two LanguageLevel lines keep the first default, and of two
// VMOption lines for the same memory the later one holds. LanguageLevel makes an item for each
// level up to 3 at the most, so 999999999 gives three items while its default keeps the full
// number.
TEST(PpdConversion, ConverterKeywords)
{
    // Protocol items follow the order of the words in the line, TBCP before BCP here and the
    // reverse in Dispatch. ASCII and Binary lines in the fixed wording don't reach caps, so naming
    // them in a case changes nothing in this dump.
    const Dump kTbcp = { "cap OutputProtocol | ID=OutputProtocol;VALUE=TRUE;PPDKEYWORD=Protocols",
                         "  item TBCP | TBCP | VALUE=4;PPDKEYWORD=TBCP", "  item BCP | BCP | VALUE=2;PPDKEYWORD=BCP",
                         kDefaults };
    // ColorDevice counts with the bare word True; the quoted "True" gives no capability. A
    // VMOption line may stand before or after its InstalledMemory line, but alone it makes
    // nothing. Fonts are reduced to families, so four Helvetica faces give one item. Families are
    // numbered by first mention, Courier 0 and Times 1, and the second Courier line adds nothing;
    // neither lower-case helvetica nor Helvetica-Narrow-Book makes an item.
    RunCases({
        { "FreeVM twice", { "*FreeVM: \"100\"", "*FreeVM: \"200\"" },
          Base({ "  item AvailableMemory |  | ID=AvailableMemory;VALUE=100",
                 "  item AvailableMemory |  | ID=AvailableMemory;VALUE=200" },
               { "cap AvailableMemory | ID=AvailableMemory;VALUE=TRUE;PPDKEYWORD=FreeVM" }) },
        { "LanguageLevel 3", { "*LanguageLevel: \"3\"" },
          Base({ "  item PostScriptLanguage |  | ID=PostScriptLanguage;VALUE=3" },
               { "cap PostScriptLanguage | ID=PostScriptLanguage;VALUE=TRUE;PPDKEYWORD=LanguageLevel",
                 "  item PostScript 1 | PostScript 1 | VALUE=1", "  item PostScript 2 | PostScript 2 | VALUE=2",
                 "  item PostScript 3 | PostScript 3 | VALUE=3" }) },
        { "a huge LanguageLevel makes three items", { "*LanguageLevel: \"999999999\"" },
          Base({ "  item PostScriptLanguage |  | ID=PostScriptLanguage;VALUE=999999999" },
               { "cap PostScriptLanguage | ID=PostScriptLanguage;VALUE=TRUE;PPDKEYWORD=LanguageLevel",
                 "  item PostScript 1 | PostScript 1 | VALUE=1", "  item PostScript 2 | PostScript 2 | VALUE=2",
                 "  item PostScript 3 | PostScript 3 | VALUE=3" }) },
        { "LanguageLevel 0 and twice", { "*LanguageLevel: \"0\"", "*LanguageLevel: \"1\"" },
          Base({ "  item PostScriptLanguage |  | ID=PostScriptLanguage;VALUE=0" },
               { "cap PostScriptLanguage | ID=PostScriptLanguage;VALUE=TRUE;PPDKEYWORD=LanguageLevel",
                 "  item PostScript 1 | PostScript 1 | VALUE=1" }) },
        { "ColorDevice False", { "*ColorDevice: False", "*ColorDevice: \"True\"" }, Base({}, {}) },
        { "time-outs and error printing", { "*SuggestedJobTimeout: \"0\"", "*PrintPSErrors: True" },
          Base({ "  item JobTimeout |  | ID=JobTimeout;VALUE=0", "  item ErrorHandler |  | ID=ErrorHandler;VALUE=True" },
               { "cap JobTimeout | ID=JobTimeout;VALUE=TRUE;PPDKEYWORD=SuggestedJobTimeout",
                 "cap ErrorHandler | ID=ErrorHandler;VALUE=TRUE;PPDKEYWORD=PrintPSErrors" }) },
        { "Protocols split at blanks, then tabs", { "*Protocols: TBCP BCP\tBinary" }, kTbcp },
        { "Protocols with empty words", { "*Protocols:  TBCP  BCP ASCII" }, kTbcp },
        { "VMOption without memory", { "*VMOption 64MB/64 MB: \"1000\"" }, Base({}, {}) },
        { "VMOption and memory without translation", { "*InstalledMemory 64MB: x", "*VMOption 64MB: \"1000\"" },
          Base({}, { "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
                     "  item 64MB | 64MB | PPDKEYWORD=64MB;VALUE=64;AVAILABLEMEMORY=1000" }) },
        { "the later VMOption wins",
          { "*VMOption 64MB/64 MB: \"1000\"", "*VMOption 64MB/64 MB: \"2000\"", "*InstalledMemory 64MB/64 MB: x" },
          Base({}, { "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
                     "  item 64 MB | 64 MB | PPDKEYWORD=64MB;VALUE=64;AVAILABLEMEMORY=2000" }) },
        { "one family, one item",
          { "*Font Helvetica: S", "*Font Helvetica-Bold: S", "*Font Helvetica-BoldOblique: S",
            "*Font Helvetica-Oblique: S" },
          Base({}, { "cap SubstitutionTable | ID=SubstitutionTable;VALUE=TRUE;PPDKEYWORD=Font",
                     "  item Helvetica | Helvetica | VALUE=0" }) },
        { "families numbered as first named",
          { "*Font Courier-Bold: S", "*Font Times-Roman: S", "*Font Courier: S", "*Font helvetica: S",
            "*Font Helvetica-Narrow-Book: S" },
          Base({}, { "cap SubstitutionTable | ID=SubstitutionTable;VALUE=TRUE;PPDKEYWORD=Font",
                     "  item Courier | Courier | VALUE=0", "  item Times | Times | VALUE=1" }) },
    });
}

// A file that can't be read must leave the caller's three outputs as they were. They are filled
// before the call, because empty outputs would look the same whether they had been left alone or
// cleared.
TEST(PpdConversion, MissingFileLeavesTheOutputs)
{
    TempDir dir;
    std::wstring path = dir.File(L"missing.ppd");
    CPpdMapper mapper(nullptr, CString(path.c_str()));
    CPtrArray<CCapability> caps(true);
    caps.Add(new CCapability(CString(L"Copies")));
    CSimpleArrayEx<CapabilityType> installable;
    installable.Add(ctDuplexUnit);
    CInstallableOptionsMap options;
    CSimpleArrayEx<CString> records;
    records.Add(CString(L"*DuplexUnit True/Installed: \"\""));
    // The key 7 differs from the position 0 on purpose of the check: the dump shows the position
    // but not the key, which is why GetKeyAt is asked separately below.
    options.Add(7, records);
    LogCapture log;
    EXPECT_EQ(CPpdMapper::kNoLines, mapper.ConvertPpd(caps, installable, options));
    EXPECT_EQ((Dump{ "cap Copies | " }), DumpCapabilities(caps));
    // 17 is the number behind ctDuplexUnit. Inserting an enumerator before it in CapabilityType
    // would change this text and the numbers in kVl5100Installable.
    EXPECT_EQ((Dump{ "installable 0 17", "  record *DuplexUnit True/Installed: \"\"" }),
              DumpInstallable(installable, options));
    EXPECT_EQ(7, options.GetKeyAt(0));
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, L"CPpdMapper::ReadPpdFile(): can't read '" + path + L"': ")) << WideToUtf8(log.Text());
    // The reader has already logged the failure with the path, and the conversion is expected to
    // add no line of its own.
    EXPECT_FALSE(HasLine(lines, L"CPpdMapper::ConvertPpd()")) << WideToUtf8(log.Text());
}

// Paper and custom size lines, including lists that end early. The last number of a cut list is
// not used: "12 12 600" gives left and bottom but no right margin, and CustomSize2 with "216 360"
// gets MINWIDTH alone. CustomSize3 with a single number makes no item. An imageable area has to
// stand before its paper line, or the item gets no margins.
TEST(PpdPapers, PaperLines)
{
    // 612 by 792 points are 2550 by 3300 in 1/300 inch. Fractions are cut off: the 595 points of
    // A4 make 2479.17 and are kept as 2479, and the 279 of the envelope make 1162.5, kept as 1162.
    const std::string kLetter = "*PaperDimension Letter/US Letter: \"612 792\"";
    // The number goes by size and not by name: the same US Letter with the cut size "612 " has the
    // height 0, matches no form and gets 117 instead of 1.
    const std::string kLetterItem = "  item US Letter | US Letter | PPDKEYWORD=Letter;VALUE=1;WIDTH=2550;HEIGHT=3300";
    // This line appears even when the size can't be used: "612" without a blank makes the
    // capability but no item. The keyword is PaperDimension because these cases have no OpenUI
    // line; in the fixture the record says PageSize.
    const std::string kPapers = "cap PaperSize | ID=PaperSize;VALUE=TRUE;PPDKEYWORD=PaperDimension";
    // Papers that match no form are numbered from 117 here. A repeated translation uses up a
    // number though its item stays as it was: Banner 1 has 117, its second line takes 118, and
    // Banner 2 gets 119. Custom limits are cut to whole tenths of a millimetre: 1312 * 254 / 72 =
    // 4628.4 becomes 4628. With LeadingEdge the first line holds: Short gives 1, and the later
    // Long, which alone gives 0, changes nothing.
    RunCases({
        { "Letter with its margins", { "*ImageableArea Letter/Letter: \"12 12 600 780\"", kLetter },
          Base({}, { kPapers, kLetterItem + ";LEFT=50;BOTTOM=50;RIGHT=50;TOP=50" }) },
        { "the imageable area after the paper gives no margins",
          { kLetter, "*ImageableArea Letter/Letter: \"12 12 600 780\"" }, Base({}, { kPapers, kLetterItem }) },
        { "a cut imageable area", { "*ImageableArea Letter/Letter: \"12 12 600\"", kLetter },
          Base({}, { kPapers, kLetterItem + ";LEFT=50;BOTTOM=50" }) },
        { "A4 is metric", { "*PaperDimension A4/A4: \"595 842\"" },
          Base({}, { kPapers, "  item A4 | A4 | PPDKEYWORD=A4;VALUE=9;METRIC=TRUE;WIDTH=2479;HEIGHT=3508" }) },
        { "an envelope", { "*PaperDimension EnvMonarch/Monarch: \"279 540\"" },
          Base({}, { kPapers, "  item Monarch | Monarch | PPDKEYWORD=EnvMonarch;VALUE=37;ENVELOPE=TRUE;WIDTH=1162;"
                              "HEIGHT=2250" }) },
        { "unknown sizes get numbers above the spooler's",
          { "*PaperDimension Banner1/Banner 1: \"300 900\"", "*PaperDimension Banner2/Banner 2: \"310 900\"" },
          Base({}, { kPapers, "  item Banner 1 | Banner 1 | PPDKEYWORD=Banner1;VALUE=117;WIDTH=1250;HEIGHT=3750",
                     "  item Banner 2 | Banner 2 | PPDKEYWORD=Banner2;VALUE=118;WIDTH=1291;HEIGHT=3750" }) },
        { "the same paper again keeps its first number and size",
          { "*PaperDimension Banner1/Banner 1: \"300 900\"", "*PaperDimension Banner1b/Banner 1: \"310 910\"",
            "*PaperDimension Banner2/Banner 2: \"310 900\"" },
          Base({}, { kPapers, "  item Banner 1 | Banner 1 | PPDKEYWORD=Banner1;VALUE=117;WIDTH=1250;HEIGHT=3750",
                     "  item Banner 2 | Banner 2 | PPDKEYWORD=Banner2;VALUE=119;WIDTH=1291;HEIGHT=3750" }) },
        { "without translation the keyword is the id", { "*PaperDimension Letter: \"612 792\"" },
          Base({}, { kPapers, "  item Letter | Letter | PPDKEYWORD=Letter;VALUE=1;WIDTH=2550;HEIGHT=3300" }) },
        { "a size without a blank", { "*PaperDimension Letter/US Letter: \"612\"" }, Base({}, { kPapers }) },
        { "a cut that falls outside the value is empty", { "*PaperDimension Letter/US Letter: \"612 \"" },
          Base({}, { kPapers, "  item US Letter | US Letter | PPDKEYWORD=Letter;VALUE=117;WIDTH=2550;HEIGHT=0" }) },
        { "a negative size in unsigned arithmetic", { "*PaperDimension Odd/Odd: \"-612 792\"" },
          Base({}, { kPapers, "  item Odd | Odd | PPDKEYWORD=Odd;VALUE=117;WIDTH=-2550;HEIGHT=3300" }) },
        { "the maker's custom size, whole and cut",
          { "*VRDPageSize CustomSize1: \"216 360 864 1296\"", "*VRDPageSize CustomSize2: \"216 360\"",
            "*VRDPageSize CustomSize3: \"216\"" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE",
                     "  item CustomSize1 | CustomSize1 | VALUE=1;MINWIDTH=762;MINHEIGHT=1270;MAXWIDTH=3048;"
                     "MAXHEIGHT=4572",
                     "  item CustomSize2 | CustomSize2 | VALUE=2;MINWIDTH=762" }) },
        { "custom size limits",
          { "*ParamCustomPageSize Width: 1 points 216 1312", "*ParamCustomPageSize Height: 2 points 360 3600",
            "*ParamCustomPageSize Orientation: 4 int 0 3", "*ParamCustomPageSize WidthOffset: 3 points 0 0" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=ParamCustomPageSize;MINWIDTH=762;"
                     "MAXWIDTH=4628;MINHEIGHT=1270;MAXHEIGHT=12700" }) },
        { "a limit line without its words", { "*ParamCustomPageSize Width: 1 points 216" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=ParamCustomPageSize" }) },
        { "the first leading edge stays", { "*LeadingEdge Short: x", "*LeadingEdge Long: x", "*LeadingEdge PreferLong: x" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=LeadingEdge;FEEDDIRECTION=1" }) },
        { "the custom paper's keyword is the first met",
          { "*HWMargins: 0 0 0 0", "*LeadingEdge Short/Short: x" },
          Base({}, { "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=HWMargins;CUTSHEET=1" }) },
    });

    // Every ParamCustomPageSize line records the custom paper, whatever its option.
    Result r = Convert({ "*ParamCustomPageSize Orientation: 4 int 0 3" });
    int nValue = 0;
    // The line is recorded as CustomPageSize:True and not under its own keyword. That is the name
    // a constraint line uses for custom paper, and 256 is the number its rule then carries.
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"CustomPageSize:True"), &nValue));
    EXPECT_EQ(256, nValue);
    // Assigning to r destroys the mapper and the capabilities of the conversion before, so a
    // pointer taken from them must not be used past this line.
    r = Convert({ "*PaperDimension A4/A4: \"595 842\"", "*VRDPageSize CS/Custom: \"1 2 3 4\"" });
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"PaperDimension:A4"), &nValue));
    EXPECT_EQ(9, nValue);
    // This key keeps the translation, CS/Custom, while the key of a paper stops at the option, A4.
    // The value is the custom size's own number, counted from 1, and not a form number.
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"VRDPageSize:CS/Custom"), &nValue));
    EXPECT_EQ(1, nValue);
    // Keyed by the bare paper name, with no main keyword in front, unlike m_mapAssignedValues.
    EXPECT_EQ(9, r.mapper->m_mapPaperFormIds[CString(L"A4")]);
}

// Prepared forms make the numbers independent of the local server. A form's number is its position
// counted from 1, so a width of 0 is form 1 and 216 mm is form 2, and a paper that matches neither
// gets 3. Letter's 612 points are 215.9 mm and are rounded to 216 for the match.
TEST(PpdPapers, FormKeysInUnsignedArithmetic)
{
    // 16909321 points wrap to a width of 0 mm in 32 unsigned bits; wider arithmetic would
    // make it some 5965233 mm.
    CPreparedForms forms({ { 0, 279000 }, { 216000, 279000 } });
    // Points become millimetres as points * 254 / 720. 16909321 * 254 is 4294967534, which is 238
    // above 2 to the power of 32, and 238 / 720 rounds to 0, so Wrap meets the first form.
    Result r = Convert({ "*PaperDimension Wrap/Wrap: \"16909321 792\"", "*PaperDimension Letter/Letter: \"612 792\"",
                         "*PaperDimension Big/Big: \"99999999999 792\"" },
                       &forms);
    EXPECT_EQ(CPpdMapper::kConverted, r.nAnswer);
    // The wrapping touches the form match alone: WIDTH for Wrap is the full 16909321 * 300 / 72 =
    // 70455504. The width of Big stops at 2147483647, the largest 32-bit int, instead of turning
    // negative.
    EXPECT_EQ(Base({}, { "cap PaperSize | ID=PaperSize;VALUE=TRUE;PPDKEYWORD=PaperDimension",
                         "  item Wrap | Wrap | PPDKEYWORD=Wrap;VALUE=1;WIDTH=70455504;HEIGHT=3300",
                         "  item Letter | Letter | PPDKEYWORD=Letter;VALUE=2;WIDTH=2550;HEIGHT=3300",
                         "  item Big | Big | PPDKEYWORD=Big;VALUE=3;WIDTH=2147483647;HEIGHT=3300" }),
              r.caps);
}

// Options whose number comes from a counter or from the option's text. Slots count from 257, media
// from 256, and bins from 1 with 0 kept for None. A known translation is treated in two ways: for
// slots it takes no number, so Auto Too follows Auto's 258 as 259; for bins it uses one up, so
// Lower is 3 after Upper with 1.
TEST(PpdOptions, NumberedOptions)
{
    // AUTO, added to this record in one case, repeats the number of the automatic slot and so
    // depends on the order of the lines: 258 when AutoSelect comes second, 257 in the fixture,
    // where it comes first. ENVELOPE does the same for media.
    const std::string kSlots = "cap PaperSource | ID=PaperSource;VALUE=TRUE;PPDKEYWORD=InputSlot";
    // Resolutions have fixed places: 1200dpi is Best with 0, 600dpi Normal with 1, 300dpi Draft
    // with 2; 2400dpi makes no item. Memory takes the number in the option, 128 from 128MB, and an
    // empty value when there is none, as with M. Tray combinations count from None at 0, and a
    // tray has a rule against each one that lacks it: with trays 2 and 3, OptionalTray3 forbids 0
    // and 1, which leaves 2, "Tray2,3".
    RunCases({
        { "slots from 257, the default recorded",
          { "*DefaultInputSlot: Tray2", "*InputSlot Tray1/Tray 1: x", "*InputSlot Tray2/Tray 2: x" },
          Base({ "  item PaperSource |  | ID=PaperSource;VALUE=258" },
               { kSlots, "  item Tray 1 | Tray 1 | PPDKEYWORD=Tray1;VALUE=257",
                 "  item Tray 2 | Tray 2 | PPDKEYWORD=Tray2;VALUE=258" }) },
        { "the automatic slot; a known translation takes no number",
          { "*InputSlot Tray1/Tray 1: x", "*InputSlot AutoSelect/Auto: x", "*InputSlot Tray1b/Tray 1: x",
            "*InputSlot Auto2/Auto Too: x", "*InputSlot Manual: x" },
          Base({}, { kSlots + ";AUTO=258", "  item Tray 1 | Tray 1 | PPDKEYWORD=Tray1;VALUE=257",
                     "  item Auto | Auto | PPDKEYWORD=AutoSelect;VALUE=258",
                     "  item Auto Too | Auto Too | PPDKEYWORD=Auto2;VALUE=259",
                     "  item Manual | Manual | PPDKEYWORD=Manual;VALUE=260" }) },
        { "media from 256, an envelope",
          { "*DefaultMediaType: Plain", "*MediaType Plain/Plain: x", "*MediaType Envelope/Envelope: x" },
          Base({ "  item PaperType |  | ID=PaperType;VALUE=256" },
               { "cap PaperType | ID=PaperType;VALUE=TRUE;PPDKEYWORD=MediaType;ENVELOPE=257",
                 "  item Plain | Plain | PPDKEYWORD=Plain;VALUE=256",
                 "  item Envelope | Envelope | PPDKEYWORD=Envelope;VALUE=257" }) },
        { "bins: None is 0, the counter moves for a bin met before",
          { "*JCLOutputBin None/Default: x", "*JCLOutputBin Upper/Upper: x", "*JCLOutputBin Upper2/Upper: x",
            "*JCLOutputBin Lower/Lower: x" },
          Base({}, { "cap OutputBin | ID=OutputBin;VALUE=TRUE", "  item Default | Default | VALUE=0;PPDKEYWORD=None",
                     "  item Upper | Upper | VALUE=1;PPDKEYWORD=Upper",
                     "  item Lower | Lower | VALUE=3;PPDKEYWORD=Lower" }) },
        { "resolutions, the default's value recorded",
          { "*DefaultResolution: 600dpi", "*Resolution 1200dpi/Fine: x", "*Resolution 1200dpi_2/Fine 2: x",
            "*Resolution 600dpi/Normal: x", "*Resolution 2400dpi/Finest: x", "*Resolution 300dpi: x" },
          Base({ "  item Quality |  | ID=Quality;VALUE=1" },
               { "cap Quality | ID=Quality;VALUE=TRUE;PPDKEYWORD=Resolution",
                 "  item Best | Best | VALUE=0;PPDKEYWORD=1200dpi;YRESOLUTION=1200;PUBLIC=1200",
                 "  item Normal | Normal | VALUE=1;PPDKEYWORD=600dpi;YRESOLUTION=600;PUBLIC=600",
                 "  item Draft | Draft | VALUE=2;PPDKEYWORD=300dpi;YRESOLUTION=300;PUBLIC=300" }) },
        { "the default resolution reaches quality items",
          { "*DefaultResolution: 600dpi", "*Quality Best/Best: x" },
          Base({}, { "cap Quality | ID=Quality;VALUE=TRUE", "  item Best | Best | VALUE=0;PPDKEYWORD=Best;PUBLIC=600" }) },
        { "memory", { "*InstalledMemory 128MB/128 MB RAM: x", "*InstalledMemory 256MB/128 MB RAM: x", "*InstalledMemory M/One: x" },
          Base({}, { "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
                     "  item 128 MB RAM | 128 MB RAM | PPDKEYWORD=128MB;VALUE=128",
                     "  item One | One | PPDKEYWORD=M;VALUE=" }) },
        { "two trays",
          { "*OptTray2 True/Installed: x", "*OptTray2 False/Not Installed: x", "*OptTray3 True/Installed: x" },
          Base({}, { "cap OptionalTray | ID=OptionalTray;VALUE=TRUE", "  item None | None | VALUE=0",
                     "  item Tray2 | Tray2 | VALUE=1", "  item Tray2,3 | Tray2,3 | VALUE=2",
                     "cap OptionalTray2 | ID=OptionalTray2;VALUE=TRUE", "  rule OptionalTray=0 0 | VALUE=0",
                     "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True",
                     "cap OptionalTray3 | ID=OptionalTray3;VALUE=TRUE", "  rule OptionalTray=0 0 | VALUE=0",
                     "  rule OptionalTray=1 0 | VALUE=1",
                     "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True" }) },
        { "a high-capacity third tray alone, a sixth tray, a tray not installed",
          { "*OptTray3 LCT/Large: x", "*OptTray6 True/Installed: x", "*OptTray4 False/No: x" },
          Base({}, { "cap OptionalTray | ID=OptionalTray;VALUE=TRUE", "  item None | None | VALUE=0",
                     "  item Tray 3 | Tray 3 | VALUE=1", "cap OptionalTray3 | ID=OptionalTray3;VALUE=TRUE",
                     "  rule OptionalTray=0 0 | VALUE=0",
                     "  item High Capacity | High Capacity | VALUE=1;PPDKEYWORD=LCT" }) },
        { "a tray not installed only records 0", { "*OptTray4 False/No: x" }, Base({}, {}) },
    });
    // A tray's options are numbered in the order they come, with 0 for False. LCT is met first
    // here and takes 1, so True gets 2; in the fixture True comes first and the two are the other
    // way round.
    Result r = Convert({ "*OptTray4 False/No: x", "*OptTray3 LCT/Large: x", "*OptTray3 True/Yes: x" });
    int nValue = -1;
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"OptTray4:False"), &nValue));
    EXPECT_EQ(0, nValue);
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"OptTray3:True"), &nValue));
    EXPECT_EQ(2, nValue);
    // This file has no InputSlot line, so the lookup must fail. It also shows that the hits above
    // don't come for just any name.
    EXPECT_TRUE(r.mapper->m_mapAssignedValues.FindValue(CString(L"InputSlot:Tray1"), &nValue) == false);
}

// A constraint line names two options, and its rule forbids the second one on the holder of the
// first. The first keyword decides the holder: Duplex gets the rule on the whole capability even
// when the line says DuplexTumble, while an input slot gets it on the one item. The rule carries
// converted numbers and not PPD words, so the options must have been given numbers by lines of the
// same file.
TEST(PpdConstraints, ConstraintLines)
{
    // The expected rules depend on the numbers these lines hand out: Tray1 257, Envelope 258,
    // Plain 256, Thick 257, Letter 1, custom paper 256, MPFinisher 4. A slot or medium inserted
    // before the present ones would shift them, so new ones belong after them.
    const std::vector<std::string> kReferents = {
        "*OpenUI *Duplex/Duplex: PickOne", "*Duplex None/Off: x", "*Duplex DuplexTumble/Short: x",
        "*InputSlot Tray1/Tray 1: x", "*InputSlot Envelope/Envelope Feeder: x", "*MediaType Plain/Plain: x",
        "*MediaType Thick/Thick: x", "*PaperDimension Letter/Letter: \"612 792\"",
        "*VRDPageSize CustomSize1: \"216 360 864 1296\"", "*ParamCustomPageSize Width: 1 points 216 1312",
        "*JCLOutputBin Upper/Upper: x", "*StapleLocation 1Staple/One: x", "*Finisher MPFinisher/MP: x",
        "*JCLStaplePosition Left/Left: x", "*JCLPunch 2Hole/Two: x", "*OptPunch 2-3Hole/2-3: x",
        "*JCLSortOptions Offset/Offset: x", "*Quality Best/Best: x", "*JCLGlossyPrinting True/On: x",
        "*OptTray2 True/Installed: x", "*OptTray3 True/Installed: x", "*LayoutOptions LayoutBooklet/Booklet: x",
    };
    // The tray lines bring rules without any constraint. They are collected once, and taken out of
    // each case below, so that a case lists just what its own lines add.
    Dump before = Rules(Convert(kReferents).all);
    // ASSERT, because with a wrong baseline the cases below would hide rules or show extra ones,
    // and their failures would point to the wrong place.
    ASSERT_EQ((Dump{ "OptionalTray2: rule OptionalTray=0 0 | VALUE=0", "OptionalTray3: rule OptionalTray=0 0 | VALUE=0",
                     "OptionalTray3: rule OptionalTray=1 0 | VALUE=1" }),
              before);
    // A line is dropped when its second part lacks the option or the star, while a first part
    // without option is accepted for Duplex. Names that earlier lines did not define mostly give
    // no rule: slot Nowhere, bin Lower, StandardFinisher. Some are kept as -1 instead: paper Legal
    // gives PaperSize=-1 on Tray 1 but nothing on Duplex, and the duplex option Sideways gives
    // Duplex=-1 on bin Upper.
    const struct
    {
        const char* pszName;
        // Custom paper is 256 whether the line says CustomPageSize True or names a custom size;
        // the named size adds its own number, so CustomSize1 gives CUSTOMPAPER=1. CustomSize9,
        // which no line defines, stays in the rule as text. A tray pair counts with OptTray2 in
        // front, True for tray 3 becoming 1 and False 0, while the same pair reversed gives
        // nothing.
        std::vector<std::string> lines;
        // In dump order, by capability and then by item, and not in the order of the lines: with
        // the papers by form number, the Duplex constraint is the last line but its rule comes
        // first. Within one holder the rules follow the lines, and a repeated constraint is listed
        // once.
        Dump rules;   // beyond those of the referents
    } cases[] = {
        { "a capability against an assigned value", { "*UIConstraints: *Duplex DuplexTumble *InputSlot Envelope" },
          { "Duplex: rule PaperSource=258 0 | VALUE=258" } },
        { "the same line twice", { "*UIConstraints: *Duplex DuplexTumble *InputSlot Envelope",
                                   "*NonUIConstraints: *Duplex DuplexTumble *InputSlot Envelope" },
          { "Duplex: rule PaperSource=258 0 | VALUE=258" } },
        { "a first part without option", { "*UIConstraints: *Duplex *InputSlot Tray1" },
          { "Duplex: rule PaperSource=257 0 | VALUE=257" } },
        { "dropped lines",
          { "*UIConstraints: *Duplex DuplexTumble *InputSlot", "*UIConstraints: *Duplex DuplexTumble InputSlot Tray1",
            "*UIConstraints: Duplex DuplexTumble", "*UIConstraints: **", "*UIConstraints: * *" },
          {} },
        { "an input slot's item", { "*UIConstraints: *InputSlot Tray1 *MediaType Thick",
                                    "*UIConstraints: *InputSlot Nowhere *MediaType Thick" },
          { "PaperSource/Tray 1: rule PaperType=257 0 | VALUE=257" } },
        { "a paper without form number", { "*UIConstraints: *InputSlot Tray1 *PageSize Legal",
                                           "*UIConstraints: *Duplex DuplexTumble *PageSize Legal" },
          { "PaperSource/Tray 1: rule PaperSize=-1 0 | VALUE=-1" } },
        { "papers by form number, on either side",
          { "*UIConstraints: *InputSlot Tray1 *VRDPageSizeSEF Letter",
            "*UIConstraints: *InputSlot Tray1 *CustomPageSizeLEF True", "*UIConstraints: *Duplex None *PageSize Letter" },
          { "Duplex: rule PaperSize=1 0 | VALUE=1", "PaperSource/Tray 1: rule PaperSizeSEF=1 0 | VALUE=1",
            "PaperSource/Tray 1: rule PaperSizeLEF=256 0 | VALUE=256" } },
        { "custom paper", { "*UIConstraints: *MediaType Thick *VRDPageSize CustomSize1",
                            "*UIConstraints: *MediaType Thick *VRDPageSize CustomSize1",
                            "*UIConstraints: *MediaType Plain *CustomPageSize True",
                            "*UIConstraints: *Duplex DuplexTumble *VRDPageSize CustomSize1",
                            "*UIConstraints: *MediaType Plain *VRDPageSize CustomSize9" },
          { "Duplex: rule PaperSize=256 0 | VALUE=256;CUSTOMPAPER=1",
            "PaperType/Plain: rule PaperSize=256 0 | VALUE=256",
            "PaperType/Plain: rule PaperSize=CustomSize9 0 | VALUE=CustomSize9",
            "PaperType/Thick: rule PaperSize=256 0 | VALUE=256;CUSTOMPAPER=1" } },
        { "tray pairs", { "*UIConstraints: *OptTray2 True *OptTray3 True", "*UIConstraints: *OptTray2 True *OptTray3 False",
                          "*UIConstraints: *OptTray3 True *OptTray2 True", "*UIConstraints: *OptTray2 True *OptTray4 True" },
          { "OptionalTray2/Standard Capacity: rule OptionalTray3=1 0 | VALUE=1",
            "OptionalTray2/Standard Capacity: rule OptionalTray3=0 0 | VALUE=0" } },
        { "row 1", { "*UIConstraints: *StapleLocation 1Staple *PageSize Letter",
                     "*UIConstraints: *JCLPunch 2Hole *MediaType Plain" },
          { "Stapler/One: rule PaperSize=1 0 | VALUE=1", "HolePunching/Two: rule PaperType=256 0 | VALUE=256" } },
        { "rows 2 and 3",
          { "*UIConstraints: *JCLOutputBin Upper *MediaType Thick", "*UIConstraints: *JCLOutputBin Upper *Finisher MPFinisher",
            "*UIConstraints: *JCLOutputBin Upper *InputSlot Envelope", "*UIConstraints: *JCLOutputBin Upper *PageSize Letter",
            "*UIConstraints: *JCLOutputBin Upper *Duplex Sideways", "*UIConstraints: *JCLOutputBin Lower *Duplex None" },
          { "OutputBin/Upper: rule PaperType=257 0 | VALUE=257", "OutputBin/Upper: rule Finisher=4 0 | VALUE=4",
            "OutputBin/Upper: rule PaperSource=258 0 | VALUE=258", "OutputBin/Upper: rule PaperSize=1 0 | VALUE=1",
            "OutputBin/Upper: rule Duplex=-1 0 | VALUE=-1" } },
        { "rows 4 and 5", { "*UIConstraints: *JCLStaplePosition Left *Finisher MPFinisher",
                            "*UIConstraints: *StapleLocation 1Staple *Finisher MPFinisher" },
          { "Stapler/One: rule Finisher=4 0 | VALUE=4", "StaplePosition/Left: rule Finisher=4 0 | VALUE=4" } },
        { "rows 6 and 7", { "*UIConstraints: *JCLPunch 2Hole *OptPunch None",
                            "*UIConstraints: *JCLPunch 2Hole *OptPunch 2-3Hole" },
          { "HolePunching: rule OptionalHolePunch=0 0 | VALUE=0",
            "HolePunching/Two: rule OptionalHolePunch=1 0 | VALUE=1" } },
        { "row 8", { "*UIConstraints: *OptPunch 2-3Hole *Finisher MPFinisher",
                     "*UIConstraints: *OptPunch 2-3Hole *Finisher StandardFinisher" },
          { "OptionalHolePunch: rule Finisher=4 0 | VALUE=4" } },
        { "row 9", { "*UIConstraints: *JCLSortOptions Offset *Finisher MPFinisher" },
          { "SortOptions/Offset: rule Finisher=4 0 | VALUE=4" } },
        { "row 10", { "*UIConstraints: *Quality Best *Duplex DuplexTumble", "*UIConstraints: *Quality Best *PageSize Letter",
                      "*UIConstraints: *Quality Best *DuplexUnit True" },
          { "Quality/Best: rule Duplex=2 0 | VALUE=2", "Quality/Best: rule PaperSize=1 0 | VALUE=1" } },
        { "row 11",
          { "*UIConstraints: *Duplex DuplexTumble *LayoutOptions LayoutBooklet",
            "*UIConstraints: *JCLGlossyPrinting True *MediaType Thick",
            "*UIConstraints: *JCLGlossyPrinting True *Duplex DuplexTumble",
            "*UIConstraints: *Duplex DuplexTumble *DuplexUnit True", "*UIConstraints: *Duplex DuplexTumble *VRDReverseDuplex True",
            "*UIConstraints: *Duplex DuplexTumble *JCLGlossyPrinting True",
            "*UIConstraints: *Duplex DuplexTumble *JCLGlossyPrinting False",
            "*UIConstraints: *Duplex DuplexTumble *PageRegion Letter" },
          { "Duplex: rule LayoutOptions=3 0 | VALUE=3", "Duplex: rule GlossyPrinting=1 0 | VALUE=1",
            "Duplex: rule GlossyPrinting=0 0 | VALUE=0", "GlossyPrinting: rule PaperType=257 0 | VALUE=257" } },
        { "row 12", { "*UIConstraints: *Finisher MPFinisher *Duplex DuplexTumble" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A copy for each case, so that the constraints of one case don't reach the next. They are
        // put after the referents, when the numbers have been handed out.
        std::vector<std::string> lines = kReferents;
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        Dump rules;
        // Rules() returns strings of its own, so the loop does not need the Result, which may be
        // gone once the range has been set up.
        for (const std::string& rule : Rules(Convert(lines).all)) {
            // Compared by text, so a constraint whose rule equals one of the three tray rules in
            // before would not show up. New cases need rules that differ from those.
            if (std::find(before.begin(), before.end(), rule) == before.end())
                rules.push_back(rule);
        }
        EXPECT_EQ(c.rules, rules);
    }
}

namespace {

// The full expected dump of vl5100.ppd, fixed items included, as it is compared with all. Its
// numbers hang together: AutoSelect, Tray1, Tray2 and Manual take 257 to 260, so the default
// PaperSource 259 is Tray 2, and the Duplex rule against 260 means Manual Feed. PaperType=258 is
// Envelope, and the Stapler rule with PaperSize=27 means Envelope DL. Moving a slot or a medium in
// the fixture changes items, defaults and rules here together.
const Dump kVl5100 = {
    "cap OutputProtocol | ID=OutputProtocol;VALUE=TRUE;PPDKEYWORD=Protocols",
    "  item ASCII | ASCII | VALUE=0;PPDKEYWORD=ASCII",
    "  item Binary | Binary | VALUE=16;PPDKEYWORD=Binary",
    "  item BCP | BCP | VALUE=2;PPDKEYWORD=BCP",
    "  item TBCP | TBCP | VALUE=4;PPDKEYWORD=TBCP",
    "cap DefaultDEVMODE | ID=DefaultDEVMODE;VALUE=TRUE",
    "  item OptionalTray |  | ID=OptionalTray;VALUE=0",
    "  item PostScriptLanguage |  | ID=PostScriptLanguage;VALUE=3",
    "  item AvailableMemory |  | ID=AvailableMemory;VALUE=6291456",
    "  item JobTimeout |  | ID=JobTimeout;VALUE=0",
    "  item ErrorHandler |  | ID=ErrorHandler;VALUE=True",
    "  item PrinterMemory |  | ID=PrinterMemory;VALUE=256",
    "  item Duplex |  | ID=Duplex;VALUE=0",
    "  item PaperSource |  | ID=PaperSource;VALUE=259",
    "  item PaperType |  | ID=PaperType;VALUE=256",
    "  item OutputBin |  | ID=OutputBin;VALUE=",
    "  item Quality |  | ID=Quality;VALUE=1",
    "  item TonerSave |  | ID=TonerSave;VALUE=1",
    "  item Stapler |  | ID=Stapler;VALUE=0",
    "cap PostScriptLanguage | ID=PostScriptLanguage;VALUE=TRUE;PPDKEYWORD=LanguageLevel",
    "  item PostScript 1 | PostScript 1 | VALUE=1",
    "  item PostScript 2 | PostScript 2 | VALUE=2",
    "  item PostScript 3 | PostScript 3 | VALUE=3",
    "cap ColorMode | ID=ColorMode;VALUE=TRUE;PPDKEYWORD=ColorDevice",
    "cap AvailableMemory | ID=AvailableMemory;VALUE=TRUE;PPDKEYWORD=FreeVM",
    "cap PrintRate | ID=PrintRate;VALUE=TRUE;PPDKEYWORD=Throughput",
    "cap JobTimeout | ID=JobTimeout;VALUE=TRUE;PPDKEYWORD=SuggestedJobTimeout",
    "cap ErrorHandler | ID=ErrorHandler;VALUE=TRUE;PPDKEYWORD=PrintPSErrors",
    "cap OptionalTray2 | ID=OptionalTray2;VALUE=TRUE;PPDKEYWORD=OptTray2",
    "  rule OptionalTray=0 0 | VALUE=0",
    "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True",
    "    rule OptionalTray3=2 0 | VALUE=2",
    "cap OptionalTray | ID=OptionalTray;VALUE=TRUE",
    "  item None | None | VALUE=0",
    "  item Tray2 | Tray2 | VALUE=1",
    "  item Tray2,3 | Tray2,3 | VALUE=2",
    "  item Tray2,3,4 | Tray2,3,4 | VALUE=3",
    "cap OptionalTray3 | ID=OptionalTray3;VALUE=TRUE;PPDKEYWORD=OptTray3",
    "  rule OptionalTray=0 0 | VALUE=0",
    "  rule OptionalTray=1 0 | VALUE=1",
    "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True",
    "    rule OptionalTray4=0 0 | VALUE=0",
    "  item High Capacity | High Capacity | VALUE=2;PPDKEYWORD=LCT",
    "cap OptionalTray4 | ID=OptionalTray4;VALUE=TRUE;PPDKEYWORD=OptTray4",
    "  rule OptionalTray=0 0 | VALUE=0",
    "  rule OptionalTray=1 0 | VALUE=1",
    "  rule OptionalTray=2 0 | VALUE=2",
    "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True",
    "cap PrinterMemory | ID=PrinterMemory;VALUE=TRUE;PPDKEYWORD=InstalledMemory",
    "  item 256 MB | 256 MB | PPDKEYWORD=256MB;VALUE=256;AVAILABLEMEMORY=6291456",
    "  item 512 MB | 512 MB | PPDKEYWORD=512MB;VALUE=512;AVAILABLEMEMORY=12582912",
    "cap Duplex | ID=Duplex;VALUE=TRUE;PPDKEYWORD=Duplex;REVERSE=TRUE",
    "  rule PaperSource=260 0 | VALUE=260",
    "  rule PaperType=258 0 | VALUE=258",
    "  rule PaperSize=1 0 | VALUE=1",
    "  item Off | Off | VALUE=0;PPDKEYWORD=None",
    "  item Long Edge | Long Edge | VALUE=1;PPDKEYWORD=DuplexNoTumble",
    "  item Short Edge | Short Edge | VALUE=2;PPDKEYWORD=DuplexTumble",
    "cap PaperSize | ID=PaperSize;VALUE=TRUE;PPDKEYWORD=PageSize",
    "  item Letter | Letter | PPDKEYWORD=Letter;VALUE=1;WIDTH=2550;HEIGHT=3300;LEFT=50;BOTTOM=50;RIGHT=50;TOP=50",
    "  item A4 | A4 | PPDKEYWORD=A4;VALUE=9;METRIC=TRUE;WIDTH=2479;HEIGHT=3508;LEFT=50;BOTTOM=50;RIGHT=50;TOP=50",
    "  item Envelope DL | Envelope DL | PPDKEYWORD=EnvDL;VALUE=27;ENVELOPE=TRUE;METRIC=TRUE;WIDTH=1300;HEIGHT=2600;"
    "LEFT=50;BOTTOM=50;RIGHT=50;TOP=50",
    "  item Postcard | Postcard | PPDKEYWORD=Postcard;VALUE=43;WIDTH=1179;HEIGHT=1750",
    "  item Banner | Banner | PPDKEYWORD=Banner;VALUE=117;WIDTH=1250;HEIGHT=3750",
    "cap CustomPaper | ID=CustomPaper;VALUE=TRUE;PPDKEYWORD=LeadingEdge;FEEDDIRECTION=1;MINWIDTH=762;MAXWIDTH=4628;"
    "MINHEIGHT=1270;MAXHEIGHT=12700;CUTSHEET=1",
    "  item CustomSize1 | CustomSize1 | VALUE=1;MINWIDTH=762;MINHEIGHT=1270;MAXWIDTH=3048;MAXHEIGHT=4572",
    "cap PaperSource | ID=PaperSource;VALUE=TRUE;PPDKEYWORD=InputSlot;AUTO=257",
    "  item Auto Select | Auto Select | PPDKEYWORD=AutoSelect;VALUE=257",
    "  item Tray 1 | Tray 1 | PPDKEYWORD=Tray1;VALUE=258",
    "  item Tray 2 | Tray 2 | PPDKEYWORD=Tray2;VALUE=259",
    "    rule OptionalTray2=0 0 | VALUE=0",
    "  item Manual Feed | Manual Feed | PPDKEYWORD=Manual;VALUE=260",
    "    rule PaperSize=43 0 | VALUE=43",
    "cap PaperType | ID=PaperType;VALUE=TRUE;PPDKEYWORD=MediaType;ENVELOPE=258",
    "  item Plain | Plain | PPDKEYWORD=Plain;VALUE=256",
    "  item Thick | Thick | PPDKEYWORD=Thick;VALUE=257",
    "    rule PaperSize=256 0 | VALUE=256;CUSTOMPAPER=1",
    "  item Envelope | Envelope | PPDKEYWORD=Envelope;VALUE=258",
    "cap OutputBin | ID=OutputBin;VALUE=TRUE;PPDKEYWORD=JCLOutputBin",
    "  item Face Down | Face Down | VALUE=1;PPDKEYWORD=FaceDown",
    "  item Printer Default | Printer Default | VALUE=0;PPDKEYWORD=None",
    "  item Face Up | Face Up | VALUE=2;PPDKEYWORD=FaceUp",
    "    rule Stapler=1 0 | VALUE=1",
    "cap Quality | ID=Quality;VALUE=TRUE;PPDKEYWORD=Resolution",
    "  item Best | Best | VALUE=0;PPDKEYWORD=1200dpi;YRESOLUTION=1200;PUBLIC=1200",
    "  item Normal | Normal | VALUE=1;PPDKEYWORD=600dpi;YRESOLUTION=600;PUBLIC=600",
    "  item Draft | Draft | VALUE=2;PPDKEYWORD=300dpi;YRESOLUTION=300;PUBLIC=300",
    "cap TonerSave | ID=TonerSave;VALUE=TRUE;PPDKEYWORD=JCLEconomode",
    "  item Off | Off | VALUE=1;PPDKEYWORD=Off",
    "  item On | On | VALUE=2;PPDKEYWORD=On",
    "cap CoverOption | ID=CoverOption;VALUE=TRUE;PPDKEYWORD=JCLFrontCoverOption",
    "  item None | None | VALUE=0;PPDKEYWORD=None",
    "  item Blank | Blank | VALUE=1;PPDKEYWORD=BlankPreprinted",
    "cap CoverPage | ID=CoverPage;VALUE=TRUE;PAPERSOURCE=TRUE",
    "  item None | None | VALUE=0",
    "  item Front Cover | Front Cover | VALUE=1",
    "cap Stapler | ID=Stapler;VALUE=TRUE;PPDKEYWORD=StapleLocation",
    "  item Off | Off | VALUE=0;PPDKEYWORD=None",
    "  item One Staple | One Staple | VALUE=1;PPDKEYWORD=1Staple",
    "    rule PaperSize=27 0 | VALUE=27",
    "cap JobEncryption | ID=JobEncryption;VALUE=TRUE;PPDKEYWORD=JCLJobEncryption",
    "  item Off | Off | VALUE=0;PPDKEYWORD=None",
    "  item On | On | VALUE=1;PPDKEYWORD=AES",
    "cap SubstitutionTable | ID=SubstitutionTable;VALUE=TRUE;PPDKEYWORD=Font",
    "  item Courier | Courier | VALUE=0",
    "  item Helvetica | Helvetica | VALUE=1",
};

// A feature line holds the position and the CapabilityType number, 176 to 178 for optional trays 2
// to 4 and 103 for the memory. The records are the option lines as the PPD has them, quotes
// included. The False options are kept here although they make no item in kVl5100.
const Dump kVl5100Installable = {
    "installable 0 176",
    "  record *OptTray2 True/Installed: \"\"",
    "  record *OptTray2 False/Not Installed: \"\"",
    "installable 1 177",
    "  record *OptTray3 True/Installed: \"\"",
    "  record *OptTray3 LCT/High Capacity Tray: \"\"",
    "  record *OptTray3 False/Not Installed: \"\"",
    "installable 2 178",
    "  record *OptTray4 True/Installed: \"\"",
    "  record *OptTray4 False/Not Installed: \"\"",
    "installable 3 103",
    "  record *InstalledMemory 256MB/256 MB: \"\"",
    "  record *InstalledMemory 512MB/512 MB: \"\"",
};

} // namespace

// Converts a whole file with the local server's forms, so it also depends on that server's
// numbers: 1, 9, 27 and 43 for known papers, and 117 for Banner, which matches no form.
TEST(PpdConversion, PackageDialect)
{
    LogCapture log;
    std::wstring path = PpdFixture(L"vl5100.ppd");
    Result r = ConvertFile(path);
    EXPECT_EQ(CPpdMapper::kConverted, r.nAnswer);
    EXPECT_EQ(kVl5100, r.all);
    EXPECT_EQ(kVl5100Installable, r.installable);
    // The summary in the log must state the same 141. Its other two counts are the capability
    // lines in kVl5100 and the feature lines in kVl5100Installable, so a change to the fixture can
    // touch the two dumps and these totals at once.
    EXPECT_EQ(141u, r.mapper->m_lines.size());
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"CPpdMapper::ConvertPpd(): '" + path +
                                                        L"': 141 lines, 26 capabilities, 4 installable features"))
        << WideToUtf8(log.Text());
    // With forms at hand, the warning that WithoutSpoolerForms expects must stay away.
    EXPECT_FALSE(HasLine(log.Lines(), L"no spooler forms"));
}

// Converts one file in two threads at a time, to catch state that conversions might share, such as
// static maps or buffers. Each run has its own mapper, arrays and result slot, so the test itself
// shares no more than the path and the file, and just reads them.
TEST(PpdConversion, TwoThreadsAtOnce)
{
    std::wstring path = PpdFixture(L"vl5100.ppd");
    Result results[2];
    // The lambdas hold references to path and results, so both must outlive the threads. The joins
    // ensure this, and they also make the results readable here without a lock.
    std::thread a([&] { results[0] = ConvertFile(path); });
    std::thread b([&] { results[1] = ConvertFile(path); });
    a.join();
    b.join();
    for (const Result& r : results) {
        EXPECT_EQ(CPpdMapper::kConverted, r.nAnswer);
        EXPECT_EQ(kVl5100, r.all);
        EXPECT_EQ(kVl5100Installable, r.installable);
    }
}

// Having no forms is no full failure: the answer is kNoForms, yet the outputs are filled.
// PaperSize comes out without items, because its papers get no number, while trays and installable
// features are converted as usual.
TEST(PpdConversion, WithoutSpoolerForms)
{
    CFormsEnumerator noForms;
    LogCapture log;
    // The empty enumerator is passed in, so the forms of the local server can't give the two
    // papers numbers.
    Result r = Convert({ "*PaperDimension Letter/Letter: \"612 792\"", "*PaperDimension A4/A4: \"595 842\"",
                         "*OpenGroup: InstallableOptions", "*OpenUI *OptTray2/Tray 2: Boolean",
                         "*OptTray2 True/Installed: \"\"" },
                       &noForms);
    EXPECT_EQ(CPpdMapper::kNoForms, r.nAnswer);
    // OptionalTray2 stands before OptionalTray because its OpenUI line creates it first. In the
    // NumberedOptions cases, which have no OpenUI, the option line makes them and the order is the
    // reverse.
    EXPECT_EQ(Base({}, { "cap PaperSize | ID=PaperSize;VALUE=TRUE;PPDKEYWORD=PaperDimension",
                         "cap OptionalTray2 | ID=OptionalTray2;VALUE=TRUE;PPDKEYWORD=OptTray2",
                         "  rule OptionalTray=0 0 | VALUE=0",
                         "  item Standard Capacity | Standard Capacity | VALUE=1;PPDKEYWORD=True",
                         "cap OptionalTray | ID=OptionalTray;VALUE=TRUE", "  item None | None | VALUE=0",
                         "  item Tray2 | Tray2 | VALUE=1" }),
              r.caps);
    EXPECT_EQ((Dump{ "installable 0 176", "  record *OptTray2 True/Installed: \"\"" }), r.installable);
    std::vector<std::wstring> lines = log.Lines();
    // One warning for two papers: it belongs to the conversion and not to a single paper.
    EXPECT_EQ(1u, CountLinesEndingWith(lines, L"CPpdMapper::ConvertPpd(): no spooler forms: papers get no number"));
    // Six lines are the five above and the header. Five capabilities are the two that Base() adds
    // and the three listed after them.
    EXPECT_TRUE(HasLine(lines, L"': 6 lines, 5 capabilities, 1 installable features")) << WideToUtf8(log.Text());
}

// When the finished capabilities can't be handed over, the caller's outputs must stay as they
// were, and the mapper must not go on naming capabilities that the caller never received.
TEST(PpdConversion, CapabilitiesThatCannotBeKept)
{
    TempDir dir;
    std::wstring path = dir.File(L"case.ppd");
    ASSERT_TRUE(WriteFileBytes(path, kHeader + "*OpenGroup: InstallableOptions\n*OpenUI *OptTray2/Tray 2: Boolean\n"));
    CPpdMapper mapper(nullptr, CString(path.c_str()));
    // An array that cannot grow: full at the largest capacity it doubles from.
    CPtrArray<CCapability> caps(false);
    // With count equal to capacity the next element forces the array to grow, and twice
    // kMaxCapacity / 2 + 1 is more than kMaxCapacity. No memory lies behind these figures: m_pData
    // is still null, so the elements must not be read while they stand.
    caps.m_nCount = caps.m_nCapacity = CPtrArray<CCapability>::kMaxCapacity / 2 + 1;
    CSimpleArrayEx<CapabilityType> installable;
    installable.Add(ctFinisher);
    CInstallableOptionsMap options;
    LogCapture log;
    EXPECT_EQ(CPpdMapper::kOutOfMemory, mapper.ConvertPpd(caps, installable, options));
    EXPECT_EQ(CPtrArray<CCapability>::kMaxCapacity / 2 + 1, caps.m_nCount);
    EXPECT_EQ(nullptr, caps.m_pData);
    // Takes back the pretended size before caps goes out of scope, as there are no elements behind
    // it.
    caps.m_nCount = caps.m_nCapacity = 0;
    // 22 is the ctFinisher put in before the call. The tray feature from the file must not have
    // been added to it.
    EXPECT_EQ((Dump{ "installable 0 22" }), DumpInstallable(installable, options));
    EXPECT_EQ(0, options.GetSize());
    // An entry left here would point to a capability that was made for this conversion but never
    // reached the caller's array.
    EXPECT_TRUE(mapper.m_mapCapabilities.empty());
    EXPECT_TRUE(HasLine(log.Lines(), L"CPpdMapper::ConvertPpd(): '" + path + L"': out of memory"))
        << WideToUtf8(log.Text());
}

// An item array holds at most 65535 items, the largest unsigned 16-bit number. Of 70000 slots the
// first 65535 are kept and 4465 left out, while the conversion still answers kConverted.
TEST(PpdOptions, ManySlotsKeepThePackedCount)
{
    std::vector<std::string> lines;
    // Each slot gets a translation of its own, since a repeated one would make no new item and the
    // limit would not be reached.
    for (int i = 0; i < 70000; ++i)
        lines.push_back("*InputSlot S" + std::to_string(i) + "/Slot " + std::to_string(i) + ": \"\"");
    LogCapture log;
    Result r = Convert(lines);
    EXPECT_EQ(CPpdMapper::kConverted, r.nAnswer);
    // The pointer belongs to the capabilities in r and is good as long as r lives.
    CCapability* pSlots = r.mapper->FindCapability(CString(L"PaperSource"));
    ASSERT_NE(nullptr, pSlots);
    // ASSERT, because the next line reads element 65534 straight from the array and needs the full
    // count.
    ASSERT_EQ(65535, pSlots->m_aItems.m_nCount);
    const CCapabilityItem* pLast = pSlots->m_aItems.m_pData[65534];
    EXPECT_EQ(CString(L"Slot 65534"), pLast->GetID());
    // Slots count from 257, so the last kept one has 257 + 65534 = 65791. The value is compared as
    // text and may pass 65535, although the count can't.
    EXPECT_EQ(CString(L"65791"), pLast->GetValue());
    // One log line stands for the 4465 slots left out, so a huge file can't flood the log.
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"the rest is left out"));
}
