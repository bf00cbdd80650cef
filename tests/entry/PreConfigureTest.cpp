// ZepPreConfigure end to end: a package of the sample's files with the core-module double,
// the real common property sheet under the X server, a watcher that finds the sheet by
// its title and presses OK or Cancel, and what the call leaves behind.
#include "entry/PreConfigPackage.h"
#include "entry/PreConfigure.h"
#include "entry/UpdateExport.h"

#include "configurator/CorePlugin.h"
#include "devmode/IDevMode.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/FileReplace.h"

#include "EntryTestSupport.h"
#include "FakeConfigurator.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The second processes of the tests of two calls at once; they run with this program's
// TMP, so a pre-configuration of theirs meets this one's working folder.
int ChildPreConfigure(const std::vector<std::wstring>& args)
{
    if (args.size() != 2)
        return 98;
    // Should a sheet show after all, the double presses OK itself.
    SetEnvironmentVariableW(ZEP_UC_WATCHED, nullptr);
    return static_cast<int>(ZepPreConfigure(args[0].c_str(), nullptr, args[1].c_str()));
}

int ChildUpdate(const std::vector<std::wstring>& args)
{
    return args.size() == 1 ? static_cast<int>(ZepUpdateConfiguration(args[0].c_str())) : 98;
}

const ChildAction g_childPreConfigure(L"preconfigure", ChildPreConfigure);
const ChildAction g_childUpdate(L"update", ChildUpdate);

::testing::Environment* const g_tempEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnTempEnvironment(L"zep_preconfigure"));

const wchar_t kTitle[] = L"Vorlund VL5100";   // the model name of the sample's INF
const int kSheetWaitMs = 30000;

// The sheet of this process whose title is exactly the given one.
HWND FindSheet(const std::wstring& title)
{
    struct Search
    {
        const std::wstring* title;
        HWND found;
    } search = { &title, nullptr };
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            Search* s = reinterpret_cast<Search*>(lParam);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t text[256] = {};
            if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd) || GetWindowTextW(hwnd, text, 256) == 0)
                return TRUE;
            if (*s->title != text)
                return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Finds the sheet by its title, runs the optional action while it shows, and presses the
// button; gives up after a bounded wait.
class SheetWatcher
{
public:
    SheetWatcher(int nButton, std::function<void()> whileShown = nullptr, const std::wstring& title = kTitle)
        : m_nButton(nButton), m_whileShown(std::move(whileShown)), m_title(title), m_thread([this] { Watch(); })
    {
    }
    ~SheetWatcher()
    {
        m_bStop = true;
        m_thread.join();
    }
    bool Found() const { return m_bFound; }

private:
    void Watch()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSheetWaitMs);
        while (!m_bStop && std::chrono::steady_clock::now() < deadline) {
            HWND hSheet = FindSheet(m_title);
            if (hSheet != nullptr) {
                m_bFound = true;
                if (m_whileShown)
                    m_whileShown();
                PostMessageW(hSheet, PSM_PRESSBUTTON, m_nButton, 0);
                return;
            }
            Sleep(20);
        }
    }

    int m_nButton;
    std::function<void()> m_whileShown;
    std::wstring m_title;
    std::atomic<bool> m_bFound{ false };
    std::atomic<bool> m_bStop{ false };
    std::thread m_thread;
};

// Whether the own driver's DEVMODE object keeps a feature block such as Copies.
bool DevModesKeepFeatureData()
{
    FakeConfigurator config(L"C:\\zep-no-such-folder\\zp");
    CAppCorePlugin plugin(CString(L"C:\\zep-no-such-folder\\zp"), 0);
    IDevMode* p = plugin.CreateDevMode(&config, nullptr, 0);
    if (p == nullptr)
        return false;
    unsigned short nCopies = 2;
    bool bKept = p->SetFeatureData(ctCopies, &nCopies, sizeof nCopies) == sizeof nCopies;
    plugin.ReleaseDevMode(&p);
    return bKept;
}

