/*
 * Moves single named values between the driver and two stores: the printer's data in the spooler,
 * and a registry key of the user. Reads of spooler values go through Read, and variable-length
 * ones ask QuerySize first; text and numbers are thin layers on the same call. Each store opens
 * its handle in its constructor, and every operation checks that handle before using it, so a
 * failed opening shows up as false results. The free functions at the end prepare what callers
 * store: keywords in 8-bit form and feature blocks copied out of the settings object.
 */
#include "devmode/PrinterDataStore.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/IConfigurator.h"
#include "devmode/BlockAccess.h"
#include "devmode/IDevMode.h"
#include "foundation/AnsiText.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <cstring>
#include <winspool.h>

// The header's extern declaration gives these constants external linkage; without it a
// namespace-scope const would be private to this translation unit.
const wchar_t kDriverDataKey[] = L"PrinterDriverData";
const wchar_t kDsDriverKey[] = L"DsDriver";

CPrinterDataStore::CPrinterDataStore(IConfigurator* pConfigurator, DWORD dwAccess, const wchar_t* pszOwner)
    : m_printer(pConfigurator, dwAccess), m_pszOwner(pszOwner)
{
}

bool CPrinterDataStore::Read(const wchar_t* pszName, void* pData, DWORD cb, DWORD* pcbRead, const wchar_t* pszKey)
{
    if (pcbRead != nullptr)
        *pcbRead = 0;
    // With no buffer the call still gets a valid address, and cb drops to 0 so that nothing is
    // written through it.
    BYTE bNone = 0;
    BYTE* pBuffer = pData != nullptr ? static_cast<BYTE*>(pData) : &bNone;
    if (pData != nullptr)
        std::memset(pData, 0, cb);
    else
        cb = 0;
    // Tested only after the zeroing, so a printer that did not open also leaves zeros and a count
    // of 0.
    if (!IsOpen())
        return false;
    DWORD dwType = 0;
    DWORD cbNeeded = 0;
    DWORD rc = GetPrinterDataExW(m_printer.m_hPrinter, pszKey, pszName, &dwType, pBuffer, cb, &cbNeeded);
    if (rc != ERROR_SUCCESS) {
        // What a failed call may have left is not the value.
        if (pData != nullptr)
            std::memset(pData, 0, cb);
        return false;
    }
    if (pcbRead != nullptr)
        *pcbRead = cbNeeded < cb ? cbNeeded : cb;
    return true;
}

bool CPrinterDataStore::ReadText(const wchar_t* pszName, void* pData, DWORD cb)
{
    // Two bytes more than asked leave room for a terminator. With cb 64 the buffer is 66 bytes: a
    // 66-byte value passes if its last two bytes are zero, and a 68-byte one already fails in
    // Read.
    std::vector<BYTE> text(cb + sizeof(WCHAR), 0);
    DWORD cbRead = 0;
    std::memset(pData, 0, cb);
    if (!Read(pszName, text.data(), static_cast<DWORD>(text.size()), &cbRead))
        return false;
    if (cbRead > cb && (text[cb] != 0 || text[cb + 1] != 0)) {
        SecureZeroMemory(text.data(), text.size());
        return false;
    }
    std::memcpy(pData, text.data(), cb);
    // The local copy may hold a password, so it is wiped in a way the optimizer can't drop. A
    // failed Read has already zeroed it.
    SecureZeroMemory(text.data(), text.size());
    return true;
}

bool CPrinterDataStore::ReadDword(const wchar_t* pszName, DWORD* pValue)
{
    DWORD n = 0;
    bool bRead = Read(pszName, &n, sizeof n);
    // On failure the caller's value stays untouched, so a default set beforehand survives.
    if (bRead)
        *pValue = n;
    return bRead;
}

bool CPrinterDataStore::QuerySize(const wchar_t* pszName, DWORD* pcb)
{
    *pcb = 0;
    if (!IsOpen())
        return false;
    BYTE bNone = 0;
    DWORD dwType = 0;
    DWORD cbNeeded = 0;
    DWORD rc = GetPrinterDataExW(m_printer.m_hPrinter, kDriverDataKey, pszName, &dwType, &bNone, 0, &cbNeeded);
    // With a zero-byte buffer, ERROR_MORE_DATA is the normal answer for a value that has content;
    // plain success means an empty one.
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return false;
    *pcb = cbNeeded;
    return true;
}

bool CPrinterDataStore::ReadAll(const wchar_t* pszName, std::vector<BYTE>& data)
{
    data.clear();
    DWORD cb = 0;
    if (!QuerySize(pszName, &cb))
        return false;
    // An empty value gives size 0 and still succeeds, with data left empty.
    data.resize(cb);
    DWORD cbRead = 0;
    // A value that changed size in between is not taken.
    if (!Read(pszName, data.data(), cb, &cbRead) || cbRead != cb) {
        data.clear();
        return false;
    }
    return true;
}

