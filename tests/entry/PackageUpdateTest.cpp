// The package's operations on the installed printers of its driver, on the real spooler
// and registry: the configuration values byte for byte, the printers of the driver, the
// user's caches and per-user DEVMODEs, and the printer data put back after a failed
// update.
#include "entry/PreConfigPackage.h"
#include "entry/PrinterDataBackup.h"
#include "entry/PrinterKeys.h"
#include "entry/UpdateExport.h"

#include "TestDoubles.h"
#include "TestSupport.h"
#include "UpdateSupport.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The path ends in a backslash, so a printer's name is appended to it directly; it is relative to
// HKEY_LOCAL_MACHINE.
const wchar_t kPrintersKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

std::wstring Text(const CString& s)
{
    // The length is passed along so that a null character inside the text does not end the copy
    // early.
    return std::wstring(s.GetString(), s.GetLength());
}

std::string Utf16Bytes(const std::wstring& text)
{
    // The terminator is not included. A caller that compares with or writes a terminated REG_SZ
    // value adds it, as two zero bytes or as a counted null character.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::vector<std::wstring> Names(const CSimpleArrayEx<CString>& list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < list.GetSize(); ++i)
        names.push_back(Text(list[i]));
    return names;
}

// The driver of the program's prefix with three printers, installed for each test.
class PackageOnPrinters : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, not of this list: the spooler
    // turn is taken first, then the prefix is made, then the driver and printers are installed
    // under it. Destruction runs backwards, so the turn is given up after the installation object
    // is gone. The package learns its prefix from the file name, the part before "cf.xml".
    PackageOnPrinters()
        : m_prefix(TestPrefix(L"zp")),
          m_installed(m_prefix, L"ZepUpdate Package Driver " + m_prefix, PrinterNames(m_prefix, 3)),
          m_package((L"C:\\admin\\" + m_prefix + L"cf.xml").c_str(), true)
    {
    }
    // A fatal failure here keeps the test body from running, so the tests may index the three
    // printers without checking again.
    void SetUp() override { ASSERT_TRUE(m_installed.IsInstalled()); }
    const std::wstring& Printer(int i) const { return m_installed.Printers()[i]; }

    // The package enumerates the printers: no other program adds or deletes one meanwhile.
    SpoolerTurn m_turn;
    // Must stay declared before m_installed and m_package, whose initialisers read it.
    std::wstring m_prefix;
    InstalledPackage m_installed;
    CPreConfigPackage m_package;
};

// ---- configuration values ------------------------------------------------------------

struct ConfigCase
{
    const char* label;
    // When false, no file is written and WriteConfig gets a null text pointer; fileBytes is then
    // unused.
    bool bFile;
    std::string fileBytes;
    DWORD dwType;
    std::wstring storedText;   // REG_SZ: the characters before the terminator
};

// The byte-order mark is kept as U+FEFF and the line end stays CR LF. The last character, F0 9D 84
// 9E in UTF-8, becomes two UTF-16 units, D834 DD1E. The other two rows keep "empty" and "absent"
// apart: an empty file is stored as a REG_SZ holding just its terminator, a missing one as a
// REG_BINARY of no bytes.
const ConfigCase kConfigCases[] = {
    { "byte-order mark and non-ASCII text", true, "\xEF\xBB\xBF<Model a=\"\xCE\xA9\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E\"/>\r\n",
      REG_SZ, L"\uFEFF<Model a=\"\u03A9\u00E4\u20AC\U0001D11E\"/>\r\n" },
    { "empty file", true, "", REG_SZ, L"" },
    { "no file", false, "", REG_BINARY, L"" },
};

