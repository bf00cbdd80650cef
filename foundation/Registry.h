#pragma once
// Access to the library's stored settings: one key of its own tree under
// SOFTWARE\Wendprint\ (user hive read and write, machine hive read only), a printer
// opened for its "PrinterDriverData", holders that close a handle or key, the
// recursive deletion of a key, and the holder of a sibling module of the package.
#include "foundation/WideString.h"

#include <windows.h>

// The owner that names a handler's key and value names. Only a pointer to it is kept
// here: the members that ask it (the constructors and GetValueName) are defined with
// the configurator, in configurator/RegistryHandlers.cpp.
class IConfigurator;

// Access asked for when a printer is opened for its printer data.
constexpr DWORD kPrinterDataRead = 0x00020008;    // read control and printer use
constexpr DWORD kPrinterDataWrite = 0x000F000C;   // all printer access

class CRegistryHandler
{
public:
    // name: value-name prefix; when not empty the key is the printer's key below the
    // model's. subKey: the key below SOFTWARE\Wendprint\ (null: the configurator's OEM
    // name). The key is opened at once; a key that cannot be had leaves m_hKey null.
    CRegistryHandler(IConfigurator* pConfigurator, const wchar_t* name, bool bMachine,
                     const wchar_t* subKey);
    ~CRegistryHandler();

    // name, or prefix + capability suffix + m_strSubName + name; index >= 0 appended.
    CString GetValueName(const wchar_t* name, int index) const;
    // The text of the value, whatever its registry type; empty when there is none.
    CString QueryValue(const wchar_t* name) const;

    CString m_strSubName;
    CString m_strName;
    HKEY m_hKey;
    IConfigurator* m_pConfigurator;

private:
    // Opens SOFTWARE\Wendprint\ + model part (+ "\" + printer part when m_strName is
    // not empty). A part that is missing, empty or made only of backslashes would name
    // a parent key, so the key is then left unopened.
    void OpenKey(const wchar_t* pszModel, const wchar_t* pszPrinter, bool bMachine);
    // Value name from the owner's capability suffix.
    CString ComposeValueName(const wchar_t* pszCapSuffix, const wchar_t* name, int index) const;

    CRegistryHandler(const CRegistryHandler&) = delete;
    CRegistryHandler& operator=(const CRegistryHandler&) = delete;
};

class CPrinterRegistryHandler
{
public:
    // Opens the printer named by the configurator's GetPrinterName with dwAccess
    // (kPrinterDataRead or kPrinterDataWrite); a failure leaves m_hPrinter null.
    CPrinterRegistryHandler(IConfigurator* pConfigurator, DWORD dwAccess);
    ~CPrinterRegistryHandler();

    PRINTER_DEFAULTSW m_defaults;
    HANDLE m_hPrinter;

private:
    void OpenNamedPrinter(const wchar_t* pszName, DWORD dwAccess);

    CPrinterRegistryHandler(const CPrinterRegistryHandler&) = delete;
    CPrinterRegistryHandler& operator=(const CPrinterRegistryHandler&) = delete;
};

// Holders that close what they hold when their owner is done.
struct CFileHandleHolder
{
    CFileHandleHolder() : m_hFile(INVALID_HANDLE_VALUE) {}
    explicit CFileHandleHolder(HANDLE h) : m_hFile(h) {}
    ~CFileHandleHolder();
    CFileHandleHolder(const CFileHandleHolder&) = delete;
    CFileHandleHolder& operator=(const CFileHandleHolder&) = delete;

    HANDLE m_hFile;
};

struct CRegKeyHolder
{
    CRegKeyHolder() : m_hKey(nullptr) {}
    explicit CRegKeyHolder(HKEY h) : m_hKey(h) {}
    ~CRegKeyHolder();
    CRegKeyHolder(const CRegKeyHolder&) = delete;
    CRegKeyHolder& operator=(const CRegKeyHolder&) = delete;

    HKEY m_hKey;
};

void CloseFileHandle(CFileHandleHolder& holder);
// A registry key name part that names nothing of its own: null, empty, or only
// backslashes (which the registry reads as the parent).
bool IsBlankKeyPart(const wchar_t* psz);
void CloseRegKey(CRegKeyHolder& holder);

// Deletes the key name below parent with everything in it. Returns the first failing
// registry code, 0 on success; a null or empty name (the parent itself) is refused
// with ERROR_INVALID_PARAMETER.
LONG DeleteRegKeyTree(HKEY hParent, const wchar_t* name);

// One sibling module of the driver package, loaded by its full path for one operation
// and freed with the holder. The search for the module's own imports starts in its
// folder and never looks in the current folder.
class CLibrary
{
public:
    explicit CLibrary(const wchar_t* path);
    ~CLibrary();

    bool IsLoaded() const { return m_hModule != nullptr; }
    // The module's export of that name as a function of type TFunction, or null.
    template <class TFunction>
    TFunction GetProc(const char* name) const
    {
        if (m_hModule == nullptr)
            return nullptr;
        return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
    }

    HMODULE m_hModule;

private:
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
};
