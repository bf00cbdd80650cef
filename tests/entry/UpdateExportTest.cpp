// ZepUpdateConfiguration on the real spooler and registry: a driver of the program's own
// prefix with three printers, the core-module double as its core module, and the
// configuration file installed, stored in every printer and applied to its defaults;
// printers that cannot be updated stay exactly as they were.
#include "configurator/ConfigManager.h"
#include "configurator/CorePlugin.h"
#include "devmode/layouts/DevModeUni.h"
#include "entry/ExportClaim.h"
#include "entry/PreConfigPackage.h"
#include "entry/UpdateExport.h"
#include "model/Capability.h"

#include "TestDoubles.h"
#include "TestSupport.h"
#include "UpdateSupport.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <cstddef>
#include <functional>
#include <set>

namespace {

// The second processes of the tests of two updates at once.
int ChildUpdate(const std::vector<std::wstring>& args)
{
    return args.size() == 1 ? static_cast<int>(ZepUpdateConfiguration(args[0].c_str())) : 98;
}

BOOL WINAPI EndInTheEnumeration(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD)
{
    ExitProcess(7);
}

// Ends the process in the middle of its update, without giving anything back.
int ChildEndInsideAnUpdate(const std::vector<std::wstring>& args)
{
    if (args.size() != 1)
        return 98;
    g_pfnEnumPrinters = EndInTheEnumeration;
    ZepUpdateConfiguration(args[0].c_str());
    return 8;
}

const ChildAction g_childUpdate(L"update", ChildUpdate);
const ChildAction g_childEndInsideAnUpdate(L"update-and-end", ChildEndInsideAnUpdate);

const wchar_t kPrintersKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// A configuration with a byte-order mark and non-ASCII text: defaults other than the
// sample's and a lock the sample does not have.
const char kConfig[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- \xCE\xA9 \xC3\xA4 \xE2\x82\xAC -->\r\n"
    "<Model>\r\n"
    "  <Capabilities>\r\n"
    "    <Capability ID=\"Stapler\" LOCK=\"TRUE\"/>\r\n"
    "    <Capability ID=\"DefaultDEVMODE\">\r\n"
    "      <Items>\r\n"
    "        <Item ID=\"Duplex\" VALUE=\"2\"/>\r\n"
    "        <Item ID=\"Freshline\" VALUE=\"0\"/>\r\n"
    "      </Items>\r\n"
    "    </Capability>\r\n"
    "  </Capabilities>\r\n"
    "</Model>\r\n";
const wchar_t kConfigText[] =
    L"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    L"<!-- \u03A9 \u00E4 \u20AC -->\r\n"
    L"<Model>\r\n"
    L"  <Capabilities>\r\n"
    L"    <Capability ID=\"Stapler\" LOCK=\"TRUE\"/>\r\n"
    L"    <Capability ID=\"DefaultDEVMODE\">\r\n"
    L"      <Items>\r\n"
    L"        <Item ID=\"Duplex\" VALUE=\"2\"/>\r\n"
    L"        <Item ID=\"Freshline\" VALUE=\"0\"/>\r\n"
    L"      </Items>\r\n"
    L"    </Capability>\r\n"
    L"  </Capabilities>\r\n"
    L"</Model>\r\n";

std::string Utf16Z(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& part)
{
    for (const std::wstring& line : lines)
        if (line.find(part) != std::wstring::npos)
            return true;
    return false;
}

// The spooler under test passes the public part through an ANSI conversion: the names
// come back as their text with whatever follows the terminator, and dmFormName can come
// back empty. What survives: the device name's text, the fields from dmSpecVersion to
// dmCollate, and the private part byte for byte.
std::string DeviceNameText(const std::string& devMode)
{
    if (devMode.size() < sizeof(DEVMODEW))
        return devMode;
    const DEVMODEW* pdm = reinterpret_cast<const DEVMODEW*>(devMode.data());
    return WideToUtf8(std::wstring(pdm->dmDeviceName, wcsnlen(pdm->dmDeviceName, CCHDEVICENAME)));
}

std::string PublicFields(const std::string& devMode)
{
    if (devMode.size() < sizeof(DEVMODEW))
        return devMode;
    size_t from = offsetof(DEVMODEW, dmSpecVersion);
    return DeviceNameText(devMode) + '|' + devMode.substr(from, offsetof(DEVMODEW, dmFormName) - from);
}

std::string PrivatePart(const std::string& devMode)
{
    return devMode.size() < sizeof(DEVMODEW) ? std::string() : devMode.substr(sizeof(DEVMODEW));
}

// What the update may change of a printer.
struct PrinterState
{
    std::string data;        // both printer-data keys, with types and bytes
    std::string devMode;     // the level-8 DEVMODE as far as it survives the spooler
    bool operator==(const PrinterState& o) const { return data == o.data && devMode == o.devMode; }
};

PrinterState StateOf(const std::wstring& printer)
{
    std::string devMode = PrinterDevMode(printer, 8);
    return { PrinterDataDump(printer), PublicFields(devMode) + '|' + PrivatePart(devMode) };
}

std::string ConfigName(const std::wstring& printer)
{
    return PrinterDataValue(printer, L"ZEPConfigName").bytes;
}

// The "zcf" temporary files the update leaves in a folder (none when it is done).
int TemporaryFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((folder + L"zcf*.tmp").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    do
        ++n;
    while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return n;
}

class UpdateExport : public ::testing::Test
{
protected:
    UpdateExport()
        : m_prefix(TestPrefix(L"zu")),
          m_installed(m_prefix, L"ZepUpdate Driver " + m_prefix, PrinterNames(m_prefix, 3)),
          m_file(m_dir.File((m_prefix + L"cf.xml").c_str()))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_installed.IsInstalled());
        ResetCoreModuleRecord();
        ASSERT_TRUE(WriteFileBytes(m_file, kConfig));
    }
    void TearDown() override
    {
        ResetCoreModuleRecord();
        EXPECT_EQ(g_pCorePlugin, nullptr);
        EXPECT_EQ(TemporaryFiles(InstalledDriverFolder()), 0);
    }
    const std::vector<std::wstring>& Printers() const { return m_installed.Printers(); }
    std::vector<PrinterState> States() const
    {
        std::vector<PrinterState> states;
        for (const std::wstring& printer : Printers())
            states.push_back(StateOf(printer));
        return states;
    }

