/*
 * Describes the private data that follows the public DEVMODEW in a print job's settings, in one
 * layout for PostScript and one for PCL. A reader steps dmSize bytes from the start of the DEVMODE
 * to the core record, takes wCoreFullSize from it and steps that far again to reach the OEM block.
 * With the sizes asserted here, the PostScript block starts at 220 + 724 = 944 and the PCL block
 * at 220 + 572 = 792. Both blocks open with the same OEMDEV, so shared settings can be handled
 * without knowing the form, while the fields after it need the exact type. The assertions at the
 * end stop the build as soon as an edit moves a field.
 */
#pragma once
// The private records of the two plug-in DEVMODEs: the system driver's core record
// (PSDRVEXTRA for PostScript, UNIDRVEXTRA for Unidrv) followed by the maker's OEM block
// OEMDEV. The drivers and the spooler exchange and store them byte for byte, so every
// field sits at a fixed offset: byte-packed, little-endian, no gap anywhere.
//
// Several fields are unaligned: read and write them as members of the packed record, or
// copy them through a local buffer; never take a pointer of the field's own type.
#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)

// Two bytes per entry, so the 256-entry aOptions table in either core record takes 512 bytes.
struct OPTSELECT
{
    BYTE ubCurOptIndex;   // index of the selected option
    // One byte reaches 0 to 255, which is exactly the index range of aOptions[256]; a larger table
    // could not be linked through this field.
    BYTE ubNext;          // link to the next selection of the same feature
};

// Four DWORDs and two WORDs make 20 bytes. PSDRVEXTRA embeds it by value at offset 152, so a
// change of size here would move everything from dwReserved3 onwards.
struct CUSTOMSIZEDATA
{
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidthOffset;
    DWORD dwHeightOffset;
    WORD wFeedDirection;
    WORD wCutSheet;
};

// The PostScript driver's core record; the OEM block follows wCoreFullSize bytes after
// its start.
struct PSDRVEXTRA
{
    // The two core records share only this offset. Fields with the same name lie elsewhere in
    // UNIDRVEXTRA, for example wCoreFullSize at 114 here and at 8 there, so the kind of record
    // must be known before anything past the signature is read.
    DWORD dwSignature;
    DWORD dwFlags;
    // 40 WCHARs of two bytes each fill offsets 8 to 87. The text is stored in the record itself,
    // not behind a pointer, so a byte copy of the record carries it along.
    WCHAR wchEPSFile[40];
    COLORADJUSTMENT coloradj;
    WORD wCoreJTExpSize;   // extra bytes the driver may need beyond the scratch size
    // Use this value, not sizeof(PSDRVEXTRA), to find the OEM block: a record written with another
    // length puts the block somewhere else. For a record of the size declared here it is 724.
    WORD wCoreFullSize;    // length of the core record as the driver wrote it
    LONG fxScrFreq;
    LONG fxScrAngle;
    LONG iDialect;
    LONG iTTDLFmt;
    LONG bReversePrint;
    LONG iLayout;
    LONG iPSLevel;
    DWORD dwReserved2;
    // The same length appears in OEMDMHEADER::dwSize at the head of the OEM block, so code that
    // resizes the block has to keep the two in step, along with dmDriverExtra in the public part.
    WORD wOEMExtra;        // length of the OEM block
    WORD wVer;
    CUSTOMSIZEDATA csdata;
    // Sixteen bytes that hold dwChecksum32 at offset 188; they stay in the layout even if nothing
    // reads them.
    DWORD dwReserved3[4];
    DWORD dwChecksum32;
    DWORD dwOptions;
    // From dwOptions to dwBookletFlags the fields run in the same order as in UNIDRVEXTRA, each
    // 148 bytes further on: this table is at 196 here and at 48 there.
    OPTSELECT aOptions[256];
    DWORD dwNupDirection;
    DWORD dwNupBorderFlags;
    DWORD dwBookletFlags;
    // Counts towards the record length: 720 + 4 = 724. Without it, sizeof would no longer agree
    // with the asserted size, and an OEM block placed by sizeof would start four bytes early.
    DWORD dwPadding;
};

// The Unidrv driver's core record.
struct UNIDRVEXTRA
{
    // Read as a PSDRVEXTRA, this record gives wrong values without any error: offset 4 holds the
    // two-byte wVer here but the four-byte dwFlags there.
    DWORD dwSignature;
    WORD wVer;
    WORD wCoreJTExpSize;
    WORD wCoreFullSize;
    WORD wOEMExtra;
    DWORD dwChecksum32;
    DWORD dwFlags;
    LONG bReversePrint;
    LONG iLayout;
    LONG iQuality;
    // Twelve bytes, offsets 32 to 43, that keep dwOptions at 44.
    WORD wReserved[6];
    DWORD dwOptions;
    OPTSELECT aOptions[256];
    DWORD dwNupDirection;
    DWORD dwNupBorderFlags;
    DWORD dwBookletFlags;
};

// Twelve bytes at the very start of the OEM block in both forms, so they can be checked before the
// rest of the block is interpreted.
struct OEMDMHEADER
{
    // Counts the whole block including this header: 6595 for OEMDEV_PS and 5016 for OEMDEV_PCL.
    // Compare it with the expected form before reading fields beyond OEMDEV.
    DWORD dwSize;        // length of the OEM block
    // Both forms carry the same value, so a match identifies an OEM block but does not tell
    // PostScript from PCL.
    DWORD dwSignature;   // kOemSignature
    DWORD dwVersion;     // 1
};

