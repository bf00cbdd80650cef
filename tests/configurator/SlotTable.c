/* The configurator's slot table, in the order the core module calls it. Each call
   passes `this` first and then the operation's arguments, as Microsoft's compiler calls
   a member function; a bool is one byte, long is 32 bits. */
#include "SlotTable.h"

#include <string.h>

/* Calls any slot of a configurator object's virtual table by number and supplies fixed sample
   arguments for it. Each slot has a small thunk that casts the raw function pointer to that slot's
   signature, passes the object first, and widens the result to intptr_t or returns 0 where the
   slot returns nothing. kSlots ties number, name and thunk together, and ZepCallConfiguratorSlot
   uses one number to pick both the thunk and the vtable entry, so the table order must match the
   vtable order. Output arguments point into the caller's ZepSlotContext, which is where a caller
   finds results beyond the return value. */
typedef unsigned char zbool;   /* bool: one byte */
/* Ids travel by value as a signed int; GetInstallableOptions also uses this as the element type of
   an output array, so its size affects memory layout as well as argument passing. */
typedef int cap_t;             /* CapabilityType: a 32-bit id */

/* These strings have static storage, so a pointer that a callee keeps stays valid after the call
   returns. kCap and kOther differ in content, which lets a callee that takes two names tell which
   argument is which. */
static const wchar_t kCap[] = L"Cap";
static const wchar_t kOther[] = L"Other";
static const wchar_t kValue[] = L"Val";
/* The single %d consumes one int from the variable arguments, so each call that passes this format
   must follow it with exactly one int-sized number. */
static const wchar_t kFormat[] = L"VALUE=%d";

/* One uniform signature lets kSlots hold every thunk, whatever the real slot looks like. fn is the
   raw vtable entry, o the object, c the scratch context and d the delete flags, which only the
   Destructor thunk forwards. */
typedef intptr_t (*ZepSlotThunk)(void* fn, void* o, ZepSlotContext* c, unsigned int d);

/* The parameter names fn, o, c and d are part of the macro's contract, because every thunk body
   refers to them directly. */
#define THUNK(name) static intptr_t name(void* fn, void* o, ZepSlotContext* c, unsigned int d)
/* Expands to two statements without a final semicolon, so it belongs inside a braced body and not
   under an unbraced if. The casts only silence unused-parameter warnings; a thunk may still use c
   afterwards. */
#define UNUSED (void)c; (void)d

/* () -> R */
#define THUNK0(name, R) THUNK(name) { UNUSED; return (intptr_t)((R (*)(void*))fn)(o); }

/* The R given here decides how the result is widened. With zbool only the low byte of the return
   register counts, so leftover upper bits cannot turn a false into a nonzero result. Declaring
   such a slot as int would let those bits through. */
THUNK0(IsInitialized, zbool)
THUNK0(GetDriverType, unsigned int)
THUNK0(GetBasePath, const wchar_t*)
THUNK0(GetOEMName, const wchar_t*)
THUNK0(GetColorProfileName, const wchar_t*)
THUNK0(GetADllPath, const wchar_t*)
THUNK0(GetLanguage, const wchar_t*)
THUNK0(GetPrinterName, const wchar_t*)
THUNK0(GetDriverName, const wchar_t*)
THUNK0(GetShortPrinterName, const wchar_t*)
THUNK0(GetCapSuffix, const wchar_t*)
THUNK(GetApplicationName)
{
    UNUSED;
    /* The length 64 is passed as a plain count beside the buffer, so c->text must have room for
       whatever the callee may write under that limit. The real return value is an unsigned int and
       is widened without a sign. */
    return (intptr_t)((unsigned int (*)(void*, wchar_t*, unsigned int, int))fn)(o, c->text, 64, 1);
}
THUNK(SetPrinterNameHandle)
{
    /* Slots 12 and 13 are two overloads that differ only in the argument type, a handle here and a
       string in the next thunk. Swapping their thunks would make the callee read a handle as text
       or the reverse. */
    UNUSED;
    ((void (*)(void*, void*))fn)(o, ZEP_SLOT_HANDLE);
    /* The slot returns nothing, so a constant 0 is reported; reading a result from the call would
       pick up whatever the register held. The other void slots do the same, and their 0 does not
       mean failure. */
    return 0;
}
THUNK(SetPrinterNameText)
{
    UNUSED;
    ((void (*)(void*, const wchar_t*))fn)(o, kOther);
    return 0;
}
THUNK(SetPrinterProcessor)
{
    UNUSED;
    ((void (*)(void*, const wchar_t*))fn)(o, kOther);
    return 0;
}
THUNK(SetConfigFlags)
{
    UNUSED;
    ((void (*)(void*, unsigned int))fn)(o, ZEP_SLOT_NUMBER);
    return 0;
}
/* From here on the parameterless queries mostly return one byte. The signed char of
   GetPcl6EmulationState and the short of GetMPManualState are signed, so a returned -1 arrives as
   intptr_t -1 and not as 255 or 65535. */
