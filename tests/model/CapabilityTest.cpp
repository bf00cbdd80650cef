#include "model/Capability.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

CCapabilityItem* Item(const wchar_t* id, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params)
{
    CCapabilityItem* p = new CCapabilityItem(id, L"");
    for (const auto& kv : params)
        p->Add(new CParameter(kv.first, kv.second));
    return p;
}

std::vector<CString> Ids(const CCapability& cap)
{
    std::vector<CString> ids;
    for (int i = 0; i < cap.m_aItems.GetSize(); ++i)
        ids.push_back(cap.m_aItems[i]->GetID());
    return ids;
}

std::vector<CString> Texts(std::initializer_list<const wchar_t*> texts)
{
    std::vector<CString> v;
    for (const wchar_t* t : texts)
        v.push_back(CString(t));
    return v;
}

CSimpleArrayEx<CString> Keys(std::initializer_list<const wchar_t*> texts)
{
    CSimpleArrayEx<CString> a;
    for (const wchar_t* t : texts)
        a.Add(CString(t));
    return a;
}

// The capability "Dx" with the value 1, one forbid rule on PT=3 and the item "ON".
const char* const kCapabilityRecord =
    "00"                                                 // hidden
    "04 00 44 00 78 00"                                  // id Dx
    "01 00"                                              // parameters
    "  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 31 00" //   VALUE=1
    "01 00"                                              // rules
    "  00  04 00 50 00 54 00  02 00 33 00"               //   forbid PT=3
    "  01 00  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 33 00"
    "01 00"                                              // items
    "  04 00 4F 00 6E 00"                                //   name On
    "  04 00 4F 00 4E 00"                                //   id ON
    "  01 00  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 31 00"
    "  00 00";                                           //   no rules

CCapability* MakeRecordCapability()
{
    CCapability* pCap = new CCapability(L"Dx");
    pCap->Add(new CParameter(L"VALUE", L"1"));
    CConstraint* pRule = new CConstraint(L"PT", L"3", 0);
    pRule->Add(new CParameter(L"VALUE", L"3"));
    pCap->m_aConstraints.Add(pRule);
    CCapabilityItem* pItem = new CCapabilityItem(L"ON", L"On");
    pItem->Add(new CParameter(L"VALUE", L"1"));
    pCap->AddItem(pItem);
    return pCap;
}

// The packed size of a capability worked out from its content, field by field as the
// record lays them out: what a size query must answer.
UINT StrSize(const CString& s)
{
    return 2 + 2 * static_cast<UINT>(s.GetLength());
}
UINT ParamsSize(const CParameterSupport& list)
{
    UINT cb = 2;
    for (int i = 0; i < list.m_aParams.GetSize(); ++i)
        cb += StrSize(list.m_aParams[i]->GetName()) + StrSize(list.m_aParams[i]->GetValue());
    return cb;
}
UINT RulesSize(const CConstraintSupport& rules)
{
    UINT cb = 2;
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i) {
        const CConstraint* p = rules.m_aConstraints[i];
        cb += 1 + StrSize(p->GetName()) + StrSize(p->GetValue()) + ParamsSize(*p);
    }
    return cb;
}
UINT ExpectedSize(const CCapability& cap)
{
    UINT cb = 1 + StrSize(cap.GetID()) + ParamsSize(cap) + RulesSize(cap) + 2;
    for (int i = 0; i < cap.m_aItems.GetSize(); ++i) {
        const CCapabilityItem* p = cap.m_aItems[i];
        cb += StrSize(p->GetName()) + StrSize(p->GetID()) + ParamsSize(*p) + RulesSize(*p);
    }
    return cb;
}

} // namespace

TEST(Capability, SingleLetterIdPacksToElevenBytesAndReadsNine)
{
    CCapability cap(L"A");
    const Bytes expected = Hex("00 02 00 41 00 00 00 00 00 00 00");
    EXPECT_EQ(expected, Pack(cap));

    CCapability back;
    // Only 4 bytes are left for the rule list, which is then taken as empty, and the
    // item count is read from its two zero bytes.
    EXPECT_EQ(9u, back.Deserialize(expected.data(), 11));
    EXPECT_EQ(CString(L"A"), back.GetID());
    EXPECT_EQ(0, back.m_aParams.GetSize());
    EXPECT_EQ(0, back.m_aConstraints.GetSize());
    EXPECT_EQ(0, back.m_aItems.GetSize());
    EXPECT_EQ(0, back.m_bHidden);
    EXPECT_EQ(expected, Pack(back));
}

