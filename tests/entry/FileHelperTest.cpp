// The flat working copy of a package: what is copied, unpacked and renamed, the folder
// starting empty and going away whole, and cabinet entries that try to leave it.
#include "entry/FileHelper.h"
#include "entry/PreConfigPackage.h"

#include "EntryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

namespace {

::testing::Environment* const g_tempEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnTempEnvironment(L"zep_filehelper"));

std::string Cabinet(const wchar_t* name)
{
    std::string bytes = ReadFileBytes(WinPathFromUnix(ZEP_TEST_CABINETS) + L"\\" + name);
    EXPECT_FALSE(bytes.empty()) << "missing build-time cabinet";
    return bytes;
}

// The entry's record ends in its zero-terminated name; the date, time and attribute
// words stand right before the name.
size_t EntryNameOffset(const std::string& cab, const std::string& name)
{
    size_t pos = cab.find(name + std::string(1, '\0'));
    EXPECT_NE(pos, std::string::npos) << name;
    EXPECT_GT(pos, 0x24u + 16u) << name;   // past the header: a file record, not data
    return pos;
}

// Names and stamps live outside the data blocks, so the checksums stay valid.
void RenameEntry(std::string& cab, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    size_t pos = EntryNameOffset(cab, from);
    if (pos != std::string::npos)
        cab.replace(pos, to.size(), to);
}

void PutU16(std::string& bytes, size_t pos, uint16_t n)
{
    bytes[pos] = static_cast<char>(n & 0xFF);
    bytes[pos + 1] = static_cast<char>(n >> 8);
}

void StampEntry(std::string& cab, const std::string& name, uint16_t date, uint16_t time, uint16_t attribs)
{
    size_t pos = EntryNameOffset(cab, name);
    ASSERT_NE(pos, std::string::npos);
    PutU16(cab, pos - 6, date);
    PutU16(cab, pos - 4, time);
    PutU16(cab, pos - 2, attribs);
}

// 2021-03-04 05:06:08 local time as MS-DOS date and time; read-only, hidden and archive.
const uint16_t kDosDate = (41 << 9) | (3 << 5) | 4;
const uint16_t kDosTime = (5 << 11) | (6 << 5) | (8 / 2);
const uint16_t kEntryAttribs = 0x23;

// That local time in UTC, in the zone the test runs in (TZ=JST-9, nine hours ahead).
SYSTEMTIME ExpectedUtc()
{
    SYSTEMTIME st = {};
    st.wYear = 2021;
    st.wMonth = 3;
    st.wDay = 3;
    st.wHour = 20;
    st.wMinute = 6;
    st.wSecond = 8;
    return st;
}

std::string Formatted(const SYSTEMTIME& st)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

std::string LastWriteUtc(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return "(missing)";
    SYSTEMTIME st;
    FileTimeToSystemTime(&data.ftLastWriteTime, &st);
    return Formatted(st);
}

// The folder "out\" of a scratch folder, made, where a test extracts a cabinet.
std::wstring OutFolder(const TempDir& scratch)
{
    std::wstring dest = scratch.File(L"out\\");
    CreateDirectoryW(dest.c_str(), nullptr);
    return dest;
}

