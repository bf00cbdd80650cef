// Times IDevMode::Validate on the sample package's configurator, for each DEVMODE class,
// with a scratch reference and every output given (changed, reset and touched ids,
// notices, a touch object): a fresh scratch DEVMODE, one with Duplex set to 2 (the sample
// locks Duplex), and one whose every feature block was written with 0xFF. The copies to
// validate are made untimed. Prints the median time of each, the status and the passes.
//
// By default the configurator has no printer, so its auto-configuration is off. With
// --autoconfig it belongs to a bidirectional test printer whose "AutoConfiguration" switch
// is on, and the package's copy asks the device for every fact (the sample's own
// AutoConfiguration capability names no model, so it would never ask) through the
// network-query double, which answers a typical device; the run also prints how many
// device queries it caused.
//
//     bench_validation [iterations] [--autoconfig] [--trace]     (default 200; run under Wine)
//
// --trace prints the trace lines of each case's first, untimed validation.
#include "configurator/Configurator.h"
#include "devmode/DevMode.h"

#include "AutoConfigSupport.h"
#include "TestDoubles.h"
#include "TestSupport.h"
#include "bench/BenchSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

bool g_bTrace = false;   // --trace: print the traced lines of each case's untimed round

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
            if (g_bTrace)
                for (const std::wstring& line : capture.Lines())
                    wprintf(L"    %ls\n", line.c_str());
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

// The package's copy made to ask the device: its AutoConfiguration capability replaced by
// one that names the model and asks for every fact, and the network-query double as its
// module, answering a typical device.
bool AskTheDevice(const std::wstring& base, DeviceResponses& responses)
{
    const std::string kOwn = "<Capability ID=\"AutoConfiguration\" VALUE=\"TRUE\"/>";
    std::wstring modelFile = base + L"c.xml";
    std::string model = ReadFileBytes(modelFile);
    size_t n = model.find(kOwn);
    if (n == std::string::npos) {
        fwprintf(stderr, L"the sample model has no AutoConfiguration capability of the form expected\n");
        return false;
    }
    model.replace(n, kOwn.size(), AutoConfigCapability());
    if (!WriteFileBytes(modelFile, model) || !CopyModuleDouble(ModuleDoubleKind::Network, base + L"n.dll") ||
        !responses.Respond(TypicalResponse(4))) {
        fwprintf(stderr, L"cannot place the network-query double in the package's copy\n");
        return false;
    }
    return true;
}

int Run(int nIterations, bool bAutoConfig)
{
    TempDir dir;
    std::wstring base = CopySamplePackage(dir);
    if (base.empty())
        return 1;
    // The test printer and the double's answers outlive the configurator.
    std::unique_ptr<AutoConfigPrinter> pPrinter;
    DeviceResponses responses;
    std::wstring printer = L"ZepBenchValidation";
    if (bAutoConfig) {
        pPrinter.reset(new AutoConfigPrinter());
        if (!pPrinter->IsInstalled()) {
            fwprintf(stderr, L"the test printer cannot be installed\n");
            return 1;
        }
        printer = pPrinter->Name();
        if (!AskTheDevice(base, responses))
            return 1;
    }
    SampleUserKeys keys(printer);
    CConfigurator config(base.c_str());
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    if (pPrinter)
        config.m_strDriverName = pPrinter->DriverName().c_str();
    if (!config.AddRef() || !config.IsInitialized()) {
        fwprintf(stderr, L"the sample package's configurator does not prepare\n");
        return 1;
    }
    if (bAutoConfig && !config.GetAutoConfiguration()) {
        fwprintf(stderr, L"the printer's auto-configuration is not on\n");
        config.Release();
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
    if (bAutoConfig)
        wprintf(L"sample package vl5100 asking the device, bidirectional test printer, auto-configuration on, "
                L"%d iterations, scratch reference, all outputs\n",
                nIterations);
    else
        wprintf(L"sample package vl5100, no printer (auto-configuration off), %d iterations, scratch reference, "
                L"all outputs\n",
                nIterations);
    for (int nClass = 0; nClass < 3; ++nClass) {
        for (const auto& c : kCases) {
            Figures f = Time(nClass, &config, c.prepare, nIterations);
            wprintf(L"%-12ls %-18ls median %.3f ms  status %u  passes %d\n", kClasses[nClass], c.pszName, f.median,
                    f.nStatus, f.nPasses);
        }
    }
    config.Release();
    if (bAutoConfig)
        wprintf(L"device queries during the run: %d\n", NetworkModuleCount(ZEP_N_LOADS));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = 200;
    bool bAutoConfig = false;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--autoconfig") == 0)
            bAutoConfig = true;
        else if (wcscmp(argv[i], L"--trace") == 0)
            g_bTrace = true;
        else if (_wtoi(argv[i]) > 0)
            nIterations = _wtoi(argv[i]);
    }
    ResetNetworkModuleRecord();   // the double's loads count the run's device queries
    int nResult = Run(nIterations, bAutoConfig);
    ResetNetworkModuleRecord();
    return nResult;
}
