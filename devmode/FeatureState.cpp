// Whether a feature can be set now and why not, the items of a feature that can be
// chosen now, and the rules of job storage: the memory options and the device's secure
// release decide which print-hold modes are allowed.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/ItemLookups.h"
#include "model/Capability.h"

#include <algorithm>

namespace {

// Lock bits of the private part.
constexpr unsigned char kLockColorMode = 0x01;
constexpr unsigned char kLockDuplex = 0x02;
constexpr unsigned char kLockPaperSource = 0x04;
constexpr unsigned char kLockPaperType = 0x08;
constexpr unsigned char kLockTonerSave = 0x10;
constexpr unsigned char kLockLayoutOptions = 0x20;

// A configurator used without a printer: the printer's facts and restrictions do not count.
constexpr unsigned int kConfigFree = 1;

// The memory options of job storage, in the order of the storage rule's flags.
constexpr int kStorageOptions = 4;
// The position in this table is a contract: IsRuledOutByStorage lines up its option values with
// it, StorageRuleOf indexes its reasons by it, and the pConstrained arrays come back in the same
// order. Reordering or adding an option means changing those places too.
const CapabilityType kStorageOptionIds[kStorageOptions] = { ctOptionalHDD, ctPrinterMemory, ctRAMDisk,
                                                            ctInternalUSBMemory };

// The storage rule: ruled out when at least one option has constraints and every option
// that has rules it out.
template <class THas, class TRules>
bool StorageRule(THas hasConstraints, TRules rulesOut, bool* pConstrained)
{
    // bAll starts as true, so bAny is what keeps a feature with no constraints at all from
    // counting as ruled out. Example: the hard disk and the USB memory have constraints, only the
    // hard disk rules the feature out; bAny is true, bAll turns false, and the feature stays
    // allowed.
    bool bAny = false;
    bool bAll = true;
    for (int i = 0; i < kStorageOptions; ++i) {
        bool bHas = hasConstraints(kStorageOptionIds[i]);
        // Written before the skip below, so the caller gets an entry for each of the four options,
        // whatever the final answer is. For the same reason the loop does not stop at the first
        // option that allows the feature.
        if (pConstrained != nullptr)
            pConstrained[i] = bHas;
        if (!bHas)
            continue;
        bAny = true;
        if (!rulesOut(kStorageOptionIds[i], i))
            bAll = false;
    }
    return bAny && bAll;
}

// The device's secure-release answer for a list of job modes, with one state per mode.
unsigned short AskSecureRelease(IConfigurator* pConfig, CSimpleArrayEx<__int64>& modes,
                                CSimpleArrayEx<__int64>* pStates)
{
    return pConfig->IsSecureReleaseMode(&modes, pStates);
}

// Secure release rules out the job mode at nIndex of the question answered with nAnswer.
// A mode without a state is not ruled out.
bool SecureReleaseRulesOut(IConfigurator* pConfig, unsigned short nAnswer, __int64 nMode,
                           const CSimpleArrayEx<__int64>& states, int nIndex)
{
    // Only the answer 2 makes the states count; with another answer nothing is ruled out. The size
    // check covers a state list shorter than the list of modes.
    if (nAnswer != 2 || nIndex >= states.GetSize())
        return false;
    __int64 nState = states[nIndex];
    // Modes 0, 2, 4, 8, 9 and 10 are ruled out by state 2 alone, so states 0, 1 and 3 leave them
    // open. Mode 6 is stricter and needs state 1. The remaining modes are not ruled out here.
    switch (nMode) {
    case 0: case 2: case 4: case 8: case 9: case 10:
        return nState == 2;
    case 6: {
        if (nState != 1)
            return true;
        // Mode 6 also needs mode 7 to be open.
        CSimpleArrayEx<__int64> seven;
        CSimpleArrayEx<__int64> sevenStates;
        // If the list cannot take the mode, the question about mode 7 cannot be asked and mode 6
        // stays allowed.
        if (!seven.Add(7))
            return false;
        // A second question to the device, for mode 7 alone. It closes mode 6 only when the answer
        // is 2, a state came back and that state is not 1; an empty state list leaves mode 6 open.
        return AskSecureRelease(pConfig, seven, &sevenStates) == 2 && sevenStates.GetSize() > 0 &&
               sevenStates[0] != 1;
    }
    default:
        return false;
    }
}

// The rules of GetFeatureState for one call: the reasons found, in order, and the state.
class CStateRules
{
public:
    // m_pConfig is taken from the devmode without a check and the rules use it freely, so callers
    // test m_pConfigurator for null before they build this object.
    CStateRules(CDevMode& devMode, CSimpleArrayEx<FeatureReason>* pReasons)
        : m_dm(devMode), m_pConfig(devMode.m_pConfigurator), m_pReasons(pReasons)
    {
    }

    unsigned int Evaluate(CapabilityType id);
    unsigned int PaperState(CapabilityType id, WORD nPaperType, WORD nPaperSource);

private:
    unsigned int Rule(CapabilityType id);
    unsigned int CmsRule(CapabilityType id);
    void StorageRuleOf(CapabilityType id);

    // The rule goes on.
    void Add(unsigned int nReason)
    {
        // One reason is enough for state 3, and nothing sets the state back. The state is set
        // before the list is touched, so it is also right when the caller passes no list.
        m_nState = 3;
        // A list that cannot grow leaves the code out; the state stands.
        if (m_pReasons != nullptr)
            m_pReasons->Add(static_cast<FeatureReason>(nReason));
    }
    // The rule ends.
    unsigned int Fail(unsigned int nReason)
    {
        Add(nReason);
        return m_nState;
    }

