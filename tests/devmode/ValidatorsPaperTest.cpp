// The validators of paper, trays, cover page and special pages: each called on its own on
// scripted map layouts, and through Validate on map layouts and on the three driver
// layouts.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Paper 9 is A4, 11 is large. Paper type 3 is excluded by A4. Source 2 is excluded by
// paper type 5, 4 by A4, 6 by OptionalTray 0, 8 by manual-feed state 0; 1 and 9 suit
// everything. Duplex cannot be had with paper type 6 or from source 9. Tray 2's 1 needs
// tray 1 installed; tray 6's 1 is excluded by tray 5's 1, tray 5's 1 by tray 1's 0.
const char kModel[] =
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/><Item VALUE='11' LARGE='TRUE'/>"
    "<Item VALUE='20'/></Items></Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='3'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints></Item>"
    "<Item VALUE='5'/><Item VALUE='6'/></Items></Capability>"
    "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item VALUE='1'/>"
    "<Item VALUE='2'><Constraints ID='PaperType'><Constraint VALUE='5'/></Constraints></Item>"
    "<Item VALUE='4'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints></Item>"
    "<Item VALUE='6'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item>"
    "<Item ID='AUTO' VALUE='7'/>"
    "<Item VALUE='8'><Constraints ID='OptionalMPManual'><Constraint VALUE='0'/></Constraints></Item>"
    "<Item VALUE='9'/></Items></Capability>"
    "<Capability ID='Duplex' VALUE='TRUE'><Constraints ID='PaperType'><Constraint VALUE='6'/></Constraints>"
    "<Constraints ID='PaperSource'><Constraint VALUE='9'/></Constraints></Capability>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>"
    "<Capability ID='OptionalTray' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'/></Items></Capability>"
    "<Capability ID='OptionalTray2' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='1'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item>"
    "<Item VALUE='2'/></Items></Capability>"
    "<Capability ID='OptionalTray5' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='1'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='OptionalTray6' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='1'><Constraints ID='OptionalTray5'><Constraint VALUE='1'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE' PAPERSOURCE='TRUE'>"
    "<Items><Item VALUE='1'/><Item VALUE='2'/><Item VALUE='3'/></Items></Capability>"
    "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
    "<Capability ID='Scaling' VALUE='TRUE' PSFITPAGE='TRUE'/>"
    "<Capability ID='SpecialPages' VALUE='TRUE'/>"
    "<Capability ID='AdvancedTrayOptions' VALUE='TRUE'/>"
    "<Capability ID='OutputOption' VALUE='TRUE'/>";

// A paper block: the paper word, its size and form name.
Bytes Paper(unsigned nPaper, const wchar_t* pszForm = L"")
{
    Bytes b(72, 0);
    PutU16(b, 0, nPaper);
    PutU16(b, 2, 2970 + nPaper);
    PutU16(b, 4, 2100 + nPaper);
    PutText(b, 6, pszForm);
    return b;
}

// A CoverPage block: type, option, paper type, source and the paper record.
Bytes Cover(unsigned nType, unsigned nOption, unsigned nPaperType, unsigned nSource, unsigned nPaper,
            const wchar_t* pszForm = L"")
{
    Bytes b(8, 0);
    PutU16(b, 0, nType);
    PutU16(b, 2, nOption);
    PutU16(b, 4, nPaperType);
    PutU16(b, 6, nSource);
    Bytes paper = Paper(nPaper, pszForm);
    b.insert(b.end(), paper.begin(), paper.end());
    return b;
}

// A Scaling block: type, percentage, the word at 6 and the paper record.
Bytes Scaling(unsigned nType, unsigned nPercent, unsigned nWord6, unsigned nPaper)
{
    Bytes b(8, 0);
    PutU16(b, 0, nType);
    PutU16(b, 2, nPercent);
    PutU16(b, 6, nWord6);
    Bytes paper = Paper(nPaper);
    b.insert(b.end(), paper.begin(), paper.end());
    return b;
}

std::vector<unsigned> Range(unsigned nFirst, unsigned nEnd)
{
    std::vector<unsigned> v(nEnd - nFirst);
    std::iota(v.begin(), v.end(), nFirst);
    return v;
}