THUNK0(HasADll, zbool)
THUNK0(IsNetworkPrinter, zbool)
THUNK0(IsPrinterOffline, zbool)
THUNK0(IsFilePort, zbool)
THUNK0(IsLptPort, zbool)
THUNK0(IsUsbPort, zbool)
THUNK0(IsPrintProcessorSet, zbool)
THUNK0(IsDirectPrinting, zbool)
THUNK0(IsRawOnly, zbool)
THUNK0(IsPluginDriver, zbool)
THUNK0(HasJobEncryptionKey, zbool)
THUNK0(HasOptionalDADF, zbool)
THUNK0(IsAdminForcedEco, zbool)
THUNK0(IsDotNet35Installed, zbool)
THUNK0(IsWinXPSP3OrLater, zbool)
THUNK0(GetPcl6EmulationState, signed char)
THUNK(IsSecureReleaseMode)
{
    UNUSED;
    /* Both output areas lie in the same record, the second starting 64 elements after the first,
       so anything longer written through the first pointer would run into the second. The result
       is 16 bits wide, not a bool byte. */
    return (intptr_t)((unsigned short (*)(void*, void*, void*))fn)(o, c->record, c->record + 64);
}
THUNK0(GetMPManualState, short)
THUNK0(GetConfigFlags, unsigned int)
THUNK0(IsDataPrepared, zbool)
THUNK(GetCapability)
{
    UNUSED;
    return (intptr_t)((void* (*)(void*, const wchar_t*))fn)(o, kCap);
}
THUNK(GetItemIdByValue)
{
    /* The name and the number are inputs, and the answer goes to c->text. The number is passed as
       a long, which is 32 bits under the convention this table follows. */
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*, long))fn)(o, c->text, 64, kCap, ZEP_SLOT_NUMBER);
    return 0;
}
THUNK(FindItemById)
{
    UNUSED;
    /* The ellipsis in the cast keeps this a variadic call, with the number as the argument for the
       %d in kFormat. A callee that formats the string in the usual way with 5, for example, would
       get VALUE=5. */
    return (intptr_t)((void* (*)(void*, cap_t, const wchar_t*, ...))fn)(o, ZEP_SLOT_ID, kFormat, ZEP_SLOT_NUMBER);
}
THUNK(FindItem)
{
    UNUSED;
    /* Same variadic call as FindItemById, but the capability is given by name, so the first
       argument after the object is a pointer and not a 32-bit id. */
    return (intptr_t)((void* (*)(void*, const wchar_t*, const wchar_t*, ...))fn)(o, kCap, kFormat, ZEP_SLOT_NUMBER);
}
THUNK(IsRestrictedById)
{
    UNUSED;
    /* The eight restriction slots, 40 to 47, end with the address of c->constraint, so the byte
       result and the constraint pointer come back separately. The thunk does not reset the field;
       a caller that wants to see whether it was written must clear it beforehand. */
    return (intptr_t)((zbool (*)(void*, cap_t, cap_t, unsigned int, void**))fn)(o, ZEP_SLOT_ID, ZEP_SLOT_OTHER_ID,
                                                                              ZEP_SLOT_NUMBER, &c->constraint);
}
THUNK(IsRestrictedByIdStr)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t, cap_t, const wchar_t*, void**))fn)(o, ZEP_SLOT_ID, ZEP_SLOT_OTHER_ID,
                                                                                kValue, &c->constraint);
}
THUNK(IsRestricted)
{
    UNUSED;
    /* The overloads by name take the number as a long, while those by id take an unsigned int. The
       cast has to follow the overload in that slot. */
    return (intptr_t)((zbool (*)(void*, const wchar_t*, const wchar_t*, long, void**))fn)(o, kCap, kOther,
                                                                                        ZEP_SLOT_NUMBER,
                                                                                        &c->constraint);
}
THUNK(IsRestrictedStr)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*, const wchar_t*, const wchar_t*, void**))fn)(
        o, kCap, kOther, kValue, &c->constraint);
}
THUNK(IsItemRestrictedById)
{
    UNUSED;
    /* Each item is an id followed by its value. Both sides get the same number, so only the two
       ids show a callee which item is which. */
    return (intptr_t)((zbool (*)(void*, cap_t, unsigned int, cap_t, unsigned int, void**))fn)(
        o, ZEP_SLOT_ID, ZEP_SLOT_NUMBER, ZEP_SLOT_OTHER_ID, ZEP_SLOT_NUMBER, &c->constraint);
}
THUNK(IsItemRestrictedByIdStr)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t, const wchar_t*, cap_t, const wchar_t*, void**))fn)(
        o, ZEP_SLOT_ID, kValue, ZEP_SLOT_OTHER_ID, kValue, &c->constraint);
}
THUNK(IsItemRestricted)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*, long, const wchar_t*, long, void**))fn)(
        o, kCap, ZEP_SLOT_NUMBER, kOther, ZEP_SLOT_NUMBER, &c->constraint);
}
THUNK(IsItemRestrictedStr)
{
    UNUSED;
    /* Four string pointers in a row have the same type, so the compiler cannot catch a wrong
       order; it must stay name, value, name, value. */
    return (intptr_t)((zbool (*)(void*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, void**))fn)(
        o, kCap, kValue, kOther, kValue, &c->constraint);
}
THUNK(HasConstraintsOnById)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t, cap_t))fn)(o, ZEP_SLOT_ID, ZEP_SLOT_OTHER_ID);
}
THUNK(HasConstraintsOn)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*, const wchar_t*))fn)(o, kCap, kOther);
}
THUNK(ItemHasConstraintsOnById)
{
    UNUSED;
    /* The constraint queries of slots 48 to 53 have no output pointer, unlike the restriction
       queries, and their whole answer is the returned byte. Here a value is given only for the
       first capability. */
    return (intptr_t)((zbool (*)(void*, cap_t, unsigned int, cap_t))fn)(o, ZEP_SLOT_ID, ZEP_SLOT_NUMBER,
                                                                       ZEP_SLOT_OTHER_ID);
}
THUNK(ItemHasConstraintsOnByIdStr)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t, const wchar_t*, cap_t))fn)(o, ZEP_SLOT_ID, kValue, ZEP_SLOT_OTHER_ID);
}
THUNK(ItemHasConstraintsOn)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*, long, const wchar_t*))fn)(o, kCap, ZEP_SLOT_NUMBER, kOther);
}
THUNK(ItemHasConstraintsOnStr)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*, const wchar_t*, const wchar_t*))fn)(o, kCap, kValue, kOther);
}
THUNK(GetEnabledCapability)
{
    UNUSED;
    return (intptr_t)((void* (*)(void*, cap_t))fn)(o, ZEP_SLOT_ID);
}
THUNK(GetItemValue)
{
    UNUSED;
    /* The NULL takes the place of an object pointer argument, so the call exercises the slot
       without one. The value found goes to c->value, which is 16 bits wide, and the return byte is
       separate from it. */
    return (intptr_t)((zbool (*)(void*, void*, const wchar_t*, unsigned short*))fn)(o, NULL, kValue, &c->value);
}
THUNK(GetItemValueById)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, void*, cap_t, unsigned short*))fn)(o, NULL, ZEP_SLOT_ID, &c->value);
}
THUNK(GetOptionIndex)
{
    UNUSED;
    /* The number is converted to unsigned short by the cast signature, so only its low 16 bits
       reach the callee; 65537 would arrive as 1. */
    return (intptr_t)((int (*)(void*, cap_t, unsigned short))fn)(o, ZEP_SLOT_ID, ZEP_SLOT_NUMBER);
}
THUNK(GetValueOfOption)
{
    UNUSED;
    /* Asks for the option at index 0 and receives its value through c->value, the same field that
       GetItemValue and GetItemValueById use. A later call with the same context can therefore
       overwrite an earlier answer. */
    return (intptr_t)((zbool (*)(void*, cap_t, int, unsigned short*))fn)(o, ZEP_SLOT_ID, 0, &c->value);
}
THUNK(SetCapabilityLock)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t, zbool))fn)(o, ZEP_SLOT_ID, 1);
}
THUNK(GetTranslation)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*, const wchar_t*))fn)(o, c->text, 64, kCap, kValue);
    return 0;
}
THUNK0(IsRightToLeft, zbool)
THUNK0(GetAutoConfiguration, zbool)
THUNK(IsEcoOption)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, cap_t))fn)(o, ZEP_SLOT_ID);
}
THUNK(GetCustomPaperSize)
{
    UNUSED;
    /* The record is handed over as an untyped pointer without a size, so it must be large enough
       for the structure the callee fills in. Several later slots share this same memory, so copy a
       result out before the next call. */
    return (intptr_t)((zbool (*)(void*, void*))fn)(o, c->record);
}
THUNK(GetPaperInfo)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, unsigned int, void*))fn)(o, ZEP_SLOT_NUMBER, c->record);
}
THUNK(GetCustomPaperInfo)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, unsigned int, void*))fn)(o, 28672, c->record);
}
THUNK(GetWatermarkText)
{
    UNUSED;
    /* The address of c->cch[0] is passed without setting it first, so the callee sees whatever
       count the caller left there. Set it before the call if it is to act as a capacity. */
    return (intptr_t)((zbool (*)(void*, const wchar_t*, wchar_t*, unsigned int*))fn)(o, kValue, c->text, &c->cch[0]);
}
THUNK(IsWatermarkPlaceholder)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, const wchar_t*))fn)(o, kValue);
}
THUNK(GetWatermarkInfo)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, int, void*))fn)(o, 0, c->record);
}
THUNK(GetMailBoxes)
{
    UNUSED;
    /* sizeof gives the size of the whole record in bytes and works only while record is an array
       member. If it became a pointer, this would shrink to the size of the pointer. */
    return (intptr_t)((unsigned int (*)(void*, void*, unsigned int))fn)(o, c->record, sizeof c->record);
}
THUNK(GetEcoSettings)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, void*))fn)(o, c->record);
}
THUNK(GetEcoFactors)
{
    UNUSED;
    /* The record is reinterpreted as an array of unsigned int with no length passed, so its size
       and alignment must suit the values the callee writes. */
    return (intptr_t)((zbool (*)(void*, unsigned int*))fn)(o, (unsigned int*)c->record);
}
THUNK(GetFeatureNode)
{
    UNUSED;
    /* The address of c->node comes right after the object, where Microsoft's convention places the
       hidden result address of a member function that returns a class by value. The call itself
       yields a void**, so read the node from c->node rather than treating the return value as the
       node. */
    return (intptr_t)((void** (*)(void*, void**, const wchar_t*))fn)(o, &c->node, kValue);
}
THUNK(GetFeatureMessage)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, int, const wchar_t*, const wchar_t*))fn)(o, c->text, 64, kValue, kOther);
    return 0;
}
/* AddRef reports one byte and Release reports nothing, so neither result can be used as a
   reference count. */
