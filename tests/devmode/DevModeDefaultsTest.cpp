// The driver defaults: the table of one-word defaults, and DoInit through a layout that
// records every block written, on real configurators of small packages. The program
// runs once per locale (ZEP_LOCALE names the case, LC_ALL the locale Wine takes).
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePs.h"

#include "DevModeTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What the locale of the run gives.
struct LocaleCase
{
    // Locale() compares this exactly with ZEP_LOCALE, so the variable has to hold "en", "de" or
    // "ja".
    const char* pszName;
    unsigned nLanguage;       // LOCALE_IDEFAULTLANGUAGE
    // False puts a 1 into block 42 and into the third word of block 132. It also makes Letter
    // instead of A4 the last paper tried.
    bool bMetric;             // the country is not 1, 2, 50-59, 500-599
    // DoInit asks the configurator for this paper when the model's defaults name none.
    unsigned short nPaper;    // LOCALE_IPAPERSIZE
    unsigned short nRegional;
    unsigned short nTrueType;
};

// The first row doubles as the fallback of Locale(), so its place matters.
const LocaleCase kLocales[] = {
    { "en", 0x0409, false, 1, 0, 0 },   // en_US: country 1, Letter
    { "de", 0x0407, true, 9, 2, 0 },    // de_DE: country 49, A4
    { "ja", 0x0411, true, 9, 3, 1 },    // ja_JP: country 81, A4, Japanese
};

// ZEP_LOCALE picks the expected values and does not switch the locale of the process. An unset or
// unknown name such as "fr" gives the "en" row.
const LocaleCase& Locale()
{
    const char* psz = std::getenv("ZEP_LOCALE");
    for (const LocaleCase& c : kLocales) {
        if (psz != nullptr && std::strcmp(psz, c.pszName) == 0)
            return c;
    }
    return kLocales[0];
}

Bytes Zeros(size_t n)
{
    return Bytes(n, 0);
}

// cch counts 16-bit units of the whole field, zero fill included: Text(L"A4", 32) is 64 bytes with
// the name in the first four. Callers pass at least one unit more than the text has, which leaves
// a terminator.
Bytes Text(const std::wstring& s, size_t cch)
{
    Bytes b(cch * 2, 0);
    PutText(b, 0, s);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A paper takes 72 bytes: three words, a name field of 32 units and two zero bytes. The length
// comes before the width, in tenths of a millimetre, so Letter is 2794 by 2159.
Bytes Paper(unsigned nValue, unsigned nLength, unsigned nWidth, const std::wstring& name)
{
    return Words({ nValue, nLength, nWidth }) + Text(name, 32) + Zeros(2);
}

// A list of pairs and not a map, because the tests compare the order of the writes and would
// notice a block written twice.
typedef std::vector<std::pair<int, Bytes>> Blocks;

// A layout that records every block DoInit writes, and answers the eco block it reads.
class RecordingLayout : public PublicLayout
{
public:
    explicit RecordingLayout(IConfigurator* pConfigurator) : PublicLayout(pConfigurator) {}
    ~RecordingLayout() override = default;

    // Every write is reported as fully accepted, and nothing reaches the record itself. The bytes
    // are copied, so they can be compared after the caller's buffer is gone.
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_blocks.push_back({ id, Bytes(p, p + cb) });
        return cb;
    }
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        // The id is noted before the request is judged, so a read that is answered with 0 shows up
        // in the list too.
        m_reads.push_back(id);
        // A size query with a null pointer also gets 0 here. The eco block is handed out just when
        // the buffer holds all of its 64 bytes.
        if (id != ctEcoPrinting || pData == nullptr || cb < m_eco.size())
            return 0;
        std::memcpy(pData, m_eco.data(), m_eco.size());
        return static_cast<unsigned int>(m_eco.size());
    }

    // The search runs from the newest write back, so an id written twice gives its last value. An
    // id that was not written gives an empty block, which makes a comparison fail.
    Bytes Block(int id) const
    {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
            if (it->first == id)
                return it->second;
        }
        return Bytes();
    }

    Blocks m_blocks;
    std::vector<int> m_reads;
    // The filler shows which bytes DoInit keeps: the expected block 142 has 0x11 in the 44 bytes
    // after its first word and zeros in the last 18.
    Bytes m_eco = Bytes(64, 0x11);
};

