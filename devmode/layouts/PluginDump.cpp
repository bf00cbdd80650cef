// The comparison dumps of the two plug-in DEVMODEs: after the public fields, every field
// of the system driver's core record and every reported field of the OEM block.
#include "devmode/DumpWriter.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"

#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"

namespace {

// Compares a caller's DEVMODE with the object's own and appends text for the private records to
// what the base class has written. Each plug-in's override passes its layout and its set of field
// tables to one shared routine, which hands the tables to a writer in three runs: the core record,
// the OEM fields common to both plug-ins, and the plug-in's own OEM tail. Both records are
// addressed as raw bytes by field offset, so the bounds are settled first: base lines, then the
// own buffer, then the other record's check, and after that the offsets stored inside the other
// record.
#define ZEP_PS(field) ZEP_DUMP_FIELD(L"PSDRVEXTRA::", PSDRVEXTRA, field)
// The rows go to the writer in this order. The row count is taken from the array itself in
// kPsTables, so adding or removing a row needs no other change. aOptions is given its kind
// explicitly instead of going through the plain macro.
const DumpField kPsCoreFields[] = {
    ZEP_PS(dwSignature),
    ZEP_PS(dwFlags),
    ZEP_PS(wchEPSFile),
    ZEP_PS(coloradj.caSize),
    ZEP_PS(coloradj.caFlags),
    ZEP_PS(coloradj.caIlluminantIndex),
    ZEP_PS(coloradj.caRedGamma),
    ZEP_PS(coloradj.caGreenGamma),
    ZEP_PS(coloradj.caBlueGamma),
    ZEP_PS(coloradj.caReferenceBlack),
    ZEP_PS(coloradj.caReferenceWhite),
    ZEP_PS(coloradj.caContrast),
    ZEP_PS(coloradj.caBrightness),
    ZEP_PS(coloradj.caColorfulness),
    ZEP_PS(coloradj.caRedGreenTint),
    ZEP_PS(wCoreJTExpSize),
    ZEP_PS(wCoreFullSize),
    ZEP_PS(fxScrFreq),
    ZEP_PS(fxScrAngle),
    ZEP_PS(iDialect),
    ZEP_PS(iTTDLFmt),
    ZEP_PS(bReversePrint),
    ZEP_PS(iLayout),
    ZEP_PS(iPSLevel),
    ZEP_PS(dwReserved2),
    ZEP_PS(wOEMExtra),
    ZEP_PS(wVer),
    ZEP_PS(csdata.dwX),
    ZEP_PS(csdata.dwY),
    ZEP_PS(csdata.dwWidthOffset),
    ZEP_PS(csdata.dwHeightOffset),
    ZEP_PS(csdata.wFeedDirection),
    ZEP_PS(csdata.wCutSheet),
    ZEP_PS(dwReserved3),
    ZEP_PS(dwChecksum32),
    ZEP_PS(dwOptions),
    ZEP_DUMP_FIELD_AS(L"PSDRVEXTRA::", PSDRVEXTRA, aOptions, dkOptions),
    ZEP_PS(dwNupDirection),
    ZEP_PS(dwNupBorderFlags),
    ZEP_PS(dwBookletFlags),
    ZEP_PS(dwPadding),
};
#undef ZEP_PS

#define ZEP_UNIDRV(field) ZEP_DUMP_FIELD(L"UNIDRVEXTRA::", UNIDRVEXTRA, field)
// The core record of the PCL driver has its own structure, so fields with the same name as in the
// PostScript table, such as dwFlags, need their own rows with offsets from UNIDRVEXTRA.
const DumpField kPclCoreFields[] = {
    ZEP_UNIDRV(dwSignature),
    ZEP_UNIDRV(wVer),
    ZEP_UNIDRV(wCoreJTExpSize),
    ZEP_UNIDRV(wCoreFullSize),
    ZEP_UNIDRV(wOEMExtra),
    ZEP_UNIDRV(dwChecksum32),
    ZEP_UNIDRV(dwFlags),
    ZEP_UNIDRV(bReversePrint),
    ZEP_UNIDRV(iLayout),
    ZEP_UNIDRV(iQuality),
    ZEP_UNIDRV(wReserved),
    ZEP_UNIDRV(dwOptions),
    ZEP_DUMP_FIELD_AS(L"UNIDRVEXTRA::", UNIDRVEXTRA, aOptions, dkOptions),
    ZEP_UNIDRV(dwNupDirection),
    ZEP_UNIDRV(dwNupBorderFlags),
    ZEP_UNIDRV(dwBookletFlags),
};
#undef ZEP_UNIDRV

// The header and common part, the same in both forms.
#define ZEP_OEM(field) ZEP_DUMP_FIELD(L"OEMDEV::", OEMDEV, field)
// Marks a field with the kind dkPassword. A new password field has to be listed through this
// macro, because a plain ZEP_OEM row would hand it to the writer like any other text.
#define ZEP_OEM_PASSWORD(field) ZEP_DUMP_FIELD_AS(L"OEMDEV::", OEMDEV, field, dkPassword)
// These rows serve both plug-ins with offsets from OEMDEV, which works because both OEM forms
// begin with this common part. A field that lies elsewhere in one of the forms belongs in the tail
// tables. The elements of Lumatik have a row each, so they are handed over one by one.
const DumpField kOemCommonFields[] = {
    ZEP_OEM(dmOEMExtra.dwSize),
    ZEP_OEM(dmOEMExtra.dwSignature),
    ZEP_OEM(dmOEMExtra.dwVersion),
    ZEP_OEM(iJobRetention),
    ZEP_OEM(cUserId),
    ZEP_OEM(cJobName),
    ZEP_OEM_PASSWORD(cPassword),
    ZEP_OEM(cPrintingTime),
    ZEP_OEM(dwGrayCopy),
    ZEP_OEM(iStaple),
    ZEP_OEM(iBooklet),
    ZEP_OEM(iResolution),
    ZEP_OEM(bLockedFeatures),
    ZEP_OEM(iOptHDD),
    ZEP_OEM(dwColorCopy),
    ZEP_OEM_PASSWORD(cSecurePassword),
    ZEP_OEM(jRegionalTable),
    ZEP_OEM(Lumatik[0]),
    ZEP_OEM(Lumatik[1]),
    ZEP_OEM(Lumatik[2]),
    ZEP_OEM(Lumatik[3]),
    ZEP_OEM(Lumatik[4]),
    ZEP_OEM(JobAccountUserID),
    ZEP_OEM_PASSWORD(JobAccountPassword),
    ZEP_OEM(iFitPage),
    ZEP_OEM(iFitPagePaper),
    ZEP_OEM(FitPagePaperName),
    ZEP_OEM(sFitPagePaperWidth),
    ZEP_OEM(sFitPagePaperLength),
    ZEP_OEM(iPoster),
    ZEP_OEM(iPoster_Scale),
    ZEP_OEM(iPosterOverlap),
    ZEP_OEM(cWaterTextEx),
    ZEP_OEM(iWaterSize),
    ZEP_OEM(iWaterAngle),
    ZEP_OEM(WaterStrFaceName),
    ZEP_OEM(WaterFirstPage),
    ZEP_OEM(WaterColor),
    ZEP_OEM(lfWeight),
    ZEP_OEM(lfItalic),
    ZEP_OEM(iBrightness),
    ZEP_OEM(iContrast),
    ZEP_OEM(iSaturation),
    ZEP_OEM(iRed),
    ZEP_OEM(iGreen),
    ZEP_OEM(iBlue),
    ZEP_OEM(sCoverType),
    ZEP_OEM(sCoverOpt),
    ZEP_OEM(sCoverPaperSource),
    ZEP_OEM(sCoverPaperType),
    ZEP_OEM(sCoverPaperSize),
    ZEP_OEM(sCoverPaperWidth),
    ZEP_OEM(sCoverPaperLength),
    ZEP_OEM(iManualDuplex),
    ZEP_OEM(iNupBorder),
    ZEP_OEM(iNupLayout),
    ZEP_OEM(iOhp),
    ZEP_OEM(iOhpSpTray),
    ZEP_OEM(iAllTextBlack),
    ZEP_OEM(iDuplexUnit),
    ZEP_OEM(sOptPunch),
    ZEP_OEM(iOptionalOutBin),
    ZEP_OEM(IsMMInch),
    ZEP_OEM(sPrinterMemory),
    ZEP_OEM(sFirstPaperSource),
    ZEP_OEM(sFirstPaperType),
    ZEP_OEM(sLastPaperSource),
    ZEP_OEM(sLastPaperType),
    ZEP_OEM(jColorSettingsRadio),
    ZEP_OEM(iPaperSize),
    ZEP_OEM(iHardwareDuplex),
    ZEP_OEM(bPageColorMono),
    ZEP_OEM(strPageColorMono),
    ZEP_OEM(sLDAPPermission),
    ZEP_OEM(dwCRC),
    ZEP_OEM(ReverseDuplex),
    ZEP_OEM(iRGBColor),
    ZEP_OEM(iBannerSheet),
    ZEP_OEM(iTonerSave),
};
#undef ZEP_OEM
#undef ZEP_OEM_PASSWORD

// The PostScript tail. Not reported: SpecialPages, SpecialPagesEx and the eight bytes
// from iBookletNup to bAMPVCollector. jFineEdge and jFineTrapping follow
// jFineEdgeTrapping.
#define ZEP_OEM_PS(field) ZEP_DUMP_FIELD(L"OEMDEV::", OEMDEV_PS, field)
// The offsets count from the start of the whole OEM block, not from the end of the common part, so
// DumpPluginDifferences passes the same base pointers for this table as for kOemCommonFields. The
// label prefix is the common one, although the structure is OEMDEV_PS.
const DumpField kPsOemTailFields[] = {
    ZEP_OEM_PS(iPassThrough),
    ZEP_OEM_PS(bOffset),
    ZEP_OEM_PS(iOutBin),
    ZEP_OEM_PS(iDarkenText),
    ZEP_OEM_PS(jFineEdgeTrapping),
    ZEP_OEM_PS(jFineEdge),
    ZEP_OEM_PS(jFineTrapping),
    ZEP_OEM_PS(jHighCoverageMode),
    ZEP_OEM_PS(iOptTray),
    ZEP_OEM_PS(iOptFinisher),
    ZEP_OEM_PS(iOutputProtocol),
    ZEP_OEM_PS(iCTRLDBefore),
    ZEP_OEM_PS(iCTRLDAfter),
    ZEP_OEM_PS(iConvertText),
    ZEP_OEM_PS(iConvertGraphics),
    ZEP_OEM_PS(dwAvailableMemory),
    ZEP_OEM_PS(iAddEuro),
    ZEP_OEM_PS(iJobTimeout),
    ZEP_OEM_PS(iWaitTimeout),
    ZEP_OEM_PS(iMaxFontSize),
    ZEP_OEM_PS(iMinFontSize),
    ZEP_OEM_PS(wFontTableSize),
    ZEP_OEM_PS(iHalftoneScreen),
    ZEP_OEM_PS(sHole),
    ZEP_OEM_PS(bBookletFinishing),
    ZEP_OEM_PS(bStaplePosition),
    ZEP_OEM_PS(iPrintDensity),
    ZEP_OEM_PS(UcsFileName),
    ZEP_OEM_PS(bOptMailBox),
    ZEP_OEM_PS(bMultiBinMode),
    ZEP_OEM_PS(jDrvTonerSave),
    ZEP_OEM_PS(bHolePosition),
    ZEP_OEM_PS(jBlackOptimization),
    ZEP_OEM_PS(bEncryption),
    ZEP_OEM_PS(bOptTray),
    ZEP_OEM_PS(bOptTray2),
    ZEP_OEM_PS(bOptTray3),
    ZEP_OEM_PS(bOptTray4),
    ZEP_OEM_PS(bOptTray5),
    ZEP_OEM_PS(bOptTray6),
    ZEP_OEM_PS(bFoldMethod),
    ZEP_OEM_PS(bSheetsPerSide),
    ZEP_OEM_PS(wBookletGutter),
    ZEP_OEM_PS(bNoneReducedBooklet),
    ZEP_OEM_PS(bSortOptions),
    ZEP_OEM_PS(bSkipBlankPages),
    ZEP_OEM_PS(bCopySetNumberPosition),
    ZEP_OEM_PS(bMarginMode),
    ZEP_OEM_PS(bBindPosition),
    ZEP_OEM_PS(bBindAutoReduction),
    ZEP_OEM_PS(bBindSame),
    ZEP_OEM_PS(wBindFrontOffset),
    ZEP_OEM_PS(wBindBackOffset),
    ZEP_OEM_PS(bShiftSame),
    ZEP_OEM_PS(bShiftFrontX),
    ZEP_OEM_PS(wShiftFrontXOffset),
    ZEP_OEM_PS(bShiftFrontY),
    ZEP_OEM_PS(wShiftFrontYOffset),
    ZEP_OEM_PS(bShiftBackX),
    ZEP_OEM_PS(wShiftBackXOffset),
    ZEP_OEM_PS(bShiftBackY),
    ZEP_OEM_PS(wShiftBackYOffset),
    ZEP_OEM_PS(bShortEdgeFeed),
    ZEP_OEM_PS(bGlossyPrinting),
    ZEP_OEM_PS(bPDLEncryption),
    ZEP_OEM_PS(wUserBoxIndex),
    ZEP_OEM_PS(bEcoType),
    ZEP_DUMP_FIELD_AS(L"OEMDEV::", OEMDEV_PS, cEcoPassword, dkPassword),
    ZEP_OEM_PS(bWaterCharset),
    ZEP_OEM_PS(cAppName),
    ZEP_OEM_PS(bEcoDeviceStatus),
    ZEP_OEM_PS(sDefaultSource),
    ZEP_OEM_PS(bOptionalInnerOutBin),
    ZEP_OEM_PS(bEnhBooklet),
    ZEP_OEM_PS(bCMYKbypass),
    ZEP_OEM_PS(iRGBColorSimulator),
    ZEP_OEM_PS(sRAMSize),
    ZEP_OEM_PS(sInternalUSBSize),
    ZEP_OEM_PS(bAutoPaperSettings),
    ZEP_OEM_PS(bEcoPreview),
    ZEP_OEM_PS(bEcoPrintingConfirm),
    ZEP_OEM_PS(Reserved),
};
#undef ZEP_OEM_PS

// The PCL tail. Not reported: bShortEdgeFeed, iRotate, sInternalUSBSize and iBookletNup
// to iBookletNupBorder.
#define ZEP_OEM_PCL(field) ZEP_DUMP_FIELD(L"OEMDEV::", OEMDEV_PCL, field)
// Fields that share a name with the PostScript tail are listed again here, because their offsets
// must come from OEMDEV_PCL. Using a row of the other table would read whatever field happens to
// lie at that offset.
const DumpField kPclOemTailFields[] = {
    ZEP_OEM_PCL(bOffset),
    ZEP_OEM_PCL(iOutBin),
    ZEP_OEM_PCL(iDarkenText),
    ZEP_OEM_PCL(jFineEdgeTrapping),
    ZEP_OEM_PCL(iOptTray),
    ZEP_OEM_PCL(iOptFinisher),
    ZEP_OEM_PCL(wFontTableSize),
    ZEP_OEM_PCL(sHole),
    ZEP_OEM_PCL(bQueryOvly),
    ZEP_OEM_PCL(iOutPut),
    ZEP_OEM_PCL(PrnOutputFileName),
    ZEP_OEM_PCL(ovrLoadCreate),
    ZEP_OEM_PCL(ovrFileName),
    ZEP_OEM_PCL(iRasterCompression),
    ZEP_OEM_PCL(bOptMailBox),
    ZEP_OEM_PCL(bMultiBinMode),
    ZEP_OEM_PCL(bBookletFinishing),
    ZEP_OEM_PCL(bStaplePosition),
    ZEP_OEM_PCL(iPrintDensity),
    ZEP_OEM_PCL(UcsFileName),
    ZEP_OEM_PCL(jDrvTonerSave),
    ZEP_OEM_PCL(iHalftoneScreen),
    ZEP_OEM_PCL(iTTMode),
    ZEP_OEM_PCL(iGraphicMode),
    ZEP_OEM_PCL(bHolePosition),
    ZEP_OEM_PCL(jBlackOptimization),
    ZEP_OEM_PCL(bEncryption),
    ZEP_OEM_PCL(bOptTray),
    ZEP_OEM_PCL(bOptTray2),
    ZEP_OEM_PCL(bOptTray3),
    ZEP_OEM_PCL(bOptTray4),
    ZEP_OEM_PCL(bOptTray5),
    ZEP_OEM_PCL(bOptTray6),
    ZEP_OEM_PCL(bFoldMethod),
    ZEP_OEM_PCL(bSheetsPerSide),
    ZEP_OEM_PCL(wBookletGutter),
    ZEP_OEM_PCL(bNoneReducedBooklet),
    ZEP_OEM_PCL(bSortOptions),
    ZEP_OEM_PCL(bSkipBlankPages),
    ZEP_OEM_PCL(bCopySetNumberPosition),
    ZEP_OEM_PCL(bMarginMode),
    ZEP_OEM_PCL(bBindPosition),
    ZEP_OEM_PCL(bBindAutoReduction),
    ZEP_OEM_PCL(bBindSame),
    ZEP_OEM_PCL(wBindFrontOffset),
    ZEP_OEM_PCL(wBindBackOffset),
    ZEP_OEM_PCL(bShiftSame),
    ZEP_OEM_PCL(bShiftFrontX),
    ZEP_OEM_PCL(wShiftFrontXOffset),
    ZEP_OEM_PCL(bShiftFrontY),
    ZEP_OEM_PCL(wShiftFrontYOffset),
    ZEP_OEM_PCL(bShiftBackX),
    ZEP_OEM_PCL(wShiftBackXOffset),
    ZEP_OEM_PCL(bShiftBackY),
    ZEP_OEM_PCL(wShiftBackYOffset),
    ZEP_OEM_PCL(bOverlayStoreMode),
    ZEP_OEM_PCL(bGlossyPrinting),
    ZEP_OEM_PCL(bPDLEncryption),
    ZEP_OEM_PCL(wUserBoxIndex),
    ZEP_OEM_PCL(bEcoType),
    ZEP_DUMP_FIELD_AS(L"OEMDEV::", OEMDEV_PCL, cEcoPassword, dkPassword),
    ZEP_OEM_PCL(bWaterCharset),
    ZEP_OEM_PCL(cAppName),
    ZEP_OEM_PCL(bEcoDeviceStatus),
    ZEP_OEM_PCL(sDefaultSource),
    ZEP_OEM_PCL(bOptionalInnerOutBin),
    ZEP_OEM_PCL(iRGBColorSimulator),
    ZEP_OEM_PCL(sRAMSize),
    ZEP_OEM_PCL(Reserved),
};
#undef ZEP_OEM_PCL

// What differs between the two dumps. The common OEM table is missing here because the shared
// routine names it directly.
struct PluginDumpTables
{
    // Points to a static array of this file; the structure owns nothing.
    const DumpField* pCore;
    // Counts rows, not bytes.
    size_t nCore;
    const DumpField* pOemTail;
    size_t nOemTail;
};

// The division gives the row count while the names still denote arrays. Through a pointer, sizeof
// would yield the size of the pointer instead.
const PluginDumpTables kPsTables = { kPsCoreFields, sizeof kPsCoreFields / sizeof kPsCoreFields[0], kPsOemTailFields,
                                     sizeof kPsOemTailFields / sizeof kPsOemTailFields[0] };
// Goes together with the PCL layout: the layout supplies the sizes that are checked, these tables
// the offsets that are read, so the two must describe the same structures.
const PluginDumpTables kPclTables = { kPclCoreFields, sizeof kPclCoreFields / sizeof kPclCoreFields[0],
                                      kPclOemTailFields, sizeof kPclOemTailFields / sizeof kPclOemTailFields[0] };

// The base's lines, then the private ones behind them in the room the base left. pOther
// is read only within its own dmSize + dmDriverExtra, and only when its private part
// passes the layout's check; the object's own records only while they lie wholly in its
// buffer.
unsigned int DumpPluginDifferences(CPluginDevMode& self, const PluginLayout& layout, const PluginDumpTables& tables,
                                   const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut)
{
    // The qualified name calls the base version directly. A plain call would be dispatched to the
    // plug-in's override, which leads back here without end.
    unsigned int nBase = self.CDevMode::DumpDifferences(pOther, pszOut, cchOut);
    // The test on nBase keeps the later cchOut - nBase from wrapping round: with cchOut 100 and
    // nBase 100 nothing more is written, with nBase 99 one character of room is passed on. In each
    // of these cases the base's count is the whole result.
    if (pOther == nullptr || pszOut == nullptr || nBase >= cchOut || self.m_pDevMode == nullptr)
        return nBase;
    // The limit is the allocated size of the buffer, not the sizes the own record states about
    // itself.
    const BYTE* pOwnEnd = reinterpret_cast<const BYTE*>(self.m_pDevMode) + self.m_cbDevMode;
    const BYTE* pOwnCore = self.m_pPrivate;
    const BYTE* pOwnOem = reinterpret_cast<const BYTE*>(self.m_pOemDev);
    // Both own records must be present with the layout's full core and OEM sizes. If either is
    // missing or reaches past the buffer, the private part is left out and the base's lines stand.
    if (pOwnCore == nullptr || pOwnOem == nullptr || pOwnCore + layout.cbCore > pOwnEnd ||
        pOwnOem + layout.cbOem > pOwnEnd)
        return nBase;
    // The caller gives no length for pOther, so UINT_MAX sets no outer limit and the record's own
    // size fields are the bound. The false argument keeps the check from tracing, since a record
    // of another driver is an ordinary case here and just ends the dump early.
    if (!CPluginDevMode::CheckRecord(layout, pOther, UINT_MAX, false))
        return nBase;

    // The check keeps the core record and the OEM block's start inside the record.
    size_t cbTotal = DevModeRecordSize(pOther);
    // The private part starts at the record's own dmSize, which may differ from the size of
    // DEVMODEW in this build.
    const BYTE* pTheirCore = reinterpret_cast<const BYTE*>(pOther) + pOther->dmSize;
    // Despite the name, this length runs to the end of the record and so covers the OEM block as
    // well.
    size_t cbTheirCore = cbTotal - pOther->dmSize;
    // The core length is read from their record, as it may differ from ours; with our own length,
    // each OEM field would be read from a shifted place.
    size_t cbFull = LoadU16(pTheirCore, layout.offCoreFullSize);
    const BYTE* pTheirOem = pTheirCore + cbFull;
    // For example, with dmSize 220, a total of 1500 and a stored core length of 280, the private
    // part has 1280 bytes, the OEM block starts at byte 500 and 1000 bytes remain for it.
    size_t cbTheirOem = cbTheirCore - cbFull;

    // The writer starts behind the base's text and gets just the room that is left.
    CDumpWriter out(pszOut + nBase, cchOut - nBase);
    // Each side brings its own remaining length, because the two records may differ in size. Both
    // lengths extend beyond the core record, so it is the table's offsets that keep this run
    // within the core fields.
    out.Fields(tables.pCore, tables.nCore, pTheirCore, cbTheirCore, pOwnCore, pOwnEnd - pOwnCore);
    out.Fields(kOemCommonFields, pTheirOem, cbTheirOem, pOwnOem, pOwnEnd - pOwnOem);
    out.Fields(tables.pOemTail, tables.nOemTail, pTheirOem, cbTheirOem, pOwnOem, pOwnEnd - pOwnOem);
    // Written() counts from the writer's start, so adding nBase gives the length of the whole text
    // in pszOut.
    return nBase + out.Written();
}

} // namespace

// The layout and the tables must belong to the same plug-in as the object, whose buffer is
// measured with one and read with the other.
unsigned int CDevModePs::DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut)
{
    return SlotGuard(0u, [&] { return DumpPluginDifferences(*this, kLayout, kPsTables, pOther, pszOut, cchOut); });
}

// Differs from the PostScript override in the tables and in the class whose kLayout is meant.
unsigned int CDevModePcl::DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut)
{
    return SlotGuard(0u, [&] { return DumpPluginDifferences(*this, kLayout, kPclTables, pOther, pszOut, cchOut); });
}
