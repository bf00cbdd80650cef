#pragma once
// DeviceOptions: the installed options of a printer as one record, exchanged between a
// DEVMODE object (GetDeviceOptions, ApplyDeviceOptions) and the device auto-configuration,
// whose stored facts keep the same offsets. A DEVMODE object fills the whole record with
// 0xFF before it reads its features, so a field it does not fill reads as all 0xFF bytes;
// fields that are not its own it leaves as the caller gave them.
//
// Packed and little-endian; each word holds the feature value of the feature named beside
// it (capability name and id).
#include <windows.h>

#include <cstddef>

const DWORD kDeviceOptionsSize = 692;
// Entries of the AdvancedTrayOptions (131) table that the record has room for.
const DWORD kDeviceTrayEntries = 16;
// Bytes of one AdvancedTrayOptions entry: paper source, size, type, portrait flag.
const DWORD kDeviceTrayEntrySize = 8;

#pragma pack(push, 1)
struct DeviceOptions
{
    DWORD dwReserved0;               // not a DEVMODE feature
    WORD  wDuplexUnit;               // DuplexUnit (17)
    WORD  wOptionalHDD;              // OptionalHDD (32)
    WORD  wFinisher;                 // Finisher (22)
    WORD  wReserved10;               // not a DEVMODE feature; carried by the auto-configuration
    WORD  wPrinterMemory;            // PrinterMemory (103)
    WORD  wOptionalOutputBin;        // OptionalOutputBin (52)
    WORD  wTemperature;              // Temperature (182)
    WORD  wMailBox;                  // MailBox (138)
    WORD  wOptionalTray[6];          // OptionalTray (33): OptionalTray, OptionalTray2-6
    BYTE  trayOptions[kDeviceTrayEntries * kDeviceTrayEntrySize];   // AdvancedTrayOptions (131)
    WORD  wTrayOptionCount;          // entries in use in trayOptions, 0 to 16
    WORD  wOptionalHolePunch;        // OptionalHolePunch (126)
    WORD  wReserved164;              // not a DEVMODE feature
    WORD  wOptionalInnerOutputBin;   // OptionalInnerOutputBin (53)
    WORD  wRAMDisk;                  // RAMDisk (145)
    WORD  wSecureReleaseMode;        // not a DEVMODE feature; carried by the auto-configuration
    WORD  wMPManualState;            // not a DEVMODE feature; carried by the auto-configuration
    WORD  wInternalUSBMemory;        // InternalUSBMemory (146)
    BYTE  reserved176[516];          // not a DEVMODE feature
};
#pragma pack(pop)

// The offsets are shared with the stored device facts: a change here stops the build.
#define ZEP_DEVOPT_AT(field, offset) \
    static_assert(offsetof(DeviceOptions, field) == (offset), "DeviceOptions::" #field " at " #offset)
ZEP_DEVOPT_AT(dwReserved0, 0);
ZEP_DEVOPT_AT(wDuplexUnit, 4);
ZEP_DEVOPT_AT(wOptionalHDD, 6);
ZEP_DEVOPT_AT(wFinisher, 8);
ZEP_DEVOPT_AT(wReserved10, 10);
ZEP_DEVOPT_AT(wPrinterMemory, 12);
ZEP_DEVOPT_AT(wOptionalOutputBin, 14);
ZEP_DEVOPT_AT(wTemperature, 16);
ZEP_DEVOPT_AT(wMailBox, 18);
ZEP_DEVOPT_AT(wOptionalTray, 20);
ZEP_DEVOPT_AT(trayOptions, 32);
ZEP_DEVOPT_AT(wTrayOptionCount, 160);
ZEP_DEVOPT_AT(wOptionalHolePunch, 162);
ZEP_DEVOPT_AT(wReserved164, 164);
ZEP_DEVOPT_AT(wOptionalInnerOutputBin, 166);
ZEP_DEVOPT_AT(wRAMDisk, 168);
ZEP_DEVOPT_AT(wSecureReleaseMode, 170);
ZEP_DEVOPT_AT(wMPManualState, 172);
ZEP_DEVOPT_AT(wInternalUSBMemory, 174);
ZEP_DEVOPT_AT(reserved176, 176);
#undef ZEP_DEVOPT_AT
static_assert(sizeof(DeviceOptions) == kDeviceOptionsSize, "DeviceOptions is 692 bytes");
