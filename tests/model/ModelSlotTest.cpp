// The model classes' slots as the core module calls them, by index from C: a
// capability, an item and a parameter list, and the destructor slot reached from either
// base of a capability. The program counts its own heap blocks to see what a slot
// destroys and frees.
#include "model/Capability.h"

#include "ModelSlotTable.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_nLiveBlocks(0);

} // namespace

void* operator new(size_t cb)
{
    void* p = std::malloc(cb != 0 ? cb : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    ++g_nLiveBlocks;
    return p;
}
void* operator new[](size_t cb)
{
    return operator new(cb);
}
void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    --g_nLiveBlocks;
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept
{
    operator delete(p);
}

namespace {

// A capability with parameters, a rule with parameters and two items with theirs: many
// blocks, so that a destructor that stops half way shows.
CCapability* NewCapability()
{
    CCapability* p = new CCapability(CString(L"Duplex"));
    p->Add(new CParameter(CString(L"ID"), CString(L"Duplex")));
    p->Add(new CParameter(CString(L"VALUE"), CString(L"1")));
    CConstraint* pRule = new CConstraint(CString(L"PaperType"), CString(L"3"), 0);
    pRule->Add(new CParameter(CString(L"VALUE"), CString(L"3")));
    p->m_aConstraints.Add(pRule);
    for (const wchar_t* id : { L"On", L"Off" }) {
        CCapabilityItem* pItem = new CCapabilityItem(CString(id), CString(L"name"));
        pItem->Add(new CParameter(CString(L"VALUE"), CString(id)));
        pItem->m_aConstraints.Add(new CConstraint(CString(L"Stapler"), CString(L"1"), 1));
        p->AddItem(pItem);
    }
    return p;
}

} // namespace

TEST(ModelSlots, DestructorSlotFreesOnBitZeroFromEitherBase)
{
    const long nBefore = g_nLiveBlocks;
    {
        CCapability* p = NewCapability();
        EXPECT_GT(g_nLiveBlocks - nBefore, 10);
        EXPECT_EQ(static_cast<void*>(p), ZepModelDestroy(p, 1));
        EXPECT_EQ(nBefore, g_nLiveBlocks.load());
    }
    {
        // Through the rule-list base: the whole capability goes.
        CCapability* p = NewCapability();
        CConstraintSupport* pRules = p;
        ASSERT_NE(static_cast<void*>(p), static_cast<void*>(pRules));
        ZepModelDestroy(pRules, 1);
        EXPECT_EQ(nBefore, g_nLiveBlocks.load());
    }
    {
        // Flags 0: everything but the object's own storage goes; that stays the caller's.
        CCapability* p = NewCapability();
        ZepModelDestroy(p, 0);
        EXPECT_EQ(nBefore + 1, g_nLiveBlocks.load());
        ::operator delete(static_cast<void*>(p));
        EXPECT_EQ(nBefore, g_nLiveBlocks.load());
    }
    {
        CCapabilityItem* pItem = new CCapabilityItem(CString(L"A4"), CString(L"A4 paper"));
        pItem->Add(new CParameter(CString(L"VALUE"), CString(L"9")));
        pItem->m_aConstraints.Add(new CConstraint(CString(L"Duplex"), CString(L"1"), 0));
        CConstraintSupport* pRules = pItem;
        ZepModelDestroy(pRules, 1);
        EXPECT_EQ(nBefore, g_nLiveBlocks.load());
    }
    {
        CParameterSupport* pList = new CParameterSupport();
        pList->Add(new CParameter(CString(L"A"), CString(L"1")));
        pList->Add(new CParameter(CString(L"B"), CString(L"2")));
        ZepModelDestroy(pList, 1);
        EXPECT_EQ(nBefore, g_nLiveBlocks.load());
    }
}

TEST(ModelSlots, SerializeDeserializeAddUpdateByIndex)
{
    // A parameter list: Add, Update, then its packed form through slot 0 and back
    // through slot 1 of another list.
    CParameterSupport list;
    CParameter* pA = new CParameter(CString(L"A"), CString(L"1"));
    EXPECT_EQ(1, ZepModelAdd(&list, pA));
    EXPECT_EQ(0, ZepModelAdd(&list, nullptr));
    CParameter update(CString(L"A"), CString(L"7"));
    EXPECT_EQ(1, ZepModelUpdate(&list, &update));
    CParameter missing(CString(L"B"), CString(L"7"));
    EXPECT_EQ(0, ZepModelUpdate(&list, &missing));
    Bytes expected = Hex("01 00  02 00 41 00  02 00 37 00");
    EXPECT_EQ(expected.size(), ZepModelSerialize(&list, nullptr, 0));
    Bytes packed(expected.size());
    EXPECT_EQ(expected.size(), ZepModelSerialize(&list, packed.data(), static_cast<unsigned>(packed.size())));
    EXPECT_EQ(expected, packed);
    CParameterSupport back;
    EXPECT_EQ(expected.size(), ZepModelDeserialize(&back, packed.data(), static_cast<unsigned>(packed.size())));
    ASSERT_EQ(1, back.m_aParams.GetSize());
    EXPECT_EQ(CString(L"7"), back.GetParamValue(CString(L"A")));

    // A capability and an item: Add of "VALUE" sets the distinguished value (the
    // override of the value list, reached by the same slot), Update changes it.
    CCapability cap(CString(L"D"));
    EXPECT_EQ(1, ZepModelAdd(&cap, new CParameter(CString(L"VALUE"), CString(L"5"))));
    EXPECT_EQ(CString(L"5"), cap.GetValue());
    CParameter six(CString(L"VALUE"), CString(L"6"));
    EXPECT_EQ(1, ZepModelUpdate(&cap, &six));
    EXPECT_EQ(CString(L"6"), cap.GetValue());
    Bytes capBytes = Hex("00  02 00 44 00  01 00  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 36 00  00 00  00 00");
    Bytes capPacked(capBytes.size());
    EXPECT_EQ(capBytes.size(), ZepModelSerialize(&cap, capPacked.data(), static_cast<unsigned>(capPacked.size())));
    EXPECT_EQ(capBytes, capPacked);
    // Slot 0 of the rule-list base packs the whole capability too.
    CConstraintSupport* pRules = &cap;
    EXPECT_EQ(capBytes.size(), ZepModelSerialize(pRules, nullptr, 0));
    CCapability capBack;
    // The empty rule list with the item count after it is fewer than 5 bytes: taken as
    // empty without its count, as the list rule reads.
    EXPECT_EQ(capBytes.size() - 2, ZepModelDeserialize(&capBack, capBytes.data(), static_cast<unsigned>(capBytes.size())));
    EXPECT_EQ(CString(L"D"), capBack.GetID());
    EXPECT_EQ(CString(L"6"), capBack.GetValue());

    CCapabilityItem item(CString(L"On"));
    EXPECT_EQ(1, ZepModelAdd(&item, new CParameter(CString(L"VALUE"), CString(L"2"))));
    EXPECT_EQ(CString(L"2"), item.GetValue());
    Bytes itemBytes = Hex("00 00  04 00 4F 00 6E 00  01 00  0A 00 56 00 41 00 4C 00 55 00 45 00  02 00 32 00  00 00");
    EXPECT_EQ(itemBytes.size(), ZepModelSerialize(&item, nullptr, 0));
    CCapabilityItem itemBack;
    EXPECT_EQ(itemBytes.size() - 2,
              ZepModelDeserialize(static_cast<CConstraintSupport*>(&itemBack), itemBytes.data(),
                                  static_cast<unsigned>(itemBytes.size())));
    EXPECT_EQ(CString(L"On"), itemBack.GetID());
    EXPECT_EQ(CString(L"2"), itemBack.GetValue());
}

TEST(ModelSlots, DeletingThroughTheClassesStillWorks)
{
    // Callers that delete a capability, an item, a rule or a list as before.
    const long nBefore = g_nLiveBlocks;
    delete NewCapability();
    CCapabilityItem* pItem = new CCapabilityItem(CString(L"x"));
    pItem->Add(new CParameter(CString(L"VALUE"), CString(L"1")));
    delete pItem;
    CParameterSupport* pValues = new CValueParameterSupport(CString(L"v"));
    pValues->Add(new CParameter(CString(L"VALUE"), CString(L"1")));
    delete pValues;   // through the base: the destructor is virtual
    CConstraint* pRule = new CConstraint(CString(L"A"), CString(L"1"), 1);
    pRule->Add(new CParameter(CString(L"X"), CString(L"Y")));
    CParameterSupport* pRuleParams = pRule;
    delete pRuleParams;
    EXPECT_EQ(nBefore, g_nLiveBlocks.load());
}
