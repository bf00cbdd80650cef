/*
 * Pins down what callers may rely on in the CString text class and in ZepFormat, which formats
 * into a caller's buffer. The tests cover memory layout, sharing, counted length, ordering,
 * searching and direct buffer access. Each one builds its own strings, so they can run in any
 * order.
 */
#include "foundation/WideFormat.h"
#include "foundation/WideString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

TEST(WideString, IsOnePointerToZeroTerminatedText)
{
    CString s(L"abc");
    // Reads the object's own first bytes as a text pointer, so this holds only while that pointer
    // is the first member.
    const wchar_t* const* raw = reinterpret_cast<const wchar_t* const*>(&s);
    EXPECT_EQ(0, wcscmp(*raw, L"abc"));
    EXPECT_EQ(L'\0', (*raw)[3]);
}

TEST(WideString, CopiesShareUntilChanged)
{
    CString a(L"shared");
    CString b(a);
    EXPECT_EQ(a.GetString(), b.GetString());
    // The append must detach b from the shared buffer first, or a would change with it.
    b += L'!';
    EXPECT_EQ(CString(L"shared"), a);
    EXPECT_EQ(CString(L"shared!"), b);
}

TEST(WideString, FromAnsiThroughCodePage)
{
    CString s("Letter 8.5x11");
    EXPECT_EQ(CString(L"Letter 8.5x11"), s);
    EXPECT_EQ(13, s.GetLength());
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(WideString, AppendingZeroCountsInLength)
{
    CString s(L"ab");
    s += L'\0';
    s += L'c';
    EXPECT_EQ(4, s.GetLength());
    EXPECT_EQ(L'\0', s[2]);
    EXPECT_EQ(L'c', s[3]);
    // The counted text differs from its prefix even though C readers stop at the 0.
    EXPECT_NE(CString(L"ab"), s);
}

TEST(WideString, FormatUsesWindowsConventionForS)
{
    CString s;
    s.Format(L"%s=%d;%s", L"VALUE", 42, L"wide");
    EXPECT_EQ(CString(L"VALUE=42;wide"), s);
    s.Format(L"%dx%d", 210, 297);
    EXPECT_EQ(CString(L"210x297"), s);
}

TEST(WideString, FormatRoutineTerminatesAndReportsCut)
{
    wchar_t buf[6];
    EXPECT_EQ(5, ZepFormat(buf, 6, L"%s", L"12345"));
    EXPECT_EQ(0, wcscmp(buf, L"12345"));
    // The capacity of 6 counts the terminator: five characters fit, a sixth gives -1 and leaves
    // the first five terminated.
    EXPECT_EQ(-1, ZepFormat(buf, 6, L"%s", L"123456"));
    EXPECT_EQ(0, wcscmp(buf, L"12345"));
}

TEST(WideString, LongFormatGrowsBuffer)
{
    std::wstring big(5000, L'x');
    CString s;
    s.Format(L"[%s]", big.c_str());
    EXPECT_EQ(5002, s.GetLength());
}

TEST(WideString, OrdinalOrder)
{
    // Ordinal, case-sensitive: 'Z' (0x5A) sorts before 'a' (0x61), and a high
    // code unit after every ASCII one.
    std::map<CString, int> m;
    m[CString(L"a")] = 1;
    m[CString(L"Z")] = 2;
    m[CString(L"\x00e9")] = 3;
    auto it = m.begin();
    EXPECT_EQ(CString(L"Z"), it->first);
    ++it;
    EXPECT_EQ(CString(L"a"), it->first);
    ++it;
    EXPECT_EQ(CString(L"\x00e9"), it->first);
}

TEST(WideString, PiecesAndSearch)
{
    CString p(L"C:\\Drv\\qenrac.xml");
    int slash = p.ReverseFind(L'\\');
    EXPECT_EQ(6, slash);
    EXPECT_EQ(CString(L"C:\\Drv\\"), p.Left(slash + 1));
    EXPECT_EQ(CString(L"qenrac.xml"), p.Mid(slash + 1));
    EXPECT_EQ(CString(L"xml"), p.Right(3));
    // The folder part takes indexes 0 to 6 and the name 7 to 12, so the dot is at 13.
    EXPECT_EQ(13, p.Find(L".xml"));
    EXPECT_EQ(-1, p.Find(L'#'));
    EXPECT_EQ(CString(), p.Mid(100));
}

TEST(WideString, SelfAppendAndUpper)
{
    CString s(L"ab");
    // Source and target are the same text, so growing the string must not lose what is still to be
    // copied.
    s += s;
    EXPECT_EQ(CString(L"abab"), s);
    s.MakeUpper();
    EXPECT_EQ(CString(L"ABAB"), s);
    EXPECT_EQ(0, CString(L"true").CompareNoCase(L"TRUE"));
}

TEST(WideString, BufferAccess)
{
    CString s;
    wchar_t* p = s.GetBuffer(10);
    wcscpy(p, L"hello");
    // Takes the length from the terminator wcscpy wrote, 5, not from the 10 asked for.
    s.ReleaseBuffer();
    EXPECT_EQ(5, s.GetLength());
    EXPECT_EQ(CString(L"hello"), s);
}
