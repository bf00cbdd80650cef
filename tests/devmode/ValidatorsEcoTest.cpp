// The validators of eco printing and of the copy counts, and the largest copy counts:
// each called on its own on scripted map layouts, and through Validate on map layouts and
// on the three driver layouts.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Byte offsets of the EcoPrinting block and of the device's eco record.
constexpr unsigned kMode = 0;
constexpr unsigned kStatus = 2;
constexpr unsigned kDuplexMode = 4;
constexpr unsigned kDuplexSecond = 6;
// The words from here up to the colour word span 38 - 8 = 30 bytes, the size the tests also give a
// LayoutOptions block. The count lies 10 - 8 = 2 bytes behind the type in both, and the last test
// subtracts these two offsets to find it in a LayoutOptions block.
constexpr unsigned kLayoutType = 8;
constexpr unsigned kNupCount = 10;
constexpr unsigned kNupBorder = 12;
constexpr unsigned kNupLayout = 14;
constexpr unsigned kFoldMethod = 20;
constexpr unsigned kRightPage = 28;
constexpr unsigned kBookletNup = 30;
constexpr unsigned kColor = 38;
constexpr unsigned kQuality = 40;
constexpr unsigned kToner = 42;
constexpr unsigned kSkip = 44;
// The password takes the rest of the block: 64 - 46 = 18 bytes, which is eight 16-bit characters
// and their terminator. Tests split a block here, because settings and password follow different
// rules.
constexpr unsigned kPassword = 46;

// A 64-byte eco block with the words given at their offsets, the rest zero.
Bytes Eco(std::initializer_list<std::pair<unsigned, unsigned>> words)
{
    // A word that is not listed stays 0, and 0 is a real value here: a block built without a mode
    // has mode 0, which the cases below call off. Leave a word out of an expected block just when
    // 0 is the result wanted.
    Bytes b(64, 0);
    for (const auto& w : words)
        PutU16(b, w.first, w.second);
    return b;
}

// The bytes from nFirst up to, but not including, nEnd. The range is not checked, so nFirst must
// not exceed nEnd, nor nEnd the size of the block.
Bytes Part(const Bytes& b, size_t nFirst, size_t nEnd)
{
    return Bytes(b.begin() + nFirst, b.begin() + nEnd);
}

std::string WithCopies(const std::string& copiesMax, const std::string& colorMax, const std::string& grayMax)
{
    auto cap = [](const char* pszId, const std::string& max) {
        // An empty maximum leaves the MAX attribute out, which is another model than MAX='0'. Both
        // spellings are needed, since the tests expect an absent maximum and a maximum of 0 to end
        // in the same count.
        return std::string("<Capability ID='") + pszId + "' VALUE='TRUE'" + (max.empty() ? "" : " MAX='" + max + "'") +
               "/>";
    };
    // The colour mode is part of each such model because the copies tests put a value for it and
    // watch its bytes for conflict marks.
    return cap("Copies", copiesMax) + cap("ColorCopies", colorMax) + cap("GrayCopies", grayMax) +
           "<Capability ID='ColorMode' VALUE='TRUE'/>";
}

// Membership without regard to order or to other entries, for tests that let further ids stand in
// the list. Where the exact sequence matters, the tests compare ValuesOf directly.
bool Holds(const CValueList& list, unsigned n)
{
    std::vector<unsigned> v = ValuesOf(list);
    return std::find(v.begin(), v.end(), n) != v.end();
}

} // namespace

// GetMaxCopies

TEST(MaxCopies, FromTheThreeMaxima)
{
    // Without a usable maximum of Copies the two counts' maxima are added, a missing one or a 0
    // counting as 999: 7 + 9 = 16, 999 + 9 = 1008, 999 + 999 = 1998. Two maxima of 0xFFFFFFFF
    // would wrap to 0xFFFFFFFE in 32 bits, so the sum is expected to stop at the limit instead.
    // With grey copies disabled the result is 999, although both outputs still report 7 and 9.
    const struct
    {
        const char* pszWhat;
        std::string model;
        unsigned nMax, nMaxColor, nMaxGray;
    } kCases[] = {
        { "Copies' maximum wins", WithCopies("50", "7", "9"), 50, 7, 9 },
        { "no Copies maximum: the sum", WithCopies("", "7", "9"), 16, 7, 9 },
        { "a maximum of 0 is 999", WithCopies("0", "0", "9"), 1008, 999, 9 },
        { "none given", WithCopies("", "", ""), 1998, 999, 999 },
        { "the counts near the 32-bit limit add up to it", WithCopies("", "-1", "-1"), 0xFFFFFFFFu, 0xFFFFFFFFu,
          0xFFFFFFFFu },
        { "grey copies not enabled: 999",
          "<Capability ID='Copies' VALUE='TRUE'/><Capability ID='ColorCopies' VALUE='TRUE' MAX='7'/>"
          "<Capability ID='GrayCopies' VALUE='FALSE' MAX='9'/>",
          999, 7, 9 },
        { "no copy counts: the outputs stay", "<Capability ID='Copies' VALUE='TRUE'/>", 999, 0, 0 },
        { "no copy counts, a Copies maximum", "<Capability ID='Copies' VALUE='TRUE' MAX='3'/>", 3, 0, 0 },
    };
    for (const auto& c : kCases) {
        FactPackage pkg(Model(c.model));
        MapLayout dm(&pkg.Config());
        // Both outputs start at 0 so that the last two cases can show them unwritten: 0 is not a
        // maximum the method yields for a count, as a MAX of 0 comes back as 999.
        unsigned nColor = 0;
        unsigned nGray = 0;
        EXPECT_EQ(c.nMax, dm.GetMaxCopies(&nColor, &nGray)) << c.pszWhat;
        EXPECT_EQ(c.nMaxColor, nColor) << c.pszWhat;
        EXPECT_EQ(c.nMaxGray, nGray) << c.pszWhat;
    }
}

// ValidateCopies

