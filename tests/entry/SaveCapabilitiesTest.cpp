// Saving the edited configuration: the file written from three DEVMODE objects (small
// doubles serving feature blocks from a map) and the locks of a configurator, its
// replacement of the previous file, and the file read back by the administrator-settings
// export and by a configurator.
#include "entry/AdminExport.h"
#include "entry/PreConfigPackage.h"

#include "configurator/Configurator.h"
#include "devmode/IDevMode.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/FileReplace.h"
#include "model/Capability.h"

#include "EntryTestSupport.h"
#include "FakeConfigurator.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

::testing::Environment* const g_tempEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnTempEnvironment(L"zep_save"));

// A DEVMODE object that holds the feature blocks of its map and nothing else.
class MapDevMode final : public IDevMode
{
public:
    // The block of id: the 16-bit words, little-endian, padded with zeros to cb bytes.
    void Words(CapabilityType id, unsigned int cb, std::initializer_list<unsigned int> words)
    {
        // The string has exactly cb bytes and the loop does not grow it, so the words given must
        // fit: at most cb / 2 of them. A longer block, such as 72 bytes from three words, keeps
        // zeros after the sixth byte.
        std::string block(cb, '\0');
        size_t i = 0;
        for (unsigned int w : words) {
            // Low byte first, the layout a WORD has in memory on Windows: 0x4142 becomes 0x42 and
            // then 0x41.
            block[i++] = static_cast<char>(w & 0xFF);
            block[i++] = static_cast<char>((w >> 8) & 0xFF);
        }
        // A second call for the same id replaces the block, which lets a case call Sheet::Same
        // first and then change only one of the three objects.
        m_blocks[id] = block;
    }

    // Gives the stored size, or 0 for an id that was never set. The bytes are copied only when the
    // whole block fits in cb, so a 4-byte Copies block asked for with a 2-byte buffer returns 4
    // and leaves the buffer alone. The case about a block of another size depends on that.
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        auto it = m_blocks.find(id);
        if (it == m_blocks.end())
            return 0;
        unsigned int n = static_cast<unsigned int>(it->second.size());
        if (pData != nullptr && cb >= n)
            std::memcpy(pData, it->second.data(), n);
        return n;
    }
    // The table has a case that sets this on the input object alone, to show that its answer
    // decides which duplex block is saved.
    CapabilityType GetDuplexFeatureId() override { return m_duplex; }

    // From here to Release the overrides are there only because the interface demands them. They
    // give fixed answers and do not touch the map, so a save that came to depend on one of them
    // would need a real answer here.
    unsigned int GetDevMode(DEVMODEW*, unsigned int) override { return 0; }
    unsigned int SetDevMode(const DEVMODEW*) override { return 0; }
    unsigned int CopyFrom(IDevMode*) override { return 0; }
    IDevMode* Clone(IDevMode*) override { return nullptr; }
    DEVMODEW* GetDevModePtr() override { return nullptr; }
    void SetReadOnly(unsigned int) override {}
    void SetReference(IDevMode*) override {}
    unsigned int GetSize() override { return 220; }
    unsigned int GetFeatureState(CapabilityType, CSimpleArrayEx<FeatureReason>*) override { return 0; }
    unsigned int TestFeatureValue(CapabilityType, unsigned long long, IList*) override { return 0; }
    unsigned int SetFeatureData(CapabilityType, void*, unsigned int) override { return 0; }
    unsigned int GetAvailableItems(CapabilityType, CSimpleArrayEx<__int64>*) override { return 0; }
    unsigned int ApplyPrinterData() override { return 0; }
    unsigned int StorePrinterData(unsigned char) override { return 0; }
    unsigned int ApplyDocumentData() override { return 0; }
    unsigned int StoreDocumentData(IDriverOptions*) override { return 0; }
    void ApplyDeviceOptions(const DeviceOptions*) override {}
    void GetDeviceOptions(DeviceOptions*) override {}
    void SetDefaults() override {}
    unsigned int GetAffectedFeatures(IList*, CapabilityType, IDevMode*) override { return 0; }
    unsigned int Validate(IList*, IList*, IList*, IList*, IDevMode*, unsigned int, void*) override { return 0; }
    unsigned int ValidateEx(BOOL) override { return 0; }
    unsigned int GetStatus() override { return 0; }
    unsigned int DumpDifferences(const DEVMODEW*, WCHAR*, unsigned int) override { return 0; }
    unsigned int GetColorLevel(CapabilityType, const unsigned short*, unsigned short*) override { return 0; }
    unsigned int SetColorLevel(CapabilityType, unsigned short*, unsigned short) override { return 0; }
    unsigned int IsDuplexUnitAbsent() override { return 0; }
    unsigned int IsDuplexOn(unsigned int) override { return 0; }
    unsigned int IsColorMode() override { return 0; }
    unsigned int IsDuplexAvailable(unsigned int) override { return 0; }
    unsigned int IsStaplerAvailable() override { return 0; }
    unsigned int IsBookletLayout() override { return 0; }
    unsigned int IsNupLayout() override { return 0; }
    unsigned int IsPosterLayout() override { return 0; }
    unsigned int IsNormalLayout() override { return 0; }
    unsigned int GetScalingPaper(unsigned short*) override { return 0; }
    unsigned int IsScaled() override { return 0; }
    unsigned int IsRotated() override { return 0; }
    unsigned int IsEcoPrintingEnabled() override { return 0; }
    unsigned int GetEcoPrintingPreview() override { return 0; }
    unsigned int UpdateAppName() override { return 0; }
    unsigned int IsFeatureLocked(CapabilityType) override { return 0; }
    void* FindTrayOption(unsigned short) override { return nullptr; }
    unsigned int CheckCRC() override { return 0; }
    void SetCRC(unsigned int) override {}
    unsigned int GetCRC() override { return 0; }
    unsigned char GetLockedFeatures() override { return 0; }
    unsigned int GetDefaultSize() override { return 0; }
    unsigned int GetRequiredSize(const DEVMODEW*) override { return 0; }
    void Release(unsigned int) override {}

    std::map<CapabilityType, std::string> m_blocks;
    CapabilityType m_duplex = ctDuplex;
};

