/*
 * Implements a reference-counted, copy-on-write wide string. An object holds one pointer to
 * characters that sit directly behind a header with the count, text length and capacity. Copies
 * share the buffer; a method that edits in place first calls PrepareWrite to get an unshared one,
 * then sets the text, terminator and length. Methods that replace the text build a new buffer with
 * Allocate, drop the old one through Release and take the new pointer. Default-made and released
 * strings point at one static buffer whose count of -1 marks it as neither counted nor written.
 */
#include "foundation/WideString.h"

#include "foundation/WideFormat.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// The shared empty string: a header that is never freed, followed by one 0.
struct EmptyString
{
    // The fields up to chNil must match the layout of CString::Data, because Header() is also
    // applied to a pointer to chNil.
    long nRefs;
    int nDataLength;
    int nAllocLength;
    wchar_t chNil[2];
};
EmptyString g_emptyString = { -1, 0, 0, { 0, 0 } };

int SafeLength(const wchar_t* psz) noexcept
{
    // The cap of INT_MAX / 2 lies above the limit in Allocate, so an overlong text ends in
    // bad_alloc instead of a wrapped length.
    if (psz == nullptr)
        return 0;
    size_t n = wcslen(psz);
    return n > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(n);
}

// Orders by unsigned 16-bit code unit, not by language rules, and goes by the lengths, so embedded
// zeros count. On a common prefix the shorter text comes first: "ab" against "abc" gives -1.
int CompareUnits(const wchar_t* a, int na, const wchar_t* b, int nb) noexcept
{
    int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        unsigned ua = static_cast<unsigned short>(a[i]);
        unsigned ub = static_cast<unsigned short>(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

wchar_t* CString::EmptyData() noexcept
{
    return g_emptyString.chNil;
}

// Returns a buffer with count 1, owned by the caller, with the last terminator already set. The
// text length is preset to nLength, so a caller that fills less must correct it. The limit keeps
// the byte count within a 32-bit size_t.
CString::Data* CString::Allocate(int nLength)
{
    if (nLength < 0 || nLength > INT_MAX / 4)
        throw std::bad_alloc();
    size_t bytes = sizeof(Data) + (static_cast<size_t>(nLength) + 1) * sizeof(wchar_t);
    Data* p = static_cast<Data*>(std::malloc(bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    p->nRefs = 1;
    p->nDataLength = nLength;
    p->nAllocLength = nLength;
    reinterpret_cast<wchar_t*>(p + 1)[nLength] = L'\0';
    return p;
}

void CString::Release() noexcept
{
    if (m_pszData != EmptyData()) {
        Data* p = Header();
        // Buffers may be shared between strings on different threads, so the count changes
        // atomically and whoever brings it to 0 frees the memory.
        if (InterlockedDecrement(&p->nRefs) == 0)
            std::free(p);
    }
    m_pszData = EmptyData();
}

CString::CString() noexcept : m_pszData(EmptyData()) {}

CString::CString(const CString& other) noexcept : m_pszData(other.m_pszData)
{
    Data* p = Header();
    // A negative count marks the static empty buffer, which is shared without counting.
    if (p->nRefs >= 0)
        InterlockedIncrement(&p->nRefs);
}

CString::CString(CString&& other) noexcept : m_pszData(other.m_pszData)
{
    // The reference changes hands without touching the count; the source stays usable as an empty
    // string.
    other.m_pszData = EmptyData();
}

CString::CString(const wchar_t* psz) : m_pszData(EmptyData())
{
    AssignCopy(psz, SafeLength(psz));
}

// The text needs no terminator, and zeros within nLength are kept.
CString::CString(const wchar_t* pch, int nLength) : m_pszData(EmptyData())
{
    AssignCopy(pch, pch == nullptr || nLength < 0 ? 0 : nLength);
}

CString::CString(wchar_t ch, int nRepeat) : m_pszData(EmptyData())
{
    if (nRepeat > 0) {
        PrepareWrite(nRepeat);
        for (int i = 0; i < nRepeat; ++i)
            m_pszData[i] = ch;
        m_pszData[nRepeat] = L'\0';
        // PrepareWrite carries over the old length, here 0, so the new one must be set by hand.
        Header()->nDataLength = nRepeat;
    }
}

CString::CString(const char* pszAnsi) : m_pszData(EmptyData())
{
    if (pszAnsi != nullptr)
        AssignAnsi(pszAnsi, static_cast<int>(strlen(pszAnsi)));
}

CString::CString(const char* pchAnsi, int nLength) : m_pszData(EmptyData())
{
    if (pchAnsi != nullptr && nLength > 0)
        AssignAnsi(pchAnsi, nLength);
}

CString::~CString()
{
    Release();
}

CString& CString::operator=(const CString& other) noexcept
{
    // Compares buffers, not objects, which covers self-assignment as well as two strings that
    // already share their text.
    if (m_pszData != other.m_pszData) {
        Data* p = other.Header();
        if (p->nRefs >= 0)
            InterlockedIncrement(&p->nRefs);
        Release();
        m_pszData = other.m_pszData;
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    // Without this test a self-move would release the text it is about to take.
    if (this != &other) {
        Release();
        m_pszData = other.m_pszData;
        other.m_pszData = EmptyData();
    }
    return *this;
}

CString& CString::operator=(const wchar_t* psz)
{
    AssignCopy(psz, SafeLength(psz));
    return *this;
}

CString& CString::operator=(const char* pszAnsi)
{
    // The old text goes first, so if the conversion throws, the string is left empty.
    Empty();
    if (pszAnsi != nullptr)
        AssignAnsi(pszAnsi, static_cast<int>(strlen(pszAnsi)));
    return *this;
}

void CString::Empty() noexcept
{
    Release();
}

void CString::AssignAnsi(const char* pch, int nLength)
{
    // The first call just measures, since the number of wide characters can differ from the number
    // of bytes. With an explicit length the count includes no terminator. A failed conversion
    // leaves the string empty.
    int n = MultiByteToWideChar(CP_ACP, 0, pch, nLength, nullptr, 0);
    if (n <= 0) {
        Empty();
        return;
    }
    Data* p = Allocate(n);
    wchar_t* psz = reinterpret_cast<wchar_t*>(p + 1);
    MultiByteToWideChar(CP_ACP, 0, pch, nLength, psz, n);
    psz[n] = L'\0';
    Release();
    m_pszData = psz;
}

void CString::AssignCopy(const wchar_t* pch, int nLength)
{
    if (nLength <= 0) {
        Empty();
        return;
    }
    // The source may live inside this string's own buffer: copy before releasing.
    Data* p = Allocate(nLength);
    wchar_t* psz = reinterpret_cast<wchar_t*>(p + 1);
    std::memcpy(psz, pch, static_cast<size_t>(nLength) * sizeof(wchar_t));
    Release();
    m_pszData = psz;
}

// Makes the buffer unshared with room for nLength characters, keeping the old text and length; the
// caller sets the new length. The static empty buffer fails the first test through its count of
// -1, so it is replaced even for length 0. If Allocate throws, the string is unchanged.
void CString::PrepareWrite(int nLength)
{
    Data* p = Header();
    if (p->nRefs == 1 && p->nAllocLength >= nLength)
        return;
    int nAlloc = nLength;
    if (p->nRefs == 1 || p->nRefs < 0) {
        // Growing: leave room so that repeated appends stay linear.
        if (nAlloc < p->nAllocLength * 2 && p->nAllocLength < INT_MAX / 8)
            nAlloc = p->nAllocLength * 2;
    }
    if (nAlloc < nLength)
        nAlloc = nLength;
    // A shared "abcdef" prepared for 3 still gets 6, or the copy below would overrun the new
    // buffer.
    if (nAlloc < p->nDataLength)
        nAlloc = p->nDataLength;   // the old text is copied whole, also when shortening a shared one
    Data* pNew = Allocate(nAlloc);
    pNew->nDataLength = p->nDataLength;
    wchar_t* psz = reinterpret_cast<wchar_t*>(pNew + 1);
    std::memcpy(psz, m_pszData, (static_cast<size_t>(p->nDataLength) + 1) * sizeof(wchar_t));
    Release();
    m_pszData = psz;
}

wchar_t CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        return L'\0';
    return m_pszData[nIndex];
}

void CString::SetAt(int nIndex, wchar_t ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        return;
    // Separates this string from its sharers, so that they don't see the change.
    PrepareWrite(GetLength());
    m_pszData[nIndex] = ch;
}

void CString::Append(const wchar_t* pch, int nLength)
{
    if (pch == nullptr || nLength <= 0)
        return;
    int nOld = GetLength();
    // Subtracting on the limit's side avoids overflow in nOld + nLength.
    if (nLength > INT_MAX / 4 - nOld)
        throw std::bad_alloc();
    // Appending a piece of this string's own text: keep the source alive.
    CString keep;
    // The extra reference raises the count, so PrepareWrite moves to a new buffer while pch still
    // points into the old one, which lives until keep goes out of scope.
    if (pch >= m_pszData && pch <= m_pszData + Header()->nAllocLength)
        keep = *this;
    PrepareWrite(nOld + nLength);
    std::memmove(m_pszData + nOld, pch, static_cast<size_t>(nLength) * sizeof(wchar_t));
    Header()->nDataLength = nOld + nLength;
    m_pszData[nOld + nLength] = L'\0';
}

CString& CString::operator+=(const CString& str)
{
    Append(str.m_pszData, str.GetLength());
    return *this;
}

CString& CString::operator+=(const wchar_t* psz)
{
    Append(psz, SafeLength(psz));
    return *this;
}

CString& CString::operator+=(wchar_t ch)
{
    int nOld = GetLength();
    PrepareWrite(nOld + 1);
    m_pszData[nOld] = ch;
    m_pszData[nOld + 1] = L'\0';
    Header()->nDataLength = nOld + 1;
    return *this;
}

int CString::Compare(const CString& str) const noexcept
{
    return CompareUnits(m_pszData, GetLength(), str.m_pszData, str.GetLength());
}

int CString::Compare(const wchar_t* psz) const noexcept
{
    return CompareUnits(m_pszData, GetLength(), psz ? psz : L"", SafeLength(psz));
}

int CString::CompareNoCase(const wchar_t* psz) const noexcept
{
    // Upper-cased copies are compared so that neither operand changes. They need memory, and the
    // method is noexcept, so a failed allocation falls back to the CRT comparison.
    try {
        CString a(*this), b(psz);
        a.MakeUpper();
        b.MakeUpper();
        return a.Compare(b);
    } catch (...) {
        return _wcsicmp(m_pszData, psz ? psz : L"");
    }
}

// Measures, then formats into a new buffer, each pass on its own copy of args because a va_list
// can't be walked twice. The old text is released last, so arguments may point into this very
// string. An empty result or an error gives an empty string.
void CString::FormatV(const wchar_t* pszFormat, va_list args)
{
    if (pszFormat == nullptr) {
        Empty();
        return;
    }
    va_list copy;
    va_copy(copy, args);
    int n = _vscwprintf(pszFormat, copy);
    va_end(copy);
    if (n <= 0) {
        Empty();
        return;
    }
    Data* p = Allocate(n);
    wchar_t* psz = reinterpret_cast<wchar_t*>(p + 1);
    va_copy(copy, args);
    ZepVFormat(psz, static_cast<size_t>(n) + 1, pszFormat, copy);
    va_end(copy);
    // A zero character put in by %c ends the text here: "a%cb" with 0 measures 3 but is kept with
    // length 1.
    p->nDataLength = static_cast<int>(wcslen(psz));
    Release();
    m_pszData = psz;
}

void CString::Format(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* pszFormat, ...)
{
    CString add;
    va_list args;
    va_start(args, pszFormat);
    add.FormatV(pszFormat, args);
    va_end(args);
    *this += add;
}

CString CString::Left(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    // Asking for the whole text or more shares the buffer instead of copying.
    if (nCount >= GetLength())
        return *this;
    return CString(m_pszData, nCount);
}

CString CString::Right(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    return CString(m_pszData + GetLength() - nCount, nCount);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    int nLen = GetLength();
    if (nFirst >= nLen)
        return CString();
    // Comparing with the remainder avoids overflow in nFirst + nCount. On "abcdef", Mid(4, 10) is
    // cut to 2 characters and gives "ef".
    if (nCount > nLen - nFirst)
        nCount = nLen - nFirst;
    if (nFirst == 0 && nCount == nLen)
        return *this;
    return CString(m_pszData + nFirst, nCount);
}

int CString::Find(wchar_t ch, int nStart) const noexcept
{
    int nLen = GetLength();
    for (int i = nStart < 0 ? 0 : nStart; i < nLen; ++i)
        if (m_pszData[i] == ch)
            return i;
    return -1;
}

int CString::Find(const wchar_t* pszSub, int nStart) const noexcept
{
    int nLen = GetLength();
    int nSub = SafeLength(pszSub);
    if (nStart < 0)
        nStart = 0;
    // An empty or null pattern matches at the start position, up to and including the end of the
    // text.
    if (nSub == 0)
        return nStart <= nLen ? nStart : -1;
    for (int i = nStart; i + nSub <= nLen; ++i)
        if (std::memcmp(m_pszData + i, pszSub, static_cast<size_t>(nSub) * sizeof(wchar_t)) == 0)
            return i;
    return -1;
}

int CString::ReverseFind(wchar_t ch) const noexcept
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pszData[i] == ch)
            return i;
    return -1;
}

CString& CString::MakeUpper()
{
    // Skipping empty text avoids swapping the static buffer for an allocated one.
    if (!IsEmpty()) {
        PrepareWrite(GetLength());
        CharUpperBuffW(m_pszData, static_cast<DWORD>(GetLength()));
    }
    return *this;
}

CString& CString::MakeLower()
{
    if (!IsEmpty()) {
        PrepareWrite(GetLength());
        CharLowerBuffW(m_pszData, static_cast<DWORD>(GetLength()));
    }
    return *this;
}

CString& CString::Trim()
{
    int nLen = GetLength();
    int b = 0, e = nLen;
    while (b < e && iswspace(m_pszData[b]))
        ++b;
    // The bound e > b stops the second scan when the text is all white space; Mid then returns an
    // empty string. For "  ab " the scans end at b = 2 and e = 4.
    while (e > b && iswspace(m_pszData[e - 1]))
        --e;
    if (b != 0 || e != nLen)
        *this = Mid(b, e - b);
    return *this;
}

// The returned pointer has room for at least the current text and is unshared at this point. The
// stored length stays as it was until ReleaseBuffer sets it.
wchar_t* CString::GetBuffer(int nMinLength)
{
    if (nMinLength < GetLength())
        nMinLength = GetLength();
    PrepareWrite(nMinLength);
    return m_pszData;
}

wchar_t* CString::GetBufferSetLength(int nLength)
{
    if (nLength < 0)
        nLength = 0;
    PrepareWrite(nLength);
    // When the text grows, the characters past the old length are unset until the caller fills
    // them.
    Header()->nDataLength = nLength;
    m_pszData[nLength] = L'\0';
    return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    Data* p = Header();
    // The static empty buffer must not be written, not even its terminator.
    if (p->nRefs < 0)
        return;
    if (nNewLength < 0) {
        int n = 0;
        // The scan is bounded by the capacity, so a buffer filled without a terminator gets the
        // full capacity as its length.
        while (n < p->nAllocLength && m_pszData[n] != L'\0')
            ++n;
        nNewLength = n;
    }
    if (nNewLength > p->nAllocLength)
        nNewLength = p->nAllocLength;
    p->nDataLength = nNewLength;
    m_pszData[nNewLength] = L'\0';
}

CString operator+(const CString& a, const CString& b)
{
    // r shares a's buffer at first; the append then moves r to its own, leaving a untouched. The
    // overloads below work alike.
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const wchar_t* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const wchar_t* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, wchar_t ch)
{
    CString r(a);
    r += ch;
    return r;
}
