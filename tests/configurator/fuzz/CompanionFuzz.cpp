// Fuzzes the readers of outside data of the companion and colour-tool code and the
// quoting of outside texts on command lines:
// - the colour product's path file, read against a no-access page: a folder is taken
//   only as an absolute local path without "..", line breaks or control characters;
// - a stored custom paper, read against a no-access page: a paper only from 6 to 72
//   bytes with its name ending in its field and sizes the record holds;
// - values placed on a command line: CommandLineToArgvW gives each back whole;
// - the size protocol: a text is copied only with its terminator.
//
//     fuzz_companions <seed> <count>
#include "configurator/Companions.h"
#include "foundation/Localizer.h"

#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>

namespace {

// Bytes placed at the very end of a readable page, the next page no-access: a read
// past them faults.
class GuardedBytes
{
public:
    GuardedBytes()
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_cbPage = si.dwPageSize;
        m_pBase = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * m_cbPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        if (m_pBase != nullptr)
            VirtualProtect(m_pBase + m_cbPage, m_cbPage, PAGE_NOACCESS, &old);
    }
    ~GuardedBytes()
    {
        if (m_pBase != nullptr)
            VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    bool IsReady() const { return m_pBase != nullptr; }
    const BYTE* Place(const std::string& bytes)
    {
        BYTE* p = m_pBase + m_cbPage - bytes.size();
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

private:
    BYTE* m_pBase = nullptr;
    size_t m_cbPage = 0;
};

int g_nFailures = 0;

void Fail(unsigned long long nCase, const char* pszWhat)
{
    if (++g_nFailures <= 20)
        fprintf(stderr, "case %llu: %s\n", nCase, pszWhat);
}

// Path-file texts near the interesting shapes: drive prefixes, separators, dots, line
// breaks, control and high bytes, and lengths around the 1024-byte limit.
std::string PathFileBytes(std::mt19937_64& rng)
{
    static const char* const kPieces[] = { "C:\\", "c:\\", "Z:\\", "\\\\", "\\", "/", "..", ".", "\r", "\n", "\r\n",
                                           "tvr", "Program Files", " ", "\t", "\x01", "\x7F", "\xE9", "\x81\x40", ":",
                                           "?", "*", "\0" };
    std::string s;
    std::uniform_int_distribution<int> kind(0, 9);
    if (kind(rng) == 0) {
        size_t n = 1000 + rng() % 60;
        s = "C:\\" + std::string(n, 'a');
    }
    int nPieces = static_cast<int>(rng() % 12);
    for (int i = 0; i < nPieces; ++i) {
        if (rng() % 4 == 0)
            s += static_cast<char>(rng() & 0xFF);
        else {
            const char* p = kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
            s += *p == '\0' ? std::string(1, '\0') : std::string(p);
        }
    }
    return s.size() > 1100 ? s.substr(0, 1100) : s;
}

void CheckPathFile(GuardedBytes& guard, const std::string& bytes, unsigned long long nCase)
{
    const char* p = reinterpret_cast<const char*>(guard.Place(bytes));
    CString text;
    const wchar_t* pszWhy = nullptr;
    bool bTaken = TvrFolderFromPathFile(p, bytes.size(), &text, &pszWhy);
    if (bTaken != (pszWhy == nullptr))
        Fail(nCase, "path file: answer and reason disagree");
    if (!bTaken)
        return;
    if (bytes.size() > kTvrPathFileMaxBytes)
        Fail(nCase, "path file: a longer file was taken");
    if (text.GetLength() < 3 || text[1] != L':' || text[2] != L'\\')
        Fail(nCase, "path file: not an absolute drive path");
    if (text.Find(L"..") >= 0)
        Fail(nCase, "path file: \"..\" taken");
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < 0x20 || text[i] == L'/')
            Fail(nCase, "path file: control character or '/' taken");
    }
    // The text is the first line of the file.
    size_t nLine = bytes.find_first_of("\r\n");
    std::string line = bytes.substr(0, nLine);
    if (CString(line.data(), static_cast<int>(line.size())) != text)
        Fail(nCase, "path file: not the first line");
}

