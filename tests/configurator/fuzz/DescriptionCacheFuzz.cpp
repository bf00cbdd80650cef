// Mutations of the three values a plug-in configurator keeps of its description file,
// through their parsers: each input ends just before a page without access, and a value
// a parser takes must be exactly the packed form of what it took. Every thousandth input
// is also put into the user's key in place of its value and read by a real preparation
// of a plug-in configurator, which must keep it when it parses, and rewrite it from the
// description file when it does not.
//
//     fuzz_description_caches [--seed S] [--count N] [--start I]
//
// Input i is made from the seed S and i alone, so "--start i --count 1" repeats it. A
// crash leaves the input in crash-<seed>-<input>.bin in the current folder.
#include "configurator/DescriptionCaches.h"

#include "foundation/Trace.h"

#include "FuzzRandom.h"
#include "PackageFixture.h"
#include "PluginSupport.h"
#include "TestSupport.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t g_seed = 1;
uint64_t g_input = 0;
const std::string* g_pCurrent = nullptr;

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pInfo)
{
    char name[96];
    std::snprintf(name, sizeof name, "crash-%llu-%llu.bin", static_cast<unsigned long long>(g_seed),
                  static_cast<unsigned long long>(g_input));
    if (g_pCurrent != nullptr) {
        if (FILE* f = std::fopen(name, "wb")) {
            std::fwrite(g_pCurrent->data(), 1, g_pCurrent->size(), f);
            std::fclose(f);
        }
    }
    std::printf("crash at input %llu (code %08lx): its bytes are in %s\n", static_cast<unsigned long long>(g_input),
                pInfo->ExceptionRecord->ExceptionCode, name);
    std::fflush(stdout);
    ExitProcess(3);
}

enum ValueKind
{
    kCapabilities,
    kInstallable,
    kMap,
};

struct Seed
{
    ValueKind kind;
    std::string bytes;
};

void PutU16(std::string& s, size_t at, unsigned n)
{
    if (at + 2 <= s.size()) {
        s[at] = static_cast<char>(n & 0xFF);
        s[at + 1] = static_cast<char>((n >> 8) & 0xFF);
    }
}

// One to four changes: bit flips, cuts, inserted or doubled bytes, a count made high or
// off by one, a slice of another seed.
void Mutate(CRandom& rng, std::string& s, const std::vector<Seed>& seeds)
{
    size_t nChanges = 1 + rng.Below(4);
    for (size_t c = 0; c < nChanges; ++c) {
        switch (rng.Below(7)) {
        case 0:
            if (!s.empty())
                s[rng.Below(s.size())] ^= static_cast<char>(1u << rng.Below(8));
            break;
        case 1:
            s.resize(rng.Below(s.size() + 1));
            break;
        case 2: {
            std::string bytes;
            for (size_t n = 1 + rng.Below(8); n > 0; --n)
                bytes += static_cast<char>(rng.Below(256));
            s.insert(rng.Below(s.size() + 1), bytes);
            break;
        }
        case 3: {
            // A count: at the start, or at any even place of the records.
            static const unsigned kHigh[] = { 0xFFFF, 0x8000, 0x7FFF, 0x1000, 0x0100 };
            size_t at = rng.Below(3) == 0 ? 0 : rng.Below(s.size() / 2 + 1) * 2;
            PutU16(s, at, kHigh[rng.Below(5)]);
            if (at == 0 && rng.Below(2) == 0)
                PutU16(s, 2, 0xFFFF);
            break;
        }
        case 4: {
            size_t at = rng.Below(s.size() / 2 + 1) * 2;
            if (at + 2 <= s.size()) {
                unsigned n = static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
                PutU16(s, at, rng.Below(2) == 0 ? n + 1 : n - 1);
            }
            break;
        }
        case 5: {
            if (s.empty())
                break;
            size_t at = rng.Below(s.size());
            size_t n = 1 + rng.Below(s.size() - at);
            s.insert(at + n, s.substr(at, n));
            break;
        }
        default: {
            const std::string& other = seeds[rng.Below(seeds.size())].bytes;
            size_t from = rng.Below(other.size() + 1);
            std::string slice = other.substr(from, rng.Below(other.size() - from + 1));
            size_t at = rng.Below(s.size() + 1);
            s.replace(at, rng.Below(s.size() - at + 1), slice);
            break;
        }
        }
    }
}