// The three objects of one save: what the sheet got, what it gave back, the model's.
struct Sheet
{
    // All three start with empty maps, so a feature that a test does not mention is absent
    // everywhere, compares as equal and yields no item.
    MapDevMode input, output, defaults;
    // The same block in all three, then output's own.
    void Same(CapabilityType id, unsigned int cb, std::initializer_list<unsigned int> words)
    {
        input.Words(id, cb, words);
        output.Words(id, cb, words);
        defaults.Words(id, cb, words);
    }
};

// The length is passed along, so the comparison covers the full CString and does not stop at an
// embedded null.
std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

// Shapes of the configuration file are written with these.
std::wstring Locks(std::initializer_list<const wchar_t*> names)
{
    // The separator is added before each name except the first. Duplex and Stapler give
    // "Capability[ID=Duplex,LOCK=TRUE],Capability[ID=Stapler,LOCK=TRUE]", in the order of the
    // arguments, so the order of the locks in the file is checked too.
    std::wstring out;
    for (const wchar_t* n : names)
        out += (out.empty() ? L"" : L",") + std::wstring(L"Capability[ID=") + n + L",LOCK=TRUE]";
    return out;
}
std::wstring Items(const std::wstring& items)
{
    // Square brackets hold attributes and round ones hold child elements, the notation that
    // FileShape's result is compared with.
    return L"Capability[ID=DefaultDEVMODE](Items(" + items + L"))";
}
std::wstring Item(const wchar_t* id, const wchar_t* value)
{
    return std::wstring(L"Item[ID=") + id + L",VALUE=" + value + L"]";
}
std::wstring ModelOf(const std::wstring& capabilities)
{
    return L"Model(Capabilities(" + capabilities + L"))";
}

// One lock and one default. No expected shape has this Copies item again, which shows that a save
// builds the file anew and does not merge it with the old one.
const char kPreviousWithDuplexLock[] =
    "<?xml version=\"1.0\"?><Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"TRUE\"/>"
    "<Capability ID=\"DefaultDEVMODE\"><Items><Item ID=\"Copies\" VALUE=\"3\"/></Items></Capability>"
    "</Capabilities></Model>";
// A LOCK of "FALSE" counts as no lock: deleting this file is not reported as a change, while
// deleting the one above is.
const char kPreviousWithoutLocks[] =
    "<Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"FALSE\"/></Capabilities></Model>";
// Stapler stands before Duplex here, the reverse of the order a save writes, so that comparing the
// locks as a sequence instead of a set would fail a case.
const char kPreviousTwoLocks[] =
    "<Model><Capabilities><Capability ID=\"Stapler\" LOCK=\"TRUE\"/><Capability ID=\"Duplex\" LOCK=\"TRUE\"/>"
    "</Capabilities></Model>";

