// Document data: the user's eco preview and confirmation switches in the user's key of
// the printer, the writer of one driver option, and the options the two plug-in objects
// hand to the system driver, call by call.
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"

#include "DevDataSupport.h"
#include "DriverOptionsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

// The user's values of the printer's key; -1 when there is none.
long long UserNumber(const std::wstring& key, const wchar_t* name)
{
    DWORD n = 0;
    DWORD cb = sizeof n;
    // The flag accepts a DWORD only, so a value of another type also reads as -1. The wider return
    // type keeps a stored 0xFFFFFFFF apart from that -1.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &n, &cb) != ERROR_SUCCESS)
        return -1;
    return n;
}

void SetUserNumber(const std::wstring& key, const wchar_t* name, DWORD n)
{
    // A failure here ends this helper but not the test that called it.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &n, sizeof n));
}

// Runs the document data calls on a layout whose two eco features are served by the test, against
// the real registry values under UserKey(). PrepareUser() must come first, since the other helpers
// use the layout it creates.
class UserDocumentData : public DataPrinterTest
{
protected:
    void PrepareUser()
    {
        Prepare(Model(""));
        m_layout.reset(new TestLayout(&m_config));
        m_layout->Serve(ctEcoPrintingPreview, Word(0));
        m_layout->Serve(ctEcoPrintingConfirm, Word(0));
    }
    void SetPreview(unsigned nPreview, unsigned nConfirm)
    {
        m_layout->Serve(ctEcoPrintingPreview, Word(nPreview));
        m_layout->Serve(ctEcoPrintingConfirm, Word(nConfirm));
    }
    unsigned Preview() const { return m_layout->Word(ctEcoPrintingPreview); }
    unsigned Confirm() const { return m_layout->Word(ctEcoPrintingConfirm); }
    long long Stored(const wchar_t* name) const { return UserNumber(UserKey(), name); }

    std::unique_ptr<TestLayout> m_layout;
};

} // namespace

TEST_F(UserDocumentData, AStoredPreviewSwitchesAnEnabledOneOff)
{
    PrepareUser();
    SetUserNumber(UserKey(), L"EVPDEnable", 0);
    SetPreview(1, 0);
    // The capture begins after the setup, so the expected list holds just the line of the call
    // itself.
    LogCapture log;
    EXPECT_EQ(1u, m_layout->ApplyDocumentData());
    EXPECT_EQ(0u, Preview());
    EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::ApplyDocumentData()" }, Messages(log));
}

TEST_F(UserDocumentData, ADisabledPreviewIsNotSwitchedOn)
{
    PrepareUser();
    SetUserNumber(UserKey(), L"EVPDEnable", 1);
    SetPreview(0, 0);
    m_layout->ApplyDocumentData();
    EXPECT_EQ(0u, Preview());
    // The value alone would not show a needless write of 0, so the list of sets is searched as
    // well.
    std::vector<int> ids = m_layout->SetIds();
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ctEcoPrintingPreview));
    EXPECT_EQ(1, Stored(L"EVPDEnable"));
}

TEST_F(UserDocumentData, MissingValuesAreWrittenFromTheFeatures)
{
    PrepareUser();
    SetPreview(1, 1);
    m_layout->ApplyDocumentData();
    // With nothing stored, the direction turns round: the features supply the registry values and
    // keep their own.
    EXPECT_EQ(1, Stored(L"EVPDEnable"));
    EXPECT_EQ(1, Stored(L"ShowConfirmDlg"));
    EXPECT_EQ(1u, Preview());
    EXPECT_EQ(1u, Confirm());
}

TEST_F(UserDocumentData, TheConfirmationFollowsItsStateAndTheStoredValue)
{
    PrepareUser();
    // In the second row a usable confirmation of 0 takes the stored 1. In the last row nothing is
    // stored, so the feature's 1 is written first and only then is the feature forced to 0; the
    // other order would store 0.
    const struct {
        unsigned nState;
        long long nStored;   // -1: none
        unsigned nConfirm;
        unsigned nExpected;
        long long nStoredAfter;
    } cases[] = {
        { 1, 0, 1, 0, 0 },   { 1, 1, 0, 1, 1 },   { 1, -1, 1, 1, 1 },
        { 3, 1, 1, 0, 1 },   // unusable: forced off, the stored value kept
        { 4, -1, 1, 0, 1 },  // not in charge: the same; the missing value written first
    };
    for (const auto& c : cases) {
        // Removes what the row before left, so -1 really means no value. The result is ignored
        // because there may be nothing to delete.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, UserKey().c_str(), L"ShowConfirmDlg");
        if (c.nStored >= 0)
            SetUserNumber(UserKey(), L"ShowConfirmDlg", static_cast<DWORD>(c.nStored));
        SetPreview(0, c.nConfirm);
        m_layout->m_states[ctEcoPrintingConfirm] = c.nState;
        m_layout->ApplyDocumentData();
        EXPECT_EQ(c.nExpected, Confirm()) << c.nState << "/" << c.nStored;
        EXPECT_EQ(c.nStoredAfter, Stored(L"ShowConfirmDlg")) << c.nState << "/" << c.nStored;
    }
}

