/* The capability model's table as the core module sees it, written from the contract
   alone, in C: Serialize, Deserialize, the destructor (one slot, a flags argument,
   bit 0 frees), then Add and Update for the parameter lists, capabilities and items.
   `this` comes first, as Microsoft's compiler passes it. */
#include "ModelSlotTable.h"

typedef unsigned char zbool;

static void** Table(void* pObject)
{
    return *(void***)pObject;
}

unsigned int ZepModelSerialize(void* pObject, unsigned char* pBuffer, unsigned int cbSize)
{
    return ((unsigned int (*)(void*, unsigned char*, unsigned int))Table(pObject)[0])(pObject, pBuffer, cbSize);
}

unsigned int ZepModelDeserialize(void* pObject, const unsigned char* pBuffer, unsigned int cbSize)
{
    return ((unsigned int (*)(void*, const unsigned char*, unsigned int))Table(pObject)[1])(pObject, pBuffer, cbSize);
}

void* ZepModelDestroy(void* pObject, unsigned int nFlags)
{
    return ((void* (*)(void*, unsigned int))Table(pObject)[2])(pObject, nFlags);
}

int ZepModelAdd(void* pObject, void* pParameter)
{
    return ((zbool (*)(void*, void*))Table(pObject)[3])(pObject, pParameter);
}

int ZepModelUpdate(void* pObject, void* pParameter)
{
    return ((zbool (*)(void*, void*))Table(pObject)[4])(pObject, pParameter);
}
