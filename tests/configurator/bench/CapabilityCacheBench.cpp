// Prepares the sample package's configurator for an installed test printer, cold (the
// user's capability cache removed first: the model is read and the cache written) and
// warm (served from the cache), many times over, and prints the median time of each
// and their ratio.
//
//     bench_capability_cache [iterations]     (default 50; run under Wine)
#include "configurator/Configurator.h"

#include "TestDoubles.h"
#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One preparation of a new configurator: the time of its AddRef, and how many
// capabilities it holds.
double PrepareOnce(const std::wstring& base, const std::wstring& printer, int* pnCapabilities)
{
    CConfigurator config(base.c_str());
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    bool ok = config.AddRef();
    QueryPerformanceCounter(&t1);
    *pnCapabilities = ok && config.IsDataPrepared() ? config.m_aCapabilities.GetSize() : -1;
    config.Release();
    return TicksToMilliseconds(t1.QuadPart - t0.QuadPart);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 50;
    if (nIterations <= 0)
        nIterations = 50;

    TempDir dir;
    std::wstring base = CopySamplePackage(dir);
    if (base.empty())
        return 1;
    TestPrinter printer;
    if (!printer.IsInstalled()) {
        fwprintf(stderr, L"cannot install the test printer\n");
        return 1;
    }

    SampleUserKeys keys(printer.Name());
    RegSetKeyValueW(HKEY_CURRENT_USER, keys.ModelKey().c_str(), L"DrvCntCode", REG_SZ, L"EN", 6);

    // One untimed round loads what the first preparation of a process loads.
    int nCold = 0, nWarm = 0;
    PrepareOnce(base, printer.Name(), &nCold);

    std::vector<double> cold, warm;
    for (int i = 0; i < nIterations; ++i) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, keys.PrinterKey().c_str(), L"Capabilities");
        cold.push_back(PrepareOnce(base, printer.Name(), &nCold));
        warm.push_back(PrepareOnce(base, printer.Name(), &nWarm));
    }

    if (nCold < 0 || nWarm != nCold) {
        fwprintf(stderr, L"the preparations disagree: %d capabilities cold, %d warm\n", nCold, nWarm);
        return 1;
    }
    double coldMedian = Median(cold), warmMedian = Median(warm);
    wprintf(L"sample package vl5100, %d capabilities, %d iterations\n", nCold, nIterations);
    wprintf(L"cold (model read, cache written): median %.3f ms\n", coldMedian);
    wprintf(L"warm (from the registry cache):   median %.3f ms\n", warmMedian);
    wprintf(L"cold / warm: %.2f\n", warmMedian > 0 ? coldMedian / warmMedian : 0.0);
    return 0;
}
