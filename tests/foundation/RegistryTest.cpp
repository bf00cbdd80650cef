/*
 * Checks the registry and printer handlers, the deletion of key trees, the handle holders and the
 * library loader against the real system. A configurator supplies model and printer names, a
 * handler turns them into a key path and value names, and the tests compare the result with plain
 * registry calls on the same path. The RegistryModel fixture gives each test a model name of its
 * own and removes its keys afterwards. A LogCapture is made just before the calls whose trace
 * lines are counted. The tests need rights to write to the machine hive and to install a printer.
 */
#include "foundation/Registry.h"

#include "foundation/Trace.h"

#include "FakeConfigurator.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

namespace {

// Ends in a backslash, so a model name is appended directly. With an empty name the path would be
// this common root, which is why a handler has to refuse it.
const std::wstring kRoot = L"SOFTWARE\\Wendprint\\";

void CreateKey(HKEY hive, const std::wstring& path)
{
    HKEY h = nullptr;
    // RegCreateKeyExW also makes the missing keys on the way, so one call can build several
    // levels, and it opens a key that already exists. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    RegCloseKey(h);
}

// A model of its own (unique OEM name) for a printer with a short name, its trees under
// both hives removed afterwards.
class RegistryModel : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so m_oem must stay declared
    // before m_modelKey, which is built from it.
    RegistryModel() : m_oem(UniqueName(L"ZepTestModel")), m_modelKey(kRoot + m_oem)
    {
        m_config.m_strOEMName = m_oem.c_str();
        m_config.m_strShortPrinterName = L"Printer 1";
        m_config.m_strCapSuffix = L"s1";
    }
    ~RegistryModel() override
    {
        // The results are ignored: for a test that made no key under one of the hives, these calls
        // simply fail.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_modelKey.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, m_modelKey.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_modelKey.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_modelKey.c_str());
    }

    // Writes a marker through the handler's key and reads it back by the path: the
    // handler's key is the key at that path.
    bool HandlerOpens(const CRegistryHandler& handler, const std::wstring& path)
    {
        if (handler.m_hKey == nullptr)
            return false;
        // The lowest bit keeps the marker from being zero, the value that read starts with. A tick
        // count of 1000, for example, gives 1001.
        DWORD marker = GetTickCount() | 1;
        if (RegSetValueExW(handler.m_hKey, L"ZepMarker", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&marker),
                           sizeof marker) != ERROR_SUCCESS)
            return false;
        DWORD read = 0, cb = sizeof read;
        // Reads under the user hive, so this check suits only handlers that were not made for the
        // machine hive.
        bool bSame = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"ZepMarker", RRF_RT_REG_DWORD, nullptr, &read,
                                  &cb) == ERROR_SUCCESS &&
                     read == marker;
        RegDeleteValueW(handler.m_hKey, L"ZepMarker");
        return bSame;
    }

    // The size cb is in bytes and is stored as given: L"abc" with its zero takes 8. Tests pass
    // other sizes on purpose to store text without an end or with half a character.
    void SetValue(HKEY hKey, const wchar_t* name, DWORD type, const void* data, DWORD cb)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, name, 0, type, static_cast<const BYTE*>(data), cb));
    }

    std::wstring m_oem;
    std::wstring m_modelKey;
    FakeConfigurator m_config;
};

} // namespace

