// IDevMode::Validate: which features a pass puts back and from where, what the caller's
// lists and touch object receive, the result, status, trace and stamp, the validators'
// places; on scripted map layouts and on the three driver layouts.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Every feature the scripted cases visit is in the model; BlackOnly (8) is not.
const char kScriptedModel[] =
    "<Capability ID='Collate' VALUE='TRUE'/>"
    "<Capability ID='Copies' VALUE='TRUE'/>"
    "<Capability ID='JobTimeout' VALUE='TRUE'/>"
    "<Capability ID='ColorCopies' VALUE='TRUE'/>"
    "<Capability ID='OutputOption' VALUE='TRUE'/>"
    "<Capability ID='EcoPrintingConfirm' VALUE='TRUE'/>"
    "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>"
    "<Capability ID='CMS01' VALUE='TRUE'/>"
    "<Capability ID='Stapler' VALUE='TRUE'/>"
    "<Capability ID='Quality' VALUE='TRUE'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
    "<Capability ID='PaperSize' VALUE='TRUE'/>"
    "<Capability ID='CoverPage' VALUE='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'/>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>";

// The engine's own trace lines: its resets and its verdicts.
std::vector<std::wstring> EngineLines(LogCapture& capture)
{
    // A line is kept when rfind with start position 0 finds a prefix at index 0, which makes it a
    // starts-with test. Lines from other sources drop out, so the tests can compare the whole
    // list, its order and its length exactly.
    std::vector<std::wstring> out;
    for (const std::wstring& line : Messages(capture)) {
        if (line.rfind(L"CDmValidationMgr::", 0) == 0 || line.rfind(L"CDevMode::Validate(", 0) == 0)
            out.push_back(line);
    }
    return out;
}

// Start values for the counting blocks. At one offset the three sources always differ, even in the
// 72-byte paper: at offset 5 the object holds 0x15, the reference 0x85 and the defaults 0xC5. A
// single byte therefore tells where a field came from and whether it moved.
constexpr unsigned kObjectBytes = 0x10;
constexpr unsigned kReferenceBytes = 0x80;
constexpr unsigned kDefaultBytes = 0xC0;

// A scripted object with its reference, on the scripted model.
class Scripted : public ::testing::Test
{
protected:
    Scripted()
        : m_pkg(Model(kScriptedModel)), m_script(std::make_shared<Script>()), m_log(std::make_shared<TrialLog>()),
          m_object(&m_pkg.Config(), m_script, m_log), m_reference(&m_pkg.Config(), m_script, m_log)
    {
        // A repair that does not use the driver default takes its bytes from this object, so it
        // must be set before the first Validate.
        m_object.SetReference(&m_reference);
        m_pkg.Config().m_bEcoOptionsSet = true;
    }

    // The feature's block with other bytes in the object, the reference and the defaults.
    void Everywhere(int id)
    {
        // The size comes from the layout, so the same helper fills a one-word feature and the
        // 72-byte paper. Blocks shorter than the layout expects would leave part of a field
        // without a known source.
        size_t cb = MapLayout::BlockSize(static_cast<CapabilityType>(id));
        m_object.PutBytes(id, Counting(cb, kObjectBytes));
        m_reference.PutBytes(id, Counting(cb, kReferenceBytes));
        m_script->defaults[id] = Counting(cb, kDefaultBytes);
    }

    // Passes all three further lists and the touch object, the combination under which resets and
    // touches are recorded. m_changed keeps its entries from call to call, so a test that counts
    // them has to empty it in between.
    unsigned Validate(unsigned nTrigger = 0, void* pContext = nullptr)
    {
        return m_object.Validate(&m_changed, &m_resets, &m_touched, &m_notices, &m_touch, nTrigger, pContext);
    }

    // Members are constructed in this order and the layouts below take the address of this
    // package's configuration as well as the script and the log. The package, script and log
    // therefore have to stay declared ahead of them.
    FactPackage m_pkg;
    std::shared_ptr<Script> m_script;
    std::shared_ptr<TrialLog> m_log;
    // The pass's own resets: the validators only record their places here.
    WatchedLayout m_object;
    ScriptedLayout m_reference;
    // Built without the trial log, so it does not count in nAlive. The resting count of 2 in the
    // tests is m_object and m_reference.
    ScriptedLayout m_touch{ &m_pkg.Config(), m_script };
    CValueList m_changed, m_resets, m_touched, m_notices;
};

} // namespace

