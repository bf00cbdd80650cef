// Device auto-configuration on a bidirectional test printer, with the network-query
// double as the package's module: the request the device gets, the facts its answers
// become (in the stored value and in the configurator's answers), every way a session
// can fail, the bound on the wait, the printer's bidirectional test, untrusted answers,
// the device's output bins, and one configurator shared by several threads.
#include "AutoConfigSupport.h"

#include "ConfiguratorTestSupport.h"
#include "configurator/ConfiguratorRecords.h"
#include "foundation/Lists.h"
#include "model/Capability.h"

#include <winspool.h>

#include <atomic>
#include <cwctype>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The bit comes from the model and not from the device: an empty answer still leaves it set, and a
// model with EmulationLanguage at FALSE gives a mask of 0. The expected masks below are therefore
// ORed with it.
const DWORD kAsked = dfEmulationAsked;   // the test model asks for the emulations

// The model name goes into the attribute as it stands, so a caller passes markup characters
// already escaped, as in "A&amp;B".
std::string AutoItems(const std::string& items, const std::string& mdl = "VL 5100")
{
    return "<Capability ID='AutoConfiguration' VALUE='TRUE' MDL='" + mdl + "'><Items>" + items + "</Items></Capability>";
}

// The rest follows the closing quote of the ID directly, so a non-empty one has to begin with a
// space.
std::string Config(const std::string& id, const std::string& rest = "")
{
    return "<Config ID=\"" + id + "\"" + rest + "/>";
}

// The value is not escaped. That lets a test send raw bytes that are no UTF-8, but a double quote
// in it would end the attribute.
std::string ConfigValue(const std::string& id, const std::string& value)
{
    return "<Config ID=\"" + id + "\" VALUE=\"" + value + "\"/>";
}

// The attributes belong to the Config element itself and have to begin with a space, as in "
// VALUE=\"TRUE\"".
std::string ConfigItems(const std::string& id, const std::string& items, const std::string& attributes = "")
{
    return "<Config ID=\"" + id + "\"" + attributes + ">" + items + "</Config>";
}

// Unlike the attributes of ConfigItems, these are passed without a leading space, because the
// space is written here.
std::string Item(const std::string& attributes)
{
    return "<Item " + attributes + "/>";
}

} // namespace

// The fixture with its default arguments: a bidirectional printer and the network double. The
// fixtures further down differ from it in just these constructor arguments.
class AutoConfig : public AutoConfigTest
{
};

// The model's items decide what is asked. The comparison is on the exact text TRUE, the order is
// that of the request and not of the model, and the whole request is compared as one string, so a
// change of order or spacing shows too.
TEST_F(AutoConfig, RequestsAskForTheItemsThatAreExactlyTrue)
{
    const std::wstring kHead = L"<?xml version=\"1.0\"?><AutoConfiguration TYPE=\"Request\" MODEL=\"VL 5100\">";
    const std::wstring kTail = L"</AutoConfiguration>";
    // Some items are asked for under another name: OutputBin becomes LogicalOutputBin,
    // OptionalHolePunch becomes HolePunch, JobEncryption becomes JobEncryptionPublicKey and
    // PrintMode becomes PrintModeUserInboxes. The model name is unescaped on reading and escaped
    // again for the request, where an apostrophe stays plain because the attribute is in double
    // quotes.
    const struct
    {
        const char* pszName;
        std::string items;
        std::string mdl;
        std::wstring request;
    } cases[] = {
        { "all FALSE",
          "<Item ID='DuplexUnit' VALUE='FALSE'/><Item ID='OptionalTray' VALUE='FALSE' TRAY34='TRUE'/>"
          "<Item ID='OutputBin' VALUE='FALSE'/>",
          "VL 5100", kHead + kTail },
        { "a mix in the request's order",
          "<Item ID='OutputBin' VALUE='TRUE'/><Item ID='OptionalHDD' VALUE='FALSE'/><Item ID='JobEncryption' VALUE='TRUE'/>"
          "<Item ID='OptionalHolePunch' VALUE='TRUE'/><Item ID='DuplexUnit' VALUE='TRUE'/>"
          "<Item ID='OptionalDADF' VALUE='TRUE'/><Item ID='PrintMode' VALUE='TRUE'/>",
          "VL 5100",
          kHead + L"<Config ID=\"DuplexUnit\"/><Config ID=\"HolePunch\"/><Config ID=\"LogicalOutputBin\"/>"
                  L"<Config ID=\"JobEncryptionPublicKey\"/><Config ID=\"PrintModeUserInboxes\"/>"
                  L"<Config ID=\"OptionalDADF\"/>" + kTail },
        { "\"true\" is not asked",
          "<Item ID='DuplexUnit' VALUE='true'/><Item ID='Finisher' VALUE='1'/><Item ID='MailBox' VALUE='TRUE'/>",
          "VL 5100", kHead + L"<Config ID=\"MailBox\"/>" + kTail },
        { "the tray's attributes",
          "<Item ID='OptionalTray' VALUE='TRUE' TRAY34='true' PAPERTYPE='yes'/>", "VL 5100",
          kHead + L"<Config ID=\"OptionalTray\" TRAY34=\"TRUE\" PAPERSIZE=\"FALSE\" PAPERTYPE=\"FALSE\"/>" + kTail },
        { "a model with markup characters",
          "<Item ID='Temperature' VALUE='TRUE'/>", "A&amp;B &quot;x&quot; &lt;1&gt; &apos;q&apos;",
          L"<?xml version=\"1.0\"?><AutoConfiguration TYPE=\"Request\" MODEL=\"A&amp;B &quot;x&quot; &lt;1&gt; 'q'\">"
          L"<Config ID=\"Temperature\"/>" + kTail },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The request depends on the model, so each case needs a new package and configurator.
        Prepare(ModelOf(AutoItems(c.items, c.mdl)));
        ResetNetworkModuleRecord();
        // An answer without a Config element is enough here, since just the request matters. It
        // still counts as a successful query.
        Respond(Response(""));
        EXPECT_TRUE(Query());
        EXPECT_EQ(c.request, NetworkModuleRecord(ZEP_N_REQUEST));
    }

    // Everything: the twenty-one elements in their order.
    Prepare();
    ResetNetworkModuleRecord();
    Respond(Response(""));
    EXPECT_TRUE(Query());
    // OptionalTray comes last and is the one element with further attributes, which are written
    // even when they are FALSE, as the tray case above shows.
    EXPECT_EQ(kHead +
                  L"<Config ID=\"DuplexUnit\"/><Config ID=\"OptionalHDD\"/><Config ID=\"PrinterMemory\"/>"
                  L"<Config ID=\"RAMDisk\"/><Config ID=\"InternalUSBMemory\"/><Config ID=\"OptionalOutputBin\"/>"
                  L"<Config ID=\"OptionalInnerOutputBin\"/><Config ID=\"Finisher\"/><Config ID=\"MailBox\"/>"
                  L"<Config ID=\"Temperature\"/><Config ID=\"EcoPrinting\"/><Config ID=\"EmulationLanguage\"/>"
                  L"<Config ID=\"OptionalMPManual\"/><Config ID=\"OptionalImage\"/><Config ID=\"HolePunch\"/>"
                  L"<Config ID=\"LogicalOutputBin\"/><Config ID=\"JobEncryptionPublicKey\"/>"
                  L"<Config ID=\"PrintModeUserInboxes\"/><Config ID=\"SecureReleaseMode\"/>"
                  L"<Config ID=\"OptionalDADF\"/>"
                  L"<Config ID=\"OptionalTray\" TRAY34=\"TRUE\" PAPERSIZE=\"TRUE\" PAPERTYPE=\"TRUE\"/>" +
                  kTail,
              NetworkModuleRecord(ZEP_N_REQUEST));
}