// The OEM block's header and the common part that both forms begin with.
struct OEMDEV
{
    OEMDMHEADER dmOEMExtra;
    SHORT iJobRetention;
    // The text arrays have a fixed capacity in WCHARs, not bytes. If the text is kept
    // zero-terminated, 19 characters fit here, and a longer string would run into cJobName.
    WCHAR cUserId[20];
    WCHAR cJobName[64];
    WCHAR cPassword[8];
    WCHAR cPrintingTime[20];
    DWORD dwGrayCopy;
    SHORT iStaple;
    SHORT iBooklet;
    WORD iResolution;
    // A single byte at 248 pushes the next fields to odd offsets: iOptHDD to 249, dwColorCopy to
    // 251 and cSecurePassword to 255. The byte jRegionalTable at 295 brings Lumatik back to an
    // even 296.
    BYTE bLockedFeatures;
    SHORT iOptHDD;
    DWORD dwColorCopy;
    // Naming the array in a call turns it into a WCHAR pointer, here to odd offset 255. Copy the
    // 40 bytes with memcpy to an aligned buffer before using wide-string functions on them.
    WCHAR cSecurePassword[20];
    BYTE jRegionalTable;
    WORD Lumatik[5];
    WCHAR JobAccountUserID[33];
    WCHAR JobAccountPassword[33];
    SHORT iFitPage;
    SHORT iFitPagePaper;
    WCHAR FitPagePaperName[32];
    SHORT sFitPagePaperWidth;
    SHORT sFitPagePaperLength;
    SHORT iPoster;
    SHORT iPoster_Scale;
    SHORT iPosterOverlap;
    WCHAR cWaterTextEx[256];
    SHORT iWaterSize;
    SHORT iWaterAngle;
    WCHAR WaterStrFaceName[32];
    WORD WaterFirstPage;
    DWORD WaterColor;
    DWORD lfWeight;
    // The second one-byte shift: all fields from iBrightness at 1107 to IsMMInch at 1151 are at
    // odd offsets, and IsMMInch, itself one byte, restores even ones from 1152.
    BYTE lfItalic;
    WORD iBrightness;
    WORD iContrast;
    WORD iSaturation;
    WORD iRed;
    WORD iGreen;
    WORD iBlue;
    SHORT sCoverType;
    SHORT sCoverOpt;
    SHORT sCoverPaperSource;
    SHORT sCoverPaperType;
    SHORT sCoverPaperSize;
    SHORT sCoverPaperWidth;
    SHORT sCoverPaperLength;
    SHORT iManualDuplex;
    SHORT iNupBorder;
    SHORT iNupLayout;
    SHORT iOhp;
    SHORT iOhpSpTray;
    SHORT iAllTextBlack;
    SHORT iDuplexUnit;
    SHORT sOptPunch;
    SHORT iOptionalOutBin;
    BYTE IsMMInch;
    SHORT sPrinterMemory;
    SHORT sFirstPaperSource;
    SHORT sFirstPaperType;
    SHORT sLastPaperSource;
    SHORT sLastPaperType;
    BYTE jColorSettingsRadio;
    WORD iPaperSize;
    WORD iHardwareDuplex;
    BYTE bPageColorMono;
    WCHAR strPageColorMono[128];
    SHORT sLDAPPermission;
    // The field lies within the range it covers, so the result depends on what these four bytes
    // hold while the sum is taken; writer and checker must agree on that. A change anywhere in the
    // DEVMODE afterwards makes the stored value stale, so compute it last. With the asserted sizes
    // it sits at 220 + 724 + 1426 = 2370 for PostScript and 220 + 572 + 1426 = 2218 for PCL.
    DWORD dwCRC;   // the library's checksum of the whole DEVMODE
    WORD ReverseDuplex;
    WORD iRGBColor;
    WORD iBannerSheet;
    // The common part ends here at 1438. A field added after it would shift every form-specific
    // field in both blocks, and there is no reserve in OEMDEV to take it from; the spare bytes are
    // at the end of each form.
    WORD iTonerSave;
};

