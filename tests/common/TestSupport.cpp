/*
 * Wraps Win32 files, registry keys, spooler calls, the trace log and child processes for the
 * tests. Scope objects change something in their constructor and undo it in their destructor, so
 * their lifetimes must nest around the code under test. Spooler changes run under a SpoolerTurn,
 * and LogCapture keeps its log in a TempDir, which RemoveTree clears. Two parts work through
 * shared state: FailingWrites redirects g_pfnWriteFile to replacements that share g_cbRoom, and
 * ChildAction fills a map that ChildEnvironment searches when RunChild has started the program
 * again.
 */
#include "TestSupport.h"

#include "foundation/FileReplace.h"
#include "foundation/Trace.h"

#include <gtest/gtest.h>

#include <psapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cstring>
#include <vector>
#include <cstdio>

// "/src/ppd" becomes "Z:\src\ppd". Each byte becomes one character, and the cast through unsigned
// char keeps bytes from 0x80 up from being sign-extended.
std::wstring WinPathFromUnix(const char* unixPath)
{
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p)
        w += (*p == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
}

std::wstring SourcePath(const wchar_t* relative)
{
    return WinPathFromUnix(ZEP_SOURCE_DIR) + L"\\" + relative;
}

std::wstring BinaryPath(const wchar_t* relative)
{
    return WinPathFromUnix(ZEP_BINARY_DIR) + L"\\" + relative;
}

std::wstring LibraryPath()
{
    return BinaryPath(L"qenraCU.dll");
}

// A file that can't be opened and an empty file both give an empty string; a caller that must tell
// them apart asks FileExists.
std::string ReadFileBytes(const std::wstring& path)
{
    std::string out;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RegKeyExists(HKEY hRoot, const std::wstring& path)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

double TicksToMilliseconds(LONGLONG ticks)
{
    static LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency);
}

// Takes its own copy to sort, so the caller's order stays. {5, 1, 3} gives 3; {4, 1, 3, 2} gives
// (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

namespace {

const wchar_t kSamplePrefix[] = L"vl5100";

} // namespace

// Returns the path without a suffix, to which each file's own suffix is added. The first failed
// copy ends the loop, and files copied before it stay in the folder.
std::wstring CopySamplePackage(const TempDir& dir)
{
    std::wstring base = dir.File(kSamplePrefix);
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\") + kSamplePrefix + suffix;
        if (!CopyFileW(source.c_str(), (base + suffix).c_str(), FALSE)) {
            fwprintf(stderr, L"cannot copy the sample package file %ls\n", source.c_str());
            return std::wstring();
        }
    }
    return base;
}

// Each initializer uses the member before it, so the declaration order in the class matters.
// Whether the model key exists has to be recorded here, before the configurator can create it.
SampleUserKeys::SampleUserKeys(const std::wstring& printer)
    : m_model(std::wstring(L"SOFTWARE\\Wendprint\\") + kSamplePrefix), m_printer(m_model + L"\\" + printer),
      m_bModelExisted(RegKeyExists(HKEY_CURRENT_USER, m_model))
{
}

SampleUserKeys::~SampleUserKeys()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, m_printer.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, m_printer.c_str());
    // A model key that was there before stays, with its other printers' keys.
    if (!m_bModelExisted) {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_model.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, m_model.c_str());
    }
}

std::wstring Utf8ToWide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    // The length is passed explicitly, so n counts no terminator and embedded zeros survive. A
    // length of 0 is an error to this call, hence the early return above.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string WideToUtf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// The process id separates programs running at once, the counter the folders within one program. A
// folder left by an earlier process with the same id only costs another attempt; any other error
// ends the loop, since a new name would not help.
TempDir::TempDir()
{
    static std::atomic<unsigned> counter{ 0 };
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    CreateDirectoryW(tmp, nullptr);   // TMP may name a folder that is not there yet
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[64];
        swprintf(name, 64, L"zeptest_%lu_%u\\", GetCurrentProcessId(), counter++);
        m_path = std::wstring(tmp) + name;
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            return;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    ADD_FAILURE() << "no temporary folder can be made below " << WideToUtf8(tmp);
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

// Created unowned and then waited for, because a request for initial ownership counts only when
// the call creates the mutex, not when it opens an existing one. Without a handle the object holds
// no turn and the destructor does nothing.
NamedTurn::NamedTurn(const wchar_t* pszName) : m_hTurn(CreateMutexW(nullptr, FALSE, pszName))
{
    // An abandoned turn (its holder died) is a turn.
    if (m_hTurn != nullptr)
        WaitForSingleObject(m_hTurn, INFINITE);
}

NamedTurn::~NamedTurn()
{
    if (m_hTurn != nullptr) {
        ReleaseMutex(m_hTurn);
        CloseHandle(m_hTurn);
    }
}

std::wstring SpoolerDriverDirectory()
{
    wchar_t dir[MAX_PATH] = {};
    DWORD cb = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(dir), sizeof dir, &cb))
        return std::wstring();
    return dir;
}

