#include "devmode/layouts/DevModePcl.h"

#include "devmode/layouts/HeaderRepair.h"
#include "devmode/layouts/PluginFeatureMap.h"

#include <new>

const PluginLayout CDevModePcl::kLayout = {
    L"CDevModePcl",
    offsetof(UNIDRVEXTRA, wCoreJTExpSize),
    offsetof(UNIDRVEXTRA, wCoreFullSize),
    offsetof(UNIDRVEXTRA, wOEMExtra),
    sizeof(UNIDRVEXTRA),
    sizeof(OEMDEV_PCL),
    5808,   // smallest record taken in: the whole scratch size
    5016,   // the whole OEM block
    offsetof(OEMDEV_PCL, cAppName),
    false,   // a short core record fails without a line
    false,   // wOEMExtra and dwSize keep the adopted values until the header repair
    false,   // the required size is the scratch size
    &kPclFeatureMap,
    &kPclDataSpec,
    &kPclHeader,
};

CDevModePcl::CDevModePcl(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry)
    : CPluginDevMode(pConfigurator, kLayout)
{
    Create(pdm, bFromRegistry);
}

int CDevModePcl::Check(const DEVMODEW* pdm)
{
    return CheckRecord(kLayout, pdm);
}

IDevMode* CDevModePcl::Clone(IDevMode* pSrc)
{
    CHeldRecord record(pSrc);
    if (record.Failed())
        return nullptr;
    return FinishClone(new (std::nothrow) CDevModePcl(m_pConfigurator, record.Get(), 0), pSrc);
}