std::vector<unsigned> Join(std::initializer_list<std::vector<unsigned>> parts)
{
    std::vector<unsigned> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<unsigned> Sorted(std::vector<unsigned> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The object and its previous state alike: A4, no scaling, paper type 0 and source 1 (5
// and 1 in the previous state), trays free, the duplex unit installed, a normal layout.
class PaperValidators : public ::testing::Test
{
protected:
    PaperValidators() : m_pkg(Model(kModel)), m_v(&m_pkg.Config())
    {
        for (ScriptedLayout* p : { &m_v.m_object, &m_v.m_previous }) {
            p->PutBytes(ctPaperSize, Paper(9, L"A4"));
            p->PutBytes(ctScaling, Scaling(1, 100, 0, 9));
            p->Put(ctPaperType, { p == &m_v.m_previous ? 5u : 0u });
            p->Put(ctPaperSource, { 1 });
            p->Put(ctOptionalTray, { 0, 0, 0, 0, 0, 0 });
            p->Put(ctDuplexUnit, { 1 });
            p->Put(ctDuplex, { 0 });
            p->Put(ctDuplexManual, { 0 });
            p->Put(ctLayoutOptions, { 0 });
            p->PutBytes(ctCoverPage, Cover(0, 0, 0, 0, 9));
        }
    }

    void Both(int id, const Bytes& b)
    {
        m_v.m_object.PutBytes(id, b);
        m_v.m_previous.PutBytes(id, b);
    }

    FactPackage m_pkg;
    DirectValidation m_v;
};

} // namespace

// ValidateOptionalTray

TEST_F(PaperValidators, OptionalTraysGiveWayFromTheLastOnTheFirstStays)
{
    const struct
    {
        const char* pszWhat;
        std::vector<unsigned> trays, after;
        bool bLocked;
    } kCases[] = {
        { "the last first: tray 6 gives way to tray 5 before tray 5 gives way", { 0, 0, 0, 0, 1, 1 },
          { 0, 0, 0, 0, 0, 0 }, false },
        { "the first item that no tray excludes", { 0, 1, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }, false },
        { "tray 1 installed: tray 2's 1 stays", { 1, 1, 0, 0, 0, 0 }, { 1, 1, 0, 0, 0, 0 }, false },
        { "a value of a tray the model lacks stays", { 0, 1, 7, 0, 0, 0 }, { 0, 0, 7, 0, 0, 0 }, false },
        { "locked: nothing", { 0, 1, 0, 0, 1, 1 }, { 0, 1, 0, 0, 1, 1 }, true },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        Bytes trays(12, 0);
        for (size_t i = 0; i < c.trays.size(); ++i)
            PutU16(trays, 2 * i, c.trays[i]);
        v.m_object.PutBytes(ctOptionalTray, trays);
        v.m_previous.PutBytes(ctOptionalTray, Bytes(12, 0xEE));
        if (c.bLocked)
            ScriptState(*v.m_script, ctOptionalTray, 3, { 76 });
        v.m_object.ValidateOptionalTray(v.Mgr());
        std::vector<unsigned> after;
        for (unsigned i = 0; i < 6; ++i)
            after.push_back(v.m_object.Word(ctOptionalTray, 2 * i));
        EXPECT_EQ(c.after, after) << c.pszWhat;
        EXPECT_EQ(c.bLocked ? Bytes(12, 0xEE) : v.m_object.m_blocks[ctOptionalTray],
                  v.m_previous.m_blocks[ctOptionalTray])
            << c.pszWhat << ": the trays go to the previous state, changed or not";
        const bool bChanged = c.after != c.trays;
        EXPECT_EQ(bChanged ? std::vector<unsigned>{ 33 } : std::vector<unsigned>{}, ValuesOf(v.m_changed)) << c.pszWhat;
        EXPECT_EQ(bChanged ? Range(0, 12) : std::vector<unsigned>{}, v.Marks(ctOptionalTray)) << c.pszWhat;
    }
}

TEST_F(PaperValidators, OptionalTrayFirstWordNeverChanges)
{
    // Tray 1's 0 is excluded by tray 2's 1 here, yet only tray 2 moves.
    FactPackage pkg(Model("<Capability ID='OptionalTray' VALUE='TRUE'><Items><Item VALUE='0'>"
                          "<Constraints ID='OptionalTray2'><Constraint VALUE='1'/></Constraints></Item>"
                          "<Item VALUE='1'/></Items></Capability>"
                          "<Capability ID='OptionalTray2' VALUE='TRUE'><Items><Item VALUE='1'>"
                          "<Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item>"
                          "<Item VALUE='3'/></Items></Capability>"));
    DirectValidation v(&pkg.Config());
    v.m_object.Put(ctOptionalTray, { 0, 1 });
    v.m_previous.Put(ctOptionalTray, { 1, 1 });
    v.m_object.ValidateOptionalTray(v.Mgr());
    EXPECT_EQ(0u, v.m_object.Word(ctOptionalTray));
    EXPECT_EQ(3u, v.m_object.Word(ctOptionalTray, 2));
}

// ValidateSpecialPageEntries

TEST_F(PaperValidators, SpecialPageEntriesSuitThePaperAndTheTrays)
{
    Bytes pages(2480, 0);
    auto entry = [&](unsigned e, unsigned nType, unsigned nSource) {
        pages[e] = static_cast<unsigned char>(nType);
        pages[e + 1] = 0;
        pages[e + 2] = static_cast<unsigned char>(nSource);
        pages[e + 3] = 0;
    };
    for (unsigned e = 0; e < 1500; e += 6)
        PutU16(pages, e + 4, 0xA5A5);   // not read
    entry(0, 3, 2);    // type excluded by A4; the new type 5 excludes source 2
    entry(6, 0, 4);    // source excluded by A4
    entry(12, 0, 6);   // by tray 1's 0
    entry(18, 0, 8);   // by manual feed
    entry(24, 0, 0);   // the end of the first table
    entry(30, 3, 2);
    for (unsigned e = 1500; e < 2400; ++e)
        pages[e] = 0x77;
    entry(1500, 3, 1);
    pages[1508] = 1;
    entry(1509, 6, 9);   // an odd offset; duplex cannot be had with type 6 from source 9
    pages[1517] = 1;
    entry(1518, 0, 0);
    entry(1527, 3, 2);
    for (unsigned i = 2400; i < 2480; ++i)
        pages[i] = static_cast<unsigned char>(i);
    const Bytes original = pages;

    // With trigger 136, a cover of paper type 6 gives every duplex entry reason 21 too:
    // the first entry's flag goes as well.
    for (unsigned nTrigger : { 0u, 136u }) {
        const bool bCover = nTrigger == 136;
        m_v.Clear();
        Both(ctCoverPage, Cover(bCover ? 1 : 0, 0, 6, 0, 9));
        pages = original;
        Both(ctSpecialPages, pages);
        LogCapture capture;
        m_v.m_object.ValidateSpecialPageEntries(m_v.Mgr(), static_cast<CapabilityType>(nTrigger));
        entry(0, 5, 1);
        entry(6, 0, 1);
        entry(12, 0, 1);
        entry(18, 0, 1);
        entry(1500, 5, 1);
        pages[1517] = 0;
        if (bCover)
            pages[1508] = 0;
        EXPECT_EQ(pages, m_v.m_object.m_blocks[ctSpecialPages]) << nTrigger;
        EXPECT_EQ(bCover ? (std::vector<unsigned>{ 73, 21, 18, 22 }) : std::vector<unsigned>{ 73 },
                  ValuesOf(m_v.m_notices))
            << nTrigger;
        std::vector<unsigned> marks = { 0, 1, 2, 3, 8, 9, 14, 15, 20, 21, 1500, 1501, 1509, 1510, 1511, 1512, 1517 };
        if (bCover)
            marks.push_back(1508);
        EXPECT_EQ(Sorted(marks), m_v.Marks(ctSpecialPages))
            << nTrigger << ": the entries' words, the duplex entry's type and source for reasons 18 and 22";
        EXPECT_EQ((std::vector<unsigned>{ 0, 1 }), m_v.Marks(ctPaperSize)) << nTrigger;
        EXPECT_EQ(Range(0, 12), m_v.Marks(ctOptionalTray)) << nTrigger;
        EXPECT_EQ(bCover ? (std::vector<unsigned>{ 4, 5 }) : std::vector<unsigned>{}, m_v.Marks(ctCoverPage))
            << nTrigger << ": reason 21's field";
        EXPECT_EQ(bCover ? (std::vector<unsigned>{ 33, 38, 136, 13 }) : (std::vector<unsigned>{ 33, 38, 136 }),
                  ValuesOf(m_v.m_touched))
            << nTrigger;
        EXPECT_EQ(std::vector<unsigned>{ 136 }, ValuesOf(m_v.m_changed)) << nTrigger;
        EXPECT_EQ(bCover ? 8u : 7u, Messages(capture).size()) << nTrigger << ": one reset per changed field";
    }
}

TEST_F(PaperValidators, SpecialPagesOfABookletGoBackWhole)
{
    Bytes pages(2480, 0);
    PutU16(pages, 0, 3);   // would give way
    PutU16(pages, 2, 2);
    for (unsigned i = 2400; i < 2480; ++i)
        pages[i] = static_cast<unsigned char>(i);
    m_v.m_object.PutBytes(ctSpecialPages, pages);
    m_v.m_previous.PutBytes(ctSpecialPages, Counting(2480, 0x30));
    m_v.m_object.Put(ctLayoutOptions, { 3 });
    m_v.m_object.ValidateSpecialPageEntries(m_v.Mgr(), ctNone);
    Bytes expected = Counting(2480, 0x30);
    std::copy(pages.begin() + 2400, pages.end(), expected.begin() + 2400);
    EXPECT_EQ(expected, m_v.m_object.m_blocks[ctSpecialPages]) << "the cover copy stays";
    EXPECT_EQ((std::vector<unsigned>{ 136, 29 }), ValuesOf(m_v.m_touched));
    EXPECT_EQ((std::vector<unsigned>{ 0, 1 }), m_v.Marks(ctLayoutOptions));
    EXPECT_EQ(Range(0, 2400), m_v.Marks(ctSpecialPages));
    EXPECT_TRUE(m_v.Marks(ctPaperSize).empty()) << "no entry examined";
}

TEST_F(PaperValidators, TheSecondTableIsExaminedBehindAnEmptyFirst)
{
    Bytes pages(2480, 0);
    PutU16(pages, 6, 3);   // behind the end of the first table
    PutU16(pages, 1500, 3);
    Both(ctSpecialPages, pages);
    m_v.m_object.ValidateSpecialPageEntries(m_v.Mgr(), ctNone);
    EXPECT_EQ(3u, m_v.m_object.Word(ctSpecialPages, 6));
    EXPECT_EQ(5u, m_v.m_object.Word(ctSpecialPages, 1500));

    // Without the block nothing is examined, and nothing comes of zeros.
    DirectValidation none(&m_pkg.Config());
    none.m_object.m_blocks = m_v.m_object.m_blocks;
    none.m_object.Drop(ctSpecialPages);
    none.m_previous.PutBytes(ctSpecialPages, Counting(2480, 0));
    none.m_object.ValidateSpecialPageEntries(none.Mgr(), ctNone);
    EXPECT_EQ(0, none.m_changed.GetSize());
    EXPECT_EQ(0u, none.m_object.m_blocks.count(ctSpecialPages));
}

// ValidateSpecialPages

TEST_F(PaperValidators, DuplexModeThreeGivesWayToTheSecondTable)
{
    const struct
    {
        const char* pszWhat;
        unsigned nDriverType;
        unsigned nUnit;          // 0: manual duplex in charge
        unsigned nMode;
        unsigned nSecondOffset;  // the word of the second table's first entry set; 0 none
        bool bLocked;
        unsigned nTrigger;
        bool bDuplexOff, bPagesBack;
        std::vector<unsigned> notices;
    } kCases[] = {
        { "the duplex mode off, the feature just set", 0, 1, 3, 1500, false, 15, true, false, { 66 } },
        { "the duplex mode off", 1, 1, 3, 1502, false, 0, true, false, {} },
        { "manual duplex", 0, 0, 3, 1500, false, 16, true, false, { 66 } },
        { "locked: the pages go back", 0, 1, 3, 1500, true, 15, false, true, {} },
        { "PCL plug-in", 2, 1, 3, 1500, false, 15, false, false, {} },
        { "another mode", 0, 1, 1, 1500, false, 15, false, false, {} },
        { "no special page", 0, 1, 3, 0, false, 15, false, false, {} },
    };
    for (const auto& c : kCases) {
        m_pkg.Config().m_nDriverType = c.nDriverType;
        DirectValidation v(&m_pkg.Config());
        const int dup = c.nUnit ? ctDuplex : ctDuplexManual;
        v.m_object.Put(ctDuplexUnit, { c.nUnit });
        v.m_object.Put(dup, { c.nMode, 1 });
        v.m_previous.Put(dup, { 1, 1 });
        Bytes pages = Counting(2480, 0x11);
        PutU16(pages, 1500, 0);
        PutU16(pages, 1502, 0);
        if (c.nSecondOffset != 0)
            PutU16(pages, c.nSecondOffset, 4);
        v.m_object.PutBytes(ctSpecialPages, pages);
        v.m_previous.PutBytes(ctSpecialPages, Counting(2480, 0x90));
        if (c.bLocked)
            ScriptState(*v.m_script, dup, 3, { 76 });
        v.m_object.ValidateSpecialPages(v.Mgr(), static_cast<CapabilityType>(c.nTrigger));
        EXPECT_EQ(c.bDuplexOff ? 0u : c.nMode, v.m_object.Word(dup)) << c.pszWhat;
        EXPECT_EQ(1u, v.m_object.Word(dup, 2)) << c.pszWhat;
        Bytes expected = pages;
        if (c.bPagesBack) {
            Bytes previous = Counting(2480, 0x90);
            std::copy(previous.begin() + 1500, previous.begin() + 2400, expected.begin() + 1500);
        }
        EXPECT_EQ(expected, v.m_object.m_blocks[ctSpecialPages]) << c.pszWhat;
        EXPECT_EQ(c.notices, ValuesOf(v.m_notices)) << c.pszWhat;
        std::vector<unsigned> touched;
        if (c.bDuplexOff)
            touched = { static_cast<unsigned>(dup), 136 };
        else if (c.bPagesBack)
            touched = { 136, static_cast<unsigned>(dup) };
        EXPECT_EQ(touched, ValuesOf(v.m_touched)) << c.pszWhat;
        EXPECT_EQ(c.bDuplexOff || c.bPagesBack ? Range(1500, 2400) : std::vector<unsigned>{},
                  v.Marks(ctSpecialPages))
            << c.pszWhat;
    }
    m_pkg.Config().m_nDriverType = 0;
}

// ValidateScalingPaper

TEST_F(PaperValidators, ScalingThatCannotBeHad)
{
    const struct
    {
        const char* pszWhat;
        std::vector<unsigned> reasons;
        unsigned nType, nPercent;
        std::vector<unsigned> layoutMarks;
    } kCases[] = {
        { "locked alone: the previous value", { 76 }, 1, 150, {} },
        { "another reason: 100 %", { 3 }, 1, 100, { 0, 1 } },
        { "locked among others: 100 %", { 76, 3 }, 1, 100, { 0, 1 } },
        { "the emulation alone: the paper rule", { 77 }, 0, 50, {} },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctScaling, Scaling(0, 50, 3, 9));
        v.m_previous.PutBytes(ctScaling, Scaling(1, 150, 4, 11));
        v.m_object.PutBytes(ctPaperSize, Paper(11));   // large: fitted, not scaled
        ScriptState(*v.m_script, ctScaling, 3, c.reasons);
        v.m_object.ValidateScalingPaper(v.Mgr());
        Bytes expected = Scaling(c.nType, c.nPercent, 3, 9);
        EXPECT_EQ(expected, v.m_object.m_blocks[ctScaling]) << c.pszWhat << ": bytes 0-3 only";
        EXPECT_EQ(c.layoutMarks, v.Marks(ctLayoutOptions)) << c.pszWhat << ": reason 3's field";
    }
}

TEST_F(PaperValidators, ALargePaperIsFittedNeverScaled)
{
    const struct
    {
        const char* pszWhat;
        Bytes scaling;
        unsigned nPaper;
        Bytes cover;
        unsigned nNewType;
        std::vector<unsigned> paperMarks, coverMarks;
    } kCases[] = {
        { "a large paper", Scaling(1, 80, 0, 9), 11, Cover(0, 0, 0, 0, 9), 0, { 0, 1 }, {} },
        { "a large cover paper", Scaling(1, 80, 0, 9), 9, Cover(1, 1, 0, 0, 11), 0, {}, { 8, 9 } },
        { "both", Scaling(1, 80, 0, 9), 11, Cover(1, 1, 0, 0, 11), 0, { 0, 1 }, { 8, 9 } },
        { "a cover of no type has no paper", Scaling(1, 80, 0, 9), 9, Cover(0, 1, 0, 0, 11), 1, {}, {} },
        { "A4", Scaling(1, 80, 0, 9), 9, Cover(1, 1, 0, 0, 9), 1, {}, {} },
        { "fitted to another paper already", Scaling(0, 80, 0, 20), 11, Cover(0, 0, 0, 0, 9), 0, {}, {} },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctScaling, c.scaling);
        v.m_object.PutBytes(ctPaperSize, Paper(c.nPaper));
        v.m_object.PutBytes(ctCoverPage, c.cover);
        v.m_object.ValidateScalingPaper(v.Mgr());
        EXPECT_EQ(c.nNewType, v.m_object.Word(ctScaling)) << c.pszWhat;
        EXPECT_EQ(80u, v.m_object.Word(ctScaling, 2)) << c.pszWhat;
        EXPECT_EQ(c.paperMarks, v.Marks(ctPaperSize)) << c.pszWhat;
        EXPECT_EQ(c.coverMarks, v.Marks(ctCoverPage)) << c.pszWhat;
        EXPECT_EQ(c.nNewType != GetU16(c.scaling, 0) ? std::vector<unsigned>{ 30 } : std::vector<unsigned>{},
                  ValuesOf(v.m_resets))
            << c.pszWhat;
    }
}