// One configurator answers all the rows, so the order of the rows matters. The mask is made anew
// by each query and tells what this answer supplied, while a word may keep the value of an earlier
// row: "HolePunch unknown" sets no bit and still finds the 4 that "4Hole" stored.
TEST_F(AutoConfig, EachConfigAnswerBecomesItsFact)
{
    Prepare();
    // Longer than the image field, which runs from offset 178 to 690 and so has 256 words. Of the
    // 300 characters 255 are kept, and the last word, at 178 + 2 * 255 = 688, is the terminator.
    const std::string kLongImage(300, 'i');
    // Longer than the key field, which runs from offset 692 to 932 and so has 120 words. The last
    // one, at 692 + 238 = 930, is still a K: a full key has no terminator. The word at 932 belongs
    // to the eco settings and has to stay 0xFFFF.
    const std::string kLongKey(130, 'K');
    // Numbers are read as far as they go and stored as their low 16 bits: "  +512MB" gives 512,
    // "x5" gives 0, 70000 gives 4464 and -5 gives 0xFFFB. Disk counts are reduced to present or
    // not, so 3 becomes 1, while -1 stays 0xFFFF. A switch that is not exactly TRUE, such as
    // "true", still sets its mask bit but stores 0.
    const struct
    {
        const char* pszName;
        std::string configs;
        DWORD dwMask;                                       // without the asked-emulation bit
        std::vector<std::pair<size_t, unsigned>> words;     // block offset, stored word
    } rows[] = {
        // First, nothing: the words the device did not answer are corrected all the same.
        { "nothing answered", "", 0, { { 170, 1 }, { 6, 0xFFFF }, { 168, 0xFFFF }, { 4, 0xFFFF } } },
        { "DuplexUnit TRUE", ConfigValue("DuplexUnit", "TRUE"), 0x1, { { 4, 1 } } },
        { "DuplexUnit true", ConfigValue("DuplexUnit", "true"), 0x1, { { 4, 0 } } },
        { "OptionalDADF", ConfigValue("OptionalDADF", "TRUE"), 0x100000, { { 176, 1 } } },
        { "OptionalHDD 3 is one disk", ConfigValue("OptionalHDD", "3"), 0x2, { { 6, 1 } } },
        { "RAMDisk -1 stays", ConfigValue("RAMDisk", "-1"), 0x10000, { { 168, 0xFFFF } } },
        { "InternalUSBMemory 2", ConfigValue("InternalUSBMemory", "2"), 0x80000, { { 174, 1 } } },
        { "PrinterMemory", ConfigValue("PrinterMemory", "  +512MB"), 0x10, { { 12, 512 } } },
        { "PrinterMemory empty", ConfigValue("PrinterMemory", ""), 0x10, { { 12, 0 } } },
        { "PrinterMemory without VALUE", Config("PrinterMemory"), 0, { { 12, 0 } } },
        { "OptionalOutputBin", ConfigValue("OptionalOutputBin", "70000"), 0x20, { { 14, 70000 & 0xFFFF } } },
        { "OptionalInnerOutputBin", ConfigValue("OptionalInnerOutputBin", "x5"), 0x8000, { { 166, 0 } } },
        { "Finisher", ConfigValue("Finisher", "1"), 0x4, { { 8, 1 } } },
        { "Temperature", ConfigValue("Temperature", "-5"), 0x40, { { 16, 0xFFFB } } },
        { "SecureReleaseMode 8", ConfigValue("SecureReleaseMode", "8"), 0x20000, { { 170, 8 } } },
        { "SecureReleaseMode 4 is plain", ConfigValue("SecureReleaseMode", "4"), 0x20000, { { 170, 1 } } },
        { "SecureReleaseMode absent", "", 0, { { 170, 1 } } },
        { "SecureReleaseMode 16", ConfigValue("SecureReleaseMode", "16"), 0x20000, { { 170, 16 } } },
        { "SecureReleaseMode absent keeps 16", "", 0, { { 170, 16 } } },
        { "OptionalMPManual", ConfigValue("OptionalMPManual", "3"), 0x40000, { { 172, 3 } } },
        { "HolePunch by keyword", ConfigValue("HolePunch", "3Hole"), 0x800, { { 162, 3 } } },
        { "HolePunch by id", ConfigValue("HolePunch", "4Hole"), 0x800, { { 162, 4 } } },
        // Never a selector: spliced in, this text would select the item Three.
        { "HolePunch selector text", ConfigValue("HolePunch", "3Hole;ID=Three"), 0, { { 162, 4 } } },
        { "HolePunch unknown", ConfigValue("HolePunch", "2hole"), 0, { { 162, 4 } } },
        { "four-bin mailbox", ConfigItems("MailBox", Item("NAME=\"4BinMailBox\" VALUE=\"TRUE\"")), 0x80, { { 18, 1 } } },
        { "four-bin mailbox empty", ConfigItems("MailBox", Item("NAME=\"4BinMailBox\" VALUE=\"\"")), 0, { { 18, 1 } } },
        { "unknown Config ID", ConfigValue("Frobnicator", "TRUE"), 0, {} },
        { "OptionalImage", ConfigValue("OptionalImage", kLongImage), 0x200000, { { 178, 'i' }, { 178 + 2 * 254, 'i' },
                                                                              { 178 + 2 * 255, 0 } } },
        { "JobEncryptionPublicKey", ConfigValue("JobEncryptionPublicKey", kLongKey), 0x400,
          { { 692, 'K' }, { 692 + 238, 'K' }, { 932, 0xFFFF } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszName);
        Respond(Response(row.configs));
        ASSERT_TRUE(Query());
        std::string block = StoredBlock();
        // The checks below read at fixed offsets, so a block of another size ends the test here.
        ASSERT_EQ(kDeviceFactsSize, block.size());
        EXPECT_EQ(row.dwMask | kAsked, U32(block, 0)) << std::hex << U32(block, 0);
        // A row without words checks the mask alone.
        for (const auto& word : row.words)
            EXPECT_EQ(word.second, U16(block, word.first)) << "offset " << word.first;
    }

    // The same facts through the configurator's answers.
    Respond(Response(ConfigValue("OptionalDADF", "TRUE") + ConfigValue("OptionalMPManual", "3") +
                     ConfigValue("JobEncryptionPublicKey", "K") + ConfigValue("OptionalImage", "Color SCANNER unit")));
    // Both facts and getters are tested with two answers in a row, the second one taking back what
    // the first one gave.
    ASSERT_TRUE(Query());
    EXPECT_TRUE(Slots().HasOptionalDADF());
    EXPECT_EQ(3, Slots().GetMPManualState());
    EXPECT_TRUE(Slots().HasJobEncryptionKey());
    // The getter turns the device's text into a number: this text gives 7, and "fax" below gives
    // 9.
    EXPECT_EQ(7, Slots().GetImageOptionId());
    Respond(Response(ConfigValue("OptionalDADF", "FALSE") + ConfigValue("JobEncryptionPublicKey", "") +
                     ConfigValue("OptionalImage", "fax")));
    ASSERT_TRUE(Query());
    EXPECT_FALSE(Slots().HasOptionalDADF());
    EXPECT_EQ(0, Slots().GetMPManualState());   // not answered this time
    // The key was answered, but with an empty text, which counts as no key.
    EXPECT_FALSE(Slots().HasJobEncryptionKey());
    EXPECT_EQ(9, Slots().GetImageOptionId());
}

// The eco settings are seen from two sides: through the getters, which fill gaps with defaults and
// give out the password, and in the stored block, which keeps gaps as 65535 and holds no password.
TEST_F(AutoConfig, EcoPrintingSettingsAndFactors)
{
    Prepare();
    const std::string kItems =
        Item("NAME=\"AdminForcedEco\" VALUE=\"TRUE\" PASSWORD=\"Secret1234\"") + Item("NAME=\"SkipBlankPages\" VALUE=\"TRUE\"") +
        Item("NAME=\"ColorMode\" VALUE=\"FALSE\"") + Item("NAME=\"Nup\" VALUE=\"4\"") +
        Item("NAME=\"Quality\" VALUE=\"Eco\"") + Item("NAME=\"Duplex\" VALUE=\"2\" REVERSE=\"TRUE\"") +
        Item("NAME=\"TonerSave\" VALUE=\"3\"") + Item("NAME=\"TonerReductionRatioMono\" VALUE=\"12.5\"") +
        Item("NAME=\"Co2FactorForTonerMono\" VALUE=\"\"");
    Respond(Response(ConfigItems("EcoPrinting", kItems, " VALUE=\"TRUE\"")));
    ASSERT_TRUE(Query());

    EcoSettings eco;
    // The fill value makes a field that the getter leaves unwritten show up as 0xEEEE instead of
    // passing for a zero.
    std::memset(&eco, 0xEE, sizeof eco);
    ASSERT_TRUE(Slots().GetEcoSettings(&eco));
    // A VALUE of TRUE gives mode 1, as the case "on" below shows; together with AdminForcedEco it
    // becomes 3.
    EXPECT_EQ(3u, eco.wMode);
    EXPECT_EQ(3u, eco.wModeCopy);
    EXPECT_EQ(2u, eco.wDuplex);
    EXPECT_EQ(1u, eco.wDuplexReverse);
    // Four pages per sheet give layout type 1 with index 2. The index is not the page count: in
    // the cases below 1 gives index 0 and 16 gives index 5.
    EXPECT_EQ(1u, eco.wLayoutType);
    EXPECT_EQ(2u, eco.wNupIndex);
    EXPECT_EQ(0u, eco.wNupBorder);
    EXPECT_EQ(40u, eco.wLayout18);   // defaults where the device has no field
    EXPECT_EQ(15u, eco.wBooklet22);
    EXPECT_EQ(0u, eco.wColorMode);
    EXPECT_EQ(300u, eco.wQuality);   // the item whose keyword is the device's text
    EXPECT_EQ(3u, eco.wTonerSave);
    EXPECT_EQ(1u, eco.wSkipBlankPages);
    // The ten characters sent are cut to eight. The field has 18 bytes, which is eight characters
    // and a terminator.
    EXPECT_EQ(L"Secret12", Text(eco.szPassword));
    EXPECT_TRUE(Slots().IsAdminForcedEco());

    // The first element is a mask, and the eight factors follow it as the raw bits of floats. Two
    // bits are set in 0x81, for the two factor items of the answer, so the one with an empty VALUE
    // counts as sent. The other factors are filled in by the getter.
    unsigned int factors[9] = {};
    ASSERT_TRUE(Slots().GetEcoFactors(factors));
    EXPECT_EQ(0x81u, factors[0]);
    const float kExpected[8] = { 12.5f, 0.0f, 0.0f, 640.0f, 27.07f, 27.07f, 24.0f, 0.0f };
    for (int k = 0; k < 8; ++k) {
        float f;
        // The bits are copied, since a cast would convert the integer's value instead of reading
        // it as a float.
        std::memcpy(&f, &factors[1 + k], sizeof f);
        EXPECT_EQ(kExpected[k], f) << "factor " << k;
    }

    // Stored: the block's settings with the password zeroed, the flags of what came.
    std::string block = StoredBlock();
    // The settings start at offset 932 and the password at 932 + 46 = 978. Its 18 bytes end at
    // 996, where the flags begin.
    EXPECT_EQ(0x1FFu, U32(block, 996));
    EXPECT_EQ(3u, U16(block, 932));
    EXPECT_EQ(0u, U16(block, 932 + 20));
    EXPECT_EQ(1u, U16(block, 932 + 22));
    // The getter above still returned the password, so it is cleared in the stored copy and not in
    // the facts held in memory.
    EXPECT_EQ(std::string(18, '\0'), block.substr(978, 18));
    EXPECT_EQ(std::string::npos, StoredValue().find(WideToUtf8(L"Secret")));

    // The mode without the administrator's force; FALSE is off; an empty VALUE is no
    // mode at all, its items still count.
    const struct
    {
        const char* pszName;
        std::string configs;
        unsigned nMode;
        DWORD dwFlags;
        unsigned nLayout, nIndex;
        bool bForced;
    } modes[] = {
        { "on", ConfigItems("EcoPrinting", Item("NAME=\"Nup\" VALUE=\"1\""), " VALUE=\"TRUE\""), 1, 0x1 | 0x8, 0, 0, false },
        { "off", ConfigItems("EcoPrinting", Item("NAME=\"Nup\" VALUE=\"3\""), " VALUE=\"FALSE\""), 0, 0x1, 1, 1, false },
        { "no mode", ConfigItems("EcoPrinting", Item("NAME=\"Nup\" VALUE=\"16\""), " VALUE=\"\""), 0xFFFF, 0x8, 1, 5,
          false },
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.pszName);
        Respond(Response(m.configs));
        ASSERT_TRUE(Query());
        block = StoredBlock();
        EXPECT_EQ(m.nMode, U16(block, 932));
        EXPECT_EQ(m.dwFlags, U32(block, 996));
        EXPECT_EQ(m.nLayout, U16(block, 932 + 8));
        EXPECT_EQ(m.nIndex, U16(block, 932 + 10));
        EXPECT_EQ(m.bForced, Slots().IsAdminForcedEco());
        EXPECT_EQ(0xFFFFu, U16(block, 932 + 44));   // not reported: 65535 in the block
    }

    // Without the element: no eco settings, the defaults with the model's last quality.
    Respond(Response(""));
    ASSERT_TRUE(Query());
    std::memset(&eco, 0xEE, sizeof eco);
    // The getter reports FALSE and still fills the structure, so a caller has usable defaults
    // without checking the result.
    EXPECT_FALSE(Slots().GetEcoSettings(&eco));
    EXPECT_EQ(0u, eco.wMode);
    EXPECT_EQ(1u, eco.wDuplex);
    EXPECT_EQ(1u, eco.wNupIndex);
    EXPECT_EQ(1200u, eco.wQuality);
    EXPECT_EQ(2u, eco.wTonerSave);
    EXPECT_EQ(1u, eco.wSkipBlankPages);
    EXPECT_FALSE(Slots().GetEcoFactors(factors));
    EXPECT_EQ(0xFFFFu, U16(StoredBlock(), 932));
}

