// Printer and document data of the two plug-in DEVMODEs: the system driver's printer
// data record with the installed options as option positions, the job accounting and
// substitution values, and the document's options handed to the system driver.
#include "devmode/layouts/PluginDevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/DriverOptions.h"
#include "devmode/PrinterDataStore.h"
#include "devmode/layouts/PluginFeatureMap.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The system driver's printer data record.
const size_t kMinRecord = 52;         // the least a record to read from holds
// StoreDriverRecord writes this count but ApplyPrinterData does not read it. Reading is bounded by
// the record's length and the configurator's option list instead.
const size_t kOptionCountAt = 44;     // u32: entries in the option array
// Entry i lies at 48 + 2 * i and belongs to the i-th id of InstallableOptions, so a record of the
// least size, 52 bytes, has room for two entries.
const size_t kOptionsAt = 48;         // u16 per installable option
// Shared by several features, one bit for each, so a store has to start from the flags already in
// the record.
const size_t kFlagsAt = 4;            // u32 flags of the PostScript driver
const size_t kFreeMemAt = 8;          // u32

// The job accounting block: user name, password, permission, encryption.
const size_t kJobBlock = 136;
// The block is packed without gaps: two texts of 66 bytes at 0 and 66, then two u16 values at 132
// and 134, which end at 136. A change to one size moves everything after it.
const size_t kJobIdAt = 0;
const size_t kJobPasswordAt = 66;
const size_t kJobTextBytes = 66;
const size_t kJobPermissionAt = 132;
const size_t kJobEncryptionAt = 134;

// Six u16 words: word 0 holds a tray count, words 1 to 5 the selections of trays 2 to 6.
const size_t kTrayBlock = 12;   // OptionalTray

struct RecordWord
{
    CapabilityType id;
    size_t offset;
};

// The PostScript driver's own fields in the record (u16 each).
const RecordWord kPsWords[] = {
    { ctJobTimeout, 12 }, { ctWaitTimeout, 16 }, { ctMinFontSize, 20 }, { ctMaxFontSize, 22 }, { ctOutputProtocol, 38 },
};
// The same place as ctOutputProtocol in kPsWords; the two must stay equal, since StoreDriverRecord
// copies the word from here into the separate "Protocol" value.
const size_t kProtocolAt = 38;

// A feature that is a u16 of 0 or 1 in the document but a single bit in the record's flags.
struct FlagBit
{
    CapabilityType id;
    DWORD dwBit;
};

// Bits that are not in this table pass through a store unchanged.
const FlagBit kPsFlags[] = {
    { ctSendCTRLDBefore, 0x40 },  { ctSendCTRLDAfter, 0x80 },   { ctConvertGrayText, 0x100 },
    { ctConvertGrayGraphics, 0x200 }, { ctAddEuroCurrency, 0x400 },
};

// A driver keyword and the feature whose first u16 supplies its value.
struct Keyword
{
    const char* pszKeyword;
    CapabilityType id;
};

struct WordKeyword
{
    const char* pszKeyword;
    size_t offset;   // in the feature's block
    CapabilityType id;
};

// A feature with a main option and a dependent one: (main, u16 at 0, id); then
// (second, u16 at 2, secondId) while the main one is on, else (second, 0, 0).
struct PairedKeywords
{
    CapabilityType id;
    const char* pszMain;
    CapabilityType mainId;
    const char* pszSecond;
    CapabilityType secondId;
};

// One cover kind: the keywords of its option, size, source and type.
struct CoverKeywords
{
    const char* pszOption;
    const char* pszSize;
    const char* pszSource;
    const char* pszType;
};

// The stores of the record write only inside it.
void PutWord(std::vector<BYTE>& record, size_t offset, WORD n)
{
    // A field that would cross the end is dropped without a sign to the caller; the record never
    // grows. For offset 38 the record must hold at least 40 bytes.
    if (offset + 2 <= record.size())
        StoreU16(record.data(), offset, n);
}

// The low word comes first: words 0x0140 and 0x0001 give 0x00010140.
DWORD ReadDword(const std::vector<BYTE>& record, size_t offset)
{
    return BlockWord(record, offset) | (static_cast<DWORD>(BlockWord(record, offset + 2)) << 16);
}

