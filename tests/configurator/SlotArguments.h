/* Every argument and every answer of the configurator's table at its contract width:
   each slot is called with inputs that a wrong width would not carry through (32-bit
   values with their high bits set, 16-bit values above 255, pointers above 4 GB, and
   the register or stack slot above an argument's width filled with other bits), and
   its answer is read at the width the contract gives it. Written from the interface
   contract alone, in C, without the library's headers. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the text buffers (characters) and of the record (bytes): above what 16
   bits can count. */
enum { kZepArgTextChars = 0x11000, kZepArgRecordBytes = 0x44000 };

/* What a slot call hands to the operation: input texts and every buffer an operation may
   write to. It must lie above 4 GB (see ZepNewArgContext). */
typedef struct ZepArgContext
{
    wchar_t cap[8];      /* "Cap" */
    wchar_t other[8];    /* "Other" */
    wchar_t value[8];    /* "Val" */
    wchar_t value2[8];   /* "Val2" */
    wchar_t format[16];  /* "VALUE=%d" */
    unsigned int cch[3];
    void* node;          /* one node reference: a single interface pointer */
    void* list;          /* IList* written by the list-making operations */
    void* constraint;    /* CConstraint* out */
    unsigned short value16;
    unsigned char flag;
    unsigned int support[9];
    wchar_t text[kZepArgTextChars];
    wchar_t text2[kZepArgTextChars];
    wchar_t text3[kZepArgTextChars];
    unsigned char record[kZepArgRecordBytes];
    unsigned char record2[1024];
} ZepArgContext;

enum { kZepArgSlots = 107 };

/* The width at which the contract returns a slot's answer. */
typedef enum ZepAnswerKind
{
    kZepAnswerNone,      /* void */
    kZepAnswerBool,      /* one byte */
    kZepAnswerI8,
    kZepAnswerI16,
    kZepAnswerU16,
    kZepAnswerI32,
    kZepAnswerU32,
    kZepAnswerPointer
} ZepAnswerKind;

/* Inputs. Capability ids, u32 and long/int values, u16 values, pointers. */
#define ZEP_ARG_ID 0x8A5A0009u
#define ZEP_ARG_OTHER_ID 0x9B6B000Fu
#define ZEP_ARG_U32 0xC3D2E1F5u
#define ZEP_ARG_U32B 0xD4C3B2A7u
#define ZEP_ARG_I32 0x9ABCDEF1u /* as a signed 32-bit value: negative */
#define ZEP_ARG_I32B 0xE1D2C3B4u
#define ZEP_ARG_U16 0xBEEFu
#define ZEP_ARG_TEXT ((unsigned int)kZepArgTextChars)
#define ZEP_ARG_RECORD ((unsigned int)kZepArgRecordBytes)
#define ZEP_ARG_RECORD_IDS ((unsigned int)(kZepArgRecordBytes / 4))
#define ZEP_ARG_HANDLE ((void*)(uintptr_t)0x00007A5A12345670ull)
/* A pointer that is handed on and never read: DEVMODE objects, capabilities, reserved. */
#define ZEP_ARG_FAKE ((void*)(uintptr_t)0x00007B6B23456780ull)

/* Answers an operation gives at its own width, as the contract widens them. */
#define ZEP_ANSWER_U32 0xC3D2E1F5u
#define ZEP_ANSWER_I32 ((int32_t)0x9ABCDEF1u)
#define ZEP_ANSWER_U16 ((uint16_t)0xBEEFu)
#define ZEP_ANSWER_I16 ((int16_t)0x8765u)
#define ZEP_ANSWER_I8 ((int8_t)0x9Au)
#define ZEP_ANSWER_POINTER ((void*)(uintptr_t)0x00007C7C34567890ull)

/* A context above 4 GB with its input texts set and its buffers zero; null when no such
   memory could be had. Freed with ZepFreeArgContext. */
ZepArgContext* ZepNewArgContext(void);
void ZepFreeArgContext(ZepArgContext* pContext);

const char* ZepArgSlotName(int nSlot);
ZepAnswerKind ZepArgSlotAnswer(int nSlot);
/* Calls slot nSlot of pObject's table with the context's buffers and the inputs above,
   the destructor slot with the flags ZEP_ARG_U32 (bit 0 set: the object is freed), and
   returns the answer read at the contract's width, widened to 64 bits. */
int64_t ZepCallArgSlot(void* pObject, int nSlot, ZepArgContext* pContext);

#ifdef __cplusplus
}
#endif
