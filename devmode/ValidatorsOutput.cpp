// The validators of memory, page sources, paper source, separator sheets, finishing,
// output bin, job storage, orientation, sorting, quality and adjustment levels.
#include "devmode/DevMode.h"

#include "devmode/ValidationMgr.h"

// Not yet built: each rule leaves the object as it is.

void CDevMode::ValidatePrinterMemory(CDmValidationMgr*) {}
void CDevMode::ValidatePageSettings(CDmValidationMgr*) {}
void CDevMode::ValidatePaperSource(CDmValidationMgr*) {}
void CDevMode::ValidateTransparencySeparator(CDmValidationMgr*) {}
void CDevMode::ValidateStapler(CDmValidationMgr*) {}
void CDevMode::ValidateOffset(CDmValidationMgr*) {}
void CDevMode::ValidateOutputBin(CDmValidationMgr*) {}
void CDevMode::ValidateHolePunching(CDmValidationMgr*) {}
void CDevMode::ValidateJobStorage(CDmValidationMgr*) {}
void CDevMode::ValidateOrientation(CDmValidationMgr*) {}
void CDevMode::ValidateSortOptions(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateLayoutOrientation(CDmValidationMgr*) {}
void CDevMode::ValidateQuality(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateAdjustmentLevels(CDmValidationMgr*) {}
