// The validators of finishing, output bin and sources: which side of a conflict gives
// way when the validated feature is locked and when it is not, which fields go back and
// which are touched, in which order; the feed direction of staple and punch positions;
// paper sources, page sources and the separator sheets' tray. On scripted map layouts.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "ValidatorRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Paper 9 suits everything. Value 1 of Offset, Stapler, HolePunching and OutputBin is
// ruled out by paper 11 (both feed directions for the finishing), by the paper types 5
// to 8 and, for each, by value 3 of the features that it depends on; value 2 by nothing.
const std::string kPaperRules = Rule("PaperSize", { "11" }) + Rule("PaperType", { "5", "6", "7", "8" });
// The two feed directions are ruled out apart from the paper size itself. An item that carries
// both rules cannot be rescued by moving the staple or the holes to another edge, so its value has
// to give way; an item with just one of them can keep its value and change position.
const std::string kFeedRules = Rule("PaperSizeLEF", { "11" }) + Rule("PaperSizeSEF", { "11" });

// An item without a rule inside suits everything. Staplers 3 to 5 and punch 4 are ruled out for
// one feed direction only, so a change of position can settle their conflict. Bin 2 has one rule,
// paper type 9. Bin 1 names Scaling 1 and bin 3 names Scaling 0, which is why a percentage is
// tested against bin 1 and a fit against bin 3.
const std::string kTieModel =
    "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9,11,12") + "</Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'>" + Items("0,1,2,3,4,5,6,7,8,9") + "</Capability>"
    "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE'>" + Items("1") + "</Capability>"
    "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='LastPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='Offset' VALUE='TRUE'><Items><Item VALUE='1'>" + kPaperRules + "</Item><Item VALUE='2'/>"
    "</Items></Capability>"
    "<Capability ID='Stapler' VALUE='TRUE'><Items>"
    "<Item VALUE='1'>" + kPaperRules + kFeedRules + Rule("Finisher", { "3" }) + "</Item><Item VALUE='2'/>"
    "<Item VALUE='3'>" + Rule("PaperSizeLEF", { "11" }) + "</Item>"
    "<Item VALUE='4'>" + Rule("PaperSizeSEF", { "11" }) + "</Item>"
    "<Item VALUE='5'>" + Rule("PaperSizeLEF", { "11" }) + "</Item></Items></Capability>"
    "<Capability ID='StaplePosition' VALUE='TRUE'><Items><Item VALUE='1'/>"
    "<Item VALUE='2'>" + Rule("Stapler", { "5" }) + "</Item><Item VALUE='3'>" + Rule("Stapler", { "2" }) + "</Item>"
    "</Items></Capability>"
    "<Capability ID='HolePunching' VALUE='TRUE'><Items>"
    "<Item VALUE='1'>" + kPaperRules + kFeedRules + Rule("OptionalHolePunch", { "3" }) + "</Item>"
    "<Item VALUE='2'/><Item VALUE='3'/><Item VALUE='4'>" + Rule("PaperSizeLEF", { "11" }) + "</Item>"
    "</Items></Capability>"
    "<Capability ID='HolePunchingPosition' VALUE='TRUE'>" + Items("1,2,3") + "</Capability>"
    "<Capability ID='OutputBin' VALUE='TRUE'><Items>"
    "<Item VALUE='1'>" + kPaperRules + Rule("OptionalOutputBin", { "3" }) + Rule("OptionalInnerOutputBin", { "3" }) +
    Rule("Finisher", { "3" }) + Rule("MailBox", { "3" }) + Rule("BookletFinishing", { "3" }) +
    Rule("Duplex", { "3" }) + Rule("PaperSource", { "3" }) + Rule("Stapler", { "3" }) +
    Rule("HolePunching", { "3" }) + Rule("Scaling", { "1" }) + Rule("LayoutOptions", { "2" }) + "</Item>"
    "<Item VALUE='2'>" + Rule("PaperType", { "9" }) + "</Item>"
    "<Item VALUE='3'>" + Rule("PaperType", { "9" }) + Rule("Scaling", { "0" }) + Rule("LayoutOptions", { "2" }) +
    "</Item>"
    "</Items></Capability>";

// What is in conflict with the validated value: in the object the conflicting value, in
// the previous state one that suits.
enum Conflict
{
    // The order of these values is also the order of the names in ConflictName, which indexes its
    // array with them. A new value needs a name at the same place, a case in SetUpTieBreak and, if
    // the locked and unlocked pairs are to run on it, an entry in kSides.
    kPaper,        // paper 11
    kFitted,       // paper 11 as the paper that the output is fitted to
    kCoverPaper,   // a cover on paper 11
    kPaperType,    // paper type 5
    kCoverType,    // a cover of paper type 6
    kFirstType,    // a first page of paper type 7
    kLastType,     // a last page of paper type 8
    kFinisher,
    kOptionalHolePunch,
    kOptionalOutputBin,
    kInnerOutputBin,
    kMailBox,
    kBookletFinishing,   // in a booklet
    kDuplex,
    kPaperSource,
    kStaplerValue,
    kPunchValue,
    kPercent,   // 150 %
    // The object gets the same scaling block as for kFitted; what differs is the bin under test.
    // Bin 1 has a rule on paper 11, so the paper inside the block is in conflict. Bin 3 has no
    // rule on that paper but one on Scaling 0, so the fit itself is.
    kFit,       // fitted to paper 11
    kLayout,    // a poster
    // Type 9 by itself rules out bins 2 and 3. Bin 1 has no rule on it and needs a second
    // conflict, such as duplex 3, before no bin in the model is left.
    kEveryBin,  // paper type 9: no bin will do
};

// Where a conflict shows: the features whose bytes go back when the validated feature is
// locked, that field, and the field that is touched when the validated feature gives way.
struct ConflictSide
{
    // The first entry is also the one expected in the touched list. A cover shows up as two
    // changed features, 13 and 136, but is touched as 13 alone.
    std::vector<unsigned> changed;
    // A field is a feature, a byte offset into its block and a length in bytes. { ctCoverPage, 8,
    // 72 } is thus the paper record inside the cover block, and { ctCoverPage, 4, 2 } the cover's
    // paper type.
    ValidationField back;
    // Often shorter than the field that goes back: a paper record is restored with its 72 bytes,
    // but when the validated feature gives way just the first word of it is marked.
    ValidationField touched;
};

