#include "configurator/Configurator.h"

#include "foundation/DomParser.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <functional>

namespace {

const char kSmallModel[] =
    "<Model><Capabilities>"
    "<Capability ID='Duplex' VALUE='1'><Items><Item ID='On' VALUE='1'>"
    "<Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints></Item></Items></Capability>"
    "<Capability ID='Quality'>fine</Capability>"
    "</Capabilities></Model>";

// The records the small model packs to (the text value of Quality is not kept).
std::string SmallModelRecords()
{
    return PackedBytes()
        .U8(0).Str(L"Duplex").U16(2).Param(L"ID", L"Duplex").Param(L"VALUE", L"1").U16(0).U16(1)
        .Str(L"").Str(L"On").U16(2).Param(L"ID", L"On").Param(L"VALUE", L"1")
        .U16(1).U8(0).Str(L"PaperType").Str(L"3").U16(1).Param(L"VALUE", L"3")
        .U8(0).Str(L"Quality").U16(1).Param(L"ID", L"Quality").U16(0).U16(0)
        .Bytes();
}

class CapabilityLoading : public ::testing::Test
{
protected:
    CapabilityLoading() : m_printer(UniqueName(L"ZepNoPrinter ")) {}

    std::unique_ptr<CConfigurator> Prepared()
    {
        std::unique_ptr<CConfigurator> config = m_package.NewConfigurator(m_printer);
        EXPECT_TRUE(config->AddRef());
        EXPECT_TRUE(config->IsDataPrepared());
        return config;
    }

    PackageFixture m_package;
    std::wstring m_printer;
};

CCapability* Find(CConfigurator& config, const wchar_t* id)
{
    return config.GetCapability(id);
}

std::wstring ItemList(const CCapability* p)
{
    std::wstring out;
    for (int i = 0; p != nullptr && i < p->m_aItems.GetSize(); ++i) {
        const CCapabilityItem* item = p->m_aItems[i];
        if (i > 0)
            out += L",";
        out += std::wstring(item->GetID()) + L"=" + std::wstring(item->GetValue());
    }
    return out;
}

SIZE_T PeakPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PeakPagefileUsage;
}

} // namespace

TEST_F(CapabilityLoading, CacheValueIsLaidOutByteForByte)
{
    m_package.Write(L"c.xml", kSmallModel);
    auto config = Prepared();
    EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config));
    EXPECT_EQ(L"fine", std::wstring(Find(*config, L"Quality")->GetValue()));
    config->Release();

    std::string expected = CacheHeader(L"", L"EN", 2) + SmallModelRecords();
    EXPECT_EQ(expected, m_package.CacheValue(m_printer));
    DWORD type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer).c_str(), L"Capabilities",
                                          RRF_RT_ANY, &type, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
}

TEST_F(CapabilityLoading, SecondConfiguratorIsServedFromTheCache)
{
    m_package.Write(L"c.xml", kSmallModel);
    m_package.Write(L"cf.xml", "<Model><Capabilities><Capability ID='Duplex' LOCK='TRUE'/></Capabilities></Model>");
    std::string first;
    {
        auto config = Prepared();
        first = PackedCapabilities(*config);
        config->Release();
    }
    // Neither the model nor the configuration file is consulted again.
    m_package.Remove(L"c.xml");
    m_package.Write(L"cf.xml", "<Model><Capabilities><Capability ID='Quality' LOCK='TRUE'/></Capabilities></Model>");
    auto config = Prepared();
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    EXPECT_FALSE(config->m_pConfigDoc->m_bLoaded);
    EXPECT_EQ(first, PackedCapabilities(*config));
    EXPECT_EQ(L"TRUE", std::wstring(Find(*config, L"Duplex")->GetParamValue(CString(L"LOCK"))));
    EXPECT_EQ(nullptr, Find(*config, L"Quality")->FindParam(CString(L"LOCK")));
    // A value that came from the element's text is not kept; one from VALUE is.
    EXPECT_EQ(L"", std::wstring(Find(*config, L"Quality")->GetValue()));
    EXPECT_EQ(L"1", std::wstring(Find(*config, L"Duplex")->GetValue()));
    EXPECT_EQ(L"1", std::wstring(Find(*config, L"Duplex")->m_aItems[0]->GetValue()));
    EXPECT_EQ(0, Find(*config, L"Duplex")->m_bHidden);
    config->Release();
}

