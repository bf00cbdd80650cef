#include "foundation/Trace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

DWORD g_fakeTicks = 0;
DWORD WINAPI FakeTicks()
{
    return g_fakeTicks;
}

struct FakeClock
{
    FakeClock() { g_pfnTickCount = FakeTicks; }
    ~FakeClock() { g_pfnTickCount = GetTickCount; }
};

std::wstring Header()
{
    return L"\\[Thread: \\d{4,}  Time: \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\]  ";
}

bool Matches(const std::wstring& text, const std::wstring& pattern)
{
    return std::regex_match(text, std::wregex(pattern));
}

} // namespace

TEST(Trace, LineForms)
{
    LogCapture cap;
    LogMessage(L"plain %s %d", L"text", 7);
    LogTrace(L"=== Function ", L"CConfigurator::SetPrinterName", L"name = %s", L"P1");
    LogLine(L"continued %s", L"line");
    auto lines = cap.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(Matches(lines[0], Header() + L"plain text 7")) << WideToUtf8(lines[0]);
    EXPECT_TRUE(Matches(lines[1], Header() + L"=== Function CConfigurator::SetPrinterName : name = P1"))
        << WideToUtf8(lines[1]);
    EXPECT_EQ(L"continued line", lines[2]);
}

TEST(Trace, HeaderPadsThreadAndMilliseconds)
{
    // The header is the system's own numbers in fixed widths: the thread id at least
    // four digits and the milliseconds three.
    LogCapture cap;
    SYSTEMTIME before;
    GetSystemTime(&before);
    LogMessage(L"x");
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    wchar_t expect[64];
    swprintf(expect, 64, L"[Thread: %.4lu  Time: ", GetCurrentThreadId());
    EXPECT_EQ(0u, lines[0].find(expect));
    CString probe;
    probe.Format(L"[Thread: %.4d", 12);
    EXPECT_EQ(CString(L"[Thread: 0012"), probe);
    probe.Format(L"%.2d:%.2d:%.2d:%.3d", 9, 5, 3, 7);
    EXPECT_EQ(CString(L"09:05:03:007"), probe);
}

TEST(Trace, LoggerEnterAndLeaveWithElapsedTime)
{
    struct Case
    {
        DWORD start, end;
        const wchar_t* text;
    };
    const Case cases[] = {
        { 1000, 1005, L"leave after 0.005 sec." },
        { 5000, 66234, L"leave after 61.234 sec." },
        // The tick counter wraps between entry and exit.
        { 0xFFFFFF00u, 0x000000F4u, L"leave after 0.500 sec." },
    };
    FakeClock clock;
    for (const Case& c : cases) {
        LogCapture cap;
        {
            g_fakeTicks = c.start;
            Logger scope(L"void __cdecl CAppCorePlugin::AddRef(void)", true);
            g_fakeTicks = c.end;
        }
        auto lines = cap.Lines();
        ASSERT_EQ(3u, lines.size());
        EXPECT_TRUE(Matches(lines[0], Header() + L"<<< Function void __cdecl CAppCorePlugin::AddRef\\(void\\) : enter"));
        EXPECT_TRUE(Matches(lines[1], Header() + L">>> Function void __cdecl CAppCorePlugin::AddRef\\(void\\) : " + c.text))
            << WideToUtf8(lines[1]);
        EXPECT_EQ(L"", lines[2]);   // the leave text carries its own line end
    }
}

TEST(Trace, UntimedLoggerLeaves)
{
    LogCapture cap;
    {
        Logger scope(L"f", false);
    }
    auto lines = cap.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(Matches(lines[1], Header() + L">>> Function f : leave"));
}

TEST(Trace, LastErrorWithoutSystemText)
{
    LogCapture cap;
    SetLastError(0x2BADF00D);
    LogLastError();
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Matches(lines[0], Header() + L"Last error code: 732819469")) << WideToUtf8(lines[0]);
}

TEST(Trace, LastErrorWithSystemText)
{
    LogCapture cap;
    SetLastError(ERROR_FILE_NOT_FOUND);
    LogLastError();
    std::wstring text = cap.Text();
    EXPECT_EQ(std::wstring::npos, text.find(L"Last error code"));
    EXPECT_NE(std::wstring::npos, text.find(L"not found")) << WideToUtf8(text);
}

