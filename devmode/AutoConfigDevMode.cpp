// The device facts of the auto-configuration exchanged with a DEVMODE object through its
// device-options record; defined here, with the DEVMODE interface they call.
#include "configurator/AutoConfig.h"

#include "devmode/DeviceOptions.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/IDevMode.h"
#include "foundation/Trace.h"

// The facts that a DEVMODE takes lie where its record keeps them, and the device's eco
// settings have the layout of the EcoPrinting feature block.
#define ZEP_SAME_OFFSET(fact, option) \
    static_assert(offsetof(DeviceFacts, fact) == offsetof(DeviceOptions, option), #fact " is the record's " #option)
// The transfers below use one offset for both structures, so a field moved in only one of them has
// to stop the build here. Some pairs differ in name only, such as wOptionalTrayCount and
// wOptionalTray.
ZEP_SAME_OFFSET(wDuplexUnit, wDuplexUnit);
ZEP_SAME_OFFSET(wOptionalHDD, wOptionalHDD);
ZEP_SAME_OFFSET(wFinisher, wFinisher);
ZEP_SAME_OFFSET(wReserved10, wReserved10);
ZEP_SAME_OFFSET(wPrinterMemory, wPrinterMemory);
ZEP_SAME_OFFSET(wOptionalOutputBin, wOptionalOutputBin);
ZEP_SAME_OFFSET(wTemperature, wTemperature);
ZEP_SAME_OFFSET(wMailBox, wMailBox);
ZEP_SAME_OFFSET(wOptionalTrayCount, wOptionalTray);
ZEP_SAME_OFFSET(trayEntries, trayOptions);
ZEP_SAME_OFFSET(wTrayEntryCount, wTrayOptionCount);
ZEP_SAME_OFFSET(wHolePunch, wOptionalHolePunch);
ZEP_SAME_OFFSET(wOptionalInnerOutputBin, wOptionalInnerOutputBin);
ZEP_SAME_OFFSET(wRAMDisk, wRAMDisk);
ZEP_SAME_OFFSET(wSecureReleaseMode, wSecureReleaseMode);
ZEP_SAME_OFFSET(wMPManualState, wMPManualState);
ZEP_SAME_OFFSET(wInternalUSBMemory, wInternalUSBMemory);
#undef ZEP_SAME_OFFSET
// Equal offsets prove only where the tables start; the copy takes its length from the record's
// table, so the sizes must agree too.
static_assert(sizeof(DeviceFacts::trayEntries) == sizeof(DeviceOptions::trayOptions), "16 tray entries");
static_assert(sizeof(EcoSettings) == sizeof(EcoPrintingBlock), "the EcoPrinting block");
// The size check alone would miss two fields of equal size that changed places.
static_assert(offsetof(EcoSettings, wDuplex) == offsetof(EcoPrintingBlock, duplex) &&
                  offsetof(EcoSettings, wLayoutType) == offsetof(EcoPrintingBlock, layout) &&
                  offsetof(EcoSettings, wColorMode) == offsetof(EcoPrintingBlock, wColorMode) &&
                  offsetof(EcoSettings, wQuality) == offsetof(EcoPrintingBlock, wQuality) &&
                  offsetof(EcoSettings, wTonerSave) == offsetof(EcoPrintingBlock, wTonerSave) &&
                  offsetof(EcoSettings, wSkipBlankPages) == offsetof(EcoPrintingBlock, wSkipBlankPages) &&
                  offsetof(EcoSettings, szPassword) == offsetof(EcoPrintingBlock, password),
              "EcoSettings is the EcoPrinting block");

namespace {

// The record bytes of each fact a DEVMODE takes, with the fact's validity bit.
struct OptionFact
{
    DWORD dwBit;
    size_t nOffset;
    // Length of the range in bytes, used for the record and the cache alike.
    size_t cb;
};
// A fact that both transfers are to carry needs a row here. The tray table and its count are two
// separate ranges under one bit, so dfTrayEntries has two rows: applying copies both or neither,
// while capturing tests each range by itself.
const OptionFact kOptionFacts[] = {
    { dfDuplexUnit, offsetof(DeviceOptions, wDuplexUnit), 2 },
    { dfOptionalHDD, offsetof(DeviceOptions, wOptionalHDD), 2 },
    { dfFinisher, offsetof(DeviceOptions, wFinisher), 2 },
    { dfReserved10, offsetof(DeviceOptions, wReserved10), 2 },
    { dfPrinterMemory, offsetof(DeviceOptions, wPrinterMemory), 2 },
    { dfOptionalOutputBin, offsetof(DeviceOptions, wOptionalOutputBin), 2 },
    { dfTemperature, offsetof(DeviceOptions, wTemperature), 2 },
    { dfMailBox, offsetof(DeviceOptions, wMailBox), 2 },
    { dfOptionalTrays, offsetof(DeviceOptions, wOptionalTray), sizeof(DeviceOptions::wOptionalTray) },
    { dfTrayEntries, offsetof(DeviceOptions, trayOptions), sizeof(DeviceOptions::trayOptions) },
    { dfTrayEntries, offsetof(DeviceOptions, wTrayOptionCount), 2 },
    { dfHolePunch, offsetof(DeviceOptions, wOptionalHolePunch), 2 },
    { dfOptionalInnerOutputBin, offsetof(DeviceOptions, wOptionalInnerOutputBin), 2 },
    { dfRAMDisk, offsetof(DeviceOptions, wRAMDisk), 2 },
    { dfSecureReleaseMode, offsetof(DeviceOptions, wSecureReleaseMode), 2 },
    { dfMPManualState, offsetof(DeviceOptions, wMPManualState), 2 },
    { dfInternalUSBMemory, offsetof(DeviceOptions, wInternalUSBMemory), 2 },
};

// Tells whether a range holds no value. One differing byte is enough to make it a value: a 16-bit
// 0x00FF is stored as FF 00 and counts as present, while 0xFFFF does not.
bool AllFF(const BYTE* p, size_t cb)
{
    for (size_t i = 0; i < cb; ++i) {
        if (p[i] != 0xFF)
            return false;
    }
    return true;
}

} // namespace

// Lays the cached facts over the options the object already has and hands the whole record back.
// The result tells whether the device data was fetched for this call, not whether the options were
// taken; a null object also gives false.
bool CAutoConfig::ApplyToDevMode(IDevMode* pDevMode)
{
    if (pDevMode == nullptr)
        return false;
    bool bQueried = NeedsQuery(g_pfnTickCount());
    if (bQueried)
        GetData();
    DeviceOptions options;
    std::memset(&options, 0xFF, sizeof options);
    pDevMode->GetDeviceOptions(&options);
    BYTE* pRecord = reinterpret_cast<BYTE*>(&options);
    const BYTE* pFacts = reinterpret_cast<const BYTE*>(&m_Cache);
    for (const OptionFact& fact : kOptionFacts) {
        // A fact without its bit leaves the object's own option in place: with dfDuplexUnit clear,
        // the two bytes of wDuplexUnit go back as they were read.
        if (m_Cache.dwMask & fact.dwBit)
            std::memcpy(pRecord + fact.nOffset, pFacts + fact.nOffset, fact.cb);
    }
    pDevMode->ApplyDeviceOptions(&options);
    if (!bQueried)
        TouchCache();
    return bQueried;
}

// The opposite direction: the object's options become cached facts. The query comes first so that
// the record's values are laid over what it fetched. True means only that there was an object,
// even if no option held a value.
bool CAutoConfig::CaptureFromDevMode(IDevMode* pDevMode)
{
    if (pDevMode == nullptr)
        return false;
    if (NeedsQuery(g_pfnTickCount()))
        GetData();
    DeviceOptions options;
    // Fields that GetDeviceOptions does not fill keep 0xFF and are skipped below; after a zero
    // fill they would be captured as real zeros.
    std::memset(&options, 0xFF, sizeof options);
    pDevMode->GetDeviceOptions(&options);
    const BYTE* pRecord = reinterpret_cast<const BYTE*>(&options);
    BYTE* pFacts = reinterpret_cast<BYTE*>(&m_Cache);
    for (const OptionFact& fact : kOptionFacts) {
        if (AllFF(pRecord + fact.nOffset, fact.cb))
            continue;
        // Bits are only added here: a fact the record lacks keeps both its cached value and its
        // bit.
        std::memcpy(pFacts + fact.nOffset, pRecord + fact.nOffset, fact.cb);
        m_Cache.dwMask |= fact.dwBit;
    }
    SaveCache();
    return true;
}
