// Texts with placeholders, the text direction, watermarks, custom papers and eco options
// of a configurator prepared from a package of the test's own.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorRecords.h"
#include "foundation/Trace.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Prepares a configurator from files written to a folder of its own and checks the texts,
// watermark records, paper records and eco answers it gives. The XML constants and the version
// file are on disk before the fixture's Config() makes the configurator on first use and takes one
// reference, so a test can still change the files or the language before its first question.
// Registry values written for the fixture's printer take the place of the model's data in the
// tests of user values. The eco tests need no package: they add capabilities to a configurator by
// hand.
const char kModel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Model>
  <Capabilities>
    <Capability ID="Watermark" VALUE="TRUE">
      <Items>
        <Item VALUE="0" FACENAME="Arial Black" SIZE="WM_BIG" ANGLE="WM_DIAG" COLOR="-16711936" FIRSTPAGE="true">Confidential</Item>
        <Item VALUE="1" FACENAME="A face name longer than its field of 32" SIZE="WM_SMALL" ANGLE="WM_FLAT">&lt;ShortDate&gt;</Item>
        <Item VALUE="2">&lt;Other&gt;</Item>
        <Item VALUE="3" FIRSTPAGE="FALSE" FIRSTPAGE2="TRUE">Plain</Item>
      </Items>
    </Capability>
    <Capability ID="Duplex" VALUE="TRUE">
      <Constraints ID="PaperType">@RULES@<Constraint VALUE="3"/></Constraints>
      <Items>
        <Item ID="Long" VALUE="1"><Constraints ID="PaperSize">@RULES@<Constraint VALUE="11"/></Constraints></Item>
        <Item ID="Short" VALUE="2"/>
      </Items>
    </Capability>
    <Capability ID="PaperSize" VALUE="9">
      <Items>
        <Item ID="A4" VALUE="9" WIDTH="2480" HEIGHT="3508" METRIC="TRUE"/>
        <Item ID="Letter" VALUE="1" WIDTH="2550" HEIGHT="3300"/>
        <Item ID="Square" VALUE="20" WIDTH="1000" HEIGHT="1000" METRIC="TRUE"/>
        <Item ID="SquareInch" VALUE="21" WIDTH="1000" HEIGHT="1000" METRIC="FALSE"/>
        <Item ID="A paper whose name is longer than 31" VALUE="22" WIDTH="300" HEIGHT="300"/>
      </Items>
    </Capability>
  </Capabilities>
  <Messages>
    <Message><Id>Support</Id><Value LANG="EN">$Phone$ ($Version$)</Value><Value>generic</Value></Message>
    <Message><Id>A</Id><Value>alpha</Value></Message>
    <Message><Id>B</Id><Value>beta</Value></Message>
    <Message><Id>Other</Id><Value LANG="DT">nur deutsch</Value></Message>
    <Message><Id>Empty</Id><Value>$Blank$!</Value></Message>
  </Messages>
</Model>
)";

// Group G holds the ids that Translation() asks for. Group Watermark does two jobs: it turns the
// text of a model item into its display name, and it turns the SIZE and ANGLE keys into numbers,
// so that item 0 with WM_BIG and WM_DIAG ends up with 72 and 45.
const char kLanguage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Translation RTL="FALSE">
  <Messages ID="G">
    <Message><Id>call</Id><Value>Call $Support$</Value></Message>
    <Message><Id>ab</Id><Value>$A$$B$</Value></Message>
    <Message><Id>lone</Id><Value>Cost: 5$</Value></Message>
    <Message><Id>missing</Id><Value>[$Nowhere$]</Value></Message>
    <Message><Id>twice</Id><Value>$A$ and $A$</Value></Message>
    <Message><Id>other</Id><Value>x$Other$y</Value></Message>
    <Message><Id>blank</Id><Value>$Empty$</Value></Message>
    <Message><Id>shared</Id><Value>$A$B$ $B$</Value></Message>
  </Messages>
  <Messages ID="Watermark">
    <Message><Id>Confidential</Id><Value>Confidential</Value></Message>
    <Message><Id>&lt;ShortDate&gt;</Id><Value>Today ($A$)</Value></Message>
    <Message><Id>&lt;Other&gt;</Id><Value>Something</Value></Message>
    <Message><Id>Plain</Id><Value>Plain</Value></Message>
    <Message><Id>WM_BIG</Id><Value>72</Value></Message>
    <Message><Id>WM_DIAG</Id><Value>45</Value></Message>
    <Message><Id>WM_SMALL</Id><Value>36</Value></Message>
    <Message><Id>WM_FLAT</Id><Value>0</Value></Message>
  </Messages>
