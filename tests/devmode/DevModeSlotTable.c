/* The DEVMODE object's slot table, in the order the core module calls it. Each call
   passes `this` first and then the operation's arguments, as Microsoft's compiler calls
   a member function; u8 and u16 arguments arrive with garbage above their width, and
   every answer is read at the width the contract gives it. */
#include "DevModeSlotTable.h"

#include "HighMemory.h"

#include <windows.h>

#include <string.h>

/* An operation of the object is called here by its table index, and its answer comes back as an
   int64_t. ZepCallDevModeSlot checks the index against kSlots, takes the function address from the
   object's own table and hands both to the thunk of that row. The thunk casts the address to the
   operation's signature, fills the arguments from the caller's context and the ZEP_DM_ constants,
   and widens the answer. Nothing is kept between calls: kSlots is constant and the context belongs
   to the caller, who must have it filled by ZepNewDevModeSlotContext or ZepResetDevModeSlotContext
   first. */
typedef int cap_t;   /* CapabilityType: a 32-bit id */
typedef unsigned int u32;
typedef unsigned long long u64;

/* The one shape shared by the thunks, so that kSlots can hold them in a single column. fn is the
   untyped address from the table, and d reaches the operation only through Release. */
typedef int64_t (*ZepSlotThunk)(void* fn, void* o, ZepDevModeSlotContext* c, unsigned int d);

#define THUNK(name) static int64_t name(void* fn, void* o, ZepDevModeSlotContext* c, unsigned int d)
#define UNUSED (void)c; (void)d
/* Widens without a sign: 0xC3D2E1F5 becomes 3285377525, not a negative number, even though its top
   bit is set. Whatever the callee left in the upper half of the return register is dropped. */
#define U32(x) ((int64_t)(uint32_t)(x))
/* Goes through intptr_t so that a pointer keeps its full width; 0x00007C7C34567890 would lose its
   upper half if it went through U32. */
#define PTR(x) ((int64_t)(intptr_t)(x))

/* () -> u32 */
#define THUNK_U32_0(name) THUNK(name) { UNUSED; return U32(((u32 (*)(void*))fn)(o)); }
/* (u32) -> u32 */
#define THUNK_U32_U32(name) THUNK(name) { UNUSED; return U32(((u32 (*)(void*, u32))fn)(o, ZEP_DM_NUMBER)); }

