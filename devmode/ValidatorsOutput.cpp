// The validators of memory, page sources, paper source, separator sheets, finishing,
// output bin, job storage, orientation, sorting, quality and adjustment levels. Each
// decides which of two features gives way: a feature the model locks keeps its value and
// the other side goes back to its previous state; one that is not locked goes back
// itself, or takes a value that a chooser finds, and the fields that caused the conflict
// are touched. Every change goes through the manager.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/FeatureBytes.h"
#include "devmode/ItemLookups.h"
#include "devmode/ValidatorSupport.h"
#include "devmode/ValidationMgr.h"
#include "model/Capability.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kWord = 2;

// Notices for the user interface.
constexpr unsigned int kNoticeJobStorage = 72;
constexpr unsigned int kNoticeManualFeed = 73;
constexpr unsigned int kNoticeSortPaper = 15;
constexpr unsigned int kNoticeSortFittedPaper = 16;
constexpr unsigned int kNoticeSortFinisher = 33;
constexpr unsigned int kNoticeQualityLayout = 3;
constexpr unsigned int kNoticeQualityPoster = 4;
constexpr unsigned int kNoticeQualityBooklet = 5;

// The password of a PrintHold block, and of the PrintHold block inside PrintMode.
constexpr int kPasswordOff = offsetof(PrintHoldBlock, szPassword);
constexpr int kPasswordSize = sizeof(PrintHoldBlock::szPassword);

// Layout types of the LayoutOptions block.
constexpr unsigned int kLayoutNup = 1;
constexpr unsigned int kLayoutPoster = 2;
constexpr unsigned int kLayoutBooklet = 3;

// The feed direction that a finishing position asks of the paper: the long edge first for
// position 2 on a landscape sheet and for the other positions on a portrait one.
CapabilityType FeedDirection(unsigned int nPosition, bool bPortrait)
{
    return (nPosition == 2) != bPortrait ? ctPaperSizeLEF : ctPaperSizeSEF;
}

// What of the paper, the cover and the pages rules a feature's value out, in the order
// that ResetPaperGroup and TouchPaperGroup take the flags.
struct PaperGroup
{
    BOOL bPaper;
    BOOL bScaled;   // where the paper lives (the paper part of Scaling); no conflict of its own
    BOOL bCoverSize;
    BOOL bPaperType;
    BOOL bCoverType;
    BOOL bFirstType;
    BOOL bLastType;

    bool Any() const { return bPaper || bCoverSize || bPaperType || bCoverType || bFirstType || bLastType; }
    unsigned int Reset(CDmValidationMgr* pMgr) const
    {
        return pMgr->ResetPaperGroup(bPaper, bScaled, bCoverSize, bPaperType, bCoverType, bFirstType, bLastType);
    }
    void Touch(CDmValidationMgr* pMgr) const
    {
        pMgr->TouchPaperGroup(bPaper, bScaled, bCoverSize, bPaperType, bCoverType, bFirstType, bLastType);
    }
};

// The paper group of the value nValue of feature id, the paper flag given (the finishing
// validators test both feed directions instead of the paper).
PaperGroup PaperGroupOf(CDevMode* p, CapabilityType id, WORD nValue, bool bPaper, BOOL bScaled)
{
    IConfigurator* pConfig = p->m_pConfigurator;
    auto restrictedByType = [&](unsigned int nType) {
        return pConfig->IsItemRestrictedById(id, nValue, ctPaperType, nType, nullptr);
    };
    PaperGroup group = {};
    group.bPaper = bPaper;
    group.bScaled = bScaled;
    WORD n = 0;
    group.bCoverSize = p->GetCoverPaperSize(&n) && p->IsPaperConstrained(id, nValue, n, ctPaperSize);
    group.bPaperType = restrictedByType(BlockWord(p, ctPaperType));
    group.bCoverType = p->GetCoverPaperType(&n) && restrictedByType(n);
    group.bFirstType = p->GetPageType(ctFirstPage, &n) && restrictedByType(n);
    group.bLastType = p->GetPageType(ctLastPage, &n) && restrictedByType(n);
    return group;
}

// A feature that rules the validated value out: the field that goes back when the
// validated feature is locked (from byte 0) and the field touched when it gives way.
struct Partner
{
    CapabilityType id;
    int nResetSize;
    int nTouchSize;
    bool bConflict;
};