// The fixture owns the capabilities in m_config.m_enabled through raw pointers: Enable creates
// them, and both the destructor and the table test delete them. Whoever empties the list must
// delete its entries first.
class SaveCapabilities : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, not of this list. m_path asks m_dir for
    // a name, so m_dir has to stay declared before it, and m_com comes first so that COM is up
    // before the package exists and goes down last.
    SaveCapabilities() : m_com(COINIT_APARTMENTTHREADED), m_package(L"C:\\pkg\\zsavec.xml", false), m_path(m_dir.File(L"zsavecf.xml")) {}
    ~SaveCapabilities() override
    {
        for (CCapability* p : m_config.m_enabled)
            delete p;
    }

    // A capability of the configurator with its "LOCK" parameter (none when null).
    void Enable(const wchar_t* id, const wchar_t* lock)
    {
        // The parameters are handed to the capability, and the fixture later deletes only the
        // capability. "ID" is added as a parameter as well as being given to the constructor.
        CCapability* p = new CCapability(id);
        p->Add(new CParameter(L"ID", id));
        if (lock != nullptr)
            p->Add(new CParameter(L"LOCK", lock));
        m_config.m_enabled.push_back(p);
    }

    // The result says whether the settings changed, not whether a file was written: a save that
    // writes a file with the same locks and untouched defaults gives false. A refused or failed
    // save gives false too, so tests of failures also look at the file and the log.
    bool Save(Sheet& sheet, const CLockableSet& locks, const std::wstring& path)
    {
        return m_package.SaveCapabilities(&m_config, &sheet.input, &sheet.output, &sheet.defaults, locks, path.c_str());
    }

    // The files of the test's folder.
    std::set<std::wstring> Files() const { return RelativeFiles(m_dir.Path()); }

    // Declared first, hence destroyed last, after the package and the configurator.
    ComScope m_com;
    CPreConfigPackage m_package;
    FakeConfigurator m_config;
    TempDir m_dir;
    std::wstring m_path;
};

// ---- the table of cases ----------------------------------------------------------------

struct SaveCase
{
    const char* what;
    std::function<void(Sheet&)> edit;                      // the three objects' blocks
    // A lock reaches the file only if its feature is in this set and the configurator's LOCK is
    // exactly "TRUE". With Stapler "true", ColorMode "TRUE" and a Quality "TRUE" that is not in
    // the set, only ColorMode is written.
    std::vector<CapabilityType> lockable;                  // the lockable set
    std::vector<std::pair<const wchar_t*, const wchar_t*>> enabled;   // capability, its LOCK
    // Written to the target path as it stands, so it may also be XML that does not parse.
    const char* previous;                                  // the file before; null: none
    // True when the set of locks differs from the previous file's or when output differs from
    // input. A difference from the defaults alone does not count.
    bool bChanged;
    // The text FileShape gives, "(no file)" when nothing is left at the path.
    std::wstring shape;                                    // the file after
};

