// Prepares the plug-in configurators of packages whose PPD and GPD files this program
// writes, a small one and a large one (about 1 MB) of each, with thousands of options the
// readers map, for an installed test printer: cold (the three values of the description
// file and the printer's capability cache removed first: the file is read, both written)
// and warm (both kept), many times over; prints what the files gave, the median time of
// each preparation and their ratio.
//
//     bench_plugin_caches [iterations]     (default 20; run under Wine)
#include "configurator/PluginConfigurators.h"

#include "PackageFixture.h"
#include "PluginSupport.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A GPD file of nOptions options in each of four features the reader maps (two of them
// installable), and three papers the spooler's forms number.
std::string GeneratedGpd(int nOptions)
{
    std::string text = "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(600, 600)\n";
    text += "*Feature: PaperSize\n{\n    *DefaultOption: A4\n    *Option: A4\n    {\n        *Name: \"A4\"\n    }\n"
            "    *Option: A5\n    {\n    }\n    *Option: LETTER\n    {\n    }\n}\n";
    const char* const kFeatures[] = { "MediaType", "OutputBin", "Finisher", "OptMailbox" };
    for (const char* pszFeature : kFeatures) {
        text += std::string("*Feature: ") + pszFeature + "\n{\n    *Name: \"" + pszFeature + "\"\n";
        for (int i = 0; i < nOptions; ++i) {
            std::string k = std::to_string(i);
            text += "    *Option: Opt" + k + "\n    {\n        *Name: \"Option number " + k + "\"\n"
                    "        *Command: CmdSelect\n        {\n            *Order: DOC_SETUP.9\n"
                    "            *Cmd: \"<1B>&l" + k + "G\"\n        }\n    }\n";
        }
        text += "}\n";
    }
    return text;
}

// A PPD file of the same shape: four OpenUI blocks of nOptions options (two of them in
// the installable group) and three papers.
std::string GeneratedPpd(int nOptions)
{
    std::string text = "*PPD-Adobe: \"4.3\"\n*ModelName: \"Bench plug-in PS\"\n";
    text += "*OpenUI *PageSize/Paper Size: PickOne\n*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize [595 842]>> setpagedevice\"\n"
            "*PageSize A5/A5: \"<</PageSize [420 595]>> setpagedevice\"\n"
            "*PageSize Letter/Letter: \"<</PageSize [612 792]>> setpagedevice\"\n*CloseUI: *PageSize\n"
            "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension A5/A5: \"420 595\"\n"
            "*PaperDimension Letter/Letter: \"612 792\"\n";
    auto block = [&](const char* pszKeyword) {
        std::string k = pszKeyword;
        text += "*OpenUI *" + k + "/" + k + ": PickOne\n*Default" + k + ": Opt0\n";
        for (int i = 0; i < nOptions; ++i) {
            std::string n = std::to_string(i);
            text += "*" + k + " Opt" + n + "/Option number " + n + ": \"<</" + k + " " + n + ">> setpagedevice\"\n";
        }
        text += "*CloseUI: *" + k + "\n";
    };
    block("MediaType");
    block("OutputBin");
    text += "*OpenGroup: InstallableOptions/Options Installed\n";
    block("Finisher");
    block("OptMailbox");
    text += "*CloseGroup: InstallableOptions\n";
    return text;
}

struct Shape
{
    const char* pszName;
    unsigned int nType;
    std::string text;
};

// One preparation of a new configurator: the time of its AddRef, and what it holds.
double PrepareOnce(unsigned int nType, const std::wstring& base, const std::wstring& printer, int& nCapabilities,
                   int& nInstallable, int& nRecords)
{
    std::unique_ptr<CPluginConfigurator> config = NewPluginConfigurator(nType, base, printer);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    bool ok = config->AddRef();
    QueryPerformanceCounter(&t1);
    nCapabilities = ok && config->IsDataPrepared() ? config->m_aCapabilities.GetSize() : -1;
    nInstallable = static_cast<int>(config->GetInstallableOptions(nullptr, 0));
    nRecords = 0;
    for (int i = 0; i < config->m_mapInstallableOptions.GetSize(); ++i)
        nRecords += config->m_mapInstallableOptions.GetValueAt(i).GetSize();
    config->Release();
    return TicksToMilliseconds(t1.QuadPart - t0.QuadPart);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 20;
    if (nIterations <= 0)
        nIterations = 20;
    TestPrinter printer;
    if (!printer.IsInstalled()) {
        std::fprintf(stderr, "cannot install the test printer\n");
        return 1;
    }

    const Shape shapes[] = {
        { "small GPD", 2, GeneratedGpd(50) },
        { "large GPD", 2, GeneratedGpd(1400) },
        { "small PPD", 1, GeneratedPpd(50) },
        { "large PPD", 1, GeneratedPpd(3400) },
    };
    std::printf("%d iterations of each preparation, medians\n", nIterations);
    std::printf("%-10s %9s %6s %11s %8s %12s %12s %9s\n", "file", "bytes", "caps", "installable", "records",
            "cold ms", "warm ms", "cold/warm");
    int nFailures = 0;
    for (const Shape& shape : shapes) {
        PackageFixture package;
        package.Write(L"c.xml", kPluginModel);
        package.Write(ValueNamesOf(shape.nType).pszExtension, shape.text);
        int nCold = 0, nWarm = 0, nInstallable = 0, nRecords = 0, nWarmInstallable = 0, nWarmRecords = 0;
        // One untimed round loads what the first preparation of a process loads.
        PrepareOnce(shape.nType, package.m_base, printer.Name(), nCold, nInstallable, nRecords);
        std::vector<double> cold, warm;
        for (int i = 0; i < nIterations; ++i) {
            RemoveCachedValues(package, shape.nType, printer.Name());
            cold.push_back(PrepareOnce(shape.nType, package.m_base, printer.Name(), nCold, nInstallable, nRecords));
            warm.push_back(
                PrepareOnce(shape.nType, package.m_base, printer.Name(), nWarm, nWarmInstallable, nWarmRecords));
        }
        bool bValues = UserValue(package, ValueNamesOf(shape.nType).pszMap) != "(none)";
        if (nCold < 0 || nWarm != nCold || nWarmInstallable != nInstallable || nWarmRecords != nRecords || !bValues) {
            std::fprintf(stderr, "%s: the preparations disagree (%d capabilities cold, %d warm; values %s)\n",
                     shape.pszName, nCold, nWarm, bValues ? "written" : "not written");
            ++nFailures;
            continue;
        }
        double coldMedian = Median(cold), warmMedian = Median(warm);
        std::printf("%-10s %9zu %6d %11d %8d %12.3f %12.3f %9.1f\n", shape.pszName, shape.text.size(), nCold, nInstallable,
                nRecords, coldMedian, warmMedian, warmMedian > 0 ? coldMedian / warmMedian : 0.0);
    }
    return nFailures == 0 ? 0 : 1;
}
