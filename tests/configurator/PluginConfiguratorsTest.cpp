// The plug-in configurators on packages with a PPD or GPD file of their own: the three
// values of the user's key, read, rebuilt and written; the merge of the model with the
// description file; and the installable options and their keyword blocks.
#include "configurator/PluginConfigurators.h"

#include "configurator/ConfigManager.h"
#include "configurator/DescriptionCaches.h"
#include "foundation/DomParser.h"
#include "foundation/Trace.h"
#include "model/CapabilityIds.h"

#include "ConfiguratorTestSupport.h"
#include "HighMemory.h"
#include "OptionSlots.h"
#include "PackageFixture.h"
#include "PluginSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Type 1 is the PostScript plug-in with a PPD file and type 2 the PCL one with a GPD file. The
// tests pass no other number, so whatever is not 1 counts as PCL here and in the helpers below.
const wchar_t* TypeName(unsigned int nType)
{
    return nType == 1 ? L"PostScript" : L"PCL";
}

// A literal's bytes, NULs included.
template <size_t N>
std::string Lit(const char (&s)[N])
{
    // N includes the terminator the compiler adds, so N - 1 keeps the NULs inside the literal:
    // Lit("\x01\x00") is 2 bytes long, while building the string from the bare pointer would stop
    // after the first.
    return std::string(s, N - 1);
}

// A configurator prepared by AddRef and released by the holder.
class Prepared
{
public:
    // A constructor cannot use ASSERT, which returns from the function, so a failed preparation is
    // only recorded here and the test runs on with the unprepared configurator.
    Prepared(unsigned int nType, const std::wstring& base, const std::wstring& printer)
        : m_config(NewPluginConfigurator(nType, base, printer))
    {
        EXPECT_TRUE(m_config->AddRef());
        EXPECT_TRUE(m_config->IsDataPrepared());
    }
    // The body runs before the member is destroyed, so the reference is given back while the
    // object still exists.
    ~Prepared() { m_config->Release(); }
    CPluginConfigurator* operator->() const { return m_config.get(); }
    CPluginConfigurator& operator*() const { return *m_config; }

private:
    std::unique_ptr<CPluginConfigurator> m_config;
};

// Holds one package and one printer name for each test. Tests that loop over both plug-in types
// make a local PackageFixture in each pass instead, so that values and caches written in one pass
// cannot serve the next.
class PluginPackage : public ::testing::Test
{
protected:
    PluginPackage() : m_printer(UniqueName(L"ZepNoPrinter ")) {}

    const std::wstring& Base() const { return m_package.m_base; }

    PackageFixture m_package;
    std::wstring m_printer;
};

// What the fixtures' installable features give: the ids of OptTray2, Finisher and the
// memory feature.
const std::string kInstallableIds("\x03\x00\xB0\x00\x16\x00\x67\x00", 8);

// The model's six capabilities come first, in the model's order, then those only the description
// file has, last one first. The PPD file ends with PrinterMemory and AvailableMemory among its
// unclaimed ones, so the merged list goes on with AvailableMemory, PrinterMemory. A change to
// either fixture changes these texts.
std::wstring MergedIds(unsigned int nType)
{
    return nType == 1 ? L"Copies,Duplex,Finisher,PaperSize,OptionalTray2,DefaultDEVMODE,"
                        L"AvailableMemory,PrinterMemory,OptionalTray,OutputProtocol"
                      : L"Copies,Duplex,Finisher,PaperSize,OptionalTray2,DefaultDEVMODE,"
                        L"PrinterMemory,TransparencySeparator,Stapler,OptionalTray";
}

// A null capability gives an empty text, so a capability that was not found shows up as a failed
// comparison and not as a crash.
std::wstring ItemIds(const CCapability* p)
{
    std::wstring out;
    for (int i = 0; p != nullptr && i < p->m_aItems.GetSize(); ++i)
        out += (i > 0 ? L"," : L"") + std::wstring(p->m_aItems[i]->m_strId);
    return out;
}

// Takes the base class, so it serves capabilities and items alike. Order and repeated names are
// kept, which lets a test see a LOCK that was appended behind an older one.
std::wstring Params(const CParameterSupport* p)
{
    std::wstring out;
    for (int i = 0; p != nullptr && i < p->m_aParams.GetSize(); ++i)
        out += (i > 0 ? L";" : L"") + std::wstring(p->m_aParams[i]->GetName()) + L"=" +
               std::wstring(p->m_aParams[i]->GetValue());
    return out;
}

// The line searched for is the one the reader of that type writes when it runs, so the count says
// how often the description file was parsed: 0 means the stored values or the cache were enough.
int CountReaderLines(const std::vector<std::wstring>& lines, unsigned int nType)
{
    int n = 0;
    for (const std::wstring& line : lines) {
        if (line.find(nType == 1 ? L"CPpdMapper::ConvertPpd(): '" : L"CGpdCapabilityReader::Run() - '") !=
            std::wstring::npos)
            ++n;
    }
    return n;
}

// The option map's bytes of the fixtures, records in file order.
std::string FixtureMap(unsigned int nType)
{
    // Layout: the number of features in 16 bits, then for each feature its key, its number of
    // records and the records. The keys start at 0 for the PPD file and at 1 for the GPD file. PPD
    // records are the file's lines as they stand, tab included.
    PackedBytes bytes;
    bytes.U16(3);
    if (nType == 1) {
        bytes.U16(0).U16(2).Str(L"*OptTray2 False/Not Installed: \"\"").Str(L"*OptTray2 True/Installed: \"\"");
        bytes.U16(1).U16(2).Str(L"*Finisher None/None: \"\"").Str(L"*Finisher\tMPFinisher/Multi-purpose finisher: \"\"");
        bytes.U16(2).U16(2).Str(L"*InstalledMemory 256MB/256 MB: \"\"").Str(L"*InstalledMemory 512MB/512 MB: \"\"");
    } else {
        // The NULs are appended as single characters, because a literal L"\0" would count as an
        // empty string and add nothing. The name the user sees stands before the option's keyword.
        auto record = [](const wchar_t* f, const wchar_t* n, const wchar_t* o) {
            return std::wstring(f) + L'\0' + n + L'\0' + o;
        };
        bytes.U16(1).U16(2).Str(record(L"OptTray2", L"Not installed", L"False")).Str(record(L"OptTray2", L"Installed", L"True"));
        bytes.U16(2).U16(2).Str(record(L"Finisher", L"None", L"None"))
            .Str(record(L"Finisher", L"Multi-purpose finisher", L"MPFinisher"));
        bytes.U16(3).U16(2).Str(record(L"Memory", L"256 MB", L"256MB")).Str(record(L"Memory", L"512 MB", L"512MB"));
    }
    return bytes.Bytes();
}

} // namespace

// ---- The three values ------------------------------------------------------------------