THUNK0(AddRef, zbool)
THUNK(Release)
{
    UNUSED;
    ((void (*)(void*))fn)(o);
    return 0;
}
THUNK(GetPageNode)
{
    UNUSED;
    return (intptr_t)((void** (*)(void*, void**, const wchar_t*))fn)(o, &c->node, kValue);
}
THUNK(GetPageOfFeature)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*))fn)(o, c->text, 64, kValue);
    return 0;
}
THUNK(GetPagePath)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*))fn)(o, c->text, 64, kValue);
    return 0;
}
THUNK(GetInstallableOptions)
{
    UNUSED;
    /* The last argument is a count of ids, not bytes: 16 entries of 4 bytes need 64 bytes of the
       record. */
    return (intptr_t)((unsigned int (*)(void*, cap_t*, unsigned int))fn)(o, (cap_t*)c->record, 16);
}
THUNK(GetInstallableOptionKeywords)
{
    /* Two positions, 0 and 1, match the count of 2 passed below. Static storage keeps the array
       valid after the thunk returns; a changed length needs the count changed too. */
    static const unsigned short kPositions[2] = { 0, 1 };
    UNUSED;
    return (intptr_t)((unsigned int (*)(void*, const unsigned short*, unsigned int, char*))fn)(o, kPositions, 2,
                                                                                             (char*)c->record);
}
THUNK(ExportCapabilities)
{
    UNUSED;
    ((void (*)(void*, const wchar_t*))fn)(o, kValue);
    return 0;
}
THUNK(GetCapabilityTypes)
{
    UNUSED;
    /* Both pointers are NULL, so this call supplies no destination, and the int result is all the
       thunk can hand back. */
    return (intptr_t)((int (*)(void*, void*, const void*))fn)(o, NULL, NULL);
}
THUNK(GetItemValues)
{
    UNUSED;
    return (intptr_t)((int (*)(void*, void*, const wchar_t*))fn)(o, NULL, kCap);
}
THUNK(GetItemIdsOfValues)
{
    UNUSED;
    /* Slots 85 to 89 receive the address of c->list and return an int separately. Using one
       context for several of them reuses the same pointer field, so deal with one list before
       asking for the next. */
    return (intptr_t)((int (*)(void*, void**, const wchar_t*, const void*))fn)(o, &c->list, kCap, NULL);
}
THUNK(GetPopupButtons)
{
    UNUSED;
    return (intptr_t)((int (*)(void*, void**, const wchar_t*, zbool))fn)(o, &c->list, kValue, 1);
}
THUNK(GetPrinterSettingsPages)
{
    UNUSED;
    return (intptr_t)((int (*)(void*, void**))fn)(o, &c->list);
}
THUNK(GetDocumentPropertiesPages)
{
    UNUSED;
    return (intptr_t)((int (*)(void*, void**))fn)(o, &c->list);
}
THUNK(GetAdvancedPropertiesPages)
{
    UNUSED;
    return (intptr_t)((int (*)(void*, void**))fn)(o, &c->list);
}
THUNK(ReleaseObject)
{
    UNUSED;
    ((void (*)(void*, void**))fn)(o, &c->list);
    return 0;
}
THUNK(ShowHelpTopic)
{
    UNUSED;
    return (intptr_t)((void* (*)(void*, void*, const wchar_t*, unsigned int, unsigned int))fn)(o, NULL, kValue, 1, 2);
}
THUNK(ApplyAutoConfig)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, void*))fn)(o, NULL);
}
THUNK(CaptureAutoConfig)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, void*))fn)(o, NULL);
}
THUNK(LockAutoConfigData)
{
    UNUSED;
    ((void (*)(void*, zbool))fn)(o, 1);
    return 0;
}
THUNK(GetLumatikFolder)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int, unsigned short))fn)(o, c->text, 64, 1);
    return 0;
}
THUNK(GetCommonAppDataFolder)
{
    UNUSED;
    ((void (*)(void*, wchar_t*, unsigned int))fn)(o, c->text, 64);
    return 0;
}
THUNK(GetStatoraInfo)
{
    UNUSED;
    /* Each text buffer is paired with its own count, text with cch[0] and text2 with cch[1]. The
       counts go by address with the caller's values in them, and the flag is a single byte. */
    return (intptr_t)((zbool (*)(void*, wchar_t*, unsigned int*, wchar_t*, unsigned int*, zbool*))fn)(
        o, c->text, &c->cch[0], c->text2, &c->cch[1], &c->flag);
}
THUNK(GetPrintAlertInfo)
{
    UNUSED;
    /* Extends the buffer and count pairing to a third pair, text3 with cch[2]. The three arguments
       after them are an input byte, an output byte by address and another input byte, so the
       middle one must stay a pointer. */
    return (intptr_t)((zbool (*)(void*, wchar_t*, unsigned int*, wchar_t*, unsigned int*, wchar_t*, unsigned int*,
                                 zbool, zbool*, zbool))fn)(o, c->text, &c->cch[0], c->text2, &c->cch[1], c->text3,
                                                           &c->cch[2], 1, &c->flag, 1);
}
THUNK(GetLumatik3Info)
{
    UNUSED;
    ((void (*)(void*, zbool, unsigned int*, zbool, unsigned int*))fn)(o, 1, &c->support[0], 1, &c->support[1]);
    return 0;
}
THUNK0(LaunchStatora, zbool)
THUNK(LaunchPrintAlert)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, zbool))fn)(o, 1);
}
THUNK(LaunchAM)
{
    UNUSED;
    /* The handle is passed as a plain pointer-sized value; it is the same constant that
       SetPrinterNameHandle uses. */
    return (intptr_t)((zbool (*)(void*, void*))fn)(o, ZEP_SLOT_HANDLE);
}
THUNK(LaunchEcoInvoker)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, void*, int))fn)(o, NULL, ZEP_SLOT_NUMBER);
}
THUNK(LaunchLumatik3)
{
    UNUSED;
    return (intptr_t)((zbool (*)(void*, zbool))fn)(o, 1);
}
THUNK0(GetImageOptionId, int)
THUNK(Destructor)
{
    (void)c;
    /* Under Microsoft's convention this vtable entry is a deleting destructor whose flags say
       whether to free memory as well: 0 only destroys the object, while bit 0 set, as in 1, also
       frees it. The returned pointer must not be dereferenced afterwards. */
    return (intptr_t)((void* (*)(void*, unsigned int))fn)(o, d);
}