TEST_F(CapabilityLoading, CacheOfAnotherLanguageOrSuffixIsRebuilt)
{
    m_package.Write(L"c.xml", kSmallModel);
    const struct
    {
        const wchar_t* suffix;
        const wchar_t* language;
        bool bUsed;
    } cases[] = {
        { L"", L"EN", true },  { L"", L"FN", false }, { L"", L"en", false },
        { L"x", L"EN", false }, { L"", L"", false },
    };
    for (const auto& c : cases) {
        std::string planted = CacheHeader(c.suffix, c.language, 1) + BareCapabilityRecord(L"Marker", 1);
        m_package.SetCacheValue(m_printer, planted);
        auto config = Prepared();
        if (c.bUsed) {
            EXPECT_EQ(L"Marker", CapabilityIds(*config));
            EXPECT_EQ(1, Find(*config, L"Marker")->m_bHidden);
            EXPECT_EQ(planted, m_package.CacheValue(m_printer));
        } else {
            EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config)) << WideToUtf8(c.language);
            EXPECT_EQ(CacheHeader(L"", L"EN", 2) + SmallModelRecords(), m_package.CacheValue(m_printer));
        }
        config->Release();
    }
}

TEST_F(CapabilityLoading, DamagedCacheIsHandledQuicklyInBoundedMemory)
{
    m_package.Write(L"c.xml", kSmallModel);
    std::string rebuilt = CacheHeader(L"", L"EN", 2) + SmallModelRecords();
    std::string header = PackedBytes().Str(L"").Str(L"EN").Bytes();
    const struct
    {
        const char* what;
        std::string value;
        const wchar_t* ids;   // null: rebuilt from the model
    } cases[] = {
        { "one byte", std::string(1, '\x04'), nullptr },
        { "suffix only", PackedBytes().Str(L"").Bytes(), nullptr },
        { "strings without count", header, nullptr },
        { "count cut short", header + std::string("\x01\x00", 2), nullptr },
        { "string longer than the value", PackedBytes().U16(0x7FFE).U16(0x45).Bytes(), nullptr },
        { "huge count", CacheHeader(L"", L"EN", 0xFFFFFFFFu) + BareCapabilityRecord(L"A"), nullptr },
        { "count above what the bytes hold", CacheHeader(L"", L"EN", 3) + BareCapabilityRecord(L"A") +
                                                 BareCapabilityRecord(L"B"),
          nullptr },
        { "empty model, nothing after the count", CacheHeader(L"", L"EN", 0), L"" },
        // A broken record under a sound header is read as far as it goes.
        { "record cut short", CacheHeader(L"", L"EN", 2) + BareCapabilityRecord(L"A") +
                                  PackedBytes().U8(0).Str(L"Broken").U16(3).Str(L"ID").Bytes(),
          L"A,Broken" },
    };
    for (const auto& c : cases) {
        m_package.SetCacheValue(m_printer, c.value);
        SIZE_T peakBefore = PeakPrivateBytes();
        DWORD start = GetTickCount();
        auto config = Prepared();
        DWORD elapsed = GetTickCount() - start;
        EXPECT_LT(elapsed, 3000u) << c.what;
        EXPECT_LT(PeakPrivateBytes() - peakBefore, static_cast<SIZE_T>(64) << 20) << c.what;
        if (c.ids == nullptr) {
            EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config)) << c.what;
            EXPECT_EQ(rebuilt, m_package.CacheValue(m_printer)) << c.what;
        } else {
            EXPECT_EQ(std::wstring(c.ids), CapabilityIds(*config)) << c.what;
            EXPECT_EQ(c.value, m_package.CacheValue(m_printer)) << c.what;
        }
        config->Release();
    }
}