TEST_F(PluginPackage, TheFileIsReadOnceAndItsResultsStoredByteForByte)
{
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        const PluginValueNames& names = ValueNamesOf(nType);
        // The capture must exist before the configurator is made, since the file is read inside
        // the constructor of Prepared.
        LogCapture log;
        Prepared config(nType, package.m_base, m_printer);
        EXPECT_EQ(1, CountReaderLines(log.Lines(), nType));
        EXPECT_EQ(MergedIds(nType), IdsOf(config->m_aCapabilities));
        // The merge either used up the file's capabilities or moved them into the model, so none
        // may be left waiting.
        EXPECT_EQ(0, config->m_aDescCapabilities.GetSize());

        DWORD dwType = 0;
        // Eight bytes: the count 3 in 16 bits, then three ids of 16 bits each, 2 + 3 * 2 = 8.
        EXPECT_EQ(kInstallableIds, UserValue(package, names.pszInstallable, &dwType));
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
        EXPECT_EQ(FixtureMap(nType), UserValue(package, names.pszMap, &dwType));
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
        // The capabilities value holds every capability of the file, as it packs.
        std::string caps = UserValue(package, names.pszCapabilities, &dwType);
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
        CPtrArray<CCapability> read(true);
        // The stored bytes go through the configurator's own parser rather than being compared
        // with a fixed text, so the check covers packing and parsing together.
        ASSERT_EQ(kCacheParsed, ParseDescCapabilities(reinterpret_cast<const BYTE*>(caps.data()), caps.size(), read));
        EXPECT_EQ(nType == 1 ? L"OutputProtocol,DefaultDEVMODE,OptionalTray2,OptionalTray,Finisher,PrinterMemory,"
                               L"Duplex,PaperSize,AvailableMemory"
                             : L"Duplex,Finisher,OptionalTray,PaperSize,Stapler,TransparencySeparator,PrinterMemory,"
                               L"DefaultDEVMODE,OptionalTray2",
                  IdsOf(read));
        // The description file's own, untouched by the merge.
        int nPaper = -1;
        // Stays -1 when no PaperSize was parsed. The ASSERT below then ends the test before the
        // index is used.
        for (int i = 0; i < read.GetSize(); ++i)
            nPaper = read[i]->m_strId == L"PaperSize" ? i : nPaper;
        ASSERT_GE(nPaper, 0);
        // A5 is the telling entry: the model does not list it, so the merged PaperSize has only A4
        // and Letter. Finding it here shows that the value was packed from the file's results and
        // not from the merged ones.
        EXPECT_EQ(nType == 1 ? L"A4,A5,Letter" : L"A4,A5,Letter", ItemIds(read[nPaper]));
    }
}

// Checks that the three values alone are enough to rebuild the merged model.
TEST_F(PluginPackage, AllThreeValuesPresentNoFileIsOpened)
{
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        std::string first;
        {
            // The scope releases the first configurator before the file is removed, so the second
            // one has nothing of it in memory to fall back on.
            Prepared config(nType, package.m_base, m_printer);
            first = PackedCapabilities(*config);
        }
        // The file is gone, and another printer has no per-user cache: the values serve.
        package.Remove(ValueNamesOf(nType).pszExtension);
        LogCapture log;
        // The cache is kept for each printer name, so the changed name forces a real merge from
        // the values. With the old name the cache could answer, and the values would go untested.
        Prepared config(nType, package.m_base, m_printer + L" 2");
        std::vector<std::wstring> lines = log.Lines();
        EXPECT_EQ(0, CountReaderLines(lines, nType));
        EXPECT_FALSE(HasLine(lines, L"description file"));
        EXPECT_EQ(MergedIds(nType), IdsOf(config->m_aCapabilities));
        // Comparing the packed bytes covers parameters, items and order, where the list of ids
        // above would miss a lost item.
        EXPECT_EQ(first, PackedCapabilities(*config));
        EXPECT_EQ(3, config->m_aInstallableOptions.GetSize());
        EXPECT_EQ(3, config->m_mapInstallableOptions.GetSize());
    }
}

TEST_F(PluginPackage, OneValueDeletedReadsTheFileAgainWithNothingDoubled)
{
    for (unsigned int nType : { 2u, 1u }) {
        const PluginValueNames& names = ValueNamesOf(nType);
        // The three values stand or fall together: the lack of any one sends the configurator back
        // to the file, even though the other two are intact.
        for (const wchar_t* pszDeleted : { names.pszCapabilities, names.pszInstallable, names.pszMap }) {
            SCOPED_TRACE(WideToUtf8(pszDeleted));
            PackageFixture package;
            WritePluginPackage(package, nType);
            std::string values[3];
            std::string packed;
            {
                Prepared config(nType, package.m_base, m_printer);
                packed = PackedCapabilities(*config);
            }
            const wchar_t* all[] = { names.pszCapabilities, names.pszInstallable, names.pszMap };
            for (int i = 0; i < 3; ++i)
                values[i] = UserValue(package, all[i]);
            // Deleted only after the copies above were taken, so the rewritten value has something
            // to be compared with.
            DeleteUserValue(package, pszDeleted);
            LogCapture log;
            // The same printer: its per-user cache, merged from the values, is rebuilt too.
            Prepared config(nType, package.m_base, m_printer);
            EXPECT_EQ(1, CountReaderLines(log.Lines(), nType));
            EXPECT_EQ(MergedIds(nType), IdsOf(config->m_aCapabilities));
            EXPECT_EQ(packed, PackedCapabilities(*config));
            // Results taken from the two surviving values have to be dropped before the file's are
            // added. If they stayed, there would be more than the 3 features of the file.
            EXPECT_EQ(3, config->m_aInstallableOptions.GetSize());
            EXPECT_EQ(3, config->m_mapInstallableOptions.GetSize());
            // All three are compared, since the reading also writes the two that were still there,
            // and they must come out unchanged.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(values[i], UserValue(package, all[i])) << WideToUtf8(all[i]);
        }
    }
}

// The per-user cache was merged from the values: once the file is read again, the cache
// is rebuilt from the model and the new results.
TEST_F(PluginPackage, AFileReadAgainRebuildsThePerUserCache)
{
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        const PluginValueNames& names = ValueNamesOf(nType);
        {
            Prepared config(nType, package.m_base, m_printer);
            // PrinterMemory comes from the description file alone, the model has none. That makes
            // it the mark by which an outdated cache can be told.
            EXPECT_NE(nullptr, config->GetCapability(L"PrinterMemory"));
        }
        // The new file has no memory feature.
        std::string text = PluginFixture(nType == 1 ? L"plugin.ppd" : L"plugin.gpd");
        const std::string feature = nType == 1 ? "InstalledMemory" : "*Feature: Memory";
        ASSERT_NE(std::string::npos, text.find(feature));
        // The search goes on from the place of the last replacement. This ends only because
        // neither replacement contains the text searched for.
        for (size_t nAt = text.find(feature); nAt != std::string::npos; nAt = text.find(feature, nAt))
            text.replace(nAt, feature.size(), nType == 1 ? "InstalledNothing" : "*Feature: Nothing");
        package.Write(names.pszExtension, text);
        // Changing the file is not enough to have it read, because the three values would still
        // serve. Taking one away forces the reading.
        DeleteUserValue(package, names.pszMap);
        Prepared config(nType, package.m_base, m_printer);
        // The first configurator's cache for this printer held PrinterMemory, so a null here
        // proves that the cache was not used again.
        EXPECT_EQ(nullptr, config->GetCapability(L"PrinterMemory"));
        EXPECT_EQ(-1, config->GetOptionIndex(ctPrinterMemory, 512));
    }
}