namespace {
const wchar_t kEnvironment[] = L"Windows x64";
}

bool AddTestDriver(const std::wstring& driverName, const std::wstring& driverFile, const std::wstring& dataFile,
                   const std::wstring& dependentFiles)
{
    // The structure takes non-const pointers, so the strings are copied. The copy of dependent
    // keeps the zeros between its names, and the driver file serves as the configuration file too.
    std::wstring name = driverName, driver = driverFile, data = dataFile, dependent = dependentFiles;
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = &name[0];
    di.pEnvironment = const_cast<wchar_t*>(kEnvironment);
    di.pDriverPath = &driver[0];
    di.pDataFile = &data[0];
    di.pConfigFile = &driver[0];
    di.pDependentFiles = dependent.empty() ? nullptr : &dependent[0];
    SpoolerTurn turn;
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&di)) != FALSE;
}

void RemoveTestDriver(const std::wstring& driverName, const std::vector<std::wstring>& files)
{
    {
        // The inner block gives the turn back before the files are deleted, which doesn't touch
        // the printer list. Results are ignored, so a driver that was never installed is no error.
        SpoolerTurn turn;
        DeletePrinterDriverW(nullptr, const_cast<wchar_t*>(kEnvironment), const_cast<wchar_t*>(driverName.c_str()));
    }
    std::wstring dir = SpoolerDriverDirectory();
    if (dir.empty())
        return;
    for (const std::wstring& name : files) {
        DeleteFileW((dir + L"\\" + name).c_str());
        DeleteFileW((dir + L"\\3\\" + name).c_str());
    }
}

// The handle is the caller's to close with ClosePrinter. The turn covers only the adding and ends
// on return.
HANDLE AddLocalPrinter(const std::wstring& printerName, const std::wstring& driverName, const wchar_t* pszPort,
                       DWORD dwAttributes)
{
    std::wstring name = printerName, driver = driverName;
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = &name[0];
    pi.pPortName = const_cast<wchar_t*>(pszPort);
    pi.Attributes = dwAttributes;
    pi.pDriverName = &driver[0];
    pi.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    pi.pDatatype = const_cast<wchar_t*>(L"RAW");
    SpoolerTurn turn;
    return AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
}

// Works depth first, because RemoveDirectoryW accepts only an empty folder. Failures inside are
// not reported one by one, but whatever remains makes the final removal fail and the result false.
bool RemoveTree(const std::wstring& path)
{
    std::wstring dir = path;
    if (!dir.empty() && dir.back() == L'\\')
        dir.pop_back();
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            // Following ".." would climb out of the tree and delete its surroundings.
            if (n == L"." || n == L"..")
                continue;
            std::wstring full = dir + L"\\" + n;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return RemoveDirectoryW(dir.c_str()) != 0;
}

namespace {

// The first call's count includes the terminator, the second's does not: for "C:\T" they return 5
// and 4, and the resize drops the extra character.
bool GetVariable(const wchar_t* name, std::wstring& value)
{
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return false;
    value.assign(n, L'\0');
    n = GetEnvironmentVariableW(name, &value[0], n);
    value.resize(n);
    return true;
}

}   // namespace

