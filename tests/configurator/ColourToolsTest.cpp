// The colour tools: the common and the colour-profile folders, the colour product's
// folder from its path file or the program-files fallback (with the owner checks through
// the replaceable owner query), and the product's two modules asked and run through
// their doubles.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>

#include <functional>
#include <string>

namespace {

// The buffer starts zeroed, so a failed query gives an empty string.
std::wstring ProgramFiles()
{
    wchar_t sz[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, sz);
    return sz;
}

// A folder made by the test (with its missing parents) and removed with its content.
class MadeFolder
{
public:
    // Climbs from the path to the first ancestor that exists, collecting the missing folders
    // deepest first, then creates them in reverse because CreateDirectoryW makes one level at a
    // time. With only C:\a present, C:\a\b\c collects c then b, creates b then c, and keeps C:\a\b
    // as the outermost. The climb ends only at an existing ancestor, so the path must have one.
    explicit MadeFolder(const std::wstring& path) : m_path(path)
    {
        std::vector<std::wstring> missing;
        for (std::wstring p = path; GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES;
             p = p.substr(0, p.rfind(L'\\')))
            missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            CreateDirectoryW(it->c_str(), nullptr);
        m_outermost = missing.empty() ? std::wstring() : missing.back();
    }
    ~MadeFolder()
    {
        // Empty when the folder was already there; it is then left alone with its content.
        // Otherwise removing the outermost folder takes the parents made here with it.
        if (!m_outermost.empty())
            RemoveTree(m_outermost);
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
    std::wstring m_outermost;
};

// The owner query answers this SID for the paths that end with the suffix, the real
// owner for the others.
std::wstring g_ownerSuffix;
std::wstring g_ownerSid;
// Saved during start-up, before a test replaces the query, so that OwnerOfTheTest can pass other
// paths on and the fixture can put the real one back.
bool (*g_pfnRealOwner)(const wchar_t*, void*, DWORD) = g_pfnQueryFileOwner;
// Has the signature of the replaceable query: the SID goes into the caller's buffer of cbSid
// bytes. A SID text that does not convert, or a buffer too small for CopySid, gives false.
bool OwnerOfTheTest(const wchar_t* pszPath, void* pSid, DWORD cbSid)
{
    if (!EndsWith(pszPath, g_ownerSuffix))
        return g_pfnRealOwner(pszPath, pSid, cbSid);
    PSID p = nullptr;
    if (!ConvertStringSidToSidW(g_ownerSid.c_str(), &p))
        return false;
    bool ok = CopySid(cbSid, pSid, p) != FALSE;
    // ConvertStringSidToSidW allocates the SID with LocalAlloc, so it is freed here whether or not
    // the copy succeeded.
    LocalFree(p);
    return ok;
}

// The colour product's path file and program-files folder are the machine's: every
// test program that places them takes this turn, and the fixture starts and ends
// without either.
class ColourTools : public ::testing::Test
{
protected:
    ColourTools()
        : m_dat(CommonAppData() + L"\\Lumatik2\\UI\\VTVR_PATH.dat"), m_fallback(ProgramFiles() + L"\\Vorlund Tavira"),
          m_config(m_package.File(L"").c_str())
    {
        // The quotes in the name let the module tests see that it reaches the exports unchanged,
        // without quoting or cutting on the way.
        m_config.m_strPrinterName = L"ZepTest Colour \"Printer\"";
    }
    ~ColourTools() override
    {
        // Done here rather than at the end of the test, because a failed ASSERT leaves the test
        // early and would otherwise leave the replaced query to the next one.
        g_pfnQueryFileOwner = g_pfnRealOwner;
        // Needed even though m_datFolder removes its tree: where the folder existed before the
        // test, MadeFolder removes nothing and the file would stay.
        DeleteFileW(m_dat.c_str());
    }

    // The first call makes the folder, later calls only overwrite the file, so one test can try
    // several contents. A failed ASSERT in here ends this helper, not the calling test.
    void WriteDat(const std::string& text)
    {
        if (!m_datFolder)
            m_datFolder.reset(new MadeFolder(CommonAppData() + L"\\Lumatik2\\UI"));
        ASSERT_TRUE(WriteFileBytes(m_dat, text));
    }

