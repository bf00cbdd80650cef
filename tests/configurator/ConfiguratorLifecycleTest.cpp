/*
 * Takes configurators from AddRef to the last Release and checks what each step leaves behind: the
 * COM join, five documents and a localizer, the choice of model, configuration and language files,
 * the capability cache and the log. The tests write small XML files, printer data and user
 * registry values, then call AddRef and read the configurator's members. Where COM matters the
 * work runs on a new thread, because apartment membership belongs to the thread. Creation
 * functions are swapped through global pointers that must be put back. Even an AddRef that fails
 * needs its Release.
 */
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "foundation/DomParser.h"
#include "foundation/Localizer.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <regex>
#include <thread>

namespace {

// A configurator whose last Release ran, or that never got as far: no document, no localizer.
void ExpectNoDocuments(const CConfigurator& config)
{
    // The capabilities are not looked at here, because they outlive the last Release.
    EXPECT_EQ(nullptr, config.m_pModelDoc);
    EXPECT_EQ(nullptr, config.m_pConfigDoc);
    EXPECT_EQ(nullptr, config.m_pPagesDoc);
    EXPECT_EQ(nullptr, config.m_pFeatureDoc);
    EXPECT_EQ(nullptr, config.m_pExportDoc);
    EXPECT_EQ(nullptr, config.m_pLocalizer);
}

// The order matters: CapabilityIds gives "Duplex,ColorMode" when this model has been read.
const char kModelXml[] = "<Model><Capabilities><Capability ID='Duplex' VALUE='0'/>"
                         "<Capability ID='ColorMode' VALUE='1'/></Capabilities></Model>";

// A model with a single capability, so that the id found afterwards tells which of several files
// was read.
std::string ModelOf(const char* id)
{
    return std::string("<Model><Capabilities><Capability ID='") + id + "' VALUE='1'/></Capabilities></Model>";
}

// A configuration that gives no value and only locks a capability. Applied over a model, it leaves
// a mark that IsLocked can see.
std::string LockOf(const char* id)
{
    return std::string("<Model><Capabilities><Capability ID='") + id + "' LOCK='TRUE'/></Capabilities></Model>";
}

// Runs the body on a thread of its own, which starts outside COM.
void OnNewThread(const std::function<void()>& body)
{
    // Joined before returning, so the body may capture the caller's locals by reference. A failing
    // ASSERT inside the body leaves only the body, and the calling test goes on.
    std::thread t(body);
    t.join();
}

// A capability that is missing counts as not locked.
bool IsLocked(CConfigurator& config, const wchar_t* id)
{
    CCapability* p = config.GetCapability(id);
    return p != nullptr && p->GetParamValue(CString(L"LOCK")) == L"TRUE";
}

// A package for an installed test printer.
class PrinterPackage : public ::testing::Test
{
protected:
    PrinterPackage() : m_data(m_printer.Name())
    {
        m_package.Write(L"c.xml", kModelXml);
    }

    // Every call makes a new configurator for the same printer, without a reference yet. The test
    // calls AddRef and Release itself.
    std::unique_ptr<CConfigurator> NewConfigurator() { return m_package.NewConfigurator(m_printer.Name()); }
    std::string Cache() { return m_package.CacheValue(m_printer.Name()); }
    // Without the stored value the next configurator has to read the model. A value that is
    // already absent is no error here.
    void DropCache()
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer.Name()).c_str(), L"Capabilities");
    }

    // Must stay the first member: members are built in the order of declaration, and m_data takes
    // its name from this one.
    TestPrinter m_printer;
    PrinterData m_data;
    PackageFixture m_package;
};

// Counts from 1: with the value 3 the first two creations succeed and the third fails.
// g_nCreations has to be set to 0 before each use.
int g_nFailAt = 0;
int g_nCreations = 0;
// The chosen creation fails without touching the document; all others are real ones.
bool FailingCreation(CDomParser* pDocument)
{
    if (++g_nCreations == g_nFailAt)
        return false;
    return pDocument->CreateDocument();
}

} // namespace

// After the last Release the capabilities stay in memory, and the next AddRef decides whether they
// still fit. A new language, capability suffix or configuration identifier makes it read the model
// again; otherwise the same objects are kept.
TEST_F(PrinterPackage, WhatMakesTheCapabilitiesBeReadAgain)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // The printer's ConfigFile value is looked at only when the package has this module.
    m_package.Write(L"A.DLL", "MZ");
    m_package.Write(L"en.xml", "<Translation/>");
    m_package.Write(L"fn.xml", "<Translation/>");
    // The suffix picks the model: "x" leads to xc.xml with Duplex, "y" to yc.xml with Quality, so
    // the ids show which one was read.
    WriteFileBytes(m_package.m_dir.File(L"xc.xml"), ModelOf("Duplex"));
    WriteFileBytes(m_package.m_dir.File(L"yc.xml"), ModelOf("Quality"));

    // The expected cache header is made of the suffix, the language and a 1. The identifier is not
    // in it: in the last case the header is the same as before the change, so only the identifier
    // can have caused the reading.
    const struct
    {
        const char* what;
        std::function<void()> change;
        const wchar_t* ids;   // null: the array is the one read before
        std::string cacheHeader;
    } cases[] = {
        { "nothing changed", [] {}, nullptr, CacheHeader(L"x", L"EN", 1) },
        { "language", [&] { m_package.SetLanguage(L"FN"); }, L"Duplex", CacheHeader(L"x", L"FN", 1) },
        { "capability suffix", [&] { m_data.SetText(L"ConfigFile", L"y"); }, L"Quality",
          CacheHeader(L"y", L"EN", 1) },
        { "configuration identifier", [&] { m_data.SetText(L"ZEPConfigName", L"cfg2"); }, L"Duplex",
          CacheHeader(L"x", L"EN", 1) },
    };
    for (const auto& c : cases) {
        // Each round starts from EN, "x" and "cfg1", because the case before has changed one of
        // them.
        m_package.SetLanguage(L"EN");
        ASSERT_TRUE(m_data.SetText(L"ConfigFile", L"x"));
        ASSERT_TRUE(m_data.SetText(L"ZEPConfigName", L"cfg1"));
        DropCache();
        // A first configurator builds the cache; the one under test starts from it.
        {
            auto first = NewConfigurator();
            ASSERT_TRUE(first->AddRef());
            first->Release();
        }
        auto config = NewConfigurator();
        ASSERT_TRUE(config->AddRef());
        // The model document exists but was not loaded: the capabilities came from the cache that
        // the first configurator wrote.
        EXPECT_FALSE(config->m_pModelDoc->m_bLoaded) << c.what;
        ASSERT_EQ(1, config->m_aCapabilities.GetSize());
        // Kept only to compare addresses. After a new reading the object may be gone, so it must
        // not be dereferenced.
        CCapability* pBefore = config->m_aCapabilities[0];
        config->Release();

        // A cache that would still be taken if it were read.
        std::string marker = CacheHeader(L"x", L"EN", 1) + BareCapabilityRecord(L"Marker");
        // The header fits the starting state, so a configurator that read the cache would end up
        // with "Marker". Neither outcome below shows that id.
        m_package.SetCacheValue(m_printer.Name(), marker);
        c.change();
        ASSERT_TRUE(config->AddRef());
        EXPECT_TRUE(config->IsDataPrepared());
        if (c.ids == nullptr) {
            ASSERT_EQ(1, config->m_aCapabilities.GetSize());
            // The same address means that the array was not even refilled from the cache, which by
            // now holds something else.
            EXPECT_EQ(pBefore, config->m_aCapabilities[0]) << c.what;
            EXPECT_FALSE(config->m_pModelDoc->m_bLoaded) << c.what;
            EXPECT_EQ(marker, Cache()) << c.what;
        } else {
            EXPECT_EQ(std::wstring(c.ids), CapabilityIds(*config)) << c.what;
            EXPECT_TRUE(config->m_pModelDoc->m_bLoaded) << c.what;
            // Only the start of the value is compared, because the capability records follow the
            // header.
            EXPECT_EQ(c.cacheHeader, Cache().substr(0, c.cacheHeader.size())) << c.what;
        }
        config->Release();
    }
    // The last case left the user's copy of the identifier in step with the printer.
    EXPECT_EQ(L"cfg2", m_package.UserText(m_package.PrinterKey(m_printer.Name()), L"ZEPConfigName"));
}

