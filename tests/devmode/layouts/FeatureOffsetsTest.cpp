// Where the three DEVMODE types keep their one-value features: each row writes its value
// through the feature data and must change exactly the bytes of its field, at the offset
// and width that the record layouts give (written here, not taken from the headers), and
// read the value back. Also the block size of every feature id per class, the ids the
// classes do not keep, and the read-only object that takes nothing.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A configurator that has not prepared its model: the objects keep their scratch records.
class QuietConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
};

enum Type
{
    kUni = 0,
    kPs = 1,
    kPcl = 2,
};

OwnedDevMode New(Type type, IConfigurator* pConfig)
{
    if (type == kPs)
        return OwnedDevMode(new CDevModePs(pConfig, nullptr, 0));
    if (type == kPcl)
        return OwnedDevMode(new CDevModePcl(pConfig, nullptr, 0));
    return OwnedDevMode(new CDevModeUni(pConfig, nullptr, 0));
}

const char* Name(Type type)
{
    return type == kPs ? "PostScript" : type == kPcl ? "PCL" : "own driver";
}

// Where the records start in a scratch DEVMODE.
constexpr size_t kCore = 220;                 // PSDRVEXTRA, UNIDRVEXTRA, UNIDEVMODE
constexpr size_t kPsOem = 220 + 724;          // OEMDEV, PostScript form
constexpr size_t kPclOem = 220 + 572;         // OEMDEV, PCL form

struct Golden
{
    int nId;
    size_t nOffset;   // in the whole DEVMODE
    size_t nWidth;
};

// One-value features of the PostScript plug-in.
const Golden kPsGolden[] = {
    { 7, kPsOem + 1434, 2 },    { 11, kPsOem + 251, 4 },    { 14, kPsOem + 1444, 2 },  { 17, kPsOem + 1145, 2 },
    { 22, kPsOem + 1452, 2 },   { 25, kPsOem + 238, 4 },    { 31, kPsOem + 1440, 2 },  { 32, kPsOem + 249, 2 },
    { 42, kPsOem + 1151, 1 },   { 45, kPsOem + 1143, 2 },   { 46, kPsOem + 1485, 2 },  { 48, kCore + 132, 4 },
    { 51, kPsOem + 1442, 2 },   { 52, kPsOem + 1149, 2 },   { 53, kPsOem + 2140, 1 },  { 54, kPsOem + 1446, 2 },
    { 55, kPsOem + 1448, 2 },   { 98, kPsOem + 1436, 2 },   { 103, kPsOem + 1152, 2 }, { 104, kCore + 124, 4 },
    { 107, kPsOem + 1454, 2 },  { 108, kPsOem + 1470, 2 },  { 109, kPsOem + 1472, 2 }, { 110, kPsOem + 1474, 2 },
    { 111, kPsOem + 1476, 2 },  { 114, kPsOem + 1456, 2 },  { 115, kPsOem + 1458, 2 }, { 116, kPsOem + 1460, 2 },
    { 117, kPsOem + 1462, 2 },  { 118, kPsOem + 1468, 2 },  { 119, kPsOem + 1438, 2 }, { 122, kCore + 140, 4 },
    { 125, kPsOem + 1483, 1 },  { 126, kPsOem + 1147, 2 },  { 127, kPsOem + 1480, 1 }, { 128, kPsOem + 1569, 1 },
    { 130, kPsOem + 1568, 1 },  { 135, kPsOem + 1553, 1 },  { 137, kPsOem + 1552, 1 }, { 138, kPsOem + 1551, 1 },
    { 144, kPsOem + 1594, 1 },  { 145, kPsOem + 2145, 2 },  { 146, kPsOem + 4547, 2 }, { 147, kPsOem + 4550, 1 },
    { 148, kPsOem + 4551, 1 },  { 149, kPsOem + 4552, 1 },  { 150, kPsOem + 4553, 1 }, { 152, kPsOem + 4557, 1 },
    { 153, kPsOem + 4560, 1 },  { 154, kPsOem + 4558, 1 },  { 155, kPsOem + 4561, 1 }, { 156, kPsOem + 4559, 1 },
};

