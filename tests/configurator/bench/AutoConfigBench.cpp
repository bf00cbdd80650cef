// Times the device auto-configuration on a bidirectional test printer with the
// network-query double as the package's module, and prints the median of each:
//   - a read with fresh facts (the configurator's answer touches the stored value);
//   - a load of stored facts (a second configurator takes them), with 0 and 64 bins;
//   - a full query against the double (module loaded, asked, unloaded, answer read and
//     stored);
// and how many queries 1,000 reads caused, each inside the window of the one before.
//
//     bench_autoconfig [iterations]     (default 200; run under Wine)
#include "configurator/AutoConfig.h"
#include "configurator/Configurator.h"

#include "../AutoConfigSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Timer
{
    LARGE_INTEGER t0;
    Timer() { QueryPerformanceCounter(&t0); }
    double Milliseconds() const
    {
        LARGE_INTEGER t1;
        QueryPerformanceCounter(&t1);
        return TicksToMilliseconds(t1.QuadPart - t0.QuadPart);
    }
};

// The fixture of the tests, driven by hand.
class Bench : public AutoConfigTest
{
public:
    void TestBody() override {}

    bool Ready()
    {
        Prepare();
        return m_bPrepared;
    }

    double FreshRead()
    {
        m_pConfig->HasJobEncryptionKey();   // facts in place and fresh
        m_clock.Advance(100);
        Timer t;
        m_pConfig->HasJobEncryptionKey();
        return t.Milliseconds();
    }

    double Load(int nBins)
    {
        Respond(TypicalResponse(nBins));
        Query();
        m_clock.Advance(100);
        std::unique_ptr<CConfigurator> second = NewConfigurator();
        Timer t;
        bool bLoaded = second->m_pAutoConfig->GetData();
        double ms = t.Milliseconds();
        if (!bLoaded || second->m_pAutoConfig->m_LogicalBins.GetCount() != nBins)
            std::printf("warning: the stored facts were not taken\n");
        return ms;
    }

    double FullQuery()
    {
        Respond(TypicalResponse(4));
        m_clock.Advance(10000);
        Timer t;
        Facts().GetData();
        return t.Milliseconds();
    }

    int QueriesForReads(int nReads)
    {
        Respond(TypicalResponse(4));
        m_clock.Advance(10000);
        int nBefore = NetworkModuleCount(ZEP_N_LOADS);
        for (int i = 0; i < nReads; ++i) {
            m_clock.Advance(2500);   // each read inside the window of the last
            MailBoxData box;
            m_pConfig->GetMailBoxes(&box, sizeof box);
        }
        return NetworkModuleCount(ZEP_N_LOADS) - nBefore;
    }
};

template <class TBody>
double MedianOf(int nIterations, TBody&& body)
{
    std::vector<double> times;
    for (int i = 0; i < nIterations; ++i)
        times.push_back(body());
    return Median(times);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc > 1 ? _wtoi(argv[1]) : 200;
    if (nIterations <= 0)
        nIterations = 200;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        Bench bench;
        if (!bench.Ready()) {
            std::fprintf(stderr, "cannot install the test printer or prepare the package\n");
            return 1;
        }
        double fresh = MedianOf(nIterations, [&] { return bench.FreshRead(); });
        double load0 = MedianOf(nIterations, [&] { return bench.Load(0); });
        double load64 = MedianOf(nIterations, [&] { return bench.Load(64); });
        double query = MedianOf(nIterations, [&] { return bench.FullQuery(); });
        int nQueries = bench.QueriesForReads(1000);
        std::printf("bench_autoconfig, median of %d runs:\n", nIterations);
        std::printf("  read with fresh facts (touches the stored value): %8.3f ms\n", fresh);
        std::printf("  load of stored facts, 0 bins:                     %8.3f ms\n", load0);
        std::printf("  load of stored facts, 64 bins:                    %8.3f ms\n", load64);
        std::printf("  full query against the network-query double:      %8.3f ms\n", query);
        std::printf("  queries caused by 1000 reads inside the window:   %d\n", nQueries);
    }
    if (SUCCEEDED(hr))
        CoUninitialize();
    return 0;
}
