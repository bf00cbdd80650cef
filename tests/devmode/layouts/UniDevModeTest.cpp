/*
 * Pins the byte layout of UNIDEVMODE, a record of 7783 bytes without padding, against numbers
 * written by hand. One table drives two tests: the first checks the table against itself, and the
 * second hands each row to ProbeField for comparison with the compiled struct. The second can
 * speak for the whole record only because the first shows that no byte is left out. Another test
 * ties the header's size and signature constants to the same numbers, and the last writes 32-bit
 * fields at misaligned addresses and looks at the bytes around them. The tests share only constant
 * tables, so they can run in any order.
 */
#include "devmode/layouts/UniDevMode.h"

#include "tests/devmode/FieldProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every named field and region of the own driver's record: offset, width and type as the
// driver lays them out. Written down here, not taken from the header.
const FieldRow<UNIDEVMODE> g_uniFields[] = {
    ZEP_FIELD(dwPrivDATA, 0, 4, fkU32),
    ZEP_FIELD(dwFlags, 4, 4, fkU32),
    ZEP_FIELD(wstrEPSFile, 8, 80, fkWchar),
    ZEP_FIELD(iForceTray, 88, 2, fkI16),
    ZEP_FIELD(iPaperType, 90, 2, fkI16),
    ZEP_FIELD(iOhp, 92, 2, fkI16),
    ZEP_FIELD(iTonerSave, 94, 2, fkI16),
    ZEP_FIELD(iNup, 96, 2, fkI16),
    ZEP_FIELD(iSrt, 98, 2, fkI16),
    ZEP_FIELD(iHalftorning, 100, 2, fkI16),
    ZEP_FIELD(iBannerSheet, 102, 2, fkI16),
    ZEP_FIELD(iStaple, 104, 2, fkI16),
    ZEP_FIELD(iAllTextBlack, 106, 2, fkI16),
    ZEP_FIELD(iCheckFont, 108, 2, fkI16),
    ZEP_FIELD(iReprinter, 110, 2, fkI16),
    ZEP_FIELD(iCheckTime, 112, 2, fkI16),
    ZEP_FIELD(iErrorPage, 114, 2, fkI16),
    ZEP_FIELD(iOutPut, 116, 2, fkI16),
    ZEP_FIELD(PrnOpenFileName, 118, 520, fkWchar),
    ZEP_FIELD(iDiffPaper, 638, 2, fkI16),
    ZEP_FIELD(iGraphicMode, 640, 2, fkI16),
    ZEP_FIELD(iTTMode, 642, 2, fkI16),
    ZEP_FIELD(iFitPage, 644, 2, fkI16),
    ZEP_FIELD(iFitPagePaper, 646, 2, fkI16),
    ZEP_FIELD(iBooklet, 648, 2, fkI16),
    ZEP_FIELD(iPoster, 650, 2, fkI16),
    ZEP_FIELD(iPoster_Scale, 652, 2, fkI16),
    ZEP_FIELD(iExcludeHeader, 654, 2, fkI16),
    ZEP_FIELD(ovrFileName, 656, 520, fkWchar),
    ZEP_FIELD(ovrLoadCreate, 1176, 2, fkI16),
    ZEP_FIELD(iManualDuplex, 1178, 2, fkI16),
    ZEP_FIELD(iInstructionPage, 1180, 2, fkI16),
    ZEP_FIELD(iFaceUpDown, 1182, 2, fkI16),
    ZEP_FIELD(iNupBorder, 1184, 2, fkI16),
    ZEP_FIELD(iPosterOverlap, 1186, 2, fkI16),
    ZEP_FIELD(wPrintOrder, 1188, 2, fkU16),
    ZEP_FIELD(bDrvCollate, 1190, 2, fkI16),
    ZEP_FIELD(iPaperWidth, 1192, 2, fkU16),
    ZEP_FIELD(iPaperLength, 1194, 2, fkU16),
    ZEP_FIELD(IsMMInch, 1196, 2, fkU16),
    ZEP_FIELD(wChecksum, 1198, 2, fkU16),
    ZEP_FIELD(wOptionCount, 1200, 2, fkU16),
    ZEP_FIELD(options, 1202, 64, fkBytes),
    ZEP_FIELD(iEvlSupply, 1266, 2, fkI16),
    ZEP_FIELD(iInHard, 1268, 2, fkI16),
    ZEP_FIELD(iLocateOhp, 1270, 2, fkI16),
    ZEP_FIELD(bQueryOvly, 1272, 2, fkI16),
    ZEP_FIELD(iHardwareDuplex, 1274, 2, fkI16),
    ZEP_FIELD(wCoverSource, 1276, 2, fkU16),
    ZEP_FIELD(iWaterCombo, 1278, 2, fkI16),
    ZEP_FIELD(cWaterText, 1280, 160, fkWchar),
    ZEP_FIELD(iWaterSize, 1440, 2, fkI16),
    ZEP_FIELD(iWaterAngle, 1442, 2, fkI16),
    ZEP_FIELD(bForTempWatermarkFile, 1444, 2, fkI16),
    ZEP_FIELD(WaterStrFaceName, 1446, 64, fkWchar),
    ZEP_FIELD(FrameStyle, 1510, 4, fk32),
    ZEP_FIELD(WaterxPosition, 1514, 2, fkI16),
    ZEP_FIELD(WateryPosition, 1516, 2, fkI16),
    ZEP_FIELD(WaterTransparent, 1518, 2, fkU16),
    ZEP_FIELD(WaterOutline, 1520, 2, fkU16),
    ZEP_FIELD(WaterFirstPage, 1522, 2, fkU16),
    ZEP_FIELD(WaterColor, 1524, 4, fk32),
    ZEP_FIELD(WatermarkMMinch, 1528, 2, fkU16),
    ZEP_FIELD(lfWeight, 1530, 4, fk32),
    ZEP_FIELD(lfItalic, 1534, 1, fkU8),
    ZEP_FIELD(iWaterMarkStatus, 1535, 2, fkU16),
    ZEP_FIELD(cWaterTextEx, 1537, 512, fkWchar),
    ZEP_FIELD(iOhpTray, 2049, 2, fkI16),
    ZEP_FIELD(iOhpSpTray, 2051, 2, fkI16),
    ZEP_FIELD(iJobRetention, 2053, 2, fkI16),
    ZEP_FIELD(cUserId, 2055, 40, fkWchar),
    ZEP_FIELD(cJobName, 2095, 128, fkWchar),
    ZEP_FIELD(cPassword, 2223, 16, fkWchar),
    ZEP_FIELD(cPrintingTime, 2239, 40, fkWchar),
    ZEP_FIELD(iOutBin, 2279, 2, fkI16),
    ZEP_FIELD(iOptTray, 2281, 2, fkI16),
    ZEP_FIELD(iOptFinisher, 2283, 2, fkI16),
    ZEP_FIELD(iER, 2285, 2, fkI16),
    ZEP_FIELD(iVirtualPrint, 2287, 2, fkI16),
    ZEP_FIELD(iVirtualPaper, 2289, 2, fkI16),
    ZEP_FIELD(iNupLayout, 2291, 2, fkI16),
    ZEP_FIELD(iERRatio, 2293, 2, fkI16),
    ZEP_FIELD(iVirtualLayout, 2295, 2, fkI16),
    ZEP_FIELD(iHighAlt, 2297, 2, fkU16),
    ZEP_FIELD(iMirror, 2299, 2, fkI16),
    ZEP_FIELD(iNegative, 2301, 2, fkI16),
    ZEP_FIELD(iQuickPrint, 2303, 2, fkI16),
    ZEP_FIELD(iRotate, 2305, 2, fkI16),
    ZEP_FIELD(iScaleLayout, 2307, 2, fkI16),
    ZEP_FIELD(iBookReverse, 2309, 2, fkI16),
    ZEP_FIELD(iDuplexUnit, 2311, 2, fkI16),
    ZEP_FIELD(iPageProtect, 2313, 2, fkI16),
    ZEP_FIELD(iPrinterInfoPage, 2315, 2, fkI16),
    ZEP_FIELD(sOptPunch, 2317, 2, fkI16),
    ZEP_FIELD(sHole, 2319, 2, fkI16),
    ZEP_FIELD(sDestTray, 2321, 2, fkI16),
    ZEP_FIELD(sSmoothing, 2323, 2, fkI16),
    ZEP_FIELD(sDepartmentCode, 2325, 2, fkI16),
    ZEP_FIELD(cDepartmentCode, 2327, 40, fkWchar),
    ZEP_FIELD(sBindingPosition, 2367, 2, fkI16),
    ZEP_FIELD(sBindingWidth, 2369, 2, fkI16),
    ZEP_FIELD(sBindingMMinch, 2371, 2, fkI16),
    ZEP_FIELD(iPowerSave, 2373, 2, fkU16),
    ZEP_FIELD(iPrintDensity, 2375, 2, fkU16),
    ZEP_FIELD(iResolution, 2377, 2, fkU16),
    ZEP_FIELD(ReverseDuplex, 2379, 2, fkU16),
    ZEP_FIELD(iBrightness, 2381, 2, fkU16),
    ZEP_FIELD(iContrast, 2383, 2, fkU16),
    ZEP_FIELD(iSaturation, 2385, 2, fkU16),
    ZEP_FIELD(iRed, 2387, 2, fkU16),
    ZEP_FIELD(iGreen, 2389, 2, fkU16),
    ZEP_FIELD(iBlue, 2391, 2, fkU16),
    ZEP_FIELD(iCyan, 2393, 2, fkU16),
    ZEP_FIELD(iMagenta, 2395, 2, fkU16),
    ZEP_FIELD(iYellow, 2397, 2, fkU16),
    ZEP_FIELD(iGrayMode, 2399, 2, fkU16),
    ZEP_FIELD(iCCnvEnableCache, 2401, 2, fkU16),
    ZEP_FIELD(iCCnvGamma, 2403, 2, fkI16),
    ZEP_FIELD(iCCnvSCurveSpline, 2405, 2, fkU16),
    ZEP_FIELD(iCCnvSCurveX1, 2407, 2, fkI16),
    ZEP_FIELD(iCCnvSCurveY1, 2409, 2, fkI16),
    ZEP_FIELD(iCCnvSCurveX2, 2411, 2, fkI16),
    ZEP_FIELD(iCCnvSCurveY2, 2413, 2, fkI16),
    ZEP_FIELD(iCCnvPreviewIdx, 2415, 2, fkI16),
    ZEP_FIELD(iGrayText, 2417, 2, fkU16),
    ZEP_FIELD(iGrayGraphic, 2419, 2, fkU16),
    ZEP_FIELD(iGrayPhoto, 2421, 2, fkU16),
    ZEP_FIELD(iColorText, 2423, 2, fkU16),
    ZEP_FIELD(iColorGraphic, 2425, 2, fkU16),
    ZEP_FIELD(iColorPhoto, 2427, 2, fkU16),
    ZEP_FIELD(iEqualizer, 2429, 4, fk32),
    ZEP_FIELD(iColorOptions, 2433, 2, fkI16),
    ZEP_FIELD(iHarftoneText, 2435, 2, fkI16),
    ZEP_FIELD(iHarftoneGraphics, 2437, 2, fkI16),
    ZEP_FIELD(iHarftonePhotographs, 2439, 2, fkI16),
    ZEP_FIELD(iEdgeControl, 2441, 2, fkI16),
    ZEP_FIELD(iRGBColor, 2443, 2, fkI16),
    ZEP_FIELD(iRasterCompression, 2445, 2, fkI16),
    ZEP_FIELD(iBorderless, 2447, 2, fkI16),
    ZEP_FIELD(iDryTime, 2449, 2, fkI16),
    ZEP_FIELD(iWebSmoothing, 2451, 2, fkI16),
    ZEP_FIELD(IColorMatchingStyle, 2453, 2, fkI16),
    ZEP_FIELD(iPreview, 2455, 2, fkI16),
    ZEP_FIELD(iMachineInfo, 2457, 2, fkI16),
    ZEP_FIELD(iMaintenance, 2459, 2, fkI16),
    ZEP_FIELD(iAlignDistanceX, 2461, 2, fkI16),
    ZEP_FIELD(iAlignDistanceY, 2463, 2, fkI16),
    ZEP_FIELD(iAlignAngle1, 2465, 2, fkI16),
    ZEP_FIELD(iAlignAngle2, 2467, 2, fkI16),
    ZEP_FIELD(JobAccountUserID, 2469, 66, fkWchar),
    ZEP_FIELD(JobAccountPassword, 2535, 66, fkWchar),
    ZEP_FIELD(sPrinterMemory, 2601, 2, fkI16),
    ZEP_FIELD(sPrtTemperature, 2603, 2, fkI16),
    ZEP_FIELD(FitPagePaperName, 2605, 64, fkWchar),
    ZEP_FIELD(bPageColorMono, 2669, 1, fkU8),
    ZEP_FIELD(strPageColorMono, 2670, 256, fkWchar),
    ZEP_FIELD(bOptMailBox, 2926, 1, fkU8),
    ZEP_FIELD(bMultiBinMode, 2927, 1, fkU8),
    ZEP_FIELD(iHalftoneScreen, 2928, 1, fkU8),
    ZEP_FIELD(bHolePosition, 2929, 1, fkU8),
    ZEP_FIELD(UcsFileName, 2930, 64, fkWchar),
    ZEP_FIELD(jBlackOptimization, 2994, 1, fkU8),
    ZEP_FIELD(bEncryption, 2995, 1, fkU8),
    ZEP_FIELD(bSkipBlankPages, 2996, 1, fkU8),
    ZEP_FIELD(bFoldMethod, 2997, 1, fkU8),
    ZEP_FIELD(bSheetsPerSide, 2998, 1, fkU8),
    ZEP_FIELD(bNoneReducedBooklet, 2999, 1, fkU8),
    ZEP_FIELD(wBookletGutter, 3000, 2, fkU16),
    ZEP_FIELD(bBookletPassOnTheRightPage, 3002, 1, fkU8),
    ZEP_FIELD(bSortOptions, 3003, 1, fkU8),
    ZEP_FIELD(bMarginMode, 3004, 1, fkU8),
    ZEP_FIELD(bBindPosition, 3005, 1, fkU8),
    ZEP_FIELD(bBindAutoReduction, 3006, 1, fkU8),
    ZEP_FIELD(bBindSame, 3007, 1, fkU8),
    ZEP_FIELD(wBindFrontOffset, 3008, 2, fkU16),
    ZEP_FIELD(wBindBackOffset, 3010, 2, fkU16),
    ZEP_FIELD(bShiftSame, 3012, 1, fkU8),
    ZEP_FIELD(bShiftFrontX, 3013, 1, fkU8),
    ZEP_FIELD(wShiftFrontXOffset, 3014, 2, fkU16),
    ZEP_FIELD(bShiftFrontY, 3016, 1, fkU8),
    ZEP_FIELD(wShiftFrontYOffset, 3017, 2, fkU16),
    ZEP_FIELD(bShiftBackX, 3019, 1, fkU8),
    ZEP_FIELD(wShiftBackXOffset, 3020, 2, fkU16),
    ZEP_FIELD(bShiftBackY, 3022, 1, fkU8),
    ZEP_FIELD(wShiftBackYOffset, 3023, 2, fkU16),
    ZEP_FIELD(bCopySetNumberPosition, 3025, 1, fkU8),
    ZEP_FIELD(wUserBoxIndex, 3026, 2, fkU16),
    ZEP_FIELD(bEcoType, 3028, 1, fkU8),
    ZEP_FIELD(cEcoPassword, 3029, 18, fkWchar),
    ZEP_FIELD(bWaterCharset, 3047, 1, fkU8),
    ZEP_FIELD(bEcoDeviceStatus, 3048, 1, fkU8),
    ZEP_FIELD(bOptionalInnerOutBin, 3049, 1, fkU8),
    ZEP_FIELD(sResBPP, 3050, 2, fkI16),
    ZEP_FIELD(bResItemValue, 3052, 1, fkU8),
    ZEP_FIELD(iRGBColorSimulator, 3053, 2, fkI16),
    ZEP_FIELD(sRAMSize, 3055, 2, fkI16),
    ZEP_FIELD(sInternalUSBSize, 3057, 2, fkI16),
    ZEP_FIELD(bAutoPaperSettings, 3059, 1, fkU8),
    ZEP_FIELD(bEcoPreview, 3060, 1, fkU8),
    ZEP_FIELD(jFineEdge, 3061, 1, fkU8),
    ZEP_FIELD(jFineTrapping, 3062, 1, fkU8),
    ZEP_FIELD(bEcoPrintingConfirm, 3063, 1, fkU8),
    ZEP_FIELD(DecoReserved2, 3064, 47, fkBytes),
    ZEP_FIELD(bShortEdgeFeed, 3111, 1, fkU8),
    ZEP_FIELD(bOptTray, 3112, 1, fkU8),
    ZEP_FIELD(bOptTray2, 3113, 1, fkU8),
    ZEP_FIELD(bOptTray3, 3114, 1, fkU8),
    ZEP_FIELD(bOptTray4, 3115, 1, fkU8),
    ZEP_FIELD(bOptTray5, 3116, 1, fkU8),
    ZEP_FIELD(bOptTray6, 3117, 1, fkU8),
    ZEP_FIELD(bGlossyPrinting, 3118, 1, fkU8),
    ZEP_FIELD(bPDLEncryption, 3119, 1, fkU8),
    ZEP_FIELD(iBookletNup, 3120, 1, fkU8),
    ZEP_FIELD(iBookletNupLayout, 3121, 1, fkU8),
    ZEP_FIELD(iBookletNupBorder, 3122, 1, fkU8),
    ZEP_FIELD(bEMFSpooling, 3123, 1, fkU8),
    ZEP_FIELD(bStatora, 3124, 1, fkU8),
    ZEP_FIELD(bAutoConfiguration, 3125, 1, fkU8),
    ZEP_FIELD(bFreshline, 3126, 1, fkU8),
    ZEP_FIELD(bAMPVCollector, 3127, 1, fkU8),
    ZEP_FIELD(DecoReserved, 3128, 72, fkBytes),
    ZEP_FIELD(iClone, 3200, 2, fkI16),
    ZEP_FIELD(iDarkenText, 3202, 2, fkI16),
    ZEP_FIELD(iICMColorMatching, 3204, 2, fkI16),
    ZEP_FIELD(cSecurePassword, 3206, 40, fkWchar),
    ZEP_FIELD(sDrvLang, 3246, 2, fkI16),
    ZEP_FIELD(bLockedFeatures, 3248, 1, fkU8),
    ZEP_FIELD(bOffset, 3249, 1, fkU8),
    ZEP_FIELD(NupOrgOrientation, 3250, 1, fkU8),
    ZEP_FIELD(iPageNumber, 3251, 2, fkI16),
    ZEP_FIELD(jUseLangMon, 3253, 1, fkU8),
    ZEP_FIELD(sFirstPaperType, 3254, 2, fkI16),
    ZEP_FIELD(sLastPaperSource, 3256, 2, fkI16),
    ZEP_FIELD(sLastPaperType, 3258, 2, fkI16),
    ZEP_FIELD(sFrontPaperSource, 3260, 2, fkI16),
    ZEP_FIELD(sFrontPaperType, 3262, 2, fkI16),
    ZEP_FIELD(sFrontPaperSize, 3264, 2, fkI16),
    ZEP_FIELD(jFrontCoverOpt, 3266, 1, fkU8),
    ZEP_FIELD(sBackPaperSource, 3267, 2, fkI16),
    ZEP_FIELD(sBackPaperType, 3269, 2, fkI16),
    ZEP_FIELD(sBackPaperSize, 3271, 2, fkI16),
    ZEP_FIELD(jBackCoverOpt, 3273, 1, fkU8),
    ZEP_FIELD(sFrontBackPaperSource, 3274, 2, fkI16),
    ZEP_FIELD(sFrontBackPaperType, 3276, 2, fkI16),
    ZEP_FIELD(sFrontBackPaperSize, 3278, 2, fkI16),
    ZEP_FIELD(jFrontBackCoverOpt, 3280, 1, fkU8),
    ZEP_FIELD(sMonoCopies, 3281, 2, fkI16),
    ZEP_FIELD(sDefaultSource, 3283, 2, fkI16),
    ZEP_FIELD(sFrontPaperWidth, 3285, 2, fkI16),
    ZEP_FIELD(sFrontPaperLength, 3287, 2, fkI16),
    ZEP_FIELD(sFrontBackPaperWidth, 3289, 2, fkI16),
    ZEP_FIELD(sFrontBackPaperLength, 3291, 2, fkI16),
    ZEP_FIELD(Lumatik[0], 3293, 2, fkU16),
    ZEP_FIELD(Lumatik[1], 3295, 2, fkU16),
    ZEP_FIELD(Lumatik[2], 3297, 2, fkU16),
    ZEP_FIELD(Lumatik[3], 3299, 2, fkU16),
    ZEP_FIELD(Lumatik[4], 3301, 2, fkU16),
    ZEP_FIELD(jBlackInkOnly, 3303, 1, fkU8),
    ZEP_FIELD(jOverSpray, 3304, 1, fkU8),
    ZEP_FIELD(jDryTime, 3305, 1, fkU8),
    ZEP_FIELD(jInkVol, 3306, 1, fkU8),
    ZEP_FIELD(jMinMargin, 3307, 1, fkU8),
    ZEP_FIELD(sBackPaperWidth, 3308, 2, fkI16),
    ZEP_FIELD(sBackPaperLength, 3310, 2, fkI16),
    ZEP_FIELD(sColorCopies, 3312, 2, fkI16),
    ZEP_FIELD(jRegionalTable, 3314, 1, fkU8),
    ZEP_FIELD(jColorSettingsRadio, 3315, 1, fkU8),
    ZEP_FIELD(iOptionalOutBin, 3316, 2, fkI16),
    ZEP_FIELD(sFitPagePaperWidth, 3318, 2, fkI16),
    ZEP_FIELD(sFitPagePaperLength, 3320, 2, fkI16),
    ZEP_FIELD(dwCRC, 3322, 4, fkU32),
    ZEP_FIELD(jDrvTonerSave, 3326, 1, fkU8),
    ZEP_FIELD(jFineEdgeTrapping, 3327, 1, fkU8),
    ZEP_FIELD(jHighCoverageMode, 3328, 1, fkU8),
    ZEP_FIELD(sLDAPUser, 3329, 2, fkI16),
    ZEP_FIELD(sLDAPPermission, 3331, 2, fkI16),
    ZEP_FIELD(bBookletFinishing, 3333, 1, fkU8),
    ZEP_FIELD(bStaplePosition, 3334, 1, fkU8),
    ZEP_FIELD(SpecialPages, 3335, 1500, fkBytes),
    ZEP_FIELD(SpecialPagesEx, 4835, 900, fkBytes),
    ZEP_FIELD(Reserved, 5735, 2048, fkBytes),
};

} // namespace

