#pragma once
// The packed forms of the three results of reading a plug-in driver's description file
// (GPD or PPD), as the user's registry keeps them: binary values, little-endian, packed.
//
//   capabilities:  u32 N, then N capability records (the model's packed form)
//   installable:   u16 N, then N u16 capability ids
//   options map:   u16 N, then N entries: u16 key, u16 M, then M strings (u16 byte
//                  count + UTF-16LE, NUL characters kept)
//
// A parser takes a value only when its bytes are exactly one value of its layout: a
// count its bytes cannot back, a record cut short or not packed as the model packs it,
// an odd string length, or bytes after the end make it damaged, and nothing of it is
// kept. A parser allocates only for what its bytes hold.
#include "foundation/Lists.h"
#include "foundation/SimpleMap.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include <windows.h>

#include <cstddef>
#include <vector>

enum CacheParse
{
    kCacheParsed,
    kCacheDamaged,
    kCacheNoMemory,   // the bytes may be sound; nothing was kept
};

// On kCacheParsed the output holds the value's contents (what it held before is gone:
// capabilities are deleted only when the array owns them); otherwise it is unchanged.
CacheParse ParseDescCapabilities(const BYTE* pData, size_t cbData, CPtrArray<CCapability>& aCapabilities);
CacheParse ParseInstallableOptions(const BYTE* pData, size_t cbData, CSimpleArrayEx<CapabilityType>& aIds);
CacheParse ParseInstallableOptionsMap(const BYTE* pData, size_t cbData, CInstallableOptionsMap& map);

// The packed value; false (out empty) when the contents do not fit the layout: more than
// 65,535 ids, entries or records of an entry, a record over 32,767 characters, a
// capability that does not pack, or a value over 4 GB.
bool PackDescCapabilities(const CPtrArray<CCapability>& aCapabilities, std::vector<BYTE>& out);
bool PackInstallableOptions(const CSimpleArrayEx<CapabilityType>& aIds, std::vector<BYTE>& out);
bool PackInstallableOptionsMap(const CInstallableOptionsMap& map, std::vector<BYTE>& out);
