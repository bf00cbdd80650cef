#pragma once
// Trace log: four writers and the Logger scope object. A line goes to the debugger
// output, to the open log file, to both or nowhere, as the two trace switches say.
#include "foundation/WideString.h"

#include <cstdio>
#include <windows.h>

extern bool g_bDebugOutput;
extern FILE* g_pLogFile;

// Clock of the Logger scopes; a test may put another tick source here.
extern DWORD(WINAPI* g_pfnTickCount)(void);

void LogMessage(const wchar_t* format, ...);
void LogTrace(const wchar_t* prefix, const wchar_t* function, const wchar_t* format, ...);
void LogLine(const wchar_t* format, ...);
void LogLastError();
// Writes the system's text for an error code, or "Last error code: %d".
void LogErrorCode(DWORD dwError);

// Opening and closing the log stream; both hold the same lock as the writers, so a
// line is never written into a stream that another thread is closing. The first open of
// a path in the process creates the file anew; later ones append to it.
bool LogOpenFile(const wchar_t* path);   // true when a stream is open afterwards
void LogCloseFile();
bool LogIsFileOpen();

class Logger
{
public:
    Logger(const wchar_t* signature, bool bTimed = true);
    virtual ~Logger();

    bool m_bTimed;
    CString m_strSignature;
    DWORD m_dwTicks;

private:
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
};

// Size of the message buffer, terminator included.
constexpr int kLogMessageChars = 2047;