// The rows of the one-word defaults, as the drivers expect them.
std::vector<std::pair<int, unsigned>> DefaultRows(unsigned nRasterCompression)
{
    // The order is part of the expectation, since both the table and the writes of DoInit are
    // compared by position. Two values vary: the second row (id 50) follows the colour capability
    // and id 100 follows the locale.
    return {
        { 12, 1 }, { 50, nRasterCompression }, { 182, 0 }, { 10, 1 }, { 11, 1 }, { 25, 0 }, { 20, 5 }, { 18, 6 },
        { 19, 4 }, { 108, 0 }, { 109, 300 }, { 110, 600 }, { 111, 100 }, { 135, 0 }, { 41, 0 }, { 17, 0 },
        { 27, 0 }, { 32, 0 }, { 112, 1 }, { 113, 0 }, { 117, 0 }, { 114, 0 }, { 115, 1 }, { 116, 0 },
        { 118, 0 }, { 119, 1 }, { 55, 0 }, { 14, 0 }, { 7, 0 }, { 45, 0 }, { 101, 1 }, { 37, 0 },
        { 8, 0 }, { 26, 0 }, { 144, 0 }, { 103, 0 }, { 52, 0 }, { 22, 0 }, { 31, 0 }, { 48, 0 },
        { 39, 7 }, { 40, 0 }, { 51, 0 }, { 100, Locale().nTrueType }, { 46, 0 }, { 98, 0 }, { 21, 65535 }, { 122, 3 },
        { 107, 0 }, { 104, 0 }, { 54, 1 }, { 148, 1 }, { 149, 1 }, { 126, 0 }, { 130, 0 }, { 125, 0 },
        { 127, 0 }, { 138, 0 }, { 137, 0 }, { 140, 0 }, { 141, 1 }, { 128, 0 }, { 53, 0 }, { 145, 0 },
        { 146, 0 }, { 147, 0 }, { 150, 0 }, { 152, 1 }, { 155, 1 }, { 154, 1 }, { 156, 1 }, { 153, 1 },
    };
}

Bytes SubstitutionTable()
{
    // The names go in pairs, a font and then its substitute: Arial is followed by Helvetica.
    // Symbol stands for itself.
    const wchar_t* names[] = { L"Arial", L"Helvetica", L"Arial Narrow", L"Helvetica-Narrow", L"Book Antiqua",
                               L"Palatino", L"Bookman Old Style", L"Bookman", L"Century Gothic", L"AvantGarde",
                               L"Courier New", L"Courier", L"Monotype Corsiva", L"ZapfChancery", L"Symbol",
                               L"Symbol", L"Times New Roman", L"Times", L"" };
    Bytes b;
    for (const wchar_t* psz : names)
        b = b + Text(psz, wcslen(psz) + 1);
    return b;
}

const char kColorModel[] = "<Model><Capabilities><Capability ID='ColorMode' VALUE='TRUE'/></Capabilities></Model>";
// What makes this model a mono one is the absence of the ColorMode capability; Duplex plays no
// part in that.
const char kMonoModel[] = "<Model><Capabilities><Capability ID='Duplex' VALUE='TRUE'/></Capabilities></Model>";

class Defaults : public ::testing::Test
{
protected:
    // Balances the AddRef of Prepared(). This body runs while the configurators still exist; the
    // members are destroyed after it.
    ~Defaults() override
    {
        for (auto& config : m_configs)
            config->Release();
    }

    // A prepared configurator of a package of the model; the papers Letter and A4.
    TestConfigurator& Prepared(const std::string& model)
    {
        PackageFixture* pPackage = new PackageFixture;
        m_packages.emplace_back(pPackage);
        // The model has to be on disk before AddRef below, after which the configurator must
        // report itself initialized.
        pPackage->Write(L"c.xml", model);
        TestConfigurator* pConfig = new TestConfigurator(pPackage->m_base.c_str());
        m_configs.emplace_back(pConfig);
        std::wstring printer = UniqueName(L"ZepNoPrinter ");
        pConfig->m_strPrinterName = printer.c_str();
        pConfig->m_strShortPrinterName = printer.c_str();
        // A5 is in the list for the DefaultDEVMODE test, whose PaperSize item asks for paper 11.
        pConfig->m_papers = { { 1, 2794, 2159, L"Letter" }, { 9, 2970, 2100, L"A4" }, { 11, 2100, 1480, L"A5" } };
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(pConfig->AddRef());
        EXPECT_TRUE(pConfig->IsInitialized());
        // The reference stays good when a test prepares more configurators: the vector may move
        // its pointers, but the objects stay where they are.
        return *pConfig;
    }

