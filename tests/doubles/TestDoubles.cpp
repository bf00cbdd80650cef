/*
 * Sets up real spooler objects (driver, printer, port monitor) and copies the built doubles to
 * where a test wants them. The classes do their work in the constructor and note in members how
 * far it got, so that the destructor undoes just that part; a failed step shows through
 * IsInstalled, IsLoaded or IsPlaced. The core and network doubles are steered and read through
 * this process's environment, while the companion double, running as a program of its own, reports
 * through a record file in a folder that the environment names.
 */
#include "TestDoubles.h"

#include "TestSupport.h"

#include <winspool.h>

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <vector>

namespace {

const wchar_t kEnvironment[] = L"Windows x64";

} // namespace

// The process id keeps test processes running side by side apart, the counter the calls within one
// process. The counter is shared by all prefixes and atomic, so threads may call this too. In
// process 1234 a first call with "zeptest_" gives "zeptest_1234_0", and the next call ends in "_1"
// whatever its prefix.
std::wstring UniqueName(const wchar_t* pszPrefix)
{
    static std::atomic<unsigned> counter{ 0 };
    return pszPrefix + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
}

// Goes from file to driver to printer, as each step needs the one before. An early return leaves
// m_bDriver false or m_hPrinter null, and the destructor goes by these two.
TestPrinter::TestPrinter(const wchar_t* pszPort, DWORD dwAttributes)
{
    m_name = UniqueName(L"ZepTest Printer ");
    m_driverName = UniqueName(L"ZepTest Driver ");
    m_driverFile = UniqueName(L"zeptest_") + L".dll";

    m_driverDir = SpoolerDriverDirectory();
    // The spooler only copies the driver's files; nothing loads them.
    if (m_driverDir.empty() || !WriteFileBytes(m_driverDir + L"\\" + m_driverFile, "MZ"))
        return;

    // Held to the end of the constructor, so the driver and its printer are added in one turn.
    SpoolerTurn turn;
    m_bDriver = AddTestDriver(m_driverName, m_driverFile, m_driverFile);
    if (!m_bDriver)
        return;
    m_hPrinter = AddLocalPrinter(m_name, m_driverName, pszPort, dwAttributes);
}

TestPrinter::~TestPrinter()
{
    SpoolerTurn turn;
    // The printer goes before its driver, because the spooler refuses to remove a driver that a
    // printer still uses. DeletePrinter does not close the handle, so ClosePrinter follows.
    if (m_hPrinter != nullptr) {
        DeletePrinter(m_hPrinter);
        ClosePrinter(m_hPrinter);
    }
    // Without a registered driver, the file written to the driver directory is deleted directly.
    // An empty m_driverDir means that nothing was written.
    if (m_bDriver)
        RemoveTestDriver(m_driverName, { m_driverFile });
    else if (!m_driverDir.empty())
        DeleteFileW((m_driverDir + L"\\" + m_driverFile).c_str());
}

// Asks twice: the first call has no buffer and only reports the size needed in cb, the second
// fills a buffer of that size. The returned string is a copy, since pDataFile points into that
// buffer.
std::wstring TestPrinter::DriverDataFile() const
{
    if (m_hPrinter == nullptr)
        return std::wstring();
    DWORD cb = 0;
    GetPrinterDriverW(m_hPrinter, nullptr, 2, nullptr, 0, &cb);
    std::vector<BYTE> info(cb);
    if (cb == 0 || !GetPrinterDriverW(m_hPrinter, nullptr, 2, info.data(), cb, &cb))
        return std::wstring();
    return reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDataFile;
}

std::wstring PrintProcessorOf(const std::wstring& printerName)
{
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &h, nullptr))
        return L"(none)";
    DWORD cb = 0;
    GetPrinterW(h, 2, nullptr, 0, &cb);
    std::vector<BYTE> info(cb);
    std::wstring processor = L"(none)";
    // A size still 0 means the first call could not even tell the size. The name is copied out
    // because it points into info.
    if (cb != 0 && GetPrinterW(h, 2, info.data(), cb, &cb)) {
        const PRINTER_INFO_2W* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        if (p->pPrintProcessor != nullptr)
            processor = p->pPrintProcessor;
    }
    ClosePrinter(h);
    return processor;
}

