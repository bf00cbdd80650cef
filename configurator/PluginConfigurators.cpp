/*
 * Prepares the capabilities of drivers described by a PPD or GPD file and merges them with those
 * of the model. ReadCapabilities fills three results, the description's capabilities, the
 * installable options and their records, from registry values, or from the file when one of the
 * values cannot be used. While LoadCapabilities runs, AddCapability decides for a model capability
 * whether it or its description counterpart is kept; what is left of the description is added
 * afterwards. The option queries then work on the two option arrays, which belong together by
 * position. The two derived classes supply the names, the reader and the record syntax.
 */
#include "configurator/PluginConfigurators.h"

#include "configurator/DescriptionCaches.h"
#include "configurator/SlotGuard.h"
#include "foundation/AnsiText.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "gpd/GpdCapabilityReader.h"
#include "model/CapabilityIds.h"
#include "ppd/PpdMapper.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kPluginProcessorSuffix[] = L"pp";
const wchar_t kLock[] = L"LOCK";
const wchar_t kPpdKeyword[] = L"PPDKEYWORD";
const wchar_t kValue[] = L"VALUE";
const wchar_t kId[] = L"ID";

// How long a preparation waits for another process that reads or writes the same three
// values; then it goes on alone.
const DWORD kCacheTurnMilliseconds = 60 * 1000;

// The largest keyword block: its size is a 32-bit answer.
const unsigned long long kMaxKeywordBlock = 0xFFFFFFFFull - 2;

// LoadValue reports a damaged value in the trace but passes over a missing one in silence; both
// lead to the description file being read.
enum ValueRead
{
    kValueMissing,
    kValueDamaged,
    kValueRead,
};

// The value's bytes. Missing: absent, empty, or not to be had (memory, a second query
// that fails); damaged: of another type than REG_BINARY.
ValueRead ReadBinaryValue(HKEY hKey, const wchar_t* pszName, std::vector<BYTE>& data)
{
    data.clear();
    DWORD dwType = 0;
    DWORD cb = 0;
    if (hKey == nullptr || RegQueryValueExW(hKey, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || cb == 0)
        return kValueMissing;
    if (dwType != REG_BINARY)
        return kValueDamaged;
    // The size comes from the registry and may be too large to allocate. That counts as missing,
    // so the caller falls back on the description file.
    try {
        data.assign(cb, 0);
    } catch (const std::bad_alloc&) {
        return kValueMissing;
    }
    // The value can change between the two queries. One that grew makes the second query fail, one
    // that shrank is accepted and trimmed below, and the type is checked again.
    DWORD cbRead = cb;
    if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, data.data(), &cbRead) != ERROR_SUCCESS || cbRead > cb ||
        cbRead == 0) {
        data.clear();
        return kValueMissing;
    }
    if (dwType != REG_BINARY)
        return kValueDamaged;
    data.resize(cbRead);
    return kValueRead;
}

// With a null key nothing is stored. The outcome of the write is not reported, since the results
// remain in the members either way.
void WriteBinaryValue(HKEY hKey, const wchar_t* pszName, const std::vector<BYTE>& data)
{
    if (hKey != nullptr)
        RegSetValueExW(hKey, pszName, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}

// Opens the file for reading and closes it at once, which lets ReadCapabilities trace an
// unreadable file apart from one that was read but not whole. Sharing both reads and writes
// tolerates other programs that have it open.
bool CanOpenFile(const CString& strPath)
{
    HANDLE hFile = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hFile);
    return true;
}

// The name of the turn at the three values of one OEM name, shared by every process.
CString CacheTurnName(const wchar_t* pszOemName)
{
    CString name(L"Local\\qenraCU description cache ");
    name += pszOemName;
    for (int i = 0; i < name.GetLength(); ++i) {
        // Index 5 is the backslash of "Local\", which selects the session's namespace and must
        // stay. A kernel object name may hold no further one, so an OEM name "A\B" ends up as
        // "A_B".
        if (i > 5 && name[i] == L'\\')
            name.SetAt(i, L'_');
    }
    return name;
}

