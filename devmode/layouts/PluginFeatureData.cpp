// The feature data of the two plug-in DEVMODEs: every feature they keep in their core
// record and OEM block, the substitution table beside the buffer, and the public fields
// through the base.
#include "devmode/layouts/PluginDevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/layouts/PluginFeatureMap.h"
#include "model/Capability.h"

#include <cstdlib>
#include <cstring>

namespace {

// Translates between the feature blocks that callers exchange and the places where the values
// live: the OEM block, the core record, the public DEVMODE fields and a separately allocated
// table. A request finds its row by id in the layout's map; an id without a row goes to the base
// class, a plain row is moved by its offset, and a rule row runs through a switch or the shared
// rules of CFeatureRecord. Layout, duplex and orientation depend on one another, so some cases
// call the feature methods again, and their order of reading and writing matters.
#define OEM(field) offsetof(OEMDEV, field)
// PS and PCL offsets count from the same start as OEM, since one block is viewed both as the
// common form and as the plug-in's own.
#define PS(field) offsetof(OEMDEV_PS, field)
#define PCL(field) offsetof(OEMDEV_PCL, field)
// Offsets from the start of the core record, not of the OEM block. They belong in CoreRow entries
// and in the core offsets of the feature map; a ValueRow with such an offset would address the
// wrong record.
#define PSCORE(field) offsetof(PSDRVEXTRA, field)
#define PCLCORE(field) offsetof(UNIDRVEXTRA, field)

// A ValueRow names a field and its width in the record, while the caller's value is moved as 16
// bits whatever that width is. A RuleRow has no place of its own, just the block size that the
// caller must bring; its id needs a case in PutFeature and GetFeature or a rule in CFeatureRecord.
// The CMS macros at the end make forty rows: ZEP_CMS_ROWS(5), for instance, covers ctCMS01 + 5 to
// ctCMS01 + 9.
const FeatureRow kPsRows[] = {
    RuleRow(ctAdjustmentLevels, kAdjustmentLevelsBlock),
    RuleRow(ctAdjustmentColorMatching, sizeof(ColorMatchingBlock)),
    ValueRow(ctBannerSheet, OEM(iBannerSheet), 2),
    RuleRow(ctColorMode, kTwoWordBlock),
    ValueRow(ctColorCopies, OEM(dwColorCopy), 4),
    RuleRow(ctCoverPage, sizeof(CoverPageBlock)),
    ValueRow(ctDarkenText, PS(iDarkenText), 2),
    RuleRow(ctDuplex, kTwoWordBlock),
    RuleRow(ctDuplexManual, kTwoWordBlock),
    ValueRow(ctDuplexUnit, OEM(iDuplexUnit), 2),
    ValueRow(ctFinisher, PS(iOptFinisher), 2),
    RuleRow(ctFirstPage, kTwoWordBlock),
    RuleRow(ctLastPage, kTwoWordBlock),
    ValueRow(ctGrayCopies, OEM(dwGrayCopy), 4),
    RuleRow(ctJobAccounting, sizeof(JobAccountingBlock)),
    RuleRow(ctLayoutOptions, sizeof(LayoutOptionsBlock)),
    RuleRow(ctScaling, sizeof(ScalingBlock)),
    ValueRow(ctOffset, PS(bOffset), 2),
    ValueRow(ctOptionalHDD, OEM(iOptHDD), 2),
    RuleRow(ctOptionalTray, kOptionalTrayBlock),
    RuleRow(ctOrientation, kOrientationBlock),
    RuleRow(ctPaperSize, sizeof(PaperBlock)),
    RuleRow(ctPaperSource, kWordBlock),
    ValueRow(ctPreviewLayout, OEM(IsMMInch), 1),
    ValueRow(ctAllTextBlack, OEM(iAllTextBlack), 2),
    ValueRow(ctPrintDensity, PS(iPrintDensity), 2),
    RuleRow(ctPrintHold, sizeof(PrintHoldBlock)),
    CoreRow(ctPrintOrder, FeatureStore::Field, PSCORE(bReversePrint)),
    RuleRow(ctQuality, kTwoWordBlock),
    ValueRow(ctOutputBin, PS(iOutBin), 2),
    ValueRow(ctOptionalOutputBin, OEM(iOptionalOutBin), 2),
    ValueRow(ctOptionalInnerOutputBin, PS(bOptionalInnerOutBin), 1),
    ValueRow(ctFineEdgeTrapping, PS(jFineEdgeTrapping), 2),
    ValueRow(ctHighCoverageMode, PS(jHighCoverageMode), 2),
    RuleRow(ctStapler, kTwoWordBlock),
    ValueRow(ctTonerSave, OEM(iTonerSave), 2),
    RuleRow(ctTransparencySeparator, kTwoWordBlock),
    CoreRow(ctTrueTypeMode, FeatureStore::Minus3, PSCORE(iTTDLFmt)),
    RuleRow(ctPrinterFonts, kWordBlock),
    RuleRow(ctWatermark, sizeof(WatermarkBlock)),
    ValueRow(ctPrinterMemory, OEM(sPrinterMemory), 2),
    CoreRow(ctOutputOption, FeatureStore::Field, PSCORE(iDialect)),
    RuleRow(ctAvailableMemory, kAvailableMemoryBlock),
    ValueRow(ctOutputProtocol, PS(iOutputProtocol), 2),
    ValueRow(ctJobTimeout, PS(iJobTimeout), 2),
    ValueRow(ctWaitTimeout, PS(iWaitTimeout), 2),
    ValueRow(ctMaxFontSize, PS(iMaxFontSize), 2),
    ValueRow(ctMinFontSize, PS(iMinFontSize), 2),
    CoreRow(ctErrorHandler, FeatureStore::BitOn, PSCORE(dwFlags), 0x2),
    CoreRow(ctNegativeOutput, FeatureStore::BitOn, PSCORE(dwFlags), 0x10),
    ValueRow(ctSendCTRLDBefore, PS(iCTRLDBefore), 2),
    ValueRow(ctSendCTRLDAfter, PS(iCTRLDAfter), 2),
    ValueRow(ctConvertGrayText, PS(iConvertText), 2),
    ValueRow(ctConvertGrayGraphics, PS(iConvertGraphics), 2),
    ValueRow(ctAddEuroCurrency, PS(iAddEuro), 2),
    ValueRow(ctPassThrough, PS(iPassThrough), 2),
    RuleRow(ctPageColorMono, kPageColorMonoBlock),
    CoreRow(ctPostScriptLanguage, FeatureStore::Field, PSCORE(iPSLevel)),
    RuleRow(ctHolePunching, kTwoWordBlock),
    ValueRow(ctBookletFinishing, PS(bBookletFinishing), 1),
    ValueRow(ctOptionalHolePunch, OEM(sOptPunch), 2),
    ValueRow(ctHalftoneScreen, PS(iHalftoneScreen), 1),
    ValueRow(ctSkipBlankPages, PS(bSkipBlankPages), 1),
    RuleRow(ctPrintMode, sizeof(PrintModeBlock)),
    ValueRow(ctSortOptions, PS(bSortOptions), 1),
    RuleRow(ctManualMargin, kManualMarginBlock),
    RuleRow(ctCopySetNumbering, kCopySetNumberingBlock),
    ValueRow(ctDriverTonerSave, PS(jDrvTonerSave), 1),
    RuleRow(ctSpecialPages, 2480),
    ValueRow(ctMultiBinMode, PS(bMultiBinMode), 1),
    ValueRow(ctMailBox, PS(bOptMailBox), 1),
    RuleRow(ctPreviewDevice, kTwoWordBlock),
    RuleRow(ctEcoPrinting, sizeof(EcoPrintingBlock)),
    ValueRow(ctJobEncryption, PS(bPDLEncryption), 1),
    ValueRow(ctRAMDisk, PS(sRAMSize), 2),
    ValueRow(ctInternalUSBMemory, PS(sInternalUSBSize), 2),
    ValueRow(ctEcoPrintingPreview, PS(bEcoPreview), 1),
    ValueRow(ctFineEdge, PS(jFineEdge), 1),
    ValueRow(ctFineTrapping, PS(jFineTrapping), 1),
    ValueRow(ctEcoPrintingConfirm, PS(bEcoPrintingConfirm), 1),
    ValueRow(ctEMFSpooling, PS(bEMFSpooling), 1),
    ValueRow(ctFreshline, PS(bFreshline), 1),
    ValueRow(ctStatora, PS(bStatora), 1),
    ValueRow(ctAMPVCollector, PS(bAMPVCollector), 1),
    ValueRow(ctAutoConfiguration, PS(bAutoConfiguration), 1),
#define ZEP_CMS_ROW(n) RuleRow(static_cast<CapabilityType>(ctCMS01 + (n)), kWordBlock)
#define ZEP_CMS_ROWS(n) ZEP_CMS_ROW(n), ZEP_CMS_ROW(n + 1), ZEP_CMS_ROW(n + 2), ZEP_CMS_ROW(n + 3), ZEP_CMS_ROW(n + 4)
    ZEP_CMS_ROWS(0), ZEP_CMS_ROWS(5), ZEP_CMS_ROWS(10), ZEP_CMS_ROWS(15),
    ZEP_CMS_ROWS(20), ZEP_CMS_ROWS(25), ZEP_CMS_ROWS(30), ZEP_CMS_ROWS(35),
};

// The same feature can live elsewhere than in the PostScript table: ctTrueTypeMode is a core field
// there and an OEM word here. Features without a row in this table, such as ctErrorHandler, fall
// through to the base class.
const FeatureRow kPclRows[] = {
    RuleRow(ctAdjustmentLevels, kAdjustmentLevelsBlock),
    RuleRow(ctAdjustmentColorMatching, sizeof(ColorMatchingBlock)),
    ValueRow(ctBannerSheet, OEM(iBannerSheet), 2),
    RuleRow(ctColorMode, kTwoWordBlock),
    ValueRow(ctColorCopies, OEM(dwColorCopy), 4),
    RuleRow(ctCoverPage, sizeof(CoverPageBlock)),
    ValueRow(ctDarkenText, PCL(iDarkenText), 2),
    RuleRow(ctDuplex, kTwoWordBlock),
    RuleRow(ctDuplexManual, kTwoWordBlock),
    ValueRow(ctDuplexUnit, OEM(iDuplexUnit), 2),
    ValueRow(ctFinisher, PCL(iOptFinisher), 2),
    RuleRow(ctFirstPage, kTwoWordBlock),
    RuleRow(ctLastPage, kTwoWordBlock),
    ValueRow(ctGrayCopies, OEM(dwGrayCopy), 4),
    RuleRow(ctJobAccounting, sizeof(JobAccountingBlock)),
    RuleRow(ctLayoutOptions, sizeof(LayoutOptionsBlock)),
    RuleRow(ctScaling, sizeof(ScalingBlock)),
    ValueRow(ctOffset, PCL(bOffset), 2),
    ValueRow(ctOptionalHDD, OEM(iOptHDD), 2),
    RuleRow(ctOptionalTray, kOptionalTrayBlock),
    RuleRow(ctOrientation, kOrientationBlock),
    RuleRow(ctOutputForm, kOutputFormBlock),
    RuleRow(ctOverlay, kOverlayBlock),
    RuleRow(ctPaperSize, sizeof(PaperBlock)),
    RuleRow(ctPaperSource, kWordBlock),
    ValueRow(ctPreviewLayout, OEM(IsMMInch), 1),
    ValueRow(ctAllTextBlack, OEM(iAllTextBlack), 2),
    ValueRow(ctPrintDensity, PCL(iPrintDensity), 2),
    RuleRow(ctPrintHold, sizeof(PrintHoldBlock)),
    CoreRow(ctPrintOrder, FeatureStore::Field, PCLCORE(bReversePrint)),
    RuleRow(ctQuality, kTwoWordBlock),
    ValueRow(ctRasterCompression, PCL(iRasterCompression), 2),
    ValueRow(ctOutputBin, PCL(iOutBin), 2),
    ValueRow(ctOptionalOutputBin, OEM(iOptionalOutBin), 2),
    ValueRow(ctOptionalInnerOutputBin, PCL(bOptionalInnerOutBin), 1),
    ValueRow(ctFineEdgeTrapping, PCL(jFineEdgeTrapping), 2),
    RuleRow(ctStapler, kTwoWordBlock),
    ValueRow(ctTonerSave, OEM(iTonerSave), 2),
    RuleRow(ctTransparencySeparator, kTwoWordBlock),
    ValueRow(ctTrueTypeMode, PCL(iTTMode), 2),
    RuleRow(ctPrinterFonts, kWordBlock),
    RuleRow(ctWatermark, sizeof(WatermarkBlock)),
    ValueRow(ctPrinterMemory, OEM(sPrinterMemory), 2),
    RuleRow(ctPageColorMono, kPageColorMonoBlock),
    RuleRow(ctHolePunching, kTwoWordBlock),
    ValueRow(ctBookletFinishing, PCL(bBookletFinishing), 1),
    ValueRow(ctOptionalHolePunch, OEM(sOptPunch), 2),
    ValueRow(ctHalftoneScreen, PCL(iHalftoneScreen), 1),
    ValueRow(ctSkipBlankPages, PCL(bSkipBlankPages), 1),
    RuleRow(ctPrintMode, sizeof(PrintModeBlock)),
    ValueRow(ctSortOptions, PCL(bSortOptions), 1),
    RuleRow(ctManualMargin, kManualMarginBlock),
    RuleRow(ctCopySetNumbering, kCopySetNumberingBlock),
    ValueRow(ctDriverTonerSave, PCL(jDrvTonerSave), 1),
    ValueRow(ctMultiBinMode, PCL(bMultiBinMode), 1),
    ValueRow(ctMailBox, PCL(bOptMailBox), 1),
    RuleRow(ctPreviewDevice, kTwoWordBlock),
    ValueRow(ctGraphicsMode, PCL(iGraphicMode), 2),
    CoreRow(ctPrintOptimizations, FeatureStore::BitOff, PCLCORE(dwFlags), 0x2),
    RuleRow(ctEcoPrinting, sizeof(EcoPrintingBlock)),
    ValueRow(ctJobEncryption, PCL(bPDLEncryption), 1),
    ValueRow(ctRAMDisk, PCL(sRAMSize), 2),
    ValueRow(ctInternalUSBMemory, PCL(sInternalUSBSize), 2),
    ZEP_CMS_ROWS(0), ZEP_CMS_ROWS(5), ZEP_CMS_ROWS(10), ZEP_CMS_ROWS(15),
    ZEP_CMS_ROWS(20), ZEP_CMS_ROWS(25), ZEP_CMS_ROWS(30), ZEP_CMS_ROWS(35),
#undef ZEP_CMS_ROWS
#undef ZEP_CMS_ROW
};

// The fields that both OEM forms hold, under the same names.
template <class Oem>
RecordFields OemFields()
{
    // Starts with every field marked as absent, so a field that one form lacks stays absent unless
    // PsFields or PclFields adds it.
    RecordFields f = NoRecordFields();
    f.iBrightness = OEM(iBrightness);
    f.jColorSettingsRadio = OEM(jColorSettingsRadio);
    f.iRGBColor = OEM(iRGBColor);
    f.jRegionalTable = OEM(jRegionalTable);
    // Fields behind the common part are taken from the template's structure, because their offset
    // depends on the form. Using OEM is right just for fields of the common part.
    f.iRGBColorSimulator = offsetof(Oem, iRGBColorSimulator);
    f.UcsFileName = offsetof(Oem, UcsFileName);
    f.sFirstPaperSource = OEM(sFirstPaperSource);
    f.sFirstPaperType = OEM(sFirstPaperType);
    f.sLastPaperSource = OEM(sLastPaperSource);
    f.sLastPaperType = OEM(sLastPaperType);
    f.JobAccountUserID = OEM(JobAccountUserID);
    f.JobAccountPassword = OEM(JobAccountPassword);
    f.sLDAPPermission = OEM(sLDAPPermission);
    f.bEncryption = offsetof(Oem, bEncryption);
    f.iBooklet = OEM(iBooklet);
    f.iPoster = OEM(iPoster);
    f.iNupBorder = OEM(iNupBorder);
    f.iPosterOverlap = OEM(iPosterOverlap);
    f.bFoldMethod = offsetof(Oem, bFoldMethod);
    f.bSheetsPerSide = offsetof(Oem, bSheetsPerSide);
    f.bNoneReducedBooklet = offsetof(Oem, bNoneReducedBooklet);
    f.wBookletGutter = offsetof(Oem, wBookletGutter);
    f.iBookletNup = offsetof(Oem, iBookletNup);
    f.IsMMInch = OEM(IsMMInch);
    // A width, not an offset. It agrees with the one-byte row of ctPreviewLayout.
    f.cbIsMMInch = 1;
    f.iFitPage = OEM(iFitPage);
    f.iFitPagePaper = OEM(iFitPagePaper);
    f.sFitPagePaperWidth = OEM(sFitPagePaperWidth);
    f.sFitPagePaperLength = OEM(sFitPagePaperLength);
    f.FitPagePaperName = OEM(FitPagePaperName);
    f.bOptTray = offsetof(Oem, bOptTray);
    f.sDefaultSource = offsetof(Oem, sDefaultSource);
    f.bShortEdgeFeed = offsetof(Oem, bShortEdgeFeed);
    f.iJobRetention = OEM(iJobRetention);
    f.cUserId = OEM(cUserId);
    f.cJobName = OEM(cJobName);
    f.cPrintingTime = OEM(cPrintingTime);
    f.cSecurePassword = OEM(cSecurePassword);
    f.wUserBoxIndex = offsetof(Oem, wUserBoxIndex);
    f.bGlossyPrinting = offsetof(Oem, bGlossyPrinting);
    f.Lumatik = OEM(Lumatik);
    f.iStaple = OEM(iStaple);
    f.bStaplePosition = offsetof(Oem, bStaplePosition);
    f.iOhp = OEM(iOhp);
    f.iOhpSpTray = OEM(iOhpSpTray);
    f.iWaterSize = OEM(iWaterSize);
    f.iWaterAngle = OEM(iWaterAngle);
    f.WaterFirstPage = OEM(WaterFirstPage);
    f.WaterColor = OEM(WaterColor);
    f.lfWeight = OEM(lfWeight);
    f.lfItalic = OEM(lfItalic);
    f.cWaterTextEx = OEM(cWaterTextEx);
    f.WaterStrFaceName = OEM(WaterStrFaceName);
    f.bWaterCharset = offsetof(Oem, bWaterCharset);
    f.bPageColorMono = OEM(bPageColorMono);
    f.strPageColorMono = OEM(strPageColorMono);
    f.sHole = offsetof(Oem, sHole);
    f.bHolePosition = offsetof(Oem, bHolePosition);
    f.bMarginMode = offsetof(Oem, bMarginMode);
    f.bCopySetNumberPosition = offsetof(Oem, bCopySetNumberPosition);
    f.bEcoType = offsetof(Oem, bEcoType);
    f.bEcoDeviceStatus = offsetof(Oem, bEcoDeviceStatus);
    f.cEcoPassword = offsetof(Oem, cEcoPassword);
    return f;
}

RecordFields PsFields()
{
    // Adds what the PostScript form alone holds.
    RecordFields f = OemFields<OEMDEV_PS>();
    f.bCMYKbypass = PS(bCMYKbypass);
    f.bAutoPaperSettings = PS(bAutoPaperSettings);
    f.SpecialPages = PS(SpecialPages);
    f.SpecialPagesEx = PS(SpecialPagesEx);
    // A feature id among offsets; it names the feature and not a place in the record.
    f.languageLevelFeature = ctPostScriptLanguage;
    return f;
}

RecordFields PclFields()
{
    // Adds the output file and overlay fields, which the PostScript form has no counterpart for in
    // this map.
    RecordFields f = OemFields<OEMDEV_PCL>();
    f.OutputFileName = PCL(PrnOutputFileName);
    f.iOutPut = PCL(iOutPut);
    f.ovrLoadCreate = PCL(ovrLoadCreate);
    f.bQueryOvly = PCL(bQueryOvly);
    f.ovrFileName = PCL(ovrFileName);
    return f;
}

// Compared with dmDriverVersion. Below it, PutLayout and GetLayout leave the border, direction and
// booklet words alone.
constexpr WORD kNupDriverVersion = 0x0600;

// These offsets are into the caller's block, not into the stored record.
constexpr size_t kLayoutKind = offsetof(LayoutOptionsBlock, wType);
constexpr size_t kLayoutNupCount = offsetof(LayoutOptionsBlock, wNupCount);
constexpr size_t kLayoutNupLayout = offsetof(LayoutOptionsBlock, wNupLayout);
constexpr size_t kLayoutPosterCount = offsetof(LayoutOptionsBlock, wPosterCount);
// PutLayout stores this word as the core record's booklet flags, and GetLayout brings it back
// unchanged.
constexpr size_t kLayoutBookletFlags = offsetof(LayoutOptionsBlock, wBookletRightPage);

// The N-up page order as the system driver's direction bit; order 4 shares bit 2.
unsigned int NupDirection(unsigned int nOrder)
{
    // Orders 0 to 3 give 1, 2, 4 and 8, and order 4 gives 4 again. The direction alone therefore
    // can't tell order 2 from order 4, and GetLayout needs the orientation to separate them.
    if (nOrder == 4)
        return 1u << 2;
    // A shift by 32 or more is undefined for a 32-bit value, so such an order yields no direction
    // bit.
    return nOrder < 32 ? 1u << nOrder : 0;
}

unsigned int LowestBit(unsigned int n)
{
    // Gives the index of the lowest set bit: 8 gives 3, and 12 gives 2. Zero comes back both for
    // bit 0 and for an empty value, which suits GetLayout, where either means order 0.
    unsigned int i = 0;
    // The range is tested before the shift, so the shift count stays below 32.
    while (i < 32 && (n & (1u << i)) == 0)
        ++i;
    return i < 32 ? i : 0;
}

} // namespace

