/* The DEVMODE object's table as the driver's core module sees it: slot index, operation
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
typedef struct ZepDevModeSlotContext
{
    unsigned char devmode[8192];   /* DEVMODE in and out, capacity 8192 */
    unsigned char block[1024];     /* feature data block, capacity 1024 */
    wchar_t text[64];              /* comparison dump, capacity 64 */
    unsigned short packed[5];      /* packed colour levels */
    unsigned short level;          /* u16 out */
    unsigned short paper;          /* u16 out */
    void* other;                   /* the IDevMode* argument: source, reference, other, touch */
    void* reasons;                 /* CSimpleArrayEx<FeatureReason>* */
    void* items;                   /* CSimpleArrayEx<__int64>* */
    void* lists[5];                /* IList* arguments in their order */
    void* options;                 /* option interface of StoreDocumentData */
    unsigned char deviceOptions[692];
} ZepDevModeSlotContext;

enum { kZepDevModeSlots = 52 };

/* Operation name of a slot; null out of range. */
const char* ZepDevModeSlotName(int nSlot);

/* The slot's index, or -1. */
int ZepDevModeSlotOf(const char* pszName);

/* Calls slot nSlot of pObject's table with the context's buffers and the fixed inputs
   below, and returns the result widened to intptr_t (0 for void). Release is called
   with nReleaseFlags. */
intptr_t ZepCallDevModeSlot(void* pObject, int nSlot, ZepDevModeSlotContext* pContext, unsigned int nReleaseFlags);

/* The fixed inputs, for the recording test to check what arrived. A narrow argument is
   handed over in a full register whose upper bits are garbage, as a caller built with
   another compiler may leave them: the operation must look at its own width only. */
#define ZEP_DM_ID 9                         /* capability id arguments */
#define ZEP_DM_NUMBER 5u                    /* u32 arguments */
#define ZEP_DM_WIDE 0x0000000987654321ull   /* the u64 trial value, above 2^32 */
#define ZEP_DM_BYTE 0x5A                    /* the u8 argument */
#define ZEP_DM_WORD 7                       /* the u16 arguments */
#define ZEP_DM_GARBAGE 0xA5A5A500u          /* what lies above the u8 one */
#define ZEP_DM_GARBAGE16 0xA5A50000u        /* what lies above the u16 ones */
#define ZEP_DM_CRC 0x89ABCDEFu
#define ZEP_DM_CONTEXT ((void*)(uintptr_t)0x0000123456789ABCull)

#ifdef __cplusplus
}
#endif