// The first capability of the array whose id is exactly strId; -1 when there is none.
int FindById(const CPtrArray<CCapability>& aCapabilities, const CString& strId)
{
    for (int i = 0; i < aCapabilities.GetSize(); ++i) {
        const CCapability* p = aCapabilities.m_pData[i];
        if (p != nullptr && p->m_strId == strId)
            return i;
    }
    return -1;
}

// Takes the element at nIndex out of the array without deleting it.
CCapability* TakeAt(CPtrArray<CCapability>& aCapabilities, int nIndex)
{
    // Ownership is switched off around RemoveAt so that only the slot goes, then put back as it
    // was. The index must be valid, and the caller now has to delete the capability or hand it on.
    CCapability* p = aCapabilities.m_pData[nIndex];
    bool bOwns = aCapabilities.m_bOwns;
    aCapabilities.m_bOwns = false;
    aCapabilities.RemoveAt(nIndex);
    aCapabilities.m_bOwns = bOwns;
    return p;
}

bool AddParameterCopy(CCapability* pTarget, const CParameter& parameter)
{
    // A copy is needed because the source parameter stays with its own capability, which may be
    // deleted while the target lives on. The target takes the copy only if Add succeeds.
    CParameter* pCopy = new CParameter(parameter.GetName(), parameter.GetValue());
    if (pTarget->Add(pCopy))
        return true;
    delete pCopy;
    return false;
}

// An 8-bit copy of a keyword, one byte per character (so that the block's sizes hold)
// and without NUL (which would end it early); false when it has no such copy.
bool KeywordBytes(const CString& strKeyword, std::string& out)
{
    // The length comes from the string object and not from a terminator, otherwise an embedded NUL
    // would go unnoticed.
    const wchar_t* p = strKeyword.GetString();
    size_t cch = static_cast<size_t>(strKeyword.GetLength());
    if (std::wmemchr(p, L'\0', cch) != nullptr)
        return false;
    // In a multi-byte code page one character can become two bytes. Such a keyword is refused by
    // comparing the byte count with the character count.
    return WideToAnsiExact(p, cch, out) && out.size() == cch;
}

// Makes the reader on the file, keeps it in pReader while run(*pReader) runs, and
// deletes it. run's answer; -1 when memory ran out.
template <class TReader, class TRun>
int RunReader(TReader*& pReader, IConfigurator* pOwner, const CString& strPath, TRun run)
{
    // Expects pReader to be null on entry: if the constructor throws, the pointer is still null
    // and the delete below does nothing. The answer -1 matches neither driver's success answer, so
    // a failed run is never cached.
    int nAnswer = -1;
    try {
        pReader = new TReader(pOwner, strPath);
        nAnswer = run(*pReader);
    } catch (const std::bad_alloc&) {
        nAnswer = -1;
    } catch (const CZepException&) {
        nAnswer = -1;
    }
    delete pReader;
    pReader = nullptr;
    return nAnswer;
}

// Clears the flag on every way out of the scope, exceptions included. It sets false and does not
// restore an earlier value, so scopes on the same flag must not be nested.
struct CMergeScope
{
    explicit CMergeScope(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
    ~CMergeScope() { m_bFlag = false; }
    CMergeScope(const CMergeScope&) = delete;
    CMergeScope& operator=(const CMergeScope&) = delete;
    bool& m_bFlag;
};

} // namespace

// CPluginConfigurator

CPluginConfigurator::CPluginConfigurator(const wchar_t* pszBasePath)
    : CConfigurator(pszBasePath), m_aDescCapabilities(false), m_bMergeModel(false)
{
}

// The description array normally does not own its elements. Whatever LoadCapabilities did not take
// over is still there, so ownership is turned on to have RemoveAll delete it.
CPluginConfigurator::~CPluginConfigurator()
{
    m_aDescCapabilities.m_bOwns = true;
    m_aDescCapabilities.RemoveAll();
    m_mapInstallableOptions.RemoveAll();
    m_aInstallableOptions.RemoveAll();
}