// The values are positional and must follow the member order of PluginFeatureMap. kNoField stands
// where this form lacks a field, here the rotation, which PostScript keeps as bits of dwFlags. The
// last two entries are the paper id that the public part carries for a custom size and the
// PostScript switch.
const PluginFeatureMap kPsFeatureMap = {
    kPsRows,
    sizeof kPsRows / sizeof kPsRows[0],
    PsFields(),
    PS(jBlackOptimization),
    PS(bEnhBooklet),
    kNoField,
    PS(dwAvailableMemory),
    PSCORE(dwFlags),
    PSCORE(iLayout),
    PSCORE(dwNupDirection),
    PSCORE(dwNupBorderFlags),
    PSCORE(dwBookletFlags),
    PSCORE(csdata),
    32767,
    true,
};

// Here the enhanced booklet, the available memory and the custom size record are absent, and the
// rotation has a field of its own. Code that uses one of these entries has to test for kNoField or
// be reached for PostScript alone.
const PluginFeatureMap kPclFeatureMap = {
    kPclRows,
    sizeof kPclRows / sizeof kPclRows[0],
    PclFields(),
    PCL(jBlackOptimization),
    kNoField,
    PCL(iRotate),
    kNoField,
    PCLCORE(dwFlags),
    PCLCORE(iLayout),
    PCLCORE(dwNupDirection),
    PCLCORE(dwNupBorderFlags),
    PCLCORE(dwBookletFlags),
    kNoField,
    256,
    false,
};

