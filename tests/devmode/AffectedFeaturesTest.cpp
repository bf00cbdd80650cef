// IDevMode::GetAffectedFeatures: the direct consequences of one changed feature, applied
// to the object and listed, with the object before the change beside it.
#include "devmode/DevMode.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The expectations below lean on these items. Source 3 is TRAY1, the source that turns the page.
// Paper 20 is the one marked as an envelope, and type 6 is the envelope type. Type 0 stands first
// in its list, so it is the type taken when there is nothing better to go by.
const char kModel[] =
    "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='7'/><Item ID='TRAY1' VALUE='3'/>"
    "<Item VALUE='4'/></Items></Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item ID='ENVELOPE' VALUE='6'/>"
    "<Item VALUE='2'/></Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/><Item VALUE='20' ENVELOPE='TRUE'/>"
    "<Item VALUE='11'/></Items></Capability>"
    "<Capability ID='Scaling' VALUE='TRUE'/>"
    "<Capability ID='Stapler' VALUE='TRUE'/>"
    "<Capability ID='HolePunching' VALUE='TRUE'/>"
    "<Capability ID='PrintMode' VALUE='TRUE'/>";

// Tenths of a millimetre, length before width, in the order the fitted Scaling block is expected
// to hold them.
const unsigned kA5Length = 2100;
const unsigned kA5Width = 1480;

// Keeps two objects on one configurator and one script: m_object gets the change and m_before
// stands for the state beside it. A lock put into the script is therefore seen through either of
// them.
class Affected : public ::testing::Test
{
protected:
    Affected()
        : m_pkg(Model(kModel)), m_script(std::make_shared<Script>()), m_object(&m_pkg.Config(), m_script),
          m_before(&m_pkg.Config(), m_script)
    {
        m_pkg.Config().m_papers = { { 11, kA5Length, kA5Width, L"A5" } };
        m_pkg.Config().m_bEcoOptionsSet = true;
        // A leftover entry, so that a first call which leaves the list alone cannot pass for one
        // that emptied it.
        PutValues(m_out, { 99 });
    }

    // The list is not emptied here between calls, so each check of Out() also proves that the
    // method discarded the result of the call before.
    unsigned Affect(int id, IDevMode* pOther)
    {
        return m_object.GetAffectedFeatures(&m_out, static_cast<CapabilityType>(id), pOther);
    }
    std::vector<unsigned> Out() { return ValuesOf(m_out); }
    // Locks stay in the script until its states are cleared, which is why the table-driven tests
    // clear them at the start of each case.
    void Lock(int id) { ScriptState(*m_script, id, 3, { 76 }); }

    // The order matters: both layouts are built from the configurator inside m_pkg and from
    // m_script, so these two must be declared, and thus constructed, first.
    FactPackage m_pkg;
    std::shared_ptr<Script> m_script;
    ScriptedLayout m_object;
    ScriptedLayout m_before;
    CValueList m_out;
};

// An EcoPrinting block: the words given at their offsets, the rest zero.
Bytes EcoBlock(std::initializer_list<std::pair<unsigned, unsigned>> words)
{
    // Offsets count bytes, not words: { 38, 1 } fills bytes 38 and 39.
    Bytes b(64, 0);
    for (auto w : words)
        PutU16(b, w.first, w.second);
    return b;
}

} // namespace

TEST_F(Affected, OutOfRangeIdsAndNoList)
{
    // 142 is still answered in the tests below, so 143 is the first id past the end. 37 lies
    // inside the range and gets the same empty answer.
    for (unsigned id : { 143u, 200u, 0x8A5A0009u, 0xFFFFFFFFu, 37u }) {
        PutValues(m_out, { 5, 6 });
        EXPECT_EQ(0u, m_object.GetAffectedFeatures(&m_out, static_cast<CapabilityType>(id), &m_before)) << id;
        EXPECT_EQ(0, m_out.GetSize()) << id << ": emptied";
    }
    // Source 3 would normally turn the page and so write an Orientation block. None was put
    // beforehand, so the absence of that block shows that the rule did not run.
    m_object.Put(ctPaperSource, { 3 });
    EXPECT_EQ(0u, m_object.GetAffectedFeatures(nullptr, ctPaperSource, &m_before));
    EXPECT_EQ(0u, m_object.m_blocks.count(ctOrientation)) << "nothing applied without a list";
}