// Joins the installed printers with a parameter. Each row gets a new fixture and so a newly
// installed set of printers, which the check for an absent key at the start of the test depends
// on.
class ConfigValueTest : public PackageOnPrinters, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(ConfigValueTest, StoresTheExactBytesAndMakesTheKeyOfAFreshPrinter)
{
    const ConfigCase& c = GetParam();
    // Under the spooler under test a new printer has no printer data key at all.
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kPrintersKey + Printer(0) + L"\\PrinterDriverData"));

    TempDir dir;
    std::wstring path = dir.File((m_prefix + L"cf.xml").c_str());
    CConfigFileText file;
    if (c.bFile) {
        ASSERT_TRUE(WriteFileBytes(path, c.fileBytes));
        ASSERT_TRUE(ReadConfigFileText(path.c_str(), file));
        EXPECT_EQ(file.bytes, c.fileBytes);
    }
    // Neither call is preceded by anything that makes the key, so their success shows that
    // WriteConfig creates PrinterDriverData itself.
    ASSERT_TRUE(m_package.WriteConfig(Printer(0).c_str(), c.bFile ? &file.text : nullptr));
    ASSERT_TRUE(m_package.WriteConfigName(Printer(0).c_str()));

    StoredValue config = PrinterDataValue(Printer(0), L"ZEPConfig");
    ASSERT_TRUE(config.bPresent);
    EXPECT_EQ(config.dwType, c.dwType);
    // For REG_SZ the stored size must include the terminator: the empty file gives exactly two
    // zero bytes. For REG_BINARY the value must exist with no bytes at all, hence the separate
    // check of bPresent above.
    std::string expected = c.dwType == REG_SZ ? Utf16Bytes(c.storedText) + std::string(2, '\0') : std::string();
    EXPECT_EQ(config.bytes, expected);
    EXPECT_TRUE(PrinterDataValue(Printer(0), L"ZEPConfigName").bPresent);
    // The neighbouring printer has the same driver, so this shows that the write goes by printer
    // and not by driver.
    EXPECT_FALSE(PrinterDataValue(Printer(1), L"ZEPConfig").bPresent);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigValueTest, ::testing::ValuesIn(kConfigCases));

TEST(ReadConfigFileTextTest, AFolderOrAMissingFileCannotBeRead)
{
    TempDir dir;
    CConfigFileText file;
    // The folder exists and so can be found, but it has no text to read; it must fail just as the
    // missing file does.
    EXPECT_FALSE(ReadConfigFileText(dir.Path().c_str(), file));
    EXPECT_FALSE(ReadConfigFileText(dir.File(L"missingcf.xml").c_str(), file));
}

TEST_F(PackageOnPrinters, EachConfigNameIsANewGuid)
{
    // Collects the raw values of two rounds over three printers. Six distinct entries at the end
    // mean that a name differs between printers and also changes when the same printer is written
    // again.
    std::set<std::string> seen;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(m_package.WriteConfigName(Printer(i).c_str()));
            StoredValue name = PrinterDataValue(Printer(i), L"ZEPConfigName");
            ASSERT_TRUE(name.bPresent);
            EXPECT_EQ(name.dwType, static_cast<DWORD>(REG_SZ));
            // 39 UTF-16 units of two bytes make 78. This must be a fatal check, since the next
            // lines read 38 characters and the bytes from offset 76 without looking at the size.
            ASSERT_EQ(name.bytes.size(), 78u);   // 38 characters and the terminator
            std::wstring text(reinterpret_cast<const wchar_t*>(name.bytes.data()), 38);
            EXPECT_EQ(name.bytes.substr(76), std::string(2, '\0'));
            GUID guid;
            EXPECT_EQ(CLSIDFromString(text.c_str(), &guid), NOERROR) << WideToUtf8(text);
            // The positions pin the braced form: the opening brace at 0, eight hex digits at 1 to
            // 8, the first hyphen at 9 and the closing brace at 37, the last of 38 characters.
            EXPECT_EQ(text[0], L'{');
            EXPECT_EQ(text[9], L'-');
            EXPECT_EQ(text[37], L'}');
            seen.insert(name.bytes);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(PackageOnPrinters, NamesThatNameNoPrinterKeyMakeNoKey)
{
    std::wstring missing = L"ZepUpdate " + m_prefix + L" none";
    // Four ways to miss a printer: no name, a bare separator, a path that would climb from the
    // first printer's key to the second's, and a well-formed name that no printer has. Both write
    // operations must refuse each of them.
    for (const std::wstring& name : { std::wstring(), std::wstring(L"\\"), Printer(0) + L"\\..\\" + Printer(1), missing }) {
        EXPECT_FALSE(m_package.WriteConfigName(name.c_str())) << WideToUtf8(name);
        EXPECT_FALSE(m_package.WriteConfig(name.c_str(), nullptr)) << WideToUtf8(name);
    }
    // A refusal is not enough: opening the key with a call that creates it would leave a stray key
    // behind, so the registry is checked as well.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kPrintersKey + missing));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kPrintersKey + Printer(0) + L"\\PrinterDriverData"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kPrintersKey + Printer(1) + L"\\PrinterDriverData"));
}

// ---- printers of the driver ------------------------------------------------------------

// The given printers in the spooler's order, read at level 1 (again while other test
// programs change the list, until two readings agree).
std::vector<std::wstring> SpoolerOrder(const std::vector<std::wstring>& among)
{
    // Holds the last successful reading. While it is empty nothing counts as agreement, so two
    // readings that find none of the printers do not settle the list. After 32 readings without
    // agreement the result is empty, which callers catch by asserting the expected size.
    std::vector<std::wstring> previous;
    for (int reading = 0; reading < 32; ++reading) {
        DWORD cb = 0, n = 0;
        // This call has no buffer and is made for the size alone; its failure is expected and not
        // checked.
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &cb, &n);
        std::vector<BYTE> buffer(cb);
        // The list can grow between the two calls and make the buffer too small. Such a reading is
        // dropped and the previous one is kept for the next comparison.
        if (cb == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, buffer.data(), cb, &cb, &n))
            continue;
        std::vector<std::wstring> order;
        const PRINTER_INFO_1W* printers = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
        // The names point into the buffer, so they are copied into strings before it goes out of
        // scope at the end of this pass.
        for (DWORD i = 0; i < n; ++i)
            if (printers[i].pName != nullptr && std::find(among.begin(), among.end(), printers[i].pName) != among.end())
                order.push_back(printers[i].pName);
        if (!previous.empty() && order == previous)
            return order;
        previous = order;
    }
    return std::vector<std::wstring>();
}

