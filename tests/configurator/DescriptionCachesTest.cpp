// The three values of a plug-in driver's description file, byte for byte both ways, the
// damaged values their parsers refuse whole, and the two forms of option records.
#include "configurator/DescriptionCaches.h"
#include "configurator/PluginConfigurators.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Built from the iterator range, so zero bytes count as data and an EXPECT_EQ on the result checks
// both the length and the whole content.
std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The pointer borrows the string's buffer. A temporary passed in directly lives until the end of
// the full expression, long enough for the parse call it is written in; keeping the pointer beyond
// that needs a named string.
const BYTE* Data(const std::string& bytes)
{
    return reinterpret_cast<const BYTE*>(bytes.data());
}

// Joins the parts with one NUL between neighbours and none at the end: { T, x, On } becomes T,
// NUL, x, NUL, O, n, which is 6 characters.
CString Record(std::initializer_list<const wchar_t*> parts)
{
    CString record;
    bool bFirst = true;
    for (const wchar_t* part : parts) {
        // A flag, not a test for an empty record, decides on the separator. With an empty first
        // part, as in { "", "name", "" }, the record is still empty when the second part comes,
        // yet the NUL must go in.
        if (!bFirst)
            record += L'\0';
        record += part;
        bFirst = false;
    }
    return record;
}

// A capability with a parameter, a rule and an item, and its packed record.
CCapability* SmallCapability()
{
    // The caller takes over the new object, so it has to go into an owning array or be deleted.
    CCapability* p = new CCapability(L"Duplex");
    p->Add(new CParameter(L"ID", L"Duplex"));
    CCapabilityItem* pItem = new CCapabilityItem(L"On", L"Long edge");
    pItem->Add(new CParameter(L"PPDKEYWORD", L"VERTICAL"));
    pItem->m_aConstraints.Add(new CConstraint(L"PaperType", L"3", 0));
    p->AddItem(pItem);
    return p;
}

// Must be kept in step with SmallCapability field by field. The item's texts come in the reverse
// of the constructor's order: "Long edge" is packed before "On". The closing U16(0) is a list
// count, which one of the damaged cases cuts off.
std::string SmallRecord()
{
    return PackedBytes()
        .U8(0).Str(L"Duplex").U16(1).Param(L"ID", L"Duplex").U16(0).U16(1)
        .Str(L"Long edge").Str(L"On").U16(1).Param(L"PPDKEYWORD", L"VERTICAL")
        .U16(1).U8(0).Str(L"PaperType").Str(L"3").U16(0)
        .Bytes();
}

// Entry count 1, key 1, record count 1, then the record's length in bytes, 0x0C = 12 for 6 UTF-16
// units, and the units themselves: 8 + 12 = 20 bytes. The explicit 20 is needed because the
// constructor without a length would stop at the first zero, after one byte.
const std::string kMapExample("\x01\x00\x01\x00\x01\x00\x0C\x00T\x00\x00\x00x\x00\x00\x00O\x00n\x00", 20);

} // namespace

// The capability list starts with a 4-byte count, the other two values with a 2-byte one, so an
// empty member packs to just that many zeros.
TEST(DescriptionValues, EmptyMembersPackToTheirCounts)
{
    CPtrArray<CCapability> aCapabilities(false);
    CSimpleArrayEx<CapabilityType> aIds;
    CInstallableOptionsMap map;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PackDescCapabilities(aCapabilities, bytes));
    EXPECT_EQ(std::string(4, '\0'), Text(bytes));
    // The vector still holds the 4 bytes of the call before. Expecting exactly 2 now also shows
    // that packing replaces the content and does not append.
    ASSERT_TRUE(PackInstallableOptions(aIds, bytes));
    EXPECT_EQ(std::string(2, '\0'), Text(bytes));
    ASSERT_TRUE(PackInstallableOptionsMap(map, bytes));
    EXPECT_EQ(std::string(2, '\0'), Text(bytes));

    // Read back, they are present and empty: what the members held before is gone.
    aIds.Add(ctDuplex);
    map.Add(5, CSimpleArrayEx<CString>());
    EXPECT_EQ(kCacheParsed, ParseDescCapabilities(Data(std::string(4, '\0')), 4, aCapabilities));
    EXPECT_EQ(kCacheParsed, ParseInstallableOptions(Data(std::string(2, '\0')), 2, aIds));
    EXPECT_EQ(kCacheParsed, ParseInstallableOptionsMap(Data(std::string(2, '\0')), 2, map));
    EXPECT_EQ(0, aCapabilities.GetSize());
    EXPECT_EQ(0, aIds.GetSize());
    EXPECT_EQ(0, map.GetSize());
}

