/*
 * Pins down how the growable arrays, the owning pointer array and the key and value map manage
 * their storage, copies and failures. Most array tests pass in an allocator that counts calls and
 * can refuse them, so that each growth, copy and release shows up in its counters. The allocator
 * is declared before the lists that use it, because their destructors may still free through it.
 * Some tests go below the public methods, calling through the virtual table or setting the size
 * fields directly, and so depend on the object layout.
 */
#include "foundation/Lists.h"
#include "foundation/SimpleMap.h"
#include "model/CapabilityIds.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Allocator that counts its calls; it either serves from the heap or, standing in for
// storage too large to allocate, refuses every request.
class CCountingAllocator : public IAllocator
{
public:
    explicit CCountingAllocator(bool bServe = true) : m_bServe(bServe) {}

    void* Alloc(size_t nCount, size_t cbElement) override
    {
        ++m_nAllocs;
        m_nLastCount = nCount;
        m_cbLastElement = cbElement;
        // calloc hands out zeroed memory, and Realloc below keeps to the same rule for the part it
        // adds.
        return m_bServe ? std::calloc(nCount, cbElement) : nullptr;
    }
    void* Realloc(void* pBlock, size_t nCount, size_t cbElement) override
    {
        ++m_nReallocs;
        m_nLastCount = nCount;
        m_cbLastElement = cbElement;
        // A refusal leaves the old block alone, as a failed realloc does, so the list can go on
        // using it.
        if (!m_bServe)
            return nullptr;
        // The old size has to be read before realloc, which may free the block. It marks where the
        // zeroing starts: growing from 8 to 16 bytes clears the last 8.
        size_t cbOld = pBlock != nullptr ? _msize(pBlock) : 0;
        void* p = std::realloc(pBlock, nCount * cbElement);
        if (p != nullptr && nCount * cbElement > cbOld)
            std::memset(static_cast<char*>(p) + cbOld, 0, nCount * cbElement - cbOld);
        return p;
    }
    void Free(void* pBlock) override
    {
        ++m_nFrees;
        std::free(pBlock);
    }

    // Tests switch this in mid-run to let a list fill up first and then fail. Free ignores it.
    bool m_bServe;
    int m_nAllocs = 0;
    int m_nReallocs = 0;
    int m_nFrees = 0;
    size_t m_nLastCount = 0;
    size_t m_cbLastElement = 0;
};

// Adding one at a time makes the capacity grow by doubling, so three texts leave room for four.
// Tests of spare capacity rely on this.
CSimpleArrayEx<CString> Strings(std::initializer_list<const wchar_t*> texts, IAllocator* pAllocator = nullptr)
{
    CSimpleArrayEx<CString> a(pAllocator);
    for (const wchar_t* psz : texts)
        a.Add(CString(psz));
    return a;
}

} // namespace

TEST(Lists, CapacityDoublesFromOne)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<CString> a(&alloc);
    const int expected[] = { 1, 2, 4, 4, 8 };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.Add(CString(L"x")));
        EXPECT_EQ(i + 1, a.GetSize());
        EXPECT_EQ(expected[i], a.GetAllocSize()) << i;
    }
    // Growth happens on adds 1, 2, 3 and 5. The first storage also comes from Realloc, with a null
    // block, so it counts here.
    EXPECT_EQ(4, alloc.m_nReallocs);
    EXPECT_EQ(8u, alloc.m_nLastCount);
    EXPECT_EQ(sizeof(CString), alloc.m_cbLastElement);
    a.RemoveAll();
    EXPECT_EQ(1, alloc.m_nFrees);
    EXPECT_EQ(nullptr, a.m_aT);
    EXPECT_EQ(0, a.GetAllocSize());
}