const DWORD kForbiddenAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A package tree as shipped: x64 and 32-bit folders, the built-in prefix on the core
// module and two modules that never go into the copy, a cabinet with an entry in a
// sub-folder and one whose extension is in capitals.
void MakePackage(const std::wstring& root)
{
    std::string tree = Cabinet(L"tree.cab");
    StampEntry(tree, "sub\\deep.txt", kDosDate, kDosTime, kEntryAttribs);
    WriteTreeFile(root + L"vltc.xml", "<Model/>");
    WriteTreeFile(root + L"vlt.inf", "[Manufacturer]\r\n");
    WriteTreeFile(root + L"readme.txt", "read me");
    SetFileAttributesW((root + L"readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteTreeFile(root + L"x64\\vltdu.dll", "");
    WriteTreeFile(root + L"x64\\qenrauc.dll", "core");
    WriteTreeFile(root + L"x64\\qenran.dll", "native n");
    WriteTreeFile(root + L"x64\\qenraa.dll", "native a");
    WriteTreeFile(root + L"x64\\vltp.cab", tree);
    WriteTreeFile(root + L"x64\\data.CAB", Cabinet(L"data.CAB"));
    WriteTreeFile(root + L"i386\\vlti.dll", "32-bit");
    WriteTreeFile(root + L"amd64_32\\wow.dll", "wow");
}

const std::set<std::wstring> kExpectedFlatFolder = {
    L"_vltc.xml", L"_vlt.inf", L"readme.txt", L"_vltdu.dll", L"_vltuc.dll",
    L"_vltp.cab", L"data.CAB", L"_vltp.xml", L"sub\\deep.txt",
};

struct TreeCase
{
    const char* label;
    const wchar_t* packageFolder;   // below the test's scratch folder
    const wchar_t* tmpName;         // a TMP of its own, or null
};

const TreeCase kTreeCases[] = {
    { "plain", L"pkg\\", nullptr },
    { "below a folder named Win32", L"Win32\\pkg\\", nullptr },
    { "TMP holding the native prefix and a non-ANSI character", L"pkg\\", L"vlt_\u03a9" },
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.label;
}

class PackageTreeTest : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(PackageTreeTest, CopiesTheExpectedFlatFolder)
{
    const TreeCase& c = GetParam();
    std::unique_ptr<ScopedTempFolder> tmp;
    if (c.tmpName != nullptr)
        tmp.reset(new ScopedTempFolder(c.tmpName));
    TempDir scratch;
    std::wstring root = scratch.Path() + c.packageFolder;
    MakePackage(root);

    LogCapture log;
    CPreConfigPackage package(CString(root.c_str()) + L"vltc.xml", false);
    CFileHelper helper;
    ASSERT_TRUE(helper.CopyDrvFiles(package.GetFolder(), package.GetPrefix(), package.GetNativePrefix()));

    std::wstring dest = TempDriverFolder();
    EXPECT_EQ(std::wstring(helper.m_strDest), dest);
    EXPECT_EQ(RelativeFiles(dest), kExpectedFlatFolder);
    EXPECT_EQ(ReadFileBytes(dest + L"_vltuc.dll"), "core");
    EXPECT_EQ(ReadFileBytes(dest + L"_vltp.xml"), "<Driver/>\n");
    EXPECT_EQ(ReadFileBytes(dest + L"sub\\deep.txt"), "deep\n");
    EXPECT_EQ(LastWriteUtc(dest + L"sub\\deep.txt"), Formatted(ExpectedUtc()));
    for (const std::wstring& f : RelativeFiles(dest)) {
        DWORD attributes = GetFileAttributesW((dest + f).c_str());
        EXPECT_EQ(attributes & kForbiddenAttributes, 0u) << WideToUtf8(f);
    }
    std::wstring expectedLine = L"CFileHelper::CopyDrvFiles: srcPath = " + root + L",  prefix = _vlt,  nativePrefix = vlt";
    EXPECT_NE(log.Text().find(expectedLine), std::wstring::npos) << WideToUtf8(log.Text());

    EXPECT_TRUE(CFileHelper::DeleteFolder(helper.m_strDest));
    EXPECT_FALSE(FileExists(dest));
}

INSTANTIATE_TEST_SUITE_P(Trees, PackageTreeTest, ::testing::ValuesIn(kTreeCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return std::to_string(info.index);
                         });

TEST(FileHelperTest, TheCabinetTimesAreReadInTheZoneOfTheTest)
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    ASSERT_EQ(tz.Bias, -540) << "run with TZ=JST-9, as ctest does";
}

TEST(FileHelperTest, EachCallStartsFromAnEmptyFolderAndDeleteFolderRemovesAll)
{
    TempDir scratch;
    std::wstring first = scratch.Path() + L"first\\";
    std::wstring second = scratch.Path() + L"second\\";
    WriteTreeFile(first + L"a.txt", "a");
    WriteTreeFile(first + L"x64\\vltp.cab", Cabinet(L"tree.cab"));
    WriteTreeFile(second + L"b.txt", "b");

    CFileHelper helper;
    ASSERT_TRUE(helper.CopyDrvFiles(first.c_str(), L"_vlt", L"vlt"));
    std::wstring dest = helper.m_strDest.GetString();
    EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"a.txt", L"_vltp.cab", L"_vltp.xml", L"sub\\deep.txt" }));
    SetFileAttributesW((dest + L"a.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(helper.CopyDrvFiles(second.c_str(), L"_vlt", L"vlt"));
    EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"b.txt" }));
    EXPECT_FALSE(FileExists(dest + L"sub"));

    ASSERT_TRUE(helper.CopyDrvFiles(first.c_str(), L"_vlt", L"vlt"));
    EXPECT_TRUE(CFileHelper::DeleteFolder(dest.c_str()));
    EXPECT_FALSE(FileExists(dest));
    EXPECT_TRUE(CFileHelper::DeleteFolder(dest.c_str())) << "a folder that is gone is no failure";
}

