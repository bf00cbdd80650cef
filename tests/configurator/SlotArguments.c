/* The configurator's table called with arguments that only the contract's widths
   carry through, and its answers read at the contract's widths (see SlotArguments.h).
   `this` comes first, as Microsoft's compiler passes it; an integer argument travels in
   a 64-bit register or stack slot whose bits above the argument's width hold other
   bits, which an operation of the right width never reads. */
#include "SlotArguments.h"

#include "HighMemory.h"

#include <string.h>
#include <windows.h>

/* Calls the 107 virtual functions of a configurator object straight through its virtual table,
   with fixed inputs chosen so that a wrong argument or return width changes the result.
   ZepCallArgSlot checks the slot number, loads the code pointer from the object's table and gives
   it to that slot's thunk, which casts it to a C signature, supplies inputs from the context and
   widens the answer to 64 bits. The constant table kSlots ties each slot number to its name,
   answer width and thunk. A caller first obtains a context from ZepNewArgContext and at the end
   hands it to ZepFreeArgContext. */
typedef unsigned char zbool; /* bool: one byte */

/* An argument of that many bits with other bits above it. */
#define W8(v) ((uint64_t)0xA5A5A5A5A5A5A500ull | (uint8_t)(v))
/* Keeps the low 16 bits of v under 48 filler bits: W16(0xBEEF) is 0xA5A5A5A5A5A5BEEF, so an
   operation that reads 32 bits sees 0xA5A5BEEF. The inner cast keeps higher bits of v from being
   OR-ed into the filler. */
#define W16(v) ((uint64_t)0xA5A5A5A5A5A50000ull | (uint16_t)(v))
/* W32(0x9ABCDEF1) is 0xA5A5A5A59ABCDEF1. The cast to uint32_t also stops a negative int from being
   sign-extended first, which would turn the filler above it into all ones. */
#define W32(v) ((uint64_t)0xA5A5A5A500000000ull | (uint32_t)(v))

/* Common shape of the thunks: fn is the code address taken from the virtual table, o the object
   passed on as `this`, c the source of texts and buffers. The result is the answer widened to 64
   bits, or 0 for an operation that returns nothing. */
typedef int64_t (*ZepArgThunk)(void* fn, void* o, ZepArgContext* c);

/* One row of kSlots. It binds a virtual table position to the signature used to call it, so a
   change in the interface's order or in a signature has to be followed both here and in the thunk. */
typedef struct ZepArgSlot
{
    /* Repeats the row's own index in kSlots. ZepArgSlotName compares the two, so a row that is
       missing or out of place is reported as having no name instead of calling the wrong function. */
    int nSlot;
    /* Compared by the test with the name the called operation records, so it must match that
       spelling exactly. The two SetPrinterName overloads carry their parameter type to stay
       distinct. */
    const char* pszName;
    /* Must agree with the return type in the thunk's cast: the test derives the expected 64-bit
       value from this field, while the actual widening is done by the cast. */
    ZepAnswerKind answer;
    /* Receives the code pointer as an argument and does not look it up itself, so the slot number
       is applied in one place, ZepCallArgSlot. */
    ZepArgThunk pfnCall;
} ZepArgSlot;

/* Gives each thunk the exact signature of ZepArgThunk, so the table can hold it without a cast.
   The functions are file-local, which lets them bear the plain operation names. */
#define SLOT(name) static int64_t name(void* fn, void* o, ZepArgContext* c)

/* The cast to a one-byte return type matters: a bool comes back in the low byte of the return
   register and the bits above it are undefined. Reading it as zbool and then widening gives
   exactly 1 for true. */
SLOT(IsInitialized)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

/* An unsigned 32-bit answer is zero-extended: 0xC3D2E1F5 becomes 3285377525. With int in the cast
   the same bits would widen to a negative number. */
SLOT(GetDriverType)
{
    return (int64_t)((unsigned int (*)(void*))fn)(o);
}

/* The answer is taken as a full 64-bit pointer. Declared as a 32-bit type, 0x00007C7C34567890
   would come back as 0x34567890. */
SLOT(GetBasePath)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetOEMName)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetColorProfileName)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetADllPath)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetLanguage)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetPrinterName)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetDriverName)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetShortPrinterName)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

SLOT(GetCapSuffix)
{
    return (int64_t)((void* (*)(void*))fn)(o);
}

