// Deterministic mutations of GPD files through the reader: each input is written to a
// file, read by a new reader and run; the run must end without a crash or an exception,
// with consistent containers that all pack, the same result when the file is read again,
// and within 5 seconds.
//
//     fuzz_gpd_reader [--seed S] [--count N] [--start I] [--seeds <folder>]
//
// Input i is made from the seed S and i alone, so "--start i --count 1" repeats it. The
// seeds are the .gpd files of the folder (default: the tests' fixtures).
#include "FakeConfigurator.h"
#include "FuzzRandom.h"
#include "GpdReaderSupport.h"
#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr double kMaxMilliseconds = 5000.0;
// Bounds the target length drawn for a made line or a lengthened value. The loops in MadeLine add
// whole words, so a line can end a little past it.
constexpr size_t kMaxLine = 1024 * 1024;
// Mutate cuts the text back to this size after each step. Inside a step the text may be longer for
// a moment.
constexpr size_t kMaxInput = 6 * 1024 * 1024;

// Kept as globals because OnCrash receives nothing but the exception and still has to print which
// input to repeat. g_input is set before an input is made, so a crash while mutating is reported
// under the right number too.
uint64_t g_seed = 1;
uint64_t g_input = 0;

// Keywords the parser looks for, and the ones it does not.
const char* const kKeywords[] = {
    "*Feature: ", "*Option: ", "*Name: \"", "*DefaultOption: ", "*Constraints: LIST(",
    "*InvalidCombination: LIST(", "*DisabledFeatures: LIST(", "*TTFontName: \"", "*Include: \"",
    "*case: PORTRAIT", "*switch: Orientation", "*Command: CmdSelect", "*rcNameID: =X",
};
const char* const kPairKeywords[] = {
    "*PrintableOrigin: PAIR(", "*PageDimensions: PAIR(", "*MasterUnits: PAIR(", "*MinSize: PAIR(",
    "*MaxSize: PAIR(", "*DPI: PAIR(",
};
const char* const kPunctuation[] = {
    "*%", "{", "}", "{ }", "}}", "LIST(", "PAIR(", ")", ",", ".", "\"", "*", "+", ":", " ", "\t", "\r", "\r\n",
    "\n", "\x1A", "\xE4", "\xFF",
};
// Feature and option keywords of the reader's tables, and a few that are not.
const char* const kNames[] = {
    "InputBin", "MediaType", "PaperSize", "OptTray2", "OptTray3", "OptTray4", "OptTray6", "Duplex",
    "ReverseDuplex", "Resolution", "Quality", "ColorMode", "RGBColor", "RegionColor", "VRDUserDefinedColor",
    "VRDCustomPaper", "VRDPaperSizeLEF", "CUSTOMSIZE", "Finisher", "Staple", "OutputBin", "Memory", "Layout",
    "FrontCoverType", "FrontCoverOption", "BackCoverOption", "OptMailbox", "GlossyPrinting", "Punch",
    "Auto", "Envelope", "False", "True", "None", "NONE", "VERTICAL", "PRINTERDEFAULT", "LETTER", "A4", "B_PLUS",
    "MPFinisher", "LayoutBooklet", "128MB", "Mono", "24bpp", "inputbin", "X",
};
const char* const kNumbers[] = { "2147483647", "-2147483648", "2147483648", "-2147483649", "0", "-1", "1",
                                 "600", "1200", "65535", "65536", "99999999999999999999" };

// The array length N is deduced, so a word can be added to a table without touching a count. A
// longer table changes what the same draws select, however, so a given seed and input number may
// then yield another text.
template <size_t N>
std::string Pick(CRandom& rng, const char* const (&words)[N])
{
    return words[rng.Below(N)];
}

