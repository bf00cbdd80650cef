// Configurator managers on the real spooler: configurators by name and by handle, the
// class each driver type makes, several threads asking one manager, and the way the
// managers' configurators take the model's AdjustmentColorMatching.
#include "configurator/ConfigManager.h"
#include "configurator/CorePlugin.h"

#include "foundation/Trace.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// The manager's log lines put a printer name between double quotes, so the expected line endings
// are built with this.
std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

// Gives null instead of an undefined handle when the printer can't be opened, so a test can assert
// on the result. The caller owns the handle and closes it with ClosePrinter. The cast is there
// because OpenPrinterW takes a non-const name.
HANDLE OpenTestPrinter(const TestPrinter& printer)
{
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.Name().c_str()), &h, nullptr))
        return nullptr;
    return h;
}

// A package and the plug-in of one driver type in g_pCorePlugin, as the exports hold it.
class ManagedPackage
{
public:
    // The fixture member is built before this body runs, so its path can be passed on. The plug-in
    // goes into the one global pointer, so two of these objects must not live at the same time.
    explicit ManagedPackage(unsigned int nDriverType)
    {
        g_pCorePlugin = new CAppCorePlugin(m_package.File(L"").c_str(), nDriverType);
    }
    // The body runs before m_package is destroyed, so the plug-in goes while its package is still
    // there. The pointer is nulled because DispatchNeedsPluginHolderAndManager asserts that no
    // plug-in is left over.
    ~ManagedPackage()
    {
        g_pCorePlugin->DeleteThis(1);
        g_pCorePlugin = nullptr;
    }
    // A copy would make two destructors delete the same global plug-in.
    ManagedPackage(const ManagedPackage&) = delete;
    ManagedPackage& operator=(const ManagedPackage&) = delete;

    // Read through the global at every call and not owned by the caller. It is null for a driver
    // type without a manager, such as 3.
    IConfigManager* Manager() const { return g_pCorePlugin->m_pHolder->m_pManager; }
    // Dereferences the manager unchecked, so it may be used only where the driver type has one.
    int Count() const
    {
        // Both manager instances keep the same array.
        return static_cast<CInterfaceConfigManager*>(Manager())->m_aConfigurators.GetSize();
    }

    PackageFixture m_package;
};

} // namespace

// The same name twice gives the same pointer, while its lower-case form counts as another name.
// This needs a printer name with at least one upper-case letter: otherwise both strings would be
// equal and the second configurator would never be made.
TEST(ConfigManager, ANameGivesOneConfiguratorAndCaseCounts)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    ManagedPackage managed(0);
    // Opened before the first dispatch, because that call writes the "created" line looked for at
    // the end.
    LogCapture log;
    IConfigurator* pFirst = CoreSupportDispatch(printer.Name().c_str());
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(printer.Name(), Text(pFirst->GetPrinterName()));
    EXPECT_EQ(printer.DriverName(), Text(pFirst->GetDriverName()));
    EXPECT_EQ(pFirst, CoreSupportDispatch(printer.Name().c_str()));
    // Still one entry after two dispatches: the second one found the first one's configurator and
    // added nothing.
    EXPECT_EQ(1, managed.Count());

    std::wstring lower = printer.Name();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    IConfigurator* pOther = CoreSupportDispatch(lower.c_str());
    ASSERT_NE(nullptr, pOther);
    EXPECT_NE(pFirst, pOther);
    EXPECT_EQ(2, managed.Count());

    // One line for each of the three dispatches: created, found, then created again under the
    // lower-case name.
    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLineEndingWith(lines, L"  AddConfigurator(): created Configurator by name: " + Quoted(printer.Name())));
    EXPECT_TRUE(HasLineEndingWith(lines, L"  GetConfigurator(): found Configurator by name: " + Quoted(printer.Name())));
    EXPECT_TRUE(HasLineEndingWith(lines, L"  AddConfigurator(): created Configurator by name: " + Quoted(lower)));
}

