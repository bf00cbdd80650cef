// The installed options of a DEVMODE object as the 692-byte record of the device
// auto-configuration: which features take part, the bytes each one fills, the tray
// table's entries and count, and the rules of writing them back.
#include "devmode/DeviceOptions.h"

#include "DevDataSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Where each feature's word lies in the record.
struct OptionWord
{
    CapabilityType id;
    size_t offset;
    const char* pszItem;
};

// The words at 10, 164, 170 and 172 are missing here on purpose of the expectations: the tests
// below expect them to keep the 0xFF filling.
const OptionWord kWords[] = {
    { ctDuplexUnit, 4, "DuplexUnit" },
    { ctOptionalHDD, 6, "OptionalHDD" },
    { ctFinisher, 8, "Finisher" },
    { ctPrinterMemory, 12, "PrinterMemory" },
    { ctOptionalOutputBin, 14, "OptionalOutputBin" },
    { ctTemperature, 16, "Temperature" },
    { ctMailBox, 18, "MailBox" },
    { ctOptionalHolePunch, 162, "OptionalHolePunch" },
    { ctOptionalInnerOutputBin, 166, "OptionalInnerOutputBin" },
    { ctRAMDisk, 168, "RAMDisk" },
    { ctInternalUSBMemory, 174, "InternalUSBMemory" },
};
// Six tray words fill 20 to 31, sixteen entries of 8 bytes fill 32 to 159, and the count follows
// at 160.
const size_t kTraysAt = 20;
const size_t kTableAt = 32;
const size_t kCountAt = 160;

// The AutoConfiguration capability with an item for each feature, 1 unless given.
std::string AutoConfig(const std::map<std::string, std::string>& values)
{
    // The tray item is added apart from the loop because its feature fills six words and a table,
    // so it has no row in kWords.
    std::string items = "<Item ID='OptionalTray' VALUE='" +
                        (values.count("OptionalTray") ? values.at("OptionalTray") : std::string("1")) + "'/>";
    for (const OptionWord& word : kWords) {
        std::string value = values.count(word.pszItem) ? values.at(word.pszItem) : std::string("1");
        items += std::string("<Item ID='") + word.pszItem + "' VALUE='" + value + "'/>";
    }
    return "<Capability ID='AutoConfiguration' VALUE='TRUE'><Items>" + items + "</Items></Capability>"
           "<Capability ID='DuplexUnit' VALUE='TRUE'/><Capability ID='Temperature' VALUE='TRUE'/>"
           "<Capability ID='OptionalTray' VALUE='TRUE'/>";
}

// A tray table of n entries whose bytes tell entry and position apart.
Bytes TrayTable(size_t n)
{
    Bytes table(8 * n);
    // Entry 1 begins with 0x88, entry 2 with 0x90. Values wrap to 0 at byte 128, which lies past
    // the 16 entries a record can hold. Byte 127 is 0xFF, the same as the filling.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned char>(0x80 + i);
    return table;
}

class DeviceOptionsData : public ::testing::Test
{
protected:
    DeviceOptionsData() : m_config(m_package.m_base.c_str()) {}
    ~DeviceOptionsData() override
    {
        if (m_bPrepared)
            m_config.Release();
    }

    // The model must be written before AddRef, and the layout needs the prepared configurator. The
    // served values name their source: tray words count up from 0xA100, the other features return
    // 0xC000 plus their id, so a value in the wrong place shows whose it is.
    void Prepare(const std::string& capabilities)
    {
        m_package.Write(L"c.xml", Model(capabilities));
        ASSERT_TRUE(m_config.AddRef());
        m_bPrepared = true;
        m_layout.reset(new TestLayout(&m_config));
        Bytes trays(12);
        for (unsigned i = 0; i < 6; ++i)
            PutU16(trays, 2 * i, 0xA100 + i);
        m_layout->Serve(ctOptionalTray, trays);
        for (const OptionWord& word : kWords) {
            Bytes b(2);
            PutU16(b, 0, 0xC000 + word.id);
            m_layout->Serve(word.id, b);
        }
    }

    Bytes Options()
    {
        // Prefilled with 0x11, so a byte that was never written differs from one set to 0xFF.
        Bytes record(kDeviceOptionsSize, 0x11);
        m_layout->GetDeviceOptions(reinterpret_cast<DeviceOptions*>(record.data()));
        return record;
    }

    void Apply(const Bytes& record) { m_layout->ApplyDeviceOptions(reinterpret_cast<const DeviceOptions*>(record.data())); }