// The localizer goes with the last Release. The next AddRef makes one anew and has to give it the
// file of the language that holds by then.
TEST_F(PrinterPackage, LanguageChangeGivesTheLocalizerItsFile)
{
    m_package.Write(L"fn.xml", "<Translation/>");
    auto config = NewConfigurator();
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(m_package.File(L"en.xml"), config->m_pLocalizer->m_document.m_strPath.GetString());
    config->Release();
    m_package.SetLanguage(L"FN");
    // Started after the first AddRef, so the language line can come only from the second.
    LogCapture capture;
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(m_package.File(L"fn.xml"), config->m_pLocalizer->m_document.m_strPath.GetString());
    auto lines = capture.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& l) {
        return l.find(L"=== Function CConfigurator::AddRef : this: 0x") != std::wstring::npos &&
               l.find(L"LANG: fn - Needs to reset capabilities!") != std::wstring::npos;
    }));
    config->Release();
}

// The printer's identifier is compared with the user's stored copy. When they differ, the cache is
// dropped and the copy brought up to date.
TEST_F(PrinterPackage, NewConfigurationIdentifierThrowsTheUsersCacheAway)
{
    ASSERT_TRUE(m_data.SetText(L"ZEPConfigName", L"cfg1"));
    // RegSetKeyValueW below takes its size in bytes: four letters and the terminator are 5
    // characters, 10 bytes.
    std::wstring key = m_package.PrinterKey(m_printer.Name());
    // The user's copy is older than the printer's identifier; its cache with it.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"ZEPConfigName", REG_SZ, L"cfg0", 10);
    // Suffix and language in this header are the right ones, so only the differing identifier can
    // cause the cache to be refused.
    m_package.SetCacheValue(m_printer.Name(), CacheHeader(L"", L"EN", 1) + BareCapabilityRecord(L"Marker"));
    {
        auto config = NewConfigurator();
        ASSERT_TRUE(config->AddRef());
        // Had the old cache been used, the list would be "Marker".
        EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
        EXPECT_EQ(L"cfg1", std::wstring(config->m_strConfigName));
        config->Release();
    }
    EXPECT_EQ(L"cfg1", m_package.UserText(key, L"ZEPConfigName"));
    // A second configurator finds the copies equal and keeps the new cache.
    m_package.Remove(L"c.xml");
    // The model file has just been removed, so the two capabilities found below can have come only
    // from the cache.
    auto config = NewConfigurator();
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
    config->Release();
}

// The package's file locks ColorMode and the printer's text locks Duplex, so the lock that is
// found tells which source was applied. Non-empty text in the printer wins; without it the
// package's file is used.
TEST_F(PrinterPackage, SourceOfTheConfigurationDocument)
{
    m_package.Write(L"cf.xml", LockOf("ColorMode"));
    const std::string stored = LockOf("Duplex");
    // Widening byte by byte is enough, because the text is plain ASCII.
    const std::wstring storedText(stored.begin(), stored.end());
    const struct
    {
        const char* what;
        std::function<void()> set;
        unsigned dwFlags;
        bool bDuplex;   // the printer's configuration was applied
        bool bColor;    // the package's file was applied
    } cases[] = {
        // The printer is new: it has no value yet.
        { "no stored text", [] {}, 0, false, true },
        { "stored text", [&] { m_data.SetText(L"ZEPConfig", storedText); }, 0, true, false },
        { "stored without terminator", [&] { m_data.SetUnterminated(L"ZEPConfig", storedText); }, 0, true, false },
        { "empty stored text", [&] { m_data.SetText(L"ZEPConfig", L""); }, 0, false, true },
        // A document type declaration is refused: the stored text still wins, but gives nothing.
        { "stored text with a DTD",
          [&] { m_data.SetText(L"ZEPConfig", L"<!DOCTYPE Model [<!ENTITY e 'TRUE'>]>" + storedText); }, 0, false,
          false },
        // No installed printer stands behind the name: the one bearing it is not asked.
        { "pre-configuration", [&] { m_data.SetText(L"ZEPConfig", storedText); }, 1, false, true },
    };
    for (const auto& c : cases) {
        // Printer data stays from one case to the next. The case without stored text therefore has
        // to come first, and each later one sets its own value.
        c.set();
        // Makes each case build its capabilities from the model instead of taking what the case
        // before had cached.
        DropCache();
        auto config = NewConfigurator();
        // Has to come before AddRef, which is where the printer would be asked.
        config->SetConfigFlags(c.dwFlags);
        ASSERT_TRUE(config->AddRef()) << c.what;
        EXPECT_EQ(c.bDuplex, IsLocked(*config, L"Duplex")) << c.what;
        EXPECT_EQ(c.bColor, IsLocked(*config, L"ColorMode")) << c.what;
        config->Release();
    }
}

