// The package of one export call: path split, driver type, INF name, page preparation,
// the default-DEVMODE removal and the per-user registry tree; and the assembled sample
// package copied, detected, named and prepared end to end.
#include "entry/FileHelper.h"
#include "entry/PreConfigPackage.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"

#include "EntryTestSupport.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

::testing::Environment* const g_tempEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnTempEnvironment(L"zep_package"));

// The length is passed explicitly, so the copy doesn't stop at an embedded null, and gtest can
// compare and print the result as a std::wstring.
std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

// Ids are joined in the set's own iteration order, with no trailing comma, and an empty set gives
// an empty string. The expected strings below therefore fix the order as well as the members.
std::string Ids(const CLockableSet& set)
{
    std::string out;
    for (CapabilityType id : set)
        out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

// "ID=value of attribute" of every node the XPath selects, joined by ",".
std::wstring Attributes(const std::wstring& file, const wchar_t* xpath, const wchar_t* attribute)
{
    // Declared first and so destroyed last: the list, the nodes and the document are all gone
    // before the COM scope ends.
    ComScope com;
    CDomParser doc;
    doc.SetFilePath(file.c_str());
    doc.Open();
    // The XPath goes in as an argument of "%s" and not as the format itself, so a percent sign in
    // it would not be read as a conversion.
    CComPtr<IXMLDOMNodeList> list(doc.SelectNodesF(L"%s", xpath));
    std::wstring out;
    for (long i = 0; i < GetListLength(list); ++i) {
        CComPtr<IXMLDOMNode> node(GetListItem(list, i));
        // The index decides on the comma, not an empty out as in Ids: an entry may itself be empty
        // here, and its place must still show in the result.
        if (i > 0)
            out += L",";
        // A node with an empty ID still yields an entry, such as the "=TRUE" the page fixture
        // expects. With a null attribute only the IDs are joined.
        out += Text(GetAttributeText(node, L"ID"));
        if (attribute != nullptr)
            out += L"=" + Text(GetAttributeText(node, attribute));
    }
    return out;
}

// The temporary driver folder of the program, made for one test and removed after it.
class DriverFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path ends in a backslash, so the tests append file names to it directly. The result
        // of CreateDirectoryW is not checked, so a folder that already exists is no error here.
        m_folder = TempDriverFolder();
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }
    // gtest runs this after a failed assertion too, so the modules and INF files of one case do
    // not reach the next.
    void TearDown() override { CFileHelper::DeleteFolder(m_folder.c_str()); }

    std::wstring m_folder;
};

// ---- path split ------------------------------------------------------------------------

struct SplitCase
{
    const wchar_t* path;
    bool bUpdate;
    // The expected folder for an update is the installed directory whatever folder the path names,
    // which is why those rows hold null here.
    const wchar_t* folder;   // null: the installed printer-driver directory
    const wchar_t* prefix;
    const wchar_t* nativePrefix;
};

// Compared without regard to case, since Windows may report its system directory with other
// capitals than these.
const wchar_t kInstalledDirectory[] = L"C:\\windows\\system32\\spool\\drivers\\x64\\3\\";

// An export path loses the extension and one more letter and gains an underscore: "abcc.xml" gives
// "abcc", then "abc", then "_abc". An update path loses two letters and gains nothing: "abccf.xml"
// gives "abc". Where the dot is missing or lies in a folder name, the native prefix is empty, and
// an export prefix is the underscore alone.
const SplitCase kSplitCases[] = {
    { L"C:\\pkg\\abcc.xml", false, L"C:\\pkg\\", L"_abc", L"abc" },
    { L"C:\\pkg\\abc", false, L"C:\\pkg\\", L"_", L"" },                // no dot
    { L"C:\\pk.g\\abcc", false, L"C:\\pk.g\\", L"_", L"" },             // the only dot in a folder
    { L"C:\\pkg\\c.xml", false, L"C:\\pkg\\", L"_", L"" },              // shorter than its suffix
    { L"abcc.xml", false, L"", L"_abc", L"abc" },                       // no folder
    { L"C:\\x\\abccf.xml", true, nullptr, L"abc", L"abc" },
    { L"C:\\x\\f.xml", true, nullptr, L"", L"" },                        // shorter than its suffix
    { L"C:\\x.y\\abccf", true, nullptr, L"", L"" },                      // the only dot in a folder
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SplitCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << WideToUtf8(c.path) << (c.bUpdate ? " (update)" : "");
}

class PathSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(PathSplitTest, SplitsFolderAndPrefixes)
{
    const SplitCase& c = GetParam();
    CPreConfigPackage package(c.path, c.bUpdate);
    if (c.folder != nullptr)
        EXPECT_EQ(Text(package.GetFolder()), c.folder);
    else
        EXPECT_EQ(_wcsicmp(package.GetFolder(), kInstalledDirectory), 0) << WideToUtf8(Text(package.GetFolder()));
    EXPECT_EQ(Text(package.GetPrefix()), c.prefix);
    EXPECT_EQ(Text(package.GetNativePrefix()), c.nativePrefix);
    // Type 3 is the value before any detection, and also the result when no module is found, so
    // the constructor alone never looks like a successful detection.
    EXPECT_EQ(package.m_nDriverType, 3u);
    // The folder kind goes with the driver folder checked next: 5 with the installed directory, 4
    // with the temporary one.
    EXPECT_EQ(package.m_nFolderKind, c.bUpdate ? 5u : 4u);
    if (c.bUpdate)
        EXPECT_EQ(_wcsicmp(package.GetDriverFolder(), kInstalledDirectory), 0);
    else
        EXPECT_EQ(Text(package.GetDriverFolder()), TempDriverFolder());
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSplitTest, ::testing::ValuesIn(kSplitCases));

// ---- driver type -----------------------------------------------------------------------

struct TypeCase
{
    // Suffixes only; the test puts the package's prefix before each, so "du.dll" becomes
    // "_<name>du.dll".
    std::vector<const wchar_t*> modules;
    unsigned int type;
    bool bOwn;
    bool bPcl;
};

// The type follows a precedence while the flags follow presence: pu.dll beside du.dll gives 1, and
// du.dll beside gu.dll gives 0 with the PCL flag still set. That flag can't be derived from the
// type alone.
const TypeCase kTypeCases[] = {
    { { L"pu.dll", L"du.dll" }, 1, true, false },
    { { L"du.dll" }, 0, true, false },
    { { L"gu.dll" }, 2, false, true },
    { { L"du.dll", L"gu.dll" }, 0, true, true },
    { {}, 3, false, false },
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.modules.size() << " modules, type " << c.type;
}

// WithParamInterface is used because TestWithParam derives from Test itself, and together with
// DriverFolderTest the class would have two Test bases.
class DriverTypeTest : public DriverFolderTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(DriverTypeTest, FollowsTheModulesOfThePrefix)
{
    const TypeCase& c = GetParam();
    std::wstring name = UniqueName(L"dt");
    // The closing "c" is dropped from the file name, so the prefix is "_" plus the unique name.
    // The package is built before the modules exist; they only have to be there when
    // DetectDriverType runs.
    CPreConfigPackage package((L"C:\\pkg\\" + name + L"c.xml").c_str(), false);
    for (const wchar_t* module : c.modules)
        WriteTreeFile(m_folder + L"_" + name + module, "");
    // Modules of another prefix do not count.
    WriteTreeFile(m_folder + L"_other" + name + L"pu.dll", "");
    // This name has the native prefix without the underscore. Both decoys end in pu.dll, so a
    // looser search would turn the row without modules from type 3 into type 1.
    WriteTreeFile(m_folder + name + L"pu.dll", "");

    package.DetectDriverType();
    EXPECT_EQ(package.m_nDriverType, c.type);
    EXPECT_EQ(package.IsOwnDriver(), c.bOwn);
    EXPECT_EQ(package.IsPclPlugin(), c.bPcl);
}

