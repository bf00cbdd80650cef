/* The slots by their index in the configurator's table; `this` comes first, as
   Microsoft's compiler passes it. */
#include "SlotCalls.h"

/* Calls virtual functions of a C++ object from plain C. A wrapper fetches a function address from
   the object's table by index, casts it to that slot's signature and passes the object as the
   first argument. Index and cast must both match the real table, because the compiler cannot check
   either one. The functions at the end read lists directly through a struct that mirrors their
   memory layout, without calling into them. */
enum
{
    kGetApplicationName = 11,
    kSetPrinterNameHandle = 12,
    kSetPrinterNameText = 13,
    kSetPrinterProcessor = 14,
    kGetTranslation = 60,
    kIsEcoOption = 63,
    kGetCustomPaperSize = 64,
    kGetWatermarkText = 67,
    kIsWatermarkPlaceholder = 68,
    kGetWatermarkInfo = 69,
    kGetFeatureNode = 73,
    kGetFeatureMessage = 74,
    kRelease = 76,
    kGetPageNode = 77,
    kGetPageOfFeature = 78,
    kGetPagePath = 79,
    kGetPopupButtons = 86,
    kGetPrinterSettingsPages = 87,
    kReleaseObject = 90,
    kShowHelpTopic = 91,
    kDestructor = 106,
};

static void* Slot(void* pObject, int nSlot)
{
    /* The object's first field is the address of its table, so two loads reach the function.
       Nothing bounds nSlot here; it has to be an index the table has. */
    return (*(void***)pObject)[nSlot];
}

unsigned int ZepSlotGetApplicationName(void* o, wchar_t* pszBuffer, unsigned int cch, int bNotSpooler)
{
    return ((unsigned int (*)(void*, wchar_t*, unsigned int, int))Slot(o, kGetApplicationName))(o, pszBuffer, cch,
                                                                                                bNotSpooler);
}

void ZepSlotSetPrinterNameHandle(void* o, void* hPrinter)
{
    ((void (*)(void*, void*))Slot(o, kSetPrinterNameHandle))(o, hPrinter);
}

void ZepSlotSetPrinterNameText(void* o, const wchar_t* pszName)
{
    ((void (*)(void*, const wchar_t*))Slot(o, kSetPrinterNameText))(o, pszName);
}

void ZepSlotSetPrinterProcessor(void* o, const wchar_t* pszName)
{
    ((void (*)(void*, const wchar_t*))Slot(o, kSetPrinterProcessor))(o, pszName);
}

ZepBool ZepSlotQuestion(void* o, int nSlot)
{
    /* The slot picked by the caller must take nothing besides the object and return bool. The
       one-byte return type matters: the callee need not clear the rest of the register. */
    return ((ZepBool (*)(void*))Slot(o, nSlot))(o);
}

void ZepSlotRelease(void* o)
{
    ((void (*)(void*))Slot(o, kRelease))(o);
}

void ZepSlotGetTranslation(void* o, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszGroup,
                           const wchar_t* pszId)
{
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*, const wchar_t*))Slot(o, kGetTranslation))(
        o, pszBuffer, cch, pszGroup, pszId);
}

ZepBool ZepSlotIsEcoOption(void* o, int nId)
{
    return ((ZepBool (*)(void*, int))Slot(o, kIsEcoOption))(o, nId);
}

ZepBool ZepSlotGetCustomPaperSize(void* o, void* pRecord)
{
    return ((ZepBool (*)(void*, void*))Slot(o, kGetCustomPaperSize))(o, pRecord);
}

ZepBool ZepSlotGetWatermarkText(void* o, const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcch)
{
    return ((ZepBool (*)(void*, const wchar_t*, wchar_t*, unsigned int*))Slot(o, kGetWatermarkText))(o, pszName,
                                                                                                     pszBuffer, pcch);
}

ZepBool ZepSlotIsWatermarkPlaceholder(void* o, const wchar_t* pszName)
{
    return ((ZepBool (*)(void*, const wchar_t*))Slot(o, kIsWatermarkPlaceholder))(o, pszName);
}

