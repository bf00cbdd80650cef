#include "configurator/PluginConfigurators.h"

#include "configurator/PrinterFacts.h"
#include "configurator/SlotGuard.h"
#include "foundation/Trace.h"

#include <winspool.h>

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

void CPluginConfigurator::SetPluginPrintProcessor(const wchar_t* pszClass, const wchar_t* pszPrinterName)
{
    SlotGuard([&] {
        if (pszPrinterName == nullptr) {
            LogMessage(L"%s::SetPrinterProcessor(): wrong printer name", pszClass);
            return;
        }
        // Only a printer that opens with all access can take another processor; the
        // plug-ins say so in lines of their own before the common steps run.
        PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
        CPrinterHandleHolder printer;
        if (*pszPrinterName == L'\0' ||
            !OpenPrinterW(const_cast<wchar_t*>(pszPrinterName), &printer.m_hPrinter, &defaults)) {
            printer.m_hPrinter = nullptr;
            LogMessage(L"%s::SetPrinterProcessor(): can't open printer %s", pszClass, pszPrinterName);
            return;
        }
        ClosePrinterHandle(printer);
        SetPrintProcessorOf(pszPrinterName, kPluginProcessorSuffix);
    });
}

CUIPluginConfigurator::CUIPluginConfigurator(const wchar_t* pszBasePath) : CPluginConfigurator(pszBasePath) {}

CUIPluginConfigurator::~CUIPluginConfigurator() {}

unsigned int CUIPluginConfigurator::GetDriverType()
{
    return 1;
}

void CUIPluginConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPluginPrintProcessor(L"CUIPluginConfigurator", pszPrinterName);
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
    SetPluginPrintProcessor(L"CUnidrvPluginConfigurator", pszPrinterName);
}
