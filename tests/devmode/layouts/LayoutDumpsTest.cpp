// The comparison dumps of the three driver DEVMODEs: the lines of the private records
// after the public ones, every field under its name, in its order and of its kind; the
// room rules at every buffer size, each buffer ending at a no-access page; and other
// DEVMODEs that are cut, mislaid or foreign, each ending at a no-access page right after
// its own claimed size.
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

// Every allocation of the program goes through here, so a dump that allocates is seen.
namespace {
// Opens and closes the counting window. It stays false except around the single dump call in
// EveryFieldPairGivesItsGoldenText, so the strings and vectors the tests build themselves are not
// counted. Both atomics have constant initialisers, so they are ready before kPasswords allocates
// during static initialisation.
std::atomic<bool> g_bCountNews(false);
// The allocations seen while the window is open. The test sets it to zero just before opening the
// window and reads it after closing it.
std::atomic<int> g_nNews(0);
} // namespace

// Replaces the global allocation function for the whole test program. The library's default array
// and nothrow forms forward to this one, so they are counted too. It takes memory straight from
// the process heap and must not itself use anything that allocates through new, which would
// recurse.
void* operator new(size_t cb)
{
    // Counted before the heap is asked, so an attempt that fails is seen as well.
    if (g_bCountNews)
        ++g_nNews;
    // A request for 0 bytes must still give a usable, non-null pointer, so it is raised to 1 byte.
    if (void* p = HeapAlloc(GetProcessHeap(), 0, cb != 0 ? cb : 1))
        return p;
    // Callers of the throwing form don't test for null, so failure has to leave as an exception.
    throw std::bad_alloc();
}
// The counterpart of the replaced operator new: memory from HeapAlloc on the process heap has to
// go back to that same heap. Changing one of the two functions means changing the other.
void operator delete(void* p) noexcept
{
    // Deleting a null pointer is legal and must do nothing, so it never reaches HeapFree.
    if (p != nullptr)
        HeapFree(GetProcessHeap(), 0, p);
}
// The sized form, which compilers may call from C++14 on. The heap knows the size of its own
// blocks, so the size is dropped and the plain form does the work.
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

