// A capability model of the size a real printer model has, packed the way the registry
// cache keeps it (records one after the other) and read back.
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Linear congruential generator done in plain unsigned arithmetic, whose wrap-around serves as the
// modulus. A fixed seed therefore gives the same sequence of numbers on every run, so a failing
// capability keeps its index.
class CRandom
{
public:
    explicit CRandom(unsigned nSeed) : m_n(nSeed) {}
    unsigned Next(unsigned nBound)
    {
        m_n = m_n * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder. The result lies in 0 to nBound - 1; nBound must not be 0.
        return (m_n >> 8) % nBound;
    }

private:
    unsigned m_n;
};

// The random part has 0 to nMaxLength units. One call in twenty appends a NUL after it, so the
// result can be one unit longer than nMaxLength.
CString Text(CRandom& rnd, int nMaxLength)
{
    // ASCII, Latin, CJK, a surrogate pair, a NUL and U+FFFF all travel as code units.
    static const wchar_t s_chars[] = L"abcXYZ019 =;_-\x00e9\x00df\x65e5\x672c\xd83d\xde00\xffff";
    int nLength = static_cast<int>(rnd.Next(static_cast<unsigned>(nMaxLength) + 1));
    CString s;
    // The - 1 keeps the literal's own terminator out of the draw. Units are picked one by one, so
    // the halves of the surrogate pair also turn up alone or in the wrong order.
    for (int i = 0; i < nLength; ++i)
        s += s_chars[rnd.Next(sizeof(s_chars) / sizeof(wchar_t) - 1)];
    if (rnd.Next(20) == 0)
        s += L'\0';
    return s;
}

// VALUE, when asked for, goes in first and holds a number from -20 to 279, so negative values are
// packed as well.
void AddParameters(CRandom& rnd, CParameterSupport& target, bool bWithValue)
{
    if (bWithValue) {
        CString value;
        value.Format(L"%d", static_cast<int>(rnd.Next(300)) - 20);
        target.Add(new CParameter(L"VALUE", value));
    }
    static const wchar_t* const s_names[] = { L"ID", L"PPDKEYWORD", L"LOCK", L"LANG", L"WIDTH", L"HEIGHT", L"CUSTOMPAPER" };
    // Up to four more parameters follow. Their names are drawn independently, so a list can hold
    // the same name twice, which Add accepts.
    int n = static_cast<int>(rnd.Next(5));
    for (int i = 0; i < n; ++i)
        target.Add(new CParameter(s_names[rnd.Next(7)], Text(rnd, 12)));
}

// Adds 0 to nMax rules. Each gets a VALUE parameter of its own besides the value given to its
// constructor, and the two are drawn separately.
void AddRules(CRandom& rnd, CConstraintSupport& target, int nMax)
{
    int n = static_cast<int>(rnd.Next(static_cast<unsigned>(nMax) + 1));
    for (int i = 0; i < n; ++i) {
        CString value;
        value.Format(L"%d", static_cast<int>(rnd.Next(10)));
        CConstraint* p = new CConstraint(GetCapabilityName(static_cast<int>(rnd.Next(216))), value,
                                         static_cast<BYTE>(rnd.Next(2)));
        AddParameters(rnd, *p, true);
        target.m_aConstraints.Add(p);
    }
}

// Returns 320 generated capabilities and one empty one. The seed is fixed, so each test that calls
// this works on the same model; *pnItems counts the items over all capabilities.
std::vector<std::unique_ptr<CCapability>> BuildModel(int* pnItems)
{
    CRandom rnd(20240611);
    std::vector<std::unique_ptr<CCapability>> model;
    const CCapabilityNameTable& table = GetCapabilityNameTable();
    *pnItems = 0;
    for (int i = 0; i < 320; ++i) {
        // The table's names are used up first; indexes beyond its size get random text, which may
        // be empty.
        CString id = i < table.GetSize() ? table.GetNameAt(i) : Text(rnd, 30);
        std::unique_ptr<CCapability> pCap(new CCapability(id));
        pCap->m_bHidden = static_cast<BYTE>(rnd.Next(7) == 0);
        pCap->Add(new CParameter(L"ID", id));
        AddParameters(rnd, *pCap, rnd.Next(4) != 0);
        AddRules(rnd, *pCap, 3);
        // One capability in five gets no items at all, the others 0 to 24.
        int nItems = rnd.Next(5) == 0 ? 0 : static_cast<int>(rnd.Next(25));
        if (i == 7)
            nItems = 400;   // a paper-size list of a large model
        for (int k = 0; k < nItems; ++k) {
            CCapabilityItem* pItem = new CCapabilityItem(Text(rnd, 16), Text(rnd, 40));
            AddParameters(rnd, *pItem, true);
            AddRules(rnd, *pItem, 2);
            // AddItem takes the item over, so it is not deleted here.
            EXPECT_TRUE(pCap->AddItem(pItem));
        }
        *pnItems += nItems;
        model.push_back(std::move(pCap));
    }
    // A long description text and an empty capability.
    model[3]->Add(new CParameter(L"DESCRIPTION", CString(L'd', 20000)));
    // The empty capability has to stay last. Every other record is followed by further bytes, so
    // its closing empty lists are read in full, and only at the very end may a few bytes remain.
    model.push_back(std::unique_ptr<CCapability>(new CCapability()));
    return model;
}

