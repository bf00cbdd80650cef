/*
 * Describes byte for byte the private record that trails a public DEVMODEW, and has the compiler
 * check that description. The constants give the signature and two sizes: the shortest record that
 * may be accepted and the full one. One-byte packing lets the struct follow the driver's offsets
 * without padding, and the assertions after it tie each member to its offset and the struct to its
 * size and alignment. Nothing here runs, but a member of the wrong width would shift every member
 * after it.
 */
#pragma once
// UNIDEVMODE: the private part of the own driver's DEVMODE. It follows the public
// DEVMODEW at the offset given by dmSize and is exchanged with the driver and stored by
// the spooler, so every byte below is binding.
//
// Byte-packed and little-endian: over a hundred of the 16- and 32-bit fields start at odd
// or unaligned offsets (FrameStyle 1510, lfWeight 1530, iEqualizer 2429, dwCRC 3322).
// Reach them through the members of the packed record, or with memcpy at their offset;
// never through a pointer of the field's own type, which would claim an alignment the
// field does not have.
//
// The comment of a field names the features (capability name and id) whose feature data
// reads or writes it. A field without one is carried for the driver: copied, compared and
// checksummed, never interpreted.
#include <windows.h>

#include <cstddef>

// The first four bytes of every record read "PRIV".
const DWORD kUniDevModeSignature = 0x56495250;
// The named fields: the least that an accepted record must hold.
const DWORD kUniDevModeNamedSize = 3335;
// The whole record, as every DEVMODE built here holds it.
const DWORD kUniDevModeSize = 7783;