</Translation>
)";

// The model with its Duplex rules: many of them, so that a query walking them unlocked
// meets the rebuild of another thread.
std::string ModelXml()
{
    // The values 100 to 159 stay clear of the 3 and 11 that the model lists itself and of the 4
    // that the threads expect to be unrestricted.
    std::string rules;
    for (int i = 100; i < 160; ++i)
        rules += "<Constraint VALUE=\"" + std::to_string(i) + "\"/>";
    std::string model = kModel;
    // Searching from the start again is fine because the inserted rules hold no marker, so the
    // loop ends after the two in the model. The 7 is the length of the marker text.
    for (size_t at = model.find("@RULES@"); at != std::string::npos; at = model.find("@RULES@"))
        model.replace(at, 7, rules);
    return model;
}

// Covers three states of a key: Phone has a value, Blank is there but empty, and a key called
// Version is absent, since that word is only the section name here.
const char kVersion[] = "[Version]\r\nPhone=123\r\nBlank=\r\n";

// Takes the length from the CString instead of stopping at a zero, so a stray zero inside a text
// makes the comparison fail.
std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

// The raw memory of a record, so that a comparison covers unused text units and trailing words as
// well as the named fields.
std::string Bytes(const void* p, size_t cb)
{
    return std::string(static_cast<const char*>(p), cb);
}

// A text field of n UTF-16 units: the text, then zeros.
PackedBytes& Field(PackedBytes& bytes, const std::wstring& text, size_t nUnits)
{
    // A text of nUnits or more fills the field without a closing zero. StoredWatermarksOfTheUser
    // and CustomPaperOfTheUser use this to store unterminated texts.
    for (size_t i = 0; i < nUnits; ++i)
        bytes.U16(i < text.size() ? text[i] : 0);
    return bytes;
}

// The printer name comes from UniqueName, which keeps the registry values of one test apart from
// those of another.
class Texts : public ::testing::Test
{
protected:
    Texts() : m_printer(UniqueName(L"ZepTexts "))
    {
        m_package.Write(L"c.xml", ModelXml());
        m_package.Write(L"en.xml", kLanguage);
        WriteFileBytes(m_package.m_dir.File(L"driver.ver"), kVersion);
    }
    ~Texts() override
    {
        // Gives back the one reference Config() took. A test that made no configurator, or has
        // just reset it, has nothing to release.
        if (m_config)
            m_config->Release();
    }

    // Makes the configurator once and returns the same one afterwards. There is no lock, so a test
    // with threads has to call this before it starts them.
    CConfigurator& Config()
    {
        if (!m_config) {
            m_config = m_package.NewConfigurator(m_printer);
            // Set before AddRef, so the path is in place for any text that gets expanded while the
            // model is being prepared.
            m_config->m_strVerFile = m_package.m_dir.File(L"driver.ver").c_str();
            EXPECT_TRUE(m_config->AddRef());
        }
        return *m_config;
    }
    // The same object seen through its interface, so that calls go the way a client of
    // IConfigurator makes them.
    IConfigurator& Slots() { return Config(); }

    std::wstring Translation(const wchar_t* id, unsigned int cch = 128)
    {
        // The '#' fill tells a buffer that was emptied on purpose from one that was not touched:
        // with a zero fill both would read as an empty text.
        std::vector<wchar_t> buffer(cch + 1, L'#');
        Slots().GetTranslation(buffer.data(), cch, L"G", id);
        return buffer.data();
    }

    // The user's values of the printer: "UI" + capability suffix + middle part + name.
    void SetUserValue(const std::wstring& name, const std::string& bytes)
    {
        // The size stored is that of the bytes passed in, which lets a test write a count or a
        // record of the wrong length.
        RegSetKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer).c_str(), name.c_str(), REG_BINARY,
                        bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    // Declared first and so destroyed last: the configurator goes before the package it was made
    // from.
    PackageFixture m_package;
    std::wstring m_printer;
    std::unique_ptr<CConfigurator> m_config;
};

} // namespace

