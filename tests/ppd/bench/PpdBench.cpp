// bench_ppd: times the PPD reader and conversion, and dumps a conversion's results.
//
//   bench_ppd [--owner] <file>...     bytes, lines, capabilities, items and constraints of each
//                                     file, with the median ms of the read, of the
//                                     conversion with forms read before, and of the whole
//                                     ConvertPpd
//   bench_ppd [--owner] --grow <file> the file's body 1, 2, 4 ... 64 times, each copy with
//                                     option keywords and translations of its own: ms per
//                                     size and per MB
//   bench_ppd --dump <file>           one line per record of a conversion without owner
//
// --owner names the items through the sample package's configurator instead of by their
// ids. Run under Wine, by hand.
#include "configurator/Configurator.h"
#include "model/Capability.h"
#include "ppd/PpdMapper.h"

#include "PpdTestSupport.h"
#include "TestSupport.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// An odd number of runs has a single middle sample, so one slow outlier does not shift the median.
constexpr int kRuns = 7;

// Raw counter ticks; only differences of two calls mean anything, and TicksToMilliseconds converts
// them.
LONGLONG Now()
{
    LARGE_INTEGER n;
    QueryPerformanceCounter(&n);
    return n.QuadPart;
}

struct Counts
{
    // Stays -1 until a conversion has returned its answer.
    int nAnswer = -1;
    size_t nLines = 0;
    int nCapabilities = 0, nItems = 0, nRules = 0;
};

// One conversion; with forms, those instead of the local server's.
Counts ConvertOnce(const std::wstring& path, IConfigurator* pOwner, CFormsEnumerator* pForms)
{
    Counts c;
    CPtrArray<CCapability> caps(true);
    CSimpleArrayEx<CapabilityType> installable;
    CInstallableOptionsMap options;
    CPpdMapper mapper(pOwner, CString(path.c_str()));
    // The overload without forms fetches them itself, which is why its time is reported apart from
    // the prepared one.
    c.nAnswer = pForms != nullptr ? mapper.ConvertPpd(caps, installable, options, *pForms)
                                  : mapper.ConvertPpd(caps, installable, options);
    c.nLines = mapper.m_lines.size();
    c.nCapabilities = caps.GetSize();
    // Rules hang on a capability and on each of its items, and both are added up: a capability
    // with 2 rules and three items with 1 each counts 5.
    for (int i = 0; i < caps.GetSize(); ++i) {
        const CCapability* cap = caps[i];
        c.nItems += cap->m_aItems.m_nCount;
        c.nRules += cap->m_aConstraints.m_nCount;
        for (int j = 0; j < cap->m_aItems.m_nCount; ++j)
            c.nRules += cap->m_aItems.m_pData[j]->m_aConstraints.m_nCount;
    }
    return c;
}

struct Timing
{
    Counts counts;
    double dReadMs = 0, dPreparedMs = 0, dWholeMs = 0;
};

// Every round measures the read, the prepared conversion and the whole conversion in turn, so a
// slow spell of the machine touches all three series and not just one. The counts kept are those
// of the last prepared run.
Timing Time(const std::wstring& path, IConfigurator* pOwner, const std::vector<SIZEL>& forms)
{
    Timing t;
    std::vector<double> reads, prepared, whole;
    for (int i = 0; i < kRuns; ++i) {
        // The inner block ends the mapper's life before t1 is taken, so freeing the lines is part
        // of the read time.
        LONGLONG t0 = Now();
        {
            CPpdMapper mapper(pOwner, CString(path.c_str()));
            mapper.ReadPpdFile(CString(path.c_str()));
        }
        LONGLONG t1 = Now();
        {
            // Made anew for each run, because a conversion numbers its own papers after these
            // forms and a reused object would start the next run from a different state. It is
            // built before t2, which keeps its cost out of the figure.
            CPreparedForms caseForms(forms);
            LONGLONG t2 = Now();
            t.counts = ConvertOnce(path, pOwner, &caseForms);
            prepared.push_back(TicksToMilliseconds(Now() - t2));
        }
        LONGLONG t3 = Now();
        // The result is dropped; the null pointer selects the conversion that gets its own forms.
        ConvertOnce(path, pOwner, nullptr);
        whole.push_back(TicksToMilliseconds(Now() - t3));
        reads.push_back(TicksToMilliseconds(t1 - t0));
    }
    t.dReadMs = Median(reads);
    t.dPreparedMs = Median(prepared);
    t.dWholeMs = Median(whole);
    return t;
}

