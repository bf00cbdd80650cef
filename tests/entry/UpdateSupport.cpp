/*
 * Installs and removes a driver package with its printers, and reads back what the spooler keeps
 * for them. Installing puts the files into the spooler's driver directory under a common prefix,
 * registers the driver from there and then adds printers; removal goes the other way, printers
 * before driver. InstalledPackage ties both halves to an object's lifetime. The reading functions
 * take stored values and key dumps straight from the registry, and a printer's DEVMODE from the
 * spooler.
 */
#include "UpdateSupport.h"

#include "TestDoubles.h"
#include "TestSupport.h"

#include <sddl.h>
#include <winspool.h>

#include <cstdio>

namespace {

// Ends in a backslash so that a printer name can be appended directly.
const wchar_t kPrintersKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
// Each suffix serves twice, after the sample's own path as the source and after the package prefix
// as the target. The optional cf.xml is handled apart from these.
const wchar_t* const kSampleSuffixes[] = { L"c.xml", L"en.xml", L"f.xml", L"p.xml" };

// The loop variable is unsigned so that bytes from 0x80 up are not sign-extended: 0xff gives "ff",
// and "A" followed by 0xff gives "41ff".
std::string Hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Appends the key, its values and then its subkeys, each level indented by two more spaces. A key
// that cannot be opened becomes an "(absent)" line, so the dump still shows that it was looked
// for. Entries come in the registry's enumeration order, unsorted.
void DumpKey(HKEY hParent, const std::wstring& name, const std::string& indent, std::string& out)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hParent, name.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        out += indent + WideToUtf8(name) + " (absent)\n";
        return;
    }
    out += indent + WideToUtf8(name) + "\n";
    // A registry value name has at most 16383 characters, which leaves room for the null.
    wchar_t valueName[16384];
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        // The call overwrites both sizes with the actual ones, so they must be set to the full
        // capacity again on each round.
        DWORD cch = 16384, cb = static_cast<DWORD>(data.size()), dwType = 0;
        if (RegEnumValueW(hKey, i, valueName, &cch, nullptr, &dwType, data.data(), &cb) != ERROR_SUCCESS)
            break;
        out += indent + "  " + WideToUtf8(valueName) + " type " + std::to_string(dwType) + " = " +
               Hex(std::string(reinterpret_cast<char*>(data.data()), cb)) + "\n";
    }
    wchar_t subName[256];
    for (DWORD i = 0;; ++i) {
        DWORD cch = 256;
        if (RegEnumKeyExW(hKey, i, subName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DumpKey(hKey, subName, indent + "  ", out);
    }
    RegCloseKey(hKey);
}

} // namespace

// Makes a prefix of ten characters that differs between processes running at the same time:
// "vl5100" in process 0x1a2c gives "vl00001a2c".
std::wstring TestPrefix(const wchar_t* pszLead)
{
    CString digits;
    digits.Format(L"%08lx", static_cast<unsigned long>(GetCurrentProcessId()));
    return std::wstring(pszLead).substr(0, 2) + digits.GetString();
}

// The spooler keeps version 3 drivers in this subfolder. InstallPackageDriver writes to its
// parent, from where registration takes the files.
std::wstring InstalledDriverFolder()
{
    return SpoolerDriverDirectory() + L"\\3\\";
}

// Installing and removing both use this list, so a new package file has to be named here as well
// as copied.
std::vector<std::wstring> PackageFileNames(const std::wstring& prefix, bool bConfig)
{
    std::vector<std::wstring> names = { prefix + L"du.dll", prefix + L"uc.dll" };
    for (const wchar_t* suffix : kSampleSuffixes)
        names.push_back(prefix + suffix);
    if (bConfig)
        names.push_back(prefix + L"cf.xml");
    return names;
}

