#include "foundation/Registry.h"

#include "foundation/Trace.h"

#include <new>

namespace {

const wchar_t kRootPath[] = L"SOFTWARE\\Wendprint\\";

constexpr DWORD kMachineAccess = 0x00020019;   // read
constexpr DWORD kUserAccess = 0x000F003F;      // all access
constexpr DWORD kTreeAccess = 0x0002001F;      // read and write

bool IsEmptyText(const wchar_t* psz)
{
    return psz == nullptr || *psz == L'\0';
}

} // namespace

void CRegistryHandler::OpenKey(const wchar_t* pszModel, const wchar_t* pszPrinter, bool bMachine)
{
    // A blank model or printer part would name a parent key: a later delete there
    // would take the settings of every model or every printer with it.
    bool bComplete = !IsBlankKeyPart(pszModel);
    CString path = kRootPath;
    if (pszModel != nullptr)
        path += pszModel;
    if (!m_strName.IsEmpty()) {
        path += L'\\';
        if (pszPrinter != nullptr)
            path += pszPrinter;
        bComplete = bComplete && !IsBlankKeyPart(pszPrinter);
    }
    const wchar_t* pszHive = bMachine ? L"HKLM" : L"HKCU";
    if (!bComplete) {
        LogMessage(L"CRegistryHandler - no model or printer name for key '%s\\%s'", pszHive, path.GetString());
        return;
    }

    LONG rc;
    if (bMachine) {
        // The system only reads the machine hive; it is never created from here.
        rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kMachineAccess, &m_hKey);
    } else {
        rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kUserAccess, nullptr,
                             &m_hKey, nullptr);
    }
    if (rc != ERROR_SUCCESS) {
        m_hKey = nullptr;
        LogMessage(L"CRegistryHandler - can't open key '%s\\%s'", pszHive, path.GetString());
    }
}

CRegistryHandler::~CRegistryHandler()
{
    if (m_hKey != nullptr)
        RegCloseKey(m_hKey);
}

CString CRegistryHandler::ComposeValueName(const wchar_t* pszCapSuffix, const wchar_t* name, int index) const
{
    CString result;
    if (!m_strName.IsEmpty()) {
        result = m_strName;
        if (pszCapSuffix != nullptr)
            result += pszCapSuffix;
        result += m_strSubName;
    }
    if (name != nullptr)
        result += name;
    if (index >= 0)
        result.AppendFormat(L"%d", index);
    return result;
}

CString CRegistryHandler::QueryValue(const wchar_t* name) const
{
    CString text;
    if (m_hKey == nullptr)
        return text;
    CString valueName = GetValueName(name, -1);
    DWORD cb = 0;
    if (RegQueryValueExW(m_hKey, valueName, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS || cb == 0)
        return text;
    // Room for every byte of the value (an odd last byte fills half a character) and
    // one zero character more: a value stored without its terminator still ends inside
    // the buffer.
    int cch = static_cast<int>((cb + 1) / 2) + 1;
    wchar_t* buf = new (std::nothrow) wchar_t[cch]();
    if (buf == nullptr)
        return text;
    if (RegQueryValueExW(m_hKey, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb) == ERROR_SUCCESS)
        text = buf;
    delete[] buf;
    return text;
}

void CPrinterRegistryHandler::OpenNamedPrinter(const wchar_t* name, DWORD dwAccess)
{
    m_defaults.pDatatype = nullptr;
    m_defaults.pDevMode = nullptr;
    m_defaults.DesiredAccess = dwAccess;
    // A null name would open the print server instead of a printer.
    if (IsEmptyText(name)) {
        LogLine(L"CPrinterRegistryHandler::CPrinterRegistryHandler(): no printer name");
        return;
    }
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &m_hPrinter, &m_defaults)) {
        m_hPrinter = nullptr;
        LogLastError();
        LogLine(L"CPrinterRegistryHandler::CPrinterRegistryHandler(): name = %s", name);
    }
}

CPrinterRegistryHandler::~CPrinterRegistryHandler()
{
    if (m_hPrinter != nullptr)
        ClosePrinter(m_hPrinter);
}

CFileHandleHolder::~CFileHandleHolder()
{
    CloseFileHandle(*this);
}

CRegKeyHolder::~CRegKeyHolder()
{
    CloseRegKey(*this);
}

bool IsBlankKeyPart(const wchar_t* psz)
{
    if (psz == nullptr)
        return true;
    while (*psz == L'\\')
        ++psz;
    return *psz == L'\0';
}

void CloseFileHandle(CFileHandleHolder& holder)
{
    if (holder.m_hFile != INVALID_HANDLE_VALUE && holder.m_hFile != nullptr)
        CloseHandle(holder.m_hFile);
    holder.m_hFile = INVALID_HANDLE_VALUE;
}

void CloseRegKey(CRegKeyHolder& holder)
{
    if (holder.m_hKey != nullptr)
        RegCloseKey(holder.m_hKey);
    holder.m_hKey = nullptr;
}

LONG DeleteRegKeyTree(HKEY hParent, const wchar_t* name)
{
    if (IsEmptyText(name)) {
        LogMessage(L"DeleteRegKeyTree - no sub-key name");
        return ERROR_INVALID_PARAMETER;
    }
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExW(hParent, name, 0, kTreeAccess, &hKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    wchar_t child[256];
    DWORD cch = 256;
    while (RegEnumKeyExW(hKey, 0, child, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        rc = DeleteRegKeyTree(hKey, child);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return rc;
        }
        cch = 256;
    }
    RegCloseKey(hKey);
    return RegDeleteKeyW(hParent, name);
}

CLibrary::CLibrary(const wchar_t* path) : m_hModule(nullptr)
{
    if (IsEmptyText(path))
        return;
    // The module's folder and the system folder only: a planted copy in the current
    // folder must never be picked up in place of a system module.
    m_hModule = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

CLibrary::~CLibrary()
{
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
}
