// The validators of eco printing and of the copy counts.
#include "devmode/DevMode.h"

#include "devmode/ValidationMgr.h"

// Not yet built: each rule leaves the object as it is.

void CDevMode::ValidateEcoPrinting(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateEcoPrintingOptions(CDmValidationMgr*, IDevMode*) {}
void CDevMode::ValidateCopies(CDmValidationMgr*, CapabilityType) {}
void CDevMode::ValidateEcoPrintingFinal(CDmValidationMgr*) {}
