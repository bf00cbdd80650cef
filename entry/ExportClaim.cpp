/*
 * Pairs an in-process claim with a machine-wide named mutex: Take gets both or gives the first
 * back, and the destructor gives up what is held in reverse order.
 */
#include "entry/ExportClaim.h"

#include "configurator/CorePlugin.h"
#include "foundation/Trace.h"

const wchar_t kExportMutexName[] = L"Global\\qenraCU.ConfigurationExport";

namespace {

const wchar_t kScope[] = L"=== Function ";

} // namespace

CExportClaim::~CExportClaim()
{
    // Non-null means owned, as Take stores the handle only after a successful wait. ReleaseMutex
    // works only on the owning thread, so destroy the object on the thread that called Take.
    if (m_hMutex != nullptr) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
    if (m_bPlugin)
        ReleaseCorePluginClaim();
}

bool CExportClaim::Take(const wchar_t* pszFunction)
{
    if (!TryClaimCorePlugin()) {
        LogTrace(kScope, pszFunction, L"another call is using the core plug-in");
        return false;
    }
    m_bPlugin = true;
    // Created unowned, so the wait alone decides ownership, whether the mutex is new or already
    // existed.
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, kExportMutexName);
    if (hMutex == nullptr) {
        // Saved before LogTrace, whose own calls could change it.
        DWORD dwError = GetLastError();
        LogTrace(kScope, pszFunction, L"the machine's claim of the configuration exports cannot be had");
        LogErrorCode(dwError);
    } else {
        switch (WaitForSingleObject(hMutex, 0)) {
        case WAIT_OBJECT_0:
            m_hMutex = hMutex;
            return true;
        case WAIT_ABANDONED:
            // Its holder ended inside a call; what that call left is for this one to mend.
            LogTrace(kScope, pszFunction, L"a configuration export that ended without finishing is taken over");
            m_hMutex = hMutex;
            return true;
        case WAIT_TIMEOUT:
            LogTrace(kScope, pszFunction, L"another configuration export runs on this machine: nothing was changed");
            break;
        default:
            LogTrace(kScope, pszFunction, L"the machine's claim of the configuration exports cannot be had");
            LogLastError();
            break;
        }
        // Reached only without ownership, so the handle is closed but not released.
        CloseHandle(hMutex);
    }
    ReleaseCorePluginClaim();
    m_bPlugin = false;
    return false;
}