TEST_F(RegistryModel, KeyPaths)
{
    // A null name means the model's own key. A name such as "UI" adds the printer's short name to
    // the path, while "UI" itself goes into value names and not into the path.
    CRegistryHandler model(&m_config, nullptr, false, nullptr);
    EXPECT_TRUE(HandlerOpens(model, m_modelKey));

    CRegistryHandler printer(&m_config, L"UI", false, nullptr);
    EXPECT_TRUE(HandlerOpens(printer, m_modelKey + L"\\Printer 1"));

    // An empty name with a sub-key of two levels: exactly that key, no printer part.
    std::wstring twoLevels = m_oem + L"\\Two";
    CRegistryHandler exact(&m_config, L"", false, twoLevels.c_str());
    EXPECT_TRUE(HandlerOpens(exact, kRoot + twoLevels));
    // The handler creates what it opens, so a printer part added by mistake would show up as an
    // existing key.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kRoot + twoLevels + L"\\Printer 1"));

    // A sub-key replaces the model part, the printer part still follows a name.
    std::wstring other = m_oem + L"\\Other";
    CRegistryHandler otherPrinter(&m_config, L"UI", false, other.c_str());
    EXPECT_TRUE(HandlerOpens(otherPrinter, kRoot + other + L"\\Printer 1"));
}

TEST_F(RegistryModel, RefusesKeysWithoutModelOrPrinter)
{
    // Each of the two configurators sets only one name, so the other part of the path is missing.
    FakeConfigurator noModel;
    noModel.m_strShortPrinterName = L"Printer 1";
    FakeConfigurator noPrinter;
    noPrinter.m_strOEMName = m_oem.c_str();

    // Where pszPath is null, only the common start of the trace line is checked. The doubled
    // backslash in the third row is the empty model part between the root and the printer:
    // "...Wendprint\" + "" + "\Printer 1".
    const struct
    {
        IConfigurator* pConfig;
        const wchar_t* pszName;
        const wchar_t* pszSubKey;
        const wchar_t* pszPath;
    } cases[] = {
        { nullptr, nullptr, nullptr, L"HKCU\\SOFTWARE\\Wendprint\\" },
        { &noModel, nullptr, nullptr, L"HKCU\\SOFTWARE\\Wendprint\\" },
        { &noModel, L"UI", nullptr, L"HKCU\\SOFTWARE\\Wendprint\\\\Printer 1" },
        { &noModel, nullptr, L"", L"HKCU\\SOFTWARE\\Wendprint\\" },
        { &noPrinter, L"UI", nullptr, nullptr },
        { nullptr, L"UI", m_oem.c_str(), nullptr },
    };
    for (const auto& c : cases) {
        LogCapture cap;
        CRegistryHandler handler(c.pConfig, c.pszName, false, c.pszSubKey);
        EXPECT_EQ(nullptr, handler.m_hKey);
        // Asking a handler without a key gives empty text. The lines are counted after this call,
        // so it must not write a second one.
        EXPECT_EQ(L"", std::wstring(handler.QueryValue(L"Anything")));
        auto lines = cap.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::wstring::npos, lines[0].find(L"CRegistryHandler - no model or printer name for key 'HKCU\\"));
        if (c.pszPath != nullptr) {
            EXPECT_NE(std::wstring::npos, lines[0].find(std::wstring(c.pszPath) + L"'")) << WideToUtf8(lines[0]);
        }
    }
    // Nothing was created at the root of the tree.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_modelKey));
}