// The numbers in the first column are the feature numbers that the changed and touched lists
// report, such as 38 for the paper size and 30 for scaling. Duplex, stapler and hole punch go back
// with both words (4 bytes) but are touched with the first word only. kEveryBin has no entry, so
// looking it up with at() would throw; it is used only in cases that spell out what they expect.
const std::map<Conflict, ConflictSide> kSides = {
    { kPaper, { { 38 }, { ctPaperSize, 0, 72 }, { ctPaperSize, 0, 2 } } },
    { kFitted, { { 30 }, { ctScaling, 8, 72 }, { ctScaling, 8, 2 } } },
    { kCoverPaper, { { 13, 136 }, { ctCoverPage, 8, 72 }, { ctCoverPage, 8, 2 } } },
    { kPaperType, { { 40 }, { ctPaperType, 0, 2 }, { ctPaperType, 0, 2 } } },
    { kCoverType, { { 13, 136 }, { ctCoverPage, 4, 2 }, { ctCoverPage, 4, 2 } } },
    { kFirstType, { { 23 }, { ctFirstPage, 2, 2 }, { ctFirstPage, 2, 2 } } },
    { kLastType, { { 24 }, { ctLastPage, 2, 2 }, { ctLastPage, 2, 2 } } },
    { kFinisher, { { 22 }, { ctFinisher, 0, 2 }, { ctFinisher, 0, 2 } } },
    { kOptionalHolePunch, { { 126 }, { ctOptionalHolePunch, 0, 2 }, { ctOptionalHolePunch, 0, 2 } } },
    { kOptionalOutputBin, { { 52 }, { ctOptionalOutputBin, 0, 2 }, { ctOptionalOutputBin, 0, 2 } } },
    { kInnerOutputBin, { { 53 }, { ctOptionalInnerOutputBin, 0, 2 }, { ctOptionalInnerOutputBin, 0, 2 } } },
    { kMailBox, { { 138 }, { ctMailBox, 0, 2 }, { ctMailBox, 0, 2 } } },
    { kBookletFinishing, { { 125 }, { ctBookletFinishing, 0, 2 }, { ctBookletFinishing, 0, 2 } } },
    { kDuplex, { { 15 }, { ctDuplex, 0, 4 }, { ctDuplex, 0, 2 } } },
    { kPaperSource, { { 39 }, { ctPaperSource, 0, 2 }, { ctPaperSource, 0, 2 } } },
    { kStaplerValue, { { 96 }, { ctStapler, 0, 4 }, { ctStapler, 0, 2 } } },
    { kPunchValue, { { 123 }, { ctHolePunching, 0, 4 }, { ctHolePunching, 0, 2 } } },
    { kPercent, { { 30 }, { ctScaling, 2, 2 }, { ctScaling, 2, 2 } } },
    { kFit, { { 30 }, { ctScaling, 0, 2 }, { ctScaling, 0, 2 } } },
    { kLayout, { { 29 }, { ctLayoutOptions, 0, 2 }, { ctLayoutOptions, 0, 2 } } },
};

const char* ConflictName(Conflict c)
{
    // Has to follow the enum value by value, since nothing checks the index: kPaper is 0 and gets
    // the first name, kEveryBin is 20 and gets the last.
    static const char* const kNames[] = { "paper", "fitted paper", "cover paper", "paper type", "cover type",
                                          "first page type", "last page type", "finisher", "optional hole punch",
                                          "optional output bin", "inner output bin", "mailbox", "booklet finishing",
                                          "duplex", "paper source", "stapler", "hole punch", "percentage", "fit",
                                          "layout", "every bin" };
    return kNames[c];
}

// Both the object and the previous state hold what suits; then the object's side of
// each conflict.
void SetUpTieBreak(ValidatorRig& rig, int id, unsigned nValue, bool bLocked, const std::vector<Conflict>& conflicts)
{
    // One rig serves many cases in a row, so blocks, locks and results of the case before have to
    // go first.
    rig.Clear();
    rig.Both(ctPaperSize, PaperRecord(9));
    // Kind 1 at 100 % is the neutral setting. Bin 1 has a rule on Scaling 1, yet is expected to
    // stand with this block; the conflict comes with 150 %.
    rig.Both(ctScaling, ScalingBlock(1, 100));
    rig.Both(ctPaperType, { 0 });
    rig.Both(ctCoverPage, Bytes(80, 0));
    rig.Both(ctFirstPage, { 0, 0 });
    rig.Both(ctLastPage, { 0, 0 });
    // The rules on these features name the value 3, so 1 suits every item of the model.
    for (int partner : { 22, 126, 52, 53, 138, 125, 39 })
        rig.Both(partner, { 1 });
    rig.Both(ctDuplex, { 1, 0 });
    rig.Both(ctStapler, { 0, 0 });
    rig.Both(ctHolePunching, { 0, 0 });
    rig.Both(ctLayoutOptions, { 0 });
    rig.Both(ctOrientation, { 1, 0 });
    rig.Both(ctOutputBin, { 0 });
    // The validated value; a feature that gives way goes back to 2.
    const unsigned nPrevious = bLocked ? nValue : 2;
    // A feature with a block of one word has just a value. The others have a second word, the
    // position for stapler and hole punch, which is the same in both states so that only the value
    // can differ.
    if (MapLayout::BlockSize(static_cast<CapabilityType>(id)) == 2) {
        rig.m_object.Put(id, { nValue });
        rig.m_previous.Put(id, { nPrevious });
    } else {
        rig.m_object.Put(id, { nValue, 1 });
        rig.m_previous.Put(id, { nPrevious, 1 });
    }
    // With the lock the object and the previous state hold the same value. Going back would then
    // change nothing for the validated feature, and any change must come from the other side.
    if (bLocked)
        rig.Lock(id);
    MapLayout& o = rig.m_object;
    // Runs after the neutral values and the validated value are in place, because each case
    // overwrites part of them. Most cases change the object alone and leave the suiting value in
    // the previous state.
    for (Conflict c : conflicts) {
        switch (c) {
        case kPaper: o.PutBytes(ctPaperSize, PaperRecord(11)); break;
        case kFitted: o.PutBytes(ctScaling, ScalingBlock(0, 100, 11)); break;
        case kCoverPaper:
            // The previous state gets a cover too, on paper 9. The two blocks then differ in the
            // paper record only, and a test can tell whether just these 72 bytes at offset 8 went
            // back or the whole cover.
            o.PutBytes(ctCoverPage, CoverBlock(1, 1, 0, 0, 11));
            rig.m_previous.PutBytes(ctCoverPage, CoverBlock(1, 1, 0, 0, 9));
            break;
        case kPaperType: o.Put(ctPaperType, { 5 }); break;
        case kCoverType:
            o.PutBytes(ctCoverPage, CoverBlock(1, 1, 6, 0, 9));
            rig.m_previous.PutBytes(ctCoverPage, CoverBlock(1, 1, 0, 0, 9));
            break;
        case kFirstType:
            // The first word is the page's source, the second its paper type. The source is 1 in
            // both states, which leaves the type at offset 2 as the only difference.
            o.Put(ctFirstPage, { 1, 7 });
            rig.m_previous.Put(ctFirstPage, { 1, 0 });
            break;
        case kLastType:
            o.Put(ctLastPage, { 1, 8 });
            rig.m_previous.Put(ctLastPage, { 1, 0 });
            break;
        case kFinisher: o.Put(ctFinisher, { 3 }); break;
        case kOptionalHolePunch: o.Put(ctOptionalHolePunch, { 3 }); break;
        case kOptionalOutputBin: o.Put(ctOptionalOutputBin, { 3 }); break;
        case kInnerOutputBin: o.Put(ctOptionalInnerOutputBin, { 3 }); break;
        case kMailBox: o.Put(ctMailBox, { 3 }); break;
        case kBookletFinishing:
            // The layout is set in both states, so it counts as no change of its own. Bin 1 has a
            // rule on layout 2 but not on 3, which keeps the booklet itself out of the conflict.
            rig.Both(ctLayoutOptions, { 3 });
            o.Put(ctBookletFinishing, { 3 });
            break;
        case kDuplex: o.Put(ctDuplex, { 3, 0 }); break;
        case kPaperSource: o.Put(ctPaperSource, { 3 }); break;
        case kStaplerValue: o.Put(ctStapler, { 3, 0 }); break;
        case kPunchValue: o.Put(ctHolePunching, { 3, 0 }); break;
        case kPercent: o.PutBytes(ctScaling, ScalingBlock(1, 150)); break;
        case kFit: o.PutBytes(ctScaling, ScalingBlock(0, 100, 11)); break;
        case kLayout: o.Put(ctLayoutOptions, { 2 }); break;
        case kEveryBin: o.Put(ctPaperType, { 9 }); break;
        }
    }
}