// The printer's ConfigFile value is lower-cased and put before "c.xml" to name the model. A value
// that is empty, not a plain name, or without a matching file falls back to the package's own
// suffix and model.
TEST_F(PrinterPackage, CapabilityFileFromThePrintersSuffix)
{
    std::wstring folder = m_package.m_dir.Path();
    WriteFileBytes(folder + L"xc.xml", ModelOf("Duplex"));
    WriteFileBytes(folder + L"x2c.xml", ModelOf("Duplex"));
    // This file and the one in the sub folder exist although their suffixes must be refused.
    // Otherwise the fallback could be put down to a missing file.
    WriteFileBytes(folder + L"x.yc.xml", ModelOf("Duplex"));
    CreateDirectoryW((folder + L"sub").c_str(), nullptr);
    WriteFileBytes(folder + L"sub\\xc.xml", ModelOf("Duplex"));
    std::wstring oem = m_package.m_oem;
    // For example, "X2" gives the suffix "x2" and the file x2c.xml, while "missing" gives the
    // package's m_oem and its c.xml because there is no missingc.xml.
    const struct
    {
        const wchar_t* configFile;   // null: no value
        bool bADll;
        std::wstring suffix;
        std::wstring modelFile;
    } cases[] = {
        // The printer is new: it has no value yet.
        { nullptr, true, oem, m_package.File(L"c.xml") },
        { L"x", true, L"x", folder + L"xc.xml" },
        { L"X2", true, L"x2", folder + L"x2c.xml" },
        { L"missing", true, oem, m_package.File(L"c.xml") },
        { L"", true, oem, m_package.File(L"c.xml") },
        // Only a plain name becomes part of a file name.
        { L"x.y", true, oem, m_package.File(L"c.xml") },
        { L"sub\\x", true, oem, m_package.File(L"c.xml") },
        { L"..\\x", true, oem, m_package.File(L"c.xml") },
        { L"x y", true, oem, m_package.File(L"c.xml") },
        // Without the A module the printer's value plays no part.
        { L"x", false, L"", m_package.File(L"c.xml") },
    };
    for (const auto& c : cases) {
        // A null leaves the printer untouched, which means "no value" only while no earlier case
        // has stored one.
        if (c.configFile != nullptr) {
            ASSERT_TRUE(m_data.SetText(L"ConfigFile", c.configFile));
        }
        if (c.bADll)
            m_package.Write(L"A.DLL", "MZ");
        else
            m_package.Remove(L"A.DLL");
        auto config = NewConfigurator();
        ASSERT_TRUE(config->AddRef());
        std::string what = c.configFile != nullptr ? WideToUtf8(c.configFile) : "(none)";
        EXPECT_EQ(c.suffix, std::wstring(config->GetCapSuffix())) << what;
        // The chosen path has to reach both the configurator's own member and the document that
        // loads it.
        EXPECT_EQ(c.modelFile, config->m_capFile2.GetString()) << what;
        EXPECT_EQ(c.modelFile, config->m_pModelDoc->m_strPath.GetString()) << what;
        config->Release();
    }
}

// Each of the three printer values would leave a trace if it were read: ConfigFile would bring
// Quality, ZEPConfigName would fill m_strConfigName, and SCRIPT_PATH would move the language file
// to the scripts folder.
TEST_F(PrinterPackage, PreConfigurationReadsNoPrinterData)
{
    m_package.Write(L"A.DLL", "MZ");
    WriteFileBytes(m_package.m_dir.File(L"xc.xml"), ModelOf("Quality"));
    m_data.SetText(L"ConfigFile", L"x");
    m_data.SetText(L"ZEPConfigName", L"cfg1");
    m_data.SetNumber(L"SCRIPT_PATH", 1);
    std::wstring scripts = CommonAppData() + L"\\Vorlund\\PrinterScripts\\";
    AppDataFolders folders;
    SHCreateDirectoryExW(nullptr, scripts.c_str(), nullptr);
    std::wstring scriptsFile = scripts + m_package.m_oem + L"en.xml";
    WriteFileBytes(scriptsFile, "<Translation/>");

    auto config = NewConfigurator();
    // With this flag set before AddRef, the installed printer's values are not read even though
    // its name is known.
    config->SetConfigFlags(1);
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(m_package.m_oem, std::wstring(config->GetCapSuffix()));
    EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
    EXPECT_TRUE(config->m_strConfigName.IsEmpty());
    EXPECT_EQ(m_package.File(L"en.xml"), config->m_strLangFile.GetString());
    config->Release();
    // Nothing was read from the printer, so nothing was copied to the user's key either.
    EXPECT_EQ(L"(none)", m_package.UserText(m_package.PrinterKey(m_printer.Name()), L"ZEPConfigName"));
    DeleteFileW(scriptsFile.c_str());
}

// With SCRIPT_PATH set to 1 the scripts folder is tried first for the user's language, then for
// English. Only then does the package's own file hold.
TEST_F(PrinterPackage, LanguageFileFromTheScriptsFolder)
{
    AppDataFolders folders;
    std::wstring scripts = CommonAppData() + L"\\Vorlund\\PrinterScripts\\";
    SHCreateDirectoryExW(nullptr, scripts.c_str(), nullptr);
    std::wstring localized = scripts + m_package.m_oem + L"fn.xml";
    std::wstring english = scripts + m_package.m_oem + L"en.xml";
    std::wstring own = m_package.File(L"fn.xml");
    m_package.SetLanguage(L"FN");
    m_package.Write(L"fn.xml", "<Translation/>");
    // In the "English only" case the English file of the scripts folder wins even though the
    // package has one in the user's language.
    const struct
    {
        const char* what;
        int nScriptPath;   // -1: no value
        bool bLocalized;
        bool bEnglish;
        std::wstring expected;
    } cases[] = {
        // The printer is new: it has no value yet.
        { "no value", -1, true, true, own },
        { "both there", 1, true, true, localized },
        { "English only", 1, false, true, english },
        { "neither: the package's file stays", 1, false, false, own },
        { "switched off", 0, true, true, own },
    };
    for (const auto& c : cases) {
        if (c.nScriptPath >= 0) {
            ASSERT_TRUE(m_data.SetNumber(L"SCRIPT_PATH", static_cast<DWORD>(c.nScriptPath)));
        }
        // Both files are removed first, so that each case finds exactly those it asks for and none
        // left by the case before.
        DeleteFileW(localized.c_str());
        DeleteFileW(english.c_str());
        if (c.bLocalized)
            WriteFileBytes(localized, "<Translation/>");
        if (c.bEnglish)
            WriteFileBytes(english, "<Translation/>");
        auto config = NewConfigurator();
        ASSERT_TRUE(config->AddRef());
        EXPECT_EQ(c.expected, config->m_strLangFile.GetString()) << c.what;
        // The localizer has to be given the same file that the configurator chose.
        EXPECT_EQ(c.expected, config->m_pLocalizer->m_document.m_strPath.GetString()) << c.what;
        config->Release();
    }
    DeleteFileW(localized.c_str());
    DeleteFileW(english.c_str());
}

