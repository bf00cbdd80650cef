// The small questions about the current settings that the feature rules share, the
// colour-adjustment levels packed two bits each, and the trial setting of one value on
// a copy of the object.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/FeatureBytes.h"
#include "devmode/ItemLookups.h"
#include "model/Capability.h"

#include <cstring>
#include <cstdint>
#include <memory>

// Feature blocks

BlockHolder NewBlock(unsigned int cb)
{
    // The block comes from the DEVMODE code's allocator because CFreeBlock gives it back to the
    // matching free function. The zeros matter as well: bytes that a later GetFeatureData leaves
    // alone read as 0.
    BlockHolder block(static_cast<BYTE*>(g_pfnDevModeAlloc(cb)));
    if (block)
        std::memset(block.get(), 0, cb);
    return block;
}

BlockHolder ReadWholeBlock(IDevMode* p, CapabilityType id, int nOff, int nLen, unsigned int* pcb)
{
    unsigned int cb = p->GetFeatureData(id, nullptr, 0);
    // Negative values are refused before the casts, and two non-negative ints cannot overflow an
    // unsigned sum. A field may end at the block's end: offset 8 and length 2 need a block of at
    // least 10 bytes.
    if (cb == 0 || nOff < 0 || nLen <= 0 || static_cast<unsigned int>(nOff) + static_cast<unsigned int>(nLen) > cb)
        return BlockHolder();
    BlockHolder block = NewBlock(cb);
    if (!block)
        return block;
    p->GetFeatureData(id, block.get(), cb);
    *pcb = cb;
    return block;
}

unsigned int WriteFeatureBytes(IDevMode* p, CapabilityType id, int nOff, int nLen, const void* pSrc)
{
    unsigned int cb = 0;
    BlockHolder block = ReadWholeBlock(p, id, nOff, nLen, &cb);
    if (!block || std::memcmp(block.get() + nOff, pSrc, static_cast<size_t>(nLen)) == 0)
        return 0;
    std::memcpy(block.get() + nOff, pSrc, static_cast<size_t>(nLen));
    p->SetFeatureData(id, block.get(), cb);
    return 1;
}