// The tie-break of a value against its paper group and partners. Locked, the paper group
// and the partners go back, and the value's word is touched when any changed. Not locked,
// the value goes back, and the fields that caused it are touched.
void GiveWay(CDmValidationMgr* pMgr, CapabilityType id, bool bLocked, const PaperGroup& group,
             std::initializer_list<Partner> partners)
{
    if (bLocked) {
        unsigned int nChanged = group.Reset(pMgr);
        for (const Partner& partner : partners) {
            if (partner.bConflict)
                nChanged |= pMgr->Reset(partner.id, 0, partner.nResetSize, TRUE, FALSE);
        }
        if (nChanged)
            pMgr->Touch(id, 0, kWord, TRUE);
    } else if (pMgr->Reset(id, 0, kWord, TRUE, FALSE)) {
        group.Touch(pMgr);
        for (const Partner& partner : partners) {
            if (partner.bConflict)
                pMgr->Touch(partner.id, 0, partner.nTouchSize, TRUE);
        }
    }
}

// A finishing value (stapler or hole punch) with its position, and whether the paper rules
// the value out when the long or the short edge is fed first.
struct Finishing
{
    WORD nValue;
    WORD nPosition;
    bool bLongEdge;
    bool bShortEdge;

    // The paper rules the value out for the feed direction that the position asks.
    bool RuledOutAt(unsigned int nPos, bool bPortrait) const
    {
        return FeedDirection(nPos, bPortrait) == ctPaperSizeLEF ? bLongEdge : bShortEdge;
    }
};

// The finishing block as it is now; the feed directions are asked again only for a value
// other than that of pEarlier (a value that has just gone back).
Finishing ReadFinishing(CDevMode* p, CapabilityType id, WORD nPaper, const Finishing* pEarlier = nullptr)
{
    WORD block[2];
    ReadBlockRecord(p, id, block, sizeof block);
    Finishing f = { block[0], block[1], false, false };
    if (pEarlier != nullptr && pEarlier->nValue == f.nValue) {
        f.bLongEdge = pEarlier->bLongEdge;
        f.bShortEdge = pEarlier->bShortEdge;
    } else if (f.nValue != 0) {
        f.bLongEdge = p->IsPaperConstrained(id, f.nValue, nPaper, ctPaperSizeLEF) != FALSE;
        f.bShortEdge = p->IsPaperConstrained(id, f.nValue, nPaper, ctPaperSizeSEF) != FALSE;
    }
    return f;
}

// Why a paper source does not suit: the paper, the paper type, an installed tray, the
// manual-feed state of the multi-purpose tray.
struct SourceConflicts
{
    bool bPaper;
    bool bType;
    bool bTray;
    bool bManual;

    bool Any() const { return bPaper || bType || bTray || bManual; }
};

SourceConflicts SourceConflictsOf(CDevMode* p, WORD nSource, WORD nPaper, const WORD* pPaperType,
                                  const WORD* pTrays, WORD nManualFeed)
{
    IConfigurator* pConfig = p->m_pConfigurator;
    SourceConflicts c;
    c.bPaper = p->IsPaperConstrained(ctPaperSource, nSource, nPaper, ctPaperSize) != FALSE;
    c.bType = pPaperType != nullptr &&
              pConfig->IsItemRestrictedById(ctPaperSource, nSource, ctPaperType, *pPaperType, nullptr);
    c.bTray = IsSourceRestrictedByTrays(pConfig, nSource, pTrays);
    c.bManual = pConfig->IsItemRestrictedById(ctPaperSource, nSource, ctOptionalMPManual, nManualFeed, nullptr);
    return c;
}

// The manual-feed state as the source queries carry it.
WORD ManualFeedState(IConfigurator* pConfig)
{
    return static_cast<WORD>(pConfig->GetMPManualState());
}

// The single reason of an unusable feature leaves it to another rule: 77 or above
// (emulation, read-only object, eco printing), and the codes given.
bool LeftAlone(const CSimpleArrayEx<FeatureReason>& reasons, unsigned int nAlso)
{
    if (reasons.GetSize() != 1)
        return false;
    const unsigned int nReason = reasons[0];
    return nReason >= FR_EMULATION || (nAlso != 0 && nReason == nAlso);
}

} // namespace

void CDevMode::ValidatePrinterMemory(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    BYTE memory[kAvailableMemoryBlock];
    if (pConfig == nullptr || !ReadBlockRecord(this, ctAvailableMemory, memory, sizeof memory))
        return;
    unsigned int nAvailable = LoadU32(memory, 0);
    const unsigned int nInstalled = LoadU32(memory, 4);
    const bool bAbove = nAvailable > nInstalled;
    if (IsFeatureLocked(ctAvailableMemory)) {
        // The memory just chosen is less than the locked amount needs.
        if (bAbove && pMgr->Reset(ctPrinterMemory, 0, kWord, TRUE, FALSE))
            pMgr->Touch(ctAvailableMemory, 0, 4, TRUE);
        return;
    }
    // The available memory follows the installed memory, or the amount that the model
    // gives the memory item.
    nAvailable = nInstalled;
    const CCapabilityItem* pItem =
        pConfig->FindItemById(ctPrinterMemory, L"VALUE=%u", static_cast<unsigned int>(BlockWord(this, ctPrinterMemory)));
    if (const CParameter* pAmount = pItem != nullptr ? pItem->FindParam(CString(L"AVAILABLEMEMORY")) : nullptr)
        nAvailable = static_cast<unsigned int>(pAmount->GetIntValue());
    BYTE value[4];
    StoreU32(value, 0, nAvailable);
    if (pMgr->SetAndReset(ctAvailableMemory, 0, 4, value, bAbove ? TRUE : FALSE) && bAbove)
        pMgr->Touch(ctPrinterMemory, 0, kWord, TRUE);
}