// A copy of the line with option keyword and translation of their own: "*Duplex
// DuplexTumble/Short Edge: x" becomes "*Duplex DuplexTumble_3/Short Edge 3: x"; the options
// that constraint lines name get the same suffix. Other lines stay as they are.
std::string FreshOptions(const std::string& line, int nCopy)
{
    std::string suffix = "_" + std::to_string(nCopy);
    // Searching backwards from position 0 is a prefix test. It passes over comments, and the first
    // two checks pass over continuation lines of multi-line values, which do not start with a
    // star.
    if (line.empty() || line[0] != '*' || line.rfind("*%", 0) == 0)
        return line;
    // The first colon ends the key, so colons inside the value do no harm. A line without one,
    // such as "*End", has no option to rename.
    size_t nColon = line.find(':');
    if (nColon == std::string::npos)
        return line;
    std::string key = line.substr(1, nColon - 1);
    if (key == "UIConstraints" || key == "NonUIConstraints") {
        // "*K1 O1 *K2 O2": each option ends at the next blank or the end.
        std::string out = line.substr(0, nColon + 1);
        std::string value = line.substr(nColon + 1);
        size_t n = 0;
        // With copy 3, the value " *Duplex DuplexTumble *OptTray2 True" has its first star at 1,
        // the blank after the keyword at 8 and the option's end at 21. That stretch is copied with
        // "_3" behind it, and the search goes on from 21, giving " *Duplex DuplexTumble_3
        // *OptTray2 True_3". Without this the copied constraints would all name the options of the
        // first copy.
        while (n < value.size()) {
            size_t nStar = value.find('*', n);
            size_t nBlank = nStar == std::string::npos ? std::string::npos : value.find(' ', nStar);
            // No further star, or a keyword with nothing behind it: the rest is kept as it stands,
            // and the loop must end here since n would not move.
            if (nBlank == std::string::npos) {
                out += value.substr(n);
                break;
            }
            size_t nEnd = value.find_first_of(" \t", nBlank + 1);
            if (nEnd == std::string::npos)
                nEnd = value.size();
            // Copying starts at n and not at the star, so the blanks between the pairs survive.
            out += value.substr(n, nEnd - n) + suffix;
            n = nEnd;
        }
        return out;
    }
    // A key of one word, as in "*DefaultDuplex: None", names no option before the colon.
    size_t nBlank = key.find(' ');
    if (nBlank == std::string::npos)
        return line;
    // The second word of these lines is the main keyword being opened, not an option. With a
    // suffix it would no longer match the option lines that follow, whose main keyword is left
    // alone.
    std::string main = key.substr(0, nBlank);
    if (main == "OpenUI" || main == "JCLOpenUI")
        return line;
    std::string option = key.substr(nBlank + 1);
    size_t nSlash = option.find('/');
    // Without a translation only the keyword changes: "*PageSize A4: x" becomes "*PageSize A4_3:
    // x".
    if (nSlash == std::string::npos)
        option += suffix;
    else
        option = option.substr(0, nSlash) + suffix + option.substr(nSlash) + " " + std::to_string(nCopy);
    return "*" + main + " " + option + line.substr(nColon);
}

