// Fuzzes the comparison dumps of the three DEVMODE objects with other DEVMODEs of any
// shape: sizes, public parts, core sizes and signatures bent or random, bytes flipped,
// texts without terminators. Each other DEVMODE ends at a no-access page right after its
// own claimed size and is read-only; each output buffer ends at a no-access page. A case
// fails when the dump faults, writes outside its buffer or changes a DEVMODE, or when its
// result is not the length of the terminated text it wrote.
//
//     fuzz_devmode_dumps [seed] [count]
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

volatile unsigned g_nCase = 0;
unsigned g_nSeed = 0;


// A configurator without a prepared model: objects get no defaults.
class QuietConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
};

// Bytes of a record of the driver type: its image, with fields of every kind changed.
Bytes Shaken(Rng& rng, LayoutType type)
{
    Bytes b = type == ltPs ? PsImage() : type == ltPcl ? PclImage() : UniImage();
    unsigned nFlips = Pick(rng, 4) == 0 ? 0 : Pick(rng, 200);
    for (unsigned i = 0; i < nFlips; ++i)
        b[Pick(rng, static_cast<unsigned>(b.size()))] = static_cast<unsigned char>(rng());
    // A run of letters without a terminator across field ends.
    if (Pick(rng, 3) == 0) {
        size_t at = 220 + Pick(rng, static_cast<unsigned>(b.size() - 221));
        size_t n = 1 + Pick(rng, 600);
        for (size_t i = at; i < b.size() && i < at + n; ++i)
            b[i] = static_cast<unsigned char>(i % 2 == 0 ? 'A' + Pick(rng, 26) : 0);
    }
    return b;
}

unsigned CoreFullSizeAt(LayoutType type)
{
    return type == ltPs ? offsetof(PSDRVEXTRA, wCoreFullSize) : offsetof(UNIDRVEXTRA, wCoreFullSize);
}

// The other DEVMODE: a shaken record whose geometry is bent in one of several ways.
Bytes Other(Rng& rng, LayoutType type)
{
    Bytes b = Shaken(rng, type);
    unsigned dmSize = 220;
    switch (Pick(rng, 8)) {
    case 0:   // a longer or shorter public part before the same private part
        dmSize = 72 + Pick(rng, 300);
        if (dmSize > 220)
            b.insert(b.begin() + 220, dmSize - 220, static_cast<unsigned char>(rng()));
        else
            b.erase(b.begin() + dmSize, b.begin() + 220);
        break;
    case 1:   // cut anywhere
        b.resize(72 + Pick(rng, static_cast<unsigned>(b.size() - 72)));
        break;
    case 2:   // cut near the smallest record taken in
        b.resize(std::min<size_t>(b.size(), (type == ltPs ? 4371 : type == ltPcl ? 5808 : 3555) - 2 + Pick(rng, 5)));
        break;
    case 3:   // grown with random bytes
        b.resize(b.size() + Pick(rng, 3000), static_cast<unsigned char>(rng()));
        break;
    case 4:   // a random public size, the rest as it is
        dmSize = Pick(rng, 0x10000);
        break;
    default:
        break;
    }
    if (type != ltUni && b.size() >= dmSize + 120 && Pick(rng, 2) == 0) {
        // The OEM block moved, near the end of the record or anywhere.
        unsigned nPrivate = static_cast<unsigned>(b.size()) - dmSize;
        unsigned cbFull = Pick(rng, 2) == 0 ? nPrivate - Pick(rng, 6000) : Pick(rng, 0x10000);
        PutU16(b, dmSize + CoreFullSizeAt(type), cbFull & 0xFFFF);
        if (Pick(rng, 2) == 0 && dmSize + (cbFull & 0xFFFF) + 8 <= b.size())
            PutU32(b, dmSize + (cbFull & 0xFFFF) + 4, kOemSignature);
    }
    if (b.size() < 72)
        b.resize(72);
    PutU16(b, 68, dmSize & 0xFFFF);
    unsigned nExtra = b.size() > dmSize ? static_cast<unsigned>(b.size()) - dmSize : 0;
    if (Pick(rng, 8) == 0)
        nExtra = Pick(rng, 0x10000);   // a claimed size that is not the record's
    PutU16(b, 70, nExtra & 0xFFFF);
    // The record ends right after its claimed size (never before its size fields).
    b.resize(std::max<size_t>(72, (dmSize & 0xFFFF) + (nExtra & 0xFFFF)), 0);
    return b;
}

bool PassesCheck(LayoutType type, const DEVMODEW* pdm)
{
    if (type == ltUni)
        return CDevModeUni::Check(pdm, UINT_MAX, false) != 0;
    return CPluginDevMode::CheckRecord(type == ltPs ? CDevModePs::kLayout : CDevModePcl::kLayout, pdm, UINT_MAX,
                                       false) != 0;
}

