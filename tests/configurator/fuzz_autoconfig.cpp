// The readers of the device facts against hostile input: stored values and device
// responses, from files or mutated from built-in seeds, go straight to their reader and
// then through every reader of the facts.
//
//   fuzz_autoconfig cache|response <file|folder>...
//   fuzz_autoconfig cache|response --generate <count> [seed]
//
// A value is taken as its raw bytes, from a buffer that ends at a page without access
// (every 16th through the registry); a response as UTF-8 text, handed in as UTF-16 (a
// generated one keeps its XML declaration). Each input is named before it runs. The
// summary line gives the count and the failures of the checks that follow every input;
// the exit code is 0 when there were none.
#include "configurator/AutoConfig.h"
#include "configurator/Configurator.h"
#include "devmode/IDevMode.h"
#include "devmode/layouts/DevModeUni.h"

#include "AutoConfigSupport.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Input;

// Only its length is used: the 21 bytes at the head of a generated response, which Mutate leaves
// alone.
const char kDeclaration[] = "<?xml version=\"1.0\"?>";

// Device answers of every kind the readers know, as seeds.
std::vector<std::string> ResponseSeeds()
{
    // The lists are built in loops so that the seeds start with several entries each: five bins,
    // six trays and four boxes.
    std::string bins, trays, boxes;
    for (int i = 0; i < 5; ++i)
        bins += "<Item NAME=\"Bin " + std::to_string(i) + "\"/>";
    const char* const kTrays[] = { "Tray1", "Tray2", "Tray3", "Tray7", "Bypass", "Tray0" };
    for (const char* psz : kTrays)
        trays += std::string("<Item NAME=\"") + psz + "\" TRAYTYPE=\"Large\" PAPERSIZE=\"A4\" PAPERTYPE=\"Thick\" PORTRAIT=\"FALSE\"/>";
    // INDEX counts from 1 while the name counts from 0, so the first item is INDEX 1 with the name
    // "Box 0".
    for (int i = 0; i < 4; ++i)
        boxes += "<Item INDEX=\"" + std::to_string(i + 1) + "\" SECURE=\"TRUE\" NAME=\"Box " + std::to_string(i) + "\"/>";
    // A generated run picks its seed by position in this list, so adding or reordering entries
    // changes what a given seed number produces. CacheSeeds also feeds these responses to the
    // reader to obtain its stored values.
    return {
        Response("<Config ID=\"DuplexUnit\" VALUE=\"TRUE\"/><Config ID=\"OptionalHDD\" VALUE=\"3\"/>"
                 "<Config ID=\"PrinterMemory\" VALUE=\"512\"/><Config ID=\"RAMDisk\" VALUE=\"-1\"/>"
                 "<Config ID=\"Finisher\" VALUE=\"1\"/><Config ID=\"Temperature\" VALUE=\"20\"/>"
                 "<Config ID=\"OptionalDADF\" VALUE=\"TRUE\"/><Config ID=\"OptionalMPManual\" VALUE=\"2\"/>"
                 "<Config ID=\"HolePunch\" VALUE=\"2Hole\"/><Config ID=\"SecureReleaseMode\" VALUE=\"2\">"
                 "<Item NAME=\"Normal\" VALUE=\"4\"/><Item NAME=\"Proof\" VALUE=\"2\"/></Config>"),
        Response("<Config ID=\"EcoPrinting\" VALUE=\"TRUE\"><Item NAME=\"AdminForcedEco\" VALUE=\"TRUE\" "
                 "PASSWORD=\"Secret12\"/><Item NAME=\"Nup\" VALUE=\"4\"/><Item NAME=\"Quality\" VALUE=\"Eco\"/>"
                 "<Item NAME=\"Duplex\" VALUE=\"2\" REVERSE=\"TRUE\"/><Item NAME=\"TonerSave\" VALUE=\"3\"/>"
                 "<Item NAME=\"SkipBlankPages\" VALUE=\"TRUE\"/><Item NAME=\"ColorMode\" VALUE=\"FALSE\"/>"
                 "<Item NAME=\"TonerReductionRatioMono\" VALUE=\"12.5\"/></Config>"),
        Response("<Config ID=\"OptionalTray\">" + trays + "</Config>"),
        Response("<Config ID=\"LogicalOutputBin\">" + bins + "</Config><Config ID=\"PrintModeUserInboxes\">" + boxes +
                 "</Config>"),
        Response("<Config ID=\"EmulationLanguage\"><Item NAME=\"PCL6\"/><Item NAME=\"QRL\"/></Config>"
                 "<Config ID=\"OptionalImage\" VALUE=\"Scanner unit\"/>"
                 "<Config ID=\"JobEncryptionPublicKey\" VALUE=\"MIIBCgKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLez\"/>"
                 "<Config ID=\"MailBox\"><Item NAME=\"4BinMailBox\" VALUE=\"TRUE\"/></Config>"),
    };
}