    // Declared before the configurators and therefore destroyed after them, so a package outlives
    // the configurator that was given its path.
    std::vector<std::unique_ptr<PackageFixture>> m_packages;
    std::vector<std::unique_ptr<TestConfigurator>> m_configs;
};

// The blocks of a model without DefaultDEVMODE, in the order they are written.
Blocks BuiltInBlocks(bool bColor, unsigned nDriverType)
{
    const LocaleCase& locale = Locale();
    unsigned nNotMetric = locale.bMetric ? 0 : 1;
    // Covers the papers of the rows in kLocales, 1 and 9. A locale with another paper would need
    // its own branch here and an entry in the list of Prepared().
    Bytes paper = locale.nPaper == 1 ? Paper(1, 2794, 2159, L"Letter") : Paper(9, 2970, 2100, L"A4");
    Blocks b;
    // These 40 ids, 56 to 95, come ahead of the one-word table and get a single zero word.
    for (int id = 56; id <= 95; ++id)
        b.push_back({ id, Words({ 0 }) });
    for (const auto& row : DefaultRows(bColor ? 0 : 4))
        b.push_back({ row.first, Words({ row.second }) });
    b.push_back({ 9, Words({ bColor ? 1u : 0u, 0 }) });
    b.push_back({ 49, Words({ 0, 0 }) });
    b.push_back({ 96, Words({ 0, 0 }) });
    b.push_back({ 123, Words({ 0, 0 }) });
    b.push_back({ 33, Zeros(12) });
    b.push_back({ 34, Words({ 1, 0, 0 }) });
    b.push_back({ 16, Words({ 0, 0 }) });
    b.push_back({ 15, Words({ 3, 0 }) });
    b.push_back({ 38, paper });
    b.push_back({ 42, Words({ nNotMetric }) });
    b.push_back({ 29, Words({ 0, 1, 0, 0, 1, 40, 0, 15, 0, 0, 0, 0, 0, 0, 0 }) });
    // Scaling carries a paper of its own behind four words, 80 bytes in all. The cover page block
    // 13 has the same shape.
    b.push_back({ 30, Words({ 1, 100, 0, 0 }) + paper });
    b.push_back({ 102, Words({ 120, 45 }) + Zeros(4) + Words({ 0x8080, 0x80 }) + Zeros(514) + Text(L"Arial", 32) +
                           Zeros(2) + Words({ 1 }) });
    b.push_back({ 5, Words({ 50, 50, 50, 50, 50, 50, 0 }) });
    b.push_back({ 6, Words({ 0, 2, 0, locale.nRegional, 1 }) + Zeros(68) + Words({ 0, 0 }) });
    b.push_back({ 23, Words({ 0, 0 }) });
    b.push_back({ 24, Words({ 0, 0 }) });
    b.push_back({ 13, Words({ 0, 1, 0, 7 }) + paper });
    b.push_back({ 35, Zeros(522) });
    b.push_back({ 36, Zeros(524) });
    b.push_back({ 106, Zeros(8) });
    b.push_back({ 99, Words({ 0, 7 }) });
    b.push_back({ 121, Words({ 1 }) + Zeros(256) });
    b.push_back({ 132, Words({ 0, 1, nNotMetric, 0, 0, 1, 100, 100, 1, 0, 100, 0, 100, 0, 100, 0, 100 }) });
    b.push_back({ 133, Zeros(80) });
    // Job name at bytes 4 to 133 (65 units), then 102 bytes of further fields and a closing word,
    // 238 bytes in all.
    b.push_back({ 129, Words({ 0, 0 }) + Text(L"Untitled", 65) + Zeros(42 + 42 + 12 + 6) + Words({ 0 }) });
    b.push_back({ 28, Text(CurrentUserName(), 33) + Zeros(66) + Words({ 0, 0 }) });
    b.push_back({ 142, Words({ 2 }) + Bytes(44, 0x11) + Zeros(18) });
    // The font substitution goes last and is written for driver type 1 alone.
    if (nDriverType == 1)
        b.push_back({ 105, SubstitutionTable() });
    return b;
}

