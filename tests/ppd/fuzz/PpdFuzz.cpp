// fuzz_ppd: feeds PPD files, mutants of them and a few worst cases to the PPD reader and
// the conversion.
//
//   fuzz_ppd [--seed S] [--mutations N] [--time-limit-ms T] [--from K] <file or folder>...
//
// Without --mutations each file is read as it is; with it, N mutants of each. Case
// numbers are fixed by the seed, so --from K starts at case K with the same bytes. Before
// each case its number is printed and its bytes are saved to last-case.ppd, so a crash
// names its input; a case running past the time limit (10 s by default) prints
// "hang <case>" and stops the program. Every result must fit the packed form: a case
// whose capabilities or option records do not is named "unpackable <case>".
#include "ppd/PpdMapper.h"

#include "model/Capability.h"
#include "model/Serializable.h"

#include "PpdTestSupport.h"
#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options
{
    unsigned long long nSeed = 1;
    long long nMutations = 0;
    long long nTimeLimitMs = 10000;
    long long nFrom = 0;
    std::vector<std::wstring> inputs;
};

// The case that runs, and since when; read by the watchdog.
std::atomic<long long> g_nRunning(-1);
std::atomic<LONGLONG> g_nStartTicks(0);
long long g_nTimeLimitMs = 10000;

LONGLONG Now()
{
    LARGE_INTEGER n;
    QueryPerformanceCounter(&n);
    return n.QuadPart;
}

DWORD WINAPI Watchdog(void*)
{
    for (;;) {
        Sleep(50);
        long long nCase = g_nRunning.load();
        if (nCase >= 0 && TicksToMilliseconds(Now() - g_nStartTicks.load()) > static_cast<double>(g_nTimeLimitMs)) {
            std::printf("hang %lld\n", nCase);
            std::fflush(stdout);
            ExitProcess(3);
        }
    }
}

// The bytes of a case are read from this guarded copy as well: the reader must never
// look past the end of its input, and the page behind it is not readable.
class GuardedText
{
public:
    explicit GuardedText(const std::string& bytes)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        size_t cbPage = si.dwPageSize;
        size_t cbPages = (bytes.size() + cbPage - 1) / cbPage * cbPage;
        m_pBase = static_cast<char*>(VirtualAlloc(nullptr, cbPages + cbPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (m_pBase == nullptr)
            return;
        DWORD dwOld;
        VirtualProtect(m_pBase + cbPages, cbPage, PAGE_NOACCESS, &dwOld);
        m_text = std::string_view(m_pBase + cbPages - bytes.size(), bytes.size());
        std::copy(bytes.begin(), bytes.end(), const_cast<char*>(m_text.data()));
    }
    ~GuardedText()
    {
        if (m_pBase != nullptr)
            VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    std::string_view Text() const { return m_text; }

private:
    char* m_pBase = nullptr;
    std::string_view m_text;
};

// Lines that matter to the reader's states, put where they do not belong.
const char* const kStructureLines[] = {
    "*Include: \"other.ppd\"",
    "*End",
    "*?Resolution: \"",
    "*?Duplex: \"currentpagedevice /Duplex get ==\"",
    "*OpenUI *OptTray2/Tray 2: Boolean",
    "*OpenUI *Duplex/Duplex: PickOne",
    "*OpenUI *Foo/Foo: PickOne",
    "*CloseUI: *OptTray2",
    "*OpenGroup: InstallableOptions/Options Installed",
    "*CloseGroup: InstallableOptions",
    "*JCLOpenUI *JCLJobEncryption/Encryption: PickOne",
    "*OptTray2 True/Installed: \"",
    "*DefaultOptTray2: True",
    "*PageSize A4/A4: \"",
    "\"",
    "*",
    "*%",
    "%",
};

std::vector<std::pair<size_t, size_t>> LineSpans(const std::string& s)
{
    std::vector<std::pair<size_t, size_t>> spans;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            spans.emplace_back(start, i - start);
            start = i + 1;
        }
    }
    return spans;
}