// Returns a pointer to a member function, so that one table of cases can drive the four
// validators. An id that is not listed gets the output bin's validator.
void (CDevMode::*ValidatorOf(int id))(CDmValidationMgr*)
{
    switch (id) {
    case ctOffset: return &CDevMode::ValidateOffset;
    case ctStapler: return &CDevMode::ValidateStapler;
    case ctHolePunching: return &CDevMode::ValidateHolePunching;
    default: return &CDevMode::ValidateOutputBin;
    }
}

// One full expectation. The lists of feature numbers are compared with their order, which shows
// the sequence of the steps; the fields are compared through whole layouts, which shows that no
// byte beyond them was written.
struct TieCase
{
    std::string what;
    int id;
    unsigned nValue;
    bool bLocked;
    std::vector<Conflict> conflicts;
    std::vector<unsigned> changed;
    std::vector<unsigned> touched;
    // Given in bytes because a feature can be reported as changed although only part of its block
    // was restored.
    std::vector<ValidationField> back;      // fields now from the previous state
    std::vector<ValidationField> marked;    // fields marked in the touch object
};

void ExpectCase(ValidatorRig& rig, const TieCase& c)
{
    // Sets up both states from scratch, so whatever a caller put into the rig beforehand is lost.
    // A case that needs other values has to be run by hand.
    SetUpTieBreak(rig, c.id, c.nValue, c.bLocked, c.conflicts);
    rig.Run(ValidatorOf(c.id));
    EXPECT_EQ(c.changed, rig.Changed()) << c.what;
    EXPECT_EQ(c.touched, rig.Touched()) << c.what;
    // Compares every block of the object with its state before the run plus the named fields from
    // the previous state. A stray write fails here even if the changed list looks right.
    EXPECT_EQ(rig.BeforeWith(c.back), rig.m_object.m_blocks) << c.what << ": the fields that went back, no others";
    EXPECT_EQ(rig.MarkedWith(c.marked), rig.m_touch.m_blocks) << c.what << ": the touch marks";
    // The manager's flag must agree with the list: 1 as soon as one feature changed, 0 when the
    // validator left everything alone.
    EXPECT_EQ(c.changed.empty() ? 0u : 1u, rig.m_mgr.m_bChanged) << c.what;
    EXPECT_TRUE(rig.Notices().empty()) << c.what;
}

} // namespace

// Runs every pair of feature and conflict twice, once with the validated feature locked and once
// without. The conflict is the same both times, so only the lock decides which side is restored.
// The expected lists are derived from kSides instead of being written out for each pair.
TEST(TieBreak, TheLockedSideStaysTheOtherGivesWay)
{
    ValidatorRig rig(kTieModel);
    // These seven concern the paper and its type, wherever they are stored, and apply to all four
    // features. The partners below are added for each feature on its own.
    const std::vector<Conflict> kGroup = { kPaper, kFitted, kCoverPaper, kPaperType, kCoverType, kFirstType, kLastType };
    const struct
    {
        int id;
        std::vector<Conflict> partners;
    } kFeatures[] = {
        { ctOffset, {} },
        { ctStapler, { kFinisher } },
        { ctHolePunching, { kOptionalHolePunch } },
        { ctOutputBin,
          { kOptionalOutputBin, kInnerOutputBin, kFinisher, kMailBox, kBookletFinishing, kDuplex, kPaperSource,
            kStaplerValue, kPunchValue, kPercent, kFit, kLayout } },
    };
    int nCases = 0;
    for (const auto& feature : kFeatures) {
        std::vector<Conflict> conflicts = kGroup;
        conflicts.insert(conflicts.end(), feature.partners.begin(), feature.partners.end());
        const unsigned id = static_cast<unsigned>(feature.id);
        for (Conflict conflict : conflicts) {
            // Throws for a conflict that has no entry, so one added to the lists above without its
            // expectations cannot pass unnoticed.
            const ConflictSide& side = kSides.at(conflict);
            // The fit to another paper is ruled out for bin 3 only.
            const unsigned nValue = conflict == kFit ? 3 : 1;
            // The value word alone. When a stapler or hole punch goes back its position is not
            // restored with it, unlike when it is the other side of a bin's conflict and both
            // words return.
            const ValidationField own = { static_cast<CapabilityType>(id), 0, 2 };
            std::string what = std::to_string(id) + " / " + ConflictName(conflict);
            // Locked: the other side goes back (and is touched as reset), then the
            // validated value is touched.
            ExpectCase(rig, { what + ", locked", feature.id, nValue, true, { conflict }, side.changed,
                              { side.changed[0], id }, { side.back }, { side.back, own } });
            // Not locked: the value goes back (touched as reset), then the other side is
            // touched.
            ExpectCase(rig, { what, feature.id, nValue, false, { conflict }, { id }, { id, side.changed[0] }, { own },
                              { own, side.touched } });
            nCases += 2;
        }
    }
    // Guards against a list that lost an entry: 7 shared conflicts for 4 features, 1 partner each
    // for stapler and hole punch and 12 for the bin make 42 pairs, or 84 runs.
    EXPECT_EQ(2 * (7 * 4 + 1 + 1 + 12), nCases);
}

