// The installed options of a DEVMODE as one record, for the device auto-configuration.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/DeviceOptions.h"
#include "model/Capability.h"

#include <cstring>
#include <vector>

namespace {

struct OptionField
{
    CapabilityType id;
    size_t offset;
};

// The one-word fields, in the order they are read and written.
const OptionField kWordFields[] = {
    { ctFinisher, offsetof(DeviceOptions, wFinisher) },
    { ctDuplexUnit, offsetof(DeviceOptions, wDuplexUnit) },
    { ctOptionalHDD, offsetof(DeviceOptions, wOptionalHDD) },
    { ctOptionalOutputBin, offsetof(DeviceOptions, wOptionalOutputBin) },
    { ctOptionalInnerOutputBin, offsetof(DeviceOptions, wOptionalInnerOutputBin) },
    { ctPrinterMemory, offsetof(DeviceOptions, wPrinterMemory) },
    { ctRAMDisk, offsetof(DeviceOptions, wRAMDisk) },
    { ctInternalUSBMemory, offsetof(DeviceOptions, wInternalUSBMemory) },
    { ctTemperature, offsetof(DeviceOptions, wTemperature) },
    { ctMailBox, offsetof(DeviceOptions, wMailBox) },
    { ctOptionalHolePunch, offsetof(DeviceOptions, wOptionalHolePunch) },
};

// A finisher the device reports as 1 is the model's finisher 4.
const WORD kDeviceFinisher = 1;
const WORD kModelFinisher = 4;

// The model's AutoConfiguration capability; null when the model has none.
CCapability* AutoConfigCapability(IConfigurator* pConfigurator)
{
    if (pConfigurator == nullptr)
        return nullptr;
    return pConfigurator->GetCapability(GetCapabilityName(ctAutoConfiguration));
}

// A feature takes part when the capability has a non-zero item named after it.
bool TakesPart(IConfigurator* pConfigurator, CCapability* pCapability, CapabilityType id)
{
    unsigned short nValue = 0;
    return pConfigurator->GetItemValueById(pCapability, id, &nValue) && nValue != 0;
}

} // namespace

void CDevMode::GetDeviceOptions(DeviceOptions* pOptions)
{
    SlotGuard([&] {
        CCapability* pCapability = AutoConfigCapability(m_pConfigurator);
        if (pOptions == nullptr || pCapability == nullptr)
            return;
        BYTE* pRecord = reinterpret_cast<BYTE*>(pOptions);
        std::memset(pRecord, 0xFF, sizeof(DeviceOptions));

        if (TakesPart(m_pConfigurator, pCapability, ctOptionalTray)) {
            BYTE trays[sizeof pOptions->wOptionalTray];
            if (GetFeatureData(ctOptionalTray, trays, sizeof trays) != 0)
                std::memcpy(pRecord + offsetof(DeviceOptions, wOptionalTray), trays, sizeof trays);
            // The whole table is read: asking a longer one for 16 entries would only ask
            // its size. Its first entries fill the record.
            WORD nEntries = 0;
            unsigned int cbTable = GetFeatureData(ctAdvancedTrayOptions, nullptr, 0);
            if (cbTable != 0) {
                std::vector<BYTE> table(cbTable);
                if (GetFeatureData(ctAdvancedTrayOptions, table.data(), cbTable) == cbTable) {
                    unsigned int n = cbTable / kDeviceTrayEntrySize;
                    nEntries = static_cast<WORD>(n < kDeviceTrayEntries ? n : kDeviceTrayEntries);
                    std::memcpy(pRecord + offsetof(DeviceOptions, trayOptions), table.data(),
                                nEntries * kDeviceTrayEntrySize);
                }
            }
            std::memcpy(pRecord + offsetof(DeviceOptions, wTrayOptionCount), &nEntries, sizeof nEntries);
        }

        for (const OptionField& field : kWordFields) {
            if (!TakesPart(m_pConfigurator, pCapability, field.id))
                continue;
            WORD nValue = 0;
            if (GetFeatureData(field.id, &nValue, sizeof nValue) != 0)
                std::memcpy(pRecord + field.offset, &nValue, sizeof nValue);
        }
    });
}

void CDevMode::ApplyDeviceOptions(const DeviceOptions* pOptions)
{
    SlotGuard([&] {
        CCapability* pCapability = AutoConfigCapability(m_pConfigurator);
        if (pOptions == nullptr || pCapability == nullptr)
            return;
        const BYTE* pRecord = reinterpret_cast<const BYTE*>(pOptions);

        if (TakesPart(m_pConfigurator, pCapability, ctOptionalTray) && !IsFeatureLocked(ctOptionalTray)) {
            // Blocks of the caller's record are handed over as copies.
            BYTE trays[sizeof pOptions->wOptionalTray];
            std::memcpy(trays, pRecord + offsetof(DeviceOptions, wOptionalTray), sizeof trays);
            SetFeatureData(ctOptionalTray, trays, sizeof trays);
            WORD nEntries = 0;
            std::memcpy(&nEntries, pRecord + offsetof(DeviceOptions, wTrayOptionCount), sizeof nEntries);
            // The record holds 16 entries: a larger count is no table of it.
            if (nEntries <= kDeviceTrayEntries) {
                BYTE table[kDeviceTrayEntries * kDeviceTrayEntrySize];
                std::memcpy(table, pRecord + offsetof(DeviceOptions, trayOptions), sizeof table);
                SetFeatureData(ctAdvancedTrayOptions, table, nEntries * kDeviceTrayEntrySize);
            }
        }

        for (const OptionField& field : kWordFields) {
            if (!TakesPart(m_pConfigurator, pCapability, field.id))
                continue;
            // The device's temperature is a fact, not a setting that a lock keeps.
            if (field.id != ctTemperature && IsFeatureLocked(field.id))
                continue;
            WORD nValue = 0;
            std::memcpy(&nValue, pRecord + field.offset, sizeof nValue);
            if (field.id == ctFinisher && nValue == kDeviceFinisher)
                nValue = kModelFinisher;
            SetFeatureData(field.id, &nValue, sizeof nValue);
        }
    });
}
