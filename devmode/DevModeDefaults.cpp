// The driver defaults: the table of one-word feature defaults and DoInit, which writes
// every feature's default through the object's own SetFeatureData.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/ItemLookups.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Completes the table of one-word defaults while the module loads, then fills a DEVMODE from it on
// request. DoInit takes a snapshot of the buffer, runs DoInitSteps and puts the snapshot back if a
// step throws. For most features the steps prefer the model's DefaultDEVMODE item to the built-in
// value; locale and language settle paper, units and colour table. The one-word rows go first
// because later blocks reuse the paper type and source found there, and the eco block comes after
// the features it reads back. The table is shared by all objects, and DoInitSteps rewrites one row
// of it.
DefaultCapabilityValue g_DefaultCapabilityValues[kDefaultCapabilityRows + 1] = {
    { ctCollate, 1 },
    { ctRasterCompression, 0 },   // DoInit: 0 with colour, else 4
    { ctTemperature, 0 },
    { ctCopies, 1 },
    { ctColorCopies, 1 },
    { ctGrayCopies, 0 },
    { ctOverspray, 5 },
    { ctDryTime, 6 },
    { ctInkVolume, 4 },
    { ctJobTimeout, 0 },
    { ctWaitTimeout, 300 },
    { ctMaxFontSize, 600 },
    { ctMinFontSize, 100 },
    { ctDriverTonerSave, 0 },
    { ctPowerSave, 0 },
    { ctDuplexUnit, 0 },
    { ctHighAltitude, 0 },
    { ctOptionalHDD, 0 },
    { ctErrorHandler, 1 },
    { ctNegativeOutput, 0 },
    { ctConvertGrayGraphics, 0 },
    { ctSendCTRLDBefore, 0 },
    { ctSendCTRLDAfter, 1 },
    { ctConvertGrayText, 0 },
    { ctAddEuroCurrency, 0 },
    { ctPassThrough, 1 },
    { ctHighCoverageMode, 0 },
    { ctDarkenText, 0 },
    { ctBannerSheet, 0 },
    { ctAllTextBlack, 0 },
    { ctPrinterFonts, 1 },
    { ctJamReprint, 0 },
    { ctBlackOnly, 0 },
    { ctGrayscaleEnhancement, 0 },
    { ctJobEncryption, 0 },
    { ctPrinterMemory, 0 },
    { ctOptionalOutputBin, 0 },
    { ctFinisher, 0 },
    { ctOffset, 0 },
    { ctPrintOrder, 0 },
    { ctPaperSource, 7 },
    { ctPaperType, 0 },
    { ctOutputBin, 0 },
    { ctTrueTypeMode, 0 },   // the user's language decides at load
};

