// Printer data on the real spooler with a test printer: the base's tray table, switches
// and directory-service properties, the tray-to-form values, the system driver's record
// of the two plug-ins with the job accounting and substitution values, the own driver's
// record, and what the pre-configuration keeps away from the printer.
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevDataSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

// Copies by length, so zero bytes inside the data survive. Binary values can then be compared
// whole, where a conversion from a C string would stop at the first zero.
std::string S(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// n bytes that tell their positions apart, starting at first.
Bytes Pattern(size_t n, unsigned first = 0x40)
{
    // Byte i is first + 7 * i, cut to 8 bits: Pattern(3) gives 40 47 4E in hex. Because 7 is odd,
    // values repeat only after 256 bytes, so a block copied to a wrong offset shows up in a
    // comparison. A different first tells two blocks of the same length apart.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(first + i * 7);
    return b;
}

// The UTF-16LE bytes of texts, each with its terminator, and a final one.
std::string MultiSz(const std::vector<std::wstring>& texts)
{
    // For { "Tray1", "A4", "0" } this gives 12 + 6 + 4 bytes for the texts with their terminators
    // and 2 for the final one, 24 in all. An empty list gives just the final two zero bytes.
    std::string out;
    for (const std::wstring& text : texts)
        out += Utf16(text) + LE16(0);
    return out + LE16(0);
}

// The trace lines of the printer-data operations themselves, without the lines of
// their failures.
std::vector<std::wstring> OperationLines(LogCapture& log)
{
    // A line is kept when it names an operation, as in "CDevMode::StorePrinterData()", and holds
    // no " - ". The order of the lines is kept, so a test can compare the sequence of calls.
    std::vector<std::wstring> out;
    for (const std::wstring& line : Messages(log)) {
        if (line.find(L" - ") == std::wstring::npos && line.find(L"PrinterData(") != std::wstring::npos)
            out.push_back(line);
    }
    return out;
}

// Each list mixes entries that can be turned into tray-form values with ones that can't: Manual
// and Envelope carry no PPDKEYWORD, and the keyword of Odd ends in U+03A9. The numbers in VALUE
// are what the tray table refers to, so the tests' expected names depend on them.
const std::string kPapers =
    "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
    "<Item ID='Tray1' VALUE='1' PPDKEYWORD='Tray1'/>"
    "<Item ID='Tray2' VALUE='2' PPDKEYWORD='LowerCassette'/>"
    "<Item ID='Manual' VALUE='4'/>"
    "<Item ID='Odd' VALUE='5' PPDKEYWORD='Tray&#x3A9;'/>"
    "</Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items>"
    "<Item ID='A4' VALUE='9' PPDKEYWORD='A4'/>"
    "<Item ID='Letter' VALUE='1' PPDKEYWORD='Letter'/>"
    "<Item ID='Envelope' VALUE='20'/>"
    "</Items></Capability>";

// Each pair becomes one 8-byte entry of four 16-bit words: tray, paper, and two more. The last two
// get nonzero values that differ from the tray and paper numbers, so they would be noticed if they
// slipped into a tray-form value.
Bytes TrayEntries(const std::vector<std::pair<unsigned, unsigned>>& entries)
{
    Bytes table(8 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        PutU16(table, 8 * i, entries[i].first);
        PutU16(table, 8 * i + 2, entries[i].second);
        PutU16(table, 8 * i + 4, 0x0300 + static_cast<unsigned>(i));
        PutU16(table, 8 * i + 6, 0x0700);
    }
    return table;
}

// Fixture for what the layouts have in common, run on a TestLayout. PrepareBase must come first in
// each test, since m_layout is null until then.
class PrinterDataBase : public DataPrinterTest
{
protected:
    // The model is prepared before the layout is built on m_config. The five switches start as
    // zero words, so a value read later was put there by the test or by the call under test.
    void PrepareBase(const std::string& capabilities = kPapers)
    {
        Prepare(Model(capabilities));
        m_layout.reset(new TestLayout(&m_config));
        for (CapabilityType id : { ctEMFSpooling, ctStatora, ctAutoConfiguration, ctFreshline, ctAMPVCollector })
            m_layout->Serve(id, Word(0));
    }
    // Asks twice: a null buffer returns the size, then a buffer of that size is filled. With no
    // table the size is 0 and the result is empty, which the tests compare with Bytes().
    Bytes Table() const
    {
        Bytes b(m_layout->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
        m_layout->GetFeatureData(ctAdvancedTrayOptions, b.data(), static_cast<unsigned>(b.size()));
        return b;
    }
    // The copy provides a writable buffer for a table that arrives as const. SetFeatureData
    // replaces what was held before, and the tests rely on this to start each case with a known
    // table.
    void SetTable(const Bytes& table)
    {
        Bytes copy = table;
        m_layout->SetFeatureData(ctAdvancedTrayOptions, copy.data(), static_cast<unsigned>(copy.size()));
    }

    // Built with a pointer to the inherited m_config. As a member of the derived class it is
    // destroyed before that configurator.
    std::unique_ptr<TestLayout> m_layout;
};

} // namespace

// A stored number ends up as a 16-bit feature word and the switches are set in one fixed order.
// The log is expected to hold the operation's own line and nothing else when all goes well.
TEST_F(PrinterDataBase, ApplyReadsTheTableAndTheSwitchesInOrder)
{
    PrepareBase();
    {
        // The inner scope ends the test's own access to the printer before the layout opens it.
        PrinterData data(m_printer.Name());
        ASSERT_TRUE(data.SetNumber(L"AdvTrayOptionsSize", 16));
        ASSERT_TRUE(data.SetBytes(L"AdvTrayOptions", REG_BINARY, S(Pattern(16))));
        ASSERT_TRUE(data.SetNumber(L"EMFSpooling", 0x11));
        ASSERT_TRUE(data.SetNumber(L"StatusMonitor", 0x22));
        ASSERT_TRUE(data.SetNumber(L"AutoConfiguration", 0x33));
        // Wider than a word on purpose: 0x10044 must arrive as 0x44, its low 16 bits.
        ASSERT_TRUE(data.SetNumber(L"Freshline", 0x10044));
        // A stored 0 still counts as a value. ctAMPVCollector therefore appears in the expected
        // order of sets, whereas a switch with no stored value is not set at all.
        ASSERT_TRUE(data.SetNumber(L"AMPVCollector", 0));
    }
    LogCapture log;
    EXPECT_EQ(1u, m_layout->ApplyPrinterData());
    EXPECT_EQ(Pattern(16), Table());
    std::vector<int> order = { ctEMFSpooling, ctStatora, ctAutoConfiguration, ctFreshline, ctAMPVCollector };
    EXPECT_EQ(order, m_layout->SetIds());
    EXPECT_EQ(0x11u, m_layout->Word(ctEMFSpooling));
    EXPECT_EQ(0x22u, m_layout->Word(ctStatora));
    EXPECT_EQ(0x33u, m_layout->Word(ctAutoConfiguration));
    EXPECT_EQ(0x44u, m_layout->Word(ctFreshline));
    EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::ApplyPrinterData()" }, Messages(log));
}

// The table is taken when the declared size and the stored length agree exactly. Both a larger
// size (24 for 16 bytes) and a smaller one (8 for 16 bytes) are refused, and so is a size without
// a table.
TEST_F(PrinterDataBase, ApplyTakesNoTableWithoutItsSize)
{
    PrepareBase();
    const struct {
        long long nSize;   // -1: no size value
        size_t cbTable;    // 0: no table value
        bool bTaken;
    } cases[] = {
        { -1, 16, false }, { 0, 16, false }, { 24, 16, false }, { 8, 16, false }, { 16, 16, true }, { 16, 0, false },
    };
    for (const auto& c : cases) {
        // A new printer for each case, because values stored for the previous case would otherwise
        // still be there. The layout finds it through the name in the configurator, which is
        // changed to match.
        TestPrinter printer;
        m_config.m_strPrinterName = printer.Name().c_str();
        PrinterData data(printer.Name());
        if (c.nSize >= 0) {
            ASSERT_TRUE(data.SetNumber(L"AdvTrayOptionsSize", static_cast<DWORD>(c.nSize)));
        }
        if (c.cbTable != 0) {
            ASSERT_TRUE(data.SetBytes(L"AdvTrayOptions", REG_BINARY, S(Pattern(c.cbTable))));
        }
        // A 40-byte table is held before each call. In the refused cases it must be gone
        // afterwards, so applying drops the old table even when it finds no usable new one.
        SetTable(Pattern(40, 1));
        m_layout->ApplyPrinterData();
        EXPECT_EQ(c.bTaken ? Pattern(16) : Bytes(), Table()) << c.nSize << "/" << c.cbTable;
        // No switch value: no switch is written.
        EXPECT_TRUE(m_layout->m_sets.empty());
    }
}

// A failed open is not reported to the caller: both operations still return 1. The old table is
// dropped before anything is read, so the object ends up without one.
TEST_F(PrinterDataBase, APrinterThatDoesNotOpenEmptiesTheTableAndReadsNothing)
{
    PrepareBase();
    m_config.m_strPrinterName = L"ZepTest no such printer";
    SetTable(Pattern(16));
    LogCapture log;
    EXPECT_EQ(1u, m_layout->ApplyPrinterData());
    EXPECT_EQ(Bytes(), Table());
    EXPECT_TRUE(m_layout->m_sets.empty());
    std::vector<std::wstring> lines = Messages(log);
    // Stops here on an empty log, since lines.back() below needs at least one line.
    ASSERT_FALSE(lines.empty());
    // The last line comes from the attempt to open the printer. Nothing may follow it, which shows
    // that no read was tried afterwards.
    EXPECT_EQ(L"CPrinterRegistryHandler::CPrinterRegistryHandler(): name = ZepTest no such printer", lines.back());
    EXPECT_EQ(1u, m_layout->StorePrinterData(1));
}

// Covers the names under which things are stored: ctStatora goes to "StatusMonitor", and the two
// properties go under the "DsDriver" key as one byte each instead of beside the other values.
TEST_F(PrinterDataBase, StoreWritesTheTableSwitchesAndProperties)
{
    PrepareBase();
    SetTable(Pattern(16));
    // The top bit is set so that a sign extension on the way to a 32-bit number would show. The
    // expected number is 0x8001.
    m_layout->Serve(ctEMFSpooling, Word(0x8001));
    m_layout->Serve(ctStatora, Word(2));
    m_layout->Serve(ctAutoConfiguration, Word(3));
    m_layout->Serve(ctFreshline, Word(4));
    m_layout->Serve(ctAMPVCollector, Word(5));
    // Any nonzero answer must be stored as the single byte 1, so 7 becomes 1 here and not 7.
    m_layout->m_nDuplex = 7;
    m_layout->m_nStapler = 0;
    LogCapture log;
    EXPECT_EQ(1u, m_layout->StorePrinterData(0));
    EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::StorePrinterData()" }, Messages(log));

    PrinterData data(m_printer.Name());
    EXPECT_EQ(16, data.Number(L"AdvTrayOptionsSize"));
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"AdvTrayOptions", bytes, &dwType));
    EXPECT_EQ(S(Pattern(16)), bytes);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    ASSERT_TRUE(data.Get(L"printDuplexSupported", bytes, &dwType, L"DsDriver"));
    EXPECT_EQ(std::string("\x01", 1), bytes);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    EXPECT_EQ(std::string("\x00", 1), data.Bytes(L"printStaplingSupported", L"DsDriver"));
    EXPECT_EQ(0x8001, data.Number(L"EMFSpooling"));
    EXPECT_EQ(2, data.Number(L"StatusMonitor"));
    EXPECT_EQ(3, data.Number(L"AutoConfiguration"));
    EXPECT_EQ(4, data.Number(L"Freshline"));
    EXPECT_EQ(5, data.Number(L"AMPVCollector"));

    // And back: the same values into a fresh object.
    TestLayout other(&m_config);
    for (CapabilityType id : { ctEMFSpooling, ctStatora, ctAutoConfiguration, ctFreshline, ctAMPVCollector })
        other.Serve(id, Word(0));
    // Reads back through a second object that has never seen the values, so they can come from the
    // printer alone.
    other.ApplyPrinterData();
    EXPECT_EQ(0x8001u, other.Word(ctEMFSpooling));
    EXPECT_EQ(5u, other.Word(ctAMPVCollector));
    EXPECT_EQ(16u, other.GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
}

