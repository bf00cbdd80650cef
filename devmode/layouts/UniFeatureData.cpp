// The feature data of the own driver's DEVMODE: every feature it keeps in UNIDEVMODE,
// and the public fields through the base.
#include "devmode/layouts/DevModeUni.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/layouts/FeatureMap.h"
#include "model/Capability.h"

#include <cstring>

namespace {

// The tables below hold byte offsets into UNIDEVMODE instead of pointers, so the same constant
// tables serve whichever record a CDevModeUni holds. CFeatureRecord applies an offset to the
// record it was built with.
#define UNI(field) offsetof(UNIDEVMODE, field)

// A ValueRow names one record field by offset and width, and PutFeature and GetFeature move it
// without a case of its own. A RuleRow gives just a block size; its id needs either a case in both
// switches or a rule in CFeatureRecord, or the call returns 0. Both public methods ask
// IsBaseFeature first, so a row for an id it accepts would never be reached. The ctPaperSize row
// serves reading alone, because SetFeatureData hands that id to the base before it searches here.
const FeatureRow kUniRows[] = {
    RuleRow(ctAdjustmentLevels, kAdjustmentLevelsBlock),
    RuleRow(ctAdjustmentColorMatching, sizeof(ColorMatchingBlock)),
    ValueRow(ctBannerSheet, UNI(iBannerSheet), 2),
    ValueRow(ctBlackOnly, UNI(jBlackInkOnly), 1),
    RuleRow(ctColorMode, kTwoWordBlock),
    ValueRow(ctColorCopies, UNI(sColorCopies), 2),
    RuleRow(ctCoverPage, sizeof(CoverPageBlock)),
    ValueRow(ctDarkenText, UNI(iDarkenText), 2),
    RuleRow(ctDuplex, kTwoWordBlock),
    RuleRow(ctDuplexManual, kTwoWordBlock),
    ValueRow(ctDuplexUnit, UNI(iDuplexUnit), 2),
    ValueRow(ctDryTime, UNI(jDryTime), 1),
    ValueRow(ctInkVolume, UNI(jInkVol), 1),
    ValueRow(ctOverspray, UNI(jOverSpray), 1),
    ValueRow(ctEmulationLanguage, UNI(sDrvLang), 2),
    ValueRow(ctFinisher, UNI(iOptFinisher), 2),
    RuleRow(ctFirstPage, kTwoWordBlock),
    RuleRow(ctLastPage, kTwoWordBlock),
    ValueRow(ctGrayCopies, UNI(sMonoCopies), 2),
    StoreRow(ctGrayscaleEnhancement, FeatureStore::Four, UNI(iHalftorning), 2),
    ValueRow(ctHighAltitude, UNI(iHighAlt), 2),
    RuleRow(ctJobAccounting, sizeof(JobAccountingBlock)),
    RuleRow(ctLayoutOptions, sizeof(LayoutOptionsBlock)),
    RuleRow(ctScaling, sizeof(ScalingBlock)),
    ValueRow(ctOffset, UNI(bOffset), 1),
    ValueRow(ctOptionalHDD, UNI(iInHard), 2),
    RuleRow(ctOptionalTray, kOptionalTrayBlock),
    RuleRow(ctOrientation, kOrientationBlock),
    RuleRow(ctOutputForm, kOutputFormBlock),
    RuleRow(ctOverlay, kOverlayBlock),
    ValueRow(ctJamReprint, UNI(iReprinter), 2),
    RuleRow(ctPaperSize, sizeof(PaperBlock)),
    RuleRow(ctPaperSource, kWordBlock),
    ValueRow(ctPaperType, UNI(iPaperType), 2),
    ValueRow(ctPowerSave, UNI(iPowerSave), 2),
    ValueRow(ctPreviewLayout, UNI(IsMMInch), 2),
    ValueRow(ctAllTextBlack, UNI(iAllTextBlack), 2),
    ValueRow(ctPrintDensity, UNI(iPrintDensity), 2),
    RuleRow(ctPrintHold, sizeof(PrintHoldBlock)),
    ValueRow(ctPrintOrder, UNI(wPrintOrder), 2),
    RuleRow(ctQuality, kTwoWordBlock),
    ValueRow(ctRasterCompression, UNI(iRasterCompression), 2),
    ValueRow(ctOutputBin, UNI(iOutBin), 2),
    ValueRow(ctOptionalOutputBin, UNI(iOptionalOutBin), 2),
    ValueRow(ctOptionalInnerOutputBin, UNI(bOptionalInnerOutBin), 1),
    ValueRow(ctFineEdgeTrapping, UNI(jFineEdgeTrapping), 1),
    ValueRow(ctHighCoverageMode, UNI(jHighCoverageMode), 1),
    RuleRow(ctStapler, kTwoWordBlock),
    ValueRow(ctTonerSave, UNI(iTonerSave), 2),
    RuleRow(ctTransparencySeparator, kTwoWordBlock),
    ValueRow(ctTrueTypeMode, UNI(iTTMode), 2),
    RuleRow(ctPrinterFonts, kWordBlock),
    RuleRow(ctWatermark, sizeof(WatermarkBlock)),
    ValueRow(ctPrinterMemory, UNI(sPrinterMemory), 2),
    RuleRow(ctPageColorMono, kPageColorMonoBlock),
    RuleRow(ctHolePunching, kTwoWordBlock),
    ValueRow(ctBookletFinishing, UNI(bBookletFinishing), 1),
    ValueRow(ctOptionalHolePunch, UNI(sOptPunch), 2),
    ValueRow(ctHalftoneScreen, UNI(iHalftoneScreen), 1),
    ValueRow(ctSkipBlankPages, UNI(bSkipBlankPages), 1),
    RuleRow(ctPrintMode, sizeof(PrintModeBlock)),
    ValueRow(ctSortOptions, UNI(bSortOptions), 1),
    RuleRow(ctManualMargin, kManualMarginBlock),
    RuleRow(ctCopySetNumbering, kCopySetNumberingBlock),
    ValueRow(ctDriverTonerSave, UNI(jDrvTonerSave), 1),
    RuleRow(ctSpecialPages, 2480),
    ValueRow(ctMultiBinMode, UNI(bMultiBinMode), 1),
    ValueRow(ctMailBox, UNI(bOptMailBox), 1),
    RuleRow(ctPreviewDevice, kTwoWordBlock),
    RuleRow(ctEcoPrinting, sizeof(EcoPrintingBlock)),
    ValueRow(ctJobEncryption, UNI(bPDLEncryption), 1),
    ValueRow(ctRAMDisk, UNI(sRAMSize), 2),
    ValueRow(ctInternalUSBMemory, UNI(sInternalUSBSize), 2),
    ValueRow(ctEcoPrintingPreview, UNI(bEcoPreview), 1),
    ValueRow(ctFineEdge, UNI(jFineEdge), 1),
    ValueRow(ctFineTrapping, UNI(jFineTrapping), 1),
    ValueRow(ctEcoPrintingConfirm, UNI(bEcoPrintingConfirm), 1),
    ValueRow(ctEMFSpooling, UNI(bEMFSpooling), 1),
    ValueRow(ctFreshline, UNI(bFreshline), 1),
    ValueRow(ctStatora, UNI(bStatora), 1),
    ValueRow(ctAMPVCollector, UNI(bAMPVCollector), 1),
    ValueRow(ctAutoConfiguration, UNI(bAutoConfiguration), 1),
    ValueRow(ctTemperature, UNI(sPrtTemperature), 2),
#define ZEP_CMS_ROW(n) RuleRow(static_cast<CapabilityType>(ctCMS01 + (n)), kWordBlock)
#define ZEP_CMS_ROWS(n) ZEP_CMS_ROW(n), ZEP_CMS_ROW(n + 1), ZEP_CMS_ROW(n + 2), ZEP_CMS_ROW(n + 3), ZEP_CMS_ROW(n + 4)
    ZEP_CMS_ROWS(0), ZEP_CMS_ROWS(5), ZEP_CMS_ROWS(10), ZEP_CMS_ROWS(15),
    ZEP_CMS_ROWS(20), ZEP_CMS_ROWS(25), ZEP_CMS_ROWS(30), ZEP_CMS_ROWS(35),
#undef ZEP_CMS_ROWS
#undef ZEP_CMS_ROW
};

// Tells the shared rules of CFeatureRecord where this record keeps the fields they work on. A
// field that moves or changes its name in UNIDEVMODE is followed here, while the rules themselves
// stay untouched.
RecordFields UniFields()
{
    // Members that are not assigned below keep the value NoRecordFields gives them, so the
    // starting point has to be this call and not an uninitialised structure.
    RecordFields f = NoRecordFields();
    f.iBrightness = UNI(iBrightness);
    f.jColorSettingsRadio = UNI(jColorSettingsRadio);
    f.iRGBColor = UNI(iRGBColor);
    f.jRegionalTable = UNI(jRegionalTable);
    f.iRGBColorSimulator = UNI(iRGBColorSimulator);
    f.UcsFileName = UNI(UcsFileName);
    // The record's own name for the source of the first page is wCoverSource. It is separate from
    // the paper sources of the three covers in kCovers.
    f.sFirstPaperSource = UNI(wCoverSource);
    f.sFirstPaperType = UNI(sFirstPaperType);
    f.sLastPaperSource = UNI(sLastPaperSource);
    f.sLastPaperType = UNI(sLastPaperType);
    f.JobAccountUserID = UNI(JobAccountUserID);
    f.JobAccountPassword = UNI(JobAccountPassword);
    f.sLDAPPermission = UNI(sLDAPPermission);
    f.bEncryption = UNI(bEncryption);
    f.iBooklet = UNI(iBooklet);
    f.iPoster = UNI(iPoster);
    f.iNupBorder = UNI(iNupBorder);
    f.iPosterOverlap = UNI(iPosterOverlap);
    f.bFoldMethod = UNI(bFoldMethod);
    f.bSheetsPerSide = UNI(bSheetsPerSide);
    f.bNoneReducedBooklet = UNI(bNoneReducedBooklet);
    f.wBookletGutter = UNI(wBookletGutter);
    f.iBookletNup = UNI(iBookletNup);
    f.IsMMInch = UNI(IsMMInch);
    // The unit is a two-byte field in this record, which agrees with the width in the
    // ctPreviewLayout row and with the 16-bit read for ctPaperSize.
    f.cbIsMMInch = 2;
    f.iFitPage = UNI(iFitPage);
    f.iFitPagePaper = UNI(iFitPagePaper);
    f.sFitPagePaperWidth = UNI(sFitPagePaperWidth);
    f.sFitPagePaperLength = UNI(sFitPagePaperLength);
    f.FitPagePaperName = UNI(FitPagePaperName);
    f.bAutoPaperSettings = UNI(bAutoPaperSettings);
    f.bOptTray = UNI(bOptTray);
    f.OutputFileName = UNI(PrnOpenFileName);
    f.iOutPut = UNI(iOutPut);
    f.ovrLoadCreate = UNI(ovrLoadCreate);
    f.bQueryOvly = UNI(bQueryOvly);
    f.ovrFileName = UNI(ovrFileName);
    f.sDefaultSource = UNI(sDefaultSource);
    f.bShortEdgeFeed = UNI(bShortEdgeFeed);
    f.iJobRetention = UNI(iJobRetention);
    f.cUserId = UNI(cUserId);
    f.cJobName = UNI(cJobName);
    f.cPrintingTime = UNI(cPrintingTime);
    f.cSecurePassword = UNI(cSecurePassword);
    f.wUserBoxIndex = UNI(wUserBoxIndex);
    f.bGlossyPrinting = UNI(bGlossyPrinting);
    f.Lumatik = UNI(Lumatik);
    f.iStaple = UNI(iStaple);
    f.bStaplePosition = UNI(bStaplePosition);
    f.iOhp = UNI(iOhp);
    f.iOhpSpTray = UNI(iOhpSpTray);
    f.iWaterSize = UNI(iWaterSize);
    f.iWaterAngle = UNI(iWaterAngle);
    f.WaterFirstPage = UNI(WaterFirstPage);
    f.WaterColor = UNI(WaterColor);
    f.lfWeight = UNI(lfWeight);
    f.lfItalic = UNI(lfItalic);
    f.cWaterTextEx = UNI(cWaterTextEx);
    f.WaterStrFaceName = UNI(WaterStrFaceName);
    f.bWaterCharset = UNI(bWaterCharset);
    f.WaterTransparent = UNI(WaterTransparent);
    f.iWaterCombo = UNI(iWaterCombo);
    f.bPageColorMono = UNI(bPageColorMono);
    f.strPageColorMono = UNI(strPageColorMono);
    f.sHole = UNI(sHole);
    f.bHolePosition = UNI(bHolePosition);
    f.bMarginMode = UNI(bMarginMode);
    f.bCopySetNumberPosition = UNI(bCopySetNumberPosition);
    f.SpecialPages = UNI(SpecialPages);
    f.SpecialPagesEx = UNI(SpecialPagesEx);
    f.bEcoType = UNI(bEcoType);
    f.bEcoDeviceStatus = UNI(bEcoDeviceStatus);
    f.cEcoPassword = UNI(cEcoPassword);
    // Unlike the offsets above, this member takes a feature id.
    f.languageLevelFeature = ctEmulationLanguage;
    return f;
}

// Filled by a function call during static initialisation and constant afterwards. Static objects
// in other source files must not rely on it while they are being constructed, since the order
// between source files is not fixed.
const RecordFields kUniFields = UniFields();

// Offsets of the layout block's words, shared by PutFeature and GetFeature so that writing and
// reading agree on the places.
constexpr size_t kLayoutKind = offsetof(LayoutOptionsBlock, wType);
constexpr size_t kLayoutNupCount = offsetof(LayoutOptionsBlock, wNupCount);
constexpr size_t kLayoutNupLayout = offsetof(LayoutOptionsBlock, wNupLayout);
constexpr size_t kLayoutPosterCount = offsetof(LayoutOptionsBlock, wPosterCount);
constexpr size_t kLayoutRightPage = offsetof(LayoutOptionsBlock, wBookletRightPage);

// The ids the base answers, in 5..182: Copies, Collate and AdvancedTrayOptions, and 0
// for the others.
bool IsBaseFeature(CapabilityType id)
{
    // Both public methods ask this before they search kUniRows, so an id accepted here goes to
    // CDevMode even if a row exists for it.
    switch (id) {
    case ctCopies: case ctCollate: case ctPreviewPrinter: case ctPreviewAdjustment: case ctStapler2:
    case ctPostScriptLanguage: case ctHolePunching2: case ctAdvancedTrayOptions: case ctPreviewManager:
    case ctGraphicsMode: case ctPrintOptimizations: case ctEcoPrintingSimulator: case ctTavira:
        return true;
    default:
        // Both ranges include their ends: 157 and 181 belong to the base, while 156 and 182 do so
        // only if another test here accepts them.
        return (id >= ctOutputOption && id <= ctImageMode) || (id >= 157 && id <= 181);
    }
}

// The three covers the record keeps: option, then paper type, source, size, width and
// length of each.
struct CoverFields
{
    // These are offsets into the record, not values. The option is read and written as one byte,
    // the other five fields as 16-bit words.
    unsigned short jOption;
    unsigned short sPaperType;
    unsigned short sPaperSource;
    unsigned short sPaperSize;
    unsigned short sPaperWidth;
    unsigned short sPaperLength;
};
// The position is the block's wType minus one: 1 is the front cover, 2 the back and 3 front and
// back. The initialisers follow the member order, with width before length; swapping two of them
// would still compile and mix up the fields.
const CoverFields kCovers[] = {
    { UNI(jFrontCoverOpt), UNI(sFrontPaperType), UNI(sFrontPaperSource), UNI(sFrontPaperSize),
      UNI(sFrontPaperWidth), UNI(sFrontPaperLength) },
    { UNI(jBackCoverOpt), UNI(sBackPaperType), UNI(sBackPaperSource), UNI(sBackPaperSize), UNI(sBackPaperWidth),
      UNI(sBackPaperLength) },
    { UNI(jFrontBackCoverOpt), UNI(sFrontBackPaperType), UNI(sFrontBackPaperSource), UNI(sFrontBackPaperSize),
      UNI(sFrontBackPaperWidth), UNI(sFrontBackPaperLength) },
};

} // namespace

