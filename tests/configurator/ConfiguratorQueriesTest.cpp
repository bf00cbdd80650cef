/*
 * Runs the configurator's queries against a model built in memory: the tests create capabilities,
 * items and rules and add them, so no model file is read. Queries are made through the interface,
 * while the tests set the language, take the lock and inspect arrays on the concrete object. The
 * language matters because it decides whether a capability is enabled and which variant of an item
 * counts. A derived class checks from a second thread that the lock is held while a query walks
 * the model. Output variables mostly start with a marker value, which tells an untouched one from
 * one that was written.
 */
#include "configurator/Configurator.h"

#include "foundation/WideFormat.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes an item whose value sits in a VALUE parameter, where the queries and selectors of the
// tests look for it. The tests do not delete the item: it is handed to a capability with AddItem.
CCapabilityItem* Item(const wchar_t* id, const wchar_t* value, const wchar_t* name = L"")
{
    CCapabilityItem* p = new CCapabilityItem(id, name);
    p->Add(new CParameter(L"VALUE", value));
    return p;
}

// A capability whose value, like the model's, comes from its VALUE parameter.
CCapability* Cap(const wchar_t* id, const wchar_t* value)
{
    // A null value leaves the VALUE parameter out altogether, which gives a capability that has no
    // value, not one with an empty value.
    CCapability* p = new CCapability(id);
    if (value != nullptr)
        p->Add(new CParameter(L"VALUE", value));
    return p;
}

// Adds a rule about one value of another capability, given by name. With bPermit 0 the value is
// forbidden and others stay free. With bPermit 1 it belongs to a permit list, and a value missing
// from that list is restricted. The holder may be a capability or an item, and the returned
// pointer lets a test check which rule a query hands out.
CConstraint* AddRule(CConstraintSupport* pHolder, const wchar_t* name, const wchar_t* value, BYTE bPermit)
{
    CConstraint* p = new CConstraint(name, value, bPermit);
    p->Add(new CParameter(L"VALUE", value));
    pHolder->m_aConstraints.Add(p);
    return p;
}

// Uses the stored length, so the comparison covers the whole string even if it contained a null
// character.
std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

// A configurator of a package folder of its own, with the capability array filled by
// the test and the language set as the language files would set it.
class ConfiguratorQueries : public ::testing::Test
{
protected:
    // The path for m_config comes from m_dir, so m_dir has to be constructed first. The order of
    // the two member declarations ensures that. DE is the starting language, and several tests
    // change it between queries.
    ConfiguratorQueries() : m_config(m_dir.File(L"zqq").c_str()) { m_config.m_strLanguage = L"DE"; }

    // Returns the capability it was given, so a test can add it and keep the pointer for identity
    // checks in one step.
    CCapability* Add(CCapability* p)
    {
        EXPECT_TRUE(m_config.AddCapability(p));
        return p;
    }
    IConfigurator& Config() { return m_config; }   // through the table, as the core module calls

    // Must stay above m_config, which is built from its path and has to be destroyed before it.
    TempDir m_dir;
    CConfigurator m_config;
};

} // namespace

TEST_F(ConfiguratorQueries, GetCapabilityByExactName)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    Add(Cap(L"Duplex", L"FALSE"));
    CCapability* pPaper = Add(Cap(L"PaperSize", L"TRUE"));

    EXPECT_EQ(pDuplex, Config().GetCapability(L"Duplex"));   // the first of that id
    EXPECT_EQ(pPaper, Config().GetCapability(L"PaperSize"));
    // The comparison is exact: another case, a mere beginning, an empty name and a null name all
    // find nothing.
    EXPECT_EQ(nullptr, Config().GetCapability(L"duplex"));
    EXPECT_EQ(nullptr, Config().GetCapability(L"Dup"));
    EXPECT_EQ(nullptr, Config().GetCapability(L""));
    EXPECT_EQ(nullptr, Config().GetCapability(nullptr));
}

TEST_F(ConfiguratorQueries, UnknownIdNamesNoCapabilityEvenWithAnEmptyId)
{
    // A model element with ID="" gives a capability with an empty id; the empty name of
    // an unknown id must still find nothing, nor lock it.
    CCapability* pBlank = Add(Cap(L"", L"TRUE"));
    EXPECT_EQ(nullptr, Config().GetCapability(L""));
    EXPECT_EQ(nullptr, Config().GetEnabledCapability(ctNone));
    EXPECT_FALSE(Config().SetCapabilityLock(ctNone, true));
    // The return value alone would not show a lock set on the wrong capability, so the parameter
    // is looked for directly.
    EXPECT_EQ(nullptr, pBlank->FindParam(CString(L"LOCK")));
}

TEST_F(ConfiguratorQueries, OutputBinIsTheModelsWithoutTheDevicesBins)
{
    CCapability* pBins = Add(Cap(L"OutputBin", L"TRUE"));
    pBins->AddItem(Item(L"Auto", L"0"));
    pBins->AddItem(Item(L"Face down", L"1"));
    // Auto-configuration on, but the device has reported no bins: the model's answer.
    m_config.m_nAutoConfiguration = 1;

    EXPECT_TRUE(Config().GetAutoConfiguration());
    // The very object from the model comes back, not a copy or a substitute, and its two items are
    // unchanged.
    EXPECT_EQ(pBins, Config().GetCapability(L"OutputBin"));
    EXPECT_EQ(pBins, Config().GetEnabledCapability(ctOutputBin));
    EXPECT_EQ(2, pBins->m_aItems.GetSize());
    EXPECT_EQ(nullptr, m_config.m_pBinCapability);
}