std::string Word(CRandom& rng)
{
    switch (rng.Below(6)) {
    case 0:
        return Pick(rng, kKeywords);
    case 1:
        return Pick(rng, kPairKeywords);
    case 2:
        return Pick(rng, kPunctuation);
    case 3:
        return Pick(rng, kNumbers);
    // std::string(1, '\0') holds one byte. A string built from the literal "\0" would be empty,
    // and nothing would be inserted.
    case 4:
        // Now and then a NUL byte, which keeps the whole file from being read.
        return rng.OneIn(16) ? std::string(1, '\0') : Pick(rng, kPunctuation);
    default:
        return Pick(rng, kNames);
    }
}

// A line the reader has to take apart: a keyword with values, a long list, a long run.
std::string MadeLine(CRandom& rng)
{
    std::string line;
    switch (rng.Below(6)) {
    case 0:
        line = Pick(rng, kKeywords) + Pick(rng, kNames) + "." + Word(rng);
        break;
    case 1:
        // Both numbers come from the edge values, for example "*DPI: PAIR(2147483648, -1)", whose
        // first number is one more than a signed 32-bit integer holds.
        line = Pick(rng, kPairKeywords) + Pick(rng, kNumbers) + ", " + Pick(rng, kNumbers) + ")";
        break;
    case 2: {
        // A list of up to 1 MiB.
        size_t nTarget = rng.OneIn(4) ? rng.Below(kMaxLine) : rng.Below(4096);
        line = rng.OneIn(2) ? "*Constraints: LIST(" : "*InvalidCombination: LIST(";
        // Entries are added whole, so the list can pass its target by part of one entry, and a
        // comma is left before the closing parenthesis. A target of 19 or less gives
        // "*Constraints: LIST()", as the opening text alone is that long.
        while (line.size() < nTarget)
            line += Pick(rng, kNames) + "." + Word(rng) + ",";
        line += ")";
        break;
    }
    case 3: {
        // One character or word repeated, up to 1 MiB.
        size_t nTarget = rng.OneIn(8) ? rng.Below(kMaxLine) : rng.Below(600);
        // The single character may be any byte value, NUL included.
        std::string unit = rng.OneIn(2) ? std::string(1, static_cast<char>(rng.Below(256))) : Word(rng);
        line = Word(rng);
        // An empty unit would never lengthen the line, so the second condition keeps the loop from
        // running forever if a table ever gains an empty word.
        while (line.size() < nTarget && !unit.empty())
            line += unit;
        break;
    }
    case 4:
        // The braces and quotes are balanced here, but Word may itself supply a quote or a brace
        // and upset them.
        line = "*Option: " + Pick(rng, kNames) + "\n{\n*Name: \"" + Word(rng) + "\"\n}";
        break;
    default:
        // The block is left open on purpose of the text itself: no closing brace is added, so the
        // lines that follow in the file stand inside it.
        line = "*Feature: " + Pick(rng, kNames) + "\n{\n*DefaultOption: " + Pick(rng, kNames) + "\n";
        break;
    }
    return line;
}

// Start of the line holding pos, and the start of the next one.
void LineAround(const std::string& text, size_t pos, size_t& first, size_t& next)
{
    // The search starts before pos so that a newline at pos counts as the end of its own line. In
    // "ab\ncd", pos 2 gives first 0 and next 3, while pos 3 gives first 3 and next 5.
    first = text.rfind('\n', pos == 0 ? 0 : pos - 1);
    // For pos 0 the result must be 0 even when the text begins with a newline, which the search
    // would find at 0 and turn into 1, a start behind pos.
    first = first == std::string::npos || pos == 0 ? 0 : first + 1;
    next = text.find('\n', pos);
    // A last line without a newline ends at the end of the text. With pos at the end, just after a
    // newline, first and next are equal and the line is empty.
    next = next == std::string::npos ? text.size() : next + 1;
}

