#pragma once
// Text in the 8-bit characters of the system's ANSI code page, for peers that take
// keywords as 8-bit text.
#include <cstddef>
#include <string>

// The cch characters at pch in the ANSI code page; false (and out left empty) when a
// character has no exact counterpart there: no best fit, no default character, and the
// bytes read back as the very text.
bool WideToAnsiExact(const wchar_t* pch, size_t cch, std::string& out);