TEST_F(ConfiguratorQueries, GetCapabilityWaitsForTheConfiguratorLock)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    // A manual-reset event that starts unsignalled: once set it stays set, so the second wait sees
    // it whenever the query finishes.
    HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, hDone);
    CCapability* pFound = nullptr;

    EnterCriticalSection(&m_config.m_cs);
    // The query needs a thread of its own, because a critical section lets the thread that owns it
    // enter again and would not hold it up.
    std::thread asker([&] {
        pFound = Config().GetCapability(L"Duplex");
        SetEvent(hDone);
    });
    // The time-out is the expected result: while this thread owns the lock, the query must not
    // return. A thread that starts slowly gives the same result, so timing cannot make this check
    // fail.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(hDone, 200));
    LeaveCriticalSection(&m_config.m_cs);
    // With the lock free the query has to finish. The limit of five seconds keeps a hang from
    // going unnoticed.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(hDone, 5000));
    // Joined before pFound is read and the event closed, as the thread uses both.
    asker.join();
    CloseHandle(hDone);
    EXPECT_EQ(pDuplex, pFound);
}

namespace {

// Notes, each time a capability or an item is handed out, whether another thread could
// take the configurator's lock at that moment: a query that walks what it was handed
// must hold the lock until it is done, or another thread's AddRef may delete it.
class LockProbe : public CConfigurator
{
public:
    explicit LockProbe(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}

    // Calls the base version by its qualified name, since a plain call would come back here. The
    // probe runs after the base version has returned: if the lock is still held then, an outer
    // query holds it.
    CCapability* GetCapability(const wchar_t* pszCapName) override
    {
        CCapability* p = CConfigurator::GetCapability(pszCapName);
        Probe();
        return p;
    }
    // Variable arguments cannot be passed on to another variadic function, so the selector is
    // formatted here. It goes on as an argument of "%s" and not as the format, so a '%' in the
    // text is not interpreted a second time.
    CCapabilityItem* FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...) override
    {
        wchar_t szSelector[256] = {};
        va_list args;
        va_start(args, pszFormat);
        ZepVFormat(szSelector, 256, pszFormat, args);
        va_end(args);
        CCapabilityItem* p = CConfigurator::FindItem(pszCapName, L"%s", szSelector);
        Probe();
        return p;
    }
    // The probe after the base call also counts when a test calls this query directly, because the
    // base version has given up its lock by then.
    CCapability* GetEnabledCapability(CapabilityType id) override
    {
        CCapability* p = CConfigurator::GetEnabledCapability(id);
        Probe();
        return p;
    }

    // Counts the handouts during which another thread could have taken the lock. Tests set it back
    // to 0 before each measurement.
    int m_nHandedOutUnlocked = 0;

private:
    // The attempt is made by a second thread, because the calling thread could enter a lock it
    // already owns and would learn nothing. Trying does not block, so the join cannot deadlock
    // while the caller holds the lock. If the attempt succeeds, the lock is given back at once.
    void Probe()
    {
        bool bFree = false;
        std::thread other([&] {
            bFree = TryEnterCriticalSection(&m_cs) != FALSE;
            if (bFree)
                LeaveCriticalSection(&m_cs);
        });
        other.join();
        if (bFree)
            ++m_nHandedOutUnlocked;
    }
};

} // namespace

// The restriction queries and the switch and option queries hold the lock over the
// capability or item they walk, from the moment it is handed to them.
TEST(ConfiguratorQueryLocks, QueriesHoldTheLockOverWhatTheyWalk)
{
    TempDir dir;
    LockProbe config(dir.File(L"zql").c_str());
    config.m_strLanguage = L"DE";
    // Duplex forbids PaperType 3 and its item Long forbids PaperSize 11, so the yes-or-no queries
    // below have a rule to find and must walk the model to reach it.
    CCapability* pDuplex = Cap(L"Duplex", L"TRUE");
    AddRule(pDuplex, L"PaperType", L"3", 0);
    CCapabilityItem* pLong = Item(L"Long", L"1");
    AddRule(pLong, L"PaperSize", L"11", 0);
    pDuplex->AddItem(pLong);
    pDuplex->AddItem(Item(L"Short", L"2"));
    ASSERT_TRUE(config.AddCapability(pDuplex));
    IConfigurator& slots = config;

    // nToCaller: what the query itself hands to its caller, who holds no lock.
    const struct
    {
        const char* what;
        // The expected count. It is 1 for GetEnabledCapability, whose own override probes after
        // the lock has been given up. The other queries return no pointer to the model, so
        // whatever they fetch inside must be fetched under the lock: 0.
        int nToCaller;
        std::function<bool()> ask;
    } queries[] = {
        { "IsRestrictedStr", 0, [&] { return slots.IsRestrictedStr(L"Duplex", L"PaperType", L"3", nullptr); } },
        { "HasConstraintsOn", 0, [&] { return slots.HasConstraintsOn(L"Duplex", L"PaperType"); } },
        { "ItemHasConstraintsOnStr", 0, [&] { return slots.ItemHasConstraintsOnStr(L"Duplex", L"1", L"PaperSize"); } },
        { "GetEnabledCapability", 1, [&] { return slots.GetEnabledCapability(ctDuplex) == pDuplex; } },
        { "GetValueOfOption", 0,
          [&] {
              unsigned short n = 0;
              // Index 1 is the item Short, whose value is 2.
              return slots.GetValueOfOption(ctDuplex, 1, &n) && n == 2;
          } },
    };
    for (const auto& q : queries) {
        config.m_nHandedOutUnlocked = 0;
        EXPECT_TRUE(q.ask()) << q.what;
        EXPECT_EQ(q.nToCaller, config.m_nHandedOutUnlocked) << q.what;
    }
    // The probe sees a capability handed out with the lock free.
    config.m_nHandedOutUnlocked = 0;
    EXPECT_EQ(pDuplex, slots.GetCapability(L"Duplex"));
    // The control for the zeros above: they mean something because the counter does rise when the
    // lock is free.
    EXPECT_EQ(1, config.m_nHandedOutUnlocked);
}

