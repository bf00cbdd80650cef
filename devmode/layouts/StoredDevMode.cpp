/*
 * Takes one snapshot of a printer's PRINTER_INFO_8 data into a buffer the object owns and hands
 * out the DEVMODE inside it. The constructor opens the printer, measures, reads and closes; the
 * accessors then work on the buffer alone, so a returned pointer must not outlive the object. A
 * failed open, allocation or read leaves the same empty state, a null buffer.
 */
#include "devmode/layouts/StoredDevMode.h"

#include "devmode/DevMode.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include <winspool.h>

#include <cstdlib>

CStoredDevMode::CStoredDevMode(const wchar_t* pszPrinterName) : m_pBuffer(nullptr), m_cbBuffer(0)
{
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, kPrinterDataRead };
    // A null or empty name would open the print server, not a printer.
    if (pszPrinterName == nullptr || *pszPrinterName == L'\0' ||
        !OpenPrinterW(const_cast<wchar_t*>(pszPrinterName), &hPrinter, &defaults) || hPrinter == nullptr) {
        LogMessage(L"CPrinterInfo() - can't open printer '%s'", pszPrinterName != nullptr ? pszPrinterName : L"");
        return;
    }
    DWORD cbNeeded = 0;
    // Asks only for the size: without a buffer the call fails as expected and leaves the byte
    // count in cbNeeded.
    GetPrinterW(hPrinter, 8, nullptr, 0, &cbNeeded);
    if (cbNeeded != 0) {
        m_pBuffer = static_cast<BYTE*>(g_pfnDevModeAlloc(cbNeeded));
        if (m_pBuffer != nullptr && GetPrinterW(hPrinter, 8, m_pBuffer, cbNeeded, &cbNeeded))
            m_cbBuffer = cbNeeded;
        else {
            g_pfnDevModeFree(m_pBuffer);
            m_pBuffer = nullptr;
        }
    }
    ClosePrinter(hPrinter);
}

CStoredDevMode::~CStoredDevMode()
{
    g_pfnDevModeFree(m_pBuffer);
}

const DEVMODEW* CStoredDevMode::DevMode() const
{
    if (m_pBuffer == nullptr || m_cbBuffer < sizeof(PRINTER_INFO_8W))
        return nullptr;
    return reinterpret_cast<const PRINTER_INFO_8W*>(m_pBuffer)->pDevMode;
}

unsigned int CStoredDevMode::Available() const
{
    const BYTE* p = reinterpret_cast<const BYTE*>(DevMode());
    // A record outside the returned bytes cannot be checked: none of it is available.
    if (p == nullptr || p < m_pBuffer || p >= m_pBuffer + m_cbBuffer)
        return 0;
    // With 300 bytes returned and the record at offset 8, 292 are available.
    return static_cast<unsigned int>(m_pBuffer + m_cbBuffer - p);
}