namespace {

// Returns 1 when the block cannot be read or Validate returns 0, 2 when validation acted but the
// field kept the trial value, 3 when the field itself changed. Nothing is undone: the object at p
// is modified, so a caller that must keep its settings passes a copy.
unsigned int TryFeatureBytes(IDevMode* p, CapabilityType id, int nOff, int nLen, const void* pSrc, IList* pNotices)
{
    unsigned int cb = 0;
    BlockHolder block = ReadWholeBlock(p, id, nOff, nLen, &cb);
    if (!block)
        return 1;
    std::memcpy(block.get() + nOff, pSrc, static_cast<size_t>(nLen));
    p->SetFeatureData(id, block.get(), cb);
    if (p->Validate(nullptr, nullptr, nullptr, pNotices, nullptr, id, nullptr) == 0)
        return 1;
    // The block still holds the trial value. Without the zeros, a read that fills nothing would
    // compare equal and look as if the value had been kept.
    std::memset(block.get(), 0, cb);
    p->GetFeatureData(id, block.get(), cb);
    // Validation moved the field itself, or repaired something else around it.
    return std::memcmp(block.get() + nOff, pSrc, static_cast<size_t>(nLen)) != 0 ? 3 : 2;
}

// Where a colour level lives in the packed words: N of 11 to 58 with a units digit of 1
// to 8 addresses word N / 10 - 1 (of five) and bits 2 x (8 - N mod 10) and the one
// above. Any other N addresses nothing.
bool LevelPosition(int n, int* pWord, int* pShift)
{
    // N = 23 gives word 2 - 1 = 1 and shift 2 x (8 - 3) = 10, thus bits 10 and 11 of the second
    // word. The ends are 11 (word 0, shift 14) and 58 (word 4, shift 0); 19 and 20 are refused for
    // their units digit.
    int nTens = n / 10;
    int nUnits = n % 10;
    if (n <= 0 || nTens < 1 || nTens > 5 || nUnits < 1 || nUnits > 8)
        return false;
    *pWord = nTens - 1;
    *pShift = 2 * (8 - nUnits);
    return true;
}

// A field of the trial setting: the feature, the byte offset and the bytes of the value.
struct TrialField
{
    unsigned int nId;
    CapabilityType feature;
    int nOff;
    int nLen;
};

// The offsets follow the block layouts. Optional tray 3 is the third word, at 4; 1500, 1502 and
// 1508 are type, source and duplex of the first entry in the second special-pages table. That
// duplex is one byte: a length of 2 would reach into the next entry, which starts at 1509.
const TrialField kTrialFields[] = {
    { ctColorMode, ctColorMode, 0, 2 },
    { ctCoverPage, ctCoverPage, 0, 2 },
    { ctDuplex, ctDuplex, 0, 2 },
    { ctLayoutOptions, ctLayoutOptions, 0, 2 },
    { ctScaling, ctScaling, 8, 2 },          // a percentage of 0 is tried at 0 instead
    { ctOffset, ctOffset, 0, 2 },
    { ctOptionalTray, ctOptionalTray, 0, 2 },
    { ctOrientation, ctOrientation, 2, 2 },   // the rotation
    { ctPaperSize, ctPaperSize, 0, 2 },
    { ctPaperSource, ctPaperSource, 0, 2 },
    { ctPaperType, ctPaperType, 0, 2 },
    { ctPrintHold, ctPrintHold, 0, 2 },
    { ctPrintOrder, ctPrintOrder, 0, 2 },
    { ctQuality, ctQuality, 0, 2 },
    { ctOutputBin, ctOutputBin, 0, 2 },
    { ctOptionalOutputBin, ctOptionalOutputBin, 0, 2 },
    { ctStapler, ctStapler, 0, 2 },
    { ctTonerSave, ctTonerSave, 0, 2 },
    { ctHolePunching, ctHolePunching, 0, 2 },
    { ctSkipBlankPages, ctSkipBlankPages, 0, 2 },
    { ctPrintMode, ctPrintMode, 0, 2 },
    { ctSortOptions, ctSortOptions, 0, 2 },
    { ctSpecialPages, ctSpecialPages, 2, 2 },   // the values map to fields of their own
    { sfCoverOption, ctCoverPage, 2, 2 },
    { sfCoverPaperSize, ctCoverPage, 8, 2 },
    { sfCoverPaperType, ctCoverPage, 4, 2 },
    { sfCoverPaperSource, ctCoverPage, 6, 2 },
    { sfFirstPagePaperType, ctFirstPage, 2, 2 },
    { sfFirstPageSource, ctFirstPage, 0, 2 },
    { sfLastPagePaperType, ctLastPage, 2, 2 },
    { sfLastPageSource, ctLastPage, 0, 2 },
    { sfSeparatorSource, ctTransparencySeparator, 2, 2 },
    { ctOptionalTray2, ctOptionalTray, 2, 2 },
    { ctOptionalTray3, ctOptionalTray, 4, 2 },
    { ctOptionalTray4, ctOptionalTray, 6, 2 },
    { ctOptionalTray5, ctOptionalTray, 8, 2 },
    { ctOptionalTray6, ctOptionalTray, 10, 2 },
    { sfTrayPaperSize, ctAdvancedTrayOptions, 2, 2 },
    { sfTrayPaperType, ctAdvancedTrayOptions, 4, 2 },
    { sfSpecialPaperType, ctSpecialPages, 1500, 2 },
    { sfSpecialCoverType, ctSpecialPages, 2400, 2 },
    { sfSpecialCoverOption, ctSpecialPages, 2402, 2 },
    { sfSpecialSource, ctSpecialPages, 1502, 2 },
    { sfSpecialDuplex, ctSpecialPages, 1508, 1 },
    { sfSpecialFirstType, ctSpecialPages, 0, 2 },
    { sfSpecialFirstSource, ctSpecialPages, 2, 2 },
    { ctHolePunchingPosition, ctHolePunching, 2, 2 },
    { ctStaplePosition, ctStapler, 2, 2 },
};

const TrialField* FindTrialField(unsigned int nId)
{
    for (const TrialField& row : kTrialFields) {
        if (row.nId == nId)
            return &row;
    }
    return nullptr;
}

// The trial value is what eco printing would choose for the feature.
bool IsEcoChoice(IConfigurator* pConfig, unsigned int nId, WORD nValue)
{
    // The values are those of the feature blocks, not of the public DEVMODE: colour mode 0 is
    // monochrome, and duplex 1 and 2 are the two edges. A feature without a case does not count as
    // an eco choice.
    switch (nId) {
    case ctColorMode:
        return nValue == 0;
    case ctDuplex:
        return nValue == 1 || nValue == 2;
    case ctLayoutOptions:
        return (nValue == 1 && IsEcoOptionItemTrue(pConfig, L"Nup")) ||
               (nValue == 3 && IsEcoOptionItemTrue(pConfig, L"Booklet"));
    case ctQuality: {
        const CCapability* pQuality = pConfig->GetEnabledCapability(ctQuality);
        // An empty list ends here, since the index m_nCount - 1 below needs at least one item.
        // With three items the value is compared with that of item 2, the last one.
        if (pQuality == nullptr || pQuality->m_aItems.m_nCount == 0)
            return false;
        const CCapabilityItem* pLast = pQuality->m_aItems.m_pData[pQuality->m_aItems.m_nCount - 1];
        return pLast != nullptr && pLast->GetIntValue() == nValue;
    }
    case ctTonerSave:
        return nValue == 2;
    case ctSkipBlankPages:
        return true;
    default:
        return false;
    }
}

} // namespace

