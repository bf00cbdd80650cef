// The DEVMODE object's table against the order the core module calls it in: every slot
// is called through a table written in C from the interface contract, and the slot must
// hold the operation the table names, with the arguments that the table passes. The
// plug-in objects' answers are read the same way, by slot index.
#include "devmode/DevMode.h"
#include "devmode/DriverOptions.h"
#include "devmode/IDevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"

#include "DevModeSlotTable.h"
#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The tests call objects through the C slot table and compare what arrives and what returns with
// the fixed values of its header. A recording object first proves the order, the arguments and the
// answer widths of the interface; probes derived from the plug-in classes then show what Release
// does and where the first slot after the interface lies. The last test runs real PostScript and
// PCL objects over a prepared context and checks the answer, the record and the outputs after each
// call. Each test builds its own context, which must be asserted before use and reset before fixed
// pointers are expected in it.
const CapabilityType kId = static_cast<CapabilityType>(ZEP_DM_ID);
const unsigned int kAnswer = ZEP_DM_ANSWER_U32;
// Handed back and compared only. Nothing lies at this address, so it must not be dereferenced.
void* const kPointer = ZEP_DM_ANSWER_POINTER;

// Every slot records the name of the operation it implements, and whether the fixed
// inputs of the slot table arrived as that operation's arguments; it answers with a
// value that a wrong width does not carry back.
class RecordingDevMode : public IDevMode
{
public:
    explicit RecordingDevMode(ZepDevModeSlotContext& ctx) : m_ctx(ctx) {}

    // Lost arguments alter the recorded text, for example to "StorePrinterData (arguments lost)".
    // One comparison with the slot's name therefore fails for a wrong operation as well as for
    // wrong arguments.
    void Record(const char* pszName, bool bArgumentsArrived = true)
    {
        m_calls.push_back(bArgumentsArrived ? std::string(pszName) : std::string(pszName) + " (arguments lost)");
    }

    // Must be the same context that is passed to ZepCallDevModeSlot, because the overrides compare
    // the addresses of its buffers. It is held by reference and has to outlive the recorder.
    ZepDevModeSlotContext& m_ctx;
    std::vector<std::string> m_calls;
    // Starts at a value that the tests do not pass, so a Release that never stored its flags
    // cannot look like flags 0 or 1.
    unsigned int m_nReleaseFlags = 0xFFFFFFFF;