TEST_F(PrinterDataBase, StoreWithoutATableWritesSizeZeroAndNoTable)
{
    PrepareBase();
    m_layout->Lack(ctFreshline);   // a switch the object lacks is stored as 0
    m_layout->m_nStapler = 1;
    m_layout->StorePrinterData(0);
    PrinterData data(m_printer.Name());
    EXPECT_EQ(0, data.Number(L"AdvTrayOptionsSize"));
    EXPECT_EQ("(none)", data.Bytes(L"AdvTrayOptions"));
    EXPECT_EQ(0, data.Number(L"Freshline"));
    EXPECT_EQ(0, data.Number(L"AMPVCollector"));
    EXPECT_EQ(std::string("\x01", 1), data.Bytes(L"printStaplingSupported", L"DsDriver"));
}

// Two of the six entries survive: (1, 9) gives Tray1 with A4 and (2, 1) gives LowerCassette with
// Letter. The last entry, (3, 9), drops out because the model has no tray with the value 3. One
// unusable entry does not stop the ones after it.
TEST_F(PrinterDataBase, TrayFormValuesByteForByte)
{
    PrepareBase();
    // Tray 4 has no keyword, paper 20 has none, tray 5's keyword has no 8-bit form.
    SetTable(TrayEntries({ { 1, 9 }, { 4, 9 }, { 2, 1 }, { 1, 20 }, { 5, 9 }, { 3, 9 } }));
    m_layout->StoreTrayFormTable();
    PrinterData data(m_printer.Name());
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"TrayFormTable", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), dwType);
    // Three texts for each surviving entry: the tray's keyword, the paper's keyword and "0". The
    // dropped entries leave no empty text behind, which would end the list early.
    EXPECT_EQ(MultiSz({ L"Tray1", L"A4", L"0", L"LowerCassette", L"Letter", L"0" }), bytes);
    ASSERT_TRUE(data.Get(L"TrayFormKeyword", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    // The length is given because the text holds zeros. It adds up as 6 + 13 + 14 + 17 bytes for
    // the four names with their terminators, and 1 for the final zero: 51. In this value the
    // paper's keyword is followed by ":Microsoft".
    EXPECT_EQ(Shown(std::string("Tray1\0A4:Microsoft\0LowerCassette\0Letter:Microsoft\0\0", 51)), Shown(bytes));
    EXPECT_EQ(51, data.Number(L"TrayFormKeywordSize"));
    ASSERT_TRUE(data.Get(L"TrayFormMap", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    // An entry is the tray's keyword with its terminator and the paper's number in 4 bytes. The
    // five zeros at the end have the shape of an entry with an empty name and number 0, so the
    // total is 6 + 4 + 14 + 4 + 5 = 33.
    EXPECT_EQ(Shown(std::string("Tray1\0", 6) + LE32(9) + std::string("LowerCassette\0", 14) + LE32(1) +
                    std::string(5, '\0')),
              Shown(bytes));
    EXPECT_EQ(33, data.Number(L"TrayFormMapSize"));
}

// A table whose entries all drop out differs from having no table: the five values are still
// written, with nothing but their end marks. The multi-string then has 2 bytes, the keyword list 1
// and the map 5.
TEST_F(PrinterDataBase, TrayFormValuesOfNoEntryAreTheirTerminators)
{
    PrepareBase();
    // Tray 4 has no keyword in the first entry and paper 20 has none in the second, so either side
    // is enough to drop an entry.
    SetTable(TrayEntries({ { 4, 9 }, { 1, 20 } }));
    m_layout->StoreTrayFormTable();
    PrinterData data(m_printer.Name());
    EXPECT_EQ(std::string(2, '\0'), data.Bytes(L"TrayFormTable"));
    EXPECT_EQ(std::string(1, '\0'), data.Bytes(L"TrayFormKeyword"));
    EXPECT_EQ(1, data.Number(L"TrayFormKeywordSize"));
    EXPECT_EQ(std::string(5, '\0'), data.Bytes(L"TrayFormMap"));
    EXPECT_EQ(5, data.Number(L"TrayFormMapSize"));
}

// Here PaperSource has VALUE='1' where the other models have 'TRUE', and that does not count as
// enabled. With it missing, even the well-formed table (1, 9) produces nothing.
TEST_F(PrinterDataBase, NoTrayFormValuesWithoutTableOrCapabilities)
{
    PrepareBase("<Capability ID='PaperSize' VALUE='TRUE'><Items><Item ID='A4' VALUE='9' PPDKEYWORD='A4'/></Items>"
                "</Capability><Capability ID='PaperSource' VALUE='1'><Items>"
                "<Item ID='Tray1' VALUE='1' PPDKEYWORD='Tray1'/></Items></Capability>");
    // An empty table, one a byte short of a single 8-byte entry, and a valid one. The first two
    // fail on their size, the last on the capability.
    const Bytes tables[] = { Bytes(), Bytes(7, 1), TrayEntries({ { 1, 9 } }) };
    for (const Bytes& table : tables) {
        SetTable(table);
        // Having nothing to write is still a success for the caller.
        EXPECT_EQ(1u, m_layout->StoreTrayFormTable());
    }
    PrinterData data(m_printer.Name());
    for (const wchar_t* name : { L"TrayFormTable", L"TrayFormKeyword", L"TrayFormKeywordSize", L"TrayFormMap",
                                 L"TrayFormMapSize" })
        EXPECT_EQ("(none)", data.Bytes(name)) << WideToUtf8(name);
}

// The plug-in objects: the system driver's record and the values beside it.

namespace {

// Built from kPapers, so it has to stay below it in the file: both are initialised at run time in
// the order of their definitions. Optional trays 2 and 4 are enabled and tray 3 is left out, which
// the store tests use to tell an enabled tray from a disabled one.
const std::string kPluginModel = kPapers +
                                 "<Capability ID='JobAccounting' VALUE='TRUE'/>"
                                 "<Capability ID='OptionalTray2' VALUE='TRUE'/>"
                                 "<Capability ID='OptionalTray4' VALUE='TRUE'/>";

// Runs each typed test for both plug-in layouts, so the shared behaviour is stated once and
// differences are chosen with IsPs(). Since the fixture is a template, the tests must reach its
// members through this->.
template <class TLayout>
class PluginData : public DataPrinterTest
{
protected:
    typedef Mapped<TLayout> Object;

    void PreparePlugin(const std::string& capabilities = kPluginModel)
    {
        Prepare(Model(capabilities));
        m_object.reset(new Object(&m_config));
        // Zero words for the features that the records and the base's switches deal with. A test
        // overrides the ones it cares about with Serve or takes them away with Lack.
        for (CapabilityType id : { ctDuplexUnit, ctOptionalHDD, ctRAMDisk, ctInternalUSBMemory, ctFinisher,
                                   ctOptionalOutputBin, ctOptionalInnerOutputBin, ctPrinterMemory, ctOptionalHolePunch,
                                   ctMailBox, ctJobTimeout, ctWaitTimeout, ctMinFontSize, ctMaxFontSize,
                                   ctOutputProtocol, ctSendCTRLDBefore, ctSendCTRLDAfter, ctConvertGrayText,
                                   ctConvertGrayGraphics, ctAddEuroCurrency, ctEMFSpooling, ctStatora,
                                   ctAutoConfiguration, ctFreshline, ctAMPVCollector })
            Map().Serve(id, Word(0));
        // Blocks need their exact size. The tray block is six words: a counter and one word for
        // each tray. The 136 bytes of job accounting are two texts of 66 bytes, name and password,
        // followed by two words at 132 and 134.
        Map().Serve(ctOptionalTray, Bytes(12));
        Map().Serve(ctAvailableMemory, Bytes(8));
        Map().Serve(ctJobAccounting, Bytes(136));
    }

    // The cast holds because PreparePlugin puts an Object into m_object. Calling this before
    // PreparePlugin would dereference null.
    Object& Map() { return *static_cast<Object*>(m_object.get()); }
    static bool IsPs() { return std::is_same<TLayout, CDevModePs>::value; }
    static const wchar_t* Class() { return IsPs() ? L"CDevModePs" : L"CDevModePcl"; }
    std::vector<int> SetIds() { return Map().SetIds(); }

    OwnedDevMode m_object;
};

typedef ::testing::Types<CDevModePs, CDevModePcl> PluginTypes;
TYPED_TEST_SUITE(PluginData, PluginTypes);

// The installable options of the record tests: three value options, a position option,
// three trays, and ids that have no entry of their own.
const std::vector<CapabilityType> kOptions = { ctDuplexUnit, ctFinisher,  ctOptionalTray2, ctOptionalTray3,
                                               ctOptionalTray, ctRAMDisk, ctOptionalTray4, ctOptionalOutputBin };

// A record of 48 + 2 x 8 bytes with the option entries and the PostScript fields.
Bytes DriverRecord(size_t cb = 64)
{
    // Everything not set below keeps its pattern, so a store that touches a byte it does not own
    // is caught. The fields up to offset 39 are written without a check, so cb must be at least
    // 40.
    Bytes r = Pattern(cb, 3);
    PutU32(r, 4, 0x000002C0);   // flags 0x40, 0x80, 0x200
    PutU32(r, 8, 0x12345678);
    // Just the low word is the job timeout, 0x0101. The upper half is there to show that it is
    // ignored on reading and left alone on storing.
    PutU32(r, 12, 0xABCD0101);
    PutU32(r, 16, 0x0202);
    PutU16(r, 20, 0x0303);
    PutU16(r, 22, 0x0404);
    PutU16(r, 38, 0x0505);
    // Paired by position with kOptions: 5 is for DuplexUnit, 3 for Finisher, 2 and 0 for trays 2
    // and 3, 9 for OptionalTray, 1 for RAMDisk, 7 for tray 4 and 0xFFFF for OptionalOutputBin.
    const unsigned entries[] = { 5, 3, 2, 0, 9, 1, 7, 0xFFFF };
    // Adds an entry only when both of its bytes fit. With cb = 53 the third would end at 54, so
    // two are written and byte 52 keeps its pattern.
    for (size_t i = 0; i < 8 && 48 + 2 * i + 2 <= cb; ++i)
        PutU16(r, 48 + 2 * i, entries[i]);
    return r;
}

} // namespace

// The options in the record have no ids of their own; their meaning comes from the order of
// m_options. Changing that list without changing the record would assign the entries to other
// features.
TYPED_TEST(PluginData, ApplyTakesTheRecordsOptions)
{
    this->PreparePlugin();
    this->m_config.m_options = kOptions;
    {
        PrinterData data(this->m_printer.Name());
        ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", 64));
        ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(DriverRecord())));
    }
    LogCapture log;
    EXPECT_EQ(1u, this->m_object->ApplyPrinterData());
    auto& map = this->Map();
    EXPECT_EQ(5u, map.Word(ctDuplexUnit));
    // The record holds a position in the list of options, and the configurator turns it into the
    // feature's value: 3 becomes 103. Storing goes the other way, 104 to 4.
    EXPECT_EQ(103u, map.Word(ctFinisher));   // the value of option 3
    EXPECT_EQ(1u, map.Word(ctRAMDisk));
    // The tray counter reaches 3 at the third tray; the second has no selection.
    Bytes trays(12);
    // The counter is the place of the last tray with a selection, not the number of selections:
    // trays 2 and 4 are selected, and it is 3. Word 1 belongs to tray 2, word 2 to tray 3 (left at
    // 0) and word 3 to tray 4. The 9 stored for OptionalTray itself has no effect.
    PutU16(trays, 0, 3);
    PutU16(trays, 2, 2);
    PutU16(trays, 6, 7);
    EXPECT_EQ(trays, map.Block(ctOptionalTray));
    // Position 0xFFFF has no value: OptionalOutputBin is not written.
    std::vector<int> ids = this->SetIds();
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctOptionalOutputBin));
    if (this->IsPs()) {
        EXPECT_EQ(0x0101u, map.Word(ctJobTimeout));
        EXPECT_EQ(0x0202u, map.Word(ctWaitTimeout));
        EXPECT_EQ(0x0303u, map.Word(ctMinFontSize));
        EXPECT_EQ(0x0404u, map.Word(ctMaxFontSize));
        EXPECT_EQ(0x0505u, map.Word(ctOutputProtocol));
        // The feature is 8 bytes long but the record has a 4-byte amount. It goes into the first
        // half and the rest is zero.
        Bytes memory(8);
        PutU32(memory, 0, 0x12345678);
        EXPECT_EQ(memory, map.Block(ctAvailableMemory));
        // The flags are 0x2C0: 0x40 and 0x80 turn on the two CTRL-D switches and 0x200 the gray
        // graphics, while 0x100 for gray text is not set.
        EXPECT_EQ(1u, map.Word(ctSendCTRLDBefore));
        EXPECT_EQ(1u, map.Word(ctSendCTRLDAfter));
        EXPECT_EQ(0u, map.Word(ctConvertGrayText));
        EXPECT_EQ(1u, map.Word(ctConvertGrayGraphics));
        EXPECT_EQ(0u, map.Word(ctAddEuroCurrency));
        // Cleared flags are written too, as 0, so that an older setting in the object is replaced.
        // The sum of 3 covers one set flag and two clear ones, each expected once.
        EXPECT_EQ(3, std::count(ids.begin(), ids.end(), static_cast<int>(ctSendCTRLDBefore)) +
                         std::count(ids.begin(), ids.end(), static_cast<int>(ctConvertGrayText)) +
                         std::count(ids.begin(), ids.end(), static_cast<int>(ctAddEuroCurrency)));
    } else {
        // The PCL layout uses the option array but not these fields, so none of their features may
        // be set even though the record holds values for them.
        for (CapabilityType id : { ctJobTimeout, ctAvailableMemory, ctSendCTRLDBefore, ctOutputProtocol })
            EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), id)) << id;
    }
    std::vector<std::wstring> lines = Messages(log);
    ASSERT_GE(lines.size(), 2u);
    // The plug-in logs its own line before it hands over to the base.
    EXPECT_EQ(Format(L"%s::ApplyPrinterData(0x%s)", this->Class(), Hex(this->m_object->GetDevModePtr()).c_str()),
              lines[0]);
    EXPECT_EQ(L"CDevMode::ApplyPrinterData()", lines[1]);
}