/* Each row's number must equal its position, because lookups index the array directly. The rows
   run from 0 to 106, so kZepConfiguratorSlots has to be 107: a smaller value does not compile, and
   a larger one adds zeroed rows with a NULL name that the strcmp in ZepConfiguratorSlotOf cannot
   take. */
static const struct
{
    int nSlot;
    const char* pszName;
    ZepSlotThunk pfnCall;
} kSlots[kZepConfiguratorSlots] = {
    { 0, "IsInitialized", IsInitialized },
    { 1, "GetDriverType", GetDriverType },
    { 2, "GetBasePath", GetBasePath },
    { 3, "GetOEMName", GetOEMName },
    { 4, "GetColorProfileName", GetColorProfileName },
    { 5, "GetADllPath", GetADllPath },
    { 6, "GetLanguage", GetLanguage },
    { 7, "GetPrinterName", GetPrinterName },
    { 8, "GetDriverName", GetDriverName },
    { 9, "GetShortPrinterName", GetShortPrinterName },
    { 10, "GetCapSuffix", GetCapSuffix },
    { 11, "GetApplicationName", GetApplicationName },
    { 12, "SetPrinterName(HANDLE)", SetPrinterNameHandle },
    { 13, "SetPrinterName(const wchar_t*)", SetPrinterNameText },
    { 14, "SetPrinterProcessor", SetPrinterProcessor },
    { 15, "SetConfigFlags", SetConfigFlags },
    { 16, "HasADll", HasADll },
    { 17, "IsNetworkPrinter", IsNetworkPrinter },
    { 18, "IsPrinterOffline", IsPrinterOffline },
    { 19, "IsFilePort", IsFilePort },
    { 20, "IsLptPort", IsLptPort },
    { 21, "IsUsbPort", IsUsbPort },
    { 22, "IsPrintProcessorSet", IsPrintProcessorSet },
    { 23, "IsDirectPrinting", IsDirectPrinting },
    { 24, "IsRawOnly", IsRawOnly },
    { 25, "IsPluginDriver", IsPluginDriver },
    { 26, "HasJobEncryptionKey", HasJobEncryptionKey },
    { 27, "HasOptionalDADF", HasOptionalDADF },
    { 28, "IsAdminForcedEco", IsAdminForcedEco },
    { 29, "IsDotNet35Installed", IsDotNet35Installed },
    { 30, "IsWinXPSP3OrLater", IsWinXPSP3OrLater },
    { 31, "GetPcl6EmulationState", GetPcl6EmulationState },
    { 32, "IsSecureReleaseMode", IsSecureReleaseMode },
    { 33, "GetMPManualState", GetMPManualState },
    { 34, "GetConfigFlags", GetConfigFlags },
    { 35, "IsDataPrepared", IsDataPrepared },
    { 36, "GetCapability", GetCapability },
    { 37, "GetItemIdByValue", GetItemIdByValue },
    { 38, "FindItemById", FindItemById },
    { 39, "FindItem", FindItem },
    { 40, "IsRestrictedById", IsRestrictedById },
    { 41, "IsRestrictedByIdStr", IsRestrictedByIdStr },
    { 42, "IsRestricted", IsRestricted },
    { 43, "IsRestrictedStr", IsRestrictedStr },
    { 44, "IsItemRestrictedById", IsItemRestrictedById },
    { 45, "IsItemRestrictedByIdStr", IsItemRestrictedByIdStr },
    { 46, "IsItemRestricted", IsItemRestricted },
    { 47, "IsItemRestrictedStr", IsItemRestrictedStr },
    { 48, "HasConstraintsOnById", HasConstraintsOnById },
    { 49, "HasConstraintsOn", HasConstraintsOn },
    { 50, "ItemHasConstraintsOnById", ItemHasConstraintsOnById },
    { 51, "ItemHasConstraintsOnByIdStr", ItemHasConstraintsOnByIdStr },
    { 52, "ItemHasConstraintsOn", ItemHasConstraintsOn },
    { 53, "ItemHasConstraintsOnStr", ItemHasConstraintsOnStr },
    { 54, "GetEnabledCapability", GetEnabledCapability },
    { 55, "GetItemValue", GetItemValue },
    { 56, "GetItemValueById", GetItemValueById },
    { 57, "GetOptionIndex", GetOptionIndex },
    { 58, "GetValueOfOption", GetValueOfOption },
    { 59, "SetCapabilityLock", SetCapabilityLock },
    { 60, "GetTranslation", GetTranslation },
    { 61, "IsRightToLeft", IsRightToLeft },
    { 62, "GetAutoConfiguration", GetAutoConfiguration },
    { 63, "IsEcoOption", IsEcoOption },
    { 64, "GetCustomPaperSize", GetCustomPaperSize },
    { 65, "GetPaperInfo", GetPaperInfo },
    { 66, "GetCustomPaperInfo", GetCustomPaperInfo },
    { 67, "GetWatermarkText", GetWatermarkText },
    { 68, "IsWatermarkPlaceholder", IsWatermarkPlaceholder },
    { 69, "GetWatermarkInfo", GetWatermarkInfo },
    { 70, "GetMailBoxes", GetMailBoxes },
    { 71, "GetEcoSettings", GetEcoSettings },
    { 72, "GetEcoFactors", GetEcoFactors },
    { 73, "GetFeatureNode", GetFeatureNode },
    { 74, "GetFeatureMessage", GetFeatureMessage },
    { 75, "AddRef", AddRef },
    { 76, "Release", Release },
    { 77, "GetPageNode", GetPageNode },
    { 78, "GetPageOfFeature", GetPageOfFeature },
    { 79, "GetPagePath", GetPagePath },
    { 80, "GetInstallableOptions", GetInstallableOptions },
    { 81, "GetInstallableOptionKeywords", GetInstallableOptionKeywords },
    { 82, "ExportCapabilities", ExportCapabilities },
    { 83, "GetCapabilityTypes", GetCapabilityTypes },
    { 84, "GetItemValues", GetItemValues },
    { 85, "GetItemIdsOfValues", GetItemIdsOfValues },
    { 86, "GetPopupButtons", GetPopupButtons },
    { 87, "GetPrinterSettingsPages", GetPrinterSettingsPages },
    { 88, "GetDocumentPropertiesPages", GetDocumentPropertiesPages },
    { 89, "GetAdvancedPropertiesPages", GetAdvancedPropertiesPages },
    { 90, "ReleaseObject", ReleaseObject },
    { 91, "ShowHelpTopic", ShowHelpTopic },
    { 92, "ApplyAutoConfig", ApplyAutoConfig },
    { 93, "CaptureAutoConfig", CaptureAutoConfig },
    { 94, "LockAutoConfigData", LockAutoConfigData },
    { 95, "GetLumatikFolder", GetLumatikFolder },
    { 96, "GetCommonAppDataFolder", GetCommonAppDataFolder },
    { 97, "GetStatoraInfo", GetStatoraInfo },
    { 98, "GetPrintAlertInfo", GetPrintAlertInfo },
    { 99, "GetLumatik3Info", GetLumatik3Info },
    { 100, "LaunchStatora", LaunchStatora },
    { 101, "LaunchPrintAlert", LaunchPrintAlert },
    { 102, "LaunchAM", LaunchAM },
    { 103, "LaunchEcoInvoker", LaunchEcoInvoker },
    { 104, "LaunchLumatik3", LaunchLumatik3 },
    { 105, "GetImageOptionId", GetImageOptionId },
    { 106, "~IConfigurator", Destructor },
};