    // The slot of an override is fixed by the declaration order in IDevMode, not by its place in
    // this class. Moving functions here changes nothing, while moving them in the interface makes
    // the slot test fail.
    unsigned int GetDevMode(DEVMODEW* pOut, unsigned int cbOut) override
    {
        Record("GetDevMode", pOut == reinterpret_cast<DEVMODEW*>(m_ctx.devmode) && cbOut == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int SetDevMode(const DEVMODEW* pdm) override
    {
        Record("SetDevMode", pdm == reinterpret_cast<DEVMODEW*>(m_ctx.devmode));
        return kAnswer;
    }
    unsigned int CopyFrom(IDevMode* pSrc) override
    {
        Record("CopyFrom", pSrc == m_ctx.other);
        return kAnswer;
    }
    IDevMode* Clone(IDevMode* pSrc) override
    {
        Record("Clone", pSrc == m_ctx.other);
        return static_cast<IDevMode*>(kPointer);
    }
    DEVMODEW* GetDevModePtr() override
    {
        Record("GetDevModePtr");
        return static_cast<DEVMODEW*>(kPointer);
    }
    void SetReadOnly(unsigned int bReadOnly) override { Record("SetReadOnly", bReadOnly == ZEP_DM_NUMBER); }
    void SetReference(IDevMode* pRef) override { Record("SetReference", pRef == m_ctx.other); }
    unsigned int GetSize() override { Record("GetSize"); return kAnswer; }
    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override
    {
        Record("GetFeatureState", id == kId && pReasons == m_ctx.reasons);
        return kAnswer;
    }
    unsigned int TestFeatureValue(CapabilityType id, unsigned long long value, IList* pNotices) override
    {
        // All 64 bits are compared; a value cut to 32 bits would arrive as 0xB5A69788 and be
        // recorded as lost.
        Record("TestFeatureValue", id == kId && value == ZEP_DM_WIDE && pNotices == m_ctx.lists[0]);
        return kAnswer;
    }
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        Record("SetFeatureData", id == kId && pData == m_ctx.block && cb == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        Record("GetFeatureData", id == kId && pData == m_ctx.block && cb == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int GetAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems) override
    {
        Record("GetAvailableItems", id == kId && pItems == m_ctx.items);
        return kAnswer;
    }
    unsigned int ApplyPrinterData() override { Record("ApplyPrinterData"); return kAnswer; }
    unsigned int StorePrinterData(unsigned char bFull) override
    {
        // The register holds 0xA5A5A55A, and the unsigned char parameter takes 0x5A from it. A
        // parameter declared wider would see the garbage and fail here.
        Record("StorePrinterData", bFull == ZEP_DM_BYTE);
        return kAnswer;
    }
    unsigned int ApplyDocumentData() override { Record("ApplyDocumentData"); return kAnswer; }
    unsigned int StoreDocumentData(IDriverOptions* pOptions) override
    {
        Record("StoreDocumentData", pOptions == m_ctx.options);
        return kAnswer;
    }
    void ApplyDeviceOptions(const DeviceOptions* p) override
    {
        Record("ApplyDeviceOptions", p == reinterpret_cast<const DeviceOptions*>(m_ctx.deviceOptions));
    }
    void GetDeviceOptions(DeviceOptions* p) override
    {
        Record("GetDeviceOptions", p == reinterpret_cast<DeviceOptions*>(m_ctx.deviceOptions));
    }
    void SetDefaults() override { Record("SetDefaults"); }
    unsigned int GetAffectedFeatures(IList* pOut, CapabilityType id, IDevMode* pOther) override
    {
        Record("GetAffectedFeatures", pOut == m_ctx.lists[0] && id == kId && pOther == m_ctx.other);
        return kAnswer;
    }
    unsigned int Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices, IDevMode* pTouch,
                          unsigned int nTrigger, void* pContext) override
    {
        // Eight arguments counting the object: on 64-bit Windows the first four go in registers
        // and the rest, from pNotices on, on the stack. A missing or swapped parameter shifts what
        // follows it, and nTrigger must take 0xC3D2E1F5 from the low half of its slot.
        Record("Validate", pChanged == m_ctx.lists[0] && pResetIds == m_ctx.lists[1] &&
                               pTouchedIds == m_ctx.lists[2] && pNotices == m_ctx.lists[3] &&
                               pTouch == m_ctx.other && nTrigger == ZEP_DM_NUMBER && pContext == ZEP_DM_CONTEXT);
        return kAnswer;
    }
    unsigned int ValidateEx(BOOL bResolveStored) override
    {
        // Compares the whole value, not just its truth. Narrowed to a byte, 0x7B6B0001 would still
        // be true as 1 but would no longer be equal.
        Record("ValidateEx", bResolveStored == static_cast<BOOL>(ZEP_DM_BOOL));
        return kAnswer;
    }
    unsigned int GetStatus() override { Record("GetStatus"); return kAnswer; }
    unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) override
    {
        Record("DumpDifferences", pOther == reinterpret_cast<DEVMODEW*>(m_ctx.devmode) && pszOut == m_ctx.text &&
                                      cchOut == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int GetColorLevel(CapabilityType id, const unsigned short* pPacked, unsigned short* pLevel) override
    {
        Record("GetColorLevel", id == kId && pPacked == m_ctx.packed && pLevel == &m_ctx.level);
        return kAnswer;
    }
    unsigned int SetColorLevel(CapabilityType id, unsigned short* pPacked, unsigned short nLevel) override
    {
        // Of the 0xA5A5BEEF passed, only 0xBEEF belongs to the parameter.
        Record("SetColorLevel", id == kId && pPacked == m_ctx.packed && nLevel == ZEP_DM_WORD);
        return kAnswer;
    }
    unsigned int IsDuplexUnitAbsent() override { Record("IsDuplexUnitAbsent"); return kAnswer; }
    unsigned int IsDuplexOn(unsigned int bCheckSecond) override
    {
        Record("IsDuplexOn", bCheckSecond == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int IsColorMode() override { Record("IsColorMode"); return kAnswer; }
    unsigned int IsDuplexAvailable(unsigned int bIgnoreFeatures) override
    {
        Record("IsDuplexAvailable", bIgnoreFeatures == ZEP_DM_NUMBER);
        return kAnswer;
    }
    unsigned int IsStaplerAvailable() override { Record("IsStaplerAvailable"); return kAnswer; }
    unsigned int IsBookletLayout() override { Record("IsBookletLayout"); return kAnswer; }
    unsigned int IsNupLayout() override { Record("IsNupLayout"); return kAnswer; }
    unsigned int IsPosterLayout() override { Record("IsPosterLayout"); return kAnswer; }
    unsigned int IsNormalLayout() override { Record("IsNormalLayout"); return kAnswer; }
    unsigned int GetScalingPaper(unsigned short* pPaper) override
    {
        Record("GetScalingPaper", pPaper == &m_ctx.paper);
        return kAnswer;
    }
    unsigned int IsScaled() override { Record("IsScaled"); return kAnswer; }
    unsigned int IsRotated() override { Record("IsRotated"); return kAnswer; }
    unsigned int IsEcoPrintingEnabled() override { Record("IsEcoPrintingEnabled"); return kAnswer; }
    unsigned int GetEcoPrintingPreview() override { Record("GetEcoPrintingPreview"); return kAnswer; }
    CapabilityType GetDuplexFeatureId() override
    {
        Record("GetDuplexFeatureId");
        return static_cast<CapabilityType>(ZEP_DM_ANSWER_ID);
    }
    unsigned int UpdateAppName() override { Record("UpdateAppName"); return kAnswer; }
    unsigned int IsFeatureLocked(CapabilityType id) override
    {
        Record("IsFeatureLocked", id == kId);
        return kAnswer;
    }
    void* FindTrayOption(unsigned short nTray) override
    {
        Record("FindTrayOption", nTray == ZEP_DM_WORD);
        return kPointer;
    }
    unsigned int CheckCRC() override { Record("CheckCRC"); return kAnswer; }
    void SetCRC(unsigned int nCrc) override { Record("SetCRC", nCrc == ZEP_DM_CRC); }
    unsigned int GetCRC() override { Record("GetCRC"); return kAnswer; }
    unsigned char GetLockedFeatures() override
    {
        Record("GetLockedFeatures");
        // The top bit of 0x9A is set, so a caller that took the byte as signed would read -102
        // instead of 154.
        return ZEP_DM_ANSWER_U8;
    }
    unsigned int GetDefaultSize() override { Record("GetDefaultSize"); return kAnswer; }
    unsigned int GetRequiredSize(const DEVMODEW* pdm) override
    {
        Record("GetRequiredSize", pdm == reinterpret_cast<DEVMODEW*>(m_ctx.devmode));
        return kAnswer;
    }
    // Only notes the call and destroys nothing. The recorder lives on the test's stack and must
    // survive slot 51.
    void Release(unsigned int nFlags) override
    {
        Record("Release");
        m_nReleaseFlags = nFlags;
    }
};

// Builds the answer of the recorder as the thunks widen it, from the width column of the C table.
// The two have to extend the same way, or correct slots would be reported as wrong.
int64_t ExpectedAnswer(int nSlot)
{
    switch (ZepDevModeSlotAnswer(nSlot)) {
    case kZepDmAnswerU8:
        return ZEP_DM_ANSWER_U8;
    case kZepDmAnswerU32:
        return ZEP_DM_ANSWER_U32;
    case kZepDmAnswerId:
        // The constant is an int32_t with its top bit set, so the conversion to int64_t carries
        // the sign, as the thunk of GetDuplexFeatureId does.
        return ZEP_DM_ANSWER_ID;
    case kZepDmAnswerPointer:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(ZEP_DM_ANSWER_POINTER));
    default:
        return 0;
    }
}

// The context above 4 GB, freed at the end of the test.
struct Context
{
    // p stays null when no memory above 4 GB can be had, so a test asserts it before it
    // dereferences it. The struct owns the memory and must not be copied, since both copies would
    // free it.
    Context() : p(ZepNewDevModeSlotContext()) {}
    ~Context() { ZepFreeDevModeSlotContext(p); }
    ZepDevModeSlotContext* p;
};

} // namespace

TEST(DevModeSlots, TableHasEveryOperationOnce)
{
    for (int i = 0; i < kZepDevModeSlots; ++i) {
        ASSERT_NE(nullptr, ZepDevModeSlotName(i)) << "slot " << i;
        // The lookup by name returns the first match. A name used twice gives the earlier index
        // for the later row and fails here.
        EXPECT_EQ(i, ZepDevModeSlotOf(ZepDevModeSlotName(i)));
    }
    EXPECT_EQ(nullptr, ZepDevModeSlotName(kZepDevModeSlots));
    // Ties the table to a literal number; the round trip above would still hold if all rows were
    // renumbered together.
    EXPECT_EQ(51, ZepDevModeSlotOf("Release"));
}

TEST(DevModeSlots, EverySlotHoldsItsOperation)
{
    Context ctx;
    ASSERT_NE(nullptr, ctx.p);
    // With the context above 4 GB, an argument cut to 32 bits cannot equal the address of one of
    // its buffers.
    ASSERT_GE(reinterpret_cast<uintptr_t>(ctx.p), 0x100000000ull);
    RecordingDevMode recorder(*ctx.p);
    for (int i = 0; i < kZepDevModeSlots; ++i) {
        // Each slot starts from the same fixed pointers and cleared buffers, whatever the call
        // before it did.
        ZepResetDevModeSlotContext(ctx.p);
        recorder.m_calls.clear();
        int64_t answer = ZepCallDevModeSlot(&recorder, i, ctx.p, 0);
        // Stops the test unless exactly one call was recorded, which also makes reading element 0
        // below valid.
        ASSERT_EQ(1u, recorder.m_calls.size()) << "slot " << i;
        EXPECT_EQ(ZepDevModeSlotName(i), recorder.m_calls[0]) << "slot " << i;
        EXPECT_EQ(ExpectedAnswer(i), answer) << ZepDevModeSlotName(i);
    }
}

TEST(DevModeSlots, ReleaseIsLastAndTakesTheFlags)
{
    Context ctx;
    ASSERT_NE(nullptr, ctx.p);
    RecordingDevMode recorder(*ctx.p);
    for (unsigned int nFlags : { 0u, 1u }) {
        recorder.m_calls.clear();
        ZepCallDevModeSlot(&recorder, 51, ctx.p, nFlags);
        ASSERT_EQ(1u, recorder.m_calls.size());
        EXPECT_EQ("Release", recorder.m_calls[0]);
        // The recorder survives its Release, so the flags can still be read from it and the same
        // object serves both rounds.
        EXPECT_EQ(nFlags, recorder.m_nReleaseFlags);
    }
}

namespace {

// Kept outside the objects because it is read after they are gone. The test sets it to 0 before it
// counts.
int g_nDestroyed = 0;

class DestructionProbe : public CDevModePs
{
public:
    explicit DestructionProbe(IConfigurator* p) : CDevModePs(p, nullptr, 0) {}
    // Runs only if the Release slot reaches the destructor of the most derived class, so the count
    // shows that the whole object was taken down.
    ~DestructionProbe() override { ++g_nDestroyed; }
};

} // namespace

TEST(DevModeSlots, ReleaseDestroysAndFreesOnBitZero)
{
    FakeConfigurator config;
    Context ctx;
    ASSERT_NE(nullptr, ctx.p);
    g_nDestroyed = 0;
    // Has to exist before the first object is destroyed, because the destructor's log message is
    // checked below.
    LogCapture capture;

    // Flags 0: destroyed in place, the storage stays the caller's.
    alignas(DestructionProbe) unsigned char storage[sizeof(DestructionProbe)];
    // Built in a local array, which must never be passed to delete. The test does not call the
    // destructor itself: Release with flags 0 does that, and a second call would destroy the
    // object twice.
    DestructionProbe* pInPlace = new (storage) DestructionProbe(&config);
    // Read while the object is alive; after Release it can no longer be asked for its buffer.
    std::wstring buffer = Hex(pInPlace->GetDevModePtr());
    ZepCallDevModeSlot(pInPlace, 51, ctx.p, 0);
    EXPECT_EQ(1, g_nDestroyed);
    // The message of the base destructor has to be the last one logged, with the buffer address
    // noted before the call.
    EXPECT_EQ(L"CDevMode::~CDevMode(0x" + buffer + L") - free DM", Messages(capture).back());

    // Flags 1: destroyed and freed.
    DestructionProbe* pHeap = new DestructionProbe(&config);
    ZepCallDevModeSlot(pHeap, 51, ctx.p, 1);
    // The count runs on from the object in place: one destruction there and one here. pHeap is
    // dangling from this point on.
    EXPECT_EQ(2, g_nDestroyed);
}

namespace {

class AdoptSizeProbe : public CDevModePcl
{
public:
    explicit AdoptSizeProbe(IConfigurator* p) : CDevModePcl(p, nullptr, 0) {}
    // Overrides a function that is not part of the slot table, and notes its argument, so that the
    // test can tell that exactly this function was reached by index.
    unsigned int GetAdoptSize(const DEVMODEW* pdm) override
    {
        m_pAsked = pdm;
        // Needs more than 16 bits, so an answer read too narrowly would come back as 0x2345.
        return 0x12345;
    }
    const DEVMODEW* m_pAsked = nullptr;
};

} // namespace

TEST(DevModeSlots, OwnOperationsFollowTheInterface)
{
    FakeConfigurator config;
    AdoptSizeProbe probe(&config);
    Bytes record = PclImage();
    void** vtbl = *reinterpret_cast<void***>(&probe);
    // The interface fills slots 0 to 51, so index 52 is the first function that the classes add
    // themselves. ZepCallDevModeSlot refuses that index, hence the direct call with the object as
    // first argument. A virtual function added to the interface, or declared ahead of this one,
    // shifts the index.
    auto pfn = reinterpret_cast<unsigned int (*)(void*, const void*)>(vtbl[kZepDevModeSlots]);
    EXPECT_EQ(0x12345u, pfn(&probe, record.data()));
    // The same address must arrive, not just a record with equal contents.
    EXPECT_EQ(AsDevMode(record), probe.m_pAsked);
}

namespace {

// A configurator that has not prepared its model: the objects keep their scratch records.
class UninitializedConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
};

// One expected answer for each of the two classes, already widened as ZepCallDevModeSlot returns
// it. A void operation is listed with 0.
struct Answer
{
    const char* pszSlot;
    intptr_t nPs;
    intptr_t nPcl;
};

// The driver's option list handed to StoreDocumentData: takes what it is given, names no
// option of its own.
class AcceptingOptions : public IDriverOptions
{
public:
    HRESULT SetOptions(DWORD, const char*, DWORD, DWORD*) override { return S_OK; }
    HRESULT GetOptionKeyword(const char*, WORD, char**) override { return E_FAIL; }
};

} // namespace

// What the plug-in objects answer by index, from a scratch record of zeros (no duplex
// unit, a normal layout, nothing to repair); the stand-ins of the rules to come answer
// neutrally, and nothing writes to anything but its own lists.
TEST(DevModeSlots, PluginAnswersByIndex)
{
    UninitializedConfigurator config;
    // The rows run one after another on the same object, so each has to leave it as it found it.
    // Operations that return a real pointer or change the checksum are called after this loop,
    // where their results can be compared with the object.
    const Answer answers[] = {
        { "GetDevMode", 7539, 5808 },
        { "SetDevMode", 7539, 5808 },
        { "CopyFrom", 0, 0 },
        { "SetReadOnly", 0, 0 },
        { "SetReference", 0, 0 },
        { "GetSize", 7539, 5808 },
        { "GetFeatureState", 1, 1 },
        { "TestFeatureValue", 1, 1 },
        { "SetFeatureData", 0, 0 },
        { "GetFeatureData", 0, 0 },
        { "GetAvailableItems", 0, 0 },
        // Without a printer the printer data is left alone; the operations answer 1.
        { "ApplyPrinterData", 1, 1 },
        { "StorePrinterData", 1, 1 },
        { "ApplyDocumentData", 1, 1 },
        { "StoreDocumentData", 1, 1 },
        { "ApplyDeviceOptions", 0, 0 },
        { "GetDeviceOptions", 0, 0 },
        { "GetAffectedFeatures", 0, 0 },
        { "Validate", 0, 0 },
        { "ValidateEx", 0, 0 },
        { "GetStatus", 0, 0 },
        { "DumpDifferences", 0, 0 },
        { "GetColorLevel", 0, 0 },
        { "SetColorLevel", 0, 0 },
        { "IsDuplexUnitAbsent", 1, 1 },
        { "IsDuplexOn", 0, 0 },
        { "IsColorMode", 0, 0 },
        { "IsDuplexAvailable", 0, 0 },
        { "IsStaplerAvailable", 0, 0 },
        { "IsBookletLayout", 0, 0 },
        { "IsNupLayout", 0, 0 },
        { "IsPosterLayout", 0, 0 },
        { "IsNormalLayout", 1, 1 },
        { "GetScalingPaper", 0, 0 },
        // Percentage scaling of a scratch record's public scale, 0.
        { "IsScaled", 1, 1 },
        { "IsRotated", 0, 0 },
        { "IsEcoPrintingEnabled", 0, 0 },
        { "GetEcoPrintingPreview", 0, 0 },
        { "GetDuplexFeatureId", 15, 15 },
        { "UpdateAppName", 0, 0 },
        { "IsFeatureLocked", 0, 0 },
        { "FindTrayOption", 0, 0 },
        { "CheckCRC", 0, 0 },
        { "GetLockedFeatures", 0xC3, 0xC3 },
        { "GetDefaultSize", 7539, 5808 },
        // The record in the context asks for 0x123 bytes of job-ticket room.
        { "GetRequiredSize", 7539 + 0x123, 5808 },
    };
    Context ctx;
    ASSERT_NE(nullptr, ctx.p);
    // A copy of the whole context as it stood just before a call, used to find any byte that the
    // call wrote.
    std::unique_ptr<ZepDevModeSlotContext> before(new ZepDevModeSlotContext);
    for (int nType = 1; nType <= 2; ++nType) {
        // A plain pointer, because the object is deleted by its own Release slot at the end of the
        // round.
        CPluginDevMode* p = nType == 1 ? static_cast<CPluginDevMode*>(new CDevModePs(&config, nullptr, 0))
                                       : static_cast<CPluginDevMode*>(new CDevModePcl(&config, nullptr, 0));
        const char* pszType = nType == 1 ? "PostScript" : "PCL";
        Bytes scratch = nType == 1 ? PsImage() : PclImage();
        // Byte offsets into the record image: 332 for PostScript and 226 for PCL. They follow the
        // layout of the records and must change with it.
        size_t offJobTicket = nType == 1 ? 220 + 112 : 220 + 6;
        size_t offLock = (nType == 1 ? 944 : 792) + 248;
        // Puts a value other than 0 behind GetLockedFeatures. The same byte is set in the scratch
        // image, at offset 1192 or 1040, so that the comparison of the whole record still holds.
        p->m_pOemDev->bLockedFeatures = 0xC3;
        scratch[offLock] = 0xC3;
        CSimpleArrayEx<FeatureReason> reasons;
        CSimpleArrayEx<__int64> items;
        CSimpleArrayEx<unsigned int> lists[5];
        AcceptingOptions options;
        for (const Answer& a : answers) {
            std::string slot = a.pszSlot;
            // One element goes into each array beforehand, so a call that empties the array (size
            // 0) differs from one that leaves it alone (size 1).
            reasons.Add(FR_LOCKED);
            items.Add(42);
            ZepResetDevModeSlotContext(ctx.p);
            // The fixed pointers of the reset have no objects behind them. The real operations use
            // their arguments, so null and live objects take their place.
            ctx.p->other = nullptr;
            ctx.p->reasons = &reasons;
            ctx.p->items = &items;
            for (int i = 0; i < 5; ++i)
                ctx.p->lists[i] = &lists[i];
            ctx.p->options = &options;
            // The object gets its own record as input. SetDevMode then changes nothing, and the
            // copy made by GetDevMode equals what was already in the buffer. The image has to fit
            // the 8192 bytes.
            std::memcpy(ctx.p->devmode, scratch.data(), scratch.size());
            if (slot == "GetRequiredSize") {
                // Low byte first: 0x23 and then 0x01 make 0x0123, or 291, so the PostScript object
                // must answer 7539 + 291 = 7830. The PCL object answers 5808 regardless.
                ctx.p->devmode[offJobTicket] = 0x23;
                ctx.p->devmode[offJobTicket + 1] = 0x01;
            }
            // Filled with a value other than 0, so that a call which merely clears the block is
            // noticed too.
            std::memset(ctx.p->block, 0xEE, sizeof ctx.p->block);
            ctx.p->text[0] = L'x';
            // Taken after the last preparation and right before the call; anything set later would
            // count as written by the operation.
            std::memcpy(before.get(), ctx.p, sizeof *ctx.p);

            int64_t result = ZepCallDevModeSlot(p, ZepDevModeSlotOf(a.pszSlot), ctx.p, 0);
            EXPECT_EQ(nType == 1 ? a.nPs : a.nPcl, result) << pszType << " " << a.pszSlot;
            if (slot == "Validate" || slot == "ValidateEx") {
                // Nothing to repair without a model, but the record is stamped as validated.
                EXPECT_EQ(p->ComputeCRC(), p->GetCRC()) << pszType;
                // Takes the stamp off again, since the record is compared with the scratch image,
                // whose checksum is 0, a few lines further down.
                p->SetCRC(0);
            }
            if (slot == "ValidateEx") {
                // The paper source is written back all the same, which marks its field.
                EXPECT_EQ(static_cast<DWORD>(DM_DEFAULTSOURCE), p->m_pDevMode->dmFields & DM_DEFAULTSOURCE) << pszType;
                p->m_pDevMode->dmFields &= ~DM_DEFAULTSOURCE;
            }
            // Comes after the marks of the two validations are undone, so any difference left is a
            // change that the operation should not have made.
            EXPECT_EQ(scratch, RecordOf(p)) << pszType << " " << a.pszSlot << " changed the record";
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(0, lists[i].GetSize()) << pszType << " " << a.pszSlot << " list " << i;
            // The SetReadOnly slot was called with a value other than 0. Without this the rows
            // after it would run on a read-only object.
            p->SetReadOnly(0);
            // Outputs: GetDevMode copies the record, DumpDifferences writes an empty text, the
            // two list queries leave their lists empty; nothing else is written.
            if (slot == "DumpDifferences")
                before->text[0] = L'\0';
            // Compares every byte of the context: buffers, pointers and the two u16 outputs. The
            // copy was made with memcpy, so padding bytes match as well.
            EXPECT_EQ(0, std::memcmp(before.get(), ctx.p, sizeof *ctx.p))
                << pszType << " " << a.pszSlot << " wrote an output";
            EXPECT_EQ(slot == "GetFeatureState" ? 0 : 1, reasons.GetSize()) << pszType << " " << a.pszSlot;
            EXPECT_EQ(slot == "GetAvailableItems" ? 0 : 1, items.GetSize()) << pszType << " " << a.pszSlot;
            // Empties the arrays for the next row; otherwise the sizes would grow from row to row
            // and the expected 1 would not hold.
            reasons.RemoveAll();
            items.RemoveAll();
        }

        // The checksum goes in and out through its slots.
        ZepResetDevModeSlotContext(ctx.p);
        ZepCallDevModeSlot(p, ZepDevModeSlotOf("SetCRC"), ctx.p, 0);
        // The unsigned constant is widened without a sign, as the thunk does it; 0x89ABCDEF has
        // its top bit set and would differ if it were extended as signed.
        EXPECT_EQ(static_cast<int64_t>(ZEP_DM_CRC), ZepCallDevModeSlot(p, ZepDevModeSlotOf("GetCRC"), ctx.p, 0));
        EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<intptr_t>(p->GetDevModePtr())),
                  ZepCallDevModeSlot(p, ZepDevModeSlotOf("GetDevModePtr"), ctx.p, 0));

        // A clone of nothing: a new object of the same class holding the scratch record.
        ctx.p->other = nullptr;
        IDevMode* pClone =
            reinterpret_cast<IDevMode*>(static_cast<intptr_t>(ZepCallDevModeSlot(p, ZepDevModeSlotOf("Clone"), ctx.p, 0)));
        ASSERT_NE(nullptr, pClone);
        EXPECT_NE(static_cast<IDevMode*>(p), pClone);
        // Compared with a fresh image, not with scratch. By now p carries the lock byte 0xC3 and a
        // checksum, so equality shows that the clone took neither from the object it was called
        // on.
        EXPECT_EQ(nType == 1 ? PsImage() : PclImage(), RecordOf(pClone));
        // The clone was allocated separately and needs its own Release. Flags 1 frees each object,
        // so neither pointer may be used afterwards.
        ZepCallDevModeSlot(pClone, ZepDevModeSlotOf("Release"), ctx.p, 1);
        ZepCallDevModeSlot(p, ZepDevModeSlotOf("Release"), ctx.p, 1);
    }
}
