// Extracts mutated cabinets (cut short, bytes changed, declared sizes and entry names
// rewritten) made from the test cabinets, and checks what every extraction must keep:
// nothing written outside its folder, and every file it leaves of an entry's full size.
//
//     fuzz_cabinet <seed> <count>     (run under Wine)
#include "entry/FileHelper.h"

#include "EntryTestSupport.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t* const kSeeds[] = { L"tree.cab", L"hostile.cab", L"long.cab", L"self.cab",
                                  L"cut.cab",  L"sized.cab",   L"odd.cab" };

// Reads four bytes, lowest first; the caller makes sure that pos + 3 lies inside the string. The
// casts to uint8_t matter because char may be signed: without them a byte 0x80 would spread ones
// over the higher bits. The bytes 01 80 00 00 give 0x8001.
uint32_t U32(const std::string& b, size_t pos)
{
    return static_cast<uint8_t>(b[pos]) | (static_cast<uint8_t>(b[pos + 1]) << 8) |
           (static_cast<uint8_t>(b[pos + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[pos + 3])) << 24);
}

uint16_t U16(const std::string& b, size_t pos)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[pos]) | (static_cast<uint8_t>(b[pos + 1]) << 8));
}

// An entry record has 16 fixed bytes, then the name up to its zero byte. The offset is kept so
// that Mutate can write into the record it picked.
struct FileRecord
{
    size_t offset;   // of the record in the cabinet
    uint32_t cb;
    std::string name;
};

// The record count comes from the header, which may be mutated, so it is an upper bound: the walk
// also ends at the end of the bytes or at a name without its zero byte. A record at 44 named
// "a.txt" has its zero at 65, so the next one starts at 66.
void AppendRecords(const std::string& cab, size_t pos, std::vector<FileRecord>& records)
{
    unsigned nFiles = U16(cab, 28);
    for (unsigned i = 0; i < nFiles && pos + 16 < cab.size(); ++i) {
        size_t end = cab.find('\0', pos + 16);
        if (end == std::string::npos)
            break;
        records.push_back({ pos, U32(cab, pos), cab.substr(pos + 16, end - pos - 16) });
        pos = end + 1;
    }
}

// The entry records where the header places them, and where they follow the folder
// records (a decompressor may read them from either place), as far as they lie inside
// the bytes.
std::vector<FileRecord> FileRecords(const std::string& cab)
{
    std::vector<FileRecord> records;
    if (cab.size() < 36 || cab.compare(0, 4, "MSCF") != 0)
        return records;
    AppendRecords(cab, U32(cab, 16), records);
    size_t pos = 36;
    unsigned cbFolderReserve = 0;
    if (U16(cab, 30) & 4) {   // reserved areas present
        if (cab.size() < 40)
            return records;
        cbFolderReserve = static_cast<uint8_t>(cab[38]);
        // The reserve sizes take bytes 36 to 39, then the header's reserved area follows. With 20
        // reserved bytes and one folder without a reserve, the records start at 40 + 20 + 8 = 68.
        pos = 40 + U16(cab, 36);
    }
    pos += static_cast<size_t>(U16(cab, 26)) * (8 + cbFolderReserve);
    // When both places agree, the records are listed once.
    if (pos != U32(cab, 16))
        AppendRecords(cab, pos, records);
    return records;
}

void PutU32(std::string& b, size_t pos, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

// Applies one to three random changes to its own copy. The records are read once, before the first
// change, so after a cut their offsets may lie past the end; the cases that use a record therefore
// test its offset against the present size before they write.
std::string Mutate(std::string cab, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); };
    std::vector<FileRecord> records = FileRecords(cab);
    int nMutations = 1 + static_cast<int>(pick(3));
    for (int m = 0; m < nMutations && !cab.empty(); ++m) {
        switch (pick(6)) {
        case 0:   // cut short
            cab.resize(pick(cab.size()));
            break;
        case 1: {   // a declared size
            if (records.empty())
                break;
            const FileRecord& r = records[pick(records.size())];
            static const uint32_t kSizes[] = { 0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 32768, 32769 };
            // Either a fixed size or one from 32 below to 31 above the declared one. The sum
            // wraps: a declared 10 with a pick of 0 becomes 0xFFFFFFEA.
            uint32_t cb = pick(2) ? kSizes[pick(6)] : r.cb + static_cast<uint32_t>(pick(64)) - 32;
            if (r.offset + 4 <= cab.size())
                PutU32(cab, r.offset, cb);
            break;
        }
        case 2: {   // a character of an entry name
            if (records.empty())
                break;
            const FileRecord& r = records[pick(records.size())];
            static const char kChars[] = { '\\', '/', '.', ':', ' ', 'a', '\x80', '\xCE', '\xFF', '*' };
            // The pick may land on the zero byte after the name; the test below skips that, so the
            // name keeps its terminator and its length.
            size_t at = r.offset + 16 + pick(r.name.size() + 1);
            if (at < cab.size() && !r.name.empty() && at < r.offset + 16 + r.name.size())
                cab[at] = kChars[pick(sizeof kChars)];
            break;
        }
        case 3: {   // bytes of the header and records
            size_t limit = cab.size() < 200 ? cab.size() : 200;
            for (int i = 0; i < 4; ++i)
                cab[pick(limit)] = static_cast<char>(rng());
            break;
        }
        case 4:   // bytes anywhere
            for (int i = 0; i < 8; ++i)
                cab[pick(cab.size())] = static_cast<char>(rng());
            break;
        default: {   // attribute and name-encoding bits of an entry
            if (records.empty())
                break;
            const FileRecord& r = records[pick(records.size())];
            if (r.offset + 16 <= cab.size())
                cab[r.offset + 14] = static_cast<char>(rng());
            break;
        }
        }
    }
    return cab;
}

