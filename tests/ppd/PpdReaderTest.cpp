/*
 * Feeds PPD files to CPpdMapper::ReadPpdFile and checks what it leaves in the mapper: the logical
 * lines, the ids and records of the installable blocks, and the trace line written when something
 * is wrong. The tests write their bytes to a temporary folder, start a LogCapture and then read
 * through ReadFile, so the captured log belongs to that read. A table covers line ends, quoted
 * values, queries and blocks; further tests cover unreadable files and the size limit, the quote
 * check by itself, and the cap on records in a block.
 */
#include "ppd/PpdMapper.h"

#include "PpdTestSupport.h"
#include "TestSupport.h"
#include "tests/configurator/ConfiguratorTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

typedef std::vector<std::string> Lines;
// The key is the position of an installable block in the file, counted from 0, and is also the
// index of its id in m_installableIds.
typedef std::map<int, Lines> Blocks;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text. Turning "\n" into "\r\n" would otherwise find
    // the same "\n" again and never end. For the same reason from must not be empty.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// Each call builds a new mapper, so nothing read from an earlier file can show up in the result.
// The caller owns the mapper and judges the read by its members and the log.
std::unique_ptr<CPpdMapper> ReadFile(const std::wstring& path)
{
    std::unique_ptr<CPpdMapper> mapper(new CPpdMapper(nullptr, CString(path.c_str())));
    mapper->ReadPpdFile(CString(path.c_str()));
    return mapper;
}

std::string Text(const std::wstring& w)
{
    return WideToUtf8(w);
}

// Expected for all five lineends.ppd rows: they differ only in how the lines are broken, which
// must not show in the result.
const Lines kLineEnds = { "*PPD-Adobe: \"4.3\"", "*FormatVersion: \"4.3\"", "*ModelName: \"Test Printer\"",
                          "*DefaultDuplex: None" };

struct ReaderCase
{
    const char* pszName;
    const wchar_t* pszFixture;                        // or null: bytes from pfnBytes
    std::function<std::string(std::string)> pfnEdit;  // the fixture's bytes as this case has them
    // A value written over several lines is expected here as one line, with the breaks taken out.
    Lines lines;
    std::vector<int> ids;
    Blocks blocks;
    // Compared from right behind the path, so the text begins with the quote that closes the path.
    std::string trace;   // the end of the reader's one trace line; empty: none
};

// For rows that take the fixture unchanged. The loop calls pfnEdit for every row, and calling an
// empty std::function would throw.
std::string Same(std::string s)
{
    return s;
}

} // namespace