// Expansion works on two levels. For "call", $Support$ is replaced by the model message Support,
// whose English value is "$Phone$ ($Version$)"; those names are then looked up in the version
// file, giving 123 for Phone and the bare name for Version.
TEST_F(Texts, PlaceholdersFromModelMessagesAndTheVersionFile)
{
    // The "shared" text is read from left to right: $A$ gives alpha, B is plain text, "$ $" is a
    // pair whose name is a blank and vanishes like an unknown message, and then B and a lone "$"
    // are left, hence "alphaBB$".
    const struct
    {
        const wchar_t* pszId;
        const wchar_t* pszText;
    } cases[] = {
        { L"call", L"Call 123 (Version)" },   // a version key missing from the file stays as its name
        { L"ab", L"alphabeta" },
        { L"lone", L"Cost: 5$" },
        { L"missing", L"[]" },                // no model message: the placeholder goes
        { L"twice", L"alpha and alpha" },
        { L"other", L"xy" },                  // a message only in another language
        { L"blank", L"$Blank$!" },            // an empty version value replaces nothing
        { L"shared", L"alphaBB$" },           // a closing "$" opens no pair: "$ $" is the next
        { L"unknown $A$", L"unknown alpha" }, // no translation: the id, expanded
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pszText, Translation(c.pszId)) << WideToUtf8(c.pszId);
}

TEST_F(Texts, MessageWithoutTheLanguageValueTakesTheOneWithout)
{
    // Comes before the first Translation(), so the configurator is made with this language already
    // chosen.
    m_package.SetLanguage(L"DT");
    // Support has a value for EN and one without a language but none for DT, so the one without a
    // language is used.
    EXPECT_EQ(L"Call generic", Translation(L"call"));
    EXPECT_EQ(L"xnur deutschy", Translation(L"other"));
}

TEST_F(Texts, WithoutVersionFileTheKeysStayAsTheirNames)
{
    // The path is cleared after Config() has taken its reference and the answer still changes, so
    // the file is consulted when a text is expanded. A key that cannot be found loses its "$"
    // signs, unlike the empty Blank key, which keeps them.
    Config().m_strVerFile.Empty();
    EXPECT_EQ(L"Call Phone (Version)", Translation(L"call"));
}

TEST_F(Texts, ShortBufferIsLeftEmpty)
{
    const std::wstring whole = L"Call 123 (Version)";
    // The text has 18 characters. A capacity of 19 holds it with its zero; 18 does not, and the
    // result is then empty rather than cut short.
    EXPECT_EQ(whole, Translation(L"call", static_cast<unsigned int>(whole.size()) + 1));
    EXPECT_EQ(L"", Translation(L"call", static_cast<unsigned int>(whole.size())));
    EXPECT_EQ(L"", Translation(L"call", 1));
    // A null buffer has to be accepted quietly; the check is that the call returns.
    Slots().GetTranslation(nullptr, 10, L"G", L"call");
    wchar_t untouched[2] = { L'#', L'\0' };
    Slots().GetTranslation(untouched, 0, L"G", L"call");
    // With a capacity of 0 there is no room even for the closing zero, so the first unit must keep
    // its '#'.
    EXPECT_EQ(L'#', untouched[0]);
}

TEST_F(Texts, TranslateIsAlsoTheItemDisplayName)
{
    // Watermark items carry no ID attribute in the model. Their element text serves as the id, and
    // the name is its translation from group Watermark, with placeholders expanded.
    CCapability* pWatermark = Config().GetCapability(L"Watermark");
    ASSERT_NE(nullptr, pWatermark);
    ASSERT_EQ(4, pWatermark->m_aItems.GetSize());
    EXPECT_EQ(L"<ShortDate>", Text(pWatermark->m_aItems[1]->m_strId));
    EXPECT_EQ(L"Today (alpha)", Text(pWatermark->m_aItems[1]->m_strName));
    CString out;
    // Translate fills the string it is handed and returns that string's address, so a caller can
    // use the call inside an expression.
    EXPECT_EQ(&out, Config().Translate(&out, L"G", L"ab"));
    EXPECT_EQ(L"alphabeta", Text(out));
}

TEST_F(Texts, TextDirection)
{
    EXPECT_FALSE(Slots().IsRightToLeft());
    // The answer is kept in this field: 1 after a left-to-right file and 2 after a right-to-left
    // one.
    EXPECT_EQ(1, Config().m_nTextDirection);
    // The reference is given back before the object goes, as in the fixture's destructor. The next
    // Slots() makes a new configurator, which reads the file written below.
    Config().Release();
    m_config.reset();
    m_package.Write(L"en.xml", "<Translation RTL='true'/>");
    EXPECT_TRUE(Slots().IsRightToLeft());
    EXPECT_EQ(2, Config().m_nTextDirection);
    // Read once per configurator.
    m_package.Write(L"en.xml", "<Translation RTL='FALSE'/>");
    // The file now says FALSE, but the direction kept from the first question still answers.
    EXPECT_TRUE(Slots().IsRightToLeft());
}

