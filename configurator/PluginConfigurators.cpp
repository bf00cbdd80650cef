#include "configurator/PluginConfigurators.h"

namespace {

const wchar_t kPluginProcessorSuffix[] = L"pp";

} // namespace

CPluginConfigurator::CPluginConfigurator(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}

CPluginConfigurator::~CPluginConfigurator() {}

bool CPluginConfigurator::IsPluginDriver()
{
    return true;
}

bool CPluginConfigurator::IsPrintProcessorSet()
{
    return HasPrintProcessor(kPluginProcessorSuffix);
}

CUIPluginConfigurator::CUIPluginConfigurator(const wchar_t* pszBasePath) : CPluginConfigurator(pszBasePath) {}

CUIPluginConfigurator::~CUIPluginConfigurator() {}

unsigned int CUIPluginConfigurator::GetDriverType()
{
    return 1;
}

void CUIPluginConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPrintProcessorOf(pszPrinterName, kPluginProcessorSuffix, L"CUIPluginConfigurator");
}

CUnidrvPluginConfigurator::CUnidrvPluginConfigurator(const wchar_t* pszBasePath)
    : CPluginConfigurator(pszBasePath)
{
}

CUnidrvPluginConfigurator::~CUnidrvPluginConfigurator() {}

unsigned int CUnidrvPluginConfigurator::GetDriverType()
{
    return 2;
}

void CUnidrvPluginConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPrintProcessorOf(pszPrinterName, kPluginProcessorSuffix, L"CUnidrvPluginConfigurator");
}
