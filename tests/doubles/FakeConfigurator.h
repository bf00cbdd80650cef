#pragma once
// A configurator for the tests of the helpers that ask one: the stub configurator with
// a printer, a capability suffix and enabled capabilities the test sets.
#include "configurator/LiteConfigurator.h"
#include "model/Capability.h"

#include <vector>

class FakeConfigurator : public CLiteConfigurator
{
public:
    explicit FakeConfigurator(const wchar_t* pszBasePath = nullptr) : CLiteConfigurator(pszBasePath) {}

    const wchar_t* GetPrinterName() override { return m_strPrinterName; }
    const wchar_t* GetShortPrinterName() override { return m_strShortPrinterName; }
    const wchar_t* GetCapSuffix() override { return m_strCapSuffix; }
    CCapability* GetEnabledCapability(CapabilityType id) override
    {
        for (CCapability* p : m_enabled) {
            if (GetCapabilityType(p->GetID()) == id)
                return p;
        }
        return nullptr;
    }

    CString m_strPrinterName;
    CString m_strShortPrinterName;
    CString m_strCapSuffix;
    std::vector<CCapability*> m_enabled;   // not owned
};
