// Replacing a kept file: the new content in whole or the old file as it was, never a
// cut or empty file, and no temporary file left behind.
#include "foundation/FileReplace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// Folder must already end in a separator, since "*" is appended to it directly. Folders count as
// well as files, and the set makes a comparison independent of the order in which the system lists
// the names.
std::set<std::wstring> FolderNames(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    // A search that can't start gives an empty set, the same answer as for a folder with nothing
    // in it.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L".."))
            names.insert(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// The system's text of an error, as the trace writes it.
std::wstring SystemText(DWORD dwError)
{
    // With ALLOCATE_BUFFER the system stores the address of its own buffer through the pointer
    // argument, hence the cast below. If the call fails, p stays null, and the text becomes empty.
    wchar_t* p = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&p), 0, nullptr);
    std::wstring text = p != nullptr ? p : L"";
    LocalFree(p);
    // System messages end in a line break. It is cut off so that a search for the text does not
    // depend on how the trace ends its lines.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}

// Sets the last error as the real call would before reporting failure, so that the trace has a
// cause to name: the case below expects the text of ERROR_DISK_FULL.
BOOL WINAPI FailingFlush(HANDLE)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI RefusingReplace(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
}

// The steps after the writes, failing as the case says.
struct Seams
{
    // The defaults are the real system calls, so a plain Seams() restores both, and a case that
    // gives only { FailingFlush } still replaces through MoveFileExW.
    decltype(g_pfnFlushFileBuffers) pfnFlush = FlushFileBuffers;
    decltype(g_pfnReplaceFile) pfnReplace = MoveFileExW;
};

class FileReplace : public ::testing::Test
{
protected:
    // The two pointers are global and outlive the test. Resetting them here covers a test that an
    // ASSERT ends early, which would otherwise pass its failing calls on to the next test.
    ~FileReplace() override { Use(Seams()); }
    static void Use(const Seams& s)
    {
        g_pfnFlushFileBuffers = s.pfnFlush;
        g_pfnReplaceFile = s.pfnReplace;
    }
    TempDir m_dir;
};

// More than one write's worth, with bytes a text conversion would change.
std::string Content(size_t cb)
{
    std::string s;
    // Within 256 bytes every byte value occurs once, zero and line ends included. The shifted term
    // moves the pattern by one per 256 bytes: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1, so
    // content displaced by 256 bytes does not match.
    for (size_t i = 0; i < cb; ++i)
        s += static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
    return s;
}

} // namespace

TEST_F(FileReplace, WritesTheWholeContent)
{
    // Nothing at all, a single byte, exactly 65536 bytes, one more than that, and a longer run.
    // Empty content is a valid replacement that leaves an empty file, not an error.
    for (size_t cb : { size_t(0), size_t(1), size_t(65536), size_t(65537), size_t(200000) }) {
        SCOPED_TRACE(cb);
        std::wstring path = m_dir.File(L"kept-cf.xml");
        // Each round starts from a three-byte file. For the sizes 0 and 1 the new content is
        // shorter, so bytes left over from the old file would show.
        ASSERT_TRUE(WriteFileBytes(path, "old"));
        std::string content = Content(cb);
        EXPECT_TRUE(ReplaceFileContent(path.c_str(), content.data(), content.size()));
        EXPECT_EQ(content, ReadFileBytes(path));
        EXPECT_EQ(std::set<std::wstring>{ L"kept-cf.xml" }, FolderNames(m_dir.Path()));
    }
    // A file that was not there is made.
    std::wstring fresh = m_dir.File(L"new-cf.xml");
    // The count is of bytes without the terminating zero, so the file holds just "new".
    EXPECT_TRUE(ReplaceFileContent(fresh.c_str(), "new", 3));
    EXPECT_EQ("new", ReadFileBytes(fresh));
}

