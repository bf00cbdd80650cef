#pragma once
// Real spooler and sibling-module stand-ins for the tests: a test printer with its own
// test driver, and the module doubles copied to where a package keeps its modules.
#include "CoreModuleControl.h"
#include "DoubleControl.h"
#include "NetworkModuleControl.h"

#include "TestSupport.h"

#include <string>
#include <vector>

// A name no other test process and no earlier call of this process uses.
std::wstring UniqueName(const wchar_t* pszPrefix);

// A printer on port FILE: (or the given port, with the given attribute bits) with a
// test driver of its own, both with names unique to the process, installed by the
// constructor and removed (with the driver's files) by the destructor.
class TestPrinter
{
public:
    explicit TestPrinter(const wchar_t* pszPort = L"FILE:", DWORD dwAttributes = 0);
    ~TestPrinter();
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    bool IsInstalled() const { return m_hPrinter != nullptr; }
    const std::wstring& Name() const { return m_name; }
    const std::wstring& DriverName() const { return m_driverName; }
    // The driver's data file as the spooler keeps it (a full path).
    std::wstring DriverDataFile() const;

private:
    std::wstring m_name;
    std::wstring m_driverName;
    std::wstring m_driverDir;
    std::wstring m_driverFile;
    bool m_bDriver = false;
    HANDLE m_hPrinter = nullptr;
};

// The printer's print processor, or "(none)" when the printer cannot be opened or read.
std::wstring PrintProcessorOf(const std::wstring& printerName);

// Printer data of a printer opened with all access, under "PrinterDriverData" unless
// another key is named. (The spooler under test cannot delete a value: a test that needs
// one missing uses a fresh printer.)
class PrinterData
{
public:
    explicit PrinterData(const std::wstring& printerName);
    ~PrinterData();
    PrinterData(const PrinterData&) = delete;
    PrinterData& operator=(const PrinterData&) = delete;

    bool SetText(const wchar_t* name, const std::wstring& text);
    // The characters without their terminator.
    bool SetUnterminated(const wchar_t* name, const std::wstring& text);
    bool SetNumber(const wchar_t* name, DWORD n);
    bool SetBytes(const wchar_t* name, DWORD dwType, const std::string& bytes,
                  const wchar_t* key = L"PrinterDriverData");
    // The stored bytes and their type; false when there is no such value.
    bool Get(const wchar_t* name, std::string& bytes, DWORD* pType = nullptr,
             const wchar_t* key = L"PrinterDriverData") const;
    // The stored bytes, or "(none)".
    std::string Bytes(const wchar_t* name, const wchar_t* key = L"PrinterDriverData") const;
    // A REG_DWORD value; -1 when there is none or it is of another type or size.
    long long Number(const wchar_t* name) const;

private:
    HANDLE m_hPrinter = nullptr;
};

enum class ModuleDoubleKind
{
    Language,    // GetFullLangFileNameW
    Agreement,   // ShowAgreementUIForDriver
    Core,        // CoreInitialize, CoreRelease; the plug-in loads and frees it itself
    // The network-query module (SNMP_PrepareQuery, the two update forms,
    // SNMP_CompleteQuery); the auto-configuration loads and frees it for each query.
    Network,
    NetworkPlain,        // without SNMP_AutoUpdate_XML_Share
    NetworkNoComplete,   // without SNMP_CompleteQuery
    Colour,          // IsSupport_QVR, Execute, IsSupport, ShowTonewellDlg
    ColourRunOnly,   // Execute, ShowTonewellDlg
    ColourAskOnly,   // IsSupport_QVR, IsSupport
};

// Copies the built module double to targetPath.
bool CopyModuleDouble(ModuleDoubleKind kind, const std::wstring& targetPath);

// The core-module double's record in the process environment (CoreModuleControl.h):
// cleared, read as text ("" when unset) or as a count, and its steering values set.
void ResetCoreModuleRecord();
std::wstring CoreModuleRecord(const wchar_t* pszName);
int CoreModuleCount(const wchar_t* pszName);
void SetCoreModuleControl(const wchar_t* pszName, const wchar_t* pszValue);

// The network-query double's record (NetworkModuleControl.h), the same way.
void ResetNetworkModuleRecord();
std::wstring NetworkModuleRecord(const wchar_t* pszName);
int NetworkModuleCount(const wchar_t* pszName);
void SetNetworkModuleControl(const wchar_t* pszName, const wchar_t* pszValue);

// A value of the process environment, whole; "" when unset.
std::wstring EnvironmentText(const wchar_t* pszName);

// A module double copied to targetPath and kept loaded from there, so that the test
// steers the very instance the library loads by that path. Destroy it before the
// folder it was copied into.
class ModuleDouble
{
public:
    ModuleDouble(ModuleDoubleKind kind, const std::wstring& targetPath);
    ~ModuleDouble();
    ModuleDouble(const ModuleDouble&) = delete;
    ModuleDouble& operator=(const ModuleDouble&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }
    template <class TFunction>
    TFunction Proc(const char* name) const
    {
        return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
    }

private:
    HMODULE m_hModule = nullptr;
};

// How a companion program was started, as the companion double recorded it.
struct CompanionStart
{
    std::wstring program;       // the file that ran
    std::wstring commandLine;
    std::wstring folder;        // its working folder
    std::vector<std::wstring> argv;   // CommandLineToArgvW of the command line

    // The arguments after the program's own name.
    std::vector<std::wstring> Arguments() const
    {
        return argv.size() > 1 ? std::vector<std::wstring>(argv.begin() + 1, argv.end()) : std::vector<std::wstring>();
    }
};

// The companion-program double copied to targetPath (missing folders made). Its starts
// report to a record named after its file name in the process's record folder, which
// this process's environment names and the programs the library starts inherit; so one
// process places one double of a file name at a time. The destructor removes the copy,
// the folders it made and the record.
class CompanionDouble
{
public:
    explicit CompanionDouble(const std::wstring& targetPath);
    ~CompanionDouble();
    CompanionDouble(const CompanionDouble&) = delete;
    CompanionDouble& operator=(const CompanionDouble&) = delete;

    bool IsPlaced() const { return m_bPlaced; }
    const std::wstring& Path() const { return m_path; }
    // Waits up to nMilliseconds for a start's record and takes it (the next start then
    // records anew); false when none came.
    bool WaitForStart(CompanionStart* pStart, DWORD nMilliseconds = 20000);

private:
    std::wstring m_path;
    std::wstring m_record;
    std::vector<std::wstring> m_madeFolders;   // innermost first
    bool m_bPlaced = false;
};

// A port monitor of one port, installed from a copy of the monitor double in the system
// folder under a monitor name unique to the process, and removed by the destructor. The
// monitor reports itself as "Zep LAN Monitor" (bLan) or as "Standard TCP/IP Port".
class PortMonitorDouble
{
public:
    explicit PortMonitorDouble(bool bLan);
    ~PortMonitorDouble();
    PortMonitorDouble(const PortMonitorDouble&) = delete;
    PortMonitorDouble& operator=(const PortMonitorDouble&) = delete;

    bool IsInstalled() const { return m_bInstalled; }
    const std::wstring& PortName() const { return m_port; }

private:
    std::wstring m_monitorName;
    std::wstring m_fileName;
    std::wstring m_filePath;
    std::wstring m_port;
    bool m_bInstalled = false;
};
