// The installable options of the two plug-in DEVMODEs on a test printer, with a real
// plug-in configurator of a package with its own PPD or GPD file: the system driver's
// printer data gets the positions of the choices and their keywords, and a new object
// reads the choices back.
#include "configurator/ConfigManager.h"
#include "devmode/IDevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "model/CapabilityIds.h"

#include "PackageFixture.h"
#include "PluginSupport.h"
#include "TestDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <size_t N>
std::string Lit(const char (&s)[N])
{
    return std::string(s, N - 1);
}

IDevMode* NewObject(unsigned int nType, IConfigurator* pConfig)
{
    if (nType == 1)
        return new CDevModePs(pConfig, nullptr, 0);
    return new CDevModePcl(pConfig, nullptr, 0);
}

unsigned short Word(IDevMode* p, CapabilityType id)
{
    unsigned short n = 0xBEEF;
    p->GetFeatureData(id, &n, sizeof n);
    return n;
}

unsigned int U16At(const std::string& bytes, size_t offset)
{
    return static_cast<unsigned char>(bytes[offset]) | (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

} // namespace

TEST(PluginOptionData, ChoicesStoredAsPositionsAndKeywordsAndReadBack)
{
    for (unsigned int nType : { 2u, 1u }) {
        SCOPED_TRACE(nType == 1 ? "PostScript" : "PCL");
        TestPrinter printer;
        ASSERT_TRUE(printer.IsInstalled());
        PackageFixture package;
        WritePluginPackage(package, nType);
        {
            // The system driver's record: 48 bytes before the option array, 3 entries.
            PrinterData data(printer.Name());
            ASSERT_TRUE(data.SetNumber(L"PrinterDataSize", 54));
            ASSERT_TRUE(data.SetBytes(L"PrinterData", REG_BINARY, std::string(54, '\0')));
        }
        CConfigManagerHolder holder(nType, package.m_base.c_str());
        IConfigurator* pConfig = holder.AddConfigurator(printer.Name().c_str());
        ASSERT_NE(nullptr, pConfig);
        ASSERT_TRUE(pConfig->AddRef());

        IDevMode* pObject = NewObject(nType, pConfig);
        unsigned short nFinisher = 4;     // MPFinisher, the second option
        unsigned short nMemory = 512;     // 512MB, the second option
        ASSERT_EQ(2u, pObject->SetFeatureData(ctFinisher, &nFinisher, 2));
        ASSERT_EQ(2u, pObject->SetFeatureData(ctPrinterMemory, &nMemory, 2));
        unsigned short trays[6] = { 1, 1, 0, 0, 0, 0 };   // Tray 2 installed
        pObject->SetFeatureData(ctOptionalTray, trays, sizeof trays);
        EXPECT_EQ(1u, pObject->StorePrinterData(0));
        pObject->Release(1);

        PrinterData data(printer.Name());
        std::string record = data.Bytes(L"PrinterData");
        ASSERT_EQ(54u, record.size());
        EXPECT_EQ(3u, U16At(record, 44));
        EXPECT_EQ(1u, U16At(record, 48));   // OptionalTray2: Tray 2's value
        EXPECT_EQ(1u, U16At(record, 50));   // Finisher: MPFinisher's position
        EXPECT_EQ(1u, U16At(record, 52));   // PrinterMemory: 512MB's position
        const std::string keywords =
            nType == 1 ? Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nInstalledMemory\0" "512MB\0\n\0\0")
                       : Lit("OptTray2\0True\0\nFinisher\0MPFinisher\0\nMemory\0" "512MB\0\n\0\0");
        EXPECT_EQ(keywords, data.Bytes(L"FeatureKeyword"));
        EXPECT_EQ(static_cast<long long>(keywords.size()), data.Number(L"FeatureKeywordSize"));

        // Another object takes the choices from the positions.
        IDevMode* pRead = NewObject(nType, pConfig);
        unsigned short nNone = 0;
        pRead->SetFeatureData(ctFinisher, &nNone, 2);
        unsigned short nLess = 256;
        pRead->SetFeatureData(ctPrinterMemory, &nLess, 2);
        EXPECT_EQ(1u, pRead->ApplyPrinterData());
        EXPECT_EQ(4, Word(pRead, ctFinisher));
        EXPECT_EQ(512, Word(pRead, ctPrinterMemory));
        unsigned short readTrays[6] = {};
        pRead->GetFeatureData(ctOptionalTray, readTrays, sizeof readTrays);
        EXPECT_EQ(1, readTrays[0]);
        EXPECT_EQ(1, readTrays[1]);
        pRead->Release(1);
        pConfig->Release();
    }
}