TEST(FileHelperTest, AnEmptyNativePrefixRenamesOnlyTheBuiltInPrefix)
{
    TempDir scratch;
    std::wstring root = scratch.File(L"pkg\\");
    WriteTreeFile(root + L"model.xml", "m");
    WriteTreeFile(root + L"qenrauc.dll", "core");
    CFileHelper helper;
    ASSERT_TRUE(helper.CopyDrvFiles(root.c_str(), L"_", L""));
    EXPECT_EQ(RelativeFiles(helper.m_strDest.GetString()), (std::set<std::wstring>{ L"model.xml", L"_uc.dll" }));
    CFileHelper::DeleteFolder(helper.m_strDest);
}

TEST(FileHelperTest, ALeftoverThatCannotBeRemovedFailsTheCopy)
{
    TempDir scratch;
    WriteTreeFile(scratch.File(L"pkg\\b.txt"), "b");
    std::wstring dest = TempDriverFolder();
    WriteTreeFile(dest + L"held.txt", "held");
    HANDLE hHeld = CreateFileW((dest + L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    LogCapture log;
    CFileHelper helper;
    EXPECT_FALSE(helper.CopyDrvFiles(scratch.File(L"pkg\\").c_str(), L"_vlt", L"vlt"));
    EXPECT_FALSE(FileExists(dest + L"b.txt"));
    EXPECT_NE(log.Text().find(L"CFileHelper::CopyDrvFiles: the earlier folder " + dest + L" cannot be removed"),
              std::wstring::npos)
        << WideToUtf8(log.Text());

    CloseHandle(hHeld);
    EXPECT_TRUE(CFileHelper::DeleteFolder(dest.c_str()));
}

// Spellings of a package folder that lies inside the working folder: removing the old
// working folder would take the package with it.
struct InsideCase
{
    const char* label;
    const wchar_t* below;   // the package folder below the working folder
    bool bUpper;            // the path in capitals
    bool bShort;            // the path by its short names
};

const InsideCase kInsideCases[] = {
    { "a sub-folder", L"pkg\\", false, false },
    { "the working folder itself", L"", false, false },
    { "in capitals", L"pkg\\", true, false },
    { "by its short names", L"package_folder\\", false, true },
};

void PrintTo(const InsideCase& c, std::ostream* os)
{
    *os << c.label;
}

class InsideWorkingFolderTest : public ::testing::TestWithParam<InsideCase>
{
};

TEST_P(InsideWorkingFolderTest, IsRefusedAndNothingIsRemoved)
{
    const InsideCase& c = GetParam();
    std::wstring work = TempDriverFolder();
    std::wstring pkg = work + c.below;
    WriteTreeFile(pkg + L"vltc.xml", "<Model/>");
    WriteTreeFile(work + L"leftover.txt", "left");
    std::wstring src = pkg;
    if (c.bUpper)
        CharUpperW(&src[0]);
    if (c.bShort) {
        wchar_t szShort[MAX_PATH];
        DWORD n = GetShortPathNameW(pkg.c_str(), szShort, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        src = szShort;
        ASSERT_EQ(src.find(L"PreconfigDrv"), std::wstring::npos) << WideToUtf8(src);
    }

    LogCapture log;
    CFileHelper helper;
    EXPECT_FALSE(helper.CopyDrvFiles(src.c_str(), L"_vlt", L"vlt"));
    EXPECT_EQ(ReadFileBytes(pkg + L"vltc.xml"), "<Model/>");
    EXPECT_EQ(ReadFileBytes(work + L"leftover.txt"), "left");
    EXPECT_NE(log.Text().find(L"CFileHelper::CopyDrvFiles: the package folder " + src +
                              L" lies inside the working folder " + work),
              std::wstring::npos)
        << WideToUtf8(log.Text());
    EXPECT_TRUE(CFileHelper::DeleteFolder(work.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Spellings, InsideWorkingFolderTest, ::testing::ValuesIn(kInsideCases),
                         [](const ::testing::TestParamInfo<InsideCase>& info) {
                             return std::to_string(info.index);
                         });

// Inside means on a folder boundary; a package folder above the working folder copies
// its own files and none of an earlier call's.
TEST(FileHelperTest, PackagesBesideAndAboveTheWorkingFolderAreCopied)
{
    ScopedTempFolder tmp(L"zep_filehelper_above");
    std::wstring work = TempDriverFolder();
    std::wstring beside = tmp.Path() + L"PreconfigDrvX\\";
    WriteTreeFile(beside + L"vltc.xml", "<Model/>");
    WriteTreeFile(work + L"leftover.txt", "left");

    CFileHelper helper;
    ASSERT_TRUE(helper.CopyDrvFiles(beside.c_str(), L"_vlt", L"vlt"));
    EXPECT_EQ(RelativeFiles(work), (std::set<std::wstring>{ L"_vltc.xml" }));

    WriteTreeFile(work + L"leftover.txt", "left");
    RemoveTree(beside);
    WriteTreeFile(tmp.Path() + L"vlt.inf", "[Manufacturer]\r\n");
    ASSERT_TRUE(helper.CopyDrvFiles(tmp.Path().c_str(), L"_vlt", L"vlt"));
    EXPECT_EQ(RelativeFiles(work), (std::set<std::wstring>{ L"_vlt.inf" }));
    EXPECT_TRUE(CFileHelper::DeleteFolder(work.c_str()));
}

// A file that does not copy fails the call; the others are still copied.
TEST(FileHelperTest, AFileThatCannotBeCopiedFailsTheCall)
{
    TempDir scratch;
    std::wstring pkg = scratch.File(L"pkg\\");
    WriteTreeFile(pkg + L"a.txt", "a");
    WriteTreeFile(pkg + L"held.txt", "held");
    WriteTreeFile(pkg + L"z.txt", "z");
    HANDLE hHeld = CreateFileW((pkg + L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);

    LogCapture log;
    CFileHelper helper;
    EXPECT_FALSE(helper.CopyDrvFiles(pkg.c_str(), L"_vlt", L"vlt"));
    CloseHandle(hHeld);
    std::wstring dest = helper.m_strDest.GetString();
    EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"a.txt", L"z.txt" }));
    EXPECT_NE(log.Text().find(L"CFileHelper::CopyDrvFiles: " + pkg + L"held.txt cannot be copied to " + dest + L"held.txt"),
              std::wstring::npos)
        << WideToUtf8(log.Text());
    EXPECT_TRUE(CFileHelper::DeleteFolder(dest.c_str()));
}

// Both handler kinds keep every entry inside the folder.
template <class THandler>
class HostileCabinetTest : public ::testing::Test
{
};
using HandlerKinds = ::testing::Types<FDIHandler, FDISecureHandler>;
TYPED_TEST_SUITE(HostileCabinetTest, HandlerKinds);

TYPED_TEST(HostileCabinetTest, WritesNothingOutsideTheFolderAndExtractsTheRest)
{
    std::string cab = Cabinet(L"hostile.cab");
    RenameEntry(cab, "aa\\evil.txt", "..\\evil.txt");
    RenameEntry(cab, "sub\\aa\\aa\\evil2.txt", "sub\\..\\..\\evil2.txt");
    RenameEntry(cab, "CC\\evil3.txt", "C:\\evil3.txt");
    RenameEntry(cab, "Xevil4.txt", "\\evil4.txt");
    RenameEntry(cab, "abc\\def\\evil5.txt", "...\\...\\evil5.txt");
    RenameEntry(cab, "u1.txt", "\xCE\xA9.txt");   // a UTF-8 name, flagged as one
    StampEntry(cab, "\xCE\xA9.txt", kDosDate, kDosTime, 0x20 | _A_NAME_IS_UTF);

    TempDir scratch;
    std::wstring dest = OutFolder(scratch);
    WriteTreeFile(scratch.File(L"hostile.cab"), cab);

    LogCapture log;
    TypeParam handler;
    ASSERT_TRUE(handler.IsReady());
    EXPECT_TRUE(ExtractCabinet(&handler, scratch.File(L"hostile.cab").c_str(), dest.c_str()));

    EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"good.txt", L"\u03a9.txt" }));
    EXPECT_EQ(ReadFileBytes(dest + L"good.txt"), "good\n");
    EXPECT_EQ(RelativeFiles(scratch.Path()), (std::set<std::wstring>{ L"hostile.cab", L"out\\good.txt", L"out\\\u03a9.txt" }));
    EXPECT_FALSE(FileExists(L"C:\\evil3.txt"));
    EXPECT_FALSE(FileExists(L"C:\\evil4.txt"));
    std::wstring text = log.Text();
    for (const wchar_t* name : { L"..\\evil.txt", L"sub\\..\\..\\evil2.txt", L"C:\\evil3.txt", L"\\evil4.txt",
                                L"...\\...\\evil5.txt" })
        EXPECT_NE(text.find(std::wstring(L"ExtractCabinet: entry \"") + name + L"\" would leave the folder and is skipped"),
                  std::wstring::npos)
            << WideToUtf8(name) << "\n" << WideToUtf8(text);
}