// A failed query gives all ones in 64 bits, which no 32-bit declared size equals, so such a file
// counts as a mismatch.
unsigned long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return ~0ull;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsAscii(const std::wstring& s)
{
    for (wchar_t c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// The path an entry name gives below the folder: either slash separates, and the system
// drops empty components and the dots and spaces that end a component.
std::wstring EntryPath(const std::string& name)
{
    std::wstring path;
    std::wstring component;
    // The added slash closes the last component. The name "../x. /b" gives "x\b": the two dots are
    // trimmed to nothing and dropped, and "x. " loses its dot and space.
    for (wchar_t c : Utf8ToWide(name) + L"/") {
        if (c != L'/' && c != L'\\') {
            component += c;
            continue;
        }
        while (!component.empty() && (component.back() == L'.' || component.back() == L' '))
            component.pop_back();
        if (!component.empty())
            path += (path.empty() ? L"" : L"\\") + component;
        component.clear();
    }
    return path;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        printf("usage: fuzz_cabinet <seed> <count>\n");
        return 2;
    }
    unsigned long seed = wcstoul(argv[1], nullptr, 10);
    unsigned long count = wcstoul(argv[2], nullptr, 10);
    std::vector<std::string> seeds;
    for (const wchar_t* name : kSeeds) {
        std::string bytes = ReadFileBytes(WinPathFromUnix(ZEP_TEST_CABINETS) + L"\\" + name);
        if (bytes.empty()) {
            printf("fuzz_cabinet: missing test cabinet\n");
            return 2;
        }
        seeds.push_back(bytes);
    }
    // One generator picks the seed cabinet and its changes, so case i is repeated by running the
    // same seed from case 0 on.
    std::mt19937 rng(seed);
    TempDir scratch;
    const std::wstring cabPath = scratch.File(L"case.cab");
    const std::wstring dest = scratch.File(L"out\\");
    unsigned long nFailures = 0, nWhole = 0, nRefused = 0;
    for (unsigned long i = 0; i < count; ++i) {
        std::string cab = Mutate(seeds[rng() % seeds.size()], rng);
        WriteFileBytes(cabPath, cab);
        // A case that ends the process leaves its cabinet here.
        WriteFileBytes(L"fuzz_cabinet_current.cab", cab);
        CreateDirectoryW(dest.c_str(), nullptr);
        bool bDone = false;
        {
            // Odd cases take the secure handler, even ones the plain one. The block destroys the
            // handler before the folder is listed and removed.
            std::unique_ptr<FDIHandler> handler(i % 2 ? new FDISecureHandler : new FDIHandler);
            bDone = ExtractCabinet(handler.get(), cabPath.c_str(), dest.c_str());
        }
        // A refused cabinet is no failure in itself; what it left behind is still checked.
        ++(bDone ? nWhole : nRefused);

        std::string failure;
        std::set<std::wstring> all = RelativeFiles(scratch.Path());
        std::set<std::wstring> out = RelativeFiles(dest);
        // The scratch folder may hold the extracted files and the cabinet itself: three files in
        // the output folder mean four in total.
        if (all.size() != out.size() + 1 || all.count(L"case.cab") == 0)
            failure = "a file outside the folder";
        std::vector<FileRecord> records = FileRecords(cab);
        for (const std::wstring& file : out) {
            // EntryPath takes names to be UTF-8 whatever the entry's attribute bits say, so a name
            // beyond ASCII may not compare equal and is passed over.
            if (!IsAscii(file))
                continue;
            unsigned long long cb = FileSize(dest + file);
            bool bMatch = false;
            // A name may occur twice with different sizes, so one fitting record is enough.
            for (const FileRecord& r : records)
                bMatch = bMatch || (EntryPath(r.name) == file && r.cb == cb);
            if (!bMatch && failure.empty())
                failure = "a file of no entry's size: " + WideToUtf8(file);
        }
        if (!failure.empty()) {
            ++nFailures;
            std::string name = "fuzz_cabinet_failure_" + std::to_string(seed) + "_" + std::to_string(i) + ".cab";
            WriteFileBytes(Utf8ToWide(name), cab);
            printf("case %lu: %s (kept as %s)\n", i, failure.c_str(), name.c_str());
        }
        // The next case must start from an empty folder, or files left here would be counted
        // against it.
        RemoveTree(dest);
        DeleteFileW(cabPath.c_str());
    }
    DeleteFileW(L"fuzz_cabinet_current.cab");
    printf("fuzz_cabinet: seed %lu, %lu cases, %lu failures (%lu extracted whole, %lu refused)\n", seed, count,
           nFailures, nWhole, nRefused);
    return nFailures == 0 ? 0 : 1;
}