// The element's own VALUE is the mode that the call returns, and its items give one state per job
// type. A query that brings neither goes back to mode 1 and states of 1.
TEST_F(AutoConfig, SecureReleaseModesAndJobStates)
{
    Prepare();
    // Asks for the states of several modes at once. They come back one per mode, in the order
    // asked, and the returned number is the device's mode.
    auto ask = [&](std::vector<long long> modes, std::vector<long long>& states) {
        CSimpleArrayEx<__int64> modeList, stateList;
        for (long long m : modes)
            modeList.Add(m);
        stateList.Add(99);   // emptied first
        unsigned short n = Slots().IsSecureReleaseMode(&modeList, &stateList);
        states.clear();
        for (int i = 0; i < stateList.GetSize(); ++i)
            states.push_back(stateList[i]);
        return n;
    };
    std::vector<long long> states;
    Respond(Response(ConfigItems("SecureReleaseMode",
                                 Item("NAME=\"Normal\" VALUE=\"4\"") + Item("NAME=\"Confidential\" VALUE=\"3\"") +
                                     Item("NAME=\"Proof\" VALUE=\"2\"") + Item("NAME=\"Spool\" VALUE=\"\""),
                                 " VALUE=\"2\"")));
    ASSERT_TRUE(Query());
    EXPECT_EQ(2, ask({ 0, 4, 12 }, states));
    // Mode 0 has the 4 sent for Normal, mode 4 has no state from the device and gets 1, and mode
    // 12 is not known and gets 0.
    EXPECT_EQ((std::vector<long long>{ 4, 1, 0 }), states);
    EXPECT_EQ(2, ask({ 2, 9, 5, -1, 0x100000002ll }, states));
    // The modes are compared at their full 64 bits: cut to 32 bits, 0x100000002 would be mode 2
    // and give 2 instead of 0. A negative mode gives 0 as well.
    EXPECT_EQ((std::vector<long long>{ 2, 1, 1, 0, 0 }), states);
    std::string block = StoredBlock();
    // Bits 0, 2 and 4 of 0x215 go with the states 4, 2 and 3 at the same positions of the eleven
    // bytes from offset 1040. Positions without a reported state hold 1.
    EXPECT_EQ(0x215u, U32(block, 1036));
    EXPECT_EQ(std::string("\x04\x01\x02\x01\x03\x01\x01\x01\x01\x01\x01", 11), block.substr(1040, 11));

    Respond(Response(ConfigValue("SecureReleaseMode", "16")));
    ASSERT_TRUE(Query());
    EXPECT_EQ(16, ask({ 0, 1 }, states));
    // The items of the first answer are gone: a new answer replaces the states as a whole.
    EXPECT_EQ((std::vector<long long>{ 1, 1 }), states);
    Respond(Response(""));
    ASSERT_TRUE(Query());
    // The getter goes by what this answer reported. The word at offset 170 can still hold the
    // earlier 16, as the rows of the test above show, yet the result is 1.
    EXPECT_EQ(1, ask({ 3 }, states));
    EXPECT_EQ(0u, U32(StoredBlock(), 1036));
}