    // cb is the size of the feature's whole block and nOffset the place of the word in it. The
    // default suits features stored as one word; those with larger blocks need their size passed.
    WORD Word(CapabilityType id, unsigned int cb = kWordBlock, unsigned int nOffset = 0)
    {
        return FeatureWord(&m_dm, id, cb, nOffset);
    }
    // The feature is restricted by the current value of another one-word feature.
    bool R(CapabilityType id, CapabilityType other) { return Restricted(id, other, Word(other)); }
    // Takes the value from the caller, for features whose block is larger than one word or whose
    // value is not the stored one. R is the shortcut for one-word features; the stapler, for
    // example, is read with kTwoWordBlock and handed in here.
    bool Restricted(CapabilityType id, CapabilityType other, unsigned int nValue)
    {
        return m_pConfig->IsRestrictedById(id, other, nValue, nullptr);
    }
    bool Locked(unsigned char nBit) { return (m_dm.GetLockedFeatures() & nBit) != 0; }
    bool Free() { return (m_pConfig->GetConfigFlags() & kConfigFree) != 0; }
    bool OverlayOn() { return Word(ctOverlay, kOverlayBlock) == 2; }
    bool SeparatorsOn() { return Word(ctTransparencySeparator, kTwoWordBlock) != 0; }
    // The value checked against ctGlossyPrinting is the second word of the quality block, hence
    // the offset of 2.
    WORD Glossy() { return Word(ctQuality, kTwoWordBlock, 2); }
    // True when the feature is one of the eco options, eco printing is set to 2 and the eco
    // options are in force. The features that ask this then report FR_ECOPRINTING.
    bool EcoGoverns(CapabilityType id)
    {
        return m_pConfig->IsEcoOption(id) && Word(ctEcoPrinting, sizeof(EcoPrintingBlock)) == 2 &&
               m_dm.IsEcoOptionsInForce();
    }
    // What the port and the spooler of the printer allow.
    void PortChecks()
    {
        // The four checks are independent, so one call can add up to four reasons, in the order
        // 47, 48, 49, 50.
        if (m_pConfig->IsFilePort())
            Add(47);
        if (!m_pConfig->IsPrintProcessorSet())
            Add(48);
        if (m_pConfig->IsDirectPrinting())
            Add(49);
        if (m_pConfig->IsRawOnly())
            Add(50);
    }
    void PluginChecks()
    {
        // With a configurator used without a printer there is no port to ask about, so the port
        // checks are left out.
        if (m_pConfig->IsPluginDriver() && !Free())
            PortChecks();
    }

