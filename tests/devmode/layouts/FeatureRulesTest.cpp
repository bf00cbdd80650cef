// The features of the three DEVMODE types that follow rules of their own, on records and
// on configurators prepared from small packages of the test's own: layouts, scaling,
// custom paper, held jobs, the two quality lookups, optional trays, the own driver's
// covers and colour mode, and the duplex feature that is not in charge.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "GoldenOffsets.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef LayoutType Type;

// Where the plug-in's OEM block starts in a scratch DEVMODE; the fields these rules
// write follow.
size_t Oem(Type type)
{
    // Only ltPs gets its own branch: ltUni would silently get the PCL offset. Tests that cover all
    // three types therefore test for ltUni first and take a kUni constant or a UNIDEVMODE offset
    // there.
    return type == ltPs ? kPsOem : kPclOem;
}

// OEMDEV, both forms.
constexpr size_t kOemJobRetention = 12;
// Twenty UTF-16 characters without room for a terminator: 14 + 2 * 20 = 54, where the job name
// starts. That is why the tests read this field with a limit of 20 characters.
constexpr size_t kOemUserId = 14;
constexpr size_t kOemJobName = 54;
constexpr size_t kOemPrintingTime = 198;
constexpr size_t kOemBooklet = 244;
constexpr size_t kOemResolution = 246;
// This offset is odd, as are those of the paper size and the hardware duplex below, so these
// fields are not aligned for their 16-bit units. The helpers put values together from single bytes
// instead of casting a pointer.
constexpr size_t kOemSecurePassword = 255;
constexpr size_t kOemFitPage = 438;
constexpr size_t kOemFitPagePaper = 440;
// Holds 32 characters: 442 + 2 * 32 = 506, the offset of the width that follows.
constexpr size_t kOemFitPagePaperName = 442;
constexpr size_t kOemFitPagePaperWidth = 506;
constexpr size_t kOemFitPagePaperLength = 508;
constexpr size_t kOemPoster = 510;
constexpr size_t kOemPosterOverlap = 514;
constexpr size_t kOemPaperSize = 1163;
constexpr size_t kOemHardwareDuplex = 1165;
// The forms' own places.
size_t OemOptTray(Type type) { return Oem(type) + (type == ltPs ? 1557 : 2581); }
size_t OemUserBoxIndex(Type type) { return Oem(type) + (type == ltPs ? 1595 : 2620); }
size_t OemGlossy(Type type) { return Oem(type) + (type == ltPs ? 1593 : 2618); }
constexpr size_t kPsEnhBooklet = kPsOem + 2141;
constexpr size_t kPsAutoPaperSettings = kPsOem + 4549;
// The core records.
size_t CoreLayout(Type type) { return kCore + (type == ltPs ? 136 : 24); }
size_t CoreNupDirection(Type type) { return kCore + (type == ltPs ? 708 : 560); }
size_t CoreNupBorderFlags(Type type) { return kCore + (type == ltPs ? 712 : 564); }
size_t CoreBookletFlags(Type type) { return kCore + (type == ltPs ? 716 : 568); }
constexpr size_t kPsFlags = kCore + 4;
// Thousandths of a millimetre, while the public part counts in tenths: a width of 2000 there is
// 200000 here. X takes the width and Y the length.
constexpr size_t kPsCustomX = kCore + 152;
constexpr size_t kPsCustomY = kCore + 156;
constexpr size_t kPsFeedDirection = kCore + 168;
constexpr size_t kPsCutSheet = kCore + 170;
// UNIDEVMODE.
constexpr size_t kUniNup = kCore + 96;
constexpr size_t kUniFitPage = kCore + 644;
constexpr size_t kUniBooklet = kCore + 648;
constexpr size_t kUniPoster = kCore + 650;
constexpr size_t kUniManualDuplex = kCore + 1178;
constexpr size_t kUniPosterOverlap = kCore + 1186;
constexpr size_t kUniHardwareDuplex = kCore + 1274;
// The held-job fields keep the spacing they have in the OEM block, 2041 bytes further on:
// retention 12 + 2041 = 2053, user 14 + 2041 = 2055, and likewise the job name at 2095 and the
// printing time at 2239. The password and the user box do not follow this shift.
constexpr size_t kUniJobRetention = kCore + 2053;
constexpr size_t kUniUserId = kCore + 2055;
constexpr size_t kUniER = kCore + 2285;
constexpr size_t kUniERRatio = kCore + 2293;
constexpr size_t kUniResolution = kCore + 2377;
constexpr size_t kUniGrayMode = kCore + 2399;
constexpr size_t kUniResBPP = kCore + 3050;
constexpr size_t kUniResItemValue = kCore + 3052;
constexpr size_t kUniOptTray = kCore + 3112;
// The three cover records follow each other at a distance of 7 bytes: source, type and size words,
// then this option byte. The front cover runs from 3260 to 3266, the back cover from 3267 to 3273
// and the combined one from 3274 to 3280. Widths and lengths are kept apart from them.
constexpr size_t kUniFrontCoverOpt = kCore + 3266;
constexpr size_t kUniBackCoverOpt = kCore + 3273;
constexpr size_t kUniFrontBackCoverOpt = kCore + 3280;

// A model with the features these rules ask about.
const char kModel[] =
    "<Model><Capabilities>"
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE' PSBOOKLET='TRUE'/>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>"
    "<Capability ID='CustomPaper' VALUE='TRUE' FEEDDIRECTION='2' CUTSHEET='3'/>"
    "<Capability ID='OptionalTray2' VALUE='TRUE'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints>"
    "</Capability>"
    "<Capability ID='CMS03' VALUE='TRUE' COLOR='23' GRAY='58'/>"
    "<Capability ID='Quality' VALUE='600'><Items>"
    "<Item ID='Draft' VALUE='300' PUBLIC='300' YRESOLUTION='150' PRIVATE='3' BPP='1'/>"
    "<Item ID='Normal' VALUE='600' PUBLIC='600' PRIVATE='6' BPP='2'/>"
    "</Items></Capability>"
    "</Capabilities></Model>";
// A model with none of them.
const char kPlainModel[] = "<Model><Capabilities><Capability ID='Duplex' VALUE='TRUE'/></Capabilities></Model>";

// Offers two configurators on packages of their own: m_config has the capabilities these rules ask
// about, m_plain has only Duplex. A test picks one through New, so the same write can be checked
// with and without support in the model.
class FeatureRules : public ::testing::Test
{
protected:
    // The configurators take their base path from the packages, so the packages have to be
    // constructed first; the order of the members below ensures that. The XML is written here
    // because googletest runs the constructor before SetUp, which calls AddRef on the
    // configurators.
    FeatureRules() : m_config(m_package.m_base.c_str()), m_plain(m_plainPackage.m_base.c_str())
    {
        m_package.Write(L"c.xml", kModel);
        m_plainPackage.Write(L"c.xml", kPlainModel);
    }
    // The local objects of a test body are destroyed before the fixture, so no OwnedDevMode of a
    // test is left when the configurators are released. The flag skips the releases when SetUp did
    // not get to its end.
    ~FeatureRules() override
    {
        if (m_bPrepared) {
            m_config.Release();
            m_plain.Release();
        }
    }
    // The references are taken here rather than in the constructor because an ASSERT macro returns
    // from its function, which needs a void one. A fatal failure here also keeps the test body
    // from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.AddRef());
        ASSERT_TRUE(m_plain.AddRef());
        m_bPrepared = true;
    }

    // The driver type is a member of the shared configurator and has to be set before the layout
    // is created. A later call with another type changes it for objects already made on the same
    // configurator, so finish with one type before making the next, as the Rotation test does.
    OwnedDevMode New(Type type, bool bPlain = false)
    {
        TestConfigurator* pConfig = bPlain ? &m_plain : &m_config;
        pConfig->m_nDriverType = type;
        return NewLayout(type, pConfig);
    }

    PackageFixture m_package;
    PackageFixture m_plainPackage;
    TestConfigurator m_config;
    TestConfigurator m_plain;
    bool m_bPrepared = false;
};