bool CPluginConfigurator::IsPluginDriver()
{
    return true;
}

bool CPluginConfigurator::IsPrintProcessorSet()
{
    return HasPrintProcessor(kPluginProcessorSuffix);
}

// Empties all three results together, because options and records are matched by position and must
// not stem from different reads. The capabilities are deleted by hand, so ownership is off while
// the array is emptied and nothing is deleted twice.
void CPluginConfigurator::ClearDescriptionResults()
{
    for (int i = 0; i < m_aDescCapabilities.GetSize(); ++i)
        delete m_aDescCapabilities.m_pData[i];
    bool bOwns = m_aDescCapabilities.m_bOwns;
    m_aDescCapabilities.m_bOwns = false;
    m_aDescCapabilities.RemoveAll();
    m_aDescCapabilities.m_bOwns = bOwns;
    m_aInstallableOptions.RemoveAll();
    m_mapInstallableOptions.RemoveAll();
}

void CPluginConfigurator::TraceDescription(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    CString text;
    text.FormatV(pszFormat, args);
    va_end(args);
    CString function(Traits().pszClass);
    function += L"::ReadCapabilities";
    // The finished text goes in as an argument and not as the format, so a percent sign in a path
    // is not interpreted a second time.
    LogTrace(L"=== Function ", function, L"%s", text.GetString());
}

// Answers the number of bytes read, or 0 when the value gave no result. The parser is a plain
// function pointer, so the lambdas passed here capture nothing and get the configurator as a
// parameter.
DWORD CPluginConfigurator::LoadValue(HKEY hKey, const wchar_t* pszName,
                                     CacheParse (*pfnParse)(CPluginConfigurator&, const BYTE*, size_t))
{
    std::vector<BYTE> data;
    ValueRead read = ReadBinaryValue(hKey, pszName, data);
    // A value that was not read takes the no-memory result, which yields 0 below without being
    // traced as damaged.
    CacheParse parse = read == kValueRead ? pfnParse(*this, data.data(), data.size()) : kCacheNoMemory;
    if (read == kValueDamaged || parse == kCacheDamaged) {
        TraceDescription(L"Error - cached value '%s' is damaged: read from the description file", pszName);
        return 0;
    }
    return parse == kCacheParsed ? static_cast<DWORD>(data.size()) : 0;
}

// Must be the first of the three loads: it clears all the results, and would wipe out options
// loaded before it.
DWORD CPluginConfigurator::LoadDescCapabilities(HKEY hKey)
{
    ClearDescriptionResults();
    return LoadValue(hKey, Traits().pszCapabilities, [](CPluginConfigurator& config, const BYTE* p, size_t cb) {
        return ParseDescCapabilities(p, cb, config.m_aDescCapabilities);
    });
}

DWORD CPluginConfigurator::LoadInstallableOptions(HKEY hKey)
{
    return LoadValue(hKey, Traits().pszInstallable, [](CPluginConfigurator& config, const BYTE* p, size_t cb) {
        return ParseInstallableOptions(p, cb, config.m_aInstallableOptions);
    });
}

DWORD CPluginConfigurator::LoadInstallableOptionsMap(HKEY hKey)
{
    return LoadValue(hKey, Traits().pszInstallableMap, [](CPluginConfigurator& config, const BYTE* p, size_t cb) {
        return ParseInstallableOptionsMap(p, cb, config.m_mapInstallableOptions);
    });
}

// When packing fails nothing is written and a value already in the registry stays. The other two
// store methods work the same way.
void CPluginConfigurator::StoreDescCapabilities(HKEY hKey)
{
    std::vector<BYTE> data;
    if (PackDescCapabilities(m_aDescCapabilities, data))
        WriteBinaryValue(hKey, Traits().pszCapabilities, data);
}