// Agreement has no branch of its own: it is the value pszBuilt starts with. A kind added to the
// enum therefore needs a branch here, or it gets the agreement double. An existing file at
// targetPath is overwritten.
bool CopyModuleDouble(ModuleDoubleKind kind, const std::wstring& targetPath)
{
    const char* pszBuilt = ZEP_DOUBLE_UA;
    if (kind == ModuleDoubleKind::Language)
        pszBuilt = ZEP_DOUBLE_MU;
    else if (kind == ModuleDoubleKind::Core)
        pszBuilt = ZEP_DOUBLE_UC;
    else if (kind == ModuleDoubleKind::Network)
        pszBuilt = ZEP_DOUBLE_N;
    else if (kind == ModuleDoubleKind::NetworkPlain)
        pszBuilt = ZEP_DOUBLE_N_PLAIN;
    else if (kind == ModuleDoubleKind::NetworkNoComplete)
        pszBuilt = ZEP_DOUBLE_N_NOCOMPLETE;
    else if (kind == ModuleDoubleKind::Colour)
        pszBuilt = ZEP_DOUBLE_COLOUR;
    else if (kind == ModuleDoubleKind::ColourRunOnly)
        pszBuilt = ZEP_DOUBLE_COLOUR_RUNONLY;
    else if (kind == ModuleDoubleKind::ColourAskOnly)
        pszBuilt = ZEP_DOUBLE_COLOUR_ASKONLY;
    std::wstring built = WinPathFromUnix(pszBuilt);
    return CopyFileW(built.c_str(), targetPath.c_str(), FALSE) != FALSE;
}

void ResetCoreModuleRecord()
{
    // A null value removes the variable, so afterwards its text reads as "" and its count as 0.
    for (const wchar_t* pszName : { ZEP_UC_NAMES })
        SetEnvironmentVariableW(pszName, nullptr);
}

// The first call returns the size with the terminator, the second the length without it: for
// "load" 5, then 4. If the value grew in between, the second call returns a size that does not
// fit, and the result is empty. An unset variable and an empty one both give "".
std::wstring EnvironmentText(const wchar_t* pszName)
{
    DWORD n = GetEnvironmentVariableW(pszName, nullptr, 0);
    if (n == 0)
        return std::wstring();
    std::wstring text(n, L'\0');
    n = GetEnvironmentVariableW(pszName, &text[0], n);
    text.resize(n < text.size() ? n : 0);
    return text;
}

std::wstring CoreModuleRecord(const wchar_t* pszName)
{
    return EnvironmentText(pszName);
}

int CoreModuleCount(const wchar_t* pszName)
{
    // _wtoi gives 0 for an empty text, so a count never written reads as 0.
    return _wtoi(CoreModuleRecord(pszName).c_str());
}

void ResetNetworkModuleRecord()
{
    for (const wchar_t* pszName : { ZEP_N_NAMES })
        SetEnvironmentVariableW(pszName, nullptr);
}

std::wstring NetworkModuleRecord(const wchar_t* pszName)
{
    return EnvironmentText(pszName);
}

int NetworkModuleCount(const wchar_t* pszName)
{
    return _wtoi(NetworkModuleRecord(pszName).c_str());
}

void SetNetworkModuleControl(const wchar_t* pszName, const wchar_t* pszValue)
{
    SetEnvironmentVariableW(pszName, pszValue);
}

void SetCoreModuleControl(const wchar_t* pszName, const wchar_t* pszValue)
{
    SetEnvironmentVariableW(pszName, pszValue);
}

ModuleDouble::ModuleDouble(ModuleDoubleKind kind, const std::wstring& targetPath)
{
    if (CopyModuleDouble(kind, targetPath))
        m_hModule = LoadLibraryW(targetPath.c_str());
}

ModuleDouble::~ModuleDouble()
{
    // Gives back this object's own reference. While the module is loaded its file cannot be
    // deleted, hence the rule to destroy the double before its folder.
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
}