TEST_F(ConfiguratorQueries, FindItemBySelector)
{
    CCapability* pPaper = Add(Cap(L"PaperSize", L"TRUE"));
    CCapabilityItem* pA4 = Item(L"A4", L"9");
    // The value contains a format directive on purpose. If the finished selector were formatted
    // again, "%d" would be replaced and the item no longer found.
    pA4->Add(new CParameter(L"NAME", L"50%d"));
    CCapabilityItem* pA3 = Item(L"A3", L"8");
    pA3->Add(new CParameter(L"NAME", L"big"));
    pPaper->AddItem(pA4);
    pPaper->AddItem(pA3);

    EXPECT_EQ(pA3, Config().FindItem(L"PaperSize", L"VALUE=%ld", 8L));
    EXPECT_EQ(pA4, Config().FindItem(L"PaperSize", L"VALUE=%s;NAME=%s", L"9", L"50%d"));
    // Pairs are joined by a semicolon and must all hold for the same item. Here VALUE=8 fits A3
    // and the name fits A4, so no item is selected.
    EXPECT_EQ(nullptr, Config().FindItem(L"PaperSize", L"VALUE=%s;NAME=%s", L"8", L"50%d"));
    EXPECT_EQ(nullptr, Config().FindItem(L"PaperSource", L"VALUE=%ld", 8L));
    EXPECT_EQ(pA3, Config().FindItemById(ctPaperSize, L"VALUE=%ld;NAME=%s", 8L, L"big"));
    // The selector is formatted once: a '%' that an argument brings stays text.
    EXPECT_EQ(pA4, Config().FindItemById(ctPaperSize, L"NAME=%s", L"50%d"));
    EXPECT_EQ(nullptr, Config().FindItemById(ctPaperSource, L"VALUE=%ld", 8L));
    // No pair at all selects the first item.
    EXPECT_EQ(pA4, Config().FindItemById(ctPaperSize, L"any"));
    // A selector longer than 255 code units selects nothing rather than a cut one.
    std::wstring longName(260, L'x');
    // The item really carries this value, so the length alone prevents the match: "LONG=" and 260
    // letters make 265 code units.
    pA3->Add(new CParameter(L"LONG", longName.c_str()));
    EXPECT_EQ(nullptr, Config().FindItemById(ctPaperSize, L"LONG=%s", longName.c_str()));
    EXPECT_EQ(nullptr, Config().FindItem(L"PaperSize", L"LONG=%s", longName.c_str()));
}

TEST_F(ConfiguratorQueries, GetItemIdByValue)
{
    CCapability* pPaper = Add(Cap(L"PaperSize", L"TRUE"));
    pPaper->AddItem(Item(L"A4", L"9"));
    // Even where "09" is read as the number 9, A4 stands first in the item order and is the
    // answer.
    pPaper->AddItem(Item(L"A4 again", L"09"));
    pPaper->AddItem(Item(L"", L"7"));

    struct Row
    {
        const wchar_t* cap;
        long value;
        // Counted in code units including the terminator: "A4" needs 3, so with 2 the result is
        // empty and not "A".
        unsigned int capacity;
        const wchar_t* expected;
    };
    const Row rows[] = {
        { L"PaperSize", 9, 16, L"A4" },
        { L"PaperSize", 9, 3, L"A4" },   // exactly the id and its terminator
        { L"PaperSize", 9, 2, L"" },     // one short: no cut id
        { L"PaperSize", 9, 1, L"" },
        { L"PaperSize", 7, 16, L"" },    // the item's id is empty
        { L"PaperSize", 5, 16, L"" },
        { L"PaperSource", 9, 16, L"" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " capacity " << r.capacity);
        wchar_t buf[16];
        // Without the fill, an empty result could come from memory that happened to be zero. With
        // it, the query must have written the terminator.
        wmemset(buf, L'x', 16);
        Config().GetItemIdByValue(buf, r.capacity, r.cap, r.value);
        EXPECT_EQ(std::wstring(r.expected), std::wstring(buf));
    }
    wchar_t untouched[2] = { L'x', L'\0' };
    // With a capacity of 0 there is no room even for a terminator, so the buffer must stay as it
    // is.
    Config().GetItemIdByValue(untouched, 0, L"PaperSize", 9);
    EXPECT_EQ(L'x', untouched[0]);
    // A null buffer must be ignored whatever capacity is given. Returning is all that is checked.
    Config().GetItemIdByValue(nullptr, 16, L"PaperSize", 9);
}

