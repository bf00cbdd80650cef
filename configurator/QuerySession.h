#pragma once
// One session with the package's network-query module on a worker thread of its own:
// the module is loaded, the query prepared, the request sent, the response copied, the
// query completed and the module unloaded there, so that a device that never answers
// holds up its caller only as long as the caller chooses to wait.
//
// The session is shared by the caller and the worker and freed by whichever lets go
// last. The worker touches nothing but the session; it keeps this library loaded until
// it has returned.
#include <windows.h>

#include <string>

class CQuerySession
{
public:
    enum Outcome
    {
        NotRun,          // the worker did not finish (or never started)
        NoModule,        // the module does not load
        NoExports,       // it lacks the prepare or complete function or both update functions
        NotPrepared,     // the preparation failed or gave no handle: nothing was asked
        UpdateFailed,    // the update call failed
        Answered,        // the update call succeeded (the response may still be null)
    };

    // Starts a session on a worker thread; pszServer may be null. Null when no thread
    // could be started.
    static CQuerySession* Start(const wchar_t* pszModulePath, const wchar_t* pszPort, const wchar_t* pszServer,
                                const wchar_t* pszRequest);

    // Waits at most dwMilliseconds for the worker; true when it has finished, and the
    // results below may be read.
    bool Wait(DWORD dwMilliseconds);
    bool IsRunning();
    // Lets go of the caller's share.
    void Release();

    // Results, valid once Wait answered true.
    Outcome m_outcome;
    BOOL m_bPrepareResult;      // what the preparation returned
    bool m_bHasResponse;        // the update call gave a response text
    std::wstring m_response;    // its copy

private:
    CQuerySession();
    ~CQuerySession();
    CQuerySession(const CQuerySession&) = delete;
    CQuerySession& operator=(const CQuerySession&) = delete;

    static DWORD WINAPI ThreadMain(void* pParameter);
    void Run() noexcept;
    void Talk() noexcept;

    volatile LONG m_nRefs;
    HANDLE m_hDone;   // set by the worker when it has finished
    HMODULE m_hSelf;  // this library, held for the worker
    std::wstring m_modulePath;
    std::wstring m_port;
    std::wstring m_server;
    bool m_bHasServer;
    std::wstring m_request;
};
