// The base's feature data: the blocks kept in the public DEVMODEW fields (their dmFields
// bits, a cleared bit that reads as absent, the form name, the duplex map, the colour
// matching fallback), the EcoPrinting block that gathers and distributes the governed
// features, and the user id that a stored job never carries for its own user.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A configurator whose eco options the test names.
class EcoConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
    bool IsEcoOption(CapabilityType id) override { return m_eco.count(id) != 0; }
    std::set<int> m_eco;
};

DEVMODEW Public(IDevMode* p)
{
    DEVMODEW dm;
    std::memcpy(&dm, p->GetDevModePtr(), sizeof dm);
    return dm;
}

// One public block: what writing it sets and where reading it takes it from.
struct PublicCase
{
    const char* pszName;
    int nId;
    Bytes block;
    DWORD dwFields;                               // the bits the write sets
    DWORD dwNeeds;                                // the bits the read needs
    bool (*check)(const DEVMODEW&);               // the public fields after the write
    Bytes back;                                   // the block read into 0xEE bytes
};

Bytes Filled(const Bytes& b, std::initializer_list<std::pair<size_t, unsigned>> words)
{
    Bytes r = b;
    for (const auto& w : words)
        PutU16(r, w.first, w.second);
    return r;
}

std::vector<PublicCase> PublicCases()
{
    Bytes ee2(2, 0xEE);
    Bytes ee4(4, 0xEE);
    Bytes paper = WordBlock({ 9, 2970, 2100 }, 72);
    // A name that fills its 32 characters, without a terminator.
    const std::wstring name = L"A4 210 x 297 mm with a long name";
    PutText(paper, 6, name);
    PutU16(paper, 70, 0x4242);
    Bytes paperBack(72, 0xEE);
    PutU16(paperBack, 0, 9);
    PutU16(paperBack, 2, 2970);
    PutU16(paperBack, 4, 2100);
    for (size_t i = 6; i < 70; i += 2)
        PutU16(paperBack, i, 0);
    PutText(paperBack, 6, name.substr(0, 31));
    Bytes icm = WordBlock({ 1, 3, 0, 0, 4 }, 82);
    Bytes icmBack(82, 0xEE);
    PutU16(icmBack, 2, 3);
    PutU16(icmBack, 8, 4);
    return {
        { "ColorMode", 9, WordBlock({ 1, 0x5555 }, 4), DM_COLOR, DM_COLOR,
          [](const DEVMODEW& dm) { return dm.dmColor == 2; }, Filled(ee4, { { 0, 1 } }) },
        { "Copies", 10, WordBlock({ 0x1234 }, 2), DM_COPIES, DM_COPIES,
          [](const DEVMODEW& dm) { return dm.dmCopies == 0x1234; }, WordBlock({ 0x1234 }, 2) },
        { "Collate", 12, WordBlock({ 0x1235 }, 2), DM_COLLATE, DM_COLLATE,
          [](const DEVMODEW& dm) { return dm.dmCollate == 0x1235; }, WordBlock({ 0x1235 }, 2) },
        { "Orientation", 34, WordBlock({ 2 }, 2), DM_ORIENTATION, DM_ORIENTATION,
          [](const DEVMODEW& dm) { return dm.dmOrientation == 2; }, Filled(ee2, { { 0, 2 } }) },
        { "PaperSize", 38, paper, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME, DM_PAPERSIZE,
          [](const DEVMODEW& dm) {
              return dm.dmPaperSize == 9 && dm.dmPaperLength == 2970 && dm.dmPaperWidth == 2100 &&
                     std::wstring(dm.dmFormName) == L"A4 210 x 297 mm with a long nam";
          },
          paperBack },
        { "PaperSource", 39, WordBlock({ 0x1237 }, 2), DM_DEFAULTSOURCE, DM_DEFAULTSOURCE,
          [](const DEVMODEW& dm) { return dm.dmDefaultSource == 0x1237; }, WordBlock({ 0x1237 }, 2) },
        { "PaperType", 40, WordBlock({ 0x8238 }, 2), DM_MEDIATYPE, DM_MEDIATYPE,
          [](const DEVMODEW& dm) { return dm.dmMediaType == 0x8238; }, WordBlock({ 0x8238 }, 2) },
        { "PrinterFonts", 101, WordBlock({ 3 }, 2), DM_TTOPTION, DM_TTOPTION,
          [](const DEVMODEW& dm) { return dm.dmTTOption == 3; }, WordBlock({ 3 }, 2) },
        { "AdjustmentColorMatching", 6, icm, DM_ICMMETHOD | DM_ICMINTENT, DM_ICMINTENT,
          [](const DEVMODEW& dm) { return dm.dmICMMethod == 4 && dm.dmICMIntent == 3; }, icmBack },
    };
}

