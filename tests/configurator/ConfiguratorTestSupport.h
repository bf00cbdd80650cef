#pragma once
// Small checks shared by the configurator's tests: the trace lines a LogCapture read, and
// the text of a string answer.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

inline bool EndsWith(const std::wstring& line, const std::wstring& tail)
{
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool HasLineEndingWith(const std::vector<std::wstring>& lines, const std::wstring& tail)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return EndsWith(l, tail); });
}

inline size_t CountLinesEndingWith(const std::vector<std::wstring>& lines, const std::wstring& tail)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) { return EndsWith(l, tail); }));
}

// A line that holds the text anywhere.
inline bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::wstring& l) { return l.find(part) != std::wstring::npos; });
}

// A string answer as text; "(null)" for none.
inline std::wstring Text(const wchar_t* psz)
{
    return psz != nullptr ? std::wstring(psz) : std::wstring(L"(null)");
}