TEST_F(CapabilityLoading, EmptiedCapabilityFindsNoBytesAndIsHidden)
{
    m_package.Write(L"c.xml", kSmallModel);
    m_package.SetCacheValue(m_printer, CacheHeader(L"", L"EN", 2) + PackedBytes().U8(0).Str(L"Long").U16(1)
                                                                      .Str(L"ID").Str(std::wstring(6, L'x')).Bytes());
    auto config = Prepared();
    ASSERT_EQ(2, config->m_aCapabilities.GetSize());
    EXPECT_EQ(0, config->m_aCapabilities[0]->m_bHidden);
    EXPECT_EQ(std::wstring(6, L'x'), std::wstring(config->m_aCapabilities[0]->GetParamValue(CString(L"ID"))));
    EXPECT_EQ(1, config->m_aCapabilities[1]->m_bHidden);
    EXPECT_TRUE(config->m_aCapabilities[1]->m_strId.IsEmpty());
    config->Release();
}

TEST_F(CapabilityLoading, ModelElementsAsTheyAreRead)
{
    m_package.Write(L"en.xml", "<Translation><Messages ID='PaperSize'>"
                               "<Message><Id>Letter</Id><Value>Letter (US)</Value></Message></Messages></Translation>");
    m_package.Write(L"c.xml",
                    "<Model><Capabilities>"
                    "<Capability ID='PaperSize' VALUE='9'><Items>"
                    "<Item ID='attr' VALUE='1'>Letter</Item>"   // text: the id, translated
                    "<Item>Legal</Item>"                        // no translation: the text itself
                    "<Item VALUE='3'/>"                         // neither text nor ID
                    "<Item ID='A4' VALUE='9' WIDTH='2100'/>"
                    "</Items><Items><Item ID='Second'/></Items></Capability>"
                    "<Capability VALUE='1'/>"                   // no ID: skipped silently
                    "<Capability ID='PaperSize' VALUE='2'/>"    // duplicate: skipped with a line
                    "<Capability ID='NotInTheTable'><Item ID='Stray'/></Capability>"
                    "</Capabilities><Capability ID='Outside'/></Model>");
    LogCapture capture;
    auto config = Prepared();
    EXPECT_EQ(L"PaperSize,NotInTheTable", CapabilityIds(*config));
    CCapability* p = Find(*config, L"PaperSize");
    ASSERT_EQ(4, p->m_aItems.GetSize());
    EXPECT_EQ(L"9", std::wstring(p->GetValue()));
    EXPECT_EQ(L"Letter", std::wstring(p->m_aItems[0]->GetID()));
    EXPECT_EQ(L"Letter (US)", std::wstring(p->m_aItems[0]->GetName()));
    EXPECT_EQ(L"attr", std::wstring(p->m_aItems[0]->GetParamValue(CString(L"ID"))));
    EXPECT_EQ(L"Legal", std::wstring(p->m_aItems[1]->GetID()));
    EXPECT_EQ(L"Legal", std::wstring(p->m_aItems[1]->GetName()));
    EXPECT_EQ(L"", std::wstring(p->m_aItems[2]->GetID()));
    EXPECT_EQ(L"", std::wstring(p->m_aItems[2]->GetName()));
    EXPECT_EQ(L"3", std::wstring(p->m_aItems[2]->GetValue()));
    EXPECT_EQ(L"A4", std::wstring(p->m_aItems[3]->GetID()));
    EXPECT_EQ(L"", std::wstring(p->m_aItems[3]->GetName()));
    EXPECT_EQ(L"2100", std::wstring(p->m_aItems[3]->GetParamValue(CString(L"WIDTH"))));
    EXPECT_EQ(0, Find(*config, L"NotInTheTable")->m_aItems.GetSize());

    auto lines = capture.Lines();
    long duplicates = std::count_if(lines.begin(), lines.end(), [](const std::wstring& l) {
        return l.find(L"=== Function CConfigurator::CheckCapability : Error - Capability PaperSize duplicated") !=
               std::wstring::npos;
    });
    EXPECT_EQ(1, duplicates);
    config->Release();
}

