/*
 * Pins the byte layout of the record: the first test walks a table of offsets and widths and
 * probes the fields, the second fixes the total size and the room for trays. A field that changes
 * its width moves those after it and fails there.
 */
#include "devmode/DeviceOptions.h"

#include "tests/devmode/FieldProbe.h"

#include <gtest/gtest.h>

namespace {

// The record as the DEVMODE object and the auto-configuration exchange it.
const FieldRow<DeviceOptions> g_optionFields[] = {
    ZEP_FIELD(dwReserved0, 0, 4, fkU32),
    ZEP_FIELD(wDuplexUnit, 4, 2, fkU16),
    ZEP_FIELD(wOptionalHDD, 6, 2, fkU16),
    ZEP_FIELD(wFinisher, 8, 2, fkU16),
    ZEP_FIELD(wReserved10, 10, 2, fkU16),
    ZEP_FIELD(wPrinterMemory, 12, 2, fkU16),
    ZEP_FIELD(wOptionalOutputBin, 14, 2, fkU16),
    ZEP_FIELD(wTemperature, 16, 2, fkU16),
    ZEP_FIELD(wMailBox, 18, 2, fkU16),
    ZEP_FIELD(wOptionalTray, 20, 12, fkWords),
    ZEP_FIELD(trayOptions, 32, 128, fkBytes),
    ZEP_FIELD(wTrayOptionCount, 160, 2, fkU16),
    ZEP_FIELD(wOptionalHolePunch, 162, 2, fkU16),
    ZEP_FIELD(wReserved164, 164, 2, fkU16),
    ZEP_FIELD(wOptionalInnerOutputBin, 166, 2, fkU16),
    ZEP_FIELD(wRAMDisk, 168, 2, fkU16),
    ZEP_FIELD(wSecureReleaseMode, 170, 2, fkU16),
    ZEP_FIELD(wMPManualState, 172, 2, fkU16),
    ZEP_FIELD(wInternalUSBMemory, 174, 2, fkU16),
    ZEP_FIELD(reserved176, 176, 516, fkBytes),
};

} // namespace

TEST(DeviceOptions, EveryFieldAtItsOffset)
{
    // Carries the end of the previous field, so a gap or an overlap fails: 20 + 12 must give 32
    // for trayOptions, and 176 + 516 ends at 692.
    size_t next = 0;
    for (const auto& row : g_optionFields) {
        EXPECT_EQ(next, row.offset) << row.name;
        next = row.offset + row.width;
        // The second base puts the record one byte further, so the offsets must hold there too.
        for (size_t base : { 0, 1 })
            EXPECT_EQ("", ProbeField(row, base)) << "record at +" << base;
    }
    EXPECT_EQ(692u, next);
}

TEST(DeviceOptions, SizeAndTrayRoom)
{
    EXPECT_EQ(692u, sizeof(DeviceOptions));
    EXPECT_EQ(692u, kDeviceOptionsSize);
    // 16 entries of 8 bytes make the 128 bytes of trayOptions.
    EXPECT_EQ(16u, kDeviceTrayEntries);
    EXPECT_EQ(8u, kDeviceTrayEntrySize);
}