class FeatureData : public ::testing::Test
{
protected:
    EcoConfigurator m_config;
};

} // namespace

TEST_F(FeatureData, PublicBlocksAndTheirBits)
{
    for (const PublicCase& c : PublicCases()) {
        PublicLayout layout(&m_config);
        IDevMode* p = &layout;
        Bytes block = c.block;
        EXPECT_EQ(static_cast<unsigned>(block.size()),
                  p->SetFeatureData(static_cast<CapabilityType>(c.nId), block.data(), static_cast<unsigned>(block.size())))
            << c.pszName;
        EXPECT_EQ(c.block, block) << c.pszName << ": the caller's block changed";
        DEVMODEW dm = Public(p);
        EXPECT_EQ(c.dwFields, dm.dmFields) << c.pszName;
        EXPECT_TRUE(c.check(dm)) << c.pszName;

        Bytes back(c.back.size(), 0xEE);
        EXPECT_EQ(static_cast<unsigned>(c.block.size()),
                  p->GetFeatureData(static_cast<CapabilityType>(c.nId), back.data(), static_cast<unsigned>(back.size())))
            << c.pszName;
        EXPECT_EQ(c.back, back) << c.pszName;

        // Without the field's bit the feature is absent: 0 and nothing read.
        layout.m_pDevMode->dmFields &= ~c.dwNeeds;
        Bytes none(c.back.size(), 0xEE);
        EXPECT_EQ(0u, p->GetFeatureData(static_cast<CapabilityType>(c.nId), none.data(), static_cast<unsigned>(none.size())))
            << c.pszName;
        EXPECT_EQ(Bytes(c.back.size(), 0xEE), none) << c.pszName;
        // A size query answers the size all the same.
        EXPECT_EQ(static_cast<unsigned>(c.block.size()), p->GetFeatureData(static_cast<CapabilityType>(c.nId), nullptr, 0))
            << c.pszName;
    }
}

namespace {

// A record whose private part starts at a dmSize short of 220 bytes, behind a private
// part of 400 marked bytes.
class ShortPublicLayout : public PublicLayout
{
public:
    ShortPublicLayout(IConfigurator* pConfigurator, unsigned dmSize) : PublicLayout(pConfigurator)
    {
        NewBuffer(dmSize + 400);
        m_pDevMode->dmSize = static_cast<WORD>(dmSize);
        m_pDevMode->dmDriverExtra = 400;
        SetPrivatePointer();
        for (unsigned i = 0; i < 400; ++i)
            m_pPrivate[i] = static_cast<BYTE>(0xA0 + i % 7);
    }
    unsigned int GetDefaultSize() override { return 0; }
    unsigned int GetRequiredSize(const DEVMODEW*) override { return 0; }
    Bytes Private() const { return Bytes(m_pPrivate, m_pPrivate + 400); }
};

} // namespace

