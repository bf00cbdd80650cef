// Language module double: answers the file name the test set, for any folder and pattern.
#include "DoubleControl.h"

namespace {

int g_nResult = 0;
wchar_t g_szAnswer[260];
wchar_t g_szFolder[260];
wchar_t g_szPattern[260];
int g_nCalls = 0;

void CopyText(wchar_t* pszTo, int cch, const wchar_t* pszFrom)
{
    // lstrcpynW copies at most cch - 1 characters and always terminates, so long text is cut. A
    // null source becomes empty text.
    lstrcpynW(pszTo, pszFrom != nullptr ? pszFrom : L"", cch);
}

} // namespace

extern "C" int WINAPI GetFullLangFileNameW(const wchar_t* pszFolder, const wchar_t* pszPattern,
                                           wchar_t* pszFileName)
{
    ++g_nCalls;
    CopyText(g_szFolder, 260, pszFolder);
    CopyText(g_szPattern, 260, pszPattern);
    // The caller's buffer must hold 260 characters. It is written whatever g_nResult says, so a
    // test can pair a failure with a file name.
    CopyText(pszFileName, 260, g_szAnswer);
    return g_nResult;
}

extern "C" void WINAPI ZepDoubleSetLanguageAnswer(int nResult, const wchar_t* pszFileName)
{
    g_nResult = nResult;
    CopyText(g_szAnswer, 260, pszFileName);
}

extern "C" int WINAPI ZepDoubleGetLanguageCall(wchar_t* pszFolder, wchar_t* pszPattern, int cch)
{
    // Both buffers share the one size cch, and reading does not reset the count.
    CopyText(pszFolder, cch, g_szFolder);
    CopyText(pszPattern, cch, g_szPattern);
    return g_nCalls;
}
