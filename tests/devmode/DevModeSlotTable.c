/* The DEVMODE object's slot table, in the order the core module calls it. Each call
   passes `this` first and then the operation's arguments, as Microsoft's compiler calls
   a member function; u8 and u16 arguments arrive with garbage above their width. */
#include "DevModeSlotTable.h"

#include <string.h>

typedef int cap_t;   /* CapabilityType: a 32-bit id */
typedef unsigned int u32;

typedef intptr_t (*ZepSlotThunk)(void* fn, void* o, ZepDevModeSlotContext* c, unsigned int d);

#define THUNK(name) static intptr_t name(void* fn, void* o, ZepDevModeSlotContext* c, unsigned int d)
#define UNUSED (void)c; (void)d

/* () -> R */
#define THUNK0(name, R) THUNK(name) { UNUSED; return (intptr_t)((R (*)(void*))fn)(o); }
/* (u32) -> u32 */
#define THUNK_U32(name) THUNK(name) { UNUSED; return (intptr_t)((u32 (*)(void*, u32))fn)(o, ZEP_DM_NUMBER); }

THUNK(GetDevMode)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, void*, u32))fn)(o, c->devmode, sizeof c->devmode);
}
THUNK(SetDevMode)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, const void*))fn)(o, c->devmode);
}
THUNK(CopyFrom)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, void*))fn)(o, c->other);
}
THUNK(Clone)
{
    UNUSED;
    return (intptr_t)((void* (*)(void*, void*))fn)(o, c->other);
}
THUNK0(GetDevModePtr, void*)
THUNK(SetReadOnly)
{
    UNUSED;
    ((void (*)(void*, u32))fn)(o, ZEP_DM_NUMBER);
    return 0;
}
THUNK(SetReference)
{
    UNUSED;
    ((void (*)(void*, void*))fn)(o, c->other);
    return 0;
}
THUNK0(GetSize, u32)
THUNK(GetFeatureState)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, void*))fn)(o, ZEP_DM_ID, c->reasons);
}
THUNK(TestFeatureValue)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, unsigned long long, void*))fn)(o, ZEP_DM_ID, ZEP_DM_WIDE, c->lists[0]);
}
THUNK(SetFeatureData)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, void*, u32))fn)(o, ZEP_DM_ID, c->block, sizeof c->block);
}
THUNK(GetFeatureData)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, void*, u32))fn)(o, ZEP_DM_ID, c->block, sizeof c->block);
}
THUNK(GetAvailableItems)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, void*))fn)(o, ZEP_DM_ID, c->items);
}
THUNK0(ApplyPrinterData, u32)
THUNK(StorePrinterData)
{
    UNUSED;
    /* u8 bFull */
    return (intptr_t)((u32 (*)(void*, u32))fn)(o, ZEP_DM_GARBAGE | ZEP_DM_BYTE);
}
THUNK0(ApplyDocumentData, u32)
THUNK(StoreDocumentData)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, void*))fn)(o, c->options);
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
    return (intptr_t)((u32 (*)(void*, void*, cap_t, void*))fn)(o, c->lists[0], ZEP_DM_ID, c->other);
}
THUNK(Validate)
{
    UNUSED;
    /* The trigger is a u32 in a 64-bit stack slot whose upper half is garbage. */
    return (intptr_t)((u32 (*)(void*, void*, void*, void*, void*, void*, unsigned long long, void*))fn)(
        o, c->lists[0], c->lists[1], c->lists[2], c->lists[3], c->other,
        ((unsigned long long)ZEP_DM_GARBAGE << 32) | ZEP_DM_NUMBER, ZEP_DM_CONTEXT);
}
THUNK(ValidateEx)
{
    UNUSED;
    /* BOOL bResolveStored, 32 bits in a register whose upper half is garbage */
    return (intptr_t)((u32 (*)(void*, unsigned long long))fn)(o, ((unsigned long long)ZEP_DM_GARBAGE << 32) | 1);
}
THUNK0(GetStatus, u32)
THUNK(DumpDifferences)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, const void*, wchar_t*, u32))fn)(o, c->devmode, c->text, 64);
}
THUNK(GetColorLevel)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t, const unsigned short*, unsigned short*))fn)(o, ZEP_DM_ID, c->packed,
                                                                                       &c->level);
}
THUNK(SetColorLevel)
{
    UNUSED;
    /* u16 level */
    return (intptr_t)((u32 (*)(void*, cap_t, unsigned short*, u32))fn)(o, ZEP_DM_ID, c->packed,
                                                                     ZEP_DM_GARBAGE16 | ZEP_DM_WORD);
}
THUNK0(IsDuplexUnitAbsent, u32)
THUNK_U32(IsDuplexOn)
THUNK0(IsColorMode, u32)
THUNK_U32(IsDuplexAvailable)
THUNK0(IsStaplerAvailable, u32)
THUNK0(IsBookletLayout, u32)
THUNK0(IsNupLayout, u32)
THUNK0(IsPosterLayout, u32)
THUNK0(IsNormalLayout, u32)
THUNK(GetScalingPaper)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, unsigned short*))fn)(o, &c->paper);
}
THUNK0(IsScaled, u32)
THUNK0(IsRotated, u32)
THUNK0(IsEcoPrintingEnabled, u32)
THUNK0(GetEcoPrintingPreview, u32)
THUNK0(GetDuplexFeatureId, cap_t)
THUNK0(UpdateAppName, u32)
THUNK(IsFeatureLocked)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, cap_t))fn)(o, ZEP_DM_ID);
}
THUNK(FindTrayOption)
{
    UNUSED;
    /* u16 tray */
    return (intptr_t)((void* (*)(void*, u32))fn)(o, ZEP_DM_GARBAGE16 | ZEP_DM_WORD);
}
THUNK0(CheckCRC, u32)
THUNK(SetCRC)
{
    UNUSED;
    ((void (*)(void*, u32))fn)(o, ZEP_DM_CRC);
    return 0;
}
THUNK0(GetCRC, u32)
THUNK0(GetLockedFeatures, unsigned char)
THUNK0(GetDefaultSize, u32)
THUNK(GetRequiredSize)
{
    UNUSED;
    return (intptr_t)((u32 (*)(void*, const void*))fn)(o, c->devmode);
}
THUNK(Release)
{
    (void)c;
    ((void (*)(void*, u32))fn)(o, d);
    return 0;
}