// Gives direct access to the record, past the feature methods. Tests use it to plant values that
// SetFeatureData would convert or refuse, and to see what was really stored.
BYTE* Raw(IDevMode* p)
{
    return reinterpret_cast<BYTE*>(p->GetDevModePtr());
}

// Low byte first: the bytes 0x34, 0x12 give 0x1234. Reading by bytes works at odd offsets too.
unsigned U16At(IDevMode* p, size_t nOffset)
{
    return Raw(p)[nOffset] | (Raw(p)[nOffset + 1] << 8);
}

unsigned U32At(IDevMode* p, size_t nOffset)
{
    return U16At(p, nOffset) | (U16At(p, nOffset + 2) << 16);
}

// Writes the low nWidth bytes of n, lowest first. The width may be 4 at most, as a shift by 32 or
// more is undefined for a 32-bit value.
void PutAt(IDevMode* p, size_t nOffset, unsigned n, size_t nWidth)
{
    for (size_t i = 0; i < nWidth; ++i)
        Raw(p)[nOffset + i] = static_cast<BYTE>(n >> (8 * i));
}

// The block is passed by value, so the feature works on a copy and the caller's bytes stay as they
// were. The result is the size the feature took, or 0 when it took nothing.
unsigned Set(IDevMode* p, CapabilityType id, Bytes b)
{
    return p->SetFeatureData(id, b.data(), static_cast<unsigned>(b.size()));
}

// The block starts out as 0xEE bytes, so a word that the feature leaves alone reads as 0xEEEE.
// NupFieldsOnlyFromDriverVersion0600 depends on this to tell an unwritten word from a written 0.
Bytes Get(IDevMode* p, CapabilityType id, size_t cb, unsigned* pnResult = nullptr)
{
    Bytes b(cb, 0xEE);
    unsigned n = p->GetFeatureData(id, b.data(), static_cast<unsigned>(cb));
    if (pnResult != nullptr)
        *pnResult = n;
    return b;
}

// Stops at a terminator or after cch characters, whichever comes first, so a completely filled
// field without a terminator gives its cch characters and nothing of the next field.
std::wstring TextAt(IDevMode* p, size_t nOffset, size_t cch)
{
    std::wstring s;
    for (size_t i = 0; i < cch; ++i) {
        wchar_t c = static_cast<wchar_t>(U16At(p, nOffset + 2 * i));
        if (c == 0)
            break;
        s += c;
    }
    return s;
}

// The counterpart of TextAt for a feature block. Texts in a block have room for a terminator,
// unlike the record's fields: in the held-job block the name takes 65 characters from byte 4 to
// 134, the user 21 to 176 and the password 21 to 218.
std::wstring TextIn(const Bytes& b, size_t nOffset, size_t cch)
{
    std::wstring s;
    for (size_t i = 0; i < cch && GetU16(b, nOffset + 2 * i) != 0; ++i)
        s += static_cast<wchar_t>(GetU16(b, nOffset + 2 * i));
    return s;
}

} // namespace

// LayoutOptions

TEST_F(FeatureRules, PluginLayoutKinds)
{
    // Pairs one written kind with the three record fields it has to set. Kind 1 stores its N-up
    // index as the layout, but index 6 falls back to layout 0 and reads as kind 0. Kind 2 uses the
    // poster field, and kind 3 stores layout 6 with booklet 1. Kinds 4 and 0xFFFF set all three
    // fields to 1, which reads back as the mixture 0xFFFF.
    struct Case
    {
        unsigned nKind;
        unsigned nNup;         // the N-up index at byte 2
        int nLayout;           // iLayout
        unsigned nBooklet;     // iBooklet
        unsigned nPoster;      // iPoster
        unsigned nBack;        // the kind read back
    };
    // Without "PSBOOKLET": the system driver prints the booklet.
    const Case cases[] = {
        { 0, 3, 0, 0, 0, 0 }, { 1, 3, 3, 0, 0, 1 }, { 1, 6, 0, 0, 0, 0 }, { 2, 3, 0, 0, 5, 2 },
        { 3, 3, 6, 1, 0, 3 }, { 4, 3, 1, 1, 1, 0xFFFF }, { 0xFFFF, 3, 1, 1, 1, 0xFFFF },
    };
    for (Type type : { ltPs, ltPcl }) {
        for (const Case& c : cases) {
            OwnedDevMode p = New(type, true);
            // The words of the block are kind, N-up index, border, page order, poster and poster
            // overlap, at bytes 0 to 10. All rows send poster 5 and overlap 100, so the checks
            // show which kinds store the poster and that the overlap is kept for all of them.
            EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ c.nKind, c.nNup, 0, 0, 5, 100 }, 30)));
            std::string what = std::string(LayoutName(type)) + " kind " + std::to_string(c.nKind);
            EXPECT_EQ(static_cast<unsigned>(c.nLayout), U32At(p.get(), CoreLayout(type))) << what;
            EXPECT_EQ(c.nBooklet, U16At(p.get(), Oem(type) + kOemBooklet)) << what;
            EXPECT_EQ(c.nPoster, U16At(p.get(), Oem(type) + kOemPoster)) << what;
            if (type == ltPs) {
                EXPECT_EQ(0, Raw(p.get())[kPsEnhBooklet]) << what;
            }
            // 100 tenths of a millimetre are 39 hundredths of an inch, and read as 99.
            EXPECT_EQ(39u, U16At(p.get(), Oem(type) + kOemPosterOverlap)) << what;
            Bytes back = Get(p.get(), ctLayoutOptions, 30);
            EXPECT_EQ(c.nBack, GetU16(back, 0)) << what;
            EXPECT_EQ(99u, GetU16(back, 10)) << what;
            // An index or poster size that does not belong to the kind read back is reported as 1,
            // not as the stored value: after kind 0 the record holds poster 0, yet the block says
            // 1.
            EXPECT_EQ(c.nBack == 1 ? c.nNup : 1u, GetU16(back, 2)) << what;
            EXPECT_EQ(c.nKind == 2 ? 5u : 1u, GetU16(back, 8)) << what;
        }
    }
}

TEST_F(FeatureRules, PostScriptBookletByThePackage)
{
    // The default configurator has PSBOOKLET, so this booklet goes to the PostScript driver's own
    // flag with layout 1 and leaves iBooklet at 0. On the plain model the same kind gives layout 6
    // and iBooklet 1, as PluginLayoutKinds expects.
    OwnedDevMode p = New(ltPs);
    // Duplex long edge first.
    ASSERT_EQ(4u, Set(p.get(), ctDuplex, WordBlock({ 1, 0 }, 4)));
    ASSERT_EQ(DMDUP_VERTICAL, p->GetDevModePtr()->dmDuplex);
    EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 3, 1 }, 30)));
    EXPECT_EQ(1u, U32At(p.get(), CoreLayout(ltPs)));
    EXPECT_EQ(1, Raw(p.get())[kPsEnhBooklet]);
    EXPECT_EQ(0u, U16At(p.get(), kPsOem + kOemBooklet));
    // The public duplex follows the booklet: short edge; the user's duplex stays.
    EXPECT_EQ(DMDUP_HORIZONTAL, p->GetDevModePtr()->dmDuplex);
    // The user's choice is kept in the OEM field while the public duplex changes for the booklet.
    // Reading ctDuplex gives this stored 1, and the return to a normal layout restores the public
    // value from it.
    EXPECT_EQ(1u, U16At(p.get(), kPsOem + kOemHardwareDuplex));
    EXPECT_EQ(3u, GetU16(Get(p.get(), ctLayoutOptions, 30), 0));
    EXPECT_EQ(1u, GetU16(Get(p.get(), ctDuplex, 4), 0));
    // And back to a normal layout: the public duplex is the user's again.
    EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 0, 1 }, 30)));
    EXPECT_EQ(0, Raw(p.get())[kPsEnhBooklet]);
    EXPECT_EQ(DMDUP_VERTICAL, p->GetDevModePtr()->dmDuplex);
    EXPECT_EQ(0u, GetU16(Get(p.get(), ctLayoutOptions, 30), 0));

    // A mixture keeps nothing of the booklet once a single layout is written again.
    EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 0xFFFF, 1 }, 30)));
    EXPECT_EQ(0xFFFFu, GetU16(Get(p.get(), ctLayoutOptions, 30), 0));
    EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 0, 1 }, 30)));
    EXPECT_EQ(0u, GetU16(Get(p.get(), ctLayoutOptions, 30), 0));
    EXPECT_EQ(0u, U16At(p.get(), kPsOem + kOemBooklet));
}