// Pieces a mutation may splice into a response.
const char* const kResponseTokens[] = {
    "<Config ID=\"DuplexUnit\" VALUE=\"TRUE\"/>", "<Item NAME=\"Tray1\"/>", "<Item NAME=\"Bin\"/>",
    "<Item INDEX=\"2\" NAME=\"x\"/>", "\"", "'", "<", ">", "&amp;", "&#0;", "&#xFFFF;", "]]>", "<![CDATA[", "<!--",
    "-->", "99999999999999999999", "-", "TRUE", "4BinMailBox", "PPDKEYWORD", "VALUE=\"\"", "<!DOCTYPE a []>",
    "</Config>", "</AutoConfiguration>", "\xC3\xA9", "\xFF", "\xF0\x9F\x98\x80", "Tray", "NAME=\"",
};

// A xorshift generator. One instance serves a whole run, so an input depends on all the draws
// before it: to repeat input 500, generate 500 inputs with the same seed.
struct Random
{
    unsigned long long n;
    // Xorshift never leaves a state of zero. The added constant keeps seed 0 away from it, and the
    // multiplication spreads small neighbouring seeds apart.
    explicit Random(unsigned long long seed) : n(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    // Steps the 64-bit state and returns its bits 16 to 47.
    unsigned Next()
    {
        n ^= n << 13;
        n ^= n >> 7;
        n ^= n << 17;
        return static_cast<unsigned>(n >> 16);
    }
    // A number from 0 to m - 1. For m == 0 it returns 0 without a draw, and that 0 is not a valid
    // index, so callers rule out an empty range first.
    size_t Below(size_t m) { return m == 0 ? 0 : Next() % m; }
};

// Applies one to four changes in place and never touches the first nKeep bytes. The input must
// hold at least nKeep bytes, or the insert position would lie past its end. bResponse chooses
// whether case 2 splices in text or overwrites a binary word.
void Mutate(Input& input, Random& random, size_t nKeep, bool bResponse)
{
    int nSteps = 1 + static_cast<int>(random.Below(4));
    for (int step = 0; step < nSteps; ++step) {
        // Worked out anew for each step, because the step before may have changed the size.
        size_t nFree = input.size() > nKeep ? input.size() - nKeep : 0;
        // An insert position, which may equal the size and then appends. Cases that read or
        // overwrite bytes draw their own offset below nFree instead.
        size_t at = nKeep + random.Below(nFree + 1);
        switch (random.Below(8)) {
        case 0:   // a bit
            if (nFree != 0)
                input[nKeep + random.Below(nFree)] ^= static_cast<unsigned char>(1u << random.Below(8));
            break;
        case 1: {   // an interesting byte
            static const unsigned char kBytes[] = { 0, 0xFF, 0x7F, 0x80, '<', '"', '&', '9', '-', 1, 16, 17 };
            if (nFree != 0)
                input[nKeep + random.Below(nFree)] = kBytes[random.Below(sizeof kBytes)];
            break;
        }
        case 2: {   // a token, or an interesting word for a value
            if (bResponse) {
                const char* psz = kResponseTokens[random.Below(sizeof kResponseTokens / sizeof kResponseTokens[0])];
                input.insert(input.begin() + at, psz, psz + std::strlen(psz));
            } else if (nFree >= 4) {
                static const unsigned kWords[] = { 0xFFFFFFFFu, 0xFFFFu, 16, 17, 0x8000u, 0, 1, 0x7FFFFFFFu, 18 };
                unsigned w = kWords[random.Below(sizeof kWords / sizeof kWords[0])];
                // The last offset must leave room for four bytes: with nFree == 4 the only choice
                // is 0, with nFree == 10 the choices are 0 to 6. The offset need not be aligned,
                // hence the memcpy.
                size_t off = nKeep + random.Below(nFree - 3);
                // The two-byte form writes the low half of the word, so 0x7FFFFFFF goes in as FF
                // FF.
                std::memcpy(&input[off], &w, random.Below(2) == 0 ? 2 : 4);
            }
            break;
        }
        case 3:   // a cut
            // Keeps fewer than nFree bytes after the fixed head, so at least one byte goes.
            if (nFree != 0)
                input.resize(nKeep + random.Below(nFree));
            break;
        case 4: {   // a range taken out
            if (nFree == 0)
                break;
            size_t from = nKeep + random.Below(nFree);
            // The length is at least 1 and at most what is left after from: at 3 bytes before the
            // end, n is 1 to 3.
            size_t n = 1 + random.Below(input.size() - from);
            input.erase(input.begin() + from, input.begin() + from + n);
            break;
        }
        case 5: {   // a range repeated: lists grow
            if (nFree == 0)
                break;
            size_t from = nKeep + random.Below(nFree);
            size_t n = 1 + random.Below(std::min<size_t>(input.size() - from, 400));
            // A copy, since a vector must not be given a range of itself to insert.
            Input piece(input.begin() + from, input.begin() + from + n);
            int nTimes = 1 + static_cast<int>(random.Below(8));
            // The size is tested before each insertion of at most 400 bytes, so repeating cannot
            // take an input beyond 200399 bytes.
            for (int k = 0; k < nTimes && input.size() < 200000; ++k)
                input.insert(input.begin() + from, piece.begin(), piece.end());
            break;
        }
        case 6:   // random bytes
            // Each byte goes in ahead of the one before it at the same position, which stays valid
            // because the input only grows.
            for (size_t k = random.Below(16) + 1; k > 0; --k)
                input.insert(input.begin() + at, static_cast<unsigned char>(random.Next()));
            break;
        default:   // zeros
            for (size_t k = random.Below(64) + 1; k > 0; --k)
                input.insert(input.begin() + at, 0);
            break;
        }
    }
}

// The platform's unprotection sees only what its protection made. Wine's reads past a
// damaged blob (a length near 4 GB wraps its bound check): a platform fault, not one of
// the readers fuzzed here, which still get every other byte of the value.
std::set<std::string> g_protected;

// Stands in for the platform's protection and remembers each blob it returns, byte for byte, for
// UnprotectWhatWasProtected to recognise.
BOOL WINAPI ProtectAndKeep(DATA_BLOB* pIn, LPCWSTR pszDescription, DATA_BLOB* pEntropy, PVOID pvReserved,
                           CRYPTPROTECT_PROMPTSTRUCT* pPrompt, DWORD dwFlags, DATA_BLOB* pOut)
{
    BOOL bOk = CryptProtectData(pIn, pszDescription, pEntropy, pvReserved, pPrompt, dwFlags, pOut);
    if (bOk) {
        // Keeps the set at 65 blobs or fewer. The one dropped is the lowest in byte order, not the
        // oldest. Dropping comes before the insertion, so the newest blob is still known when a
        // reload follows its save.
        if (g_protected.size() > 64)
            g_protected.erase(g_protected.begin());
        g_protected.insert(std::string(reinterpret_cast<const char*>(pOut->pbData), pOut->cbData));
    }
    return bOk;
}

// Passes on only a blob that matches a remembered one in length and every byte. Anything else
// fails as a call on bad data would, with FALSE and ERROR_INVALID_DATA, and leaves pOut untouched.
BOOL WINAPI UnprotectWhatWasProtected(DATA_BLOB* pIn, LPWSTR* ppszDescription, DATA_BLOB* pEntropy, PVOID pvReserved,
                                      CRYPTPROTECT_PROMPTSTRUCT* pPrompt, DWORD dwFlags, DATA_BLOB* pOut)
{
    if (g_protected.count(std::string(reinterpret_cast<const char*>(pIn->pbData), pIn->cbData)) == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    return CryptUnprotectData(pIn, ppszDescription, pEntropy, pvReserved, pPrompt, dwFlags, pOut);
}

// Holds one configurator, its facts and one device mode for all inputs of a run. State carries
// over from one input to the next, so a result can depend on the inputs before it.
class Fuzzer
{
public:
    explicit Fuzzer(bool bCache) : m_bCache(bCache)
    {
        m_package.Write(L"c.xml", AutoConfigModel());
        // Key() derives the registry key of the stored value from this printer name, so a unique
        // name keeps the run apart from others.
        m_pConfig = m_package.NewConfigurator(UniqueName(L"ZepFuzz Printer "));
        m_pConfig->AddRef();
        // The facts are the input's: locked, the readers never ask a device.
        m_pConfig->m_nAutoConfiguration = 1;
        m_pConfig->LockAutoConfigData(true);
        Facts().m_bHasData = 1;
        m_pDevMode.reset(new CDevModeUni(m_pConfig.get(), nullptr, 0));
        m_pCapability = m_pConfig->GetEnabledCapability(ctAutoConfiguration);
    }
    ~Fuzzer()
    {
        // The device mode was built on the configurator's pointer, so it goes first. Release then
        // pairs with the AddRef in the constructor, and the unique_ptr deletes the configurator
        // afterwards.
        m_pDevMode.reset();
        m_pConfig->Release();
    }

    CAutoConfig& Facts() { return *m_pConfig->m_pAutoConfig; }

    // The stored values of the response seeds' facts, and a few of no facts.
    std::vector<Input> CacheSeeds()
    {
        std::vector<Input> seeds;
        for (const std::string& response : ResponseSeeds()) {
            Facts().TakeResponse(m_pCapability, Utf8ToWide(response).c_str());
            Facts().m_bBidi = 1;
            Facts().SaveCache();
            // Read back from the registry, so the seeds follow whatever layout SaveCache writes
            // and need no update when it changes.
            std::string value = StoredValue();
            seeds.push_back(Input(value.begin(), value.end()));
        }
        seeds.push_back(Input{ 1, 2, 3, 4, 1 });
        seeds.push_back(Input(4, 0));
        return seeds;
    }

    // One input through its reader and every reader of the facts; false when a check
    // failed.
    bool Run(const Input& input)
    {
        // Counted before use, so runs 16, 32 and so on take the registry path. A single file given
        // alone is run 1 and goes straight to ReadCacheBytes.
        ++m_nRun;
        if (m_bCache) {
            if (m_nRun % 16 == 0) {
                SetStoredValue(input);
                Facts().LoadCache();
            } else {
                GuardedBytes guarded(input);
                Facts().ReadCacheBytes(guarded.Data(), static_cast<unsigned int>(input.size()));
            }
        } else {
            // TakeResponse gets a bare pointer without a length, so a zero character in the
            // converted text ends what it can see.
            std::string text(input.begin(), input.end());
            Facts().TakeResponse(m_pCapability, Utf8ToWide(text).c_str());
        }
        // Whether the reader took the input or refused it is not asked: the checks must hold in
        // both cases.
        return ReadEverything();
    }

private:
    // Prints a failure and hands the result back. Callers join results with &=, which does not
    // short-circuit, so later checks still run. An input with several failed checks prints several
    // lines but counts as one failure.
    bool Check(bool bOk, const char* pszWhat)
    {
        if (!bOk)
            std::printf("  check failed: %s\n", pszWhat);
        return bOk;
    }

    // Checks the limits of the facts first, then calls the readers with buffers of exact size, and
    // does the save and reload last because that overwrites the facts.
    bool ReadEverything()
    {
        bool bOk = true;
        const DeviceFacts& facts = Facts().m_Cache;
        // Tests the last character of the field, not the first terminator, so a short text with
        // leftovers in that place fails too.
        bOk &= Check(facts.szImageOption[kImageOptionChars - 1] == 0, "image text ends in its field");
        bOk &= Check(facts.eco.szPassword[kEcoPasswordChars - 1] == 0, "password ends in its field");
        bOk &= Check(facts.wTrayEntryCount <= kTrayEntryCount, "tray entries at most 16");

        IConfigurator& slots = *m_pConfig;
        // The answers of these calls are dropped; they only have to get through the facts without
        // a crash.
        slots.HasJobEncryptionKey();
        slots.HasOptionalDADF();
        slots.IsAdminForcedEco();
        slots.GetPcl6EmulationState();
        slots.GetMPManualState();
        slots.GetImageOptionId();
        CSimpleArrayEx<__int64> modes, states;
        // Fourteen modes, -1 to 12, so fourteen states must come back.
        for (int m = -1; m <= 12; ++m)
            modes.Add(m);
        slots.IsSecureReleaseMode(&modes, &states);
        bOk &= Check(states.GetSize() == modes.GetSize(), "one state per job mode");

        // A list not marked valid counts as empty, whatever it holds.
        unsigned int nBoxes = static_cast<unsigned int>(Facts().m_MailBoxes.m_bValid ? Facts().m_MailBoxes.GetCount() : 0);
        bOk &= Check(slots.GetMailBoxes(nullptr, 0) == nBoxes * 46, "mailbox bytes needed");
        // Sizes around one entry of 46 bytes. With three boxes, 0 asks for the size and gives 138,
        // 45 gives 0, 46 gives 46 and 100 gives 92: only whole entries are copied. The guarded
        // buffer makes a write past cb fault at once.
        for (unsigned int cb : { 0u, 45u, 46u, 100u }) {
            GuardedBytes room(Input(cb, 0xEE));
            unsigned int n = slots.GetMailBoxes(reinterpret_cast<MailBoxData*>(room.Data()), cb);
            unsigned int nFit = cb == 0 ? nBoxes : std::min(nBoxes, cb / 46);
            bOk &= Check(n == nFit * 46, "mailbox bytes copied");
        }
        GuardedBytes eco(Input(sizeof(EcoSettings), 0));
        slots.GetEcoSettings(reinterpret_cast<EcoSettings*>(eco.Data()));
        // Room for exactly nine 4-byte factors; a tenth would hit the page without access.
        GuardedBytes factors(Input(36, 0));
        slots.GetEcoFactors(reinterpret_cast<unsigned int*>(factors.Data()));

        // The capability has one item more than the list has bins, so five bins must give six
        // items. The null test comes first to protect the item count.
        CCapability* pBins = slots.GetCapability(L"OutputBin");
        if (Facts().m_LogicalBins.m_bValid)
            bOk &= Check(pBins != nullptr && pBins->m_aItems.GetSize() == Facts().m_LogicalBins.GetCount() + 1,
                         "one output bin item per bin");
        // The same device mode takes the settings of every input in turn.
        slots.ApplyAutoConfig(m_pDevMode.get());

        // Saved and taken back, the facts are the same.
        Facts().m_bBidi = 1;
        DeviceFacts before = Facts().m_Cache;
        std::string bins = Names(Facts().m_LogicalBins);
        std::string boxes = Boxes(Facts().m_MailBoxes);
        // This replaces the stored value, including a damaged one put there by SetStoredValue,
        // before LoadCache reads it.
        Facts().SaveCache();
        // Spoils the facts in memory, so that a reload which does nothing, or leaves a field out,
        // shows up in the comparison below.
        std::memset(&Facts().m_Cache, 0x5A, sizeof(DeviceFacts));
        bOk &= Check(Facts().LoadCache(), "stored facts taken back");
        // Compares every byte of the structure, including those behind a text's terminator, so the
        // reload must restore more than the visible text.
        bOk &= Check(std::memcmp(&before, &Facts().m_Cache, sizeof before) == 0, "facts the same after a reload");
        bOk &= Check(bins == Names(Facts().m_LogicalBins) && boxes == Boxes(Facts().m_MailBoxes),
                     "lists the same after a reload");
        return bOk;
    }

    // Flattens the list for comparison: '1' or '0' for valid or not, then each name field at full
    // width. A valid empty list gives "1" and so differs from an invalid one, "0".
    static std::string Names(const CDataList<LogicalBinData>& list)
    {
        std::string s(1, static_cast<char>('0' + (list.m_bValid != 0)));
        for (int i = 0; i < list.GetCount(); ++i)
            s.append(reinterpret_cast<const char*>(list[i].szName), sizeof list[i].szName);
        return s;
    }
    // As Names, but with the whole record of each box.
    static std::string Boxes(const CDataList<MailBoxData>& list)
    {
        std::string s(1, static_cast<char>('0' + (list.m_bValid != 0)));
        for (int i = 0; i < list.GetCount(); ++i)
            s.append(reinterpret_cast<const char*>(&list[i]), sizeof list[i]);
        return s;
    }

    std::wstring Key() const { return m_package.PrinterKey(std::wstring(m_pConfig->GetShortPrinterName())); }
    // Asks for the size first, then for the bytes. A missing value and an empty one both give an
    // empty string, and the final resize drops bytes the second call did not fill.
    std::string StoredValue() const
    {
        DWORD cb = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, Key().c_str(), L"AutoConfig", RRF_RT_ANY, nullptr, nullptr, &cb) != ERROR_SUCCESS)
            return std::string();
        std::string bytes(cb, '\0');
        RegGetValueW(HKEY_CURRENT_USER, Key().c_str(), L"AutoConfig", RRF_RT_ANY, nullptr, cb ? &bytes[0] : nullptr, &cb);
        bytes.resize(cb);
        return bytes;
    }
    void SetStoredValue(const Input& bytes) const
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, Key().c_str(), L"AutoConfig", REG_BINARY, bytes.data(),
                        static_cast<DWORD>(bytes.size()));
    }

    bool m_bCache;
    // Members are destroyed in reverse order, so the package outlives the configurator made from
    // it.
    PackageFixture m_package;
    std::unique_ptr<CConfigurator> m_pConfig;
    // The deleter ends the object through Release(1) instead of delete. A function pointer deleter
    // has to be supplied at initialisation, which is why the empty pointer is spelled out here.
    std::unique_ptr<IDevMode, void (*)(IDevMode*)> m_pDevMode{ nullptr, [](IDevMode* p) { p->Release(1); } };
    CCapability* m_pCapability = nullptr;
    unsigned long long m_nRun = 0;
};

