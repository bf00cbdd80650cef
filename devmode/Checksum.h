#pragma once
// The DEVMODE checksum: Adler-32 (two running sums modulo 65521, starting at 1 and 0;
// result = second sum x 65536 + first sum). The caller clears the stored checksum field
// before the bytes are summed.
#include <windows.h>

#include <cstddef>

// Checksum of cb bytes at p; 1 for no bytes (p may then be null).
DWORD ComputeChecksum(const void* p, size_t cb);