TEST(CopiesValidator, CountsAddUpToCopiesWithinTheMaxima)
{
    enum Scripted
    {
        kFree,
        kColorLocked,
        kGrayLocked,
        kColorUnusable,
        kGrayUnusable,
        kColorLockedAmongOthers,
    };
    // Which count gives way depends on the feature just set. With a maximum of 10, grey copies set
    // to 12 leave one copy for colour: 1 + 9. Colour copies set to 4 keep their value and grey
    // falls from 8 to 10 - 4 = 6. When another feature was set, Copies is the measure: 2 + 1 is
    // not 4, so colour takes all 4 and grey 0, but with no colour copies the grey ones take the 4.
    const struct
    {
        const char* pszWhat;
        // The id of the feature just set: 25 is the grey copies and 11 the colour copies. The
        // cases use 0 and 38 for a call that neither count caused.
        unsigned nTrigger;
        unsigned nCopies, nColor, nGray;
        bool bColorMode;
        const char* pszMax;   // Copies, ColorCopies and GrayCopies maxima
        Scripted scripted;
        // The counts add up to Copies in each case but one: colour copies locked among other
        // reasons keep their 3 while grey takes 5, and Copies stays 5.
        unsigned nNewColor, nNewGray, nNewCopies;
        // Compared as sequences, so the order of the writes is part of the expectation: 25, 11
        // means that grey was reported before colour.
        std::vector<unsigned> changed, touched;
        std::vector<unsigned> colorModeMarks;   // reason 1 or 2 marked: ColorMode bytes 0-1
    } kCases[] = {
        { "grey copies of a colour document become colour copies", 0, 5, 0, 5, true, "10,,", kFree, 5, 0, 5,
          { 25, 11 }, {} },
        { "monochrome: nothing", 0, 5, 0, 5, false, "10,,", kFree, 0, 5, 5, {}, {} },
        { "the counts locked: nothing", 0, 5, 0, 5, true, "10,,", kGrayLocked, 0, 5, 5, {}, {} },
        { "grey copies just set above the maximum", 25, 5, 0, 12, false, "10,,", kFree, 1, 9, 10, { 25, 11 },
          { 25, 11 } },
        { "both counts just set to 0", 25, 3, 0, 0, false, "10,,", kFree, 0, 1, 1, { 25 }, { 25, 11 } },
        { "grey copies just set, room for colour", 25, 5, 7, 5, false, "10,,", kFree, 5, 5, 10, { 11 }, {} },
        { "colour copies just set: at least one", 11, 5, 0, 2, false, "10,,", kFree, 1, 2, 3, { 11 }, { 11, 9 },
          { 0, 1 } },
        { "colour copies just set above the maximum", 11, 5, 12, 0, false, "10,,", kFree, 10, 0, 10, { 11 }, {} },
        { "colour copies just set, grey copies make room", 11, 5, 4, 8, false, "10,,", kFree, 4, 6, 10, { 25 },
          {} },
        { "another feature set: the colour copies take Copies", 0, 4, 2, 1, false, "10,,", kFree, 4, 0, 4,
          { 25, 11 }, {} },
        { "another feature set: the grey copies take Copies", 38, 4, 0, 1, false, "10,,", kFree, 0, 4, 4, { 25 },
          {} },
        { "a count above its own maximum, the sum right", 0, 5, 5, 0, true, ",3,", kFree, 3, 0, 3, { 11 }, {} },
        { "grey copies above theirs", 0, 12, 0, 12, false, ",,4", kFree, 0, 4, 4, { 25 }, {} },
        { "colour copies that cannot be had become grey", 0, 5, 3, 2, false, "10,,", kColorUnusable, 0, 5, 5,
          { 25, 11 }, { 25, 11, 9 }, { 0, 1 } },
        { "grey copies that cannot be had become colour: their conflict marked last", 0, 5, 3, 2, false, "10,,",
          kGrayUnusable, 5, 0, 5, { 25, 11 }, { 11, 25 } },
        { "colour copies locked among other reasons: the grey copies take them, the lock stays", 0, 5, 3, 2, false,
          "10,,", kColorLockedAmongOthers, 3, 5, 5, { 25 }, { 25, 9 }, { 0, 1 } },
        { "locked colour copies alone stay", 25, 5, 3, 2, false, "10,,", kColorLocked, 3, 2, 5, {}, {} },
    };
    // Building a model is shared between cases with the same maxima, and the table has just three
    // such strings. The map owns the packages until the test ends, so the configurator pointer
    // given to each case's objects stays valid.
    std::map<std::string, std::unique_ptr<FactPackage>> packages;
    for (const auto& c : kCases) {
        // The string must hold two commas. For "10,," they are at 2 and 3, which gives "10", an
        // empty part of length 3 - 2 - 1 = 0, and an empty rest; for ",3," they are at 0 and 2,
        // and the middle part is "3". An empty part means no MAX attribute.
        std::string max = c.pszMax;
        size_t i = max.find(',');
        size_t j = max.find(',', i + 1);
        // A reference to the map's own slot: the first use of a string creates an empty pointer
        // there, and the reset below fills it for the later cases.
        std::unique_ptr<FactPackage>& pkg = packages[max];
        if (!pkg)
            pkg.reset(new FactPackage(
                Model(WithCopies(max.substr(0, i), max.substr(i + 1, j - i - 1), max.substr(j + 1)))));
        DirectValidation v(&pkg->Config());
        v.m_object.Put(ctCopies, { c.nCopies });
        v.m_object.Put(ctColorCopies, { c.nColor });
        v.m_object.Put(ctGrayCopies, { c.nGray });
        v.m_object.Put(ctColorMode, { c.bColorMode ? 1u : 0u });
        // The previous state starts out equal to the object, so a value that differs afterwards
        // was computed by the validator and not taken from the previous state.
        for (int id : { ctCopies, ctColorCopies, ctGrayCopies, ctColorMode })
            v.m_previous.m_blocks[id] = v.m_object.m_blocks[id];
        // State 3 makes the feature unusable and the list says why; the cases take 76 as the
        // reason of a lock. The object's script alone is changed: the previous state has its own
        // script and can still have both counts.
        switch (c.scripted) {
        case kColorLocked:
            ScriptState(*v.m_script, ctColorCopies, 3, { 76 });
            break;
        case kGrayLocked:
            ScriptState(*v.m_script, ctGrayCopies, 3, { 76 });
            break;
        case kColorUnusable:
            ScriptState(*v.m_script, ctColorCopies, 3, { 2 });
            break;
        case kGrayUnusable:
            ScriptState(*v.m_script, ctGrayCopies, 3, { 26 });
            break;
        case kColorLockedAmongOthers:
            // The lock stands first in the list here. It is the second reason that makes the
            // difference to the case of the lock alone, where the counts stay as they are.
            ScriptState(*v.m_script, ctColorCopies, 3, { 76, 2 });
            break;
        default:
            break;
        }
        // The capture has to exist before the validator runs, since the trace is written during
        // the call.
        LogCapture capture;
        // Mgr() copies the object into the touch object, so the blocks have to be complete by now.
        // A block put after it would differ from the copy and look like a mark.
        v.m_object.ValidateCopies(v.Mgr(), static_cast<CapabilityType>(c.nTrigger));
        EXPECT_EQ(c.nNewColor, v.m_object.Word(ctColorCopies)) << c.pszWhat;
        EXPECT_EQ(c.nNewGray, v.m_object.Word(ctGrayCopies)) << c.pszWhat;
        EXPECT_EQ(c.nNewCopies, v.m_object.Word(ctCopies)) << c.pszWhat;
        EXPECT_EQ(c.changed, ValuesOf(v.m_changed)) << c.pszWhat << ": never Copies";
        EXPECT_EQ(c.touched, ValuesOf(v.m_touched)) << c.pszWhat;
        EXPECT_EQ(c.colorModeMarks, v.Marks(ctColorMode)) << c.pszWhat;
        // The manager's flag and the changed list must agree, in the cases that do nothing as well
        // as in those that write.
        EXPECT_EQ(c.changed.size() > 0, v.m_mgr.m_bChanged != 0) << c.pszWhat;
        // The opening bracket belongs to the search text: it matches Copies as the first argument
        // of a traced call, but not ColorCopies or GrayCopies, whose traces are allowed.
        for (const std::wstring& line : Messages(capture))
            EXPECT_EQ(std::wstring::npos, line.find(L"(Copies,")) << c.pszWhat << ": Copies is traced";
    }
}