TEST(Trace, SystemTextWithPercentIsWrittenUnchanged)
{
    // ERROR_MR_MID_NOT_FOUND's text is "The system cannot find message text for message
    // number 0x%1 ...": inserts stay as they stand and the text is not a format.
    LogCapture cap;
    LogErrorCode(ERROR_MR_MID_NOT_FOUND);
    std::wstring text = cap.Text();
    if (text.find(L"Last error code") == std::wstring::npos) {
        EXPECT_NE(std::wstring::npos, text.find(L"%1")) << WideToUtf8(text);
    }
    // A message text with a percent sign passed as data is never expanded.
    LogMessage(L"%s", L"100%s done %d");
    EXPECT_NE(std::wstring::npos, cap.Text().find(L"100%s done %d"));
}

TEST(Trace, LongMessageIsCutNotOverflowed)
{
    LogCapture cap;
    std::wstring big(5000, L'y');
    LogMessage(L"%s", big.c_str());
    auto lines = cap.Lines();
    ASSERT_EQ(1u, lines.size());
    size_t ys = lines[0].size() - lines[0].find(L'y');
    EXPECT_EQ(static_cast<size_t>(kLogMessageChars - 1), ys);
}

TEST(Trace, NothingWrittenWithSwitchesOff)
{
    LogCloseFile();
    g_bDebugOutput = false;
    LogMessage(L"nowhere %d", 1);   // must not crash or write anything
    EXPECT_FALSE(LogIsFileOpen());
}

TEST(Trace, FileIsWideTextWithByteOrderMark)
{
    TempDir dir;
    std::wstring file = dir.File(L"ui.log");
    ASSERT_TRUE(LogOpenFile(file.c_str()));
    LogLine(L"\x00e9t\x00e9");
    LogCloseFile();
    std::string bytes = ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ('\xFF', bytes[0]);
    EXPECT_EQ('\xFE', bytes[1]);
    EXPECT_EQ(std::string("\xFF\xFE\xE9\x00t\x00\xE9\x00\r\x00\n\x00", 12), bytes);
}

// The first open in the process makes the file anew; a later open of the same file (a
// configurator made after another was destroyed) appends, with no second mark.
TEST(Trace, TheFileIsCreatedOncePerProcessAndAppendedToAfterwards)
{
    TempDir dir;
    std::wstring file = dir.File(L"ui.log");
    ASSERT_TRUE(WriteFileBytes(file, std::string("\xFF\xFEo\x00l\x00d\x00\r\x00\n\x00", 12)));
    ASSERT_TRUE(LogOpenFile(file.c_str()));
    LogLine(L"first");
    LogCloseFile();
    ASSERT_TRUE(LogOpenFile(file.c_str()));
    LogLine(L"second");
    LogCloseFile();
    // Another spelling of the same file.
    std::wstring upper = file;
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    ASSERT_TRUE(LogOpenFile(upper.c_str()));
    LogLine(L"third");
    LogCloseFile();
    EXPECT_EQ(std::string("\xFF\xFE"
                          "f\0i\0r\0s\0t\0\r\0\n\0"
                          "s\0e\0c\0o\0n\0d\0\r\0\n\0"
                          "t\0h\0i\0r\0d\0\r\0\n\0",
                          2 + 2 * (7 + 8 + 7)),
              ReadFileBytes(file));
}

TEST(Trace, ConcurrentWritersKeepLinesWhole)
{
    LogCapture cap;
    auto worker = [](LPVOID) -> DWORD {
        for (int i = 0; i < 200; ++i)
            LogLine(L"%s", L"abcdefghijklmnopqrstuvwxyz0123456789");
        return 0;
    };
    HANDLE h[4];
    for (auto& t : h)
        t = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    WaitForMultipleObjects(4, h, TRUE, INFINITE);
    for (auto& t : h)
        CloseHandle(t);
    auto lines = cap.Lines();
    ASSERT_EQ(800u, lines.size());
    for (auto& l : lines)
        ASSERT_EQ(L"abcdefghijklmnopqrstuvwxyz0123456789", l);
}