// Reading needs at least 52 bytes, both declared and really returned. Beyond that the number of
// entries follows from the length received: (52 - 48) / 2 = 2 and (56 - 48) / 2 = 4, although the
// second case declares 64.
TYPED_TEST(PluginData, RecordsTooShortToReadFrom)
{
    this->PreparePlugin();
    this->m_config.m_options = kOptions;
    const struct {
        DWORD nDeclared;
        size_t cbStored;
        size_t nEntriesRead;   // -1: the record is not read
    } cases[] = {
        { 51, 51, static_cast<size_t>(-1) },  // below 52
        { 64, 50, static_cast<size_t>(-1) },  // the spooler returned 50
        { 64, 51, static_cast<size_t>(-1) },
        { 40, 64, static_cast<size_t>(-1) },  // longer than its size
        { 52, 52, 2 },
        { 64, 56, 4 },   // the option array is read as far as the record holds it
    };
    for (const auto& c : cases) {
        TestPrinter printer;
        this->m_config.m_strPrinterName = printer.Name().c_str();
        {
            PrinterData data(printer.Name());
            ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", c.nDeclared));
            ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(DriverRecord(c.cbStored))));
        }
        // The object is shared by the cases, so the sets recorded for the previous one have to go
        // before the next call.
        this->Map().m_sets.clear();
        this->m_object->ApplyPrinterData();
        std::vector<int> ids = this->SetIds();
        // DuplexUnit is the first option, so it is set whenever any entry is read. That makes it
        // the sign that the record was accepted.
        bool bRead = std::find(ids.begin(), ids.end(), ctDuplexUnit) != ids.end();
        EXPECT_EQ(c.nEntriesRead != static_cast<size_t>(-1), bRead) << c.cbStored;
        if (!bRead) {
            EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctOptionalTray)) << c.cbStored;
            continue;
        }
        // Entries 0 to 3: DuplexUnit, Finisher, OptionalTray2, OptionalTray3.
        bool bFinisher = std::find(ids.begin(), ids.end(), ctFinisher) != ids.end();
        EXPECT_EQ(c.nEntriesRead >= 2, bFinisher) << c.cbStored;
        Bytes trays(12);
        // With four entries trays 2 and 3 are included, holding 2 and 0. The counter stops at 1
        // because tray 3 has no selection.
        if (c.nEntriesRead >= 3) {
            PutU16(trays, 0, 1);
            PutU16(trays, 2, 2);
        }
        EXPECT_EQ(trays, this->Map().Block(ctOptionalTray)) << c.cbStored;
        // RAMDisk is the sixth option and lies past the end of these short records, so it must not
        // be given a value.
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctRAMDisk)) << c.cbStored;
    }
}