TEST(CopiesValidator, NeedsBothCountsAndCopies)
{
    // Two different things can be missing, and each half of the test takes away just one. Here the
    // model lacks the grey copies while the object has all three blocks.
    FactPackage pkg(Model("<Capability ID='Copies' VALUE='TRUE'/><Capability ID='ColorCopies' VALUE='TRUE'/>"));
    DirectValidation v(&pkg.Config());
    v.m_object.Put(ctCopies, { 5 });
    v.m_object.Put(ctColorCopies, { 1 });
    v.m_object.Put(ctGrayCopies, { 1 });
    v.m_object.ValidateCopies(v.Mgr(), ctColorCopies);
    // The counts give 1 + 1 = 2. By the table above, colour copies just set would have made Copies
    // their sum, so a value of 5 shows that the validator did not act.
    EXPECT_EQ(5u, v.m_object.Word(ctCopies)) << "grey copies not in the model";

    FactPackage both(Model(WithCopies("", "", "")));
    DirectValidation w(&both.Config());
    // Here the model has all three features and the object's Copies block is what is missing. A
    // validator that went on would have to compare the sum with a word that does not exist.
    w.m_object.Put(ctColorCopies, { 1 });
    w.m_object.Put(ctGrayCopies, { 0 });
    w.m_object.ValidateCopies(w.Mgr(), ctGrayCopies);
    EXPECT_EQ(0u, w.m_object.Word(ctGrayCopies)) << "no Copies block";
    EXPECT_EQ(0, w.m_changed.GetSize());
}

TEST(CopiesValidator, ThroughValidateOnTheDriverLayouts)
{
    FactPackage pkg(Model(WithCopies("10", "", "")));
    for (unsigned nType : { ltUni, ltPs, ltPcl }) {
        // Set before the layouts are made, so that the configurator and the three objects of this
        // round agree on the driver type.
        pkg.Config().m_nDriverType = nType;
        OwnedDevMode dm = NewLayout(nType, &pkg.Config());
        OwnedDevMode reference = NewLayout(nType, &pkg.Config());
        OwnedDevMode touch = NewLayout(nType, &pkg.Config());
        IDevMode* p = dm.get();
        SetWords(p, ctColorCopies, { 0 });
        // The same numbers as in the table: 12 grey copies just set against a maximum of 10, of
        // which one goes to colour, leaves 1 + 9 = 10 and replaces the 5 in Copies.
        SetWords(p, ctGrayCopies, { 12 });
        SetWords(p, ctCopies, { 5 });
        SetWords(p, ctColorMode, { 1 });   // colour copies can be had
        // The reference is the previous state the pass compares with and restores from. It has to
        // be set before Validate, and it must live as long as the call.
        p->SetReference(reference.get());
        CValueList changed, resets, touched, notices;
        EXPECT_EQ(1u, p->Validate(&changed, &resets, &touched, &notices, touch.get(), ctGrayCopies, nullptr))
            << LayoutName(nType);
        EXPECT_EQ(1u, WordOf(p, ctColorCopies)) << LayoutName(nType);
        EXPECT_EQ(9u, WordOf(p, ctGrayCopies)) << LayoutName(nType);
        EXPECT_EQ(10u, WordOf(p, ctCopies)) << LayoutName(nType);
        EXPECT_TRUE(Holds(touched, ctColorCopies)) << LayoutName(nType);
        EXPECT_FALSE(Holds(changed, ctCopies)) << LayoutName(nType);
        EXPECT_EQ(5023u, p->GetStatus()) << LayoutName(nType) << ": the second pass finds nothing";
    }
}

// ValidateEcoPrintingFinal

TEST(EcoFinalValidator, ModeFollowsWhatStillPrintsTheEcoWay)
{
    // What the cases decided by the device are measured against. A governed setting that departs
    // from this record turns mode 2 into mode 1, as colour 1 does against the 0 here; an equal one
    // leaves the device in charge.
    const Bytes device = Eco({ { kMode, 1 }, { kDuplexMode, 1 }, { kLayoutType, 1 }, { kNupCount, 2 },
                               { kColor, 0 }, { kQuality, 300 }, { kToner, 1 }, { kSkip, 1 } });
    const struct
    {
        const char* pszWhat;
        Bytes eco;
        // The features the eco options cover. A saving counts only if its feature is listed:
        // duplex mode 2 keeps eco printing on with ctDuplex in the list, and the same block goes
        // off without it.
        std::vector<int> governed;
        // The mode word of the device's record. With 0 the device itself prints without eco, and a
        // differing colour then leaves mode 2 alone.
        unsigned nDeviceMode;
        bool bForced;   // EcoPrinting unusable on a model with EcoOptions
        unsigned nNewMode;
    } kCases[] = {
        { "on, colour while the eco value is monochrome: off", Eco({ { kMode, 1 }, { kColor, 1 } }), { ctColorMode },
          1, false, 0 },
        { "on, monochrome: stays", Eco({ { kMode, 1 }, { kColor, 0 } }), { ctColorMode }, 1, false, 1 },
        { "on, duplex: stays", Eco({ { kMode, 1 }, { kDuplexMode, 2 }, { kColor, 1 } }), { ctDuplex, ctColorMode }, 1,
          false, 1 },
        { "on, duplex not governed: off", Eco({ { kMode, 1 }, { kDuplexMode, 2 }, { kColor, 1 } }), { ctColorMode }, 1,
          false, 0 },
        { "on, a booklet: stays", Eco({ { kMode, 1 }, { kLayoutType, 3 }, { kColor, 1 } }),
          { ctLayoutOptions, ctColorMode }, 1, false, 1 },
        { "on, an N-up count: stays", Eco({ { kMode, 1 }, { kNupCount, 1 }, { kQuality, 600 } }),
          { ctLayoutOptions, ctQuality }, 1, false, 1 },
        { "on, the eco quality: stays", Eco({ { kMode, 1 }, { kQuality, 300 } }), { ctQuality }, 1, false, 1 },
        { "on, toner not saved: off", Eco({ { kMode, 1 }, { kToner, 0 } }), { ctTonerSave }, 1, false, 0 },
        { "on, blank pages printed: off", Eco({ { kMode, 1 }, { kSkip, 0 } }), { ctSkipBlankPages }, 1, false, 0 },
        { "on, nothing governed: off", Eco({ { kMode, 1 } }), {}, 1, false, 0 },
        { "by the device, colour set: on", Eco({ { kMode, 2 }, { kColor, 1 } }), { ctColorMode }, 1, false, 1 },
        { "by the device, as the device: stays", Eco({ { kMode, 2 }, { kColor, 0 } }), { ctColorMode }, 1, false,
          2 },
        { "by the device that prints without eco: stays", Eco({ { kMode, 2 }, { kColor, 1 } }), { ctColorMode }, 0,
          false, 2 },
        { "by the device, forced: stays", Eco({ { kMode, 2 }, { kColor, 1 } }), { ctColorMode }, 1, true, 2 },
        { "by the device, the second duplex word set: on",
          Eco({ { kMode, 2 }, { kDuplexMode, 1 }, { kDuplexSecond, 1 } }), { ctDuplex }, 1, false, 1 },
        { "by the device, another layout: on", Eco({ { kMode, 2 }, { kLayoutType, 0 }, { kNupCount, 2 } }),
          { ctLayoutOptions }, 1, false, 1 },
        { "by the device, N-up of another count: on", Eco({ { kMode, 2 }, { kLayoutType, 1 }, { kNupCount, 4 } }),
          { ctLayoutOptions }, 1, false, 1 },
        { "by the device, N-up of its count: stays", Eco({ { kMode, 2 }, { kLayoutType, 1 }, { kNupCount, 2 } }),
          { ctLayoutOptions }, 1, false, 2 },
        { "by the device, quality set, not governed: stays", Eco({ { kMode, 2 }, { kQuality, 600 } }), { ctColorMode },
          1, false, 2 },
        { "another mode", Eco({ { kMode, 3 }, { kColor, 1 } }), { ctColorMode }, 1, false, 3 },
    };
    FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    config.m_bEcoOptionsSet = true;
    for (const auto& c : kCases) {
        config.m_ecoOptions = c.governed;
        // Copied afresh for each case, because the next line overwrites its mode. The configurator
        // is shared by all cases, so whatever a case depends on is set again here.
        config.m_ecoRecord = device;
        PutU16(config.m_ecoRecord, kMode, c.nDeviceMode);
        config.m_bEcoReported = false;   // the record is compared whether reported or not
        DirectValidation v(&config);
        if (c.bForced)
            ScriptState(*v.m_script, ctEcoPrinting, 3, { 1 });
        v.m_object.PutBytes(ctEcoPrinting, c.eco);
        // The previous state's eco settings of its own, with the password.
        Bytes previous = Counting(64, 0x40);
        // No case uses 7 as a mode, so an untouched mode word can be told from a written one. The
        // other bytes count up from 0x40 and are all different, which makes a write to any of
        // them, the password included, visible.
        PutU16(previous, kMode, 7);
        v.m_previous.PutBytes(ctEcoPrinting, previous);
        v.m_object.ValidateEcoPrintingFinal(v.Mgr());
        Bytes expected = c.eco;
        PutU16(expected, kMode, c.nNewMode);
        EXPECT_EQ(expected, v.m_object.m_blocks[ctEcoPrinting]) << c.pszWhat << ": only the mode changes";
        // The validator is expected to report EcoPrinting exactly when the mode word gets another
        // value; rewriting the same mode must leave the changed list empty.
        const bool bChanged = c.nNewMode != GetU16(c.eco, kMode);
        EXPECT_EQ(bChanged ? std::vector<unsigned>{ ctEcoPrinting } : std::vector<unsigned>{}, ValuesOf(v.m_changed))
            << c.pszWhat;
        // Both sizes are zero or more, so a sum of 0 means that both lists are empty.
        EXPECT_EQ(0, v.m_resets.GetSize() + v.m_touched.GetSize()) << c.pszWhat << ": reported, not propagated";
        // A new mode goes into the previous state as well, with the rest of that block kept. If
        // the mode stays, the previous state keeps its 7 and is not brought into line with the
        // object.
        PutU16(previous, kMode, bChanged ? c.nNewMode : 7);
        EXPECT_EQ(previous, v.m_previous.m_blocks[ctEcoPrinting]) << c.pszWhat << ": the previous state's mode only";
    }
}