TEST_F(UserDocumentData, NoKeyWithoutAShortPrinterName)
{
    PrepareUser();
    m_config.m_strShortPrinterName = L"";
    SetPreview(1, 1);
    // State 3 shows that forcing the confirmation off does not depend on the registry: it drops
    // from 1 to 0 although no value can be read or written.
    m_layout->m_states[ctEcoPrintingConfirm] = 3;
    m_layout->ApplyDocumentData();
    m_layout->StoreDocumentData(nullptr);
    EXPECT_EQ(1u, Preview());
    EXPECT_EQ(0u, Confirm());
    // Two more keys are searched besides the printer's, so a value written to a wrong place is
    // found too.
    for (const std::wstring& key : { std::wstring(L"SOFTWARE\\Wendprint"), m_package.UserKey(), UserKey() }) {
        EXPECT_EQ(-1, UserNumber(key, L"EVPDEnable")) << WideToUtf8(key);
        EXPECT_EQ(-1, UserNumber(key, L"ShowConfirmDlg")) << WideToUtf8(key);
    }
}

TEST_F(UserDocumentData, StoreWritesAnEnabledPreviewAndAUsableConfirmation)
{
    PrepareUser();
    // Neither value may be written: the preview is 0, and the confirmation is 1 but not usable.
    SetPreview(0, 1);
    m_layout->m_states[ctEcoPrintingConfirm] = 3;
    LogCapture log;
    EXPECT_EQ(1u, m_layout->StoreDocumentData(nullptr));
    EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::StoreDocumentData()" }, Messages(log));
    EXPECT_EQ(-1, Stored(L"EVPDEnable"));
    EXPECT_EQ(-1, Stored(L"ShowConfirmDlg"));

    // The two switches differ here: a preview is stored only when it is 1, while a usable
    // confirmation is stored even as 0.
    SetPreview(1, 0);
    m_layout->m_states[ctEcoPrintingConfirm] = 1;
    m_layout->StoreDocumentData(nullptr);
    EXPECT_EQ(1, Stored(L"EVPDEnable"));
    EXPECT_EQ(0, Stored(L"ShowConfirmDlg"));

    // A disabled preview leaves the stored one.
    SetPreview(0, 1);
    m_layout->StoreDocumentData(nullptr);
    EXPECT_EQ(1, Stored(L"EVPDEnable"));
    EXPECT_EQ(1, Stored(L"ShowConfirmDlg"));
}

// One option of the driver's list.

namespace {

// Holds a paper size capability whose items stand for one keyword case each, and an options double
// that records the calls. PrepareItems() has to run before the layout is used.
class OptionItem : public DataPrinterTest
{
protected:
    void PrepareItems()
    {
        // 255 characters is the longest keyword accepted; item 13 adds one more "k" and must be
        // refused.
        std::wstring longKeyword(255, L'k');
        Prepare(Model("<Capability ID='PaperSize' VALUE='9'><Items>"
                      "<Item ID='A4' VALUE='9' PPDKEYWORD='A4'/>"
                      "<Item ID='Plain' VALUE='10'/>"
                      "<Item ID='Odd' VALUE='11' PPDKEYWORD='Size&#x3A9;'/>"
                      "<Item ID='Long' VALUE='12' PPDKEYWORD='" + WideToUtf8(longKeyword) + "'/>"
                      "<Item ID='Longer' VALUE='13' PPDKEYWORD='" + WideToUtf8(longKeyword) + "k'/>"
                      "<Item ID='Latin' VALUE='14' PPDKEYWORD='Caf&#xE9;'/>"
                      "</Items></Capability>"));
        m_layout.reset(new TestLayout(&m_config));
    }
    std::unique_ptr<TestLayout> m_layout;
    RecordingOptions m_options;
};

} // namespace

