// Agreement module double: records its arguments and gives the answer the test set.
#include "DoubleControl.h"

namespace {

// Until a test sets an answer, calls report failure with 0 as the accepted value.
HRESULT g_hr = E_FAIL;
int g_nAccepted = 0;
ZepAgreementCall g_call;
int g_nCalls = 0;

} // namespace

extern "C" HRESULT WINAPI ShowAgreementUIForDriver(const wchar_t* pszModelName, const wchar_t* pszLanguage,
                                                   int* pnAccepted, DWORD dwReserved, BOOL bShowUI,
                                                   BOOL bRemember, void* pReserved)
{
    ++g_nCalls;
    // Keeps at most 63 characters and the closing zero; longer names are cut.
    lstrcpynW(g_call.szModelName, pszModelName != nullptr ? pszModelName : L"(null)", 64);
    lstrcpynW(g_call.szLanguage, pszLanguage != nullptr ? pszLanguage : L"(null)", 16);
    // Read before the answer overwrites it below, so the record keeps what the caller passed in. A
    // null pointer is recorded as -1.
    g_call.nAcceptedOnEntry = pnAccepted != nullptr ? *pnAccepted : -1;
    g_call.dwReserved = dwReserved;
    g_call.bShowUI = bShowUI;
    g_call.bRemember = bRemember;
    g_call.pReserved = pReserved;
    if (pnAccepted != nullptr)
        *pnAccepted = g_nAccepted;
    return g_hr;
}

extern "C" void WINAPI ZepDoubleSetAgreementAnswer(HRESULT hr, int nAccepted)
{
    g_hr = hr;
    g_nAccepted = nAccepted;
}

extern "C" int WINAPI ZepDoubleGetAgreementCall(ZepAgreementCall* pCall)
{
    // Null asks for the count alone. The record describes the latest call only, while the count
    // keeps growing.
    if (pCall != nullptr)
        *pCall = g_call;
    return g_nCalls;
}