bool CPrinterDataStore::ReadUpTo(const wchar_t* pszName, DWORD cbMax, std::vector<BYTE>& data)
{
    data.clear();
    DWORD cb = 0;
    if (!QuerySize(pszName, &cb) || cb > cbMax)
        return false;
    return ReadAll(pszName, data);
}

bool CPrinterDataStore::Write(const wchar_t* pszName, DWORD dwType, const void* pData, DWORD cb, const wchar_t* pszKey)
{
    if (!IsOpen())
        return false;
    // A null pData must come with cb 0, because only one dummy byte lies behind the pointer.
    BYTE bNone = 0;
    const BYTE* pBytes = pData != nullptr ? static_cast<const BYTE*>(pData) : &bNone;
    DWORD rc = SetPrinterDataExW(m_printer.m_hPrinter, pszKey, pszName, dwType, const_cast<BYTE*>(pBytes), cb);
    if (rc != ERROR_SUCCESS) {
        LogMessage(L"%s - can't write printer data %s\\%s: %d", m_pszOwner, pszKey, pszName, static_cast<int>(rc));
        return false;
    }
    return true;
}

bool CPrinterDataStore::WriteDword(const wchar_t* pszName, DWORD n)
{
    return Write(pszName, REG_DWORD, &n, sizeof n);
}

bool CPrinterDataStore::Delete(const wchar_t* pszName)
{
    if (!IsOpen())
        return false;
    DWORD rc = DeletePrinterDataExW(m_printer.m_hPrinter, kDriverDataKey, pszName);
    // A value that is not there is as deleted as it gets.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
        LogMessage(L"%s - can't delete printer data %s\\%s: %d", m_pszOwner, kDriverDataKey, pszName,
                   static_cast<int>(rc));
        return false;
    }
    return true;
}

CUserDataStore::CUserDataStore(IConfigurator* pConfigurator, const wchar_t* pszOwner)
    : m_key(pConfigurator, L"", false, pConfigurator != nullptr ? PrinterUserSubKey(pConfigurator) : CString()), m_pszOwner(pszOwner)
{
}

bool CUserDataStore::ReadDword(const wchar_t* pszName, DWORD* pValue)
{
    if (m_key.m_hKey == nullptr)
        return false;
    DWORD n = 0;
    DWORD cb = sizeof n;
    // A value longer than four bytes fails here, and *pValue is written only on success.
    if (RegQueryValueExW(m_key.m_hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &cb) != ERROR_SUCCESS)
        return false;
    *pValue = n;
    return true;
}

bool CUserDataStore::WriteDword(const wchar_t* pszName, DWORD n)
{
    if (m_key.m_hKey == nullptr)
        return false;
    LONG rc = RegSetValueExW(m_key.m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    if (rc != ERROR_SUCCESS) {
        LogMessage(L"%s - can't write user value %s: %d", m_pszOwner, pszName, static_cast<int>(rc));
        return false;
    }
    return true;
}

bool KeywordToAnsi(const wchar_t* pszKeyword, size_t cchMax, std::string& out)
{
    out.clear();
    if (pszKeyword == nullptr || *pszKeyword == L'\0')
        return false;
    // Converted into a local string, so out stays empty on every failure. The limit counts bytes
    // after conversion, not wide characters.
    std::string narrow;
    if (!WideToAnsiExact(pszKeyword, wcslen(pszKeyword), narrow) || narrow.size() > cchMax)
        return false;
    out.swap(narrow);
    return true;
}

bool IsJobAccountingPrinterData(IConfigurator* pConfigurator)
{
    CCapability* pCapability = pConfigurator->GetCapability(GetCapabilityName(ctJobAccounting));
    if (pCapability == nullptr)
        return false;
    CParameter* pDocument = pCapability->FindParam(L"DOCUMENTPROPERTY");
    return pDocument == nullptr || !pDocument->IsTrue();
}

bool ReadFeatureBlock(IDevMode* pDevMode, CapabilityType id, std::vector<BYTE>& block)
{
    block.clear();
    unsigned int cb = pDevMode->GetFeatureData(id, nullptr, 0);
    if (cb == 0)
        return false;
    block.assign(cb, 0);
    // A smaller non-zero answer is kept and the block shrinks to it: 40 bytes announced and 36
    // returned leave 36.
    unsigned int cbRead = pDevMode->GetFeatureData(id, block.data(), cb);
    // A block that answers another size than it asked for is not taken.
    if (cbRead == 0 || cbRead > cb) {
        block.clear();
        return false;
    }
    block.resize(cbRead);
    return true;
}

WORD BlockWord(const std::vector<BYTE>& block, size_t nOffset)
{
    // Both bytes must lie inside: in a block of 5 bytes offset 3 is read, while offset 4 gives 0.
    if (nOffset + 2 > block.size())
        return 0;
    return static_cast<WORD>(LoadU16(block.data(), nOffset));
}