CompanionDouble::CompanionDouble(const std::wstring& targetPath) : m_path(targetPath)
{
    // One folder for the whole process, named in its environment.
    static TempDir s_records;
    std::wstring folder = s_records.Path();
    folder.pop_back();
    SetEnvironmentVariableW(ZEP_COMPANION_RECORDS, folder.c_str());
    // For "C:\x\tool.exe" the record is "tool.exe.rec". A record left by an earlier double of that
    // name is deleted next, or WaitForStart would take it for a new start.
    m_record = s_records.File((m_path.substr(m_path.rfind(L'\\') + 1) + L".rec").c_str());
    DeleteFileW(m_record.c_str());
    // The folders up to the file, outermost made first.
    std::vector<std::wstring> missing;
    // Walks up from the file until a folder exists. For "C:\a\b\c.exe" n is 6, then 4, giving
    // "C:\a\b" and "C:\a"; at 2 only the drive is left and the loop ends.
    for (size_t n = m_path.rfind(L'\\'); n != std::wstring::npos && n > 2; n = m_path.rfind(L'\\', n - 1)) {
        std::wstring folder = m_path.substr(0, n);
        if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        missing.push_back(folder);
    }
    // The list runs innermost first, so it is read backwards to make parents before children. Each
    // folder made goes to the front of m_madeFolders, which keeps that list innermost first for
    // the destructor even when a later step fails.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(it->c_str(), nullptr))
            return;
        m_madeFolders.insert(m_madeFolders.begin(), *it);
    }
    m_bPlaced = CopyFileW(WinPathFromUnix(ZEP_DOUBLE_COMPANION).c_str(), m_path.c_str(), FALSE) != FALSE;
}

CompanionDouble::~CompanionDouble()
{
    // A started copy may still be ending.
    for (int i = 0; i < 100 && m_bPlaced && !DeleteFileW(m_path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i)
        Sleep(100);
    // RemoveDirectoryW removes only empty folders, so the copy has to be gone first and inner
    // folders go before outer ones.
    for (const std::wstring& folder : m_madeFolders)
        RemoveDirectoryW(folder.c_str());
    DeleteFileW(m_record.c_str());
}

// With a null pStart the record is still taken, and the result only tells whether it was complete.
bool CompanionDouble::WaitForStart(CompanionStart* pStart, DWORD nMilliseconds)
{
    DWORD dwStart = GetTickCount();
    while (!FileExists(m_record)) {
        // The unsigned difference stays right when the tick count wraps around to 0.
        if (GetTickCount() - dwStart >= nMilliseconds)
            return false;
        Sleep(50);
    }
    std::string bytes = ReadFileBytes(m_record);
    DeleteFileW(m_record.c_str());
    std::vector<std::wstring> texts;
    std::wstring text;
    // The record is UTF-16, low byte first, each text ended by a zero character: bytes 41 00 00 00
    // give "A". Empty texts are kept, so the positions used below do not shift; an odd last byte
    // or a last text without its end is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (c == L'\0') {
            texts.push_back(text);
            text.clear();
        } else {
            text += c;
        }
    }
    // Program, command line and folder come first and are required; what follows is argv, which
    // may be empty.
    if (texts.size() < 3 || pStart == nullptr)
        return texts.size() >= 3;
    pStart->program = texts[0];
    pStart->commandLine = texts[1];
    pStart->folder = texts[2];
    pStart->argv.assign(texts.begin() + 3, texts.end());
    return true;
}

// The monitor derives its port from its own file name, so the name is built here the same way:
// "zepmon_lan_1234_5.dll" offers "ZEPMON_LAN_1234_5:". The "_lan_" in the file name is also what
// makes the copy call itself the LAN monitor; m_monitorName is only the name it is registered
// under.
PortMonitorDouble::PortMonitorDouble(bool bLan)
{
    m_monitorName = UniqueName(bLan ? L"Zep LAN Monitor " : L"Zep TCP Monitor ");
    std::wstring base = UniqueName(bLan ? L"zepmon_lan_" : L"zepmon_tcp_");
    m_fileName = base + L".dll";
    for (wchar_t c : base)
        m_port += static_cast<wchar_t>(towupper(c));
    m_port += L":";
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    m_filePath = std::wstring(system) + L"\\" + m_fileName;
    std::wstring built = WinPathFromUnix(ZEP_DOUBLE_MONITOR);
    if (!CopyFileW(built.c_str(), m_filePath.c_str(), FALSE))
        return;
    // The record names the file without a path, as the spooler looks for it in the system folder;
    // the copy must be there before AddMonitorW.
    MONITOR_INFO_2W info = { &m_monitorName[0], const_cast<wchar_t*>(kEnvironment), &m_fileName[0] };
    m_bInstalled = AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&info)) != FALSE;
}

