// The configurator's answers about its printer from the spooler: the printer it is bound
// to, its driver and version file, its port and attributes, its print processor, whether
// it sits on the network; the host program; help topics; and the way back for the lists
// it hands out. Everything is asked at the moment of the question; only the network and
// auto-configuration answers are kept.
#include "configurator/PrinterFacts.h"

#include "configurator/Configurator.h"
#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/LiteConfigurator.h"
#include "configurator/PrinterInfo.h"
#include "configurator/SlotGuard.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"

#include <winspool.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

namespace {

// The names below serve only the log lines; the same prefix and function name are given to
// LogTrace at each exit, so that a trace shows which way a method ended.
const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kSetPrinterName[] = L"CConfigurator::SetPrinterName";
const wchar_t kIsNetworkPrinter[] = L"CConfigurator::IsNetworkPrinter";
const wchar_t kSetPrinterProcessor[] = L"CConfigurator::SetPrinterProcessor";
// Both SetPrinterProcessor and IsPrintProcessorSet take this suffix, so the name written to the
// printer and the name tested for stay the same. Changing it makes printers set up earlier answer
// false.
const wchar_t kPrintProcessorSuffix[] = L"pc";

// The host program's path is taken only up to this length.
constexpr DWORD kMaxHostPathChars = 258;

// The spooler buffers come from calloc, so they must end in free; the default deleter of
// unique_ptr would call delete on them.
struct CFreeMemory
{
    void operator()(void* p) const { std::free(p); }
};

// A spooler answer read with "size first, then the data".
template <class T>
using CSpoolerBuffer = std::unique_ptr<T, CFreeMemory>;

// upper must be a capital ASCII letter: the small form is found by adding 32, as 'L' (0x4C) to 'l'
// (0x6C). No locale takes part, so port names compare alike on every system.
bool SameLetter(wchar_t c, wchar_t upper)
{
    return c == upper || c == upper + (L'a' - L'A');
}

// Needs no length of psz: a text that ends early fails at its NUL, which matches no letter, and
// nothing behind it is read.
bool BeginsWithLetters(const wchar_t* psz, const wchar_t* pszUpper)
{
    for (; *pszUpper != L'\0'; ++psz, ++pszUpper) {
        if (!SameLetter(*psz, *pszUpper))
            return false;
    }
    return true;
}

// An empty range answers true. The port tests below rely on their own length checks and so accept
// "LPT:" and "USB" without a number.
bool AllDigits(const wchar_t* pFirst, const wchar_t* pEnd)
{
    for (const wchar_t* p = pFirst; p < pEnd; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
    }
    return true;
}

// The printer's level-2 information with the access the question asks for; the failed
// open is logged by CPrinterInfo.
std::unique_ptr<CPrinterInfo> ReadPrinterInfo(IConfigurator& config, DWORD dwAccess)
{
    // The object is never null, but its Get() is when the information could not be read; each
    // caller tests that before using a field.
    const wchar_t* pszName = config.GetPrinterName();
    return std::unique_ptr<CPrinterInfo>(new CPrinterInfo(pszName, CPrinterInfo::Open(pszName, dwAccess)));
}

bool HasAttribute(IConfigurator& config, DWORD dwAttribute)
{
    // A printer that cannot be read answers false, just as one without the attribute; callers
    // cannot tell the two apart.
    std::unique_ptr<CPrinterInfo> info = ReadPrinterInfo(config, 0);
    return info->Get() != nullptr && (info->Get()->Attributes & dwAttribute) != 0;
}

// test gets a port name that is never null. The text belongs to info, which lives until the answer
// is made, so test must not keep the pointer.
template <class TTest>
bool PortIs(IConfigurator& config, DWORD dwAccess, TTest test)
{
    std::unique_ptr<CPrinterInfo> info = ReadPrinterInfo(config, dwAccess);
    return info->Get() != nullptr && info->Get()->pPortName != nullptr && test(info->Get()->pPortName);
}

// The driver information of an open printer, level 2.
CSpoolerBuffer<DRIVER_INFO_2W> ReadDriverInfo(HANDLE hPrinter)
{
    DWORD cbNeeded = 0;
    // The call without a buffer is expected to fail; it only fills in the size. If it fails for
    // another reason, such as a bad handle, cbNeeded stays too small for the structure and the
    // answer is null.
    GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(DRIVER_INFO_2W))
        return nullptr;
    // The size asked for is larger than the structure, because the spooler puts the texts behind
    // it in the same block. The structure's pointers lead into that block and are valid only as
    // long as the buffer lives.
    CSpoolerBuffer<DRIVER_INFO_2W> info(static_cast<DRIVER_INFO_2W*>(std::calloc(1, cbNeeded)));
    if (info && !GetPrinterDriverW(hPrinter, nullptr, 2, reinterpret_cast<BYTE*>(info.get()), cbNeeded, &cbNeeded))
        info.reset();
    return info;
}

