// The companion programs: the status monitor, the alert manager and the status panel
// started for real from their doubles with their command lines, the quoting of the
// values on them, the size protocol of the information slots and the launchers' second
// question, whether a printer counts as local, and the gates that start nothing.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"
#include "configurator/PrinterFacts.h"
#include "configurator/PrinterInfo.h"
#include "foundation/Registry.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winspool.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Expands 8.3 short names, so that a path reported in its short form can be compared with the long
// one. If the call fails, as it does for a path that doesn't exist, or the result doesn't fit, the
// path is used as given. Trailing backslashes go, but the loop stops at three characters, so the
// root "C:\" keeps its own.
std::wstring LongPath(const std::wstring& path)
{
    wchar_t sz[MAX_PATH] = {};
    DWORD n = GetLongPathNameW(path.c_str(), sz, MAX_PATH);
    std::wstring out = n != 0 && n < MAX_PATH ? std::wstring(sz) : path;
    while (out.size() > 3 && out.back() == L'\\')
        out.pop_back();
    return out;
}

// Ignores case, the short or long form of names and trailing backslashes, since a started process
// may report its program and folder in another spelling than the one the test built. The
// comparison is ordinal, so it doesn't depend on the user's locale.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    std::wstring la = LongPath(a), lb = LongPath(b);
    return CompareStringOrdinal(la.c_str(), -1, lb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string Narrow(const std::wstring& s)
{
    return WideToUtf8(s);
}

std::wstring WindowsFolder()
{
    // The buffer starts zeroed, so a failed call gives an empty string.
    wchar_t sz[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_DEFAULT, sz);
    return sz;
}

// The status panel's key, made in the 32-bit or the 64-bit view and removed again.
class PanelKey
{
public:
    // Creating the model's key creates the OEM's key above it as well. The initializers rely on
    // the member order: m_oemKey must be declared before m_modelKey, which is built from it.
    // Writing below HKEY_LOCAL_MACHINE can be refused, so a test that needs the key asserts
    // IsMade() first.
    PanelKey(const std::wstring& oem, const std::wstring& model, REGSAM view = KEY_WOW64_32KEY)
        : m_oemKey(L"SOFTWARE\\Kestrel\\" + oem), m_modelKey(m_oemKey + L"\\" + model), m_view(view)
    {
        HKEY h = nullptr;
        m_bMade = RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_modelKey.c_str(), 0, nullptr, 0, KEY_WRITE | m_view, nullptr,
                                  &h, nullptr) == ERROR_SUCCESS;
        if (h != nullptr)
            RegCloseKey(h);
    }
    ~PanelKey()
    {
        // The model's key goes first, because RegDeleteKeyExW doesn't delete a key that still has
        // subkeys. The view must be the one the keys were made in, or the call would look for them
        // in the other half of the registry. The Kestrel key above them stays.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, m_modelKey.c_str(), m_view, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, m_oemKey.c_str(), m_view, 0);
    }
    bool IsMade() const { return m_bMade; }

private:
    std::wstring m_oemKey, m_modelKey;
    REGSAM m_view;
    bool m_bMade = false;
};

// The model of the companion tests: the status capability with its names, the driver
// names, the alert manager's settings, and what a test adds.
std::string CompanionModel(const std::wstring& oem, const std::string& extra = std::string(),
                           const std::string& model = "Zep 9000")
{
    // The values go into single-quoted attributes as they are, without XML escaping. A caller that
    // needs a double quote or a line break in one passes the entity itself, such as &quot; or
    // &#10;.
    return "<Model><Capabilities>"
           "<Capability ID='DriverInfo' VALUE='TRUE' OEMNAME='" + Narrow(oem) + "' MODELNAME='" + model + "'/>"
           "<Capability ID='Statora' VALUE='TRUE' NAME='Zep Status' WEBTS='true'/>"
           "<Capability ID='AMPVCollector' VALUE='TRUE' SECTION='Collector' KEY='State' DISABLE='off'/>" +
           extra + "</Capabilities></Model>";
}

// A package and a printer on a port of its own (not FILE:, which is never local), with
// the status monitor and the alert manager allowed.
class Companions : public ::testing::Test
{
protected:
    // Both permissions are numbers stored with the printer, not in the model, so a test that uses
    // another printer has to set them for that one too.
    Companions() : m_printer(L"COM1:"), m_oem(UniqueName(L"ZepOem"))
    {
        PrinterData data(m_printer.Name());
        data.SetNumber(L"StatusMonitor", 1);
        data.SetNumber(L"AMPVCollector", 1);
    }

    // Writes the model, prepares a configurator for it and returns it with one reference taken;
    // the caller calls Release() once before letting go of the pointer. An empty printer name
    // means the fixture's own printer.
    std::unique_ptr<CConfigurator> Prepared(const std::string& model, const std::wstring& printer = std::wstring())
    {
        std::wstring name = printer.empty() ? m_printer.Name() : printer;
        m_package.Write(L"c.xml", model);
        // A loop that prepares one model after another for the same printer must start each
        // without the Capabilities value in the user's registry, so it is removed before the new
        // configurator exists.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(name).c_str(), L"Capabilities");
        std::unique_ptr<CConfigurator> config = m_package.NewConfigurator(name);
        // EXPECT and not ASSERT, because googletest's ASSERT macros can only be used in functions
        // that return void. After a failure here the test goes on with a configurator that isn't
        // prepared.
        EXPECT_TRUE(config->AddRef());
        EXPECT_TRUE(config->IsDataPrepared());
        return config;
    }