// One model, every member of the restriction family: each row is asked by name and by
// id, with the values as numbers and as text, and all four must give the same answer
// and hand out the same rule.
TEST_F(ConfiguratorQueries, RestrictionFamily)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    // PaperType gets a forbid list (3 and -1), so 4 is free. Orientation gets a permit list with
    // just 1, so 2 is restricted although no rule mentions it. In that case there is also no rule
    // to hand out.
    CConstraint* pForbidType = AddRule(pDuplex, L"PaperType", L"3", 0);
    CConstraint* pForbidMinus = AddRule(pDuplex, L"PaperType", L"-1", 0);
    CConstraint* pPermitPortrait = AddRule(pDuplex, L"Orientation", L"1", 1);
    CCapabilityItem* pLong = Item(L"Long", L"1");
    CConstraint* pForbidA5 = AddRule(pLong, L"PaperSize", L"11", 0);
    CCapabilityItem* pShort = Item(L"Short", L"2");
    CConstraint* pPermitA4 = AddRule(pShort, L"PaperSize", L"9", 1);
    // An item with a negative value, so both sides of a rule are tested with a sign: the value
    // that selects the item and the value the rule forbids.
    CCapabilityItem* pOff = Item(L"Off", L"-2");
    CConstraint* pForbidMinusType = AddRule(pOff, L"PaperType", L"-1", 0);
    pDuplex->AddItem(pLong);
    pDuplex->AddItem(pShort);
    pDuplex->AddItem(pOff);

    struct Row
    {
        const char* what;
        CapabilityType cap;
        bool bItem;
        long value;   // of the item
        CapabilityType other;
        long otherValue;
        bool bRestricted;
        CConstraint* pRule;   // handed out; null: out left as it was
    };
    const Row rows[] = {
        { "capability: forbidden value", ctDuplex, false, 0, ctPaperType, 3, true, pForbidType },
        { "capability: value not forbidden", ctDuplex, false, 0, ctPaperType, 4, false, nullptr },
        { "capability: negative value as signed text", ctDuplex, false, 0, ctPaperType, -1, true, pForbidMinus },
        { "capability: permitted value", ctDuplex, false, 0, ctOrientation, 1, false, pPermitPortrait },
        { "capability: value missing from a permit list", ctDuplex, false, 0, ctOrientation, 2, true, nullptr },
        { "capability: no rule on the other", ctDuplex, false, 0, ctPaperSize, 11, false, nullptr },
        { "capability missing", ctCollate, false, 0, ctPaperType, 3, false, nullptr },
        { "item: forbidden value", ctDuplex, true, 1, ctPaperSize, 11, true, pForbidA5 },
        { "item: value not forbidden", ctDuplex, true, 1, ctPaperSize, 9, false, nullptr },
        { "item: permitted value", ctDuplex, true, 2, ctPaperSize, 9, false, pPermitA4 },
        { "item: value missing from a permit list", ctDuplex, true, 2, ctPaperSize, 11, true, nullptr },
        { "item of negative value", ctDuplex, true, -2, ctPaperType, -1, true, pForbidMinusType },
        { "item rules are not the capability's", ctDuplex, true, 1, ctPaperType, 3, false, nullptr },
        { "no item of that value", ctDuplex, true, 7, ctPaperSize, 11, false, nullptr },
        { "no item of that value, others permit", ctDuplex, true, 7, ctPaperSize, 5, false, nullptr },
        { "item of a missing capability", ctCollate, true, 1, ctPaperSize, 11, false, nullptr },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The names come from the same table that turns ids into names, so the forms by name and
        // by id ask about the same capability.
        const CString cap = GetCapabilityName(r.cap);
        const CString other = GetCapabilityName(r.other);
        const CString value = [&] { CString s; s.Format(L"%ld", r.value); return s; }();
        const CString otherValue = [&] { CString s; s.Format(L"%ld", r.otherValue); return s; }();
        // The forms by id take unsigned numbers. -1 becomes 4294967295 and has to be read as
        // signed again to match the rule text "-1".
        const unsigned int nValue = static_cast<unsigned int>(r.value);
        const unsigned int nOtherValue = static_cast<unsigned int>(r.otherValue);

        // An address that is compared but not followed. If it is still there after the call, the
        // query left the out pointer alone.
        CConstraint* const pUntouched = reinterpret_cast<CConstraint*>(static_cast<uintptr_t>(0x1234));
        CConstraint* out[4] = { pUntouched, pUntouched, pUntouched, pUntouched };
        bool results[4];
        if (!r.bItem) {
            // The four forms in order: names with numbers, names with text, ids with numbers, ids
            // with text. The form number in a failure message is this index.
            results[0] = Config().IsRestricted(cap, other, r.otherValue, &out[0]);
            results[1] = Config().IsRestrictedStr(cap, other, otherValue, &out[1]);
            results[2] = Config().IsRestrictedById(r.cap, r.other, nOtherValue, &out[2]);
            results[3] = Config().IsRestrictedByIdStr(r.cap, r.other, otherValue, &out[3]);
        } else {
            // The same order of forms as for capabilities, with the item's value as an additional
            // argument.
            results[0] = Config().IsItemRestricted(cap, r.value, other, r.otherValue, &out[0]);
            results[1] = Config().IsItemRestrictedStr(cap, value, other, otherValue, &out[1]);
            results[2] = Config().IsItemRestrictedById(r.cap, nValue, r.other, nOtherValue, &out[2]);
            results[3] = Config().IsItemRestrictedByIdStr(r.cap, value, r.other, otherValue, &out[3]);
        }
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "form " << k);
            EXPECT_EQ(r.bRestricted, results[k]);
            // A rule is expected whenever one names the value, even if it permits it: Orientation
            // 1 is not restricted and still hands out its rule.
            EXPECT_EQ(r.pRule != nullptr ? r.pRule : pUntouched, out[k]);
        }
        // Without an out pointer the answer is the same.
        if (!r.bItem)
            EXPECT_EQ(r.bRestricted, Config().IsRestrictedById(r.cap, r.other, nOtherValue, nullptr));
        else
            EXPECT_EQ(r.bRestricted, Config().IsItemRestrictedById(r.cap, nValue, r.other, nOtherValue, nullptr));
    }

    // Text values are compared as text: "03" is not the listed "3", and an item valued
    // "01" is not the item "VALUE=1".
    EXPECT_FALSE(Config().IsRestrictedStr(L"Duplex", L"PaperType", L"03", nullptr));
    EXPECT_FALSE(Config().IsItemRestrictedStr(L"Duplex", L"01", L"PaperSize", L"11", nullptr));
    // Missing names and values answer no.
    EXPECT_FALSE(Config().IsRestrictedStr(L"Duplex", nullptr, L"3", nullptr));
    EXPECT_FALSE(Config().IsRestrictedStr(L"Duplex", L"PaperType", nullptr, nullptr));
    EXPECT_FALSE(Config().IsRestrictedStr(nullptr, L"PaperType", L"3", nullptr));
    EXPECT_FALSE(Config().IsItemRestrictedStr(L"Duplex", nullptr, L"PaperSize", L"11", nullptr));
    // An id outside the table leads to no capability, so nothing restricts it.
    EXPECT_FALSE(Config().IsRestrictedById(ctDuplex, static_cast<CapabilityType>(999), 3, nullptr));
}

