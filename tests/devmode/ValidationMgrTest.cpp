// The validation manager's toolkit and the engine's tables: field resets from the
// previous state or the defaults, the paper moves, touches, notices, conflict marks and
// the caller's id lists.
#include "devmode/ValidationMgr.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// A manager over three map layouts: the object, the previous state and the defaults, and
// a touch object; all four outputs given.
class Manager : public ::testing::Test
{
protected:
    Manager()
        : m_pkg(Model("")), m_object(&m_pkg.Config()), m_previous(&m_pkg.Config()), m_defaults(&m_pkg.Config()),
          m_touch(&m_pkg.Config())
    {
        m_mgr.m_bFull = 1;
        m_mgr.m_pObject = &m_object;
        m_mgr.m_pPrevious = &m_previous;
        m_mgr.m_pDefault = &m_defaults;
        m_mgr.m_pTouch = &m_touch;
        m_mgr.m_pChanged = &m_changed;
        m_mgr.m_pResetIds = &m_resets;
        m_mgr.m_pTouchedIds = &m_touched;
        m_mgr.m_pNotices = &m_notices;
        m_mgr.m_pConfigurator = &m_pkg.Config();
    }

    // The same block in the object, the touch object (its copy), the previous state and
    // the defaults, each with its own bytes.
    void Everywhere(int id, size_t cb)
    {
        m_object.PutBytes(id, Counting(cb, 0x10));
        m_touch.PutBytes(id, Counting(cb, 0x10));
        m_previous.PutBytes(id, Counting(cb, 0x80));
        m_defaults.PutBytes(id, Counting(cb, 0xC0));
    }

    FactPackage m_pkg;
    MapLayout m_object;
    MapLayout m_previous;
    MapLayout m_defaults;
    MapLayout m_touch;
    CValueList m_changed, m_resets, m_touched, m_notices;
    CDmValidationMgr m_mgr;
};

// An allocator of list storage that fails once told to.
class SwitchedAllocator : public IAllocator
{
public:
    void* Alloc(size_t nCount, size_t cb) override { return m_bFail ? nullptr : std::calloc(nCount, cb); }
    void* Realloc(void* p, size_t nCount, size_t cb) override
    {
        return m_bFail ? nullptr : std::realloc(p, nCount * cb);
    }
    void Free(void* p) override { std::free(p); }
    bool m_bFail = false;
};

} // namespace

TEST(ValidationTables, BlockFeatures)
{
    const int kExpected[kBlockFeatureCount][2] = {
        { 6, 80 },   { 35, 522 }, { 121, 258 }, { 102, 594 }, { 36, 524 },  { 132, 2 },  { 33, 12 },
        { 29, 6 },   { 49, 2 },   { 34, 6 },    { 38, 72 },   { 23, 4 },    { 24, 4 },   { 13, 80 },
        { 99, 4 },   { 96, 4 },   { 123, 2 },   { 47, 134 },  { 129, 134 }, { 9, 2 },    { 5, 12 },
        { 106, 4 },  { 133, 80 }, { 15, 4 },    { 16, 4 },    { 136, 2480 },
    };
    for (int i = 0; i < kBlockFeatureCount; ++i) {
        EXPECT_EQ(kExpected[i][0], g_BlockFeatures[i].id) << "row " << i;
        EXPECT_EQ(0, g_BlockFeatures[i].nOff) << "row " << i;
        EXPECT_EQ(kExpected[i][1], g_BlockFeatures[i].nSize) << "row " << i;
    }
}

TEST(ValidationTables, DriverDefaultFeatures)
{
    const int kExpected[kDriverDefaultCount] = { 118, 131, 106, 117, 116, 135, 17, 21,  22,  127, 27,
                                                 28,  108, 138, 110, 111, 32,  126, 53, 52,  33,  107,
                                                 41,  103, 115, 114, 128, 105, 109, 145, 146, 147, 150 };
    for (int i = 0; i < kDriverDefaultCount; ++i) {
        EXPECT_EQ(kExpected[i], g_DriverDefaultFeatures[i]) << "row " << i;
        EXPECT_TRUE(IsDriverDefaultFeature(static_cast<CapabilityType>(kExpected[i]))) << kExpected[i];
    }
    for (int id : { 0, 9, 11, 12, 15, 39, 40, 98, 104, 136, 142, 151, 215 })
        EXPECT_FALSE(IsDriverDefaultFeature(static_cast<CapabilityType>(id))) << id;
}

