#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "foundation/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

void* (*g_pfnDevModeAlloc)(size_t cb) = std::malloc;
void (*g_pfnDevModeFree)(void* p) = std::free;

namespace {

// A caller's public part that is copied over the defaults when its private part is
// not taken: more than this many bytes, and at most the public part.
constexpr unsigned int kOverlayMinSize = 188;

bool Inside(const void* p, const void* pBlock, size_t cb)
{
    const BYTE* pb = static_cast<const BYTE*>(p);
    const BYTE* pFirst = static_cast<const BYTE*>(pBlock);
    return pBlock != nullptr && pb >= pFirst && pb < pFirst + cb;
}

} // namespace

CDevMode::CDevMode(IConfigurator* pConfigurator)
    : m_pTrayOptions(nullptr), m_cbTrayOptions(0), m_nStatus(0), m_pDevMode(nullptr), m_pPrivate(nullptr),
      m_bReadOnly(0), m_pReference(nullptr), m_pConfigurator(pConfigurator), m_nLastMask(-1),
      m_nLastSecureMode(-1), m_cbDevMode(0)
{
}

CDevMode::~CDevMode()
{
    // A table may have been given to an object that never got a buffer.
    FreeTrayTable();
    if (m_pDevMode == nullptr)
        return;
    LogMessage(L"CDevMode::~CDevMode(0x%x) - free DM", TraceAddress(m_pDevMode));
    g_pfnDevModeFree(m_pDevMode);
    m_pDevMode = nullptr;
    m_pPrivate = nullptr;
    m_cbDevMode = 0;
}

void CDevMode::Release(unsigned int nFlags)
{
    this->~CDevMode();
    if (nFlags & 1)
        ::operator delete(static_cast<void*>(this));
}

// Buffer and record

bool CDevMode::NewBuffer(unsigned int cb)
{
    void* p = g_pfnDevModeAlloc(cb);
    if (p == nullptr)
        return false;
    std::memset(p, 0, cb);
    FreeTrayTable();
    g_pfnDevModeFree(m_pDevMode);
    m_pDevMode = static_cast<DEVMODEW*>(p);
    m_cbDevMode = cb;
    SetPrivatePointer();
    return true;
}

bool CDevMode::GrowBuffer(unsigned int cb)
{
    if (m_pDevMode == nullptr || cb <= m_cbDevMode)
        return false;
    BYTE* p = static_cast<BYTE*>(g_pfnDevModeAlloc(cb));
    if (p == nullptr)
        return false;
    std::memcpy(p, m_pDevMode, m_cbDevMode);
    std::memset(p + m_cbDevMode, 0, cb - m_cbDevMode);
    const bool bPrivate = m_pPrivate != nullptr;
    const size_t offPrivate = bPrivate ? m_pPrivate - reinterpret_cast<BYTE*>(m_pDevMode) : 0;
    g_pfnDevModeFree(m_pDevMode);
    m_pDevMode = reinterpret_cast<DEVMODEW*>(p);
    m_cbDevMode = cb;
    m_pPrivate = bPrivate ? p + offPrivate : nullptr;
    return true;
}

void CDevMode::SetPrivatePointer()
{
    if (m_pDevMode == nullptr) {
        m_pPrivate = nullptr;
        return;
    }
    BYTE* p = reinterpret_cast<BYTE*>(m_pDevMode);
    m_pPrivate = p + (m_pDevMode->dmDriverExtra != 0 ? m_pDevMode->dmSize : kDevModePublicSize);
}

void CDevMode::FreeTrayTable()
{
    g_pfnDevModeFree(m_pTrayOptions);
    m_pTrayOptions = nullptr;
    m_cbTrayOptions = 0;
}

unsigned int CDevMode::GetAdoptSize(const DEVMODEW* pdm)
{
    if (pdm == nullptr || pdm->dmSize < kDevModeMinPublicSize)
        return 0;
    unsigned int cb = std::max(GetRequiredSize(pdm), DevModeRecordSize(pdm));
    // The added bytes are counted into dmDriverExtra, a 16-bit field.
    if (cb - pdm->dmSize > 0xFFFF)
        return 0;
    return cb;
}

