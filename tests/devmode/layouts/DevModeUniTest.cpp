// The own driver's DEVMODE object on its record, without a printer: the scratch image
// byte for byte, the checksum and lock byte at their offsets, the size and signature test
// at its boundaries, adoption and its geometry, the answers by slot index, and the tray
// table as the only block carried beside the buffer.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeSlotTable.h"
#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// A configurator that has not prepared its model: no defaults are applied.
class QuietConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL) override
    {
        ++m_nAppNameCalls;
        wcsncpy(pszBuffer, L"host.exe", cchBuffer);
        return 1;
    }
    int m_nAppNameCalls = 0;
};

OwnedDevMode New(IConfigurator* pConfig, const DEVMODEW* pdm = nullptr, unsigned bFromRegistry = 0)
{
    return OwnedDevMode(new CDevModeUni(pConfig, pdm, bFromRegistry));
}

UNIDEVMODE* RecordIn(IDevMode* p)
{
    return static_cast<CDevModeUni*>(p)->Record();
}

std::wstring Line(const wchar_t* pszPath, IDevMode* p, int nSize, int nExtra)
{
    return Format(L"CDevModeUni::CDevModeUni(0x%s) - from %s: %d + %d bytes", Hex(p->GetDevModePtr()).c_str(), pszPath,
                  nSize, nExtra);
}

// A record of dmSize + dmDriverExtra bytes: a pattern in every byte but the size fields
// and, when it fits, the signature at dmSize.
Bytes UniRecord(unsigned dmSize, unsigned dmDriverExtra, const char* pszSignature = "PRIV")
{
    Bytes b(dmSize + dmDriverExtra);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 13 + 5);
    if (b.size() >= 72) {
        PutU16(b, 68, dmSize);
        PutU16(b, 70, dmDriverExtra);
    }
    if (dmSize + 4 <= b.size())
        std::memcpy(&b[dmSize], pszSignature, 4);
    return b;
}

class DevModeUni : public ::testing::Test
{
protected:
    QuietConfigurator m_config;
};

} // namespace

TEST_F(DevModeUni, ScratchRecordIsItsImage)
{
    LogCapture capture;
    OwnedDevMode p = New(&m_config);
    Bytes expected(8003, 0);
    expected[66] = 0x00; expected[67] = 0x04;   // dmDriverVersion 0x0400
    expected[68] = 220;                          // dmSize
    expected[70] = 0x67; expected[71] = 0x1E;    // dmDriverExtra 7783
    expected[220] = 'P'; expected[221] = 'R'; expected[222] = 'I'; expected[223] = 'V';
    expected[220 + 114] = 1;                     // iErrorPage
    EXPECT_EQ(expected, RecordOf(p.get()));
    EXPECT_EQ(UniImage(), expected);
    EXPECT_EQ(8003u, p->GetSize());
    EXPECT_EQ(reinterpret_cast<BYTE*>(p->GetDevModePtr()) + 220, reinterpret_cast<BYTE*>(RecordIn(p.get())));
    EXPECT_EQ(std::vector<std::wstring>{ Line(L"SCRATCH", p.get(), 220, 7783) }, Messages(capture));
}

TEST_F(DevModeUni, ChecksumAndLockByteAtTheirOffsets)
{
    // dmSize 221 puts the record, and dwCRC with it, at an odd address.
    for (unsigned dmSize : { 220u, 221u }) {
        Bytes input = UniRecord(dmSize, 7783);
        OwnedDevMode p = New(&m_config, AsDevMode(input));
        Bytes before = RecordOf(p.get());
        ASSERT_EQ(input, before);
        p->SetCRC(0x89ABCDEF);
        EXPECT_EQ(0x89ABCDEFu, p->GetCRC());
        Bytes after = RecordOf(p.get());
        size_t at = dmSize + 3322;
        EXPECT_EQ((std::vector<size_t>{ at, at + 1, at + 2, at + 3 }), Differences(before, after)) << dmSize;
        EXPECT_EQ(0x89ABCDEFu, GetU32(after, at));

        reinterpret_cast<BYTE*>(p->GetDevModePtr())[dmSize + 3248] = 0xC3;
        EXPECT_EQ(0xC3, p->GetLockedFeatures()) << dmSize;
        reinterpret_cast<BYTE*>(p->GetDevModePtr())[dmSize + 3248] = 0x10;
        EXPECT_EQ(0x10, p->GetLockedFeatures()) << dmSize;
    }
}

