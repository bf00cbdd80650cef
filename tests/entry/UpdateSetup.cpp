// zepsetup: the sample driver package installed in the Wine prefix for scripts/run, and
// what an update left in its printers.
//
//   zepsetup install   installs the sample driver (the core-module double as its core
//                      module) and its two printers, unless they are there already
//   zepsetup show      prints per printer its "ZEPConfigName", the length and first line
//                      of its "ZEPConfig", and its default DEVMODE's size and public fields
#include "UpdateSupport.h"

#include "TestSupport.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

// Leads the package's file names, so that this sample's modules and XML files sit in the driver
// folder as vl5100du.dll, vl5100c.xml and so on.
const wchar_t kPrefix[] = L"vl5100";
const wchar_t kDriver[] = L"Vorlund VL5100";
// Install and Show both walk this list, so a name added here is created by the one and reported by
// the other.
const wchar_t* const kPrinters[] = { L"Vorlund VL5100 (1)", L"Vorlund VL5100 (2)" };

// Converts to UTF-8 and writes the bytes by count, so an embedded null does not cut the text. The
// flush puts each piece out before the next spooler call starts.
void Print(const std::wstring& text)
{
    std::string s = WideToUtf8(text);
    fwrite(s.data(), 1, s.size(), stdout);
    fflush(stdout);
}

// Opens the printer with use access only and closes it at once. Every failure to open counts as
// "does not exist", whatever the error was.
bool PrinterExists(const wchar_t* pszName)
{
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ACCESS_USE };
    if (!OpenPrinterW(const_cast<wchar_t*>(pszName), &hPrinter, &defaults))
        return false;
    ClosePrinter(hPrinter);
    return true;
}

// Can be run again after a partial failure, since each step first checks whether its result is
// already there. If the second printer fails, the driver and the first printer stay, and the next
// run skips both and tries only the second. An installed driver is recognised by name alone, and
// its files are then not copied again.
int Install()
{
    if (DriverIsInstalled(kDriver)) {
        Print(L"driver \"" + std::wstring(kDriver) + L"\" is installed\n");
    } else {
        // The last argument adds the optional vl5100cf.xml to the package.
        if (!InstallPackageDriver(kDriver, kPrefix, true)) {
            Print(L"zepsetup: the driver cannot be installed (error " + std::to_wstring(GetLastError()) + L")\n");
            return 1;
        }
        Print(L"driver \"" + std::wstring(kDriver) + L"\" installed in " + InstalledDriverFolder() + L"\n");
    }
    for (const wchar_t* pszPrinter : kPrinters) {
        if (PrinterExists(pszPrinter))
            continue;
        if (!AddDriverPrinter(pszPrinter, kDriver)) {
            Print(L"zepsetup: the printer \"" + std::wstring(pszPrinter) + L"\" cannot be added\n");
            return 1;
        }
        Print(L"printer \"" + std::wstring(pszPrinter) + L"\" added\n");
    }
    return 0;
}

std::wstring Number(long n)
{
    return std::to_wstring(n);
}

void ShowConfig(const std::wstring& printer)
{
    StoredValue name = PrinterDataValue(printer, L"ZEPConfigName");
    // The byte count is halved to get UTF-16 units. The stored text normally carries its
    // terminating null, and going through c_str() ends the name there instead of printing the
    // null.
    Print(L"  ZEPConfigName: " +
          (name.bPresent ? std::wstring(reinterpret_cast<const wchar_t*>(name.bytes.data()), name.bytes.size() / 2)
                               .c_str()
                         : std::wstring(L"(none)")) +
          L"\n");
    StoredValue config = PrinterDataValue(printer, L"ZEPConfig");
    if (!config.bPresent) {
        Print(L"  ZEPConfig: (none)\n");
        return;
    }
    // A value of another type is not read as text; its size and type number are printed instead.
    if (config.dwType != REG_SZ) {
        Print(L"  ZEPConfig: no configuration (" + Number(static_cast<long>(config.bytes.size())) +
              L" bytes of type " + Number(static_cast<long>(config.dwType)) + L")\n");
        return;
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(config.bytes.data()), config.bytes.size() / 2);
    // Only one trailing null is dropped, so the terminator is not counted in the length printed
    // below.
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    // The mark is removed from this copy alone, so the printed length still includes it. A stored
    // mark, "ab", CR, LF, "cd" and null is 16 bytes: it shows as 7 characters with first line
    // "ab".
    std::wstring shown = text;
    bool bMark = !shown.empty() && shown[0] == 0xFEFF;
    if (bMark)
        shown.erase(0, 1);
    // With no line break the search gives npos, and substr then takes the whole text.
    std::wstring firstLine = shown.substr(0, shown.find_first_of(L"\r\n"));
    Print(L"  ZEPConfig: " + Number(static_cast<long>(text.size())) + L" characters" +
          (bMark ? L" (with byte-order mark)" : L"") + L", first line: " + firstLine + L"\n");
}