TEST(DescriptionValues, InstallableIdsBothWays)
{
    CSimpleArrayEx<CapabilityType> aIds;
    aIds.Add(ctOptionalTray2);
    aIds.Add(ctOptionalHDD);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PackInstallableOptions(aIds, bytes));
    // Count 2, then one 16-bit id each, low byte first: 0xB0 is 176 and 0x20 is 32. The order is
    // that of the array.
    EXPECT_EQ(std::string("\x02\x00\xB0\x00\x20\x00", 6), Text(bytes));

    const std::string stored("\x03\x00\x67\x00\x16\x00\xB4\x00", 8);
    CSimpleArrayEx<CapabilityType> aRead;
    ASSERT_EQ(kCacheParsed, ParseInstallableOptions(Data(stored), stored.size(), aRead));
    ASSERT_EQ(3, aRead.GetSize());
    EXPECT_EQ(ctPrinterMemory, aRead[0]);
    EXPECT_EQ(ctFinisher, aRead[1]);
    // 0xB4 is 180. The id is compared by its number, and has to come through the parser unchanged.
    EXPECT_EQ(static_cast<CapabilityType>(180), aRead[2]);
}

TEST(DescriptionValues, OptionMapBothWaysWithItsNuls)
{
    CInstallableOptionsMap map;
    CSimpleArrayEx<CString> records;
    records.Add(Record({ L"T", L"x", L"On" }));
    ASSERT_TRUE(map.Add(1, records));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PackInstallableOptionsMap(map, bytes));
    EXPECT_EQ(kMapExample, Text(bytes));

    // Two entries, the second's key 0x1234 and two records, the last one empty.
    std::string stored = kMapExample;
    // Raises the low byte of the entry count from 1 to 2, to match the entry appended next.
    stored[0] = 2;
    stored += PackedBytes().U16(0x1234).U16(2).Str(L"*Opt A/a:").Str(L"").Bytes();
    CInstallableOptionsMap read;
    ASSERT_EQ(kCacheParsed, ParseInstallableOptionsMap(Data(stored), stored.size(), read));
    ASSERT_EQ(2, read.GetSize());
    EXPECT_EQ(1, read.GetKeyAt(0));
    ASSERT_EQ(1, read.GetValueAt(0).GetSize());
    EXPECT_EQ(Record({ L"T", L"x", L"On" }), read.GetValueAt(0)[0]);
    // The length counts the NULs. A record read as a C string would end after "T" with length 1.
    EXPECT_EQ(6, read.GetValueAt(0)[0].GetLength());
    EXPECT_EQ(0x1234, read.GetKeyAt(1));
    ASSERT_EQ(2, read.GetValueAt(1).GetSize());
    EXPECT_EQ(CString(L"*Opt A/a:"), read.GetValueAt(1)[0]);
    EXPECT_EQ(0, read.GetValueAt(1)[1].GetLength());
    // Packing what was just read must give the same bytes again, so the order of entries and
    // records and the empty last record all have to survive.
    ASSERT_TRUE(PackInstallableOptionsMap(read, bytes));
    EXPECT_EQ(stored, Text(bytes));
}