namespace {

// A field of a record as the drivers lay it out. Kinds: 'b' u8, 'W' u16, 'S' i16,
// 'D' 32-bit, 'T' WCHAR[n], 'B' a block of n bytes, 'O' the 256 {u8, u8} option pairs.
struct RecordField
{
    // Counted in bytes from the start of the field's own record, not of the DEVMODE. Append adds
    // the place of the record.
    unsigned nOffset;
    char kind;
    // Characters for a 'T' field, bytes for the other kinds. wchEPSFile at 8 with n = 40 therefore
    // takes 80 bytes and the next field starts at 88.
    unsigned n;
    // The name without its record prefix. The password lookup, Named and the skip lists compare
    // this bare form, while the dump line carries the prefix as well.
    const wchar_t* pszName;
};

// PSDRVEXTRA, 724 bytes.
const RecordField kPsCoreRecord[] = {
    { 0, 'D', 4, L"dwSignature" }, { 4, 'D', 4, L"dwFlags" }, { 8, 'T', 40, L"wchEPSFile" },
    { 88, 'W', 2, L"coloradj.caSize" }, { 90, 'W', 2, L"coloradj.caFlags" },
    { 92, 'W', 2, L"coloradj.caIlluminantIndex" }, { 94, 'W', 2, L"coloradj.caRedGamma" },
    { 96, 'W', 2, L"coloradj.caGreenGamma" }, { 98, 'W', 2, L"coloradj.caBlueGamma" },
    { 100, 'W', 2, L"coloradj.caReferenceBlack" }, { 102, 'W', 2, L"coloradj.caReferenceWhite" },
    { 104, 'S', 2, L"coloradj.caContrast" }, { 106, 'S', 2, L"coloradj.caBrightness" },
    { 108, 'S', 2, L"coloradj.caColorfulness" }, { 110, 'S', 2, L"coloradj.caRedGreenTint" },
    { 112, 'W', 2, L"wCoreJTExpSize" }, { 114, 'W', 2, L"wCoreFullSize" }, { 116, 'D', 4, L"fxScrFreq" },
    { 120, 'D', 4, L"fxScrAngle" }, { 124, 'D', 4, L"iDialect" }, { 128, 'D', 4, L"iTTDLFmt" },
    { 132, 'D', 4, L"bReversePrint" }, { 136, 'D', 4, L"iLayout" }, { 140, 'D', 4, L"iPSLevel" },
    { 144, 'D', 4, L"dwReserved2" }, { 148, 'W', 2, L"wOEMExtra" }, { 150, 'W', 2, L"wVer" },
    { 152, 'D', 4, L"csdata.dwX" }, { 156, 'D', 4, L"csdata.dwY" }, { 160, 'D', 4, L"csdata.dwWidthOffset" },
    { 164, 'D', 4, L"csdata.dwHeightOffset" }, { 168, 'W', 2, L"csdata.wFeedDirection" },
    { 170, 'W', 2, L"csdata.wCutSheet" }, { 172, 'B', 16, L"dwReserved3" }, { 188, 'D', 4, L"dwChecksum32" },
    { 192, 'D', 4, L"dwOptions" }, { 196, 'O', 512, L"aOptions" }, { 708, 'D', 4, L"dwNupDirection" },
    { 712, 'D', 4, L"dwNupBorderFlags" }, { 716, 'D', 4, L"dwBookletFlags" }, { 720, 'D', 4, L"dwPadding" },
};

// UNIDRVEXTRA, 572 bytes.
const RecordField kUnidrvCoreRecord[] = {
    { 0, 'D', 4, L"dwSignature" }, { 4, 'W', 2, L"wVer" }, { 6, 'W', 2, L"wCoreJTExpSize" },
    { 8, 'W', 2, L"wCoreFullSize" }, { 10, 'W', 2, L"wOEMExtra" }, { 12, 'D', 4, L"dwChecksum32" },
    { 16, 'D', 4, L"dwFlags" }, { 20, 'D', 4, L"bReversePrint" }, { 24, 'D', 4, L"iLayout" },
    { 28, 'D', 4, L"iQuality" }, { 32, 'B', 12, L"wReserved" }, { 44, 'D', 4, L"dwOptions" },
    { 48, 'O', 512, L"aOptions" }, { 560, 'D', 4, L"dwNupDirection" }, { 564, 'D', 4, L"dwNupBorderFlags" },
    { 568, 'D', 4, L"dwBookletFlags" },
};

// OEMDEV, header and common part, bytes 0 to 1437 of both forms.
const RecordField kOemCommonRecord[] = {
    { 0, 'D', 4, L"dmOEMExtra.dwSize" }, { 4, 'D', 4, L"dmOEMExtra.dwSignature" },
    { 8, 'D', 4, L"dmOEMExtra.dwVersion" }, { 12, 'S', 2, L"iJobRetention" }, { 14, 'T', 20, L"cUserId" },
    { 54, 'T', 64, L"cJobName" }, { 182, 'T', 8, L"cPassword" }, { 198, 'T', 20, L"cPrintingTime" },
    { 238, 'D', 4, L"dwGrayCopy" }, { 242, 'S', 2, L"iStaple" }, { 244, 'S', 2, L"iBooklet" },
    { 246, 'W', 2, L"iResolution" }, { 248, 'b', 1, L"bLockedFeatures" }, { 249, 'S', 2, L"iOptHDD" },
    { 251, 'D', 4, L"dwColorCopy" }, { 255, 'T', 20, L"cSecurePassword" }, { 295, 'b', 1, L"jRegionalTable" },
    { 296, 'W', 2, L"Lumatik[0]" }, { 298, 'W', 2, L"Lumatik[1]" }, { 300, 'W', 2, L"Lumatik[2]" },
    { 302, 'W', 2, L"Lumatik[3]" }, { 304, 'W', 2, L"Lumatik[4]" }, { 306, 'T', 33, L"JobAccountUserID" },
    { 372, 'T', 33, L"JobAccountPassword" }, { 438, 'S', 2, L"iFitPage" }, { 440, 'S', 2, L"iFitPagePaper" },
    { 442, 'T', 32, L"FitPagePaperName" }, { 506, 'S', 2, L"sFitPagePaperWidth" },
    { 508, 'S', 2, L"sFitPagePaperLength" }, { 510, 'S', 2, L"iPoster" }, { 512, 'S', 2, L"iPoster_Scale" },
    { 514, 'S', 2, L"iPosterOverlap" }, { 516, 'T', 256, L"cWaterTextEx" }, { 1028, 'S', 2, L"iWaterSize" },
    { 1030, 'S', 2, L"iWaterAngle" }, { 1032, 'T', 32, L"WaterStrFaceName" }, { 1096, 'W', 2, L"WaterFirstPage" },
    { 1098, 'D', 4, L"WaterColor" }, { 1102, 'D', 4, L"lfWeight" }, { 1106, 'b', 1, L"lfItalic" },
    { 1107, 'W', 2, L"iBrightness" }, { 1109, 'W', 2, L"iContrast" }, { 1111, 'W', 2, L"iSaturation" },
    { 1113, 'W', 2, L"iRed" }, { 1115, 'W', 2, L"iGreen" }, { 1117, 'W', 2, L"iBlue" },
    { 1119, 'S', 2, L"sCoverType" }, { 1121, 'S', 2, L"sCoverOpt" }, { 1123, 'S', 2, L"sCoverPaperSource" },
    { 1125, 'S', 2, L"sCoverPaperType" }, { 1127, 'S', 2, L"sCoverPaperSize" }, { 1129, 'S', 2, L"sCoverPaperWidth" },
    { 1131, 'S', 2, L"sCoverPaperLength" }, { 1133, 'S', 2, L"iManualDuplex" }, { 1135, 'S', 2, L"iNupBorder" },
    { 1137, 'S', 2, L"iNupLayout" }, { 1139, 'S', 2, L"iOhp" }, { 1141, 'S', 2, L"iOhpSpTray" },
    { 1143, 'S', 2, L"iAllTextBlack" }, { 1145, 'S', 2, L"iDuplexUnit" }, { 1147, 'S', 2, L"sOptPunch" },
    { 1149, 'S', 2, L"iOptionalOutBin" }, { 1151, 'b', 1, L"IsMMInch" }, { 1152, 'S', 2, L"sPrinterMemory" },
    { 1154, 'S', 2, L"sFirstPaperSource" }, { 1156, 'S', 2, L"sFirstPaperType" },
    { 1158, 'S', 2, L"sLastPaperSource" }, { 1160, 'S', 2, L"sLastPaperType" },
    { 1162, 'b', 1, L"jColorSettingsRadio" }, { 1163, 'W', 2, L"iPaperSize" }, { 1165, 'W', 2, L"iHardwareDuplex" },
    { 1167, 'b', 1, L"bPageColorMono" }, { 1168, 'T', 128, L"strPageColorMono" },
    { 1424, 'S', 2, L"sLDAPPermission" }, { 1426, 'D', 4, L"dwCRC" }, { 1430, 'W', 2, L"ReverseDuplex" },
    { 1432, 'W', 2, L"iRGBColor" }, { 1434, 'W', 2, L"iBannerSheet" }, { 1436, 'W', 2, L"iTonerSave" },
};

// OEMDEV, PostScript tail, bytes 1438 to 6594.
const RecordField kOemPsTailRecord[] = {
    { 1438, 'W', 2, L"iPassThrough" }, { 1440, 'W', 2, L"bOffset" }, { 1442, 'W', 2, L"iOutBin" },
    { 1444, 'W', 2, L"iDarkenText" }, { 1446, 'W', 2, L"jFineEdgeTrapping" }, { 1448, 'W', 2, L"jHighCoverageMode" },
    { 1450, 'W', 2, L"iOptTray" }, { 1452, 'W', 2, L"iOptFinisher" }, { 1454, 'W', 2, L"iOutputProtocol" },
    { 1456, 'W', 2, L"iCTRLDBefore" }, { 1458, 'W', 2, L"iCTRLDAfter" }, { 1460, 'W', 2, L"iConvertText" },
    { 1462, 'W', 2, L"iConvertGraphics" }, { 1464, 'D', 4, L"dwAvailableMemory" }, { 1468, 'W', 2, L"iAddEuro" },
    { 1470, 'W', 2, L"iJobTimeout" }, { 1472, 'W', 2, L"iWaitTimeout" }, { 1474, 'W', 2, L"iMaxFontSize" },
    { 1476, 'W', 2, L"iMinFontSize" }, { 1478, 'W', 2, L"wFontTableSize" }, { 1480, 'b', 1, L"iHalftoneScreen" },
    { 1481, 'S', 2, L"sHole" }, { 1483, 'b', 1, L"bBookletFinishing" }, { 1484, 'b', 1, L"bStaplePosition" },
    { 1485, 'W', 2, L"iPrintDensity" }, { 1487, 'T', 32, L"UcsFileName" }, { 1551, 'b', 1, L"bOptMailBox" },
    { 1552, 'b', 1, L"bMultiBinMode" }, { 1553, 'b', 1, L"jDrvTonerSave" }, { 1554, 'b', 1, L"bHolePosition" },
    { 1555, 'b', 1, L"jBlackOptimization" }, { 1556, 'b', 1, L"bEncryption" }, { 1557, 'b', 1, L"bOptTray" },
    { 1558, 'b', 1, L"bOptTray2" }, { 1559, 'b', 1, L"bOptTray3" }, { 1560, 'b', 1, L"bOptTray4" },
    { 1561, 'b', 1, L"bOptTray5" }, { 1562, 'b', 1, L"bOptTray6" }, { 1563, 'b', 1, L"bFoldMethod" },
    { 1564, 'b', 1, L"bSheetsPerSide" }, { 1565, 'W', 2, L"wBookletGutter" },
    { 1567, 'b', 1, L"bNoneReducedBooklet" }, { 1568, 'b', 1, L"bSortOptions" }, { 1569, 'b', 1, L"bSkipBlankPages" },
    { 1570, 'b', 1, L"bCopySetNumberPosition" }, { 1571, 'b', 1, L"bMarginMode" }, { 1572, 'b', 1, L"bBindPosition" },
    { 1573, 'b', 1, L"bBindAutoReduction" }, { 1574, 'b', 1, L"bBindSame" }, { 1575, 'W', 2, L"wBindFrontOffset" },
    { 1577, 'W', 2, L"wBindBackOffset" }, { 1579, 'b', 1, L"bShiftSame" }, { 1580, 'b', 1, L"bShiftFrontX" },
    { 1581, 'W', 2, L"wShiftFrontXOffset" }, { 1583, 'b', 1, L"bShiftFrontY" },
    { 1584, 'W', 2, L"wShiftFrontYOffset" }, { 1586, 'b', 1, L"bShiftBackX" }, { 1587, 'W', 2, L"wShiftBackXOffset" },
    { 1589, 'b', 1, L"bShiftBackY" }, { 1590, 'W', 2, L"wShiftBackYOffset" }, { 1592, 'b', 1, L"bShortEdgeFeed" },
    { 1593, 'b', 1, L"bGlossyPrinting" }, { 1594, 'b', 1, L"bPDLEncryption" }, { 1595, 'W', 2, L"wUserBoxIndex" },
    { 1597, 'b', 1, L"bEcoType" }, { 1598, 'T', 9, L"cEcoPassword" }, { 1616, 'b', 1, L"bWaterCharset" },
    { 1617, 'T', 260, L"cAppName" }, { 2137, 'b', 1, L"bEcoDeviceStatus" }, { 2138, 'S', 2, L"sDefaultSource" },
    { 2140, 'b', 1, L"bOptionalInnerOutBin" }, { 2141, 'b', 1, L"bEnhBooklet" }, { 2142, 'b', 1, L"bCMYKbypass" },
    { 2143, 'S', 2, L"iRGBColorSimulator" }, { 2145, 'S', 2, L"sRAMSize" }, { 2147, 'B', 1500, L"SpecialPages" },
    { 3647, 'B', 900, L"SpecialPagesEx" }, { 4547, 'S', 2, L"sInternalUSBSize" },
    { 4549, 'b', 1, L"bAutoPaperSettings" }, { 4550, 'b', 1, L"bEcoPreview" }, { 4551, 'b', 1, L"jFineEdge" },
    { 4552, 'b', 1, L"jFineTrapping" }, { 4553, 'b', 1, L"bEcoPrintingConfirm" }, { 4554, 'b', 1, L"iBookletNup" },
    { 4555, 'b', 1, L"iBookletNupLayout" }, { 4556, 'b', 1, L"iBookletNupBorder" }, { 4557, 'b', 1, L"bEMFSpooling" },
    { 4558, 'b', 1, L"bStatora" }, { 4559, 'b', 1, L"bAutoConfiguration" }, { 4560, 'b', 1, L"bFreshline" },
    { 4561, 'b', 1, L"bAMPVCollector" }, { 4562, 'B', 2033, L"Reserved" },
};

// OEMDEV, PCL tail, bytes 1438 to 5015.
const RecordField kOemPclTailRecord[] = {
    { 1438, 'W', 2, L"bOffset" }, { 1440, 'W', 2, L"iOutBin" }, { 1442, 'W', 2, L"iDarkenText" },
    { 1444, 'W', 2, L"jFineEdgeTrapping" }, { 1446, 'W', 2, L"iOptTray" }, { 1448, 'W', 2, L"iOptFinisher" },
    { 1450, 'W', 2, L"wFontTableSize" }, { 1452, 'S', 2, L"sHole" }, { 1454, 'S', 2, L"bQueryOvly" },
    { 1456, 'S', 2, L"iOutPut" }, { 1458, 'T', 260, L"PrnOutputFileName" }, { 1978, 'S', 2, L"ovrLoadCreate" },
    { 1980, 'T', 260, L"ovrFileName" }, { 2500, 'S', 2, L"iRasterCompression" }, { 2502, 'b', 1, L"bOptMailBox" },
    { 2503, 'b', 1, L"bMultiBinMode" }, { 2504, 'b', 1, L"bBookletFinishing" }, { 2505, 'b', 1, L"bStaplePosition" },
    { 2506, 'W', 2, L"iPrintDensity" }, { 2508, 'T', 32, L"UcsFileName" }, { 2572, 'b', 1, L"jDrvTonerSave" },
    { 2573, 'b', 1, L"iHalftoneScreen" }, { 2574, 'S', 2, L"iTTMode" }, { 2576, 'S', 2, L"iGraphicMode" },
    { 2578, 'b', 1, L"bHolePosition" }, { 2579, 'b', 1, L"jBlackOptimization" }, { 2580, 'b', 1, L"bEncryption" },
    { 2581, 'b', 1, L"bOptTray" }, { 2582, 'b', 1, L"bOptTray2" }, { 2583, 'b', 1, L"bOptTray3" },
    { 2584, 'b', 1, L"bOptTray4" }, { 2585, 'b', 1, L"bOptTray5" }, { 2586, 'b', 1, L"bOptTray6" },
    { 2587, 'b', 1, L"bFoldMethod" }, { 2588, 'b', 1, L"bSheetsPerSide" }, { 2589, 'W', 2, L"wBookletGutter" },
    { 2591, 'b', 1, L"bNoneReducedBooklet" }, { 2592, 'b', 1, L"bSortOptions" }, { 2593, 'b', 1, L"bSkipBlankPages" },
    { 2594, 'b', 1, L"bCopySetNumberPosition" }, { 2595, 'b', 1, L"bMarginMode" }, { 2596, 'b', 1, L"bBindPosition" },
    { 2597, 'b', 1, L"bBindAutoReduction" }, { 2598, 'b', 1, L"bBindSame" }, { 2599, 'W', 2, L"wBindFrontOffset" },
    { 2601, 'W', 2, L"wBindBackOffset" }, { 2603, 'b', 1, L"bShiftSame" }, { 2604, 'b', 1, L"bShiftFrontX" },
    { 2605, 'W', 2, L"wShiftFrontXOffset" }, { 2607, 'b', 1, L"bShiftFrontY" },
    { 2608, 'W', 2, L"wShiftFrontYOffset" }, { 2610, 'b', 1, L"bShiftBackX" }, { 2611, 'W', 2, L"wShiftBackXOffset" },
    { 2613, 'b', 1, L"bShiftBackY" }, { 2614, 'W', 2, L"wShiftBackYOffset" }, { 2616, 'b', 1, L"bOverlayStoreMode" },
    { 2617, 'b', 1, L"bShortEdgeFeed" }, { 2618, 'b', 1, L"bGlossyPrinting" }, { 2619, 'b', 1, L"bPDLEncryption" },
    { 2620, 'W', 2, L"wUserBoxIndex" }, { 2622, 'b', 1, L"bEcoType" }, { 2623, 'T', 9, L"cEcoPassword" },
    { 2641, 'S', 2, L"iRotate" }, { 2643, 'b', 1, L"bWaterCharset" }, { 2644, 'T', 260, L"cAppName" },
    { 3164, 'b', 1, L"bEcoDeviceStatus" }, { 3165, 'S', 2, L"sDefaultSource" },
    { 3167, 'b', 1, L"bOptionalInnerOutBin" }, { 3168, 'S', 2, L"iRGBColorSimulator" }, { 3170, 'S', 2, L"sRAMSize" },
    { 3172, 'S', 2, L"sInternalUSBSize" }, { 3174, 'b', 1, L"iBookletNup" }, { 3175, 'b', 1, L"iBookletNupLayout" },
    { 3176, 'b', 1, L"iBookletNupBorder" }, { 3177, 'B', 1839, L"Reserved" },
};

// UNIDEVMODE, the named fields, bytes 0 to 3334.
const RecordField kUniNamedRecord[] = {
    { 0, 'D', 4, L"dwPrivDATA" }, { 4, 'D', 4, L"dwFlags" }, { 8, 'T', 40, L"wstrEPSFile" },
    { 88, 'S', 2, L"iForceTray" }, { 90, 'S', 2, L"iPaperType" }, { 92, 'S', 2, L"iOhp" },
    { 94, 'S', 2, L"iTonerSave" }, { 96, 'S', 2, L"iNup" }, { 98, 'S', 2, L"iSrt" }, { 100, 'S', 2, L"iHalftorning" },
    { 102, 'S', 2, L"iBannerSheet" }, { 104, 'S', 2, L"iStaple" }, { 106, 'S', 2, L"iAllTextBlack" },
    { 108, 'S', 2, L"iCheckFont" }, { 110, 'S', 2, L"iReprinter" }, { 112, 'S', 2, L"iCheckTime" },
    { 114, 'S', 2, L"iErrorPage" }, { 116, 'S', 2, L"iOutPut" }, { 118, 'T', 260, L"PrnOpenFileName" },
    { 638, 'S', 2, L"iDiffPaper" }, { 640, 'S', 2, L"iGraphicMode" }, { 642, 'S', 2, L"iTTMode" },
    { 644, 'S', 2, L"iFitPage" }, { 646, 'S', 2, L"iFitPagePaper" }, { 648, 'S', 2, L"iBooklet" },
    { 650, 'S', 2, L"iPoster" }, { 652, 'S', 2, L"iPoster_Scale" }, { 654, 'S', 2, L"iExcludeHeader" },
    { 656, 'T', 260, L"ovrFileName" }, { 1176, 'S', 2, L"ovrLoadCreate" }, { 1178, 'S', 2, L"iManualDuplex" },
    { 1180, 'S', 2, L"iInstructionPage" }, { 1182, 'S', 2, L"iFaceUpDown" }, { 1184, 'S', 2, L"iNupBorder" },
    { 1186, 'S', 2, L"iPosterOverlap" }, { 1188, 'W', 2, L"wPrintOrder" }, { 1190, 'S', 2, L"bDrvCollate" },
    { 1192, 'W', 2, L"iPaperWidth" }, { 1194, 'W', 2, L"iPaperLength" }, { 1196, 'W', 2, L"IsMMInch" },
    { 1198, 'W', 2, L"wChecksum" }, { 1200, 'W', 2, L"wOptionCount" }, { 1202, 'B', 64, L"options" },
    { 1266, 'S', 2, L"iEvlSupply" }, { 1268, 'S', 2, L"iInHard" }, { 1270, 'S', 2, L"iLocateOhp" },
    { 1272, 'S', 2, L"bQueryOvly" }, { 1274, 'S', 2, L"iHardwareDuplex" }, { 1276, 'W', 2, L"wCoverSource" },
    { 1278, 'S', 2, L"iWaterCombo" }, { 1280, 'T', 80, L"cWaterText" }, { 1440, 'S', 2, L"iWaterSize" },
    { 1442, 'S', 2, L"iWaterAngle" }, { 1444, 'S', 2, L"bForTempWatermarkFile" },
    { 1446, 'T', 32, L"WaterStrFaceName" }, { 1510, 'D', 4, L"FrameStyle" }, { 1514, 'S', 2, L"WaterxPosition" },
    { 1516, 'S', 2, L"WateryPosition" }, { 1518, 'W', 2, L"WaterTransparent" }, { 1520, 'W', 2, L"WaterOutline" },
    { 1522, 'W', 2, L"WaterFirstPage" }, { 1524, 'D', 4, L"WaterColor" }, { 1528, 'W', 2, L"WatermarkMMinch" },
    { 1530, 'D', 4, L"lfWeight" }, { 1534, 'b', 1, L"lfItalic" }, { 1535, 'W', 2, L"iWaterMarkStatus" },
    { 1537, 'T', 256, L"cWaterTextEx" }, { 2049, 'S', 2, L"iOhpTray" }, { 2051, 'S', 2, L"iOhpSpTray" },
    { 2053, 'S', 2, L"iJobRetention" }, { 2055, 'T', 20, L"cUserId" }, { 2095, 'T', 64, L"cJobName" },
    { 2223, 'T', 8, L"cPassword" }, { 2239, 'T', 20, L"cPrintingTime" }, { 2279, 'S', 2, L"iOutBin" },
    { 2281, 'S', 2, L"iOptTray" }, { 2283, 'S', 2, L"iOptFinisher" }, { 2285, 'S', 2, L"iER" },
    { 2287, 'S', 2, L"iVirtualPrint" }, { 2289, 'S', 2, L"iVirtualPaper" }, { 2291, 'S', 2, L"iNupLayout" },
    { 2293, 'S', 2, L"iERRatio" }, { 2295, 'S', 2, L"iVirtualLayout" }, { 2297, 'W', 2, L"iHighAlt" },
    { 2299, 'S', 2, L"iMirror" }, { 2301, 'S', 2, L"iNegative" }, { 2303, 'S', 2, L"iQuickPrint" },
    { 2305, 'S', 2, L"iRotate" }, { 2307, 'S', 2, L"iScaleLayout" }, { 2309, 'S', 2, L"iBookReverse" },
    { 2311, 'S', 2, L"iDuplexUnit" }, { 2313, 'S', 2, L"iPageProtect" }, { 2315, 'S', 2, L"iPrinterInfoPage" },
    { 2317, 'S', 2, L"sOptPunch" }, { 2319, 'S', 2, L"sHole" }, { 2321, 'S', 2, L"sDestTray" },
    { 2323, 'S', 2, L"sSmoothing" }, { 2325, 'S', 2, L"sDepartmentCode" }, { 2327, 'T', 20, L"cDepartmentCode" },
    { 2367, 'S', 2, L"sBindingPosition" }, { 2369, 'S', 2, L"sBindingWidth" }, { 2371, 'S', 2, L"sBindingMMinch" },
    { 2373, 'W', 2, L"iPowerSave" }, { 2375, 'W', 2, L"iPrintDensity" }, { 2377, 'W', 2, L"iResolution" },
    { 2379, 'W', 2, L"ReverseDuplex" }, { 2381, 'W', 2, L"iBrightness" }, { 2383, 'W', 2, L"iContrast" },
    { 2385, 'W', 2, L"iSaturation" }, { 2387, 'W', 2, L"iRed" }, { 2389, 'W', 2, L"iGreen" },
    { 2391, 'W', 2, L"iBlue" }, { 2393, 'W', 2, L"iCyan" }, { 2395, 'W', 2, L"iMagenta" },
    { 2397, 'W', 2, L"iYellow" }, { 2399, 'W', 2, L"iGrayMode" }, { 2401, 'W', 2, L"iCCnvEnableCache" },
    { 2403, 'S', 2, L"iCCnvGamma" }, { 2405, 'W', 2, L"iCCnvSCurveSpline" }, { 2407, 'S', 2, L"iCCnvSCurveX1" },
    { 2409, 'S', 2, L"iCCnvSCurveY1" }, { 2411, 'S', 2, L"iCCnvSCurveX2" }, { 2413, 'S', 2, L"iCCnvSCurveY2" },
    { 2415, 'S', 2, L"iCCnvPreviewIdx" }, { 2417, 'W', 2, L"iGrayText" }, { 2419, 'W', 2, L"iGrayGraphic" },
    { 2421, 'W', 2, L"iGrayPhoto" }, { 2423, 'W', 2, L"iColorText" }, { 2425, 'W', 2, L"iColorGraphic" },
    { 2427, 'W', 2, L"iColorPhoto" }, { 2429, 'D', 4, L"iEqualizer" }, { 2433, 'S', 2, L"iColorOptions" },
    { 2435, 'S', 2, L"iHarftoneText" }, { 2437, 'S', 2, L"iHarftoneGraphics" },
    { 2439, 'S', 2, L"iHarftonePhotographs" }, { 2441, 'S', 2, L"iEdgeControl" }, { 2443, 'S', 2, L"iRGBColor" },
    { 2445, 'S', 2, L"iRasterCompression" }, { 2447, 'S', 2, L"iBorderless" }, { 2449, 'S', 2, L"iDryTime" },
    { 2451, 'S', 2, L"iWebSmoothing" }, { 2453, 'S', 2, L"IColorMatchingStyle" }, { 2455, 'S', 2, L"iPreview" },
    { 2457, 'S', 2, L"iMachineInfo" }, { 2459, 'S', 2, L"iMaintenance" }, { 2461, 'S', 2, L"iAlignDistanceX" },
    { 2463, 'S', 2, L"iAlignDistanceY" }, { 2465, 'S', 2, L"iAlignAngle1" }, { 2467, 'S', 2, L"iAlignAngle2" },
    { 2469, 'T', 33, L"JobAccountUserID" }, { 2535, 'T', 33, L"JobAccountPassword" },
    { 2601, 'S', 2, L"sPrinterMemory" }, { 2603, 'S', 2, L"sPrtTemperature" }, { 2605, 'T', 32, L"FitPagePaperName" },
    { 2669, 'b', 1, L"bPageColorMono" }, { 2670, 'T', 128, L"strPageColorMono" }, { 2926, 'b', 1, L"bOptMailBox" },
    { 2927, 'b', 1, L"bMultiBinMode" }, { 2928, 'b', 1, L"iHalftoneScreen" }, { 2929, 'b', 1, L"bHolePosition" },
    { 2930, 'T', 32, L"UcsFileName" }, { 2994, 'b', 1, L"jBlackOptimization" }, { 2995, 'b', 1, L"bEncryption" },
    { 2996, 'b', 1, L"bSkipBlankPages" }, { 2997, 'b', 1, L"bFoldMethod" }, { 2998, 'b', 1, L"bSheetsPerSide" },
    { 2999, 'b', 1, L"bNoneReducedBooklet" }, { 3000, 'W', 2, L"wBookletGutter" },
    { 3002, 'b', 1, L"bBookletPassOnTheRightPage" }, { 3003, 'b', 1, L"bSortOptions" },
    { 3004, 'b', 1, L"bMarginMode" }, { 3005, 'b', 1, L"bBindPosition" }, { 3006, 'b', 1, L"bBindAutoReduction" },
    { 3007, 'b', 1, L"bBindSame" }, { 3008, 'W', 2, L"wBindFrontOffset" }, { 3010, 'W', 2, L"wBindBackOffset" },
    { 3012, 'b', 1, L"bShiftSame" }, { 3013, 'b', 1, L"bShiftFrontX" }, { 3014, 'W', 2, L"wShiftFrontXOffset" },
    { 3016, 'b', 1, L"bShiftFrontY" }, { 3017, 'W', 2, L"wShiftFrontYOffset" }, { 3019, 'b', 1, L"bShiftBackX" },
    { 3020, 'W', 2, L"wShiftBackXOffset" }, { 3022, 'b', 1, L"bShiftBackY" }, { 3023, 'W', 2, L"wShiftBackYOffset" },
    { 3025, 'b', 1, L"bCopySetNumberPosition" }, { 3026, 'W', 2, L"wUserBoxIndex" }, { 3028, 'b', 1, L"bEcoType" },
    { 3029, 'T', 9, L"cEcoPassword" }, { 3047, 'b', 1, L"bWaterCharset" }, { 3048, 'b', 1, L"bEcoDeviceStatus" },
    { 3049, 'b', 1, L"bOptionalInnerOutBin" }, { 3050, 'S', 2, L"sResBPP" }, { 3052, 'b', 1, L"bResItemValue" },
    { 3053, 'S', 2, L"iRGBColorSimulator" }, { 3055, 'S', 2, L"sRAMSize" }, { 3057, 'S', 2, L"sInternalUSBSize" },
    { 3059, 'b', 1, L"bAutoPaperSettings" }, { 3060, 'b', 1, L"bEcoPreview" }, { 3061, 'b', 1, L"jFineEdge" },
    { 3062, 'b', 1, L"jFineTrapping" }, { 3063, 'b', 1, L"bEcoPrintingConfirm" }, { 3064, 'B', 47, L"DecoReserved2" },
    { 3111, 'b', 1, L"bShortEdgeFeed" }, { 3112, 'b', 1, L"bOptTray" }, { 3113, 'b', 1, L"bOptTray2" },
    { 3114, 'b', 1, L"bOptTray3" }, { 3115, 'b', 1, L"bOptTray4" }, { 3116, 'b', 1, L"bOptTray5" },
    { 3117, 'b', 1, L"bOptTray6" }, { 3118, 'b', 1, L"bGlossyPrinting" }, { 3119, 'b', 1, L"bPDLEncryption" },
    { 3120, 'b', 1, L"iBookletNup" }, { 3121, 'b', 1, L"iBookletNupLayout" }, { 3122, 'b', 1, L"iBookletNupBorder" },
    { 3123, 'b', 1, L"bEMFSpooling" }, { 3124, 'b', 1, L"bStatora" }, { 3125, 'b', 1, L"bAutoConfiguration" },
    { 3126, 'b', 1, L"bFreshline" }, { 3127, 'b', 1, L"bAMPVCollector" }, { 3128, 'B', 72, L"DecoReserved" },
    { 3200, 'S', 2, L"iClone" }, { 3202, 'S', 2, L"iDarkenText" }, { 3204, 'S', 2, L"iICMColorMatching" },
    { 3206, 'T', 20, L"cSecurePassword" }, { 3246, 'S', 2, L"sDrvLang" }, { 3248, 'b', 1, L"bLockedFeatures" },
    { 3249, 'b', 1, L"bOffset" }, { 3250, 'b', 1, L"NupOrgOrientation" }, { 3251, 'S', 2, L"iPageNumber" },
    { 3253, 'b', 1, L"jUseLangMon" }, { 3254, 'S', 2, L"sFirstPaperType" }, { 3256, 'S', 2, L"sLastPaperSource" },
    { 3258, 'S', 2, L"sLastPaperType" }, { 3260, 'S', 2, L"sFrontPaperSource" }, { 3262, 'S', 2, L"sFrontPaperType" },
    { 3264, 'S', 2, L"sFrontPaperSize" }, { 3266, 'b', 1, L"jFrontCoverOpt" }, { 3267, 'S', 2, L"sBackPaperSource" },
    { 3269, 'S', 2, L"sBackPaperType" }, { 3271, 'S', 2, L"sBackPaperSize" }, { 3273, 'b', 1, L"jBackCoverOpt" },
    { 3274, 'S', 2, L"sFrontBackPaperSource" }, { 3276, 'S', 2, L"sFrontBackPaperType" },
    { 3278, 'S', 2, L"sFrontBackPaperSize" }, { 3280, 'b', 1, L"jFrontBackCoverOpt" },
    { 3281, 'S', 2, L"sMonoCopies" }, { 3283, 'S', 2, L"sDefaultSource" }, { 3285, 'S', 2, L"sFrontPaperWidth" },
    { 3287, 'S', 2, L"sFrontPaperLength" }, { 3289, 'S', 2, L"sFrontBackPaperWidth" },
    { 3291, 'S', 2, L"sFrontBackPaperLength" }, { 3293, 'W', 2, L"Lumatik[0]" }, { 3295, 'W', 2, L"Lumatik[1]" },
    { 3297, 'W', 2, L"Lumatik[2]" }, { 3299, 'W', 2, L"Lumatik[3]" }, { 3301, 'W', 2, L"Lumatik[4]" },
    { 3303, 'b', 1, L"jBlackInkOnly" }, { 3304, 'b', 1, L"jOverSpray" }, { 3305, 'b', 1, L"jDryTime" },
    { 3306, 'b', 1, L"jInkVol" }, { 3307, 'b', 1, L"jMinMargin" }, { 3308, 'S', 2, L"sBackPaperWidth" },
    { 3310, 'S', 2, L"sBackPaperLength" }, { 3312, 'S', 2, L"sColorCopies" }, { 3314, 'b', 1, L"jRegionalTable" },
    { 3315, 'b', 1, L"jColorSettingsRadio" }, { 3316, 'S', 2, L"iOptionalOutBin" },
    { 3318, 'S', 2, L"sFitPagePaperWidth" }, { 3320, 'S', 2, L"sFitPagePaperLength" }, { 3322, 'D', 4, L"dwCRC" },
    { 3326, 'b', 1, L"jDrvTonerSave" }, { 3327, 'b', 1, L"jFineEdgeTrapping" },
    { 3328, 'b', 1, L"jHighCoverageMode" }, { 3329, 'S', 2, L"sLDAPUser" }, { 3331, 'S', 2, L"sLDAPPermission" },
    { 3333, 'b', 1, L"bBookletFinishing" }, { 3334, 'b', 1, L"bStaplePosition" },
};
// The four texts that are reported by name only.
const std::set<std::wstring> kPasswords = { L"cPassword", L"cSecurePassword", L"JobAccountPassword",
                                            L"cEcoPassword" };

// A line of the dump: its name, where its field lies in the DEVMODE, its kind ('P' for a
// password text) and its width (characters of a text, bytes otherwise).
struct Entry
{
    // The complete name as the line prints it, record prefix and option index included.
    std::wstring name;
    // Counted from the start of the whole DEVMODE image, so it can index the Bytes of either side
    // directly.
    size_t nAt;
    // The kinds of RecordField except 'O', which Append splits into 'b' entries, plus 'P' for a
    // text whose value must not be printed.
    char kind;
    unsigned n;
};
// The order of the entries is part of the expectation: the lines are compared as one text, so two
// swapped fields fail a test even when both values are right.
typedef std::vector<Entry> Order;

// Turns one table field into the lines it can give. Most fields give one entry; an 'O' field gives
// 512, the index byte and then the link byte of each pair.
void Append(Order& out, const wchar_t* pszRecord, size_t nBase, const RecordField& f)
{
    if (f.kind == 'O') {
        for (unsigned i = 0; i < 256; ++i) {
            // A pair takes two bytes. For the PostScript core record at 220 with aOptions at 196,
            // pair 5 lies at 220 + 196 + 10 = 426, its ubCurOptIndex first and its ubNext at 427.
            size_t nAt = nBase + f.nOffset + 2 * i;
            out.push_back({ Format(L"%saOptions[i].ubCurOptIndex(i=%u)", pszRecord, i), nAt, 'b', 1 });
            out.push_back({ Format(L"%saOptions[i].ubNext(i=%u)", pszRecord, i), nAt + 1, 'b', 1 });
        }
        return;
    }
    // A text listed in kPasswords becomes 'P', so ExpectedLines reports only that it differs. The
    // lookup uses the bare field name, so the same name counts as a password in each of the
    // records.
    char kind = f.kind == 'T' && kPasswords.count(f.pszName) != 0 ? 'P' : f.kind;
    out.push_back({ std::wstring(pszRecord) + f.pszName, nBase + f.nOffset, kind, f.n });
}

// Finds a field by name, for the places where the dump leaves the order of the offsets. N is
// deduced from the table, so a table can grow without a change here.
template <size_t N>
const RecordField& Named(const RecordField (&record)[N], const wchar_t* pszName)
{
    for (const RecordField& f : record) {
        if (std::wstring(f.pszName) == pszName)
            return f;
    }
    // A misspelt name marks the test as failed but does not stop it. The first field is then
    // returned so that the reference stays valid.
    ADD_FAILURE() << "no field " << WideToUtf8(pszName);
    return record[0];
}

// The records' places in the DEVMODEs the tests build: the core record at 220, the OEM
// block behind it.
const size_t kPsOem = 220 + 724;
// The PCL core record is 572 bytes long, so its OEM block starts at 792, against 944 for
// PostScript. A byte of a record is addressed as this base plus the offset in the table.
const size_t kPclOem = 220 + 572;
// The own driver has a single private record, directly behind the 220 public bytes, so no second
// base is needed.
const size_t kUni = 220;

// Lists the lines a PostScript dump can give, in the order it must give them: core record, common
// OEM part, PostScript tail. The tail follows its offsets except for two fields that are printed
// early and some that are not reported.
Order PsOrder()
{
    Order out;
    for (const RecordField& f : kPsCoreRecord)
        Append(out, L"PSDRVEXTRA::", 220, f);
    for (const RecordField& f : kOemCommonRecord)
        Append(out, L"OEMDEV::", kPsOem, f);
    for (const RecordField& f : kOemPsTailRecord) {
        std::wstring name = f.pszName;
        // These are passed over at their own offsets. SpecialPages, SpecialPagesEx and the eight
        // one-byte fields from 4554 to 4561 are not reported; jFineEdge and jFineTrapping are, but
        // they are added earlier, and without this skip they would be listed twice.
        if (name == L"SpecialPages" || name == L"SpecialPagesEx" || (f.nOffset >= 4554 && f.nOffset <= 4561) ||
            name == L"jFineEdge" || name == L"jFineTrapping")
            continue;
        Append(out, L"OEMDEV::", kPsOem, f);
        // jFineEdge and jFineTrapping lie at 4551 and 4552, but their lines come right behind
        // jFineEdgeTrapping, which lies at 1446.
        if (name == L"jFineEdgeTrapping") {
            Append(out, L"OEMDEV::", kPsOem, Named(kOemPsTailRecord, L"jFineEdge"));
            Append(out, L"OEMDEV::", kPsOem, Named(kOemPsTailRecord, L"jFineTrapping"));
        }
    }
    return out;
}

// The PCL counterpart of PsOrder. Here the lines follow the offsets throughout, and the only
// departure is the set of fields that give no line.
Order PclOrder()
{
    Order out;
    for (const RecordField& f : kUnidrvCoreRecord)
        Append(out, L"UNIDRVEXTRA::", 220, f);
    for (const RecordField& f : kOemCommonRecord)
        Append(out, L"OEMDEV::", kPclOem, f);
    for (const RecordField& f : kOemPclTailRecord) {
        std::wstring name = f.pszName;
        // The unreported PCL fields. The range 3174 to 3176 holds the three one-byte booklet
        // fields. LinesOfEachKind changes each field skipped here and expects an empty dump.
        if (name == L"bShortEdgeFeed" || name == L"iRotate" || name == L"sInternalUSBSize" ||
            (f.nOffset >= 3174 && f.nOffset <= 3176))
            continue;
        Append(out, L"OEMDEV::", kPclOem, f);
    }
    return out;
}

// The own driver prints its record in groups that are not in offset order, so the list is put
// together from ranges. The sequence of the calls is the sequence of the lines.
Order UniOrder()
{
    Order out;
    // Takes the fields whose first byte lies between the two offsets, both included, and keeps
    // their table order inside the group.
    auto group = [&](unsigned nFrom, unsigned nTo) {
        for (const RecordField& f : kUniNamedRecord) {
            if (f.nOffset >= nFrom && f.nOffset <= nTo)
                Append(out, L"UNIDEVMODE::", kUni, f);
        }
    };
    // The ranges do not overlap, and together they leave out 3123 to 3127, five one-byte fields
    // that give no line. A new field in the table has to fall into one of the ranges to be
    // expected.
    group(0, 3047);
    group(3064, 3119);
    group(3128, 3327);
    // jFineEdge and jFineTrapping follow jFineEdgeTrapping at 3327, the last field of the group
    // before, although their own offsets are lower.
    group(3061, 3062);
    group(3328, 3334);
    // The fields from bEcoDeviceStatus to bEcoPreview come only after bStaplePosition, the last
    // named field of the record.
    group(3048, 3060);
    group(3063, 3063);
    group(3120, 3122);
    return out;
}

// What a test needs to run the same checks on each driver: the type to create, a name for failure
// messages, and functions that build a fresh image and the expected order.
struct LayoutCase
{
    LayoutType type;
    const char* pszName;
    Bytes (*pfnImage)();
    // Builds the list anew at each call, so callers that need it several times keep the result.
    Order (*pfnOrder)();
};
const LayoutCase kLayouts[] = {
    { ltPs, "PostScript", PsImage, PsOrder },
    { ltPcl, "PCL", PclImage, PclOrder },
    { ltUni, "own driver", UniImage, UniOrder },
};
// Looks a layout up by its type. An unknown type falls back to the first entry, PostScript,
// without a failure.
const LayoutCase& LayoutOf(LayoutType type)
{
    for (const LayoutCase& layout : kLayouts) {
        if (layout.type == type)
            return layout;
    }
    return kLayouts[0];
}

// The fields a valid pair keeps equal: where the OEM block lies, and the signatures.
bool Kept(const Entry& e)
{
    // The comparison includes the record prefix, so the dwSignature of a core record is not meant
    // here and may be changed. A plug-in layout has two of these fields and the own driver one.
    return e.name == L"PSDRVEXTRA::wCoreFullSize" || e.name == L"UNIDRVEXTRA::wCoreFullSize" ||
           e.name == L"OEMDEV::dmOEMExtra.dwSignature" || e.name == L"UNIDEVMODE::dwPrivDATA";
}

// The kinds whose line shows values in decimal and hexadecimal. The kinds left over are texts,
// passwords and blocks.
bool IsNumber(char kind)
{
    return kind == 'b' || kind == 'W' || kind == 'S' || kind == 'D';
}

// The number as the line prints it: u8 and u16 zero-extended, i16 sign-extended.
unsigned Number(const Bytes& b, const Entry& e)
{
    switch (e.kind) {
    case 'b':
        return b[e.nAt];
    case 'W':
        return GetU16(b, e.nAt);
    case 'S':
        // The step through short and int extends the sign, and the last cast keeps the bits:
        // 0xFFFF becomes 0xFFFFFFFF, which prints as -1 (0xffffffff). The same bytes under kind
        // 'W' print as 65535 (0xffff).
        return static_cast<unsigned>(static_cast<int>(static_cast<short>(GetU16(b, e.nAt))));
    // This is kind 'D': ExpectedLines asks IsNumber before it calls this function, so no text or
    // block arrives here.
    default:
        return GetU32(b, e.nAt);
    }
}

// Reads a text as the dump must print it, up to its NUL or to the end of its array. An array
// without a NUL gives exactly e.n characters and nothing of the field behind it.
std::wstring TextAt(const Bytes& b, const Entry& e)
{
    std::wstring s;
    for (unsigned i = 0; i < e.n && GetU16(b, e.nAt + 2 * i) != 0; ++i)
        s += static_cast<wchar_t>(GetU16(b, e.nAt + 2 * i));
    return s;
}

// Two texts are equal when they match up to a NUL they share or over the whole array. Bytes behind
// the NUL don't count, so "Ab", NUL, "X" equals "Ab", NUL, "Y".
bool TextsDiffer(const Bytes& a, const Bytes& b, const Entry& e)
{
    for (unsigned i = 0; i < e.n; ++i) {
        unsigned ca = GetU16(a, e.nAt + 2 * i);
        if (ca != GetU16(b, e.nAt + 2 * i))
            return true;
        // Both units are equal at this point, so testing one of them for the NUL is enough.
        if (ca == 0)
            return false;
    }
    // The whole array matched without a NUL: two full and equal texts.
    return false;
}

// An expected line together with the room rule that applies to it, so that Fitted can work out
// what a small buffer holds without knowing the kind of the field.
struct Line
{
    std::wstring text;
    // Strictly more than this: 128 for numbers and for lines that only say a value differs, 512
    // for texts. A line with limit 128 is refused at a room of 128 and allowed at 129, however
    // short it is.
    unsigned nLimit;   // the room a line needs to exceed
};

// The lines of the fields in which two images differ, other first.
std::vector<Line> ExpectedLines(const Order& order, const Bytes& other, const Bytes& own)
{
    // The lines are worked out from the bytes and the tables alone, without calling the dump, so
    // the result can serve as an independent expectation.
    std::vector<Line> out;
    for (const Entry& e : order) {
        if (IsNumber(e.kind)) {
            // Both sides are widened in the same way, so comparing the widened values is the same
            // as comparing the stored ones, and the printed decimal and hexadecimal forms come
            // from the same value.
            unsigned a = Number(other, e), b = Number(own, e);
            if (a != b)
                out.push_back({ Format(L"%s: %d (0x%x) -> %d (0x%x)\n", e.name.c_str(), static_cast<int>(a), a,
                                       static_cast<int>(b), b),
                                128 });
        } else if (e.kind == 'T') {
            // An empty text prints as nothing, so "Report" against an empty text ends in "-> " and
            // the line break.
            if (TextsDiffer(other, own, e))
                out.push_back({ e.name + L": " + TextAt(other, e) + L" -> " + TextAt(own, e) + L"\n", 512 });
        } else if (e.kind == 'P') {
            // Passwords are compared like texts, so a change behind a shared NUL gives no line,
            // but neither value is put into the line.
            if (TextsDiffer(other, own, e))
                out.push_back({ e.name + L": binary differs\n", 128 });
        } else if (std::memcmp(&other[e.nAt], &own[e.nAt], e.n) != 0) {
            // The remaining kind is 'B'. A block is compared over all its bytes, since a NUL has
            // no meaning in it, and one differing byte is enough for the line.
            out.push_back({ e.name + L": binary differs\n", 128 });
        }
    }
    return out;
}

// The text when there is room for every line. Its length also tells the tests how large a buffer
// has to be.
std::wstring Joined(const std::vector<Line>& lines)
{
    std::wstring s;
    for (const Line& line : lines)
        s += line.text;
    return s;
}

// What a buffer of cch characters holds of the lines: a line while the room exceeds its
// limit and holds it with its terminator, else "." while the room exceeds 2.
std::wstring Fitted(const std::vector<Line>& lines, unsigned cch)
{
    std::wstring s;
    // The room counts characters still free, including the one the terminator will need.
    size_t nRoom = cch;
    for (const Line& line : lines) {
        // The length must be strictly below the room, or the terminator would not fit. A line
        // refused here does not end the loop: a number line with limit 128 may still follow a text
        // line that became a dot.
        if (nRoom > line.nLimit && line.text.size() < nRoom) {
            s += line.text;
            nRoom -= line.text.size();
        } else if (nRoom > 2) {
            // A dot costs one character. With a room of 4 and two fields that don't fit, the
            // result is "..": the room falls to 3 and then to 2, where even the dots stop.
            s += L".";
            --nRoom;
        }
    }
    return s;
}

// Every reported field made to differ: numbers with their high bit set in the other
// DEVMODE, texts filling their whole array there, passwords, blocks and option bytes.
void FillEveryField(const Order& order, Bytes& other, Bytes& own)
{
    // Numbers the fields from 1 so that neighbours get different values and a value printed under
    // the wrong name is noticed. Kept fields advance it too, so the pattern depends on the place
    // in the order alone.
    unsigned k = 0;
    for (const Entry& e : order) {
        ++k;
        if (Kept(e))
            continue;
        switch (e.kind) {
        case 'b':
            // The high bit is set on one side and clear on the other, so the two bytes differ
            // whatever k is. It also shows a sign extension where none belongs: the value must
            // print as 128 or more, not as a negative number.
            other[e.nAt] = static_cast<unsigned char>(0x80 | (k & 0x7F));
            own[e.nAt] = static_cast<unsigned char>(k & 0x7F);
            break;
        case 'W':
        case 'S':
            // The same bit pattern serves both 16-bit kinds: with bit 15 set, 'W' must print a
            // value from 32768 up and 'S' a negative one.
            PutU16(other, e.nAt, 0x8000 | ((k * 37) & 0x7FFF));
            PutU16(own, e.nAt, (k + 1) & 0x7FFF);
            break;
        case 'D':
            // Bit 31 is set here and clear on the other side, so the decimal form is negative
            // while the hexadecimal form starts with 8.
            PutU32(other, e.nAt, 0x80000000u | (k * 0x10203));
            PutU32(own, e.nAt, 0x10000 + k);
            break;
        case 'T':
            // No unit is left for a terminator, so the dump has to stop at the end of the array by
            // itself.
            for (unsigned i = 0; i < e.n; ++i)
                PutU16(other, e.nAt + 2 * i, L'A' + (k + i) % 26);
            PutText(own, e.nAt, Format(L"w%u", k) + L'\0');
            break;
        case 'P':
            // The letters "pw" are what the golden text test later searches for in the dump to
            // show that no password value leaked into it.
            PutText(other, e.nAt, Format(L"pw%u", k) + L'\0');
            PutText(own, e.nAt, L"x\0");
            break;
        default:
            // 0xA5 and 0x5A are each other's complement, so the blocks differ in each of their
            // bytes.
            std::memset(&other[e.nAt], 0xA5, e.n);
            std::memset(&own[e.nAt], 0x5A, e.n);
            break;
        }
    }
}

// Every text full on both sides, each side with its own letters, and every tenth number.
void FillLongTexts(const Order& order, Bytes& other, Bytes& own)
{
    // Counts the fields so that the letters shift from one text to the next and each tenth field
    // can be picked.
    unsigned k = 0;
    for (const Entry& e : order) {
        ++k;
        if (e.kind == 'T') {
            for (unsigned i = 0; i < e.n; ++i) {
                // Small letters against capitals: the texts differ from their first unit on and
                // have no NUL on either side, which gives the longest line each text field can
                // produce.
                PutU16(other, e.nAt + 2 * i, L'a' + (k + i) % 26);
                PutU16(own, e.nAt + 2 * i, L'A' + (k + 2 * i) % 26);
            }
        } else if ((e.kind == 'W' || e.kind == 'D') && k % 10 == 0 && !Kept(e)) {
            // Writes two bytes even for a 32-bit field, which is enough to make it differ. These
            // short lines between the long ones test that a number can still be printed after a
            // text that no longer fitted.
            PutU16(other, e.nAt, 0xFFFF);
        }
    }
}

// The dump into a buffer of cch characters that ends at a no-access page, with a guard
// in front of it; checks that the text ends inside the buffer and the result is its length.
std::wstring DumpInto(IDevMode* p, const DEVMODEW* pOther, unsigned cch, unsigned* pResult = nullptr)
{
    // Eight characters, 16 bytes, in front of the output, filled with 0xA7. A write before the
    // buffer changes them; a write behind it faults on the no-access page.
    const size_t kFront = 8;
    // The block is exactly the guard plus cch characters long, so the end of the output buffer and
    // the start of the no-access page coincide. With cch = 0 the output pointer already points at
    // that page.
    GuardedBytes buffer(Bytes((kFront + cch) * sizeof(WCHAR), 0xA7));
    WCHAR* pszOut = reinterpret_cast<WCHAR*>(buffer.Data()) + kFront;
    unsigned n = p->DumpDifferences(pOther, pszOut, cch);
    if (pResult != nullptr)
        *pResult = n;
    for (size_t i = 0; i < kFront * sizeof(WCHAR); ++i)
        EXPECT_EQ(0xA7, buffer.Data()[i]) << "written before the buffer";
    // With no room at all there is no place even for a terminator. The result must be 0, and
    // pszOut may not be read.
    if (cch == 0) {
        EXPECT_EQ(0u, n);
        return std::wstring();
    }
    size_t nLength = 0;
    // The search for the terminator is bounded by cch, so a missing one is reported as a failure
    // instead of running into the no-access page.
    while (nLength < cch && pszOut[nLength] != L'\0')
        ++nLength;
    EXPECT_LT(nLength, cch) << "no terminator inside " << cch;
    // The result of the dump counts the characters in front of the terminator, not the terminator
    // itself.
    EXPECT_EQ(nLength, n) << cch;
    return std::wstring(pszOut, nLength);
}

// An object of the layout that took the image in, and the other DEVMODE beside it.
class DumpPair
{
public:
    // The three byte images start out equal, so a test has only to change the bytes whose lines it
    // expects. The initialisers rely on the order of the members: m_image first, then the copies,
    // then the object made from it.
    DumpPair(const LayoutCase& layout, IConfigurator* pConfig)
        : m_image(layout.pfnImage()), m_other(m_image), m_own(m_image),
          m_p(NewLayout(layout.type, pConfig, AsDevMode(m_image)))
    {
        // If the object had replaced the image with something else, the differences found later
        // would not be those the test put in, so this is checked before any dump.
        EXPECT_EQ(m_image, RecordOf(m_p.get())) << "the object did not take the image in";
    }