// Reads the printer's global default (level 8), not the per-user one.
void ShowDevMode(const std::wstring& printer)
{
    std::string bytes = PrinterDevMode(printer, 8);
    // The fields below may be read only if a whole DEVMODEW is there; a shorter block is reported
    // by its size, and an empty result as "none".
    if (bytes.size() < sizeof(DEVMODEW)) {
        Print(L"  default DEVMODE: " + (bytes.empty() ? std::wstring(L"none") : Number(static_cast<long>(bytes.size())) + L" bytes") + L"\n");
        return;
    }
    const DEVMODEW* pdm = reinterpret_cast<const DEVMODEW*>(bytes.data());
    CString fields;
    fields.Format(L"0x%08lx", static_cast<unsigned long>(pdm->dmFields));
    CString version;
    version.Format(L"0x%04x", static_cast<unsigned>(pdm->dmSpecVersion));
    // The total is followed by its two parts, the public dmSize and the driver's private
    // dmDriverExtra.
    Print(L"  default DEVMODE: " + Number(static_cast<long>(bytes.size())) + L" bytes (" + Number(pdm->dmSize) +
          L" + " + Number(pdm->dmDriverExtra) + L")\n");
    // dmDeviceName is a fixed array that may be filled to its last character without a null, hence
    // the bounded length.
    Print(L"    dmDeviceName " + std::wstring(pdm->dmDeviceName, wcsnlen(pdm->dmDeviceName, CCHDEVICENAME)) +
          L", dmSpecVersion " + version.GetString() + L", dmFields " + fields.GetString() + L"\n");
    // These values are printed whether or not their bit is set in dmFields, so read them together
    // with that mask.
    Print(L"    dmOrientation " + Number(pdm->dmOrientation) + L", dmPaperSize " + Number(pdm->dmPaperSize) +
          L", dmPaperLength " + Number(pdm->dmPaperLength) + L", dmPaperWidth " + Number(pdm->dmPaperWidth) +
          L", dmScale " + Number(pdm->dmScale) + L"\n");
    Print(L"    dmCopies " + Number(pdm->dmCopies) + L", dmDefaultSource " + Number(pdm->dmDefaultSource) +
          L", dmPrintQuality " + Number(pdm->dmPrintQuality) + L", dmColor " + Number(pdm->dmColor) +
          L", dmDuplex " + Number(pdm->dmDuplex) + L", dmYResolution " + Number(pdm->dmYResolution) +
          L", dmTTOption " + Number(pdm->dmTTOption) + L", dmCollate " + Number(pdm->dmCollate) + L"\n");
}

// A missing printer sets the result to 1 but does not stop the loop, so the other one is still
// shown.
int Show()
{
    int rc = 0;
    for (const wchar_t* pszPrinter : kPrinters) {
        Print(L"printer \"" + std::wstring(pszPrinter) + L"\"\n");
        if (!PrinterExists(pszPrinter)) {
            Print(L"  not installed\n");
            rc = 1;
            continue;
        }
        ShowConfig(pszPrinter);
        ShowDevMode(pszPrinter);
    }
    return rc;
}

} // namespace

// The exit code is 0 for success, 1 when a step failed or a printer is missing, and 2 for a wrong
// command line.
int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && wcscmp(argv[1], L"install") == 0)
        return Install();
    if (argc == 2 && wcscmp(argv[1], L"show") == 0)
        return Show();
    Print(L"usage: zepsetup install|show\n");
    return 2;
}
