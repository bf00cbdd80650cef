#pragma once
// The device facts of the auto-configuration: what a bidirectional printer reported
// about its installed options, emulations, eco policy and secure-release modes, as one
// packed little-endian block that is also stored byte for byte in the user's registry,
// and the records of its logical output bins and user mailboxes.
//
// Every fact exchanged with a DEVMODE object sits at the offset of its field in the
// device-options record of the DEVMODE code (the words at 4 to 18, the tray block at
// 20, the tray entries at 32, the words at 160, 162 and 166 to 174); the DEVMODE code
// checks that it keeps them.
#include <windows.h>

#include <cstddef>

// Validity bits of DeviceFacts::dwMask, one per fact.
enum DeviceFactBits : DWORD
{
    dfDuplexUnit = 0x1,
    dfOptionalHDD = 0x2,
    dfFinisher = 0x4,
    dfReserved10 = 0x8,   // carried between a DEVMODE and the facts, never reported
    dfPrinterMemory = 0x10,
    dfOptionalOutputBin = 0x20,
    dfTemperature = 0x40,
    dfMailBox = 0x80,
    dfOptionalTrays = 0x100,
    dfTrayEntries = 0x200,
    dfJobEncryptionKey = 0x400,
    dfHolePunch = 0x800,
    dfEcoPrinting = 0x1000,
    dfEmulations = 0x2000,
    dfEmulationAsked = 0x4000,   // no field: the emulations were asked for
    dfOptionalInnerOutputBin = 0x8000,
    dfRAMDisk = 0x10000,
    dfSecureReleaseMode = 0x20000,
    dfMPManualState = 0x40000,
    dfInternalUSBMemory = 0x80000,
    dfOptionalDADF = 0x100000,
    dfOptionalImage = 0x200000,
};

// Which EcoSettings fields the device reported (DeviceFacts::dwEcoFlags).
enum EcoSettingBits : DWORD
{
    efMode = 0x1,
    efDuplex = 0x2,
    efDuplexReverse = 0x4,
    efLayout = 0x8,
    efColorMode = 0x10,
    efQuality = 0x20,
    efSkipBlankPages = 0x40,
    efPassword = 0x80,
    efTonerSave = 0x100,
};

// Emulations of DeviceFacts::bEmulations.
const BYTE kEmulationQrl = 0x1;
const BYTE kEmulationPcl6 = 0x2;

const unsigned int kDeviceFactsSize = 1052;
const unsigned int kEcoSettingsSize = 64;
const unsigned int kEcoFactorCount = 8;
const unsigned int kJobModeCount = 11;
const unsigned int kTrayEntryCount = 16;
const unsigned int kTrayEntryBytes = 8;
const unsigned int kImageOptionChars = 256;    // 255 and the terminator
const unsigned int kJobEncryptionKeyBytes = 240;
const unsigned int kEcoPasswordChars = 9;      // 8 and the terminator
const unsigned int kLogicalBinChars = 65;      // 64 and the terminator
const unsigned int kMailBoxNameChars = 21;     // 20 and the terminator

#pragma pack(push, 1)
// The eco-printing settings; the layout of the EcoPrinting (142) feature block of the
// DEVMODE objects: bytes 4-7 a Duplex block, bytes 8-37 a LayoutOptions block.
struct EcoSettings
{
    WORD wMode;             // 0 off, 1 on, 3 on and forced by the administrator
    WORD wModeCopy;
    WORD wDuplex;
    WORD wDuplexReverse;
    WORD wLayoutType;       // 0 normal, 1 N-up
    WORD wNupIndex;         // 0..5 for 1, 2, 4, 6, 9, 16 pages per sheet
    WORD wNupBorder;
    WORD wNupLayout;
    WORD wLayout16;
    WORD wLayout18;
    WORD wBooklet20;
    WORD wBooklet22;
    WORD wReserved24[7];
    WORD wColorMode;
    WORD wQuality;          // the value of a Quality (49) item
    WORD wTonerSave;
    WORD wSkipBlankPages;
    WCHAR szPassword[kEcoPasswordChars];   // of forced eco printing, terminated
};

struct DeviceFacts
{
    DWORD dwMask;
    WORD wDuplexUnit;
    WORD wOptionalHDD;
    WORD wFinisher;
    WORD wReserved10;
    WORD wPrinterMemory;
    WORD wOptionalOutputBin;
    WORD wTemperature;
    WORD wMailBox;
    WORD wOptionalTrayCount;
    WORD wTrayKind[5];                               // optional trays 2..6
    BYTE trayEntries[kTrayEntryCount * kTrayEntryBytes];   // source, size, type, portrait
    WORD wTrayEntryCount;
    WORD wHolePunch;
    BYTE bEmulations;
    BYTE bPad165;
    WORD wOptionalInnerOutputBin;
    WORD wRAMDisk;
    WORD wSecureReleaseMode;                         // 1, 2, 8 or 16
    WORD wMPManualState;
    WORD wInternalUSBMemory;
    WORD wOptionalDADF;
    WCHAR szImageOption[kImageOptionChars];
    BYTE pad690[2];
    BYTE jobEncryptionKey[kJobEncryptionKeyBytes];   // UTF-16, not terminated when full
    EcoSettings eco;
    DWORD dwEcoFlags;
    DWORD dwFactorFlags;                             // EcoFactors starts here
    float factors[kEcoFactorCount];
    DWORD dwJobModeFlags;
    BYTE jobModes[kJobModeCount];
    BYTE pad1051;
};
#pragma pack(pop)