    // The alert manager's settings file (in the library's folder of the common data, a
    // turn at which is held meanwhile), removed afterwards.
    struct AlertSettings
    {
        // The file's name comes from the OEM name given here. The tests pass m_package.m_oem,
        // which is not the m_oem they put into the model's OEMNAME.
        explicit AlertSettings(const std::wstring& oem)
            : path(CommonAppData() + L"\\Vorlund\\Printer\\" + oem + L"AM.ini")
        {
            // CreateDirectoryW makes one level at a time, so the parent comes first. That a folder
            // may exist already is no error, so the results are ignored.
            CreateDirectoryW((CommonAppData() + L"\\Vorlund").c_str(), nullptr);
            CreateDirectoryW((CommonAppData() + L"\\Vorlund\\Printer").c_str(), nullptr);
        }
        // Runs before the members are destroyed, so the file is gone before the turn at the folder
        // is given up.
        ~AlertSettings() { DeleteFileW(path.c_str()); }
        // null: no file
        bool Write(const char* pszText)
        {
            // Replaces the whole file. Null deletes a file left by the case before, and a file
            // that wasn't there counts as success too.
            if (pszText != nullptr)
                return WriteFileBytes(path, pszText);
            DeleteFileW(path.c_str());
            return true;
        }

        // Declared before path so that it is constructed first and destroyed last: the turn covers
        // the whole time in which the path is used.
        AppDataFolders folders;
        std::wstring path;
    };

    // The printer opened as the core module opens it for the alert manager.
    void OpenTestPrinter(CPrinterHandleHolder& handle)
    {
        // An ASSERT in a helper leaves only the helper; the calling test carries on after a failed
        // open. The const_cast is needed because OpenPrinterW takes a non-const name.
        ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(m_printer.Name().c_str()), &handle.m_hPrinter, nullptr));
    }

    // Built from the fixture's m_oem, so a panel placed here is the right one only for a model
    // with that OEMNAME.
    std::wstring PanelProgram() const { return WindowsFolder() + L"\\" + m_oem + L"\\PanelMgr\\QTMMgr.exe"; }
    std::wstring PackageFolder() const { return m_package.m_dir.Path(); }

    PackageFixture m_package;
    TestPrinter m_printer;
    std::wstring m_oem;
};

} // namespace

