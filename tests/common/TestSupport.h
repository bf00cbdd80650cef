#pragma once
// Helpers shared by the test programs: Windows paths of the source and build trees,
// scratch folders, whole-file reads and writes, and a capture of the trace log.
#include "foundation/WideString.h"

#include <windows.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Wine maps drive Z: onto the Unix root.
std::wstring WinPathFromUnix(const char* unixPath);
std::wstring SourcePath(const wchar_t* relative);   // below the source tree
std::wstring BinaryPath(const wchar_t* relative);   // below the build tree
std::wstring LibraryPath();                          // the built qenraCU.dll

// The local print server's forms (name and size in thousandths of a millimetre) in the
// spooler's order, read without the library.
std::vector<std::pair<std::wstring, SIZEL>> SpoolerForms();

std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
bool RegKeyExists(HKEY hRoot, const std::wstring& path);
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

// The process's peak private bytes so far.
SIZE_T PeakPrivateBytes();

// For the benchmarks: performance-counter ticks in milliseconds, and the median of times.
double TicksToMilliseconds(LONGLONG ticks);
double Median(std::vector<double> values);

class TempDir;
// For the benchmarks on the sample package: its model, configuration, language and
// feature files copied into the folder under their prefix. The package's base path
// ("<folder>vl5100"); empty, after a line on stderr, when a file cannot be copied.
std::wstring CopySamplePackage(const TempDir& dir);
// The user's keys of the sample model that a benchmark's configurator writes: the key of
// its printer is removed at the end, the model's key too when it did not exist before.
class SampleUserKeys
{
public:
    explicit SampleUserKeys(const std::wstring& printer);
    ~SampleUserKeys();
    SampleUserKeys(const SampleUserKeys&) = delete;
    SampleUserKeys& operator=(const SampleUserKeys&) = delete;
    const std::wstring& ModelKey() const { return m_model; }
    const std::wstring& PrinterKey() const { return m_printer; }

private:
    std::wstring m_model;
    std::wstring m_printer;
    bool m_bModelExisted;
};

// Bytes placed so that the last one ends just before a page without access: any read
// beyond them faults. The bytes may be written.
class GuardedBytes
{
public:
    explicit GuardedBytes(const std::vector<unsigned char>& bytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    unsigned char* Data() const { return m_pData; }
    const DEVMODEW* DevMode() const { return reinterpret_cast<const DEVMODEW*>(m_pData); }

private:
    unsigned char* m_pRegion = nullptr;
    unsigned char* m_pData = nullptr;
};

// A folder of its own under the temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::wstring& Path() const { return m_path; }   // ends with a backslash
    std::wstring File(const wchar_t* name) const { return m_path + name; }

private:
    std::wstring m_path;
};

bool RemoveTree(const std::wstring& path);

// A turn at a resource that every test program of the run shares, through a named
// mutex: the constructor waits for it, the destructor gives it back. Re-entrant on its
// thread; a holder that died leaves its turn to the next.
class NamedTurn
{
public:
    explicit NamedTurn(const wchar_t* pszName);
    ~NamedTurn();
    NamedTurn(const NamedTurn&) = delete;
    NamedTurn& operator=(const NamedTurn&) = delete;

private:
    HANDLE m_hTurn;
};

// A turn at the spooler's printer list. Wine enumerates the printers while other
// processes add and delete theirs and then skips or repeats printers, so whoever adds or
// deletes printers or drivers, and whoever needs a whole enumeration, holds a turn.
class SpoolerTurn : public NamedTurn
{
public:
    SpoolerTurn() : NamedTurn(L"Local\\ZepTestSpoolerPrinters") {}
};

// The spooler's driver directory of this machine's environment, without a trailing
// backslash; empty when it cannot be read.
std::wstring SpoolerDriverDirectory();
// Installs a version-3 driver of this machine's environment whose files already lie in
// the driver directory; dependentFiles is a double-zero-ended list, or empty for none.
bool AddTestDriver(const std::wstring& driverName, const std::wstring& driverFile, const std::wstring& dataFile,
                   const std::wstring& dependentFiles = std::wstring());
// Removes the driver and the given files from the driver directory and its copies in
// the version-3 folder.
void RemoveTestDriver(const std::wstring& driverName, const std::vector<std::wstring>& files);
// Adds a local printer of driverName on pszPort with WinPrint and RAW; null on failure.
HANDLE AddLocalPrinter(const std::wstring& printerName, const std::wstring& driverName, const wchar_t* pszPort,
                       DWORD dwAttributes = 0);

// Points TMP and TEMP at a new folder named name (made unique to the process) below the
// current temporary folder; the destructor restores both and removes the folder.
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder(const std::wstring& name);
    ~ScopedTempFolder();
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    const std::wstring& Path() const { return m_path; }   // ends with a backslash

private:
    std::wstring m_path;
    std::wstring m_oldTmp, m_oldTemp;
    bool m_bHadTmp, m_bHadTemp;
};

// A text value of cb bytes as UTF-16LE ("ZYX..."): with an odd cb its last byte is the
// low half of a character. text is what it reads as.
void OddSizedText(unsigned long cb, std::string& bytes, std::wstring& text);
// Frees a few heap blocks of cch characters full of '#': a read that runs past a buffer
// of that size then finds non-zero characters instead of a terminator.
void LitterHeap(size_t cch);

// Points the trace log at a scratch file for the lifetime of the object; Text()
// gives what was written so far, with line ends as "\n".
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::wstring Text();
    std::vector<std::wstring> Lines();

private:
    TempDir m_dir;
    std::wstring m_file;
};

inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << WideToUtf8(std::wstring(s.GetString(), s.GetLength())) << '"';
}

// A second process of the running test program, for what two processes do at once. A
// test file registers its child actions with a static ChildAction, defined before any
// global test environment of the file that changes the process (TMP above all): a child
// runs its action in place of the tests, with the parent's environment, and exits with
// the action's result.
typedef int (*PFN_ChildAction)(const std::vector<std::wstring>& args);
struct ChildAction
{
    ChildAction(const wchar_t* pszName, PFN_ChildAction pfnAction);
};
// Starts this program as a child running the action with the arguments (none may hold a
// double quote) and waits for it; its exit code, or -1 when it could not start or did
// not end within dwTimeoutMs (it is then ended).
int RunChild(const wchar_t* pszName, const std::vector<std::wstring>& args, DWORD dwTimeoutMs = 60000);

// Writes that fail under ReplaceFileContent for the lifetime of the object: the volume
// is full after cbRoom more bytes (the write that meets the end writes what fits and
// fails with ERROR_DISK_FULL), a write reports success and writes nothing, or it reports
// every byte as written and writes nothing.
class FailingWrites
{
public:
    enum Kind
    {
        kVolumeFull,
        kWritesNothing,
        kClaimsAll,
    };
    explicit FailingWrites(Kind kind, size_t cbRoom = 0);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

// The failures a save of a small configuration file meets: the volume full at once, full
// inside the file's bytes, and a write that reports success and writes nothing.
struct FailingWriteCase
{
    const char* what;
    FailingWrites::Kind kind;
    size_t cbRoom;
};
extern const FailingWriteCase kFailingWriteCases[3];

// Joins COM for the lifetime of the object (the DOM service needs it).
class ComScope
{
public:
    explicit ComScope(DWORD dwModel = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, dwModel)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};