// Each row makes one feature unusable and compares its whole block afterwards. That checks the
// chosen source and also that bytes outside the span put back are left alone.
TEST_F(Scripted, WhereEachUnusableFeatureGoesBack)
{
    enum Source
    {
        kKept,
        kReference,
        kDefault,
    };
    // The rows pair up to show what a lock (reason 76) changes: JobTimeout goes to its default for
    // reason 33 but to the reference for 76, and ColorCopies is left to its validator for 2 but
    // goes to the reference for 76. EcoPrintingPreview stays even when locked.
    const struct
    {
        const char* pszWhat;
        int id;
        // 3 is a feature in charge with something against it, 4 one that is not in charge. State 4
        // leads to a reset even with an empty reason list.
        unsigned nState;
        // The combination counts, not just the presence of a reason. 79 alone keeps Collate, while
        // 79 with 45 resets it; 76 alone resets the option slot, while 76 with 1 keeps it.
        std::vector<unsigned> reasons;
        Source source;
        int nOff;   // the field put back
        int nSize;
        // Left out in most rows, which makes it empty. Quality with reason 60 goes to the default
        // when it is listed here and to the reference when it is not; a lock overrides the list.
        std::vector<int> ecoOptions;
    } kCases[] = {
        { "plain one-word feature", ctCollate, 3, { 45 }, kReference, 0, 2 },
        { "not in charge, no reason", ctCollate, 4, {}, kReference, 0, 2 },
        { "several reasons, one of them eco printing", ctCollate, 3, { 79, 45 }, kReference, 0, 2 },
        { "emulation alone", ctCollate, 3, { 77 }, kKept },
        { "read-only alone", ctCollate, 3, { 78 }, kKept },
        { "eco printing alone", ctCollate, 3, { 79 }, kKept },
        { "a feature the model does not offer", ctBlackOnly, 3, { 1 }, kKept },
        { "driver default", ctJobTimeout, 3, { 33 }, kDefault, 0, 2 },
        { "driver default, locked", ctJobTimeout, 3, { 76 }, kReference, 0, 2 },
        { "ColorCopies is its validator's", ctColorCopies, 3, { 2 }, kKept },
        { "ColorCopies locked", ctColorCopies, 3, { 76 }, kReference, 0, 2 },
        { "OutputOption is its validator's", ctOutputOption, 3, { 8 }, kKept },
        { "OutputOption locked", ctOutputOption, 3, { 76 }, kReference, 0, 2 },
        { "EcoPrintingConfirm is its validator's", ctEcoPrintingConfirm, 3, { 68 }, kKept },
        { "EcoPrintingConfirm locked: a driver default, yet the reference", ctEcoPrintingConfirm, 3, { 76 },
          kReference, 0, 2 },
        { "EcoPrintingPreview never", ctEcoPrintingPreview, 3, { 76 }, kKept },
        { "option slot not locked", ctCMS01, 3, { 1 }, kKept },
        { "option slot locked among others", ctCMS01, 3, { 76, 1 }, kKept },
        { "option slot locked", ctCMS01, 3, { 76 }, kReference, 0, 2 },
        { "block feature", ctStapler, 3, { 63 }, kReference, 0, 4 },
        { "block feature, span of its own", ctLayoutOptions, 3, { 9 }, kReference, 0, 6 },
        { "the paper", ctPaperSize, 3, { 5 }, kReference, 0, 72 },
        { "eco option", ctQuality, 3, { 60 }, kDefault, 0, 2, { ctQuality } },
        { "eco option, locked", ctQuality, 3, { 76 }, kReference, 0, 2, { ctQuality } },
        { "not an eco option", ctQuality, 3, { 60 }, kReference, 0, 2 },
    };
    for (const auto& c : kCases) {
        // One fixture serves all rows, so states, blocks and defaults of the previous row have to
        // go. Otherwise an earlier feature would still be unusable and add its own entry to
        // m_changed.
        m_script->states.clear();
        m_object.m_blocks.clear();
        m_reference.m_blocks.clear();
        m_script->defaults.clear();
        m_pkg.Config().m_ecoOptions = c.ecoOptions;
        Everywhere(c.id);
        ScriptState(*m_script, c.id, c.nState, c.reasons);
        Validate();
        const size_t cb = MapLayout::BlockSize(static_cast<CapabilityType>(c.id));
        // Starts from the object's own bytes and overwrites just the span put back. For Stapler
        // with span 0 to 3 the result begins 0x80, 0x81, 0x82, 0x83, and anything after that would
        // keep the object's values.
        Bytes expected = Counting(cb, kObjectBytes);
        if (c.source != kKept) {
            const unsigned nFirst = c.source == kReference ? kReferenceBytes : kDefaultBytes;
            for (int i = c.nOff; i < c.nOff + c.nSize; ++i)
                expected[i] = static_cast<unsigned char>(nFirst + i);
        }
        EXPECT_EQ(expected, m_object.m_blocks[c.id]) << c.pszWhat;
        // A kept feature must not be reported either, so the count is checked along with the
        // bytes.
        EXPECT_EQ(c.source == kKept ? 0 : 1, m_changed.GetSize()) << c.pszWhat;
        // Validate adds to the caller's list without emptying it; without this the next row would
        // count this row's entry too.
        m_changed.RemoveAll();
    }
}