void CDevMode::ValidatePageSettings(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    for (CapabilityType page : { ctFirstPage, ctLastPage }) {
        const WORD nSource = BlockWord(this, page);
        const bool bLocked = IsFeatureLocked(page) != 0;
        // A page without a source of its own has no paper type of its own either.
        if (nSource == 0 && !bLocked && pMgr->Reset(page, 2, kWord, TRUE, FALSE))
            pMgr->Touch(page, 0, kWord, TRUE);

        // The page's own paper type against the paper.
        WORD nPaper = 0;
        const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
        WORD nType = 0;
        const BOOL bPage = GetPageType(page, &nType);
        if (bPage && IsPaperConstrained(ctPaperType, nType, nPaper, ctPaperSize)) {
            if (bLocked) {
                if (pMgr->ResetPaper(bScaled))
                    pMgr->Touch(page, 2, kWord, TRUE);
            } else if (ChoosePaperType(&nType, nPaper, BlockWord(pMgr->m_pPrevious, page, kWord)) &&
                       pMgr->SetAndReset(page, 2, kWord, &nType, TRUE)) {
                pMgr->TouchPaper(bScaled);
            }
        }

        // The page's source against the paper, the document's paper type, the trays and
        // the manual feed.
        SourceQuery q = {};
        q.wPaper = nPaper;
        q.wPaperType = BlockWord(this, ctPaperType);
        q.wManualFeed = ManualFeedState(pConfig);
        ReadBlockRecord(this, ctOptionalTray, q.awTrays, sizeof q.awTrays);
        const SourceConflicts c = SourceConflictsOf(this, nSource, nPaper, &q.wPaperType, q.awTrays, q.wManualFeed);
        if (!c.Any())
            continue;
        if (bLocked) {
            unsigned int nChanged = c.bPaper ? pMgr->ResetPaper(bScaled) : 0;
            if (c.bType && !bPage)
                nChanged |= pMgr->Reset(ctPaperType, 0, kWord, TRUE, FALSE);
            if (c.bTray)
                nChanged |= pMgr->Reset(ctOptionalTray, 0, kOptionalTrayBlock, TRUE, FALSE);
            if (nChanged)
                pMgr->Touch(page, 0, kWord, TRUE);
            continue;
        }
        // A source that no item allows: the page uses the document's source.
        WORD nChosen = nSource;
        if (!ChooseSource(&nChosen, &q, BlockWord(pMgr->m_pPrevious, page)))
            nChosen = 0;
        if (!pMgr->SetAndReset(page, 0, kWord, &nChosen, TRUE))
            continue;
        if (c.bPaper)
            pMgr->TouchPaper(bScaled);
        if (c.bType)
            pMgr->TouchPageType(page, bPage);
        if (c.bTray)
            pMgr->Touch(ctOptionalTray, 0, kOptionalTrayBlock, TRUE);
        if (c.bManual)
            pMgr->AddNotice(kNoticeManualFeed);
    }
}

void CDevMode::ValidatePaperSource(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    SourceQuery q = {};
    const BOOL bScaled = GetScalingPaper(&q.wPaper) ? TRUE : FALSE;
    q.wPaperType = BlockWord(this, ctPaperType);
    q.wManualFeed = ManualFeedState(pConfig);
    ReadBlockRecord(this, ctOptionalTray, q.awTrays, sizeof q.awTrays);
    WORD nSource = BlockWord(this, ctPaperSource);
    const SourceConflicts c = SourceConflictsOf(this, nSource, q.wPaper, &q.wPaperType, q.awTrays, q.wManualFeed);
    // Sorting takes its sheets from the automatic source only.
    const bool bSort = nSource != GetAutoSource() && BlockWord(this, ctSortOptions) != 0;
    if (bSort)
        q.bAutoOnly = 1;
    if (!c.Any() && !bSort)
        return;
    if (IsFeatureLocked(ctPaperSource)) {
        unsigned int nChanged = c.bPaper ? pMgr->ResetPaper(bScaled) : 0;
        if (c.bType)
            nChanged |= pMgr->Reset(ctPaperType, 0, kWord, TRUE, FALSE);
        if (c.bTray)
            nChanged |= pMgr->Reset(ctOptionalTray, 0, kOptionalTrayBlock, TRUE, FALSE);
        if (bSort)
            nChanged |= pMgr->Reset(ctSortOptions, 0, kWord, TRUE, FALSE);
        if (nChanged)
            pMgr->Touch(ctPaperSource, 0, kWord, TRUE);
        return;
    }
    if (!ChooseSource(&nSource, &q, BlockWord(pMgr->m_pPrevious, ctPaperSource)) ||
        !pMgr->SetAndReset(ctPaperSource, 0, kWord, &nSource, TRUE))
        return;
    if (c.bPaper)
        pMgr->TouchPaper(bScaled);
    if (c.bType)
        pMgr->Touch(ctPaperType, 0, kWord, TRUE);
    if (c.bTray)
        pMgr->Touch(ctOptionalTray, 0, kOptionalTrayBlock, TRUE);
    if (c.bManual)
        pMgr->AddNotice(kNoticeManualFeed);
    if (bSort)
        pMgr->Touch(ctSortOptions, 0, kWord, TRUE);
}

