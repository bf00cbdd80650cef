// The comparison dump of the public DEVMODE fields.
#include "devmode/DevMode.h"
#include "devmode/DumpWriter.h"

#include "configurator/SlotGuard.h"
#include "foundation/WideFormat.h"

#include <cstring>

namespace {

// The longest line: two texts of 260 characters and a long name.
const size_t kLineChars = 1024;
const wchar_t kDot[] = L".";

enum FieldKind
{
    fkText,   // WCHAR[32]: text line, then binary line over its 64 bytes
    fkU16,
    fkI16,
    fkU32,
};

struct PublicField
{
    const wchar_t* pszName;
    size_t offset;
    FieldKind kind;
};

#define ZEP_PUBLIC(field, kind) { L"DEVMODE::" #field, offsetof(DEVMODEW, field), kind }
const PublicField kPublicFields[] = {
    ZEP_PUBLIC(dmDeviceName, fkText),
    ZEP_PUBLIC(dmSpecVersion, fkU16),
    ZEP_PUBLIC(dmDriverVersion, fkU16),
    ZEP_PUBLIC(dmSize, fkU16),
    ZEP_PUBLIC(dmDriverExtra, fkU16),
    ZEP_PUBLIC(dmFields, fkU32),
    ZEP_PUBLIC(dmOrientation, fkI16),
    ZEP_PUBLIC(dmPaperSize, fkI16),
    ZEP_PUBLIC(dmPaperLength, fkI16),
    ZEP_PUBLIC(dmPaperWidth, fkI16),
    ZEP_PUBLIC(dmScale, fkI16),
    ZEP_PUBLIC(dmCopies, fkI16),
    ZEP_PUBLIC(dmDefaultSource, fkI16),
    ZEP_PUBLIC(dmPrintQuality, fkI16),
    ZEP_PUBLIC(dmColor, fkI16),
    ZEP_PUBLIC(dmDuplex, fkI16),
    ZEP_PUBLIC(dmYResolution, fkI16),
    ZEP_PUBLIC(dmTTOption, fkI16),
    ZEP_PUBLIC(dmCollate, fkI16),
    ZEP_PUBLIC(dmFormName, fkText),
    ZEP_PUBLIC(dmLogPixels, fkU16),
    ZEP_PUBLIC(dmBitsPerPel, fkU32),
    ZEP_PUBLIC(dmPelsWidth, fkU32),
    ZEP_PUBLIC(dmPelsHeight, fkU32),
    ZEP_PUBLIC(dmNup, fkU32),
    ZEP_PUBLIC(dmDisplayFrequency, fkU32),
    ZEP_PUBLIC(dmICMMethod, fkU32),
    ZEP_PUBLIC(dmICMIntent, fkU32),
    ZEP_PUBLIC(dmMediaType, fkU32),
    ZEP_PUBLIC(dmDitherType, fkU32),
    ZEP_PUBLIC(dmReserved1, fkU32),
    ZEP_PUBLIC(dmReserved2, fkU32),
    ZEP_PUBLIC(dmPanningWidth, fkU32),
    ZEP_PUBLIC(dmPanningHeight, fkU32),
};
#undef ZEP_PUBLIC

const size_t kNameChars = 32;   // dmDeviceName and dmFormName

size_t FieldSize(FieldKind kind)
{
    return kind == fkText ? kNameChars * sizeof(WCHAR) : kind == fkU32 ? 4 : 2;
}

// The field widened to 32 bits: words by their sign, 32-bit fields as they are.
unsigned int FieldValue(const BYTE* p, FieldKind kind)
{
    if (kind == fkU32) {
        DWORD n;
        std::memcpy(&n, p, sizeof n);
        return n;
    }
    WORD w;
    std::memcpy(&w, p, sizeof w);
    if (kind == fkI16)
        return static_cast<unsigned int>(static_cast<int>(static_cast<SHORT>(w)));
    return w;
}

} // namespace

CDumpWriter::CDumpWriter(WCHAR* pszOut, unsigned int cchOut)
    : m_pszOut(pszOut), m_cchOut(pszOut != nullptr ? cchOut : 0), m_cchRoom(m_cchOut)
{
    if (m_cchOut > 0)
        m_pszOut[0] = L'\0';
}

void CDumpWriter::Put(const wchar_t* pszLine, int cchLine, unsigned int nLimit)
{
    const wchar_t* psz = pszLine;
    unsigned int cch = static_cast<unsigned int>(cchLine);
    // A line that does not fit with its terminator gets the dot as well.
    if (cchLine < 0 || m_cchRoom <= nLimit || cch >= m_cchRoom) {
        if (m_cchRoom <= 2)
            return;
        psz = kDot;
        cch = 1;
    }
    WCHAR* pEnd = m_pszOut + Written();
    std::memcpy(pEnd, psz, cch * sizeof(WCHAR));
    pEnd[cch] = L'\0';
    m_cchRoom -= cch;
}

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
    wchar_t other[kMaxField + 1] = {};
    wchar_t own[kMaxField + 1] = {};
    std::memcpy(other, pOther, cchField * sizeof(WCHAR));
    std::memcpy(own, pOwn, cchField * sizeof(WCHAR));
    wchar_t line[kLineChars];
    int n = ZepFormat(line, kLineChars, L"%s: %s -> %s\n", pszName, other, own);
    Put(line, n, kTextLimit);
}

void CDumpWriter::Binary(const wchar_t* pszName)
{
    wchar_t line[kLineChars];
    int n = ZepFormat(line, kLineChars, L"%s: binary differs\n", pszName);
    Put(line, n, kLineLimit);
}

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

unsigned int CDevMode::DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        CDumpWriter out(pszOut, cchOut);
        if (pOther == nullptr || m_pDevMode == nullptr)
            return 0;
        const BYTE* pTheirs = reinterpret_cast<const BYTE*>(pOther);
        const BYTE* pOurs = reinterpret_cast<const BYTE*>(m_pDevMode);
        // A shorter public part has no such field: nothing past either dmSize is read.
        size_t cbPublic = pOther->dmSize < m_pDevMode->dmSize ? pOther->dmSize : m_pDevMode->dmSize;
        for (const PublicField& field : kPublicFields) {
            size_t cb = FieldSize(field.kind);
            if (field.offset + cb > cbPublic)
                continue;
            const BYTE* pA = pTheirs + field.offset;
            const BYTE* pB = pOurs + field.offset;
            if (field.kind == fkText) {
                const WCHAR* pTextA = reinterpret_cast<const WCHAR*>(pA);
                const WCHAR* pTextB = reinterpret_cast<const WCHAR*>(pB);
                if (TextFieldsDiffer(pTextA, pTextB, kNameChars))
                    out.Text(field.pszName, pTextA, pTextB, kNameChars);
                if (std::memcmp(pA, pB, cb) != 0)
                    out.Binary(field.pszName);
                continue;
            }
            unsigned int nTheirs = FieldValue(pA, field.kind);
            unsigned int nOurs = FieldValue(pB, field.kind);
            if (nTheirs != nOurs)
                out.Number(field.pszName, nTheirs, nOurs);
        }
        return out.Written();
    });
}