BOOL WINAPI RefuseReplace(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The configuration the administrator edited last time: Duplex locked, three copies.
const char kPrevious[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"TRUE\"/>"
    "<Capability ID=\"DefaultDEVMODE\"><Items><Item ID=\"Copies\" VALUE=\"3\"/></Items></Capability>"
    "</Capabilities></Model>\r\n";

// A package of the sample's files under a prefix of the test's own, with the core-module
// double as its core module.
class PreConfigure : public ::testing::Test
{
protected:
    PreConfigure() : m_native(UniqueName(L"zp")), m_base(m_dir.File(m_native.c_str()))
    {
        ResetCoreModuleRecord();
        SetCoreModuleControl(ZEP_UC_WATCHED, L"1");
        for (const wchar_t* suffix : { L"c.xml", L"f.xml", L"en.xml", L"p.xml", L".inf", L".ver" }) {
            std::wstring sample = SourcePath((std::wstring(L"samples\\vl5100\\vl5100") + suffix).c_str());
            EXPECT_TRUE(CopyFileW(sample.c_str(), (m_base + suffix).c_str(), FALSE)) << WideToUtf8(sample);
        }
        EXPECT_TRUE(WriteFileBytes(m_base + L"du.dll", ""));
        EXPECT_TRUE(CopyModuleDouble(ModuleDoubleKind::Core, m_base + L"uc.dll"));
    }
    ~PreConfigure() override
    {
        ResetCoreModuleRecord();
        RegDeleteTreeW(HKEY_CURRENT_USER, UserKey().c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, UserKey().c_str());
    }

    std::wstring Model() const { return m_base + L"c.xml"; }
    std::wstring UserKey() const { return L"SOFTWARE\\Wendprint\\_" + m_native; }

    // The export with the watcher pressing nButton (0: no sheet expected), then what every
    // call must leave: no working folder, no plug-in, no per-user tree, COM as before.
    unsigned long Run(const wchar_t* pszModel, const wchar_t* pszNew, int nButton,
                      std::function<void()> whileShown = nullptr)
    {
        unsigned long result = 0;
        bool bFound = false;
        {
            SheetWatcher watcher(nButton != 0 ? nButton : PSBTN_CANCEL, whileShown, m_title);
            result = ZepPreConfigure(pszModel, nullptr, pszNew);
            bFound = watcher.Found();
        }
        EXPECT_EQ(nButton != 0, bFound);
        EXPECT_FALSE(FileExists(TempDriverFolder()));
        EXPECT_EQ(nullptr, g_pCorePlugin);
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, UserKey()));
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(S_OK, hr) << "the call left the thread in an apartment";
        if (SUCCEEDED(hr))
            CoUninitialize();
        return result;
    }

    // One round of a test of several calls: a fresh core-module record with the given
    // edits, and the previous configuration in config.
    void NewRound(const std::wstring& config, const wchar_t* pszEdits)
    {
        ResetCoreModuleRecord();
        SetCoreModuleControl(ZEP_UC_WATCHED, L"1");
        SetCoreModuleControl(ZEP_UC_EDITS, pszEdits);
        EXPECT_TRUE(WriteFileBytes(config, kPrevious));
    }

    // The core module was loaded, initialized and released once.
    void ExpectCoreOnce()
    {
        EXPECT_EQ(1, CoreModuleCount(ZEP_UC_INITS));
        EXPECT_EQ(1, CoreModuleCount(ZEP_UC_RELEASES));
        EXPECT_EQ(1, CoreModuleCount(ZEP_UC_DETACHES));
    }

    TempDir m_dir;
    std::wstring m_native;
    std::wstring m_base;
    std::wstring m_title = kTitle;   // the sheet the watcher of Run looks for
};

// ---- the road's early ends ---------------------------------------------------------------