TEST(CompanionQuoting, CommandLineToArgvGivesBackEachValue)
{
    // The rule behind the expected texts: backslashes are doubled only where a quote follows them,
    // be it one of the value or the closing one, and a quote of the value gets one more backslash.
    // So a\"b has three backslashes before its quote and a\\"b has five, while the leading ones of
    // \\server\share stay as they are.
    const struct
    {
        const wchar_t* pszValue;
        const wchar_t* pszQuoted;
    } cases[] = {
        { L"Zep 9000", L"\"Zep 9000\"" },
        { L"plain", L"\"plain\"" },
        { L"", L"\"\"" },
        { L"say \"hi\"", L"\"say \\\"hi\\\"\"" },
        { L"C:\\dir\\", L"\"C:\\dir\\\\\"" },
        { L"a\\\"b", L"\"a\\\\\\\"b\"" },
        { L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\"" },
        { L"\\\\server\\share", L"\"\\\\server\\share\"" },
        { L"end\\\\", L"\"end\\\\\\\\\"" },
        { L"\" /Evil:\"1", L"\"\\\" /Evil:\\\"1\"" },
        { L"tab\tand\nline", L"\"tab\tand\nline\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.pszQuoted), std::wstring(QuotedArgument(c.pszValue))) << Narrow(c.pszValue);
        // The value between two others: nothing of it leaks into its neighbours.
        std::wstring line = L"prog.exe /A:" + std::wstring(QuotedArgument(c.pszValue)) + L" /B:" +
                            std::wstring(QuotedArgument(L"x\\")) + L" /C";
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_NE(nullptr, argv);
        ASSERT_EQ(4, argc) << Narrow(line);
        EXPECT_EQ(L"/A:" + std::wstring(c.pszValue), std::wstring(argv[1])) << Narrow(line);
        EXPECT_EQ(L"/B:x\\", std::wstring(argv[2])) << Narrow(line);
        EXPECT_EQ(L"/C", std::wstring(argv[3]));
        // CommandLineToArgvW returns the array and its strings in one block, which the caller
        // frees with a single LocalFree.
        LocalFree(argv);
    }
    // A null value still yields a pair of quotes, so the switch before it keeps an empty value and
    // the next switch stays separate.
    EXPECT_EQ(L"\"\"", std::wstring(QuotedArgument(nullptr)));
}

TEST(CompanionSizeProtocol, CopiedOnlyWithRoomForTheTerminator)
{
    const CString text(L"abcdef");
    // The count goes in as the room including the terminator, but comes out in two meanings: 6,
    // the length alone, when "abcdef" was copied, and 7, the room needed with the terminator, when
    // it wasn't. The return value tells which. With room for 0 characters not even a terminator
    // may be written, so the buffer keeps its filling; with 6 it is emptied rather than cut.
    const struct
    {
        bool bBuffer;
        unsigned int cchGiven;
        bool bCopied;
        unsigned int cchAnswer;
        const wchar_t* pszBuffer;   // what the buffer holds afterwards
    } cases[] = {
        { false, 100, false, 7, nullptr },
        { true, 0, false, 7, L"#######" },
        { true, 6, false, 7, L"" },
        { true, 7, true, 6, L"abcdef" },
        { true, 100, true, 6, L"abcdef" },
    };
    for (const auto& c : cases) {
        // Eight characters are enough even for the case that claims room for 100, as long as only
        // the text and its terminator are written. Code that padded the rest of the claimed room
        // would overrun this array. The last element is set to zero so that an untouched buffer
        // can be read as "#######".
        wchar_t buffer[8];
        wmemset(buffer, L'#', 8);
        buffer[7] = L'\0';
        unsigned int cch = c.cchGiven;
        EXPECT_EQ(c.bCopied, HandOutText(text, c.bBuffer ? buffer : nullptr, &cch)) << c.cchGiven;
        EXPECT_EQ(c.cchAnswer, cch) << c.cchGiven;
        if (c.pszBuffer != nullptr) {
            EXPECT_EQ(std::wstring(c.pszBuffer), std::wstring(buffer)) << c.cchGiven;
        }
    }
    // Without a count there is nowhere to put the size, so nothing is handed out.
    EXPECT_FALSE(HandOutText(text, nullptr, nullptr));
}

TEST_F(Companions, StatusMonitorStartsWithItsCommandLine)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    ASSERT_TRUE(monitor.IsPlaced());
    auto config = Prepared(CompanionModel(m_oem));
    // Begun after the preparation, so that the launcher's lines aren't mixed with those of AddRef.
    LogCapture cap;
    EXPECT_TRUE(config->LaunchPrintAlert(true));
    CompanionStart start;
    ASSERT_TRUE(monitor.WaitForStart(&start));
    EXPECT_TRUE(SamePath(monitor.Path(), start.program)) << Narrow(start.program);
    EXPECT_TRUE(SamePath(PackageFolder(), start.folder)) << Narrow(start.folder);
    std::wstring parameters = L"/PrinterName:\"" + m_printer.Name() +
                              L"\" /PortName:\"COM1:\" /ModelName:\"Zep 9000\" /Lang:\"EN\" /ByUser";
    // Checked twice: the split arguments show what the program receives, and the raw text below
    // shows that each value is quoted. /ByUser comes last and only because true was passed.
    EXPECT_EQ(std::vector<std::wstring>({ L"/PrinterName:" + m_printer.Name(), L"/PortName:COM1:",
                                          L"/ModelName:Zep 9000", L"/Lang:EN", L"/ByUser" }),
              start.Arguments());
    // Only the end is compared, because the program's own name stands before the parameters.
    EXPECT_TRUE(EndsWith(start.commandLine, parameters)) << Narrow(start.commandLine);
    EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"CConfigurator::LaunchPrintAlert : lpDirectory=\"" + PackageFolder() +
                                                   L"\"  lpFile=\"" + monitor.Path() + L"\"  lpParameters=\"" +
                                                   parameters + L"\""));

    // Without the user's request and without the driver's model, the checker's model.
    config->Release();
    // With no DriverInfo the model name comes from Freshline. Its quotes may stand unescaped in a
    // single-quoted attribute, and they must come through the command line as part of the value.
    config = Prepared("<Model><Capabilities><Capability ID='Statora' VALUE='TRUE'/>"
                      "<Capability ID='Freshline' VALUE='TRUE' MODELNAME='Fresh \"1\"'/></Capabilities></Model>");
    EXPECT_TRUE(config->LaunchPrintAlert(false));
    ASSERT_TRUE(monitor.WaitForStart(&start));
    EXPECT_EQ(std::vector<std::wstring>({ L"/PrinterName:" + m_printer.Name(), L"/PortName:COM1:",
                                          L"/ModelName:Fresh \"1\"", L"/Lang:EN" }),
              start.Arguments());
    config->Release();
}

TEST_F(Companions, AlertManagerStartsWithThePrinterName)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble manager(m_package.File(L"AM.exe"));
    ASSERT_TRUE(manager.IsPlaced());
    auto config = Prepared(CompanionModel(m_oem));
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);
    EXPECT_TRUE(config->LaunchAM(handle.m_hPrinter));
    CompanionStart start;
    ASSERT_TRUE(manager.WaitForStart(&start));
    EXPECT_TRUE(SamePath(manager.Path(), start.program)) << Narrow(start.program);
    // Here the switch and the name are two arguments, unlike the status monitor's, where switch
    // and value are one.
    EXPECT_EQ(std::vector<std::wstring>({ L"/QName", m_printer.Name() }), start.Arguments());
    EXPECT_TRUE(EndsWith(start.commandLine, L"/QName \"" + m_printer.Name() + L"\"")) << Narrow(start.commandLine);
    // The caller's handle stays open.
    DWORD cb = 0;
    // The call can't succeed with no room, but for a valid handle it reports the size needed. A
    // closed handle would leave cb at 0.
    GetPrinterW(handle.m_hPrinter, 2, nullptr, 0, &cb);
    EXPECT_NE(0u, cb);
    config->Release();
}