    // The first member, so the turn is taken before the package and the configurator are built and
    // given back after the destructor body and the other members have cleaned up.
    NamedTurn m_turn{ L"Local\\ZepTestColourProduct" };
    // Must stay above m_config, whose constructor is given a path from it.
    PackageFixture m_package;
    std::wstring m_dat;
    std::wstring m_fallback;
    std::unique_ptr<MadeFolder> m_datFolder;
    CConfigurator m_config;
    TempDir m_dir;
};

// A product folder of the test with the two modules of a double's kind, kept loaded
// from there; the modules go before the folder.
struct Product
{
    // The initialisers run in member order: the folder has to exist before the modules are placed
    // in it.
    Product(const std::wstring& path, ModuleDoubleKind kind)
        : folder(new MadeFolder(path)), executer(new ModuleDouble(kind, path + L"\\VTVRExecuter.dll")),
          tonewell(new ModuleDouble(kind, path + L"\\Tonewell.dll"))
    {
        EXPECT_TRUE(executer->IsLoaded() && tonewell->IsLoaded());
    }
    // Declared before the modules so that it is destroyed after them; Windows does not delete a
    // DLL that is still loaded, and the folder would remain.
    std::unique_ptr<MadeFolder> folder;
    std::unique_ptr<ModuleDouble> executer;
    std::unique_ptr<ModuleDouble> tonewell;
};

// Both support answers of one question, each preset to a value no module gives.
struct Answers
{
    unsigned int nExecuter;
    unsigned int nTonewell;
    bool operator==(const Answers& o) const { return nExecuter == o.nExecuter && nTonewell == o.nTonewell; }
};
// Found by GoogleTest through the argument's namespace; a failed comparison then shows both
// answers in hexadecimal instead of raw bytes.
void PrintTo(const Answers& a, std::ostream* os)
{
    *os << std::hex << a.nExecuter << "," << a.nTonewell;
}
// Asks both modules unless told otherwise. The presets make an untouched output visible: a zero in
// the result was written by GetLumatik3Info, which also clears the answer of a module that is not
// asked.
Answers Ask(CConfigurator& config, bool bExecuter = true, bool bTonewell = true)
{
    Answers a = { 0xDEADBEEF, 0xDEADBEEF };
    config.GetLumatik3Info(bExecuter, &a.nExecuter, bTonewell, &a.nTonewell);
    return a;
}
const Answers kNoAnswers = { 0, 0 };

// Reads the double's record of one export. The returned count replaces nCalls, and the zeroed
// struct keeps the other fields defined for an export that was not called. Counts add up over the
// life of the loaded double, so a test compares with the running total.
ZepColourCall CallOf(const ModuleDouble& module, int nExport)
{
    ZepColourCall call = {};
    call.nCalls = module.Proc<PFN_ZepDoubleGetColourCall>("ZepDoubleGetColourCall")(nExport, &call);
    return call;
}

} // namespace

TEST(ColourProductPathFile, TakesOnlyAnAbsoluteLocalPath)
{
    const struct
    {
        // A std::string and not a pointer, because one case holds a zero byte inside its 8 bytes
        // and a pointer would end there.
        std::string bytes;
        bool bTaken;
        // The first line as it is handed back, which happens for refused paths too. nullptr leaves
        // the text unchecked. A leading line break makes the first line empty, and the next line
        // is not tried instead. The last two cases sit on the limit: 3 + 1021 = 1024 characters
        // are taken, 3 + 1022 = 1025 are not.
        const wchar_t* pszText;
    } cases[] = {
        { "C:\\Program Files\\Vorlund Tavira", true, L"C:\\Program Files\\Vorlund Tavira" },
        { "c:\\tvr\\", true, L"c:\\tvr\\" },
        { "C:\\tvr\r\nD:\\other", true, L"C:\\tvr" },
        { "C:\\tvr\nD:\\other", true, L"C:\\tvr" },
        { "\\\\server\\share\\tvr", false, L"\\\\server\\share\\tvr" },
        { "\\\\?\\C:\\tvr", false, L"\\\\?\\C:\\tvr" },
        { "tvr", false, L"tvr" },
        { "\\tvr", false, L"\\tvr" },
        { "C:tvr", false, L"C:tvr" },
        { "C:\\tvr\\..\\Windows", false, L"C:\\tvr\\..\\Windows" },
        { "C:/tvr", false, L"C:/tvr" },
        { "C:\\tvr/x", false, L"C:\\tvr/x" },
        { std::string("C:\\tvr\0x", 8), false, nullptr },
        { "C:\\t\tvr", false, L"C:\\t\tvr" },
        { "", false, L"" },
        { "\r\nC:\\tvr", false, L"" },
        { "1:\\tvr", false, L"1:\\tvr" },
        { "C:\\" + std::string(1021, 'a'), true, nullptr },
        { "C:\\" + std::string(1022, 'a'), false, nullptr },
    };
    for (const auto& c : cases) {
        CString text;
        // Starts as non-null so that the check below proves that a taken path sets the reason to
        // null, not merely that nobody touched it.
        const wchar_t* pszWhy = L"(unset)";
        bool bTaken = TvrFolderFromPathFile(c.bytes.data(), c.bytes.size(), &text, &pszWhy);
        // Cut to 40 characters so that the two long cases do not flood the message.
        EXPECT_EQ(c.bTaken, bTaken) << c.bytes.substr(0, 40);
        EXPECT_EQ(c.bTaken, pszWhy == nullptr) << c.bytes.substr(0, 40);
        if (c.pszText != nullptr) {
            EXPECT_EQ(std::wstring(c.pszText), std::wstring(text)) << c.bytes;
        }
    }
}

TEST_F(ColourTools, NeitherFolderGivesNoAnswers)
{
    // The test means something only on a machine without the path file and the folder, so it stops
    // here if either is present.
    ASSERT_FALSE(FileExists(m_dat));
    ASSERT_FALSE(FileExists(m_fallback));
    LogCapture cap;
    EXPECT_EQ(kNoAnswers, Ask(m_config));
    EXPECT_FALSE(m_config.LaunchLumatik3(true));
    auto lines = cap.Lines();
    // The log shows the order of the search: the path file first, the program-files folder after
    // it. Only the ends of the lines are compared.
    EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : check for .dat file in \"" + m_dat + L"\""));
    EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : check for TVR folder as \"" + m_fallback +
                                             L"\""));
    EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : \"" + m_fallback +
                                             L"\" is not found or incorrect (reason above)"));
}

