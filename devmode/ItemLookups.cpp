// The item-attribute lookups: what the current settings and the attributes that the
// capability model gives capabilities and items say about a paper, a cover, a page or a
// tray, and the choosers that pick a value suiting the current settings. They read the
// object and ask the configurator; none of them changes the object.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/ItemLookups.h"
#include "foundation/Registry.h"
#include "foundation/WideFormat.h"
#include "model/Capability.h"

#include <cstddef>
#include <cstring>

namespace {

// Rules are asked about this one number for every custom paper: IsPaperConstrained and
// IsPaperRestricting pass 256 even when the paper at hand is, say, 28674.
constexpr unsigned int kCustomPaper = 256;
constexpr unsigned int kFirstUserPaper = 28672;   // + n: the user's custom paper n

// The configurator's custom papers name a size range instead of a paper.
constexpr unsigned int kMinWidth = 254;
constexpr unsigned int kMaxWidth = 3120;
// Heights are compared with a paper's wLength and widths with its wWidth; both ends of each range
// are still allowed.
constexpr unsigned int kMinHeight = 254;
constexpr unsigned int kMaxHeight = 4830;
// A stored custom paper must at least hold its paper value, length and width.
constexpr DWORD kMinStoredPaper = 6;

// There is no upper bound, so each value from 28672 to 65535 counts as a user paper, while 257 to
// 28671 are ordinary paper numbers.
bool IsCustomPaper(unsigned int nPaper)
{
    return nPaper == kCustomPaper || nPaper >= kFirstUserPaper;
}

// The first parameter of that name of the enabled capability is true.
bool CapabilityParamIsTrue(IConfigurator* pConfig, CapabilityType id, const wchar_t* pszName)
{
    return ParamIsTrue(pConfig->GetEnabledCapability(id), pszName);
}

// The value of the enabled capability's first item with that id.
bool ValueOfItemId(IConfigurator* pConfig, CapabilityType id, const wchar_t* pszItemId, unsigned short* pValue)
{
    // The item is found by its id text, such as AUTO or TRAY1, because the number behind that id
    // belongs to the model. On failure *pValue is left untouched, so the caller must supply its
    // own starting value and fallback.
    CCapability* pCapability = pConfig->GetEnabledCapability(id);
    if (pCapability == nullptr)
        return false;
    const CCapabilityItem* pItem = pCapability->FindItem(CString(pszItemId));
    if (pItem == nullptr)
        return false;
    *pValue = static_cast<unsigned short>(pItem->GetIntValue());
    return true;
}

// The word at nOffset of the cover block, when there is a cover and the CoverPage
// capability's parameter of that name is true.
BOOL CoverPaperWord(IDevMode* p, IConfigurator* pConfig, const wchar_t* pszParam, size_t nOffset,
                    unsigned short* pValue)
{
    // One routine serves the paper type, size and source of the cover: the callers differ only in
    // the parameter name and in the offsetof they pass. With a null pValue it becomes a plain
    // yes-or-no question, which is how ChooseOutputBin uses it.
    CoverPageBlock cover;
    ReadFeature(p, ctCoverPage, &cover, sizeof cover);
    if (cover.wType == 0 || !CapabilityParamIsTrue(pConfig, ctCoverPage, pszParam))
        return FALSE;
    if (pValue != nullptr)
        *pValue = static_cast<unsigned short>(LoadU16(&cover, nOffset));
    return TRUE;
}

// The printer keyword of the model's paper of that number, which rules may name in
// place of the number; null when the paper or its keyword is missing.
const CParameter* PaperKeyword(IConfigurator* pConfig, unsigned short nPaper)
{
    const CCapabilityItem* pPaper = pConfig->FindItemById(ctPaperSize, L"VALUE=%u", static_cast<unsigned int>(nPaper));
    return pPaper != nullptr ? pPaper->FindParam(CString(L"PPDKEYWORD")) : nullptr;
}

// A limit of a custom-paper range: the item's parameter, else the capability's, else
// the built-in one.
unsigned int PaperLimit(const CCapabilityItem* pItem, const CCapability* pCapability, const wchar_t* pszName,
                        unsigned int nDefault)
{
    // Each limit is looked up separately, so one range can mix its sources. If the item gives
    // MINWIDTH 500 and the capability gives MINWIDTH 300 and MAXWIDTH 2000, the width range is 500
    // to 2000, and the heights come from the built-in constants.
    CString name(pszName);
    if (const CParameter* p = pItem->FindParam(name))
        return static_cast<unsigned int>(p->GetIntValue());
    if (const CParameter* p = pCapability->FindParam(name))
        return static_cast<unsigned int>(p->GetIntValue());
    return nDefault;
}

// The user's custom paper n as the printer stores it: a value of 6 to 72 bytes read
// into a zeroed paper block. A longer value is not a paper block.
bool ReadUserPaper(IConfigurator* pConfig, int n, PaperBlock* pBlock)
{
    // Zeroing first matters because a stored value may be shorter than the block: after a 6-byte
    // value, the fields beyond those bytes read as 0 and not as stack contents.
    std::memset(pBlock, 0, sizeof *pBlock);
    CRegistryHandler user(pConfig, L"UI", false, nullptr);
    if (user.m_hKey == nullptr)
        return false;
    user.m_strSubName = L"PaperSizeCustom";
    CString name = user.GetValueName(L"Data", n);
    DWORD cb = 0;
    // With a null data pointer the call reports only the size, so a value of the wrong length is
    // refused before anything is copied.
    if (RegQueryValueExW(user.m_hKey, name, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS ||
        cb < kMinStoredPaper || cb > sizeof *pBlock)
        return false;
    // cbRead goes in as the buffer's capacity and comes back as the bytes stored. The length is
    // tested again because the value may change between the two calls; one that has grown past the
    // buffer makes the second call fail.
    DWORD cbRead = sizeof *pBlock;
    if (RegQueryValueExW(user.m_hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(pBlock), &cbRead) !=
            ERROR_SUCCESS ||
        cbRead < kMinStoredPaper) {
        // A failed or short read may have left part of a value in the block, so it is cleared
        // again and the caller never sees half a paper.
        std::memset(pBlock, 0, sizeof *pBlock);
        return false;
    }
    return true;
}

} // namespace

// The three questions of the interface

unsigned int CDevMode::IsColorMode()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Only the first of the two words decides; whatever nonzero value it holds is reported as
        // 1.
        WORD block[2];
        ReadFeature(this, ctColorMode, block, sizeof block);
        return block[0] != 0 ? 1 : 0;
    });
}

