/*
 * Checks how a configurator builds its capability model from the package's XML files and keeps it
 * as a binary registry value for each printer. A test writes the model, configuration or
 * translation file, or plants a cache value, then calls AddRef, which loads the data from the
 * cache if its header fits and from the files otherwise. The resulting model is inspected before
 * Release, and the stored bytes are compared with records packed by hand. Tests that need a fresh
 * load must change the printer name or delete the cached value, since a valid cache wins over
 * changed files.
 */
#include "configurator/Configurator.h"

#include "foundation/DomParser.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Small enough to pack by hand, yet it has an item with a rule, and a capability whose value comes
// from its text and not from VALUE.
const char kSmallModel[] =
    "<Model><Capabilities>"
    "<Capability ID='Duplex' VALUE='1'><Items><Item ID='On' VALUE='1'>"
    "<Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints></Item></Items></Capability>"
    "<Capability ID='Quality'>fine</Capability>"
    "</Capabilities></Model>";

// The records the small model packs to (the text value of Quality is not kept).
std::string SmallModelRecords()
{
    // A capability record holds a flag byte that is 1 when hidden, the id, the counted parameters,
    // the rule count, the item count and then the items. An item holds its display name, id,
    // parameters and rules; a rule holds its permit byte, name, value and parameters. On has no
    // display name, hence the empty string before its id.
    return PackedBytes()
        .U8(0).Str(L"Duplex").U16(2).Param(L"ID", L"Duplex").Param(L"VALUE", L"1").U16(0).U16(1)
        .Str(L"").Str(L"On").U16(2).Param(L"ID", L"On").Param(L"VALUE", L"1")
        .U16(1).U8(0).Str(L"PaperType").Str(L"3").U16(1).Param(L"VALUE", L"3")
        .U8(0).Str(L"Quality").U16(1).Param(L"ID", L"Quality").U16(0).U16(0)
        .Bytes();
}

// The printer name stays the same throughout a test, so a second configurator in that test finds
// the cache left by the first.
class CapabilityLoading : public ::testing::Test
{
protected:
    CapabilityLoading() : m_printer(UniqueName(L"ZepNoPrinter ")) {}

    // Loads whatever files and cache value are in place at the time of the call, so a test has to
    // set these up beforehand. The caller must call Release on the result.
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

// Gives the items as id=value in list order, for example Duplex=1,ColorMode=1. A null capability
// gives an empty string, so a missing one fails the comparison instead of crashing the test.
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

} // namespace

TEST_F(CapabilityLoading, CacheValueIsLaidOutByteForByte)
{
    m_package.Write(L"c.xml", kSmallModel);
    auto config = Prepared();
    EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config));
    // Read from the XML, the text serves as the value. It is no parameter, so the packed record
    // for Quality has nothing but its ID.
    EXPECT_EQ(L"fine", std::wstring(Find(*config, L"Quality")->GetValue()));
    config->Release();

    std::string expected = CacheHeader(L"", L"EN", 2) + SmallModelRecords();
    EXPECT_EQ(expected, m_package.CacheValue(m_printer));
    DWORD type = 0;
    // Passing no data buffer asks for the type alone, and RRF_RT_ANY accepts whatever type is
    // stored, so a wrong type is reported by the comparison below and not as a failed call.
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
        // Packed before Release, while the model is still loaded, to be compared with what the
        // second configurator gets from the cache.
        first = PackedCapabilities(*config);
        config->Release();
    }
    // Neither the model nor the configuration file is consulted again.
    m_package.Remove(L"c.xml");
    // The new file locks Quality instead of Duplex. If it were consulted the lock would move, so a
    // lock still on Duplex and none on Quality prove that the cached result was used.
    m_package.Write(L"cf.xml", "<Model><Capabilities><Capability ID='Quality' LOCK='TRUE'/></Capabilities></Model>");
    auto config = Prepared();
    // The documents exist but have not been loaded, which shows that the cache spares the XML
    // parsing altogether.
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
    // The configurator runs with an empty suffix and the language EN. The header must match both
    // exactly: "en" is refused because the comparison respects case, and an empty language does
    // not count as a match.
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
        // Marker does not occur in the model file, so seeing it can only mean that the planted
        // cache was used. It is planted as hidden to show that the flag survives as well.
        std::string planted = CacheHeader(c.suffix, c.language, 1) + BareCapabilityRecord(L"Marker", 1);
        // Overwrites what the previous case left behind, which may be a rebuilt and valid cache.
        m_package.SetCacheValue(m_printer, planted);
        auto config = Prepared();
        if (c.bUsed) {
            EXPECT_EQ(L"Marker", CapabilityIds(*config));
            EXPECT_EQ(1, Find(*config, L"Marker")->m_bHidden);
            // A cache that was accepted is left as it is, not written again.
            EXPECT_EQ(planted, m_package.CacheValue(m_printer));
        } else {
            EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config)) << WideToUtf8(c.language);
            // A refused cache is replaced by one for the current suffix and language, and this has
            // happened before Release.
            EXPECT_EQ(CacheHeader(L"", L"EN", 2) + SmallModelRecords(), m_package.CacheValue(m_printer));
        }
        config->Release();
    }
}

