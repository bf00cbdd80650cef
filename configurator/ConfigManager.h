#pragma once
// Configurator managers: the configurators of one driver package, handed out by printer
// name or printer handle and made on demand. One manager serves one core plug-in, held
// with the plug-in's driver type in a CConfigManagerHolder; the driver's user-interface
// core module receives it as IConfigManager.
#include "configurator/Configurator.h"
#include "configurator/InterfaceConfigurator.h"
#include "configurator/LiteConfigurator.h"
#include "configurator/PluginConfigurators.h"
#include "foundation/Lists.h"
#include "foundation/WideString.h"

#include <windows.h>

// The core module calls these operations by their position in the table; the order is
// fixed and laid out as Microsoft's compiler lays it out (see IConfigurator.h): no C++
// virtual destructor, DeleteThis in the destructor's place.
class IConfigManager
{
public:
    // The manager's stub configurator, which knows only the package.
    virtual IConfigurator* GetLiteConfigurator() = 0;
    // The configurator made for the printer name, else for the printer of the handle;
    // null when there is none.
    virtual IConfigurator* GetConfigurator(HANDLE hPrinter, const wchar_t* pszName) = 0;
    // The destructor's slot: destroys the manager with its configurators, and frees it
    // when bit 0 of nFlags is set. Returns the object's address.
    virtual void* DeleteThis(unsigned int nFlags) = 0;

protected:
    ~IConfigManager() = default;
};

// The color-matching replacement of CCustomConfiguratorT: for an AdjustmentColorMatching
// capability with an item of "VALUE" 4, a new capability of the same id whose items are
// cap's, keyed by "VALUE", after that item took the first item's value (so it falls away
// unless it is the first). Null for every other capability, which is kept as it is.
CCapability* MakeColorMatchingReplacement(CCapability* pCapability);

// A configurator of class X as the managers make it: X itself, except for the way it
// takes a capability read from the model, the configuration or the capability cache.
template <class X>
class CCustomConfiguratorT : public X
{
public:
    explicit CCustomConfiguratorT(const wchar_t* pszBasePath) : X(pszBasePath) {}

    // True when the configurator kept cap; false when the caller still owns it.
    bool AddCapability(CCapability* pCapability) override
    {
        CCapability* pReplacement = MakeColorMatchingReplacement(pCapability);
        if (pReplacement == nullptr)
            return X::AddCapability(pCapability);
        if (!X::AddCapability(pReplacement))
            delete pReplacement;
        return false;
    }
};

// TConfigurator names the instance; the class a manager makes is the one of the
// AddConfigurator variant called, chosen by the driver type.
template <class TConfigurator, class TLite>
class CConfigManagerT : public IConfigManager
{
public:
    explicit CConfigManagerT(const wchar_t* pszPath);

    IConfigurator* GetLiteConfigurator() override;
    IConfigurator* GetConfigurator(HANDLE hPrinter, const wchar_t* pszName) override;
    void* DeleteThis(unsigned int nFlags) override;

    // A CCustomConfiguratorT<X> for the printer, kept by the manager; the one the manager
    // already holds for that printer when another caller made it first. Null when it
    // cannot be made or kept.
    template <class X>
    IConfigurator* AddConfigurator(const wchar_t* pszPrinterName);
    template <class X>
    IConfigurator* AddConfiguratorByHandle(HANDLE hPrinter);

    // Virtual so that DeleteThis destroys the manager whole; its slots come after the
    // interface's.
    virtual ~CConfigManagerT();

    CPtrArray<CConfigurator> m_aConfigurators;   // in creation order, owned
    CString m_strPath;
    TLite* m_pLite;
    CRITICAL_SECTION m_cs;   // guards m_aConfigurators

private:
    // The first configurator whose printer name is exactly pszName, or null; the caller
    // holds m_cs.
    CConfigurator* FindByName(const wchar_t* pszName);
    // Keeps pConfigurator, or deletes it when the array cannot grow.
    IConfigurator* Keep(CConfigurator* pConfigurator);
    // The configurator the manager holds for pszName (when not empty), else a new
    // CCustomConfiguratorT<X> named by setName and kept (bMade); null when it cannot be
    // made or kept. The caller holds m_cs.
    template <class X, class TSetName>
    IConfigurator* FindOrMake(const wchar_t* pszName, TSetName setName, bool& bMade);

    CConfigManagerT(const CConfigManagerT&) = delete;
    CConfigManagerT& operator=(const CConfigManagerT&) = delete;
};

// The manager of the own driver and of the PCL plug-in, and that of the PostScript plug-in.
typedef CConfigManagerT<CCustomConfiguratorT<CInterfaceConfigurator>, CLiteConfigurator> CInterfaceConfigManager;
typedef CConfigManagerT<CCustomConfiguratorT<CUIPluginConfigurator>, CLiteConfigurator> CUIPluginConfigManager;
// Both are made, with every AddConfigurator variant, in ConfigManager.cpp.
extern template class CConfigManagerT<CCustomConfiguratorT<CInterfaceConfigurator>, CLiteConfigurator>;
extern template class CConfigManagerT<CCustomConfiguratorT<CUIPluginConfigurator>, CLiteConfigurator>;

class CConfigManagerHolder
{
public:
    // The manager of the driver type (0, 1, 2) for the package path; none for another
    // type or when it cannot be made.
    CConfigManagerHolder(unsigned int nDriverType, const CString& strPath);
    ~CConfigManagerHolder();

    // The manager's AddConfigurator variants of the driver type: 0 the own driver, 1 the
    // PostScript plug-in, 2 the PCL plug-in. Null without a manager.
    IConfigurator* AddConfigurator(const wchar_t* pszPrinterName);
    IConfigurator* AddConfiguratorByHandle(HANDLE hPrinter);

    unsigned int m_nDriverType;
    IConfigManager* m_pManager;   // owned, may be null

private:
    CConfigManagerHolder(const CConfigManagerHolder&) = delete;
    CConfigManagerHolder& operator=(const CConfigManagerHolder&) = delete;
};
