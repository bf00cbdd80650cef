#include "foundation/FileReplace.h"

#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "foundation/WideString.h"

BOOL(WINAPI* g_pfnWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = WriteFile;
BOOL(WINAPI* g_pfnFlushFileBuffers)(HANDLE) = FlushFileBuffers;
BOOL(WINAPI* g_pfnReplaceFile)(LPCWSTR, LPCWSTR, DWORD) = MoveFileExW;

namespace {

// Writes of at most this many bytes: a volume that fills up is noticed at the write
// that meets its end.
const DWORD kChunkBytes = 64 * 1024;

void TraceNotReplaced(const wchar_t* pszPath, const wchar_t* pszStep, DWORD dwError)
{
    LogMessage(L"ReplaceFileContent: \"%s\" is kept as it was: %s failed", pszPath, pszStep);
    LogErrorCode(dwError);
}

bool IsReadOnlyFile(const wchar_t* pszPath)
{
    DWORD dwAttributes = GetFileAttributesW(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) &&
           !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder of path, ending in a backslash; empty for a bare name (the current folder).
CString FolderOf(const wchar_t* pszPath)
{
    CString path(pszPath);
    int n = path.ReverseFind(L'\\');
    int m = path.ReverseFind(L'/');
    return path.Left((n > m ? n : m) + 1);
}

// Writes the bytes whole into hFile and flushes it; the step that failed and its error
// otherwise.
bool WriteWhole(HANDLE hFile, const BYTE* pData, size_t cbData, const wchar_t*& pszStep, DWORD& dwError)
{
    size_t cbDone = 0;
    while (cbDone < cbData) {
        DWORD cbChunk = cbData - cbDone < kChunkBytes ? static_cast<DWORD>(cbData - cbDone) : kChunkBytes;
        DWORD cbWritten = 0;
        SetLastError(ERROR_SUCCESS);
        BOOL bWritten = g_pfnWriteFile(hFile, pData + cbDone, cbChunk, &cbWritten, nullptr);
        if (!bWritten || cbWritten != cbChunk) {
            pszStep = L"a write";
            dwError = !bWritten && GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
            return false;
        }
        cbDone += cbWritten;
    }
    if (!g_pfnFlushFileBuffers(hFile)) {
        pszStep = L"the flush";
        dwError = GetLastError();
        return false;
    }
    // A writer that reports bytes it never wrote is caught by the file's own size.
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(hFile, &size) || static_cast<unsigned long long>(size.QuadPart) != cbData) {
        pszStep = L"the check of the written size";
        dwError = ERROR_WRITE_FAULT;
        return false;
    }
    return true;
}

} // namespace

bool ReplaceFileContent(const wchar_t* pszPath, const void* pData, size_t cbData)
{
    if (pszPath == nullptr || *pszPath == L'\0' || (pData == nullptr && cbData != 0)) {
        LogMessage(L"ReplaceFileContent: no file or no content to write");
        return false;
    }
    if (IsReadOnlyFile(pszPath)) {
        TraceNotReplaced(pszPath, L"the replace of a read-only file", ERROR_ACCESS_DENIED);
        return false;
    }
    // Beside the target: the replace is then a rename on one volume.
    CString folder = FolderOf(pszPath);
    wchar_t szTemporary[MAX_PATH] = {};
    if (folder.GetLength() >= MAX_PATH - 14) {
        TraceNotReplaced(pszPath, L"the making of a temporary file", ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (GetTempFileNameW(folder.IsEmpty() ? L"." : folder.GetString(), L"zcf", 0, szTemporary) == 0) {
        TraceNotReplaced(pszPath, L"the making of a temporary file", GetLastError());
        return false;
    }
    const wchar_t* pszStep = nullptr;
    DWORD dwError = ERROR_SUCCESS;
    {
        CFileHandleHolder file(CreateFileW(szTemporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.m_hFile == INVALID_HANDLE_VALUE) {
            pszStep = L"the opening of the temporary file";
            dwError = GetLastError();
        } else {
            WriteWhole(file.m_hFile, static_cast<const BYTE*>(pData), cbData, pszStep, dwError);
        }
    }
    if (pszStep == nullptr && !g_pfnReplaceFile(szTemporary, pszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        pszStep = L"the replace";
        dwError = GetLastError();
    }
    if (pszStep == nullptr)
        return true;
    DeleteFileW(szTemporary);
    TraceNotReplaced(pszPath, pszStep, dwError);
    return false;
}
