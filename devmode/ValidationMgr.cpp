/*
 * Puts single fields of a settings object back to the value held by a previous or default state,
 * and records what that altered. The reset methods all end in ResetField, which works on whole
 * feature blocks but changes just the requested bytes; if the field really changed, Report flags
 * and lists the feature. With m_bFull set, Propagate also lists the id as reset and passes it to
 * Touch, which counts up the same bytes in a separate touch object. MarkConflicts reaches Touch by
 * another way, turning conflict reasons into fields through the table below. Resets may write to
 * the previous state too, so later resets see those values.
 */
#include "devmode/ValidationMgr.h"

#include "devmode/DevMode.h"
#include "devmode/FeatureBytes.h"
#include "foundation/Trace.h"
#include "model/CapabilityIds.h"

#include <algorithm>
#include <cstring>

namespace {

// The paper record inside the Scaling and CoverPage blocks, and the whole PaperSize block.
constexpr int kPaperRecordOffset = 8;
// Offset 8 plus these 72 bytes gives 80, the size listed for the cover page block further down.
constexpr int kPaperRecordSize = 72;
constexpr int kWord = 2;

// The conflict-field table: for reason r (1 to 77), row r - 1 names the field of the
// feature that caused it (2 bytes at nOff); feature 0 where the reason names none.
struct ConflictField
{
    unsigned short nId;
    unsigned short nOff;
};

// Position is the key, so a row inserted or dropped shifts the meaning of all later reasons.
// Reason 17, for example, is row 16, { 13, 8 }: the paper record of the cover page.
const ConflictField kConflictFields[77] = {
    { 9, 0 },   { 9, 0 },                                        // 1, 2 colour / monochrome
    { 29, 0 },  { 29, 0 },  { 29, 0 },                           // 3-5 N-up, poster, booklet
    { 0, 0 },                                                    // 6 N-up border
    { 30, 0 },  { 30, 0 },                                       // 7, 8 scaling
    { 34, 2 },                                                   // 9 rotation
    { 15, 0 },  { 16, 0 },  { 15, 2 },                           // 10-12 duplex
    { 13, 0 },  { 13, 2 },                                       // 13, 14 cover page, option
    { 38, 0 },  { 30, 8 },  { 13, 8 },                           // 15-17 papers
    { 40, 0 },  { 23, 2 },  { 24, 2 },  { 13, 4 },               // 18-21 paper types
    { 39, 0 },  { 23, 0 },  { 24, 0 },  { 13, 6 },               // 22-25 sources
    { 25, 0 },  { 25, 0 },                                       // 26, 27 grey copies
    { 99, 0 },  { 100, 0 }, { 98, 0 },  { 40, 0 },               // 28-31
    { 17, 0 },  { 22, 0 },  { 126, 0 }, { 52, 0 },               // 32-35 installed options
    { 32, 0 },  { 32, 0 },  { 145, 0 }, { 145, 0 },              // 36-39 disks
    { 103, 0 }, { 146, 0 }, { 146, 0 },                          // 40-42 memory
    { 0, 0 },   { 0, 0 },                                        // 43, 44 network, offline
    { 36, 0 },  { 48, 0 },                                       // 45, 46 overlay, print order
    { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },                // 47-50 printer facts
    { 138, 0 }, { 137, 0 }, { 31, 0 },  { 96, 0 },  { 123, 0 },  // 51-55 finishing
    { 129, 0 }, { 47, 0 },  { 130, 0 }, { 133, 2 }, { 49, 2 },   // 56-60
    { 0, 0 },                                                    // 61 encryption key
    { 29, 12 }, { 51, 0 },  { 125, 0 }, { 128, 0 },              // 62-65
    { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },
    { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },   { 0, 0 },    // 66-76, 76 locked
    { 21, 0 },                                                   // 77 emulation
};

// The caller's list as the array it is.
CValueList* ValuesOf(IList* pList)
{
    // The cast is unchecked: a list passed in must really be a CValueList, since callers go on to
    // read its m_nSize and m_aT directly.
    return static_cast<CValueList*>(pList);
}

} // namespace