// ValidateEcoPrinting

TEST(EcoValidator, PreviewThatCannotBeHadGoesOff)
{
    // A lock (76) or the emulation (77) as the sole reason leaves the preview on, while any of the
    // listed combinations with 45 turns it off. In the touched list 147 is the preview itself,
    // followed by 36 for the overlay.
    const struct
    {
        const char* pszWhat;
        std::vector<unsigned> reasons;
        unsigned nPreviousWord;
        // Decides what happens to the previous state's own preview word. If that state could not
        // have the preview either, its 1 stays; if it could, the word is turned off together with
        // the object's.
        bool bPreviousUnusable;
        unsigned nNewWord, nNewPreviousWord;
        std::vector<unsigned> touched;
    } kCases[] = {
        { "off, the previous state restored", { 45 }, 1, true, 0, 1, { 147, 36 } },
        { "off, the previous state could have it", { 45 }, 1, false, 0, 0, { 147, 36 } },
        { "off, the previous state had it off", { 45, 43 }, 0, true, 0, 0, { 147, 36 } },
        { "locked alone: stays", { 76 }, 1, true, 1, 1, {} },
        { "locked among others: off", { 76, 45 }, 1, true, 0, 1, { 147, 36 } },
        { "the emulation alone: stays", { 77 }, 0, true, 1, 0, {} },
    };
    FactPackage pkg(Model("<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>"));
    for (const auto& c : kCases) {
        DirectValidation v(&pkg.Config());
        // Mode 0 in both states keeps the rule for a mode decided by the device, tested further
        // down, out of these cases.
        v.m_object.Put(ctEcoPrinting, { 0 });
        v.m_previous.Put(ctEcoPrinting, { 0 });
        v.m_object.Put(ctEcoPrintingPreview, { 1 });
        v.m_previous.Put(ctEcoPrintingPreview, { c.nPreviousWord });
        ScriptState(*v.m_script, ctEcoPrintingPreview, 3, c.reasons);
        // The previous state is asked with its own script, so its answer can differ from the
        // object's in the same call.
        if (c.bPreviousUnusable)
            ScriptState(*v.m_previousScript, ctEcoPrintingPreview, 3, { 43 });
        v.m_object.ValidateEcoPrinting(v.Mgr(), ctNone);
        EXPECT_EQ(c.nNewWord, v.m_object.Word(ctEcoPrintingPreview)) << c.pszWhat;
        EXPECT_EQ(c.nNewPreviousWord, v.m_previous.Word(ctEcoPrintingPreview)) << c.pszWhat;
        EXPECT_EQ(c.touched, ValuesOf(v.m_touched)) << c.pszWhat << ": the preview, then the overlay's conflict";
    }
    // The restored preview goes off again in the next pass.
    DirectValidation v(&pkg.Config());
    v.m_object.Put(ctEcoPrinting, { 0 });
    v.m_object.Put(ctEcoPrintingPreview, { 1 });
    v.m_previous.Put(ctEcoPrintingPreview, { 1 });
    ScriptState(*v.m_script, ctEcoPrintingPreview, 3, { 45 });
    // With the previous state unable to have the preview, its word stays 1 through the first call.
    // That is the value a restore would bring back into the object.
    ScriptState(*v.m_previousScript, ctEcoPrintingPreview, 3, { 45 });
    v.m_object.ValidateEcoPrinting(v.Mgr(), ctNone);
    // Puts the preview on again by hand, in place of such a restore, to give the second call the
    // same work as the first.
    v.m_object.Put(ctEcoPrintingPreview, { 1 });
    // Without emptying the outputs the 147 of the first call would still be in the list, and the
    // last check would pass even if the second call did nothing.
    v.Clear();
    v.m_object.ValidateEcoPrinting(v.Mgr(), ctNone);
    EXPECT_EQ(0u, v.m_object.Word(ctEcoPrintingPreview));
    EXPECT_EQ(std::vector<unsigned>{ 147 }, ValuesOf(v.m_changed));
}

