// The device facts stored for the user's other processes: the binary value "AutoConfig"
// of the printer's user key, stamped with the tick of its last query, load or touch.
//
// Layout: stamp (u32), bidi flag (u8), the facts block (the administrator password
// zeroed), the logical-bin section, the mailbox section (each: valid flag u8, count
// u16, the records), then the password protected for the current user (u32 byte count,
// 0 for none, and the bytes). The value is as long as the buffer it was built in.
#include "configurator/AutoConfig.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"

#include <memory>

BOOL(WINAPI* g_pfnCryptProtectData)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                    DATA_BLOB*) = CryptProtectData;
BOOL(WINAPI* g_pfnCryptUnprotectData)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                      DATA_BLOB*) = CryptUnprotectData;

namespace {

const wchar_t kValueName[] = L"AutoConfig";
const DWORD kFreshTicks = 3000;
const size_t kFirstStorage = 256;
const size_t kPasswordOffset = offsetof(DeviceFacts, eco) + offsetof(EcoSettings, szPassword);
const size_t kPasswordBytes = sizeof(static_cast<EcoSettings*>(nullptr)->szPassword);
// A list section holds at most this many records: its count is 16 bits wide.
const int kMaxSectionRecords = 0xFFFF;

// The printer's user key, open for the lifetime of the object; none without a printer.
class CFactsKey
{
public:
    explicit CFactsKey(IConfigurator* pConfigurator)
    {
        CString subKey = PrinterUserSubKey(pConfigurator);
        if (!subKey.IsEmpty())
            m_handler.reset(new CRegistryHandler(pConfigurator, nullptr, false, subKey));
        if (m_handler && m_handler->m_hKey != nullptr)
            m_strTurn = TurnName(subKey);
    }
    HKEY Get() const { return m_handler ? m_handler->m_hKey : nullptr; }
    const CString& TurnName() const { return m_strTurn; }

private:
    // One name per key, within the named-object rules (no backslash, bounded length).
    static CString TurnName(const CString& subKey)
    {
        CString lower = subKey;
        lower.MakeLower();
        unsigned long long h = 14695981039346656037ull;
        for (int i = 0; i < lower.GetLength(); ++i) {
            h ^= static_cast<unsigned long long>(lower[i]);
            h *= 1099511628211ull;
        }
        CString name;
        name.Format(L"Local\\ZepAutoConfig.%08x%08x", static_cast<unsigned int>(h >> 32),
                    static_cast<unsigned int>(h));
        return name;
    }