// Feature data

unsigned int CPluginDevMode::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    // Comes before everything else, so a read-only object refuses the substitution table and size
    // queries for writing too.
    if (m_bReadOnly)
        return 0;
    // The table has no fixed size and no row, so it must be taken out before the lookup.
    if (id == ctSubstitutionTable)
        return SetSubstitutionTable(pData, cb);
    const PluginFeatureMap& map = *m_layout.pFeatures;
    const FeatureRow* pRow = FindFeatureRow(map.pRows, map.nRows, id);
    if (pRow == nullptr)
        return CDevMode::SetFeatureData(id, pData, cb);
    // AvailableMemory takes only its memory value.
    unsigned int cbBlock = id == ctAvailableMemory ? 4 : pRow->cbBlock;
    // Nothing is stored here; the result tells the size that is needed. A stored block returns its
    // size as well, so a caller knows that a short block was refused by the result being greater
    // than cb.
    if (pData == nullptr || cb < cbBlock)
        return cbBlock;
    // Follows the size answer, so the sizes can be asked for even when the object has no OEM
    // block.
    if (m_pOemDev == nullptr)
        return 0;
    return SlotGuard(0u, [&] { return PutFeature(*pRow, static_cast<BYTE*>(pData)); });
}

unsigned int CPluginDevMode::GetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    // Reading has no read-only test, here or further down.
    if (id == ctSubstitutionTable)
        return GetSubstitutionTable(pData, cb);
    const PluginFeatureMap& map = *m_layout.pFeatures;
    const FeatureRow* pRow = FindFeatureRow(map.pRows, map.nRows, id);
    if (pRow == nullptr)
        return CDevMode::GetFeatureData(id, pData, cb);
    // The full block is required, also for ctAvailableMemory: writing accepts 4 bytes, but reading
    // fills two 32-bit values.
    if (pData == nullptr || cb < pRow->cbBlock)
        return pRow->cbBlock;
    if (m_pOemDev == nullptr)
        return 0;
    return SlotGuard(0u, [&] { return GetFeature(*pRow, static_cast<BYTE*>(pData)); });
}