ScopedTempFolder::ScopedTempFolder(const std::wstring& name)
{
    // The old values are saved and the temporary path read before either variable changes, since
    // GetTempPathW itself looks at TMP and TEMP. RemoveTree clears what an earlier process with
    // the same id may have left.
    m_bHadTmp = GetVariable(L"TMP", m_oldTmp);
    m_bHadTemp = GetVariable(L"TEMP", m_oldTemp);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    m_path = std::wstring(tmp) + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    RemoveTree(m_path);
    CreateDirectoryW(m_path.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", m_path.c_str());
    SetEnvironmentVariableW(L"TEMP", m_path.c_str());
}

ScopedTempFolder::~ScopedTempFolder()
{
    // A null value deletes the variable, so one that was unset before is unset again rather than
    // empty.
    SetEnvironmentVariableW(L"TMP", m_bHadTmp ? m_oldTmp.c_str() : nullptr);
    SetEnvironmentVariableW(L"TEMP", m_bHadTemp ? m_oldTemp.c_str() : nullptr);
    RemoveTree(m_path);
}

LogCapture::LogCapture()
{
    LogCloseFile();
    m_file = m_dir.File(L"trace.log");
    LogOpenFile(m_file.c_str());
}

// This body runs before m_dir is destroyed, so the log is closed when its folder is deleted. A log
// that was open before the capture is not reopened.
LogCapture::~LogCapture()
{
    LogCloseFile();
}

std::wstring LogCapture::Text()
{
    // The stream is flushed after every line; read what is on disk.
    std::string bytes = ReadFileBytes(m_file);
    // Skips the UTF-16LE byte order mark when there is one. The loop below joins low and high
    // bytes into characters and ignores an odd last byte.
    size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        start = 2;
    std::wstring w;
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
        w += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::wstring out;
    for (size_t i = 0; i < w.size(); ++i) {
        // Drops a carriage return only before a line feed; a lone one stays in the text.
        if (w[i] == L'\r' && i + 1 < w.size() && w[i + 1] == L'\n')
            continue;
        out += w[i];
    }
    return out;
}

// "a\n\nb\n" gives "a", "" and "b": empty lines count, but the final line end adds none.
std::vector<std::wstring> LogCapture::Lines()
{
    std::vector<std::wstring> lines;
    std::wstring text = Text();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find(L'\n', pos);
        if (nl == std::wstring::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// With cb = 5 the bytes are Z 0 Y 0 X and the text is "ZYX": rounding (5 + 1) / 2 up to 3 counts
// the half character.
void OddSizedText(unsigned long cb, std::string& bytes, std::wstring& text)
{
    bytes.clear();
    text.clear();
    for (unsigned long i = 0; i < cb; ++i)
        bytes += static_cast<char>(i % 2 == 0 ? 'Z' - (i / 2) % 26 : 0);
    for (unsigned long i = 0; i < (cb + 1) / 2; ++i)
        text += static_cast<wchar_t>('Z' - i % 26);
}

void LitterHeap(size_t cch)
{
    std::vector<wchar_t*> blocks;
    // All eight blocks are held before any is freed, so they are different blocks; freeing each at
    // once could fill the same one eight times.
    for (int k = 0; k < 8; ++k) {
        blocks.push_back(new wchar_t[cch]);
        std::fill(blocks.back(), blocks.back() + cch, L'#');
    }
    for (wchar_t* p : blocks)
        delete[] p;
}

std::vector<std::pair<std::wstring, SIZEL>> SpoolerForms()
{
    std::vector<std::pair<std::wstring, SIZEL>> forms;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, STANDARD_RIGHTS_READ };
    if (!OpenPrinterW(nullptr, &h, &defaults))
        return forms;
    DWORD cb = 0, n = 0;
    // This call only asks for the buffer size. The names returned by the second call point into
    // buf, so they are copied into strings before it goes.
    EnumFormsW(h, 1, nullptr, 0, &cb, &n);
    std::vector<BYTE> buf(cb);
    if (cb != 0 && EnumFormsW(h, 1, buf.data(), cb, &cb, &n)) {
        const FORM_INFO_1W* p = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
        for (DWORD i = 0; i < n; ++i)
            forms.push_back({ p[i].pName, p[i].Size });
    }
    ClosePrinter(h);
    return forms;
}

GuardedBytes::GuardedBytes(const std::vector<unsigned char>& bytes)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t cbPage = si.dwPageSize;
    // Rounds up to whole pages. With 4096-byte pages, 100 bytes get cbData = 4096 and start at
    // offset 3996, ending where the guard page begins. The start therefore has no guaranteed
    // alignment.
    size_t cbData = (bytes.size() + cbPage - 1) / cbPage * cbPage;
    m_pRegion = static_cast<unsigned char*>(VirtualAlloc(nullptr, cbData + cbPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (m_pRegion == nullptr)
        return;
    DWORD dwOld = 0;
    VirtualProtect(m_pRegion + cbData, cbPage, PAGE_NOACCESS, &dwOld);
    m_pData = m_pRegion + cbData - bytes.size();
    std::memcpy(m_pData, bytes.data(), bytes.size());
}

GuardedBytes::~GuardedBytes()
{
    if (m_pRegion != nullptr)
        VirtualFree(m_pRegion, 0, MEM_RELEASE);
}

namespace {

// The replacements must have WriteFile's signature and can't carry an object, so the room left is
// global and FailingWrites objects share it.
std::atomic<size_t> g_cbRoom{ 0 };

// With 40 bytes of room, a write of 100 puts 40 on disk and fails; the next finds no room and
// fails without calling WriteFile. A genuine WriteFile failure keeps its own error code.
BOOL WINAPI FillingWrite(HANDLE hFile, LPCVOID p, DWORD cb, LPDWORD pcbWritten, LPOVERLAPPED pOverlapped)
{
    size_t cbRoom = g_cbRoom;
    DWORD cbFits = cb <= cbRoom ? cb : static_cast<DWORD>(cbRoom);
    DWORD cbDone = 0;
    if (cbFits != 0 && !WriteFile(hFile, p, cbFits, &cbDone, pOverlapped))
        return FALSE;
    g_cbRoom -= cbDone;
    *pcbWritten = cbDone;
    if (cbDone == cb)
        return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// Only a caller that compares the written count with the requested one notices this failure.
BOOL WINAPI SilentWrite(HANDLE, LPCVOID, DWORD, LPDWORD pcbWritten, LPOVERLAPPED)
{
    *pcbWritten = 0;
    return TRUE;
}

// Neither the result nor the count betrays the loss; it shows only in the file itself.
BOOL WINAPI LyingWrite(HANDLE, LPCVOID, DWORD cb, LPDWORD pcbWritten, LPOVERLAPPED)
{
    *pcbWritten = cb;
    return TRUE;
}

} // namespace

// The 40 suits files written with more than 40 bytes; a smaller one would fit and the save would
// succeed.
const FailingWriteCase kFailingWriteCases[3] = {
    { "a full volume", FailingWrites::kVolumeFull, 0 },
    { "a volume that fills during the write", FailingWrites::kVolumeFull, 40 },
    { "a write that reports success and writes nothing", FailingWrites::kWritesNothing, 0 },
};

FailingWrites::FailingWrites(Kind kind, size_t cbRoom)
{
    // The room is set before the switch, so the first redirected write already sees it. The
    // destructor puts back WriteFile itself, not the previous function, so an inner object's end
    // also ends an outer one's failures.
    g_cbRoom = cbRoom;
    g_pfnWriteFile = kind == kVolumeFull ? FillingWrite : kind == kWritesNothing ? SilentWrite : LyingWrite;
}

FailingWrites::~FailingWrites()
{
    g_pfnWriteFile = WriteFile;
}

namespace {

const wchar_t kChildSwitch[] = L"--zep-child=";

// A local static is built at its first use, so ChildAction objects in other source files can
// register during static initialization, whatever order those files are initialized in.
std::map<std::wstring, PFN_ChildAction>& ChildActions()
{
    static std::map<std::wstring, PFN_ChildAction> actions;
    return actions;
}

// Runs the child's action when the program was started as a child; set up before the
// tests, after every static table of the library is built.
class ChildEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (argv == nullptr)
            return;
        std::vector<std::wstring> args(argv, argv + argc);
        LocalFree(argv);
        const size_t nSwitch = wcslen(kChildSwitch);
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i].compare(0, nSwitch, kChildSwitch) != 0)
                continue;
            auto it = ChildActions().find(args[i].substr(nSwitch));
            // Everything after the switch goes to the action: "--zep-child=save a b" calls save
            // with {a, b}. An unknown name exits with 99.
            int rc = it == ChildActions().end() ? 99 : it->second(std::vector<std::wstring>(args.begin() + i + 1, args.end()));
            // ExitProcess bypasses the C runtime's normal exit, so buffered output is flushed by
            // hand.
            fflush(stdout);
            ExitProcess(static_cast<UINT>(rc));
        }
    }
};

} // namespace