void CPluginConfigurator::StoreInstallableOptions(HKEY hKey)
{
    std::vector<BYTE> data;
    if (PackInstallableOptions(m_aInstallableOptions, data))
        WriteBinaryValue(hKey, Traits().pszInstallable, data);
}

void CPluginConfigurator::StoreInstallableOptionsMap(HKEY hKey)
{
    std::vector<BYTE> data;
    if (PackInstallableOptionsMap(m_mapInstallableOptions, data))
        WriteBinaryValue(hKey, Traits().pszInstallableMap, data);
}

bool CPluginConfigurator::ReadCapabilities()
{
    const DescriptionTraits& traits = Traits();
    // Every preparation starts afresh: the members of an earlier one are gone.
    ClearDescriptionResults();
    bool bFromValues = false;
    bool bCacheable = false;
    {
        // Another process preparing a configurator of the same driver neither sees
        // values half written nor writes its own between these reads and writes.
        CProcessLock turn(CacheTurnName(GetOEMName()), kCacheTurnMilliseconds);
        CRegistryHandler key(this, nullptr, false, nullptr);
        // The order matters, as the first load clears the members. The chain stops at the first
        // load that answers 0, and then none of the values is used.
        bFromValues = LoadDescCapabilities(key.m_hKey) != 0 && LoadInstallableOptions(key.m_hKey) != 0 &&
                      LoadInstallableOptionsMap(key.m_hKey) != 0;
        if (!bFromValues) {
            // Earlier loads in the chain may have succeeded, so their results are dropped before
            // the reader fills the same members.
            ClearDescriptionResults();
            CString path = CString(GetBasePath()) + traits.pszExtension;
            if (!CanOpenFile(path)) {
                TraceDescription(L"Error - description file '%s' cannot be read: nothing cached", path.GetString());
            } else {
                int nAnswer = RunDescriptionReader(path);
                // Success is 0 for the PPD reader and 1 for the GPD reader, so the answer is
                // compared with the traits and not tested for zero.
                bCacheable = nAnswer == traits.nReadAnswer;
                if (!bCacheable)
                    TraceDescription(L"Error - description file '%s' was not read whole (answer %d): nothing cached",
                                     path.GetString(), nAnswer);
            }
            if (bCacheable) {
                // Still inside the turn, so another process waiting for it finds the three values
                // of one read together.
                StoreDescCapabilities(key.m_hKey);
                StoreInstallableOptions(key.m_hKey);
                StoreInstallableOptionsMap(key.m_hKey);
            }
        }
    }
    // The per-user cache holds capabilities merged with the description file's: it is
    // taken only along with the values it was merged from, and rebuilt from the model
    // after the file was read. Without the file's results it is not written at all.
    return ReadCapabilitiesFrom(bFromValues, bFromValues || bCacheable);
}

void CPluginConfigurator::LoadCapabilities()
{
    {
        // Only calls made during the base class's loading merge; the flag is down again before the
        // leftovers are added.
        CMergeScope merging(m_bMergeModel);
        CConfigurator::LoadCapabilities();
    }
    // What is left here found no counterpart in the model. Taking from the end moves no other
    // element, so leftovers A, B, C are added as C, B, A.
    for (int i = m_aDescCapabilities.GetSize() - 1; i >= 0; --i) {
        CCapability* p = TakeAt(m_aDescCapabilities, i);
        if (!m_aCapabilities.Add(p))
            delete p;
    }
    m_aDescCapabilities.RemoveAll();   // empty by now: only the storage goes
}