// Expects a block already checked for size and an existing OEM block, and returns the bytes taken
// or 0. The cases written out here reach into public fields or several places; the other rules go
// to CFeatureRecord through the default case.
unsigned int CPluginDevMode::PutFeature(const FeatureRow& row, BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    CFeatureRecord rec(this, reinterpret_cast<BYTE*>(m_pOemDev), m_pPrivate, map.fields);
    if (row.store != FeatureStore::Rule) {
        // One-word transfer for plain rows: the row's store kind and width decide how the value
        // enters the field.
        rec.PutValue(row, LoadU16(p, 0));
        return row.cbBlock;
    }
    switch (row.nId) {
    case ctAdjustmentLevels:
        rec.PutLevels(p);
        break;
    case ctAdjustmentColorMatching:
        rec.PutColorMatching(p);
        break;
    case ctColorMode: {
        // The two words are copied because the base takes a writable pointer, while the caller's
        // block should stay as it is.
        WORD pair[2];
        std::memcpy(pair, p, sizeof pair);
        CDevMode::SetFeatureData(ctColorMode, pair, sizeof pair);
        // The second word carries the black optimization, of which one byte is kept: 0x0101 is
        // stored as 1.
        rec.Set8(map.jBlackOptimization, LoadU8(p, 2));
        break;
    }
    // These fields lie in the common part of the OEM block, so one case serves both plug-ins
    // without the feature map.
    case ctCoverPage:
        rec.Set16(OEM(sCoverType), LoadU16(p, offsetof(CoverPageBlock, wType)));
        rec.Set16(OEM(sCoverOpt), LoadU16(p, offsetof(CoverPageBlock, wOption)));
        rec.Set16(OEM(sCoverPaperType), LoadU16(p, offsetof(CoverPageBlock, wPaperType)));
        rec.Set16(OEM(sCoverPaperSource), LoadU16(p, offsetof(CoverPageBlock, wPaperSource)));
        rec.Set16(OEM(sCoverPaperSize), LoadU16(p, offsetof(CoverPageBlock, paper.wPaper)));
        rec.Set16(OEM(sCoverPaperLength), LoadU16(p, offsetof(CoverPageBlock, paper.wLength)));
        rec.Set16(OEM(sCoverPaperWidth), LoadU16(p, offsetof(CoverPageBlock, paper.wWidth)));
        break;
    case ctDuplex:
    case ctDuplexManual:
        PutDuplex(rec, static_cast<CapabilityType>(row.nId), p);
        break;
    case ctLayoutOptions:
        PutLayout(rec, p);
        break;
    case ctScaling: {
        rec.PutFitPaper(p);
        unsigned int nKind = LoadU16(p, offsetof(ScalingBlock, wType));
        // Type 1 stores the given percentage, type 0 stores 100 and anything else stores 25. With
        // a percentage of 70 the three results are 70, 100 and 25. The 25 serves as a value other
        // than 100, which GetFeature tests for when iFitPage is not zero.
        if (HoldsPublicField(ZEP_DM_FIELD(dmScale))) {
            m_pDevMode->dmScale = static_cast<short>(nKind == 1 ? LoadU16(p, offsetof(ScalingBlock, wPercent))
                                                     : nKind == 0 ? 100
                                                                  : 25);
            // The field bit tells readers of the public part that dmScale is valid.
            m_pDevMode->dmFields |= DM_SCALE;
        }
        // Present in the PostScript map alone; the PCL form drops this word.
        if (map.fields.bAutoPaperSettings != kNoField)
            rec.Set8(map.fields.bAutoPaperSettings, LoadU8(p, offsetof(ScalingBlock, wReserved6)));
        break;
    }
    case ctOrientation: {
        WORD orientation[3];
        std::memcpy(orientation, p, sizeof orientation);
        // The base takes the public orientation first; the rotation and the third word are then
        // put into the private records.
        CDevMode::SetFeatureData(ctOrientation, orientation, sizeof orientation);
        unsigned int nRotation = LoadU16(p, 2);
        if (map.bPostScript) {
            // The three bits are cleared before they are set anew, otherwise an earlier rotation
            // would survive next to the new one.
            unsigned int nFlags = LoadU32(m_pPrivate, map.offFlags) & ~(0x4u | 0x200u | 0x2000000u);
            if (LoadU16(p, 4) != 0)
                nFlags |= 0x4;
            // There is no room for the angle itself: 180 has its own bit, and any other angle sets
            // the common one. So 90 and 270 are stored alike and read back as 0xFFFF, which stores
            // the same bit when it is written again.
            if (nRotation == 180)
                nFlags |= 0x200;
            else if (nRotation != 0)
                nFlags |= 0x2000000;
            StoreU32(m_pPrivate, map.offFlags, nFlags);
        } else {
            // The PCL form keeps the angle as given, so 90 reads back as 90. The third word isn't
            // stored and reads back as 0.
            rec.Set16(map.iRotate, nRotation);
        }
        break;
    }
    case ctPaperSize:
        PutPaperSize(rec, p);
        break;
    case ctQuality: {
        unsigned int nValue = LoadU16(p, 0);
        // The item supplies the public resolution that belongs to this quality value. Without a
        // configurator or a matching item, the private value is still stored and the public fields
        // keep what they had.
        CCapabilityItem* pItem =
            m_pConfigurator != nullptr ? m_pConfigurator->FindItemById(ctQuality, L"VALUE=%u", nValue) : nullptr;
        rec.Set16(OEM(iResolution), nValue);
        rec.Set8(map.fields.bGlossyPrinting, LoadU8(p, 2));
        if (pItem != nullptr) {
            int nQuality = pItem->GetIntParam(L"PUBLIC");
            int nYResolution = pItem->GetIntParam(L"YRESOLUTION");
            if (HoldsPublicField(ZEP_DM_FIELD(dmPrintQuality))) {
                m_pDevMode->dmPrintQuality = static_cast<short>(nQuality);
                m_pDevMode->dmFields |= DM_PRINTQUALITY;
            }
            if (HoldsPublicField(ZEP_DM_FIELD(dmYResolution))) {
                // An item with zero YRESOLUTION has equal resolution both ways: PUBLIC 600 with 0
                // gives 600, with 1200 it gives 1200.
                m_pDevMode->dmYResolution = static_cast<short>(nYResolution != 0 ? nYResolution : nQuality);
                m_pDevMode->dmFields |= DM_YRESOLUTION;
            }
        }
        break;
    }
    case ctPrinterFonts: {
        // The base counts this setting two higher than the feature block does, so 1 goes down as 3
        // and GetFeature takes the 2 off again.
        WORD w = static_cast<WORD>(LoadU16(p, 0) + 2);
        CDevMode::SetFeatureData(ctPrinterFonts, &w, kWordBlock);
        break;
    }
    case ctAvailableMemory:
        // The second value of the block is worked out from the printer memory when it is read, so
        // there is nothing to store for it. The result is the 4 bytes that SetFeatureData asked
        // for, not the row's block size.
        rec.Set32(map.dwAvailableMemory, LoadU32(p, 0));
        return 4;
    default: {
        // The kNotShared mark is turned into 0, because the caller would take it for a block size.
        unsigned int n = rec.Put(row, p);
        return n == CFeatureRecord::kNotShared ? 0 : n;
    }
    }
    return row.cbBlock;
}

