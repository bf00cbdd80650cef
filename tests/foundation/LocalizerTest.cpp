#include "foundation/Localizer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class LocalizerTest : public ::testing::Test
{
protected:
    ComScope m_com;
    TempDir m_dir;

    std::wstring Language(const std::string& xml)
    {
        std::wstring path = m_dir.File(L"qenraen.xml");
        WriteFileBytes(path, xml);
        return path;
    }
};

const char kTranslation[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Translation RTL=\"no\">\n"
    " <Messages ID=\"Common\">\n"
    "  <Message><Id>IDS_BOTH</Id><Value>from common</Value></Message>\n"
    "  <Message><Id>IDS_COMMON</Id><Value>only common</Value></Message>\n"
    " </Messages>\n"
    " <Messages ID=\"Duplex\">\n"
    "  <Message><Id>IDS_BOTH</Id><Value>from group</Value></Message>\n"
    "  <Message><Id>IDS_LINES</Id><Value>first line\nsecond line</Value></Message>\n"
    "  <Message><Id>IDS_PCT</Id><Value>100% sure</Value></Message>\n"
    " </Messages>\n"
    "</Translation>\n";

} // namespace

TEST_F(LocalizerTest, TranslateFallsBackFromGroupToCommonToId)
{
    CLocalizer loc;
    std::wstring path = Language(kTranslation);
    loc.m_document.SetFilePath(path.c_str());
    struct Row
    {
        const wchar_t* group;
        const wchar_t* id;
        const wchar_t* text;
    };
    const Row rows[] = {
        { L"Duplex", L"IDS_BOTH", L"from group" },
        { L"Duplex", L"IDS_COMMON", L"only common" },
        { L"Other", L"IDS_BOTH", L"from common" },
        { L"Duplex", L"IDS_LINES", L"first line" },
        { L"Duplex", L"IDS_PCT", L"100% sure" },
        { L"Duplex", L"IDS_MISSING", L"IDS_MISSING" },
        { L"Duplex", L"IDS_O'BRIEN", L"IDS_O'BRIEN" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(CString(r.text), loc.Translate(r.group, r.id)) << WideToUtf8(r.id);
}

TEST_F(LocalizerTest, UnknownIdWritesOneErrorLineShownLiterally)
{
    CLocalizer loc;
    std::wstring path = Language(kTranslation);
    loc.m_document.SetFilePath(path.c_str());
    LogCapture cap;
    EXPECT_EQ(CString(L"IDS_%s%d"), loc.Translate(L"G%n", L"IDS_%s%d"));
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"CLocalizer::Translate(): ERROR: G%n -> IDS_%s%d", lines[0]);
}

TEST_F(LocalizerTest, TextDirection)
{
    struct Row
    {
        const char* root;
        int expected;
    };
    const Row rows[] = {
        { "<Translation RTL=\"true\"/>", 2 },
        { "<Translation RTL=\"TRUE\"/>", 2 },
        { "<Translation RTL=\"FALSE\"/>", 1 },
        { "<Translation RTL=\"no\"/>", 1 },
        { "<Translation/>", 0 },
        { "<Translation RTL=\"\"/>", 0 },
    };
    for (const Row& r : rows) {
        CLocalizer loc;
        std::wstring path = Language(r.root);
        loc.m_document.SetFilePath(path.c_str());
        int dir = 0;
        loc.Load(&dir);
        EXPECT_EQ(r.expected, dir) << r.root;
        // A known direction is kept; an unknown one is read again next time.
        int known = 1;
        loc.Load(&known);
        EXPECT_EQ(1, known);
    }
}

TEST_F(LocalizerTest, MissingFileGivesIdsAndUnknownDirection)
{
    CLocalizer loc;
    std::wstring path = m_dir.File(L"absent.xml");
    loc.m_document.SetFilePath(path.c_str());
    int dir = 0;
    loc.Load(&dir);
    EXPECT_EQ(0, dir);
    EXPECT_EQ(CString(L"IDS_X"), loc.Translate(L"IDS_X", L"IDS_X"));
    // The file appears: the next question reads it.
    WriteFileBytes(path, "<Translation RTL=\"TRUE\"/>");
    loc.Load(&dir);
    EXPECT_EQ(2, dir);
}

#include "model/Capability.h"
#include "model/Parameter.h"

#include <cstring>

namespace {

CCapabilityItem* PaperItem(const wchar_t* id, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params)
{
    CCapabilityItem* item = new CCapabilityItem(CString(id), CString(L"name"));
    for (auto& p : params)
        item->Add(new CParameter(CString(p.first), CString(p.second)));
    return item;
}

} // namespace

TEST(PrintableArea, DefaultsAndFallbacks)
{
    struct Case
    {
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params;
        short expect[8];
        const wchar_t* command;
    };
    const Case cases[] = {
        { {}, { 50, 50, 50, 50, 0, 0, 0, 0 }, L"A4" },
        { { { L"LEFT", L"30" } }, { 30, 50, 30, 50, 0, 0, 0, 0 }, L"A4" },
        { { { L"LEFT", L"30" }, { L"TOP", L"-5" }, { L"RIGHT", L"40" }, { L"BOTTOM", L"41" }, { L"STARTPOSX", L"7" },
            { L"STARTPOSY", L"8" }, { L"WIDTH", L"2100" }, { L"HEIGHT", L"2970" }, { L"PCLCOMMAND", L"\x1b&l26A" } },
          { 30, -5, 40, 41, 7, 8, 2100, 2970 },
          L"\x1b&l26A" },
        // An empty command falls back to the id; "left" in small letters is not LEFT.
        { { { L"PCLCOMMAND", L"" }, { L"left", L"1" } }, { 50, 50, 50, 50, 0, 0, 0, 0 }, L"A4" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCapabilityItem> item(PaperItem(L"A4", c.params));
        PaperData data;
        memset(&data, 0xCC, sizeof data);
        ASSERT_EQ(1, ReadPrintableArea(item.get(), &data));
        const short got[8] = { data.nLeft, data.nTop, data.nRight, data.nBottom,
                               data.nStartX, data.nStartY, data.nWidth, data.nHeight };
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.expect[i], got[i]) << i;
        EXPECT_EQ(std::wstring(c.command), std::wstring(data.szCommand));
    }
}

TEST(PrintableArea, RecordLayoutAndLongCommand)
{
    std::wstring longCommand(40, L'c');
    std::unique_ptr<CCapabilityItem> item(PaperItem(L"Letter", { { L"PCLCOMMAND", longCommand.c_str() }, { L"WIDTH", L"258" } }));
    unsigned char bytes[82];
    memset(bytes, 0xAB, sizeof bytes);
    PaperData* data = reinterpret_cast<PaperData*>(bytes + 1);
    ASSERT_EQ(1, ReadPrintableArea(item.get(), data));
    EXPECT_EQ(0xAB, bytes[0]);
    EXPECT_EQ(0xAB, bytes[81]);   // nothing written past the 80 bytes
    EXPECT_EQ(0x32, bytes[1]);    // left 50, little-endian at offset 0
    EXPECT_EQ(0x00, bytes[2]);
    EXPECT_EQ(0x02, bytes[1 + 12]);   // width 258 = 0x0102 at offset 12
    EXPECT_EQ(0x01, bytes[1 + 13]);
    EXPECT_EQ(std::wstring(31, L'c'), std::wstring(data->szCommand));
    EXPECT_EQ(0, ReadPrintableArea(nullptr, data));
    EXPECT_EQ(0, ReadPrintableArea(item.get(), nullptr));
}
