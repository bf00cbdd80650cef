// The comparison dump of the public DEVMODE fields: the line of each kind of field, the
// order of the fields, and the room rules of a short buffer.
#include "DevDataSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The kind settles how a field is read and which lines a difference gives. A text field can give
// two, one for the text and one for the bytes; a number gives one, with the 16-bit kinds differing
// in how they widen.
enum Kind
{
    kText,
    kU16,
    kI16,
    // Printed through %d as well as %x, so a value with the top bit set shows as negative.
    kU32,
};

// Offsets are in bytes from the start of the record, and the table's order is the order the dump
// is expected to follow.
struct Field
{
    const wchar_t* pszName;
    size_t offset;
    Kind kind;
};

// The public part as the spooler lays it out.
const Field kFields[] = {
    { L"DEVMODE::dmDeviceName", 0, kText },       { L"DEVMODE::dmSpecVersion", 64, kU16 },
    { L"DEVMODE::dmDriverVersion", 66, kU16 },    { L"DEVMODE::dmSize", 68, kU16 },
    { L"DEVMODE::dmDriverExtra", 70, kU16 },      { L"DEVMODE::dmFields", 72, kU32 },
    { L"DEVMODE::dmOrientation", 76, kI16 },      { L"DEVMODE::dmPaperSize", 78, kI16 },
    { L"DEVMODE::dmPaperLength", 80, kI16 },      { L"DEVMODE::dmPaperWidth", 82, kI16 },
    { L"DEVMODE::dmScale", 84, kI16 },            { L"DEVMODE::dmCopies", 86, kI16 },
    { L"DEVMODE::dmDefaultSource", 88, kI16 },    { L"DEVMODE::dmPrintQuality", 90, kI16 },
    { L"DEVMODE::dmColor", 92, kI16 },            { L"DEVMODE::dmDuplex", 94, kI16 },
    { L"DEVMODE::dmYResolution", 96, kI16 },      { L"DEVMODE::dmTTOption", 98, kI16 },
    { L"DEVMODE::dmCollate", 100, kI16 },         { L"DEVMODE::dmFormName", 102, kText },
    { L"DEVMODE::dmLogPixels", 166, kU16 },       { L"DEVMODE::dmBitsPerPel", 168, kU32 },
    { L"DEVMODE::dmPelsWidth", 172, kU32 },       { L"DEVMODE::dmPelsHeight", 176, kU32 },
    { L"DEVMODE::dmNup", 180, kU32 },             { L"DEVMODE::dmDisplayFrequency", 184, kU32 },
    { L"DEVMODE::dmICMMethod", 188, kU32 },       { L"DEVMODE::dmICMIntent", 192, kU32 },
    { L"DEVMODE::dmMediaType", 196, kU32 },       { L"DEVMODE::dmDitherType", 200, kU32 },
    { L"DEVMODE::dmReserved1", 204, kU32 },       { L"DEVMODE::dmReserved2", 208, kU32 },
    { L"DEVMODE::dmPanningWidth", 212, kU32 },    { L"DEVMODE::dmPanningHeight", 216, kU32 },
};

// Each test starts from two equal public parts, changes one or both, and compares the dump text.
// Values from m_other stand left of the arrow and the layout's own values right of it.
class Dump : public ::testing::Test
{
protected:
    Dump() : m_layout(&m_config) { m_other = Own(); }

    Bytes Own() const
    {
        // 220 is the end of the last field in kFields, offset 216 plus four bytes.
        Bytes b(220);
        std::memcpy(b.data(), m_layout.m_pDevMode, 220);
        return b;
    }
    void SetOwn(size_t offset, const Bytes& bytes)
    {
        std::memcpy(reinterpret_cast<BYTE*>(m_layout.m_pDevMode) + offset, bytes.data(), bytes.size());
    }

    // The dump into a buffer of cch characters filled with '#', and its result.
    std::wstring Run(unsigned cch, unsigned* pResult = nullptr)
    {
        // Eight characters beyond the room keep their '#' unless the dump writes past cch, which
        // the loop below detects.
        std::wstring buffer(cch + 8, L'#');
        unsigned n = m_layout.DumpDifferences(AsDevMode(m_other), &buffer[0], cch);
        if (pResult != nullptr)
            *pResult = n;
        size_t end = buffer.find(L'\0');
        EXPECT_NE(std::wstring::npos, end) << "no terminator";
        EXPECT_LT(end, std::max<size_t>(cch, 1)) << "past the room";
        for (size_t i = cch; i < buffer.size(); ++i)
            EXPECT_EQ(L'#', buffer[i]) << "written past cchOut at " << i;
        // The result counts the characters before the terminator, not the terminator itself.
        EXPECT_EQ(end, n);
        return buffer.substr(0, end);
    }

