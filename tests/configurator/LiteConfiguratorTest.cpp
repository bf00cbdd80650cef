/*
 * Checks the names CLiteConfigurator derives from its base path, how it starts programs, and when
 * ConfirmDriverAgreement lets a driver go on. Log lines count as part of the answer, so a
 * LogCapture is set up before the calls whose lines are compared. The agreement tests share a
 * fixture that lends two capabilities and a test printer to a FakeConfigurator. A module double at
 * the base path plus UA.dll is told what to answer, and afterwards reports what it was passed and
 * how often it was called.
 */
#include "configurator/LiteConfigurator.h"

#include "foundation/Trace.h"
#include "model/Capability.h"

#include "ConfiguratorTestSupport.h"
#include "FakeConfigurator.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(LiteConfigurator, Construction)
{
    TempDir dir;
    std::wstring withA = dir.File(L"qenra");
    std::wstring withoutA = dir.File(L"other");
    // Two bytes are enough, since the file's presence is what decides HasADll here. No such file
    // is written beside withoutA, so its path is derived in the same way but the answer is false.
    ASSERT_TRUE(WriteFileBytes(withA + L"A.DLL", "MZ"));

    // The OEM name is the part after the last backslash, and the other names add suffixes: a base
    // ending in \qenra gives qenra, qenrac1.icm and the full base followed by A.DLL. Null acts as
    // an empty path, and then the names stay empty instead of becoming bare suffixes.
    const struct
    {
        const wchar_t* pszPath;
        std::wstring oem, colorProfile, aDll;
        bool bHasADll;
    } cases[] = {
        { nullptr, L"", L"", L"", false },
        { L"", L"", L"", L"", false },
        { L"qenra", L"qenra", L"qenrac1.icm", L"qenraA.DLL", false },
        { withA.c_str(), L"qenra", L"qenrac1.icm", withA + L"A.DLL", true },
        { withoutA.c_str(), L"other", L"otherc1.icm", withoutA + L"A.DLL", false },
    };
    for (const auto& c : cases) {
        std::wstring path = c.pszPath != nullptr ? c.pszPath : L"(null)";
        CLiteConfigurator stub(c.pszPath);
        std::wstring expectedBase = c.pszPath != nullptr ? c.pszPath : L"";
        EXPECT_EQ(expectedBase, stub.GetBasePath()) << WideToUtf8(path);
        EXPECT_EQ(c.oem, stub.GetOEMName()) << WideToUtf8(path);
        EXPECT_EQ(c.colorProfile, stub.GetColorProfileName()) << WideToUtf8(path);
        EXPECT_EQ(c.aDll, stub.GetADllPath()) << WideToUtf8(path);
        EXPECT_EQ(c.bHasADll, stub.HasADll()) << WideToUtf8(path);
    }
}

TEST(LiteConfiguratorShellExecute, NullOrMissingFile)
{
    TempDir dir;
    std::wstring missing = dir.File(L"missing.exe");
    LogCapture cap;
    // A null file is refused without a log line, while a missing one is reported, which is why the
    // two calls together leave exactly one line.
    EXPECT_FALSE(CLiteConfigurator::ShellExecuteW(nullptr, L"/x"));
    EXPECT_FALSE(CLiteConfigurator::ShellExecuteW(missing.c_str(), L"/x"));
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(HasLineEndingWith(lines, L"=== Function CLiteConfigurator::ShellExecuteW : can't find file: \"" +
                                             missing + L"\""));
}

TEST(LiteConfiguratorShellExecute, StartsAProgram)
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    LogCapture cap;
    EXPECT_TRUE(CLiteConfigurator::ShellExecuteW(cmd.c_str(), L"/c exit 0"));
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(HasLineEndingWith(lines, L"=== Function CLiteConfigurator::ShellExecuteW : lpFile=\"" + cmd +
                                             L"\"  lpParameters=\"/c exit 0\""));
}

TEST(LiteConfiguratorShellExecute, ShellRefusalIsFalse)
{
    // An existing file that no program opens: the shell answers a code of 32 or less.
    TempDir dir;
    std::wstring file = dir.File(L"data.zepnoassoc");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    LogCapture cap;
    EXPECT_FALSE(CLiteConfigurator::ShellExecuteW(file.c_str(), nullptr));
    EXPECT_TRUE(HasLine(cap.Lines(), L"CLiteConfigurator::ShellExecuteW : shell failed with code "));
}

namespace {

CCapability* NewCapability(const wchar_t* pszId)
{
    CCapability* p = new CCapability(CString(pszId), CString(L"TRUE"));
    p->Add(new CParameter(CString(L"VALUE"), CString(L"TRUE")));
    return p;
}

// A package folder with the configurator that asks for the agreement.
class DriverAgreement : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the folder must stand before the base
    // path, and the base path before the configurator that is given it.
    DriverAgreement()
        : m_base(m_dir.File(L"qenra")), m_config(m_base.c_str()), m_agreement(NewCapability(L"WebAgreement")),
          m_driverInfo(NewCapability(L"DriverInfo"))
    {
        m_driverInfo->Add(new CParameter(CString(L"MODELNAME"), CString(L"Zep 9000")));
        m_config.m_enabled = { m_agreement.get(), m_driverInfo.get() };
        m_config.m_strPrinterName = m_printer.Name().c_str();
    }

