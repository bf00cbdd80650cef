// Times the export of the capabilities (the sample package's model, and a model of 1,000
// capabilities of 20 items each) and the colour modules' support question with and
// without the colour product's folder, and prints the median of each.
//
//     bench_export [iterations]     (default 30; run under Wine)
#include "configurator/Configurator.h"

#include "PackageFixture.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Milliseconds on the performance counter's own scale, whose origin is arbitrary: a single value
// means nothing, and callers use the difference of two.
double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return TicksToMilliseconds(t.QuadPart);
}

// Builds the model as one line of XML, with ids Cap0, Cap1 and so on and items valued from 0
// within each capability. LargeModel(1000, 20) gives 1,000 Capability elements holding 20,000 Item
// elements in all.
std::string LargeModel(int nCapabilities, int nItems)
{
    std::string xml = "<Model><Capabilities>";
    for (int c = 0; c < nCapabilities; ++c) {
        xml += "<Capability ID='Cap" + std::to_string(c) + "' VALUE='TRUE' LOCK='FALSE'>"
               "<Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints><Items>";
        for (int i = 0; i < nItems; ++i)
            xml += "<Item VALUE='" + std::to_string(i) + "' WIDTH='2100' HEIGHT='2970'>Item" + std::to_string(i) +
                   "</Item>";
        xml += "</Items></Capability>";
    }
    return xml + "</Capabilities></Model>";
}

// The median of exports of a prepared configurator to one file; -1 when it did not
// prepare or wrote nothing.
double ExportMedian(PackageFixture& package, const std::wstring& target, int nIterations, int* pnCapabilities)
{
    auto config = package.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    // On this path the count behind pnCapabilities is not written, so the caller's initial 0
    // stays; the negative result is what reports the failure.
    if (!config->AddRef() || !config->IsDataPrepared())
        return -1;
    *pnCapabilities = config->m_aCapabilities.GetSize();
    config->ExportCapabilities(target.c_str());   // untimed: the first export loads the DOM's save code
    std::vector<double> times;
    for (int i = 0; i < nIterations; ++i) {
        double t0 = Now();
        config->ExportCapabilities(target.c_str());
        times.push_back(Now() - t0);
    }
    config->Release();
    // The results of the export calls are not looked at; the file's presence is the one check. It
    // says something because each target is a name in the run's own temporary folder, used for one
    // model only.
    return FileExists(target) ? Median(times) : -1;
}

// Passes back the executer's answer from the last call only. The answer is written inside the
// loop, so nIterations must be at least 1 for it to be set.
double SupportMedian(CConfigurator& config, int nIterations, unsigned int* pnAnswer)
{
    std::vector<double> times;
    for (int i = 0; i < nIterations; ++i) {
        // Fresh zeros for each call, so no answer carries over from the call before.
        unsigned int nExecuter = 0, nTonewell = 0;
        double t0 = Now();
        config.GetLumatik3Info(true, &nExecuter, true, &nTonewell);
        times.push_back(Now() - t0);
        *pnAnswer = nExecuter;
    }
    return Median(times);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 30;
    // _wtoi gives 0 for text that is not a number, so "abc" falls back to 30 just as "-5" does.
    if (nIterations <= 0)
        nIterations = 30;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    TempDir out;

    // Stays alive to the end, because the support question further down uses this package again.
    PackageFixture sample;
    for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
        // The suffix completes both names: "c.xml" copies samples\vl5100\vl5100c.xml to the
        // fixture's file of the same suffix.
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        if (!CopyFileW(source.c_str(), sample.File(suffix).c_str(), FALSE)) {
            fwprintf(stderr, L"cannot copy the sample package file %ls\n", source.c_str());
            return 1;
        }
    }
    int nSample = 0, nLarge = 0;
    double sampleMedian = ExportMedian(sample, out.File(L"sample.xml"), nIterations, &nSample);
    PackageFixture large;
    large.Write(L"c.xml", LargeModel(1000, 20));
    double largeMedian = ExportMedian(large, out.File(L"large.xml"), nIterations, &nLarge);
    if (sampleMedian < 0 || largeMedian < 0) {
        fwprintf(stderr, L"an export failed\n");
        return 1;
    }
    // The size printed is that of the exported file, not of the generated model.
    unsigned long long cbLarge = ReadFileBytes(out.File(L"large.xml")).size();

    // The colour product's folder is the machine's: the tests that place it take turns.
    NamedTurn turn(L"Local\\ZepTestColourProduct");
    wchar_t szProgramFiles[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, szProgramFiles);
    std::wstring product = std::wstring(szProgramFiles) + L"\\Vorlund Tavira";
    // Stops when the folder is already there: the first measurement needs it absent, and
    // RemoveTree below would delete a real installation.
    if (GetFileAttributesW(product.c_str()) != INVALID_FILE_ATTRIBUTES) {
        fwprintf(stderr, L"%ls exists already\n", product.c_str());
        return 1;
    }
    CConfigurator config(sample.File(L"").c_str());
    config.m_strPrinterName = L"ZepTest Bench Printer";
    unsigned int nAnswer = 0;
    // Ten calls for each export iteration, so 300 with the default of 30.
    double withoutMedian = SupportMedian(config, nIterations * 10, &nAnswer);
    CreateDirectoryW(product.c_str(), nullptr);
    bool bPlaced = CopyModuleDouble(ModuleDoubleKind::Colour, product + L"\\VTVRExecuter.dll") &&
                   CopyModuleDouble(ModuleDoubleKind::Colour, product + L"\\Tonewell.dll");
    double withMedian = bPlaced ? SupportMedian(config, nIterations * 10, &nAnswer) : -1;
    // Removed before bPlaced is examined, so a failed copy leaves no folder behind either.
    RemoveTree(product);
    if (!bPlaced) {
        fwprintf(stderr, L"cannot place the colour modules\n");
        return 1;
    }

    wprintf(L"ExportCapabilities, %d iterations each\n", nIterations);
    wprintf(L"  sample package vl5100 (%d capabilities):      median %.3f ms\n", nSample, sampleMedian);
    wprintf(L"  %d capabilities of 20 items (%llu bytes):  median %.3f ms\n", nLarge, cbLarge, largeMedian);
    wprintf(L"GetLumatik3Info (both modules asked), %d iterations each\n", nIterations * 10);
    wprintf(L"  without a colour folder:                     median %.3f ms\n", withoutMedian);
    wprintf(L"  with the colour folder and both modules:     median %.3f ms\n", withMedian);
    return 0;
}