TEST_F(ConfiguratorQueries, ConstraintPresenceFamily)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    AddRule(pDuplex, L"PaperType", L"3", 0);
    CCapabilityItem* pLong = Item(L"Long", L"1");
    // A permitting rule this time: the presence queries ask whether a rule on the other capability
    // exists, not what it says.
    AddRule(pLong, L"PaperSize", L"11", 1);
    pDuplex->AddItem(pLong);
    // An item without rules, to show that neither its neighbour's rules nor those of the
    // capability count for it.
    pDuplex->AddItem(Item(L"Short", L"2"));

    struct Row
    {
        const char* what;
        CapabilityType cap;
        bool bItem;
        long value;
        CapabilityType other;
        bool bHas;
    };
    const Row rows[] = {
        { "capability with a rule", ctDuplex, false, 0, ctPaperType, true },
        { "capability without one (its item has)", ctDuplex, false, 0, ctPaperSize, false },
        { "capability missing", ctCollate, false, 0, ctPaperType, false },
        { "item with a rule", ctDuplex, true, 1, ctPaperSize, true },
        { "item without one (its capability has)", ctDuplex, true, 1, ctPaperType, false },
        { "item without rules", ctDuplex, true, 2, ctPaperSize, false },
        { "no item of that value", ctDuplex, true, 7, ctPaperSize, false },
        { "item of a missing capability", ctCollate, true, 1, ctPaperSize, false },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const CString cap = GetCapabilityName(r.cap);
        const CString other = GetCapabilityName(r.other);
        CString value;
        value.Format(L"%ld", r.value);
        if (!r.bItem) {
            EXPECT_EQ(r.bHas, Config().HasConstraintsOn(cap, other));
            EXPECT_EQ(r.bHas, Config().HasConstraintsOnById(r.cap, r.other));
        } else {
            // The item is given by number or by text and the capabilities by name or by id. The
            // four combinations must agree.
            EXPECT_EQ(r.bHas, Config().ItemHasConstraintsOn(cap, r.value, other));
            EXPECT_EQ(r.bHas, Config().ItemHasConstraintsOnStr(cap, value, other));
            EXPECT_EQ(r.bHas, Config().ItemHasConstraintsOnById(r.cap, static_cast<unsigned int>(r.value), r.other));
            EXPECT_EQ(r.bHas, Config().ItemHasConstraintsOnByIdStr(r.cap, value, r.other));
        }
    }
    // A missing name or item value means that no rule is found, not an error.
    EXPECT_FALSE(Config().HasConstraintsOn(L"Duplex", nullptr));
    EXPECT_FALSE(Config().ItemHasConstraintsOnStr(L"Duplex", nullptr, L"PaperSize"));
}

