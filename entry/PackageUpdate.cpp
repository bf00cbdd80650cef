// The package's operations on the installed printers of its driver, for the update of
// the driver's configuration: finding the printers, writing the configuration into their
// printer data, and clearing the settings that the users keep of them.
#include "entry/PreConfigPackage.h"

#include "entry/PrinterKeys.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include <objbase.h>

#include <vector>

namespace {

const wchar_t kPrintersKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
const wchar_t kUserSettingsRoot[] = L"SOFTWARE\\Wendprint\\";
const wchar_t kPerUserDevModes[] = L"\\Printers\\DevModePerUser";
constexpr DWORD kReadWrite = KEY_READ | KEY_WRITE;   // 0x2001F

// A registry key name can hold no name longer than this, nor a value name.
constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxValueName = 16384;

bool IsMissing(LONG rc)
{
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

// Reads a spooler enumeration into buffer: the size asked first, then the data. Other
// programs add and delete printers and drivers meanwhile: a list that grew in between
// is asked again, and so is one that failed while an entry went away under the spooler.
template <class TEnum>
bool EnumerateInto(std::vector<BYTE>& buffer, DWORD& nCount, TEnum enumerate)
{
    DWORD dwError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 16; ++attempt) {
        DWORD cbNeeded = 0;
        nCount = 0;
        BYTE* pData = buffer.empty() ? nullptr : buffer.data();
        if (enumerate(pData, static_cast<DWORD>(buffer.size()), &cbNeeded, &nCount))
            return true;
        dwError = GetLastError();
        if (dwError == ERROR_INSUFFICIENT_BUFFER && cbNeeded > buffer.size())
            buffer.assign(cbNeeded, 0);
        else
            Sleep(10);
    }
    SetLastError(dwError);
    return false;
}

// The spooler under test walks its registry keys by index while other programs add and
// delete printers and drivers, which can skip or repeat an entry: the printers of the
// driver are taken when two readings in a row agree on them. Only they count: the other
// printers of the machine may change all the while.
const int kReadings = 16;

// The file name of a spooler path: the text after its last backslash.
CString FileNamePart(const wchar_t* pszPath)
{
    CString path(pszPath);
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

LONG SetText(HKEY hKey, const wchar_t* pszName, const wchar_t* pch, int nLength)
{
    DWORD cb = static_cast<DWORD>(nLength + 1) * sizeof(wchar_t);
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pch), cb);
}

// The name a per-user DEVMODE value stands for: a connection's value
// "\\server\printer,..." stands for the text between its last backslash and its last
// comma, any other value for its own name.
CString ComparedName(const CString& valueName)
{
    int slash = valueName.ReverseFind(L'\\');
    int comma = valueName.ReverseFind(L',');
    if (slash < 0 || comma < 0)
        return valueName;
    return valueName.Mid(slash + 1, comma - slash - 1);
}

// Deletes the first value of the open key that stands for printerName, under its own
// name. False only when such a value is there and cannot be deleted.
bool DeletePerUserValue(HKEY hKey, const CString& printerName)
{
    std::vector<wchar_t> name(kMaxValueName + 1);
    for (DWORD i = 0;; ++i) {
        DWORD cch = kMaxValueName + 1;
        LONG rc = RegEnumValueW(hKey, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc != ERROR_SUCCESS)
            return false;
        CString valueName(name.data(), static_cast<int>(cch));
        if (ComparedName(valueName) == printerName) {
            rc = RegDeleteValueW(hKey, valueName);
            if (rc != ERROR_SUCCESS && !IsMissing(rc)) {
                LogMessage(L"DeletePerUserDevModes(): the value \"%s\" was not deleted", valueName.GetString());
                LogErrorCode(static_cast<DWORD>(rc));
                return false;
            }
            return true;
        }
    }
}

} // namespace

BOOL(WINAPI* g_pfnEnumPrinters)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD) = EnumPrintersW;
BOOL(WINAPI* g_pfnEnumPrinterDrivers)(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD) = EnumPrinterDriversW;