// True means the array has taken the caller's pointer. False means the caller still owns it, which
// covers failure and also the success where the description's capability was added in its place.
bool CPluginConfigurator::AddCapability(CCapability* pCapability)
{
    if (pCapability == nullptr)
        return false;
    if (!m_bMergeModel) {
        // Merged already: merging again would give a capability the configuration file
        // locked back to the description file.
        int nDesc = FindById(m_aDescCapabilities, pCapability->m_strId);
        // The description's capability of the same id is superseded and deleted, so the id does
        // not remain in the description results as well.
        if (nDesc >= 0)
            delete TakeAt(m_aDescCapabilities, nDesc);
        return m_aCapabilities.Add(pCapability);
    }
    bool bMerged = false;
    CCapability* pKept = MergeModelCapability(pCapability, &m_aDescCapabilities, bMerged);
    if (pKept == nullptr)
        return false;
    if (!m_aCapabilities.Add(pKept)) {
        // The caller deletes its own capability only.
        if (bMerged)
            delete pKept;
        return false;
    }
    // After a merge the array holds the description's object, so false tells the caller to delete
    // the model's.
    return !bMerged;
}

// Returns the capability to keep. When bMerged becomes true, that is the description's object, now
// owned by the caller of this method, and the model's is still to be deleted. bMerged is only ever
// set to true here, so it must come in as false. A description capability that loses is deleted
// here.
CCapability* CPluginConfigurator::MergeModelCapability(CCapability* pModel, CPtrArray<CCapability>* pDescCaps,
                                                       bool& bMerged)
{
    if (pModel == nullptr || pDescCaps == nullptr)
        return pModel;
    const CString& id = pModel->m_strId;
    // For the default DEVMODE the model's capability is always kept; the description only
    // contributes items, matched by ID, and is then deleted.
    if (id == GetCapabilityName(ctDefaultDEVMODE)) {
        int nDesc = FindById(*pDescCaps, id);
        if (nDesc < 0)
            return pModel;
        CCapability* pDesc = TakeAt(*pDescCaps, nDesc);
        pModel->MergeItems(pDesc, CString(kId));
        delete pDesc;
        return pModel;
    }
    if (id == GetCapabilityName(ctPaperSize)) {
        int nDesc = FindById(*pDescCaps, id);
        if (nDesc < 0)
            return pModel;
        CCapability* pDesc = TakeAt(*pDescCaps, nDesc);
        // For paper sizes the description's capability is kept whether or not the model is locked,
        // after its items were matched with the model's by PPD keyword.
        pDesc->RetainItems(pModel, CString(kPpdKeyword));
        bMerged = true;
        // The model's object is about to be dropped, so a true LOCK is copied over to keep the
        // capability marked as locked.
        const CParameter* pLock = pModel->FindParam(kLock);
        if (pLock != nullptr && pLock->IsTrue())
            AddParameterCopy(pDesc, *pLock);
        return pDesc;
    }
    const CParameter* pLock = pModel->FindParam(kLock);
    int nDesc = FindById(*pDescCaps, id);
    // For other ids LOCK decides. With a true LOCK the description's capability replaces the
    // model's, provided there is one; without it the model's stays and the description's is
    // deleted.
    if (pLock != nullptr && pLock->IsTrue()) {
        if (nDesc < 0)
            return pModel;
        CCapability* pDesc = TakeAt(*pDescCaps, nDesc);
        AddParameterCopy(pDesc, *pLock);
        bMerged = true;
        return pDesc;
    }
    if (nDesc >= 0)
        delete TakeAt(*pDescCaps, nDesc);
    return pModel;
}

// The records are found by the option's position and not by a key lookup in the map, so both
// arrays must keep the same order. An option beyond the end of a shorter map has no records.
const CSimpleArrayEx<CString>* CPluginConfigurator::OptionRecords(CapabilityType id) const
{
    for (int i = 0; i < m_aInstallableOptions.GetSize(); ++i) {
        if (m_aInstallableOptions.m_aT[i] == id)
            return i < m_mapInstallableOptions.GetSize() ? &m_mapInstallableOptions.m_aVal[i] : nullptr;
    }
    return nullptr;
}

