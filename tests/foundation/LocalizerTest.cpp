/*
 * Checks how a CLocalizer looks up texts and the text direction in a translation file. Each test
 * points the localizer's document at a file in a temporary folder and then calls Translate or
 * Load. Translate needs no Load before it: the document is read when a question comes. A lookup
 * that finds nothing gives the id back, and an unknown direction stays 0.
 */
#include "foundation/Localizer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class LocalizerTest : public ::testing::Test
{
protected:
    // A fixture member outlives the localizers, which are local to the test bodies.
    ComScope m_com;
    TempDir m_dir;

    // Writes to the same name each time, so a later call in a test replaces the earlier file.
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
    // The group wins over Common, and Common over the bare id. A text of several lines is cut at
    // the first line end. An apostrophe, which would end a quoted string in a query, still just
    // leads to the id.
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
    // Started after the setup, so that only the lines of Translate are counted.
    LogCapture cap;
    // Group and id hold printf conversions. Used as a format they would ask for arguments nobody
    // passed, so they must come out as they stand.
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
    // 2 stands for right to left, 1 for left to right and 0 for unknown. Case does not matter,
    // "no" counts like FALSE, and an empty attribute counts like a missing one.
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
        // The value passed in decides: with 1 the file's answer is not taken, which shows in the
        // rows that would give 2 or 0.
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
    // The same localizer is asked again with dir still 0, so the earlier failure to load must not
    // have been remembered.
    loc.Load(&dir);
    EXPECT_EQ(2, dir);
}