// A configurator made from a handle takes its name from the printer behind it, so later lookups
// reach it both by name and by handle.
TEST(ConfigManager, MadeByHandleFoundByNameAndHandle)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    ManagedPackage managed(0);
    HANDLE hPrinter = OpenTestPrinter(printer);
    ASSERT_NE(nullptr, hPrinter);
    LogCapture log;
    // GetConfigurator only searches. With nothing made yet it gives null and writes the "didn't
    // find" line expected at the end.
    EXPECT_EQ(nullptr, managed.Manager()->GetConfigurator(hPrinter, nullptr));
    IConfigurator* pMade = g_pCorePlugin->m_pHolder->AddConfiguratorByHandle(hPrinter);
    ASSERT_NE(nullptr, pMade);
    EXPECT_EQ(printer.Name(), Text(pMade->GetPrinterName()));
    EXPECT_EQ(pMade, managed.Manager()->GetConfigurator(nullptr, printer.Name().c_str()));
    EXPECT_EQ(pMade, CoreSupportDispatch(printer.Name().c_str()));
    // A name that matches nothing falls back on the handle.
    EXPECT_EQ(pMade, managed.Manager()->GetConfigurator(hPrinter, L"ZepNoSuchPrinter"));
    // Asked again by handle, the manager keeps the one it has.
    EXPECT_EQ(pMade, g_pCorePlugin->m_pHolder->AddConfiguratorByHandle(hPrinter));
    // Four more requests, by name, by handle and by both, have added no second entry.
    EXPECT_EQ(1, managed.Count());
    // The handle belongs to the test. What follows reads only the captured log and needs no open
    // printer.
    ClosePrinter(hPrinter);

    std::vector<std::wstring> lines = log.Lines();
    EXPECT_TRUE(HasLineEndingWith(lines, L"  AddConfigurator(): created Configurator by handle: " + Quoted(printer.Name())));
    EXPECT_TRUE(HasLineEndingWith(lines, L"  GetConfigurator(): found Configurator by handle: " + Quoted(printer.Name())));
    EXPECT_TRUE(HasLineEndingWith(lines, L"  GetConfigurator(): didn't find Configurator"));
}

TEST(ConfigManager, NoNameNorHandleFindsNothing)
{
    ManagedPackage managed(1);
    // Puts one configurator in the manager first, so the null answers below mean that nothing
    // matched, not that there was nothing to search.
    ASSERT_NE(nullptr, CoreSupportDispatch(L"ZepManager Printer"));
    const struct
    {
        HANDLE hPrinter;
        const wchar_t* pszName;
    } cases[] = {
        { nullptr, L"" },
        { nullptr, nullptr },
        // A handle whose printer cannot be read counts as none.
        { reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5A5A5A5A)), nullptr },
    };
    for (const auto& c : cases) {
        // A new capture in each round, so the line found must come from this case's lookup and not
        // from an earlier one.
        LogCapture log;
        EXPECT_EQ(nullptr, managed.Manager()->GetConfigurator(c.hPrinter, c.pszName));
        EXPECT_TRUE(HasLineEndingWith(log.Lines(), L"  GetConfigurator(): didn't find Configurator"));
    }
}