const Golden kPclGolden[] = {
    { 7, kPclOem + 1434, 2 },   { 11, kPclOem + 251, 4 },   { 14, kPclOem + 1442, 2 },  { 17, kPclOem + 1145, 2 },
    { 22, kPclOem + 1448, 2 },  { 25, kPclOem + 238, 4 },   { 31, kPclOem + 1438, 2 },  { 32, kPclOem + 249, 2 },
    { 42, kPclOem + 1151, 1 },  { 45, kPclOem + 1143, 2 },  { 46, kPclOem + 2506, 2 },  { 48, kCore + 20, 4 },
    { 50, kPclOem + 2500, 2 },  { 51, kPclOem + 1440, 2 },  { 52, kPclOem + 1149, 2 },  { 53, kPclOem + 3167, 1 },
    { 54, kPclOem + 1444, 2 },  { 98, kPclOem + 1436, 2 },  { 100, kPclOem + 2574, 2 }, { 103, kPclOem + 1152, 2 },
    { 125, kPclOem + 2504, 1 }, { 126, kPclOem + 1147, 2 }, { 127, kPclOem + 2573, 1 }, { 128, kPclOem + 2593, 1 },
    { 130, kPclOem + 2592, 1 }, { 135, kPclOem + 2572, 1 }, { 137, kPclOem + 2503, 1 }, { 138, kPclOem + 2502, 1 },
    { 140, kPclOem + 2576, 2 }, { 144, kPclOem + 2619, 1 }, { 145, kPclOem + 3170, 2 }, { 146, kPclOem + 3172, 2 },
};

const Golden kUniGolden[] = {
    { 7, kCore + 102, 2 },    { 8, kCore + 3303, 1 },   { 11, kCore + 3312, 2 },  { 14, kCore + 3202, 2 },
    { 17, kCore + 2311, 2 },  { 18, kCore + 3305, 1 },  { 19, kCore + 3306, 1 },  { 20, kCore + 3304, 1 },
    { 21, kCore + 3246, 2 },  { 22, kCore + 2283, 2 },  { 25, kCore + 3281, 2 },  { 27, kCore + 2297, 2 },
    { 31, kCore + 3249, 1 },  { 32, kCore + 1268, 2 },  { 37, kCore + 110, 2 },   { 40, kCore + 90, 2 },
    { 41, kCore + 2373, 2 },  { 42, kCore + 1196, 2 },  { 45, kCore + 106, 2 },   { 46, kCore + 2375, 2 },
    { 48, kCore + 1188, 2 },  { 50, kCore + 2445, 2 },  { 51, kCore + 2279, 2 },  { 52, kCore + 3316, 2 },
    { 53, kCore + 3049, 1 },  { 54, kCore + 3327, 1 },  { 55, kCore + 3328, 1 },  { 98, kCore + 94, 2 },
    { 100, kCore + 642, 2 },  { 103, kCore + 2601, 2 }, { 125, kCore + 3333, 1 }, { 126, kCore + 2317, 2 },
    { 127, kCore + 2928, 1 }, { 128, kCore + 2996, 1 }, { 130, kCore + 3003, 1 }, { 135, kCore + 3326, 1 },
    { 137, kCore + 2927, 1 }, { 138, kCore + 2926, 1 }, { 144, kCore + 3119, 1 }, { 145, kCore + 3055, 2 },
    { 146, kCore + 3057, 2 }, { 147, kCore + 3060, 1 }, { 148, kCore + 3061, 1 }, { 149, kCore + 3062, 1 },
    { 150, kCore + 3063, 1 }, { 152, kCore + 3123, 1 }, { 153, kCore + 3126, 1 }, { 154, kCore + 3124, 1 },
    { 155, kCore + 3127, 1 }, { 156, kCore + 3125, 1 }, { 182, kCore + 2603, 2 },
};

// Features with a one-value block that a class leaves to the base, which keeps none of
// them.
const int kPsNone[] = { 50, 140, 141 };
const int kPclNone[] = { 55, 104, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 122,
                         147, 148, 149, 150, 152, 153, 154, 155, 156 };
const int kUniNone[] = { 43, 44, 97, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
                         120, 122, 124, 134, 140, 141, 143, 151, 157, 170, 176, 180, 181 };

