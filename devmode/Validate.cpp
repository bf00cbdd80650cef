// Validation: the passes that put every unusable feature back to its previous value or
// the driver default, the validators that close each pass, the checksum stamp at the
// end, and the direct consequences of one changed feature.
#include "devmode/DevMode.h"

#include "configurator/ConfiguratorRecords.h"
#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/FeatureBytes.h"
#include "devmode/ItemLookups.h"
#include "devmode/ValidationMgr.h"
#include "foundation/Trace.h"

#include <cstring>
#include <memory>

namespace {

// Passes run at most, the first included; the pass number that reports the limit.
constexpr int kPassLimit = 10;

constexpr unsigned int kStatusValid = 0;
constexpr unsigned int kStatusRepaired = 5023;
constexpr unsigned int kStatusPassLimit = 1003;

// A place of the pass's closing list: the validator and what it receives besides the
// manager (exactly one of the three is set).
struct ValidatorPlace
{
    void (CDevMode::*pfnPlain)(CDmValidationMgr*);
    void (CDevMode::*pfnTrigger)(CDmValidationMgr*, CapabilityType);
    void (CDevMode::*pfnContext)(CDmValidationMgr*, IDevMode*);
};

constexpr ValidatorPlace Plain(void (CDevMode::*pfn)(CDmValidationMgr*))
{
    return { pfn, nullptr, nullptr };
}
constexpr ValidatorPlace WithTrigger(void (CDevMode::*pfn)(CDmValidationMgr*, CapabilityType))
{
    return { nullptr, pfn, nullptr };
}
constexpr ValidatorPlace WithContext(void (CDevMode::*pfn)(CDmValidationMgr*, IDevMode*))
{
    return { nullptr, nullptr, pfn };
}

// Place 0 runs only when the caller has just set PrinterMemory.
const ValidatorPlace kValidators[] = {
    Plain(&CDevMode::ValidatePrinterMemory),                   // 0
    WithTrigger(&CDevMode::ValidateEcoPrinting),               // 1
    WithContext(&CDevMode::ValidateEcoPrintingOptions),        // 2
    WithTrigger(&CDevMode::ValidateCopies),                    // 3
    Plain(&CDevMode::ValidateOptionalTray),                    // 4
    WithTrigger(&CDevMode::ValidateSpecialPageEntries),        // 5
    WithTrigger(&CDevMode::ValidateSpecialPages),              // 6
    Plain(&CDevMode::ValidateScalingPaper),                    // 7
    Plain(&CDevMode::ValidatePaperType),                       // 8
    WithTrigger(&CDevMode::ValidateCoverPage),                 // 9
    Plain(&CDevMode::ValidatePageSettings),                    // 10
    Plain(&CDevMode::ValidatePaperSource),                     // 11
    Plain(&CDevMode::ValidateTransparencySeparator),           // 12
    Plain(&CDevMode::ValidateScalingTray),                     // 13
    WithContext(&CDevMode::ValidateOutputOption),              // 14
    Plain(&CDevMode::ValidateStapler),                         // 15
    Plain(&CDevMode::ValidateOffset),                          // 16
    Plain(&CDevMode::ValidateOutputBin),                       // 17
    Plain(&CDevMode::ValidateHolePunching),                    // 18
    Plain(&CDevMode::ValidateJobStorage),                      // 19
    Plain(&CDevMode::ValidateOrientation),                     // 20
    WithTrigger(&CDevMode::ValidateSortOptions),               // 21
    Plain(&CDevMode::ValidateLayoutOrientation),               // 22
    WithTrigger(&CDevMode::ValidateQuality),                   // 23
    Plain(&CDevMode::ValidateAdjustmentLevels),                // 24
    Plain(&CDevMode::ValidateEcoPrintingFinal),                // 25
};
static_assert(sizeof kValidators / sizeof kValidators[0] == 26, "26 places");

// The single reason of a list: its element when it holds exactly one, else 0.
unsigned int SingleReason(const CSimpleArrayEx<FeatureReason>& reasons)
{
    return reasons.GetSize() == 1 ? static_cast<unsigned int>(reasons[0]) : 0;
}

} // namespace

// Validate

