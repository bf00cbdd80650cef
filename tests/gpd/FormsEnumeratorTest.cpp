/*
 * Checks how printer forms are numbered and then looked up by size. Numbering walks the records in
 * order, counts from 1 and files the numbers under keys of width and height in whole millimetres,
 * such as 210x297. GetFormId returns the filed number, or hands out the next free one for a size
 * it does not know. Some tests feed made-up records to NumberForms; others ask the local spooler,
 * which must know A4 and Letter, and compare with SpoolerForms.
 */
#include "gpd/FormsEnumerator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Feeds chosen form records through the numbering the spooler's answer goes through.
class CTestFormsEnumerator : public CFormsEnumerator
{
public:
    using CFormsEnumerator::NumberForms;
};

// Sizes are in thousandths of a millimetre, so 210000 is 210 mm. The record keeps the name pointer
// without copying the text, so the name must outlive it, as the literals passed here do.
FORM_INFO_1W Form(const wchar_t* name, LONG cx, LONG cy)
{
    FORM_INFO_1W f = {};
    f.pName = const_cast<LPWSTR>(name);
    f.Size.cx = cx;
    f.Size.cy = cy;
    f.ImageableArea.right = cx;
    f.ImageableArea.bottom = cy;
    return f;
}

// Counts from 1 so that the result compares directly with a form number; 0 means the name is not
// in the list.
int PositionOf(const std::vector<std::pair<std::wstring, SIZEL>>& forms, const wchar_t* name)
{
    for (size_t i = 0; i < forms.size(); ++i) {
        if (forms[i].first == name)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace

TEST(FormsEnumerator, NewObjectHoldsNothing)
{
    CFormsEnumerator forms;
    EXPECT_EQ(nullptr, forms.m_pForms);
    EXPECT_TRUE(forms.m_mapForms.empty());
    EXPECT_EQ(0, forms.m_nNextId);
    EXPECT_EQ(INVALID_HANDLE_VALUE, forms.m_hPrinter);
}

TEST(FormsEnumerator, SharedSizeKeepsTheFirstNumber)
{
    const FORM_INFO_1W records[] = {
        Form(L"Letter", 215900, 279400), Form(L"Letter Small", 215900, 279400),
        Form(L"A4", 210000, 297000), Form(L"A4 Small", 210000, 297000),
    };
    CTestFormsEnumerator forms;
    forms.NumberForms(records, 4);
    // A record uses up a number even if its size already has a key: Letter Small takes 2 and A4
    // Small takes 4, so A4 is 3 and the next free number is 5.
    const std::map<CString, int> expected = { { L"216x279", 1 }, { L"210x297", 3 } };
    EXPECT_EQ(expected, forms.m_mapForms);
    EXPECT_EQ(5, forms.m_nNextId);
    EXPECT_EQ(1, forms.GetFormId(L"Letter Small", L"216x279"));
    EXPECT_EQ(3, forms.GetFormId(L"", L"210x297"));
}

TEST(FormsEnumerator, SizesRoundToTheNearestMillimetreHalvesUp)
{
    // The values sit on both sides of a half: 209499 gives 209 but 209500 gives 210, and 499 gives
    // 0 but 500 gives 1.
    const FORM_INFO_1W records[] = {
        Form(L"a", 209499, 296500), Form(L"b", 210000, 297000), Form(L"c", 499, 500),
        Form(L"d", 1499, 1500), Form(L"e", 100500, 100499), Form(L"f", 209500, 297499),
    };
    CTestFormsEnumerator forms;
    forms.NumberForms(records, 6);
    // "f" rounds to the size of "b" and so gets no key of its own.
    const std::map<CString, int> expected = {
        { L"209x297", 1 }, { L"210x297", 2 }, { L"0x1", 3 }, { L"1x2", 4 }, { L"101x100", 5 },
    };
    EXPECT_EQ(expected, forms.m_mapForms);
    EXPECT_EQ(7, forms.m_nNextId);
}

TEST(FormsEnumerator, UnknownSizesTakeTheNextNumbers)
{
    const FORM_INFO_1W records[] = {
        Form(L"A4", 210000, 297000), Form(L"A5", 148000, 210000), Form(L"A3", 297000, 420000),
    };
    CTestFormsEnumerator forms;
    forms.NumberForms(records, 3);
    EXPECT_EQ(4, forms.GetFormId(L"Custom", L"100x100"));
    EXPECT_EQ(5, forms.GetFormId(L"Custom", L"100x100"));   // not stored: a new number again
    EXPECT_EQ(2, forms.GetFormId(L"A5", L"148x210"));        // a known size does not count
    EXPECT_EQ(2, forms.GetFormId(L"A5", L"148x210"));
    EXPECT_EQ(6, forms.GetFormId(L"", L"1x1"));
    EXPECT_EQ(7, forms.m_nNextId);
    EXPECT_EQ(3u, forms.m_mapForms.size());
}

TEST(FormsEnumerator, NoFormsLeaveNumbersFromOne)
{
    CTestFormsEnumerator forms;
    // Numbering zero records still starts the count, so lookups begin at 1; without any numbering
    // they stay at 0, as the next test shows.
    forms.NumberForms(nullptr, 0);
    EXPECT_TRUE(forms.m_mapForms.empty());
    EXPECT_EQ(1, forms.GetFormId(L"", L"210x297"));
    EXPECT_EQ(2, forms.GetFormId(L"", L"210x297"));
}

TEST(FormsEnumerator, WithoutHandleNoPaperGetsARealFormsNumber)
{
    CFormsEnumerator forms;
    EXPECT_FALSE(forms.Enumerate());
    EXPECT_EQ(nullptr, forms.m_pForms);
    for (const wchar_t* key : { L"210x297", L"216x279", L"210x297", L"1x1" })
        EXPECT_EQ(0, forms.GetFormId(L"", key)) << WideToUtf8(key);
    EXPECT_EQ(0, forms.m_nNextId);
}

TEST(FormsEnumerator, HandleThatCannotEnumerateIsAFailure)
{
    CFormsEnumerator forms;
    // Not a spooler handle: the size query reports nothing.
    forms.m_hPrinter = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x5a5a0));
    BOOL bResult = forms.Enumerate();
    // The made-up handle comes out right after the call, before any check, so that the object does
    // not carry it to its destruction.
    forms.m_hPrinter = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(forms.m_mapForms.empty());
    EXPECT_EQ(0, forms.GetFormId(L"A4", L"210x297"));
    EXPECT_EQ(0, forms.GetFormId(L"A4", L"210x297"));
}

