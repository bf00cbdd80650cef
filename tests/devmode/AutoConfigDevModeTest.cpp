// The device's installed options in a real DEVMODE object of the own driver: applied
// from the facts the network-query double reported, and captured back as facts, on a
// bidirectional test printer.
#include "devmode/DeviceOptions.h"
#include "devmode/IDevMode.h"

#include "AutoConfigSupport.h"
#include "DevModeTestSupport.h"

#include <gtest/gtest.h>

namespace {

unsigned Word(IDevMode* p, CapabilityType id)
{
    WORD w = 0xDEAD;
    p->GetFeatureData(id, &w, sizeof w);
    return w;
}

void SetWord(IDevMode* p, CapabilityType id, unsigned n)
{
    WORD w = static_cast<WORD>(n);
    p->SetFeatureData(id, &w, sizeof w);
}

Bytes Feature(IDevMode* p, CapabilityType id)
{
    Bytes b(p->GetFeatureData(id, nullptr, 0));
    if (!b.empty())
        p->GetFeatureData(id, b.data(), static_cast<unsigned>(b.size()));
    return b;
}

// The features of the installed options, switched on, DuplexUnit and Temperature locked.
std::string OptionFeatures()
{
    std::string features;
    for (const char* psz : { "OptionalHDD", "Finisher", "PrinterMemory", "OptionalOutputBin", "MailBox",
                             "OptionalInnerOutputBin", "RAMDisk", "InternalUSBMemory", "OptionalTray" })
        features += std::string("<Capability ID='") + psz + "' VALUE='TRUE'/>";
    return features + "<Capability ID='DuplexUnit' VALUE='TRUE' LOCK='TRUE'/>"
                      "<Capability ID='Temperature' VALUE='TRUE' LOCK='TRUE'/>";
}

std::string WithFeatures(const std::string& model)
{
    std::string text = model;
    text.insert(text.find("</Capabilities>"), OptionFeatures());
    return text;
}

const std::string kOptions = Response(
    "<Config ID=\"DuplexUnit\" VALUE=\"TRUE\"/><Config ID=\"OptionalHDD\" VALUE=\"5\"/>"
    "<Config ID=\"Finisher\" VALUE=\"1\"/><Config ID=\"PrinterMemory\" VALUE=\"768\"/>"
    "<Config ID=\"OptionalOutputBin\" VALUE=\"3\"/><Config ID=\"Temperature\" VALUE=\"21\"/>"
    "<Config ID=\"MailBox\"><Item NAME=\"4BinMailBox\" VALUE=\"TRUE\"/></Config>"
    "<Config ID=\"HolePunch\" VALUE=\"3Hole\"/><Config ID=\"OptionalInnerOutputBin\" VALUE=\"1\"/>"
    "<Config ID=\"RAMDisk\" VALUE=\"1\"/><Config ID=\"InternalUSBMemory\" VALUE=\"0\"/>"
    "<Config ID=\"OptionalTray\"><Item NAME=\"Tray1\" PAPERSIZE=\"A4\" PAPERTYPE=\"Thick\"/>"
    "<Item NAME=\"Tray2\" PAPERSIZE=\"Letter\" PORTRAIT=\"FALSE\"/><Item NAME=\"Tray4\"/></Config>");

class AutoConfigDevMode : public AutoConfigTest
{
protected:
    void PrepareWithFeatures()
    {
        Prepare(WithFeatures(AutoConfigModel()));
        m_dm = NewLayout(ltUni, m_pConfig.get());
    }

    OwnedDevMode m_dm;
};

} // namespace