// A duplex setting stays when four things hold together: the feature is the one in charge, it is
// not locked, the driver type is not 2, and a special page type or source is set. The rows that
// expect a reset each break one of these.
TEST_F(Scripted, TheDuplexSettingThatSpecialPagesRelyOnStays)
{
    const struct
    {
        const char* pszWhat;
        int id;
        // Selects which duplex feature is in charge: 1 goes with Duplex, 0 with DuplexManual. The
        // last two rows pair a feature with the opposite value and state 4, and the special pages
        // no longer protect it.
        unsigned nDuplexUnit;
        unsigned nState;
        std::vector<unsigned> reasons;
        // 1500 and 1502 are the words that protect the setting. 1504, the word right after them,
        // is there to show that the check does not reach further.
        unsigned nSpecialOffset;   // the word of the special pages set, 0 for none
        unsigned nDriverType;
        bool bReset;
    } kCases[] = {
        { "in charge, a page type set", ctDuplex, 1, 3, { 18 }, 1500, 0, false },
        { "in charge, a page source set", ctDuplex, 1, 3, { 18 }, 1502, 1, false },
        { "in charge, no special page", ctDuplex, 1, 3, { 18 }, 0, 0, true },
        { "in charge, another word set", ctDuplex, 1, 3, { 18 }, 1504, 0, true },
        { "in charge but locked", ctDuplex, 1, 3, { 76 }, 1500, 0, true },
        { "in charge, PCL plug-in", ctDuplex, 1, 3, { 18 }, 1500, 2, true },
        { "manual duplex in charge", ctDuplexManual, 0, 3, { 43 }, 1502, 0, false },
        { "manual duplex not in charge", ctDuplexManual, 1, 4, {}, 1502, 0, true },
        { "the unit's duplex not in charge", ctDuplex, 0, 4, {}, 1500, 0, true },
    };
    for (const auto& c : kCases) {
        m_script->states.clear();
        m_object.m_blocks.clear();
        m_reference.m_blocks.clear();
        m_pkg.Config().m_nDriverType = c.nDriverType;
        Everywhere(c.id);
        // Has to follow the clearing of the blocks above, which would remove it again.
        m_object.Put(ctDuplexUnit, { c.nDuplexUnit });
        // 0x0101 makes both bytes of the word non-zero, so the word counts as set whichever byte
        // is looked at.
        if (c.nSpecialOffset != 0)
            m_object.PutWord(ctSpecialPages, c.nSpecialOffset, 0x0101);
        ScriptState(*m_script, c.id, c.nState, c.reasons);
        Validate();
        // A reset replaces all four bytes of the block, a protected setting keeps all four, so no
        // mixed result passes.
        Bytes expected = c.bReset ? Counting(4, kReferenceBytes) : Counting(4, kObjectBytes);
        EXPECT_EQ(expected, m_object.m_blocks[c.id]) << c.pszWhat;
    }
}