// Works on the table's numbers alone and never touches a record. It is needed because the field
// test below sees only what is listed: a field left out of the table would otherwise go unprobed
// without any failure.
TEST(UniDevModeLayout, TheTableCoversEveryByteOnce)
{
    // End of the previous row, and so the offset at which the following one has to start. Starting
    // from 0 also requires the first row to sit at the very beginning of the record.
    size_t next = 0;
    // Counts rows, not distinct members: the five Lumatik elements have a row each and add five.
    size_t named = 0;
    for (const auto& row : g_uniFields) {
        // A row offset above the expected value means a gap, one below it an overlap. The rows
        // must therefore stay in ascending order of offset; two swapped rows fail here even if
        // their numbers are right.
        EXPECT_EQ(next, row.offset) << row.name;
        // Taken from the row itself instead of adding widths up, so one missing row gives one
        // failure and not a failure for all that follow. Without the iOhpTray row, iOhpSpTray at
        // 2051 would be compared with 2049 and fail, then the expected offset becomes 2053 and the
        // rest match again.
        next = row.offset + row.width;
        // 3335 is where SpecialPages starts, the same number that SizeAndSignature expects of
        // kUniDevModeNamedSize. The three large byte regions from there on stay out of the count.
        if (row.offset < 3335)
            ++named;
    }
    // The last row, Reserved, ends at 5735 + 2048 = 7783. The loop has no next row to compare that
    // end with, so a wrong width in the last row shows up only here.
    EXPECT_EQ(7783u, next);
    // Catches what the offsets can't show: if bOptTray and bOptTray2 were merged into one row of
    // width 2 at 3112, the next row would still start at 3114, but the count would be one short.
    // Adding or splitting a field before 3335 means changing this number too.
    EXPECT_EQ(278u, named);
}

