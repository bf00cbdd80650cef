#include "devmode/Checksum.h"

namespace {

const DWORD kModulus = 65521;
// Bytes summed between two folds. The largest block after which the second sum, starting
// from any folded value, still fits 32 bits even when every byte is 0xFF.
const size_t kBlock = 5550;

// 65536 leaves 15 modulo 65521, so this keeps the value modulo 65521 and shrinks it.
inline DWORD Fold(DWORD s)
{
    return (s & 0xFFFF) + 15 * (s >> 16);
}

} // namespace

DWORD ComputeChecksum(const void* p, size_t cb)
{
    const BYTE* pb = static_cast<const BYTE*>(p);
    DWORD a = 1;
    DWORD b = 0;
    while (cb > 0) {
        size_t n = cb < kBlock ? cb : kBlock;
        cb -= n;
        while (n-- > 0) {
            a += *pb++;
            b += a;
        }
        a = Fold(a);
        b = Fold(b);
    }
    if (a >= kModulus)
        a -= kModulus;
    b = Fold(b);
    if (b >= kModulus)
        b -= kModulus;
    return (b << 16) | a;
}