    // Declared before m_layout because members are constructed in this order and the layout is
    // given this object's address.
    FakeConfigurator m_config;
    TestLayout m_layout;
    Bytes m_other;
};

} // namespace

TEST_F(Dump, EqualRecordsGiveNothing)
{
    unsigned n = 99;
    EXPECT_EQ(L"", Run(4096, &n));
    EXPECT_EQ(0u, n);
}

TEST_F(Dump, OneNumberLine)
{
    PutU16(m_other, 86, 1);
    Bytes copies(2);
    PutU16(copies, 0, 2);
    SetOwn(86, copies);
    unsigned n = 0;
    EXPECT_EQ(L"DEVMODE::dmCopies: 1 (0x1) -> 2 (0x2)\n", Run(200, &n));
    EXPECT_EQ(38u, n);
}

TEST_F(Dump, ValuesWidenedByTheirSign)
{
    // Signed 16-bit fields extend their sign, so 0x8000 prints as -32768 (0xffff8000); unsigned
    // ones fill with zeros, so 0x8001 prints as 32769 (0x8001).
    const struct {
        size_t offset;
        unsigned nOther;
        const wchar_t* pszLine;
    } cases[] = {
        { 76, 0xFFFF, L"DEVMODE::dmOrientation: -1 (0xffffffff) -> 0 (0x0)\n" },
        { 78, 0x8000, L"DEVMODE::dmPaperSize: -32768 (0xffff8000) -> 0 (0x0)\n" },
        { 64, 0xFFFF, L"DEVMODE::dmSpecVersion: 65535 (0xffff) -> 0 (0x0)\n" },
        { 166, 0x8001, L"DEVMODE::dmLogPixels: 32769 (0x8001) -> 0 (0x0)\n" },
        { 72, 0x4D534654, L"DEVMODE::dmFields: 1297303124 (0x4d534654) -> 0 (0x0)\n" },
        { 216, 0xFFFFFFFE, L"DEVMODE::dmPanningHeight: -2 (0xfffffffe) -> 0 (0x0)\n" },
    };
    for (const auto& c : cases) {
        // Starting again from the own record drops the previous case's change, so one line is
        // expected per case.
        m_other = Own();
        // These two offsets are the 32-bit fields among the cases; a 16-bit write could not hold
        // their values.
        if (c.offset == 72 || c.offset == 216)
            PutU32(m_other, c.offset, c.nOther);
        else
            PutU16(m_other, c.offset, c.nOther);
        EXPECT_EQ(c.pszLine, Run(1000)) << c.offset;
    }
}

TEST_F(Dump, EveryFieldInItsOrder)
{
    // Values are derived from the offset, so a line that reads the wrong field shows the wrong
    // number.
    std::wstring expected;
    for (const Field& field : kFields) {
        if (field.kind == kText) {
            PutText(m_other, field.offset, L"Other");
            expected += std::wstring(field.pszName) + L": Other -> \n" + field.pszName + L": binary differs\n";
        } else if (field.kind == kU32) {
            // The added 0x10000 needs more than 16 bits: dmFields at 72 prints 65608 (0x10048),
            // where a 16-bit read would give only 72.
            PutU32(m_other, field.offset, 0x10000 + field.offset);
            expected += Format(L"%s: %d (0x%x) -> 0 (0x0)\n", field.pszName, 0x10000 + static_cast<int>(field.offset),
                               0x10000 + static_cast<unsigned>(field.offset));
        } else {
            PutU16(m_other, field.offset, field.offset);
            expected += Format(L"%s: %d (0x%x) -> 0 (0x0)\n", field.pszName, static_cast<int>(field.offset),
                               static_cast<unsigned>(field.offset));
        }
    }
    // The sizes of the other record stay those of a whole public part.
    PutU16(m_other, 68, 220);
    // With 220 and 16 both size fields equal the own record's, so their lines vanish. They are
    // neighbours in the table, so one erase from dmSize up to dmFields removes both from the
    // expected text.
    PutU16(m_other, 70, 16);
    size_t at = expected.find(L"DEVMODE::dmSize:");
    size_t end = expected.find(L"DEVMODE::dmFields:");
    expected.erase(at, end - at);
    unsigned n = 0;
    EXPECT_EQ(expected, Run(8192, &n));
    EXPECT_EQ(expected.size(), n);
}

