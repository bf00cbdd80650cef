// What the GPD reader completes after the last line: tray combinations, colour
// adjustment, quality items, the numbers of sources and media, the defaults, and the
// rules made of the file's constraint lines.
#include "gpd/GpdCapabilityReader.h"

#include "GpdReaderSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "*Option: <keyword>" with a block holding the lines.
std::string Option(const char* pszKeyword, std::initializer_list<const char*> lines = {})
{
    // Each line gets its newline here, so callers pass lines without one. With no lines the option
    // still gets its pair of braces around an empty block.
    std::string text = std::string("*Option: ") + pszKeyword + "\n{\n";
    for (const char* line : lines)
        text += std::string(line) + "\n";
    return text + "}\n";
}

// "*Feature: <keyword>" with a block holding the parts (options and lines).
std::string Feature(const char* pszKeyword, std::initializer_list<std::string> parts)
{
    std::string text = std::string("*Feature: ") + pszKeyword + "\n{\n";
    // Parts made by Option already end in a newline and go in as they are, while bare lines such
    // as *DefaultOption get one. back() reads the last character, so a part must not be empty; an
    // empty list of parts is fine.
    for (const std::string& part : parts)
        text += part.back() == '\n' ? part : part + "\n";
    return text + "}\n";
}

} // namespace

// A combination is a run of the trays the file has, in the order of their numbers: value 0 is no
// tray, and each further value adds the next tray. A tray is therefore ruled out at the values
// that stop short of it. With trays 2 to 4, tray 4 first appears in value 3 and carries rules for
// 0, 1 and 2. Without tray 2, tray 3 moves up to value 1, so tray 4 needs rules for 0 and 1 only.
TEST(GpdPostProcessing, TrayCombinations)
{
    // A case holds a title, the printer description, the capability to compare (nullptr for the
    // whole result) and the expected dump. In a dump a dash marks an item and an exclamation mark
    // a rule: its owner is ruled out while the named capability has that value. Two blanks before
    // the mark tie the rule to the whole capability, four to the item above it. Installable lines
    // carry a number tied to the feature, 176 for OptTray2, then a count in file order, which is
    // why tray 4 leads in the second case.
    ExpectCapabilities({
        { "trays 2 to 4: each is ruled out below the value of its own combination",
          Feature("OptTray2", { Option("False"), Option("True") }) +
              Feature("OptTray3", { Option("False"), Option("True") }) +
              Feature("OptTray4", { Option("False"), Option("True") }),
          nullptr,
          "OptionalTray: ID=OptionalTray VALUE=TRUE\n"
          "  - None / : VALUE=0\n"
          "  - Tray 2 / : VALUE=1\n"
          "  - Tray 2,3 / : VALUE=2\n"
          "  - Tray 2,3,4 / : VALUE=3\n"
          "TransparencySeparator: ID=TransparencySeparator VALUE=TRUE PAPERSOURCE=TRUE\n"
          "OptionalTray2: ID=OptionalTray2 VALUE=TRUE PPDKEYWORD=OptTray2\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  - True / : PPDKEYWORD=True VALUE=1\n"
          "OptionalTray3: ID=OptionalTray3 VALUE=TRUE PPDKEYWORD=OptTray3\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  ! OptionalTray=1 {VALUE=1}\n"
          "  - True / : PPDKEYWORD=True VALUE=1\n"
          "OptionalTray4: ID=OptionalTray4 VALUE=TRUE PPDKEYWORD=OptTray4\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  ! OptionalTray=1 {VALUE=1}\n"
          "  ! OptionalTray=2 {VALUE=2}\n"
          "  - True / : PPDKEYWORD=True VALUE=1\n"
          "installable 176 1: OptTray2|False|False, OptTray2|True|True\n"
          "installable 177 2: OptTray3|False|False, OptTray3|True|True\n"
          "installable 178 3: OptTray4|False|False, OptTray4|True|True\n" },
        { "trays 3 and 4 without tray 2",
          Feature("OptTray4", { Option("True") }) + Feature("OptTray3", { Option("True") }), nullptr,
          "OptionalTray: ID=OptionalTray VALUE=TRUE\n"
          "  - None / : VALUE=0\n"
          "  - Tray 3 / : VALUE=1\n"
          "  - Tray 3,4 / : VALUE=2\n"
          "TransparencySeparator: ID=TransparencySeparator VALUE=TRUE PAPERSOURCE=TRUE\n"
          "OptionalTray3: ID=OptionalTray3 VALUE=TRUE PPDKEYWORD=OptTray3\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  - True / : PPDKEYWORD=True VALUE=1\n"
          "OptionalTray4: ID=OptionalTray4 VALUE=TRUE PPDKEYWORD=OptTray4\n"
          "  ! OptionalTray=0 {VALUE=0}\n"
          "  ! OptionalTray=1 {VALUE=1}\n"
          "  - True / : PPDKEYWORD=True VALUE=1\n"
          "installable 178 1: OptTray4|True|True\n"
          "installable 177 2: OptTray3|True|True\n" },
    });
}

