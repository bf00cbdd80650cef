#pragma once
// CAutoConfig: the device auto-configuration of one configurator. A bidirectional
// printer is asked, through the package's network-query module (base path + "n.dll"),
// which options are installed, which emulations it speaks, its eco policy and its
// secure-release modes. The answer is kept as device facts, each fact guarded by a
// validity bit, shared with the user's other processes through the registry value
// "AutoConfig" of the printer's user key, and fresh for 3000 ms after the last query,
// load or touch. A lock count freezes the facts while a caller needs a stable view.
//
// It takes no lock of its own: the configurator calls it under its own lock.
#include "configurator/DeviceFacts.h"
#include "foundation/WideString.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <cstring>

class IConfigurator;
class IDevMode;
class CCapability;
class CDomParser;
class CQuerySession;

// The program's growable array of fixed-size records; an index past the end yields a
// zero-filled record.
template <class T>
class CDataList
{
public:
    CDataList() : m_pData(nullptr), m_nCount(0), m_nCapacity(0), m_bValid(0) { std::memset(&m_default, 0, sizeof m_default); }
    virtual ~CDataList() { std::free(m_pData); }

    // Appends a copy, growing the buffer to twice its capacity (2 when empty); false,
    // with the list unchanged, when the buffer cannot grow.
    bool Add(const T& record)
    {
        if (m_nCount == m_nCapacity) {
            if (m_nCapacity > kMaxCapacity / 2)
                return false;
            int nCapacity = m_nCapacity == 0 ? 2 : m_nCapacity * 2;
            T* pData = static_cast<T*>(std::malloc(static_cast<size_t>(nCapacity) * sizeof(T)));
            if (pData == nullptr)
                return false;
            if (m_nCount != 0)
                std::memcpy(pData, m_pData, static_cast<size_t>(m_nCount) * sizeof(T));
            std::free(m_pData);
            m_pData = pData;
            m_nCapacity = nCapacity;
        }
        m_pData[m_nCount++] = record;
        return true;
    }
    // Empties the list and marks it unanswered; the buffer is kept.
    void RemoveAll()
    {
        m_nCount = 0;
        m_bValid = 0;
    }
    int GetCount() const { return m_nCount; }
    const T& operator[](int nIndex) const
    {
        return nIndex >= 0 && nIndex < m_nCount ? m_pData[nIndex] : m_default;
    }

    T* m_pData;
    T m_default;
    int m_nCount;
    int m_nCapacity;
    BYTE m_bValid;   // the device answered for this list

private:
    static constexpr int kMaxCapacity = static_cast<int>(0x7FFFFFFF / sizeof(T));

    CDataList(const CDataList&) = delete;
    CDataList& operator=(const CDataList&) = delete;
};

// The growable byte buffer the stored value is built in: 256 bytes at first; a write
// that does not fit grows it, zero-filled, to the larger of the write's end and twice
// its size. The whole buffer is what gets stored.
class CStorage
{
public:
    CStorage();
    ~CStorage();

    // Appends the bytes; false once the buffer could not grow (nothing is appended then
    // or later).
    bool Write(const void* pData, size_t cb);
    const BYTE* GetData() const { return m_pData; }
    size_t GetSize() const { return m_cbSize; }     // the whole buffer
    size_t GetLength() const { return m_cbUsed; }   // the bytes written
    bool IsFailed() const { return m_bFailed; }

private:
    BYTE* m_pData;
    size_t m_cbSize;
    size_t m_cbUsed;
    bool m_bFailed;

    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;
};

// Reads the fields of a stored value in order. A field that does not fit in what
// remains is not read, nor is anything after it: the value ends there.
class CStorageReader
{
public:
    CStorageReader(const BYTE* pData, size_t cb) : m_pData(pData), m_cbSize(cb), m_cbPos(0) {}
    bool Read(void* pOut, size_t cb);
    size_t Remaining() const { return m_cbSize - m_cbPos; }

private:
    const BYTE* m_pData;
    size_t m_cbSize;
    size_t m_cbPos;
};

class CAutoConfig
{
public:
    explicit CAutoConfig(IConfigurator* pOwner);
    virtual ~CAutoConfig();