TEST(EcoValidator, ForcedEcoPrintingTakesTheDeviceRecord)
{
    FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    Bytes record = Eco({ { kMode, 1 }, { kStatus, 4 }, { kDuplexMode, 1 }, { kColor, 0 }, { kQuality, 300 } });
    PutText(record, kPassword, L"devpw");
    config.m_ecoRecord = record;
    // The record is in the configurator both times. When the device has not reported it, the
    // validator must leave the object's block alone rather than use what happens to be there.
    for (bool bReported : { true, false }) {
        config.m_bEcoReported = bReported;
        DirectValidation v(&config);
        ScriptState(*v.m_script, ctEcoPrinting, 3, { 79, 1 });
        // Differs from the record in status, duplex, colour, quality and password, so a copy of
        // the record shows in each of these fields.
        Bytes mine = Eco({ { kMode, 1 }, { kColor, 1 } });
        PutText(mine, kPassword, L"mine");
        v.m_object.PutBytes(ctEcoPrinting, mine);
        v.m_previous.PutBytes(ctEcoPrinting, mine);
        v.m_object.ValidateEcoPrinting(v.Mgr(), ctNone);
        Bytes expected = bReported ? record : mine;
        if (bReported) {
            // The record's own mode 1 is not taken over: forced eco printing ends in mode 2,
            // decided by the device. So the expected block is the record's status 4, duplex 1,
            // colour 0 and quality 300, with mode 2 and the object's own password from byte 46 on.
            PutU16(expected, kMode, 2);
            std::copy(mine.begin() + kPassword, mine.end(), expected.begin() + kPassword);
        }
        EXPECT_EQ(expected, v.m_object.m_blocks[ctEcoPrinting]) << bReported << ": the settings, not the password";
        EXPECT_EQ(bReported ? std::vector<unsigned>{ 142 } : std::vector<unsigned>{}, ValuesOf(v.m_changed))
            << bReported;
        EXPECT_EQ(0, v.m_touched.GetSize()) << bReported;
    }
}

TEST(EcoValidator, DeviceDecidedModeMergesTheDeviceRecord)
{
    // The three sources use different numbers where it matters, so a result tells where it came
    // from: quality 600 is the object's, 1200 the previous state's and 300 the device's.
    const Bytes mine = Eco({ { kMode, 2 }, { kStatus, 1 }, { kDuplexMode, 1 }, { kLayoutType, 1 }, { kNupCount, 2 },
                             { kNupBorder, 1 }, { kNupLayout, 3 }, { kFoldMethod, 2 }, { kRightPage, 1 },
                             { kBookletNup, 6 }, { kColor, 1 }, { kQuality, 600 }, { kToner, 0 }, { kSkip, 1 } });
    const Bytes previousEco = Eco({ { kMode, 2 }, { kDuplexMode, 2 }, { kLayoutType, 3 }, { kNupCount, 4 },
                                    { kColor, 0 }, { kQuality, 1200 }, { kToner, 2 }, { kSkip, 1 } });
    // Mode 0 makes this the device without eco, and the nonzero mode of the next record the one
    // with it. The object's mode is 2 after each merge, whichever of the two it met.
    const Bytes offDevice = Eco({ { kMode, 0 }, { kStatus, 0 }, { kDuplexMode, 0 }, { kLayoutType, 0 },
                                  { kNupCount, 2 }, { kColor, 1 }, { kQuality, 300 }, { kToner, 0 }, { kSkip, 0 } });
    const Bytes onDevice = Eco({ { kMode, 3 }, { kStatus, 0 }, { kDuplexMode, 0 }, { kNupBorder, 5 },
                                 { kFoldMethod, 7 }, { kColor, 0 }, { kQuality, 300 }, { kToner, 1 } });
    // Quality and the skipping of blank pages are left out of the model on purpose of the
    // expectations: in the cases without device eco both keep the object's values, 600 and 1.
    const std::string governed = "<Capability ID='Duplex' VALUE='TRUE'/><Capability ID='LayoutOptions' VALUE='TRUE'/>"
                                 "<Capability ID='ColorMode' VALUE='TRUE'/><Capability ID='TonerSave' VALUE='TRUE'/>";
    const std::string forced = governed + "<Capability ID='EcoOptions' VALUE='TRUE'/>";
    const std::string withSwitch = forced + "<Capability ID='EcoPrinting' VALUE='TRUE'/>";
    // The table stores these pointers, so the two strings must stay in scope and unchanged until
    // the loop is done.
    const char* const kForced = forced.c_str();
    const char* const kSwitch = withSwitch.c_str();
    // In the first case duplex 2, count 4, colour 0 and toner 2 come from the previous state,
    // while layout type 1 and quality 600 stay the object's. With the four features locked, those
    // words stay the object's too: 1, 2, 1 and 0. In the forced case duplex, layout type, count,
    // border and N-up layout are the object's, but the fold method is the device's 7, and the
    // right page and booklet words become its 0.
    const struct
    {
        const char* pszWhat;
        const char* pszModel;
        Bytes device;
        std::vector<int> locked;
        unsigned nTrigger;
        // Written over the record's status word. The object starts with status 1, so 0 means that
        // the device has changed since. With equal statuses the merge runs only for a status of 1
        // and no feature just set; otherwise the whole block stays.
        unsigned nDeviceStatus;
        Bytes settings;   // the object's bytes 0-45 afterwards; empty: unchanged
    } kCases[] = {
        { "device without eco: the user's values, else the previous state's", kSwitch, offDevice, {}, 0, 0,
          Eco({ { kMode, 2 }, { kDuplexMode, 2 }, { kLayoutType, 1 }, { kNupCount, 4 }, { kColor, 0 },
                { kQuality, 600 }, { kToner, 2 }, { kSkip, 1 } }) },
        { "device without eco, the features locked: the user's values", kSwitch, offDevice,
          { ctDuplex, ctLayoutOptions, ctColorMode, ctTonerSave }, 0, 0,
          Eco({ { kMode, 2 }, { kDuplexMode, 1 }, { kLayoutType, 1 }, { kNupCount, 2 }, { kColor, 1 },
                { kQuality, 600 }, { kToner, 0 }, { kSkip, 1 } }) },
        { "device with eco, an eco switch: the device's record", kSwitch, onDevice, {}, 0, 0,
          Eco({ { kMode, 2 }, { kNupBorder, 5 }, { kFoldMethod, 7 }, { kColor, 0 }, { kQuality, 300 },
                { kToner, 1 } }) },
        { "device with eco, forced: the user's duplex and N-up", kForced, onDevice, {}, 0, 0,
          Eco({ { kMode, 2 }, { kDuplexMode, 1 }, { kLayoutType, 1 }, { kNupCount, 2 }, { kNupBorder, 1 },
                { kNupLayout, 3 }, { kFoldMethod, 7 }, { kColor, 0 }, { kQuality, 300 }, { kToner, 1 } }) },
        { "the same device status, no feature set: the merge runs", kSwitch, onDevice, {}, 0, 1,
          Eco({ { kMode, 2 }, { kStatus, 1 }, { kNupBorder, 5 }, { kFoldMethod, 7 }, { kColor, 0 },
                { kQuality, 300 }, { kToner, 1 } }) },
        { "the same device status, a feature set: nothing", kSwitch, onDevice, {}, ctColorMode, 1, {} },
        { "the same device status, not 1: nothing", kSwitch, onDevice, {}, 0, 0x100, {} },
    };
    for (const auto& c : kCases) {
        FactPackage pkg(Model(c.pszModel));
        FactConfigurator& config = pkg.Config();
        config.m_ecoRecord = c.device;
        PutU16(config.m_ecoRecord, kStatus, c.nDeviceStatus);
        DirectValidation v(&config);
        for (int id : c.locked)
            ScriptState(*v.m_script, id, 3, { 76 });
        Bytes object = mine;
        // The object gets the device's status too, so that this case tests an equal status other
        // than 1 and not a changed one.
        if (c.nDeviceStatus == 0x100) {
            PutU16(object, kStatus, 0x100);
        }
        v.m_object.PutBytes(ctEcoPrinting, object);
        v.m_previous.PutBytes(ctEcoPrinting, previousEco);
        v.m_object.ValidateEcoPrinting(v.Mgr(), static_cast<CapabilityType>(c.nTrigger));
        const Bytes& after = v.m_object.m_blocks[ctEcoPrinting];
        if (c.settings.empty()) {
            EXPECT_EQ(object, after) << c.pszWhat;
            EXPECT_EQ(0, v.m_changed.GetSize()) << c.pszWhat;
            continue;
        }
        // The comparison is split at the password: the first 46 bytes follow the table, and the
        // last 18 are compared with the object as it was before the call.
        EXPECT_EQ(Part(c.settings, 0, 46), Part(after, 0, 46)) << c.pszWhat;
        EXPECT_EQ(Part(object, 46, 64), Part(after, 46, 64)) << c.pszWhat << ": the object's password stays";
        EXPECT_EQ(std::vector<unsigned>{ 142 }, ValuesOf(v.m_changed)) << c.pszWhat;
        EXPECT_EQ(0, v.m_touched.GetSize()) << c.pszWhat;
    }
}