/* Integer parameters are declared uint64_t in the cast although the operation takes 32 bits;
   otherwise the compiler would narrow the values and drop the filler. The capacity travels as
   0xA5A5A5A500011000, and a reader of only 16 bits would get 0x1000. */
SLOT(GetApplicationName)
{
    return (int64_t)((unsigned int (*)(void*, void*, uint64_t, uint64_t))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), W32(ZEP_ARG_U32));
}

/* Slot 12, the overload that takes a handle. C has no overloading, so the two setters need
   separate thunk names. The handle value lies above 32 bits, so a truncated copy compares unequal. */
SLOT(SetPrinterNameHandle)
{
    ((void (*)(void*, void*))fn)(o, (void*)(ZEP_ARG_HANDLE));
    return 0;
}

/* Slot 13, the overload that takes a text. It gets a pointer into the context, whereas slot 12
   gets a made-up handle, so a mix-up of the two slots shows in the argument as well as in the
   name. */
SLOT(SetPrinterNameText)
{
    ((void (*)(void*, void*))fn)(o, (void*)(c->other));
    return 0;
}

SLOT(SetPrinterProcessor)
{
    ((void (*)(void*, void*))fn)(o, (void*)(c->other));
    return 0;
}

/* Operations without a result still need a thunk that returns int64_t; the 0 is supplied here and
   is what the test expects for kZepAnswerNone. */
SLOT(SetConfigFlags)
{
    ((void (*)(void*, uint64_t))fn)(o, W32(ZEP_ARG_U32));
    return 0;
}

SLOT(HasADll)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsNetworkPrinter)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsPrinterOffline)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsFilePort)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsLptPort)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsUsbPort)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsPrintProcessorSet)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsDirectPrinting)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsRawOnly)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsPluginDriver)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(HasJobEncryptionKey)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(HasOptionalDADF)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsAdminForcedEco)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsDotNet35Installed)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsWinXPSP3OrLater)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

/* The explicit signed char makes the widening sign-extend: the byte 0x9A becomes -102. Plain char
   would leave the sign to compiler settings. */
SLOT(GetPcl6EmulationState)
{
    return (int64_t)((signed char (*)(void*))fn)(o);
}

/* The 16-bit answer is unsigned, so 0xBEEF widens to 48879; through a signed short it would be
   -16657. The two list parameters receive raw buffers of the context, so they serve as addresses
   and not as real lists. */
SLOT(IsSecureReleaseMode)
{
    return (int64_t)((unsigned short (*)(void*, void*, void*))fn)(o, (void*)(c->record), (void*)(c->record2));
}

/* Signed counterpart of the previous width: 0x8765 widens to -30875. */
SLOT(GetMPManualState)
{
    return (int64_t)((short (*)(void*))fn)(o);
}

SLOT(GetConfigFlags)
{
    return (int64_t)((unsigned int (*)(void*))fn)(o);
}

SLOT(IsDataPrepared)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(GetCapability)
{
    return (int64_t)((void* (*)(void*, void*))fn)(o, (void*)(c->cap));
}

/* `this` counts as the first argument, so the value is the fifth. In the Windows x64 convention
   the first four travel in registers and the fifth in an 8-byte stack slot, so this call also
   checks the filler on the stack. */
SLOT(GetItemIdByValue)
{
    ((void (*)(void*, void*, uint64_t, void*, uint64_t))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), (void*)(c->cap), W32(ZEP_ARG_I32));
    return 0;
}

/* The prototype keeps the ellipsis so that the call follows the rules for variadic functions. The
   one variable argument is a filled 64-bit value, and the operation must fetch it as a 32-bit int
   to get 0x9ABCDEF1. */
SLOT(FindItemById)
{
    return (int64_t)((void* (*)(void*, uint64_t, void*, ...))fn)(o, W32(ZEP_ARG_ID), (void*)(c->format), W32(ZEP_ARG_I32));
}

SLOT(FindItem)
{
    return (int64_t)((void* (*)(void*, void*, void*, ...))fn)(o, (void*)(c->cap), (void*)(c->format), W32(ZEP_ARG_I32));
}

/* The two ids differ, so swapped arguments are noticed. The address for the constraint is the
   fifth argument and goes on the stack. */
SLOT(IsRestrictedById)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t, uint64_t, void*))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_OTHER_ID), W32(ZEP_ARG_U32), (void*)(&c->constraint));
}

SLOT(IsRestrictedByIdStr)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t, void*, void*))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_OTHER_ID), (void*)(c->value), (void*)(&c->constraint));
}