    CDevMode& m_dm;
    IConfigurator* m_pConfig;
    CSimpleArrayEx<FeatureReason>* m_pReasons;
    // Starts as usable and only moves to 3. An object must therefore serve one call only; a second
    // evaluation would inherit the state of the first.
    unsigned int m_nState = 1;
};

unsigned int CStateRules::Evaluate(CapabilityType id)
{
    // These ids are usable even in a read-only devmode, so this test has to come before the
    // read-only one.
    if (id >= 1 && id <= 4)
        return 1;
    if (m_dm.m_bReadOnly)
        return Fail(FR_READONLY);
    WORD nLanguage = 0;
    // An unreadable language is passed on as 0xFFFFFFFF, which no 16-bit value can equal, so it is
    // not mistaken for a real language.
    unsigned int nEmulation = ReadFeature(&m_dm, ctEmulationLanguage, &nLanguage, sizeof nLanguage) ? nLanguage
                                                                                                   : 0xFFFFFFFF;
    if (Restricted(id, ctEmulationLanguage, nEmulation))
        return Fail(FR_EMULATION);
    // The configuration can lock a feature through a LOCK parameter on its capability. This is
    // separate from the lock bits of the devmode, which Rule and PaperState test for the features
    // that have one.
    if (const CCapability* pCapability = m_pConfig->GetEnabledCapability(id)) {
        const CParameter* pLock = pCapability->FindParam(CString(L"LOCK"));
        if (pLock != nullptr && pLock->IsTrue())
            return Fail(FR_LOCKED);
    }
    // Ids outside 6 to 200 have no rule of their own, but they have already passed the read-only,
    // emulation and LOCK checks above, so they can still come back as state 3.
    if (id < 6 || id > 200)
        return 1;
    return Rule(id);
}

// The order of the checks in a case is the order of the reasons the caller sees. A case that ends
// in break after an Add still returns 3, since the state is kept in m_nState: collate with an
// overlay and a stapler set gives the reasons 45 and 54 and state 3.
unsigned int CStateRules::Rule(CapabilityType id)
{
    switch (id) {
    case ctAdjustmentColorMatching:
    case ctColorCopies:
        if (!m_dm.IsColorMode())
            return Fail(2);
        break;
    case ctBlackOnly:
    case ctGrayscaleEnhancement:
    case ctNegativeOutput:
        if (m_dm.IsColorMode())
            return Fail(1);
        break;
    case ctColorMode:
        if (Locked(kLockColorMode))
            return Fail(FR_LOCKED);
        if (EcoGoverns(id))
            return Fail(FR_ECOPRINTING);
        break;
    case ctCollate:
        if (OverlayOn())
            Add(45);
        if (m_dm.HasGrayAndColorCopies())
            Add(27);
        if (m_dm.IsBookletLayout())
            Add(5);
        if (Word(ctStapler, kTwoWordBlock) != 0)
            Add(54);
        if (Word(ctHolePunching, kTwoWordBlock) != 0)
            Add(55);
        if (Word(ctSortOptions) != 0)
            Add(58);
        if (m_dm.GetCoverSetting(1, nullptr, nullptr))
            Add(13);
        if (Word(ctCopySetNumbering, kCopySetNumberingBlock) != 0)
            Add(59);
        // Print hold is looked at only when print mode does not restrict collating, so at most one
        // of the reasons 56 and 57 is given.
        if (Restricted(id, ctPrintMode, Word(ctPrintMode, sizeof(PrintModeBlock))))
            Add(56);
        else if (Restricted(id, ctPrintHold, Word(ctPrintHold, sizeof(PrintModeBlock))))
            Add(57);
        PluginChecks();
        break;
    case ctCoverPage:
        // Booklet layout alone is not enough: the configurator must also restrict this feature for
        // layout value 3, the layout type that the scaling rule below reports with the same reason
        // 5.
        if (m_dm.IsBookletLayout() && Restricted(id, ctLayoutOptions, 3))
            Add(5);
        if (m_dm.IsRestrictedByFoldMethod(id))
            Add(62);
        if (SeparatorsOn())
            return Fail(28);
        break;
    case ctDuplex:
    case ctDuplexManual:
    case ctGlossyPrinting:
        // All three features share PaperState, here with the paper type and source now set.
        // GetPaperFeatureState runs the same rules with values its caller supplies.
        return PaperState(id, Word(ctPaperType), Word(ctPaperSource));
    case ctEmulationLanguage:
        if (m_pConfig->GetPcl6EmulationState() == 0)
            return Fail(74);
        break;
    case ctFirstPage:
    case ctLastPage: {
        if (m_dm.GetCoverSetting(2, nullptr, nullptr))
            Add(14);
        if (SeparatorsOn())
            Add(28);
        const bool bUnitAbsent = m_dm.IsDuplexUnitAbsent() != 0;
        // The last page conflicts with booklet or poster layout whether or not there is a duplex
        // unit. The first page conflicts with booklet only when the unit is absent and does not
        // look at poster layout. Duplex being on closes both only without the unit.
        if (id == ctLastPage) {
            if (m_dm.IsBookletLayout())
                Add(5);
            else if (m_dm.IsPosterLayout())
                Add(4);
            if (bUnitAbsent && m_dm.IsDuplexOn(0))
                return Fail(11);
        } else if (bUnitAbsent) {
            if (m_dm.IsBookletLayout())
                Add(5);
            if (m_dm.IsDuplexOn(0))
                return Fail(11);
        }
        break;
    }
    case ctGrayCopies:
        if (m_dm.IsColorMode()) {
            // The question goes out with an empty mode list, because only the overall answer
            // matters here. With colour on, the answer 2 closes gray copies; the states are not
            // looked at.
            CSimpleArrayEx<__int64> modes;
            CSimpleArrayEx<__int64> states;
            if (AskSecureRelease(m_pConfig, modes, &states) == 2)
                return Fail(1);
        }
        break;
    case ctLayoutOptions:
        if (Locked(kLockLayoutOptions))
            return Fail(FR_LOCKED);
        if (m_dm.IsRotated())
            Add(9);
        // The scaling paper is asked about only when the document is not scaled and no fit-page
        // layout is set, so the reasons 7 and 8 never appear together.
        if (m_dm.IsScaled())
            Add(7);
        else if (!m_dm.HasFitPageLayout() && m_dm.GetScalingPaper(nullptr) == 1)
            Add(8);
        if (OverlayOn())
            Add(45);
        PluginChecks();
        if (EcoGoverns(id))
            return Fail(FR_ECOPRINTING);
        break;
    case ctScaling:
        if (m_dm.IsRotated())
            Add(9);
        // On large paper the layout does not stand in the way of scaling, so the reasons 4, 5, 3
        // and 6 are possible only for other paper.
        if (!m_dm.IsLargePaper(0)) {
            if (m_dm.IsPosterLayout()) {
                Add(4);
            } else if (!m_dm.HasFitPageLayout()) {
                LayoutOptionsBlock layout;
                ReadFeature(&m_dm, ctLayoutOptions, &layout, sizeof layout);
                // At most one layout reason is given: type 3 gives 5, type 1 gives 3, and type 0
                // gives 6 only when it has a border. Type 0 with wNupBorder 0 leaves scaling open.
                if (layout.wType == 3)
                    Add(5);
                else if (layout.wType == 1)
                    Add(3);
                else if (layout.wType == 0 && layout.wNupBorder != 0)
                    Add(6);
            }
        }
        if (OverlayOn())
            Add(45);
        if (!Free()) {
            // Driver type 2 gets the full port checks and collects all that apply; type 1 is
            // closed by a file port alone. Other types are not checked.
            unsigned int nType = m_pConfig->GetDriverType();
            if (nType == 2)
                PortChecks();
            else if (nType == 1 && m_pConfig->IsFilePort())
                return Fail(47);
        }
        break;
    case ctOffset:
    case ctMailBox:
    case ctOptionalHolePunch:
        if (R(id, ctFinisher))
            return Fail(33);
        break;
    case ctOptionalHDD:
        // The hard disk, the RAM disk and the USB memory check each other: each of the three has a
        // case here that tests it against the current value of the other two.
        if (R(id, ctInternalUSBMemory))
            Add(42);
        if (R(id, ctRAMDisk))
            return Fail(39);
        break;
    case ctOutputForm:
        if (Word(ctOptionalHDD) == 0)
            return Fail(36);
        break;
    case ctOverlay:
        if (m_pConfig->IsNetworkPrinter())
            return Fail(43);
        break;
    case ctPaperSource:
        if (Locked(kLockPaperSource))
            return Fail(FR_LOCKED);
        break;
    case ctPaperType:
        if (Locked(kLockPaperType))
            return Fail(FR_LOCKED);
        break;
    case ctAllTextBlack:
        if (Word(ctTrueTypeMode) == 2)
            Add(29);
        if (m_dm.IsPosterLayout())
            return Fail(4);
        break;
    case ctPrintDensity:
        if (Word(ctTonerSave) == 2)
            return Fail(30);
        break;
    case ctPrintHold:
    case ctPrintMode:
        StorageRuleOf(id);
        if (m_dm.HasGrayAndColorCopies())
            return Fail(27);
        break;
    case ctPrintOrder:
        if (m_dm.IsBookletLayout())
            Add(5);
        // Duplex in force is reported as 11 when the duplex unit is absent and as 10 when it is
        // present.
        if (m_dm.IsDuplexOn(0))
            Add(m_dm.IsDuplexUnitAbsent() ? 11 : 10);
        if (OverlayOn())
            Add(45);
        if (Restricted(id, ctGlossyPrinting, Glossy()))
            Add(60);
        PluginChecks();
        break;
    case ctQuality:
    case ctSkipBlankPages:
        if (EcoGoverns(id))
            return Fail(FR_ECOPRINTING);
        break;
    case ctOutputBin:
        if (R(id, ctMultiBinMode))
            Add(52);
        if (R(id, ctOptionalOutputBin))
            Add(35);
        if (R(id, ctMailBox))
            Add(51);
        if (R(id, ctFinisher))
            return Fail(33);
        break;
    case ctOptionalOutputBin:
        if (R(id, ctMailBox))
            return Fail(51);
        break;
    case ctStapler:
        if (m_dm.IsRestrictedByBookletFinishing(id))
            Add(64);
        if (R(id, ctOutputBin))
            Add(63);
        if (m_dm.IsPosterLayout())
            Add(4);
        if (R(id, ctFinisher))
            return Fail(33);
        break;
    case ctTonerSave:
    case ctDriverTonerSave:
        if (Locked(kLockTonerSave))
            return Fail(FR_LOCKED);
        // ctDriverTonerSave shares the lock bit with ctTonerSave but is not subject to the eco
        // options.
        if (id == ctTonerSave && EcoGoverns(id))
            return Fail(FR_ECOPRINTING);
        break;
    case ctTransparencySeparator:
        if (R(id, ctPaperType))
            Add(31);
        if (Word(ctSortOptions) != 0)
            return Fail(58);
        break;
    case ctWatermark:
        if (m_dm.IsScaled() && m_pConfig->IsPluginDriver())
            return Fail(7);
        break;
    case ctOutputOption:
        if (m_dm.HasPsFitPage() && m_dm.GetScalingPaper(nullptr) == 1 && m_dm.IsNormalLayout())
            return Fail(8);
        break;
    case ctPageColorMono:
        if (m_dm.IsPosterLayout())
            Add(4);
        else if (m_dm.IsBookletLayout())
            Add(5);
        else if (m_dm.IsNupLayout())
            Add(3);
        if (m_dm.IsDuplexOn(0) && m_dm.IsDuplexUnitAbsent())
            Add(11);
        if (!m_dm.IsColorMode())
            Add(2);
        if (m_dm.HasGrayAndColorCopies())
            Add(27);
        if (Word(ctPrintOrder) != 0)
            return Fail(46);
        break;
    case ctHolePunching:
        if (m_dm.IsRestrictedByBookletFinishing(id))
            Add(64);
        if (R(id, ctOptionalHolePunch))
            Add(34);
        if (m_dm.IsPosterLayout())
            Add(4);
        if (R(id, ctOutputBin))
            return Fail(63);
        break;
    case ctBookletFinishing:
        if (R(id, ctFinisher))
            Add(33);
        if (m_dm.IsRestrictedByFoldMethod(id))
            return Fail(62);
        break;
    case ctSortOptions:
        if (R(id, ctOutputBin))
            return Fail(63);
        break;
    case ctManualMargin:
        if (m_dm.IsBookletLayout())
            return Fail(5);
        if (m_dm.IsPosterLayout())
            return Fail(4);
        if (m_pConfig->IsPluginDriver() && m_dm.IsScaled())
            return Fail(7);
        break;
    case ctSpecialPages:
        if (m_dm.IsPosterLayout())
            Add(4);
        else if (m_dm.IsNupLayout())
            Add(3);
        if (m_dm.IsDuplexOn(1))
            Add(12);
        if (Word(ctSkipBlankPages) != 0)
            Add(65);
        if (Word(ctPrintOrder) != 0)
            Add(46);
        if (SeparatorsOn())
            Add(28);
        if (Word(ctSortOptions) != 0)
            return Fail(58);
        break;
    case ctMultiBinMode: {
        if (Restricted(id, ctStapler, Word(ctStapler, kTwoWordBlock)))
            Add(54);
        if (R(id, ctOffset))
            Add(53);
        unsigned int bFinisher = 0;
        unsigned int bMailBox = 0;
        // The call reports through its two flags what causes the restriction. The mail box is
        // added first because the finisher ends the rule; the other way round its reason would be
        // lost.
        if (m_dm.IsMultiBinModeRestricted(&bFinisher, &bMailBox)) {
            if (bMailBox)
                Add(51);
            if (bFinisher)
                return Fail(33);
        }
        break;
    }
    case ctEcoPrinting:
        // Only an eco setting forced by the administrator leads to the password comparison. The
        // feature is then closed when the password in the devmode differs from the one in the
        // device settings.
        if (m_pConfig->IsAdminForcedEco()) {
            EcoPrintingBlock eco;
            EcoPrintingBlock device = {};
            ReadFeature(&m_dm, ctEcoPrinting, &eco, sizeof eco);
            m_pConfig->GetEcoSettings(reinterpret_cast<EcoSettings*>(&device));
            // The password as text of at most 9 characters, terminated or not.
            const WCHAR* pszOwn = reinterpret_cast<const WCHAR*>(eco.password);
            const WCHAR* pszDevice = reinterpret_cast<const WCHAR*>(device.password);
            // The length limit is the number of characters in the password field, so a password
            // that fills the field without a terminator is not read past its end.
            if (wcsncmp(pszOwn, pszDevice, sizeof eco.password / sizeof(WCHAR)) != 0)
                return Fail(FR_ECOPRINTING);
        }
        break;
    case ctEcoPrintingSimulator:
        // State 4 is returned directly and no reason is added, unlike the failures, which give 3
        // with a reason.
        if (m_dm.GetEcoPrintingPreview() != 0)
            return 4;
        break;
    case ctJobEncryption:
        if (!m_pConfig->HasJobEncryptionKey())
            return Fail(61);
        break;
    case ctRAMDisk:
        if (R(id, ctOptionalHDD))
            Add(37);
        if (R(id, ctInternalUSBMemory))
            return Fail(42);
        break;
    case ctInternalUSBMemory:
        if (R(id, ctOptionalHDD))
            Add(37);
        if (R(id, ctRAMDisk))
            return Fail(39);
        break;
    case ctEcoPrintingPreview:
        if (OverlayOn())
            Add(45);
        if (m_pConfig->IsFilePort())
            Add(47);
        if (!m_pConfig->IsPrintProcessorSet())
            Add(48);
        if (m_dm.IsPosterLayout())
            Add(4);
        if (m_pConfig->IsNetworkPrinter())
            Add(43);
        // Exactly one of two things closes the preview here: 69 when Windows is recent enough but
        // .NET 3.5 is not installed, 70 when Windows is older than XP SP3. The reasons added above
        // are kept in either case.
        if (m_pConfig->IsWinXPSP3OrLater()) {
            if (!m_pConfig->IsDotNet35Installed())
                return Fail(69);
        } else {
            return Fail(70);
        }
        break;
    case ctEcoPrintingConfirm: {
        if (m_pConfig->IsNetworkPrinter())
            Add(43);
        EcoPrintingBlock device = {};
        // The order of the conditions matters: device.wMode is looked at only after GetEcoSettings
        // has reported success.
        bool bByDevice = Word(ctEcoPrinting, sizeof(EcoPrintingBlock)) == 2 &&
                         m_pConfig->GetEcoSettings(reinterpret_cast<EcoSettings*>(&device)) && device.wMode == 1;
        if (!bByDevice)
            return Fail(68);
        break;
    }
    case ctTavira: {
        if (m_pConfig->IsPrinterOffline())
            Add(44);
        unsigned int nExecuter = 0;
        unsigned int nTonewell = 0;
        m_pConfig->GetLumatik3Info(true, &nExecuter, false, &nTonewell);
        if (nExecuter == 1)
            return Fail(71);
        break;
    }
    default:
        // The CMS ids form a continuous range, so they are caught here instead of in forty case
        // labels.
        if (id >= ctCMS01 && id <= ctCMS40)
            return CmsRule(id);
        break;
    }
    return m_nState;
}

unsigned int CStateRules::CmsRule(CapabilityType id)
{
    const bool bColor = m_dm.IsColorMode() != 0;
    // A missing capability or parameter leaves the level at 0 and so closes the feature. The level
    // is read from COLOR or GRAY according to the colour mode; 11 is the lowest level that passes,
    // and 10 gives reason 1 in colour or 2 in gray.
    int nLevel = 0;
    if (const CCapability* pCapability = m_pConfig->GetEnabledCapability(id)) {
        if (const CParameter* p = pCapability->FindParam(CString(bColor ? L"COLOR" : L"GRAY")))
            nLevel = p->GetIntValue();
    }
    if (nLevel > 10)
        return m_nState;
    return Fail(bColor ? 1 : 2);
}

void CStateRules::StorageRuleOf(CapabilityType id)
{
    bool aConstrained[kStorageOptions] = {};
    bool bRuledOut = StorageRule([&](CapabilityType option) { return m_pConfig->HasConstraintsOnById(id, option); },
                                 [&](CapabilityType option, int) { return R(id, option); }, aConstrained);
    if (bRuledOut) {
        // The options in the order the reasons are listed: printer memory first.
        static const int kOrder[kStorageOptions] = { 1, 0, 2, 3 };
        // Indexed like kStorageOptionIds, while kOrder sets the sequence. With all four options
        // constrained the reasons are 40, 36, 38, 41; with only the hard disk and the RAM disk
        // they are 36, 38.
        static const unsigned int kReasons[kStorageOptions] = { 36, 40, 38, 41 };
        for (int i : kOrder) {
            if (aConstrained[i])
                Add(kReasons[i]);
        }
    }
}

unsigned int CStateRules::PaperState(CapabilityType id, WORD nPaperType, WORD nPaperSource)
{
    // f is the feature the paper questions further down are asked for. It stays id for glossy
    // printing and is replaced by the duplex feature in charge for both kinds of duplex.
    CapabilityType f = id;
    const bool bUnitAbsent = m_dm.IsDuplexUnitAbsent() != 0;
    if (id == ctGlossyPrinting) {
        if (bUnitAbsent)
            Add(32);
    } else {
        bool bNoUnit = false;
        // The duplex unit decides which kind of duplex counts. Without it, ctDuplex gives 4 if the
        // model has manual duplex and otherwise goes on with reason 32; with it, ctDuplexManual
        // gives 4 and ctDuplex goes on.
        if (id == ctDuplex) {
            // Without the unit, manual duplex is in charge when the model has it.
            if (bUnitAbsent) {
                if (m_pConfig->GetEnabledCapability(ctDuplexManual) != nullptr)
                    return 4;
                bNoUnit = true;
            }
        } else if (!bUnitAbsent) {
            return 4;
        }
        // The lock is tested before reason 32 is added, so a locked duplex setting reports the
        // lock as its only reason.
        if (Locked(kLockDuplex))
            return Fail(FR_LOCKED);
        if (bNoUnit)
            Add(32);
        if (id == ctDuplexManual) {
            PluginChecks();
            if (m_dm.IsColorMode() && Word(ctGrayCopies) >= 1)
                Add(26);
            if (m_pConfig->IsNetworkPrinter())
                Add(43);
        }
        if (m_dm.IsPosterLayout())
            Add(4);
        if (Restricted(id, ctGlossyPrinting, Glossy()))
            Add(60);
        if (EcoGoverns(id))
            Add(FR_ECOPRINTING);
        // The checks above used the id that was asked for; from here on the restrictions are
        // looked up under the duplex feature that is in charge.
        f = m_dm.GetDuplexFeatureId();
    }

    unsigned short nPaper = 0;
    // This call also fills nPaper, so it must come before the paper check. Its result only selects
    // the reason: 16 when it returns 1, otherwise 15.
    const bool bScaled = m_dm.GetScalingPaper(&nPaper) == 1;
    if (m_dm.IsPaperRestricting(f, nPaper))
        Add(bScaled ? 16 : 15);
    if (m_dm.IsRestrictedByCoverPaper(f))
        Add(17);
    if (Restricted(f, ctPaperType, nPaperType))
        Add(18);
    if (m_dm.IsRestrictedByPageType(f, ctFirstPage))
        Add(19);
    if (m_dm.IsRestrictedByPageType(f, ctLastPage))
        Add(20);
    unsigned short nCover = 0;
    // nCover is filled with the cover's paper type here and reused for its paper source further
    // down. Both times it is used only when the getter succeeds.
    if (m_dm.GetCoverPaperType(&nCover) && Restricted(f, ctPaperType, nCover))
        Add(21);
    if (Restricted(f, ctPaperSource, nPaperSource))
        Add(22);
    if (m_dm.IsRestrictedByPageSource(f, ctFirstPage))
        Add(23);
    if (m_dm.IsRestrictedByPageSource(f, ctLastPage))
        Add(24);
    if (m_dm.GetCoverPaperSource(&nCover) && Restricted(f, ctPaperSource, nCover))
        Add(25);
    if (m_dm.IsBookletLayout())
        Add(5);
    if (OverlayOn())
        Add(45);
    return m_nState;
}

// Runs a rule with the reasons emptied first; exhausted memory gives the usable state
// and no reasons.
template <class TBody>
unsigned int GuardedState(CSimpleArrayEx<FeatureReason>* pReasons, TBody&& body)
{
    if (pReasons != nullptr)
        pReasons->RemoveAll();
    try {
        return body();
    } catch (...) {
        if (pReasons != nullptr)
            pReasons->RemoveAll();
        return 1;
    }
}

} // namespace