TEST(Capability, PackedRecordWithParametersRuleAndItem)
{
    std::unique_ptr<CCapability> pCap(MakeRecordCapability());
    const Bytes expected = Hex(kCapabilityRecord);
    ASSERT_EQ(90u, expected.size());
    EXPECT_EQ(expected, Pack(*pCap)) << ToHex(Pack(*pCap));

    Bytes shortBuf(89, 0xAA);
    EXPECT_EQ(90u, pCap->Serialize(shortBuf.data(), 89));
    EXPECT_EQ(Bytes(89, 0xAA), shortBuf);
    // Through the rule-list base the whole capability is written.
    const CConstraintSupport& asRules = *pCap;
    EXPECT_EQ(90u, asRules.Serialize(nullptr, 0));

    // Alone in the buffer, the item's empty rule list (two bytes) is not consumed.
    CCapability back;
    EXPECT_EQ(88u, back.Deserialize(expected.data(), 90));
    // Followed by more data, the record is consumed whole.
    Bytes stream = expected;
    stream.insert(stream.end(), { 0x00, 0x02, 0x00, 0x41, 0x00 });
    CCapability back2;
    CConstraintSupport& back2AsRules = back2;
    EXPECT_EQ(90u, back2AsRules.Deserialize(stream.data(), static_cast<UINT>(stream.size())));

    for (CCapability* p : { &back, &back2 }) {
        EXPECT_EQ(0, p->m_bHidden);
        EXPECT_EQ(CString(L"Dx"), p->GetID());
        EXPECT_EQ(CString(L"1"), p->GetValue());
        ASSERT_EQ(1, p->m_aParams.GetSize());
        EXPECT_EQ(CParameter(L"VALUE", L"1"), *p->m_aParams[0]);
        ASSERT_EQ(1, p->m_aConstraints.GetSize());
        const CConstraint* pRule = p->m_aConstraints[0];
        EXPECT_EQ(CString(L"PT"), pRule->GetName());
        EXPECT_EQ(CString(L"3"), pRule->GetValue());
        EXPECT_EQ(0, pRule->m_bPermit);
        EXPECT_EQ(CString(L"3"), pRule->GetParamValue(L"VALUE"));
        ASSERT_EQ(1, p->m_aItems.GetSize());
        const CCapabilityItem* pItem = p->m_aItems[0];
        EXPECT_EQ(CString(L"On"), pItem->GetName());
        EXPECT_EQ(CString(L"ON"), pItem->GetID());
        EXPECT_EQ(CString(L"1"), pItem->GetValue());
        EXPECT_EQ(0, pItem->m_aConstraints.GetSize());
        EXPECT_EQ(expected, Pack(*p));
    }
}

TEST(Capability, ItemRecord)
{
    CCapabilityItem item(L"A4", L"A4 paper");
    item.Add(new CParameter(L"VALUE", L"9"));
    CConstraint* pRule = new CConstraint(L"Duplex", L"1", 1);
    item.m_aConstraints.Add(pRule);
    const Bytes expected = Hex(
        "10 00 41 00 34 00 20 00 70 00 61 00 70 00 65 00 72 00"   // A4 paper
        "04 00 41 00 34 00"                                       // A4
        "01 00  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 39 00"
        "01 00  01  0C 00 44 00 75 00 70 00 6C 00 65 00 78 00  02 00 31 00  00 00");
    EXPECT_EQ(expected, Pack(item));
    Bytes shortBuf(expected.size() - 1, 0xAA);
    EXPECT_EQ(static_cast<UINT>(expected.size()), item.Serialize(shortBuf.data(), static_cast<UINT>(shortBuf.size())));
    EXPECT_EQ(Bytes(expected.size() - 1, 0xAA), shortBuf);

    Bytes stream = expected;
    stream.insert(stream.end(), 3, 0);
    CCapabilityItem back;
    EXPECT_EQ(static_cast<UINT>(expected.size()), back.Deserialize(stream.data(), static_cast<UINT>(stream.size())));
    EXPECT_EQ(CString(L"A4 paper"), back.GetName());
    EXPECT_EQ(CString(L"A4"), back.GetID());
    EXPECT_EQ(9, back.GetIntValue());
    ASSERT_EQ(1, back.m_aConstraints.GetSize());
    EXPECT_EQ(1, back.m_aConstraints[0]->m_bPermit);
    EXPECT_EQ(expected, Pack(back));

    EXPECT_EQ(0u, back.Deserialize(nullptr, 10));
    EXPECT_EQ(0u, back.Deserialize(stream.data(), 0));
}