// Applies one to eight edits in place, each working on what the earlier ones left. The order and
// number of draws from rng are part of what defines an input, so adding or moving a draw changes
// the texts that existing input numbers stand for. The seeds must not be empty, which wmain checks
// before the first call.
void Mutate(CRandom& rng, std::string& text, const std::vector<std::string>& seeds)
{
    size_t nSteps = 1 + rng.Below(8);
    for (size_t step = 0; step < nSteps; ++step) {
        // The added 1 lets pos be the end of the text, so insertions can append, and gives an
        // empty text the one valid position 0.
        size_t pos = rng.Below(text.size() + 1);
        switch (rng.Below(12)) {
        case 0:   // flipped bits
            // An empty text has no byte to choose. Otherwise one bit changes: '{' (0x7B) with bit
            // 1 flipped becomes 'y' (0x79).
            if (!text.empty())
                text[rng.Below(text.size())] ^= static_cast<char>(1u << rng.Below(8));
            break;
        case 1: {   // inserted bytes
            size_t n = 1 + rng.Below(16);
            for (size_t k = 0; k < n; ++k)
                text.insert(text.begin() + static_cast<long>(pos), static_cast<char>(rng.Below(256)));
            break;
        }
        case 2: {   // a cut
            // The length is limited to what lies behind pos and may be 0, which cuts nothing. Most
            // cuts stay within 64 bytes so that the rest of the file keeps its structure.
            size_t n = rng.Below(std::min<size_t>(text.size() - pos, rng.OneIn(4) ? 65536 : 64) + 1);
            text.erase(pos, n);
            break;
        }
        case 3: {   // a range repeated
            size_t n = rng.Below(std::min<size_t>(text.size() - pos, 4096) + 1);
            // The range is copied out first because inserting at pos moves the original. At most
            // 200 copies of 4096 bytes are added, 819,200 bytes in all.
            std::string range = text.substr(pos, n);
            size_t times = 1 + rng.Below(rng.OneIn(8) ? 200 : 4);
            for (size_t k = 0; k < times && text.size() + range.size() < kMaxInput; ++k)
                text.insert(pos, range);
            break;
        }
        case 4: {   // spliced from another seed
            // The piece comes from the unchanged seed, which may be the same one this text started
            // from.
            const std::string& other = seeds[rng.Below(seeds.size())];
            size_t from = rng.Below(other.size() + 1);
            size_t n = rng.Below(std::min<size_t>(other.size() - from, 8192) + 1);
            text.insert(pos, other.substr(from, n));
            break;
        }
        case 5:   // a keyword, brace or value word
            text.insert(pos, Word(rng));
            break;
        case 6: {   // a made line
            size_t first, next;
            LineAround(text, pos, first, next);
            // Inserting at the start of a line, with a newline added, leaves the line that was
            // there whole.
            text.insert(first, MadeLine(rng) + "\n");
            break;
        }
        case 7: {   // a line removed or repeated
            size_t first, next;
            LineAround(text, pos, first, next);
            std::string line = text.substr(first, next - first);
            // Repeats are usually one to three, but in rare cases up to 5000. The size is tested
            // before each insertion, so the last copy may pass the limit and is cut off below. A
            // last line without a newline runs together with its copies.
            if (rng.OneIn(2))
                text.erase(first, next - first);
            else
                for (size_t k = 1 + rng.Below(rng.OneIn(16) ? 5000 : 3); k > 0 && text.size() < kMaxInput; --k)
                    text.insert(next, line);
            break;
        }
        case 8: {   // a number at its edge in place of a digit run
            // If pos falls inside a number, only the digits from there on are replaced: "600" hit
            // at its second digit can become "62147483647". A minus sign in front is not a digit
            // and stays, so "-5" can become "--1".
            size_t digit = text.find_first_of("0123456789", pos);
            if (digit != std::string::npos) {
                size_t end = text.find_first_not_of("0123456789", digit);
                text.replace(digit, (end == std::string::npos ? text.size() : end) - digit,
                             kNumbers[rng.Below(std::size(kNumbers))]);
            }
            break;
        }
        case 9: {   // NUL, CR or 0x1A
            // NUL has one place in eight because it stops the file from being read at all, and
            // then the parser is not exercised. sizeof gives the number of entries since each is
            // one byte and there is no terminator.
            const char special[] = { '\0', '\r', '\x1A', '\r', '\x1A', '\r', '\x1A', '\r' };
            text.insert(text.begin() + static_cast<long>(pos), special[rng.Below(sizeof(special))]);
            break;
        }
        case 10: {   // a value lengthened about its limits, or up to 1 MiB
            size_t at = text.find_first_of(":\"(,", pos);
            if (at == std::string::npos)
                break;
            // The run goes in front of the existing value, so the lengths add up: 254 letters
            // before a value of 3 characters make 257.
            const size_t lengths[] = { 254, 255, 256, 32767, 32768, 65536 };
            size_t n = rng.OneIn(8) ? rng.Below(kMaxLine) : lengths[rng.Below(std::size(lengths))];
            text.insert(at + 1, std::string(n, static_cast<char>('a' + rng.Below(26))));
            break;
        }
        default:   // truncation, now and then
            // pos is never beyond the end, so resize only shortens. It may leave an empty text,
            // which the later steps have to cope with.
            if (rng.OneIn(4))
                text.resize(pos);
            else
                text.insert(pos, Pick(rng, kNames));
            break;
        }
        // The limit is applied after every step, not once at the end, because eight steps could
        // otherwise each add close to 1 MiB or more.
        if (text.size() > kMaxInput)
            text.resize(kMaxInput);
    }
}