TEST_F(OptionItem, TheItemsKeywordOrTheDriversName)
{
    PrepareItems();
    EXPECT_EQ(1u, m_layout->WriteOptItem(&m_options, "PageSize", 9, ctPaperSize));
    EXPECT_EQ(1u, m_layout->WriteOptItem(&m_options, "PageSize", 12, ctPaperSize));
    // ctNone means that no capability of the model is asked: the name comes from the driver's
    // lookup, which the double answers as feature, "#" and number.
    EXPECT_EQ(1u, m_layout->WriteOptItem(&m_options, "Collate", 3, ctNone));
    std::vector<std::string> expected = { "PageSize=A4", "PageSize=" + std::string(255, 'k'), "Collate=Collate#3" };
    EXPECT_EQ(expected, m_options.m_calls);
    EXPECT_EQ((std::vector<DWORD>{ 0, 0, 0 }), m_options.m_flags);
}

// The driver's table, by position: the lookup in the second slot, the set in the first.
TEST_F(OptionItem, TheDriversTableBySlot)
{
    PrepareItems();
    ZepDriverOptionsDouble driver;
    ZepInitDriverOptionsDouble(&driver);
    // The cast sends the interface's calls through the double's own table, so a method moved
    // within IDriverOptions would reach the wrong slot and fail here.
    IDriverOptions* pOptions = reinterpret_cast<IDriverOptions*>(&driver);
    EXPECT_EQ(1u, m_layout->WriteOptItem(pOptions, "Collate", 0xBEEF, ctNone));
    EXPECT_EQ(1, driver.nLookupCalls);
    EXPECT_EQ(std::string("Collate"), driver.feature);
    // 0xBEEF is 48879 in decimal, the number in the looked-up name below. It is above 0x7FFF, so a
    // signed 16-bit conversion on the way would show.
    EXPECT_EQ(0xBEEF, driver.nOption);
    EXPECT_EQ(1, driver.nSetCalls);
    EXPECT_EQ(0ul, driver.nFlags);
    // The length counts every terminator: 7 + 1 for the feature, 8 + 1 for the option and 1 for
    // the zero that closes the list make 18.
    ASSERT_EQ(18ul, driver.cbPairs);
    EXPECT_EQ(std::string("Collate\0opt48879\0\0", 18), std::string(driver.pairs, 18));

    EXPECT_EQ(1u, m_layout->WriteOptItem(pOptions, "PageSize", 9, ctPaperSize));
    // The lookup count stays at 1 because the model's item supplies "A4"; only the set is called
    // again.
    EXPECT_EQ(1, driver.nLookupCalls);
    EXPECT_EQ(2, driver.nSetCalls);
    EXPECT_EQ(std::string("PageSize\0A4\0\0", 13), std::string(driver.pairs, driver.cbPairs));
}

TEST_F(OptionItem, NoKeywordNoCall)
{
    PrepareItems();
    m_options.m_unnamed.insert("Collate");
    LogCapture log;
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 7, ctPaperSize));    // no item
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 10, ctPaperSize));   // no keyword
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 11, ctPaperSize));   // no 8-bit form
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 13, ctPaperSize));   // 256 characters
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 9, ctPaperType));    // no capability
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "Collate", 1, ctNone));          // the driver has no name
    EXPECT_EQ(0u, m_layout->WriteOptItem(nullptr, "PageSize", 9, ctPaperSize));
    EXPECT_TRUE(m_options.m_calls.empty());
    // A missing keyword is not traced as a failure: the option is left out silently, with 0 as the
    // result.
    EXPECT_TRUE(Messages(log).empty());
}

TEST_F(OptionItem, AKeywordOfTheCodePageGoesAsItsBytes)
{
    PrepareItems();
    EXPECT_EQ(1u, m_layout->WriteOptItem(&m_options, "PageSize", 14, ctPaperSize));
    ASSERT_EQ(1u, m_options.m_calls.size());
    // The letter arrives as the single byte E9, as in code page 1252, and not as the two bytes C3
    // A9 of UTF-8.
    EXPECT_EQ("PageSize=Caf\xE9", m_options.m_calls[0]);
}