// The OEM block of the PostScript plug-in.
struct OEMDEV_PS
{
    // Held as the first member, not as a base class, which keeps the struct standard-layout:
    // offsetof stays well defined and the block's address is also the address of its OEMDEV.
    OEMDEV dm;
    // The PCL form has no such field, so the two forms part ways at once: bOffset is at 1440 here
    // and at 1438 there. Same-named fields have to be copied one by one between forms, not as a
    // range.
    WORD iPassThrough;
    WORD bOffset;
    WORD iOutBin;
    WORD iDarkenText;
    WORD jFineEdgeTrapping;
    WORD jHighCoverageMode;
    WORD iOptTray;
    WORD iOptFinisher;
    WORD iOutputProtocol;
    WORD iCTRLDBefore;
    WORD iCTRLDAfter;
    WORD iConvertText;
    WORD iConvertGraphics;
    DWORD dwAvailableMemory;
    WORD iAddEuro;
    WORD iJobTimeout;
    WORD iWaitTimeout;
    WORD iMaxFontSize;
    WORD iMinFontSize;
    WORD wFontTableSize;
    // One byte at 1480, which puts sHole at 1481, iPrintDensity at 1485 and UcsFileName at 1487.
    // In the PCL form UcsFileName is at the even offset 2508, so code tried only there can still
    // meet an unaligned string here.
    BYTE iHalftoneScreen;
    SHORT sHole;
    BYTE bBookletFinishing;
    BYTE bStaplePosition;
    WORD iPrintDensity;
    WCHAR UcsFileName[32];
    BYTE bOptMailBox;
    BYTE bMultiBinMode;
    BYTE jDrvTonerSave;
    BYTE bHolePosition;
    BYTE jBlackOptimization;
    BYTE bEncryption;
    // Separate storage from the WORD iOptTray at 1450, despite the similar name; writing one
    // leaves the other unchanged.
    BYTE bOptTray;
    BYTE bOptTray2;
    BYTE bOptTray3;
    BYTE bOptTray4;
    BYTE bOptTray5;
    BYTE bOptTray6;
    BYTE bFoldMethod;
    BYTE bSheetsPerSide;
    WORD wBookletGutter;
    BYTE bNoneReducedBooklet;
    BYTE bSortOptions;
    BYTE bSkipBlankPages;
    BYTE bCopySetNumberPosition;
    BYTE bMarginMode;
    BYTE bBindPosition;
    BYTE bBindAutoReduction;
    BYTE bBindSame;
    WORD wBindFrontOffset;
    WORD wBindBackOffset;
    BYTE bShiftSame;
    // Four pairs of a BYTE and a WORD follow, three bytes apart, so the WORDs alternate between
    // odd and even offsets: 1581, 1584, 1587, 1590.
    BYTE bShiftFrontX;
    WORD wShiftFrontXOffset;
    BYTE bShiftFrontY;
    WORD wShiftFrontYOffset;
    BYTE bShiftBackX;
    WORD wShiftBackXOffset;
    BYTE bShiftBackY;
    WORD wShiftBackYOffset;
    BYTE bShortEdgeFeed;
    BYTE bGlossyPrinting;
    BYTE bPDLEncryption;
    WORD wUserBoxIndex;
    BYTE bEcoType;
    WCHAR cEcoPassword[9];
    BYTE bWaterCharset;
    WCHAR cAppName[260];
    BYTE bEcoDeviceStatus;
    SHORT sDefaultSource;
    BYTE bOptionalInnerOutBin;
    BYTE bEnhBooklet;
    BYTE bCMYKbypass;
    SHORT iRGBColorSimulator;
    SHORT sRAMSize;
    // This array and SpecialPagesEx lie back to back, 2147 to 3646 and 3647 to 4546, but they are
    // two objects: an index of 1500 or more is out of bounds here even though the bytes continue.
    BYTE SpecialPages[1500];
    BYTE SpecialPagesEx[900];
    SHORT sInternalUSBSize;
    BYTE bAutoPaperSettings;
    BYTE bEcoPreview;
    // Together with jFineTrapping, a one-byte field apart from the WORD jFineEdgeTrapping at 1446.
    // The PCL form has only that WORD.
    BYTE jFineEdge;
    BYTE jFineTrapping;
    BYTE bEcoPrintingConfirm;
    BYTE iBookletNup;
    BYTE iBookletNupLayout;
    BYTE iBookletNupBorder;
    BYTE bEMFSpooling;
    BYTE bStatora;
    BYTE bAutoConfiguration;
    BYTE bFreshline;
    BYTE bAMPVCollector;
    // Fills the block to its fixed length: 4562 + 2033 = 6595. A new field must take its bytes
    // from the front of this array; a WORD, for instance, would leave Reserved[2031] starting at
    // 4564, with the total unchanged.
    BYTE Reserved[2033];
};

// The OEM block of the PCL plug-in.
struct OEMDEV_PCL
{
    OEMDEV dm;
    // Name prefixes do not give the width: this is a WORD, bQueryOvly is a SHORT and
    // iHalftoneScreen is a BYTE. Take the size from the declared type when copying.
    WORD bOffset;
    WORD iOutBin;
    WORD iDarkenText;
    WORD jFineEdgeTrapping;
    WORD iOptTray;
    WORD iOptFinisher;
    WORD wFontTableSize;
    SHORT sHole;
    SHORT bQueryOvly;
    SHORT iOutPut;
    // 260 WCHARs take 520 bytes, 1458 to 1977. This and ovrFileName exist only in the PCL form and
    // account for most of the distance between its later fields and their PostScript namesakes.
    WCHAR PrnOutputFileName[260];
    SHORT ovrLoadCreate;
    WCHAR ovrFileName[260];
    SHORT iRasterCompression;
    BYTE bOptMailBox;
    BYTE bMultiBinMode;
    BYTE bBookletFinishing;
    BYTE bStaplePosition;
    WORD iPrintDensity;
    WCHAR UcsFileName[32];
    BYTE jDrvTonerSave;
    BYTE iHalftoneScreen;
    SHORT iTTMode;
    SHORT iGraphicMode;
    // From here to wShiftBackYOffset the order matches OEMDEV_PS, exactly 1024 bytes further on:
    // 2578 against 1554, and 2614 against 1590 at the end.
    BYTE bHolePosition;
    BYTE jBlackOptimization;
    BYTE bEncryption;
    BYTE bOptTray;
    BYTE bOptTray2;
    BYTE bOptTray3;
    BYTE bOptTray4;
    BYTE bOptTray5;
    BYTE bOptTray6;
    BYTE bFoldMethod;
    BYTE bSheetsPerSide;
    WORD wBookletGutter;
    BYTE bNoneReducedBooklet;
    BYTE bSortOptions;
    BYTE bSkipBlankPages;
    BYTE bCopySetNumberPosition;
    BYTE bMarginMode;
    BYTE bBindPosition;
    BYTE bBindAutoReduction;
    BYTE bBindSame;
    WORD wBindFrontOffset;
    WORD wBindBackOffset;
    BYTE bShiftSame;
    BYTE bShiftFrontX;
    WORD wShiftFrontXOffset;
    BYTE bShiftFrontY;
    WORD wShiftFrontYOffset;
    BYTE bShiftBackX;
    WORD wShiftBackXOffset;
    BYTE bShiftBackY;
    WORD wShiftBackYOffset;
    // Only in the PCL form, and it ends the matching run: bShortEdgeFeed is 1025 bytes beyond its
    // PostScript place, 2617 against 1592.
    BYTE bOverlayStoreMode;
    BYTE bShortEdgeFeed;
    BYTE bGlossyPrinting;
    BYTE bPDLEncryption;
    WORD wUserBoxIndex;
    BYTE bEcoType;
    WCHAR cEcoPassword[9];
    // Another PCL-only field, at odd offset 2641. It widens the distance to the PostScript form by
    // two, to 1027 from bWaterCharset on.
    SHORT iRotate;
    BYTE bWaterCharset;
    WCHAR cAppName[260];
    BYTE bEcoDeviceStatus;
    SHORT sDefaultSource;
    BYTE bOptionalInnerOutBin;
    SHORT iRGBColorSimulator;
    SHORT sRAMSize;
    SHORT sInternalUSBSize;
    BYTE iBookletNup;
    BYTE iBookletNupLayout;
    BYTE iBookletNupBorder;
    // The PCL block's reserve: 3177 + 1839 = 5016. Its size differs from the PostScript one, so
    // each form has to be adjusted on its own when a field is added to both.
    BYTE Reserved[1839];
};

