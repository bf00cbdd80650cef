// The core plug-in with the core-module double: loading, attaching, serving and releasing
// the module; its table, its manager's and its allocator's, called by index from C.
#include "configurator/CorePlugin.h"

#include "foundation/Trace.h"

#include "ConfiguratorTestSupport.h"
#include "CorePluginSlots.h"
#include "SlotTable.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// An address as the double writes it: lower-case hexadecimal without leading zeros.
std::wstring Hex(const void* p)
{
    uintptr_t n = reinterpret_cast<uintptr_t>(p);
    std::wstring text;
    // The digits come lowest first and are therefore put in front: 0x1a0 grows as "0", "a0",
    // "1a0". The test at the end of the loop lets a null pointer give "0" rather than an empty
    // text.
    do {
        text.insert(text.begin(), L"0123456789abcdef"[n & 15]);
        n >>= 4;
    } while (n != 0);
    return text;
}

// The low 32 bits, as the plug-in's trace lines show an address.
std::wstring LowHex(const void* p)
{
    // The mask comes before the conversion, so zeros at the top of the lower half vanish too:
    // 0x7ff600001000 becomes "1000".
    return Hex(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu));
}

// GetModuleHandleW adds no reference to the module, so asking does not keep it loaded.
bool IsLoaded(const std::wstring& path)
{
    return GetModuleHandleW(path.c_str()) != nullptr;
}

// A package folder of the test's own; the core module is its prefix + "uc.dll".
class CorePlugin : public ::testing::Test
{
protected:
    CorePlugin() : m_prefix(m_dir.File(UniqueName(L"zc").c_str())), m_module(m_prefix + L"uc.dll")
    {
        // The module's counts add up over several loads, so they are cleared before and after a
        // test.
        ResetCoreModuleRecord();
    }
    ~CorePlugin() override { ResetCoreModuleRecord(); }

    // Puts the core double where the plug-in will look for it. A test that does not call this has
    // no core module to load.
    bool InstallCore() { return CopyModuleDouble(ModuleDoubleKind::Core, m_module); }

    // The order of these three matters: the initialisers of m_prefix and m_module read the members
    // above them.
    TempDir m_dir;
    std::wstring m_prefix;
    std::wstring m_module;
};

} // namespace

TEST_F(CorePlugin, TwoReferencesLoadTheModuleOnce)
{
    ASSERT_TRUE(InstallCore());
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    // Starts before the first AddRef, because the line with a lock count of 0 is among those
    // looked for below.
    LogCapture log;

    plugin.AddRef();
    // Kept for the trace check at the end, when the plug-in's own handle is null again.
    HMODULE hLib = plugin.m_hLib;
    ASSERT_NE(nullptr, hLib);
    plugin.AddRef();
    EXPECT_EQ(hLib, plugin.m_hLib);
    EXPECT_EQ(2, plugin.m_lockCount);
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_ATTACHES));
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_INITS));
    // The cast gives the address of the interface, which is what the module receives and what may
    // differ from that of the object.
    EXPECT_EQ(Hex(static_cast<ICorePlugin*>(&plugin)), CoreModuleRecord(ZEP_UC_PLUGIN));
    EXPECT_EQ(CoreModuleRecord(ZEP_UC_OBJECT), Hex(plugin.m_pCore));
    EXPECT_EQ(Hex(plugin.m_pHolder->m_pManager), CoreModuleRecord(ZEP_UC_MANAGER));
    EXPECT_EQ(L"1", CoreModuleRecord(ZEP_UC_VALID));   // asked from inside CoreInitialize
    EXPECT_TRUE(plugin.IsValid());

    // The first of two releases only lowers the count. The module is told and unloaded when the
    // count reaches 0.
    plugin.Release();
    EXPECT_TRUE(IsLoaded(m_module));
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_RELEASES));
    plugin.Release();
    EXPECT_FALSE(IsLoaded(m_module));
    EXPECT_EQ(nullptr, plugin.m_hLib);
    EXPECT_EQ(nullptr, plugin.m_pCore);
    EXPECT_EQ(0, plugin.m_lockCount);
    // One call of the module's release function and one unload, for two references.
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_RELEASES));
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_DETACHES));
    EXPECT_EQ(Hex(static_cast<ICorePlugin*>(&plugin)), CoreModuleRecord(ZEP_UC_RELEASE_PLUGIN));

    std::vector<std::wstring> lines = log.Lines();
    // The trace lines print the lower 32 bits of the handle, so the full address would not match
    // them on a 64-bit system.
    const std::wstring h = LowHex(hLib);
    for (const std::wstring& tail : {
             std::wstring(L"<<< Function void __cdecl CAppCorePlugin::AddRef(void) : enter"),
             std::wstring(L"  CAppCorePlugin::AddRef(): started with m_lockCount = 0  m_hLib = 0x0"),
             L"  CAppCorePlugin::AddRef(): ended with m_lockCount = 1  m_hLib = 0x" + h,
             L"  CAppCorePlugin::AddRef(): started with m_lockCount = 1  m_hLib = 0x" + h,
             L"  CAppCorePlugin::AddRef(): ended with m_lockCount = 2  m_hLib = 0x" + h,
             std::wstring(L"<<< Function void __cdecl CAppCorePlugin::Release(void) : enter"),
         })
        EXPECT_TRUE(HasLineEndingWith(lines, tail)) << WideToUtf8(tail);
    EXPECT_EQ(2u, CountLinesEndingWith(lines, L"<<< Function void __cdecl CAppCorePlugin::Release(void) : enter"));
    EXPECT_FALSE(HasLineEndingWith(lines, L"Error - can't load core module"));
}