// Returns 0 when nothing can be stored, and the needed block size when pData is null or cb is too
// small. The size is also the usual result of a successful write, so a caller has to compare it
// with the cb it passed to know whether anything was stored.
unsigned int CDevModeUni::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    // This comes before everything else, so on a read-only object even a question for the block
    // size gets 0.
    if (m_bReadOnly)
        return 0;
    // The paper is the public part's alone; the record only adds its unit on reading.
    if (id == ctPaperSize || IsBaseFeature(id))
        return CDevMode::SetFeatureData(id, pData, cb);
    // Ids without a row in the table are left to the base, which gives its own answer for them.
    const FeatureRow* pRow = FindFeatureRow(kUniRows, sizeof kUniRows / sizeof kUniRows[0], id);
    if (pRow == nullptr)
        return CDevMode::SetFeatureData(id, pData, cb);
    // The size is checked before the record is, so a caller can learn it from an object that has
    // no record. It also guarantees PutFeature a block of at least cbBlock bytes.
    if (pData == nullptr || cb < pRow->cbBlock)
        return pRow->cbBlock;
    if (Record() == nullptr)
        return 0;
    return SlotGuard(0u, [&] { return PutFeature(*pRow, static_cast<BYTE*>(pData)); });
}

// Follows the same size protocol as SetFeatureData but works on read-only objects too. ctPaperSize
// is not diverted to the base here: it goes through its row, so that GetFeature can add the unit
// to what the base returns.
unsigned int CDevModeUni::GetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (IsBaseFeature(id))
        return CDevMode::GetFeatureData(id, pData, cb);
    const FeatureRow* pRow = FindFeatureRow(kUniRows, sizeof kUniRows / sizeof kUniRows[0], id);
    if (pRow == nullptr)
        return CDevMode::GetFeatureData(id, pData, cb);
    if (pData == nullptr || cb < pRow->cbBlock)
        return pRow->cbBlock;
    if (Record() == nullptr)
        return 0;
    return SlotGuard(0u, [&] { return GetFeature(*pRow, static_cast<BYTE*>(pData)); });
}