TEST_F(ConfiguratorQueries, GetEnabledCapabilityNeedsExactTrueAndTheLanguage)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    Add(Cap(L"Collate", L"true"));
    Add(Cap(L"Copies", nullptr));
    CCapability* pWatermark = Add(Cap(L"Watermark", L"TRUE"));
    // A rule named Lang is tested against the current language. Forbidding DE disables the
    // capability for DE and leaves it enabled for FR.
    AddRule(pWatermark, L"Lang", L"DE", 0);
    CCapability* pOverlay = Add(Cap(L"Overlay", L"TRUE"));
    // As a permit list this works the other way round: a language not listed is shut out, so JP
    // passes and DE does not.
    AddRule(pOverlay, L"Lang", L"JP", 1);
    CCapability* pBanner = Add(Cap(L"BannerSheet", L"TRUE"));
    AddRule(pBanner, L"lang", L"DE", 0);   // not the language rule

    struct Row
    {
        const wchar_t* language;
        CapabilityType id;
        // Compared by address, null standing for a capability that is missing, switched off or
        // ruled out by the language.
        CCapability* pExpected;
    };
    const Row rows[] = {
        { L"DE", ctDuplex, pDuplex },
        { L"DE", ctCollate, nullptr },      // "true" is not "TRUE"
        { L"DE", ctCopies, nullptr },       // no value
        { L"DE", ctWatermark, nullptr },    // forbidden for DE
        { L"FR", ctWatermark, pWatermark },
        { L"DE", ctOverlay, nullptr },      // permitted for JP only
        { L"JP", ctOverlay, pOverlay },
        { L"DE", ctBannerSheet, pBanner },
        { L"DE", ctPaperSize, nullptr },    // not in the model
        { L"DE", static_cast<CapabilityType>(999), nullptr },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(r.language) << " " << static_cast<int>(r.id));
        // Set anew for each row, so the rows do not depend on their order. The capabilities stay
        // the same, which shows that the language is looked at when the query is made.
        m_config.m_strLanguage = r.language;
        EXPECT_EQ(r.pExpected, Config().GetEnabledCapability(r.id));
    }
}

TEST_F(ConfiguratorQueries, GetItemValuePrefersTheLanguageVariant)
{
    CCapability* pEco = Add(Cap(L"EcoOptions", L"TRUE"));
    pEco->AddItem(Item(L"Booklet", L"0"));
    // A variant has the item's id followed by "_" and the language. Its value TRUE counts as 1,
    // while the plain Booklet has 0, so the result tells which of the two was used.
    pEco->AddItem(Item(L"Booklet_DE", L"TRUE"));
    pEco->AddItem(Item(L"Nup", L"TRUE"));
    pEco->AddItem(Item(L"Weight", L"65538"));   // 0x10002: the low 16 bits count
    pEco->AddItem(Item(L"Flag", L"true"));
    pEco->AddItem(Item(L"Duplex", L"1"));
    // The reverse of Booklet: here the variant has 0 and the plain item 1. A variant that says 0
    // must still win, and not be taken for one that is missing.
    pEco->AddItem(Item(L"Duplex_DE", L"0"));
    pEco->AddItem(Item(L"Collate", L"65536"));  // low 16 bits 0, not "TRUE"

    struct Row
    {
        const wchar_t* language;
        const wchar_t* item;
        // When no item is found, the value stays at the marker 77. A found item with value 0 is a
        // success and differs from that.
        bool bFound;
        unsigned short value;
    };
    const Row rows[] = {
        { L"DE", L"Booklet", true, 1 },   // Booklet_DE
        { L"FR", L"Booklet", true, 0 },   // Booklet itself
        { L"DE", L"Nup", true, 1 },
        { L"DE", L"Weight", true, 2 },
        { L"DE", L"Flag", true, 0 },
        { L"DE", L"Collate", true, 0 },
        { L"DE", L"Duplex", true, 0 },
        { L"FR", L"Duplex", true, 1 },
        { L"DE", L"Staple", false, 77 },
        { L"DE", L"booklet", false, 77 },
        { L"DE", L"", false, 77 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(r.language) << " " << WideToUtf8(r.item));
        m_config.m_strLanguage = r.language;
        unsigned short v = 77;
        EXPECT_EQ(r.bFound, Config().GetItemValue(pEco, r.item, &v));
        EXPECT_EQ(r.value, v);
    }

    // By id: the item is named by the capability-id table.
    m_config.m_strLanguage = L"DE";
    unsigned short v = 77;
    // The id is turned into the name Duplex, and the language rule then applies as before:
    // Duplex_DE gives 0 for DE, and Duplex gives 1 for FR.
    EXPECT_TRUE(Config().GetItemValueById(pEco, ctDuplex, &v));
    EXPECT_EQ(0, v);
    m_config.m_strLanguage = L"FR";
    EXPECT_TRUE(Config().GetItemValueById(pEco, ctDuplex, &v));
    EXPECT_EQ(1, v);
    v = 77;
    // The id is valid but this capability has no such item. The id 999 below has no name at all.
    // Both must leave the marker in place.
    EXPECT_FALSE(Config().GetItemValueById(pEco, ctStapler, &v));
    EXPECT_FALSE(Config().GetItemValueById(pEco, static_cast<CapabilityType>(999), &v));
    EXPECT_EQ(77, v);
    // A missing capability, item name or output pointer gives false.
    EXPECT_FALSE(Config().GetItemValue(nullptr, L"Nup", &v));
    EXPECT_FALSE(Config().GetItemValue(pEco, nullptr, &v));
    EXPECT_FALSE(Config().GetItemValue(pEco, L"Nup", nullptr));
}