TEST_F(ColourTools, NothingIsLoadedWhenNeitherModuleIsAsked)
{
    // The product is in place and could be found, so the empty log below comes from asking for
    // neither module and not from a missing folder.
    Product product(m_fallback, ModuleDoubleKind::Colour);
    ModuleDouble* executer = product.executer.get();
    LogCapture cap;
    EXPECT_EQ(kNoAnswers, Ask(m_config, false, false));
    // Not even the folder is looked for.
    EXPECT_TRUE(cap.Lines().empty());
    EXPECT_EQ(0, CallOf(*executer, kZepColourIsSupportQvr).nCalls);
}

TEST_F(ColourTools, ModulesAnswerAndRunWithTheirArguments)
{
    Product product(m_fallback, ModuleDoubleKind::Colour);
    ModuleDouble* executer = product.executer.get();
    ModuleDouble* tonewell = product.tonewell.get();
    // The first value answers IsSupport_QVR, the second IsSupport. Each module gets its number in
    // the slot it should be asked through and 0 in the other, so a question put to the wrong
    // export would show as 0. Both numbers have the top bit set, which shows that all 32 bits come
    // back.
    executer->Proc<PFN_ZepDoubleSetColourSupport>("ZepDoubleSetColourSupport")(0xA5C3F00Du, 0);
    tonewell->Proc<PFN_ZepDoubleSetColourSupport>("ZepDoubleSetColourSupport")(0, 0x80000001u);
    EXPECT_EQ((Answers{ 0xA5C3F00Du, 0x80000001u }), Ask(m_config));
    ZepColourCall query = CallOf(*executer, kZepColourIsSupportQvr);
    EXPECT_EQ(1, query.nCalls);
    // The two arguments that go along with the printer name; the Execute call below gets the same
    // pair, 0 and 1.
    EXPECT_EQ(0ull, query.nFirst);
    EXPECT_EQ(1ull, query.nSecond);
    EXPECT_STREQ(L"ZepTest Colour \"Printer\"", query.szPrinter);
    EXPECT_EQ(1, CallOf(*tonewell, kZepColourIsSupport).nCalls);
    EXPECT_STREQ(L"ZepTest Colour \"Printer\"", CallOf(*tonewell, kZepColourIsSupport).szPrinter);
    // Only the asked module answers.
    EXPECT_EQ(0u, Ask(m_config, false, true).nExecuter);
    // Still 1 from the first Ask: the second one left the executer out.
    EXPECT_EQ(1, CallOf(*executer, kZepColourIsSupportQvr).nCalls);
    // Asking for support must not start the tool.
    EXPECT_EQ(0, CallOf(*executer, kZepColourExecute).nCalls);

    // true runs Execute of the executer, false runs ShowTonewellDlg of the other module.
    EXPECT_TRUE(m_config.LaunchLumatik3(true));
    ZepColourCall run = CallOf(*executer, kZepColourExecute);
    EXPECT_EQ(1, run.nCalls);
    EXPECT_EQ(0ull, run.nFirst);
    EXPECT_EQ(1ull, run.nSecond);
    EXPECT_STREQ(L"ZepTest Colour \"Printer\"", run.szPrinter);
    EXPECT_TRUE(m_config.LaunchLumatik3(false));
    EXPECT_EQ(1, CallOf(*tonewell, kZepColourShowTonewellDlg).nCalls);
    // The launch with false must go through the dialog export and leave this module's Execute
    // alone.
    EXPECT_EQ(0, CallOf(*tonewell, kZepColourExecute).nCalls);
}

