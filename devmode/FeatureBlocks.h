#pragma once
// The feature data blocks that hold more than one word: the fixed-size little-endian
// blocks that SetFeatureData and GetFeatureData exchange for one feature. Bytes not
// named here are carried as they are. Every field sits at an even offset: the blocks are
// packed to 2, so their words and texts are aligned and their sizes exact.
#include <windows.h>

#include <cstddef>

#pragma pack(push, 2)

// 38 PaperSize, and the paper part of Scaling and CoverPage.
struct PaperBlock
{
    WORD wPaper;           // the dmPaperSize value
    WORD wLength;          // 0.1 mm
    WORD wWidth;           // 0.1 mm
    WCHAR szFormName[32];  // at most 31 characters and a NUL
    WORD wReserved;
};

// 29 LayoutOptions.
struct LayoutOptionsBlock
{
    WORD wType;   // 0 normal, 1 N-up, 2 poster, 3 booklet
    WORD wNupCount;
    WORD wNupBorder;
    WORD wNupLayout;
    WORD wPosterCount;
    WORD wPosterOverlap;
    WORD wFoldMethod;
    WORD wBookletSheetsPerSet;
    WORD wNonReducedBooklet;   // 0/1
    WORD wBookletGutter;
    WORD wBookletRightPage;    // 0/1
    WORD wBookletNupCount;
    WORD wBookletNupBorder;
    WORD wBookletNupLayout;
    WORD wReserved;
};

// 30 Scaling.
struct ScalingBlock
{
    WORD wType;      // 0 fit to paper, 1 percentage
    WORD wPercent;
    WORD wReserved4;
    WORD wReserved6;
    PaperBlock paper;   // the output paper of fit to paper
};

// 13 CoverPage.
struct CoverPageBlock
{
    WORD wType;   // 0 none
    WORD wOption;
    WORD wPaperType;
    WORD wPaperSource;
    PaperBlock paper;
};

// 6 AdjustmentColorMatching.
struct ColorMatchingBlock
{
    WORD wSetting;   // 1: the public ICM fields take ICMMethod and ICMSetting
    WORD wICMSetting;
    WORD wRGBColor;
    WORD wRegionalTable;
    WORD wICMMethod;
    BYTE reserved[68];
    WORD wRGBColorSimulator;
    WORD wReserved;
};

// 102 Watermark.
struct WatermarkBlock
{
    WORD wSize;
    WORD wAngle;
    BYTE reserved4[4];
    DWORD dwColor;           // RGB
    WCHAR szText[257];       // 256 characters and the terminator
    WCHAR szFaceName[32];
    BYTE reserved590[2];
    WORD wCharSet;
};

// 47 PrintHold.
struct PrintHoldBlock
{
    WORD wMode;   // the job-storage mode
    WORD wFlag;
    WCHAR szJobName[65];    // 64 characters and a NUL
    WCHAR szUserId[21];
    WCHAR szPassword[21];
    SYSTEMTIME time;        // printing time: year, month, day of week, day, hour, minute ...
    WORD wHardDisk;         // on reading: the OptionalHDD value
};

// 129 PrintMode.
struct PrintModeBlock
{
    PrintHoldBlock hold;
    WORD wUserBoxIndex;
};

// 28 JobAccounting.
struct JobAccountingBlock
{
    WCHAR szUserId[33];
    WCHAR szPassword[33];
    WORD wPermission;
    WORD wEncryption;
};

// 142 EcoPrinting.
struct EcoPrintingBlock
{
    WORD wMode;   // 0 off, 1 on, 2 decided by the device's eco settings
    WORD wDeviceStatus;
    BYTE duplex[4];     // a Duplex block
    BYTE layout[30];    // a LayoutOptions block
    WORD wColorMode;
    WORD wQuality;
    WORD wTonerSave;
    WORD wSkipBlankPages;
    BYTE password[18];
};

#pragma pack(pop)