TEST(DescriptionValues, CapabilitiesBothWays)
{
    CPtrArray<CCapability> aCapabilities(true);
    aCapabilities.Add(SmallCapability());
    aCapabilities.Add(new CCapability(L"Copies"));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PackDescCapabilities(aCapabilities, bytes));
    // The 4-byte count is followed by the records back to back, with no padding or total length,
    // so a reader finds the second record only by walking through the first.
    const std::string expected = PackedBytes().U32(2).Bytes() + SmallRecord() + BareCapabilityRecord(L"Copies");
    EXPECT_EQ(expected, Text(bytes));

    // A non-owning array takes them as the plug-in configurators keep them.
    CPtrArray<CCapability> aRead(false);
    ASSERT_EQ(kCacheParsed, ParseDescCapabilities(Data(expected), expected.size(), aRead));
    ASSERT_EQ(2, aRead.GetSize());
    // Parsing fills the array but leaves its ownership flag as the caller set it.
    EXPECT_FALSE(aRead.m_bOwns);
    EXPECT_EQ(CString(L"Duplex"), aRead[0]->m_strId);
    EXPECT_EQ(CString(L"VERTICAL"), aRead[0]->m_aItems[0]->GetParamValue(L"PPDKEYWORD"));
    EXPECT_EQ(CString(L"Copies"), aRead[1]->m_strId);
    ASSERT_TRUE(PackDescCapabilities(aRead, bytes));
    EXPECT_EQ(expected, Text(bytes));
    // The parser allocated these two capabilities and the array does not own them. Switching
    // ownership on lets the array delete them when it goes out of scope.
    aRead.m_bOwns = true;
}

