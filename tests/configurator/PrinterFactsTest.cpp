// Printer and port facts against the real spooler: the printer a configurator is bound
// to, its driver and version file, ports and attributes, the network question with its
// cache, the print processor, the host program, auto-configuration, and help topics.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/PrinterFacts.h"
#include "foundation/Trace.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <winspool.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Memory from calloc must go back through free; the default deleter of unique_ptr would call
// delete on it.
struct CFree
{
    void operator()(void* p) const { std::free(p); }
};

// Asks for the size first, then fills a block of that size. The texts the structure points to lie
// in the same block, so they are valid only while the returned pointer lives. A failed read gives
// null.
std::unique_ptr<PRINTER_INFO_2W, CFree> ReadInfo(HANDLE hPrinter)
{
    DWORD cb = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &cb);
    std::unique_ptr<PRINTER_INFO_2W, CFree> info(static_cast<PRINTER_INFO_2W*>(std::calloc(1, cb)));
    if (!GetPrinterW(hPrinter, 2, reinterpret_cast<BYTE*>(info.get()), cb, &cb))
        info.reset();
    return info;
}

// The printer's level-2 information changed through the spooler, as an administrator
// would change it; the security descriptor and the DEVMODE stay.
template <class TChange>
bool ChangePrinter(const std::wstring& printer, TChange change)
{
    // SetPrinterW needs administrative access to the printer, and a handle opened without defaults
    // does not ask for it.
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &h, &defaults))
        return false;
    std::unique_ptr<PRINTER_INFO_2W, CFree> info = ReadInfo(h);
    bool ok = false;
    if (info) {
        // The change swaps pointers inside the block and copies no text, so whatever it points to
        // must live until SetPrinterW returns. The lambdas below use the caller's own strings,
        // which do.
        change(*info);
        // A null in these two members tells the spooler to leave the current setting alone.
        info->pSecurityDescriptor = nullptr;
        info->pDevMode = nullptr;
        ok = SetPrinterW(h, 2, reinterpret_cast<BYTE*>(info.get()), 0) != FALSE;
    }
    ClosePrinter(h);
    return ok;
}

// The attribute word is replaced as a whole, not merged: passing 0 after 0x400 clears the earlier
// bit, so each table row starts from a known state.
bool SetPortAndAttributes(const std::wstring& printer, const wchar_t* pszPort, DWORD dwAttributes)
{
    return ChangePrinter(printer, [&](PRINTER_INFO_2W& info) {
        info.pPortName = const_cast<wchar_t*>(pszPort);
        info.Attributes = dwAttributes;
    });
}

// Port and attributes go back as they were read, since the lambda touches only the processor's
// name.
bool SetPrintProcessor(const std::wstring& printer, const wchar_t* pszProcessor)
{
    return ChangePrinter(printer,
                         [&](PRINTER_INFO_2W& info) { info.pPrintProcessor = const_cast<wchar_t*>(pszProcessor); });
}

// Gives the text a traced function is expected to log: the function X::Y with the text (abc)
// becomes "=== Function X::Y : (abc)".
std::wstring FunctionLine(const wchar_t* function, const std::wstring& text)
{
    return std::wstring(L"=== Function ") + function + L" : " + text;
}

} // namespace

// One configurator serves all rows while the printer changes beneath it. An answer remembered from
// an earlier row would fail the next one that differs, so these six questions have to be put to
// the spooler afresh.
TEST(PortFacts, PortsAndAttributesAsTheSpoolerHasThemNow)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PackageFixture package;
    auto config = package.NewConfigurator(printer.Name());
    IConfigurator& slots = *config;

    // The rows fix the spelling rules. An LPT port needs its colon and takes digits or nothing
    // before it, in either case: "lpt2:" counts, "LPT1" and "LPTX:" do not. A USB port has no
    // colon, so "USB001:" fails. "FILE:" is compared with case, so "file:" fails. The last row
    // combines the bits of the three before it, 0x1000 + 0x400 + 0x2 = 0x1402, and expects all
    // three answers at once.
    const struct
    {
        const wchar_t* pszPort;
        DWORD dwAttributes;
        bool bLpt, bUsb, bFile, bOffline, bDirect, bRaw;
    } cases[] = {
        { L"LPT:", 0, true, false, false, false, false, false },
        { L"LPT1:", 0, true, false, false, false, false, false },
        { L"lpt2:", 0, true, false, false, false, false, false },
        { L"LPT1", 0, false, false, false, false, false, false },
        { L"LPTX:", 0, false, false, false, false, false, false },
        { L"USB", 0, false, true, false, false, false, false },
        { L"USB001", 0, false, true, false, false, false, false },
        { L"usb7", 0, false, true, false, false, false, false },
        { L"USB001:", 0, false, false, false, false, false, false },
        { L"FILE:", 0, false, false, true, false, false, false },
        { L"file:", 0, false, false, false, false, false, false },
        { L"FILE:", 0x400, false, false, true, true, false, false },
        { L"FILE:", 0x2, false, false, true, false, true, false },
        { L"FILE:", 0x1000, false, false, true, false, false, true },
        { L"FILE:", 0x1402, false, false, true, true, true, true },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetPortAndAttributes(printer.Name(), c.pszPort, c.dwAttributes)) << WideToUtf8(c.pszPort);
        // The port and the decimal attributes label a failure, since several rows share the port
        // "FILE:".
        std::string where = WideToUtf8(c.pszPort) + " " + std::to_string(c.dwAttributes);
        EXPECT_EQ(c.bLpt, slots.IsLptPort()) << where;
        EXPECT_EQ(c.bUsb, slots.IsUsbPort()) << where;
        EXPECT_EQ(c.bFile, slots.IsFilePort()) << where;
        EXPECT_EQ(c.bOffline, slots.IsPrinterOffline()) << where;
        EXPECT_EQ(c.bDirect, slots.IsDirectPrinting()) << where;
        EXPECT_EQ(c.bRaw, slots.IsRawOnly()) << where;
    }
}

