/* What the network-query module double records and how it is steered. The library loads
   the module for each query and frees it afterwards, so the double reports through the
   process environment, where its counts and its last words outlive it; a test clears the
   names first (ZEP_N_NAMES lists them). */
#pragma once

/* Steering, read at each call. */
#define ZEP_N_PREPARE L"ZEP_N_PREPARE"   /* "" a handle and TRUE; "false" FALSE; "nullhandle" TRUE
                                            without a handle */
#define ZEP_N_UPDATE L"ZEP_N_UPDATE"     /* "" TRUE with the response; "false" FALSE; "null" TRUE
                                            with a null response */
#define ZEP_N_RESPONSE L"ZEP_N_RESPONSE" /* the file whose bytes, read as UTF-8, are the response;
                                            unset: an empty text */
#define ZEP_N_DELAY L"ZEP_N_DELAY"       /* milliseconds the update call waits before it answers */

/* Counts (decimal). */
#define ZEP_N_LOADS L"ZEP_N_LOADS"         /* DllMain, process attach */
#define ZEP_N_UNLOADS L"ZEP_N_UNLOADS"     /* DllMain, process detach */
#define ZEP_N_COMPLETES L"ZEP_N_COMPLETES" /* SNMP_CompleteQuery */

/* The calls in order, joined by ",": "load", "prepare", "share" (SNMP_AutoUpdate_XML_Share),
   "update" (SNMP_AutoUpdate_XML), "answer" (the update call returns), "complete", "unload". */
#define ZEP_N_CALLS L"ZEP_N_CALLS"
/* What the calls were given (handles in hexadecimal, without "0x"). */
#define ZEP_N_HANDLE L"ZEP_N_HANDLE"                   /* the handle SNMP_PrepareQuery gave */
#define ZEP_N_UPDATE_HANDLE L"ZEP_N_UPDATE_HANDLE"     /* the handle of the update call */
#define ZEP_N_COMPLETE_HANDLE L"ZEP_N_COMPLETE_HANDLE" /* the handle of SNMP_CompleteQuery */
#define ZEP_N_PORT L"ZEP_N_PORT"
#define ZEP_N_SERVER L"ZEP_N_SERVER"                   /* "(null)" for none; "(plain)" when the
                                                          form without a server was called */
#define ZEP_N_REQUEST L"ZEP_N_REQUEST"

#define ZEP_N_NAMES                                                                                     \
    ZEP_N_PREPARE, ZEP_N_UPDATE, ZEP_N_RESPONSE, ZEP_N_DELAY, ZEP_N_LOADS, ZEP_N_UNLOADS, ZEP_N_COMPLETES, \
        ZEP_N_CALLS, ZEP_N_HANDLE, ZEP_N_UPDATE_HANDLE, ZEP_N_COMPLETE_HANDLE, ZEP_N_PORT, ZEP_N_SERVER,   \
        ZEP_N_REQUEST