// Gives "38:72 " for the paper block, so a failed count shows which block is missing or extra.
std::string Describe(const Blocks& blocks)
{
    std::string s;
    for (const auto& b : blocks)
        s += std::to_string(b.first) + ":" + std::to_string(b.second.size()) + " ";
    return s;
}

} // namespace

TEST(DefaultValues, RowsInTheirOrder)
{
    std::vector<std::pair<int, unsigned>> expected = DefaultRows(0);
    // Fatal, because the loop below indexes 72 rows of the table.
    ASSERT_EQ(72, kDefaultCapabilityRows);
    for (int i = 0; i < 72; ++i) {
        EXPECT_EQ(expected[i].first, g_DefaultCapabilityValues[i].nId) << "row " << i + 1;
        // DoInit rewrites the value of the second row in the shared table, so what it holds here
        // depends on the tests that ran earlier in the process. Its id is fixed and is still
        // checked.
        if (i != 1) {
            EXPECT_EQ(expected[i].second, g_DefaultCapabilityValues[i].nValue) << "row " << i + 1;
        }
    }
    // An entry with id 0 follows the 72 rows and ends the table.
    EXPECT_EQ(0, g_DefaultCapabilityValues[72].nId);
}

TEST(DefaultValues, UserLanguage)
{
    EXPECT_EQ(Locale().nLanguage, CDevMode::GetUserDefaultLanguage());
}

TEST_F(Defaults, BuiltInValuesWithoutDefaultDevMode)
{
    // A new configurator for each driver type, so the messages asked for start from an empty list
    // each time.
    for (unsigned nDriverType : { 1u, 2u, 0u }) {
        TestConfigurator& config = Prepared(kColorModel);
        config.m_nDriverType = nDriverType;
        RecordingLayout layout(&config);
        LogCapture capture;
        layout.DoInit();
        Blocks expected = BuiltInBlocks(true, nDriverType);
        ASSERT_EQ(expected.size(), layout.m_blocks.size()) << Describe(layout.m_blocks);
        // 40 zero words, 72 table rows and 28 larger blocks make 140; driver type 1 adds the
        // substitution table.
        EXPECT_EQ(nDriverType == 1 ? 141u : 140u, layout.m_blocks.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].first, layout.m_blocks[i].first) << "block " << i;
            EXPECT_EQ(expected[i].second, layout.m_blocks[i].second) << "block " << i << " id " << expected[i].first;
        }
        EXPECT_EQ(std::vector<int>{ ctEcoPrinting }, layout.m_reads);
        EXPECT_EQ((std::vector<std::wstring>{ L"CDevMode::DoInit(0x" + Hex(layout.GetDevModePtr()) +
                                              L") - set default values" }),
                  Messages(capture));
        // The job name is asked for once, with "Untitled" as the text of the request.
        EXPECT_EQ(std::vector<std::wstring>{ L"PrintHold#Untitled" }, config.m_askedMessages);
    }
}

TEST_F(Defaults, RasterCompressionFollowsTheColourCapability)
{
    TestConfigurator& mono = Prepared(kMonoModel);
    TestConfigurator& color = Prepared(kColorModel);
    RecordingLayout first(&mono);
    first.DoInit();
    EXPECT_EQ(Words({ 4 }), first.Block(ctRasterCompression));
    EXPECT_EQ(Words({ 0, 0 }), first.Block(ctColorMode));
    // Every later reader of the table sees it.
    EXPECT_EQ(ctRasterCompression, g_DefaultCapabilityValues[1].nId);
    // DoInit has stored the mono value in the global table, not just in the block it wrote. The
    // colour run below has to put the 0 back.
    EXPECT_EQ(4, g_DefaultCapabilityValues[1].nValue);
    RecordingLayout second(&color);
    second.DoInit();
    EXPECT_EQ(Words({ 0 }), second.Block(ctRasterCompression));
    EXPECT_EQ(Words({ 1, 0 }), second.Block(ctColorMode));
    EXPECT_EQ(0, g_DefaultCapabilityValues[1].nValue);
}

