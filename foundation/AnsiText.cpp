/*
 * Converts wide text to the ANSI code page in two sized passes, then converts the bytes back and
 * compares, so text that would be changed on the way is refused.
 */
#include "foundation/AnsiText.h"

#include <windows.h>

#include <climits>

bool WideToAnsiExact(const wchar_t* pch, size_t cch, std::string& out)
{
    out.clear();
    if (cch == 0)
        return true;
    // The conversion calls count in int, so a longer text would be cut by the cast below.
    if (pch == nullptr || cch > static_cast<size_t>(INT_MAX))
        return false;
    int nWide = static_cast<int>(cch);
    BOOL bDefaulted = FALSE;
    int cb = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pch, nWide, nullptr, 0, nullptr, &bDefaulted);
    if (cb <= 0 || bDefaulted)
        return false;
    std::string narrow(static_cast<size_t>(cb), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pch, nWide, &narrow[0], cb, nullptr, &bDefaulted) != cb ||
        bDefaulted)
        return false;
    // A look-alike the code page put in its place does not read back as the text.
    int cchBack = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), cb, nullptr, 0);
    if (cchBack != nWide)
        return false;
    std::wstring back(static_cast<size_t>(cchBack), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), cb, &back[0], cchBack);
    if (back.compare(0, cch, pch, cch) != 0)
        return false;
    // The caller's string is filled only here, after the last check.
    out.swap(narrow);
    return true;
}