TEST_F(OptionItem, AFailedSetIsTraced)
{
    PrepareItems();
    m_options.m_failing.insert("PageSize");
    LogCapture log;
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, "PageSize", 9, ctPaperSize));
    // A pair with a ready keyword is traced under the same WriteOptItem name, with its number and
    // not the keyword in the text.
    EXPECT_EQ(0u, m_layout->WriteOptPair(&m_options, "PageSize", "CUSTOMSIZE", 28672, ctPaperSize));
    std::vector<std::wstring> lines = { L"CDevMode::WriteOptItem(PageSize, 9) - SetOptions(PaperSize) failed!",
                                        L"CDevMode::WriteOptItem(PageSize, 28672) - SetOptions(PaperSize) failed!" };
    EXPECT_EQ(lines, Messages(log));
    // The double records a call even when it makes it fail, so both attempts are seen.
    EXPECT_EQ(2u, m_options.m_calls.size());
}

TEST_F(OptionItem, PairsUpTo1024Bytes)
{
    PrepareItems();
    // The 3 stands for the zeros after feature, option and list, the 2 for "ab": 1019 + 2 + 3 is
    // exactly 1024. One more letter in the option gives 1025 and is refused.
    std::string feature(1024 - 3 - 2, 'f');
    LogCapture log;
    EXPECT_EQ(1u, m_layout->WriteOptPair(&m_options, feature.c_str(), "ab", 1, ctNone));
    EXPECT_EQ(0u, m_layout->WriteOptPair(&m_options, feature.c_str(), "abc", 2, ctNone));
    // Here the feature has 1021 characters and the model's "A4" brings the pair to 1026. Pairs
    // that are too long are traced as failed, but the driver is never called.
    EXPECT_EQ(0u, m_layout->WriteOptItem(&m_options, (feature + "ff").c_str(), 9, ctPaperSize));
    EXPECT_EQ(std::vector<std::string>{ feature + "=ab" }, m_options.m_calls);
    std::vector<std::wstring> lines = Messages(log);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"CDevMode::WriteOptItem(" + Utf8ToWide(feature) + L", 2) - SetOptions() failed!", lines[0]);
}

// The plug-ins' document options, call by call.

namespace {

// Capabilities whose items of the given values carry "PPDKEYWORD" <name>_<value>.
std::string KeywordModel()
{
    // The values match the ones PrepareOptions() serves. PaperSize and Duplex have more because
    // later tests change the paper, and a booklet changes the duplex value that is sent. Collate
    // and the banner sheet are left out, so their names have to come from the driver.
    const struct {
        const char* pszName;
        std::vector<unsigned> values;
    } caps[] = {
        { "PaperSize", { 9, 28671, 28672 } }, { "PaperSource", { 2 } },      { "PaperType", { 3 } },
        { "TonerSave", { 1 } },               { "OutputBin", { 4 } },        { "Offset", { 1 } },
        { "FineEdgeTrapping", { 2 } },        { "BookletFinishing", { 1 } }, { "HalftoneScreen", { 3 } },
        { "MultiBinMode", { 2 } },            { "SortOptions", { 1 } },      { "OptionalInnerOutputBin", { 1 } },
        { "PrintDensity", { 3 } },            { "TrueTypeMode", { 2 } },     { "GraphicsMode", { 1 } },
        { "CopySetNumbering", { 2 } },        { "Stapler", { 0 } },          { "StaplePosition", { 5 } },
        { "HolePunching", { 1 } },            { "HolePunchingPosition", { 3 } }, { "Quality", { 600 } },
        { "Duplex", { 0, 1, 2 } },               { "RGBColor", { 1 } },         { "RegionalTable", { 2 } },
        { "CMYKbypass", { 1 } },              { "RGBColorSimulator", { 3 } }, { "TransparencySeparator", { 1 } },
        { "CoverOption", { 1 } },
    };
    std::string text;
    for (const auto& cap : caps) {
        text += std::string("<Capability ID='") + cap.pszName + "' VALUE='TRUE'><Items>";
        // A keyword such as Duplex_2 shows in the recorded calls both which capability was asked
        // and with which value.
        for (unsigned v : cap.values)
            text += "<Item ID='i" + std::to_string(v) + "' VALUE='" + std::to_string(v) + "' PPDKEYWORD='" +
                    cap.pszName + "_" + std::to_string(v) + "'/>";
        text += "</Items></Capability>";
    }
    return Model(text);
}

// Runs the same tests on both plug-in layouts. Mapped lets a test serve the features of the real
// layout, so the recorded calls depend on the blocks given here. PrepareOptions() creates the
// object and must precede Map() and SetBooklet().
template <class TLayout>
class PluginOptions : public DataPrinterTest
{
protected:
    typedef Mapped<TLayout> Object;