TEST_F(CapabilityLoading, DamagedCacheIsHandledQuicklyInBoundedMemory)
{
    m_package.Write(L"c.xml", kSmallModel);
    // What a refused value must be replaced by: the same bytes as a load that finds no cache.
    std::string rebuilt = CacheHeader(L"", L"EN", 2) + SmallModelRecords();
    // Suffix and language are correct here, so the cases built on it fail for the missing or
    // shortened count and not for a mismatch.
    std::string header = PackedBytes().Str(L"").Str(L"EN").Bytes();
    // The values are cut or inflated at different depths. One claims a string length of 0x7FFE
    // with just two more bytes behind it; another claims 0xFFFFFFFF capabilities but holds one. A
    // count of 3 over two bare records is refused as well, because the bytes can't hold that many.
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
        // Taken before the load so that only growth beyond the earlier peak is charged to this
        // case.
        SIZE_T peakBefore = PeakPrivateBytes();
        DWORD start = GetTickCount();
        auto config = Prepared();
        // Unsigned subtraction gives the right difference even if the tick count wraps around
        // between the two readings.
        DWORD elapsed = GetTickCount() - start;
        EXPECT_LT(elapsed, 3000u) << c.what;
        // The limit is 64 shifted left by 20 bits, which is 64 MiB. Reserving even one byte for
        // each of 0xFFFFFFFF claimed capabilities would take about 4 GiB and fail here.
        EXPECT_LT(PeakPrivateBytes() - peakBefore, static_cast<SIZE_T>(64) << 20) << c.what;
        if (c.ids == nullptr) {
            EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config)) << c.what;
            EXPECT_EQ(rebuilt, m_package.CacheValue(m_printer)) << c.what;
        } else {
            EXPECT_EQ(std::wstring(c.ids), CapabilityIds(*config)) << c.what;
            // Once the header is accepted the stored value is not rewritten, not even when a
            // record turns out to be cut short.
            EXPECT_EQ(c.value, m_package.CacheValue(m_printer)) << c.what;
        }
        config->Release();
    }
}

// The header claims two capabilities but just one record follows. Its longer strings supply enough
// bytes for the count of 2 to be accepted, so reading starts and the second capability finds
// nothing left.
TEST_F(CapabilityLoading, EmptiedCapabilityFindsNoBytesAndIsHidden)
{
    m_package.Write(L"c.xml", kSmallModel);
    m_package.SetCacheValue(m_printer, CacheHeader(L"", L"EN", 2) + PackedBytes().U8(0).Str(L"Long").U16(1)
                                                                      .Str(L"ID").Str(std::wstring(6, L'x')).Bytes());
    auto config = Prepared();
    // Both entries are indexed below, so the test must stop here if the count is wrong.
    ASSERT_EQ(2, config->m_aCapabilities.GetSize());
    EXPECT_EQ(0, config->m_aCapabilities[0]->m_bHidden);
    EXPECT_EQ(std::wstring(6, L'x'), std::wstring(config->m_aCapabilities[0]->GetParamValue(CString(L"ID"))));
    // The capability that found no bytes stays in the list with an empty id and is marked hidden,
    // so the list length still agrees with the header's count.
    EXPECT_EQ(1, config->m_aCapabilities[1]->m_bHidden);
    EXPECT_TRUE(config->m_aCapabilities[1]->m_strId.IsEmpty());
    config->Release();
}