// Each row covers a block from byte 0 for the given number of bytes. With fewer rows than
// kBlockFeatureCount the rest would be zero-filled without an error, so the two must change
// together.
const ValidationField g_BlockFeatures[kBlockFeatureCount] = {
    { ctAdjustmentColorMatching, 0, 80 },
    { ctOutputForm, 0, 522 },
    { ctPageColorMono, 0, 258 },
    { ctWatermark, 0, 594 },
    { ctOverlay, 0, 524 },
    { ctManualMargin, 0, 2 },
    { ctOptionalTray, 0, 12 },
    { ctLayoutOptions, 0, 6 },
    { ctQuality, 0, 2 },
    { ctOrientation, 0, 6 },
    { ctPaperSize, 0, 72 },
    { ctFirstPage, 0, 4 },
    { ctLastPage, 0, 4 },
    { ctCoverPage, 0, 80 },
    { ctTransparencySeparator, 0, 4 },
    { ctStapler, 0, 4 },
    { ctHolePunching, 0, 2 },
    { ctPrintHold, 0, 134 },
    { ctPrintMode, 0, 134 },
    { ctColorMode, 0, 2 },
    { ctAdjustmentLevels, 0, 12 },
    { ctAvailableMemory, 0, 4 },
    { ctCopySetNumbering, 0, 80 },
    { ctDuplex, 0, 4 },
    { ctDuplexManual, 0, 4 },
    { ctSpecialPages, 0, 2480 },
};

// Keep the row count equal to kDriverDefaultCount: a shortfall compiles, but leaves zero ids at
// the end that IsDriverDefaultFeature would then match.
const CapabilityType g_DriverDefaultFeatures[kDriverDefaultCount] = {
    ctAddEuroCurrency,   ctAdvancedTrayOptions,  ctAvailableMemory,   ctConvertGrayGraphics,
    ctConvertGrayText,   ctDriverTonerSave,      ctDuplexUnit,        ctEmulationLanguage,
    ctFinisher,          ctHalftoneScreen,       ctHighAltitude,      ctJobAccounting,
    ctJobTimeout,        ctMailBox,              ctMaxFontSize,       ctMinFontSize,
    ctOptionalHDD,       ctOptionalHolePunch,    ctOptionalInnerOutputBin, ctOptionalOutputBin,
    ctOptionalTray,      ctOutputProtocol,       ctPowerSave,         ctPrinterMemory,
    ctSendCTRLDAfter,    ctSendCTRLDBefore,      ctSkipBlankPages,    ctSubstitutionTable,
    ctWaitTimeout,       ctRAMDisk,              ctInternalUSBMemory, ctEcoPrintingPreview,
    ctEcoPrintingConfirm,
};

bool IsDriverDefaultFeature(CapabilityType id)
{
    for (CapabilityType driverDefault : g_DriverDefaultFeatures) {
        if (driverDefault == id)
            return true;
    }
    return false;
}

// Free-standing operations

unsigned int ResetField(IDevMode* pTarget, IDevMode* pSource, CapabilityType id, int nOff, int nSize)
{
    // Returns 1 only if the target's field reads back different from before; a null object,
    // unreadable block, size mismatch or equal field gives 0.
    if (pTarget == nullptr || pSource == nullptr)
        return 0;
    unsigned int cb = 0;
    BlockHolder held = ReadWholeBlock(pTarget, id, nOff, nSize, &cb);
    // A source block of another size is not the target's block: its bytes do not fit.
    if (!held || pSource->GetFeatureData(id, nullptr, 0) != cb)
        return 0;
    BlockHolder block = NewBlock(cb);
    if (!block)
        return 0;
    // The whole source block is loaded first; the target's own bytes are then laid over everything
    // outside the field. For offset 4 and size 2 in an 80-byte block, bytes 4 and 5 stay from the
    // source, while 0-3 and 6-79 come from the target.
    pSource->GetFeatureData(id, block.get(), cb);
    const size_t nFieldEnd = static_cast<size_t>(nOff) + static_cast<size_t>(nSize);
    // An equal field ends here without a write, so callers neither report nor propagate a reset
    // that alters nothing.
    if (std::memcmp(held.get() + nOff, block.get() + nOff, static_cast<size_t>(nSize)) == 0)
        return 0;
    // The target's block with the source's field.
    std::memcpy(block.get(), held.get(), static_cast<size_t>(nOff));
    std::memcpy(block.get() + nFieldEnd, held.get() + nFieldEnd, cb - nFieldEnd);
    pTarget->SetFeatureData(id, block.get(), cb);
    // Clears the bytes just sent, so that the comparison below judges what the target hands back
    // and not leftovers in this buffer.
    std::memset(block.get(), 0, cb);
    pTarget->GetFeatureData(id, block.get(), cb);
    // The test is against the old value, not the source: a target that stored some third value
    // still counts as changed, one that kept its old value does not.
    return std::memcmp(held.get() + nOff, block.get() + nOff, static_cast<size_t>(nSize)) != 0 ? 1 : 0;
}