// Two comparisons run through the rows: output against defaults decides what is written, and
// output against input decides whether there was a change. A row that sets only output therefore
// tests both at once, since the absent blocks of the other two read as zeros.
std::vector<SaveCase> SaveCases()
{
    // Some rows rest on how words join. Available memory takes its first two words as one 32-bit
    // number: 0 and 0x8000 make 0x80000000, printed signed as -2147483648, and the two 0xFFFF
    // words after it do not show. In the layout row the word 0x100 gives TRUE, so a flag is on for
    // any non-zero value and not just for 1.
    return {
        { "nothing locked or changed, no locks before: the old file goes, nothing changed",
          [](Sheet& s) { s.Same(ctCopies, 2, { 1 }); }, {}, {}, kPreviousWithoutLocks, false, L"(no file)" },
        { "nothing locked or changed, a lock before: the old file goes, a change",
          [](Sheet&) {}, {}, {}, kPreviousWithDuplexLock, true, L"(no file)" },
        { "only locks: no default-settings capability",
          [](Sheet&) {}, { ctDuplex, ctStapler }, { { L"Stapler", L"TRUE" }, { L"Duplex", L"TRUE" } }, nullptr, true,
          ModelOf(Locks({ L"Duplex", L"Stapler" })) },
        { "a lock the model switched off, one not lockable and one not exactly TRUE are not written",
          [](Sheet&) {}, { ctDuplex, ctStapler, ctColorMode },
          { { L"Stapler", L"true" }, { L"ColorMode", L"TRUE" }, { L"Quality", L"TRUE" } }, nullptr, true,
          ModelOf(Locks({ L"ColorMode" })) },
        { "the same locks in another order are no change",
          [](Sheet&) {}, { ctDuplex, ctStapler }, { { L"Duplex", L"TRUE" }, { L"Stapler", L"TRUE" } },
          kPreviousTwoLocks, false, ModelOf(Locks({ L"Duplex", L"Stapler" })) },
        { "one lock fewer is a change",
          [](Sheet&) {}, { ctDuplex, ctStapler }, { { L"Duplex", L"TRUE" }, { L"Stapler", L"FALSE" } },
          kPreviousTwoLocks, true, ModelOf(Locks({ L"Duplex" })) },
        { "a default the sheet left but that differs from the model's is written and no change",
          [](Sheet& s) {
              // Input and output are both 1, so nothing changed, but the defaults hold 0, so the
              // item must still be written. Leaving it out would lose a setting saved earlier.
              s.input.Words(ctCollate, 2, { 1 });
              s.output.Words(ctCollate, 2, { 1 });
              s.defaults.Words(ctCollate, 2, { 0 });
          },
          { ctDuplex }, { { L"Duplex", L"TRUE" } }, kPreviousWithDuplexLock, false,
          ModelOf(Locks({ L"Duplex" }) + L"," + Items(Item(L"Collate", L"1"))) },
        { "a default the sheet changed back to the model's is a change and not written",
          [](Sheet& s) {
              // The reverse of the row above: 3 became 1, which is a change, but 1 is also the
              // default, so no item is needed and only the lock remains.
              s.input.Words(ctCopies, 2, { 3 });
              s.output.Words(ctCopies, 2, { 1 });
              s.defaults.Words(ctCopies, 2, { 1 });
          },
          { ctDuplex }, { { L"Duplex", L"TRUE" } }, kPreviousWithDuplexLock, true, ModelOf(Locks({ L"Duplex" })) },
        { "items in the order of the feature table, words as unsigned decimals",
          [](Sheet& s) {
              // The blocks are set in a mixed order on purpose, and the expected items follow the
              // table. 0x8001 must come out as 32769 and not as a negative number. The second
              // words of ColorMode and Quality, 0x1234 and 0xFFFF, must not appear.
              s.output.Words(ctEcoPrintingPreview, 2, { 1 });
              s.output.Words(ctCopies, 2, { 65535 });
              s.output.Words(ctTemperature, 2, { 7 });
              s.output.Words(ctCollate, 2, { 1 });
              s.output.Words(ctCMS40, 2, { 40 });
              s.output.Words(ctCMS01, 2, { 0x8001 });
              s.output.Words(ctColorMode, 4, { 2, 0x1234 });
              s.output.Words(ctQuality, 4, { 600, 0xFFFF });
              s.output.Words(ctOptionalTray, 12, { 3, 9, 9, 9, 9, 9 });
              s.output.Words(ctOrientation, 6, { 2, 5, 5 });
          },
          {}, {}, nullptr, true,
          ModelOf(Items(Item(L"CMS01", L"32769") + L"," + Item(L"CMS40", L"40") + L"," + Item(L"Collate", L"1") + L"," +
                        Item(L"Temperature", L"7") + L"," + Item(L"Copies", L"65535") + L"," +
                        Item(L"EcoPrintingPreview", L"1") + L"," + Item(L"ColorMode", L"2") + L"," +
                        Item(L"Quality", L"600") + L"," + Item(L"OptionalTray", L"3") + L"," +
                        Item(L"Orientation", L"2"))) },
        { "a Stapler whose high word alone differs writes both words",
          [](Sheet& s) {
              // The low word is 1 on all sides and only the position goes from 2 to 3. The block
              // is compared as a whole, so Stapler is written along with StaplePosition.
              s.Same(ctStapler, 4, { 1, 2 });
              s.output.Words(ctStapler, 4, { 1, 3 });
          },
          {}, {}, nullptr, true, ModelOf(Items(Item(L"Stapler", L"1") + L"," + Item(L"StaplePosition", L"3"))) },
        { "hole punching and its position",
          [](Sheet& s) { s.output.Words(ctHolePunching, 4, { 0, 4 }); }, {}, {}, nullptr, true,
          ModelOf(Items(Item(L"HolePunching", L"0") + L"," + Item(L"HolePunchingPosition", L"4"))) },
        { "the duplex feature is the one the input object names",
          [](Sheet& s) {
              // Output holds a block for both duplex features, but input names DuplexManual, so
              // the differing ctDuplex block is passed over. Only the first word, 2, is written
              // and 0x7777 is not.
              s.input.m_duplex = ctDuplexManual;
              s.output.Words(ctDuplex, 4, { 1 });
              s.output.Words(ctDuplexManual, 4, { 2, 0x7777 });
          },
          {}, {}, nullptr, true, ModelOf(Items(Item(L"DuplexManual", L"2"))) },
        { "a paper block that differs after its first word writes the default paper",
          [](Sheet& s) {
              // Only the third word differs, 2970 against 2971, yet that is enough to write the
              // item. Its value is the first word, 9, which is the same in all three objects.
              s.Same(ctPaperSize, 72, { 9, 2100, 2970 });
              s.output.Words(ctPaperSize, 72, { 9, 2100, 2971 });
          },
          {}, {}, nullptr, true, ModelOf(Items(Item(L"PaperSize", L"9"))) },
        { "the layout item carries its ten attributes",
          [](Sheet& s) { s.output.Words(ctLayoutOptions, 30, { 3, 2, 1, 4, 9, 5, 6, 8, 0, 12, 0x100 }); }, {}, {},
          nullptr, true,
          ModelOf(Items(L"Item[ID=LayoutOptions,VALUE=3,NUPCOUNT=2,NUPBORDER=1,NUPLAYOUT=4,POSTERCOUNT=9,"
                        L"POSTEROVERLAP=5,FOLDMETHOD=6,BOOKLETSHEETSPERSET=8,NONREDUCEDBOOKLET=FALSE,"
                        L"BOOKLETGUTTER=12,BOOKLETRIGHTPAGE=TRUE]")) },
        { "available memory with bit 31 alone is a negative decimal",
          [](Sheet& s) { s.output.Words(ctAvailableMemory, 8, { 0, 0x8000, 0xFFFF, 0xFFFF }); }, {}, {}, nullptr,
          true, ModelOf(Items(Item(L"AvailableMemory", L"-2147483648"))) },
        { "colour matching writes five items from its words",
          [](Sheet& s) { s.output.Words(ctAdjustmentColorMatching, 82, { 4, 1, 2, 3, 5, 6 }); }, {}, {}, nullptr,
          true,
          ModelOf(Items(Item(L"AdjustmentColorMatching", L"4") + L"," + Item(L"ICMSetting", L"1") + L"," +
                        Item(L"RGBColor", L"2") + L"," + Item(L"RegionalTable", L"3") + L"," +
                        Item(L"ICMMethod", L"5"))) },
        { "a block of another size than the table's reads as zeros",
          [](Sheet& s) { s.output.Words(ctCopies, 4, { 2 }); }, {}, {}, nullptr, false, L"(no file)" },
        { "a previous file that does not parse has no locks",
          [](Sheet&) {}, { ctDuplex }, { { L"Duplex", L"TRUE" } }, "<Model><Capabilities>", true,
          ModelOf(Locks({ L"Duplex" })) },
    };
}

