/*
 * Checks the rule list that decides whether a parameter value is restricted, and the byte form in
 * which rules are packed and read back. The decision tests fill a list's m_aConstraints, probe it
 * with a name and value, and compare both the verdict and the rule handed out. The packing tests
 * compare exact bytes, then feed short, padded or overstated buffers to the reader and check how
 * many bytes it consumed. Rules put into a list belong to it, so the tests keep using the pointers
 * but do not delete them.
 */
#include "model/Constraint.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The new rule carries its value twice, as its own value and as a VALUE parameter. The caller must
// put it into an owning list, which then deletes it.
CConstraint* Rule(const wchar_t* name, const wchar_t* value, BYTE bPermit)
{
    CConstraint* p = new CConstraint(name, value, bPermit);
    p->Add(new CParameter(L"VALUE", value));
    return p;
}

} // namespace

TEST(Constraint, IsRestrictedTable)
{
    struct Rules
    {
        const wchar_t* name;
        const wchar_t* value;
        BYTE bPermit;
    };
    struct Row
    {
        const char* what;
        std::vector<Rules> rules;
        const wchar_t* name;
        const wchar_t* value;
        bool bRestricted;
        int nHandedOut;   // index of the rule handed out, -1 for none
    };
    // An exact match of name and value decides first, by that rule's permit flag, and is handed
    // out. Without one, the last rule of that name decides: a permit restricts other values, a
    // forbid lets them pass. So for value C, forbid A then permit B restricts, while the reverse
    // order does not, and no rule is handed out. A name found in no rule is unrestricted.
    const Row rows[] = {
        { "forbidden value", { { L"PaperType", L"3", 0 } }, L"PaperType", L"3", true, 0 },
        { "other value of a forbid list", { { L"PaperType", L"3", 0 } }, L"PaperType", L"4", false, -1 },
        { "permitted value", { { L"PaperType", L"1", 1 } }, L"PaperType", L"1", false, 0 },
        { "value missing from a permit list", { { L"PaperType", L"1", 1 } }, L"PaperType", L"2", true, -1 },
        { "forbid A then permit B: A", { { L"Lang", L"A", 0 }, { L"Lang", L"B", 1 } }, L"Lang", L"A", true, 0 },
        { "forbid A then permit B: B", { { L"Lang", L"A", 0 }, { L"Lang", L"B", 1 } }, L"Lang", L"B", false, 1 },
        { "forbid A then permit B: C", { { L"Lang", L"A", 0 }, { L"Lang", L"B", 1 } }, L"Lang", L"C", true, -1 },
        { "permit B then forbid A: C", { { L"Lang", L"B", 1 }, { L"Lang", L"A", 0 } }, L"Lang", L"C", false, -1 },
        { "first exact match decides", { { L"Lang", L"A", 1 }, { L"Lang", L"A", 0 } }, L"Lang", L"A", false, 0 },
        { "name in no rule", { { L"Duplex", L"1", 1 }, { L"Lang", L"A", 1 } }, L"PaperType", L"1", false, -1 },
        { "name compared with its case", { { L"PaperType", L"1", 1 } }, L"papertype", L"2", false, -1 },
        { "value compared with its case", { { L"Lang", L"de", 0 } }, L"Lang", L"DE", false, -1 },
        { "empty list", {}, L"PaperType", L"1", false, -1 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CConstraintSupport list;
        for (const Rules& rule : r.rules)
            list.m_aConstraints.Add(Rule(rule.name, rule.value, rule.bPermit));
        CParameter probe(r.name, r.value);
        // A marker address that is only compared, not dereferenced. Null would not do, because the
        // test must tell an output left alone from one that was set to null.
        CConstraint* const pUntouched = reinterpret_cast<CConstraint*>(static_cast<uintptr_t>(0x1234));
        CConstraint* pOut = pUntouched;
        EXPECT_EQ(r.bRestricted, list.IsRestricted(&probe, &pOut));
        if (r.nHandedOut < 0)
            EXPECT_EQ(pUntouched, pOut);
        else
            EXPECT_EQ(list.m_aConstraints[r.nHandedOut], pOut);
        // The output pointer is optional, and leaving it out must not change the verdict.
        EXPECT_EQ(r.bRestricted, list.IsRestricted(&probe, nullptr));
    }
    CConstraintSupport one;
    one.m_aConstraints.Add(Rule(L"PaperType", L"1", 1));
    EXPECT_FALSE(one.IsRestricted(nullptr, nullptr));
}

TEST(Constraint, FindAllByExactName)
{
    CConstraintSupport list;
    list.m_aConstraints.Add(Rule(L"Duplex", L"0", 0));
    // A null entry must be skipped by the search, yet it keeps its place, so the second match sits
    // at index 3.
    list.m_aConstraints.Add(nullptr);
    list.m_aConstraints.Add(Rule(L"PaperType", L"2", 0));
    list.m_aConstraints.Add(Rule(L"Duplex", L"1", 0));
    {
        CPtrArray<CConstraint> found = list.FindAll(L"Duplex");
        ASSERT_EQ(2, found.GetSize());
        // The result must not own the rules: it is destroyed at the end of this block, and an
        // owning array would delete rules that the list still holds.
        EXPECT_FALSE(found.m_bOwns);
        EXPECT_EQ(list.m_aConstraints[0], found[0]);
        EXPECT_EQ(list.m_aConstraints[3], found[1]);
    }
    EXPECT_EQ(0, list.FindAll(L"duplex").GetSize());
    // The found rules still belong to the list.
    EXPECT_EQ(CString(L"1"), list.m_aConstraints[3]->GetValue());
}

TEST(Constraint, PackedRecord)
{
    CConstraint c(L"Duplex", L"1", 1);
    c.Add(new CParameter(L"VALUE", L"1"));
    c.Add(new CParameter(L"LANG", L"DE"));
    // The permit byte comes first, then name and value, each as a 16-bit little-endian length in
    // bytes followed by UTF-16 text. Duplex has 6 characters, hence 0C 00. A 16-bit parameter
    // count and the name and value pairs follow, 53 bytes in all.
    const Bytes expected = Hex(
        "01"
        "0C 00 44 00 75 00 70 00 6C 00 65 00 78 00"   // Duplex
        "02 00 31 00"                                 // 1
        "02 00"
        "0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 31 00"
        "08 00 4C 00 41 00 4E 00 47 00  04 00 44 00 45 00");
    EXPECT_EQ(expected, Pack(c));
    // A rule has two serializable bases. A call through either one must cover the whole rule, not
    // just that base's part. A null buffer asks for the size needed.
    ISerializable& asParameter = static_cast<CParameter&>(c);
    ISerializable& asList = static_cast<CParameterSupport&>(c);
    EXPECT_EQ(static_cast<UINT>(expected.size()), asParameter.Serialize(nullptr, 0));
    EXPECT_EQ(static_cast<UINT>(expected.size()), asList.Serialize(nullptr, 0));

    // One byte too few: the needed size is still returned, and the 0xAA fill shows that nothing
    // was written.
    Bytes shortBuf(expected.size() - 1, 0xAA);
    EXPECT_EQ(static_cast<UINT>(expected.size()), c.Serialize(shortBuf.data(), static_cast<UINT>(shortBuf.size())));
    EXPECT_EQ(Bytes(expected.size() - 1, 0xAA), shortBuf);

    // Read back through the list base: the whole rule is read.
    Bytes stream = expected;
    // These five bytes lie beyond the record, so the count returned must stay at 53.
    stream.insert(stream.end(), { 0, 0, 0, 0, 0 });
    CConstraint back;
    ISerializable& backAsList = static_cast<CParameterSupport&>(back);
    EXPECT_EQ(static_cast<UINT>(expected.size()), backAsList.Deserialize(stream.data(), static_cast<UINT>(stream.size())));
    EXPECT_EQ(1, back.m_bPermit);
    EXPECT_EQ(CString(L"Duplex"), back.GetName());
    EXPECT_EQ(CString(L"1"), back.GetValue());
    ASSERT_EQ(2, back.m_aParams.GetSize());
    EXPECT_EQ(CString(L"DE"), back.GetParamValue(L"LANG"));
    EXPECT_EQ(expected, Pack(back));
}

TEST(Constraint, ShortRecords)
{
    CConstraint c(L"keep", L"this", 0);
    Bytes one = Hex("01");
    // Data that ends after the permit byte changes only that flag; the name set before stays.
    EXPECT_EQ(1u, c.Deserialize(one.data(), 1));
    EXPECT_EQ(1, c.m_bPermit);
    EXPECT_EQ(CString(L"keep"), c.GetName());
    EXPECT_EQ(0u, c.Deserialize(nullptr, 5));
    EXPECT_EQ(0u, c.Deserialize(one.data(), 0));

    // Permit, name, value and a list with fewer than 5 bytes left: the list stays empty.
    Bytes b = Hex("00  02 00 41 00  02 00 42 00  00 00");
    CConstraint d;
    // Of 11 bytes, 1 + 4 + 4 are consumed. The two bytes of the parameter count stay unread.
    EXPECT_EQ(9u, d.Deserialize(b.data(), static_cast<UINT>(b.size())));
    EXPECT_EQ(CString(L"A"), d.GetName());
    EXPECT_EQ(CString(L"B"), d.GetValue());
    EXPECT_EQ(0, d.m_aParams.GetSize());
}

TEST(Constraint, ListPackedForm)
{
    CConstraintSupport list;
    list.m_aConstraints.Add(new CConstraint(L"A", L"1", 0));
    list.m_aConstraints.Add(new CConstraint(L"B", L"", 1));
    const Bytes expected = Hex(
        "02 00"
        "00  02 00 41 00  02 00 31 00  00 00"
        "01  02 00 42 00  00 00        00 00");
    EXPECT_EQ(expected, Pack(list));
    Bytes shortBuf(expected.size() - 1, 0xAA);
    // A list that does not fit returns 0, unlike a single rule, which returns the size it needs.
    EXPECT_EQ(0u, list.Serialize(shortBuf.data(), static_cast<UINT>(shortBuf.size())));
    EXPECT_EQ(Bytes(expected.size() - 1, 0xAA), shortBuf);

    CConstraintSupport back;
    // Reading replaces what the list held, so this rule must be gone afterwards.
    back.m_aConstraints.Add(new CConstraint(L"old", L"x", 0));
    // The last rule's empty list has only its two bytes left and is not consumed.
    EXPECT_EQ(static_cast<UINT>(expected.size() - 2), back.Deserialize(expected.data(), static_cast<UINT>(expected.size())));
    ASSERT_EQ(2, back.m_aConstraints.GetSize());
    EXPECT_EQ(CString(L"A"), back.m_aConstraints[0]->GetName());
    EXPECT_EQ(0, back.m_aConstraints[0]->m_bPermit);
    EXPECT_EQ(CString(L"B"), back.m_aConstraints[1]->GetName());
    EXPECT_EQ(1, back.m_aConstraints[1]->m_bPermit);
    EXPECT_EQ(expected, Pack(back));

    // Four bytes are too few for a list: nothing is consumed and the two rules read before remain.
    Bytes four = Hex("01 00 00 00");
    EXPECT_EQ(0u, back.Deserialize(four.data(), 4));
    EXPECT_EQ(2, back.m_aConstraints.GetSize());
}

TEST(Constraint, HugeAnnouncedCountStopsAtTheData)
{
    // The count announces 65535 rules but three bytes follow. Each 01 is read as a rule with just
    // its permit flag, so 2 + 3 bytes are consumed.
    Bytes b = Hex("FF FF 01 01 01");
    CConstraintSupport list;
    EXPECT_EQ(5u, list.Deserialize(b.data(), static_cast<UINT>(b.size())));
    ASSERT_EQ(3, list.m_aConstraints.GetSize());
    EXPECT_EQ(1, list.m_aConstraints[2]->m_bPermit);
}

TEST(Constraint, CopyKeepsTheRulesParameters)
{
    CConstraintSupport list;
    CConstraint* pRule = new CConstraint(L"PaperSize", L"256", 0);
    pRule->Add(new CParameter(L"VALUE", L"256"));
    pRule->Add(new CParameter(L"CUSTOMPAPER", L"TRUE"));
    list.m_aConstraints.Add(pRule);
    list.m_aConstraints.Add(new CConstraint(L"Duplex", L"1", 1));

    // The copy must be deep: new rules with new parameters. Both lists delete what they hold, so a
    // shared pointer would be deleted twice.
    CConstraintSupport copy(list);
    ASSERT_EQ(2, copy.m_aConstraints.GetSize());
    CConstraint* pCopy = copy.m_aConstraints[0];
    EXPECT_NE(pRule, pCopy);
    EXPECT_EQ(CString(L"PaperSize"), pCopy->GetName());
    EXPECT_EQ(CString(L"256"), pCopy->GetValue());
    EXPECT_EQ(0, pCopy->m_bPermit);
    ASSERT_EQ(2, pCopy->m_aParams.GetSize());
    EXPECT_NE(pRule->m_aParams[1], pCopy->m_aParams[1]);
    EXPECT_TRUE(pCopy->FindParam(L"CUSTOMPAPER")->IsTrue());
    EXPECT_EQ(1, copy.m_aConstraints[1]->m_bPermit);
    EXPECT_EQ(Pack(list), Pack(copy));
}
