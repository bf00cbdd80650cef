// The configurator's answers about the device's own facts: mailboxes, eco settings and
// factors, job-encryption key, document feeder, manual-feed tray, PCL6 emulation,
// secure-release modes and the optional image unit, and the exchange of installed
// options with a DEVMODE object. While the printer's auto-configuration is off each
// answers its neutral value without asking the device.
//
// Configurators are shared between threads: every answer holds the configurator's lock,
// the device query included.
#include "configurator/Configurator.h"

#include "configurator/AutoConfig.h"
#include "configurator/SlotGuard.h"
#include "foundation/Lists.h"
#include "foundation/SectionLock.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The answer of body (on the refreshed facts) while auto-configuration is on, else
// neutral.
template <class TResult, class TBody>
TResult DeviceFact(CConfigurator& config, TResult neutral, TBody&& body)
{
    return SlotGuard(neutral, [&]() -> TResult {
        CSectionLock lock(config.m_cs);
        if (config.m_pAutoConfig == nullptr || !config.GetAutoConfiguration())
            return neutral;
        return body(*config.m_pAutoConfig);
    });
}

// The eco settings of a device that reports none, with the configurator's own quality:
// the value of the last item of its Quality capability, 65535 without one.
void DefaultEcoSettings(CConfigurator& config, EcoSettings* pSettings)
{
    std::memset(pSettings, 0, sizeof *pSettings);
    pSettings->wDuplex = 1;
    pSettings->wLayoutType = 1;
    pSettings->wNupIndex = 1;
    pSettings->wLayout18 = 40;
    pSettings->wBooklet22 = 15;
    pSettings->wTonerSave = 2;
    pSettings->wSkipBlankPages = 1;
    pSettings->wQuality = 0xFFFF;
    CCapability* pQuality = config.GetEnabledCapability(ctQuality);
    if (pQuality != nullptr && pQuality->m_aItems.m_nCount > 0) {
        const CCapabilityItem* pLast = pQuality->m_aItems.m_pData[pQuality->m_aItems.m_nCount - 1];
        if (pLast != nullptr)
            pSettings->wQuality = static_cast<WORD>(pLast->GetIntValue());
    }
}

// The AutoConfiguration item of that id asks for its fact.
bool IsAsked(CConfigurator& config, CapabilityType itemId)
{
    CCapability* pCapability = config.GetEnabledCapability(ctAutoConfiguration);
    unsigned short nValue = 0;
    return pCapability != nullptr && config.GetItemValueById(pCapability, itemId, &nValue) && nValue != 0;
}

} // namespace

bool CConfigurator::HasJobEncryptionKey()
{
    return DeviceFact(*this, false, [](CAutoConfig& facts) {
        facts.Refresh();
        return (facts.m_Cache.dwMask & dfJobEncryptionKey) != 0 && facts.m_Cache.jobEncryptionKey[0] != 0;
    });
}

bool CConfigurator::HasOptionalDADF()
{
    return DeviceFact(*this, false, [](CAutoConfig& facts) {
        facts.Refresh();
        return (facts.m_Cache.dwMask & dfOptionalDADF) != 0 && facts.m_Cache.wOptionalDADF != 0;
    });
}

bool CConfigurator::IsAdminForcedEco()
{
    return DeviceFact(*this, false, [](CAutoConfig& facts) {
        facts.Refresh();
        // A mode the device did not report is not forced.
        EcoSettings eco = {};
        return facts.GetEcoSettings(&eco) && eco.wMode == 3;
    });
}

signed char CConfigurator::GetPcl6EmulationState()
{
    return DeviceFact(*this, static_cast<signed char>(1), [](CAutoConfig& facts) -> signed char {
        facts.Refresh();
        bool bAnswered = (facts.m_Cache.dwMask & dfEmulations) != 0;
        bool bAsked = (facts.m_Cache.dwMask & dfEmulationAsked) != 0;
        if (bAnswered && bAsked)
            return (facts.m_Cache.bEmulations & kEmulationPcl6) != 0 ? 1 : 0;
        if (bAsked)
            return -1;   // asked for and not answered
        return 1;
    });
}