// The counterpart of PutFeature, with the same preconditions. Where the base supplies part of a
// block, it runs first and the private values are then laid over its result; if it fails, the
// feature fails.
unsigned int CPluginDevMode::GetFeature(const FeatureRow& row, BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    CFeatureRecord rec(this, reinterpret_cast<BYTE*>(m_pOemDev), m_pPrivate, map.fields);
    if (row.store != FeatureStore::Rule) {
        StoreU16(p, 0, rec.GetValue(row));
        return row.cbBlock;
    }
    switch (row.nId) {
    case ctAdjustmentLevels:
        return rec.GetLevels(p);
    case ctAdjustmentColorMatching:
        return rec.GetColorMatching(p);
    case ctColorMode:
        if (CDevMode::GetFeatureData(ctColorMode, p, kTwoWordBlock) == 0)
            return 0;
        // Replaces whatever the base put into the second word, as that word belongs to the private
        // field.
        StoreU16(p, 2, rec.U8(map.jBlackOptimization));
        break;
    case ctCoverPage:
        // Clears the parts of the block that none of the stores below fill, so the caller's old
        // bytes don't pass for settings.
        std::memset(p, 0, sizeof(CoverPageBlock));
        StoreU16(p, offsetof(CoverPageBlock, wType), rec.U16(OEM(sCoverType)));
        StoreU16(p, offsetof(CoverPageBlock, wOption), rec.U16(OEM(sCoverOpt)));
        StoreU16(p, offsetof(CoverPageBlock, wPaperType), rec.U16(OEM(sCoverPaperType)));
        StoreU16(p, offsetof(CoverPageBlock, wPaperSource), rec.U16(OEM(sCoverPaperSource)));
        StoreU16(p, offsetof(CoverPageBlock, paper.wPaper), rec.U16(OEM(sCoverPaperSize)));
        StoreU16(p, offsetof(CoverPageBlock, paper.wLength), rec.U16(OEM(sCoverPaperLength)));
        StoreU16(p, offsetof(CoverPageBlock, paper.wWidth), rec.U16(OEM(sCoverPaperWidth)));
        break;
    case ctDuplex:
    case ctDuplexManual:
        return GetDuplex(rec, static_cast<CapabilityType>(row.nId), p);
    case ctLayoutOptions:
        GetLayout(rec, p);
        break;
    case ctScaling: {
        rec.GetFitPaper(p);
        // The cast restores the sign of the 16-bit public field.
        int nScale = static_cast<short>(GetPublicField(ZEP_DM_FIELD(dmScale)));
        // With iFitPage 0 the type is 1 at any scale. Otherwise a scale of 100 gives 0 and any
        // other one, such as the 25 that PutFeature stores, gives 0xFFFF.
        StoreU16(p, offsetof(ScalingBlock, wType), rec.I16(OEM(iFitPage)) == 0 ? 1 : nScale == 100 ? 0 : 0xFFFF);
        StoreU16(p, offsetof(ScalingBlock, wPercent), nScale);
        StoreU16(p, offsetof(ScalingBlock, wReserved4), 0);
        StoreU16(p, offsetof(ScalingBlock, wReserved6),
                 map.fields.bAutoPaperSettings != kNoField ? rec.U8(map.fields.bAutoPaperSettings) : 0);
        break;
    }
    case ctOrientation:
        if (CDevMode::GetFeatureData(ctOrientation, p, kOrientationBlock) == 0)
            return 0;
        if (map.bPostScript) {
            unsigned int nFlags = LoadU32(m_pPrivate, map.offFlags);
            // The same bit that PutFeature sets for a nonzero third word, brought back as 1
            // whatever that word was.
            StoreU16(p, 4, (nFlags & 0x4) != 0 ? 1 : 0);
            // Any rotation but 180 reads back as the mark of a rotated page.
            StoreU16(p, 2, (nFlags & 0x2000000) != 0 ? 0xFFFF : (nFlags & 0x200) != 0 ? 180 : 0);
        } else {
            StoreU16(p, 2, rec.U16(map.iRotate));
            StoreU16(p, 4, 0);
        }
        break;
    case ctPaperSize:
        if (CDevMode::GetFeatureData(ctPaperSize, p, sizeof(PaperBlock)) == 0)
            return 0;
        // The user's paper is returned just while the public part still carries the custom id. If
        // the public field names another paper, that one stands and iPaperSize is ignored.
        if (m_pDevMode->dmPaperSize == map.nCustomPaper)
            StoreU16(p, offsetof(PaperBlock, wPaper), rec.U16(OEM(iPaperSize)));
        // The unit comes along for the reader; PutPaperSize doesn't store it, ctPreviewLayout
        // does.
        StoreU16(p, offsetof(PaperBlock, wReserved), rec.U8(map.fields.IsMMInch));
        break;
    case ctQuality: {
        unsigned int nResolution = rec.U16(OEM(iResolution));
        // The item has to match both public resolution fields and the private value. If the public
        // fields have changed since, no item may match, and the stored resolution is returned as
        // it is.
        CCapabilityItem* pItem =
            m_pConfigurator != nullptr
                ? m_pConfigurator->FindItemById(ctQuality, L"PUBLIC=%u;YRESOLUTION=%u;VALUE=%u",
                                                GetPublicField(ZEP_DM_FIELD(dmPrintQuality)),
                                                GetPublicField(ZEP_DM_FIELD(dmYResolution)), nResolution)
                : nullptr;
        StoreU16(p, 0, pItem != nullptr ? static_cast<unsigned int>(pItem->GetIntValue()) : nResolution);
        StoreU16(p, 2, rec.U8(map.fields.bGlossyPrinting));
        break;
    }
    case ctPrinterFonts:
        if (CDevMode::GetFeatureData(ctPrinterFonts, p, kWordBlock) == 0)
            return 0;
        StoreU16(p, 0, LoadU16(p, 0) - 2);
        break;
    case ctAvailableMemory: {
        // Stays 0 if the read fails, which makes the second value 0 as well.
        WORD wMemory = 0;
        GetFeatureData(ctPrinterMemory, &wMemory, kWordBlock);
        StoreU32(p, 0, rec.U32(map.dwAvailableMemory));
        // Moves the printer memory up by 20 bits, from megabytes to bytes: 64 becomes 67108864.
        // The cast comes first so that the shift is done on an unsigned value.
        StoreU32(p, 4, static_cast<unsigned int>(wMemory) << 20);
        break;
    }
    default: {
        unsigned int n = rec.Get(row, p);
        return n == CFeatureRecord::kNotShared ? 0 : n;
    }
    }
    return row.cbBlock;
}

