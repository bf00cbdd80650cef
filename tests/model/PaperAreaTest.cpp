/*
 * Checks how ReadPrintableArea fills a PaperData record from the parameters of a paper item. The
 * first test goes through defaults and fallbacks; the second looks at the raw bytes for field
 * offsets, the cut of a long command and writes outside the record.
 */
#include "model/PaperArea.h"

#include "model/Capability.h"
#include "model/Parameter.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstring>

namespace {

// The caller owns the returned item; the parameters belong to the item.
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
    // Margins default to 50 and positions and sizes to 0, but a missing RIGHT takes over LEFT:
    // LEFT 30 alone gives 30 on both sides.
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
        // A pattern other than zero, so that a field left unwritten cannot pass for a default of
        // 0.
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
    // One guard byte on either side of the 80-byte record, which also puts the record at an odd
    // address.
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
    // Eight shorts take 16 bytes, leaving 64 for the command: 32 units, of which the last is the
    // terminator. So 31 of the 40 characters remain.
    EXPECT_EQ(std::wstring(31, L'c'), std::wstring(data->szCommand));
    EXPECT_EQ(0, ReadPrintableArea(nullptr, data));
    EXPECT_EQ(0, ReadPrintableArea(item.get(), nullptr));
}