// Sets up a trigger for the other rules at once: an envelope paper, a stapler position unlike the
// hole punch's, a changed eco word and preview words. With no earlier object to compare with, none
// of them may list a feature or touch a block.
TEST_F(Affected, WithoutThePreviousStateOnlyTheTrayRuleApplies)
{
    m_object.Put(ctPaperSource, { 3 });
    m_object.Put(ctOrientation, { 1 });
    m_object.Put(ctPaperSize, { 20 });
    m_object.Put(ctStapler, { 1, 3 });
    m_object.Put(ctHolePunching, { 0, 0 });
    m_object.PutBytes(ctEcoPrinting, EcoBlock({ { 38, 1 } }));
    m_object.PutBytes(ctPreviewDevice, Words({ 1, 1 }));
    m_pkg.Config().m_ecoOptions = { ctColorMode };
    // A copy of all blocks, so that a write to any feature is noticed, not just one to the feature
    // asked about.
    const std::map<int, Bytes> blocks = m_object.m_blocks;
    for (int id : { 0, 142, 30, 38, 96, 123, 139 }) {
        PutValues(m_out, { 5 });
        EXPECT_EQ(0u, Affect(id, nullptr)) << id;
        EXPECT_EQ(0, m_out.GetSize()) << id;
        EXPECT_EQ(blocks, m_object.m_blocks) << id;
    }
    // Turning the page for source 3 needs only the current source and orientation, so it works
    // without the earlier object.
    EXPECT_EQ(1u, Affect(ctPaperSource, nullptr));
    EXPECT_EQ(std::vector<unsigned>{ 34 }, Out());
}

// These calls return 0 although they list features: the list names what differs, while the object
// itself is not changed by the rule.
TEST_F(Affected, EcoPrintingListsTheGovernedFeaturesThatChanged)
{
    // Every part that names a feature differs, and the poster words between them.
    m_object.PutBytes(ctEcoPrinting, EcoBlock({ { 0, 1 },
                                                { 4, 1 },
                                                { 8, 1 },
                                                { 16, 4 },
                                                { 20, 1 },
                                                { 38, 1 },
                                                { 40, 600 },
                                                { 42, 1 },
                                                { 44, 1 } }));
    m_before.PutBytes(ctEcoPrinting, EcoBlock({}));
    // The order of the list is the method's own. The second case configures toner saving before
    // colour and still gets 9, 98. Nor is it the order of the block, since 128, found at word 44,
    // comes before 98, found at word 42.
    const struct
    {
        std::vector<int> ecoOptions;
        std::vector<unsigned> out;
    } kCases[] = {
        { { ctDuplex, ctLayoutOptions, ctColorMode, ctQuality, ctSkipBlankPages, ctTonerSave },
          { 15, 29, 9, 49, 128, 98 } },
        { { ctTonerSave, ctColorMode }, { 9, 98 } },
        { {}, {} },
    };
    for (const auto& c : kCases) {
        m_pkg.Config().m_ecoOptions = c.ecoOptions;
        // Both ids lead to the same comparison of the eco blocks, so each must give the same list.
        for (int id : { 0, 142 }) {
            EXPECT_EQ(0u, Affect(id, &m_before)) << id;
            EXPECT_EQ(c.out, Out()) << id;
        }
    }

    // Each part alone.
    m_pkg.Config().m_ecoOptions = { ctDuplex, ctLayoutOptions, ctColorMode, ctQuality, ctSkipBlankPages, ctTonerSave };
    // Maps single words to features. Word 6 belongs to 15, words 8, 14, 20 and 34 to 29, and words
    // 38, 40, 42 and 44 to one feature each. Words 16 and 18 lie between parts of 29 and yet name
    // nothing, so that feature cannot be compared as one continuous range.
    const struct
    {
        unsigned nOffset;
        std::vector<unsigned> out;
    } kParts[] = {
        { 0, {} },  { 2, {} },          { 6, { 15 } }, { 8, { 29 } },   { 14, { 29 } },  { 16, {} },
        { 18, {} }, { 20, { 29 } },     { 34, { 29 } }, { 36, {} },     { 38, { 9 } },   { 40, { 49 } },
        { 42, { 98 } }, { 44, { 128 } }, { 46, {} },    { 62, {} },
    };
    for (const auto& part : kParts) {
        // 0x0101 makes both bytes of the word differ, so a part that covers only one of them is
        // noticed too. The block is replaced each time, which leaves one differing word against
        // the zeros in m_before.
        m_object.PutBytes(ctEcoPrinting, EcoBlock({ { part.nOffset, 0x0101 } }));
        EXPECT_EQ(0u, Affect(ctEcoPrinting, &m_before)) << part.nOffset;
        EXPECT_EQ(part.out, Out()) << "word at " << part.nOffset;
    }
}