    void PrepareOptions()
    {
        Prepare(KeywordModel());
        m_object.reset(new Object(&m_config));
        Bytes paper(72);
        PutU16(paper, 0, 9);
        Map().Serve(ctPaperSize, paper);
        // Features whose block is a single word; those with larger blocks follow below.
        const std::pair<CapabilityType, unsigned> words[] = {
            { ctPaperSource, 2 },     { ctPaperType, 3 },       { ctTonerSave, 1 },        { ctOutputBin, 4 },
            { ctOffset, 1 },          { ctFineEdgeTrapping, 2 }, { ctBookletFinishing, 1 }, { ctHalftoneScreen, 3 },
            { ctMultiBinMode, 2 },    { ctSortOptions, 1 },     { ctOptionalInnerOutputBin, 1 },
            { ctPrintDensity, 3 },    { ctTrueTypeMode, 2 },    { ctGraphicsMode, 1 },     { ctCollate, 1 },
            { ctBannerSheet, 0 },     { ctPassThrough, 1 },     { ctDarkenText, 1 },       { ctHighCoverageMode, 2 },
            { ctSkipBlankPages, 1 },  { ctEcoPrintingPreview, 0 }, { ctEcoPrintingConfirm, 0 },
        };
        for (const auto& word : words)
            Map().Serve(word.first, Word(word.second));
        Map().Serve(ctCopySetNumbering, Pair(1, 2));
        // With 0 in the first word the position 5 is not sent: the lists below expect position 0
        // by the driver's name. The punching pair has 1 first, so its position 3 goes through the
        // model.
        Map().Serve(ctStapler, Pair(0, 5));
        Map().Serve(ctHolePunching, Pair(1, 3));
        Map().Serve(ctColorMode, Pair(1, 1));
        // The 600 is sent twice, as Quality and as Resolution.
        Map().Serve(ctQuality, Pair(600, 1));
        Map().Serve(ctDuplex, Pair(1, 1));
        Bytes layout(30);
        PutU16(layout, 0, 3);   // booklet
        Map().Serve(ctLayoutOptions, layout);
        // The four words show up in the lists as RGB colour 1, regional table 2, CMYK bypass 1
        // (PostScript only) and RGB simulator 3.
        Bytes color(82);
        PutU16(color, 4, 1);
        PutU16(color, 6, 2);
        PutU16(color, 76, 1);
        PutU16(color, 78, 3);
        Map().Serve(ctAdjustmentColorMatching, color);
        Map().Serve(ctTransparencySeparator, Pair(1, 2));
        Bytes cover(80);
        PutU16(cover, 0, 2);   // back cover
        // From here the words are option 1, paper type 3, source 2 and size 9. The lists expect
        // them for the back cover only; the front cover and the front-and-back cover are sent as
        // zeros.
        PutU16(cover, 2, 1);
        PutU16(cover, 4, 3);
        PutU16(cover, 6, 2);
        PutU16(cover, 8, 9);
        Map().Serve(ctCoverPage, cover);
    }

    static Bytes Pair(unsigned a, unsigned b)
    {
        Bytes block(4);
        PutU16(block, 0, a);
        PutU16(block, 2, b);
        return block;
    }

    // The booklet bytes of the OEM block.
    void SetBooklet(bool bPackage, bool bDriver)
    {
        // Writes straight into the OEM block, since these flags are not served as features.
        // bPackage changes nothing for the PCL object, which is why the expectations of the two
        // layouts part.
        BYTE* pOem = reinterpret_cast<BYTE*>(static_cast<CPluginDevMode*>(m_object.get())->m_pOemDev);
        pOem[244] = bDriver ? 1 : 0;
        pOem[245] = 0;
        if (std::is_same<TLayout, CDevModePs>::value)
            pOem[2141] = bPackage ? 1 : 0;
    }

    // The cast holds because PrepareOptions() puts nothing but an Object into m_object.
    Object& Map() { return *static_cast<Object*>(m_object.get()); }