// All questions answer no when the printer can't be opened, so a caller can't tell this from a
// real no except by the log.
TEST(PortFacts, PrinterThatDoesNotOpenAnswersNoAndSaysSo)
{
    PackageFixture package;
    std::wstring name = UniqueName(L"ZepNoPrinter ");
    auto config = package.NewConfigurator(name);
    IConfigurator& slots = *config;
    LogCapture log;
    EXPECT_FALSE(slots.IsFilePort());
    EXPECT_FALSE(slots.IsLptPort());
    EXPECT_FALSE(slots.IsPrinterOffline());
    EXPECT_FALSE(slots.IsPrintProcessorSet());
    EXPECT_FALSE(slots.IsNetworkPrinter());
    std::vector<std::wstring> lines = log.Lines();
    // Five questions were asked and five lines are expected: every question tries to open the
    // printer again, and a failure is not remembered.
    EXPECT_EQ(5, std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
                  return line.find(L"CPrinterInfo() - can't open printer '" + name + L"'") != std::wstring::npos;
              }));
    EXPECT_TRUE(HasLine(lines, FunctionLine(L"CConfigurator::IsNetworkPrinter", L"Can't obtain printer info for " + name)));
}

// The member m_nNetworkPrinter has three states: -1 for not known, 0 for no and 1 for yes. After
// the first answer each row changes the printer's attributes and asks again. A kept answer ignores
// the change: LPT1: stays at no although the network attribute is now set. The unlisted port left
// -1 behind, so its second question sees the attribute and turns to yes.
TEST(NetworkPrinter, AnswerIsKeptOnlyWhenReached)
{
    std::wstring unlisted = UniqueName(L"ZEPNOWHERE_") + L":";
    const struct
    {
        std::wstring port;
        DWORD dwAttributes;
        bool bFirst;
        const wchar_t* pszLine;
        int nKept;
        DWORD dwLaterAttributes;
        bool bLater;
    } cases[] = {
        // The attribute: yes, kept.
        { L"FILE:", PRINTER_ATTRIBUTE_NETWORK, true, L"PRINTER_ATTRIBUTE_NETWORK detected", 1, 0, true },
        // A port of the local monitor: no, kept.
        { L"LPT1:", 0, false, L"Monitor name: Local Monitor", 0, PRINTER_ATTRIBUTE_NETWORK, false },
        // A port no monitor lists: no, asked again.
        { unlisted, 0, false, L"Monitor name is empty", -1, PRINTER_ATTRIBUTE_NETWORK, true },
    };
    PackageFixture package;
    for (const auto& c : cases) {
        TestPrinter printer(c.port.c_str(), c.dwAttributes);
        ASSERT_TRUE(printer.IsInstalled());
        // A new configurator for each row, so that no answer kept from the row before can reach
        // this one.
        CConfigurator config(package.File(L"").c_str());
        IConfigurator& slots = config;
        slots.SetPrinterName(printer.Name().c_str());
        std::string where = WideToUtf8(c.port);
        {
            // The capture is closed with this block, before the printer is changed and asked a
            // second time.
            LogCapture log;
            EXPECT_EQ(c.bFirst, slots.IsNetworkPrinter()) << where;
            EXPECT_TRUE(HasLine(log.Lines(), FunctionLine(L"CConfigurator::IsNetworkPrinter", c.pszLine))) << where;
        }
        EXPECT_EQ(c.nKept, config.m_nNetworkPrinter) << where;
        // Only the attributes differ from the first question; the port is set to the same name
        // again.
        ASSERT_TRUE(SetPortAndAttributes(printer.Name(), c.port.c_str(), c.dwLaterAttributes));
        EXPECT_EQ(c.bLater, slots.IsNetworkPrinter()) << where;
    }
}