TEST_F(CapabilityLoading, ConfigurationDocumentLocksAndDefaults)
{
    const char kModel[] =
        "<Model><Capabilities>"
        "<Capability ID='Duplex' VALUE='0'/>"
        "<Capability ID='ColorMode' VALUE='1' LOCK='FALSE'/>"
        "<Capability ID='DefaultDEVMODE'><Items>"
        "<Item ID='Duplex' VALUE='0'/><Item ID='ColorMode' VALUE='1'/><Item ID='PaperSize' VALUE='9'/>"
        "</Items></Capability>"
        "<Capability ID='Quality' VALUE='600'/>"
        "</Capabilities></Model>";
    const struct
    {
        const char* what;
        const char* model;
        const char* config;
        const wchar_t* ids;
        const wchar_t* defaults;   // items of the DefaultDEVMODE
        const wchar_t* duplexLock;
        const wchar_t* colorLock;
    } cases[] = {
        { "locks and default settings", kModel,
          "<Model><Capabilities>"
          "<Capability ID='Duplex' LOCK='TRUE' VALUE='1'/>"
          "<Capability ID='NoSuchCapability' LOCK='TRUE'/>"
          "<Capability ID='ColorMode' LOCK='true'/>"
          "<Capability ID='DefaultDEVMODE'><Items>"
          "<Item ID='PaperSize' VALUE='11'/><Item ID='Duplex' VALUE='1'/>"
          "</Items></Capability></Capabilities></Model>",
          L"Duplex,ColorMode,Quality,DefaultDEVMODE", L"PaperSize=11,Duplex=1,ColorMode=1", L"TRUE", L"FALSE" },
        { "lock only", kModel,
          "<Model><Capabilities><Capability ID='ColorMode' LOCK='TRUE'/></Capabilities></Model>",
          L"Duplex,ColorMode,DefaultDEVMODE,Quality", L"Duplex=0,ColorMode=1,PaperSize=9", L"", L"TRUE" },
        { "defaults without the model's",
          "<Model><Capabilities><Capability ID='Duplex' VALUE='0'/>"
          "<Capability ID='ColorMode' VALUE='1'/></Capabilities></Model>",
          "<Model><Capabilities><Capability ID='DefaultDEVMODE'><Items><Item ID='Duplex' VALUE='1'/>"
          "</Items></Capability></Capabilities></Model>",
          L"Duplex,ColorMode,DefaultDEVMODE", L"Duplex=1", L"", L"" },
        { "no capabilities in the document", kModel, "<Model/>", L"Duplex,ColorMode,DefaultDEVMODE,Quality",
          L"Duplex=0,ColorMode=1,PaperSize=9", L"", L"FALSE" },
    };
    for (const auto& c : cases) {
        m_package.Write(L"c.xml", c.model);
        m_package.Write(L"cf.xml", c.config);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer).c_str(), L"Capabilities");
        auto config = Prepared();
        EXPECT_EQ(std::wstring(c.ids), CapabilityIds(*config)) << c.what;
        EXPECT_EQ(std::wstring(c.defaults), ItemList(Find(*config, L"DefaultDEVMODE"))) << c.what;
        EXPECT_EQ(std::wstring(c.duplexLock), std::wstring(Find(*config, L"Duplex")->GetParamValue(CString(L"LOCK"))))
            << c.what;
        EXPECT_EQ(std::wstring(c.colorLock),
                  std::wstring(Find(*config, L"ColorMode")->GetParamValue(CString(L"LOCK"))))
            << c.what;
        // Only the lock is taken from a locked element.
        EXPECT_EQ(L"0", std::wstring(Find(*config, L"Duplex")->GetValue())) << c.what;
        // What was applied is what the cache keeps.
        std::string packed = PackedCapabilities(*config);
        config->Release();
        EXPECT_EQ(packed, m_package.CacheValue(m_printer).substr(CacheHeader(L"", L"EN", 0).size())) << c.what;
    }
}