// Job accounting is applied as one block or not at all. It takes an enabled capability, all four
// values, and a DOCUMENTPROPERTY that is absent or false. The lower-case 'true' shows that the
// spelling of the attribute may vary.
TYPED_TEST(PluginData, JobAccountingAllFourOrNone)
{
    const struct {
        const char* pszCapability;
        bool bAllFour;
        bool bApplied;
    } cases[] = {
        { "<Capability ID='JobAccounting' VALUE='TRUE'/>", true, true },
        { "<Capability ID='JobAccounting' VALUE='TRUE' DOCUMENTPROPERTY='FALSE'/>", true, true },
        { "<Capability ID='JobAccounting' VALUE='TRUE' DOCUMENTPROPERTY='true'/>", true, false },
        { "<Capability ID='JobAccounting' VALUE='TRUE'/>", false, false },
        { "", true, false },
    };
    this->PreparePlugin();
    for (const auto& c : cases) {
        TestPrinter printer;
        // Each case has a different model, so it gets its own configurator. The model is written
        // before AddRef, and Release comes after the inner scope has destroyed the object built on
        // it.
        DataConfigurator config(this->m_package.m_base.c_str());
        config.m_strPrinterName = printer.Name().c_str();
        config.m_strShortPrinterName = printer.Name().c_str();
        this->m_package.Write(L"c.xml", Model(c.pszCapability));
        ASSERT_TRUE(config.AddRef());
        {
            OwnedDevMode object(new typename TestFixture::Object(&config));
            auto& map = *static_cast<typename TestFixture::Object*>(object.get());
            map.Serve(ctJobAccounting, Bytes(136));
            PrinterData data(printer.Name());
            ASSERT_TRUE(data.SetText(L"JOBACCOUNT_ID", L"user"));
            // The longest password there can be: 33 characters fill the 66 bytes completely and
            // leave no room for a terminator. In the block it ends at 132, right where the next
            // word begins.
            ASSERT_TRUE(data.SetBytes(L"JOBACCOUNT_PW", REG_SZ, Utf16(std::wstring(33, L'p'))));
            ASSERT_TRUE(data.SetBytes(L"JOBACCOUNT_PM", REG_BINARY, LE16(0x0102)));
            if (c.bAllFour) {
                ASSERT_TRUE(data.SetBytes(L"JOBACCOUNT_EC", REG_BINARY, LE16(0x0304)));
            }
            object->ApplyPrinterData();
            Bytes expected(136);
            if (c.bApplied) {
                PutText(expected, 0, L"user");
                PutText(expected, 66, std::wstring(33, L'p'));
                PutU16(expected, 132, 0x0102);
                PutU16(expected, 134, 0x0304);
            }
            EXPECT_EQ(expected, map.Block(ctJobAccounting)) << c.pszCapability;
            // Looks at the recorded sets as well, because a block of zeros could also come from a
            // set with empty values.
            EXPECT_EQ(c.bApplied, !map.m_sets.empty()) << c.pszCapability;
        }
        config.Release();
    }
}