// The first AddRef joins COM and makes the documents, the second only counts up and refreshes the
// printer's text. Everything is given up by the Release that brings the count back to 0.
TEST_F(PrinterPackage, TwoReferencesShareOneSetOfDocuments)
{
    m_data.SetText(L"ZEPConfig", L"<Model/>");
    OnNewThread([&] {
        auto config = NewConfigurator();
        ASSERT_TRUE(config->AddRef());
        // A new thread is outside COM, so the join made by AddRef is its first and answers S_OK.
        EXPECT_EQ(S_OK, config->m_hrCoInit);
        CDomParser* pModel = config->m_pModelDoc;
        CLocalizer* pLocalizer = config->m_pLocalizer;
        EXPECT_EQ(L"<Model/>", std::wstring(config->m_pConfigDoc->m_strXml));
        // The printer's configuration text is read again by every AddRef.
        m_data.SetText(L"ZEPConfig", L"<Model><Capabilities/></Model>");
        ASSERT_TRUE(config->AddRef());
        EXPECT_EQ(2u, config->m_nLockCount);
        EXPECT_EQ(pModel, config->m_pModelDoc);
        EXPECT_EQ(pLocalizer, config->m_pLocalizer);
        // The text is new but sits in the same set of documents, whose addresses have not changed.
        EXPECT_EQ(L"<Model><Capabilities/></Model>", std::wstring(config->m_pConfigDoc->m_strXml));
        config->Release();
        // One reference is left, so the first Release must not take anything away.
        EXPECT_EQ(pModel, config->m_pModelDoc);
        EXPECT_TRUE(config->IsInitialized());
        config->Release();
        ExpectNoDocuments(*config);
        EXPECT_FALSE(config->IsInitialized());
        // E_FAIL is the value that stands for "no join to undo".
        EXPECT_EQ(E_FAIL, config->m_hrCoInit);
        // The capabilities outlive the references.
        EXPECT_TRUE(config->IsDataPrepared());
        EXPECT_EQ(2, config->m_aCapabilities.GetSize());
        // COM was left once: the thread can join the other apartment now.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // Undoes the join made by the check just above.
        CoUninitialize();
    });
}

// The configurator asks for the multithreaded apartment. COM refuses that on a thread that already
// has a single-threaded one, and AddRef has to carry on with what is there.
TEST(ConfiguratorCom, ThreadInASingleThreadedApartmentKeepsIt)
{
    PackageFixture package;
    package.Write(L"c.xml", kModelXml);
    OnNewThread([&] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
        EXPECT_TRUE(config->AddRef());
        EXPECT_EQ(RPC_E_CHANGED_MODE, config->m_hrCoInit);
        EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
        // The refused join added nothing to COM's count, so this Release must not leave COM. Doing
        // so would end the thread's own apartment.
        config->Release();
        EXPECT_EQ(E_FAIL, config->m_hrCoInit);
        // The thread's own apartment is still there, entered exactly once.
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // Two calls for two joins: the check just above and the thread's own at the start.
        CoUninitialize();
        CoUninitialize();
        // Only a thread that has left its apartment completely can enter the other kind, so S_OK
        // shows that the joins and leaves balance.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
    });
}

TEST(ConfiguratorCom, FailedAddRefLeavesNothingBehind)
{
    PackageFixture package;
    package.Write(L"c.xml", kModelXml);
    // Five documents and the localizer's: each creation in turn fails.
    for (int nFailAt = 1; nFailAt <= 6; ++nFailAt) {
        // A new thread for each round, so that every AddRef starts outside COM.
        OnNewThread([&] {
            auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
            g_nFailAt = nFailAt;
            // The counter is reset before the failing function is put in place, so the count
            // starts with this AddRef.
            g_nCreations = 0;
            g_pfnCreateDomDocument = FailingCreation;
            EXPECT_FALSE(config->AddRef()) << nFailAt;
            // Put back right after the call, because the second AddRef below needs creations that
            // work. The lambda captures nothing and so converts to a plain function pointer.
            g_pfnCreateDomDocument = [](CDomParser* p) { return p->CreateDocument(); };
            // Equal counts show that AddRef stopped at the failure and tried no further document.
            EXPECT_EQ(nFailAt, g_nCreations);
            EXPECT_FALSE(config->IsInitialized());
            EXPECT_FALSE(config->IsDataPrepared());
            EXPECT_EQ(E_FAIL, config->m_hrCoInit);
            ExpectNoDocuments(*config);
            // COM is as it was: the thread can still choose its apartment.
            EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << nFailAt;
            CoUninitialize();
            // The failed AddRef still took its reference; the next one starts afresh.
            EXPECT_EQ(1u, config->m_nLockCount);
            // Gives back the reference of the failed call. Without it the next AddRef would be the
            // second one and not a fresh start.
            config->Release();
            EXPECT_TRUE(config->AddRef());
            EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
            config->Release();
        });
    }
}

// A Release too many, before the first AddRef or after the last reference has gone, leaves the
// count at 0. The AddRef between them still works as a first one.
TEST(ConfiguratorCom, ReleaseWithoutReferenceKeepsTheCount)
{
    PackageFixture package;
    package.Write(L"c.xml", kModelXml);
    auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    config->Release();
    EXPECT_EQ(0u, config->m_nLockCount);
    ASSERT_TRUE(config->AddRef());
    config->Release();
    // This second call has no reference behind it; the one before has already given up the
    // documents.
    config->Release();
    EXPECT_EQ(0u, config->m_nLockCount);
    EXPECT_EQ(nullptr, config->m_pModelDoc);
    EXPECT_FALSE(config->IsInitialized());
}

// The Debug capability of the model sets two switches during AddRef. FILELOG opens the log file
// and DEBUGLOG sets the debug output; letter case does not matter, and "1" does not count as true.
TEST(ConfiguratorLogging, SwitchesFromTheDebugCapability)
{
    PackageFixture package;
    AppDataFolders folders;
    wchar_t folder[kAppDataFolderChars];
    GetPrinterAppDataFolder(folder);
    std::wstring logFile = std::wstring(folder) + package.m_oem + L"ui.log";
    // When the capability is there but DEBUGLOG is missing, the switch is turned off, as in the
    // first case. When there is no Debug capability, it stays as it was. A log that is open
    // already is kept, so the configurator's own file is not made.
    const struct
    {
        const char* debug;   // attributes of the Debug capability; null: none
        bool bOpenBefore;
        bool bFile;
        bool bDebugOutput;   // the switch was set before
    } cases[] = {
        { "FILELOG='TRUE'", false, true, false },
        { "FILELOG='true' DEBUGLOG='True'", false, true, true },
        { "FILELOG='FALSE' DEBUGLOG='TRUE'", false, false, true },
        { "FILELOG='1' DEBUGLOG='0'", false, false, false },
        { nullptr, false, false, true },
        { "FILELOG='TRUE'", true, false, false },
    };
    for (const auto& c : cases) {
        const char* what = c.debug != nullptr ? c.debug : "(no Debug capability)";
        std::string model = "<Model><Capabilities><Capability ID='Duplex' VALUE='0'/>";
        if (c.debug != nullptr)
            model += std::string("<Capability ID='Debug' ") + c.debug + "/>";
        model += "</Capabilities></Model>";
        package.Write(L"c.xml", model);
        std::wstring printer = UniqueName(L"ZepNoPrinter ");
        auto config = package.NewConfigurator(printer);
        // The capture keeps a log open while AddRef runs. In the other cases the log is closed
        // first, so that the configurator has to open its own.
        std::unique_ptr<LogCapture> capture(c.bOpenBefore ? new LogCapture() : nullptr);
        if (!c.bOpenBefore)
            LogCloseFile();
        // Starts as true, so that a configurator turning the output off can be told from one
        // leaving it alone.
        g_bDebugOutput = true;
        ASSERT_TRUE(config->AddRef());
        EXPECT_EQ(c.bDebugOutput, g_bDebugOutput) << what;
        EXPECT_EQ(c.bFile || c.bOpenBefore, LogIsFileOpen()) << what;
        EXPECT_EQ(c.bFile, FileExists(logFile)) << what;
        // The switch is global, so it is set back for what runs after this case.
        g_bDebugOutput = false;
        config->Release();
        capture.reset();
        LogCloseFile();
        DeleteFileW(logFile.c_str());
    }
}