    // The update enumerates the printers: no other program adds or deletes one meanwhile.
    SpoolerTurn m_turn;
    std::wstring m_prefix;
    InstalledPackage m_installed;
    TempDir m_dir;
    std::wstring m_file;
};

// ---- the file and the printers' values -------------------------------------------------

TEST_F(UpdateExport, StoresTheFileAndANewIdentifierInEveryPrinter)
{
    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);

    EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), kConfig);
    std::set<std::string> names;
    for (const std::wstring& printer : Printers()) {
        StoredValue config = PrinterDataValue(printer, L"ZEPConfig");
        EXPECT_EQ(config.dwType, static_cast<DWORD>(REG_SZ)) << WideToUtf8(printer);
        EXPECT_EQ(config.bytes, Utf16Z(kConfigText)) << WideToUtf8(printer);
        StoredValue name = PrinterDataValue(printer, L"ZEPConfigName");
        EXPECT_EQ(name.dwType, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(name.bytes.size(), 78u);
        names.insert(name.bytes);
    }
    // A second call gives every printer yet another identifier.
    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
    for (const std::wstring& printer : Printers())
        names.insert(ConfigName(printer));
    EXPECT_EQ(names.size(), 6u);
}

TEST_F(UpdateExport, AMissingFileRemovesTheDriversConfiguration)
{
    ASSERT_TRUE(FileExists(m_installed.File(L"cf.xml")));
    std::wstring missing = m_dir.File((m_prefix + L"cf.xml").c_str());
    ASSERT_TRUE(DeleteFileW(missing.c_str()));

    EXPECT_EQ(ZepUpdateConfiguration(missing.c_str()), 0u);
    EXPECT_FALSE(FileExists(m_installed.File(L"cf.xml")));
    for (const std::wstring& printer : Printers()) {
        StoredValue config = PrinterDataValue(printer, L"ZEPConfig");
        EXPECT_TRUE(config.bPresent);
        EXPECT_EQ(config.dwType, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(config.bytes, std::string());
        EXPECT_EQ(ConfigName(printer).size(), 78u);
    }
    // Without an installed copy there is nothing to delete: still no failure.
    EXPECT_EQ(ZepUpdateConfiguration(missing.c_str()), 0u);
}

TEST_F(UpdateExport, AFileThatCannotBeReadTouchesNothing)
{
    const std::string installed = ReadFileBytes(m_installed.File(L"cf.xml"));
    const std::vector<PrinterState> before = States();
    // A folder under the configuration file's name exists but cannot be read as a file.
    std::wstring folder = m_dir.File((L"sub\\" + m_prefix + L"cf.xml").c_str());
    ASSERT_TRUE(CreateDirectoryW(m_dir.File(L"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    LogCapture log;
    EXPECT_EQ(ZepUpdateConfiguration(folder.c_str()), 1u);
    EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), installed);
    EXPECT_TRUE(States() == before);
    EXPECT_TRUE(HasLine(log.Lines(), L"cannot be read: nothing changed"));
}

TEST_F(UpdateExport, AnInstalledCopyThatCannotBeReplacedOrDeletedTouchesNoPrinter)
{
    // A folder in the installed copy's place can be neither replaced nor deleted.
    ASSERT_TRUE(DeleteFileW(m_installed.File(L"cf.xml").c_str()));
    ASSERT_TRUE(CreateDirectoryW(m_installed.File(L"cf.xml").c_str(), nullptr));
    const std::vector<PrinterState> before = States();
    std::wstring missing = m_dir.File((L"none\\" + m_prefix + L"cf.xml").c_str());

    for (const std::wstring& file : { m_file, missing }) {
        LogCapture log;
        EXPECT_EQ(ZepUpdateConfiguration(file.c_str()), 1u) << WideToUtf8(file);
        EXPECT_TRUE(States() == before) << WideToUtf8(file);
        EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 0);
        EXPECT_TRUE(HasLine(log.Lines(), file == m_file ? L"the configuration file cannot be installed as"
                                                        : L"cannot be deleted"));
    }
    EXPECT_TRUE(RemoveDirectoryW(m_installed.File(L"cf.xml").c_str()));

    // A read-only installed copy is neither replaced nor deleted.
    ASSERT_TRUE(WriteFileBytes(m_installed.File(L"cf.xml"), "<old/>"));
    ASSERT_TRUE(SetFileAttributesW(m_installed.File(L"cf.xml").c_str(), FILE_ATTRIBUTE_READONLY));
    for (const std::wstring& file : { m_file, missing }) {
        EXPECT_EQ(ZepUpdateConfiguration(file.c_str()), 1u) << WideToUtf8(file);
        EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), "<old/>") << WideToUtf8(file);
        EXPECT_TRUE(States() == before) << WideToUtf8(file);
    }
    EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 0);
    SetFileAttributesW(m_installed.File(L"cf.xml").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The installed copy is written through the checked write: a volume that fills, or a
// write that reports success and writes nothing, keeps the old copy and every printer.
TEST_F(UpdateExport, AFailedWriteOfTheInstalledCopyTouchesNothing)
{
    const std::string installed = ReadFileBytes(m_installed.File(L"cf.xml"));
    ASSERT_FALSE(installed.empty());
    const std::vector<PrinterState> before = States();
    for (const FailingWriteCase& c : kFailingWriteCases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        unsigned long result = 0;
        {
            FailingWrites failing(c.kind, c.cbRoom);
            result = ZepUpdateConfiguration(m_file.c_str());
        }
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), installed);
        EXPECT_EQ(TemporaryFiles(InstalledDriverFolder()), 0);
        EXPECT_TRUE(States() == before);
        EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 0);
        EXPECT_TRUE(HasLine(log.Lines(), L"the configuration file cannot be installed as '" + m_installed.File(L"cf.xml")));
        EXPECT_TRUE(HasLine(log.Lines(), L"ReplaceFileContent: \"" + m_installed.File(L"cf.xml") + L"\" is kept as it was"));
    }
}