unsigned int CDevMode::GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons)
{
    return GuardedState(pReasons, [&] {
        // CStateRules calls through the configurator, so this test must come first. The literal is
        // unsigned because both returns of the lambda must have the same type.
        if (m_pConfigurator == nullptr)
            return 1u;
        CStateRules rules(*this, pReasons);
        return rules.Evaluate(id);
    });
}

unsigned int CDevMode::GetPaperFeatureState(CapabilityType id, unsigned short nPaperType, unsigned short nPaperSource,
                                            CSimpleArrayEx<FeatureReason>* pReasons)
{
    return GuardedState(pReasons, [&] {
        if (m_pConfigurator == nullptr)
            return 1u;
        // PaperState is entered directly, so the read-only, emulation and LOCK checks of Evaluate
        // do not apply here. An id other than ctGlossyPrinting and ctDuplex is handled like manual
        // duplex.
        CStateRules rules(*this, pReasons);
        return rules.PaperState(id, nPaperType, nPaperSource);
    });
}

// Job storage

BOOL CDevMode::IsRuledOutByStorage(CapabilityType id, unsigned short nValue, unsigned short nHdd,
                                   unsigned short nMemory, unsigned short nRamDisk, unsigned short nUsb,
                                   BOOL* pConstrained)
{
    // Must list the values in the order of kStorageOptionIds, because the second lambda picks the
    // value by the index of the option.
    const unsigned short aValues[kStorageOptions] = { nHdd, nMemory, nRamDisk, nUsb };
    bool aConstrained[kStorageOptions] = {};
    IConfigurator* pConfig = m_pConfigurator;
    // The same rule as for a whole feature, but asked for one item value. The option values come
    // from the caller, so a loop over many items reads them only once.
    bool bRuledOut = StorageRule(
        [&](CapabilityType option) { return pConfig->ItemHasConstraintsOnById(id, nValue, option); },
        [&](CapabilityType option, int i) {
            return pConfig->IsItemRestrictedById(id, nValue, option, aValues[i], nullptr);
        },
        aConstrained);
    if (pConstrained != nullptr) {
        // Copied one by one because bool and BOOL differ in size. The caller's array needs room
        // for four entries.
        for (int i = 0; i < kStorageOptions; ++i)
            pConstrained[i] = aConstrained[i] ? TRUE : FALSE;
    }
    return bRuledOut;
}

