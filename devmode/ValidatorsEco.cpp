// The validators of eco printing and of the copy counts, and the largest copy counts.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/ItemLookups.h"
#include "devmode/ValidationMgr.h"
#include "devmode/ValidatorSupport.h"
#include "model/Capability.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The fields of an EcoPrinting block; the device's eco record has the same layout.
constexpr size_t kEcoDuplexMode = offsetof(EcoPrintingBlock, duplex);
constexpr size_t kEcoLayout = offsetof(EcoPrintingBlock, layout);
constexpr size_t kEcoLayoutType = kEcoLayout + offsetof(LayoutOptionsBlock, wType);
constexpr size_t kEcoNupCount = kEcoLayout + offsetof(LayoutOptionsBlock, wNupCount);
constexpr size_t kEcoNupBorder = kEcoLayout + offsetof(LayoutOptionsBlock, wNupBorder);
constexpr size_t kEcoNupLayout = kEcoLayout + offsetof(LayoutOptionsBlock, wNupLayout);
// The booklet words of the embedded layout: fold method to right page.
constexpr size_t kEcoBookletFirst = kEcoLayout + offsetof(LayoutOptionsBlock, wFoldMethod);
constexpr size_t kEcoBookletEnd = kEcoLayout + offsetof(LayoutOptionsBlock, wBookletNupCount);
constexpr size_t kEcoColorMode = offsetof(EcoPrintingBlock, wColorMode);
constexpr size_t kEcoQuality = offsetof(EcoPrintingBlock, wQuality);
constexpr size_t kEcoTonerSave = offsetof(EcoPrintingBlock, wTonerSave);
constexpr size_t kEcoSkipBlankPages = offsetof(EcoPrintingBlock, wSkipBlankPages);
// Validation puts back the eco settings, never the password after them.
constexpr int kEcoSettings = static_cast<int>(offsetof(EcoPrintingBlock, password));
constexpr size_t kEcoPasswordChars = sizeof(static_cast<EcoPrintingBlock*>(nullptr)->password) / sizeof(WCHAR);
constexpr size_t kEcoPasswordMax = 8;

constexpr unsigned int kNoticeEcoAdjusted = 80;

// Eco modes.
constexpr WORD kEcoOff = 0;
constexpr WORD kEcoOn = 1;
constexpr WORD kEcoByDevice = 2;

constexpr WORD kLayoutNup = 1;
constexpr WORD kLayoutBooklet = 3;

// The most copies when the model gives no maximum.
constexpr unsigned int kDefaultMaxCopies = 999;

unsigned int EcoWord(const EcoPrintingBlock& eco, size_t nOffset)
{
    return LoadU16(&eco, nOffset);
}

void SetEcoWord(EcoPrintingBlock& eco, size_t nOffset, unsigned int n)
{
    StoreU16(&eco, nOffset, n);
}

bool IsDuplexMode(unsigned int n)
{
    return n == 1 || n == 2;
}

// The word fields of the eco block that a governed feature follows, besides the duplex
// mode: the N-up count and layout type (LayoutOptions) and the four one-word features.
struct EcoWordField
{
    size_t nOffset;
    CapabilityType id;
};
const EcoWordField kEcoWordFields[] = {
    { kEcoNupCount, ctLayoutOptions }, { kEcoLayoutType, ctLayoutOptions }, { kEcoColorMode, ctColorMode },
    { kEcoQuality, ctQuality },        { kEcoSkipBlankPages, ctSkipBlankPages }, { kEcoTonerSave, ctTonerSave },
};
// The one-word features and their eco words.
const EcoWordField kEcoValueFields[] = {
    { kEcoColorMode, ctColorMode },
    { kEcoQuality, ctQuality },
    { kEcoTonerSave, ctTonerSave },
    { kEcoSkipBlankPages, ctSkipBlankPages },
};

// The device's eco record, cleared first; true when the device gave its values (the
// record holds the built-in eco values otherwise).
bool ReadEcoRecord(IConfigurator* pConfig, EcoPrintingBlock* pRecord)
{
    std::memset(pRecord, 0, sizeof *pRecord);
    return pConfig->GetEcoSettings(reinterpret_cast<EcoSettings*>(pRecord));
}