// The question takes a display name. It is true for the names whose item has an id in angle
// brackets, so "Something" counts because it belongs to the id <Other>.
TEST_F(Texts, WatermarkPlaceholders)
{
    IConfigurator& slots = Slots();
    EXPECT_TRUE(slots.IsWatermarkPlaceholder(L"Today (alpha)"));
    EXPECT_TRUE(slots.IsWatermarkPlaceholder(L"Something"));
    EXPECT_FALSE(slots.IsWatermarkPlaceholder(L"Confidential"));
    EXPECT_FALSE(slots.IsWatermarkPlaceholder(L"Unknown"));
    EXPECT_FALSE(slots.IsWatermarkPlaceholder(L"<ShortDate>"));   // the id is not the name
    EXPECT_FALSE(slots.IsWatermarkPlaceholder(nullptr));
}

TEST_F(Texts, ShortDateInTheUsersLocaleWithTheProcessLocaleLeftAlone)
{
    IConfigurator& slots = Slots();
    // The process runs in a locale of its own choosing, unlike the user's.
    const char* pszBefore = setlocale(LC_ALL, "German_Germany.1252");
    // setlocale returns null when the system does not have the locale, and the comparison further
    // down would then prove nothing.
    ASSERT_NE(nullptr, pszBefore);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string before = pszBefore;

    // The expected text comes straight from Windows: a null date means today, and the user's
    // locale picks the format whatever the C runtime's locale is.
    wchar_t expected[100] = {};
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, expected, 100), 0);
    unsigned int cch = 0;
    // A null buffer asks for the size needed, closing zero included. The second call then fills a
    // buffer of exactly that size.
    ASSERT_TRUE(slots.GetWatermarkText(L"Today (alpha)", nullptr, &cch));
    std::vector<wchar_t> buffer(cch, L'#');
    ASSERT_TRUE(slots.GetWatermarkText(L"Today (alpha)", buffer.data(), &cch));
    EXPECT_EQ(std::wstring(expected), std::wstring(buffer.data()));
    EXPECT_EQ(wcslen(expected) + 1, cch);

    // A null locale only queries. A switch made inside GetWatermarkText and not undone would show
    // up here.
    EXPECT_EQ(before, std::string(setlocale(LC_ALL, nullptr)));
    // Back to the locale in which a C program starts, so that later tests do not run in the German
    // one.
    setlocale(LC_ALL, "C");
}

TEST_F(Texts, WatermarkTextAndItsSize)
{
    IConfigurator& slots = Slots();
    const struct
    {
        const wchar_t* pszName;
        const wchar_t* pszText;
    } cases[] = {
        { L"Confidential", L"Confidential" },
        { L"Something", L"" },               // a placeholder id that stands for nothing
        { L"Not a watermark", L"Not a watermark" },
    };
    for (const auto& c : cases) {
        unsigned int cch = 0;
        EXPECT_TRUE(slots.GetWatermarkText(c.pszName, nullptr, &cch));
        // The size counts the closing zero: 13 for the 12 letters of "Confidential" and 1 for the
        // empty text.
        EXPECT_EQ(wcslen(c.pszText) + 1, cch);
        wchar_t buffer[64];
        wmemset(buffer, L'#', 64);
        // The first call left the size needed in cch, so the real capacity has to be set again.
        cch = 64;
        EXPECT_TRUE(slots.GetWatermarkText(c.pszName, buffer, &cch));
        EXPECT_EQ(std::wstring(c.pszText), std::wstring(buffer));
    }
    // A buffer too small: emptied, the size needed, false.
    wchar_t small[4];
    wmemset(small, L'#', 4);
    unsigned int cch = 4;
    EXPECT_FALSE(slots.GetWatermarkText(L"Confidential", small, &cch));
    EXPECT_EQ(L'\0', small[0]);
    EXPECT_EQ(13u, cch);
    // A capacity of 0 asks for the size.
    cch = 0;
    // The failed call emptied the buffer, so the mark is put back. Finding it afterwards shows
    // that a size question writes no text, even when a buffer is passed.
    small[0] = L'#';
    EXPECT_TRUE(slots.GetWatermarkText(L"Confidential", small, &cch));
    EXPECT_EQ(13u, cch);
    EXPECT_EQ(L'#', small[0]);
    EXPECT_FALSE(slots.GetWatermarkText(L"Confidential", small, nullptr));
}

