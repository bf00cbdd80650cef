// The validators of paper, trays, cover page and special pages.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/ItemLookups.h"
#include "devmode/ValidationMgr.h"
#include "devmode/ValidatorSupport.h"
#include "model/Capability.h"

#include <cstddef>
#include <cstring>

namespace {

// Byte offsets into the blocks. Reset, SetAndReset and Touch take an offset and a size, so a rule
// can move or report one field and leave the rest of the block alone.
constexpr size_t kCoverOption = offsetof(CoverPageBlock, wOption);
constexpr size_t kCoverPaperType = offsetof(CoverPageBlock, wPaperType);
constexpr size_t kCoverPaperSource = offsetof(CoverPageBlock, wPaperSource);
constexpr size_t kCoverPaper = offsetof(CoverPageBlock, paper);
constexpr size_t kScalingReserved6 = offsetof(ScalingBlock, wReserved6);

constexpr unsigned int kNoticeBookletCover = 5;
constexpr unsigned int kNoticeSpecialPagesDuplex = 66;
constexpr unsigned int kNoticeManualFeed = 73;
// The two reason numbers serve twice: TakeReason looks for them in a list of reasons, and the rule
// of the special pages passes the same numbers to AddNotice.
constexpr unsigned int kReasonPaperType = 18;
constexpr unsigned int kReasonPaperSource = 22;

constexpr WORD kLayoutBooklet = 3;
// Written to a field of a tray entry to clear it. ValidateScalingTray also takes it as the tray
// and type to look for when the page is not scaled.
constexpr WORD kClearedEntryField = 0xFFFF;

// Which of the four tests rule a paper source out for the paper and type of the query.
struct SourceConflicts
{
    bool bPaper;    // c1: the paper
    bool bType;     // c2: the paper type
    bool bTrays;    // c3: an installed tray's value
    bool bManual;   // c4: the manual-feed state