TEST_F(PackageOnPrinters, ListsThePrintersOfTheDriverInTheSpoolersOrder)
{
    CSimpleArrayEx<CString> printers;
    ASSERT_TRUE(m_package.GetPrintersOfDriver(printers));
    std::vector<std::wstring> names = Names(printers);
    std::vector<std::wstring> expected = SpoolerOrder(m_installed.Printers());
    // Without this check two empty lists would compare as equal and the test would pass without
    // having seen a printer.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(names, expected);
}

TEST_F(PackageOnPrinters, LooksForThePrefixInTheFirstFileNameOnly)
{
    // Parts of the spooler's paths, and the prefix with a later dependent file's suffix.
    for (const std::wstring& prefix : { std::wstring(L"x64"), std::wstring(L"spool"), std::wstring(L"drivers"),
                                        std::wstring(L"system32"), m_prefix + L"en", m_prefix + L"uc" }) {
        CPreConfigPackage package((L"C:\\admin\\" + prefix + L"cf.xml").c_str(), true);
        // Confirms that the package really searches for this text. Otherwise a wrongly parsed
        // prefix could select nothing and let the test pass for the wrong reason.
        ASSERT_EQ(Text(package.GetPrefix()), prefix);
        CSimpleArrayEx<CString> printers;
        ASSERT_TRUE(package.GetPrintersOfDriver(printers));
        // The list need not be empty, because other printers on the machine may match a prefix
        // such as "x64". What counts is that no printer of this fixture, known by the prefix in
        // its name, is among them.
        for (const std::wstring& name : Names(printers))
            EXPECT_EQ(name.find(m_prefix), std::wstring::npos) << WideToUtf8(prefix) << " selects " << WideToUtf8(name);
    }
}

// The spooler's printers as another program's changes make them look, reading by
// reading: each reading may drop one printer and add one of another driver. The records
// point into the real reading, which lives until the next one.
struct ReadingShape
{
    std::wstring dropped;   // left out of every odd reading
    bool bStranger;         // a printer of another driver, named anew in every reading
};
// The replacement has the signature of EnumPrintersW, which leaves no room for a context argument,
// so its settings and counters are globals that the test resets for each case.
ReadingShape g_shape;
int g_nReadings = 0;
std::vector<BYTE> g_realReading;
// Owns the names that the added records point to. The test reserves room beforehand so that adding
// a name does not move the strings already handed out.
std::vector<std::wstring> g_strangers;