TEST_F(Companions, StatusPanelStartsBelowTheWindowsFolder)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // The panel's launcher needs both the registry key and the program file; the gates test takes
    // away one at a time.
    PanelKey key(m_oem, L"Zep 9000");
    ASSERT_TRUE(key.IsMade());
    CompanionDouble panel(PanelProgram());
    ASSERT_TRUE(panel.IsPlaced());
    auto config = Prepared(CompanionModel(m_oem));

    wchar_t szCommand[300] = {}, szName[64] = {};
    unsigned int cchCommand = 300, cchName = 64;
    bool bLocal = false;
    EXPECT_TRUE(config->GetStatoraInfo(szCommand, &cchCommand, szName, &cchName, &bLocal));
    // The program is quoted, the model stands between percent signs without quotes. That is why a
    // model with a space reaches the panel as two arguments, %Zep and 9000%, which is checked
    // below.
    std::wstring command = L"\"" + PanelProgram() + L"\" /statora %Zep 9000%";
    EXPECT_EQ(command, std::wstring(szCommand));
    EXPECT_EQ(command.size(), cchCommand);
    EXPECT_EQ(L"Zep Status", std::wstring(szName));
    // The length of "Zep Status" without its terminator, as the text was copied.
    EXPECT_EQ(10u, cchName);
    EXPECT_TRUE(bLocal);

    EXPECT_TRUE(config->LaunchStatora());
    CompanionStart start;
    ASSERT_TRUE(panel.WaitForStart(&start));
    // The whole line is compared here, since the panel's command already contains its program.
    EXPECT_EQ(command, start.commandLine);
    EXPECT_EQ(std::vector<std::wstring>({ L"/statora", L"%Zep", L"9000%" }), start.Arguments());
    config->Release();
}

TEST_F(Companions, ServerNameAndOtherServerFromTheLevel2Information)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    CompanionDouble manager(m_package.File(L"AM.exe"));
    auto config = Prepared(CompanionModel(m_oem));
    // The spooler's level-2 answer as a connection to another server gives it.
    static BOOL(WINAPI * s_pfnReal)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD) = g_pfnGetPrinterW;
    g_pfnGetPrinterW = [](HANDLE h, DWORD dwLevel, LPBYTE p, DWORD cb, LPDWORD pcb) -> BOOL {
        BOOL ok = s_pfnReal(h, dwLevel, p, cb, pcb);
        // Calls that only ask for the size pass no buffer and must be left alone. The name put in
        // points to a literal outside the caller's buffer, so it may only be read. Its quotes and
        // the backslash at its end test the quoting as well.
        if (ok && dwLevel == 2 && p != nullptr)
            reinterpret_cast<PRINTER_INFO_2W*>(p)->pServerName = const_cast<wchar_t*>(L"\\\\ZEP \"SERVER\"\\");
        return ok;
    };
    wchar_t szProgram[300] = {}, szCommand[300] = {};
    unsigned int cchProgram = 300, cchCommand = 300;
    bool bLocal = false;
    bool bInfo = config->GetPrintAlertInfo(szProgram, &cchProgram, nullptr, nullptr, szCommand, &cchCommand, true,
                                           &bLocal, true);
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);
    bool bManager = config->LaunchAM(handle.m_hPrinter);
    // Restored before the first check, so that no failing ASSERT below can leave the replacement
    // in place for later tests. The ASSERT in OpenTestPrinter leaves only that helper, so this
    // line is reached after it too.
    g_pfnGetPrinterW = s_pfnReal;

    EXPECT_TRUE(bInfo);
    EXPECT_EQ(m_package.File(L"sm.exe"), std::wstring(szProgram));
    EXPECT_TRUE(EndsWith(szCommand, L" /Lang:\"EN\" /ServerName:\"\\\\ZEP \\\"SERVER\\\"\\\\\" /ByUser")) << Narrow(szCommand);
    int argc = 0;
    // The handed-out command holds only the parameters, so a program name is put in front, as
    // CommandLineToArgvW takes the first word for the program. That makes seven: the program,
    // printer, port, model, language, server and /ByUser, with the server at index 5.
    LPWSTR* argv = CommandLineToArgvW((L"sm.exe " + std::wstring(szCommand)).c_str(), &argc);
    ASSERT_EQ(7, argc);
    EXPECT_EQ(L"/ServerName:\\\\ZEP \"SERVER\"\\", std::wstring(argv[5]));
    LocalFree(argv);
    EXPECT_FALSE(bManager) << "a printer of another server";
    // That nothing started can only be shown by waiting for a while, so this check costs its full
    // time when it passes.
    EXPECT_FALSE(manager.WaitForStart(nullptr, 2000));
    config->Release();
}

