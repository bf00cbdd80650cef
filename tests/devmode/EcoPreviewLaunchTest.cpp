// The eco previewer started for a spooled job from a DEVMODE object whose preview
// feature is usable and set, with its command line, and the gates that start nothing;
// and the preview feature's state on this system through a configurator's real checks.
#include "configurator/Companions.h"

#include "ConfiguratorTestSupport.h"
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char kPreview[] = "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>";

} // namespace

TEST(EcoPreviewLaunch, StartsThePreviewerForTheJob)
{
    AppDataFolders folders;
    FactPackage pkg(Model(kPreview));
    CompanionDouble previewer(pkg.Package().File(L"ei.exe"));
    ASSERT_TRUE(previewer.IsPlaced());
    MapLayout dm(&pkg.Config());
    dm.Put(ctEcoPrintingPreview, { 1 });
    LogCapture cap;
    EXPECT_TRUE(pkg.Config().LaunchEcoInvoker(&dm, 42));
    CompanionStart start;
    ASSERT_TRUE(previewer.WaitForStart(&start));
    std::wstring folder = CommonAppData() + L"\\Vorlund\\Printer";
    std::wstring spool = folder + L"\\" + pkg.Package().m_oem + L"00042.spl";
    std::wstring printer = pkg.Config().GetPrinterName();
    EXPECT_EQ(std::vector<std::wstring>({ L"/PrinterName:" + printer, L"/FileName:" + spool, L"/JobId:42",
                                          L"/LangId:EN" }),
              start.Arguments());
    std::wstring parameters =
        L"/PrinterName:\"" + printer + L"\" /FileName:\"" + spool + L"\" /JobId:42 /LangId:\"EN\"";
    EXPECT_TRUE(EndsWith(start.commandLine, parameters)) << WideToUtf8(start.commandLine);
    std::wstring packageFolder = pkg.Package().m_dir.Path();
    packageFolder.pop_back();
    EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(start.folder.c_str(), -1, packageFolder.c_str(), -1, TRUE))
        << WideToUtf8(start.folder);
    EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"CConfigurator::LaunchEcoInvoker : lpDirectory=\"" +
                                                   pkg.Package().m_dir.Path() + L"\"  lpFile=\"" + previewer.Path() +
                                                   L"\"  lpParameters=\"" + parameters + L"\""));
    // The job id in at least five digits.
    EXPECT_TRUE(pkg.Config().LaunchEcoInvoker(&dm, 1234567));
    ASSERT_TRUE(previewer.WaitForStart(&start));
    ASSERT_GE(start.argv.size(), 3u);
    EXPECT_EQ(L"/FileName:" + folder + L"\\" + pkg.Package().m_oem + L"1234567.spl", start.argv[2]);
}

TEST(EcoPreviewLaunch, GatesStartNothing)
{
    AppDataFolders folders;
    FactPackage pkg(Model(kPreview));
    FactPackage disabled(Model("<Capability ID='EcoPrintingPreview' VALUE='FALSE'/>"));
    CompanionDouble previewer(pkg.Package().File(L"ei.exe"));
    CompanionDouble other(disabled.Package().File(L"ei.exe"));
    MapLayout dm(&pkg.Config());
    dm.Put(ctEcoPrintingPreview, { 1 });
    EXPECT_FALSE(pkg.Config().LaunchEcoInvoker(nullptr, 1)) << "no object";
    dm.Put(ctEcoPrintingPreview, { 0 });
    EXPECT_FALSE(pkg.Config().LaunchEcoInvoker(&dm, 1)) << "preview not set";
    dm.Put(ctEcoPrintingPreview, { 1 });
    pkg.Config().m_bDotNet35 = false;
    EXPECT_FALSE(pkg.Config().LaunchEcoInvoker(&dm, 1)) << "feature not usable";
    pkg.Config().m_bDotNet35 = true;
    MapLayout off(&disabled.Config());
    off.Put(ctEcoPrintingPreview, { 1 });
    EXPECT_FALSE(disabled.Config().LaunchEcoInvoker(&off, 1)) << "capability not enabled";
    EXPECT_FALSE(previewer.WaitForStart(nullptr, 3000));
    EXPECT_FALSE(other.WaitForStart(nullptr, 0));
}

TEST(EcoPreviewState, ThisSystemsChecks)
{
    // The configurator's own checks: Wine answers 6.1 and has no .NET 3.5, so the
    // preview fails with 69 (with 70 only on a system before XP SP3).
    NamedTurn turn(L"Local\\ZepTestDotNetKey");
    PackageFixture package;
    package.Write(L"c.xml", Model(kPreview));
    TestConfigurator config(package.m_base.c_str());
    config.m_nDriverType = 0;
    config.m_strPrinterName = UniqueName(L"ZepNoStatePrinter ").c_str();
    ASSERT_TRUE(config.AddRef());
    MapLayout dm(&config);
    CSimpleArrayEx<FeatureReason> reasons;
    EXPECT_EQ(3u, dm.GetFeatureState(ctEcoPrintingPreview, &reasons));
    std::vector<unsigned> got = ReasonsOf(reasons);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(69u, got.back());
    EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), 70u));
    config.Release();
}
