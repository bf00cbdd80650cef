#pragma once
// CPreConfigPackage: the driver package one export call works on. It splits the path of
// a package file into the package folder and the file-name prefixes, knows where the
// driver's modules lie (the temporary working copy, or the installed printer-driver
// directory when a configuration is applied), detects the driver type, reads the
// driver's name from its INF file and prepares the working copy's page file.
#include "foundation/Lists.h"
#include "foundation/WideString.h"
#include "model/CapabilityIds.h"

#include <windows.h>
#include <winspool.h>
#include <msxml2.h>

#include <set>

class CDomParser;
class IConfigurator;
class IDevMode;

// Capability ids the administrator may lock, ascending and without duplicates.
typedef std::set<CapabilityType> CLockableSet;

enum : unsigned int
{
    kDriverTypeOwn = 0,
    kDriverTypePsPlugin = 1,
    kDriverTypePclPlugin = 2,
    kDriverTypeUnknown = 3,
};

enum : unsigned int
{
    kFolderTemporary = 4,   // the working copy "PreconfigDrv"
    kFolderInstalled = 5,   // the installed printer-driver directory
};

class CPreConfigPackage
{
public:
    // path: the model description (prefix + "c.xml") for the pre-configuration, the
    // configuration file (prefix + "cf.xml") for the update of the installed driver.
    CPreConfigPackage(CString path, bool bUpdate);
    ~CPreConfigPackage();

    CString GetFolder() const { return m_strFolder; }
    CString GetPrefix() const { return m_strPrefix; }
    CString GetNativePrefix() const { return m_strNativePrefix; }
    // The prefixes start file names in one folder: false when they hold a '/', a ':' or
    // "..", which would name a file in another folder, on another drive or in a stream.
    bool HasPlainPrefix() const;
    // Where the driver's modules lie, ending in a backslash.
    CString GetDriverFolder() const;
    // The spooler's printer-driver directory of version-3 drivers, ending in a
    // backslash; empty when the spooler reports none.
    static CString GetInstalledDriverDirectory();

    // Sets m_nDriverType from the user-interface module in the driver folder; it stays
    // kDriverTypeUnknown when there is none.
    void DetectDriverType();
    bool IsOwnDriver() const;
    bool IsPclPlugin() const;
    // The first model name of the INF file's manufacturer section, without quotes; empty
    // when the file, the section or the key is missing.
    CString ReadInf() const;
    // Removes the user's registry tree of the prefix (the configurators' caches).
    void DeleteUserSettings() const;
    // Takes the features that the sheet must not show out of the working copy's page
    // file, marks the others lockable or not (filling locks), and puts the
    // printer-settings pages into the advanced sheet before its "About" page.
    void PreparePages(CLockableSet& locks) const;
    // Removes the default-DEVMODE capability from the configuration file at path; the
    // locks stay. False when the file held one and could not be saved without it.
    bool RemoveDefaultDevMode(CString path) const;

    // Update of the installed driver, per printer. The printer's data values go straight
    // into its registry key ("PrinterDriverData" is made when the printer has none yet);
    // each answers false when the value could not be written or deleted.
    //
    // The local printers of the drivers whose first dependent file carries the prefix in
    // its file name, in the spooler's order; false when the spooler cannot be asked, the
    // list cannot grow, or two readings in a row never agreed on it (printers then holds
    // the last reading, which may lack a printer).
    bool GetPrintersOfDriver(CSimpleArrayEx<CString>& printers) const;
    // A new GUID as "ZEPConfigName".
    bool WriteConfigName(const CString& printerName) const;
    // The configuration text as "ZEPConfig" (REG_SZ, its terminator included); null
    // pText: the empty REG_BINARY of a driver without configuration.
    bool WriteConfig(const CString& printerName, const CString* pText) const;
    // The calling user's cached capability model of the printer; none is no failure.
    bool DeleteCapabilitiesCache(const CString& printerName) const;
    // The per-user DEVMODE of the printer in every user hive; none is no failure.
    bool DeletePerUserDevModes(const CString& printerName) const;
    // Writes the configuration file at path afresh from the sheet's answers: the locked
    // capabilities of locks, then the defaults in which output differs from defaults.
    // True when the sheet changed a default (input against output) or the locks written
    // differ from those of the file as it was. The new file replaces the old one only
    // once it is complete; with nothing to write the old file is deleted. A failed
    // write, replace or delete keeps the old file and answers false, as do a null
    // configurator or object. An empty path writes nothing.
    bool SaveCapabilities(IConfigurator* cfg, IDevMode* input, IDevMode* output, IDevMode* defaults,
                          const CLockableSet& locks, CString path) const;
    // A new Item of doc with ID = name and VALUE = value, appended to pItems when given.
    static IXMLDOMNode* AddItem(CDomParser& doc, IXMLDOMNode* pItems, const CString& name, const CString& value);
    // "%i" of the value.
    static CString FormatValue(unsigned int nValue);
    // "TRUE" when the value is not 0, else "FALSE".
    static CString FormatBool(unsigned int nValue);

    CString m_strFolder;         // ends in a backslash
    CString m_strPrefix;         // prefix of the files in the driver folder
    CString m_strNativePrefix;   // prefix of the files as shipped
    unsigned int m_nDriverType;
    unsigned int m_nFolderKind;

private:
    bool HasModule(const wchar_t* suffix) const;
};

// The printers of drivers whose first dependent file carries prefix in its file name:
// for each such driver in order, every printer whose driver name is exactly the
// driver's. A driver listed twice lists its printers twice. False when out cannot grow.
bool SelectPrintersOfDriver(const DRIVER_INFO_3W* pDrivers, DWORD nDrivers, const PRINTER_INFO_2W* pPrinters,
                            DWORD nPrinters, const CString& prefix, CSimpleArrayEx<CString>& out);
// The one-word features the configuration file keeps, in the order they are written;
// ends with ctNone.
extern const CapabilityType g_WordFeatureIds[67];

// Reads the feature's block of N bytes from the three objects (a feature an object does
// not hold reads as zeros); sets bChanged when input and output differ. When output
// differs from defaults, its block goes to record and the result is false; otherwise
// true.
template <unsigned int N>
bool CompareFeatureRecord(IDevMode* input, IDevMode* output, IDevMode* defaults, CapabilityType id,
                          BYTE (&record)[N], bool& bChanged);

// The spooler's enumerations GetPrintersOfDriver reads.
extern BOOL(WINAPI* g_pfnEnumPrinters)(DWORD dwFlags, LPWSTR pszName, DWORD dwLevel, LPBYTE pBuffer, DWORD cbBuffer,
                                       LPDWORD pcbNeeded, LPDWORD pnReturned);
extern BOOL(WINAPI* g_pfnEnumPrinterDrivers)(LPWSTR pszServer, LPWSTR pszEnvironment, DWORD dwLevel, LPBYTE pBuffer,
                                             DWORD cbBuffer, LPDWORD pcbNeeded, LPDWORD pnReturned);