unsigned int CDevMode::Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices,
                                IDevMode* pTouch, unsigned int nTrigger, void* pContext)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Marks in this object or in its reference would change the object or the
        // previous state.
        if (pTouch == this || (pTouch != nullptr && pTouch == m_pReference))
            pTouch = nullptr;
        if (pResetIds != nullptr)
            pResetIds->RemoveAll();
        if (pTouchedIds != nullptr)
            pTouchedIds->RemoveAll();
        if (pNotices != nullptr)
            pNotices->RemoveAll();
        if (pTouch != nullptr)
            pTouch->CopyFrom(this);

        ObjectHolder previous(Clone(m_pReference));
        ObjectHolder defaults(previous ? Clone(nullptr) : nullptr);
        if (!previous || !defaults) {
            // Nothing can be put back: the object stays as it is, and unstamped, so that a
            // later validation does not skip it.
            LogMessage(L"CDevMode::Validate(0x%x) - no validation state.", TraceAddress(m_pDevMode));
            m_nStatus = kStatusValid;
            return 0u;
        }

        CDmValidationMgr mgr;
        mgr.m_bFull = pResetIds != nullptr && pTouchedIds != nullptr && pNotices != nullptr && pTouch != nullptr;
        mgr.m_pObject = this;
        mgr.m_pPrevious = previous.get();
        mgr.m_pDefault = defaults.get();
        mgr.m_pTouch = pTouch;
        mgr.m_pChanged = pChanged;
        mgr.m_pResetIds = pResetIds;
        mgr.m_pTouchedIds = pTouchedIds;
        mgr.m_pNotices = pNotices;
        mgr.m_pConfigurator = m_pConfigurator;

        const CapabilityType trigger = static_cast<CapabilityType>(nTrigger);
        IDevMode* pOther = static_cast<IDevMode*>(pContext);
        bool bFirstChanged = false;
        int nPass = 1;
        try {
            bFirstChanged = ValidatePass(&mgr, trigger, pOther) != 0;
            if (!bFirstChanged) {
                LogMessage(L"CDevMode::Validate(0x%x) - nothing to validate.", TraceAddress(m_pDevMode));
            } else {
                for (;;) {
                    if (++nPass == kPassLimit)
                        break;
                    if (ValidatePass(&mgr, trigger, pOther) == 0)
                        break;
                }
                LogMessage(L"CDevMode::Validate(0x%x) - some constrained fields have been validated (validation "
                           L"cycles: %d).",
                           TraceAddress(m_pDevMode), nPass);
            }
        } catch (...) {
            // Exhausted memory in the middle of a pass: what was repaired stays repaired.
            if (nPass == 1)
                bFirstChanged = mgr.m_bChanged != 0;
        }

        // Stamped whatever happened, so that the record is known as validated.
        if (m_pDevMode != nullptr)
            SetCRC(ComputeCRC());
        previous.reset();
        defaults.reset();

        if (nPass == kPassLimit)
            m_nStatus = kStatusPassLimit;
        else
            m_nStatus = bFirstChanged ? kStatusRepaired : kStatusValid;
        return bFirstChanged ? 1u : 0u;
    });
}

unsigned int CDevMode::ValidatePass(CDmValidationMgr* pMgr, CapabilityType nTrigger, IDevMode* pContext)
{
    IConfigurator* pConfig = pMgr->m_pConfigurator;
    if (pConfig != nullptr) {
        CSimpleArrayEx<FeatureReason> reasons;
        unsigned int nSingle = 0;
        // Asked at most once a pass: whether the device's eco record is there.
        int nEcoRecord = -1;
        auto ecoRecordThere = [&]() {
            if (nEcoRecord < 0) {
                EcoPrintingBlock record = {};
                nEcoRecord = pConfig->GetEcoSettings(reinterpret_cast<EcoSettings*>(&record)) ? 1 : 0;
            }
            return nEcoRecord == 1;
        };
        // A feature is visited when the model offers it, it is unusable, and not only
        // because of the emulation, a read-only object or eco printing.
        auto enters = [&](CapabilityType id) {
            if (pConfig->GetEnabledCapability(id) == nullptr || GetFeatureState(id, &reasons) == 1)
                return false;
            nSingle = SingleReason(reasons);
            if (reasons.GetSize() == 1)
                return nSingle < FR_EMULATION;
            // Eco printing that governs a feature is forced eco printing, and the first
            // validator writes the device's eco record over the feature again in this
            // very pass: a reset for another conflict would be undone in every pass and
            // the passes would never settle. The feature keeps the device's value.
            for (int i = 0; i < reasons.GetSize(); ++i) {
                if (reasons[i] == FR_ECOPRINTING)
                    return !ecoRecordThere();
            }
            return true;
        };

        // 1. The one-word features, to their previous value or the driver default.
        for (int i = 0; i < kDefaultCapabilityRows && g_DefaultCapabilityValues[i].nId != 0; ++i) {
            const CapabilityType id = static_cast<CapabilityType>(g_DefaultCapabilityValues[i].nId);
            if (id == ctEcoPrintingPreview || !enters(id))
                continue;
            const bool bLocked = nSingle == FR_LOCKED;
            // Their validators decide, unless the model locks them.
            if (!bLocked && (id == ctColorCopies || id == ctOutputOption || id == ctEcoPrintingConfirm))
                continue;
            if (pMgr->Reset(id, 0, 2, TRUE, IsDriverDefaultFeature(id) && !bLocked))
                pMgr->MarkConflicts(reasons, TRUE);
        }

        // 2. A locked option slot goes back to its previous value.
        for (int n = ctCMS01; n <= ctCMS40; ++n) {
            const CapabilityType id = static_cast<CapabilityType>(n);
            if (enters(id) && nSingle == FR_LOCKED)
                pMgr->Reset(id, 0, 2, TRUE, FALSE);
        }

        // 3. The block features.
        const CapabilityType duplexId = GetDuplexFeatureId();
        for (const ValidationField& row : g_BlockFeatures) {
            if (!enters(row.id))
                continue;
            if (row.id == duplexId && !IsFeatureLocked(row.id) && pConfig->GetDriverType() != 2) {
                // Special pages depend on the duplex setting they were made with.
                BYTE special[kSpecialPagesBlock];
                ReadFeature(this, ctSpecialPages, special, sizeof special);
                if (LoadU16(special, kSpecialSecondTable + kSpecialEntryType) != 0 ||
                    LoadU16(special, kSpecialSecondTable + kSpecialEntrySource) != 0)
                    continue;
            }
            const bool bUseDefault =
                (IsDriverDefaultFeature(row.id) || pConfig->IsEcoOption(row.id)) && nSingle != FR_LOCKED;
            if (pMgr->Reset(row.id, row.nOff, row.nSize, TRUE, bUseDefault ? TRUE : FALSE))
                pMgr->MarkConflicts(reasons, TRUE);
        }
    }

    // 4. The validators.
    for (size_t i = 0; i < sizeof kValidators / sizeof kValidators[0]; ++i) {
        if (i == 0 && nTrigger != ctPrinterMemory)
            continue;
        const ValidatorPlace& place = kValidators[i];
        if (place.pfnPlain != nullptr)
            (this->*place.pfnPlain)(pMgr);
        else if (place.pfnTrigger != nullptr)
            (this->*place.pfnTrigger)(pMgr, nTrigger);
        else
            (this->*place.pfnContext)(pMgr, pContext);
    }

    const unsigned int nChanged = pMgr->m_bChanged;
    pMgr->m_bChanged = 0;
    return nChanged;
}

