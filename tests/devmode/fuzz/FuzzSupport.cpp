/*
 * Reports a crash so that the case can be run again, and checks a text dump for writes outside its
 * room. The fuzz program registers the addresses of its own counters and record pointer once,
 * before its first case. The fault handler reads them only when a fault comes, so the loop just
 * keeps its variables current. The dump check relies on the same handler: a write past the room
 * hits a page without access and ends the process there, while the other faults come back as a
 * message.
 */
#include "fuzz/FuzzSupport.h"

#include "devmode/DevMode.h"

#include "DevModeTestSupport.h"

#include <cstdio>
#include <cstring>

namespace {

// These point into the program's own variables, so those must live until the process ends; the
// handler is not removed.
const char* g_pszProgram = "";
const volatile unsigned* g_pnCase = nullptr;
const unsigned* g_pnSeed = nullptr;
const std::vector<unsigned char>* volatile* g_ppRecord = nullptr;

// A vectored handler runs before frame-based ones, so a listed fault ends the process even inside
// code that would have handled it. Other exceptions go on to the next handler.
LONG CALLBACK OnFault(EXCEPTION_POINTERS* pInfo)
{
    const DWORD code = pInfo->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_STACK_OVERFLOW && code != EXCEPTION_INT_DIVIDE_BY_ZERO &&
        code != EXCEPTION_ARRAY_BOUNDS_EXCEEDED)
        return EXCEPTION_CONTINUE_SEARCH;
    std::printf("%s: fault 0x%lx in case %u of seed %u\n", g_pszProgram, static_cast<unsigned long>(code), *g_pnCase,
                *g_pnSeed);
    // Two levels can be null: the outer when the program registered no record, the inner while no
    // record is set.
    const std::vector<unsigned char>* pRecord = g_ppRecord != nullptr ? *g_ppRecord : nullptr;
    if (pRecord != nullptr) {
        std::printf("%s: the record, %u bytes:", g_pszProgram, static_cast<unsigned>(pRecord->size()));
        // A line break comes before bytes 0, 32, 64 and so on, which also puts the first row below
        // the heading.
        for (size_t i = 0; i < pRecord->size(); ++i)
            std::printf("%s%02x", i % 32 == 0 ? "\n" : "", (*pRecord)[i]);
        std::printf("\n");
    }
    // ExitProcess skips the program's normal exit, so buffered output is written out first.
    std::fflush(stdout);
    ExitProcess(3);
}

} // namespace