// The eco block written into the previous state, then its settings (bytes 0-45) put back
// from there, reported without propagation.
unsigned int SetEcoAndReset(CDmValidationMgr* pMgr, const EcoPrintingBlock& eco)
{
    WriteFeatureBytes(pMgr->m_pPrevious, ctEcoPrinting, 0, sizeof eco, &eco);
    return pMgr->Reset(ctEcoPrinting, 0, kEcoSettings, FALSE, FALSE);
}

// The eco mode alone written into the previous state and put back from there, reported
// without propagation: the previous state keeps its own governed features.
unsigned int SetEcoModeAndReset(CDmValidationMgr* pMgr, WORD nMode)
{
    return pMgr->SetAndReset(ctEcoPrinting, offsetof(EcoPrintingBlock, wMode), sizeof nMode, &nMode, FALSE);
}

WORD AtMost16(unsigned long long n)
{
    return static_cast<WORD>(std::min<unsigned long long>(n, 0xFFFF));
}

} // namespace

void CDevMode::ValidateEcoPrinting(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    IDevMode* pPrevious = pMgr->m_pPrevious;
    if (pConfig == nullptr || pPrevious == nullptr || GetFeatureData(ctEcoPrinting, nullptr, 0) == 0)
        return;

    // 1. An eco preview that cannot be had goes off; when the previous state had it on
    // although it could not be had there either, a later pass finds it on again.
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(ctEcoPrintingPreview) != nullptr &&
        IsUnusableFor(this, ctEcoPrintingPreview, &reasons, FR_LOCKED)) {
        CSimpleArrayEx<FeatureReason> previousReasons;
        const bool bRestore = BlockWord(pPrevious, ctEcoPrintingPreview) != 0 &&
                              IsUnusableFor(pPrevious, ctEcoPrintingPreview, &previousReasons, FR_LOCKED);
        const WORD nOff = 0;
        if (pMgr->SetAndReset(ctEcoPrintingPreview, 0, sizeof nOff, &nOff, TRUE))
            pMgr->MarkConflicts(reasons, TRUE);
        if (bRestore) {
            const WORD nOn = 1;
            WriteFeatureBytes(pPrevious, ctEcoPrintingPreview, 0, sizeof nOn, &nOn);
        }
    }

    // 2. Eco printing forced on a model without an eco switch: the device decides.
    if (IsEcoOptionsInForce()) {
        EcoPrintingBlock record;
        if (!ReadEcoRecord(pConfig, &record))
            return;
        record.wMode = kEcoByDevice;
        SetEcoAndReset(pMgr, record);
        return;
    }

    // 3. Decided by the device: its values, where the user has not set others.
    EcoPrintingBlock eco;
    ReadBlockRecord(this, ctEcoPrinting, &eco, sizeof eco);
    if (eco.wMode != kEcoByDevice)
        return;
    EcoPrintingBlock device;
    ReadEcoRecord(pConfig, &device);
    if (eco.wDeviceStatus == device.wDeviceStatus && !(eco.wDeviceStatus == 1 && nTrigger == ctNone))
        return;
    if (device.wMode == kEcoOff) {
        // The device prints without eco: each feature keeps the user's value where it
        // differs from the device's, else (unless locked) the previous state's.
        EcoPrintingBlock previous;
        ReadBlockRecord(pPrevious, ctEcoPrinting, &previous, sizeof previous);
        const unsigned int nDuplex = EcoWord(eco, kEcoDuplexMode);
        SetEcoWord(device, kEcoDuplexMode,
                   IsDuplexMode(nDuplex) && !IsFeatureLocked(ctDuplex) ? EcoWord(previous, kEcoDuplexMode) : nDuplex);
        for (const EcoWordField& field : kEcoWordFields) {
            const unsigned int nMine = EcoWord(eco, field.nOffset);
            const bool bKeep = nMine != EcoWord(device, field.nOffset) || IsFeatureLocked(field.id);
            SetEcoWord(device, field.nOffset, bKeep ? nMine : EcoWord(previous, field.nOffset));
        }
    } else if (pConfig->GetEnabledCapability(ctEcoPrinting) == nullptr &&
               pConfig->GetEnabledCapability(ctEcoOptions) != nullptr) {
        // Forced eco printing keeps the user's duplex and N-up or booklet layout.
        if (IsDuplexMode(EcoWord(eco, kEcoDuplexMode)))
            std::memcpy(device.duplex, eco.duplex, sizeof device.duplex);
        const unsigned int nType = EcoWord(eco, kEcoLayoutType);
        if (EcoWord(eco, kEcoNupCount) != 0 || nType == kLayoutBooklet) {
            SetEcoWord(device, kEcoLayoutType, nType);
            SetEcoWord(device, kEcoNupCount, EcoWord(eco, kEcoNupCount));
            if (nType == 0 || nType == kLayoutNup) {
                SetEcoWord(device, kEcoNupBorder, EcoWord(eco, kEcoNupBorder));
                SetEcoWord(device, kEcoNupLayout, EcoWord(eco, kEcoNupLayout));
            } else {
                for (size_t n = kEcoBookletFirst; n < kEcoBookletEnd; n += 2)
                    SetEcoWord(device, n, EcoWord(eco, n));
            }
        }
    }
    CopyText(device.password, kEcoPasswordChars, eco.password, kEcoPasswordMax);
    device.wMode = kEcoByDevice;
    SetEcoAndReset(pMgr, device);
}