TEST_F(SaveCapabilities, WritesTheTableOfCases)
{
    for (const SaveCase& c : SaveCases()) {
        // Adds the case's description to each failure below, since all the cases share the same
        // lines.
        SCOPED_TRACE(c.what);
        Sheet sheet;
        c.edit(sheet);
        // The fixture lives through the whole loop, so the capabilities of the case before must
        // go, or their locks would leak into this one.
        for (CCapability* p : m_config.m_enabled)
            delete p;
        m_config.m_enabled.clear();
        for (const auto& e : c.enabled)
            Enable(e.first, e.second);
        // Locks come out in the order of this set and not in that of enabling: one case enables
        // Stapler before Duplex and still expects Duplex first.
        CLockableSet locks(c.lockable.begin(), c.lockable.end());
        // Clears what the previous case left. The call fails when there is no file, which is fine,
        // so its result is not looked at.
        DeleteFileW(m_path.c_str());
        if (c.previous != nullptr) {
            ASSERT_TRUE(WriteFileBytes(m_path, c.previous));
        }

        // The save has to come before the two checks below, which look at what it left on disk.
        EXPECT_EQ(c.bChanged, Save(sheet, locks, m_path));
        EXPECT_EQ(c.shape, FileShape(m_path));
        // Once the target itself is taken out, anything that remains is a temporary file the save
        // failed to remove.
        std::set<std::wstring> files = Files();
        files.erase(L"zsavecf.xml");
        // The message is evaluated only when the check fails, so begin() is dereferenced only when
        // the set has an element.
        EXPECT_TRUE(files.empty()) << "left beside the file: " << WideToUtf8(*files.begin());
    }
}

TEST_F(SaveCapabilities, TheFileIsUtf8XmlOfTheDomService)
{
    Sheet sheet;
    sheet.output.Words(ctCopies, 2, { 2 });
    ASSERT_TRUE(Save(sheet, {}, m_path));
    // The raw bytes are searched because FileShape shows only the parsed structure. Finding the
    // item as consecutive single bytes rules out UTF-16, and it also fixes the quotes and the
    // self-closed tag.
    std::string bytes = ReadFileBytes(m_path);
    EXPECT_NE(std::string::npos, bytes.find("<Item ID=\"Copies\" VALUE=\"2\"/>")) << bytes;
}

TEST_F(SaveCapabilities, WithoutAPathNothingIsReadOrWritten)
{
    ASSERT_TRUE(WriteFileBytes(m_path, kPreviousWithDuplexLock));
    Enable(L"Duplex", L"TRUE");
    Sheet sheet;
    // The lock alone is a change: there is no file to compare with.
    EXPECT_TRUE(m_package.SaveCapabilities(&m_config, &sheet.input, &sheet.output, &sheet.defaults, { ctDuplex },
                                           CString()));
    // The save was not told of this file, so it must still hold its old bytes. Its Duplex lock
    // equals the enabled one, so the save would have reported no change had it read the file.
    EXPECT_EQ(kPreviousWithDuplexLock, ReadFileBytes(m_path));
    // Nothing locked and a default that differs but was not changed: no change.
    sheet.Same(ctCopies, 2, { 5 });
    // Input and output are both 5 and the model has 1: there is an item to write, but the user
    // changed nothing.
    sheet.defaults.Words(ctCopies, 2, { 1 });
    EXPECT_FALSE(m_package.SaveCapabilities(&m_config, &sheet.input, &sheet.output, &sheet.defaults, {}, CString()));
    // Now output is 6 against an input of 5, and that alone turns the answer to true.
    sheet.output.Words(ctCopies, 2, { 6 });
    EXPECT_TRUE(m_package.SaveCapabilities(&m_config, &sheet.input, &sheet.output, &sheet.defaults, {}, CString()));
    // The file written at the start is still the only one, so the three saves created nothing in
    // the folder.
    EXPECT_EQ(std::set<std::wstring>{ L"zsavecf.xml" }, Files());
}

