/*
 * Turns hex text into bytes and back for the model tests, and turns a structured exception into a
 * process exit code. ExitOnStructuredException must be called before the raise, as the handler
 * compares against the code stored there.
 */
#include "ModelTestSupport.h"

#include <cstdio>

Bytes Hex(const char* text)
{
    Bytes out;
    // -1 means that no high digit is waiting. Blanks may stand even between two digits, and a
    // single digit left at the end is dropped.
    int nHigh = -1;
    for (const char* p = text; *p != '\0'; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else
            continue;
        if (nHigh < 0) {
            nHigh = v;
        } else {
            out.push_back(static_cast<BYTE>(nHigh * 16 + v));
            nHigh = -1;
        }
    }
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    std::string s;
    char sz[4];
    for (BYTE b : bytes) {
        std::snprintf(sz, sizeof(sz), "%02X ", b);
        s += sz;
    }
    return s;
}

namespace {

DWORD g_nExpectedCode;

LONG CALLBACK ExitHandler(PEXCEPTION_POINTERS pInfo)
{
    const EXCEPTION_RECORD* pRecord = pInfo->ExceptionRecord;
    if (pRecord->ExceptionCode == g_nExpectedCode) {
        // A continuable raise is a different outcome: report it as exit code 2.
        UINT nExit = (pRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) ? g_nExpectedCode : 2;
        TerminateProcess(GetCurrentProcess(), nExit);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void ExitOnStructuredException(DWORD nCode)
{
    g_nExpectedCode = nCode;
    // A first argument of 1 puts the handler at the front of the vectored handlers, which run
    // before any frame-based one.
    AddVectoredExceptionHandler(1, ExitHandler);
}