BOOL CDevMode::IsRuledOutBySecureRelease(unsigned short nValue)
{
    CSimpleArrayEx<__int64> modes;
    CSimpleArrayEx<__int64> states;
    // If the mode cannot be put in the list, the device is not asked and the mode counts as
    // allowed.
    if (!modes.Add(nValue))
        return FALSE;
    unsigned short nAnswer = AskSecureRelease(m_pConfigurator, modes, &states);
    return SecureReleaseRulesOut(m_pConfigurator, nAnswer, nValue, states, 0);
}

unsigned int CDevMode::PickAllowedPrintHoldValue(CapabilityType id, unsigned short* pValue, unsigned short nPreferred)
{
    if (pValue == nullptr)
        return 0;
    const unsigned short nHdd = FeatureWord(this, ctOptionalHDD);
    const unsigned short nMemory = FeatureWord(this, ctPrinterMemory);
    const unsigned short nRamDisk = FeatureWord(this, ctRAMDisk);
    const unsigned short nUsb = FeatureWord(this, ctInternalUSBMemory);
    // A value is acceptable only when both the storage rule and secure release allow it. The
    // storage values were read beforehand because this test can run for several candidates, and
    // each run may also ask the device about secure release.
    return ChooseItemValue(m_pConfigurator, id, pValue, &nPreferred, [&](unsigned short v) {
        return !IsRuledOutByStorage(id, v, nHdd, nMemory, nRamDisk, nUsb, nullptr) && !IsRuledOutBySecureRelease(v);
    });
}