TEST_F(PreConfigure, WithoutAPackagePathOnlyTheCallIsTraced)
{
    LogCapture log;
    EXPECT_EQ(160u, Run(nullptr, nullptr, 0));
    std::vector<std::wstring> lines;
    for (const std::wstring& line : log.Lines())
        if (!line.empty())
            lines.push_back(line);
    ASSERT_EQ(3u, lines.size()) << WideToUtf8(log.Text());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"<<< Function unsigned long __cdecl ZepPreConfigure(const wchar_t *,struct HWND__ *,"
                            L"const wchar_t *) : enter"));
    EXPECT_NE(std::wstring::npos,
              lines[1].find(L"=== Function ZepPreConfigure : lpConfigureFilePath = [NULL], pParentWnd = 0x0, "
                            L"lpNewConfigureFilePath = [NULL]"));
    EXPECT_NE(std::wstring::npos, lines[2].find(L">>> Function "));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
}

TEST_F(PreConfigure, APackageWithoutDriverModuleNeverLoadsTheCore)
{
    DeleteFileW((m_base + L"du.dll").c_str());
    LogCapture log;
    EXPECT_EQ(1u, Run(Model().c_str(), nullptr, 0));
    EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepPreConfigure : error: unknown driver type!"));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
}

TEST_F(PreConfigure, NoWorkingCopyNoCore)
{
    LogCapture log;
    // A temporary folder that does not exist: the working copy cannot be made.
    wchar_t tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    std::wstring missing = m_dir.File(L"no such folder");
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    unsigned long result = ZepPreConfigure(Model().c_str(), nullptr, nullptr);
    SetEnvironmentVariableW(L"TMP", tmp);
    SetEnvironmentVariableW(L"TEMP", temp);
    EXPECT_EQ(1u, result);
    EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepPreConfigure : the driver files cannot be copied"));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_EQ(nullptr, g_pCorePlugin);
}

// A cabinet of the package that ends early: the working copy would lack files or hold cut
// ones, so no sheet shows and the caller's file stays as it was.
TEST_F(PreConfigure, ABrokenCabinetGetsNoSheet)
{
    std::string cab = ReadFileBytes(WinPathFromUnix(ZEP_TEST_CABINETS) + L"\\cut.cab");
    ASSERT_GT(cab.size(), 32768u + 200u);
    cab.resize(32768 + 200);
    ASSERT_TRUE(WriteFileBytes(m_base + L"x.cab", cab));
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"lock=TonerSave");
    LogCapture log;
    EXPECT_EQ(1u, Run(Model().c_str(), config.c_str(), 0));
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
    EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepPreConfigure : the driver files cannot be copied"));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
}

// The INF's model name becomes the sheet's printer name and title: a name no printer
// could carry is refused before anything shows.
TEST_F(PreConfigure, AModelNameLongerThanAPrinterNameGetsNoSheet)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    for (size_t nChars : { size_t(220), size_t(221), size_t(1021) }) {
        SCOPED_TRACE(nChars);
        std::wstring name = L"Vorlund " + std::wstring(nChars - 8, L'M');
        ASSERT_TRUE(WriteFileBytes(m_base + L".inf", "[Manufacturer]\r\n%VORLUND%=Vorlund, NTamd64\r\n\r\n"
                                                     "[Vorlund.NTamd64]\r\n\"" +
                                                         WideToUtf8(name) + "\" = VL.INSTALL, VorlundVL\r\n"));
        ASSERT_TRUE(WriteFileBytes(config, kPrevious));
        ResetCoreModuleRecord();
        SetCoreModuleControl(ZEP_UC_WATCHED, L"1");
        m_title = name;
        LogCapture log;
        bool bFits = nChars <= 220;
        EXPECT_EQ(1u, Run(Model().c_str(), config.c_str(), bFits ? PSBTN_CANCEL : 0));
        EXPECT_EQ(kPrevious, ReadFileBytes(config));
        if (bFits) {
            EXPECT_EQ(name, CoreModuleRecord(ZEP_UC_HEADER_NAME));
            continue;
        }
        EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
        EXPECT_NE(std::wstring::npos,
                  log.Text().find(L"=== Function ZepPreConfigure : the model name of the INF file has " +
                                  std::to_wstring(nChars) + L" characters; a printer name has 1 to 220"))
            << WideToUtf8(log.Text());
    }
    // No model name at all.
    ASSERT_TRUE(WriteFileBytes(m_base + L".inf", "[Manufacturer]\r\n%VORLUND%=Vorlund, NTamd64\r\n"));
    LogCapture log;
    EXPECT_EQ(1u, Run(Model().c_str(), config.c_str(), 0));
    EXPECT_NE(std::wstring::npos,
              log.Text().find(L"=== Function ZepPreConfigure : the model name of the INF file has 0 characters"));
}