// Two steps run in turn. Source 3 sets the orientation to 2, whatever the gate says. Then, if
// Scaling's gate is set, the tray table's entry for the source supplies a paper for Scaling and a
// paper type. In the fourth case both steps act, giving 34 for the orientation, 30 for the fitted
// Scaling and 40 for the type.
TEST_F(Affected, TheTrayRule)
{
    const struct
    {
        const char* pszWhat;
        unsigned nSource;
        unsigned nOrientation;
        unsigned nScalingGate;     // Scaling word 6
        // Four words: source, paper, paper type and one more that is 0 here. 0xFFFF as paper or
        // type means the entry names none, and the other one is still applied.
        std::vector<unsigned> tray;   // the tray table's entry
        std::vector<int> locked;
        unsigned nPaperType;
        // Tells whether the rule changed something, not how many features it listed: three entries
        // in the list still give 1.
        unsigned nResult;
        std::vector<unsigned> out;
        bool bFitted;   // Scaling fits to A5 afterwards
    } kCases[] = {
        { "first tray turns the page", 3, 1, 0, {}, {}, 0, 1, { 34 }, false },
        { "already turned", 3, 2, 0, {}, {}, 0, 0, {}, false },
        { "tray paper and type", 4, 1, 1, { 4, 11, 2, 0 }, {}, 0, 1, { 30, 40 }, true },
        { "first tray, its paper and type", 3, 1, 1, { 3, 11, 2, 0 }, {}, 0, 1, { 34, 30, 40 }, true },
        { "without the gate", 4, 1, 0, { 4, 11, 2, 0 }, {}, 0, 0, {}, false },
        { "no entry for the source", 4, 1, 1, { 3, 11, 2, 0 }, {}, 0, 0, {}, false },
        { "the entry names no paper", 4, 1, 1, { 4, 0xFFFF, 2, 0 }, {}, 0, 1, { 40 }, false },
        { "the entry names no type", 4, 1, 1, { 4, 11, 0xFFFF, 0 }, {}, 0, 1, { 30 }, true },
        { "Scaling locked", 4, 1, 1, { 4, 11, 2, 0 }, { ctScaling }, 0, 1, { 40 }, false },
        { "PaperType locked", 4, 1, 1, { 4, 11, 2, 0 }, { ctPaperType }, 0, 1, { 30 }, true },
        { "the type already set", 4, 1, 1, { 4, 11, 2, 0 }, {}, 2, 1, { 30 }, true },
        { "a paper the model does not know", 4, 1, 1, { 4, 77, 0xFFFF, 0 }, {}, 0, 0, {}, false },
    };
    for (const auto& c : kCases) {
        // The rule writes into m_object, so without clearing, the turned page or fitted Scaling of
        // one case would carry over into the next.
        m_script->states.clear();
        m_object.m_blocks.clear();
        for (int id : c.locked)
            Lock(id);
        m_object.Put(ctPaperSource, { c.nSource });
        m_object.Put(ctOrientation, { c.nOrientation });
        m_object.Put(ctPaperType, { c.nPaperType });
        // Starts out not fitted: word 0 is 1 and the paper at byte 8 is 9. A fit has to turn these
        // into 0 and 11, so it cannot be mistaken for the starting state.
        m_object.Put(ctScaling, { 1, 100, 0, c.nScalingGate, 9 });
        if (!c.tray.empty()) {
            Bytes table(16, 0);
            // The table holds two entries of 8 bytes. The first is for source 1 and the one under
            // test begins at byte 8, so the entry must be found by its source and not by its
            // place.
            PutU16(table, 0, 1);   // another tray first
            for (size_t i = 0; i < 4; ++i)
                PutU16(table, 8 + 2 * i, c.tray[i]);
            m_object.PutBytes(ctAdvancedTrayOptions, table);
        }
        EXPECT_EQ(c.nResult, Affect(ctPaperSource, &m_before)) << c.pszWhat;
        EXPECT_EQ(c.out, Out()) << c.pszWhat;
        // Source 3 ends at orientation 2 even where it was 2 already; any other source keeps the
        // orientation it had.
        EXPECT_EQ(c.nSource == 3 ? 2u : c.nOrientation, m_object.Word(ctOrientation)) << c.pszWhat;
        // The type is expected to change exactly when 40 is listed, which ties the list to what
        // was really applied.
        const bool bTypeSet = std::find(c.out.begin(), c.out.end(), 40u) != c.out.end();
        EXPECT_EQ(bTypeSet ? 2u : c.nPaperType, m_object.Word(ctPaperType)) << c.pszWhat;
        Bytes scaling = m_object.m_blocks[ctScaling];
        if (c.bFitted) {
            EXPECT_EQ(0u, GetU16(scaling, 0)) << c.pszWhat << ": fit to paper";
            EXPECT_EQ(100u, GetU16(scaling, 2)) << c.pszWhat;
            EXPECT_EQ(11u, GetU16(scaling, 8)) << c.pszWhat;
            EXPECT_EQ(kA5Length, GetU16(scaling, 10)) << c.pszWhat << ": completed by the configurator";
            EXPECT_EQ(kA5Width, GetU16(scaling, 12)) << c.pszWhat;
            EXPECT_EQ(L'A', GetU16(scaling, 14)) << c.pszWhat;
        } else {
            // The whole block is compared, so a partial fit, such as a paper written without its
            // size, fails as well.
            EXPECT_EQ(WordBlock({ 1, 100, 0, c.nScalingGate, 9 }, 80), scaling) << c.pszWhat;
        }
    }

    // Already fitted to the tray's paper: Scaling is left as it is.
    m_script->states.clear();
    m_object.Put(ctPaperSource, { 4 });
    m_object.Put(ctPaperType, { 2 });
    m_object.Put(ctScaling, { 0, 100, 0, 1, 11 });
    EXPECT_EQ(0u, Affect(ctPaperSource, &m_before));
    EXPECT_EQ(std::vector<unsigned>{}, Out());
    EXPECT_EQ(WordBlock({ 0, 100, 0, 1, 11 }, 80), m_object.m_blocks[ctScaling]);
}