class FeatureOffsets : public ::testing::TestWithParam<Type>
{
protected:
    const std::vector<Golden>& Rows() const
    {
        static const std::vector<Golden> ps(std::begin(kPsGolden), std::end(kPsGolden));
        static const std::vector<Golden> pcl(std::begin(kPclGolden), std::end(kPclGolden));
        static const std::vector<Golden> uni(std::begin(kUniGolden), std::end(kUniGolden));
        return GetParam() == kPs ? ps : GetParam() == kPcl ? pcl : uni;
    }

    QuietConfigurator m_config;
};

// Fills the field and the two bytes on each side with 0xA5, so that a write of the wrong
// width or at the wrong place shows.
void Mark(IDevMode* p, size_t nOffset, size_t nWidth)
{
    BYTE* pb = reinterpret_cast<BYTE*>(p->GetDevModePtr());
    for (size_t i = nOffset - 2; i < nOffset + nWidth + 2; ++i)
        pb[i] = 0xA5;
}

// Writes nValue as a one-word block; the record must differ from before exactly by image
// at nOffset.
void ExpectWrite(IDevMode* p, int nId, unsigned nValue, size_t nOffset, const Bytes& image, const std::string& what)
{
    Bytes before = RecordOf(p);
    WORD w = static_cast<WORD>(nValue);
    EXPECT_EQ(2u, p->SetFeatureData(static_cast<CapabilityType>(nId), &w, 2)) << what;
    Bytes expected = before;
    for (size_t i = 0; i < image.size(); ++i)
        expected[nOffset + i] = image[i];
    EXPECT_EQ(expected, RecordOf(p)) << what << ": bytes that changed: " << ::testing::PrintToString(Differences(before, RecordOf(p)));
}

unsigned ReadWord(IDevMode* p, int nId, unsigned* pnResult)
{
    WORD w[2] = { 0xEEEE, 0xEEEE };
    *pnResult = p->GetFeatureData(static_cast<CapabilityType>(nId), w, 2);
    return w[0];
}

} // namespace

TEST_P(FeatureOffsets, EachValueAtItsFieldAndWidth)
{
    for (const Golden& row : Rows()) {
        std::string what = std::string(Name(GetParam())) + " feature " + std::to_string(row.nId);
        OwnedDevMode p = New(GetParam(), &m_config);
        Mark(p.get(), row.nOffset, row.nWidth);
        Bytes image = row.nWidth == 1 ? Bytes{ 0x34 } : row.nWidth == 2 ? Bytes{ 0x34, 0x12 } : Bytes{ 0x34, 0x12, 0, 0 };
        ExpectWrite(p.get(), row.nId, 0x1234, row.nOffset, image, what);
        unsigned nResult = 0;
        EXPECT_EQ(row.nWidth == 1 ? 0x34u : 0x1234u, ReadWord(p.get(), row.nId, &nResult)) << what;
        EXPECT_EQ(2u, nResult) << what;
    }
}