TEST_F(PluginPackage, DamagedValuesAreReadFromTheFileAndRewritten)
{
    WritePluginPackage(m_package, 2);
    const PluginValueNames& names = ValueNamesOf(2);
    std::string good[3];
    const wchar_t* all[] = { names.pszCapabilities, names.pszInstallable, names.pszMap };
    {
        // A first preparation writes the good values from which the damaged ones below are made.
        Prepared config(2, Base(), m_printer);
    }
    for (int i = 0; i < 3; ++i)
        good[i] = UserValue(m_package, all[i]);
    // Each case spoils one value by its length, its count or its registry type. For example "3 ids
    // in 4 bytes" announces 3 ids, which need 2 + 6 = 8 bytes. Bytes after the end count as damage
    // too, so a value must fit its contents exactly.
    const struct
    {
        const char* pszName;
        // Index into the array of value names above: 0 capabilities, 1 installable ids, 2 option
        // map.
        int nValue;
        std::string bytes;
        DWORD dwType;
    } cases[] = {
        { "capabilities shorter than their count", 0, Lit("\x01\x00"), REG_BINARY },
        { "capabilities counting FF FF FF FF", 0, std::string(4, '\xFF'), REG_BINARY },
        { "capabilities counting FF FF FF FF before their records", 0, std::string(4, '\xFF') + good[0].substr(4),
          REG_BINARY },
        { "a capability record cut short", 0, good[0].substr(0, good[0].size() - 3), REG_BINARY },
        { "capabilities with a byte after their end", 0, good[0] + "\x07", REG_BINARY },
        { "capabilities as REG_SZ", 0, good[0], REG_SZ },
        { "3 ids in 4 bytes", 1, Lit("\x03\x00\xB0\x00"), REG_BINARY },
        { "ids as REG_DWORD", 1, Lit("\x00\x00\x00\x00"), REG_DWORD },
        { "ids with a byte after their end", 1, good[1] + std::string(1, '\0'), REG_BINARY },
        { "an option record cut short", 2, good[2].substr(0, good[2].size() - 1), REG_BINARY },
        { "option records counting FF FF", 2, Lit("\xFF\xFF"), REG_BINARY },
        { "option records with bytes after their end", 2, good[2] + Lit("\x00\x00"), REG_BINARY },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Only one value is spoiled in a case. The other two are good because the case before had
        // them rewritten, which the loop at the end of this one checks.
        SetUserValue(m_package, all[c.nValue], c.bytes, c.dwType);
        LogCapture log;
        // Taken before the preparation so that the difference shows what reading the damaged value
        // cost. A count of FF FF FF FF is 4294967295 records, and room reserved for so many would
        // go far beyond the 64 MB allowed below.
        SIZE_T cbBefore = PeakPrivateBytes();
        {
            Prepared config(2, Base(), m_printer);
            std::vector<std::wstring> lines = log.Lines();
            // The message must name the value that was spoiled, so a configurator that blamed
            // another one would fail here.
            EXPECT_TRUE(HasLineEndingWith(lines, L"CUnidrvPluginConfigurator::ReadCapabilities : Error - cached value '" +
                                                     std::wstring(all[c.nValue]) +
                                                     L"' is damaged: read from the description file"));
            EXPECT_EQ(1, CountReaderLines(lines, 2));
            EXPECT_EQ(MergedIds(2), IdsOf(config->m_aCapabilities));
            EXPECT_EQ(3, config->m_aInstallableOptions.GetSize());
        }
        // Nothing of the value's counts was believed.
        EXPECT_LT(PeakPrivateBytes() - cbBefore, static_cast<SIZE_T>(64u << 20));
        // The type is checked with the bytes, because two cases stored their value as REG_SZ or
        // REG_DWORD and the rewriting has to turn it back to REG_BINARY.
        for (int i = 0; i < 3; ++i) {
            DWORD dwType = 0;
            EXPECT_EQ(good[i], UserValue(m_package, all[i], &dwType)) << WideToUtf8(all[i]);
            EXPECT_EQ(static_cast<DWORD>(REG_BINARY), dwType);
        }
    }
}

// A package without its description file still gives a usable configurator, with the model's
// capabilities only, but leaves no trace that would keep a later one from looking again.
TEST_F(PluginPackage, AMissingFileWritesNothingAndIsLookedForAgain)
{
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        package.Write(L"c.xml", kPluginModel);
        const PluginValueNames& names = ValueNamesOf(nType);
        const std::wstring cls = nType == 1 ? L"CUIPluginConfigurator" : L"CUnidrvPluginConfigurator";
        {
            LogCapture log;
            Prepared config(nType, package.m_base, m_printer);
            EXPECT_TRUE(HasLineEndingWith(log.Lines(), cls + L"::ReadCapabilities : Error - description file '" +
                                                           package.File(names.pszExtension) +
                                                           L"' cannot be read: nothing cached"));
            // The reader was not even started, so the error comes from opening the file and not
            // from parsing it.
            EXPECT_EQ(0, CountReaderLines(log.Lines(), nType));
            EXPECT_EQ(L"Copies,Duplex,Finisher,PaperSize,OptionalTray2,DefaultDEVMODE", IdsOf(config->m_aCapabilities));
            EXPECT_EQ(0u, config->GetInstallableOptions(nullptr, 0));
        }
        // "(none)" is the helper's answer for a value that does not exist. An empty value would be
        // a different result, and would wrongly pass for a file without features.
        for (const wchar_t* pszName : { names.pszCapabilities, names.pszInstallable, names.pszMap })
            EXPECT_EQ("(none)", UserValue(package, pszName));
        // The per-user cache has to stay away as well. Had the model been cached without the
        // file's capabilities, the next preparation could take that and never show PrinterMemory.
        EXPECT_EQ("(none)", package.CacheValue(m_printer));

        // Once it is there, the next configurator reads it, and its per-user cache too.
        package.Write(names.pszExtension, PluginFixture(nType == 1 ? L"plugin.ppd" : L"plugin.gpd"));
        Prepared config(nType, package.m_base, m_printer);
        EXPECT_EQ(MergedIds(nType), IdsOf(config->m_aCapabilities));
        EXPECT_EQ(kInstallableIds, UserValue(package, names.pszInstallable));
        EXPECT_NE("(none)", package.CacheValue(m_printer));
    }
}

// An answer other than "read whole" caches nothing: a GPD paper without a spooler form,
// an empty PPD file.
TEST_F(PluginPackage, AFileNotReadWholeIsNotCached)
{
    const struct
    {
        unsigned int nType;
        std::string text;
        // The reader's answer as it appears in the message: 0 for the paper that has dimensions
        // but no matching form, 1 for the PPD file without text.
        int nAnswer;
    } cases[] = {
        { 2, "*Feature: PaperSize\n{\n*Option: Banner\n{\n*PageDimensions: PAIR(4961, 21260)\n}\n}\n", 0 },
        { 1, "", 1 },
    };
    for (const auto& c : cases) {
        PackageFixture package;
        package.Write(L"c.xml", kPluginModel);
        const PluginValueNames& names = ValueNamesOf(c.nType);
        package.Write(names.pszExtension, c.text);
        LogCapture log;
        {
            Prepared config(c.nType, package.m_base, m_printer);
            EXPECT_TRUE(HasLineEndingWith(log.Lines(), L"' was not read whole (answer " + std::to_wstring(c.nAnswer) +
                                                           L"): nothing cached"));
        }
        for (const wchar_t* pszName : { names.pszCapabilities, names.pszInstallable, names.pszMap })
            EXPECT_EQ("(none)", UserValue(package, pszName)) << WideToUtf8(pszName);
        EXPECT_EQ("(none)", package.CacheValue(m_printer));
    }
}

// Without a key of its own (no OEM name) the file is read at every preparation.
TEST(PluginKey, AKeyThatCannotBeOpenedReadsTheFileEveryTime)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"c.xml"), kPluginModel);
    WriteFileBytes(dir.File(L".gpd"), PluginFixture(L"plugin.gpd"));
    const std::wstring printer = UniqueName(L"ZepNoPrinter ");
    // The second pass uses the same folder and printer. It would read nothing if the first had
    // managed to store its results, so one reader line in both passes shows that nothing was kept.
    for (int i = 0; i < 2; ++i) {
        LogCapture log;
        Prepared config(2, dir.Path(), printer);
        std::vector<std::wstring> lines = log.Lines();
        EXPECT_EQ(1, CountReaderLines(lines, 2)) << i;
        EXPECT_TRUE(HasLine(lines, L"CRegistryHandler - no model or printer name for key 'HKCU\\SOFTWARE\\Wendprint\\'"));
        // A key that cannot be opened costs only time: the configurator is as complete as one with
        // stored values.
        EXPECT_EQ(3, config->m_aInstallableOptions.GetSize());
        EXPECT_EQ(MergedIds(2), IdsOf(config->m_aCapabilities));
    }
}