void Mutate(std::string& s, std::mt19937_64& rng)
{
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
    auto pos = [&]() { return pick(s.size() + 1); };
    switch (rng() % 16) {
    case 0:   // flipped bits
        if (!s.empty())
            s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
    case 1:   // inserted bytes
        s.insert(pos(), std::string(1 + pick(8), static_cast<char>(rng())));
        break;
    case 2: {   // deleted bytes
        size_t at = pos();
        s.erase(at, 1 + pick(16));
        break;
    }
    case 3: {   // deleted line
        auto spans = LineSpans(s);
        auto span = spans[pick(spans.size())];
        s.erase(span.first, span.second + 1);
        break;
    }
    case 4: {   // a line copied elsewhere
        auto spans = LineSpans(s);
        auto span = spans[pick(spans.size())];
        std::string line = s.substr(span.first, span.second) + "\n";
        auto to = spans[pick(spans.size())];
        s.insert(to.first, line);
        break;
    }
    case 5:   // cut file
        s.resize(pos());
        break;
    case 6: {   // new line ends
        static const char* const kEnds[] = { "\r\n", "\r", "\n\r", "" };
        const char* end = kEnds[pick(4)];
        std::string out;
        for (char c : s) {
            if (c == '\n' && rng() % 4 != 0)
                out += end;
            else
                out += c;
        }
        s.swap(out);
        break;
    }
    case 7:   // NUL bytes
        s.insert(pos(), std::string(1 + pick(4), '\0'));
        break;
    case 8:   // high bytes
        s.insert(pos(), std::string(1 + pick(4), static_cast<char>(0x80 + pick(128))));
        break;
    case 9:   // stray quotes
        s.insert(pos(), std::string(1 + pick(2), '"'));
        break;
    case 10: {   // huge line
        std::string line(64 * 1024 + pick(448 * 1024), static_cast<char>("x\" */:"[pick(6)]));
        s.insert(pos(), "\n*Huge" + line + "\n");
        break;
    }
    case 11:   // run of blanks
        s.insert(pos(), std::string(1 + pick(4096), rng() % 2 ? ' ' : '\t'));
        break;
    default: {   // structure lines out of order
        auto spans = LineSpans(s);
        auto to = spans[pick(spans.size())];
        s.insert(to.first, std::string(kStructureLines[pick(std::size(kStructureLines))]) + "\n");
        break;
    }
    }
}

// The worst cases the program always adds.
std::string WorstCase(int n)
{
    const std::string head = "*PPD-Adobe: \"4.3\"\n";
    if (n == 0)
        return head + "*PaperDimension" + std::string(15000000, ' ') + "A4/A4: \"595 842\"\n";
    if (n == 1) {
        std::string s = head + "*Protocols:";
        for (int i = 0; i < 500000; ++i)
            s += " BCP TBCP";
        s += "\n*PageSize A4/A4: \"";
        for (int i = 0; i < 1000000; ++i)
            s += (i % 16 == 15) ? "w\n" : "w ";
        return s + "\"\n*End\n";
    }
    std::string s = head + "*OpenGroup: InstallableOptions\n*OpenUI *JCLJobEncryption/Encryption: PickOne\n";
    for (int i = 0; i < 70000; ++i)
        s += "*JCLJobEncryption K" + std::to_string(i) + "/Key " + std::to_string(i) + ": \"\"\n";
    return s + "*CloseUI: *JCLJobEncryption\n*CloseGroup: InstallableOptions\n";
}
constexpr int kWorstCases = 3;