    TempDir m_dir;
    std::wstring m_base;
    TestPrinter m_printer;
    FakeConfigurator m_config;
    std::unique_ptr<CCapability> m_agreement;
    std::unique_ptr<CCapability> m_driverInfo;
};

} // namespace

TEST_F(DriverAgreement, NothingToAcceptWithoutConfiguratorLanguageOrBothCapabilities)
{
    EXPECT_TRUE(ConfirmDriverAgreement(nullptr, L"DT"));
    EXPECT_TRUE(ConfirmDriverAgreement(&m_config, nullptr));

    // With one of the two capabilities the printer is not even opened.
    m_config.m_strPrinterName = UniqueName(L"ZepTest Missing ").c_str();
    // Opening this missing printer would log a line, as PrinterOrModuleMissing shows, so an empty
    // log proves that the check stopped earlier.
    LogCapture cap;
    m_config.m_enabled = { m_agreement.get() };
    EXPECT_TRUE(ConfirmDriverAgreement(&m_config, L"DT"));
    m_config.m_enabled = { m_driverInfo.get() };
    EXPECT_TRUE(ConfirmDriverAgreement(&m_config, L"DT"));
    EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(DriverAgreement, PrinterOrModuleMissing)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // No agreement module beside the package.
    EXPECT_FALSE(ConfirmDriverAgreement(&m_config, L"DT"));

    ModuleDouble module(ModuleDoubleKind::Agreement, m_base + L"UA.dll");
    ASSERT_TRUE(module.IsLoaded());
    auto pfnSet = module.Proc<PFN_ZepDoubleSetAgreementAnswer>("ZepDoubleSetAgreementAnswer");
    // The module would accept, so the refusal below can come only from the printer that cannot be
    // opened.
    pfnSet(S_OK, 1);
    std::wstring missing = UniqueName(L"ZepTest Missing ");
    m_config.m_strPrinterName = missing.c_str();
    LogCapture cap;
    EXPECT_FALSE(ConfirmDriverAgreement(&m_config, L"DT"));
    EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"CPrinterInfo() - can't open printer '" + missing + L"'"));
    auto pfnGet = module.Proc<PFN_ZepDoubleGetAgreementCall>("ZepDoubleGetAgreementCall");
    // The call count is still 0: a printer that cannot be opened ends the matter before the
    // module's function is asked.
    EXPECT_EQ(0, pfnGet(nullptr));
}

TEST_F(DriverAgreement, ModuleWithoutItsFunction)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // A double of another kind under the agreement module's name loads but lacks the expected
    // function, and that counts as a refusal.
    ModuleDouble module(ModuleDoubleKind::Language, m_base + L"UA.dll");
    ASSERT_TRUE(module.IsLoaded());
    EXPECT_FALSE(ConfirmDriverAgreement(&m_config, L"DT"));
}

TEST_F(DriverAgreement, ModuleAnswers)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    ModuleDouble module(ModuleDoubleKind::Agreement, m_base + L"UA.dll");
    ASSERT_TRUE(module.IsLoaded());
    auto pfnSet = module.Proc<PFN_ZepDoubleSetAgreementAnswer>("ZepDoubleSetAgreementAnswer");
    auto pfnGet = module.Proc<PFN_ZepDoubleGetAgreementCall>("ZepDoubleGetAgreementCall");

    // Both halves are needed: E_FAIL with 1 is refused although the accepted value is right, and
    // S_OK with 2 is refused although the call succeeded.
    const struct
    {
        HRESULT hr;
        int nAccepted;
        bool bExpected;
    } cases[] = {
        { S_OK, 1, true },
        { S_FALSE, 1, true },   // any success code
        { S_OK, 0, false },
        { S_OK, 2, false },     // accepted means exactly 1
        { E_FAIL, 1, false },
        { E_ACCESSDENIED, 0, false },
    };
    int nCalls = 0;
    for (const auto& c : cases) {
        pfnSet(c.hr, c.nAccepted);
        EXPECT_EQ(c.bExpected, ConfirmDriverAgreement(&m_config, L"DT")) << std::hex << c.hr << " " << c.nAccepted;
        ZepAgreementCall call = {};
        // The double counts its calls, so the rising number shows that each confirmation asks the
        // module exactly once and reuses no earlier answer.
        EXPECT_EQ(++nCalls, pfnGet(&call));
        EXPECT_STREQ(L"Zep 9000", call.szModelName);
        EXPECT_STREQ(L"DT", call.szLanguage);
        // The accepted value starts at 0, so a module that leaves it alone has not accepted.
        EXPECT_EQ(0, call.nAcceptedOnEntry);
        EXPECT_EQ(0u, call.dwReserved);
        EXPECT_EQ(1, call.bShowUI);
        EXPECT_EQ(1, call.bRemember);
        EXPECT_EQ(nullptr, call.pReserved);
    }
}