void PutDword(std::vector<BYTE>& record, size_t offset, DWORD n)
{
    if (offset + 4 <= record.size())
        StoreU32(record.data(), offset, n);
}

// The range test needs the ids of trays 2 to 6 to be consecutive in the enumeration, and so does
// the index id - ctOptionalTray2 + 1 used with the tray block.
bool IsTrayOption(CapabilityType id)
{
    return id >= ctOptionalTray2 && id <= ctOptionalTray6;
}

// For these ids the record keeps the position of the chosen option, while the feature keeps its
// value. GetValueOfOption converts on reading and GetOptionIndex on storing, so an id added here
// takes part in both directions.
bool IsOptionPosition(CapabilityType id)
{
    switch (id) {
    case ctFinisher:
    case ctOptionalOutputBin:
    case ctOptionalInnerOutputBin:
    case ctPrinterMemory:
    case ctOptionalHolePunch:
    case ctMailBox:
        return true;
    default:
        return false;
    }
}

// For these ids the record's word is the feature's value itself and is copied without conversion.
bool IsOptionValue(CapabilityType id)
{
    return id == ctDuplexUnit || id == ctOptionalHDD || id == ctRAMDisk || id == ctInternalUSBMemory;
}

// The installable options of the configurator, in its order.
std::vector<CapabilityType> InstallableOptions(IConfigurator* pConfigurator)
{
    std::vector<CapabilityType> ids;
    // The first call, with no buffer, asks for the number of ids; the second fills them in.
    unsigned int n = pConfigurator->GetInstallableOptions(nullptr, 0);
    if (n == 0)
        return ids;
    ids.assign(n, ctNone);
    unsigned int nGot = pConfigurator->GetInstallableOptions(ids.data(), n);
    // The list is cut to what the second call reports, so no ctNone filler stays at the end. A
    // larger report is held to n, the size of the buffer. The order must be kept, because an id's
    // index is also its index in the record's option array.
    ids.resize(nGot < n ? nGot : n);
    return ids;
}

CString OwnerName(const wchar_t* pszClass, const wchar_t* pszOperation)
{
    CString name;
    name.Format(L"%s::%s()", pszClass, pszOperation);
    return name;
}

} // namespace

// What the two plug-ins differ in, besides the class name and the PostScript driver's
// record fields, "FreeMem" and "Protocol" (the layout's and its feature map's).
struct PluginDataSpec
{
    // Document options, step by step.
    const Keyword* pValueItems;   // (keyword, the feature's value, id)
    size_t nValueItems;
    const Keyword* pDriverItems;   // (keyword, the feature's value, 0)
    size_t nDriverItems;
    PairedKeywords copySet, staple, punch, separators;
    const char* pszBlackOptimization;   // u16 at 2 of ColorMode; null: none
    const char* pszQuality;
    const char* pszResolution;
    const char* pszGlossy;
    const char* pszDuplex;
    const char* pszReverseDuplex;
    // Several keywords draw on one feature block, so the offsets here select the words within it.
    const WordKeyword* pColorItems;   // from the AdjustmentColorMatching block
    size_t nColorItems;
    CoverKeywords covers[3];   // front, back, front and back
};

