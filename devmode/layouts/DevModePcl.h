#pragma once
// CDevModePcl: the DEVMODE object of the PCL plug-in on the system Unidrv driver
// (driver type 2): public part, UNIDRVEXTRA and the PCL form of OEMDEV, 5808 bytes
// from scratch.
#include "devmode/layouts/PluginDevMode.h"

class CDevModePcl : public CPluginDevMode
{
public:
    // pConfigurator must not be null. pdm is taken when it passes Check; otherwise, with
    // bFromRegistry, the printer's stored record; otherwise a scratch record.
    CDevModePcl(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry);

    // 1 when pdm is large enough, carries the OEM signature and can be held.
    static int Check(const DEVMODEW* pdm);

    IDevMode* Clone(IDevMode* pSrc) override;
    // The public lines, then those of UNIDRVEXTRA and the PCL form of OEMDEV.
    unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) override;

    static const PluginLayout kLayout;

protected:
    // Objects end only through Release.
    ~CDevModePcl() override = default;
};
