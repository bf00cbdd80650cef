/*
 * Holds the record of a plug-in driver: the public part, the core record at dmSize, and the OEM
 * block at the distance that the core record states. Sizes and offsets come from a PluginLayout,
 * so the same code serves different plug-ins. Create takes the caller's record, else the stored
 * one, else builds one from scratch; CheckRecord decides what may be adopted and AdoptSize how
 * large the buffer must be. m_pOemDev points into the buffer, so it has to be set again after a
 * new record is taken, and it may be null.
 */
#include "devmode/layouts/PluginDevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/layouts/HeaderRepair.h"
#include "devmode/layouts/StoredDevMode.h"
#include "foundation/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const BYTE* Bytes(const DEVMODEW* pdm)
{
    return reinterpret_cast<const BYTE*>(pdm);
}

} // namespace

// Starts without an OEM block or a substitution table; Create or SetDevMode sets the OEM pointer.
CPluginDevMode::CPluginDevMode(IConfigurator* pConfigurator, const PluginLayout& layout)
    : CDevMode(pConfigurator), m_pOemDev(nullptr), m_pSubstTable(nullptr), m_cbSubstTable(0), m_layout(layout)
{
}

CPluginDevMode::~CPluginDevMode()
{
    FreeSubstTable();
    m_pOemDev = nullptr;
}

// Record geometry

unsigned int CPluginDevMode::RequiredSize(const PluginLayout& layout, const DEVMODEW* pdm)
{
    // The sum covers the three fixed parts. A layout with job ticket room adds the byte count
    // stored in the record's own core, so a stored 64 asks for 64 bytes more.
    unsigned int cb = kDevModePublicSize + layout.cbCore + layout.cbOem;
    if (pdm == nullptr || !layout.bNeedsJobTicketRoom)
        return cb;
    unsigned int offCore = pdm->dmDriverExtra != 0 ? pdm->dmSize : kDevModePublicSize;
    // A record too short to hold the field asks for no extra room.
    if (offCore + layout.offCoreJTExpSize + 2 <= DevModeRecordSize(pdm))
        cb += LoadU16(pdm, offCore + layout.offCoreJTExpSize);
    return cb;
}

unsigned int CPluginDevMode::AdoptSize(const PluginLayout& layout, const DEVMODEW* pdm)
{
    // Answers 0 for a record that cannot be held. Otherwise the result is at least the record's
    // own size, so adoption widens a record but does not cut it.
    if (pdm == nullptr || pdm->dmSize < kDevModeMinPublicSize)
        return 0;
    unsigned int nTotal = DevModeRecordSize(pdm);
    unsigned int cb = std::max(RequiredSize(layout, pdm), nTotal);
    // The OEM block that the core record points at must lie wholly in the buffer. Where
    // the core starts depends on whether the adopted record has a private part at all.
    for (int nPass = 0; nPass < 2; ++nPass) {
        // With a dmSize of 200, a core size of 300 and an OEM block of 1000, the buffer needs at
        // least 1500 bytes even if the record has 900. The second pass is there because the first
        // may enlarge cb, which moves the assumed start of the core from kDevModePublicSize to
        // dmSize.
        unsigned int offCore = cb == pdm->dmSize ? kDevModePublicSize : pdm->dmSize;
        unsigned int offField = offCore + layout.offCoreFullSize;
        // A size field beyond the record's end counts as 0 instead of being read.
        unsigned int cbFull = offField + 2 <= nTotal ? LoadU16(pdm, offField) : 0;
        cb = std::max(cb, offCore + cbFull + layout.cbOem);
    }
    // The added bytes are counted into dmDriverExtra, a 16-bit field.
    if (cb - pdm->dmSize > 0xFFFF)
        return 0;
    return cb;
}

