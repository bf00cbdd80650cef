// The own driver's printer data record: the installed options and the printer-wide
// settings that its driver reads from "PrinterData".
#include "devmode/layouts/DevModeUni.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/PrinterDataStore.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const wchar_t kRecordName[] = L"PrinterData";
// The record as this library writes it, and the least one that it reads.
const size_t kRecordSize = 176;
const size_t kMinRecord = 154;

struct RecordField
{
    size_t offset;
    size_t size;
    CapabilityType id;
};

// In the order they are applied.
const RecordField kFields[] = {
    { 2, 2, ctFinisher },           { 4, 2, ctDuplexUnit },        { 6, 2, ctOptionalHDD },
    { 8, 2, ctOptionalOutputBin },  { 10, 2, ctHighAltitude },     { 12, 2, ctPowerSave },
    { 14, 2, ctPrinterMemory },     { 16, 2, ctEmulationLanguage }, { 18, 136, ctJobAccounting },
    { 154, 2, ctOptionalHolePunch }, { 156, 2, ctMailBox },        { 158, 12, ctOptionalTray },
    { 170, 2, ctOptionalInnerOutputBin }, { 172, 2, ctRAMDisk },   { 174, 2, ctInternalUSBMemory },
};

const size_t kJobAt = 18;
const size_t kJobBlock = 136;
// The permission and encryption words of the job accounting block: all that a store
// without the user's name and password changes.
const size_t kJobPermissionAt = 132;
const size_t kJobFlagsBytes = 4;

} // namespace

unsigned int CDevModeUni::ApplyPrinterData()
{
    if (IsPrinterDataBlocked())
        return 0;
    return SlotGuard(0u, [&]() -> unsigned int {
        LogMessage(L"CDevModeUni::ApplyPrinterData(0x%x)", TraceAddress(m_pDevMode));
        unsigned int nBase = CDevMode::ApplyPrinterData();
        CPrinterDataStore store(m_pConfigurator, kPrinterDataRead, L"CDevModeUni::ApplyPrinterData()");
        DWORD cbStored = 0;
        if (!store.QuerySize(kRecordName, &cbStored) || cbStored < kMinRecord)
            return nBase;
        std::vector<BYTE> record;
        if (!store.ReadAll(kRecordName, record))
            return 0;
        bool bJobAccounting = IsJobAccountingPrinterData(m_pConfigurator);
        for (const RecordField& field : kFields) {
            // Only a field that the stored record holds whole.
            if (field.offset + field.size > record.size())
                continue;
            if (field.id == ctJobAccounting && !bJobAccounting)
                continue;
            BYTE block[kJobBlock];
            std::memcpy(block, record.data() + field.offset, field.size);
            SetFeatureData(field.id, block, static_cast<unsigned int>(field.size));
            SecureZeroMemory(block, sizeof block);
        }
        SecureZeroMemory(record.data(), record.size());
        return 1;
    });
}

unsigned int CDevModeUni::StorePrinterData(unsigned char bFull)
{
    if (IsPrinterDataBlocked())
        return 0;
    return SlotGuard(0u, [&]() -> unsigned int {
        LogMessage(L"CDevModeUni::StorePrinterData(0x%x)", TraceAddress(m_pDevMode));
        {
            CPrinterDataStore store(m_pConfigurator, kPrinterDataWrite, L"CDevModeUni::StorePrinterData()");
            // What no feature fills keeps its stored bytes; a first record is zeros. A
            // longer record keeps its tail.
            std::vector<BYTE> record(kRecordSize, 0);
            std::vector<BYTE> stored;
            if (store.ReadAll(kRecordName, stored)) {
                if (stored.size() > kRecordSize)
                    record.swap(stored);
                else
                    std::copy(stored.begin(), stored.end(), record.begin());
            }
            for (const RecordField& field : kFields) {
                BYTE block[kJobBlock] = {};
                if (GetFeatureData(field.id, block, static_cast<unsigned int>(field.size)) == 0)
                    continue;
                if (field.id == ctJobAccounting && !bFull) {
                    // The stored user name and password stay.
                    std::memcpy(record.data() + kJobAt + kJobPermissionAt, block + kJobPermissionAt, kJobFlagsBytes);
                } else {
                    std::memcpy(record.data() + field.offset, block, field.size);
                }
                SecureZeroMemory(block, sizeof block);
            }
            store.Write(kRecordName, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
            SecureZeroMemory(record.data(), record.size());
        }
        CDevMode::StorePrinterData(bFull);
        return 1;
    });
}