bool PrinterKeyPath(const CString& printerName, CString& path)
{
    if (IsBlankKeyPart(printerName) || printerName.Find(L'\\') >= 0) {
        LogMessage(L"PrinterKeyPath(): \"%s\" names no printer key", printerName.GetString());
        return false;
    }
    path = CString(kPrintersKey) + printerName;
    return true;
}

bool OpenPrinterDataKey(const CString& printerName, HKEY& hKey)
{
    hKey = nullptr;
    CString path;
    if (!PrinterKeyPath(printerName, path))
        return false;
    CRegKeyHolder printer;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, kReadWrite, &printer.m_hKey);
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyExW(printer.m_hKey, L"PrinterDriverData", 0, nullptr, 0, kReadWrite, nullptr, &hKey,
                             nullptr);
    if (rc != ERROR_SUCCESS) {
        hKey = nullptr;
        LogMessage(L"OpenPrinterDataKey(): no printer data key for \"%s\"", printerName.GetString());
        LogErrorCode(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

bool SelectPrintersOfDriver(const DRIVER_INFO_3W* pDrivers, DWORD nDrivers, const PRINTER_INFO_2W* pPrinters,
                            DWORD nPrinters, const CString& prefix, CSimpleArrayEx<CString>& out)
{
    for (DWORD d = 0; d < nDrivers; ++d) {
        const DRIVER_INFO_3W& driver = pDrivers[d];
        // The spooler gives full paths: only the file name tells the package's files.
        if (driver.pName == nullptr || driver.pDependentFiles == nullptr ||
            FileNamePart(driver.pDependentFiles).Find(prefix) < 0)
            continue;
        for (DWORD p = 0; p < nPrinters; ++p) {
            const PRINTER_INFO_2W& printer = pPrinters[p];
            if (printer.pPrinterName == nullptr || printer.pDriverName == nullptr ||
                lstrcmpW(printer.pDriverName, driver.pName) != 0)
                continue;
            if (!out.Add(CString(printer.pPrinterName)))
                return false;
        }
    }
    return true;
}

bool CPreConfigPackage::GetPrintersOfDriver(CSimpleArrayEx<CString>& printers) const
{
    // Kept from reading to reading: a list that did not grow fits at the first ask.
    std::vector<BYTE> printerBuffer, driverBuffer;
    std::vector<CString> previous;
    bool bSettled = false;
    for (int reading = 0; reading < kReadings && !bSettled; ++reading) {
        DWORD nPrinters = 0, nDrivers = 0;
        if (!EnumerateInto(printerBuffer, nPrinters, [](BYTE* p, DWORD cb, DWORD* pcbNeeded, DWORD* pn) {
                return g_pfnEnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, p, cb, pcbNeeded, pn) != FALSE;
            })) {
            LogMessage(L"GetPrintersOfDriver(): the printers cannot be enumerated");
            LogLastError();
            return false;
        }
        if (!EnumerateInto(driverBuffer, nDrivers, [](BYTE* p, DWORD cb, DWORD* pcbNeeded, DWORD* pn) {
                return g_pfnEnumPrinterDrivers(nullptr, nullptr, 3, p, cb, pcbNeeded, pn) != FALSE;
            })) {
            LogMessage(L"GetPrintersOfDriver(): the printer drivers cannot be enumerated");
            LogLastError();
            return false;
        }
        // Printer names are unique: a name read twice is one printer read twice.
        std::vector<PRINTER_INFO_2W> unique;
        const PRINTER_INFO_2W* pPrinters = reinterpret_cast<const PRINTER_INFO_2W*>(printerBuffer.data());
        for (DWORD i = 0; i < nPrinters; ++i) {
            bool bSeen = false;
            for (const PRINTER_INFO_2W& kept : unique)
                bSeen = bSeen || (kept.pPrinterName != nullptr && pPrinters[i].pPrinterName != nullptr &&
                                  lstrcmpiW(kept.pPrinterName, pPrinters[i].pPrinterName) == 0);
            if (!bSeen)
                unique.push_back(pPrinters[i]);
        }
        CSimpleArrayEx<CString> selected;
        if (!SelectPrintersOfDriver(reinterpret_cast<const DRIVER_INFO_3W*>(driverBuffer.data()), nDrivers,
                                    unique.data(), static_cast<DWORD>(unique.size()), m_strPrefix, selected))
            return false;
        std::vector<CString> current;
        for (int i = 0; i < selected.GetSize(); ++i)
            current.push_back(selected[i]);
        bSettled = reading > 0 && current == previous;
        previous.swap(current);
    }
    // A list that never settled may lack a printer of the driver: the caller must not
    // take it for the whole list.
    if (!bSettled)
        LogMessage(L"GetPrintersOfDriver(): the printers of the driver kept changing; the last reading is used");
    for (const CString& name : previous)
        if (!printers.Add(name))
            return false;
    return bSettled;
}

bool CPreConfigPackage::WriteConfigName(const CString& printerName) const
{
    CRegKeyHolder key;
    if (!OpenPrinterDataKey(printerName, key.m_hKey))
        return false;
    GUID guid;
    wchar_t text[64];
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 64) == 0)
        return false;
    return SetText(key.m_hKey, L"ZEPConfigName", text, lstrlenW(text)) == ERROR_SUCCESS;
}