TEST_F(FeatureRules, PluginBookletSwitchesThePublicDuplex)
{
    for (Type type : { ltPs, ltPcl }) {
        OwnedDevMode p = New(type, true);
        // Starts from the short edge, the opposite of what this booklet needs, so that the switch
        // to the long edge shows. The feature value is the public one minus 1: 2 stands for
        // DMDUP_HORIZONTAL, which is 3.
        ASSERT_EQ(4u, Set(p.get(), ctDuplex, WordBlock({ 2, 1 }, 4)));
        ASSERT_EQ(DMDUP_HORIZONTAL, p->GetDevModePtr()->dmDuplex) << LayoutName(type);
        EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 3 }, 30)));
        // The system driver's booklet: long edge in the public part.
        EXPECT_EQ(DMDUP_VERTICAL, p->GetDevModePtr()->dmDuplex) << LayoutName(type);
        EXPECT_EQ(2u, GetU16(Get(p.get(), ctDuplex, 4), 0)) << LayoutName(type);
        EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 1, 2 }, 30)));
        EXPECT_EQ(DMDUP_HORIZONTAL, p->GetDevModePtr()->dmDuplex) << LayoutName(type);
    }
}

TEST_F(FeatureRules, NupFieldsOnlyFromDriverVersion0600)
{
    for (Type type : { ltPs, ltPcl }) {
        for (unsigned nVersion : { 0x0500u, 0x0600u }) {
            OwnedDevMode p = New(type, true);
            // The version is changed in the finished record, so both passes differ in nothing
            // else. The marks written next show whether a field was touched: at 0x0500 all three
            // must keep 0xA5A5A5A5.
            p->GetDevModePtr()->dmDriverVersion = static_cast<WORD>(nVersion);
            PutAt(p.get(), CoreNupDirection(type), 0xA5A5A5A5, 4);
            PutAt(p.get(), CoreNupBorderFlags(type), 0xA5A5A5A5, 4);
            PutAt(p.get(), CoreBookletFlags(type), 0xA5A5A5A5, 4);
            // Two pages per sheet, border 1, order 3, booklet flags 1.
            Bytes layout = WordBlock({ 1, 1, 1, 3 }, 30);
            PutU16(layout, 20, 1);
            EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, layout));
            std::string what = std::string(LayoutName(type)) + " " + std::to_string(nVersion);
            bool bNew = nVersion >= 0x0600;
            // Page order n is stored as the bit 1 << n, so order 3 gives 8. The border is stored
            // the other way round: border 1 clears the border flags, and border 0, written further
            // down, sets them to 1.
            EXPECT_EQ(bNew ? 8u : 0xA5A5A5A5u, U32At(p.get(), CoreNupDirection(type))) << what;
            EXPECT_EQ(bNew ? 0u : 0xA5A5A5A5u, U32At(p.get(), CoreNupBorderFlags(type))) << what;
            EXPECT_EQ(bNew ? 1u : 0xA5A5A5A5u, U32At(p.get(), CoreBookletFlags(type))) << what;
            Bytes back = Get(p.get(), ctLayoutOptions, 30);
            EXPECT_EQ(bNew ? 3u : 0xEEEEu, GetU16(back, 6)) << what;
            EXPECT_EQ(bNew ? 1u : 0xEEEEu, GetU16(back, 20)) << what;
            // Unlike the order and booklet flag words, which an old record leaves at 0xEEEE, the
            // border word is filled in for both versions.
            EXPECT_EQ(1u, GetU16(back, 4)) << what;

            // Order 4 shares bit 2 with order 2, and is the one of a landscape sheet.
            if (bNew) {
                layout = WordBlock({ 1, 1, 0, 4 }, 30);
                EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, layout));
                EXPECT_EQ(4u, U32At(p.get(), CoreNupDirection(type))) << what;
                EXPECT_EQ(1u, U32At(p.get(), CoreNupBorderFlags(type))) << what;
                EXPECT_EQ(2u, GetU16(Get(p.get(), ctLayoutOptions, 30), 6)) << what;
                // Nothing in the N-up field changes here. The stored bit 4 stays, and the
                // orientation alone decides whether it is read as order 2 or as order 4.
                ASSERT_EQ(6u, Set(p.get(), ctOrientation, WordBlock({ DMORIENT_LANDSCAPE }, 6)));
                EXPECT_EQ(4u, GetU16(Get(p.get(), ctLayoutOptions, 30), 6)) << what;
            }
        }
    }
}

TEST_F(FeatureRules, OwnDriverLayoutKinds)
{
    // The own driver has one field for each kind instead of a shared layout number, and the fields
    // of the other kinds are cleared to 0. Kind 5, which it does not know, sets all three to 1,
    // and this reads back as the mixture.
    struct Case
    {
        unsigned nKind;
        unsigned nNup, nBooklet, nPoster;
        unsigned nBack;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 0 }, { 1, 4, 0, 0, 1 }, { 2, 0, 0, 5, 2 }, { 3, 0, 1, 0, 3 }, { 5, 1, 1, 1, 0xFFFF },
    };
    for (const Case& c : cases) {
        OwnedDevMode p = New(ltUni);
        EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ c.nKind, 4, 0, 2, 5, 100 }, 30)));
        EXPECT_EQ(c.nNup, U16At(p.get(), kUniNup)) << c.nKind;
        EXPECT_EQ(c.nBooklet, U16At(p.get(), kUniBooklet)) << c.nKind;
        EXPECT_EQ(c.nPoster, U16At(p.get(), kUniPoster)) << c.nKind;
        EXPECT_EQ(39u, U16At(p.get(), kUniPosterOverlap)) << c.nKind;
        Bytes back = Get(p.get(), ctLayoutOptions, 30);
        EXPECT_EQ(c.nBack, GetU16(back, 0)) << c.nKind;
        EXPECT_EQ(99u, GetU16(back, 10)) << c.nKind;
        EXPECT_EQ(2u, GetU16(back, 6)) << c.nKind;
    }
    // Six or more pages per sheet read as a mixture.
    OwnedDevMode p = New(ltUni);
    EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 1, 6 }, 30)));
    EXPECT_EQ(0xFFFFu, GetU16(Get(p.get(), ctLayoutOptions, 30), 0));
}

// Both directions round to the nearest whole number, so a value may come back changed. 40 tenths
// of a millimetre / 2.54 = 15.7 is stored as 16, and 16 * 2.54 = 40.6 reads as 41; 2 becomes 1 and
// then 3. Zero stays 0.
TEST_F(FeatureRules, PosterOverlapInHundredthsOfAnInch)
{
    const struct
    {
        unsigned nTenthsMm, nStored, nBack;
    } cases[] = { { 100, 39, 99 }, { 40, 16, 41 }, { 2, 1, 3 }, { 0, 0, 0 }, { 1000, 394, 1001 } };
    for (Type type : { ltPs, ltPcl, ltUni }) {
        for (const auto& c : cases) {
            OwnedDevMode p = New(type);
            EXPECT_EQ(30u, Set(p.get(), ctLayoutOptions, WordBlock({ 2, 1, 0, 0, 4, c.nTenthsMm }, 30)));
            size_t offOverlap = type == ltUni ? kUniPosterOverlap : Oem(type) + kOemPosterOverlap;
            EXPECT_EQ(c.nStored, U16At(p.get(), offOverlap)) << LayoutName(type) << " " << c.nTenthsMm;
            EXPECT_EQ(c.nBack, GetU16(Get(p.get(), ctLayoutOptions, 30), 10)) << LayoutName(type) << " " << c.nTenthsMm;
        }
    }
}