unsigned int CDevMode::IsEcoPrintingEnabled()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Mode 1 means on and needs no configurator; mode 2 hands the decision to the device;
        // other stored modes mean off. Mode 3 counts as on only in the device's answer: a stored 3
        // gives 0, but a stored 2 with a device answer of 3 gives 1.
        EcoPrintingBlock eco;
        ReadFeature(this, ctEcoPrinting, &eco, sizeof eco);
        if (eco.wMode == 1)
            return 1;
        if (eco.wMode != 2 || m_pConfigurator == nullptr)
            return 0;
        // The device's eco settings decide; they overwrite the copy, not the object.
        if (!m_pConfigurator->GetEcoSettings(reinterpret_cast<EcoSettings*>(&eco)))
            return 0;
        // wMode now holds the device's value, not the stored one. The cast above relies on
        // EcoSettings and EcoPrintingBlock agreeing in layout, so a change to one must be matched
        // in the other.
        return eco.wMode == 1 || eco.wMode == 3 ? 1 : 0;
    });
}

unsigned int CDevMode::GetEcoPrintingPreview()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Without a configurator or an enabled preview capability the answer is 0; otherwise the
        // stored word is returned as it is, not reduced to 0 or 1.
        if (m_pConfigurator == nullptr || m_pConfigurator->GetEnabledCapability(ctEcoPrintingPreview) == nullptr)
            return 0;
        return FeatureWord(this, ctEcoPrintingPreview);
    });
}