    OwnedDevMode m_object;
    RecordingOptions m_options;
};

// An underscore in the value marks a keyword from the model, a "#" a name looked up in the
// driver's list. The order counts, as the whole vector is compared. Duplex is 2 although the block
// says 1, because the package's booklet flag is set in the tests that use this list.
const std::vector<std::string> kPsCalls = {
    "PaperSize=PaperSize_9",
    "InputSlot=PaperSource_2",
    "MediaType=PaperType_3",
    "JCLEconomode=TonerSave_1",
    "JCLOutputBin=OutputBin_4",
    "VRDOffSet=Offset_1",
    "JCLFineEdge=FineEdgeTrapping_2",
    "JCLBookletFinishing=BookletFinishing_1",
    "JCLScreen=HalftoneScreen_3",
    "JCLOutputMode=MultiBinMode_2",
    "JCLSortOptions=SortOptions_1",
    "OptInnerOutputBin=OptionalInnerOutputBin_1",
    "Collate=Collate#1",
    "JCLBanner=JCLBanner#0",
    "VRDPassthrough=VRDPassthrough#1",
    "JCLDarkenText=JCLDarkenText#1",
    "JCLPaperCurl=JCLPaperCurl#2",
    "JCLSkipBlankPages=JCLSkipBlankPages#1",
    "JCLCopySetNumbering=JCLCopySetNumbering#1",
    "JCLCopySetNumberingPosition=CopySetNumbering_2",
    "StapleLocation=Stapler_0",
    "JCLStaplePosition=JCLStaplePosition#0",
    "JCLPunch=HolePunching_1",
    "JCLPunchPosition=HolePunchingPosition_3",
    "Quality=Quality_600",
    "Resolution=Quality_600",
    "JCLGlossyPrinting=JCLGlossyPrinting#1",
    "Duplex=Duplex_2",
    "VRDReverseDuplex=VRDReverseDuplex#1",
    "%PagePerSheet=2",
    "JCLRGB=RGBColor_1",
    "JCLRegionColor=RegionalTable_2",
    "VRDCMYKBypass=CMYKbypass_1",
    "JCLRGBSimulator=RGBColorSimulator_3",
    "JCLSeparatorsOption=TransparencySeparator_1",
    "JCLSeparatorsSource=PaperSource_2",
    "JCLFrontCoverType=JCLFrontCoverType#0",
    "JCLFrontCoverSource=JCLFrontCoverSource#0",
    "JCLFrontCoverSize=JCLFrontCoverSize#0",
    "JCLFrontCoverOption=JCLFrontCoverOption#0",
    "JCLBackCoverOption=CoverOption_1",
    "JCLBackCoverSize=PaperSize_9",
    "JCLBackCoverSource=PaperSource_2",
    "JCLBackCoverType=PaperType_3",
    "JCLFrontBackCoverType=JCLFrontBackCoverType#0",
    "JCLFrontBackCoverSource=JCLFrontBackCoverSource#0",
    "JCLFrontBackCoverSize=JCLFrontBackCoverSize#0",
    "JCLFrontBackCoverOption=JCLFrontBackCoverOption#0",
};

// Differs from the PostScript list in more than names: print density, TrueType format, graphics
// mode and black optimization are added, while pass-through, paper curl and CMYK bypass are
// missing. The booklet goes out as such and the duplex value stays 1.
const std::vector<std::string> kPclCalls = {
    "PaperSize=PaperSize_9",
    "InputBin=PaperSource_2",
    "MediaType=PaperType_3",
    "Economode=TonerSave_1",
    "OutputBin=OutputBin_4",
    "Offset=Offset_1",
    "FineEdge=FineEdgeTrapping_2",
    "BookletFinishing=BookletFinishing_1",
    "HalftoneScreen=HalftoneScreen_3",
    "OutputMode=MultiBinMode_2",
    "PrintDensity=PrintDensity_3",
    "TrueTypeFormat=TrueTypeMode_2",
    "GraphicsMode=GraphicsMode_1",
    "SortOptions=SortOptions_1",
    "OptInnerOutputBin=OptionalInnerOutputBin_1",
    "Collate=Collate#1",
    "BannerSheet=BannerSheet#0",
    "DarkenText=DarkenText#1",
    "SkipBlankPages=SkipBlankPages#1",
    "CopySetNumbering=CopySetNumbering#1",
    "CopySetNumberingPosition=CopySetNumbering_2",
    "Staple=Stapler_0",
    "StaplePosition=StaplePosition#0",
    "Punch=HolePunching_1",
    "PunchPosition=HolePunchingPosition_3",
    "BlackOptimization=BlackOptimization#1",
    "Quality=Quality_600",
    "Resolution=Quality_600",
    "GlossyPrinting=GlossyPrinting#1",
    "Duplex=Duplex_1",
    "ReverseDuplex=ReverseDuplex#1",
    "%PagePerSheet=Booklet",
    "RGBColor=RGBColor_1",
    "RegionColor=RegionalTable_2",
    "RGBSimulator=RGBColorSimulator_3",
    "TransparencySeparator=TransparencySeparator_1",
    "SeparatorsSource=PaperSource_2",
    "FrontCoverType=FrontCoverType#0",
    "FrontCoverSource=FrontCoverSource#0",
    "FrontCoverSize=FrontCoverSize#0",
    "FrontCoverOption=FrontCoverOption#0",
    "BackCoverOption=CoverOption_1",
    "BackCoverSize=PaperSize_9",
    "BackCoverSource=PaperSource_2",
    "BackCoverType=PaperType_3",
    "FrontandBackCoverType=FrontandBackCoverType#0",
    "FrontandBackCoverSource=FrontandBackCoverSource#0",
    "FrontandBackCoverSize=FrontandBackCoverSize#0",
    "FrontandBackCoverOption=FrontandBackCoverOption#0",
};

typedef ::testing::Types<CDevModePs, CDevModePcl> PluginTypes;
TYPED_TEST_SUITE(PluginOptions, PluginTypes);

} // namespace