namespace {

// Both indexes must follow the initializer above: Collate is row 0, so RasterCompression is 1 and
// TrueTypeMode, the last row written there, is 43. Inserting a row earlier shifts them.
constexpr int kRasterCompressionRow = 1;
constexpr int kTrueTypeModeRow = 43;

// The rows written at load, after the TrueTypeMode row.
const DefaultCapabilityValue kLoadTimeRows[] = {
    { ctPrintDensity, 0 },
    { ctTonerSave, 0 },
    { ctEmulationLanguage, 65535 },
    { ctPostScriptLanguage, 3 },
    { ctOutputProtocol, 0 },
    { ctOutputOption, 0 },
    { ctFineEdgeTrapping, 1 },
    { ctFineEdge, 1 },
    { ctFineTrapping, 1 },
    { ctOptionalHolePunch, 0 },
    { ctSortOptions, 0 },
    { ctBookletFinishing, 0 },
    { ctHalftoneScreen, 0 },
    { ctMailBox, 0 },
    { ctMultiBinMode, 0 },
    { ctGraphicsMode, 0 },
    { ctPrintOptimizations, 1 },
    { ctSkipBlankPages, 0 },
    { ctOptionalInnerOutputBin, 0 },
    { ctRAMDisk, 0 },
    { ctInternalUSBMemory, 0 },
    { ctEcoPrintingPreview, 0 },
    { ctEcoPrintingConfirm, 0 },
    { ctEMFSpooling, 1 },
    { ctAMPVCollector, 1 },
    { ctStatora, 1 },
    { ctAutoConfiguration, 1 },
    { ctFreshline, 1 },
};
// Rows 0 to 43 make 44, and the 28 load-time rows bring the total to 72. A row added to either
// list without raising kDefaultCapabilityRows stops the build instead of overrunning the array.
static_assert(kTrueTypeModeRow + 1 + sizeof kLoadTimeRows / sizeof kLoadTimeRows[0] == kDefaultCapabilityRows,
              "72 rows");

// Windows primary language ids, the low ten bits of a language id: 0x0804 and 0x0404 both give 4.
constexpr unsigned int kChinese = 4;
constexpr unsigned int kJapanese = 17;
constexpr unsigned int kKorean = 18;

// The constructor fills the table during static initialization. Until then row 44 still has id 0,
// so a loop over the table would end after TrueTypeMode.
struct CDefaultValuesAtLoad
{
    CDefaultValuesAtLoad() { InitDefaultCapabilityValues(); }
} g_defaultValuesAtLoad;

// The regional colour table that suits the user's language.
unsigned short RegionalDefault(unsigned int nLanguage)
{
    // A language id holds the primary language in its low ten bits and the sublanguage above them.
    // 0x0809 splits into p = 9 and s = 2 and yields 1, while 0x0409 has s = 1 and yields 0. An
    // unreadable language arrives as 0 and also yields 0.
    unsigned int p = nLanguage & 0x3FF;
    unsigned int s = nLanguage >> 10;
    switch (p) {
    case 0:
        return s == 14 ? 3 : 0;
    case 3: case 17: case 56:
        return 3;
    case 4: case 6: case 7: case 13: case 15: case 18: case 20: case 24: case 25: case 28: case 35:
        return 2;
    case 8:
        switch (s) {
        case 1: case 4: return 1;
        case 2: return 2;
        case 3: case 7: return 3;
        default: return 0;
        }
    case 9:
        return s == 2 || s == 11 ? 1 : s == 3 ? 2 : 0;
    case 11:
        return s == 3 ? 1 : 2;
    case 21:
        return s == 1 ? 1 : s == 2 ? 2 : 0;
    default:
        return 0;
    }
}

// A locale number (LOCALE_ICOUNTRY, LOCALE_IPAPERSIZE) read as decimal; false when the
// locale cannot be read.
bool LocaleNumber(LCID lcid, LCTYPE type, int* pn)
{
    // Parsing stops at the first character that is no digit, and a text without digits reads as 0.
    // On failure *pn is left alone, so callers set it beforehand or replace it afterwards.
    wchar_t text[16] = {};
    if (GetLocaleInfoW(lcid, type, text, 16) == 0)
        return false;
    *pn = static_cast<int>(std::wcstol(text, nullptr, 10));
    return true;
}

// Decides by telephone country code: 1, 2, 50 to 59 and 500 to 599 count as not metric. Code 49 is
// therefore metric, 52 and 502 are not, and an unreadable locale counts as metric. The answer
// selects the last-resort paper, the preview layout and one margin word.
bool IsMetricCountry(LCID lcid)
{
    int n = 0;
    if (!LocaleNumber(lcid, LOCALE_ICOUNTRY, &n))
        return true;
    return !(n == 1 || n == 2 || (n >= 50 && n <= 59) || (n >= 500 && n <= 599));
}

// The model's default items (capability DefaultDEVMODE): each lookup keeps the value
// given first when the model has no such item.
class CModelDefaults
{
public:
    // The configurator must not be null, which DoInit checks before the steps run. The capability
    // is looked up once here and may be null; Value then returns the built-in value and Item
    // returns null. Neither pointer is owned.
    explicit CModelDefaults(IConfigurator* pConfigurator)
        : m_pConfigurator(pConfigurator), m_pDefaults(pConfigurator->GetCapability(GetCapabilityName(ctDefaultDEVMODE)))
    {
    }