TEST_F(Defaults, ItemsOfDefaultDevMode)
{
    // The values are chosen to differ from the built-in ones where possible, so an ignored item
    // shows. Several items share a block with others, such as Stapler and StaplePosition.
    const char kModel[] =
        "<Model><Capabilities>"
        "<Capability ID='ColorMode' VALUE='TRUE'/>"
        "<Capability ID='DefaultDEVMODE'><Items>"
        "<Item ID='Copies' VALUE='3'/>"
        "<Item ID='RasterCompression' VALUE='2'/>"
        "<Item ID='PaperSource' VALUE='4'/>"
        "<Item ID='PaperType' VALUE='2'/>"
        "<Item ID='CMS05' VALUE='2'/>"
        "<Item ID='ColorMode' VALUE='0'/>"
        "<Item ID='BlackOptimization' VALUE='1'/>"
        "<Item ID='Quality' VALUE='600'/>"
        "<Item ID='GlossyPrinting' VALUE='1'/>"
        "<Item ID='Stapler' VALUE='2'/>"
        "<Item ID='StaplePosition' VALUE='3'/>"
        "<Item ID='Orientation' VALUE='2'/>"
        "<Item ID='Duplex' VALUE='1'/>"
        "<Item ID='DuplexReverse' VALUE='1'/>"
        "<Item ID='PaperSize' VALUE='11'/>"
        "<Item ID='LayoutOptions' VALUE='3' NUPCOUNT='4' NUPBORDER='1' NUPLAYOUT='2' POSTERCOUNT='9'"
        " POSTEROVERLAP='25' FOLDMETHOD='1' BOOKLETSHEETSPERSET='5' BOOKLETGUTTER='12' BOOKLETNUPCOUNT='2'"
        " BOOKLETNUPBORDER='1' BOOKLETNUPLAYOUT='3' NONREDUCEDBOOKLET='true' BOOKLETRIGHTPAGE='FALSE'/>"
        "<Item ID='Scaling' VALUE='0' FITPAGE='9' ERRATIO='75'/>"
        "<Item ID='RegionalTable' VALUE='1'/>"
        "<Item ID='ICMMethod' VALUE='3'/>"
        "<Item ID='AvailableMemory' VALUE='70000'/>"
        "<Item ID='PrintHold' VALUE='2' PASS='0123456789abcdefghijKLM'/>"
        "<Item ID='Permission' VALUE='1'/>"
        "<Item ID='Encryption' VALUE='1'/>"
        "</Items></Capability>"
        "</Capabilities></Model>";
    TestConfigurator& config = Prepared(kModel);
    RecordingLayout layout(&config);
    layout.DoInit();
    Bytes a5 = Paper(11, 2100, 1480, L"A5");
    Bytes a4 = Paper(9, 2970, 2100, L"A4");
    EXPECT_EQ(Words({ 3 }), layout.Block(ctCopies));
    // The item wins over the 0 that the colour capability alone would give.
    EXPECT_EQ(Words({ 2 }), layout.Block(ctRasterCompression));
    EXPECT_EQ(Words({ 2 }), layout.Block(ctCMS05));
    // The model can print in colour, yet the ColorMode item turns the first word to 0.
    // BlackOptimization is the second word.
    EXPECT_EQ(Words({ 0, 1 }), layout.Block(ctColorMode));
    EXPECT_EQ(Words({ 600, 1 }), layout.Block(ctQuality));
    EXPECT_EQ(Words({ 2, 3 }), layout.Block(ctStapler));
    EXPECT_EQ(Words({ 2, 0, 0 }), layout.Block(ctOrientation));
    EXPECT_EQ(Words({ 1, 1 }), layout.Block(ctDuplex));
    EXPECT_EQ(a5, layout.Block(ctPaperSize));
    // The first eight words follow the order of the attributes. After them the order differs: 12,
    // the BOOKLETGUTTER, is the tenth word.
    EXPECT_EQ(Words({ 3, 4, 1, 2, 9, 25, 1, 5, 1, 12, 0, 2, 1, 3, 0 }), layout.Block(ctLayoutOptions));
    // The paper here comes from FITPAGE 9 and is A4, although the PaperSize item selects A5.
    EXPECT_EQ(Words({ 0, 75, 0, 0 }) + a4, layout.Block(ctScaling));
    Bytes matching = layout.Block(ctAdjustmentColorMatching);
    // RegionalTable replaces the value that the locale would have put at byte 6.
    EXPECT_EQ(1u, GetU16(matching, 6));
    EXPECT_EQ(3u, GetU16(matching, 8));
    // PaperType and PaperSource have no block of their own in these checks; they spread. Type 2
    // reaches the first, last and cover page, and source 4 the cover page and the transparency
    // separator.
    EXPECT_EQ(Words({ 0, 2 }), layout.Block(ctFirstPage));
    EXPECT_EQ(Words({ 0, 2 }), layout.Block(ctLastPage));
    EXPECT_EQ(Words({ 0, 1, 2, 4 }) + a5, layout.Block(ctCoverPage));
    // The value does not fit one word and is split, low word first: 70000 is 1 * 65536 + 4464, so
    // the words are 4464 and 1.
    EXPECT_EQ(Words({ 70000 & 0xFFFF, 70000 >> 16, 0, 0 }), layout.Block(ctAvailableMemory));
    EXPECT_EQ(Words({ 0, 4 }), layout.Block(ctTransparencySeparator));
    // The PASS text has 23 characters. Its field of 21 units keeps the first 20 and a terminator,
    // so "KLM" is cut off.
    EXPECT_EQ(Words({ 2, 0 }) + Text(L"Untitled", 65) + Zeros(42) + Text(L"0123456789abcdefghij", 21) + Zeros(18) +
                  Words({ 0 }),
              layout.Block(ctPrintMode));
    Bytes accounting = layout.Block(ctJobAccounting);
    // The two words follow two name fields of 66 bytes each and hold Permission and Encryption.
    EXPECT_EQ(1u, GetU16(accounting, 132));
    EXPECT_EQ(1u, GetU16(accounting, 134));
}

