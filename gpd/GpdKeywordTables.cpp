/*
 * Translates GPD feature keywords into capability ids and tells which ordered pairs of features
 * may form a rule. Both answers come from constant tables searched from the top, so nothing has to
 * be set up before a call and no state changes. The constraint code first turns the feature name
 * on each side of a constraint into an id, then asks for the pair in both orders to learn which
 * side receives the rule. A keyword or pair without a row is an ordinary outcome: the caller skips
 * that constraint.
 */
#include "gpd/GpdKeywordTables.h"

#include <iterator>

// Several keywords may share an id, and code that needs the difference must compare the keyword as
// well: "Quality" and "Resolution" both give ctQuality, "Duplex" and "ReverseDuplex" both give
// ctDuplex, and the front, back and combined cover keywords fall together by kind. A keyword may
// appear only once, since the search stops at its first row and a second would have no effect. A
// new id also has to suit the switches in OnFeatureBegin and OnOptionEnd, whose default cases
// treat it as an ordinary feature with looked-up option values.
const GpdFeatureKeyword g_gpdFeatureKeywords[] = {
    { "OptTray2",                 ctOptionalTray2 },
    { "OptTray3",                 ctOptionalTray3 },
    { "OptTray4",                 ctOptionalTray4 },
    { "OptTray5",                 ctOptionalTray5 },
    { "OptTray6",                 ctOptionalTray6 },
    { "Memory",                   ctPrinterMemory },
    { "PrinterHardDisk",          ctOptionalHDD },
    { "Finisher",                 ctFinisher },
    { "OptOutputBin",             ctOptionalOutputBin },
    { "OptPunch",                 ctOptionalHolePunch },
    { "Punch",                    ctHolePunching },
    { "PunchPosition",            ctHolePunchingPosition },
    { "JobAccounting",            ctJobAccounting },
    { "Collate",                  ctCollate },
    { "BannerSheet",              ctBannerSheet },
    { "Economode",                ctTonerSave },
    { "DarkenText",               ctDarkenText },
    { "FineEdge",                 ctFineEdgeTrapping },
    { "MediaType",                ctPaperType },
    { "Offset",                   ctOffset },
    { "Staple",                   ctStapler },
    { "HalftoneScreen",           ctHalftoneScreen },
    { "DuplexUnit",               ctDuplexUnit },
    { "PaperSize",                ctPaperSize },
    { "ColorMode",                ctColorMode },
    { "OptMailbox",               ctMailBox },
    { "RegionColor",              ctRegionalTable },
    { "RGBColor",                 ctRGBColor },
    { "RGBSimulator",             ctRGBColorSimulator },
    { "PrintDensity",             ctPrintDensity },
    { "CopySetNumbering",         ctCopySetNumbering },
    { "CopySetNumberingPosition", ctCopySetNumbering },
    { "SkipBlankPages",           ctSkipBlankPages },
    { "InputBin",                 ctPaperSource },
    { "Duplex",                   ctDuplex },
    { "ReverseDuplex",            ctDuplex },
    { "TrueTypeFormat",           ctTrueTypeMode },
    { "Resolution",               ctQuality },
    { "Quality",                  ctQuality },
    { "StaplePosition",           ctStaplePosition },
    { "FrontCoverOption",         ctCoverOption },
    { "BackCoverOption",          ctCoverOption },
    { "FrontandBackCoverOption",  ctCoverOption },
    { "FrontCoverSource",         ctGpdCoverSource },
    { "BackCoverSource",          ctGpdCoverSource },
    { "FrontandBackCoverSource",  ctGpdCoverSource },
    { "FrontCoverType",           ctGpdCoverType },
    { "BackCoverType",            ctGpdCoverType },
    { "FrontandBackCoverType",    ctGpdCoverType },
    { "FrontCoverSize",           ctGpdCoverSize },
    { "BackCoverSize",            ctGpdCoverSize },
    { "FrontandBackCoverSize",    ctGpdCoverSize },
    { "TransparencySeparator",    ctTransparencySeparator },
    { "SeparatorsSource",         ctTransparencySeparatorSource },
    { "OutputMode",               ctMultiBinMode },
    { "OutputBin",                ctOutputBin },
    { "BookletFinishing",         ctBookletFinishing },
    { "GraphicsMode",             ctGraphicsMode },
    { "BlackOptimization",        ctBlackOptimization },
    { "SortOptions",              ctSortOptions },
    { "GlossyPrinting",           ctGlossyPrinting },
    { "FoldMethod",               ctFoldMethod },
    { "JobEncryption",            ctJobEncryption },
    { "Layout",                   ctLayoutOptions },
    { "Scaling",                  ctScaling },
    { "OptInnerOutputBin",        ctOptionalInnerOutputBin },
    { "VRDCustomPaper",           ctCustomPaper },
    { "VRDPaperSizeLEF",          ctPaperSizeLEF },
    { "VRDPaperSizeSEF",          ctPaperSizeSEF },
    { "OptRAMDisk",               ctRAMDisk },
    { "OptInternalUSBMemory",     ctInternalUSBMemory },
};