TEST(FormsEnumerator, FailedEnumerationKeepsEarlierNumbers)
{
    const FORM_INFO_1W records[] = { Form(L"A4", 210000, 297000), Form(L"A5", 148000, 210000) };
    CTestFormsEnumerator forms;
    forms.NumberForms(records, 2);
    EXPECT_FALSE(forms.Enumerate());
    EXPECT_EQ(1, forms.GetFormId(L"", L"210x297"));
    // The two earlier forms hold 1 and 2, so an unknown size gets 3; a reset by the failed call
    // would show here.
    EXPECT_EQ(3, forms.GetFormId(L"", L"1x1"));
}

TEST(FormsEnumerator, LocalSpoolerFormsByKey)
{
    const auto spooler = SpoolerForms();
    ASSERT_FALSE(spooler.empty());
    const int a4 = PositionOf(spooler, L"A4");
    const int letter = PositionOf(spooler, L"Letter");
    ASSERT_NE(0, a4);
    ASSERT_NE(0, letter);

    CFormsEnumerator forms;
    ASSERT_TRUE(forms.ReadLocalServerForms());
    EXPECT_EQ(INVALID_HANDLE_VALUE, forms.m_hPrinter);
    EXPECT_NE(nullptr, forms.m_pForms);
    const int n = static_cast<int>(spooler.size());
    EXPECT_EQ(n + 1, forms.m_nNextId);

    EXPECT_EQ(a4, forms.GetFormId(L"A4", L"210x297"));
    EXPECT_EQ(letter, forms.GetFormId(L"Letter", L"216x279"));
    // "A4 Small" and "Letter Small" share those sizes and come later.
    EXPECT_LT(a4, PositionOf(spooler, L"A4 Small"));
    EXPECT_LT(letter, PositionOf(spooler, L"Letter Small"));

    // Relies on no spooler form measuring 1 by 1 mm. The known size looked up in between uses no
    // number, hence n + 2 afterwards.
    EXPECT_EQ(n + 1, forms.GetFormId(L"", L"1x1"));
    EXPECT_EQ(a4, forms.GetFormId(L"A4", L"210x297"));
    EXPECT_EQ(n + 2, forms.GetFormId(L"", L"1x1"));

    // Every spooler form finds the first form of its size.
    for (size_t i = 0; i < spooler.size(); ++i) {
        CString key;
        key.Format(L"%dx%d", (spooler[i].second.cx + 500) / 1000, (spooler[i].second.cy + 500) / 1000);
        int id = forms.GetFormId(L"", key);
        // The first form of a size cannot come after the form at hand, whose own number is i + 1.
        // The two bounds also keep the index id - 1 inside the list.
        ASSERT_GE(id, 1);
        ASSERT_LE(id, static_cast<int>(i) + 1);
        SIZEL first = spooler[id - 1].second;
        EXPECT_EQ((first.cx + 500) / 1000, (spooler[i].second.cx + 500) / 1000);
        EXPECT_EQ((first.cy + 500) / 1000, (spooler[i].second.cy + 500) / 1000);
    }
    EXPECT_EQ(n + 3, forms.m_nNextId);
}

TEST(FormsEnumerator, SetUpByHandAsTheReadersDoIt)
{
    CFormsEnumerator forms;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, 0x00020000 };
    // A null printer name opens the local print server itself.
    ASSERT_TRUE(OpenPrinterW(nullptr, &forms.m_hPrinter, &defaults));
    EXPECT_TRUE(forms.Enumerate());
    ClosePrinter(forms.m_hPrinter);
    forms.m_hPrinter = INVALID_HANDLE_VALUE;
    EXPECT_EQ(PositionOf(SpoolerForms(), L"A4"), forms.GetFormId(L"A4", L"210x297"));
}