namespace {

const Keyword kPsValueItems[] = {
    { "InputSlot", ctPaperSource },         { "MediaType", ctPaperType },
    { "JCLEconomode", ctTonerSave },        { "JCLOutputBin", ctOutputBin },
    { "VRDOffSet", ctOffset },              { "JCLFineEdge", ctFineEdgeTrapping },
    { "JCLBookletFinishing", ctBookletFinishing }, { "JCLScreen", ctHalftoneScreen },
    { "JCLOutputMode", ctMultiBinMode },    { "JCLSortOptions", ctSortOptions },
    { "OptInnerOutputBin", ctOptionalInnerOutputBin },
};
const Keyword kPsDriverItems[] = {
    { "Collate", ctCollate },           { "JCLBanner", ctBannerSheet },     { "VRDPassthrough", ctPassThrough },
    { "JCLDarkenText", ctDarkenText },  { "JCLPaperCurl", ctHighCoverageMode }, { "JCLSkipBlankPages", ctSkipBlankPages },
};
// Offsets are bytes into the ctAdjustmentColorMatching block, not into the printer data record.
const WordKeyword kPsColorItems[] = {
    { "JCLRGB", 4, ctRGBColor },
    { "JCLRegionColor", 6, ctRegionalTable },
    { "VRDCMYKBypass", 76, ctCMYKbypass },
    { "JCLRGBSimulator", 78, ctRGBColorSimulator },
};

const Keyword kPclValueItems[] = {
    { "InputBin", ctPaperSource },        { "MediaType", ctPaperType },       { "Economode", ctTonerSave },
    { "OutputBin", ctOutputBin },         { "Offset", ctOffset },             { "FineEdge", ctFineEdgeTrapping },
    { "BookletFinishing", ctBookletFinishing }, { "HalftoneScreen", ctHalftoneScreen }, { "OutputMode", ctMultiBinMode },
    { "PrintDensity", ctPrintDensity },   { "TrueTypeFormat", ctTrueTypeMode }, { "GraphicsMode", ctGraphicsMode },
    { "SortOptions", ctSortOptions },     { "OptInnerOutputBin", ctOptionalInnerOutputBin },
};
const Keyword kPclDriverItems[] = {
    { "Collate", ctCollate },
    { "BannerSheet", ctBannerSheet },
    { "DarkenText", ctDarkenText },
    { "SkipBlankPages", ctSkipBlankPages },
};
const WordKeyword kPclColorItems[] = {
    { "RGBColor", 4, ctRGBColor },
    { "RegionColor", 6, ctRegionalTable },
    { "RGBSimulator", 78, ctRGBColorSimulator },
};

// Takes a real array by reference, so a pointer passed by mistake does not compile instead of
// giving a wrong count.
template <class T, size_t N>
constexpr size_t CountOf(const T (&)[N])
{
    return N;
}

} // namespace

// The initializers go by position and must follow the member order of PluginDataSpec. Neighbouring
// strings of the same type could be swapped without a compiler error.
const PluginDataSpec kPsDataSpec = {
    kPsValueItems,
    CountOf(kPsValueItems),
    kPsDriverItems,
    CountOf(kPsDriverItems),
    { ctCopySetNumbering, "JCLCopySetNumbering", ctNone, "JCLCopySetNumberingPosition", ctCopySetNumbering },
    { ctStapler, "StapleLocation", ctStapler, "JCLStaplePosition", ctStaplePosition },
    { ctHolePunching, "JCLPunch", ctHolePunching, "JCLPunchPosition", ctHolePunchingPosition },
    { ctTransparencySeparator, "JCLSeparatorsOption", ctTransparencySeparator, "JCLSeparatorsSource", ctPaperSource },
    nullptr,
    "Quality",
    "Resolution",
    "JCLGlossyPrinting",
    "Duplex",
    "VRDReverseDuplex",
    kPsColorItems,
    CountOf(kPsColorItems),
    { { "JCLFrontCoverOption", "JCLFrontCoverSize", "JCLFrontCoverSource", "JCLFrontCoverType" },
      { "JCLBackCoverOption", "JCLBackCoverSize", "JCLBackCoverSource", "JCLBackCoverType" },
      { "JCLFrontBackCoverOption", "JCLFrontBackCoverSize", "JCLFrontBackCoverSource", "JCLFrontBackCoverType" } },
};

const PluginDataSpec kPclDataSpec = {
    kPclValueItems,
    CountOf(kPclValueItems),
    kPclDriverItems,
    CountOf(kPclDriverItems),
    { ctCopySetNumbering, "CopySetNumbering", ctNone, "CopySetNumberingPosition", ctCopySetNumbering },
    { ctStapler, "Staple", ctStapler, "StaplePosition", ctStaplePosition },
    { ctHolePunching, "Punch", ctHolePunching, "PunchPosition", ctHolePunchingPosition },
    { ctTransparencySeparator, "TransparencySeparator", ctTransparencySeparator, "SeparatorsSource", ctPaperSource },
    "BlackOptimization",
    "Quality",
    "Resolution",
    "GlossyPrinting",
    "Duplex",
    "ReverseDuplex",
    kPclColorItems,
    CountOf(kPclColorItems),
    { { "FrontCoverOption", "FrontCoverSize", "FrontCoverSource", "FrontCoverType" },
      { "BackCoverOption", "BackCoverSize", "BackCoverSource", "BackCoverType" },
      { "FrontandBackCoverOption", "FrontandBackCoverSize", "FrontandBackCoverSource", "FrontandBackCoverType" } },
};