INSTANTIATE_TEST_SUITE_P(Modules, DriverTypeTest, ::testing::ValuesIn(kTypeCases));

TEST(DriverTypeInstalledTest, LooksInTheInstalledDriverDirectoryWhenUpdating)
{
    std::wstring name = UniqueName(L"dti");
    CPreConfigPackage package((L"C:\\x\\" + name + L"cf.xml").c_str(), true);
    std::wstring dir = Text(CPreConfigPackage::GetInstalledDriverDirectory());
    // An empty directory must stop the test here, or the module would be written to a path
    // relative to the current directory.
    ASSERT_FALSE(dir.empty());
    CreateDirectoryW(dir.c_str(), nullptr);
    // The update prefix has no underscore, so the module is named by the plain name. A lone gu.dll
    // gives type 2, which differs from the initial 3 and so proves that the file was found.
    std::wstring module = dir + name + L"gu.dll";
    WriteTreeFile(module, "");
    package.DetectDriverType();
    // Removed before the check, so the system's driver directory doesn't keep the test's module
    // whatever the result.
    DeleteFileW(module.c_str());
    EXPECT_EQ(package.m_nDriverType, 2u);
}

// ---- INF -------------------------------------------------------------------------------

struct InfCase
{
    const char* label;
    const char* inf;   // null: no file
    const wchar_t* name;
};

