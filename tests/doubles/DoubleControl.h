#pragma once
// What the tests call in the module doubles to set their answers and read what they
// were asked. A test loads the double by the same full path as the library does, so
// both use one instance of the module and its state.
#include <windows.h>

// Language module.
typedef void(WINAPI* PFN_ZepDoubleSetLanguageAnswer)(int nResult, const wchar_t* pszFileName);
// The folder and pattern of the last call, each cut to cch characters; returns the
// number of calls so far.
typedef int(WINAPI* PFN_ZepDoubleGetLanguageCall)(wchar_t* pszFolder, wchar_t* pszPattern, int cch);

// Agreement module.
typedef void(WINAPI* PFN_ZepDoubleSetAgreementAnswer)(HRESULT hr, int nAccepted);
struct ZepAgreementCall
{
    wchar_t szModelName[64];
    wchar_t szLanguage[16];
    int nAcceptedOnEntry;
    DWORD dwReserved;
    BOOL bShowUI;
    BOOL bRemember;
    void* pReserved;
};
// The arguments of the last call; returns the number of calls so far.
typedef int(WINAPI* PFN_ZepDoubleGetAgreementCall)(ZepAgreementCall* pCall);

// Colour-module double: the four exports in the order of the record.
enum
{
    kZepColourIsSupportQvr,
    kZepColourExecute,
    kZepColourIsSupport,
    kZepColourShowTonewellDlg,
    kZepColourExports,
};
struct ZepColourCall
{
    int nCalls;
    unsigned long long nFirst;    // the two leading arguments at full width (0 without them)
    unsigned long long nSecond;
    wchar_t szPrinter[128];
};
typedef void(WINAPI* PFN_ZepDoubleSetColourSupport)(unsigned int nExecuter, unsigned int nTonewell);
// The last call of one export; returns the number of its calls so far.
typedef int(WINAPI* PFN_ZepDoubleGetColourCall)(int nExport, ZepColourCall* pCall);

// Companion-program double: the environment variable naming the folder of its records
// (one per program file name: <name>.rec).
#define ZEP_COMPANION_RECORDS L"ZEP_COMPANION_RECORDS"