TEST_P(FeatureOffsets, ValuesThatTheRecordConverts)
{
    struct Converted
    {
        Type type;
        int nId;
        unsigned nValue;
        size_t nOffset;
        Bytes image;        // over the 0xA5 marks
        unsigned nBack;     // read back
    };
    const Converted rows[] = {
        // TrueTypeMode: the PostScript core keeps the value minus 3.
        { kPs, 100, 0x1234, kCore + 128, { 0x31, 0x12, 0, 0 }, 0x1234 },
        { kPs, 100, 1, kCore + 128, { 0xFE, 0xFF, 0xFF, 0xFF }, 1 },
        // ErrorHandler and NegativeOutput: bits 0x2 and 0x10 of the PostScript dwFlags.
        { kPs, 112, 0x1234, kCore + 4, { 0xA7, 0xA5, 0xA5, 0xA5 }, 1 },
        { kPs, 112, 0, kCore + 4, { 0xA5, 0xA5, 0xA5, 0xA5 }, 0 },
        { kPs, 113, 7, kCore + 4, { 0xB5, 0xA5, 0xA5, 0xA5 }, 1 },
        // PrintOptimizations: bit 0x2 of the Unidrv dwFlags, set while the value is 0.
        { kPcl, 141, 0, kCore + 16, { 0xA7, 0xA5, 0xA5, 0xA5 }, 0 },
        { kPcl, 141, 0x1234, kCore + 16, { 0xA5, 0xA5, 0xA5, 0xA5 }, 1 },
        // GrayscaleEnhancement: the own driver's halftoning 4 or 0.
        { kUni, 26, 0x1234, kCore + 100, { 4, 0 }, 4 },
        { kUni, 26, 0, kCore + 100, { 0, 0 }, 0 },
    };
    for (const Converted& row : rows) {
        if (row.type != GetParam())
            continue;
        std::string what = std::string(Name(row.type)) + " feature " + std::to_string(row.nId) + " = " +
                           std::to_string(row.nValue);
        OwnedDevMode p = New(row.type, &m_config);
        Mark(p.get(), row.nOffset, row.image.size());
        ExpectWrite(p.get(), row.nId, row.nValue, row.nOffset, row.image, what);
        unsigned nResult = 0;
        EXPECT_EQ(row.nBack, ReadWord(p.get(), row.nId, &nResult)) << what;
        EXPECT_EQ(2u, nResult) << what;
    }
    // Setting a flag and clearing it again leaves every other bit of dwFlags.
    if (GetParam() == kPs) {
        OwnedDevMode p = New(kPs, &m_config);
        BYTE* pFlags = reinterpret_cast<BYTE*>(p->GetDevModePtr()) + kCore + 4;
        const BYTE flags[4] = { 0xFD, 0xEF, 0xFF, 0xFF };
        std::memcpy(pFlags, flags, 4);
        Bytes before = RecordOf(p.get());
        WORD w = 1;
        p->SetFeatureData(ctErrorHandler, &w, 2);
        EXPECT_EQ(0xFF, pFlags[0]);
        w = 0;
        p->SetFeatureData(ctErrorHandler, &w, 2);
        EXPECT_EQ(before, RecordOf(p.get()));
    }
}

TEST_P(FeatureOffsets, FeaturesTheClassDoesNotKeep)
{
    const int* pFirst = GetParam() == kPs ? kPsNone : GetParam() == kPcl ? kPclNone : kUniNone;
    size_t n = GetParam() == kPs ? std::size(kPsNone) : GetParam() == kPcl ? std::size(kPclNone) : std::size(kUniNone);
    OwnedDevMode p = New(GetParam(), &m_config);
    Bytes before = RecordOf(p.get());
    for (size_t i = 0; i < n; ++i) {
        BYTE block[64];
        std::memset(block, 0x5A, sizeof block);
        CapabilityType id = static_cast<CapabilityType>(pFirst[i]);
        EXPECT_EQ(0u, p->SetFeatureData(id, block, sizeof block)) << Name(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0u, p->GetFeatureData(id, block, sizeof block)) << Name(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0u, p->GetFeatureData(id, nullptr, 0)) << Name(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0x5A, block[0]) << Name(GetParam()) << " " << pFirst[i];
    }
    EXPECT_EQ(before, RecordOf(p.get()));
}

namespace {

// The block size of every feature a class keeps, as the layouts give them; every other id
// answers 0.
std::map<int, unsigned> BlockSizes(Type type)
{
    std::map<int, unsigned> sizes;
    const Golden* pRows = type == kPs ? kPsGolden : type == kPcl ? kPclGolden : kUniGolden;
    size_t nRows = type == kPs ? std::size(kPsGolden) : type == kPcl ? std::size(kPclGolden) : std::size(kUniGolden);
    for (size_t i = 0; i < nRows; ++i)
        sizes[pRows[i].nId] = 2;
    if (type == kPs) {
        for (int id : { 100, 112, 113 })
            sizes[id] = 2;
    } else if (type == kPcl) {
        sizes[141] = 2;
    } else {
        sizes[26] = 2;
    }
    for (int id = 56; id <= 95; ++id)
        sizes[id] = 2;
    for (int id : { 10, 12, 39, 40, 101 })
        sizes[id] = 2;
    const std::pair<int, unsigned> blocks[] = {
        { 5, 14 },  { 6, 82 },   { 9, 4 },    { 13, 80 },   { 15, 4 },    { 16, 4 },   { 23, 4 },   { 24, 4 },
        { 28, 136 }, { 29, 30 }, { 30, 80 },  { 33, 12 },   { 34, 6 },    { 38, 72 },  { 47, 236 }, { 49, 4 },
        { 96, 4 },  { 99, 4 },   { 102, 594 }, { 121, 258 }, { 123, 4 },  { 129, 238 }, { 132, 34 }, { 133, 80 },
        { 139, 4 }, { 142, 64 },
    };
    for (const auto& block : blocks)
        sizes[block.first] = block.second;
    if (type != kPs) {
        sizes[35] = 522;
        sizes[36] = 524;
    }
    if (type != kPcl)
        sizes[136] = 2480;
    if (type == kPs)
        sizes[106] = 8;
    return sizes;
}

} // namespace