// T must be the structure of dwLevel, PRINTER_INFO_1W with 1 or PRINTER_INFO_2W with 2; nothing
// checks this. As with the driver information, the texts lie in the returned block, and null
// stands for any failure.
template <class T>
CSpoolerBuffer<T> ReadPrinterLevel(HANDLE hPrinter, DWORD dwLevel)
{
    DWORD cbNeeded = 0;
    GetPrinterW(hPrinter, dwLevel, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(T))
        return nullptr;
    CSpoolerBuffer<T> info(static_cast<T*>(std::calloc(1, cbNeeded)));
    if (info && !GetPrinterW(hPrinter, dwLevel, reinterpret_cast<BYTE*>(info.get()), cbNeeded, &cbNeeded))
        info.reset();
    return info;
}

// The version file beside the driver's data file: its extension becomes ".ver". Only a
// dot of the file name counts; one in a folder name is not an extension.
CString VersionFileOf(const CString& dataFile)
{
    int nDot = dataFile.ReverseFind(L'.');
    int nSlash = dataFile.ReverseFind(L'\\');
    // "C:\drv\model.ppd" has its last dot at 12 and its last backslash at 6, so it becomes
    // "C:\drv\model.ver". In "C:\drv.x\model" the dot at 6 lies before the backslash at 8, so the
    // whole path is kept and gives "C:\drv.x\model.ver". With neither character both are -1 and
    // the name is kept too.
    CString ver = nDot > nSlash ? dataFile.Left(nDot) : dataFile;
    ver += L".ver";
    return ver;
}

// IsNetworkPrinter traces NoSize and NoMemory by themselves. Failed has no branch there: with a
// port count of 0 its search finds nothing and ends at the empty monitor name.
enum class PortsAnswer
{
    Read,
    NoSize,
    NoMemory,
    Failed,
};

// The local machine's ports at level 2, read again while they grow between the calls.
PortsAnswer EnumeratePorts(CSpoolerBuffer<PORT_INFO_2W>& ports, DWORD& nPorts)
{
    // Set before anything can fail, so every answer but Read leaves a count of 0 and a caller's
    // loop over the ports does not run.
    nPorts = 0;
    // A port added between the size call and the data call makes the buffer too small; the next
    // round asks for the size anew. The limit of four rounds keeps a list that goes on growing
    // from holding the caller.
    for (int nTry = 0; nTry < 4; ++nTry) {
        DWORD cbNeeded = 0, nReturned = 0;
        EnumPortsW(nullptr, 2, nullptr, 0, &cbNeeded, &nReturned);
        if (cbNeeded == 0)
            return PortsAnswer::NoSize;
        ports.reset(static_cast<PORT_INFO_2W*>(std::calloc(1, cbNeeded)));
        if (!ports)
            return PortsAnswer::NoMemory;
        if (EnumPortsW(nullptr, 2, reinterpret_cast<BYTE*>(ports.get()), cbNeeded, &cbNeeded, &nReturned)) {
            nPorts = nReturned;
            return PortsAnswer::Read;
        }
        // Only a buffer that was too small is worth another round; any other error would come
        // again. The error must be read right after the failed call, before another API call can
        // replace it.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    ports.reset();
    return PortsAnswer::Failed;
}

// The default target of g_pfnHtmlHelpW. The static's initializer runs once even when several
// threads arrive together, and its result is kept either way: after a failed load every later call
// in this process answers null without trying again.
HWND WINAPI SystemHtmlHelp(HWND hwndCaller, const wchar_t* pszFile, UINT uCommand, DWORD_PTR dwData)
{
    typedef HWND(WINAPI * PFN_HtmlHelpW)(HWND, const wchar_t*, UINT, DWORD_PTR);
    // Loaded by its full path in the system folder, once, and never freed.
    static PFN_HtmlHelpW s_pfnViewer = []() -> PFN_HtmlHelpW {
        wchar_t szSystem[MAX_PATH] = {};
        // A return of MAX_PATH or more is the length needed, not the length written, so szSystem
        // holds no usable path then.
        UINT n = GetSystemDirectoryW(szSystem, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return nullptr;
        CString path = CString(szSystem) + L"\\hhctrl.ocx";
        HMODULE hModule = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (hModule == nullptr)
            return nullptr;
        return reinterpret_cast<PFN_HtmlHelpW>(reinterpret_cast<void*>(GetProcAddress(hModule, "HtmlHelpW")));
    }();
    if (s_pfnViewer == nullptr)
        return nullptr;
    return s_pfnViewer(hwndCaller, pszFile, uCommand, dwData);
}

// A text of the help-parameter script, inside a single-quoted script string: nothing
// in a path may end the string or the line, and what the ANSI code page cannot hold is
// written as its code.
CString ScriptStringText(const CString& text)
{
    // Example: C:\it's becomes C:\\it\'s. Backslash and quote must be escaped here, since the
    // script engine takes one level of escaping away when it reads the string.
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        switch (c) {
        case L'\\':
            out += L"\\\\";
            continue;
        case L'\'':
            out += L"\\'";
            continue;
        case L'\r':
            out += L"\\r";
            continue;
        case L'\n':
            out += L"\\n";
            continue;
        default:
            break;
        }
        bool bPlain = c >= 0x20 && c < 0x7F;
        if (!bPlain && c >= 0x80) {
            char sz[8];
            BOOL bDefaulted = FALSE;
            int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, sz, sizeof sz, nullptr, &bDefaulted);
            bPlain = n > 0 && !bDefaulted;
        }
        if (bPlain)
            out += c;
        else
            out.AppendFormat(L"\\u%04X", static_cast<unsigned int>(c));
    }
    return out;
}