// Shared questions

unsigned int CDevMode::IsDuplexUnitAbsent()
{
    return SlotGuard(0u, [&]() -> unsigned int { return FeatureWord(this, ctDuplexUnit) == 0 ? 1 : 0; });
}

unsigned int CDevMode::IsDuplexOn(unsigned int bCheckSecond)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        WORD duplex[2];
        ReadFeature(this, GetDuplexFeatureId(), duplex, sizeof duplex);
        if (duplex[0] != 1 && duplex[0] != 2)
            return 0;
        // With bCheckSecond the second word must be nonzero too: the pair {1, 0} counts as on
        // without it and as off with it.
        return !bCheckSecond || duplex[1] != 0 ? 1 : 0;
    });
}

unsigned int CDevMode::IsDuplexAvailable(unsigned int bIgnoreFeatures)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // A duplex unit settles the question before the configurator is needed. Without one,
        // manual duplex can stand in for it, if the configurator has it enabled.
        if (!IsDuplexUnitAbsent())
            return 1;
        if (m_pConfigurator == nullptr)
            return 0;
        const CCapability* pManual = m_pConfigurator->GetEnabledCapability(ctDuplexManual);
        if (pManual == nullptr)
            return 0;
        if (bIgnoreFeatures)
            return 1;
        const CParameter* pFeatures = pManual->FindParam(CString(L"FEATURES"));
        return pFeatures == nullptr || pFeatures->IsTrue() ? 1 : 0;
    });
}

unsigned int CDevMode::IsStaplerAvailable()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (m_pConfigurator == nullptr || m_pConfigurator->GetEnabledCapability(ctStapler) == nullptr)
            return 0;
        return m_pConfigurator->IsRestrictedById(ctStapler, ctFinisher, FeatureWord(this, ctFinisher), nullptr) ? 0
                                                                                                               : 1;
    });
}

unsigned int CDevMode::IsBookletLayout()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // This and the three questions after it compare the layout type with one value each, so a
        // given type is 1 for at most one of them, and a type above 3 gives 0 for all four.
        return FeatureWord(this, ctLayoutOptions, sizeof(LayoutOptionsBlock)) == 3 ? 1 : 0;
    });
}

unsigned int CDevMode::IsNupLayout()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        return FeatureWord(this, ctLayoutOptions, sizeof(LayoutOptionsBlock)) == 1 ? 1 : 0;
    });
}

unsigned int CDevMode::IsPosterLayout()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        return FeatureWord(this, ctLayoutOptions, sizeof(LayoutOptionsBlock)) == 2 ? 1 : 0;
    });
}

unsigned int CDevMode::IsNormalLayout()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        return FeatureWord(this, ctLayoutOptions, sizeof(LayoutOptionsBlock)) == 0 ? 1 : 0;
    });
}

unsigned int CDevMode::GetScalingPaper(unsigned short* pPaper)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        ScalingBlock scaling;
        PaperBlock paper;
        ReadFeature(this, ctScaling, &scaling, sizeof scaling);
        ReadFeature(this, ctPaperSize, &paper, sizeof paper);
        // Fit to paper counts when its output paper differs from the document's. A4 (9) fitted to
        // A3 (8) gives 1 and paper 8; with percentage scaling, or A4 fitted to A4, the answer is 0
        // and paper 9.
        if (scaling.wType == 0 && scaling.paper.wPaper != paper.wPaper) {
            if (pPaper != nullptr)
                *pPaper = scaling.paper.wPaper;
            return 1;
        }
        if (pPaper != nullptr)
            *pPaper = paper.wPaper;
        return 0;
    });
}