// Settings and attributes

BOOL CDevMode::IsEcoOptionsInForce()
{
    // The null list asks for the state alone, without its reasons. A state other than 1 counts, so
    // EcoPrinting being unusable (3) or not in charge (4) both put the eco options in force.
    return m_pConfigurator->GetEnabledCapability(ctEcoOptions) != nullptr &&
           GetFeatureState(ctEcoPrinting, nullptr) != 1;
}

BOOL CDevMode::IsEnvelopePaper(unsigned short nPaper)
{
    // 0 stands for the current paper, whose number is the first word of the paper block. The
    // verdict then comes from the ENVELOPE parameter of the model's item, not from the paper's
    // dimensions.
    if (nPaper == 0)
        nPaper = FeatureWord(this, ctPaperSize, sizeof(PaperBlock));
    return ParamIsTrue(m_pConfigurator->FindItemById(ctPaperSize, L"VALUE=%u", static_cast<unsigned int>(nPaper)),
                       L"ENVELOPE");
}

bool CDevMode::IsLargePaper(unsigned short nPaper)
{
    // As for envelopes, 0 selects the current paper, and large is what the model's LARGE parameter
    // says; no sizes are compared here.
    if (nPaper == 0)
        nPaper = FeatureWord(this, ctPaperSize, sizeof(PaperBlock));
    return ParamIsTrue(m_pConfigurator->FindItemById(ctPaperSize, L"VALUE=%u", static_cast<unsigned int>(nPaper)),
                       L"LARGE");
}

bool CDevMode::IsItemExcluded(CapabilityType id, const wchar_t* pszItemValue)
{
    // The configurator's language is the only setting weighed, so an item that conflicts with the
    // current paper or finisher is not excluded by this test.
    return m_pConfigurator->IsItemRestrictedStr(GetCapabilityName(id), pszItemValue, GetCapabilityName(ctLang),
                                                m_pConfigurator->GetLanguage(), nullptr);
}

BOOL CDevMode::GetPageType(CapabilityType page, unsigned short* pType)
{
    WORD block[2];
    ReadFeature(this, page, block, sizeof block);
    // Both conditions are needed: the model must give this page a paper type of its own, and the
    // first word must be nonzero. On FALSE, *pType keeps its old value.
    if (!CapabilityParamIsTrue(m_pConfigurator, page, L"PAPERTYPE") || block[0] == 0)
        return FALSE;
    if (pType != nullptr)
        *pType = block[1];
    return TRUE;
}

BOOL CDevMode::GetCoverSetting(unsigned short nMinOption, unsigned short* pOption, unsigned short* pType)
{
    CoverPageBlock cover;
    ReadFeature(this, ctCoverPage, &cover, sizeof cover);
    // A stored cover type must also exist as an item of the model. nMinOption filters the option:
    // 1 rejects a cover whose wOption is 0, while 0 accepts every option. Neither output is
    // written on FALSE.
    if (cover.wType == 0 || cover.wOption < nMinOption ||
        m_pConfigurator->FindItemById(ctCoverPage, L"VALUE=%u", static_cast<unsigned int>(cover.wType)) == nullptr)
        return FALSE;
    if (pOption != nullptr)
        *pOption = cover.wOption;
    if (pType != nullptr)
        *pType = cover.wType;
    return TRUE;
}

BOOL CDevMode::GetCoverPaperType(unsigned short* pType)
{
    return CoverPaperWord(this, m_pConfigurator, L"PAPERTYPE", offsetof(CoverPageBlock, wPaperType), pType);
}

BOOL CDevMode::GetCoverPaperSize(unsigned short* pPaper)
{
    return CoverPaperWord(this, m_pConfigurator, L"PAPERSIZE", offsetof(CoverPageBlock, paper.wPaper), pPaper);
}