unsigned int ReasonToField(unsigned int* pId, unsigned int* pOff, unsigned int* pSize, int nIndex)
{
    // The index is the reason less one, so 0 to 76 are valid. Index 58, for reason 59, yields
    // feature 133 at offset 2.
    if (nIndex < 0 || nIndex >= static_cast<int>(sizeof kConflictFields / sizeof kConflictFields[0]))
        return 0;
    const ConflictField& field = kConflictFields[nIndex];
    // The outputs are left unwritten on a 0 return, so callers must test the result before using
    // them.
    if (field.nId == 0)
        return 0;
    if (pId != nullptr)
        *pId = field.nId;
    if (pOff != nullptr)
        *pOff = field.nOff;
    if (pSize != nullptr)
        *pSize = kWord;
    return 1;
}

void AddFeatureId(IList* pList, CapabilityType id)
{
    if (pList == nullptr)
        return;
    CValueList* pValues = ValuesOf(pList);
    const unsigned int nId = static_cast<unsigned int>(id);
    // An id already present is taken out and added again at the end, which keeps ids unique and
    // ordered by latest use: adding 29 to 9, 29, 13 gives 9, 13, 29. Stopping at the first match
    // is enough while the list is filled through here.
    for (int i = 0; i < pValues->m_nSize; ++i) {
        if (pValues->m_aT[i] == nId) {
            pList->RemoveAt(i);
            break;
        }
    }
    pValues->Add(nId);
}

// The manager

CDmValidationMgr::CDmValidationMgr()
    : m_bFull(0), m_bChanged(0), m_pObject(nullptr), m_pPrevious(nullptr), m_pDefault(nullptr), m_pTouch(nullptr),
      m_pChanged(nullptr), m_pResetIds(nullptr), m_pTouchedIds(nullptr), m_pNotices(nullptr),
      m_pConfigurator(nullptr)
{
}

void CDmValidationMgr::Report(CapabilityType id, int nOff, int nSize)
{
    LogMessage(L"CDmValidationMgr::Reset(%s, nOff=%d, nSize=%d)", GetCapabilityName(id).GetString(), nOff, nSize);
    // Set whether or not there is a list to fill, and independent of m_bFull.
    m_bChanged = 1;
    if (m_pChanged != nullptr) {
        AddFeatureId(m_pChanged, id);
        // A changed cover page also lists the special pages, placed after it.
        if (id == ctCoverPage)
            AddFeatureId(m_pChanged, ctSpecialPages);
    }
}

void CDmValidationMgr::Propagate(CapabilityType id, int nOff, int nSize)
{
    // Outside full mode a reset still changes the object and is reported, but leaves no trace in
    // the reset list or the touch object.
    if (!m_bFull)
        return;
    AddFeatureId(m_pResetIds, id);
    Touch(id, nOff, nSize, TRUE);
}

unsigned int CDmValidationMgr::Reset(CapabilityType id, int nOff, int nSize, BOOL bPropagate, BOOL bUseDefault)
{
    // Null states need no check here, as ResetField answers 0 for them and nothing is then
    // reported.
    if (!ResetField(m_pObject, bUseDefault ? m_pDefault : m_pPrevious, id, nOff, nSize))
        return 0;
    Report(id, nOff, nSize);
    if (bPropagate)
        Propagate(id, nOff, nSize);
    return 1;
}