TEST_F(CorePlugin, AReloadWithoutAttachIsNotValid)
{
    ASSERT_TRUE(InstallCore());
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    plugin.AddRef();
    ASSERT_TRUE(plugin.IsValid());
    plugin.Release();

    // Set between the two loads: the first attaches in the normal way, the second does not.
    SetCoreModuleControl(ZEP_UC_MODE, L"none");
    LogCapture log;
    plugin.AddRef();
    ASSERT_NE(nullptr, plugin.m_hLib);
    EXPECT_EQ(2, CoreModuleCount(ZEP_UC_INITS));
    // This counts loads of the module, not calls of AttachCore: it rises to 2 although the second
    // load attached nothing.
    EXPECT_EQ(2, CoreModuleCount(ZEP_UC_ATTACHES));
    // The object of the first load went with its module.
    EXPECT_FALSE(plugin.IsValid());
    EXPECT_TRUE(HasLineEndingWith(log.Lines(), L"  CAppCorePlugin::IsValid(): FALSE - m_pCore = 0x0  m_hLib = 0x" +
                                                   LowHex(plugin.m_hLib)));
    // The module has been initialised, so its release function runs even though it did not attach.
    plugin.Release();
    EXPECT_EQ(2, CoreModuleCount(ZEP_UC_RELEASES));
}

TEST_F(CorePlugin, AttachModesDecideValidity)
{
    ASSERT_TRUE(InstallCore());
    const struct
    {
        const wchar_t* pszMode;
        bool bValid;
        bool bManagerOut;
    } cases[] = {
        { L"", true, true },
        { L"none", false, false },          // the module never attaches
        { L"nullmanager", true, false },    // no place for the manager: the object still counts
    };
    for (const auto& c : cases) {
        // The cases share one record, so what the module wrote in the case before is cleared
        // first.
        ResetCoreModuleRecord();
        SetCoreModuleControl(ZEP_UC_MODE, c.pszMode);
        CAppCorePlugin plugin(m_prefix.c_str(), 1);
        plugin.AddRef();
        EXPECT_EQ(c.bValid, plugin.IsValid()) << WideToUtf8(c.pszMode);
        // In the mode "nullmanager" the object is handed over without a place for the manager. The
        // plug-in is valid all the same, and the module's record of the manager stays "0".
        if (c.bValid) {
            EXPECT_EQ(CoreModuleRecord(ZEP_UC_OBJECT), Hex(plugin.m_pCore)) << WideToUtf8(c.pszMode);
            EXPECT_EQ(c.bManagerOut ? Hex(plugin.m_pHolder->m_pManager) : L"0", CoreModuleRecord(ZEP_UC_MANAGER));
        } else {
            EXPECT_EQ(nullptr, plugin.m_pCore);
        }
        plugin.Release();
    }
}

TEST_F(CorePlugin, DeletedWhileLoadedUnloadsWithoutRelease)
{
    ASSERT_TRUE(InstallCore());
    CAppCorePlugin* pPlugin = new CAppCorePlugin(m_prefix.c_str(), 2);
    pPlugin->AddRef();
    ASSERT_TRUE(IsLoaded(m_module));
    // Called through the destructor slot with flags 1, which deletes the object; the result is
    // only compared as an address. pPlugin must not be used after this line.
    EXPECT_EQ(static_cast<void*>(static_cast<ICorePlugin*>(pPlugin)), ZepPluginDestroy(static_cast<ICorePlugin*>(pPlugin), 1));
    EXPECT_FALSE(IsLoaded(m_module));
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_DETACHES));
    // Deleting unloads the module without calling its release function, unlike the last Release().
    EXPECT_EQ(0, CoreModuleCount(ZEP_UC_RELEASES));
}

