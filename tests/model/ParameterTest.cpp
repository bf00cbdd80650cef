/*
 * Pins down the packed form and the lookups of a single parameter, a parameter list and a list
 * with a distinguished value. A string is packed as a 16-bit byte count and its code units, low
 * byte first; a parameter is its name and then its value; a list is a 16-bit element count and
 * then its parameters. Sizing, writing and reading are checked apart, because each has its own
 * answer to short, damaged or oversized data.
 */
#include "model/Parameter.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(Parameter, EmptyPacksToFourZeroBytesAndReadsBackConsumingTwo)
{
    CParameter empty;
    EXPECT_EQ(Hex("00 00 00 00"), Pack(empty));

    // Old contents show which strings the reader touched: the name is replaced by an empty one,
    // the value is left as it was.
    CParameter p(L"old", L"kept");
    Bytes b = Hex("00 00 00 00");
    // The value string then has only 2 bytes left and is not read.
    EXPECT_EQ(2u, p.Deserialize(b.data(), 4));
    EXPECT_EQ(CString(), p.GetName());
    EXPECT_EQ(CString(L"kept"), p.GetValue());

    CParameter q;
    EXPECT_EQ(2u, q.Deserialize(b.data(), 4));
    EXPECT_EQ(CParameter(), q);
}

TEST(Parameter, PacksNameAndValue)
{
    CParameter p(L"ID", L"A4");
    // Counts are in bytes, not characters: "ID" is two units, hence 04 00. Both strings take 2 + 4
    // bytes, 12 in all.
    const Bytes expected = Hex("04 00 49 00 44 00  04 00 41 00 34 00");
    EXPECT_EQ(expected, Pack(p));

    // A buffer one byte short gets nothing and learns the size.
    Bytes shortBuf(expected.size() - 1, 0xAA);
    // A single parameter answers a short buffer with the size it needs, whereas a list returns 0,
    // so callers cannot treat the two alike.
    EXPECT_EQ(12u, p.Serialize(shortBuf.data(), static_cast<UINT>(shortBuf.size())));
    EXPECT_EQ(Bytes(11, 0xAA), shortBuf);

    Bytes withTail = expected;
    // The byte after the record must stay unread, since in a list the next element would begin
    // there.
    withTail.push_back(0x77);
    CParameter back;
    EXPECT_EQ(12u, back.Deserialize(withTail.data(), static_cast<UINT>(withTail.size())));
    EXPECT_EQ(CString(L"ID"), back.GetName());
    EXPECT_EQ(CString(L"A4"), back.GetValue());

    // Without data the call returns 0 and keeps the name read before.
    EXPECT_EQ(0u, back.Deserialize(nullptr, 12));
    EXPECT_EQ(0u, back.Deserialize(withTail.data(), 0));
    EXPECT_EQ(CString(L"ID"), back.GetName());
}

TEST(Parameter, StringsWithOddCountsAndZeros)
{
    // An odd byte count reads the whole code units and consumes the whole count.
    Bytes odd = Hex("03 00 41 00 42  02 00 43 00");
    CParameter p;
    // 2 + 3 bytes for the name and 2 + 2 for the value make 9. The stray byte 42 is skipped;
    // otherwise the value's count would be read from the wrong place.
    EXPECT_EQ(9u, p.Deserialize(odd.data(), static_cast<UINT>(odd.size())));
    EXPECT_EQ(CString(L"A"), p.GetName());
    EXPECT_EQ(CString(L"C"), p.GetValue());

    // NUL characters travel inside the counted text.
    CString withZero(L"a\0b", 3);
    CParameter z(withZero, CString(L"v"));
    Bytes b = Pack(z);
    EXPECT_EQ(Hex("06 00 61 00 00 00 62 00  02 00 76 00"), b);
    CParameter zBack;
    zBack.Deserialize(b.data(), static_cast<UINT>(b.size()));
    EXPECT_EQ(3, zBack.GetName().GetLength());
    EXPECT_EQ(z, zBack);
}