void CDevMode::ValidateEcoPrintingOptions(CDmValidationMgr* pMgr, IDevMode* pContext)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig == nullptr || !IsEcoPrintingEnabled() || pConfig->GetEnabledCapability(ctEcoPrinting) != nullptr ||
        pConfig->GetEnabledCapability(ctEcoOptions) == nullptr)
        return;
    EcoPrintingBlock record;
    const bool bReported = ReadEcoRecord(pConfig, &record);

    // 1. The layout that the eco options ask for.
    LayoutOptionsBlock layout;
    if (pConfig->IsEcoOption(ctLayoutOptions) && !IsFeatureLocked(ctLayoutOptions) &&
        ReadBlockRecord(this, ctLayoutOptions, &layout, sizeof layout)) {
        const bool bNup = IsEcoOptionItemTrue(pConfig, L"Nup");
        const bool bBooklet = IsEcoOptionItemTrue(pConfig, L"Booklet");
        const WORD nType = layout.wType;
        bool bFix = false;
        if (bNup && bBooklet)
            bFix = nType != kLayoutNup && nType != kLayoutBooklet;
        else if (bNup)
            bFix = nType != kLayoutNup;
        else if (bBooklet)
            bFix = nType != kLayoutBooklet;
        if (bFix) {
            bool bHave = true;
            if (pContext != nullptr) {
                bHave = ReadBlockRecord(pContext, ctLayoutOptions, &layout, sizeof layout);
            } else if (bNup) {
                if (!bReported)
                    return;
                layout.wType = kLayoutNup;
                layout.wNupCount = static_cast<WORD>(EcoWord(record, kEcoNupCount));
            } else {
                layout.wType = kLayoutBooklet;
            }
            if (bHave && pMgr->SetAndReset(ctLayoutOptions, 0, sizeof layout, &layout, TRUE)) {
                pMgr->Touch(ctEcoPrinting, 0, 2, TRUE);
                pMgr->AddNotice(kNoticeEcoAdjusted);
            }
        }
    }

    // 2. The governed features at the device's eco values.
    if (!bReported)
        return;
    auto governs = [&](CapabilityType id) { return pConfig->IsEcoOption(id) && !IsFeatureLocked(id); };
    unsigned int nChanged = 0;
    if (governs(ctDuplex) && GetDuplexFeatureId() == ctDuplex && !IsDuplexOn(0))
        nChanged = pMgr->SetAndReset(ctDuplex, 0, sizeof record.duplex, record.duplex, TRUE);
    for (const EcoWordField& field : kEcoValueFields) {
        if (!governs(field.id))
            continue;
        const unsigned int nCurrent = BlockWord(this, field.id);
        const WORD nEco = static_cast<WORD>(EcoWord(record, field.nOffset));
        bool bSet = false;
        switch (field.id) {
        case ctQuality:
            bSet = nCurrent != nEco;
            break;
        case ctTonerSave:   // 2 saves toner in any case
            bSet = nCurrent != 2 && nCurrent != nEco;
            break;
        case ctColorMode:   // monochrome stays
            bSet = nCurrent != 0 && nCurrent != nEco;
            break;
        default:            // skipping blank pages stays
            bSet = nCurrent == 0 && nEco != 0;
            break;
        }
        if (bSet)
            nChanged |= pMgr->SetAndReset(field.id, 0, sizeof nEco, &nEco, TRUE);
    }
    if (nChanged) {
        pMgr->Touch(ctEcoPrinting, 0, 2, TRUE);
        pMgr->AddNotice(kNoticeEcoAdjusted);
    }
}

