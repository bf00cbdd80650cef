#pragma once
// Item values of PPD options, keyed by the main keyword without its '*', one ':' and the
// option keyword without its translation string ("Duplex:DuplexTumble"). Keys compare
// exactly: no case folding, no trimming.
#include "foundation/WideString.h"

#include <map>
#include <string_view>

struct PpdOptionValueRow
{
    const wchar_t* pszKey;
    int nValue;   // never negative
};

constexpr int kPpdOptionValueCount = 132;
// Sorted by key in code-unit order, so that a lookup is a binary search.
extern const PpdOptionValueRow g_ppdOptionValues[];

// The value of exactly this key; -1 when the table lacks it.
int FindPpdOptionValue(const CString& key);

// The values the PPD conversion gave to options it numbers itself, under the same key
// form, so that a later constraint line can name the same value. A later record of a key
// replaces the earlier value; the fixed table above is never touched.
class CAssignedOptionValues
{
public:
    // Both texts are 8-bit PPD text, turned into UTF-16 through the ANSI code page; an
    // empty text stays empty, so the key then begins or ends with the ':'.
    void RecordOptionValue(std::string_view keyword, std::string_view option, int nValue);
    bool FindValue(const CString& key, int* pnValue) const;
    int GetCount() const { return static_cast<int>(m_mapAssignedValues.size()); }

private:
    std::map<CString, int> m_mapAssignedValues;
};