// What counts is the earlier Scaling block: word 0 being 0 together with a set gate at byte 6
// holds the tray rule back. The second call differs only in that gate, and then the page turns.
TEST_F(Affected, ScalingAppliesTheTrayRuleUnlessItWasFittedBefore)
{
    m_object.Put(ctPaperSource, { 3 });
    m_object.Put(ctOrientation, { 1 });
    m_before.Put(ctScaling, { 0, 100, 0, 1 });
    EXPECT_EQ(0u, Affect(ctScaling, &m_before));
    EXPECT_EQ(std::vector<unsigned>{}, Out());
    // Besides showing that nothing was applied, this makes sure the next call still has a page to
    // turn.
    EXPECT_EQ(1u, m_object.Word(ctOrientation));
    m_before.Put(ctScaling, { 0, 100, 0, 0 });
    EXPECT_EQ(1u, Affect(ctScaling, &m_before));
    EXPECT_EQ(std::vector<unsigned>{ 34 }, Out());
}

// The paper type follows only when the envelope mark differs between old and new paper. From 9 to
// 20 it becomes 6; from 9 to 11 both are plain papers and the type stays.
TEST_F(Affected, APaperOfAnotherKindTakesAPaperTypeThatSuitsIt)
{
    // Its type 2 is neither the first type nor the envelope type, so a result of 2 can only have
    // come from the reference.
    ScriptedLayout reference(&m_pkg.Config(), m_script);
    reference.Put(ctPaperType, { 2 });
    const struct
    {
        const char* pszWhat;
        unsigned nPaper;
        unsigned nOldPaper;
        bool bReference;
        bool bLocked;
        unsigned nResult;
        unsigned nType;
    } kCases[] = {
        { "to an envelope: the envelope type", 20, 9, true, false, 1, 6 },
        { "from an envelope: the reference's type", 9, 20, true, false, 1, 2 },
        { "from an envelope without a reference: the first type", 9, 20, false, false, 0, 0 },
        { "the same kind", 11, 9, true, false, 0, 0 },
        { "the same paper", 20, 20, true, false, 0, 0 },
        { "PaperType locked", 20, 9, true, true, 0, 0 },
    };
    for (const auto& c : kCases) {
        m_script->states.clear();
        if (c.bLocked)
            Lock(ctPaperType);
        m_object.SetReference(c.bReference ? &reference : nullptr);
        m_object.Put(ctPaperSize, { c.nPaper });
        // Without a reference the first type is 0, which is already set here. That case therefore
        // reports no change and an empty list.
        m_object.Put(ctPaperType, { 0 });
        m_before.Put(ctPaperSize, { c.nOldPaper });
        EXPECT_EQ(c.nResult, Affect(ctPaperSize, &m_before)) << c.pszWhat;
        EXPECT_EQ(c.nResult ? std::vector<unsigned>{ 40 } : std::vector<unsigned>{}, Out()) << c.pszWhat;
        EXPECT_EQ(c.nType, m_object.Word(ctPaperType)) << c.pszWhat;
    }
}