    // Gives the tests access to the object's buffer and its record pointers, which the IDevMode
    // interface held in m_p is not used for.
    CDevMode* Object() const { return static_cast<CDevMode*>(m_p.get()); }
    // Puts m_own into the object's buffer.
    void StoreOwn() { std::memcpy(Object()->m_pDevMode, m_own.data(), m_own.size()); }
    // Copies m_own into the object before each dump, so a test may go on changing either side
    // between calls. Tests that call DumpInto themselves have to call StoreOwn first.
    std::wstring Dump(unsigned cch, unsigned* pResult = nullptr)
    {
        StoreOwn();
        return DumpInto(m_p.get(), AsDevMode(m_other), cch, pResult);
    }

    Bytes m_image;
    // The DEVMODE passed to the dump. It may be cut or lengthened, since it is handed over as it
    // stands at the time of the call.
    Bytes m_other;
    // The bytes the object is to hold. Its size must stay that of the image, because StoreOwn
    // copies all of it into the buffer the object already has.
    Bytes m_own;
    // Declared last because it is made from m_image, which has to exist by then.
    OwnedDevMode m_p;
};

class LayoutDumps : public ::testing::Test
{
protected:
    // Passed by pointer to each object a test creates. As a member of the fixture it outlives the
    // DumpPair objects, which are locals of the test bodies.
    FakeConfigurator m_config;
};

} // namespace