TEST_F(UpdateExport, ACallWhileAnotherHoldsTheCorePluginTouchesNothing)
{
    const std::vector<PrinterState> before = States();
    const std::string installed = ReadFileBytes(m_installed.File(L"cf.xml"));
    ASSERT_TRUE(TryClaimCorePlugin());
    unsigned long result = ZepUpdateConfiguration(m_file.c_str());
    ReleaseCorePluginClaim();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), installed);
    EXPECT_TRUE(States() == before);
    // Once the other call is done, the claim is free again.
    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
}

// While this process's update runs (it holds the printers of the driver in its hands
// once it enumerates them), a second process asks for an update with another file.
std::function<void()> g_whileEnumerating;
BOOL WINAPI EnumerateAfterTheHook(DWORD dwFlags, LPWSTR pszName, DWORD dwLevel, LPBYTE pBuffer, DWORD cbBuffer,
                                  LPDWORD pcbNeeded, LPDWORD pnReturned)
{
    std::function<void()> hook;
    hook.swap(g_whileEnumerating);
    if (hook)
        hook();
    return EnumPrintersW(dwFlags, pszName, dwLevel, pBuffer, cbBuffer, pcbNeeded, pnReturned);
}

const char kOtherConfig[] = "<Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"TRUE\"/></Capabilities></Model>";

