/*
 * Checks how a CConfigurator derives file names from a base path, picks a language suffix and
 * keeps its starting state and capabilities. The language tests run SetupLanguageFiles against
 * sources that the fixture controls: a language module beside the package, the user's registry
 * value, the machine's value, then the locale. The first source with a usable answer decides, and
 * the suffix taken is written back for the user. Because of that write, tests that loop over cases
 * clear the registry first where an earlier pass could decide the next. Registry keys, the locale
 * hook and the log are process-wide or machine-wide, so they must be restored.
 */
#include "configurator/Configurator.h"

#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include "configurator/ConfiguratorLifecycle.h"

#include "ConfiguratorTestSupport.h"
#include "FakeConfigurator.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Registry value that holds the language suffix, such as "DT"; the same name is used under the
// user's and the machine's key.
const wchar_t kLangValue[] = L"DrvCntCode";

// The subkey is the same in both hives; oem is the last part of the base path, so a unique prefix
// gives a test its own keys.
std::wstring ModelKey(const std::wstring& oem)
{
    return L"SOFTWARE\\Wendprint\\" + oem;
}

// Gives "(none)" for every failure: a missing key or value, another type, or text too long for the
// buffer. A stored empty string comes back as "" and so stays distinguishable from no value.
std::wstring ReadText(HKEY hive, const std::wstring& key, const wchar_t* value)
{
    wchar_t buf[256] = {};
    // The size is in bytes, not characters.
    DWORD cb = sizeof buf;
    if (RegGetValueW(hive, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

// Creates the key if needed and overwrites the value. ASSERT_EQ returns from the enclosing
// function, so this must be void, and a failure here ends the helper but not the calling test.
// Writing below HKEY_LOCAL_MACHINE normally needs elevated rights.
void WriteText(HKEY hive, const std::wstring& key, const wchar_t* value, const wchar_t* text)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    // REG_SZ data is counted in bytes with its terminator: "DT" is 3 characters, so 6 bytes.
    RegSetValueExW(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// The user's locale as the last source of the language: "%x" text of a language id.
const wchar_t* g_pszLocaleLangId = L"0409";
// Follows the contract of GetLocaleInfoW: the result is the number of characters with the
// terminator, 5 for "0409", and 0 means failure.
int WINAPI FakeLocaleInfo(LCID, LCTYPE type, LPWSTR buf, int cch)
{
    // Four hex digits and the terminator need 5 characters. A size query with cch 0 fails here,
    // unlike with the real function.
    if (type != LOCALE_IDEFAULTLANGUAGE || cch < 5)
        return 0;
    lstrcpynW(buf, g_pszLocaleLangId, cch);
    return lstrlenW(buf) + 1;
}

// A package folder with a prefix of its own, its registry keys removed afterwards, and
// the user's locale under the test's control.
class ConfiguratorPackage : public ::testing::Test
{
protected:
    // m_base is a path prefix, not a file: suffixes such as "dt.xml" are appended straight to it.
    ConfiguratorPackage() : m_oem(UniqueName(L"zq")), m_base(m_dir.File(m_oem.c_str()))
    {
        // Both globals are set for each test, so a language id chosen by an earlier test does not
        // carry over.
        g_pfnGetLocaleInfoW = FakeLocaleInfo;
        g_pszLocaleLangId = L"0409";
    }
    ~ConfiguratorPackage() override
    {
        // The hook is process-wide; left in place, it would answer later tests that expect the
        // real locale.
        g_pfnGetLocaleInfoW = GetLocaleInfoW;
        // Results are ignored, since a test may have created no key in one hive or the other.
        RegDeleteTreeW(HKEY_CURRENT_USER, ModelKey(m_oem).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, ModelKey(m_oem).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, ModelKey(m_oem).c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, ModelKey(m_oem).c_str());
    }

    // Puts a file beside the package, because the choice between a language's own file and the
    // English one depends on whether the file exists.
    void Touch(const wchar_t* suffix) { ASSERT_TRUE(WriteFileBytes(m_base + suffix, "<x/>")); }
    std::wstring UserLang() { return ReadText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue); }

    // Declaration order matters: m_base is initialised from m_dir and m_oem, so it must stay after
    // both.
    TempDir m_dir;
    std::wstring m_oem;
    std::wstring m_base;
};

} // namespace

TEST(ConfiguratorLanguageTable, SuffixOfEveryPrimaryLanguage)
{
    // Primary language id -> suffix; every id not here gives "EN".
    const std::map<unsigned, std::wstring> table = {
        { 1, L"AB" },  { 2, L"BG" },  { 3, L"CA" },  { 5, L"CZ" },  { 6, L"DN" },  { 7, L"GR" },  { 8, L"EL" },
        { 10, L"SP" }, { 11, L"FI" }, { 12, L"FN" }, { 13, L"HB" }, { 14, L"HU" }, { 15, L"IS" }, { 16, L"IT" },
        { 17, L"JP" }, { 18, L"KR" }, { 19, L"DT" }, { 20, L"NR" }, { 21, L"PO" }, { 24, L"RO" }, { 25, L"RU" },
        { 26, L"HR" }, { 27, L"SK" }, { 28, L"SQ" }, { 29, L"SW" }, { 30, L"TI" }, { 31, L"TK" }, { 32, L"UR" },
        { 33, L"IN" }, { 34, L"UK" }, { 35, L"BE" }, { 36, L"SL" }, { 37, L"ET" }, { 38, L"LV" }, { 39, L"LT" },
        { 41, L"FA" }, { 42, L"VI" }, { 43, L"HY" }, { 44, L"AZ" }, { 45, L"EU" },
    };
    // The primary language is the low 10 bits of a LANGID, so this runs through all of its 0x400
    // values.
    for (unsigned primary = 0; primary < 0x400; ++primary) {
        // These two primaries have a suffix that depends on the sub-language; they are checked
        // after the loop.
        if (primary == 4 || primary == 22)
            continue;
        auto it = table.find(primary);
        std::wstring expected = it != table.end() ? it->second : L"EN";
        // Sub-languages 1, 2 and 4, shifted left by 10 bits. Primary 7 gives 0x0407, 0x0807 and
        // 0x1007, and all three must yield "GR".
        for (unsigned sub : { 0x400u, 0x800u, 0x1000u }) {
            LANGID id = static_cast<LANGID>(sub | primary);
            EXPECT_EQ(expected, LanguageSuffixOfLangId(id)) << std::hex << id;
        }
    }
    // Chinese and Portuguese by their second sub-language.
    EXPECT_STREQ(L"CP", LanguageSuffixOfLangId(0x0804));
    EXPECT_STREQ(L"CT", LanguageSuffixOfLangId(0x0404));
    // 0x0C04 is sub-language 3 of primary 4. It gives the same suffix as sub-language 1, so only 2
    // is singled out here.
    EXPECT_STREQ(L"CT", LanguageSuffixOfLangId(0x0C04));
    // 0x0816 is sub-language 2 of primary 22 (0x16), and 0x0416 is sub-language 1.
    EXPECT_STREQ(L"PT", LanguageSuffixOfLangId(0x0816));
    EXPECT_STREQ(L"BP", LanguageSuffixOfLangId(0x0416));
}

TEST(ConfiguratorFiles, NamesFromTheBasePath)
{
    TempDir dir;
    std::wstring base = dir.File(L"qenra");
    // Written before the object is built, so the check holds whether the file is looked for in the
    // constructor or on request. Two bytes make no loadable DLL, so HasADll cannot depend on
    // loading it.
    ASSERT_TRUE(WriteFileBytes(base + L"A.DLL", "MZ"));
    CConfigurator config(base.c_str());
    EXPECT_EQ(base, config.GetBasePath());
    EXPECT_EQ(L"qenra", std::wstring(config.GetOEMName()));
    EXPECT_EQ(base + L"p.xml", config.m_strPagesFile.GetString());
    EXPECT_EQ(base + L"f.xml", config.m_strFeaturesFile.GetString());
    EXPECT_EQ(base + L"c.xml", config.m_strCapFile.GetString());
    // Two members hold the same capability path; a change to one name must be made to the other.
    EXPECT_EQ(base + L"c.xml", config.m_capFile2.GetString());
    EXPECT_EQ(base + L"cf.xml", config.m_strConfigFile.GetString());
    EXPECT_EQ(base + L"c1.icm", config.m_strColorProfile.GetString());
    EXPECT_EQ(L"qenrac1.icm", std::wstring(config.GetColorProfileName()));
    EXPECT_EQ(base + L"A.DLL", config.GetADllPath());
    EXPECT_TRUE(config.HasADll());
    EXPECT_EQ(dir.Path(), config.m_strFolder.GetString());
    // Nothing of the language is known before the first preparation.
    EXPECT_EQ(L"", std::wstring(config.GetLanguage()));
    EXPECT_TRUE(config.m_strLangFile.IsEmpty());
    EXPECT_TRUE(config.m_strHelpFile.IsEmpty());
}

TEST(ConfiguratorFiles, BasePathWithoutFolderOrEmpty)
{
    CConfigurator bare(L"qenra");
    EXPECT_EQ(L"qenra", std::wstring(bare.GetOEMName()));
    // With no backslash to cut at, the whole text serves as both the folder and the OEM name.
    EXPECT_EQ(L"qenra", std::wstring(bare.m_strFolder));
    EXPECT_EQ(L"qenrac1.icm", std::wstring(bare.GetColorProfileName()));
    EXPECT_FALSE(bare.HasADll());

    // A null base path acts as an empty one: the names stay empty instead of becoming bare
    // suffixes such as "p.xml".
    CConfigurator empty(nullptr);
    EXPECT_EQ(L"", std::wstring(empty.GetBasePath()));
    EXPECT_EQ(L"", std::wstring(empty.GetOEMName()));
    EXPECT_TRUE(empty.m_strPagesFile.IsEmpty());
    EXPECT_TRUE(empty.m_strFolder.IsEmpty());
    EXPECT_FALSE(empty.SetupLanguageFiles());
}

TEST(ConfiguratorState, InitialStateGettersAndFlags)
{
    CConfigurator config(L"C:\\Drv\\qenra");
    EXPECT_FALSE(config.IsInitialized());
    EXPECT_FALSE(config.IsDataPrepared());
    EXPECT_EQ(0u, config.GetDriverType());
    EXPECT_FALSE(config.IsPluginDriver());
    EXPECT_EQ(0u, config.GetInstallableOptions(nullptr, 0));
    EXPECT_EQ(0u, config.GetInstallableOptionKeywords(nullptr, 0, nullptr));
    EXPECT_EQ(E_FAIL, config.m_hrCoInit);
    // These members do not start at zero, so clearing the whole object would break the expected
    // state.
    EXPECT_EQ(-1, config.m_nAutoConfiguration);
    EXPECT_EQ(-1, config.m_nNetworkPrinter);
    EXPECT_EQ(0, config.m_nTextDirection);
    EXPECT_EQ(0, config.m_aCapabilities.GetSize());
    EXPECT_TRUE(config.m_aCapabilities.m_bOwns);

    EXPECT_EQ(0u, config.GetConfigFlags());
    config.SetConfigFlags(0x81);
    EXPECT_EQ(0x81u, config.GetConfigFlags());

    unsigned int factors[9] = {};
    // A null output array is refused with FALSE.
    EXPECT_FALSE(config.GetEcoFactors(nullptr));
    EXPECT_FALSE(config.GetEcoFactors(factors));   // auto-configuration is off
}

TEST(ConfiguratorState, DestructorClosesTheLogFile)
{
    TempDir dir;
    ASSERT_TRUE(LogOpenFile(dir.File(L"ui.log").c_str()));
    // Must come from the heap, because DeleteThis(1) destroys and frees it; the pointer is not
    // used afterwards.
    CConfigurator* pConfig = new CConfigurator(L"C:\\Drv\\qenra");
    pConfig->AddCapability(new CCapability(CString(L"ColorMode")));
    pConfig->DeleteThis(1);
    // The log is global state: destroying a configurator closes it even though the test, not the
    // object, opened it.
    EXPECT_FALSE(LogIsFileOpen());
    EXPECT_EQ(nullptr, g_pLogFile);
}

TEST_F(ConfiguratorPackage, LocaleDecidesWhenNothingElseDoes)
{
    const struct
    {
        // "0417" has primary 0x17, which is 23 and not in the suffix table, so it ends at "EN".
        const wchar_t* pszLangId;
        std::wstring suffix;
    } cases[] = {
        { L"0804", L"CP" }, { L"0404", L"CT" }, { L"0816", L"PT" }, { L"0416", L"BP" }, { L"0417", L"EN" },
    };
    for (const auto& c : cases) {
        // The previous pass stored its suffix for the user; left there, it would win over the
        // locale and every later case would give "CP".
        RegDeleteTreeW(HKEY_CURRENT_USER, ModelKey(m_oem).c_str());
        // File names carry the suffix in lower case, while GetLanguage and the registry hold it in
        // upper case.
        std::wstring lower = c.suffix;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
        Touch((lower + L".xml").c_str());
        Touch((lower + L".chm").c_str());
        g_pszLocaleLangId = c.pszLangId;

        CConfigurator config(m_base.c_str());
        LogCapture cap;
        EXPECT_TRUE(config.SetupLanguageFiles());
        EXPECT_EQ(c.suffix, std::wstring(config.GetLanguage()));
        EXPECT_EQ(m_base + lower + L".xml", config.m_strLangFile.GetString());
        EXPECT_EQ(m_base + lower + L".chm", config.m_strHelpFile.GetString());
        auto lines = cap.Lines();
        // "LANG: " followed directly by the bracket shows that the suffix was still empty after
        // this source.
        EXPECT_TRUE(HasLineEndingWith(lines, L"LANG: (AFTER CURRENT USER)"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"LANG: (AFTER LOCAL MACHINE)"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"LANG: " + c.suffix + L"(AFTER TABLE PROCESSING)"));
        // The answer is kept for the next time.
        EXPECT_EQ(c.suffix, UserLang());
    }
}

TEST_F(ConfiguratorPackage, UserValueWinsOverMachineAndLocale)
{
    // Each source names another language (DT, FN, and CP from 0804), so the result tells which one
    // decided.
    WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, L"DT");
    WriteText(HKEY_LOCAL_MACHINE, ModelKey(m_oem), kLangValue, L"FN");
    g_pszLocaleLangId = L"0804";
    CConfigurator config(m_base.c_str());
    LogCapture cap;
    EXPECT_TRUE(config.SetupLanguageFiles());
    EXPECT_EQ(L"DT", std::wstring(config.GetLanguage()));
    wchar_t expect[256];
    // The trace prints the object's address cut to 32 bits, so the expected text needs the same
    // cast in a 64-bit build.
    swprintf(expect, 256, L"=== Function CConfigurator::CalcLanguageSuffix : this: 0x%x  LANG: DT(AFTER CURRENT USER)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(&config)));
    auto lines = cap.Lines();
    // One line means the search stopped at the user's value; each further source would add its
    // own.
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(HasLineEndingWith(lines, expect)) << WideToUtf8(lines[0]);
}

TEST_F(ConfiguratorPackage, MachineValueIsCopiedToTheUser)
{
    WriteText(HKEY_LOCAL_MACHINE, ModelKey(m_oem), kLangValue, L"FN");
    g_pszLocaleLangId = L"0804";
    CConfigurator config(m_base.c_str());
    LogCapture cap;
    EXPECT_TRUE(config.SetupLanguageFiles());
    EXPECT_EQ(L"FN", std::wstring(config.GetLanguage()));
    EXPECT_EQ(L"FN", UserLang());
    auto lines = cap.Lines();
    // One line for the user's key, which gave nothing, and one for the machine's key, which
    // decided.
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(HasLineEndingWith(lines, L"LANG: FN(AFTER LOCAL MACHINE)"));
    // The machine's key is only read.
    EXPECT_EQ(L"FN", ReadText(HKEY_LOCAL_MACHINE, ModelKey(m_oem), kLangValue));
}

TEST_F(ConfiguratorPackage, LanguageModuleWinsAndIsAskedForThePattern)
{
    // This value must lose to the module and then be overwritten with "SP".
    WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, L"DT");
    ModuleDouble module(ModuleDoubleKind::Language, m_base + L"mu.dll");
    ASSERT_TRUE(module.IsLoaded());
    // The folder may contain the prefix too: the suffix is taken from the file name.
    std::wstring answer = L"C:\\" + m_oem + L"\\" + m_oem + L"Sp.xml";
    // The first argument is the result the module's function returns, the second the path it
    // answers with.
    module.Proc<PFN_ZepDoubleSetLanguageAnswer>("ZepDoubleSetLanguageAnswer")(1, answer.c_str());

    CConfigurator config(m_base.c_str());
    LogCapture cap;
    EXPECT_TRUE(config.SetupLanguageFiles());
    EXPECT_EQ(L"SP", std::wstring(config.GetLanguage()));
    // The mixed-case "Sp" of the answer is kept twice: lower case for file names, upper case as
    // the language.
    EXPECT_EQ(L"sp", std::wstring(config.m_strLangSuffix));
    EXPECT_EQ(L"SP", UserLang());
    EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"Get language suff. from MUI: SP"));

    wchar_t folder[260], pattern[260];
    EXPECT_EQ(1, module.Proc<PFN_ZepDoubleGetLanguageCall>("ZepDoubleGetLanguageCall")(folder, pattern, 260));
    EXPECT_EQ(m_dir.Path(), folder);
    // The "$$" takes the place of the two suffix letters: prefix plus "$$.xml" asks for files such
    // as prefix plus "Sp.xml".
    EXPECT_EQ(m_oem + L"$$.xml", pattern);
}