// The expected result is an empty text, so whatever else ProbeField returns is printed in the
// failure message. The two bases swap odd and even addresses: iOhpTray at 2049 is odd with base 0
// and even with base 1, while iNup at 96 goes the other way.
TEST(UniDevModeLayout, EveryFieldAtItsOffsetWithItsWidthAndType)
{
    // Also with the record at an odd address, as behind a dmSize of 221.
    for (size_t base : { 0, 1 })
        for (const auto& row : g_uniFields)
            EXPECT_EQ("", ProbeField(row, base)) << "record at +" << base;
}

TEST(UniDevModeLayout, SizeAndSignature)
{
    // Padding after the last field would move no offset and so escape the field test, but it would
    // show here: rounding up to a multiple of four would give 7784.
    EXPECT_EQ(7783u, sizeof(UNIDEVMODE));
    EXPECT_EQ(7783u, kUniDevModeSize);
    // The named part ends after bStaplePosition, one byte wide at 3334, hence 3334 + 1 = 3335.
    EXPECT_EQ(3335u, kUniDevModeNamedSize);

    // Zero-filled, so the four characters compared below can only come from the signature
    // assignment.
    std::vector<BYTE> buf(sizeof(UNIDEVMODE), 0);
    reinterpret_cast<UNIDEVMODE*>(buf.data())->dwPrivDATA = kUniDevModeSignature;
    // Checks the byte order in memory and not just the number: the low byte comes first, so 'P'
    // (0x50) has to be the lowest byte of the constant and 'V' (0x56) the highest. The length of 4
    // leaves out the literal's closing zero.
    EXPECT_EQ(0, std::memcmp(buf.data(), "PRIV", 4));
}