// Parses the bytes as a value of the kind, from a copy that ends at a page without
// access. Empty when the parser's answer is sound: a value taken packs back to the very
// bytes; otherwise what is wrong.
std::string CheckParse(ValueKind kind, const std::string& bytes, CacheParse& parse)
{
    GuardedBytes guarded(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    if (guarded.Data() == nullptr && !bytes.empty())
        return "no guarded memory";
    const BYTE* p = guarded.Data();
    std::vector<BYTE> packed;
    bool bPacked = false;
    switch (kind) {
    case kCapabilities: {
        CPtrArray<CCapability> a(true);
        parse = ParseDescCapabilities(p, bytes.size(), a);
        bPacked = parse == kCacheParsed && PackDescCapabilities(a, packed);
        break;
    }
    case kInstallable: {
        CSimpleArrayEx<CapabilityType> a;
        parse = ParseInstallableOptions(p, bytes.size(), a);
        bPacked = parse == kCacheParsed && PackInstallableOptions(a, packed);
        break;
    }
    default: {
        CInstallableOptionsMap m;
        parse = ParseInstallableOptionsMap(p, bytes.size(), m);
        bPacked = parse == kCacheParsed && PackInstallableOptionsMap(m, packed);
        break;
    }
    }
    if (parse == kCacheNoMemory)
        return "out of memory";
    if (parse == kCacheParsed && (!bPacked || std::string(packed.begin(), packed.end()) != bytes))
        return "a value taken does not pack back to its bytes";
    return std::string();
}

// The scratch packages of the real preparations, one per driver type, with their good
// values.
struct Package
{
    unsigned int nType;
    PackageFixture fixture;
    std::string good[3];
};

const wchar_t* ValueName(const Package& package, ValueKind kind)
{
    const PluginValueNames& names = ValueNamesOf(package.nType);
    return kind == kCapabilities ? names.pszCapabilities : kind == kInstallable ? names.pszInstallable : names.pszMap;
}

void PreparePackage(Package& package)
{
    WritePluginPackage(package.fixture, package.nType);
    const std::wstring printer = UniqueName(L"ZepFuzz ");
    std::unique_ptr<CPluginConfigurator> config = NewPluginConfigurator(package.nType, package.fixture.m_base, printer);
    config->AddRef();
    config->Release();
    for (int k = 0; k < 3; ++k)
        package.good[k] = UserValue(package.fixture, ValueName(package, static_cast<ValueKind>(k)));
}

// The input in the value's place, read by a real preparation. Empty when the value was
// kept (parsed) or rewritten (damaged) as it should be.
std::string CheckPreparation(Package& package, ValueKind kind, const std::string& bytes, CacheParse parse)
{
    for (int k = 0; k < 3; ++k)
        SetUserValue(package.fixture, ValueName(package, static_cast<ValueKind>(k)), package.good[k]);
    SetUserValue(package.fixture, ValueName(package, kind), bytes);
    const std::wstring printer = UniqueName(L"ZepFuzz ");
    {
        std::unique_ptr<CPluginConfigurator> config =
            NewPluginConfigurator(package.nType, package.fixture.m_base, printer);
        if (!config->AddRef()) {
            config->Release();
            return "the preparation failed";
        }
        config->Release();
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, package.fixture.PrinterKey(printer).c_str());
    std::string now = UserValue(package.fixture, ValueName(package, kind));
    // An empty value is a missing one: read from the file and written anew.
    bool bKept = parse == kCacheParsed && !bytes.empty();
    if (bKept && now != bytes)
        return "a value taken was rewritten";
    if (!bKept && now != package.good[kind])
        return "a value refused was not rewritten from the file";
    return std::string();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    uint64_t nCount = 1000, nStart = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--seed")
            g_seed = _wcstoui64(argv[i + 1], nullptr, 10);
        else if (option == L"--count")
            nCount = _wcstoui64(argv[i + 1], nullptr, 10);
        else if (option == L"--start")
            nStart = _wcstoui64(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: fuzz_description_caches [--seed S] [--count N] [--start I]\n");
            return 2;
        }
    }
    SetUnhandledExceptionFilter(OnCrash);
    // The preparations trace into a scratch file, not into the console.
    LogCapture log;

    Package packages[2];
    packages[0].nType = 2;
    packages[1].nType = 1;
    std::vector<Seed> seeds;
    for (Package& package : packages) {
        PreparePackage(package);
        for (int k = 0; k < 3; ++k) {
            if (package.good[k] == "(none)") {
                std::fprintf(stderr, "fuzz_description_caches: no value %ls to start from\n",
                             ValueName(package, static_cast<ValueKind>(k)));
                return 2;
            }
            seeds.push_back(Seed{ static_cast<ValueKind>(k), package.good[k] });
        }
    }
    // The empty members' values.
    seeds.push_back(Seed{ kCapabilities, std::string(4, '\0') });
    seeds.push_back(Seed{ kInstallable, std::string(2, '\0') });
    seeds.push_back(Seed{ kMap, std::string(2, '\0') });

    const SIZE_T cbPeakBefore = PeakPrivateBytes();
    uint64_t nParsed = 0, nRebuilds = 0, nPrepared = 0, nFailures = 0;
    for (uint64_t i = nStart; i < nStart + nCount; ++i) {
        g_input = i;
        CRandom rng(g_seed * 0x100000001B3ull ^ (i + 1) * 0x9E3779B97F4A7C15ull);
        const Seed& seed = seeds[rng.Below(seeds.size())];
        std::string bytes = seed.bytes;
        Mutate(rng, bytes, seeds);
        // Now and then a value in another one's place.
        ValueKind kind = rng.Below(8) == 0 ? static_cast<ValueKind>(rng.Below(3)) : seed.kind;
        g_pCurrent = &bytes;
        CacheParse parse = kCacheDamaged;
        std::string problem = CheckParse(kind, bytes, parse);
        (parse == kCacheParsed ? nParsed : nRebuilds)++;
        if (problem.empty() && i % 1000 == 0) {
            ++nPrepared;
            problem = CheckPreparation(packages[rng.Below(2)], kind, bytes, parse);
        }
        g_pCurrent = nullptr;
        if (!problem.empty()) {
            ++nFailures;
            std::printf("input %llu (value %d, %zu bytes): %s\n", static_cast<unsigned long long>(i), kind,
                        bytes.size(), problem.c_str());
        }
    }
    const SIZE_T cbPeak = PeakPrivateBytes();
    std::printf("fuzz_description_caches: seed %llu, inputs %llu (from %llu), parsed %llu, rebuilds %llu, "
                "real preparations %llu, failures %llu, crashes 0, peak memory %.1f MB (%.1f MB before the inputs)\n",
                static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(nCount),
                static_cast<unsigned long long>(nStart), static_cast<unsigned long long>(nParsed),
                static_cast<unsigned long long>(nRebuilds), static_cast<unsigned long long>(nPrepared),
                static_cast<unsigned long long>(nFailures), cbPeak / 1048576.0, cbPeakBefore / 1048576.0);
    return nFailures == 0 ? 0 : 1;
}