// Replaces EnumPrintersW and keeps its two-call protocol: with too small a buffer it reports the
// size needed and fails, otherwise it fills the buffer. Each call reads the real spooler anew and
// then reshapes the result. The records are read as PRINTER_INFO_2W whatever level is asked for,
// so the caller must ask for level 2.
BOOL WINAPI ShapedEnumPrinters(DWORD dwFlags, LPWSTR pszName, DWORD dwLevel, LPBYTE pBuffer, DWORD cbBuffer,
                               LPDWORD pcbNeeded, LPDWORD pnReturned)
{
    DWORD cb = 0, n = 0;
    EnumPrintersW(dwFlags, pszName, dwLevel, nullptr, 0, &cb, &n);
    g_realReading.assign(cb, 0);
    if (cb == 0 || !EnumPrintersW(dwFlags, pszName, dwLevel, g_realReading.data(), cb, &cb, &n))
        return FALSE;
    const PRINTER_INFO_2W* real = reinterpret_cast<const PRINTER_INFO_2W*>(g_realReading.data());
    std::vector<PRINTER_INFO_2W> shaped;
    // Readings count from 0, so the chosen printer is present in readings 0, 2, 4 and missing in
    // 1, 3, 5: no two neighbouring readings agree on it.
    for (DWORD i = 0; i < n; ++i)
        if (g_nReadings % 2 == 0 || real[i].pPrinterName == nullptr || g_shape.dropped != real[i].pPrinterName)
            shaped.push_back(real[i]);
    if (g_shape.bStranger) {
        // The number is that of the reading, so the size query and the filling call that follows
        // it name the same stranger, while the next reading names another.
        g_strangers.push_back(L"ZepStranger " + std::to_wstring(g_nReadings));
        PRINTER_INFO_2W stranger = {};
        stranger.pPrinterName = &g_strangers.back()[0];
        stranger.pDriverName = const_cast<wchar_t*>(L"ZepStranger Driver");
        // Placed in front, so every real record also moves up by one. A comparison by raw bytes or
        // by whole list would see a change in each reading.
        shaped.insert(shaped.begin(), stranger);
    }
    *pcbNeeded = static_cast<DWORD>(shaped.size() * sizeof(PRINTER_INFO_2W));
    if (cbBuffer < *pcbNeeded) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Copies the records but not their strings, which stay in g_realReading and g_strangers. The
    // size reported above therefore counts records only, unlike that of the real function.
    memcpy(pBuffer, shaped.data(), *pcbNeeded);
    *pnReturned = static_cast<DWORD>(shaped.size());
    // Counts filled buffers, not calls. A size query leaves the number as it is, so both calls of
    // one reading drop the same printer.
    ++g_nReadings;
    return TRUE;
}

struct ShapeCase
{
    const char* label;
    int nDropped;      // the printer left out of every odd reading; -1: none
    bool bStranger;
    // The result expected of GetPrintersOfDriver: whether it ends with an agreed list or gives up.
    bool bSettled;
};

// In the first row the driver's own printers are the same in every reading, so the strangers must
// not matter. In the second the driver has three printers, then two, then three again, and never
// the same list twice running. The third shows that a stranger does not hide such a change.
const ShapeCase kShapeCases[] = {
    { "another driver's printers change all the while", -1, true, true },
    { "a printer of the driver comes and goes", 2, false, false },
    { "both", 0, true, false },
};

TEST_F(PackageOnPrinters, TakesTheListOnlyWhenTwoReadingsAgreeOnThePrintersOfTheDriver)
{
    // SpoolerOrder calls EnumPrintersW directly and not through g_pfnEnumPrinters, so the expected
    // list comes from the real spooler.
    std::vector<std::wstring> expected = SpoolerOrder(m_installed.Printers());
    ASSERT_EQ(expected.size(), 3u);
    auto pfnOld = g_pfnEnumPrinters;
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.label);
        g_shape = { c.nDropped >= 0 ? Printer(c.nDropped) : std::wstring(), c.bStranger };
        g_nReadings = 0;
        g_strangers.clear();
        // Both the size query and the filling call add a name, two for each reading, so the room
        // must be well above twice the number of readings.
        g_strangers.reserve(64);
        g_pfnEnumPrinters = ShapedEnumPrinters;
        LogCapture log;
        CSimpleArrayEx<CString> printers;
        bool bSettled = m_package.GetPrintersOfDriver(printers);
        // Put back before anything is checked, so that the next case and later tests see the real
        // spooler again.
        g_pfnEnumPrinters = pfnOld;
        EXPECT_EQ(bSettled, c.bSettled);
        if (c.bSettled) {
            EXPECT_EQ(Names(printers), expected);
            // Agreement has to come early: this fails if the list was accepted only after 16 or
            // more readings.
            EXPECT_LT(g_nReadings, 16) << "readings";
        } else {
            EXPECT_NE(log.Text().find(L"GetPrintersOfDriver(): the printers of the driver kept changing"),
                      std::wstring::npos);
        }
    }
}