TEST_F(AutoConfigDevMode, TheReportedOptionsGoIntoTheFeatures)
{
    PrepareWithFeatures();
    IDevMode* p = m_dm.get();
    SetWord(p, ctDuplexUnit, 0);
    SetWord(p, ctTemperature, 5);
    SetWord(p, ctOptionalHolePunch, 0);
    Respond(kOptions);

    // The object's defaults asked the device facts already: past their window, this
    // call asks the device.
    int nLoads = NetworkModuleCount(ZEP_N_LOADS);
    m_clock.Advance(10000);
    EXPECT_TRUE(Slots().ApplyAutoConfig(p));
    EXPECT_EQ(nLoads + 1, NetworkModuleCount(ZEP_N_LOADS));
    EXPECT_EQ(0u, Word(p, ctDuplexUnit));   // locked
    EXPECT_EQ(21u, Word(p, ctTemperature));   // a fact, locked or not
    EXPECT_EQ(1u, Word(p, ctOptionalHDD));
    EXPECT_EQ(4u, Word(p, ctFinisher));   // the device's finisher 1 is the model's 4
    EXPECT_EQ(768u, Word(p, ctPrinterMemory));
    EXPECT_EQ(3u, Word(p, ctOptionalOutputBin));
    EXPECT_EQ(1u, Word(p, ctMailBox));
    EXPECT_EQ(3u, Word(p, ctOptionalHolePunch));
    EXPECT_EQ(1u, Word(p, ctOptionalInnerOutputBin));
    EXPECT_EQ(1u, Word(p, ctRAMDisk));
    EXPECT_EQ(0u, Word(p, ctInternalUSBMemory));
    // The tray count and the kind of tray 2 (the object keeps the other kinds its way).
    Bytes trays = Feature(p, ctOptionalTray);
    trays.resize(4);
    EXPECT_EQ(Words({ 3, 1 }), trays);
    EXPECT_EQ(Words({ 257, 9, 5, 1, 258, 1, 0xFFFF, 0, 264, 0xFFFF, 0xFFFF, 1 }), Feature(p, ctAdvancedTrayOptions));

    // Inside the window the facts in memory serve, and are touched.
    m_clock.Advance(1000);
    SetWord(p, ctPrinterMemory, 64);
    EXPECT_FALSE(Slots().ApplyAutoConfig(p));
    EXPECT_EQ(768u, Word(p, ctPrinterMemory));
    EXPECT_EQ(m_clock.Now(), U32(StoredValue(), 0));
    EXPECT_EQ(nLoads + 1, NetworkModuleCount(ZEP_N_LOADS));

    // What the next answer leaves out stays as the object has it.
    Respond(Response("<Config ID=\"Finisher\" VALUE=\"2\"/>"));
    m_clock.Advance(5000);
    SetWord(p, ctPrinterMemory, 64);
    EXPECT_TRUE(Slots().ApplyAutoConfig(p));
    EXPECT_EQ(2u, Word(p, ctFinisher));
    EXPECT_EQ(64u, Word(p, ctPrinterMemory));
    EXPECT_EQ(21u, Word(p, ctTemperature));
    EXPECT_FALSE(Slots().ApplyAutoConfig(nullptr));
}

TEST_F(AutoConfigDevMode, TheObjectsOptionsBecomeFacts)
{
    PrepareWithFeatures();
    IDevMode* p = m_dm.get();
    Respond(Response(""));
    m_clock.Advance(10000);
    SetWord(p, ctDuplexUnit, 1);
    SetWord(p, ctOptionalHDD, 0);
    SetWord(p, ctPrinterMemory, 0x1234);
    SetWord(p, ctTemperature, 0xFFFF);   // all 0xFF: no fact
    Bytes trays = Words({ 2, 1, 1, 0, 0, 0 });
    p->SetFeatureData(ctOptionalTray, trays.data(), static_cast<unsigned>(trays.size()));
    Bytes table = Words({ 257, 9, 1, 1 });
    p->SetFeatureData(ctAdvancedTrayOptions, table.data(), static_cast<unsigned>(table.size()));

    EXPECT_TRUE(Slots().CaptureAutoConfig(p));
    const DWORD kTaken = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x800 | 0x8000 | 0x10000 | 0x80000;
    EXPECT_EQ(kTaken | dfEmulationAsked, Facts().m_Cache.dwMask);
    std::string block = StoredBlock();
    EXPECT_EQ(kTaken | dfEmulationAsked, U32(block, 0));
    EXPECT_EQ(1u, U16(block, 4));
    EXPECT_EQ(0u, U16(block, 6));
    EXPECT_EQ(0x1234u, U16(block, 12));
    EXPECT_EQ(2u, U16(block, 20));
    EXPECT_EQ(257u, U16(block, 32));
    EXPECT_EQ(1u, U16(block, 160));
    EXPECT_EQ(m_clock.Now(), U32(StoredValue(), 0));
    EXPECT_FALSE(Slots().CaptureAutoConfig(nullptr));
}

TEST_F(AutoConfigDevMode, OptionsThatDoNotTakePartAreNoFacts)
{
    // The tray item of the AutoConfiguration capability is 0: the record's tray bytes
    // stay 0xFF and the tray facts keep their state.
    std::string model = WithFeatures(AutoConfigModel());
    model.replace(model.find("<Item ID='OptionalTray' VALUE='TRUE'"), 36, "<Item ID='OptionalTray' VALUE='0'   ");
    Prepare(model);
    m_dm = NewLayout(ltUni, m_pConfig.get());
    Respond(Response(""));
    ASSERT_TRUE(Query());
    Facts().m_Cache.dwMask |= dfTrayEntries;
    EXPECT_TRUE(Slots().CaptureAutoConfig(m_dm.get()));
    EXPECT_EQ(dfTrayEntries, Facts().m_Cache.dwMask & (dfTrayEntries | dfOptionalTrays));
    Facts().m_Cache.dwMask &= ~static_cast<DWORD>(dfTrayEntries);
    EXPECT_TRUE(Slots().CaptureAutoConfig(m_dm.get()));
    EXPECT_EQ(0u, Facts().m_Cache.dwMask & (dfTrayEntries | dfOptionalTrays));
}
