// Times IDevMode::Validate on the sample package's configurator, for each DEVMODE class,
// with a scratch reference and every output given (changed, reset and touched ids,
// notices, a touch object): a fresh scratch DEVMODE, one with Duplex set to 2 (the sample
// locks Duplex), and one whose every feature block was written with 0xFF. The copies to
// validate are made untimed. Prints the median time of each, the status and the passes.
//
//     bench_validation [iterations]     (default 200; run under Wine)
#include "configurator/Configurator.h"
#include "devmode/DevMode.h"

#include "TestSupport.h"
#include "bench/BenchSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void SetDuplex(IDevMode* p)
{
    unsigned char block[4] = {};
    p->GetFeatureData(ctDuplex, block, sizeof block);
    block[0] = 2;
    block[1] = 0;
    p->SetFeatureData(ctDuplex, block, sizeof block);
}

// The passes that the last validation ran, from its trace line (1 when it found nothing).
int PassesOf(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines) {
        size_t n = line.find(L"validation cycles: ");
        if (n != std::wstring::npos) {
            int nCycles = _wtoi(line.c_str() + n + 19);
            return nCycles >= 10 ? 9 : nCycles;
        }
    }
    return 1;
}

struct Figures
{
    double median;
    unsigned int nStatus;
    int nPasses;
};

Figures Time(int nClass, IConfigurator* pConfig, void (*prepare)(IDevMode*), int nIterations)
{
    Object source = NewObject(nClass, pConfig);
    if (prepare != nullptr)
        prepare(source.get());
    Object reference = NewObject(nClass, pConfig);
    Object touch = NewObject(nClass, pConfig);
    CSimpleArrayEx<unsigned int> changed, resets, touched, notices;
    std::vector<double> times;
    Figures figures = { 0, 0, 0 };
    for (int i = 0; i <= nIterations; ++i) {
        Object p(source->Clone(source.get()));
        p->SetReference(reference.get());
        changed.RemoveAll();
        LARGE_INTEGER t0, t1;
        if (i == 0) {
            // One untimed round, traced: what the validation did.
            LogCapture capture;
            p->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr);
            figures.nStatus = p->GetStatus();
            figures.nPasses = PassesOf(capture.Lines());
            continue;
        }
        QueryPerformanceCounter(&t0);
        p->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr);
        QueryPerformanceCounter(&t1);
        times.push_back(TicksToMilliseconds(t1.QuadPart - t0.QuadPart));
    }
    figures.median = Median(times);
    return figures;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 200;
    if (nIterations <= 0)
        nIterations = 200;

    TempDir dir;
    std::wstring base = CopySamplePackage(dir);
    if (base.empty())
        return 1;
    std::wstring printer = L"ZepBenchValidation";
    SampleUserKeys keys(printer);
    CConfigurator config(base.c_str());
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    if (!config.AddRef() || !config.IsInitialized()) {
        fwprintf(stderr, L"the sample package's configurator does not prepare\n");
        return 1;
    }

    const wchar_t* const kClasses[] = { L"CDevModeUni", L"CDevModePs", L"CDevModePcl" };
    const struct
    {
        const wchar_t* pszName;
        void (*prepare)(IDevMode*);
    } kCases[] = {
        { L"scratch", nullptr },
        { L"Duplex 2 (locked)", SetDuplex },
        { L"every block 0xFF", FillEveryBlock },
    };
    wprintf(L"sample package vl5100, %d iterations, scratch reference, all outputs\n", nIterations);
    for (int nClass = 0; nClass < 3; ++nClass) {
        for (const auto& c : kCases) {
            Figures f = Time(nClass, &config, c.prepare, nIterations);
            wprintf(L"%-12ls %-18ls median %.3f ms  status %u  passes %d\n", kClasses[nClass], c.pszName, f.median,
                    f.nStatus, f.nPasses);
        }
    }
    config.Release();
    return 0;
}