void CheckStoredPaper(GuardedBytes& guard, std::mt19937_64& rng, unsigned long long nCase)
{
    size_t cb = rng() % 82;
    std::string bytes(cb, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() % 3 == 0 ? 0 : rng() & 0xFF);
    const BYTE* p = guard.Place(bytes);
    PaperData data;
    std::memset(&data, 0x5A, sizeof data);
    bool bPaper = PaperDataFromStoredPaper(p, cb, &data);
    if (!bPaper) {
        const BYTE* q = reinterpret_cast<const BYTE*>(&data);
        for (size_t i = 0; i < sizeof data; ++i) {
            if (q[i] != 0x5A) {
                Fail(nCase, "paper: record written for no paper");
                break;
            }
        }
        // A value of the right size with a terminated name and small sizes is a paper.
        if (cb >= 6 && cb <= 72) {
            unsigned char record[72] = {};
            std::memcpy(record, bytes.data(), cb);
            bool bTerminated = false;
            for (int i = 0; i < 32; ++i)
                bTerminated = bTerminated || (record[6 + 2 * i] == 0 && record[7 + 2 * i] == 0);
            unsigned w = record[4] | (record[5] << 8), h = record[2] | (record[3] << 8);
            if (bTerminated && w <= 27743 && h <= 27743)
                Fail(nCase, "paper: a good value refused");
        }
        return;
    }
    if (cb < 6 || cb > 72)
        Fail(nCase, "paper: a value of the wrong size taken");
    if (data.nLeft != 50 || data.nTop != 50 || data.nRight != 50 || data.nBottom != 50 || data.nStartX != 0 ||
        data.nStartY != 0)
        Fail(nCase, "paper: margins");
    if (data.nWidth < 0 || data.nHeight < 0)
        Fail(nCase, "paper: a size the record cannot hold");
    if (wmemchr(data.szCommand, L'\0', 32) == nullptr)
        Fail(nCase, "paper: command not terminated");
}

std::wstring RandomValue(std::mt19937_64& rng)
{
    static const wchar_t kChars[] = L"\\\\\\\"\"  \tab/:%\x00E9\x4E2D\n-";
    std::wstring s;
    size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i)
        s += kChars[rng() % (sizeof kChars / sizeof kChars[0] - 1)];
    return s;
}

void CheckQuoting(std::mt19937_64& rng, unsigned long long nCase)
{
    std::wstring a = RandomValue(rng), b = RandomValue(rng);
    std::wstring line = L"prog.exe /A:" + std::wstring(QuotedArgument(a.c_str())) + L" " +
                        std::wstring(QuotedArgument(b.c_str())) + L" /Z";
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    if (argv == nullptr || argc != 4 || std::wstring(argv[1]) != L"/A:" + a || std::wstring(argv[2]) != b ||
        std::wstring(argv[3]) != L"/Z")
        Fail(nCase, "quoting: the values do not come back");
    LocalFree(argv);
}

void CheckSizeProtocol(std::mt19937_64& rng, unsigned long long nCase)
{
    std::wstring text(rng() % 20, L'x');
    unsigned int cchGiven = static_cast<unsigned int>(rng() % 24);
    wchar_t buffer[24];
    wmemset(buffer, L'#', 24);
    unsigned int cch = cchGiven;
    bool bCopied = HandOutText(CString(text.c_str()), buffer, &cch);
    bool bFits = cchGiven > text.size();
    if (bCopied != bFits || cch != (bFits ? text.size() : text.size() + 1))
        Fail(nCase, "size protocol: answer");
    if (bFits && std::wstring(buffer) != text)
        Fail(nCase, "size protocol: text");
    if (!bFits && cchGiven > 0 && buffer[0] != L'\0')
        Fail(nCase, "size protocol: a cut text");
    for (unsigned int i = std::max<unsigned int>(cchGiven, bFits ? static_cast<unsigned int>(text.size()) + 1 : 1);
         i < 24; ++i) {
        if (buffer[i] != L'#') {
            Fail(nCase, "size protocol: written past the capacity");
            break;
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: fuzz_companions <seed> <count>\n");
        return 2;
    }
    unsigned long long nSeed = wcstoull(argv[1], nullptr, 10);
    unsigned long long nCount = wcstoull(argv[2], nullptr, 10);
    GuardedBytes guard;
    if (!guard.IsReady()) {
        fwprintf(stderr, L"no guarded memory\n");
        return 2;
    }
    std::mt19937_64 rng(nSeed);
    for (unsigned long long i = 0; i < nCount; ++i) {
        switch (i % 4) {
        case 0:
            CheckPathFile(guard, PathFileBytes(rng), i);
            break;
        case 1:
            CheckStoredPaper(guard, rng, i);
            break;
        case 2:
            CheckQuoting(rng, i);
            break;
        default:
            CheckSizeProtocol(rng, i);
            break;
        }
    }
    printf("fuzz_companions: seed %llu, %llu cases, %d failures\n", nSeed, nCount, g_nFailures);
    return g_nFailures == 0 ? 0 : 1;
}