    WORD Value(CapabilityType id, WORD nBuiltIn) const
    {
        WORD w = nBuiltIn;
        if (m_pDefaults != nullptr)
            m_pConfigurator->GetItemValueById(m_pDefaults, id, &w);
        return w;
    }
    // The item whose ID is the capability's name, exactly.
    CCapabilityItem* Item(CapabilityType id) const
    {
        return m_pDefaults != nullptr ? m_pDefaults->FindItem(GetCapabilityName(id)) : nullptr;
    }

private:
    IConfigurator* m_pConfigurator;
    CCapability* m_pDefaults;
};

// A missing parameter leaves *pw as the caller set it, so built-in values are stored before these
// calls. Only the low 16 bits are kept: -1 becomes 65535 and 65537 becomes 1.
void TakeInt(const CCapabilityItem* pItem, const wchar_t* pszName, WORD* pw)
{
    if (const CParameter* p = pItem->FindParam(CString(pszName)))
        *pw = static_cast<WORD>(p->GetIntValue());
}

// Unlike a missing parameter, which changes nothing, one that is present but not true writes 0.
void TakeFlag(const CCapabilityItem* pItem, const wchar_t* pszName, WORD* pw)
{
    if (const CParameter* p = pItem->FindParam(CString(pszName)))
        *pw = p->IsTrue() ? 1 : 0;
}

// Completes a paper block from its paper value, starting from a zeroed block.
bool CompletePaper(IConfigurator* pConfigurator, PaperBlock* pBlock, WORD nPaper)
{
    // Clearing first keeps the size or name of a paper tried earlier out of this one, since
    // callers retry with the same block.
    std::memset(pBlock, 0, sizeof *pBlock);
    pBlock->wPaper = nPaper;
    return pConfigurator->GetCustomPaperSize(reinterpret_cast<CustomPaperData*>(pBlock));
}

// Font substitution pairs (TrueType font, printer font), each text NUL-terminated, the
// list ended by an empty text.
const wchar_t* const kSubstitutions[] = {
    L"Arial", L"Helvetica",
    L"Arial Narrow", L"Helvetica-Narrow",
    L"Book Antiqua", L"Palatino",
    L"Bookman Old Style", L"Bookman",
    L"Century Gothic", L"AvantGarde",
    L"Courier New", L"Courier",
    L"Monotype Corsiva", L"ZapfChancery",
    L"Symbol", L"Symbol",
    L"Times New Roman", L"Times",
};
// The eighteen texts with their terminators take 206 characters, and the empty text that ends the
// list takes one more. This must grow with the list, because the copy loop in DoInitSteps does not
// check the bound.
constexpr unsigned int kSubstitutionChars = 207;

} // namespace

void InitDefaultCapabilityValues()
{
    unsigned int p = CDevMode::GetUserDefaultLanguage() & 0x3FF;
    g_DefaultCapabilityValues[kTrueTypeModeRow].nValue = (p == kChinese || p == kJapanese || p == kKorean) ? 1 : 0;
    int i = kTrueTypeModeRow + 1;
    for (const DefaultCapabilityValue& row : kLoadTimeRows)
        g_DefaultCapabilityValues[i++] = row;
    // After the 28 load-time rows i is 72, the extra element of the array. Loops over the table
    // stop at this id 0.
    g_DefaultCapabilityValues[i] = { 0, 0 };
}

unsigned int CDevMode::GetUserDefaultLanguage()
{
    wchar_t text[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTLANGUAGE, text, 16) == 0)
        return 0;
    // The locale text is hexadecimal without a prefix: "0409" must become 0x409, whose low ten
    // bits are 9. Read as decimal it would name another language.
    return static_cast<unsigned int>(std::wcstoul(text, nullptr, 16));
}

