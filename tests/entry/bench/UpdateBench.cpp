// Updates 1, 10 and 50 printers of one driver with ZepUpdateConfiguration, a few times
// each, and prints the median time of a call and per printer for each count, so that the
// cost can be seen to grow with the printers and not faster.
//
//     bench_update [runs]     (default 5; run under Wine)
#include "entry/UpdateExport.h"

#include "TestDoubles.h"
#include "TestSupport.h"
#include "UpdateSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    int nRuns = argc > 1 ? _wtoi(argv[1]) : 5;
    if (nRuns < 1)
        nRuns = 1;
    const std::wstring prefix = TestPrefix(L"zb");
    TempDir dir;
    std::wstring file = dir.File((prefix + L"cf.xml").c_str());
    if (!CopyFileW(SourcePath(L"samples\\vl5100\\vl5100cf.xml").c_str(), file.c_str(), FALSE)) {
        printf("bench_update: no configuration file\n");
        return 1;
    }

    printf("printers  runs  median per call (ms)  median per printer (ms)\n");
    int rc = 0;
    for (int nPrinters : { 1, 10, 50 }) {
        InstalledPackage package(prefix, L"ZepBench Driver " + prefix, PrinterNames(prefix, nPrinters));
        if (!package.IsInstalled()) {
            printf("bench_update: the driver or a printer cannot be installed\n");
            return 1;
        }
        std::vector<double> times;
        for (int run = 0; run < nRuns; ++run) {
            ResetCoreModuleRecord();
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            unsigned long result = ZepUpdateConfiguration(file.c_str());
            QueryPerformanceCounter(&t1);
            if (result != 0)
                rc = 1;
            times.push_back(TicksToMilliseconds(t1.QuadPart - t0.QuadPart));
        }
        double median = Median(times);
        printf("%8d  %4d  %20.1f  %23.2f%s\n", nPrinters, nRuns, median, median / nPrinters,
               rc != 0 ? "  (an update failed)" : "");
        fflush(stdout);
    }
    return rc;
}