// Scaling

TEST_F(FeatureRules, Scaling)
{
    struct Case
    {
        unsigned nKind, nPercent;
        short dmScale;            // plug-ins
        unsigned nFitPage;
        unsigned nBack, nPercentBack;
    };
    // The kind is recognised from two fields. Kind 1 stores the percentage with the fit flag 0.
    // Kind 0 ignores the given 80 and stores 100 with the fit flag 1. Another kind stores 25 with
    // the flag 1, and this pair, a fit that is not at 100, reads back as 0xFFFF.
    const Case cases[] = {
        { 1, 80, 80, 0, 1, 80 }, { 0, 80, 100, 1, 0, 100 }, { 2, 80, 25, 1, 0xFFFF, 25 }, { 1, 100, 100, 0, 1, 100 },
    };
    for (Type type : { ltPs, ltPcl }) {
        for (const Case& c : cases) {
            OwnedDevMode p = New(type);
            // Cleared first, so that finding DM_SCALE set afterwards proves that the write marks
            // it.
            p->GetDevModePtr()->dmFields &= ~static_cast<DWORD>(DM_SCALE);
            // After the kind and the percentage come a spare word, the automatic paper setting,
            // the paper, its length and its width, with the paper's name from byte 14. The length
            // precedes the width: 2100 has to end up in the length field and 1480 in the width
            // field.
            Bytes block = WordBlock({ c.nKind, c.nPercent, 0, 1, 11, 2100, 1480 }, 80);
            PutText(block, 14, L"A5 sheet");
            EXPECT_EQ(80u, Set(p.get(), ctScaling, block));
            std::string what = std::string(LayoutName(type)) + " kind " + std::to_string(c.nKind);
            EXPECT_EQ(c.dmScale, p->GetDevModePtr()->dmScale) << what;
            EXPECT_NE(0u, p->GetDevModePtr()->dmFields & DM_SCALE) << what;
            EXPECT_EQ(c.nFitPage, U16At(p.get(), Oem(type) + kOemFitPage)) << what;
            EXPECT_EQ(11u, U16At(p.get(), Oem(type) + kOemFitPagePaper)) << what;
            EXPECT_EQ(1480u, U16At(p.get(), Oem(type) + kOemFitPagePaperWidth)) << what;
            EXPECT_EQ(2100u, U16At(p.get(), Oem(type) + kOemFitPagePaperLength)) << what;
            EXPECT_EQ(L"A5 sheet", TextAt(p.get(), Oem(type) + kOemFitPagePaperName, 32)) << what;
            if (type == ltPs) {
                EXPECT_EQ(1, Raw(p.get())[kPsAutoPaperSettings]) << what;
            }
            Bytes back = Get(p.get(), ctScaling, 80);
            // Only the PostScript form keeps the automatic paper setting. The PCL form takes the
            // same block but answers 0 in that word.
            Bytes expected = WordBlock({ c.nBack, c.nPercentBack, 0, type == ltPs ? 1u : 0u, 11, 2100, 1480 }, 80);
            PutText(expected, 14, L"A5 sheet");
            EXPECT_EQ(expected, back) << what;
        }
    }
    // The own driver scales by itself: the public scale stays at 100 and is not marked.
    const struct
    {
        unsigned nKind;
        unsigned nFitPage, nER;
        unsigned nBack;
    } own[] = { { 1, 0, 1, 1 }, { 0, 1, 0, 0 }, { 2, 1, 1, 0xFFFF } };
    // Two separate flags carry the kind here: kUniER for kind 1, kUniFitPage for kind 0, and both
    // together for the mixture. The ratio of 80 is stored for all three kinds, where the plug-ins
    // would replace it by 100 or 25.
    for (const auto& c : own) {
        OwnedDevMode p = New(ltUni);
        p->GetDevModePtr()->dmFields &= ~static_cast<DWORD>(DM_SCALE);
        // An arbitrary value that is neither 100 nor the requested 80, so the check below shows
        // that the write resets the public scale.
        p->GetDevModePtr()->dmScale = 33;
        EXPECT_EQ(80u, Set(p.get(), ctScaling, WordBlock({ c.nKind, 80, 7, 1, 11 }, 80)));
        EXPECT_EQ(100, p->GetDevModePtr()->dmScale) << c.nKind;
        EXPECT_EQ(0u, p->GetDevModePtr()->dmFields & DM_SCALE) << c.nKind;
        EXPECT_EQ(c.nFitPage, U16At(p.get(), kUniFitPage)) << c.nKind;
        EXPECT_EQ(c.nER, U16At(p.get(), kUniER)) << c.nKind;
        EXPECT_EQ(80u, U16At(p.get(), kUniERRatio)) << c.nKind;
        Bytes back = Get(p.get(), ctScaling, 80);
        EXPECT_EQ(WordBlock({ c.nBack, 80, 7, 1, 11 }, 80), back) << c.nKind;
    }
}

// PaperSize

TEST_F(FeatureRules, CustomPaperSize)
{
    for (Type type : { ltPs, ltPcl, ltUni }) {
        // The feed direction and cut sheet come from the CustomPaper capability, 2 and 3 in the
        // full model. The plain model has no such capability, and both have to fall back to 1.
        for (bool bPlain : { false, true }) {
            OwnedDevMode p = New(type, bPlain);
            std::string what = std::string(LayoutName(type)) + (bPlain ? " plain" : "");
            Bytes paper = WordBlock({ 28672, 1000, 2000 }, 72);
            PutText(paper, 6, L"My size");
            EXPECT_EQ(72u, Set(p.get(), ctPaperSize, paper));
            // The public number of the custom size depends on the driver behind the object: 32767
            // for PostScript, 256 (DMPAPER_USER) for PCL and the given 28672 for the own driver.
            // The plug-ins keep 28672 in their OEM field as well, and all three types read it
            // back.
            short dmPaper = type == ltPs ? 32767 : type == ltPcl ? 256 : 28672;
            EXPECT_EQ(dmPaper, p->GetDevModePtr()->dmPaperSize) << what;
            EXPECT_EQ(2000, p->GetDevModePtr()->dmPaperWidth) << what;
            if (type != ltUni) {
                EXPECT_EQ(28672u, U16At(p.get(), Oem(type) + kOemPaperSize)) << what;
            }
            if (type == ltPs) {
                EXPECT_EQ(200000u, U32At(p.get(), kPsCustomX)) << what;
                EXPECT_EQ(100000u, U32At(p.get(), kPsCustomY)) << what;
                EXPECT_EQ(bPlain ? 1u : 2u, U16At(p.get(), kPsFeedDirection)) << what;
                EXPECT_EQ(bPlain ? 1u : 3u, U16At(p.get(), kPsCutSheet)) << what;
            }
            Bytes back = Get(p.get(), ctPaperSize, 72);
            EXPECT_EQ(28672u, GetU16(back, 0)) << what;
            EXPECT_EQ(L"My size", TextIn(back, 6, 32)) << what;
        }
    }
}

