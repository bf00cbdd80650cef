#pragma once
// The records the callers of the choosers fill, the ids that address one word of a
// block, and the reads of feature blocks that the feature rules share.
#include "configurator/IConfigurator.h"
#include "devmode/BlockAccess.h"
#include "devmode/IDevMode.h"
#include "model/Capability.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

#pragma pack(push, 2)

// What a paper source must suit: the paper, its type, the manual-feed state of the
// multi-purpose tray and the installed trays.
struct SourceQuery
{
    WORD wPaper;
    WORD wPaperType;
    WORD wManualFeed;   // tested against OptionalMPManual (211)
    WORD wReserved;
    DWORD bAutoOnly;    // only the automatic source will do
    WORD awTrays[6];    // OptionalTray (33), OptionalTray2 to OptionalTray6 (176-180)
};

// The same for a source that is never the automatic one.
struct TraySourceQuery
{
    WORD wPaper;
    WORD wManualFeed;
    WORD awTrays[6];
};

// What an output bin must suit.
struct OutputBinQuery
{
    WORD wOptionalOutputBin;
    WORD wOptionalInnerOutputBin;
    WORD wMailBox;
    WORD wFinisher;
    WORD wLayoutType;
    WORD wBookletFinishing;
    WORD wPaper;
    WORD wCoverPaper;
    WORD wPaperType;
    WORD wCoverPaperType;
    WORD wFirstPageType;
    WORD wLastPageType;
    WORD wDuplex;
    WORD wPaperSource;
    WORD wHolePunching;
    WORD wStapler;
    DWORD bScaled;           // a percentage other than 100
    DWORD bFitToOtherPaper;  // fitted to the Scaling paper
};

// What a staple position must suit.
struct StapleQuery
{
    WORD wStapler;
    WORD wPaper;
    WORD wOrientation;   // 1 portrait
};

#pragma pack(pop)

static_assert(sizeof(SourceQuery) == 24 && offsetof(SourceQuery, bAutoOnly) == 8 &&
                  offsetof(SourceQuery, awTrays) == 12,
              "SourceQuery");
static_assert(sizeof(TraySourceQuery) == 16 && offsetof(TraySourceQuery, awTrays) == 4, "TraySourceQuery");
static_assert(sizeof(OutputBinQuery) == 40 && offsetof(OutputBinQuery, wStapler) == 30 &&
                  offsetof(OutputBinQuery, bScaled) == 32 && offsetof(OutputBinQuery, bFitToOtherPaper) == 36,
              "OutputBinQuery");
static_assert(sizeof(StapleQuery) == 6, "StapleQuery");

// Ids that address one word of another feature's block (trial settings and item lists).
enum SubFieldId : unsigned int
{
    sfCoverOption = 162,          // CoverPage option
    sfCoverPaperSize = 163,
    sfCoverPaperType = 164,
    sfCoverPaperSource = 165,
    sfFirstPagePaperType = 166,
    sfFirstPageSource = 167,
    sfLastPagePaperType = 168,
    sfLastPageSource = 169,
    sfPaperTypeList = 171,
    sfSeparatorSource = 175,
    sfTrayPaperSize = 187,        // AdvancedTrayOptions entry
    sfTrayPaperType = 188,
    sfSpecialPaperType = 189,     // SpecialPages
    sfSpecialCoverType = 190,
    sfSpecialCoverOption = 191,
    sfSpecialSource = 192,
    sfSpecialDuplex = 193,
    sfSpecialFirstType = 194,
    sfSpecialFirstSource = 195,
};

// The first parameter of that name of a capability or an item is true; false for none.
inline bool ParamIsTrue(const CParameterSupport* pHolder, const wchar_t* pszName)
{
    if (pHolder == nullptr)
        return false;
    const CParameter* p = pHolder->FindParam(CString(pszName));
    return p != nullptr && p->IsTrue();
}

// The installed trays, in the order of the OptionalTray block's words.
constexpr int kTrayCount = 6;
inline constexpr CapabilityType kOptionalTrayIds[kTrayCount] = { ctOptionalTray,  ctOptionalTray2, ctOptionalTray3,
                                                                 ctOptionalTray4, ctOptionalTray5, ctOptionalTray6 };

// The paper source is ruled out by the value of one of the installed trays (pTrays: a
// word for each, in the order of kOptionalTrayIds).
inline bool IsSourceRestrictedByTrays(IConfigurator* pConfig, unsigned int nSource, const WORD* pTrays)
{
    for (int i = 0; i < kTrayCount; ++i) {
        if (pConfig->IsItemRestrictedById(ctPaperSource, nSource, kOptionalTrayIds[i], pTrays[i], nullptr))
            return true;
    }
    return false;
}

// The item of that id of the enabled EcoOptions capability ("Nup", "Booklet") has the
// value "TRUE", exactly.
inline bool IsEcoOptionItemTrue(IConfigurator* pConfig, const wchar_t* pszItem)
{
    const CCapability* pEco = pConfig->GetEnabledCapability(ctEcoOptions);
    if (pEco == nullptr)
        return false;
    const CCapabilityItem* pItem = pEco->FindItem(CString(pszItem));
    return pItem != nullptr && pItem->GetValue() == L"TRUE";
}

// The largest block the rules read whole.
constexpr unsigned int kMaxRuleBlock = 600;

// Reads a feature's block into a zeroed buffer of cb bytes: a feature the object does
// not hold, or whose block is larger than cb, reads as zeros. True when it was read.
inline bool ReadFeature(IDevMode* p, CapabilityType id, void* pBlock, unsigned int cb)
{
    std::memset(pBlock, 0, cb);
    return p->GetFeatureData(id, pBlock, cb) != 0;
}

// The u16 at byte nOffset of a block of cb bytes (at most kMaxRuleBlock).
inline WORD FeatureWord(IDevMode* p, CapabilityType id, unsigned int cb = 2, unsigned int nOffset = 0)
{
    BYTE block[kMaxRuleBlock];
    if (cb > sizeof block || nOffset + 2 > cb)
        return 0;
    ReadFeature(p, id, block, cb);
    return static_cast<WORD>(LoadU16(block, nOffset));
}

// The choosers' pattern: the first candidate (when given), then the values of the enabled
// capability's items in order; the first that passes goes to *pOut. When none passes,
// *pOut keeps the caller's value.
template <class TTest>
BOOL ChooseItemValue(IConfigurator* pConfig, CapabilityType id, unsigned short* pOut, const unsigned short* pFirst,
                     TTest test)
{
    if (pOut == nullptr)
        return FALSE;
    if (pFirst != nullptr && test(*pFirst)) {
        *pOut = *pFirst;
        return TRUE;
    }
    if (CCapability* pCapability = pConfig->GetEnabledCapability(id)) {
        for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
            const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
            if (pItem == nullptr)
                continue;
            unsigned short nValue = static_cast<unsigned short>(pItem->GetIntValue());
            if (test(nValue)) {
                *pOut = nValue;
                return TRUE;
            }
        }
    }
    return FALSE;
}