// Duplex: while a booklet is on, the public duplex follows the booklet and the private
// field keeps the user's choice.

void CPluginDevMode::PutDuplex(CFeatureRecord& rec, CapabilityType id, const BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    WORD pair[2] = { static_cast<WORD>(LoadU16(p, 0)), static_cast<WORD>(LoadU16(p, 2)) };
    if (id == ctDuplexManual) {
        // The hardware choice in iHardwareDuplex is left alone, so it is still there when manual
        // duplex is given up.
        rec.Set16(OEM(iManualDuplex), pair[0]);
        pair[0] = 0;   // the public part prints one-sided
    } else {
        // The choice is saved before pair[0] may be replaced, since GetDuplex returns this field
        // while a booklet is on. With iBooklet set and a choice of 0, the private field gets 0 and
        // the base gets 1. An enhanced booklet passes 2 to the base.
        rec.Set16(OEM(iHardwareDuplex), pair[0]);
        if (rec.I16(OEM(iBooklet)) != 0)
            pair[0] = 1;
        else if (map.bEnhBooklet != kNoField && rec.U8(map.bEnhBooklet) != 0)
            pair[0] = 2;
    }
    CDevMode::SetFeatureData(id, pair, sizeof pair);
    // The second word is taken from the block again and kept privately, and it is this copy that
    // GetDuplex reports.
    rec.Set16(OEM(ReverseDuplex), LoadU16(p, 2));
}