#pragma pack(pop)

// "TFSM" in the block's bytes 4 to 7.
constexpr DWORD kOemSignature = 0x4D534654;
// Belongs in OEMDMHEADER::dwVersion; the core record's wVer and the public dmDriverVersion are
// separate numbers.
constexpr DWORD kOemVersion = 1;
// dmDriverVersion of a scratch record of either plug-in.
constexpr WORD kPluginDriverVersion = 0x0600;

// Compile-time proof of the layouts against their offset tables.
#define ZEP_RECORD_AT(record, field, offset) \
    static_assert(offsetof(record, field) == (offset), #record "::" #field " at " #offset)

// The W form is named outright, so the check does not depend on whether UNICODE is defined. It
// covers the structure this build sees; a stored DEVMODE states its own public length in dmSize.
static_assert(sizeof(DEVMODEW) == 220, "the public part");
// The device name before it is 32 WCHARs, 64 bytes; the ANSI structure would have this field at
// 32.
ZEP_RECORD_AT(DEVMODEW, dmSpecVersion, 64);
ZEP_RECORD_AT(DEVMODEW, dmDriverVersion, 66);
ZEP_RECORD_AT(DEVMODEW, dmSize, 68);
// A WORD counting all private bytes after the public part: 724 + 6595 = 7319 for PostScript and
// 572 + 5016 = 5588 for PCL, both well below its limit of 65535.
ZEP_RECORD_AT(DEVMODEW, dmDriverExtra, 70);
ZEP_RECORD_AT(DEVMODEW, dmFields, 72);

// These three types are embedded in the core records, so if one of them has the wrong size, look
// here first; the failures further down follow from it.
static_assert(sizeof(OPTSELECT) == 2, "an option selection");
static_assert(sizeof(CUSTOMSIZEDATA) == 20, "custom size data");
static_assert(sizeof(COLORADJUSTMENT) == 24, "colour adjustment");

// The offset checks fix where each field starts but not where the last one ends. The size check
// closes that gap, so a widened or appended last field is caught too.
static_assert(sizeof(PSDRVEXTRA) == 724, "PSDRVEXTRA");
ZEP_RECORD_AT(PSDRVEXTRA, dwSignature, 0);
ZEP_RECORD_AT(PSDRVEXTRA, dwFlags, 4);
ZEP_RECORD_AT(PSDRVEXTRA, wchEPSFile, 8);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caSize, 88);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caFlags, 90);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caIlluminantIndex, 92);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caRedGamma, 94);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caGreenGamma, 96);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caBlueGamma, 98);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caReferenceBlack, 100);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caReferenceWhite, 102);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caContrast, 104);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caBrightness, 106);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caColorfulness, 108);
ZEP_RECORD_AT(PSDRVEXTRA, coloradj.caRedGreenTint, 110);
ZEP_RECORD_AT(PSDRVEXTRA, wCoreJTExpSize, 112);
ZEP_RECORD_AT(PSDRVEXTRA, wCoreFullSize, 114);
ZEP_RECORD_AT(PSDRVEXTRA, fxScrFreq, 116);
ZEP_RECORD_AT(PSDRVEXTRA, fxScrAngle, 120);
ZEP_RECORD_AT(PSDRVEXTRA, iDialect, 124);
ZEP_RECORD_AT(PSDRVEXTRA, iTTDLFmt, 128);
ZEP_RECORD_AT(PSDRVEXTRA, bReversePrint, 132);
ZEP_RECORD_AT(PSDRVEXTRA, iLayout, 136);
ZEP_RECORD_AT(PSDRVEXTRA, iPSLevel, 140);
ZEP_RECORD_AT(PSDRVEXTRA, dwReserved2, 144);
ZEP_RECORD_AT(PSDRVEXTRA, wOEMExtra, 148);
ZEP_RECORD_AT(PSDRVEXTRA, wVer, 150);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.dwX, 152);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.dwY, 156);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.dwWidthOffset, 160);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.dwHeightOffset, 164);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.wFeedDirection, 168);
ZEP_RECORD_AT(PSDRVEXTRA, csdata.wCutSheet, 170);
ZEP_RECORD_AT(PSDRVEXTRA, dwReserved3, 172);
ZEP_RECORD_AT(PSDRVEXTRA, dwChecksum32, 188);
ZEP_RECORD_AT(PSDRVEXTRA, dwOptions, 192);
ZEP_RECORD_AT(PSDRVEXTRA, aOptions, 196);
ZEP_RECORD_AT(PSDRVEXTRA, dwNupDirection, 708);
ZEP_RECORD_AT(PSDRVEXTRA, dwNupBorderFlags, 712);
ZEP_RECORD_AT(PSDRVEXTRA, dwBookletFlags, 716);
ZEP_RECORD_AT(PSDRVEXTRA, dwPadding, 720);