TEST_F(Companions, WebAgreementAddsItsSwitchOrKeepsTheAlertManagerBack)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    CompanionDouble manager(m_package.File(L"AM.exe"));
    ModuleDouble agreement(ModuleDoubleKind::Agreement, m_package.File(L"UA.dll"));
    ASSERT_TRUE(agreement.IsLoaded());
    // The first function sets the result and the answer the double will give. The second returns
    // how often the module was asked so far and, given a structure, fills in the last call.
    auto pfnSet = agreement.Proc<PFN_ZepDoubleSetAgreementAnswer>("ZepDoubleSetAgreementAnswer");
    auto pfnGet = agreement.Proc<PFN_ZepDoubleGetAgreementCall>("ZepDoubleGetAgreementCall");
    auto config = Prepared(CompanionModel(m_oem, "<Capability ID='WebAgreement' VALUE='TRUE'/>"));
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);

    // Accepted: the status monitor gets " /WEBTS"; the alert manager starts without the
    // settings file being asked (it says "off", its DISABLE value).
    AlertSettings settings(m_package.m_oem);
    // Without the agreement this file would keep the alert manager back, so its start below shows
    // that an accepted agreement decides alone.
    ASSERT_TRUE(settings.Write("[Collector]\r\nState=off\r\n"));
    pfnSet(S_OK, 1);
    EXPECT_TRUE(config->LaunchPrintAlert(false));
    CompanionStart start;
    ASSERT_TRUE(monitor.WaitForStart(&start));
    ASSERT_FALSE(start.argv.empty());
    EXPECT_EQ(L"/WEBTS", start.argv.back());
    EXPECT_TRUE(config->LaunchAM(handle.m_hPrinter));
    EXPECT_TRUE(manager.WaitForStart(nullptr));
    // One question from each launcher, so neither asks twice nor reuses the other's answer. The
    // refused round below must add exactly two more.
    int nCalls = pfnGet(nullptr);
    EXPECT_EQ(2, nCalls);

    // Refused: the status monitor starts without it, the alert manager not at all.
    pfnSet(S_OK, 0);
    EXPECT_TRUE(config->LaunchPrintAlert(false));
    ASSERT_TRUE(monitor.WaitForStart(&start));
    // With neither an agreement nor the user's request nothing follows the language, so it is the
    // last argument.
    EXPECT_EQ(L"/Lang:EN", start.argv.back());
    EXPECT_FALSE(config->LaunchAM(handle.m_hPrinter));
    EXPECT_EQ(nCalls + 2, pfnGet(nullptr));
    EXPECT_FALSE(manager.WaitForStart(nullptr, 2000));
    config->Release();
}

TEST_F(Companions, AlertManagerSettingsFile)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble manager(m_package.File(L"AM.exe"));
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);
    AlertSettings settings(m_package.m_oem);
    // The alert manager starts only if the capability has a DISABLE and the value in the file
    // differs from it. A missing file reads as an empty value: that differs from 'off', so it
    // starts, but equals an empty DISABLE, so it doesn't.
    const struct
    {
        const char* pszIni;   // null: no file
        const char* pszCollector;
        bool bStarts;
    } cases[] = {
        { nullptr, "SECTION='Collector' KEY='State' DISABLE='off'", true },
        { "[Collector]\r\nState=on\r\n", "SECTION='Collector' KEY='State' DISABLE='off'", true },
        { "[Collector]\r\nState=off\r\n", "SECTION='Collector' KEY='State' DISABLE='off'", false },
        // Exactly the value: another case is another value.
        { "[Collector]\r\nState=OFF\r\n", "SECTION='Collector' KEY='State' DISABLE='off'", true },
        // Without DISABLE nothing starts.
        { "[Collector]\r\nState=on\r\n", "SECTION='Collector' KEY='State'", false },
        // An empty DISABLE matches a missing value.
        { nullptr, "SECTION='Collector' KEY='State' DISABLE=''", false },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(settings.Write(c.pszIni));
        auto config = Prepared("<Model><Capabilities><Capability ID='AMPVCollector' VALUE='TRUE' " +
                               std::string(c.pszCollector) + "/></Capabilities></Model>");
        EXPECT_EQ(c.bStarts, config->LaunchAM(handle.m_hPrinter)) << (c.pszIni ? c.pszIni : "(none)") << c.pszCollector;
        // An expected start gets a long limit. Where none is expected the wait has to run out, so
        // it is kept short.
        EXPECT_EQ(c.bStarts, manager.WaitForStart(nullptr, c.bStarts ? 20000 : 1000)) << c.pszCollector;
        config->Release();
    }
}