// Adding or removing a row requires the same change to kGpdFeatureKeywordCount, or the build stops
// here.
static_assert(std::size(g_gpdFeatureKeywords) == kGpdFeatureKeywordCount, "feature keyword rows");

// Grouped by the receiving feature.
const GpdRelatedFeatures g_gpdRelatedFeatures[] = {
    { ctDuplex,                      ctPaperSize },
    { ctDuplex,                      ctPaperType },
    { ctDuplex,                      ctGlossyPrinting },
    { ctGlossyPrinting,              ctPaperType },
    { ctGlossyPrinting,              ctPaperSource },
    { ctGlossyPrinting,              ctPaperSize },
    { ctStapler,                     ctFinisher },
    { ctStapler,                     ctPaperSize },
    { ctStapler,                     ctPaperType },
    { ctStapler,                     ctPaperSizeLEF },
    { ctStapler,                     ctPaperSizeSEF },
    { ctStaplePosition,              ctStapler },
    { ctBookletFinishing,            ctFinisher },
    { ctBookletFinishing,            ctFoldMethod },
    { ctOffset,                      ctFinisher },
    { ctOffset,                      ctPaperSize },
    { ctOffset,                      ctPaperType },
    { ctMultiBinMode,                ctStapler },
    { ctMultiBinMode,                ctFinisher },
    { ctMultiBinMode,                ctOffset },
    { ctMultiBinMode,                ctMailBox },
    { ctOutputBin,                   ctMultiBinMode },
    { ctOutputBin,                   ctFinisher },
    { ctOutputBin,                   ctOptionalOutputBin },
    { ctOutputBin,                   ctMailBox },
    { ctOutputBin,                   ctBookletFinishing },
    { ctOutputBin,                   ctLayoutOptions },
    { ctOutputBin,                   ctScaling },
    { ctOutputBin,                   ctPaperSize },
    { ctOutputBin,                   ctPaperType },
    { ctOutputBin,                   ctOptionalInnerOutputBin },
    { ctOutputBin,                   ctHolePunching },
    { ctOutputBin,                   ctStapler },
    { ctMailBox,                     ctFinisher },
    { ctOptionalOutputBin,           ctMailBox },
    { ctHolePunchingPosition,        ctHolePunching },
    { ctHolePunching,                ctOptionalHolePunch },
    { ctHolePunching,                ctPaperSize },
    { ctHolePunching,                ctPaperType },
    { ctHolePunching,                ctPaperSizeLEF },
    { ctHolePunching,                ctPaperSizeSEF },
    { ctOptionalHolePunch,           ctFinisher },
    { ctPrintDensity,                ctTonerSave },
    { ctPaperType,                   ctPaperSize },
    { ctPaperSource,                 ctPaperSize },
    { ctPaperSource,                 ctPaperType },
    { ctPaperSource,                 ctOptionalTray2 },
    { ctPaperSource,                 ctOptionalTray3 },
    { ctPaperSource,                 ctOptionalTray4 },
    { ctPaperSource,                 ctOptionalTray5 },
    { ctPaperSource,                 ctOptionalTray6 },
    { ctPaperSource,                 ctCustomPaper },
    { ctOptionalTray5,               ctOptionalTray6 },
    { ctOptionalTray4,               ctOptionalTray5 },
    { ctOptionalTray3,               ctOptionalTray4 },
    { ctOptionalTray2,               ctOptionalTray3 },
    { ctTransparencySeparator,       ctPaperType },
    { ctSortOptions,                 ctFinisher },
    { ctCoverPage,                   ctFoldMethod },
    { ctCoverPage,                   ctLayoutOptions },
};

// Ties the number of pairs to kGpdRelatedFeatureCount. It checks the count alone: a pair entered
// the wrong way round still compiles, and its rules would then land on the other feature.
static_assert(std::size(g_gpdRelatedFeatures) == kGpdRelatedFeatureCount, "related feature pairs");

// Compares the whole keyword, case included, so "duplex" does not find "Duplex".
CapabilityType GetGpdFeatureId(std::string_view keyword)
{
    for (const GpdFeatureKeyword& row : g_gpdFeatureKeywords) {
        if (keyword == row.pszKeyword)
            return row.id;
    }
    // ctNone makes ResolveSide fail, which drops that side's constraint, and makes OnFeatureBegin
    // return false.
    return ctNone;
}

// Order matters: (ctDuplex, ctPaperSize) is found, so Duplex carries the rule and names the paper
// size, while (ctPaperSize, ctDuplex) is not. No pair is listed both ways, so the order in which
// BuildConstraints asks does not affect the outcome; adding a reversed pair would change that.
// Cover size, type and source have no pairs of their own, so their ids must be replaced by
// ctCoverPage before the call, as RuleId does.
bool IsGpdRelated(int first, int second)
{
    for (const GpdRelatedFeatures& pair : g_gpdRelatedFeatures) {
        // Both ids must match in the same row; relations are not followed from pair to pair. Tray
        // 4 is paired with tray 5 and tray 5 with tray 6, yet tray 4 and tray 6 are unrelated.
        if (pair.idFirst == first && pair.idSecond == second)
            return true;
    }
    return false;
}