TEST_F(LayoutDumps, OrdersListTheReportedFields)
{
    // The own driver lists 273 fields; the plug-ins all 512 option bytes by index.
    EXPECT_EQ(273u, UniOrder().size());
    Order ps = PsOrder();
    // Checks the expansion of the options: 36 core fields precede aOptions, so its last byte is
    // entry 36 + 511.
    EXPECT_EQ(L"PSDRVEXTRA::aOptions[i].ubNext(i=255)", ps[36 + 511].name);
    // The core record gives 36 + 512 + 4 = 552 entries and the common part 79. Five tail entries
    // follow, the last of them jFineEdgeTrapping, and then comes jFineEdge, which was moved up to
    // this place.
    EXPECT_EQ(L"OEMDEV::jFineEdge", ps[552 + 79 + 5].name);
    EXPECT_EQ(L"OEMDEV::Reserved", ps.back().name);
    EXPECT_EQ(L"UNIDEVMODE::iBookletNupBorder", UniOrder().back().name);
}

// Makes each reported field differ except the kept ones and compares the whole dump with the
// expected text. This covers names, order, widths and signs at once. It also checks that the dump
// allocates nothing and how it behaves when almost no room is given.
TEST_F(LayoutDumps, EveryFieldPairGivesItsGoldenText)
{
    for (const LayoutCase& layout : kLayouts) {
        DumpPair pair(layout, &m_config);
        Order order = layout.pfnOrder();
        FillEveryField(order, pair.m_other, pair.m_own);
        std::vector<Line> lines = ExpectedLines(order, pair.m_other, pair.m_own);
        size_t nKept = 0;
        for (const Entry& e : order)
            nKept += Kept(e) ? 1 : 0;
        // One line per field that was changed. Without this check a field that happened to be
        // equal on both sides would drop out of the expected text and go untested.
        ASSERT_EQ(order.size() - nKept, lines.size()) << layout.pszName << ": a field of the pair is equal";

        // The lines name the reported fields in their order.
        std::wstring golden = Joined(lines);
        unsigned n = 0;
        // The own side is copied in by hand because this dump bypasses DumpPair::Dump and
        // DumpInto, which allocate buffers and would spoil the count.
        pair.StoreOwn();
        std::wstring text;
        {
            // The last line still needs a room above its limit.
            std::vector<WCHAR> out(golden.size() + 600);
            // Nothing is allocated, through the DEVMODE allocator or otherwise.
            FailingAllocation noMemory;
            // Reset only after the output vector and the failing allocator are in place, so their
            // set-up can't be counted.
            g_nNews = 0;
            g_bCountNews = true;
            n = pair.Object()->DumpDifferences(AsDevMode(pair.m_other), out.data(), static_cast<unsigned>(out.size()));
            // Closed before the checks and the assignment below, which may allocate for
            // themselves.
            g_bCountNews = false;
            EXPECT_EQ(0, g_nNews.load()) << layout.pszName;
            text.assign(out.data());
        }
        // The returned length is checked apart from the text, because a right text with a wrong
        // count would mislead a caller that appends behind it.
        EXPECT_EQ(golden.size(), n) << layout.pszName;
        EXPECT_EQ(golden, text) << layout.pszName;
        // A password's text never shows.
        EXPECT_EQ(std::wstring::npos, text.find(L"pw")) << layout.pszName;

        // A hundred characters hold no line: one dot per field while the room exceeds 2.
        EXPECT_EQ(std::wstring(98, L'.'), pair.Dump(100, &n)) << layout.pszName;
    }
}