// The manufacturer value names the sections to try: "Maker, NTamd64" leads to [Maker], then
// [Maker.NTamd64], and the space after the comma must go or the second name would not match. The
// first section with an entry wins, and its first key without quotes is the model name, so "Model
// One" is returned and "Model Two" is not. Whatever is missing on the way gives an empty name.
const InfCase kInfCases[] = {
    { "spaces removed, only the decorated section filled",
      "[Manufacturer]\r\n%MAKER%=Maker, NTamd64\r\n\r\n[Maker.NTamd64]\r\n\"Model One\" = One.Install, HW1\r\n"
      "\"Model Two\" = Two.Install, HW2\r\n",
      L"Model One" },
    { "the undecorated section first",
      "[Manufacturer]\r\nMaker=Maker,NTamd64\r\n[Maker]\r\n\"Base Model\"=Base\r\n[Maker.NTamd64]\r\n\"Deco\"=Deco\r\n",
      L"Base Model" },
    { "an empty undecorated section",
      "[Manufacturer]\r\nMaker=Maker,NTamd64\r\n[Maker]\r\n[Maker.NTamd64]\r\n\"Deco Model\"=Deco\r\n", L"Deco Model" },
    { "the third part", "[Manufacturer]\r\nM=Maker,NTx86,NTamd64\r\n[Maker.NTamd64]\r\n\"Third\"=x\r\n", L"Third" },
    { "every quote removed", "[Manufacturer]\r\nM=Maker\r\n[Maker]\r\n\"Q\"uo\"ted\"=x\r\n", L"Quoted" },
    { "an empty manufacturer section", "[Manufacturer]\r\n[Maker]\r\n\"X\"=x\r\n", L"" },
    { "no manufacturer section", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", L"" },
    { "an empty manufacturer value", "[Manufacturer]\r\nM=\r\n[Maker]\r\n\"X\"=x\r\n", L"" },
    { "no model section", "[Manufacturer]\r\nM=Maker, NTamd64\r\n[Other]\r\n\"X\"=x\r\n", L"" },
    { "no file", nullptr, L"" },
};

void PrintTo(const InfCase& c, std::ostream* os)
{
    *os << c.label;
}

class ReadInfTest : public DriverFolderTest, public ::testing::WithParamInterface<InfCase>
{
};

TEST_P(ReadInfTest, ReadsTheFirstModelName)
{
    const InfCase& c = GetParam();
    // A prefix of its own per case: the profile reader may keep a file it read before.
    std::wstring name = UniqueName(L"inf");
    CPreConfigPackage package((L"C:\\pkg\\" + name + L"c.xml").c_str(), false);
    if (c.inf != nullptr)
        WriteTreeFile(m_folder + L"_" + name + L".inf", c.inf);
    EXPECT_EQ(Text(package.ReadInf()), c.name) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadInfTest, ::testing::ValuesIn(kInfCases));

// ---- pages -----------------------------------------------------------------------------

class PreparePagesTest : public DriverFolderTest
{
};

TEST_F(PreparePagesTest, TakesOutMarksAndReordersAsTheSheetNeeds)
{
    CPreConfigPackage package(L"C:\\pkg\\pgc.xml", false);
    // "pgc.xml" gives the prefix "_pg", and the page file adds "p.xml" to it.
    std::wstring pages = m_folder + L"_pgp.xml";
    // PreparePages rewrites the file it is given, so it gets a copy and the fixture in the source
    // tree stays as it is.
    WriteTreeFile(pages, ReadFileBytes(SourcePath(L"tests\\entry\\fixtures\\pages.xml")));

    CLockableSet locks = { ctStapler };   // emptied first
    package.PreparePages(locks);

    // Each id appears once and in ascending order, although Copies occurs twice among the features
    // that remain.
    EXPECT_EQ(Ids(locks), "9,10,15,36,102,131");
    // The file is parsed anew, so this and the checks below see what was saved to disk, in
    // document order.
    EXPECT_EQ(Attributes(pages, L"//Feature", L"LOCK"),
              L"Duplex=TRUE,Copies=TRUE,Copies=TRUE,PreviewLayout=FALSE,AboutLogo=FALSE,NoSuchFeature=TRUE,=TRUE,"
              L"watermark=TRUE,ColorMode=TRUE");
    EXPECT_EQ(Attributes(pages, L"Driver/Pages/Page", nullptr), L"Main,Trays");
    EXPECT_EQ(Attributes(pages, L"Driver/UI/PrinterSettings/Page", nullptr), L"Trays,About,Status");
    // Without an "About" page the advanced sheet only gets its own pages again.
    EXPECT_EQ(Attributes(pages, L"Driver/UI/AdvancedProperties/Page", nullptr), L"Spool,Fonts");
}

TEST_F(PreparePagesTest, AMissingPageFileGivesAnEmptySetAndNoFile)
{
    CPreConfigPackage package(L"C:\\pkg\\nopc.xml", false);
    // Filled beforehand, so an early return on the missing file that left the set alone would be
    // noticed.
    CLockableSet locks = { ctStapler, ctDuplex };
    package.PreparePages(locks);
    EXPECT_TRUE(locks.empty());
    EXPECT_FALSE(FileExists(m_folder + L"_nopp.xml"));
}

// ---- default DEVMODE -------------------------------------------------------------------

TEST(RemoveDefaultDevModeTest, RemovesTheDefaultsAndKeepsTheLocks)
{
    TempDir scratch;
    std::wstring config = scratch.File(L"cf.xml");
    // The same ID stands twice: between two locks under Capabilities, where it must go, and under
    // Other, where it must stay.
    WriteTreeFile(config,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Model><Capabilities>"
                  "<Capability ID=\"Duplex\" LOCK=\"TRUE\"/>"
                  "<Capability ID=\"DefaultDEVMODE\"><Items><Item ID=\"Duplex\" VALUE=\"1\"/></Items></Capability>"
                  "<Capability ID=\"ColorMode\" LOCK=\"TRUE\"/>"
                  "</Capabilities><Other><Capability ID=\"DefaultDEVMODE\"/></Other></Model>");
    CPreConfigPackage package(L"C:\\pkg\\rdc.xml", false);
    // The defaults cannot be taken out while the volume is full: the file stays whole.
    std::string before = ReadFileBytes(config);
    {
        // The failure lasts only for this block; the same call after it must be able to write.
        FailingWrites failing(FailingWrites::kVolumeFull);
        EXPECT_FALSE(package.RemoveDefaultDevMode(config.c_str()));
    }
    EXPECT_EQ(before, ReadFileBytes(config));
    EXPECT_TRUE(package.RemoveDefaultDevMode(config.c_str()));
    EXPECT_EQ(Attributes(config, L"/Model/Capabilities/Capability", L"LOCK"), L"Duplex=TRUE,ColorMode=TRUE");
    EXPECT_EQ(Attributes(config, L"//Item", nullptr), L"");
    EXPECT_EQ(Attributes(config, L"/Model/Other/Capability", nullptr), L"DefaultDEVMODE");

    // Nothing to take out: nothing fails.
    {
        // A write would fail in this block, so TRUE shows that a file without defaults needs none.
        FailingWrites failing(FailingWrites::kVolumeFull);
        EXPECT_TRUE(package.RemoveDefaultDevMode(config.c_str()));
    }
    std::wstring missing = scratch.File(L"missing.xml");
    // A missing file and an empty path both count as success, and neither may bring a file into
    // being.
    EXPECT_TRUE(package.RemoveDefaultDevMode(missing.c_str()));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_TRUE(package.RemoveDefaultDevMode(CString()));
}

// ---- user settings ---------------------------------------------------------------------

TEST(DeleteUserSettingsTest, RemovesThePrefixTreeAndLeavesItsSiblings)
{
    std::wstring name = UniqueName(L"us");
    std::wstring key = L"SOFTWARE\\Wendprint\\_" + name;
    // The sibling's name begins with the whole name of the key, so a deletion by matching name
    // beginnings would take it too.
    std::wstring sibling = key + L"Sibling";
    DWORD one = 1;
    // The value lies in a subkey, which RegSetKeyValueW creates on the way. The key thus has a
    // child, and RegDeleteKeyW alone could not remove it.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (key + L"\\Printer").c_str(), L"Capabilities", REG_DWORD, &one,
                              sizeof one),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sibling.c_str(), L"DrvCntCode", REG_DWORD, &one, sizeof one),
              ERROR_SUCCESS);

    CPreConfigPackage(CString(L"C:\\pkg\\") + name.c_str() + L"c.xml", false).DeleteUserSettings();
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, sibling));

    // An empty prefix names no package: nothing goes.
    CPreConfigPackage empty(L"C:\\x\\f.xml", true);
    // A hard stop, since the next call deletes from the registry and is meant to run with an empty
    // prefix only.
    ASSERT_TRUE(empty.GetPrefix().IsEmpty());
    empty.DeleteUserSettings();
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, sibling));

    // Clean-up with unchecked results: the second call takes the key itself should the first leave
    // it behind.
    RegDeleteTreeW(HKEY_CURRENT_USER, sibling.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, sibling.c_str());
}