TEST(PpdReader, FilesToLogicalLines)
{
    // Shared by the LF and the CR LF row of values.ppd: the line number stays 9 because CR LF
    // counts as one break.
    const std::string kNotClosed = "': 2 quoted values not closed, the first at line 9";
    // In the block rows, lines holds everything read while blocks holds only the option records.
    // Defaults, *OrderDependency and the translated *de.OptTray2 stay out, and so do the JCL block
    // and blocks outside the group. A block without records still has an id and an empty list, as
    // Finisher does at key 2. A record whose value runs over several lines is kept only up to its
    // opening quote: the 128MB record ends in ': "' there, though lines has the whole value.
    const ReaderCase cases[] = {
        { "LF", L"lineends.ppd", Same, kLineEnds, {}, {}, "" },
        { "CR LF", L"lineends.ppd", [](std::string s) { return Replace(s, "\n", "\r\n"); }, kLineEnds, {}, {}, "" },
        { "CR", L"lineends.ppd", [](std::string s) { return Replace(s, "\n", "\r"); }, kLineEnds, {}, {}, "" },
        { "last line without a break", L"lineends.ppd", [](std::string s) { return s.substr(0, s.size() - 1); },
          kLineEnds, {}, {}, "" },
        { "CR LF, last line without a break", L"lineends.ppd",
          [](std::string s) { return Replace(s.substr(0, s.size() - 1), "\n", "\r\n"); }, kLineEnds, {}, {}, "" },
        { "comments, values, an opener inside a value, values left open", L"values.ppd", Same,
          { "*PPD-Adobe: \"4.3\"", "*PageSize Letter/US Letter: \"<</PageSize [612 792]>>setpagedevice\"",
            "*JCLOpenUI *JCLDensity/Density: PickOne", "*Short: \"one line\"", "*ModelName: \"Inside\"",
            "*PageSize A4/A4: \"<</PageSize [595 842]>> setpagedevice\"" },
          {}, {}, kNotClosed },
        { "the same with CR LF: lines are counted as written", L"values.ppd",
          [](std::string s) { return Replace(s, "\n", "\r\n"); },
          { "*PPD-Adobe: \"4.3\"", "*PageSize Letter/US Letter: \"<</PageSize [612 792]>>setpagedevice\"",
            "*JCLOpenUI *JCLDensity/Density: PickOne", "*Short: \"one line\"", "*ModelName: \"Inside\"",
            "*PageSize A4/A4: \"<</PageSize [595 842]>> setpagedevice\"" },
          {}, {}, kNotClosed },
        { "queries over lines and on one line", L"queries.ppd", Same,
          { "*PPD-Adobe: \"4.3\"", "*PageSize Letter/Letter: \"<</PageSize [612 792]>> setpagedevice\"",
            "*DefaultInputSlot: Tray1", "*LastLine: \"x\"" },
          {}, {}, "" },
        { "installable blocks", L"installable.ppd", Same,
          { "*PPD-Adobe: \"4.3\"", "*OpenUI *Duplex/Duplex: PickOne", "*DefaultDuplex: None",
            "*Duplex None/Off: \"\"", "*CloseUI: *Duplex", "*OpenGroup: InstallableOptions/Options Installed",
            "*OpenUI *OptTray2/Tray 2: Boolean", "*OrderDependency: 10 AnySetup *OptTray2",
            "*DefaultOptTray2: False", "*OptTray2 True/Installed: \"\"", "*OptTray2 False/Not Installed: \"\"",
            "*de.OptTray2 True/Installiert: \"\"", "*CloseUI: *OptTray2", "*OpenUI *OptStacker/Stacker: Boolean",
            "*DefaultOptStacker: False", "*OptStacker True/Installed: \"\"",
            "*OptStacker False/Not Installed: \"\"", "*CloseUI: *OptStacker",
            "*OpenUI *Finisher/Finisher: PickOne", "*DefaultFinisher: None", "*CloseUI: *Finisher",
            "*JCLOpenUI *JCLOptBox/Box: Boolean", "*JCLOptBox True/Yes: \"\"", "*JCLCloseUI: *JCLOptBox",
            "*OpenUI *InstalledMemory/Memory: PickOne", "*InstalledMemory 128MB/128 MB: \"<</X 1>> setpagedevice\"",
            "*InstalledMemory 256MB/256 MB: \"\"", "*CloseGroup: InstallableOptions",
            "*OpenUI *OptTray3/Tray 3: Boolean", "*OptTray3 True/Installed: \"\"", "*CloseUI: *OptTray3" },
          { 176, 0, 22, 103 },
          { { 0, { "*OptTray2 True/Installed: \"\"", "*OptTray2 False/Not Installed: \"\"" } },
            { 1, { "*OptStacker True/Installed: \"\"", "*OptStacker False/Not Installed: \"\"" } },
            { 2, {} },
            { 3, { "*InstalledMemory 128MB/128 MB: \"", "*InstalledMemory 256MB/256 MB: \"\"" } } },
          "" },
        { "blocks closed by the next *OpenUI, by *CloseGroup, left open at the end", L"unclosed-blocks.ppd", Same,
          { "*PPD-Adobe: \"4.3\"", "*OpenGroup: InstallableOptions", "*OpenUI *OptTray2/Tray 2: Boolean",
            "*OptTray2 True/Installed: \"\"", "*OpenUI *OptTray4/Tray 4: Boolean", "*OptTray4 True/Installed: \"\"",
            "*CloseGroup: InstallableOptions", "*OptTray4 False/Not Installed: \"\"",
            "*OpenGroup: InstallableOptions", "*OpenUI *OptMailbox/Mailbox: Boolean",
            "*OptMailbox True/Installed: \"\"" },
          { 176, 178, 138 },
          { { 0, { "*OptTray2 True/Installed: \"\"" } },
            { 1, { "*OptTray4 True/Installed: \"\"" } },
            { 2, { "*OptMailbox True/Installed: \"\"" } } },
          "" },
        { "NUL and high bytes are ordinary bytes", nullptr,
          [](std::string) {
              // The s suffix keeps the length of the literal; built from a plain char pointer, the
              // string would end at the first NUL. *Value runs over a line break, so its two NULs
              // end up side by side, and *End is dropped.
              return "*PPD-Adobe: \"4.3\"\n*ModelName: \"A\0B\xe9\"\n*Value: \"\0\n\0x\"\n*End\n"s;
          },
          { "*PPD-Adobe: \"4.3\"", "*ModelName: \"A\0B\xe9\""s, "*Value: \"\0\0x\""s },
          {}, {}, "" },
        { "a first line that is not a PPD's", nullptr,
          [](std::string) { return std::string("*FormatVersion: \"4.3\"\n*PPD-Adobe: \"4.3\"\n"); },
          { "*FormatVersion: \"4.3\"", "*PPD-Adobe: \"4.3\"" }, {}, {}, "' is not a PPD file" },
        { "empty", nullptr, [](std::string) { return std::string(); }, {}, {}, {}, "': no line" },
        { "only comments", L"comments.ppd", Same, {}, {}, {}, "': no line" },
        { "only blank lines", nullptr, [](std::string) { return std::string("\r\n\n\r"); }, {}, {}, {},
          "': no line" },
    };
    TempDir dir;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string bytes = c.pfnEdit(c.pszFixture != nullptr ? ReadFileBytes(PpdFixture(c.pszFixture)) : "");
        // The comments.ppd row expects no lines, so a fixture that came back empty would pass
        // there unnoticed.
        ASSERT_TRUE(c.pszFixture == nullptr || !bytes.empty());
        std::wstring path = dir.File(L"case.ppd");
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        // One capture for each row, started after the file is written, so the count below sees
        // only this row's trace.
        LogCapture log;
        std::unique_ptr<CPpdMapper> mapper = ReadFile(path);
        EXPECT_EQ(c.lines, mapper->m_lines);
        EXPECT_EQ(c.ids, mapper->m_installableIds);
        EXPECT_EQ(c.blocks, mapper->m_installableLines);
        std::vector<std::wstring> trace = log.Lines();
        // Counts every line that names the mapper, so a second message fails the row even when the
        // expected one is there.
        size_t nReaderLines = std::count_if(trace.begin(), trace.end(), [](const std::wstring& l) {
            return l.find(L"CPpdMapper") != std::wstring::npos;
        });
        if (c.trace.empty()) {
            EXPECT_FALSE(HasLine(trace, L"CPpdMapper")) << Text(log.Text());
        } else {
            EXPECT_EQ(1u, nReaderLines) << Text(log.Text());
            // A file without lines is reported as one that can't be read; the other messages state
            // a finding about a file whose lines were kept. A row with another "can't read" reason
            // needs this condition widened.
            std::wstring prefix = c.trace == "': no line" ? L"CPpdMapper::ReadPpdFile(): can't read '"
                                                           : L"CPpdMapper::ReadPpdFile(): '";
            EXPECT_TRUE(HasLineEndingWith(trace, prefix + path + Utf8ToWide(c.trace))) << Text(log.Text());
        }
    }
}