TEST_F(Texts, WatermarkFromTheModelByteForByte)
{
    IConfigurator& slots = Slots();
    WatermarkData data;
    // Any byte the call leaves unwritten keeps this pattern and breaks the comparison of the whole
    // record.
    std::memset(&data, 0xA5, sizeof data);
    ASSERT_TRUE(slots.GetWatermarkInfo(0, &data));
    PackedBytes expected;
    // The colour -16711936 of the model is 0xFF00FF00 when seen as 32 unsigned bits. The 1 comes
    // from FIRSTPAGE, whose value is accepted in lower case.
    expected.U16(72).U16(45).U16(1).U16(0).U32(0xFF00FF00u);
    Field(expected, L"Confidential", 257);
    Field(expected, L"Arial Black", 33);
    expected.U16(0);
    EXPECT_EQ(expected.Bytes(), Bytes(&data, sizeof data));

    std::memset(&data, 0xA5, sizeof data);
    ASSERT_TRUE(slots.GetWatermarkInfo(1, &data));
    PackedBytes second;
    // Item 1 has no COLOR and no FIRSTPAGE, and both must come out as zero rather than keep the
    // fill.
    second.U16(36).U16(0).U16(0).U16(0).U32(0);
    Field(second, L"Today (alpha)", 257);
    Field(second, L"A face name longer than its fiel", 33);   // 32 characters and the zero
    second.U16(0);
    EXPECT_EQ(second.Bytes(), Bytes(&data, sizeof data));

    // FIRSTPAGE is the parameter of exactly that name.
    ASSERT_TRUE(slots.GetWatermarkInfo(3, &data));
    // Item 3 also has FIRSTPAGE2 set to TRUE, so a search that compared only the beginning of the
    // name could find a 1.
    EXPECT_EQ(0, data.bFirstPageOnly);
    // The model's four items have the indexes 0 to 3, which makes 4 the first one past the end.
    EXPECT_FALSE(slots.GetWatermarkInfo(4, &data));
    EXPECT_FALSE(slots.GetWatermarkInfo(-1, &data));
    EXPECT_FALSE(slots.GetWatermarkInfo(0, nullptr));
}

TEST_F(Texts, StoredWatermarksOfTheUser)
{
    IConfigurator& slots = Slots();
    SetUserValue(L"UIWMCount", PackedBytes().U32(2).Bytes());
    // A record whose texts run to the end of their fields.
    PackedBytes stored;
    // Values with their top bit set show that the numbers come through unchanged, without a sign
    // or range correction.
    stored.U16(0x8123).U16(0x8001).U16(1).U16(0xFFFF).U32(0x89ABCDEFu);
    Field(stored, std::wstring(257, L'T'), 257);
    Field(stored, std::wstring(33, L'F'), 33);
    stored.U16(0xBEEF);
    // 12 bytes of numbers, 514 of text, 66 of face name and 2 at the end make 594, the size a
    // stored record must have.
    ASSERT_EQ(594u, stored.Bytes().size());
    // Stored records are numbered from 1, so this one answers index 0 and UIWMData2 belongs to
    // index 1.
    SetUserValue(L"UIWMData1", stored.Bytes());
    SetUserValue(L"UIWMData2", std::string(100, 'x'));   // not a record

    WatermarkData data;
    ASSERT_TRUE(slots.GetWatermarkInfo(0, &data));
    PackedBytes expected;
    expected.U16(0x8123).U16(0x8001).U16(1).U16(0xFFFF).U32(0x89ABCDEFu);
    // The last unit of each text field has to become the closing zero, which leaves 256 of the 257
    // and 32 of the 33 stored characters.
    Field(expected, std::wstring(256, L'T'), 257);
    Field(expected, std::wstring(32, L'F'), 33);
    expected.U16(0xBEEF);
    EXPECT_EQ(expected.Bytes(), Bytes(&data, sizeof data));

    std::memset(&data, 0xA5, sizeof data);
    // The count covers index 1, but its value has 100 bytes instead of 594, and the model's item 1
    // does not step in for it.
    EXPECT_FALSE(slots.GetWatermarkInfo(1, &data));
    // The user's count decides, without the model's four.
    EXPECT_FALSE(slots.GetWatermarkInfo(2, &data));
    EXPECT_FALSE(slots.GetWatermarkInfo(3, &data));

    // A count that is not 4 bytes is no count: the model answers.
    SetUserValue(L"UIWMCount", PackedBytes().U16(2).Bytes());
    ASSERT_TRUE(slots.GetWatermarkInfo(3, &data));
    EXPECT_EQ(std::wstring(L"Plain"), std::wstring(data.szText));
}