TEST_F(PreConfigure, ACoreThatDoesNotAttachGetsNoSheet)
{
    SetCoreModuleControl(ZEP_UC_MODE, L"none");
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    EXPECT_EQ(1u, Run(Model().c_str(), config.c_str(), 0));
    ExpectCoreOnce();
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_SHEET_CALLS));
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
}

TEST_F(PreConfigure, ACallFindingThePlugInInUseReturnsAtOnce)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    {
        CAppCorePlugin other(CString(m_base.c_str()), 0);
        g_pCorePlugin = &other;
        EXPECT_EQ(1u, ZepPreConfigure(Model().c_str(), nullptr, config.c_str()));
        g_pCorePlugin = nullptr;
    }
    ASSERT_TRUE(TryClaimCorePlugin());
    EXPECT_EQ(1u, ZepPreConfigure(Model().c_str(), nullptr, config.c_str()));
    ReleaseCorePluginClaim();
    EXPECT_FALSE(FileExists(TempDriverFolder()));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
}

TEST_F(PreConfigure, APackageInsideTheWorkingFolderIsLeftWhereItIs)
{
    // The package the administrator points at lies in the folder a copy would replace.
    std::wstring package = TempDriverFolder() + L"pkg\\";
    for (const wchar_t* suffix : { L"c.xml", L"f.xml", L"p.xml", L".inf", L"du.dll", L"uc.dll" })
        ASSERT_TRUE(CopyFileW((m_base + suffix).c_str(), (package + m_native + suffix).c_str(), FALSE) ||
                    (CreateDirectoryW(TempDriverFolder().c_str(), nullptr), CreateDirectoryW(package.c_str(), nullptr),
                     CopyFileW((m_base + suffix).c_str(), (package + m_native + suffix).c_str(), FALSE)));
    std::set<std::wstring> before = RelativeFiles(package);
    ASSERT_EQ(6u, before.size());

    EXPECT_EQ(1u, ZepPreConfigure((package + m_native + L"c.xml").c_str(), nullptr, nullptr));
    EXPECT_EQ(before, RelativeFiles(package));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
    EXPECT_EQ(nullptr, g_pCorePlugin);
    RemoveTree(TempDriverFolder());
}

TEST_F(PreConfigure, ANewConfigurationFileInTheWorkingFolderIsRefused)
{
    ASSERT_TRUE(CreateDirectoryW(TempDriverFolder().c_str(), nullptr));
    std::wstring config = TempDriverFolder() + L"new-cf.xml";
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"lock=TonerSave");
    LogCapture log;
    unsigned long result = 0;
    {
        // Presses OK should a sheet show after all.
        SheetWatcher watcher(PSBTN_OK);
        result = ZepPreConfigure(Model().c_str(), nullptr, config.c_str());
        EXPECT_FALSE(watcher.Found());
    }
    EXPECT_EQ(1u, result);
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
    EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepPreConfigure : the new configuration file \"" +
                                                  config + L"\" lies in the working folder"));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
    RemoveTree(TempDriverFolder());
}

TEST_F(PreConfigure, APackagePathWhosePrefixNamesAnotherFolderCopiesNothing)
{
    // "dir/name" splits at the backslash before dir: the prefix would take in the folder,
    // and the copy the whole folder above it.
    std::wstring slashed = m_base;
    slashed[slashed.rfind(L'\\')] = L'/';
    std::wstring folder = m_base.substr(0, m_base.rfind(L'\\') + 1);
    for (const std::wstring& path : { slashed + L"c.xml", folder + L"C:" + m_native + L"c.xml",
                                      folder + L".." + m_native + L"c.xml" }) {
        SCOPED_TRACE(WideToUtf8(path));
        LogCapture log;
        EXPECT_EQ(1u, Run(path.c_str(), nullptr, 0));
        EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepPreConfigure : the package path \"" + path +
                                                      L"\" names no file prefix of a package folder"));
        EXPECT_EQ(std::wstring::npos, log.Text().find(L"CFileHelper::CopyDrvFiles"));
    }
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
}