TEST(EcoValidator, ThePasswordGoesToThePreviousStateCutAndUntraced)
{
    FactPackage pkg(Model("<Capability ID='EcoPrinting' VALUE='TRUE'/>"));
    // Status 1 differs from the object's 0, so the merge takes place. The device's password is a
    // third text, which would show if it reached either state.
    pkg.Config().m_ecoRecord = Eco({ { kMode, 1 }, { kStatus, 1 } });
    PutText(pkg.Config().m_ecoRecord, kPassword, L"device");
    DirectValidation v(&pkg.Config());
    Bytes mine = Eco({ { kMode, 2 } });
    // The last character goes to 46 + 2 * 8 = 62 and fills the block to its end, so a copy that
    // looked for a terminator would run past it.
    for (unsigned i = 0; i < 9; ++i)
        PutU16(mine, kPassword + 2 * i, L'A' + i);   // nine characters, no terminator
    v.m_object.PutBytes(ctEcoPrinting, mine);
    v.m_previous.PutBytes(ctEcoPrinting, Eco({}));
    LogCapture capture;
    v.m_object.ValidateEcoPrinting(v.Mgr(), ctNone);
    // Eight characters take 16 of the 18 bytes and the last two stay 0: the ninth character gives
    // way to the terminator in the previous state. The object keeps all nine, as checked below.
    Bytes password(18, 0);
    PutText(password, 0, L"ABCDEFGH");
    EXPECT_EQ(password, Part(v.m_previous.m_blocks[ctEcoPrinting], 46, 64));
    EXPECT_EQ(1u, v.m_object.Word(ctEcoPrinting, kStatus));
    EXPECT_EQ(Part(mine, 46, 64), Part(v.m_object.m_blocks[ctEcoPrinting], 46, 64));
    // The single traced line covers bytes 0 to 45, the settings. The copy of the password into the
    // previous state must leave no line, and the exact comparison of the list would catch one.
    EXPECT_EQ(std::vector<std::wstring>{ L"CDmValidationMgr::Reset(EcoPrinting, nOff=0, nSize=46)" },
              Messages(capture));
}

// ValidateEcoPrintingOptions

TEST(EcoOptionsValidator, TheLayoutTheEcoOptionsAskFor)
{
    // An item counts only when its value is exactly TRUE. With both items the layout becomes N-up,
    // type 1, unless the object is a booklet, type 3, already. A context's layout takes precedence
    // over the device's count, and serves even when the device has reported nothing.
    const struct
    {
        const char* pszWhat;
        const char* pszNup;       // the item's value, null: no item
        const char* pszBooklet;
        bool bContext;
        bool bReported;
        unsigned nType;           // the object's layout type
        // The count is 2 where the device's record supplies it. A booklet needs no count from the
        // device, so the object's 7 stays.
        unsigned nNewType, nNewCount;   // afterwards; 0xFFFF: unchanged
    } kCases[] = {
        { "N-up: the device's count", "TRUE", nullptr, false, true, 0, 1, 2 },
        { "N-up without the device's count: nothing", "TRUE", nullptr, false, false, 0, 0xFFFF, 0 },
        { "N-up already", "TRUE", nullptr, false, true, 1, 0xFFFF, 0 },
        { "\"true\" does not count", "true", nullptr, false, true, 0, 0xFFFF, 0 },
        { "booklet: a booklet", nullptr, "TRUE", false, true, 0, 3, 7 },
        { "booklet without the device's record: a booklet", nullptr, "TRUE", false, false, 1, 3, 7 },
        { "booklet, N-up \"true\": a booklet", "true", "TRUE", false, true, 0, 3, 7 },
        { "booklet already", nullptr, "TRUE", false, true, 3, 0xFFFF, 0 },
        { "both: N-up", "TRUE", "TRUE", false, true, 2, 1, 2 },
        { "both, a booklet already", "TRUE", "TRUE", false, true, 3, 0xFFFF, 0 },
        { "N-up: the context's layout", "TRUE", nullptr, true, false, 0, 3, 5 },
        { "booklet: the context's layout", nullptr, "TRUE", true, true, 0, 3, 5 },
        { "no items", nullptr, nullptr, false, true, 0, 0xFFFF, 0 },
        { "items of another case", "True", "tRUE", true, true, 0, 0xFFFF, 0 },
    };
    for (const auto& c : kCases) {
        std::string items;
        if (c.pszNup != nullptr)
            items += std::string("<Item ID='Nup' VALUE='") + c.pszNup + "'/>";
        if (c.pszBooklet != nullptr)
            items += std::string("<Item ID='Booklet' VALUE='") + c.pszBooklet + "'/>";
        FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'><Items>" + items + "</Items></Capability>"));
        FactConfigurator& config = pkg.Config();
        config.m_bEcoOptionsSet = true;
        // Layout is the one governed feature, so no other setting can add to the notices or the
        // touched ids checked below.
        config.m_ecoOptions = { ctLayoutOptions };
        config.m_bEcoReported = c.bReported;
        // The record's own layout type is 0. The expected type 1 therefore comes from the item,
        // and the count 2 alone from the record.
        config.m_ecoRecord = Eco({ { kMode, 1 }, { kNupCount, 2 } });
        DirectValidation v(&config);
        v.m_object.PutBytes(ctEcoPrinting, Eco({ { kMode, 1 } }));
        // The words behind the type, 7, 1 and 2, reveal how much is written: for N-up the 7
        // changes to the device's 2 and the rest stays, for a booklet all three stay.
        v.m_object.Put(ctLayoutOptions, { c.nType, 7, 1, 2 });
        v.m_previous.Put(ctLayoutOptions, { 0 });
        MapLayout context(&config);
        // The last word lies well behind type and count. It arrives in the object only if the
        // whole block is copied, which is what the context cases expect.
        context.Put(ctLayoutOptions, { 3, 5, 0, 0, 0, 0, 9 });
        v.m_object.ValidateEcoPrintingOptions(v.Mgr(), c.bContext ? &context : nullptr);
        // 0xFFFF is no layout type of the table, so it can stand for a case in which nothing
        // happens.
        const bool bFixed = c.nNewType != 0xFFFF;
        if (!bFixed) {
            EXPECT_EQ(WordBlock({ c.nType, 7, 1, 2 }, 30), v.m_object.m_blocks[ctLayoutOptions]) << c.pszWhat;
        } else if (c.bContext) {
            EXPECT_EQ(context.m_blocks[ctLayoutOptions], v.m_object.m_blocks[ctLayoutOptions]) << c.pszWhat;
        } else {
            EXPECT_EQ(WordBlock({ c.nNewType, c.nNewCount, 1, 2 }, 30), v.m_object.m_blocks[ctLayoutOptions])
                << c.pszWhat;
        }
        // One correction gives one notice, 80. It also touches the layout, 29, and eco printing,
        // 142, whose mode word is marked as the cause: bytes 0 and 1 of its block.
        EXPECT_EQ(bFixed ? std::vector<unsigned>{ 80 } : std::vector<unsigned>{}, ValuesOf(v.m_notices)) << c.pszWhat;
        EXPECT_EQ(bFixed ? (std::vector<unsigned>{ 29, 142 }) : std::vector<unsigned>{}, ValuesOf(v.m_touched))
            << c.pszWhat;
        EXPECT_EQ(bFixed ? (std::vector<unsigned>{ 0, 1 }) : std::vector<unsigned>{}, v.Marks(ctEcoPrinting))
            << c.pszWhat;
    }
}

