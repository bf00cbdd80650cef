// Fuzzes IDevMode::ValidateEx of the three DEVMODE objects with records from outside:
// golden records of each layout on a rich model, mutated at random and at the limits
// (public sizes 0, 71, 72, 188, 220, 221, 0xFFFF and others, private sizes, core sizes and
// signatures; texts without a terminator; file names with "*", "..", "\\.\" or filling
// their fields; words out of range; times that do not exist), each placed against a page
// without access and taken as the input of a new object or through SetDevMode, then bent
// through the buffer pointer. ValidateEx runs with no reference, a scratch one or a mutated
// one of another class; then the dumps both ways into rooms that end at a page without
// access, every feature block read into a block of its size that ends at one, Clone and
// CopyFrom. Every block of the DEVMODE code ends at a page without access; now and then an
// allocation fails. A case fails when a stamp does not hold after ValidateEx, a stamped
// record asked again does not close the gate or is changed behind it, the size claims more
// than the buffer, a dump's result is not its text's length or not inside its room, or a
// block is left allocated; a fault prints the seed, the case and the record.
//
//     fuzz_validate_ex [seed] [count] [plain]
//
// With "plain" the DEVMODE code's blocks come from the process heap, for a run under Wine's
// heap checking (WINEDEBUG=warn+heap), which sees writes before a block too.
#include "devmode/BlockAccess.h"
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "FeatureTestSupport.h"
#include "GuardedHeap.h"
#include "fuzz/FuzzSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

volatile unsigned g_nCase = 0;
unsigned g_nSeed = 0;
const std::vector<unsigned char>* volatile g_pRecord = nullptr;

constexpr int kHighestFeature = 215;

// The steps of the repair have something to act on in every one of these.
const char kMoreCapabilities[] =
    "<Capability ID='CustomPaper' MINWIDTH='300' MAXWIDTH='2000' MINHEIGHT='300' MAXHEIGHT='3000'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE' MINGUTTER='-20' MAXGUTTER='200'/>"
    "<Capability ID='AdjustmentColorMatching' VALUE='TRUE'><Items><Item VALUE='1'/><Item VALUE='4'/></Items>"
    "</Capability>"
    "<Capability ID='AdjustmentLevels' VALUE='TRUE'/>"
    "<Capability ID='Offset' VALUE='TRUE' CHECKBOX='TRUE'><Items><Item VALUE='1'/></Items></Capability>"
    "<Capability ID='DriverTonerSave' VALUE='TRUE' MAX='2'/>"
    "<Capability ID='WaitTimeout' VALUE='TRUE' MAX='600'/>"
    "<Capability ID='ManualMargin' VALUE='TRUE'/>"
    "<Capability ID='JobAccounting' VALUE='TRUE'/>"
    "<Capability ID='PageColorMono' VALUE='TRUE'/>"
    "<Capability ID='PreviewLayout' VALUE='TRUE'/>"
    "<Capability ID='DryTime' VALUE='TRUE'/>"
    "<Capability ID='PowerSave' VALUE='TRUE'>"
    "<Items><Item VALUE='0'/><Item VALUE='5'/><Item VALUE='9'><Constraints ID='Lang'><Constraint VALUE='EN'/>"
    "</Constraints></Item></Items></Capability>";

const char* const kTypeNames[] = { "own driver", "PostScript", "PCL" };

// The records the layouts write for the rich model: scratch with the model's defaults, and
// the same once every block was written with random words.
struct Golden
{
    Bytes plain[3];
    Bytes busy[3];
};

enum FailureKind
{
    fkStamp,
    fkSize,
    fkDump,
    fkLeak,
    fkGate,
    fkKinds,
};
const char* const kFailureNames[fkKinds] = { "stamp", "size", "dump", "leak", "gate" };