namespace {

struct Unaligned32
{
    const char* pszName;
    size_t offset;   // in the record
    void (*write)(UNIDEVMODE*, DWORD);
};

#define ZEP_UNI_U32(field, offset) \
    { #field, offset, [](UNIDEVMODE* p, DWORD v) { p->field = static_cast<decltype(p->field)>(v); } }

// The 32-bit fields that do not start at a multiple of 4.
const Unaligned32 g_unaligned[] = {
    ZEP_UNI_U32(FrameStyle, 1510),
    ZEP_UNI_U32(lfWeight, 1530),
    ZEP_UNI_U32(iEqualizer, 2429),
    ZEP_UNI_U32(dwCRC, 3322),
};

} // namespace

TEST_F(DevModeUni, Unaligned32BitFieldsInTheWholeDevMode)
{
    for (unsigned dmSize : { 220u, 221u, 222u }) {
        Bytes input = UniRecord(dmSize, 7783);
        OwnedDevMode p = New(&m_config, AsDevMode(input));
        for (const Unaligned32& f : g_unaligned) {
            Bytes before = RecordOf(p.get());
            f.write(RecordIn(p.get()), 0xF1E2D3C4);
            Bytes after = RecordOf(p.get());
            size_t at = dmSize + f.offset;
            // Only the field's own four bytes change (a pattern byte may already hold the
            // value written).
            for (size_t i : Differences(before, after)) {
                EXPECT_GE(i, at) << f.pszName << " +" << dmSize;
                EXPECT_LT(i, at + 4) << f.pszName << " +" << dmSize;
            }
            EXPECT_EQ(0xF1E2D3C4u, GetU32(after, at)) << f.pszName << " +" << dmSize;
            EXPECT_EQ(before.size(), after.size());
        }
    }
}

namespace {

struct CheckCase
{
    const char* pszWhat;
    unsigned dmSize;
    unsigned dmDriverExtra;
    const char* pszSignature;
    const wchar_t* pszLine;   // null: the record passes, no line
};

} // namespace

TEST(DevModeUniCheck, BoundariesAndTheirLines)
{
    const CheckCase cases[] = {
        { "3554 bytes", 220, 3334, "PRIV", L"CDevModeUni::Check() - small dm size: 3554" },
        { "3555 bytes", 220, 3335, "PRIV", nullptr },
        { "private part of 3334", 221, 3334, "PRIV", L"CDevModeUni::Check() - small uni size: 3334" },
        { "private part of 3335", 221, 3335, "PRIV", nullptr },
        { "no private part", 4000, 0, "PRIV", L"CDevModeUni::Check() - small uni size: 0" },
        { "VIRP", 220, 7783, "VIRP", L"CDevModeUni::Check() - invalid signature: 50524956" },
        { "no signature", 220, 7783, "\0\0\0\0", L"CDevModeUni::Check() - invalid signature: 0" },
        { "PRIW", 220, 7783, "PRIW", L"CDevModeUni::Check() - invalid signature: 57495250" },
        // Beyond what 16 bits count: the sizes are added as 32-bit numbers.
        { "65800 bytes", 300, 65500, "PRIV", nullptr },
        // Below 72 bytes the private part covers dmDriverExtra: its high byte is the "P".
        { "public part of 71", 71, 0x5000, "PRIV", L"CDevModeUni::Check() - small public size: 71" },
        { "public part of 72", 72, 3483, "PRIV", nullptr },
    };
    for (const CheckCase& c : cases) {
        GuardedBytes guarded(UniRecord(c.dmSize, c.dmDriverExtra, c.pszSignature));
        LogCapture capture;
        EXPECT_EQ(c.pszLine == nullptr ? 1 : 0, CDevModeUni::Check(guarded.DevMode())) << c.pszWhat;
        std::vector<std::wstring> lines = Messages(capture);
        if (c.pszLine == nullptr)
            EXPECT_TRUE(lines.empty()) << c.pszWhat;
        else
            EXPECT_EQ(std::vector<std::wstring>{ c.pszLine }, lines) << c.pszWhat;
    }
    LogCapture capture;
    EXPECT_EQ(0, CDevModeUni::Check(nullptr));
    EXPECT_TRUE(Messages(capture).empty());
}

TEST(DevModeUniCheck, RecordIsReadWithinTheBytesAvailable)
{
    Bytes record = UniRecord(220, 3335);
    LogCapture capture;
    EXPECT_EQ(1, CDevModeUni::Check(AsDevMode(record), 3555));
    EXPECT_EQ(0, CDevModeUni::Check(AsDevMode(record), 3554));
    EXPECT_EQ(0, CDevModeUni::Check(AsDevMode(record), 71));
    std::vector<std::wstring> expected = { L"CDevModeUni::Check() - record beyond its 3554 bytes",
                                           L"CDevModeUni::Check() - record beyond its 71 bytes" };
    EXPECT_EQ(expected, Messages(capture));
}

TEST_F(DevModeUni, CallersRecordIsWidenedToTheWholeRecord)
{
    // Even a configurator with a model: an adopted record gets nothing but itself.
    FakeConfigurator initialized;
    ASSERT_TRUE(initialized.IsInitialized());
    const struct
    {
        unsigned dmSize;
        unsigned dmDriverExtra;
        size_t cbHeld;
    } cases[] = {
        { 220, 3335, 8003 },          // the named fields only: the regions come as zeros
        { 220, 7783, 8003 },
        { 220, 9000, 220 + 9000 },    // a longer record keeps every byte
        { 300, 3335, 300 + 7783 },    // behind a longer public part the record stays whole
        { 300, 7783, 300 + 7783 },
        { 100, 7783, 8003 },          // a shorter public part still gets 8003 bytes
        { 221, 3335, 221 + 7783 },
    };
    for (const auto& c : cases) {
        Bytes input = UniRecord(c.dmSize, c.dmDriverExtra);
        GuardedBytes guarded(input);
        LogCapture capture;
        OwnedDevMode p = New(&initialized, guarded.DevMode(), 1);
        Bytes held = RecordOf(p.get());
        EXPECT_EQ(Widened(input, std::max(c.cbHeld, input.size())), held) << c.dmSize << "+" << c.dmDriverExtra;
        EXPECT_EQ(std::vector<std::wstring>{ Line(L"INPUT", p.get(), c.dmSize, static_cast<int>(held.size() - c.dmSize)) },
                  Messages(capture));
        EXPECT_EQ(8003u, p->GetRequiredSize(guarded.DevMode()));
        // The regions of a short record read zero; the checksum lands inside the record.
        if (c.dmDriverExtra == 3335) {
            EXPECT_EQ(Bytes(7783 - 3335, 0), Bytes(held.begin() + c.dmSize + 3335, held.end()));
        }
        p->SetCRC(0xA1B2C3D4);
        EXPECT_EQ(0xA1B2C3D4u, GetU32(RecordOf(p.get()), c.dmSize + 3322));
    }
}

TEST_F(DevModeUni, HeldAndNewBuffersGiveTheSameRecord)
{
    Bytes small = UniRecord(220, 3335);
    Bytes large = UniRecord(300, 9000);
    OwnedDevMode fromSmall = New(&m_config, AsDevMode(small));
    OwnedDevMode fromLarge = New(&m_config, AsDevMode(large));
    OwnedDevMode held = New(&m_config);
    EXPECT_EQ(large.size(), held->SetDevMode(AsDevMode(large)));
    EXPECT_EQ(RecordOf(fromLarge.get()), RecordOf(held.get()));
    // Back into the larger held buffer: the same bytes as a new object, no stale tail.
    EXPECT_EQ(small.size(), held->SetDevMode(AsDevMode(small)));
    EXPECT_EQ(RecordOf(fromSmall.get()), RecordOf(held.get()));
    EXPECT_EQ(8003u, held->GetSize());
    // A record without a private part is held with the whole record behind its dmSize.
    Bytes bare = UniRecord(240, 0);
    EXPECT_EQ(240u, held->SetDevMode(AsDevMode(bare)));
    EXPECT_EQ(240u + 7783, held->GetSize());
    held->SetCRC(0x01020304);
    EXPECT_EQ(0x01020304u, GetU32(RecordOf(held.get()), 240 + 3322));
}

TEST_F(DevModeUni, RecordsThatCannotBeHeldChangeNothing)
{
    OwnedDevMode p = New(&m_config);
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
    ASSERT_EQ(16u, p->SetFeatureData(ctAdvancedTrayOptions, table, 16));
    p->SetCRC(0x55AA55AA);
    Bytes before = RecordOf(p.get());
    Bytes tinyPublic = UniRecord(64, 7783);
    EXPECT_EQ(0u, p->SetDevMode(AsDevMode(tinyPublic)));
    EXPECT_EQ(0u, p->SetDevMode(nullptr));
    EXPECT_EQ(8003u, p->SetDevMode(p->GetDevModePtr()));
    EXPECT_EQ(8003u, p->CopyFrom(p.get()));
    EXPECT_EQ(before, RecordOf(p.get()));
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));

    // Nor is it taken by a new object, which builds its own record.
    LogCapture capture;
    OwnedDevMode q = New(&m_config, AsDevMode(tinyPublic));
    EXPECT_EQ(UniImage(), RecordOf(q.get()));
    std::vector<std::wstring> expected = { L"CDevModeUni::Check() - small public size: 64",
                                           Line(L"SCRATCH", q.get(), 220, 7783) };
    EXPECT_EQ(expected, Messages(capture));
}

