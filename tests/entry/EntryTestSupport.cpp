#include "EntryTestSupport.h"

#include <windows.h>

namespace {

void Collect(const std::wstring& folder, const std::wstring& rel, std::set<std::wstring>& files)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + rel + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Collect(folder, rel + name + L"\\", files);
        else
            files.insert(rel + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

}   // namespace

std::wstring TempDriverFolder()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return std::wstring(tmp) + L"PreconfigDrv\\";
}

std::set<std::wstring> RelativeFiles(const std::wstring& folder)
{
    std::set<std::wstring> files;
    Collect(folder, L"", files);
    return files;
}

void WriteTreeFile(const std::wstring& path, const std::string& bytes)
{
    for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1))
        CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << WideToUtf8(path);
}