PortMonitorDouble::~PortMonitorDouble()
{
    // The monitor is removed first, since the spooler keeps its file loaded while it is installed.
    if (m_bInstalled)
        DeleteMonitorW(nullptr, const_cast<wchar_t*>(kEnvironment), &m_monitorName[0]);
    if (!m_filePath.empty())
        DeleteFileW(m_filePath.c_str());
}

PrinterData::PrinterData(const std::wstring& printerName)
{
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &m_hPrinter, &defaults))
        m_hPrinter = nullptr;
}

PrinterData::~PrinterData()
{
    if (m_hPrinter != nullptr)
        ClosePrinter(m_hPrinter);
}

// The size is in bytes and includes the terminator: "A4" is stored as 6 bytes.
bool PrinterData::SetText(const wchar_t* name, const std::wstring& text)
{
    return SetPrinterDataExW(m_hPrinter, L"PrinterDriverData", name, REG_SZ,
                             reinterpret_cast<BYTE*>(const_cast<wchar_t*>(text.c_str())),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool PrinterData::SetUnterminated(const wchar_t* name, const std::wstring& text)
{
    // Stored as REG_BINARY, not REG_SZ, and without the terminator: "A4" takes 4 bytes.
    return SetPrinterDataExW(m_hPrinter, L"PrinterDriverData", name, REG_BINARY,
                             reinterpret_cast<BYTE*>(const_cast<wchar_t*>(text.c_str())),
                             static_cast<DWORD>(text.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool PrinterData::SetNumber(const wchar_t* name, DWORD n)
{
    return SetPrinterDataExW(m_hPrinter, L"PrinterDriverData", name, REG_DWORD, reinterpret_cast<BYTE*>(&n),
                             sizeof n) == ERROR_SUCCESS;
}

bool PrinterData::SetBytes(const wchar_t* name, DWORD dwType, const std::string& bytes, const wchar_t* key)
{
    return SetPrinterDataExW(m_hPrinter, key, name, dwType,
                             reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                             static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

// Asks for the size with a real pointer but size 0. ERROR_SUCCESS then means an empty value,
// ERROR_MORE_DATA that cb holds the size. On failure bytes is left empty and *pType untouched.
bool PrinterData::Get(const wchar_t* name, std::string& bytes, DWORD* pType, const wchar_t* key) const
{
    bytes.clear();
    DWORD dwType = 0;
    DWORD cb = 0;
    BYTE none = 0;
    DWORD rc = GetPrinterDataExW(m_hPrinter, key, name, &dwType, &none, 0, &cb);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return false;
    // One byte more than needed, so that data() is a valid pointer for an empty value too.
    std::vector<BYTE> data(cb + 1);
    if (GetPrinterDataExW(m_hPrinter, key, name, &dwType, data.data(), cb, &cb) != ERROR_SUCCESS)
        return false;
    bytes.assign(reinterpret_cast<const char*>(data.data()), cb);
    if (pType != nullptr)
        *pType = dwType;
    return true;
}

std::string PrinterData::Bytes(const wchar_t* name, const wchar_t* key) const
{
    std::string bytes;
    return Get(name, bytes, nullptr, key) ? bytes : std::string("(none)");
}

long long PrinterData::Number(const wchar_t* name) const
{
    std::string bytes;
    DWORD dwType = 0;
    if (!Get(name, bytes, &dwType) || dwType != REG_DWORD || bytes.size() != 4)
        return -1;
    // The bytes are stored low byte first. The top one is widened before the shift, so large
    // values stay positive and cannot be mistaken for -1: FF FF FF FF gives 4294967295.
    return static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8) |
           (static_cast<unsigned char>(bytes[2]) << 16) | (static_cast<long long>(static_cast<unsigned char>(bytes[3])) << 24);
}