TEST_F(Defaults, PaperFallsBackToTheLocaleThenToA4OrLetter)
{
    const LocaleCase& locale = Locale();
    struct
    {
        const char* pszWhat;
        std::vector<TestConfigurator::Paper> papers;
        // The ids expected in the order they are asked for. The leading 0 is the request of a
        // model that names no paper.
        std::vector<unsigned short> asked;
        Bytes block;
    } cases[] = {
        { "locale's paper", { { 1, 2794, 2159, L"Letter" }, { 9, 2970, 2100, L"A4" } }, { 0, locale.nPaper },
          locale.nPaper == 1 ? Paper(1, 2794, 2159, L"Letter") : Paper(9, 2970, 2100, L"A4") },
        { "none known", {}, { 0, locale.nPaper, static_cast<unsigned short>(locale.bMetric ? 9 : 1) },
          Paper(locale.bMetric ? 9 : 1, 0, 0, L"") },
    };
    for (auto& c : cases) {
        TestConfigurator& config = Prepared(kColorModel);
        config.m_papers = c.papers;
        RecordingLayout layout(&config);
        layout.DoInit();
        EXPECT_EQ(c.asked, config.m_askedPapers) << c.pszWhat;
        EXPECT_EQ(c.block, layout.Block(ctPaperSize)) << c.pszWhat;
        Bytes cover = layout.Block(ctCoverPage);
        // The cover page repeats the chosen paper after its first four words, hence the offset of
        // 8.
        EXPECT_EQ(c.block, Bytes(cover.begin() + 8, cover.end())) << c.pszWhat;
    }
}

TEST_F(Defaults, JobNameIsTheFeatureMessage)
{
    const struct
    {
        std::wstring message;
        std::wstring jobName;
    } cases[] = {
        { L"Sans titre", L"Sans titre" },
        { L"", L"" },
        { std::wstring(70, L'n'), std::wstring(64, L'n') },
    };
    for (const auto& c : cases) {
        TestConfigurator& config = Prepared(kColorModel);
        config.m_message = c.message;
        RecordingLayout layout(&config);
        layout.DoInit();
        Bytes block = layout.Block(ctPrintMode);
        EXPECT_EQ(Text(c.jobName, 65), Bytes(block.begin() + 4, block.begin() + 134));
    }
}