// Each block places another kind of double at the same path. The scopes matter: the modules must
// be unloaded and the folder removed before the next block can use it.
TEST_F(ColourTools, ExportSubsets)
{
    {
        // "Execute" without "IsSupport_QVR": no support answer, yet it runs.
        Product product(m_fallback, ModuleDoubleKind::ColourRunOnly);
        ModuleDouble* executer = product.executer.get();
        ModuleDouble* tonewell = product.tonewell.get();
        EXPECT_EQ(kNoAnswers, Ask(m_config));
        EXPECT_TRUE(m_config.LaunchLumatik3(true));
        EXPECT_EQ(1, CallOf(*executer, kZepColourExecute).nCalls);
        EXPECT_TRUE(m_config.LaunchLumatik3(false));
        EXPECT_EQ(1, CallOf(*tonewell, kZepColourShowTonewellDlg).nCalls);
    }
    {
        // The support questions without the tools: no answer, nothing runs.
        Product product(m_fallback, ModuleDoubleKind::ColourAskOnly);
        ModuleDouble* executer = product.executer.get();
        ModuleDouble* tonewell = product.tonewell.get();
        // Both doubles would answer 1, so the zeros below cannot come from the modules themselves.
        executer->Proc<PFN_ZepDoubleSetColourSupport>("ZepDoubleSetColourSupport")(1, 1);
        tonewell->Proc<PFN_ZepDoubleSetColourSupport>("ZepDoubleSetColourSupport")(1, 1);
        EXPECT_EQ(kNoAnswers, Ask(m_config));
        // The count shows that the question was not put at all: without the export that runs the
        // tool, the module is not asked whether it supports the printer.
        EXPECT_EQ(0, CallOf(*executer, kZepColourIsSupportQvr).nCalls);
        // Opened after Ask, so the captured lines belong to the two launches alone.
        LogCapture cap;
        EXPECT_FALSE(m_config.LaunchLumatik3(true));
        EXPECT_FALSE(m_config.LaunchLumatik3(false));
        auto lines = cap.Lines();
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::LaunchLumatik3 : can't launch [Execute] from \"" +
                                                 m_fallback + L"\\VTVRExecuter.dll\" (reason above)"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::LaunchLumatik3 : can't launch [ShowTonewellDlg] from \"" +
                                                 m_fallback + L"\\Tonewell.dll\" (reason above)"));
    }
    {
        // A folder without modules.
        MadeFolder folder(m_fallback);
        // Opened before Ask this time, since the lines of both methods are checked. The folder is
        // accepted although it is empty; only the loading of each module fails.
        LogCapture cap;
        EXPECT_EQ(kNoAnswers, Ask(m_config));
        EXPECT_FALSE(m_config.LaunchLumatik3(true));
        auto lines = cap.Lines();
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetLumatik3Info : can't load \"" + m_fallback +
                                                 L"\\VTVRExecuter.dll\" (reason above)"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetLumatik3Info : can't load \"" + m_fallback +
                                                 L"\\Tonewell.dll\" (reason above)"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::LaunchLumatik3 : can't load \"" + m_fallback +
                                                 L"\\VTVRExecuter.dll\" (reason above)"));
    }
}