SLOT(IsRestricted)
{
    return (int64_t)((zbool (*)(void*, void*, void*, uint64_t, void*))fn)(o, (void*)(c->cap), (void*)(c->other), W32(ZEP_ARG_I32), (void*)(&c->constraint));
}

SLOT(IsRestrictedStr)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*, void*))fn)(o, (void*)(c->cap), (void*)(c->other), (void*)(c->value), (void*)(&c->constraint));
}

/* Six arguments with `this`: the second value and the constraint address go on the stack. The
   values ZEP_ARG_U32 and ZEP_ARG_U32B are distinct so that an exchange of item value and other
   value cannot pass. */
SLOT(IsItemRestrictedById)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t, uint64_t, uint64_t, void*))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_U32), W32(ZEP_ARG_OTHER_ID), W32(ZEP_ARG_U32B), (void*)(&c->constraint));
}

/* Text form of the previous call: value and value2 are separate buffers, so their addresses tell
   the two item texts apart. */
SLOT(IsItemRestrictedByIdStr)
{
    return (int64_t)((zbool (*)(void*, uint64_t, void*, uint64_t, void*, void*))fn)(o, W32(ZEP_ARG_ID), (void*)(c->value), W32(ZEP_ARG_OTHER_ID), (void*)(c->value2), (void*)(&c->constraint));
}

SLOT(IsItemRestricted)
{
    return (int64_t)((zbool (*)(void*, void*, uint64_t, void*, uint64_t, void*))fn)(o, (void*)(c->cap), W32(ZEP_ARG_I32), (void*)(c->other), W32(ZEP_ARG_I32B), (void*)(&c->constraint));
}

SLOT(IsItemRestrictedStr)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*, void*, void*))fn)(o, (void*)(c->cap), (void*)(c->value), (void*)(c->other), (void*)(c->value2), (void*)(&c->constraint));
}

SLOT(HasConstraintsOnById)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_OTHER_ID));
}

SLOT(HasConstraintsOn)
{
    return (int64_t)((zbool (*)(void*, void*, void*))fn)(o, (void*)(c->cap), (void*)(c->other));
}

SLOT(ItemHasConstraintsOnById)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t, uint64_t))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_U32), W32(ZEP_ARG_OTHER_ID));
}

SLOT(ItemHasConstraintsOnByIdStr)
{
    return (int64_t)((zbool (*)(void*, uint64_t, void*, uint64_t))fn)(o, W32(ZEP_ARG_ID), (void*)(c->value), W32(ZEP_ARG_OTHER_ID));
}

SLOT(ItemHasConstraintsOn)
{
    return (int64_t)((zbool (*)(void*, void*, uint64_t, void*))fn)(o, (void*)(c->cap), W32(ZEP_ARG_I32), (void*)(c->other));
}

SLOT(ItemHasConstraintsOnStr)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*))fn)(o, (void*)(c->cap), (void*)(c->value), (void*)(c->other));
}

SLOT(GetEnabledCapability)
{
    return (int64_t)((void* (*)(void*, uint64_t))fn)(o, W32(ZEP_ARG_ID));
}

/* The capability argument is a made-up address that must be handed on without being read, while
   the output goes to the real value16 field in the context. */
SLOT(GetItemValue)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*))fn)(o, (void*)(ZEP_ARG_FAKE), (void*)(c->value), (void*)(&c->value16));
}

SLOT(GetItemValueById)
{
    return (int64_t)((zbool (*)(void*, void*, uint64_t, void*))fn)(o, (void*)(ZEP_ARG_FAKE), W32(ZEP_ARG_ID), (void*)(&c->value16));
}

/* The only thunk here that combines a 32-bit and a 16-bit integer: the value is sent as
   0xA5A5A5A5A5A5BEEF. The answer is signed, so 0x9ABCDEF1 widens to -1698898191. */
SLOT(GetOptionIndex)
{
    return (int64_t)((int (*)(void*, uint64_t, uint64_t))fn)(o, W32(ZEP_ARG_ID), W16(ZEP_ARG_U16));
}

SLOT(GetValueOfOption)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t, void*))fn)(o, W32(ZEP_ARG_ID), W32(ZEP_ARG_I32), (void*)(&c->value16));
}