// Returns an empty list when the folder is missing or holds no match; wmain then stops with exit
// code 2. Which seed an input starts from depends on its index here, so adding, removing or
// renaming a file changes what input numbers produce.
std::vector<std::string> ReadSeeds(const std::wstring& folder)
{
    std::vector<std::string> seeds;
    WIN32_FIND_DATAW data;
    std::wstring pattern = folder + L"\\*.gpd";
    HANDLE hFind = FindFirstFileW(pattern.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return seeds;
    std::vector<std::wstring> names;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(data.cFileName);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    // The order of the files, and so every input, does not depend on the folder's listing.
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names)
        seeds.push_back(ReadFileBytes(folder + L"\\" + name));
    return seeds;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pInfo)
{
    std::fprintf(stdout, "fuzz_gpd_reader: CRASH 0x%08lx at input %llu (seed %llu): repeat with --seed %llu --start %llu --count 1\n",
                 pInfo->ExceptionRecord->ExceptionCode, static_cast<unsigned long long>(g_input),
                 static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_seed),
                 static_cast<unsigned long long>(g_input));
    // ExitProcess does not do the C runtime's normal exit work, so buffered text could be lost
    // without this flush. Exit code 3 tells a crash from failed inputs (1) and bad arguments (2).
    std::fflush(stdout);
    ExitProcess(3);
}

double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return TicksToMilliseconds(t.QuadPart);
}