unsigned int CDevMode::HasSecureReleaseChanged()
{
    IConfigurator* pConfig = m_pConfigurator;
    CCapability* pAuto = pConfig->GetEnabledCapability(ctAutoConfiguration);
    unsigned short nSecure = 0;
    // Without automatic configuration, or with its secure release mode at 0, there is nothing to
    // compare. These early exits leave m_nLastSecureMode as it was.
    if (pAuto == nullptr || !pConfig->GetItemValue(pAuto, L"SecureReleaseMode", &nSecure) || nSecure == 0)
        return 0;
    const CCapability* pJobs = pConfig->GetEnabledCapability(ctPrintMode);
    // Print hold stands in when print mode is missing or has no items; if neither has items, no
    // change is reported.
    if (pJobs == nullptr || pJobs->m_aItems.m_nCount == 0)
        pJobs = pConfig->GetEnabledCapability(ctPrintHold);
    if (pJobs == nullptr || pJobs->m_aItems.m_nCount == 0)
        return 0;
    constexpr int kModes = 11;
    CSimpleArrayEx<__int64> modes;
    CSimpleArrayEx<__int64> states;
    for (int i = 0; i < kModes; ++i) {
        if (!modes.Add(i))
            return 0;
    }
    int nMask = AskSecureRelease(pConfig, modes, &states);
    for (int i = 0; i < kModes && i < states.GetSize(); ++i) {
        // Limits each state to 0 to 3 so that it fits its two bits and cannot spill into the next
        // mode's.
        __int64 nState = std::min<__int64>(std::max<__int64>(states[i], 0), 3);
        // Packs the answer into the low five bits and each state into two bits above them. Answer
        // 2 with state 1 for mode 0 and state 3 for mode 1 gives 2 + (1 << 5) + (3 << 7) = 2 + 32
        // + 384 = 418. Mode 10 ends at bit 26, so the sum stays within an int.
        nMask += static_cast<int>(nState) << (5 + 2 * i);
    }
    if (nMask == m_nLastSecureMode)
        return 0;
    // Stored before returning, so a change is reported once; the next call with the same answer
    // and states returns 0.
    m_nLastSecureMode = nMask;
    return 1;
}