/* The flag is sent as 0xA5A5A5A5A5A5A501: its low byte is 1, and the seven bytes above are filler. */
SLOT(SetCapabilityLock)
{
    return (int64_t)((zbool (*)(void*, uint64_t, uint64_t))fn)(o, W32(ZEP_ARG_ID), W8(1));
}

SLOT(GetTranslation)
{
    ((void (*)(void*, void*, uint64_t, void*, void*))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), (void*)(c->cap), (void*)(c->value));
    return 0;
}

SLOT(IsRightToLeft)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(GetAutoConfiguration)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(IsEcoOption)
{
    return (int64_t)((zbool (*)(void*, uint64_t))fn)(o, W32(ZEP_ARG_ID));
}

SLOT(GetCustomPaperSize)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(c->record));
}

SLOT(GetPaperInfo)
{
    return (int64_t)((zbool (*)(void*, uint64_t, void*))fn)(o, W32(ZEP_ARG_U32), (void*)(c->record));
}

SLOT(GetCustomPaperInfo)
{
    return (int64_t)((zbool (*)(void*, uint64_t, void*))fn)(o, W32(ZEP_ARG_U32), (void*)(c->record));
}

SLOT(GetWatermarkText)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*))fn)(o, (void*)(c->value), (void*)(c->text), (void*)(&c->cch[0]));
}

SLOT(IsWatermarkPlaceholder)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(c->value));
}

SLOT(GetWatermarkInfo)
{
    return (int64_t)((zbool (*)(void*, uint64_t, void*))fn)(o, W32(ZEP_ARG_I32), (void*)(c->record));
}

/* The size counts bytes, 0x44000, and matches the whole record buffer. Cut to 16 bits it would be
   0x4000. */
SLOT(GetMailBoxes)
{
    return (int64_t)((unsigned int (*)(void*, void*, uint64_t))fn)(o, (void*)(c->record), W32(ZEP_ARG_RECORD));
}

SLOT(GetEcoSettings)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(c->record));
}

SLOT(GetEcoFactors)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(c->support));
}

SLOT(GetFeatureNode)
{
    return (int64_t)((void* (*)(void*, void*, void*))fn)(o, (void*)(&c->node), (void*)(c->value));
}

SLOT(GetFeatureMessage)
{
    ((void (*)(void*, void*, uint64_t, void*, void*))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), (void*)(c->cap), (void*)(c->value));
    return 0;
}

SLOT(AddRef)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(Release)
{
    ((void (*)(void*))fn)(o);
    return 0;
}

SLOT(GetPageNode)
{
    return (int64_t)((void* (*)(void*, void*, void*))fn)(o, (void*)(&c->node), (void*)(c->value));
}

SLOT(GetPageOfFeature)
{
    ((void (*)(void*, void*, uint64_t, void*))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), (void*)(c->value));
    return 0;
}

SLOT(GetPagePath)
{
    ((void (*)(void*, void*, uint64_t, void*))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), (void*)(c->value));
    return 0;
}

/* Here the limit counts ids of four bytes: 0x44000 / 4 = 0x11000, which exactly fills the record
   buffer. Passing the byte size instead would promise four times the real room. */
SLOT(GetInstallableOptions)
{
    return (int64_t)((unsigned int (*)(void*, void*, uint64_t))fn)(o, (void*)(c->record), W32(ZEP_ARG_RECORD_IDS));
}

/* The record buffer serves as the array of 16-bit positions. The count 0x11000 needs 0x22000
   bytes, which fits in its 0x44000. The text buffer is lent as the character output. */
SLOT(GetInstallableOptionKeywords)
{
    return (int64_t)((unsigned int (*)(void*, void*, uint64_t, void*))fn)(o, (void*)(c->record), W32(ZEP_ARG_TEXT), (void*)(c->text));
}

SLOT(ExportCapabilities)
{
    ((void (*)(void*, void*))fn)(o, (void*)(c->value));
    return 0;
}

SLOT(GetCapabilityTypes)
{
    return (int64_t)((int (*)(void*, void*, void*))fn)(o, (void*)(c->record), (void*)(c->record2));
}

SLOT(GetItemValues)
{
    return (int64_t)((int (*)(void*, void*, void*))fn)(o, (void*)(c->record), (void*)(c->cap));
}

SLOT(GetItemIdsOfValues)
{
    return (int64_t)((int (*)(void*, void*, void*, void*))fn)(o, (void*)(&c->list), (void*)(c->cap), (void*)(c->record2));
}

