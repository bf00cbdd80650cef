/*
 * Checks the table of capability ids and names together with the lookups in both directions,
 * GetCapabilityName and GetCapabilityType. Two tests walk the table itself, for its size, for
 * repeated entries and for lookups that agree with its rows. A table changed consistently could
 * still pass those, so other tests compare against ids and names written out by hand. The rest ask
 * for numbers and names that must find nothing.
 */
#include "model/CapabilityIds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

TEST(CapabilityIds, TableHasEveryRow)
{
    const CCapabilityNameTable& t = GetCapabilityNameTable();
    ASSERT_EQ(197, t.GetSize());
    int highest = 0;
    std::set<int> ids;
    std::set<CString> names;
    for (int i = 0; i < t.GetSize(); ++i) {
        // Sets drop repeats, so a size below 197 means that two rows share an id or a name. With
        // 197 rows and a highest id of 215, at least 18 numbers up to 215 have no row.
        ids.insert(t.GetIdAt(i));
        names.insert(t.GetNameAt(i));
        highest = std::max(highest, static_cast<int>(t.GetIdAt(i)));
    }
    EXPECT_EQ(197u, ids.size());
    EXPECT_EQ(197u, names.size());
    EXPECT_EQ(215, highest);
    EXPECT_EQ(CString(L"DriverInfo"), GetCapabilityName(215));
}

TEST(CapabilityIds, BothWaysForEveryRow)
{
    const CCapabilityNameTable& t = GetCapabilityNameTable();
    for (int i = 0; i < t.GetSize(); ++i) {
        // Each round trip ends at the row's own value, so a lookup that finds nothing fails here
        // as well.
        EXPECT_EQ(t.GetIdAt(i), GetCapabilityType(GetCapabilityName(t.GetIdAt(i))));
        EXPECT_EQ(t.GetNameAt(i), GetCapabilityName(GetCapabilityType(t.GetNameAt(i))));
    }
}

TEST(CapabilityIds, NumbersThatNameNothing)
{
    // 216 is one past the highest id and 0 and -1 lie below the first. The others fall between
    // used ids, so a range check alone cannot tell whether an id is valid.
    for (int id : { 0, -1, 157, 163, 164, 165, 166, 167, 168, 169, 171, 187, 190, 195, 216 })
        EXPECT_TRUE(GetCapabilityName(id).IsEmpty()) << id;
}

TEST(CapabilityIds, LookupsThatMatter)
{
    struct Row
    {
        const wchar_t* name;
        int id;
    };
    // Names must match exactly: another case ("colormode", "CMYKBypass") or a trailing space gives
    // 0.
    const Row rows[] = {
        { L"ColorMode", 9 }, { L"colormode", 0 }, { L"", 0 }, { L"ColorMode ", 0 },
        { L"CMS01", 56 }, { L"CMS40", 95 }, { L"CMYKbypass", 209 }, { L"CMYKBypass", 0 },
        { L"DefaultDEVMODE", 174 }, { L"SendCTRLDBefore", 114 }, { L"SendCTRLDAfter", 115 }, { L"AutoConfiguration", 156 },
        { L"EcoPrintingPreview", 147 }, { L"Statora", 154 }, { L"AMPVCollector", 155 },
        { L"EMFSpooling", 152 }, { L"Freshline", 153 }, { L"Debug", 183 }, { L"Lang", 197 },
        { L"NupBorder", 186 }, { L"BlackOptimization", 196 }, { L"CustomPaper", 170 },
        { L"PrinterImages", 172 }, { L"ICMSetting", 158 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.id, GetCapabilityType(r.name)) << WideToUtf8(r.name);
    // A null pointer is a permitted argument and gives ctNone.
    EXPECT_EQ(ctNone, GetCapabilityType(nullptr));
    EXPECT_EQ(ctDefaultDEVMODE, 174);
}

TEST(CapabilityIds, SpreadOfRowsBothWays)
{
    // Written out here, not looked up in the table: a changed number or name shows.
    struct Row
    {
        int id;
        const wchar_t* name;
    };
    const Row rows[] = {
        { 1, L"AboutLogo" },          { 5, L"AdjustmentLevels" },   { 9, L"ColorMode" },
        { 18, L"DryTime" },           { 38, L"PaperSize" },         { 39, L"PaperSource" },
        { 51, L"OutputBin" },         { 55, L"HighCoverageMode" },  { 56, L"CMS01" },
        { 73, L"CMS18" },             { 95, L"CMS40" },             { 96, L"Stapler" },
        { 114, L"SendCTRLDBefore" },  { 131, L"AdvancedTrayOptions" }, { 142, L"EcoPrinting" },
        { 156, L"AutoConfiguration" }, { 158, L"ICMSetting" },      { 162, L"CoverOption" },
        { 170, L"CustomPaper" },      { 172, L"PrinterImages" },    { 174, L"DefaultDEVMODE" },
        { 186, L"NupBorder" },        { 196, L"BlackOptimization" }, { 197, L"Lang" },
        { 209, L"CMYKbypass" },       { 214, L"WebAgreement" },     { 215, L"DriverInfo" },
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CString(r.name), GetCapabilityName(r.id)) << r.id;
        EXPECT_EQ(r.id, GetCapabilityType(r.name)) << WideToUtf8(r.name);
        EXPECT_EQ(r.id, GetCapabilityType(CString(r.name))) << WideToUtf8(r.name);
    }
}

TEST(CapabilityIds, CountedNameMatchesWhole)
{
    // A counted name from the packed cache may hold zeros: the text after one is part
    // of the name, so "ColorMode" + zero + "junk" names nothing.
    const wchar_t raw[] = L"ColorMode\0junk";
    // The 14 characters are nine letters, the zero and "junk". The length check proves that the
    // string did not stop at the zero, since otherwise the lookup would be given plain
    // "ColorMode".
    CString withZero(raw, 14);
    ASSERT_EQ(14, withZero.GetLength());
    EXPECT_EQ(ctNone, GetCapabilityType(withZero));
    // Ten characters take in the zero alone, which is enough to prevent a match; nine give the
    // plain name.
    CString trailingZero(raw, 10);
    EXPECT_EQ(ctNone, GetCapabilityType(trailingZero));
    EXPECT_EQ(ctColorMode, GetCapabilityType(CString(raw, 9)));
    EXPECT_EQ(ctNone, GetCapabilityType(CString()));
}