// ---- The merge ---------------------------------------------------------------------------

namespace {

// Shared by the tests of this program, so each test that compares it sets it to 0 first.
int g_nDestroyed = 0;

// A capability whose destruction is counted.
class CountedCapability : public CCapability
{
public:
    // Adds the ID parameter itself, so the dump of a counted capability begins with ID=. A
    // capability made by the code under test shows no such entry unless that code adds it.
    explicit CountedCapability(const wchar_t* pszId) : CCapability(pszId) { Add(new CParameter(L"ID", pszId)); }
    ~CountedCapability() override { ++g_nDestroyed; }
};

CCapabilityItem* NewItem(const wchar_t* pszId, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params)
{
    CCapabilityItem* p = new CCapabilityItem(pszId);
    for (const auto& param : params)
        p->Add(new CParameter(param.first, param.second));
    return p;
}

// The list does not own its elements: they live until the end of the full expression that contains
// the braces. An ItemSpec may therefore be used within the call it is written in, but not stored
// for later.
struct ItemSpec
{
    const wchar_t* pszId;
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params;
};

// The ID comes first, from the constructor, then the parameters in the order given. The expected
// texts of the merge table depend on that order.
CountedCapability* NewCapability(const wchar_t* pszId, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> params,
                                 std::initializer_list<ItemSpec> items)
{
    CountedCapability* p = new CountedCapability(pszId);
    for (const auto& param : params)
        p->Add(new CParameter(param.first, param.second));
    for (const ItemSpec& item : items)
        p->AddItem(NewItem(item.pszId, item.params));
    return p;
}

// The text of a capability: its parameters, then each item with its parameters.
std::wstring Dump(const CCapability* p)
{
    // Gives a null capability a text of its own, so that it cannot be mistaken for one without
    // parameters and items.
    if (p == nullptr)
        return L"(none)";
    std::wstring out = std::wstring(p->m_strId) + L" [" + Params(p) + L"]";
    for (int i = 0; i < p->m_aItems.GetSize(); ++i)
        out += L" " + std::wstring(p->m_aItems[i]->m_strId) + L"{" + Params(p->m_aItems[i]) + L"}";
    return out;
}

} // namespace

