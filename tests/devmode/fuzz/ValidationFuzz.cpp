// Fuzzes IDevMode::Validate on the three DEVMODE objects with records of any content:
// feature blocks of 0xFF, 0x00, 0x7F or random bytes, both special-page tables full, tray
// tables of any size, private bytes flipped and size fields changed through the buffer
// pointer; references, touch and context objects of another class, without a record, or
// the object itself; lists given or not, changed-id lists of thousands of ids; now and
// then an allocation that fails; device eco records, eco options and manual-feed states of
// any kind, on a model with an eco switch and on one whose eco printing is forced, both
// with rules for the paper, tray, cover and special-page validators. Every block the
// DEVMODE code allocates ends at a page
// without access. A case fails when validation faults, leaves a result, status or stamp
// that does not fit, writes the reference, leaves an id twice in a list, changes the size of
// the tray table, or leaks a block.
//
//     fuzz_validation [seed] [count]
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "FeatureTestSupport.h"
#include "GuardedHeap.h"
#include "fuzz/FuzzSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

// Runs a loop of randomized cases against two configurators built from the same model text, one
// with the eco switch added. RunCase builds the object and its companions, bends them, takes
// snapshots, calls Validate and compares the outcome; main then checks for blocks still allocated.
// One generator, seeded once, feeds every draw and is not reseeded between cases, so replaying
// case 500 means running the same seed with a count above 500. The case number and seed are
// globals because the fault handler and the guarded heap are given their addresses. The
// configurators outlive the cases, so each case sets their answers anew.
volatile unsigned g_nCase = 0;
unsigned g_nSeed = 0;

