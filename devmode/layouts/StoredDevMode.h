#pragma once
// The printer's global default DEVMODE as the spooler stores it (PRINTER_INFO_8), read
// with read access; the printer is closed again at once.
#include <windows.h>

class CStoredDevMode
{
public:
    // A printer that does not open writes "CPrinterInfo() - can't open printer '<name>'".
    explicit CStoredDevMode(const wchar_t* pszPrinterName);
    ~CStoredDevMode();
    CStoredDevMode(const CStoredDevMode&) = delete;
    CStoredDevMode& operator=(const CStoredDevMode&) = delete;

    // Null when there is none.
    const DEVMODEW* DevMode() const;
    // The bytes from DevMode() to the end of what the spooler returned.
    unsigned int Available() const;

private:
    BYTE* m_pBuffer;
    DWORD m_cbBuffer;
};
