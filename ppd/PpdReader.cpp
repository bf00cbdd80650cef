// The PPD file reader: one read of the whole file, then logical lines and the option
// lines of the installable options.
#include "ppd/PpdMapper.h"

#include "foundation/Trace.h"
#include "model/CapabilityIds.h"
#include "model/Serializable.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace {

// A printer description is a few hundred kilobytes; a bigger file is not one.
constexpr LONGLONG kMaxPpdFileSize = 16 * 1024 * 1024;

// The installable keywords, tested in this order against an *OpenUI line.
const struct
{
    std::string_view keyword;
    CapabilityType id;
} s_installableKeywords[] = {
    { "*OptTray2", ctOptionalTray2 },
    { "*OptTray3", ctOptionalTray3 },
    { "*OptTray4", ctOptionalTray4 },
    { "*OptTray5", ctOptionalTray5 },
    { "*OptTray6", ctOptionalTray6 },
    { "*DuplexUnit", ctDuplexUnit },
    { "*PrinterHardDisk", ctOptionalHDD },
    { "*Finisher", ctFinisher },
    { "*OptMailbox", ctMailBox },
    { "*OptPunch", ctOptionalHolePunch },
    { "*OptOutputBin", ctOptionalOutputBin },
    { "*InstalledMemory", ctPrinterMemory },
    { "*OptRAMDisk", ctRAMDisk },
    { "*OptInternalUSBMemory", ctInternalUSBMemory },
    { "*OptInnerOutputBin", ctOptionalInnerOutputBin },
};

bool Contains(std::string_view line, std::string_view text)
{
    return line.find(text) != std::string_view::npos;
}

// The main keyword of a '*' line: from after the '*' to the first blank, tab or colon.
std::string_view MainKeywordOf(std::string_view line)
{
    std::string_view rest = line.substr(1);
    return rest.substr(0, rest.find_first_of(" \t:"));
}

// The keyword an *OpenUI line opens: "*OpenUI *OptTray2/Tray 2: Boolean" opens OptTray2.
std::string_view OpenedKeywordOf(std::string_view line)
{
    size_t n = line.find("*OpenUI");
    std::string_view rest = line.substr(n + 7);
    size_t nStar = rest.find_first_not_of(" \t");
    if (nStar == std::string_view::npos || rest[nStar] != '*')
        return std::string_view();
    rest = rest.substr(nStar + 1);
    return rest.substr(0, rest.find_first_of("/: \t"));
}

CString SystemErrorText(DWORD dwError)
{
    CString text;
    wchar_t* pText = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&pText), 0, nullptr);
    if (n != 0 && pText != nullptr) {
        // The system ends its texts with a line break, which would split the trace line.
        while (n > 0 && (pText[n - 1] == L'\r' || pText[n - 1] == L'\n' || pText[n - 1] == L' '))
            --n;
        text = CString(pText, static_cast<int>(n));
    } else {
        text.Format(L"Last error code: %d", static_cast<int>(dwError));
    }
    if (pText != nullptr)
        LocalFree(pText);
    return text;
}

void TraceCantRead(const CString& strPath, const CString& strWhy)
{
    LogMessage(L"CPpdMapper::ReadPpdFile(): can't read '%s': %s", strPath.GetString(), strWhy.GetString());
}

// The whole file in one read; false, with the trace line, when it cannot be had.
bool ReadWholeFile(const CString& strPath, std::string& bytes)
{
    HANDLE hFile = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        TraceCantRead(strPath, SystemErrorText(GetLastError()));
        return false;
    }
    bool bRead = false;
    LARGE_INTEGER size = {};
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        // A device or a pipe of the same name could block the read for good.
        TraceCantRead(strPath, CString(L"not a file"));
    } else if (!GetFileSizeEx(hFile, &size)) {
        TraceCantRead(strPath, SystemErrorText(GetLastError()));
    } else if (size.QuadPart > kMaxPpdFileSize) {
        TraceCantRead(strPath, CString(L"larger than 16 MiB"));
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD cbRead = 0;
        if (!ReadFile(hFile, bytes.empty() ? nullptr : &bytes[0], static_cast<DWORD>(bytes.size()), &cbRead,
                      nullptr))
            TraceCantRead(strPath, SystemErrorText(GetLastError()));
        else if (cbRead != bytes.size())
            TraceCantRead(strPath, SystemErrorText(ERROR_HANDLE_EOF));
        else
            bRead = true;
    }
    CloseHandle(hFile);
    return bRead;
}

} // namespace

bool CPpdMapper::OpensQuotedValue(std::string_view line)
{
    return std::count(line.begin(), line.end(), '"') == 1;
}

