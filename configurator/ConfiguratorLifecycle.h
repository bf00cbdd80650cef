#pragma once
// What a configurator's preparation reads besides its documents: the printer's data
// under "PrinterDriverData", the per-user key of the printer, and the printer folder
// of the common application data.
#include "foundation/WideString.h"

#include <windows.h>

class CConfigurator;
class CDomParser;
class CPrinterRegistryHandler;
class IConfigurator;

// Room of the printer folder of the common application data, terminator included.
constexpr int kAppDataFolderChars = MAX_PATH;

// A text value of the open printer's "PrinterDriverData": read into (size + 1) / 2 + 1
// zero-filled characters and cut at the first zero, so a value stored without its
// terminator is still whole. False (text emptied) when the printer is not open or the
// value is missing, empty or cannot be read.
bool ReadPrinterDataText(HANDLE hPrinter, const wchar_t* pszName, CString& text);

// A 4-byte value of the open printer's "PrinterDriverData"; false when the printer is
// not open or the value is missing or of another size.
bool ReadPrinterDataNumber(HANDLE hPrinter, const wchar_t* pszName, DWORD& dwValue);

// For a printer whose "SCRIPT_PATH" is set, the file of that kind an administrator placed
// in the scripts folder (Vorlund\PrinterScripts\ of the common application data):
// prefix + language suffix + extension there, else prefix + "en" + extension there;
// with neither, a file that does not exist becomes base path + "en" + extension.
// Otherwise the file is left alone.
void TakeScriptsFolderFile(CConfigurator& config, const wchar_t* pszExtension, CString& file);

// A stored text that becomes part of a file name: letters, digits, '_' and '-' only, and
// at least one of them (no folder part, no wildcard).
bool IsPlainName(const CString& name);

// The printer's "ConfigFile": the capability-file suffix. Only a plain name (letters,
// digits, '_' and '-') is taken, since it becomes part of a file name; anything else
// counts as no value. bOk tells whether a value was taken.
CString QueryConfigFileValue(const CPrinterRegistryHandler& printer, bool& bOk);

// The printer folder of the common application data (Vorlund\Printer\ below it, both
// created when missing), in its short form when there is one, ending with a backslash;
// empty when the common folder is not known. pszBuffer holds kAppDataFolderChars.
void GetPrinterAppDataFolder(wchar_t* pszBuffer);

// The user's key of the configurator's printer below SOFTWARE\Wendprint\: prefix + "\"
// + short printer name; empty when either is unknown or only backslashes, since the key
// would then be the model's own and hold every printer's settings.
CString PrinterUserSubKey(IConfigurator* pConfigurator);

// Creates the DOM document of one of the configurator's documents; a test may put
// another one here.
extern bool (*g_pfnCreateDomDocument)(CDomParser* pDocument);

// Joins the configurator's thread to COM; a test may put another one here.
extern HRESULT(WINAPI* g_pfnCoInitializeEx)(LPVOID pvReserved, DWORD dwCoInit);

// The calling thread's membership of COM's multithreaded apartment for one call: joined
// on entry and left on exit when the join succeeded, so that every thread's COM stays
// as its caller had it, whichever thread takes or drops a reference. A thread already
// in a single-threaded apartment gets RPC_E_CHANGED_MODE and keeps its apartment.
class CCallComJoin
{
public:
    CCallComJoin() : m_hr(g_pfnCoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~CCallComJoin()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    CCallComJoin(const CCallComJoin&) = delete;
    CCallComJoin& operator=(const CCallComJoin&) = delete;

    HRESULT m_hr;
};