TEST_F(Companions, SizeProtocolAndTheLaunchersSecondQuestion)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    // A model name that makes the command longer than the launcher's first buffer.
    std::string longModel(300, 'M');
    auto config = Prepared(CompanionModel(m_oem, "", longModel));
    std::wstring command = L"/PrinterName:\"" + m_printer.Name() + L"\" /PortName:\"COM1:\" /ModelName:\"" +
                           std::wstring(300, L'M') + L"\" /Lang:\"EN\"";
    std::wstring program = m_package.File(L"sm.exe");
    const unsigned int cch = static_cast<unsigned int>(command.size());
    const unsigned int cchProgram = static_cast<unsigned int>(program.size());

    // No buffers: the room needed.
    unsigned int nProgram = 0, nCommand = 0, nName = 0;
    // The call succeeds although nothing is copied: asking for the sizes is a valid use. Each
    // count comes back with room for the terminator, so "Zep Status" gives 11.
    EXPECT_TRUE(config->GetPrintAlertInfo(nullptr, &nProgram, nullptr, &nName, nullptr, &nCommand, false, nullptr,
                                          true));
    EXPECT_EQ(cchProgram + 1, nProgram);
    EXPECT_EQ(cch + 1, nCommand);
    EXPECT_EQ(11u, nName);

    // Room for the text but not its terminator: emptied; with it: copied, its length.
    std::vector<wchar_t> buffer(cch + 1, L'#');
    for (unsigned int nRoom : { cch, cch + 1 }) {
        // Refilled for each round, so that what the round before wrote can't pass for this round's
        // result.
        std::fill(buffer.begin(), buffer.end(), L'#');
        nCommand = nRoom;
        EXPECT_TRUE(config->GetPrintAlertInfo(nullptr, nullptr, nullptr, nullptr, buffer.data(), &nCommand, false,
                                              nullptr, true));
        if (nRoom == cch) {
            EXPECT_EQ(L'\0', buffer[0]);
            // The '#' still there shows that only a terminator was written, not the start of a
            // text cut short.
            EXPECT_EQ(L'#', buffer[1]);
            EXPECT_EQ(cch + 1, nCommand);
        } else {
            EXPECT_EQ(command, std::wstring(buffer.data()));
            EXPECT_EQ(cch, nCommand);
        }
    }

    // The launcher asks again with the room the command needs and starts it whole.
    EXPECT_TRUE(config->LaunchPrintAlert(false));
    CompanionStart start;
    ASSERT_TRUE(monitor.WaitForStart(&start));
    // The language switch stands after the long model name, so a command cut anywhere would fail
    // this comparison.
    EXPECT_TRUE(EndsWith(start.commandLine, command)) << Narrow(start.commandLine);
    config->Release();

    // The status panel's command past 260 characters starts whole as well.
    std::wstring oem = UniqueName(L"ZepOem") + std::wstring(180, L'o');
    PanelKey key(oem, std::wstring(60, L'm'));
    ASSERT_TRUE(key.IsMade());
    std::wstring panelProgram = WindowsFolder() + L"\\" + oem + L"\\PanelMgr\\QTMMgr.exe";
    CompanionDouble panel(panelProgram);
    ASSERT_TRUE(panel.IsPlaced());
    config = Prepared(CompanionModel(oem, "", std::string(60, 'm')));
    std::wstring panelCommand = L"\"" + panelProgram + L"\" /statora %" + std::wstring(60, L'm') + L"%";
    ASSERT_GT(panelCommand.size(), 260u);
    EXPECT_TRUE(config->LaunchStatora());
    ASSERT_TRUE(panel.WaitForStart(&start));
    EXPECT_EQ(panelCommand, start.commandLine);
    config->Release();
}

TEST_F(Companions, WhichPrintersAreLocal)
{
    PortMonitorDouble lan(true);
    ASSERT_TRUE(lan.IsInstalled());
    PanelKey key(m_oem, L"Zep 9000");
    CompanionDouble panel(PanelProgram());
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    // The two programs have different rules, and in this table the panel's is the stricter: what
    // is local for it is local for the monitor too. The network attribute rules out USB001 for
    // both but COM1: only for the panel, and the network port counts for the monitor alone. FILE:
    // and LPT1: count for neither.
    const struct
    {
        std::wstring port;
        DWORD dwAttributes;
        bool bMonitorLocal;
        bool bPanelLocal;
    } cases[] = {
        { L"COM1:", 0, true, true },
        { L"FILE:", 0, false, false },
        { L"LPT1:", 0, false, false },
        { L"USB001", 0, true, true },
        { L"USB001", PRINTER_ATTRIBUTE_NETWORK, false, false },
        { L"COM1:", PRINTER_ATTRIBUTE_NETWORK, true, false },
        { lan.PortName(), 0, true, false },
    };
    for (const auto& c : cases) {
        TestPrinter printer(c.port.c_str(), c.dwAttributes);
        ASSERT_TRUE(printer.IsInstalled());
        // The fixture allowed the status monitor for its own printer only; each printer made here
        // needs the permission itself.
        PrinterData(printer.Name()).SetNumber(L"StatusMonitor", 1);
        auto config = Prepared(CompanionModel(m_oem), printer.Name());
        // Set to the opposite of the expected answer, so a call that leaves the slot unwritten
        // fails the check.
        bool bLocal = !c.bMonitorLocal;
        unsigned int nProgram = 0;
        EXPECT_TRUE(config->GetPrintAlertInfo(nullptr, &nProgram, nullptr, nullptr, nullptr, nullptr, false, &bLocal,
                                              true));
        EXPECT_EQ(c.bMonitorLocal, bLocal) << Narrow(c.port) << " " << c.dwAttributes;
        bLocal = !c.bPanelLocal;
        // Any of the slots may be left out; here just the local answer is asked for. The call
        // succeeds even when that answer is no.
        EXPECT_TRUE(config->GetStatoraInfo(nullptr, nullptr, nullptr, nullptr, &bLocal));
        EXPECT_EQ(c.bPanelLocal, bLocal) << Narrow(c.port) << " " << c.dwAttributes;
        config->Release();
    }
}

