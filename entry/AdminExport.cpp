#include <windows.h>

typedef int(__cdecl* ZepAdminCapabilityEnumProc)(const wchar_t*, int*, const wchar_t*);

extern "C" unsigned long __cdecl ZepEnumHalvoAdminCapabilities(const wchar_t*, const wchar_t*, const wchar_t*, int,
                                                              ZepAdminCapabilityEnumProc)
{
    return 0;
}