// Runs one repair of two features with every output already holding something, to tell the list
// that is kept from those that are emptied and to fix the order of the entries.
TEST_F(Scripted, OutputsOfARepair)
{
    Everywhere(ctCollate);
    Everywhere(ctCoverPage);
    // These are the features the reasons below point to as conflicts. Filling them with 0xFF makes
    // the later mark of one more per byte wrap around to 0.
    for (int id : { 9, 38, 96, 99 }) {
        m_object.PutBytes(id, Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0xFF));
        m_reference.PutBytes(id, Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0xFF));
    }
    // Each reason names one conflicting feature: 1 leads to 9, 15 to 38 and 54 to 96. Read from
    // the last reason back, Collate contributes 12, 96, 38, 9 to the touched list; CoverPage with
    // reason 28 contributes 13, 99.
    ScriptState(*m_script, ctCollate, 3, { 1, 15, 54 });
    ScriptState(*m_script, ctCoverPage, 3, { 28 });
    // 13 is CoverPage, which is about to be reset, and 40 is not involved. The old 13 is dropped
    // and added again at its new place, so 13, 40 becomes 40, 12, 13, followed by 136 for
    // SpecialPages.
    PutValues(m_changed, { 13, 40 });
    PutValues(m_resets, { 1 });
    PutValues(m_touched, { 2 });
    PutValues(m_notices, { 77 });
    // Leftover content that must vanish: the final comparison covers the whole map, and the object
    // has no Copies block.
    m_touch.Put(ctCopies, { 9 });
    // Taken before the call, because the touch object shows the state ahead of the repair, while
    // m_object holds the repaired bytes afterwards.
    const std::map<int, Bytes> before = m_object.m_blocks;

    // The result is 1 although two features were reset; it says that something changed, not how
    // much.
    EXPECT_EQ(1u, Validate());
    EXPECT_EQ((std::vector<unsigned>{ 40, 12, 13, 136 }), ValuesOf(m_changed))
        << "kept, moved to its last change, CoverPage names SpecialPages";
    EXPECT_EQ((std::vector<unsigned>{ 12, 13 }), ValuesOf(m_resets));
    EXPECT_EQ((std::vector<unsigned>{ 12, 96, 38, 9, 13, 99 }), ValuesOf(m_touched))
        << "each reset, then its conflicts from the last reason to the first";
    EXPECT_EQ(0, m_notices.GetSize());

    // The touch object: a copy of the object before the repair, each touched byte + 1.
    std::map<int, Bytes> touched = before;
    // Feature, then offset and size of the span marked. Collate's 0x10, 0x11 become 0x11, 0x12,
    // and CoverPage is marked over its 80 bytes. The conflicts are marked although the repair does
    // not change them.
    for (auto& field : std::vector<std::pair<int, std::pair<int, int>>>{
             { 12, { 0, 2 } }, { 96, { 0, 2 } }, { 38, { 0, 2 } }, { 9, { 0, 2 } }, { 13, { 0, 80 } }, { 99, { 0, 2 } } }) {
        for (int i = field.second.first; i < field.second.first + field.second.second; ++i)
            ++touched[field.first][i];
    }
    EXPECT_EQ(touched, m_touch.m_blocks);
    EXPECT_EQ(0x00, m_touch.m_blocks[9][0]) << "0xFF + 1 is 0";
}