void ExpectSameParameters(const CParameterSupport& a, const CParameterSupport& b)
{
    // A fatal assertion leaves only this function, not its caller. It keeps the loop below from
    // indexing past the shorter list.
    ASSERT_EQ(a.m_aParams.GetSize(), b.m_aParams.GetSize());
    for (int i = 0; i < a.m_aParams.GetSize(); ++i) {
        EXPECT_EQ(a.m_aParams[i]->GetName(), b.m_aParams[i]->GetName());
        EXPECT_EQ(a.m_aParams[i]->GetValue(), b.m_aParams[i]->GetValue());
    }
}

// Order counts: rules are compared index by index, each with its permit flag, name, value and own
// parameters.
void ExpectSameRules(const CConstraintSupport& a, const CConstraintSupport& b)
{
    ASSERT_EQ(a.m_aConstraints.GetSize(), b.m_aConstraints.GetSize());
    for (int i = 0; i < a.m_aConstraints.GetSize(); ++i) {
        const CConstraint* pa = a.m_aConstraints[i];
        const CConstraint* pb = b.m_aConstraints[i];
        EXPECT_EQ(pa->m_bPermit, pb->m_bPermit);
        EXPECT_EQ(pa->GetName(), pb->GetName());
        EXPECT_EQ(pa->GetValue(), pb->GetValue());
        ExpectSameParameters(*pa, *pb);
    }
}

void ExpectSameCapability(const CCapability& a, const CCapability& b)
{
    EXPECT_EQ(a.m_bHidden, b.m_bHidden);
    EXPECT_EQ(a.GetID(), b.GetID());
    // The value is kept beside the parameter list and set when a VALUE parameter is added, so
    // equal lists alone would not prove it was restored.
    EXPECT_EQ(a.GetValue(), b.GetValue());
    EXPECT_EQ(a.GetIntValue(), b.GetIntValue());
    ExpectSameParameters(a, b);
    ExpectSameRules(a, b);
    ASSERT_EQ(a.m_aItems.GetSize(), b.m_aItems.GetSize());
    for (int i = 0; i < a.m_aItems.GetSize(); ++i) {
        const CCapabilityItem* pa = a.m_aItems[i];
        const CCapabilityItem* pb = b.m_aItems[i];
        EXPECT_EQ(pa->GetID(), pb->GetID());
        EXPECT_EQ(pa->GetName(), pb->GetName());
        EXPECT_EQ(pa->GetValue(), pb->GetValue());
        ExpectSameParameters(*pa, *pb);
        ExpectSameRules(*pa, *pb);
    }
}

} // namespace

TEST(ModelRoundTrip, RealisticModelReadsBackUnchanged)
{
    int nItems = 0;
    std::vector<std::unique_ptr<CCapability>> model = BuildModel(&nItems);
    // Guards against a model that has become too small to mean much: about 256 capabilities with
    // 12 items on average, plus the list of 400, come to well over 2,000.
    ASSERT_GE(nItems, 2000);

    // Records one after the other, each written into the space that is left.
    UINT cbTotal = 0;
    for (const auto& p : model) {
        // With no buffer Serialize only reports the size it needs; 0 would mean that the record
        // cannot be packed.
        UINT cb = p->Serialize(nullptr, 0);
        ASSERT_NE(0u, cb);
        cbTotal += cb;
    }
    Bytes stream(cbTotal);
    UINT cbDone = 0;
    for (const auto& p : model)
        cbDone += p->Serialize(stream.data() + cbDone, cbTotal - cbDone);
    // Equal sums show that the writing pass used the sizes announced by the measuring pass.
    ASSERT_EQ(cbTotal, cbDone);

    UINT cbRead = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "capability " << i);
        CCapability back;
        // Set beforehand so that a reader which skipped the hidden flag would show on the visible
        // capabilities.
        back.m_bHidden = 1;
        // The reader gets all the bytes that remain, not the size of one record. It must find the
        // record's end itself, and its return value is the step to the next one.
        UINT cb = back.Deserialize(stream.data() + cbRead, cbTotal - cbRead);
        ASSERT_NE(0u, cb);
        cbRead += cb;
        ExpectSameCapability(*model[i], back);
        // Packing both again compares everything in the packed form, including parts the helpers
        // above might not look at.
        EXPECT_EQ(Pack(*model[i]), Pack(back));
    }
    // Only the empty lists of the last record, with too few bytes left, stay unread.
    EXPECT_LE(cbTotal - cbRead, 4u);
}

TEST(ModelRoundTrip, CopiedItemsPackAsTheirOriginals)
{
    int nItems = 0;
    std::vector<std::unique_ptr<CCapability>> model = BuildModel(&nItems);
    for (const auto& p : model) {
        // The copy is put together part by part. The hidden flag is no parameter and has to be
        // carried over separately, while the value follows from adding the copied parameters in
        // their old order.
        CCapability copy(p->GetID());
        copy.m_bHidden = p->m_bHidden;
        for (int i = 0; i < p->m_aParams.GetSize(); ++i)
            copy.Add(new CParameter(*p->m_aParams[i]));
        for (int i = 0; i < p->m_aConstraints.GetSize(); ++i)
            copy.m_aConstraints.Add(new CConstraint(*p->m_aConstraints[i]));
        for (int i = 0; i < p->m_aItems.GetSize(); ++i)
            copy.AddItem(new CCapabilityItem(*p->m_aItems[i]));
        ExpectSameCapability(*p, copy);
        EXPECT_EQ(Pack(*p), Pack(copy));
    }
}
