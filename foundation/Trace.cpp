#include "foundation/Trace.h"

#include "foundation/WideFormat.h"

#include <cwchar>
#include <set>
#include <string>

bool g_bDebugOutput = false;
FILE* g_pLogFile = nullptr;
DWORD(WINAPI* g_pfnTickCount)(void) = GetTickCount;

namespace {

// One process-wide lock for a write with its flush and for opening and closing:
// the administrator export may run beside the other exports.
SRWLOCK g_logLock = SRWLOCK_INIT;

// The log files this process has created: a later open appends, so that a configurator
// destroyed in the middle of a call does not take the lines before it with it.
std::set<std::wstring>& CreatedLogFiles()
{
    static std::set<std::wstring> files;
    return files;
}

// The path as the file system compares it: without case.
std::wstring FileKey(const wchar_t* path)
{
    std::wstring key(path);
    if (!key.empty())
        CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

class LogLock
{
public:
    LogLock() { AcquireSRWLockExclusive(&g_logLock); }
    ~LogLock() { ReleaseSRWLockExclusive(&g_logLock); }
};

void Emit(const CString& line)
{
    if (g_bDebugOutput)
        OutputDebugStringW(line);
    LogLock lock;
    if (g_pLogFile != nullptr) {
        fputws(line, g_pLogFile);
        fflush(g_pLogFile);
    }
}

// The message buffer holds 2046 characters of text; a longer message is cut there.
void FormatMessageText(wchar_t (&buf)[kLogMessageChars], const wchar_t* format, va_list args)
{
    ZepVFormat(buf, kLogMessageChars, format, args);
}

CString Header(const SYSTEMTIME& st)
{
    CString h;
    h.Format(L"[Thread: %.4d  Time: %.2d:%.2d:%.2d:%.3d]  ", static_cast<int>(GetCurrentThreadId()),
             st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return h;
}

} // namespace

void LogMessage(const wchar_t* format, ...)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    try {
        wchar_t buf[kLogMessageChars];
        va_list args;
        va_start(args, format);
        FormatMessageText(buf, format, args);
        va_end(args);
        CString line = Header(st);
        line += buf;
        line += L'\n';
        Emit(line);
    } catch (...) {
        // A writer never fails towards its caller.
    }
}

void LogTrace(const wchar_t* prefix, const wchar_t* function, const wchar_t* format, ...)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    try {
        wchar_t buf[kLogMessageChars];
        va_list args;
        va_start(args, format);
        FormatMessageText(buf, format, args);
        va_end(args);
        CString line = Header(st);
        line += prefix;
        line += function;
        line += L" : ";
        line += buf;
        line += L'\n';
        Emit(line);
    } catch (...) {
    }
}

void LogLine(const wchar_t* format, ...)
{
    try {
        wchar_t buf[kLogMessageChars];
        va_list args;
        va_start(args, format);
        FormatMessageText(buf, format, args);
        va_end(args);
        CString line(buf);
        line += L'\n';
        Emit(line);
    } catch (...) {
    }
}

void LogErrorCode(DWORD dwError)
{
    wchar_t* pText = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&pText), 0, nullptr);
    if (n != 0 && pText != nullptr)
        LogMessage(L"%s", pText);   // the system text is data, never a format
    else
        LogMessage(L"Last error code: %d", static_cast<int>(dwError));
    if (pText != nullptr)
        LocalFree(pText);
}

void LogLastError()
{
    LogErrorCode(GetLastError());
}

bool LogOpenFile(const wchar_t* path)
{
    LogLock lock;
    if (g_pLogFile == nullptr && path != nullptr && *path != L'\0') {
        try {
            std::wstring key = FileKey(path);
            bool bCreated = CreatedLogFiles().count(key) != 0;
            g_pLogFile = _wfopen(path, bCreated ? L"at, ccs=UNICODE" : L"wt, ccs=UNICODE");
            if (g_pLogFile != nullptr)
                CreatedLogFiles().insert(key);
        } catch (...) {
            // A log that cannot be kept track of stays closed.
        }
    }
    return g_pLogFile != nullptr;
}

void LogCloseFile()
{
    LogLock lock;
    if (g_pLogFile != nullptr) {
        fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
}

bool LogIsFileOpen()
{
    LogLock lock;
    return g_pLogFile != nullptr;
}

Logger::Logger(const wchar_t* signature, bool bTimed)
    : m_bTimed(bTimed), m_strSignature(signature), m_dwTicks(0)
{
    LogTrace(L"<<< Function ", m_strSignature, L"enter");
    if (m_bTimed)
        m_dwTicks = g_pfnTickCount();
}

Logger::~Logger()
{
    if (m_bTimed) {
        // Unsigned arithmetic keeps the difference right across a wrap of the counter.
        m_dwTicks = g_pfnTickCount() - m_dwTicks;
        LogTrace(L">>> Function ", m_strSignature, L"leave after %d.%.3d sec.\n",
                 static_cast<int>(m_dwTicks / 1000), static_cast<int>(m_dwTicks % 1000));
    } else {
        LogTrace(L">>> Function ", m_strSignature, L"leave\n");
    }
}