SLOT(GetPopupButtons)
{
    return (int64_t)((int (*)(void*, void*, void*, uint64_t))fn)(o, (void*)(&c->list), (void*)(c->value), W8(1));
}

SLOT(GetPrinterSettingsPages)
{
    return (int64_t)((int (*)(void*, void*))fn)(o, (void*)(&c->list));
}

SLOT(GetDocumentPropertiesPages)
{
    return (int64_t)((int (*)(void*, void*))fn)(o, (void*)(&c->list));
}

SLOT(GetAdvancedPropertiesPages)
{
    return (int64_t)((int (*)(void*, void*))fn)(o, (void*)(&c->list));
}

SLOT(ReleaseObject)
{
    ((void (*)(void*, void*))fn)(o, (void*)(&c->list));
    return 0;
}

/* Four arguments follow `this`, so the last 32-bit value is on the stack while the one before it
   is in a register; both carry filler. */
SLOT(ShowHelpTopic)
{
    return (int64_t)((void* (*)(void*, void*, void*, uint64_t, uint64_t))fn)(o, (void*)(ZEP_ARG_FAKE), (void*)(c->value), W32(ZEP_ARG_U32), W32(ZEP_ARG_U32B));
}

SLOT(ApplyAutoConfig)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(ZEP_ARG_FAKE));
}

SLOT(CaptureAutoConfig)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(ZEP_ARG_FAKE));
}

SLOT(LockAutoConfigData)
{
    ((void (*)(void*, uint64_t))fn)(o, W8(1));
    return 0;
}

/* The folder kind is a 16-bit value in the last register argument, next to a 32-bit capacity, so
   one call covers both widths. */
SLOT(GetLumatikFolder)
{
    ((void (*)(void*, void*, uint64_t, uint64_t))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT), W16(ZEP_ARG_U16));
    return 0;
}

SLOT(GetCommonAppDataFolder)
{
    ((void (*)(void*, void*, uint64_t))fn)(o, (void*)(c->text), W32(ZEP_ARG_TEXT));
    return 0;
}

SLOT(GetStatoraInfo)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*, void*, void*))fn)(o, (void*)(c->text), (void*)(&c->cch[0]), (void*)(c->text2), (void*)(&c->cch[1]), (void*)(&c->flag));
}

/* The longest list: ten arguments with `this`, six of them on the stack. The two flags sit in
   stack slots on either side of a pointer, so a wrong slot size would shift what follows. Each
   text buffer is paired with its own cch entry. */
SLOT(GetPrintAlertInfo)
{
    return (int64_t)((zbool (*)(void*, void*, void*, void*, void*, void*, void*, uint64_t, void*, uint64_t))fn)(o, (void*)(c->text), (void*)(&c->cch[0]), (void*)(c->text2), (void*)(&c->cch[1]), (void*)(c->text3), (void*)(&c->cch[2]), W8(1), (void*)(&c->flag), W8(1));
}

/* Flags and output addresses alternate, so reading a flag at the wrong position yields a pointer.
   The two outputs are neighbouring elements of support. */
SLOT(GetLumatik3Info)
{
    ((void (*)(void*, uint64_t, void*, uint64_t, void*))fn)(o, W8(1), (void*)(&c->support[0]), W8(1), (void*)(&c->support[1]));
    return 0;
}

SLOT(LaunchStatora)
{
    return (int64_t)((zbool (*)(void*))fn)(o);
}

SLOT(LaunchPrintAlert)
{
    return (int64_t)((zbool (*)(void*, uint64_t))fn)(o, W8(1));
}

SLOT(LaunchAM)
{
    return (int64_t)((zbool (*)(void*, void*))fn)(o, (void*)(ZEP_ARG_HANDLE));
}

SLOT(LaunchEcoInvoker)
{
    return (int64_t)((zbool (*)(void*, void*, uint64_t))fn)(o, (void*)(ZEP_ARG_FAKE), W32(ZEP_ARG_I32));
}

SLOT(LaunchLumatik3)
{
    return (int64_t)((zbool (*)(void*, uint64_t))fn)(o, W8(1));
}

SLOT(GetImageOptionId)
{
    return (int64_t)((int (*)(void*))fn)(o);
}

/* Calls the slot that destroys the object, with flags that have bit 0 set. An object that honours
   the flag must not be used after this call. The pointer it returns is passed back as a plain
   number and is not followed. */
SLOT(Destructor)
{
    return (int64_t)((void* (*)(void*, uint64_t))fn)(o, W32(ZEP_ARG_U32));
}