TEST_F(Dump, NamesAsTextAndBytes)
{
    // The same text, different bytes after the NUL: the bytes only.
    PutText(m_other, 0, L"Printer");
    std::string name = Utf16(L"Printer");
    SetOwn(0, Bytes(name.begin(), name.end()));
    // Byte 40 lies inside the 64-byte name but after the NUL that follows the seven characters of
    // "Printer".
    m_other[40] = 0x41;
    EXPECT_EQ(L"DEVMODE::dmDeviceName: binary differs\n", Run(1000));

    // Thirty-two characters without a terminator print as thirty-two, not with the
    // next field's character.
    SetOwn(166, Bytes{ 0x58, 0 });
    // dmFormName runs from 102 to 166, so the 'X' (0x58) in dmLogPixels directly follows it.
    // Copying the own record afterwards gives both sides that value, so dmLogPixels adds no line.
    m_other = Own();
    std::wstring full(32, L'F');
    PutText(m_other, 102, full);
    EXPECT_EQ(L"DEVMODE::dmFormName: " + full + L" -> \nDEVMODE::dmFormName: binary differs\n", Run(1000));
}

TEST_F(Dump, ShortRoomGivesDotsThenNothing)
{
    PutU16(m_other, 86, 1);
    unsigned n = 0;
    // A number line is printed only with at least 129 characters of room, although this one is far
    // shorter. Below that a single dot replaces it, and with a room of 2 or less nothing is added.
    const struct {
        unsigned cch;
        const wchar_t* pszText;
    } cases[] = {
        { 129, L"DEVMODE::dmCopies: 1 (0x1) -> 0 (0x0)\n" }, { 128, L"." }, { 100, L"." }, { 3, L"." }, { 2, L"" }, { 1, L"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pszText, Run(c.cch, &n)) << c.cch;

    // A text line needs more than 512; the dots go on while the room is above 2.
    PutText(m_other, 0, L"Other");
    // At 300 the text line becomes a dot, while the 38-character binary line leaves room enough
    // for the dmCopies line.
    EXPECT_EQ(L".DEVMODE::dmDeviceName: binary differs\nDEVMODE::dmCopies: 1 (0x1) -> 0 (0x0)\n", Run(300, &n));
    // Three lines are due and each dot takes one from the room: 5, 4 and 3 allow a dot. Starting
    // at 4, the third line finds only 2 left and adds nothing.
    EXPECT_EQ(L"...", Run(5, &n));
    EXPECT_EQ(3u, n);
    EXPECT_EQ(L"..", Run(4, &n));
}

TEST_F(Dump, NoRoomWritesNothing)
{
    // The records differ, so the zero results come from the missing room or buffer and not from
    // equality.
    PutU16(m_other, 86, 1);
    wchar_t sentinel[2] = { L'#', L'#' };
    EXPECT_EQ(0u, m_layout.DumpDifferences(AsDevMode(m_other), sentinel, 0));
    EXPECT_EQ(L'#', sentinel[0]);
    EXPECT_EQ(0u, m_layout.DumpDifferences(AsDevMode(m_other), nullptr, 100));
    // With no other record the buffer is still terminated; the leading '#' shows that the NUL came
    // from the call.
    wchar_t empty[4] = { L'#' };
    EXPECT_EQ(0u, m_layout.DumpDifferences(nullptr, empty, 4));
    EXPECT_EQ(L'\0', empty[0]);
}

// A shorter public part has no fields past its dmSize: nothing past it is read.
TEST_F(Dump, NothingReadPastTheOtherPublicPart)
{
    // The first 156 bytes start equal to the own record, so only the three patched fields give
    // lines. The cut falls inside dmFormName, which begins at 102 and would end at 166.
    Bytes other = Own();
    other.resize(156);
    PutU16(other, 68, 156);
    PutU16(other, 70, 0);
    PutU16(other, 86, 3);
    GuardedBytes guarded(other);
    wchar_t out[512];
    // The own side keeps its full sizes, 220 and 16, which is why both size fields are reported
    // here.
    unsigned n = m_layout.DumpDifferences(guarded.DevMode(), out, 512);
    EXPECT_EQ(std::wstring(L"DEVMODE::dmSize: 156 (0x9c) -> 220 (0xdc)\nDEVMODE::dmDriverExtra: 0 (0x0) -> 16 (0x10)\n"
                           L"DEVMODE::dmCopies: 3 (0x3) -> 0 (0x0)\n"),
              std::wstring(out, n));
}