TEST(Capability, ValueComesOnlyFromTheValueParameter)
{
    CCapability cap(L"Copies", L"1");   // a value from the element's text
    EXPECT_EQ(CString(L"1"), cap.GetValue());
    Bytes b = Pack(cap);
    CCapability back;
    back.Deserialize(b.data(), static_cast<UINT>(b.size()));
    EXPECT_TRUE(back.GetValue().IsEmpty());
}

TEST(Capability, ItemCopyIsDeepAndKeepsRuleParameters)
{
    std::unique_ptr<CCapabilityItem> pItem(Item(L"Custom", { { L"VALUE", L"256" }, { L"ID", L"Custom" } }));
    pItem->m_strName = L"Custom size";
    CConstraint* pRule = new CConstraint(L"PaperType", L"5", 0);
    pRule->Add(new CParameter(L"CUSTOMPAPER", L"TRUE"));
    pItem->m_aConstraints.Add(pRule);
    CCapabilityItem copy(*pItem);
    EXPECT_EQ(CString(L"Custom"), copy.GetID());
    EXPECT_EQ(CString(L"Custom size"), copy.GetName());
    EXPECT_EQ(256, copy.GetIntValue());
    ASSERT_EQ(2, copy.m_aParams.GetSize());
    EXPECT_NE(pItem->m_aParams[0], copy.m_aParams[0]);
    ASSERT_EQ(1, copy.m_aConstraints.GetSize());
    EXPECT_NE(pRule, copy.m_aConstraints[0]);
    EXPECT_EQ(CString(L"TRUE"), copy.m_aConstraints[0]->GetParamValue(L"CUSTOMPAPER"));
    EXPECT_EQ(Pack(*pItem), Pack(copy));
}

TEST(Capability, FindItemGetItemAndGetItems)
{
    CCapability cap(L"PaperSource");
    cap.AddItem(Item(L"Auto", { { L"VALUE", L"02" } }));
    cap.AddItem(Item(L"Tray1", { { L"VALUE", L"2" } }));
    cap.AddItem(Item(L"Tray1", { { L"VALUE", L"3" } }));
    EXPECT_FALSE(cap.AddItem(nullptr));
    EXPECT_EQ(3, cap.m_aItems.GetSize());
    EXPECT_EQ(4, cap.m_aItems.m_nCapacity);

    EXPECT_EQ(cap.m_aItems[1], cap.FindItem(L"Tray1"));
    EXPECT_EQ(nullptr, cap.FindItem(L"tray1"));
    EXPECT_EQ(nullptr, cap.FindItem(L""));
    EXPECT_EQ(cap.m_aItems[0], cap.GetItem(2));   // 02 reads as 2
    EXPECT_EQ(cap.m_aItems[2], cap.GetItem(3));
    EXPECT_EQ(nullptr, cap.GetItem(4));

    {
        CPtrArray<CCapabilityItem> items = cap.GetItems();
        ASSERT_EQ(3, items.GetSize());
        EXPECT_FALSE(items.m_bOwns);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cap.m_aItems[i], items[i]);
    }
    EXPECT_EQ(CString(L"Auto"), cap.m_aItems[0]->GetID());   // still owned by the capability
}