// The attribute set halfway is the probe. As long as the first no is kept the question still
// answers no; once the answer is dropped, the same printer answers yes.
TEST(NetworkPrinter, KeptAnswerGoesWithANewName)
{
    TestPrinter printer(L"LPT1:");
    ASSERT_TRUE(printer.IsInstalled());
    TestPrinter other;
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_FALSE(slots.IsNetworkPrinter());
    ASSERT_TRUE(SetPortAndAttributes(printer.Name(), L"LPT1:", PRINTER_ATTRIBUTE_NETWORK));
    // Naming the same printer again keeps the answer ...
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_FALSE(slots.IsNetworkPrinter());
    // ... a new name drops it.
    slots.SetPrinterName(other.Name().c_str());
    // The answer is gone as soon as the other name is set, before any question is asked about that
    // printer.
    EXPECT_EQ(-1, config.m_nNetworkPrinter);
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_TRUE(slots.IsNetworkPrinter());
}

// Both rows take the same path and differ in the monitor behind the port: the one named "Zep LAN
// Monitor" makes the printer a network printer, "Standard TCP/IP Port" does not. Either answer is
// kept, as 1 or 0, since a monitor was found.
TEST(NetworkPrinter, MonitorNameDecides)
{
    // The monitors are declared ahead of the printers made in the loop, so they outlive the
    // printers that use their ports.
    PortMonitorDouble lan(true);
    PortMonitorDouble tcp(false);
    ASSERT_TRUE(lan.IsInstalled());
    ASSERT_TRUE(tcp.IsInstalled());
    PackageFixture package;
    const struct
    {
        const PortMonitorDouble* pMonitor;
        bool bNetwork;
        const wchar_t* pszMonitorName;
    } cases[] = {
        { &lan, true, L"Zep LAN Monitor" },
        { &tcp, false, L"Standard TCP/IP Port" },
    };
    for (const auto& c : cases) {
        // The port named in other letters is the same port.
        std::wstring port = c.pMonitor->PortName();
        std::transform(port.begin(), port.end(), port.begin(), ::towlower);
        TestPrinter printer(port.c_str());
        ASSERT_TRUE(printer.IsInstalled());
        CConfigurator config(package.File(L"").c_str());
        IConfigurator& slots = config;
        slots.SetPrinterName(printer.Name().c_str());
        LogCapture log;
        EXPECT_EQ(c.bNetwork, slots.IsNetworkPrinter()) << WideToUtf8(port);
        EXPECT_EQ(c.bNetwork ? 1 : 0, config.m_nNetworkPrinter);
        EXPECT_TRUE(HasLine(log.Lines(), FunctionLine(L"CConfigurator::IsNetworkPrinter",
                                                      std::wstring(L"Monitor name: ") + c.pszMonitorName)));
    }
}

// Naming an installed printer fills the driver name and the version file in the same call. The
// version file is the driver's data file with its last four characters exchanged, so a path ending
// in abc.gpd becomes the same path ending in abc.ver.
TEST(PrinterName, ByNameReadsTheDriverAndItsVersionFile)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    LogCapture log;
    slots.SetPrinterName(printer.Name().c_str());

    std::wstring dataFile = printer.DriverDataFile();
    // Without this check the subtraction of 4 below could wrap around for a short or empty path.
    ASSERT_GT(dataFile.size(), 4u);
    EXPECT_EQ(dataFile.substr(0, dataFile.size() - 4) + L".ver", Text(config.m_strVerFile));
    EXPECT_EQ(printer.DriverName(), Text(slots.GetDriverName()));
    EXPECT_EQ(printer.Name(), Text(slots.GetPrinterName()));
    EXPECT_EQ(printer.Name(), Text(slots.GetShortPrinterName()));
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, FunctionLine(L"CConfigurator::SetPrinterName", L"(" + printer.Name() + L")")));
    EXPECT_TRUE(HasLine(lines, FunctionLine(L"CConfigurator::SetPrinterName",
                                            L"printer driver name : " + printer.DriverName())));
}

// The three members are overwritten with values the spooler would not give. If naming the same
// printer again read anything, "kept" and "kept.ver" would be replaced, and the 1 would fall back
// to -1.
TEST(PrinterName, SameNameReadsNothingAndKeepsTheNetworkAnswer)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    slots.SetPrinterName(printer.Name().c_str());
    config.m_strDriverName = L"kept";
    config.m_strVerFile = L"kept.ver";
    config.m_nNetworkPrinter = 1;
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_EQ(L"kept", Text(config.m_strDriverName));
    EXPECT_EQ(L"kept.ver", Text(config.m_strVerFile));
    EXPECT_EQ(1, config.m_nNetworkPrinter);
    // No name and the empty name change nothing either.
    LogCapture log;
    // The cast picks the overload for text. A bare nullptr would fit the one for a printer handle
    // just as well and would not compile.
    slots.SetPrinterName(static_cast<const wchar_t*>(nullptr));
    slots.SetPrinterName(L"");
    EXPECT_EQ(printer.Name(), Text(slots.GetPrinterName()));
    EXPECT_TRUE(HasLine(log.Lines(), FunctionLine(L"CConfigurator::SetPrinterName", L"(<NULL>)")));
}