TYPED_TEST(PluginOptions, EveryOptionInItsOrder)
{
    this->PrepareOptions();
    this->SetBooklet(true, false);
    LogCapture log;
    EXPECT_EQ(1u, this->m_object->StoreDocumentData(&this->m_options));
    bool bPs = std::is_same<TypeParam, CDevModePs>::value;
    EXPECT_EQ(bPs ? kPsCalls : kPclCalls, this->m_options.m_calls);
    // The base class traces first, so its part runs before the plug-in's own.
    std::vector<std::wstring> lines = { L"CDevMode::StoreDocumentData()",
                                        bPs ? L"CDevModePs::StoreDocumentData()" : L"CDevModePcl::StoreDocumentData()" };
    EXPECT_EQ(lines, Messages(log));
}

TYPED_TEST(PluginOptions, WithoutTheDriversListOnlyTheUsersValues)
{
    this->PrepareOptions();
    this->Map().Serve(ctEcoPrintingPreview, Word(1));
    LogCapture log;
    // Without a list the plug-in part returns 0 and leaves no trace line, yet the preview value is
    // stored, because the base has already done its work.
    EXPECT_EQ(0u, this->m_object->StoreDocumentData(nullptr));
    EXPECT_EQ(std::vector<std::wstring>{ L"CDevMode::StoreDocumentData()" }, Messages(log));
    EXPECT_EQ(1, UserNumber(this->UserKey(), L"EVPDEnable"));
}

TYPED_TEST(PluginOptions, ThePagesPerSheet)
{
    bool bPs = std::is_same<TypeParam, CDevModePs>::value;
    // A package booklet makes PostScript send 2 pages and duplex 2, and it wins over the driver's
    // flag when both are set. The driver's flag alone sends Booklet with duplex 1. PCL goes by the
    // kind alone. The index counts only for kind 1, where 0 to 5 mean 1, 2, 4, 6, 9 and 16 pages;
    // 6 falls back to 1, as do the other kinds.
    const struct {
        unsigned nKind;
        unsigned nIndex;
        bool bPackage;
        bool bDriver;
        const char* pszPages;
        unsigned nDuplex;   // the Duplex value sent (the block says 0)
    } cases[] = {
        { 3, 0, true, false, bPs ? "2" : "Booklet", bPs ? 2u : 0u },
        { 3, 0, false, true, "Booklet", bPs ? 1u : 0u },
        { 1, 0, true, true, bPs ? "2" : "1", bPs ? 2u : 0u },
        { 1, 0, false, false, "1", 0 },
        { 1, 1, false, false, "2", 0 },
        { 1, 2, false, false, "4", 0 },
        { 1, 3, false, false, "6", 0 },
        { 1, 4, false, false, "9", 0 },
        { 1, 5, false, false, "16", 0 },
        { 1, 6, false, false, "1", 0 },
        { 0, 2, false, false, "1", 0 },
        { 2, 2, false, false, "1", 0 },
        { 0xFFFF, 2, false, false, "1", 0 },
    };
    this->PrepareOptions();
    // A duplex block of 0 makes sure that a 1 or 2 in the calls can only come from the booklet.
    this->Map().Serve(ctDuplex, TestFixture::Pair(0, 1));
    for (const auto& c : cases) {
        Bytes layout(30);
        PutU16(layout, 0, c.nKind);
        PutU16(layout, 2, c.nIndex);
        this->Map().Serve(ctLayoutOptions, layout);
        this->SetBooklet(c.bPackage, c.bDriver);
        // The double collects over all rows; without clearing, a match left by an earlier row
        // would hide a failure.
        this->m_options.m_calls.clear();
        this->m_object->StoreDocumentData(&this->m_options);
        const std::vector<std::string>& calls = this->m_options.m_calls;
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), std::string("%PagePerSheet=") + c.pszPages))
            << c.nKind << "/" << c.nIndex;
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "Duplex=Duplex_" + std::to_string(c.nDuplex)))
            << c.nKind << "/" << c.nIndex;
    }
}

