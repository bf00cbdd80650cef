#pragma once
// The writer of the comparison dumps: one line per differing field into the caller's
// buffer, the other DEVMODE's value first. A line is written only while the room left is
// above its threshold and holds it whole; else a "." stands for it while the room is
// above 2, and then nothing. The text is always terminated.
#include <windows.h>

#include <cstddef>
#include <type_traits>

// How a record field is compared and printed.
enum DumpKind : unsigned char
{
    dkU8,         // numbers, widened to 32 bits: u8 and u16 with zeros, i16 with its sign,
    dkU16,        // 32-bit fields as stored
    dkI16,
    dkU32,
    dkText,       // WCHAR[n]: compared and printed as text within the array
    dkPassword,   // WCHAR[n]: compared as text, reported by name only
    dkBlock,      // bytes compared whole, reported by name only
    dkOptions,    // {u8 ubCurOptIndex, u8 ubNext}[n]: each byte a number under its indexed name
};

// One field of a record: its line name, its place and width in bytes, its kind.
struct DumpField
{
    const wchar_t* pszName;
    unsigned short nOffset;
    unsigned short cb;
    DumpKind kind;
};

// The kind of a field follows from its type in the packed record.
template <class T> struct DumpKindOf;
template <> struct DumpKindOf<BYTE> { static constexpr DumpKind value = dkU8; };
template <> struct DumpKindOf<WORD> { static constexpr DumpKind value = dkU16; };
template <> struct DumpKindOf<SHORT> { static constexpr DumpKind value = dkI16; };
template <> struct DumpKindOf<DWORD> { static constexpr DumpKind value = dkU32; };
template <> struct DumpKindOf<LONG> { static constexpr DumpKind value = dkU32; };
template <size_t N> struct DumpKindOf<WCHAR[N]> { static constexpr DumpKind value = dkText; };
template <size_t N> struct DumpKindOf<BYTE[N]> { static constexpr DumpKind value = dkBlock; };
template <size_t N> struct DumpKindOf<WORD[N]> { static constexpr DumpKind value = dkBlock; };
template <size_t N> struct DumpKindOf<DWORD[N]> { static constexpr DumpKind value = dkBlock; };

#define ZEP_DUMP_TYPE(record, field) std::remove_reference<decltype(static_cast<record*>(nullptr)->field)>::type
// A field under the name prefix + its member path ("OEMDEV::" "Lumatik[0]"), of the kind
// of its type, or of the kind given.
#define ZEP_DUMP_FIELD_AS(prefix, record, field, kind)                                             \
    {                                                                                               \
        prefix #field, static_cast<unsigned short>(offsetof(record, field)),                        \
            static_cast<unsigned short>(sizeof(ZEP_DUMP_TYPE(record, field))), kind                 \
    }
#define ZEP_DUMP_FIELD(prefix, record, field) \
    ZEP_DUMP_FIELD_AS(prefix, record, field, DumpKindOf<ZEP_DUMP_TYPE(record, field)>::value)

class CDumpWriter
{
public:
    // Writes the empty text; a cchOut of 0 gets nothing at all.
    CDumpWriter(WCHAR* pszOut, unsigned int cchOut);

    // "%s: %d (0x%x) -> %d (0x%x)\n" with both values widened to 32 bits by the caller.
    void Number(const wchar_t* pszName, unsigned int nOther, unsigned int nOwn);
    // "%s: %s -> %s\n" with each text up to its NUL, never past cchField characters.
    void Text(const wchar_t* pszName, const WCHAR* pOther, const WCHAR* pOwn, size_t cchField);
    // "%s: binary differs\n": the name only, never the values.
    void Binary(const wchar_t* pszName);

    // The lines of the fields, in table order, in which the record at pOther differs from
    // the one at pOwn. A field that does not lie wholly within the cbOther bytes at pOther
    // and the cbOwn bytes at pOwn is not read and gives no line.
    void Fields(const DumpField* pFields, size_t nFields, const void* pOther, size_t cbOther, const void* pOwn,
                size_t cbOwn);
    template <size_t N>
    void Fields(const DumpField (&fields)[N], const void* pOther, size_t cbOther, const void* pOwn, size_t cbOwn)
    {
        Fields(fields, N, pOther, cbOther, pOwn, cbOwn);
    }

    // The WCHARs written, terminator not counted.
    unsigned int Written() const { return m_cchOut - m_cchRoom; }
    // The WCHARs left.
    unsigned int Room() const { return m_cchRoom; }

    static const unsigned int kTextLimit = 512;
    static const unsigned int kLineLimit = 128;

private:
    void Options(const DumpField& field, const BYTE* pOther, const BYTE* pOwn);
    void Put(const wchar_t* pszLine, int cchLine, unsigned int nLimit);

    WCHAR* m_pszOut;
    unsigned int m_cchOut;
    unsigned int m_cchRoom;
};

// Two text fields of cchField characters compared as texts: up to the first difference
// or a NUL that both hold.
bool TextFieldsDiffer(const WCHAR* pA, const WCHAR* pB, size_t cchField);
