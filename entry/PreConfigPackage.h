#pragma once
// CPreConfigPackage: the driver package one export call works on. It splits the path of
// a package file into the package folder and the file-name prefixes, knows where the
// driver's modules lie (the temporary working copy, or the installed printer-driver
// directory when a configuration is applied), detects the driver type, reads the
// driver's name from its INF file and prepares the working copy's page file.
#include "foundation/WideString.h"
#include "model/CapabilityIds.h"

#include <set>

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
    // locks stay.
    void RemoveDefaultDevMode(CString path) const;

    CString m_strFolder;         // ends in a backslash
    CString m_strPrefix;         // prefix of the files in the driver folder
    CString m_strNativePrefix;   // prefix of the files as shipped
    unsigned int m_nDriverType;
    unsigned int m_nFolderKind;

private:
    bool HasModule(const wchar_t* suffix) const;
};