// The declared size must equal the stored length, 17 characters or 34 bytes. 0x10022 has 34 in its
// low word and must be refused, so the comparison has to use the full number.
TYPED_TEST(PluginData, SubstitutionTableOnlyOfItsSize)
{
    this->PreparePlugin();
    std::string text = Utf16(std::wstring(L"Arial\0Helvetica\0\0", 17));
    const struct {
        long long nSize;
        bool bApplied;
    } cases[] = { { 34, true }, { 32, false }, { 36, false }, { 0x10022, false }, { -1, false }, { 0x10000, false } };
    for (const auto& c : cases) {
        TestPrinter printer;
        this->m_config.m_strPrinterName = printer.Name().c_str();
        PrinterData data(printer.Name());
        if (c.nSize >= 0) {
            ASSERT_TRUE(data.SetNumber(L"TTFontSubTableSize", static_cast<DWORD>(c.nSize)));
        }
        // A table of 64 KB and its size: more than the object keeps.
        std::string stored = c.nSize == 0x10000 ? std::string(0x10000 - 4, 'a') + std::string(4, '\0') : text;
        // For 0x10000 the size and the table agree, yet it is refused. Its low word is 0, and it
        // must not be mistaken for a size of 0 either, which would empty the object's table.
        ASSERT_TRUE(data.SetBytes(L"TTFontSubTable", REG_MULTI_SZ, stored));
        // A short table that differs from the stored one. A refused value has to leave it exactly
        // as it was.
        Bytes before = Pattern(10);
        this->m_object->SetFeatureData(ctSubstitutionTable, before.data(), 10);
        this->m_object->ApplyPrinterData();
        Bytes held(this->m_object->GetFeatureData(ctSubstitutionTable, nullptr, 0));
        this->m_object->GetFeatureData(ctSubstitutionTable, held.data(), static_cast<unsigned>(held.size()));
        EXPECT_EQ(c.bApplied ? Bytes(text.begin(), text.end()) : before, held) << c.nSize;
    }
    // A size of 0 is what a store writes for no table, with or without a table left
    // behind: the object keeps none either.
    for (bool bLeftBehind : { false, true }) {
        TestPrinter printer;
        this->m_config.m_strPrinterName = printer.Name().c_str();
        PrinterData data(printer.Name());
        ASSERT_TRUE(data.SetNumber(L"TTFontSubTableSize", 0));
        if (bLeftBehind) {
            ASSERT_TRUE(data.SetBytes(L"TTFontSubTable", REG_MULTI_SZ, text));
        }
        Bytes before = Pattern(10);
        this->m_object->SetFeatureData(ctSubstitutionTable, before.data(), 10);
        this->m_object->ApplyPrinterData();
        EXPECT_EQ(0u, this->m_object->GetFeatureData(ctSubstitutionTable, nullptr, 0)) << bLeftBehind;
    }
}

// Storing reads the existing record, changes the bytes it has values for and writes it back. The
// expected record therefore starts as a copy of the stored one, and each change to it below stands
// for one feature.
TYPED_TEST(PluginData, StoreFillsTheOptionArrayAndKeepsTheRest)
{
    this->PreparePlugin();
    this->m_config.m_options = kOptions;
    Bytes stored = DriverRecord();
    {
        PrinterData data(this->m_printer.Name());
        ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", 64));
        ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(stored)));
    }
    auto& map = this->Map();
    map.Serve(ctDuplexUnit, Word(0x0A0B));
    // Stored as the position 4 that belongs to the value 104, not as the value itself.
    map.Serve(ctFinisher, Word(104));           // option 4
    map.Serve(ctOptionalOutputBin, Word(7));    // no option: -1
    map.Serve(ctRAMDisk, Word(2));
    Bytes trays(12);
    // Words 0x20 to 0x25, each different, to show which one is picked: word 1 for tray 2 and word
    // 3 for tray 4.
    for (unsigned i = 0; i < 6; ++i)
        PutU16(trays, 2 * i, 0x20 + i);
    map.Serve(ctOptionalTray, trays);
    map.Serve(ctJobTimeout, Word(0x7101));
    map.Serve(ctWaitTimeout, Word(0x7202));
    map.Serve(ctMinFontSize, Word(0x7303));
    map.Serve(ctMaxFontSize, Word(0x7404));
    map.Serve(ctOutputProtocol, Word(0x7505));
    Bytes memory(8);
    PutU32(memory, 0, 0x0BADF00D);
    map.Serve(ctAvailableMemory, memory);
    map.Serve(ctSendCTRLDBefore, Word(0));   // clears 0x40
    map.Serve(ctConvertGrayText, Word(5));   // sets 0x100
    map.Lack(ctSendCTRLDAfter);              // keeps 0x80 as stored

    EXPECT_EQ(1u, this->m_object->StorePrinterData(0));

    Bytes expected = stored;
    // Offset 44 receives the number of option entries, 8 here, in place of the pattern that was
    // there.
    PutU32(expected, 44, 8);
    PutU16(expected, 48, 0x0A0B);
    PutU16(expected, 50, 4);
    PutU16(expected, 52, 0x21);     // OptionalTray2 is enabled
    PutU16(expected, 54, 0);        // OptionalTray3 is not
    PutU16(expected, 56, 9);        // OptionalTray: no entry of its own, as stored
    PutU16(expected, 58, 2);
    PutU16(expected, 60, 0x23);     // OptionalTray4
    PutU16(expected, 62, 0xFFFF);
    if (this->IsPs()) {
        // From 0x2C0, clearing 0x40 leaves 0x280, adding 0x100 for gray text gives 0x380, and the
        // gray graphics switch, served as 0, clears 0x200. 0x80 stays because its feature is
        // missing: 0x180.
        PutU32(expected, 4, 0x00000180);
        PutU32(expected, 8, 0x0BADF00D);
        // Just two bytes change. Those at 14 and 15 keep what the system driver had there.
        PutU16(expected, 12, 0x7101);
        PutU16(expected, 16, 0x7202);
        PutU16(expected, 20, 0x7303);
        PutU16(expected, 22, 0x7404);
        PutU16(expected, 38, 0x7505);
    }
    PrinterData data(this->m_printer.Name());
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"PrinterData", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    EXPECT_EQ(std::vector<size_t>(), Differences(expected, Bytes(bytes.begin(), bytes.end())));
    EXPECT_EQ(64, data.Number(L"PrinterDataSize"));   // the system driver's, not ours

    // The same eight words as in the option array, in decimal: 0x0A0B is 2571, 0x21 is 33, 0x23 is
    // 35 and -1 appears as 65535. The string depends on the finished array, so it comes after the
    // entries have been filled.
    std::string keywords = "KW2571;4;33;0;9;2;35;65535;";
    EXPECT_EQ(keywords, data.Bytes(L"FeatureKeyword"));
    EXPECT_EQ(static_cast<long long>(keywords.size()), data.Number(L"FeatureKeywordSize"));
    if (this->IsPs()) {
        EXPECT_EQ(0x0BADF00D, data.Number(L"FreeMem"));
        EXPECT_EQ(0x7505, data.Number(L"Protocol"));
    } else {
        EXPECT_EQ("(none)", data.Bytes(L"FreeMem"));
        EXPECT_EQ("(none)", data.Bytes(L"Protocol"));
    }
}