TEST(Lists, RemoveAtKeepsOrderAndStorage)
{
    CSimpleArrayEx<CString> a = Strings({ L"a", L"b", L"c", L"d" });
    // Both ends of the range are checked: a negative index and one equal to the size are refused
    // without any change.
    EXPECT_FALSE(a.RemoveAt(-1));
    EXPECT_FALSE(a.RemoveAt(a.GetSize()));
    EXPECT_TRUE(a.RemoveAt(1));
    ASSERT_EQ(3, a.GetSize());
    EXPECT_EQ(CString(L"a"), a[0]);
    EXPECT_EQ(CString(L"c"), a[1]);
    EXPECT_EQ(CString(L"d"), a[2]);
    EXPECT_TRUE(a.RemoveAt(2));   // the last one: nothing moves
    EXPECT_EQ(CString(L"c"), a[1]);
    EXPECT_EQ(2, a.GetSize());
    // Two removals have not shrunk the storage; the capacity is still that of four elements.
    EXPECT_EQ(4, a.GetAllocSize());
}

TEST(Lists, RemoveAllWithoutStorage)
{
    CCountingAllocator alloc;
    CSimpleArray2<int> a(&alloc);
    a.RemoveAll();
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(0, a.GetAllocSize());
    // With no storage there must be no call to Free at all, not even one with a null pointer.
    EXPECT_EQ(0, alloc.m_nFrees);
}

TEST(Lists, RemovedStringsDropTheirReference)
{
    CString text(L"shared text");
    {
        CSimpleArrayEx<CString> a;
        a.Add(text);
        a.Add(text);
        // The second element moves down over the first. Exactly one reference must be dropped here
        // and the other with the list; a leftover one would make SetAt below copy the text into a
        // new buffer.
        a.RemoveAt(0);
        EXPECT_EQ(text.GetString(), a[0].GetString());
    }
    // Only this reference is left: changing it in place keeps the buffer.
    const wchar_t* before = text.GetString();
    text.SetAt(0, L'S');
    EXPECT_EQ(before, text.GetString());
}

TEST(Lists, AddingOwnElementWhenFullIsAFailure)
{
    CSimpleArrayEx<CString> a = Strings({ L"one", L"two" });
    ASSERT_EQ(2, a.GetAllocSize());
    try {
        // The argument refers into the list's own storage. The list is full, so growing could move
        // that storage and leave the reference dangling. This raises an exception instead of
        // returning false, and the list stays as it was.
        a.Add(a[0]);
        FAIL() << "no failure raised";
    } catch (const CZepException& e) {
        EXPECT_EQ(E_FAIL, e.m_hr);
    }
    EXPECT_EQ(2, a.GetSize());
    EXPECT_EQ(2, a.GetAllocSize());
    EXPECT_EQ(CString(L"one"), a[0]);

    // With room to spare the storage does not move and the element is appended.
    a.Add(CString(L"three"));
    ASSERT_EQ(4, a.GetAllocSize());
    EXPECT_TRUE(a.Add(a[0]));
    EXPECT_EQ(4, a.GetSize());
    EXPECT_EQ(CString(L"one"), a[3]);
    // The appended element shares the text buffer with the first one; the characters are not
    // copied.
    EXPECT_EQ(a[0].GetString(), a[3].GetString());
}

TEST(Lists, CopySharesTextsAndAllocatesOnce)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<CString> src = Strings({ L"a", L"b", L"c" }, &alloc);
    // Building the source has already used the allocator, so only the difference from here on
    // belongs to the copy.
    int nAllocsBefore = alloc.m_nAllocs;
    int nReallocsBefore = alloc.m_nReallocs;
    CSimpleArrayEx<CString> copy(src);
    EXPECT_EQ(&alloc, copy.m_pAllocator);
    EXPECT_EQ(nAllocsBefore + 1, alloc.m_nAllocs);
    EXPECT_EQ(nReallocsBefore, alloc.m_nReallocs);
    // A copy asks once for exactly three elements, without the rounding up that repeated adds
    // would cause.
    EXPECT_EQ(3u, alloc.m_nLastCount);
    ASSERT_EQ(3, copy.GetSize());
    EXPECT_EQ(3, copy.GetAllocSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(src[i].GetString(), copy[i].GetString());

    CSimpleArrayEx<CString> empty;
    CSimpleArrayEx<CString> copyOfEmpty(empty);
    EXPECT_EQ(nullptr, copyOfEmpty.m_aT);
    EXPECT_EQ(0, copyOfEmpty.GetAllocSize());
}