// Records of 72 to 219 public bytes are taken in; their private part starts at dmSize. A
// public field that lies beyond it is no public field: writing it changes nothing there,
// and a block without its fields reads as absent.
TEST_F(FeatureData, PublicBlocksOfAShortPublicPart)
{
    // The end of the public fields each block lives in (the form name aside).
    const std::map<int, unsigned> kFieldsEnd = {
        { 9, 94 }, { 10, 88 }, { 12, 102 }, { 34, 78 }, { 38, 84 }, { 39, 90 }, { 40, 200 }, { 101, 100 }, { 6, 196 },
    };
    std::vector<PublicCase> cases = PublicCases();
    cases.push_back({ "Duplex", 15, WordBlock({ 2, 1 }, 4), DM_DUPLEX, DM_DUPLEX, nullptr, Bytes() });
    const unsigned kFormNameEnd = 166;
    for (unsigned dmSize : { 72u, 76u, 78u, 84u, 90u, 96u, 100u, 102u, 165u, 166u, 196u, 199u, 200u }) {
        for (const PublicCase& c : cases) {
            unsigned nEnd = c.nId == 15 ? 96 : kFieldsEnd.at(c.nId);
            std::string what = std::string(c.pszName) + " in " + std::to_string(dmSize) + " public bytes";
            ShortPublicLayout layout(&m_config, dmSize);
            Bytes before = layout.Private();
            bool bHeld = nEnd <= dmSize;
            Bytes block = c.block;
            unsigned cb = static_cast<unsigned>(block.size());
            EXPECT_EQ(bHeld ? cb : 0u, layout.SetFeatureData(static_cast<CapabilityType>(c.nId), block.data(), cb))
                << what;
            EXPECT_EQ(before, layout.Private()) << what << ": the private part changed";
            if (dmSize < 76)
                continue;
            Bytes back(cb, 0xEE);
            EXPECT_EQ(bHeld ? cb : 0u, layout.GetFeatureData(static_cast<CapabilityType>(c.nId), back.data(), cb))
                << what;
            if (c.nId == 38 && bHeld) {
                // The paper without its name where the public part holds none.
                EXPECT_EQ(2970u, GetU16(back, 2)) << what;
                Bytes name(back.begin() + 6, back.begin() + 70);
                EXPECT_EQ(dmSize >= kFormNameEnd, name != Bytes(64, 0)) << what;
            }
        }
        // A field beyond the public part reads 0 even when dmFields names it.
        if (dmSize >= 76 && dmSize < 96) {
            ShortPublicLayout layout(&m_config, dmSize);
            layout.m_pDevMode->dmFields = DM_COLOR | DM_DUPLEX;
            WORD pair[2] = { 0xEEEE, 0xEEEE };
            EXPECT_EQ(0u, layout.GetFeatureData(ctDuplex, pair, sizeof pair)) << dmSize;
            EXPECT_EQ(0xEEEE, pair[0]);
        }
    }
}

// The layouts' own public fields (the colour of the own driver, the scale, the colour
// behind AdjustmentLevels) keep to a short public part too: the bytes from dmSize to 220
// are the private records' own.
TEST_F(FeatureData, LayoutsKeepTheirPublicFieldsInsideAShortPublicPart)
{
    for (unsigned dmSize : { 80u, 90u }) {
        Bytes uni(dmSize + 7783, 0);
        PutU16(uni, 68, dmSize);
        PutU16(uni, 70, 7783);
        std::memcpy(&uni[dmSize], "PRIV", 4);
        PutU32(uni, 72, DM_COLOR);
        Bytes ps = PluginRecord(dmSize, 724 + 6595, 114, 724);
        const struct
        {
            const char* pszName;
            Bytes record;
            int nId;
            Bytes block;
        } cases[] = {
            { "own ColorMode", uni, 9, WordBlock({ 1, 0x22 }, 4) },
            { "own Scaling", uni, 30, WordBlock({ 1, 80 }, 80) },
            { "PostScript Scaling", ps, 30, WordBlock({ 1, 80 }, 80) },
        };
        for (const auto& c : cases) {
            std::string what = std::string(c.pszName) + " in " + std::to_string(dmSize) + " public bytes";
            OwnedDevMode p = c.record.size() == dmSize + 7783u ? OwnedDevMode(new CDevModeUni(&m_config, AsDevMode(c.record), 0))
                                                              : OwnedDevMode(new CDevModePs(&m_config, AsDevMode(c.record), 0));
            Bytes before = RecordOf(p.get());
            ASSERT_EQ(dmSize, GetU16(before, 68)) << what;
            Bytes block = c.block;
            p->SetFeatureData(static_cast<CapabilityType>(c.nId), block.data(), static_cast<unsigned>(block.size()));
            Bytes after = RecordOf(p.get());
            EXPECT_EQ(Bytes(before.begin() + dmSize, before.begin() + 220), Bytes(after.begin() + dmSize, after.begin() + 220))
                << what;
        }
        // dmFields names a colour that the public part does not hold: the colour word of
        // AdjustmentLevels reads 0, not the private bytes in its place.
        OwnedDevMode p(new CDevModeUni(&m_config, AsDevMode(uni), 0));
        Bytes levels(14, 0xEE);
        EXPECT_EQ(14u, p->GetFeatureData(ctAdjustmentLevels, levels.data(), 14));
        EXPECT_EQ(dmSize >= 94 ? 1u : 0u, GetU16(levels, 12)) << dmSize;
        WORD pair[2] = { 0xEEEE, 0xEEEE };
        EXPECT_EQ(0u, p->GetFeatureData(ctColorMode, pair, sizeof pair)) << dmSize;
    }
}