// The length of the record belongs to the system driver. With 53 bytes there is room for (53 - 48)
// / 2 = 2 whole entries; the declared 64 does not count, and the odd last byte stays untouched.
TYPED_TEST(PluginData, AShortRecordIsNeverGrown)
{
    this->PreparePlugin();
    this->m_config.m_options = kOptions;
    {
        PrinterData data(this->m_printer.Name());
        ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", 64));
        ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(DriverRecord(53))));
    }
    this->Map().Serve(ctDuplexUnit, Word(0x0A0B));
    this->Map().Serve(ctFinisher, Word(104));
    this->m_object->StorePrinterData(0);
    PrinterData data(this->m_printer.Name());
    std::string bytes = data.Bytes(L"PrinterData");
    ASSERT_EQ(53u, bytes.size());
    Bytes written(bytes.begin(), bytes.end());
    // The count is the number of entries that fitted, not the eight options that are installed.
    EXPECT_EQ(2u, GetU32(written, 44));
    EXPECT_EQ(0x0A0Bu, GetU16(written, 48));
    EXPECT_EQ(4u, GetU16(written, 50));
    EXPECT_EQ(DriverRecord(53)[52], written[52]);
    // The configurator is asked for the keyword with just the entries that were stored, so the
    // keyword matches the record.
    std::vector<std::vector<unsigned short>> asked = { { 0x0A0B, 4 } };
    EXPECT_EQ(asked, this->m_config.m_keywordAsks);
}

// A plug-in layout fills a record but does not create one. Without it the values derived from it
// are left out too, including the two PostScript numbers.
TYPED_TEST(PluginData, NoRecordNoOptionValues)
{
    this->PreparePlugin();
    this->m_config.m_options = kOptions;
    this->m_object->StorePrinterData(0);
    PrinterData data(this->m_printer.Name());
    for (const wchar_t* name : { L"PrinterData", L"FeatureKeyword", L"FeatureKeywordSize", L"FreeMem", L"Protocol" })
        EXPECT_EQ("(none)", data.Bytes(name)) << WideToUtf8(name);
    // The values beside the record are written all the same.
    EXPECT_LT(0, data.Number(L"TTFontSubTableSize"));
    EXPECT_EQ(0, data.Number(L"AdvTrayOptionsSize"));
}

// The argument of StorePrinterData decides about the name and password: 0 leaves them out and 1
// writes them. The two words at 132 and 134 are stored either way.
TYPED_TEST(PluginData, JobAccountingNameAndPasswordOnlyWhenFull)
{
    this->PreparePlugin();
    Bytes block(136);
    PutText(block, 0, L"someone");
    PutText(block, 66, std::wstring(33, L'x'));
    PutU16(block, 132, 0x0102);
    PutU16(block, 134, 0x0304);
    this->Map().Serve(ctJobAccounting, block);
    LogCapture log;
    this->m_object->StorePrinterData(0);
    {
        PrinterData data(this->m_printer.Name());
        EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_ID"));
        EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_PW"));
        EXPECT_EQ(LE16(0x0102), data.Bytes(L"JOBACCOUNT_PM"));
        EXPECT_EQ(LE16(0x0304), data.Bytes(L"JOBACCOUNT_EC"));
    }
    this->m_object->StorePrinterData(1);
    PrinterData data(this->m_printer.Name());
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"JOBACCOUNT_ID", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), dwType);
    // The whole 66-byte field is stored, including the zeros behind the name, so the length does
    // not depend on the name.
    EXPECT_EQ(S(Bytes(block.begin(), block.begin() + 66)), bytes);
    ASSERT_TRUE(data.Get(L"JOBACCOUNT_PW", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), dwType);
    EXPECT_EQ(S(Bytes(block.begin() + 66, block.begin() + 132)), bytes);
    // The password never reaches the log.
    EXPECT_EQ(std::wstring::npos, log.Text().find(L"xxxx"));
}

TYPED_TEST(PluginData, DefaultsStoreThePrinterDataWithoutTheUsersName)
{
    this->PreparePlugin();
    // Filled with 0x55 so that the block is not empty beforehand: a store that ran before the
    // defaults were set would pick these bytes up.
    this->Map().Serve(ctJobAccounting, Bytes(136, 0x55));
    // Setting the defaults also stores the printer data, with no separate call, and does so
    // without the user's name.
    this->m_object->SetDefaults();
    // The defaults went into the block first.
    std::vector<int> ids = this->SetIds();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), ctJobAccounting));
    PrinterData data(this->m_printer.Name());
    EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_ID"));
    EXPECT_EQ(LE16(this->Map().Word(ctJobAccounting, 132)), data.Bytes(L"JOBACCOUNT_PM"));
    EXPECT_LE(0, data.Number(L"AdvTrayOptionsSize"));
    EXPECT_LE(0, data.Number(L"EMFSpooling"));
}

// A size of 0 is written when there is no table, so that a later apply empties its table as well.
// The table value itself is not created in that case.
TYPED_TEST(PluginData, SubstitutionTableStoredOrSizeZero)
{
    this->PreparePlugin();
    this->m_object->SetFeatureData(ctSubstitutionTable, nullptr, 0);
    this->m_object->StorePrinterData(0);
    {
        PrinterData data(this->m_printer.Name());
        EXPECT_EQ(0, data.Number(L"TTFontSubTableSize"));
        EXPECT_EQ("(none)", data.Bytes(L"TTFontSubTable"));
    }
    std::string text = Utf16(std::wstring(L"Arial\0Helvetica\0\0", 17));
    Bytes table(text.begin(), text.end());
    this->m_object->SetFeatureData(ctSubstitutionTable, table.data(), static_cast<unsigned>(table.size()));
    this->m_object->StorePrinterData(0);
    PrinterData data(this->m_printer.Name());
    EXPECT_EQ(34, data.Number(L"TTFontSubTableSize"));
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"TTFontSubTable", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), dwType);
    EXPECT_EQ(text, bytes);
}

// The base writes the tray table and the switches, so its line is the last one. Failure lines are
// filtered out by OperationLines and can't disturb the comparison.
TYPED_TEST(PluginData, StoreRunsTheTrayFormsThenTheBaseLast)
{
    this->PreparePlugin();
    Bytes table = TrayEntries({ { 1, 9 } });
    this->m_object->SetFeatureData(ctAdvancedTrayOptions, table.data(), 8);
    LogCapture log;
    this->m_object->StorePrinterData(0);
    std::vector<std::wstring> lines = OperationLines(log);
    std::vector<std::wstring> expected = {
        Format(L"%s::StorePrinterData(0x%s)", this->Class(), Hex(this->m_object->GetDevModePtr()).c_str()),
        L"CDevMode::StorePrinterData()",
    };
    EXPECT_EQ(expected, lines);
    PrinterData data(this->m_printer.Name());
    EXPECT_EQ(MultiSz({ L"Tray1", L"A4", L"0" }), data.Bytes(L"TrayFormTable"));
    EXPECT_EQ(8, data.Number(L"AdvTrayOptionsSize"));
}

// The own driver's record.

namespace {

// Places one feature in the record. The table runs in rising order without gaps from byte 2 to
// 176, and the tests use that order as the expected order of sets, so new rows have to keep it.
struct UniField
{
    CapabilityType id;
    size_t offset;
    size_t size;
};

// The own driver's record as the driver reads it.
const UniField kUniFields[] = {
    { ctFinisher, 2, 2 },         { ctDuplexUnit, 4, 2 },       { ctOptionalHDD, 6, 2 },
    { ctOptionalOutputBin, 8, 2 }, { ctHighAltitude, 10, 2 },   { ctPowerSave, 12, 2 },
    { ctPrinterMemory, 14, 2 },   { ctEmulationLanguage, 16, 2 }, { ctJobAccounting, 18, 136 },
    { ctOptionalHolePunch, 154, 2 }, { ctMailBox, 156, 2 },     { ctOptionalTray, 158, 12 },
    { ctOptionalInnerOutputBin, 170, 2 }, { ctRAMDisk, 172, 2 }, { ctInternalUSBMemory, 174, 2 },
};

// Fixture for the own driver's layout. Unlike the plug-ins it defines the whole record itself, so
// one table of offsets is enough for both reading and storing.
class UniData : public DataPrinterTest
{
protected:
    typedef Mapped<CDevModeUni> Object;