// The second word, at byte 2, is the position. When it differs from the earlier object's, it is
// copied to the other feature, whose first word is left alone. The loop checks this in both
// directions.
TEST_F(Affected, StaplerAndHolePunchShareTheirPosition)
{
    for (int id : { ctStapler, ctHolePunching }) {
        const int other = id == ctStapler ? ctHolePunching : ctStapler;
        m_script->states.clear();
        m_object.Put(id, { 1, 3 });
        m_object.Put(other, { 1, 1 });
        // Only the first word differs from the object's { 1, 3 }, so the change is not one of
        // position.
        m_before.Put(id, { 0, 3 });
        EXPECT_EQ(0u, Affect(id, &m_before)) << id << ": the position did not change";
        EXPECT_EQ(std::vector<unsigned>{}, Out());
        m_before.Put(id, { 1, 2 });
        // The position has now changed from 2 to 3, but a locked partner must keep its 1.
        Lock(other);
        EXPECT_EQ(0u, Affect(id, &m_before)) << id << ": the other locked";
        EXPECT_EQ(1u, m_object.Word(other, 2));
        m_script->states.clear();
        Lock(id);
        EXPECT_EQ(1u, Affect(id, &m_before)) << id << ": its own lock does not matter";
        EXPECT_EQ(std::vector<unsigned>{ static_cast<unsigned>(other) }, Out());
        EXPECT_EQ(3u, m_object.Word(other, 2)) << id;
        EXPECT_EQ(1u, m_object.Word(other, 0)) << id;
        // The earlier object still holds position 2, but both features are at 3 by now, so a
        // repeated call finds nothing to write.
        EXPECT_EQ(0u, Affect(id, &m_before)) << id << ": nothing left to change";
    }
}