// One reading of the file: the run's text form, or what went wrong.
bool ReadOnce(const std::wstring& path, FakeConfigurator& owner, std::string& dump, bool& bRead, double& ms,
              std::string& problem)
{
    // The time covers building the reader, the run and the reader's destruction at the end of the
    // try block, but not the checks and the dump. After an exception ms keeps the caller's value.
    double t0 = Now();
    GpdRun run;
    try {
        CGpdCapabilityReader reader(&owner, path.c_str());
        // Copied out before Run, so the caller can still count the file as read if Run throws.
        bRead = reader.m_bRead;
        run.nResult = reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable);
    } catch (const std::exception& e) {
        problem = std::string("exception: ") + e.what();
        return false;
    } catch (...) {
        problem = "exception";
        return false;
    }
    ms = Now() - t0;
    if (run.nResult != 0 && run.nResult != 1) {
        problem = "result " + std::to_string(run.nResult);
        return false;
    }
    if (!bRead && (run.nResult != 0 || run.aCapabilities.GetSize() != 0 || run.aInstallable.GetSize() != 0)) {
        problem = "a file not read gave results";
        return false;
    }
    // An empty string means the containers are consistent. The dump is made only after this check
    // has passed.
    problem = CheckGpdRun(run);
    if (!problem.empty())
        return false;
    // Text form, result and packed form are joined so that one string comparison in wmain covers
    // all three.
    dump = DumpGpdRun(run) + "result " + std::to_string(run.nResult) + "\n" + PackedRun(run);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    uint64_t nCount = 1000, nStart = 0;
    std::wstring seedFolder = SourcePath(L"tests\\gpd\\fixtures");
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--seed")
            g_seed = _wcstoui64(argv[i + 1], nullptr, 10);
        else if (option == L"--count")
            nCount = _wcstoui64(argv[i + 1], nullptr, 10);
        else if (option == L"--start")
            nStart = _wcstoui64(argv[i + 1], nullptr, 10);
        else if (option == L"--seeds")
            seedFolder = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: fuzz_gpd_reader [--seed S] [--count N] [--start I] [--seeds <folder>]\n");
            return 2;
        }
    }
    std::vector<std::string> seeds = ReadSeeds(seedFolder);
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_gpd_reader: no .gpd seeds in %s\n", WideToUtf8(seedFolder).c_str());
        return 2;
    }
    SetUnhandledExceptionFilter(OnCrash);

    TempDir dir;
    const std::wstring path = dir.File(L"input.gpd");
    FakeConfigurator owner;
    // nSlowest starts at the first input, so the summary names a valid one even if no time above
    // zero was measured.
    uint64_t nRead = 0, nRefused = 0, nFailures = 0, nSlowest = nStart;
    double slowest = 0.0;
    for (uint64_t i = nStart; i < nStart + nCount; ++i) {
        g_input = i;
        // A new generator for each input keeps it independent of the inputs before it, which is
        // what lets --start skip ahead. The multiplications wrap at 64 bits, and i + 1 keeps the
        // second product from being zero for input 0.
        CRandom rng(g_seed * 0x100000001B3ull ^ (i + 1) * 0x9E3779B97F4A7C15ull);
        // A copy, since Mutate edits in place and the seeds must stay unchanged for later inputs
        // and splices.
        std::string text = seeds[rng.Below(seeds.size())];
        Mutate(rng, text, seeds);
        // An input that could not be written counts as a failure, so a run that tested nothing
        // does not end with exit code 0. It is counted neither as read nor as refused.
        if (!WriteFileBytes(path, text)) {
            std::fprintf(stdout, "input %llu: cannot write the file\n", static_cast<unsigned long long>(i));
            ++nFailures;
            continue;
        }
        std::string first, second, problem;
        bool bRead = false;
        double ms = 0.0, ms2 = 0.0;
        bool ok = ReadOnce(path, owner, first, bRead, ms, problem);
        if (ok) {
            bool bRead2 = false;
            // The same path and owner are used with a new reader, so a difference points to state
            // outside the reader object or to values that were never set.
            ok = ReadOnce(path, owner, second, bRead2, ms2, problem);
            if (ok && first != second) {
                ok = false;
                problem = "a second reading gave another result";
            }
        }
        if (ok && std::max(ms, ms2) > kMaxMilliseconds) {
            ok = false;
            problem = "slower than 5 s";
        }
        // Failed inputs take part too, so the slowest one is named even when it is the one that
        // broke the time limit.
        if (std::max(ms, ms2) > slowest) {
            slowest = std::max(ms, ms2);
            nSlowest = i;
        }
        (bRead ? nRead : nRefused)++;
        if (!ok) {
            ++nFailures;
            std::fprintf(stdout, "input %llu (%zu bytes): %s\n", static_cast<unsigned long long>(i), text.size(),
                         problem.c_str());
        }
    }
    std::fprintf(stdout,
                 "fuzz_gpd_reader: seed %llu, inputs %llu (from %llu), read %llu, refused %llu, failures %llu, "
                 "slowest %.1f ms (input %llu)\n",
                 static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(nCount),
                 static_cast<unsigned long long>(nStart), static_cast<unsigned long long>(nRead),
                 static_cast<unsigned long long>(nRefused), static_cast<unsigned long long>(nFailures), slowest,
                 static_cast<unsigned long long>(nSlowest));
    return nFailures == 0 ? 0 : 1;
}