TEST(Lists, CopyFailsToEmptyWhenStorageIsRefused)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<int> src(&alloc);
    src.Add(1);
    src.Add(2);
    // The source already has its storage, so the refusal hits only the copy. A constructor cannot
    // return false, so the failure shows as an empty list.
    alloc.m_bServe = false;
    CSimpleArrayEx<int> copy(src);
    EXPECT_EQ(0, copy.GetSize());
    EXPECT_EQ(0, copy.GetAllocSize());
    alloc.m_bServe = true;
}

TEST(Lists, AssignmentOfEqualCountKeepsCapacity)
{
    CSimpleArrayEx<CString> target = Strings({ L"x", L"y", L"z" });
    // Leaves two elements in room for four. As the source also has two, the assignment can reuse
    // the storage, and the capacity stays 4 instead of dropping to 2.
    target.RemoveAt(2);
    ASSERT_EQ(4, target.GetAllocSize());
    CSimpleArrayEx<CString> src = Strings({ L"a", L"b" });
    target = src;
    ASSERT_EQ(2, target.GetSize());
    EXPECT_EQ(4, target.GetAllocSize());
    EXPECT_EQ(CString(L"a"), target[0]);
    EXPECT_EQ(CString(L"b"), target[1]);
}

TEST(Lists, AssignmentOfOtherCountTakesExactCapacity)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<CString> target(&alloc);
    target.Add(CString(L"old"));
    // This source uses the default allocator, so the counter below sees only the target's storage.
    CSimpleArrayEx<CString> src = Strings({ L"a", L"b", L"c" });
    target = src;
    ASSERT_EQ(3, target.GetSize());
    EXPECT_EQ(3, target.GetAllocSize());
    EXPECT_EQ(1, alloc.m_nFrees);   // the old storage went back to the target's allocator
    EXPECT_EQ(CString(L"c"), target[2]);

    CSimpleArrayEx<CString> none;
    // Assigning an empty list also gives up the storage, not just the elements.
    target = none;
    EXPECT_EQ(0, target.GetSize());
    EXPECT_EQ(0, target.GetAllocSize());
}

TEST(Lists, SelfAssignmentKeepsTheList)
{
    CSimpleArrayEx<CString> a = Strings({ L"a", L"b", L"c" });
    CSimpleArray2<CString>& base = a;
    // Assigned once through the base class and once directly. An assignment that released its
    // storage before reading the source would lose the elements here.
    a = base;
    a = a;
    ASSERT_EQ(3, a.GetSize());
    EXPECT_EQ(CString(L"a"), a[0]);
    EXPECT_EQ(CString(L"c"), a[2]);
}

TEST(Lists, ReleaseFreesThroughTheAllocator)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<__int64>* p = new CSimpleArrayEx<__int64>(&alloc);
    p->Add(1);
    p->Add(2);
    IList* pList = p;
    EXPECT_EQ(2, pList->GetSize());
    // Destroys the list and frees the object, so neither p nor pList may be used afterwards. The
    // counter sees just the element storage, as the object itself came from new.
    pList->Release(1);
    EXPECT_EQ(1, alloc.m_nFrees);
}

