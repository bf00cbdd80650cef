#pragma once
// A configurator for the tests of the helpers that ask one: the stub configurator with
// a printer, a capability suffix, enabled capabilities and translations the test sets.
#include "configurator/LiteConfigurator.h"
#include "model/Capability.h"

#include <cwchar>
#include <map>
#include <string>
#include <utility>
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
    // The text of (group, id) copied as wcsncpy does, unterminated when it fills the
    // buffer; nothing written for a pair the table lacks.
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                        const wchar_t* pszId) override
    {
        auto it = m_translations.find(std::make_pair(std::wstring(pszGroup), std::wstring(pszId)));
        if (it != m_translations.end())
            wcsncpy(pszBuffer, it->second.c_str(), cchBuffer);
    }

    CString m_strPrinterName;
    CString m_strShortPrinterName;
    CString m_strCapSuffix;
    std::vector<CCapability*> m_enabled;   // not owned
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_translations;
};