TEST(PreConfigureCallback, WithoutAPlugInOrCoreObjectItRefuses)
{
    PROPSHEETUI_INFO info = {};
    info.cbSize = sizeof info;
    EXPECT_EQ(nullptr, g_pCorePlugin);
    EXPECT_EQ(-1, PropSheetUICallback(&info, 0));
    CAppCorePlugin plugin(CString(L"C:\\nowhere\\zp"), 0);
    g_pCorePlugin = &plugin;
    EXPECT_EQ(-1, PropSheetUICallback(&info, 0));
    g_pCorePlugin = nullptr;
}

// ---- the sheet -----------------------------------------------------------------------

TEST_F(PreConfigure, CancelLeavesTheFileAsItWas)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"Copies=2 lock=TonerSave");
    EXPECT_EQ(1u, Run(Model().c_str(), config.c_str(), PSBTN_CANCEL));
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
    EXPECT_EQ(L"", CoreModuleRecord(ZEP_UC_APPLIED));
    ExpectCoreOnce();
}

TEST_F(PreConfigure, TheCoreSeesTheHeaderAndThePreviousDefaults)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"Copies=2");
    LogCapture log;
    Run(Model().c_str(), config.c_str(), PSBTN_OK);
    ExpectCoreOnce();
    // The road's own lines, the administrator's file taken into the working copy.
    std::wstring target = TempDriverFolder() + L"_" + m_native + L"cf.xml";
    std::wstring text = log.Text();
    for (const std::wstring& line :
         { std::wstring(L"=== Function ZepPreConfigure : Page configuration is prepared"),
           L"=== Function ZepPreConfigure : Trying to copy file \"" + config + L"\" to \"" + target + L"\"",
           L"=== Function ZepPreConfigure : Copy file \"" + config + L"\" to \"" + target + L"\" passed" })
        EXPECT_NE(std::wstring::npos, text.find(line)) << WideToUtf8(line);
    EXPECT_EQ(kTitle, CoreModuleRecord(ZEP_UC_HEADER_NAME));
    std::wstring header = CoreModuleRecord(ZEP_UC_HEADER);
    EXPECT_EQ(0u, header.find(L"cbSize=48 Reserved=0 hPrinter=0 fMode=14 cbOut=")) << WideToUtf8(header);
    size_t cbOut = header.find(L"cbOut="), dmOut = header.find(L" dmOut=");
    ASSERT_NE(std::wstring::npos, dmOut);
    std::wstring cb = header.substr(cbOut + 6, dmOut - cbOut - 6);
    EXPECT_NE(L"0", cb);
    EXPECT_EQ(L" dmOut=" + cb + L" inIsOut=0", header.substr(dmOut));
    // Called through the third slot as (info, lParam, 0, 0), the header as INIT's lParam;
    // the sheet's reasons in the platform's order.
    EXPECT_EQ(L"ok", CoreModuleRecord(ZEP_UC_SHEET_ARGS));
    std::wstring reasons = CoreModuleRecord(ZEP_UC_SHEET_REASONS);
    EXPECT_NE(std::wstring::npos, reasons.find(L"0,1")) << WideToUtf8(reasons);
    EXPECT_EQ(L"2", reasons.substr(reasons.size() - 1)) << WideToUtf8(reasons);
    EXPECT_EQ(L"1", CoreModuleRecord(ZEP_UC_PAGE));
    // The sheet started from the previous file's defaults.
    if (!DevModesKeepFeatureData())
        GTEST_SKIP() << "the defaults the sheet starts from need DEVMODE objects that keep feature data";
    EXPECT_EQ(L"Copies=3", CoreModuleRecord(ZEP_UC_SEEN));
}