TEST_F(FeatureData, DuplexMap)
{
    const struct
    {
        unsigned nMode;
        short dmDuplex;
    } writes[] = { { 1, DMDUP_VERTICAL }, { 2, DMDUP_HORIZONTAL }, { 0, DMDUP_SIMPLEX }, { 3, DMDUP_SIMPLEX },
                   { 0xFFFF, DMDUP_SIMPLEX } };
    for (int id : { 15, 16 }) {
        for (const auto& w : writes) {
            PublicLayout layout(&m_config);
            WORD block[2] = { static_cast<WORD>(w.nMode), 0x4444 };
            EXPECT_EQ(4u, layout.SetFeatureData(static_cast<CapabilityType>(id), block, sizeof block));
            EXPECT_EQ(w.dmDuplex, layout.m_pDevMode->dmDuplex) << id << " " << w.nMode;
            EXPECT_EQ(static_cast<DWORD>(DM_DUPLEX), layout.m_pDevMode->dmFields);
        }
        const struct
        {
            short dmDuplex;
            unsigned nMode;
        } reads[] = { { DMDUP_VERTICAL, 1 }, { DMDUP_HORIZONTAL, 2 }, { DMDUP_SIMPLEX, 0 }, { 0, 0 }, { 7, 0 } };
        for (const auto& r : reads) {
            PublicLayout layout(&m_config);
            layout.m_pDevMode->dmFields = DM_DUPLEX;
            layout.m_pDevMode->dmDuplex = r.dmDuplex;
            WORD block[2] = { 0xEEEE, 0x4444 };
            EXPECT_EQ(4u, layout.GetFeatureData(static_cast<CapabilityType>(id), block, sizeof block));
            EXPECT_EQ(r.nMode, block[0]) << id << " " << r.dmDuplex;
            EXPECT_EQ(0x4444, block[1]);
        }
    }
}

TEST_F(FeatureData, ColorMatchingFallback)
{
    // Without the block's own choice, the driver's colour matching: method 1, intent 2.
    for (unsigned nSetting : { 0u, 2u, 0xFFFFu }) {
        PublicLayout layout(&m_config);
        Bytes block = WordBlock({ nSetting, 3, 0, 0, 4 }, 82);
        EXPECT_EQ(82u, layout.SetFeatureData(ctAdjustmentColorMatching, block.data(), 82));
        EXPECT_EQ(static_cast<DWORD>(DMICMMETHOD_NONE), layout.m_pDevMode->dmICMMethod) << nSetting;
        EXPECT_EQ(static_cast<DWORD>(DMICM_CONTRAST), layout.m_pDevMode->dmICMIntent) << nSetting;
    }
    // Reading: a method without its bit reads as 1.
    PublicLayout layout(&m_config);
    layout.m_pDevMode->dmFields = DM_ICMINTENT;
    layout.m_pDevMode->dmICMMethod = 4;
    layout.m_pDevMode->dmICMIntent = 3;
    Bytes block(82, 0xEE);
    EXPECT_EQ(82u, layout.GetFeatureData(ctAdjustmentColorMatching, block.data(), 82));
    EXPECT_EQ(3u, GetU16(block, 2));
    EXPECT_EQ(1u, GetU16(block, 8));
    EXPECT_EQ(0xEEEEu, GetU16(block, 0));
}