// Calls AddCapability directly with one capability of the model and at most one of the file, and
// checks who survives, who owns what and what the survivor looks like.
TEST(PluginMerge, EachModelCapabilityWithTheDescriptionFiles)
{
    typedef std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> P;
    const struct
    {
        const char* pszName;
        // Functions and not finished objects, so that each capability is made after the counter is
        // reset and belongs to one case only.
        std::function<CountedCapability*()> model;
        std::function<CountedCapability*()> desc;   // null: the file has none of the id
        bool bModelKept;                          // AddCapability's answer
        // Counts only what AddCapability itself deletes. A 1 stands for the file's capability,
        // which is not needed once the model's or a replacement is kept.
        int nDestroyed;                           // during AddCapability
        std::wstring kept;
    } cases[] = {
        { "Duplex locked TRUE: the file's, locked",
          [] { return NewCapability(L"Duplex", P{ { L"LOCK", L"TRUE" } }, { { L"M", P{ { L"VALUE", L"1" } } } }); },
          [] { return NewCapability(L"Duplex", P{ { L"LOCK", L"FALSE" } }, { { L"D", P{ { L"VALUE", L"2" } } } }); },
          false, 0, L"Duplex [ID=Duplex;LOCK=FALSE;LOCK=TRUE] D{VALUE=2}" },
        { "Duplex locked true: the same, the value as written",
          [] { return NewCapability(L"Duplex", P{ { L"LOCK", L"true" } }, {}); },
          [] { return NewCapability(L"Duplex", P{}, { { L"D", P{} } }); }, false, 0,
          L"Duplex [ID=Duplex;LOCK=true] D{}" },
        { "Duplex locked FALSE: the model's",
          [] { return NewCapability(L"Duplex", P{ { L"LOCK", L"FALSE" } }, { { L"M", P{} } }); },
          [] { return NewCapability(L"Duplex", P{}, { { L"D", P{} } }); }, true, 1, L"Duplex [ID=Duplex;LOCK=FALSE] M{}" },
        { "Duplex unlocked: the model's",
          [] { return NewCapability(L"Duplex", P{ { L"VALUE", L"0" } }, { { L"M", P{} } }); },
          [] { return NewCapability(L"Duplex", P{ { L"LOCK", L"TRUE" } }, { { L"D", P{} } }); }, true, 1,
          L"Duplex [ID=Duplex;VALUE=0] M{}" },
        { "PaperSize by PPDKEYWORD: the file's papers the model lists, in the file's order",
          [] {
              // Listed as Letter, A4 while the file has a4, a5, letter. The result a4, letter
              // shows that the file's order wins and that a5, which no model item names, is
              // dropped.
              return NewCapability(L"PaperSize", P{}, { { L"Letter", P{ { L"PPDKEYWORD", L"Letter" } } },
                                                        { L"A4", P{ { L"PPDKEYWORD", L"A4" } } } });
          },
          [] {
              // The ids differ from the model's in case, so the pairs can only have been found
              // through PPDKEYWORD. The VALUE entries survive because the items kept are the
              // file's own.
              return NewCapability(L"PaperSize", P{ { L"PPDKEYWORD", L"PageSize" } },
                                   { { L"a4", P{ { L"PPDKEYWORD", L"A4" }, { L"VALUE", L"9" } } },
                                     { L"a5", P{ { L"PPDKEYWORD", L"A5" }, { L"VALUE", L"11" } } },
                                     { L"letter", P{ { L"PPDKEYWORD", L"Letter" }, { L"VALUE", L"1" } } } });
          },
          false, 0, L"PaperSize [ID=PaperSize;PPDKEYWORD=PageSize] a4{PPDKEYWORD=A4;VALUE=9} letter{PPDKEYWORD=Letter;VALUE=1}" },
        { "PaperSize locked: the file's, locked",
          [] { return NewCapability(L"PaperSize", P{ { L"LOCK", L"TRUE" } }, { { L"x", P{ { L"PPDKEYWORD", L"A5" } } } }); },
          [] {
              // The model's item is called x but carries the keyword A5, so a5 stays and a4 goes.
              // The lock does not switch off the choice of papers, it is only carried over.
              return NewCapability(L"PaperSize", P{}, { { L"a4", P{ { L"PPDKEYWORD", L"A4" } } },
                                                        { L"a5", P{ { L"PPDKEYWORD", L"A5" } } } });
          },
          false, 0, L"PaperSize [ID=PaperSize;LOCK=TRUE] a5{PPDKEYWORD=A5}" },
        { "PaperSize by item id when the file's first paper has no PPDKEYWORD",
          [] { return NewCapability(L"PaperSize", P{}, { { L"A5", P{ { L"PPDKEYWORD", L"x" } } } }); },
          [] { return NewCapability(L"PaperSize", P{}, { { L"A4", P{} }, { L"A5", P{ { L"PPDKEYWORD", L"y" } } } }); },
          false, 0, L"PaperSize [ID=PaperSize] A5{PPDKEYWORD=y}" },
        { "PaperSize of a model without items: the file's whole",
          [] { return NewCapability(L"PaperSize", P{}, {}); },
          [] { return NewCapability(L"PaperSize", P{}, { { L"A4", P{} }, { L"A5", P{} } }); }, false, 0,
          L"PaperSize [ID=PaperSize] A4{} A5{}" },
        { "DefaultDEVMODE: the model's, with the file's items it lacks",
          [] {
              // The model's VALUE=1 must win over the file's 0 for the same item.
              return NewCapability(L"DefaultDEVMODE", P{}, { { L"OptionalTray", P{ { L"ID", L"OptionalTray" }, { L"VALUE", L"1" } } } });
          },
          [] {
              // OptionalTray exists in the model and is discarded. FreeVM does not, so it is
              // appended behind the model's items. The file's capability itself is then deleted,
              // hence the 1.
              return NewCapability(L"DefaultDEVMODE", P{},
                                   { { L"OptionalTray", P{ { L"ID", L"OptionalTray" }, { L"VALUE", L"0" } } },
                                     { L"FreeVM", P{ { L"ID", L"FreeVM" }, { L"VALUE", L"4000" } } } });
          },
          true, 1,
          L"DefaultDEVMODE [ID=DefaultDEVMODE] OptionalTray{ID=OptionalTray;VALUE=1} FreeVM{ID=FreeVM;VALUE=4000}" },
        { "a model-only id locked: the model's",
          [] { return NewCapability(L"Copies", P{ { L"LOCK", L"TRUE" } }, {}); }, nullptr, true, 0,
          L"Copies [ID=Copies;LOCK=TRUE]" },
        { "a model-only DefaultDEVMODE", [] { return NewCapability(L"DefaultDEVMODE", P{}, { { L"A", P{} } }); },
          nullptr, true, 0, L"DefaultDEVMODE [ID=DefaultDEVMODE] A{}" },
        { "AdjustmentColorMatching: the wrapper's replacement, unlocked, keeps the model's choices",
          [] {
              // The replacement drops LOCK and the item with VALUE 4, and takes nothing from the
              // file, whose item with VALUE 7 does not appear. The model's object is not kept
              // either, so the caller still has to delete it.
              return NewCapability(L"AdjustmentColorMatching", P{ { L"VALUE", L"TRUE" }, { L"LOCK", L"TRUE" } },
                                   { { L"a", P{ { L"VALUE", L"1" } } }, { L"b", P{ { L"VALUE", L"4" } } },
                                     { L"c", P{ { L"VALUE", L"2" } } } });
          },
          [] { return NewCapability(L"AdjustmentColorMatching", P{}, { { L"file", P{ { L"VALUE", L"7" } } } }); },
          false, 1, L"AdjustmentColorMatching [VALUE=TRUE] a{VALUE=1} c{VALUE=2}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        g_nDestroyed = 0;
        int nMade = 0;
        {
            // The inner scope destroys the configurator before the final count, so that whatever
            // it still owned is included.
            CCustomConfiguratorT<CUnidrvPluginConfigurator> config(L"");
            // A bystander of another id. It shows that the merge removes the entry it matched and
            // leaves the rest of the array alone.
            CountedCapability* pUnclaimed = NewCapability(L"Unclaimed", {}, {});
            config.m_aDescCapabilities.Add(pUnclaimed);
            // Counts the bystander and the model's capability. The file's is added below when the
            // case has one, so a case makes 2 or 3.
            nMade = 2;
            if (c.desc) {
                config.m_aDescCapabilities.Add(c.desc());
                ++nMade;
            }
            CountedCapability* pModel = c.model();
            // LoadCapabilities is not involved here, so the test has to raise the flag around the
            // call itself.
            config.m_bMergeModel = true;
            bool bTaken = config.AddCapability(pModel);
            config.m_bMergeModel = false;
            EXPECT_EQ(c.bModelKept, bTaken);
            // Must be compared inside the scope, before the configurator's own destructor adds to
            // the counter.
            EXPECT_EQ(c.nDestroyed, g_nDestroyed);
            ASSERT_EQ(1, config.m_aCapabilities.GetSize());
            EXPECT_EQ(c.kept, Dump(config.m_aCapabilities[0]));
            // Compares the pointers, because a copy of the model's capability would have the same
            // dump.
            EXPECT_EQ(c.bModelKept, config.m_aCapabilities[0] == pModel);
            // The file's capability of the id left the array in every case.
            EXPECT_EQ(L"Unclaimed", IdsOf(config.m_aDescCapabilities));
            // The answer decides ownership: true means that the configurator keeps the object,
            // false that it stays with the caller. In the first Duplex case the model's is deleted
            // here, the file's and the bystander with the configurator, 3 in all.
            if (!bTaken)
                delete pModel;
        }
        // Everything made was destroyed once: a replacement of the wrapper's is no counted one.
        EXPECT_EQ(nMade, g_nDestroyed);
    }
}

TEST(PluginMerge, ATakenCapabilityThatCannotBeAppendedIsDeleted)
{
    // The counter still holds what earlier tests left in it.
    g_nDestroyed = 0;
    CCustomConfiguratorT<CUnidrvPluginConfigurator> config(L"");
    config.m_aDescCapabilities.Add(NewCapability(L"Duplex", {}, {}));
    CountedCapability* pModel = NewCapability(L"Duplex", { { L"LOCK", L"TRUE" } }, {});
    // An array as full as it can grow.
    config.m_aCapabilities.m_nCount = config.m_aCapabilities.m_nCapacity = CPtrArray<CCapability>::kMaxCapacity;
    config.m_bMergeModel = true;
    bool bTaken = config.AddCapability(pModel);
    // Has to be undone before the configurator is destroyed, since the array claims elements that
    // do not exist and its destructor would go through them.
    config.m_aCapabilities.m_nCount = config.m_aCapabilities.m_nCapacity = 0;
    config.m_bMergeModel = false;
    EXPECT_FALSE(bTaken);
    // The file's Duplex had already left its own array and found no place in the other. Nobody
    // else holds it, so AddCapability must delete it or it would leak.
    EXPECT_EQ(1, g_nDestroyed);
    EXPECT_EQ(0, config.m_aDescCapabilities.GetSize());
    // The refused model capability still belongs to the test, which brings the count to 2.
    delete pModel;
    EXPECT_EQ(2, g_nDestroyed);
    EXPECT_FALSE(config.AddCapability(nullptr));
}

TEST_F(PluginPackage, UnclaimedCapabilitiesFollowTheModelsInReverse)
{
    // The second Duplex is there to meet the first after the file's capability has been claimed,
    // so that only the check for duplicates is left to stop it.
    m_package.Write(L"c.xml", "<Model><Capabilities><Capability ID='Copies'/><Capability ID='Duplex' LOCK='TRUE'/>"
                              "<Capability ID='Duplex'/></Capabilities></Model>");
    m_package.Write(L".gpd", "");
    Prepared config(2, Base(), m_printer);
    g_nDestroyed = 0;
    // The preparation has already filled the array from the package. It is emptied so that the
    // direct call below starts afresh.
    config->m_aCapabilities.RemoveAll();
    for (const wchar_t* pszId : { L"A", L"B", L"Duplex", L"C" })
        config->m_aDescCapabilities.Add(NewCapability(pszId, {}, {}));
    LogCapture log;
    config->LoadCapabilities();
    // Duplex leaves the list A, B, Duplex, C when the model claims it. The remaining A, B, C are
    // taken from the end, which gives C, B, A.
    EXPECT_EQ(L"Copies,Duplex,C,B,A", IdsOf(config->m_aCapabilities));
    // The file's Duplex took the locked model's place; the second model Duplex is a
    // duplicate of it.
    EXPECT_EQ(0, g_nDestroyed);
    EXPECT_EQ(CString(L"TRUE"), config->m_aCapabilities[1]->GetParamValue(L"LOCK"));
    // Only the objects made by this test have the counted type, so the cast tells the file's
    // Duplex from the model's, which has the same id.
    EXPECT_NE(nullptr, dynamic_cast<CountedCapability*>(config->m_aCapabilities[1]));
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"Error - Capability Duplex duplicated"));
    EXPECT_EQ(0, config->m_aDescCapabilities.GetSize());
    // The storage is given back too, not just the elements.
    EXPECT_EQ(0, config->m_aDescCapabilities.m_nCapacity);
}