struct SheetCase
{
    const char* what;
    const char* previous;       // the new configuration file before the call; null: none
    bool bPath;                 // a new configuration file is named
    const wchar_t* edits;
    unsigned long result;
    const wchar_t* shape;       // the file after the call
    bool bFeatureData;          // the row needs DEVMODE objects that keep feature data
};

// Locks only: Duplex.
const char kPreviousLocks[] =
    "<Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"TRUE\"/></Capabilities></Model>";

const SheetCase kSheetCases[] = {
    { "OK, nothing changed, the same locks: written anew", kPreviousLocks, true, L"", 1,
      L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE]))", false },
    { "OK, a new lock", kPreviousLocks, true, L"lock=TonerSave", 0,
      L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE],Capability[ID=TonerSave,LOCK=TRUE]))", false },
    { "no new configuration file, a new lock", nullptr, false, L"lock=TonerSave", 0, L"(no file)", false },
    { "OK, one default changed", kPrevious, true, L"Copies=2", 0,
      L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE],Capability[ID=DefaultDEVMODE](Items(Item[ID=Copies,"
      L"VALUE=2]))))",
      true },
    { "OK, nothing changed, the same locks and defaults: written anew", kPrevious, true, L"", 1,
      L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE],Capability[ID=DefaultDEVMODE](Items(Item[ID=Copies,"
      L"VALUE=3]))))",
      true },
    { "no new configuration file, a change", nullptr, false, L"Copies=2", 0, L"(no file)", true },
    { "a missing new configuration file, a change: created", nullptr, true, L"Copies=2", 0,
      L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE],Capability[ID=DefaultDEVMODE](Items(Item[ID=Copies,"
      L"VALUE=2],Item[ID=EcoPrintingPreview,VALUE=1],Item[ID=Duplex,VALUE=1]))))",
      true },
};

TEST_F(PreConfigure, OkSavesAsTheTableSays)
{
    // The package ships a configuration of its own, as the sample does.
    ASSERT_TRUE(CopyFileW(SourcePath(L"samples\\vl5100\\vl5100cf.xml").c_str(), (m_base + L"cf.xml").c_str(), FALSE));
    int nSkipped = 0;
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.what);
        if (c.bFeatureData && !DevModesKeepFeatureData()) {
            ++nSkipped;
            continue;
        }
        ResetCoreModuleRecord();
        SetCoreModuleControl(ZEP_UC_WATCHED, L"1");
        SetCoreModuleControl(ZEP_UC_EDITS, c.edits);
        std::wstring config = m_dir.File(L"new-cf.xml");
        DeleteFileW(config.c_str());
        if (c.previous != nullptr) {
            ASSERT_TRUE(WriteFileBytes(config, c.previous));
        }
        std::set<std::wstring> before = RelativeFiles(m_dir.Path());

        EXPECT_EQ(c.result, Run(Model().c_str(), c.bPath ? config.c_str() : nullptr, PSBTN_OK));
        ExpectCoreOnce();
        EXPECT_EQ(std::wstring(c.shape), FileShape(config));
        if (c.previous != nullptr) {
            EXPECT_NE(c.previous, ReadFileBytes(config)) << "the file is written anew";
        }
        std::set<std::wstring> after = RelativeFiles(m_dir.Path());
        if (c.bPath)
            after.erase(L"new-cf.xml");
        before.erase(L"new-cf.xml");
        EXPECT_EQ(before, after);
        std::wstring applied = CoreModuleRecord(ZEP_UC_APPLIED);
        EXPECT_EQ(std::wstring::npos, applied.find(L":0")) << WideToUtf8(applied);
    }
    if (nSkipped != 0)
        GTEST_SKIP() << nSkipped << " rows need DEVMODE objects that keep feature data";
}

TEST_F(PreConfigure, AFailedSaveKeepsTheFileAndAnswersOne)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"lock=TonerSave");
    std::set<std::wstring> before = RelativeFiles(m_dir.Path());
    auto pfnOld = g_pfnReplaceFile;
    // Only the save after OK is refused.
    unsigned long result = Run(Model().c_str(), config.c_str(), PSBTN_OK, [] { g_pfnReplaceFile = RefuseReplace; });
    g_pfnReplaceFile = pfnOld;
    EXPECT_EQ(1u, result);
    EXPECT_EQ(kPrevious, ReadFileBytes(config));
    // No new file is left beside it.
    EXPECT_EQ(before, RelativeFiles(m_dir.Path()));
    EXPECT_EQ(0u, CoreModuleRecord(ZEP_UC_APPLIED).find(L"lock=TonerSave:1 out:"));
}

// The volume fills while the sheet shows, or a write reports success and writes nothing:
// the previous file stays byte for byte, nothing is left beside it, and the call answers 1.
TEST_F(PreConfigure, AWriteThatFailsKeepsTheFileAndAnswersOne)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    for (const FailingWriteCase& c : kFailingWriteCases) {
        SCOPED_TRACE(c.what);
        NewRound(config, L"lock=TonerSave");
        std::set<std::wstring> before = RelativeFiles(m_dir.Path());
        std::unique_ptr<FailingWrites> failing;
        // Only the save after OK meets the full volume.
        unsigned long result = Run(Model().c_str(), config.c_str(), PSBTN_OK,
                                   [&] { failing.reset(new FailingWrites(c.kind, c.cbRoom)); });
        failing.reset();
        EXPECT_EQ(1u, result);
        EXPECT_EQ(kPrevious, ReadFileBytes(config));
        EXPECT_EQ(before, RelativeFiles(m_dir.Path()));
        EXPECT_EQ(0u, CoreModuleRecord(ZEP_UC_APPLIED).find(L"lock=TonerSave:1 out:"));
    }
}