int CPluginDevMode::CheckRecord(const PluginLayout& layout, const DEVMODEW* pdm, unsigned int cbAvail, bool bTrace)
{
    const wchar_t* pszClass = layout.pszClass;
    if (pdm == nullptr)
        return 0;
    // The available bytes are tested first, because DevModeRecordSize reads the size fields in the
    // public part. The later tests build on this one: each reads only what the earlier ones have
    // shown to be present.
    if (cbAvail < kDevModeMinPublicSize || DevModeRecordSize(pdm) > cbAvail) {
        if (bTrace)
            LogMessage(L"%s::Check() - record beyond its %d bytes", pszClass, static_cast<int>(cbAvail));
        return 0;
    }
    const BYTE* p = Bytes(pdm);
    int nTotal = static_cast<int>(DevModeRecordSize(pdm));
    if (nTotal < static_cast<int>(layout.cbMinTotal)) {
        if (bTrace)
            LogMessage(L"%s::Check() - small dm size: %d", pszClass, nTotal);
        return 0;
    }
    // The whole core must be there before its size field is read below.
    int nCore = nTotal - pdm->dmSize;
    if (nCore < static_cast<int>(layout.cbCore)) {
        if (bTrace && layout.bLogsShortCore)
            LogMessage(L"%s::Check() - small ps size: %d", pszClass, nCore);
        return 0;
    }
    unsigned int cbFull = LoadU16(p, pdm->dmSize + layout.offCoreFullSize);
    // Signed on purpose: a total of 1500 with a dmSize of 200 and a core size of 2000 gives -700,
    // which fails the test. Unsigned, it would pass as a huge block. cbMinOem must reach past
    // dwSignature, which is read next.
    int nOem = nTotal - static_cast<int>(pdm->dmSize + cbFull);
    if (nOem < static_cast<int>(layout.cbMinOem)) {
        if (bTrace)
            LogMessage(L"%s::Check() - small oem size: %d", pszClass, nOem);
        return 0;
    }
    unsigned int nSignature = LoadU32(p, pdm->dmSize + cbFull + offsetof(OEMDMHEADER, dwSignature));
    if (nSignature != kOemSignature) {
        if (bTrace)
            LogMessage(L"%s::Check() - invalid signature: %x", pszClass, nSignature);
        return 0;
    }
    // A public part that does not hold its own size fields, or a record that would not
    // fit a 16-bit dmDriverExtra once widened, cannot be held.
    if (pdm->dmSize < kDevModeMinPublicSize) {
        if (bTrace)
            LogMessage(L"%s::Check() - small public size: %d", pszClass, static_cast<int>(pdm->dmSize));
        return 0;
    }
    if (AdoptSize(layout, pdm) == 0) {
        if (bTrace)
            LogMessage(L"%s::Check() - too big to hold: %d", pszClass, nTotal);
        return 0;
    }
    return 1;
}

unsigned int CPluginDevMode::GetDefaultSize()
{
    return kDevModePublicSize + m_layout.cbCore + m_layout.cbOem;
}

unsigned int CPluginDevMode::GetRequiredSize(const DEVMODEW* pdm)
{
    return RequiredSize(m_layout, pdm);
}

unsigned int CPluginDevMode::GetAdoptSize(const DEVMODEW* pdm)
{
    return AdoptSize(m_layout, pdm);
}

// Relies on m_pPrivate and on the core size stored there, so both must be set before the call. The
// pointer is cleared first, so no address in an earlier buffer survives when the block is not
// found.
void CPluginDevMode::PointAtOemBlock()
{
    m_pOemDev = nullptr;
    if (m_pPrivate == nullptr)
        return;
    BYTE* pOem = m_pPrivate + LoadU16(m_pPrivate, m_layout.offCoreFullSize);
    BYTE* pEnd = reinterpret_cast<BYTE*>(m_pDevMode) + m_cbDevMode;
    // Adoption widens every record to hold its whole OEM block; never point elsewhere.
    if (pOem + m_layout.cbOem <= pEnd)
        m_pOemDev = reinterpret_cast<OEMDEV*>(pOem);
}

// Creation