BOOL CDevMode::GetCoverPaperSource(unsigned short* pSource)
{
    return CoverPaperWord(this, m_pConfigurator, L"PAPERSOURCE", offsetof(CoverPageBlock, wPaperSource), pSource);
}

BOOL CDevMode::IsRestrictedByPageType(CapabilityType id, CapabilityType page)
{
    if (!CapabilityParamIsTrue(m_pConfigurator, page, L"PAPERTYPE"))
        return FALSE;
    // The last number is a byte offset into the two-word page block: 2 reaches the second word,
    // the same one that GetPageType returns as block[1].
    return m_pConfigurator->IsRestrictedById(id, ctPaperType, FeatureWord(this, page, kTwoWordBlock, 2), nullptr);
}

BOOL CDevMode::IsRestrictedByPageSource(CapabilityType id, CapabilityType page)
{
    if (!CapabilityParamIsTrue(m_pConfigurator, page, L"PAPERSOURCE"))
        return FALSE;
    // Offset 0 reads the source, which is the same word that GetPageType requires to be nonzero.
    return m_pConfigurator->IsRestrictedById(id, ctPaperSource, FeatureWord(this, page, kTwoWordBlock, 0), nullptr);
}

BOOL CDevMode::IsRestrictedByCoverPaper(CapabilityType id)
{
    CoverPageBlock cover;
    ReadFeature(this, ctCoverPage, &cover, sizeof cover);
    // The cover's paper counts only with option 1 exactly; a higher option does not pass, unlike
    // the minimum test in GetCoverSetting.
    if (cover.wOption != 1 || !CapabilityParamIsTrue(m_pConfigurator, ctCoverPage, L"PAPERSIZE"))
        return FALSE;
    return IsPaperRestricting(id, cover.paper.wPaper);
}

BOOL CDevMode::IsRestrictedByFoldMethod(CapabilityType id)
{
    LayoutOptionsBlock layout;
    ReadFeature(this, ctLayoutOptions, &layout, sizeof layout);
    // The fold method has a say only under layout type 3; for other layouts the stored wFoldMethod
    // is ignored and the configurator is not asked.
    return layout.wType == 3 && m_pConfigurator->IsRestrictedById(id, ctFoldMethod, layout.wFoldMethod, nullptr);
}

BOOL CDevMode::IsRestrictedByBookletFinishing(CapabilityType id)
{
    LayoutOptionsBlock layout;
    ReadFeature(this, ctLayoutOptions, &layout, sizeof layout);
    // The finishing value is a feature of its own, but it too matters only while the layout type
    // is 3.
    return layout.wType == 3 &&
           m_pConfigurator->IsRestrictedById(id, ctBookletFinishing, FeatureWord(this, ctBookletFinishing), nullptr);
}

BOOL CDevMode::HasGrayAndColorCopies()
{
    return FeatureWord(this, ctGrayCopies) != 0 && FeatureWord(this, ctColorCopies) != 0;
}

BOOL CDevMode::GetSeparatorSource(unsigned short* pSource)
{
    WORD block[2];
    ReadFeature(this, ctTransparencySeparator, block, sizeof block);
    if (block[0] == 0)
        return FALSE;
    // A separator whose capability has no PAPERSOURCE parameter still yields TRUE, with source 0
    // in place of the stored second word. Callers must therefore read 0 as having no source of its
    // own, not as having no separator.
    if (pSource != nullptr)
        *pSource = CapabilityParamIsTrue(m_pConfigurator, ctTransparencySeparator, L"PAPERSOURCE") ? block[1] : 0;
    return TRUE;
}

BOOL CDevMode::HasFitPageLayout()
{
    // This asks what the model offers and does not read the current layout, so TRUE does not mean
    // that fitting to the page is switched on.
    return CapabilityParamIsTrue(m_pConfigurator, ctLayoutOptions, L"FITPAGE");
}