TEST_F(RegistryModel, MachineHiveIsOpenedForReadingOnly)
{
    {
        LogCapture cap;
        // The third argument selects the machine hive. The key does not exist yet, so the open
        // fails and is traced, where a user hive handler would have created the key.
        CRegistryHandler missing(&m_config, nullptr, true, nullptr);
        EXPECT_EQ(nullptr, missing.m_hKey);
        auto lines = cap.Lines();
        ASSERT_EQ(1u, lines.size());
        std::wstring expected = L"]  CRegistryHandler - can't open key 'HKLM\\" + m_modelKey + L"'";
        EXPECT_NE(std::wstring::npos, lines[0].find(expected)) << WideToUtf8(lines[0]);
    }
    // Never created from here.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_modelKey));

    CreateKey(HKEY_LOCAL_MACHINE, m_modelKey);
    HKEY h = nullptr;
    // Full access here is the test's own, used to plant a value that the handler can then only
    // read.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_modelKey.c_str(), 0, KEY_ALL_ACCESS, &h));
    // Two characters and the closing zero at two bytes each make 6.
    SetValue(h, L"DrvCntCode", REG_SZ, L"FN", 6);
    RegCloseKey(h);

    CRegistryHandler machine(&m_config, nullptr, true, nullptr);
    ASSERT_NE(nullptr, machine.m_hKey);
    EXPECT_EQ(L"FN", std::wstring(machine.QueryValue(L"DrvCntCode")));
    DWORD v = 1;
    // The key opened for reading lacks the right to set values, so a write through the handler's
    // own handle has to fail.
    EXPECT_NE(ERROR_SUCCESS, RegSetValueExW(machine.m_hKey, L"X", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    // The user hive's key is not made for a machine handler.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_modelKey));
}

TEST_F(RegistryModel, ValueNames)
{
    CRegistryHandler plain(&m_config, nullptr, false, nullptr);
    CRegistryHandler named(&m_config, L"UI", false, nullptr);
    named.m_strSubName = L"PaperSizeCustom";

    // A named handler joins name, capability suffix, sub name, value name and index: "UI" + "s1" +
    // "PaperSizeCustom" + "Data" + "3". A handler without a name leaves out the suffix, although
    // the configurator has one. An index of -1 adds nothing, while 0 is a real index and is
    // written.
    const struct
    {
        const CRegistryHandler* pHandler;
        const wchar_t* pszName;
        int nIndex;
        const wchar_t* pszExpected;
    } cases[] = {
        { &plain, L"Count", -1, L"Count" },
        { &plain, L"Count", 0, L"Count0" },
        { &plain, L"Count", 12, L"Count12" },
        { &named, L"Data", 3, L"UIs1PaperSizeCustomData3" },
        { &named, L"Data", -1, L"UIs1PaperSizeCustomData" },
        { &named, L"", -1, L"UIs1PaperSizeCustom" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.pszExpected), std::wstring(c.pHandler->GetValueName(c.pszName, c.nIndex)));
}

TEST_F(RegistryModel, QueryValue)
{
    CRegistryHandler handler(&m_config, nullptr, false, nullptr);
    ASSERT_NE(nullptr, handler.m_hKey);
    HKEY h = handler.m_hKey;
    // As 16-bit characters this is 'A', zero, 'B', so the text ends after the first one.
    const BYTE binary[] = { 'A', 0, 0, 0, 'B', 0 };
    const BYTE odd[] = { 'A', 0, 'B', 0, 'C' };
    // Stored in little-endian order as the bytes 41 00 42 00, which read as the characters 'A' and
    // 'B'.
    DWORD number = 0x00420041;
    SetValue(h, L"Text", REG_SZ, L"abc", 8);
    // 8 bytes hold just the four letters without a closing zero, so the reader has to add the end
    // itself.
    SetValue(h, L"Unterminated", REG_SZ, L"abcd", 8);
    SetValue(h, L"Empty", REG_SZ, L"", 0);
    SetValue(h, L"Binary", REG_BINARY, binary, sizeof binary);
    SetValue(h, L"Odd", REG_BINARY, odd, sizeof odd);
    SetValue(h, L"Number", REG_DWORD, &number, sizeof number);

    const struct
    {
        const wchar_t* pszName;
        const wchar_t* pszExpected;
    } cases[] = {
        { L"Missing", L"" },
        { L"Empty", L"" },
        { L"Text", L"abc" },
        { L"Unterminated", L"abcd" },
        { L"Binary", L"A" },   // cut at the first zero character
        { L"Odd", L"ABC" },    // the last byte is the low half of a character
        { L"Number", L"AB" },  // the type plays no part
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.pszExpected), std::wstring(handler.QueryValue(c.pszName))) << WideToUtf8(c.pszName);

    // A named handler reads the composed name in the printer's key.
    CRegistryHandler named(&m_config, L"UI", false, nullptr);
    // The value is stored under the full composed name, but the query passes only "Lang": the
    // handler adds "UI" and "s1" in front.
    SetValue(named.m_hKey, L"UIs1Lang", REG_SZ, L"DT", 6);
    EXPECT_EQ(L"DT", std::wstring(named.QueryValue(L"Lang")));
}

TEST_F(RegistryModel, DeleteTreeOfThreeLevels)
{
    // Builds two branches below L1, one of them a level deeper and holding a value, because
    // RegDeleteKeyW alone can't remove a key that has sub-keys.
    CreateKey(HKEY_CURRENT_USER, m_modelKey + L"\\L1\\L2a\\L3");
    CreateKey(HKEY_CURRENT_USER, m_modelKey + L"\\L1\\L2b");
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (m_modelKey + L"\\L1\\L2a\\L3").c_str(), 0,
                                           KEY_ALL_ACCESS, &h));
    SetValue(h, L"V", REG_SZ, L"x", 4);
    RegCloseKey(h);

    HKEY hModel = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_modelKey.c_str(), 0, KEY_ALL_ACCESS, &hModel));
    EXPECT_EQ(ERROR_SUCCESS, DeleteRegKeyTree(hModel, L"L1"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_modelKey + L"\\L1"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, m_modelKey));
    // Deleting the same tree again reports that it is not there; the parent's handle is still good
    // for the call.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteRegKeyTree(hModel, L"L1"));
    RegCloseKey(hModel);
}