// Loads the printer's stored values into the document's features through SetFeatureData. The
// driver record, job accounting and substitution table are handled independently, so one that
// cannot be read does not keep the others from being applied.
unsigned int CPluginDevMode::ApplyPrinterData()
{
    if (IsPrinterDataBlocked())
        return 0;
    return SlotGuard(0u, [&]() -> unsigned int {
        LogMessage(L"%s::ApplyPrinterData(0x%x)", m_layout.pszClass, TraceAddress(m_pDevMode));
        // The base class goes first, so the values set below take precedence over what it applied.
        CDevMode::ApplyPrinterData();
        CString owner = OwnerName(m_layout.pszClass, L"ApplyPrinterData");
        CPrinterDataStore store(m_pConfigurator, kPrinterDataRead, owner);

        // Only the bytes the spooler returned count, and never more than the size
        // recorded beside them.
        DWORD cbDeclared = 0;
        std::vector<BYTE> record;
        // The size is tested twice because the value can be shorter than the size stored beside
        // it: a declared 60 with 40 bytes present is rejected. From 52 bytes on, the fixed fields
        // read below lie inside the record.
        if (store.ReadDword(L"PrinterDataSize", &cbDeclared) && cbDeclared >= kMinRecord &&
            store.ReadUpTo(L"PrinterData", cbDeclared, record) && record.size() >= kMinRecord) {
            if (m_layout.pFeatures->bPostScript) {
                for (const RecordWord& word : kPsWords) {
                    WORD n = BlockWord(record, word.offset);
                    SetFeatureData(word.id, &n, sizeof n);
                }
                // The feature takes two DWORDs but the record has one, so the second is passed as
                // 0.
                DWORD memory[2] = { ReadDword(record, kFreeMemAt), 0 };
                SetFeatureData(ctAvailableMemory, memory, sizeof memory);
                DWORD dwFlags = ReadDword(record, kFlagsAt);
                for (const FlagBit& flag : kPsFlags) {
                    // The bit becomes a plain 0 or 1: with flags 0x140, the features of 0x40 and
                    // 0x100 get 1 and the other three get 0.
                    WORD n = (dwFlags & flag.dwBit) != 0 ? 1 : 0;
                    SetFeatureData(flag.id, &n, sizeof n);
                }
            }

            std::vector<CapabilityType> ids = InstallableOptions(m_pConfigurator);
            // Without installable options the tray feature keeps its current value, since there is
            // nothing to derive it from.
            if (!ids.empty()) {
                WORD trays[kTrayBlock / 2] = {};
                WORD nTrays = 0;
                // A record shorter than its option array is read as far as it holds.
                for (size_t i = 0; i < ids.size() && kOptionsAt + 2 * i + 2 <= record.size(); ++i) {
                    CapabilityType id = ids[i];
                    // The word's meaning depends on the kind of id: a value, an option position or
                    // a tray selection. Ids of no known kind are passed over but still take up
                    // their place in the array.
                    WORD nSelection = BlockWord(record, kOptionsAt + 2 * i);
                    if (IsOptionValue(id)) {
                        SetFeatureData(id, &nSelection, sizeof nSelection);
                    } else if (IsOptionPosition(id)) {
                        unsigned short nValue = 0;
                        // A position that the configurator cannot translate leaves the feature as
                        // it was.
                        if (m_pConfigurator->GetValueOfOption(id, nSelection, &nValue))
                            SetFeatureData(id, &nValue, sizeof nValue);
                    } else if (IsTrayOption(id)) {
                        // Trays are counted whether selected or not, and the count is copied to
                        // word 0 at a selected one. Trays 2, 3 and 4 with selections 1, 0, 1 give
                        // the words 3, 1, 0, 1, 0, 0; selections 1, 0, 0 give a count of 1.
                        ++nTrays;
                        if (nSelection != 0) {
                            trays[id - ctOptionalTray2 + 1] = nSelection;
                            trays[0] = nTrays;
                        }
                    }
                }
                // Set even when no tray was selected, which clears trays left from an earlier
                // state.
                SetFeatureData(ctOptionalTray, trays, sizeof trays);
            }
        }

        if (IsJobAccountingPrinterData(m_pConfigurator)) {
            BYTE block[kJobBlock] = {};
            // The four values belong together: all of them or none.
            if (store.ReadText(L"JOBACCOUNT_ID", block + kJobIdAt, kJobTextBytes) &&
                store.ReadText(L"JOBACCOUNT_PW", block + kJobPasswordAt, kJobTextBytes) &&
                store.Read(L"JOBACCOUNT_PM", block + kJobPermissionAt, 2) &&
                store.Read(L"JOBACCOUNT_EC", block + kJobEncryptionAt, 2))
                SetFeatureData(ctJobAccounting, block, sizeof block);
            // The wipe stands outside the condition because a failed read may already have put the
            // user name or password in the block. A plain memset before the end of the scope could
            // be optimized away.
            SecureZeroMemory(block, sizeof block);
        }

        DWORD cbTable = 0;
        std::vector<BYTE> table;
        // The object keeps the table's size in 16 bits; a table unlike its size is not it.
        // A size of 0 is a store's mark of no table, whatever value was left beside it.
        if (store.ReadDword(L"TTFontSubTableSize", &cbTable)) {
            // Setting an empty table replaces one that the object may hold. A missing size value,
            // in contrast, leaves the object's table alone.
            if (cbTable == 0)
                SetFeatureData(ctSubstitutionTable, nullptr, 0);
            else if (cbTable <= 0xFFFF && store.ReadUpTo(L"TTFontSubTable", cbTable, table) && table.size() == cbTable)
                SetFeatureData(ctSubstitutionTable, table.data(), cbTable);
        }
        // Missing or rejected values do not change the result; 0 is returned for blocked printer
        // data.
        return 1;
    });
}

