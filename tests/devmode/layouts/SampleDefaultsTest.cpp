// A scratch DEVMODE of each of the three types, built for the configurator of the sample
// driver package: every feature reads back the default that the package and the driver
// defaults give it, and the records hold those defaults at their fields' offsets.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "GoldenOffsets.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The sample package's configurator for a driver type.
class SampleConfigurator : public CConfigurator
{
public:
    SampleConfigurator(const wchar_t* pszBasePath, unsigned int nType) : CConfigurator(pszBasePath), m_nType(nType) {}
    unsigned int GetDriverType() override { return m_nType; }
    bool IsPluginDriver() override { return m_nType != 0; }
    unsigned int m_nType;
};

typedef LayoutType Type;

bool LocaleNumber(LCID lcid, LCTYPE type, int* pn)
{
    wchar_t text[16] = {};
    if (GetLocaleInfoW(lcid, type, text, 16) == 0)
        return false;
    *pn = static_cast<int>(std::wcstol(text, nullptr, 10));
    return true;
}

// The locale's country keeps inches: 1, 2, 50-59, 500-599.
bool InchCountry(Type type)
{
    int n = 0;
    if (!LocaleNumber(type == ltUni ? LOCALE_USER_DEFAULT : LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, &n))
        return false;
    return n == 1 || n == 2 || (n >= 50 && n <= 59) || (n >= 500 && n <= 599);
}

unsigned TrueTypeDefault()
{
    wchar_t text[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTLANGUAGE, text, 16);
    unsigned p = static_cast<unsigned>(std::wcstoul(text, nullptr, 16)) & 0x3FF;
    return p == 4 || p == 17 || p == 18 ? 1 : 0;
}

std::wstring TextIn(const Bytes& b, size_t nOffset)
{
    std::wstring s;
    for (size_t i = nOffset; i + 1 < b.size() && GetU16(b, i) != 0; i += 2)
        s += static_cast<wchar_t>(GetU16(b, i));
    return s;
}

// The one-value defaults of the sample package: the driver's built-in values, the
// package's defaults (Statora, AMPVCollector off; EcoPrintingPreview on in its
// configuration file) and, without an enabled colour mode, raster compression 4.
std::map<int, unsigned> OneValueDefaults(Type type)
{
    std::map<int, unsigned> d = {
        { 12, 1 },  { 50, 4 },   { 182, 0 },  { 10, 1 },   { 11, 1 },   { 25, 0 },   { 20, 5 },   { 18, 6 },
        { 19, 4 },  { 108, 0 },  { 109, 300 }, { 110, 600 }, { 111, 100 }, { 135, 0 }, { 41, 0 },   { 17, 0 },
        { 27, 0 },  { 32, 0 },   { 112, 1 },  { 113, 0 },  { 117, 0 },  { 114, 0 },  { 115, 1 },  { 116, 0 },
        { 118, 0 }, { 119, 1 },  { 55, 0 },   { 14, 0 },   { 7, 0 },    { 45, 0 },   { 101, 1 },  { 37, 0 },
        { 8, 0 },   { 26, 0 },   { 144, 0 },  { 103, 0 },  { 52, 0 },   { 22, 0 },   { 31, 0 },   { 48, 0 },
        { 39, 7 },  { 40, 0 },   { 51, 0 },   { 46, 0 },   { 98, 0 },   { 21, 65535 }, { 122, 3 }, { 107, 0 },
        { 104, 0 }, { 54, 1 },   { 148, 1 },  { 149, 1 },  { 126, 0 },  { 130, 0 },  { 125, 0 },  { 127, 0 },
        { 138, 0 }, { 137, 0 },  { 140, 0 },  { 141, 1 },  { 128, 0 },  { 53, 0 },   { 145, 0 },  { 146, 0 },
        { 147, 1 }, { 150, 0 },  { 152, 1 },  { 155, 0 },  { 154, 0 },  { 156, 1 },  { 153, 1 },
    };
    d[100] = TrueTypeDefault();
    d[42] = InchCountry(type) ? 1 : 0;
    return d;
}

Bytes A4(size_t cb = 72)
{
    Bytes b = WordBlock({ 9, 2970, 2100 }, cb);
    PutText(b, 6, L"A4");
    return b;
}