static const struct
{
    int nSlot;
    const char* pszName;
    ZepSlotThunk pfnCall;
} kSlots[kZepDevModeSlots] = {
    { 0, "GetDevMode", GetDevMode },
    { 1, "SetDevMode", SetDevMode },
    { 2, "CopyFrom", CopyFrom },
    { 3, "Clone", Clone },
    { 4, "GetDevModePtr", GetDevModePtr },
    { 5, "SetReadOnly", SetReadOnly },
    { 6, "SetReference", SetReference },
    { 7, "GetSize", GetSize },
    { 8, "GetFeatureState", GetFeatureState },
    { 9, "TestFeatureValue", TestFeatureValue },
    { 10, "SetFeatureData", SetFeatureData },
    { 11, "GetFeatureData", GetFeatureData },
    { 12, "GetAvailableItems", GetAvailableItems },
    { 13, "ApplyPrinterData", ApplyPrinterData },
    { 14, "StorePrinterData", StorePrinterData },
    { 15, "ApplyDocumentData", ApplyDocumentData },
    { 16, "StoreDocumentData", StoreDocumentData },
    { 17, "ApplyDeviceOptions", ApplyDeviceOptions },
    { 18, "GetDeviceOptions", GetDeviceOptions },
    { 19, "SetDefaults", SetDefaults },
    { 20, "GetAffectedFeatures", GetAffectedFeatures },
    { 21, "Validate", Validate },
    { 22, "ValidateEx", ValidateEx },
    { 23, "GetStatus", GetStatus },
    { 24, "DumpDifferences", DumpDifferences },
    { 25, "GetColorLevel", GetColorLevel },
    { 26, "SetColorLevel", SetColorLevel },
    { 27, "IsDuplexUnitAbsent", IsDuplexUnitAbsent },
    { 28, "IsDuplexOn", IsDuplexOn },
    { 29, "IsColorMode", IsColorMode },
    { 30, "IsDuplexAvailable", IsDuplexAvailable },
    { 31, "IsStaplerAvailable", IsStaplerAvailable },
    { 32, "IsBookletLayout", IsBookletLayout },
    { 33, "IsNupLayout", IsNupLayout },
    { 34, "IsPosterLayout", IsPosterLayout },
    { 35, "IsNormalLayout", IsNormalLayout },
    { 36, "GetScalingPaper", GetScalingPaper },
    { 37, "IsScaled", IsScaled },
    { 38, "IsRotated", IsRotated },
    { 39, "IsEcoPrintingEnabled", IsEcoPrintingEnabled },
    { 40, "GetEcoPrintingPreview", GetEcoPrintingPreview },
    { 41, "GetDuplexFeatureId", GetDuplexFeatureId },
    { 42, "UpdateAppName", UpdateAppName },
    { 43, "IsFeatureLocked", IsFeatureLocked },
    { 44, "FindTrayOption", FindTrayOption },
    { 45, "CheckCRC", CheckCRC },
    { 46, "SetCRC", SetCRC },
    { 47, "GetCRC", GetCRC },
    { 48, "GetLockedFeatures", GetLockedFeatures },
    { 49, "GetDefaultSize", GetDefaultSize },
    { 50, "GetRequiredSize", GetRequiredSize },
    { 51, "Release", Release },
};

const char* ZepDevModeSlotName(int nSlot)
{
    if (nSlot < 0 || nSlot >= kZepDevModeSlots || kSlots[nSlot].nSlot != nSlot)
        return NULL;
    return kSlots[nSlot].pszName;
}

int ZepDevModeSlotOf(const char* pszName)
{
    int i;
    for (i = 0; i < kZepDevModeSlots; ++i) {
        if (strcmp(kSlots[i].pszName, pszName) == 0)
            return kSlots[i].nSlot;
    }
    return -1;
}

intptr_t ZepCallDevModeSlot(void* pObject, int nSlot, ZepDevModeSlotContext* pContext, unsigned int nReleaseFlags)
{
    void** vtbl;
    if (ZepDevModeSlotName(nSlot) == NULL)
        return 0;
    vtbl = *(void***)pObject;
    return kSlots[nSlot].pfnCall(vtbl[nSlot], pObject, pContext, nReleaseFlags);
}