TEST_F(CapabilityLoading, ModelElementsAsTheyAreRead)
{
    // Translations are grouped under the capability's id, and Letter is the one text translated
    // here; Legal therefore shows what happens without a translation.
    m_package.Write(L"en.xml", "<Translation><Messages ID='PaperSize'>"
                               "<Message><Id>Letter</Id><Value>Letter (US)</Value></Message></Messages></Translation>");
    // The second Items element, the Item placed directly under a Capability and the Capability
    // outside Capabilities are there to be ignored.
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
    // Must exist before the load, because the line about the duplicate is written while the
    // elements are read.
    LogCapture capture;
    auto config = Prepared();
    EXPECT_EQ(L"PaperSize,NotInTheTable", CapabilityIds(*config));
    CCapability* p = Find(*config, L"PaperSize");
    // Four items, all from the first Items element; the one named Second is not among them.
    ASSERT_EQ(4, p->m_aItems.GetSize());
    // The first PaperSize wins. The later duplicate with VALUE 2 neither replaces it nor changes
    // its value.
    EXPECT_EQ(L"9", std::wstring(p->GetValue()));
    // The element text takes precedence over the ID attribute as the item's id. The attribute is
    // still kept as a parameter, so attr can be found there and nowhere else.
    EXPECT_EQ(L"Letter", std::wstring(p->m_aItems[0]->GetID()));
    EXPECT_EQ(L"Letter (US)", std::wstring(p->m_aItems[0]->GetName()));
    EXPECT_EQ(L"attr", std::wstring(p->m_aItems[0]->GetParamValue(CString(L"ID"))));
    EXPECT_EQ(L"Legal", std::wstring(p->m_aItems[1]->GetID()));
    EXPECT_EQ(L"Legal", std::wstring(p->m_aItems[1]->GetName()));
    EXPECT_EQ(L"", std::wstring(p->m_aItems[2]->GetID()));
    EXPECT_EQ(L"", std::wstring(p->m_aItems[2]->GetName()));
    EXPECT_EQ(L"3", std::wstring(p->m_aItems[2]->GetValue()));
    EXPECT_EQ(L"A4", std::wstring(p->m_aItems[3]->GetID()));
    // A display name is derived from the text alone, so an item that has just an ID attribute gets
    // none.
    EXPECT_EQ(L"", std::wstring(p->m_aItems[3]->GetName()));
    EXPECT_EQ(L"2100", std::wstring(p->m_aItems[3]->GetParamValue(CString(L"WIDTH"))));
    EXPECT_EQ(0, Find(*config, L"NotInTheTable")->m_aItems.GetSize());

    auto lines = capture.Lines();
    // Counts matching lines instead of looking for one, so that a duplicate reported twice would
    // fail too.
    long duplicates = std::count_if(lines.begin(), lines.end(), [](const std::wstring& l) {
        return l.find(L"=== Function CConfigurator::CheckCapability : Error - Capability PaperSize duplicated") !=
               std::wstring::npos;
    });
    EXPECT_EQ(1, duplicates);
    config->Release();
}