static_assert(sizeof(UNIDRVEXTRA) == 572, "UNIDRVEXTRA");
ZEP_RECORD_AT(UNIDRVEXTRA, dwSignature, 0);
ZEP_RECORD_AT(UNIDRVEXTRA, wVer, 4);
ZEP_RECORD_AT(UNIDRVEXTRA, wCoreJTExpSize, 6);
ZEP_RECORD_AT(UNIDRVEXTRA, wCoreFullSize, 8);
ZEP_RECORD_AT(UNIDRVEXTRA, wOEMExtra, 10);
ZEP_RECORD_AT(UNIDRVEXTRA, dwChecksum32, 12);
ZEP_RECORD_AT(UNIDRVEXTRA, dwFlags, 16);
ZEP_RECORD_AT(UNIDRVEXTRA, bReversePrint, 20);
ZEP_RECORD_AT(UNIDRVEXTRA, iLayout, 24);
ZEP_RECORD_AT(UNIDRVEXTRA, iQuality, 28);
ZEP_RECORD_AT(UNIDRVEXTRA, wReserved, 32);
ZEP_RECORD_AT(UNIDRVEXTRA, dwOptions, 44);
ZEP_RECORD_AT(UNIDRVEXTRA, aOptions, 48);
ZEP_RECORD_AT(UNIDRVEXTRA, dwNupDirection, 560);
ZEP_RECORD_AT(UNIDRVEXTRA, dwNupBorderFlags, 564);
ZEP_RECORD_AT(UNIDRVEXTRA, dwBookletFlags, 568);

static_assert(sizeof(OEMDEV) == 1438, "OEMDEV common part");
ZEP_RECORD_AT(OEMDEV, dmOEMExtra.dwSize, 0);
ZEP_RECORD_AT(OEMDEV, dmOEMExtra.dwSignature, 4);
ZEP_RECORD_AT(OEMDEV, dmOEMExtra.dwVersion, 8);
ZEP_RECORD_AT(OEMDEV, iJobRetention, 12);
ZEP_RECORD_AT(OEMDEV, cUserId, 14);
ZEP_RECORD_AT(OEMDEV, cJobName, 54);
ZEP_RECORD_AT(OEMDEV, cPassword, 182);
ZEP_RECORD_AT(OEMDEV, cPrintingTime, 198);
ZEP_RECORD_AT(OEMDEV, dwGrayCopy, 238);
ZEP_RECORD_AT(OEMDEV, iStaple, 242);
ZEP_RECORD_AT(OEMDEV, iBooklet, 244);
ZEP_RECORD_AT(OEMDEV, iResolution, 246);
ZEP_RECORD_AT(OEMDEV, bLockedFeatures, 248);
ZEP_RECORD_AT(OEMDEV, iOptHDD, 249);
ZEP_RECORD_AT(OEMDEV, dwColorCopy, 251);
ZEP_RECORD_AT(OEMDEV, cSecurePassword, 255);
ZEP_RECORD_AT(OEMDEV, jRegionalTable, 295);
ZEP_RECORD_AT(OEMDEV, Lumatik, 296);
// Checking elements one by one also fixes the element width at two bytes, which the array's
// starting offset alone would not show.
ZEP_RECORD_AT(OEMDEV, Lumatik[1], 298);
ZEP_RECORD_AT(OEMDEV, Lumatik[2], 300);
ZEP_RECORD_AT(OEMDEV, Lumatik[3], 302);
ZEP_RECORD_AT(OEMDEV, Lumatik[4], 304);
ZEP_RECORD_AT(OEMDEV, JobAccountUserID, 306);
ZEP_RECORD_AT(OEMDEV, JobAccountPassword, 372);
ZEP_RECORD_AT(OEMDEV, iFitPage, 438);
ZEP_RECORD_AT(OEMDEV, iFitPagePaper, 440);
ZEP_RECORD_AT(OEMDEV, FitPagePaperName, 442);
ZEP_RECORD_AT(OEMDEV, sFitPagePaperWidth, 506);
ZEP_RECORD_AT(OEMDEV, sFitPagePaperLength, 508);
ZEP_RECORD_AT(OEMDEV, iPoster, 510);
ZEP_RECORD_AT(OEMDEV, iPoster_Scale, 512);
ZEP_RECORD_AT(OEMDEV, iPosterOverlap, 514);
ZEP_RECORD_AT(OEMDEV, cWaterTextEx, 516);
ZEP_RECORD_AT(OEMDEV, iWaterSize, 1028);
ZEP_RECORD_AT(OEMDEV, iWaterAngle, 1030);
ZEP_RECORD_AT(OEMDEV, WaterStrFaceName, 1032);
ZEP_RECORD_AT(OEMDEV, WaterFirstPage, 1096);
ZEP_RECORD_AT(OEMDEV, WaterColor, 1098);
ZEP_RECORD_AT(OEMDEV, lfWeight, 1102);
ZEP_RECORD_AT(OEMDEV, lfItalic, 1106);
ZEP_RECORD_AT(OEMDEV, iBrightness, 1107);
ZEP_RECORD_AT(OEMDEV, iContrast, 1109);
ZEP_RECORD_AT(OEMDEV, iSaturation, 1111);
ZEP_RECORD_AT(OEMDEV, iRed, 1113);
ZEP_RECORD_AT(OEMDEV, iGreen, 1115);
ZEP_RECORD_AT(OEMDEV, iBlue, 1117);
ZEP_RECORD_AT(OEMDEV, sCoverType, 1119);
ZEP_RECORD_AT(OEMDEV, sCoverOpt, 1121);
ZEP_RECORD_AT(OEMDEV, sCoverPaperSource, 1123);
ZEP_RECORD_AT(OEMDEV, sCoverPaperType, 1125);
ZEP_RECORD_AT(OEMDEV, sCoverPaperSize, 1127);
ZEP_RECORD_AT(OEMDEV, sCoverPaperWidth, 1129);
ZEP_RECORD_AT(OEMDEV, sCoverPaperLength, 1131);
ZEP_RECORD_AT(OEMDEV, iManualDuplex, 1133);
ZEP_RECORD_AT(OEMDEV, iNupBorder, 1135);
ZEP_RECORD_AT(OEMDEV, iNupLayout, 1137);
ZEP_RECORD_AT(OEMDEV, iOhp, 1139);
ZEP_RECORD_AT(OEMDEV, iOhpSpTray, 1141);
ZEP_RECORD_AT(OEMDEV, iAllTextBlack, 1143);
ZEP_RECORD_AT(OEMDEV, iDuplexUnit, 1145);
ZEP_RECORD_AT(OEMDEV, sOptPunch, 1147);
ZEP_RECORD_AT(OEMDEV, iOptionalOutBin, 1149);
ZEP_RECORD_AT(OEMDEV, IsMMInch, 1151);
ZEP_RECORD_AT(OEMDEV, sPrinterMemory, 1152);
ZEP_RECORD_AT(OEMDEV, sFirstPaperSource, 1154);
ZEP_RECORD_AT(OEMDEV, sFirstPaperType, 1156);
ZEP_RECORD_AT(OEMDEV, sLastPaperSource, 1158);
ZEP_RECORD_AT(OEMDEV, sLastPaperType, 1160);
ZEP_RECORD_AT(OEMDEV, jColorSettingsRadio, 1162);
ZEP_RECORD_AT(OEMDEV, iPaperSize, 1163);
ZEP_RECORD_AT(OEMDEV, iHardwareDuplex, 1165);
ZEP_RECORD_AT(OEMDEV, bPageColorMono, 1167);
ZEP_RECORD_AT(OEMDEV, strPageColorMono, 1168);
ZEP_RECORD_AT(OEMDEV, sLDAPPermission, 1424);
ZEP_RECORD_AT(OEMDEV, dwCRC, 1426);
ZEP_RECORD_AT(OEMDEV, ReverseDuplex, 1430);
ZEP_RECORD_AT(OEMDEV, iRGBColor, 1432);
ZEP_RECORD_AT(OEMDEV, iBannerSheet, 1434);
ZEP_RECORD_AT(OEMDEV, iTonerSave, 1436);

