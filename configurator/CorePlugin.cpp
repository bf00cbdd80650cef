#include "configurator/CorePlugin.h"

#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

CAppCorePlugin* g_pCorePlugin = nullptr;

namespace {

volatile LONG g_lCorePluginClaim = 0;

typedef int(WINAPI* PFN_CoreEntry)(ICorePlugin* pPlugin);

// The low 32 bits of an address, as the trace lines show it.
unsigned int Low32(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

bool ByteCount(size_t nCount, size_t cbElement, size_t& cb)
{
    if (cbElement != 0 && nCount > SIZE_MAX / cbElement)
        return false;
    cb = nCount * cbElement;
    return true;
}

// Null when memory is exhausted.
CConfigManagerHolder* NewHolder(unsigned int nDriverType, const CString& strModulePrefix)
{
    try {
        return new CConfigManagerHolder(nDriverType, strModulePrefix);
    } catch (...) {
        return nullptr;
    }
}

void CallCoreEntry(HMODULE hModule, const char* pszName, ICorePlugin* pPlugin)
{
    PFN_CoreEntry pfn = reinterpret_cast<PFN_CoreEntry>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    if (pfn != nullptr)
        pfn(pPlugin);
}

} // namespace

void* CCoreAllocator::Alloc(size_t nCount, size_t cbElement)
{
    size_t cb = 0;
    if (!ByteCount(nCount, cbElement, cb))
        return nullptr;
    return std::calloc(cb != 0 ? cb : 1, 1);
}

void* CCoreAllocator::Realloc(void* pBlock, size_t nCount, size_t cbElement)
{
    size_t cb = 0;
    if (!ByteCount(nCount, cbElement, cb))
        return nullptr;
    // A zero size would free the block and answer null, which reads as a failure with
    // the block kept: a block of one byte stands for it.
    size_t cbAsk = cb != 0 ? cb : 1;
    size_t cbOld = pBlock != nullptr ? _msize(pBlock) : 0;
    void* pNew = std::realloc(pBlock, cbAsk);
    if (pNew == nullptr)
        return nullptr;
    size_t cbKept = cbOld < cb ? cbOld : cb;
    std::memset(static_cast<char*>(pNew) + cbKept, 0, cbAsk - cbKept);
    return pNew;
}

void CCoreAllocator::Free(void* pBlock)
{
    std::free(pBlock);
}

CAppCorePlugin::CAppCorePlugin(const CString& strModulePrefix, unsigned int nDriverType)
    : m_strModule(strModulePrefix + L"uc.dll"), m_lockCount(0), m_pAllocator(nullptr), m_hLib(nullptr),
      m_pCore(nullptr), m_pHolder(nullptr), m_nDriverType(nDriverType)
{
    m_pHolder = NewHolder(nDriverType, strModulePrefix);
    m_pAllocator = new (std::nothrow) CCoreAllocator();
    InitializeCriticalSection(&m_cs);
}

CAppCorePlugin::~CAppCorePlugin()
{
    FreeCoreModule();
    delete m_pHolder;   // deletes its manager with every configurator
    m_pHolder = nullptr;
    delete static_cast<CCoreAllocator*>(m_pAllocator);
    m_pAllocator = nullptr;
    m_lockCount = 0;
    DeleteCriticalSection(&m_cs);
}

void* CAppCorePlugin::DeleteThis(unsigned int nFlags)
{
    if (nFlags & 1)
        delete this;
    else
        this->~CAppCorePlugin();
    return this;
}

void CAppCorePlugin::FreeCoreModule()
{
    if (m_hLib != nullptr)
        FreeLibrary(m_hLib);
    m_hLib = nullptr;
    m_pCore = nullptr;
}

void CAppCorePlugin::AddRef()
{
    Logger scope(L"void __cdecl CAppCorePlugin::AddRef(void)");
    CSectionLock lock(m_cs);
    LogMessage(L"CAppCorePlugin::AddRef(): started with m_lockCount = %d  m_hLib = 0x%x", m_lockCount, Low32(m_hLib));
    if (++m_lockCount == 1) {
        FreeCoreModule();
        // The module's folder and the system folder are searched for its imports, as for
        // every sibling module. The core module brings no manifest, so there is no
        // activation context to enter around the load.
        CLibrary module(m_strModule);
        m_hLib = module.m_hModule;
        module.m_hModule = nullptr;   // kept loaded beyond the holder
        if (m_hLib == nullptr)
            LogMessage(L"CAppCorePlugin::AddRef(): Error - can't load core module");
        else
            CallCoreEntry(m_hLib, "CoreInitialize", this);
    }
    LogMessage(L"CAppCorePlugin::AddRef(): ended with m_lockCount = %d  m_hLib = 0x%x", m_lockCount, Low32(m_hLib));
}

void CAppCorePlugin::Release()
{
    Logger scope(L"void __cdecl CAppCorePlugin::Release(void)");
    CSectionLock lock(m_cs);
    // A release without a reference would take the count below 0, and the next AddRef
    // would then not load the module.
    if (m_lockCount <= 0)
        return;
    if (--m_lockCount == 0 && m_hLib != nullptr) {
        CallCoreEntry(m_hLib, "CoreRelease", this);
        FreeCoreModule();
    }
}

void CAppCorePlugin::PrepareConfiguration(unsigned int nDriverType, const CString& strModulePrefix)
{
    delete m_pHolder;   // deletes its manager with every configurator
    m_pHolder = NewHolder(nDriverType, strModulePrefix);
}

void CAppCorePlugin::AttachCore(IConfigManager** ppManager, void* pCore)
{
    if (ppManager != nullptr)
        *ppManager = m_pHolder != nullptr ? m_pHolder->m_pManager : nullptr;
    m_pCore = pCore;
}

IAllocator* CAppCorePlugin::GetAllocator()
{
    return m_pAllocator;
}

bool CAppCorePlugin::Reserved4()
{
    return false;
}

bool CAppCorePlugin::Reserved5()
{
    return false;
}

UINT_PTR CAppCorePlugin::Reserved6()
{
    return 0;
}

void CAppCorePlugin::Reserved7() {}

bool CAppCorePlugin::IsValid()
{
    CSectionLock lock(m_cs);
    if (m_pCore != nullptr && m_hLib != nullptr)
        return true;
    LogMessage(L"CAppCorePlugin::IsValid(): FALSE - m_pCore = 0x%x  m_hLib = 0x%x", Low32(m_pCore), Low32(m_hLib));
    return false;
}

UINT_PTR CAppCorePlugin::Reserved9()
{
    return 0;
}

void CAppCorePlugin::Reserved10() {}

IConfigurator* CoreSupportDispatch(const wchar_t* pszPrinterName)
{
    if (g_pCorePlugin == nullptr || g_pCorePlugin->m_pHolder == nullptr ||
        g_pCorePlugin->m_pHolder->m_pManager == nullptr)
        return nullptr;
    CConfigManagerHolder* pHolder = g_pCorePlugin->m_pHolder;
    IConfigurator* pConfigurator = pHolder->m_pManager->GetConfigurator(nullptr, pszPrinterName);
    if (pConfigurator != nullptr)
        return pConfigurator;
    return pHolder->AddConfigurator(pszPrinterName);
}

bool TryClaimCorePlugin()
{
    if (InterlockedCompareExchange(&g_lCorePluginClaim, 1, 0) != 0)
        return false;
    if (g_pCorePlugin != nullptr) {
        ReleaseCorePluginClaim();
        return false;
    }
    return true;
}

void ReleaseCorePluginClaim()
{
    InterlockedExchange(&g_lCorePluginClaim, 0);
}