TEST(SelectPrintersOfDriverTest, ExactDriverNamesAndADriverListedTwice)
{
    // The records only borrow their strings. That works here because the callers pass literals,
    // which outlive the arrays.
    auto driver = [](const wchar_t* name, const wchar_t* dependent) {
        DRIVER_INFO_3W d = {};
        d.pName = const_cast<wchar_t*>(name);
        d.pDependentFiles = const_cast<wchar_t*>(dependent);
        return d;
    };
    auto printer = [](const wchar_t* name, const wchar_t* driverName) {
        PRINTER_INFO_2W p = {};
        p.pPrinterName = const_cast<wchar_t*>(name);
        p.pDriverName = const_cast<wchar_t*>(driverName);
        return p;
    };
    // Dependent files are a list of null-terminated strings closed by an empty one. Each literal
    // writes the null after its last name, and the literal's own terminator closes the list.
    const DRIVER_INFO_3W drivers[] = {
        driver(L"D1", L"C:\\spool\\x64\\3\\abcdu.dll\0C:\\spool\\x64\\3\\abcuc.dll\0"),
        driver(L"D2", L"C:\\abc\\x64\\3\\other.dll\0"),   // the prefix only in the folder
        driver(L"D3", L"C:\\spool\\x64\\3\\other.dll\0C:\\spool\\x64\\3\\abcc.xml\0"),   // not in the first
        driver(L"D1", L"C:\\spool\\x64\\3\\abcdu.dll\0"),   // the same driver a second time
        driver(L"D4", nullptr),
        driver(L"d1", L"xabcx.dll\0"),
    };
    const PRINTER_INFO_2W printers[] = {
        printer(L"P1", L"D1"), printer(L"P2", L"D2"), printer(L"P3", L"d1"),
        printer(L"P4", L"D1 "), printer(L"P5", L"D1"), printer(L"P6", L"D3"), printer(L"P7", L"D4"),
    };
    CSimpleArrayEx<CString> out;
    ASSERT_TRUE(SelectPrintersOfDriver(drivers, 6, printers, 7, L"abc", out));
    // The result goes driver by driver, with the printers in their own order within each. The
    // first D1 gives P1 and P5; D2, D3 and D4 give nothing; the second D1 gives P1 and P5 again,
    // as duplicates are not removed; d1 gives P3, since "abc" may stand anywhere in the file name.
    // P4 is left out because "D1 " has a trailing space, and P3 does not belong to D1 because case
    // counts.
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{ L"P1", L"P5", L"P1", L"P5", L"P3" }));
}

// ---- the user's caches -----------------------------------------------------------------

TEST_F(PackageOnPrinters, DeletesTheCallersCapabilitiesCacheOfThePrinterOnly)
{
    std::wstring root = L"SOFTWARE\\Wendprint\\" + m_prefix + L"\\";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (root + Printer(i)).c_str(), L"Capabilities", REG_BINARY, "ab", 2),
                  ERROR_SUCCESS);
        // A second value beside the cache, four bytes for one character and its terminator. It
        // must survive, which shows that the value is deleted and not the whole key.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (root + Printer(i)).c_str(), L"ZEPConfigName", REG_SZ, L"x", 4),
                  ERROR_SUCCESS);
    }
    EXPECT_TRUE(m_package.DeleteCapabilitiesCache(Printer(0).c_str()));
    DWORD cb = 0;
    // With no data buffer the call just reports whether the value exists.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (root + Printer(0)).c_str(), L"Capabilities", RRF_RT_ANY, nullptr,
                           nullptr, &cb),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (root + Printer(0)).c_str(), L"ZEPConfigName", RRF_RT_ANY, nullptr,
                           nullptr, &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (root + Printer(1)).c_str(), L"Capabilities", RRF_RT_ANY, nullptr,
                           nullptr, &cb),
              ERROR_SUCCESS);
    // Nothing to delete is no failure.
    EXPECT_TRUE(m_package.DeleteCapabilitiesCache(Printer(0).c_str()));
    // The loop above made no key for this printer, so here the key itself is absent, while in the
    // call before it only the value was.
    EXPECT_TRUE(m_package.DeleteCapabilitiesCache(Printer(2).c_str()));
}