unsigned int CDevMode::GetDevMode(DEVMODEW* pOut, unsigned int cbOut)
{
    if (m_pDevMode == nullptr)
        return 0;
    unsigned int n = GetSize();
    if (pOut != nullptr && cbOut >= n)
        std::memcpy(pOut, m_pDevMode, n);
    return n;
}

unsigned int CDevMode::SetDevMode(const DEVMODEW* pdm)
{
    if (pdm == nullptr)
        return 0;
    // The object's own record is already adopted.
    if (pdm == m_pDevMode)
        return GetSize();
    const BYTE* pSource = reinterpret_cast<const BYTE*>(pdm);
    BYTE* pHeld = reinterpret_cast<BYTE*>(m_pDevMode);
    unsigned int nTotal = DevModeRecordSize(pdm);
    // A record inside the held buffer must end inside it too.
    if (Inside(pSource, pHeld, m_cbDevMode) && pSource + nTotal > pHeld + m_cbDevMode)
        return 0;
    unsigned int cb = GetAdoptSize(pdm);
    if (cb == 0) {
        LogMessage(L"CDevMode::SetDevMode(0x%x) - can't hold %d + %d bytes", TraceAddress(m_pDevMode),
                   static_cast<int>(pdm->dmSize), static_cast<int>(pdm->dmDriverExtra));
        return 0;
    }
    // Allocate before anything is dropped: without memory the object stays as it was.
    BYTE* pBuffer = pHeld;
    unsigned int cbBuffer = m_cbDevMode;
    if (pHeld == nullptr || m_cbDevMode < cb) {
        pBuffer = static_cast<BYTE*>(g_pfnDevModeAlloc(cb));
        if (pBuffer == nullptr)
            return 0;
        cbBuffer = cb;
    }
    FreeTrayTable();
    std::memmove(pBuffer, pSource, nTotal);
    // A held buffer and a new one give the same record: the added tail is zero and
    // belongs to the private part.
    std::memset(pBuffer + nTotal, 0, cbBuffer - nTotal);
    DEVMODEW* pNew = reinterpret_cast<DEVMODEW*>(pBuffer);
    if (cb > nTotal)
        pNew->dmDriverExtra = static_cast<WORD>(cb - pNew->dmSize);
    if (pBuffer != pHeld) {
        g_pfnDevModeFree(pHeld);
        m_pDevMode = pNew;
        m_cbDevMode = cbBuffer;
    }
    SetPrivatePointer();
    return nTotal;
}

void CDevMode::CarryFeature(IDevMode* pSrc, CapabilityType id)
{
    unsigned int cb = pSrc->GetFeatureData(id, nullptr, 0);
    if (cb == 0)
        return;
    void* pBlock = g_pfnDevModeAlloc(cb);
    if (pBlock == nullptr)
        return;
    if (pSrc->GetFeatureData(id, pBlock, cb) != 0)
        PutOutsideBlock(id, pBlock, cb);
    g_pfnDevModeFree(pBlock);
}

unsigned int CDevMode::PutOutsideBlock(CapabilityType id, const void* pData, unsigned int cb)
{
    return id == ctAdvancedTrayOptions ? SetTrayTable(pData, cb) : 0;
}

CHeldRecord::CHeldRecord(IDevMode* pSrc) : m_pRecord(nullptr), m_bHasRecord(false), m_pCopy(nullptr)
{
    const DEVMODEW* pdm = pSrc != nullptr ? pSrc->GetDevModePtr() : nullptr;
    if (pdm == nullptr)
        return;
    m_bHasRecord = true;
    unsigned int cbHeld = pSrc->GetSize();
    if (DevModeRecordSize(pdm) <= cbHeld) {
        m_pRecord = pdm;
        return;
    }
    // The size fields were raised through the buffer pointer: only the bytes the source
    // holds are its record.
    if (pdm->dmSize > cbHeld)
        return;
    m_pCopy = static_cast<DEVMODEW*>(g_pfnDevModeAlloc(cbHeld));
    if (m_pCopy == nullptr)
        return;
    std::memcpy(m_pCopy, pdm, cbHeld);
    m_pCopy->dmDriverExtra = static_cast<WORD>(cbHeld - pdm->dmSize);
    m_pRecord = m_pCopy;
}

