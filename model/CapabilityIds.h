/*
 * Fixes the number of each printer capability and declares the two-way lookup between numbers and
 * names. The free functions are the entry points: one direction turns a number into its name, the
 * other turns text into a number, with ctNone standing for no match. Behind them stands one table
 * object that pairs ids with names and is handed out by const reference. Because the numbers
 * outlive a run in stored data, the enumeration works as a storage format as much as a list of
 * constants.
 */
#pragma once
// Capability ids: the fixed number and name of every printer feature the library knows.
// Model files name capabilities by text; DEVMODE objects, validators and the readers of
// printer-description files by number. The numbers are stored in records and caches.
#include "foundation/WideString.h"

// The underlying type is fixed to int, so a variable of this type can hold a number that no
// enumerator names, for instance one read from a record. Code that switches on an id or looks it
// up has to allow for that. Changing an existing number changes the meaning of data already stored
// with it, so a new capability needs a number of its own.
enum CapabilityType : int
{
    // Zero doubles as the "not found" answer of the text lookups, so it cannot serve as a real
    // capability.
    ctNone = 0,
    ctAboutLogo = 1,
    ctAboutInfo = 2,
    ctAboutHelp = 3,
    ctAboutService = 4,
    ctAdjustmentLevels = 5,
    ctAdjustmentColorMatching = 6,
    ctBannerSheet = 7,
    ctBlackOnly = 8,
    ctColorMode = 9,
    ctCopies = 10,
    ctColorCopies = 11,
    ctCollate = 12,
    ctCoverPage = 13,
    ctDarkenText = 14,
    ctDuplex = 15,
    ctDuplexManual = 16,
    ctDuplexUnit = 17,
    ctDryTime = 18,
    ctInkVolume = 19,
    ctOverspray = 20,
    ctEmulationLanguage = 21,
    ctFinisher = 22,
    ctFirstPage = 23,
    ctLastPage = 24,
    ctGrayCopies = 25,
    ctGrayscaleEnhancement = 26,
    ctHighAltitude = 27,
    ctJobAccounting = 28,
    ctLayoutOptions = 29,
    ctScaling = 30,
    ctOffset = 31,
    ctOptionalHDD = 32,
    ctOptionalTray = 33,
    ctOrientation = 34,
    ctOutputForm = 35,
    ctOverlay = 36,
    ctJamReprint = 37,
    ctPaperSize = 38,
    ctPaperSource = 39,
    ctPaperType = 40,
    ctPowerSave = 41,
    ctPreviewLayout = 42,
    ctPreviewPrinter = 43,
    ctPreviewAdjustment = 44,
    ctAllTextBlack = 45,
    ctPrintDensity = 46,
    ctPrintHold = 47,
    ctPrintOrder = 48,
    ctQuality = 49,
    ctRasterCompression = 50,
    ctOutputBin = 51,
    ctOptionalOutputBin = 52,
    ctOptionalInnerOutputBin = 53,
    ctFineEdgeTrapping = 54,
    ctHighCoverageMode = 55,
    // The forty ctCMS ids form one unbroken run in which the number is 55 plus the suffix: ctCMS01
    // is 56 and ctCMS40 is 95.
    ctCMS01 = 56,
    ctCMS02 = 57,
    ctCMS03 = 58,
    ctCMS04 = 59,
    ctCMS05 = 60,
    ctCMS06 = 61,
    ctCMS07 = 62,
    ctCMS08 = 63,
    ctCMS09 = 64,
    ctCMS10 = 65,
    ctCMS11 = 66,
    ctCMS12 = 67,
    ctCMS13 = 68,
    ctCMS14 = 69,
    ctCMS15 = 70,
    ctCMS16 = 71,
    ctCMS17 = 72,
    ctCMS18 = 73,
    ctCMS19 = 74,
    ctCMS20 = 75,
    ctCMS21 = 76,
    ctCMS22 = 77,
    ctCMS23 = 78,
    ctCMS24 = 79,
    ctCMS25 = 80,
    ctCMS26 = 81,
    ctCMS27 = 82,
    ctCMS28 = 83,
    ctCMS29 = 84,
    ctCMS30 = 85,
    ctCMS31 = 86,
    ctCMS32 = 87,
    ctCMS33 = 88,
    ctCMS34 = 89,
    ctCMS35 = 90,
    ctCMS36 = 91,
    ctCMS37 = 92,
    ctCMS38 = 93,
    ctCMS39 = 94,
    ctCMS40 = 95,
    ctStapler = 96,
    ctStapler2 = 97,
    ctTonerSave = 98,
    ctTransparencySeparator = 99,
    ctTrueTypeMode = 100,
    ctPrinterFonts = 101,
    ctWatermark = 102,
    ctPrinterMemory = 103,
    ctOutputOption = 104,
    ctSubstitutionTable = 105,
    ctAvailableMemory = 106,
    ctOutputProtocol = 107,
    ctJobTimeout = 108,
    ctWaitTimeout = 109,
    ctMaxFontSize = 110,
    ctMinFontSize = 111,
    ctErrorHandler = 112,
    ctNegativeOutput = 113,
    ctSendCTRLDBefore = 114,
    ctSendCTRLDAfter = 115,
    ctConvertGrayText = 116,
    ctConvertGrayGraphics = 117,
    ctAddEuroCurrency = 118,
    ctPassThrough = 119,
    ctImageMode = 120,
    ctPageColorMono = 121,
    ctPostScriptLanguage = 122,
    ctHolePunching = 123,
    ctHolePunching2 = 124,
    ctBookletFinishing = 125,
    ctOptionalHolePunch = 126,
    ctHalftoneScreen = 127,
    ctSkipBlankPages = 128,
    ctPrintMode = 129,
    ctSortOptions = 130,
    ctAdvancedTrayOptions = 131,
    ctManualMargin = 132,
    ctCopySetNumbering = 133,
    ctPreviewManager = 134,
    ctDriverTonerSave = 135,
    ctSpecialPages = 136,
    ctMultiBinMode = 137,
    ctMailBox = 138,
    ctPreviewDevice = 139,
    ctGraphicsMode = 140,
    ctPrintOptimizations = 141,
    ctEcoPrinting = 142,
    ctEcoPrintingSimulator = 143,
    ctJobEncryption = 144,
    ctRAMDisk = 145,
    ctInternalUSBMemory = 146,
    ctEcoPrintingPreview = 147,
    ctFineEdge = 148,
    ctFineTrapping = 149,
    ctEcoPrintingConfirm = 150,
    ctTavira = 151,
    ctEMFSpooling = 152,
    ctFreshline = 153,
    ctStatora = 154,
    ctAMPVCollector = 155,
    ctAutoConfiguration = 156,
    // The numbering has gaps from here on: 157, 163 to 169, 171 and 187 to 195 have no enumerator.
    // A loop over the numbers therefore meets ids that have no name.
    ctICMSetting = 158,
    ctICMMethod = 159,
    ctRGBColor = 160,
    ctRegionalTable = 161,
    ctCoverOption = 162,
    ctCustomPaper = 170,
    ctPrinterImages = 172,
    ctDeviceImages = 173,
    ctDefaultDEVMODE = 174,
    ctTransparencySeparatorSource = 175,
    // Trays 2 to 6 run from 176 to 180, far from ctOptionalTray at 33, so a single range test
    // cannot cover them all.
    ctOptionalTray2 = 176,
    ctOptionalTray3 = 177,
    ctOptionalTray4 = 178,
    ctOptionalTray5 = 179,
    ctOptionalTray6 = 180,
    ctPrintRate = 181,
    ctTemperature = 182,
    ctDebug = 183,
    ctHtmlHelp = 184,
    ctOEM = 185,
    ctNupBorder = 186,
    ctBlackOptimization = 196,
    ctLang = 197,
    ctEncryption = 198,
    ctPermission = 199,
    ctGlossyPrinting = 200,
    ctHolePunchingPosition = 201,
    ctStaplePosition = 202,
    ctFoldMethod = 203,
    ctDuplexReverse = 204,
    ctBookletSheetsPerSet = 205,
    ctEcoOptions = 206,
    ctPaperSizeLEF = 207,
    ctPaperSizeSEF = 208,
    ctCMYKbypass = 209,
    ctRGBColorSimulator = 210,
    ctOptionalMPManual = 211,
    ctOptionalImage = 212,
    ctBookletOptions = 213,
    ctWebAgreement = 214,
    // The highest id is 215, so an array indexed directly by id needs 216 entries, not
    // kCapabilityCount.
    ctDriverInfo = 215,
};

