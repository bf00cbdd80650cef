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
#include "GoldenOffsets.h"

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

typedef LayoutType Type;

OwnedDevMode New(Type type, IConfigurator* pConfig)
{
    return NewLayout(type, pConfig);
}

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
        return GetParam() == ltPs ? ps : GetParam() == ltPcl ? pcl : uni;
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
        std::string what = std::string(LayoutName(GetParam())) + " feature " + std::to_string(row.nId);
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
        { ltPs, 100, 0x1234, kCore + 128, { 0x31, 0x12, 0, 0 }, 0x1234 },
        { ltPs, 100, 1, kCore + 128, { 0xFE, 0xFF, 0xFF, 0xFF }, 1 },
        // ErrorHandler and NegativeOutput: bits 0x2 and 0x10 of the PostScript dwFlags.
        { ltPs, 112, 0x1234, kCore + 4, { 0xA7, 0xA5, 0xA5, 0xA5 }, 1 },
        { ltPs, 112, 0, kCore + 4, { 0xA5, 0xA5, 0xA5, 0xA5 }, 0 },
        { ltPs, 113, 7, kCore + 4, { 0xB5, 0xA5, 0xA5, 0xA5 }, 1 },
        // PrintOptimizations: bit 0x2 of the Unidrv dwFlags, set while the value is 0.
        { ltPcl, 141, 0, kCore + 16, { 0xA7, 0xA5, 0xA5, 0xA5 }, 0 },
        { ltPcl, 141, 0x1234, kCore + 16, { 0xA5, 0xA5, 0xA5, 0xA5 }, 1 },
        // GrayscaleEnhancement: the own driver's halftoning 4 or 0.
        { ltUni, 26, 0x1234, kCore + 100, { 4, 0 }, 4 },
        { ltUni, 26, 0, kCore + 100, { 0, 0 }, 0 },
    };
    for (const Converted& row : rows) {
        if (row.type != GetParam())
            continue;
        std::string what = std::string(LayoutName(row.type)) + " feature " + std::to_string(row.nId) + " = " +
                           std::to_string(row.nValue);
        OwnedDevMode p = New(row.type, &m_config);
        Mark(p.get(), row.nOffset, row.image.size());
        ExpectWrite(p.get(), row.nId, row.nValue, row.nOffset, row.image, what);
        unsigned nResult = 0;
        EXPECT_EQ(row.nBack, ReadWord(p.get(), row.nId, &nResult)) << what;
        EXPECT_EQ(2u, nResult) << what;
    }
    // Setting a flag and clearing it again leaves every other bit of dwFlags.
    if (GetParam() == ltPs) {
        OwnedDevMode p = New(ltPs, &m_config);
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
    const int* pFirst = GetParam() == ltPs ? kPsNone : GetParam() == ltPcl ? kPclNone : kUniNone;
    size_t n = GetParam() == ltPs ? std::size(kPsNone) : GetParam() == ltPcl ? std::size(kPclNone) : std::size(kUniNone);
    OwnedDevMode p = New(GetParam(), &m_config);
    Bytes before = RecordOf(p.get());
    for (size_t i = 0; i < n; ++i) {
        BYTE block[64];
        std::memset(block, 0x5A, sizeof block);
        CapabilityType id = static_cast<CapabilityType>(pFirst[i]);
        EXPECT_EQ(0u, p->SetFeatureData(id, block, sizeof block)) << LayoutName(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0u, p->GetFeatureData(id, block, sizeof block)) << LayoutName(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0u, p->GetFeatureData(id, nullptr, 0)) << LayoutName(GetParam()) << " " << pFirst[i];
        EXPECT_EQ(0x5A, block[0]) << LayoutName(GetParam()) << " " << pFirst[i];
    }
    EXPECT_EQ(before, RecordOf(p.get()));
}

namespace {

// The block size of every feature a class keeps, as the layouts give them; every other id
// answers 0.
std::map<int, unsigned> BlockSizes(Type type)
{
    std::map<int, unsigned> sizes;
    const Golden* pRows = type == ltPs ? kPsGolden : type == ltPcl ? kPclGolden : kUniGolden;
    size_t nRows = type == ltPs ? std::size(kPsGolden) : type == ltPcl ? std::size(kPclGolden) : std::size(kUniGolden);
    for (size_t i = 0; i < nRows; ++i)
        sizes[pRows[i].nId] = 2;
    if (type == ltPs) {
        for (int id : { 100, 112, 113 })
            sizes[id] = 2;
    } else if (type == ltPcl) {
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
    if (type != ltPs) {
        sizes[35] = 522;
        sizes[36] = 524;
    }
    if (type != ltPcl)
        sizes[136] = 2480;
    if (type == ltPs)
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
        EXPECT_EQ(nWant, p->GetFeatureData(cap, nullptr, 0)) << LayoutName(GetParam()) << " " << id;
        EXPECT_EQ(nWant, p->GetFeatureData(cap, small, 1)) << LayoutName(GetParam()) << " " << id;
        // AvailableMemory takes only its 4-byte memory value.
        unsigned nWrite = GetParam() == ltPs && id == 106 ? 4 : nWant;
        EXPECT_EQ(nWrite, p->SetFeatureData(cap, small, 1)) << LayoutName(GetParam()) << " " << id;
        EXPECT_EQ(nWrite, p->SetFeatureData(cap, nullptr, 0)) << LayoutName(GetParam()) << " " << id;
        EXPECT_EQ(0x77, small[0]) << LayoutName(GetParam()) << " " << id;
    }
    EXPECT_EQ(before, RecordOf(p.get()));
    // The tables beside the buffer answer with their size once they hold one.
    BYTE table[24] = { 1, 0, 2, 0 };
    EXPECT_EQ(24u, p->SetFeatureData(ctAdvancedTrayOptions, table, sizeof table));
    EXPECT_EQ(24u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(GetParam() == ltUni ? 0u : 24u, p->SetFeatureData(ctSubstitutionTable, table, sizeof table));
    EXPECT_EQ(GetParam() == ltUni ? 0u : 24u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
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
            << LayoutName(GetParam()) << " " << id;
        EXPECT_EQ(0u, p->SetFeatureData(cap, nullptr, 0)) << LayoutName(GetParam()) << " " << id;
    }
    EXPECT_EQ(before, RecordOf(p.get()));
    // Reading is not refused, and the tray table was not freed.
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(238u, p->GetFeatureData(ctPrintMode, block.data(), 238));
}

INSTANTIATE_TEST_SUITE_P(ThreeTypes, FeatureOffsets, ::testing::Values(ltUni, ltPs, ltPcl),
                         [](const ::testing::TestParamInfo<Type>& info) {
                             return std::string(info.param == ltPs ? "PostScript" : info.param == ltPcl ? "PCL" : "Own");
                         });