// Writes ever larger files from one source and times each. The first line is kept once at the top
// and everything after it is repeated.
int Grow(const std::wstring& path, IConfigurator* pOwner, const std::vector<SIZEL>& forms)
{
    std::string bytes = ReadFileBytes(path);
    // A file that is empty, unreadable or without a line end has no body to repeat.
    size_t nFirst = bytes.find('\n');
    if (bytes.empty() || nFirst == std::string::npos) {
        std::fprintf(stderr, "cannot read %s\n", WideToUtf8(path).c_str());
        return 1;
    }
    std::string head = bytes.substr(0, nFirst + 1);
    std::vector<std::string> body;
    // The last line may lack its line end; nEnd is then the size, n moves one past it and the loop
    // stops. A trailing carriage return is dropped, so the body is written with plain line feeds.
    for (size_t n = nFirst + 1; n < bytes.size();) {
        size_t nEnd = bytes.find('\n', n);
        if (nEnd == std::string::npos)
            nEnd = bytes.size();
        std::string line = bytes.substr(n, nEnd - n);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        body.push_back(line);
        n = nEnd + 1;
    }
    TempDir dir;
    std::printf("%8s %10s %8s %8s %10s %10s %10s %12s\n", "copies", "bytes", "lines", "items", "read ms",
                "conv ms", "whole ms", "conv ms/MB");
    double dFirstPerMb = 0, dLastPerMb = 0;
    for (int nCopies = 1; nCopies <= 64; nCopies *= 2) {
        std::string text = head;
        for (int k = 0; k < nCopies; ++k) {
            // Copy 0 goes in unchanged, so the first row of the table measures the original
            // content; later copies are renamed, so that they add options instead of repeating
            // known ones.
            for (const std::string& line : body)
                text += (k == 0 ? line : FreshOptions(line, k)) + "\n";
        }
        std::wstring grown = dir.File((L"grown" + std::to_wstring(nCopies) + L".ppd").c_str());
        WriteFileBytes(grown, text);
        Timing t = Time(grown, pOwner, forms);
        // Dividing by size makes the rows comparable: 12 ms for 1.5 MB is 8 ms per MB. The value
        // stays about level while the cost grows in step with the file.
        double dMb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        double dPerMb = t.dPreparedMs / dMb;
        if (nCopies == 1)
            dFirstPerMb = dPerMb;
        dLastPerMb = dPerMb;
        std::printf("%8d %10zu %8zu %8d %10.2f %10.2f %10.2f %12.1f\n", nCopies, text.size(), t.counts.nLines,
                    t.counts.nItems, t.dReadMs, t.dPreparedMs, t.dWholeMs, dPerMb);
    }
    // Near 1 means linear growth. Purely quadratic work would come out around 64, as the file is
    // about 64 times as large.
    std::printf("growth: ms per MB at 64 copies / at 1 copy = %.2f\n", dLastPerMb / dFirstPerMb);
    return 0;
}

int DumpFile(const std::wstring& path)
{
    CPtrArray<CCapability> caps(true);
    CSimpleArrayEx<CapabilityType> installable;
    CInstallableOptionsMap options;
    CPpdMapper mapper(nullptr, CString(path.c_str()));
    int nAnswer = mapper.ConvertPpd(caps, installable, options);
    for (const std::string& line : DumpCapabilities(caps))
        std::printf("%s\n", line.c_str());
    for (const std::string& line : DumpInstallable(installable, options))
        std::printf("%s\n", line.c_str());
    // The conversion's answer is reported only in this last line; the exit code stays 0 whatever
    // it is.
    std::printf("result %d lines %zu\n", nAnswer, mapper.m_lines.size());
    return 0;
}