// Expects a non-null record and at least row.cbBlock readable bytes at p; SetFeatureData checks
// both. The cases here are those that also touch the public DEVMODE or need fields particular to
// this record, and the rest falls through to the rules of CFeatureRecord.
unsigned int CDevModeUni::PutFeature(const FeatureRow& row, BYTE* p)
{
    CFeatureRecord rec(this, reinterpret_cast<BYTE*>(Record()), nullptr, kUniFields);
    // Single values travel as a 16-bit word in the block even when the record field is one byte
    // wide.
    if (row.store != FeatureStore::Rule) {
        rec.PutValue(row, LoadU16(p, 0));
        return row.cbBlock;
    }
    switch (row.nId) {
    case ctAdjustmentLevels:
        rec.PutLevels(p);
        // The complementary colours follow red, green and blue.
        rec.Set16(UNI(iCyan), 100 - LoadU16(p, 6));
        // A green level of 70 at byte 8 stores magenta 30, and the neutral 50 stores 50. The
        // levels are expected in 0..100, as a larger one has no complement in that range.
        rec.Set16(UNI(iMagenta), 100 - LoadU16(p, 8));
        rec.Set16(UNI(iYellow), 100 - LoadU16(p, 10));
        // This has to follow PutLevels, because it decides from the levels as they now stand in
        // the record.
        UpdateColorOptions(rec);
        break;
    case ctAdjustmentColorMatching:
        rec.PutColorMatching(p);
        UpdateColorOptions(rec);
        break;
    case ctColorMode: {
        // A model without colour prints in colour all the same; the record keeps the
        // choice.
        bool bColorFeature = m_pConfigurator != nullptr && m_pConfigurator->GetEnabledCapability(ctColorMode) != nullptr;
        // The public value is one higher than the block's: mode 0 gives dmColor 1, monochrome, and
        // mode 1 gives 2, colour. Without an enabled colour feature dmColor is 2 whatever the
        // mode, which is why iGrayMode has to keep the real choice.
        unsigned int nMode = LoadU16(p, 0);
        rec.Set16(UNI(iGrayMode), nMode);
        // A DEVMODE that does not hold dmColor is left alone, and the record still gets the mode.
        if (HoldsPublicField(ZEP_DM_FIELD(dmColor))) {
            m_pDevMode->dmFields |= DM_COLOR;
            m_pDevMode->dmColor = static_cast<short>((bColorFeature ? nMode : 1) + 1);
        }
        rec.Set8(UNI(jBlackOptimization), LoadU8(p, 2));
        break;
    }
    case ctCoverPage:
        PutCoverPage(rec, p);
        break;
    case ctDuplex:
    // The two duplex features have separate record fields but share one public duplex setting.
    // Only the id that GetDuplexFeatureId names may change the public part; the other one is just
    // remembered.
    case ctDuplexManual: {
        CapabilityType id = static_cast<CapabilityType>(row.nId);
        // Asked before the record changes, so the answer cannot depend on the value being stored.
        bool bInCharge = GetDuplexFeatureId() == id;
        rec.Set16(id == ctDuplexManual ? UNI(iManualDuplex) : UNI(iHardwareDuplex), LoadU16(p, 0));
        if (bInCharge) {
            // The base takes a writable buffer, so it gets a copy and the second word read below
            // is still the caller's.
            WORD pair[2];
            std::memcpy(pair, p, sizeof pair);
            CDevMode::SetFeatureData(id, pair, sizeof pair);
        }
        // One field serves both duplex ids, so the last one written determines it for both.
        rec.Set16(UNI(ReverseDuplex), LoadU16(p, 2));
        break;
    }
    case ctLayoutOptions: {
        // The kinds are 0 for none, 1 for N-up, 2 for poster and 3 for booklet.
        unsigned int nKind = LoadU16(p, kLayoutKind);
        // A larger kind, such as the 0xFFFF that GetFeature reports, sets all three fields to 1.
        // On reading, more than one held layout gives 0xFFFF again, so the state survives a round
        // trip.
        if (nKind > 3) {
            rec.Set16(UNI(iBooklet), 1);
            rec.Set16(UNI(iPoster), 1);
            rec.Set16(UNI(iNup), 1);
        } else {
            // The two layouts that were not chosen are set to 0, because reading derives the kind
            // from which fields are set. Kind 2 with a poster count of 4 leaves iNup 0, iPoster 4
            // and iBooklet 0, and is read back as 2.
            rec.Set16(UNI(iNup), nKind == 1 ? LoadU16(p, kLayoutNupCount) : 0);
            rec.Set16(UNI(iPoster), nKind == 2 ? LoadU16(p, kLayoutPosterCount) : 0);
            rec.Set16(UNI(iBooklet), nKind == 3 ? 1 : 0);
        }
        rec.PutBookletFields(p, nKind);
        rec.Set16(UNI(iNupLayout), LoadU16(p, kLayoutNupLayout));
        rec.Set8(UNI(bBookletPassOnTheRightPage), LoadU8(p, kLayoutRightPage));
        break;
    }
    case ctScaling: {
        rec.PutFitPaper(p);
        // iER just tells zero from nonzero. Types 1 and 0xFFFF both store 1 here, and reading
        // separates them by looking at iFitPage first.
        rec.Set16(UNI(iER), LoadU16(p, offsetof(ScalingBlock, wType)) != 0 ? 1 : 0);
        rec.Set16(UNI(iERRatio), LoadU16(p, offsetof(ScalingBlock, wPercent)));
        // Despite their names, wReserved4 and wReserved6 carry the margin and the automatic paper
        // setting. Their low bytes are what the record keeps.
        rec.Set8(UNI(jMinMargin), LoadU8(p, offsetof(ScalingBlock, wReserved4)));
        rec.Set8(UNI(bAutoPaperSettings), LoadU8(p, offsetof(ScalingBlock, wReserved6)));
        // The driver scales by itself: the public scale stays at 100 percent.
        SetPublicField(ZEP_DM_FIELD(dmScale), 100);
        break;
    }
    case ctOrientation: {
        // The base works on a copy, so the rotation and mirror words below still come from the
        // caller's block. They are stored whatever the base returns.
        WORD orientation[3];
        std::memcpy(orientation, p, sizeof orientation);
        CDevMode::SetFeatureData(ctOrientation, orientation, sizeof orientation);
        rec.Set16(UNI(iRotate), LoadU16(p, 2));
        rec.Set16(UNI(iMirror), LoadU16(p, 4));
        break;
    }
    case ctQuality: {
        // The block carries the value of a configurator item, which is translated into three
        // settings: PUBLIC for dmPrintQuality, PRIVATE for iResolution and BPP for sResBPP.
        unsigned int nValue = LoadU16(p, 0);
        CCapabilityItem* pItem =
            m_pConfigurator != nullptr ? m_pConfigurator->FindItemById(ctQuality, L"VALUE=%u", nValue) : nullptr;
        // The item value itself is kept whether or not an item is found. GetFeature falls back to
        // it when the resolution fields do not lead to an item.
        rec.Set8(UNI(bResItemValue), nValue);
        rec.Set8(UNI(bGlossyPrinting), LoadU8(p, 2));
        // Without a configurator or a matching item there is nothing to translate, and the public
        // quality, iResolution and sResBPP keep their earlier values.
        if (pItem != nullptr) {
            if (HoldsPublicField(ZEP_DM_FIELD(dmPrintQuality))) {
                m_pDevMode->dmFields |= DM_PRINTQUALITY;
                m_pDevMode->dmPrintQuality = static_cast<short>(pItem->GetIntParam(L"PUBLIC"));
            }
            rec.Set16(UNI(iResolution), pItem->GetIntParam(L"PRIVATE"));
            rec.Set16(UNI(sResBPP), pItem->GetIntParam(L"BPP"));
        }
        break;
    }
    case ctPrinterFonts: {
        // The public part always asks for device fonts in place of TrueType fonts; the
        // record keeps the user's choice.
        WORD w = DMTT_SUBDEV;
        CDevMode::SetFeatureData(ctPrinterFonts, &w, kWordBlock);
        rec.Set16(UNI(iCheckFont), LoadU16(p, 0));
        break;
    }
    default: {
        // The rules that records of different layouts can share live in CFeatureRecord and find
        // their fields through kUniFields. An id with no such rule is reported as 0, the same as a
        // failure.
        unsigned int n = rec.Put(row, p);
        return n == CFeatureRecord::kNotShared ? 0 : n;
    }
    }
    return row.cbBlock;
}