struct Tally
{
    unsigned nRecords[3] = {};
    unsigned nFailures[fkKinds] = {};
    unsigned nUnchanged = 0;   // the gate closed, or nothing to repair
    unsigned nGateClosed = 0;  // a stamped record asked again
    unsigned nRepaired = 0;
    unsigned nRefusedRuns = 0;
};

void Fail(Tally& tally, FailureKind kind, const char* pszWhat)
{
    unsigned nAll = 0;
    for (unsigned n : tally.nFailures)
        nAll += n;
    ++tally.nFailures[kind];
    if (nAll < 20)
        std::printf("fuzz_validate_ex: case %u of seed %u: %s\n", g_nCase, g_nSeed, pszWhat);
}

void PutWords(Rng& rng, Bytes& b)
{
    static const unsigned kWords[] = { 0, 1, 2, 3, 4, 8, 10, 255, 256, 272, 275, 999, 1000, 0x7FFF, 0x8000, 0xFFFF };
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        PutU16(b, i, Pick(rng, 3) == 0 ? static_cast<unsigned>(rng()) & 0xFFFF : kWords[Pick(rng, 16)]);
}

// A text of n characters that fills its field when n is its size: letters, or one of the
// names that are not to be looked for.
std::wstring HostileText(Rng& rng, size_t nField)
{
    static const wchar_t* const kNames[] = { L"*", L"x*", L"..", L"..\\x", L"\\\\.\\PhysicalDrive0", L"\\\\.\\nul",
                                             L"C:\\windows\\win.ini", L"a?b", L"\x01\x02", L"nul", L"x" };
    switch (Pick(rng, 4)) {
    case 0:
        return std::wstring(nField, static_cast<wchar_t>(L'A' + Pick(rng, 26)));
    case 1:
        return std::wstring(nField - 1, L'B');
    default:
        return kNames[Pick(rng, sizeof kNames / sizeof kNames[0])];
    }
}

// Feature blocks of the object with words out of range, texts that fill their fields,
// names not to be looked for and times that do not exist.
void HostileBlocks(Rng& rng, IDevMode* p)
{
    const unsigned nCount = Pick(rng, 4) == 0 ? kHighestFeature : Pick(rng, 12);
    for (unsigned n = 0; n < nCount; ++n) {
        const CapabilityType id = static_cast<CapabilityType>(1 + Pick(rng, kHighestFeature));
        const unsigned cb = p->GetFeatureData(id, nullptr, 0);
        if (cb == 0 || cb > 0x10000)
            continue;
        Bytes block(cb, 0);
        p->GetFeatureData(id, block.data(), cb);
        if (Pick(rng, 2) == 0)
            PutWords(rng, block);
        else if (cb >= 2)
            PutU16(block, 2 * Pick(rng, cb / 2), static_cast<unsigned>(rng()) & 0xFFFF);
        p->SetFeatureData(id, block.data(), cb);
    }
    struct TextField
    {
        CapabilityType id;
        unsigned cb;
        unsigned nMode;   // the word 0 that makes the text matter
        unsigned nOffset;
        unsigned cch;
    };
    static const TextField kTexts[] = {
        { ctAdjustmentColorMatching, 82, 4, 10, 32 }, { ctOverlay, 524, 1, 4, 260 }, { ctOverlay, 524, 2, 4, 260 },
        { ctWatermark, 594, 120, 12, 257 },           { ctOutputForm, 522, 1, 2, 260 },
    };
    for (const TextField& field : kTexts) {
        if (Pick(rng, 3) != 0)
            continue;
        Bytes block(field.cb, 0);
        PutU16(block, 0, field.nMode);
        PutText(block, field.nOffset, HostileText(rng, field.cch));
        if (field.id == ctAdjustmentColorMatching)
            PutU16(block, 80, Pick(rng, 3));
        p->SetFeatureData(field.id, block.data(), field.cb);
    }
    if (Pick(rng, 3) == 0) {
        // A job printed at a time: the time as it comes.
        for (CapabilityType id : { ctPrintHold, ctPrintMode }) {
            Bytes block(238, 0);
            PutU16(block, 0, 8);
            for (size_t i = 218; i < 234; i += 2)
                PutU16(block, i, Pick(rng, 2) == 0 ? static_cast<unsigned>(rng()) & 0xFFFF : Pick(rng, 61));
            p->SetFeatureData(id, block.data(), id == ctPrintHold ? 236 : 238);
        }
    }
    if (Pick(rng, 4) == 0) {
        // A custom paper and a paper the model does not know.
        Bytes paper(72, 0);
        PutU16(paper, 0, Pick(rng, 2) == 0 ? 256 : 256 + Pick(rng, 0x8000));
        PutU16(paper, 2, static_cast<unsigned>(rng()) & 0xFFFF);
        PutU16(paper, 4, static_cast<unsigned>(rng()) & 0xFFFF);
        PutText(paper, 6, std::wstring(32, L'P'));
        p->SetFeatureData(ctPaperSize, paper.data(), 72);
    }
}

