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
/* Read when the sheet's page is applied: edits of the returned DEVMODE, separated by
   spaces: "Name=value" sets word 0 of the feature's block (Name from the double's table
   of capability names, or "#id"), "lock=Name" locks the capability in the configurator
   the manager finds by the sheet's printer name. */
#define ZEP_UC_EDITS L"ZEP_UC_EDITS"
/* "1": a watcher of the test presses the sheet's buttons; otherwise the double's page
   presses OK itself as soon as it shows. */
#define ZEP_UC_WATCHED L"ZEP_UC_WATCHED"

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

/* What the sheet handler (the object's third slot) saw and did. */
#define ZEP_UC_SHEET_REASONS L"ZEP_UC_SHEET_REASONS" /* the reasons of the calls, joined by "," */
#define ZEP_UC_SHEET_ARGS L"ZEP_UC_SHEET_ARGS"       /* "ok" when every call came as (info, lParam, 0, 0)
                                                        with the header as INIT's lParam; else the
                                                        first thing that was not so */
#define ZEP_UC_HEADER L"ZEP_UC_HEADER"               /* the INIT header: "cbSize=%u Reserved=%u
                                                        hPrinter=%x fMode=%u cbOut=%u dmOut=%u
                                                        inIsOut=%u" (dmOut: dmSize + dmDriverExtra
                                                        of pdmOut) */
#define ZEP_UC_HEADER_NAME L"ZEP_UC_HEADER_NAME"     /* its pszPrinterName, the sheet's title */
#define ZEP_UC_PAGE L"ZEP_UC_PAGE"                   /* "1" when the page was added, else "0" */
#define ZEP_UC_SEEN L"ZEP_UC_SEEN"                   /* "Name=word 0 in pdmIn" of each value edit */
#define ZEP_UC_APPLIED L"ZEP_UC_APPLIED"             /* what each edit answered, then the copy back:
                                                        "Name=value:<SetFeatureData>",
                                                        "lock=Name:<SetCapabilityLock>",
                                                        "out:<GetDevMode>" */
#define ZEP_UC_SET_RESULT L"ZEP_UC_SET_RESULT"       /* what CPSFUNC_SET_RESULT answered */

#define ZEP_UC_NAMES                                                                                \
    ZEP_UC_MODE, ZEP_UC_PRINTER, ZEP_UC_REFUSE_AT, ZEP_UC_ATTACHES, ZEP_UC_DETACHES, ZEP_UC_INITS, ZEP_UC_RELEASES,     \
        ZEP_UC_SHEET_CALLS, ZEP_UC_PLUGIN, ZEP_UC_RELEASE_PLUGIN, ZEP_UC_OBJECT, ZEP_UC_MANAGER,       \
        ZEP_UC_VALID, ZEP_UC_ALLOCATOR, ZEP_UC_BASEPATH, ZEP_UC_CONFIGURATOR, ZEP_UC_EDITS, ZEP_UC_WATCHED, \
        ZEP_UC_SHEET_REASONS, ZEP_UC_SHEET_ARGS, ZEP_UC_HEADER, ZEP_UC_HEADER_NAME, ZEP_UC_PAGE, ZEP_UC_SEEN, \
        ZEP_UC_APPLIED, ZEP_UC_SET_RESULT