void CDevMode::DoInit()
{
    LogMessage(L"CDevMode::DoInit(0x%x) - set default values", TraceAddress(m_pDevMode));
    if (m_pConfigurator == nullptr)
        return;
    // The steps ask the configurator, which may run out of memory half way: the
    // DEVMODE then goes back to what it was.
    void* pBefore = nullptr;
    // Without a buffer there is nothing to save, yet the steps still run; pBefore then stays null
    // and is passed as null to the free function at the end.
    unsigned int cbBefore = m_pDevMode != nullptr ? GetSize() : 0;
    if (cbBefore != 0) {
        pBefore = g_pfnDevModeAlloc(cbBefore);
        // Without a snapshot a failure half way could not be undone, so no default is written at
        // all.
        if (pBefore == nullptr) {
            LogMessage(L"CDevMode::DoInit(0x%x) - no memory", TraceAddress(m_pDevMode));
            return;
        }
        std::memcpy(pBefore, m_pDevMode, cbBefore);
    }
    try {
        DoInitSteps();
    } catch (...) {
        // The snapshot goes back only while the record still has the size it was taken from;
        // otherwise the copy could overrun the buffer or leave a mixed record. The exception ends
        // here, and as DoInit returns nothing, the caller learns of it only from the log.
        if (pBefore != nullptr && m_pDevMode != nullptr && GetSize() == cbBefore)
            std::memcpy(m_pDevMode, pBefore, cbBefore);
        LogMessage(L"CDevMode::DoInit(0x%x) - stopped: out of memory", TraceAddress(m_pDevMode));
    }
    g_pfnDevModeFree(pBefore);
}