// Leaves out one of resets, touched, notices and touch object in turn. The repair and m_changed
// work as before, but the lists that are given come back empty and the touch object stays an
// unmarked copy.
TEST_F(Scripted, OnlyAllFourOutputsReceiveResetsAndTouches)
{
    for (int nMissing = 0; nMissing < 4; ++nMissing) {
        m_object.m_blocks.clear();
        Everywhere(ctCollate);
        // A feature the repair has nothing to do with; finding it in the touch object shows that
        // the whole object was copied and not just the reset feature.
        m_object.Put(ctColorMode, { 1 });
        ScriptState(*m_script, ctCollate, 3, { 1 });
        m_changed.RemoveAll();
        PutValues(m_resets, { 1 });
        PutValues(m_touched, { 2 });
        PutValues(m_notices, { 3 });
        m_touch.m_blocks.clear();
        EXPECT_EQ(1u, m_object.Validate(&m_changed, nMissing == 0 ? nullptr : &m_resets,
                                        nMissing == 1 ? nullptr : &m_touched, nMissing == 2 ? nullptr : &m_notices,
                                        nMissing == 3 ? nullptr : &m_touch, 0, nullptr))
            << nMissing;
        EXPECT_EQ(std::vector<unsigned>{ 12 }, ValuesOf(m_changed)) << nMissing;
        // The list that was not passed still has its one old entry, while a passed list is emptied
        // and stays empty because the set is incomplete.
        EXPECT_EQ(nMissing == 0 ? 1 : 0, m_resets.GetSize()) << nMissing;
        EXPECT_EQ(nMissing == 1 ? 1 : 0, m_touched.GetSize()) << nMissing;
        EXPECT_EQ(nMissing == 2 ? 1 : 0, m_notices.GetSize()) << nMissing << ": emptied when given";
        if (nMissing != 3) {
            EXPECT_EQ(Counting(2, kObjectBytes), m_touch.m_blocks[ctCollate]) << nMissing << ": a copy, no marks";
            EXPECT_EQ(Words({ 1, 0 }), m_touch.m_blocks[ctColorMode]) << nMissing;
        }
    }
}

// Passing the object or its reference as touch object counts as passing none. Copying into the
// reference would overwrite the values the repair needs, and Collate would then get its own 0x10,
// 0x11 back.
TEST_F(Scripted, TheTouchObjectIsNeverTheObjectOrItsReference)
{
    Everywhere(ctCollate);
    ScriptState(*m_script, ctCollate, 3, { 45 });
    EXPECT_EQ(1u, m_object.Validate(&m_changed, &m_resets, &m_touched, &m_notices, &m_reference, 0, nullptr));
    EXPECT_EQ(Counting(2, kReferenceBytes), m_reference.m_blocks[ctCollate]) << "the reference stays";
    EXPECT_EQ(0, m_resets.GetSize()) << "as without a touch object";
    // The first call repaired Collate, so the object's bytes are put back to make the second
    // repair visible. A mark on the object itself would show as 0x81, 0x82 instead of 0x80, 0x81.
    m_object.PutBytes(ctCollate, Counting(2, kObjectBytes));
    EXPECT_EQ(1u, m_object.Validate(&m_changed, &m_resets, &m_touched, &m_notices, &m_object, 0, nullptr));
    EXPECT_EQ(Counting(2, kReferenceBytes), m_object.m_blocks[ctCollate]) << "repaired, unmarked";
    EXPECT_EQ(0, m_touched.GetSize());
}

