#pragma once
// The configurators of the two plug-in drivers: the PostScript plug-in (driver type 1,
// described by a PPD file) and the PCL plug-in on Unidrv (driver type 2, described by a
// GPD file). Both set and test the print processor OEM name + "pp". Until the readers of
// the description files exist they read nothing of their own: everything else, their
// capabilities too, is the configurator's.
#include "configurator/Configurator.h"

class CPluginConfigurator : public CConfigurator
{
public:
    explicit CPluginConfigurator(const wchar_t* pszBasePath);
    ~CPluginConfigurator() override;

    bool IsPluginDriver() override;
    bool IsPrintProcessorSet() override;
};

class CUIPluginConfigurator : public CPluginConfigurator
{
public:
    explicit CUIPluginConfigurator(const wchar_t* pszBasePath);
    ~CUIPluginConfigurator() override;

    unsigned int GetDriverType() override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;
};

class CUnidrvPluginConfigurator : public CPluginConfigurator
{
public:
    explicit CUnidrvPluginConfigurator(const wchar_t* pszBasePath);
    ~CUnidrvPluginConfigurator() override;

    unsigned int GetDriverType() override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;
};