void CDevMode::ValidateEcoPrintingFinal(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    EcoPrintingBlock eco;
    if (pConfig == nullptr || pMgr->m_pPrevious == nullptr || !ReadBlockRecord(this, ctEcoPrinting, &eco, sizeof eco))
        return;
    EcoPrintingBlock device;
    ReadEcoRecord(pConfig, &device);
    const unsigned int nType = EcoWord(eco, kEcoLayoutType);

    if (eco.wMode == kEcoOn) {
        // On while some governed feature still prints the eco way.
        if (pConfig->IsEcoOption(ctDuplex) && IsDuplexMode(EcoWord(eco, kEcoDuplexMode)))
            return;
        if (pConfig->IsEcoOption(ctLayoutOptions) && (EcoWord(eco, kEcoNupCount) != 0 || nType == kLayoutBooklet))
            return;
        for (const EcoWordField& field : kEcoValueFields) {
            if (pConfig->IsEcoOption(field.id) && EcoWord(eco, field.nOffset) == EcoWord(device, field.nOffset))
                return;
        }
        SetEcoModeAndReset(pMgr, kEcoOff);
    } else if (eco.wMode == kEcoByDevice) {
        if (IsEcoOptionsInForce() || device.wMode == kEcoOff)
            return;
        // The user has set a governed feature otherwise than the device would.
        bool bOverridden = pConfig->IsEcoOption(ctDuplex) &&
                           std::memcmp(eco.duplex, device.duplex, sizeof eco.duplex) != 0;
        if (!bOverridden && pConfig->IsEcoOption(ctLayoutOptions)) {
            const unsigned int nDeviceType = EcoWord(device, kEcoLayoutType);
            bOverridden = nType != nDeviceType ||
                          (nType == kLayoutNup && EcoWord(eco, kEcoNupCount) != EcoWord(device, kEcoNupCount));
        }
        for (const EcoWordField& field : kEcoValueFields) {
            if (!bOverridden && pConfig->IsEcoOption(field.id))
                bOverridden = EcoWord(eco, field.nOffset) != EcoWord(device, field.nOffset);
        }
        if (bOverridden)
            SetEcoModeAndReset(pMgr, kEcoOn);
    }
}

// Copies

unsigned int CDevMode::GetMaxCopies(unsigned int* pMaxColor, unsigned int* pMaxGray)
{
    unsigned int nMaxColor = pMaxColor != nullptr ? *pMaxColor : 0;
    unsigned int nMaxGray = pMaxGray != nullptr ? *pMaxGray : 0;
    auto maxOf = [&](CapabilityType id, unsigned int* pMax) {
        const CCapability* pCapability = m_pConfigurator->GetCapability(GetCapabilityName(id).GetString());
        if (pCapability == nullptr)
            return;
        *pMax = static_cast<unsigned int>(pCapability->GetIntParam(CString(L"MAX")));
        if (*pMax == 0)
            *pMax = kDefaultMaxCopies;
    };
    maxOf(ctColorCopies, &nMaxColor);
    maxOf(ctGrayCopies, &nMaxGray);
    if (pMaxColor != nullptr)
        *pMaxColor = nMaxColor;
    if (pMaxGray != nullptr)
        *pMaxGray = nMaxGray;

    if (const CCapability* pCopies = m_pConfigurator->GetCapability(GetCapabilityName(ctCopies).GetString())) {
        const unsigned int nMax = static_cast<unsigned int>(pCopies->GetIntParam(CString(L"MAX")));
        if (nMax != 0)
            return nMax;
    }
    if (m_pConfigurator->GetEnabledCapability(ctColorCopies) == nullptr ||
        m_pConfigurator->GetEnabledCapability(ctGrayCopies) == nullptr)
        return kDefaultMaxCopies;
    // Two maxima near the 32-bit limit add up to the limit, not round it.
    return static_cast<unsigned int>(
        std::min<unsigned long long>(static_cast<unsigned long long>(nMaxColor) + nMaxGray, 0xFFFFFFFFu));
}