// The direct consequences of one change

namespace {

// The paper source's tray entry gives the fit-to-paper output its paper and the paper
// type; the first tray turns the page. 1 when Orientation or Scaling changed, or the
// paper type.
unsigned int ApplyTrayRule(CDevMode* p, IConfigurator* pConfig, IList* pOut)
{
    unsigned int nResult = 0;
    const WORD nSource = FeatureWord(p, ctPaperSource);
    if (nSource == p->GetTray1Source()) {
        const WORD nLandscape = 2;
        if (p->SetFeatureBytes(ctOrientation, 0, 2, &nLandscape)) {
            AddFeatureId(pOut, ctOrientation);
            nResult = 1;
        }
    }
    ScalingBlock scaling;
    ReadFeature(p, ctScaling, &scaling, sizeof scaling);
    if (scaling.wReserved6 == 0)
        return nResult;
    const BYTE* pEntry = static_cast<const BYTE*>(p->FindTrayOption(nSource));
    if (pEntry == nullptr)
        return nResult;
    // Copied before anything is written: the entry lies in the table.
    const WORD nPaper = static_cast<WORD>(LoadU16(pEntry, 2));
    const WORD nPaperType = static_cast<WORD>(LoadU16(pEntry, 4));
    if (nPaper != 0xFFFF && !p->IsFeatureLocked(ctScaling) &&
        !(scaling.wType == 0 && scaling.paper.wPaper == nPaper)) {
        scaling.paper.wPaper = nPaper;
        scaling.wType = 0;
        CustomPaperData paper;
        static_assert(sizeof paper == sizeof scaling.paper, "the paper record of Scaling");
        std::memcpy(&paper, &scaling.paper, sizeof paper);
        if (pConfig->GetCustomPaperSize(&paper)) {
            std::memcpy(&scaling.paper, &paper, sizeof paper);
            if (p->SetFeatureData(ctScaling, &scaling, sizeof scaling) != 0) {
                AddFeatureId(pOut, ctScaling);
                nResult = 1;
            }
        }
    }
    if (nPaperType != 0xFFFF && !p->IsFeatureLocked(ctPaperType) &&
        p->SetFeatureBytes(ctPaperType, 0, 2, &nPaperType)) {
        AddFeatureId(pOut, ctPaperType);
        return 1;
    }
    return nResult;
}

// The features that eco printing governs and whose part of the EcoPrinting block changed.
void ListEcoChanges(CDevMode* p, IConfigurator* pConfig, IDevMode* pOther, IList* pOut)
{
    EcoPrintingBlock mine;
    EcoPrintingBlock theirs;
    ReadFeature(p, ctEcoPrinting, &mine, sizeof mine);
    ReadFeature(pOther, ctEcoPrinting, &theirs, sizeof theirs);
    // Of the embedded layout: the type and the N-up words, and the booklet words.
    const bool bLayout = std::memcmp(mine.layout, theirs.layout, 8) != 0 ||
                         std::memcmp(mine.layout + 12, theirs.layout + 12, 16) != 0;
    const struct
    {
        CapabilityType id;
        bool bDiffers;
    } changes[] = {
        { ctDuplex, std::memcmp(mine.duplex, theirs.duplex, sizeof mine.duplex) != 0 },
        { ctLayoutOptions, bLayout },
        { ctColorMode, mine.wColorMode != theirs.wColorMode },
        { ctQuality, mine.wQuality != theirs.wQuality },
        { ctSkipBlankPages, mine.wSkipBlankPages != theirs.wSkipBlankPages },
        { ctTonerSave, mine.wTonerSave != theirs.wTonerSave },
    };
    for (const auto& change : changes) {
        if (change.bDiffers && pConfig->IsEcoOption(change.id))
            AddFeatureId(pOut, change.id);
    }
}

} // namespace

