// The validators of paper, trays, cover page and special pages.
#include "devmode/DevMode.h"

#include "devmode/ValidationMgr.h"

// Not yet built: each rule leaves the object as it is.

void CDevMode::ValidateOptionalTray(CDmValidationMgr*) {}
void CDevMode::ValidateSpecialPageEntries(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateSpecialPages(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateScalingPaper(CDmValidationMgr*) {}
void CDevMode::ValidatePaperType(CDmValidationMgr*) {}
void CDevMode::ValidateCoverPage(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateScalingTray(CDmValidationMgr*) {}
void CDevMode::ValidateOutputOption(CDmValidationMgr*, IDevMode*) {}