// Takes one object through the three outcomes: nothing to do, repaired, and stopped at the pass
// limit. The result is 1 for both of the latter; the status tells them apart, 5023 against 1003.
TEST_F(Scripted, ResultStatusTraceAndStamp)
{
    m_object.Put(ctCopies, { 5 });
    // Nothing unusable.
    {
        LogCapture capture;
        EXPECT_EQ(0u, Validate());
        EXPECT_EQ(0u, m_object.GetStatus());
        EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::Validate(0x" + Hex(m_object.GetDevModePtr()) +
                                             L") - nothing to validate." },
                  EngineLines(capture));
        // The stamp is renewed even when nothing needed repair.
        EXPECT_EQ(m_object.ComputeCRC(), m_object.GetCRC());
        EXPECT_EQ(2, m_log->nAlive) << "the clones released";
    }
    // One repair: a second pass finds nothing.
    Everywhere(ctCollate);
    ScriptState(*m_script, ctCollate, 3, { 45 });
    m_script->stateCalls.clear();
    {
        LogCapture capture;
        // Zeroes the stamp so that the match further down can come from nothing but this call.
        m_object.SetCRC(0);
        EXPECT_EQ(1u, Validate());
        EXPECT_EQ(5023u, m_object.GetStatus());
        EXPECT_EQ((std::vector<std::wstring>{ L"CDmValidationMgr::Reset(Collate, nOff=0, nSize=2)",
                                              L"CDevMode::Validate(0x" + Hex(m_object.GetDevModePtr()) +
                                                  L") - some constrained fields have been validated (validation "
                                                  L"cycles: 2)." }),
                  EngineLines(capture));
        EXPECT_EQ(m_object.ComputeCRC(), m_object.GetCRC());
        // One query finds Collate unusable, the other belongs to the pass that confirms the
        // repair. A pass that resets something is followed by another.
        EXPECT_EQ(2, m_script->stateCalls[ctCollate]);
    }
    // Two features whose writes undo each other: nine passes, then the limit.
    m_script->stateCalls.clear();
    // Collate still holds the repaired bytes from the step above while Copies is spoiled afresh.
    // The first pass therefore resets just Copies, whose side write spoils Collate; from then on
    // each pass resets both.
    Everywhere(ctCopies);
    ScriptState(*m_script, ctCopies, 3, { 45 });
    m_script->sideWrites[ctCollate] = { ctCopies, Counting(2, 0x44) };
    m_script->sideWrites[ctCopies] = { ctCollate, Counting(2, 0x44) };
    {
        LogCapture capture;
        m_object.SetCRC(0);
        EXPECT_EQ(1u, Validate());
        EXPECT_EQ(1003u, m_object.GetStatus());
        std::vector<std::wstring> lines = EngineLines(capture);
        // 18 lines in all: one reset in the first pass, sixteen in the eight passes after it, and
        // the closing verdict. That verdict reports 10 cycles although nine passes ran.
        EXPECT_EQ(1u + 8u * 2u + 1u, lines.size()) << "one reset in the first pass, two in each other";
        EXPECT_EQ(L"CDevMode::Validate(0x" + Hex(m_object.GetDevModePtr()) +
                      L") - some constrained fields have been validated (validation cycles: 10).",
                  lines.back());
        EXPECT_EQ(9, m_script->stateCalls[ctCollate]) << "nine passes exactly";
        EXPECT_EQ(m_object.ComputeCRC(), m_object.GetCRC());
    }
    EXPECT_EQ(2, m_log->nAlive) << "the clones released";
}

// Validate works with clones for the previous state and for the defaults. When either cannot be
// made it gives up before touching anything, but it still clears the status.
TEST_F(Scripted, NoValidationStateChangesNothing)
{
    Everywhere(ctCollate);
    ScriptState(*m_script, ctCollate, 3, { 45 });
    // A successful repair first leaves status 5023, so the 0 expected after each failure shows
    // that the status was cleared and not merely never set.
    EXPECT_EQ(1u, Validate());
    ASSERT_EQ(5023u, m_object.GetStatus());
    for (bool bPrevious : { true, false }) {
        // Exactly one of the two clones fails in each round, so each failure path is taken by
        // itself.
        m_script->bFailPreviousClone = bPrevious;
        m_script->bFailDefaultClone = !bPrevious;
        m_object.PutBytes(ctCollate, Counting(2, kObjectBytes));
        // A recognisable stamp, together with the 7 in m_changed below, shows that the failed call
        // wrote neither.
        m_object.SetCRC(0x1234);
        PutValues(m_changed, { 7 });
        LogCapture capture;
        EXPECT_EQ(0u, Validate()) << bPrevious;
        EXPECT_EQ(0u, m_object.GetStatus()) << bPrevious;
        EXPECT_EQ(0x1234u, m_object.GetCRC()) << bPrevious << ": not stamped";
        EXPECT_EQ(Counting(2, kObjectBytes), m_object.m_blocks[ctCollate]) << bPrevious;
        EXPECT_EQ(std::vector<unsigned>{ 7 }, ValuesOf(m_changed)) << bPrevious;
        EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::Validate(0x" + Hex(m_object.GetDevModePtr()) +
                                             L") - no validation state." },
                  EngineLines(capture))
            << bPrevious;
        // Whichever clone could be made must be released on the failure path as well.
        EXPECT_EQ(2, m_log->nAlive) << bPrevious << ": the clones released";
    }
}