// Writes the script in the ANSI code page, without terminator, over any file of that
// name; true only when all of it was written.
bool WriteScriptFile(const CString& path, const CString& script)
{
    // The length is passed explicitly, so neither the size nor the output counts a terminator. An
    // empty script gives 0 and is refused before any file is created.
    int cb = WideCharToMultiByte(CP_ACP, 0, script, script.GetLength(), nullptr, 0, nullptr, nullptr);
    if (cb <= 0)
        return false;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[cb]);
    if (!bytes)
        return false;
    WideCharToMultiByte(CP_ACP, 0, script, script.GetLength(), bytes.get(), cb, nullptr, nullptr);
    // CREATE_ALWAYS empties an existing file at once, so after a later failure a short file can
    // remain. The caller must therefore use the path only when the answer is true.
    CFileHandleHolder file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.m_hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD cbWritten = 0;
    return WriteFile(file.m_hFile, bytes.get(), static_cast<DWORD>(cb), &cbWritten, nullptr) &&
           cbWritten == static_cast<DWORD>(cb);
}

} // namespace

// ShowHelpTopic calls the viewer through this variable, so another function can be put in its
// place. It is called without a test and must never be null.
HWND(WINAPI* g_pfnHtmlHelpW)(HWND, const wchar_t*, UINT, DWORD_PTR) = SystemHtmlHelp;

CPrinterHandleHolder::~CPrinterHandleHolder()
{
    ClosePrinterHandle(*this);
}

// The handle is set to null after closing, so a holder closed early, as in SetPrinterName, is not
// closed a second time by its destructor.
void ClosePrinterHandle(CPrinterHandleHolder& holder)
{
    if (holder.m_hPrinter != nullptr)
        ClosePrinter(holder.m_hPrinter);
    holder.m_hPrinter = nullptr;
}

// Empty for a null handle and for any failure. The name is copied into the result because the
// spooler's buffer is freed on return.
CString PrinterNameOfHandle(HANDLE hPrinter)
{
    CString name;
    if (hPrinter == nullptr)
        return name;
    CSpoolerBuffer<PRINTER_INFO_1W> info = ReadPrinterLevel<PRINTER_INFO_1W>(hPrinter, 1);
    if (info && info->pName != nullptr)
        name = info->pName;
    return name;
}

bool QueryPrinterDriverName(IConfigurator* pConfigurator, CString* pOut)
{
    if (pConfigurator == nullptr || pOut == nullptr)
        return false;
    CPrinterRegistryHandler printer(pConfigurator, kPrinterDataRead);
    return ReadPrinterDataText(printer.m_hPrinter, L"DriverName", *pOut);
}

