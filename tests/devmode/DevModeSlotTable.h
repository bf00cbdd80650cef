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

/* What a slot call hands to the operation; everything an operation may write to. It
   lies above 4 GB (ZepNewDevModeSlotContext), so that no address of it fits 32 bits. */
typedef struct ZepDevModeSlotContext
{
    unsigned char devmode[8192];   /* DEVMODE in and out */
    unsigned char block[1024];     /* feature data block */
    wchar_t text[64];              /* comparison dump */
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

/* The width at which the contract returns a slot's answer. */
typedef enum ZepDevModeAnswer
{
    kZepDmAnswerNone,      /* void */
    kZepDmAnswerU8,
    kZepDmAnswerU32,
    kZepDmAnswerId,        /* CapabilityType: a signed 32-bit id */
    kZepDmAnswerPointer
} ZepDevModeAnswer;

/* A context above 4 GB with every pointer argument above 4 GB too; null when no such
   memory can be had. Freed with ZepFreeDevModeSlotContext. */
ZepDevModeSlotContext* ZepNewDevModeSlotContext(void);
void ZepFreeDevModeSlotContext(ZepDevModeSlotContext* pContext);
/* Sets the pointer arguments to their fixed values above 4 GB and clears the buffers. */
void ZepResetDevModeSlotContext(ZepDevModeSlotContext* pContext);

/* Operation name of a slot; null out of range. */
const char* ZepDevModeSlotName(int nSlot);

/* The slot's index, or -1. */
int ZepDevModeSlotOf(const char* pszName);

ZepDevModeAnswer ZepDevModeSlotAnswer(int nSlot);

/* Calls slot nSlot of pObject's table with the context's buffers and the fixed inputs
   below, and returns the answer read at the contract's width, widened to int64_t (0 for
   void). Release is called with nReleaseFlags. */
int64_t ZepCallDevModeSlot(void* pObject, int nSlot, ZepDevModeSlotContext* pContext, unsigned int nReleaseFlags);

/* The fixed inputs, for the recording test to check what arrived: values that a wrong
   width does not carry through. A narrow argument is handed over in a full register or
   stack slot whose upper bits are garbage, as a caller built with another compiler may
   leave them: the operation must look at its own width only. */
#define ZEP_DM_ID 0x8A5A0009u               /* capability id arguments */
#define ZEP_DM_NUMBER 0xC3D2E1F5u           /* u32 arguments */
#define ZEP_DM_BOOL 0x7B6B0001u             /* BOOL bResolveStored */
#define ZEP_DM_WIDE 0xF1E2D3C4B5A69788ull   /* the u64 trial value */
#define ZEP_DM_BYTE 0x5A                    /* the u8 argument */
#define ZEP_DM_WORD 0xBEEF                  /* the u16 arguments */
#define ZEP_DM_GARBAGE 0xA5A5A500u          /* what lies above the u8 one */
#define ZEP_DM_GARBAGE16 0xA5A50000u        /* what lies above the u16 ones */
#define ZEP_DM_CRC 0x89ABCDEFu
#define ZEP_DM_CONTEXT ((void*)(uintptr_t)0x00007A5A12345670ull)
#define ZEP_DM_OTHER ((void*)(uintptr_t)0x00007B6B23456780ull)
#define ZEP_DM_REASONS ((void*)(uintptr_t)0x00007B6B23456790ull)
#define ZEP_DM_ITEMS ((void*)(uintptr_t)0x00007B6B234567A0ull)
#define ZEP_DM_LIST(i) ((void*)(uintptr_t)(0x00007B6B234567B0ull + 0x10u * (i)))
#define ZEP_DM_OPTIONS ((void*)(uintptr_t)0x00007B6B23456800ull)

/* Answers an operation gives at its own width. */
#define ZEP_DM_ANSWER_U32 0xC3D2E1F5u
#define ZEP_DM_ANSWER_ID ((int32_t)0x8A5A0010u)
#define ZEP_DM_ANSWER_U8 0x9Au
#define ZEP_DM_ANSWER_POINTER ((void*)(uintptr_t)0x00007C7C34567890ull)

#ifdef __cplusplus
}
#endif