TEST(Parameter, SharedStringReader)
{
    Bytes b = Hex("04 00 58 00 00 00 FF");
    CString s(L"previous");
    // The count of 4 and its two bytes make 6; the FF behind them is not part of the string.
    EXPECT_EQ(6u, ReadSerializedString(b.data(), 7, s));
    EXPECT_EQ(2, s.GetLength());
    EXPECT_EQ(L'X', s[0]);
    EXPECT_EQ(L'\0', s[1]);

    s = L"previous";
    // 2 + 4 bytes are needed and 5 are there. The call fails and also empties the target, so the
    // old text does not survive a failed read.
    EXPECT_EQ(0u, ReadSerializedString(b.data(), 5, s));   // the count runs past the end
    EXPECT_TRUE(s.IsEmpty());
    s = L"previous";
    EXPECT_EQ(0u, ReadSerializedString(b.data(), 2, s));   // no more than 2 bytes
    EXPECT_TRUE(s.IsEmpty());
    // Reading a short text into a longer one that is shared leaves the other copy alone.
    s = CString(std::wstring(40, L'q').c_str());
    CString shared(s);
    EXPECT_EQ(6u, ReadSerializedString(b.data(), 7, s));
    EXPECT_EQ(2, s.GetLength());
    EXPECT_EQ(CString(std::wstring(40, L'q').c_str()), shared);

    Bytes empty = Hex("00 00 41");
    // An empty string returns 2, its count, while a failure returns 0. Only the return value tells
    // them apart, as the text is empty in both cases.
    EXPECT_EQ(2u, ReadSerializedString(empty.data(), 3, s));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(Parameter, IntegerReading)
{
    struct Row
    {
        const wchar_t* text;
        int value;
    };
    // Leading white space and one sign directly before the digits are accepted, and reading stops
    // at the first other character: "12 34" gives 12, and "0x10" gives 0 because it stops at the
    // x. Numbers out of range stick at INT_MAX or INT_MIN instead of wrapping.
    const Row rows[] = {
        { L" -12abc", -12 }, { L"abc", 0 }, { L"", 0 }, { L"+7", 7 }, { L"02", 2 },
        { L"\t\r\n 42", 42 }, { L"- 5", 0 }, { L"--5", 0 }, { L"2147483647", INT_MAX },
        { L"2147483648", INT_MAX }, { L"99999999999999999999", INT_MAX }, { L"-2147483648", INT_MIN },
        { L"-2147483649", INT_MIN }, { L"-99999999999999999999", INT_MIN }, { L"12 34", 12 },
        { L"0x10", 0 }, { L"\x0661", 0 },   // only ASCII digits count
    };
    for (const Row& r : rows) {
        CParameter p(L"VALUE", r.text);
        EXPECT_EQ(r.value, p.GetIntValue()) << WideToUtf8(r.text);
    }
}

TEST(Parameter, TrueInAnyCaseOnly)
{
    struct Row
    {
        const wchar_t* text;
        bool bTrue;
    };
    // The whole text has to match: neither blanks around the word nor a number such as 1 count as
    // true.
    const Row rows[] = {
        { L"TRUE", true }, { L"true", true }, { L"tRuE", true }, { L"1", false }, { L"", false },
        { L" TRUE", false }, { L"TRUE ", false }, { L"TRUE YES", false }, { L"FALSE", false },
        { L"TRUTH", false },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.bTrue, CParameter(L"LOCK", r.text).IsTrue()) << WideToUtf8(r.text);
    // The counted length of 5 includes the NUL, so the comparison must not stop there and take the
    // text for TRUE.
    EXPECT_FALSE(CParameter(L"LOCK", CString(L"TRUE\0", 5)).IsTrue());
}

// Both forms are asked for before each change, so that a number or truth value kept from the old
// text would show up afterwards.
TEST(Parameter, KeptFormsFollowTheValue)
{
    CParameter p(L"VALUE", L"5");
    EXPECT_EQ(5, p.GetIntValue());
    EXPECT_FALSE(p.IsTrue());
    p.SetValue(L"true");
    EXPECT_TRUE(p.IsTrue());
    EXPECT_EQ(0, p.GetIntValue());
    p.SetValue(L"-3");
    EXPECT_FALSE(p.IsTrue());
    EXPECT_EQ(-3, p.GetIntValue());

    // Reading a new value replaces what was kept for the old one.
    CParameter src(L"VALUE", L"9");
    Bytes b = Pack(src);
    b.push_back(0);
    // Deserialize changes the value without SetValue, so it has to drop the kept forms too: -3
    // must become 9.
    p.Deserialize(b.data(), static_cast<UINT>(b.size()));
    EXPECT_EQ(9, p.GetIntValue());

    CParameter copy(p);
    EXPECT_EQ(p, copy);
    EXPECT_EQ(9, copy.GetIntValue());
}

TEST(Parameter, EqualityNeedsNameAndValue)
{
    EXPECT_EQ(CParameter(L"A", L"1"), CParameter(L"A", L"1"));
    EXPECT_NE(CParameter(L"A", L"1"), CParameter(L"a", L"1"));
    // Values are compared as text, so "1" and "01" differ although both read as the number 1.
    EXPECT_NE(CParameter(L"A", L"1"), CParameter(L"A", L"01"));
}

TEST(ParameterSupport, AddFindUpdate)
{
    CParameterSupport list;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_FALSE(list.Update(nullptr));
    CParameter probe(L"ID", L"x");
    EXPECT_FALSE(list.Update(&probe));   // empty list

    // The list owns what is added. The pointer is kept only to see that Update changes this very
    // element instead of replacing it.
    CParameter* pFirst = new CParameter(L"ID", L"first");
    ASSERT_TRUE(list.Add(pFirst));
    ASSERT_TRUE(list.Add(new CParameter(L"VALUE", L"2")));
    ASSERT_TRUE(list.Add(new CParameter(L"ID", L"second")));   // no check for duplicates
    EXPECT_EQ(3, list.m_aParams.GetSize());
    // With two ID entries the lookup returns the one added first; names are matched with case.
    EXPECT_EQ(pFirst, list.FindParam(L"ID"));
    EXPECT_EQ(nullptr, list.FindParam(L"id"));
    EXPECT_EQ(CString(L"2"), list.GetParamValue(L"VALUE"));
    EXPECT_TRUE(list.GetParamValue(L"MISSING").IsEmpty());

    CParameter update(L"ID", L"changed");
    // Only the value is taken over from the argument, which may therefore live on the stack. The
    // first match changes and the second ID keeps its text.
    EXPECT_TRUE(list.Update(&update));
    EXPECT_EQ(CString(L"changed"), pFirst->GetValue());
    EXPECT_EQ(CString(L"second"), list.m_aParams[2]->GetValue());

    CParameter missing(L"NAME", L"n");
    // Update does not add: an unknown name returns false and the list keeps its three entries.
    EXPECT_FALSE(list.Update(&missing));
    EXPECT_EQ(3, list.m_aParams.GetSize());
    EXPECT_EQ(nullptr, list.FindParam(L"NAME"));

    // Entries put in directly may be null; lookups pass over them.
    CParameterSupport gaps;
    gaps.m_aParams.Add(nullptr);
    gaps.Add(new CParameter(L"ID", L"after"));
    EXPECT_EQ(CString(L"after"), gaps.GetParamValue(L"ID"));
}

TEST(ParameterSupport, CopyIsDeep)
{
    CParameterSupport list;
    list.Add(new CParameter(L"ID", L"Tray1"));
    list.Add(new CParameter(L"VALUE", L"1"));
    CParameterSupport copy(list);
    ASSERT_EQ(2, copy.m_aParams.GetSize());
    for (int i = 0; i < 2; ++i) {
        // The elements must be different objects with equal contents. Both lists own and delete
        // theirs, so a shared element would be deleted twice.
        EXPECT_NE(list.m_aParams[i], copy.m_aParams[i]);
        EXPECT_EQ(*list.m_aParams[i], *copy.m_aParams[i]);
    }
    EXPECT_TRUE(copy.m_aParams.m_bOwns);
}

TEST(ValueParameterSupport, ValueFollowsLastAddedOrUpdated)
{
    CValueParameterSupport v(L"initial");
    EXPECT_EQ(CString(L"initial"), v.GetValue());
    // Parameters with other names leave the distinguished value alone.
    v.Add(new CParameter(L"ID", L"x"));
    EXPECT_EQ(CString(L"initial"), v.GetValue());
    v.Add(new CParameter(L"VALUE", L"2"));
    EXPECT_EQ(CString(L"2"), v.GetValue());
    EXPECT_EQ(2, v.GetIntValue());
    CParameter five(L"VALUE", L"5");
    // Update reaches both places: the VALUE parameter in the list and the distinguished value.
    EXPECT_TRUE(v.Update(&five));
    EXPECT_EQ(CString(L"5"), v.GetValue());
    EXPECT_EQ(5, v.GetIntValue());
    EXPECT_EQ(CString(L"5"), v.GetParamValue(L"VALUE"));

    // A second VALUE parameter sets the value while lookups still find the first.
    v.Add(new CParameter(L"VALUE", L"7"));
    EXPECT_EQ(7, v.GetIntValue());
    // From here on the two differ: Update had set the first entry to 5, and the later Add set only
    // the distinguished value to 7.
    EXPECT_EQ(CString(L"5"), v.GetParamValue(L"VALUE"));

    CParameter lower(L"value", L"9");
    // An Update that finds no entry must not touch the value either; "value" in small letters is
    // another name.
    EXPECT_FALSE(v.Update(&lower));
    EXPECT_EQ(7, v.GetIntValue());

    CValueParameterSupport copy(v);
    // The copy has 7, not the 5 that a lookup of its first VALUE would give.
    EXPECT_EQ(CString(L"7"), copy.GetValue());
    EXPECT_EQ(3, copy.m_aParams.GetSize());
}

TEST(ValueParameterSupport, ReadingAListReplacesTheValue)
{
    CValueParameterSupport source;
    source.Add(new CParameter(L"X", L"1"));
    BYTE buf[64];
    UINT cb = source.Serialize(buf, sizeof buf);
    ASSERT_GT(cb, 4u);

    CValueParameterSupport reused;
    reused.Add(new CParameter(L"VALUE", L"7"));
    ASSERT_EQ(7, reused.GetIntValue());
    // This list holds only X, so Add sets no value on the way. The old 7 has to be cleared by the
    // read itself.
    EXPECT_EQ(cb, reused.Deserialize(buf, cb));
    EXPECT_EQ(CString(), reused.GetValue());   // the list read has no VALUE
    EXPECT_EQ(0, reused.GetIntValue());
    // Too short to be a list: nothing is read and the value stays with its parameters.
    reused.Add(new CParameter(L"VALUE", L"3"));
    // Four bytes are below the five a list needs, so the call returns before clearing anything.
    EXPECT_EQ(0u, reused.Deserialize(buf, 4));
    EXPECT_EQ(3, reused.GetIntValue());
}

TEST(ParameterSupport, ListPackedForm)
{
    CValueParameterSupport list;
    list.Add(new CParameter(L"ID", L"A4"));
    list.Add(new CParameter(L"VALUE", L"9"));
    // The element count comes first, then 12 bytes for ID and 16 for VALUE, 30 in all.
    const Bytes expected = Hex(
        "02 00"
        "04 00 49 00 44 00  04 00 41 00 34 00"
        "0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 39 00");
    EXPECT_EQ(expected, Pack(list));

    // One byte short: nothing written, 0 returned.
    Bytes shortBuf(expected.size() - 1, 0xAA);
    EXPECT_EQ(0u, list.Serialize(shortBuf.data(), static_cast<UINT>(shortBuf.size())));
    // The pattern is intact, so the size is checked before the first byte is written and no half
    // list is left behind.
    EXPECT_EQ(Bytes(expected.size() - 1, 0xAA), shortBuf);

    CValueParameterSupport back;
    EXPECT_EQ(static_cast<UINT>(expected.size()), back.Deserialize(expected.data(), static_cast<UINT>(expected.size())));
    ASSERT_EQ(2, back.m_aParams.GetSize());
    EXPECT_EQ(CParameter(L"ID", L"A4"), *back.m_aParams[0]);
    EXPECT_EQ(CParameter(L"VALUE", L"9"), *back.m_aParams[1]);
    EXPECT_EQ(CString(L"9"), back.GetValue());   // restored through Add

    CParameterSupport empty;
    EXPECT_EQ(Hex("00 00"), Pack(empty));
}

// Tells input that is refused outright, which keeps the old elements, from a list that begins
// properly and is then damaged, which replaces them.
TEST(ParameterSupport, ShortListsReadNothing)
{
    CParameterSupport list;
    list.Add(new CParameter(L"ID", L"keep"));
    Bytes four = Hex("01 00 00 00");
    EXPECT_EQ(0u, list.Deserialize(four.data(), 4));
    EXPECT_EQ(0u, list.Deserialize(nullptr, 100));
    ASSERT_EQ(1, list.m_aParams.GetSize());
    EXPECT_EQ(CString(L"keep"), list.GetParamValue(L"ID"));

    // A count of 3 with three bytes that hold no string: the old elements go, and no
    // element is made of bytes that cannot be read.
    Bytes damaged = Hex("03 00 FF FF FF");
    // FF FF announces 65,535 bytes with one left, so no name can be read; the 2 returned covers
    // only the element count.
    EXPECT_EQ(2u, list.Deserialize(damaged.data(), 5));
    EXPECT_EQ(0, list.m_aParams.GetSize());

    // A truncated list keeps what could be read: here a name without its value.
    Bytes truncated = Hex("02 00 02 00 41 00 02");
    // 2 bytes of count and 4 for the name "A" make 6. The last byte is too little for a value or
    // another element, so one parameter with an empty value remains.
    EXPECT_EQ(6u, list.Deserialize(truncated.data(), static_cast<UINT>(truncated.size())));
    ASSERT_EQ(1, list.m_aParams.GetSize());
    EXPECT_EQ(CParameter(L"A", L""), *list.m_aParams[0]);

    Bytes zero = Hex("00 00 41 42 43");
    // A count of zero is a valid list: it clears the old elements and leaves the bytes behind it
    // unread.
    EXPECT_EQ(2u, list.Deserialize(zero.data(), 5));
    EXPECT_EQ(0, list.m_aParams.GetSize());
}

TEST(ParameterSupport, HugeAnnouncedCountStopsAtTheData)
{
    // 65,535 announced parameters, one of them there: reading stops where the data ends.
    Bytes b = Hex("FF FF  02 00 41 00 02 00 42 00  FF FF FF");
    CParameterSupport list;
    // 2 + 4 + 4 bytes are used. The next name would be 65,535 bytes long with one byte left, which
    // ends the loop long before the announced count.
    EXPECT_EQ(10u, list.Deserialize(b.data(), static_cast<UINT>(b.size())));
    ASSERT_EQ(1, list.m_aParams.GetSize());
    EXPECT_EQ(CParameter(L"A", L"B"), *list.m_aParams[0]);

    // The most elements the count can announce, each of them a valid empty parameter
    // (the last value string, with only its 2 bytes left, is not consumed).
    Bytes many(2 + 4 * 0xFFFF, 0);
    many[0] = 0xFF;
    many[1] = 0xFF;
    // The buffer has 2 + 4 * 65,535 = 262,142 bytes, of which 262,140 are consumed. The last
    // element still counts, since its name could be read.
    EXPECT_EQ(static_cast<UINT>(many.size() - 2), list.Deserialize(many.data(), static_cast<UINT>(many.size())));
    EXPECT_EQ(0xFFFF, list.m_aParams.GetSize());
}

TEST(ParameterSupport, TooLongForTheFormIsNotWritten)
{
    // 32,767 units are 65,534 bytes and just fit the 16-bit byte count; one more unit makes
    // 65,536, which would be stored as 0.
    CString strMax(L'x', 32767);
    CString strOver(L'x', 32768);
    CParameter atLimit(L"N", strMax);
    EXPECT_EQ(4u + 2u + 65534u, atLimit.Serialize(nullptr, 0));

    CParameter over(L"N", strOver);
    EXPECT_EQ(0u, over.Serialize(nullptr, 0));
    // Larger than the 65,542 bytes the parameter would take, so the refusal comes from the length
    // of the string and not from the buffer.
    Bytes buf(70000, 0xAA);
    EXPECT_EQ(0u, over.Serialize(buf.data(), static_cast<UINT>(buf.size())));
    EXPECT_EQ(0xAA, buf[0]);

    // One unpackable element fails the whole list.
    CParameterSupport list;
    list.Add(new CParameter(L"A", L"1"));
    // The oversized name is in the second element, behind one that could be packed. The untouched
    // buffer below shows that all elements are measured before any is written.
    list.Add(new CParameter(strOver, L"2"));
    EXPECT_EQ(0u, list.Serialize(nullptr, 0));
    EXPECT_EQ(0u, list.Serialize(buf.data(), static_cast<UINT>(buf.size())));
    EXPECT_EQ(0xAA, buf[0]);
}

TEST(ParameterSupport, CountAboveSixteenBitsIsNotWritten)
{
    CParameterSupport list;
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(list.Add(new CParameter()));
    // 65,535 is the highest count the form can hold; each empty parameter adds two empty strings
    // of 2 bytes.
    EXPECT_EQ(2u + 65535u * 4u, list.Serialize(nullptr, 0));
    list.Add(new CParameter());
    // The 65,536th element would turn the stored count into 0, so the list is refused as a whole,
    // both when measuring and when writing into a buffer that is big enough.
    EXPECT_EQ(0u, list.Serialize(nullptr, 0));
    Bytes buf(2 + 65536 * 4, 0xAA);
    EXPECT_EQ(0u, list.Serialize(buf.data(), static_cast<UINT>(buf.size())));
    EXPECT_EQ(0xAA, buf[0]);
}