// A model with rules in every step of a pass: locks, constraints, driver defaults, eco
// options, storage and secure release, special pages, and rules for each validator:
// feed directions, positions, memory amounts, rotations, sorting, quality, sources.
const char kModel[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='ColorCopies' VALUE='TRUE'/>"
    "<Capability ID='GrayCopies' VALUE='TRUE'/>"
    "<Capability ID='Copies' VALUE='TRUE' MAX='20'/>"
    "<Capability ID='Collate' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'><Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints>"
    "<Items><Item VALUE='0'/><Item VALUE='1'/><Item VALUE='2'/></Items></Capability>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item ID='ENVELOPE' VALUE='6'/>"
    "<Item VALUE='3'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints></Item></Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/><Item VALUE='20' ENVELOPE='TRUE'/>"
    "<Item VALUE='11' LARGE='TRUE'/></Items></Capability>"
    "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='7'/><Item ID='TRAY1' VALUE='3'/>"
    "<Item VALUE='4'><Constraints ID='PaperSize'><Constraint VALUE='11'/></Constraints></Item>"
    "<Item VALUE='5'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints>"
    "<Constraints ID='OptionalMPManual'><Constraint VALUE='1'/></Constraints>"
    "<Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints></Item>"
    "<Item VALUE='6'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item>"
    "<Item VALUE='8'><Constraints ID='OptionalMPManual'><Constraint VALUE='1'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='OptionalTray' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'/></Items></Capability>"
    "<Capability ID='OptionalTray2' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='1'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item></Items></Capability>"
    "<Capability ID='OptionalTray6' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='1'><Constraints ID='OptionalTray2'><Constraint VALUE='1'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='AdvancedTrayOptions' VALUE='TRUE'/>"
    "<Capability ID='OutputOption' VALUE='TRUE'/>"
    "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>"
    "<Capability ID='JobTimeout' VALUE='TRUE'/>"
    "<Capability ID='EmulationLanguage' VALUE='TRUE'/>"
    "<Capability ID='Finisher' VALUE='TRUE'/>"
    "<Capability ID='MailBox' VALUE='TRUE'><Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
    "</Capability>"
    "<Capability ID='Stapler' VALUE='TRUE'><Constraints ID='Finisher'><Constraint VALUE='0'/></Constraints>"
    "<Items><Item VALUE='0'/><Item VALUE='1'><Constraints ID='PaperSizeLEF'><Constraint VALUE='11'/></Constraints>"
    "</Item><Item VALUE='2'><Constraints ID='PaperSizeSEF'><Constraint VALUE='9'/></Constraints>"
    "<Constraints ID='PaperType'><Constraint VALUE='6'/></Constraints></Item></Items></Capability>"
    "<Capability ID='StaplePosition' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'/><Item VALUE='2'>"
    "<Constraints ID='Stapler'><Constraint VALUE='2'/></Constraints></Item></Items></Capability>"
    "<Capability ID='HolePunching' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='3'/><Item VALUE='4'>"
    "<Constraints ID='PaperSizeLEF'><Constraint VALUE='9'/></Constraints>"
    "<Constraints ID='OptionalHolePunch'><Constraint VALUE='0'/></Constraints></Item></Items></Capability>"
    "<Capability ID='HolePunchingPosition' VALUE='TRUE'><Items><Item VALUE='1'/><Item VALUE='2'/></Items></Capability>"
    "<Capability ID='Offset' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'>"
    "<Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints></Item></Items></Capability>"
    "<Capability ID='OutputBin' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'>"
    "<Constraints ID='Duplex'><Constraint VALUE='1'/></Constraints>"
    "<Constraints ID='Stapler'><Constraint VALUE='1'/></Constraints>"
    "<Constraints ID='Scaling'><Constraint VALUE='0'/></Constraints>"
    "<Constraints ID='PaperSize'><Constraint VALUE='11'/></Constraints></Item></Items></Capability>"
    "<Capability ID='SortOptions' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'>"
    "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
    "<Constraints ID='PaperSize'><Constraint VALUE='20'/></Constraints></Item></Items></Capability>"
    "<Capability ID='PrinterMemory' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1' AVAILABLEMEMORY='-5'/>"
    "<Item VALUE='2' AVAILABLEMEMORY='4000000000'/></Items></Capability>"
    "<Capability ID='AvailableMemory' VALUE='TRUE'/>"
    "<Capability ID='GlossyPrinting' VALUE='TRUE'/>"
    "<Capability ID='DriverTonerSave' VALUE='TRUE'/>"
    "<Capability ID='LastPage' VALUE='TRUE' PAPERSOURCE='TRUE'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
    "<Capability ID='Scaling' VALUE='TRUE' PSFITPAGE='TRUE'/>"
    "<Capability ID='Orientation' VALUE='TRUE' LSROTATE='TRUE'><Items><Item VALUE='0'/><Item VALUE='90'>"
    "<Constraints ID='PaperSize'><Constraint VALUE='20'/></Constraints></Item><Item VALUE='180'/></Items>"
    "</Capability>"
    "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE' PAPERSOURCE='TRUE'>"
    "<Items><Item VALUE='1'/><Item VALUE='2'/><Item VALUE='3'/></Items></Capability>"
    "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='SpecialPages' VALUE='TRUE'/>"
    "<Capability ID='TransparencySeparator' VALUE='TRUE' PAPERSOURCE='TRUE'/>"
    "<Capability ID='Quality' VALUE='TRUE'><Items><Item VALUE='300'>"
    "<Constraints ID='LayoutOptions'><Constraint VALUE='3'/></Constraints></Item><Item VALUE='600'>"
    "<Constraints ID='LayoutOptions'><Constraint VALUE='2'/></Constraints></Item></Items></Capability>"
    "<Capability ID='TonerSave' VALUE='TRUE'/>"
    "<Capability ID='Overlay' VALUE='TRUE'/>"
    "<Capability ID='Watermark' VALUE='TRUE'/>"
    "<Capability ID='OptionalHDD' VALUE='TRUE'/>"
    "<Capability ID='OutputForm' VALUE='TRUE'/>"
    "<Capability ID='PrintHold' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='4'><Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='PrintMode' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='10'/></Items></Capability>"
    "<Capability ID='EcoOptions' VALUE='TRUE'><Items><Item ID='Nup' VALUE='TRUE'/>"
    "<Item ID='Booklet' VALUE='TRUE'/></Items></Capability>"
    "<Capability ID='EcoPrintingConfirm' VALUE='TRUE'/>"
    "<Capability ID='CMS01' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='CMS02' VALUE='TRUE' COLOR='23' GRAY='58'/>"
    "<Capability ID='DefaultDEVMODE'><Items><Item ID='PaperSize' VALUE='9'/></Items></Capability>";

// The model with an eco switch; without it, eco printing is forced.
const char kEcoSwitch[] = "<Capability ID='EcoPrinting' VALUE='TRUE'/>";

// Feature ids are drawn from 1 to this value inclusive. It also bounds the output lists, which may
// hold at most twice as many entries, 430.
constexpr int kHighestFeature = 215;

// An object that holds no record.
class NoRecord : public PublicLayout
{
public:
    // The base constructor runs first, so its record is freed here with the DEVMODE code's own
    // free function. The pointer is cleared so that the freed block is not used or released again,
    // and SetPrivatePointer comes last so that it works from the cleared pointer and size.
    explicit NoRecord(IConfigurator* pConfig) : PublicLayout(pConfig)
    {
        g_pfnDevModeFree(m_pDevMode);
        m_pDevMode = nullptr;
        m_cbDevMode = 0;
        SetPrivatePointer();
    }
};

// Blocks of the object filled with one of the patterns, or random.
void FillBlocks(Rng& rng, IDevMode* p)
{
    // One call in four walks every id from 1 to 215 once; the others draw 1 to 24 ids at random,
    // where an id may come up twice and the later block replaces the earlier one.
    const bool bAll = Pick(rng, 4) == 0;
    const unsigned nCount = bAll ? kHighestFeature : 1 + Pick(rng, 24);
    for (unsigned n = 0; n < nCount; ++n) {
        const int id = bAll ? static_cast<int>(n) + 1 : 1 + static_cast<int>(Pick(rng, kHighestFeature));
        // A null buffer asks for the size alone. Features that report no bytes are passed over,
        // and so are blocks above 64 KB.
        const unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
        if (cb == 0 || cb > 0x10000)
            continue;
        Bytes block(cb);
        // The pattern is drawn once per block: 0 to 2 pick a constant fill, 3 gives random bytes,
        // and 4 gives bytes from 0 to 3, which come much closer to plausible option values than
        // fully random ones.
        const unsigned nPattern = Pick(rng, 5);
        for (unsigned i = 0; i < cb; ++i) {
            static const unsigned char kFills[] = { 0xFF, 0x00, 0x7F };
            block[i] = nPattern < 3 ? kFills[nPattern] : nPattern == 3 ? static_cast<unsigned char>(rng())
                                                                       : static_cast<unsigned char>(Pick(rng, 4));
        }
        p->SetFeatureData(static_cast<CapabilityType>(id), block.data(), cb);
    }
}

// Both special-page tables full: every entry's type and source set.
void FillSpecialPages(Rng& rng, IDevMode* p)
{
    // The first table is 1500 bytes of 6-byte entries, 250 in number; the second runs from 1500 to
    // 2400 in 9-byte entries, 100 in number. The last 80 bytes stay zero.
    Bytes block(2480, 0);
    for (size_t i = 0; i + 6 <= 1500; i += 6) {
        // The first two words start at 1, so no entry has a zero there; the third word may be 0.
        PutU16(block, i, 1 + Pick(rng, 4));
        PutU16(block, i + 2, 1 + Pick(rng, 8));
        PutU16(block, i + 4, Pick(rng, 3));
    }
    for (size_t i = 1500; i + 9 <= 2400; i += 9) {
        // Bytes run from 1 to 9, so no field of an entry is zero, whatever its width or alignment
        // within the 9 bytes.
        for (size_t j = 0; j < 9; ++j)
            block[i + j] = static_cast<unsigned char>(1 + Pick(rng, 9));
    }
    p->SetFeatureData(ctSpecialPages, block.data(), static_cast<unsigned>(block.size()));
}

// A tray table of any size, entries naming trays, papers and types.
void PutTrayTable(Rng& rng, IDevMode* p)
{
    // Sizes around one 8-byte entry (7, 8, 9) and around the 16-bit limit (65535, 65536) test
    // partial entries and length arithmetic. One call in three takes any size from 0 to 69999
    // instead.
    static const unsigned kSizes[] = { 0, 1, 7, 8, 9, 16, 24, 800, 65535, 65536 };
    unsigned cb = Pick(rng, 3) == 0 ? Pick(rng, 70000) : kSizes[Pick(rng, 10)];
    Bytes table(cb);
    // The first two bytes of each 8-byte group stay between 0 and 7, so that they have a fair
    // chance of matching something; the other six are random.
    for (unsigned i = 0; i < cb; ++i)
        table[i] = static_cast<unsigned char>(i % 8 < 2 ? Pick(rng, 8) : rng());
    p->SetFeatureData(ctAdvancedTrayOptions, cb != 0 ? table.data() : nullptr, cb);
}

// Private bytes flipped and size fields bent through the buffer pointer.
void Bend(Rng& rng, IDevMode* p)
{
    DEVMODEW* pdm = p->GetDevModePtr();
    if (pdm == nullptr)
        return;
    BYTE* pb = reinterpret_cast<BYTE*>(pdm);
    // The size is read before the size fields change, so the flips below stay within the record.
    // RunCase bends an object at most once, which keeps this reading valid.
    const unsigned cb = p->GetSize();
    const unsigned nFlips = Pick(rng, 3) == 0 ? Pick(rng, 400) : 0;
    // 220 is the size of the public DEVMODEW part, so the flips hit only what follows it. The test
    // on cb also keeps the range passed to Pick above zero.
    for (unsigned i = 0; i < nFlips && cb > 220; ++i)
        pb[220 + Pick(rng, cb - 220)] = static_cast<unsigned char>(rng());
    // Values 4 to 7 fall to the default, so half of the calls leave the size fields as they are.
    switch (Pick(rng, 8)) {
    case 0:
        pdm->dmDriverExtra = static_cast<WORD>(rng());
        break;
    case 1:
        // Half of these draws stay below 300, close to the true 220, where a slightly wrong size
        // is more telling than a huge one.
        pdm->dmSize = static_cast<WORD>(Pick(rng, 2) == 0 ? rng() : Pick(rng, 300));
        break;
    case 2:
        pdm->dmDriverExtra = 0;
        break;
    case 3:
        // The largest claim the two fields can make together: 65535 + 65535 = 131070 bytes.
        pdm->dmSize = 0xFFFF;
        pdm->dmDriverExtra = 0xFFFF;
        break;
    default:
        break;
    }
}

// Counts over the whole run, printed at the end. nCases is indexed by driver type.
struct Tally
{
    unsigned nCases[3] = {};
    unsigned nStatus[3] = {};   // 0, 5023, 1003
    unsigned nFailures = 0;
    // Cases in which no previous state could be cloned although no allocation was refused.
    unsigned nNoState = 0;
};

// Counts every failure but prints the first 20 only. The case goes on afterwards, so one case can
// add several failures and the total is not a number of failed cases.
void Fail(Tally& tally, const char* pszWhat)
{
    ++tally.nFailures;
    if (tally.nFailures <= 20)
        std::printf("fuzz_validation: case %u of seed %u: %s\n", g_nCase, g_nSeed, pszWhat);
}

// An insertion into the set reports false when the id is already there. The set keeps this quick
// for lists of thousands of ids, where comparing every pair would dominate the run.
bool HasDuplicates(const CSimpleArrayEx<unsigned int>& list)
{
    std::set<unsigned> seen;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (!seen.insert(list[i]).second)
            return true;
    }
    return false;
}