void CDevMode::ValidateTransparencySeparator(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    WORD nSource = 0;
    if (pConfig == nullptr || !GetSeparatorSource(&nSource) || nSource == 0)
        return;
    TraySourceQuery q = {};
    const BOOL bScaled = GetScalingPaper(&q.wPaper) ? TRUE : FALSE;
    q.wManualFeed = ManualFeedState(pConfig);
    ReadBlockRecord(this, ctOptionalTray, q.awTrays, sizeof q.awTrays);
    const SourceConflicts c = SourceConflictsOf(this, nSource, q.wPaper, nullptr, q.awTrays, q.wManualFeed);
    // The separator sheets come from a tray of their own, never the automatic source.
    const bool bAuto = nSource == GetAutoSource();
    if (!c.Any() && !bAuto)
        return;
    if (IsFeatureLocked(ctTransparencySeparator)) {
        unsigned int nChanged = c.bPaper ? pMgr->ResetPaper(bScaled) : 0;
        if (c.bTray)
            nChanged |= pMgr->Reset(ctOptionalTray, 0, kOptionalTrayBlock, TRUE, FALSE);
        if (nChanged)
            pMgr->Touch(ctTransparencySeparator, 2, kWord, TRUE);
        return;
    }
    WORD nChosen = BlockWord(this, ctTransparencySeparator, kWord);
    if (!ChooseSourceNotAuto(&nChosen, &q, nChosen) ||
        !pMgr->SetAndReset(ctTransparencySeparator, 2, kWord, &nChosen, TRUE))
        return;
    if (bAuto)
        pMgr->Touch(ctTransparencySeparator, 0, kWord, TRUE);
    if (c.bPaper)
        pMgr->TouchPaper(bScaled);
    if (c.bTray)
        pMgr->Touch(ctOptionalTray, 0, kOptionalTrayBlock, TRUE);
    if (c.bManual)
        pMgr->AddNotice(kNoticeManualFeed);
}

void CDevMode::ValidateStapler(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const Finishing stapler = ReadFinishing(this, ctStapler, nPaper);
    if (stapler.nValue == 0)
        return;
    // A value ruled out for one feed direction only is a matter of the position.
    const PaperGroup group =
        PaperGroupOf(this, ctStapler, stapler.nValue, stapler.bLongEdge && stapler.bShortEdge, bScaled);
    const bool bFinisher =
        pConfig->IsItemRestrictedById(ctStapler, stapler.nValue, ctFinisher, BlockWord(this, ctFinisher), nullptr);
    const bool bLocked = IsFeatureLocked(ctStapler) != 0;
    if (group.Any() || bFinisher)
        GiveWay(pMgr, ctStapler, bLocked, group, { { ctFinisher, kWord, kWord, bFinisher } });
    if (bLocked)
        return;

    // The position: its feed direction must suit the paper, and the stapler allow it.
    // The stapler value may just have gone back: the position suits the value it now has.
    const Finishing now = ReadFinishing(this, ctStapler, nPaper, &stapler);
    if (now.nValue == 0)
        return;
    const bool bPortrait = GetSheetOrientation() == 1;
    const bool bDirection = now.RuledOutAt(now.nPosition, bPortrait);
    const bool bPosition =
        pConfig->IsItemRestrictedById(ctStaplePosition, now.nPosition, ctStapler, now.nValue, nullptr);
    if (!bDirection && !bPosition)
        return;
    const StapleQuery q = { now.nValue, nPaper, static_cast<WORD>(bPortrait ? 1 : 2) };
    WORD nPosition = now.nPosition;
    // No position will do: the stapler value goes back.
    const unsigned int nChanged = ChooseStaplePosition(&nPosition, &q)
                                      ? pMgr->SetAndReset(ctStapler, 2, kWord, &nPosition, TRUE)
                                      : pMgr->Reset(ctStapler, 0, kWord, TRUE, FALSE);
    if (!nChanged)
        return;
    if (bDirection)
        pMgr->TouchPaper(bScaled);
    if (bPosition)
        pMgr->Touch(ctStapler, 0, kWord, TRUE);
}

