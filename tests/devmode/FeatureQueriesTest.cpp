// The small queries, the colour levels, the trial setting of one value on a copy of the
// object, and the separator sheets' tray of the defaults.
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

} // namespace

TEST(ColourLevels, PackedTwoBitsEach)
{
    FactPackage pkg(Model("<Capability ID='CMS03' VALUE='TRUE' COLOR='23' GRAY='58'/>"
                          "<Capability ID='CMS04' VALUE='TRUE' COLOR='10' GRAY='19'/>"
                          "<Capability ID='CMS05' VALUE='TRUE' COLOR='20' GRAY='60'/>"
                          "<Capability ID='CMS06' VALUE='TRUE'/>"
                          "<Capability ID='CMS07' VALUE='FALSE' COLOR='23' GRAY='58'/>"
                          "<Capability ID='CMS08' VALUE='TRUE' COLOR='-3' GRAY='0'/>"
                          "<Capability ID='CMS09' VALUE='TRUE' COLOR='61' GRAY='68'/>"));
    MapLayout dm(&pkg.Config());
    // Five packed words and one after them that must stay.
    unsigned short packed[6] = { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x1234 };
    EXPECT_EQ(1u, dm.SetColorLevel(ctCMS03, packed, 2));
    const unsigned short kAfter[6] = { 0xFFFF, 0xFBFF, 0xFFFF, 0xFFFF, 0xFFFE, 0x1234 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kAfter[i], packed[i]) << "word " << i;
    // Only two bits of the level.
    EXPECT_EQ(1u, dm.SetColorLevel(ctCMS03, packed, 0xFFF5));
    EXPECT_EQ(0xF7FF, packed[1]);
    EXPECT_EQ(0xFFFD, packed[4]);

    const unsigned short kLevels[5] = { 0, 0x0400, 0, 0, 0x0003 };
    unsigned short nLevel = 77;
    EXPECT_EQ(1u, dm.GetColorLevel(ctCMS03, kLevels, &nLevel));
    EXPECT_EQ(3, nLevel) << "monochrome: the grey level 58";
    dm.Put(ctColorMode, { 1 });
    EXPECT_EQ(1u, dm.GetColorLevel(ctCMS03, kLevels, &nLevel));
    EXPECT_EQ(1, nLevel) << "colour: the colour level 23";

    // Levels past the fifth word are not addressed.
    for (int id : { ctCMS04, ctCMS05, ctCMS06, ctCMS07, ctCMS08, ctCMS09 }) {
        unsigned short words[6] = { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
        unsigned short none[6] = { 0, 0, 0, 0, 0, 0 };
        EXPECT_EQ(0u, dm.SetColorLevel(static_cast<CapabilityType>(id), none, 3)) << id;
        EXPECT_EQ(std::vector<unsigned short>(6, 0), std::vector<unsigned short>(none, none + 6)) << id;
        for (unsigned nColor : { 0u, 1u }) {
            dm.Put(ctColorMode, { nColor });
            nLevel = 77;
            EXPECT_EQ(0u, dm.GetColorLevel(static_cast<CapabilityType>(id), words, &nLevel)) << id;
            EXPECT_EQ(77, nLevel) << id;
        }
    }
    EXPECT_EQ(0u, dm.SetColorLevel(ctCMS03, nullptr, 1));
    EXPECT_EQ(0u, dm.GetColorLevel(ctCMS03, nullptr, &nLevel));
    EXPECT_EQ(0u, dm.GetColorLevel(ctCMS03, kLevels, nullptr));
}

TEST(SmallQueries, LayoutScalingRotation)
{
    FactPackage pkg(Model(""));
    MapLayout dm(&pkg.Config());
    const struct
    {
        unsigned nRotation;
        unsigned bRotated;
    } rotations[] = { { 0, 0 }, { 90, 1 }, { 180, 0 }, { 0xFFFF, 1 }, { 270, 0 } };
    for (const auto& r : rotations) {
        dm.Put(ctOrientation, { 1, r.nRotation });
        EXPECT_EQ(r.bRotated, dm.IsRotated()) << r.nRotation;
    }
    const unsigned kLayouts[][5] = {
        // type, normal, N-up, poster, booklet
        { 0, 1, 0, 0, 0 }, { 1, 0, 1, 0, 0 }, { 2, 0, 0, 1, 0 }, { 3, 0, 0, 0, 1 }, { 0xFFFF, 0, 0, 0, 0 },
    };
    for (const auto& l : kLayouts) {
        dm.Put(ctLayoutOptions, { l[0] });
        EXPECT_EQ(l[1], dm.IsNormalLayout()) << l[0];
        EXPECT_EQ(l[2], dm.IsNupLayout()) << l[0];
        EXPECT_EQ(l[3], dm.IsPosterLayout()) << l[0];
        EXPECT_EQ(l[4], dm.IsBookletLayout()) << l[0];
    }
    const struct
    {
        unsigned nType, nPercent, nOutput, nPaper;
        unsigned bScaled, bOther, nGiven;
    } scalings[] = {
        { 1, 100, 9, 1, 0, 0, 1 }, { 1, 50, 9, 1, 1, 0, 1 }, { 0, 50, 9, 1, 0, 1, 9 },
        { 0, 100, 9, 9, 0, 0, 9 }, { 0xFFFF, 50, 9, 1, 0, 0, 1 },
    };
    for (const auto& s : scalings) {
        dm.Put(ctScaling, { s.nType, s.nPercent, 0, 0, s.nOutput });
        dm.Put(ctPaperSize, { s.nPaper });
        EXPECT_EQ(s.bScaled, dm.IsScaled()) << s.nType << " " << s.nPercent;
        unsigned short nPaper = 77;
        EXPECT_EQ(s.bOther, dm.GetScalingPaper(&nPaper)) << s.nType << " " << s.nPaper;
        EXPECT_EQ(s.nGiven, nPaper) << s.nType << " " << s.nPaper;
        EXPECT_EQ(s.bOther, dm.GetScalingPaper(nullptr));
    }
    const unsigned kSheets[][4] = {
        // type, N-up index, orientation, sheet
        { 0, 1, 1, 1 }, { 0, 1, 2, 2 }, { 3, 0, 1, 2 }, { 3, 0, 2, 1 }, { 1, 1, 1, 2 },
        { 1, 3, 1, 2 }, { 1, 3, 2, 1 }, { 1, 2, 1, 1 }, { 1, 2, 2, 2 }, { 2, 1, 1, 1 },
    };
    for (const auto& s : kSheets) {
        dm.Put(ctLayoutOptions, { s[0], s[1] });
        dm.Put(ctOrientation, { s[2] });
        EXPECT_EQ(s[3], dm.GetSheetOrientation()) << s[0] << " " << s[1] << " " << s[2];
    }
}

TEST(SmallQueries, DuplexStaplerColourEco)
{
    FactPackage withManual(Model("<Capability ID='DuplexManual' VALUE='TRUE' FEATURES='false'/>"
                                 "<Capability ID='Stapler' VALUE='TRUE'>"
                                 "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints></Capability>"
                                 "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>"));
    FactPackage plain(Model("<Capability ID='DuplexManual' VALUE='TRUE'/>"));
    FactPackage none(Model(""));
    {
        MapLayout dm(&withManual.Config());
        EXPECT_EQ(1u, dm.IsDuplexUnitAbsent());
        EXPECT_EQ(ctDuplexManual, dm.GetDuplexFeatureId());
        dm.Put(ctDuplex, { 1, 1 });
        dm.Put(ctDuplexManual, { 0, 0 });
        EXPECT_EQ(0u, dm.IsDuplexOn(0)) << "manual duplex is in charge";
        dm.Put(ctDuplexManual, { 2, 0 });
        EXPECT_EQ(1u, dm.IsDuplexOn(0));
        EXPECT_EQ(0u, dm.IsDuplexOn(1));
        EXPECT_EQ(1u, dm.IsDuplexAvailable(1));
        EXPECT_EQ(0u, dm.IsDuplexAvailable(0)) << "FEATURES is false";
        dm.Put(ctDuplexUnit, { 2 });
        EXPECT_EQ(0u, dm.IsDuplexUnitAbsent());
        EXPECT_EQ(1u, dm.IsDuplexAvailable(0));
        EXPECT_EQ(1u, dm.IsDuplexOn(1));
        dm.Put(ctDuplex, { 3, 1 });
        EXPECT_EQ(0u, dm.IsDuplexOn(0));

        EXPECT_EQ(1u, dm.IsStaplerAvailable());
        dm.Put(ctFinisher, { 1 });
        EXPECT_EQ(0u, dm.IsStaplerAvailable());

        EXPECT_EQ(0u, dm.IsColorMode());
        dm.Put(ctColorMode, { 1, 0 });
        EXPECT_EQ(1u, dm.IsColorMode());
        EXPECT_EQ(0u, dm.GetEcoPrintingPreview());
        dm.Put(ctEcoPrintingPreview, { 5 });
        EXPECT_EQ(5u, dm.GetEcoPrintingPreview());
    }
    {
        MapLayout dm(&plain.Config());
        EXPECT_EQ(1u, dm.IsDuplexAvailable(0)) << "no FEATURES parameter";
        dm.Put(ctEcoPrintingPreview, { 5 });
        EXPECT_EQ(0u, dm.GetEcoPrintingPreview()) << "not enabled";
        EXPECT_EQ(0u, dm.IsStaplerAvailable());
    }
    {
        MapLayout dm(&none.Config());
        EXPECT_EQ(0u, dm.IsDuplexAvailable(1));
        EXPECT_EQ(ctDuplex, dm.GetDuplexFeatureId());
    }

    FactConfigurator& config = none.Config();
    const struct
    {
        const char* pszWhat;
        unsigned nMode;
        bool bReported;
        unsigned nDeviceMode;
        unsigned nEnabled;
    } ecos[] = {
        { "on", 1, false, 0, 1 },
        { "off", 0, true, 1, 0 },
        { "another mode", 3, true, 1, 0 },
        { "the device says on", 2, true, 1, 1 },
        { "the device says forced", 2, true, 3, 1 },
        { "the device says decided", 2, true, 2, 0 },
        { "the device reported nothing", 2, false, 1, 0 },
    };
    for (const auto& e : ecos) {
        MapLayout dm(&config);
        Bytes eco(64, 0x5A);
        PutU16(eco, 0, e.nMode);
        dm.PutBytes(ctEcoPrinting, eco);
        config.m_bEcoReported = e.bReported;
        config.m_ecoRecord.assign(64, 0);
        PutU16(config.m_ecoRecord, 0, e.nDeviceMode);
        EXPECT_EQ(e.nEnabled, dm.IsEcoPrintingEnabled()) << e.pszWhat;
        EXPECT_EQ(eco, dm.m_blocks[ctEcoPrinting]) << e.pszWhat << ": the object keeps its block";
    }
}

// Trial settings

namespace {

struct Trial
{
    const char* pszWhat;
    int nId;
    unsigned long long nValue;
    std::function<void(MapLayout&)> setup;
    int nField;                 // the feature the trial writes
    unsigned nOffset;
    Bytes expected;             // its bytes as the validation sees them
    unsigned nTrigger;
};

Bytes At(const std::map<int, Bytes>& blocks, int id, unsigned nOffset, size_t cb)
{
    auto it = blocks.find(id);
    if (it == blocks.end() || it->second.size() < nOffset + cb)
        return Bytes();
    return Bytes(it->second.begin() + nOffset, it->second.begin() + nOffset + cb);
}

// Blocks of every feature a trial writes, with values the trials change.
void HoldEverything(MapLayout& dm)
{
    for (int id : { 9, 13, 15, 23, 24, 29, 30, 31, 33, 34, 38, 39, 40, 47, 48, 49, 51, 52, 96, 98, 99, 123, 128, 129, 130,
                    136 })
        dm.PutBytes(id, Bytes(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0xC5));
    dm.Put(ctAdvancedTrayOptions, { 1, 2, 3, 4, 5, 6, 7, 8 });
}

} // namespace

TEST(TrialSetting, EveryRowWritesItsField)
{
    FactPackage pkg(Model(""));
    std::uint8_t entry[8] = { 3, 0, 0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF };
    const unsigned long long kEntry = reinterpret_cast<uintptr_t>(entry);
    const std::vector<Trial> trials = {
        { "colour mode", 9, 0x10001, nullptr, 9, 0, Words({ 1 }), 9 },
        { "cover page", 13, 2, nullptr, 13, 0, Words({ 2 }), 13 },
        { "duplex", 15, 1, nullptr, 15, 0, Words({ 1 }), 15 },
        { "layout", 29, 3, nullptr, 29, 0, Words({ 3 }), 29 },
        { "scaling to 0: a percentage", 30, 0, nullptr, 30, 0, Words({ 1 }), 30 },
        { "scaling to a paper: fit to it", 30, 9, nullptr, 30, 0, Words({ 0, 0xC5C5, 0xC5C5, 0xC5C5, 9 }), 30 },
        { "offset", 31, 1, nullptr, 31, 0, Words({ 1 }), 31 },
        { "tray", 33, 2, nullptr, 33, 0, Words({ 2 }), 33 },
        { "rotation", 34, 90, nullptr, 34, 0, Words({ 0xC5C5, 90, 0xC5C5 }), 34 },
        { "paper", 38, 11, nullptr, 38, 0, Words({ 11 }), 38 },
        { "source", 39, 4, nullptr, 39, 0, Words({ 4 }), 39 },
        { "type", 40, 5, nullptr, 40, 0, Words({ 5 }), 40 },
        { "print hold", 47, 2, nullptr, 47, 0, Words({ 2, 0xC5C5 }), 47 },
        { "print order", 48, 1, nullptr, 48, 0, Words({ 1 }), 48 },
        { "quality", 49, 600, nullptr, 49, 0, Words({ 600, 0xC5C5 }), 49 },
        { "bin", 51, 3, nullptr, 51, 0, Words({ 3 }), 51 },
        { "optional bin", 52, 3, nullptr, 52, 0, Words({ 3 }), 52 },
        { "stapler", 96, 1, nullptr, 96, 0, Words({ 1, 0xC5C5 }), 96 },
        { "toner save", 98, 2, nullptr, 98, 0, Words({ 2 }), 98 },
        { "hole punching", 123, 1, nullptr, 123, 0, Words({ 1, 0xC5C5 }), 123 },
        { "skip blank pages", 128, 1, nullptr, 128, 0, Words({ 1 }), 128 },
        { "print mode: the flag cleared", 129, 5, nullptr, 129, 0, Words({ 5, 0 }), 129 },
        { "print mode 10 keeps the flag", 129, 10, nullptr, 129, 0, Words({ 10, 0xC5C5 }), 129 },
        { "sort", 130, 1, nullptr, 130, 0, Words({ 1 }), 130 },
        { "special pages 0", 136, 0, nullptr, 136, 0, Words({ 0xC5C5, 1, 0xC5C5 }), 136 },
        { "special pages 2", 136, 2, nullptr, 136, 1500, Words({ 0xC5C5, 1, 0xC5C5 }), 136 },
        { "cover option with a cover", 162, 2, nullptr, 13, 0, Words({ 0xC5C5, 2 }), 13 },
        { "cover option of no cover", 162, 2, [](MapLayout& dm) { dm.PutWord(13, 0, 0); }, 13, 0, Words({ 1, 2 }), 13 },
        { "cover paper", 163, 11, nullptr, 13, 6, Words({ 0xC5C5, 11 }), 13 },
        { "cover type", 164, 5, nullptr, 13, 4, Words({ 5 }), 13 },
        { "cover source", 165, 4, nullptr, 13, 6, Words({ 4 }), 13 },
        { "first page type", 166, 5, nullptr, 23, 0, Words({ 0xC5C5, 5 }), 23 },
        { "first page source", 167, 4, nullptr, 23, 0, Words({ 4, 0xC5C5 }), 23 },
        { "last page type", 168, 5, nullptr, 24, 0, Words({ 0xC5C5, 5 }), 24 },
        { "last page source", 169, 4, nullptr, 24, 0, Words({ 4, 0xC5C5 }), 24 },
        { "separator source", 175, 4, nullptr, 99, 0, Words({ 0xC5C5, 4 }), 99 },
        { "tray 2", 176, 1, nullptr, 33, 0, Words({ 0xC5C5, 1, 0xC5C5 }), 33 },
        { "tray 6", 180, 1, nullptr, 33, 8, Words({ 0xC5C5, 1 }), 33 },
        { "tray paper: the entry becomes the table", 187, kEntry, nullptr, 131, 0,
          Bytes(entry, entry + 8), 131 },
        { "tray type", 188, kEntry, nullptr, 131, 0, Bytes(entry, entry + 8), 131 },
        { "special page type", 189, 5, nullptr, 136, 1500, Words({ 5, 0xC5C5 }), 136 },
        { "special cover type", 190, 2, nullptr, 136, 2400, Words({ 2, 0xC5C5 }), 136 },
        { "special cover option of no cover", 191, 3, [](MapLayout& dm) { dm.PutWord(136, 2400, 0); }, 136, 2400,
          Words({ 1, 3 }), 136 },
        { "special source", 192, 4, nullptr, 136, 1502, Words({ 4 }), 136 },
        { "special duplex: one byte", 193, 0x1234, nullptr, 136, 1508, Bytes{ 0x34, 0xC5 }, 136 },
        { "special first type", 194, 5, nullptr, 136, 0, Words({ 5 }), 136 },
        { "special first source", 195, 4, nullptr, 136, 2, Words({ 4 }), 136 },
        { "punch position", 201, 2, nullptr, 123, 0, Words({ 0xC5C5, 2 }), 123 },
        { "staple position", 202, 2, nullptr, 96, 0, Words({ 0xC5C5, 2 }), 96 },
    };
    MapLayout reference(&pkg.Config());
    CSimpleArrayEx<unsigned int> notices;
    for (const Trial& t : trials) {
        auto log = std::make_shared<TrialLog>();
        MapLayout dm(&pkg.Config(), log);
        HoldEverything(dm);
        if (t.setup)
            t.setup(dm);
        dm.SetReference(&reference);
        std::map<int, Bytes> before = dm.m_blocks;
        log->references.clear();
        EXPECT_EQ(1u, dm.TestFeatureValue(static_cast<CapabilityType>(t.nId), t.nValue, &notices)) << t.pszWhat;
        EXPECT_EQ(before, dm.m_blocks) << t.pszWhat << ": the original stays";
        ASSERT_EQ(1, log->nClones) << t.pszWhat;
        EXPECT_EQ(1, log->nAlive) << t.pszWhat << ": the clone is released";
        EXPECT_EQ(std::vector<IDevMode*>{ &reference }, log->references) << t.pszWhat;
        ASSERT_EQ(1u, log->triggers.size()) << t.pszWhat;
        EXPECT_EQ(t.nTrigger, log->triggers[0]) << t.pszWhat;
        EXPECT_EQ(static_cast<IList*>(&notices), log->notices[0]) << t.pszWhat;
        EXPECT_EQ(t.expected, At(log->blocksSeen[0], t.nField, t.nOffset, t.expected.size())) << t.pszWhat;
    }
}

TEST(TrialSetting, ResultsAndIdsWithoutATrial)
{
    FactPackage pkg(Model(""));
    const struct
    {
        const char* pszWhat;
        int nId;
        unsigned long long nValue;
        int nMoveId;
        unsigned nMoveOffset;
        Bytes moveTo;
        unsigned nValidate;
        unsigned nResult;
    } cases[] = {
        { "nothing to repair", 40, 5, 0, 0, {}, 0, 1 },
        { "repaired elsewhere", 40, 5, 10, 0, Words({ 3 }), 1, 2 },
        { "repaired elsewhere in the same block", 49, 600, 49, 2, Words({ 1 }), 1, 2 },
        { "the value itself repaired", 40, 5, 40, 0, Words({ 3 }), 1, 3 },
        { "a sub-field repaired", 162, 2, 13, 2, Words({ 1 }), 1, 3 },
        { "special pages other than 3 count 1", 136, 0, 10, 0, Words({ 3 }), 1, 1 },
        { "special pages repaired", 136, 2, 136, 1502, Words({ 0 }), 1, 3 },
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<TrialLog>();
        log->nMoveId = c.nMoveId;
        log->nMoveOffset = c.nMoveOffset;
        log->moveTo = c.moveTo;
        log->nValidateResult = c.nValidate;
        MapLayout dm(&pkg.Config(), log);
        HoldEverything(dm);
        std::map<int, Bytes> before = dm.m_blocks;
        EXPECT_EQ(c.nResult, dm.TestFeatureValue(static_cast<CapabilityType>(c.nId), c.nValue, nullptr)) << c.pszWhat;
        EXPECT_EQ(before, dm.m_blocks) << c.pszWhat;
        EXPECT_EQ(1, log->nAlive) << c.pszWhat;
    }

    // No trial at all: ids without a row, special pages other than 0 and 2, no tray
    // entry, and a feature the object does not hold.
    for (unsigned long long nId : { 0ull, 8ull, 10ull, 170ull, 171ull, 181ull, 200ull, 203ull, 0x8000000Full }) {
        auto log = std::make_shared<TrialLog>();
        MapLayout dm(&pkg.Config(), log);
        HoldEverything(dm);
        EXPECT_EQ(1u, dm.TestFeatureValue(static_cast<CapabilityType>(nId), 1, nullptr)) << nId;
        EXPECT_EQ(0, log->nClones) << nId;
    }
    const struct
    {
        int nId;
        unsigned long long nValue;
        int nClones;
    } without[] = { { 136, 7, 0 }, { 187, 0, 0 }, { 188, 0, 0 } };
    for (const auto& w : without) {
        auto log = std::make_shared<TrialLog>();
        log->nValidateResult = 1;
        MapLayout dm(&pkg.Config(), log);
        HoldEverything(dm);
        EXPECT_EQ(1u, dm.TestFeatureValue(static_cast<CapabilityType>(w.nId), w.nValue, nullptr)) << w.nId;
        EXPECT_EQ(w.nClones, log->nClones) << w.nId;
    }
    auto log = std::make_shared<TrialLog>();
    log->nValidateResult = 1;
    MapLayout dm(&pkg.Config(), log);
    EXPECT_EQ(1u, dm.TestFeatureValue(ctSpecialPages, 0, nullptr)) << "no special pages held";
    EXPECT_EQ(1, log->nAlive);
    EXPECT_TRUE(log->triggers.empty());
}

TEST(TrialSetting, EcoPrintingGovernsTheValue)
{
    const std::string kModel = Model(
        "<Capability ID='EcoOptions' VALUE='TRUE'><Items>"
        "<Item ID='ColorMode' VALUE='1'/><Item ID='Duplex' VALUE='1'/><Item ID='Quality' VALUE='1'/>"
        "<Item ID='TonerSave' VALUE='1'/><Item ID='SkipBlankPages' VALUE='1'/>"
        "<Item ID='Nup' VALUE='TRUE'/><Item ID='Booklet' VALUE='FALSE'/></Items></Capability>"
        "<Capability ID='ColorMode' VALUE='TRUE'/><Capability ID='Duplex' VALUE='TRUE'/>"
        "<Capability ID='Quality' VALUE='TRUE'>" + Items("300,600") + "</Capability>"
        "<Capability ID='TonerSave' VALUE='TRUE'/><Capability ID='SkipBlankPages' VALUE='TRUE'/>"
        "<Capability ID='LayoutOptions' VALUE='TRUE'/><Capability ID='Stapler' VALUE='TRUE'/>");
    FactPackage pkg(kModel);
    const struct
    {
        const char* pszWhat;
        int nId;
        unsigned nValue;
        unsigned nEcoMode;
        unsigned nValidate;   // the validation moves the value when not 0
        unsigned nResult;
    } cases[] = {
        { "monochrome", 9, 0, 1, 0, 5 },
        { "colour", 9, 1, 1, 0, 1 },
        { "long edge", 15, 1, 1, 0, 5 },
        { "short edge", 15, 2, 1, 0, 5 },
        { "one-sided", 15, 0, 1, 0, 1 },
        { "repaired stays repaired", 15, 1, 1, 1, 3 },
        { "several pages per sheet", 29, 1, 1, 0, 5 },
        { "booklets are not an eco option here", 29, 3, 1, 0, 1 },
        { "the last quality", 49, 600, 1, 0, 5 },
        { "another quality", 49, 300, 1, 0, 1 },
        { "toner save 2", 98, 2, 1, 0, 5 },
        { "toner save 1", 98, 1, 1, 0, 1 },
        { "skip blank pages, any value", 128, 0, 1, 0, 5 },
        { "eco printing off", 15, 1, 0, 0, 1 },
        { "not an eco option", 96, 0, 1, 0, 1 },
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<TrialLog>();
        if (c.nValidate != 0) {
            log->nValidateResult = 1;
            log->nMoveId = c.nId;
            log->moveTo = Words({ 7 });
        }
        MapLayout dm(&pkg.Config(), log);
        HoldEverything(dm);
        dm.Put(ctEcoPrinting, { c.nEcoMode });
        EXPECT_EQ(c.nResult, dm.TestFeatureValue(static_cast<CapabilityType>(c.nId), c.nValue, nullptr)) << c.pszWhat;
    }
}

TEST(TrialSetting, BytesOfOneField)
{
    FactPackage pkg(Model(""));
    auto log = std::make_shared<TrialLog>();
    MapLayout dm(&pkg.Config(), log);
    dm.Put(ctScaling, { 1, 100, 0, 0, 9 });
    const WORD kPaper = 9;
    const WORD kOther = 11;
    EXPECT_EQ(0u, dm.SetFeatureBytes(ctScaling, 8, 2, &kPaper)) << "the same bytes";
    EXPECT_EQ(1u, dm.SetFeatureBytes(ctScaling, 8, 2, &kOther));
    EXPECT_EQ(11u, dm.Word(ctScaling, 8));
    EXPECT_EQ(100u, dm.Word(ctScaling, 2));
    EXPECT_EQ(0u, dm.SetFeatureBytes(ctScaling, 79, 2, &kPaper)) << "past the block";
    EXPECT_EQ(0u, dm.SetFeatureBytes(ctScaling, -1, 2, &kPaper));
    EXPECT_EQ(0u, dm.SetFeatureBytes(ctCoverPage, 0, 2, &kPaper)) << "a block the object does not hold";
    EXPECT_EQ(1u, dm.TrySetFeatureBytes(ctScaling, 80, 2, &kPaper, nullptr));
    EXPECT_TRUE(log->triggers.empty()) << "nothing validated for a field past the block";
    {
        FailingAllocation failing;
        EXPECT_EQ(0u, dm.SetFeatureBytes(ctScaling, 8, 2, &kPaper));
        EXPECT_EQ(1u, dm.TrySetFeatureBytes(ctScaling, 8, 2, &kPaper, nullptr));
    }
    EXPECT_EQ(11u, dm.Word(ctScaling, 8));
    log->nValidateResult = 1;
    EXPECT_EQ(2u, dm.TrySetFeatureBytes(ctScaling, 8, 2, &kPaper, nullptr));
    EXPECT_EQ(9u, dm.Word(ctScaling, 8)) << "tried on the object itself";
    EXPECT_EQ(std::vector<unsigned>{ 30 }, log->triggers);
}

// The defaults' separator tray

TEST(SeparatorTray, ChosenByTheDefaults)
{
    const std::string kSources = "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
                                 "<Item ID='AUTO' VALUE='7'/>"
                                 "<Item VALUE='1'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints>"
                                 "</Item>"
                                 "<Item VALUE='2'><Constraints ID='OptionalMPManual'><Constraint VALUE='3'/>"
                                 "</Constraints></Item>"
                                 "<Item VALUE='3'><Constraints ID='OptionalTray'><Constraint VALUE='0'/>"
                                 "</Constraints></Item>"
                                 "<Item VALUE='4'/></Items></Capability>";
    const struct
    {
        const char* pszWhat;
        std::string defaults;
        std::string sources;
        short nManual;
        unsigned nSource;
    } cases[] = {
        { "never the automatic source", "<Item ID='PaperSize' VALUE='9'/>", kSources, 0, 2 },
        { "the manual feed rules a tray out", "<Item ID='PaperSize' VALUE='9'/>", kSources, 3, 4 },
        { "the default source when it fits", "<Item ID='PaperSource' VALUE='4'/><Item ID='PaperSize' VALUE='9'/>",
          kSources, 0, 4 },
        { "the trays are not installed yet", "<Item ID='PaperSource' VALUE='3'/><Item ID='PaperSize' VALUE='9'/>",
          kSources, 0, 2 },
        { "a default source that does not fit the paper",
          "<Item ID='PaperSource' VALUE='1'/><Item ID='PaperSize' VALUE='9'/>", kSources, 0, 2 },
        { "another paper", "<Item ID='PaperSource' VALUE='1'/><Item ID='PaperSize' VALUE='11'/>", kSources, 0, 1 },
        { "no sources: the default source", "<Item ID='PaperSize' VALUE='9'/>", "", 0, 7 },
    };
    for (const auto& c : cases) {
        FactPackage pkg(Model(c.sources + "<Capability ID='DefaultDEVMODE'><Items>" + c.defaults +
                              "</Items></Capability>"));
        pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" }, { 11, 2100, 1480, L"A5" } };
        pkg.Config().m_nManualFeed = c.nManual;
        MapLayout dm(&pkg.Config());
        dm.DoInit();
        EXPECT_EQ(Words({ 0, c.nSource }), dm.m_blocks[ctTransparencySeparator]) << c.pszWhat;
    }
}