// ---- the sample package ----------------------------------------------------------------

// The assembled package is the shipped one: every file of the sample's source folder is
// in it, the page file inside its cabinet.
TEST(SamplePackageTest, TheAssembledSampleHoldsEverySampleFile)
{
    std::set<std::wstring> assembled = RelativeFiles(WinPathFromUnix(ZEP_SAMPLE_PACKAGE) + L"\\");
    std::set<std::wstring> sources = RelativeFiles(SourcePath(L"samples\\vl5100\\"));
    // An empty listing of the source folder would let the loop below pass without comparing
    // anything, so one known file is required first.
    EXPECT_EQ(sources.count(L"vl5100.ver"), 1u);
    for (const std::wstring& file : sources) {
        if (file == L"vl5100p.xml") {
            EXPECT_EQ(assembled.count(L"x64\\vl5100p.cab"), 1u);
            continue;
        }
        EXPECT_EQ(assembled.count(file), 1u) << WideToUtf8(file) << " is missing from the assembled package";
        EXPECT_EQ(ReadFileBytes(WinPathFromUnix(ZEP_SAMPLE_PACKAGE) + L"\\" + file),
                  ReadFileBytes(SourcePath((L"samples\\vl5100\\" + file).c_str())))
            << WideToUtf8(file);
    }
    EXPECT_EQ(assembled.count(L"vl5100p.xml"), 0u) << "the page file ships only inside its cabinet";
}