unsigned PublicSize(Rng& rng)
{
    static const unsigned kSizes[] = { 0, 71, 72, 188, 220, 221, 0xFFFF };
    return Pick(rng, 3) == 0 ? static_cast<unsigned>(rng()) & 0xFFFF : kSizes[Pick(rng, 7)];
}

// The record bytes mutated at random and at the limits, ending where they claim to.
Bytes Mutated(Rng& rng, Bytes b, unsigned nType)
{
    const unsigned nFlips = Pick(rng, 3) == 0 ? Pick(rng, 300) : Pick(rng, 4);
    for (unsigned i = 0; i < nFlips; ++i)
        b[Pick(rng, static_cast<unsigned>(b.size()))] = static_cast<unsigned char>(rng());
    if (Pick(rng, 4) == 0) {
        // Texts without a terminator: the device and form names, a run anywhere.
        for (size_t i = 0; i < 64; i += 2)
            PutU16(b, i, L'D');
        for (size_t i = 102; i < 166; i += 2)
            PutU16(b, i, L'F');
    }
    if (Pick(rng, 4) == 0) {
        const size_t at = 220 + Pick(rng, static_cast<unsigned>(b.size() - 221));
        for (size_t i = at; i + 1 < b.size() && i < at + 2 * (1 + Pick(rng, 400)); i += 2)
            PutU16(b, i, L'a' + Pick(rng, 26));
    }
    const unsigned offCore = 220;
    switch (Pick(rng, 10)) {
    case 0:
        PutU16(b, 68, PublicSize(rng));
        break;
    case 1:
        PutU16(b, 70, Pick(rng, 2) == 0 ? static_cast<unsigned>(rng()) & 0xFFFF : 0);
        break;
    case 2: {
        // A longer or shorter public part before the same private part.
        const unsigned dmSize = 72 + Pick(rng, 300);
        if (dmSize > 220)
            b.insert(b.begin() + 220, dmSize - 220, static_cast<unsigned char>(rng()));
        else
            b.erase(b.begin() + dmSize, b.begin() + 220);
        PutU16(b, 68, dmSize);
        PutU16(b, 70, static_cast<unsigned>(b.size() - dmSize) & 0xFFFF);
        break;
    }
    case 3: {
        // Another signature.
        const size_t offSignature =
            nType == ltUni ? offCore : offCore + GetU16(b, offCore + (nType == ltPs ? 114 : 8)) + 4;
        if (offSignature + 4 <= b.size())
            PutU32(b, offSignature, static_cast<unsigned>(rng()));
        break;
    }
    case 4:
        if (nType != ltUni)
            PutU16(b, offCore + (nType == ltPs ? 114 : 8), static_cast<unsigned>(rng()) & 0xFFFF);
        break;
    case 5:
        b.resize(72 + Pick(rng, static_cast<unsigned>(b.size())));
        break;
    case 6:
        b.resize(b.size() + Pick(rng, 3000), static_cast<unsigned char>(rng()));
        PutU16(b, 70, static_cast<unsigned>(b.size() - GetU16(b, 68)) & 0xFFFF);
        break;
    default:
        break;
    }
    if (b.size() < 72)
        b.resize(72, 0);
    // A caller's record holds what its size fields claim: it ends right there.
    b.resize(std::max<size_t>(72, GetU16(b, 68) + GetU16(b, 70)), 0);
    return b;
}