// The counterpart of PutFeature, with the same demands on the record and on p. Where a setting
// lives in both parts, each case decides whether the public value or the record's is reported,
// since the public part can say less than the record.
unsigned int CDevModeUni::GetFeature(const FeatureRow& row, BYTE* p)
{
    CFeatureRecord rec(this, reinterpret_cast<BYTE*>(Record()), nullptr, kUniFields);
    if (row.store != FeatureStore::Rule) {
        // A whole word is stored even for a one-byte field, so no old byte of the caller's buffer
        // is left in the value.
        StoreU16(p, 0, rec.GetValue(row));
        return row.cbBlock;
    }
    switch (row.nId) {
    case ctAdjustmentLevels:
        return rec.GetLevels(p);
    case ctAdjustmentColorMatching:
        return rec.GetColorMatching(p);
    case ctColorMode: {
        // The mode counts as present only if the public part has dmColor and marks it valid with
        // DM_COLOR. Otherwise the result is 0, even though the record has an iGrayMode. The test
        // also guards the direct read of dmColor below.
        if ((GetPublicField(ZEP_DM_FIELD(dmFields)) & DM_COLOR) == 0 || !HoldsPublicField(ZEP_DM_FIELD(dmColor)))
            return 0;
        bool bColorFeature = m_pConfigurator != nullptr && m_pConfigurator->GetEnabledCapability(ctColorMode) != nullptr;
        // Undoes the shift made on writing, so dmColor 2 gives mode 1. Without a colour feature
        // PutFeature always writes 2, which says nothing about the choice, so the record answers.
        StoreU16(p, 0, bColorFeature ? m_pDevMode->dmColor - 1 : rec.U16(UNI(iGrayMode)));
        StoreU16(p, 2, rec.U8(UNI(jBlackOptimization)));
        break;
    }
    case ctCoverPage:
        GetCoverPage(rec, p);
        break;
    case ctDuplex:
    case ctDuplexManual: {
        CapabilityType id = static_cast<CapabilityType>(row.nId);
        int nValue = rec.I16(id == ctDuplexManual ? UNI(iManualDuplex) : UNI(iHardwareDuplex));
        bool bInCharge = GetDuplexFeatureId() == id;
        // Starts at zero so that the values stay defined if the base fills in nothing.
        WORD pair[2] = {};
        bool bPublic = CDevMode::GetFeatureData(id, pair, sizeof pair) != 0;
        // The record's own values the public duplex cannot say win.
        bool bOwn = nValue >= 4 || !bInCharge || !bPublic || (nValue == 3 && pair[0] == 0);
        // For the feature in charge, a record value of 1 beside a public 2 gives 2, so a change
        // made in the public DEVMODE is seen. A record value of 5 gives 5, and 3 beside a public 0
        // gives 3.
        StoreU16(p, 0, bOwn ? static_cast<unsigned int>(nValue) : pair[0]);
        StoreU16(p, 2, rec.U16(UNI(ReverseDuplex)));
        break;
    }
    case ctLayoutOptions: {
        // Read as signed, so a negative count is treated as no layout, just like 0.
        int nNup = rec.I16(UNI(iNup));
        int nPoster = rec.I16(UNI(iPoster));
        bool bBooklet = rec.I16(UNI(iBooklet)) != 0;
        bool bNup = nNup > 0;
        bool bPoster = nPoster > 0;
        // More than one held layout cannot be expressed as a single kind. All three fields at 1
        // give 3 here and therefore 0xFFFF below.
        int nHeld = (bBooklet ? 1 : 0) + (bNup ? 1 : 0) + (bPoster ? 1 : 0);
        unsigned int nKind = nHeld >= 2 || nNup >= 6 ? 0xFFFF : bBooklet ? 3 : bPoster ? 2 : bNup ? 1 : 0;
        StoreU16(p, kLayoutKind, nKind);
        rec.GetBookletFields(p);
        // Both counts are at least 1 in the block, even for a layout that is off: iPoster 0 is
        // reported as a count of 1.
        StoreU16(p, kLayoutPosterCount, nPoster < 1 ? 1 : nPoster);
        StoreU16(p, kLayoutNupCount, nNup > 0 ? nNup : 1);
        StoreU16(p, kLayoutNupLayout, rec.U16(UNI(iNupLayout)));
        StoreU16(p, kLayoutRightPage, rec.U8(UNI(bBookletPassOnTheRightPage)));
        break;
    }
    case ctScaling:
        rec.GetFitPaper(p);
        // iFitPage is tested first: when it is 0 the type is 1 whatever iER holds. Otherwise an
        // iER of 1 gives 0xFFFF and an iER of 0 gives 0.
        StoreU16(p, offsetof(ScalingBlock, wType),
                 rec.I16(UNI(iFitPage)) == 0 ? 1 : rec.I16(UNI(iER)) > 0 ? 0xFFFF : 0);
        StoreU16(p, offsetof(ScalingBlock, wPercent), rec.U16(UNI(iERRatio)));
        StoreU16(p, offsetof(ScalingBlock, wReserved4), rec.U8(UNI(jMinMargin)));
        StoreU16(p, offsetof(ScalingBlock, wReserved6), rec.U8(UNI(bAutoPaperSettings)));
        break;
    case ctOrientation:
        // The base fills the block first, and the record's mirror and rotation then replace its
        // second and third words. In the opposite order the base could overwrite them.
        if (CDevMode::GetFeatureData(ctOrientation, p, kOrientationBlock) == 0)
            return 0;
        StoreU16(p, 4, rec.U16(UNI(iMirror)));
        StoreU16(p, 2, rec.U16(UNI(iRotate)));
        break;
    case ctPaperSize:
        if (CDevMode::GetFeatureData(ctPaperSize, p, sizeof(PaperBlock)) == 0)
            return 0;
        // The block's reserved word carries the measuring unit, which comes from the record; the
        // other words are as the base left them. It is added last so the base cannot overwrite it.
        StoreU16(p, offsetof(PaperBlock, wReserved), rec.U16(UNI(IsMMInch)));
        break;
    case ctQuality: {
        unsigned int nResolution = rec.U16(UNI(iResolution));
        // The item has to match the public quality, the private resolution and the depth together.
        // If the public quality was changed on its own and no item has that combination, the
        // stored item value is reported instead.
        CCapabilityItem* pItem =
            m_pConfigurator != nullptr
                ? m_pConfigurator->FindItemById(ctQuality, L"PUBLIC=%u;PRIVATE=%u;BPP=%u",
                                                GetPublicField(ZEP_DM_FIELD(dmPrintQuality)), nResolution,
                                                rec.U16(UNI(sResBPP)))
                : nullptr;
        StoreU16(p, 0, pItem != nullptr ? static_cast<unsigned int>(pItem->GetIntValue()) : rec.U8(UNI(bResItemValue)));
        StoreU16(p, 2, rec.U8(UNI(bGlossyPrinting)));
        break;
    }
    case ctPrinterFonts:
        // The public part is no help here, since writing always sets it to DMTT_SUBDEV; the user's
        // choice is in the record.
        StoreU16(p, 0, rec.U16(UNI(iCheckFont)));
        break;
    default: {
        unsigned int n = rec.Get(row, p);
        return n == CFeatureRecord::kNotShared ? 0 : n;
    }
    }
    return row.cbBlock;
}