// Names under which an entry reaches its own cabinet. The cabinet is read while its
// entries are written: opening it truncated would cut it short and lose the later entries.
struct SelfCase
{
    const char* label;
    const wchar_t* cabinetName;   // the file the cabinet is extracted from, in the folder
    const char* placeholder;      // the entry renamed
    const char* alias;            // its new name, or null for the cabinet's short name
};

const SelfCase kSelfCases[] = {
    { "its own name", L"self.cab", "pppppppp", "self.cab" },
    { "in capitals", L"self.cab", "pppppppp", "SELF.CAB" },
    { "with a trailing dot", L"self.cab", "qqqqqqqqq", "self.cab." },
    { "its short name", L"self_cabinet_file.cab", "rrrrrrrr.rrr", nullptr },
};

void PrintTo(const SelfCase& c, std::ostream* os)
{
    *os << c.label;
}

class SelfCabinetTest : public ::testing::TestWithParam<SelfCase>
{
protected:
    template <class THandler>
    void Extract()
    {
        const SelfCase& c = GetParam();
        TempDir scratch;
        std::wstring dest = OutFolder(scratch);
        std::wstring cabPath = dest + c.cabinetName;
        std::string cab = Cabinet(L"self.cab");
        WriteTreeFile(cabPath, cab);
        std::string alias = c.alias != nullptr ? c.alias : std::string();
        if (c.alias == nullptr) {
            wchar_t szShort[MAX_PATH];
            DWORD n = GetShortPathNameW(cabPath.c_str(), szShort, MAX_PATH);
            ASSERT_TRUE(n > 0 && n < MAX_PATH);
            std::wstring shortName(szShort);
            shortName = shortName.substr(shortName.rfind(L'\\') + 1);
            ASSERT_NE(shortName, std::wstring(c.cabinetName));
            alias = WideToUtf8(shortName);
        }
        RenameEntry(cab, c.placeholder, alias);
        WriteTreeFile(cabPath, cab);

        LogCapture log;
        THandler handler;
        ASSERT_TRUE(handler.IsReady());
        EXPECT_TRUE(ExtractCabinet(&handler, cabPath.c_str(), dest.c_str())) << WideToUtf8(log.Text());
        EXPECT_EQ(ReadFileBytes(cabPath), cab) << "the cabinet was overwritten";
        EXPECT_EQ(ReadFileBytes(dest + L"zz_after.txt"), "after\n");
        std::set<std::wstring> expected = { c.cabinetName, L"pppppppp", L"qqqqqqqqq", L"rrrrrrrr.rrr", L"zz_after.txt" };
        expected.erase(Utf8ToWide(c.placeholder));
        EXPECT_EQ(RelativeFiles(dest), expected);
        std::wstring line = L"ExtractCabinet: entry \"" + Utf8ToWide(alias) + L"\" would overwrite its own cabinet and is skipped";
        EXPECT_NE(log.Text().find(line), std::wstring::npos) << WideToUtf8(log.Text());
    }
};