// Stored ids take four bytes; a platform with another int size stops here at compile time instead
// of misreading records.
static_assert(sizeof(CapabilityType) == 4, "CapabilityType is a 32-bit id");

// The name of a defined id; the empty string for any other number.
CString GetCapabilityName(CapabilityType id);
// An int does not convert to the enumeration implicitly, so this overload spares callers the cast.
// The number is not checked here; an undefined one reaches the lookup and yields the empty string.
inline CString GetCapabilityName(int id) { return GetCapabilityName(static_cast<CapabilityType>(id)); }
// The id whose name equals the text exactly (case-sensitive); ctNone when none does.
CapabilityType GetCapabilityType(const wchar_t* name);
// The same for a counted text: the whole text must match, characters after an embedded
// zero included (the packed cache's strings may hold zeros).
CapabilityType GetCapabilityType(const CString& name);

// The process-wide table behind the two lookups: filled during static initialisation,
// read-only afterwards, emptied at unload.
class CCapabilityNameTable
{
public:
    CCapabilityNameTable();
    ~CCapabilityNameTable();

    int Add(CapabilityType id, const CString& name);
    void RemoveAll();
    int GetSize() const { return m_nSize; }
    // The index is a position in the table, not a capability id, and must lie from 0 to GetSize()
    // - 1, since it is not checked.
    CapabilityType GetIdAt(int i) const { return m_pIds[i]; }
    // Returns a reference into the table's own array, so it must not be kept beyond the table's
    // contents.
    const CString& GetNameAt(int i) const { return m_pNames[i]; }

    CString NameOf(CapabilityType id) const;
    CapabilityType TypeOf(const wchar_t* name) const;
    CapabilityType TypeOf(const CString& name) const;

private:
    // Copying is disabled because a member-wise copy would leave two tables pointing at the same
    // two arrays.
    CCapabilityNameTable(const CCapabilityNameTable&) = delete;
    CCapabilityNameTable& operator=(const CCapabilityNameTable&) = delete;

    // Parallel arrays: the id at position i belongs to the name at position i, so both must change
    // together.
    CapabilityType* m_pIds;
    CString* m_pNames;
    int m_nSize;
    int m_nAllocSize;
};

const CCapabilityNameTable& GetCapabilityNameTable();

// Counts the enumerators without ctNone: 156 up to ctAutoConfiguration, 5 from 158 to 162, 1 at
// 170, 15 from 172 to 186 and 20 from 196 to 215. Adding an id means raising it.
constexpr int kCapabilityCount = 197;
