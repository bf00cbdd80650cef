#include "gpd/FormsEnumerator.h"

#include <new>

namespace {

// Thousandths of a millimetre to the nearest whole millimetre, halves upward; computed
// wide so that no spooler value can overflow.
int WholeMillimetres(LONG lThousandths)
{
    return static_cast<int>((static_cast<long long>(lThousandths) + 500) / 1000);
}

} // namespace

CFormsEnumerator::CFormsEnumerator()
    : m_pForms(nullptr), m_nNextId(0), m_hPrinter(INVALID_HANDLE_VALUE)
{
}

CFormsEnumerator::~CFormsEnumerator()
{
    if (m_hPrinter != INVALID_HANDLE_VALUE) {
        ClosePrinter(m_hPrinter);
        m_hPrinter = INVALID_HANDLE_VALUE;
    }
    delete[] m_pForms;
    m_pForms = nullptr;
}

BOOL CFormsEnumerator::ReadLocalServerForms()
{
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, STANDARD_RIGHTS_READ };
    if (!OpenPrinterW(nullptr, &m_hPrinter, &defaults))
        m_hPrinter = INVALID_HANDLE_VALUE;
    BOOL bResult = Enumerate();
    if (m_hPrinter != INVALID_HANDLE_VALUE) {
        ClosePrinter(m_hPrinter);
        m_hPrinter = INVALID_HANDLE_VALUE;
    }
    return bResult;
}

BOOL CFormsEnumerator::Enumerate()
{
    if (m_hPrinter == INVALID_HANDLE_VALUE)
        return FALSE;

    // The size query fails by design; only the size it reports counts.
    DWORD cbNeeded = 0;
    DWORD cForms = 0;
    EnumFormsW(m_hPrinter, 1, nullptr, 0, &cbNeeded, &cForms);
    if (cbNeeded == 0)
        return FALSE;

    delete[] m_pForms;
    m_pForms = new (std::nothrow) BYTE[cbNeeded];
    if (m_pForms == nullptr)
        return FALSE;
    if (!EnumFormsW(m_hPrinter, 1, m_pForms, cbNeeded, &cbNeeded, &cForms))
        return FALSE;

    NumberForms(reinterpret_cast<const FORM_INFO_1W*>(m_pForms), cForms);
    return TRUE;
}

void CFormsEnumerator::NumberForms(const FORM_INFO_1W* pForms, DWORD cForms)
{
    m_nNextId = static_cast<int>(cForms) + 1;
    for (DWORD i = 0; i < cForms; ++i) {
        CString key;
        key.Format(L"%dx%d", WholeMillimetres(pForms[i].Size.cx), WholeMillimetres(pForms[i].Size.cy));
        // The first form of a size keeps the key.
        m_mapForms.emplace(key, static_cast<int>(i) + 1);
    }
}

int CFormsEnumerator::GetFormId(const CString& strName, const CString& strSizeKey)
{
    auto it = m_mapForms.find(strSizeKey);
    if (it != m_mapForms.end())
        return it->second;
    // Below 1 nothing was enumerated: handing out 0, 1, 2, ... would give papers the
    // numbers of real forms.
    if (m_nNextId < 1)
        return 0;
    return m_nNextId++;
}
