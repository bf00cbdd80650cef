/*
 * Binds the shared plug-in DEVMODE code to the PSDRVEXTRA and OEMDEV_PS layout: construction,
 * Check and Clone work from the one kLayout table, so a size or offset changed there reaches all
 * three.
 */
#include "devmode/layouts/DevModePs.h"

#include "devmode/layouts/HeaderRepair.h"
#include "devmode/layouts/PluginFeatureMap.h"

#include <new>

const PluginLayout CDevModePs::kLayout = {
    L"CDevModePs",
    offsetof(PSDRVEXTRA, wCoreJTExpSize),
    offsetof(PSDRVEXTRA, wCoreFullSize),
    offsetof(PSDRVEXTRA, wOEMExtra),
    sizeof(PSDRVEXTRA),
    sizeof(OEMDEV_PS),
    4371,   // smallest record taken in
    3427,   // smallest OEM block taken in
    offsetof(OEMDEV_PS, cAppName),
    true,
    true,
    true,
    &kPsFeatureMap,
    &kPsDataSpec,
    &kPsHeader,
};

CDevModePs::CDevModePs(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry)
    : CPluginDevMode(pConfigurator, kLayout)
{
    Create(pdm, bFromRegistry);
}

int CDevModePs::Check(const DEVMODEW* pdm)
{
    return CheckRecord(kLayout, pdm);
}

IDevMode* CDevModePs::Clone(IDevMode* pSrc)
{
    CHeldRecord record(pSrc);
    // Stop before construction: with a null record the constructor would build a scratch record,
    // which is no clone.
    if (record.Failed())
        return nullptr;
    return FinishClone(new (std::nothrow) CDevModePs(m_pConfigurator, record.Get(), 0), pSrc);
}