static_assert(sizeof(PaperBlock) == 72, "PaperSize block");
static_assert(sizeof(LayoutOptionsBlock) == 30, "LayoutOptions block");
static_assert(sizeof(ScalingBlock) == 80 && offsetof(ScalingBlock, paper) == 8, "Scaling block");
static_assert(sizeof(CoverPageBlock) == 80 && offsetof(CoverPageBlock, paper) == 8, "CoverPage block");
static_assert(sizeof(ColorMatchingBlock) == 82 && offsetof(ColorMatchingBlock, wRGBColorSimulator) == 78,
              "AdjustmentColorMatching block");
static_assert(sizeof(WatermarkBlock) == 594 && offsetof(WatermarkBlock, dwColor) == 8 &&
                  offsetof(WatermarkBlock, szText) == 12 && offsetof(WatermarkBlock, szFaceName) == 526 &&
                  offsetof(WatermarkBlock, wCharSet) == 592,
              "Watermark block");
static_assert(sizeof(PrintHoldBlock) == 236 && offsetof(PrintHoldBlock, szJobName) == 4 &&
                  offsetof(PrintHoldBlock, szUserId) == 134 && offsetof(PrintHoldBlock, szPassword) == 176 &&
                  offsetof(PrintHoldBlock, time) == 218 &&
                  offsetof(PrintHoldBlock, wHardDisk) == 234,
              "PrintHold block");
static_assert(sizeof(PrintModeBlock) == 238 && offsetof(PrintModeBlock, wUserBoxIndex) == 236, "PrintMode block");
static_assert(sizeof(JobAccountingBlock) == 136 && offsetof(JobAccountingBlock, wPermission) == 132,
              "JobAccounting block");
static_assert(sizeof(EcoPrintingBlock) == 64 && offsetof(EcoPrintingBlock, layout) == 8 &&
                  offsetof(EcoPrintingBlock, wColorMode) == 38 && offsetof(EcoPrintingBlock, password) == 46,
              "EcoPrinting block");

// Sizes of the other blocks that the defaults fill.
constexpr unsigned int kWordBlock = 2;
constexpr unsigned int kTwoWordBlock = 4;         // ColorMode, Quality, Stapler, HolePunching, Duplex ...
constexpr unsigned int kAdjustmentLevelsBlock = 14;
constexpr unsigned int kOptionalTrayBlock = 12;
constexpr unsigned int kOrientationBlock = 6;
constexpr unsigned int kOutputFormBlock = 522;
constexpr unsigned int kOverlayBlock = 524;
constexpr unsigned int kAvailableMemoryBlock = 8;
constexpr unsigned int kPageColorMonoBlock = 258;
constexpr unsigned int kManualMarginBlock = 34;
constexpr unsigned int kCopySetNumberingBlock = 80;
// An entry of the AdvancedTrayOptions table: u16 tray, paper, paper type, reserved.
constexpr unsigned int kTrayEntrySize = 8;
constexpr unsigned int kTrayEntryPaper = 2;
constexpr unsigned int kTrayEntryType = 4;

// 136 SpecialPages: two tables of per-page entries, then the cover settings laid out as
// a CoverPage block. A table ends at its first entry whose paper type and source are
// both 0, or after its last entry.
constexpr unsigned int kSpecialPagesBlock = 2480;
constexpr unsigned int kSpecialFirstTable = 0;      // entries {u16 paper type, u16 source, u16}
constexpr unsigned int kSpecialFirstEntry = 6;
constexpr unsigned int kSpecialFirstCount = 250;
constexpr unsigned int kSpecialSecondTable = 1500;  // entries {u16 paper type, u16 source, 4 bytes, u8 duplex}
constexpr unsigned int kSpecialSecondEntry = 9;     // so every other entry lies at an odd offset
constexpr unsigned int kSpecialSecondCount = 100;
constexpr unsigned int kSpecialEntryType = 0;       // inside an entry of either table
constexpr unsigned int kSpecialEntrySource = 2;
constexpr unsigned int kSpecialEntryDuplex = 8;     // second table only
constexpr unsigned int kSpecialCover = 2400;
static_assert(kSpecialFirstEntry * kSpecialFirstCount == kSpecialSecondTable &&
                  kSpecialSecondTable + kSpecialSecondEntry * kSpecialSecondCount == kSpecialCover &&
                  kSpecialCover + sizeof(CoverPageBlock) == kSpecialPagesBlock,
              "SpecialPages block");