TEST_F(Companions, GatesStartNothing)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    PanelKey key(m_oem, L"Zep 9000");
    CompanionDouble monitor(m_package.File(L"sm.exe"));
    CompanionDouble manager(m_package.File(L"AM.exe"));
    CompanionDouble panel(PanelProgram());
    ASSERT_TRUE(monitor.IsPlaced() && manager.IsPlaced() && panel.IsPlaced());
    std::wstring noPanel = UniqueName(L"ZepOemNoPanel");
    // This OEM has its key but no program, which separates a missing program from a missing key.
    PanelKey noPanelKey(noPanel, L"Zep 9000");
    TestPrinter filePrinter(L"FILE:");
    ASSERT_TRUE(filePrinter.IsInstalled());
    // The status monitor is allowed for this printer, so only its port can be the reason for the
    // refusal.
    PrinterData(filePrinter.Name()).SetNumber(L"StatusMonitor", 1);

    enum Launcher
    {
        kMonitor,
        kManager,
        kPanel,
    };
    // DriverInfo stays in and complete, so that the switched-off capabilities are the only thing
    // that can stop a launcher.
    const std::string kOff = "<Model><Capabilities>"
                             "<Capability ID='DriverInfo' VALUE='TRUE' OEMNAME='" + Narrow(m_oem) +
                             "' MODELNAME='Zep 9000'/>"
                             "<Capability ID='Statora' VALUE='FALSE'/><Capability ID='AMPVCollector' VALUE='FALSE' "
                             "SECTION='Collector' KEY='State' DISABLE='off'/></Capabilities></Model>";
    // Each row spoils one condition of an otherwise working set. The names refused with "can't
    // name the panel" hold characters that would change the path or the command they are put into.
    // The line break is written as &#10;, because an XML parser turns a literal one in an
    // attribute into a space.
    const struct
    {
        const char* pszWhat;
        Launcher launcher;
        std::string model;
        // Runs after the data is prepared, so a permission taken away here shows that the launcher
        // looks at it when it is called.
        std::function<void(CConfigurator&)> setup;
        // Needed where a setup changes the shared printer or the package's files. Otherwise later
        // rows would be refused for this row's reason and still pass. Changes to the configurator
        // alone need no undoing, since each row gets a new one.
        std::function<void(CConfigurator&)> undo;
        // The log text that proves the refusal came from the intended gate. A null leaves only the
        // return value to go by.
        const wchar_t* pszTrace;
    } cases[] = {
        { "package without a printer", kMonitor, CompanionModel(m_oem),
          [](CConfigurator& c) { c.SetConfigFlags(1); }, nullptr, nullptr },
        { "package without a printer", kPanel, CompanionModel(m_oem),
          [](CConfigurator& c) { c.SetConfigFlags(1); }, nullptr, nullptr },
        { "status monitor not allowed", kMonitor, CompanionModel(m_oem),
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"StatusMonitor", 0); },
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"StatusMonitor", 1); }, nullptr },
        { "status monitor not allowed", kPanel, CompanionModel(m_oem),
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"StatusMonitor", 0); },
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"StatusMonitor", 1); }, nullptr },
        { "no status capability", kMonitor, kOff, nullptr, nullptr, nullptr },
        { "no status capability", kPanel, kOff, nullptr, nullptr, nullptr },
        { "printer missing", kMonitor, CompanionModel(m_oem),
          [](CConfigurator& c) { c.m_strPrinterName = L"ZepTest Missing Printer"; }, nullptr,
          L"CPrinterRegistryHandler::CPrinterRegistryHandler(): name = ZepTest Missing Printer" },
        { "a file printer is not local", kMonitor, CompanionModel(m_oem),
          [&](CConfigurator& c) { c.m_strPrinterName = filePrinter.Name().c_str(); }, nullptr, nullptr },
        { "status monitor is a text file", kMonitor, CompanionModel(m_oem),
          [this](CConfigurator&) { WriteFileBytes(m_package.File(L"sm.exe"), "text"); },
          [&](CConfigurator&) { CopyFileW(panel.Path().c_str(), m_package.File(L"sm.exe").c_str(), FALSE); },
          L"SHGetFileInfo failed for " },
        { "alert manager not allowed", kManager, CompanionModel(m_oem),
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"AMPVCollector", 0); },
          [this](CConfigurator&) { PrinterData(m_printer.Name()).SetNumber(L"AMPVCollector", 1); }, nullptr },
        { "no alert manager capability", kManager, kOff, nullptr, nullptr, nullptr },
        { "panel key only in the 64-bit view", kPanel, CompanionModel(m_oem, "", "Other Model"), nullptr, nullptr,
          L"RegOpenKeyEx failed for SOFTWARE\\Kestrel\\" },
        { "panel key missing", kPanel, CompanionModel(L"ZepOemMissing", "", "Zep 9000"), nullptr, nullptr,
          L"RegOpenKeyEx failed for SOFTWARE\\Kestrel\\ZepOemMissing\\Zep 9000!" },
        { "panel program missing", kPanel, CompanionModel(noPanel), nullptr, nullptr,
          L"SHGetFileInfo failed for " },
        { "OEM name with a backslash", kPanel, CompanionModel(m_oem + L"\\..\\x"), nullptr, nullptr,
          L"can't name the panel" },
        { "OEM name with a colon", kPanel, CompanionModel(L"C:x"), nullptr, nullptr, L"can't name the panel" },
        { "OEM name with a slash", kPanel, CompanionModel(L"a/b"), nullptr, nullptr, L"can't name the panel" },
        { "OEM name with two dots", kPanel, CompanionModel(L".."), nullptr, nullptr, L"can't name the panel" },
        { "model with a percent sign", kPanel, CompanionModel(m_oem, "", "Zep%PATH%"), nullptr, nullptr,
          L"can't name the panel" },
        { "model with a quote", kPanel, CompanionModel(m_oem, "", "Zep&quot; /x"), nullptr, nullptr,
          L"can't name the panel" },
        { "model with a line break", kPanel, CompanionModel(m_oem, "", "Zep&#10;9000"), nullptr, nullptr,
          L"can't name the panel" },
    };
    // "Other Model" exists only in the 64-bit view, so its row passes only if the launcher reads
    // the 32-bit view. It is made after the table but before the loop, which is when the rows run.
    PanelKey only64(m_oem, L"Other Model", KEY_WOW64_64KEY);
    ASSERT_TRUE(only64.IsMade());
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);
    for (const auto& c : cases) {
        auto config = Prepared(c.model);
        if (c.setup)
            c.setup(*config);
        // Begun after the setup, so that only the launcher's lines are searched.
        LogCapture cap;
        bool bStarted = true;
        if (c.launcher == kMonitor)
            bStarted = config->LaunchPrintAlert(true);
        else if (c.launcher == kManager)
            bStarted = config->LaunchAM(handle.m_hPrinter);
        else
            bStarted = config->LaunchStatora();
        EXPECT_FALSE(bStarted) << c.pszWhat;
        if (c.pszTrace != nullptr) {
            EXPECT_TRUE(HasLine(cap.Lines(), c.pszTrace)) << c.pszWhat;
        }
        if (c.undo)
            c.undo(*config);
        config->Release();
    }
    {
        // Everything is allowed again here, so the null printer handle is the only thing left to
        // refuse.
        auto config = Prepared(CompanionModel(m_oem));
        EXPECT_FALSE(config->LaunchAM(nullptr));
        config->Release();
    }
    // Nothing of all that started anything.
    EXPECT_FALSE(monitor.WaitForStart(nullptr, 3000));
    EXPECT_FALSE(manager.WaitForStart(nullptr, 0));
    EXPECT_FALSE(panel.WaitForStart(nullptr, 0));
}