// ValidatePaperType

TEST_F(PaperValidators, APaperTypeThePaperExcludes)
{
    const struct
    {
        const char* pszWhat;
        Bytes scaling;
        unsigned nPaper;
        unsigned nType;
        bool bLocked;
        unsigned nNewType;
        bool bPaperBack;
        std::vector<unsigned> paperMarks, scalingMarks, typeMarks;
    } kCases[] = {
        { "the previous type", Scaling(1, 100, 0, 9), 9, 3, false, 5, false, { 0, 1 }, {}, { 0, 1 } },
        { "fitted to A4", Scaling(0, 100, 0, 9), 20, 3, false, 5, false, {}, { 8, 9 }, { 0, 1 } },
        { "a type A4 allows", Scaling(1, 100, 0, 9), 9, 6, false, 6, false, {}, {}, {} },
        { "locked: the paper goes back", Scaling(1, 100, 0, 9), 9, 3, true, 3, true, Range(0, 72), {}, { 0, 1 } },
        { "locked, fitted: the fitted paper goes back", Scaling(0, 100, 0, 9), 20, 3, true, 3, true, {},
          Range(8, 80), { 0, 1 } },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctScaling, c.scaling);
        v.m_object.PutBytes(ctPaperSize, Paper(c.nPaper));
        v.m_object.Put(ctPaperType, { c.nType });
        v.m_previous.PutBytes(ctPaperSize, Paper(11, L"Large"));
        v.m_previous.PutBytes(ctScaling, Scaling(1, 100, 0, 11));
        if (c.bLocked)
            ScriptState(*v.m_script, ctPaperType, 3, { 76 });
        v.m_object.ValidatePaperType(v.Mgr());
        EXPECT_EQ(c.nNewType, v.m_object.Word(ctPaperType)) << c.pszWhat;
        const bool bScaled = GetU16(c.scaling, 0) == 0;
        const Bytes paper = c.bPaperBack && !bScaled ? Paper(11, L"Large") : Paper(c.nPaper);
        EXPECT_EQ(paper, v.m_object.m_blocks[ctPaperSize]) << c.pszWhat;
        const Bytes fitted = Bytes(v.m_object.m_blocks[ctScaling].begin() + 8, v.m_object.m_blocks[ctScaling].end());
        EXPECT_EQ(c.bPaperBack && bScaled ? Paper(11, L"Large") : Paper(9), fitted) << c.pszWhat;
        EXPECT_EQ(c.paperMarks, v.Marks(ctPaperSize)) << c.pszWhat;
        EXPECT_EQ(c.scalingMarks, v.Marks(ctScaling)) << c.pszWhat;
        EXPECT_EQ(c.typeMarks, v.Marks(ctPaperType)) << c.pszWhat;
    }
}

