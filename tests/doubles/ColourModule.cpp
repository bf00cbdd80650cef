// Colour-module double: the colour-management module ("IsSupport_QVR", "Execute") and
// the colour-matching dialog module ("IsSupport", "ShowTonewellDlg") in one source,
// built in variants that export subsets of the four. Each call is recorded with its
// arguments at their full width; the support questions answer what the test set.
#include "DoubleControl.h"

namespace {

ZepColourCall g_calls[kZepColourExports];
unsigned int g_nExecuterSupport = 0;
unsigned int g_nTonewellSupport = 0;

void Record(int nExport, unsigned long long nFirst, unsigned long long nSecond, const wchar_t* pszPrinter)
{
    ZepColourCall& call = g_calls[nExport];
    ++call.nCalls;
    call.nFirst = nFirst;
    call.nSecond = nSecond;
    lstrcpynW(call.szPrinter, pszPrinter != nullptr ? pszPrinter : L"(null)", 128);
}

} // namespace

extern "C" unsigned int WINAPI IsSupport_QVR(unsigned long long nFirst, unsigned long long nSecond,
                                             const wchar_t* pszPrinter)
{
    Record(kZepColourIsSupportQvr, nFirst, nSecond, pszPrinter);
    return g_nExecuterSupport;
}

extern "C" unsigned int WINAPI Execute(unsigned long long nFirst, unsigned long long nSecond, const wchar_t* pszPrinter)
{
    Record(kZepColourExecute, nFirst, nSecond, pszPrinter);
    return 0xEEEEEEEEu;
}

extern "C" unsigned int WINAPI IsSupport(const wchar_t* pszPrinter)
{
    Record(kZepColourIsSupport, 0, 0, pszPrinter);
    return g_nTonewellSupport;
}

extern "C" unsigned int WINAPI ShowTonewellDlg(const wchar_t* pszPrinter)
{
    Record(kZepColourShowTonewellDlg, 0, 0, pszPrinter);
    return 0xEEEEEEEEu;
}

extern "C" void WINAPI ZepDoubleSetColourSupport(unsigned int nExecuter, unsigned int nTonewell)
{
    g_nExecuterSupport = nExecuter;
    g_nTonewellSupport = nTonewell;
}

extern "C" int WINAPI ZepDoubleGetColourCall(int nExport, ZepColourCall* pCall)
{
    if (nExport < 0 || nExport >= kZepColourExports)
        return -1;
    if (pCall != nullptr)
        *pCall = g_calls[nExport];
    return g_calls[nExport].nCalls;
}