BOOL CDevMode::HasPsFitPage()
{
    return CapabilityParamIsTrue(m_pConfigurator, ctScaling, L"PSFITPAGE");
}

unsigned short CDevMode::GetAutoSource()
{
    unsigned short nValue = 0;
    // A missing AUTO item and one whose value is 0 both fall back to 7, so the result is never 0
    // and can be compared with candidate sources directly.
    if (!ValueOfItemId(m_pConfigurator, ctPaperSource, L"AUTO", &nValue) || nValue == 0)
        return 7;
    return nValue;
}

unsigned short CDevMode::GetTray1Source()
{
    unsigned short nValue = 0;
    // There is no substitute number here, unlike in GetAutoSource: a model without a TRAY1 item
    // gives 0, and the caller has to handle it.
    if (!ValueOfItemId(m_pConfigurator, ctPaperSource, L"TRAY1", &nValue))
        return 0;
    return nValue;
}

unsigned short CDevMode::GetEnvelopePaperType()
{
    unsigned short nValue = 0;
    // The fallback 8 covers both a missing ENVELOPE item and one with value 0, so ChoosePaperType
    // gets a nonzero first candidate for an envelope.
    if (!ValueOfItemId(m_pConfigurator, ctPaperType, L"ENVELOPE", &nValue) || nValue == 0)
        return 8;
    return nValue;
}

// Choosers

BOOL CDevMode::ChoosePaperType(unsigned short* pType, unsigned short nPaper, unsigned short nPreferred)
{
    // An envelope first tries the envelope type, any other paper the preferred one.
    unsigned short nFirst = IsEnvelopePaper(nPaper) ? GetEnvelopePaperType() : nPreferred;
    // The lambda is the acceptance test for a candidate type t. The paper is judged through
    // IsPaperConstrained and not by a direct rule query, so custom ranges and printer keywords are
    // respected.
    return ChooseItemValue(m_pConfigurator, ctPaperType, pType, &nFirst, [&](unsigned short t) {
        return !IsPaperConstrained(ctPaperType, t, nPaper, ctPaperSize);
    });
}

BOOL CDevMode::ChooseSource(unsigned short* pSource, const SourceQuery* pQuery, unsigned short nPreferred)
{
    if (pQuery == nullptr)
        return FALSE;
    // The automatic source is looked up once, outside the lambda, because it is the same for each
    // candidate tested.
    const unsigned short nAuto = GetAutoSource();
    IConfigurator* pConfig = m_pConfigurator;
    return ChooseItemValue(pConfig, ctPaperSource, pSource, &nPreferred, [&](unsigned short s) {
        if (IsPaperConstrained(ctPaperSource, s, pQuery->wPaper, ctPaperSize))
            return false;
        if (pConfig->IsItemRestrictedById(ctPaperSource, s, ctPaperType, pQuery->wPaperType, nullptr))
            return false;
        if (IsSourceRestrictedByTrays(pConfig, s, pQuery->awTrays))
            return false;
        // With bAutoOnly set, every source but the automatic one is refused, and the automatic one
        // must still pass the remaining tests.
        if (pQuery->bAutoOnly != 0 && s != nAuto)
            return false;
        return !pConfig->IsItemRestrictedById(ctPaperSource, s, ctOptionalMPManual, pQuery->wManualFeed, nullptr);
    });
}

BOOL CDevMode::ChooseSourceNotAuto(unsigned short* pSource, const TraySourceQuery* pQuery, unsigned short nPreferred)
{
    if (pQuery == nullptr)
        return FALSE;
    const unsigned short nAuto = GetAutoSource();
    IConfigurator* pConfig = m_pConfigurator;
    return ChooseItemValue(pConfig, ctPaperSource, pSource, &nPreferred, [&](unsigned short s) {
        // This is the reverse of bAutoOnly: the automatic source is ruled out even if it is
        // nPreferred. The paper type plays no part here, whereas ChooseSource does weigh it.
        if (s == nAuto || IsPaperConstrained(ctPaperSource, s, pQuery->wPaper, ctPaperSize))
            return false;
        if (IsSourceRestrictedByTrays(pConfig, s, pQuery->awTrays))
            return false;
        return !pConfig->IsItemRestrictedById(ctPaperSource, s, ctOptionalMPManual, pQuery->wManualFeed, nullptr);
    });
}