// ValidateCoverPage

TEST_F(PaperValidators, TheCoverGivesWayUnlessLocked)
{
    enum Setting
    {
        kPlain,
        kDuplexUnusable,   // Duplex unusable for reason 10
        kBooklet,
        kManualDuplex,     // no duplex unit, manual duplex on
    };
    const struct
    {
        const char* pszWhat;
        Bytes cover;
        Setting setting;
        bool bLocked;
        unsigned nTrigger;
        Bytes newCover;   // empty: as it was
        std::vector<unsigned> coverMarks;
        std::vector<unsigned> notices;
        unsigned nLayout = 0xFFFF, nManual = 0xFFFF;   // afterwards; 0xFFFF: as it was
    } kCases[] = {
        { "both sides without duplex: the option goes back", Cover(2, 4, 0, 1, 9), kDuplexUnusable, false, 136,
          Cover(2, 1, 0, 1, 9), { 2, 3 }, { 10 } },
        { "both sides without duplex, another trigger: no notice", Cover(2, 4, 0, 1, 9), kDuplexUnusable, false, 13,
          Cover(2, 1, 0, 1, 9), { 2, 3 }, {} },
        { "type 3 needs duplex too", Cover(3, 3, 0, 1, 9), kDuplexUnusable, false, 0, Cover(3, 1, 0, 1, 9), { 2, 3 },
          {} },
        { "both sides without duplex, locked: stays", Cover(2, 4, 0, 1, 9), kDuplexUnusable, true, 136, {}, {}, {} },
        { "a booklet cover without duplex, locked: the layout goes back", Cover(3, 3, 0, 1, 9), kBooklet, true, 0,
          {}, { 2, 3 }, {}, 0 },
        { "a booklet of another cover: the cover goes back whole", Cover(1, 1, 5, 1, 20, L"DL"), kBooklet, false,
          136, Cover(1, 1, 5, 1, 9), Range(0, 80), { 5 } },
        { "a booklet of another cover, another trigger", Cover(1, 1, 5, 1, 20, L"DL"), kBooklet, false, 0,
          Cover(1, 1, 5, 1, 9), Range(0, 80), {} },
        { "a booklet of another cover, locked: the layout goes back", Cover(1, 1, 5, 1, 20), kBooklet, true, 136, {},
          Range(0, 80), {}, 0 },
        { "manual duplex: the cover goes back", Cover(1, 1, 5, 1, 20, L"DL"), kManualDuplex, false, 0,
          Cover(1, 1, 5, 1, 9), Range(0, 80), {} },
        { "manual duplex, locked: manual duplex goes back", Cover(1, 1, 5, 1, 20), kManualDuplex, true, 0, {},
          Range(0, 80), {}, 0xFFFF, 0 },
        { "a large cover paper: the cover goes back", Cover(1, 1, 5, 1, 11, L"Large"), kPlain, false, 0,
          Cover(1, 1, 5, 1, 9), Range(0, 80), {} },
        { "a large cover paper of its own, locked: stays", Cover(1, 1, 5, 1, 11), kPlain, true, 0, {}, {}, {} },
        { "the second option: the cover paper goes back whole", Cover(1, 2, 5, 1, 20, L"DL"), kPlain, false, 0,
          Cover(1, 2, 5, 1, 9), Join({ { 2, 3 }, Range(8, 80) }), {} },
        { "the second option, locked: stays", Cover(1, 2, 5, 1, 20, L"DL"), kPlain, true, 0, {}, {}, {} },
        { "the first option keeps its paper", Cover(1, 1, 5, 1, 20, L"DL"), kPlain, false, 0, {}, {}, {} },
        { "a cover type the model lacks", Cover(7, 2, 5, 1, 20, L"DL"), kPlain, false, 0, {}, {}, {} },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctCoverPage, c.cover);
        v.m_previous.PutBytes(ctCoverPage, Cover(1, 1, 5, 1, 9));
        v.m_object.Put(ctLayoutOptions, { c.setting == kBooklet ? 3u : 0u });
        if (c.setting == kManualDuplex) {
            v.m_object.Put(ctDuplexUnit, { 0 });
            v.m_object.Put(ctDuplexManual, { 1 });
        }
        if (c.setting == kDuplexUnusable)
            ScriptState(*v.m_script, ctDuplex, 3, { 10 });
        if (c.setting == kBooklet && GetU16(c.cover, 2) == 3)
            ScriptState(*v.m_script, ctDuplex, 3, { 10 });
        if (c.bLocked)
            ScriptState(*v.m_script, ctCoverPage, 3, { 76 });
        v.m_object.ValidateCoverPage(v.Mgr(), static_cast<CapabilityType>(c.nTrigger));
        EXPECT_EQ(c.newCover.empty() ? c.cover : c.newCover, v.m_object.m_blocks[ctCoverPage]) << c.pszWhat;
        EXPECT_EQ(c.coverMarks, v.Marks(ctCoverPage)) << c.pszWhat;
        EXPECT_EQ(c.notices, ValuesOf(v.m_notices)) << c.pszWhat;
        EXPECT_EQ(c.nLayout != 0xFFFF ? c.nLayout : (c.setting == kBooklet ? 3u : 0u),
                  v.m_object.Word(ctLayoutOptions))
            << c.pszWhat;
        EXPECT_EQ(c.nManual != 0xFFFF ? c.nManual : (c.setting == kManualDuplex ? 1u : 0u),
                  v.m_object.Word(ctDuplexManual))
            << c.pszWhat;
    }
}

