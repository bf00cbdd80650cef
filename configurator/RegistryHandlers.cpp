// The members of the registry handlers that ask the configurator which model, printer
// and capability suffix a key and its value names belong to.
#include "foundation/Registry.h"

#include "configurator/IConfigurator.h"

CRegistryHandler::CRegistryHandler(IConfigurator* pConfigurator, const wchar_t* name, bool bMachine,
                                   const wchar_t* subKey)
    : m_hKey(nullptr), m_pConfigurator(pConfigurator)
{
    if (name != nullptr)
        m_strName = name;
    // An explicit subKey replaces the configurator's model name; without either, OpenKey gets a
    // null model.
    const wchar_t* pszModel = subKey;
    if (pszModel == nullptr)
        pszModel = pConfigurator != nullptr ? pConfigurator->GetOEMName() : nullptr;
    // Only a handler with a non-empty name asks for the printer's short name; otherwise OpenKey
    // gets null for the printer.
    const wchar_t* pszPrinter = nullptr;
    if (!m_strName.IsEmpty() && pConfigurator != nullptr)
        pszPrinter = pConfigurator->GetShortPrinterName();
    OpenKey(pszModel, pszPrinter, bMachine);
}

// The suffix follows the same condition as the printer name in the constructor: an unnamed
// handler, or one without a configurator, composes its value names with a null suffix.
CString CRegistryHandler::GetValueName(const wchar_t* name, int index) const
{
    const wchar_t* pszCapSuffix = nullptr;
    if (!m_strName.IsEmpty() && m_pConfigurator != nullptr)
        pszCapSuffix = m_pConfigurator->GetCapSuffix();
    return ComposeValueName(pszCapSuffix, name, index);
}

CPrinterRegistryHandler::CPrinterRegistryHandler(IConfigurator* pConfigurator, DWORD dwAccess) : m_hPrinter(nullptr)
{
    OpenNamedPrinter(pConfigurator != nullptr ? pConfigurator->GetPrinterName() : nullptr, dwAccess);
}