TEST(ValidationTables, ConflictFields)
{
    // Reason -> feature and offset of the field that caused it; 0 where it names none.
    const unsigned kExpected[78][2] = {
        { 0, 0 },   { 9, 0 },   { 9, 0 },   { 29, 0 },  { 29, 0 },  { 29, 0 },  { 0, 0 },   { 30, 0 },
        { 30, 0 },  { 34, 2 },  { 15, 0 },  { 16, 0 },  { 15, 2 },  { 13, 0 },  { 13, 2 },  { 38, 0 },
        { 30, 8 },  { 13, 8 },  { 40, 0 },  { 23, 2 },  { 24, 2 },  { 13, 4 },  { 39, 0 },  { 23, 0 },
        { 24, 0 },  { 13, 6 },  { 25, 0 },  { 25, 0 },  { 99, 0 },  { 100, 0 }, { 98, 0 },  { 40, 0 },
        { 17, 0 },  { 22, 0 },  { 126, 0 }, { 52, 0 },  { 32, 0 },  { 32, 0 },  { 145, 0 }, { 145, 0 },
        { 103, 0 }, { 146, 0 }, { 146, 0 }, { 0, 0 },   { 0, 0 },   { 36, 0 },  { 48, 0 },  { 0, 0 },
        { 0, 0 },   { 0, 0 },   { 0, 0 },   { 138, 0 }, { 137, 0 }, { 31, 0 },  { 96, 0 },  { 123, 0 },
        { 129, 0 }, { 47, 0 },  { 130, 0 }, { 133, 2 }, { 49, 2 },  { 0, 0 },   { 29, 12 }, { 51, 0 },
        { 125, 0 }, { 128, 0 }, { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },
        { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 21, 0 },
    };
    for (unsigned nReason = 1; nReason <= 77; ++nReason) {
        unsigned nId = 0xAAAA, nOff = 0xBBBB, nSize = 0xCCCC;
        unsigned nFound = ReasonToField(&nId, &nOff, &nSize, static_cast<int>(nReason) - 1);
        if (kExpected[nReason][0] == 0) {
            EXPECT_EQ(0u, nFound) << "reason " << nReason;
            EXPECT_EQ(0xAAAAu, nId) << "reason " << nReason << ": outputs untouched";
            EXPECT_EQ(0xBBBBu, nOff) << "reason " << nReason;
            EXPECT_EQ(0xCCCCu, nSize) << "reason " << nReason;
            continue;
        }
        EXPECT_EQ(1u, nFound) << "reason " << nReason;
        EXPECT_EQ(kExpected[nReason][0], nId) << "reason " << nReason;
        EXPECT_EQ(kExpected[nReason][1], nOff) << "reason " << nReason;
        EXPECT_EQ(2u, nSize) << "reason " << nReason;
    }
    for (int nIndex : { -1, 77, 78, 1000 }) {
        unsigned nId = 7;
        EXPECT_EQ(0u, ReasonToField(&nId, &nId, &nId, nIndex)) << nIndex;
        EXPECT_EQ(7u, nId);
    }
}

TEST(FeatureIdList, AnIdMovesToTheEnd)
{
    CValueList list;
    PutValues(list, { 5, 12, 7, 12 });
    AddFeatureId(&list, ctCollate);
    EXPECT_EQ((std::vector<unsigned>{ 5, 7, 12, 12 }), ValuesOf(list)) << "the first of two is moved";
    AddFeatureId(&list, ctCopies);
    EXPECT_EQ((std::vector<unsigned>{ 5, 7, 12, 12, 10 }), ValuesOf(list));
    AddFeatureId(nullptr, ctCopies);
}