// One small change and the complete dump it must give. Since the text is compared as a whole, a
// case also shows that no other field reacts to the changed bytes.
struct Example
{
    LayoutType type;
    const char* pszCase;
    // Receives the DEVMODE passed to the dump first and the object's bytes second, the same order
    // in which a line prints the values.
    std::function<void(Bytes& other, Bytes& own)> set;
    const wchar_t* pszText;
};

// Fills an array with one letter and writes no terminator, which makes a full text when cch is the
// size of the array.
void PutFull(Bytes& b, size_t nAt, unsigned cch, wchar_t c)
{
    for (unsigned i = 0; i < cch; ++i)
        PutU16(b, nAt + 2 * i, c);
}

TEST_F(LayoutDumps, LinesOfEachKind)
{
    const Example examples[] = {
        // PostScript: core record at 220, OEM block at 944.
        { ltPs, "i16 -1 against 2",
          [](Bytes& o, Bytes& w) { PutU16(o, kPsOem + 1119, 0xFFFF); PutU16(w, kPsOem + 1119, 2); },
          L"OEMDEV::sCoverType: -1 (0xffffffff) -> 2 (0x2)\n" },
        { ltPs, "option entry 5",
          [](Bytes& o, Bytes& w) { o[220 + 196 + 10] = 3; w[220 + 196 + 10] = 1; },
          L"PSDRVEXTRA::aOptions[i].ubCurOptIndex(i=5): 3 (0x3) -> 1 (0x1)\n" },
        { ltPs, "last option link", [](Bytes& o, Bytes&) { o[220 + 196 + 511] = 0xFF; },
          L"PSDRVEXTRA::aOptions[i].ubNext(i=255): 255 (0xff) -> 0 (0x0)\n" },
        { ltPs, "32-bit from 0x80000000", [](Bytes& o, Bytes&) { PutU32(o, 220 + 116, 0x80000000u); },
          L"PSDRVEXTRA::fxScrFreq: -2147483648 (0x80000000) -> 0 (0x0)\n" },
        { ltPs, "u16 and i16 of the colour adjustment",
          [](Bytes& o, Bytes&) { PutU16(o, 220 + 88, 0xFFFF); PutU16(o, 220 + 104, 0xFFF6); },
          L"PSDRVEXTRA::coloradj.caSize: 65535 (0xffff) -> 0 (0x0)\n"
          L"PSDRVEXTRA::coloradj.caContrast: -10 (0xfffffff6) -> 0 (0x0)\n" },
        { ltPs, "the object's signature", [](Bytes&, Bytes& w) { PutU32(w, kPsOem + 4, 0); },
          L"OEMDEV::dmOEMExtra.dwSignature: 1297303124 (0x4d534654) -> 0 (0x0)\n" },
        { ltPs, "u8 and u16 of the common part",
          [](Bytes& o, Bytes&) { o[kPsOem + 248] = 0xFF; PutU16(o, kPsOem + 246, 0x8001); },
          L"OEMDEV::iResolution: 32769 (0x8001) -> 0 (0x0)\nOEMDEV::bLockedFeatures: 255 (0xff) -> 0 (0x0)\n" },
        { ltPs, "a text", [](Bytes& o, Bytes&) { PutText(o, kPsOem + 54, L"Report"); },
          L"OEMDEV::cJobName: Report -> \n" },
        { ltPs, "a full text, a character after it",
          [](Bytes& o, Bytes& w) {
              PutFull(o, kPsOem + 1487, 32, L'U');
              // The unit right behind the 32 characters is made a letter too, so a dump that read
              // on past the array would print an X. It is the same on both sides, so the one-byte
              // fields lying there give no line.
              PutU16(o, kPsOem + 1551, L'X');
              PutU16(w, kPsOem + 1551, L'X');
          },
          L"OEMDEV::UcsFileName: UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU -> \n" },
        { ltPs, "a password",
          [](Bytes& o, Bytes& w) { PutText(o, kPsOem + 255, L"Secret1"); PutText(w, kPsOem + 255, L"Other"); },
          L"OEMDEV::cSecurePassword: binary differs\n" },
        { ltPs, "the blocks",
          [](Bytes& o, Bytes&) { o[220 + 172 + 15] = 1; o[kPsOem + 4562] = 1; o[kPsOem + 6594] = 1; },
          L"PSDRVEXTRA::dwReserved3: binary differs\nOEMDEV::Reserved: binary differs\n" },
        { ltPs, "full texts that differ only in their last unit",
          [](Bytes& o, Bytes& w) {
              PutFull(o, kPsOem + 1487, 32, L'U');
              PutFull(w, kPsOem + 1487, 32, L'U');
              // Unit 31, the last one, lies 62 bytes into the array. A comparison that stopped one
              // unit early would call these texts equal.
              PutU16(w, kPsOem + 1487 + 62, L'V');
          },
          L"OEMDEV::UcsFileName: UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU -> UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUV\n" },
        { ltPs, "texts equal up to a common NUL",
          [](Bytes& o, Bytes& w) {
              // The length is given so that the string keeps its embedded NUL and the letter
              // behind it; without it the string would end at the NUL.
              PutText(o, kPsOem + 54, std::wstring(L"Ab\0X", 4));
              PutText(w, kPsOem + 54, std::wstring(L"Ab\0Y", 4));
          },
          L"" },
        { ltPs, "cJobName equal over its 64 units",
          [](Bytes& o, Bytes& w) {
              PutFull(o, kPsOem + 54, 64, L'J');
              PutFull(w, kPsOem + 54, 64, L'J');
              // cPassword starts at 182 = 54 + 2 * 64, directly behind cJobName. A comparison of
              // the full job names that ran on would meet this difference and wrongly report
              // cJobName as well.
              o[kPsOem + 182] = 'p';
          },
          L"OEMDEV::cPassword: binary differs\n" },
        { ltPs, "fine edge after fine-edge trapping, eco status after the application",
          [](Bytes& o, Bytes&) {
              // The fields are set in an order unlike that of the expected lines. Offsets 4551 and
              // 4552 must print between 1446 and 1448, while the application name and the eco
              // fields stay in offset order.
              o[kPsOem + 4551] = 1;               // jFineEdge
              o[kPsOem + 4552] = 2;               // jFineTrapping
              PutU16(o, kPsOem + 1446, 3);        // jFineEdgeTrapping
              PutU16(o, kPsOem + 1448, 4);        // jHighCoverageMode
              o[kPsOem + 2137] = 5;               // bEcoDeviceStatus
              PutText(o, kPsOem + 1617, L"app");  // cAppName
              o[kPsOem + 4553] = 6;               // bEcoPrintingConfirm
          },
          L"OEMDEV::jFineEdgeTrapping: 3 (0x3) -> 0 (0x0)\nOEMDEV::jFineEdge: 1 (0x1) -> 0 (0x0)\n"
          L"OEMDEV::jFineTrapping: 2 (0x2) -> 0 (0x0)\nOEMDEV::jHighCoverageMode: 4 (0x4) -> 0 (0x0)\n"
          L"OEMDEV::cAppName: app -> \nOEMDEV::bEcoDeviceStatus: 5 (0x5) -> 0 (0x0)\n"
          L"OEMDEV::bEcoPrintingConfirm: 6 (0x6) -> 0 (0x0)\n" },
        { ltPs, "unreported bytes",
          [](Bytes& o, Bytes& w) {
              // SpecialPages and SpecialPagesEx lie next to each other, so one fill from 2147
              // covers all 2400 bytes of both.
              std::memset(&o[kPsOem + 2147], 0x11, 1500 + 900);
              for (size_t at = kPsOem + 4554; at <= kPsOem + 4561; ++at)
                  w[at] = 0x22;
          },
          L"" },

        // PCL: core record at 220, OEM block at 792.
        { ltPcl, "i16 -1 against 2",
          [](Bytes& o, Bytes& w) { PutU16(o, kPclOem + 1119, 0xFFFF); PutU16(w, kPclOem + 1119, 2); },
          L"OEMDEV::sCoverType: -1 (0xffffffff) -> 2 (0x2)\n" },
        { ltPcl, "option entry 0's link", [](Bytes& o, Bytes&) { o[220 + 48 + 1] = 7; },
          L"UNIDRVEXTRA::aOptions[i].ubNext(i=0): 7 (0x7) -> 0 (0x0)\n" },
        { ltPcl, "32-bit of all ones", [](Bytes& o, Bytes&) { PutU32(o, 220 + 28, 0xFFFFFFFFu); },
          L"UNIDRVEXTRA::iQuality: -1 (0xffffffff) -> 0 (0x0)\n" },
        { ltPcl, "u16 of the core", [](Bytes& o, Bytes&) { PutU16(o, 220 + 4, 0xFFFF); },
          L"UNIDRVEXTRA::wVer: 65535 (0xffff) -> 0 (0x0)\n" },
        { ltPcl, "the blocks", [](Bytes& o, Bytes&) { o[220 + 32 + 11] = 1; o[kPclOem + 5015] = 1; },
          L"UNIDRVEXTRA::wReserved: binary differs\nOEMDEV::Reserved: binary differs\n" },
        { ltPcl, "the file names",
          [](Bytes& o, Bytes& w) { PutText(o, kPclOem + 1458, L"out.prn"); PutText(w, kPclOem + 1980, L"form.ovl"); },
          L"OEMDEV::PrnOutputFileName: out.prn -> \nOEMDEV::ovrFileName:  -> form.ovl\n" },
        { ltPcl, "the eco password", [](Bytes& o, Bytes&) { PutText(o, kPclOem + 2623, L"12345678"); },
          L"OEMDEV::cEcoPassword: binary differs\n" },
        { ltPcl, "unreported bytes",
          [](Bytes& o, Bytes&) {
              o[kPclOem + 2617] = 1;               // bShortEdgeFeed
              PutU16(o, kPclOem + 2641, 0xFFFF);   // iRotate
              PutU16(o, kPclOem + 3172, 0x1234);   // sInternalUSBSize
              // The three one-byte booklet fields, which the PCL dump leaves out although the own
              // driver reports fields of the same names.
              o[kPclOem + 3174] = 1;
              o[kPclOem + 3175] = 2;
              o[kPclOem + 3176] = 3;
          },
          L"" },

        // The own driver: UNIDEVMODE at 220.
        { ltUni, "i16 0xFFFF against 1",
          [](Bytes& o, Bytes& w) { PutU16(o, kUni + 90, 0xFFFF); PutU16(w, kUni + 90, 1); },
          L"UNIDEVMODE::iPaperType: -1 (0xffffffff) -> 1 (0x1)\n" },
        { ltUni, "u16 0xFFFF against 1",
          [](Bytes& o, Bytes& w) { PutU16(o, kUni + 1188, 0xFFFF); PutU16(w, kUni + 1188, 1); },
          L"UNIDEVMODE::wPrintOrder: 65535 (0xffff) -> 1 (0x1)\n" },
        { ltUni, "unaligned 32-bit fields",
          [](Bytes& o, Bytes& w) { PutU32(o, kUni + 1510, 0x89ABCDEFu); PutU32(w, kUni + 3322, 0xFEDCBA98u); },
          L"UNIDEVMODE::FrameStyle: -1985229329 (0x89abcdef) -> 0 (0x0)\n"
          L"UNIDEVMODE::dwCRC: 0 (0x0) -> -19088744 (0xfedcba98)\n" },
        { ltUni, "u8", [](Bytes& o, Bytes&) { o[kUni + 1534] = 0xFF; },
          L"UNIDEVMODE::lfItalic: 255 (0xff) -> 0 (0x0)\n" },
        { ltUni, "a text",
          [](Bytes& o, Bytes& w) { PutText(o, kUni + 2095, L"Job"); PutText(w, kUni + 2095, L"Other job"); },
          L"UNIDEVMODE::cJobName: Job -> Other job\n" },
        { ltUni, "a password", [](Bytes& o, Bytes&) { PutText(o, kUni + 3206, L"Secret1"); },
          L"UNIDEVMODE::cSecurePassword: binary differs\n" },
        { ltUni, "the blocks",
          [](Bytes& o, Bytes&) { o[kUni + 1202 + 63] = 1; o[kUni + 3064 + 46] = 1; o[kUni + 3128] = 1; },
          L"UNIDEVMODE::options: binary differs\nUNIDEVMODE::DecoReserved2: binary differs\n"
          L"UNIDEVMODE::DecoReserved: binary differs\n" },
        { ltUni, "cJobName equal over its 64 units",
          [](Bytes& o, Bytes& w) {
              PutFull(o, kUni + 2095, 64, L'J');
              PutFull(w, kUni + 2095, 64, L'J');
              // The own driver's cPassword also lies directly behind its cJobName: 2095 + 2 * 64 =
              // 2223.
              o[kUni + 2223] = 'p';
          },
          L"UNIDEVMODE::cPassword: binary differs\n" },
        { ltUni, "the five groups",
          [](Bytes& o, Bytes&) {
              // One field is taken from each of several offset ranges, so the expected text shows
              // the order of the ranges: dwFlags, then 3327, 3061, 3334, 3048, 3063 and 3120.
              o[kUni + 3061] = 1;   // jFineEdge
              o[kUni + 3327] = 2;   // jFineEdgeTrapping
              o[kUni + 3048] = 3;   // bEcoDeviceStatus
              o[kUni + 3120] = 4;   // iBookletNup
              o[kUni + 3063] = 5;   // bEcoPrintingConfirm
              o[kUni + 3334] = 6;   // bStaplePosition
              PutU32(o, kUni + 4, 7);   // dwFlags
          },
          L"UNIDEVMODE::dwFlags: 7 (0x7) -> 0 (0x0)\nUNIDEVMODE::jFineEdgeTrapping: 2 (0x2) -> 0 (0x0)\n"
          L"UNIDEVMODE::jFineEdge: 1 (0x1) -> 0 (0x0)\nUNIDEVMODE::bStaplePosition: 6 (0x6) -> 0 (0x0)\n"
          L"UNIDEVMODE::bEcoDeviceStatus: 3 (0x3) -> 0 (0x0)\nUNIDEVMODE::bEcoPrintingConfirm: 5 (0x5) -> 0 (0x0)\n"
          L"UNIDEVMODE::iBookletNup: 4 (0x4) -> 0 (0x0)\n" },
        { ltUni, "unreported bytes",
          [](Bytes& o, Bytes&) {
              // The five one-byte fields from bEMFSpooling to bAMPVCollector, which UniOrder
              // leaves out.
              std::memset(&o[kUni + 3123], 0x33, 5);
              // The private record is 7783 bytes long, and its named fields end with byte 3334.
              // All that lies behind them is changed here and must stay unreported.
              std::memset(&o[kUni + 3335], 0x44, 7783 - 3335);
          },
          L"" },
    };
    for (const Example& example : examples) {
        // Each case gets a new object and new images, so no change carries over to the next one.
        DumpPair pair(LayoutOf(example.type), &m_config);
        example.set(pair.m_other, pair.m_own);
        unsigned n = 99;
        // 4096 characters leave more than the 512 a text line needs even behind the longest of
        // these dumps, so the room rules don't affect the result.
        EXPECT_EQ(example.pszText, pair.Dump(4096, &n)) << LayoutName(example.type) << ": " << example.pszCase;
    }
}