TEST(Capability, FindItemByParams)
{
    CCapability cap(L"PaperSize");
    cap.AddItem(new CCapabilityItem(L"NoParams", L""));
    cap.AddItem(Item(L"Zero2", { { L"VALUE", L"02" }, { L"PPDKEYWORD", L"A4" } }));
    cap.AddItem(Item(L"Two", { { L"VALUE", L"2" }, { L"ID", L"A=B" } }));
    cap.AddItem(Item(L"TwoA4", { { L"VALUE", L"2" }, { L"PPDKEYWORD", L"A4" }, { L"EMPTY", L"" } }));

    struct Row
    {
        const wchar_t* selector;
        const wchar_t* found;   // null for none
    };
    const Row rows[] = {
        { L"VALUE=2", L"Two" },
        { L"VALUE=2;", L"Two" },
        { L"VALUE=02", L"Zero2" },
        { L"VALUE=2;PPDKEYWORD=A4", L"TwoA4" },
        { L"PPDKEYWORD=A4;VALUE=2", L"TwoA4" },
        { L"VALUE=3", nullptr },
        { L"value=2", nullptr },
        { L"ID=A=B", L"Two" },       // the value runs up to the next ";"
        { L"EMPTY=", L"TwoA4" },     // an empty value matches an empty parameter only
        { L"MISSING=", nullptr },
        { L"VALUE", L"NoParams" },   // no pair: the first item
        { L"", L"NoParams" },
        { L";;", L"NoParams" },
        { L"junk;VALUE=2", L"Two" }, // tokens without "=" are ignored
    };
    for (const Row& r : rows) {
        CCapabilityItem* p = cap.FindItemByParams(L"%s", r.selector);
        if (r.found == nullptr)
            EXPECT_EQ(nullptr, p) << WideToUtf8(r.selector);
        else
            EXPECT_TRUE(p != nullptr && p->GetID() == r.found) << WideToUtf8(r.selector);
    }
    EXPECT_EQ(cap.m_aItems[2], cap.FindItemByParams(L"VALUE=%ld", 2L));
    EXPECT_EQ(cap.m_aItems[3], cap.FindItemByParams(L"VALUE=%d;PPDKEYWORD=%s", 2, L"A4"));

    CCapability none(L"Empty");
    EXPECT_EQ(nullptr, none.FindItemByParams(L""));
    EXPECT_EQ(nullptr, none.FindItemByParams(L"VALUE=1"));
}

TEST(Capability, FindItemByParamsRefusesACutSelector)
{
    CCapability cap(L"PaperSize");
    // The item's keyword is the first 245 characters of the long one: a cut selector
    // would name it.
    std::wstring longKeyword(300, L'k');
    cap.AddItem(Item(L"Cut", { { L"PPDKEYWORD", std::wstring(245, L'k').c_str() } }));
    cap.AddItem(Item(L"Fits", { { L"PPDKEYWORD", std::wstring(244, L'k').c_str() } }));
    EXPECT_EQ(nullptr, cap.FindItemByParams(L"PPDKEYWORD=%s", longKeyword.c_str()));
    // 11 + 244 = 255 code units still fit.
    EXPECT_EQ(cap.m_aItems[1], cap.FindItemByParams(L"PPDKEYWORD=%s", std::wstring(244, L'k').c_str()));
    EXPECT_EQ(nullptr, cap.FindItemByParams(L"PPDKEYWORD=%s", std::wstring(245, L'k').c_str()));
}

TEST(Capability, MergeItemsByKey)
{
    CCapability cap(L"DefaultDEVMODE");
    cap.AddItem(Item(L"a", { { L"ID", L"Duplex" }, { L"VALUE", L"1" } }));
    CCapability other(L"DefaultDEVMODE");
    other.AddItem(Item(L"x", { { L"ID", L"Duplex" }, { L"VALUE", L"0" } }));
    other.AddItem(Item(L"y", { { L"ID", L"Copies" }, { L"VALUE", L"1" } }));
    other.AddItem(Item(L"z", { { L"ID", L"Copies" }, { L"VALUE", L"2" } }));
    other.AddItem(Item(L"w", { { L"VALUE", L"3" } }));   // lacks the key: matches nothing

    cap.MergeItems(&other, L"ID");
    // Duplex is there already; the second Copies matches the first one just appended.
    EXPECT_EQ(Texts({ L"a", L"y", L"w" }), Ids(cap));
    EXPECT_EQ(CString(L"1"), cap.m_aItems[0]->GetValue());   // existing items unchanged
    EXPECT_NE(other.m_aItems[1], cap.m_aItems[1]);          // appended as copies
    EXPECT_EQ(Pack(*other.m_aItems[1]), Pack(*cap.m_aItems[1]));

    // The first key name that the first item holds is the key.
    CCapability byKeyword(L"PaperSize");
    byKeyword.AddItem(Item(L"1", { { L"PPDKEYWORD", L"A4" } }));
    CCapability source(L"PaperSize");
    source.AddItem(Item(L"2", { { L"PPDKEYWORD", L"A4" }, { L"VALUE", L"9" } }));
    source.AddItem(Item(L"3", { { L"PPDKEYWORD", L"A5" }, { L"VALUE", L"9" } }));
    byKeyword.MergeItems(&source, Keys({ L"VALUE", L"PPDKEYWORD" }));
    EXPECT_EQ(Texts({ L"1", L"3" }), Ids(byKeyword));
}