namespace {

// One 32-bit field together with the means to reach it. Access goes through functions that name
// the member, because a plain DWORD pointer to the field would lose what the compiler knows about
// its alignment.
struct Unaligned32
{
    const char* name;
    // Offset from the start of the record, written by hand like those in the table above, so that
    // the test can find the bytes without asking the struct.
    size_t offset;
    void (*write)(UNIDEVMODE*, DWORD);
    DWORD (*read)(const UNIDEVMODE*);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// Unaligned32. The cast through decltype allows signed and unsigned 32-bit fields to share one
// DWORD interface; the bit pattern survives the way there and back.
#define ZEP_U32(field, offset)                                                               \
    { #field, offset, [](UNIDEVMODE* p, DWORD v) { p->field = static_cast<decltype(p->field)>(v); }, \
      [](const UNIDEVMODE* p) { return static_cast<DWORD>(p->field); } }

// None of these offsets is a multiple of four: 1510, 1530 and 3322 leave a remainder of 2, and
// 2429 leaves 1.
const Unaligned32 g_unaligned[] = {
    ZEP_U32(FrameStyle, 1510),
    ZEP_U32(lfWeight, 1530),
    ZEP_U32(iEqualizer, 2429),
    ZEP_U32(dwCRC, 3322),
};

} // namespace

// Writes one field at a time into a fresh buffer, then checks the value read back, the raw bytes
// at the expected place and finally all the other bytes.
TEST(UniDevModeLayout, Unaligned32BitFieldsKeepTheirNeighbours)
{
    // Four different bytes, so a swapped or shifted one is noticed, and the top bit is set, so a
    // signed field has to carry a negative value through the casts.
    const DWORD value = 0x89ABCDEF;
    // The same value as it lies in memory on a little-endian machine, lowest byte first.
    const BYTE image[4] = { 0xEF, 0xCD, 0xAB, 0x89 };
    // Must differ from all four bytes of the image. A write landing one byte late would then leave
    // 5A EF CD AB at the expected place and fail the comparison.
    const BYTE background = 0x5A;
    for (const auto& f : g_unaligned) {
        // The record at every alignment of its start.
        for (size_t base = 0; base < 4; ++base) {
            // The four extra bytes behind the record, and the base bytes in front of it, catch
            // writes that leave the record. With base 0 there is nothing in front.
            std::vector<BYTE> buf(base + sizeof(UNIDEVMODE) + 4, background);
            auto* rec = reinterpret_cast<UNIDEVMODE*>(buf.data() + base);
            f.write(rec, value);
            // Not enough alone: if the struct had the field at a wrong offset, write and read
            // would agree with each other and still pass. The byte comparison below settles the
            // place.
            EXPECT_EQ(value, f.read(rec)) << f.name << " +" << base;

            // Over the four bases each field meets each alignment once. For iEqualizer, base 0
            // gives 2429, with remainder 1, and base 3 gives 2432, which is divisible by four.
            const size_t at = base + f.offset;
            EXPECT_EQ(0, std::memcmp(buf.data() + at, image, 4)) << f.name << " +" << base;
            for (size_t i = 0; i < buf.size(); ++i) {
                if (i < at || i >= at + 4) {
                    // ASSERT ends the test at the first changed byte, where EXPECT could print
                    // thousands of lines for one bad write.
                    ASSERT_EQ(background, buf[i]) << f.name << " +" << base << " changed byte " << i - base;
                }
            }
        }
    }
}