// The counterpart of ApplyPrinterData: writes the features back to the same named values, then
// lets the base class store its part. bFull decides whether the job accounting texts are written
// as well.
unsigned int CPluginDevMode::StorePrinterData(unsigned char bFull)
{
    if (IsPrinterDataBlocked())
        return 0;
    return SlotGuard(0u, [&]() -> unsigned int {
        LogMessage(L"%s::StorePrinterData(0x%x)", m_layout.pszClass, TraceAddress(m_pDevMode));
        {
            // The inner braces end the life of this store before StoreTrayFormTable and the base
            // class run.
            CString owner = OwnerName(m_layout.pszClass, L"StorePrinterData");
            CPrinterDataStore store(m_pConfigurator, kPrinterDataWrite, owner);
            StoreDriverRecord(store);
            StoreJobAccounting(store, bFull);

            // The size is written even when it is 0, because ApplyPrinterData reads that as the
            // mark of no table.
            store.WriteDword(L"TTFontSubTableSize", m_cbSubstTable);
            if (m_pSubstTable != nullptr && m_cbSubstTable != 0)
                store.Write(L"TTFontSubTable", REG_MULTI_SZ, m_pSubstTable, m_cbSubstTable);
            else
                store.Delete(L"TTFontSubTable");
        }
        StoreTrayFormTable();
        CDevMode::StorePrinterData(bFull);
        return 1;
    });
}