TEST_F(FileReplace, AFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Case
    {
        const char* what;
        // When false, no FailingWrites is made, and kind and cbRoom play no part in the case.
        bool bFailingWrites;
        FailingWrites::Kind kind;
        // Bytes that still fit before the writes fail. Against the 100000 bytes of content, 99999
        // leaves out only the last one.
        size_t cbRoom;
        Seams seams;
        DWORD dwError;   // the error the trace names
        // The words the trace puts before " failed", which tell at which step the replacement
        // stopped.
        const wchar_t* step;
    };
    // The cases follow the order of the steps: write, size check, flush, replace. A write that
    // claims all its bytes but stores none gives no error of its own, so only the check of the
    // written size can catch it.
    const Case cases[] = {
        { "the volume fills at once", true, FailingWrites::kVolumeFull, 0, {}, ERROR_DISK_FULL, L"a write" },
        { "the volume fills inside the first write", true, FailingWrites::kVolumeFull, 1000, {}, ERROR_DISK_FULL,
          L"a write" },
        { "the volume fills inside the second write", true, FailingWrites::kVolumeFull, 70000, {}, ERROR_DISK_FULL,
          L"a write" },
        { "the volume fills one byte short", true, FailingWrites::kVolumeFull, 99999, {}, ERROR_DISK_FULL,
          L"a write" },
        { "a write reports success and writes nothing", true, FailingWrites::kWritesNothing, 0, {}, ERROR_DISK_FULL,
          L"a write" },
        { "a write reports all bytes and writes nothing", true, FailingWrites::kClaimsAll, 0, {}, ERROR_WRITE_FAULT,
          L"the check of the written size" },
        { "the flush fails", false, FailingWrites::kVolumeFull, 0, { FailingFlush }, ERROR_DISK_FULL, L"the flush" },
        { "the replace fails", false, FailingWrites::kVolumeFull, 0, { FlushFileBuffers, RefusingReplace },
          ERROR_SHARING_VIOLATION, L"the replace" },
    };
    const std::string old = "<?xml version=\"1.0\"?>\r\n<Model><Capabilities/></Model>\r\n";
    const std::string content = Content(100000);
    for (const Case& c : cases) {
        for (bool bExisting : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (bExisting ? ", over a file" : ", no file before"));
            std::wstring path = m_dir.File(L"kept-cf.xml");
            // Removes what the round before left, so that the case without a file really starts
            // without one. On the first round there is nothing to delete, and the failure is
            // ignored.
            DeleteFileW(path.c_str());
            if (bExisting) {
                ASSERT_TRUE(WriteFileBytes(path, old));
            }
            // Taken after the setup, so it holds either the one file or nothing. Comparing with it
            // later finds both a leftover temporary file and a target that should not have been
            // made.
            std::set<std::wstring> before = FolderNames(m_dir.Path());
            LogCapture log;
            bool bReplaced = false;
            {
                // Lives only in this inner block, so the file and the folder are checked after the
                // failing writes have ended.
                std::unique_ptr<FailingWrites> writes(c.bFailingWrites ? new FailingWrites(c.kind, c.cbRoom) : nullptr);
                Use(c.seams);
                bReplaced = ReplaceFileContent(path.c_str(), content.data(), content.size());
                // The real calls are back before any check runs.
                Use(Seams());
            }
            EXPECT_FALSE(bReplaced);
            // With no file before, a failed replacement must not leave a new one either.
            EXPECT_EQ(bExisting, FileExists(path));
            if (bExisting) {
                EXPECT_EQ(old, ReadFileBytes(path));
            }
            EXPECT_EQ(before, FolderNames(m_dir.Path()));
            std::wstring text = log.Text();
            // The wording is the same whether or not there was a file before.
            EXPECT_NE(std::wstring::npos, text.find(L"ReplaceFileContent: \"" + path + L"\" is kept as it was: " +
                                                    c.step + L" failed"))
                << WideToUtf8(text);
            EXPECT_NE(std::wstring::npos, text.find(SystemText(c.dwError))) << WideToUtf8(text);
        }
    }
}

TEST_F(FileReplace, AReadOnlyFileIsKept)
{
    std::wstring path = m_dir.File(L"kept-cf.xml");
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    // Here the system itself refuses, without any replaced call: the old bytes must survive, and
    // the trace must carry the text for access denied.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    LogCapture log;
    EXPECT_FALSE(ReplaceFileContent(path.c_str(), "new", 3));
    EXPECT_EQ("old", ReadFileBytes(path));
    EXPECT_EQ(std::set<std::wstring>{ L"kept-cf.xml" }, FolderNames(m_dir.Path()));
    EXPECT_NE(std::wstring::npos, log.Text().find(SystemText(ERROR_ACCESS_DENIED)));
    // DeleteFileW refuses a read-only file, so the attribute is cleared before the folder goes.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileReplace, NoFolderNoFile)
{
    // The folder in the path does not exist, so the work already ends at its first step, and the
    // trace names that step instead of a write.
    std::wstring path = m_dir.File(L"no such folder\\kept-cf.xml");
    LogCapture log;
    EXPECT_FALSE(ReplaceFileContent(path.c_str(), "new", 3));
    EXPECT_FALSE(FileExists(path));
    EXPECT_NE(std::wstring::npos, log.Text().find(L"ReplaceFileContent: \"" + path +
                                                  L"\" is kept as it was: the making of a temporary file failed"));
    // A null or an empty path is refused with false.
    EXPECT_FALSE(ReplaceFileContent(nullptr, "new", 3));
    EXPECT_FALSE(ReplaceFileContent(L"", "new", 3));
}