TEST(PpdReader, FilesThatCannotBeRead)
{
    TempDir dir;
    std::wstring missing = dir.File(L"missing.ppd");
    std::wstring held = dir.File(L"held.ppd");
    ASSERT_TRUE(WriteFileBytes(held, "*PPD-Adobe: \"4.3\"\n"));
    std::wstring big = dir.File(L"big.ppd");
    std::wstring folder = dir.Path().substr(0, dir.Path().size() - 1);

    // 17 MiB of well-formed lines; 16 MiB of them still read.
    std::string line = "*Comment: \"" + std::string(1000, 'x') + "\"\n";
    std::string bytes = "*PPD-Adobe: \"4.3\"\n";
    while (bytes.size() + line.size() <= 16u * 1024 * 1024)
        bytes += line;
    // Fills up to exactly 16 MiB with 904 spaces and a break. The subtraction is unsigned, so at
    // least one byte must be left over; changing the length of line can break that.
    bytes += std::string(16u * 1024 * 1024 - bytes.size() - 1, ' ') + "\n";
    ASSERT_EQ(16u * 1024 * 1024, bytes.size());
    std::wstring edge = dir.File(L"16mib.ppd");
    ASSERT_TRUE(WriteFileBytes(edge, bytes));
    {
        LogCapture log;
        std::unique_ptr<CPpdMapper> mapper = ReadFile(edge);
        // The filler counts too: a line of spaces is kept, while the empty lines in the first test
        // are not.
        EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), mapper->m_lines.size());
        EXPECT_FALSE(HasLine(log.Lines(), L"CPpdMapper")) << Text(log.Text());
    }
    // One more line of exactly 1 MiB takes the file over the limit.
    bytes += std::string(1024 * 1024 - 1, ' ') + "\n";
    ASSERT_TRUE(WriteFileBytes(big, bytes));

    // This handle shares reading and writing, so it does not itself keep a reader out. The read
    // fails only because the reader's own open does not allow for another writer. The handle has
    // to stay open until the loop is done.
    HANDLE hHeld = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    struct
    {
        const char* pszName;
        std::wstring path;
        const wchar_t* pszWhy;   // null: the system's text
    } cases[] = {
        { "missing", missing, nullptr },
        { "folder", folder, nullptr },
        { "held open for writing", held, nullptr },
        { "over 16 MiB", big, L"larger than 16 MiB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        LogCapture log;
        std::unique_ptr<CPpdMapper> mapper = ReadFile(c.path);
        // A failed read leaves all three members empty, with no part of the file kept.
        EXPECT_TRUE(mapper->m_lines.empty());
        EXPECT_TRUE(mapper->m_installableIds.empty());
        EXPECT_TRUE(mapper->m_installableLines.empty());
        std::vector<std::wstring> trace = log.Lines();
        std::wstring prefix = L"CPpdMapper::ReadPpdFile(): can't read '" + c.path + L"': ";
        ASSERT_EQ(1, static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const std::wstring& l) {
                      return l.find(prefix) != std::wstring::npos;
                  }))) << Text(log.Text());
        for (const std::wstring& l : trace) {
            size_t at = l.find(prefix);
            if (at == std::wstring::npos)
                continue;
            std::wstring why = l.substr(at + prefix.size());
            if (c.pszWhy != nullptr) {
                // Compares the whole rest of the line, so nothing may follow the reason.
                EXPECT_EQ(c.pszWhy, why);
            } else {
                // The system's own text, on the same line.
                EXPECT_FALSE(why.empty());
                // Windows message texts usually end in a line break, which would split the trace
                // line.
                EXPECT_EQ(std::wstring::npos, why.find_first_of(L"\r\n"));
                // "no line" is the reason for a file that was read but had nothing in it; a failed
                // read must not look like that.
                EXPECT_NE(L"no line", why);
            }
        }
    }
    CloseHandle(hHeld);
    // Once the writer is gone the file reads.
    EXPECT_EQ(1u, ReadFile(held)->m_lines.size());
}