void CDevMode::ValidateCopies(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig == nullptr || pConfig->GetEnabledCapability(ctColorCopies) == nullptr ||
        pConfig->GetEnabledCapability(ctGrayCopies) == nullptr)
        return;
    CBlockCopy copiesBlock(this, ctCopies);
    if (!copiesBlock.Held())
        return;
    // Counted in 32 bits: a sum of two counts or a maximum never wraps a 16-bit word.
    const unsigned int nCopies = copiesBlock.Word(0);
    unsigned int nColor = BlockWord(this, ctColorCopies);
    unsigned int nGray = BlockWord(this, ctGrayCopies);
    bool bMoved = false;
    bool bExtra = false;

    // 1. The copies of a kind that cannot be had go to the other kind.
    CSimpleArrayEx<FeatureReason> reasons;
    if (IsUnusableFor(this, ctColorCopies, &reasons, FR_LOCKED)) {
        nGray += nColor;
        nColor = 0;
        bMoved = true;
    } else if (IsUnusableFor(this, ctGrayCopies, &reasons, FR_LOCKED)) {
        nColor += nGray;
        nGray = 0;
        bMoved = true;
    }

    // 2-4. The counts that add up to Copies within the maxima.
    const unsigned int nTotal = nColor + nGray;
    unsigned int nMaxColor = 0;
    unsigned int nMaxGray = 0;
    const unsigned int nMaxCopies = GetMaxCopies(&nMaxColor, &nMaxGray);
    if (nTotal == nCopies) {
        // Grey copies of a colour document become colour copies.
        if (nGray != 0 && nColor == 0 && IsColorMode() && !IsFeatureLocked(ctGrayCopies) &&
            !IsFeatureLocked(ctColorCopies)) {
            nColor = nCopies;
            nGray = 0;
        }
    } else if (nTrigger == ctColorCopies) {
        if (nTotal > nMaxCopies) {
            // The colour copies just set win, up to the maximum.
            if (nColor >= nMaxCopies) {
                nColor = nMaxCopies;
                nGray = 0;
            } else {
                nGray = nMaxCopies - nColor;
            }
        } else if (nColor == 0) {
            nColor = 1;
            reasons.Add(static_cast<FeatureReason>(1));
            bMoved = true;
        }
    } else if (nTrigger == ctGrayCopies) {
        if (nTotal > nMaxCopies) {
            if (nMaxCopies <= nGray) {
                nColor = 1;
                nGray = nMaxCopies > 0 ? nMaxCopies - 1 : 0;
                bExtra = true;
                bMoved = true;
            } else {
                nColor = nMaxCopies - nGray;
            }
        } else if (nTotal == 0) {
            nGray = 1;
            bExtra = true;
            bMoved = true;
        }
    } else if (nColor != 0) {
        nColor = nCopies;
        nGray = 0;
    } else {
        nGray = nCopies;
    }
    nGray = std::min(nGray, nMaxGray);
    nColor = std::min(nColor, nMaxColor);
    const WORD wColor = AtMost16(nColor);
    const WORD wGray = AtMost16(nGray);
    const BOOL bPropagate = bMoved ? TRUE : FALSE;

    // 5-7. Each count through the manager; a locked count makes the other go back.
    bool bGrayDone = false;
    bool bColorDone = false;
    if (IsFeatureLocked(ctGrayCopies)) {
        if (pMgr->Reset(ctColorCopies, 0, 2, bPropagate, FALSE) && bExtra)
            pMgr->Touch(ctGrayCopies, 0, 2, bPropagate);
    } else if (pMgr->SetAndReset(ctGrayCopies, 0, sizeof wGray, &wGray, bPropagate)) {
        bGrayDone = true;
        if (bExtra)
            pMgr->Touch(ctColorCopies, 0, 2, bPropagate);
    }
    if (IsFeatureLocked(ctColorCopies))
        pMgr->Reset(ctGrayCopies, 0, 2, bPropagate, FALSE);
    else
        bColorDone = pMgr->SetAndReset(ctColorCopies, 0, sizeof wColor, &wColor, bPropagate) != 0;
    if (bColorDone || bGrayDone)
        pMgr->MarkConflicts(reasons, bPropagate);

    // 8. Copies follows the counts; it is no reset of its own.
    const WORD wCopies = AtMost16(static_cast<unsigned int>(wColor) + wGray);
    copiesBlock.Read(this, ctCopies);
    if (copiesBlock.Held() && copiesBlock.Word(0) != wCopies) {
        BlockHolder block = NewBlock(copiesBlock.Size());
        if (block) {
            std::memcpy(block.get(), copiesBlock.Data(), copiesBlock.Size());
            StoreU16(block.get(), 0, wCopies);
            SetFeatureData(ctCopies, block.get(), copiesBlock.Size());
        }
    }
}