// The state of PCL6 has three values: 1 when it is there, 0 when the device's list lacks it, and
// -1 when the list was asked for and did not come. A caller must not take -1 for true.
TEST_F(AutoConfig, EmulationsAskedAnsweredOrNot)
{
    Prepare();
    Respond(Response(ConfigItems("EmulationLanguage", Item("NAME=\"QRL\"") + Item("NAME=\"pcl6\"") + Item("NAME=\"PCL6\""))));
    ASSERT_TRUE(Query());
    // The byte holds bits and not a count. QRL sets 1 and PCL6 sets 2, which makes 3, while "pcl6"
    // adds nothing because the name is compared with case. Without PCL6 the next answer leaves 1.
    EXPECT_EQ(3u, static_cast<unsigned char>(StoredBlock()[164]));
    EXPECT_EQ(1, Slots().GetPcl6EmulationState());
    Respond(Response(ConfigItems("EmulationLanguage", Item("NAME=\"QRL\"") + Item("NAME=\"pcl6\""))));
    ASSERT_TRUE(Query());
    EXPECT_EQ(1u, static_cast<unsigned char>(StoredBlock()[164]));
    EXPECT_EQ(0, Slots().GetPcl6EmulationState());
    Respond(Response(""));
    ASSERT_TRUE(Query());
    EXPECT_EQ(-1, Slots().GetPcl6EmulationState());   // asked for, not answered
    EXPECT_EQ(kAsked, U32(StoredBlock(), 0));

    // Not asked: answered or not, PCL6 counts as there.
    Prepare(ModelOf(AutoItems("<Item ID='EmulationLanguage' VALUE='FALSE'/>")));
    Respond(Response(""));
    ASSERT_TRUE(Query());
    EXPECT_EQ(0u, U32(StoredBlock(), 0));
    EXPECT_EQ(1, Slots().GetPcl6EmulationState());
    Respond(Response(ConfigItems("EmulationLanguage", Item("NAME=\"QRL\""))));
    ASSERT_TRUE(Query());
    EXPECT_EQ(1, Slots().GetPcl6EmulationState());
}

// An answer about trays gives three kinds of facts: the count of optional trays, the kinds of
// trays 2 and 3, and a table of what is loaded. Tray9 shows that they are independent: it raises
// the count but gets no entry, as no source of the model matches it.
TEST_F(AutoConfig, TraysKindsAndEntries)
{
    Prepare();
    const std::string kTrays =
        Item("NAME=\"Tray1\" PAPERSIZE=\"A4\" PAPERTYPE=\"Thick\"") +
        Item("NAME=\"Tray2\" TRAYTYPE=\"Standard\" PAPERSIZE=\"B5\" PORTRAIT=\"FALSE\"") +
        Item("NAME=\"Tray3\" TRAYTYPE=\"Large\" PAPERTYPE=\"Plain\" PORTRAIT=\"TRUE\"") +
        Item("NAME=\"Bypass\" PAPERSIZE=\"Letter\"") + Item("NAME=\"Manual\"") + Item("NAME=\"Tray9\"") +
        Item("NAME=\"Tray0\"");
    Respond(Response(ConfigItems("OptionalTray", kTrays)));
    ASSERT_TRUE(Query());
    std::string block = StoredBlock();
    EXPECT_EQ(kAsked | 0x100 | 0x200, U32(block, 0));
    // The highest tray counts, from the first optional one: 9 - 2 + 1 = 8.
    EXPECT_EQ(8u, U16(block, 20));   // Tray9, counted from tray 2
    EXPECT_EQ(1u, U16(block, 22));   // tray 2: standard
    EXPECT_EQ(1u, U16(block, 24));   // tray 3: large, but its capability has one item
    EXPECT_EQ(0u, U16(block, 26));
    EXPECT_EQ(4u, U16(block, 160));
    // An entry has four words: source, paper size, paper type and orientation, where just
    // PORTRAIT="FALSE" gives 0. A size or type that was not sent or is not known becomes 0xFFFF.
    // The seven trays give four entries, since Bypass and Manual share one and Tray9 and Tray0
    // give none.
    const unsigned kEntries[4][4] = {
        { 257, 9, 5, 1 },            // Tray1
        { 258, 0xFFFF, 0xFFFF, 0 },  // Tray2 as " Lower", an unknown size
        { 263, 0xFFFF, 1, 1 },       // Tray3 of another kind: the source with more to its id
        { 260, 1, 0xFFFF, 1 },       // the multipurpose tray, once
    };
    // Entries start at offset 32 and take 8 bytes each, so sixteen of them end at 32 + 8 * 16 =
    // 160, exactly where their count is stored. A seventeenth entry would overwrite that count.
    for (int e = 0; e < 4; ++e) {
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(kEntries[e][w], U16(block, 32 + 8 * e + 2 * w)) << "entry " << e << " word " << w;
    }

    // Seventeen matching trays: sixteen entries.
    std::string seventeen;
    // The same tray seventeen times: entries of the same source are not merged, so the limit is
    // really reached.
    for (int i = 0; i < 17; ++i)
        seventeen += Item("NAME=\"Tray1\" PAPERSIZE=\"Letter\"");
    Respond(Response(ConfigItems("OptionalTray", seventeen)));
    ASSERT_TRUE(Query());
    block = StoredBlock();
    EXPECT_EQ(16u, U16(block, 160));
    // Tray1 is not an optional tray, so the count is 0 however often it is named.
    EXPECT_EQ(0u, U16(block, 20));
    // The size in the last entry, at 32 + 120 + 2 = 154, shows that the table is filled to its
    // end.
    EXPECT_EQ(1u, U16(block, 32 + 8 * 15 + 2));

    // Without the element: no tray facts, no entries.
    Respond(Response(""));
    ASSERT_TRUE(Query());
    block = StoredBlock();
    EXPECT_EQ(kAsked, U32(block, 0));
    EXPECT_EQ(0u, U16(block, 160));

    // The tray count starts at the first optional tray the model offers.
    const struct
    {
        const char* pszTray2;
        const char* pszTray3;
        unsigned nCount;
    } bases[] = { { "TRUE", "TRUE", 2 }, { "FALSE", "TRUE", 1 }, { "FALSE", "FALSE", 2 } };
    for (const auto& b : bases) {
        SCOPED_TRACE(std::string(b.pszTray2) + "/" + b.pszTray3);
        Prepare(ModelOf(AutoItems("<Item ID='OptionalTray' VALUE='TRUE'/>") +
                        "<Capability ID='OptionalTray2' VALUE='" + b.pszTray2 + "'/>" +
                        "<Capability ID='OptionalTray3' VALUE='" + b.pszTray3 + "'/>"));
        Respond(Response(ConfigItems("OptionalTray", Item("NAME=\"Tray1\"") + Item("NAME=\"Tray2\"") +
                                                         Item("NAME=\"Tray3\""))));
        ASSERT_TRUE(Query());
        EXPECT_EQ(b.nCount, U16(StoredBlock(), 20));
    }
}