// The special pages and the tray table are written after the general fill, so they replace
// whatever it put into those two features.
OwnedDevMode Mutated(Rng& rng, unsigned nType, IConfigurator* pConfig)
{
    OwnedDevMode p = NewLayout(nType, pConfig);
    if (!p)
        return p;
    FillBlocks(rng, p.get());
    if (Pick(rng, 3) == 0)
        FillSpecialPages(rng, p.get());
    if (Pick(rng, 3) == 0)
        PutTrayTable(rng, p.get());
    return p;
}

// The device's eco answer, the eco options and the manual-feed state.
void Answers(Rng& rng, FactConfigurator& config)
{
    config.m_bEcoReported = Pick(rng, 2) == 0;
    // Two bytes in three stay between 0 and 3; the rest take any value.
    for (unsigned char& b : config.m_ecoRecord)
        b = static_cast<unsigned char>(Pick(rng, 3) == 0 ? rng() : Pick(rng, 4));
    // Drawn apart from the list below, so the flag and the list also meet in combinations that
    // contradict each other, such as options listed but not set.
    config.m_bEcoOptionsSet = Pick(rng, 4) != 0;
    config.m_ecoOptions.clear();
    for (int id : { ctDuplex, ctLayoutOptions, ctColorMode, ctQuality, ctTonerSave, ctSkipBlankPages }) {
        if (Pick(rng, 2) == 0)
            config.m_ecoOptions.push_back(id);
    }
    // In force while the objects of the case are built; RunCase draws another value before it
    // calls Validate.
    config.m_nManualFeed = static_cast<short>(Pick(rng, 3));
}