TEST_F(CorePlugin, MissingModuleOrExportsLeaveItInvalid)
{
    {
        CAppCorePlugin plugin(m_prefix.c_str(), 0);
        LogCapture log;
        plugin.AddRef();
        EXPECT_EQ(nullptr, plugin.m_hLib);
        // The reference counts even though the load failed, so the Release() below has its partner
        // and ends at 0.
        EXPECT_EQ(1, plugin.m_lockCount);
        EXPECT_FALSE(plugin.IsValid());
        std::vector<std::wstring> lines = log.Lines();
        EXPECT_TRUE(HasLineEndingWith(lines, L"  CAppCorePlugin::AddRef(): Error - can't load core module"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"  CAppCorePlugin::IsValid(): FALSE - m_pCore = 0x0  m_hLib = 0x0"));
        plugin.Release();
        EXPECT_EQ(0, plugin.m_lockCount);
    }
    // A module without CoreInitialize and CoreRelease loads and unloads all the same.
    ASSERT_TRUE(CopyModuleDouble(ModuleDoubleKind::Language, m_module));
    // The language double has neither of the two exports. The plug-in loads it and holds its
    // handle, but without an attach it stays invalid.
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    LogCapture log;
    plugin.AddRef();
    EXPECT_NE(nullptr, plugin.m_hLib);
    EXPECT_TRUE(IsLoaded(m_module));
    EXPECT_FALSE(plugin.IsValid());
    plugin.Release();
    EXPECT_EQ(nullptr, plugin.m_hLib);
    EXPECT_FALSE(IsLoaded(m_module));
    // The trace line speaks of a failed load, and this module did load.
    EXPECT_FALSE(HasLineEndingWith(log.Lines(), L"Error - can't load core module"));
}

TEST_F(CorePlugin, AReleaseWithoutReferenceChangesNothing)
{
    ASSERT_TRUE(InstallCore());
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    // A count that went to -1 would bring the next AddRef to 0 instead of 1, and the checks below
    // would notice.
    plugin.Release();
    EXPECT_EQ(0, plugin.m_lockCount);
    plugin.AddRef();
    EXPECT_EQ(1, plugin.m_lockCount);
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_INITS));
    EXPECT_TRUE(plugin.IsValid());
    plugin.Release();
    // One release too many at the end as well: the count stays at 0 and the module's release
    // function is not called a second time.
    plugin.Release();
    EXPECT_EQ(0, plugin.m_lockCount);
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_RELEASES));
}

// As an export does it: the plug-in in g_pCorePlugin, a reference held by the scope
// object, the validity asked, the reference dropped, the plug-in deleted.
TEST_F(CorePlugin, ServesTheCoreModuleAsTheExportsDo)
{
    ASSERT_TRUE(InstallCore());
    const std::wstring printer = UniqueName(L"ZepCore Printer ");
    g_pCorePlugin = new CAppCorePlugin(m_prefix.c_str(), 0);
    // Makes the configurator in the manager of g_pCorePlugin before the module is loaded. The
    // module's own question finds only printers that are already known.
    IConfigurator* pConfigurator = CoreSupportDispatch(printer.c_str());
    ASSERT_NE(nullptr, pConfigurator);
    // Tells the double which printer to ask the manager for while it is being initialised.
    SetCoreModuleControl(ZEP_UC_PRINTER, printer.c_str());
    {
        // The scope object takes the reference here and drops it at the closing brace, which loads
        // and unloads the module around the checks.
        CAutoCoreSupportT<CAppCorePlugin> support(g_pCorePlugin);
        EXPECT_EQ(g_pCorePlugin, support.m_pT);
        EXPECT_TRUE(g_pCorePlugin->IsValid());
        EXPECT_EQ(1, CoreModuleCount(ZEP_UC_INITS));
        EXPECT_EQ(L"ok", CoreModuleRecord(ZEP_UC_ALLOCATOR));
        EXPECT_EQ(m_prefix, CoreModuleRecord(ZEP_UC_BASEPATH));
        EXPECT_EQ(printer, CoreModuleRecord(ZEP_UC_CONFIGURATOR));
    }
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_RELEASES));
    EXPECT_EQ(1, CoreModuleCount(ZEP_UC_DETACHES));
    EXPECT_FALSE(IsLoaded(m_module));

    // A printer the manager does not know is not made by the module's question.
    SetCoreModuleControl(ZEP_UC_PRINTER, L"ZepCore Unknown Printer");
    {
        // The first scope dropped the last reference, so this one loads the module again and the
        // double asks for the new name.
        CAutoCoreSupportT<CAppCorePlugin> support(g_pCorePlugin);
        EXPECT_EQ(L"(none)", CoreModuleRecord(ZEP_UC_CONFIGURATOR));
    }
    // The plug-in was made with driver type 0, whose manager has this class.
    CInterfaceConfigManager* pManager = static_cast<CInterfaceConfigManager*>(g_pCorePlugin->m_pHolder->m_pManager);
    // Only the printer from CoreSupportDispatch is there; the module's question added nothing.
    EXPECT_EQ(1, pManager->m_aConfigurators.GetSize());
    g_pCorePlugin->DeleteThis(1);
    // The pointer has to be cleared after the delete, because TryClaimCorePlugin() refuses while
    // it is set.
    g_pCorePlugin = nullptr;
    // Two scopes, two releases. Deleting the unloaded plug-in adds no third.
    EXPECT_EQ(2, CoreModuleCount(ZEP_UC_RELEASES));
}