// The name is discovered from the handle, and then the driver is read as it is for a name. The
// test closes its handle before it looks at the results, so they may not depend on it staying
// open.
TEST(PrinterName, ByHandle)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(printer.Name().c_str()), &h, nullptr));
    slots.SetPrinterName(h);
    ClosePrinter(h);
    EXPECT_EQ(printer.Name(), Text(slots.GetPrinterName()));
    EXPECT_EQ(printer.DriverName(), Text(slots.GetDriverName()));

    LogCapture log;
    // A null handle gives no name, and the configurator stays bound to the printer it had.
    slots.SetPrinterName(static_cast<HANDLE>(nullptr));
    EXPECT_EQ(printer.Name(), Text(slots.GetPrinterName()));
    EXPECT_TRUE(HasLine(log.Lines(), FunctionLine(L"CConfigurator::SetPrinterName", L"Can't discover printer name")));
}

// The short name loses a leading server part and everything from the first comma on:
// "\\server\Office Printer,2" gives "Office Printer". The full name is stored uncut, and it is
// also the one used to open the printer, as the logged text shows.
TEST(PrinterName, ServerAndPortPartsLeaveTheShortName)
{
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    const struct
    {
        const wchar_t* pszName;
        const wchar_t* pszShort;
    } cases[] = {
        { L"\\\\server\\Office Printer,2", L"Office Printer" },
        { L"\\\\server\\Office Printer", L"Office Printer" },
        { L"Office Printer,winspool,Ne00:", L"Office Printer" },
        { L"Plain", L"Plain" },
    };
    for (const auto& c : cases) {
        LogCapture log;
        slots.SetPrinterName(c.pszName);
        EXPECT_EQ(c.pszShort, Text(slots.GetShortPrinterName()));
        EXPECT_EQ(c.pszName, Text(slots.GetPrinterName()));
        EXPECT_TRUE(HasLine(log.Lines(), std::wstring(L"CPrinterInfo() - can't open printer '") + c.pszName + L"'"));
    }
    // None of the four names could be opened, so no driver name was ever read.
    EXPECT_EQ(L"", Text(slots.GetDriverName()));
}

// With the flag set, the version file comes from a search of the package folder and not from the
// driver's data file.
TEST(PrinterName, PackageWithoutPrinterTakesItsOwnVersionFile)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PackageFixture package;
    WriteFileBytes(package.m_dir.File(L"model.ver"), "[Version]\r\n");
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    // The flag has to be set before the name, because SetPrinterName is the call that acts on it.
    slots.SetConfigFlags(1);
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_EQ(package.m_dir.File(L"model.ver"), Text(config.m_strVerFile));
    // The spooler is not asked, even for an installed printer of that name.
    EXPECT_EQ(L"", Text(slots.GetDriverName()));
    EXPECT_EQ(printer.Name(), Text(slots.GetShortPrinterName()));

    // The search runs again on every call, whatever the name.
    DeleteFileW(package.m_dir.File(L"model.ver").c_str());
    // With model.ver deleted, other.ver is the only one left to find. The name is the same as
    // before, so the early return that applies without the flag would have left the old path in
    // place.
    WriteFileBytes(package.m_dir.File(L"other.ver"), "[Version]\r\n");
    slots.SetPrinterName(printer.Name().c_str());
    EXPECT_EQ(package.m_dir.File(L"other.ver"), Text(config.m_strVerFile));
}

// The configurator is bound to the first printer. Its processor is the package's prefix followed
// by "pc"; the second printer, which has a driver of its own, has to keep WinPrint although it is
// named outright in the call.
TEST(PrintProcessor, SetOnlyOnAPrinterOfTheDriver)
{
    TestPrinter mine;
    TestPrinter theirs;
    ASSERT_TRUE(mine.IsInstalled());
    ASSERT_TRUE(theirs.IsInstalled());
    PackageFixture package;
    CConfigurator config(package.File(L"").c_str());
    IConfigurator& slots = config;
    slots.SetPrinterName(mine.Name().c_str());
    std::wstring processor = package.m_oem + L"pc";

    // Asked before anything is set, so that the yes further down can only come from the call in
    // between.
    EXPECT_FALSE(slots.IsPrintProcessorSet());
    slots.SetPrinterProcessor(mine.Name().c_str());
    EXPECT_EQ(processor, PrintProcessorOf(mine.Name()));
    EXPECT_TRUE(slots.IsPrintProcessorSet());
    slots.SetPrinterProcessor(theirs.Name().c_str());
    EXPECT_EQ(L"WinPrint", PrintProcessorOf(theirs.Name()));

    // The processor's name compares without case.
    std::wstring upper = processor;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    // The processor is changed behind the configurator's back, here and again below. The answers
    // follow both changes, so this fact is not kept the way the network answer is.
    ASSERT_TRUE(SetPrintProcessor(mine.Name(), upper.c_str()));
    EXPECT_TRUE(slots.IsPrintProcessorSet());
    ASSERT_TRUE(SetPrintProcessor(mine.Name(), L"WinPrint"));
    EXPECT_FALSE(slots.IsPrintProcessorSet());

    LogCapture log;
    // The two failures are told apart in the log: no name at all, and a name that can't be opened.
    slots.SetPrinterProcessor(nullptr);
    std::wstring missing = UniqueName(L"ZepNoPrinter ");
    slots.SetPrinterProcessor(missing.c_str());
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, FunctionLine(L"CConfigurator::SetPrinterProcessor", L"Wrong printer name")));
    EXPECT_TRUE(HasLine(lines, FunctionLine(L"CConfigurator::SetPrinterProcessor", L"Can't open printer " + missing)));
}