TEST_F(FeatureData, BlocksOutsideTheBase)
{
    PublicLayout layout(&m_config);
    Bytes before = RecordOf(&layout);
    BYTE block[600];
    std::memset(block, 0x33, sizeof block);
    for (int id : { 0, 1, 4, 5, 7, 11, 13, 29, 30, 47, 100, 102, 129, 141, 143, 200, 1000 }) {
        EXPECT_EQ(0u, layout.SetFeatureData(static_cast<CapabilityType>(id), block, sizeof block)) << id;
        EXPECT_EQ(0u, layout.GetFeatureData(static_cast<CapabilityType>(id), block, sizeof block)) << id;
        EXPECT_EQ(0u, layout.GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0)) << id;
    }
    EXPECT_EQ(before, RecordOf(&layout));
    EXPECT_EQ(0x33, block[0]);
    // A short block is a size query that writes nothing.
    EXPECT_EQ(72u, layout.SetFeatureData(ctPaperSize, block, 71));
    EXPECT_EQ(4u, layout.SetFeatureData(ctColorMode, block, 3));
    EXPECT_EQ(64u, layout.SetFeatureData(ctEcoPrinting, nullptr, 0));
    EXPECT_EQ(before, RecordOf(&layout));
}

namespace {

// An EcoPrinting block: mode, device status, Duplex, LayoutOptions, ColorMode, Quality,
// TonerSave, SkipBlankPages, password.
Bytes EcoBlock()
{
    Bytes b(64, 0);
    PutU16(b, 0, 1);
    PutU16(b, 2, 0x0101);
    PutU16(b, 4, 2);        // short edge
    PutU16(b, 6, 1);        // reverse
    Bytes layout = WordBlock({ 1, 3, 1, 2, 7, 120, 0, 10, 0, 0, 0, 0, 0, 0, 0 }, 30);
    std::memcpy(&b[8], layout.data(), 30);
    PutU16(b, 38, 0);       // monochrome
    PutU16(b, 40, 30);      // quality
    PutU16(b, 42, 1);       // toner save
    PutU16(b, 44, 1);       // skip blank pages
    PutText(b, 46, L"secret1");
    return b;
}

unsigned Word(IDevMode* p, CapabilityType id, size_t nOffset = 0)
{
    Bytes b(2480, 0);
    p->GetFeatureData(id, b.data(), static_cast<unsigned>(b.size()));
    return GetU16(b, nOffset);
}

} // namespace

TEST_F(FeatureData, EcoPrintingWritesTheGovernedFeaturesOnly)
{
    const int governed[] = { 15, 128, 98, 9, 49, 29 };
    for (int nEco : governed) {
        m_config.m_eco = { nEco };
        OwnedDevMode p(new CDevModeUni(&m_config, nullptr, 0));
        // The current poster settings, which eco printing keeps.
        Bytes layout = WordBlock({ 2, 1, 0, 0, 4, 80 }, 30);
        ASSERT_EQ(30u, p->SetFeatureData(ctLayoutOptions, layout.data(), 30));
        WORD quality[2] = { 60, 1 };
        ASSERT_EQ(4u, p->SetFeatureData(ctQuality, quality, sizeof quality));

        Bytes eco = EcoBlock();
        EXPECT_EQ(64u, p->SetFeatureData(ctEcoPrinting, eco.data(), 64)) << nEco;
        Bytes expected = EcoBlock();
        if (nEco == 29) {
            // The caller learns the poster count and overlap that stay.
            PutU16(expected, 16, 4);
            PutU16(expected, 18, 79);   // 80 tenths of a millimetre, as the record keeps them
        }
        EXPECT_EQ(expected, eco) << nEco << ": only the poster words of the caller's block change";

        EXPECT_EQ(nEco == 15 ? 2u : 0u, Word(p.get(), ctDuplex)) << nEco;
        EXPECT_EQ(nEco == 128 ? 1u : 0u, Word(p.get(), ctSkipBlankPages)) << nEco;
        EXPECT_EQ(nEco == 98 ? 1u : 0u, Word(p.get(), ctTonerSave)) << nEco;
        EXPECT_EQ(nEco == 49 ? 30u : 60u, Word(p.get(), ctQuality)) << nEco;
        // The other words of the governed blocks stay: the glossy flag, the black
        // optimisation.
        EXPECT_EQ(1u, Word(p.get(), ctQuality, 2)) << nEco;
        EXPECT_EQ(nEco == 29 ? 1u : 2u, Word(p.get(), ctLayoutOptions)) << nEco;
        if (nEco == 29) {
            EXPECT_EQ(3u, Word(p.get(), ctLayoutOptions, 2));
            EXPECT_EQ(1u, Word(p.get(), ctLayoutOptions, 4));
        }
        // The record's own eco fields: type, device status, password.
        const BYTE* pRecord = reinterpret_cast<const BYTE*>(p->GetDevModePtr()) + 220;
        EXPECT_EQ(1, pRecord[3028]);
        EXPECT_EQ(1, pRecord[3048]);
        EXPECT_EQ(L's', pRecord[3029]);
    }
}

