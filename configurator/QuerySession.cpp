/*
 * Runs one network query on a worker thread and hands the result back through a reference-counted
 * object. Start copies the arguments, holds this library loaded and creates the thread, which goes
 * through ThreadMain and Run to Talk, where the result fields are filled. Run then sets m_hDone
 * and drops the worker's share. The caller reads the results only after Wait returned true, and
 * calls Release once, even when it gives up waiting.
 */
#include "configurator/QuerySession.h"

#include "foundation/Registry.h"

#include <new>

namespace {

// The network-query module's exports.
typedef BOOL(WINAPI* PFN_SNMP_PrepareQuery)(HANDLE* phQuery);
typedef BOOL(WINAPI* PFN_SNMP_AutoUpdate_XML_Share)(HANDLE hQuery, const wchar_t* pszPort, const wchar_t* pszRequest,
                                                     wchar_t** ppszResponse, const wchar_t* pszServer);
typedef BOOL(WINAPI* PFN_SNMP_AutoUpdate_XML)(HANDLE hQuery, const wchar_t* pszPort, const wchar_t* pszRequest,
                                               wchar_t** ppszResponse);
typedef BOOL(WINAPI* PFN_SNMP_CompleteQuery)(HANDLE hQuery);

} // namespace

CQuerySession::CQuerySession()
    : m_outcome(NotRun), m_bPrepareResult(FALSE), m_bHasResponse(false), m_nRefs(0), m_hDone(nullptr),
      m_hSelf(nullptr), m_bHasServer(false)
{
}

CQuerySession::~CQuerySession()
{
    if (m_hDone != nullptr)
        CloseHandle(m_hDone);
}

CQuerySession* CQuerySession::Start(const wchar_t* pszModulePath, const wchar_t* pszPort, const wchar_t* pszServer,
                                    const wchar_t* pszRequest)
{
    CQuerySession* p = new (std::nothrow) CQuerySession();
    if (p == nullptr)
        return nullptr;
    // The worker gets copies of its own: nothing of the caller's is shared with it.
    try {
        p->m_modulePath = pszModulePath != nullptr ? pszModulePath : L"";
        p->m_port = pszPort != nullptr ? pszPort : L"";
        p->m_bHasServer = pszServer != nullptr;
        p->m_server = pszServer != nullptr ? pszServer : L"";
        p->m_request = pszRequest != nullptr ? pszRequest : L"";
    } catch (...) {
        delete p;
        return nullptr;
    }
    // Manual reset: once set, the event stays set, so repeated Wait and IsRunning calls all see
    // the finished worker.
    p->m_hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The library stays loaded while the worker runs its code, even when its host frees
    // it in the meantime.
    if (p->m_hDone == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&CQuerySession::ThreadMain)),
                            &p->m_hSelf)) {
        delete p;
        return nullptr;
    }
    // One share for the caller and one for the worker, set before the thread exists: a fast worker
    // may release its share before CreateThread has even returned.
    p->m_nRefs = 2;
    HANDLE hThread = CreateThread(nullptr, 0, &CQuerySession::ThreadMain, p, 0, nullptr);
    if (hThread == nullptr) {
        // No worker will release anything, so both shares end here; the destructor does not give
        // back the library reference.
        FreeLibrary(p->m_hSelf);
        delete p;
        return nullptr;
    }
    // Closing the handle does not stop the thread; its end is reported through m_hDone.
    CloseHandle(hThread);
    return p;
}

bool CQuerySession::Wait(DWORD dwMilliseconds)
{
    return WaitForSingleObject(m_hDone, dwMilliseconds) == WAIT_OBJECT_0;
}

bool CQuerySession::IsRunning()
{
    return !Wait(0);
}

void CQuerySession::Release()
{
    if (InterlockedDecrement(&m_nRefs) == 0)
        delete this;
}

DWORD WINAPI CQuerySession::ThreadMain(void* pParameter)
{
    CQuerySession* p = static_cast<CQuerySession*>(pParameter);
    // Copied before Run, which drops the worker's share and may thereby delete the session.
    HMODULE hSelf = p->m_hSelf;
    p->Run();
    // Freeing and exiting must be one call: after a plain FreeLibrary that dropped the last
    // reference, the thread would return into unmapped code.
    FreeLibraryAndExitThread(hSelf, 0);
    return 0;
}

void CQuerySession::Run() noexcept
{
    Talk();
    // Set before Release, which may delete the session and close the event with it.
    SetEvent(m_hDone);
    Release();
}

void CQuerySession::Talk() noexcept
{
    try {
        CLibrary module(m_modulePath.c_str());
        if (!module.IsLoaded()) {
            m_outcome = NoModule;
            return;
        }
        auto pfnPrepare = module.GetProc<PFN_SNMP_PrepareQuery>("SNMP_PrepareQuery");
        auto pfnShare = module.GetProc<PFN_SNMP_AutoUpdate_XML_Share>("SNMP_AutoUpdate_XML_Share");
        auto pfnUpdate = module.GetProc<PFN_SNMP_AutoUpdate_XML>("SNMP_AutoUpdate_XML");
        auto pfnComplete = module.GetProc<PFN_SNMP_CompleteQuery>("SNMP_CompleteQuery");
        if (pfnPrepare == nullptr || pfnComplete == nullptr || (pfnShare == nullptr && pfnUpdate == nullptr)) {
            m_outcome = NoExports;
            return;
        }
        HANDLE hQuery = nullptr;
        m_bPrepareResult = pfnPrepare(&hQuery);
        if (!m_bPrepareResult || hQuery == nullptr) {
            m_outcome = NotPrepared;
            return;
        }
        wchar_t* pszResponse = nullptr;
        // A null server stays distinct from an empty one: the module gets null only when Start got
        // null.
        const wchar_t* pszServer = m_bHasServer ? m_server.c_str() : nullptr;
        // The share function is preferred when exported; the plain one has no server parameter, so
        // the server name is then not passed on.
        BOOL bUpdated = pfnShare != nullptr
                            ? pfnShare(hQuery, m_port.c_str(), m_request.c_str(), &pszResponse, pszServer)
                            : pfnUpdate(hQuery, m_port.c_str(), m_request.c_str(), &pszResponse);
        // The response is the module's until the query is completed: copied first.
        if (bUpdated && pszResponse != nullptr) {
            // A copy that fails for lack of memory is caught here so that the query is still
            // completed below; the outcome is then Answered with m_bHasResponse false.
            try {
                m_response = pszResponse;
                m_bHasResponse = true;
            } catch (...) {
                m_response.clear();
            }
        }
        pfnComplete(hQuery);
        m_outcome = bUpdated ? Answered : UpdateFailed;
    } catch (...) {
        // Only the copies can throw (memory): the session then ends unanswered.
    }
}