// AdjustmentLevels and AdjustmentColorMatching share one switch: the driver adjusts
// colours only while a choice or a level differs from the neutral settings.
void CDevModeUni::UpdateColorOptions(CFeatureRecord& rec)
{
    bool bNeutral = rec.U8(UNI(jColorSettingsRadio)) == 0;
    // Walks six consecutive 16-bit levels, at offsets 0 to 10 from iBrightness, and stops at the
    // first that is not 50. It relies on these fields lying side by side in UNIDEVMODE, so nothing
    // may be inserted between them. One level of 51 is enough to turn the adjustment on.
    for (int i = 0; i < 6 && bNeutral; ++i)
        bNeutral = rec.U16(static_cast<unsigned short>(UNI(iBrightness) + 2 * i)) == 50;
    rec.Set16(UNI(iColorOptions), bNeutral ? 0 : 1);
}

// CoverPage: the record keeps a front, a back and a front-and-back cover; the block
// names one of them.

void CDevModeUni::PutCoverPage(CFeatureRecord& rec, const BYTE* p)
{
    unsigned int nKind = LoadU16(p, offsetof(CoverPageBlock, wType));
    unsigned int nOption = LoadU16(p, offsetof(CoverPageBlock, wOption));
    for (unsigned int i = 0; i < 3; ++i) {
        const CoverFields& cover = kCovers[i];
        // The option marks which cover is chosen, so the other two are cleared. Kind 2 with option
        // 1 leaves front 0, back 1 and front-and-back 0; kind 0 clears all three.
        rec.Set8(cover.jOption, nKind == i + 1 ? nOption : 0);
        // The paper fields go to all three covers, not just the chosen one. Whichever cover
        // GetCoverPage picks, including the front one it uses when no option is set, it finds the
        // paper last written.
        rec.Set16(cover.sPaperType, LoadU16(p, offsetof(CoverPageBlock, wPaperType)));
        rec.Set16(cover.sPaperSource, LoadU16(p, offsetof(CoverPageBlock, wPaperSource)));
        rec.Set16(cover.sPaperSize, LoadU16(p, offsetof(CoverPageBlock, paper.wPaper)));
        rec.Set16(cover.sPaperWidth, LoadU16(p, offsetof(CoverPageBlock, paper.wWidth)));
        rec.Set16(cover.sPaperLength, LoadU16(p, offsetof(CoverPageBlock, paper.wLength)));
    }
}