BOOL CDevMode::ChooseOutputBin(unsigned short* pBin, const OutputBinQuery* pQuery, unsigned short nPreferred)
{
    if (pQuery == nullptr)
        return FALSE;
    // These four flags come from this object, while the values tested below come from the query. A
    // query value for a cover or page paper that the object does not use is thus ignored. Null is
    // passed because only the yes or no is wanted.
    const bool bCoverSize = GetCoverPaperSize(nullptr) != FALSE;
    const bool bCoverType = GetCoverPaperType(nullptr) != FALSE;
    const bool bFirstType = GetPageType(ctFirstPage, nullptr) != FALSE;
    const bool bLastType = GetPageType(ctLastPage, nullptr) != FALSE;
    IConfigurator* pConfig = m_pConfigurator;
    const OutputBinQuery& q = *pQuery;
    return ChooseItemValue(pConfig, ctOutputBin, pBin, &nPreferred, [&](unsigned short b) {
        auto restricted = [&](CapabilityType other, unsigned int nValue) {
            return pConfig->IsItemRestrictedById(ctOutputBin, b, other, nValue, nullptr);
        };
        // These accessories and settings are tested unconditionally; one restricting rule is
        // enough to refuse bin b.
        if (restricted(ctOptionalOutputBin, q.wOptionalOutputBin) ||
            restricted(ctOptionalInnerOutputBin, q.wOptionalInnerOutputBin) || restricted(ctMailBox, q.wMailBox) ||
            restricted(ctFinisher, q.wFinisher) || restricted(ctLayoutOptions, q.wLayoutType) ||
            restricted(ctDuplex, q.wDuplex) || restricted(ctStapler, q.wStapler) ||
            restricted(ctHolePunching, q.wHolePunching) || restricted(ctPaperSource, q.wPaperSource))
            return false;
        if (q.wLayoutType == 3 && restricted(ctBookletFinishing, q.wBookletFinishing))
            return false;
        // Scaling is tested by value: bScaled asks about 1 and bFitToOtherPaper about 0. When both
        // are set, the bin has to be free of rules against either.
        if (q.bScaled != 0 && restricted(ctScaling, 1))
            return false;
        if (q.bFitToOtherPaper != 0 && restricted(ctScaling, 0))
            return false;
        if (IsPaperConstrained(ctOutputBin, b, q.wPaper, ctPaperSize))
            return false;
        // The cover's paper gets the same custom-range and keyword treatment as the main paper,
        // but only when the cover really has a size of its own.
        if (bCoverSize && IsPaperConstrained(ctOutputBin, b, q.wCoverPaper, ctPaperSize))
            return false;
        if (restricted(ctPaperType, q.wPaperType))
            return false;
        if (bCoverType && restricted(ctPaperType, q.wCoverPaperType))
            return false;
        if (bFirstType && restricted(ctPaperType, q.wFirstPageType))
            return false;
        return !(bLastType && restricted(ctPaperType, q.wLastPageType));
    });
}