TEST_F(ConfiguratorQueries, OptionIndexAndValueWithinBounds)
{
    CCapability* pSource = Add(Cap(L"PaperSource", L"TRUE"));
    pSource->AddItem(Item(L"Auto", L"1"));
    pSource->AddItem(Item(L"Tray", L"65540"));   // low 16 bits 4
    pSource->AddItem(Item(L"Manual", L"7"));
    pSource->AddItem(Item(L"Manual again", L"7"));
    // Its item has the value 1 that is asked for below, so the answer -1 can be due only to the
    // capability being switched off.
    CCapability* pType = Add(Cap(L"PaperType", L"FALSE"));
    pType->AddItem(Item(L"Plain", L"1"));
    Add(Cap(L"Duplex", L"TRUE"));   // enabled, no items

    EXPECT_EQ(0, Config().GetOptionIndex(ctPaperSource, 1));
    // The stored 65540 is 65536 + 4. Cut to 16 bits it is 4, and that is the value the search
    // compares.
    EXPECT_EQ(1, Config().GetOptionIndex(ctPaperSource, 4));
    EXPECT_EQ(2, Config().GetOptionIndex(ctPaperSource, 7));   // the first of two
    EXPECT_EQ(-1, Config().GetOptionIndex(ctPaperSource, 9));
    EXPECT_EQ(-1, Config().GetOptionIndex(ctPaperType, 1));    // not enabled
    // The capability is enabled but has no items, so even value 0 has no index.
    EXPECT_EQ(-1, Config().GetOptionIndex(ctDuplex, 0));
    EXPECT_EQ(-1, Config().GetOptionIndex(ctCollate, 1));

    struct Row
    {
        CapabilityType id;
        // The four items of PaperSource have the indexes 0 to 3, so -1 and 4 are the nearest
        // values outside. The query must reject them without touching the output.
        int index;
        bool bFound;
        unsigned short value;
    };
    const Row rows[] = {
        { ctPaperSource, 0, true, 1 },   { ctPaperSource, 1, true, 4 },  { ctPaperSource, 3, true, 7 },
        { ctPaperSource, -1, false, 77 }, { ctPaperSource, 4, false, 77 }, { ctPaperType, 0, false, 77 },
        { ctDuplex, 0, false, 77 },      { ctCollate, 0, false, 77 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.id) << " index " << r.index);
        unsigned short v = 77;
        EXPECT_EQ(r.bFound, Config().GetValueOfOption(r.id, r.index, &v));
        EXPECT_EQ(r.value, v);
    }
    EXPECT_FALSE(Config().GetValueOfOption(ctPaperSource, 0, nullptr));
}

TEST_F(ConfiguratorQueries, SetCapabilityLockAddsOnceThenUpdates)
{
    CCapability* pDuplex = Add(Cap(L"Duplex", L"TRUE"));
    // The number of parameters before the first lock, which is also the index at which a newly
    // added one will stand.
    const int nParams = pDuplex->m_aParams.GetSize();

    EXPECT_TRUE(Config().SetCapabilityLock(ctDuplex, true));
    // An assertion that stops the test, because the next line reads the element at this index.
    ASSERT_EQ(nParams + 1, pDuplex->m_aParams.GetSize());
    EXPECT_EQ(L"LOCK", Text(pDuplex->m_aParams[nParams]->GetName()));
    EXPECT_EQ(L"TRUE", Text(pDuplex->GetParamValue(L"LOCK")));

    EXPECT_TRUE(Config().SetCapabilityLock(ctDuplex, false));
    // The second call changes the LOCK parameter in place. A further one beside it would leave two
    // that might disagree.
    EXPECT_EQ(nParams + 1, pDuplex->m_aParams.GetSize());
    EXPECT_EQ(L"FALSE", Text(pDuplex->GetParamValue(L"LOCK")));
    EXPECT_EQ(L"TRUE", Text(pDuplex->GetValue()));   // the capability's value is not the lock

    // There is no Collate in this model, and a lock request must not create it.
    EXPECT_FALSE(Config().SetCapabilityLock(ctCollate, true));
    EXPECT_FALSE(Config().SetCapabilityLock(static_cast<CapabilityType>(999), true));
}

TEST_F(ConfiguratorQueries, GetCapabilityTypesOfNames)
{
    CSimpleArrayEx<CString> names;
    names.Add(L"Duplex");
    names.Add(L"NoSuchFeature");
    names.Add(L"PaperSize");
    names.Add(L"duplex");
    CSimpleArrayEx<CapabilityType> ids;
    ids.Add(ctOutputBin);   // emptied first

    // One id for each name, in the same order. Unknown names give ctNone instead of being skipped,
    // so positions in the two lists correspond. "duplex" is unknown because case counts.
    ASSERT_EQ(4, Config().GetCapabilityTypes(&ids, &names));
    EXPECT_EQ(ctDuplex, ids[0]);
    EXPECT_EQ(ctNone, ids[1]);
    EXPECT_EQ(ctPaperSize, ids[2]);
    EXPECT_EQ(ctNone, ids[3]);

    // Without names the result list is still emptied, so no ids of an earlier call remain in it.
    EXPECT_EQ(0, Config().GetCapabilityTypes(&ids, nullptr));
    EXPECT_EQ(0, ids.GetSize());
    EXPECT_EQ(0, Config().GetCapabilityTypes(nullptr, &names));
}