TEST_F(FeatureRules, PaperSizeReadsTheUnit)
{
    for (Type type : { ltPs, ltPcl, ltUni }) {
        OwnedDevMode p = New(type);
        // The unit in the last word of the paper block, byte 70, comes from the PreviewLayout
        // feature. The write of the paper size below does not give one, yet the read has to answer
        // 1.
        WORD w = 1;
        ASSERT_EQ(2u, p->SetFeatureData(ctPreviewLayout, &w, 2));
        EXPECT_EQ(72u, Set(p.get(), ctPaperSize, WordBlock({ 9, 2970, 2100 }, 72)));
        EXPECT_EQ(9, p->GetDevModePtr()->dmPaperSize) << LayoutName(type);
        Bytes back = Get(p.get(), ctPaperSize, 72);
        EXPECT_EQ(9u, GetU16(back, 0)) << LayoutName(type);
        EXPECT_EQ(1u, GetU16(back, 70)) << LayoutName(type);
        // Without the public paper size the feature is absent.
        p->GetDevModePtr()->dmFields &= ~static_cast<DWORD>(DM_PAPERSIZE);
        unsigned nResult = 1;
        Get(p.get(), ctPaperSize, 72, &nResult);
        EXPECT_EQ(0u, nResult) << LayoutName(type);
    }
}

// PrintHold and PrintMode

namespace {

// Builds the 238 bytes of a PrintMode block; a PrintHold block is the same without the last word.
// The time at byte 218 has the word order of SYSTEMTIME: year, month, day of week, day, hour,
// minute, second, milliseconds. Byte 234 is left out here because the tests compare it with the
// OptionalHDD setting.
Bytes HoldBlock(unsigned nMode, unsigned nFlag, const std::wstring& user)
{
    Bytes b = WordBlock({ nMode, nFlag }, 238);
    PutText(b, 4, L"Quarterly report");
    PutText(b, 134, user);
    PutText(b, 176, L"pass1234567890123456789");   // 23 characters, 20 kept
    const unsigned time[8] = { 2024, 105, 3, 117, 9, 30, 45, 500 };   // month and day above 100
    for (int i = 0; i < 8; ++i)
        PutU16(b, 218 + 2 * i, time[i]);
    PutU16(b, 236, 0x0203);
    return b;
}

} // namespace

TEST_F(FeatureRules, PrintHoldAndPrintMode)
{
    for (Type type : { ltPs, ltPcl, ltUni }) {
        size_t offRetention = type == ltUni ? kUniJobRetention : Oem(type) + kOemJobRetention;
        size_t offUser = type == ltUni ? kUniUserId : Oem(type) + kOemUserId;
        size_t offName = type == ltUni ? kCore + 2095 : Oem(type) + kOemJobName;
        size_t offTime = type == ltUni ? kCore + 2239 : Oem(type) + kOemPrintingTime;
        size_t offPassword = type == ltUni ? kCore + 3206 : Oem(type) + kOemSecurePassword;
        size_t offBox = type == ltUni ? kCore + 3026 : OemUserBoxIndex(type);
        // The stored value is the mode with the flag in bit 0: mode 2 with flag 1 is 3, and mode 5
        // is 5 already, which reads as mode 4 with flag 1. Mode 10 is special. PrintHold stores it
        // as 10 and drops the flag, while PrintMode stores it as 0, so with flag 1 the record
        // holds 1 and reads as mode 10. PrintMode 0 therefore reads as 10 too.
        const struct
        {
            CapabilityType id;
            unsigned nMode, nFlag;
            unsigned nStored;
            unsigned nModeBack, nFlagBack;
        } cases[] = {
            { ctPrintHold, 2, 1, 3, 2, 1 },  { ctPrintHold, 2, 0, 2, 2, 0 },   { ctPrintHold, 6, 1, 7, 6, 1 },
            { ctPrintHold, 5, 1, 5, 4, 1 },  { ctPrintHold, 10, 1, 10, 10, 0 }, { ctPrintMode, 10, 1, 1, 10, 1 },
            { ctPrintMode, 0, 1, 1, 10, 1 }, { ctPrintMode, 4, 1, 5, 4, 1 },
        };
        for (const auto& c : cases) {
            std::string what = std::string(LayoutName(type)) + " " + std::to_string(c.id) + " mode " +
                               std::to_string(c.nMode) + " flag " + std::to_string(c.nFlag);
            OwnedDevMode p = New(type);
            // Set through its own feature beforehand, because the word at byte 234 of the block
            // read back must show this 2.
            WORD hdd = 2;
            ASSERT_EQ(2u, p->SetFeatureData(ctOptionalHDD, &hdd, 2));
            unsigned cb = c.id == ctPrintHold ? 236 : 238;
            Bytes block = HoldBlock(c.nMode, c.nFlag, L"someone");
            block.resize(cb);
            Bytes given = block;
            EXPECT_EQ(cb, Set(p.get(), c.id, block)) << what;
            EXPECT_EQ(given, block) << what;
            EXPECT_EQ(c.nStored, U16At(p.get(), offRetention)) << what;
            EXPECT_EQ(L"someone", TextAt(p.get(), offUser, 20)) << what;
            EXPECT_EQ(L"Quarterly report", TextAt(p.get(), offName, 64)) << what;
            EXPECT_EQ(L"2024:5:17:9:30", TextAt(p.get(), offTime, 20)) << what;
            EXPECT_EQ(L"pass1234567890123456", TextAt(p.get(), offPassword, 20)) << what;
            // The user box travels in the last word, which only the 238-byte PrintMode block has.
            // A PrintHold write has to leave the field of the new record at 0.
            EXPECT_EQ(c.id == ctPrintMode ? 0x0203u : 0u, U16At(p.get(), offBox)) << what;

            Bytes back = Get(p.get(), c.id, cb);
            EXPECT_EQ(c.nModeBack, GetU16(back, 0)) << what;
            EXPECT_EQ(c.nFlagBack, GetU16(back, 2)) << what;
            EXPECT_EQ(L"Quarterly report", TextIn(back, 4, 65)) << what;
            EXPECT_EQ(L"someone", TextIn(back, 134, 21)) << what;
            EXPECT_EQ(L"pass1234567890123456", TextIn(back, 176, 21)) << what;
            // The record keeps only year, month, day, hour and minute, as text separated by
            // colons, so day of week, second and milliseconds come back as 0. The given month 105
            // and day 117 were stored as 5 and 17, without the hundred.
            const unsigned time[8] = { 2024, 5, 0, 17, 9, 30, 0, 0 };
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(time[i], GetU16(back, 218 + 2 * i)) << what << " time word " << i;
            EXPECT_EQ(2u, GetU16(back, 234)) << what;
            if (c.id == ctPrintMode) {
                EXPECT_EQ(0x0203u, GetU16(back, 236)) << what;
            }
        }
    }
}

TEST_F(FeatureRules, HeldJobOfTheCurrentUser)
{
    std::wstring self = CurrentUserName();
    ASSERT_FALSE(self.empty());
    // The name field takes 20 characters. A longer account name would be cut, and the comparisons
    // below would fail for a reason that has nothing to do with the rule under test.
    ASSERT_LE(self.size(), 20u);
    for (Type type : { ltPs, ltPcl, ltUni }) {
        size_t offUser = type == ltUni ? kUniUserId : Oem(type) + kOemUserId;
        OwnedDevMode p = New(type);
        EXPECT_EQ(236u, Set(p.get(), ctPrintHold, HoldBlock(0, 0, self)));
        // Stored empty, read back as whoever prints.
        for (size_t i = 0; i < 40; ++i)
            EXPECT_EQ(0, Raw(p.get())[offUser + i]) << LayoutName(type);
        EXPECT_EQ(self, TextIn(Get(p.get(), ctPrintHold, 236), 134, 21)) << LayoutName(type);
        EXPECT_EQ(self, TextIn(Get(p.get(), ctPrintMode, 238), 134, 21)) << LayoutName(type);
        // The empty user as well.
        EXPECT_EQ(236u, Set(p.get(), ctPrintHold, HoldBlock(0, 0, L"")));
        EXPECT_EQ(self, TextIn(Get(p.get(), ctPrintHold, 236), 134, 21)) << LayoutName(type);
    }
}