// Equal DEVMODEs must give an empty, terminated text, and null arguments must be answered with 0.
TEST_F(LayoutDumps, SameDevModeGivesNothing)
{
    for (const LayoutCase& layout : kLayouts) {
        DumpPair pair(layout, &m_config);
        unsigned n = 99;
        EXPECT_EQ(L"", pair.Dump(4096, &n)) << layout.pszName;
        EXPECT_EQ(0u, n);
        // Null arguments: nothing read, nothing written.
        EXPECT_EQ(L"", DumpInto(pair.m_p.get(), nullptr, 64, &n));
        EXPECT_EQ(0u, n);
        // Called directly because DumpInto has a buffer to pass in every case. A room of 64 is
        // claimed although there is no buffer, so the pointer itself has to be tested.
        EXPECT_EQ(0u, pair.m_p->DumpDifferences(AsDevMode(pair.m_other), nullptr, 64));
    }
}

// The fields with which RoomRules tests one layout: a number for the limit of 128, a short text
// for the limit of 512, and a text so long that its own length decides.
struct RoomCase
{
    LayoutType type;
    size_t nNumber;       // an i16 field: -1 against 2
    size_t nText;         // a text field: "Report" against ""
    size_t nLong;         // the longest text field, full on both sides
    // Worked out from the parts of the line. For OEMDEV::cAppName: 16 for the name, 2 for ": ",
    // 260, 4 for " -> ", 260 and 1 for the line break give 543.
    unsigned cchLong;     // characters of its line
};