    // Tells whether another source is needed at all. The four results stay apart because each
    // leads to a different setting to touch, put back or give notice of.
    bool Any() const { return bPaper || bType || bTrays || bManual; }
};

// Runs all four tests instead of stopping at the first hit, since the callers act on each flag.
// The result describes the source passed in, so it must be taken before ChooseSource replaces that
// source.
SourceConflicts TestSource(CDevMode* p, IConfigurator* pConfig, WORD nSource, const SourceQuery& query)
{
    SourceConflicts c;
    c.bPaper = p->IsPaperConstrained(ctPaperSource, nSource, query.wPaper, ctPaperSize) != FALSE;
    c.bType = pConfig->IsItemRestrictedById(ctPaperSource, nSource, ctPaperType, query.wPaperType, nullptr);
    c.bTrays = IsSourceRestrictedByTrays(pConfig, nSource, query.awTrays);
    c.bManual = pConfig->IsItemRestrictedById(ctPaperSource, nSource, ctOptionalMPManual, query.wManualFeed, nullptr);
    return c;
}

// The query of a source for the paper and type, with the manual-feed state and this
// object's installed trays.
SourceQuery MakeSourceQuery(IDevMode* p, IConfigurator* pConfig, WORD nPaper, WORD nPaperType)
{
    SourceQuery query;
    // Zeroing first gives every field a defined value, because the result of the tray read below
    // is not checked.
    std::memset(&query, 0, sizeof query);
    query.wPaper = nPaper;
    query.wPaperType = nPaperType;
    // This state comes from the configurator, not from this object's blocks. That is why a
    // conflict over manual feed ends in a notice, while the other conflicts touch or reset a
    // block.
    query.wManualFeed = static_cast<WORD>(pConfig->GetMPManualState());
    ReadBlockRecord(p, ctOptionalTray, query.awTrays, sizeof query.awTrays);
    return query;
}

// Removes the first occurrence of the reason; true when there was one.
bool TakeReason(CSimpleArrayEx<FeatureReason>& reasons, unsigned int nReason)
{
    for (int i = 0; i < reasons.GetSize(); ++i) {
        if (reasons[i] == nReason) {
            // Leaving right after RemoveAt keeps the loop from running on over shifted indexes. A
            // second equal reason would stay in the list.
            reasons.RemoveAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

// Settles the trays against each other in a local copy. Starting from the last tray, each one that
// conflicts with another gets a new value, and the block is stored once at the end.
void CDevMode::ValidateOptionalTray(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    WORD trays[kTrayCount];
    if (pConfig == nullptr || IsFeatureLocked(ctOptionalTray) ||
        !ReadBlockRecord(this, ctOptionalTray, trays, sizeof trays))
        return;
    // The value of tray k is ruled out by another tray's current value.
    auto restricted = [&](int k, unsigned int nValue) {
        // Reads the local array by reference, so a value already replaced in the loop below counts
        // when the remaining trays are tested.
        for (int j = 0; j < kTrayCount; ++j) {
            if (j != k && pConfig->IsItemRestrictedById(kOptionalTrayIds[k], nValue, kOptionalTrayIds[j], trays[j], nullptr))
                return true;
        }
        return false;
    };
    // The first tray is what the others are measured by: it never changes.
    for (int k = kTrayCount - 1; k >= 1; --k) {
        if (!restricted(k, trays[k]))
            continue;
        // ChooseItemValue is handed trays[k] itself, so the old value is kept aside for the filter
        // to refuse.
        const WORD nCurrent = trays[k];
        ChooseItemValue(pConfig, kOptionalTrayIds[k], &trays[k], nullptr,
                        [&](unsigned short n) { return n != nCurrent && !restricted(k, n); });
    }
    // The trays are stored in one write after the loop, so a set that is only partly settled never
    // reaches the block.
    pMgr->SetAndReset(ctOptionalTray, 0, sizeof trays, trays, TRUE);
}

// Walks the two tables of the special pages block. Every entry in use gets a fitting type and then
// a fitting source; entries of the second table are also tested for duplex. In a booklet layout
// the tables are put back instead.
void CDevMode::ValidateSpecialPageEntries(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    IDevMode* pPrevious = pMgr->m_pPrevious;
    CBlockCopy pages(this, ctSpecialPages);
    if (pConfig == nullptr || pPrevious == nullptr || !pages.Held())
        return;
    // Booklets print no special pages.
    if (IsBookletLayout()) {
        // The length is the offset kSpecialCover counted from 0, so the bytes from kSpecialCover
        // on are left as they are.
        if (pMgr->Reset(ctSpecialPages, 0, kSpecialCover, TRUE, FALSE))
            pMgr->Touch(ctLayoutOptions, 0, 2, TRUE);
        return;
    }
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const WORD nPreferredType = BlockWord(pPrevious, ctPaperType);
    const WORD nPreferredSource = BlockWord(pPrevious, ctPaperSource);
    // The type 0 is only a placeholder: checkEntry sets the entry's own type before each test.
    // Paper, trays and manual-feed state are the same for all entries.
    SourceQuery query = MakeSourceQuery(this, pConfig, nPaper, 0);

    // The entry's paper type suits the paper, and its source suits paper and type. The
    // copy of the block is read again after each change.
    auto checkEntry = [&](unsigned int e) {
        WORD nType = static_cast<WORD>(pages.Word(e + kSpecialEntryType));
        // The order of the three conditions matters: nType is replaced only when the paper
        // excludes it, it is stored only when a substitute was found, and the paper is touched
        // only when the store reports a change.
        if (IsPaperConstrained(ctPaperType, nType, nPaper, ctPaperSize) &&
            ChoosePaperType(&nType, nPaper, nPreferredType) &&
            pMgr->SetAndReset(ctSpecialPages, static_cast<int>(e + kSpecialEntryType), 2, &nType, TRUE)) {
            pMgr->TouchPaper(bScaled);
            pages.Read(this, ctSpecialPages);
        }
        WORD nSource = static_cast<WORD>(pages.Word(e + kSpecialEntrySource));
        // Read after the type may have been replaced and the block read again, so the source is
        // judged by the corrected type.
        query.wPaperType = static_cast<WORD>(pages.Word(e + kSpecialEntryType));
        const SourceConflicts c = TestSource(this, pConfig, nSource, query);
        if (!c.Any() || !ChooseSource(&nSource, &query, nPreferredSource) ||
            !pMgr->SetAndReset(ctSpecialPages, static_cast<int>(e + kSpecialEntrySource), 2, &nSource, TRUE))
            return;
        // The flags still describe the source that was replaced, so what gets touched is what
        // ruled out the old value.
        if (c.bPaper)
            pMgr->TouchPaper(bScaled);
        if (c.bType)
            pMgr->Touch(ctSpecialPages, static_cast<int>(e + kSpecialEntryType), 2, TRUE);
        if (c.bTrays)
            pMgr->Touch(ctOptionalTray, 0, kOptionalTrayBlock, TRUE);
        if (c.bManual)
            pMgr->AddNotice(kNoticeManualFeed);
        pages.Read(this, ctSpecialPages);
    };
    auto ends = [&](unsigned int e) {
        // Both words must be zero. An entry with type 0 and source 7 is still in use and does not
        // end its table.
        return pages.Word(e + kSpecialEntryType) == 0 && pages.Word(e + kSpecialEntrySource) == 0;
    };

    for (unsigned int i = 0; i < kSpecialFirstCount; ++i) {
        // The tables have entry sizes of their own but share the field offsets within an entry,
        // which is why one checkEntry serves both.
        const unsigned int e = kSpecialFirstTable + i * kSpecialFirstEntry;
        // The first empty entry closes the table; entries behind it are not looked at.
        if (ends(e))
            break;
        checkEntry(e);
    }
    for (unsigned int j = 0; j < kSpecialSecondCount; ++j) {
        const unsigned int e = kSpecialSecondTable + j * kSpecialSecondEntry;
        if (ends(e))
            break;
        checkEntry(e);
        // A page printed on both sides where the entry's paper cannot be.
        CSimpleArrayEx<FeatureReason> reasons;
        const BYTE nSingleSided = 0;
        // Uses the type and source as checkEntry left them. Unless the state is 3 and the write of
        // the duplex byte reports a change, the entry is done and its reasons are dropped.
        if (GetPaperFeatureState(ctDuplex, static_cast<WORD>(pages.Word(e + kSpecialEntryType)),
                                 static_cast<WORD>(pages.Word(e + kSpecialEntrySource)), &reasons) != 3 ||
            !pMgr->SetAndReset(ctSpecialPages, static_cast<int>(e + kSpecialEntryDuplex), 1, &nSingleSided, TRUE))
            continue;
        // The entry's own type and source stand for the paper type and source.
        if (TakeReason(reasons, kReasonPaperType)) {
            pMgr->Touch(ctSpecialPages, static_cast<int>(e + kSpecialEntryType), 2, TRUE);
            if (nTrigger == ctSpecialPages)
                pMgr->AddNotice(kReasonPaperType);
        }
        if (TakeReason(reasons, kReasonPaperSource)) {
            pMgr->Touch(ctSpecialPages, static_cast<int>(e + kSpecialEntrySource), 2, TRUE);
            if (nTrigger == ctSpecialPages)
                pMgr->AddNotice(kReasonPaperSource);
        }
        // Marks what is left after the two removals. Marking earlier would pass on the paper type
        // and source reasons as well, although here they belong to the entry.
        pMgr->MarkConflicts(reasons, TRUE);
        // The remaining reasons become notices only when the special pages set off the validation;
        // otherwise they are marked without one.
        if (nTrigger == ctSpecialPages) {
            for (int r = 0; r < reasons.GetSize(); ++r)
                pMgr->AddNotice(reasons[r]);
        }
        pages.Read(this, ctSpecialPages);
    }
}

// Settles a duplex value of 3 against a second table in use. With duplex locked the table goes
// back; otherwise duplex is set to 0 and the table is kept.
void CDevMode::ValidateSpecialPages(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig == nullptr || pConfig->GetDriverType() == 2)
        return;
    const CapabilityType duplex = GetDuplexFeatureId();
    if (BlockWord(this, duplex) != 3)
        return;
    CBlockCopy pages(this, ctSpecialPages);
    // Testing the first entry is enough: a table ends at the first entry whose type and source are
    // both zero, so an empty first entry means an empty table.
    if (pages.Word(kSpecialSecondTable + kSpecialEntryType) == 0 &&
        pages.Word(kSpecialSecondTable + kSpecialEntrySource) == 0)
        return;
    // Reaches from the start of the second table up to kSpecialCover, so the first table is not
    // part of the reset or the touch.
    const int nSecondSize = static_cast<int>(kSpecialCover - kSpecialSecondTable);
    if (IsFeatureLocked(duplex)) {
        // The duplex setting stays; the pages that need another go back.
        if (pMgr->Reset(ctSpecialPages, kSpecialSecondTable, nSecondSize, TRUE, FALSE))
            pMgr->Touch(duplex, 0, 2, TRUE);
        return;
    }
    const WORD nOff = 0;
    if (pMgr->SetAndReset(duplex, 0, sizeof nOff, &nOff, TRUE)) {
        pMgr->Touch(ctSpecialPages, kSpecialSecondTable, nSecondSize, TRUE);
        if (nTrigger == duplex)
            pMgr->AddNotice(kNoticeSpecialPagesDuplex);
    }
}

void CDevMode::ValidateScalingPaper(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig == nullptr)
        return;
    // 1. Scaling that cannot be had: back to the previous value when locked, else to 100 %.
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(ctScaling) != nullptr && GetFeatureState(ctScaling, &reasons) != 1) {
        // Only a sole reason is judged by its number. No reason or several count as 0, while a
        // sole reason of FR_EMULATION or above lets the method go on to step 2.
        const unsigned int nSingle = reasons.GetSize() == 1 ? static_cast<unsigned int>(reasons[0]) : 0;
        if (nSingle < FR_EMULATION) {
            unsigned int nChanged = 0;
            if (nSingle == FR_LOCKED) {
                nChanged = pMgr->Reset(ctScaling, 0, 4, TRUE, FALSE);
            } else {
                // Holds just the type and percentage words at the head of the scaling block, the
                // same four bytes that the locked case resets. Both offsets must stay within this
                // array.
                BYTE percent[4];
                StoreU16(percent, offsetof(ScalingBlock, wType), 1);
                StoreU16(percent, offsetof(ScalingBlock, wPercent), 100);
                nChanged = pMgr->SetAndReset(ctScaling, 0, sizeof percent, percent, TRUE);
            }
            if (nChanged)
                pMgr->MarkConflicts(reasons, TRUE);
            // Leaves even when nothing changed, so the fitting of large papers is not tried on
            // scaling that cannot be had.
            return;
        }
    }
    // 2. A large paper, or cover paper, is fitted, never scaled by a percentage.
    WORD nPaper = 0;
    if (GetScalingPaper(&nPaper))
        return;
    const bool bLarge = IsLargePaper(nPaper);
    // A cover without a size of its own does not count as large, even when the main paper is. With
    // a large main paper and no cover size, bLarge is true, bCoverLarge is false, and the cover
    // page is not touched.
    WORD nCoverPaper = nPaper;
    const bool bCoverLarge = GetCoverPaperSize(&nCoverPaper) && IsLargePaper(nCoverPaper);
    if (!bLarge && !bCoverLarge)
        return;
    if (IsFeatureLocked(ctScaling)) {
        // The papers go back whole: a paper word alone would keep another paper's size.
        if (pMgr->ResetPaperGroup(bLarge, FALSE, bCoverLarge, FALSE, FALSE, FALSE, FALSE))
            pMgr->Touch(ctScaling, 0, 2, TRUE);
        return;
    }
    const WORD nFit = 0;
    // Writes the type word alone; the percentage is not part of the write.
    if (pMgr->SetAndReset(ctScaling, offsetof(ScalingBlock, wType), sizeof nFit, &nFit, TRUE)) {
        if (bLarge)
            pMgr->Touch(ctPaperSize, 0, 2, TRUE);
        if (bCoverLarge)
            pMgr->Touch(ctCoverPage, kCoverPaper, 2, TRUE);
    }
}

// Settles the paper type against the paper. An unlocked type moves to one that suits, with the
// previous state's type handed over as the preferred one; a locked type stays and the paper goes
// back.
void CDevMode::ValidatePaperType(CDmValidationMgr* pMgr)
{
    IDevMode* pPrevious = pMgr->m_pPrevious;
    if (pMgr->m_pConfigurator == nullptr || pPrevious == nullptr)
        return;
    WORD nPaper = 0;
    const BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    WORD nType = BlockWord(this, ctPaperType);
    if (!IsPaperConstrained(ctPaperType, nType, nPaper, ctPaperSize))
        return;
    if (!IsFeatureLocked(ctPaperType)) {
        if (ChoosePaperType(&nType, nPaper, BlockWord(pPrevious, ctPaperType)) &&
            pMgr->SetAndReset(ctPaperType, 0, sizeof nType, &nType, TRUE))
            pMgr->TouchPaper(bScaled);
    } else if (pMgr->ResetPaper(bScaled)) {
        // The type stays; the paper that excludes it goes back.
        pMgr->Touch(ctPaperType, 0, 2, TRUE);
    }
}

// Four steps in a fixed order, each looking up its values afresh because an earlier step may have
// changed them. In all of them the lock decides who gives way: an unlocked cover moves, a locked
// one makes the other settings go back where they can.
void CDevMode::ValidateCoverPage(CDmValidationMgr* pMgr, CapabilityType nTrigger)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    IDevMode* pPrevious = pMgr->m_pPrevious;
    CoverPageBlock cover;
    if (pConfig == nullptr || pPrevious == nullptr || !ReadBlockRecord(this, ctCoverPage, &cover, sizeof cover))
        return;
    const bool bLocked = IsFeatureLocked(ctCoverPage) != 0;
    auto known = [&](WORD nType) {
        // Looks the type up by its key, for example VALUE=2 for type 2. A type without an item is
        // handled as if no cover were in use.
        return pConfig->FindItemById(ctCoverPage, L"VALUE=%u", static_cast<unsigned int>(nType)) != nullptr;
    };