// The per-user cache holds the merged model: a warm preparation takes it as it is, also
// a capability that the configuration file locked and the description file has too.
TEST_F(PluginPackage, ColdAndWarmPreparationsAreEqual)
{
    // Compares three ways to the same model: read from the file, taken from the per-user cache,
    // and merged again from the stored values.
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        package.Write(L"cf.xml", "<Model><Capabilities><Capability ID='Duplex' LOCK='TRUE'/>"
                                 "<Capability ID='PrinterMemory' LOCK='TRUE'/>"
                                 "<Capability ID='DefaultDEVMODE'><Items><Item ID='Finisher' VALUE='4'/></Items>"
                                 "</Capability></Capabilities></Model>");
        std::string cold;
        std::wstring coldIds;
        {
            Prepared config(nType, package.m_base, m_printer);
            // Kept as packed bytes because the configurator is gone when the other two are
            // compared with it.
            cold = PackedCapabilities(*config);
            coldIds = IdsOf(config->m_aCapabilities);
            CCapability* pDuplex = config->GetCapability(L"Duplex");
            EXPECT_EQ(L"Off,LongEdge", ItemIds(pDuplex));   // the model's items, locked
            EXPECT_EQ(CString(L"TRUE"), pDuplex->GetParamValue(L"LOCK"));
            // The model itself has no PrinterMemory, so the configuration's lock can only have
            // reached the capability that came from the description file.
            EXPECT_EQ(CString(L"TRUE"), config->GetCapability(L"PrinterMemory")->GetParamValue(L"LOCK"));
        }
        LogCapture log;
        Prepared config(nType, package.m_base, m_printer);
        EXPECT_EQ(0, CountReaderLines(log.Lines(), nType));
        // The model's document was not loaded, so the capabilities came from the cache without any
        // merging.
        EXPECT_FALSE(config->m_pModelDoc->m_bLoaded);
        EXPECT_EQ(cold, PackedCapabilities(*config));
        EXPECT_EQ(0, config->m_aDescCapabilities.GetSize());

        // A new language prepares again, from the values, with nothing doubled.
        package.SetLanguage(L"FN");
        // This is a second reference on top of the one Prepared holds. It is AddRef that notices
        // the changed language and prepares again, and the Release below only balances it.
        ASSERT_TRUE(config->AddRef());
        config->Release();
        EXPECT_TRUE(config->m_pModelDoc != nullptr && config->m_pModelDoc->m_bLoaded);
        // The configuration's DefaultDEVMODE comes last.
        EXPECT_EQ(MergedIds(nType).replace(MergedIds(nType).find(L"DefaultDEVMODE,"), 15, L"") + L",DefaultDEVMODE",
                  coldIds);
        // For the comparison above, "DefaultDEVMODE," with its comma, 15 characters, is cut from
        // the usual list and the name put at the end. The ids after the language change must have
        // that same order.
        EXPECT_EQ(coldIds, IdsOf(config->m_aCapabilities));
        EXPECT_EQ(3, config->m_aInstallableOptions.GetSize());
        EXPECT_EQ(3, config->m_mapInstallableOptions.GetSize());
        EXPECT_EQ(0, config->m_aDescCapabilities.GetSize());
        EXPECT_EQ(cold, PackedCapabilities(*config));
    }
}

// ---- Options -----------------------------------------------------------------------------

namespace {

// Builds the feature, the name shown and the option keyword with NULs between them. Each NUL is
// appended as a character, since appending it as a string would add nothing.
CString GpdRecord(const wchar_t* pszFeature, const wchar_t* pszName, const wchar_t* pszOption)
{
    CString record(pszFeature);
    record += L'\0';
    record += pszName;
    record += L'\0';
    record += pszOption;
    return record;
}

// A configurator with the capabilities and installable features the test gives it.
template <class X>
class OptionConfigurator : public CCustomConfiguratorT<X>
{
public:
    // The base class depends on X, which is why its members are reached through this-> in the
    // methods below.
    OptionConfigurator() : CCustomConfiguratorT<X>(L"") {}

    void Feature(CapabilityType id, std::initializer_list<CString> records)
    {
        this->m_aInstallableOptions.Add(id);
        CSimpleArrayEx<CString> list;
        for (const CString& record : records)
            list.Add(record);
        // The keys are 41, 42 and so on, unlike any feature's index. The lists must therefore be
        // found by their place in the map, which follows the order of the features.
        this->m_mapInstallableOptions.Add(this->m_aInstallableOptions.GetSize() + 40, list);
    }
    void Capability(CapabilityType id, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items)
    {
        CCapability* p = new CCapability(GetCapabilityName(id));
        for (const auto& item : items) {
            CCapabilityItem* pItem = new CCapabilityItem(item.first);
            // An empty id leaves PPDKEYWORD out altogether, which gives an item that no record may
            // match.
            if (item.first[0] != L'\0')
                pItem->Add(new CParameter(L"PPDKEYWORD", item.first));
            pItem->Add(new CParameter(L"VALUE", item.second));
            p->AddItem(pItem);
        }
        this->m_aCapabilities.Add(p);
    }
};

// Asks twice, as a caller would: first without a buffer for the size, then with one.
std::string Block(IConfigurator& config, std::initializer_list<unsigned short> positions, unsigned int nCount)
{
    std::vector<unsigned short> list(positions);
    unsigned int cb = config.GetInstallableOptionKeywords(list.data(), nCount, nullptr);
    // Eight known bytes follow the room asked for, so a write past the announced size shows. They
    // also keep the string from being empty when the size is 0.
    std::string block(cb + 8, '\xCC');
    EXPECT_EQ(cb, config.GetInstallableOptionKeywords(list.data(), nCount, &block[0]));
    // Nothing beyond the size it answered.
    EXPECT_EQ(std::string(8, '\xCC'), block.substr(cb));
    block.resize(cb);
    return block;
}

} // namespace

TEST(PluginOptions, KeywordBlocksOfThePostScriptRecords)
{
    OptionConfigurator<CUIPluginConfigurator> config;
    config.Feature(ctOptionalTray2, { L"*OptTray2 False/Not Installed: \"\"", L"*OptTray2 True/Installed: \"\"" });
    config.Feature(ctFinisher, { L"*Finisher None: \"\"", L"*Finisher\tMP Fin\r\n/Multi: \"\"" });
    config.Feature(ctPrinterMemory, { L"*InstalledMemory 256MB/256 MB: \"\"", L"*InstalledMemory \x4E00MB/x: \"\"" });
    // Each feature gives its keyword, a NUL, the option, a NUL and a line feed, and two NULs end
    // the block. Here that is 8 + 1 + 4 + 1 + 1 + 2 = 17 bytes.
    EXPECT_EQ(Lit("OptTray2\0True\0\n\0\0"), Block(config, { 1 }, 1));
    // The tab separates keyword and option, and the blank and the line break inside "MP Fin" are
    // taken out. The literal is split before 256MB because \0 followed by 2 and 5 would be read as
    // one octal escape.
    EXPECT_EQ(Lit("OptTray2\0False\0\nFinisher\0MPFin\0\nInstalledMemory\0" "256MB\0\n\0\0"),
              Block(config, { 0, 1, 0 }, 3));
    // A record without "/" and a keyword that has no 8-bit form give nothing; the count
    // and the positions are cut to the features and their options.
    EXPECT_EQ(Lit("OptTray2\0True\0\n\0\0"), Block(config, { 1, 0, 1, 1 }, 4));
    // Position 2 is beyond the two options of OptTray2, and the other two records give nothing
    // either. With no entry at all the closing NULs are left out too, so the size is 0.
    EXPECT_EQ("", Block(config, { 2, 0, 1 }, 3));
    EXPECT_EQ("", Block(config, { 1 }, 0));
    EXPECT_EQ(0u, config.GetInstallableOptionKeywords(nullptr, 3, nullptr));
}

