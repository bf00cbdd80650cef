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