namespace {

// Compares the last 11 characters without case, so "C:\Temp\SpoolSv.exe" matches. The length is
// tested first because the pointer would otherwise start before the text.
bool EndsWithSpooler(const std::wstring& path)
{
    const std::wstring tail = L"spoolsv.exe";
    return path.size() >= tail.size() &&
           CompareStringOrdinal(path.c_str() + path.size() - tail.size(), static_cast<int>(tail.size()), tail.c_str(),
                                static_cast<int>(tail.size()), TRUE) == CSTR_EQUAL;
}

// A null module means the program that runs, here the test program. The buffer starts zeroed, so a
// failed call gives an empty text.
std::wstring SelfPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

} // namespace

// The buffers are filled with 0xA5A5 beforehand, so a character that was not written can be told
// from one that was set to zero.
TEST(ApplicationName, PathZeroFilledAndWholeOrNothing)
{
    // Under the spooler's file name a call with TRUE answers 0, so the first expectation could not
    // hold there.
    if (EndsWithSpooler(SelfPath()))
        GTEST_SKIP() << "runs in the test program itself";
    CConfigurator config(nullptr);
    IConfigurator& slots = config;
    std::wstring self = SelfPath();
    const unsigned int cchPath = static_cast<unsigned int>(self.size());

    // 300 characters are more than the MAX_PATH that SelfPath can return, so this call has room to
    // spare and leaves a tail to check.
    std::vector<wchar_t> buffer(300, static_cast<wchar_t>(0xA5A5));
    EXPECT_EQ(1u, slots.GetApplicationName(buffer.data(), 300, TRUE));
    EXPECT_EQ(self, std::wstring(buffer.data()));
    EXPECT_TRUE(std::all_of(buffer.begin() + cchPath, buffer.end(), [](wchar_t c) { return c == L'\0'; }));

    // Exactly the room the path needs with its terminator ...
    std::vector<wchar_t> exact(cchPath + 2, static_cast<wchar_t>(0xA5A5));
    EXPECT_EQ(1u, slots.GetApplicationName(exact.data(), cchPath + 1, FALSE));
    EXPECT_EQ(self, std::wstring(exact.data()));
    EXPECT_EQ(static_cast<wchar_t>(0xA5A5), exact[cchPath + 1]);
    // ... and one less: no answer, the buffer empty.
    std::vector<wchar_t> shortBuffer(cchPath, static_cast<wchar_t>(0xA5A5));
    EXPECT_EQ(0u, slots.GetApplicationName(shortBuffer.data(), cchPath, FALSE));
    EXPECT_TRUE(std::all_of(shortBuffer.begin(), shortBuffer.end(), [](wchar_t c) { return c == L'\0'; }));
    EXPECT_EQ(0u, slots.GetApplicationName(nullptr, 300, FALSE));

    LogCapture log;
    slots.GetApplicationName(buffer.data(), 300, FALSE);
    EXPECT_TRUE(HasLine(log.Lines(), FunctionLine(L"CConfigurator::GetApplicationName", self)));
}

// The test runs twice. The first time it copies its own program under the spooler's file name and
// starts the copy with a filter for this one test; the copy then takes the branch below, and its
// exit code carries the result back.
TEST(ApplicationName, InsideTheSpoolerAnswersZero)
{
    std::wstring self = SelfPath();
    if (EndsWithSpooler(self)) {
        // The copy: the host program is "the spooler".
        CConfigurator config(nullptr);
        IConfigurator& slots = config;
        std::vector<wchar_t> buffer(300, static_cast<wchar_t>(0xA5A5));
        // The third argument makes the difference: TRUE refuses the spooler as host and leaves the
        // buffer untouched, FALSE returns the path as in any other program.
        EXPECT_EQ(0u, slots.GetApplicationName(buffer.data(), 300, TRUE));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](wchar_t c) { return c == 0xA5A5; }));
        EXPECT_EQ(1u, slots.GetApplicationName(buffer.data(), 300, FALSE));
        EXPECT_EQ(self, std::wstring(buffer.data()));
        return;
    }
    TempDir dir;
    std::wstring copy = dir.File(L"SpoolSv.exe");
    ASSERT_TRUE(CopyFileW(self.c_str(), copy.c_str(), FALSE));
    // The path is quoted because a temporary folder may have spaces in its name. CreateProcessW
    // may write into the command line, so it gets the string's own buffer and not a constant.
    std::wstring command = L"\"" + copy + L"\" --gtest_filter=ApplicationName.InsideTheSpoolerAnswersZero";
    STARTUPINFOW si = { sizeof si };
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(copy.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 120000));
    // Starts at 1, so a failed query counts as a failed test. The copy exits with 0 only when its
    // expectations held.
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, dwExit);
}