/* The position of a row is the virtual table index, 0 to 106, so rows may not be reordered or left
   out. A row dropped from the middle shifts the later ones, and their nSlot then disagrees with
   their position. A missing last row is zero-filled and fails the same check. */
static const ZepArgSlot kSlots[kZepArgSlots] = {
    { 0, "IsInitialized", kZepAnswerBool, IsInitialized },
    { 1, "GetDriverType", kZepAnswerU32, GetDriverType },
    { 2, "GetBasePath", kZepAnswerPointer, GetBasePath },
    { 3, "GetOEMName", kZepAnswerPointer, GetOEMName },
    { 4, "GetColorProfileName", kZepAnswerPointer, GetColorProfileName },
    { 5, "GetADllPath", kZepAnswerPointer, GetADllPath },
    { 6, "GetLanguage", kZepAnswerPointer, GetLanguage },
    { 7, "GetPrinterName", kZepAnswerPointer, GetPrinterName },
    { 8, "GetDriverName", kZepAnswerPointer, GetDriverName },
    { 9, "GetShortPrinterName", kZepAnswerPointer, GetShortPrinterName },
    { 10, "GetCapSuffix", kZepAnswerPointer, GetCapSuffix },
    { 11, "GetApplicationName", kZepAnswerU32, GetApplicationName },
    { 12, "SetPrinterName(HANDLE)", kZepAnswerNone, SetPrinterNameHandle },
    { 13, "SetPrinterName(const wchar_t*)", kZepAnswerNone, SetPrinterNameText },
    { 14, "SetPrinterProcessor", kZepAnswerNone, SetPrinterProcessor },
    { 15, "SetConfigFlags", kZepAnswerNone, SetConfigFlags },
    { 16, "HasADll", kZepAnswerBool, HasADll },
    { 17, "IsNetworkPrinter", kZepAnswerBool, IsNetworkPrinter },
    { 18, "IsPrinterOffline", kZepAnswerBool, IsPrinterOffline },
    { 19, "IsFilePort", kZepAnswerBool, IsFilePort },
    { 20, "IsLptPort", kZepAnswerBool, IsLptPort },
    { 21, "IsUsbPort", kZepAnswerBool, IsUsbPort },
    { 22, "IsPrintProcessorSet", kZepAnswerBool, IsPrintProcessorSet },
    { 23, "IsDirectPrinting", kZepAnswerBool, IsDirectPrinting },
    { 24, "IsRawOnly", kZepAnswerBool, IsRawOnly },
    { 25, "IsPluginDriver", kZepAnswerBool, IsPluginDriver },
    { 26, "HasJobEncryptionKey", kZepAnswerBool, HasJobEncryptionKey },
    { 27, "HasOptionalDADF", kZepAnswerBool, HasOptionalDADF },
    { 28, "IsAdminForcedEco", kZepAnswerBool, IsAdminForcedEco },
    { 29, "IsDotNet35Installed", kZepAnswerBool, IsDotNet35Installed },
    { 30, "IsWinXPSP3OrLater", kZepAnswerBool, IsWinXPSP3OrLater },
    { 31, "GetPcl6EmulationState", kZepAnswerI8, GetPcl6EmulationState },
    { 32, "IsSecureReleaseMode", kZepAnswerU16, IsSecureReleaseMode },
    { 33, "GetMPManualState", kZepAnswerI16, GetMPManualState },
    { 34, "GetConfigFlags", kZepAnswerU32, GetConfigFlags },
    { 35, "IsDataPrepared", kZepAnswerBool, IsDataPrepared },
    { 36, "GetCapability", kZepAnswerPointer, GetCapability },
    { 37, "GetItemIdByValue", kZepAnswerNone, GetItemIdByValue },
    { 38, "FindItemById", kZepAnswerPointer, FindItemById },
    { 39, "FindItem", kZepAnswerPointer, FindItem },
    { 40, "IsRestrictedById", kZepAnswerBool, IsRestrictedById },
    { 41, "IsRestrictedByIdStr", kZepAnswerBool, IsRestrictedByIdStr },
    { 42, "IsRestricted", kZepAnswerBool, IsRestricted },
    { 43, "IsRestrictedStr", kZepAnswerBool, IsRestrictedStr },
    { 44, "IsItemRestrictedById", kZepAnswerBool, IsItemRestrictedById },
    { 45, "IsItemRestrictedByIdStr", kZepAnswerBool, IsItemRestrictedByIdStr },
    { 46, "IsItemRestricted", kZepAnswerBool, IsItemRestricted },
    { 47, "IsItemRestrictedStr", kZepAnswerBool, IsItemRestrictedStr },
    { 48, "HasConstraintsOnById", kZepAnswerBool, HasConstraintsOnById },
    { 49, "HasConstraintsOn", kZepAnswerBool, HasConstraintsOn },
    { 50, "ItemHasConstraintsOnById", kZepAnswerBool, ItemHasConstraintsOnById },
    { 51, "ItemHasConstraintsOnByIdStr", kZepAnswerBool, ItemHasConstraintsOnByIdStr },
    { 52, "ItemHasConstraintsOn", kZepAnswerBool, ItemHasConstraintsOn },
    { 53, "ItemHasConstraintsOnStr", kZepAnswerBool, ItemHasConstraintsOnStr },
    { 54, "GetEnabledCapability", kZepAnswerPointer, GetEnabledCapability },
    { 55, "GetItemValue", kZepAnswerBool, GetItemValue },
    { 56, "GetItemValueById", kZepAnswerBool, GetItemValueById },
    { 57, "GetOptionIndex", kZepAnswerI32, GetOptionIndex },
    { 58, "GetValueOfOption", kZepAnswerBool, GetValueOfOption },
    { 59, "SetCapabilityLock", kZepAnswerBool, SetCapabilityLock },
    { 60, "GetTranslation", kZepAnswerNone, GetTranslation },
    { 61, "IsRightToLeft", kZepAnswerBool, IsRightToLeft },
    { 62, "GetAutoConfiguration", kZepAnswerBool, GetAutoConfiguration },
    { 63, "IsEcoOption", kZepAnswerBool, IsEcoOption },
    { 64, "GetCustomPaperSize", kZepAnswerBool, GetCustomPaperSize },
    { 65, "GetPaperInfo", kZepAnswerBool, GetPaperInfo },
    { 66, "GetCustomPaperInfo", kZepAnswerBool, GetCustomPaperInfo },
    { 67, "GetWatermarkText", kZepAnswerBool, GetWatermarkText },
    { 68, "IsWatermarkPlaceholder", kZepAnswerBool, IsWatermarkPlaceholder },
    { 69, "GetWatermarkInfo", kZepAnswerBool, GetWatermarkInfo },
    { 70, "GetMailBoxes", kZepAnswerU32, GetMailBoxes },
    { 71, "GetEcoSettings", kZepAnswerBool, GetEcoSettings },
    { 72, "GetEcoFactors", kZepAnswerBool, GetEcoFactors },
    { 73, "GetFeatureNode", kZepAnswerPointer, GetFeatureNode },
    { 74, "GetFeatureMessage", kZepAnswerNone, GetFeatureMessage },
    { 75, "AddRef", kZepAnswerBool, AddRef },
    { 76, "Release", kZepAnswerNone, Release },
    { 77, "GetPageNode", kZepAnswerPointer, GetPageNode },
    { 78, "GetPageOfFeature", kZepAnswerNone, GetPageOfFeature },
    { 79, "GetPagePath", kZepAnswerNone, GetPagePath },
    { 80, "GetInstallableOptions", kZepAnswerU32, GetInstallableOptions },
    { 81, "GetInstallableOptionKeywords", kZepAnswerU32, GetInstallableOptionKeywords },
    { 82, "ExportCapabilities", kZepAnswerNone, ExportCapabilities },
    { 83, "GetCapabilityTypes", kZepAnswerI32, GetCapabilityTypes },
    { 84, "GetItemValues", kZepAnswerI32, GetItemValues },
    { 85, "GetItemIdsOfValues", kZepAnswerI32, GetItemIdsOfValues },
    { 86, "GetPopupButtons", kZepAnswerI32, GetPopupButtons },
    { 87, "GetPrinterSettingsPages", kZepAnswerI32, GetPrinterSettingsPages },
    { 88, "GetDocumentPropertiesPages", kZepAnswerI32, GetDocumentPropertiesPages },
    { 89, "GetAdvancedPropertiesPages", kZepAnswerI32, GetAdvancedPropertiesPages },
    { 90, "ReleaseObject", kZepAnswerNone, ReleaseObject },
    { 91, "ShowHelpTopic", kZepAnswerPointer, ShowHelpTopic },
    { 92, "ApplyAutoConfig", kZepAnswerBool, ApplyAutoConfig },
    { 93, "CaptureAutoConfig", kZepAnswerBool, CaptureAutoConfig },
    { 94, "LockAutoConfigData", kZepAnswerNone, LockAutoConfigData },
    { 95, "GetLumatikFolder", kZepAnswerNone, GetLumatikFolder },
    { 96, "GetCommonAppDataFolder", kZepAnswerNone, GetCommonAppDataFolder },
    { 97, "GetStatoraInfo", kZepAnswerBool, GetStatoraInfo },
    { 98, "GetPrintAlertInfo", kZepAnswerBool, GetPrintAlertInfo },
    { 99, "GetLumatik3Info", kZepAnswerNone, GetLumatik3Info },
    { 100, "LaunchStatora", kZepAnswerBool, LaunchStatora },
    { 101, "LaunchPrintAlert", kZepAnswerBool, LaunchPrintAlert },
    { 102, "LaunchAM", kZepAnswerBool, LaunchAM },
    { 103, "LaunchEcoInvoker", kZepAnswerBool, LaunchEcoInvoker },
    { 104, "LaunchLumatik3", kZepAnswerBool, LaunchLumatik3 },
    { 105, "GetImageOptionId", kZepAnswerI32, GetImageOptionId },
    { 106, "~IConfigurator", kZepAnswerPointer, Destructor },
};