// The driver type given to the plug-in decides the configurator's class, the manager's class and
// the ending of the print processor's name. The same type is then tried through a second manager,
// by handle.
TEST(ConfigManager, EachDriverTypeMakesItsClass)
{
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    // The processor expected on the printer is the package's m_oem followed by pszProcessor: m_oem
    // + "pc" for type 0, m_oem + "pp" for types 1 and 2.
    const struct
    {
        unsigned int nType;
        bool bPlugin;
        const wchar_t* pszProcessor;
        const char* pszClass;
    } cases[] = {
        { 0, false, L"pc", "own driver" },
        { 1, true, L"pp", "PostScript plug-in" },
        { 2, true, L"pp", "PCL plug-in" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ManagedPackage managed(c.nType);
        IConfigurator* pByName = CoreSupportDispatch(printer.Name().c_str());
        ASSERT_NE(nullptr, pByName);
        EXPECT_EQ(c.nType, pByName->GetDriverType());
        EXPECT_EQ(c.bPlugin, pByName->IsPluginDriver());
        // dynamic_cast gives null for an unrelated class but also accepts a derived one, so these
        // checks ask for at least the named class.
        switch (c.nType) {
        case 0:
            EXPECT_NE(nullptr, dynamic_cast<CCustomConfiguratorT<CInterfaceConfigurator>*>(pByName));
            EXPECT_NE(nullptr, dynamic_cast<CInterfaceConfigManager*>(managed.Manager()));
            break;
        case 1:
            EXPECT_NE(nullptr, dynamic_cast<CCustomConfiguratorT<CUIPluginConfigurator>*>(pByName));
            EXPECT_NE(nullptr, dynamic_cast<CUIPluginConfigManager*>(managed.Manager()));
            break;
        default:
            EXPECT_NE(nullptr, dynamic_cast<CCustomConfiguratorT<CUnidrvPluginConfigurator>*>(pByName));
            EXPECT_NE(nullptr, dynamic_cast<CInterfaceConfigManager*>(managed.Manager()));
            break;
        }

        // Asked before and after the call, so the later true is known to come from
        // SetPrinterProcessor.
        EXPECT_FALSE(pByName->IsPrintProcessorSet());
        pByName->SetPrinterProcessor(printer.Name().c_str());
        EXPECT_EQ(managed.m_package.m_oem + c.pszProcessor, PrintProcessorOf(printer.Name()));
        EXPECT_TRUE(pByName->IsPrintProcessorSet());

        // The same class by handle, for a manager that has not seen the printer.
        CConfigManagerHolder holder(c.nType, managed.m_package.File(L"").c_str());
        HANDLE hPrinter = OpenTestPrinter(printer);
        ASSERT_NE(nullptr, hPrinter);
        IConfigurator* pByHandle = holder.AddConfiguratorByHandle(hPrinter);
        // Closed before the assertion, which would leave the function and the handle open if it
        // failed.
        ClosePrinter(hPrinter);
        ASSERT_NE(nullptr, pByHandle);
        EXPECT_EQ(c.nType, pByHandle->GetDriverType());
        EXPECT_EQ(c.bPlugin, pByHandle->IsPluginDriver());
        EXPECT_EQ(printer.Name(), Text(pByHandle->GetPrinterName()));
        // Nobody called SetPrinterProcessor on this second configurator, so its answer comes from
        // the state of the printer and not from a flag in the first object.
        EXPECT_TRUE(pByHandle->IsPrintProcessorSet());
    }
}

// Neither the package folder nor the printer exists, yet AddConfigurator still hands out a
// configurator. The failures come later, from SetPrinterProcessor, and carry the name of the
// plug-in class.
TEST(ConfigManager, PluginProcessorFailuresNameTheirClass)
{
    const std::wstring missing = UniqueName(L"ZepNoPrinter ");
    for (unsigned int nType : { 1u, 2u }) {
        const std::wstring cls = nType == 1 ? L"CUIPluginConfigurator" : L"CUnidrvPluginConfigurator";
        CConfigManagerHolder holder(nType, L"C:\\zep-no-such-folder\\zq");
        IConfigurator* p = holder.AddConfigurator(missing.c_str());
        ASSERT_NE(nullptr, p);
        // Starts after the configurator is made, so only the two SetPrinterProcessor calls are
        // captured: null gives "wrong printer name", the unknown name gives "can't open printer".
        LogCapture log;
        p->SetPrinterProcessor(nullptr);
        p->SetPrinterProcessor(missing.c_str());
        std::vector<std::wstring> lines = log.Lines();
        EXPECT_TRUE(HasLineEndingWith(lines, L"  " + cls + L"::SetPrinterProcessor(): wrong printer name"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"  " + cls + L"::SetPrinterProcessor(): can't open printer " + missing));
        // The capital C tells this message from the one above, which ends in the same words with a
        // small c. The plug-in classes must report under their own name and not with this
        // unprefixed line.
        EXPECT_FALSE(HasLineEndingWith(lines, L"Can't open printer " + missing));
    }
}

// CoreSupportDispatch goes from the global plug-in to its holder, then to the manager. Each link
// is missing in turn and the answer has to be null, not a crash.
TEST(ConfigManager, DispatchNeedsPluginHolderAndManager)
{
    // Holds only if every ManagedPackage of an earlier test has been destroyed.
    ASSERT_EQ(nullptr, g_pCorePlugin);
    EXPECT_EQ(nullptr, CoreSupportDispatch(L"ZepManager Printer"));

    // An unknown driver type has no manager.
    {
        // The braces end this object before the next one is made, since both use the same global
        // pointer.
        ManagedPackage managed(3);
        EXPECT_EQ(nullptr, managed.Manager());
        EXPECT_EQ(nullptr, CoreSupportDispatch(L"ZepManager Printer"));
    }
    ManagedPackage managed(0);
    // Both pointers are kept aside so that each link can be put back before the next is taken out,
    // and so that the plug-in is whole again when it is destroyed.
    CConfigManagerHolder* pHolder = g_pCorePlugin->m_pHolder;
    IConfigManager* pManager = pHolder->m_pManager;
    pHolder->m_pManager = nullptr;
    EXPECT_EQ(nullptr, CoreSupportDispatch(L"ZepManager Printer"));
    pHolder->m_pManager = pManager;
    g_pCorePlugin->m_pHolder = nullptr;
    EXPECT_EQ(nullptr, CoreSupportDispatch(L"ZepManager Printer"));
    g_pCorePlugin->m_pHolder = pHolder;
    // With every link restored the same call succeeds, so the nulls above were due to the missing
    // links and not to the name.
    EXPECT_NE(nullptr, CoreSupportDispatch(L"ZepManager Printer"));
}

// A configurator that the manager cannot keep is not handed out.
TEST(ConfigManager, AConfiguratorThatCannotBeKeptIsNull)
{
    CConfigManagerHolder holder(2, L"C:\\zep-no-such-folder\\zk");
    // Gives access to the array inside the manager, whose counters are then set by hand. No
    // storage stands behind them: m_pData stays null.
    CPtrArray<CConfigurator>& configurators =
        static_cast<CInterfaceConfigManager*>(holder.m_pManager)->m_aConfigurators;
    // An array as full as it can grow; with no name the manager looks for none in it.
    configurators.m_nCount = configurators.m_nCapacity = CPtrArray<CConfigurator>::kMaxCapacity;
    IConfigurator* p = holder.AddConfigurator(L"");
    // Reset before the checks, so that nothing that walks the array later, the holder's
    // destruction included, meets a count without data behind it.
    configurators.m_nCount = configurators.m_nCapacity = 0;
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(nullptr, configurators.m_pData);
}

// Threads that ask one manager for the same printer share one configurator; for
// printers of their own each gets its own.
TEST(ConfigManager, ThreadsAskingOneManager)
{
    for (int nThreads : { 2, 8 }) {
        for (bool bSame : { true, false }) {
            SCOPED_TRACE(std::to_string(nThreads) + (bSame ? " threads, one printer" : " threads, own printers"));
            // Two threads run against driver type 0 and eight against type 1, so two manager
            // classes get the concurrent requests.
            ManagedPackage managed(nThreads == 2 ? 0 : 1);
            const std::wstring base = UniqueName(L"ZepThreads Printer ");
            // Sized before any thread starts, and each thread appends only to its own element, so
            // the answers need no lock.
            std::vector<std::vector<IConfigurator*>> answers(nThreads);
            std::atomic<int> ready{ 0 };
            std::vector<std::thread> threads;
            for (int t = 0; t < nThreads; ++t) {
                threads.emplace_back([&, t] {
                    // With printers of their own, thread 0 asks for the base name plus "#0",
                    // thread 1 for the base name plus "#1", and so on.
                    std::wstring name = bSame ? base : base + L"#" + std::to_wstring(t);
                    ++ready;
                    // Each thread waits until all have counted themselves in. Without this the
                    // first could finish its requests before the last has started, and nothing
                    // would overlap.
                    while (ready < nThreads)
                        std::this_thread::yield();
                    for (int i = 0; i < 20; ++i)
                        answers[t].push_back(CoreSupportDispatch(name.c_str()));
                });
            }
            for (std::thread& thread : threads)
                thread.join();

            std::set<IConfigurator*> distinct;
            for (int t = 0; t < nThreads; ++t) {
                // The set folds a thread's 20 answers together. A size of 1 means it got the same
                // pointer each time.
                std::set<IConfigurator*> own(answers[t].begin(), answers[t].end());
                ASSERT_EQ(1u, own.size()) << "thread " << t;   // one answer all along
                ASSERT_NE(nullptr, *own.begin());
                distinct.insert(*own.begin());
                std::wstring name = bSame ? base : base + L"#" + std::to_wstring(t);
                EXPECT_EQ(name, Text((*own.begin())->GetPrinterName()));
            }
            // Eight threads with one printer give 1 distinct configurator, eight with their own
            // printers give 8.
            EXPECT_EQ(bSame ? 1u : static_cast<size_t>(nThreads), distinct.size());
            // The array must hold exactly those that were handed out: a larger count would mean
            // that two threads each added one for the same name.
            EXPECT_EQ(static_cast<int>(distinct.size()), managed.Count());
        }
    }
}

// ---- AdjustmentColorMatching ------------------------------------------------------------

namespace {

// Returns a new capability that the caller owns until AddCapability takes it. ID and LOCK are
// added next to VALUE so that a replacement which drops them can be told from the original. Items
// are named item0, item1 and so on.
CCapability* ColorMatching(std::initializer_list<const wchar_t*> values, const wchar_t* pszId = L"AdjustmentColorMatching")
{
    CCapability* p = new CCapability(pszId, L"TRUE");
    p->Add(new CParameter(L"ID", pszId));
    p->Add(new CParameter(L"VALUE", L"TRUE"));
    p->Add(new CParameter(L"LOCK", L"TRUE"));
    int n = 0;
    for (const wchar_t* pszValue : values) {
        CCapabilityItem* pItem = new CCapabilityItem(CString(L"item") + CString(std::to_wstring(n++).c_str()));
        pItem->Add(new CParameter(L"VALUE", pszValue));
        p->AddItem(pItem);
    }
    return p;
}

// Joins the items' values in order, as in "1,4,2". A null capability gives an empty text, so a
// failed lookup shows up as a mismatch and not as a crash.
std::wstring ItemValues(const CCapability* p)
{
    std::wstring out;
    for (int i = 0; p != nullptr && i < p->m_aItems.GetSize(); ++i)
        out += (i > 0 ? L"," : L"") + std::wstring(p->m_aItems[i]->GetParamValue(L"VALUE"));
    return out;
}

// Joins parameters as name=value with semicolons between them. A capability with a single
// parameter gives "VALUE=TRUE".
std::wstring Params(const CParameterSupport* p)
{
    std::wstring out;
    for (int i = 0; i < p->m_aParams.GetSize(); ++i)
        out += (i > 0 ? L";" : L"") + std::wstring(p->m_aParams[i]->GetName()) + L"=" +
               std::wstring(p->m_aParams[i]->GetValue());
    return out;
}

} // namespace

// An item with the value 4 is taken out of AdjustmentColorMatching unless it comes first. With
// nothing to take out, or under another id, the offered object itself is kept.
TEST(CustomConfigurator, ColorMatchingLosesItsFourthChoice)
{
    const struct
    {
        std::initializer_list<const wchar_t*> values;
        const wchar_t* pszId;
        bool bKeptAsGiven;
        const wchar_t* pszKept;
    } cases[] = {
        { { L"1", L"4", L"2" }, L"AdjustmentColorMatching", false, L"1,2" },
        { { L"4", L"1", L"2" }, L"AdjustmentColorMatching", false, L"4,1,2" },   // the first item stays
        { { L"1", L"2" }, L"AdjustmentColorMatching", true, L"1,2" },
        { { L"1", L"4", L"2" }, L"ColorMode", true, L"1,4,2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.pszKept));
        CCustomConfiguratorT<CInterfaceConfigurator> config(L"");
        CCapability* pOffered = ColorMatching(c.values, c.pszId);
        // True means that the configurator took the offered object. False means that it kept a
        // replacement and the offered one still belongs to the caller.
        bool bTaken = config.AddCapability(pOffered);
        EXPECT_EQ(c.bKeptAsGiven, bTaken);
        ASSERT_EQ(1, config.m_aCapabilities.GetSize());
        CCapability* pKept = config.m_aCapabilities[0];
        EXPECT_EQ(c.bKeptAsGiven, pKept == pOffered);
        EXPECT_EQ(c.pszKept, ItemValues(pKept));
        EXPECT_EQ(CString(c.pszId), pKept->m_strId);
        if (!c.bKeptAsGiven) {
            // The replacement carries the offered value and nothing else of its own.
            EXPECT_EQ(L"VALUE=TRUE", Params(pKept));
            EXPECT_EQ(CString(L"TRUE"), pKept->GetValue());
            // Only for a replaced capability: one that was taken is in the configurator's array,
            // and deleting it here would leave a dangling pointer there.
            delete pOffered;
        }
    }
}

// The capability cache is read through the same AddCapability: a cached capability with
// the fourth choice comes back without it.
TEST(CustomConfigurator, CacheReadsPassThroughTheWrapper)
{
    // The model lists only Duplex, so an AdjustmentColorMatching in the result can have come only
    // from the cache.
    PackageFixture package;
    package.Write(L"c.xml", "<Model><Capabilities><Capability ID='Duplex' VALUE='1'/></Capabilities></Model>");
    const std::wstring printer = UniqueName(L"ZepNoPrinter ");
    // The record is put together by hand. A count stands before what it counts: 2 before the two
    // parameters, 3 before the three items of the loop, and 1 before each item's single parameter.
    PackedBytes record;
    record.U8(0).Str(L"AdjustmentColorMatching").U16(2).Param(L"ID", L"AdjustmentColorMatching").Param(L"VALUE", L"1")
        .U16(0).U16(3);
    for (const wchar_t* pszValue : { L"1", L"4", L"2" })
        record.Str(L"").Str(pszValue).U16(1).Param(L"VALUE", pszValue).U16(0);
    package.SetCacheValue(printer, CacheHeader(L"", L"EN", 1) + record.Bytes());

    CCustomConfiguratorT<CInterfaceConfigurator> config(package.File(L"").c_str());
    // Set by hand, since no manager makes this configurator; the cache value was stored under the
    // same printer name.
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    ASSERT_TRUE(config.AddRef());
    // One capability, not two: the cache was used and the model's Duplex was not added to it.
    ASSERT_EQ(1, config.m_aCapabilities.GetSize());
    EXPECT_EQ(L"1,2", ItemValues(config.GetCapability(L"AdjustmentColorMatching")));
    config.Release();
}