TEST_F(ConfiguratorQueries, GetItemValuesSignExtended)
{
    CCapability* pPaper = Add(Cap(L"PaperSize", L"TRUE"));
    pPaper->AddItem(Item(L"A4", L"9"));
    pPaper->AddItem(Item(L"Custom", L"-5"));
    pPaper->AddItem(Item(L"Huge", L"2147483647"));
    // An item with empty text counts as 0 and keeps its place, so the values line up with the
    // items.
    pPaper->AddItem(Item(L"None", L""));
    CSimpleArrayEx<__int64> values;
    values.Add(42);   // emptied first

    ASSERT_EQ(4, Config().GetItemValues(&values, L"PaperSize"));
    EXPECT_EQ(9, values[0]);
    // The 64-bit entry must be -5 and not 4294967291, which would be the result of widening
    // without the sign.
    EXPECT_EQ(-5, values[1]);
    EXPECT_EQ(2147483647, values[2]);
    EXPECT_EQ(0, values[3]);

    // A capability that is not in the model empties the list as well and does not leave the four
    // values from before.
    EXPECT_EQ(0, Config().GetItemValues(&values, L"PaperSource"));
    EXPECT_EQ(0, values.GetSize());
    EXPECT_EQ(0, Config().GetItemValues(nullptr, L"PaperSize"));
}

TEST_F(ConfiguratorQueries, GetItemIdsOfValuesInItemOrder)
{
    CCapability* pPaper = Add(Cap(L"PaperSize", L"TRUE"));
    pPaper->AddItem(Item(L"A4", L"9"));
    pPaper->AddItem(Item(L"Custom", L"-5"));
    pPaper->AddItem(Item(L"A3", L"8"));
    pPaper->AddItem(Item(L"A4 long", L"9"));
    CSimpleArrayEx<__int64> values;
    values.Add(-5);
    values.Add(9);
    values.Add(9);                       // asked twice: each item still once
    values.Add(0xFFFFFFFBll);            // -5 only when sign-extended: no match
    values.Add(12);

    // A marker address: the query must replace it, with a list or with null, and must not read
    // through it.
    IList* pOut = reinterpret_cast<IList*>(static_cast<uintptr_t>(0x1234));
    // The order is that of the items and not of the values: Custom comes second although -5 was
    // asked for first. A3 is left out because 8 was not asked for, and 12 belongs to no item.
    ASSERT_EQ(3, Config().GetItemIdsOfValues(&pOut, L"PaperSize", &values));
    ASSERT_NE(nullptr, pOut);
    auto* pIds = static_cast<CSimpleArray2<CString>*>(pOut);
    ASSERT_EQ(3, pIds->GetSize());
    EXPECT_EQ(L"A4", Text((*pIds)[0]));
    EXPECT_EQ(L"Custom", Text((*pIds)[1]));
    EXPECT_EQ(L"A4 long", Text((*pIds)[2]));
    EXPECT_EQ(nullptr, pIds->m_pAllocator);
    // The list belongs to the caller, who has to release it. The strings are therefore checked
    // before this line.
    pOut->Release(1);

    // Nothing asked for: an empty list of its own.
    pOut = nullptr;
    EXPECT_EQ(0, Config().GetItemIdsOfValues(&pOut, L"PaperSize", nullptr));
    ASSERT_NE(nullptr, pOut);
    EXPECT_EQ(0, pOut->GetSize());
    pOut->Release(1);

    pOut = reinterpret_cast<IList*>(static_cast<uintptr_t>(0x1234));
    // When the capability is missing there is no list at all and the pointer becomes null. With a
    // known capability and no values, as above, an empty list is handed out that needs releasing.
    EXPECT_EQ(0, Config().GetItemIdsOfValues(&pOut, L"PaperSource", &values));
    EXPECT_EQ(nullptr, pOut);
    EXPECT_EQ(0, Config().GetItemIdsOfValues(nullptr, L"PaperSize", &values));
}

TEST_F(ConfiguratorQueries, EmptyItemIdIsLookedUpLikeAnyOther)
{
    // An item written without text and without ID has an empty id; the empty id finds
    // it (its language variant "_DE" first), as every other id finds its item.
    CCapability* pCap = Add(Cap(L"EcoOptions", L"TRUE"));
    pCap->AddItem(Item(L"Nup", L"3"));
    pCap->AddItem(Item(L"", L"7"));
    unsigned short v = 77;
    m_config.m_strLanguage = L"FR";
    // There is no item "_FR", so the search falls back to the item whose id is empty and gives its
    // 7.
    EXPECT_TRUE(Config().GetItemValue(pCap, L"", &v));
    EXPECT_EQ(7, v);
    // The empty id followed by "_DE": the variant of the nameless item. It is added after that
    // item, yet it is preferred once the language is DE.
    pCap->AddItem(Item(L"_DE", L"9"));
    m_config.m_strLanguage = L"DE";
    EXPECT_TRUE(Config().GetItemValue(pCap, L"", &v));
    EXPECT_EQ(9, v);
    // Without such an item the empty id finds nothing.
    CCapability* pOther = Add(Cap(L"Duplex", L"TRUE"));
    // The item has an id, so an empty id must not match it, neither as a beginning of "On" nor as
    // a request for just any item.
    pOther->AddItem(Item(L"On", L"1"));
    v = 77;
    EXPECT_FALSE(Config().GetItemValue(pOther, L"", &v));
    EXPECT_EQ(77, v);
}