TEST_F(ColourTools, PathFileFolderOrTheFallback)
{
    // Lies in the temporary folder and not at the fallback, so finding it proves that the path
    // file was used.
    std::wstring product = m_dir.File(L"product");
    Product placed(product, ModuleDoubleKind::Colour);
    ModuleDouble* executer = placed.executer.get();
    // A number of its own, to recognise below that the answer came from the module in this folder.
    executer->Proc<PFN_ZepDoubleSetColourSupport>("ZepDoubleSetColourSupport")(0x1234u, 0);

    // The path file's first line names the folder.
    WriteDat(WideToUtf8(product) + "\r\nC:\\ignored");
    {
        LogCapture cap;
        // The second line of the file is ignored; the result is the first line without its line
        // break.
        EXPECT_EQ(product, std::wstring(m_config.GetTVRFolder()));
        auto lines = cap.Lines();
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : \"" + m_dat + L"\" is found and correct"));
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : path to TVR folder from .dat \"" +
                                                 product + L"\""));
        EXPECT_TRUE(HasLineEndingWith(lines, L"CConfigurator::GetTVRFolder : \"" + product + L"\" is found and correct"));
    }
    EXPECT_EQ(0x1234u, Ask(m_config, true, false).nExecuter);

    // A folder that is gone, then the program-files one; without it nothing.
    WriteDat(WideToUtf8(product) + "\\gone");
    {
        // Exists only inside this block. The same path file gives the fallback here and an empty
        // folder right after it.
        MadeFolder fallback(m_fallback);
        LogCapture cap;
        EXPECT_EQ(m_fallback, std::wstring(m_config.GetTVRFolder()));
        EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"CConfigurator::GetTVRFolder : \"" + product +
                                                       L"\\gone\" is not found or incorrect (reason above)"));
    }
    EXPECT_EQ(L"", std::wstring(m_config.GetTVRFolder()));
    EXPECT_EQ(0u, Ask(m_config, true, false).nExecuter);

    // A file is no folder; a UNC, relative or climbing path is not taken.
    for (const std::string& text : { WideToUtf8(product) + "\\VTVRExecuter.dll", std::string("\\\\localhost\\c$"),
                                     std::string("product"), WideToUtf8(product) + "\\..\\product" }) {
        // No fallback exists now, so a refused text gives an empty result. The first text names
        // something that exists but is a file, and the last would lead back to the real product
        // folder if its ".." were followed.
        WriteDat(text);
        LogCapture cap;
        EXPECT_EQ(L"", std::wstring(m_config.GetTVRFolder())) << text;
    }
    // One byte over the limit of 1024. The log line checked below shows that the length was the
    // reason, and not the missing backslash.
    WriteDat(std::string(1025, 'C'));
    {
        LogCapture cap;
        EXPECT_EQ(L"", std::wstring(m_config.GetTVRFolder()));
        EXPECT_TRUE(HasLine(cap.Lines(), L"is not taken: the file is longer than 1024 bytes"));
    }
}

TEST_F(ColourTools, OwnersOfThePathFileTheFolderAndTheModules)
{
    std::wstring product = m_dir.File(L"product");
    Product placed(product, ModuleDoubleKind::Colour);
    WriteDat(WideToUtf8(product));
    // From here on the owner of one chosen path is made up, while the rest keep their real owner.
    // The destructor puts the real query back if the test ends early.
    g_pfnQueryFileOwner = OwnerOfTheTest;
    const struct
    {
        // Each suffix matches one of the four paths that are checked. "\product" fits the folder
        // but not its modules, whose paths end in their file names, so a refusal can be traced to
        // a single owner.
        std::wstring suffix;   // whose owner the query answers
        const wchar_t* pszSid;
        bool bTaken;
    } cases[] = {
        { L"VTVR_PATH.dat", L"S-1-5-32-545", false },   // Users
        { L"VTVR_PATH.dat", L"S-1-1-0", false },        // Everyone
        { L"\\product", L"S-1-5-32-545", false },
        { L"\\Tonewell.dll", L"S-1-5-11", false },      // Authenticated Users
        { L"\\VTVRExecuter.dll", L"S-1-5-32-545", false },
        { L"VTVR_PATH.dat", L"S-1-5-32-544", true },    // Administrators
        { L"\\product", L"S-1-5-18", true },            // SYSTEM
        { L"\\VTVRExecuter.dll", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true },
        { L"\\Tonewell.dll", L"S-1-5-32-544", true },
    };
    for (const auto& c : cases) {
        g_ownerSuffix = c.suffix;
        g_ownerSid = c.pszSid;
        LogCapture cap;
        // One unsuitable owner is enough to refuse the whole folder, even when it belongs to a
        // module that this call does not load. With no fallback folder in place the result is then
        // empty.
        EXPECT_EQ(c.bTaken ? product : std::wstring(), std::wstring(m_config.GetTVRFolder()))
            << WideToUtf8(c.suffix) << " " << WideToUtf8(c.pszSid);
        if (!c.bTaken) {
            // The suffix is part of the expected text, so the message must name the path whose
            // owner was changed and not just any of the four.
            EXPECT_TRUE(HasLine(cap.Lines(), c.suffix + L"\" is not owned by a trusted account"))
                << WideToUtf8(c.suffix);
        }
    }
    // The caller's own files, as Wine answers for every file.
    g_pfnQueryFileOwner = g_pfnRealOwner;
    EXPECT_EQ(product, std::wstring(m_config.GetTVRFolder()));
    EXPECT_TRUE(IsOwnedByTrustedAccount(m_dat.c_str()));
    // A file that does not exist has no owner to ask for, and the answer is false.
    EXPECT_FALSE(IsOwnedByTrustedAccount(m_dir.File(L"missing").c_str()));
}