void CPpdMapper::ReadPpdFile(const CString& strPath)
{
    std::string bytes;
    try {
        if (!ReadWholeFile(strPath, bytes))
            return;
    } catch (const std::bad_alloc&) {
        m_bOutOfMemory = true;
        TraceCantRead(strPath, SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
        return;
    }
    ReadPpdText(bytes, strPath);
}

void CPpdMapper::ReadPpdText(std::string_view bytes, const CString& strPath)
{
    try {
        ReadLines(bytes, strPath);
    } catch (const std::bad_alloc&) {
        m_bOutOfMemory = true;
        m_lines.clear();
        m_installableIds.clear();
        m_installableLines.clear();
        TraceCantRead(strPath, SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
        return;
    }
    if (m_lines.empty()) {
        TraceCantRead(strPath, CString(L"no line"));
        return;
    }
    std::string_view first = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (first.substr(0, 10) != "*PPD-Adobe")
        LogMessage(L"CPpdMapper::ReadPpdFile(): '%s' is not a PPD file", strPath.GetString());
}

void CPpdMapper::ReadLines(std::string_view bytes, const CString& strPath)
{
    // A quoted value that goes on below its line: a query's answer, dropped, or a value
    // collected into one logical line. Either ends at the next *End, or, left open, at
    // the next line that opens one.
    enum { kNone, kQuery, kCollect } open = kNone;
    std::string collected;
    int nOpenedAt = 0;
    int nNotClosed = 0;
    int nFirstNotClosed = 0;
    auto leaveOpen = [&]() {
        if (nNotClosed++ == 0)
            nFirstNotClosed = nOpenedAt;
        collected.clear();
    };
    std::string blockKeyword;   // the installable block records only lines of its keyword
    auto closeBlock = [&]() {
        ++m_nInstallableBlock;
        m_bInInstallableUI = FALSE;
    };
    auto add = [&](std::string_view line) { m_lines.emplace_back(line); };

    const size_t nBytes = bytes.size();
    size_t nPos = 0;
    int nLine = 0;
    while (nPos < nBytes) {
        size_t nEnd = nPos;
        while (nEnd < nBytes && bytes[nEnd] != '\r' && bytes[nEnd] != '\n')
            ++nEnd;
        std::string_view line = bytes.substr(nPos, nEnd - nPos);
        // Text after the last line break is the last line.
        if (nEnd < nBytes && bytes[nEnd] == '\r' && nEnd + 1 < nBytes && bytes[nEnd + 1] == '\n')
            nPos = nEnd + 2;
        else
            nPos = nEnd + 1;
        ++nLine;

        if (line.empty())
            continue;
        // Comments: "*%" lines, and "%" lines inside a value.
        if ((line.size() == 1 ? line[0] : line[1]) == '%')
            continue;
        if (line[0] != '*') {
            if (open == kCollect)
                collected.append(line);
            else if (open == kNone)
                add(line);
            continue;
        }
        if (line.size() >= 4 && Contains(line, "*End")) {
            if (open == kCollect)
                m_lines.push_back(std::move(collected));
            else if (open == kNone)
                add(line);
            collected.clear();
            open = kNone;
            continue;
        }
        if (line.size() >= 2 && line[1] == '?') {
            // A query closed on its own line opens nothing: it would swallow the next value.
            if (OpensQuotedValue(line)) {
                if (open != kNone)
                    leaveOpen();
                open = kQuery;
                nOpenedAt = nLine;
            }
            continue;
        }
        if (Contains(line, "*OpenUI")) {
            if (m_bInInstallableGroup) {
                // An *OpenUI inside an open block closes it: ids and blocks stay one to one.
                if (m_bInInstallableUI)
                    closeBlock();
                if (m_installableIds.size() >= static_cast<size_t>(kMaxPackedListCount)) {
                    NoteLimit();
                } else {
                    m_bInInstallableUI = TRUE;
                    m_nInstallableId = ctNone;
                    for (const auto& k : s_installableKeywords) {
                        if (Contains(line, k.keyword)) {
                            m_nInstallableId = k.id;
                            break;
                        }
                    }
                    m_installableIds.push_back(m_nInstallableId);
                    m_installableLines[m_nInstallableBlock];
                    blockKeyword.assign(OpenedKeywordOf(line));
                }
            }
            add(line);
            continue;
        }
        if (Contains(line, "*CloseUI")) {
            if (m_bInInstallableUI)
                closeBlock();
            add(line);
            continue;
        }
        if (Contains(line, "*OpenGroup")) {
            if (line.size() >= 18 && Contains(line, "InstallableOptions"))
                m_bInInstallableGroup = TRUE;
            add(line);
            continue;
        }
        if (Contains(line, "*CloseGroup")) {
            m_bInInstallableGroup = FALSE;
            if (m_bInInstallableUI)
                closeBlock();
            add(line);
            continue;
        }
        if (m_bInInstallableUI && !blockKeyword.empty() && MainKeywordOf(line) == blockKeyword &&
            !Contains(line, "*Default")) {
            std::vector<std::string>& records = m_installableLines[m_nInstallableBlock];
            if (records.size() >= static_cast<size_t>(kMaxPackedListCount))
                NoteLimit();
            else
                records.emplace_back(line);
        }
        if (OpensQuotedValue(line)) {
            if (open != kNone)
                leaveOpen();
            open = kCollect;
            nOpenedAt = nLine;
            collected.assign(line);
        } else {
            add(line);
        }
    }
    // A value still open at the end of the file is dropped.
    if (open != kNone)
        leaveOpen();
    if (nNotClosed > 0)
        LogMessage(L"CPpdMapper::ReadPpdFile(): '%s': %d quoted values not closed, the first at line %d",
                   strPath.GetString(), nNotClosed, nFirstNotClosed);
}