TEST_F(Defaults, DeviceNameAndSpecVersion)
{
    TestConfigurator& config = Prepared(kColorModel);
    config.m_strDriverName = L"A driver name that is longer than thirty-one characters";
    RecordingLayout layout(&config);
    // Filled without a zero, so the comparison below succeeds only if DoInit writes its own
    // terminator.
    std::memset(layout.GetDevModePtr()->dmDeviceName, 0x41, sizeof layout.GetDevModePtr()->dmDeviceName);
    layout.DoInit();
    // dmDeviceName holds 32 units, so 31 characters of the name remain.
    EXPECT_EQ(std::wstring(L"A driver name that is longer th"), std::wstring(layout.GetDevModePtr()->dmDeviceName));
    EXPECT_EQ(0x401, layout.GetDevModePtr()->dmSpecVersion);
}

// The lines of the defaults, without those of the printer data stored after them.
std::vector<std::wstring> DoInitLines(LogCapture& capture)
{
    std::vector<std::wstring> out;
    for (const std::wstring& line : Messages(capture)) {
        // 17 is the length of the compared prefix, opening bracket included.
        if (line.compare(0, 17, L"CDevMode::DoInit(") == 0)
            out.push_back(line);
    }
    return out;
}

TEST_F(Defaults, ExhaustedMemoryLeavesTheRecordAsItWas)
{
    TestConfigurator& config = Prepared(kColorModel);
    config.m_strDriverName = L"Driver";
    IDevMode* p = new CDevModePs(&config, nullptr, 0);
    Bytes before = RecordOf(p);
    // The exception comes from the request for the job name, in the middle of DoInit. The driver
    // name is changed as well, so a partly stored result would differ from the saved record.
    config.m_bThrowInMessage = true;
    config.m_strDriverName = L"Another driver";
    {
        LogCapture capture;
        p->SetDefaults();
        EXPECT_EQ(before, RecordOf(p));
        std::vector<std::wstring> lines = DoInitLines(capture);
        // The usual opening line of DoInit comes first, then the reason for stopping.
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(L"CDevMode::DoInit(0x" + Hex(p->GetDevModePtr()) + L") - stopped: out of memory", lines[1]);
    }
    config.m_bThrowInMessage = false;
    {
        // The second way to run out of memory ends with another log text, "no memory", which tells
        // the two paths apart.
        FailingAllocation failing;
        LogCapture capture;
        p->SetDefaults();
        EXPECT_EQ(before, RecordOf(p));
        std::vector<std::wstring> lines = DoInitLines(capture);
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(L"CDevMode::DoInit(0x" + Hex(p->GetDevModePtr()) + L") - no memory", lines[1]);
    }
    // The same object takes the defaults once memory is back, so the failed attempts have not
    // blocked it.
    p->SetDefaults();
    EXPECT_EQ(std::wstring(L"Another driver"), std::wstring(p->GetDevModePtr()->dmDeviceName));
    p->Release(1);
}

// Mono and colour runs want different values in the same row of the global table. If one run could
// change the row between another's store and its read, a mono layout would receive 0 instead of 4.
TEST_F(Defaults, FromSeveralThreads)
{
    TestConfigurator& mono = Prepared(kMonoModel);
    TestConfigurator& color = Prepared(kColorModel);
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, t]() {
            TestConfigurator& config = t % 2 == 0 ? mono : color;
            Blocks expected = BuiltInBlocks(t % 2 != 0, 1);
            for (int n = 0; n < 20; ++n) {
                RecordingLayout layout(&config);
                layout.DoInit();
                // Compares ids, bytes and order at once, over 20 runs in each of the 8 threads.
                if (layout.m_blocks != expected)
                    ++failures[t];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Comparing the whole vector shows in a failure message which threads were hit; even positions
    // are mono, odd ones colour.
    EXPECT_EQ(std::vector<int>(8, 0), failures);
}