// An odd total is possible only with byte packing: with natural alignment the size would be
// rounded up to a multiple of the strictest member's alignment.
static_assert(sizeof(OEMDEV_PS) == 6595, "OEMDEV, PostScript form");
ZEP_RECORD_AT(OEMDEV_PS, dm, 0);
// Equal to sizeof(OEMDEV), which shows that no padding separates the common part from the form's
// own fields.
ZEP_RECORD_AT(OEMDEV_PS, iPassThrough, 1438);
ZEP_RECORD_AT(OEMDEV_PS, bOffset, 1440);
ZEP_RECORD_AT(OEMDEV_PS, iOutBin, 1442);
ZEP_RECORD_AT(OEMDEV_PS, iDarkenText, 1444);
ZEP_RECORD_AT(OEMDEV_PS, jFineEdgeTrapping, 1446);
ZEP_RECORD_AT(OEMDEV_PS, jHighCoverageMode, 1448);
ZEP_RECORD_AT(OEMDEV_PS, iOptTray, 1450);
ZEP_RECORD_AT(OEMDEV_PS, iOptFinisher, 1452);
ZEP_RECORD_AT(OEMDEV_PS, iOutputProtocol, 1454);
ZEP_RECORD_AT(OEMDEV_PS, iCTRLDBefore, 1456);
ZEP_RECORD_AT(OEMDEV_PS, iCTRLDAfter, 1458);
ZEP_RECORD_AT(OEMDEV_PS, iConvertText, 1460);
ZEP_RECORD_AT(OEMDEV_PS, iConvertGraphics, 1462);
ZEP_RECORD_AT(OEMDEV_PS, dwAvailableMemory, 1464);
ZEP_RECORD_AT(OEMDEV_PS, iAddEuro, 1468);
ZEP_RECORD_AT(OEMDEV_PS, iJobTimeout, 1470);
ZEP_RECORD_AT(OEMDEV_PS, iWaitTimeout, 1472);
ZEP_RECORD_AT(OEMDEV_PS, iMaxFontSize, 1474);
ZEP_RECORD_AT(OEMDEV_PS, iMinFontSize, 1476);
ZEP_RECORD_AT(OEMDEV_PS, wFontTableSize, 1478);
ZEP_RECORD_AT(OEMDEV_PS, iHalftoneScreen, 1480);
ZEP_RECORD_AT(OEMDEV_PS, sHole, 1481);
ZEP_RECORD_AT(OEMDEV_PS, bBookletFinishing, 1483);
ZEP_RECORD_AT(OEMDEV_PS, bStaplePosition, 1484);
ZEP_RECORD_AT(OEMDEV_PS, iPrintDensity, 1485);
ZEP_RECORD_AT(OEMDEV_PS, UcsFileName, 1487);
ZEP_RECORD_AT(OEMDEV_PS, bOptMailBox, 1551);
ZEP_RECORD_AT(OEMDEV_PS, bMultiBinMode, 1552);
ZEP_RECORD_AT(OEMDEV_PS, jDrvTonerSave, 1553);
ZEP_RECORD_AT(OEMDEV_PS, bHolePosition, 1554);
ZEP_RECORD_AT(OEMDEV_PS, jBlackOptimization, 1555);
ZEP_RECORD_AT(OEMDEV_PS, bEncryption, 1556);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray, 1557);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray2, 1558);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray3, 1559);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray4, 1560);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray5, 1561);
ZEP_RECORD_AT(OEMDEV_PS, bOptTray6, 1562);
ZEP_RECORD_AT(OEMDEV_PS, bFoldMethod, 1563);
ZEP_RECORD_AT(OEMDEV_PS, bSheetsPerSide, 1564);
ZEP_RECORD_AT(OEMDEV_PS, wBookletGutter, 1565);
ZEP_RECORD_AT(OEMDEV_PS, bNoneReducedBooklet, 1567);
ZEP_RECORD_AT(OEMDEV_PS, bSortOptions, 1568);
ZEP_RECORD_AT(OEMDEV_PS, bSkipBlankPages, 1569);
ZEP_RECORD_AT(OEMDEV_PS, bCopySetNumberPosition, 1570);
ZEP_RECORD_AT(OEMDEV_PS, bMarginMode, 1571);
ZEP_RECORD_AT(OEMDEV_PS, bBindPosition, 1572);
ZEP_RECORD_AT(OEMDEV_PS, bBindAutoReduction, 1573);
ZEP_RECORD_AT(OEMDEV_PS, bBindSame, 1574);
ZEP_RECORD_AT(OEMDEV_PS, wBindFrontOffset, 1575);
ZEP_RECORD_AT(OEMDEV_PS, wBindBackOffset, 1577);
ZEP_RECORD_AT(OEMDEV_PS, bShiftSame, 1579);
ZEP_RECORD_AT(OEMDEV_PS, bShiftFrontX, 1580);
ZEP_RECORD_AT(OEMDEV_PS, wShiftFrontXOffset, 1581);
ZEP_RECORD_AT(OEMDEV_PS, bShiftFrontY, 1583);
ZEP_RECORD_AT(OEMDEV_PS, wShiftFrontYOffset, 1584);
ZEP_RECORD_AT(OEMDEV_PS, bShiftBackX, 1586);
ZEP_RECORD_AT(OEMDEV_PS, wShiftBackXOffset, 1587);
ZEP_RECORD_AT(OEMDEV_PS, bShiftBackY, 1589);
ZEP_RECORD_AT(OEMDEV_PS, wShiftBackYOffset, 1590);
ZEP_RECORD_AT(OEMDEV_PS, bShortEdgeFeed, 1592);
ZEP_RECORD_AT(OEMDEV_PS, bGlossyPrinting, 1593);
ZEP_RECORD_AT(OEMDEV_PS, bPDLEncryption, 1594);
ZEP_RECORD_AT(OEMDEV_PS, wUserBoxIndex, 1595);
ZEP_RECORD_AT(OEMDEV_PS, bEcoType, 1597);
ZEP_RECORD_AT(OEMDEV_PS, cEcoPassword, 1598);
ZEP_RECORD_AT(OEMDEV_PS, bWaterCharset, 1616);
ZEP_RECORD_AT(OEMDEV_PS, cAppName, 1617);
ZEP_RECORD_AT(OEMDEV_PS, bEcoDeviceStatus, 2137);
ZEP_RECORD_AT(OEMDEV_PS, sDefaultSource, 2138);
ZEP_RECORD_AT(OEMDEV_PS, bOptionalInnerOutBin, 2140);
ZEP_RECORD_AT(OEMDEV_PS, bEnhBooklet, 2141);
ZEP_RECORD_AT(OEMDEV_PS, bCMYKbypass, 2142);
ZEP_RECORD_AT(OEMDEV_PS, iRGBColorSimulator, 2143);
ZEP_RECORD_AT(OEMDEV_PS, sRAMSize, 2145);
ZEP_RECORD_AT(OEMDEV_PS, SpecialPages, 2147);
ZEP_RECORD_AT(OEMDEV_PS, SpecialPagesEx, 3647);
ZEP_RECORD_AT(OEMDEV_PS, sInternalUSBSize, 4547);
ZEP_RECORD_AT(OEMDEV_PS, bAutoPaperSettings, 4549);
ZEP_RECORD_AT(OEMDEV_PS, bEcoPreview, 4550);
ZEP_RECORD_AT(OEMDEV_PS, jFineEdge, 4551);
ZEP_RECORD_AT(OEMDEV_PS, jFineTrapping, 4552);
ZEP_RECORD_AT(OEMDEV_PS, bEcoPrintingConfirm, 4553);
ZEP_RECORD_AT(OEMDEV_PS, iBookletNup, 4554);
ZEP_RECORD_AT(OEMDEV_PS, iBookletNupLayout, 4555);
ZEP_RECORD_AT(OEMDEV_PS, iBookletNupBorder, 4556);
ZEP_RECORD_AT(OEMDEV_PS, bEMFSpooling, 4557);
ZEP_RECORD_AT(OEMDEV_PS, bStatora, 4558);
ZEP_RECORD_AT(OEMDEV_PS, bAutoConfiguration, 4559);
ZEP_RECORD_AT(OEMDEV_PS, bFreshline, 4560);
ZEP_RECORD_AT(OEMDEV_PS, bAMPVCollector, 4561);
ZEP_RECORD_AT(OEMDEV_PS, Reserved, 4562);

