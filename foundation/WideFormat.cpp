#include "foundation/WideFormat.h"

#include <wchar.h>

// The Windows-convention formatter of the CRT. mingw-w64 declares it only for C code
// that keeps the Microsoft printf family, so it is declared here.
extern "C" int __cdecl __ms_vsnwprintf(wchar_t* buf, size_t cch, const wchar_t* format, va_list args);

int ZepVFormat(wchar_t* buf, size_t cch, const wchar_t* format, va_list args)
{
    if (buf == nullptr || cch == 0)
        return -1;
    if (format == nullptr) {
        buf[0] = L'\0';
        return 0;
    }
    va_list copy;
    va_copy(copy, args);
    // Leave room for the terminator ourselves: the CRT routine does not write one
    // when the text fills the buffer exactly.
    int n = __ms_vsnwprintf(buf, cch - 1, format, copy);
    va_end(copy);
    if (n < 0 || static_cast<size_t>(n) >= cch - 1) {
        buf[cch - 1] = L'\0';
        if (n >= 0 && static_cast<size_t>(n) == cch - 1) {
            buf[n] = L'\0';
            // Exactly cch-1 characters may still be the whole text; ask for the length.
            va_list again;
            va_copy(again, args);
            int need = _vscwprintf(format, again);
            va_end(again);
            if (need == n)
                return n;
        }
        return -1;
    }
    buf[n] = L'\0';
    return n;
}

int ZepFormat(wchar_t* buf, size_t cch, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = ZepVFormat(buf, cch, format, args);
    va_end(args);
    return n;
}
