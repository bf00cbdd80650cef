#pragma once
// Capability ids of PPD main keywords (without the leading '*'). Several keywords name
// one capability: "Resolution" and "Quality" both give Quality, the paper keywords all
// give PaperSize. Keys compare exactly: no case folding, no trimming.
#include "foundation/WideString.h"
#include "model/CapabilityIds.h"

struct PpdKeywordRow
{
    const wchar_t* pszKeyword;
    CapabilityType id;   // never ctNone
};

constexpr int kPpdKeywordCount = 83;
// Sorted by keyword in code-unit order, so that a lookup is a binary search.
extern const PpdKeywordRow g_ppdMainKeywords[];

// The capability id of exactly this keyword; ctNone when the table lacks it.
CapabilityType FindPpdKeywordId(const CString& keyword);