// With several conflicts at once the order becomes visible, and it depends on the lock: a locked
// feature has the paper group settled first, while one that gives way touches its partner features
// before the paper group for the bin, but the paper group first for the stapler.
TEST(TieBreak, SeveralConflictsInTheirOrder)
{
    ValidatorRig rig(kTieModel);
    const ValidationField bin = { ctOutputBin, 0, 2 };
    const ValidationField stapler = { ctStapler, 0, 2 };
    // Every feature the bin depends on, in another order than the bin's.
    const std::vector<Conflict> kBinConflicts = { kPunchValue, kStaplerValue, kPercent, kPaperSource, kDuplex,
                                                  kBookletFinishing, kMailBox, kFinisher, kInnerOutputBin,
                                                  kOptionalOutputBin, kPaperType, kCoverPaper };
    // Builds fields that cover the first word of each feature, the part that is marked when the
    // validated feature gives way.
    auto words = [](std::initializer_list<int> ids) {
        std::vector<ValidationField> fields;
        for (int id : ids)
            fields.push_back({ static_cast<CapabilityType>(id), 0, 2 });
        return fields;
    };
    auto join = [](std::vector<ValidationField> a, const std::vector<ValidationField>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // What the locked bin expects to find restored. Duplex, stapler and hole punch come back with
    // two words here, which is why words() cannot supply them.
    const std::vector<ValidationField> kBinBack = join(
        join({ { ctCoverPage, 8, 72 }, { ctPaperType, 0, 2 } }, words({ 52, 53, 22, 138, 125 })),
        { { ctDuplex, 0, 4 }, { ctPaperSource, 0, 2 }, { ctStapler, 0, 4 }, { ctHolePunching, 0, 4 },
          { ctScaling, 2, 2 } });
    // Two cases need a closer look. With a layout and a percentage both in conflict only the
    // percentage, feature 30, is restored, and the poster is expected to stay in the object. In
    // the case where no bin will do, duplex 3 rules out bin 1 and paper type 9 rules out bins 2
    // and 3; going back to 2 would not help, so the value stays and nothing is touched.
    const TieCase kCases[] = {
        // The paper group first, then the features in their fixed order, then one of
        // percentage, fit and layout.
        { "bin, locked", ctOutputBin, 1, true, kBinConflicts,
          { 13, 136, 40, 52, 53, 22, 138, 125, 15, 39, 96, 123, 30 },
          { 13, 40, 52, 53, 22, 138, 125, 15, 39, 96, 123, 30, 51 }, kBinBack, join(kBinBack, { bin }) },
        // The features in their order (their words), the percentage, then the paper group.
        { "bin", ctOutputBin, 1, false, kBinConflicts, { 51 }, { 51, 52, 53, 22, 138, 125, 15, 39, 96, 123, 30, 13, 40 },
          { bin },
          join(join({ bin }, words({ 52, 53, 22, 138, 125, 15, 39, 96, 123 })),
               { { ctScaling, 2, 2 }, { ctCoverPage, 8, 2 }, { ctPaperType, 0, 2 } }) },
        { "bin, locked, the percentage before the layout", ctOutputBin, 1, true, { kLayout, kPercent }, { 30 },
          { 30, 51 }, { { ctScaling, 2, 2 } }, { { ctScaling, 2, 2 }, bin } },
        { "bin, locked, fit before layout", ctOutputBin, 3, true, { kLayout, kFit }, { 30 }, { 30, 51 },
          { { ctScaling, 0, 2 } }, { { ctScaling, 0, 2 }, bin } },
        { "bin, locked, the layout alone", ctOutputBin, 1, true, { kLayout }, { 29 }, { 29, 51 },
          { { ctLayoutOptions, 0, 2 } }, { { ctLayoutOptions, 0, 2 }, bin } },
        { "no bin will do: nothing changes", ctOutputBin, 1, false, { kEveryBin, kDuplex }, {}, {}, {}, {} },
        { "stapler, locked", ctStapler, 1, true, { kFinisher, kLastType, kPaper }, { 38, 24, 22 }, { 38, 24, 22, 96 },
          { { ctPaperSize, 0, 72 }, { ctLastPage, 2, 2 }, { ctFinisher, 0, 2 } },
          { { ctPaperSize, 0, 72 }, { ctLastPage, 2, 2 }, { ctFinisher, 0, 2 }, stapler } },
        { "stapler", ctStapler, 1, false, { kFinisher, kLastType, kPaper }, { 96 }, { 96, 38, 24, 22 }, { stapler },
          { stapler, { ctPaperSize, 0, 2 }, { ctLastPage, 2, 2 }, { ctFinisher, 0, 2 } } },
        // At 0 nothing is validated, whatever the paper.
        { "offset 0", ctOffset, 0, false, { kPaper, kPaperType, kCoverPaper }, {}, {}, {}, {} },
        { "offset 0, locked", ctOffset, 0, true, { kPaper, kPaperType }, {}, {}, {}, {} },
        { "stapler 0", ctStapler, 0, false, { kPaper, kPaperType, kFinisher }, {}, {}, {}, {} },
        { "hole punch 0", ctHolePunching, 0, false, { kPaper, kPaperType, kOptionalHolePunch }, {}, {}, {}, {} },
        { "hole punch 0, locked", ctHolePunching, 0, true, { kPaper, kOptionalHolePunch }, {}, {}, {}, {} },
        // A conflict whose other side is already as it was: nothing changes, nothing is
        // touched.
        { "nothing suits better", ctOffset, 1, true, { kPaperType }, {}, {}, {}, {} },
    };
    for (const TieCase& c : kCases) {
        // Cannot go through ExpectCase, which would set up the states again and bring back the
        // suiting paper type that this case has to take away.
        if (c.what == "nothing suits better") {
            SetUpTieBreak(rig, c.id, c.nValue, c.bLocked, c.conflicts);
            // Type 5 now stands in both states, so restoring the paper type cannot end the
            // conflict. The locked offset may not move either, and the expected outcome is that
            // the validator leaves both alone.
            rig.m_previous.Put(ctPaperType, { 5 });
            rig.Run(&CDevMode::ValidateOffset);
            EXPECT_TRUE(rig.Changed().empty()) << c.what;
            EXPECT_TRUE(rig.Touched().empty()) << c.what;
            continue;
        }
        ExpectCase(rig, c);
    }
}

// Counterpart of kFitted: the scaling block again names a paper of its own, but paper 12, which no
// rule of this model mentions. A validator that took the mere presence of such a paper for a
// conflict would fail here.
TEST(TieBreak, ScalingAloneIsNoConflict)
{
    // The output fitted to a paper that suits: where the paper lives is no conflict.
    ValidatorRig rig(kTieModel);
    for (int id : { ctOffset, ctStapler, ctHolePunching, ctOutputBin }) {
        SetUpTieBreak(rig, id, 1, false, {});
        // Written after the setup, which would replace it with the neutral scaling.
        rig.Both(ctScaling, ScalingBlock(0, 100, 12));
        rig.Run(ValidatorOf(id));
        EXPECT_TRUE(rig.Changed().empty()) << id;
        EXPECT_TRUE(rig.Touched().empty()) << id;
    }
}

namespace {

// Input and expectation for one sheet. The edge that is fed first follows from the position and
// the orientation after the layout has turned the sheet or not.
struct FeedCase
{
    const char* what;
    // The two words of the validated feature, at offsets 0 and 2.
    unsigned nValue, nPosition;
    unsigned nOrientation;   // 1 portrait, 2 landscape
    // Layout 1 is N-up, 2 a poster and 3 a booklet. The index is the second word of the layout
    // block and matters for N-up only: 1 and 3 turn the sheet, 2 does not. A booklet turns it
    // whatever the index.
    unsigned nLayout, nNupIndex;
    bool bLocked;
    // Either the value stays and the position moves, or no position helps and the value goes back
    // while the position stays.
    unsigned nExpectValue, nExpectPosition;
    std::vector<unsigned> touched;
};

// Paper 11 in the object and the previous state; the value goes back to 0.
void SetUpFeed(ValidatorRig& rig, int id, const FeedCase& c)
{
    rig.Clear();
    rig.Both(ctPaperSize, PaperRecord(11));
    rig.Both(ctScaling, ScalingBlock(1, 100));
    rig.Both(ctOrientation, { c.nOrientation, 0 });
    rig.Both(ctLayoutOptions, { c.nLayout, c.nNupIndex });
    rig.Both(ctStapler, { 0, 0 });
    rig.Both(ctHolePunching, { 0, 0 });
    rig.m_object.Put(id, { c.nValue, c.nPosition });
    // The position is the same in both states. A different position after the run was therefore
    // searched for by the validator and cannot have been copied from the previous state.
    rig.m_previous.Put(id, { c.bLocked ? c.nValue : 0, c.nPosition });
    if (c.bLocked)
        rig.Lock(id);
}

} // namespace

// The stapler's value should survive if some position feeds the paper in a direction that is
// allowed. The validator has to work out the edge from position, orientation and layout, try the
// positions in the model's order, and let the value go back only when none is left.
TEST(FeedDirection, TheStaplePositionSuitsThePaper)
{
    ValidatorRig rig(kTieModel);
    // Stapler 3 is ruled out for the long edge first, 4 for the short edge first; 5 for
    // the long edge, and no position but 1 and 3 with it; position 3 not with stapler 2.
    // Position 2 of a portrait sheet feeds the short edge first, the others the long edge.
    const FeedCase kCases[] = {
        { "portrait, position 1: long edge", 3, 1, 1, 0, 0, false, 3, 2, { 96, 38 } },
        { "landscape, position 1: short edge", 3, 1, 2, 0, 0, false, 3, 1, {} },
        { "landscape, position 2: long edge", 3, 2, 2, 0, 0, false, 3, 1, { 96, 38 } },
        { "portrait turned by N-up index 1", 3, 1, 1, 1, 1, false, 3, 1, {} },
        { "portrait turned by N-up index 3", 3, 1, 1, 1, 3, false, 3, 1, {} },
        { "portrait, N-up index 2 does not turn", 3, 1, 1, 1, 2, false, 3, 2, { 96, 38 } },
        { "portrait turned by a booklet", 3, 1, 1, 3, 0, false, 3, 1, {} },
        { "portrait booklet, position 2", 3, 2, 1, 3, 0, false, 3, 1, { 96, 38 } },
        { "landscape turned by N-up index 1", 3, 1, 2, 1, 1, false, 3, 2, { 96, 38 } },
        { "the index of a poster does not turn", 3, 1, 2, 2, 1, false, 3, 1, {} },
        { "short edge ruled out, landscape", 4, 1, 2, 0, 0, false, 4, 2, { 96, 38 } },
        { "short edge ruled out, portrait", 4, 1, 1, 0, 0, false, 4, 1, {} },
        { "no position will do: the stapler goes back", 5, 1, 1, 0, 0, false, 0, 1, { 96, 38 } },
        { "a position the stapler does not allow", 2, 3, 1, 0, 0, false, 2, 1, { 96 } },
        { "locked: no position step", 3, 1, 1, 0, 0, true, 3, 1, {} },
    };
    // For stapler 3 at position 1 on a portrait sheet the long edge is fed first, which is ruled
    // out. Position 1 fails again, position 2 feeds the short edge and is taken. With stapler 5
    // position 2 is barred by its own rule, 1 and 3 feed the long edge, and so the stapler goes
    // back to 0.
    for (const FeedCase& c : kCases) {
        SetUpFeed(rig, ctStapler, c);
        rig.Run(&CDevMode::ValidateStapler);
        EXPECT_EQ(c.nExpectValue, rig.Word(ctStapler, 0)) << c.what;
        EXPECT_EQ(c.nExpectPosition, rig.Word(ctStapler, 2)) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        // The paper may be touched but must not be changed, even with the stapler locked: a rule
        // on one direction does not restore the paper size. Position and value are in the same
        // block, so either change is reported as 96.
        EXPECT_EQ(c.touched.empty() ? std::vector<unsigned>{} : std::vector<unsigned>{ 96 }, rig.Changed())
            << c.what << ": one direction only is no paper conflict";
    }
    // The stapler's own word is touched when the position was not allowed, and the paper
    // when its direction was not.
    const FeedCase notAllowed = { "", 2, 3, 1, 0, 0, false, 2, 1, { 96 } };
    SetUpFeed(rig, ctStapler, notAllowed);
    rig.Run(&CDevMode::ValidateStapler);
    // Here the value and the position rule each other out, so both words are marked and the paper
    // is left out of it.
    EXPECT_EQ(rig.MarkedWith({ { ctStapler, 0, 4 } }), rig.m_touch.m_blocks);
    const FeedCase longEdge = { "", 3, 1, 1, 0, 0, false, 3, 2, { 96, 38 } };
    SetUpFeed(rig, ctStapler, longEdge);
    rig.Run(&CDevMode::ValidateStapler);
    // The value was not at fault, so only the position word at offset 2 is marked, along with the
    // paper whose direction forced the move.
    EXPECT_EQ(rig.MarkedWith({ { ctStapler, 2, 2 }, { ctPaperSize, 0, 2 } }), rig.m_touch.m_blocks);
}

TEST(FeedDirection, TheStaplerThatWentBackIsPositionedForItsOwnValue)
{
    // Stapler 1 is ruled out by the finisher and the paper and goes back to 3, which the
    // paper rules out for the long edge that position 1 of a portrait sheet feeds: the
    // position suits 3.
    ValidatorRig rig(kTieModel);
    // Only the input half is used; the expected fields are placeholders, as the checks are written
    // out below for each of the three runs.
    const FeedCase c = { "", 1, 1, 1, 0, 0, false, 0, 0, {} };
    SetUpFeed(rig, ctStapler, c);
    // Replaces the 0 that the setup left as the value to go back to, so that the restored value is
    // one that needs a position.
    rig.m_previous.Put(ctStapler, { 3, 1 });
    // In both states, so that the finisher is a second reason for stapler 1 to give way and
    // appears in the touched list, but is no change itself.
    rig.Both(ctFinisher, { 3 });
    rig.Run(&CDevMode::ValidateStapler);
    EXPECT_EQ(3u, rig.Word(ctStapler, 0));
    EXPECT_EQ(2u, rig.Word(ctStapler, 2));
    // Giving way touches 96, 38 and 22. The search for a position then touches 96 and 38 once
    // more, and a feature touched again moves to the end, which leaves 22 in front.
    EXPECT_EQ((std::vector<unsigned>{ 22, 96, 38 }), rig.Touched()) << "each moved to its last touch";

    // Back to 4, which the paper rules out for the short edge only: position 3 of a
    // portrait sheet feeds the long edge and stays, though it is not the first position.
    rig.m_object.Put(ctStapler, { 1, 3 });
    // The paper and the finisher are still set from the first run, which changed the stapler only,
    // so the two stapler blocks are all that has to be renewed.
    rig.m_previous.Put(ctStapler, { 4, 3 });
    rig.Run(&CDevMode::ValidateStapler);
    EXPECT_EQ(4u, rig.Word(ctStapler, 0));
    EXPECT_EQ(3u, rig.Word(ctStapler, 2));
    // No second touch this time, so the order is the plain one of giving way. It proves that the
    // position was accepted as it stood and not found again by a search.
    EXPECT_EQ((std::vector<unsigned>{ 96, 38, 22 }), rig.Touched());

    // Back to 0: no position to find.
    rig.m_object.Put(ctStapler, { 1, 3 });
    // The previous position is 1 on purpose. If the whole block were restored, the check below
    // would find 1 and not 3.
    rig.m_previous.Put(ctStapler, { 0, 1 });
    rig.Run(&CDevMode::ValidateStapler);
    EXPECT_EQ(0u, rig.Word(ctStapler, 0));
    EXPECT_EQ(3u, rig.Word(ctStapler, 2)) << "the position stays";
    EXPECT_EQ((std::vector<unsigned>{ 96, 38, 22 }), rig.Touched());
}

// The same search as for the stapler, but no punch position has a rule of its own here, so the
// feed direction alone decides. On a portrait sheet only position 2 feeds the short edge; on a
// landscape sheet position 2 feeds the long edge, while 1 and 3 feed the short one.
TEST(FeedDirection, ThePunchPositionSuitsThePaper)
{
    ValidatorRig rig(kTieModel);
    // Hole punch 4 is ruled out for the long edge first; the positions are 1, 2, 3.
    const FeedCase kCases[] = {
        { "portrait, position 1: the first position for the short edge", 4, 1, 1, 0, 0, false, 4, 2, { 123, 38 } },
        { "landscape, position 1", 4, 1, 2, 0, 0, false, 4, 1, {} },
        { "landscape, position 2: the first position", 4, 2, 2, 0, 0, false, 4, 1, { 123, 38 } },
        { "portrait turned by N-up index 1", 4, 1, 1, 1, 1, false, 4, 1, {} },
        { "portrait turned by N-up index 3", 4, 1, 1, 1, 3, false, 4, 1, {} },
        { "portrait, N-up index 2", 4, 3, 1, 1, 2, false, 4, 2, { 123, 38 } },
        { "portrait turned by a booklet", 4, 3, 1, 3, 0, false, 4, 3, {} },
        { "landscape booklet", 4, 1, 2, 3, 0, false, 4, 2, { 123, 38 } },
        { "locked: no position step", 4, 1, 1, 0, 0, true, 4, 1, {} },
        { "both edges ruled out: the punch goes back", 1, 1, 2, 0, 0, false, 0, 1, { 123, 38 } },
    };
    // Two traces: punch 4 at position 3 on a portrait sheet with index 2 feeds the long edge, 1
    // does so too, and 2 is the first that suits. In a booklet the same sheet counts as landscape,
    // where 3 feeds the short edge and stays.
    for (const FeedCase& c : kCases) {
        SetUpFeed(rig, ctHolePunching, c);
        rig.Run(&CDevMode::ValidateHolePunching);
        EXPECT_EQ(c.nExpectValue, rig.Word(ctHolePunching, 0)) << c.what;
        EXPECT_EQ(c.nExpectPosition, rig.Word(ctHolePunching, 2)) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
    }

    // Without positions in the model the punch itself goes back.
    ValidatorRig bare("<Capability ID='HolePunching' VALUE='TRUE'><Items><Item VALUE='4'>" +
                      Rule("PaperSizeLEF", { "11" }) + "</Item></Items></Capability>");
    // The first case again, which with the full model is settled by moving to position 2. This
    // model lists no positions to try, so the value is all that can give way.
    SetUpFeed(bare, ctHolePunching, kCases[0]);
    bare.Run(&CDevMode::ValidateHolePunching);
    EXPECT_EQ(0u, bare.Word(ctHolePunching, 0));
    // The position word is left alone even though the punch it belonged to is gone.
    EXPECT_EQ(1u, bare.Word(ctHolePunching, 2));
    EXPECT_EQ((std::vector<unsigned>{ 123, 38 }), bare.Touched());
}

// In this model punch 3 has no rules, so the conflict with stapler 2 does not come from the model
// but from the validator itself. It depends on where the staple sits once the sheet's final
// orientation is known: position 2 is in the way on a portrait sheet, positions 0 and 1 on a
// landscape one.
TEST(FeedDirection, PunchValue3KeepsTheStapleOffThePunchedEdge)
{
    ValidatorRig rig(kTieModel);
    const struct
    {
        const char* what;
        unsigned nPunch, nStapler, nStaplePosition, nOrientation, nNupIndex;
        bool bLocked;
        // Whether the two collide; the lock only decides which of them then goes back to 0.
        bool bConflict;
    } kCases[] = {
        { "portrait, staple position 2", 3, 2, 2, 1, 0, false, true },
        { "portrait, staple position 1", 3, 2, 1, 1, 0, false, false },
        { "portrait, staple position 0", 3, 2, 0, 1, 0, false, false },
        { "landscape, staple position 0", 3, 2, 0, 2, 0, false, true },
        { "landscape, staple position 1", 3, 2, 1, 2, 0, false, true },
        { "landscape, staple position 2", 3, 2, 2, 2, 0, false, false },
        { "portrait turned to landscape by N-up index 1", 3, 2, 1, 1, 1, false, true },
        { "another stapler value", 3, 1, 2, 1, 0, false, false },
        { "another punch value", 2, 2, 2, 1, 0, false, false },
        { "locked: the stapler goes back", 3, 2, 2, 1, 0, true, true },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        // Paper 9 appears in no rule of the model, so any change must come from the punch and the
        // staple.
        rig.Both(ctPaperSize, PaperRecord(9));
        rig.Both(ctScaling, ScalingBlock(1, 100));
        rig.Both(ctOrientation, { c.nOrientation, 0 });
        // An index counts only with N-up, so the layout is switched on together with it and stays
        // 0 otherwise.
        rig.Both(ctLayoutOptions, { c.nNupIndex != 0 ? 1u : 0u, c.nNupIndex });
        rig.m_object.Put(ctStapler, { c.nStapler, c.nStaplePosition });
        // The staple position is equal in both states, so a restored stapler differs from the one
        // before in its value alone.
        rig.m_previous.Put(ctStapler, { 0, c.nStaplePosition });
        rig.m_object.Put(ctHolePunching, { c.nPunch, 1 });
        rig.m_previous.Put(ctHolePunching, { c.bLocked ? c.nPunch : 0, 1 });
        if (c.bLocked)
            rig.Lock(ctHolePunching);
        rig.Run(&CDevMode::ValidateHolePunching);
        if (!c.bConflict) {
            EXPECT_TRUE(rig.Changed().empty()) << c.what;
            EXPECT_TRUE(rig.Touched().empty()) << c.what;
        } else if (c.bLocked) {
            EXPECT_EQ(std::vector<unsigned>{ 96 }, rig.Changed()) << c.what;
            EXPECT_EQ((std::vector<unsigned>{ 96, 123 }), rig.Touched()) << c.what;
            // Only the stapler's value goes back, not its position as well. This differs from a
            // bin that makes a stapler give way, where both words are restored.
            EXPECT_EQ(rig.BeforeWith({ { ctStapler, 0, 2 } }), rig.m_object.m_blocks) << c.what;
        } else {
            EXPECT_EQ(std::vector<unsigned>{ 123 }, rig.Changed()) << c.what;
            EXPECT_EQ((std::vector<unsigned>{ 123, 96 }), rig.Touched()) << c.what;
            EXPECT_EQ(rig.BeforeWith({ { ctHolePunching, 0, 2 } }), rig.m_object.m_blocks) << c.what;
            // The marks are wider than for other partners: the stapler gets both words marked
            // because its value and its position together make up the conflict.
            EXPECT_EQ(rig.MarkedWith({ { ctHolePunching, 0, 2 }, { ctStapler, 0, 4 } }), rig.m_touch.m_blocks)
                << c.what << ": the stapler's value and position";
        }
    }
}

namespace {

// AUTO is 7 and TRAY1 1; every source is ruled out by paper 12, source 2 also by paper 11
// and paper type 5, source 3 by an absent first tray, source 4 by manual feed 1. Paper
// type 6 is ruled out by paper 11.
const std::string kSourceModel =
    "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9,11,12") + "</Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='3'/><Item VALUE='5'/>"
    "<Item VALUE='6'>" + Rule("PaperSize", { "11" }) + "</Item></Items></Capability>"
    "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
    "<Item ID='AUTO' VALUE='7'>" + Rule("PaperSize", { "12" }) + "</Item>"
    "<Item ID='TRAY1' VALUE='1'>" + Rule("PaperSize", { "12" }) + "</Item>"
    "<Item VALUE='2'>" + Rule("PaperSize", { "11", "12" }) + Rule("PaperType", { "5" }) + "</Item>"
    "<Item VALUE='3'>" + Rule("PaperSize", { "12" }) + Rule("OptionalTray", { "0" }) + "</Item>"
    "<Item VALUE='4'>" + Rule("PaperSize", { "12" }) + Rule("OptionalMPManual", { "1" }) + "</Item>"
    "</Items></Capability>"
    "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='LastPage' VALUE='TRUE'/>"
    "<Capability ID='TransparencySeparator' VALUE='TRUE' PAPERSOURCE='TRUE'/>";

// Shared by the document's source and the separator sheets, which put nSource into different
// blocks.
struct SourceCase
{
    const char* what;
    // nManual goes into the configuration and not into the object. A conflict with it has no field
    // to restore or to touch, so it is reported as a notice.
    unsigned nSource, nPaper, nPaperType, nSort, nManual;
    bool bLocked;
    unsigned nExpectSource;
    std::vector<unsigned> changed, touched, notices;
};

// The previous state gets paper 9, type 0 and an installed first tray, none of which rules out a
// source. Whatever the object holds in conflict, the other side has something suitable to go back
// to.
void SetUpSources(ValidatorRig& rig, unsigned nPaper, unsigned nPaperType, unsigned nManual)
{
    rig.Clear();
    // The rig keeps one configuration for the whole test, so the setting is written for every
    // case, 0 included; otherwise a case with manual feed would affect the next.
    rig.Config().m_nManualFeed = static_cast<short>(nManual);
    rig.m_object.PutBytes(ctPaperSize, PaperRecord(nPaper));
    rig.m_previous.PutBytes(ctPaperSize, PaperRecord(9));
    rig.Both(ctScaling, ScalingBlock(1, 100));
    rig.m_object.Put(ctPaperType, { nPaperType });
    rig.m_previous.Put(ctPaperType, { 0 });
    // The first tray is installed in the previous state only.
    rig.m_object.Put(ctOptionalTray, { 0, 1, 1, 1, 1, 1 });
    // Six words, one block of 12 bytes. Only source 3 has a rule on the missing tray, so the
    // difference goes unnoticed in cases with other sources.
    rig.m_previous.Put(ctOptionalTray, { 1, 1, 1, 1, 1, 1 });
    rig.Both(ctSortOptions, { 0 });
    // Source 1 is ruled out by paper 12 alone, which makes it the expected result wherever the
    // source gives way for another reason than sorting.
    rig.Both(ctPaperSource, { 1 });
    rig.Both(ctFirstPage, { 0, 0 });
    rig.Both(ctLastPage, { 0, 0 });
    rig.Both(ctTransparencySeparator, { 0, 0 });
}

} // namespace