TEST_F(UpdateExport, ASecondProcessAskingWhileAnUpdateRunsChangesNothing)
{
    std::wstring other = m_dir.File((L"other\\" + m_prefix + L"cf.xml").c_str());
    ASSERT_TRUE(CreateDirectoryW(m_dir.File(L"other").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(other, kOtherConfig));
    const std::vector<PrinterState> before = States();
    int nSecond = -2;
    bool bInstalledKept = false, bPrintersKept = false;
    g_whileEnumerating = [&] {
        nSecond = RunChild(L"update", { other });
        bInstalledKept = ReadFileBytes(m_installed.File(L"cf.xml")) == kConfig;
        bPrintersKept = States() == before;
    };
    auto pfnEnum = g_pfnEnumPrinters;
    g_pfnEnumPrinters = EnumerateAfterTheHook;
    unsigned long result = ZepUpdateConfiguration(m_file.c_str());
    g_pfnEnumPrinters = pfnEnum;
    g_whileEnumerating = nullptr;

    EXPECT_EQ(nSecond, 1);
    EXPECT_TRUE(bInstalledKept);
    EXPECT_TRUE(bPrintersKept);
    // The first update ended whole, with its own file everywhere.
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), kConfig);
    for (const std::wstring& printer : Printers())
        EXPECT_EQ(PrinterDataValue(printer, L"ZEPConfig").bytes, Utf16Z(kConfigText)) << WideToUtf8(printer);
}

// A process that ends inside its update leaves the machine's claim behind: the next call
// is not blocked by it and updates every printer. While another handle keeps the mutex
// (here this process's own), the next call finds it abandoned and takes it over.
TEST_F(UpdateExport, AProcessThatEndsInsideAnUpdateDoesNotBlockTheNext)
{
    std::wstring other = m_dir.File((L"other\\" + m_prefix + L"cf.xml").c_str());
    ASSERT_TRUE(CreateDirectoryW(m_dir.File(L"other").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(other, kOtherConfig));
    for (bool bKept : { true, false }) {
        SCOPED_TRACE(bKept ? "the mutex kept open" : "no other handle");
        HANDLE hKept = bKept ? CreateMutexW(nullptr, FALSE, kExportMutexName) : nullptr;
        EXPECT_EQ(RunChild(L"update-and-end", { other }), 7);
        EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), kOtherConfig);
        LogCapture log;
        EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
        EXPECT_EQ(bKept, HasLine(log.Lines(), L"=== Function ZepUpdateConfiguration : a configuration export that "
                                              L"ended without finishing is taken over"));
        EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), kConfig);
        for (const std::wstring& printer : Printers())
            EXPECT_EQ(PrinterDataValue(printer, L"ZEPConfig").bytes, Utf16Z(kConfigText)) << WideToUtf8(printer);
        // The claim is given back: a later call runs as well.
        EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
        if (hKept != nullptr)
            CloseHandle(hKept);
    }
}