TEST_F(Scripted, TheValidatorsRunInTheirPlacesWithWhatTheyReceive)
{
    auto watchedScript = m_script;
    WatchedLayout watched(&m_pkg.Config(), watchedScript, m_log);
    MapLayout context(&m_pkg.Config());
    // The places record their argument as an integer, so the context is expected as the address of
    // its IDevMode part.
    const uintptr_t nContext = reinterpret_cast<uintptr_t>(static_cast<IDevMode*>(&context));
    // The places that receive the trigger; those in the next array receive the context, and the
    // remaining ones are expected with 0.
    const int kTrigger[] = { 1, 3, 5, 6, 9, 21, 23 };
    const int kContext[] = { 2, 14 };
    auto expected = [&](unsigned nTrigger) {
        std::vector<std::pair<int, uintptr_t>> places;
        // Place 0 takes part for trigger 103 alone, which gives 26 places; the other triggers
        // start at 1 and give 25.
        for (int n = nTrigger == 103 ? 0 : 1; n <= 25; ++n) {
            uintptr_t arg = 0;
            if (std::find(std::begin(kTrigger), std::end(kTrigger), n) != std::end(kTrigger))
                arg = nTrigger;
            if (std::find(std::begin(kContext), std::end(kContext), n) != std::end(kContext))
                arg = nContext;
            places.emplace_back(n, arg);
        }
        return places;
    };
    for (unsigned nTrigger : { 103u, 11u, 0u }) {
        m_script->places.clear();
        // All outputs may be null. The result is 0 because the watched validators record their
        // calls and reset nothing.
        EXPECT_EQ(0u, watched.Validate(nullptr, nullptr, nullptr, nullptr, nullptr, nTrigger, &context));
        EXPECT_EQ(expected(nTrigger), m_script->places) << nTrigger;
    }

    // A validator's reset makes a second pass, which runs them all again.
    m_script->places.clear();
    watched.Put(ctCopies, { 4 });
    m_script->defaults[ctCopies] = Words({ 4 });
    // The hook runs in both passes. The first time it changes Copies from 4 to 1, which calls for
    // another pass; the second time the 1 is already there, so the passes end.
    m_script->hooks[7] = [](CDevMode*, CDmValidationMgr* pMgr) {
        const WORD nCopies = 1;
        pMgr->SetAndReset(ctCopies, 0, 2, &nCopies, TRUE);
    };
    EXPECT_EQ(1u, watched.Validate(nullptr, nullptr, nullptr, nullptr, nullptr, 11, &context));
    std::vector<std::pair<int, uintptr_t>> twice = expected(11);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(twice, m_script->places);
    EXPECT_EQ(1u, watched.Word(ctCopies));
}

// Putting the fitted paper back changes the previous state before copying from it. The comparison
// with the snapshot shows that this change stays out of the caller's reference.
TEST_F(Scripted, TheReferenceIsNeverWritten)
{
    WatchedLayout watched(&m_pkg.Config(), m_script, m_log);
    watched.SetReference(&m_reference);
    Bytes paper(72, 0);
    PutU16(paper, 0, 11);
    PutText(paper, 6, L"A5");
    m_reference.PutBytes(ctPaperSize, paper);
    // The first word differs from the object's 0 below on purpose: were the whole scaling block
    // copied, it would turn into 1.
    m_reference.Put(ctScaling, { 1, 100 });
    watched.PutBytes(ctPaperSize, Counting(72, 0));
    watched.Put(ctScaling, { 0, 100 });
    const std::map<int, Bytes> reference = m_reference.m_blocks;
    // A validator puts the fitted paper back: the previous state's paper moves first.
    m_script->hooks[7] = [](CDevMode*, CDmValidationMgr* pMgr) { pMgr->ResetPaper(TRUE); };
    EXPECT_EQ(1u, watched.Validate(&m_changed, &m_resets, &m_touched, &m_notices, &m_touch, 0, nullptr));
    EXPECT_EQ(reference, m_reference.m_blocks);
    // The fitted paper lies in the scaling block from byte 8 on. It must equal the reference's
    // PaperSize block, which shows that the paper was moved there before the reset read it.
    EXPECT_EQ(paper, Bytes(watched.m_blocks[ctScaling].begin() + 8, watched.m_blocks[ctScaling].end()));
    EXPECT_EQ(0u, watched.Word(ctScaling)) << "bytes 0-7 stay";
    EXPECT_EQ(100u, watched.Word(ctScaling, 2));
    EXPECT_EQ((std::vector<unsigned>{ 30 }), ValuesOf(m_changed));
}
