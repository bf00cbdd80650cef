// Extended validation. A DEVMODE that reaches an object from outside (an application's
// settings, a document's, a record of another machine, driver version or model) may hold
// values the current model does not offer. Every feature is repaired against the
// capability model: the own value stays when the model accepts it, else the source's (the
// reference, or the driver defaults for the features the driver decides) when the model
// accepts that, else the nearest accepted one; a feature the model does not enable takes
// the source's value untested. The constraint validation follows and stamps the record.
// The gate spares a record whose stamp still holds the whole pass.
#include "devmode/DevMode.h"

#include "configurator/ConfiguratorRecords.h"
#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/FeatureBytes.h"
#include "devmode/ItemLookups.h"
#include "devmode/ValidationMgr.h"
#include "foundation/Trace.h"
#include "foundation/WideFormat.h"
#include "model/Capability.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <initializer_list>

namespace {

const wchar_t kValidateExLine[] = L"CDevMode::ValidateEx(0x%x) - feature has been validated: %s";
const wchar_t kRangeLine[] = L"CDevMode::ValidateRangeFeature(0x%x) - feature has been validated: %s";
const wchar_t kCapLine[] = L"CDevMode::ValidateCapFeature(0x%x) - feature has been validated: %s";

// Written back even when nothing changed: the objects refresh what they derive from them
// (the public fields, the short-edge feed of the paper source).
const CapabilityType kAlwaysWritten[] = { ctDuplex, ctDuplexManual, ctPrinterFonts, ctPaperSource, ctColorMode };

bool IsAlwaysWritten(CapabilityType id)
{
    for (CapabilityType always : kAlwaysWritten) {
        if (always == id)
            return true;
    }
    return false;
}

// Reads the feature's block into the cb bytes at pBlock; true when the object holds one
// of at most cb bytes. A larger block is not read (it is not the block a step knows).
bool ReadBlock(IDevMode* p, CapabilityType id, void* pBlock, unsigned int cb)
{
    const unsigned int n = p->GetFeatureData(id, pBlock, cb);
    return n != 0 && n <= cb;
}

// Writes it; true when the object took it (a read-only object takes nothing).
bool WriteBlock(IDevMode* p, CapabilityType id, void* pBlock, unsigned int cb)
{
    const unsigned int n = p->SetFeatureData(id, pBlock, cb);
    return n != 0 && n <= cb;
}

// Writes the repaired block and traces it; 1 when the object took it.
unsigned int Store(CDevMode* p, CapabilityType id, void* pBlock, unsigned int cb, const wchar_t* pszLine)
{
    if (!WriteBlock(p, id, pBlock, cb))
        return 0;
    LogMessage(pszLine, TraceAddress(p->m_pDevMode), GetCapabilityName(id).GetString());
    return 1;
}

// The integer value of the first parameter of that name; 0 without one.
int ParamValue(const CParameterSupport* pHolder, const wchar_t* pszName)
{
    return pHolder != nullptr ? pHolder->GetIntParam(CString(pszName)) : 0;
}

// RANGE: a value outside [nLow, nHigh] takes the fallback when that lies inside, else the
// end it passed.
long long Ranged(long long n, long long nFallback, long long nLow, long long nHigh)
{
    if (n >= nLow && n <= nHigh)
        return n;
    if (nFallback >= nLow && nFallback <= nHigh)
        return nFallback;
    return n < nLow ? nLow : nHigh;
}

// The text of a field of cch characters, read within the field: it ends at its first NUL
// or at the field's end. pszOut holds cch + 1 characters.
void FieldText(wchar_t* pszOut, const BYTE* pField, size_t cch)
{
    std::memcpy(pszOut, pField, cch * sizeof(wchar_t));
    pszOut[cch] = L'\0';
}

// A colour table is looked for only under its bare name inside the profile folder: no
// folder of its own, no way up, no wildcard, no device or control character.
bool IsBareFileName(const wchar_t* pszName)
{
    for (const wchar_t* p = pszName; *p != L'\0'; ++p) {
        if (*p < 0x20 || *p == L'\\' || *p == L'/' || *p == L':' || *p == L'*' || *p == L'?')
            return false;
        if (p[0] == L'.' && p[1] == L'.')
            return false;
    }
    return true;
}

// The colour table folder + name + ".ucs" exists as a file. Without a folder, with a name
// that is not bare, or with a path of MAX_PATH characters or more, it is not found.
bool ColorTableExists(const wchar_t* pszFolder, const wchar_t* pszName)
{
    const size_t nFolder = std::wcslen(pszFolder);
    const size_t nName = std::wcslen(pszName);
    if (nFolder == 0 || !IsBareFileName(pszName) || nFolder + nName + 4 >= MAX_PATH)
        return false;
    wchar_t path[MAX_PATH];
    std::memcpy(path, pszFolder, nFolder * sizeof(wchar_t));
    std::memcpy(path + nFolder, pszName, nName * sizeof(wchar_t));
    std::memcpy(path + nFolder + nName, L".ucs", 5 * sizeof(wchar_t));
    const DWORD dwAttributes = GetFileAttributesW(path);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The word rules of the block steps. w is a word of the object, s the word at the same
// place in the source's block; compares are unsigned 16-bit unless a rule says signed.
enum RuleKind : unsigned char
{
    rkEnd,           // no further rule
    rkCheck,         // a flag: w > 1 takes s when that is a flag, else 1
    rkMax,           // w > a takes s when that is at most a, else a
    rkRange,         // RANGE(a, b)
    rkSignedRange,   // RANGE(a, b), the words read as signed
    rkClamp,         // into [a, b], no fallback
    rkItem,          // one of the items of capability a (ValidateCapItem)
    rkItemNotZero,   // the same, 0 stays 0
    rkNupLayout,     // an N-up layout, governed by the N-up count in word a
    rkGutter,        // the booklet gutter within the LayoutOptions capability's limits
};

struct WordRule
{
    unsigned char nWord;
    RuleKind kind;
    short a;
    short b;
};

constexpr WordRule Check(int nWord) { return { static_cast<unsigned char>(nWord), rkCheck, 0, 0 }; }
constexpr WordRule Max(int nWord, int n) { return { static_cast<unsigned char>(nWord), rkMax, static_cast<short>(n), 0 }; }
constexpr WordRule Range(int nWord, int nLow, int nHigh)
{
    return { static_cast<unsigned char>(nWord), rkRange, static_cast<short>(nLow), static_cast<short>(nHigh) };
}
constexpr WordRule SignedRange(int nWord, int nLow, int nHigh)
{
    return { static_cast<unsigned char>(nWord), rkSignedRange, static_cast<short>(nLow), static_cast<short>(nHigh) };
}
constexpr WordRule Clamp(int nWord, int nLow, int nHigh)
{
    return { static_cast<unsigned char>(nWord), rkClamp, static_cast<short>(nLow), static_cast<short>(nHigh) };
}
constexpr WordRule Item(int nWord, CapabilityType id)
{
    return { static_cast<unsigned char>(nWord), rkItem, static_cast<short>(id), 0 };
}
constexpr WordRule ItemNotZero(int nWord, CapabilityType id)
{
    return { static_cast<unsigned char>(nWord), rkItemNotZero, static_cast<short>(id), 0 };
}
constexpr WordRule NupLayout(int nWord, int nCountWord)
{
    return { static_cast<unsigned char>(nWord), rkNupLayout, static_cast<short>(nCountWord), 0 };
}
constexpr WordRule Gutter(int nWord) { return { static_cast<unsigned char>(nWord), rkGutter, 0, 0 }; }

// What a block step does after its word rules.
enum BlockHook : unsigned char
{
    bhNone,
    bhCopies,         // at least one copy, at most the largest number
    bhColorTable,     // a colour table whose file is missing goes back to the source's setting
    bhCoverPaper,     // the cover's paper block
    bhScalingPaper,   // the paper that fit-to-paper prints on
    bhOverlay,        // an overlay to load that is missing, or to create that exists
    bhPaper,          // the paper
    bhWatermark,      // a stored watermark by its text, or the watermark's limits
    bhPrintTime,      // a job printed at a time gets a time that exists
};

enum StepKind : unsigned char
{
    skDeviceName,    // the public device name ends inside its field
    skOptionSlots,   // CMS01 to CMS40 against their items
    skDefaults,      // the driver defaults are made
    skDefaultRows,   // the one-word features of the default-value table against their items
    skMaxCopies,     // the largest numbers of copies
    skRange,         // a one-word feature against a range
    skBlock,         // a block through the block frame
    skRelease,       // the driver defaults are released
    skValidate,      // the constraint validation, which stamps the record
};

enum StepSource : unsigned char
{
    ssReference,
    ssDefaults,
};

// The upper end of a range step.
enum RangeBound : unsigned char
{
    rbFixed,             // [nLow, nHigh]
    rbMaxParam,          // [nLow, the enabled capability's "MAX"], nHigh when that is 0
    rbColorCopies,       // [nLow, the largest colour copy count]
    rbGrayCopies,        // [nLow, the largest grey copy count]
    rbRasterCompression, // [0, 3] with a ColorMode capability, else [4, 4]
};

enum StepFlags : unsigned char
{
    kfRangeText = 0x01,       // traced as ValidateRangeFeature
    kfCollate = 0x02,         // only when dmFields has DM_COLLATE and the capability is enabled
    kfCopies = 0x04,          // skipped when the copy counts stand in for the copies
    kfFirstWordOnly = 0x08,   // a disabled feature takes only the source's first word
    kfDuplex = 0x10,          // the feature is the object's duplex feature (15 or 16)
    kfPrintJob = 0x20,        // the feature is PrintMode when enabled, else PrintHold
};

constexpr int kMaxRules = 17;
// The largest block a step repairs (Watermark).
constexpr unsigned int kLargestStepBlock = 594;

struct ExtendedStep
{
    unsigned char nStep;   // its number in the order of the repair
    StepKind kind;
    CapabilityType id;
    unsigned short cb;
    StepSource source;
    unsigned char nFlags;
    RangeBound bound;
    short nLow;
    short nHigh;
    BlockHook hook;
    WordRule rules[kMaxRules];
};

constexpr ExtendedStep Step(int nStep, StepKind kind)
{
    ExtendedStep step{};
    step.nStep = static_cast<unsigned char>(nStep);
    step.kind = kind;
    return step;
}

constexpr ExtendedStep RangeStep(int nStep, CapabilityType id, StepSource source, RangeBound bound, int nLow = 0,
                              int nHigh = 0, unsigned nFlags = 0)
{
    ExtendedStep step = Step(nStep, skRange);
    step.id = id;
    step.cb = kWordBlock;
    step.source = source;
    step.bound = bound;
    step.nLow = static_cast<short>(nLow);
    step.nHigh = static_cast<short>(nHigh);
    step.nFlags = static_cast<unsigned char>(nFlags);
    return step;
}

constexpr ExtendedStep BlockStep(int nStep, CapabilityType id, unsigned cb, StepSource source,
                             std::initializer_list<WordRule> rules, BlockHook hook = bhNone, unsigned nFlags = 0)
{
    ExtendedStep step = Step(nStep, skBlock);
    step.id = id;
    step.cb = static_cast<unsigned short>(cb);
    step.source = source;
    step.hook = hook;
    step.nFlags = static_cast<unsigned char>(nFlags);
    int i = 0;
    for (const WordRule& rule : rules)
        step.rules[i++] = rule;
    return step;
}

// The repair, step by step. A later step sees what the earlier ones wrote (the N-up
// layouts read the Orientation block that the step before has repaired).
const ExtendedStep kSteps[] = {
    Step(1, skDeviceName),
    Step(2, skOptionSlots),
    Step(3, skDefaults),
    Step(4, skDefaultRows),
    BlockStep(5, ctColorMode, kTwoWordBlock, ssReference, { Check(0), Check(1) }),
    BlockStep(6, ctDuplex, kTwoWordBlock, ssReference, { Item(0, ctDuplex), Check(1) }, bhNone, kfDuplex),
    RangeStep(7, ctCollate, ssReference, rbFixed, 0, 1, kfCollate),
    Step(8, skMaxCopies),
    RangeStep(8, ctColorCopies, ssReference, rbColorCopies),
    RangeStep(8, ctGrayCopies, ssReference, rbGrayCopies),
    BlockStep(9, ctCopies, kWordBlock, ssReference, {}, bhCopies, kfRangeText | kfCopies),
    BlockStep(10, ctStapler, kTwoWordBlock, ssReference, { Item(0, ctStapler), Item(1, ctStaplePosition) }),
    BlockStep(11, ctHolePunching, kTwoWordBlock, ssReference,
          { Item(0, ctHolePunching), Item(1, ctHolePunchingPosition) }),
    BlockStep(12, ctOptionalTray, kOptionalTrayBlock, ssDefaults,
          { Item(0, ctOptionalTray), Item(1, ctOptionalTray2), Item(2, ctOptionalTray3), Item(3, ctOptionalTray4),
            Item(4, ctOptionalTray5), Item(5, ctOptionalTray6) }),
    RangeStep(13, ctDriverTonerSave, ssDefaults, rbMaxParam, 0, 3),
    RangeStep(14, ctDryTime, ssReference, rbFixed, 1, 11),
    RangeStep(14, ctInkVolume, ssReference, rbFixed, 1, 6),
    RangeStep(14, ctOverspray, ssReference, rbFixed, 1, 5),
    RangeStep(15, ctRasterCompression, ssReference, rbRasterCompression),
    RangeStep(16, ctJobTimeout, ssDefaults, rbMaxParam),
    RangeStep(16, ctWaitTimeout, ssDefaults, rbMaxParam),
    RangeStep(16, ctMaxFontSize, ssDefaults, rbMaxParam),
    RangeStep(16, ctMinFontSize, ssDefaults, rbMaxParam),
    BlockStep(17, ctAdjustmentLevels, kAdjustmentLevelsBlock, ssReference,
          { Max(0, 100), Max(1, 100), Max(2, 100), Max(3, 100), Max(4, 100), Max(5, 100) }),
    BlockStep(18, ctAdjustmentColorMatching, sizeof(ColorMatchingBlock), ssReference,
          { Item(0, ctAdjustmentColorMatching), Item(1, ctICMSetting), Item(2, ctRGBColor), Item(3, ctRegionalTable),
            Item(4, ctICMMethod), Check(38), Item(39, ctRGBColorSimulator) },
          bhColorTable),
    BlockStep(19, ctFirstPage, kTwoWordBlock, ssReference, { ItemNotZero(0, ctPaperSource), Item(1, ctPaperType) }),
    BlockStep(19, ctLastPage, kTwoWordBlock, ssReference, { ItemNotZero(0, ctPaperSource), Item(1, ctPaperType) }),
    BlockStep(20, ctCoverPage, sizeof(CoverPageBlock), ssReference,
          { Max(0, 3), Item(1, ctCoverOption), Item(2, ctPaperType), Item(3, ctPaperSource) }, bhCoverPaper),
    BlockStep(21, ctOrientation, kOrientationBlock, ssReference, { Range(0, 1, 2), Check(2), Item(1, ctOrientation) }),
    BlockStep(22, ctLayoutOptions, sizeof(LayoutOptionsBlock), ssReference,
          { Max(0, 3), Max(1, 5), Item(2, ctNupBorder), NupLayout(3, 1), Max(4, 3), Max(5, 254), Check(6),
            Range(7, 1, 15), Check(8), Gutter(9), Check(10), Max(11, 5), Item(12, ctNupBorder), NupLayout(13, 11) }),
    BlockStep(23, ctScaling, sizeof(ScalingBlock), ssReference, { Check(0), Clamp(1, 25, 400), Check(2), Check(3) },
          bhScalingPaper),
    BlockStep(24, ctOutputForm, kOutputFormBlock, ssReference, { Check(0) }),
    BlockStep(25, ctOverlay, kOverlayBlock, ssReference, { Max(0, 2) }, bhOverlay),
    BlockStep(26, ctPaperSize, sizeof(PaperBlock), ssReference, {}, bhPaper),
    BlockStep(27, ctPreviewLayout, kWordBlock, ssReference, { Check(0) }, bhNone, kfRangeText),
    BlockStep(28, ctQuality, kTwoWordBlock, ssReference, { Item(0, ctQuality), Check(1) }),
    BlockStep(29, ctWatermark, sizeof(WatermarkBlock), ssReference, {}, bhWatermark),
    BlockStep(30, ctTransparencySeparator, kTwoWordBlock, ssReference, { Max(0, 3), Item(1, ctPaperSource) }),
    BlockStep(31, ctManualMargin, kManualMarginBlock, ssReference,
          { Check(0), Item(1, ctManualMargin), Max(3, 2), Check(4), Check(5), Max(6, 500), Max(7, 500), Check(8),
            Check(9), Max(10, 250), Check(11), Max(12, 250), Check(13), Max(14, 250), Check(15), Max(16, 250) }),
    BlockStep(32, ctJobAccounting, sizeof(JobAccountingBlock), ssReference, { Check(66), Check(67) }),
    BlockStep(33, ctPrintMode, sizeof(PrintModeBlock), ssReference, { Max(0, 10) }, bhPrintTime, kfPrintJob),
    BlockStep(34, ctPageColorMono, kPageColorMonoBlock, ssReference, { Check(0) }),
    BlockStep(35, ctPowerSave, kWordBlock, ssDefaults, { ItemNotZero(0, ctPowerSave) }),
    BlockStep(36, ctEcoPrinting, sizeof(EcoPrintingBlock), ssReference, { Max(0, 2) }, bhNone, kfFirstWordOnly),
    Step(37, skRelease),
    Step(38, skValidate),
};

// The rows of the default-value table before this one are repaired by later steps
// (except Temperature, which is not repaired at all).
constexpr int kFirstRepairedDefaultRow = 15;

// The bytes of a paper block within the Scaling and CoverPage blocks.
constexpr unsigned int kInnerPaper = offsetof(ScalingBlock, paper);
// The modes of the block steps' special values.
constexpr unsigned int kColorTableSetting = 4;
constexpr unsigned int kOverlayLoad = 1;
constexpr unsigned int kOverlayCreate = 2;
constexpr unsigned int kPrintAtTime = 8;
constexpr unsigned int kNupCountWithLayout = 2;

// One call of the worker: the object, its sources and what the steps hand on.
class CExtendedRun
{
public:
    CExtendedRun(CDevMode* p, IDevMode* pReference, BOOL bResolveStored)
        : m_p(p), m_pConfig(p->m_pConfigurator), m_pReference(pReference), m_bResolveStored(bResolveStored)
    {
    }

    unsigned int Run();

private:
    bool Enabled(CapabilityType id) { return m_pConfig->GetEnabledCapability(id) != nullptr; }
    IDevMode* Source(const ExtendedStep& step)
    {
        return step.source == ssDefaults ? m_defaults.get() : m_pReference;
    }
    CapabilityType Feature(const ExtendedStep& step);

    void RepairDeviceName();
    unsigned int RunRange(const ExtendedStep& step);
    unsigned int RunBlock(const ExtendedStep& step);
    void ApplyRule(const WordRule& rule, BYTE* pCur, const BYTE* pSrc);
    void ApplyHook(const ExtendedStep& step, BYTE* pCur, const BYTE* pSrc);
    // The paper block at nOffset of the step's block: 1 when it names a known paper.
    BOOL CheckPaper(BYTE* pCur, unsigned int nOffset);
    void ResolveWatermark(BYTE* pCur, const BYTE* pSrc);

    CDevMode* m_p;
    IConfigurator* m_pConfig;
    IDevMode* m_pReference;
    BOOL m_bResolveStored;
    ObjectHolder m_defaults;
    unsigned int m_nMaxCopies = 0;
    unsigned int m_nMaxColor = 0;
    unsigned int m_nMaxGray = 0;
};

unsigned int CExtendedRun::Run()
{
    unsigned int nChanged = 0;
    for (const ExtendedStep& step : kSteps) {
        switch (step.kind) {
        case skDeviceName:
            RepairDeviceName();
            break;
        case skOptionSlots:
            for (int n = ctCMS01; n <= ctCMS40; ++n)
                nChanged |= m_p->ValidateCapFeature(static_cast<CapabilityType>(n), m_pReference) ? 1 : 0;
            break;
        case skDefaults:
            m_defaults.reset(m_p->Clone(nullptr));
            if (!m_defaults) {
                // Nothing to take the driver's own values from: what was repaired stays, and
                // the record is not stamped, so that the next call repairs it again.
                LogMessage(L"CDevMode::ValidateEx(0x%x) - no driver defaults: validation stopped",
                           TraceAddress(m_p->m_pDevMode));
                return nChanged;
            }
            break;
        case skDefaultRows:
            for (int i = kFirstRepairedDefaultRow; i < kDefaultCapabilityRows && g_DefaultCapabilityValues[i].nId != 0;
                 ++i) {
                const CapabilityType id = static_cast<CapabilityType>(g_DefaultCapabilityValues[i].nId);
                IDevMode* pSource = IsDriverDefaultFeature(id) ? m_defaults.get() : m_pReference;
                nChanged |= m_p->ValidateCapFeature(id, pSource) ? 1 : 0;
            }
            break;
        case skMaxCopies:
            m_nMaxColor = 0;
            m_nMaxGray = 0;
            m_nMaxCopies = m_p->GetMaxCopies(&m_nMaxColor, &m_nMaxGray);
            break;
        case skRange:
            nChanged |= RunRange(step);
            break;
        case skBlock:
            nChanged |= RunBlock(step);
            break;
        case skRelease:
            m_defaults.reset();
            break;
        case skValidate:
            return m_p->Validate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr) | nChanged;
        }
    }
    return nChanged;
}

CapabilityType CExtendedRun::Feature(const ExtendedStep& step)
{
    if (step.nFlags & kfDuplex)
        return m_p->GetDuplexFeatureId();
    if (step.nFlags & kfPrintJob)
        return Enabled(ctPrintMode) ? ctPrintMode : ctPrintHold;
    return step.id;
}

void CExtendedRun::RepairDeviceName()
{
    if (!m_p->HoldsPublicField(ZEP_DM_FIELD(dmDeviceName)))
        return;
    // Never read beyond the field: a name filled to the brim is cut to 31 characters.
    WCHAR* pszName = m_p->m_pDevMode->dmDeviceName;
    const size_t n = wcsnlen(pszName, CCHDEVICENAME);
    if (n >= CCHDEVICENAME)
        pszName[CCHDEVICENAME - 1] = L'\0';
    else
        std::memset(pszName + n, 0, (CCHDEVICENAME - n) * sizeof(WCHAR));
}

unsigned int CExtendedRun::RunRange(const ExtendedStep& step)
{
    const CapabilityType id = Feature(step);
    if ((step.nFlags & kfCollate) &&
        ((m_p->GetPublicField(ZEP_DM_FIELD(dmFields)) & DM_COLLATE) == 0 || !Enabled(id)))
        return 0;
    int nLow = step.nLow;
    int nHigh = step.nHigh;
    switch (step.bound) {
    case rbFixed:
        break;
    case rbMaxParam: {
        const int nMax = ParamValue(m_pConfig->GetEnabledCapability(id), L"MAX");
        if (nMax != 0)
            nHigh = nMax;
        break;
    }
    case rbColorCopies:
        nHigh = static_cast<int>(m_nMaxColor);
        break;
    case rbGrayCopies:
        nHigh = static_cast<int>(m_nMaxGray);
        break;
    case rbRasterCompression:
        nLow = Enabled(ctColorMode) ? 0 : 4;
        nHigh = Enabled(ctColorMode) ? 3 : 4;
        break;
    }
    return m_p->ValidateRangeFeature(id, nLow, nHigh, Source(step), TRUE) ? 1 : 0;
}

// The block frame: the source's block (a step without it changes nothing), the object's
// own (without it, the source's is taken), the rules on the own block while the model
// enables the feature (else the source's block is taken untested), and the write when
// the bytes changed.
unsigned int CExtendedRun::RunBlock(const ExtendedStep& step)
{
    if ((step.nFlags & kfCopies) && !Enabled(ctCopies) && Enabled(ctColorCopies) && Enabled(ctGrayCopies))
        return 0;
    const CapabilityType id = Feature(step);
    const unsigned int cb = step.cb;
    BYTE src[kLargestStepBlock] = {};
    if (!ReadBlock(Source(step), id, src, cb))
        return 0;
    BYTE cur[kLargestStepBlock];
    std::memcpy(cur, src, cb);
    const bool bHave = ReadBlock(m_p, id, cur, cb);
    BYTE old[kLargestStepBlock];
    std::memcpy(old, cur, cb);

    if (bHave && Enabled(id)) {
        for (const WordRule& rule : step.rules) {
            if (rule.kind == rkEnd)
                break;
            ApplyRule(rule, cur, src);
        }
        ApplyHook(step, cur, src);
    } else if (bHave && (step.nFlags & kfFirstWordOnly)) {
        std::memcpy(cur, src, kWordBlock);
    } else {
        std::memcpy(cur, src, cb);
    }

    if (bHave && std::memcmp(cur, old, cb) == 0) {
        if (IsAlwaysWritten(id))
            m_p->SetFeatureData(id, cur, cb);
        return 0;
    }
    return Store(m_p, id, cur, cb, (step.nFlags & kfRangeText) ? kRangeLine : kValidateExLine);
}

void CExtendedRun::ApplyRule(const WordRule& rule, BYTE* pCur, const BYTE* pSrc)
{
    const size_t nOffset = 2u * rule.nWord;
    long long w = LoadU16(pCur, nOffset);
    const long long s = LoadU16(pSrc, nOffset);
    switch (rule.kind) {
    case rkEnd:
        return;
    case rkCheck:
        if (w > 1)
            w = s <= 1 ? s : 1;
        break;
    case rkMax:
        if (w > rule.a)
            w = s <= rule.a ? s : rule.a;
        break;
    case rkRange:
        w = Ranged(w, s, rule.a, rule.b);
        break;
    case rkSignedRange:
        w = Ranged(static_cast<short>(w), static_cast<short>(s), rule.a, rule.b);
        break;
    case rkClamp:
        w = w < rule.a ? rule.a : w > rule.b ? rule.b : w;
        break;
    case rkItemNotZero:
        if (w == 0)
            break;
        [[fallthrough]];
    case rkItem: {
        WORD n = static_cast<WORD>(w);
        m_p->ValidateCapItem(&n, static_cast<CapabilityType>(rule.a), static_cast<WORD>(s));
        w = n;
        break;
    }
    case rkNupLayout:
        if (LoadU16(pCur, 2u * rule.a) >= kNupCountWithLayout) {
            if (w > 3)
                w = s <= 3 ? s : 3;
        } else {
            // One page per sheet: the layout follows the orientation of the sheet.
            BYTE orientation[kOrientationBlock];
            ReadFeature(m_p, ctOrientation, orientation, sizeof orientation);
            const long long nLayout = LoadU16(orientation, 0) == 2 ? 4 : 2;
            if (w != 0 && w != nLayout)
                w = s;
        }
        break;
    case rkGutter: {
        const CCapability* pLayout = m_pConfig->GetEnabledCapability(ctLayoutOptions);
        const int nLow = ParamValue(pLayout, L"MINGUTTER");
        int nHigh = ParamValue(pLayout, L"MAXGUTTER");
        if (nHigh == 0)
            nHigh = 2500;
        w = Ranged(static_cast<short>(w), static_cast<short>(s), nLow, nHigh);
        break;
    }
    }
    StoreU16(pCur, nOffset, static_cast<unsigned int>(w) & 0xFFFF);
}

BOOL CExtendedRun::CheckPaper(BYTE* pCur, unsigned int nOffset)
{
    WORD paper[sizeof(PaperBlock) / sizeof(WORD)];
    std::memcpy(paper, pCur + nOffset, sizeof paper);
    if (!m_p->ValidatePaperBlock(paper, m_bResolveStored))
        return FALSE;
    std::memcpy(pCur + nOffset, paper, sizeof paper);
    return TRUE;
}

void CExtendedRun::ResolveWatermark(BYTE* pCur, const BYTE* pSrc)
{
    constexpr size_t kTextChars = sizeof(static_cast<WatermarkBlock*>(nullptr)->szText) / sizeof(WCHAR);
    wchar_t text[kTextChars + 1];
    FieldText(text, pCur + offsetof(WatermarkBlock, szText), kTextChars);
    if (text[0] == L'\0')
        return;
    if (!m_bResolveStored) {
        const WordRule kLimits[] = { Range(0, 1, 999), SignedRange(1, -90, 90), Check(2), Max(3, 3) };
        for (const WordRule& rule : kLimits)
            ApplyRule(rule, pCur, pSrc);
        return;
    }
    // The printer's stored watermark of the same text, the character set kept.
    for (int nIndex = 0; nIndex < INT_MAX; ++nIndex) {
        WatermarkData stored;
        std::memset(&stored, 0, sizeof stored);
        if (!m_pConfig->GetWatermarkInfo(nIndex, &stored))
            break;
        wchar_t storedText[kTextChars + 1];
        FieldText(storedText, reinterpret_cast<const BYTE*>(&stored) + offsetof(WatermarkData, szText), kTextChars);
        if (lstrcmpW(storedText, text) == 0) {
            std::memcpy(pCur, &stored, offsetof(WatermarkBlock, wCharSet));
            return;
        }
    }
    std::memcpy(pCur, pSrc, sizeof(WatermarkBlock));
}

void CExtendedRun::ApplyHook(const ExtendedStep& step, BYTE* pCur, const BYTE* pSrc)
{
    switch (step.hook) {
    case bhNone:
        break;
    case bhCopies: {
        // No fallback: the source's copies are no better a guess than the bounds.
        const unsigned int n = LoadU16(pCur, 0);
        if (n == 0)
            StoreU16(pCur, 0, 1);
        else if (static_cast<int>(m_nMaxCopies) < static_cast<int>(n))
            StoreU16(pCur, 0, m_nMaxCopies & 0xFFFF);
        break;
    }
    case bhColorTable: {
        constexpr size_t kNameChars = 32;
        const size_t offName = offsetof(ColorMatchingBlock, reserved);
        const size_t offKind = offsetof(ColorMatchingBlock, wReserved);
        wchar_t name[kNameChars + 1];
        FieldText(name, pCur + offName, kNameChars);
        if (LoadU16(pCur, 0) != kColorTableSetting || name[0] == L'\0')
            break;
        wchar_t folder[MAX_PATH] = {};
        m_pConfig->GetLumatikFolder(folder, MAX_PATH, static_cast<unsigned short>(LoadU16(pCur, offKind)));
        folder[MAX_PATH - 1] = L'\0';
        if (!ColorTableExists(folder, name))
            StoreU16(pCur, 0, LoadU16(pSrc, 0));
        break;
    }
    case bhCoverPaper:
        if (CheckPaper(pCur, kInnerPaper))
            std::memset(pCur + kInnerPaper + offsetof(PaperBlock, szFormName), 0,
                        sizeof(static_cast<PaperBlock*>(nullptr)->szFormName));
        else
            std::memcpy(pCur + kInnerPaper, pSrc + kInnerPaper, sizeof(PaperBlock));
        break;
    case bhScalingPaper:
        if (!CheckPaper(pCur, kInnerPaper))
            std::memcpy(pCur + kInnerPaper, pSrc + kInnerPaper, sizeof(PaperBlock));
        break;
    case bhOverlay: {
        const unsigned int nMode = LoadU16(pCur, 0);
        if (nMode != kOverlayLoad && nMode != kOverlayCreate)
            break;
        constexpr size_t kNameChars = 260;
        wchar_t name[kNameChars + 1];
        FieldText(name, pCur + 4, kNameChars);
        const bool bExists = name[0] != L'\0' && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
        if ((nMode == kOverlayLoad) != bExists)
            std::memcpy(pCur, pSrc, step.cb);
        break;
    }
    case bhPaper:
        if (!CheckPaper(pCur, 0))
            std::memcpy(pCur, pSrc, step.cb);
        break;
    case bhWatermark:
        ResolveWatermark(pCur, pSrc);
        break;
    case bhPrintTime:
        if (LoadU16(pCur, 0) == kPrintAtTime) {
            SYSTEMTIME time;
            FILETIME file;
            std::memcpy(&time, pCur + offsetof(PrintHoldBlock, time), sizeof time);
            if (!SystemTimeToFileTime(&time, &file)) {
                GetSystemTime(&time);
                std::memcpy(pCur + offsetof(PrintHoldBlock, time), &time, sizeof time);
            }
        }
        break;
    }
}

// The frame of the one-word features: rule (w, s) repairs w and says whether it changed.
template <class TRule>
BOOL OneWordFrame(CDevMode* p, CapabilityType id, IDevMode* pSource, const wchar_t* pszLine, TRule rule)
{
    WORD s = 0;
    if (pSource == nullptr || !ReadBlock(pSource, id, &s, kWordBlock))
        return FALSE;
    WORD w = s;
    if (!ReadBlock(p, id, &w, kWordBlock)) {
        w = s;
        return Store(p, id, &w, kWordBlock, pszLine);
    }
    bool bChanged;
    if (p->m_pConfigurator->GetEnabledCapability(id) == nullptr) {
        bChanged = w != s;
        w = s;
    } else {
        bChanged = rule(w, s);
    }
    if (!bChanged) {
        if (IsAlwaysWritten(id))
            p->SetFeatureData(id, &w, kWordBlock);
        return FALSE;
    }
    return Store(p, id, &w, kWordBlock, pszLine);
}

} // namespace