struct PrefixCase
{
    const char* label;
    std::wstring path;   // "<P>" stands for the program's prefix
    unsigned long result;
};

const PrefixCase kPrefixCases[] = {
    { "no file name", std::wstring(), 0 },
    { "nothing before cf.xml", L"C:\\admin\\cf.xml", 0 },
    { "a shorter name", L"C:\\admin\\f.xml", 0 },
    { "forward slashes", L"Z:/admin/<P>cf.xml", 1 },
    { "a drive in the name", L"C:\\admin\\C:<P>cf.xml", 1 },
    { "a parent folder", L"C:\\admin\\..cf.xml", 1 },
    { "a parent folder after the prefix", L"C:\\admin\\<P>..cf.xml", 1 },
};

class UpdatePrefixTest : public UpdateExport, public ::testing::WithParamInterface<PrefixCase>
{
};

TEST_P(UpdatePrefixTest, AnEmptyPrefixChangesNothingAndAnUnsafeOneIsRefused)
{
    const PrefixCase& c = GetParam();
    std::wstring path = c.path;
    size_t at = path.find(L"<P>");
    if (at != std::wstring::npos)
        path.replace(at, 3, m_prefix);
    const std::string installed = ReadFileBytes(m_installed.File(L"cf.xml"));
    const std::vector<PrinterState> before = States();

    EXPECT_EQ(ZepUpdateConfiguration(path.empty() ? nullptr : path.c_str()), c.result);
    EXPECT_FALSE(FileExists(InstalledDriverFolder() + L"cf.xml"));
    EXPECT_EQ(ReadFileBytes(m_installed.File(L"cf.xml")), installed);
    EXPECT_TRUE(States() == before);
    EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, UpdatePrefixTest, ::testing::ValuesIn(kPrefixCases));

TEST_F(UpdateExport, AnUnknownDriverTypeInstallsOrRemovesTheFileAndTouchesNoPrinter)
{
    // A prefix of the same length with no driver module behind it.
    std::wstring other = TestPrefix(L"zy");
    std::wstring file = m_dir.File((other + L"cf.xml").c_str());
    std::wstring target = InstalledDriverFolder() + other + L"cf.xml";
    ASSERT_TRUE(WriteFileBytes(file, kConfig));
    const std::vector<PrinterState> before = States();

    EXPECT_EQ(ZepUpdateConfiguration(file.c_str()), 0u);
    EXPECT_EQ(ReadFileBytes(target), kConfig);
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_EQ(ZepUpdateConfiguration(file.c_str()), 0u);
    EXPECT_FALSE(FileExists(target));

    EXPECT_TRUE(States() == before);
    EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 0);
    DeleteFileW(target.c_str());
}

// ---- DEVMODEs ------------------------------------------------------------------------------

// The default DEVMODE that the installed package's configurator of the printer makes now
// of the printer's stored DEVMODE (null: of none).
std::string DefaultsOfPrinter(const std::wstring& printer, const std::wstring& prefix, const std::string* pStored,
                              WORD* pDuplex, std::wstring* pStaplerLock)
{
    CConfigManagerHolder holder(0, (InstalledDriverFolder() + prefix).c_str());
    IConfigurator* pConfig = holder.AddConfigurator(printer.c_str());
    if (pConfig == nullptr)
        return std::string();
    std::string bytes;
    if (pConfig->AddRef() && pConfig->IsDataPrepared()) {
        CCapability* pStapler = pConfig->GetCapability(L"Stapler");
        *pStaplerLock = pStapler != nullptr ? pStapler->GetParamValue(CString(L"LOCK")).GetString() : L"(none)";
        const DEVMODEW* pdm = pStored != nullptr ? reinterpret_cast<const DEVMODEW*>(pStored->data()) : nullptr;
        IDevMode* pDevMode = new CDevModeUni(pConfig, pdm, 0);
        pDevMode->SetDefaults();
        WORD block[2] = {};
        pDevMode->GetFeatureData(ctDuplex, block, sizeof block);
        *pDuplex = block[0];
        bytes.assign(reinterpret_cast<const char*>(pDevMode->GetDevModePtr()), pDevMode->GetSize());
        pDevMode->Release(1);
    }
    pConfig->Release();
    return bytes;
}