TEST_F(ConfiguratorPackage, LanguageModuleAnsweringNothingLeavesTheLanguageEmpty)
{
    // Once the module has the function, its answer is final: this value must be neither used nor
    // copied to the user.
    WriteText(HKEY_LOCAL_MACHINE, ModelKey(m_oem), kLangValue, L"FN");
    ModuleDouble module(ModuleDoubleKind::Language, m_base + L"mu.dll");
    ASSERT_TRUE(module.IsLoaded());
    auto pfnSet = module.Proc<PFN_ZepDoubleSetLanguageAnswer>("ZepDoubleSetLanguageAnswer");
    const struct
    {
        int nResult;
        std::wstring answer;
    } cases[] = {
        { 0, L"C:\\Drv\\qenraDT.xml" },  // the call failed
        { 1, L"" },                      // empty answer
        { 1, L"C:\\Drv\\otherDT.xml" },  // not a file of this package
        { 1, L"C:\\Drv\\" + m_oem + L"DT.txt" },
    };
    for (const auto& c : cases) {
        const std::wstring& answer = c.answer;
        pfnSet(c.nResult, answer.c_str());
        CConfigurator config(m_base.c_str());
        // The suffix stays empty, as it was at the start, so no files are chosen and the call
        // reports FALSE.
        EXPECT_FALSE(config.SetupLanguageFiles()) << WideToUtf8(answer);
        EXPECT_EQ(L"", std::wstring(config.GetLanguage()));
        EXPECT_TRUE(config.m_strLangFile.IsEmpty());
        EXPECT_TRUE(config.m_strHelpFile.IsEmpty());
        EXPECT_EQ(L"(none)", UserLang());
    }
}