// Sorting and the rules are two separate reasons to leave a source. Sorting asks for the automatic
// source, 7 in this model, while a rule leads to a source that suits.
TEST(Sources, ThePaperSource)
{
    ValidatorRig rig(kSourceModel);
    const SourceCase kCases[] = {
        { "a tray while sorting: the automatic source", 1, 9, 0, 1, 0, false, 7, { 39 }, { 39, 130 }, {} },
        { "the automatic source while sorting", 7, 9, 0, 1, 0, false, 7, {}, {}, {} },
        { "sorting, and the automatic source does not suit the paper", 1, 12, 0, 1, 0, false, 1, {}, {}, {} },
        { "locked while sorting: the sorting goes back", 1, 9, 0, 1, 0, true, 1, { 130 }, { 130, 39 }, {} },
        { "the paper", 2, 11, 0, 0, 0, false, 1, { 39 }, { 39, 38 }, {} },
        { "the paper type", 2, 9, 5, 0, 0, false, 1, { 39 }, { 39, 40 }, {} },
        { "the first tray not installed", 3, 9, 0, 0, 0, false, 1, { 39 }, { 39, 33 }, {} },
        { "manual feed", 4, 9, 0, 0, 1, false, 1, { 39 }, { 39 }, { 73 } },
        { "manual feed in another state", 4, 9, 0, 0, 0, false, 4, {}, {}, {} },
        { "no source suits the paper: the source stays", 2, 12, 0, 0, 0, false, 2, {}, {}, {} },
        { "locked, the paper", 2, 11, 0, 0, 0, true, 2, { 38 }, { 38, 39 }, {} },
        { "locked, the paper type", 2, 9, 5, 0, 0, true, 2, { 40 }, { 40, 39 }, {} },
        { "locked, the tray", 3, 9, 0, 0, 0, true, 3, { 33 }, { 33, 39 }, {} },
        { "locked, manual feed: nothing can give way", 4, 9, 0, 0, 1, true, 4, {}, {}, {} },
    };
    // With paper 12 each source is ruled out. Source 2 then stays as it is, and while sorting a
    // tray is not exchanged for the automatic source either, because a replacement that is in
    // conflict itself would gain nothing.
    for (const SourceCase& c : kCases) {
        SetUpSources(rig, c.nPaper, c.nPaperType, c.nManual);
        rig.m_object.Put(ctPaperSource, { c.nSource });
        rig.m_object.Put(ctSortOptions, { c.nSort });
        if (c.bLocked) {
            // A locked source is equal in both states, as in the other setups, so only the
            // sorting, the paper, its type or the tray can be restored.
            rig.m_previous.Put(ctPaperSource, { c.nSource });
            rig.Lock(ctPaperSource);
        }
        rig.Run(&CDevMode::ValidatePaperSource);
        EXPECT_EQ(c.nExpectSource, rig.Word(ctPaperSource)) << c.what;
        EXPECT_EQ(c.changed, rig.Changed()) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(c.notices, rig.Notices()) << c.what;
    }
}