THUNK(GetDevMode)
{
    UNUSED;
    /* The size passed is far above the 8192 bytes of the buffer, so a real object stays inside it
       only by copying no more than its own record. */
    return U32(((u32 (*)(void*, void*, u32))fn)(o, c->devmode, ZEP_DM_NUMBER));
}
THUNK(SetDevMode)
{
    UNUSED;
    return U32(((u32 (*)(void*, const void*))fn)(o, c->devmode));
}
THUNK(CopyFrom)
{
    UNUSED;
    return U32(((u32 (*)(void*, void*))fn)(o, c->other));
}
THUNK(Clone)
{
    UNUSED;
    return PTR(((void* (*)(void*, void*))fn)(o, c->other));
}
THUNK(GetDevModePtr)
{
    UNUSED;
    return PTR(((void* (*)(void*))fn)(o));
}
THUNK(SetReadOnly)
{
    UNUSED;
    ((void (*)(void*, u32))fn)(o, ZEP_DM_NUMBER);
    /* A void function leaves nothing defined in the return register, so the thunk supplies the 0
       itself. */
    return 0;
}
THUNK(SetReference)
{
    UNUSED;
    ((void (*)(void*, void*))fn)(o, c->other);
    return 0;
}
THUNK_U32_0(GetSize)
THUNK(GetFeatureState)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t, void*))fn)(o, (cap_t)ZEP_DM_ID, c->reasons));
}
THUNK(TestFeatureValue)
{
    UNUSED;
    /* The trial value travels as a u64; with a u32 in this signature only 0xB5A69788 of it would
       be certain to arrive. */
    return U32(((u32 (*)(void*, cap_t, u64, void*))fn)(o, (cap_t)ZEP_DM_ID, ZEP_DM_WIDE, c->lists[0]));
}
THUNK(SetFeatureData)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t, void*, u32))fn)(o, (cap_t)ZEP_DM_ID, c->block, ZEP_DM_NUMBER));
}
THUNK(GetFeatureData)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t, void*, u32))fn)(o, (cap_t)ZEP_DM_ID, c->block, ZEP_DM_NUMBER));
}
THUNK(GetAvailableItems)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t, void*))fn)(o, (cap_t)ZEP_DM_ID, c->items));
}
THUNK_U32_0(ApplyPrinterData)
THUNK(StorePrinterData)
{
    UNUSED;
    /* u8 bFull */
    return U32(((u32 (*)(void*, u32))fn)(o, ZEP_DM_GARBAGE | ZEP_DM_BYTE));
}
THUNK_U32_0(ApplyDocumentData)
THUNK(StoreDocumentData)
{
    UNUSED;
    return U32(((u32 (*)(void*, void*))fn)(o, c->options));
}
THUNK(ApplyDeviceOptions)
{
    UNUSED;
    ((void (*)(void*, const void*))fn)(o, c->deviceOptions);
    return 0;
}
THUNK(GetDeviceOptions)
{
    UNUSED;
    ((void (*)(void*, void*))fn)(o, c->deviceOptions);
    return 0;
}
THUNK(SetDefaults)
{
    UNUSED;
    ((void (*)(void*))fn)(o);
    return 0;
}
THUNK(GetAffectedFeatures)
{
    UNUSED;
    /* The output list comes before the id here, unlike in the other operations that take an id,
       where the id is the first argument. */
    return U32(((u32 (*)(void*, void*, cap_t, void*))fn)(o, c->lists[0], (cap_t)ZEP_DM_ID, c->other));
}
THUNK(Validate)
{
    UNUSED;
    /* The trigger is a u32 in a 64-bit stack slot whose upper half is garbage. */
    return U32(((u32 (*)(void*, void*, void*, void*, void*, void*, u64, void*))fn)(
        o, c->lists[0], c->lists[1], c->lists[2], c->lists[3], c->other,
        ((u64)ZEP_DM_GARBAGE << 32) | ZEP_DM_NUMBER, ZEP_DM_CONTEXT));
}
THUNK(ValidateEx)
{
    UNUSED;
    /* BOOL bResolveStored: 32 bits in a register whose upper half is garbage. */
    return U32(((u32 (*)(void*, u64))fn)(o, ((u64)ZEP_DM_GARBAGE << 32) | ZEP_DM_BOOL));
}
THUNK_U32_0(GetStatus)
THUNK(DumpDifferences)
{
    UNUSED;
    return U32(((u32 (*)(void*, const void*, wchar_t*, u32))fn)(o, c->devmode, c->text, ZEP_DM_NUMBER));
}
THUNK(GetColorLevel)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t, const unsigned short*, unsigned short*))fn)(o, (cap_t)ZEP_DM_ID, c->packed,
                                                                                 &c->level));
}
/* The level is declared as u32 in the cast so that the whole of 0xA5A5BEEF is passed; an operation
   that reads its u16 sees 0xBEEF. */
THUNK(SetColorLevel)
{
    UNUSED;
    /* u16 level */
    return U32(((u32 (*)(void*, cap_t, unsigned short*, u32))fn)(o, (cap_t)ZEP_DM_ID, c->packed,
                                                               ZEP_DM_GARBAGE16 | ZEP_DM_WORD));
}
THUNK_U32_0(IsDuplexUnitAbsent)
THUNK_U32_U32(IsDuplexOn)
THUNK_U32_0(IsColorMode)
THUNK_U32_U32(IsDuplexAvailable)
THUNK_U32_0(IsStaplerAvailable)
THUNK_U32_0(IsBookletLayout)
THUNK_U32_0(IsNupLayout)
THUNK_U32_0(IsPosterLayout)
THUNK_U32_0(IsNormalLayout)
THUNK(GetScalingPaper)
{
    UNUSED;
    return U32(((u32 (*)(void*, unsigned short*))fn)(o, &c->paper));
}
THUNK_U32_0(IsScaled)
THUNK_U32_0(IsRotated)
THUNK_U32_0(IsEcoPrintingEnabled)
THUNK_U32_0(GetEcoPrintingPreview)
THUNK(GetDuplexFeatureId)
{
    UNUSED;
    /* The id is signed, so it is widened with its sign: 0x8A5A0010 comes back as
       0xFFFFFFFF8A5A0010. U32 would give a different int64_t for the same id. */
    return (int64_t)(int32_t)((cap_t (*)(void*))fn)(o);
}
THUNK_U32_0(UpdateAppName)
THUNK(IsFeatureLocked)
{
    UNUSED;
    return U32(((u32 (*)(void*, cap_t))fn)(o, (cap_t)ZEP_DM_ID));
}
THUNK(FindTrayOption)
{
    UNUSED;
    /* u16 tray */
    return PTR(((void* (*)(void*, u32))fn)(o, ZEP_DM_GARBAGE16 | ZEP_DM_WORD));
}
THUNK_U32_0(CheckCRC)
THUNK(SetCRC)
{
    UNUSED;
    ((void (*)(void*, u32))fn)(o, ZEP_DM_CRC);
    return 0;
}
THUNK_U32_0(GetCRC)
THUNK(GetLockedFeatures)
{
    UNUSED;
    /* Only the low byte of the return register counts, and it is widened without a sign: 0x9A is
       returned as 154. */
    return (int64_t)((unsigned char (*)(void*))fn)(o);
}
THUNK_U32_0(GetDefaultSize)
THUNK(GetRequiredSize)
{
    UNUSED;
    return U32(((u32 (*)(void*, const void*))fn)(o, c->devmode));
}
/* The one thunk that uses d instead of the context, which is why it does not take UNUSED. With a
   real object, bit 0 of d decides whether the storage is freed as well. */
