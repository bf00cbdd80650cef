#pragma once
// What the configurator asks the spooler about its printer beyond the lifecycle's
// printer data, the holder of a printer handle, the help viewer, and the copy of a text
// into a caller's buffer.
#include "foundation/WideString.h"

#include <windows.h>

class IConfigurator;

// Holds an open printer handle and closes it with its owner.
struct CPrinterHandleHolder
{
    CPrinterHandleHolder() : m_hPrinter(nullptr) {}
    ~CPrinterHandleHolder();
    CPrinterHandleHolder(const CPrinterHandleHolder&) = delete;
    CPrinterHandleHolder& operator=(const CPrinterHandleHolder&) = delete;

    HANDLE m_hPrinter;
};

// Closes the held printer handle, when there is one.
void ClosePrinterHandle(CPrinterHandleHolder& holder);

// The name of the handle's printer (level-1 information); empty when it cannot be read.
CString PrinterNameOfHandle(HANDLE hPrinter);

// The printer's "DriverName" printer-data text, for the colour modules' folder.
bool QueryPrinterDriverName(IConfigurator* pConfigurator, CString* pOut);

// Port names of the parallel ports ("LPT", digits, ":") and of the USB ports ("USB",
// digits); the letters compare without case.
bool IsLptPortName(const wchar_t* pszPort);
bool IsUsbPortName(const wchar_t* pszPort);

// The HTML Help viewer: HtmlHelpW of the system folder's viewer module, loaded at the
// first call and kept, since the windows it opens run its code. A test may put another
// one here.
extern HWND(WINAPI* g_pfnHtmlHelpW)(HWND hwndCaller, const wchar_t* pszFile, UINT uCommand, DWORD_PTR dwData);

// The text with its terminator when it fits the capacity; otherwise the buffer is left
// empty, since a cut text could name something else. Nothing is written without a
// buffer or capacity.
void CopyWholeText(wchar_t* pszBuffer, unsigned int cchBuffer, const CString& text);