TEST_F(SaveCapabilities, AMissingObjectOrConfiguratorIsRefused)
{
    ASSERT_TRUE(WriteFileBytes(m_path, kPreviousWithDuplexLock));
    Sheet sheet;
    // A real difference, so that a false below comes from the missing argument and not from having
    // nothing to save.
    sheet.output.Words(ctCopies, 2, { 2 });
    CString path(m_path.c_str());
    // Each call leaves out one of the four pointers and passes the rest, so every null check is
    // tested on its own.
    EXPECT_FALSE(m_package.SaveCapabilities(nullptr, &sheet.input, &sheet.output, &sheet.defaults, {}, path));
    EXPECT_FALSE(m_package.SaveCapabilities(&m_config, nullptr, &sheet.output, &sheet.defaults, {}, path));
    EXPECT_FALSE(m_package.SaveCapabilities(&m_config, &sheet.input, nullptr, &sheet.defaults, {}, path));
    EXPECT_FALSE(m_package.SaveCapabilities(&m_config, &sheet.input, &sheet.output, nullptr, {}, path));
    EXPECT_EQ(kPreviousWithDuplexLock, ReadFileBytes(m_path));
}

// ---- failures keep the old file ----------------------------------------------------------

BOOL WINAPI RefuseReplace(LPCWSTR, LPCWSTR, DWORD)
{
    // The caller reads the reason through GetLastError, and the log is expected to carry the
    // system's text for it, so the code has to be set before FALSE is returned.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Puts RefuseReplace in place of the global replace function for the length of a scope. The
// pointer is shared by the whole process, so it must be put back even when a check leaves the
// scope early.
class ReplaceRefused
{
public:
    // The initialiser saves the old pointer before the body overwrites it.
    ReplaceRefused() : m_pfnOld(g_pfnReplaceFile) { g_pfnReplaceFile = RefuseReplace; }
    ~ReplaceRefused() { g_pfnReplaceFile = m_pfnOld; }

private:
    decltype(g_pfnReplaceFile) m_pfnOld;
};

// Both parts must be in one and the same line. Finding them in two different lines is not enough.
bool HasLineWith(const std::vector<std::wstring>& lines, const std::wstring& a, const std::wstring& b)
{
    for (const std::wstring& l : lines)
        if (l.find(a) != std::wstring::npos && l.find(b) != std::wstring::npos)
            return true;
    return false;
}

bool HasLineWith(const std::vector<std::wstring>& lines, const std::wstring& a)
{
    // Searching for the same text twice makes the second condition agree with the first.
    return HasLineWith(lines, a, a);
}

TEST_F(SaveCapabilities, AFailedReplaceKeepsTheOldFileAndRemovesTheNewOne)
{
    ASSERT_TRUE(WriteFileBytes(m_path, kPreviousWithDuplexLock));
    Sheet sheet;
    sheet.output.Words(ctCopies, 2, { 2 });
    LogCapture log;
    {
        // The inner scope ends the refusal before the file and the log are checked.
        ReplaceRefused refused;
        EXPECT_FALSE(Save(sheet, {}, m_path));
    }
    EXPECT_EQ(kPreviousWithDuplexLock, ReadFileBytes(m_path));
    // The new file is written beside the target before the replace, so a failed replace must also
    // delete it.
    EXPECT_EQ(std::set<std::wstring>{ L"zsavecf.xml" }, Files());
    // The last text looked for in these lines lacks its first letter, so that both "Access" and
    // "access" match.
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLineWith(lines, L"can't write \"" + m_path + L"\"")) << WideToUtf8(log.Text());
    EXPECT_TRUE(HasLineWith(lines, L"\"" + m_path + L"\" is kept as it was: the replace failed")) << WideToUtf8(log.Text());
    // The system's text of the error follows.
    EXPECT_TRUE(HasLineWith(lines, L"ccess")) << WideToUtf8(log.Text());
}

