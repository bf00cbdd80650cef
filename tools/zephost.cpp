// zephost: a small administration host for qenraCU.dll. It loads the library by full
// path and calls its exports through GetProcAddress, as an administration tool does.
//
//   zephost [--dll <path>] admin <model file> <language|-> <configuration file|-> [Name=0|1 ...]
//   zephost [--dll <path>] preconfigure <model file> <new configuration file|->
//   zephost [--dll <path>] update <configuration file>
//
// admin: without assignments the administrator settings are listed read-only with their
// localized names; with assignments the named settings are answered and stored in the
// configuration file.
//
// preconfigure: opens the package's settings sheet (no owner window) and saves the result
// into the new configuration file ("-": none); prints the export's result and exits with it.
//
// update: installs the configuration file as the installed driver's and applies it to
// every printer of the driver (a missing file removes the driver's configuration); it
// prints the result and exits with it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

typedef int(__cdecl* ZepAdminCapabilityEnumProc)(const wchar_t*, int*, const wchar_t*);
typedef unsigned long(__cdecl* PFN_ZepEnumHalvoAdminCapabilities)(const wchar_t*, const wchar_t*, const wchar_t*, int,
                                                                   ZepAdminCapabilityEnumProc);
typedef unsigned long(__cdecl* PFN_ZepPreConfigure)(const wchar_t*, HWND, const wchar_t*);
typedef unsigned long(__cdecl* PFN_ZepUpdateConfiguration)(const wchar_t*);

void Print(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &s[0], n, nullptr, nullptr);
    fwrite(s.data(), 1, s.size(), stdout);
    fflush(stdout);
}

std::wstring FullPath(const wchar_t* path)
{
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(path, 4096, buf, nullptr);
    return (n > 0 && n < 4096) ? std::wstring(buf) : std::wstring(path);
}

// "-" names no file: empty; any other argument as a full path.
std::wstring OptionalPath(const wchar_t* arg)
{
    return wcscmp(arg, L"-") == 0 ? std::wstring() : FullPath(arg);
}

// The library's export of that name; null, with a line that says so, when it has none.
template <class TProc>
TProc FindExport(HMODULE hLib, const char* pszName)
{
    auto pfn = reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(hLib, pszName)));
    if (pfn == nullptr)
        Print(L"zephost: the library has no " + std::wstring(pszName, pszName + strlen(pszName)) + L"\n");
    return pfn;
}

std::wstring DefaultLibraryPath()
{
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    std::wstring p(buf, n);
    size_t slash = p.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1)) + L"qenraCU.dll";
}

int Usage()
{
    Print(L"usage: zephost [--dll <path>] admin <model file> <language|-> <configuration file|-> [Name=0|1 ...]\n"
          L"       zephost [--dll <path>] preconfigure <model file> <new configuration file|->\n"
          L"       zephost [--dll <path>] update <configuration file>\n");
    return 2;
}

struct Answer
{
    std::wstring name;
    int value;
    bool used;
};
std::vector<Answer> g_answers;

int __cdecl ListProc(const wchar_t* name, int* pValue, const wchar_t* displayName)
{
    Print(std::wstring(name) + L"\t" + std::to_wstring(*pValue) + L"\t" + (displayName ? displayName : L"") + L"\n");
    return 1;
}

int __cdecl AnswerProc(const wchar_t* name, int* pValue, const wchar_t* displayName)
{
    (void)displayName;
    std::wstring line = std::wstring(name) + L"\t" + std::to_wstring(*pValue);
    for (Answer& a : g_answers) {
        if (a.name == name) {
            *pValue = a.value;
            a.used = true;
            line += L" -> " + std::to_wstring(a.value);
        }
    }
    Print(line + L"\n");
    return 1;
}

int RunAdmin(HMODULE hLib, int argc, wchar_t** argv)
{
    if (argc < 3)
        return Usage();
    auto pfn = FindExport<PFN_ZepEnumHalvoAdminCapabilities>(hLib, "ZepEnumHalvoAdminCapabilities");
    if (pfn == nullptr)
        return 1;
    std::wstring model = FullPath(argv[0]);
    const wchar_t* lang = wcscmp(argv[1], L"-") == 0 ? nullptr : argv[1];
    std::wstring config = OptionalPath(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const wchar_t* eq = wcschr(argv[i], L'=');
        if (eq == nullptr || eq == argv[i])
            return Usage();
        g_answers.push_back({ std::wstring(argv[i], static_cast<size_t>(eq - argv[i])), _wtoi(eq + 1), false });
    }
    bool readOnly = g_answers.empty();
    unsigned long count = pfn(model.c_str(), lang, config.empty() ? nullptr : config.c_str(), readOnly ? 1 : 0,
                              readOnly ? ListProc : AnswerProc);
    Print(L"settings offered: " + std::to_wstring(count) + L"\n");
    int rc = 0;
    for (const Answer& a : g_answers) {
        if (!a.used) {
            Print(L"zephost: the model does not offer " + a.name + L"\n");
            rc = 1;
        }
    }
    return rc;
}

int RunPreConfigure(HMODULE hLib, int argc, wchar_t** argv)
{
    if (argc != 2)
        return Usage();
    auto pfn = FindExport<PFN_ZepPreConfigure>(hLib, "ZepPreConfigure");
    if (pfn == nullptr)
        return 1;
    std::wstring model = FullPath(argv[0]);
    std::wstring config = OptionalPath(argv[1]);
    unsigned long result = pfn(model.c_str(), nullptr, config.empty() ? nullptr : config.c_str());
    Print(L"ZepPreConfigure: " + std::to_wstring(result) + L"\n");
    return static_cast<int>(result);
}

int RunUpdate(HMODULE hLib, int argc, wchar_t** argv)
{
    if (argc != 1)
        return Usage();
    auto pfn = FindExport<PFN_ZepUpdateConfiguration>(hLib, "ZepUpdateConfiguration");
    if (pfn == nullptr)
        return 1;
    std::wstring config = FullPath(argv[0]);
    unsigned long result = pfn(config.c_str());
    Print(L"ZepUpdateConfiguration: " + std::to_wstring(result) + L"\n");
    return static_cast<int>(result);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int i = 1;
    std::wstring dll = DefaultLibraryPath();
    if (i + 1 < argc && wcscmp(argv[i], L"--dll") == 0) {
        dll = FullPath(argv[i + 1]);
        i += 2;
    }
    if (i >= argc)
        return Usage();
    HMODULE hLib = LoadLibraryW(dll.c_str());
    if (hLib == nullptr) {
        Print(L"zephost: cannot load " + dll + L" (error " + std::to_wstring(GetLastError()) + L")\n");
        return 1;
    }
    int rc;
    if (wcscmp(argv[i], L"admin") == 0)
        rc = RunAdmin(hLib, argc - i - 1, argv + i + 1);
    else if (wcscmp(argv[i], L"preconfigure") == 0)
        rc = RunPreConfigure(hLib, argc - i - 1, argv + i + 1);
    else if (wcscmp(argv[i], L"update") == 0)
        rc = RunUpdate(hLib, argc - i - 1, argv + i + 1);
    else
        rc = Usage();
    FreeLibrary(hLib);
    return rc;
}