// A page has a source and, where the model says so, a paper type of its own. The first page has
// both, the last page in this model only a source. That decides which type is touched when a
// source gives way to the document's type: the page's second word or the document's own feature
// 40.
TEST(Sources, ThePagesOwnSourcesAndTypes)
{
    ValidatorRig rig(kSourceModel);
    const struct
    {
        const char* what;
        int page;
        // nType is the page's second word, nPaperType the document's. The source rules are checked
        // against the document's type: source 2 gives way to document type 5 even though the first
        // page has type 3.
        unsigned nSource, nType, nPaper, nPaperType, nManual;
        // The page's state to go back to. Source 1 suits until paper 12 rules it out as well; the
        // page's source then becomes 0, where the document's source would have stayed.
        unsigned nPrevSource, nPrevType;
        bool bLocked;
        unsigned nExpectSource, nExpectType;
        std::vector<unsigned> changed, touched, notices;
        // Needed beside the touched list, which names feature 23 once, whether the source, the
        // type or both were marked.
        std::vector<ValidationField> marked;
    } kCases[] = {
        { "a source no item allows becomes 0", ctFirstPage, 2, 0, 12, 0, 0, 1, 0, false, 0, 0, { 23 }, { 23, 38 }, {},
          { { ctFirstPage, 0, 2 }, { ctPaperSize, 0, 2 } } },
        { "another source suits", ctFirstPage, 2, 0, 11, 0, 0, 1, 0, false, 1, 0, { 23 }, { 23, 38 }, {},
          { { ctFirstPage, 0, 2 }, { ctPaperSize, 0, 2 } } },
        { "the document's type, the page's own type touched", ctFirstPage, 2, 3, 9, 5, 0, 1, 3, false, 1, 3, { 23 },
          { 23 }, {}, { { ctFirstPage, 0, 4 } } },
        { "the document's type touched for a page without one", ctLastPage, 2, 3, 9, 5, 0, 1, 3, false, 1, 3, { 24 },
          { 24, 40 }, {}, { { ctLastPage, 0, 2 }, { ctPaperType, 0, 2 } } },
        { "manual feed", ctFirstPage, 4, 0, 9, 0, 1, 1, 0, false, 1, 0, { 23 }, { 23 }, { 73 },
          { { ctFirstPage, 0, 2 } } },
        { "source 0: the type back", ctFirstPage, 0, 5, 9, 0, 0, 0, 3, false, 0, 3, { 23 }, { 23 }, {},
          { { ctFirstPage, 0, 4 } } },
        { "source 0, locked: the type stays", ctFirstPage, 0, 5, 9, 0, 0, 0, 3, true, 0, 5, {}, {}, {}, {} },
        { "the page's type ruled out by the paper", ctFirstPage, 1, 6, 11, 0, 0, 1, 0, false, 1, 0, { 23 },
          { 23, 38 }, {}, { { ctFirstPage, 2, 2 }, { ctPaperSize, 0, 2 } } },
        { "the page's type ruled out, locked: the paper back", ctFirstPage, 1, 6, 11, 0, 0, 1, 6, true, 1, 6, { 38 },
          { 38, 23 }, {}, { { ctPaperSize, 0, 72 }, { ctFirstPage, 2, 2 } } },
        { "locked, the paper", ctFirstPage, 2, 0, 11, 0, 0, 2, 0, true, 2, 0, { 38 }, { 38, 23 }, {},
          { { ctPaperSize, 0, 72 }, { ctFirstPage, 0, 2 } } },
        { "locked, the document's type of a page without one", ctLastPage, 2, 0, 9, 5, 0, 2, 0, true, 2, 0, { 40 },
          { 40, 24 }, {}, { { ctPaperType, 0, 2 }, { ctLastPage, 0, 2 } } },
        { "locked, the document's type of a page with its own", ctFirstPage, 2, 3, 9, 5, 0, 2, 3, true, 2, 3, {}, {},
          {}, {} },
        { "locked, the tray", ctLastPage, 3, 0, 9, 0, 0, 3, 0, true, 3, 0, { 33 }, { 33, 24 }, {},
          { { ctOptionalTray, 0, 12 }, { ctLastPage, 0, 2 } } },
    };
    for (const auto& c : kCases) {
        // Leaves both pages at 0 in both states, so the page that a case does not set has nothing
        // to validate. The page under test has to be filled in afterwards.
        SetUpSources(rig, c.nPaper, c.nPaperType, c.nManual);
        rig.m_object.Put(c.page, { c.nSource, c.nType });
        rig.m_previous.Put(c.page, { c.nPrevSource, c.nPrevType });
        if (c.bLocked)
            rig.Lock(c.page);
        // Covers both pages in one call, so the lists would also show an unwanted change of the
        // other page.
        rig.Run(&CDevMode::ValidatePageSettings);
        EXPECT_EQ(c.nExpectSource, rig.Word(c.page, 0)) << c.what;
        EXPECT_EQ(c.nExpectType, rig.Word(c.page, 2)) << c.what;
        EXPECT_EQ(c.changed, rig.Changed()) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(c.notices, rig.Notices()) << c.what;
        // For a source of 0 the type goes back from 5 to 3, and both words of the page are marked
        // although only the second has changed. If the page is locked the type 5 stays and no mark
        // is set.
        EXPECT_EQ(rig.MarkedWith(c.marked), rig.m_touch.m_blocks) << c.what;
    }
}

