#pragma once
// Holds a critical section for the lifetime of the object.
#include <windows.h>

class CSectionLock
{
public:
    explicit CSectionLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CSectionLock() { LeaveCriticalSection(&m_cs); }
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

// Holds a mutex that processes name alike, for state they share outside themselves
// (registry values, files). The wait is bounded: when the mutex is not had in time (or
// cannot be made, or there is no name) the holder goes on without it and IsHeld() says
// so. A holder that died leaves the mutex to the next one. Re-entrant on its thread.
class CProcessLock
{
public:
    CProcessLock(const wchar_t* pszName, DWORD dwTimeout) : m_hMutex(nullptr), m_bHeld(false)
    {
        if (pszName != nullptr && *pszName != L'\0')
            m_hMutex = CreateMutexW(nullptr, FALSE, pszName);
        if (m_hMutex != nullptr) {
            DWORD dw = WaitForSingleObject(m_hMutex, dwTimeout);
            m_bHeld = dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED;
        }
    }
    ~CProcessLock()
    {
        if (m_bHeld)
            ReleaseMutex(m_hMutex);
        if (m_hMutex != nullptr)
            CloseHandle(m_hMutex);
    }
    CProcessLock(const CProcessLock&) = delete;
    CProcessLock& operator=(const CProcessLock&) = delete;

    bool IsHeld() const { return m_bHeld; }

private:
    HANDLE m_hMutex;
    bool m_bHeld;
};