TEST_F(CapabilityLoading, ConfigurationDocumentLocksAndDefaults)
{
    // Duplex starts without a LOCK and ColorMode with FALSE, so the cases can tell a lock that was
    // added from one that was changed or left alone.
    const char kModel[] =
        "<Model><Capabilities>"
        "<Capability ID='Duplex' VALUE='0'/>"
        "<Capability ID='ColorMode' VALUE='1' LOCK='FALSE'/>"
        "<Capability ID='DefaultDEVMODE'><Items>"
        "<Item ID='Duplex' VALUE='0'/><Item ID='ColorMode' VALUE='1'/><Item ID='PaperSize' VALUE='9'/>"
        "</Items></Capability>"
        "<Capability ID='Quality' VALUE='600'/>"
        "</Capabilities></Model>";
    // In the first case the file's defaults PaperSize=11 and Duplex=1 come first, followed by
    // ColorMode=1, the one model item it lacks. The merged DefaultDEVMODE moves to the end of the
    // list. The lower-case "true" does not lock ColorMode, and NoSuchCapability is not added to
    // the model.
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
        // The cases share one printer name. Without this deletion the second case would be served
        // from the cache of the first and its files would not be read.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer).c_str(), L"Capabilities");
        auto config = Prepared();
        EXPECT_EQ(std::wstring(c.ids), CapabilityIds(*config)) << c.what;
        EXPECT_EQ(std::wstring(c.defaults), ItemList(Find(*config, L"DefaultDEVMODE"))) << c.what;
        // A parameter that does not exist reads as an empty string, so the empty expected values
        // mean that there is no LOCK.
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
        // The count in the header has a fixed width, so a header made with count 0 is as long as
        // the real one and can be used to skip it.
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
    // An empty model is stored as a header with count 0, which differs from having no value at
    // all.
    EXPECT_EQ(CacheHeader(L"", L"EN", 0), m_package.CacheValue(m_printer));
    // The empty cache is a cache: a model that has grown since is not read.
    m_package.Write(L"c.xml", kSmallModel);
    auto config = Prepared();
    EXPECT_EQ(0, config->m_aCapabilities.GetSize());
    // Without this check an empty list could also come from a failed load; here it shows that the
    // stored value answered.
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    config->Release();
}

TEST_F(CapabilityLoading, WithoutPrinterNameNothingIsCached)
{
    m_package.Write(L"c.xml", kSmallModel);
    // An empty printer name leaves no key to store a cache under, yet the model must load from the
    // files as usual.
    auto config = m_package.NewConfigurator(L"");
    ASSERT_TRUE(config->AddRef());
    EXPECT_EQ(L"Duplex,Quality", CapabilityIds(*config));
    config->Release();
    // Neither the model's key nor a key below it got a cache.
    DWORD cb = 0;
    // With no buffer given the call would succeed if the value existed, so any other result means
    // that nothing was stored at this level.
    EXPECT_NE(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, m_package.UserKey().c_str(), L"Capabilities", RRF_RT_ANY,
                                          nullptr, nullptr, &cb));
    HKEY hKey = nullptr;
    // The key has to open, or the count of subkeys below would stay at its initial zero and prove
    // nothing.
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
    // Copies the sample under the package's own base name, so the configurator finds its files by
    // suffix just as it finds those written by the other tests.
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    std::wstring printer = UniqueName(L"ZepNoPrinter ");
    std::string cold;
    {
        auto config = package.NewConfigurator(printer);
        ASSERT_TRUE(config->AddRef());
        // DefaultDEVMODE comes last because the configuration file contributes defaults, which
        // moves the merged capability to the end.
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
        // Guards the index below; the rule examined belongs to the second item.
        ASSERT_EQ(2, pStapler->m_aItems.GetSize());
        ASSERT_EQ(1, pStapler->m_aItems[1]->m_aConstraints.GetSize());
        EXPECT_EQ(1, pStapler->m_aItems[1]->m_aConstraints[0]->m_bPermit);
        // The packed form leaves out values that come from element text, which a cache can't give
        // back, so the cold and the warm model can be compared byte for byte.
        cold = PackedCapabilities(*config);
        config->Release();
    }
    auto config = package.NewConfigurator(printer);
    ASSERT_TRUE(config->AddRef());
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    EXPECT_EQ(cold, PackedCapabilities(*config));
    config->Release();
}