bool IsLptPortName(const wchar_t* pszPort)
{
    size_t n = pszPort != nullptr ? wcslen(pszPort) : 0;
    // In "LPT1:" the length is 5 and the digits run from index 3 up to, but not including, 4.
    // "lpt12:" passes too; "LPT1" fails because it has no closing colon.
    return n >= 4 && BeginsWithLetters(pszPort, L"LPT") && pszPort[n - 1] == L':' &&
           AllDigits(pszPort + 3, pszPort + n - 1);
}

bool IsUsbPortName(const wchar_t* pszPort)
{
    size_t n = pszPort != nullptr ? wcslen(pszPort) : 0;
    // Unlike LPT names these have no colon, so the digits run to the end of the text: "USB001"
    // passes, "USBPRINT" fails at its fourth character.
    return n >= 3 && BeginsWithLetters(pszPort, L"USB") && AllDigits(pszPort + 3, pszPort + n);
}

void CopyWholeText(wchar_t* pszBuffer, unsigned int cchBuffer, const CString& text)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    unsigned int cch = static_cast<unsigned int>(text.GetLength());
    // Text is copied whole or not at all, since a cut name would be a different name. "ABC" needs
    // a buffer of 4; with 3 the caller gets an empty text.
    if (cch + 1 > cchBuffer) {
        pszBuffer[0] = L'\0';
        return;
    }
    wmemcpy(pszBuffer, text.GetString(), cch);
    pszBuffer[cch] = L'\0';
}

void CConfigurator::SetPrinterName(const wchar_t* pszPrinterName)
{
    SlotGuard([&] {
        LogTrace(kFunctionPrefix, kSetPrinterName, L"(%s)", pszPrinterName != nullptr ? pszPrinterName : L"<NULL>");
        // Done before the name is looked at, so a call with a null, empty or unchanged name still
        // finds the version file. The pattern is appended directly, so m_strFolder must end with a
        // backslash; the first match is taken.
        if (m_dwConfigFlags & 1) {
            // A package without an installed printer brings its version file along.
            WIN32_FIND_DATAW fd;
            HANDLE hFind = FindFirstFileW(m_strFolder + L"*.ver", &fd);
            if (hFind != INVALID_HANDLE_VALUE) {
                m_strVerFile = m_strFolder + fd.cFileName;
                FindClose(hFind);
            }
        }
        // The configurator stays bound to its printer in these cases, and the spooler is not
        // asked. The comparison minds case, so the same name in other letters is bound anew.
        if (pszPrinterName == nullptr || *pszPrinterName == L'\0' || m_strPrinterName == pszPrinterName)
            return;
        // The kept answer belonged to the previous printer; -1 makes IsNetworkPrinter ask again.
        m_nNetworkPrinter = -1;
        m_strPrinterName = pszPrinterName;

        if (!(m_dwConfigFlags & 1)) {
            PRINTER_DEFAULTSW defaults = { nullptr, nullptr, kPrinterDataRead };
            CPrinterHandleHolder printer;
            if (!OpenPrinterW(const_cast<wchar_t*>(pszPrinterName), &printer.m_hPrinter, &defaults)) {
                printer.m_hPrinter = nullptr;
                LogMessage(L"CPrinterInfo() - can't open printer '%s'", pszPrinterName);
            }
            CSpoolerBuffer<DRIVER_INFO_2W> driver;
            if (printer.m_hPrinter != nullptr)
                driver = ReadDriverInfo(printer.m_hPrinter);
            ClosePrinterHandle(printer);
            if (driver) {
                m_strVerFile = VersionFileOf(CString(driver->pDataFile));
                m_strDriverName = driver->pName;
                LogTrace(kFunctionPrefix, kSetPrinterName, L"printer driver name : %s", m_strDriverName.GetString());
            }
        }

        CString shortName = m_strPrinterName;
        // The path part goes first, then everything from the first comma on: "\\srv\Laser 2,Job 1"
        // gives "Laser 2,Job 1" and then "Laser 2".
        int nSlash = shortName.ReverseFind(L'\\');
        if (nSlash >= 0)
            shortName = shortName.Mid(nSlash + 1);
        int nComma = shortName.Find(L',');
        if (nComma >= 0)
            shortName = shortName.Left(nComma);
        m_strShortPrinterName = shortName;
    });
}

