// Packages and cabinets that try to make the working copy lose data: a cabinet that
// holds an entry named like itself, a package that lies inside the working folder, and
// the assembled sample package against its sources.
#include "entry/FileHelper.h"
#include "entry/PreConfigPackage.h"

#include "EntryTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

::testing::Environment* const g_tempEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnTempEnvironment(L"zep_package_probe"));

std::string Cabinet(const wchar_t* name)
{
    std::string bytes = ReadFileBytes(WinPathFromUnix(ZEP_TEST_CABINETS) + L"\\" + name);
    EXPECT_FALSE(bytes.empty()) << "missing build-time cabinet";
    return bytes;
}

std::set<std::wstring> FilesOf(const char* unixFolder)
{
    return RelativeFiles(WinPathFromUnix(unixFolder) + L"\\");
}

} // namespace

// The cabinet is read while its entries are written: an entry named like the cabinet
// must not cut the cabinet short under FDI's feet, and the entries after it still come.
TEST(PackageProbe, AnEntryNamedLikeItsCabinetLosesNoOtherEntry)
{
    TempDir scratch;
    std::wstring dest = scratch.File(L"out\\");
    CreateDirectoryW(dest.c_str(), nullptr);
    std::string cab = Cabinet(L"self.cab");
    WriteTreeFile(dest + L"self.cab", cab);

    LogCapture log;
    FDISecureHandler handler;
    ASSERT_TRUE(handler.IsReady());
    EXPECT_TRUE(ExtractCabinet(&handler, (dest + L"self.cab").c_str(), dest.c_str())) << WideToUtf8(log.Text());
    EXPECT_EQ(ReadFileBytes(dest + L"zz_after.txt"), "after\n");
}

// Starting the working copy afresh removes the old folder first; a package that lies in
// that folder (a working copy opened again) must not be removed with it.
TEST(PackageProbe, APackageInsideTheWorkingFolderIsNotDestroyed)
{
    std::wstring work = TempDriverFolder();
    std::wstring pkg = work + L"pkg\\";
    WriteTreeFile(pkg + L"vltc.xml", "<Model/>");
    WriteTreeFile(pkg + L"vltdu.dll", "");

    LogCapture log;
    CPreConfigPackage package(CString((pkg + L"vltc.xml").c_str()), false);
    CFileHelper helper;
    helper.CopyDrvFiles(package.GetFolder(), package.GetPrefix(), package.GetNativePrefix());
    bool bKept = ReadFileBytes(pkg + L"vltc.xml") == "<Model/>" ||
                 ReadFileBytes(work + L"_vltc.xml") == "<Model/>";
    EXPECT_TRUE(bKept) << "neither the package nor a copy of it is left\n" << WideToUtf8(log.Text());
    CFileHelper::DeleteFolder(work.c_str());
}

// The assembled package is the shipped one: every file of the sample's source folder is
// in it, the page file inside its cabinet.
TEST(PackageProbe, TheAssembledSampleHoldsEverySampleFile)
{
    std::set<std::wstring> assembled = FilesOf(ZEP_SAMPLE_PACKAGE);
    for (const std::wstring& file : FilesOf(ZEP_SAMPLE_SOURCE)) {
        if (file == L"vl5100p.xml")
            EXPECT_EQ(1u, assembled.count(L"x64\\vl5100p.cab"));
        else
            EXPECT_EQ(1u, assembled.count(file)) << WideToUtf8(file) << " is missing from the assembled package";
    }
}