// A call that destroys its first configurator and prepares another (as the
// pre-configuration does) keeps the lines written before in the log file.
TEST(ConfiguratorLogging, ALaterConfiguratorAppendsToTheLog)
{
    PackageFixture package;
    AppDataFolders folders;
    wchar_t folder[kAppDataFolderChars];
    GetPrinterAppDataFolder(folder);
    std::wstring logFile = std::wstring(folder) + package.m_oem + L"ui.log";
    package.Write(L"c.xml", "<Model><Capabilities><Capability ID='Duplex' VALUE='0'/>"
                            "<Capability ID='Debug' FILELOG='TRUE'/></Capabilities></Model>");
    // An open log would be kept, and the first configurator would then not open the file that is
    // looked at here.
    LogCloseFile();
    {
        auto first = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
        ASSERT_TRUE(first->AddRef());
        ASSERT_TRUE(LogIsFileOpen());
        LogMessage(L"written while the first configurator lives");
        first->Release();
    }
    // The log file opened by the first configurator is closed once that configurator has been
    // released and destroyed.
    EXPECT_FALSE(LogIsFileOpen());
    {
        auto second = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
        ASSERT_TRUE(second->AddRef());
        LogMessage(L"written by the second");
        second->Release();
    }
    LogCloseFile();
    std::string bytes = ReadFileBytes(logFile);
    std::wstring text;
    // The file is UTF-16 with the low byte first, and the loop starts after the two bytes of its
    // mark. The bytes 41 00, for example, give 0x0041, the letter A. An odd byte at the end is
    // left out.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    size_t first = text.find(L"written while the first configurator lives");
    EXPECT_NE(std::wstring::npos, first) << WideToUtf8(text);
    // The search starts where the first line was found, so the second has to come after it. If the
    // first is missing, the search starts at 0 and gives an answer of its own.
    EXPECT_NE(std::wstring::npos, text.find(L"written by the second", first == std::wstring::npos ? 0 : first));
    // One mark, at the start.
    EXPECT_EQ(std::wstring::npos, text.find(L'\xFEFF'));
    DeleteFileW(logFile.c_str());
}

TEST(ConfiguratorLogging, PrinterFolderOfTheCommonApplicationData)
{
    AppDataFolders folders;
    wchar_t folder[kAppDataFolderChars];
    GetPrinterAppDataFolder(folder);
    std::wstring path = folder;
    ASSERT_FALSE(path.empty());
    // The log tests append a file name directly to the folder, so it has to end with a separator.
    EXPECT_EQ(L'\\', path.back());
    DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    wchar_t longPath[MAX_PATH] = {};
    // The folder may come back with short 8.3 names, so it is expanded before it is compared.
    // Should that fail, the buffer stays empty and the comparison below fails.
    GetLongPathNameW(folder, longPath, MAX_PATH);
    std::wstring expected = CommonAppData() + L"\\Vorlund\\Printer\\";
    EXPECT_EQ(0, lstrcmpiW(expected.c_str(), longPath)) << WideToUtf8(longPath);
}