// Goes from a value to its item, from there to the item's PPD keyword, and answers the position of
// the record naming that option. GetValueOfOption goes the opposite way with the same positions.
int CPluginConfigurator::GetOptionIndex(CapabilityType id, unsigned short nValue)
{
    return SlotGuard(-1, [&]() -> int {
        CSectionLock lock(m_cs);
        CCapabilityItem* pItem = FindItemById(id, L"VALUE=%d", static_cast<int>(nValue));
        const CParameter* pKeyword = pItem != nullptr ? pItem->FindParam(kPpdKeyword) : nullptr;
        const CSimpleArrayEx<CString>* pRecords = pKeyword != nullptr ? OptionRecords(id) : nullptr;
        if (pRecords == nullptr)
            return -1;
        CString wanted = pKeyword->GetValue();
        CString feature, option;
        for (int k = 0; k < pRecords->GetSize(); ++k) {
            // A record that names no option keeps its position and matches nothing.
            if (OptionKeywords(pRecords->m_aT[k], feature, option) && option == wanted)
                return k;
        }
        return -1;
    });
}

// nIndex is a record position as GetOptionIndex answers it. pValue is written only when the answer
// is true.
bool CPluginConfigurator::GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue)
{
    if (pValue == nullptr)
        return false;
    return SlotGuard(false, [&]() -> bool {
        CSectionLock lock(m_cs);
        const CSimpleArrayEx<CString>* pRecords = OptionRecords(id);
        if (pRecords == nullptr || nIndex < 0 || nIndex >= pRecords->GetSize())
            return false;
        CString feature, option;
        if (!OptionKeywords(pRecords->m_aT[nIndex], feature, option))
            return false;
        const CCapability* pCapability = GetCapability(GetCapabilityName(id));
        if (pCapability == nullptr)
            return false;
        // The keyword is compared as it is: no selector text is made of it.
        for (int i = 0; i < pCapability->m_aItems.GetSize(); ++i) {
            const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
            if (pItem == nullptr)
                continue;
            bool bMatch = false;
            // Goes through all the parameters, so an item that carries several keywords matches by
            // whichever equals the option.
            for (int j = 0; j < pItem->m_aParams.GetSize() && !bMatch; ++j) {
                const CParameter* p = pItem->m_aParams.m_pData[j];
                bMatch = p != nullptr && p->GetName() == kPpdKeyword && p->GetValue() == option;
            }
            if (!bMatch)
                continue;
            const CParameter* pItemValue = pItem->FindParam(kValue);
            // The first matching item decides: if it has no VALUE, the search ends and later items
            // are not tried.
            if (pItemValue == nullptr)
                return false;
            *pValue = static_cast<unsigned short>(pItemValue->GetIntValue());
            return true;
        }
        return false;
    });
}

// Answers the total number, not the number written: with five options and nMax 3, three ids are
// copied and the answer is 5. A null pIds just asks for the count.
unsigned int CPluginConfigurator::GetInstallableOptions(CapabilityType* pIds, unsigned int nMax)
{
    CSectionLock lock(m_cs);
    unsigned int nCount = static_cast<unsigned int>(m_aInstallableOptions.GetSize());
    if (pIds != nullptr && nMax != 0) {
        unsigned int n = nMax < nCount ? nMax : nCount;
        for (unsigned int i = 0; i < n; ++i)
            pIds[i] = m_aInstallableOptions.m_aT[i];
    }
    return nCount;
}