class SampleDefaults : public ::testing::TestWithParam<Type>
{
protected:
    void SetUp() override
    {
        for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml", L"p.xml" }) {
            std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
            ASSERT_TRUE(CopyFileW(source.c_str(), m_package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
        }
        m_config.reset(new SampleConfigurator(m_package.File(L"").c_str(), GetParam()));
        ASSERT_TRUE(m_config->AddRef());
        m_bPrepared = true;
        m_p = NewLayout(GetParam(), m_config.get());
    }
    void TearDown() override
    {
        m_p.reset();
        if (m_bPrepared)
            m_config->Release();
    }

    const BYTE* Raw() const { return reinterpret_cast<const BYTE*>(m_p->GetDevModePtr()); }
    unsigned U16At(size_t n) const { return Raw()[n] | (Raw()[n + 1] << 8); }
    unsigned U32At(size_t n) const { return U16At(n) | (U16At(n + 2) << 16); }
    std::wstring TextAt(size_t n, size_t cch) const
    {
        std::wstring s;
        for (size_t i = 0; i < cch && U16At(n + 2 * i) != 0; ++i)
            s += static_cast<wchar_t>(U16At(n + 2 * i));
        return s;
    }
    // The feature record: the OEM block of the plug-ins, UNIDEVMODE of the own driver.
    size_t Record() const { return GetParam() == ltPs ? kPsOem : GetParam() == ltPcl ? kPclOem : kCore; }
    // A field in the feature record at the offset of the type.
    size_t At(size_t nPs, size_t nPcl, size_t nUni) const
    {
        return Record() + (GetParam() == ltPs ? nPs : GetParam() == ltPcl ? nPcl : nUni);
    }

    Bytes Read(CapabilityType id, size_t cb, unsigned* pnResult = nullptr, BYTE nFill = 0xEE)
    {
        Bytes b(cb, nFill);
        unsigned n = m_p->GetFeatureData(id, b.data(), static_cast<unsigned>(cb));
        if (pnResult != nullptr)
            *pnResult = n;
        return b;
    }

    PackageFixture m_package;
    std::unique_ptr<SampleConfigurator> m_config;
    OwnedDevMode m_p;
    bool m_bPrepared = false;
};

} // namespace

TEST_P(SampleDefaults, OneValueFeaturesReadAndStored)
{
    Type type = GetParam();
    std::map<int, unsigned> defaults = OneValueDefaults(type);
    const Golden* pRows = type == ltPs ? kPsGolden : type == ltPcl ? kPclGolden : kUniGolden;
    size_t nRows = type == ltPs ? std::size(kPsGolden) : type == ltPcl ? std::size(kPclGolden) : std::size(kUniGolden);
    for (size_t i = 0; i < nRows; ++i) {
        const Golden& row = pRows[i];
        ASSERT_EQ(1u, defaults.count(row.nId)) << row.nId;
        unsigned nValue = defaults[row.nId];
        std::string what = std::string(LayoutName(type)) + " feature " + std::to_string(row.nId);
        unsigned nResult = 0;
        EXPECT_EQ(nValue, GetU16(Read(static_cast<CapabilityType>(row.nId), 2, &nResult), 0)) << what;
        EXPECT_EQ(2u, nResult) << what;
        unsigned nStored = row.nWidth == 1 ? Raw()[row.nOffset] : row.nWidth == 2 ? U16At(row.nOffset) : U32At(row.nOffset);
        EXPECT_EQ(nValue, nStored) << what << " at " << row.nOffset;
    }
    // The values the records keep in their own way.
    if (type == ltPs) {
        EXPECT_EQ(defaults[100] - 3, U32At(kCore + 128));
        EXPECT_EQ(0x2u, U32At(kCore + 4) & 0x12);   // ErrorHandler on, NegativeOutput off
    } else if (type == ltPcl) {
        EXPECT_EQ(0u, U32At(kCore + 16) & 0x2);     // PrintOptimizations on
    } else {
        EXPECT_EQ(0u, U16At(kCore + 100));          // GrayscaleEnhancement off
    }
    for (int id : { 100, 112, 113, 141, 26 }) {
        unsigned nResult = 0;
        unsigned nBack = GetU16(Read(static_cast<CapabilityType>(id), 2, &nResult), 0);
        if (nResult != 0) {
            EXPECT_EQ(defaults[id], nBack) << LayoutName(type) << " feature " << id;
        }
    }
    // The public fields.
    const DEVMODEW* pdm = m_p->GetDevModePtr();
    EXPECT_EQ(1, pdm->dmCopies);
    EXPECT_EQ(1, pdm->dmCollate);
    EXPECT_EQ(7, pdm->dmDefaultSource);
    EXPECT_EQ(0x401, pdm->dmSpecVersion);
    EXPECT_EQ(3, pdm->dmTTOption);   // PrinterFonts 1; the public option substitutes device fonts
    for (int id : { 10, 12, 39, 40, 101 })
        EXPECT_EQ(defaults[id], GetU16(Read(static_cast<CapabilityType>(id), 2), 0)) << LayoutName(type) << " " << id;
}