// The member is -1 until a valid number has been read, and 0 or 1 from then on. A missing value
// and one of the wrong size both answer no but leave -1, so the next call looks again.
TEST(AutoConfiguration, ReadOnceFromThePrinter)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PrinterData data(printer.Name());
    PackageFixture package;
    auto config = package.NewConfigurator(printer.Name());
    IConfigurator& slots = *config;

    // No value: off, and asked again.
    EXPECT_FALSE(slots.GetAutoConfiguration());
    EXPECT_EQ(-1, config->m_nAutoConfiguration);
    // A value of another size is no answer either.
    ASSERT_TRUE(data.SetUnterminated(L"AutoConfiguration", L"x"));
    EXPECT_FALSE(slots.GetAutoConfiguration());
    EXPECT_EQ(-1, config->m_nAutoConfiguration);

    // Only the top bit is set, which is negative as a signed number. It still has to count as on,
    // so the test is for nonzero and not for greater than zero.
    ASSERT_TRUE(data.SetNumber(L"AutoConfiguration", 0x80000000));
    EXPECT_TRUE(slots.GetAutoConfiguration());
    // Kept: the change is not seen until the cache is cleared.
    ASSERT_TRUE(data.SetNumber(L"AutoConfiguration", 0));
    EXPECT_TRUE(slots.GetAutoConfiguration());
    // Clearing the member by hand makes the next call read the 0 that was stored above, and this
    // time the no is kept.
    config->m_nAutoConfiguration = -1;
    EXPECT_FALSE(slots.GetAutoConfiguration());
    EXPECT_EQ(0, config->m_nAutoConfiguration);
}

// The name is read from the printer's "DriverName" data, not from the driver the spooler lists.
// Without that value, or without a configurator, the query fails.
TEST(PrinterDriverName, FromThePrinterData)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PrinterData data(printer.Name());
    PackageFixture package;
    auto config = package.NewConfigurator(printer.Name());
    CString name;
    EXPECT_FALSE(QueryPrinterDriverName(config.get(), &name));
    ASSERT_TRUE(data.SetText(L"DriverName", L"Vorlund VL5100 PCL"));
    EXPECT_TRUE(QueryPrinterDriverName(config.get(), &name));
    EXPECT_EQ(L"Vorlund VL5100 PCL", Text(name));
    EXPECT_FALSE(QueryPrinterDriverName(nullptr, &name));
}

namespace {

// The window starts as 1 and not as null, so a null recorded by a call can be told from no call at
// all.
struct ViewerCall
{
    int nCalls = 0;
    HWND hwndCaller = reinterpret_cast<HWND>(1);
    std::wstring address;
    UINT uCommand = 0;
    DWORD_PTR dwData = 0;
};
ViewerCall g_viewer;
// Run by the viewer when set, while it is being called.
std::function<void()> g_whileViewing;

// Takes the place of the HTML Help entry point, so that no window opens. It returns a made-up
// handle, which lets a test see that the viewer's result is passed on unchanged.
HWND WINAPI RecordingViewer(HWND hwndCaller, const wchar_t* pszFile, UINT uCommand, DWORD_PTR dwData)
{
    // The hook runs on the thread that called the viewer and before anything is recorded, so a
    // lock held by the caller is still held here.
    if (g_whileViewing)
        g_whileViewing();
    ++g_viewer.nCalls;
    g_viewer.hwndCaller = hwndCaller;
    g_viewer.address = pszFile != nullptr ? pszFile : L"(null)";
    g_viewer.uCommand = uCommand;
    g_viewer.dwData = dwData;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBEEF0000u));
}

// Records where the capabilities were to be exported.
class ExportRecorder : public CConfigurator
{
public:
    explicit ExportRecorder(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}
    // Notes the path and writes nothing, so the tests see where the export would go without
    // needing loaded capabilities.
    void ExportCapabilities(const wchar_t* pszPath) override { m_exports.push_back(pszPath); }
    std::vector<std::wstring> m_exports;
};

