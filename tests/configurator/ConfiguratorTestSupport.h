#pragma once
// Small checks shared by the configurator's tests: the trace lines a LogCapture read, the
// text of a string answer, and the capability model written out as text.
#include "model/Capability.h"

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

// "name=value,..." of the parameters, in order.
inline std::wstring DescribeParams(const CParameterSupport& params)
{
    std::wstring out;
    for (int i = 0; i < params.m_aParams.GetSize(); ++i) {
        if (i > 0)
            out += L",";
        out += std::wstring(params.m_aParams[i]->GetName()) + L"=" + std::wstring(params.m_aParams[i]->GetValue());
    }
    return out;
}

// "name=value/permit(param=value,...)" of every rule, joined by "; ".
inline std::wstring DescribeRules(const CConstraintSupport& rules)
{
    std::wstring out;
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i) {
        const CConstraint* c = rules.m_aConstraints[i];
        if (i > 0)
            out += L"; ";
        out += std::wstring(c->GetName()) + L"=" + std::wstring(c->GetValue()) + L"/" +
               std::to_wstring(c->m_bPermit) + L"(" + DescribeParams(*c) + L")";
    }
    return out;
}