void CDevMode::ValidateOffset(CDmValidationMgr* pMgr)
{
    const WORD nOffset = BlockWord(this, ctOffset);
    if (m_pConfigurator == nullptr || nOffset == 0)
        return;
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const PaperGroup group = PaperGroupOf(
        this, ctOffset, nOffset, IsPaperConstrained(ctOffset, nOffset, nPaper, ctPaperSize) != FALSE, bScaled);
    if (group.Any())
        GiveWay(pMgr, ctOffset, IsFeatureLocked(ctOffset) != 0, group, {});
}

void CDevMode::ValidateOutputBin(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    WORD nBin = BlockWord(this, ctOutputBin);
    OutputBinQuery q = {};
    q.wOptionalOutputBin = BlockWord(this, ctOptionalOutputBin);
    q.wOptionalInnerOutputBin = BlockWord(this, ctOptionalInnerOutputBin);
    q.wMailBox = BlockWord(this, ctMailBox);
    q.wFinisher = BlockWord(this, ctFinisher);
    q.wLayoutType = BlockWord(this, ctLayoutOptions);
    q.wBookletFinishing = BlockWord(this, ctBookletFinishing);
    q.wPaperType = BlockWord(this, ctPaperType);
    q.wDuplex = BlockWord(this, ctDuplex);   // Duplex whatever the duplex feature is
    q.wPaperSource = BlockWord(this, ctPaperSource);
    q.wHolePunching = BlockWord(this, ctHolePunching);
    q.wStapler = BlockWord(this, ctStapler);
    const BOOL bFit = GetScalingPaper(&q.wPaper) ? TRUE : FALSE;
    const BOOL bPercent = IsScaled() ? TRUE : FALSE;
    q.bScaled = bPercent;
    q.bFitToOtherPaper = bFit;

    auto restricted = [&](CapabilityType other, unsigned int nValue) {
        return pConfig->IsItemRestrictedById(ctOutputBin, nBin, other, nValue, nullptr);
    };
    // The features that rule the bin out, in the order they give way or are touched.
    const Partner partners[] = {
        { ctOptionalOutputBin, kWord, kWord, restricted(ctOptionalOutputBin, q.wOptionalOutputBin) },
        { ctOptionalInnerOutputBin, kWord, kWord, restricted(ctOptionalInnerOutputBin, q.wOptionalInnerOutputBin) },
        { ctFinisher, kWord, kWord, restricted(ctFinisher, q.wFinisher) },
        { ctMailBox, kWord, kWord, restricted(ctMailBox, q.wMailBox) },
        { ctBookletFinishing, kWord, kWord,
          q.wLayoutType == kLayoutBooklet && restricted(ctBookletFinishing, q.wBookletFinishing) },
        { ctDuplex, kTwoWordBlock, kWord, restricted(ctDuplex, q.wDuplex) },
        { ctPaperSource, kWord, kWord, restricted(ctPaperSource, q.wPaperSource) },
        { ctStapler, kTwoWordBlock, kWord, restricted(ctStapler, q.wStapler) },
        { ctHolePunching, kTwoWordBlock, kWord, restricted(ctHolePunching, q.wHolePunching) },
    };
    const bool bPercentConflict = bPercent && restricted(ctScaling, 1);
    const bool bFitConflict = bFit && restricted(ctScaling, 0);
    const bool bLayoutConflict = restricted(ctLayoutOptions, q.wLayoutType);
    const PaperGroup group =
        PaperGroupOf(this, ctOutputBin, nBin, IsPaperConstrained(ctOutputBin, nBin, q.wPaper, ctPaperSize) != FALSE,
                     bFit);
    bool bAny = group.Any() || bPercentConflict || bFitConflict || bLayoutConflict;
    for (const Partner& partner : partners)
        bAny = bAny || partner.bConflict;
    if (!bAny)
        return;
    // Of scaling and layout, one field answers for the bin: the percentage, the fitted
    // paper, or the layout type.
    const ValidationField scaling = bPercentConflict ? ValidationField{ ctScaling, 2, kWord }
                                    : bFitConflict   ? ValidationField{ ctScaling, 0, kWord }
                                    : bLayoutConflict ? ValidationField{ ctLayoutOptions, 0, kWord }
                                                      : ValidationField{ ctNone, 0, 0 };

    if (IsFeatureLocked(ctOutputBin)) {
        unsigned int nChanged = group.Reset(pMgr);
        for (const Partner& partner : partners) {
            if (partner.bConflict)
                nChanged |= pMgr->Reset(partner.id, 0, partner.nResetSize, TRUE, FALSE);
        }
        if (scaling.id != ctNone)
            nChanged |= pMgr->Reset(scaling.id, scaling.nOff, scaling.nSize, TRUE, FALSE);
        if (nChanged)
            pMgr->Touch(ctOutputBin, 0, kWord, TRUE);
        return;
    }
    // The cover and page types that do not apply are not asked.
    if (!GetCoverPaperSize(&q.wCoverPaper))
        q.wCoverPaper = 0xFFFF;
    if (!GetCoverPaperType(&q.wCoverPaperType))
        q.wCoverPaperType = 0xFFFF;
    if (!GetPageType(ctFirstPage, &q.wFirstPageType))
        q.wFirstPageType = 0xFFFF;
    if (!GetPageType(ctLastPage, &q.wLastPageType))
        q.wLastPageType = 0xFFFF;
    if (!ChooseOutputBin(&nBin, &q, BlockWord(pMgr->m_pPrevious, ctOutputBin)) ||
        !pMgr->SetAndReset(ctOutputBin, 0, kWord, &nBin, TRUE))
        return;
    for (const Partner& partner : partners) {
        if (partner.bConflict)
            pMgr->Touch(partner.id, 0, partner.nTouchSize, TRUE);
    }
    if (scaling.id != ctNone)
        pMgr->Touch(scaling.id, scaling.nOff, scaling.nSize, TRUE);
    group.Touch(pMgr);
}