// Some constraints name values that the same model offers: Duplex names PaperType 3, and
// PaperSource 4 names PaperSize 11. Keep such pairs in step when changing items.
const char kRichModelCapabilities[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='ColorCopies' VALUE='TRUE'/>"
    "<Capability ID='GrayCopies' VALUE='TRUE'/>"
    "<Capability ID='Copies' VALUE='TRUE'/>"
    "<Capability ID='Collate' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'><Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints>"
    "<Items><Item VALUE='0'/><Item VALUE='1'/><Item VALUE='2'/></Items></Capability>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item ID='ENVELOPE' VALUE='6'/>"
    "<Item VALUE='3'/></Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/><Item VALUE='20' ENVELOPE='TRUE'/>"
    "<Item VALUE='11' LARGE='TRUE'/></Items></Capability>"
    "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='7'/><Item ID='TRAY1' VALUE='3'/>"
    "<Item VALUE='4'><Constraints ID='PaperSize'><Constraint VALUE='11'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='JobTimeout' VALUE='TRUE'/>"
    "<Capability ID='EmulationLanguage' VALUE='TRUE'/>"
    "<Capability ID='Finisher' VALUE='TRUE'/>"
    "<Capability ID='MailBox' VALUE='TRUE'><Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
    "</Capability>"
    "<Capability ID='Stapler' VALUE='TRUE'><Constraints ID='Finisher'><Constraint VALUE='0'/></Constraints>"
    "</Capability>"
    "<Capability ID='HolePunching' VALUE='TRUE'/>"
    "<Capability ID='OutputBin' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'/></Items></Capability>"
    "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
    "<Capability ID='Scaling' VALUE='TRUE'/>"
    "<Capability ID='Orientation' VALUE='TRUE'/>"
    "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
    "<Capability ID='SpecialPages' VALUE='TRUE'/>"
    "<Capability ID='TransparencySeparator' VALUE='TRUE'/>"
    "<Capability ID='Quality' VALUE='TRUE'><Items><Item VALUE='300'/><Item VALUE='600'/></Items></Capability>"
    "<Capability ID='TonerSave' VALUE='TRUE'/>"
    "<Capability ID='Overlay' VALUE='TRUE'/>"
    "<Capability ID='Watermark' VALUE='TRUE'/>"
    "<Capability ID='OptionalHDD' VALUE='TRUE'/>"
    "<Capability ID='OutputForm' VALUE='TRUE'/>"
    "<Capability ID='PrintHold' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='4'><Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='PrintMode' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='10'/></Items></Capability>"
    "<Capability ID='EcoPrinting' VALUE='TRUE'/>"
    "<Capability ID='EcoOptions' VALUE='TRUE'><Items><Item ID='Nup' VALUE='TRUE'/></Items></Capability>"
    "<Capability ID='EcoPrintingConfirm' VALUE='TRUE'/>"
    "<Capability ID='CMS01' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='CMS02' VALUE='TRUE' COLOR='23' GRAY='58'/>"
    "<Capability ID='DefaultDEVMODE'><Items><Item ID='PaperSize' VALUE='9'/></Items></Capability>";

void CatchFaults(const char* pszProgram, const volatile unsigned* pnCase, const unsigned* pnSeed,
                 const std::vector<unsigned char>* volatile* ppRecord)
{
    // The pointers are set before the handler is added, because it reads the case and the seed
    // without a null check.
    g_pszProgram = pszProgram;
    g_pnCase = pnCase;
    g_pnSeed = pnSeed;
    g_ppRecord = ppRecord;
    AddVectoredExceptionHandler(1, OnFault);
}

std::vector<unsigned char> HeldBytes(IDevMode* p)
{
    const DEVMODEW* pdm = p->GetDevModePtr();
    if (pdm == nullptr)
        return std::vector<unsigned char>();
    const BYTE* pb = reinterpret_cast<const BYTE*>(pdm);
    return std::vector<unsigned char>(pb, pb + p->GetSize());
}

const char* RunDump(IDevMode* p, const DEVMODEW* pOther, unsigned cch, std::wstring* pText)
{
    // Unchecked cast: p must be a CDevMode and hold a record.
    CDevMode* pObject = static_cast<CDevMode*>(p);
    // Copies the whole buffer, not GetSize bytes, so a change behind the size the record claims
    // shows too.
    const Bytes before(reinterpret_cast<BYTE*>(pObject->m_pDevMode),
                       reinterpret_cast<BYTE*>(pObject->m_pDevMode) + pObject->m_cbDevMode);
    // With cch 100 the block is 108 WCHARs, or 216 bytes: 16 marked bytes, then 200 of room up to
    // the guarded page.
    const size_t kFront = 8;
    GuardedBytes out(Bytes((kFront + cch) * sizeof(WCHAR), 0xA7));
    WCHAR* pszOut = reinterpret_cast<WCHAR*>(out.Data()) + kFront;
    const unsigned n = p->DumpDifferences(pOther, pszOut, cch);
    if (pText != nullptr)
        pText->clear();
    for (size_t i = 0; i < kFront * sizeof(WCHAR); ++i) {
        if (out.Data()[i] != 0xA7)
            return "written before the buffer";
    }
    if (std::memcmp(before.data(), pObject->m_pDevMode, before.size()) != 0)
        return "the object's DEVMODE changed";
    // Without room there is not even a terminator to look for, so the one right result is 0.
    if (cch == 0)
        return n != 0 ? "a result without a buffer" : nullptr;
    // The search is bounded by cch, since an unterminated text would lead it into the page without
    // access.
    size_t nLength = 0;
    while (nLength < cch && pszOut[nLength] != L'\0')
        ++nLength;
    // With cch 4, "abc" and its terminator give length 3 and pass; four letters give 4 and fail.
    if (nLength == cch)
        return "no terminator inside the buffer";
    // Handed over before the last check, so the caller has the text even when the length is wrong.
    if (pText != nullptr)
        pText->assign(pszOut, nLength);
    return nLength != n ? "the result is not the text's length" : nullptr;
}