TEST_F(UpdateExport, WritesTheObjectsWholeDefaultDevModeOfTheNewConfiguration)
{
    // A new printer's stored DEVMODE is the bare public part.
    std::vector<std::string> stored;
    for (const std::wstring& printer : Printers()) {
        stored.push_back(PrinterDevMode(printer, 8));
        ASSERT_EQ(stored.back().size(), sizeof(DEVMODEW));
    }

    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
    for (size_t i = 0; i < Printers().size(); ++i) {
        const std::wstring& printer = Printers()[i];
        std::string level8 = PrinterDevMode(printer, 8);
        EXPECT_EQ(level8.size(), 8003u) << WideToUtf8(printer);
        WORD nDuplex = 0;
        std::wstring lock;
        std::string expected = DefaultsOfPrinter(printer, m_prefix, &stored[i], &nDuplex, &lock);
        ASSERT_EQ(expected.size(), 8003u);
        EXPECT_EQ(nDuplex, 2);
        EXPECT_EQ(lock, L"TRUE");
        EXPECT_TRUE(PrivatePart(level8) == PrivatePart(expected)) << WideToUtf8(printer);
        EXPECT_TRUE(PublicFields(level8) == PublicFields(expected)) << WideToUtf8(printer);
        // A companion switch of the defaults is printer data.
        StoredValue freshline = PrinterDataValue(printer, L"Freshline");
        EXPECT_EQ(freshline.dwType, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(freshline.bytes, std::string(4, '\0'));
    }
}

// ---- printers that are not updated --------------------------------------------------

// Gives a printer data and a DEVMODE of its own, so that "as before" has content.
void GiveOldSettings(const std::wstring& printer)
{
    std::wstring key = kPrintersKey + printer + L"\\PrinterDriverData";
    std::string old = Utf16Z(L"<old/>");
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ZEPConfig", REG_SZ, old.data(),
                              static_cast<DWORD>(old.size())),
              ERROR_SUCCESS);
    DWORD n = 0x80000001;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Freshline", REG_DWORD, &n, sizeof n), ERROR_SUCCESS);
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &hPrinter, &defaults));
    DEVMODEW dm = {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_COPIES | DM_COLLATE;
    dm.dmCopies = 7;
    dm.dmCollate = DMCOLLATE_TRUE;
    PRINTER_INFO_8W info = { &dm };
    EXPECT_TRUE(SetPrinterW(hPrinter, 8, reinterpret_cast<BYTE*>(&info), 0));
    ClosePrinter(hPrinter);
}

TEST_F(UpdateExport, ACoreModuleThatDoesNotAttachEndsTheUpdateWithThePrinterAsItWas)
{
    for (const std::wstring& printer : Printers())
        GiveOldSettings(printer);
    const std::vector<PrinterState> before = States();
    // The second printer's load of the core module does not attach.
    SetCoreModuleControl(ZEP_UC_REFUSE_AT, L"2");

    LogCapture log;
    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 1u);
    std::vector<std::wstring> lines = log.Lines();

    // The printers in the order the update took them: the one with the new
    // configuration first.
    std::vector<int> updated, kept;
    for (int i = 0; i < 3; ++i)
        (PrinterDataValue(Printers()[i], L"ZEPConfig").bytes == Utf16Z(kConfigText) ? updated : kept).push_back(i);
    ASSERT_EQ(updated.size(), 1u);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(PrinterDevMode(Printers()[updated[0]], 8).size(), 8003u);
    for (int i : kept)
        EXPECT_TRUE(StateOf(Printers()[i]) == before[i]) << WideToUtf8(Printers()[i]);
    // One of them failed at the core module, the other was never started.
    int nCore = 0, nLater = 0;
    for (int i : kept) {
        nCore += HasLine(lines, L"printer \"" + Printers()[i] + L"\" not updated: core module failed; its printer data are as they were");
        nLater += HasLine(lines, L"printer \"" + Printers()[i] + L"\" not updated: an earlier printer ended the update");
    }
    EXPECT_EQ(nCore, 1);
    EXPECT_EQ(nLater, 1);
    EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 2);
    EXPECT_EQ(CoreModuleCount(ZEP_UC_RELEASES), 2);
}

