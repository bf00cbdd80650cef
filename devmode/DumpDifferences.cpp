// The comparison dump of the public DEVMODE fields.
#include "devmode/DevMode.h"
#include "devmode/DumpWriter.h"

#include "configurator/SlotGuard.h"
#include "foundation/WideFormat.h"

#include <cstring>

namespace {

// The longest line: two texts of 260 characters and a long name.
const size_t kLineChars = 1024;
// Stands in for a line that could not be written; it has no line break of its own.
const wchar_t kDot[] = L".";

// The public part: each name as text, then its bytes.
#define ZEP_PUBLIC(field) ZEP_DUMP_FIELD(L"DEVMODE::", DEVMODEW, field)
// Lists a text field a second time as raw bytes. The text comparison stops at the NUL, so a
// difference behind it shows up only through this entry, as "binary differs".
#define ZEP_PUBLIC_BYTES(field) ZEP_DUMP_FIELD_AS(L"DEVMODE::", DEVMODEW, field, dkBlock)
// The order here is the order of the lines in the dump.
const DumpField kPublicFields[] = {
    ZEP_PUBLIC(dmDeviceName),
    ZEP_PUBLIC_BYTES(dmDeviceName),
    ZEP_PUBLIC(dmSpecVersion),
    ZEP_PUBLIC(dmDriverVersion),
    ZEP_PUBLIC(dmSize),
    ZEP_PUBLIC(dmDriverExtra),
    ZEP_PUBLIC(dmFields),
    ZEP_PUBLIC(dmOrientation),
    ZEP_PUBLIC(dmPaperSize),
    ZEP_PUBLIC(dmPaperLength),
    ZEP_PUBLIC(dmPaperWidth),
    ZEP_PUBLIC(dmScale),
    ZEP_PUBLIC(dmCopies),
    ZEP_PUBLIC(dmDefaultSource),
    ZEP_PUBLIC(dmPrintQuality),
    ZEP_PUBLIC(dmColor),
    ZEP_PUBLIC(dmDuplex),
    ZEP_PUBLIC(dmYResolution),
    ZEP_PUBLIC(dmTTOption),
    ZEP_PUBLIC(dmCollate),
    ZEP_PUBLIC(dmFormName),
    ZEP_PUBLIC_BYTES(dmFormName),
    ZEP_PUBLIC(dmLogPixels),
    ZEP_PUBLIC(dmBitsPerPel),
    ZEP_PUBLIC(dmPelsWidth),
    ZEP_PUBLIC(dmPelsHeight),
    ZEP_PUBLIC(dmNup),
    ZEP_PUBLIC(dmDisplayFrequency),
    ZEP_PUBLIC(dmICMMethod),
    ZEP_PUBLIC(dmICMIntent),
    ZEP_PUBLIC(dmMediaType),
    ZEP_PUBLIC(dmDitherType),
    ZEP_PUBLIC(dmReserved1),
    ZEP_PUBLIC(dmReserved2),
    ZEP_PUBLIC(dmPanningWidth),
    ZEP_PUBLIC(dmPanningHeight),
};
#undef ZEP_PUBLIC
#undef ZEP_PUBLIC_BYTES

// A number field widened to 32 bits by its signedness; fields may be unaligned.
unsigned int NumberAt(const BYTE* p, DumpKind kind)
{
    // The 16-bit kinds are put together from single bytes, low byte first. The bytes FF FF give
    // 65535 as dkU16, but -1 as dkI16, which is returned as 0xFFFFFFFF. Every kind without a case
    // of its own is read as four bytes, so its field must be at least that long.
    switch (kind) {
    case dkU8:
        return p[0];
    case dkU16:
        return p[0] | (p[1] << 8);
    case dkI16:
        return static_cast<unsigned int>(static_cast<int>(static_cast<SHORT>(p[0] | (p[1] << 8))));
    default: {
        DWORD n;
        std::memcpy(&n, p, sizeof n);
        return n;
    }
    }
}

} // namespace

// A null buffer gets a size of 0, whatever cchOut says. m_cchRoom is initialised from m_cchOut, so
// the class must declare m_cchOut first.
CDumpWriter::CDumpWriter(WCHAR* pszOut, unsigned int cchOut)
    : m_pszOut(pszOut), m_cchOut(pszOut != nullptr ? cchOut : 0), m_cchRoom(m_cchOut)
{
    // Ends the text at once, so a dump without differences leaves an empty string.
    if (m_cchOut > 0)
        m_pszOut[0] = L'\0';
}

// Appends one line. m_cchRoom is the space left, including the place of the terminator, and nLimit
// is the room that must be exceeded for the line to be written in full. A negative cchLine, from a
// failed format, is caught before its unsigned copy is used as a length.
void CDumpWriter::Put(const wchar_t* pszLine, int cchLine, unsigned int nLimit)
{
    const wchar_t* psz = pszLine;
    unsigned int cch = static_cast<unsigned int>(cchLine);
    // A line that does not fit with its terminator gets the dot as well.
    if (cchLine < 0 || m_cchRoom <= nLimit || cch >= m_cchRoom) {
        // A dot needs more than 2 characters of room. Dumping does not stop at the first dot: each
        // later line that does not fit adds another, until room 3 becomes 2 and nothing more is
        // written.
        if (m_cchRoom <= 2)
            return;
        psz = kDot;
        cch = 1;
    }
    WCHAR* pEnd = m_pszOut + Written();
    std::memcpy(pEnd, psz, cch * sizeof(WCHAR));
    pEnd[cch] = L'\0';
    // The terminator is not counted, so the next line starts on top of it and the text stays in
    // one piece.
    m_cchRoom -= cch;
}

