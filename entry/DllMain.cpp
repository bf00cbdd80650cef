#include <windows.h>

// The entry point does no work of its own: the static tables are built by the
// runtime's initialisers before it runs.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    (void)hInstance;
    (void)dwReason;
    (void)lpReserved;
    return TRUE;
}