TYPED_TEST(PluginOptions, CustomPaperOfThePcl)
{
    bool bPs = std::is_same<TypeParam, CDevModePs>::value;
    this->PrepareOptions();
    // 28672 is the one value the PCL object replaces, although the model has a keyword for it.
    // 28671, just below, still takes the model's keyword, and PostScript does so for both.
    for (unsigned nPaper : { 28671u, 28672u }) {
        Bytes paper(72);
        PutU16(paper, 0, nPaper);
        this->Map().Serve(ctPaperSize, paper);
        this->m_options.m_calls.clear();
        this->m_object->StoreDocumentData(&this->m_options);
        ASSERT_FALSE(this->m_options.m_calls.empty());
        std::string expected = !bPs && nPaper == 28672 ? "PaperSize=CUSTOMSIZE" : "PaperSize=PaperSize_" + std::to_string(nPaper);
        EXPECT_EQ(expected, this->m_options.m_calls[0]);
    }
}

TYPED_TEST(PluginOptions, AFailedSetIsTracedAndTheListGoesOn)
{
    this->PrepareOptions();
    this->SetBooklet(true, false);
    // One option named by the model and one named by the driver: the first trace has the
    // capability in its brackets, the second has none.
    this->m_options.m_failing = { "MediaType", "Collate" };
    LogCapture log;
    EXPECT_EQ(1u, this->m_object->StoreDocumentData(&this->m_options));
    bool bPs = std::is_same<TypeParam, CDevModePs>::value;
    // The full list is expected and the result is still 1: a failed option neither stops the later
    // ones nor changes the return value.
    EXPECT_EQ(bPs ? kPsCalls : kPclCalls, this->m_options.m_calls);
    std::vector<std::wstring> failures;
    // Keeps the failure lines only, as the capture also holds the entry lines of both
    // StoreDocumentData() parts.
    for (const std::wstring& line : Messages(log)) {
        if (line.find(L"failed!") != std::wstring::npos)
            failures.push_back(line);
    }
    std::vector<std::wstring> expected = { L"CDevMode::WriteOptItem(MediaType, 3) - SetOptions(PaperType) failed!",
                                           L"CDevMode::WriteOptItem(Collate, 1) - SetOptions() failed!" };
    EXPECT_EQ(expected, failures);
}

TYPED_TEST(PluginOptions, FeaturesThatDoNotReadAreLeftOut)
{
    this->PrepareOptions();
    this->SetBooklet(false, false);
    // These features now fail to read, which differs from reading 0: no call at all may be made
    // for them.
    for (CapabilityType id : { ctPaperSize, ctPaperType, ctCollate, ctStapler, ctQuality, ctCoverPage })
        this->Map().Lack(id);
    this->m_object->StoreDocumentData(&this->m_options);
    const std::vector<std::string>& calls = this->m_options.m_calls;
    // The "=" limits a match to the option's name, so a keyword such as PaperSize_9 does not
    // count. "Staple" and "Cover" go without it to catch the whole group of options.
    for (const char* psz : { "PaperSize=", "MediaType=", "Collate=", "Staple", "Quality=", "Resolution=", "Glossy",
                             "Cover" }) {
        for (const std::string& call : calls)
            EXPECT_EQ(std::string::npos, call.find(psz)) << call;
    }
    // The list ends with the separators when there is no cover page.
    ASSERT_FALSE(calls.empty());
    bool bPs = std::is_same<TypeParam, CDevModePs>::value;
    EXPECT_EQ(bPs ? "JCLSeparatorsSource=PaperSource_2" : "SeparatorsSource=PaperSource_2", calls.back());
}
