#pragma once
// Lookup in the readers' constant tables, sorted by key in code-unit order.
#include "foundation/WideString.h"

#include <algorithm>

// The row whose key equals key exactly (embedded zeros included); null when none does.
template <class TRow>
const TRow* FindSortedRow(const TRow* pRows, int nRows, const wchar_t* const TRow::*pKey, const CString& key)
{
    const TRow* pEnd = pRows + nRows;
    const TRow* p = std::lower_bound(pRows, pEnd, key,
        [pKey](const TRow& row, const CString& k) { return k.Compare(row.*pKey) > 0; });
    return p != pEnd && key.Compare((*p).*pKey) == 0 ? p : nullptr;
}
