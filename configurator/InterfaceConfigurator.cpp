/*
 * Gives paper sizes that lack a positive VALUE a form number while capabilities are being added.
 * AddCapability sends each capability through BuildCapability, which returns others untouched and
 * numbers the items of the paper-size capability in place, before the base class is asked to store
 * it. The server's forms have to be read first, because NumberPaperSizes looks its numbers up in
 * that enumerator.
 */
#include "configurator/InterfaceConfigurator.h"

#include "gpd/FormsEnumerator.h"
#include "model/CapabilityIds.h"

namespace {

const wchar_t kValue[] = L"VALUE";

// A size in 1/300 inch to whole millimetres: tenths first (kept as 16 bits), then
// rounded to the millimetre. Computed wide so that no model value can overflow.
unsigned int WholeMillimetres(int nDots)
{
    // 2550 dots (8.5 inches) give 647850 / 300 = 2159 tenths, and 2164 / 10 = 216 mm; 3300 dots
    // give 279, so the key reads 216x279.
    unsigned short nTenths = static_cast<unsigned short>((static_cast<long long>(nDots) * 254 + 150) / 300);
    return (static_cast<unsigned int>(nTenths) + 5) / 10;
}

} // namespace

CInterfaceConfigurator::CInterfaceConfigurator(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}

CInterfaceConfigurator::~CInterfaceConfigurator() {}

bool CInterfaceConfigurator::AddCapability(CCapability* pCapability)
{
    if (pCapability == nullptr)
        return false;
    CCapability* pKept = BuildCapability(pCapability);
    return pKept != nullptr && CConfigurator::AddCapability(pKept);
}

CCapability* CInterfaceConfigurator::BuildCapability(CCapability* pCapability)
{
    if (pCapability == nullptr || pCapability->m_strId != GetCapabilityName(ctPaperSize))
        return pCapability;
    CFormsEnumerator forms;
    forms.ReadLocalServerForms();
    NumberPaperSizes(pCapability, forms);
    return pCapability;
}

void CInterfaceConfigurator::NumberPaperSizes(CCapability* pCapability, CFormsEnumerator& forms)
{
    for (int i = pCapability->m_aItems.GetSize() - 1; i >= 0; --i) {
        CCapabilityItem* pItem = pCapability->m_aItems[i];
        if (pItem == nullptr)
            continue;
        CParameter* pValue = pItem->FindParam(kValue);
        if (pValue != nullptr && pValue->GetIntValue() > 0)
            continue;
        CString key;
        key.Format(L"%dx%d", WholeMillimetres(pItem->GetIntParam(L"WIDTH")),
                   WholeMillimetres(pItem->GetIntParam(L"HEIGHT")));
        int nNumber = forms.GetFormId(pItem->GetID(), key);
        if (nNumber < 1)
            continue;
        CString text;
        text.Format(L"%d", nNumber);
        if (pValue != nullptr) {
            CParameter update(kValue, text);
            pItem->Update(&update);
        } else {
            // The item owns the parameter only once Add has returned true; a refused one is still
            // this method's to free.
            CParameter* pNew = new CParameter(kValue, text);
            if (!pItem->Add(pNew))
                delete pNew;
        }
    }
}