// Per-user DEVMODE values written into a user hive, removed by the destructor.
class PerUserValues
{
public:
    explicit PerUserValues(const std::wstring& hive) : m_key(hive + L"\\Printers\\DevModePerUser") {}
    // Goes through all names added, including those the test has already had deleted; the results
    // are ignored because an absent value is expected then.
    ~PerUserValues()
    {
        for (const std::wstring& name : m_names)
            RegDeleteKeyValueW(HKEY_USERS, m_key.c_str(), name.c_str());
    }
    bool Add(const std::wstring& name)
    {
        // Recorded before the write, so the destructor covers the name whatever the write returns.
        m_names.push_back(name);
        return RegSetKeyValueW(HKEY_USERS, m_key.c_str(), name.c_str(), REG_BINARY, "dm", 2) == ERROR_SUCCESS;
    }
    bool Has(const std::wstring& name) const
    {
        DWORD cb = 0;
        return RegGetValueW(HKEY_USERS, m_key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, &cb) ==
               ERROR_SUCCESS;
    }

private:
    std::wstring m_key;
    std::vector<std::wstring> m_names;
};


TEST_F(PackageOnPrinters, DeletesThePrintersPerUserDevModesInEveryHive)
{
    std::wstring own = OwnHive();
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(RegKeyExists(HKEY_USERS, L".Default"));
    const std::wstring& p = Printer(0);
    // Two hives, so that a deletion confined to the caller's own hive would be noticed.
    PerUserValues first(L".Default"), second(own);
    // The four names cover both forms, a bare printer name and "\\server\printer,x", each once for
    // the printer itself and once for a longer name that merely begins with it.
    ASSERT_TRUE(first.Add(L"\\\\srv\\" + p + L",x"));
    ASSERT_TRUE(second.Add(p));
    ASSERT_TRUE(second.Add(p + L"2"));
    ASSERT_TRUE(second.Add(L"\\\\srv\\" + p + L"2,x"));

    EXPECT_TRUE(m_package.DeletePerUserDevModes(p.c_str()));
    EXPECT_FALSE(first.Has(L"\\\\srv\\" + p + L",x"));
    EXPECT_FALSE(second.Has(p));
    // Matching by the start of the name or by a substring would remove these two, which belong to
    // a printer whose name has one more character.
    EXPECT_TRUE(second.Has(p + L"2"));
    EXPECT_TRUE(second.Has(L"\\\\srv\\" + p + L"2,x"));
    // Nothing left to delete is no failure; an empty name deletes nothing.
    EXPECT_TRUE(m_package.DeletePerUserDevModes(p.c_str()));
    EXPECT_TRUE(m_package.DeletePerUserDevModes(L""));
    EXPECT_TRUE(second.Has(p + L"2"));
}

// ---- printer data put back ------------------------------------------------------------

class PrinterKey
{
public:
    explicit PrinterKey(const std::wstring& printer) : m_path(kPrintersKey + printer) {}
    // Creates the subkey if it is missing. The assertion ends just this method: a failed write
    // marks the test as failed, but its body goes on.
    void Set(const wchar_t* sub, const wchar_t* name, DWORD dwType, const std::string& bytes) const
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (m_path + L"\\" + sub).c_str(), name, dwType, bytes.data(),
                                  static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    void Delete(const wchar_t* sub, const wchar_t* name) const
    {
        ASSERT_EQ(RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, (m_path + L"\\" + sub).c_str(), name), ERROR_SUCCESS);
    }

private:
    std::wstring m_path;
};

