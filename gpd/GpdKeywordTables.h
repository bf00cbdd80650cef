#pragma once
// The GPD reader's fixed knowledge of features: the capability each GPD feature keyword
// stands for, and the ordered pairs of features between which it imports a constraint.
#include "model/CapabilityIds.h"

#include <string_view>

// The cover features of a GPD file have ids of their own that name no capability; the
// reader folds them into CoverPage, and the constraint step counts them as CoverPage.
constexpr CapabilityType ctGpdCoverSize = static_cast<CapabilityType>(163);
constexpr CapabilityType ctGpdCoverType = static_cast<CapabilityType>(164);
constexpr CapabilityType ctGpdCoverSource = static_cast<CapabilityType>(165);

struct GpdFeatureKeyword
{
    const char* pszKeyword;   // the word after "*Feature:", case-sensitive
    CapabilityType id;
};

constexpr int kGpdFeatureKeywordCount = 71;
extern const GpdFeatureKeyword g_gpdFeatureKeywords[];

// A pair whose first feature receives a constraint that names the second one.
struct GpdRelatedFeatures
{
    CapabilityType idFirst;
    CapabilityType idSecond;
};

constexpr int kGpdRelatedFeatureCount = 60;
extern const GpdRelatedFeatures g_gpdRelatedFeatures[];

// The id of a GPD feature keyword (exact, whole keyword); ctNone when the table lacks it.
CapabilityType GetGpdFeatureId(std::string_view keyword);

// Whether (first, second) is a pair of the table; the test is directional.
bool IsGpdRelated(int first, int second);