    // Asks the device, or takes fresh facts from the stored value; true when facts
    // were obtained.
    bool GetData();
    // The refresh rule every reader applies first: a query when there are no facts yet
    // or they are stale (and not locked), else a touch.
    void Refresh();
    // Whether a reader at tick now would query rather than touch.
    bool NeedsQuery(DWORD dwNow) const;

    // The valid facts written into the object's installable-option features; false for
    // a null object, otherwise whether this call queried first. Defined with the DEVMODE
    // classes, whose interface it calls.
    bool ApplyToDevMode(IDevMode* pDevMode);
    // The object's installable options taken as facts and stored; false only for a
    // null object. Defined with the DEVMODE classes.
    bool CaptureFromDevMode(IDevMode* pDevMode);

    // The reported eco settings over *pSettings; false (untouched) when the device
    // reported none.
    bool GetEcoSettings(EcoSettings* pSettings);
    // The factor flags word and the eight factors (nine 32-bit words) when the device
    // reported eco settings.
    bool GetEcoFactors(unsigned int* pOut);
    // The secure-release mode and one state per job mode of pModes.
    unsigned short IsSecureReleaseMode(const int* pModes, int* pStates, unsigned int nCount);
    // The reported optional-image text, or null.
    const wchar_t* GetImageOptionText();

    // The lock count: while non-zero the facts never expire.
    void LockData();
    void UnlockData();

    // The stored value "AutoConfig" (the cache).
    void SaveCache();
    bool LoadCache();
    void TouchCache();
    // The part of LoadCache that reads a value's bytes: takes its facts when they are
    // fresh (or locked) and renews the stamp in p, which the caller stores again. False
    // when the device must be asked.
    bool ReadCacheBytes(BYTE* p, unsigned int cb);
    // The value's bytes (the caller frees them with std::free), or null with size 0.
    BYTE* ReadRegistryBlob(unsigned int* pSize);
    void WriteRegistryBlob(const BYTE* pData, unsigned int cbSize);

    // A query's answer: the facts start empty (mask, eco flags, both lists) and take
    // what the response text holds; a null text, or one that is no response document,
    // holds nothing.
    void TakeResponse(CCapability* pCapability, const wchar_t* pszResponse);
    // The facts' readers of the response document (null: no answers at all).
    void ReadAnswers(CDomParser* pResponse);

    BYTE m_bHasData;   // a query or load has been attempted
    IConfigurator* m_pConfigurator;
    DeviceFacts m_Cache;
    CDataList<LogicalBinData> m_LogicalBins;
    CDataList<MailBoxData> m_MailBoxes;
    short m_nLockCount;
    DWORD m_dwStamp;   // tick of the last query, load or touch
    BYTE m_bBidi;      // the printer talks back (last query)
    // The network-query session of the last query. One that outlived its wait still
    // runs on its own thread; until it ends no new session starts.
    CQuerySession* m_pSession;

private:
    // The query itself, once the stored facts turned out stale.
    bool Query();
    // The AutoConfiguration capability's items as the request document.
    CString BuildRequest(CCapability* pCapability, const CString& model);
    // Step into a fresh answer: mask, eco flags and both lists empty.
    void ClearFacts(CCapability* pCapability);

    CAutoConfig(const CAutoConfig&) = delete;
    CAutoConfig& operator=(const CAutoConfig&) = delete;
};

// Whether the printer has bidirectional communication enabled (asked of its server's
// printer list when it is a connection to another machine).
bool IsBidiPrinter(CAutoConfig* pAutoConfig, const PRINTER_INFO_2W* pInfo);

// How long a query waits for the network-query module, in milliseconds; a test may
// lower it.
extern DWORD g_dwDeviceQueryTimeout;

// The platform's data protection of the stored password; a test may put others here.
extern BOOL(WINAPI* g_pfnCryptProtectData)(DATA_BLOB* pDataIn, LPCWSTR pszDescription, DATA_BLOB* pEntropy,
                                           PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPrompt, DWORD dwFlags,
                                           DATA_BLOB* pDataOut);
extern BOOL(WINAPI* g_pfnCryptUnprotectData)(DATA_BLOB* pDataIn, LPWSTR* ppszDescription, DATA_BLOB* pEntropy,
                                             PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPrompt, DWORD dwFlags,
                                             DATA_BLOB* pDataOut);

// Facts of a stored value or a response stay within their fields: every text ends in
// a zero inside its field and the tray-entry count is at most 16.
void TerminateFactTexts(DeviceFacts& facts);