unsigned int CPluginDevMode::GetDuplex(CFeatureRecord& rec, CapabilityType id, BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    unsigned int nResult = kTwoWordBlock;
    if (id == ctDuplexManual) {
        StoreU16(p, 0, rec.U16(OEM(iManualDuplex)));
    } else {
        // The kNoField test comes first, so the PCL form, which lacks this field, doesn't read at
        // a bogus offset.
        bool bEnhBooklet = map.bEnhBooklet != kNoField && rec.U8(map.bEnhBooklet) != 0;
        if (rec.I16(OEM(iBooklet)) != 0 || bEnhBooklet) {
            // The public field shows the booklet's duplex at this point, so the user's own choice
            // has to come from the private one.
            StoreU16(p, 0, rec.U16(OEM(iHardwareDuplex)));
        } else if (CDevMode::GetFeatureData(ctDuplex, p, kTwoWordBlock) == 0) {
            // The result becomes 0, but the second word is still filled in below.
            nResult = 0;
        } else if (map.bPostScript && rec.I16(OEM(iHardwareDuplex)) == 3 && LoadU16(p, 0) == 0) {
            // A private 3 is reported when the public part shows no duplex. A public value other
            // than 0 wins over it.
            StoreU16(p, 0, 3);
        }
    }
    StoreU16(p, 2, rec.U16(OEM(ReverseDuplex)));
    return nResult;
}

// LayoutOptions

void CPluginDevMode::PutLayout(CFeatureRecord& rec, const BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    const unsigned short iBooklet = map.fields.iBooklet;
    const unsigned short iPoster = map.fields.iPoster;
    unsigned int nKind = LoadU16(p, kLayoutKind);
    // Every question first: a failed one leaves the record as it was.
    bool bPackageBooklet = false;
    bool bNupBorderFeature = false;
    if (m_pConfigurator != nullptr) {
        // PSBOOKLET decides which of two fields stands for a booklet: bEnhBooklet when it is true,
        // iBooklet otherwise. It can be true for PostScript alone, whose map has bEnhBooklet, so
        // the code below uses that field without a kNoField test in this case.
        if (map.bPostScript) {
            if (const CCapability* pLayout = m_pConfigurator->GetEnabledCapability(ctLayoutOptions)) {
                const CParameter* pParam = pLayout->FindParam(CString(L"PSBOOKLET"));
                bPackageBooklet = pParam != nullptr && pParam->IsTrue();
            }
        }
        bNupBorderFeature = m_pConfigurator->GetEnabledCapability(ctNupBorder) != nullptr;
    }

    // GetLayout reports a mixture as 0xFFFF, and this stores a state that reads back the same way:
    // booklet and poster are both held, which makes two layouts. The duplex is not adjusted here.
    if (nKind > 3) {
        // A mixture of layouts.
        StoreU32(m_pPrivate, map.offLayout, 1);
        rec.Set16(iBooklet, 1);
        rec.Set16(iPoster, 1);
    } else {
        // Zero for the other kinds, so an earlier poster doesn't turn the new layout into a
        // mixture.
        rec.Set16(iPoster, nKind == 2 ? LoadU16(p, kLayoutPosterCount) : 0);
        unsigned int nCount = LoadU16(p, kLayoutNupCount);
        // A booklet is stored as 6, or as 1 when bEnhBooklet marks it. For N-up the count itself
        // is stored, 4 as 4; a count of 6 or more becomes 0, since 6 would read back as a booklet.
        int nLayout = nKind == 3 ? (bPackageBooklet ? 1 : 6) : nKind == 1 ? (nCount < 6 ? nCount : 0) : 0;
        StoreU32(m_pPrivate, map.offLayout, static_cast<unsigned int>(nLayout));

        bool bBooklet = nKind == 3;
        // Must be read before the booklet fields are changed below, as the comparison decides
        // whether the duplex is to be renewed.
        bool bWasBooklet = bPackageBooklet ? rec.U8(map.bEnhBooklet) != 0 : rec.I16(iBooklet) != 0;
        // The public duplex follows the booklet when it is switched on or off.
        WORD duplex[2] = {};
        // Read while the old state is in force: with a booklet on, this yields the user's choice,
        // not the booklet's duplex.
        if (bWasBooklet != bBooklet)
            GetFeatureData(ctDuplex, duplex, sizeof duplex);
        if (bPackageBooklet) {
            // One of the two booklet fields carries the state and the other is cleared, so that a
            // leftover can't keep the booklet on.
            rec.Set8(map.bEnhBooklet, bBooklet ? 1 : 0);
            rec.Set16(iBooklet, 0);
        } else {
            if (map.bEnhBooklet != kNoField)
                rec.Set8(map.bEnhBooklet, 0);
            rec.Set16(iBooklet, bBooklet ? 1 : 0);
        }
        // Written back under the new state, so PutDuplex works out the public value afresh. With a
        // user choice of 0, switching iBooklet on keeps 0 privately and passes 1 to the base;
        // switching it off reads that 0 again and passes it on.
        if (bWasBooklet != bBooklet)
            SetFeatureData(ctDuplex, duplex, sizeof duplex);
    }

    rec.PutBookletFields(p, nKind);
    if (m_pDevMode->dmDriverVersion >= kNupDriverVersion) {
        // iNupBorder is read from the record after PutBookletFields has run, so it is the state
        // that call leaves. The flag is 0 just when iNupBorder is set and the border feature is
        // not enabled.
        bool bBorderFlag = rec.I16(map.fields.iNupBorder) == 0 || bNupBorderFeature;
        StoreU32(m_pPrivate, map.offNupBorderFlags, bBorderFlag ? 1 : 0);
        bool bEnhBooklet = map.bEnhBooklet != kNoField && rec.U8(map.bEnhBooklet) != 0;
        // bEnhBooklet was settled above, so a booklet just switched on already counts: it gets
        // direction 4 whatever order the block names. Otherwise order 3 gives 8.
        StoreU32(m_pPrivate, map.offNupDirection, bEnhBooklet ? 4 : NupDirection(LoadU16(p, kLayoutNupLayout)));
        StoreU32(m_pPrivate, map.offBookletFlags, LoadU16(p, kLayoutBookletFlags));
    }
}