TEST(FeatureIdList, GrowsByDoublingAndLeavesAnIdOutWhenItCannot)
{
    SwitchedAllocator allocator;
    CValueList list(&allocator);
    std::vector<int> capacities;
    for (int id = 1; id <= 5; ++id) {
        AddFeatureId(&list, static_cast<CapabilityType>(id));
        capacities.push_back(list.GetAllocSize());
    }
    EXPECT_EQ((std::vector<int>{ 1, 2, 4, 4, 8 }), capacities);
    for (int id = 6; id <= 8; ++id)
        AddFeatureId(&list, static_cast<CapabilityType>(id));
    ASSERT_EQ(8, list.GetAllocSize());
    allocator.m_bFail = true;
    AddFeatureId(&list, static_cast<CapabilityType>(9));
    EXPECT_EQ((std::vector<unsigned>{ 1, 2, 3, 4, 5, 6, 7, 8 }), ValuesOf(list)) << "no room: left out";
    AddFeatureId(&list, static_cast<CapabilityType>(3));
    EXPECT_EQ((std::vector<unsigned>{ 1, 2, 4, 5, 6, 7, 8, 3 }), ValuesOf(list)) << "its own room reused";
}

TEST_F(Manager, ResetFieldCopiesOnlyTheField)
{
    Everywhere(ctCoverPage, 80);
    EXPECT_EQ(1u, ResetField(&m_object, &m_previous, ctCoverPage, 4, 4));
    Bytes expected = Counting(80, 0x10);
    expected[4] = 0x84;
    expected[5] = 0x85;
    expected[6] = 0x86;
    expected[7] = 0x87;
    EXPECT_EQ(expected, m_object.m_blocks[ctCoverPage]);
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCoverPage, 4, 4)) << "equal now";
    EXPECT_EQ(Counting(80, 0x80), m_previous.m_blocks[ctCoverPage]) << "the source is only read";
}

TEST_F(Manager, ResetFieldChangesNothingWhereItCannot)
{
    Everywhere(ctCoverPage, 80);
    const struct
    {
        const char* pszWhat;
        int nOff;
        int nSize;
    } kFields[] = {
        { "past the block", 78, 4 }, { "before the block", -2, 4 }, { "empty", 4, 0 },
        { "negative size", 4, -2 },  { "beyond any block", 0x7FFFFFF0, 0x20 },
    };
    for (const auto& f : kFields) {
        EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCoverPage, f.nOff, f.nSize)) << f.pszWhat;
        EXPECT_EQ(Counting(80, 0x10), m_object.m_blocks[ctCoverPage]) << f.pszWhat;
    }
    EXPECT_EQ(0u, ResetField(&m_object, nullptr, ctCoverPage, 0, 2));
    EXPECT_EQ(0u, ResetField(nullptr, &m_previous, ctCoverPage, 0, 2));

    // No block in the target, none in the source, or one of another size.
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCollate, 0, 2));
    m_previous.Put(ctCollate, { 1 });
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCollate, 0, 2));
    EXPECT_EQ(0u, m_object.m_blocks.count(ctCollate));
    m_object.Put(ctCopies, { 3 });
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCopies, 0, 2));
    m_object.PutBytes(ctAdvancedTrayOptions, Counting(8, 0));
    m_previous.PutBytes(ctAdvancedTrayOptions, Counting(16, 0x40));
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctAdvancedTrayOptions, 0, 8));
    EXPECT_EQ(Counting(8, 0), m_object.m_blocks[ctAdvancedTrayOptions]);
    m_previous.PutBytes(ctAdvancedTrayOptions, Counting(8, 0x40));
    EXPECT_EQ(1u, ResetField(&m_object, &m_previous, ctAdvancedTrayOptions, 2, 2)) << "same size";

    // Without memory.
    {
        FailingAllocation failing;
        EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCoverPage, 0, 2));
    }
    EXPECT_EQ(Counting(80, 0x10), m_object.m_blocks[ctCoverPage]);
}

