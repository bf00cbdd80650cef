#pragma once
// Installed drivers of the own type for the update tests, the setup program and the
// benchmark: the sample package's files under a prefix of the caller's, the core-module
// double as the package's core module, and printers of that driver; and readers of what
// the spooler and the registry keep of a printer.
#include <windows.h>

#include <string>
#include <vector>

// A driver prefix of the program's own: lead (two letters) and the process id in eight
// hexadecimal digits. All have one length, so no prefix holds another and an update never
// selects the printers of another program or of another lead.
std::wstring TestPrefix(const wchar_t* pszLead);

// The folder the spooler's version-3 drivers are installed in ("...\x64\3\").
std::wstring InstalledDriverFolder();

// The package files of a driver: the sample model's files under the prefix, a stub
// driver module (prefix + "du.dll", first of the dependent files) and the core-module
// double as prefix + "uc.dll". With bConfig the sample's configuration file ships too.
std::vector<std::wstring> PackageFileNames(const std::wstring& prefix, bool bConfig);

// Installs the driver from the package files (copied into the driver directory first);
// false when a file or the driver could not be installed.
bool InstallPackageDriver(const std::wstring& driverName, const std::wstring& prefix, bool bConfig);
// Removes the driver and its files, in the driver directory and where it was installed.
void RemovePackageDriver(const std::wstring& driverName, const std::wstring& prefix);
// A printer of the driver on port FILE:; false when the spooler refuses it.
bool AddDriverPrinter(const std::wstring& printerName, const std::wstring& driverName);
void RemovePrinter(const std::wstring& printerName);
bool DriverIsInstalled(const std::wstring& driverName);

// Names of n printers of the prefix: "ZepUpdate <prefix> 1" and on.
std::vector<std::wstring> PrinterNames(const std::wstring& prefix, int n);

// A driver of the package and its printers, installed by the constructor and removed with
// everything they left (printers, driver, files, the user's settings of the prefix) by
// the destructor.
class InstalledPackage
{
public:
    InstalledPackage(const std::wstring& prefix, const std::wstring& driverName,
                     const std::vector<std::wstring>& printers, bool bConfig = true);
    ~InstalledPackage();
    InstalledPackage(const InstalledPackage&) = delete;
    InstalledPackage& operator=(const InstalledPackage&) = delete;

    bool IsInstalled() const { return m_bInstalled; }
    const std::wstring& Prefix() const { return m_prefix; }
    const std::vector<std::wstring>& Printers() const { return m_printers; }
    // The installed file of the package: InstalledDriverFolder() + prefix + suffix.
    std::wstring File(const wchar_t* suffix) const;

private:
    std::wstring m_prefix;
    std::wstring m_driverName;
    std::vector<std::wstring> m_printers;
    bool m_bInstalled = false;
};

// The calling user's hive below HKEY_USERS: the text form of the user's SID.
std::wstring OwnHive();

// A registry value as it is stored.
struct StoredValue
{
    bool bPresent = false;
    DWORD dwType = REG_NONE;
    std::string bytes;
};
// The printer's value of "PrinterDriverData", read from its registry key.
StoredValue PrinterDataValue(const std::wstring& printerName, const wchar_t* pszValue);
// Every value and sub-key of the printer's "PrinterDriverData" and "DsDriver" keys,
// written out with types and bytes ("(absent)" for a missing key).
std::string PrinterDataDump(const std::wstring& printerName);
// The printer's DEVMODE of the level (8 or 9) with its private part; empty when none.
std::string PrinterDevMode(const std::wstring& printerName, DWORD dwLevel);