TEST_F(FeatureRules, PrintingTimeReadWithinItsField)
{
    // The texts go straight into the record, so they can be ones that no feature write would
    // produce. Parsing ends at the first thing that is not a number: after "7:" the x leaves the
    // other four at 0, although digits follow. A number too large for its word is capped at 65535.
    const struct
    {
        const wchar_t* pszText;
        unsigned anTime[5];   // year, month, day, hour, minute
    } cases[] = {
        { L"2025:12:31:23:59", { 2025, 12, 31, 23, 59 } },
        { L"12:3", { 12, 3, 0, 0, 0 } },
        { L"", { 0, 0, 0, 0, 0 } },
        { L"7:x:9:1:1", { 7, 0, 0, 0, 0 } },
        { L"99999:1:1:1:1", { 65535, 1, 1, 1, 1 } },
        // Twenty characters without a terminator: nothing past the field is read.
        { L"2024:1111:2222:3333:", { 2024, 1111, 2222, 3333, 0 } },
    };
    for (const auto& c : cases) {
        OwnedDevMode p = New(ltUni);
        size_t offTime = kCore + 2239;
        // Clears the whole field first, so that the shorter texts are terminated. The text of
        // exactly 20 characters fills it and leaves no terminator.
        for (size_t i = 0; i < 20; ++i)
            PutAt(p.get(), offTime + 2 * i, 0, 2);
        std::wstring text = c.pszText;
        for (size_t i = 0; i < text.size(); ++i)
            PutAt(p.get(), offTime + 2 * i, text[i], 2);
        // The next field holds digits that a reader running past the end would take.
        PutAt(p.get(), offTime + 40, L'7', 2);
        Bytes back = Get(p.get(), ctPrintHold, 236);
        // Byte 222 is left out because it holds the day of week, which the stored text does not
        // have.
        const size_t at[5] = { 218, 220, 224, 226, 228 };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.anTime[i], GetU16(back, at[i])) << WideToUtf8(text) << " number " << i;
    }
}

// Quality

TEST_F(FeatureRules, PluginQualityLookups)
{
    for (Type type : { ltPs, ltPcl }) {
        // Looks the value up among the items of the model's Quality capability. Draft gives its
        // own vertical resolution, 150; Normal gives none, so its public 600 serves for both
        // directions. For 450 there is no item: the OEM field still takes it, but the planted 77
        // and 66 and the cleared field marks must stay.
        const struct
        {
            unsigned nValue;
            bool bItem;
            short dmQuality, dmY;
        } cases[] = { { 300, true, 300, 150 }, { 600, true, 600, 600 }, { 450, false, 77, 66 } };
        for (const auto& c : cases) {
            std::string what = std::string(LayoutName(type)) + " " + std::to_string(c.nValue);
            OwnedDevMode p = New(type);
            DEVMODEW* pdm = p->GetDevModePtr();
            pdm->dmPrintQuality = 77;
            pdm->dmYResolution = 66;
            pdm->dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY | DM_YRESOLUTION);
            // Only the low byte of the second word is kept, so 0x0101 is stored and read back as
            // 1.
            EXPECT_EQ(4u, Set(p.get(), ctQuality, WordBlock({ c.nValue, 0x0101 }, 4)));
            EXPECT_EQ(c.nValue, U16At(p.get(), Oem(type) + kOemResolution)) << what;
            EXPECT_EQ(1, Raw(p.get())[OemGlossy(type)]) << what;
            EXPECT_EQ(c.dmQuality, pdm->dmPrintQuality) << what;
            EXPECT_EQ(c.dmY, pdm->dmYResolution) << what;
            EXPECT_EQ(c.bItem ? static_cast<DWORD>(DM_PRINTQUALITY | DM_YRESOLUTION) : 0u,
                      pdm->dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION))
                << what;
            EXPECT_EQ(WordBlock({ c.nValue, 1 }, 4), Get(p.get(), ctQuality, 4)) << what;
        }
    }
}

TEST_F(FeatureRules, OwnDriverQualityLookups)
{
    OwnedDevMode p = New(ltUni);
    DEVMODEW* pdm = p->GetDevModePtr();
    pdm->dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY);
    EXPECT_EQ(4u, Set(p.get(), ctQuality, WordBlock({ 600, 1 }, 4)));
    // This field is one byte wide, so 600 = 0x258 leaves just 0x58. The full value can be read
    // back only through the item, which is recognised by its public resolution 600, private
    // resolution 6 and depth 2.
    EXPECT_EQ(600 & 0xFF, Raw(p.get())[kUniResItemValue]);
    EXPECT_EQ(600, pdm->dmPrintQuality);
    EXPECT_NE(0u, pdm->dmFields & DM_PRINTQUALITY);
    EXPECT_EQ(6u, U16At(p.get(), kUniResolution));
    EXPECT_EQ(2u, U16At(p.get(), kUniResBPP));
    // The item is found by its public and private resolution and depth.
    EXPECT_EQ(WordBlock({ 600, 1 }, 4), Get(p.get(), ctQuality, 4));
    EXPECT_EQ(4u, Set(p.get(), ctQuality, WordBlock({ 300, 0 }, 4)));
    EXPECT_EQ(3u, U16At(p.get(), kUniResolution));
    EXPECT_EQ(WordBlock({ 300, 0 }, 4), Get(p.get(), ctQuality, 4));

    // Without an item: the record's own value, the public part untouched.
    OwnedDevMode q = New(ltUni);
    q->GetDevModePtr()->dmPrintQuality = 55;
    EXPECT_EQ(4u, Set(q.get(), ctQuality, WordBlock({ 77, 0 }, 4)));
    EXPECT_EQ(55, q->GetDevModePtr()->dmPrintQuality);
    // Here no item matches and the answer is the byte in the record. It is right because 77 fits
    // into one byte.
    EXPECT_EQ(WordBlock({ 77, 0 }, 4), Get(q.get(), ctQuality, 4));
}

// OptionalTray

TEST_F(FeatureRules, OptionalTrays)
{
    for (Type type : { ltPs, ltPcl, ltUni }) {
        size_t offTray = type == ltUni ? kUniOptTray : OemOptTray(type);
        OwnedDevMode p = New(type);
        // OptionalTray2 is ruled out while OptionalTray is 0.
        EXPECT_EQ(12u, Set(p.get(), ctOptionalTray, WordBlock({ 0, 1, 1, 0, 2, 0 }, 12)));
        // Six words of the block become six bytes in the record. The second tray was given as 1
        // but is stored as 0, because the model rules OptionalTray2 out while the first tray is 0.
        const BYTE stored[6] = { 0, 0, 1, 0, 2, 0 };
        EXPECT_EQ(0, std::memcmp(stored, Raw(p.get()) + offTray, 6)) << LayoutName(type);
        // Unset trays read as installed unless the first tray rules them out.
        EXPECT_EQ(WordBlock({ 0, 0, 1, 1, 2, 1 }, 12), Get(p.get(), ctOptionalTray, 12)) << LayoutName(type);

        // With the first tray at 1 the constraint no longer holds, so the second tray keeps its 3.
        // The last word loses its high byte, 0x0104 to 4, and the three trays left at 0 read as 1.
        EXPECT_EQ(12u, Set(p.get(), ctOptionalTray, WordBlock({ 1, 3, 0, 0, 0, 0x0104 }, 12)));
        const BYTE stored1[6] = { 1, 3, 0, 0, 0, 4 };
        EXPECT_EQ(0, std::memcmp(stored1, Raw(p.get()) + offTray, 6)) << LayoutName(type);
        EXPECT_EQ(WordBlock({ 1, 3, 1, 1, 1, 4 }, 12), Get(p.get(), ctOptionalTray, 12)) << LayoutName(type);
    }
}

// The own driver's covers and colour mode

