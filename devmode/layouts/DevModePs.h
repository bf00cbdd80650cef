#pragma once
// CDevModePs: the DEVMODE object of the plug-in on the system PostScript driver
// (driver type 1): public part, PSDRVEXTRA and the PostScript form of OEMDEV, 7539 bytes
// from scratch.
#include "devmode/layouts/PluginDevMode.h"

class CDevModePs : public CPluginDevMode
{
public:
    // pConfigurator must not be null. pdm is taken when it passes Check; otherwise, with
    // bFromRegistry, the printer's stored record; otherwise a scratch record.
    CDevModePs(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry);

    // 1 when pdm is large enough, carries the OEM signature and can be held.
    static int Check(const DEVMODEW* pdm);

    IDevMode* Clone(IDevMode* pSrc) override;
    // The public lines, then those of PSDRVEXTRA and the PostScript form of OEMDEV.
    unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) override;

    static const PluginLayout kLayout;

protected:
    // Objects end only through Release.
    ~CDevModePs() override = default;
};
