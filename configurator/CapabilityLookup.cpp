// The two capability queries that the loading itself needs: the capability of a name
// and its lock. (The full set of queries lives with the other capability queries.)
#include "configurator/Configurator.h"

#include "model/CapabilityIds.h"

CCapability* CConfigurator::GetCapability(const wchar_t* pszCapName)
{
    // The empty name of an unknown id finds nothing.
    if (pszCapName == nullptr || *pszCapName == L'\0')
        return nullptr;
    EnterCriticalSection(&m_cs);
    CCapability* pFound = nullptr;
    for (int i = 0; i < m_aCapabilities.GetSize() && pFound == nullptr; ++i) {
        if (m_aCapabilities[i] != nullptr && m_aCapabilities[i]->m_strId == pszCapName)
            pFound = m_aCapabilities[i];
    }
    LeaveCriticalSection(&m_cs);
    return pFound;
}

bool CConfigurator::SetCapabilityLock(CapabilityType id, bool bLock)
{
    CCapability* pCapability = GetCapability(GetCapabilityName(id));
    if (pCapability == nullptr)
        return false;
    CParameter lock(CString(L"LOCK"), CString(bLock ? L"TRUE" : L"FALSE"));
    if (!pCapability->Update(&lock)) {
        CParameter* p = new CParameter(lock);
        if (!pCapability->Add(p))
            delete p;
    }
    return true;
}
