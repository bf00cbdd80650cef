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

// For the benchmarks: performance-counter ticks in milliseconds, and the median of times.
double TicksToMilliseconds(LONGLONG ticks);
double Median(std::vector<double> values);

// Bytes placed so that the last one ends just before a page without access: any read
// beyond them faults.
class GuardedBytes
{
public:
    GuardedBytes(const void* pBytes, size_t cb);
    explicit GuardedBytes(const std::vector<unsigned char>& bytes) : GuardedBytes(bytes.data(), bytes.size()) {}
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const DEVMODEW* DevMode() const { return reinterpret_cast<const DEVMODEW*>(m_pData); }
    // The bytes themselves, to write into (an output buffer that ends at the page); null
    // when no memory could be had.
    BYTE* Data() const { return m_pData; }

private:
    BYTE* m_pRegion = nullptr;
    BYTE* m_pData = nullptr;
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