    // 1. A cover printed on both sides, or a booklet cover, where duplex cannot be had.
    const CapabilityType duplex = GetDuplexFeatureId();
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(duplex) != nullptr && IsUnusableFor(this, duplex, &reasons, FR_EMULATION)) {
        const bool bActive = cover.wType != 0 && cover.wOption >= 3 && known(cover.wType);
        // Type 1 with option 4 needs duplex, and so does type 2 with option 3. Type 1 with option
        // 3 does not by itself, but counts as a booklet cover when the layout is a booklet.
        const bool bNeedsDuplex = bActive && (cover.wOption == 4 || cover.wType == 2 || cover.wType == 3);
        const bool bBookletCover = bActive && cover.wOption == 3 && IsBookletLayout();
        if (bLocked) {
            if (bBookletCover && pMgr->Reset(ctLayoutOptions, 0, 2, TRUE, FALSE))
                pMgr->Touch(ctCoverPage, kCoverOption, 2, TRUE);
        } else if ((bNeedsDuplex || bBookletCover) && pMgr->Reset(ctCoverPage, kCoverOption, 2, TRUE, FALSE)) {
            // When both conditions hold, the booklet layout is touched and the duplex reasons are
            // left unmarked.
            if (bBookletCover) {
                pMgr->Touch(ctLayoutOptions, 0, 2, TRUE);
            } else {
                pMgr->MarkConflicts(reasons, TRUE);
                if (nTrigger == ctSpecialPages) {
                    for (int r = 0; r < reasons.GetSize(); ++r)
                        pMgr->AddNotice(reasons[r]);
                }
            }
        }
    }

    // 2. A cover against a booklet of another kind, manual duplex or a large paper.
    ReadBlockRecord(this, ctCoverPage, &cover, sizeof cover);
    // The record was read again because step 1 may have put the option back. Leaving here also
    // skips steps 3 and 4, which concern only a cover in use.
    if (cover.wType == 0 || cover.wOption == 0 || !known(cover.wType))
        return;
    WORD nPaper = 0;
    BOOL bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    const bool bBookletConflict = cover.wType != 3 && IsBookletLayout();
    const bool bManualDuplex = IsDuplexOn(0) && IsDuplexUnitAbsent();
    WORD nCoverPaper = nPaper;
    BOOL bHasCoverSize = GetCoverPaperSize(&nCoverPaper);
    // Tested even when the cover has no size of its own; the large paper is then the main one.
    // bHasCoverSize tells the branches below which of the two it is.
    const bool bLarge = IsLargePaper(nCoverPaper);
    if (!bBookletConflict && !bManualDuplex && !bLarge) {
        // Only the first option prints the cover on a paper of its own. The record goes
        // back whole: its paper word alone would keep another paper's size and form name.
        if (cover.wOption >= 2 && !bLocked &&
            pMgr->Reset(ctCoverPage, kCoverPaper, sizeof(PaperBlock), TRUE, FALSE))
            pMgr->Touch(ctCoverPage, kCoverOption, 2, TRUE);
    } else if (bLocked) {
        unsigned int nChanged = 0;
        // The results are gathered with |= so that every conflicting setting is reset, even after
        // an earlier one has already changed.
        if (bBookletConflict)
            nChanged |= pMgr->Reset(ctLayoutOptions, 0, 2, TRUE, FALSE);
        if (bManualDuplex)
            nChanged |= pMgr->Reset(ctDuplexManual, 0, 2, TRUE, FALSE);
        // A large size of the cover's own belongs to the locked block, so resetting the main paper
        // would not remove the conflict.
        if (bLarge && !bHasCoverSize)
            nChanged |= pMgr->ResetPaper(bScaled);
        if (nChanged)
            pMgr->Touch(ctCoverPage, 0, sizeof(CoverPageBlock), TRUE);
    } else if (pMgr->Reset(ctCoverPage, 0, sizeof(CoverPageBlock), TRUE, FALSE)) {
        if (bBookletConflict) {
            pMgr->Touch(ctLayoutOptions, 0, 2, TRUE);
            if (nTrigger == ctSpecialPages)
                pMgr->AddNotice(kNoticeBookletCover);
        }
        if (bManualDuplex)
            pMgr->Touch(ctDuplexManual, 0, 2, TRUE);
        if (bLarge)
            pMgr->TouchCoverSize(bHasCoverSize, bScaled);
    }

    // 3. The cover's paper type suits the cover's paper.
    bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    // Starts as the general paper type and outlives this step: the source query in step 4 uses it,
    // so a type chosen here is the one the source must suit.
    WORD nType = BlockWord(this, ctPaperType);
    const BOOL bCoverType = GetCoverPaperType(&nType);
    if (bCoverType) {
        nCoverPaper = nPaper;
        bHasCoverSize = GetCoverPaperSize(&nCoverPaper);
        if (IsPaperConstrained(ctPaperType, nType, nCoverPaper, ctPaperSize)) {
            if (bLocked) {
                if (!bHasCoverSize && pMgr->ResetPaper(bScaled))
                    pMgr->Touch(ctCoverPage, kCoverPaperType, 2, TRUE);
            } else if (ChoosePaperType(&nType, nCoverPaper, BlockWord(pPrevious, ctCoverPage, kCoverPaperType)) &&
                       pMgr->SetAndReset(ctCoverPage, kCoverPaperType, sizeof nType, &nType, TRUE)) {
                pMgr->TouchCoverSize(bHasCoverSize, bScaled);
            }
        }
    }

    // 4. The cover's paper source suits its paper, its type, the trays and manual feed.
    WORD nSource = BlockWord(this, ctPaperSource);
    if (!GetCoverPaperSource(&nSource))
        return;
    // Paper and cover size are looked up again because step 3 may have put the paper back.
    bScaled = GetScalingPaper(&nPaper) ? TRUE : FALSE;
    nCoverPaper = nPaper;
    bHasCoverSize = GetCoverPaperSize(&nCoverPaper);
    SourceQuery query = MakeSourceQuery(this, pConfig, nCoverPaper, nType);
    const SourceConflicts c = TestSource(this, pConfig, nSource, query);
    if (!c.Any())
        return;
    if (bLocked) {
        // What the cover's source excludes goes back; manual feed is no setting of this object.
        unsigned int nChanged = 0;
        if (c.bPaper && !bHasCoverSize)
            nChanged |= pMgr->ResetPaper(bScaled);
        // Only the general paper type can give way here. A type of the cover's own is part of the
        // locked block and stays.
        if (c.bType && !bCoverType)
            nChanged |= pMgr->Reset(ctPaperType, 0, 2, TRUE, FALSE);
        if (c.bTrays)
            nChanged |= pMgr->Reset(ctOptionalTray, 0, kOptionalTrayBlock, TRUE, FALSE);
        if (nChanged)
            pMgr->Touch(ctCoverPage, kCoverPaperSource, 2, TRUE);
    } else if (ChooseSource(&nSource, &query, BlockWord(pPrevious, ctCoverPage, kCoverPaperSource)) &&
               pMgr->SetAndReset(ctCoverPage, kCoverPaperSource, sizeof nSource, &nSource, TRUE)) {
        if (c.bPaper)
            pMgr->TouchCoverSize(bHasCoverSize, bScaled);
        if (c.bType)
            pMgr->TouchCoverType(bCoverType);
        if (c.bTrays)
            pMgr->Touch(ctOptionalTray, 0, kOptionalTrayBlock, TRUE);
        if (c.bManual)
            pMgr->AddNotice(kNoticeManualFeed);
    }
}

