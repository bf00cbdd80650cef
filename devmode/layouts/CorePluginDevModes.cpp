// The core plug-in's DEVMODE operations, defined with the DEVMODE classes they make.
#include "configurator/CorePlugin.h"

#include "devmode/IDevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include <new>

IDevMode* CAppCorePlugin::CreateDevMode(IConfigurator* pConfigurator, const DEVMODEW* pdm,
                                        unsigned char bFromRegistry)
{
    // Every class reads its configurator from the start.
    if (pConfigurator == nullptr)
        return nullptr;
    try {
        switch (m_nDriverType) {
        case 0:
            return new CDevModeUni(pConfigurator, pdm, bFromRegistry);
        case 1:
            return new CDevModePs(pConfigurator, pdm, bFromRegistry);
        case 2:
            return new CDevModePcl(pConfigurator, pdm, bFromRegistry);
        default:
            return nullptr;
        }
    } catch (...) {
        // No exception leaves a slot the core module calls.
        return nullptr;
    }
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