TEST_F(FeatureData, EcoPrintingGathersTheGovernedFeatures)
{
    OwnedDevMode p(new CDevModeUni(&m_config, nullptr, 0));
    WORD duplex[2] = { 1, 1 };
    p->SetFeatureData(ctDuplex, duplex, sizeof duplex);
    WORD w = 1;
    p->SetFeatureData(ctSkipBlankPages, &w, 2);
    w = 2;
    p->SetFeatureData(ctTonerSave, &w, 2);
    WORD color[2] = { 1, 0 };
    p->SetFeatureData(ctColorMode, color, sizeof color);
    WORD quality[2] = { 120, 0 };
    p->SetFeatureData(ctQuality, quality, sizeof quality);

    for (unsigned nKind : { 1u, 2u }) {
        Bytes layout = WordBlock({ nKind, 3, 0, 0, 2 }, 30);
        p->SetFeatureData(ctLayoutOptions, layout.data(), 30);
        Bytes eco(64, 0xEE);
        EXPECT_EQ(64u, p->GetFeatureData(ctEcoPrinting, eco.data(), 64));
        EXPECT_EQ(1u, GetU16(eco, 4));
        EXPECT_EQ(1u, GetU16(eco, 6));
        EXPECT_EQ(nKind, GetU16(eco, 8));
        // The N-up count only while the layout is N-up.
        EXPECT_EQ(nKind == 1 ? 3u : 0u, GetU16(eco, 10)) << nKind;
        EXPECT_EQ(nKind == 2 ? 2u : 1u, GetU16(eco, 16)) << nKind;
        EXPECT_EQ(1u, GetU16(eco, 38));
        EXPECT_EQ(120u, GetU16(eco, 40));
        EXPECT_EQ(2u, GetU16(eco, 42));
        EXPECT_EQ(1u, GetU16(eco, 44));
        // The password ends at byte 62; nothing after it is written.
        EXPECT_EQ(0u, GetU16(eco, 62));
    }

    // The base alone leaves the caller's bytes that it does not gather.
    PublicLayout layout(&m_config);
    Bytes eco(64, 0xEE);
    EXPECT_EQ(64u, layout.GetFeatureData(ctEcoPrinting, eco.data(), 64));
    EXPECT_EQ(0xEEEEu, GetU16(eco, 0));
    EXPECT_EQ(0xEEEEu, GetU16(eco, 2));
    EXPECT_EQ(0xEEEEu, GetU16(eco, 46));
    EXPECT_EQ(0u, GetU16(eco, 4));
    EXPECT_EQ(0u, GetU16(eco, 8));
}

TEST(BlankOwnUserName, EmptyForTheCurrentUserOnly)
{
    std::wstring self = CurrentUserName();
    ASSERT_FALSE(self.empty());
    std::wstring upper = self;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    std::wstring lower = self;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(towlower(c));
    const std::wstring other = L"someone else";
    const std::wstring longer = self + L"x";
    const std::wstring empty;
    const struct
    {
        const std::wstring* pName;
        bool bBlank;
    } cases[] = { { &self, true }, { &other, false }, { &longer, false }, { &empty, false },
                  { upper == self ? &longer : &upper, false }, { lower == self ? &longer : &lower, false } };
    for (const auto& c : cases) {
        const WCHAR* psz = c.pName->c_str();
        const WCHAR* pResult = CDevMode::BlankOwnUserName(psz);
        ASSERT_NE(nullptr, pResult);
        if (c.bBlank) {
            EXPECT_EQ(std::wstring(), pResult) << WideToUtf8(*c.pName);
        }
        else {
            EXPECT_EQ(psz, pResult) << WideToUtf8(*c.pName);
        }
    }
}

TEST(BlankOwnUserName, FromSeveralThreads)
{
    std::wstring self = CurrentUserName();
    ASSERT_FALSE(self.empty());
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::wstring other = L"user" + std::to_wstring(t * 1000 + i);
                if (CDevMode::BlankOwnUserName(self.c_str())[0] != L'\0' ||
                    CDevMode::BlankOwnUserName(other.c_str()) != other.c_str())
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}
