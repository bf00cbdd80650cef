/* Calls of the configurator's slots by index with the caller's own arguments, and the
   text lists it hands out read through their layout, as the driver's core module does
   both. Written in C from the interface contract, without the library's headers. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char ZepBool; /* bool: one byte */

unsigned int ZepSlotGetApplicationName(void* pObject, wchar_t* pszBuffer, unsigned int cch, int bNotSpooler);
void ZepSlotSetPrinterNameHandle(void* pObject, void* hPrinter);
void ZepSlotSetPrinterNameText(void* pObject, const wchar_t* pszName);
void ZepSlotSetPrinterProcessor(void* pObject, const wchar_t* pszName);
/* A slot of the form () -> bool, for the printer questions, IsRightToLeft,
   GetAutoConfiguration and AddRef. */
ZepBool ZepSlotQuestion(void* pObject, int nSlot);
void ZepSlotRelease(void* pObject);
void ZepSlotGetTranslation(void* pObject, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszGroup,
                           const wchar_t* pszId);
ZepBool ZepSlotIsEcoOption(void* pObject, int nId);
ZepBool ZepSlotGetCustomPaperSize(void* pObject, void* pRecord);
ZepBool ZepSlotGetWatermarkText(void* pObject, const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcch);
ZepBool ZepSlotIsWatermarkPlaceholder(void* pObject, const wchar_t* pszName);
ZepBool ZepSlotGetWatermarkInfo(void* pObject, int nIndex, void* pRecord);
/* The node queries write one interface pointer into *ppNode and return ppNode. */
void** ZepSlotGetFeatureNode(void* pObject, void** ppNode, const wchar_t* pszId);
void** ZepSlotGetPageNode(void* pObject, void** ppNode, const wchar_t* pszId);
void ZepSlotGetFeatureMessage(void* pObject, wchar_t* pszBuffer, int cch, const wchar_t* pszFeature,
                              const wchar_t* pszMessage);
void ZepSlotGetPageOfFeature(void* pObject, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszFeature);
void ZepSlotGetPagePath(void* pObject, wchar_t* pszBuffer, unsigned int cch, const wchar_t* pszFeature);
int ZepSlotGetPopupButtons(void* pObject, void** ppList, const wchar_t* pszPage, ZepBool bRecursive);
/* nSheet 0, 1, 2: printer settings, document properties, advanced properties. */
int ZepSlotSheetPages(void* pObject, int nSheet, void** ppList);
void ZepSlotReleaseObject(void* pObject, void** ppList);
void* ZepSlotShowHelpTopic(void* pObject, void* pReserved, const wchar_t* pszTopic, unsigned int nCommand,
                           unsigned int nData);
void* ZepSlotDestroy(void* pObject, unsigned int nFlags);

/* A list of texts: its element count and its element i (a counted string is one
   pointer to its characters). */
int ZepListCount(const void* pList);
int ZepListCapacity(const void* pList);
const wchar_t* ZepListText(const void* pList, int i);

#ifdef __cplusplus
}
#endif
