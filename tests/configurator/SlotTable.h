/* The configurator's table as the driver's core module sees it: slot index, operation
   and a call of that slot with arguments of the operation's own types. Written from the
   interface contract alone, in C, without the library's headers, so that a slot moved
   in the C++ declaration cannot move here with it. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a slot call hands to the operation; everything an operation may write to. */
typedef struct ZepSlotContext
{
    wchar_t text[64];         /* caller's text buffer, capacity 64 */
    wchar_t text2[64];
    wchar_t text3[64];
    unsigned int cch[3];      /* in/out capacities, each 64 on entry */
    void* node;               /* one node reference: a single interface pointer */
    void* list;               /* IList* written by the list-making operations */
    void* constraint;         /* CConstraint* out */
    unsigned short value;     /* u16 out */
    unsigned char flag;       /* bool out */
    unsigned int support[2];  /* u32 outs */
    unsigned char record[1024]; /* records: papers, watermarks, mailboxes, eco, ids */
} ZepSlotContext;

enum { kZepConfiguratorSlots = 107 };

/* Operation name of a slot ("SetPrinterName(HANDLE)" and "SetPrinterName(const wchar_t*)"
   for the two of that name, "~IConfigurator" for the destructor); null out of range. */
const char* ZepConfiguratorSlotName(int nSlot);

/* The slot's index, or -1. */
int ZepConfiguratorSlotOf(const char* pszName);

/* Calls slot nSlot of pObject's table with the context's buffers and fixed input
   values (see the source), and returns the result widened to intptr_t (0 for void).
   The destructor slot is called with the flags nDeleteFlags. */
intptr_t ZepCallConfiguratorSlot(void* pObject, int nSlot, ZepSlotContext* pContext, unsigned int nDeleteFlags);

/* The fixed inputs, for the recording test to check what arrived. */
#define ZEP_SLOT_HANDLE ((void*)(uintptr_t)0x1234)
#define ZEP_SLOT_ID 9             /* capability id arguments */
#define ZEP_SLOT_OTHER_ID 15
#define ZEP_SLOT_NUMBER 5         /* number arguments and the variadic one */

#ifdef __cplusplus
}
#endif
