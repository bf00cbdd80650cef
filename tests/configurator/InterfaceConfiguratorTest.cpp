// The own driver's configurator numbers the model's paper sizes after the local print
// server's forms: the spooler is read here without the library to know the numbers.
#include "configurator/InterfaceConfigurator.h"

#include "configurator/CorePlugin.h"
#include "gpd/FormsEnumerator.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

// The 1-based position of the first form of that size in whole millimetres; 0 for none.
int FirstFormOfSize(const std::vector<std::pair<std::wstring, SIZEL>>& forms, int mmWidth, int mmHeight)
{
    for (size_t i = 0; i < forms.size(); ++i) {
        if ((forms[i].second.cx + 500) / 1000 == mmWidth && (forms[i].second.cy + 500) / 1000 == mmHeight)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// A paper-size item; a null value leaves "VALUE" out.
CCapabilityItem* Paper(const wchar_t* pszId, const wchar_t* pszValue, int nWidth, int nHeight)
{
    CCapabilityItem* p = new CCapabilityItem(pszId);
    if (pszValue != nullptr)
        p->Add(new CParameter(L"VALUE", pszValue));
    p->Add(new CParameter(L"WIDTH", std::to_wstring(nWidth).c_str()));
    p->Add(new CParameter(L"HEIGHT", std::to_wstring(nHeight).c_str()));
    return p;
}

std::wstring ValueOf(const CCapability& cap, const wchar_t* pszId)
{
    const CCapabilityItem* p = cap.FindItem(pszId);
    if (p == nullptr)
        return L"(no item)";
    if (p->FindParam(L"VALUE") == nullptr)
        return L"(none)";
    return std::wstring(p->GetParamValue(L"VALUE"));
}

class CTestFormsEnumerator : public CFormsEnumerator
{
public:
    using CFormsEnumerator::NumberForms;
};

} // namespace

TEST(InterfaceConfigurator, PaperSizesTakeTheSpoolersFormNumbers)
{
    auto forms = SpoolerForms();
    ASSERT_FALSE(forms.empty());
    const int nCount = static_cast<int>(forms.size());
    const int nA4 = FirstFormOfSize(forms, 210, 297);
    const int nA5 = FirstFormOfSize(forms, 148, 210);
    const int nLetter = FirstFormOfSize(forms, 216, 279);
    ASSERT_GT(nA4, 0);
    ASSERT_GT(nA5, 0);
    ASSERT_GT(nLetter, 0);
    // 3000 x 100 and 3000 x 101 dots are both 254 x 9 millimetres, a size no form has.
    ASSERT_EQ(0, FirstFormOfSize(forms, 254, 9));

    CCapability* pCap = new CCapability(L"PaperSize", L"9");
    pCap->AddItem(Paper(L"A4", nullptr, 2480, 3508));
    pCap->AddItem(Paper(L"Kept", L"9", 1, 1));
    pCap->AddItem(Paper(L"Zero", L"0", 1748, 2480));
    pCap->AddItem(Paper(L"Minus", L"-1", 2550, 3300));
    pCap->AddItem(Paper(L"WideA", nullptr, 3000, 100));
    pCap->AddItem(Paper(L"WideB", nullptr, 3000, 101));

    CInterfaceConfigurator config(L"");
    ASSERT_TRUE(config.AddCapability(pCap));
    ASSERT_EQ(1, config.m_aCapabilities.GetSize());
    EXPECT_EQ(pCap, config.m_aCapabilities[0]);

    EXPECT_EQ(std::to_wstring(nA4), ValueOf(*pCap, L"A4"));
    EXPECT_EQ(L"9", ValueOf(*pCap, L"Kept"));
    EXPECT_EQ(std::to_wstring(nA5), ValueOf(*pCap, L"Zero"));
    EXPECT_EQ(std::to_wstring(nLetter), ValueOf(*pCap, L"Minus"));
    // Fresh numbers rise from the last item towards the first; one size, two numbers.
    EXPECT_EQ(std::to_wstring(nCount + 2), ValueOf(*pCap, L"WideA"));
    EXPECT_EQ(std::to_wstring(nCount + 1), ValueOf(*pCap, L"WideB"));
    // The new parameter is the item's value too, and no other parameter came or went.
    const CCapabilityItem* pA4 = pCap->FindItem(L"A4");
    EXPECT_EQ(CString(std::to_wstring(nA4).c_str()), pA4->GetValue());
    EXPECT_EQ(3, pA4->m_aParams.GetSize());
    EXPECT_EQ(3, pCap->FindItem(L"Zero")->m_aParams.GetSize());
}

// A spooler without forms gives fresh numbers from 1; forms that could not be enumerated
// give no item a number, rather than 0, 1, 2, ...
TEST(InterfaceConfigurator, NumbersWithoutSpoolerForms)
{
    const struct
    {
        bool bEnumerated;
        const wchar_t* pszFirst;
        const wchar_t* pszSecond;
    } cases[] = {
        { true, L"2", L"1" },
        { false, L"(none)", L"0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bEnumerated ? "no forms" : "failed enumeration");
        CCapability cap(L"PaperSize");
        cap.AddItem(Paper(L"First", nullptr, 2480, 3508));
        cap.AddItem(Paper(L"Second", L"0", 2480, 3508));
        cap.AddItem(Paper(L"Kept", L"7", 10, 10));
        CTestFormsEnumerator forms;
        if (c.bEnumerated)
            forms.NumberForms(nullptr, 0);
        else
            EXPECT_FALSE(forms.Enumerate());   // no handle
        CInterfaceConfigurator::NumberPaperSizes(&cap, forms);
        EXPECT_EQ(c.pszFirst, ValueOf(cap, L"First"));
        EXPECT_EQ(c.pszSecond, ValueOf(cap, L"Second"));
        EXPECT_EQ(L"7", ValueOf(cap, L"Kept"));
    }
}

TEST(InterfaceConfigurator, OtherCapabilitiesAreKeptAsRead)
{
    CInterfaceConfigurator config(L"");
    EXPECT_FALSE(config.AddCapability(nullptr));
    // An item without "VALUE" in another capability is no paper size.
    CCapability* pCap = new CCapability(L"PaperSource");
    pCap->AddItem(Paper(L"Tray", nullptr, 2480, 3508));
    EXPECT_TRUE(config.AddCapability(pCap));
    EXPECT_EQ(pCap, config.m_aCapabilities[0]);
    EXPECT_EQ(L"(none)", ValueOf(*pCap, L"Tray"));
    EXPECT_EQ(0u, config.GetDriverType());
    EXPECT_FALSE(config.IsPluginDriver());
}

// The sample package through the own driver's manager: its custom size, written without
// a "VALUE", carries the number of the spooler's form of its size.
TEST(InterfaceConfigurator, SamplesCustomSizeCarriesItsFormNumber)
{
    auto forms = SpoolerForms();
    const int nPostcard = FirstFormOfSize(forms, 100, 148);
    ASSERT_GT(nPostcard, 0);

    PackageFixture package;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml", L"p.xml" }) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        ASSERT_TRUE(CopyFileW(source.c_str(), package.File(suffix).c_str(), FALSE)) << WideToUtf8(source);
    }
    TestPrinter printer;
    ASSERT_TRUE(printer.IsInstalled());
    g_pCorePlugin = new CAppCorePlugin(package.File(L"").c_str(), 0);
    IConfigurator* pConfigurator = CoreSupportDispatch(printer.Name().c_str());
    ASSERT_NE(nullptr, pConfigurator);
    ASSERT_TRUE(pConfigurator->AddRef());
    CCapability* pPaper = pConfigurator->GetCapability(L"PaperSize");
    ASSERT_NE(nullptr, pPaper);
    EXPECT_EQ(std::to_wstring(nPostcard), ValueOf(*pPaper, L"Postcard"));
    EXPECT_EQ(L"9", ValueOf(*pPaper, L"A4"));
    EXPECT_EQ(L"1", ValueOf(*pPaper, L"Letter"));
    EXPECT_EQ(L"11", ValueOf(*pPaper, L"A5"));
    pConfigurator->Release();
    g_pCorePlugin->DeleteThis(1);
    g_pCorePlugin = nullptr;
}