// pPositions[i] is the record chosen for option i. A record is written as feature, NUL, option,
// NUL, newline, and two NULs close the block. The buffer's size is not passed, so it must hold
// what a call with a null buffer and the same positions answers.
unsigned int CPluginConfigurator::GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                                               char* pBuffer)
{
    if (pPositions == nullptr)
        return 0;
    return SlotGuard(0u, [&]() -> unsigned int {
        CSectionLock lock(m_cs);
        unsigned long long cbBlock = 0;
        unsigned int nFeatures = static_cast<unsigned int>(m_mapInstallableOptions.GetSize());
        CString feature, option;
        std::string featureBytes, optionBytes;
        for (unsigned int i = 0; i < nCount && i < nFeatures; ++i) {
            const CSimpleArrayEx<CString>& records = m_mapInstallableOptions.m_aVal[i];
            unsigned int k = pPositions[i];
            // A position outside the records leaves the option out of the block without failing
            // the call.
            if (k >= static_cast<unsigned int>(records.GetSize()))
                continue;
            if (!OptionKeywords(records.m_aT[k], feature, option) || !KeywordBytes(feature, featureBytes) ||
                !KeywordBytes(option, optionBytes))
                continue;
            // The 3 are two NULs and the newline. "Duplex" with "True" takes 6 + 4 + 3 = 13 bytes,
            // and a block of that one record 15.
            unsigned long long cbRecord = featureBytes.size() + optionBytes.size() + 3;
            // Written as a subtraction, which cannot wrap because cbBlock never passes the
            // maximum. The maximum leaves room for the two closing NULs, so the final size fits 32
            // bits.
            if (cbRecord > kMaxKeywordBlock - cbBlock)
                continue;
            if (pBuffer != nullptr) {
                char* p = pBuffer + cbBlock;
                std::memcpy(p, featureBytes.data(), featureBytes.size());
                p += featureBytes.size();
                *p++ = '\0';
                std::memcpy(p, optionBytes.data(), optionBytes.size());
                p += optionBytes.size();
                *p++ = '\0';
                *p = '\n';
            }
            cbBlock += cbRecord;
        }
        // Without any record the answer is 0 and the buffer is not touched, not even with the
        // closing NULs.
        if (cbBlock != 0) {
            if (pBuffer != nullptr) {
                pBuffer[cbBlock] = '\0';
                pBuffer[cbBlock + 1] = '\0';
            }
            cbBlock += 2;
        }
        return static_cast<unsigned int>(cbBlock);
    });
}

// CUIPluginConfigurator

CUIPluginConfigurator::CUIPluginConfigurator(const wchar_t* pszBasePath)
    : CPluginConfigurator(pszBasePath), m_pDescriptionReader(nullptr)
{
}

CUIPluginConfigurator::~CUIPluginConfigurator()
{
    // RunReader leaves the pointer null, except when an exception it does not catch passes
    // through; the reader is deleted here then.
    delete m_pDescriptionReader;
    m_pDescriptionReader = nullptr;
}

unsigned int CUIPluginConfigurator::GetDriverType()
{
    return 1;
}

void CUIPluginConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPrintProcessorOf(pszPrinterName, kPluginProcessorSuffix, L"CUIPluginConfigurator");
}

const CPluginConfigurator::DescriptionTraits& CUIPluginConfigurator::Traits() const
{
    // The last member is the answer of a complete read, 0 for this reader. The value names differ
    // from those of the GPD class, so the two never read each other's data.
    static const DescriptionTraits s_traits = { L"CUIPluginConfigurator", L".ppd", L"PPDCapabilities",
                                                L"PPDInstallableOptions", L"PPDInstallableOptionsMap", 0 };
    return s_traits;
}

int CUIPluginConfigurator::RunDescriptionReader(const CString& strPath)
{
    // The reader writes straight into the three result members, which ReadCapabilities has cleared
    // just before.
    return RunReader(m_pDescriptionReader, this, strPath, [this](CPpdMapper& mapper) {
        return mapper.ConvertPpd(m_aDescCapabilities, m_aInstallableOptions, m_mapInstallableOptions);
    });
}

bool CUIPluginConfigurator::OptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption) const
{
    return PpdOptionKeywords(strRecord, strFeature, strOption);
}