// Finds the name behind the handle and hands it to the overload above. When no name can be had,
// the configurator keeps the printer it was bound to.
void CConfigurator::SetPrinterName(HANDLE hPrinter)
{
    SlotGuard([&] {
        CSpoolerBuffer<PRINTER_INFO_1W> info;
        if (hPrinter != nullptr)
            info = ReadPrinterLevel<PRINTER_INFO_1W>(hPrinter, 1);
        if (!info || info->pName == nullptr) {
            LogTrace(kFunctionPrefix, kSetPrinterName, L"Can't discover printer name");
            return;
        }
        SetPrinterName(static_cast<const wchar_t*>(info->pName));
    });
}

// Answers 1 with the host program's full path in the buffer, else 0. With bNotSpooler set, the
// spooler service as host gives 0 before the buffer is touched, so callers must go by the answer
// and not by the buffer.
unsigned int CConfigurator::GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        wchar_t szPath[kMaxHostPathChars + 2] = {};
        // The buffer holds 260 characters. A path that was cut returns 260, which is above the
        // limit of 258, so it is never mistaken for a whole one.
        DWORD n = GetModuleFileNameW(nullptr, szPath, kMaxHostPathChars + 2);
        bool bWhole = n != 0 && n <= kMaxHostPathChars;
        if (bWhole && bNotSpooler) {
            const wchar_t kSpooler[] = L"spoolsv.exe";
            const DWORD cchSpooler = static_cast<DWORD>(wcslen(kSpooler));
            // Compares the last 11 characters of the path without regard to case, so any folder
            // before the name is accepted.
            if (n >= cchSpooler && CompareStringOrdinal(szPath + n - cchSpooler, static_cast<int>(cchSpooler),
                                                        kSpooler, static_cast<int>(cchSpooler), TRUE) == CSTR_EQUAL)
                return 0;
        }
        // A path that is not whole, or does not fit with its terminator, is no answer:
        // the buffer is left empty.
        if (!bWhole || pszBuffer == nullptr || n + 1 > cchBuffer) {
            if (pszBuffer != nullptr && cchBuffer > 0)
                wmemset(pszBuffer, L'\0', cchBuffer);
            return 0;
        }
        LogTrace(kFunctionPrefix, L"CConfigurator::GetApplicationName", L"%s", szPath);
        wmemcpy(pszBuffer, szPath, n);
        // This also writes the terminator: the check above ensured cchBuffer is at least n + 1, so
        // one or more characters are filled.
        wmemset(pszBuffer + n, L'\0', cchBuffer - n);
        return 1;
    });
}

void CConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPrintProcessorOf(pszPrinterName, kPrintProcessorSuffix, nullptr);
}

// Reads the printer's level 2 information, replaces the processor name and writes the whole
// structure back. pszClass affects only the logging: null sends the lines to the trace, a name
// puts them in the message log under that class.
void CConfigurator::SetPrintProcessorOf(const wchar_t* pszPrinterName, const wchar_t* pszSuffix,
                                        const wchar_t* pszClass)
{
    SlotGuard([&] {
        if (pszPrinterName == nullptr) {
            if (pszClass != nullptr)
                LogMessage(L"%s::SetPrinterProcessor(): wrong printer name", pszClass);
            else
                LogTrace(kFunctionPrefix, kSetPrinterProcessor, L"Wrong printer name");
            return;
        }
        // Writing level 2 back with SetPrinterW needs administrative access to the printer, so a
        // user without that right ends at the failed open.
        PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
        CPrinterHandleHolder printer;
        if (*pszPrinterName == L'\0' ||
            !OpenPrinterW(const_cast<wchar_t*>(pszPrinterName), &printer.m_hPrinter, &defaults)) {
            printer.m_hPrinter = nullptr;
            if (pszClass != nullptr)
                LogMessage(L"%s::SetPrinterProcessor(): can't open printer %s", pszClass, pszPrinterName);
            else
                LogTrace(kFunctionPrefix, kSetPrinterProcessor, L"Can't open printer %s", pszPrinterName);
            return;
        }
        CSpoolerBuffer<PRINTER_INFO_2W> info = ReadPrinterLevel<PRINTER_INFO_2W>(printer.m_hPrinter, 2);
        if (!info) {
            LogLastError();
            return;
        }
        // A printer of another driver keeps its own processor.
        if (info->pDriverName == nullptr || CString(info->pDriverName).CompareNoCase(GetDriverName()) != 0)
            return;
        CString processor = CString(GetOEMName()) + pszSuffix;
        // Only the pointer in the structure changes; the text stays in processor, which must live
        // until SetPrinterW has returned. The block is still freed as one piece.
        info->pPrintProcessor = const_cast<wchar_t*>(processor.GetString());
        // Only the processor is meant to change: the security descriptor and the default
        // DEVMODE stay as they are.
        info->pSecurityDescriptor = nullptr;
        info->pDevMode = nullptr;
        if (!SetPrinterW(printer.m_hPrinter, 2, reinterpret_cast<BYTE*>(info.get()), 0))
            LogLastError();
    });
}