void CDevModeUni::GetCoverPage(CFeatureRecord& rec, BYTE* p)
{
    // Cleared before the fields are stored, so that bytes this method does not set from offset 14
    // on hold zero instead of the caller's old contents.
    std::memset(p + 14, 0, sizeof(CoverPageBlock) - 14);
    unsigned int nKind = 0;
    // Searches from the last cover to the first, so front-and-back wins over back, and back over
    // front, if a record has several options set.
    for (unsigned int i = 3; i > 0 && nKind == 0; --i) {
        if (rec.U8(kCovers[i - 1].jOption) != 0)
            nKind = i;
    }
    // With no cover chosen, index 0 is used, which avoids an index of minus one and still reports
    // a paper.
    const CoverFields& cover = kCovers[nKind != 0 ? nKind - 1 : 0];
    StoreU16(p, offsetof(CoverPageBlock, wType), nKind);
    // Without a cover the option is reported as 1, not as the 0 that the record holds.
    StoreU16(p, offsetof(CoverPageBlock, wOption), nKind != 0 ? rec.U8(cover.jOption) : 1);
    StoreU16(p, offsetof(CoverPageBlock, wPaperType), rec.U16(cover.sPaperType));
    StoreU16(p, offsetof(CoverPageBlock, wPaperSource), rec.U16(cover.sPaperSource));
    StoreU16(p, offsetof(CoverPageBlock, paper.wPaper), rec.U16(cover.sPaperSize));
    StoreU16(p, offsetof(CoverPageBlock, paper.wLength), rec.U16(cover.sPaperLength));
    StoreU16(p, offsetof(CoverPageBlock, paper.wWidth), rec.U16(cover.sPaperWidth));
}