    Bytes TrayTableOf() const
    {
        // Asks for the size first; a layout without a table gives an empty vector.
        Bytes table(m_layout->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
        m_layout->GetFeatureData(ctAdvancedTrayOptions, table.data(), static_cast<unsigned>(table.size()));
        return table;
    }

    PackageFixture m_package;
    DataConfigurator m_config;
    bool m_bPrepared = false;
    std::unique_ptr<TestLayout> m_layout;
};

} // namespace

TEST_F(DeviceOptionsData, WithoutTheCapabilityNothingIsTouched)
{
    Prepare("<Capability ID='DuplexUnit' VALUE='TRUE'/>");
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(2).data(), 16);
    // Not even the 0xFF filling happens when the AutoConfiguration capability is missing.
    EXPECT_EQ(Bytes(kDeviceOptionsSize, 0x11), Options());

    Bytes record(kDeviceOptionsSize, 0x22);
    // A count of 1 would be accepted, so only the missing capability can keep the two-entry table
    // in place.
    PutU16(record, kCountAt, 1);
    Apply(record);
    EXPECT_TRUE(m_layout->m_sets.empty());
    EXPECT_EQ(TrayTable(2), TrayTableOf());
}

TEST_F(DeviceOptionsData, EveryFeatureAtItsOffsetTheRestAllFF)
{
    Prepare(AutoConfig({}));
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(3).data(), 24);
    // Starting from 0xFF makes the comparison cover the reserved parts as well as the features.
    Bytes expected(kDeviceOptionsSize, 0xFF);
    for (unsigned i = 0; i < 6; ++i)
        PutU16(expected, kTraysAt + 2 * i, 0xA100 + i);
    Bytes table = TrayTable(3);
    std::copy(table.begin(), table.end(), expected.begin() + kTableAt);
    PutU16(expected, kCountAt, 3);
    for (const OptionWord& word : kWords)
        PutU16(expected, word.offset, 0xC000 + word.id);
    EXPECT_EQ(std::vector<size_t>(), Differences(expected, Options()));
}

TEST_F(DeviceOptionsData, AFeatureWithAZeroItemIsLeftAllFF)
{
    Prepare(AutoConfig({ { "OptionalTray", "0" }, { "MailBox", "0" }, { "RAMDisk", "FALSE" } }));
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(3).data(), 24);
    Bytes record = Options();
    // The range runs over tray words, table and count: one zero OptionalTray item takes out all
    // three, although a table of three entries is set. "FALSE" counts as zero just like "0".
    for (size_t i = kTraysAt; i < 162; ++i)
        EXPECT_EQ(0xFF, record[i]) << i;
    EXPECT_EQ(0xFFFFu, GetU16(record, kCountAt));
    EXPECT_EQ(0xFFFFu, GetU16(record, 18));
    EXPECT_EQ(0xFFFFu, GetU16(record, 168));
    EXPECT_EQ(0xC000u + ctDuplexUnit, GetU16(record, 4));
}

TEST_F(DeviceOptionsData, TrayTableCountsAndCuts)
{
    Prepare(AutoConfig({}));
    // The table in the record has room for 16 entries, so 17 and 40 entries are both cut and
    // counted as 16.
    const struct {
        size_t nEntries;   // 0: no table at all
        unsigned nCount;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 16, 16 }, { 17, 16 }, { 40, 16 } };
    for (const auto& c : cases) {
        Bytes table = TrayTable(c.nEntries);
        m_layout->SetFeatureData(ctAdvancedTrayOptions, table.empty() ? nullptr : table.data(),
                                 static_cast<unsigned>(table.size()));
        Bytes record = Options();
        EXPECT_EQ(c.nCount, GetU16(record, kCountAt)) << c.nEntries;
        for (size_t i = 0; i < 128; ++i) {
            // With one entry, bytes 0 to 7 come from the table and 8 to 127 must be 0xFF. The loop
            // stops at the first mismatch to report a case once.
            unsigned expected = i < 8 * c.nCount ? table[i] : 0xFF;
            if (record[kTableAt + i] != expected) {
                ADD_FAILURE() << c.nEntries << " entries, byte " << i;
                break;
            }
        }
    }
}