// The sheet starts from the administrator's file; when the working copy cannot be given
// that file, or cannot take the previous defaults out of it, OK would save a file without
// the previous settings. Here whatever kept the file away is gone by the time a sheet
// would show, and the watcher presses OK: no sheet shows, the file stays as it was.
TEST_F(PreConfigure, AConfigurationThatCannotBeTakenInGetsNoSheet)
{
    struct Case
    {
        const char* what;
        bool bHeld;           // another program holds the file open, sharing nothing
        bool bVolumeFull;     // the working folder's volume is full
        const wchar_t* before;   // the trace line, before and after the file it names
        const wchar_t* after;
    };
    const Case cases[] = {
        { "the file is held open", true, false, L"=== Function ZepPreConfigure : the configuration file \"",
          L"\" cannot be taken into the working copy" },
        { "the working copy cannot be written", false, true, L"=== Function ZepPreConfigure : the defaults of \"",
          L"\" cannot be taken out of the working copy" },
    };
    TempDir elsewhere;   // not in the package folder, whose files all go into the copy
    std::wstring config = elsewhere.File(L"new-cf.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewRound(config, L"lock=TonerSave");
        HANDLE hHeld = c.bHeld ? CreateFileW(config.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                               : INVALID_HANDLE_VALUE;
        ASSERT_EQ(c.bHeld, hHeld != INVALID_HANDLE_VALUE);
        std::unique_ptr<FailingWrites> failing(c.bVolumeFull ? new FailingWrites(FailingWrites::kVolumeFull) : nullptr);
        auto letGo = [&] {
            failing.reset();
            if (hHeld != INVALID_HANDLE_VALUE)
                CloseHandle(hHeld);
            hHeld = INVALID_HANDLE_VALUE;
        };
        LogCapture log;
        unsigned long result = 0;
        bool bShown = false;
        {
            SheetWatcher watcher(PSBTN_OK, letGo);
            result = ZepPreConfigure(Model().c_str(), nullptr, config.c_str());
            bShown = watcher.Found();
        }
        letGo();
        EXPECT_EQ(1u, result);
        EXPECT_FALSE(bShown);
        EXPECT_EQ(kPrevious, ReadFileBytes(config));
        EXPECT_EQ(std::set<std::wstring>{ L"new-cf.xml" }, RelativeFiles(elsewhere.Path()));
        EXPECT_FALSE(FileExists(TempDriverFolder()));
        EXPECT_EQ(nullptr, g_pCorePlugin);
        EXPECT_EQ(0, CoreModuleCount(ZEP_UC_ATTACHES));
        std::wstring line =
            c.before + (c.bHeld ? config : TempDriverFolder() + L"_" + m_native + L"cf.xml") + c.after;
        EXPECT_NE(std::wstring::npos, log.Text().find(line)) << WideToUtf8(log.Text());
    }
}

TEST_F(PreConfigure, ASecondCallWhileTheSheetShowsReturnsAtOnce)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"lock=TonerSave");
    std::wstring other = m_dir.File(L"other-cf.xml");
    std::atomic<unsigned long> second{ 99 };
    std::atomic<bool> bFolderKept{ false };
    unsigned long first = Run(Model().c_str(), config.c_str(), PSBTN_OK, [&] {
        second = ZepPreConfigure(Model().c_str(), nullptr, other.c_str());
        bFolderKept = FileExists(TempDriverFolder());
    });
    EXPECT_EQ(1u, second.load());
    EXPECT_TRUE(bFolderKept);
    EXPECT_EQ(0u, first);
    EXPECT_FALSE(FileExists(other));
    ExpectCoreOnce();
}

}   // namespace

