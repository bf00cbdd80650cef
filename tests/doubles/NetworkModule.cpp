// Network-query module double: a stand-in for the package's module that asks the device,
// written from its contract alone. It answers the response the test named, after the
// delay the test set, and records every call in the process environment.
#include "NetworkModuleControl.h"

#include <windows.h>

#include <string>

namespace {

// The response handed out by the update call; the caller may read it until the query
// is completed.
wchar_t* g_pszResponse = nullptr;
// Handles given out, unique within the process.
LONG g_nHandles = 0;

std::wstring Get(const wchar_t* pszName)
{
    // With no buffer the call gives the size including the terminator, and the second call the
    // length without it. "abc" gives 4 and then 3, and the resize drops the extra character.
    DWORD n = GetEnvironmentVariableW(pszName, nullptr, 0);
    if (n == 0)
        return std::wstring();
    std::wstring text(n, L'\0');
    n = GetEnvironmentVariableW(pszName, &text[0], n);
    text.resize(n);
    return text;
}

void Set(const wchar_t* pszName, const std::wstring& value)
{
    SetEnvironmentVariableW(pszName, value.c_str());
}

std::wstring Hex(const void* p)
{
    std::wstring s;
    unsigned long long n = reinterpret_cast<unsigned long long>(p);
    // Runs at least once, so a null pointer gives "0".
    do {
        s.insert(s.begin(), L"0123456789abcdef"[n % 16]);
        n /= 16;
    } while (n != 0);
    return s;
}

void Count(const wchar_t* pszName)
{
    // An unset name converts to 0, so the first count is "1".
    Set(pszName, std::to_wstring(_wtoi(Get(pszName).c_str()) + 1));
}

void Record(const wchar_t* pszCall)
{
    // One list for the whole module, so it shows the order across the exports, such as
    // "load,prepare,update,answer,complete".
    std::wstring calls = Get(ZEP_N_CALLS);
    if (!calls.empty())
        calls += L",";
    Set(ZEP_N_CALLS, calls + pszCall);
}

// The bytes of the response file as UTF-8 text.
wchar_t* ReadResponse()
{
    // No path, or a file that can't be opened, gives an empty response; null comes back only when
    // the allocation fails.
    std::wstring path = Get(ZEP_N_RESPONSE);
    std::string bytes;
    if (!path.empty()) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char buf[65536];
            DWORD n = 0;
            // The whole file is gathered before converting, because a read may end in the middle
            // of a UTF-8 character.
            while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n != 0)
                bytes.append(buf, n);
            CloseHandle(h);
        }
    }
    int cch = bytes.empty() ? 0
                            : MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // The byte count passed above has no terminator, so the extra zeroed character supplies it.
    wchar_t* p = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (cch + 1) * sizeof(wchar_t)));
    if (p != nullptr && cch != 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), p, cch);
    return p;
}

BOOL Update(HANDLE hQuery, const wchar_t* pszPort, const wchar_t* pszRequest, wchar_t** ppszResponse,
            const wchar_t* pszServer, bool bShare)
{
    // The call and its arguments are recorded before the delay, so a test can see them while the
    // caller still waits. "answer" follows only when the delay is over.
    Record(bShare ? L"share" : L"update");
    Set(ZEP_N_UPDATE_HANDLE, Hex(hQuery));
    Set(ZEP_N_PORT, pszPort != nullptr ? pszPort : L"(null)");
    Set(ZEP_N_SERVER, !bShare ? L"(plain)" : pszServer != nullptr ? pszServer : L"(null)");
    Set(ZEP_N_REQUEST, pszRequest != nullptr ? pszRequest : L"(null)");
    int nDelay = _wtoi(Get(ZEP_N_DELAY).c_str());
    if (nDelay > 0)
        Sleep(static_cast<DWORD>(nDelay));
    std::wstring mode = Get(ZEP_N_UPDATE);
    // Any mode but "false" succeeds, an unset one included. On "false" *ppszResponse is left
    // untouched.
    BOOL bResult = mode != L"false";
    if (bResult && mode != L"null") {
        // A single response is kept for the whole module, so a further update ends the life of the
        // text handed out before.
        if (g_pszResponse != nullptr)
            HeapFree(GetProcessHeap(), 0, g_pszResponse);
        g_pszResponse = ReadResponse();
        *ppszResponse = g_pszResponse;
    } else if (bResult) {
        *ppszResponse = nullptr;
    }
    Record(L"answer");
    return bResult;
}

} // namespace

extern "C" BOOL WINAPI SNMP_PrepareQuery(HANDLE* phQuery)
{
    Record(L"prepare");
    std::wstring mode = Get(ZEP_N_PREPARE);
    // A refused call writes neither *phQuery nor the recorded handle.
    if (mode == L"false")
        return FALSE;
    HANDLE h = nullptr;
    // A made-up value that nothing here dereferences. The counter starts at 1, so the first handle
    // is 0x5A000010 and the second 0x5A000020. In "nullhandle" mode the call succeeds with null.
    if (mode != L"nullhandle")
        h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5A000000u + InterlockedIncrement(&g_nHandles) * 16u));
    *phQuery = h;
    Set(ZEP_N_HANDLE, Hex(h));
    return TRUE;
}

extern "C" BOOL WINAPI SNMP_AutoUpdate_XML_Share(HANDLE hQuery, const wchar_t* pszPort, const wchar_t* pszRequest,
                                                  wchar_t** ppszResponse, const wchar_t* pszServer)
{
    return Update(hQuery, pszPort, pszRequest, ppszResponse, pszServer, true);
}

extern "C" BOOL WINAPI SNMP_AutoUpdate_XML(HANDLE hQuery, const wchar_t* pszPort, const wchar_t* pszRequest,
                                            wchar_t** ppszResponse)
{
    // The false flag makes the server read "(plain)" in the record, apart from the "(null)" of a
    // shared call without one.
    return Update(hQuery, pszPort, pszRequest, ppszResponse, nullptr, false);
}

extern "C" BOOL WINAPI SNMP_CompleteQuery(HANDLE hQuery)
{
    Record(L"complete");
    Count(ZEP_N_COMPLETES);
    Set(ZEP_N_COMPLETE_HANDLE, Hex(hQuery));
    // The response is released whichever handle is passed. Setting the pointer to null afterwards
    // keeps a second completion, or the next update, from freeing it again.
    if (g_pszResponse != nullptr) {
        // The response goes with its query: whatever still reads it reads zeros.
        SecureZeroMemory(g_pszResponse, HeapSize(GetProcessHeap(), 0, g_pszResponse));
        HeapFree(GetProcessHeap(), 0, g_pszResponse);
        g_pszResponse = nullptr;
    }
    return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    // Loads and unloads also go into the call list, which shows whether the module was unloaded
    // before or after a query was completed.
    if (dwReason == DLL_PROCESS_ATTACH) {
        Count(ZEP_N_LOADS);
        Record(L"load");
    } else if (dwReason == DLL_PROCESS_DETACH) {
        Count(ZEP_N_UNLOADS);
        Record(L"unload");
    }
    return TRUE;
}