TEST(Lists, InterfaceSlotsInOrder)
{
    // The core module calls IList by slot: GetSize, RemoveAt, RemoveAll, destructor.
    using GetSizeFn = int (*)(IList*);
    using RemoveAtFn = bool (*)(IList*, int);
    using RemoveAllFn = void (*)(IList*);
    using ReleaseFn = void (*)(IList*, unsigned);
    CCountingAllocator alloc;
    CSimpleArrayEx<CapabilityType>* p = new CSimpleArrayEx<CapabilityType>(&alloc);
    p->Add(ctColorMode);
    p->Add(ctDuplex);
    p->Add(ctPaperSize);
    IList* pList = p;
    // The first pointer in the object is its virtual table. Calling a slot as a plain function
    // works because the x64 convention passes the object as an ordinary first argument. Reordering
    // the virtual functions of IList breaks this test.
    void** vtbl = *reinterpret_cast<void***>(pList);
    EXPECT_EQ(3, reinterpret_cast<GetSizeFn>(vtbl[0])(pList));
    EXPECT_TRUE(reinterpret_cast<RemoveAtFn>(vtbl[1])(pList, 0));
    EXPECT_EQ(ctDuplex, (*p)[0]);
    reinterpret_cast<RemoveAllFn>(vtbl[2])(pList);
    EXPECT_EQ(0, p->GetSize());
    p->Add(ctCopies);
    reinterpret_cast<ReleaseFn>(vtbl[3])(pList, 1);
    // One free comes from RemoveAll and one from the destructor, which releases the storage that
    // the last Add obtained.
    EXPECT_EQ(2, alloc.m_nFrees);
}

namespace {

// A list pretending to be full at nCapacity, on storage that is never touched: growth
// must either be refused or ask the allocator, which refuses, for nExpected elements.
template <class T>
void CheckGrowth(int nCapacity, size_t nExpected)
{
    // Refusing every request lets the test see the size asked for without allocating gigabytes.
    CCountingAllocator alloc(false);
    CSimpleArray2<T> a(&alloc);
    // Far from the stack and the heap, so that the element is not taken for one of its own.
    a.m_aT = reinterpret_cast<T*>(static_cast<uintptr_t>(1) << 46);
    a.m_nSize = nCapacity;
    a.m_nAllocSize = nCapacity;
    T t {};
    EXPECT_FALSE(a.Add(t));
    EXPECT_EQ(nCapacity, a.m_nSize);
    EXPECT_EQ(nCapacity, a.m_nAllocSize);
    EXPECT_EQ(reinterpret_cast<T*>(static_cast<uintptr_t>(1) << 46), a.m_aT);
    // Zero means that the list must refuse by itself, before the allocator is asked.
    if (nExpected == 0) {
        EXPECT_EQ(0, alloc.m_nReallocs);
    } else {
        EXPECT_EQ(1, alloc.m_nReallocs);
        EXPECT_EQ(nExpected, alloc.m_nLastCount);
        EXPECT_EQ(sizeof(T), alloc.m_cbLastElement);
    }
    // The fake address must be cleared before the list goes out of scope, or its destructor would
    // try to free it.
    a.m_aT = nullptr;
    a.m_nSize = 0;
    a.m_nAllocSize = 0;
}

} // namespace

TEST(Lists, GrowthLimits)
{
    // The limits are the largest int divided by the element size: 0x7FFFFFFF / 8 = 0x0FFFFFFF and
    // 0x7FFFFFFF / 4 = 0x1FFFFFFF.
    EXPECT_EQ(0x0FFFFFFF, CSimpleArray2<CString>::kMaxAllocSize);
    EXPECT_EQ(0x0FFFFFFF, CSimpleArray2<__int64>::kMaxAllocSize);
    EXPECT_EQ(0x1FFFFFFF, CSimpleArray2<int>::kMaxAllocSize);
    EXPECT_EQ(0x1FFFFFFF, CSimpleArray2<CapabilityType>::kMaxAllocSize);

    // 8-byte elements: 2^27 is the last capacity growth reaches.
    SCOPED_TRACE("growth");
    // Doubling 2^26 gives 2^27, which is below the limit. Doubling 2^27 gives 2^28 = 0x10000000,
    // one above it, so the next line expects a refusal.
    CheckGrowth<CString>(1 << 26, 1u << 27);
    CheckGrowth<CString>(1 << 27, 0);
    CheckGrowth<__int64>(1 << 26, 1u << 27);
    CheckGrowth<__int64>(1 << 27, 0);
    // 4-byte elements: 2^28.
    CheckGrowth<int>(1 << 27, 1u << 28);
    CheckGrowth<int>(1 << 28, 0);
    CheckGrowth<CapabilityType>(1 << 28, 0);
    // 1-byte elements: the doubling itself overflows.
    CheckGrowth<char>(1 << 29, 1u << 30);
    // Twice 2^30 is 2^31, which no longer fits in an int.
    CheckGrowth<char>(1 << 30, 0);
}

