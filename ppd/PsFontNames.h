#pragma once
// Resident PostScript fonts of a PPD, by PostScript name, to the display name of their
// family: the styles of one family become one font-substitution item.
#include "foundation/WideString.h"

struct PsFontNameRow
{
    const wchar_t* pszFontName;   // case-sensitive, '#' and '-' as the printer writes them
    const wchar_t* pszFamily;
};

constexpr int kPsFontNameCount = 279;
// Sorted by font name in code-unit order, so that a lookup is a binary search.
extern const PsFontNameRow g_psFontNames[];

// The family of exactly this font name; empty when the table lacks it.
CString FindPsFontName(const CString& psFontName);
