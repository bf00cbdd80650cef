#pragma once
// CString: counted, reference-counted UTF-16 text.
//
// The object is one pointer to zero-terminated characters; the reference count,
// length and capacity live in a header in front of them. Code on the far side of
// the core-module boundary can therefore read a CString's characters through the
// pointer alone. Copies share the buffer until one of them is changed.
#include <cstdarg>
#include <cstddef>

class CString
{
public:
    CString() noexcept;
    CString(const CString& other) noexcept;
    CString(CString&& other) noexcept;
    CString(const wchar_t* psz);
    CString(const wchar_t* pch, int nLength);
    CString(wchar_t ch, int nRepeat = 1);
    // 8-bit text, converted through the system's ANSI code page.
    explicit CString(const char* pszAnsi);
    CString(const char* pchAnsi, int nLength);
    ~CString();

    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const wchar_t* psz);
    CString& operator=(const char* pszAnsi);

    int GetLength() const noexcept { return Header()->nDataLength; }
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty() noexcept;

    operator const wchar_t*() const noexcept { return m_pszData; }
    const wchar_t* GetString() const noexcept { return m_pszData; }
    wchar_t GetAt(int nIndex) const;
    wchar_t operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, wchar_t ch);

    CString& operator+=(const CString& str);
    CString& operator+=(const wchar_t* psz);
    // Appends one character; the character 0 too, which then counts in the length.
    CString& operator+=(wchar_t ch);
    void Append(const wchar_t* pch, int nLength);
    void AppendChar(wchar_t ch) { *this += ch; }

    // Ordinal comparison, code unit by code unit over the whole counted text.
    int Compare(const CString& str) const noexcept;
    int Compare(const wchar_t* psz) const noexcept;
    // Compares through the system's upper-casing.
    int CompareNoCase(const wchar_t* psz) const noexcept;

    // printf-style formatting with the Windows convention (%s is a wide string).
    void Format(const wchar_t* pszFormat, ...);
    void FormatV(const wchar_t* pszFormat, va_list args);
    void AppendFormat(const wchar_t* pszFormat, ...);

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    int Find(wchar_t ch, int nStart = 0) const noexcept;
    int Find(const wchar_t* pszSub, int nStart = 0) const noexcept;
    int ReverseFind(wchar_t ch) const noexcept;

    // Upper- and lower-casing by the system's rules (CharUpperBuffW, CharLowerBuffW).
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();

    // Direct access for Windows calls: a writable buffer of at least nMinLength
    // characters plus terminator; ReleaseBuffer(-1) takes the length up to the first 0.
    wchar_t* GetBuffer(int nMinLength);
    wchar_t* GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);

private:
    struct Data
    {
        volatile long nRefs;   // -1 for the shared empty string
        int nDataLength;
        int nAllocLength;
    };
    Data* Header() const noexcept { return reinterpret_cast<Data*>(m_pszData) - 1; }
    static wchar_t* EmptyData() noexcept;
    static Data* Allocate(int nLength);
    void Release() noexcept;
    void AssignCopy(const wchar_t* pch, int nLength);
    void PrepareWrite(int nLength);   // unshared buffer holding at least nLength chars
    void AssignAnsi(const char* pch, int nLength);

    wchar_t* m_pszData;
};

static_assert(sizeof(CString) == sizeof(void*), "CString is one pointer");

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const wchar_t* b);
CString operator+(const wchar_t* a, const CString& b);
CString operator+(const CString& a, wchar_t ch);

inline bool operator==(const CString& a, const CString& b) noexcept { return a.Compare(b) == 0; }
inline bool operator!=(const CString& a, const CString& b) noexcept { return a.Compare(b) != 0; }
inline bool operator==(const CString& a, const wchar_t* b) noexcept { return a.Compare(b) == 0; }
inline bool operator!=(const CString& a, const wchar_t* b) noexcept { return a.Compare(b) != 0; }
inline bool operator==(const wchar_t* a, const CString& b) noexcept { return b.Compare(a) == 0; }
inline bool operator!=(const wchar_t* a, const CString& b) noexcept { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) noexcept { return a.Compare(b) < 0; }