// Five boxes are sent and three come back, in the order sent: the one with index 1 and the one
// without an index are left out. An index that is no number is read as 0 and kept.
TEST_F(AutoConfig, UserMailboxes)
{
    Prepare();
    const std::string kBoxes =
        Item("INDEX=\"1\" NAME=\"Public\"") + Item("NAME=\"No index\"") +
        Item("INDEX=\"3\" SECURE=\"TRUE\" NAME=\"Abcdefghijklmnopqrstuvwxy\"") + Item("INDEX=\" 5\" SECURE=\"true\"") +
        Item("INDEX=\"x\" NAME=\"Zero\"");
    Respond(Response(ConfigItems("PrintModeUserInboxes", kBoxes)));
    ASSERT_TRUE(Query());
    // Without a buffer the call returns the bytes needed, 46 for each box.
    EXPECT_EQ(3u * 46, Slots().GetMailBoxes(nullptr, 0));
    MailBoxData boxes[3];
    std::memset(boxes, 0xEE, sizeof boxes);
    // Only whole boxes are written: 100 bytes have room for two, which is 92, and the remaining 8
    // stay untouched.
    EXPECT_EQ(92u, Slots().GetMailBoxes(boxes, 100));
    EXPECT_EQ(3u, boxes[0].wIndex);
    EXPECT_EQ(1u, boxes[0].bSecure);
    // The 25 characters sent are cut to the 20 that fit before the terminator.
    EXPECT_EQ(L"Abcdefghijklmnopqrst", Text(boxes[0].szName));
    EXPECT_EQ(5u, boxes[1].wIndex);
    // The box was sent with "true", and as with the other switches just the exact TRUE counts.
    EXPECT_EQ(0u, boxes[1].bSecure);
    EXPECT_EQ(L"", Text(boxes[1].szName));
    EXPECT_EQ(0xEEEEu, boxes[2].wIndex);   // no room for it
    // One byte short of a box gives 0 and no partial entry.
    EXPECT_EQ(0u, Slots().GetMailBoxes(boxes, 45));
    EXPECT_EQ(138u, Slots().GetMailBoxes(boxes, 46 * 3));
    EXPECT_EQ(0u, boxes[2].wIndex);
    EXPECT_EQ(L"Zero", Text(boxes[2].szName));

    Respond(Response(ConfigItems("PrintModeUserInboxes", "")));
    ASSERT_TRUE(Query());
    // An element without items empties the list of the earlier answer.
    EXPECT_EQ(0u, Slots().GetMailBoxes(nullptr, 0));
}

// Once the device has named its bins, the capability OutputBin is answered with an object built
// from them instead of the model's. That object is kept and updated in place, so a pointer to it
// stays good over later queries, while its items may be replaced.
TEST_F(AutoConfig, OutputBinsOfTheDevice)
{
    Prepare();
    // The bins' display names are their translations in the group OutputBin.
    m_pPackage->Write(L"en.xml", "<?xml version='1.0'?><Translation><Messages ID='OutputBin'>"
                                 "<Message><Id>Upper</Id><Value>Upper bin</Value></Message></Messages></Translation>");
    CCapability* pModel = m_pConfig->GetCapability(L"OutputBin");
    // With the switch forced off, the configurator gives the model's capability, which proves that
    // the pointer taken before is the model's. The -1 set afterwards takes the forced value away,
    // and the device's bins are used again below.
    m_pConfig->m_nAutoConfiguration = 0;
    ASSERT_EQ(pModel, m_pConfig->GetCapability(L"OutputBin"));
    ASSERT_NE(nullptr, pModel);
    m_pConfig->m_nAutoConfiguration = -1;

    auto bins = [](std::initializer_list<const char*> names) {
        std::string items;
        for (const char* psz : names)
            items += Item(std::string("NAME=\"") + psz + "\"");
        return Response(ConfigItems("LogicalOutputBin", items));
    };
    Respond(bins({ "Upper", "Lower", "Side" }));
    ASSERT_TRUE(Query());
    CCapability* pBins = m_pConfig->GetCapability(L"OutputBin");
    ASSERT_NE(nullptr, pBins);
    EXPECT_NE(pModel, pBins);
    EXPECT_EQ(pBins, m_pConfig->m_pBinCapability);
    // Writes a capability as one line, id=value: followed by id/name/number for each item, so that
    // one comparison covers the order, the texts and the numbers.
    auto describe = [](const CCapability* p) {
        std::wstring s = std::wstring(p->m_strId) + L"=" + std::wstring(p->GetValue()) + L":";
        for (int i = 0; i < p->m_aItems.GetSize(); ++i)
            s += std::wstring(p->m_aItems[i]->m_strId) + L"/" + std::wstring(p->m_aItems[i]->m_strName) + L"/" +
                 std::to_wstring(p->m_aItems[i]->GetIntValue()) + L" ";
        return s;
    };
    // AutoSelect comes first with number 0, and the bins follow with 256 plus their position.
    // Upper has a translation in the package; Lower and Side have none and show their own names.
    EXPECT_EQ(L"OutputBin=0:AutoSelect//0 Upper/Upper bin/256 Lower/Lower/257 Side/Side/258 ", describe(pBins));
    // The device sent neither this parameter nor the constraint below, so the built capability has
    // to get them from elsewhere than the answer.
    EXPECT_EQ(L"x", std::wstring(pBins->GetParamValue(L"PERMIT")));
    ASSERT_EQ(1, pBins->m_aConstraints.GetSize());
    EXPECT_EQ(L"Stapler", std::wstring(pBins->m_aConstraints[0]->GetName()));
    EXPECT_EQ(0, pBins->m_aConstraints[0]->m_bPermit);
    EXPECT_EQ(0, pBins->m_aConstraints[0]->m_aParams.GetSize());

    // Asked again, nothing changed: the same object and items.
    CCapabilityItem* pSecond = pBins->m_aItems[1];
    EXPECT_EQ(pBins, m_pConfig->GetCapability(L"OutputBin"));
    // The same item pointer shows that the list was left alone and not rebuilt with equal
    // contents. Code that holds items relies on this as long as the bins do not change.
    EXPECT_EQ(pSecond, pBins->m_aItems[1]);

    // A fourth bin: the items are rebuilt in the same object.
    Respond(bins({ "Upper", "Lower", "Side", "Stacker" }));
    ASSERT_TRUE(Query());
    EXPECT_EQ(pBins, m_pConfig->GetCapability(L"OutputBin"));
    EXPECT_EQ(L"OutputBin=0:AutoSelect//0 Upper/Upper bin/256 Lower/Lower/257 Side/Side/258 Stacker/Stacker/259 ",
              describe(pBins));

    // Bins without names are items like any other, and stay as many as the bins.
    Respond(bins({ "", "" }));
    ASSERT_TRUE(Query());
    // Several calls in a row, because a rebuild that went wrong for unnamed bins could add items
    // with each call.
    for (int i = 0; i < 3; ++i)
        m_pConfig->GetCapability(L"OutputBin");
    EXPECT_EQ(L"OutputBin=0:AutoSelect//0 //256 //257 ", describe(pBins));
    Respond(bins({ "", "", "" }));
    ASSERT_TRUE(Query());
    m_pConfig->GetCapability(L"OutputBin");
    EXPECT_EQ(L"OutputBin=0:AutoSelect//0 //256 //257 //258 ", describe(pBins));

    // No bin list reported: the model's capability.
    Respond(Response(""));
    ASSERT_TRUE(Query());
    EXPECT_EQ(pModel, m_pConfig->GetCapability(L"OutputBin"));
}

