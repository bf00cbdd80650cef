#pragma once
// The value each GPD option keyword stands for in the items of a capability. Rows under
// ctNone hold the on/off keywords that mean "TRUE" or "FALSE" whatever the feature.
#include "model/CapabilityIds.h"

#include <string_view>

struct GpdOptionRow
{
    CapabilityType id;
    const char* pszOption;   // the word after "*Option:", case-sensitive
    const char* pszValue;    // decimal item value, or "TRUE"/"FALSE" under ctNone
};

constexpr int kGpdOptionRowCount = 108;
// Rows of one id stay in the order the readers meet them.
extern const GpdOptionRow g_gpdOptionRows[];

// The value text of the first row with this id and exactly this option keyword; "" (never
// null) when there is none. Rows of ctNone answer only when asked for ctNone.
const char* LookupGpdOptionValue(int id, std::string_view option);