void CDevMode::DoInitSteps()
{
    IConfigurator* pConfig = m_pConfigurator;
    // This locale governs country and paper only. The regional colour table further down follows
    // the user's language even for a plug-in driver.
    const LCID lcid = pConfig->IsPluginDriver() ? LOCALE_SYSTEM_DEFAULT : LOCALE_USER_DEFAULT;
    const bool bMetric = IsMetricCountry(lcid);
    const CModelDefaults defaults(pConfig);

    if (m_pDevMode != nullptr) {
        const wchar_t* pszDriver = pConfig->GetDriverName();
        CopyText(m_pDevMode->dmDeviceName, CCHDEVICENAME, pszDriver != nullptr ? pszDriver : L"", CCHDEVICENAME - 1);
        m_pDevMode->dmSpecVersion = 0x401;
    }

    const bool bColor = pConfig->GetEnabledCapability(ctColorMode) != nullptr;
    // Every later reader of the table sees this configurator's answer; this object
    // uses its own, whatever another thread writes meanwhile.
    const WORD nRasterCompression = bColor ? 0 : 4;
    // Relaxed order is enough because the row is a single value and no other data is published
    // with it.
    __atomic_store_n(&g_DefaultCapabilityValues[kRasterCompressionRow].nValue, nRasterCompression, __ATOMIC_RELAXED);

    WORD w;
    // Relies on the ids from ctCMS01 to ctCMS40 being consecutive. Their built-in default is 0, so
    // they need no rows in the table.
    for (int id = ctCMS01; id <= ctCMS40; ++id) {
        w = defaults.Value(static_cast<CapabilityType>(id), 0);
        SetFeatureData(static_cast<CapabilityType>(id), &w, kWordBlock);
    }

    WORD nSource = 0;
    WORD nPaperType = 0;
    for (int i = 0; g_DefaultCapabilityValues[i].nId != 0; ++i) {
        CapabilityType id = static_cast<CapabilityType>(g_DefaultCapabilityValues[i].nId);
        WORD nBuiltIn = i == kRasterCompressionRow ? nRasterCompression : g_DefaultCapabilityValues[i].nValue;
        w = defaults.Value(id, nBuiltIn);
        SetFeatureData(id, &w, kWordBlock);
        // The source and paper type are kept for the first, last and cover page blocks and for the
        // separator sheets, so those agree with the main defaults, including values the model
        // supplied.
        if (id == ctPaperSource)
            nSource = w;
        else if (id == ctPaperType)
            nPaperType = w;
    }

    WORD pair[2];
    // In the two-word blocks the feature that names the block comes first and its companion
    // second. The array is refilled before each call, so nothing carries over from the previous
    // feature.
    pair[0] = defaults.Value(ctColorMode, bColor ? 1 : 0);
    pair[1] = defaults.Value(ctBlackOptimization, 0);
    SetFeatureData(ctColorMode, pair, kTwoWordBlock);

    pair[1] = defaults.Value(ctGlossyPrinting, 0);
    pair[0] = defaults.Value(ctQuality, 0);
    SetFeatureData(ctQuality, pair, kTwoWordBlock);

    pair[0] = defaults.Value(ctStapler, 0);
    pair[1] = defaults.Value(ctStaplePosition, 0);
    SetFeatureData(ctStapler, pair, kTwoWordBlock);

    pair[0] = defaults.Value(ctHolePunching, 0);
    pair[1] = defaults.Value(ctHolePunchingPosition, 0);
    SetFeatureData(ctHolePunching, pair, kTwoWordBlock);

    WORD trays[kOptionalTrayBlock / 2] = {};
    SetFeatureData(ctOptionalTray, trays, kOptionalTrayBlock);

    WORD orientation[kOrientationBlock / 2] = { defaults.Value(ctOrientation, 1), 0, 0 };
    SetFeatureData(ctOrientation, orientation, kOrientationBlock);

    pair[0] = defaults.Value(ctDuplexManual, 0);
    pair[1] = 0;
    SetFeatureData(ctDuplexManual, pair, kTwoWordBlock);

    pair[0] = defaults.Value(ctDuplex, 3);
    pair[1] = defaults.Value(ctDuplexReverse, 0);
    SetFeatureData(ctDuplex, pair, kTwoWordBlock);

    // The paper: the model's default, else the locale's, else A4 or Letter.
    PaperBlock paper;
    // Three attempts, each from a cleared block. A model without a default paper asks for paper 0;
    // if that is refused, a locale reporting 9 asks for A4, and only if that fails too does the
    // country rule choose. The last result is not checked, so the block then holds at least the
    // paper value.
    if (!CompletePaper(pConfig, &paper, defaults.Value(ctPaperSize, 0))) {
        int nLocalePaper = 0;
        if (!LocaleNumber(lcid, LOCALE_IPAPERSIZE, &nLocalePaper))
            nLocalePaper = 0;
        if (!CompletePaper(pConfig, &paper, static_cast<WORD>(nLocalePaper)))
            CompletePaper(pConfig, &paper, bMetric ? DMPAPER_A4 : DMPAPER_LETTER);
    }
    // SetFeatureData takes a pointer it may write through, so it gets a copy: paper is used again
    // for scaling, the cover page and the separator source.
    PaperBlock block = paper;
    SetFeatureData(ctPaperSize, &block, sizeof block);

    w = bMetric ? 0 : 1;
    SetFeatureData(ctPreviewLayout, &w, kWordBlock);

    LayoutOptionsBlock layout = {};
    layout.wNupCount = 1;
    layout.wPosterCount = 1;
    layout.wPosterOverlap = 40;
    layout.wBookletSheetsPerSet = 15;
    // The item's own value is the layout type and its parameters are the details. Each parameter
    // the model omits keeps the value set above, such as a poster overlap of 40.
    if (const CCapabilityItem* pItem = defaults.Item(ctLayoutOptions)) {
        layout.wType = static_cast<WORD>(pItem->GetIntValue());
        TakeInt(pItem, L"NUPCOUNT", &layout.wNupCount);
        TakeInt(pItem, L"NUPBORDER", &layout.wNupBorder);
        TakeInt(pItem, L"NUPLAYOUT", &layout.wNupLayout);
        TakeInt(pItem, L"POSTERCOUNT", &layout.wPosterCount);
        TakeInt(pItem, L"POSTEROVERLAP", &layout.wPosterOverlap);
        TakeInt(pItem, L"FOLDMETHOD", &layout.wFoldMethod);
        TakeInt(pItem, L"BOOKLETSHEETSPERSET", &layout.wBookletSheetsPerSet);
        TakeInt(pItem, L"BOOKLETGUTTER", &layout.wBookletGutter);
        TakeInt(pItem, L"BOOKLETNUPCOUNT", &layout.wBookletNupCount);
        TakeInt(pItem, L"BOOKLETNUPBORDER", &layout.wBookletNupBorder);
        TakeInt(pItem, L"BOOKLETNUPLAYOUT", &layout.wBookletNupLayout);
        TakeFlag(pItem, L"NONREDUCEDBOOKLET", &layout.wNonReducedBooklet);
        TakeFlag(pItem, L"BOOKLETRIGHTPAGE", &layout.wBookletRightPage);
    }
    SetFeatureData(ctLayoutOptions, &layout, sizeof layout);

    ScalingBlock scaling = {};
    scaling.wType = 1;
    scaling.wPercent = 100;
    scaling.paper = paper;
    if (const CCapabilityItem* pItem = defaults.Item(ctScaling)) {
        scaling.wType = static_cast<WORD>(pItem->GetIntValue());
        // The fit-to paper starts as the default paper. A FITPAGE parameter replaces the whole
        // block, not just its paper value, so size and name cannot belong to different papers.
        if (const CParameter* p = pItem->FindParam(CString(L"FITPAGE")))
            CompletePaper(pConfig, &scaling.paper, static_cast<WORD>(p->GetIntValue()));
        TakeInt(pItem, L"ERRATIO", &scaling.wPercent);
    }
    SetFeatureData(ctScaling, &scaling, sizeof scaling);

    WatermarkBlock watermark = {};
    watermark.wSize = 120;
    watermark.wAngle = 45;
    watermark.dwColor = 0x808080;
    CopyText(watermark.szFaceName, 32, L"Arial", 31);
    watermark.wCharSet = 1;
    SetFeatureData(ctWatermark, &watermark, sizeof watermark);

    WORD levels[kAdjustmentLevelsBlock / 2] = { 50, 50, 50, 50, 50, 50, 0 };
    SetFeatureData(ctAdjustmentLevels, levels, kAdjustmentLevelsBlock);

    ColorMatchingBlock matching = {};
    matching.wSetting = defaults.Value(ctAdjustmentColorMatching, 0);
    matching.wICMSetting = defaults.Value(ctICMSetting, 2);
    matching.wRGBColor = defaults.Value(ctRGBColor, 0);
    // The language's choice is only the built-in value here; a regional table named by the model
    // wins.
    matching.wRegionalTable = defaults.Value(ctRegionalTable, RegionalDefault(GetUserDefaultLanguage()));
    matching.wICMMethod = defaults.Value(ctICMMethod, 1);
    matching.wRGBColorSimulator = defaults.Value(ctRGBColorSimulator, 0);
    SetFeatureData(ctAdjustmentColorMatching, &matching, sizeof matching);

    pair[0] = 0;
    pair[1] = nPaperType;
    SetFeatureData(ctFirstPage, pair, kTwoWordBlock);
    pair[0] = 0;
    pair[1] = nPaperType;
    SetFeatureData(ctLastPage, pair, kTwoWordBlock);

    CoverPageBlock cover = {};
    cover.wOption = 1;
    cover.wPaperType = nPaperType;
    cover.wPaperSource = nSource;
    cover.paper = paper;
    SetFeatureData(ctCoverPage, &cover, sizeof cover);

    // One buffer serves both blocks, so kOutputFormBlock must not exceed kOverlayBlock. It is
    // cleared again in between because the first call may have written to it.
    BYTE zeros[kOverlayBlock] = {};
    SetFeatureData(ctOutputForm, zeros, kOutputFormBlock);
    std::memset(zeros, 0, sizeof zeros);
    SetFeatureData(ctOverlay, zeros, kOverlayBlock);

    BYTE memory[kAvailableMemoryBlock] = {};
    if (const CCapabilityItem* pItem = defaults.Item(ctAvailableMemory)) {
        unsigned int n = static_cast<unsigned int>(pItem->GetIntValue());
        StoreU32(memory, 0, n);
    }
    SetFeatureData(ctAvailableMemory, memory, kAvailableMemoryBlock);

    // Separator sheets come from a tray that suits the default paper, never the automatic
    // source; the default source when no tray does.
    TraySourceQuery separatorQuery = {};
    // The fields not set here stay zero in the query. pair[1] already holds the default source,
    // which is what remains when no tray qualifies, so the return value can be ignored.
    separatorQuery.wPaper = paper.wPaper;
    separatorQuery.wManualFeed = static_cast<WORD>(pConfig->GetMPManualState());
    pair[0] = 0;
    pair[1] = nSource;
    ChooseSourceNotAuto(&pair[1], &separatorQuery, nSource);
    SetFeatureData(ctTransparencySeparator, pair, kTwoWordBlock);

    BYTE pageColorMono[kPageColorMonoBlock] = {};
    pageColorMono[0] = 1;
    SetFeatureData(ctPageColorMono, pageColorMono, kPageColorMonoBlock);

    // Only the third word depends on the country: 0 for metric, 1 otherwise. The rest are fixed,
    // and the model is not asked.
    WORD margins[kManualMarginBlock / 2] = { 0, 1, static_cast<WORD>(bMetric ? 0 : 1), 0, 0, 1, 100, 100, 1,
                                             0, 100, 0, 100, 0, 100, 0, 100 };
    SetFeatureData(ctManualMargin, margins, kManualMarginBlock);

    BYTE numbering[kCopySetNumberingBlock] = {};
    SetFeatureData(ctCopySetNumbering, numbering, kCopySetNumberingBlock);

    PrintModeBlock printMode = {};
    CopyText(printMode.hold.szJobName, 65, L"Untitled", 64);
    printMode.hold.wMode = defaults.Value(ctPrintHold, 0);
    wchar_t message[256] = {};
    pConfig->GetFeatureMessage(message, 256, GetCapabilityName(ctPrintHold), L"Untitled");
    // The message call's result is not checked, so the terminator is forced before the text is cut
    // to the 64 characters a job name can hold.
    message[255] = L'\0';
    CopyText(printMode.hold.szJobName, 65, message, 64);
    if (const CCapabilityItem* pItem = defaults.Item(ctPrintHold))
        CopyText(printMode.hold.szPassword, 21, pItem->GetParamValue(CString(L"PASS")), 20);
    SetFeatureData(ctPrintMode, &printMode, sizeof printMode);

    JobAccountingBlock accounting = {};
    // The count includes the terminator. A user name longer than 32 characters makes the call
    // fail, and the id is then left empty rather than cut to a name that might belong to someone
    // else.
    DWORD cchUser = 33;
    if (!GetUserNameW(accounting.szUserId, &cchUser))
        std::memset(accounting.szUserId, 0, sizeof accounting.szUserId);
    accounting.szUserId[32] = L'\0';
    accounting.wPermission = defaults.Value(ctPermission, 0);
    accounting.wEncryption = defaults.Value(ctEncryption, 0);
    SetFeatureData(ctJobAccounting, &accounting, sizeof accounting);

    EcoPrintingBlock eco = {};
    // Read, change, write: the eco block also carries features set earlier, so starting from zeros
    // would overwrite those defaults. Only the mode and the password are replaced. This has to
    // stay after the steps that set those features.
    GetFeatureData(ctEcoPrinting, &eco, sizeof eco);
    eco.wMode = 2;
    std::memset(eco.password, 0, sizeof eco.password);
    SetFeatureData(ctEcoPrinting, &eco, sizeof eco);

    // Other driver types get no substitution table from here. For type 1 the texts are packed end
    // to end, "Arial" at 0 and "Helvetica" at 6, until n reaches 206; the zero-filled last element
    // is the closing empty text.
    if (pConfig->GetDriverType() == 1) {
        wchar_t table[kSubstitutionChars] = {};
        size_t n = 0;
        for (const wchar_t* psz : kSubstitutions) {
            size_t cch = std::wcslen(psz) + 1;
            std::memcpy(table + n, psz, cch * sizeof(wchar_t));
            n += cch;
        }
        SetFeatureData(ctSubstitutionTable, table, sizeof table);
    }
}
