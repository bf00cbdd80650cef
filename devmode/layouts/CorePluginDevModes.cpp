// The core plug-in's DEVMODE operations, defined with the DEVMODE classes they make.
#include "configurator/CorePlugin.h"

#include "devmode/IDevMode.h"

IDevMode* CAppCorePlugin::CreateDevMode(IConfigurator* pConfigurator, const DEVMODEW* pdm,
                                        unsigned char bFromRegistry)
{
    // No DEVMODE class of any driver type is made here yet.
    (void)pConfigurator;
    (void)pdm;
    (void)bFromRegistry;
    return nullptr;
}

bool CAppCorePlugin::ReleaseDevMode(IDevMode** ppDevMode)
{
    if (ppDevMode == nullptr)
        return false;
    if (*ppDevMode != nullptr && m_nDriverType <= 2)
        (*ppDevMode)->Release(1);
    *ppDevMode = nullptr;
    return true;
}
