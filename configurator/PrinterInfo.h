#pragma once
// The spooler's level-2 information of one printer, read once from a handle the caller
// opened; the handle is closed here.
#include "foundation/WideString.h"

#include <windows.h>

class CPrinterInfo
{
public:
    // hPrinter may be null (the open failed): the line "CPrinterInfo() - can't open
    // printer '<name>'" is written and no information is held.
    CPrinterInfo(const wchar_t* pszPrinterName, HANDLE hPrinter);
    // Reads the information of a caller's handle, which stays open.
    explicit CPrinterInfo(HANDLE hCallersPrinter);
    ~CPrinterInfo();

    // Opens the printer with the spooler's default access, or with dwAccess when it is
    // not 0; null for a null or empty name.
    static HANDLE Open(const wchar_t* pszPrinterName, DWORD dwAccess = 0);

    const PRINTER_INFO_2W* Get() const { return m_pInfo; }

    PRINTER_INFO_2W* m_pInfo;

private:
    void Read(HANDLE hPrinter);

    CPrinterInfo(const CPrinterInfo&) = delete;
    CPrinterInfo& operator=(const CPrinterInfo&) = delete;
};

// The spooler's printer query behind CPrinterInfo; a test may put another one here.
extern BOOL(WINAPI* g_pfnGetPrinterW)(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf,
                                      LPDWORD pcbNeeded);