TEST_F(FeatureRules, OwnDriverCovers)
{
    OwnedDevMode p = New(ltUni);
    // The words are kind, option, type, source, paper, length and width. Kind 2 is the back cover,
    // so the option 3 goes to its byte and the other two option bytes are 0. The paper data goes
    // into all three covers, whichever kind is chosen.
    Bytes cover = WordBlock({ 2, 3, 4, 5, 9, 2970, 2100 }, 80);
    EXPECT_EQ(80u, Set(p.get(), ctCoverPage, cover));
    EXPECT_EQ(0, Raw(p.get())[kUniFrontCoverOpt]);
    EXPECT_EQ(3, Raw(p.get())[kUniBackCoverOpt]);
    EXPECT_EQ(0, Raw(p.get())[kUniFrontBackCoverOpt]);
    // Type, source, size, width, length of all three covers.
    const size_t front[5] = { 3262, 3260, 3264, 3285, 3287 };
    const size_t back[5] = { 3269, 3267, 3271, 3308, 3310 };
    const size_t both[5] = { 3276, 3274, 3278, 3289, 3291 };
    const unsigned values[5] = { 4, 5, 9, 2100, 2970 };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(values[i], U16At(p.get(), kCore + front[i])) << i;
        EXPECT_EQ(values[i], U16At(p.get(), kCore + back[i])) << i;
        EXPECT_EQ(values[i], U16At(p.get(), kCore + both[i])) << i;
    }
    EXPECT_EQ(cover, Get(p.get(), ctCoverPage, 80));

    // Each kind in turn, and no cover: option 1 and the front cover's paper.
    for (unsigned nKind : { 1u, 3u, 0u }) {
        EXPECT_EQ(80u, Set(p.get(), ctCoverPage, WordBlock({ nKind, 2, 4, 5, 9, 2970, 2100 }, 80)));
        EXPECT_EQ(WordBlock({ nKind, nKind == 0 ? 1u : 2u, 4, 5, 9, 2970, 2100 }, 80), Get(p.get(), ctCoverPage, 80))
            << nKind;
    }
    // The front-and-back cover wins over the others.
    Raw(p.get())[kUniFrontCoverOpt] = 1;
    Raw(p.get())[kUniBackCoverOpt] = 1;
    Raw(p.get())[kUniFrontBackCoverOpt] = 2;
    EXPECT_EQ(3u, GetU16(Get(p.get(), ctCoverPage, 80), 0));
}

TEST_F(FeatureRules, OwnDriverColorMode)
{
    for (bool bPlain : { true, false }) {
        OwnedDevMode p = New(ltUni, bPlain);
        for (unsigned nMode : { 0u, 1u }) {
            // Mode 0 is grey and mode 1 colour, one below DMCOLOR_MONOCHROME (1) and DMCOLOR_COLOR
            // (2). On the plain model dmColor stays 2 for both, so the read of mode 0 has to come
            // from the record's own field.
            EXPECT_EQ(4u, Set(p.get(), ctColorMode, WordBlock({ nMode, 1 }, 4)));
            EXPECT_EQ(nMode, U16At(p.get(), kUniGrayMode)) << bPlain << nMode;
            // A model without colour prints in colour; the record keeps the choice.
            EXPECT_EQ(bPlain ? 2 : static_cast<short>(nMode + 1), p->GetDevModePtr()->dmColor) << bPlain << nMode;
            EXPECT_EQ(WordBlock({ nMode, 1 }, 4), Get(p.get(), ctColorMode, 4)) << bPlain << nMode;
        }
        // The public mark decides whether the feature exists: without DM_COLOR the read answers 0,
        // although the own field still holds a mode.
        p->GetDevModePtr()->dmFields &= ~static_cast<DWORD>(DM_COLOR);
        unsigned nResult = 1;
        Get(p.get(), ctColorMode, 4, &nResult);
        EXPECT_EQ(0u, nResult);
    }
}

// Duplex

TEST_F(FeatureRules, OwnDriverDuplexNotInCharge)
{
    OwnedDevMode p = New(ltUni);
    // No duplex unit and a manual duplex: DuplexManual is in charge.
    WORD w = 0;
    ASSERT_EQ(2u, p->SetFeatureData(ctDuplexUnit, &w, 2));
    ASSERT_EQ(ctDuplexManual, p->GetDuplexFeatureId());
    ASSERT_EQ(4u, Set(p.get(), ctDuplexManual, WordBlock({ 0, 0 }, 4)));
    // A copy of the public part, not a pointer to it. The next write goes to the duplex feature
    // that is not in charge, so it may change only that feature's own field, and dmDuplex and
    // dmFields are compared with this copy.
    DEVMODEW before = *p->GetDevModePtr();
    EXPECT_EQ(4u, Set(p.get(), ctDuplex, WordBlock({ 1, 1 }, 4)));
    EXPECT_EQ(1u, U16At(p.get(), kUniHardwareDuplex));
    EXPECT_EQ(before.dmDuplex, p->GetDevModePtr()->dmDuplex);
    EXPECT_EQ(before.dmFields, p->GetDevModePtr()->dmFields);
    EXPECT_EQ(WordBlock({ 1, 1 }, 4), Get(p.get(), ctDuplex, 4));

    EXPECT_EQ(4u, Set(p.get(), ctDuplexManual, WordBlock({ 2, 0 }, 4)));
    EXPECT_EQ(2u, U16At(p.get(), kUniManualDuplex));
    EXPECT_EQ(DMDUP_HORIZONTAL, p->GetDevModePtr()->dmDuplex);
    EXPECT_EQ(WordBlock({ 2, 0 }, 4), Get(p.get(), ctDuplexManual, 4));
    // The feature in charge reads the public duplex; values it cannot say are its own:
    // 4 and above always, 3 over a simplex public part.
    p->GetDevModePtr()->dmDuplex = DMDUP_VERTICAL;
    EXPECT_EQ(1u, GetU16(Get(p.get(), ctDuplexManual, 4), 0));
    // A stored 3 counts only over a simplex public part; over DMDUP_VERTICAL the public value wins
    // and reads as 1. The record and the public part are set by hand, because a feature write
    // would bring the two into line.
    const struct
    {
        unsigned int nRecord;
        short dmDuplex;
        unsigned int nRead;
    } reads[] = {
        { 4, DMDUP_VERTICAL, 4 },
        { 5, DMDUP_VERTICAL, 5 },
        { 4, DMDUP_HORIZONTAL, 4 },
        { 3, DMDUP_VERTICAL, 1 },
        { 3, DMDUP_SIMPLEX, 3 },
        { 2, DMDUP_VERTICAL, 1 },
    };
    for (const auto& r : reads) {
        PutAt(p.get(), kUniManualDuplex, r.nRecord, 2);
        p->GetDevModePtr()->dmDuplex = r.dmDuplex;
        EXPECT_EQ(r.nRead, GetU16(Get(p.get(), ctDuplexManual, 4), 0)) << r.nRecord << " over " << r.dmDuplex;
    }

    // With a duplex unit Duplex is in charge and writes the public part.
    w = 1;
    ASSERT_EQ(2u, p->SetFeatureData(ctDuplexUnit, &w, 2));
    ASSERT_EQ(ctDuplex, p->GetDuplexFeatureId());
    EXPECT_EQ(4u, Set(p.get(), ctDuplex, WordBlock({ 1, 0 }, 4)));
    EXPECT_EQ(DMDUP_VERTICAL, p->GetDevModePtr()->dmDuplex);
    // The roles are now swapped: the manual feature changes its own field only. It also reads that
    // field, giving 2, where the public DMDUP_VERTICAL would read as 1.
    EXPECT_EQ(4u, Set(p.get(), ctDuplexManual, WordBlock({ 2, 0 }, 4)));
    EXPECT_EQ(DMDUP_VERTICAL, p->GetDevModePtr()->dmDuplex);
    EXPECT_EQ(2u, GetU16(Get(p.get(), ctDuplexManual, 4), 0));
}