// Works in a fixed order: answers and objects, bending, snapshots, the call with failing
// allocations, the checks, the teardown. Inserting or moving a random draw changes every later
// case of a seed.
void RunCase(Rng& rng, FactConfigurator& config, Tally& tally)
{
    const unsigned nType = Pick(rng, 3);
    Answers(rng, config);
    ++tally.nCases[nType];
    // Set before the objects are made, so that the configurator reports the same type as the
    // object under test.
    config.m_nDriverType = nType;
    OwnedDevMode object = Mutated(rng, nType, &config);
    IDevMode* p = object.get();

    // The reference, touch and context objects: none, of this class, of another, without
    // a record, the object itself.
    OwnedDevMode others[3];
    NoRecord* pEmpty = new NoRecord(&config);
    OwnedDevMode empty(pEmpty);
    // Of six equal chances, one gives null, two an object of the same class, one another class,
    // one the object without a record and one the tested object itself. New objects are stored in
    // their slot, which owns them until the end of the case.
    auto choose = [&](int nSlot) -> IDevMode* {
        switch (Pick(rng, 6)) {
        case 0:
            return nullptr;
        case 1:
        case 2:
            others[nSlot] = Mutated(rng, nType, &config);
            return others[nSlot].get();
        case 3:
            // Adding 1 or 2 modulo 3 cannot give the type itself: for type 2 the sums 3 and 4
            // become 0 and 1.
            others[nSlot] = Mutated(rng, (nType + 1 + Pick(rng, 2)) % 3, &config);
            return others[nSlot].get();
        case 4:
            return pEmpty;
        default:
            return p;
        }
    };
    IDevMode* pReference = choose(0);
    // Once in six the touch object is the very pointer used as the reference, so both roles meet
    // in one object more often than chance in choose would bring about.
    IDevMode* pTouch = Pick(rng, 6) == 0 ? pReference : choose(1);
    IDevMode* pContext = choose(2);
    // The reference is set while both records are still unbent; the damage comes afterwards.
    p->SetReference(pReference);
    if (Pick(rng, 2) == 0)
        Bend(rng, p);
    // The tested object is left out when it is its own reference: bending it twice would take the
    // range for the flips from size fields already changed.
    if (pReference != nullptr && pReference != p && Pick(rng, 4) == 0)
        Bend(rng, pReference);
    // Taken after the bending, so that a difference later comes from validation. No copy is kept
    // when the object is its own reference, since validation may write that one.
    const Bytes reference = pReference != nullptr && pReference != p ? HeldBytes(pReference) : Bytes();

    CSimpleArrayEx<unsigned int> lists[4];
    // One case in four starts with 1000 to 5999 ids, the others with 0 to 7. They are all
    // different, so a duplicate found later was added by the call.
    const unsigned nPrefill = Pick(rng, 4) == 0 ? 1000 + Pick(rng, 5000) : Pick(rng, 8);
    for (unsigned i = 0; i < nPrefill; ++i)
        lists[0].Add(1000 + i);
    // The other three lists start with one old id, so if the call adds 7 without regard to it, the
    // duplicate check finds it.
    for (int l = 1; l < 4; ++l)
        lists[l].Add(7);
    // A bit mask of the lists passed: 15 gives all four, 5 gives lists 0 and 2, and a cleared bit
    // passes null.
    const unsigned nGiven = Pick(rng, 3) == 0 ? Pick(rng, 16) : 15;
    IList* apLists[4];
    for (int l = 0; l < 4; ++l)
        apLists[l] = (nGiven & (1u << l)) ? &lists[l] : nullptr;
    static const unsigned kTriggers[] = { 0, 103, 11, 25, 136, 15, 16, 38, 130, 49, 0x8A5A0009u };
    // One case in four takes any value from 0 to 255, which includes ids above the highest
    // feature.
    const unsigned nTrigger = Pick(rng, 4) == 0 ? Pick(rng, 256) : kTriggers[Pick(rng, 11)];
    // The device's answers: secure release with any state list, any manual-feed state.
    static const unsigned short kSecureAnswers[] = { 1, 2, 8, 16, 0 };
    config.m_nSecureAnswer = kSecureAnswers[Pick(rng, 5)];
    config.m_secureStates.clear();
    for (long long nMode : { 0, 2, 4, 6, 7, 8, 10 })
        config.m_secureStates[nMode] = Pick(rng, 6);
    config.m_nStateLimit = Pick(rng, 3) == 0 ? static_cast<int>(Pick(rng, 2)) : -1;
    config.m_nAnswerForSeven = Pick(rng, 2) == 0 ? -1 : static_cast<int>(Pick(rng, 3));
    config.m_nManualFeed = static_cast<short>(Pick(rng, 4) == 0 ? -1 : Pick(rng, 3));
    // The configurator is shared with later cases, so what earlier ones left here is dropped.
    config.m_secureQuestions.clear();

    const unsigned nCrcBefore = p->GetCRC();
    // Measured after the bending, so the comparison below uses what the object reported just
    // before the call.
    const unsigned cbTrays = p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0);
    // About one case in twelve lets 0 to 299 allocations pass before one is refused; -1 switches
    // this off. A pass that allocates less often sees no refusal, which is why the counter is
    // compared instead of relying on this draw.
    GuardedHeap::FailAfter(Pick(rng, 12) == 0 ? static_cast<long>(Pick(rng, 300)) : -1);
    const unsigned nFailedBefore = GuardedHeap::Refused();
    const unsigned nResult = p->Validate(apLists[0], apLists[1], apLists[2], apLists[3], pTouch, nTrigger, pContext);
    // Switched off before the checks, because cloning and copying below allocate too and must not
    // be refused.
    GuardedHeap::FailAfter(-1);
    const bool bAllocationFailed = GuardedHeap::Refused() != nFailedBefore;

    const unsigned nStatus = p->GetStatus();
    if (nStatus == 0)
        ++tally.nStatus[0];
    else if (nStatus == 5023)
        ++tally.nStatus[1];
    else if (nStatus == 1003)
        ++tally.nStatus[2];
    else
        Fail(tally, "a status of no validation");
    if (nResult > 1)
        Fail(tally, "a result other than 0 or 1");
    if ((nResult == 0) != (nStatus == 0))
        Fail(tally, "the result does not fit the status");
    auto* pBase = static_cast<CDevMode*>(p);
    // A previous state that cannot be had (a reference whose size fields claim more than
    // it holds): nothing repaired, nothing stamped.
    IDevMode* pPrevious = p->Clone(pReference);
    const bool bNoState = pPrevious == nullptr;
    if (pPrevious != nullptr)
        pPrevious->Release(1);
    // After a refused allocation neither branch applies, since the pass may have stopped halfway.
    // Without a state the result must be 0 and the stored checksum unchanged; otherwise the stored
    // checksum must equal one computed afresh.
    if (bNoState && !bAllocationFailed) {
        ++tally.nNoState;
        if (nResult != 0 || p->GetCRC() != nCrcBefore)
            Fail(tally, "a change without a validation state");
    } else if (!bAllocationFailed && p->GetDevModePtr() != nullptr && p->GetCRC() != pBase->ComputeCRC()) {
        Fail(tally, "not stamped");
    }
    // Also checked after a refused allocation: the size fields may have been bent to claim up to
    // 131070 bytes, and the reported size must still fit the block held.
    if (p->GetSize() > pBase->m_cbDevMode && p->GetDevModePtr() != nullptr)
        Fail(tally, "a size beyond the buffer");
    if (p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0) != cbTrays && !bAllocationFailed)
        Fail(tally, "the tray table's size changed");
    if (pReference != nullptr && pReference != p && HeldBytes(pReference) != reference)
        Fail(tally, "the reference was written");
    // The changed-id list is checked apart, without the limit of 430, because it may start with
    // thousands of ids.
    for (int l = 1; l < 4; ++l) {
        if (apLists[l] != nullptr && (HasDuplicates(lists[l]) || lists[l].GetSize() > 2 * kHighestFeature))
            Fail(tally, "an output list with an id twice or too many");
    }
    if (apLists[0] != nullptr && HasDuplicates(lists[0]))
        Fail(tally, "the changed ids with an id twice");

    // The reference is detached first and the tested object goes before those it may point to.
    // Left to scope exit, the destructors would run in reverse order of declaration and free the
    // others first. Everything must be gone on return, because main then expects no live block.
    p->SetReference(nullptr);
    object.reset();
    for (OwnedDevMode& other : others)
        other.reset();
    empty.reset();
}

} // namespace