TEST_F(Manager, AWriteRefusedOrUndoneIsNoChange)
{
    Everywhere(ctCollate, 2);
    m_object.SetReadOnly(1);
    EXPECT_EQ(0u, ResetField(&m_object, &m_previous, ctCollate, 0, 2)) << "refused";
    m_object.SetReadOnly(0);

    // A layout that puts its own value back on every write of the feature.
    auto script = std::make_shared<Script>();
    ScriptedLayout normalising(&m_pkg.Config(), script);
    normalising.PutBytes(ctCollate, Counting(2, 0x10));
    script->sideWrites[ctCollate] = { ctCollate, Counting(2, 0x10) };
    EXPECT_EQ(0u, ResetField(&normalising, &m_previous, ctCollate, 0, 2));
    // One that writes something else again: still a change of the field.
    script->sideWrites[ctCollate] = { ctCollate, Counting(2, 0x55) };
    EXPECT_EQ(1u, ResetField(&normalising, &m_previous, ctCollate, 0, 2));
}

TEST_F(Manager, ResetReportsAndPropagates)
{
    Everywhere(ctCoverPage, 80);
    Everywhere(ctCollate, 2);
    PutValues(m_changed, { 13, 99 });
    LogCapture capture;
    EXPECT_EQ(1u, m_mgr.Reset(ctCoverPage, 6, 4, TRUE, FALSE));
    EXPECT_EQ(0u, m_mgr.Reset(ctCoverPage, 6, 4, TRUE, FALSE)) << "nothing left to change";
    EXPECT_EQ(1u, m_mgr.Reset(ctCollate, 0, 2, FALSE, TRUE));
    EXPECT_EQ(1u, m_mgr.m_bChanged);
    EXPECT_EQ((std::vector<std::wstring>{ L"CDmValidationMgr::Reset(CoverPage, nOff=6, nSize=4)",
                                          L"CDmValidationMgr::Reset(Collate, nOff=0, nSize=2)" }),
              Messages(capture));
    EXPECT_EQ((std::vector<unsigned>{ 99, 13, 136, 12 }), ValuesOf(m_changed)) << "CoverPage names SpecialPages";
    EXPECT_EQ((std::vector<unsigned>{ 13 }), ValuesOf(m_resets)) << "only a reset with propagation";
    EXPECT_EQ((std::vector<unsigned>{ 13 }), ValuesOf(m_touched));
    EXPECT_EQ(Counting(2, 0xC0), m_object.m_blocks[ctCollate]) << "from the defaults";

    Bytes touched = Counting(80, 0x10);
    for (int i = 6; i < 10; ++i)
        ++touched[i];
    EXPECT_EQ(touched, m_touch.m_blocks[ctCoverPage]);
}

TEST_F(Manager, OnlyAllFourOutputsPropagate)
{
    Everywhere(ctCollate, 2);
    m_mgr.m_bFull = 0;
    EXPECT_EQ(1u, m_mgr.Reset(ctCollate, 0, 2, TRUE, FALSE));
    EXPECT_EQ((std::vector<unsigned>{ 12 }), ValuesOf(m_changed));
    EXPECT_EQ(0, m_resets.GetSize());
    EXPECT_EQ(0, m_touched.GetSize());
    EXPECT_EQ(Counting(2, 0x10), m_touch.m_blocks[ctCollate]);
    m_mgr.AddNotice(18);
    EXPECT_EQ((std::vector<unsigned>{ 18 }), ValuesOf(m_notices)) << "notices need no touch object";
    m_mgr.m_pChanged = nullptr;
    m_object.Put(ctCollate, { 7 });
    EXPECT_EQ(1u, m_mgr.Reset(ctCollate, 0, 2, TRUE, FALSE)) << "no changed list";
}