/* Builds the single block that supplies the texts and receives the output. The caller owns it and
   must release it with ZepFreeArgContext. */
ZepArgContext* ZepNewArgContext(void)
{
    /* An ordinary allocation could lie below 4 GB, where a pointer cut to 32 bits would still be
       right after zero extension and the loss would go unseen. */
    ZepArgContext* c = (ZepArgContext*)ZepAllocHigh(sizeof(ZepArgContext));
    if (c == NULL)
        return NULL;
    /* The text arrays hold 8 characters with the terminator; "Other", the longest of the four,
       needs 6. The format has 8 characters plus the terminator and therefore has the larger array
       of 16. */
    wcscpy(c->cap, L"Cap");
    wcscpy(c->other, L"Other");
    wcscpy(c->value, L"Val");
    wcscpy(c->value2, L"Val2");
    wcscpy(c->format, L"VALUE=%d");
    /* Capacities in characters, not bytes, one for each of text, text2 and text3. An operation may
       overwrite them, since their addresses are handed out, so they hold the full size only until
       such a call. */
    c->cch[0] = c->cch[1] = c->cch[2] = ZEP_ARG_TEXT;
    return c;
}

/* Must be paired with the allocation in ZepNewArgContext; free() would not suit memory from
   ZepAllocHigh. */
