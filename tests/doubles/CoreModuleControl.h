/* What the core-module double records and how it is steered. It reports through the
   process environment, so that its counts and its last words outlive its unloading;
   a test clears the names before it starts (ZepCoreRecordNames lists them). */
#pragma once

/* Steering, read when CoreInitialize runs. */
#define ZEP_UC_MODE L"ZEP_UC_MODE"           /* "" attach with a manager out; "none" no attach;
                                                "nullmanager" attach with a null first argument */
#define ZEP_UC_PRINTER L"ZEP_UC_PRINTER"     /* the name asked of the manager's GetConfigurator */
#define ZEP_UC_REFUSE_AT L"ZEP_UC_REFUSE_AT" /* n: the n-th CoreInitialize (counted from 1 in
                                                ZEP_UC_INITS) does not attach; unset: every one does */

/* Counts (decimal). */
#define ZEP_UC_ATTACHES L"ZEP_UC_ATTACHES"   /* DllMain, process attach */
#define ZEP_UC_DETACHES L"ZEP_UC_DETACHES"   /* DllMain, process detach */
#define ZEP_UC_INITS L"ZEP_UC_INITS"         /* CoreInitialize */
#define ZEP_UC_RELEASES L"ZEP_UC_RELEASES"   /* CoreRelease */
#define ZEP_UC_SHEET_CALLS L"ZEP_UC_SHEET_CALLS" /* third slot of the module's object */

/* What CoreInitialize saw and answered (addresses in hexadecimal, without "0x"). */
#define ZEP_UC_PLUGIN L"ZEP_UC_PLUGIN"               /* the plug-in given to CoreInitialize */
#define ZEP_UC_RELEASE_PLUGIN L"ZEP_UC_RELEASE_PLUGIN" /* the plug-in given to CoreRelease */
#define ZEP_UC_OBJECT L"ZEP_UC_OBJECT"               /* the module's object handed to AttachCore */
#define ZEP_UC_MANAGER L"ZEP_UC_MANAGER"             /* the manager AttachCore gave, "0" for none */
#define ZEP_UC_VALID L"ZEP_UC_VALID"                 /* IsValid right after attaching: "1" or "0" */
#define ZEP_UC_ALLOCATOR L"ZEP_UC_ALLOCATOR"         /* "ok", or the allocator check that failed */
#define ZEP_UC_BASEPATH L"ZEP_UC_BASEPATH"           /* GetBasePath of the manager's stub configurator */
#define ZEP_UC_CONFIGURATOR L"ZEP_UC_CONFIGURATOR"   /* GetPrinterName of the configurator the manager
                                                        found for ZEP_UC_PRINTER, or "(none)" */

#define ZEP_UC_NAMES                                                                                \
    ZEP_UC_MODE, ZEP_UC_PRINTER, ZEP_UC_REFUSE_AT, ZEP_UC_ATTACHES, ZEP_UC_DETACHES, ZEP_UC_INITS, ZEP_UC_RELEASES,     \
        ZEP_UC_SHEET_CALLS, ZEP_UC_PLUGIN, ZEP_UC_RELEASE_PLUGIN, ZEP_UC_OBJECT, ZEP_UC_MANAGER,       \
        ZEP_UC_VALID, ZEP_UC_ALLOCATOR, ZEP_UC_BASEPATH, ZEP_UC_CONFIGURATOR