void CDevMode::ValidateHolePunching(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const Finishing punch = ReadFinishing(this, ctHolePunching, nPaper);
    if (punch.nValue == 0)
        return;
    const PaperGroup group =
        PaperGroupOf(this, ctHolePunching, punch.nValue, punch.bLongEdge && punch.bShortEdge, bScaled);
    const bool bOption = pConfig->IsItemRestrictedById(ctHolePunching, punch.nValue, ctOptionalHolePunch,
                                                       BlockWord(this, ctOptionalHolePunch), nullptr);
    // Punch value 3 with stapler value 2: the staple may not sit on the punched edge.
    bool bStaple = false;
    WORD stapler[2];
    ReadBlockRecord(this, ctStapler, stapler, sizeof stapler);
    if (punch.nValue == 3 && stapler[0] == 2)
        bStaple = GetSheetOrientation() != 1 ? stapler[1] == 0 || stapler[1] == 1 : stapler[1] == 2;
    const bool bLocked = IsFeatureLocked(ctHolePunching) != 0;
    if (group.Any() || bOption || bStaple) {
        GiveWay(pMgr, ctHolePunching, bLocked, group,
                { { ctOptionalHolePunch, kWord, kWord, bOption }, { ctStapler, kWord, kTwoWordBlock, bStaple } });
    }
    if (bLocked)
        return;

    // The position: the first one, in the model's order, whose feed direction the paper
    // allows; the punch value itself goes back when there is none. The value may just
    // have gone back: the position suits the value it now has.
    const Finishing now = ReadFinishing(this, ctHolePunching, nPaper, &punch);
    const bool bPortrait = GetSheetOrientation() == 1;
    if (now.nValue == 0 || !now.RuledOutAt(now.nPosition, bPortrait))
        return;
    WORD nPosition = now.nPosition;
    const bool bFound = ChooseItemValue(pConfig, ctHolePunchingPosition, &nPosition, nullptr, [&](unsigned short p) {
        return !IsPaperConstrained(ctHolePunching, now.nValue, nPaper, FeedDirection(p, bPortrait));
    });
    const unsigned int nChanged = bFound ? pMgr->SetAndReset(ctHolePunching, 2, kWord, &nPosition, TRUE)
                                         : pMgr->Reset(ctHolePunching, 0, kWord, TRUE, FALSE);
    if (nChanged)
        pMgr->TouchPaper(bScaled);
}