TEST_P(FeatureOffsets, SizeQueriesOfEveryId)
{
    std::map<int, unsigned> sizes = BlockSizes(GetParam());
    OwnedDevMode p = New(GetParam(), &m_config);
    Bytes before = RecordOf(p.get());
    BYTE small[1] = { 0x77 };
    for (int id = 0; id <= 260; ++id) {
        // The two tables beside the buffer take a block of any size (below).
        if (id == ctSubstitutionTable || id == ctAdvancedTrayOptions)
            continue;
        unsigned nWant = sizes.count(id) != 0 ? sizes[id] : 0;
        CapabilityType cap = static_cast<CapabilityType>(id);
        EXPECT_EQ(nWant, p->GetFeatureData(cap, nullptr, 0)) << Name(GetParam()) << " " << id;
        EXPECT_EQ(nWant, p->GetFeatureData(cap, small, 1)) << Name(GetParam()) << " " << id;
        // AvailableMemory takes only its 4-byte memory value.
        unsigned nWrite = GetParam() == kPs && id == 106 ? 4 : nWant;
        EXPECT_EQ(nWrite, p->SetFeatureData(cap, small, 1)) << Name(GetParam()) << " " << id;
        EXPECT_EQ(nWrite, p->SetFeatureData(cap, nullptr, 0)) << Name(GetParam()) << " " << id;
        EXPECT_EQ(0x77, small[0]) << Name(GetParam()) << " " << id;
    }
    EXPECT_EQ(before, RecordOf(p.get()));
    // The tables beside the buffer answer with their size once they hold one.
    BYTE table[24] = { 1, 0, 2, 0 };
    EXPECT_EQ(24u, p->SetFeatureData(ctAdvancedTrayOptions, table, sizeof table));
    EXPECT_EQ(24u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(GetParam() == kUni ? 0u : 24u, p->SetFeatureData(ctSubstitutionTable, table, sizeof table));
    EXPECT_EQ(GetParam() == kUni ? 0u : 24u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
}

TEST_P(FeatureOffsets, ReadOnlyObjectTakesNothing)
{
    OwnedDevMode p = New(GetParam(), &m_config);
    BYTE table[16] = { 3, 0 };
    ASSERT_EQ(16u, p->SetFeatureData(ctAdvancedTrayOptions, table, sizeof table));
    Bytes before = RecordOf(p.get());
    p->SetReadOnly(1);
    std::vector<BYTE> block(4096, 0x31);
    for (int id = 0; id <= 260; ++id) {
        CapabilityType cap = static_cast<CapabilityType>(id);
        EXPECT_EQ(0u, p->SetFeatureData(cap, block.data(), static_cast<unsigned>(block.size())))
            << Name(GetParam()) << " " << id;
        EXPECT_EQ(0u, p->SetFeatureData(cap, nullptr, 0)) << Name(GetParam()) << " " << id;
    }
    EXPECT_EQ(before, RecordOf(p.get()));
    // Reading is not refused, and the tray table was not freed.
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(238u, p->GetFeatureData(ctPrintMode, block.data(), 238));
}

INSTANTIATE_TEST_SUITE_P(ThreeTypes, FeatureOffsets, ::testing::Values(kUni, kPs, kPcl),
                         [](const ::testing::TestParamInfo<Type>& info) {
                             return std::string(info.param == kPs ? "PostScript" : info.param == kPcl ? "PCL" : "Own");
                         });