// Separator sheets need a definite tray, so source 7 has to be replaced even when no rule forbids
// it. The replacement must also suit the paper and the installed trays, and if there is none the
// automatic source is kept.
TEST(Sources, TheSeparatorSheetsNeverTakeTheAutomaticSource)
{
    ValidatorRig rig(kSourceModel);
    // With paper 9 the model's first source, 7, is passed over and 1 is the next that suits. Paper
    // type 5 rules out source 2 for the document but is expected to have no effect here.
    const SourceCase kCases[] = {
        { "the automatic source: a tray", 7, 9, 0, 0, 0, false, 1, { 99 }, { 99 }, {} },
        { "the automatic source, and no tray suits", 7, 12, 0, 0, 0, false, 7, {}, {}, {} },
        { "the paper", 2, 11, 0, 0, 0, false, 1, { 99 }, { 99, 38 }, {} },
        { "the first tray not installed", 3, 9, 0, 0, 0, false, 1, { 99 }, { 99, 33 }, {} },
        { "manual feed", 4, 9, 0, 0, 1, false, 1, { 99 }, { 99 }, { 73 } },
        { "the paper type does not count", 2, 9, 5, 0, 0, false, 2, {}, {}, {} },
        { "locked, the paper", 2, 11, 0, 0, 0, true, 2, { 38 }, { 38, 99 }, {} },
        { "locked, the automatic source", 7, 9, 0, 0, 0, true, 7, {}, {}, {} },
    };
    for (const SourceCase& c : kCases) {
        SetUpSources(rig, c.nPaper, c.nPaperType, c.nManual);
        rig.m_object.Put(ctTransparencySeparator, { 1, c.nSource });
        // Equal to the object even without a lock. There is nothing better to go back to, so the
        // tray that is expected must have been looked up in the model.
        rig.m_previous.Put(ctTransparencySeparator, { 1, c.nSource });
        if (c.bLocked)
            rig.Lock(ctTransparencySeparator);
        rig.Run(&CDevMode::ValidateTransparencySeparator);
        EXPECT_EQ(c.nExpectSource, rig.Word(ctTransparencySeparator, 2)) << c.what;
        // The first word switches the sheets on and must survive the change of the tray in the
        // second.
        EXPECT_EQ(1u, rig.Word(ctTransparencySeparator, 0)) << c.what;
        EXPECT_EQ(c.changed, rig.Changed()) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(c.notices, rig.Notices()) << c.what;
    }
    // The automatic source's setting word and the chosen tray are both marked; separator
    // sheets that are off are not validated.
    SetUpSources(rig, 9, 0, 0);
    rig.m_object.Put(ctTransparencySeparator, { 1, 7 });
    rig.Run(&CDevMode::ValidateTransparencySeparator);
    EXPECT_EQ(rig.MarkedWith({ { ctTransparencySeparator, 0, 4 } }), rig.m_touch.m_blocks);
    rig.m_object.Put(ctTransparencySeparator, { 0, 7 });
    // The source is the automatic one again, so the only thing that can keep it from being
    // replaced is the 0 in the first word.
    rig.Run(&CDevMode::ValidateTransparencySeparator);
    EXPECT_TRUE(rig.Changed().empty());
}