TEST_F(PackageOnPrinters, PutsBackEveryValueTypeAndSubKeyAsItWas)
{
    PrinterKey key(Printer(0));
    // The length of 7 takes in the terminator after the six characters of "<old/>", giving 14
    // bytes.
    key.Set(L"PrinterDriverData", L"ZEPConfig", REG_SZ, Utf16Bytes(std::wstring(L"<old/>", 7)));
    key.Set(L"PrinterDriverData", L"Number", REG_DWORD, std::string("\x01\x00\x00\x80", 4));
    // Awkward values for a copy: one with no bytes, and below it a REG_SZ of three bytes, an odd
    // count with a null inside and no terminator. Treating either as text would change it, so the
    // backup has to work on raw bytes and sizes.
    key.Set(L"PrinterDriverData", L"Empty", REG_BINARY, std::string());
    key.Set(L"PrinterDriverData", L"Odd", REG_SZ, std::string("a\0b", 3));
    key.Set(L"PrinterDriverData\\Trays", L"Table", REG_BINARY, std::string(300, '\xA5'));
    const std::string before = PrinterDataDump(Printer(0));
    // Shows that the dump reaches into subkeys and reports absent keys; otherwise the comparison
    // at the end could not notice a loss there.
    ASSERT_NE(before.find("Trays"), std::string::npos);
    ASSERT_NE(before.find("DsDriver (absent)"), std::string::npos);

    CPrinterDataBackup backup;
    ASSERT_TRUE(backup.Take(Printer(0).c_str()));
    // One change of each kind: a value replaced with another type, one added, one deleted, one
    // shortened from 300 bytes to 3 in a subkey, a new subkey, and a whole key that was absent.
    // Restoring must therefore remove things as well as write them.
    key.Set(L"PrinterDriverData", L"ZEPConfig", REG_BINARY, std::string());
    key.Set(L"PrinterDriverData", L"ZEPConfigName", REG_SZ, Utf16Bytes(std::wstring(L"{new}", 6)));
    key.Delete(L"PrinterDriverData", L"Number");
    key.Set(L"PrinterDriverData\\Trays", L"Table", REG_BINARY, std::string(3, '\x01'));
    key.Set(L"PrinterDriverData\\New", L"Value", REG_DWORD, std::string(4, '\x02'));
    key.Set(L"DsDriver", L"printColor", REG_DWORD, std::string(4, '\x01'));
    // Makes sure that the changes are visible in the dump, so that the equality after Restore
    // means something.
    ASSERT_NE(PrinterDataDump(Printer(0)), before);

    EXPECT_TRUE(backup.Restore());
    EXPECT_EQ(PrinterDataDump(Printer(0)), before);
    // The other printers were never part of it.
    EXPECT_EQ(PrinterDataDump(Printer(1)), "PrinterDriverData (absent)\nDsDriver (absent)\n");
}

TEST_F(PackageOnPrinters, KeysThatWereAbsentAreAbsentAgain)
{
    // Here neither key exists when the backup is taken. Restore has to remember that and remove
    // both, not leave them behind empty.
    CPrinterDataBackup backup;
    ASSERT_TRUE(backup.Take(Printer(1).c_str()));
    ASSERT_TRUE(m_package.WriteConfigName(Printer(1).c_str()));
    PrinterKey(Printer(1)).Set(L"DsDriver", L"printColor", REG_DWORD, std::string(4, '\x01'));
    EXPECT_TRUE(backup.Restore());
    EXPECT_EQ(PrinterDataDump(Printer(1)), "PrinterDriverData (absent)\nDsDriver (absent)\n");
}

TEST(PrinterDataBackupTest, RefusesANameThatNamesNoPrinterKey)
{
    CPrinterDataBackup backup;
    EXPECT_FALSE(backup.Take(L""));
    EXPECT_FALSE(backup.Take(L"a\\b"));
    // No Take has succeeded on this object, so there is nothing to put back and Restore must
    // report failure.
    EXPECT_FALSE(backup.Restore());
    CString path;
    // The path is built from the name alone; no printer called "P" is set up for this.
    EXPECT_TRUE(PrinterKeyPath(L"P", path));
    EXPECT_EQ(Text(path), std::wstring(kPrintersKey) + L"P");
}

} // namespace
