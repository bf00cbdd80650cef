// Companion-program double: copied to where the library looks for the status monitor,
// the alert manager, the eco previewer and the status panel. When started it records
// its own file, its command line, its working folder and the command line's split by
// CommandLineToArgvW, as UTF-16 texts each ended by a zero, into a file named after its
// own file name (plus ".rec") in the folder that the environment it inherited names;
// the record appears whole (written aside, then moved).
#include "DoubleControl.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t szFolder[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(ZEP_COMPANION_RECORDS, szFolder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 1;
    std::wstring record;
    auto add = [&record](const wchar_t* psz) {
        record += psz != nullptr ? psz : L"";
        record += L'\0';
    };
    wchar_t szText[32768] = {};
    GetModuleFileNameW(nullptr, szText, 32768);
    add(szText);
    const wchar_t* pszFileName = wcsrchr(szText, L'\\') != nullptr ? wcsrchr(szText, L'\\') + 1 : szText;
    std::wstring target = std::wstring(szFolder) + L"\\" + pszFileName + L".rec";
    add(GetCommandLineW());
    GetCurrentDirectoryW(32768, szText);
    add(szText);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 0; argv != nullptr && i < argc; ++i)
        add(argv[i]);
    LocalFree(argv);

    std::wstring part = target + L".part";
    HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    DWORD cb = static_cast<DWORD>(record.size() * sizeof(wchar_t)), cbWritten = 0;
    BOOL ok = WriteFile(h, record.data(), cb, &cbWritten, nullptr) && cbWritten == cb;
    CloseHandle(h);
    if (!ok || !MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 3;
    return 0;
}
