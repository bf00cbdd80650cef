/*
 * Makes the configurators of a driver package on demand, keeps them and finds them again by
 * printer name. A CConfigManagerHolder picks the manager class from the driver type, and its two
 * add calls go through VisitManager, which pairs that manager with the configurator class to
 * build. The manager searches its owned array under m_cs and adds to it on a miss, so a lookup and
 * the creation that follows cannot interleave with another caller's. Configurators handed out stay
 * the manager's property and live until it is destroyed.
 */
#include "configurator/ConfigManager.h"

#include "configurator/PrinterFacts.h"
#include "configurator/SlotGuard.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/CapabilityIds.h"

#include <cwchar>
#include <memory>
#include <type_traits>

namespace {

const wchar_t kValue[] = L"VALUE";

// Calls visit(manager, tag) with the manager of the driver type as its own class and a
// null pointer of the configurator class that type's AddConfigurator variant makes.
template <class TVisit>
IConfigurator* VisitManager(unsigned int nDriverType, IConfigManager* pManager, TVisit visit)
{
    if (pManager == nullptr)
        return nullptr;
    // The casts are unchecked downcasts, so this table has to agree with the classes the
    // CConfigManagerHolder constructor creates, and m_nDriverType must not change afterwards.
    // Types 0 and 2 share a manager class and differ only in the tag.
    switch (nDriverType) {
    case 0:
        return visit(static_cast<CInterfaceConfigManager*>(pManager), static_cast<CInterfaceConfigurator*>(nullptr));
    case 1:
        return visit(static_cast<CUIPluginConfigManager*>(pManager), static_cast<CUIPluginConfigurator*>(nullptr));
    case 2:
        return visit(static_cast<CInterfaceConfigManager*>(pManager),
                     static_cast<CUnidrvPluginConfigurator*>(nullptr));
    default:
        return nullptr;
    }
}

} // namespace

// Works on the caller's capability in place: the item of value 4 is rewritten before the merge,
// and the caller still owns pCapability afterwards. With item values 1, 2, 4 the last becomes 1,
// and merging by "VALUE" leaves 1 and 2 in the new capability.
CCapability* MakeColorMatchingReplacement(CCapability* pCapability)
{
    if (pCapability == nullptr ||
        GetCapabilityType(pCapability->GetParamValue(L"ID")) != ctAdjustmentColorMatching)
        return nullptr;
    CCapabilityItem* pSelected = pCapability->FindItemByParams(L"VALUE=%d", 4);
    if (pSelected == nullptr)
        return nullptr;
    std::unique_ptr<CCapability> pNew(new CCapability(pCapability->m_strId));
    // The new capability owns the parameter only once Add succeeds; until then it must be deleted
    // here.
    CParameter* pValue = new CParameter(kValue, pCapability->GetParamValue(kValue));
    if (!pNew->Add(pValue))
        delete pValue;
    // Index 0 exists because an item was found above. If that item is itself the first, it is
    // given its own value and stays 4.
    CParameter first(kValue, pCapability->m_aItems[0]->GetParamValue(kValue));
    pSelected->Update(&first);
    pNew->MergeItems(pCapability, CString(kValue));
    return pNew.release();
}

template <class TConfigurator, class TLite>
CConfigManagerT<TConfigurator, TLite>::CConfigManagerT(const wchar_t* pszPath)
    : m_aConfigurators(true), m_strPath(pszPath), m_pLite(new TLite(pszPath))
{
    InitializeCriticalSection(&m_cs);
}

template <class TConfigurator, class TLite>
CConfigManagerT<TConfigurator, TLite>::~CConfigManagerT()
{
    // No lock is taken, so no other thread may still be inside a manager call. The section goes
    // last.
    m_aConfigurators.RemoveAll();
    delete m_pLite;
    m_pLite = nullptr;
    DeleteCriticalSection(&m_cs);
}

template <class TConfigurator, class TLite>
void* CConfigManagerT<TConfigurator, TLite>::DeleteThis(unsigned int nFlags)
{
    // Flags 1 or 3 destroy and free, 0 or 2 only destroy and leave the storage to the caller.
    // Either way the returned address no longer names a live object.
    if (nFlags & 1)
        delete this;
    else
        this->~CConfigManagerT();
    return this;
}