namespace {

// One traced line split in two: the name of the function that wrote it and the text after the
// colon.
struct ScopeLine
{
    std::wstring function;
    std::wstring text;
};

// The lines the two functions write in their own name, header checked and taken off.
std::vector<ScopeLine> ScopeLines(LogCapture& capture, bool& bHeadersOk)
{
    // Group 1 is the function's name and group 2 the text. The thread number and the time differ
    // from run to run, so only their form is checked. The expression is static so that it is built
    // only once.
    static const std::wregex kHeader(L"^\\[Thread: \\d{4,}  Time: \\d{2}:\\d{2}:\\d{2}:\\d{3}\\]  === Function "
                                     L"(CConfigurator::AddRef|CConfigurator::PreProcessCapabilities) : (.*)$");
    std::vector<ScopeLine> found;
    bHeadersOk = true;
    for (const std::wstring& line : capture.Lines()) {
        // Lines of other functions are passed over before the header is checked. The space at the
        // end keeps longer function names that start the same way from matching.
        if (line.find(L"=== Function CConfigurator::AddRef ") == std::wstring::npos &&
            line.find(L"=== Function CConfigurator::PreProcessCapabilities ") == std::wstring::npos)
            continue;
        std::wsmatch m;
        // A line with a bad header is reported and left out, so the caller's count of lines no
        // longer fits either.
        if (!std::regex_match(line, m, kHeader)) {
            bHeadersOk = false;
            ADD_FAILURE() << WideToUtf8(line);
            continue;
        }
        found.push_back({ m[1].str(), m[2].str() });
    }
    return found;
}

// Writes an address as the trace does: lower-case hex of the low 32 bits, without leading zeros.
// In a 64-bit process 0x1A2B3C4D0 becomes "0xa2b3c4d0".
std::wstring AddressText(const void* p)
{
    wchar_t buf[32];
    swprintf(buf, 32, L"0x%x", static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// "{this}" stands for the configurator's address.
std::wstring WithAddress(std::wstring text, const std::wstring& address)
{
    // The search goes on from the place of the last replacement. It comes to an end because an
    // address never contains the mark itself.
    for (size_t pos = text.find(L"{this}"); pos != std::wstring::npos; pos = text.find(L"{this}", pos))
        text.replace(pos, 6, address);
    return text;
}

// This and the overload below turn lines into text for the message of a failed check.
std::string Dump(const std::vector<std::wstring>& lines)
{
    std::string out;
    for (const std::wstring& l : lines)
        out += WideToUtf8(l) + "\n";
    return out;
}

std::string Dump(const std::vector<ScopeLine>& lines)
{
    std::string out;
    for (const ScopeLine& l : lines)
        out += WideToUtf8(l.function + L" : " + l.text) + "\n";
    return out;
}

int g_nCoInits = 0;
// Stands in for CoInitializeEx. It sets the last error as well as returning a code, because AddRef
// is expected to trace both: 14 for the error and 8007000e for the result.
HRESULT WINAPI CoInitOutOfMemory(LPVOID, DWORD)
{
    ++g_nCoInits;
    SetLastError(ERROR_OUTOFMEMORY);
    return E_OUTOFMEMORY;
}

int g_nDocumentsMade = 0;
// Real creation with a counter. The count shows whether AddRef got as far as making documents.
bool CountedCreation(CDomParser* pDocument)
{
    ++g_nDocumentsMade;
    return pDocument->CreateDocument();
}

} // namespace

// Expects the exact lines of AddRef and PreProcessCapabilities, in order, for different COM states
// of the thread and for a first and a second reference.
TEST_F(PrinterPackage, TraceOfAnAddRef)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    m_package.Write(L"A.DLL", "MZ");
    WriteFileBytes(m_package.m_dir.File(L"xc.xml"), ModelOf("Duplex"));
    const std::wstring oem = m_package.m_oem;
    // The trace shows the fallback suffix in lower case but the name from GetOEMName as it is, so
    // both forms are needed.
    std::wstring suffix = oem;
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), towlower);
    const std::wstring ownModel = m_package.File(L"c.xml");
    const std::wstring printersModel = m_package.m_dir.File(L"xc.xml");
    const wchar_t kAddRef[] = L"CConfigurator::AddRef";
    const wchar_t kPreProcess[] = L"CConfigurator::PreProcessCapabilities";

    // The cases build on each other: the first needs a printer without ConfigFile, the second
    // stores "x", and the last two leave it there and so expect the suffix x.
    const struct
    {
        const char* what;
        DWORD dwApartment;            // the thread's own COM apartment; ~0: none
        const wchar_t* configFile;    // the printer's "ConfigFile"; null: left as it is
        int nEarlierRefs;             // AddRefs before the one traced
        std::vector<ScopeLine> lines;
    } cases[] = {
        // The printer is new: it has no "ConfigFile" yet.
        { "no suffix from the printer, single-threaded apartment", COINIT_APARTMENTTHREADED, nullptr, 0,
          { { kAddRef, L"this: {this}  lock_count: 1  DataPrepared? - No  Initialized? - No" },
            { kAddRef, L"this: {this}  LANG: en - Needs to reset capabilities!" },
            { kAddRef, L"this: {this}  CoInitializeEx result: 80010106[RPC_E_CHANGED_MODE]" },
            { kAddRef, L"this: {this}  DOM Parsers are created" },
            { kPreProcess, L"Read from registry: m_capSuffix =   Result = FAULT  GetOEMName() = " + oem },
            { kPreProcess, L"m_capFile2 = " + ownModel + L"  m_capSuffix = " + suffix +
                               L" m_curCapSuffix =   m_bDataPrepared = No" } } },
        { "suffix from the printer, fresh thread", ~0u, L"x", 0,
          { { kAddRef, L"this: {this}  lock_count: 1  DataPrepared? - No  Initialized? - No" },
            { kAddRef, L"this: {this}  LANG: en - Needs to reset capabilities!" },
            { kAddRef, L"this: {this}  CoInitializeEx result: 0[S_OK]" },
            { kAddRef, L"this: {this}  DOM Parsers are created" },
            { kPreProcess, L"Read from registry: m_capSuffix = x  Result = Success  GetOEMName() = " + oem },
            { kPreProcess, L"m_capFile2 = " + printersModel +
                               L"  m_capSuffix = x m_curCapSuffix =   m_bDataPrepared = No" } } },
        { "thread already in the multithreaded apartment", COINIT_MULTITHREADED, nullptr, 0,
          { { kAddRef, L"this: {this}  lock_count: 1  DataPrepared? - No  Initialized? - No" },
            { kAddRef, L"this: {this}  LANG: en - Needs to reset capabilities!" },
            { kAddRef, L"this: {this}  CoInitializeEx result: 1[S_FALSE]" },
            { kAddRef, L"this: {this}  DOM Parsers are created" },
            { kPreProcess, L"Read from registry: m_capSuffix = x  Result = Success  GetOEMName() = " + oem },
            { kPreProcess, L"m_capFile2 = " + printersModel +
                               L"  m_capSuffix = x m_curCapSuffix =   m_bDataPrepared = No" } } },
        // COM and the documents are there already; the data are prepared.
        { "second reference", ~0u, nullptr, 1,
          { { kAddRef, L"this: {this}  lock_count: 2  DataPrepared? - Yes  Initialized? - Yes" },
            { kAddRef, L"this: {this}  LANG: en" },
            { kPreProcess, L"Read from registry: m_capSuffix = x  Result = Success  GetOEMName() = " + oem },
            { kPreProcess, L"m_capFile2 = " + printersModel +
                               L"  m_capSuffix = x m_curCapSuffix = x  m_bDataPrepared = Yes" } } },
    };
    for (const auto& c : cases) {
        if (c.configFile != nullptr) {
            ASSERT_TRUE(m_data.SetText(L"ConfigFile", c.configFile));
        }
        OnNewThread([&] {
            // Declared before the configurator, so it is destroyed after it and the thread's
            // apartment lasts as long as the configurator does.
            std::unique_ptr<ComScope> apartment(c.dwApartment != ~0u ? new ComScope(c.dwApartment) : nullptr);
            if (apartment) {
                ASSERT_EQ(S_OK, apartment->Result()) << c.what;
            }
            auto config = NewConfigurator();
            for (int i = 0; i < c.nEarlierRefs; ++i)
                ASSERT_TRUE(config->AddRef()) << c.what;
            std::vector<ScopeLine> lines;
            bool bHeadersOk = false;
            {
                // Opened only around the traced call, so the lines of earlier AddRefs stay out of
                // the comparison.
                LogCapture capture;
                EXPECT_TRUE(config->AddRef()) << c.what;
                lines = ScopeLines(capture, bHeadersOk);
            }
            EXPECT_TRUE(bHeadersOk) << c.what;
            const std::wstring address = AddressText(config.get());
            // The lengths are compared first. If they differ the loop does not run, so neither
            // list is read past its end.
            bool bSame = lines.size() == c.lines.size();
            for (size_t i = 0; bSame && i < lines.size(); ++i)
                bSame = lines[i].function == c.lines[i].function &&
                        lines[i].text == WithAddress(c.lines[i].text, address);
            EXPECT_TRUE(bSame) << c.what << " (this: " << WideToUtf8(address) << ")\n" << Dump(lines);
            // One Release more than there were earlier AddRefs, for the traced one: with
            // nEarlierRefs at 1 there are two.
            for (int i = 0; i <= c.nEarlierRefs; ++i)
                config->Release();
        });
    }
}