TEST_F(CapabilityLoading, ModelWithoutCapabilitiesIsCachedEmpty)
{
    m_package.Write(L"c.xml", "<Model><Other/></Model>");
    {
        auto config = Prepared();
        EXPECT_EQ(0, config->m_aCapabilities.GetSize());
        config->Release();
    }
    EXPECT_EQ(CacheHeader(L"", L"EN", 0), m_package.CacheValue(m_printer));
    // The empty cache is a cache: a model that has grown since is not read.
    m_package.Write(L"c.xml", kSmallModel);
    auto config = Prepared();
    EXPECT_EQ(0, config->m_aCapabilities.GetSize());
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    config->Release();
}

TEST_F(CapabilityLoading, WithoutPrinterNameNothingIsCached)
{
    m_package.Write(L"c.xml", kSmallModel);
    auto config = m_package.NewConfigurator(L"");
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config));
    config->Release();
    // Neither the model's key nor a key below it got a cache.
    DWORD cb = 0;
    EXPECT_NE(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, m_package.UserKey().c_str(), L"Capabilities", RRF_RT_ANY,
                                          nullptr, nullptr, &cb));
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_package.UserKey().c_str(), 0, KEY_READ, &hKey));
    DWORD nSubKeys = 0;
    RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(hKey);
    EXPECT_EQ(0u, nSubKeys);
}

TEST(SamplePackage, PreparedColdAndWarmAlike)
{
    PackageFixture package;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    std::wstring printer = UniqueName(L"ZepNoPrinter ");
    std::string cold;
    {
        auto config = package.NewConfigurator(printer);
        ASSERT_TRUE(config->AddRef());
        EXPECT_EQ(L"DriverInfo,Debug,AutoConfiguration,EcoPrintingPreview,Statora,AMPVCollector,EMFSpooling,"
                  L"Freshline,ColorMode,Duplex,PaperType,PaperSize,TonerSave,OutputBin,Stapler,Quality,"
                  L"Watermark,LayoutOptions,EcoOptions,DefaultDEVMODE",
                  CapabilityIds(*config));
        // The configuration file locks Duplex and puts its defaults before the model's.
        EXPECT_EQ(L"TRUE", std::wstring(config->GetCapability(L"Duplex")->GetParamValue(CString(L"LOCK"))));
        EXPECT_EQ(L"EcoPrintingPreview=TRUE,Duplex=1,AutoConfiguration=TRUE,Statora=FALSE,AMPVCollector=FALSE,"
                  L"EMFSpooling=TRUE,ColorMode=1,PaperSize=9",
                  ItemList(config->GetCapability(L"DefaultDEVMODE")));
        CCapability* pStapler = config->GetCapability(L"Stapler");
        ASSERT_EQ(2, pStapler->m_aItems.GetSize());
        ASSERT_EQ(1, pStapler->m_aItems[1]->m_aConstraints.GetSize());
        EXPECT_EQ(1, pStapler->m_aItems[1]->m_aConstraints[0]->m_bPermit);
        cold = PackedCapabilities(*config);
        config->Release();
    }
    auto config = package.NewConfigurator(printer);
    ASSERT_TRUE(config->AddRef());
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    EXPECT_EQ(cold, PackedCapabilities(*config));
    config->Release();
}
