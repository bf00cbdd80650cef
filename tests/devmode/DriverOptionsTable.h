/* The print driver's option list as the driver builds it: a table of two operations in
   their fixed order, written in C from the contract alone, so that an operation moved in
   the C++ declaration does not move here with it. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZepDriverOptionsDouble
{
    const void* vtable;
    int nSetCalls;
    int nLookupCalls;
    unsigned long nFlags;
    unsigned long cbPairs;
    char pairs[1100];
    char feature[300];
    unsigned short nOption;
    char option[32];
} ZepDriverOptionsDouble;

/* A list whose lookup names option n of any feature "opt<n>" and whose set takes all. */
void ZepInitDriverOptionsDouble(ZepDriverOptionsDouble* pDouble);

#ifdef __cplusplus
}
#endif