TEST(Capability, MergeItemsByIdAndTheCasesThatChangeNothing)
{
    CCapability cap(L"OutputBin");
    CCapability other(L"OutputBin");
    other.AddItem(Item(L"Top", { { L"VALUE", L"1" } }));
    other.AddItem(Item(L"Side", { { L"VALUE", L"2" } }));
    other.AddItem(Item(L"Top", { { L"VALUE", L"3" } }));
    // This one has no items: the key comes from the other's first item, which has no
    // "ID" parameter, so the ids decide.
    cap.MergeItems(&other, L"ID");
    EXPECT_EQ(Texts({ L"Top", L"Side" }), Ids(cap));

    Bytes before = Pack(cap);
    CCapability differentId(L"PaperSource");
    differentId.AddItem(Item(L"New", {}));
    cap.MergeItems(&differentId, L"ID");
    cap.MergeItems(nullptr, L"ID");
    CCapability empty(L"OutputBin");
    cap.MergeItems(&empty, L"ID");
    cap.MergeItems(&cap, L"VALUE");
    EXPECT_EQ(before, Pack(cap));

    // Into a copy of itself.
    CCapability copy(L"OutputBin");
    copy.MergeItems(&cap, Keys({}));
    copy.MergeItems(&cap, Keys({ L"VALUE" }));
    EXPECT_EQ(Pack(cap), Pack(copy));
}

TEST(Capability, RetainItems)
{
    CCapability cap(L"PaperSize");
    cap.AddItem(Item(L"a", { { L"PPDKEYWORD", L"A4" } }));
    cap.AddItem(Item(L"b", { { L"PPDKEYWORD", L"A5" } }));
    cap.AddItem(Item(L"c", {}));
    cap.AddItem(Item(L"d", { { L"PPDKEYWORD", L"Letter" } }));
    CCapability model(L"PaperSize");
    model.AddItem(Item(L"m1", { { L"PPDKEYWORD", L"Letter" } }));
    model.AddItem(Item(L"m2", { { L"PPDKEYWORD", L"A4" } }));
    cap.RetainItems(&model, L"PPDKEYWORD");
    EXPECT_EQ(Texts({ L"a", L"d" }), Ids(cap));

    Bytes before = Pack(cap);
    cap.RetainItems(&cap, L"PPDKEYWORD");
    cap.RetainItems(nullptr, L"PPDKEYWORD");
    CCapability empty(L"PaperSize");
    cap.RetainItems(&empty, L"PPDKEYWORD");
    CCapability otherId(L"PaperType");
    otherId.AddItem(Item(L"x", {}));
    cap.RetainItems(&otherId, L"PPDKEYWORD");
    EXPECT_EQ(before, Pack(cap));

    // Against an item with an empty id and no parameters, without key names: every
    // item with a non-empty id goes.
    CCapability byId(L"Stapler");
    byId.AddItem(Item(L"", { { L"VALUE", L"0" } }));
    byId.AddItem(Item(L"One", {}));
    byId.AddItem(Item(L"Two", {}));
    CCapability anonymous(L"Stapler");
    anonymous.AddItem(new CCapabilityItem(L"", L""));
    byId.RetainItems(&anonymous, Keys({}));
    EXPECT_EQ(Texts({ L"" }), Ids(byId));
}

TEST(Capability, ReadUpToWhereTheDataEnds)
{
    // A capability whose record ends right after its id: empty lists, no items.
    Bytes b = Hex("01 04 00 49 00 44 00");
    CCapability cap;
    EXPECT_EQ(7u, cap.Deserialize(b.data(), static_cast<UINT>(b.size())));
    EXPECT_EQ(1, cap.m_bHidden);
    EXPECT_EQ(CString(L"ID"), cap.GetID());
    EXPECT_EQ(0, cap.m_aParams.GetSize());
    EXPECT_EQ(0, cap.m_aConstraints.GetSize());
    EXPECT_EQ(0, cap.m_aItems.GetSize());

    CCapability none;
    EXPECT_EQ(0u, none.Deserialize(nullptr, 10));
    EXPECT_EQ(0u, none.Deserialize(b.data(), 0));
}