TEST_P(SelfCabinetTest, IsSkippedAndTheOtherEntriesExtract)
{
    Extract<FDIHandler>();
    Extract<FDISecureHandler>();
}

INSTANTIATE_TEST_SUITE_P(Names, SelfCabinetTest, ::testing::ValuesIn(kSelfCases),
                         [](const ::testing::TestParamInfo<SelfCase>& info) {
                             return std::to_string(info.index);
                         });

// ---- cabinets that are broken, and entries that cannot be files -------------------------

void PutU32(std::string& bytes, size_t pos, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        bytes[pos + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

// The entry's record starts with its declared size, 16 bytes before its name.
void DeclareSize(std::string& cab, const std::string& name, uint32_t cb)
{
    size_t pos = EntryNameOffset(cab, name);
    ASSERT_NE(pos, std::string::npos);
    PutU32(cab, pos - 16, cb);
}

struct BrokenCase
{
    const char* label;
    const wchar_t* cabinet;
    size_t cut;                 // the cabinet's length afterwards; 0: whole
    const char* entry;          // the entry whose declared size is rewritten, or null
    uint32_t cbDeclared;
    bool bNoFolder;             // the header's count of data folders set to 0
    const char* continued;      // the entry marked as begun in an earlier cabinet, or null
};

const BrokenCase kBrokenCases[] = {
    { "cut inside the header", L"cut.cab", 20, nullptr, 0 },
    { "cut inside the entry records", L"cut.cab", 80, nullptr, 0 },
    { "cut inside the first data block", L"cut.cab", 2000, nullptr, 0 },
    { "cut inside the second data block", L"cut.cab", 32768 + 200, nullptr, 0 },
    { "cut one byte short", L"cut.cab", 40116, nullptr, 0 },
    { "a declared size one byte past the data", L"sized.cab", 0, "first.txt", 12 + 13 + 12 + 1 },
    { "a huge declared size", L"sized.cab", 0, "first.txt", 0x7FFFFFF0u },
    { "the last entry's size one byte larger", L"sized.cab", 0, "third.txt", 13 },
    { "entries but no folder of data", L"sized.cab", 0, nullptr, 0, true },
    { "an entry begun in an earlier cabinet", L"sized.cab", 0, nullptr, 0, false, "second.txt" },
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.label;
}

std::string BrokenCabinet(const BrokenCase& c)
{
    std::string cab = Cabinet(c.cabinet);
    if (c.entry != nullptr)
        DeclareSize(cab, c.entry, c.cbDeclared);
    if (c.bNoFolder)
        PutU16(cab, 26, 0);
    if (c.continued != nullptr) {
        // The entry's folder index, 8 bytes before its name.
        size_t pos = EntryNameOffset(cab, c.continued);
        EXPECT_NE(pos, std::string::npos);
        if (pos != std::string::npos)
            PutU16(cab, pos - 8, 0xFFFD);
    }
    if (c.cut != 0) {
        EXPECT_LT(c.cut, cab.size());
        cab.resize(c.cut);
    }
    return cab;
}

// What an extraction of the broken cabinet may leave: entries before the damage, whole.
void ExpectOnlyWholeEntries(const std::wstring& dest)
{
    const std::map<std::wstring, std::string> whole = {
        { L"big.bin", std::string() },   // filled in below
        { L"first.txt", "first entry\n" },
        { L"second.txt", "second entry\n" },
    };
    for (const std::wstring& name : RelativeFiles(dest)) {
        std::string bytes = ReadFileBytes(dest + name);
        if (name == L"big.bin") {
            std::string expected;
            for (int i = 0; i < 4000; ++i)
                expected += "0123456789";
            EXPECT_TRUE(bytes == expected + "\n") << "big.bin is cut: " << bytes.size() << " bytes";
            continue;
        }
        auto it = whole.find(name);
        ASSERT_NE(it, whole.end()) << "left behind: " << WideToUtf8(name);
        EXPECT_EQ(bytes, it->second) << WideToUtf8(name);
    }
}

class BrokenCabinetTest : public ::testing::TestWithParam<BrokenCase>
{
protected:
    template <class THandler>
    void Extract()
    {
        const BrokenCase& c = GetParam();
        TempDir scratch;
        std::wstring dest = OutFolder(scratch);
        WriteTreeFile(scratch.File(L"broken.cab"), BrokenCabinet(c));
        LogCapture log;
        THandler handler;
        ASSERT_TRUE(handler.IsReady());
        EXPECT_FALSE(ExtractCabinet(&handler, scratch.File(L"broken.cab").c_str(), dest.c_str()))
            << WideToUtf8(log.Text());
        ExpectOnlyWholeEntries(dest);
        EXPECT_EQ(RelativeFiles(scratch.Path()).count(L"out\\after.txt"), 0u);
        EXPECT_EQ(RelativeFiles(scratch.Path()).count(L"out\\third.txt"), 0u);
    }
};

TEST_P(BrokenCabinetTest, FailsAndLeavesNoPartialEntry)
{
    Extract<FDIHandler>();
    Extract<FDISecureHandler>();
}

INSTANTIATE_TEST_SUITE_P(Damage, BrokenCabinetTest, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             return std::to_string(info.index);
                         });

TEST(FileHelperTest, ABrokenCabinetFailsTheCopy)
{
    for (const BrokenCase& c : { kBrokenCases[3], kBrokenCases[6] }) {
        SCOPED_TRACE(c.label);
        TempDir scratch;
        std::wstring pkg = scratch.File(L"pkg\\");
        WriteTreeFile(pkg + L"vltc.xml", "<Model/>");
        WriteTreeFile(pkg + L"vltp.cab", BrokenCabinet(c));
        LogCapture log;
        CFileHelper helper;
        EXPECT_FALSE(helper.CopyDrvFiles(pkg.c_str(), L"_vlt", L"vlt"));
        std::wstring dest = helper.m_strDest.GetString();
        // The entry being written when the cabinet failed is gone, and none came after it.
        EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"_vltc.xml", L"_vltp.cab" }));
        EXPECT_NE(log.Text().find(L"CFileHelper::CopyDrvFiles: the cabinet " + dest + L"vltp.cab cannot be extracted"),
                  std::wstring::npos)
            << WideToUtf8(log.Text());
        EXPECT_TRUE(CFileHelper::DeleteFolder(dest.c_str()));
    }
}