// The sample package's configurator, prepared in a folder of its own; its registry key is
// removed afterwards unless it was there before.
class SampleOwner
{
public:
    SampleOwner()
    {
        for (const wchar_t* suffix : { L"c.xml", L"cf.xml", L"en.xml", L"f.xml" }) {
            // The suffix is joined straight onto the base name, so "c.xml" gives vl5100c.xml both
            // in the source folder and in the copy.
            std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
            CopyFileW(source.c_str(), (m_dir.File(L"vl5100") + suffix).c_str(), FALSE);
        }
        HKEY hKey = nullptr;
        // Has to be asked before the value is written below, since that write creates a missing
        // key and the destructor would then take it for one that was already there.
        m_bKeyExisted = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS;
        if (hKey != nullptr)
            RegCloseKey(hKey);
        // Six bytes are two letters and the terminator at two bytes each.
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"DrvCntCode", REG_SZ, L"EN", 6);
        m_pConfig.reset(new CConfigurator(m_dir.File(L"vl5100").c_str()));
        m_pConfig->m_strPrinterName = L"bench_ppd";
        m_pConfig->m_strShortPrinterName = L"bench_ppd";
        // The reference is taken first, and data is asked for only if that succeeded.
        m_bReady = m_pConfig->AddRef() && m_pConfig->IsDataPrepared();
    }
    ~SampleOwner()
    {
        // Gives back the reference from the constructor while the object still exists; the reset
        // after it destroys the object.
        m_pConfig->Release();
        m_pConfig.reset();
        if (!m_bKeyExisted)
            RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    // Null stands for a failed preparation. The pointer belongs to this object and must not be
    // used after it is gone.
    IConfigurator* Get() const { return m_bReady ? m_pConfig.get() : nullptr; }

private:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Wendprint\\vl5100";
    // As a member it is destroyed after the destructor's body has run, so the folder is there for
    // as long as the configurator lives.
    TempDir m_dir;
    std::unique_ptr<CConfigurator> m_pConfig;
    bool m_bKeyExisted = false;
    bool m_bReady = false;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool bOwner = false, bGrow = false, bDump = false;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--owner")
            bOwner = true;
        else if (a == L"--grow")
            bGrow = true;
        else if (a == L"--dump")
            bDump = true;
        else
            files.push_back(a);
    }
    // Growing and dumping take exactly one file, plain timing one or more.
    if (files.empty() || ((bGrow || bDump) && files.size() != 1)) {
        std::fprintf(stderr, "usage: bench_ppd [--owner] <file>... | [--owner] --grow <file> | --dump <file>\n");
        return 2;
    }
    // Comes before the owner is set up, so a dump never touches the registry or the sample files,
    // even with --owner.
    if (bDump)
        return DumpFile(files[0]);

    // Lives until the program returns, because every timing below borrows its configurator;
    // leaving by any return undoes the registry entry.
    std::unique_ptr<SampleOwner> owner;
    if (bOwner) {
        owner.reset(new SampleOwner());
        if (owner->Get() == nullptr) {
            std::fprintf(stderr, "cannot prepare the sample package's configurator\n");
            return 1;
        }
        std::printf("owner: the sample package's configurator\n");
    }
    IConfigurator* pOwner = owner ? owner->Get() : nullptr;
    // Read once and shared by all files, so the prepared timings do not wait for the spooler.
    std::vector<SIZEL> forms = LocalServerFormSizes();
    if (bGrow)
        return Grow(files[0], pOwner, forms);

    std::printf("%-24s %8s %6s %5s %6s %11s %9s %9s %9s\n", "file", "bytes", "lines", "caps", "items", "constraints",
                "read ms", "conv ms", "whole ms");
    for (const std::wstring& file : files) {
        Timing t = Time(file, pOwner, forms);
        // A path without a separator gives npos, and adding 1 wraps to 0, so the whole name is
        // kept.
        std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
        std::printf("%-24s %8zu %6zu %5d %6d %11d %9.3f %9.3f %9.3f\n", WideToUtf8(name).c_str(),
                    ReadFileBytes(file).size(), t.counts.nLines, t.counts.nCapabilities, t.counts.nItems,
                    t.counts.nRules, t.dReadMs, t.dPreparedMs, t.dWholeMs);
    }
    return 0;
}