// Writes a path the way it stands inside a script string: C:\Drv becomes C:\\Drv. Characters are
// narrowed by a plain cast, so it fits only ASCII paths.
std::string Doubled(const std::wstring& path)
{
    std::string out;
    for (wchar_t c : path) {
        if (c == L'\\')
            out += "\\\\";
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Redirects the viewer for the length of one test. The order of the members matters: the real
// entry point is saved before the constructor's body replaces it, and the package exists before
// the configurator takes its path.
class HelpTopic : public ::testing::Test
{
protected:
    HelpTopic() : m_config(m_package.File(L"").c_str())
    {
        // The record is global and shared by the tests of the process, so calls counted by an
        // earlier test are wiped here.
        g_viewer = ViewerCall();
        g_pfnHtmlHelpW = RecordingViewer;
        wchar_t szFolder[kAppDataFolderChars];
        GetPrinterAppDataFolder(szFolder);
        m_folder = szFolder;
    }
    ~HelpTopic() override
    {
        // Later tests must not reach the recorder through the global pointer, so the saved entry
        // point goes back first.
        g_pfnHtmlHelpW = m_pfnViewer;
        DeleteFileW(ScriptPath().c_str());
    }
    std::wstring ScriptPath() const { return m_folder + m_package.m_oem + L".js"; }

    decltype(g_pfnHtmlHelpW) m_pfnViewer = g_pfnHtmlHelpW;
    AppDataFolders m_folders;
    PackageFixture m_package;
    ExportRecorder m_config;
    std::wstring m_folder;
};

} // namespace

// The address is made of the help file, "::/", the topic, then "#" and the path of the script. The
// script sets one variable that joins the capabilities file and the language file with "?". So the
// page can learn from its address which script to load, and from the script which two files to
// read.
TEST_F(HelpTopic, ScriptAndAddress)
{
    IConfigurator& slots = m_config;
    m_config.m_strLangFile = L"C:\\Drv\\qenraen.xml";
    m_config.m_strHelpFile = L"C:\\Drv\\qenraen.chm";
    HWND hwnd = slots.ShowHelpTopic(nullptr, L"topics/duplex.htm", 0x0F, 0x12345678);

    EXPECT_EQ(reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBEEF0000u)), hwnd);
    std::wstring capabilities = m_folder + m_package.m_oem + L"c.xml";
    EXPECT_EQ(std::vector<std::wstring>{ capabilities }, m_config.m_exports);
    EXPECT_EQ("var help_parameters='" + Doubled(capabilities) + "?C:\\\\Drv\\\\qenraen.xml';\r\n",
              ReadFileBytes(ScriptPath()));
    ASSERT_EQ(1, g_viewer.nCalls);
    EXPECT_EQ(nullptr, g_viewer.hwndCaller);
    EXPECT_EQ(L"C:\\Drv\\qenraen.chm::/topics/duplex.htm#" + ScriptPath(), g_viewer.address);
    // The command and its data reach the viewer as they were given.
    EXPECT_EQ(0x0Fu, g_viewer.uCommand);
    EXPECT_EQ(static_cast<DWORD_PTR>(0x12345678), g_viewer.dwData);
}

// The names of the help and language files are the configurator's, which another
// thread's AddRef may set anew: they are read under its lock. The viewer, which may wait
// for other threads' windows, is called with the lock free.
TEST_F(HelpTopic, NamesAreReadUnderTheLockAndTheViewerCalledWithoutIt)
{
    IConfigurator& slots = m_config;
    m_config.m_strLangFile = L"C:\\Drv\\qenraen.xml";
    m_config.m_strHelpFile = L"C:\\Drv\\qenraen.chm";
    bool bFreeWhileViewing = false;
    g_whileViewing = [&] {
        // The try has to come from another thread. A critical section lets its owner enter again,
        // so on the viewer's own thread it would succeed even with the lock held.
        std::thread other([&] {
            bFreeWhileViewing = TryEnterCriticalSection(&m_config.m_cs) != FALSE;
            if (bFreeWhileViewing)
                LeaveCriticalSection(&m_config.m_cs);
        });
        other.join();
    };
    // A manual-reset event, set only after ShowHelpTopic has returned. Until then a wait on it
    // times out.
    HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, hDone);

    // Taken before the other thread starts, so that thread can't read the names ahead of the
    // change below.
    EnterCriticalSection(&m_config.m_cs);
    std::thread asker([&] {
        slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
        SetEvent(hDone);
    });
    // The timeout is the expected result: the call must still be waiting for the lock after 300
    // ms, with the viewer not yet called.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hDone, 300));
    EXPECT_EQ(0, g_viewer.nCalls) << "the names were read while another thread held the lock";
    // Another thread's AddRef names another language file meanwhile.
    m_config.m_strLangFile = L"C:\\Drv\\qenrade.xml";
    LeaveCriticalSection(&m_config.m_cs);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(hDone, 10000));
    asker.join();
    CloseHandle(hDone);
    // The hook refers to a local variable of this test, so it is cleared once the asking thread
    // has been joined.
    g_whileViewing = nullptr;

    ASSERT_EQ(1, g_viewer.nCalls);
    EXPECT_TRUE(bFreeWhileViewing);
    // The script names the language file that was set while the call waited, which shows the name
    // was read after the lock was obtained and not before.
    EXPECT_NE(std::string::npos, ReadFileBytes(ScriptPath()).find("?C:\\\\Drv\\\\qenrade.xml'"));
}