// A fresh manager of the driver type replaces the old one with its configurators; the
// core module then gets the new one.
TEST_F(CorePlugin, PrepareConfigurationRenewsTheManager)
{
    ASSERT_TRUE(InstallCore());
    const std::wstring printer = UniqueName(L"ZepCore Printer ");
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    // The global points to an object on the stack, so it must be null again before the test
    // returns.
    g_pCorePlugin = &plugin;
    IConfigurator* pOld = CoreSupportDispatch(printer.c_str());
    ASSERT_NE(nullptr, pOld);

    // The old manager takes its configurators with it, so pOld must not be used from here on.
    plugin.PrepareConfiguration(1, CString(m_prefix.c_str()));
    ASSERT_NE(nullptr, plugin.m_pHolder);
    EXPECT_EQ(1u, plugin.m_pHolder->m_nDriverType);
    EXPECT_NE(nullptr, dynamic_cast<CUIPluginConfigManager*>(plugin.m_pHolder->m_pManager));
    auto* pManager = static_cast<CUIPluginConfigManager*>(plugin.m_pHolder->m_pManager);
    EXPECT_EQ(0, pManager->m_aConfigurators.GetSize());
    EXPECT_EQ(m_prefix, std::wstring(pManager->m_strPath));
    // The new manager starts empty and does not make a configurator when asked.
    // CoreSupportDispatch() does, and the new one carries driver type 1.
    EXPECT_EQ(nullptr, pManager->GetConfigurator(nullptr, printer.c_str()));
    IConfigurator* pNew = CoreSupportDispatch(printer.c_str());
    ASSERT_NE(nullptr, pNew);
    EXPECT_EQ(1u, pNew->GetDriverType());

    {
        CAutoCoreSupportT<CAppCorePlugin> support(&plugin);
        // The module is loaded for the first time here, after the change, and is handed the new
        // manager.
        EXPECT_EQ(Hex(plugin.m_pHolder->m_pManager), CoreModuleRecord(ZEP_UC_MANAGER));
    }
    // A type without a manager leaves the plug-in without one.
    plugin.PrepareConfiguration(3, CString(m_prefix.c_str()));
    ASSERT_NE(nullptr, plugin.m_pHolder);
    EXPECT_EQ(nullptr, plugin.m_pHolder->m_pManager);
    // Without a manager there is no place to keep a configurator, so the dispatch answers null.
    EXPECT_EQ(nullptr, CoreSupportDispatch(printer.c_str()));
    g_pCorePlugin = nullptr;
}

// Export calls racing for the process's plug-in: exactly one owns it at a time.
TEST(CorePluginClaim, OneCallerAtATime)
{
    EXPECT_TRUE(TryClaimCorePlugin());
    EXPECT_FALSE(TryClaimCorePlugin());
    ReleaseCorePluginClaim();
    // The folder does not exist, but making the plug-in loads nothing: only AddRef() looks for the
    // module.
    CAppCorePlugin plugin(CString(L"C:\\zep-no-such-folder\\zc"), 0);
    g_pCorePlugin = &plugin;
    EXPECT_FALSE(TryClaimCorePlugin());   // set by a call that did not claim it
    g_pCorePlugin = nullptr;

    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{ 0 };
        std::atomic<int> owners{ 0 };
        std::atomic<int> overlap{ 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // The threads wait until all eight have arrived, so that they compete for the
                // claim instead of running one after the other.
                ++ready;
                while (ready < 8)
                    std::this_thread::yield();
                for (int i = 0; i < 100; ++i) {
                    // A refused claim uses up one of the 100 turns. How often a thread succeeds is
                    // therefore open, and the test counts only overlaps.
                    if (!TryClaimCorePlugin())
                        continue;
                    // The increment returns the new count, so anything other than 1 means that a
                    // second thread is inside at the same moment.
                    if (++owners != 1)
                        ++overlap;
                    // Lowered before the claim is given back. The other way round, the next owner
                    // could count 2 without a real overlap.
                    --owners;
                    ReleaseCorePluginClaim();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, overlap.load());
    }
    // The claim is free after all the rounds, so no thread kept it.
    EXPECT_TRUE(TryClaimCorePlugin());
    ReleaseCorePluginClaim();
}