// A session runs load, prepare, update, complete and unload, and can break off at each step.
// Without a prepared handle there is nothing to complete and the earlier facts stay. Once the
// device was asked and gave nothing usable, the earlier facts are dropped. In all five cases the
// stored value is written again with the new time.
TEST_F(AutoConfig, EveryFailureOfTheModule)
{
    Prepare();
    const std::wstring kHandle = L"(handle)";
    // The result and the facts are separate matters: a missing handle or response still returns
    // TRUE although nothing was learned, while a failed prepare or update returns FALSE.
    const struct
    {
        const char* pszName;
        const wchar_t* pszPrepare;
        const wchar_t* pszUpdate;
        bool bResult;
        std::wstring calls;
        bool bStored;   // a new value was written
        DWORD dwMask;   // of the facts afterwards
    } cases[] = {
        { "answered", L"", L"", true, L"load,prepare,share,answer,complete,unload", true, kAsked | 0x1 },
        { "prepare fails", L"false", L"", false, L"load,prepare,unload", true, kAsked | 0x1 | 0x10 },
        { "no handle", L"nullhandle", L"", true, L"load,prepare,unload", true, kAsked | 0x1 | 0x10 },
        { "update fails", L"", L"false", false, L"load,prepare,share,answer,complete,unload", true, kAsked },
        { "no response", L"", L"null", true, L"load,prepare,share,answer,complete,unload", true, kAsked },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Facts of an earlier answer: duplex unit and memory.
        ResetNetworkModuleRecord();
        // The answer under test lacks the memory, so bit 0x10 tells the outcomes apart: it is
        // there when the earlier facts were kept and gone when they were replaced or emptied. The
        // reset before it has to drop the controls of the previous case too, or this first query
        // would fail.
        Respond(Response(ConfigValue("DuplexUnit", "TRUE") + ConfigValue("PrinterMemory", "64")));
        ASSERT_TRUE(Query());
        ResetNetworkModuleRecord();
        Respond(Response(ConfigValue("DuplexUnit", "TRUE")));
        SetNetworkModuleControl(ZEP_N_PREPARE, c.pszPrepare);
        SetNetworkModuleControl(ZEP_N_UPDATE, c.pszUpdate);
        // A marker that no real value equals, so that a write is noticed even if the facts are the
        // same as before.
        SetStoredValue("old!");
        EXPECT_EQ(c.bResult, Query());
        EXPECT_EQ(c.calls, NetworkModuleRecord(ZEP_N_CALLS));
        EXPECT_EQ(c.dwMask, Facts().m_Cache.dwMask);
        std::string value = StoredValue();
        EXPECT_EQ(c.bStored, value != "old!");
        // The stored value begins with the four bytes of the clock's time, then one byte, then the
        // facts from byte 5.
        EXPECT_EQ(m_clock.Now(), U32(value, 0));
        EXPECT_EQ(c.dwMask, U32(value, 5));
        // The module is unloaded on the failing paths as well.
        EXPECT_EQ(NetworkModuleCount(ZEP_N_LOADS), NetworkModuleCount(ZEP_N_UNLOADS));
    }

    // One completion, with the handle that was prepared; the form with the server is
    // preferred and given the printer's (none for a local printer).
    ResetNetworkModuleRecord();
    ASSERT_TRUE(Query());
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_COMPLETES));
    // Rules out that the comparisons below succeed with two empty texts.
    EXPECT_NE(L"", NetworkModuleRecord(ZEP_N_HANDLE));
    EXPECT_EQ(NetworkModuleRecord(ZEP_N_HANDLE), NetworkModuleRecord(ZEP_N_UPDATE_HANDLE));
    EXPECT_EQ(NetworkModuleRecord(ZEP_N_HANDLE), NetworkModuleRecord(ZEP_N_COMPLETE_HANDLE));
    EXPECT_EQ(L"FILE:", NetworkModuleRecord(ZEP_N_PORT));
    EXPECT_EQ(L"(null)", NetworkModuleRecord(ZEP_N_SERVER));
}

// The module double here offers just the update call that takes no server.
class AutoConfigPlainModule : public AutoConfigTest
{
protected:
    AutoConfigPlainModule() : AutoConfigTest(PRINTER_ATTRIBUTE_ENABLE_BIDI, ModuleDoubleKind::NetworkPlain) {}
};

TEST_F(AutoConfigPlainModule, TheFormWithoutServerWhenThatIsAllThereIs)
{
    Prepare();
    Respond(Response(ConfigValue("Finisher", "2")));
    ASSERT_TRUE(Query());
    // The call recorded is "update" where the preferred form records "share". The other steps are
    // the same.
    EXPECT_EQ(L"load,prepare,update,answer,complete,unload", NetworkModuleRecord(ZEP_N_CALLS));
    EXPECT_EQ(L"(plain)", NetworkModuleRecord(ZEP_N_SERVER));
    EXPECT_EQ(2u, U16(StoredBlock(), 8));
}

// The module double here lacks the call that completes a session.
class AutoConfigIncompleteModule : public AutoConfigTest
{
protected:
    AutoConfigIncompleteModule() : AutoConfigTest(PRINTER_ATTRIBUTE_ENABLE_BIDI, ModuleDoubleKind::NetworkNoComplete) {}
};

// The functions are looked up before the session starts. Without the completing one a prepared
// handle could not be given back, so the module is unloaded at once and nothing is prepared.
TEST_F(AutoConfigIncompleteModule, AModuleThatCannotCompleteIsNotAsked)
{
    Prepare();
    Respond(Response(ConfigValue("Finisher", "2")));
    EXPECT_FALSE(Query());
    EXPECT_EQ(L"load,unload", NetworkModuleRecord(ZEP_N_CALLS));
    EXPECT_EQ("(none)", StoredValue());   // nothing stored

    // No module at all: the same.
    ResetNetworkModuleRecord();
    // The double can be deleted because the query before has unloaded it; a loaded module's file
    // cannot be deleted on Windows.
    ASSERT_TRUE(DeleteFileW(m_pPackage->File(L"n.dll").c_str()));
    EXPECT_FALSE(Query());
    EXPECT_EQ(L"", NetworkModuleRecord(ZEP_N_CALLS));
    EXPECT_EQ("(none)", StoredValue());
}