/* Returns the table's own string, which the caller must not free, or NULL for a number that has no
   valid row. ZepCallConfiguratorSlot uses it as its validity check. */
const char* ZepConfiguratorSlotName(int nSlot)
{
    /* The range tests come first so that the table is never read out of bounds. The last test
       rejects a row whose stored number disagrees with its position, such as a misplaced or
       zero-filled one. */
    if (nSlot < 0 || nSlot >= kZepConfiguratorSlots || kSlots[nSlot].nSlot != nSlot)
        return NULL;
    return kSlots[nSlot].pszName;
}

/* Scans from the start and returns -1 when nothing matches. Names must match exactly, including
   case and any overload suffix: "SetPrinterName(HANDLE)" gives 12, while plain "SetPrinterName"
   gives -1. pszName must not be NULL, since strcmp reads it. */
int ZepConfiguratorSlotOf(const char* pszName)
{
    int i;
    for (i = 0; i < kZepConfiguratorSlots; ++i) {
        if (strcmp(kSlots[i].pszName, pszName) == 0)
            return kSlots[i].nSlot;
    }
    return -1;
}

/* pObject must point to a live object whose first pointer is its vtable, and pContext must be
   valid for slots that write results. nDeleteFlags matters only for slot 106. For slot 13, for
   example, vtbl[13] is called through SetPrinterNameText. */
intptr_t ZepCallConfiguratorSlot(void* pObject, int nSlot, ZepSlotContext* pContext, unsigned int nDeleteFlags)
{
    void** vtbl;
    /* The slot is checked before the object is touched, so an invalid number returns 0 without
       reading pObject. That 0 looks the same as a false result or a void slot, so a caller who
       must tell them apart should check the number first. */
    if (ZepConfiguratorSlotName(nSlot) == NULL)
        return 0;
    vtbl = *(void***)pObject;
    return kSlots[nSlot].pfnCall(vtbl[nSlot], pObject, pContext, nDeleteFlags);
}