// One logical output bin of the device.
struct LogicalBinData
{
    WCHAR szName[kLogicalBinChars];
};

#pragma pack(push, 2)
// One user mailbox of the device.
struct MailBoxData
{
    WORD wIndex;
    WORD bSecure;
    WCHAR szName[kMailBoxNameChars];
};
#pragma pack(pop)

// The eco factors handed out whole: the factor flags word and the eight factors.
const size_t kEcoFactorsOffset = 1000;
const size_t kEcoFactorsSize = 36;

#define ZEP_FACT_AT(field, offset) \
    static_assert(offsetof(DeviceFacts, field) == (offset), "DeviceFacts::" #field " at " #offset)
ZEP_FACT_AT(dwMask, 0);
ZEP_FACT_AT(wDuplexUnit, 4);
ZEP_FACT_AT(wOptionalHDD, 6);
ZEP_FACT_AT(wFinisher, 8);
ZEP_FACT_AT(wReserved10, 10);
ZEP_FACT_AT(wPrinterMemory, 12);
ZEP_FACT_AT(wOptionalOutputBin, 14);
ZEP_FACT_AT(wTemperature, 16);
ZEP_FACT_AT(wMailBox, 18);
ZEP_FACT_AT(wOptionalTrayCount, 20);
ZEP_FACT_AT(wTrayKind, 22);
ZEP_FACT_AT(trayEntries, 32);
ZEP_FACT_AT(wTrayEntryCount, 160);
ZEP_FACT_AT(wHolePunch, 162);
ZEP_FACT_AT(bEmulations, 164);
ZEP_FACT_AT(wOptionalInnerOutputBin, 166);
ZEP_FACT_AT(wRAMDisk, 168);
ZEP_FACT_AT(wSecureReleaseMode, 170);
ZEP_FACT_AT(wMPManualState, 172);
ZEP_FACT_AT(wInternalUSBMemory, 174);
ZEP_FACT_AT(wOptionalDADF, 176);
ZEP_FACT_AT(szImageOption, 178);
ZEP_FACT_AT(jobEncryptionKey, 692);
ZEP_FACT_AT(eco, 932);
ZEP_FACT_AT(dwEcoFlags, 996);
ZEP_FACT_AT(dwFactorFlags, kEcoFactorsOffset);
ZEP_FACT_AT(factors, 1004);
ZEP_FACT_AT(dwJobModeFlags, 1036);
ZEP_FACT_AT(jobModes, 1040);
#undef ZEP_FACT_AT
static_assert(sizeof(DeviceFacts) == kDeviceFactsSize, "DeviceFacts is 1052 bytes");

#define ZEP_ECO_AT(field, offset) \
    static_assert(offsetof(EcoSettings, field) == (offset), "EcoSettings::" #field " at " #offset)
ZEP_ECO_AT(wModeCopy, 2);
ZEP_ECO_AT(wDuplex, 4);
ZEP_ECO_AT(wDuplexReverse, 6);
ZEP_ECO_AT(wLayoutType, 8);
ZEP_ECO_AT(wNupIndex, 10);
ZEP_ECO_AT(wNupBorder, 12);
ZEP_ECO_AT(wNupLayout, 14);
ZEP_ECO_AT(wLayout16, 16);
ZEP_ECO_AT(wLayout18, 18);
ZEP_ECO_AT(wBooklet20, 20);
ZEP_ECO_AT(wBooklet22, 22);
ZEP_ECO_AT(wReserved24, 24);
ZEP_ECO_AT(wColorMode, 38);
ZEP_ECO_AT(wQuality, 40);
ZEP_ECO_AT(wTonerSave, 42);
ZEP_ECO_AT(wSkipBlankPages, 44);
ZEP_ECO_AT(szPassword, 46);
#undef ZEP_ECO_AT
static_assert(sizeof(EcoSettings) == kEcoSettingsSize, "EcoSettings is 64 bytes");
static_assert(kEcoFactorsSize == 4 + kEcoFactorCount * sizeof(float), "EcoFactors is 36 bytes");

static_assert(sizeof(LogicalBinData) == 130, "LogicalBinData is 130 bytes");
static_assert(sizeof(MailBoxData) == 46 && offsetof(MailBoxData, bSecure) == 2 && offsetof(MailBoxData, szName) == 4,
              "MailBoxData is 46 bytes");