// For the registry functions a null or empty sub-key name means the opened key itself, so passing
// it on would empty the whole model. Both forms must be refused before anything is deleted, each
// with one trace line.
TEST_F(RegistryModel, DeleteTreeRefusesTheParentItself)
{
    CreateKey(HKEY_CURRENT_USER, m_modelKey + L"\\Child");
    HKEY hModel = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_modelKey.c_str(), 0, KEY_ALL_ACCESS, &hModel));
    LogCapture cap;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, DeleteRegKeyTree(hModel, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, DeleteRegKeyTree(hModel, L""));
    RegCloseKey(hModel);
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, m_modelKey + L"\\Child"));
    EXPECT_EQ(2u, cap.Lines().size());
}

TEST(PrinterRegistryHandler, FailedOpenIsTraced)
{
    FakeConfigurator config;
    // A unique name makes sure that no installed printer answers to it.
    std::wstring name = UniqueName(L"ZepTest Missing Printer ");
    config.m_strPrinterName = name.c_str();
    LogCapture cap;
    CPrinterRegistryHandler handler(&config, kPrinterDataRead);
    EXPECT_EQ(nullptr, handler.m_hPrinter);
    // The requested access is kept in the handler even when the open fails.
    EXPECT_EQ(kPrinterDataRead, handler.m_defaults.DesiredAccess);
    auto lines = cap.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The system's text of the last error (which brings its own line end), then the
    // name as a plain line.
    EXPECT_TRUE(std::regex_search(lines.front(), std::wregex(L"^\\[Thread: \\d{4,}  Time: [0-9:]{12}\\]  .+")))
        << WideToUtf8(lines.front());
    EXPECT_EQ(L"CPrinterRegistryHandler::CPrinterRegistryHandler(): name = " + name, lines.back());
    // Lines between the first and the last can only come from the line end within the system's
    // text, so they must be empty.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(L"", lines[i]);
}

TEST(PrinterRegistryHandler, RefusesAnEmptyPrinterName)
{
    // A null name would open the print server.
    FakeConfigurator config;
    LogCapture cap;
    CPrinterRegistryHandler handler(&config, kPrinterDataWrite);
    EXPECT_EQ(nullptr, handler.m_hPrinter);
    // A missing configurator is treated like an empty name. Each of the two refusals writes one
    // line, which gives the count of 2 below.
    CPrinterRegistryHandler none(nullptr, kPrinterDataWrite);
    EXPECT_EQ(nullptr, none.m_hPrinter);
    EXPECT_EQ(2u, cap.Lines().size());
}