unsigned short CConfigurator::IsSecureReleaseMode(IList* pModes, IList* pStates)
{
    auto* pModeList = static_cast<CSimpleArray2<__int64>*>(pModes);
    auto* pStateList = static_cast<CSimpleArray2<__int64>*>(pStates);
    return SlotGuard(static_cast<unsigned short>(1), [&]() -> unsigned short {
        CSectionLock lock(m_cs);
        std::vector<int> modes;
        for (int i = 0; pModeList != nullptr && i < pModeList->GetSize(); ++i) {
            __int64 m = (*pModeList)[i];
            // A mode outside 32 bits is no job mode; it must not pass for one cut short.
            modes.push_back(m >= INT_MIN && m <= INT_MAX ? static_cast<int>(m) : -1);
        }
        std::vector<int> states(modes.size(), 1);
        unsigned short nMode = 1;
        if (m_pAutoConfig != nullptr && GetAutoConfiguration()) {
            nMode = m_pAutoConfig->IsSecureReleaseMode(modes.empty() ? nullptr : modes.data(),
                                                       states.empty() ? nullptr : states.data(),
                                                       static_cast<unsigned int>(modes.size()));
        }
        if (pStateList != nullptr) {
            pStateList->RemoveAll();
            for (int state : states)
                pStateList->Add(state);
        }
        return nMode;
    });
}

short CConfigurator::GetMPManualState()
{
    return DeviceFact(*this, static_cast<short>(0), [&](CAutoConfig& facts) -> short {
        facts.Refresh();
        if (!IsAsked(*this, ctOptionalMPManual) || (facts.m_Cache.dwMask & dfMPManualState) == 0)
            return 0;
        return static_cast<short>(facts.m_Cache.wMPManualState);
    });
}

unsigned int CConfigurator::GetMailBoxes(MailBoxData* pBuffer, unsigned int cbBuffer)
{
    return DeviceFact(*this, 0u, [&](CAutoConfig& facts) -> unsigned int {
        facts.Refresh();
        const CDataList<MailBoxData>& boxes = facts.m_MailBoxes;
        if (!boxes.m_bValid || boxes.GetCount() == 0)
            return 0;
        unsigned int nCount = static_cast<unsigned int>(boxes.GetCount());
        if (pBuffer == nullptr || cbBuffer == 0)
            return nCount * sizeof(MailBoxData);
        unsigned int nCopy = cbBuffer / sizeof(MailBoxData);
        if (nCopy > nCount)
            nCopy = nCount;
        std::memcpy(pBuffer, boxes.m_pData, nCopy * sizeof(MailBoxData));
        return nCopy * sizeof(MailBoxData);
    });
}

bool CConfigurator::GetEcoSettings(EcoSettings* pSettings)
{
    return SlotGuard(false, [&] {
        if (pSettings == nullptr)
            return false;
        CSectionLock lock(m_cs);
        DefaultEcoSettings(*this, pSettings);
        if (m_pAutoConfig == nullptr || !GetAutoConfiguration())
            return false;
        m_pAutoConfig->Refresh();
        return m_pAutoConfig->GetEcoSettings(pSettings);
    });
}

bool CConfigurator::GetEcoFactors(unsigned int* pFactors)
{
    if (pFactors == nullptr)
        return false;
    return DeviceFact(*this, false, [&](CAutoConfig& facts) {
        facts.Refresh();
        return facts.GetEcoFactors(pFactors);
    });
}

bool CConfigurator::ApplyAutoConfig(IDevMode* pDevMode)
{
    return DeviceFact(*this, false, [&](CAutoConfig& facts) { return facts.ApplyToDevMode(pDevMode); });
}

bool CConfigurator::CaptureAutoConfig(IDevMode* pDevMode)
{
    return DeviceFact(*this, false, [&](CAutoConfig& facts) { return facts.CaptureFromDevMode(pDevMode); });
}

void CConfigurator::LockAutoConfigData(bool bLock)
{
    SlotGuard([&] {
        CSectionLock lock(m_cs);
        if (m_pAutoConfig == nullptr)
            return;
        if (bLock) {
            m_pAutoConfig->LockData();
            return;
        }
        m_pAutoConfig->UnlockData();
        // Once nothing holds the facts, the printer's switch is read again.
        if (m_pAutoConfig->m_nLockCount == 0)
            m_nAutoConfiguration = -1;
    });
}

int CConfigurator::GetImageOptionId()
{
    return DeviceFact(*this, 0, [&](CAutoConfig& facts) -> int {
        CCapability* pImage = GetEnabledCapability(ctOptionalImage);
        if (pImage == nullptr)
            return 0;
        const wchar_t* pszText = facts.GetImageOptionText();
        if (pszText == nullptr)
            return 0;
        CString text(pszText);
        text.MakeLower();
        for (int i = 0; i < pImage->m_aItems.m_nCount; ++i) {
            const CCapabilityItem* pItem = pImage->m_aItems.m_pData[i];
            if (pItem == nullptr)
                continue;
            CString value = pItem->GetValue();
            value.MakeLower();
            if (std::wcsstr(text, value) != nullptr)
                return pItem->GetIntParam(CString(L"ID"), 0);
        }
        return 0;
    });
}