// A record has three parts, of which the block takes the first and the last. The name in the
// middle is for display only.
TEST(PluginOptions, KeywordBlocksOfThePclRecordsLeaveTheNamesOut)
{
    OptionConfigurator<CUnidrvPluginConfigurator> config;
    config.Feature(ctFinisher, { GpdRecord(L"Finisher", L"None at all", L"None"),
                                 GpdRecord(L"Finisher", L"Multi-purpose", L"MPFinisher") });
    // The first record has no NULs, so it cannot be split. It still occupies position 0, and
    // OptMailbox is therefore found at position 1.
    config.Feature(ctMailBox, { CString(L"no nuls"), GpdRecord(L"OptMailbox", L"x", L"True") });
    EXPECT_EQ(Lit("Finisher\0MPFinisher\0\nOptMailbox\0True\0\n\0\0"), Block(config, { 1, 1 }, 2));
    EXPECT_EQ(Lit("Finisher\0None\0\n\0\0"), Block(config, { 0, 0 }, 2));
}

// The answer is the number of features whatever the room given, so a caller can ask with null
// first. The maximum limits only what is written.
TEST(PluginOptions, InstallableIdsUpToTheCallersMax)
{
    OptionConfigurator<CUnidrvPluginConfigurator> config;
    for (CapabilityType id : { ctOptionalTray2, ctFinisher, ctPrinterMemory })
        config.Feature(id, {});
    EXPECT_EQ(3u, config.GetInstallableOptions(nullptr, 0));
    EXPECT_EQ(3u, config.GetInstallableOptions(nullptr, 5));
    CapabilityType ids[4] = { ctNone, ctNone, ctNone, ctNone };
    // A buffer with a maximum of 0 must stay untouched, as the next check shows.
    EXPECT_EQ(3u, config.GetInstallableOptions(ids, 0));
    EXPECT_EQ(ctNone, ids[0]);
    EXPECT_EQ(3u, config.GetInstallableOptions(ids, 2));
    EXPECT_EQ(ctOptionalTray2, ids[0]);
    EXPECT_EQ(ctFinisher, ids[1]);
    EXPECT_EQ(ctNone, ids[2]);
    EXPECT_EQ(3u, config.GetInstallableOptions(ids, 4));
    EXPECT_EQ(ctPrinterMemory, ids[2]);
    // With room for 4 and only 3 features, the last element keeps what the caller put there.
    EXPECT_EQ(ctNone, ids[3]);
}

// Checks the two directions between an option's position in the description file and the value of
// the capability's item that has the same keyword.
TEST(PluginOptions, PositionsAndValuesBothWays)
{
    OptionConfigurator<CUIPluginConfigurator> ps;
    ps.Feature(ctFinisher, { L"*Finisher None: \"\"", L"*Finisher\tMPFinisher/Multi: \"\"", L"*Finisher Big/b:" });
    // 70000 does not fit into 16 bits: 70000 - 65536 = 4464. It is there to show how the two
    // directions differ for such a value.
    ps.Capability(ctFinisher, { { L"None", L"0" }, { L"MPFinisher", L"4" }, { L"Big", L"70000" } });
    ps.Feature(ctMailBox, { L"*OptMailbox A/a:", L"*OptMailbox A;B/a b:", L"*OptMailbox A=1/c:" });
    ps.Capability(ctMailBox, { { L"A", L"1" }, { L"A;B", L"2" }, { L"A=1", L"3" } });
    // Has values but no records, so neither direction may answer for it.
    ps.Capability(ctPrinterMemory, { { L"256MB", L"256" } });   // no installable feature
    OptionConfigurator<CUnidrvPluginConfigurator> pcl;
    pcl.Feature(ctFinisher, { CString(L"Finisher"), GpdRecord(L"Finisher", L"MP", L"MPFinisher") });
    // The second item has no keyword and the first record has no option part. The two must not be
    // taken for a match, so asking for value 5 gives -1.
    pcl.Capability(ctFinisher, { { L"MPFinisher", L"4" }, { L"", L"5" } });

    const struct
    {
        IConfigurator* pConfig;
        CapabilityType id;
        unsigned short nValue;
        // -1 means not found, since 0 is a valid position.
        int nPosition;
    } indexes[] = {
        // The record without "/" keeps its position and matches nothing.
        // Values are matched as the item's text: 70000 is not 4464.
        { &ps, ctFinisher, 4, 1 },      { &ps, ctFinisher, 0, -1 },   { &ps, ctFinisher, 70000 & 0xFFFF, -1 },
        { &ps, ctFinisher, 9, -1 },     { &ps, ctMailBox, 2, 1 },     { &ps, ctMailBox, 3, 2 },
        { &ps, ctPrinterMemory, 256, -1 }, { &ps, ctDuplex, 0, -1 },
        { &pcl, ctFinisher, 4, 1 },     { &pcl, ctFinisher, 5, -1 },
    };
    for (const auto& c : indexes)
        EXPECT_EQ(c.nPosition, c.pConfig->GetOptionIndex(c.id, c.nValue)) << c.id << " " << c.nValue;

    const struct
    {
        IConfigurator* pConfig;
        CapabilityType id;
        int nPosition;
        bool bFound;
        // GetValueOfOption cuts to 16 bits, so position 2 of Finisher gives 4464. Asking
        // GetOptionIndex for 4464 still finds nothing, because it compares with the text 70000.
        unsigned short nValue;
    } values[] = {
        { &ps, ctFinisher, 0, false, 0 },  { &ps, ctFinisher, 1, true, 4 },   { &ps, ctFinisher, 2, true, 4464 },
        { &ps, ctFinisher, 3, false, 0 },  { &ps, ctFinisher, -1, false, 0 }, { &ps, ctMailBox, 0, true, 1 },
        // ';' and '=' in a keyword are the keyword's: it is no selector.
        { &ps, ctMailBox, 1, true, 2 },    { &ps, ctMailBox, 2, true, 3 },    { &ps, ctPrinterMemory, 0, false, 0 },
        { &pcl, ctFinisher, 0, false, 0 }, { &pcl, ctFinisher, 1, true, 4 },
    };
    for (const auto& c : values) {
        // The marker shows that a failed question leaves the caller's variable as it was, which a
        // 0 could not, being a valid value.
        unsigned short nValue = 0xBEEF;
        EXPECT_EQ(c.bFound, c.pConfig->GetValueOfOption(c.id, c.nPosition, &nValue)) << c.id << " " << c.nPosition;
        EXPECT_EQ(c.bFound ? c.nValue : 0xBEEF, nValue) << c.id << " " << c.nPosition;
    }
    // Position 1 is one that would be found, so the refusal is due to the null pointer alone.
    EXPECT_FALSE(ps.GetValueOfOption(ctFinisher, 1, nullptr));
}