void CPluginDevMode::LogAdopted(const wchar_t* pszPath)
{
    // The traced OEM size runs from the block to the record's end, so it includes bytes added
    // behind the OEM structure.
    int nOem = static_cast<int>(GetSize()) -
               static_cast<int>(reinterpret_cast<BYTE*>(m_pOemDev) - reinterpret_cast<BYTE*>(m_pDevMode));
    LogMessage(L"%s::%s(0x%x) - from %s: %d + %d bytes (oem: %d bytes)", m_layout.pszClass, m_layout.pszClass,
               TraceAddress(m_pDevMode), pszPath, static_cast<int>(m_pDevMode->dmSize),
               static_cast<int>(m_pDevMode->dmDriverExtra), m_pOemDev != nullptr ? nOem : 0);
}

bool CPluginDevMode::BuildScratch()
{
    unsigned int cb = GetDefaultSize();
    if (!NewBuffer(cb)) {
        LogMessage(L"%s::%s() - no memory for %d bytes", m_layout.pszClass, m_layout.pszClass, static_cast<int>(cb));
        return false;
    }
    // The order counts: the size fields are set before the private pointer, and the core size
    // before PointAtOemBlock, which reads it to find the block.
    m_pDevMode->dmDriverVersion = kPluginDriverVersion;
    m_pDevMode->dmSize = static_cast<WORD>(kDevModePublicSize);
    m_pDevMode->dmDriverExtra = static_cast<WORD>(cb - kDevModePublicSize);
    SetPrivatePointer();
    StoreU16(m_pPrivate, m_layout.offCoreJTExpSize, 0);
    StoreU16(m_pPrivate, m_layout.offCoreFullSize, m_layout.cbCore);
    StoreU16(m_pPrivate, m_layout.offOEMExtra, m_layout.cbOem);
    PointAtOemBlock();
    m_pOemDev->dmOEMExtra.dwSize = m_layout.cbOem;
    m_pOemDev->dmOEMExtra.dwSignature = kOemSignature;
    m_pOemDev->dmOEMExtra.dwVersion = kOemVersion;
    LogAdopted(L"SCRATCH");
    return true;
}

void CPluginDevMode::Create(const DEVMODEW* pdm, unsigned int bFromRegistry)
{
    // The pre-configuration keeps every DEVMODE object away from the printer.
    if (m_pConfigurator != nullptr && (m_pConfigurator->GetConfigFlags() & 1) != 0)
        bFromRegistry = 0;

    // An adopted caller's record gets neither defaults nor anything else.
    if (pdm != nullptr && CheckRecord(m_layout, pdm) && SetDevMode(pdm) != 0) {
        LogAdopted(L"INPUT");
        return;
    }

    bool bAdopted = false;
    if (bFromRegistry) {
        CStoredDevMode stored(m_pConfigurator != nullptr ? m_pConfigurator->GetPrinterName() : nullptr);
        const DEVMODEW* pStored = stored.DevMode();
        // Available() bounds the check by the bytes that were really read, whatever sizes the
        // stored record claims.
        if (pStored != nullptr && CheckRecord(m_layout, pStored, stored.Available()) && SetDevMode(pStored) != 0) {
            LogAdopted(L"REGISTRY");
            bAdopted = true;
        }
    }
    if (!bAdopted)
        BuildScratch();

    // Must come before the public part is copied, or the defaults would replace the caller's
    // settings.
    if (m_pConfigurator != nullptr && m_pConfigurator->IsInitialized())
        DoInit();

    // The caller's public settings win over the defaults even when its private part
    // was not taken. Only the public part is overwritten.
    if (CopyCallersPublicPart(pdm))
        LogMessage(L"%s::%s(0x%x) - copy public devmode: %d bytes", m_layout.pszClass, m_layout.pszClass,
                   TraceAddress(m_pDevMode), static_cast<int>(pdm->dmSize));
}