TEST_F(SaveCapabilities, AFileThatCannotBeWrittenOrDeletedIsKept)
{
    // This sheet has something to write and serves the first and the last part. The middle part
    // uses an empty one, which leads to deleting the file instead.
    Sheet sheet;
    sheet.output.Words(ctCopies, 2, { 2 });
    // No such folder: the new file cannot be written beside the target.
    std::wstring missing = m_dir.File(L"no such folder\\zsavecf.xml");
    {
        // Each part has its own capture, so a line logged by an earlier part cannot satisfy a
        // later check.
        LogCapture log;
        EXPECT_FALSE(Save(sheet, {}, missing));
        EXPECT_TRUE(HasLineWith(log.Lines(), L"can't write \"" + missing)) << WideToUtf8(log.Text());
    }
    // The missing folder was not created, and no temporary file ended up in the test's folder.
    EXPECT_TRUE(Files().empty());

    // Nothing to write, and the old file is read-only: it stays, and so does its content.
    ASSERT_TRUE(WriteFileBytes(m_path, kPreviousWithDuplexLock));
    // Windows refuses to delete a file with this attribute, which makes the deletion below fail.
    ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    Sheet unchanged;
    {
        LogCapture log;
        // The same input gives true in the table, where dropping the old Duplex lock is a change.
        // Here the old file could not be deleted, the lock is still in force, and the answer is
        // false.
        EXPECT_FALSE(Save(unchanged, {}, m_path));
        EXPECT_TRUE(HasLineWith(log.Lines(), L"can't delete \"" + m_path + L"\"")) << WideToUtf8(log.Text());
    }
    EXPECT_EQ(kPreviousWithDuplexLock, ReadFileBytes(m_path));

    // Something to write, and the old file is read-only: it is not replaced either (the
    // spooler's platform refuses that; the one under test would rename over it).
    {
        LogCapture log;
        EXPECT_FALSE(Save(sheet, {}, m_path));
        EXPECT_TRUE(HasLineWith(log.Lines(), L"can't write \"" + m_path + L"\"")) << WideToUtf8(log.Text());
        EXPECT_TRUE(HasLineWith(log.Lines(), L"\"" + m_path + L"\" is kept as it was: the replace of a read-only file"))
            << WideToUtf8(log.Text());
    }
    // Checked before the attribute is taken off: a failed save must not leave the target writable.
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(m_path.c_str()) & FILE_ATTRIBUTE_READONLY);
    // A read-only file cannot be deleted, so the attribute is removed before the test ends.
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(kPreviousWithDuplexLock, ReadFileBytes(m_path));
    EXPECT_EQ(std::set<std::wstring>{ L"zsavecf.xml" }, Files());
}

// ---- the helpers -------------------------------------------------------------------------

TEST(SaveCapabilitiesHelpers, FormatValueAndBool)
{
    // The value is printed as a signed 32-bit number: all bits set give -1, while the largest
    // word, 65535, stays positive. Plain words therefore never show a minus sign.
    EXPECT_EQ(L"0", Text(CPreConfigPackage::FormatValue(0)));
    EXPECT_EQ(L"65535", Text(CPreConfigPackage::FormatValue(0xFFFF)));
    EXPECT_EQ(L"-1", Text(CPreConfigPackage::FormatValue(0xFFFFFFFFu)));
    // The low word of 0x10000 is zero, so this fails if the value is cut to 16 bits before the
    // test.
    EXPECT_EQ(L"TRUE", Text(CPreConfigPackage::FormatBool(0x10000)));
    EXPECT_EQ(L"TRUE", Text(CPreConfigPackage::FormatBool(1)));
    EXPECT_EQ(L"FALSE", Text(CPreConfigPackage::FormatBool(0)));
}

TEST(SaveCapabilitiesHelpers, WordFeatureTable)
{
    // The order matters as much as the values, because a save writes the items in the order of
    // this table. Moving a row changes the files. The last of the 67 entries is zero.
    const int expected[67] = { 12,  50,  182, 10,  11,  25,  20,  18,  19,  108, 109, 110, 111, 135,
                               41,  17,  27,  32,  112, 113, 117, 114, 115, 116, 118, 119, 55,  14,
                               7,   45,  101, 37,  8,   26,  144, 103, 52,  22,  31,  48,  39,  40,
                               51,  100, 46,  98,  21,  122, 107, 104, 54,  126, 130, 125, 127, 138,
                               137, 140, 141, 128, 153, 154, 155, 156, 152, 147, 0 };
    // EXPECT rather than ASSERT, so one run reports every row that differs.
    for (int i = 0; i < 67; ++i)
        EXPECT_EQ(expected[i], static_cast<int>(g_WordFeatureIds[i])) << "row " << i;
}