// This total is a multiple of 8, so it says little about packing by itself; odd offsets such as
// wBookletGutter at 2589 are the ones that show it.
static_assert(sizeof(OEMDEV_PCL) == 5016, "OEMDEV, PCL form");
ZEP_RECORD_AT(OEMDEV_PCL, dm, 0);
ZEP_RECORD_AT(OEMDEV_PCL, bOffset, 1438);
ZEP_RECORD_AT(OEMDEV_PCL, iOutBin, 1440);
ZEP_RECORD_AT(OEMDEV_PCL, iDarkenText, 1442);
ZEP_RECORD_AT(OEMDEV_PCL, jFineEdgeTrapping, 1444);
ZEP_RECORD_AT(OEMDEV_PCL, iOptTray, 1446);
ZEP_RECORD_AT(OEMDEV_PCL, iOptFinisher, 1448);
ZEP_RECORD_AT(OEMDEV_PCL, wFontTableSize, 1450);
ZEP_RECORD_AT(OEMDEV_PCL, sHole, 1452);
ZEP_RECORD_AT(OEMDEV_PCL, bQueryOvly, 1454);
ZEP_RECORD_AT(OEMDEV_PCL, iOutPut, 1456);
ZEP_RECORD_AT(OEMDEV_PCL, PrnOutputFileName, 1458);
ZEP_RECORD_AT(OEMDEV_PCL, ovrLoadCreate, 1978);
ZEP_RECORD_AT(OEMDEV_PCL, ovrFileName, 1980);
ZEP_RECORD_AT(OEMDEV_PCL, iRasterCompression, 2500);
ZEP_RECORD_AT(OEMDEV_PCL, bOptMailBox, 2502);
ZEP_RECORD_AT(OEMDEV_PCL, bMultiBinMode, 2503);
ZEP_RECORD_AT(OEMDEV_PCL, bBookletFinishing, 2504);
ZEP_RECORD_AT(OEMDEV_PCL, bStaplePosition, 2505);
ZEP_RECORD_AT(OEMDEV_PCL, iPrintDensity, 2506);
ZEP_RECORD_AT(OEMDEV_PCL, UcsFileName, 2508);
ZEP_RECORD_AT(OEMDEV_PCL, jDrvTonerSave, 2572);
ZEP_RECORD_AT(OEMDEV_PCL, iHalftoneScreen, 2573);
ZEP_RECORD_AT(OEMDEV_PCL, iTTMode, 2574);
ZEP_RECORD_AT(OEMDEV_PCL, iGraphicMode, 2576);
ZEP_RECORD_AT(OEMDEV_PCL, bHolePosition, 2578);
ZEP_RECORD_AT(OEMDEV_PCL, jBlackOptimization, 2579);
ZEP_RECORD_AT(OEMDEV_PCL, bEncryption, 2580);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray, 2581);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray2, 2582);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray3, 2583);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray4, 2584);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray5, 2585);
ZEP_RECORD_AT(OEMDEV_PCL, bOptTray6, 2586);
ZEP_RECORD_AT(OEMDEV_PCL, bFoldMethod, 2587);
ZEP_RECORD_AT(OEMDEV_PCL, bSheetsPerSide, 2588);
ZEP_RECORD_AT(OEMDEV_PCL, wBookletGutter, 2589);
ZEP_RECORD_AT(OEMDEV_PCL, bNoneReducedBooklet, 2591);
ZEP_RECORD_AT(OEMDEV_PCL, bSortOptions, 2592);
ZEP_RECORD_AT(OEMDEV_PCL, bSkipBlankPages, 2593);
ZEP_RECORD_AT(OEMDEV_PCL, bCopySetNumberPosition, 2594);
ZEP_RECORD_AT(OEMDEV_PCL, bMarginMode, 2595);
ZEP_RECORD_AT(OEMDEV_PCL, bBindPosition, 2596);
ZEP_RECORD_AT(OEMDEV_PCL, bBindAutoReduction, 2597);
ZEP_RECORD_AT(OEMDEV_PCL, bBindSame, 2598);
ZEP_RECORD_AT(OEMDEV_PCL, wBindFrontOffset, 2599);
ZEP_RECORD_AT(OEMDEV_PCL, wBindBackOffset, 2601);
ZEP_RECORD_AT(OEMDEV_PCL, bShiftSame, 2603);
ZEP_RECORD_AT(OEMDEV_PCL, bShiftFrontX, 2604);
ZEP_RECORD_AT(OEMDEV_PCL, wShiftFrontXOffset, 2605);
ZEP_RECORD_AT(OEMDEV_PCL, bShiftFrontY, 2607);
ZEP_RECORD_AT(OEMDEV_PCL, wShiftFrontYOffset, 2608);
ZEP_RECORD_AT(OEMDEV_PCL, bShiftBackX, 2610);
ZEP_RECORD_AT(OEMDEV_PCL, wShiftBackXOffset, 2611);
ZEP_RECORD_AT(OEMDEV_PCL, bShiftBackY, 2613);
ZEP_RECORD_AT(OEMDEV_PCL, wShiftBackYOffset, 2614);
ZEP_RECORD_AT(OEMDEV_PCL, bOverlayStoreMode, 2616);
ZEP_RECORD_AT(OEMDEV_PCL, bShortEdgeFeed, 2617);
ZEP_RECORD_AT(OEMDEV_PCL, bGlossyPrinting, 2618);
ZEP_RECORD_AT(OEMDEV_PCL, bPDLEncryption, 2619);
ZEP_RECORD_AT(OEMDEV_PCL, wUserBoxIndex, 2620);
ZEP_RECORD_AT(OEMDEV_PCL, bEcoType, 2622);
ZEP_RECORD_AT(OEMDEV_PCL, cEcoPassword, 2623);
ZEP_RECORD_AT(OEMDEV_PCL, iRotate, 2641);
ZEP_RECORD_AT(OEMDEV_PCL, bWaterCharset, 2643);
ZEP_RECORD_AT(OEMDEV_PCL, cAppName, 2644);
ZEP_RECORD_AT(OEMDEV_PCL, bEcoDeviceStatus, 3164);
ZEP_RECORD_AT(OEMDEV_PCL, sDefaultSource, 3165);
ZEP_RECORD_AT(OEMDEV_PCL, bOptionalInnerOutBin, 3167);
ZEP_RECORD_AT(OEMDEV_PCL, iRGBColorSimulator, 3168);
ZEP_RECORD_AT(OEMDEV_PCL, sRAMSize, 3170);
ZEP_RECORD_AT(OEMDEV_PCL, sInternalUSBSize, 3172);
ZEP_RECORD_AT(OEMDEV_PCL, iBookletNup, 3174);
ZEP_RECORD_AT(OEMDEV_PCL, iBookletNupLayout, 3175);
ZEP_RECORD_AT(OEMDEV_PCL, iBookletNupBorder, 3176);
ZEP_RECORD_AT(OEMDEV_PCL, Reserved, 3177);