TEST_F(FeatureRules, PluginManualDuplexPrintsOneSided)
{
    for (Type type : { ltPs, ltPcl }) {
        OwnedDevMode p = New(type);
        ASSERT_EQ(4u, Set(p.get(), ctDuplex, WordBlock({ 1, 0 }, 4)));
        // Manual duplex makes the public part simplex, so Duplex then reads as 0 in spite of the 1
        // written before. The second word is common to both features: Duplex wrote 0, but reads
        // the 1 that came with this write.
        EXPECT_EQ(4u, Set(p.get(), ctDuplexManual, WordBlock({ 2, 1 }, 4)));
        EXPECT_EQ(DMDUP_SIMPLEX, p->GetDevModePtr()->dmDuplex) << LayoutName(type);
        EXPECT_EQ(WordBlock({ 2, 1 }, 4), Get(p.get(), ctDuplexManual, 4)) << LayoutName(type);
        EXPECT_EQ(WordBlock({ 0, 1 }, 4), Get(p.get(), ctDuplex, 4)) << LayoutName(type);
        // The PostScript driver's own value 3 survives a simplex public part.
        PutAt(p.get(), Oem(type) + kOemHardwareDuplex, 3, 2);
        EXPECT_EQ(type == ltPs ? 3u : 0u, GetU16(Get(p.get(), ctDuplex, 4), 0)) << LayoutName(type);
    }
}

// CMS01 to CMS40

TEST_F(FeatureRules, ColorLevelsInTheLumatikWords)
{
    for (Type type : { ltPs, ltPcl, ltUni }) {
        size_t offLumatik = type == ltUni ? kCore + 3293 : Oem(type) + 296;
        OwnedDevMode p = New(type);
        // Colour mode first, because the mode decides which of the two positions a level is read
        // from. Writing fills both positions in either case.
        ASSERT_EQ(4u, Set(p.get(), ctColorMode, WordBlock({ 1 }, 4)));
        Bytes before = RecordOf(p.get());
        // COLOR 23: bits 10 and 11 of the second word; GRAY 58: bits 0 and 1 of the fifth.
        EXPECT_EQ(2u, Set(p.get(), ctCMS03, WordBlock({ 2 }, 2))) << LayoutName(type);
        EXPECT_EQ(0x0800u, U16At(p.get(), offLumatik + 2)) << LayoutName(type);
        EXPECT_EQ(0x0002u, U16At(p.get(), offLumatik + 8)) << LayoutName(type);
        // Level 2 at bit 10 is 2 << 10 = 0x0800, which lies in the high byte of the second word,
        // at offset 3. The grey level lies in the low byte of the fifth word, at offset 8. No
        // other byte of the record may change.
        std::vector<size_t> changed = { offLumatik + 3, offLumatik + 8 };
        EXPECT_EQ(changed, Differences(before, RecordOf(p.get()))) << LayoutName(type);
        EXPECT_EQ(WordBlock({ 2 }, 2), Get(p.get(), ctCMS03, 2)) << LayoutName(type);
        // In grey the level comes from the GRAY position.
        PutAt(p.get(), offLumatik + 8, 3, 2);
        EXPECT_EQ(2u, GetU16(Get(p.get(), ctCMS03, 2), 0)) << LayoutName(type);
        ASSERT_EQ(4u, Set(p.get(), ctColorMode, WordBlock({ 0 }, 4)));
        EXPECT_EQ(3u, GetU16(Get(p.get(), ctCMS03, 2), 0)) << LayoutName(type);
        // A level without a position: nothing written, 0.
        unsigned nResult = 1;
        // The model has no CMS04 capability, so this level has no position to be read from or
        // written to.
        Get(p.get(), ctCMS04, 2, &nResult);
        EXPECT_EQ(0u, nResult) << LayoutName(type);
        before = RecordOf(p.get());
        EXPECT_EQ(0u, Set(p.get(), ctCMS04, WordBlock({ 1 }, 2))) << LayoutName(type);
        EXPECT_EQ(before, RecordOf(p.get())) << LayoutName(type);
    }
}

// Orientation

TEST_F(FeatureRules, Rotation)
{
    // Bit 0x4 is the mirror and 0x200 a rotation by 180. The angles 90 and 270 share bit
    // 0x2000000, so the record cannot tell them apart and the PostScript object reads either as
    // 0xFFFF.
    const struct
    {
        unsigned nRotation, nMirror;
        unsigned nFlags;         // PostScript dwFlags bits 0x4, 0x200, 0x2000000
        unsigned nPsBack;
    } cases[] = { { 0, 0, 0, 0 }, { 180, 0, 0x200, 180 }, { 90, 1, 0x2000004, 0xFFFF }, { 270, 0, 0x2000000, 0xFFFF } };
    for (const auto& c : cases) {
        OwnedDevMode ps = New(ltPs);
        // Sets all bits of dwFlags except the three that the feature owns. A write that disturbs a
        // neighbouring bit, or forgets one of its own, then shows in the comparison below.
        PutAt(ps.get(), kPsFlags, 0x02000204 ^ 0xFFFFFFFF, 4);
        EXPECT_EQ(6u, Set(ps.get(), ctOrientation, WordBlock({ 2, c.nRotation, c.nMirror }, 6)));
        EXPECT_EQ(((0x02000204 ^ 0xFFFFFFFFu)) | c.nFlags, U32At(ps.get(), kPsFlags)) << c.nRotation;
        EXPECT_EQ(WordBlock({ 2, c.nPsBack, c.nMirror }, 6), Get(ps.get(), ctOrientation, 6)) << c.nRotation;
        OwnedDevMode pcl = New(ltPcl);
        EXPECT_EQ(6u, Set(pcl.get(), ctOrientation, WordBlock({ 2, c.nRotation, c.nMirror }, 6)));
        // The PCL form keeps the angle itself in an OEM word, so 90 and 270 read back exactly. It
        // has no place for the mirror, which reads as 0.
        EXPECT_EQ(c.nRotation, U16At(pcl.get(), kPclOem + 2641));
        EXPECT_EQ(WordBlock({ 2, c.nRotation, 0 }, 6), Get(pcl.get(), ctOrientation, 6)) << c.nRotation;
        OwnedDevMode uni = New(ltUni);
        EXPECT_EQ(6u, Set(uni.get(), ctOrientation, WordBlock({ 2, c.nRotation, c.nMirror }, 6)));
        EXPECT_EQ(WordBlock({ 2, c.nRotation, c.nMirror }, 6), Get(uni.get(), ctOrientation, 6)) << c.nRotation;
    }
}

// Several objects on one configurator, on several threads.
TEST_F(FeatureRules, ObjectsOfOneConfiguratorOnSeveralThreads)
{
    // Set once before the threads start. The threads call NewLayout directly, because New writes
    // this member and would do so from several threads at once.
    m_config.m_nDriverType = ltPs;
    std::vector<std::thread> threads;
    // One counter for each thread. The threads write to different elements, so no lock is needed,
    // and the final comparison shows which of them failed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, as the loop goes on changing t while the threads
        // run. What is captured by reference outlives them, since they are joined before the test
        // returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                OwnedDevMode p = NewLayout(t % 2 == 0 ? ltPs : ltUni, &m_config);
                unsigned nTray = static_cast<unsigned>((t + i) % 2);
                Bytes trays = WordBlock({ nTray, 1 }, 12);
                Bytes quality = WordBlock({ i % 2 == 0 ? 300u : 600u, 0 }, 4);
                Bytes layout = WordBlock({ 3, 1 }, 30);
                if (Set(p.get(), ctOptionalTray, trays) != 12 || Set(p.get(), ctQuality, quality) != 4 ||
                    Set(p.get(), ctLayoutOptions, layout) != 30)
                    ++failures[t];
                // The second tray is written as 1 but must read as nTray: with the first tray at 0
                // the constraint turns it into 0. This makes the threads query the shared model's
                // rules as well as their own records.
                if (GetU16(Get(p.get(), ctOptionalTray, 12), 2) != nTray ||
                    GetU16(Get(p.get(), ctQuality, 4), 0) != GetU16(quality, 0) ||
                    GetU16(Get(p.get(), ctLayoutOptions, 30), 0) != 3)
                    ++failures[t];
            }
        });
    }
    // The counters may be read only after the joins, and the fixture must not release the
    // configurator while a thread still uses it.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}