TEST(Capability, EveryPrefixAndEveryDamagedByteReadsSafely)
{
    // A record holding every kind of part, followed by the next capability.
    std::unique_ptr<CCapability> pCap(MakeRecordCapability());
    pCap->m_bHidden = 1;
    CCapabilityItem* pItem = Item(L"OFF", { { L"VALUE", L"0" }, { L"LOCK", L"TRUE" } });
    CConstraint* pRule = new CConstraint(L"Lang", L"JA", 1);
    pRule->Add(new CParameter(L"VALUE", L"JA"));
    pItem->m_aConstraints.Add(pRule);
    pCap->AddItem(pItem);
    Bytes record = Pack(*pCap);
    Bytes full = record;
    Bytes next = Hex("00 02 00 42 00 00 00 00 00 00 00");
    full.insert(full.end(), next.begin(), next.end());

    for (size_t n = 0; n <= full.size(); ++n) {
        Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        CCapability back;
        UINT cb = back.Deserialize(prefix.empty() ? nullptr : prefix.data(), static_cast<UINT>(n));
        ASSERT_LE(cb, n) << n;
        if (n >= record.size() + 5) {
            EXPECT_EQ(record.size(), cb) << n;
            EXPECT_EQ(record, Pack(back)) << n;
        }
        // What was read is itself a valid capability, of the size its content makes.
        EXPECT_EQ(ExpectedSize(back), back.Serialize(nullptr, 0)) << n;
    }

    for (size_t i = 0; i < record.size(); ++i) {
        for (BYTE v : { BYTE(0x00), BYTE(0x7F), BYTE(0xFF) }) {
            Bytes damaged = record;
            damaged[i] = v;
            CCapability back;
            UINT cb = back.Deserialize(damaged.data(), static_cast<UINT>(damaged.size()));
            ASSERT_LE(cb, damaged.size()) << i;
            EXPECT_EQ(ExpectedSize(back), back.Serialize(nullptr, 0)) << i;
        }
    }
}

namespace {

int CountRules(const CConstraintSupport& rules)
{
    int n = rules.m_aConstraints.GetSize();
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i)
        n += rules.m_aConstraints[i]->m_aParams.GetSize();
    return n;
}

// Every object that reading made: parameters, rules with theirs, items with theirs.
int CountElements(const CCapability& cap)
{
    int n = cap.m_aParams.GetSize() + CountRules(cap) + cap.m_aItems.GetSize();
    for (int i = 0; i < cap.m_aItems.GetSize(); ++i)
        n += cap.m_aItems[i]->m_aParams.GetSize() + CountRules(*cap.m_aItems[i]);
    return n;
}

} // namespace

TEST(Capability, HugeAnnouncedCountsStayWithinTheData)
{
    // 65,535 items announced, 7 bytes to back them: two items can be read from them.
    Bytes b = Hex("00 02 00 41 00 00 00 00 00 FF FF  00 00 00 00 00 00 00");
    CCapability cap;
    EXPECT_EQ(17u, cap.Deserialize(b.data(), static_cast<UINT>(b.size())));
    EXPECT_EQ(2, cap.m_aItems.GetSize());

    // Damaged values in which every count announces far more than is there: the reader
    // makes no more objects than there are bytes, and consumes no more than it has.
    struct Pattern
    {
        const char* what;
        Bytes unit;
    };
    const Pattern patterns[] = {
        { "all FF", Hex("FF") },
        { "counts and permit bytes", Hex("FF FF 01") },
        { "empty strings under huge counts", Hex("00 00 FF FF") },
        { "rules with huge parameter counts", Hex("01 FF FF") },
    };
    for (const Pattern& pat : patterns) {
        SCOPED_TRACE(pat.what);
        Bytes junk;
        junk.push_back(0);
        while (junk.size() < 60000)
            junk.insert(junk.end(), pat.unit.begin(), pat.unit.end());
        CCapability back;
        UINT cb = back.Deserialize(junk.data(), static_cast<UINT>(junk.size()));
        EXPECT_LE(cb, junk.size());
        EXPECT_LE(CountElements(back), static_cast<int>(junk.size()));
    }
}