// The size fields and bytes of an object's buffer bent through the buffer pointer.
void Bend(Rng& rng, CDevMode* p)
{
    DEVMODEW* pdm = p->m_pDevMode;
    if (pdm == nullptr)
        return;
    BYTE* pb = reinterpret_cast<BYTE*>(pdm);
    switch (Pick(rng, 8)) {
    case 0:
        pdm->dmSize = static_cast<WORD>(PublicSize(rng));
        break;
    case 1:
        pdm->dmDriverExtra = static_cast<WORD>(Pick(rng, 2) == 0 ? rng() : 0xFFFF);
        break;
    case 2:
        for (unsigned i = 0, n = Pick(rng, 200); i < n; ++i)
            pb[Pick(rng, p->m_cbDevMode)] = static_cast<unsigned char>(rng());
        break;
    case 3:
        for (size_t i = 0; i < 64; i += 2)
            StoreU16(pb, i, L'N');
        break;
    default:
        break;
    }
}

OwnedDevMode NewObject(unsigned nType, FactConfigurator& config, const DEVMODEW* pdm)
{
    config.m_nDriverType = nType;
    return NewLayout(nType, &config, pdm, 0);
}

// The object's record placed so that it ends at a page without access right after its
// claimed size (filled with zeros to that size).
struct PlacedRecord
{
    explicit PlacedRecord(IDevMode* p) : bytes(HeldBytes(p))
    {
        if (bytes.size() < 72)
            bytes.resize(72, 0);
        bytes.resize(std::max<size_t>(bytes.size(), GetU16(bytes, 68) + GetU16(bytes, 70)), 0);
        guarded.reset(new GuardedBytes(bytes));
    }
    Bytes bytes;
    std::unique_ptr<GuardedBytes> guarded;
};

unsigned Room(Rng& rng)
{
    switch (Pick(rng, 5)) {
    case 0:
        return Pick(rng, 4);
    case 1:
        return 100 + Pick(rng, 60);
    case 2:
        return Pick(rng, 2000);
    default:
        return Pick(rng, 40000);
    }
}