#pragma pack(push, 1)
// The record has three parts: the named fields in bytes 0 to 3334, two page tables in bytes 3335
// to 5734, and a reserved tail in bytes 5735 to 7782. The sizes add up as 3335 + 1500 + 900 + 2048
// = 7783. A record that holds just the named fields is 3335 bytes long, so check the length before
// touching anything from SpecialPages on.
struct UNIDEVMODE
{
    // Stored little-endian, 0x56495250 lies in memory as the bytes 50 52 49 56, which are the
    // letters P, R, I, V in that order.
    DWORD  dwPrivDATA;                        // kUniDevModeSignature
    DWORD  dwFlags;
    WCHAR  wstrEPSFile[40];
    SHORT  iForceTray;
    SHORT  iPaperType;                        // PaperType (40)
    SHORT  iOhp;                              // TransparencySeparator (99)
    SHORT  iTonerSave;                        // TonerSave (98)
    // First of fifteen fields that LayoutOptions uses. They are scattered over the record, from
    // here at 96 to iBookletNupBorder at 3122, because the offsets are fixed and related fields
    // cannot be moved together.
    SHORT  iNup;                              // LayoutOptions (29)
    SHORT  iSrt;
    SHORT  iHalftorning;                      // GrayscaleEnhancement (26)
    SHORT  iBannerSheet;                      // BannerSheet (7)
    // The other half of the Stapler data, bStaplePosition, is the last named byte, at 3334.
    SHORT  iStaple;                           // Stapler (96)
    SHORT  iAllTextBlack;                     // AllTextBlack (45)
    SHORT  iCheckFont;                        // PrinterFonts (101)
    SHORT  iReprinter;                        // JamReprint (37)
    SHORT  iCheckTime;
    SHORT  iErrorPage;                        // 1 in a new record
    SHORT  iOutPut;                           // OutputForm (35)
    // The length counts characters, not bytes: 260 WCHARs take 520 bytes, from 118 to 637. 260 is
    // also the value of MAX_PATH, but the literal keeps the layout independent of that macro.
    WCHAR  PrnOpenFileName[260];              // OutputForm (35)
    SHORT  iDiffPaper;
    SHORT  iGraphicMode;
    SHORT  iTTMode;                           // TrueTypeMode (100)
    // Scaling starts here and goes on in iER, iERRatio, FitPagePaperName, bAutoPaperSettings,
    // jMinMargin and the sFitPagePaper pair at 3318, so copying its settings means visiting
    // several places in the record.
    SHORT  iFitPage;                          // Scaling (30)
    SHORT  iFitPagePaper;                     // Scaling (30)
    SHORT  iBooklet;                          // LayoutOptions (29)
    SHORT  iPoster;                           // LayoutOptions (29)
    SHORT  iPoster_Scale;
    SHORT  iExcludeHeader;
    WCHAR  ovrFileName[260];                  // Overlay (36)
    SHORT  ovrLoadCreate;                     // Overlay (36)
    // Duplex and DuplexManual both work on this field, iHardwareDuplex and ReverseDuplex. A change
    // made for one of the two features is therefore visible to the other.
    SHORT  iManualDuplex;                     // Duplex (15), DuplexManual (16)
    SHORT  iInstructionPage;
    SHORT  iFaceUpDown;
    SHORT  iNupBorder;                        // LayoutOptions (29)
    SHORT  iPosterOverlap;                    // LayoutOptions (29)
    WORD   wPrintOrder;                       // PrintOrder (48)
    SHORT  bDrvCollate;
    WORD   iPaperWidth;
    WORD   iPaperLength;
    // Three features share this word, so writing it for the paper size also changes what the
    // layout and preview data read.
    WORD   IsMMInch;                          // PreviewLayout (42), LayoutOptions (29), PaperSize (38)
    WORD   wChecksum;
    WORD   wOptionCount;
    // Sixty-four single bytes, 1202 to 1265. The length is even, so the two-byte fields after it
    // stay at even offsets.
    BYTE   options[64];
    SHORT  iEvlSupply;
    SHORT  iInHard;                           // OptionalHDD (32)
    SHORT  iLocateOhp;
    SHORT  bQueryOvly;                        // Overlay (36)
    SHORT  iHardwareDuplex;                   // Duplex (15), DuplexManual (16)
    // Only this part of the FirstPage data is here; its other part, sFirstPaperType, is at 3254.
    // LastPage has both of its fields together at 3256 and 3258.
    WORD   wCoverSource;                      // FirstPage (23)
    SHORT  iWaterCombo;                       // Watermark (102)
    // The Watermark feature does not use this 80-character text; it works with the 256-character
    // cWaterTextEx further down. Writing only this one leaves the text that the feature reads
    // unchanged.
    WCHAR  cWaterText[80];
    SHORT  iWaterSize;                        // Watermark (102)
    SHORT  iWaterAngle;                       // Watermark (102)
    SHORT  bForTempWatermarkFile;
    WCHAR  WaterStrFaceName[32];              // Watermark (102)
    // The first four-byte field off its natural alignment: 1510 leaves a remainder of 2 when
    // divided by 4.
    LONG   FrameStyle;
    SHORT  WaterxPosition;
    SHORT  WateryPosition;
    WORD   WaterTransparent;                  // Watermark (102)
    WORD   WaterOutline;
    WORD   WaterFirstPage;                    // Watermark (102)
    LONG   WaterColor;                        // Watermark (102)
    WORD   WatermarkMMinch;
    LONG   lfWeight;                          // Watermark (102)
    // This single byte moves the record to odd offsets. Every field from iWaterMarkStatus at 1535
    // to bPageColorMono at 2669 starts at an odd byte, since all the fields between them have an
    // even size.
    BYTE   lfItalic;                          // Watermark (102)
    WORD   iWaterMarkStatus;
    WCHAR  cWaterTextEx[256];                 // Watermark (102)
    SHORT  iOhpTray;
    SHORT  iOhpSpTray;                        // TransparencySeparator (99)
    // PrintHold and PrintMode share this field, so neither can be set without regard to the other.
    SHORT  iJobRetention;                     // PrintHold (47), PrintMode (129)
    WCHAR  cUserId[20];                       // PrintHold (47)
    WCHAR  cJobName[64];                      // PrintHold (47)
    // Sits among the PrintHold fields but is not one of them: the password which that feature
    // reads or writes is cSecurePassword at 3206, with 20 characters instead of 8.
    WCHAR  cPassword[8];
    WCHAR  cPrintingTime[20];                 // PrintHold (47)
    SHORT  iOutBin;                           // OutputBin (51)
    SHORT  iOptTray;
    SHORT  iOptFinisher;                      // Finisher (22)
    SHORT  iER;                               // Scaling (30)
    SHORT  iVirtualPrint;
    SHORT  iVirtualPaper;
    SHORT  iNupLayout;                        // LayoutOptions (29)
    SHORT  iERRatio;                          // Scaling (30)
    SHORT  iVirtualLayout;
    WORD   iHighAlt;                          // HighAltitude (27)
    SHORT  iMirror;                           // Orientation (34)
    SHORT  iNegative;
    SHORT  iQuickPrint;
    SHORT  iRotate;                           // Orientation (34)
    SHORT  iScaleLayout;
    SHORT  iBookReverse;
    SHORT  iDuplexUnit;                       // DuplexUnit (17)
    SHORT  iPageProtect;
    SHORT  iPrinterInfoPage;
    SHORT  sOptPunch;                         // OptionalHolePunch (126)
    SHORT  sHole;                             // HolePunching (123)
    SHORT  sDestTray;
    SHORT  sSmoothing;
    SHORT  sDepartmentCode;
    WCHAR  cDepartmentCode[20];
    SHORT  sBindingPosition;
    SHORT  sBindingWidth;
    SHORT  sBindingMMinch;
    WORD   iPowerSave;                        // PowerSave (41)
    WORD   iPrintDensity;                     // PrintDensity (46)
    WORD   iResolution;                       // Quality (49)
    // Third field of the pair Duplex and DuplexManual, far from iManualDuplex at 1178 and
    // iHardwareDuplex at 1274.
    WORD   ReverseDuplex;                     // Duplex (15), DuplexManual (16)
    // Nine consecutive words of AdjustmentLevels begin here, 2381 to 2398. The tenth field of that
    // feature, iColorOptions, follows later at 2433.
    WORD   iBrightness;                       // AdjustmentLevels (5)
    WORD   iContrast;                         // AdjustmentLevels (5)
    WORD   iSaturation;                       // AdjustmentLevels (5)
    WORD   iRed;                              // AdjustmentLevels (5)
    WORD   iGreen;                            // AdjustmentLevels (5)
    WORD   iBlue;                             // AdjustmentLevels (5)
    WORD   iCyan;                             // AdjustmentLevels (5)
    WORD   iMagenta;                          // AdjustmentLevels (5)
    WORD   iYellow;                           // AdjustmentLevels (5)
    WORD   iGrayMode;                         // ColorMode (9)
    WORD   iCCnvEnableCache;
    SHORT  iCCnvGamma;
    WORD   iCCnvSCurveSpline;
    SHORT  iCCnvSCurveX1;
    SHORT  iCCnvSCurveY1;
    SHORT  iCCnvSCurveX2;
    SHORT  iCCnvSCurveY2;
    SHORT  iCCnvPreviewIdx;
    WORD   iGrayText;
    WORD   iGrayGraphic;
    WORD   iGrayPhoto;
    WORD   iColorText;
    WORD   iColorGraphic;
    WORD   iColorPhoto;
    // Four bytes wide among two-byte neighbours, and at an odd offset. The next field is therefore
    // at 2433, not 2431.
    LONG   iEqualizer;
    // Shared by AdjustmentLevels and AdjustmentColorMatching; storing one feature's choice
    // replaces what the other one sees.
    SHORT  iColorOptions;                     // AdjustmentLevels (5), AdjustmentColorMatching (6)
    SHORT  iHarftoneText;
    SHORT  iHarftoneGraphics;
    SHORT  iHarftonePhotographs;
    SHORT  iEdgeControl;
    SHORT  iRGBColor;                         // AdjustmentColorMatching (6)
    SHORT  iRasterCompression;                // RasterCompression (50)
    SHORT  iBorderless;
    SHORT  iDryTime;
    SHORT  iWebSmoothing;
    SHORT  IColorMatchingStyle;
    SHORT  iPreview;
    SHORT  iMachineInfo;
    SHORT  iMaintenance;
    SHORT  iAlignDistanceX;
    SHORT  iAlignDistanceY;
    SHORT  iAlignAngle1;
    SHORT  iAlignAngle2;
    // Thirty-three characters leave room for 32 and a terminating null. The odd count does no harm
    // to the layout, as 33 WCHARs still make an even 66 bytes.
    WCHAR  JobAccountUserID[33];              // JobAccounting (28)
    WCHAR  JobAccountPassword[33];            // JobAccounting (28)
    SHORT  sPrinterMemory;                    // PrinterMemory (103)
    SHORT  sPrtTemperature;                   // Temperature (182)
    WCHAR  FitPagePaperName[32];              // Scaling (30)
    // One byte wide, which brings the record back to even offsets: the text after it starts at
    // 2670.
    BYTE   bPageColorMono;                    // PageColorMono (121)
    WCHAR  strPageColorMono[128];             // PageColorMono (121)
    BYTE   bOptMailBox;                       // MailBox (138)
    BYTE   bMultiBinMode;                     // MultiBinMode (137)
    BYTE   iHalftoneScreen;                   // HalftoneScreen (127)
    BYTE   bHolePosition;                     // HolePunching (123)
    WCHAR  UcsFileName[32];                   // AdjustmentColorMatching (6)
    // Six single bytes, 2994 to 2999, precede wBookletGutter, so that word lands on 3000. Adding
    // or dropping one of them would move everything behind.
    BYTE   jBlackOptimization;                // ColorMode (9)
    BYTE   bEncryption;                       // JobAccounting (28)
    BYTE   bSkipBlankPages;                   // SkipBlankPages (128)
    BYTE   bFoldMethod;                       // LayoutOptions (29)
    BYTE   bSheetsPerSide;                    // LayoutOptions (29)
    BYTE   bNoneReducedBooklet;               // LayoutOptions (29)
    WORD   wBookletGutter;                    // LayoutOptions (29)
    BYTE   bBookletPassOnTheRightPage;        // LayoutOptions (29)
    BYTE   bSortOptions;                      // SortOptions (130)
    // The ManualMargin data is one unbroken run from here to wShiftBackYOffset, bytes 3004 to
    // 3024.
    BYTE   bMarginMode;                       // ManualMargin (132)
    BYTE   bBindPosition;                     // ManualMargin (132)
    BYTE   bBindAutoReduction;                // ManualMargin (132)
    BYTE   bBindSame;                         // ManualMargin (132)
    WORD   wBindFrontOffset;                  // ManualMargin (132)
    WORD   wBindBackOffset;                   // ManualMargin (132)
    BYTE   bShiftSame;                        // ManualMargin (132)
    // Each of the four shifts is a BYTE followed directly by its WORD, three bytes in all. They
    // start at 3013, 3016, 3019 and 3022, so the WORDs alternate between even and odd offsets.
    BYTE   bShiftFrontX;                      // ManualMargin (132)
    WORD   wShiftFrontXOffset;                // ManualMargin (132)
    BYTE   bShiftFrontY;                      // ManualMargin (132)
    WORD   wShiftFrontYOffset;                // ManualMargin (132)
    BYTE   bShiftBackX;                       // ManualMargin (132)
    WORD   wShiftBackXOffset;                 // ManualMargin (132)
    BYTE   bShiftBackY;                       // ManualMargin (132)
    WORD   wShiftBackYOffset;                 // ManualMargin (132)
    BYTE   bCopySetNumberPosition;            // CopySetNumbering (133)
    WORD   wUserBoxIndex;                     // PrintMode (129)
    BYTE   bEcoType;                          // EcoPrinting (142)
    // Nine characters take 18 bytes, from 3029 to 3046, and start at an odd byte. A WCHAR pointer
    // into this array would claim an alignment that it lacks, so copy the text out with memcpy
    // first.
    WCHAR  cEcoPassword[9];                   // EcoPrinting (142)
    BYTE   bWaterCharset;                     // Watermark (102)
    BYTE   bEcoDeviceStatus;                  // EcoPrinting (142)
    BYTE   bOptionalInnerOutBin;              // OptionalInnerOutputBin (53)
    // Quality is split over four places: iResolution at 2377, this field and bResItemValue side by
    // side, and bGlossyPrinting at 3118.
    SHORT  sResBPP;                           // Quality (49)
    BYTE   bResItemValue;                     // Quality (49)
    SHORT  iRGBColorSimulator;                // AdjustmentColorMatching (6)
    SHORT  sRAMSize;                          // RAMDisk (145)
    SHORT  sInternalUSBSize;                  // InternalUSBMemory (146)
    BYTE   bAutoPaperSettings;                // Scaling (30)
    BYTE   bEcoPreview;                       // EcoPrintingPreview (147)
    BYTE   jFineEdge;                         // FineEdge (148)
    BYTE   jFineTrapping;                     // FineTrapping (149)
    BYTE   bEcoPrintingConfirm;               // EcoPrintingConfirm (150)
    // Fills 3064 to 3110. The length is part of the layout: if a byte in this range were given a
    // name, the array would have to shrink to 46 to keep bShortEdgeFeed at 3111.
    BYTE   DecoReserved2[47];                 // reserved, zero in a new record
    BYTE   bShortEdgeFeed;                    // PaperSource (39)
    // The six tray bytes are separate members rather than an array, with no number on the first.
    // They are adjacent, 3112 to 3117.
    BYTE   bOptTray;                          // OptionalTray (33)
    BYTE   bOptTray2;                         // OptionalTray (33)
    BYTE   bOptTray3;                         // OptionalTray (33)
    BYTE   bOptTray4;                         // OptionalTray (33)
    BYTE   bOptTray5;                         // OptionalTray (33)
    BYTE   bOptTray6;                         // OptionalTray (33)
    BYTE   bGlossyPrinting;                   // Quality (49)
    BYTE   bPDLEncryption;                    // JobEncryption (144)
    BYTE   iBookletNup;                       // LayoutOptions (29)
    BYTE   iBookletNupLayout;                 // LayoutOptions (29)
    BYTE   iBookletNupBorder;                 // LayoutOptions (29)
    BYTE   bEMFSpooling;                      // EMFSpooling (152)
    BYTE   bStatora;                          // Statora (154)
    BYTE   bAutoConfiguration;                // AutoConfiguration (156)
    BYTE   bFreshline;                        // Freshline (153)
    BYTE   bAMPVCollector;                    // AMPVCollector (155)
    // Fills 3128 to 3199, behind the seventeen single-byte fields that separate it from
    // DecoReserved2.
    BYTE   DecoReserved[72];                  // reserved, zero in a new record
    SHORT  iClone;
    SHORT  iDarkenText;                       // DarkenText (14)
    SHORT  iICMColorMatching;
    // Forty bytes, 3206 to 3245. It belongs to PrintHold, whose other fields lie more than 900
    // bytes earlier.
    WCHAR  cSecurePassword[20];               // PrintHold (47)
    SHORT  sDrvLang;                          // EmulationLanguage (21)
    BYTE   bLockedFeatures;                   // lock bits, written by the driver only
    BYTE   bOffset;                           // Offset (31)
    BYTE   NupOrgOrientation;
    SHORT  iPageNumber;
    BYTE   jUseLangMon;
    SHORT  sFirstPaperType;                   // FirstPage (23)
    SHORT  sLastPaperSource;                  // LastPage (24)
    SHORT  sLastPaperType;                    // LastPage (24)
    // Three cover groups follow, front, back and front-back, each with source, type, size and an
    // option byte. A group is 2 + 2 + 2 + 1 = 7 bytes, so they start at 3260, 3267 and 3274, and
    // the back group's two-byte fields are at odd offsets.
    SHORT  sFrontPaperSource;                 // CoverPage (13)
    SHORT  sFrontPaperType;                   // CoverPage (13)
    SHORT  sFrontPaperSize;                   // CoverPage (13)
    BYTE   jFrontCoverOpt;                    // CoverPage (13)
    SHORT  sBackPaperSource;                  // CoverPage (13)
    SHORT  sBackPaperType;                    // CoverPage (13)
    SHORT  sBackPaperSize;                    // CoverPage (13)
    BYTE   jBackCoverOpt;                     // CoverPage (13)
    SHORT  sFrontBackPaperSource;             // CoverPage (13)
    SHORT  sFrontBackPaperType;               // CoverPage (13)
    SHORT  sFrontBackPaperSize;               // CoverPage (13)
    BYTE   jFrontBackCoverOpt;                // CoverPage (13)
    SHORT  sMonoCopies;                       // GrayCopies (25)
    SHORT  sDefaultSource;                    // PaperSource (39)
    // Custom dimensions do not follow the order of the groups above: front comes first, then
    // front-back, while the back cover's pair is placed apart at 3308.
    SHORT  sFrontPaperWidth;                  // CoverPage (13)
    SHORT  sFrontPaperLength;                 // CoverPage (13)
    SHORT  sFrontBackPaperWidth;              // CoverPage (13)
    SHORT  sFrontBackPaperLength;             // CoverPage (13)
    // A word of 16 bits holds eight two-bit levels, so five words hold the 40 levels of CMS01 to
    // CMS40, each from 0 to 3. To change one level, mask out its two bits and keep the other
    // fourteen, which belong to seven other features.
    WORD   Lumatik[5];                        // CMS01-CMS40 (56-95): two-bit levels, eight to a word
    BYTE   jBlackInkOnly;                     // BlackOnly (8)
    BYTE   jOverSpray;                        // Overspray (20)
    BYTE   jDryTime;                          // DryTime (18)
    BYTE   jInkVol;                           // InkVolume (19)
    // This byte makes the run of single bytes from 3303 five long, which puts the next two-byte
    // field at the even offset 3308.
    BYTE   jMinMargin;                        // Scaling (30)
    SHORT  sBackPaperWidth;                   // CoverPage (13)
    SHORT  sBackPaperLength;                  // CoverPage (13)
    // The counterpart for grey copies, sMonoCopies, is at 3281; the two counts are not adjacent.
    SHORT  sColorCopies;                      // ColorCopies (11)
    BYTE   jRegionalTable;                    // AdjustmentColorMatching (6)
    BYTE   jColorSettingsRadio;               // AdjustmentColorMatching (6)
    SHORT  iOptionalOutBin;                   // OptionalOutputBin (52)
    SHORT  sFitPagePaperWidth;                // Scaling (30)
    SHORT  sFitPagePaperLength;               // Scaling (30)
    // The checksum lies inside the data it covers, so code that computes or verifies it must treat
    // these four bytes the same way both times. A change to any other byte makes the stored value
    // stale; update it after the last edit. The offset 3322 is not a multiple of 4.
    DWORD  dwCRC;                             // checksum of the whole DEVMODE
    BYTE   jDrvTonerSave;                     // DriverTonerSave (135)
    BYTE   jFineEdgeTrapping;                 // FineEdgeTrapping (54)
    BYTE   jHighCoverageMode;                 // HighCoverageMode (55)
    SHORT  sLDAPUser;
    // JobAccounting uses this field but not sLDAPUser before it, which is just carried along.
    SHORT  sLDAPPermission;                   // JobAccounting (28)
    BYTE   bBookletFinishing;                 // BookletFinishing (125)
    // Last of the named fields: offset 3334 plus one byte gives kUniDevModeNamedSize, 3335. The
    // two must change together.
    BYTE   bStaplePosition;                   // Stapler (96)