unsigned int CDmValidationMgr::ResetPaper(BOOL bScaled)
{
    // Tested here because the previous state is queried directly below, before ResetField could
    // catch a null.
    if (m_pPrevious == nullptr)
        return 0;
    // The previous state keeps its paper in the other place: move it first.
    const BOOL bPreviousScaled = m_pPrevious->GetScalingPaper(nullptr) ? TRUE : FALSE;
    const BOOL bWantScaled = bScaled ? TRUE : FALSE;
    // When the previous state is unscaled and a scaled paper is wanted, its PaperSize bytes 0-71
    // are copied to bytes 8-79 of its Scaling block; the other direction mirrors this. The copy
    // alters the previous state itself and leaves the old place as it was.
    if (bPreviousScaled != bWantScaled) {
        const CapabilityType from = bWantScaled ? ctPaperSize : ctScaling;
        const CapabilityType to = bWantScaled ? ctScaling : ctPaperSize;
        const int nFromOff = bWantScaled ? 0 : kPaperRecordOffset;
        const int nToOff = bWantScaled ? kPaperRecordOffset : 0;
        unsigned int cb = 0;
        BlockHolder source = ReadWholeBlock(m_pPrevious, from, nFromOff, kPaperRecordSize, &cb);
        // If the paper cannot be read, the move is skipped and the reset below uses whatever the
        // previous state holds in the wanted place.
        if (source)
            WriteFeatureBytes(m_pPrevious, to, nToOff, kPaperRecordSize, source.get() + nFromOff);
    }
    const CapabilityType id = bWantScaled ? ctScaling : ctPaperSize;
    const int nOff = bWantScaled ? kPaperRecordOffset : 0;
    if (!ResetField(m_pObject, m_pPrevious, id, nOff, kPaperRecordSize))
        return 0;
    Report(id, nOff, kPaperRecordSize);
    Propagate(id, nOff, kPaperRecordSize);
    return 1;
}

unsigned int CDmValidationMgr::ResetPaperGroup(BOOL bPaper, BOOL bScaled, BOOL bCoverSize, BOOL bPaperType,
                                               BOOL bCoverType, BOOL bFirstPageType, BOOL bLastPageType)
{
    // Results are joined with |=, which does not short-circuit: every requested reset runs, and
    // the answer is 1 if at least one of them changed something.
    unsigned int nChanged = 0;
    if (bPaper)
        nChanged |= ResetPaper(bScaled);
    // The cover paper goes back whole: its word alone would keep another paper's size
    // and form name.
    if (bCoverSize)
        nChanged |= Reset(ctCoverPage, kPaperRecordOffset, kPaperRecordSize, TRUE, FALSE);
    if (bPaperType)
        nChanged |= Reset(ctPaperType, 0, kWord, TRUE, FALSE);
    if (bCoverType)
        nChanged |= Reset(ctCoverPage, 4, kWord, TRUE, FALSE);
    // The type word sits at byte 2 of the 4-byte first and last page blocks, but at byte 4 of the
    // cover page.
    if (bFirstPageType)
        nChanged |= Reset(ctFirstPage, 2, kWord, TRUE, FALSE);
    if (bLastPageType)
        nChanged |= Reset(ctLastPage, 2, kWord, TRUE, FALSE);
    return nChanged;
}

unsigned int CDmValidationMgr::SetAndReset(CapabilityType id, int nOff, int nLen, const void* pValue,
                                           BOOL bPropagate)
{
    if (m_pPrevious == nullptr || pValue == nullptr)
        return 0;
    // The value goes in by way of the previous state, so the ordinary reset carries it to the
    // object with its reporting. It stays there, and a later Reset of this field from the previous
    // state brings back this value.
    WriteFeatureBytes(m_pPrevious, id, nOff, nLen, pValue);
    return Reset(id, nOff, nLen, bPropagate, FALSE);
}

void CDmValidationMgr::Touch(CapabilityType id, int nOff, int nSize, BOOL bDo)
{
    if (!m_bFull || !bDo)
        return;
    // A block size of 0, or no touch object at all, skips the counting, yet the id is still listed
    // at the end.
    const unsigned int cb = m_pTouch != nullptr ? m_pTouch->GetFeatureData(id, nullptr, 0) : 0;
    if (cb != 0 && nSize > 0) {
        BlockHolder block = NewBlock(cb);
        if (block) {
            m_pTouch->GetFeatureData(id, block.get(), cb);
            // Only the bytes of the field that lie inside the touch object's block.
            const long long nFirst = std::max(0LL, static_cast<long long>(nOff));
            // The sum is taken in long long so that a large offset plus size cannot overflow int.
            // With a 4-byte block, offset 2 and size 4, the end is clipped from 6 to 4 and bytes 2
            // and 3 are raised.
            const long long nEnd = std::min(static_cast<long long>(cb), static_cast<long long>(nOff) + nSize);
            for (long long i = nFirst; i < nEnd; ++i)
                ++block.get()[i];
            if (nFirst < nEnd)
                m_pTouch->SetFeatureData(id, block.get(), cb);
        }
    }
    AddFeatureId(m_pTouchedIds, id);
}

