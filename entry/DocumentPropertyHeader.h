#pragma once
// The record a print driver's document-properties sheet is opened with; the common
// property sheet hands it to the page provider as its INIT parameter. mingw-w64's
// headers do not declare it.
#include <windows.h>

#include <cstddef>

struct DOCUMENTPROPERTYHEADER
{
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
};
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48, "the platform's record is 48 bytes");
static_assert(offsetof(DOCUMENTPROPERTYHEADER, hPrinter) == 8, "hPrinter at 8");
static_assert(offsetof(DOCUMENTPROPERTYHEADER, pdmOut) == 32, "pdmOut at 32");
static_assert(offsetof(DOCUMENTPROPERTYHEADER, fMode) == 44, "fMode at 44");
