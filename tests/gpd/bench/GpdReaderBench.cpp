// Times the GPD reader (construction and Run) on files of growing size and on shapes
// that a slower lookup would make quadratic, and shows that the time per KiB stays flat.
// Each time is the median of several runs less the median for an empty file (the
// spooler's forms are read for every reader).
//
//     bench_gpd_reader                 generated files of 256 KiB to 16 MiB and the shapes
//     bench_gpd_reader <file>          the file repeated 1, 16 and 256 times
//     bench_gpd_reader --dump <file>   the whole result of one run
#include "FakeConfigurator.h"
#include "GpdReaderSupport.h"
#include "TestSupport.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

// Makes a new reader for each run and times its constructor, Run and destructor together. The
// result object is built inside the timed span but freed after it, as run outlives both the inner
// block and the second counter reading.
double RunOnce(const std::wstring& path, FakeConfigurator& owner, int* pnCapabilities)
{
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    GpdRun run;
    {
        CGpdCapabilityReader reader(&owner, path.c_str());
        run.nResult = reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable);
    }
    QueryPerformanceCounter(&t1);
    if (pnCapabilities != nullptr)
        *pnCapabilities = run.aCapabilities.GetSize();
    return TicksToMilliseconds(t1.QuadPart - t0.QuadPart);
}

// Each run overwrites the capability count, so the caller gets that of the last one.
// pnCapabilities may be null.
double MedianTime(const std::wstring& path, FakeConfigurator& owner, int nRuns, int* pnCapabilities)
{
    std::vector<double> times;
    for (int i = 0; i < nRuns; ++i)
        times.push_back(RunOnce(path, owner, pnCapabilities));
    return Median(times);
}

// A block of a typical file, numbered so that its options and papers are new ones.
std::string TypicalBlock(size_t n)
{
    // n makes the OutputBin, InputBin and PaperSize options new in each block, while Staple has
    // 1Staple each time, so the reader also meets an option it has already seen. The page width
    // wraps at 1000: n = 1234 gives 4800 + 234 = 5034.
    std::string k = std::to_string(n);
    return "*Feature: OutputBin\n{\n    *DefaultOption: Bin" + k + "\n    *Option: Bin" + k +
           "\n    {\n        *Name: \"Bin " + k + "\"\n        *Command: CmdSelect { *Cmd: \"<1B>&l" + k +
           "G\" }\n    }\n}\n"
           "*Feature: InputBin\n{\n    *Option: Tray" + k + "\n    {\n        *Name: \"Tray " + k +
           "\"\n        *Constraints: LIST(MediaType.Envelope, PaperSize.A4)\n    }\n}\n"
           "*Feature: PaperSize\n{\n    *Option: P" + k + "\n    {\n        *PageDimensions: PAIR(" +
           std::to_string(4800 + n % 1000) + ", 6600)\n        *switch: Orientation\n        {\n"
           "            *case: PORTRAIT\n            {\n                *PrintableOrigin: PAIR(100, 100)\n"
           "            }\n        }\n    }\n}\n"
           "*Feature: Staple\n{\n    *Option: 1Staple\n    {\n        *Name: \"One\"\n"
           "        *DisabledFeatures: LIST(Duplex)\n    }\n}\n"
           "*% a comment line of the kind the files are full of\n";
}

std::string Generated(size_t nBytes)
{
    std::string text = "*MasterUnits: PAIR(600, 600)\n";
    for (size_t n = 0; text.size() < nBytes; ++n) {
        std::string block = TypicalBlock(n);
        // Stops at the last whole block that fits, so the text does not end inside a feature or
        // pass nBytes.
        if (text.size() + block.size() > nBytes)
            break;
        text += block;
    }
    return text;
}

// Pads with comment lines up to nBytes.
std::string Padded(std::string text, size_t nBytes)
{
    const std::string comment = "*% ............................................................\n";
    // Text that is already long enough comes back as it is; otherwise the result falls short of
    // nBytes by less than one comment line.
    while (text.size() + comment.size() <= nBytes)
        text += comment;
    return text;
}

// The shapes at a scale: 16 gives their full size (4 MiB), 1 a sixteenth.
std::string OptionsOfOneFeature(size_t nScale)
{
    std::string text = "*Feature: OutputBin\n{\n";
    // Multiplying before dividing matters in integers: scale 1 gives 60000 / 16 = 3750 options,
    // where 1 / 16 first would give none.
    for (size_t i = 0; i < 60000 * nScale / 16; ++i)
        text += "*Option: Bin" + std::to_string(i) + "\n{\n*Name: \"Bin " + std::to_string(i) + "\"\n}\n";
    return Padded(text + "}\n", 4 * kMiB * nScale / 16);
}