TEST_F(Manager, TouchAddsOneInsideTheTouchBlock)
{
    m_touch.PutBytes(ctCoverPage, Bytes(80, 0xFF));
    m_touch.m_blocks[ctCoverPage][77] = 0x41;
    m_mgr.Touch(ctCoverPage, 77, 6, TRUE);
    Bytes expected(80, 0xFF);
    expected[77] = 0x42;
    expected[78] = 0x00;
    expected[79] = 0x00;
    EXPECT_EQ(expected, m_touch.m_blocks[ctCoverPage]) << "+1 modulo 256, the block's bytes only";
    m_mgr.Touch(ctCollate, 0, 2, TRUE);
    EXPECT_EQ(0u, m_touch.m_blocks.count(ctCollate)) << "no block: nothing marked";
    m_mgr.Touch(ctCopies, 0, 2, FALSE);
    m_mgr.Touch(ctCoverPage, -4, 6, TRUE);
    expected[0] = expected[1] = 0x00;
    EXPECT_EQ(expected, m_touch.m_blocks[ctCoverPage]);
    EXPECT_EQ((std::vector<unsigned>{ 12, 13 }), ValuesOf(m_touched)) << "but listed";

    m_mgr.m_bFull = 0;
    m_mgr.Touch(ctCoverPage, 0, 2, TRUE);
    EXPECT_EQ(expected, m_touch.m_blocks[ctCoverPage]);
    EXPECT_EQ((std::vector<unsigned>{ 12, 13 }), ValuesOf(m_touched));
}

TEST_F(Manager, TouchesOfThePaperFields)
{
    typedef std::vector<std::pair<int, unsigned>> Marks;   // feature and byte offset of each marked word
    const struct
    {
        const char* pszWhat;
        std::function<void(CDmValidationMgr&)> call;
        Marks marks;
    } kCases[] = {
        { "paper", [](CDmValidationMgr& m) { m.TouchPaper(FALSE); }, { { 38, 0 } } },
        { "scaled paper", [](CDmValidationMgr& m) { m.TouchPaper(TRUE); }, { { 30, 8 } } },
        { "cover size", [](CDmValidationMgr& m) { m.TouchCoverSize(TRUE, TRUE); }, { { 13, 8 } } },
        { "no cover size", [](CDmValidationMgr& m) { m.TouchCoverSize(FALSE, TRUE); }, { { 30, 8 } } },
        { "cover type", [](CDmValidationMgr& m) { m.TouchCoverType(TRUE); }, { { 13, 4 } } },
        { "no cover type", [](CDmValidationMgr& m) { m.TouchCoverType(FALSE); }, { { 40, 0 } } },
        { "last page type", [](CDmValidationMgr& m) { m.TouchPageType(ctLastPage, TRUE); }, { { 24, 2 } } },
        { "no page type", [](CDmValidationMgr& m) { m.TouchPageType(ctFirstPage, FALSE); }, { { 40, 0 } } },
        { "paper group",
          [](CDmValidationMgr& m) { m.TouchPaperGroup(TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE); },
          { { 38, 0 }, { 13, 8 }, { 40, 0 }, { 13, 4 }, { 23, 2 }, { 24, 2 } } },
        { "paper group, scaled, two flags",
          [](CDmValidationMgr& m) { m.TouchPaperGroup(TRUE, TRUE, FALSE, FALSE, FALSE, TRUE, FALSE); },
          { { 30, 8 }, { 23, 2 } } },
        { "paper group, no flag",
          [](CDmValidationMgr& m) { m.TouchPaperGroup(FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE); }, {} },
    };
    const int kIds[] = { 13, 23, 24, 30, 38, 40 };
    for (const auto& c : kCases) {
        m_touched.RemoveAll();
        for (int id : kIds)
            m_touch.PutBytes(id, Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0x20));
        c.call(m_mgr);
        std::map<int, Bytes> expected;
        std::vector<unsigned> listed;
        for (int id : kIds)
            expected[id] = Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0x20);
        for (const auto& mark : c.marks) {
            expected[mark.first][mark.second] = 0x21;
            expected[mark.first][mark.second + 1] = 0x21;
            listed.push_back(mark.first);
        }
        for (int id : kIds)
            EXPECT_EQ(expected[id], m_touch.m_blocks[id]) << c.pszWhat << ", feature " << id;
        // An id touched twice is listed once, at its last touch.
        std::vector<unsigned> once;
        for (unsigned id : listed) {
            once.erase(std::remove(once.begin(), once.end(), id), once.end());
            once.push_back(id);
        }
        EXPECT_EQ(once, ValuesOf(m_touched)) << c.pszWhat;
    }
}