template <class TConfigurator, class TLite>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::GetLiteConfigurator()
{
    return m_pLite;
}

template <class TConfigurator, class TLite>
CConfigurator* CConfigManagerT<TConfigurator, TLite>::FindByName(const wchar_t* pszName)
{
    // The comparison is case-sensitive, so "Office" and "office" are two printers. Empty slots and
    // configurators without a name are passed over.
    for (int i = 0; i < m_aConfigurators.GetSize(); ++i) {
        CConfigurator* p = m_aConfigurators[i];
        const wchar_t* pszPrinterName = p != nullptr ? p->GetPrinterName() : nullptr;
        if (pszPrinterName != nullptr && wcscmp(pszPrinterName, pszName) == 0)
            return p;
    }
    return nullptr;
}

template <class TConfigurator, class TLite>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::GetConfigurator(HANDLE hPrinter, const wchar_t* pszName)
{
    // The name has priority; the handle is tried only when the name is missing, empty or unknown.
    // Nothing is created here.
    return SlotGuard(static_cast<IConfigurator*>(nullptr), [&]() -> IConfigurator* {
        if (pszName != nullptr && *pszName != L'\0') {
            CSectionLock lock(m_cs);
            CConfigurator* p = FindByName(pszName);
            if (p != nullptr) {
                LogMessage(L"GetConfigurator(): found Configurator by name: \"%s\"", pszName);
                return p;
            }
        }
        // The spooler is asked outside the lock.
        CString name = PrinterNameOfHandle(hPrinter);
        // An empty name means the handle gave none, and must not be matched against the array.
        if (!name.IsEmpty()) {
            CSectionLock lock(m_cs);
            CConfigurator* p = FindByName(name);
            if (p != nullptr) {
                LogMessage(L"GetConfigurator(): found Configurator by handle: \"%s\"", name.GetString());
                return p;
            }
        }
        LogMessage(L"GetConfigurator(): didn't find Configurator");
        return nullptr;
    });
}

// Takes ownership in both outcomes, so the caller must not touch the pointer after a null result.
template <class TConfigurator, class TLite>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::Keep(CConfigurator* pConfigurator)
{
    if (m_aConfigurators.Add(pConfigurator))
        return pConfigurator;
    delete pConfigurator;
    return nullptr;
}

template <class TConfigurator, class TLite>
template <class X, class TSetName>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::FindOrMake(const wchar_t* pszName, TSetName setName,
                                                                 bool& bMade)
{
    // Stays false for a configurator that was already held, so the callers log only real
    // creations.
    bMade = false;
    // Two callers that missed the printer at once get one configurator.
    if (pszName != nullptr && *pszName != L'\0') {
        // The match is by name alone: a configurator made earlier is returned whatever class X it
        // was built with. A null or empty name skips the search, so each such call adds another
        // configurator.
        CConfigurator* pFound = FindByName(pszName);
        if (pFound != nullptr)
            return pFound;
    }
    // The unique_ptr frees the object if setName throws; from release on, Keep is responsible for
    // it.
    std::unique_ptr<CConfigurator> pNew(new CCustomConfiguratorT<X>(m_strPath));
    setName(pNew.get());
    IConfigurator* pKept = Keep(pNew.release());
    bMade = pKept != nullptr;
    return pKept;
}

template <class TConfigurator, class TLite>
template <class X>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::AddConfigurator(const wchar_t* pszPrinterName)
{
    try {
        CSectionLock lock(m_cs);
        bool bMade = false;
        IConfigurator* p =
            FindOrMake<X>(pszPrinterName, [&](CConfigurator* pNew) { pNew->SetPrinterName(pszPrinterName); }, bMade);
        if (bMade)
            LogMessage(L"AddConfigurator(): created Configurator by name: \"%s\"",
                       pszPrinterName != nullptr ? pszPrinterName : L"");
        return p;
    } catch (...) {
        return nullptr;
    }
}