BOOL CDevMode::ChooseStaplePosition(unsigned short* pPos, const StapleQuery* pQuery)
{
    if (pQuery == nullptr)
        return FALSE;
    IConfigurator* pConfig = m_pConfigurator;
    const StapleQuery& q = *pQuery;
    // Null means that no position is preferred. The feed is LEF when exactly one of "position is
    // 2" and "orientation is 1" holds: position 2 with orientation 1 gives SEF, position 2 with
    // orientation 2 gives LEF, and position 1 with orientation 1 gives LEF.
    return ChooseItemValue(pConfig, ctStaplePosition, pPos, nullptr, [&](unsigned short p) {
        // The feed direction that the position asks of the paper.
        CapabilityType feed = ((p == 2) != (q.wOrientation == 1)) ? ctPaperSizeLEF : ctPaperSizeSEF;
        // The stapler setting is checked against the paper in that feed direction, so a position
        // drops out when its direction is ruled out, even if the other direction would do.
        if (IsPaperConstrained(ctStapler, q.wStapler, q.wPaper, feed))
            return false;
        return !pConfig->IsItemRestrictedById(ctStaplePosition, p, ctStapler, q.wStapler, nullptr);
    });
}

// Papers and their constraints

BOOL CDevMode::IsPaperConstrained(CapabilityType id, unsigned short nValue, unsigned short nPaper,
                                  CapabilityType paperCap)
{
    IConfigurator* pConfig = m_pConfigurator;
    // This must start as null: after the query, a non-null pointer is taken to mean that a rule
    // for the paper's number was found and its answer is final.
    CConstraint* pConstraint = nullptr;
    if (IsCustomPaper(nPaper)) {
        // The rules are asked about 256, not the user paper's own number; CheckCustomPaperLimits
        // then refines the answer with the real dimensions.
        bool bRestricted = pConfig->IsItemRestrictedById(id, nValue, paperCap, kCustomPaper, &pConstraint);
        return CheckCustomPaperLimits(bRestricted, pConstraint, nPaper);
    }
    bool bRestricted = pConfig->IsItemRestrictedById(id, nValue, paperCap, nPaper, &pConstraint);
    if (pConstraint != nullptr)
        return bRestricted;
    // No rule names the paper's number: a rule may name its printer keyword.
    const CParameter* pKeyword = PaperKeyword(pConfig, nPaper);
    if (pKeyword == nullptr)
        return bRestricted;
    // Sixteen characters are ample, as the largest value, 65535, takes five digits and a
    // terminator. The number is turned into text because the keyword query takes both values as
    // strings.
    wchar_t szValue[16];
    if (ZepFormat(szValue, 16, L"%ld", static_cast<long>(nValue)) < 0)
        return bRestricted;
    return pConfig->IsItemRestrictedByIdStr(id, szValue, paperCap, pKeyword->GetValue(), nullptr);
}

BOOL CDevMode::IsPaperRestricting(CapabilityType id, unsigned short nPaper)
{
    IConfigurator* pConfig = m_pConfigurator;
    CConstraint* pConstraint = nullptr;
    if (IsCustomPaper(nPaper)) {
        // The course is that of IsPaperConstrained, but the question is about the capability as a
        // whole and not one of its values, so no number has to be formatted for the keyword query.
        bool bRestricted = pConfig->IsRestrictedById(id, ctPaperSize, kCustomPaper, &pConstraint);
        return CheckCustomPaperLimits(bRestricted, pConstraint, nPaper);
    }
    bool bRestricted = pConfig->IsRestrictedById(id, ctPaperSize, nPaper, &pConstraint);
    if (pConstraint != nullptr)
        return bRestricted;
    const CParameter* pKeyword = PaperKeyword(pConfig, nPaper);
    if (pKeyword == nullptr)
        return bRestricted;
    return pConfig->IsRestrictedByIdStr(id, ctPaperSize, pKeyword->GetValue(), nullptr);
}