// Threads that reference one plug-in at once: every reference finds the module loaded
// and attached, and each load is matched by one release and one unload.
TEST_F(CorePlugin, ThreadsReferencingOnePlugin)
{
    // Both rounds use one plug-in, so the second one also shows that it can be loaded again after
    // it has been unloaded.
    ASSERT_TRUE(InstallCore());
    CAppCorePlugin plugin(m_prefix.c_str(), 0);
    for (int nThreads : { 2, 8 }) {
        std::atomic<int> ready{ 0 };
        std::atomic<int> invalid{ 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < nThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready < nThreads)
                    std::this_thread::yield();
                for (int i = 0; i < 50; ++i) {
                    // Taken and dropped in each turn, so that the count often falls to 0 while
                    // other threads are asking for a reference.
                    CAutoCoreSupportT<CAppCorePlugin> support(&plugin);
                    if (!plugin.IsValid())
                        ++invalid;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, invalid.load()) << nThreads;
    }
    EXPECT_EQ(0, plugin.m_lockCount);
    EXPECT_EQ(nullptr, plugin.m_hLib);
    EXPECT_FALSE(IsLoaded(m_module));
    // The number of loads depends on how the threads overlap. It is at least 2, one per round,
    // because the count is 0 between the rounds; beyond that only the equality of the four counts
    // is fixed.
    int nLoads = CoreModuleCount(ZEP_UC_INITS);
    EXPECT_GE(nLoads, 2);
    EXPECT_EQ(nLoads, CoreModuleCount(ZEP_UC_ATTACHES));
    EXPECT_EQ(nLoads, CoreModuleCount(ZEP_UC_RELEASES));
    EXPECT_EQ(nLoads, CoreModuleCount(ZEP_UC_DETACHES));
}

TEST(CorePluginScope, HoldsNothingForANullPlugin)
{
    // Neither the constructor nor the destructor of the scope object may call through the null
    // pointer.
    CAutoCoreSupportT<CAppCorePlugin> support(nullptr);
    EXPECT_EQ(nullptr, support.m_pT);
}

// ---- The tables by index ------------------------------------------------------------

namespace {

// Marks to compare, not addresses to read. They are wider than 32 bits, so a pointer cut to an int
// on its way would no longer match.
IConfigManager* const kManagerMark = reinterpret_cast<IConfigManager*>(static_cast<uintptr_t>(0x1234567890ull));
void* const kCoreMark = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFEDCBA9876ull));
const DEVMODEW* const kDevModeMark = reinterpret_cast<const DEVMODEW*>(static_cast<uintptr_t>(0x7777700000ull));

// Notes which override a slot reaches. The tests call the slots by index from C and compare the
// names in order, so two swapped functions or a lost argument change the list.
class RecordingPlugin : public ICorePlugin
{
public:
    std::vector<std::string> m_calls;
    // Lost arguments change the recorded name, so one comparison of the list checks both the slot
    // and its parameters.
    void Record(const char* pszName, bool bArgumentsArrived = true)
    {
        m_calls.push_back(bArgumentsArrived ? std::string(pszName) : std::string(pszName) + " (arguments lost)");
    }

    void AttachCore(IConfigManager** ppManager, void* pCore) override
    {
        // The pointer is checked before it is read, so a null in its place is recorded as lost
        // rather than followed.
        Record("AttachCore", ppManager != nullptr && *ppManager == kManagerMark && pCore == kCoreMark);
    }
    IDevMode* CreateDevMode(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned char bFromRegistry) override
    {
        // The value 0xA5 arrives only if the parameter is passed as a whole byte; a bool would
        // turn it into 1.
        Record("CreateDevMode", pConfigurator == reinterpret_cast<IConfigurator*>(kCoreMark) && pdm == kDevModeMark &&
                                    bFromRegistry == 0xA5);
        return nullptr;
    }
    bool ReleaseDevMode(IDevMode** ppDevMode) override
    {
        Record("ReleaseDevMode", ppDevMode == reinterpret_cast<IDevMode**>(kCoreMark));
        return false;
    }
    IAllocator* GetAllocator() override { Record("GetAllocator"); return nullptr; }
    bool Reserved4() override { Record("Reserved4"); return false; }
    bool Reserved5() override { Record("Reserved5"); return false; }
    UINT_PTR Reserved6() override { Record("Reserved6"); return 0; }
    void Reserved7() override { Record("Reserved7"); }
    bool IsValid() override { Record("IsValid"); return false; }
    UINT_PTR Reserved9() override { Record("Reserved9"); return 0; }
    void Reserved10() override { Record("Reserved10"); }
    // Deletes nothing, so a recorder on the stack can have its destructor slot called.
    void* DeleteThis(unsigned int nFlags) override
    {
        // Flags with both the highest and the lowest bit set show that all 32 bits arrive.
        Record("~ICorePlugin", nFlags == 0x80000001u);
        return this;
    }
};