void ZepFreeArgContext(ZepArgContext* pContext)
{
    ZepFreeHigh(pContext);
}

/* Doubles as the validity check for the other two functions: a non-null result means that the
   number is in range and that the row belongs to it. The string is constant and not to be freed. */
const char* ZepArgSlotName(int nSlot)
{
    /* The range tests come first because the last test indexes the table. For nSlot 107 the second
       test already stops the evaluation. */
    if (nSlot < 0 || nSlot >= kZepArgSlots || kSlots[nSlot].nSlot != nSlot)
        return NULL;
    return kSlots[nSlot].pszName;
}

/* An invalid slot gives kZepAnswerNone, the same as a valid slot without a result; ask
   ZepArgSlotName to tell them apart. */
ZepAnswerKind ZepArgSlotAnswer(int nSlot)
{
    return ZepArgSlotName(nSlot) != NULL ? kSlots[nSlot].answer : kZepAnswerNone;
}

/* pObject and pContext are used unchecked, so both must be valid. An invalid slot calls nothing
   and returns 0, which is also the result of a void slot. */
int64_t ZepCallArgSlot(void* pObject, int nSlot, ZepArgContext* pContext)
{
    void** vtbl;
    if (ZepArgSlotName(nSlot) == NULL)
        return 0;
    /* With Microsoft's object layout the first pointer-sized word of the object is the address of
       its virtual table. That holds only when the interface lies at the start of the object. */
    vtbl = *(void***)pObject;
    /* The same index selects the code pointer and the thunk that knows its signature. The object
       goes along so that the thunk can pass it as `this`. */
    return kSlots[nSlot].pfnCall(vtbl[nSlot], pObject, pContext);
}
