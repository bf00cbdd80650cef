// Times IDevMode::ValidateEx on the sample package for a test printer (its stored default
// DEVMODE is the reference that an object without one makes), for each DEVMODE class on
// the configurator of its driver type: with the gate closed (a stamped record, the environment unchanged), open
// with the object's own scratch reference, and open without a reference. The records to
// repair are copies of one whose every feature block was written with 0xFF, made untimed.
// Prints the median of each, and of the gate's parts: the checksum test and the six
// printer facts.
//
//     bench_validate_ex [iterations]     (default 100; run under Wine)
#include "configurator/Configurator.h"
#include "configurator/PluginConfigurators.h"
#include "devmode/DevMode.h"

#include "TestDoubles.h"
#include "TestSupport.h"
#include "bench/BenchSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The median of n runs of body, each after an untimed prepare.
double MedianOf(int n, const std::function<void()>& prepare, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        prepare();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        body();
        QueryPerformanceCounter(&t1);
        times.push_back(TicksToMilliseconds(t1.QuadPart - t0.QuadPart));
    }
    return Median(times);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 100;
    if (nIterations <= 0)
        nIterations = 100;

    TestPrinter printer;
    if (!printer.IsInstalled()) {
        fwprintf(stderr, L"the test printer cannot be installed\n");
        return 1;
    }
    TempDir dir;
    std::wstring base = CopySamplePackage(dir);
    if (base.empty())
        return 1;
    SampleUserKeys keys(printer.Name());
    CConfigurator own(base.c_str());
    CUIPluginConfigurator postScript(base.c_str());
    CUnidrvPluginConfigurator pcl(base.c_str());
    CConfigurator* const configs[] = { &own, &postScript, &pcl };
    for (CConfigurator* p : configs) {
        p->m_strPrinterName = printer.Name().c_str();
        p->m_strShortPrinterName = printer.Name().c_str();
        p->m_strDriverName = printer.DriverName().c_str();
        if (!p->AddRef() || !p->IsInitialized()) {
            fwprintf(stderr, L"the sample package's configurator does not prepare\n");
            return 1;
        }
    }

    wprintf(L"sample package vl5100, test printer on FILE:, %d iterations, records with every block 0xFF\n",
            nIterations);
    for (int nClass = 0; nClass < 3; ++nClass) {
        IConfigurator* pConfig = configs[nClass];
        const double dFacts = MedianOf(
            nIterations, [] {},
            [&] {
                pConfig->IsDotNet35Installed();
                pConfig->IsRawOnly();
                pConfig->IsDirectPrinting();
                pConfig->IsPrintProcessorSet();
                pConfig->IsFilePort();
                pConfig->IsNetworkPrinter();
            });
        wprintf(L"driver type %d: the gate's six printer facts, median %.3f ms\n", nClass, dFacts);
    }

    const wchar_t* const kClasses[] = { L"CDevModeUni", L"CDevModePs", L"CDevModePcl" };
    for (int nClass = 0; nClass < 3; ++nClass) {
        IConfigurator* pConfig = configs[nClass];
        // The printer's stored default of this class: the reference of an object without one.
        Object stored = NewObject(nClass, pConfig);
        PRINTER_DEFAULTSW access = { nullptr, nullptr, PRINTER_ALL_ACCESS };
        HANDLE hPrinter = nullptr;
        if (OpenPrinterW(const_cast<wchar_t*>(printer.Name().c_str()), &hPrinter, &access)) {
            PRINTER_INFO_8W info = { stored->GetDevModePtr() };
            SetPrinterW(hPrinter, 8, reinterpret_cast<BYTE*>(&info), 0);
            ClosePrinter(hPrinter);
        }

        Object source = NewObject(nClass, pConfig);
        FillEveryBlock(source.get());
        Object reference = NewObject(nClass, pConfig);
        Object p;
        auto fresh = [&] { p.reset(source->Clone(source.get())); };

        Object closed(source->Clone(source.get()));
        for (int i = 0; i < 4 && closed->ValidateEx(FALSE) != 0; ++i) {
        }
        unsigned int nClosed = 0;
        const double dClosed = MedianOf(nIterations, [] {}, [&] { nClosed |= closed->ValidateEx(FALSE); });
        const double dChecksum = MedianOf(nIterations, [] {}, [&] { closed->CheckCRC(); });
        const double dReference = MedianOf(
            nIterations,
            [&] {
                fresh();
                p->SetReference(reference.get());
            },
            [&] { p->ValidateEx(FALSE); });
        const double dWithout = MedianOf(nIterations, fresh, [&] { p->ValidateEx(FALSE); });
        p.reset();
        wprintf(L"%-12ls gate closed median %.3f ms (result %u, checksum %.3f ms), open with a reference %.3f ms, "
                L"open without %.3f ms\n",
                kClasses[nClass], dClosed, nClosed, dChecksum, dReference, dWithout);
    }
    for (CConfigurator* p : configs)
        p->Release();
    return 0;
}