// AdjustmentColorMatching is put together from other features and appears only if the file has
// ColorMode. Default and ICM Setting then come as 0 and 1, and further items depend on the
// features present. Their values are fixed, not counted: 2 for RGB Color, 3 for Regional Table and
// 4 for User Defined Color, so the second case goes from 1 to 3. Counting instead would give one
// value different meanings for different printers.
TEST(GpdPostProcessing, ColourAdjustment)
{
    // The second case lists its features in reverse to show that the items do not follow the
    // file's order. VRDUserDefinedColor adds an item but gets no capability of its own, and
    // RegionColor comes out as RegionalTable. Emerald gets 2 although it is the only option, so
    // that number goes by keyword and not by position.
    ExpectCapabilities({
        { "ColorMode with RGBColor",
          Feature("ColorMode", { Option("Mono"), Option("24bpp") }) + Feature("RGBColor", { Option("Vivid") }),
          nullptr,
          "AdjustmentColorMatching: ID=AdjustmentColorMatching VALUE=TRUE\n"
          "  - Default / : VALUE=0\n"
          "  - ICM Setting / : VALUE=1\n"
          "  - RGB Color / : VALUE=2\n"
          "ColorMode: ID=ColorMode VALUE=TRUE PPDKEYWORD=ColorMode\n"
          "RGBColor: ID=RGBColor VALUE=TRUE PPDKEYWORD=RGBColor\n"
          "  - Vivid / : PPDKEYWORD=Vivid VALUE=1\n" },
        { "ColorMode with RegionColor and VRDUserDefinedColor",
          Feature("VRDUserDefinedColor", { Option("On") }) + Feature("RegionColor", { Option("Emerald") }) +
              Feature("ColorMode", {}),
          nullptr,
          "AdjustmentColorMatching: ID=AdjustmentColorMatching VALUE=TRUE\n"
          "  - Default / : VALUE=0\n"
          "  - ICM Setting / : VALUE=1\n"
          "  - Regional Table / : VALUE=3\n"
          "  - User Defined Color / : VALUE=4\n"
          "ColorMode: ID=ColorMode VALUE=TRUE PPDKEYWORD=ColorMode\n"
          "RegionalTable: ID=RegionalTable VALUE=TRUE PPDKEYWORD=RegionColor\n"
          "  - Emerald / : PPDKEYWORD=Emerald VALUE=2\n" },
        { "ColorMode with the RGB simulator", Feature("ColorMode", {}) + Feature("RGBSimulator", {}),
          L"AdjustmentColorMatching",
          "AdjustmentColorMatching: ID=AdjustmentColorMatching VALUE=TRUE\n"
          "  - Default / : VALUE=0\n"
          "  - ICM Setting / : VALUE=1\n"
          "  - RGB Color / : VALUE=2\n" },
        { "no AdjustmentColorMatching without ColorMode", Feature("RGBColor", { Option("Vivid") }), nullptr,
          "RGBColor: ID=RGBColor VALUE=TRUE PPDKEYWORD=RGBColor\n"
          "  - Vivid / : PPDKEYWORD=Vivid VALUE=1\n" },
    });
}