TEST(PassOrder, TheHolePunchSeesThePositionTheStaplerTook)
{
    // Stapler 2 is ruled out for the long edge of paper 11: on a portrait sheet it moves
    // from position 1 to 2, where punch value 3 may not go with it. The stapler's place
    // comes before the hole punch's: one pass repairs both, the second finds nothing.
    FactPackage pkg(Model("<Capability ID='Stapler' VALUE='TRUE'><Items><Item VALUE='2'>" +
                          Rule("PaperSizeLEF", { "11" }) + "</Item></Items></Capability>"
                          "<Capability ID='StaplePosition' VALUE='TRUE'>" + Items("1,2") + "</Capability>"
                          "<Capability ID='HolePunching' VALUE='TRUE'>" + Items("0,3") + "</Capability>"));
    // The three layouts share one script and one configuration and so work against the same model;
    // only their blocks differ.
    auto script = std::make_shared<Script>();
    ScriptedLayout object(&pkg.Config(), script);
    ScriptedLayout reference(&pkg.Config(), script);
    ScriptedLayout touch(&pkg.Config(), script);
    // Object and reference start out equal, with the punch at 0. The stapler stays that way, so
    // its value has nothing to go back to and only a new position can help.
    for (ScriptedLayout* p : { &object, &reference }) {
        p->PutBytes(ctPaperSize, PaperRecord(11));
        p->PutBytes(ctScaling, ScalingBlock(1, 100));
        p->Put(ctOrientation, { 1, 0 });
        p->Put(ctLayoutOptions, { 0 });
        p->Put(ctStapler, { 2, 1 });
        p->Put(ctHolePunching, { 0, 1 });
    }
    // The only difference from the reference. At staple position 1 on a portrait sheet punch 3 is
    // still allowed; it comes into conflict through the stapler's move to 2.
    object.Put(ctHolePunching, { 3, 1 });
    object.SetReference(&reference);
    CValueList changed, resets, touched, notices;
    LogCapture capture;
    // Goes through the whole validation and not a single validator, because the order of the
    // features is what is tested.
    EXPECT_EQ(1u, object.Validate(&changed, &resets, &touched, &notices, &touch, 0, nullptr));
    EXPECT_EQ(2u, object.Word(ctStapler, 2));
    EXPECT_EQ(0u, object.Word(ctHolePunching));
    EXPECT_EQ((std::vector<unsigned>{ 96, 123 }), ValuesOf(changed));
    // The stapler touches 96 and 38. The punch then gives way and touches 123 and again 96, which
    // moves to the end. Had the hole punch come first, it would have found position 1 and no
    // conflict in the first cycle.
    EXPECT_EQ((std::vector<unsigned>{ 38, 123, 96 }), ValuesOf(touched));
    std::vector<std::wstring> lines = Messages(capture);
    // The count of cycles is read from the log line, as the lists cannot show it. Two means one
    // cycle with repairs and one that confirmed the result; a wrong order would need another.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     L"CDevMode::Validate(0x" + Hex(object.GetDevModePtr()) +
                                         L") - some constrained fields have been validated (validation cycles: 2)."));
}