TEST_F(Manager, ResetPaperMovesThePreviousPaperFirst)
{
    Bytes paper = Counting(72, 0x30);
    Bytes scaledPaper = Counting(72, 0x90);
    PutU16(paper, 0, 9);
    PutU16(scaledPaper, 0, 11);
    auto scaling = [](unsigned nType, const Bytes& p) {
        Bytes b(80, 0);
        PutU16(b, 0, nType);
        std::memcpy(b.data() + 8, p.data(), 72);
        return b;
    };
    for (BOOL bScaled : { FALSE, TRUE }) {
        // The previous state fits to paper 11; the object keeps other papers in both places.
        m_previous.PutBytes(ctPaperSize, paper);
        m_previous.PutBytes(ctScaling, scaling(0, scaledPaper));
        m_object.PutBytes(ctPaperSize, Counting(72, 0x00));
        m_object.PutBytes(ctScaling, scaling(1, Counting(72, 0x00)));
        m_touch.m_blocks = m_object.m_blocks;
        m_changed.RemoveAll();
        EXPECT_EQ(1u, m_mgr.ResetPaper(bScaled)) << bScaled;
        if (bScaled) {
            EXPECT_EQ(paper, m_previous.m_blocks[ctPaperSize]) << "the previous state was scaled: no move";
            EXPECT_EQ(scaling(1, scaledPaper), m_object.m_blocks[ctScaling]);
            EXPECT_EQ(Counting(72, 0x00), m_object.m_blocks[ctPaperSize]);
        } else {
            EXPECT_EQ(scaledPaper, m_previous.m_blocks[ctPaperSize]) << "its scaled paper moved to PaperSize";
            EXPECT_EQ(scaledPaper, m_object.m_blocks[ctPaperSize]);
            EXPECT_EQ(scaling(1, Counting(72, 0x00)), m_object.m_blocks[ctScaling]);
        }
        const int id = bScaled ? ctScaling : ctPaperSize;
        EXPECT_EQ(std::vector<unsigned>{ static_cast<unsigned>(id) }, ValuesOf(m_changed)) << bScaled;
        EXPECT_EQ(static_cast<unsigned>(id), ValuesOf(m_resets).back()) << bScaled;
        // All 72 bytes touched.
        Bytes& touched = m_touch.m_blocks[id];
        const size_t nOff = bScaled ? 8 : 0;
        for (size_t i = 0; i < 72; ++i)
            EXPECT_EQ(static_cast<unsigned char>(i + 1), touched[i + nOff]) << bScaled << " byte " << i;
        EXPECT_EQ(0u, m_mgr.ResetPaper(bScaled)) << "nothing left to change";
    }

    // A previous state that does not scale and is asked for the scaled place.
    m_previous.PutBytes(ctPaperSize, paper);
    m_previous.PutBytes(ctScaling, scaling(1, scaledPaper));
    m_object.PutBytes(ctScaling, scaling(1, Counting(72, 0x00)));
    EXPECT_EQ(1u, m_mgr.ResetPaper(TRUE));
    EXPECT_EQ(scaling(1, paper), m_previous.m_blocks[ctScaling]) << "its PaperSize moved into Scaling";
    EXPECT_EQ(scaling(1, paper), m_object.m_blocks[ctScaling]);
}

