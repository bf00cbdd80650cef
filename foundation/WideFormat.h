#pragma once
// The one place where wide text is formatted. The system's texts use the Windows
// convention (%s in a wide format is a wide string); the C99 printf family that
// mingw-w64 switches to under C++ would read %s as narrow text.
#include <cstdarg>
#include <cstddef>

// Formats into buf (cch characters, terminator included). The result is always
// terminated; returns the number of characters written, or -1 when the text was cut.
int ZepVFormat(wchar_t* buf, size_t cch, const wchar_t* format, va_list args);
int ZepFormat(wchar_t* buf, size_t cch, const wchar_t* format, ...);
