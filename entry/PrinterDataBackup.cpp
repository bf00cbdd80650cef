/*
 * Copies a registry subtree into nested Key records in memory and can write it back. Take resolves
 * the printer's path into m_strPrinterKey and has the recursive Read fill one record per entry of
 * kKeys in m_keys. Restore works from those two members alone, so it needs a Take that succeeded
 * before it. Both carry one Win32 status through their loop, stop at the first error and log it
 * once at the end.
 */
#include "entry/PrinterDataBackup.h"

#include "entry/PrinterKeys.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

const wchar_t* const CPrinterDataBackup::kKeys[2] = { L"PrinterDriverData", L"DsDriver" };

namespace {

// Absence is a normal state here, not a failure: Read records it, and Restore accepts it for a key
// that is already gone.
bool IsMissing(LONG rc)
{
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

} // namespace

// A missing key returns ERROR_SUCCESS with bPresent left false, which later tells Restore to
// delete without rewriting. After an error the record may be half filled, so the caller must drop
// it.
LONG CPrinterDataBackup::Read(HKEY hParent, const CString& name, Key& key)
{
    key = Key();
    key.name = name;
    CRegKeyHolder holder;
    LONG rc = RegOpenKeyExW(hParent, name, 0, KEY_READ, &holder.m_hKey);
    if (IsMissing(rc))
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    key.bPresent = true;

    DWORD nSubKeys = 0, cchMaxSubKey = 0, nValues = 0, cchMaxValueName = 0, cbMaxValue = 0;
    rc = RegQueryInfoKeyW(holder.m_hKey, nullptr, nullptr, nullptr, &nSubKeys, &cchMaxSubKey, nullptr, &nValues,
                          &cchMaxValueName, &cbMaxValue, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;

    // The reported maximum leaves out the terminator, for which RegEnumValueW needs room: a
    // longest name of 13 characters takes a buffer of 14. If a longer value appears after the
    // query, the enumeration fails and so does the whole read, so no value is kept cut short.
    std::vector<wchar_t> valueName(cchMaxValueName + 1);
    std::vector<BYTE> data(cbMaxValue != 0 ? cbMaxValue : 1);
    for (DWORD i = 0; i < nValues; ++i) {
        // Both sizes go in as capacity and come back as length, so they are set anew for each
        // value.
        DWORD cch = static_cast<DWORD>(valueName.size());
        DWORD cb = static_cast<DWORD>(data.size());
        Value value;
        rc = RegEnumValueW(holder.m_hKey, i, valueName.data(), &cch, nullptr, &value.dwType, data.data(), &cb);
        if (rc != ERROR_SUCCESS)
            return rc;
        value.name = CString(valueName.data(), static_cast<int>(cch));
        value.data.assign(data.begin(), data.begin() + cb);
        key.values.push_back(std::move(value));
    }

    std::vector<wchar_t> subName(cchMaxSubKey + 1);
    for (DWORD i = 0; i < nSubKeys; ++i) {
        DWORD cch = static_cast<DWORD>(subName.size());
        rc = RegEnumKeyExW(holder.m_hKey, i, subName.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        Key sub;
        rc = Read(holder.m_hKey, CString(subName.data(), static_cast<int>(cch)), sub);
        if (rc != ERROR_SUCCESS)
            return rc;
        key.subKeys.push_back(std::move(sub));
    }
    return ERROR_SUCCESS;
}

// The key is made before its sub-keys because its handle is their parent in the recursion.
LONG CPrinterDataBackup::Write(HKEY hParent, const Key& key)
{
    CRegKeyHolder holder;
    LONG rc = RegCreateKeyExW(hParent, key.name, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &holder.m_hKey,
                              nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (const Value& value : key.values) {
        rc = RegSetValueExW(holder.m_hKey, value.name, 0, value.dwType, value.data.empty() ? nullptr : value.data.data(),
                            static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    for (const Key& sub : key.subKeys) {
        rc = Write(holder.m_hKey, sub);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

bool CPrinterDataBackup::Take(const CString& printerName)
{
    m_keys.clear();
    if (!PrinterKeyPath(printerName, m_strPrinterKey))
        return false;
    CRegKeyHolder printer;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_strPrinterKey, 0, KEY_READ, &printer.m_hKey);
    for (const wchar_t* pszKey : kKeys) {
        if (rc != ERROR_SUCCESS)
            break;
        Key key;
        rc = Read(printer.m_hKey, pszKey, key);
        // An absent key gets a record too, so after success m_keys is never empty and Restore can
        // take an empty list as "no backup".
        m_keys.push_back(std::move(key));
    }
    if (rc != ERROR_SUCCESS) {
        LogMessage(L"CPrinterDataBackup::Take(): the printer data of \"%s\" cannot be read", printerName.GetString());
        LogErrorCode(static_cast<DWORD>(rc));
        m_keys.clear();
        return false;
    }
    return true;
}

bool CPrinterDataBackup::Restore() const
{
    if (m_keys.empty())
        return false;
    CRegKeyHolder printer;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_strPrinterKey, 0, KEY_READ | KEY_WRITE, &printer.m_hKey);
    for (const Key& key : m_keys) {
        if (rc != ERROR_SUCCESS)
            break;
        // Whatever the update left in the key goes with it; what was there comes back.
        rc = DeleteRegKeyTree(printer.m_hKey, key.name);
        if (IsMissing(rc))
            rc = ERROR_SUCCESS;
        // A key recorded as absent stays deleted; a present one is rebuilt even if it held no
        // values.
        if (rc == ERROR_SUCCESS && key.bPresent)
            rc = Write(printer.m_hKey, key);
    }
    if (rc != ERROR_SUCCESS) {
        LogMessage(L"CPrinterDataBackup::Restore(): the printer data of \"%s\" were not put back in full",
                   m_strPrinterKey.GetString());
        LogErrorCode(static_cast<DWORD>(rc));
        return false;
    }
    return true;
}