TEST_F(ConfiguratorPackage, ModuleWithoutItsFunctionLeavesItToTheRegistry)
{
    WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, L"DT");
    // This kind of double loads under the module's name but lacks the language function. That
    // differs from a function that answers nothing: here the registry is still asked.
    ModuleDouble module(ModuleDoubleKind::Agreement, m_base + L"mu.dll");
    ASSERT_TRUE(module.IsLoaded());
    CConfigurator config(m_base.c_str());
    EXPECT_TRUE(config.SetupLanguageFiles());
    EXPECT_EQ(L"DT", std::wstring(config.GetLanguage()));
}

TEST_F(ConfiguratorPackage, FilesFallBackToEnglishOneByOne)
{
    WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, L"DT");
    Touch(L"dt.chm");
    CConfigurator config(m_base.c_str());
    EXPECT_TRUE(config.SetupLanguageFiles());
    // en.xml was never created: the English name is the last resort and is set without requiring
    // the file.
    EXPECT_EQ(m_base + L"en.xml", config.m_strLangFile.GetString());
    EXPECT_EQ(m_base + L"dt.chm", config.m_strHelpFile.GetString());

    // The same language again changes nothing, even though the file has come.
    Touch(L"dt.xml");
    // FALSE means the suffix is the one already set up. File existence is not looked at again
    // until the suffix changes.
    EXPECT_FALSE(config.SetupLanguageFiles());
    EXPECT_EQ(m_base + L"en.xml", config.m_strLangFile.GetString());

    // Another language: both files anew, neither there.
    WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, L"FN");
    EXPECT_TRUE(config.SetupLanguageFiles());
    EXPECT_EQ(L"FN", std::wstring(config.GetLanguage()));
    EXPECT_EQ(m_base + L"en.xml", config.m_strLangFile.GetString());
    // The earlier dt.chm must not survive the change of language, though that file still exists.
    EXPECT_EQ(m_base + L"en.chm", config.m_strHelpFile.GetString());
}