bool CConfigurator::IsPrintProcessorSet()
{
    return HasPrintProcessor(kPrintProcessorSuffix);
}

// Builds the name as SetPrintProcessorOf does, so a class must use the same suffix in both. Case
// is ignored; a printer that cannot be read counts as not set.
bool CConfigurator::HasPrintProcessor(const wchar_t* pszSuffix)
{
    return SlotGuard(false, [&] {
        std::unique_ptr<CPrinterInfo> info = ReadPrinterInfo(*this, 0);
        if (info->Get() == nullptr || info->Get()->pPrintProcessor == nullptr)
            return false;
        CString processor = CString(GetOEMName()) + pszSuffix;
        return processor.CompareNoCase(info->Get()->pPrintProcessor) == 0;
    });
}

bool CConfigurator::IsPrinterOffline()
{
    return SlotGuard(false, [&] { return HasAttribute(*this, PRINTER_ATTRIBUTE_WORK_OFFLINE); });
}

bool CConfigurator::IsDirectPrinting()
{
    return SlotGuard(false, [&] { return HasAttribute(*this, PRINTER_ATTRIBUTE_DIRECT); });
}

bool CConfigurator::IsRawOnly()
{
    return SlotGuard(false, [&] { return HasAttribute(*this, PRINTER_ATTRIBUTE_RAW_ONLY); });
}

bool CConfigurator::IsFilePort()
{
    return SlotGuard(false, [&] {
        // Here the name must match exactly, in capitals and with the colon, whereas the LPT and
        // USB tests ignore case.
        return PortIs(*this, 0, [](const wchar_t* pszPort) { return wcscmp(pszPort, L"FILE:") == 0; });
    });
}

bool CConfigurator::IsLptPort()
{
    return SlotGuard(false, [&] { return PortIs(*this, MAXIMUM_ALLOWED, IsLptPortName); });
}

bool CConfigurator::IsUsbPort()
{
    return SlotGuard(false, [&] { return PortIs(*this, MAXIMUM_ALLOWED, IsUsbPortName); });
}

bool CConfigurator::IsNetworkPrinter()
{
    return SlotGuard(false, [&] {
        // Only 0 and 1 are kept answers; another value, such as the -1 from SetPrinterName, means
        // not yet known. The exits below that return false without setting the member leave it so,
        // and the next call asks the spooler again.
        if (m_nNetworkPrinter == 0 || m_nNetworkPrinter == 1)
            return m_nNetworkPrinter == 1;
        std::unique_ptr<CPrinterInfo> info = ReadPrinterInfo(*this, MAXIMUM_ALLOWED);
        const PRINTER_INFO_2W* pInfo = info->Get();
        if (pInfo == nullptr) {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"Can't obtain printer info for %s", GetPrinterName());
            return false;
        }
        // The attribute settles the question without the costlier listing of ports; only a printer
        // without it is judged by the monitor of its port.
        if (pInfo->Attributes & PRINTER_ATTRIBUTE_NETWORK) {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"PRINTER_ATTRIBUTE_NETWORK detected");
            m_nNetworkPrinter = 1;
            return true;
        }
        if (pInfo->pPortName == nullptr || *pInfo->pPortName == L'\0') {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"Port name is NULL or empty");
            return false;
        }
        CSpoolerBuffer<PORT_INFO_2W> ports;
        DWORD nPorts = 0;
        PortsAnswer answer = EnumeratePorts(ports, nPorts);
        if (answer == PortsAnswer::NoSize) {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"EnumPorts returned zero for structure size");
            return false;
        }
        if (answer == PortsAnswer::NoMemory) {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"Can't allocate memory for PORT_INFO_2");
            return false;
        }
        const wchar_t* pszMonitor = nullptr;
        for (DWORD i = 0; i < nPorts; ++i) {
            const PORT_INFO_2W& port = ports.get()[i];
            if (port.pPortName != nullptr && CString(port.pPortName).CompareNoCase(pInfo->pPortName) == 0) {
                // Points into the ports buffer, which therefore has to stay alive until the trace
                // line at the end.
                pszMonitor = port.pMonitorName;
                break;
            }
        }
        if (pszMonitor == nullptr || *pszMonitor == L'\0') {
            LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"Monitor name is empty");
            return false;
        }
        // A definite answer either way, so it is kept. The search minds case and finds the letters
        // anywhere in the monitor's name.
        m_nNetworkPrinter = wcsstr(pszMonitor, L"LAN") != nullptr ? 1 : 0;
        LogTrace(kFunctionPrefix, kIsNetworkPrinter, L"Monitor name: %s", pszMonitor);
        return m_nNetworkPrinter == 1;
    });
}