// An entry named like a folder, and one that would lie below an earlier entry's file,
// cannot become files: each is skipped with a line, and the later entries still come.
TEST(FileHelperTest, EntriesThatCannotBeFilesAreSkippedAndTheRestExtracted)
{
    std::string cab = Cabinet(L"odd.cab");
    RenameEntry(cab, "dirx", "dir\\");
    RenameEntry(cab, "sux\\in.txt", "sub\\in.txt");
    for (bool bSecure : { false, true }) {
        TempDir scratch;
        std::wstring dest = OutFolder(scratch);
        WriteTreeFile(scratch.File(L"odd.cab"), cab);
        LogCapture log;
        std::unique_ptr<FDIHandler> handler(bSecure ? new FDISecureHandler : new FDIHandler);
        ASSERT_TRUE(handler->IsReady());
        EXPECT_TRUE(ExtractCabinet(handler.get(), scratch.File(L"odd.cab").c_str(), dest.c_str())) << bSecure;
        EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"sub", L"later.txt" })) << bSecure;
        EXPECT_EQ(ReadFileBytes(dest + L"sub"), "a file\n");
        EXPECT_EQ(ReadFileBytes(dest + L"later.txt"), "later\n");
        std::wstring text = log.Text();
        EXPECT_NE(text.find(L"ExtractCabinet: entry \"dir\\\" names a folder and is skipped"), std::wstring::npos)
            << WideToUtf8(text);
        EXPECT_NE(text.find(L"ExtractCabinet: entry \"sub\\in.txt\" would lie below the file \"sub\" and is skipped"),
                  std::wstring::npos)
            << WideToUtf8(text);
    }
    // In the working copy the same entries leave the copy whole.
    TempDir scratch;
    std::wstring pkg = scratch.File(L"pkg\\");
    WriteTreeFile(pkg + L"odd.cab", cab);
    CFileHelper helper;
    EXPECT_TRUE(helper.CopyDrvFiles(pkg.c_str(), L"_vlt", L"vlt"));
    EXPECT_EQ(RelativeFiles(helper.m_strDest.GetString()), (std::set<std::wstring>{ L"odd.cab", L"sub", L"later.txt" }));
    EXPECT_TRUE(CFileHelper::DeleteFolder(helper.m_strDest));
}