// The module runs on a worker thread, and the query waits for it no longer than the limit. After
// that the worker is left to finish alone, a new session has to wait for its end, and what it
// brings home late is not used.
TEST_F(AutoConfig, ADeviceThatDoesNotAnswerInTimeIsGivenUp)
{
    Prepare();
    Respond(Response(ConfigValue("DuplexUnit", "TRUE")));
    // Facts have to be there first, so that their disappearance after the timeout can be seen.
    ASSERT_TRUE(Query());
    g_dwDeviceQueryTimeout = 400;
    SetNetworkModuleControl(ZEP_N_DELAY, L"2500");
    ResetNetworkModuleRecord();
    // Set again because the reset clears the controls along with the record.
    SetNetworkModuleControl(ZEP_N_DELAY, L"2500");
    Respond(Response(ConfigValue("DuplexUnit", "TRUE") + ConfigValue("Finisher", "3")));

    LogCapture log;
    // Real time is measured here, since the test's own clock stands still while the query waits.
    DWORD dwStart = GetTickCount();
    EXPECT_FALSE(Query());
    DWORD dwElapsed = GetTickCount() - dwStart;
    // The second added is room for a slow machine. The sum of 1400 ms is still well below the
    // module's delay of 2500 ms, so a query that waited for the answer would fail.
    EXPECT_LT(dwElapsed, 400u + 1000u);
    EXPECT_EQ(kAsked, Facts().m_Cache.dwMask);   // emptied, as for a failed update
    EXPECT_EQ(kAsked, U32(StoredValue(), 5));
    EXPECT_TRUE(HasLine(log.Lines(), L"within 400 ms"));

    // Meanwhile no new session starts: the refresh goes unanswered.
    EXPECT_FALSE(Query());
    EXPECT_FALSE(Slots().HasJobEncryptionKey());
    // Still the one load of the query that timed out: neither of the two calls above has started
    // the module again.
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_LOADS));

    // The worker ends alone: completes, unloads, and its answer is dropped.
    for (int i = 0; i < 100 && NetworkModuleCount(ZEP_N_UNLOADS) == 0; ++i)
        Sleep(100);
    EXPECT_EQ(L"load,prepare,share,answer,complete,unload", NetworkModuleRecord(ZEP_N_CALLS));
    // The late answer had the duplex unit and the finisher, and neither has entered the facts.
    EXPECT_EQ(kAsked, Facts().m_Cache.dwMask);

    // Then the next query is made and answered.
    SetNetworkModuleControl(ZEP_N_DELAY, nullptr);
    EXPECT_TRUE(Query());
    // The same response text is still in place, and this time both of its facts arrive.
    EXPECT_EQ(kAsked | 0x1 | 0x4, Facts().m_Cache.dwMask);
    EXPECT_EQ(2, NetworkModuleCount(ZEP_N_LOADS));
}

// The worker outlives the object that started it, so it must not depend on the configurator still
// being there. The limit of 100 ms and the delay of 1500 ms leave it running while the object is
// destroyed.
TEST_F(AutoConfig, TheConfiguratorCanGoWhileItsWorkerRuns)
{
    Prepare();
    g_dwDeviceQueryTimeout = 100;
    SetNetworkModuleControl(ZEP_N_DELAY, L"1500");
    Respond(Response(ConfigValue("DuplexUnit", "TRUE")));
    EXPECT_FALSE(Query());
    // Gives back the reference that Prepare took. The flag is cleared so that the fixture does not
    // take the configurator for prepared once it is gone.
    m_pConfig->Release();
    m_bPrepared = false;
    m_pConfig.reset();
    for (int i = 0; i < 100 && NetworkModuleCount(ZEP_N_UNLOADS) == 0; ++i)
        Sleep(100);
    // The worker still ends its session properly, with one completion and one unload.
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_UNLOADS));
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_COMPLETES));
}

TEST_F(AutoConfig, UntrustedAnswersAreBounded)
{
    Prepare();
    std::string bins;
    for (int i = 0; i < 10000; ++i)
        bins += Item("NAME=\"Bin " + std::to_string(i) + "\"");
    // An answer that cannot be used is no failed query: the result stays TRUE and the facts are
    // empty. Numbers beyond the range stop at the limits of a signed integer, whose low words are
    // 0xFFFF and 0. Bytes that are no UTF-8 become the replacement character 0xFFFD. The case with
    // the bins has to be last, because the checks after the loop use its facts.
    const struct
    {
        const char* pszName;
        std::string text;
        DWORD dwMask;
        std::vector<std::pair<size_t, unsigned>> words;
    } cases[] = {
        { "not XML", "<<<>>> &&& \x01\x02 not a document", kAsked, {} },
        { "empty", "", kAsked, {} },
        { "a document type",
          "<?xml version=\"1.0\"?><!DOCTYPE AutoConfiguration [<!ENTITY e \"TRUE\">]>"
          "<AutoConfiguration TYPE=\"Response\"><Config ID=\"DuplexUnit\" VALUE=\"&e;\"/></AutoConfiguration>",
          kAsked, {} },
        { "another root", "<?xml version=\"1.0\"?><Other TYPE=\"Response\">" + ConfigValue("DuplexUnit", "TRUE") + "</Other>",
          kAsked, {} },
        { "a request", "<?xml version=\"1.0\"?><AutoConfiguration TYPE=\"Request\">" + ConfigValue("DuplexUnit", "TRUE") +
                           "</AutoConfiguration>",
          kAsked, {} },
        { "huge numbers", Response(ConfigValue("PrinterMemory", "99999999999999999999999") +
                                   ConfigValue("Temperature", "-99999999999999999999")),
          kAsked | 0x10 | 0x40, { { 12, 0xFFFF }, { 16, 0 } } },
        { "quotes in names", Response("<Config ID='Duplex\"Unit' VALUE='TRUE'/><Config ID='OptionalHDD' VALUE='1\"'/>"),
          kAsked | 0x2, { { 6, 1 } } },
        { "bytes that are no UTF-8", Response(ConfigValue("OptionalImage", "\xFF\xFE\xC3")), kAsked | 0x200000,
          { { 178, 0xFFFD } } },
        { "ten thousand bins", Response(ConfigItems("LogicalOutputBin", bins)), kAsked, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Respond(c.text);
        EXPECT_TRUE(Query());
        EXPECT_EQ(c.dwMask, Facts().m_Cache.dwMask);
        std::string block = StoredBlock();
        EXPECT_EQ(c.dwMask, U32(block, 0));
        for (const auto& word : c.words)
            EXPECT_EQ(word.second, U16(block, word.first)) << "offset " << word.first;
    }
    // The bins have no bit in the mask, which is why their case expects the asked bit alone and
    // the list is checked here.
    EXPECT_EQ(10000, Facts().m_LogicalBins.GetCount());
    CCapability* pBins = m_pConfig->GetCapability(L"OutputBin");
    ASSERT_NE(nullptr, pBins);
    EXPECT_EQ(10001, pBins->m_aItems.GetSize());
    // AutoSelect is item 0, so item 10000 is the bin at position 9999, with the number 256 + 9999
    // = 10255.
    EXPECT_EQ(256 + 9999, pBins->m_aItems[10000]->GetIntValue());
    // Stored: as many as the value's count can hold.
    EXPECT_EQ(10000u, U16(StoredValue(), 1058));
}

// The printer has no attributes at all, so it is not bidirectional although its switch is on.
class AutoConfigWithoutBidi : public AutoConfigTest
{
protected:
    AutoConfigWithoutBidi() : AutoConfigTest(0) {}
};

// Facts are placed in memory directly, since no query can bring them here. The query returns FALSE
// without loading the module, keeps these facts and stores them with the current time.
TEST_F(AutoConfigWithoutBidi, FactsAreKeptAndRestampedWithoutAsking)
{
    Prepare();
    Facts().m_Cache.dwMask = 0x1;
    Facts().m_Cache.wDuplexUnit = 1;
    Respond(Response(ConfigValue("Finisher", "2")));
    EXPECT_FALSE(Query());
    EXPECT_EQ(L"", NetworkModuleRecord(ZEP_N_CALLS));
    std::string value = StoredValue();
    EXPECT_EQ(m_clock.Now(), U32(value, 0));
    EXPECT_EQ(0, value[4]);
    EXPECT_EQ(0x1u, U32(value, 5));
    EXPECT_EQ(1u, U16(value, 5 + 4));
    EXPECT_EQ(0x1u, Facts().m_Cache.dwMask);
}

// For a printer on a server the server's own list decides, not the attributes in the caller's
// structure. An entry has to match in name and port, both compared without case. For a local
// printer its own attributes decide.
TEST_F(AutoConfig, BidiOfAPrinterOnAServer)
{
    TestPrinter plain;   // no bidi attribute
    ASSERT_TRUE(plain.IsInstalled());
    wchar_t szComputer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(szComputer, &cch));
    std::wstring server = std::wstring(L"\\\\") + szComputer;

    // The server lists its printers under the names it gives them.
    std::vector<BYTE> list;
    DWORD cb = 0, n = 0;
    {
        SpoolerTurn turn;
        // This call has no buffer and just learns the size needed. Its failure is expected, so the
        // result is not checked.
        EnumPrintersW(PRINTER_ENUM_NAME, &server[0], 2, nullptr, 0, &cb, &n);
        list.resize(cb);
        ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_NAME, &server[0], 2, list.data(), cb, &cb, &n));
    }
    // The server may put something before the name, so the end of the listed name is compared. An
    // empty result means that the printer is not in the list.
    auto listed = [&](const std::wstring& name) {
        const PRINTER_INFO_2W* p = reinterpret_cast<const PRINTER_INFO_2W*>(list.data());
        for (DWORD i = 0; i < n; ++i) {
            std::wstring listedName = p[i].pPrinterName;
            if (listedName.size() >= name.size() && listedName.compare(listedName.size() - name.size(), name.size(), name) == 0)
                return listedName;
        }
        return std::wstring();
    };
    std::wstring bidiName = listed(m_printer.Name());
    std::wstring plainName = listed(plain.Name());
    ASSERT_NE(L"", bidiName);
    ASSERT_NE(L"", plainName);

    // The name is taken by value, because it is changed here and its buffer has to last for the
    // call.
    auto ask = [&](std::wstring name, const wchar_t* pszPort, DWORD dwOwnAttributes) {
        for (auto& c : name)
            c = static_cast<wchar_t>(towupper(c));   // the names compare without case
        PRINTER_INFO_2W info = {};
        info.pServerName = &server[0];
        info.pPrinterName = &name[0];
        info.pPortName = const_cast<wchar_t*>(pszPort);
        info.Attributes = dwOwnAttributes;   // not what decides for a connection
        return IsBidiPrinter(nullptr, &info);
    };
    {
        // The server's list is read whole: under Wine, printers that other tests add or
        // delete meanwhile make an enumeration skip some.
        SpoolerTurn turn;
        // The caller's attributes say no and the server's list says yes. The next line has it the
        // other way round, so both together prove which one decides.
        EXPECT_TRUE(ask(bidiName, L"file:", 0));
        EXPECT_FALSE(ask(plainName, L"FILE:", PRINTER_ATTRIBUTE_ENABLE_BIDI));
        EXPECT_FALSE(ask(bidiName, L"LPT1:", PRINTER_ATTRIBUTE_ENABLE_BIDI));   // another printer of that name
        EXPECT_FALSE(ask(L"No such printer", L"FILE:", PRINTER_ATTRIBUTE_ENABLE_BIDI));
    }

    PRINTER_INFO_2W local = {};
    local.pPrinterName = const_cast<wchar_t*>(L"P");
    local.pPortName = const_cast<wchar_t*>(L"FILE:");
    local.Attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
    EXPECT_TRUE(IsBidiPrinter(nullptr, &local));
    local.Attributes = PRINTER_ATTRIBUTE_NETWORK;
    EXPECT_FALSE(IsBidiPrinter(nullptr, &local));
    local.Attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
    // Without a port the answer is FALSE even though the bidirectional attribute is set.
    local.pPortName = nullptr;
    EXPECT_FALSE(IsBidiPrinter(nullptr, &local));
    EXPECT_FALSE(IsBidiPrinter(nullptr, nullptr));
}