bool CConfigurator::GetAutoConfiguration()
{
    return SlotGuard(false, [&] {
        if (m_nAutoConfiguration == 0 || m_nAutoConfiguration == 1)
            return m_nAutoConfiguration == 1;
        CPrinterRegistryHandler printer(this, kPrinterDataRead);
        DWORD dwValue = 0;
        // A value that cannot be read is asked for again next time.
        if (ReadPrinterDataNumber(printer.m_hPrinter, L"AutoConfiguration", dwValue))
            m_nAutoConfiguration = dwValue != 0 ? 1 : 0;
        return m_nAutoConfiguration == 1;
    });
}

void CConfigurator::ReleaseObject(IList** ppList)
{
    // A null argument or an empty variable is accepted. The caller's pointer is null afterwards,
    // so a second call on the same variable does nothing.
    if (ppList == nullptr || *ppList == nullptr)
        return;
    (*ppList)->RemoveAll();
    (*ppList)->Release(1);
    *ppList = nullptr;
}

HWND CConfigurator::ShowHelpTopic(void* pReserved, const wchar_t* pszTopic, unsigned int nCommand, unsigned int nData)
{
    (void)pReserved;
    return SlotGuard(static_cast<HWND>(nullptr), [&]() -> HWND {
        if (pszTopic == nullptr || *pszTopic == L'\0')
            return nullptr;
        // Copies taken under the lock: another thread's AddRef may name the files anew.
        // The viewer is called without it; it may wait for other threads' windows.
        CString langFile, helpFile;
        {
            // The block ends before the export, the file writing and the viewer, so the lock
            // covers no more than naming the help file and the two copies.
            CSectionLock lock(m_cs);
            TakeScriptsFolderFile(*this, L".chm", m_strHelpFile);
            langFile = m_strLangFile;
            helpFile = m_strHelpFile;
        }
        wchar_t szFolder[kAppDataFolderChars];
        GetPrinterAppDataFolder(szFolder);
        CString folder(szFolder);

        // The help pages find the exported capabilities and the language file through the
        // script, whose path follows the "#" of the address. Without the common folder
        // nothing is written: a bare file name would land in the current folder.
        CString scriptPath;
        if (!folder.IsEmpty()) {
            CString capabilities = folder + GetOEMName() + L"c.xml";
            ExportCapabilities(capabilities);
            CString script;
            // The two paths are joined by "?", which Windows does not allow in file names, so the
            // script's reader can split them without doubt. Each is escaped on its own before it
            // goes between the quotes.
            script.Format(L"var help_parameters='%s?%s';\r\n", ScriptStringText(capabilities).GetString(),
                          ScriptStringText(langFile).GetString());
            CString path = folder + GetOEMName() + L".js";
            // Only a script this call wrote is named: never one that another user left.
            if (WriteScriptFile(path, script))
                scriptPath = path;
        }

        // The address has the form file.chm::/topic#script path. Without a script the "#" is left
        // out as well, and the topic still opens, only without the parameters.
        CString address = helpFile + L"::/" + pszTopic;
        if (!scriptPath.IsEmpty())
            address += L"#" + scriptPath;
        return g_pfnHtmlHelpW(nullptr, address, nCommand, nData);
    });
}