bool ParseArguments(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto number = [&](long long& n) {
            if (i + 1 >= argc)
                return false;
            wchar_t* end = nullptr;
            n = std::wcstoll(argv[++i], &end, 10);
            return end != nullptr && *end == L'\0' && n >= 0;
        };
        long long n = 0;
        if (a == L"--seed") {
            if (!number(n))
                return false;
            o.nSeed = static_cast<unsigned long long>(n);
        } else if (a == L"--mutations") {
            if (!number(o.nMutations))
                return false;
        } else if (a == L"--time-limit-ms") {
            if (!number(o.nTimeLimitMs))
                return false;
        } else if (a == L"--from") {
            if (!number(o.nFrom))
                return false;
        } else if (a.rfind(L"--", 0) == 0) {
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    return !o.inputs.empty();
}

std::vector<std::wstring> Files(const std::vector<std::wstring>& inputs)
{
    std::vector<std::wstring> files;
    for (const std::wstring& input : inputs) {
        DWORD attributes = GetFileAttributesW(input.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((input + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(input + L"\\" + fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// Whether each result fits its packed form: capabilities, ids and option records.
bool Packs(const CPtrArray<CCapability>& caps, const CSimpleArrayEx<CapabilityType>& installable,
           const CInstallableOptionsMap& options)
{
    for (int i = 0; i < caps.GetSize(); ++i) {
        if (caps[i]->Serialize(nullptr, 0) == 0)
            return false;
    }
    if (installable.GetSize() > kMaxPackedListCount || options.GetSize() != installable.GetSize())
        return false;
    for (int i = 0; i < options.GetSize(); ++i) {
        const CSimpleArrayEx<CString>& records = options.GetValueAt(i);
        if (records.GetSize() > kMaxPackedListCount)
            return false;
        for (int j = 0; j < records.GetSize(); ++j) {
            if (SerializedStringSize(records[j]) == 0)
                return false;
        }
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options o;
    if (!ParseArguments(argc, argv, o)) {
        std::fprintf(stderr, "usage: fuzz_ppd [--seed S] [--mutations N] [--time-limit-ms T] [--from K] "
                             "<file or folder>...\n");
        return 2;
    }
    std::vector<std::wstring> files = Files(o.inputs);
    std::vector<std::string> seeds;
    for (const std::wstring& f : files)
        seeds.push_back(ReadFileBytes(f));
    long long nPerFile = o.nMutations > 0 ? o.nMutations : 1;
    long long nCases = kWorstCases + static_cast<long long>(seeds.size()) * nPerFile;

    // The local server's forms, read once; every case numbers its papers after them afresh.
    const std::vector<SIZEL> forms = LocalServerFormSizes();
    g_nTimeLimitMs = o.nTimeLimitMs;
    HANDLE hWatchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    if (hWatchdog == nullptr)
        return 2;
    const CString strCase(L"last-case.ppd");
    long long nUnpackable = 0;
    long long nSlowest = -1;
    double dSlowestMs = 0;
    long long nRun = 0;
    for (long long nCase = o.nFrom; nCase < nCases; ++nCase) {
        std::string bytes;
        if (nCase < kWorstCases) {
            bytes = WorstCase(static_cast<int>(nCase));
        } else {
            long long k = nCase - kWorstCases;
            bytes = seeds[static_cast<size_t>(k / nPerFile)];
            if (o.nMutations > 0) {
                std::mt19937_64 rng(o.nSeed * 0x9E3779B97F4A7C15ull + static_cast<unsigned long long>(nCase));
                for (int m = 1 + static_cast<int>(rng() % 4); m > 0; --m)
                    Mutate(bytes, rng);
            }
        }
        std::printf("case %lld\n", nCase);
        std::fflush(stdout);
        if (!WriteFileBytes(strCase.GetString(), bytes)) {
            std::printf("can't write last-case.ppd\n");
            return 2;
        }
        GuardedText guarded(bytes);
        g_nStartTicks.store(Now());
        g_nRunning.store(nCase);
        {
            CPreparedForms caseForms(forms);
            CPtrArray<CCapability> caps(true);
            CSimpleArrayEx<CapabilityType> installable;
            CInstallableOptionsMap options;
            CPpdMapper mapper(nullptr, strCase);
            mapper.ConvertPpd(caps, installable, options, caseForms);
            if (!Packs(caps, installable, options)) {
                std::printf("unpackable %lld\n", nCase);
                ++nUnpackable;
            }
        }
        {
            CPpdMapper mapper(nullptr, strCase);
            mapper.ReadPpdText(guarded.Text(), strCase);
        }
        double dMs = TicksToMilliseconds(Now() - g_nStartTicks.load());
        g_nRunning.store(-1);
        if (dMs > dSlowestMs) {
            dSlowestMs = dMs;
            nSlowest = nCase;
        }
        ++nRun;
    }
    std::printf("fuzz_ppd: %lld cases, 0 hangs, %lld unpackable, slowest case %lld (%.1f ms)\n", nRun, nUnpackable,
                nSlowest, dSlowestMs);
    return nUnpackable == 0 ? 0 : 1;
}