unsigned int CDevMode::ValidateEx(IDevMode* pReference, BOOL bResolveStored)
{
    if (pReference == nullptr || m_pConfigurator == nullptr || m_pDevMode == nullptr)
        return 0;
    CExtendedRun run(this, pReference, bResolveStored);
    return run.Run();
}

unsigned int CDevMode::ValidateExEco()
{
    if (CheckCRC() == 0)
        return 1;
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return 0;

    int nMask = 0;
    EcoPrintingBlock own;
    EcoPrintingBlock device;
    std::memset(&device, 0, sizeof device);
    pConfig->GetEcoSettings(reinterpret_cast<EcoSettings*>(&device));
    ReadFeature(this, ctEcoPrinting, &own, sizeof own);
    if (own.wDeviceStatus != device.wDeviceStatus ||
        (own.wDeviceStatus == 1 && std::memcmp(own.duplex, device.duplex, offsetof(EcoPrintingBlock, password) -
                                                                              offsetof(EcoPrintingBlock, duplex)) != 0))
        nMask |= 0x001;
    if (pConfig->GetEnabledCapability(ctEcoOptions) != nullptr && GetFeatureState(ctEcoPrinting, nullptr) != 1)
        nMask |= 0x002;
    BYTE overlay[kOverlayBlock];
    if (ReadFeature(this, ctOverlay, overlay, sizeof overlay)) {
        const unsigned int nMode = LoadU16(overlay, 0);
        if (nMode == kOverlayLoad || nMode == kOverlayCreate)
            nMask |= 0x004;
    }
    if (!pConfig->IsDotNet35Installed())
        nMask |= 0x100;
    if (pConfig->IsRawOnly())
        nMask |= 0x080;
    if (pConfig->IsDirectPrinting())
        nMask |= 0x040;
    if (!pConfig->IsPrintProcessorSet())
        nMask |= 0x020;
    if (pConfig->IsFilePort())
        nMask |= 0x010;
    if (pConfig->IsNetworkPrinter())
        nMask |= 0x008;

    if (nMask != m_nLastMask) {
        m_nLastMask = nMask;
        if (nMask != 0)
            return 1;
    }
    return HasSecureReleaseChanged() != 0 ? 1 : 0;
}