BOOL CDevMode::CheckCustomPaperLimits(BOOL bRestricted, CConstraint* pConstraint, unsigned short nPaper)
{
    // Every early exit hands back the rule's own answer, so the limits matter only when the rule
    // carries a CUSTOMPAPER range and both that range and the paper can be read.
    if (!IsCustomPaper(nPaper) || pConstraint == nullptr)
        return bRestricted;
    const CParameter* pRange = pConstraint->CParameterSupport::FindParam(CString(L"CUSTOMPAPER"));
    if (pRange == nullptr)
        return bRestricted;
    const CCapability* pCapability = m_pConfigurator->GetCapability(GetCapabilityName(ctCustomPaper));
    if (pCapability == nullptr)
        return bRestricted;
    const CCapabilityItem* pItem = pCapability->GetItem(pRange->GetIntValue());
    if (pItem == nullptr)
        return bRestricted;
    const unsigned int nMinWidth = PaperLimit(pItem, pCapability, L"MINWIDTH", kMinWidth);
    const unsigned int nMaxWidth = PaperLimit(pItem, pCapability, L"MAXWIDTH", kMaxWidth);
    const unsigned int nMinHeight = PaperLimit(pItem, pCapability, L"MINHEIGHT", kMinHeight);
    const unsigned int nMaxHeight = PaperLimit(pItem, pCapability, L"MAXHEIGHT", kMaxHeight);

    PaperBlock paper;
    // A user paper is read from the registry, 28674 being number 2, while plain 256 takes its
    // dimensions from this object's current PaperSize block.
    bool bUsable = nPaper >= kFirstUserPaper
                       ? ReadUserPaper(m_pConfigurator, static_cast<int>(nPaper - kFirstUserPaper), &paper)
                       : ReadFeature(this, ctPaperSize, &paper, sizeof paper);
    // From here bRestricted no longer counts. With the built-in limits, width 2100 and length 2970
    // give FALSE even if the rule said TRUE, and width 3200 gives TRUE even if the rule said
    // FALSE.
    if (!bUsable)
        return bRestricted;
    // The range decides, not the rule's own answer.
    return paper.wWidth < nMinWidth || paper.wWidth > nMaxWidth || paper.wLength < nMinHeight ||
           paper.wLength > nMaxHeight;
}

unsigned int CDevMode::CollectAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems)
{
    if (pItems == nullptr)
        return 0;
    // A capability that is not enabled adds nothing. Items are added in the model's order, after
    // the language test of IsItemExcluded.
    if (CCapability* pCapability = m_pConfigurator->GetEnabledCapability(id)) {
        for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
            const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
            if (pItem != nullptr && !IsItemExcluded(id, pItem->GetValue()))
                pItems->Add(pItem->GetIntValue());
        }
    }
    // The array is not emptied first and its whole size is returned: with 2 entries on entry and 3
    // added, the result is 5. A caller that wants only this feature's count must pass an empty
    // array.
    return static_cast<unsigned int>(pItems->GetSize());
}

BOOL CDevMode::IsMultiBinModeRestricted(unsigned int* pHasFinisherConstraints, unsigned int* pHasMailBoxConstraints)
{
    IConfigurator* pConfig = m_pConfigurator;
    // Whether rules exist at all is asked separately from whether they restrict now, because the
    // final decision needs both. The two outputs are written whatever the answer turns out to be.
    const bool bHasFinisher = pConfig->HasConstraintsOnById(ctMultiBinMode, ctFinisher);
    const bool bHasMailBox = pConfig->HasConstraintsOnById(ctMultiBinMode, ctMailBox);
    if (pHasFinisherConstraints != nullptr)
        *pHasFinisherConstraints = bHasFinisher ? 1 : 0;
    if (pHasMailBoxConstraints != nullptr)
        *pHasMailBoxConstraints = bHasMailBox ? 1 : 0;
    const bool bFinisher = pConfig->IsRestrictedById(ctMultiBinMode, ctFinisher, FeatureWord(this, ctFinisher), nullptr);
    const bool bMailBox = pConfig->IsRestrictedById(ctMultiBinMode, ctMailBox, FeatureWord(this, ctMailBox), nullptr);
    // An accessory without rules has no vote, so the other one decides alone. When both have
    // rules, both must restrict: if the finisher rules the mode out but the mailbox allows it, the
    // result is FALSE.
    if (!bHasFinisher)
        return bMailBox;
    if (!bHasMailBox)
        return bFinisher;
    return bFinisher && bMailBox;
}