namespace {

// The slot table's context, above 4 GB with its fixed pointer arguments; the IDevMode
// argument null unless a test sets it.
struct SlotContext
{
    SlotContext() : p(ZepNewDevModeSlotContext()) { Reset(); }
    ~SlotContext() { ZepFreeDevModeSlotContext(p); }
    SlotContext(const SlotContext&) = delete;
    SlotContext& operator=(const SlotContext&) = delete;
    void Reset()
    {
        if (p == nullptr)
            return;
        ZepResetDevModeSlotContext(p);
        p->other = nullptr;
        std::memset(p->block, 0xEE, sizeof p->block);
    }
    ZepDevModeSlotContext* p;
};

// Counts its destruction; the feature data it is asked for are recorded.
int g_nDestroyed = 0;

class Probe : public CDevModeUni
{
public:
    Probe(IConfigurator* p, const DEVMODEW* pdm = nullptr) : CDevModeUni(p, pdm, 0) {}
    ~Probe() override { ++g_nDestroyed; }
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        m_asked.push_back(id);
        return CDevModeUni::GetFeatureData(id, pData, cb);
    }
    std::vector<CapabilityType> m_asked;
};

} // namespace

TEST_F(DevModeUni, AnswersByIndex)
{
    OwnedDevMode p = New(&m_config);
    Bytes before = RecordOf(p.get());
    SlotContext context;
    ASSERT_NE(nullptr, context.p);
    ZepDevModeSlotContext& ctx = *context.p;
    const struct
    {
        const char* pszSlot;
        int64_t nResult;
    } answers[] = {
        { "GetDefaultSize", 8003 },
        { "GetRequiredSize", 8003 },   // of the large record in the context
        { "UpdateAppName", 0 },
        { "ValidateEx", 0 },
        { "ApplyPrinterData", 1 },   // no printer: nothing read or written
        { "StorePrinterData", 1 },
        { "DumpDifferences", 0 },
        { "GetFeatureData", 0 },       // ColorMode: not the own driver's yet
        { "SetFeatureData", 0 },
        { "GetSize", 8003 },
        { "CheckCRC", 0 },
    };
    for (const auto& a : answers) {
        context.Reset();
        Bytes large = UniRecord(220, 7783 + 160);
        std::memcpy(ctx.devmode, large.data(), large.size());
        // The dump compares with the object's own record: nothing differs, nothing is
        // written into the short text buffer.
        if (std::string(a.pszSlot) == "DumpDifferences")
            std::memcpy(ctx.devmode, before.data(), before.size());
        ctx.text[0] = L'x';
        EXPECT_EQ(a.nResult, ZepCallDevModeSlot(p.get(), ZepDevModeSlotOf(a.pszSlot), &ctx, 0)) << a.pszSlot;
        if (std::string(a.pszSlot) == "ValidateEx") {
            // The repair writes some features back, which fills their public fields (the
            // layouts' validation tests say which); the record is stamped as validated.
            auto* pBase = static_cast<CDevMode*>(p.get());
            EXPECT_EQ(pBase->ComputeCRC(), pBase->GetCRC());
            p->SetDevMode(AsDevMode(before));
        }
        EXPECT_EQ(before, RecordOf(p.get())) << a.pszSlot << " changed the record";
        if (std::string(a.pszSlot) == "DumpDifferences") {
            EXPECT_EQ(L'\0', ctx.text[0]);
        }
    }
    // The host's name is not even asked for: the record has no field for it.
    EXPECT_EQ(0, m_config.m_nAppNameCalls);

    context.Reset();
    ZepCallDevModeSlot(p.get(), ZepDevModeSlotOf("SetCRC"), &ctx, 0);
    EXPECT_EQ(static_cast<int64_t>(ZEP_DM_CRC), ZepCallDevModeSlot(p.get(), ZepDevModeSlotOf("GetCRC"), &ctx, 0));
    EXPECT_EQ(ZEP_DM_CRC, GetU32(RecordOf(p.get()), 220 + 3322));
    RecordIn(p.get())->bLockedFeatures = 0xA5;
    EXPECT_EQ(0xA5, ZepCallDevModeSlot(p.get(), ZepDevModeSlotOf("GetLockedFeatures"), &ctx, 0));

    // A clone of nothing: a new object of the same class holding the scratch record.
    IDevMode* pClone = reinterpret_cast<IDevMode*>(ZepCallDevModeSlot(p.get(), ZepDevModeSlotOf("Clone"), &ctx, 0));
    ASSERT_NE(nullptr, pClone);
    EXPECT_NE(nullptr, dynamic_cast<CDevModeUni*>(pClone));
    EXPECT_EQ(UniImage(), RecordOf(pClone));
    ZepCallDevModeSlot(pClone, ZepDevModeSlotOf("Release"), &ctx, 1);
}