TEST_F(PaperValidators, TheCoverPaperTypeAndSource)
{
    const struct
    {
        const char* pszWhat;
        Bytes cover;
        bool bLocked;
        Bytes newCover;   // empty: as it was
        std::vector<unsigned> coverMarks;
        std::vector<unsigned> notices;
        bool bTrayMarks;
        std::vector<unsigned> trays;   // afterwards; empty: as they were
    } kCases[] = {
        { "a type the cover paper excludes: the previous one", Cover(1, 1, 3, 1, 9), false, Cover(1, 1, 5, 1, 9),
          { 4, 5, 8, 9 }, {}, false },
        { "a type the cover paper excludes, locked: stays", Cover(1, 1, 3, 1, 9), true, {}, {}, {}, false },
        { "a source the paper excludes", Cover(1, 1, 0, 4, 9), false, Cover(1, 1, 0, 1, 9), { 6, 7, 8, 9 }, {}, false },
        { "a source the cover paper type excludes", Cover(1, 1, 5, 2, 9), false, Cover(1, 1, 5, 1, 9),
          { 4, 5, 6, 7 }, {}, false },
        { "a source a tray excludes", Cover(1, 1, 0, 6, 9), false, Cover(1, 1, 0, 1, 9), { 6, 7 }, {}, true },
        { "a source manual feed excludes", Cover(1, 1, 0, 8, 9), false, Cover(1, 1, 0, 1, 9), { 6, 7 }, { 73 }, false },
        { "a source manual feed excludes, locked: nothing", Cover(1, 1, 0, 8, 9), true, {}, {}, {}, false },
        { "a source a tray excludes, locked: the trays go back", Cover(1, 1, 0, 6, 9), true, {}, { 6, 7 }, {}, true,
          { 1, 0, 0, 0, 0, 1 } },
        { "a source the cover paper type excludes, locked: stays", Cover(1, 1, 5, 2, 9), true, {}, {}, {}, false },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctCoverPage, c.cover);
        v.m_previous.PutBytes(ctCoverPage, Cover(1, 1, 5, 1, 9));
        v.m_previous.Put(ctOptionalTray, { 1, 0, 0, 0, 0, 1 });
        if (c.bLocked)
            ScriptState(*v.m_script, ctCoverPage, 3, { 76 });
        v.m_object.ValidateCoverPage(v.Mgr(), ctSpecialPages);
        EXPECT_EQ(c.newCover.empty() ? c.cover : c.newCover, v.m_object.m_blocks[ctCoverPage]) << c.pszWhat;
        EXPECT_EQ(c.coverMarks, v.Marks(ctCoverPage)) << c.pszWhat;
        EXPECT_EQ(c.notices, ValuesOf(v.m_notices)) << c.pszWhat;
        std::vector<unsigned> trays;
        for (unsigned i = 0; i < 6; ++i)
            trays.push_back(v.m_object.Word(ctOptionalTray, 2 * i));
        EXPECT_EQ(c.trays.empty() ? std::vector<unsigned>(6, 0) : c.trays, trays) << c.pszWhat;
        EXPECT_EQ(c.bTrayMarks ? Range(0, 12) : std::vector<unsigned>{}, v.Marks(ctOptionalTray)) << c.pszWhat;
    }
}