class RecordingManager : public IConfigManager
{
public:
    std::vector<std::string> m_calls;
    IConfigurator* GetLiteConfigurator() override
    {
        m_calls.push_back("GetLiteConfigurator");
        return nullptr;
    }
    IConfigurator* GetConfigurator(HANDLE hPrinter, const wchar_t* pszName) override
    {
        // The name is compared by content, and only after the null check that wcscmp needs.
        bool bArrived = hPrinter == kCoreMark && pszName != nullptr && wcscmp(pszName, L"Name") == 0;
        m_calls.push_back(bArrived ? "GetConfigurator" : "GetConfigurator (arguments lost)");
        return nullptr;
    }
    void* DeleteThis(unsigned int nFlags) override
    {
        m_calls.push_back(nFlags == 0x80000001u ? "~IConfigManager" : "~IConfigManager (arguments lost)");
        return this;
    }
};

// Count and element size are larger than 32 bits and differ from each other, so a cut or a swap of
// the two shows.
class RecordingAllocator : public IAllocator
{
public:
    std::vector<std::string> m_calls;
    void* Alloc(size_t nCount, size_t cbElement) override
    {
        m_calls.push_back(nCount == 0x500000003ull && cbElement == 0x700000008ull ? "Alloc" : "Alloc (arguments lost)");
        return nullptr;
    }
    void* Realloc(void* pBlock, size_t nCount, size_t cbElement) override
    {
        m_calls.push_back(pBlock == kCoreMark && nCount == 0x500000003ull && cbElement == 0x700000008ull
                              ? "Realloc"
                              : "Realloc (arguments lost)");
        return nullptr;
    }
    void Free(void* pBlock) override { m_calls.push_back(pBlock == kCoreMark ? "Free" : "Free (arguments lost)"); }
};

} // namespace

TEST(CorePluginTable, SlotsHoldTheirOperations)
{
    RecordingPlugin plugin;
    void* o = static_cast<ICorePlugin*>(&plugin);
    // AttachCore takes the address of this variable, so the mark is stored in it for the recorder
    // to read back.
    void* pManagerOut = kManagerMark;
    ZepPluginAttachCore(o, &pManagerOut, kCoreMark);
    ZepPluginCreateDevMode(o, kCoreMark, kDevModeMark, 0xA5);
    ZepPluginReleaseDevMode(o, reinterpret_cast<void**>(kCoreMark));
    ZepPluginGetAllocator(o);
    ZepPluginReservedBool(o, 4);
    ZepPluginReservedBool(o, 5);
    ZepPluginReservedWord(o, 6);
    ZepPluginReservedVoid(o, 7);
    ZepPluginIsValid(o);
    ZepPluginReservedWord(o, 9);
    ZepPluginReservedVoid(o, 10);
    ZepPluginDestroy(o, 0x80000001u);
    // The twelve names stand in slot order, 0 to 11. The reserved ones are called in their place
    // between the others.
    const std::vector<std::string> expected = {
        "AttachCore", "CreateDevMode", "ReleaseDevMode", "GetAllocator", "Reserved4", "Reserved5",
        "Reserved6",  "Reserved7",     "IsValid",        "Reserved9",    "Reserved10", "~ICorePlugin",
    };
    EXPECT_EQ(expected, plugin.m_calls);

    RecordingManager manager;
    void* m = static_cast<IConfigManager*>(&manager);
    ZepManagerGetLiteConfigurator(m);
    ZepManagerGetConfigurator(m, kCoreMark, L"Name");
    ZepManagerDestroy(m, 0x80000001u);
    EXPECT_EQ((std::vector<std::string>{ "GetLiteConfigurator", "GetConfigurator", "~IConfigManager" }),
              manager.m_calls);

    RecordingAllocator allocator;
    void* a = static_cast<IAllocator*>(&allocator);
    ZepAllocatorAlloc(a, 0x500000003ull, 0x700000008ull);
    ZepAllocatorRealloc(a, kCoreMark, 0x500000003ull, 0x700000008ull);
    ZepAllocatorFree(a, kCoreMark);
    EXPECT_EQ((std::vector<std::string>{ "Alloc", "Realloc", "Free" }), allocator.m_calls);
}