ChildAction::ChildAction(const wchar_t* pszName, PFN_ChildAction pfnAction)
{
    // Tested before the insertion, so only the first action registers the environment, which
    // GoogleTest then owns. A name registered twice keeps its later action.
    if (ChildActions().empty())
        ::testing::AddGlobalTestEnvironment(new ChildEnvironment);
    ChildActions()[pszName] = pfnAction;
}

int RunChild(const wchar_t* pszName, const std::vector<std::wstring>& args, DWORD dwTimeoutMs)
{
    wchar_t szProgram[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, szProgram, MAX_PATH) == 0)
        return -1;
    // The program path is quoted because it may contain blanks; the action's name is not, so it
    // must have none.
    std::wstring command = L"\"" + std::wstring(szProgram) + L"\" " + kChildSwitch + pszName;
    for (const std::wstring& arg : args)
        command += L" \"" + arg + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may modify the command line, so it gets the string's own writable buffer. The
    // null environment passes on the parent's, including a redirected TMP.
    if (!CreateProcessW(szProgram, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    DWORD dwCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, static_cast<UINT>(-1));
        // Termination is asynchronous; the wait gives the child up to ten seconds to be gone
        // before the caller goes on. dwCode is still -1 here.
        WaitForSingleObject(pi.hProcess, 10000);
    } else {
        GetExitCodeProcess(pi.hProcess, &dwCode);
    }
    CloseHandle(pi.hProcess);
    return static_cast<int>(dwCode);
}

// The peak never falls during the process's life, so a difference between two calls shows only
// growth beyond the earlier peak.
SIZE_T PeakPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PeakPagefileUsage;
}