unsigned int CDevMode::GetAffectedFeatures(IList* pOut, CapabilityType id, IDevMode* pOther)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (pOut == nullptr)
            return 0;
        pOut->RemoveAll();
        if (m_pConfigurator == nullptr || static_cast<unsigned int>(id) > ctEcoPrinting)
            return 0;
        switch (id) {
        case ctNone:
        case ctEcoPrinting:
            if (pOther != nullptr)
                ListEcoChanges(this, m_pConfigurator, pOther, pOut);
            return 0;
        case ctScaling:
            // The tray's paper applies while the previous output was not fitted to it.
            if (pOther == nullptr || FeatureWord(pOther, ctScaling, sizeof(ScalingBlock), 6) != 0)
                return 0;
            return ApplyTrayRule(this, m_pConfigurator, pOut);
        case ctPaperSource:
            return ApplyTrayRule(this, m_pConfigurator, pOut);
        case ctPaperSize: {
            if (pOther == nullptr || IsFeatureLocked(ctPaperType))
                return 0;
            const WORD nPaper = FeatureWord(this, ctPaperSize, sizeof(PaperBlock));
            const WORD nOldPaper = FeatureWord(pOther, ctPaperSize, sizeof(PaperBlock));
            if (nPaper == nOldPaper || !IsEnvelopePaper(nPaper) == !IsEnvelopePaper(nOldPaper))
                return 0;
            const WORD nPreferred = m_pReference != nullptr ? FeatureWord(m_pReference, ctPaperType) : 0;
            WORD nType = FeatureWord(this, ctPaperType);
            if (!ChoosePaperType(&nType, nPaper, nPreferred) || !SetFeatureBytes(ctPaperType, 0, 2, &nType))
                return 0;
            AddFeatureId(pOut, ctPaperType);
            return 1;
        }
        case ctStapler:
        case ctHolePunching: {
            // The position of one follows the other's.
            const CapabilityType follower = id == ctStapler ? ctHolePunching : ctStapler;
            if (pOther == nullptr || IsFeatureLocked(follower))
                return 0;
            const WORD nPosition = FeatureWord(this, id, kTwoWordBlock, 2);
            if (nPosition == FeatureWord(pOther, id, kTwoWordBlock, 2) ||
                !SetFeatureBytes(follower, 2, 2, &nPosition))
                return 0;
            AddFeatureId(pOut, follower);
            return 1;
        }
        case ctPrintMode: {
            // Secure release with the user box closed: the job goes to the first box.
            if (IsFeatureLocked(ctPrintMode) || FeatureWord(this, ctPrintMode, sizeof(PrintModeBlock)) != 10)
                return 0;
            CSimpleArrayEx<__int64> modes;
            CSimpleArrayEx<__int64> states;
            if (!modes.Add(10) || m_pConfigurator->IsSecureReleaseMode(&modes, &states) != 2 ||
                states.GetSize() == 0 || states[0] != 4)
                return 0;
            const WORD nFirstBox = 1;
            if (SetFeatureBytes(ctPrintMode, offsetof(PrintModeBlock, wUserBoxIndex), 2, &nFirstBox))
                AddFeatureId(pOut, ctPrintMode);
            return 1;
        }
        case ctPreviewDevice:
            if (pOther != nullptr) {
                if (FeatureWord(this, id, kTwoWordBlock, 0) != FeatureWord(pOther, id, kTwoWordBlock, 0))
                    AddFeatureId(pOut, ctPaperSource);
                if (FeatureWord(this, id, kTwoWordBlock, 2) != FeatureWord(pOther, id, kTwoWordBlock, 2))
                    AddFeatureId(pOut, ctOutputBin);
            }
            return 0;
        default:
            return 0;
        }
    });
}