// A COM join that fails outright, unlike one refused because of another apartment, stops AddRef
// before any document is made. The reference is still counted, and a later AddRef can succeed.
TEST(ConfiguratorCom, FailedComJoinCreatesNothing)
{
    PackageFixture package;
    package.Write(L"c.xml", kModelXml);
    OnNewThread([&] {
        // The thread's own membership shows whether the configurator leaves COM.
        ComScope own;
        ASSERT_EQ(S_OK, own.Result());
        auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
        g_nCoInits = 0;
        g_nDocumentsMade = 0;
        g_pfnCoInitializeEx = CoInitOutOfMemory;
        g_pfnCreateDomDocument = CountedCreation;
        std::vector<std::wstring> lines;
        // Starts as true, so that the expected false must have come from AddRef.
        bool bAnswer = true;
        {
            LogCapture capture;
            bAnswer = config->AddRef();
            lines = capture.Lines();
        }
        // The real function comes back before the checks, since the AddRef at the end has to join.
        // The counting of documents stays in place until then.
        g_pfnCoInitializeEx = CoInitializeEx;
        EXPECT_FALSE(bAnswer);
        EXPECT_EQ(1, g_nCoInits);
        EXPECT_EQ(0, g_nDocumentsMade);
        // The code of the failed join is kept until Release, where it tells that there is nothing
        // to leave.
        EXPECT_EQ(E_OUTOFMEMORY, config->m_hrCoInit);
        EXPECT_FALSE(config->IsInitialized());
        EXPECT_FALSE(config->IsDataPrepared());
        ExpectNoDocuments(*config);
        EXPECT_EQ(1u, config->m_nLockCount);

        // The last error's text (or its number), then the code, and the preparation stops there.
        const std::wregex kResult(L"^\\[Thread: \\d{4,}  Time: \\d{2}:\\d{2}:\\d{2}:\\d{3}\\]  === Function "
                                  L"CConfigurator::AddRef : this: 0x[0-9a-f]+  CoInitializeEx result: 8007000e$");
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::wstring& l) { return std::regex_match(l, kResult); });
        // Has to stop the body here, because the lines below dereference the position found.
        ASSERT_NE(lines.end(), at) << Dump(lines);
        EXPECT_NE(std::wstring::npos, at->find(L"this: " + AddressText(config.get()) + L" "));
        // The system's text ends with a line end of its own: the line written is the last
        // one before the code that is not empty.
        auto error = at;
        // Steps back over the blank lines before the result line, stopping at the first line of
        // the log at the latest.
        while (error != lines.begin() && (error - 1)->empty())
            --error;
        ASSERT_NE(lines.begin(), error);
        --error;
        // Accepts either the number 14 or some text of the system, whose wording depends on its
        // language. The text may not start with "=" or hold a "[", so another function's trace
        // line can't pass for it.
        const std::wregex kError(L"^\\[Thread: \\d{4,}  Time: \\d{2}:\\d{2}:\\d{2}:\\d{3}\\]  "
                                 L"(Last error code: 14|[^=<>\\[][^\\[]*)$");
        EXPECT_TRUE(std::regex_match(*error, kError)) << WideToUtf8(*error);
        // After the failed join neither the documents nor the preparation of the capabilities may
        // be traced.
        for (auto it = at + 1; it != lines.end(); ++it) {
            EXPECT_EQ(std::wstring::npos, it->find(L"DOM Parsers")) << WideToUtf8(*it);
            EXPECT_EQ(std::wstring::npos, it->find(L"PreProcessCapabilities")) << WideToUtf8(*it);
        }

        config->Release();
        EXPECT_EQ(0u, config->m_nLockCount);
        // Still a member once: the Release did not leave COM for a join that failed.
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();

        // The failure does not stick: with COM there, the next AddRef prepares.
        EXPECT_TRUE(config->AddRef());
        // The five documents and the localizer's, all from this AddRef, as the failed one made
        // none.
        EXPECT_EQ(6, g_nDocumentsMade);
        EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
        config->Release();
        g_pfnCreateDomDocument = [](CDomParser* p) { return p->CreateDocument(); };
        // S_FALSE again: the successful AddRef and its Release have left the thread's own
        // membership as it was.
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
    });
}

// Printer data with an odd number of bytes ends in the middle of a character. The reader has to
// end the text there and not pick up what happens to follow in memory.
TEST_F(PrinterPackage, OddSizedPrinterDataTextEndsWithItsLastByte)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    HANDLE hPrinter = nullptr;
    // Writing printer data needs more rights than a plain open gives, so full access is asked for.
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(m_printer.Name().c_str()), &hPrinter, &defaults));
    // With 15 bytes, for instance, there are seven whole characters and one byte left over.
    for (DWORD cb : { 1u, 15u, 31u, 63u }) {
        std::string bytes;
        std::wstring expected;
        OddSizedText(cb, bytes, expected);
        ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataExW(hPrinter, L"PrinterDriverData", L"ZepOdd", REG_BINARY,
                                                   reinterpret_cast<BYTE*>(&bytes[0]), cb));
        // Each size is read 300 times after the heap has been littered, because a single read past
        // the end could meet a zero by chance and look right. For 15 bytes the litter size is 15 /
        // 2 + 1 = 8. Wrong reads are counted and give one message per size.
        int nWrong = 0;
        for (int i = 0; i < 300; ++i) {
            LitterHeap(cb / 2 + 1);
            CString text;
            if (!ReadPrinterDataText(hPrinter, L"ZepOdd", text) || std::wstring(text) != expected)
                ++nWrong;
        }
        EXPECT_EQ(0, nWrong) << cb << " bytes";
    }
    ClosePrinter(hPrinter);
}