std::string OneLongLine(size_t nScale)
{
    std::string text = "*Feature: Staple\n{\n*Option: 1Staple\n{\n*Constraints: LIST(";
    // The 64 bytes leave room for the end of the text: the loop can pass nBytes by at most 12
    // bytes and the tail adds 17, so the whole stays below its share of 4 MiB.
    size_t nBytes = 4 * kMiB * nScale / 16 - 64;
    while (text.size() < nBytes)
        text += "PaperSize.A4,";
    return text + "Duplex.NONE)\n}\n}\n";
}

std::string FontNames(size_t nScale)
{
    std::string text;
    for (size_t i = 0; i < 60000 * nScale / 16; ++i)
        text += "*TTFontName: \"Font " + std::to_string(i) + "\"\n";
    return Padded(text, 4 * kMiB * nScale / 16);
}

// One option whose LIST names 60,000 options of another feature.
std::string OneLongRuleList(size_t nScale)
{
    const size_t nOptions = 60000 * nScale / 16;
    std::string text = "*MasterUnits: PAIR(600, 600)\n*Feature: PaperSize\n{\n";
    std::string list = "*Constraints: LIST(";
    // Definitions and references grow in one loop, so each name in the LIST has its PaperSize
    // option earlier in the file.
    for (size_t i = 0; i < nOptions; ++i) {
        text += "*Option: P" + std::to_string(i) + "\n{\n}\n";
        list += "PaperSize.P" + std::to_string(i) + ",";
    }
    // Turns the comma after the last name into the closing bracket. This needs at least one
    // option, or it would overwrite the opening bracket.
    list.back() = ')';
    text += "}\n*Feature: Staple\n{\n*Option: 1Staple\n{\n" + list + "\n}\n}\n";
    return Padded(text, 4 * kMiB * nScale / 16);
}

// 30,000 Quality and 30,000 Resolution options whose keywords match.
std::string QualitiesAndResolutions(size_t nScale)
{
    const size_t nOptions = 30000 * nScale / 16;
    // Both features use the keywords Q0, Q1 and so on, so each Quality option has a Resolution
    // option of the same name before it. Scale 1 gives 1875 of each.
    std::string resolutions = "*Feature: Resolution\n{\n";
    std::string qualities = "*Feature: Quality\n{\n";
    for (size_t i = 0; i < nOptions; ++i) {
        std::string k = std::to_string(i);
        resolutions += "*Option: Q" + k + "\n{\n*DPI: PAIR(" + k + ", 600)\n}\n";
        qualities += "*Option: Q" + k + "\n{\n*Name: \"Quality " + k + "\"\n}\n";
    }
    return Padded(resolutions + "}\n" + qualities + "}\n", 4 * kMiB * nScale / 16);
}

// 100,000 features, each with its default; the options are those of the first ones.
std::string FeaturesWithDefaults(size_t nScale)
{
    const char* const kFeatures[] = { "Staple", "Finisher", "OutputBin", "InputBin", "MediaType" };
    std::string text;
    for (const char* pszFeature : kFeatures) {
        text += std::string("*Feature: ") + pszFeature + "\n{\n";
        for (int k = 0; k < 100; ++k)
            text += "*Option: O" + std::to_string(k) + "\n{\n}\n";
        text += "}\n";
    }
    // i picks feature and default together: i = 7 gives OutputBin with O7. As 5 divides 100, one
    // feature cycles through 20 defaults, Staple through O0, O5 and on to O95, and each of them
    // was defined above.
    for (size_t i = 0; i < 100000 * nScale / 16; ++i)
        text += std::string("*Feature: ") + kFeatures[i % 5] + "\n{\n*DefaultOption: O" + std::to_string(i % 100) +
                "\n}\n";
    return Padded(text, 4 * kMiB * nScale / 16);
}

// ms has the empty file's time already taken off, so it can come out near zero or even negative
// for a small text.
struct Figure
{
    std::string name;
    size_t nBytes;
    double ms;
    int nCapabilities;
};

Figure Measure(const std::string& name, const std::string& text, const std::wstring& path, FakeConfigurator& owner,
               double empty)
{
    WriteFileBytes(path, text);
    // Larger files get fewer runs. The bounds are exclusive: 1 MiB still gets 9 runs, 4 MiB gets 5
    // and 16 MiB gets 3.
    int nRuns = text.size() > 4 * kMiB ? 3 : text.size() > kMiB ? 5 : 9;
    Figure f{ name, text.size(), 0.0, 0 };
    f.ms = MedianTime(path, owner, nRuns, &f.nCapabilities) - empty;
    return f;
}