// All files must be in place before the driver is registered in the last step. The first failure
// returns false and leaves the files copied so far; RemovePackageDriver is the counterpart for
// cleaning up.
bool InstallPackageDriver(const std::wstring& driverName, const std::wstring& prefix, bool bConfig)
{
    std::wstring dir = SpoolerDriverDirectory();
    if (dir.empty())
        return false;
    dir += L"\\";
    // The driver module is a stub the spooler only copies; the driver's interface module
    // is the same stub, so that the spooler never loads the core-module double itself.
    if (!WriteFileBytes(dir + prefix + L"du.dll", "MZ") || !CopyModuleDouble(ModuleDoubleKind::Core, dir + prefix + L"uc.dll"))
        return false;
    for (const wchar_t* suffix : kSampleSuffixes) {
        std::wstring source = SourcePath(L"samples\\vl5100\\vl5100") + suffix;
        if (!CopyFileW(source.c_str(), (dir + prefix + suffix).c_str(), FALSE))
            return false;
    }
    if (bConfig && !CopyFileW(SourcePath(L"samples\\vl5100\\vl5100cf.xml").c_str(), (dir + prefix + L"cf.xml").c_str(),
                              FALSE))
        return false;

    // Builds a multi-string: a null after each name and one more at the end. The null is appended
    // as a character, because a literal L"\0" would count as empty and add nothing.
    std::wstring dependent;
    for (const std::wstring& name : PackageFileNames(prefix, bConfig))
        dependent += name + L'\0';
    dependent += L'\0';
    return AddTestDriver(driverName, prefix + L"du.dll", prefix + L"c.xml", dependent);
}

void RemovePackageDriver(const std::wstring& driverName, const std::wstring& prefix)
{
    // Passes true whatever was installed, so the optional configuration file is in the list too.
    RemoveTestDriver(driverName, PackageFileNames(prefix, true));
}

bool AddDriverPrinter(const std::wstring& printerName, const std::wstring& driverName)
{
    HANDLE hPrinter = AddLocalPrinter(printerName, driverName, L"FILE:");
    if (hPrinter == nullptr)
        return false;
    ClosePrinter(hPrinter);
    return true;
}

// Deleting needs full access, and a printer that cannot be opened is passed over silently. The
// turn object lasts until the return and so spans opening, deleting and closing.
void RemovePrinter(const std::wstring& printerName)
{
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ALL_ACCESS };
    HANDLE hPrinter = nullptr;
    SpoolerTurn turn;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &hPrinter, &defaults))
        return;
    DeletePrinter(hPrinter);
    ClosePrinter(hPrinter);
}

// The first call only asks for the buffer size; zero means that no driver is listed. The name
// comparison is exact, including case.
bool DriverIsInstalled(const std::wstring& driverName)
{
    DWORD cb = 0, n = 0;
    EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &cb, &n);
    std::vector<BYTE> buffer(cb);
    if (cb == 0 || !EnumPrinterDriversW(nullptr, nullptr, 1, buffer.data(), cb, &cb, &n))
        return false;
    const DRIVER_INFO_1W* drivers = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < n; ++i)
        if (driverName == drivers[i].pName)
            return true;
    return false;
}

std::vector<std::wstring> PrinterNames(const std::wstring& prefix, int n)
{
    std::vector<std::wstring> names;
    for (int i = 1; i <= n; ++i)
        names.push_back(L"ZepUpdate " + prefix + L" " + std::to_wstring(i));
    return names;
}

// m_bInstalled is set only after the driver and all printers are in place. An early return still
// leaves a constructed object, so the destructor runs and removes whatever part was installed.
InstalledPackage::InstalledPackage(const std::wstring& prefix, const std::wstring& driverName,
                                   const std::vector<std::wstring>& printers, bool bConfig)
    : m_prefix(prefix), m_driverName(driverName), m_printers(printers)
{
    if (!InstallPackageDriver(driverName, prefix, bConfig))
        return;
    for (const std::wstring& printer : printers)
        if (!AddDriverPrinter(printer, driverName))
            return;
    m_bInstalled = true;
}

