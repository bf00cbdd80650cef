#include "devmode/layouts/DevModeUni.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/layouts/HeaderRepair.h"
#include "devmode/layouts/StoredDevMode.h"
#include "foundation/Trace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The public part and the named fields: the least that a record taken in must hold.
constexpr unsigned int kMinTotal = kDevModePublicSize + kUniDevModeNamedSize;
// A scratch DEVMODE: the public part and the whole UNIDEVMODE.
constexpr unsigned int kDefaultSize = kDevModePublicSize + kUniDevModeSize;
constexpr WORD kUniDriverVersion = 0x0400;

static_assert(kMinTotal == 3555, "a record taken in holds the public part and the named fields");
static_assert(kDefaultSize == 8003, "a scratch DEVMODE of the own driver is 8003 bytes");

} // namespace

CDevModeUni::CDevModeUni(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry)
    : CDevMode(pConfigurator)
{
    // An adopted caller's record gets neither defaults nor anything else.
    if (pdm != nullptr && Check(pdm) && SetDevMode(pdm) != 0) {
        LogCreated(L"INPUT");
        return;
    }

    bool bAdopted = false;
    if (bFromRegistry) {
        CStoredDevMode stored(m_pConfigurator != nullptr ? m_pConfigurator->GetPrinterName() : nullptr);
        const DEVMODEW* pStored = stored.DevMode();
        if (pStored != nullptr && Check(pStored, stored.Available()) && SetDevMode(pStored) != 0) {
            LogCreated(L"REGISTRY");
            bAdopted = true;
        }
    }
    if (!bAdopted)
        BuildScratch();

    if (m_pConfigurator != nullptr && m_pConfigurator->IsInitialized())
        DoInit();

    // The caller's public settings win over the defaults even when its private part was
    // not taken.
    CopyCallersPublicPart(pdm);
}

void CDevModeUni::LogCreated(const wchar_t* pszPath)
{
    LogMessage(L"CDevModeUni::CDevModeUni(0x%x) - from %s: %d + %d bytes", TraceAddress(m_pDevMode), pszPath,
               static_cast<int>(m_pDevMode->dmSize), static_cast<int>(m_pDevMode->dmDriverExtra));
}

bool CDevModeUni::BuildScratch()
{
    if (!NewBuffer(kDefaultSize)) {
        LogMessage(L"CDevModeUni::CDevModeUni() - no memory for %d bytes", static_cast<int>(kDefaultSize));
        return false;
    }
    m_pDevMode->dmDriverVersion = kUniDriverVersion;
    m_pDevMode->dmSize = static_cast<WORD>(kDevModePublicSize);
    m_pDevMode->dmDriverExtra = static_cast<WORD>(kUniDevModeSize);
    SetPrivatePointer();
    UNIDEVMODE* pRecord = Record();
    pRecord->dwPrivDATA = kUniDevModeSignature;
    pRecord->iErrorPage = 1;
    LogCreated(L"SCRATCH");
    return true;
}

int CDevModeUni::Check(const DEVMODEW* pdm, unsigned int cbAvail, bool bTrace)
{
    if (pdm == nullptr)
        return 0;
    if (cbAvail < kDevModeMinPublicSize || DevModeRecordSize(pdm) > cbAvail) {
        if (bTrace)
            LogMessage(L"CDevModeUni::Check() - record beyond its %d bytes", static_cast<int>(cbAvail));
        return 0;
    }
    unsigned int nTotal = DevModeRecordSize(pdm);
    if (nTotal < kMinTotal) {
        if (bTrace)
            LogMessage(L"CDevModeUni::Check() - small dm size: %d", static_cast<int>(nTotal));
        return 0;
    }
    unsigned int nPrivate = nTotal - pdm->dmSize;
    if (nPrivate < kUniDevModeNamedSize) {
        if (bTrace)
            LogMessage(L"CDevModeUni::Check() - small uni size: %d", static_cast<int>(nPrivate));
        return 0;
    }
    DWORD nSignature = 0;
    std::memcpy(&nSignature, reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize, sizeof nSignature);
    if (nSignature != kUniDevModeSignature) {
        if (bTrace)
            LogMessage(L"CDevModeUni::Check() - invalid signature: %x", static_cast<unsigned int>(nSignature));
        return 0;
    }
    // A public part that does not hold its own size fields cannot be held: its private
    // part would cover dmSize and dmDriverExtra.
    if (pdm->dmSize < kDevModeMinPublicSize) {
        if (bTrace)
            LogMessage(L"CDevModeUni::Check() - small public size: %d", static_cast<int>(pdm->dmSize));
        return 0;
    }
    return 1;
}

IDevMode* CDevModeUni::Clone(IDevMode* pSrc)
{
    CHeldRecord record(pSrc);
    if (record.Failed())
        return nullptr;
    // Without memory there is no clone.
    CDevModeUni* pClone = SlotGuard<CDevModeUni*>(
        nullptr, [&] { return new (std::nothrow) CDevModeUni(m_pConfigurator, record.Get(), 0); });
    if (pClone == nullptr)
        return nullptr;
    if (pClone->GetDevModePtr() == nullptr) {
        pClone->Release(1);
        return nullptr;
    }
    // The tray table is the only block the own driver keeps beside its buffer.
    if (pSrc != nullptr)
        pClone->CarryFeature(pSrc, ctAdvancedTrayOptions);
    return pClone;
}

unsigned int CDevModeUni::GetDefaultSize()
{
    return kDefaultSize;
}

unsigned int CDevModeUni::GetRequiredSize(const DEVMODEW*)
{
    return kDefaultSize;
}

unsigned int CDevModeUni::GetAdoptSize(const DEVMODEW* pdm)
{
    unsigned int cb = CDevMode::GetAdoptSize(pdm);
    if (cb == 0)
        return 0;
    // Behind a public part longer than 220 bytes the 8003 bytes would cut the record.
    return std::max<unsigned int>(cb, pdm->dmSize + kUniDevModeSize);
}

UNIDEVMODE* CDevModeUni::Record()
{
    if (m_pDevMode == nullptr || m_pPrivate == nullptr)
        return nullptr;
    // Adoption always makes room for the whole record; never point past the buffer.
    BYTE* pEnd = reinterpret_cast<BYTE*>(m_pDevMode) + m_cbDevMode;
    if (m_pPrivate + kUniDevModeSize > pEnd)
        return nullptr;
    return reinterpret_cast<UNIDEVMODE*>(m_pPrivate);
}

unsigned int CDevModeUni::ValidateEx(BOOL bResolveStored)
{
    return ValidateLayout(this, kUniHeader, bResolveStored);
}

unsigned int CDevModeUni::UpdateAppName() { return 0; }

void CDevModeUni::SetCRC(unsigned int nCrc)
{
    if (UNIDEVMODE* pRecord = Record())
        pRecord->dwCRC = nCrc;
}

unsigned int CDevModeUni::GetCRC()
{
    UNIDEVMODE* pRecord = Record();
    return pRecord != nullptr ? pRecord->dwCRC : 0;
}

unsigned char CDevModeUni::GetLockedFeatures()
{
    UNIDEVMODE* pRecord = Record();
    return pRecord != nullptr ? pRecord->bLockedFeatures : 0;
}