TEST(PpdReader, OpensQuotedValue)
{
    EXPECT_TRUE(CPpdMapper::OpensQuotedValue("*PageSize A4: \""));
    EXPECT_TRUE(CPpdMapper::OpensQuotedValue("\""));
    EXPECT_FALSE(CPpdMapper::OpensQuotedValue("*PageSize A4: \"\""));
    // Three quotes do not open a value, so the rule is not an odd count: the line has to hold a
    // single quote.
    EXPECT_FALSE(CPpdMapper::OpensQuotedValue("*PageSize A4: \"a\" \"b"));
    EXPECT_FALSE(CPpdMapper::OpensQuotedValue("*PageSize A4: None"));
    // The length is given because the constructor would otherwise stop at the leading NUL.
    EXPECT_TRUE(CPpdMapper::OpensQuotedValue(std::string("\0\"\0", 3)));
}

// 70000 records go into one block, more than a 16-bit count can hold.
TEST(PpdReader, InstallableRecordsKeepToThePackedCount)
{
    std::string bytes = "*PPD-Adobe: \"4.3\"\n*OpenGroup: InstallableOptions\n*OpenUI *OptTray2/Tray 2: PickOne\n";
    for (int i = 0; i < 70000; ++i)
        bytes += "*OptTray2 T" + std::to_string(i) + "/Tray " + std::to_string(i) + ": \"\"\n";
    bytes += "*CloseUI: *OptTray2\n*CloseGroup: InstallableOptions\n";
    TempDir dir;
    std::wstring path = dir.File(L"many.ppd");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    LogCapture log;
    std::unique_ptr<CPpdMapper> mapper = ReadFile(path);
    // The 70000 records plus the five lines around them: the cap does not touch m_lines.
    EXPECT_EQ(70005u, mapper->m_lines.size());
    ASSERT_EQ(1u, mapper->m_installableLines.size());
    const Lines& records = mapper->m_installableLines[0];
    // Stops the test here on a mismatch, since back() on an empty list is undefined.
    ASSERT_EQ(65535u, records.size());
    // The first records are the ones kept: T0 to T65534 make 65535, and the last 4465 are left
    // out.
    EXPECT_EQ("*OptTray2 T65534/Tray 65534: \"\"", records.back());
    // One message for the whole file, not one for each record left out.
    EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"CPpdMapper: '" + path +
                                                        L"': lists are kept to 65535 entries and texts to 32767 "
                                                        L"characters, the rest is left out"))
        << Text(log.Text());
}