// Splits "*PageSize A4/A4 paper" into the feature "PageSize" and the option "A4". Both outputs are
// emptied first, so they are empty whenever the answer is false.
bool CUIPluginConfigurator::PpdOptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption)
{
    strFeature.Empty();
    strOption.Empty();
    int nSlash = strRecord.Find(L'/');
    if (strRecord.IsEmpty() || nSlash < 0)
        return false;
    // The head: after the leading "*", before the "/".
    CString head = nSlash > 0 ? strRecord.Mid(1, nSlash - 1) : CString();
    int nBlank = head.Find(L' ');
    int nTab = head.Find(L'\t');
    // Whichever of blank and tab comes first ends the feature; when one is absent, the other is
    // taken.
    int nSeparator = nBlank < 0 ? nTab : (nTab < 0 || nBlank < nTab ? nBlank : nTab);
    if (nSeparator < 0)
        return false;
    strFeature = head.Left(nSeparator);
    // Drops white space anywhere in the option, so extra blanks after the feature do no harm and
    // "Tray 1" becomes "Tray1". When nothing else follows the separator, the option is empty and
    // the answer is still true.
    for (int i = nSeparator + 1; i < head.GetLength(); ++i) {
        wchar_t c = head[i];
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n')
            strOption += c;
    }
    return true;
}

// CUnidrvPluginConfigurator

CUnidrvPluginConfigurator::CUnidrvPluginConfigurator(const wchar_t* pszBasePath)
    : CPluginConfigurator(pszBasePath), m_pDescriptionReader(nullptr)
{
}

CUnidrvPluginConfigurator::~CUnidrvPluginConfigurator()
{
    delete m_pDescriptionReader;
    m_pDescriptionReader = nullptr;
}

unsigned int CUnidrvPluginConfigurator::GetDriverType()
{
    return 2;
}

void CUnidrvPluginConfigurator::SetPrinterProcessor(const wchar_t* pszPrinterName)
{
    SetPrintProcessorOf(pszPrinterName, kPluginProcessorSuffix, L"CUnidrvPluginConfigurator");
}

const CPluginConfigurator::DescriptionTraits& CUnidrvPluginConfigurator::Traits() const
{
    // A complete read answers 1 here, where the PPD reader answers 0.
    static const DescriptionTraits s_traits = { L"CUnidrvPluginConfigurator", L".gpd", L"GPDCapabilities",
                                                L"GPDInstallableOptions", L"GPDInstallableOptionsMap", 1 };
    return s_traits;
}

int CUnidrvPluginConfigurator::RunDescriptionReader(const CString& strPath)
{
    return RunReader(m_pDescriptionReader, this, strPath, [this](CGpdCapabilityReader& reader) {
        return reader.Run(m_aDescCapabilities, m_aInstallableOptions, m_mapInstallableOptions);
    });
}

bool CUnidrvPluginConfigurator::OptionKeywords(const CString& strRecord, CString& strFeature,
                                               CString& strOption) const
{
    return GpdOptionKeywords(strRecord, strFeature, strOption);
}

// A record is feature, NUL, a middle part, NUL, option. The middle part is skipped, and fewer than
// two NULs make the answer false with both outputs empty.
bool CUnidrvPluginConfigurator::GpdOptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption)
{
    strFeature.Empty();
    strOption.Empty();
    const wchar_t* p = strRecord.GetString();
    int nLength = strRecord.GetLength();
    const wchar_t* pFirst = std::wmemchr(p, L'\0', static_cast<size_t>(nLength));
    if (pFirst == nullptr)
        return false;
    // Counts what lies behind the first NUL: in a record of 17 characters with a NUL at 6, ten
    // remain. If the first NUL is the last character, the count is 0 and nothing is found.
    const wchar_t* pSecond = std::wmemchr(pFirst + 1, L'\0', static_cast<size_t>(p + nLength - pFirst - 1));
    if (pSecond == nullptr)
        return false;
    strFeature = CString(p, static_cast<int>(pFirst - p));
    // The length is computed from the record's end, as the option has no terminator of its own
    // inside the record: with 17 characters and the second NUL at 8 it is 8.
    strOption = CString(pSecond + 1, static_cast<int>(p + nLength - pSecond - 1));
    return true;
}