TEST(EcoOptionsValidator, TheGovernedFeaturesTakeTheDeviceValues)
{
    FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'/><Capability ID='DuplexManual' VALUE='TRUE'/>"
                          "<Capability ID='Duplex' VALUE='TRUE'/><Capability ID='Quality' VALUE='TRUE'/>"
                          "<Capability ID='TonerSave' VALUE='TRUE'/><Capability ID='ColorMode' VALUE='TRUE'/>"
                          "<Capability ID='SkipBlankPages' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    config.m_bEcoOptionsSet = true;
    config.m_ecoOptions = { ctDuplex, ctQuality, ctTonerSave, ctColorMode, ctSkipBlankPages };
    // The second duplex word is 3 so that its transfer can be seen: the object's is 0 before the
    // call.
    config.m_ecoRecord = Eco({ { kMode, 1 }, { kDuplexMode, 1 }, { kDuplexSecond, 3 }, { kColor, 0 },
                               { kQuality, 300 }, { kToner, 1 }, { kSkip, 1 } });
    // In the first case duplex goes from 0 to 1 with second word 3, quality from 600 to 300, toner
    // from 0 to 1, colour from 1 to 0 and skipping from 0 to 1. In the third case duplex 2, toner
    // 2 and skipping 4 differ from the device's values but save already, so they are not replaced.
    const struct
    {
        const char* pszWhat;
        bool bReported;
        unsigned nUnit;   // 0: manual duplex is in charge
        std::vector<int> locked;
        unsigned nDuplex, nQuality, nToner, nColor, nSkip;
        std::vector<unsigned> after;   // duplex, second word, quality, its second word, toner, colour, skip
    } kCases[] = {
        { "each to the device's value", true, 1, {}, 0, 600, 0, 1, 0, { 1, 3, 300, 9, 1, 0, 1 } },
        { "no device values: nothing", false, 1, {}, 0, 600, 0, 1, 0, { 0, 0, 600, 9, 0, 1, 0 } },
        { "what already saves stays", true, 1, {}, 2, 300, 2, 0, 4, { 2, 0, 300, 9, 2, 0, 4 } },
        { "manual duplex in charge", true, 0, {}, 0, 600, 0, 1, 0, { 0, 0, 300, 9, 1, 0, 1 } },
        { "the features locked", true, 1, { ctDuplex, ctQuality, ctTonerSave, ctColorMode, ctSkipBlankPages }, 0,
          600, 0, 1, 0, { 0, 0, 600, 9, 0, 1, 0 } },
    };
    for (const auto& c : kCases) {
        config.m_bEcoReported = c.bReported;
        DirectValidation v(&config);
        for (int id : c.locked)
            ScriptState(*v.m_script, id, 3, { 76 });
        v.m_object.PutBytes(ctEcoPrinting, Eco({ { kMode, 1 } }));
        // With a unit word of 0 on a model that has DuplexManual, both duplex words stay, while
        // the other four features still follow the device.
        v.m_object.Put(ctDuplexUnit, { c.nUnit });
        v.m_object.Put(ctDuplex, { c.nDuplex, 0 });
        // The 9 is the second word of quality, which must survive: unlike duplex, quality takes
        // just its first word from the device.
        v.m_object.Put(ctQuality, { c.nQuality, 9 });
        v.m_object.Put(ctTonerSave, { c.nToner });
        v.m_object.Put(ctColorMode, { c.nColor, 0 });
        v.m_object.Put(ctSkipBlankPages, { c.nSkip });
        for (int id : { ctDuplex, ctQuality, ctTonerSave, ctColorMode, ctSkipBlankPages })
            v.m_previous.m_blocks[id] = v.m_object.m_blocks[id];
        v.m_object.ValidateEcoPrintingOptions(v.Mgr(), nullptr);
        const std::vector<unsigned> after = { v.m_object.Word(ctDuplex),      v.m_object.Word(ctDuplex, 2),
                                              v.m_object.Word(ctQuality),     v.m_object.Word(ctQuality, 2),
                                              v.m_object.Word(ctTonerSave),   v.m_object.Word(ctColorMode),
                                              v.m_object.Word(ctSkipBlankPages) };
        EXPECT_EQ(c.after, after) << c.pszWhat;
        // Several features may change in one call, yet a single notice is expected for them
        // together, and eco printing is touched exactly when one of them changed.
        const bool bChanged = v.m_changed.GetSize() != 0;
        EXPECT_EQ(bChanged ? std::vector<unsigned>{ 80 } : std::vector<unsigned>{}, ValuesOf(v.m_notices))
            << c.pszWhat;
        EXPECT_EQ(bChanged, Holds(v.m_touched, ctEcoPrinting)) << c.pszWhat;
    }
}