unsigned int CDevMode::IsScaled()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        ScalingBlock scaling;
        ReadFeature(this, ctScaling, &scaling, sizeof scaling);
        return scaling.wType == 1 && scaling.wPercent != 100 ? 1 : 0;
    });
}

unsigned int CDevMode::IsRotated()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // The PostScript plug-in reads every rotation other than 0 and 180 back as 0xFFFF.
        WORD nRotation = FeatureWord(this, ctOrientation, kOrientationBlock, 2);
        return nRotation == 90 || nRotation == 0xFFFF ? 1 : 0;
    });
}

unsigned int CDevMode::GetSheetOrientation()
{
    LayoutOptionsBlock layout;
    ReadFeature(this, ctLayoutOptions, &layout, sizeof layout);
    const WORD nOrientation = FeatureWord(this, ctOrientation, kOrientationBlock);
    // Booklets and two or eight pages per sheet turn the page on the sheet.
    const bool bTurned = layout.wType == 3 || (layout.wType == 1 && (layout.wNupCount == 1 || layout.wNupCount == 3));
    // Orientation 1 is portrait and any other value is taken as landscape, so the result is 1 or
    // 2. A booklet of portrait pages lies on a landscape sheet: type 3 with orientation 1 returns
    // 2.
    if (bTurned)
        return nOrientation == 1 ? 2 : 1;
    return nOrientation == 1 ? 1 : 2;
}

// Colour levels

unsigned int CDevMode::GetColorLevel(CapabilityType id, const unsigned short* pPacked, unsigned short* pLevel)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (m_pConfigurator == nullptr || pPacked == nullptr || pLevel == nullptr)
            return 0;
        const CCapability* pCapability = m_pConfigurator->GetEnabledCapability(id);
        if (pCapability == nullptr)
            return 0;
        int nWord = 0;
        int nShift = 0;
        // The parameter holds the N that LevelPosition takes, one for each colour mode. With N =
        // 23 and a second word of 0x0C00 the level is 0x0C00 >> 10 = 3. pPacked must hold five
        // words, and *pLevel is left alone when the result is 0.
        if (!LevelPosition(pCapability->GetIntParam(IsColorMode() ? L"COLOR" : L"GRAY"), &nWord, &nShift))
            return 0;
        *pLevel = static_cast<unsigned short>((pPacked[nWord] >> nShift) & 3);
        return 1;
    });
}

unsigned int CDevMode::SetColorLevel(CapabilityType id, unsigned short* pPacked, unsigned short nLevel)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (m_pConfigurator == nullptr || pPacked == nullptr)
            return 0;
        const CCapability* pCapability = m_pConfigurator->GetEnabledCapability(id);
        if (pCapability == nullptr)
            return 0;
        unsigned int nWritten = 0;
        // The level is stored at both positions, while GetColorLevel reads the one of the current
        // colour mode, so a switch of the mode finds the same level. A position that is missing is
        // passed over; one that was found suffices for the result 1.
        for (const wchar_t* pszName : { L"GRAY", L"COLOR" }) {
            int nWord = 0;
            int nShift = 0;
            if (!LevelPosition(pCapability->GetIntParam(pszName), &nWord, &nShift))
                continue;
            // At shift 10 the mask is 0x0C00, and level 2 puts 0x0800 there; the other seven
            // levels of the word stay. Levels above 3 lose their upper bits: 5 is stored as 1.
            unsigned int nMask = 3u << nShift;
            pPacked[nWord] = static_cast<unsigned short>((pPacked[nWord] & ~nMask) | ((nLevel & 3u) << nShift));
            nWritten = 1;
        }
        return nWritten;
    });
}

// Trial settings

unsigned int CDevMode::SetFeatureBytes(CapabilityType id, int nOff, int nLen, const void* pSrc)
{
    if (pSrc == nullptr)
        return 0;
    return WriteFeatureBytes(this, id, nOff, nLen, pSrc);
}

unsigned int CDevMode::TrySetFeatureBytes(CapabilityType id, int nOff, int nLen, const void* pSrc, IList* pNotices)
{
    if (pSrc == nullptr)
        return 1;
    // The trial runs on this object itself and is not taken back afterwards; TestFeatureValue is
    // the variant that works on a clone.
    return TryFeatureBytes(this, id, nOff, nLen, pSrc, pNotices);
}