TEST(Trace, HeaderOfAWrittenLineCarriesThreadAndTime)
{
    // On a line actually written: the calling thread's id, padded to four digits, and
    // the UTC time with milliseconds padded to three. A thread with an id below 1000
    // and a time early in its second show the padding.
    struct Seen
    {
        DWORD dwThread = 0;
        SYSTEMTIME before = {}, after = {};
        std::wstring line;
    } seen;
    auto body = [](LPVOID p) -> DWORD {
        Seen& s = *static_cast<Seen*>(p);
        s.dwThread = GetCurrentThreadId();
        // Wait for a moment early in a second, so that the milliseconds are below 100.
        for (int i = 0; i < 2000; ++i) {
            GetSystemTime(&s.before);
            if (s.before.wMilliseconds < 40)
                break;
            Sleep(1);
        }
        LogCapture cap;
        LogMessage(L"x");
        GetSystemTime(&s.after);
        auto lines = cap.Lines();
        if (lines.size() == 1)
            s.line = lines[0];
        return 0;
    };
    HANDLE h = CreateThread(nullptr, 0, body, &seen, 0, nullptr);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);

    std::wsmatch m;
    ASSERT_TRUE(std::regex_match(seen.line, m,
                                 std::wregex(L"\\[Thread: (\\d+)  Time: (\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d\\d)\\]  x")))
        << WideToUtf8(seen.line);
    std::wstring thread = m[1];
    EXPECT_EQ(seen.dwThread, std::stoul(thread));
    EXPECT_EQ(std::max<size_t>(4, std::to_wstring(seen.dwThread).size()), thread.size());
    if (seen.dwThread < 1000) {
        EXPECT_EQ(L'0', thread[0]);
    }
    int ms = std::stoi(m[5]);
    // The line's time lies between the two readings around the write (UTC, not local).
    auto msOfDay = [](int h, int mi, int s, int milli) { return ((h * 60 + mi) * 60 + s) * 1000 + milli; };
    int lineTime = msOfDay(std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), ms);
    int before = msOfDay(seen.before.wHour, seen.before.wMinute, seen.before.wSecond, seen.before.wMilliseconds);
    int after = msOfDay(seen.after.wHour, seen.after.wMinute, seen.after.wSecond, seen.after.wMilliseconds);
    if (after >= before) {   // not across midnight
        EXPECT_GE(lineTime, before);
        EXPECT_LE(lineTime, after);
    }
    if (seen.before.wMilliseconds < 40 && after - before < 50) {
        EXPECT_EQ(L'0', std::wstring(m[5])[0]) << WideToUtf8(seen.line);
    }
}

TEST(Trace, ConfiguratorsOpeningTheLogAtOnceOpenItOnce)
{
    // Configurators preparing on several threads open the log at the same moment while
    // others write: one stream is opened, and closing it leaves no handle on the file.
    TempDir dir;
    LogCloseFile();
    std::wstring file = dir.File(L"once.log");
    struct Shared
    {
        HANDLE hGo;
        const wchar_t* path;
    };
    for (int round = 0; round < 100; ++round) {
        Shared shared = { CreateEventW(nullptr, TRUE, FALSE, nullptr), file.c_str() };
        auto opener = [](LPVOID p) -> DWORD {
            Shared& s = *static_cast<Shared*>(p);
            WaitForSingleObject(s.hGo, INFINITE);
            LogOpenFile(s.path);
            LogLine(L"%s", L"opened");
            return 0;
        };
        HANDLE threads[8];
        for (auto& t : threads)
            t = CreateThread(nullptr, 0, opener, &shared, 0, nullptr);
        Sleep(1);
        SetEvent(shared.hGo);
        WaitForMultipleObjects(8, threads, TRUE, INFINITE);
        for (auto& t : threads)
            CloseHandle(t);
        CloseHandle(shared.hGo);
        EXPECT_TRUE(LogIsFileOpen());
        LogCloseFile();
        // No second stream was left open on the file.
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << "round " << round << ": the file is still open";
        CloseHandle(h);
        std::string bytes = ReadFileBytes(file);
        std::string line("o\0p\0e\0n\0e\0d\0\r\0\n\0", 16);
        ASSERT_EQ(2u + 8u * line.size(), bytes.size()) << "round " << round;
        DeleteFileW(file.c_str());
    }
}