// The other side's value comes first, then the own one. Both forms show the same 32 bits: a field
// of -1 reads as -1 (0xffffffff).
void CDumpWriter::Number(const wchar_t* pszName, unsigned int nOther, unsigned int nOwn)
{
    wchar_t line[kLineChars];
    int n = ZepFormat(line, kLineChars, L"%s: %d (0x%x) -> %d (0x%x)\n", pszName, static_cast<int>(nOther), nOther,
                      static_cast<int>(nOwn), nOwn);
    Put(line, n, kLineLimit);
}

void CDumpWriter::Text(const wchar_t* pszName, const WCHAR* pOther, const WCHAR* pOwn, size_t cchField)
{
    // The texts as far as their NUL, never past their fields; a field may be unaligned.
    const size_t kMaxField = 260;
    if (cchField > kMaxField)
        cchField = kMaxField;
    // One character longer than the longest copy and filled with zeros, so a field that has no NUL
    // still ends as a string.
    wchar_t other[kMaxField + 1] = {};
    wchar_t own[kMaxField + 1] = {};
    std::memcpy(other, pOther, cchField * sizeof(WCHAR));
    std::memcpy(own, pOwn, cchField * sizeof(WCHAR));
    wchar_t line[kLineChars];
    int n = ZepFormat(line, kLineChars, L"%s: %s -> %s\n", pszName, other, own);
    Put(line, n, kTextLimit);
}

// Names the field without showing its content, which is also how a differing password is reported.
void CDumpWriter::Binary(const wchar_t* pszName)
{
    wchar_t line[kLineChars];
    int n = ZepFormat(line, kLineChars, L"%s: binary differs\n", pszName);
    Put(line, n, kLineLimit);
}

// Compares up to the first NUL the two texts share: "A4", NUL, "x" equals "A4", NUL, "y". Without
// a NUL all cchField characters count. Each character is copied out because the fields may be
// unaligned.
bool TextFieldsDiffer(const WCHAR* pA, const WCHAR* pB, size_t cchField)
{
    for (size_t i = 0; i < cchField; ++i) {
        WCHAR a, b;
        std::memcpy(&a, pA + i, sizeof a);
        std::memcpy(&b, pB + i, sizeof b);
        if (a != b)
            return true;
        if (a == L'\0')
            return false;
    }
    return false;
}

// Treats the field as pairs of bytes and compares each byte by itself. Byte 5 is the second member
// of pair 2, so its name ends in "[i].ubNext(i=2)".
void CDumpWriter::Options(const DumpField& field, const BYTE* pOther, const BYTE* pOwn)
{
    // Only a differing byte gets its indexed name.
    static const wchar_t* const kMembers[] = { L"ubCurOptIndex", L"ubNext" };
    for (unsigned int i = 0; i < field.cb; ++i) {
        if (pOther[i] == pOwn[i])
            continue;
        wchar_t name[96];
        // A name that does not fit its buffer drops only this byte's line; the loop goes on.
        if (ZepFormat(name, 96, L"%s[i].%s(i=%d)", field.pszName, kMembers[i % 2], static_cast<int>(i / 2)) < 0)
            continue;
        Number(name, pOther[i], pOwn[i]);
    }
}

// Walks the table and writes a line for what differs, in the form its kind asks for. Both sizes
// are in bytes and may be unequal.
void CDumpWriter::Fields(const DumpField* pFields, size_t nFields, const void* pOther, size_t cbOther,
                         const void* pOwn, size_t cbOwn)
{
    const BYTE* pTheirs = static_cast<const BYTE*>(pOther);
    const BYTE* pOurs = static_cast<const BYTE*>(pOwn);
    for (size_t i = 0; i < nFields; ++i) {
        const DumpField& field = pFields[i];
        // A field counts only if it lies completely inside both records. One that does not is
        // passed over, and later entries are still tried.
        size_t nEnd = static_cast<size_t>(field.nOffset) + field.cb;
        if (nEnd > cbOther || nEnd > cbOwn)
            continue;
        const BYTE* pA = pTheirs + field.nOffset;
        const BYTE* pB = pOurs + field.nOffset;
        const WCHAR* pTextA = reinterpret_cast<const WCHAR*>(pA);
        const WCHAR* pTextB = reinterpret_cast<const WCHAR*>(pB);
        switch (field.kind) {
        case dkText:
            if (TextFieldsDiffer(pTextA, pTextB, field.cb / sizeof(WCHAR)))
                Text(field.pszName, pTextA, pTextB, field.cb / sizeof(WCHAR));
            break;
        case dkPassword:
            // Neither text is ever written.
            if (TextFieldsDiffer(pTextA, pTextB, field.cb / sizeof(WCHAR)))
                Binary(field.pszName);
            break;
        case dkBlock:
            if (std::memcmp(pA, pB, field.cb) != 0)
                Binary(field.pszName);
            break;
        case dkOptions:
            Options(field, pA, pB);
            break;
        default: {
            unsigned int nTheirs = NumberAt(pA, field.kind);
            unsigned int nOurs = NumberAt(pB, field.kind);
            if (nTheirs != nOurs)
                Number(field.pszName, nTheirs, nOurs);
            break;
        }
        }
    }
}

// Compares the public part of pOther with the own DEVMODE and returns what Written() reports.
unsigned int CDevMode::DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Set up before the null checks, so the caller's buffer holds an empty string even when 0
        // is returned for a missing DEVMODE.
        CDumpWriter out(pszOut, cchOut);
        if (pOther == nullptr || m_pDevMode == nullptr)
            return 0;
        // A shorter public part has no such field: nothing past either dmSize is read.
        out.Fields(kPublicFields, pOther, pOther->dmSize, m_pDevMode, m_pDevMode->dmSize);
        return out.Written();
    });
}