// Defaults are seed 1 and 1000 cases. Returns 0 without failures, 1 with any and 2 when a model
// cannot be prepared. An argument that is not a number reads as 0, and a count of 0 runs no case.
int main(int argc, char** argv)
{
    g_nSeed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    unsigned nCount = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1000;
    CatchFaults("fuzz_validation", &g_nCase, &g_nSeed);

    // Declared before the configurators, so the packages are destroyed after them.
    PackageFixture packages[2];
    std::unique_ptr<FactConfigurator> configs[2];
    for (int n = 0; n < 2; ++n) {
        packages[n].Write(L"c.xml", Model(std::string(kModel) + (n == 0 ? kEcoSwitch : "")));
        configs[n].reset(new FactConfigurator(packages[n].m_base.c_str()));
        FactConfigurator& config = *configs[n];
        std::wstring printer = UniqueName(L"ZepValidationFuzz ");
        config.m_strPrinterName = printer.c_str();
        config.m_strShortPrinterName = printer.c_str();
        // The ids are the three PaperSize items of the model: 9, 11 and 20.
        config.m_papers = { { 9, 2970, 2100, L"A4" }, { 11, 2100, 1480, L"A5" }, { 20, 2200, 1100, L"DL" } };
        // The reference taken here is given back by Release after the loop.
        if (!config.AddRef() || !config.IsInitialized()) {
            std::printf("fuzz_validation: the model does not prepare\n");
            return 2;
        }
    }
    // Created once the configurators are prepared and ended before they are released, so that the
    // count of live blocks after a case concerns that case and not what they hold for the whole
    // run.
    std::unique_ptr<GuardedHeap> heap(new GuardedHeap("fuzz_validation", &g_nCase, &g_nSeed));

    Rng rng(g_nSeed);
    Tally tally;
    DWORD dwStart = GetTickCount();
    // The global is the loop variable itself, so a report from the fault handler or the heap names
    // the case that is running.
    for (g_nCase = 0; g_nCase < nCount; ++g_nCase) {
        RunCase(rng, *configs[Pick(rng, 2)], tally);
        if (GuardedHeap::Live() != 0) {
            Fail(tally, "blocks left allocated");
            // Frees the leaked blocks so that one leak is reported once and not again after every
            // later case.
            GuardedHeap::FreeAll();
        }
    }
    // Unsigned subtraction stays right when the tick counter wraps during the run. A run too short
    // to measure gives 0, which the rate below tests for before dividing.
    DWORD dwElapsed = GetTickCount() - dwStart;

    heap.reset();
    for (auto& config : configs)
        config->Release();
    std::printf("fuzz_validation: seed %u, %u cases (own driver %u, PostScript %u, PCL %u), %u failures; status 0: %u, "
                "5023: %u, 1003: %u; %u without a validation state; %u allocations refused on purpose; %.0f cases/s\n",
                g_nSeed, nCount, tally.nCases[0], tally.nCases[1], tally.nCases[2], tally.nFailures, tally.nStatus[0],
                tally.nStatus[1], tally.nStatus[2], tally.nNoState, GuardedHeap::Refused(), dwElapsed ? nCount * 1000.0 / dwElapsed : 0.0);
    return tally.nFailures == 0 ? 0 : 1;
}
