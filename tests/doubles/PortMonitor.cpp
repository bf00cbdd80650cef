// Port monitor double: a monitor of one port. Both names come from the module's own
// file name, so that one build serves as several monitors, one copy each: the copy
// "<base>.dll" offers the port "<BASE>:", and calls itself "Zep LAN Monitor" when the
// base holds "_lan_", else "Standard TCP/IP Port".
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

HMODULE g_hModule = nullptr;
wchar_t g_szPort[MAX_PATH];
const wchar_t* g_pszMonitor = L"Standard TCP/IP Port";
const wchar_t kDescription[] = L"Zep test port";

void TakeNames()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_hModule, path, MAX_PATH);
    const wchar_t* pszBase = wcsrchr(path, L'\\');
    pszBase = pszBase != nullptr ? pszBase + 1 : path;
    size_t n = 0;
    for (; pszBase[n] != L'\0' && pszBase[n] != L'.' && n + 2 < MAX_PATH; ++n)
        g_szPort[n] = static_cast<wchar_t>(towupper(pszBase[n]));
    g_szPort[n++] = L':';
    g_szPort[n] = L'\0';
    if (wcsstr(g_szPort, L"_LAN_") != nullptr)
        g_pszMonitor = L"Zep LAN Monitor";
}

DWORD TextBytes(const wchar_t* psz)
{
    return static_cast<DWORD>((wcslen(psz) + 1) * sizeof(wchar_t));
}

// Strings are placed at the end of the caller's buffer, the record at its start.
wchar_t* PlaceText(BYTE*& pEnd, const wchar_t* psz)
{
    DWORD cb = TextBytes(psz);
    pEnd -= cb;
    std::memcpy(pEnd, psz, cb);
    return reinterpret_cast<wchar_t*>(pEnd);
}

BOOL WINAPI MonEnumPorts(HANDLE, LPWSTR, DWORD dwLevel, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                      LPDWORD pcReturned)
{
    if (dwLevel != 1 && dwLevel != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    DWORD cbNeeded = (dwLevel == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W)) + TextBytes(g_szPort);
    if (dwLevel == 2)
        cbNeeded += TextBytes(g_pszMonitor) + TextBytes(kDescription);
    *pcbNeeded = cbNeeded;
    *pcReturned = 0;
    if (pPorts == nullptr || cbBuf < cbNeeded) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    BYTE* pEnd = pPorts + cbNeeded;
    if (dwLevel == 1) {
        auto* pInfo = reinterpret_cast<PORT_INFO_1W*>(pPorts);
        pInfo->pName = PlaceText(pEnd, g_szPort);
    } else {
        auto* pInfo = reinterpret_cast<PORT_INFO_2W*>(pPorts);
        pInfo->pPortName = PlaceText(pEnd, g_szPort);
        pInfo->pMonitorName = PlaceText(pEnd, g_pszMonitor);
        pInfo->pDescription = PlaceText(pEnd, kDescription);
        pInfo->fPortType = PORT_TYPE_WRITE;
        pInfo->Reserved = 0;
    }
    *pcReturned = 1;
    return TRUE;
}

BOOL WINAPI MonOpenPort(HANDLE, LPWSTR, PHANDLE pHandle)
{
    *pHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1));
    return TRUE;
}

BOOL WINAPI MonClosePort(HANDLE)
{
    return TRUE;
}

VOID WINAPI MonShutdown(HANDLE) {}

MONITOR2 g_monitor;

} // namespace

extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE phMonitor)
{
    TakeNames();
    g_monitor = MONITOR2();
    g_monitor.cbSize = sizeof g_monitor;
    g_monitor.pfnEnumPorts = MonEnumPorts;
    g_monitor.pfnOpenPort = MonOpenPort;
    g_monitor.pfnClosePort = MonClosePort;
    g_monitor.pfnShutdown = MonShutdown;
    if (phMonitor != nullptr)
        *phMonitor = reinterpret_cast<HANDLE>(&g_monitor);
    return &g_monitor;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        g_hModule = hInstance;
    return TRUE;
}