TEST(PrinterRegistryHandler, WritesAndReadsPrinterData)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    FakeConfigurator config;
    config.m_strPrinterName = printer.Name().c_str();
    DWORD value = 0x1234;
    {
        // The writer lives in a block of its own, so its handle is closed before the reader opens
        // the printer with read access.
        CPrinterRegistryHandler writer(&config, kPrinterDataWrite);
        ASSERT_NE(nullptr, writer.m_hPrinter);
        EXPECT_EQ(ERROR_SUCCESS, SetPrinterDataExW(writer.m_hPrinter, L"PrinterDriverData", L"ZepTest", REG_DWORD,
                                                   reinterpret_cast<BYTE*>(&value), sizeof value));
    }
    CPrinterRegistryHandler reader(&config, kPrinterDataRead);
    ASSERT_NE(nullptr, reader.m_hPrinter);
    DWORD type = 0, read = 0, cb = 0;
    EXPECT_EQ(ERROR_SUCCESS, GetPrinterDataExW(reader.m_hPrinter, L"PrinterDriverData", L"ZepTest", &type,
                                               reinterpret_cast<BYTE*>(&read), sizeof read, &cb));
    EXPECT_EQ(value, read);
}

TEST(HandleHolders, CloseWhatTheyHold)
{
    TempDir dir;
    std::wstring file = dir.File(L"held.bin");
    {
        // A share mode of 0 lets nobody else open the file, so DeleteFileW can tell whether the
        // handle is still open.
        CFileHandleHolder holder(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, holder.m_hFile);
        // Held open without sharing: the file cannot go yet.
        EXPECT_FALSE(DeleteFileW(file.c_str()));
    }
    EXPECT_TRUE(DeleteFileW(file.c_str()));

    CFileHandleHolder closed(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Closes ahead of the destructor and leaves the holder empty, so the handle is not closed a
    // second time when the holder goes.
    CloseFileHandle(closed);
    EXPECT_EQ(INVALID_HANDLE_VALUE, closed.m_hFile);
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    CloseFileHandle(closed);   // closing an empty holder does nothing

    CRegKeyHolder key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key.m_hKey));
    // The raw value is kept because a holder set to null does not prove that the key was closed.
    // The query on the old handle must fail, and no other key is opened in between that could be
    // given the same handle value.
    HKEY hOld = key.m_hKey;
    CloseRegKey(key);
    EXPECT_EQ(nullptr, key.m_hKey);
    EXPECT_NE(ERROR_SUCCESS, RegQueryInfoKeyW(hOld, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr));
    CloseRegKey(key);
}

TEST(Library, LoadsByFullPathOnly)
{
    // A module planted in the current folder is never found by its bare name.
    TempDir dir;
    std::wstring name = UniqueName(L"zepmodule") + L".dll";
    ASSERT_TRUE(CopyModuleDouble(ModuleDoubleKind::Language, dir.File(name.c_str())));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The current folder is part of the system's usual search for a bare module name, so without a
    // rule of its own the loader could find the copy.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    {
        CLibrary bare(name.c_str());
        EXPECT_FALSE(bare.IsLoaded());
        EXPECT_EQ(nullptr, bare.GetProc<FARPROC>("GetFullLangFileNameW"));
    }
    // The current folder belongs to the whole process, and a folder in use as such can't be
    // removed, so it is set back before the temporary folder goes.
    SetCurrentDirectoryW(previous);

    {
        CLibrary full(dir.File(name.c_str()).c_str());
        ASSERT_TRUE(full.IsLoaded());
        EXPECT_NE(nullptr, full.GetProc<FARPROC>("GetFullLangFileNameW"));
        // A name the module does not export gives null, even though the module is loaded.
        EXPECT_EQ(nullptr, full.GetProc<FARPROC>("NoSuchExport"));
    }
    // Freed with the holder: the file can go.
    EXPECT_TRUE(DeleteFileW(dir.File(name.c_str()).c_str()));

    // A null path loads nothing and leaves a holder that reports so.
    CLibrary none(nullptr);
    EXPECT_FALSE(none.IsLoaded());
}