TEST(FileHelperTest, AnOutputPathOverTheLimitIsRefusedNotCut)
{
    TempDir scratch;
    // A folder whose path leaves room for "good.txt" but not for the 40-character entry.
    std::wstring dest = scratch.Path();
    while (dest.size() < 240) {
        size_t n = std::min<size_t>(40, 240 - dest.size() - 1);
        dest += std::wstring(n, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr)) << dest.size();
    }
    ASSERT_EQ(dest.size(), 240u);
    WriteTreeFile(scratch.File(L"long.cab"), Cabinet(L"long.cab"));

    LogCapture log;
    FDISecureHandler handler;
    EXPECT_TRUE(ExtractCabinet(&handler, scratch.File(L"long.cab").c_str(), dest.c_str()));
    EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"good.txt" }));
    EXPECT_NE(log.Text().find(L"ExtractCabinet: entry \"an_entry_name_of_forty_characters_12.txt\" is skipped, its path "
                              L"is longer than 259 characters"),
              std::wstring::npos)
        << WideToUtf8(log.Text());
}

TEST(FileHelperTest, ACabinetThatIsNoCabinetFailsWithATraceLine)
{
    TempDir scratch;
    WriteTreeFile(scratch.File(L"broken.cab"), "not a cabinet at all");
    LogCapture log;
    FDISecureHandler handler;
    EXPECT_FALSE(ExtractCabinet(&handler, scratch.File(L"broken.cab").c_str(), scratch.Path().c_str()));
    EXPECT_NE(log.Text().find(L"ExtractCabinet: " + scratch.File(L"broken.cab") + L" could not be extracted"),
              std::wstring::npos)
        << WideToUtf8(log.Text());
    EXPECT_FALSE(ExtractCabinet(&handler, scratch.File(L"broken.cab").c_str(), L""));
}