    void PrepareUni(const std::string& capabilities = "<Capability ID='JobAccounting' VALUE='TRUE'/>")
    {
        Prepare(Model(capabilities));
        m_object.reset(new Object(&m_config));
        // Each feature is served as zeros in exactly the size it has in the record.
        for (const UniField& field : kUniFields)
            Map().Serve(field.id, Bytes(field.size));
        for (CapabilityType id : { ctEMFSpooling, ctStatora, ctAutoConfiguration, ctFreshline, ctAMPVCollector })
            Map().Serve(id, Word(0));
    }
    Object& Map() { return *static_cast<Object*>(m_object.get()); }

    OwnedDevMode m_object;
};

} // namespace

// Below 154 bytes nothing is read, although eight fields would fit into 153. From there on a field
// is taken when it lies completely inside: at 159 and 169 the tray block, 158 to 170, is cut off
// and skipped, and at 170 it counts. Bytes after 176 are ignored.
TEST_F(UniData, ApplyReadsTheFieldsTheRecordHoldsWhole)
{
    PrepareUni();
    const struct {
        size_t cb;
        size_t nFields;   // of the table, in order
    } cases[] = { { 153, 0 }, { 154, 9 }, { 159, 11 }, { 169, 11 }, { 170, 12 }, { 176, 15 }, { 200, 15 } };
    for (const auto& c : cases) {
        TestPrinter printer;
        m_config.m_strPrinterName = printer.Name().c_str();
        Bytes record = Pattern(c.cb, 9);
        {
            PrinterData data(printer.Name());
            // No PrinterDataSize is stored here, and the record is still read: its own length is
            // what counts.
            ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(record)));
        }
        Map().m_sets.clear();
        EXPECT_EQ(1u, m_object->ApplyPrinterData()) << c.cb;
        std::vector<int> expected;
        for (size_t i = 0; i < c.nFields; ++i)
            expected.push_back(kUniFields[i].id);
        EXPECT_EQ(expected, Map().SetIds()) << c.cb;
        for (size_t i = 0; i < c.nFields; ++i) {
            const UniField& field = kUniFields[i];
            EXPECT_EQ(Bytes(record.begin() + field.offset, record.begin() + field.offset + field.size),
                      Map().Block(field.id))
                << c.cb << " " << field.id;
        }
    }
}

// When job accounting is a document property, the printer's copy must not replace it. The other 14
// of the 15 fields are applied as usual, so the field is skipped without shifting the ones after
// it.
TEST_F(UniData, ApplyLeavesTheJobAccountingOfTheDocument)
{
    PrepareUni("<Capability ID='JobAccounting' VALUE='TRUE' DOCUMENTPROPERTY='TRUE'/>");
    {
        PrinterData data(m_printer.Name());
        ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(Pattern(176))));
    }
    m_object->ApplyPrinterData();
    std::vector<int> ids = Map().SetIds();
    EXPECT_EQ(14u, ids.size());
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctJobAccounting));
}

// Without a stored record this layout creates one of 176 bytes, starting from zeros. Bytes 0 and 1
// belong to no feature and stay zero.
TEST_F(UniData, AFirstStoreWritesZerosWhereNoFeatureIs)
{
    PrepareUni();
    Bytes expected(176);
    for (const UniField& field : kUniFields) {
        // The start value depends on the offset, so that two fields of the same size get different
        // bytes and a swap between them is noticed.
        Bytes value = Pattern(field.size, 0x81 + static_cast<unsigned>(field.offset));
        Map().Serve(field.id, value);
        std::copy(value.begin(), value.end(), expected.begin() + field.offset);
    }
    Map().Lack(ctPowerSave);   // a feature the object lacks leaves its zeros
    PutU16(expected, 12, 0);
    LogCapture log;
    // With 1 the complete job accounting block goes into the record, including the name and
    // password, so the expected record contains all 136 bytes.
    EXPECT_EQ(1u, m_object->StorePrinterData(1));
    PrinterData data(m_printer.Name());
    std::string bytes;
    DWORD dwType = 0;
    ASSERT_TRUE(data.Get(L"PrinterData", bytes, &dwType));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
    EXPECT_EQ(std::vector<size_t>(), Differences(expected, Bytes(bytes.begin(), bytes.end())));
    std::vector<std::wstring> lines = OperationLines(log);
    std::vector<std::wstring> expectedLines = {
        L"CDevModeUni::StorePrinterData(0x" + Hex(m_object->GetDevModePtr()) + L")",
        L"CDevMode::StorePrinterData()",
    };
    EXPECT_EQ(expectedLines, lines);
    EXPECT_EQ(0, data.Number(L"AdvTrayOptionsSize"));
}

// An existing record is the starting point. One of 100 bytes is extended with zeros to 176, one of
// 200 keeps its last 24 bytes, and in both cases the fields are laid over it.
TEST_F(UniData, StoreKeepsWhatNoFeatureFillsAndALongerTail)
{
    PrepareUni();
    for (size_t cb : { 100, 176, 200 }) {
        TestPrinter printer;
        m_config.m_strPrinterName = printer.Name().c_str();
        Bytes stored = Pattern(cb, 5);
        {
            PrinterData data(printer.Name());
            ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, S(stored)));
        }
        Bytes expected = stored;
        expected.resize(std::max<size_t>(cb, 176), 0);
        for (const UniField& field : kUniFields) {
            Bytes value = Pattern(field.size, 0xA0 + static_cast<unsigned>(field.offset));
            Map().Serve(field.id, value);
            if (field.id == ctJobAccounting) {
                // Without bFull only the permission and encryption words change.
                std::copy(value.begin() + 132, value.end(), expected.begin() + 150);
                // Skips the copy of the full block. Name and password, bytes 18 to 149, keep what
                // was stored, or zeros where the record had to be extended.
                continue;
            }
            std::copy(value.begin(), value.end(), expected.begin() + field.offset);
        }
        m_object->StorePrinterData(0);
        std::string bytes = PrinterData(printer.Name()).Bytes(L"PrinterData");
        EXPECT_EQ(std::vector<size_t>(), Differences(expected, Bytes(bytes.begin(), bytes.end()))) << cb;
    }
}

// Bit 0 of the configurator's flags keeps every layout away from the printer.
TEST_F(UniData, PreConfigurationTouchesNoPrinter)
{
    PrepareUni();
    // Set after m_object was built and before the other two are, so the flag has to work for
    // existing objects as well as new ones.
    m_config.SetConfigFlags(1);
    OwnedDevMode ps(new Mapped<CDevModePs>(&m_config));
    OwnedDevMode pcl(new Mapped<CDevModePcl>(&m_config));
    LogCapture log;
    for (IDevMode* p : { m_object.get(), ps.get(), pcl.get() }) {
        // The result is 0 here, while a printer that can't be opened still gives 1. A caller can
        // tell the two apart.
        EXPECT_EQ(0u, p->ApplyPrinterData());
        EXPECT_EQ(0u, p->StorePrinterData(1));
        // Setting defaults normally ends in a store, so this path has to respect the flag too.
        p->SetDefaults();
    }
    for (const std::wstring& line : Messages(log))
        EXPECT_EQ(std::wstring::npos, line.find(L"PrinterData")) << WideToUtf8(line);
    PrinterData data(m_printer.Name());
    for (const wchar_t* name : { L"PrinterData", L"AdvTrayOptionsSize", L"EMFSpooling", L"TTFontSubTableSize",
                                 L"JOBACCOUNT_PM", L"TrayFormMap" })
        EXPECT_EQ("(none)", data.Bytes(name)) << WideToUtf8(name);
    // The properties have their own key and would not show up among the names checked above.
    EXPECT_EQ("(none)", data.Bytes(L"printDuplexSupported", L"DsDriver"));
}

// The defaults of the sample package stored as each driver type lays them out.