BOOL CDevMode::ValidateCapItem(WORD* pValue, CapabilityType id, WORD wFallback)
{
    CCapability* pCapability = m_pConfigurator->GetEnabledCapability(id);
    if (pCapability == nullptr)
        return FALSE;
    const int nItems = pCapability->m_aItems.GetSize();
    if (nItems == 0 || (nItems == 1 && ParamIsTrue(pCapability, L"CHECKBOX"))) {
        if (*pValue <= 1)
            return FALSE;
        *pValue = wFallback <= 1 ? wFallback : 1;
        return TRUE;
    }
    wchar_t text[16];
    ZepFormat(text, 16, L"%u", static_cast<unsigned int>(*pValue));
    // A value the current language rules out stays: the language is the user's choice.
    if (IsItemExcluded(id, text) || m_pConfigurator->FindItemById(id, L"VALUE=%s", text) != nullptr)
        return FALSE;
    ZepFormat(text, 16, L"%u", static_cast<unsigned int>(wFallback));
    if (!IsItemExcluded(id, text)) {
        const bool bDiffers = *pValue != wFallback;
        *pValue = wFallback;
        return bDiffers ? TRUE : FALSE;
    }
    for (int i = 0; i < nItems; ++i) {
        const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
        if (pItem == nullptr || IsItemExcluded(id, pItem->GetValue().GetString()))
            continue;
        const WORD nItem = static_cast<WORD>(pItem->GetIntValue());
        const bool bDiffers = *pValue != nItem;
        *pValue = nItem;
        return bDiffers ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CDevMode::ValidateCapFeature(CapabilityType id, IDevMode* pSource)
{
    return OneWordFrame(this, id, pSource, kCapLine,
                        [&](WORD& w, WORD s) { return ValidateCapItem(&w, id, s) != FALSE; });
}

BOOL CDevMode::ValidateRangeFeature(CapabilityType id, int nMin, int nMax, IDevMode* pSource, BOOL bFallback)
{
    return OneWordFrame(this, id, pSource, kRangeLine, [&](WORD& w, WORD s) {
        const WORD nRead = w;
        const long long n = w;
        if (bFallback)
            w = static_cast<WORD>(Ranged(n, s, nMin, nMax));
        else if (n < nMin)
            w = static_cast<WORD>(nMin);
        else if (n > nMax)
            w = static_cast<WORD>(nMax);
        return w != nRead;
    });
}

BOOL CDevMode::ValidatePaperBlock(WORD* pBlock, BOOL bResolveStored)
{
    BYTE* p = reinterpret_cast<BYTE*>(pBlock);
    const unsigned int nPaper = LoadU16(p, offsetof(PaperBlock, wPaper));
    constexpr unsigned int kCustomPaperValue = 256;
    const bool bCustom = bResolveStored ? nPaper == kCustomPaperValue : nPaper >= kCustomPaperValue;
    if (bCustom) {
        if (const CCapability* pCustom = m_pConfigurator->GetCapability(GetCapabilityName(ctCustomPaper).GetString())) {
            auto limit = [&](const wchar_t* pszName, int nDefault) {
                return static_cast<unsigned int>(pCustom->GetIntParam(CString(pszName), nDefault)) & 0xFFFF;
            };
            auto clamp = [&](size_t nOffset, unsigned int nMin, unsigned int nMax) {
                const unsigned int n = LoadU16(p, nOffset);
                StoreU16(p, nOffset, n < nMin ? nMin : n > nMax ? nMax : n);
            };
            clamp(offsetof(PaperBlock, wWidth), limit(L"MINWIDTH", 254), limit(L"MAXWIDTH", 3120));
            clamp(offsetof(PaperBlock, wLength), limit(L"MINHEIGHT", 254), limit(L"MAXHEIGHT", 4830));
            return TRUE;
        }
    }

    // A paper of the model, or a user-defined paper stored for the printer.
    CustomPaperData paper;
    static_assert(sizeof paper == sizeof(PaperBlock), "a paper block is a paper record");
    std::memcpy(&paper, p, sizeof paper);
    if (m_pConfigurator->GetCustomPaperSize(&paper)) {
        std::memcpy(p, &paper, offsetof(PaperBlock, wReserved));
        return TRUE;
    }
    if (!m_pConfigurator->IsPluginDriver())
        return FALSE;

    // The plug-in drivers know a paper by its size, to the point.
    const CCapability* pSizes = m_pConfigurator->GetCapability(GetCapabilityName(ctPaperSize).GetString());
    if (pSizes == nullptr)
        return FALSE;
    auto points = [](long long nTenths) { return (nTenths * 720 / 254 + 5) / 10; };
    const long long nWidthPoints = ((LoadU16(p, offsetof(PaperBlock, wWidth)) * 720LL / 254 + 5) & 0xFFFF) / 10;
    const long long nLengthPoints = ((LoadU16(p, offsetof(PaperBlock, wLength)) * 720LL / 254 + 5) & 0xFFFF) / 10;
    for (int i = 0; i < pSizes->m_aItems.GetSize(); ++i) {
        const CCapabilityItem* pItem = pSizes->m_aItems.m_pData[i];
        if (pItem == nullptr)
            continue;
        const bool bMetric = ParamIsTrue(pItem, L"METRIC");
        // 1/300 inch to tenths of a millimetre, whole millimetres for a metric paper.
        auto tenths = [&](const wchar_t* pszName) {
            long long n = (static_cast<long long>(pItem->GetIntParam(CString(pszName))) * 254 + 150) / 300;
            return bMetric ? (n + 5) / 10 * 10 : n;
        };
        if (pItem->GetIntParam(CString(L"WIDTH")) < 0 || pItem->GetIntParam(CString(L"HEIGHT")) < 0)
            continue;
        if (points(tenths(L"WIDTH")) != nWidthPoints || points(tenths(L"HEIGHT")) != nLengthPoints)
            continue;
        const int nValue = pItem->GetIntParam(CString(L"VALUE"));
        wchar_t name[256] = {};
        m_pConfigurator->GetItemIdByValue(name, 256, GetCapabilityName(ctPaperSize).GetString(), nValue);
        name[255] = L'\0';
        StoreU16(p, offsetof(PaperBlock, wPaper), static_cast<unsigned int>(nValue) & 0xFFFF);
        CopyText(p + offsetof(PaperBlock, szFormName), 32, name, 31);
        return TRUE;
    }
    return FALSE;
}