TEST(Capability, TooLongForTheFormIsNotWritten)
{
    std::unique_ptr<CCapability> pCap(MakeRecordCapability());
    CCapabilityItem* pItem = new CCapabilityItem(L"Long", CString(L'n', 32768));
    pCap->AddItem(pItem);
    EXPECT_EQ(0u, pCap->Serialize(nullptr, 0));
    Bytes buf(100000, 0xAA);
    EXPECT_EQ(0u, pCap->Serialize(buf.data(), static_cast<UINT>(buf.size())));
    EXPECT_EQ(0xAA, buf[0]);
    pItem->m_strName = CString(L'n', 32767);
    EXPECT_EQ(90u + 2 + 65534 + 10 + 2 + 2, pCap->Serialize(nullptr, 0));

    CCapability many(L"M");
    for (int i = 0; i < 65536; ++i)
        ASSERT_TRUE(many.AddItem(new CCapabilityItem()));
    EXPECT_EQ(0u, many.Serialize(nullptr, 0));
    many.m_aItems.RemoveAt(0);
    EXPECT_EQ(1u + 4 + 2 + 2 + 2 + 65535u * 8, many.Serialize(nullptr, 0));
}

TEST(Capability, ReadingAnewDropsTheOldItemsOnEveryPath)
{
    // Whatever the record holds after its lists, the capability's items are the
    // record's: none when there is no item count, never the ones held before.
    const struct
    {
        const char* hex;
        int nItems;
        const wchar_t* firstItem;
    } cases[] = {
        { "01", 0, nullptr },                     // the hidden byte alone
        { "01 00", 0, nullptr },                  // one byte after it
        { "00 02 00 41 00", 0, nullptr },         // the id, nothing after
        { "00 02 00 41 00 00", 0, nullptr },      // one byte where the count would be
        { "00 02 00 41 00 00 00 00 00 00 00", 0, nullptr },
        { "00 02 00 41 00 00 00 00 00 01 00  00 00 02 00 4E 00 00 00 00 00", 1, L"N" },
    };
    for (const auto& c : cases) {
        CCapability cap(CString(L"Old"));
        CCapabilityItem* pOld = new CCapabilityItem(CString(L"Kept"));
        pOld->Add(new CParameter(CString(L"VALUE"), CString(L"5")));
        cap.AddItem(pOld);
        Bytes b = Hex(c.hex);
        cap.Deserialize(b.data(), static_cast<UINT>(b.size()));
        ASSERT_EQ(c.nItems, cap.m_aItems.GetSize()) << c.hex;
        if (c.firstItem != nullptr) {
            EXPECT_EQ(CString(c.firstItem), cap.m_aItems[0]->GetID()) << c.hex;
        }
        EXPECT_EQ(nullptr, cap.FindItem(CString(L"Kept"))) << c.hex;
        EXPECT_EQ(nullptr, cap.GetItem(5)) << c.hex;
    }
}

TEST(Capability, SizeQueriesGiveTheExactSize)
{
    std::unique_ptr<CCapability> pCap(MakeRecordCapability());
    // Hidden 1, id 6, parameters 2+(12+4), rules 2+(1+6+4+(2+12+4)), count 2,
    // item 6+6+(2+12+4)+2.
    EXPECT_EQ(90u, pCap->Serialize(nullptr, 0));
    EXPECT_EQ(Hex(kCapabilityRecord).size(), pCap->Serialize(nullptr, 0));
    CCapabilityItem* pItem = pCap->m_aItems[0];
    EXPECT_EQ(32u, pItem->Serialize(nullptr, 0));
    EXPECT_EQ(18u, pCap->CValueParameterSupport::Serialize(nullptr, 0));
    EXPECT_EQ(31u, pCap->CConstraintSupport::Serialize(nullptr, 0));
    // A short buffer gets nothing and the size needed.
    Bytes small(10, 0xAB);
    EXPECT_EQ(90u, pCap->Serialize(small.data(), static_cast<UINT>(small.size())));
    EXPECT_EQ(Bytes(10, 0xAB), small);
}