TEST(Lists, RefusedGrowthLeavesTheList)
{
    CCountingAllocator alloc;
    CSimpleArrayEx<int> a(&alloc);
    a.Add(7);
    alloc.m_bServe = false;
    // A refused growth is reported by the return value, and element, size and capacity survive.
    // The same Add succeeds once the allocator serves again.
    EXPECT_FALSE(a.Add(8));
    EXPECT_EQ(1, a.GetSize());
    EXPECT_EQ(1, a.GetAllocSize());
    EXPECT_EQ(7, a[0]);
    alloc.m_bServe = true;
    EXPECT_TRUE(a.Add(8));
}

TEST(ListsDeathTest, IndexOutOfRangeRaisesBoundsException)
{
    // In this style the child process runs the test again from its start instead of carrying on
    // from the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process. The length is printed so that the element is really used.
    auto readAt = [](int nIndex) {
        ExitOnStructuredException(EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
        CSimpleArrayEx<CString> a;
        a.Add(CString(L"only"));
        const CString& s = a[nIndex];
        std::printf("%d\n", s.GetLength());
    };
    // Accepts only the bounds exception's code as exit status, so a child that ends normally or
    // with another code fails the test.
    auto bounds = [](int st) { return ExitedWith(st, EXCEPTION_ARRAY_BOUNDS_EXCEEDED); };
    EXPECT_EXIT(readAt(1), bounds, "");
    EXPECT_EXIT(readAt(-1), bounds, "");
    EXPECT_EXIT(
        {
            ExitOnStructuredException(EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
            CPtrArray<CString> a;
            std::printf("%p\n", static_cast<void*>(a[0]));
        },
        bounds, "");
}

TEST(Lists, PointerArrayOwnsUnlessTold)
{
    // Static because a member function of a local class cannot use an ordinary local variable. It
    // is reset below since it keeps its value if the test runs again in the same process.
    static int s_nDeleted;
    struct CCounted
    {
        ~CCounted() { ++s_nDeleted; }
    };
    s_nDeleted = 0;
    {
        CPtrArray<CCounted> a;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(a.Add(new CCounted));
        EXPECT_EQ(8, a.m_nCapacity);
        EXPECT_FALSE(a.RemoveAt(5));
        EXPECT_FALSE(a.RemoveAt(-1));
        CCounted* pThird = a[2];
        EXPECT_TRUE(a.RemoveAt(1));
        EXPECT_EQ(1, s_nDeleted);
        EXPECT_EQ(4, a.GetSize());
        // Removal deletes the removed object and shifts the later pointers down, so the third
        // object is now at index 1.
        EXPECT_EQ(pThird, a[1]);
    }
    // One object was deleted by RemoveAt and the remaining four by the array's destructor.
    EXPECT_EQ(5, s_nDeleted);

    CCounted item;
    {
        // The object is on the stack, so deleting it would be an error. Removing it once and then
        // leaving it in at the end of the scope covers both places where an owning array deletes.
        CPtrArray<CCounted> view(false);
        view.Add(&item);
        view.RemoveAt(0);
        view.Add(&item);
    }
    EXPECT_EQ(5, s_nDeleted);
}

TEST(Lists, DestructorSlotWithAndWithoutFreeing)
{
    // Flags 0 destroys in place: the storage goes back once, and the list is left empty,
    // so that the destructor of its owner (here: the end of the scope) frees nothing again.
    CCountingAllocator alloc;
    {
        CSimpleArrayEx<CString> list(&alloc);
        list.Add(CString(L"one"));
        list.Add(CString(L"two"));
        list.Add(CString(L"three"));
        IList* pList = &list;
        void** vtbl = *reinterpret_cast<void***>(pList);
        // The list is on the stack, so the flag must be 0: destroy it, but do not free its memory.
        reinterpret_cast<void (*)(IList*, unsigned)>(vtbl[3])(pList, 0);
        EXPECT_EQ(1, alloc.m_nFrees);
        EXPECT_EQ(0, list.m_nSize);
        EXPECT_EQ(0, list.m_nAllocSize);
        EXPECT_EQ(nullptr, list.m_aT);
    }
    EXPECT_EQ(1, alloc.m_nFrees);

    // Flags 1 also frees the object; the storage goes back once.
    CCountingAllocator alloc2;
    CSimpleArrayEx<int>* pHeap = new CSimpleArrayEx<int>(&alloc2);
    for (int i = 0; i < 5; ++i)
        pHeap->Add(i);
    IList* pList = pHeap;
    void** vtbl = *reinterpret_cast<void***>(pList);
    reinterpret_cast<void (*)(IList*, unsigned)>(vtbl[3])(pList, 1);
    EXPECT_EQ(1, alloc2.m_nFrees);
}

TEST(Lists, MapGrowsFromTwoAndKeepsPairsInOrder)
{
    CInstallableOptionsMap map;
    EXPECT_EQ(0, map.GetAllocSize());
    // Unlike the arrays, which start at one, the map starts with room for two and then doubles.
    const int aExpectedCapacity[] = {2, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        CSimpleArrayEx<CString> records = Strings({L"Feature", L"Option"});
        records.Add(CString(L"n") + CString(static_cast<wchar_t>(L'0' + i)));
        ASSERT_TRUE(map.Add(100 + i, records));
        EXPECT_EQ(aExpectedCapacity[i], map.GetAllocSize()) << i;
    }
    ASSERT_EQ(5, map.GetSize());
    // Read back only after the map has grown twice more, on the third and fifth add, so this also
    // shows that the nested lists survive being moved.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(100 + i, map.GetKeyAt(i));
        ASSERT_EQ(3, map.GetValueAt(i).GetSize());
        EXPECT_STREQ(L"Option", map.GetValueAt(i)[1]);
        wchar_t szLast[] = {L'n', static_cast<wchar_t>(L'0' + i), 0};
        EXPECT_STREQ(szLast, map.GetValueAt(i)[2]);
    }
    map.RemoveAll();
    EXPECT_EQ(0, map.GetSize());
    EXPECT_EQ(0, map.GetAllocSize());
    EXPECT_EQ(nullptr, map.m_aKey);
    EXPECT_EQ(nullptr, map.m_aVal);
    // After RemoveAll the map can be used again, and growth starts over at two.
    ASSERT_TRUE(map.Add(7, Strings({L"again"})));
    EXPECT_EQ(2, map.GetAllocSize());
}

TEST(Lists, MapValuesKeepTheirStringsAfterTheSourceGoes)
{
    // The map holds copies: a record added from a list that is then changed or destroyed
    // still reads as it was added, embedded NULs included.
    CInstallableOptionsMap map;
    {
        CSimpleArrayEx<CString> records;
        // The length is given because the text would otherwise end at its first NUL: 8 + 1 + 6 + 1
        // + 4 = 20 characters.
        records.Add(CString(L"OptTray2\0Tray 2\0True", 20));
        map.Add(1, records);
        records.RemoveAll();
    }
    ASSERT_EQ(1, map.GetValueAt(0).GetSize());
    EXPECT_EQ(20, map.GetValueAt(0)[0].GetLength());
    // Compared as raw memory, since a comparison of C strings would stop after OptTray2.
    EXPECT_EQ(0, std::memcmp(L"OptTray2\0Tray 2\0True", map.GetValueAt(0)[0].GetString(), 20 * sizeof(wchar_t)));
}