TEST_F(Manager, ResetPaperGroupResetsEachFlaggedField)
{
    const int kIds[] = { 13, 23, 24, 38, 40 };
    for (int id : kIds)
        Everywhere(id, MapLayout::BlockSize(static_cast<CapabilityType>(id)));
    EXPECT_EQ(0u, m_mgr.ResetPaperGroup(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE));
    EXPECT_EQ(1u, m_mgr.ResetPaperGroup(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE));
    EXPECT_EQ((std::vector<unsigned>{ 24 }), ValuesOf(m_changed));
    EXPECT_EQ(1u, m_mgr.ResetPaperGroup(TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE));
    EXPECT_EQ((std::vector<unsigned>{ 24, 38, 40, 13, 136, 23 }), ValuesOf(m_changed)) << "the cover type moved both";
    // The fields from the previous state, everything else as it was.
    auto expect = [&](int id, std::vector<std::pair<size_t, size_t>> fields) {
        Bytes b = Counting(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0x10);
        for (auto f : fields) {
            for (size_t i = f.first; i < f.first + f.second; ++i)
                b[i] = static_cast<unsigned char>(0x80 + i);
        }
        EXPECT_EQ(b, m_object.m_blocks[id]) << "feature " << id;
    };
    expect(38, { { 0, 72 } });
    expect(13, { { 4, 2 }, { 8, 72 } });   // the cover paper whole, and its type
    expect(40, { { 0, 2 } });
    expect(23, { { 2, 2 } });
    expect(24, { { 2, 2 } });
    EXPECT_EQ(0u, m_mgr.ResetPaperGroup(TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE)) << "all in place";
}

TEST_F(Manager, SetAndResetGoesThroughThePreviousState)
{
    Everywhere(ctQuality, 4);
    const unsigned char kValue[2] = { 0x34, 0x12 };
    EXPECT_EQ(1u, m_mgr.SetAndReset(ctQuality, 2, 2, kValue, TRUE));
    EXPECT_EQ((Bytes{ 0x10, 0x11, 0x34, 0x12 }), m_object.m_blocks[ctQuality]);
    EXPECT_EQ((Bytes{ 0x80, 0x81, 0x34, 0x12 }), m_previous.m_blocks[ctQuality]);
    EXPECT_EQ((std::vector<unsigned>{ 49 }), ValuesOf(m_resets));
    EXPECT_EQ(0u, m_mgr.SetAndReset(ctQuality, 2, 2, kValue, TRUE));
}

TEST_F(Manager, NoticesOnceEach)
{
    m_mgr.AddNotice(73);
    m_mgr.AddNotice(5);
    m_mgr.AddNotice(73);
    EXPECT_EQ((std::vector<unsigned>{ 73, 5 }), ValuesOf(m_notices));
    m_mgr.m_pNotices = nullptr;
    m_mgr.AddNotice(6);
}

TEST_F(Manager, ConflictsAreMarkedFromTheLastReasonToTheFirst)
{
    for (int id : { 9, 38, 96, 29 })
        m_touch.PutBytes(id, Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0));
    CSimpleArrayEx<FeatureReason> reasons;
    for (unsigned r : { 1u, 0u, 6u, 15u, 76u, 78u, 79u, 200u, 54u, 62u })
        reasons.Add(static_cast<FeatureReason>(r));
    m_mgr.MarkConflicts(reasons, FALSE);
    EXPECT_EQ(0, m_touched.GetSize());
    m_mgr.MarkConflicts(reasons, TRUE);
    EXPECT_EQ((std::vector<unsigned>{ 29, 96, 38, 9 }), ValuesOf(m_touched));
    EXPECT_EQ(10, reasons.GetSize()) << "the caller's list stays";
    EXPECT_EQ(1u, m_touch.m_blocks[29][12]);
    EXPECT_EQ(1u, m_touch.m_blocks[29][13]);
    EXPECT_EQ(0u, m_touch.m_blocks[29][0]);
    EXPECT_EQ(1u, m_touch.m_blocks[96][0]);
    EXPECT_EQ(1u, m_touch.m_blocks[38][1]);
    EXPECT_EQ(0u, m_touch.m_blocks[38][2]);

    m_touched.RemoveAll();
    m_mgr.m_bFull = 0;
    m_mgr.MarkConflicts(reasons, TRUE);
    EXPECT_EQ(0, m_touched.GetSize());
}