THUNK(Release)
{
    (void)c;
    ((void (*)(void*, u32))fn)(o, d);
    return 0;
}

/* Short names for the answer column of kSlots. The column has to agree with the widening done in
   the thunk of the same row, since a caller derives the expected value from it. */
#define N kZepDmAnswerNone
#define B kZepDmAnswerU8
#define W kZepDmAnswerU32
#define I kZepDmAnswerId
#define P kZepDmAnswerPointer

static const struct
{
    /* Repeats the row's own position. ZepDevModeSlotName compares the two, so a row inserted or
       moved without renumbering is refused instead of calling a neighbouring operation. */
    int nSlot;
    const char* pszName;
    ZepSlotThunk pfnCall;
    ZepDevModeAnswer answer;
} kSlots[kZepDevModeSlots] = {
    { 0, "GetDevMode", GetDevMode, W },
    { 1, "SetDevMode", SetDevMode, W },
    { 2, "CopyFrom", CopyFrom, W },
    { 3, "Clone", Clone, P },
    { 4, "GetDevModePtr", GetDevModePtr, P },
    { 5, "SetReadOnly", SetReadOnly, N },
    { 6, "SetReference", SetReference, N },
    { 7, "GetSize", GetSize, W },
    { 8, "GetFeatureState", GetFeatureState, W },
    { 9, "TestFeatureValue", TestFeatureValue, W },
    { 10, "SetFeatureData", SetFeatureData, W },
    { 11, "GetFeatureData", GetFeatureData, W },
    { 12, "GetAvailableItems", GetAvailableItems, W },
    { 13, "ApplyPrinterData", ApplyPrinterData, W },
    { 14, "StorePrinterData", StorePrinterData, W },
    { 15, "ApplyDocumentData", ApplyDocumentData, W },
    { 16, "StoreDocumentData", StoreDocumentData, W },
    { 17, "ApplyDeviceOptions", ApplyDeviceOptions, N },
    { 18, "GetDeviceOptions", GetDeviceOptions, N },
    { 19, "SetDefaults", SetDefaults, N },
    { 20, "GetAffectedFeatures", GetAffectedFeatures, W },
    { 21, "Validate", Validate, W },
    { 22, "ValidateEx", ValidateEx, W },
    { 23, "GetStatus", GetStatus, W },
    { 24, "DumpDifferences", DumpDifferences, W },
    { 25, "GetColorLevel", GetColorLevel, W },
    { 26, "SetColorLevel", SetColorLevel, W },
    { 27, "IsDuplexUnitAbsent", IsDuplexUnitAbsent, W },
    { 28, "IsDuplexOn", IsDuplexOn, W },
    { 29, "IsColorMode", IsColorMode, W },
    { 30, "IsDuplexAvailable", IsDuplexAvailable, W },
    { 31, "IsStaplerAvailable", IsStaplerAvailable, W },
    { 32, "IsBookletLayout", IsBookletLayout, W },
    { 33, "IsNupLayout", IsNupLayout, W },
    { 34, "IsPosterLayout", IsPosterLayout, W },
    { 35, "IsNormalLayout", IsNormalLayout, W },
    { 36, "GetScalingPaper", GetScalingPaper, W },
    { 37, "IsScaled", IsScaled, W },
    { 38, "IsRotated", IsRotated, W },
    { 39, "IsEcoPrintingEnabled", IsEcoPrintingEnabled, W },
    { 40, "GetEcoPrintingPreview", GetEcoPrintingPreview, W },
    { 41, "GetDuplexFeatureId", GetDuplexFeatureId, I },
    { 42, "UpdateAppName", UpdateAppName, W },
    { 43, "IsFeatureLocked", IsFeatureLocked, W },
    { 44, "FindTrayOption", FindTrayOption, P },
    { 45, "CheckCRC", CheckCRC, W },
    { 46, "SetCRC", SetCRC, N },
    { 47, "GetCRC", GetCRC, W },
    { 48, "GetLockedFeatures", GetLockedFeatures, B },
    { 49, "GetDefaultSize", GetDefaultSize, W },
    { 50, "GetRequiredSize", GetRequiredSize, W },
    { 51, "Release", Release, N },
};