namespace {

// A model of n capabilities with distinct ids, then one more of the first id. The ids
// share a long beginning, so that comparing two of them costs as much as reading one:
// a check against every earlier id then shows against the reading.
std::string ManyCapabilities(int n)
{
    const std::string prefix(300, 'C');
    std::string xml = "<Model><Capabilities>";
    for (int i = 0; i < n; ++i)
        xml += "<Capability ID='" + prefix + std::to_string(i) + "' VALUE='" + std::to_string(i) + "'/>";
    // The repeated id has a different VALUE, which lets the caller see which of the two elements
    // was kept.
    xml += "<Capability ID='" + prefix + "0' VALUE='again'/></Capabilities></Model>";
    return xml;
}

// Milliseconds of reading the capabilities of a prepared model document, the best of
// three, with nothing cached (no printer).
double LoadMilliseconds(PackageFixture& package, int n)
{
    package.Write(L"c.xml", ManyCapabilities(n));
    auto config = package.NewConfigurator(L"");
    EXPECT_TRUE(config->AddRef());
    // The file holds n + 1 elements, so a count of n means that the duplicate was dropped.
    EXPECT_EQ(n, config->m_aCapabilities.GetSize());
    double best = 1e30;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    for (int round = 0; round < 3; ++round) {
        // Held across emptying and reloading so that no other thread can see the list half built.
        // A critical section may be entered again by the thread that owns it.
        EnterCriticalSection(&config->m_cs);
        // Without this the ids of the earlier load would still be present and the elements would
        // count as duplicates. It comes before the first time stamp so that freeing the old
        // entries is not measured.
        config->m_aCapabilities.RemoveAll();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        config->LoadCapabilities();
        QueryPerformanceCounter(&t1);
        LeaveCriticalSection(&config->m_cs);
        // Ticks times 1000 divided by ticks per second give milliseconds: 25,000 ticks at
        // 10,000,000 per second are 2.5 ms. Taking the minimum discards rounds slowed by other
        // work on the machine.
        best = std::min(best, 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
    }
    // The first of the two equal ids is kept.
    EXPECT_EQ(CString(L"0"), config->m_aCapabilities[0]->GetValue());
    config->Release();
    return best;
}

} // namespace

TEST(CapabilityLoadingScale, DuplicateCheckStaysLinear)
{
    // Four times the capabilities take about four times as long; a check that compares
    // each id with every earlier one takes about sixteen times as long.
    PackageFixture package;
    LogCapture quiet;   // one trace line per duplicate only
    double small = LoadMilliseconds(package, 1500);
    double large = LoadMilliseconds(package, 6000);
    // The factor 8 lies between the expected 4 and the 16 of a quadratic check, leaving a margin
    // of two on either side for noisy timing.
    EXPECT_LT(large, 8.0 * small) << small << " ms for 1500, " << large << " ms for 6000";
}

TEST_F(CapabilityLoading, CacheOfAFullModelByteForByte)
{
    // Written out by hand: an item named by its translation (non-ASCII), an item id
    // that is not ASCII, a rule with parameters of its own, and the configuration file
    // applied (a lock and the default settings).
    m_package.Write(L"c.xml",
                    "<?xml version='1.0' encoding='UTF-8'?><Model><Capabilities>"
                    "<Capability ID='Quality' VALUE='2'>"
                    "<Constraints ID='PaperType' PERMIT='TRUE'><Constraint VALUE='3' NOTE='x'/></Constraints>"
                    "<Items><Item VALUE='1'>Fine</Item><Item ID='\xC3\x9Cn\xC3\xAF' VALUE='2'/></Items>"
                    "</Capability>"
                    "<Capability ID='Duplex' VALUE='1'/>"
                    "<Capability ID='DefaultDEVMODE'><Items><Item ID='Quality' VALUE='1'/>"
                    "<Item ID='Duplex' VALUE='0'/></Items></Capability>"
                    "</Capabilities></Model>");
    m_package.Write(L"en.xml",
                    "<?xml version='1.0' encoding='UTF-8'?><Translation><Messages ID='Quality'><Message>"
                    "<Id>Fine</Id><Value>Feine Qualit\xC3\xA4t \xE2\x9C\x93</Value></Message></Messages></Translation>");
    m_package.Write(L"cf.xml",
                    "<Model><Capabilities><Capability ID='Duplex' LOCK='TRUE'/>"
                    "<Capability ID='DefaultDEVMODE'><Items><Item ID='Duplex' VALUE='1'/></Items></Capability>"
                    "</Capabilities></Model>");
    {
        // Loads from the files and writes the cache; the second configurator further down then has
        // a value to read.
        auto config = Prepared();
        config->Release();
    }
    // Fine has one parameter, as its id came from the text, while the item with an ID attribute
    // has two. The count of 3 covers the order Quality, Duplex, DefaultDEVMODE.
    std::string expected =
        CacheHeader(L"", L"EN", 3) +
        PackedBytes()
            // Quality: its parameters, the permit rule on PaperType = 3 with the rule's own
            // attributes, the translated item and the item of the non-ASCII id.
            .U8(0).Str(L"Quality").U16(2).Param(L"ID", L"Quality").Param(L"VALUE", L"2")
            .U16(1).U8(1).Str(L"PaperType").Str(L"3").U16(2).Param(L"VALUE", L"3").Param(L"NOTE", L"x")
            .U16(2)
            .Str(L"Feine Qualit\x00e4t \x2713").Str(L"Fine").U16(1).Param(L"VALUE", L"1").U16(0)
            .Str(L"").Str(L"\x00dcn\x00ef").U16(2).Param(L"ID", L"\x00dcn\x00ef").Param(L"VALUE", L"2").U16(0)
            // Duplex, locked by the configuration file.
            .U8(0).Str(L"Duplex").U16(3).Param(L"ID", L"Duplex").Param(L"VALUE", L"1").Param(L"LOCK", L"TRUE")
            .U16(0).U16(0)
            // The configuration file's defaults, last, its own item first, then the
            // model's item that it lacks.
            .U8(0).Str(L"DefaultDEVMODE").U16(1).Param(L"ID", L"DefaultDEVMODE").U16(0).U16(2)
            .Str(L"").Str(L"Duplex").U16(2).Param(L"ID", L"Duplex").Param(L"VALUE", L"1").U16(0)
            .Str(L"").Str(L"Quality").U16(2).Param(L"ID", L"Quality").Param(L"VALUE", L"1").U16(0)
            .Bytes();
    EXPECT_EQ(expected, m_package.CacheValue(m_printer));

    // Read back from the cache, the model is the same.
    auto config = Prepared();
    EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
    CCapability* pQuality = config->GetCapability(L"Quality");
    ASSERT_NE(nullptr, pQuality);
    ASSERT_EQ(2, pQuality->m_aItems.GetSize());
    // The translated name is stored in the record, so it is available without the translation file
    // being read again.
    EXPECT_EQ(CString(L"Feine Qualit\x00e4t \x2713"), pQuality->m_aItems[0]->GetName());
    EXPECT_EQ(CString(L"x"), pQuality->m_aConstraints[0]->GetParamValue(CString(L"NOTE")));
    config->Release();
}

TEST(SamplePackage, QueriesOnThePreparedModel)
{
    PackageFixture package;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    ASSERT_TRUE(config->AddRef());
    ASSERT_TRUE(config->IsDataPrepared());
    IConfigurator& c = *config;   // through the table, as the core module asks

    // Lookups by name, selector and id.
    CCapability* pPaper = c.GetCapability(L"PaperSize");
    ASSERT_NE(nullptr, pPaper);
    EXPECT_EQ(4, pPaper->m_aItems.GetSize());   // the custom size is numbered only by the own driver's configurator
    // The selector is a printf-style format, so the argument has to match it: %ld takes a long,
    // hence 11L. It is expanded to VALUE=11 before items are compared.
    CCapabilityItem* pA5 = c.FindItem(L"PaperSize", L"VALUE=%ld", 11L);
    ASSERT_NE(nullptr, pA5);
    EXPECT_EQ(CString(L"A5"), pA5->GetID());
    // Conditions separated by a semicolon must both hold: ID equal to Letter and VALUE equal to 1.
    CCapabilityItem* pLetter = c.FindItemById(ctPaperSize, L"ID=%s;VALUE=%s", L"Letter", L"1");
    ASSERT_NE(nullptr, pLetter);
    EXPECT_EQ(CString(L"2550"), pLetter->GetParamValue(CString(L"WIDTH")));
    EXPECT_EQ(nullptr, c.FindItem(L"PaperSize", L"VALUE=%ld", 10L));
    wchar_t id[64] = L"?";
    c.GetItemIdByValue(id, 64, L"OutputBin", 2);
    EXPECT_EQ(std::wstring(L"FaceUp"), id);
    // An id that does not fit is not cut to "FaceU"; the buffer is made empty, so a caller can't
    // take part of an id for a whole one.
    c.GetItemIdByValue(id, 6, L"OutputBin", 2);   // "FaceUp" and its terminator need 7
    EXPECT_EQ(std::wstring(L""), id);

    // Switched on: "TRUE" exactly, and no rule against the language.
    EXPECT_NE(nullptr, c.GetEnabledCapability(ctAutoConfiguration));
    EXPECT_EQ(nullptr, c.GetEnabledCapability(ctStatora));
    EXPECT_EQ(nullptr, c.GetEnabledCapability(ctColorMode));   // "1" is not "TRUE"
    EXPECT_NE(nullptr, c.GetEnabledCapability(ctTonerSave));
    // The language is consulted at each query, so changing the field takes effect without a
    // reload. It must be set back, because later checks expect EN.
    config->m_strLanguage = L"JA";
    EXPECT_EQ(nullptr, c.GetEnabledCapability(ctTonerSave));
    config->m_strLanguage = L"EN";

    // Restrictions: a forbid rule of an item, a permit rule of an item, a capability's
    // language rule.
    CConstraint* pRule = nullptr;
    // The item of Duplex with value 1 forbids PaperType 3, and the matching rule is handed out.
    // Type 2 and the item with value 0 have no such rule and are not restricted.
    EXPECT_TRUE(c.IsItemRestricted(L"Duplex", 1, L"PaperType", 3, &pRule));
    ASSERT_NE(nullptr, pRule);
    EXPECT_EQ(CString(L"3"), pRule->GetValue());
    EXPECT_FALSE(c.IsItemRestricted(L"Duplex", 1, L"PaperType", 2, nullptr));
    EXPECT_FALSE(c.IsItemRestricted(L"Duplex", 0, L"PaperType", 3, nullptr));
    EXPECT_TRUE(c.IsItemRestrictedById(ctDuplex, 2, ctPaperType, 3, nullptr));
    // Cleared because it still points to the Duplex rule; otherwise the null check after the next
    // call would prove nothing.
    pRule = nullptr;
    // A permit rule restricts whatever it does not list. Stapler 1 permits OutputBin 1, so bin 2
    // is refused, and since no single rule matched there is none to return.
    EXPECT_TRUE(c.IsItemRestricted(L"Stapler", 1, L"OutputBin", 2, &pRule));
    EXPECT_EQ(nullptr, pRule);   // not listed: no rule handed out
    EXPECT_FALSE(c.IsItemRestricted(L"Stapler", 1, L"OutputBin", 1, nullptr));
    EXPECT_TRUE(c.IsRestrictedByIdStr(ctTonerSave, ctLang, L"JA", nullptr));
    EXPECT_FALSE(c.IsRestrictedByIdStr(ctTonerSave, ctLang, L"EN", nullptr));
    EXPECT_TRUE(c.HasConstraintsOn(L"TonerSave", L"Lang"));
    EXPECT_FALSE(c.HasConstraintsOn(L"Duplex", L"PaperType"));   // the items hold them
    EXPECT_TRUE(c.ItemHasConstraintsOn(L"Duplex", 2, L"PaperType"));
    EXPECT_FALSE(c.ItemHasConstraintsOnById(ctDuplex, 0, ctPaperType));
    EXPECT_TRUE(c.ItemHasConstraintsOnByIdStr(ctStapler, L"1", ctOutputBin));

    // Values of the default settings, the configuration file's first.
    CCapability* pDefaults = c.GetCapability(L"DefaultDEVMODE");
    // The texts TRUE and FALSE are converted to 1 and 0, and other values are read as numbers.
    // PaperSize=9 is thus 9, and Statora=FALSE is 0.
    const std::pair<const wchar_t*, unsigned short> defaults[] = {
        { L"EcoPrintingPreview", 1 }, { L"Duplex", 1 }, { L"AutoConfiguration", 1 },
        { L"Statora", 0 }, { L"PaperSize", 9 }, { L"ColorMode", 1 },
    };
    for (const auto& d : defaults) {
        // 77 is none of the expected values, so a call that returns true without setting the
        // result is noticed.
        unsigned short v = 77;
        EXPECT_TRUE(c.GetItemValue(pDefaults, d.first, &v)) << WideToUtf8(d.first);
        EXPECT_EQ(d.second, v) << WideToUtf8(d.first);
    }
    // A language variant of an item id: Fine_DE for German, Fine itself otherwise.
    unsigned short v = 0;
    EXPECT_TRUE(c.GetItemValue(c.GetCapability(L"Quality"), L"Fine", &v));
    EXPECT_EQ(1200, v);
    // With German set, asking for Fine finds the Fine_DE item and returns 1201 instead of 1200.
    // The caller passes the plain id in both cases.
    config->m_strLanguage = L"DE";
    EXPECT_TRUE(c.GetItemValue(c.GetCapability(L"Quality"), L"Fine", &v));
    EXPECT_EQ(1201, v);
    config->m_strLanguage = L"EN";

    // Positions of items of a switched-on capability.
    EXPECT_EQ(1, c.GetOptionIndex(ctTonerSave, 1));
    EXPECT_EQ(-1, c.GetOptionIndex(ctTonerSave, 2));
    EXPECT_EQ(-1, c.GetOptionIndex(ctPaperSize, 9));   // not switched on
    EXPECT_TRUE(c.GetValueOfOption(ctTonerSave, 1, &v));
    EXPECT_EQ(1, v);
    EXPECT_FALSE(c.GetValueOfOption(ctTonerSave, 2, &v));

    // List conversions.
    CSimpleArrayEx<__int64> values;
    // The return value is the number of entries written. An item without a VALUE still takes a
    // place, as 0, so positions agree with the item list.
    EXPECT_EQ(4, c.GetItemValues(&values, L"PaperSize"));
    ASSERT_EQ(4, values.GetSize());
    EXPECT_EQ(9, values[0]);
    EXPECT_EQ(1, values[1]);
    EXPECT_EQ(11, values[2]);
    EXPECT_EQ(0, values[3]);   // no VALUE
    CSimpleArrayEx<__int64> wanted;
    wanted.Add(3);
    wanted.Add(0);
    // The call creates the list and hands it over through this pointer, so the test has to release
    // it when done.
    IList* pIds = nullptr;
    EXPECT_EQ(2, c.GetItemIdsOfValues(&pIds, L"PaperType", &wanted));
    ASSERT_NE(nullptr, pIds);
    // The interface gives no typed access to the elements. The cast is valid because the list
    // created for ids is a CSimpleArrayEx of CString.
    auto* pIdList = static_cast<CSimpleArrayEx<CString>*>(pIds);
    EXPECT_EQ(CString(L"Plain"), (*pIdList)[0]);
    EXPECT_EQ(CString(L"Transparency"), (*pIdList)[1]);
    pIds->Release(1);
    CSimpleArrayEx<CString> names;
    names.Add(CString(L"Duplex"));
    // An unknown name yields ctNone and is not skipped, so each type stays at the index of its
    // name.
    names.Add(CString(L"Nothing"));
    names.Add(CString(L"Stapler"));
    CSimpleArrayEx<CapabilityType> types;
    EXPECT_EQ(3, c.GetCapabilityTypes(&types, &names));
    EXPECT_EQ(ctDuplex, types[0]);
    EXPECT_EQ(ctNone, types[1]);
    EXPECT_EQ(ctStapler, types[2]);

    // Locks: the configuration file's on Duplex, a new one on Stapler.
    EXPECT_EQ(CString(L"TRUE"), c.GetCapability(L"Duplex")->GetParamValue(CString(L"LOCK")));
    EXPECT_TRUE(c.SetCapabilityLock(ctStapler, true));
    EXPECT_EQ(CString(L"TRUE"), c.GetCapability(L"Stapler")->GetParamValue(CString(L"LOCK")));
    // Unlocking sets the LOCK parameter to FALSE and does not remove it, so afterwards the text
    // has to be compared, not the parameter's presence.
    EXPECT_TRUE(c.SetCapabilityLock(ctStapler, false));
    EXPECT_EQ(CString(L"FALSE"), c.GetCapability(L"Stapler")->GetParamValue(CString(L"LOCK")));
    // The sample model has no such capability, so there is nothing to lock and the call reports
    // false.
    EXPECT_FALSE(c.SetCapabilityLock(ctFinisher, true));
    config->Release();
}