// Nothing of a damaged value is kept, and what the output held stays.
TEST(DescriptionValues, DamagedValuesAreRefusedWhole)
{
    const std::string caps = PackedBytes().U32(2).Bytes() + SmallRecord() + BareCapabilityRecord(L"Copies");
    const std::string ids("\x02\x00\xB0\x00\x20\x00", 6);
    const std::string map = kMapExample;
    std::string oddLength = map;
    // Offset 6 is the low byte of the record's length, after the entry count, key and record count
    // of 2 bytes each. 11 bytes cannot hold whole 2-byte characters.
    oddLength[6] = 0x0B;
    std::string highEntries = map;
    highEntries[0] = 2;
    std::string highRecords = map;
    // Offset 4 is the low byte of the record count. Two records are now announced, but the bytes
    // end after the first.
    highRecords[4] = 2;
    // Shaped like a bare capability with three empty lists, so that the 3-byte string length is
    // the one thing wrong with it.
    std::string oddRecord = PackedBytes().U32(1).Bytes() + PackedBytes().U8(0).U16(3).Raw("Dup").U16(0).U16(0).U16(0).Bytes();
    // Values with zero bytes are given an explicit length, or the literal would end at the first
    // zero. The announced counts are set against the bytes present: 3 ids, for example, need 2 + 3
    // * 2 = 8 bytes, and the case supplies 4.
    const struct
    {
        const char* pszName;
        int nValue;   // 0 capabilities, 1 ids, 2 map
        std::string bytes;
    } cases[] = {
        { "capabilities: empty", 0, "" },
        { "capabilities: shorter than the count", 0, std::string("\x00\x00\x00", 3) },
        { "capabilities: count FF FF FF FF", 0, std::string(4, '\xFF') },
        { "capabilities: count FF FF FF FF and a record", 0, std::string(4, '\xFF') + SmallRecord() },
        { "capabilities: one more announced", 0, PackedBytes().U32(3).Bytes() + caps.substr(4) },
        { "capabilities: record cut short", 0, caps.substr(0, caps.size() - 1) },
        { "capabilities: record cut in its item", 0, PackedBytes().U32(1).Bytes() + SmallRecord().substr(0, 40) },
        { "capabilities: the last list count cut off", 0,
          PackedBytes().U32(1).Bytes() + SmallRecord().substr(0, SmallRecord().size() - 2) },
        { "capabilities: bytes after the end", 0, caps + "\x01" },
        { "capabilities: odd string length", 0, oddRecord },
        { "ids: one byte", 1, std::string("\x00", 1) },
        { "ids: 3 ids in 4 bytes", 1, std::string("\x03\x00\xB0\x00", 4) },
        { "ids: bytes after the end", 1, ids + std::string(1, '\0') },
        { "ids: count FF FF", 1, std::string("\xFF\xFF", 2) },
        { "map: one byte", 2, std::string("\x01", 1) },
        { "map: entry cut short", 2, map.substr(0, 5) },
        { "map: record cut short", 2, map.substr(0, map.size() - 1) },
        { "map: bytes after the end", 2, map + std::string("\x00", 1) },
        { "map: odd record length", 2, oddLength },
        { "map: more entries announced", 2, highEntries },
        { "map: more records announced", 2, highRecords },
        { "map: count FF FF", 2, std::string("\xFF\xFF", 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const BYTE* p = Data(c.bytes);
        switch (c.nValue) {
        case 0: {
            CPtrArray<CCapability> a(true);
            // Each branch puts a recognisable element into the output first. After the refusal
            // that element must still be there, alone, which rules out both clearing the output
            // early and leaving half-read elements in it.
            a.Add(new CCapability(L"Kept"));
            EXPECT_EQ(kCacheDamaged, ParseDescCapabilities(p, c.bytes.size(), a));
            EXPECT_EQ(L"Kept", std::wstring(a[0]->m_strId));
            EXPECT_EQ(1, a.GetSize());
            break;
        }
        case 1: {
            CSimpleArrayEx<CapabilityType> a;
            a.Add(ctCopies);
            EXPECT_EQ(kCacheDamaged, ParseInstallableOptions(p, c.bytes.size(), a));
            // Checked with ASSERT because the next line indexes the array; a failure here ends the
            // whole test, including the cases still to come.
            ASSERT_EQ(1, a.GetSize());
            EXPECT_EQ(ctCopies, a[0]);
            break;
        }
        default: {
            CInstallableOptionsMap m;
            // Key 7 differs from key 1 in the map example, so an entry that slipped in from the
            // damaged bytes could not pass for the seeded one.
            m.Add(7, CSimpleArrayEx<CString>());
            EXPECT_EQ(kCacheDamaged, ParseInstallableOptionsMap(p, c.bytes.size(), m));
            ASSERT_EQ(1, m.GetSize());
            EXPECT_EQ(7, m.GetKeyAt(0));
            break;
        }
        }
    }
}

TEST(DescriptionValues, WhatTheLayoutCannotHoldIsNotPacked)
{
    std::vector<BYTE> bytes;
    CSimpleArrayEx<CapabilityType> aIds;
    // 65535 is the largest number a 16-bit count can hold, so this array just fits and one more id
    // does not.
    for (int i = 0; i < 65535; ++i)
        aIds.Add(ctDuplex);
    EXPECT_TRUE(PackInstallableOptions(aIds, bytes));
    EXPECT_EQ(2u + 2 * 65535, bytes.size());
    aIds.Add(ctDuplex);
    EXPECT_FALSE(PackInstallableOptions(aIds, bytes));
    // A failed pack leaves the vector empty, not with the 131072 bytes of the successful call
    // before it.
    EXPECT_TRUE(bytes.empty());
    CSimpleArrayEx<CapabilityType> aWide;
    // Cut to 16 bits, 0x10026 would become 0x0026, a different id that reads back without
    // complaint. Hence the refusal.
    aWide.Add(static_cast<CapabilityType>(0x10026));
    EXPECT_FALSE(PackInstallableOptions(aWide, bytes));

    CInstallableOptionsMap map;
    CSimpleArrayEx<CString> records;
    // String lengths are stored in bytes: 32767 characters take 65534, the largest even number
    // below 65536. One character more gives 65536, which would wrap to 0 in the 16-bit length.
    records.Add(CString(L'x', 32767));
    ASSERT_TRUE(map.Add(1, records));
    EXPECT_TRUE(PackInstallableOptionsMap(map, bytes));
    // Entry count 2, key and record count 4, string length 2, then the text: 65542 bytes.
    EXPECT_EQ(2u + 4 + 2 + 65534, bytes.size());
    CInstallableOptionsMap tooLong;
    CSimpleArrayEx<CString> longRecords;
    longRecords.Add(CString(L'x', 32768));
    ASSERT_TRUE(tooLong.Add(1, longRecords));
    EXPECT_FALSE(PackInstallableOptionsMap(tooLong, bytes));
    CInstallableOptionsMap tooMany;
    CSimpleArrayEx<CString> manyRecords;
    // 65536 records would wrap the 16-bit record count to 0, even though the strings themselves
    // are empty.
    for (int i = 0; i < 65536; ++i)
        manyRecords.Add(CString());
    ASSERT_TRUE(tooMany.Add(1, manyRecords));
    EXPECT_FALSE(PackInstallableOptionsMap(tooMany, bytes));

    CPtrArray<CCapability> aCapabilities(true);
    // The same 32767-character limit holds for the strings inside a capability, here its id.
    aCapabilities.Add(new CCapability(CString(L'y', 32768)));
    EXPECT_FALSE(PackDescCapabilities(aCapabilities, bytes));
    EXPECT_TRUE(bytes.empty());
}

// The feature is the text before the first NUL and the option what follows the second; the name
// between them is skipped. Two NULs are therefore required, while any of the three texts may be
// empty.
TEST(OptionRecords, GpdRecordsGiveTheTextsAroundTheirNuls)
{
    const struct
    {
        // A CString and not a pointer, since the record's length must include its embedded NULs.
        CString record;
        bool bUsable;
        const wchar_t* pszFeature;
        const wchar_t* pszOption;
    } cases[] = {
        { Record({ L"OptTray2", L"Tray 2 installed", L"True" }), true, L"OptTray2", L"True" },
        { Record({ L"Memory", L"", L"512MB" }), true, L"Memory", L"512MB" },
        { Record({ L"", L"name", L"" }), true, L"", L"" },
        // Everything after the second NUL is the option keyword, a third NUL too.
        { Record({ L"F", L"n", L"a", L"b" }), true, L"F", L"a" },
        { Record({ L"F", L"name only" }), false, L"", L"" },
        { CString(L"no nul at all"), false, L"", L"" },
        { CString(), false, L"", L"" },
    };
    for (const auto& c : cases) {
        // Both outputs start with "old" to show that a refused record empties them and does not
        // leave earlier values behind.
        CString feature(L"old"), option(L"old");
        EXPECT_EQ(c.bUsable, CUnidrvPluginConfigurator::GpdOptionKeywords(c.record, feature, option));
        EXPECT_EQ(CString(c.pszFeature), feature);
        // The expected option here is "a", NUL, "b", which the table's plain pointer cannot
        // express, so this case is compared separately.
        if (c.record == Record({ L"F", L"n", L"a", L"b" }))
            EXPECT_EQ(Record({ L"a", L"b" }), option);
        else
            EXPECT_EQ(CString(c.pszOption), option);
    }
}

// The feature runs from after the star to the first blank or tab, the option from there to the
// first slash with blanks, tabs and line breaks removed: "  MP \t Fin\r\n" gives "MPFin". A line
// without a slash is refused, and so is one whose first blank comes after the slash, as in
// "*OptTray2/Installed: ".
TEST(OptionRecords, PpdLinesGiveTheirKeywords)
{
    const struct
    {
        const wchar_t* pszRecord;
        bool bUsable;
        const wchar_t* pszFeature;
        const wchar_t* pszOption;
    } cases[] = {
        { L"*OptTray2 True/Installed: \"\"", true, L"OptTray2", L"True" },
        { L"*OptTray2\tTrue/Installed: \"\"", true, L"OptTray2", L"True" },
        { L"*Finisher  MP \t Fin\r\n/Multi purpose: \"x/y\"", true, L"Finisher", L"MPFin" },
        // The first of blank and tab ends the keyword, whichever it is.
        { L"*InputSlot\tTray1 /Tray 1: \"\"", true, L"InputSlot", L"Tray1" },
        { L"*InputSlot Tray1\t/Tray 1: \"\"", true, L"InputSlot", L"Tray1" },
        { L"*OptTray2 True: \"\"", false, L"", L"" },
        { L"*OptTray2/Installed: \"\"", false, L"", L"" },
        { L"/", false, L"", L"" },
        { L"", false, L"", L"" },
        { L"* /x", true, L"", L"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.pszRecord));
        CString feature(L"old"), option(L"old");
        // The return value tells whether both separators were found, not whether the keywords hold
        // text: "* /x" is accepted with two empty keywords.
        EXPECT_EQ(c.bUsable, CUIPluginConfigurator::PpdOptionKeywords(c.pszRecord, feature, option));
        EXPECT_EQ(CString(c.pszFeature), feature);
        EXPECT_EQ(CString(c.pszOption), option);
    }
}