ZepDevModeSlotContext* ZepNewDevModeSlotContext(void)
{
    ZepDevModeSlotContext* c = (ZepDevModeSlotContext*)ZepAllocHigh(sizeof(ZepDevModeSlotContext));
    /* The memory is filled only when there is some; a null result is passed on for the caller to
       check. */
    if (c != NULL)
        ZepResetDevModeSlotContext(c);
    return c;
}

void ZepFreeDevModeSlotContext(ZepDevModeSlotContext* pContext)
{
    ZepFreeHigh(pContext);
}

void ZepResetDevModeSlotContext(ZepDevModeSlotContext* c)
{
    int i;
    memset(c, 0, sizeof *c);
    c->other = ZEP_DM_OTHER;
    c->reasons = ZEP_DM_REASONS;
    c->items = ZEP_DM_ITEMS;
    /* The five lists get different addresses, 16 bytes apart from 0x00007B6B234567B0 to
       0x00007B6B234567F0, so that two swapped list arguments can be told apart. No object lies
       behind these constants: they are for comparing, and an operation that uses its arguments
       needs real pointers put in their place. */
    for (i = 0; i < 5; ++i)
        c->lists[i] = ZEP_DM_LIST(i);
    c->options = ZEP_DM_OPTIONS;
}

const char* ZepDevModeSlotName(int nSlot)
{
    /* The range is tested first, because the row is read only for an index from 0 to 51. The other
       lookups by index rely on this check. */
    if (nSlot < 0 || nSlot >= kZepDevModeSlots || kSlots[nSlot].nSlot != nSlot)
        return NULL;
    return kSlots[nSlot].pszName;
}

int ZepDevModeSlotOf(const char* pszName)
{
    int i;
    for (i = 0; i < kZepDevModeSlots; ++i) {
        /* The first matching row wins and case counts. Neither name is tested for null, so pszName
           must be a string and each row must have a name. */
        if (strcmp(kSlots[i].pszName, pszName) == 0)
            return kSlots[i].nSlot;
    }
    return -1;
}

ZepDevModeAnswer ZepDevModeSlotAnswer(int nSlot)
{
    /* kZepDmAnswerNone stands for a void operation and for an unknown index alike;
       ZepDevModeSlotName tells the two apart. */
    return ZepDevModeSlotName(nSlot) != NULL ? kSlots[nSlot].answer : kZepDmAnswerNone;
}

int64_t ZepCallDevModeSlot(void* pObject, int nSlot, ZepDevModeSlotContext* pContext, unsigned int nReleaseFlags)
{
    void** vtbl;
    /* An unknown index calls nothing and gives the same 0 as a void operation. */
    if (ZepDevModeSlotName(nSlot) == NULL)
        return 0;
    /* The table pointer is the first thing in the object, so pObject must be the address of its
       IDevMode part and the object must still be alive. With 8-byte entries, slot 51 is read 408
       bytes into the table. */
    vtbl = *(void***)pObject;
    return kSlots[nSlot].pfnCall(vtbl[nSlot], pObject, pContext, nReleaseFlags);
}