// The record of index i is named with i + 1: the last index of an int has no record,
// whatever count the user's value claims.
TEST_F(Texts, TopIndexHasNoStoredRecord)
{
    IConfigurator& slots = Slots();
    // Read as an unsigned number this count includes index 0x7FFFFFFF, so comparing with the count
    // alone would let the index through to the step that adds 1.
    SetUserValue(L"UIWMCount", PackedBytes().U32(0xFFFFFFFFu).Bytes());
    PackedBytes stored;
    stored.U16(1).U16(2).U16(0).U16(0).U32(3);
    Field(stored, L"Unnamed", 257);
    Field(stored, L"", 33);
    stored.U16(0);
    SetUserValue(L"UIWMData", stored.Bytes());   // a value without an index

    WatermarkData data;
    std::memset(&data, 0xA5, sizeof data);
    EXPECT_FALSE(slots.GetWatermarkInfo(0x7FFFFFFF, &data));
    // The untouched fill shows that the refusal copied nothing; the value without an index would
    // have put a 1 here.
    EXPECT_EQ(0xA5A5u, data.nTextSize);
}

TEST_F(Texts, CustomPaperFromTheModelByteForByte)
{
    IConfigurator& slots = Slots();
    // The model's sizes convert at 300 units to the inch, or 254 tenths of a millimetre. A width
    // of 2480 gives 2099.7 and so 2100. A size of 1000 gives 847, which METRIC set to TRUE rounds
    // on to 850, while Letter and SquareInch keep their tenths.
    const struct
    {
        unsigned short nValue;
        unsigned short nWidth, nLength;
        const wchar_t* pszName;
    } cases[] = {
        { 9, 2100, 2970, L"A4" },
        { 1, 2159, 2794, L"Letter" },
        { 20, 850, 850, L"Square" },       // 847 tenths, to whole millimetres
        { 21, 847, 847, L"SquareInch" },
        { 22, 254, 254, L"" },             // a name that does not fit is left out
    };
    for (const auto& c : cases) {
        CustomPaperData data;
        std::memset(&data, 0xA5, sizeof data);
        // This field is the question: the call finds the paper by it and fills in the rest.
        data.nPaperValue = c.nValue;
        ASSERT_TRUE(slots.GetCustomPaperSize(&data)) << c.nValue;
        PackedBytes expected;
        // The record holds the length before the width, which A4 with 2970 and 2100 would reveal
        // if they were swapped.
        expected.U16(c.nValue).U16(c.nLength).U16(c.nWidth);
        Field(expected, c.pszName, 32);
        // The last word is not written for a paper of the model, so the fill stays; a user's
        // record brings its own word along.
        expected.U16(0xA5A5);
        EXPECT_EQ(expected.Bytes(), Bytes(&data, sizeof data)) << c.nValue;
    }
    CustomPaperData data;
    std::memset(&data, 0xA5, sizeof data);
    data.nPaperValue = 77;
    // A copy taken before the call, to show that an unknown paper value leaves the whole record as
    // it was.
    CustomPaperData before = data;
    EXPECT_FALSE(slots.GetCustomPaperSize(&data));
    EXPECT_EQ(Bytes(&before, sizeof before), Bytes(&data, sizeof data));
    EXPECT_FALSE(slots.GetCustomPaperSize(nullptr));
}

TEST_F(Texts, CustomPaperOfTheUser)
{
    IConfigurator& slots = Slots();
    PackedBytes stored;
    stored.U16(0x7003).U16(0x8765).U16(0x8432);
    Field(stored, std::wstring(32, L'N'), 32);
    stored.U16(0xCAFE);
    // The number in the value's name is the distance of the paper value from 0x7000, so 0x7003 is
    // looked up as number 3.
    SetUserValue(L"UIPaperSizeCustomData3", stored.Bytes());
    // A paper record has 72 bytes: 6 of numbers, 64 of name and 2 at the end. These 70 are too
    // few.
    SetUserValue(L"UIPaperSizeCustomData4", std::string(70, 'x'));

    CustomPaperData data;
    std::memset(&data, 0, sizeof data);
    data.nPaperValue = 0x7003;
    ASSERT_TRUE(slots.GetCustomPaperSize(&data));
    PackedBytes expected;
    expected.U16(0x7003).U16(0x8765).U16(0x8432);
    Field(expected, std::wstring(31, L'N'), 32);
    expected.U16(0xCAFE);
    EXPECT_EQ(expected.Bytes(), Bytes(&data, sizeof data));

    // 0x7004 has a stored value of the wrong length and 0x7005 has none; both are refused.
    for (unsigned short nValue : { 0x7004, 0x7005 }) {
        std::memset(&data, 0, sizeof data);
        data.nPaperValue = nValue;
        EXPECT_FALSE(slots.GetCustomPaperSize(&data)) << nValue;
    }
}