TEST(EcoOptionsValidator, OnlyEcoPrintingForcedOnAModelWithoutItsSwitch)
{
    // The settings of the configurator are the same for all four cases, so the outcome rests on
    // the model and the object's mode alone.
    const struct
    {
        const char* pszWhat;
        const char* pszModel;
        unsigned nMode;
        bool bActs;
    } kCases[] = {
        { "forced and on", "<Capability ID='EcoOptions' VALUE='TRUE'/>", 1, true },
        { "off", "<Capability ID='EcoOptions' VALUE='TRUE'/>", 0, false },
        { "an eco switch", "<Capability ID='EcoOptions' VALUE='TRUE'/><Capability ID='EcoPrinting' VALUE='TRUE'/>", 1,
          false },
        { "no eco options", "<Capability ID='EcoOptions' VALUE='FALSE'/>", 1, false },
    };
    for (const auto& c : kCases) {
        FactPackage pkg(Model(c.pszModel));
        FactConfigurator& config = pkg.Config();
        config.m_bEcoOptionsSet = true;
        config.m_ecoOptions = { ctQuality };
        config.m_bEcoReported = true;
        // The record's mode is 0 here, and the first case still takes its quality: the object's
        // own mode decides whether the rule acts.
        config.m_ecoRecord = Eco({ { kQuality, 300 } });
        DirectValidation v(&config);
        v.m_object.PutBytes(ctEcoPrinting, Eco({ { kMode, c.nMode } }));
        v.m_object.Put(ctQuality, { 600 });
        v.m_previous.Put(ctQuality, { 600 });
        v.m_object.ValidateEcoPrintingOptions(v.Mgr(), nullptr);
        // 300 is the device's quality and 600 the one that both the object and its previous state
        // started with, so an untouched object and a restored one read alike.
        EXPECT_EQ(c.bActs ? 300u : 600u, v.m_object.Word(ctQuality)) << c.pszWhat;
    }
}

// The eco rules in their places of the pass

TEST(EcoValidators, ThroughValidateTheLastRuleSeesTheFirst)
{
    // The device decides and prints monochrome; the user has set colour. The first rule
    // takes the device's colour, so the last finds nothing overridden and the device
    // still decides. Run the other way round, the mode would become 1.
    FactPackage pkg(Model("<Capability ID='EcoPrinting' VALUE='TRUE'/><Capability ID='ColorMode' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    config.m_bEcoOptionsSet = true;
    config.m_ecoOptions = { ctColorMode };
    // Status 5 differs from the object's 0, so the first pass merges the record and stores the 5.
    // The second pass then meets equal statuses other than 1 and leaves the block alone, which
    // lets the validation settle.
    config.m_ecoRecord = Eco({ { kMode, 1 }, { kStatus, 5 }, { kColor, 0 } });
    // Object and reference share one empty script, so every feature is usable in both.
    auto script = std::make_shared<Script>();
    ScriptedLayout object(&config, script);
    ScriptedLayout reference(&config, script);
    object.PutBytes(ctEcoPrinting, Eco({ { kMode, 2 }, { kColor, 1 } }));
    reference.PutBytes(ctEcoPrinting, Eco({ { kMode, 2 }, { kColor, 1 } }));
    object.SetReference(&reference);
    CValueList changed;
    // The changed list is the only output given; the other lists and the touch object are null,
    // which the pass has to cope with.
    EXPECT_EQ(1u, object.Validate(&changed, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(0u, object.Word(ctEcoPrinting, kColor));
    EXPECT_EQ(5u, object.Word(ctEcoPrinting, kStatus));
    EXPECT_EQ(2u, object.Word(ctEcoPrinting, kMode));
    EXPECT_EQ(std::vector<unsigned>{ ctEcoPrinting }, ValuesOf(changed));
    EXPECT_EQ(5023u, object.GetStatus()) << "the second pass finds the status seen";
}

TEST(EcoValidators, ForcedEcoLayoutAgainstARotatedPageSettles)
{
    // The administrator forces eco printing with 2-up, and the user, who does not hold
    // the eco password, has turned the page by 90 degrees, which rules N-up out too. The
    // forced eco printing puts the device's layout in every pass; putting the layout back
    // for the rotation as well would undo it in every pass, and the validation would run
    // to its pass limit. Without the device's eco record nothing puts the eco layout, and
    // the rotation has the layout put back to the driver default.
    const struct
    {
        const char* pszWhat;
        bool bReported;
        unsigned nLayoutType;
    } kCases[] = {
        { "the device's record", true, 1 },
        { "no record", false, 0 },
    };
    FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'/><Capability ID='LayoutOptions' VALUE='TRUE'/>"
                          "<Capability ID='Orientation' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    config.m_bAdminForcedEco = true;
    config.m_bEcoOptionsSet = true;
    config.m_ecoOptions = { ctLayoutOptions };
    // Status 3 differs from the 0 in the object's block below, so the eco settings are merged in
    // the first pass rather than skipped as already seen.
    config.m_ecoRecord = Eco({ { kMode, 3 }, { kStatus, 3 }, { kLayoutType, 1 }, { kNupCount, 1 } });
    PutText(config.m_ecoRecord, kPassword, L"admin");
    for (const auto& c : kCases) {
        config.m_bEcoReported = c.bReported;
        for (unsigned nType : { ltUni, ltPs, ltPcl }) {
            const std::string what = std::string(c.pszWhat) + ", " + LayoutName(nType);
            config.m_nDriverType = nType;
            OwnedDevMode dm = NewLayout(nType, &config);
            OwnedDevMode reference = NewLayout(nType, &config);
            OwnedDevMode touch = NewLayout(nType, &config);
            IDevMode* p = dm.get();
            // Decided by the device, 2-up, from an earlier state of the device.
            Bytes eco = Eco({ { kMode, 2 }, { kStatus, 0 }, { kLayoutType, 1 }, { kNupCount, 1 } });
            // The eco block goes in first and the page is turned afterwards, so that the object
            // enters the validation with both the forced layout and the rotation that rules it
            // out.
            p->SetFeatureData(ctEcoPrinting, eco.data(), static_cast<unsigned>(eco.size()));
            // Writing the eco block has to set the layout as well. If it did not, the layout would
            // be 0 from the start, and the case without a record would pass without anything
            // having been put back.
            ASSERT_EQ(1u, WordOf(p, ctLayoutOptions)) << what;
            SetWords(p, ctOrientation, { 1, 90 });
            // The PostScript plug-in reads a rotation of 90 back as 0xFFFF; both are turned.
            const unsigned nRotation = WordOf(p, ctOrientation, 2);
            ASSERT_TRUE(nRotation == 90 || nRotation == 0xFFFF) << what;
            p->SetReference(reference.get());
            CValueList changed, resets, touched, notices;
            LogCapture capture;
            EXPECT_EQ(1u, p->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr)) << what;
            EXPECT_EQ(5023u, p->GetStatus()) << what << ": the second pass finds nothing";
            // The status tells that the validation settled, and this text that it took two passes:
            // one that corrects and one that finds nothing. Two rules undoing each other would
            // need more.
            EXPECT_NE(std::wstring::npos, capture.Text().find(L"(validation cycles: 2)")) << what;
            EXPECT_EQ(c.nLayoutType, WordOf(p, ctLayoutOptions)) << what;
            // The count is the device's only if a record was reported; without one there is no eco
            // count to compare with.
            if (c.bReported)
                EXPECT_EQ(1u, WordOf(p, ctLayoutOptions, kNupCount - kLayoutType)) << what;
            // The mode stays 2 and does not become the 3 of the device's record.
            EXPECT_EQ(2u, WordOf(p, ctEcoPrinting, kMode)) << what << ": the device decides";
            EXPECT_EQ(nRotation, WordOf(p, ctOrientation, 2)) << what;
        }
    }
}