TEST(ColourFolders, CommonAndProfileFolders)
{
    PackageFixture package;
    // Two bytes are enough here: HasADll is true with them, as the check below confirms.
    ASSERT_TRUE(WriteFileBytes(package.File(L"A.DLL"), "MZ"));
    // A real printer is needed because the driver name set further down is stored in the printer's
    // own data.
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    std::wstring common = CommonAppData();

    CConfigurator config(package.File(L"").c_str());
    ASSERT_TRUE(config.HasADll());
    config.m_strPrinterName = printer.Name().c_str();
    config.m_strDriverName = L"Zep Driver";
    // Filled with a visible character so that an emptied buffer can be told from one that was not
    // written.
    std::vector<wchar_t> buffer(400, L'#');
    config.GetCommonAppDataFolder(buffer.data(), 400);
    EXPECT_EQ(common, std::wstring(buffer.data()));
    // Never a cut folder: without room for its terminator the buffer is emptied.
    std::fill(buffer.begin(), buffer.end(), L'#');
    // The size counts characters including the terminator. A folder of 14 characters needs 15, so
    // passing its bare length is one too few.
    config.GetCommonAppDataFolder(buffer.data(), static_cast<unsigned int>(common.size()));
    EXPECT_EQ(L'\0', buffer[0]);
    // There is nothing to compare: the call has to return without writing through the null
    // pointer.
    config.GetCommonAppDataFolder(nullptr, 400);

    // With the package's A.DLL: the printer's own driver name, else the driver's.
    const struct
    {
        // 0 and 1 have a subfolder of their own; other numbers, up to the largest 16-bit one, give
        // the driver's folder without a tail.
        unsigned short nKind;
        const wchar_t* pszTail;
    } kinds[] = { { 0, L"QRL\\" }, { 1, L"PCL\\" }, { 2, L"" }, { 0xFFFF, L"" } };
    for (const auto& k : kinds) {
        config.GetLumatikFolder(buffer.data(), 400, k.nKind);
        // The printer has no DriverName value yet, so the configurator's driver name is used.
        EXPECT_EQ(common + L"\\Lumatik2\\KDR\\Zep Driver\\" + k.pszTail, std::wstring(buffer.data())) << k.nKind;
    }
    // Once the printer's data holds a name, it takes precedence over m_strDriverName.
    ASSERT_TRUE(PrinterData(printer.Name()).SetText(L"DriverName", L"Printer's Driver"));
    config.GetLumatikFolder(buffer.data(), 400, 1);
    EXPECT_EQ(common + L"\\Lumatik2\\KDR\\Printer's Driver\\PCL\\", std::wstring(buffer.data()));
    std::wstring whole = std::wstring(buffer.data());
    std::fill(buffer.begin(), buffer.end(), L'#');
    // The same limit as for the common folder: the exact length empties the buffer, one more
    // character holds the whole path.
    config.GetLumatikFolder(buffer.data(), static_cast<unsigned int>(whole.size()), 1);
    EXPECT_EQ(L'\0', buffer[0]);
    config.GetLumatikFolder(buffer.data(), static_cast<unsigned int>(whole.size() + 1), 1);
    EXPECT_EQ(whole, std::wstring(buffer.data()));

    // Without it: the driver's name.
    CConfigurator plain(package.File(L"plain").c_str());
    ASSERT_FALSE(plain.HasADll());
    plain.m_strPrinterName = printer.Name().c_str();
    plain.m_strDriverName = L"Zep Driver";
    // No KDR level in the path this time, and the DriverName still stored for the printer is not
    // used.
    plain.GetLumatikFolder(buffer.data(), 400, 0);
    EXPECT_EQ(common + L"\\Lumatik2\\Zep Driver\\QRL\\", std::wstring(buffer.data()));
}