TEST_F(Texts, SeveralThreadsTranslateAtOnce)
{
    CConfigurator& config = Config();
    std::vector<std::thread> threads;
    // One element per thread, so the counters need no lock. They are read only after the threads
    // have been joined.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                wchar_t buffer[64] = {};
                config.GetTranslation(buffer, 64, L"G", t % 2 ? L"call" : L"twice");
                if (std::wstring(buffer) != (t % 2 ? L"Call 123 (Version)" : L"alpha and alpha"))
                    ++failures[t];
                WatermarkData data;
                if (!config.GetWatermarkInfo(0, &data) || data.nTextSize != 72)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(6, 0), failures);
}

// Threads ask while another one's AddRef keeps rebuilding the capabilities (the language
// flips between two): every answer is whole, none reads a capability that went away.
TEST_F(Texts, AnswersWhileAnotherThreadRebuildsTheModel)
{
    CConfigurator& config = Config();
    std::atomic<bool> bStop(false);
    std::vector<std::thread> threads;
    const int kThreads = 10;
    std::vector<int> failures(kThreads, 0);
    // The first six ask for texts and items; the others only the restriction queries,
    // which walk the rules of capabilities and items the rebuild deletes.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!bStop) {
                if (t >= 6) {
                    // The generated rules start at 100, so the answers for 3 and 4 depend on the
                    // one rule after them. That makes the query pass the whole long list.
                    if (!config.IsRestrictedStr(L"Duplex", L"PaperType", L"3", nullptr) ||
                        config.IsRestrictedStr(L"Duplex", L"PaperType", L"4", nullptr))
                        ++failures[t];
                    if (!config.HasConstraintsOn(L"Duplex", L"PaperType") || config.HasConstraintsOn(L"Duplex", L"Lang"))
                        ++failures[t];
                    if (!config.ItemHasConstraintsOnStr(L"Duplex", L"1", L"PaperSize") ||
                        config.ItemHasConstraintsOnStr(L"Duplex", L"2", L"PaperSize"))
                        ++failures[t];
                    unsigned short nOption = 0;
                    // The capability is only compared with null: a rebuild may delete it as soon
                    // as the call has returned. Option 1 is Short, whose value is 2.
                    if (config.GetEnabledCapability(ctDuplex) == nullptr ||
                        !config.GetValueOfOption(ctDuplex, 1, &nOption) || nOption != 2)
                        ++failures[t];
                    continue;
                }
                WatermarkData data;
                if (!config.GetWatermarkInfo(0, &data) || std::wstring(data.szText) != L"Confidential")
                    ++failures[t];
                CustomPaperData paper = {};
                paper.nPaperValue = 9;
                if (!config.GetCustomPaperSize(&paper) || paper.nWidth != 2100)
                    ++failures[t];
                // "Plain" has 5 characters, so the size with its zero is 6.
                unsigned int cch = 0;
                if (!config.IsWatermarkPlaceholder(L"Today (alpha)") ||
                    !config.GetWatermarkText(L"Plain", nullptr, &cch) || cch != 6)
                    ++failures[t];
                // The item's address is compared with null and not followed, for the same reason
                // as the capability's above.
                if (config.GetOptionIndex(ctWatermark, 3) != 3 || config.FindItemById(ctPaperSize, L"VALUE=%d", 1) == nullptr)
                    ++failures[t];
                wchar_t szId[16] = {};
                config.GetItemIdByValue(szId, 16, L"PaperSize", 20);
                if (std::wstring(szId) != L"Square")
                    ++failures[t];
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        // The texts asked for above have no value tied to a language, so the expected answers hold
        // on both sides of a flip.
        m_package.SetLanguage(i % 2 == 0 ? L"DT" : L"EN");
        // The reference from Config() is still held, so this pair does not bring the count down to
        // zero.
        config.AddRef();
        config.Release();
    }
    // Has to come before the joins, since the threads loop until they see it.
    bStop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
}