    // Bytes 0-1499 of the SpecialPages (136) feature data: 250 entries of 6 bytes.
    BYTE   SpecialPages[1500];
    // Bytes 1500-2399 of the SpecialPages (136) feature data: 100 entries of 9 bytes.
    BYTE   SpecialPagesEx[900];
    // Zero in a new record; only ever copied, checksummed and carried.
    BYTE   Reserved[2048];
};
#pragma pack(pop)

// Every offset is fixed by the driver; a change to a field's type or order stops the build.
#define ZEP_UNI_AT(field, offset) \
    static_assert(offsetof(UNIDEVMODE, field) == (offset), "UNIDEVMODE::" #field " at " #offset)
// The checks compare offsets, so they catch a changed width, a swap of fields of different size or
// a member put in between. A switch between SHORT and WORD keeps every offset and passes, although
// it changes how values above 32767 are read.
ZEP_UNI_AT(dwPrivDATA, 0);
ZEP_UNI_AT(dwFlags, 4);
ZEP_UNI_AT(wstrEPSFile, 8);
ZEP_UNI_AT(iForceTray, 88);
ZEP_UNI_AT(iPaperType, 90);
ZEP_UNI_AT(iOhp, 92);
ZEP_UNI_AT(iTonerSave, 94);
ZEP_UNI_AT(iNup, 96);
ZEP_UNI_AT(iSrt, 98);
ZEP_UNI_AT(iHalftorning, 100);
ZEP_UNI_AT(iBannerSheet, 102);
ZEP_UNI_AT(iStaple, 104);
ZEP_UNI_AT(iAllTextBlack, 106);
ZEP_UNI_AT(iCheckFont, 108);
ZEP_UNI_AT(iReprinter, 110);
ZEP_UNI_AT(iCheckTime, 112);
ZEP_UNI_AT(iErrorPage, 114);
ZEP_UNI_AT(iOutPut, 116);
// An assertion also guards the length of the member before it. If PrnOpenFileName lost one
// character, this line would still pass, but the next would find 636 instead of 638.
ZEP_UNI_AT(PrnOpenFileName, 118);
ZEP_UNI_AT(iDiffPaper, 638);
ZEP_UNI_AT(iGraphicMode, 640);
ZEP_UNI_AT(iTTMode, 642);
ZEP_UNI_AT(iFitPage, 644);
ZEP_UNI_AT(iFitPagePaper, 646);
ZEP_UNI_AT(iBooklet, 648);
ZEP_UNI_AT(iPoster, 650);
ZEP_UNI_AT(iPoster_Scale, 652);
ZEP_UNI_AT(iExcludeHeader, 654);
// 656 + 260 * 2 = 1176, the offset expected on the next line.
ZEP_UNI_AT(ovrFileName, 656);
ZEP_UNI_AT(ovrLoadCreate, 1176);
ZEP_UNI_AT(iManualDuplex, 1178);
ZEP_UNI_AT(iInstructionPage, 1180);
ZEP_UNI_AT(iFaceUpDown, 1182);
ZEP_UNI_AT(iNupBorder, 1184);
ZEP_UNI_AT(iPosterOverlap, 1186);
ZEP_UNI_AT(wPrintOrder, 1188);
ZEP_UNI_AT(bDrvCollate, 1190);
ZEP_UNI_AT(iPaperWidth, 1192);
ZEP_UNI_AT(iPaperLength, 1194);
ZEP_UNI_AT(IsMMInch, 1196);
ZEP_UNI_AT(wChecksum, 1198);
ZEP_UNI_AT(wOptionCount, 1200);
ZEP_UNI_AT(options, 1202);
ZEP_UNI_AT(iEvlSupply, 1266);
ZEP_UNI_AT(iInHard, 1268);
ZEP_UNI_AT(iLocateOhp, 1270);
ZEP_UNI_AT(bQueryOvly, 1272);
ZEP_UNI_AT(iHardwareDuplex, 1274);
ZEP_UNI_AT(wCoverSource, 1276);
ZEP_UNI_AT(iWaterCombo, 1278);
ZEP_UNI_AT(cWaterText, 1280);
ZEP_UNI_AT(iWaterSize, 1440);
ZEP_UNI_AT(iWaterAngle, 1442);
ZEP_UNI_AT(bForTempWatermarkFile, 1444);
ZEP_UNI_AT(WaterStrFaceName, 1446);
ZEP_UNI_AT(FrameStyle, 1510);
ZEP_UNI_AT(WaterxPosition, 1514);
ZEP_UNI_AT(WateryPosition, 1516);
ZEP_UNI_AT(WaterTransparent, 1518);
ZEP_UNI_AT(WaterOutline, 1520);
ZEP_UNI_AT(WaterFirstPage, 1522);
ZEP_UNI_AT(WaterColor, 1524);
ZEP_UNI_AT(WatermarkMMinch, 1528);
ZEP_UNI_AT(lfWeight, 1530);
ZEP_UNI_AT(lfItalic, 1534);
// 1534 + 1 = 1535: with default packing the compiler would insert a padding byte here and the
// check would fail.
ZEP_UNI_AT(iWaterMarkStatus, 1535);
ZEP_UNI_AT(cWaterTextEx, 1537);
ZEP_UNI_AT(iOhpTray, 2049);
ZEP_UNI_AT(iOhpSpTray, 2051);
ZEP_UNI_AT(iJobRetention, 2053);
ZEP_UNI_AT(cUserId, 2055);
ZEP_UNI_AT(cJobName, 2095);
ZEP_UNI_AT(cPassword, 2223);
ZEP_UNI_AT(cPrintingTime, 2239);
ZEP_UNI_AT(iOutBin, 2279);
ZEP_UNI_AT(iOptTray, 2281);
ZEP_UNI_AT(iOptFinisher, 2283);
ZEP_UNI_AT(iER, 2285);
ZEP_UNI_AT(iVirtualPrint, 2287);
ZEP_UNI_AT(iVirtualPaper, 2289);
ZEP_UNI_AT(iNupLayout, 2291);
ZEP_UNI_AT(iERRatio, 2293);
ZEP_UNI_AT(iVirtualLayout, 2295);
ZEP_UNI_AT(iHighAlt, 2297);
ZEP_UNI_AT(iMirror, 2299);
ZEP_UNI_AT(iNegative, 2301);
ZEP_UNI_AT(iQuickPrint, 2303);
ZEP_UNI_AT(iRotate, 2305);
ZEP_UNI_AT(iScaleLayout, 2307);
ZEP_UNI_AT(iBookReverse, 2309);
ZEP_UNI_AT(iDuplexUnit, 2311);
ZEP_UNI_AT(iPageProtect, 2313);
ZEP_UNI_AT(iPrinterInfoPage, 2315);
ZEP_UNI_AT(sOptPunch, 2317);
ZEP_UNI_AT(sHole, 2319);
ZEP_UNI_AT(sDestTray, 2321);
ZEP_UNI_AT(sSmoothing, 2323);
ZEP_UNI_AT(sDepartmentCode, 2325);
ZEP_UNI_AT(cDepartmentCode, 2327);
ZEP_UNI_AT(sBindingPosition, 2367);
ZEP_UNI_AT(sBindingWidth, 2369);
ZEP_UNI_AT(sBindingMMinch, 2371);
ZEP_UNI_AT(iPowerSave, 2373);
ZEP_UNI_AT(iPrintDensity, 2375);
ZEP_UNI_AT(iResolution, 2377);
ZEP_UNI_AT(ReverseDuplex, 2379);
ZEP_UNI_AT(iBrightness, 2381);
ZEP_UNI_AT(iContrast, 2383);
ZEP_UNI_AT(iSaturation, 2385);
ZEP_UNI_AT(iRed, 2387);
ZEP_UNI_AT(iGreen, 2389);
ZEP_UNI_AT(iBlue, 2391);
ZEP_UNI_AT(iCyan, 2393);
ZEP_UNI_AT(iMagenta, 2395);
ZEP_UNI_AT(iYellow, 2397);
ZEP_UNI_AT(iGrayMode, 2399);
ZEP_UNI_AT(iCCnvEnableCache, 2401);
ZEP_UNI_AT(iCCnvGamma, 2403);
ZEP_UNI_AT(iCCnvSCurveSpline, 2405);
ZEP_UNI_AT(iCCnvSCurveX1, 2407);
ZEP_UNI_AT(iCCnvSCurveY1, 2409);
ZEP_UNI_AT(iCCnvSCurveX2, 2411);
ZEP_UNI_AT(iCCnvSCurveY2, 2413);
ZEP_UNI_AT(iCCnvPreviewIdx, 2415);
ZEP_UNI_AT(iGrayText, 2417);
ZEP_UNI_AT(iGrayGraphic, 2419);
ZEP_UNI_AT(iGrayPhoto, 2421);
ZEP_UNI_AT(iColorText, 2423);
ZEP_UNI_AT(iColorGraphic, 2425);
ZEP_UNI_AT(iColorPhoto, 2427);
// 2429 + 4 = 2433 confirms that LONG is four bytes, as it is on both 32-bit and 64-bit Windows.
ZEP_UNI_AT(iEqualizer, 2429);
ZEP_UNI_AT(iColorOptions, 2433);
ZEP_UNI_AT(iHarftoneText, 2435);
ZEP_UNI_AT(iHarftoneGraphics, 2437);
ZEP_UNI_AT(iHarftonePhotographs, 2439);
ZEP_UNI_AT(iEdgeControl, 2441);
ZEP_UNI_AT(iRGBColor, 2443);
ZEP_UNI_AT(iRasterCompression, 2445);
ZEP_UNI_AT(iBorderless, 2447);
ZEP_UNI_AT(iDryTime, 2449);
ZEP_UNI_AT(iWebSmoothing, 2451);
ZEP_UNI_AT(IColorMatchingStyle, 2453);
ZEP_UNI_AT(iPreview, 2455);
ZEP_UNI_AT(iMachineInfo, 2457);
ZEP_UNI_AT(iMaintenance, 2459);
ZEP_UNI_AT(iAlignDistanceX, 2461);
ZEP_UNI_AT(iAlignDistanceY, 2463);
ZEP_UNI_AT(iAlignAngle1, 2465);
ZEP_UNI_AT(iAlignAngle2, 2467);
ZEP_UNI_AT(JobAccountUserID, 2469);
ZEP_UNI_AT(JobAccountPassword, 2535);
ZEP_UNI_AT(sPrinterMemory, 2601);
ZEP_UNI_AT(sPrtTemperature, 2603);
ZEP_UNI_AT(FitPagePaperName, 2605);
ZEP_UNI_AT(bPageColorMono, 2669);
ZEP_UNI_AT(strPageColorMono, 2670);
ZEP_UNI_AT(bOptMailBox, 2926);
ZEP_UNI_AT(bMultiBinMode, 2927);
ZEP_UNI_AT(iHalftoneScreen, 2928);
ZEP_UNI_AT(bHolePosition, 2929);
ZEP_UNI_AT(UcsFileName, 2930);
ZEP_UNI_AT(jBlackOptimization, 2994);
ZEP_UNI_AT(bEncryption, 2995);
ZEP_UNI_AT(bSkipBlankPages, 2996);
ZEP_UNI_AT(bFoldMethod, 2997);
ZEP_UNI_AT(bSheetsPerSide, 2998);
ZEP_UNI_AT(bNoneReducedBooklet, 2999);
ZEP_UNI_AT(wBookletGutter, 3000);
ZEP_UNI_AT(bBookletPassOnTheRightPage, 3002);
ZEP_UNI_AT(bSortOptions, 3003);
ZEP_UNI_AT(bMarginMode, 3004);
ZEP_UNI_AT(bBindPosition, 3005);
ZEP_UNI_AT(bBindAutoReduction, 3006);
ZEP_UNI_AT(bBindSame, 3007);
ZEP_UNI_AT(wBindFrontOffset, 3008);
ZEP_UNI_AT(wBindBackOffset, 3010);
ZEP_UNI_AT(bShiftSame, 3012);
ZEP_UNI_AT(bShiftFrontX, 3013);
ZEP_UNI_AT(wShiftFrontXOffset, 3014);
ZEP_UNI_AT(bShiftFrontY, 3016);
ZEP_UNI_AT(wShiftFrontYOffset, 3017);
ZEP_UNI_AT(bShiftBackX, 3019);
ZEP_UNI_AT(wShiftBackXOffset, 3020);
ZEP_UNI_AT(bShiftBackY, 3022);
ZEP_UNI_AT(wShiftBackYOffset, 3023);
ZEP_UNI_AT(bCopySetNumberPosition, 3025);
ZEP_UNI_AT(wUserBoxIndex, 3026);
ZEP_UNI_AT(bEcoType, 3028);
ZEP_UNI_AT(cEcoPassword, 3029);
ZEP_UNI_AT(bWaterCharset, 3047);
ZEP_UNI_AT(bEcoDeviceStatus, 3048);
ZEP_UNI_AT(bOptionalInnerOutBin, 3049);
ZEP_UNI_AT(sResBPP, 3050);
ZEP_UNI_AT(bResItemValue, 3052);
ZEP_UNI_AT(iRGBColorSimulator, 3053);
ZEP_UNI_AT(sRAMSize, 3055);
ZEP_UNI_AT(sInternalUSBSize, 3057);
ZEP_UNI_AT(bAutoPaperSettings, 3059);
ZEP_UNI_AT(bEcoPreview, 3060);
ZEP_UNI_AT(jFineEdge, 3061);
ZEP_UNI_AT(jFineTrapping, 3062);
ZEP_UNI_AT(bEcoPrintingConfirm, 3063);
ZEP_UNI_AT(DecoReserved2, 3064);
ZEP_UNI_AT(bShortEdgeFeed, 3111);
ZEP_UNI_AT(bOptTray, 3112);
ZEP_UNI_AT(bOptTray2, 3113);
ZEP_UNI_AT(bOptTray3, 3114);
ZEP_UNI_AT(bOptTray4, 3115);
ZEP_UNI_AT(bOptTray5, 3116);
ZEP_UNI_AT(bOptTray6, 3117);
ZEP_UNI_AT(bGlossyPrinting, 3118);
ZEP_UNI_AT(bPDLEncryption, 3119);
ZEP_UNI_AT(iBookletNup, 3120);
ZEP_UNI_AT(iBookletNupLayout, 3121);
ZEP_UNI_AT(iBookletNupBorder, 3122);
ZEP_UNI_AT(bEMFSpooling, 3123);
ZEP_UNI_AT(bStatora, 3124);
ZEP_UNI_AT(bAutoConfiguration, 3125);
ZEP_UNI_AT(bFreshline, 3126);
ZEP_UNI_AT(bAMPVCollector, 3127);
ZEP_UNI_AT(DecoReserved, 3128);
ZEP_UNI_AT(iClone, 3200);
ZEP_UNI_AT(iDarkenText, 3202);
ZEP_UNI_AT(iICMColorMatching, 3204);
ZEP_UNI_AT(cSecurePassword, 3206);
ZEP_UNI_AT(sDrvLang, 3246);
ZEP_UNI_AT(bLockedFeatures, 3248);
ZEP_UNI_AT(bOffset, 3249);
ZEP_UNI_AT(NupOrgOrientation, 3250);
ZEP_UNI_AT(iPageNumber, 3251);
ZEP_UNI_AT(jUseLangMon, 3253);
ZEP_UNI_AT(sFirstPaperType, 3254);
ZEP_UNI_AT(sLastPaperSource, 3256);
ZEP_UNI_AT(sLastPaperType, 3258);
ZEP_UNI_AT(sFrontPaperSource, 3260);
ZEP_UNI_AT(sFrontPaperType, 3262);
ZEP_UNI_AT(sFrontPaperSize, 3264);
ZEP_UNI_AT(jFrontCoverOpt, 3266);
ZEP_UNI_AT(sBackPaperSource, 3267);
ZEP_UNI_AT(sBackPaperType, 3269);
ZEP_UNI_AT(sBackPaperSize, 3271);
ZEP_UNI_AT(jBackCoverOpt, 3273);
ZEP_UNI_AT(sFrontBackPaperSource, 3274);
ZEP_UNI_AT(sFrontBackPaperType, 3276);
ZEP_UNI_AT(sFrontBackPaperSize, 3278);
ZEP_UNI_AT(jFrontBackCoverOpt, 3280);
ZEP_UNI_AT(sMonoCopies, 3281);
ZEP_UNI_AT(sDefaultSource, 3283);
ZEP_UNI_AT(sFrontPaperWidth, 3285);
ZEP_UNI_AT(sFrontPaperLength, 3287);
ZEP_UNI_AT(sFrontBackPaperWidth, 3289);
ZEP_UNI_AT(sFrontBackPaperLength, 3291);
// Each element is checked on its own, two bytes apart, which pins the element width as well as the
// start of the array.
ZEP_UNI_AT(Lumatik[0], 3293);
ZEP_UNI_AT(Lumatik[1], 3295);
ZEP_UNI_AT(Lumatik[2], 3297);
ZEP_UNI_AT(Lumatik[3], 3299);
ZEP_UNI_AT(Lumatik[4], 3301);
ZEP_UNI_AT(jBlackInkOnly, 3303);
ZEP_UNI_AT(jOverSpray, 3304);
ZEP_UNI_AT(jDryTime, 3305);
ZEP_UNI_AT(jInkVol, 3306);
ZEP_UNI_AT(jMinMargin, 3307);
ZEP_UNI_AT(sBackPaperWidth, 3308);
ZEP_UNI_AT(sBackPaperLength, 3310);
ZEP_UNI_AT(sColorCopies, 3312);
ZEP_UNI_AT(jRegionalTable, 3314);
ZEP_UNI_AT(jColorSettingsRadio, 3315);
ZEP_UNI_AT(iOptionalOutBin, 3316);
ZEP_UNI_AT(sFitPagePaperWidth, 3318);
ZEP_UNI_AT(sFitPagePaperLength, 3320);
// 3322 + 4 = 3326, where jDrvTonerSave follows without a gap.
ZEP_UNI_AT(dwCRC, 3322);
ZEP_UNI_AT(jDrvTonerSave, 3326);
ZEP_UNI_AT(jFineEdgeTrapping, 3327);
ZEP_UNI_AT(jHighCoverageMode, 3328);
ZEP_UNI_AT(sLDAPUser, 3329);
ZEP_UNI_AT(sLDAPPermission, 3331);
ZEP_UNI_AT(bBookletFinishing, 3333);
ZEP_UNI_AT(bStaplePosition, 3334);
// The first table starts right at kUniDevModeNamedSize. Its 250 entries of 6 bytes take 1500,
// which leads to 4835 for the second table.
ZEP_UNI_AT(SpecialPages, 3335);
ZEP_UNI_AT(SpecialPagesEx, 4835);
// 4835 + 100 * 9 = 5735. No member follows Reserved, so its own length is not covered by any
// offset check.
ZEP_UNI_AT(Reserved, 5735);
#undef ZEP_UNI_AT
// Closes that gap: 5735 + 2048 = 7783, so a changed length of the reserved tail also stops the
// build.
static_assert(sizeof(UNIDEVMODE) == kUniDevModeSize, "UNIDEVMODE is 7783 bytes");
// Follows from the one-byte packing and is what allows the record to start wherever dmSize ends.
// With an alignment of 4 the compiler would also round the size up to 7784, as 7783 is odd.
static_assert(alignof(UNIDEVMODE) == 1, "UNIDEVMODE may start at any byte");