ZepBool ZepSlotGetWatermarkInfo(void* o, int nIndex, void* pRecord)
{
    return ((ZepBool (*)(void*, int, void*))Slot(o, kGetWatermarkInfo))(o, nIndex, pRecord);
}

void** ZepSlotGetFeatureNode(void* o, void** ppNode, const wchar_t* pszId)
{
    /* ppNode comes right after the object because that is where Microsoft's member calls pass the
       storage for a class returned by value. */
    return ((void** (*)(void*, void**, const wchar_t*))Slot(o, kGetFeatureNode))(o, ppNode, pszId);
}

void** ZepSlotGetPageNode(void* o, void** ppNode, const wchar_t* pszId)
{
    return ((void** (*)(void*, void**, const wchar_t*))Slot(o, kGetPageNode))(o, ppNode, pszId);
}

void ZepSlotGetFeatureMessage(void* o, wchar_t* pszBuffer, int cch, const wchar_t* pszFeature,
                              const wchar_t* pszMessage)
{
    ((void (*)(void*, wchar_t*, int, const wchar_t*, const wchar_t*))Slot(o, kGetFeatureMessage))(
        o, pszBuffer, cch, pszFeature, pszMessage);
}

void ZepSlotGetPageOfFeature(void* o, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszFeature)
{
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*))Slot(o, kGetPageOfFeature))(o, pszBuffer, cch,
                                                                                          pszFeature);
}

void ZepSlotGetPagePath(void* o, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszFeature)
{
    ((void (*)(void*, wchar_t*, unsigned int, const wchar_t*))Slot(o, kGetPagePath))(o, pszBuffer, cch, pszFeature);
}

int ZepSlotGetPopupButtons(void* o, void** ppList, const wchar_t* pszPage, ZepBool bRecursive)
{
    return ((int (*)(void*, void**, const wchar_t*, ZepBool))Slot(o, kGetPopupButtons))(o, ppList, pszPage,
                                                                                        bRecursive);
}

int ZepSlotSheetPages(void* o, int nSheet, void** ppList)
{
    /* The three page slots are neighbours, so the sheet number is added to the first: sheet 2
       gives 87 + 2 = 89. Sheet 3 would reach 90, which is kReleaseObject. */
    if (nSheet < 0 || nSheet > 2)
        return -1;
    return ((int (*)(void*, void**))Slot(o, kGetPrinterSettingsPages + nSheet))(o, ppList);
}

void ZepSlotReleaseObject(void* o, void** ppList)
{
    ((void (*)(void*, void**))Slot(o, kReleaseObject))(o, ppList);
}

void* ZepSlotShowHelpTopic(void* o, void* pReserved, const wchar_t* pszTopic, unsigned int nCommand,
                           unsigned int nData)
{
    return ((void* (*)(void*, void*, const wchar_t*, unsigned int, unsigned int))Slot(o, kShowHelpTopic))(
        o, pReserved, pszTopic, nCommand, nData);
}

void* ZepSlotDestroy(void* o, unsigned int nFlags)
{
    /* Bit 0 of nFlags also frees the storage, so pass 1 for an object from new and 0 for one whose
       storage the caller keeps. */
    return ((void* (*)(void*, unsigned int))Slot(o, kDestructor))(o, nFlags);
}

/* A list: its table, its allocator, its element storage, its count, its capacity. */
typedef struct ZepListLayout
{
    /* Field order and sizes must match the real list, since the readers cast a bare pointer to
       this struct. With 8-byte pointers, nSize lies at offset 24. */
    void* pTable;
    void* pAllocator;
    const wchar_t* const* pElements;
    int nSize;
    int nAllocSize;
} ZepListLayout;

int ZepListCount(const void* pList)
{
    return ((const ZepListLayout*)pList)->nSize;
}

int ZepListCapacity(const void* pList)
{
    return ((const ZepListLayout*)pList)->nAllocSize;
}

const wchar_t* ZepListText(const void* pList, int i)
{
    const ZepListLayout* p = (const ZepListLayout*)pList;
    /* With nSize 2, indices 0 and 1 are read and 2 or -1 gives NULL. An empty list therefore never
       touches pElements. The returned text still belongs to the list. */
    if (i < 0 || i >= p->nSize)
        return NULL;
    return p->pElements[i];
}