TEST(SamplePackageTest, CopiesDetectsNamesAndPreparesTheSample)
{
    std::wstring root = WinPathFromUnix(ZEP_SAMPLE_PACKAGE) + L"\\";
    CPreConfigPackage package((root + L"vl5100c.xml").c_str(), false);
    ASSERT_EQ(Text(package.GetPrefix()), L"_vl5100");

    CFileHelper helper;
    ASSERT_TRUE(helper.CopyDrvFiles(package.GetFolder(), package.GetPrefix(), package.GetNativePrefix()));
    std::wstring dest = TempDriverFolder();
    // The whole set is compared, so a surplus file fails as well. The cabinet from the x64
    // subfolder arrives at the top level under the new prefix, with the page file unpacked beside
    // it.
    EXPECT_EQ(RelativeFiles(dest),
              (std::set<std::wstring>{ L"_vl5100.inf", L"_vl5100.ver", L"_vl5100c.xml", L"_vl5100cf.xml", L"_vl5100en.xml",
                                       L"_vl5100f.xml", L"_vl5100du.dll", L"_vl5100p.cab", L"_vl5100p.xml" }));
    // This has to come before PreparePages, which changes the file.
    EXPECT_EQ(ReadFileBytes(dest + L"_vl5100p.xml"), ReadFileBytes(SourcePath(L"samples\\vl5100\\vl5100p.xml")));

    package.DetectDriverType();
    // The sample brings du.dll and neither pu.dll nor gu.dll, hence type 0.
    EXPECT_EQ(package.m_nDriverType, 0u);
    EXPECT_EQ(Text(package.ReadInf()), L"Vorlund VL5100");

    CLockableSet locks;
    package.PreparePages(locks);
    EXPECT_EQ(Ids(locks), "5,9,10,12,13,15,23,24,28,29,36,38,40,49,51,96,98,102,105,129,131,142,143,147,152,153,154,"
                          "155,156");
    std::wstring pages = dest + L"_vl5100p.xml";
    EXPECT_EQ(Attributes(pages, L"//Feature", L"LOCK"),
              L"Copies=TRUE,Collate=TRUE,PaperSize=TRUE,Duplex=TRUE,LayoutOptions=TRUE,ColorMode=TRUE,Quality=TRUE,"
              L"TonerSave=TRUE,PreviewLayout=FALSE,Stapler=TRUE,OutputBin=TRUE,EcoPrintingPreview=TRUE,"
              L"AutoConfiguration=TRUE,PaperType=TRUE,Statora=TRUE,AMPVCollector=TRUE,Freshline=TRUE,"
              L"EMFSpooling=TRUE,AboutLogo=FALSE,AboutInfo=FALSE,AboutHelp=FALSE,AboutService=FALSE");
    EXPECT_EQ(Attributes(pages, L"Driver/UI/PrinterSettings/Page", nullptr), L"Device,Companions,About");
    // The advanced sheet shows its Spooling page followed by the same three pages as the printer
    // settings, About included.
    EXPECT_EQ(Attributes(pages, L"Driver/UI/AdvancedProperties/Page", nullptr), L"Spooling,Device,Companions,About");
    EXPECT_EQ(Attributes(pages, L"Driver/UI/DocumentProperties/Page", nullptr), L"Basic,Quality,Finishing,Eco");

    // The folder to delete is the one the helper recorded while copying; the next check confirms
    // that it is the program's temporary driver folder.
    EXPECT_TRUE(CFileHelper::DeleteFolder(helper.m_strDest));
    EXPECT_FALSE(FileExists(dest));
}

}   // namespace