// Threads asking the option questions while another prepares the data again and again.
TEST_F(PluginPackage, OptionQuestionsFromSeveralThreads)
{
    WritePluginPackage(m_package, 2);
    Prepared config(2, Base(), m_printer);
    // Its length is 15 + 21 + 14 + 2 = 52 bytes, which fits the buffer of 64 used in the thread.
    const std::string expected = Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nMemory\0" "512MB\0\n\0\0");
    std::atomic<bool> bStop{ false };
    std::atomic<int> nWrong{ 0 };
    // One question per thread, so that none waits for another question's lock.
    const std::function<bool()> questions[] = {
        [&] {
            const unsigned short positions[3] = { 1, 1, 1 };
            char block[64] = {};
            return config->GetInstallableOptionKeywords(positions, 3, block) == expected.size() &&
                   std::string(block, expected.size()) == expected;
        },
        [&] { return config->GetOptionIndex(ctFinisher, 4) == 1; },
        [&] {
            unsigned short nValue = 0;
            return config->GetValueOfOption(ctPrinterMemory, 1, &nValue) && nValue == 512;
        },
        [&] {
            CapabilityType ids[3] = {};
            return config->GetInstallableOptions(ids, 3) == 3 && ids[2] == ctPrinterMemory;
        },
    };
    std::vector<std::thread> threads;
    std::atomic<int> nAsked{ 0 };
    for (const auto& question : questions) {
        // The lambda refers to the question in the array and to the counters, which all live until
        // the threads have been joined at the end of the test.
        threads.emplace_back([&] {
            while (!bStop) {
                // The threads only count wrong answers. The checks are made by the test's own
                // thread after the join.
                if (!question())
                    ++nWrong;
                ++nAsked;
            }
        });
    }
    LogCapture log;
    for (int i = 0; i < 100; ++i) {
        // The language alternates so that each AddRef finds a different one and really prepares
        // again. With the same language twice, the threads would have nothing to collide with.
        m_package.SetLanguage(i % 2 == 0 ? L"FN" : L"EN");
        config->AddRef();
        config->Release();
    }
    // Only EXPECT may stand between the start of the threads and the join: an ASSERT would return
    // while they are joinable, and the destructor of std::thread would then end the program.
    EXPECT_EQ(100u, CountLinesEndingWith(log.Lines(), L" - Needs to reset capabilities!"));
    // Must come before the join, as the threads loop until they see it.
    bStop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, nWrong.load());
    // Without this the test would pass even if no thread had got to ask a question.
    EXPECT_GT(nAsked.load(), 0);
}

// ---- Through the managers ---------------------------------------------------------------

TEST_F(PluginPackage, ManagersConfiguratorsAnswerTheMergedModel)
{
    for (unsigned int nType : { 1u, 2u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        CConfigManagerHolder holder(nType, package.m_base.c_str());
        // The test gets a bare pointer and does not delete it. It only pairs AddRef with Release.
        IConfigurator* p = holder.AddConfigurator(m_printer.c_str());
        ASSERT_NE(nullptr, p);
        ASSERT_TRUE(p->AddRef());
        EXPECT_EQ(nType, p->GetDriverType());
        CapabilityType ids[3] = {};
        EXPECT_EQ(3u, p->GetInstallableOptions(ids, 3));
        EXPECT_EQ(ctOptionalTray2, ids[0]);
        EXPECT_EQ(ctFinisher, ids[1]);
        EXPECT_EQ(ctPrinterMemory, ids[2]);
        // PaperSize is the file's, with the model's papers only; OptionalTray2 the file's, locked.
        EXPECT_EQ(L"A4,Letter", ItemIds(p->GetCapability(L"PaperSize")));
        CCapability* pTray = p->GetCapability(L"OptionalTray2");
        ASSERT_NE(nullptr, pTray);
        // The two parameters come from different sides: the lock from the model, the keyword from
        // the description file.
        EXPECT_EQ(CString(L"TRUE"), pTray->GetParamValue(L"LOCK"));
        EXPECT_EQ(CString(L"OptTray2"), pTray->GetParamValue(L"PPDKEYWORD"));
        EXPECT_EQ(1, p->GetOptionIndex(ctFinisher, 4));
        EXPECT_EQ(1, p->GetOptionIndex(ctPrinterMemory, 512));
        EXPECT_EQ(1, p->GetOptionIndex(ctOptionalTray2, 1));
        unsigned short nValue = 0;
        EXPECT_TRUE(p->GetValueOfOption(ctFinisher, 0, &nValue));
        EXPECT_EQ(0, nValue);
        // The two types differ only in the keyword of the memory feature, which each block takes
        // from its own description file.
        EXPECT_EQ(nType == 1 ? Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nInstalledMemory\0" "512MB\0\n\0\0")
                             : Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nMemory\0" "512MB\0\n\0\0"),
                  Block(*p, { 1, 1, 1 }, 3));
        p->Release();
    }
}

// The four slots by index from C, with pointers above 4 GB and other bits above every
// integer argument.
TEST_F(PluginPackage, OptionSlotsByIndex)
{
    for (unsigned int nType : { 1u, 2u }) {
        SCOPED_TRACE(WideToUtf8(TypeName(nType)));
        PackageFixture package;
        WritePluginPackage(package, nType);
        Prepared config(nType, package.m_base, m_printer);
        // The cast to the interface comes before the one to void*, because the C side takes the
        // pointer as an IConfigurator and a void* can no longer be adjusted.
        void* pObject = static_cast<IConfigurator*>(&*config);
        // One block is shared out by offsets: ids at 0, positions at 256 bytes, the keyword block
        // at 512 and the value at 2048. The keyword block thus has 1536 bytes before it would run
        // into the value.
        uint32_t* pIds = static_cast<uint32_t*>(ZepAllocHigh(4096));
        ASSERT_NE(nullptr, pIds);
        uint16_t* pPositions = reinterpret_cast<uint16_t*>(pIds + 64);
        char* pBlock = reinterpret_cast<char*>(pIds + 128);
        uint16_t* pValue = reinterpret_cast<uint16_t*>(pIds + 512);

        EXPECT_EQ(3u, ZepOptionSlotInstallable(pObject, nullptr, 0));
        EXPECT_EQ(3u, ZepOptionSlotInstallable(pObject, pIds, 2));
        EXPECT_EQ(static_cast<uint32_t>(ctOptionalTray2), pIds[0]);
        EXPECT_EQ(static_cast<uint32_t>(ctFinisher), pIds[1]);
        // Relies on the memory being zero when allocated: the maximum was 2, so the third id must
        // still be 0.
        EXPECT_EQ(0u, pIds[2]);

        EXPECT_EQ(1, ZepOptionSlotIndex(pObject, ctPrinterMemory, 512));
        // 0x1200 and 512, which is 0x0200, differ only in the upper byte, so the whole 16 bits
        // have to be compared.
        EXPECT_EQ(-1, ZepOptionSlotIndex(pObject, ctPrinterMemory, 0x1200));
        *pValue = 0xBEEF;
        EXPECT_EQ(1, ZepOptionSlotValue(pObject, ctPrinterMemory, 1, pValue));
        EXPECT_EQ(512, *pValue);
        EXPECT_EQ(0, ZepOptionSlotValue(pObject, ctPrinterMemory, -1, pValue));
        // The lower 16 bits of 0x10001 are 1, a valid position. The failure shows that the
        // position is checked in full width before it is used.
        EXPECT_EQ(0, ZepOptionSlotValue(pObject, ctPrinterMemory, 0x10001, pValue));

        pPositions[0] = 1;
        pPositions[1] = 1;
        pPositions[2] = 0;
        const std::string expected = nType == 1 ? Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nInstalledMemory\0" "256MB\0\n\0\0")
                                                : Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nMemory\0" "256MB\0\n\0\0");
        // The third position is 0, so the memory feature gives 256MB here.
        EXPECT_EQ(expected.size(), ZepOptionSlotKeywords(pObject, pPositions, 3, nullptr));
        EXPECT_EQ(expected.size(), ZepOptionSlotKeywords(pObject, pPositions, 3, pBlock));
        EXPECT_EQ(expected, std::string(pBlock, expected.size()));
        // A count cut to the features, whatever lies above it.
        EXPECT_EQ(expected.size(), ZepOptionSlotKeywords(pObject, pPositions, 0x7FFFFFFF, nullptr));
        EXPECT_EQ(0u, ZepOptionSlotKeywords(pObject, nullptr, 3, pBlock));
        ZepFreeHigh(pIds);
    }
}