void Print(const Figure& f)
{
    double usPerKiB = f.ms * 1000.0 / (static_cast<double>(f.nBytes) / kKiB);
    std::printf("  %-38s %9.0f KiB %10.1f ms %9.2f us/KiB  (%d capabilities)\n", f.name.c_str(),
                static_cast<double>(f.nBytes) / kKiB, f.ms, usPerKiB, f.nCapabilities);
}

double PerKiB(const Figure& f)
{
    return f.ms / (static_cast<double>(f.nBytes) / kKiB);
}

// The largest time per KiB over the smallest of a series.
void PrintRatio(const char* pszWhat, const std::vector<Figure>& figures)
{
    // Needs at least one figure. When the text grows 16 times, a linear reader keeps the ratio
    // near 1 while a quadratic one brings it near 16. If the smallest time is not above zero, 0.00
    // is printed in place of a ratio.
    double lo = PerKiB(figures[0]), hi = lo;
    for (const Figure& f : figures) {
        lo = std::min(lo, PerKiB(f));
        hi = std::max(hi, PerKiB(f));
    }
    std::printf("  %s: largest/smallest us/KiB %.2f (linear: under 2)\n", pszWhat, lo > 0 ? hi / lo : 0.0);
}

// Runs the reader once without timing. Its result goes to the last line of the output, not into
// the exit code.
int Dump(const std::wstring& path)
{
    FakeConfigurator owner;
    GpdRun run;
    RunGpdFile(path, &owner, run);
    std::fputs(DumpGpdRun(run).c_str(), stdout);
    std::printf("result %d\n", run.nResult);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--dump")
        return Dump(argv[2]);

    TempDir dir;
    const std::wstring path = dir.File(L"bench.gpd");
    FakeConfigurator owner;
    // The baseline has to be taken now, while the file is empty, because Measure overwrites the
    // file and subtracts this value.
    WriteFileBytes(path, std::string());
    double empty = MedianTime(path, owner, 15, nullptr);
    std::printf("bench_gpd_reader: median times less an empty file's %.2f ms\n", empty);

    std::vector<Figure> series;
    if (argc == 2) {
        std::string file = ReadFileBytes(argv[1]);
        // An empty file ends here too; back() below needs at least one character.
        if (file.empty()) {
            std::fprintf(stderr, "bench_gpd_reader: cannot read %s\n", WideToUtf8(argv[1]).c_str());
            return 1;
        }
        // Without the newline, the last line of one copy would run into the first line of the
        // next.
        if (file.back() != '\n')
            file += '\n';
        std::printf("%s repeated:\n", WideToUtf8(argv[1]).c_str());
        for (int times : { 1, 16, 256 }) {
            std::string text;
            // Adds whole copies only and stops at kMaxGpdFileBytes, so a large file may be
            // repeated fewer times than its label says; the KiB column shows the real size.
            for (int i = 0; i < times && text.size() + file.size() <= kMaxGpdFileBytes; ++i)
                text += file;
            series.push_back(Measure(std::to_string(times) + " times", text, path, owner, empty));
            Print(series.back());
        }
        PrintRatio("the file", series);
        return 0;
    }

    std::printf("generated files:\n");
    // Each size is four times the one before and the last 64 times the first, so a quadratic cost
    // would show as a ratio near 64.
    for (size_t nBytes : { 256 * kKiB, 1 * kMiB, 4 * kMiB, 16 * kMiB }) {
        series.push_back(Measure("typical", Generated(nBytes), path, owner, empty));
        Print(series.back());
    }
    PrintRatio("typical", series);

    const struct
    {
        const char* pszName;
        std::function<std::string(size_t)> make;
    } shapes[] = {
        { "60,000 options of one feature", OptionsOfOneFeature },
        { "one 4 MiB line", OneLongLine },
        { "60,000 *TTFontName: lines", FontNames },
        { "a LIST of 60,000 options", OneLongRuleList },
        { "30,000 Quality, 30,000 Resolution", QualitiesAndResolutions },
        { "100,000 features with defaults", FeaturesWithDefaults },
    };
    std::printf("shapes, at a sixteenth and at 4 MiB:\n");
    for (const auto& shape : shapes) {
        // A new pair for each shape keeps its ratio apart from those of the other shapes.
        std::vector<Figure> pair;
        pair.push_back(Measure(shape.pszName + std::string(" /16"), shape.make(1), path, owner, empty));
        Print(pair.back());
        pair.push_back(Measure(shape.pszName, shape.make(16), path, owner, empty));
        Print(pair.back());
        PrintRatio(shape.pszName, pair);
    }
    return 0;
}