// The response prepared here would give other results, so the neutral ones prove that it is not
// used. PCL6 counts as there, secure release is mode 1 with states of 1, and the remaining facts
// are zero or FALSE.
TEST_F(AutoConfig, NeutralAnswersWhileTheSwitchIsOff)
{
    Prepare();
    Respond(Response(ConfigValue("OptionalDADF", "TRUE") + ConfigValue("OptionalMPManual", "3") +
                     ConfigItems("EmulationLanguage", "")));
    {
        // The object has a block of its own so that it is gone before the configurator reads the
        // switch.
        PrinterData data(m_printer.Name());
        data.SetNumber(L"AutoConfiguration", 0);
    }
    EXPECT_FALSE(m_pConfig->GetAutoConfiguration());
    EXPECT_FALSE(Slots().HasOptionalDADF());
    EXPECT_EQ(1, Slots().GetPcl6EmulationState());
    EXPECT_EQ(0, Slots().GetMPManualState());
    CSimpleArrayEx<__int64> modes, states;
    modes.Add(0);
    modes.Add(4);
    EXPECT_EQ(1, Slots().IsSecureReleaseMode(&modes, &states));
    ASSERT_EQ(2, states.GetSize());
    EXPECT_EQ(1, states[0]);
    EXPECT_EQ(1, states[1]);
    EcoSettings eco;
    std::memset(&eco, 0xEE, sizeof eco);
    // The getter returns FALSE and still fills in the defaults, as it does when the device reports
    // no eco settings.
    EXPECT_FALSE(Slots().GetEcoSettings(&eco));
    EXPECT_EQ(1u, eco.wDuplex);      // the defaults, still
    EXPECT_EQ(1200u, eco.wQuality);
    EXPECT_EQ(0u, Slots().GetMailBoxes(nullptr, 0));
    EXPECT_FALSE(Slots().ApplyAutoConfig(nullptr));
    EXPECT_EQ(0, Slots().GetImageOptionId());
    EXPECT_EQ(L"", NetworkModuleRecord(ZEP_N_CALLS));   // the device was never asked
    EXPECT_EQ("(none)", StoredValue());
}

// The threads read through the getters, which start a query themselves when the facts are stale.
// The device gives the same answer each time, so the bin items are not rebuilt while another
// thread reads their number.
TEST_F(AutoConfig, EightThreadsShareOneConfigurator)
{
    Prepare();
    Respond(Response(ConfigItems("LogicalOutputBin", Item("NAME=\"A\"") + Item("NAME=\"B\"") + Item("NAME=\"C\"")) +
                     ConfigItems("PrintModeUserInboxes", Item("INDEX=\"2\" NAME=\"Box\"")) +
                     ConfigValue("JobEncryptionPublicKey", "key")));
    // Each query takes a while: a thread that did not wait its turn would find another
    // thread's session still running.
    SetNetworkModuleControl(ZEP_N_DELAY, L"30");
    LogCapture log;
    // The threads just count what is wrong, and the one expectation is checked after they have
    // ended.
    std::atomic<int> nWrong{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread's number is captured by value, since the loop changes it while the thread
        // runs. The rest is captured by reference and outlives the threads because of the join
        // below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // One thread alone moves the clock, at every fifth round of forty, which makes
                // eight times.
                if (t == 0 && i % 5 == 0)
                    m_clock.Advance(5000);   // now and then the facts go stale: a query
                IConfigurator& config = *m_pConfig;
                CCapability* pBins = config.GetCapability(L"OutputBin");
                // Three bins and AutoSelect.
                if (pBins == nullptr || pBins->m_aItems.GetSize() != 4)
                    ++nWrong;
                MailBoxData box = {};
                if (config.GetMailBoxes(&box, sizeof box) != 46 || box.wIndex != 2)
                    ++nWrong;
                if (!config.HasJobEncryptionKey())
                    ++nWrong;
                EcoSettings eco;
                // The result is not checked, as the answer has no eco settings. The call adds one
                // more reader of the shared facts.
                config.GetEcoSettings(&eco);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, nWrong.load());
    EXPECT_FALSE(HasLine(log.Lines(), L"has not ended yet"));
    // More than one load proves that the facts really went stale while the threads ran. Without
    // that the test would show nothing about queries that meet.
    EXPECT_GT(NetworkModuleCount(ZEP_N_LOADS), 1);
    EXPECT_EQ(NetworkModuleCount(ZEP_N_LOADS), NetworkModuleCount(ZEP_N_COMPLETES));
}