namespace {

// Runs with the real sample files instead of a small model and once for each driver type. The
// parameter selects both the configurator's driver type and the class that NewLayout creates.
class SampleOnPrinter : public DataPrinterTest, public ::testing::WithParamInterface<LayoutType>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_printer.IsInstalled());
        // The files are in place and the driver type and options are set before AddRef. A failed
        // copy ends SetUp, and the test body is then not run.
        for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml", L"p.xml" }) {
            std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
            ASSERT_TRUE(CopyFileW(source.c_str(), m_package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
        }
        m_config.m_nDriverType = GetParam();
        m_config.m_options = { ctDuplexUnit, ctFinisher, ctOptionalTray2, ctOptionalHDD };
        ASSERT_TRUE(m_config.AddRef());
        // This fixture does not go through Prepare, so it marks itself as prepared.
        m_bPrepared = true;
        m_p = NewLayout(GetParam(), &m_config);
        ASSERT_TRUE(m_p != nullptr);
    }

    // The object's block of a feature, zeros when it has none.
    Bytes Block(CapabilityType id, size_t cb)
    {
        // Clears the buffer again when the call returns 0, so that a missing feature reads as
        // zeros whatever the call left in it. The expected records rely on this for features that
        // a driver type does not have.
        Bytes b(cb, 0);
        if (m_p->GetFeatureData(id, b.data(), static_cast<unsigned>(cb)) == 0)
            std::fill(b.begin(), b.end(), 0);
        return b;
    }
    unsigned Value(CapabilityType id) { return GetU16(Block(id, 2), 0); }

    OwnedDevMode m_p;
};

} // namespace

TEST_P(SampleOnPrinter, DefaultsLeaveThePrinterDataAsLaidOut)
{
    LayoutType type = GetParam();
    // The plug-in layouts need a record to fill. 56 bytes are the 48 before the array and 2 for
    // each of the four options set in SetUp. The own driver's layout gets none and has to create
    // its record.
    if (type != ltUni) {
        PrinterData data(m_printer.Name());
        ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", 56));
        ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, std::string(56, '\0')));
    }
    m_p->SetDefaults();
    PrinterData data(m_printer.Name());

    // The base's values: no tray table, the package's switches, the two properties.
    EXPECT_EQ(0, data.Number(L"AdvTrayOptionsSize"));
    EXPECT_EQ("(none)", data.Bytes(L"AdvTrayOptions"));
    // The PCL object has none of the switches: they are stored as 0.
    long long nOn = type == ltPcl ? 0 : 1;
    EXPECT_EQ(nOn, data.Number(L"EMFSpooling"));
    EXPECT_EQ(0, data.Number(L"StatusMonitor"));
    EXPECT_EQ(nOn, data.Number(L"AutoConfiguration"));
    EXPECT_EQ(nOn, data.Number(L"Freshline"));
    EXPECT_EQ(0, data.Number(L"AMPVCollector"));
    // The expected bytes come from the object's own answers, so the test follows the sample
    // package rather than fixing what it offers.
    EXPECT_EQ(std::string(1, m_p->IsDuplexAvailable(0) ? '\x01' : '\0'), data.Bytes(L"printDuplexSupported", L"DsDriver"));
    EXPECT_EQ(std::string(1, m_p->IsStaplerAvailable() ? '\x01' : '\0'),
              data.Bytes(L"printStaplingSupported", L"DsDriver"));
    EXPECT_EQ("(none)", data.Bytes(L"TrayFormTable"));

    Bytes job = Block(ctJobAccounting, 136);
    std::string stored = data.Bytes(L"PrinterData");
    Bytes record(stored.begin(), stored.end());
    // For the own driver the job accounting is part of the record. The separate job accounting and
    // substitution values belong to the plug-ins, so they must be absent.
    if (type == ltUni) {
        ASSERT_EQ(176u, record.size());
        Bytes expected(176, 0);
        for (const UniField& field : kUniFields) {
            if (field.id == ctJobAccounting) {
                // The defaults are stored without name and password, so of this block just the
                // words at 150 and 152 are filled in a new record.
                std::copy(job.begin() + 132, job.end(), expected.begin() + 150);
                continue;
            }
            Bytes block = Block(field.id, field.size);
            std::copy(block.begin(), block.end(), expected.begin() + field.offset);
        }
        EXPECT_EQ(std::vector<size_t>(), Differences(expected, record));
        EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_PM"));
        EXPECT_EQ("(none)", data.Bytes(L"TTFontSubTableSize"));
        return;
    }

    // The system driver's record: its option array and, for PostScript, its fields.
    ASSERT_EQ(56u, record.size());
    Bytes expected(56, 0);
    PutU32(expected, 44, 4);
    PutU16(expected, 48, Value(ctDuplexUnit));
    int nFinisher = m_config.GetOptionIndex(ctFinisher, static_cast<unsigned short>(Value(ctFinisher)));
    // The position is -1 when the value matches no option. The mask turns that into the 0xFFFF
    // that a 16-bit entry holds.
    PutU16(expected, 50, static_cast<unsigned>(nFinisher) & 0xFFFF);
    bool bTray2 = m_config.GetEnabledCapability(ctOptionalTray2) != nullptr;
    // OptionalTray2 is the first tray in the block and has word 1, at byte 2. A tray that is not
    // enabled is stored as 0, whatever the block contains.
    PutU16(expected, 52, bTray2 ? GetU16(Block(ctOptionalTray, 12), 2) : 0);
    PutU16(expected, 54, Value(ctOptionalHDD));
    if (type == ltPs) {
        PutU32(expected, 4, 0x80);   // SendCTRLDAfter only
        PutU32(expected, 8, GetU32(Block(ctAvailableMemory, 8), 0));
        PutU16(expected, 12, 0);     // JobTimeout
        PutU16(expected, 16, 300);   // WaitTimeout
        PutU16(expected, 20, 100);   // MinFontSize
        PutU16(expected, 22, 600);   // MaxFontSize
        PutU16(expected, 38, Value(ctOutputProtocol));
        EXPECT_EQ(static_cast<long long>(GetU32(expected, 8)), data.Number(L"FreeMem"));
        EXPECT_EQ(static_cast<long long>(GetU16(expected, 38)), data.Number(L"Protocol"));
    }
    EXPECT_EQ(std::vector<size_t>(), Differences(expected, record));
    // Built from the expected record, so the string and the option array are held to the same four
    // numbers.
    std::string keywords = "KW" + std::to_string(GetU16(expected, 48)) + ";" + std::to_string(GetU16(expected, 50)) +
                           ";" + std::to_string(GetU16(expected, 52)) + ";" + std::to_string(GetU16(expected, 54)) + ";";
    EXPECT_EQ(keywords, data.Bytes(L"FeatureKeyword"));
    EXPECT_EQ(static_cast<long long>(keywords.size()), data.Number(L"FeatureKeywordSize"));

    // Job accounting without the user's name and password; the substitution table.
    EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_ID"));
    EXPECT_EQ("(none)", data.Bytes(L"JOBACCOUNT_PW"));
    EXPECT_EQ(LE16(GetU16(job, 132)), data.Bytes(L"JOBACCOUNT_PM"));
    EXPECT_EQ(LE16(GetU16(job, 134)), data.Bytes(L"JOBACCOUNT_EC"));
    Bytes table(m_p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    m_p->GetFeatureData(ctSubstitutionTable, table.data(), static_cast<unsigned>(table.size()));
    EXPECT_EQ(static_cast<long long>(table.size()), data.Number(L"TTFontSubTableSize"));
    // An empty table goes with a size of 0 and no value at all, so "(none)" is expected instead of
    // an empty string.
    EXPECT_EQ(table.empty() ? std::string("(none)") : S(table), data.Bytes(L"TTFontSubTable"));
}

INSTANTIATE_TEST_SUITE_P(Types, SampleOnPrinter, ::testing::Values(ltUni, ltPs, ltPcl),
                         [](const ::testing::TestParamInfo<LayoutType>& info) {
                             // The names become part of the test names, so they must be unique and
                             // consist of letters, digits or underscores.
                             return std::string(info.param == ltUni ? "Own" : info.param == ltPs ? "Ps" : "Pcl");
                         });