void CDevMode::ValidateJobStorage(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    // The memory options, in the order of the storage rule's flags.
    static const CapabilityType kOptions[4] = { ctOptionalHDD, ctPrinterMemory, ctRAMDisk, ctInternalUSBMemory };
    for (CapabilityType id : { ctPrintHold, ctPrintMode }) {
        if (pConfig->GetEnabledCapability(id) == nullptr)
            continue;
        // Words 0 and 1: the job-storage mode and its flag. The password (bytes 176-217)
        // moves only by a reset and is never read here.
        WORD job[2];
        ReadBlockRecord(this, id, job, sizeof job);
        const WORD nMode = job[0];

        // What the device's secure release asks of the mode.
        bool bReset = false;    // the flag goes back
        bool bAdjust = false;   // another mode
        bool bSame = false;     // the password goes back
        CSimpleArrayEx<__int64> modes;
        CSimpleArrayEx<__int64> states;
        if (modes.Add(nMode)) {
            switch (pConfig->IsSecureReleaseMode(&modes, &states)) {
            case 8:
                bReset = nMode == 0;
                bAdjust = nMode != 0 && nMode != 6;
                break;
            case 16:
                bReset = nMode == 4;
                break;
            case 2:
                // Decided by the state of the mode; an empty list decides nothing.
                if (states.GetSize() > 0) {
                    const __int64 nState = states[0];
                    bAdjust = nState == 2 || (nState == 4 && nMode == 6);
                    bSame = nState == 4 && nMode == 4;
                }
                break;
            default:
                break;
            }
        }
        if (bAdjust && PickAllowedPrintHoldValue(id, &job[0], nMode)) {
            job[1] = 0;
            if (!pMgr->SetPrevious(id, 0, sizeof job, job))
                return;
        }
        BOOL constrained[4] = {};
        const BOOL bRuledOut =
            IsRuledOutByStorage(id, job[0], BlockWord(this, ctOptionalHDD), BlockWord(this, ctPrinterMemory),
                                BlockWord(this, ctRAMDisk), BlockWord(this, ctInternalUSBMemory), constrained);
        if (bRuledOut || bAdjust) {
            if (pMgr->Reset(id, 0, sizeof job, TRUE, FALSE)) {
                for (int i = 0; i < 4; ++i) {
                    if (constrained[i])
                        pMgr->Touch(kOptions[i], 0, kWord, TRUE);
                }
                if (bAdjust)
                    pMgr->AddNotice(kNoticeJobStorage);
            }
        } else if (bReset && pMgr->Reset(id, 2, kWord, TRUE, FALSE)) {
            pMgr->AddNotice(kNoticeJobStorage);
        }
        if (bSame)
            pMgr->Reset(id, kPasswordOff, kPasswordSize, TRUE, FALSE);
    }
}

void CDevMode::ValidateOrientation(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    const WORD nPaper = BlockWord(this, ctPaperSize);
    WORD orientation[2];   // the orientation (1 portrait, 2 landscape) and the rotation
    ReadBlockRecord(this, ctOrientation, orientation, sizeof orientation);
    const bool bLocked = IsFeatureLocked(ctOrientation) != 0;
    if (IsPaperConstrained(ctOrientation, orientation[1], nPaper, ctPaperSize)) {
        if (bLocked) {
            // The paper goes back whole: its word alone would keep another paper's size
            // and form name.
            if (pMgr->Reset(ctPaperSize, 0, sizeof(PaperBlock), TRUE, FALSE))
                pMgr->Touch(ctOrientation, 2, kWord, TRUE);
        } else if (pMgr->Reset(ctOrientation, 2, kWord, TRUE, FALSE)) {
            pMgr->Touch(ctPaperSize, 0, kWord, TRUE);
        }
    }
    // A model that turns landscape pages by 180 degrees has no portrait page turned so.
    const CCapability* pCapability = pConfig->GetEnabledCapability(ctOrientation);
    if (bLocked || pCapability == nullptr || orientation[0] != 1 || orientation[1] != 180)
        return;
    const CParameter* pRotate = pCapability->FindParam(CString(L"LSROTATE"));
    if (pRotate != nullptr && pRotate->IsTrue() && pMgr->Reset(ctOrientation, 2, kWord, TRUE, FALSE))
        pMgr->Touch(ctOrientation, 0, kWord, TRUE);
}

void CDevMode::ValidateSortOptions(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    const WORD nSort = BlockWord(this, ctSortOptions);
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const bool bPaper = IsPaperConstrained(ctSortOptions, nSort, nPaper, ctPaperSize) != FALSE;
    const bool bFinisher =
        pConfig->IsItemRestrictedById(ctSortOptions, nSort, ctFinisher, BlockWord(this, ctFinisher), nullptr);
    if (!bPaper && !bFinisher)
        return;
    if (IsFeatureLocked(ctSortOptions)) {
        const unsigned int nPaperChanged = bPaper ? pMgr->ResetPaper(bScaled) : 0;
        // A finisher that does not go back leaves the sorting unmarked.
        if (bFinisher) {
            if (!pMgr->Reset(ctFinisher, 0, kWord, TRUE, FALSE))
                return;
        } else if (!nPaperChanged) {
            return;
        }
        pMgr->Touch(ctSortOptions, 0, kWord, TRUE);
        return;
    }
    if (!pMgr->Reset(ctSortOptions, 0, kWord, TRUE, FALSE))
        return;
    // The notices only when the caller has just set the sorting.
    const bool bNotify = nTrigger == ctSortOptions;
    if (bPaper) {
        pMgr->TouchPaper(bScaled);
        if (bNotify)
            pMgr->AddNotice(bScaled ? kNoticeSortFittedPaper : kNoticeSortPaper);
    }
    if (bFinisher) {
        pMgr->Touch(ctFinisher, 0, kWord, TRUE);
        if (bNotify)
            pMgr->AddNotice(kNoticeSortFinisher);
    }
}