namespace {

// The working folder's files with their bytes.
std::map<std::wstring, std::string> FolderContent(const std::wstring& folder)
{
    std::map<std::wstring, std::string> content;
    for (const std::wstring& name : RelativeFiles(folder))
        content[name] = ReadFileBytes(folder + name);
    return content;
}

// While the sheet shows, a second process asks for a pre-configuration of the same
// package and another for an update: both answer 1 at once, and neither touches the
// working folder, the files they name or the driver directory.
TEST_F(PreConfigure, SecondProcessesWhileTheSheetShowsChangeNothing)
{
    std::wstring config = m_dir.File(L"new-cf.xml");
    ASSERT_TRUE(WriteFileBytes(config, kPrevious));
    SetCoreModuleControl(ZEP_UC_EDITS, L"lock=TonerSave");
    std::wstring other = m_dir.File(L"other-cf.xml");
    // An update of a prefix without driver modules installs its file and touches no
    // printer: what it would change is the driver directory alone.
    wchar_t szPrefix[32];
    swprintf(szPrefix, 32, L"zn%08x", static_cast<unsigned>(GetCurrentProcessId()));
    std::wstring updateFile = m_dir.File((std::wstring(szPrefix) + L"cf.xml").c_str());
    ASSERT_TRUE(WriteFileBytes(updateFile, kPrevious));
    std::wstring installed = std::wstring(CPreConfigPackage::GetInstalledDriverDirectory().GetString()) + szPrefix +
                             L"cf.xml";
    ASSERT_FALSE(FileExists(installed));

    int nPreConfigure = -2, nUpdate = -2;
    std::map<std::wstring, std::string> before, after;
    unsigned long first = Run(Model().c_str(), config.c_str(), PSBTN_OK, [&] {
        before = FolderContent(TempDriverFolder());
        nPreConfigure = RunChild(L"preconfigure", { Model(), other });
        nUpdate = RunChild(L"update", { updateFile });
        after = FolderContent(TempDriverFolder());
    });
    bool bInstalled = FileExists(installed);
    DeleteFileW(installed.c_str());

    EXPECT_EQ(1, nPreConfigure);
    EXPECT_EQ(1, nUpdate);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == after) << "the working folder changed while the sheet showed";
    EXPECT_FALSE(FileExists(other));
    EXPECT_FALSE(bInstalled);
    // The first call ends as if alone.
    EXPECT_EQ(0u, first);
    EXPECT_EQ(L"Model(Capabilities(Capability[ID=Duplex,LOCK=TRUE],Capability[ID=TonerSave,LOCK=TRUE],"
              L"Capability[ID=DefaultDEVMODE](Items(Item[ID=Copies,VALUE=3]))))",
              FileShape(config));
    ExpectCoreOnce();
}

}   // namespace