TEST_F(DevModeUni, ReleaseDestroysAndFreesOnBitZero)
{
    SlotContext context;
    ASSERT_NE(nullptr, context.p);
    ZepDevModeSlotContext& ctx = *context.p;
    g_nDestroyed = 0;
    LogCapture capture;

    // Flags 0: destroyed in place, the storage stays the caller's.
    alignas(Probe) unsigned char storage[sizeof(Probe)];
    Probe* pInPlace = new (storage) Probe(&m_config);
    std::wstring buffer = Hex(pInPlace->GetDevModePtr());
    ZepCallDevModeSlot(pInPlace, ZepDevModeSlotOf("Release"), &ctx, 0);
    EXPECT_EQ(1, g_nDestroyed);
    EXPECT_EQ(L"CDevMode::~CDevMode(0x" + buffer + L") - free DM", Messages(capture).back());

    // Flags 1: destroyed and freed.
    Probe* pHeap = new Probe(&m_config);
    buffer = Hex(pHeap->GetDevModePtr());
    ZepCallDevModeSlot(pHeap, ZepDevModeSlotOf("Release"), &ctx, 1);
    EXPECT_EQ(2, g_nDestroyed);
    EXPECT_EQ(L"CDevMode::~CDevMode(0x" + buffer + L") - free DM", Messages(capture).back());
}