// Success rests on the file's existence, not on its content, so an empty file is a valid input of
// no bytes.
bool ReadInput(const std::wstring& path, Input& input)
{
    std::string bytes = ReadFileBytes(path);
    input.assign(bytes.begin(), bytes.end());
    return FileExists(path);
}

// The files named, a folder standing for the files in it.
void CollectFiles(const std::wstring& path, std::vector<std::wstring>& files)
{
    DWORD dwAttributes = GetFileAttributesW(path.c_str());
    // A path that does not exist is kept as well, so that the main loop names it and reports that
    // it cannot be read.
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        files.push_back(path);
        return;
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        // Skips subfolders, and with them the "." and ".." entries; the search does not descend.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(path + L"\\" + data.cFileName);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

int Usage()
{
    std::printf("usage: fuzz_autoconfig cache|response <file|folder>...\n"
                "       fuzz_autoconfig cache|response --generate <count> [seed]\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return Usage();
    std::wstring kind = argv[1];
    if (kind != L"cache" && kind != L"response")
        return Usage();
    bool bCache = kind == L"cache";
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Both hooks must be in place before the Fuzzer exists: a blob protected without
    // ProtectAndKeep is unknown to the other hook and would be refused on reload.
    g_pfnCryptProtectData = ProtectAndKeep;
    g_pfnCryptUnprotectData = UnprotectWhatWasProtected;
    unsigned long long nInputs = 0, nFailures = 0;
    // Stays 0 in the summary when the inputs come from files.
    unsigned long long nSeed = 0;
    {
        // Lives in a block of its own so that its destructor runs before CoUninitialize.
        Fuzzer fuzzer(bCache);
        if (std::wstring(argv[2]) == L"--generate") {
            if (argc < 4)
                return Usage();
            unsigned long long nCount = std::wcstoull(argv[3], nullptr, 10);
            nSeed = argc > 4 ? std::wcstoull(argv[4], nullptr, 10) : 1;
            std::vector<Input> seeds;
            if (bCache) {
                seeds = fuzzer.CacheSeeds();
            } else {
                for (const std::string& s : ResponseSeeds())
                    seeds.push_back(Input(s.begin(), s.end()));
            }
            Random random(nSeed);
            // A stored value may change from its first byte; a response keeps its declaration.
            size_t nKeep = bCache ? 0 : std::strlen(kDeclaration);
            for (unsigned long long i = 0; i < nCount; ++i) {
                // A fresh copy of a seed each time, so changes do not pile up from input to input.
                Input input = seeds[random.Below(seeds.size())];
                Mutate(input, random, nKeep, !bCache);
                std::printf("input %llu (seed %llu): %zu bytes\n", i + 1, nSeed, input.size());
                // Flushed before the run, since a crash would lose buffered output and with it the
                // name of the input at fault.
                std::fflush(stdout);
                ++nInputs;
                if (!fuzzer.Run(input))
                    ++nFailures;
            }
        } else {
            std::vector<std::wstring> files;
            for (int i = 2; i < argc; ++i)
                CollectFiles(argv[i], files);
            for (const std::wstring& file : files) {
                Input input;
                std::printf("input %s\n", WideToUtf8(file).c_str());
                std::fflush(stdout);
                if (!ReadInput(file, input)) {
                    std::printf("  cannot be read\n");
                    // An unreadable file counts neither as an input nor as a failure.
                    continue;
                }
                ++nInputs;
                if (!fuzzer.Run(input))
                    ++nFailures;
            }
        }
    }
    std::printf("fuzz_autoconfig %s: %llu inputs, seed %llu, %llu failures\n", bCache ? "cache" : "response", nInputs,
                nSeed, nFailures);
    // Only a successful CoInitializeEx may be paired with CoUninitialize.
    if (SUCCEEDED(hr))
        CoUninitialize();
    return nFailures == 0 ? 0 : 1;
}