bool CPreConfigPackage::WriteConfig(const CString& printerName, const CString* pText) const
{
    CRegKeyHolder key;
    if (!OpenPrinterDataKey(printerName, key.m_hKey))
        return false;
    LONG rc = pText != nullptr ? SetText(key.m_hKey, L"ZEPConfig", pText->GetString(), pText->GetLength())
                               : RegSetValueExW(key.m_hKey, L"ZEPConfig", 0, REG_BINARY, nullptr, 0);
    if (rc != ERROR_SUCCESS) {
        LogMessage(L"WriteConfig(): \"ZEPConfig\" of \"%s\" was not written", printerName.GetString());
        LogErrorCode(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

bool CPreConfigPackage::DeleteCapabilitiesCache(const CString& printerName) const
{
    if (IsBlankKeyPart(m_strPrefix) || IsBlankKeyPart(printerName))
        return true;
    CRegKeyHolder key;
    CString path = CString(kUserSettingsRoot) + m_strPrefix + L"\\" + printerName;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, kReadWrite, &key.m_hKey);
    if (rc == ERROR_SUCCESS)
        rc = RegDeleteValueW(key.m_hKey, L"Capabilities");
    if (rc != ERROR_SUCCESS && !IsMissing(rc)) {
        LogMessage(L"DeleteCapabilitiesCache(): the cache of \"%s\" was not deleted", printerName.GetString());
        LogErrorCode(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}

bool CPreConfigPackage::DeletePerUserDevModes(const CString& printerName) const
{
    if (printerName.IsEmpty())
        return true;
    std::vector<CString> hives;
    wchar_t name[kMaxKeyName];
    for (DWORD i = 0;; ++i) {
        DWORD cch = kMaxKeyName;
        if (RegEnumKeyExW(HKEY_USERS, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        hives.push_back(CString(name, static_cast<int>(cch)));
    }
    bool ok = true;
    for (const CString& hive : hives) {
        CRegKeyHolder key;
        LONG rc = RegOpenKeyExW(HKEY_USERS, hive + kPerUserDevModes, 0, kReadWrite, &key.m_hKey);
        if (rc == ERROR_SUCCESS)
            ok = DeletePerUserValue(key.m_hKey, printerName) && ok;
        else if (!IsMissing(rc)) {
            LogMessage(L"DeletePerUserDevModes(): the DEVMODEs of hive \"%s\" cannot be opened", hive.GetString());
            LogErrorCode(static_cast<DWORD>(rc));
            ok = false;
        }
    }
    return ok;
}
