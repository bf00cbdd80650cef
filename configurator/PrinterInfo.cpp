/*
 * Reads a printer's level-2 spooler record into one heap block that the object owns. Both
 * constructors go through Read; the one given a printer name also closes the handle, so Open's
 * result can be passed straight to it. m_pInfo stays null when the handle is null or a step of the
 * read fails, so test it before use.
 */
#include "configurator/PrinterInfo.h"

#include "foundation/Trace.h"

#include <cstdlib>

BOOL(WINAPI* g_pfnGetPrinterW)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD) = GetPrinterW;

CPrinterInfo::CPrinterInfo(const wchar_t* pszPrinterName, HANDLE hPrinter) : m_pInfo(nullptr)
{
    if (hPrinter == nullptr) {
        LogMessage(L"CPrinterInfo() - can't open printer '%s'", pszPrinterName != nullptr ? pszPrinterName : L"");
        return;
    }
    Read(hPrinter);
    ClosePrinter(hPrinter);
}

CPrinterInfo::CPrinterInfo(HANDLE hCallersPrinter) : m_pInfo(nullptr)
{
    if (hCallersPrinter != nullptr)
        Read(hCallersPrinter);
}

void CPrinterInfo::Read(HANDLE hPrinter)
{
    DWORD cbNeeded = 0;
    // This call only asks for the size and is expected to fail; cbNeeded remains 0 when no size
    // comes back.
    g_pfnGetPrinterW(hPrinter, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded < sizeof(PRINTER_INFO_2W))
        return;
    // The structure's strings lie in this same block behind it, so the block is larger than the
    // structure and one free releases everything.
    m_pInfo = static_cast<PRINTER_INFO_2W*>(std::calloc(1, cbNeeded));
    if (m_pInfo != nullptr && !g_pfnGetPrinterW(hPrinter, 2, reinterpret_cast<BYTE*>(m_pInfo), cbNeeded, &cbNeeded)) {
        std::free(m_pInfo);
        m_pInfo = nullptr;
    }
}

CPrinterInfo::~CPrinterInfo()
{
    std::free(m_pInfo);
}

HANDLE CPrinterInfo::Open(const wchar_t* pszPrinterName, DWORD dwAccess)
{
    // A null or empty name would open the print server, not a printer.
    if (pszPrinterName == nullptr || *pszPrinterName == L'\0')
        return nullptr;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, dwAccess };
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(pszPrinterName), &hPrinter, dwAccess != 0 ? &defaults : nullptr))
        return nullptr;
    return hPrinter;
}