void CPluginDevMode::GetLayout(CFeatureRecord& rec, BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    int nLayout = static_cast<int>(LoadU32(m_pPrivate, map.offLayout));
    bool bEnhBooklet = map.bEnhBooklet != kNoField && rec.U8(map.bEnhBooklet) != 0;
    // A booklet can show in three places, since PutLayout writes iBooklet or bEnhBooklet and may
    // also store 6 as the layout.
    bool bBooklet = rec.I16(map.fields.iBooklet) != 0 || bEnhBooklet || nLayout == 6;
    // Under a booklet a stored 1 is not N-up, because PutLayout writes that 1 together with
    // bEnhBooklet. Without a booklet, 1 to 5 count.
    bool bNup = nLayout > (bBooklet ? 1 : 0) && nLayout < 6;
    int nPoster = rec.I16(map.fields.iPoster);
    bool bPoster = nPoster > 0;
    int nHeld = (bBooklet ? 1 : 0) + (bNup ? 1 : 0) + (bPoster ? 1 : 0);
    // Two or more layouts at once make a mixture: a stored 4 with no poster gives kind 1, the same
    // 4 with a poster gives 0xFFFF.
    unsigned int nKind = nHeld >= 2 ? 0xFFFF : bBooklet ? 3 : bPoster ? 2 : bNup ? 1 : 0;
    StoreU16(p, kLayoutKind, nKind);
    rec.GetBookletFields(p);
    // Without a poster the count reads 1, although the record holds 0.
    StoreU16(p, kLayoutPosterCount, bPoster ? nPoster : 1);
    unsigned int nCount = bNup && nLayout >= 1 && nLayout <= 5 ? static_cast<unsigned int>(nLayout) : 1;
    StoreU16(p, kLayoutNupCount, nCount);
    if (m_pDevMode->dmDriverVersion >= kNupDriverVersion) {
        StoreU16(p, kLayoutBookletFlags, LoadU32(m_pPrivate, map.offBookletFlags));
        unsigned int nDirection = LoadU32(m_pPrivate, map.offNupDirection);
        unsigned int nOrder = 0;
        // An enhanced booklet stores a fixed direction that says nothing about the page order, so
        // the order is given as 0, as it is for bit 0.
        if (!bEnhBooklet && (nDirection & 1) == 0) {
            nOrder = LowestBit(nDirection);
            // Higher bits are brought down to the last known order: a direction of 32 gives 5 and
            // ends as 4.
            if (nOrder > 4)
                nOrder = 4;
        }
        // Order 4 shares its bit with order 2: it is the one of two pages side by side
        // on a landscape sheet.
        if (nOrder == 2 && nKind == 1 && nCount == 1) {
            // Order 4 was stored as bit 2 and comes back as 2 up to here; a landscape sheet turns
            // it into 4 again. For a count above 1 it stays 2. The array is zeroed so that a
            // failed read can't look like landscape.
            WORD orientation[3] = {};
            if (GetFeatureData(ctOrientation, orientation, sizeof orientation) != 0 &&
                orientation[0] == DMORIENT_LANDSCAPE)
                nOrder = 4;
        }
        StoreU16(p, kLayoutNupLayout, nOrder);
    }
}

// PaperSize: the public part names a custom size by the driver's custom paper id; the
// private field keeps the user's paper.

void CPluginDevMode::PutPaperSize(CFeatureRecord& rec, const BYTE* p)
{
    const PluginFeatureMap& map = *m_layout.pFeatures;
    unsigned int nFeed = 1;
    unsigned int nCutSheet = 1;
    // Needed just for a form with a custom size record. The two values stay 1 when the custom
    // paper feature is not enabled.
    if (map.offCustomSize != kNoField && m_pConfigurator != nullptr) {
        if (const CCapability* pCustom = m_pConfigurator->GetEnabledCapability(ctCustomPaper)) {
            nFeed = static_cast<unsigned int>(pCustom->GetIntParam(L"FEEDDIRECTION"));
            nCutSheet = static_cast<unsigned int>(pCustom->GetIntParam(L"CUTSHEET"));
        }
    }
    unsigned int nPaper = LoadU16(p, offsetof(PaperBlock, wPaper));
    // Stored before any replacement, as GetFeature takes the user's paper from here when the
    // public part shows the custom id.
    rec.Set16(OEM(iPaperSize), nPaper);
    PaperBlock paper;
    std::memcpy(&paper, p, sizeof paper);
    // Works on a copy, so the caller keeps its own id. Width and length go to the base unchanged.
    if (nPaper >= kFirstCustomPaper)
        paper.wPaper = static_cast<WORD>(map.nCustomPaper);
    CDevMode::SetFeatureData(ctPaperSize, &paper, sizeof paper);
    // The size is written for a standard paper as well, so the record doesn't keep the measures of
    // an earlier custom one.
    if (map.offCustomSize != kNoField) {
        BYTE* pSize = m_pPrivate + map.offCustomSize;
        // The record counts in units a hundred times finer than the block: 2100 becomes 210000.
        // The largest 16-bit value gives 6553500, which fits the 32-bit field.
        StoreU32(pSize, offsetof(CUSTOMSIZEDATA, dwX), LoadU16(p, offsetof(PaperBlock, wWidth)) * 100);
        StoreU32(pSize, offsetof(CUSTOMSIZEDATA, dwY), LoadU16(p, offsetof(PaperBlock, wLength)) * 100);
        StoreU32(pSize, offsetof(CUSTOMSIZEDATA, dwWidthOffset), 0);
        StoreU32(pSize, offsetof(CUSTOMSIZEDATA, dwHeightOffset), 0);
        StoreU16(pSize, offsetof(CUSTOMSIZEDATA, wFeedDirection), nFeed);
        StoreU16(pSize, offsetof(CUSTOMSIZEDATA, wCutSheet), nCutSheet);
    }
}

// The substitution table beside the buffer

unsigned int CPluginDevMode::PutOutsideBlock(CapabilityType id, const void* pData, unsigned int cb)
{
    // This way in has no read-only test, unlike SetFeatureData, so the table can also be placed in
    // a read-only object.
    if (id == ctSubstitutionTable)
        return SetSubstitutionTable(pData, cb);
    return CDevMode::PutOutsideBlock(id, pData, cb);
}

// Returns the number of bytes kept. A 0 means that the table was removed, refused or couldn't be
// replaced.
unsigned int CPluginDevMode::SetSubstitutionTable(const void* pData, unsigned int cb)
{
    // The size is kept in 16 bits: a longer table is refused and the kept one stays.
    if (pData != nullptr && cb > 0xFFFF)
        return 0;
    // A null pointer or an empty table removes the kept one.
    if (pData == nullptr || cb == 0) {
        FreeSubstTable();
        return 0;
    }
    if (!ReplaceTable(m_pSubstTable, m_cbSubstTable, pData, cb))
        return 0;
    // Set after the replacement has succeeded, so the size goes with the table that is held. The
    // cast loses nothing, as 65535 is the largest size let through above.
    m_cbSubstTable = static_cast<unsigned short>(cb);
    return cb;
}

unsigned int CPluginDevMode::GetSubstitutionTable(void* pData, unsigned int cb)
{
    if (m_pSubstTable == nullptr)
        return 0;
    // A null or short buffer gets nothing, not even the first part of the table.
    if (pData != nullptr && cb >= m_cbSubstTable)
        std::memcpy(pData, m_pSubstTable, m_cbSubstTable);
    // Returned in either case, so a caller can ask for the size with a null pointer and call again
    // with a buffer. A result greater than cb means that nothing was copied.
    return m_cbSubstTable;
}