TEST(CorePluginTable, RealPluginAnswersByIndex)
{
    // Types 0 to 2 have a manager and 3 has none, which decides several of the answers below.
    for (unsigned int nType : { 0u, 1u, 2u, 3u }) {
        // Made with new because the destructor slot deletes it at the end of each turn.
        CAppCorePlugin* pPlugin = new CAppCorePlugin(L"C:\\zep-no-such-folder\\zn", nType);
        void* o = static_cast<ICorePlugin*>(pPlugin);
        SCOPED_TRACE(nType);

        void* pManagerOut = kManagerMark;
        ZepPluginAttachCore(o, &pManagerOut, kCoreMark);
        EXPECT_EQ(pPlugin->m_pHolder->m_pManager, pManagerOut);
        EXPECT_EQ(nType <= 2, pManagerOut != nullptr);
        EXPECT_EQ(kCoreMark, pPlugin->m_pCore);
        // A null place for the manager is skipped, and the core object is still taken; it replaces
        // the one from the call before.
        ZepPluginAttachCore(o, nullptr, kManagerMark);
        EXPECT_EQ(static_cast<void*>(kManagerMark), pPlugin->m_pCore);

        // The objects of the three driver types are tested with their classes.
        if (nType > 2) {
            // For type 3 the mark passed as the configurator is not followed, since nothing is
            // made.
            EXPECT_EQ(nullptr, ZepPluginCreateDevMode(o, kCoreMark, nullptr, 1));
        }

        // A null address is refused, while an address holding null counts as released.
        EXPECT_EQ(0, ZepPluginReleaseDevMode(o, nullptr));
        void* pNone = nullptr;
        EXPECT_EQ(1, ZepPluginReleaseDevMode(o, &pNone));
        // Lives on the stack: its release slot only counts, so a release with the delete flag does
        // it no harm.
        ZepDevModeDouble devMode;
        ZepDevModeDoubleInit(&devMode);
        void* pDevMode = &devMode;
        EXPECT_EQ(1, ZepPluginReleaseDevMode(o, &pDevMode));
        EXPECT_EQ(nullptr, pDevMode);
        // Type 3 also answers true and clears the pointer, but does not call the object.
        EXPECT_EQ(nType <= 2 ? 1 : 0, devMode.nReleaseCalls);
        if (nType <= 2) {
            EXPECT_EQ(1u, devMode.nReleaseFlags);
        }
        // A release through an index other than the last would be counted here.
        EXPECT_EQ(0, devMode.nOtherCalls);

        EXPECT_EQ(static_cast<void*>(pPlugin->m_pAllocator), ZepPluginGetAllocator(o));
        EXPECT_EQ(0, ZepPluginReservedBool(o, 4));
        EXPECT_EQ(0, ZepPluginReservedBool(o, 5));
        EXPECT_EQ(0u, ZepPluginReservedWord(o, 6));
        ZepPluginReservedVoid(o, 7);
        EXPECT_EQ(0, ZepPluginIsValid(o));   // attached, but no module loaded
        EXPECT_EQ(0u, ZepPluginReservedWord(o, 9));
        ZepPluginReservedVoid(o, 10);
        // The slot returns the object's address as it was; the plug-in itself is gone after this
        // call.
        EXPECT_EQ(o, ZepPluginDestroy(o, 1));
    }
}

TEST(CorePluginTable, RealManagerAnswersByIndex)
{
    CConfigManagerHolder holder(0, L"C:\\zep-no-such-folder\\zm");
    void* m = holder.m_pManager;
    ASSERT_NE(nullptr, m);
    void* pLite = ZepManagerGetLiteConfigurator(m);
    // The cast to IConfigurator gives the address the slot returns, which may differ from that of
    // the class.
    EXPECT_EQ(static_cast<IConfigurator*>(static_cast<CInterfaceConfigManager*>(holder.m_pManager)->m_pLite), pLite);
    ZepSlotContext context = {};
    EXPECT_EQ(L"C:\\zep-no-such-folder\\zm",
              Text(reinterpret_cast<const wchar_t*>(
                  ZepCallConfiguratorSlot(pLite, ZepConfiguratorSlotOf("GetBasePath"), &context, 0))));

    const std::wstring name = UniqueName(L"ZepManager Printer ");
    // The manager only looks up. The same question succeeds once the holder has added the printer.
    EXPECT_EQ(nullptr, ZepManagerGetConfigurator(m, nullptr, name.c_str()));
    IConfigurator* pMade = holder.AddConfigurator(name.c_str());
    ASSERT_NE(nullptr, pMade);
    EXPECT_EQ(static_cast<void*>(pMade), ZepManagerGetConfigurator(m, nullptr, name.c_str()));
    EXPECT_EQ(m, ZepManagerDestroy(m, 1));
    // The manager was deleted through its slot, so the pointer is cleared before the holder's
    // destructor can delete it again.
    holder.m_pManager = nullptr;
}