unsigned int CDevMode::TestFeatureValue(CapabilityType id, unsigned long long value, IList* pNotices)
{
    // The id and value are mapped to a field and its bytes, a clone is prepared so that the value
    // can take effect, and TryFeatureBytes runs on it. The result is its 1, 2 or 3, or 5 for an
    // eco choice; an id or value that cannot be tried also gives 1.
    return SlotGuard(1u, [&]() -> unsigned int {
        const unsigned int nId = static_cast<unsigned int>(id);
        if (nId < 9 || nId > 202 || m_pConfigurator == nullptr)
            return 1;
        const TrialField* pField = FindTrialField(nId);
        if (pField == nullptr)
            return 1;
        WORD nValue = static_cast<WORD>(value);
        const WORD kOne = 1;
        const WORD kZero = 0;
        // The tray entry of 187 and 188 is handed by address.
        BYTE entry[kTrayEntrySize];
        if (nId == sfTrayPaperSize || nId == sfTrayPaperType) {
            const BYTE* pEntry = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
            if (pEntry == nullptr)
                return 1;
            std::memcpy(entry, pEntry, sizeof entry);
        }
        CapabilityType feature = pField->feature;
        int nOff = pField->nOff;
        const void* pSrc = &nValue;
        if (nId == ctSpecialPages) {
            // 0 and 2 turn special pages on in one of two fields; others are not tried.
            if (nValue != 0 && nValue != 2)
                return 1;
            // A special-pages table ends at its first entry whose type and source are both 0.
            // Source 1 in the first entry thus makes the table non-empty: value 0 does it in the
            // first table (offset 2), value 2 in the second (1500 + 2 = 1502).
            nOff = nValue == 0 ? 2 : 1502;
            pSrc = &kOne;
        } else if (nId == ctScaling && nValue == 0) {
            nOff = 0;
            pSrc = &kOne;
        } else if (nId == sfTrayPaperSize || nId == sfTrayPaperType) {
            pSrc = entry + nOff;
        }

        ObjectHolder clone(Clone(this));
        if (!clone)
            return 1;
        clone->SetReference(m_pReference);
        IDevMode* pClone = clone.get();
        if (nId == ctScaling && nValue != 0)
            WriteFeatureBytes(pClone, ctScaling, 0, 2, &kZero);   // fit to the paper tried
        else if (nId == ctPrintMode && nValue != 10)
            WriteFeatureBytes(pClone, ctPrintMode, 2, 2, &kZero);
        else if (nId == sfCoverOption || nId == sfSpecialCoverOption) {
            // An option needs a cover.
            const int nTypeOff = nId == sfCoverOption ? 0 : 2400;
            unsigned int cb = 0;
            BlockHolder block = ReadWholeBlock(pClone, feature, nTypeOff, 2, &cb);
            // Both bytes of the type word are 0 when there is no cover, and type 1 is set then. A
            // cover type chosen earlier is kept.
            if (block && block.get()[nTypeOff] == 0 && block.get()[nTypeOff + 1] == 0)
                WriteFeatureBytes(pClone, feature, nTypeOff, 2, &kOne);
        } else if (nId == sfTrayPaperSize || nId == sfTrayPaperType) {
            // The clone is given a table of this one entry, so that the offsets 2 and 4 address
            // the entry under trial and not the first of a longer table.
            pClone->SetFeatureData(ctAdvancedTrayOptions, entry, sizeof entry);
        }

        unsigned int nResult = TryFeatureBytes(pClone, feature, nOff, pField->nLen, pSrc, pNotices);
        clone.reset();

        // For special pages a repair elsewhere (2) is reported as 1; a change of the tried field
        // is what counts.
        if (nId == ctSpecialPages)
            return nResult == 3 ? 3 : 1;
        // A changed field (3) takes precedence over the eco answer, while 1 and 2 both become 5.
        // Duplex value 1 gives 5 when eco printing is enabled and the configurator names duplex an
        // eco option.
        if (nResult != 3 && IsEcoChoice(m_pConfigurator, nId, nValue) && IsEcoPrintingEnabled() &&
            m_pConfigurator->IsEcoOption(id))
            return 5;
        return nResult;
    });
}