// Reads the record, changes the known fields in memory and writes it back at its old length, so
// bytes unknown to this code survive. If the record or its size cannot be read, nothing is
// written, including the keyword list and the separate "FreeMem" and "Protocol" values.
void CPluginDevMode::StoreDriverRecord(CPrinterDataStore& store)
{
    const bool bPostScript = m_layout.pFeatures->bPostScript;
    // The system driver's own record: only what it holds is changed, nothing is added.
    DWORD cbDeclared = 0;
    std::vector<BYTE> record;
    if (!store.ReadDword(L"PrinterDataSize", &cbDeclared) || !store.ReadUpTo(L"PrinterData", cbDeclared, record))
        return;

    if (bPostScript) {
        for (const RecordWord& word : kPsWords) {
            WORD n = 0;
            // A feature that returns no data leaves the record's word as it is, rather than
            // storing the 0 of the local variable.
            if (GetFeatureData(word.id, &n, sizeof n) != 0)
                PutWord(record, word.offset, n);
        }
        DWORD memory[2] = {};
        if (GetFeatureData(ctAvailableMemory, memory, sizeof memory) != 0)
            PutDword(record, kFreeMemAt, memory[0]);
        // Starting from the stored flags keeps the unlisted bits and those of features without
        // data. Flags 0x140 with ctConvertGrayText off and nothing else changed become 0x40.
        DWORD dwFlags = ReadDword(record, kFlagsAt);
        for (const FlagBit& flag : kPsFlags) {
            WORD n = 0;
            if (GetFeatureData(flag.id, &n, sizeof n) == 0)
                continue;
            dwFlags = n != 0 ? (dwFlags | flag.dwBit) : (dwFlags & ~flag.dwBit);
        }
        PutDword(record, kFlagsAt, dwFlags);
    }

    std::vector<CapabilityType> ids = InstallableOptions(m_pConfigurator);
    size_t nEntries = 0;
    // A record that ends before the option array gets neither entries nor keywords, and no pointer
    // past its end is formed below.
    if (record.size() >= kOptionsAt) {
        // Whole entries only, and no more than there are options: a record of 55 bytes has 7 / 2 =
        // 3 entries, so with five options the last two are not stored.
        nEntries = (record.size() - kOptionsAt) / 2;
        if (ids.size() < nEntries)
            nEntries = ids.size();
        WORD trays[kTrayBlock / 2] = {};
        GetFeatureData(ctOptionalTray, trays, sizeof trays);
        for (size_t i = 0; i < nEntries; ++i) {
            CapabilityType id = ids[i];
            size_t offset = kOptionsAt + 2 * i;
            WORD nValue = 0;
            if (IsOptionValue(id)) {
                GetFeatureData(id, &nValue, sizeof nValue);
                PutWord(record, offset, nValue);
            } else if (IsOptionPosition(id)) {
                GetFeatureData(id, &nValue, sizeof nValue);
                // -1, no such option, is stored as 0xFFFF.
                PutWord(record, offset, static_cast<WORD>(m_pConfigurator->GetOptionIndex(id, nValue)));
            } else if (IsTrayOption(id)) {
                // A tray the configurator does not report as enabled is stored as 0, whatever the
                // document's tray block says.
                bool bEnabled = m_pConfigurator->GetEnabledCapability(id) != nullptr;
                PutWord(record, offset, bEnabled ? trays[id - ctOptionalTray2 + 1] : 0);
            }
        }
        // The entries that the record holds.
        PutDword(record, kOptionCountAt, static_cast<DWORD>(nEntries));

        // Points into the record after the loop has updated it, so the keywords match the new
        // positions. The record must not be resized while this pointer is in use.
        const unsigned short* pPositions = reinterpret_cast<const unsigned short*>(record.data() + kOptionsAt);
        // The null buffer asks for the size; the second call fills the keywords. If the size is 0,
        // the stored keyword values stay untouched.
        unsigned int cbKeywords =
            m_pConfigurator->GetInstallableOptionKeywords(pPositions, static_cast<unsigned int>(nEntries), nullptr);
        if (cbKeywords != 0) {
            std::vector<char> keywords(cbKeywords, '\0');
            unsigned int cbFilled = m_pConfigurator->GetInstallableOptionKeywords(
                pPositions, static_cast<unsigned int>(nEntries), keywords.data());
            // The stored length must not exceed the buffer, even if the second call reports more
            // than the first.
            if (cbFilled > cbKeywords)
                cbFilled = cbKeywords;
            store.WriteDword(L"FeatureKeywordSize", cbFilled);
            if (cbFilled != 0)
                store.Write(L"FeatureKeyword", REG_BINARY, keywords.data(), cbFilled);
            else
                store.Delete(L"FeatureKeyword");
        }
    }

    if (record.empty())
        store.Delete(L"PrinterData");
    else
        store.Write(L"PrinterData", REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
    // These separate values repeat fields of the record, so they are taken from its final bytes
    // and not from the features. Each needs its field to be complete: 12 bytes of record for
    // "FreeMem", 40 for "Protocol".
    if (bPostScript) {
        if (kFreeMemAt + 4 <= record.size())
            store.WriteDword(L"FreeMem", ReadDword(record, kFreeMemAt));
        if (kProtocolAt + 2 <= record.size())
            store.WriteDword(L"Protocol", BlockWord(record, kProtocolAt));
    }
}

void CPluginDevMode::StoreJobAccounting(CPrinterDataStore& store, unsigned char bFull)
{
    BYTE block[kJobBlock] = {};
    if (GetFeatureData(ctJobAccounting, block, sizeof block) != 0) {
        // The drivers read the user name and the password as they stand; only a full
        // store writes them.
        if (bFull) {
            // The full 66 bytes are stored whatever the text's length, the same size that
            // ApplyPrinterData passes when reading.
            store.Write(L"JOBACCOUNT_ID", REG_SZ, block + kJobIdAt, kJobTextBytes);
            store.Write(L"JOBACCOUNT_PW", REG_SZ, block + kJobPasswordAt, kJobTextBytes);
        }
        store.Write(L"JOBACCOUNT_PM", REG_BINARY, block + kJobPermissionAt, 2);
        store.Write(L"JOBACCOUNT_EC", REG_BINARY, block + kJobEncryptionAt, 2);
    }
    // Runs whether or not the feature gave data, so the password does not stay on the stack.
    SecureZeroMemory(block, sizeof block);
}

// Translates the document's features into the system driver's keyword options, using the keyword
// tables of the plug-in's PluginDataSpec. A feature whose block cannot be read is skipped and its
// keywords are not written here.
unsigned int CPluginDevMode::StoreDocumentData(IDriverOptions* pOptions)
{
    // The base class gets its turn even without an option sink; only the work below needs one.
    CDevMode::StoreDocumentData(pOptions);
    if (pOptions == nullptr)
        return 0;
    const PluginDataSpec& spec = *m_layout.pData;
    const bool bPostScript = m_layout.pFeatures->bPostScript;
    return SlotGuard(0u, [&]() -> unsigned int {
        LogMessage(L"%s::StoreDocumentData()", m_layout.pszClass);
        // One buffer serves all the reads, so a value needed later must be copied out before the
        // next ReadFeatureBlock. The writePaired lambda overwrites it too.
        std::vector<BYTE> block;

        if (ReadFeatureBlock(this, ctPaperSize, block)) {
            // Only the PCL form names a custom size: id 28672 or above is paired with
            // "CUSTOMSIZE", while PostScript passes any id as an ordinary item.
            WORD nPaper = BlockWord(block, 0);
            if (!bPostScript && nPaper >= kFirstCustomPaper)
                WriteOptPair(pOptions, "PaperSize", "CUSTOMSIZE", nPaper, ctPaperSize);
            else
                WriteOptItem(pOptions, "PaperSize", nPaper, ctPaperSize);
        }
        for (size_t i = 0; i < spec.nValueItems; ++i) {
            const Keyword& item = spec.pValueItems[i];
            if (ReadFeatureBlock(this, item.id, block))
                WriteOptItem(pOptions, item.pszKeyword, BlockWord(block, 0), item.id);
        }
        for (size_t i = 0; i < spec.nDriverItems; ++i) {
            const Keyword& item = spec.pDriverItems[i];
            // ctNone in place of the feature's id is what separates these items from the value
            // items above.
            if (ReadFeatureBlock(this, item.id, block))
                WriteOptItem(pOptions, item.pszKeyword, BlockWord(block, 0), ctNone);
        }
        // The dependent option of a feature that is off is the driver's first one.
        auto writePaired = [&](const PairedKeywords& pair) {
            if (!ReadFeatureBlock(this, pair.id, block))
                return;
            // For stapling, words 3 and 2 write the main option as 3 and the position as 2 with
            // its own id. Words 0 and 2 write 0 for both, and the leftover position is ignored.
            WORD nMain = BlockWord(block, 0);
            WriteOptItem(pOptions, pair.pszMain, nMain, pair.mainId);
            if (nMain != 0)
                WriteOptItem(pOptions, pair.pszSecond, BlockWord(block, 2), pair.secondId);
            else
                WriteOptItem(pOptions, pair.pszSecond, 0, ctNone);
        };
        writePaired(spec.copySet);
        writePaired(spec.staple);
        writePaired(spec.punch);
        if (spec.pszBlackOptimization != nullptr && ReadFeatureBlock(this, ctColorMode, block))
            WriteOptItem(pOptions, spec.pszBlackOptimization, BlockWord(block, 2), ctNone);
        if (ReadFeatureBlock(this, ctQuality, block)) {
            // Quality and resolution are two keywords for the same word, so they cannot differ;
            // gloss is the next word of the block.
            WriteOptItem(pOptions, spec.pszQuality, BlockWord(block, 0), ctQuality);
            WriteOptItem(pOptions, spec.pszResolution, BlockWord(block, 0), ctQuality);
            WriteOptItem(pOptions, spec.pszGlossy, BlockWord(block, 2), ctNone);
        }

        // The PostScript driver prints a booklet of the package, or its own, on both
        // sides whatever the duplex setting says.
        bool bEnhBooklet = bPostScript && m_pOemDev != nullptr &&
                           reinterpret_cast<const OEMDEV_PS*>(m_pOemDev)->bEnhBooklet != 0;
        // Read for both forms, but it affects the duplex value for PostScript only.
        bool bBooklet = m_pOemDev != nullptr && m_pOemDev->iBooklet != 0;
        if (ReadFeatureBlock(this, ctDuplex, block)) {
            WORD nDuplex = BlockWord(block, 0);
            // The package's booklet wins with 2, then the driver's own with 1, then the user's
            // setting. A duplex value of 0 with iBooklet set is therefore written as 1; PCL keeps
            // the 0.
            if (bPostScript)
                nDuplex = bEnhBooklet ? 2 : bBooklet ? 1 : nDuplex;
            WriteOptItem(pOptions, spec.pszDuplex, nDuplex, ctDuplex);
            WriteOptItem(pOptions, spec.pszReverseDuplex, BlockWord(block, 2), ctNone);
        }
        if (ReadFeatureBlock(this, ctLayoutOptions, block)) {
            static const char* const kNup[] = { "1", "2", "4", "6", "9", "16" };
            WORD nKind = BlockWord(block, 0);
            WORD nIndex = BlockWord(block, 2);
            const char* pszPages = "1";
            // The package's booklet is tested first and gives "2" whatever the layout kind.
            // Otherwise kind 3 is a booklet and kind 1 uses the index: 3 gives "6", and an index
            // of 6 or more falls back to "1". Other kinds stay at "1".
            if (bEnhBooklet)
                pszPages = "2";
            else if (nKind == 3)
                pszPages = "Booklet";
            else if (nKind == 1)
                pszPages = kNup[nIndex < CountOf(kNup) ? nIndex : 0];
            WriteOptPair(pOptions, "%PagePerSheet", pszPages, nKind, ctLayoutOptions);
        }
        if (ReadFeatureBlock(this, ctAdjustmentColorMatching, block)) {
            for (size_t i = 0; i < spec.nColorItems; ++i) {
                const WordKeyword& item = spec.pColorItems[i];
                WriteOptItem(pOptions, item.pszKeyword, BlockWord(block, item.offset), item.id);
            }
        }
        // Written after the colour items; the second option is a paper source, hence ctPaperSource
        // as its id.
        writePaired(spec.separators);
        // Without a cover block none of the cover keywords is written, not even the resets, and
        // the call still succeeds.
        if (!ReadFeatureBlock(this, ctCoverPage, block))
            return 1;
        WORD nCover = BlockWord(block, 0);
        // At most one kind is active and the others are reset, so no earlier cover choice remains.
        // With nCover 2 the back cover gets the values, and front and front-and-back get 0; with
        // nCover 0 all three are reset.
        for (WORD nKind = 1; nKind <= 3; ++nKind) {
            const CoverKeywords& cover = spec.covers[nKind - 1];
            if (nCover == nKind) {
                // The block's words after the kind are option at 2, type at 4, source at 6 and
                // size at 8, so the offsets do not rise in the order of the writes.
                WriteOptItem(pOptions, cover.pszOption, BlockWord(block, 2), ctCoverOption);
                WriteOptItem(pOptions, cover.pszSize, BlockWord(block, 8), ctPaperSize);
                WriteOptItem(pOptions, cover.pszSource, BlockWord(block, 6), ctPaperSource);
                WriteOptItem(pOptions, cover.pszType, BlockWord(block, 4), ctPaperType);
            } else {
                WriteOptItem(pOptions, cover.pszType, 0, ctNone);
                WriteOptItem(pOptions, cover.pszSource, 0, ctNone);
                WriteOptItem(pOptions, cover.pszSize, 0, ctNone);
                WriteOptItem(pOptions, cover.pszOption, 0, ctNone);
            }
        }
        return 1;
    });
}