// ValidateScalingTray

TEST_F(PaperValidators, TrayEntriesThatTheModelForbidsAreCleared)
{
    const struct
    {
        const char* pszWhat;
        std::vector<unsigned> table;   // words
        size_t cb;
        bool bLocked;
        std::vector<unsigned> after;
        std::vector<unsigned> marks;
    } kCases[] = {
        { "the paper of a source, the type of a source, the type of a paper",
          { 4, 9, 6, 0xAAAA, 2, 11, 5, 0xBBBB, 3, 9 }, 20, false,
          { 4, 0xFFFF, 6, 0xAAAA, 2, 11, 0xFFFF, 0xBBBB, 3, 9 },
          Join({ { 0, 1, 2, 3 }, { 8, 9, 12, 13 } }) },
        { "a type the paper excludes: the paper word marked", { 1, 9, 3, 0 }, 8, false, { 1, 9, 0xFFFF, 0 },
          { 2, 3, 4, 5 } },
        { "a short table", { 4, 9, 6 }, 7, false, { 4, 9, 6 }, {} },
        { "locked", { 4, 9, 6, 0 }, 8, true, { 4, 9, 6, 0 }, {} },
        { "nothing forbidden", { 1, 9, 5, 0 }, 8, false, { 1, 9, 5, 0 }, {} },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        Bytes table(c.cb, 0);
        for (size_t i = 0; i < c.table.size(); ++i) {
            table[2 * i] = static_cast<unsigned char>(c.table[i]);
            if (2 * i + 1 < c.cb)
                table[2 * i + 1] = static_cast<unsigned char>(c.table[i] >> 8);
        }
        v.m_object.PutBytes(ctAdvancedTrayOptions, table);
        v.m_previous.PutBytes(ctAdvancedTrayOptions, Bytes(16, 0x44));
        if (c.bLocked)
            ScriptState(*v.m_script, ctAdvancedTrayOptions, 3, { 76 });
        v.m_object.ValidateScalingTray(v.Mgr());
        const Bytes& after = v.m_object.m_blocks[ctAdvancedTrayOptions];
        ASSERT_EQ(c.cb, after.size()) << c.pszWhat << ": the entries stay";
        for (size_t i = 0; i < c.after.size() && 2 * i + 1 < c.cb; ++i)
            EXPECT_EQ(c.after[i], GetU16(after, 2 * i)) << c.pszWhat << " word " << i;
        EXPECT_EQ(c.marks, v.Marks(ctAdvancedTrayOptions)) << c.pszWhat;
        if (!c.marks.empty()) {
            EXPECT_EQ(after, v.m_previous.m_blocks[ctAdvancedTrayOptions]) << c.pszWhat << ": the cleared copy";
        }
        EXPECT_TRUE(v.Marks(ctScaling).empty()) << c.pszWhat;
    }
}