// Mode 10, an answer of 2 and state 4 must come together, with PrintMode not locked. The result
// and the list part ways in the second case: the rule applies and returns 1, but the box is 1
// already, so nothing is listed.
TEST_F(Affected, SecureReleaseWithAClosedBoxTakesTheFirstBox)
{
    FactConfigurator& config = m_pkg.Config();
    const struct
    {
        const char* pszWhat;
        unsigned nMode;
        unsigned nAnswer;
        long long nState;
        bool bLocked;
        unsigned nBox;   // the user box before
        unsigned nResult;
        std::vector<unsigned> out;
    } kCases[] = {
        { "closed box", 10, 2, 4, false, 0, 1, { 129 } },
        { "already the first box", 10, 2, 4, false, 1, 1, {} },
        { "another state", 10, 2, 2, false, 0, 0, {} },
        { "no secure release", 10, 1, 4, false, 0, 0, {} },
        { "another mode", 4, 2, 4, false, 0, 0, {} },
        { "locked", 10, 2, 4, true, 0, 0, {} },
    };
    for (const auto& c : kCases) {
        m_script->states.clear();
        if (c.bLocked)
            Lock(ctPrintMode);
        config.m_nSecureAnswer = static_cast<unsigned short>(c.nAnswer);
        config.m_secureStates = { { 10, c.nState } };
        // Questions pile up in the configurator; clearing them lets the check below require
        // exactly one question for this case.
        config.m_secureQuestions.clear();
        // Just long enough for the user box, the block's last word at bytes 236 and 237.
        Bytes block(238, 0);
        PutU16(block, 0, c.nMode);
        PutU16(block, 236, c.nBox);
        m_object.PutBytes(ctPrintMode, block);
        EXPECT_EQ(c.nResult, Affect(ctPrintMode, &m_before)) << c.pszWhat;
        EXPECT_EQ(c.out, Out()) << c.pszWhat;
        EXPECT_EQ(c.out.empty() ? c.nBox : 1u, m_object.Word(ctPrintMode, 236)) << c.pszWhat;
        // The configurator must be asked once, about mode 10, even where its answer then rules the
        // change out. For the other mode and the locked case no claim is made about questions.
        if (c.nMode == 10 && !c.bLocked) {
            EXPECT_EQ((std::vector<std::vector<long long>>{ { 10 } }), config.m_secureQuestions) << c.pszWhat;
        }
    }
}

// The first word stands for 39 and the second for 51, each compared by itself with the earlier {
// 1, 2 }. As with the eco block, differences are only listed, so the result stays 0.
TEST_F(Affected, PreviewDeviceNamesSourceAndBin)
{
    const struct
    {
        std::vector<unsigned> words;
        std::vector<unsigned> out;
    } kCases[] = {
        { { 1, 2 }, {} },
        { { 5, 2 }, { 39 } },
        { { 1, 5 }, { 51 } },
        { { 0, 0 }, { 39, 51 } },
    };
    m_before.PutBytes(ctPreviewDevice, Words({ 1, 2 }));
    for (const auto& c : kCases) {
        m_object.PutBytes(ctPreviewDevice, Words({ c.words[0], c.words[1] }));
        EXPECT_EQ(0u, Affect(ctPreviewDevice, &m_before));
        EXPECT_EQ(c.out, Out());
    }
}