    std::unique_ptr<CRegistryHandler> m_handler;
    CString m_strTurn;
};

// A turn at one printer's stored value among the user's processes, so that a re-stamp
// never writes back facts that another process replaced in the meantime. Without the
// turn (after a wait that long) the access goes ahead as the last writer.
const DWORD kFactsTurnMilliseconds = 2000;

// The value's bytes (the caller frees them), or null with *pSize 0.
BYTE* ReadValue(HKEY hKey, unsigned int* pSize)
{
    *pSize = 0;
    if (hKey == nullptr)
        return nullptr;
    // Another process may rewrite the value between the size query and the read.
    for (int nTry = 0; nTry < 3; ++nTry) {
        DWORD cb = 0;
        if (RegQueryValueExW(hKey, kValueName, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS || cb == 0)
            return nullptr;
        BYTE* p = static_cast<BYTE*>(std::malloc(cb));
        if (p == nullptr)
            return nullptr;
        DWORD cbRead = cb;
        LONG rc = RegQueryValueExW(hKey, kValueName, nullptr, nullptr, p, &cbRead);
        if (rc == ERROR_SUCCESS && cbRead != 0) {
            *pSize = cbRead;
            return p;
        }
        std::free(p);
        if (rc != ERROR_MORE_DATA)
            return nullptr;
    }
    return nullptr;
}

void WriteValue(HKEY hKey, const BYTE* pData, unsigned int cbSize)
{
    if (hKey != nullptr)
        RegSetValueExW(hKey, kValueName, 0, REG_BINARY, pData, cbSize);
}

// A value too short for its stamp counts as no value at all.
bool HasStamp(const BYTE* p, unsigned int cb)
{
    return p != nullptr && cb >= sizeof(DWORD);
}

template <class T>
void WriteSection(CStorage& storage, const CDataList<T>& list)
{
    BYTE bValid = list.m_bValid;
    int nRecords = list.GetCount() < kMaxSectionRecords ? list.GetCount() : kMaxSectionRecords;
    WORD nCount = static_cast<WORD>(nRecords);
    storage.Write(&bValid, sizeof bValid);
    storage.Write(&nCount, sizeof nCount);
    if (nRecords != 0)
        storage.Write(list.m_pData, static_cast<size_t>(nRecords) * sizeof(T));
}

void Terminate(LogicalBinData& bin)
{
    bin.szName[kLogicalBinChars - 1] = L'\0';
}

void Terminate(MailBoxData& box)
{
    box.szName[kMailBoxNameChars - 1] = L'\0';
}

template <class T>
void ReadSection(CStorageReader& reader, CDataList<T>& list)
{
    BYTE bValid = 0;
    WORD nCount = 0;
    reader.Read(&bValid, sizeof bValid);
    reader.Read(&nCount, sizeof nCount);
    for (WORD i = 0; i < nCount; ++i) {
        T record;
        if (!reader.Read(&record, sizeof record))
            break;
        Terminate(record);
        list.Add(record);   // a record that cannot be kept is skipped
    }
    list.m_bValid = bValid != 0 ? 1 : 0;
}

// The password section: restored into pPassword when it unprotects to exactly the
// password's bytes.
bool ReadPassword(CStorageReader& reader, BYTE* pPassword)
{
    DWORD cbProtected = 0;
    if (!reader.Read(&cbProtected, sizeof cbProtected) || cbProtected == 0 || cbProtected > reader.Remaining())
        return false;
    std::unique_ptr<BYTE, void (*)(void*)> bytes(static_cast<BYTE*>(std::malloc(cbProtected)), std::free);
    if (!bytes || !reader.Read(bytes.get(), cbProtected))
        return false;
    DATA_BLOB protectedBlob = { cbProtected, bytes.get() };
    DATA_BLOB plain = { 0, nullptr };
    if (!g_pfnCryptUnprotectData(&protectedBlob, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return false;
    bool bTaken = plain.cbData == kPasswordBytes;
    if (bTaken)
        std::memcpy(pPassword, plain.pbData, kPasswordBytes);
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return bTaken;
}

} // namespace

CStorage::CStorage()
    : m_pData(static_cast<BYTE*>(std::calloc(kFirstStorage, 1))), m_cbSize(kFirstStorage), m_cbUsed(0),
      m_bFailed(m_pData == nullptr)
{
    if (m_pData == nullptr)
        m_cbSize = 0;
}

CStorage::~CStorage()
{
    std::free(m_pData);
}

bool CStorage::Write(const void* pData, size_t cb)
{
    if (m_bFailed)
        return false;
    size_t cbEnd = m_cbUsed + cb;
    if (cbEnd < m_cbUsed) {
        m_bFailed = true;
        return false;
    }
    if (cbEnd > m_cbSize) {
        size_t cbNew = m_cbSize * 2 > cbEnd ? m_cbSize * 2 : cbEnd;
        BYTE* p = static_cast<BYTE*>(std::calloc(cbNew, 1));
        if (p == nullptr) {
            m_bFailed = true;
            return false;
        }
        std::memcpy(p, m_pData, m_cbUsed);
        std::free(m_pData);
        m_pData = p;
        m_cbSize = cbNew;
    }
    if (cb != 0)
        std::memcpy(m_pData + m_cbUsed, pData, cb);
    m_cbUsed = cbEnd;
    return true;
}

bool CStorageReader::Read(void* pOut, size_t cb)
{
    if (cb > m_cbSize - m_cbPos) {
        m_cbPos = m_cbSize;
        return false;
    }
    std::memcpy(pOut, m_pData + m_cbPos, cb);
    m_cbPos += cb;
    return true;
}

BYTE* CAutoConfig::ReadRegistryBlob(unsigned int* pSize)
{
    unsigned int cb = 0;
    CFactsKey key(m_pConfigurator);
    BYTE* p = ReadValue(key.Get(), &cb);
    if (pSize != nullptr)
        *pSize = cb;
    return p;
}

void CAutoConfig::WriteRegistryBlob(const BYTE* pData, unsigned int cbSize)
{
    CFactsKey key(m_pConfigurator);
    WriteValue(key.Get(), pData, cbSize);
}

void CAutoConfig::SaveCache()
{
    m_dwStamp = g_pfnTickCount();
    CStorage storage;
    storage.Write(&m_dwStamp, sizeof m_dwStamp);
    storage.Write(&m_bBidi, sizeof m_bBidi);
    DeviceFacts block = m_Cache;
    std::memset(reinterpret_cast<BYTE*>(&block) + kPasswordOffset, 0, kPasswordBytes);
    storage.Write(&block, sizeof block);
    WriteSection(storage, m_LogicalBins);
    WriteSection(storage, m_MailBoxes);

    // The administrator's password never goes into the value in the clear.
    DWORD cbProtected = 0;
    DATA_BLOB protectedBlob = { 0, nullptr };
    if (m_Cache.dwEcoFlags & efPassword) {
        BYTE password[kPasswordBytes];
        std::memcpy(password, reinterpret_cast<const BYTE*>(&m_Cache) + kPasswordOffset, kPasswordBytes);
        DATA_BLOB plain = { static_cast<DWORD>(kPasswordBytes), password };
        if (g_pfnCryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &protectedBlob))
            cbProtected = protectedBlob.cbData;
        SecureZeroMemory(password, sizeof password);
    }
    storage.Write(&cbProtected, sizeof cbProtected);
    if (cbProtected != 0)
        storage.Write(protectedBlob.pbData, cbProtected);
    if (protectedBlob.pbData != nullptr)
        LocalFree(protectedBlob.pbData);

    if (storage.IsFailed()) {
        LogMessage(L"CAutoConfig::SaveCache(): Error - not enough memory, the device facts are not stored");
        return;
    }
    CFactsKey key(m_pConfigurator);
    CProcessLock turn(key.TurnName(), kFactsTurnMilliseconds);
    WriteValue(key.Get(), storage.GetData(), static_cast<unsigned int>(storage.GetSize()));
}

bool CAutoConfig::LoadCache()
{
    CFactsKey key(m_pConfigurator);
    CProcessLock turn(key.TurnName(), kFactsTurnMilliseconds);
    unsigned int cb = 0;
    std::unique_ptr<BYTE, void (*)(void*)> value(ReadValue(key.Get(), &cb), std::free);
    if (!ReadCacheBytes(value.get(), cb))
        return false;
    WriteValue(key.Get(), value.get(), cb);
    return true;
}

bool CAutoConfig::ReadCacheBytes(BYTE* p, unsigned int cb)
{
    if (!HasStamp(p, cb))
        return false;
    DWORD dwStamp = 0;
    std::memcpy(&dwStamp, p, sizeof dwStamp);
    m_dwStamp = dwStamp;
    DWORD dwNow = g_pfnTickCount();
    if (m_nLockCount == 0 && (dwNow < dwStamp || dwNow > dwStamp + kFreshTicks))
        return false;

    CStorageReader reader(p + sizeof dwStamp, cb - sizeof dwStamp);
    BYTE bBidi = 0;
    if (reader.Read(&bBidi, sizeof bBidi))
        m_bBidi = bBidi;
    // The facts of a printer that did not talk back are no answer: the own ones stay.
    if (bBidi != 0) {
        m_LogicalBins.RemoveAll();
        m_MailBoxes.RemoveAll();
        DeviceFacts block;
        if (reader.Read(&block, sizeof block))
            m_Cache = block;
        ReadSection(reader, m_LogicalBins);
        ReadSection(reader, m_MailBoxes);
        // A password is the facts' only while their flag claims one, as SaveCache stores it.
        if (!(m_Cache.dwEcoFlags & efPassword) ||
            !ReadPassword(reader, reinterpret_cast<BYTE*>(&m_Cache) + kPasswordOffset)) {
            std::memset(reinterpret_cast<BYTE*>(&m_Cache) + kPasswordOffset, 0, kPasswordBytes);
            m_Cache.dwEcoFlags &= ~static_cast<DWORD>(efPassword);
        }
        TerminateFactTexts(m_Cache);
    }

    m_dwStamp = g_pfnTickCount();
    std::memcpy(p, &m_dwStamp, sizeof m_dwStamp);
    return true;
}

void CAutoConfig::TouchCache()
{
    m_dwStamp = g_pfnTickCount();
    CFactsKey key(m_pConfigurator);
    CProcessLock turn(key.TurnName(), kFactsTurnMilliseconds);
    unsigned int cb = 0;
    std::unique_ptr<BYTE, void (*)(void*)> value(ReadValue(key.Get(), &cb), std::free);
    if (!HasStamp(value.get(), cb))
        return;
    std::memcpy(value.get(), &m_dwStamp, sizeof m_dwStamp);
    WriteValue(key.Get(), value.get(), cb);
}
