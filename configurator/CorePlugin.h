#pragma once
// The core plug-in: what the library hands to the driver's user-interface core module
// (a sibling module of the package, prefix + "uc.dll"). It loads the core module when
// first referenced, gives it the configurator manager of the driver type, makes and ends
// DEVMODE objects of that type for it, and lends it an allocator for the lists that cross
// the module boundary.
#include "configurator/ConfigManager.h"
#include "foundation/Lists.h"
#include "foundation/WideString.h"

#include <windows.h>

class IDevMode;

// The core module calls these operations by their position in the table; the order is
// fixed and laid out as Microsoft's compiler lays it out (see IConfigurator.h). The
// reserved operations keep their places and answer as the module expects of them; a 0
// answer fills the whole result register.
class ICorePlugin
{
public:
    // The core module gives its own object; ppManager (may be null) receives the manager.
    virtual void AttachCore(IConfigManager** ppManager, void* pCore) = 0;
    // A DEVMODE object of the driver type for the configurator, or null.
    virtual IDevMode* CreateDevMode(IConfigurator* pConfigurator, const DEVMODEW* pdm,
                                    unsigned char bFromRegistry) = 0;
    // Ends *ppDevMode and clears the pointer; false for a null ppDevMode.
    virtual bool ReleaseDevMode(IDevMode** ppDevMode) = 0;
    virtual IAllocator* GetAllocator() = 0;
    virtual bool Reserved4() = 0;
    virtual bool Reserved5() = 0;
    virtual UINT_PTR Reserved6() = 0;
    virtual void Reserved7() = 0;
    // The core module is loaded and has attached.
    virtual bool IsValid() = 0;
    virtual UINT_PTR Reserved9() = 0;
    virtual void Reserved10() = 0;
    // The destructor's slot: destroys the plug-in (unloading the core module without
    // telling it), and frees it when bit 0 of nFlags is set. Returns the object's address.
    virtual void* DeleteThis(unsigned int nFlags) = 0;

protected:
    ~ICorePlugin() = default;
};

// The runtime heap, for the core module's lists.
class CCoreAllocator final : public IAllocator
{
public:
    // Zero-filled; null when nCount x cbElement overflows or memory is exhausted.
    void* Alloc(size_t nCount, size_t cbElement) override;
    // The part beyond the block's old size (as the heap reports it) is zero-filled; on
    // failure null, and pBlock stays as it was.
    void* Realloc(void* pBlock, size_t nCount, size_t cbElement) override;
    void Free(void* pBlock) override;
};

class CAppCorePlugin : public ICorePlugin
{
public:
    // The core module is strModulePrefix + "uc.dll"; the manager is made for the driver
    // type and the prefix.
    CAppCorePlugin(const CString& strModulePrefix, unsigned int nDriverType);

    // The first reference loads the core module and calls its "CoreInitialize"; the last
    // calls its "CoreRelease" and unloads it. Both run under m_cs, which lets the core
    // module call back into the plug-in from inside them.
    void AddRef();
    void Release();

    // Replaces the configurator manager with a fresh one of the driver type for
    // strModulePrefix; every configurator of the old manager goes with it. A manager
    // that cannot be made leaves the plug-in without one.
    void PrepareConfiguration(unsigned int nDriverType, const CString& strModulePrefix);

    void AttachCore(IConfigManager** ppManager, void* pCore) override;
    // CreateDevMode and ReleaseDevMode make and end objects of the DEVMODE classes, which
    // lie in a layer above this one: they are defined with them, in
    // devmode/layouts/CorePluginDevModes.cpp.
    IDevMode* CreateDevMode(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned char bFromRegistry) override;
    bool ReleaseDevMode(IDevMode** ppDevMode) override;
    IAllocator* GetAllocator() override;
    bool Reserved4() override;
    bool Reserved5() override;
    UINT_PTR Reserved6() override;
    void Reserved7() override;
    bool IsValid() override;
    UINT_PTR Reserved9() override;
    void Reserved10() override;
    void* DeleteThis(unsigned int nFlags) override;

    // Virtual so that DeleteThis destroys the plug-in whole; its slots come after the
    // interface's.
    virtual ~CAppCorePlugin();

    CString m_strModule;
    int m_lockCount;
    IAllocator* m_pAllocator;   // a CCoreAllocator, owned
    HMODULE m_hLib;
    void* m_pCore;   // the core module's object; cleared whenever the module is unloaded
    CRITICAL_SECTION m_cs;   // re-entrant; guards m_lockCount, m_hLib and the validity test
    CConfigManagerHolder* m_pHolder;   // owned, may be null
    unsigned int m_nDriverType;

private:
    // Frees the core module, when loaded, without calling it; no callback can reach its
    // code afterwards.
    void FreeCoreModule();

    CAppCorePlugin(const CAppCorePlugin&) = delete;
    CAppCorePlugin& operator=(const CAppCorePlugin&) = delete;
};

// References a plug-in for its lifetime.
template <class T>
class CAutoCoreSupportT
{
public:
    explicit CAutoCoreSupportT(T* pT) : m_pT(pT)
    {
        if (m_pT != nullptr)
            m_pT->AddRef();
    }
    virtual ~CAutoCoreSupportT()
    {
        if (m_pT != nullptr)
            m_pT->Release();
        m_pT = nullptr;
    }

    T* m_pT;

private:
    CAutoCoreSupportT(const CAutoCoreSupportT&) = delete;
    CAutoCoreSupportT& operator=(const CAutoCoreSupportT&) = delete;
};

// The plug-in of the running export; one at a time per process.
extern CAppCorePlugin* g_pCorePlugin;

// An export call owns g_pCorePlugin from a TryClaimCorePlugin that answered true until
// its ReleaseCorePluginClaim. False while another call owns it or it is set.
bool TryClaimCorePlugin();
void ReleaseCorePluginClaim();

// Gives up the claim of TryClaimCorePlugin on every way out.
struct CCorePluginClaim
{
    CCorePluginClaim() = default;
    ~CCorePluginClaim() { ReleaseCorePluginClaim(); }
    CCorePluginClaim(const CCorePluginClaim&) = delete;
    CCorePluginClaim& operator=(const CCorePluginClaim&) = delete;
};

// The configurator of g_pCorePlugin's manager for the printer name, made with the
// AddConfigurator variant of the holder's driver type when the manager has none. Null
// without a plug-in, holder or manager, or for an unknown driver type.
IConfigurator* CoreSupportDispatch(const wchar_t* pszPrinterName);
