#pragma once
// Writing a file that someone keeps (a configuration file above all): the new content
// goes into a temporary file beside it, every write's byte count checked, the file
// flushed and its size checked, and only then moved over the old file. Any failure keeps
// the old file (or none, when there was none), removes the temporary file and is traced
// with the path and the system's text.
#include <windows.h>

#include <cstddef>

// True when path holds exactly the cbData bytes of pData afterwards. A read-only file is
// kept, as the platform keeps it.
bool ReplaceFileContent(const wchar_t* pszPath, const void* pData, size_t cbData);

// The file operations ReplaceFileContent goes through; a test may put failing ones here.
extern BOOL(WINAPI* g_pfnWriteFile)(HANDLE hFile, LPCVOID pBuffer, DWORD cbToWrite, LPDWORD pcbWritten,
                                    LPOVERLAPPED pOverlapped);
extern BOOL(WINAPI* g_pfnFlushFileBuffers)(HANDLE hFile);
extern BOOL(WINAPI* g_pfnReplaceFile)(LPCWSTR pszExisting, LPCWSTR pszNew, DWORD dwFlags);