TEST_P(SampleDefaults, BlocksReadBack)
{
    Type type = GetParam();
    unsigned nInch = InchCountry(type) ? 1 : 0;
    const DEVMODEW* pdm = m_p->GetDevModePtr();

    // Colour: the sample's default item is colour, but the model does not switch colour
    // mode on.
    EXPECT_EQ(WordBlock({ 1, 0 }, 4), Read(ctColorMode, 4));
    EXPECT_EQ(2, pdm->dmColor);
    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctQuality, 4));
    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctStapler, 4));
    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctHolePunching, 4));
    // Unset trays that nothing rules out read as installed.
    EXPECT_EQ(WordBlock({ 0, 1, 1, 1, 1, 1 }, 12), Read(ctOptionalTray, 12));
    EXPECT_EQ(WordBlock({ 1, 0, 0 }, 6), Read(ctOrientation, 6));
    EXPECT_EQ(DMORIENT_PORTRAIT, pdm->dmOrientation);
    // Duplex long edge from the package's configuration file, in the public part too.
    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctDuplexManual, 4));
    EXPECT_EQ(WordBlock({ 1, 0 }, 4), Read(ctDuplex, 4));
    EXPECT_EQ(DMDUP_VERTICAL, pdm->dmDuplex);
    EXPECT_EQ(1u, U16At(At(1165, 1165, 1274)));   // iHardwareDuplex

    Bytes paper = A4();
    PutU16(paper, 70, nInch);
    EXPECT_EQ(paper, Read(ctPaperSize, 72));
    EXPECT_EQ(DMPAPER_A4, pdm->dmPaperSize);
    EXPECT_EQ(std::wstring(L"A4"), pdm->dmFormName);

    // N-up 1, poster 1 with 40 tenths of a millimetre, 15 sheets per booklet.
    EXPECT_EQ(WordBlock({ 0, 1, 0, 0, 1, 41, 0, 15, 0, 0, 0, 0, 0, 0, nInch }, 30), Read(ctLayoutOptions, 30));
    EXPECT_EQ(16u, U16At(At(514, 514, 1186)));                    // iPosterOverlap
    EXPECT_EQ(15, Raw()[At(1564, 2588, 2998)]);                     // bSheetsPerSide

    Bytes scaling = WordBlock({ 1, 100 }, 80);
    Bytes a4 = A4();
    std::memcpy(&scaling[8], a4.data(), 70);
    EXPECT_EQ(scaling, Read(ctScaling, 80));
    EXPECT_EQ(L"A4", TextAt(At(442, 442, 2605), 32));             // FitPagePaperName
    EXPECT_EQ(9u, U16At(At(440, 440, 646)));                       // iFitPagePaper

    Bytes watermark(594, 0);
    PutU16(watermark, 0, 120);
    PutU16(watermark, 2, 45);
    PutU32(watermark, 8, 0x808080);
    PutText(watermark, 526, L"Arial");
    PutU16(watermark, 592, 1);
    EXPECT_EQ(watermark, Read(ctWatermark, 594));
    EXPECT_EQ(120u, U16At(At(1028, 1028, 1440)));
    EXPECT_EQ(45u, U16At(At(1030, 1030, 1442)));
    EXPECT_EQ(0x808080u, U32At(At(1098, 1098, 1524)));
    EXPECT_EQ(400u, U32At(At(1102, 1102, 1530)));
    EXPECT_EQ(L"Arial", TextAt(At(1032, 1032, 1446), 32));
    if (type == ltUni) {
        EXPECT_EQ(1u, U16At(kCore + 1518));   // WaterTransparent

    // Levels 50 and, with colour marked in the public part, colour mode 1.
    EXPECT_EQ(WordBlock({ 50, 50, 50, 50, 50, 50, 1 }, 14), Read(ctAdjustmentLevels, 14));
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(50u, U16At(At(1107, 1107, 2381) + 2 * i)) << i;
    if (type == ltUni) {
        EXPECT_EQ(50u, U16At(kCore + 2393));   // iCyan
        EXPECT_EQ(0u, U16At(kCore + 2433));    // iColorOptions: all neutral
    }

    Bytes matching = Read(ctAdjustmentColorMatching, 82);
    EXPECT_EQ(0u, GetU16(matching, 0));
    EXPECT_EQ(2u, GetU16(matching, 2));
    EXPECT_EQ(0u, GetU16(matching, 4));
    EXPECT_EQ(Raw()[At(295, 295, 3314)], GetU16(matching, 6));   // the regional table
    EXPECT_EQ(1u, GetU16(matching, 8));
    EXPECT_EQ(0u, GetU16(matching, 78));
    EXPECT_EQ(type == ltPs ? 3u : type == ltPcl ? 4u : 65535u, GetU16(matching, 80));
    EXPECT_EQ(static_cast<DWORD>(DMICMMETHOD_NONE), pdm->dmICMMethod);
    EXPECT_EQ(static_cast<DWORD>(DMICM_CONTRAST), pdm->dmICMIntent);

    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctFirstPage, 4));
    EXPECT_EQ(WordBlock({ 0, 0 }, 4), Read(ctLastPage, 4));
    // No cover, option 1, the default source 7 and the default paper.
    EXPECT_EQ(WordBlock({ 0, 1, 0, 7, 9, 2970, 2100 }, 80), Read(ctCoverPage, 80));

    unsigned nResult = 1;
    Bytes outputForm = Read(ctOutputForm, 522, &nResult);
    EXPECT_EQ(type == ltPs ? 0u : 522u, nResult);
    if (type != ltPs) {
        EXPECT_EQ(Bytes(522, 0), outputForm);
        EXPECT_EQ(Bytes(524, 0), Read(ctOverlay, 524));
    }
    Bytes memory = Read(ctAvailableMemory, 8, &nResult);
    EXPECT_EQ(type == ltPs ? 8u : 0u, nResult);
    if (type == ltPs) {
        EXPECT_EQ(Bytes(8, 0), memory);
    }

    Bytes separator = Read(ctTransparencySeparator, 4);
    EXPECT_EQ(0u, GetU16(separator, 0));
    EXPECT_EQ(U16At(At(1141, 1141, 2051)), GetU16(separator, 2));   // iOhpSpTray

    EXPECT_EQ(WordBlock({ 1 }, 258), Read(ctPageColorMono, 258));
    EXPECT_EQ(1, Raw()[At(1167, 1167, 2669)]);

    // The margins are off; the bytes the margins keep read back, the unit word stays.
    EXPECT_EQ(WordBlock({ 0, 1, 0xEEEE, 0, 0, 1, 100, 100, 1, 0, 100, 0, 100, 0, 100, 0, 100 }, 34),
              Read(ctManualMargin, 34));
    EXPECT_EQ(100u, U16At(At(1575, 2599, 3008)));   // wBindFrontOffset
    Bytes numbering = Read(ctCopySetNumbering, 80, nullptr, 0);
    EXPECT_EQ(WordBlock({ 0, 4 }, 80), numbering);

    // The held job: named by the model's message, for whoever prints.
    std::wstring self = CurrentUserName();
    Bytes hold = Read(ctPrintMode, 238);
    EXPECT_EQ(0u, GetU16(hold, 0));
    EXPECT_EQ(0u, GetU16(hold, 2));
    wchar_t message[256] = {};
    m_config->GetFeatureMessage(message, 256, L"PrintHold", L"Untitled");
    std::wstring jobName = std::wstring(message).substr(0, 64);
    EXPECT_EQ(jobName, TextAt(At(54, 54, 2095), 64));
    Bytes jobText(130, 0);
    PutText(jobText, 0, jobName);
    EXPECT_EQ(jobText, Bytes(hold.begin() + 4, hold.begin() + 134));
    Bytes userText(42, 0);
    PutText(userText, 0, self.substr(0, 20));
    EXPECT_EQ(userText, Bytes(hold.begin() + 134, hold.begin() + 176));
    EXPECT_EQ(Bytes(42 + 16 + 2 + 2, 0), Bytes(hold.begin() + 176, hold.end()));
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(0, Raw()[At(14, 14, 2055) + i]);   // cUserId: empty
    EXPECT_EQ(L"0:0:0:0:0", TextAt(At(198, 198, 2239), 20));

    Bytes accounting(136, 0);
    PutText(accounting, 0, self.substr(0, 32));
    EXPECT_EQ(accounting, Read(ctJobAccounting, 136));
    EXPECT_EQ(self.substr(0, 33), TextAt(At(306, 306, 2469), 33));

    // Eco printing decided by the device; the governed features as they are.
    Bytes eco = Read(ctEcoPrinting, 64);
    Bytes expected(64, 0);
    PutU16(expected, 0, 2);
    PutU16(expected, 4, 1);
    Bytes layout = WordBlock({ 0, 0, 0, 0, 1, 41, 0, 15, 0, 0, 0, 0, 0, 0, nInch }, 30);
    std::memcpy(&expected[8], layout.data(), 30);
    PutU16(expected, 38, 1);
    EXPECT_EQ(expected, eco);
    EXPECT_EQ(2, Raw()[At(1597, 2622, 3028)]);   // bEcoType

    // The PostScript plug-in's font substitution table; the others keep none.
    unsigned nTable = m_p->GetFeatureData(ctSubstitutionTable, nullptr, 0);
    EXPECT_EQ(type == ltPs ? 414u : 0u, nTable);
    if (type == ltPs) {
        Bytes table = Read(ctSubstitutionTable, nTable);
        EXPECT_EQ(L"Arial", TextIn(table, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeTypes, SampleDefaults, ::testing::Values(ltUni, ltPs, ltPcl),
                         [](const ::testing::TestParamInfo<Type>& info) {
                             return std::string(info.param == ltPs ? "PostScript" : info.param == ltPcl ? "PCL" : "Own");
                         });