namespace {

// A feature in its smallest form: an id and the VALUE parameter that says whether it is switched
// on.
CCapability* Cap(const wchar_t* id, const wchar_t* value)
{
    CCapability* p = new CCapability(id);
    p->Add(new CParameter(L"VALUE", value));
    return p;
}

// Returns the capability it was given, so a call can be nested in AddCapability. It can also be
// called again on the same capability to add more items.
CCapability* WithItems(CCapability* p, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items)
{
    for (const auto& item : items) {
        CCapabilityItem* pItem = new CCapabilityItem(item.first);
        pItem->Add(new CParameter(L"VALUE", item.second));
        p->AddItem(pItem);
    }
    return p;
}

} // namespace

TEST(EcoOptions, WhichFeaturesBelongToTheEcoSettings)
{
    TempDir dir;
    // No AddRef is made, so the configurator works with just the capabilities added below.
    CConfigurator config(dir.File(L"zeco").c_str());
    // This is the suffix that makes Quality_EN the variant preferred to the plain Quality item,
    // whose value of 0 would give the opposite answer.
    config.m_strLanguage = L"EN";
    config.AddCapability(WithItems(Cap(L"EcoOptions", L"TRUE"), { { L"Duplex", L"1" },
                                                                  { L"TonerSave", L"TRUE" },
                                                                  { L"ColorMode", L"0" },
                                                                  { L"Quality_EN", L"1" },
                                                                  { L"Quality", L"0" },
                                                                  { L"Stapler", L"1" },
                                                                  { L"Booklet", L"FALSE" },
                                                                  { L"Nup", L"TRUE" } }));
    for (const wchar_t* id : { L"Duplex", L"TonerSave", L"ColorMode", L"Quality", L"PaperSize", L"LayoutOptions" })
        config.AddCapability(Cap(id, L"TRUE"));
    config.AddCapability(Cap(L"Stapler", L"FALSE"));
    IConfigurator& slots = config;

    const struct
    {
        CapabilityType id;
        bool bEco;
    } cases[] = {
        { ctDuplex, true },
        { ctTonerSave, true },       // the value TRUE counts as 1
        { ctColorMode, false },      // value 0
        { ctQuality, true },         // the language variant of the item first
        { ctStapler, false },        // the feature is not switched on
        { ctPaperSize, false },      // no eco item
        { ctLayoutOptions, true },   // Booklet FALSE, Nup TRUE
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bEco, slots.IsEcoOption(c.id)) << GetCapabilityName(c.id).GetString();
}

TEST(EcoOptions, LayoutByBookletOrPagesPerSheet)
{
    // The two layout items are compared with the text TRUE itself, so "true" and "1" do not count
    // here, although an item value of 1 is enough for a feature such as Duplex.
    const struct
    {
        const wchar_t* pszBooklet;   // null: no item
        const wchar_t* pszNup;
        const wchar_t* pszLayout;
        const wchar_t* pszEco;
        bool bEco;
    } cases[] = {
        { L"TRUE", nullptr, L"TRUE", L"TRUE", true },
        { L"FALSE", L"TRUE", L"TRUE", L"TRUE", true },
        { nullptr, L"TRUE", L"TRUE", L"TRUE", true },
        { L"FALSE", L"FALSE", L"TRUE", L"TRUE", false },
        { L"true", L"1", L"TRUE", L"TRUE", false },    // exactly the text TRUE
        { L"TRUE", L"TRUE", L"FALSE", L"TRUE", false },   // layout not switched on
        { L"TRUE", L"TRUE", L"TRUE", L"FALSE", false },   // eco options not switched on
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A new configurator for each case, so that no item of an earlier case can answer.
        CConfigurator config(dir.File(L"zeco").c_str());
        config.m_strLanguage = L"EN";
        CCapability* pEco = Cap(L"EcoOptions", c.pszEco);
        if (c.pszBooklet != nullptr)
            WithItems(pEco, { { L"Booklet", c.pszBooklet } });
        if (c.pszNup != nullptr)
            WithItems(pEco, { { L"Nup", c.pszNup } });
        config.AddCapability(pEco);
        config.AddCapability(Cap(L"LayoutOptions", c.pszLayout));
        IConfigurator& slots = config;
        EXPECT_EQ(c.bEco, slots.IsEcoOption(ctLayoutOptions))
            << (c.pszBooklet ? WideToUtf8(c.pszBooklet) : "-") << " " << (c.pszNup ? WideToUtf8(c.pszNup) : "-")
            << " " << WideToUtf8(c.pszLayout) << " " << WideToUtf8(c.pszEco);
    }
}