CHeldRecord::~CHeldRecord()
{
    g_pfnDevModeFree(m_pCopy);
}

unsigned int CDevMode::CopyFrom(IDevMode* pSrc)
{
    if (pSrc == nullptr)
        return 0;
    if (pSrc == this)
        return GetSize();
    CHeldRecord record(pSrc);
    unsigned int n = SetDevMode(record.Get());
    // A record that was not adopted takes no tables either.
    if (n != 0)
        CarryFeature(pSrc, ctAdvancedTrayOptions);
    return n;
}

bool CDevMode::CopyCallersPublicPart(const DEVMODEW* pdm)
{
    // Shorter public parts lack the fields the caller's settings live in; longer ones
    // are not the public part this library builds.
    if (pdm == nullptr || pdm->dmSize <= kOverlayMinSize || pdm->dmSize > kDevModePublicSize || m_pDevMode == nullptr)
        return false;
    WORD dmSize = m_pDevMode->dmSize;
    WORD dmDriverExtra = m_pDevMode->dmDriverExtra;
    // Only the public part is overwritten, also behind a shorter held one.
    std::memcpy(m_pDevMode, pdm, std::min<unsigned int>(pdm->dmSize, dmSize));
    m_pDevMode->dmSize = dmSize;
    m_pDevMode->dmDriverExtra = dmDriverExtra;
    return true;
}

DEVMODEW* CDevMode::GetDevModePtr() { return m_pDevMode; }
void CDevMode::SetReadOnly(unsigned int bReadOnly) { m_bReadOnly = bReadOnly; }
void CDevMode::SetReference(IDevMode* pRef) { m_pReference = pRef; }
unsigned int CDevMode::GetStatus() { return m_nStatus; }

unsigned int CDevMode::GetSize()
{
    if (m_pDevMode == nullptr)
        return kDevModePublicSize;
    // The size fields can be changed through the buffer pointer: never more than held.
    return std::min(DevModeRecordSize(m_pDevMode), m_cbDevMode);
}

bool CDevMode::ReplaceTable(BYTE*& pTable, unsigned int cbTable, const void* pData, unsigned int cb)
{
    if (pTable != nullptr && cb == cbTable) {
        std::memmove(pTable, pData, cb);
        return true;
    }
    // A new table first: without memory the old one stays.
    BYTE* pNew = static_cast<BYTE*>(g_pfnDevModeAlloc(cb));
    if (pNew == nullptr)
        return false;
    std::memcpy(pNew, pData, cb);
    g_pfnDevModeFree(pTable);
    pTable = pNew;
    return true;
}

void* CDevMode::FindTrayOption(unsigned short nTray)
{
    if (m_pTrayOptions == nullptr || m_cbTrayOptions < kTrayEntrySize)
        return nullptr;
    for (unsigned int i = 0; i + kTrayEntrySize <= m_cbTrayOptions; i += kTrayEntrySize) {
        BYTE* pEntry = m_pTrayOptions + i;
        if (LoadU16(pEntry, 0) == nTray)
            return pEntry;
    }
    return nullptr;
}

// Settings and queries

void CDevMode::SetDefaults()
{
    DoInit();
    StorePrinterData(0);
}

CapabilityType CDevMode::GetDuplexFeatureId()
{
    if (!IsDuplexUnitAbsent())
        return ctDuplex;
    // Without memory for the question the duplex unit's feature stands.
    return SlotGuard(ctDuplex, [&] {
        if (m_pConfigurator != nullptr && m_pConfigurator->GetEnabledCapability(ctDuplexManual) != nullptr)
            return ctDuplexManual;
        return ctDuplex;
    });
}

unsigned int CDevMode::IsFeatureLocked(CapabilityType id)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (m_pConfigurator == nullptr || m_pConfigurator->GetEnabledCapability(id) == nullptr)
            return 0;
        CSimpleArrayEx<FeatureReason> reasons;
        if (GetFeatureState(id, &reasons) == 1 || reasons.GetSize() == 0)
            return 0;
        return reasons[0] == FR_LOCKED ? 1 : 0;
    });
}