TEST_F(LayoutDumps, RoomRules)
{
    const RoomCase cases[] = {
        { ltPs, kPsOem + 1119, kPsOem + 54, kPsOem + 1617, 543 },    // cAppName
        { ltPcl, kPclOem + 1119, kPclOem + 54, kPclOem + 1458, 552 },   // PrnOutputFileName
        { ltPcl, kPclOem + 1119, kPclOem + 54, kPclOem + 2644, 543 },   // cAppName
        { ltUni, kUni + 90, kUni + 2095, kUni + 118, 554 },             // PrnOpenFileName
    };
    for (const RoomCase& c : cases) {
        const char* pszName = LayoutName(c.type);
        DumpPair number(LayoutOf(c.type), &m_config);
        PutU16(number.m_other, c.nNumber, 0xFFFF);
        PutU16(number.m_own, c.nNumber, 2);
        std::wstring line = number.Dump(4096);
        // The value part is 29 characters long, so the find plus 29 equals the size only when the
        // line ends with it and nothing follows.
        ASSERT_EQ(line.size(), line.find(L": -1 (0xffffffff) -> 2 (0x2)\n") + 29) << pszName;
        // The room has to exceed 128: at exactly 128 the line becomes a dot, though it would fit
        // many times over, and at 129 it is printed.
        EXPECT_EQ(L".", number.Dump(128)) << pszName;
        EXPECT_EQ(line, number.Dump(129)) << pszName;
        EXPECT_EQ(line, number.Dump(300)) << pszName;
        // Three characters are the smallest buffer that still takes a dot. With two or one the
        // result is an empty text, and its terminator is all that is written.
        EXPECT_EQ(L".", number.Dump(3)) << pszName;
        unsigned n = 99;
        EXPECT_EQ(L"", number.Dump(2, &n)) << pszName;
        EXPECT_EQ(0u, n);
        EXPECT_EQ(L"", number.Dump(1)) << pszName;

        DumpPair text(LayoutOf(c.type), &m_config);
        PutText(text.m_other, c.nText, L"Report");
        std::wstring textLine = text.Dump(4096);
        EXPECT_NE(std::wstring::npos, textLine.find(L"cJobName: Report -> \n")) << pszName;
        // The line is short enough for 300 characters, but a text line depends on the limit of
        // 512, not on its actual length.
        EXPECT_EQ(L".", text.Dump(300)) << pszName;
        EXPECT_EQ(L".", text.Dump(512)) << pszName;
        EXPECT_EQ(textLine, text.Dump(513)) << pszName;

        // Two full texts: the line needs its length and the terminator.
        DumpPair full(LayoutOf(c.type), &m_config);
        // 260 units are the full size of each of the arrays chosen for nLong, so neither side has
        // a terminator.
        PutFull(full.m_other, c.nLong, 260, L'o');
        PutFull(full.m_own, c.nLong, 260, L'w');
        std::wstring longLine = full.Dump(4096);
        EXPECT_EQ(c.cchLong, longLine.size()) << pszName;
        std::wstring values = L": " + std::wstring(260, L'o') + L" -> " + std::wstring(260, L'w') + L"\n";
        EXPECT_NE(std::wstring::npos, longLine.find(values)) << pszName;
        // The room exceeds 512 here, so only the length rule is left. A buffer of exactly the
        // line's length has no place for the terminator, and one character more is enough.
        EXPECT_EQ(L".", full.Dump(c.cchLong)) << pszName;
        // Passing the limit of 512 is not sufficient: the line is longer than the 513 characters
        // available.
        EXPECT_EQ(L".", full.Dump(513)) << pszName;
        EXPECT_EQ(longLine, full.Dump(c.cchLong + 1)) << pszName;
    }
}

// The private lines continue behind the public ones, in the room those left.
TEST_F(LayoutDumps, PrivateLinesFollowThePublicOnes)
{
    for (const LayoutCase& layout : kLayouts) {
        DumpPair pair(layout, &m_config);
        PutU16(pair.m_other, 86, 3);   // dmCopies
        // A signed 16-bit private field of each layout: iPaperType for the own driver, sCoverType
        // in the OEM block for the two plug-ins.
        size_t nAt = layout.type == ltUni ? kUni + 90 : (layout.type == ltPs ? kPsOem : kPclOem) + 1119;
        PutU16(pair.m_other, nAt, 0xFFFF);
        std::wstring pub = L"DEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n";
        std::wstring all = pair.Dump(4096);
        // Asserted, because the text is cut behind the public line just below, which makes sense
        // only when that line stands at the start.
        ASSERT_EQ(0u, all.find(pub)) << layout.pszName;
        std::wstring priv = all.substr(pub.size());
        EXPECT_NE(std::wstring::npos, priv.find(L": -1 (0xffffffff) -> 0 (0x0)\n")) << layout.pszName;
        // The public line takes 38 characters of the room; the private one then needs
        // more than 128 of what is left.
        EXPECT_EQ(pub + L".", pair.Dump(38 + 128)) << layout.pszName;
        EXPECT_EQ(all, pair.Dump(38 + 129)) << layout.pszName;
        // Neither line fits in 4 characters, so the public and the private field give a dot each,
        // and the room then stands at 2.
        EXPECT_EQ(L"..", pair.Dump(4)) << layout.pszName;
    }
}

// Compares the dump with the model in Fitted over many buffer sizes, each buffer ending at a
// no-access page. The first pass uses few but long lines and tries every size; the second has a
// line for nearly every field and takes samples.
TEST_F(LayoutDumps, EveryRoomStaysInsideTheBuffer)
{
    for (const LayoutCase& layout : kLayouts) {
        Order order = layout.pfnOrder();
        DumpPair texts(layout, &m_config);
        FillLongTexts(order, texts.m_other, texts.m_own);
        std::vector<Line> lines = ExpectedLines(order, texts.m_other, texts.m_own);
        unsigned cchFull = static_cast<unsigned>(Joined(lines).size());
        // Makes sure the texts really gave long output, so that the sizes below cross both limits
        // many times.
        ASSERT_GT(cchFull, 2000u) << layout.pszName;
        // Stored once for the whole loop, because the dump does not change the object and DumpInto
        // does not copy.
        texts.StoreOwn();
        // Runs 600 past the full length so that the last line, which needs a room above 512 even
        // if it is short, is printed at the end of the range.
        for (unsigned cch = 0; cch <= cchFull + 600; ++cch) {
            std::wstring text = DumpInto(texts.m_p.get(), AsDevMode(texts.m_other), cch);
            // Asserted rather than expected: the first wrong size ends the test instead of
            // repeating the failure for thousands of sizes.
            ASSERT_EQ(Fitted(lines, cch), text) << layout.pszName << " in " << cch;
        }
        EXPECT_EQ(Joined(lines), DumpInto(texts.m_p.get(), AsDevMode(texts.m_other), cchFull + 600));

        DumpPair every(layout, &m_config);
        FillEveryField(order, every.m_other, every.m_own);
        lines = ExpectedLines(order, every.m_other, every.m_own);
        cchFull = static_cast<unsigned>(Joined(lines).size());
        every.StoreOwn();
        // Every 61st size only, as this text is much longer. The check behind the loop covers the
        // full size, which the steps may miss.
        for (unsigned cch = 0; cch <= cchFull + 600; cch += 61) {
            std::wstring text = DumpInto(every.m_p.get(), AsDevMode(every.m_other), cch);
            ASSERT_EQ(Fitted(lines, cch), text) << layout.pszName << " in " << cch;
        }
        EXPECT_EQ(Joined(lines), DumpInto(every.m_p.get(), AsDevMode(every.m_other), cchFull + 600));
    }
}

// Like Example, but make may also change the size or the shape of the other DEVMODE. The own bytes
// may change in value only, as StoreOwn needs their full size.
struct HostileCase
{
    LayoutType type;
    const char* pszCase;
    std::function<void(Bytes& other, Bytes& own)> make;
    const wchar_t* pszText;
};

// Shortens an image and makes it honest about that: dmDriverExtra at byte 70 becomes the new size
// less dmSize at byte 68. Cut to 4371 bytes, an image with 220 public bytes claims 4151. cb must
// not be below dmSize, or the difference would wrap.
Bytes Cut(Bytes b, size_t cb)
{
    b.resize(cb);
    PutU16(b, 70, static_cast<unsigned>(cb - GetU16(b, 68)));
    return b;
}