// Quality items come from the Quality feature if the file has one, otherwise from the Resolution
// options themselves; either way they count up from 0 in file order. A Resolution option used as
// an item splits its pair, so PAIR(1200, 600) gives PUBLIC=1200 and YRESOLUTION=600. With a
// Quality feature the Resolution options only lend their first number, found by equal keyword, and
// YRESOLUTION is left out.
TEST(GpdPostProcessing, Quality)
{
    // Traced through the second case: Fine matches two resolution options, 600 and then 1200, and
    // the later one wins. Normal matches none and falls back to the first option's 300. Zero does
    // match, but a resolution of 0 does not count, so it ends up with 300 as well. Without a
    // Resolution feature there is nothing to fall back on, and the items carry no PUBLIC at all.
    ExpectCapabilities({
        { "three resolution options",
          Feature("Resolution", { Option("R300", { "*DPI: PAIR(300, 300)" }), Option("R600", { "*DPI: PAIR(600, 600)" }),
                                  Option("R1200", { "*DPI: PAIR(1200, 600)" }) }),
          nullptr,
          "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Resolution\n"
          "  - R300 / : PPDKEYWORD=R300 VALUE=0 PUBLIC=300 YRESOLUTION=300\n"
          "  - R600 / : PPDKEYWORD=R600 VALUE=1 PUBLIC=600 YRESOLUTION=600\n"
          "  - R1200 / : PPDKEYWORD=R1200 VALUE=2 PUBLIC=1200 YRESOLUTION=600\n" },
        { "quality options take the last matching resolution option's, else the first one's",
          Feature("Resolution", { Option("Draft", { "*DPI: PAIR(300, 300)" }), Option("Fine", { "*DPI: PAIR(600, 600)" }),
                                  Option("Fine", { "*DPI: PAIR(1200, 1200)" }), Option("Zero", { "*DPI: PAIR(0, 0)" }) }) +
              Feature("Quality", { Option("Fine"), Option("Normal"), Option("Draft"), Option("Zero") }),
          nullptr,
          "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Quality\n"
          "  - Fine / : PPDKEYWORD=Fine VALUE=0 PUBLIC=1200\n"
          "  - Normal / : PPDKEYWORD=Normal VALUE=1 PUBLIC=300\n"
          "  - Draft / : PPDKEYWORD=Draft VALUE=2 PUBLIC=300\n"
          "  - Zero / : PPDKEYWORD=Zero VALUE=3 PUBLIC=300\n" },
        { "quality options without any resolution option", Feature("Quality", { Option("Fine"), Option("Draft") }),
          nullptr,
          "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Quality\n"
          "  - Fine / : PPDKEYWORD=Fine VALUE=0\n"
          "  - Draft / : PPDKEYWORD=Draft VALUE=1\n" },
    });
}

// Sources and media are numbered downwards to 257, so with n options the first gets 256 + n: three
// sources run 259, 258, 257. The numbers depend on how many options there are and are known only
// once the whole feature has been read, so defaults and rules that name a source or medium have to
// be resolved after that. Appending an option to a feature raises the numbers of the ones before
// it.
TEST(GpdPostProcessing, SourcesAndMediaNumbered)
{
    // AUTO and ENVELOPE repeat the number of the option with exactly that keyword. In the second
    // case the lower-case options are numbered as usual, but the two entries are missing
    // altogether instead of being 0.
    ExpectCapabilities({
        { "the first option numbered highest; Auto and Envelope named",
          Feature("InputBin", { Option("Auto"), Option("Tray1"), Option("Manual") }) +
              Feature("MediaType", { Option("Plain"), Option("Envelope") }),
          nullptr,
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin AUTO=259\n"
          "  - Auto / : PPDKEYWORD=Auto VALUE=259\n"
          "  - Tray1 / : PPDKEYWORD=Tray1 VALUE=258\n"
          "  - Manual / : PPDKEYWORD=Manual VALUE=257\n"
          "PaperType: ID=PaperType VALUE=TRUE PPDKEYWORD=MediaType ENVELOPE=257\n"
          "  - Plain / : PPDKEYWORD=Plain VALUE=258\n"
          "  - Envelope / : PPDKEYWORD=Envelope VALUE=257\n" },
        { "keywords compare with their case",
          Feature("InputBin", { Option("auto"), Option("Tray1") }) + Feature("MediaType", { Option("envelope") }),
          nullptr,
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
          "  - auto / : PPDKEYWORD=auto VALUE=258\n"
          "  - Tray1 / : PPDKEYWORD=Tray1 VALUE=257\n"
          "PaperType: ID=PaperType VALUE=TRUE PPDKEYWORD=MediaType\n"
          "  - envelope / : PPDKEYWORD=envelope VALUE=257\n" },
    });
}