TEST_F(PaperValidators, TheSourcesEntryNoLongerNamesTheFittedPaper)
{
    const struct
    {
        const char* pszWhat;
        Bytes scaling;
        std::vector<unsigned> entry;
        unsigned nWord6;
    } kCases[] = {
        { "fitted to paper 20 from source 1, the entry names A4", Scaling(0, 100, 3, 20), { 1, 9, 0, 0 }, 0 },
        { "the entry names paper 20 of another type", Scaling(0, 100, 3, 20), { 1, 20, 6, 0 }, 0 },
        { "the entry names paper 20 and type 0", Scaling(0, 100, 3, 20), { 1, 20, 0, 0 }, 3 },
        { "another source's entry", Scaling(0, 100, 3, 20), { 9, 9, 0, 0 }, 3 },
        { "not fitted: the entries of no source", Scaling(1, 100, 3, 9), { 0xFFFF, 9, 0, 0 }, 0 },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_previous.m_blocks = m_v.m_previous.m_blocks;
        v.m_object.PutBytes(ctScaling, c.scaling);
        Bytes table(8, 0);
        for (size_t i = 0; i < 4; ++i)
            PutU16(table, 2 * i, c.entry[i]);
        v.m_object.PutBytes(ctAdvancedTrayOptions, table);
        v.m_object.ValidateScalingTray(v.Mgr());
        EXPECT_EQ(c.nWord6, v.m_object.Word(ctScaling, 6)) << c.pszWhat;
        EXPECT_EQ(GetU16(c.scaling, 0), v.m_object.Word(ctScaling)) << c.pszWhat;
        EXPECT_EQ(c.nWord6 == 3 ? std::vector<unsigned>{} : std::vector<unsigned>{ 30 }, ValuesOf(v.m_changed))
            << c.pszWhat;
        EXPECT_EQ(0, v.m_resets.GetSize()) << c.pszWhat << ": not propagated";
    }
}