void RunCase(Rng& rng, const Golden& golden, FactConfigurator& config, Tally& tally)
{
    const unsigned nType = Pick(rng, 3);
    ++tally.nRecords[nType];
    const Bytes record = Mutated(rng, Pick(rng, 2) == 0 ? golden.plain[nType] : golden.busy[nType], nType);
    g_pRecord = &record;
    GuardedBytes placed(record);
    const DEVMODEW* pdm = placed.DevMode();

    OwnedDevMode object;
    if (Pick(rng, 2) == 0) {
        object = NewObject(nType, config, pdm);
    } else {
        object = NewObject(nType, config, nullptr);
        object->SetDevMode(pdm);
    }
    if (!object)
        return;
    auto* p = static_cast<CDevMode*>(object.get());
    HostileBlocks(rng, p);
    if (Pick(rng, 2) == 0)
        Bend(rng, p);

    // No reference, a scratch one, or a mutated one of another class.
    OwnedDevMode reference;
    switch (Pick(rng, 3)) {
    case 1:
        reference = NewObject(nType, config, nullptr);
        break;
    case 2: {
        const unsigned nOther = (nType + 1 + Pick(rng, 2)) % 3;
        const Bytes theirs = Mutated(rng, golden.busy[nOther], nOther);
        reference = NewObject(nOther, config, AsDevMode(theirs));
        HostileBlocks(rng, reference.get());
        if (Pick(rng, 3) == 0)
            Bend(rng, static_cast<CDevMode*>(reference.get()));
        break;
    }
    default:
        break;
    }
    config.m_nDriverType = nType;
    p->SetReference(reference.get());

    GuardedHeap::FailAfter(Pick(rng, 16) == 0 ? static_cast<long>(Pick(rng, 400)) : -1);
    const unsigned nRefusedBefore = GuardedHeap::Refused();
    const unsigned nResult = p->ValidateEx(Pick(rng, 2) == 0 ? TRUE : FALSE);
    GuardedHeap::FailAfter(-1);
    const bool bRefused = GuardedHeap::Refused() != nRefusedBefore;
    tally.nRefusedRuns += bRefused ? 1 : 0;
    tally.nRepaired += nResult != 0 ? 1 : 0;

    if (p->m_pDevMode != nullptr && p->GetSize() > p->m_cbDevMode)
        Fail(tally, fkSize, "GetSize above the bytes held");
    // A stamp holds, unless memory ran out or the previous state of Validate cannot be had
    // (a reference whose own size fields claim more than it holds).
    OwnedDevMode previous(p->Clone(reference.get()));
    const bool bStamped = !bRefused && previous && p->m_pDevMode != nullptr;
    if (bStamped && p->CheckCRC() != 1)
        Fail(tally, fkStamp, "CheckCRC is not 1 after ValidateEx");
    previous.reset();
    if (bStamped && Pick(rng, 4) == 0) {
        // The environment mask is first computed now, and a repair may change the object's
        // part of it (its overlay and eco states), which asks for one more round each: the
        // gate closes within a few rounds, and a closed gate leaves the record as it is. A
        // round that ran answers 0 too when it repaired nothing, but it stamps anew what the
        // features written back refreshed.
        bool bClosed = false;
        for (int nRound = 0; nRound < 4 && !bClosed; ++nRound) {
            const Bytes before = HeldBytes(p);
            const unsigned nStamp = p->GetCRC();
            if (p->ValidateEx(nRound % 2 == 0 ? TRUE : FALSE) == 0 && p->GetCRC() == nStamp) {
                bClosed = true;
                if (HeldBytes(p) != before)
                    Fail(tally, fkGate, "a closed gate changed the record");
            }
        }
        if (bClosed)
            ++tally.nGateClosed;
        else
            Fail(tally, fkGate, "the gate does not close on a stamped record");
    }
    tally.nUnchanged += nResult == 0 ? 1 : 0;

    // The dumps both ways, each other record ending right after its claimed size.
    if (reference && p->m_pDevMode != nullptr && reference->GetDevModePtr() != nullptr) {
        PlacedRecord theirs(reference.get());
        PlacedRecord mine(p);
        if (const char* pszFault = RunDump(p, theirs.guarded->DevMode(), Room(rng)))
            Fail(tally, fkDump, pszFault);
        if (const char* pszFault = RunDump(reference.get(), mine.guarded->DevMode(), Room(rng)))
            Fail(tally, fkDump, pszFault);
    }
    if (p->m_pDevMode != nullptr) {
        PlacedRecord mine(p);
        if (const char* pszFault = RunDump(p, mine.guarded->DevMode(), Room(rng)))
            Fail(tally, fkDump, pszFault);
    }

    // Every feature block into a block of its size that ends at a page without access.
    for (int id = 1; id <= kHighestFeature; ++id) {
        const unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
        if (cb == 0 || cb > 0x20000)
            continue;
        GuardedBytes block(Bytes(cb, 0));
        p->GetFeatureData(static_cast<CapabilityType>(id), block.Data(), cb);
    }

    // Clones and copies, into this class and from the other one.
    OwnedDevMode clone(p->Clone(p));
    OwnedDevMode defaults(p->Clone(nullptr));
    if (clone) {
        clone->CopyFrom(p);
        if (reference)
            clone->CopyFrom(reference.get());
    }
    if (reference)
        reference->CopyFrom(p);

    p->SetReference(nullptr);
    clone.reset();
    defaults.reset();
    object.reset();
    reference.reset();
    g_pRecord = nullptr;
}