// A model that is missing, broken or locked must not leave an empty list in the cache, where later
// configurators would take it as valid. AddRef still answers true, and callers have to ask
// IsDataPrepared.
TEST(ConfiguratorCache, ModelThatCannotBeReadIsNotCached)
{
    PackageFixture package;
    std::wstring printer = UniqueName(L"ZepNoPrinter ");
    const struct
    {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> restore;
    } cases[] = {
        { "missing", [&] { package.Remove(L"c.xml"); }, [] {} },
        { "malformed", [&] { package.Write(L"c.xml", "<Model><Capabilities><Capability ID='Duplex'>"); }, [] {} },
        { "no markup at all", [&] { package.Write(L"c.xml", "not a model"); }, [] {} },
    };
    for (const auto& c : cases) {
        c.spoil();
        auto config = package.NewConfigurator(printer);
        std::vector<std::wstring> lines;
        {
            LogCapture capture;
            // Initialized, but not prepared: the Parts' answer to a failed preparation.
            EXPECT_TRUE(config->AddRef()) << c.what;
            lines = capture.Lines();
        }
        EXPECT_FALSE(config->IsDataPrepared()) << c.what;
        EXPECT_EQ(0, config->m_aCapabilities.GetSize()) << c.what;
        EXPECT_EQ("(none)", package.CacheValue(printer)) << c.what;
        std::wstring expected = L"=== Function CConfigurator::ReadCapabilities : Error - model file '" +
                                package.File(L"c.xml") + L"' cannot be read: capabilities not prepared, nothing cached";
        // Looks for a line that ends with the expected text. The length is checked first, since
        // the subtraction would wrap around for a shorter line.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) {
            return l.size() >= expected.size() && l.compare(l.size() - expected.size(), expected.size(), expected) == 0;
        })) << c.what;

        // The file is back: the same configurator's next AddRef reads it, and so does a
        // new configurator.
        package.Write(L"c.xml", kModelXml);
        // A second reference on top of the first: the reading is tried again even though the
        // documents are there already. Two Releases follow for that reason.
        EXPECT_TRUE(config->AddRef()) << c.what;
        EXPECT_TRUE(config->IsDataPrepared()) << c.what;
        EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config)) << c.what;
        config->Release();
        config->Release();
        auto fresh = package.NewConfigurator(printer);
        EXPECT_TRUE(fresh->AddRef());
        EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*fresh)) << c.what;
        fresh->Release();
        // The good model has been cached by now. If the value stayed, the next case would find it
        // and its empty cache check would fail.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, package.PrinterKey(printer).c_str(), L"Capabilities");
    }
    // A file held open by another without sharing cannot be read either.
    HANDLE hLocked = CreateFileW(package.File(L"c.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle was opened with a share mode of 0, so any other attempt to open the file fails
    // until it is closed.
    ASSERT_NE(INVALID_HANDLE_VALUE, hLocked);
    auto config = package.NewConfigurator(printer);
    EXPECT_TRUE(config->AddRef());
    EXPECT_FALSE(config->IsDataPrepared());
    EXPECT_EQ("(none)", package.CacheValue(printer));
    CloseHandle(hLocked);
    config->Release();
}

namespace {

// What a thread finds of its own COM after using a shared configurator.
struct ThreadOutcome
{
    // Stays E_FAIL for the threads with an even number, which do not join COM before they use the
    // configurator.
    HRESULT hrOwn = E_FAIL;          // its own join before the configurator, if any
    bool bDocumentsAnswered = false;
    // S_OK means that the thread was outside COM by then, S_FALSE that it was still in its own
    // single-threaded apartment. An error would mean that it was left in the multithreaded one.
    HRESULT hrLaterSta = E_FAIL;     // a single-threaded join after its Release
};

// Threads that share one configurator: each takes a reference in turn, all wait until
// every one holds its reference, then they drop them in the same order, so that the
// first reference and the last release come from different threads. Every second
// thread lives in a single-threaded apartment of its own.
std::vector<ThreadOutcome> ShareOneConfigurator(CConfigurator& config, int nThreads)
{
    // Sized once before the threads start, and each thread writes only to its own element, so no
    // lock is needed.
    std::vector<ThreadOutcome> outcomes(static_cast<size_t>(nThreads));
    std::vector<HANDLE> referenced, mayRelease;
    for (int i = 0; i < nThreads; ++i) {
        // Two events for each thread: it sets the first when it holds its reference, and the
        // second is set for it when its turn to release has come.
        referenced.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        mayRelease.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < nThreads; ++i) {
        threads.emplace_back([&, i] {
            ThreadOutcome& out = outcomes[static_cast<size_t>(i)];
            bool bSta = i % 2 == 1;
            if (bSta)
                out.hrOwn = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // One after the other: thread 0 takes the first reference.
            if (i > 0)
                WaitForSingleObject(referenced[static_cast<size_t>(i - 1)], INFINITE);
            config.AddRef();
            {
                // The configurator's lock is held while one of its documents is used. The inner
                // braces end the node's life before this thread reports its reference, and so
                // before any Release can take the document away.
                EnterCriticalSection(&config.m_cs);
                CComPtr<IXMLDOMNode> node(config.m_pModelDoc != nullptr
                                              ? config.m_pModelDoc->SelectSingleNode(L"Model/Capabilities")
                                              : nullptr);
                // Threads in a single-threaded apartment of their own must also get an answer from
                // documents that thread 0 created.
                out.bDocumentsAnswered = node != nullptr;
                LeaveCriticalSection(&config.m_cs);
            }
            SetEvent(referenced[static_cast<size_t>(i)]);
            // The first to take a reference is the first to drop it.
            WaitForSingleObject(mayRelease[static_cast<size_t>(i)], INFINITE);
            config.Release();
            if (i + 1 < nThreads)
                SetEvent(mayRelease[static_cast<size_t>(i + 1)]);
            // Asked only after the thread's own Release, to see whether the configurator changed
            // its membership.
            out.hrLaterSta = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Only a join that succeeded may be undone, S_FALSE included. Another call would take
            // away a membership that isn't this one's.
            if (SUCCEEDED(out.hrLaterSta))
                CoUninitialize();
            if (bSta && SUCCEEDED(out.hrOwn))
                CoUninitialize();
        });
    }
    // The references are taken in a chain, so the last event means that every thread holds one.
    // Thread 0 may then start the releases: with two threads, 0 drops its reference first and 1
    // makes the last Release.
    WaitForSingleObject(referenced.back(), INFINITE);
    SetEvent(mayRelease.front());
    for (auto& t : threads)
        t.join();
    // Closed only after all threads have ended, since they wait on these handles.
    for (HANDLE h : referenced)
        CloseHandle(h);
    for (HANDLE h : mayRelease)
        CloseHandle(h);
    return outcomes;
}

} // namespace

// The first reference and the last Release come from different threads, so a join made on one
// thread can't be undone on another. No thread may find its own COM membership changed by that.
TEST(ConfiguratorCom, ThreadsSharingAConfiguratorKeepTheirOwnApartments)
{
    PackageFixture package;
    package.Write(L"c.xml", kModelXml);
    for (int nThreads : { 2, 8 }) {
        auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
        // The second round uses the same configurator after its count has gone back to 0, so
        // everything given up in the first has to be made again.
        for (int round = 0; round < 2; ++round) {
            std::vector<ThreadOutcome> outcomes = ShareOneConfigurator(*config, nThreads);
            for (int i = 0; i < nThreads; ++i) {
                const ThreadOutcome& out = outcomes[static_cast<size_t>(i)];
                // Must follow the same rule as ShareOneConfigurator, where the odd threads have an
                // apartment of their own.
                bool bSta = i % 2 == 1;
                std::string what = std::to_string(nThreads) + " threads, thread " + std::to_string(i) + ", round " +
                                   std::to_string(round);
                EXPECT_TRUE(out.bDocumentsAnswered) << what;
                if (bSta) {
                    // Without a successful join of its own, the S_FALSE expected next would mean
                    // nothing.
                    ASSERT_EQ(S_OK, out.hrOwn) << what;
                    // Still in its own apartment, entered once by itself.
                    EXPECT_EQ(S_FALSE, out.hrLaterSta) << what;
                } else {
                    // Left as it came: outside COM, free to choose its apartment.
                    EXPECT_EQ(S_OK, out.hrLaterSta) << what;
                }
            }
            EXPECT_EQ(0u, config->m_nLockCount);
            ExpectNoDocuments(*config);
            // What kept the multithreaded apartment alive for the configurator has to be given up
            // with the last reference.
            EXPECT_EQ(nullptr, config->m_pMtaUsage);
            EXPECT_EQ(L"Duplex,ColorMode", CapabilityIds(*config));
        }
    }
}