TEST_F(UpdateExport, AMissingModelFileLeavesEveryPrinterAsItWas)
{
    for (const std::wstring& printer : { Printers()[1] })
        GiveOldSettings(printer);
    const std::vector<PrinterState> before = States();
    const std::string model = ReadFileBytes(m_installed.File(L"c.xml"));
    ASSERT_TRUE(DeleteFileW(m_installed.File(L"c.xml").c_str()));

    LogCapture log;
    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 1u);
    EXPECT_TRUE(WriteFileBytes(m_installed.File(L"c.xml"), model));
    EXPECT_TRUE(States() == before);
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, L"not updated: configurator failed; its printer data are as they were"));
    EXPECT_EQ(CoreModuleCount(ZEP_UC_INITS), 1);
    EXPECT_EQ(CoreModuleCount(ZEP_UC_RELEASES), 1);
}

// ---- what the users keep ---------------------------------------------------------------


bool HasUserValue(HKEY hRoot, const std::wstring& key, const std::wstring& name)
{
    DWORD cb = 0;
    return RegGetValueW(hRoot, key.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, &cb) == ERROR_SUCCESS;
}

TEST_F(UpdateExport, ClearsTheCachesAndPerUserDevModesSoTheNextConfiguratorAppliesTheFile)
{
    const std::wstring& p = Printers()[0];
    std::wstring own = OwnHive() + L"\\Printers\\DevModePerUser";
    std::wstring other = L".Default\\Printers\\DevModePerUser";
    std::wstring cache = L"SOFTWARE\\Wendprint\\" + m_prefix + L"\\" + p;
    std::wstring connection = L"\\\\srv\\" + p + L",x";
    ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, other.c_str(), connection.c_str(), REG_BINARY, "dm", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, own.c_str(), p.c_str(), REG_BINARY, "dm", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_USERS, own.c_str(), (p + L"2").c_str(), REG_BINARY, "dm", 2), ERROR_SUCCESS);
    // A cache of the old configuration, prepared by a configurator before the update.
    WORD nDuplex = 0;
    std::wstring lock;
    ASSERT_EQ(DefaultsOfPrinter(p, m_prefix, nullptr, &nDuplex, &lock).size(), 8003u);
    EXPECT_EQ(lock, L"");
    ASSERT_TRUE(HasUserValue(HKEY_CURRENT_USER, cache, L"Capabilities"));

    EXPECT_EQ(ZepUpdateConfiguration(m_file.c_str()), 0u);
    EXPECT_FALSE(HasUserValue(HKEY_USERS, other, connection));
    EXPECT_FALSE(HasUserValue(HKEY_USERS, own, p));
    EXPECT_TRUE(HasUserValue(HKEY_USERS, own, p + L"2"));
    EXPECT_FALSE(HasUserValue(HKEY_CURRENT_USER, cache, L"Capabilities"));
    EXPECT_EQ(DefaultsOfPrinter(p, m_prefix, nullptr, &nDuplex, &lock).size(), 8003u);
    EXPECT_EQ(lock, L"TRUE");
    EXPECT_EQ(nDuplex, 2);

    RegDeleteKeyValueW(HKEY_USERS, own.c_str(), (p + L"2").c_str());
    RegDeleteKeyValueW(HKEY_USERS, own.c_str(), p.c_str());
    RegDeleteKeyValueW(HKEY_USERS, other.c_str(), connection.c_str());
}

} // namespace