void BuildGolden(Rng& rng, FactConfigurator& config, Golden& golden)
{
    for (unsigned nType = 0; nType < 3; ++nType) {
        OwnedDevMode plain = NewObject(nType, config, nullptr);
        golden.plain[nType] = RecordOf(plain.get());
        for (int id = 1; id <= kHighestFeature; ++id) {
            const unsigned cb = plain->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
            if (cb == 0 || cb > 0x10000)
                continue;
            Bytes block(cb, 0);
            PutWords(rng, block);
            plain->SetFeatureData(static_cast<CapabilityType>(id), block.data(), cb);
        }
        golden.busy[nType] = RecordOf(plain.get());
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_nSeed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    const unsigned nCount = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1000;
    const bool bPlainHeap = argc > 3 && std::strcmp(argv[3], "plain") == 0;
    CatchFaults("fuzz_validate_ex", &g_nCase, &g_nSeed, &g_pRecord);

    PackageFixture package;
    package.Write(L"c.xml", Model(std::string(kRichModelCapabilities) + kMoreCapabilities));
    FactConfigurator config(package.m_base.c_str());
    // A printer that does not exist: every reference made is scratch with the defaults.
    const std::wstring printer = UniqueName(L"ZepValidateExFuzz ");
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    config.m_papers = { { 9, 2970, 2100, L"A4" }, { 11, 2100, 1480, L"A5" }, { 20, 2200, 1100, L"DL" } };
    config.m_lumatikFolder = L"C:\\windows\\";
    if (!config.AddRef() || !config.IsInitialized()) {
        std::printf("fuzz_validate_ex: the model does not prepare\n");
        return 2;
    }

    Rng rng(g_nSeed);
    Tally tally;
    const DWORD dwStart = GetTickCount();
    {
        std::unique_ptr<GuardedHeap> heap(bPlainHeap ? nullptr : new GuardedHeap("fuzz_validate_ex", &g_nCase, &g_nSeed));
        Golden golden;
        BuildGolden(rng, config, golden);
        for (g_nCase = 0; g_nCase < nCount; ++g_nCase) {
            // The environment changes now and then, so that the gate opens for it.
            if (Pick(rng, 50) == 0)
                config.m_bFilePort = !config.m_bFilePort;
            RunCase(rng, golden, config, tally);
            if (GuardedHeap::Live() != 0) {
                Fail(tally, fkLeak, "blocks left allocated");
                GuardedHeap::FreeAll();
            }
        }
    }
    const DWORD dwElapsed = GetTickCount() - dwStart;
    config.Release();

    unsigned nFailures = 0;
    for (unsigned n : tally.nFailures)
        nFailures += n;
    std::printf("fuzz_validate_ex: seed %u%s, %u records (%s %u, %s %u, %s %u); %u failures (%s %u, %s %u, %s %u, "
                "%s %u, %s %u); %u repaired, %u unchanged, %u gates closed when asked again, %u with allocations "
                "refused on purpose; %.0f records/s\n",
                g_nSeed, bPlainHeap ? " (the process heap)" : "", nCount, kTypeNames[0], tally.nRecords[0], kTypeNames[1], tally.nRecords[1], kTypeNames[2],
                tally.nRecords[2], nFailures, kFailureNames[0], tally.nFailures[0], kFailureNames[1], tally.nFailures[1],
                kFailureNames[2], tally.nFailures[2], kFailureNames[3], tally.nFailures[3], kFailureNames[4],
                tally.nFailures[4], tally.nRepaired, tally.nUnchanged, tally.nGateClosed, tally.nRefusedRuns,
                dwElapsed ? nCount * 1000.0 / dwElapsed : 0.0);
    return nFailures == 0 ? 0 : 1;
}