// Checks each tray entry's source, paper and type against one another and clears a field the model
// forbids. The cleared value goes into the previous state first, and Reset then brings it into
// this object.
void CDevMode::ValidateScalingTray(CDmValidationMgr* pMgr)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    IDevMode* pPrevious = pMgr->m_pPrevious;
    CBlockCopy table(this, ctAdvancedTrayOptions);
    const unsigned int cbTable = table.Size();
    if (pConfig == nullptr || pPrevious == nullptr || cbTable < kTrayEntrySize ||
        IsFeatureLocked(ctAdvancedTrayOptions))
        return;
    // Whole entries only.
    const unsigned int nEntries = cbTable / kTrayEntrySize;
    WORD nPaper = 0;
    const bool bScaled = GetScalingPaper(&nPaper) != 0;
    // Without scaling, an entry whose source word is 0xFFFF is the one compared. It must then also
    // hold 0xFFFF as its type and nPaper as its paper, or the reserved scaling word is reset.
    const WORD nTray = bScaled ? BlockWord(this, ctPaperSource) : kClearedEntryField;
    const WORD nType = bScaled ? BlockWord(this, ctPaperType) : kClearedEntryField;

    // The table as the previous state gets it: this object's, with each field that the
    // model forbids cleared; taken at the first need.
    BlockHolder copy;
    bool bCopied = false;
    auto clear = [&](unsigned int nEntry, unsigned int nField, unsigned int nTouched) {
        if (!bCopied) {
            copy = NewBlock(cbTable);
            // Stays false when the block cannot be made or the data comes back short. The previous
            // state is then not written, Reset still runs, and the copy is tried again at the next
            // need.
            bCopied = copy && GetFeatureData(ctAdvancedTrayOptions, copy.get(), cbTable) == cbTable;
        }
        const unsigned int nOff = nEntry * kTrayEntrySize;
        if (bCopied) {
            StoreU16(copy.get(), nOff + nField, kClearedEntryField);
            // Must come before the Reset below, which takes its value from the previous state; in
            // the other order the forbidden value could return. The copy keeps the fields cleared
            // earlier, so each write carries them all.
            pPrevious->SetFeatureData(ctAdvancedTrayOptions, copy.get(), cbTable);
        }
        if (pMgr->Reset(ctAdvancedTrayOptions, static_cast<int>(nOff + nField), 2, TRUE, FALSE)) {
            pMgr->Touch(ctAdvancedTrayOptions, static_cast<int>(nOff + nTouched), 2, TRUE);
            table.Read(this, ctAdvancedTrayOptions);
        }
    };

    // The size is tested on every round because clear reads the table again. If it differs from
    // the size the entries were counted by, the loop stops.
    for (unsigned int i = 0; i < nEntries && table.Size() == cbTable; ++i) {
        const unsigned int nOff = i * kTrayEntrySize;
        // The paper source's entry no longer names the output paper and type.
        if (table.Word(nOff) == nTray &&
            (table.Word(nOff + kTrayEntryPaper) != nPaper || table.Word(nOff + kTrayEntryType) != nType))
            pMgr->Reset(ctScaling, kScalingReserved6, 2, FALSE, FALSE);
        if (IsPaperConstrained(ctPaperSource, static_cast<WORD>(table.Word(nOff)),
                               static_cast<WORD>(table.Word(nOff + kTrayEntryPaper)), ctPaperSize))
            clear(i, kTrayEntryPaper, 0);
        if (pConfig->IsItemRestrictedById(ctPaperSource, table.Word(nOff), ctPaperType,
                                          table.Word(nOff + kTrayEntryType), nullptr))
            clear(i, kTrayEntryType, 0);
        // Comes last, on words read again after any clearing above, so type and paper are compared
        // as they now stand. The type gives way and the paper is touched.
        if (IsPaperConstrained(ctPaperType, static_cast<WORD>(table.Word(nOff + kTrayEntryType)),
                               static_cast<WORD>(table.Word(nOff + kTrayEntryPaper)), ctPaperSize))
            clear(i, kTrayEntryType, kTrayEntryPaper);
    }
}

// Moves an unusable output option to 1, or else resets it for a fitted page. This object answers
// for the option and the fit-page feature, pContext for the scaling and layout; without a pContext
// the second part is skipped.
void CDevMode::ValidateOutputOption(CDmValidationMgr* pMgr, IDevMode* pContext)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig == nullptr)
        return;
    // A locked option is the pass's to put back, not this rule's to move.
    CSimpleArrayEx<FeatureReason> reasons;
    if (pConfig->GetEnabledCapability(ctOutputOption) != nullptr &&
        IsUnusableFor(this, ctOutputOption, &reasons, FR_LOCKED)) {
        const WORD nOne = 1;
        if (pMgr->SetAndReset(ctOutputOption, 0, sizeof nOne, &nOne, TRUE))
            pMgr->Touch(ctScaling, 0, 2, TRUE);
        // Leaves whether or not the write changed anything, so the fit-page test applies only to
        // an option that passed the first one.
        return;
    }
    // A page fitted by the PostScript driver onto another paper, in a normal layout.
    if (pContext != nullptr && HasPsFitPage() && pContext->GetScalingPaper(nullptr) == 1 &&
        pContext->IsNormalLayout())
        pMgr->Reset(ctOutputOption, 0, 2, FALSE, FALSE);
}