// A public part of 236 bytes: 16 bytes of 0xEE before the private part.
Bytes LongPublic(const Bytes& b)
{
    // The first 220 bytes stay, 16 filler bytes follow, and the private part moves up unchanged.
    // dmDriverExtra remains right because only the public part grew. A reader that assumed 220
    // instead of using dmSize would find 0xEE where the record should start.
    Bytes out(b.begin(), b.begin() + 220);
    out.insert(out.end(), 16, 0xEE);
    out.insert(out.end(), b.begin() + 220, b.end());
    PutU16(out, 68, 236);
    return out;
}

TEST_F(LayoutDumps, OtherDevModeReadOnlyWithinItsOwnSize)
{
    // The result when only dmCopies differs in the public part and the private part is refused.
    // The cases that expect it often change a private field too, which must then not appear.
    const wchar_t* pszCopies = L"DEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n";
    const HostileCase cases[] = {
        { ltPs, "4371 bytes: an OEM block of 3427",
          [](Bytes& o, Bytes& w) {
              // 944 + 3427 = 4371, the shortest block that is still accepted. The next case is one
              // byte shorter, and its change of sRAMSize gives no line.
              o = Cut(o, 4371);
              // sRAMSize takes bytes 2145 and 2146 of the block and so lies well inside the 3427
              // bytes that are left.
              PutU16(o, kPsOem + 2145, 7);   // sRAMSize, inside
              w[kPsOem + 4551] = 1;          // jFineEdge and the fields after it lie beyond
              PutU16(w, kPsOem + 4547, 5);
              w[kPsOem + 4553] = 1;
              w[kPsOem + 6000] = 1;
          },
          L"DEVMODE::dmDriverExtra: 4151 (0x1037) -> 7319 (0x1c97)\nOEMDEV::sRAMSize: 7 (0x7) -> 0 (0x0)\n" },
        { ltPs, "OEM block one byte short",
          [](Bytes& o, Bytes&) { o = Cut(o, 4370); PutU16(o, kPsOem + 2145, 7); },
          L"DEVMODE::dmDriverExtra: 4150 (0x1036) -> 7319 (0x1c97)\n" },
        { ltPs, "wCoreFullSize past the end",
          [](Bytes& o, Bytes&) { PutU16(o, 220 + 114, 7319); PutU16(o, 86, 3); }, pszCopies },
        { ltPs, "wCoreFullSize one short of the smallest block",
          [](Bytes& o, Bytes&) { PutU16(o, 220 + 114, 7319 - 3426); PutU16(o, 86, 3); }, pszCopies },
        { ltPs, "dmSize 236",
          [](Bytes& o, Bytes&) { o = LongPublic(o); PutU16(o, 236 + 724 + 1119, 0xFFFF); },
          L"DEVMODE::dmSize: 236 (0xec) -> 220 (0xdc)\nOEMDEV::sCoverType: -1 (0xffffffff) -> 0 (0x0)\n" },
        { ltPs, "dmDriverExtra 0",
          [](Bytes& o, Bytes&) { o = Cut(o, 220); PutU16(o, 86, 3); },
          L"DEVMODE::dmDriverExtra: 0 (0x0) -> 7319 (0x1c97)\nDEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n" },
        { ltPs, "another OEM signature",
          [](Bytes& o, Bytes&) { o[kPsOem + 7] = 'N'; PutU16(o, 86, 3); PutU16(o, kPsOem + 1119, 1); }, pszCopies },

        { ltPcl, "OEM block one byte short",
          [](Bytes& o, Bytes&) { o = Cut(o, 5807); PutU16(o, kPclOem + 1119, 1); },
          L"DEVMODE::dmDriverExtra: 5587 (0x15d3) -> 5588 (0x15d4)\n" },
        { ltPcl, "wCoreFullSize past the end",
          [](Bytes& o, Bytes&) { PutU16(o, 220 + 8, 5588); PutU16(o, 86, 3); }, pszCopies },
        { ltPcl, "wCoreFullSize 600: the OEM block 28 bytes further",
          [](Bytes& o, Bytes&) {
              // Filler goes between the core record and the OEM block. The record grows from 5588
              // to 5616 bytes, and wCoreFullSize from 572 to 600, so both again describe the image
              // correctly.
              o.insert(o.begin() + kPclOem, 28, 0xEE);
              PutU16(o, 70, 5616);
              PutU16(o, 220 + 8, 600);
              // The field is set at the block's new place, 220 + 600. Its line appears only if the
              // dump finds the other DEVMODE's block through that DEVMODE's own wCoreFullSize and
              // not through the object's.
              PutU16(o, 220 + 600 + 1119, 0xFFFF);
          },
          L"DEVMODE::dmDriverExtra: 5616 (0x15f0) -> 5588 (0x15d4)\n"
          L"UNIDRVEXTRA::wCoreFullSize: 600 (0x258) -> 572 (0x23c)\nOEMDEV::sCoverType: -1 (0xffffffff) -> 0 (0x0)\n" },
        { ltPcl, "dmSize 236",
          [](Bytes& o, Bytes&) { o = LongPublic(o); PutU16(o, 236 + 572 + 1119, 0xFFFF); },
          L"DEVMODE::dmSize: 236 (0xec) -> 220 (0xdc)\nOEMDEV::sCoverType: -1 (0xffffffff) -> 0 (0x0)\n" },
        { ltPcl, "dmDriverExtra 0",
          [](Bytes& o, Bytes&) { o = Cut(o, 220); PutU16(o, 86, 3); },
          L"DEVMODE::dmDriverExtra: 0 (0x0) -> 5588 (0x15d4)\nDEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n" },
        { ltPcl, "another OEM signature",
          [](Bytes& o, Bytes&) { o[kPclOem + 4] = 0; PutU16(o, 86, 3); PutU16(o, kPclOem + 1119, 1); }, pszCopies },

        { ltUni, "the named fields only",
          [](Bytes& o, Bytes& w) { o = Cut(o, 220 + 3335); o[kUni + 3334] = 2; w[kUni + 3335] = 9; },
          L"DEVMODE::dmDriverExtra: 3335 (0xd07) -> 7783 (0x1e67)\nUNIDEVMODE::bStaplePosition: 2 (0x2) -> 0 (0x0)\n" },
        { ltUni, "one byte short of the named fields",
          [](Bytes& o, Bytes&) { o = Cut(o, 220 + 3334); o[kUni + 3333] = 2; },
          L"DEVMODE::dmDriverExtra: 3334 (0xd06) -> 7783 (0x1e67)\n" },
        { ltUni, "VIRP",
          [](Bytes& o, Bytes&) {
              // Overwrites dwPrivDATA, the signature of the own driver's record. The change of
              // iPaperType below must then go unreported, while dmCopies in the public part still
              // gives its line.
              std::memcpy(&o[kUni], "VIRP", 4);
              PutU16(o, 86, 3);
              PutU16(o, kUni + 90, 1);
          },
          pszCopies },
        { ltUni, "dmSize 236",
          [](Bytes& o, Bytes&) { o = LongPublic(o); PutU16(o, 236 + 90, 0xFFFF); },
          L"DEVMODE::dmSize: 236 (0xec) -> 220 (0xdc)\nUNIDEVMODE::iPaperType: -1 (0xffffffff) -> 0 (0x0)\n" },
        { ltUni, "dmDriverExtra 0",
          [](Bytes& o, Bytes&) { o = Cut(o, 220); PutU16(o, 86, 3); },
          L"DEVMODE::dmDriverExtra: 0 (0x0) -> 7783 (0x1e67)\nDEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n" },
    };
    for (const HostileCase& c : cases) {
        DumpPair pair(LayoutOf(c.type), &m_config);
        c.make(pair.m_other, pair.m_own);
        pair.StoreOwn();
        // A copy of exactly the claimed size that ends at the no-access page, made after the case
        // has finished changing it. Reading one byte too far faults here instead of going
        // unnoticed.
        GuardedBytes other(pair.m_other);
        // Started after the object was created, so messages from its construction can't be
        // mistaken for messages from the dump.
        LogCapture capture;
        unsigned n = 0;
        EXPECT_EQ(c.pszText, DumpInto(pair.m_p.get(), other.DevMode(), 4096, &n))
            << LayoutName(c.type) << ": " << c.pszCase;
        // The check of the other DEVMODE is silent.
        EXPECT_TRUE(Messages(capture).empty()) << LayoutName(c.type) << ": " << c.pszCase;
    }
}

// A PostScript OEM block may end anywhere from 3427 bytes to its full 6595: at every such
// end, with the other DEVMODE ending at a no-access page, a field that lies wholly inside
// gives its line and one that does not gives none. (The PCL and own-driver checks accept
// no record that ends inside a reported field.)
TEST_F(LayoutDumps, EveryEndOfAPostScriptOemBlock)
{
    const LayoutCase& layout = LayoutOf(ltPs);
    // The reported fields from sRAMSize on, each made to differ.
    Order tail;
    // Takes the reported fields from their printing order, so jFineEdge and jFineTrapping come
    // first although sRAMSize has a lower offset.
    for (const Entry& e : layout.pfnOrder()) {
        if (e.nAt >= kPsOem + 2145)
            tail.push_back(e);
    }
    // They are jFineEdge, jFineTrapping, sRAMSize, sInternalUSBSize, bAutoPaperSettings,
    // bEcoPreview, bEcoPrintingConfirm and Reserved. The check notices when the tables or the
    // cut-off no longer select these.
    ASSERT_EQ(8u, tail.size());
    DumpPair pair(layout, &m_config);
    FillEveryField(tail, pair.m_other, pair.m_own);
    pair.StoreOwn();
    // The uncut DEVMODE. Each round cuts its own copy from it, and the expected lines are also
    // computed from it, since the fields used there lie wholly inside the cut.
    const Bytes full = pair.m_other;
    // From 944 + 3427 = 4371 to 7539 bytes, one byte at a time, so that each field is seen cut
    // off, partly present and complete.
    for (size_t cb = kPsOem + 3427; cb <= full.size(); ++cb) {
        Order inside;
        for (const Entry& e : tail) {
            // A text's width is in characters and has to be doubled; the other kinds already carry
            // bytes.
            size_t cbField = e.kind == 'T' || e.kind == 'P' ? 2 * e.n : e.n;
            // A field counts only when its last byte is present. sInternalUSBSize at 4547, for
            // example, needs a block of 4549 bytes; with 4548 it must give no line. Reserved
            // appears only at the full size.
            if (e.nAt + cbField <= cb)
                inside.push_back(e);
        }
        // sRAMSize ends at 2147, below the shortest block, so at least its line is expected in
        // each round.
        ASSERT_FALSE(inside.empty());
        std::wstring expected = Joined(ExpectedLines(inside, full, pair.m_own));
        // A cut DEVMODE also has a smaller dmDriverExtra, and this public line comes before the
        // private ones: 4371 bytes give 4151 (0x1037). At full size the value equals the object's
        // 7319, so there is no such line.
        if (cb != full.size())
            expected = Format(L"DEVMODE::dmDriverExtra: %u (0x%x) -> 7319 (0x1c97)\n", static_cast<unsigned>(cb - 220),
                              static_cast<unsigned>(cb - 220)) +
                       expected;
        GuardedBytes other(Cut(full, cb));
        ASSERT_EQ(expected, DumpInto(pair.m_p.get(), other.DevMode(), 4096)) << "a record of " << cb << " bytes";
    }
}

// The object's own records are read only while they lie wholly in its buffer.
TEST_F(LayoutDumps, OwnRecordOutsideItsBufferGivesThePublicLines)
{
    for (const LayoutCase& layout : kLayouts) {
        DumpPair pair(layout, &m_config);
        // All reported private fields are made to differ except the kept ones, so reading any
        // private record would show at once in the text.
        FillEveryField(layout.pfnOrder(), pair.m_other, pair.m_own);
        PutU16(pair.m_other, 86, 3);
        CDevMode* p = pair.Object();
        // Remembered so that the object gets its pointer back before it is destroyed at the end of
        // the round.
        BYTE* pPrivate = p->m_pPrivate;
        if (layout.type == ltUni) {
            p->m_pPrivate = reinterpret_cast<BYTE*>(p->m_pDevMode) + p->m_cbDevMode - kUniDevModeNamedSize;
        } else {
            // Only the pointer to the OEM block is taken away from a plug-in object. The expected
            // text has no lines of the core record either, so the private records are reported
            // together or not at all.
            static_cast<CPluginDevMode*>(p)->m_pOemDev = nullptr;
        }
        // The room is large enough that a missing line can't be put down to the room rules, which
        // would leave dots in any case.
        EXPECT_EQ(L"DEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n", pair.Dump(100000)) << layout.pszName;
        p->m_pPrivate = pPrivate;
    }
}
