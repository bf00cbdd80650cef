#pragma once
// The printable area and command of a paper-size item, in the record the core module
// reads.
#include "foundation/Localizer.h"

class CCapabilityItem;

// Fills *pOut from a paper-size item: 1 when filled, 0 for a null item or record.
int ReadPrintableArea(const CCapabilityItem* pItem, PaperData* pOut);
