#include "devmode/Checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adler-32 the plain way: both sums reduced after every byte.
DWORD ReferenceChecksum(const std::vector<BYTE>& bytes)
{
    unsigned long long a = 1;
    unsigned long long b = 0;
    for (BYTE c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return static_cast<DWORD>((b << 16) | a);
}

DWORD Of(const std::vector<BYTE>& bytes)
{
    return ComputeChecksum(bytes.data(), bytes.size());
}

} // namespace

TEST(Checksum, KnownValues)
{
    const struct {
        std::string text;
        DWORD sum;
    } cases[] = {
        { "", 0x00000001 },
        { "abc", 0x024D0127 },
        { "Wikipedia", 0x11E60398 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sum, ComputeChecksum(c.text.data(), c.text.size())) << c.text;
    EXPECT_EQ(1u, ComputeChecksum(nullptr, 0));
}

// All 0xFF drives both sums as high as they go between two folds.
TEST(Checksum, RunsOfFFAcrossTheBlockEdges)
{
    const struct {
        size_t count;
        DWORD sum;   // 0 where only the reference is compared
    } cases[] = {
        { 1, 0x01000100 }, { 5549, 0 }, { 5550, 0xBB67998E }, { 5551, 0x56039A8D },
        { 11100, 0x28D1332A }, { 11101, 0 }, { 16650, 0 }, { 100000, 0x149A302C },
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes(c.count, 0xFF);
        EXPECT_EQ(ReferenceChecksum(bytes), Of(bytes)) << c.count;
        if (c.sum != 0) {
            EXPECT_EQ(c.sum, Of(bytes)) << c.count;
        }
    }
}

// Sums that end on the modulus or just above it, where the last reduction decides.
TEST(Checksum, SumsOnTheModulus)
{
    std::vector<BYTE> firstSum(256, 0xFF);   // 1 + 256 x 255 + 240 = 65521
    firstSum.push_back(0xF0);
    EXPECT_EQ(0x08000000u, Of(firstSum));
    EXPECT_EQ(0x00000001u, Of(std::vector<BYTE>(65521, 0)));   // second sum 65521
    EXPECT_EQ(0x000E0001u, Of(std::vector<BYTE>(65535, 0)));   // second sum 65535
}

// A first block that leaves the first sum just below a multiple of 65536 and the second
// one high, then 0xFF: the most a block can start from. A block of more than 5550 bytes
// would carry the second sum past 32 bits on one of these.
TEST(Checksum, LargestSumsAtABlockStart)
{
    for (size_t prefix : { 5550, 5551, 5552, 5560 }) {
        std::vector<BYTE> bytes(prefix, 0xFF);
        size_t deficit = 255 * prefix - (20 * 65536 + 65534);
        for (size_t k = prefix; deficit > 0; --k) {
            size_t take = deficit < 255 ? deficit : 255;
            bytes[k - 1] = static_cast<BYTE>(255 - take);
            deficit -= take;
        }
        bytes.insert(bytes.end(), 5600, 0xFF);
        EXPECT_EQ(ReferenceChecksum(bytes), Of(bytes)) << prefix;
    }
}

TEST(Checksum, ADevModeSizedPattern)
{
    std::vector<BYTE> bytes(8003);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + 7);
    EXPECT_EQ(0x628692F4u, Of(bytes));
    EXPECT_EQ(ReferenceChecksum(bytes), Of(bytes));

    // Every byte counts, in its place.
    bytes[4000] ^= 0x01;
    EXPECT_NE(0x628692F4u, Of(bytes));
    bytes[4000] ^= 0x01;
    std::swap(bytes[10], bytes[11]);
    EXPECT_NE(0x628692F4u, Of(bytes));
}