void CDmValidationMgr::TouchPaper(BOOL bScaled)
{
    // Marks just the first word of the paper record, whereas ResetPaper propagates all 72 bytes.
    if (bScaled)
        Touch(ctScaling, kPaperRecordOffset, kWord, TRUE);
    else
        Touch(ctPaperSize, 0, kWord, TRUE);
}

void CDmValidationMgr::TouchCoverSize(BOOL bCover, BOOL bScaled)
{
    // Without a cover of its own the main paper is marked instead, in whichever block holds it.
    if (bCover)
        Touch(ctCoverPage, kPaperRecordOffset, kWord, TRUE);
    else
        TouchPaper(bScaled);
}

void CDmValidationMgr::TouchCoverType(BOOL bCover)
{
    if (bCover)
        Touch(ctCoverPage, 4, kWord, TRUE);
    else
        Touch(ctPaperType, 0, kWord, TRUE);
}

void CDmValidationMgr::TouchPageType(CapabilityType id, BOOL bPage)
{
    // A page with no type of its own falls back to the main paper type, as for the cover.
    if (bPage)
        Touch(id, 2, kWord, TRUE);
    else
        Touch(ctPaperType, 0, kWord, TRUE);
}

void CDmValidationMgr::TouchPaperGroup(BOOL bPaper, BOOL bScaled, BOOL bCoverSize, BOOL bPaperType,
                                       BOOL bCoverType, BOOL bFirstPageType, BOOL bLastPageType)
{
    if (bPaper)
        TouchPaper(bScaled);
    // The flags go straight in as bDo, so Touch itself drops the unwanted ones; TouchPaper has no
    // such parameter and needs the test above.
    Touch(ctCoverPage, kPaperRecordOffset, kWord, bCoverSize);
    Touch(ctPaperType, 0, kWord, bPaperType);
    Touch(ctCoverPage, 4, kWord, bCoverType);
    Touch(ctFirstPage, 2, kWord, bFirstPageType);
    Touch(ctLastPage, 2, kWord, bLastPageType);
}

void CDmValidationMgr::AddNotice(unsigned int nCode)
{
    if (m_pNotices == nullptr)
        return;
    CValueList* pValues = ValuesOf(m_pNotices);
    // A repeated code keeps its first place, unlike AddFeatureId, which moves a repeat to the end.
    for (int i = 0; i < pValues->m_nSize; ++i) {
        if (pValues->m_aT[i] == nCode)
            return;
    }
    pValues->Add(nCode);
}

void CDmValidationMgr::MarkConflicts(CSimpleArrayEx<FeatureReason> reasons, BOOL bDo)
{
    if (!m_bFull || !bDo)
        return;
    // Walks backwards because AddFeatureId puts the latest id last: reasons 9 and 10 touch feature
    // 15 and then 34, so the first reason's feature ends the touched list.
    for (int i = reasons.GetSize() - 1; i >= 0; --i) {
        const unsigned int nReason = reasons[i];
        unsigned int nId = 0;
        unsigned int nOff = 0;
        unsigned int nSize = 0;
        // Reason 0 must be dropped before one is subtracted, and reasons that name no field, such
        // as 6 or 43, are passed over.
        if (nReason < 1 || nReason > FR_EMULATION || !ReasonToField(&nId, &nOff, &nSize, static_cast<int>(nReason) - 1))
            continue;
        // Reasons sharing a field add up: 3, 4 and 5 together raise the first word of feature 29
        // three times, while its id is listed once.
        Touch(static_cast<CapabilityType>(nId), static_cast<int>(nOff), kWord, TRUE);
    }
}