// Takes over the clone: one that has no record is released here, and the caller gets null. The
// substitution table lies beside the buffer, so copying the record alone does not bring it along.
IDevMode* CPluginDevMode::FinishClone(CPluginDevMode* pClone, IDevMode* pSrc)
{
    if (pClone == nullptr)
        return nullptr;
    if (pClone->GetDevModePtr() == nullptr) {
        pClone->Release(1);
        return nullptr;
    }
    if (pSrc != nullptr) {
        pClone->CarryFeature(pSrc, ctSubstitutionTable);
        pClone->CarryFeature(pSrc, ctAdvancedTrayOptions);
    }
    return pClone;
}

// Adoption and copies

unsigned int CPluginDevMode::SetDevMode(const DEVMODEW* pdm)
{
    if (pdm == nullptr)
        return 0;
    // Adopting the object's own buffer changes nothing, so the substitution table is kept.
    if (pdm == m_pDevMode)
        return GetSize();
    unsigned int n = CDevMode::SetDevMode(pdm);
    if (n == 0)
        return 0;
    // The table belonged to the previous record, and the old OEM pointer may lie in a replaced
    // buffer.
    FreeSubstTable();
    PointAtOemBlock();
    if (m_layout.bTakesOemSize && m_pOemDev != nullptr) {
        // The OEM size is what the private part has left after the core: 1300 private bytes with a
        // core of 300 give 1000. It is stored in both the core record and the OEM header, so that
        // the two agree.
        unsigned int cbOem = (m_pDevMode->dmDriverExtra - LoadU16(m_pPrivate, m_layout.offCoreFullSize)) & 0xFFFF;
        StoreU16(m_pPrivate, m_layout.offOEMExtra, cbOem);
        m_pOemDev->dmOEMExtra.dwSize = cbOem;
    }
    return n;
}

unsigned int CPluginDevMode::CopyFrom(IDevMode* pSrc)
{
    // The record and the tray table, then the substitution table.
    unsigned int n = CDevMode::CopyFrom(pSrc);
    // Carried after the record, since SetDevMode frees the table when it takes a new one.
    if (n != 0 && pSrc != this)
        CarryFeature(pSrc, ctSubstitutionTable);
    return n;
}

// The substitution table beside the buffer

void CPluginDevMode::FreeSubstTable()
{
    // Pointer and size are reset together, so a later call cannot free the same block twice.
    g_pfnDevModeFree(m_pSubstTable);
    m_pSubstTable = nullptr;
    m_cbSubstTable = 0;
}

// The OEM block's own fields

unsigned int CPluginDevMode::ValidateEx(BOOL bResolveStored)
{
    return ValidateLayout(this, *m_layout.pHeader, bResolveStored);
}

unsigned int CPluginDevMode::UpdateAppName()
{
    if (m_pOemDev == nullptr || m_pConfigurator == nullptr)
        return 0;
    // The field is unaligned: the name goes through a buffer of its own.
    wchar_t name[260] = {};
    unsigned int nResult = SlotGuard(0u, [&] { return m_pConfigurator->GetApplicationName(name, 260, TRUE); });
    // The whole zero-filled buffer is copied, so the rest of a longer earlier name is wiped. When
    // no name is found, the old one stays.
    if (nResult != 0)
        std::memcpy(reinterpret_cast<BYTE*>(m_pOemDev) + m_layout.offAppName, name, sizeof name);
    return nResult;
}

void CPluginDevMode::SetCRC(unsigned int nCrc)
{
    if (m_pOemDev != nullptr)
        m_pOemDev->dwCRC = nCrc;
}

unsigned int CPluginDevMode::GetCRC()
{
    // A result of 0 can mean a stored 0 or no OEM block; SetCRC likewise drops the value without a
    // block.
    return m_pOemDev != nullptr ? m_pOemDev->dwCRC : 0;
}

unsigned char CPluginDevMode::GetLockedFeatures()
{
    return m_pOemDev != nullptr ? m_pOemDev->bLockedFeatures : 0;
}