// Each handler carries its own destination: extractions on several threads at once land
// in their own folders.
TEST(FileHelperTest, ExtractionsOnSeveralThreadsKeepTheirDestinations)
{
    TempDir scratch;
    WriteTreeFile(scratch.File(L"tree.cab"), Cabinet(L"tree.cab"));
    const int kThreads = 4;
    const int kRounds = 10;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                std::wstring dest = scratch.Path() + L"t" + std::to_wstring(t) + L"_" + std::to_wstring(r) + L"\\";
                CreateDirectoryW(dest.c_str(), nullptr);
                FDISecureHandler handler;
                if (!ExtractCabinet(&handler, scratch.File(L"tree.cab").c_str(), dest.c_str()))
                    ++failures[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        for (int r = 0; r < kRounds; ++r) {
            std::wstring dest = scratch.Path() + L"t" + std::to_wstring(t) + L"_" + std::to_wstring(r) + L"\\";
            EXPECT_EQ(RelativeFiles(dest), (std::set<std::wstring>{ L"vltp.xml", L"sub\\deep.txt" })) << t << "/" << r;
        }
    }
}

TEST(FileHelperTest, ListFilesNamesEveryFileBelowTheFolderDepthFirst)
{
    TempDir scratch;
    WriteTreeFile(scratch.File(L"a\\b\\c.txt"), "c");
    WriteTreeFile(scratch.File(L"d.txt"), "d");
    CreateDirectoryW(scratch.File(L"empty").c_str(), nullptr);
    CSimpleArrayEx<CString> files = CFileHelper::ListFiles(scratch.Path().c_str());
    std::set<std::wstring> names;
    for (int i = 0; i < files.GetSize(); ++i)
        names.insert(files[i].GetString());
    EXPECT_EQ(files.GetSize(), 2);
    EXPECT_EQ(names, (std::set<std::wstring>{ scratch.File(L"a\\b\\c.txt"), scratch.File(L"d.txt") }));
}

}   // namespace