// ValidateOutputOption

TEST_F(PaperValidators, OutputOption)
{
    MapLayout fitted(&m_pkg.Config());
    fitted.PutBytes(ctPaperSize, Paper(9));
    fitted.PutBytes(ctScaling, Scaling(0, 100, 0, 20));
    fitted.Put(ctLayoutOptions, { 0 });
    MapLayout nup(&m_pkg.Config());
    nup.m_blocks = fitted.m_blocks;
    nup.Put(ctLayoutOptions, { 1 });
    MapLayout plain(&m_pkg.Config());
    plain.m_blocks = fitted.m_blocks;
    plain.PutBytes(ctScaling, Scaling(1, 100, 0, 20));
    const struct
    {
        const char* pszWhat;
        std::vector<unsigned> reasons;
        IDevMode* pContext;
        unsigned nAfter;
        std::vector<unsigned> resets;
    } kCases[] = {
        { "cannot be had: 1", { 8 }, nullptr, 1, { 104 } },
        { "locked alone: the pass's", { 76 }, nullptr, 4, {} },
        { "locked among others: 1", { 76, 8 }, nullptr, 1, { 104 } },
        { "the emulation alone, a fitted normal context: the previous value", { 77 }, &fitted, 2, {} },
        { "a fitted normal context: the previous value", {}, &fitted, 2, {} },
        { "a fitted N-up context", {}, &nup, 4, {} },
        { "a context not fitted", {}, &plain, 4, {} },
    };
    for (const auto& c : kCases) {
        DirectValidation v(&m_pkg.Config());
        v.m_object.m_blocks = m_v.m_object.m_blocks;
        v.m_object.Put(ctOutputOption, { 4 });
        v.m_previous.Put(ctOutputOption, { 2 });
        if (!c.reasons.empty())
            ScriptState(*v.m_script, ctOutputOption, 3, c.reasons);
        v.m_object.ValidateOutputOption(v.Mgr(), c.pContext);
        EXPECT_EQ(c.nAfter, v.m_object.Word(ctOutputOption)) << c.pszWhat;
        EXPECT_EQ(c.resets, ValuesOf(v.m_resets)) << c.pszWhat;
        EXPECT_EQ(c.resets.empty() ? std::vector<unsigned>{} : (std::vector<unsigned>{ 0, 1 }), v.Marks(ctScaling))
            << c.pszWhat << ": the scaling type";
        EXPECT_EQ(c.nAfter != 4 ? std::vector<unsigned>{ 104 } : std::vector<unsigned>{}, ValuesOf(v.m_changed))
            << c.pszWhat;
    }
    // Without the PostScript fitting the context says nothing.
    FactPackage pkg(Model("<Capability ID='Scaling' VALUE='TRUE'/><Capability ID='OutputOption' VALUE='TRUE'/>"));
    DirectValidation v(&pkg.Config());
    v.m_object.Put(ctOutputOption, { 4 });
    v.m_previous.Put(ctOutputOption, { 2 });
    v.m_object.ValidateOutputOption(v.Mgr(), &fitted);
    EXPECT_EQ(4u, v.m_object.Word(ctOutputOption));
}

// In the pass

TEST_F(PaperValidators, ThroughValidateTheCoverNoticeAndSpecialPagesOnTheDriverLayouts)
{
    for (unsigned nType : { ltUni, ltPs, ltPcl }) {
        const char* pszType = LayoutName(nType);
        m_pkg.Config().m_nDriverType = nType;
        m_pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" }, { 20, 2200, 1100, L"DL" } };
        OwnedDevMode dm = NewLayout(nType, &m_pkg.Config());
        OwnedDevMode reference = NewLayout(nType, &m_pkg.Config());
        OwnedDevMode touch = NewLayout(nType, &m_pkg.Config());
        IDevMode* p = dm.get();
        SetWords(p, ctPaperSize, { 9 });
        SetWords(reference.get(), ctPaperSize, { 9 });
        SetWords(reference.get(), ctPaperType, { 5 });
        // A special-page entry of a type that A4 excludes.
        const bool bPages = p->GetFeatureData(ctSpecialPages, nullptr, 0) != 0;
        EXPECT_EQ(nType != ltPcl, bPages) << pszType;
        if (bPages) {
            Bytes pages(2480, 0);
            p->GetFeatureData(ctSpecialPages, pages.data(), 2480);
            PutU16(pages, 0, 3);
            PutU16(pages, 2, 1);
            p->SetFeatureData(ctSpecialPages, pages.data(), 2480);
        }
        // A cover that a booklet of another kind rules out.
        SetWords(p, ctCoverPage, { 1, 1 });
        SetWords(p, ctLayoutOptions, { 3 });
        p->SetReference(reference.get());
        CValueList changed, resets, touched, notices;
        EXPECT_EQ(1u, p->Validate(&changed, &resets, &touched, &notices, touch.get(), ctSpecialPages, nullptr))
            << pszType;
        EXPECT_EQ(0u, WordOf(p, ctCoverPage)) << pszType << ": the cover back from the reference";
        EXPECT_EQ(std::vector<unsigned>{ 5 }, ValuesOf(notices)) << pszType;
        EXPECT_EQ(3u, WordOf(p, ctLayoutOptions)) << pszType;
        if (bPages) {
            EXPECT_EQ(WordOf(reference.get(), ctSpecialPages), WordOf(p, ctSpecialPages))
                << pszType << ": a booklet's special pages go back";
        }
    }
    m_pkg.Config().m_nDriverType = 0;
}
