#pragma once
// The machine's registry keys of a local printer, where the spooler keeps its printer
// data: "SYSTEM\CurrentControlSet\Control\Print\Printers\" + the printer's name.
#include "foundation/WideString.h"

#include <windows.h>

// The path of the printer's key below HKEY_LOCAL_MACHINE; false for a name that names no
// key of its own (empty, blank, or holding a backslash, which would reach into another
// printer's key).
bool PrinterKeyPath(const CString& printerName, CString& path);

// The printer's "PrinterDriverData" key, opened for reading and writing and made when the
// printer has none yet (a new printer lacks it until its first printer data). The
// printer's own key is never made. False, with hKey null, when it cannot be had.
bool OpenPrinterDataKey(const CString& printerName, HKEY& hKey);