void CDevMode::ValidateLayoutOrientation(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    // A booklet needs the duplex: while that cannot be had, the layout goes back (unless
    // only the emulation, a read-only object, eco printing or the booklet itself is in
    // the way).
    const CapabilityType duplex = GetDuplexFeatureId();
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(duplex) != nullptr && GetFeatureState(duplex, &reasons) != 1 &&
        !LeftAlone(reasons, 5) && IsBookletLayout() && !IsFeatureLocked(ctLayoutOptions) &&
        pMgr->Reset(ctLayoutOptions, 0, kWord, TRUE, FALSE))
        pMgr->MarkConflicts(reasons, TRUE);

    // Two pages on a sheet are laid out along the sheet's long edge.
    LayoutOptionsBlock layout;
    ReadBlockRecord(this, ctLayoutOptions, &layout, sizeof layout);
    const WORD nOrientation = BlockWord(this, ctOrientation);
    const unsigned int nLayout = nOrientation == 2 ? 4 : 2;
    if (layout.wType != kLayoutNup || layout.wNupCount != 1 || layout.wNupLayout == 0 || layout.wNupLayout == nLayout)
        return;
    const int nLayoutOff = offsetof(LayoutOptionsBlock, wNupLayout);
    if (IsFeatureLocked(ctLayoutOptions)) {
        if (pMgr->Reset(ctOrientation, 0, kWord, TRUE, FALSE))
            pMgr->Touch(ctLayoutOptions, nLayoutOff, kWord, TRUE);
    } else if (pMgr->Reset(ctLayoutOptions, nLayoutOff, kWord, TRUE, FALSE)) {
        pMgr->Touch(ctOrientation, 0, kWord, TRUE);
    }
}

void CDevMode::ValidateQuality(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return;
    // Glossy printing that cannot be had goes back.
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(ctGlossyPrinting) != nullptr && GetFeatureState(ctGlossyPrinting, &reasons) != 1 &&
        !LeftAlone(reasons, 0) && pMgr->Reset(ctQuality, 2, kWord, TRUE, FALSE))
        pMgr->MarkConflicts(reasons, TRUE);

    // The quality against the layout.
    const WORD nLayout = BlockWord(this, ctLayoutOptions);
    const WORD nQuality = BlockWord(this, ctQuality);
    auto restricted = [&](unsigned int nValue) {
        return pConfig->IsItemRestrictedById(ctQuality, nValue, ctLayoutOptions, nLayout, nullptr);
    };
    if (!restricted(nQuality))
        return;
    if (IsFeatureLocked(ctQuality)) {
        if (pMgr->Reset(ctLayoutOptions, 0, kWord, TRUE, FALSE))
            pMgr->Touch(ctQuality, 0, kWord, TRUE);
        return;
    }
    WORD nChosen = nQuality;
    if (!ChooseItemValue(pConfig, ctQuality, &nChosen, nullptr, [&](unsigned short q) { return !restricted(q); }) ||
        !pMgr->SetAndReset(ctQuality, 0, kWord, &nChosen, TRUE))
        return;
    pMgr->Touch(ctLayoutOptions, 0, kWord, TRUE);
    if (nTrigger == ctQuality) {
        pMgr->AddNotice(nLayout == kLayoutBooklet  ? kNoticeQualityBooklet
                        : nLayout == kLayoutPoster ? kNoticeQualityPoster
                                                   : kNoticeQualityLayout);
    }
}

void CDevMode::ValidateAdjustmentLevels(CDmValidationMgr* pMgr)
{
    if (m_pConfigurator == nullptr)
        return;
    // The driver's toner saving sets the first level itself.
    if (BlockWord(this, ctDriverTonerSave) != 0 && pMgr->Reset(ctAdjustmentLevels, 0, kWord, TRUE, FALSE))
        pMgr->Touch(ctDriverTonerSave, 0, kWord, TRUE);
    // In monochrome the colour levels stay as they were.
    if (IsColorMode())
        return;
    unsigned int nChanged = 0;
    for (int nOff = 4; nOff <= 10; nOff += kWord)
        nChanged |= pMgr->Reset(ctAdjustmentLevels, nOff, kWord, TRUE, FALSE);
    if (nChanged)
        pMgr->Touch(ctColorMode, 0, kWord, TRUE);
}