TEST(ConfiguratorCapabilities, AddCapabilityAppendsAndOwns)
{
    CConfigurator config(L"C:\\Drv\\qenra");
    EXPECT_FALSE(config.AddCapability(nullptr));
    // The configurator takes ownership, so the test does not delete it; the pointer itself is
    // stored, not a copy.
    CCapability* p = new CCapability(CString(L"Duplex"));
    EXPECT_TRUE(config.AddCapability(p));
    // A count of one also shows that the refused null left no empty entry.
    ASSERT_EQ(1, config.m_aCapabilities.GetSize());
    EXPECT_EQ(p, config.m_aCapabilities[0]);
}

TEST_F(ConfiguratorPackage, StoredSuffixThatIsNoPlainNameIsNotTaken)
{
    // The suffix names the language and help files: a folder part would lead out of the
    // package, a wildcard would find any file and defeat the fallback to English.
    Touch(L"en.xml");
    // Gives a wildcard something wrong to match: prefix plus "*.xml" would find this capability
    // file.
    Touch(L"c.xml");
    const struct
    {
        // A null user or machine entry means that no value is written. A refused value counts as
        // absent and the next source is asked: ".." leads on to the machine's FN, and "\x" on the
        // machine to the locale, whose 0409 gives EN.
        const wchar_t* user;
        const wchar_t* machine;
        const wchar_t* language;
    } cases[] = {
        { L"\\..\\..\\dir\\evil", nullptr, L"EN" },
        { L"*", nullptr, L"EN" },
        { L"d?", nullptr, L"EN" },
        { L"dt/x", nullptr, L"EN" },
        { L"c:x", nullptr, L"EN" },
        { L"..", L"FN", L"FN" },
        { nullptr, L"\\x", L"EN" },
        { L"dt", nullptr, L"DT" },   // a plain name is taken
        { L"pt-BR_2", nullptr, L"PT-BR_2" },
    };
    for (const auto& c : cases) {
        // Both hives are cleared, since each pass leaves a suffix for the user that would decide
        // the next one.
        RegDeleteTreeW(HKEY_CURRENT_USER, ModelKey(m_oem).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, ModelKey(m_oem).c_str());
        if (c.user != nullptr)
            WriteText(HKEY_CURRENT_USER, ModelKey(m_oem), kLangValue, c.user);
        if (c.machine != nullptr)
            WriteText(HKEY_LOCAL_MACHINE, ModelKey(m_oem), kLangValue, c.machine);
        std::string what = WideToUtf8(c.user != nullptr ? c.user : L"(none)");
        CConfigurator config(m_base.c_str());
        EXPECT_TRUE(config.SetupLanguageFiles()) << what;
        // The stored "dt" is reported as "DT"; letters, digits, "-" and "_" pass, as "pt-BR_2"
        // shows.
        EXPECT_EQ(c.language, std::wstring(config.GetLanguage())) << what;
        // No language file of that suffix exists: both fall back to English.
        EXPECT_EQ(m_base + L"en.xml", std::wstring(config.m_strLangFile)) << what;
        EXPECT_EQ(m_base + L"en.chm", std::wstring(config.m_strHelpFile)) << what;
        // What is stored for the user afterwards is the suffix taken.
        EXPECT_EQ(0, _wcsicmp(c.language, UserLang().c_str())) << what << ": " << WideToUtf8(UserLang());
    }
}

TEST(ConfiguratorKeys, PrinterKeyOfABlankPrinterNameIsNone)
{
    FakeConfigurator config(L"C:\\Drv\\qenra");
    // A name of nothing but backslashes counts as blank, while one inside a name is kept, as in
    // "a\b". Blank must give no key at all, because "qenra\" alone would point at the level above
    // the printers.
    const struct
    {
        const wchar_t* printer;
        const wchar_t* key;
    } cases[] = {
        { L"P1", L"qenra\\P1" },
        { L"", L"" },
        { L"\\", L"" },
        { L"\\\\", L"" },
        { L"a\\b", L"qenra\\a\\b" },
    };
    for (const auto& c : cases) {
        // The same object is reused, so the subkey has to follow the current name at each call.
        config.m_strShortPrinterName = c.printer;
        EXPECT_EQ(std::wstring(c.key), std::wstring(PrinterUserSubKey(&config))) << WideToUtf8(c.printer);
    }
}