TEST_F(HelpTopic, PathTextsStayWholeInsideTheScriptString)
{
    IConfigurator& slots = m_config;
    // An apostrophe, line ends, a character of the ANSI code page and one outside it.
    m_config.m_strLangFile = L"C:\\Users\\O'Brien\\\x00E9t\x00E9\r\n\x03A9.xml";
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    std::string expected = "var help_parameters='" + Doubled(m_folder + m_package.m_oem + L"c.xml") +
                           "?C:\\\\Users\\\\O\\'Brien\\\\\xE9t\xE9\\r\\n\\u03A9.xml';\r\n";
    EXPECT_EQ(expected, ReadFileBytes(ScriptPath()));
}

// The topic is checked before any work is done: with null or an empty text there is no export, no
// script and no call of the viewer.
TEST_F(HelpTopic, NoTopicOpensNothing)
{
    IConfigurator& slots = m_config;
    EXPECT_EQ(nullptr, slots.ShowHelpTopic(nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, slots.ShowHelpTopic(nullptr, L"", 0, 0));
    EXPECT_EQ(0, g_viewer.nCalls);
    EXPECT_TRUE(m_config.m_exports.empty());
    EXPECT_FALSE(FileExists(ScriptPath()));
}

// A folder of the same name makes creating the script fail. The viewer is still called, but the
// address ends after the topic, without "#" and a path.
TEST_F(HelpTopic, ScriptThatCannotBeWrittenIsNotNamed)
{
    IConfigurator& slots = m_config;
    // A folder where the script would go: nothing this call wrote may be pointed to.
    ASSERT_TRUE(CreateDirectoryW(ScriptPath().c_str(), nullptr));
    m_config.m_strHelpFile = L"C:\\Drv\\qenraen.chm";
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    // Removed before the assertion that may leave the test, because the DeleteFileW in the
    // destructor can't remove a folder.
    RemoveDirectoryW(ScriptPath().c_str());
    ASSERT_EQ(1, g_viewer.nCalls);
    EXPECT_EQ(L"C:\\Drv\\qenraen.chm::/t.htm", g_viewer.address);
}

// Once the printer has "SCRIPT_PATH", the help file is looked for on every call: first the one of
// the current language in the scripts folder, then the English one there. The test adds and
// deletes files between calls, so an earlier choice may not be reused.
TEST_F(HelpTopic, ScriptsFolderHelpFileForAPrinterThatAsks)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    PrinterData data(printer.Name());
    IConfigurator& slots = m_config;
    m_config.m_strPrinterName = printer.Name().c_str();
    m_config.m_strLangSuffix = L"fn";
    std::wstring packageHelp = m_package.File(L"fn.chm");
    m_config.m_strHelpFile = packageHelp.c_str();
    std::wstring scripts = CommonAppData() + L"\\Vorlund\\PrinterScripts\\";
    // The result is not checked because the folder may be there already. Only the last level is
    // created; its parent has to exist.
    CreateDirectoryW(scripts.c_str(), nullptr);
    std::wstring english = scripts + m_package.m_oem + L"en.chm";
    std::wstring localized = scripts + m_package.m_oem + L"fn.chm";
    // Four bytes are enough, since the recording viewer does not open the file; it only has to
    // exist.
    ASSERT_TRUE(WriteFileBytes(english, "ITSF"));

    // Without "SCRIPT_PATH" the help file stays.
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    EXPECT_EQ(packageHelp + L"::/t.htm#" + ScriptPath(), g_viewer.address);

    ASSERT_TRUE(data.SetNumber(L"SCRIPT_PATH", 1));
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    EXPECT_EQ(english + L"::/t.htm#" + ScriptPath(), g_viewer.address);

    ASSERT_TRUE(WriteFileBytes(localized, "ITSF"));
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    EXPECT_EQ(localized + L"::/t.htm#" + ScriptPath(), g_viewer.address);

    // Neither there and the current file missing: the base path's English help.
    DeleteFileW(localized.c_str());
    DeleteFileW(english.c_str());
    slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0);
    // The language is still "fn", yet the English file is named: the last choice does not depend
    // on the language.
    EXPECT_EQ(m_package.File(L"en.chm") + L"::/t.htm#" + ScriptPath(), g_viewer.address);
}

// Puts the real entry point back for this one test, so the call goes through HTML Help itself.
// With no file to open it returns null, and that comes back unchanged.
TEST_F(HelpTopic, RealViewerOnAMissingHelpFileAnswersZero)
{
    g_pfnHtmlHelpW = m_pfnViewer;
    IConfigurator& slots = m_config;
    m_config.m_strHelpFile = m_package.File(L"en.chm").c_str();
    EXPECT_EQ(nullptr, slots.ShowHelpTopic(nullptr, L"t.htm", 0, 0));
    // The script was written all the same.
    EXPECT_TRUE(FileExists(ScriptPath()));
}