InstalledPackage::~InstalledPackage()
{
    // Printers go first, because the spooler refuses to delete a driver that a printer still uses.
    for (const std::wstring& printer : m_printers)
        RemovePrinter(printer);
    RemovePackageDriver(m_driverName, m_prefix);
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"SOFTWARE\\Wendprint\\" + m_prefix).c_str());
    // RegDeleteKeyW cannot remove a key that has subkeys, so the tree is emptied before it.
    RegDeleteKeyW(HKEY_CURRENT_USER, (L"SOFTWARE\\Wendprint\\" + m_prefix).c_str());
}

std::wstring InstalledPackage::File(const wchar_t* suffix) const
{
    return InstalledDriverFolder() + m_prefix + suffix;
}

// Returns the user's SID as text, which is the name of that user's key under HKEY_USERS, or an
// empty string on failure.
std::wstring OwnHive()
{
    HANDLE hToken = nullptr;
    std::wstring sid;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return sid;
    BYTE buffer[256];
    DWORD cb = sizeof buffer;
    wchar_t* psz = nullptr;
    if (GetTokenInformation(hToken, TokenUser, buffer, cb, &cb) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &psz)) {
        sid = psz;
        LocalFree(psz);
    }
    CloseHandle(hToken);
    return sid;
}

// Asks for the size, then reads. A value that exists with no data comes back present with empty
// bytes, which differs from a missing one. RRF_NOEXPAND keeps environment references as they are
// stored.
StoredValue PrinterDataValue(const std::wstring& printerName, const wchar_t* pszValue)
{
    StoredValue value;
    std::wstring key = kPrintersKey + printerName + L"\\PrinterDriverData";
    DWORD cb = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), pszValue, RRF_RT_ANY | RRF_NOEXPAND, &value.dwType, nullptr,
                     &cb) != ERROR_SUCCESS)
        return value;
    value.bytes.assign(cb, '\0');
    // On failure a fresh object is returned, so the type and zero bytes gathered so far do not
    // leak out.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), pszValue, RRF_RT_ANY | RRF_NOEXPAND, &value.dwType,
                     cb != 0 ? &value.bytes[0] : nullptr, &cb) != ERROR_SUCCESS)
        return StoredValue();
    // The second call may report fewer bytes than the first, so the surplus is cut off.
    value.bytes.resize(cb);
    value.bPresent = true;
    return value;
}

std::string PrinterDataDump(const std::wstring& printerName)
{
    std::string out;
    HKEY hPrinter = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kPrintersKey + printerName).c_str(), 0, KEY_READ, &hPrinter) !=
        ERROR_SUCCESS)
        return "(no printer key)";
    DumpKey(hPrinter, L"PrinterDriverData", "", out);
    DumpKey(hPrinter, L"DsDriver", "", out);
    RegCloseKey(hPrinter);
    return out;
}

// Returns the public and private parts as one block, or an empty string if the printer cannot be
// opened or has no DEVMODE. With dmSize 220 and dmDriverExtra 1000 that is 1220 bytes.
std::string PrinterDevMode(const std::wstring& printerName, DWORD dwLevel)
{
    PRINTER_DEFAULTSW defaults = { nullptr, nullptr, PRINTER_ACCESS_USE };
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &hPrinter, &defaults))
        return std::string();
    DWORD cb = 0;
    GetPrinterW(hPrinter, dwLevel, nullptr, 0, &cb);
    std::vector<BYTE> info(cb);
    std::string bytes;
    if (cb != 0 && GetPrinterW(hPrinter, dwLevel, info.data(), cb, &cb)) {
        // Levels 8 and 9 both begin with the DEVMODE pointer.
        const DEVMODEW* pdm = *reinterpret_cast<DEVMODEW* const*>(info.data());
        // The DEVMODE lies inside the info buffer, so it is copied out before that buffer is
        // freed.
        if (pdm != nullptr)
            bytes.assign(reinterpret_cast<const char*>(pdm), pdm->dmSize + pdm->dmDriverExtra);
    }
    ClosePrinter(hPrinter);
    return bytes;
}