// DefaultDEVMODE gathers the defaults as items named after the capability, not the feature: Staple
// becomes Stapler. The default line stands ahead of the options it refers to, so it can be looked
// up only after they have their values; Tray1, the last of two sources, gives 257. GlossyPrinting
// and ColorMode have no items to look in and take TRUE for "True" and "Mono". If no default is
// left, the capability itself is absent, which the dump shows as (none).
TEST(GpdPostProcessing, Defaults)
{
    // Nowhere names no option, so its item stays in the list without a VALUE. "4" is no keyword
    // here, but it is the value of MPFinisher and comes out as 4. The second Staple block brings
    // another default, and the first one stands. PRINTERDEFAULT leaves no item even though Duplex
    // has an option of that name. The last case puts four features together, so one of them
    // slipping through would show.
    ExpectCapabilities({
        { "'True' of a feature without items",
          Feature("GlossyPrinting", { "*DefaultOption: True", Option("True"), Option("False") }), L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - GlossyPrinting / : ID=GlossyPrinting VALUE=TRUE\n" },
        { "\"Mono\" means on", Feature("ColorMode", { "*DefaultOption: Mono", Option("Mono") }), L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - ColorMode / : ID=ColorMode VALUE=TRUE\n" },
        { "Duplex \"PRINTERDEFAULT\" is no default",
          Feature("Duplex", { "*DefaultOption: PRINTERDEFAULT", Option("NONE"), Option("PRINTERDEFAULT") }),
          L"DefaultDEVMODE", "(none)" },
        { "Duplex \"VERTICAL\" is one", Feature("Duplex", { "*DefaultOption: VERTICAL", Option("VERTICAL") }),
          L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - Duplex / : ID=Duplex VALUE=1\n" },
        { "no paper size default", Feature("PaperSize", { "*DefaultOption: A4", Option("A4") }), L"DefaultDEVMODE",
          "(none)" },
        { "a source's default takes its number",
          Feature("InputBin", { "*DefaultOption: Tray1", Option("Auto"), Option("Tray1") }), L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - PaperSource / : ID=PaperSource VALUE=257\n" },
        { "the first of two defaults of a feature",
          Feature("Staple", { "*DefaultOption: 1Staple", Option("1Staple"), Option("2Staple") }) +
              Feature("Staple", { "*DefaultOption: 2Staple" }),
          L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - Stapler / : ID=Stapler VALUE=1\n" },
        { "a default that names no option",
          Feature("OutputBin", { "*DefaultOption: Nowhere", Option("Upper") }), L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - OutputBin / : ID=OutputBin\n" },
        { "an item's value before its keyword",
          Feature("Finisher", { "*DefaultOption: 4", Option("False"), Option("MPFinisher") }), L"DefaultDEVMODE",
          "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
          "  - Finisher / : ID=Finisher VALUE=4\n" },
        { "trays, covers and features without a capability have none",
          Feature("OptTray2", { "*DefaultOption: True", Option("True") }) +
              Feature("FrontCoverOption", { "*DefaultOption: BlankPreprinted", Option("BlankPreprinted") }) +
              Feature("Layout", { "*DefaultOption: LayoutBooklet", Option("LayoutBooklet") }) +
              Feature("Unknown", { "*DefaultOption: True" }),
          L"DefaultDEVMODE", "(none)" },
    });
}

// A constraint line ties the option whose block holds it to the options in its list. Which
// capability receives the rule is decided by the pair of features and not by where the line
// stands: the two stapler and finisher cases both give Stapler the rule Finisher=4. The features
// also decide whether the rule goes to a single item or to the whole capability, as with Duplex
// against media or glossy printing. Pairs the table does not know, such as Collate with Duplex,
// give no rule.
TEST(GpdConstraints, RulesByPairAndKind)
{
    // The envelope names both Duplex options, yet Duplex gets one rule and not two. B5 and User9
    // are in the lists but not among the options, so they give nothing, while their neighbours A4
    // and User2 still do. In the last case the file lacks OptTray2, so the rule naming it is
    // dropped. Thick stands only in a combination of three, which leaves Plain's 258 as the single
    // rule. A blank after a comma in a list is not part of the name that follows.
    ExpectCapabilities({
        { "an envelope rules out duplex as a whole, once",
          Feature("Duplex", { Option("VERTICAL"), Option("HORIZONTAL") }) +
              Feature("MediaType", { Option("Envelope", { "*Constraints: LIST(Duplex.VERTICAL, Duplex.HORIZONTAL)" }) }),
          L"Duplex",
          "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
          "  ! PaperType=257 {VALUE=257}\n"
          "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n"
          "  - HORIZONTAL / : PPDKEYWORD=HORIZONTAL VALUE=2\n" },
        { "a tray's \"False\" rules out the source while the tray is not installed",
          Feature("OptTray2", { Option("False"), Option("True") }) +
              Feature("InputBin", { Option("Tray2", { "*Constraints: LIST(OptTray2.False)" }), Option("Tray1") }),
          L"PaperSource",
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
          "  - Tray2 / : PPDKEYWORD=Tray2 VALUE=258\n"
          "    ! OptionalTray2=0 {VALUE=0}\n"
          "  - Tray1 / : PPDKEYWORD=Tray1 VALUE=257\n" },
        { "a source without custom paper",
          Feature("VRDCustomPaper", { Option("User1"), Option("User2") }) +
              Feature("InputBin", { Option("Manual", { "*Constraints: LIST(VRDCustomPaper.User2, VRDCustomPaper.User9)" }) }),
          L"PaperSource",
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
          "  - Manual / : PPDKEYWORD=Manual VALUE=257\n"
          "    ! PaperSize=256 {VALUE=256 CUSTOMPAPER=2}\n" },
        { "a cover type against booklet layout: CoverPage's rule",
          Feature("FrontCoverType", { Option("Plain", { "*Constraints: LIST(Layout.LayoutBooklet)" }) }) +
              Feature("Layout", { Option("LayoutBooklet") }),
          nullptr,
          "CoverPage: ID=CoverPage VALUE=TRUE PAPERTYPE=TRUE\n"
          "  ! LayoutOptions=3 {VALUE=3}\n" },
        { "staples against long- and short-edge paper sizes",
          Feature("PaperSize", { Option("A4"), Option("LETTER") }) +
              Feature("Staple", { Option("1Staple", { "*Constraints: LIST(VRDPaperSizeLEF.A4, VRDPaperSizeLEF.B5)",
                                                      "*Constraints: LIST(VRDPaperSizeSEF.LETTER)" }) }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n"
          "    ! PaperSizeLEF=9 {VALUE=9}\n"
          "    ! PaperSizeSEF=1 {VALUE=1}\n" },
        { "a finisher's line naming the stapler",
          Feature("Staple", { Option("1Staple") }) +
              Feature("Finisher", { Option("MPFinisher", { "*Constraints: LIST(Staple.1Staple)" }) }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n"
          "    ! Finisher=4 {VALUE=4}\n" },
        { "the stapler's line naming the finisher: the same rule",
          Feature("Finisher", { Option("MPFinisher") }) +
              Feature("Staple", { Option("1Staple", { "*Constraints: LIST(Finisher.MPFinisher)" }) }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n"
          "    ! Finisher=4 {VALUE=4}\n" },
        { "features the table does not pair",
          Feature("Collate", { Option("ON") }) +
              Feature("Duplex", { Option("VERTICAL", { "*Constraints: LIST(Collate.ON)" }) }) +
              "*InvalidCombination: LIST(Collate.ON, Duplex.VERTICAL)\n",
          nullptr,
          "Collate: ID=Collate VALUE=TRUE PPDKEYWORD=Collate\n"
          "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
          "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n" },
        { "a constraint line without LIST",
          Feature("PaperSize", { Option("A4") }) +
              Feature("Staple", { Option("1Staple", { "*Constraints: PaperSize.A4" }) }),
          L"Stapler",
          "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
          "  - 1Staple / : PPDKEYWORD=1Staple VALUE=1\n" },
        { "disabled features: a blank-led element names its feature",
          Feature("Duplex", { Option("VERTICAL") }) +
              Feature("MediaType", { Option("Plain", { "*DisabledFeatures: LIST(Collate, Duplex)" }) }),
          L"Duplex",
          "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
          "  ! PaperType=257 {VALUE=257}\n"
          "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n" },
        { "glossy printing rules out duplex as a whole",
          Feature("GlossyPrinting", { Option("True") }) +
              Feature("Duplex", { Option("VERTICAL", { "*Constraints: LIST(GlossyPrinting.True)" }) }),
          L"Duplex",
          "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
          "  ! GlossyPrinting=1 {VALUE=1}\n"
          "  - VERTICAL / : PPDKEYWORD=VERTICAL VALUE=1\n" },
        { "hole punching named: the receiving feature as a whole",
          Feature("Punch", { Option("2Hole") }) +
              Feature("OutputBin", { Option("Upper", { "*Constraints: LIST(Punch.2Hole)" }) }),
          L"OutputBin",
          "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n"
          "  ! HolePunching=1 {VALUE=1}\n"
          "  - Upper / : PPDKEYWORD=Upper VALUE=1\n" },
        { "an invalid combination of two; none of three",
          Feature("InputBin", { Option("Tray1") }) + Feature("MediaType", { Option("Plain"), Option("Thick") }) +
              "*InvalidCombination: LIST(InputBin.Tray1, MediaType.Plain)\n"
              "*InvalidCombination: LIST(InputBin.Tray1, MediaType.Thick, Duplex.NONE)\n",
          L"PaperSource",
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
          "  - Tray1 / : PPDKEYWORD=Tray1 VALUE=257\n"
          "    ! PaperType=258 {VALUE=258}\n" },
        { "a rule naming a capability the file lacks",
          Feature("InputBin", { Option("Tray2", { "*Constraints: LIST(OptTray2.False)" }) }), L"PaperSource",
          "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin\n"
          "  - Tray2 / : PPDKEYWORD=Tray2 VALUE=257\n" },
    });
}

// The model's own printer description: trays, sources, media, duplex, finisher, stapler,
// papers with orientation cases, custom paper, covers, installable features and rules.
TEST(GpdMakerFile, WholeResult)
{
    const std::wstring path = SourcePath(L"tests\\gpd\\fixtures\\vl5100.gpd");
    // The banner's size is no spooler form's: it gets the first number above them.
    const std::string banner = std::to_string(SpoolerForms().size() + 1);
    // Set up before the run, because the line counted at the end is logged during it.
    LogCapture log;
    GpdRun run;
    RunGpdFile(path, &g_fake, run);
    EXPECT_EQ(1, run.nResult);
    // A single string comparison, so the order of capabilities, items and rules is checked too.
    // The five sources run from 261 to 257 and the four media from 260 to 257. PaperType=259 and
    // 258 under Duplex are thus thick paper and envelope, and 257 under the trays is transparency.
    // PaperSize=11 is A5. Appending a source or medium to the fixture moves these numbers in the
    // items, the rules and the defaults alike. Widths and heights count 300 to the inch: Letter's
    // 8.5 by 11 inches give 2550 by 3300.
    EXPECT_EQ("AdjustmentColorMatching: ID=AdjustmentColorMatching VALUE=TRUE\n"
              "  - Default / : VALUE=0\n"
              "  - ICM Setting / : VALUE=1\n"
              "  - RGB Color / : VALUE=2\n"
              "ColorMode: ID=ColorMode VALUE=TRUE PPDKEYWORD=ColorMode\n"
              "CoverPage: ID=CoverPage VALUE=TRUE PAPERSOURCE=TRUE PAPERTYPE=TRUE\n"
              "  ! LayoutOptions=3 {VALUE=3}\n"
              "  - None / : VALUE=0\n"
              "  - Front Cover / : VALUE=1\n"
              "Duplex: ID=Duplex VALUE=TRUE PPDKEYWORD=Duplex\n"
              "  ! PaperType=259 {VALUE=259}\n"
              "  ! PaperType=258 {VALUE=258}\n"
              "  - Off / : PPDKEYWORD=NONE VALUE=0\n"
              "  - Long edge / : PPDKEYWORD=VERTICAL VALUE=1\n"
              "  - Short edge / : PPDKEYWORD=HORIZONTAL VALUE=2\n"
              "Finisher: ID=Finisher VALUE=TRUE PPDKEYWORD=Finisher\n"
              "  - None / : PPDKEYWORD=False VALUE=0\n"
              "  - Multi-purpose finisher / : PPDKEYWORD=MPFinisher VALUE=4\n"
              "OptionalTray: ID=OptionalTray VALUE=TRUE\n"
              "  - None / : VALUE=0\n"
              "  - Tray 2 / : VALUE=1\n"
              "  - Tray 2,3 / : VALUE=2\n"
              "PaperSize: ID=PaperSize VALUE=TRUE PPDKEYWORD=PaperSize\n"
              "  - A4 / : PPDKEYWORD=A4 VALUE=9 WIDTH=2480 HEIGHT=3508 LEFT=50 TOP=50 RIGHT=50 BOTTOM=50 METRIC=TRUE\n"
              "  - Letter / : PPDKEYWORD=LETTER VALUE=1 WIDTH=2550 HEIGHT=3300 LEFT=50 TOP=75 RIGHT=50 BOTTOM=75\n"
              "  - A5 / : PPDKEYWORD=A5 VALUE=11 WIDTH=1748 HEIGHT=2480 LEFT=50 TOP=75 RIGHT=50 BOTTOM=75 "
              "METRIC=TRUE\n"
              "  - Banner 210 x 900 mm / : PPDKEYWORD=Banner VALUE=" + banner +
                  " WIDTH=2481 HEIGHT=10630 LEFT=59 TOP=59 RIGHT=59 BOTTOM=59\n"
              "PaperSource: ID=PaperSource VALUE=TRUE PPDKEYWORD=InputBin AUTO=261\n"
              "  - Automatically select / : PPDKEYWORD=Auto VALUE=261\n"
              "  - Tray 1 / : PPDKEYWORD=Tray1 VALUE=260\n"
              "    ! PaperType=257 {VALUE=257}\n"
              "  - Tray 2 / : PPDKEYWORD=Tray2 VALUE=259\n"
              "    ! OptionalTray2=0 {VALUE=0}\n"
              "    ! PaperType=257 {VALUE=257}\n"
              "  - Tray 3 / : PPDKEYWORD=Tray3 VALUE=258\n"
              "    ! OptionalTray3=0 {VALUE=0}\n"
              "    ! PaperType=257 {VALUE=257}\n"
              "    ! PaperSize=11 {VALUE=11}\n"
              "  - Bypass tray / : PPDKEYWORD=Manual VALUE=257\n"
              "    ! PaperSize=256 {VALUE=256 CUSTOMPAPER=2}\n"
              "PaperType: ID=PaperType VALUE=TRUE PPDKEYWORD=MediaType ENVELOPE=258\n"
              "  - Plain paper / : PPDKEYWORD=Plain VALUE=260\n"
              "  - Thick paper / : PPDKEYWORD=Thick VALUE=259\n"
              "  - Envelope / : PPDKEYWORD=Envelope VALUE=258\n"
              "  - Transparency / : PPDKEYWORD=Transparency VALUE=257\n"
              "Quality: ID=Quality VALUE=TRUE PPDKEYWORD=Resolution\n"
              "  - 600dpi / : PPDKEYWORD=600dpi VALUE=0 PUBLIC=600 YRESOLUTION=600\n"
              "  - 1200dpi / : PPDKEYWORD=1200dpi VALUE=1 PUBLIC=1200 YRESOLUTION=1200\n"
              "OutputBin: ID=OutputBin VALUE=TRUE PPDKEYWORD=OutputBin\n"
              "  - Face down / : PPDKEYWORD=FaceDown VALUE=1\n"
              "  - Face up / : PPDKEYWORD=FaceUp VALUE=2\n"
              "    ! Stapler=1 {VALUE=1}\n"
              "Stapler: ID=Stapler VALUE=TRUE PPDKEYWORD=Staple\n"
              "  - Off / : PPDKEYWORD=None VALUE=0\n"
              "  - One staple / : PPDKEYWORD=1Staple VALUE=1\n"
              "    ! Finisher=0 {VALUE=0}\n"
              "    ! PaperSize=11 {VALUE=11}\n"
              "    ! PaperSizeLEF=9 {VALUE=9}\n"
              "TransparencySeparator: ID=TransparencySeparator VALUE=TRUE PAPERSOURCE=TRUE\n"
              "PrinterMemory: ID=PrinterMemory VALUE=TRUE PPDKEYWORD=Memory\n"
              "  - 256 MB / : PPDKEYWORD=256MB VALUE=256\n"
              "  - 512 MB / : PPDKEYWORD=512MB VALUE=512\n"
              "RGBColor: ID=RGBColor VALUE=TRUE PPDKEYWORD=RGBColor\n"
              "  - Standard / : PPDKEYWORD=Standard VALUE=0\n"
              "  - Vivid / : PPDKEYWORD=Vivid VALUE=1\n"
              "CoverOption: ID=CoverOption VALUE=TRUE PPDKEYWORD=FrontCoverOption\n"
              "  - Blank / : PPDKEYWORD=BlankPreprinted VALUE=1\n"
              "  - Printed on one side / : PPDKEYWORD=1SidedPrinted VALUE=3\n"
              "CustomPaper: ID=CustomPaper VALUE=TRUE PPDKEYWORD=CUSTOMSIZE MINWIDTH=500 MINHEIGHT=740 "
              "MAXWIDTH=2970 MAXHEIGHT=9000\n"
              "  - Custom 1 / : PPDKEYWORD=Custom1 VALUE=1 MINWIDTH=500 MINHEIGHT=740 MAXWIDTH=2970 MAXHEIGHT=9000\n"
              "  - Custom 2 / : PPDKEYWORD=Custom2 VALUE=2 MINWIDTH=500 MINHEIGHT=740 MAXWIDTH=2970 MAXHEIGHT=9000\n"
              "DefaultDEVMODE: ID=DefaultDEVMODE VALUE=TRUE\n"
              "  - Finisher / : ID=Finisher VALUE=0\n"
              "  - PrinterMemory / : ID=PrinterMemory VALUE=256\n"
              "  - PaperSource / : ID=PaperSource VALUE=261\n"
              "  - PaperType / : ID=PaperType VALUE=260\n"
              "  - Duplex / : ID=Duplex VALUE=0\n"
              "  - Stapler / : ID=Stapler VALUE=0\n"
              "  - OutputBin / : ID=OutputBin VALUE=1\n"
              "  - Quality / : ID=Quality VALUE=0\n"
              "  - ColorMode / : ID=ColorMode VALUE=TRUE\n"
              "  - RGBColor / : ID=RGBColor VALUE=0\n"
              "OptionalTray2: ID=OptionalTray2 VALUE=TRUE PPDKEYWORD=OptTray2\n"
              "  ! OptionalTray=0 {VALUE=0}\n"
              "  - Installed / : PPDKEYWORD=True VALUE=1\n"
              "OptionalTray3: ID=OptionalTray3 VALUE=TRUE PPDKEYWORD=OptTray3\n"
              "  ! OptionalTray=0 {VALUE=0}\n"
              "  ! OptionalTray=1 {VALUE=1}\n"
              "  - Installed / : PPDKEYWORD=True VALUE=1\n"
              "installable 176 1: OptTray2|Not installed|False, OptTray2|Installed|True\n"
              "installable 177 2: OptTray3|Not installed|False, OptTray3|Installed|True\n"
              "installable 22 3: Finisher|None|False, Finisher|Multi-purpose finisher|MPFinisher\n"
              "installable 103 4: Memory|256 MB|256MB, Memory|512 MB|512MB\n",
              DumpGpdRun(run));
    // Every capability packs and reads back to the same bytes.
    EXPECT_EQ("", CheckGpdRun(run));
    // The 20 and the 4 match the capabilities and the installable features in the dump above, so a
    // feature added to the fixture can change this line as well. It must be logged exactly once;
    // on failure the captured log is printed.
    EXPECT_EQ(1, CountLogLines(log, GpdRunLine(path, 20, 4, 1, 0))) << WideToUtf8(log.Text());
}

// One staple option is given 65545 elements, 65535 papers and then 10 media, naming options that
// exist. The papers fill its rule list, so the ten media are turned away and counted.
TEST(GpdConstraints, ARuleListKeepsAtMost65535Rules)
{
    std::string papers = "*MasterUnits: PAIR(600, 600)\n*Feature: PaperSize\n{\n";
    std::string list = "*Constraints: LIST(";
    // Each round declares a paper and also names it in the list, because an element without a
    // matching option gives no rule and the limit would not be reached.
    for (int i = 0; i < 65535; ++i) {
        papers += "*Option: P" + std::to_string(i) + "\n{\n}\n";
        list += "PaperSize.P" + std::to_string(i) + ",";
    }
    std::string media = "*Feature: MediaType\n{\n";
    for (int i = 0; i < 10; ++i) {
        media += "*Option: M" + std::to_string(i) + "\n{\n}\n";
        // The last element closes the LIST instead of adding a comma; the newline comes from
        // Option.
        list += "MediaType.M" + std::to_string(i) + (i < 9 ? "," : ")");
    }
    GpdFiles files;
    GpdRun run;
    // The paper and media blocks were left open above and are closed here. The reader is set up by
    // hand because m_nDropped is read from it after the run.
    CGpdCapabilityReader reader(&g_fake, files.Write(papers + "}\n" + media + "}\n" +
                                                         Feature("Staple", { Option("1Staple", { list.c_str() }) }))
                                             .c_str());
    reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable);
    const CCapability* pStapler = run.Find(L"Stapler");
    ASSERT_NE(nullptr, pStapler);
    ASSERT_EQ(1, pStapler->m_aItems.GetSize());
    const CConstraintSupport& rules = *pStapler->m_aItems[0];
    // ASSERT rather than EXPECT, since the check below reads the element at 65534, the last one of
    // a full list.
    ASSERT_EQ(65535, rules.m_aConstraints.GetSize());
    // The papers' rules come first; of the media's none is left.
    EXPECT_EQ(CString(L"PaperSize"), rules.m_aConstraints[65534]->GetName());
    // The 65545 elements named less the 65535 kept.
    EXPECT_EQ(10, reader.m_nDropped);
    // A list at its limit must still pack and read back unchanged.
    EXPECT_EQ("", CheckGpdRun(run));
}