TEST(SaveCapabilitiesHelpers, CompareFeatureRecordCopiesOutputOnlyWhenItDiffersFromTheDefaults)
{
    Sheet s;
    // Equal on all sides: the result is true, meaning that there is nothing to write.
    s.Same(ctPaperSize, 72, { 9, 1, 2 });
    bool bChanged = false;
    BYTE record[72];
    // A filling that none of the blocks begins with, so that the check of record[0] can tell
    // whether the buffer was written to.
    std::memset(record, 0xCD, sizeof record);
    EXPECT_TRUE(CompareFeatureRecord<72>(&s.input, &s.output, &s.defaults, ctPaperSize, record, bChanged));
    EXPECT_FALSE(bChanged);
    EXPECT_EQ(0xCD, record[0]);

    // Only the last of the 36 words differs from the defaults. That shows the comparison reaches
    // the end of the block, and as the word fills bytes 70 and 71, that the copy does too.
    s.output.Words(ctPaperSize, 72, { 9, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4142 });
    EXPECT_FALSE(CompareFeatureRecord<72>(&s.input, &s.output, &s.defaults, ctPaperSize, record, bChanged));
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(9, record[0]);
    EXPECT_EQ(0x42, record[70]);
    EXPECT_EQ(0x41, record[71]);

    // The flag stays set; input and output alike leave it so.
    s.input.m_blocks = s.output.m_blocks;
    // No object has a layout block, so the call returns true and finds no change. The flag is
    // still true from the call before: the function only raises it, which lets one flag gather the
    // result of many features.
    BYTE layout[30];
    EXPECT_TRUE(CompareFeatureRecord<30>(&s.input, &s.output, &s.defaults, ctLayoutOptions, layout, bChanged));
    EXPECT_TRUE(bChanged);
    // A new flag, needed because the old one can no longer show that a call found no change.
    // Output still differs from the defaults, hence false, but now equals input, so the flag stays
    // down.
    bool bFresh = false;
    BYTE colour[82];
    EXPECT_FALSE(CompareFeatureRecord<72>(&s.input, &s.output, &s.defaults, ctPaperSize, record, bFresh));
    EXPECT_FALSE(bFresh);
    EXPECT_TRUE(CompareFeatureRecord<82>(&s.input, &s.output, &s.defaults, ctAdjustmentColorMatching, colour, bFresh));
}

// ---- round trip --------------------------------------------------------------------------

std::vector<std::wstring> g_settings;

// The callback has no argument for a context, so it collects into a global vector that the test
// clears first. It returns 1 each time, and both settings arrive.
int __cdecl CollectSettings(const wchar_t* name, int* pValue, const wchar_t*)
{
    g_settings.push_back(std::wstring(name) + L"=" + std::to_wstring(*pValue));
    return 1;
}

TEST_F(SaveCapabilities, ASavedFileReadsBackThroughTheAdministratorExportAndAConfigurator)
{
    // The package turns EcoPrintingPreview off and Statora on by default. The saved file reverses
    // both, so a reader that ignored it would give the opposite values.
    PackageFixture package;
    package.Write(L"c.xml",
                  "<Model><Capabilities>"
                  "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/><Capability ID='Statora' VALUE='TRUE'/>"
                  "<Capability ID='Duplex' VALUE='0'><Items><Item ID='None' VALUE='0'/><Item ID='Long' VALUE='1'/>"
                  "</Items></Capability>"
                  "<Capability ID='Copies' VALUE='1'/>"
                  "<Capability ID='DefaultDEVMODE'><Items><Item ID='EcoPrintingPreview' VALUE='FALSE'/>"
                  "<Item ID='Statora' VALUE='TRUE'/></Items></Capability>"
                  "</Capabilities></Model>");
    Enable(L"Duplex", L"TRUE");
    Sheet sheet;
    sheet.output.Words(ctEcoPrintingPreview, 2, { 1 });
    // Only the defaults hold a Statora block. Output's absent one reads as zero, which differs
    // from 1, so the item is written with the value 0.
    sheet.defaults.Words(ctStatora, 2, { 1 });
    sheet.output.Words(ctCopies, 2, { 4 });
    // A 4-byte block whose first word, 1, is the value that comes back as Duplex=1.
    sheet.output.Words(ctDuplex, 4, { 1 });
    std::wstring file = package.File(L"cf.xml");
    // Both readers below need this file, so the test stops here if the save reports no change.
    ASSERT_TRUE(Save(sheet, { ctDuplex }, file));

    g_settings.clear();
    EXPECT_EQ(2u, ZepEnumHalvoAdminCapabilities(package.File(L"c.xml").c_str(), nullptr, file.c_str(), 1,
                                                 CollectSettings));
    // Copies and Duplex were saved as well but are not among the settings expected here. The two
    // that are come in another order than the configurator gives them below.
    EXPECT_EQ((std::vector<std::wstring>{ L"EcoPrintingPreview=1", L"Statora=0" }), g_settings);

    std::unique_ptr<CConfigurator> config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    // Comes before the first GetCapability and is paired with the Release at the end. pDefaults is
    // used only between the two.
    ASSERT_TRUE(config->AddRef());
    CCapability* pDefaults = config->GetCapability(L"DefaultDEVMODE");
    ASSERT_NE(nullptr, pDefaults);
    std::wstring items;
    // Joined in the order they are held, so the comparison checks the order as well as the values.
    // The Duplex item comes last although its value is also a word, because it is not written with
    // the simple word features.
    for (int i = 0; i < pDefaults->m_aItems.GetSize(); ++i)
        items += Text(pDefaults->m_aItems[i]->GetID()) + L"=" + Text(pDefaults->m_aItems[i]->GetValue()) + L",";
    EXPECT_EQ(L"Copies=4,Statora=0,EcoPrintingPreview=1,Duplex=1,", items);
    // The package's own Duplex capability has no LOCK, so this value can only have come from the
    // saved file.
    EXPECT_EQ(L"TRUE", Text(config->GetCapability(L"Duplex")->GetParamValue(CString(L"LOCK"))));
    config->Release();
}

}   // namespace