TEST_F(DevModeUni, CloneAndCopyFromCarryTheTrayTableOnly)
{
    Bytes input = UniRecord(220, 7783);
    Probe source(&m_config, AsDevMode(input));
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
    ASSERT_EQ(16u, source.SetFeatureData(ctAdvancedTrayOptions, table, 16));
    // The substitution table is not the own driver's.
    BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
    EXPECT_EQ(0u, source.SetFeatureData(ctSubstitutionTable, subst, 10));
    EXPECT_EQ(0u, source.GetFeatureData(ctSubstitutionTable, nullptr, 0));
    source.m_asked.clear();

    // Both by slot index, with the source as the IDevMode argument.
    SlotContext context;
    ASSERT_NE(nullptr, context.p);
    ZepDevModeSlotContext& ctx = *context.p;
    ctx.other = static_cast<IDevMode*>(&source);
    OwnedDevMode clone(reinterpret_cast<IDevMode*>(ZepCallDevModeSlot(&source, ZepDevModeSlotOf("Clone"), &ctx, 0)));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(input, RecordOf(clone.get()));
    EXPECT_EQ((std::vector<CapabilityType>{ ctAdvancedTrayOptions, ctAdvancedTrayOptions }), source.m_asked);
    BYTE got[16] = {};
    EXPECT_EQ(16u, clone->GetFeatureData(ctAdvancedTrayOptions, got, 16));
    EXPECT_EQ(0, std::memcmp(table, got, 16));

    // Adopting a record drops the table; CopyFrom brings exactly the source's.
    OwnedDevMode other = New(&m_config);
    EXPECT_EQ(8003u, clone->SetDevMode(other->GetDevModePtr()));
    EXPECT_EQ(0u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(UniImage(), RecordOf(clone.get()));
    source.m_asked.clear();
    EXPECT_EQ(8003, ZepCallDevModeSlot(clone.get(), ZepDevModeSlotOf("CopyFrom"), &ctx, 0));
    EXPECT_EQ((std::vector<CapabilityType>{ ctAdvancedTrayOptions, ctAdvancedTrayOptions }), source.m_asked);
    EXPECT_EQ(input, RecordOf(clone.get()));
    EXPECT_EQ(16u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(8003u, clone->CopyFrom(other.get()));
    EXPECT_EQ(0u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, clone->CopyFrom(nullptr));

    // A clone is made from the record alone, never from the printer.
    LogCapture capture;
    OwnedDevMode fresh(source.Clone(nullptr));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(UniImage(), RecordOf(fresh.get()));
    EXPECT_EQ(std::vector<std::wstring>{ Line(L"SCRATCH", fresh.get(), 220, 7783) }, Messages(capture));
}

// Read-only governs what the sheet may change: a copy into such an object still brings
// the source's tray table with its record.
TEST_F(DevModeUni, CopyIntoAReadOnlyObjectBringsTheTrayTable)
{
    Bytes input = UniRecord(220, 7783);
    OwnedDevMode source = New(&m_config, AsDevMode(input));
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
    ASSERT_EQ(16u, source->SetFeatureData(ctAdvancedTrayOptions, table, 16));

    OwnedDevMode target = New(&m_config);
    target->SetReadOnly(1);
    EXPECT_EQ(8003u, target->CopyFrom(source.get()));
    EXPECT_EQ(input, RecordOf(target.get()));
    BYTE got[16] = {};
    EXPECT_EQ(16u, target->GetFeatureData(ctAdvancedTrayOptions, got, 16));
    EXPECT_EQ(0, std::memcmp(table, got, 16));
    // The sheet's own write stays refused.
    EXPECT_EQ(0u, target->SetFeatureData(ctAdvancedTrayOptions, table, 8));
    EXPECT_EQ(16u, target->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
}

// An object that got no buffer may still be given a tray table; its end frees it and
// writes no line for a buffer it never had.
TEST_F(DevModeUni, AnObjectWithoutABufferFreesItsTrayTable)
{
    alignas(CDevModeUni) unsigned char storage[sizeof(CDevModeUni)];
    CDevModeUni* p = nullptr;
    BYTE table[8] = { 7, 0, 9, 0, 1, 0, 0, 0 };
    unsigned int cb = 0;
    {
        FailingAllocation failing(true);
        p = new (storage) CDevModeUni(&m_config, nullptr, 0);
        cb = p->SetFeatureData(ctAdvancedTrayOptions, table, 8);
    }
    ASSERT_EQ(nullptr, p->GetDevModePtr());
    EXPECT_EQ(8u, cb);

    LogCapture capture;
    p->Release(0);
    // Destroyed in place: what its end left in the storage can still be looked at.
    BYTE* pTrays = p->m_pTrayOptions;
    EXPECT_EQ(nullptr, pTrays) << "the tray table outlives its object";
    EXPECT_TRUE(Messages(capture).empty());
    std::free(pTrays);
}

TEST_F(DevModeUni, ExhaustedMemoryLeavesTheObjectAsItWas)
{
    OwnedDevMode p = New(&m_config);
    BYTE table[8] = { 1, 0, 2, 0, 3, 0, 4, 0 };
    p->SetFeatureData(ctAdvancedTrayOptions, table, 8);
    Bytes before = RecordOf(p.get());
    Bytes larger = UniRecord(300, 7783);
    {
        FailingAllocation failing;
        EXPECT_EQ(0u, p->SetDevMode(AsDevMode(larger)));
        EXPECT_EQ(nullptr, p->Clone(p.get()));

        // An object made without memory holds no record and answers for it.
        LogCapture capture;
        OwnedDevMode empty = New(&m_config);
        EXPECT_EQ(std::vector<std::wstring>{ L"CDevModeUni::CDevModeUni() - no memory for 8003 bytes" },
                  Messages(capture));
        EXPECT_EQ(nullptr, empty->GetDevModePtr());
        EXPECT_EQ(220u, empty->GetSize());
        empty->SetCRC(1);
        EXPECT_EQ(0u, empty->GetCRC());
        EXPECT_EQ(0, empty->GetLockedFeatures());
        EXPECT_EQ(8003u, empty->GetDefaultSize());
    }
    EXPECT_EQ(before, RecordOf(p.get()));
    EXPECT_EQ(8u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(static_cast<unsigned>(larger.size()), p->SetDevMode(AsDevMode(larger)));
}

TEST_F(DevModeUni, ObjectsOfOneConfiguratorOnSeveralThreads)
{
    // Each thread has its own objects; they share the configurator and the trace log.
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int i = 0; i < 50; ++i) {
                Bytes input = UniRecord(220 + t, 3335);
                OwnedDevMode p = New(&m_config, AsDevMode(input));
                p->SetCRC(0x10000000u * t + i);
                OwnedDevMode q(p->Clone(p.get()));
                Bytes held = RecordOf(q.get());
                if (held.size() != 220u + t + 7783 || GetU32(held, 220 + t + 3322) != 0x10000000u * t + i)
                    ++failures[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(std::vector<int>(8, 0), failures);
}