TEST_F(RegistryModel, OddSizedTextEndsWithItsLastByte)
{
    // An odd size ends in half a character: the buffer holds every byte and a zero
    // character after them. Sizes whose buffer would end exactly at a heap block's end
    // without that room show text running on into the next block.
    CRegistryHandler handler(&m_config, nullptr, false, nullptr);
    ASSERT_NE(nullptr, handler.m_hKey);
    // All sizes are odd. 15 bytes, for example, round up to 8 characters or 16 bytes, so the
    // closing zero needs a ninth character.
    for (DWORD cb : { 1u, 3u, 13u, 15u, 29u, 31u, 47u, 63u, 127u }) {
        std::string bytes;
        std::wstring expected;
        OddSizedText(cb, bytes, expected);
        SetValue(handler.m_hKey, L"Odd", REG_BINARY, bytes.data(), cb);
        int nWrong = 0;
        // What lies behind a buffer varies from one allocation to the next, so a single correct
        // read proves little. The heap is littered anew before each of the 300 reads, with the
        // character count rounded up, 7 for 13 bytes, and the wrong results are summed into one
        // check.
        for (int i = 0; i < 300; ++i) {
            LitterHeap(cb / 2 + 1);
            if (std::wstring(handler.QueryValue(L"Odd")) != expected)
                ++nWrong;
        }
        EXPECT_EQ(0, nWrong) << cb << " bytes";
    }
}

TEST_F(RegistryModel, KeyPartsOfOnlyBackslashesOpenNothing)
{
    // "\" and "\\" as a printer or model part would name the parent key: the model's
    // own key, or the root of every model.
    CreateKey(HKEY_CURRENT_USER, m_modelKey);
    // The literals are one, two and three backslashes, so a check that strips only one of them
    // would let the longer ones through.
    for (const wchar_t* blank : { L"\\", L"\\\\", L"\\\\\\" }) {
        m_config.m_strShortPrinterName = blank;
        {
            CRegistryHandler named(&m_config, L"UI", false, nullptr);
            EXPECT_EQ(nullptr, named.m_hKey) << WideToUtf8(blank);
        }
        // Without a name there is no printer part, so the backslashes stand in the place of the
        // model here. The machine handler below gets the same sub-key, as that hive has the same
        // root.
        CRegistryHandler bySubKey(&m_config, nullptr, false, blank);
        EXPECT_EQ(nullptr, bySubKey.m_hKey) << WideToUtf8(blank);
        CRegistryHandler machine(&m_config, nullptr, true, blank);
        EXPECT_EQ(nullptr, machine.m_hKey) << WideToUtf8(blank);
    }
    // Now the model name is the blank part while the printer name is valid, so the refusal can
    // only come from the model.
    m_config.m_strOEMName = L"\\";
    m_config.m_strShortPrinterName = L"Printer 1";
    CRegistryHandler byModel(&m_config, nullptr, false, nullptr);
    EXPECT_EQ(nullptr, byModel.m_hKey);
    // A printer part with a backslash inside still names a key of its own.
    m_config.m_strOEMName = m_oem.c_str();
    // Only parts made up entirely of backslashes are refused. This one opens key b below key a,
    // both inside the model's own tree, where the fixture removes them.
    m_config.m_strShortPrinterName = L"a\\b";
    CRegistryHandler nested(&m_config, L"UI", false, nullptr);
    EXPECT_TRUE(HandlerOpens(nested, m_modelKey + L"\\a\\b"));
}