unsigned OutputSize(Rng& rng)
{
    switch (Pick(rng, 6)) {
    case 0:
        return Pick(rng, 4);
    case 1:
        return 120 + Pick(rng, 20);
    case 2:
        return Pick(rng, 1200);
    case 3:
        return 500 + Pick(rng, 80);
    default:
        return Pick(rng, 70000);
    }
}

struct Tally
{
    unsigned nFailures = 0;
    unsigned nChecked = 0;   // others that passed the check: private lines were compared
    unsigned nLines = 0;     // cases whose text holds at least one line
};

void Fail(Tally& tally, const char* pszWhat)
{
    ++tally.nFailures;
    if (tally.nFailures <= 20)
        std::printf("fuzz_devmode_dumps: case %u of seed %u: %s\n", g_nCase, g_nSeed, pszWhat);
}

void RunCase(Rng& rng, IDevMode* p, LayoutType type, Tally& tally)
{
    CDevMode* pObject = static_cast<CDevMode*>(p);
    // The object's own bytes are shaken too, now and then, its geometry kept.
    if (Pick(rng, 4) == 0) {
        Bytes own = Shaken(rng, type);
        own.resize(std::min<size_t>(own.size(), pObject->m_cbDevMode));
        std::memcpy(reinterpret_cast<BYTE*>(pObject->m_pDevMode) + 72, own.data() + 72, own.size() - 72);
    }

    Bytes otherBytes = Other(rng, type);
    GuardedBytes other(otherBytes);
    DWORD dwOld = 0;
    VirtualProtect(other.Data(), otherBytes.size(), PAGE_READONLY, &dwOld);
    bool bNull = Pick(rng, 200) == 0;
    const DEVMODEW* pOther = bNull ? nullptr : other.DevMode();
    if (!bNull && PassesCheck(type, pOther))
        ++tally.nChecked;

    unsigned cch = OutputSize(rng);
    if (Pick(rng, 3) == 0) {
        // A room that ends right at, or just after, the end of one of the lines.
        static WCHAR s_full[80000];
        unsigned nFull = p->DumpDifferences(pOther, s_full, 80000);
        unsigned nEnds = 0;
        for (unsigned i = 0; i < nFull; ++i)
            nEnds += s_full[i] == L'\n' ? 1 : 0;
        if (nEnds > 0) {
            unsigned nEnd = Pick(rng, nEnds);
            for (unsigned i = 0; i < nFull; ++i) {
                if (s_full[i] == L'\n' && nEnd-- == 0) {
                    cch = i + Pick(rng, 3);
                    break;
                }
            }
        }
    }
    std::wstring text;
    if (const char* pszFault = RunDump(p, pOther, cch, &text)) {
        Fail(tally, pszFault);
        return;
    }
    const size_t nLength = text.size();
    const unsigned n = static_cast<unsigned>(nLength);
    const wchar_t* pszOut = text.c_str();
    if (cch == 0)
        return;
    if (bNull && n != 0)
        Fail(tally, "lines without another DEVMODE");
    // No line fits a room of 128 or less: only dots, while the room exceeds 2.
    if (cch <= 128) {
        for (size_t i = 0; i < nLength; ++i) {
            if (pszOut[i] != L'.') {
                Fail(tally, "a line in a room of 128 or less");
                break;
            }
        }
        if (nLength > 0 && nLength > cch - 2)
            Fail(tally, "dots beyond a room of 2");
    }
    for (size_t i = 0; i < nLength; ++i) {
        if (pszOut[i] == L'\n') {
            ++tally.nLines;
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_nSeed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
    unsigned nCount = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1000;
    CatchFaults("fuzz_devmode_dumps", &g_nCase, &g_nSeed);

    QuietConfigurator config;
    Rng rng(g_nSeed);
    const LayoutType kTypes[] = { ltPs, ltPcl, ltUni };
    OwnedDevMode objects[3];
    Tally tally;
    for (g_nCase = 0; g_nCase < nCount; ++g_nCase) {
        unsigned nType = Pick(rng, 3);
        LayoutType type = kTypes[nType];
        // Now and then a new object, taken from a record of any shape (or built from
        // scratch when the record is refused).
        if (!objects[nType] || Pick(rng, 64) == 0) {
            Bytes record = Pick(rng, 2) == 0 ? Shaken(rng, type) : Other(rng, type);
            objects[nType] = NewLayout(type, &config, Pick(rng, 8) == 0 ? nullptr : AsDevMode(record));
        }
        RunCase(rng, objects[nType].get(), type, tally);
    }
    std::printf("fuzz_devmode_dumps: seed %u, %u cases, %u failures (%u others checked whole, %u texts with lines)\n",
                g_nSeed, nCount, tally.nFailures, tally.nChecked, tally.nLines);
    return tally.nFailures == 0 ? 0 : 1;
}