// The launchers ask the agreement module and build their command lines while another
// thread prepares the data again in another language: every capability and the language
// text are replaced meanwhile, and what a launcher took must not be the old ones.
TEST_F(Companions, LaunchersWhileAnotherThreadPreparesAgain)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    CompanionDouble monitor(m_package.File(L"sm.exe"));   // found, never started here
    ModuleDouble agreement(ModuleDoubleKind::Agreement, m_package.File(L"UA.dll"));
    ASSERT_TRUE(agreement.IsLoaded());
    // The refusal lets the loop below call LaunchAM as often as it likes without starting a
    // process, while the module still records what it was asked with.
    agreement.Proc<PFN_ZepDoubleSetAgreementAnswer>("ZepDoubleSetAgreementAnswer")(S_OK, 0);
    auto pfnGet = agreement.Proc<PFN_ZepDoubleGetAgreementCall>("ZepDoubleGetAgreementCall");
    m_package.SetLanguage(L"en");
    auto config = Prepared(CompanionModel(m_oem, "<Capability ID='WebAgreement' VALUE='TRUE'/>"));
    CPrinterHandleHolder handle;
    OpenTestPrinter(handle);

    std::atomic<bool> bDone{ false };
    // The test's own reference from Prepared is held throughout, so the thread's Release never
    // gives back the last one. An odd last index, 149, leaves the language at "en".
    std::thread preparer([&] {
        for (int i = 0; i < 150; ++i) {
            m_package.SetLanguage(i % 2 == 0 ? L"de" : L"en");
            config->AddRef();
            config->Release();
        }
        bDone = true;
    });
    // Counters rather than ASSERTs in the loop: leaving the test early would destroy a thread that
    // hasn't been joined, which ends the whole process. Only this thread touches them.
    int nWrongModel = 0, nWrongLanguage = 0, nCalls = 0;
    while (!bDone) {
        // Refused by the module: the alert manager does not start.
        EXPECT_FALSE(config->LaunchAM(handle.m_hPrinter));
        ZepAgreementCall call = {};
        pfnGet(&call);
        ++nCalls;
        if (std::wstring(call.szModelName) != L"Zep 9000")
            ++nWrongModel;
        // Either language is right, since the switch can fall at any moment. Anything else would
        // be text taken from data that was being replaced.
        if (std::wstring(call.szLanguage) != L"EN" && std::wstring(call.szLanguage) != L"DE")
            ++nWrongLanguage;
        wchar_t szCommand[300] = {};
        unsigned int cchCommand = 300;
        EXPECT_TRUE(config->GetPrintAlertInfo(nullptr, nullptr, nullptr, nullptr, szCommand, &cchCommand, false,
                                              nullptr, true));
        std::wstring command = szCommand;
        // Refused and not asked for by the user, the command ends with the language, so its end is
        // enough to check.
        if (!EndsWith(command, L" /Lang:\"EN\"") && !EndsWith(command, L" /Lang:\"DE\""))
            ++nWrongLanguage;
    }
    // The thread uses config and m_package by reference, so it must have ended before either is
    // released or changed below.
    preparer.join();
    // Guards against a run in which the thread finished before the loop began, when the two
    // counters would be zero without having checked a thing.
    EXPECT_GT(nCalls, 0);
    EXPECT_EQ(0, nWrongModel);
    EXPECT_EQ(0, nWrongLanguage);
    config->Release();
    m_package.SetLanguage(L"en");
}