TEST_F(DeviceOptionsData, ApplyWritesEveryFeatureInItsOrder)
{
    Prepare(AutoConfig({}));
    Bytes record(kDeviceOptionsSize, 0xEE);
    for (unsigned i = 0; i < 6; ++i)
        PutU16(record, kTraysAt + 2 * i, 0x0B00 + i);
    // All 16 entries carry data but the count says 2, so just the first 16 bytes may arrive in the
    // layout.
    Bytes table = TrayTable(16);
    std::copy(table.begin(), table.end(), record.begin() + kTableAt);
    PutU16(record, kCountAt, 2);
    for (const OptionWord& word : kWords)
        PutU16(record, word.offset, 0x0D00 + word.id);
    PutU16(record, 8, 1);   // the device's finisher 1
    Bytes copy = record;
    Apply(record);
    // The finisher's change from 1 to 4 must not be written back into the caller's record.
    EXPECT_EQ(copy, record);

    // This order is not that of the offsets: the finisher at 8 goes before the duplex unit at 4.
    // The tray table does not appear in SetIds() and is checked separately below.
    std::vector<int> order = { ctOptionalTray, ctFinisher, ctDuplexUnit, ctOptionalHDD, ctOptionalOutputBin,
                               ctOptionalInnerOutputBin, ctPrinterMemory, ctRAMDisk, ctInternalUSBMemory,
                               ctTemperature, ctMailBox, ctOptionalHolePunch };
    EXPECT_EQ(order, m_layout->SetIds());
    EXPECT_EQ(0x0B00u, m_layout->Word(ctOptionalTray, 0));
    EXPECT_EQ(0x0B05u, m_layout->Word(ctOptionalTray, 10));
    EXPECT_EQ(4u, m_layout->Word(ctFinisher));
    EXPECT_EQ(0x0D00u + ctMailBox, m_layout->Word(ctMailBox));
    EXPECT_EQ(0x0D00u + ctInternalUSBMemory, m_layout->Word(ctInternalUSBMemory));
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 16), TrayTableOf());

    // Only the device's 1 is the model's 4.
    PutU16(record, 8, 2);
    Apply(record);
    EXPECT_EQ(2u, m_layout->Word(ctFinisher));
}

TEST_F(DeviceOptionsData, LockedFeaturesKeepTheirValueButTheTemperature)
{
    Prepare(AutoConfig({}));
    // State 3 without a reason set by the test acts as the lock here; the last part of the test
    // keeps the state and changes only the reason.
    m_layout->m_states[ctDuplexUnit] = 3;
    m_layout->m_states[ctTemperature] = 3;
    m_layout->m_states[ctOptionalTray] = 3;
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(1).data(), 8);
    Bytes record(kDeviceOptionsSize, 0);
    PutU16(record, 4, 7);
    PutU16(record, 16, 9);
    // A count of 3 would replace the table, but the locked tray feature protects its table too, so
    // the single entry stays.
    PutU16(record, kCountAt, 3);
    Apply(record);
    std::vector<int> ids = m_layout->SetIds();
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctDuplexUnit));
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctOptionalTray));
    EXPECT_EQ(0xC000u + ctDuplexUnit, m_layout->Word(ctDuplexUnit));
    EXPECT_EQ(9u, m_layout->Word(ctTemperature));
    EXPECT_EQ(TrayTable(1), TrayTableOf());

    // A reason other than the lock does not keep the value.
    m_layout->m_reasons[ctDuplexUnit] = { static_cast<FeatureReason>(12) };
    Apply(record);
    EXPECT_EQ(7u, m_layout->Word(ctDuplexUnit));
}

TEST_F(DeviceOptionsData, ACountAboveSixteenIsNoTable)
{
    Prepare(AutoConfig({}));
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(2).data(), 16);
    Bytes record(kDeviceOptionsSize, 0x33);
    // 17 is one above the room of the table. The table is then ignored, while the tray words of
    // the same record are still written.
    PutU16(record, kCountAt, 17);
    Apply(record);
    EXPECT_EQ(TrayTable(2), TrayTableOf());
    EXPECT_EQ(0x3333u, m_layout->Word(ctOptionalTray, 0));

    // A count of 0 empties it.
    PutU16(record, kCountAt, 0);
    Apply(record);
    EXPECT_EQ(0u, m_layout->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
}

TEST_F(DeviceOptionsData, ReadAndWrittenBackTheRecordStays)
{
    Prepare(AutoConfig({}));
    m_layout->SetFeatureData(ctAdvancedTrayOptions, TrayTable(5).data(), 40);
    Bytes first = Options();
    // The round trip holds because the served finisher is 0xC000 plus its id. A finisher of 1
    // would come back as 4.
    Apply(first);
    EXPECT_EQ(first, Options());
}