template <class TConfigurator, class TLite>
template <class X>
IConfigurator* CConfigManagerT<TConfigurator, TLite>::AddConfiguratorByHandle(HANDLE hPrinter)
{
    try {
        CSectionLock lock(m_cs);
        bool bMade = false;
        // The temporary name lives until the whole call ends, so the pointer FindOrMake receives
        // stays valid throughout.
        IConfigurator* p = FindOrMake<X>(PrinterNameOfHandle(hPrinter),
                                         [&](CConfigurator* pNew) { pNew->SetPrinterName(hPrinter); }, bMade);
        if (bMade)
            LogMessage(L"AddConfigurator(): created Configurator by handle: \"%s\"", p->GetPrinterName());
        return p;
    } catch (...) {
        return nullptr;
    }
}

template class CConfigManagerT<CCustomConfiguratorT<CInterfaceConfigurator>, CLiteConfigurator>;
template class CConfigManagerT<CCustomConfiguratorT<CUIPluginConfigurator>, CLiteConfigurator>;

// Instantiating the class does not instantiate its member templates, and their bodies are visible
// only in this source file. A new configurator class therefore needs its two lines here, or its
// callers will not link.
#define ZEP_ADD_CONFIGURATOR_VARIANTS(TManager)                                                     \
    template IConfigurator* TManager::AddConfigurator<CInterfaceConfigurator>(const wchar_t*);       \
    template IConfigurator* TManager::AddConfigurator<CUIPluginConfigurator>(const wchar_t*);        \
    template IConfigurator* TManager::AddConfigurator<CUnidrvPluginConfigurator>(const wchar_t*);    \
    template IConfigurator* TManager::AddConfiguratorByHandle<CInterfaceConfigurator>(HANDLE);       \
    template IConfigurator* TManager::AddConfiguratorByHandle<CUIPluginConfigurator>(HANDLE);        \
    template IConfigurator* TManager::AddConfiguratorByHandle<CUnidrvPluginConfigurator>(HANDLE);
ZEP_ADD_CONFIGURATOR_VARIANTS(CInterfaceConfigManager)
ZEP_ADD_CONFIGURATOR_VARIANTS(CUIPluginConfigManager)
#undef ZEP_ADD_CONFIGURATOR_VARIANTS

CConfigManagerHolder::CConfigManagerHolder(unsigned int nDriverType, const CString& strPath)
    : m_nDriverType(nDriverType), m_pManager(nullptr)
{
    try {
        // Any other type, such as 3, leaves the manager null, and both add calls then return null.
        if (nDriverType == 0 || nDriverType == 2)
            m_pManager = new CInterfaceConfigManager(strPath);
        else if (nDriverType == 1)
            m_pManager = new CUIPluginConfigManager(strPath);
    } catch (...) {
        m_pManager = nullptr;
    }
}

CConfigManagerHolder::~CConfigManagerHolder()
{
    // IConfigManager has a protected, non-virtual destructor, so the manager can only be destroyed
    // through DeleteThis; bit 0 also frees it.
    if (m_pManager != nullptr && m_nDriverType <= 2)
        m_pManager->DeleteThis(1);
    m_pManager = nullptr;
}

IConfigurator* CConfigManagerHolder::AddConfigurator(const wchar_t* pszPrinterName)
{
    return VisitManager(m_nDriverType, m_pManager, [&](auto* pManager, auto* pTag) {
        // The tag is a null pointer used only for its type, never dereferenced. For type 2 this
        // calls CInterfaceConfigManager's AddConfigurator with CUnidrvPluginConfigurator.
        typedef std::remove_pointer_t<decltype(pTag)> X;
        return pManager->template AddConfigurator<X>(pszPrinterName);
    });
}

IConfigurator* CConfigManagerHolder::AddConfiguratorByHandle(HANDLE hPrinter)
{
    return VisitManager(m_nDriverType, m_pManager, [&](auto* pManager, auto* pTag) {
        typedef std::remove_pointer_t<decltype(pTag)> X;
        return pManager->template AddConfiguratorByHandle<X>(hPrinter);
    });
}