// Available items

unsigned int CDevMode::GetAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems)
{
    if (pItems == nullptr)
        return 0;
    // Emptied before the configurator is checked, so the caller never keeps items from an earlier
    // call.
    pItems->RemoveAll();
    if (m_pConfigurator == nullptr)
        return 0;
    // Exhausted memory keeps what was listed so far.
    SlotGuard([&] {
        IConfigurator* pConfig = m_pConfigurator;
        const bool bFree = (pConfig->GetConfigFlags() & kConfigFree) != 0;
        // Each item of the enabled capability with its value and value text.
        auto forEachItem = [&](CapabilityType cap, auto&& body) {
            CCapability* pCapability = pConfig->GetEnabledCapability(cap);
            if (pCapability == nullptr)
                return;
            // Empty slots are skipped. Two passes over the same capability therefore visit the
            // same items in the same order, which the print-hold case depends on.
            for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
                const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
                if (pItem != nullptr)
                    body(pItem->GetIntValue(), pItem);
            }
        };
        auto offered = [&](CapabilityType cap, const CCapabilityItem* pItem) {
            return !IsItemExcluded(cap, pItem->GetValue());
        };
        auto restricted = [&](CapabilityType cap, int v, CapabilityType other) {
            return pConfig->IsItemRestrictedById(cap, static_cast<unsigned int>(v), other, FeatureWord(this, other),
                                                 nullptr);
        };

        switch (static_cast<unsigned int>(id)) {
        case ctOptionalTray:
        case ctOptionalTray2: case ctOptionalTray3: case ctOptionalTray4: case ctOptionalTray5: case ctOptionalTray6:
            // When the first tray setting restricts this tray feature as a whole, the list stays
            // empty.
            if (!pConfig->IsRestrictedById(id, ctOptionalTray, FeatureWord(this, ctOptionalTray, kOptionalTrayBlock),
                                           nullptr))
                CollectAvailableItems(id, pItems);
            break;
        case ctPaperSize: case sfCoverPaperSize: case sfTrayPaperSize:
            CollectAvailableItems(ctPaperSize, pItems);
            break;
        case ctPaperType: case sfCoverPaperType: case sfFirstPagePaperType: case sfLastPagePaperType:
        case sfPaperTypeList: case sfTrayPaperType: case sfSpecialPaperType: case sfSpecialFirstType:
            CollectAvailableItems(ctPaperType, pItems);
            break;
        case ctPaperSource: case ctAdvancedTrayOptions: case sfCoverPaperSource: case sfFirstPageSource:
        case sfLastPageSource: case sfSeparatorSource: case sfSpecialSource: case sfSpecialFirstSource: {
            const bool bSkipAuto = id == ctAdvancedTrayOptions;
            const unsigned short nAuto = bSkipAuto ? GetAutoSource() : 0;
            WORD trays[kTrayCount];
            ReadFeature(this, ctOptionalTray, trays, sizeof trays);
            // The detour through int keeps the sign: a state of -1 would reach the configurator as
            // 0xFFFFFFFF.
            const unsigned int nManual = static_cast<unsigned int>(static_cast<int>(pConfig->GetMPManualState()));
            forEachItem(ctPaperSource, [&](int v, const CCapabilityItem* pItem) {
                // Tested before bFree, so the advanced tray options leave out the automatic source
                // even without a printer.
                if (bSkipAuto && v == nAuto)
                    return;
                if (!bFree) {
                    if (!offered(ctPaperSource, pItem))
                        return;
                    const unsigned int nValue = static_cast<unsigned int>(v);
                    if (IsSourceRestrictedByTrays(pConfig, nValue, trays) ||
                        pConfig->IsItemRestrictedById(ctPaperSource, nValue, ctOptionalMPManual, nManual, nullptr))
                        return;
                }
                pItems->Add(v);
            });
            break;
        }
        case ctPrintHold:
        case ctPrintMode: {
            const unsigned short nHdd = FeatureWord(this, ctOptionalHDD);
            const unsigned short nMemory = FeatureWord(this, ctPrinterMemory);
            const unsigned short nRamDisk = FeatureWord(this, ctRAMDisk);
            const unsigned short nUsb = FeatureWord(this, ctInternalUSBMemory);
            // One question for all the items; their states come back in the same order.
            CSimpleArrayEx<__int64> modes;
            CSimpleArrayEx<__int64> states;
            unsigned short nAnswer = 0;
            if (!bFree) {
                forEachItem(id, [&](int v, const CCapabilityItem*) { modes.Add(v); });
                nAnswer = AskSecureRelease(pConfig, modes, &states);
            }
            int nIndex = 0;
            forEachItem(id, [&](int v, const CCapabilityItem* pItem) {
                // Counted before any item is dropped, so that i matches the position of the mode
                // in the question asked above. Counting only the listed items would pair later
                // modes with the wrong states.
                const int i = nIndex++;
                if (!bFree && (!offered(id, pItem) ||
                               IsRuledOutByStorage(id, static_cast<unsigned short>(v), nHdd, nMemory, nRamDisk, nUsb,
                                                   nullptr) ||
                               SecureReleaseRulesOut(pConfig, nAnswer, v, states, i)))
                    return;
                pItems->Add(v);
            });
            break;
        }
        case ctOutputBin:
            forEachItem(id, [&](int v, const CCapabilityItem* pItem) {
                if (!bFree && (!offered(id, pItem) || restricted(id, v, ctOptionalOutputBin) ||
                               restricted(id, v, ctOptionalInnerOutputBin) || restricted(id, v, ctMailBox) ||
                               restricted(id, v, ctFinisher)))
                    return;
                pItems->Add(v);
            });
            break;
        case ctStapler:
            forEachItem(id, [&](int v, const CCapabilityItem* pItem) {
                if (!bFree && (!offered(id, pItem) || restricted(id, v, ctFinisher)))
                    return;
                pItems->Add(v);
            });
            break;
        case ctHolePunching:
            forEachItem(id, [&](int v, const CCapabilityItem* pItem) {
                // Unlike the stapler and output bin cases, excluded items are left out here even
                // when the configurator is free; only the check against the optional punch unit is
                // skipped then.
                if (!offered(id, pItem) || (!bFree && restricted(id, v, ctOptionalHolePunch)))
                    return;
                pItems->Add(v);
            });
            break;
        case ctCoverOption:
            forEachItem(id, [&](int v, const CCapabilityItem* pItem) {
                // The value 0 is never listed as a cover option, with or without a printer.
                if (v == 0 || (!bFree && !offered(id, pItem)))
                    return;
                pItems->Add(v);
            });
            break;
        case sfSpecialDuplex:
            // The special pages' duplex choices are those of the duplex feature now in charge,
            // automatic or manual.
            CollectAvailableItems(GetDuplexFeatureId(), pItems);
            break;
        default:
            CollectAvailableItems(id, pItems);
            break;
        }
    });
    // Taken from the list itself after the guard, so the count also fits a list that was cut
    // short.
    return static_cast<unsigned int>(pItems->GetSize());
}