TEST(CorePluginAllocator, AllocatesZeroFilledAndRefusesOverflow)
{
    CCoreAllocator allocator;
    void* a = static_cast<IAllocator*>(&allocator);
    unsigned char* p = static_cast<unsigned char*>(ZepAllocatorAlloc(a, 3, 8));
    ASSERT_NE(nullptr, p);
    // 3 elements of 8 bytes make 24, and all of them have to be zero.
    EXPECT_TRUE(std::all_of(p, p + 24, [](unsigned char b) { return b == 0; }));
    ZepAllocatorFree(a, p);
    // 2^63 elements of two bytes wrap to a size of 0.
    EXPECT_EQ(nullptr, ZepAllocatorAlloc(a, SIZE_MAX / 2 + 1, 2));
    // This product wraps to 1, so an allocator that multiplied without checking would return a
    // block of one byte.
    EXPECT_EQ(nullptr, ZepAllocatorAlloc(a, SIZE_MAX, SIZE_MAX));
    // Freeing null has to be accepted, as free() does.
    ZepAllocatorFree(a, nullptr);
}

TEST(CorePluginAllocator, GrowthZeroFillsAndFailureKeepsTheBlock)
{
    CCoreAllocator allocator;
    void* a = static_cast<IAllocator*>(&allocator);
    unsigned char* p = static_cast<unsigned char*>(ZepAllocatorAlloc(a, 8, 8));
    ASSERT_NE(nullptr, p);
    // Fills all 64 bytes, 8 times 8, so that bytes cleared later stand out from old ones.
    memset(p, 0xEE, 64);
    // Shrunk in place and grown again, the old bytes beyond the short size are still
    // there unless the growth clears them.
    p = static_cast<unsigned char*>(ZepAllocatorRealloc(a, p, 2, 8));
    ASSERT_NE(nullptr, p);
    // Grows from 16 to 64 bytes. The first 16 must be kept, and the 48 after them must read zero
    // whatever the block held before.
    p = static_cast<unsigned char*>(ZepAllocatorRealloc(a, p, 8, 8));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(std::all_of(p, p + 16, [](unsigned char b) { return b == 0xEE; }));
    EXPECT_TRUE(std::all_of(p + 16, p + 64, [](unsigned char b) { return b == 0; }));

    EXPECT_EQ(nullptr, ZepAllocatorRealloc(a, p, SIZE_MAX / 2, 1));       // no such memory
    EXPECT_EQ(nullptr, ZepAllocatorRealloc(a, p, SIZE_MAX / 2 + 1, 2));   // overflow
    // Both failed calls left the old block valid and unchanged, so the caller still owns it.
    EXPECT_TRUE(std::all_of(p, p + 16, [](unsigned char b) { return b == 0xEE; }));
    // A zero size keeps a block rather than freeing it behind a failure answer.
    unsigned char* pEmpty = static_cast<unsigned char*>(ZepAllocatorRealloc(a, p, 0, 8));
    ASSERT_NE(nullptr, pEmpty);
    // The call succeeded, so p no longer belongs to the test; pEmpty is the block to free, even at
    // a size of zero.
    ZepAllocatorFree(a, pEmpty);

    // With a null block Realloc acts like Alloc: 5 times 4 gives 20 zeroed bytes.
    unsigned char* pNew = static_cast<unsigned char*>(ZepAllocatorRealloc(a, nullptr, 5, 4));
    ASSERT_NE(nullptr, pNew);
    EXPECT_TRUE(std::all_of(pNew, pNew + 20, [](unsigned char b) { return b == 0; }));
    ZepAllocatorFree(a, pNew);
}

// The plug-in's allocator serves the library's own lists the same way.
TEST(CorePluginAllocator, ServesAList)
{
    // Declared before the list, so it is still there when the list gives back its memory.
    CCoreAllocator allocator;
    CSimpleArrayEx<int> list(&allocator);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Add(i * 3));
    EXPECT_EQ(100, list.GetSize());
    EXPECT_EQ(297, list[99]);
    // Room for 128 elements after 100 additions: the capacity runs ahead of the size, so the list
    // does not go to the allocator for each element.
    EXPECT_EQ(128, list.GetAllocSize());
}
