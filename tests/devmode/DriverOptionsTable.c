/*
 * Plain C functions in a two-slot table record their arguments in the caller's struct and return
 * 0, once ZepInitDriverOptionsDouble has zeroed the struct and installed the table.
 */
#include "DriverOptionsTable.h"

#include <stdio.h>
#include <string.h>

typedef long (*SetOptionsFn)(void* self, unsigned long dwFlags, const char* pPairs, unsigned long cbPairs,
                             unsigned long* pdwResult);
typedef long (*LookupFn)(void* self, const char* pszFeature, unsigned short nOption, char** ppszOption);

static long SetOptions(void* self, unsigned long dwFlags, const char* pPairs, unsigned long cbPairs,
                       unsigned long* pdwResult)
{
    ZepDriverOptionsDouble* p = (ZepDriverOptionsDouble*)self;
    ++p->nSetCalls;
    p->nFlags = dwFlags;
    p->cbPairs = cbPairs;
    /* An oversized list is not copied, but cbPairs still holds the size that was passed. */
    if (cbPairs <= sizeof p->pairs)
        memcpy(p->pairs, pPairs, cbPairs);
    if (pdwResult != NULL)
        *pdwResult = 0;
    return 0;
}

static long Lookup(void* self, const char* pszFeature, unsigned short nOption, char** ppszOption)
{
    ZepDriverOptionsDouble* p = (ZepDriverOptionsDouble*)self;
    ++p->nLookupCalls;
    /* Copying at most 299 characters leaves the last byte at the zero set by the init, so a long
       name stays terminated. */
    strncpy(p->feature, pszFeature, sizeof p->feature - 1);
    p->nOption = nOption;
    snprintf(p->option, sizeof p->option, "opt%u", (unsigned)nOption);
    *ppszOption = p->option;
    return 0;
}

/* Slot 0: set the options; slot 1: name an option. */
static const void* const s_vtable[2] = { (const void*)(SetOptionsFn)SetOptions, (const void*)(LookupFn)Lookup };

void ZepInitDriverOptionsDouble(ZepDriverOptionsDouble* pDouble)
{
    memset(pDouble, 0, sizeof *pDouble);
    /* The pointer is the struct's first member, so a C++ caller finds it at offset 0. */
    pDouble->vtable = s_vtable;
}
