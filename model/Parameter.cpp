/*
 * Holds named text values, reads them as integers or truth values on demand, and keeps them in
 * owned, ordered lists that can be packed. The text is the real value; the number and truth flag
 * beside it are caches that must follow each change of the text. List reading passes each element
 * through the virtual Add, which lets the derived list pick out the parameter named "VALUE" and
 * mirror it as its own value.
 */
#include "model/Parameter.h"

#include "model/PackedList.h"

#include <climits>

namespace {

bool IsBlank(wchar_t ch)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return ch == L' ' || (ch >= L'\t' && ch <= L'\r');
}

bool IsTrueText(const CString& str)
{
    // MakeUpper changes the string in place, so it works on a copy. "True" passes; "1" and " TRUE"
    // do not.
    CString strUpper(str);
    strUpper.MakeUpper();
    return strUpper == L"TRUE";
}

} // namespace

// Skips leading blanks, takes one optional sign and stops at the first non-digit, so " -12pt"
// gives -12. Text without digits gives 0, and values out of range are held at INT_MIN or INT_MAX.
int ParseIntValue(const CString& str)
{
    const wchar_t* p = str.GetString();
    int n = str.GetLength();
    int i = 0;
    while (i < n && IsBlank(p[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (p[i] == L'+' || p[i] == L'-')) {
        bNegative = p[i] == L'-';
        ++i;
    }
    // Accumulate the magnitude, held at one past the largest so that it never overflows.
    long long nMagnitude = 0;
    // The cap is 2147483648, the magnitude of INT_MIN. Even the cap times ten plus nine fits a
    // long long, so the multiplication is done before the check.
    const long long nCap = static_cast<long long>(INT_MAX) + 1;
    for (; i < n && p[i] >= L'0' && p[i] <= L'9'; ++i) {
        nMagnitude = nMagnitude * 10 + (p[i] - L'0');
        if (nMagnitude > nCap)
            nMagnitude = nCap;
    }
    if (bNegative)
        return static_cast<int>(-nMagnitude);   // -nCap is INT_MIN
    return nMagnitude > INT_MAX ? INT_MAX : static_cast<int>(nMagnitude);
}

// CParameter

CParameter::CParameter(const CString& strName, const CString& strValue)
    : m_strName(strName), m_strValue(strValue), m_nIntValue(0), m_bTrue(false)
{
}

// The caches start empty and are filled again from the copied text at the first query.
CParameter::CParameter(const CParameter& other)
    : ISerializable(), m_strName(other.m_strName), m_strValue(other.m_strValue), m_nIntValue(0),
      m_bTrue(false)
{
}

CParameter::~CParameter() {}

void* CParameter::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

UINT CParameter::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    UINT cbName = SerializedStringSize(m_strName);
    UINT cbValue = SerializedStringSize(m_strValue);
    if (cbName == 0 || cbValue == 0)
        return 0;
    UINT cbNeeded = cbName + cbValue;
    // A short buffer is left untouched and the size needed comes back, so the caller must compare
    // the result with its own buffer size.
    if (pBuffer == nullptr || cbSize < cbNeeded)
        return cbNeeded;
    UINT cbDone = WriteSerializedString(pBuffer, m_strName);
    WriteSerializedString(pBuffer + cbDone, m_strValue);
    return cbNeeded;
}

UINT CParameter::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    if (pBuffer == nullptr || cbSize == 0)
        return 0;
    CString str;
    UINT cbDone = ReadSerializedString(pBuffer, cbSize, str);
    if (cbDone != 0)
        m_strName = str;
    UINT cbValue = ReadSerializedString(pBuffer + cbDone, cbSize - cbDone, str);
    if (cbValue != 0)
        m_strValue = str;
    // The text may have changed, so both caches are reset; a stale non-zero number would otherwise
    // keep being returned.
    m_nIntValue = 0;
    m_bTrue = false;
    return cbDone + cbValue;
}

int CParameter::GetIntValue() const
{
    // Zero means "not parsed yet", so a value that really is 0 is parsed again on each call, with
    // the same result. The const method writes to its cache.
    if (m_nIntValue == 0)
        m_nIntValue = ParseIntValue(m_strValue);
    return m_nIntValue;
}

bool CParameter::IsTrue() const
{
    if (!m_bTrue)
        m_bTrue = IsTrueText(m_strValue);
    return m_bTrue;
}

void CParameter::SetValue(const CString& strValue)
{
    m_strValue = strValue;
    // Both caches are refreshed with the text. After "5" had been read, changing to "7" without
    // this would still answer 5.
    m_nIntValue = ParseIntValue(m_strValue);
    m_bTrue = IsTrueText(m_strValue);
}

bool CParameter::operator==(const CParameter& other) const
{
    return m_strName == other.m_strName && m_strValue == other.m_strValue;
}

// CParameterSupport

CParameterSupport::CParameterSupport() : m_aParams(true) {}

CParameterSupport::CParameterSupport(const CParameterSupport& other) : ISerializable(), m_aParams(true)
{
    for (int i = 0; i < other.m_aParams.m_nCount; ++i) {
        const CParameter* p = other.m_aParams.m_pData[i];
        if (p == nullptr)
            continue;
        // Adds straight to the array, since a derived Add cannot be reached while the base is
        // being constructed; the derived copy constructor copies its value itself.
        CParameter* pCopy = new CParameter(p->GetName(), p->GetValue());
        if (!m_aParams.Add(pCopy))
            delete pCopy;
    }
}

CParameterSupport::~CParameterSupport() {}

void* CParameterSupport::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

UINT CParameterSupport::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    return SerializePtrList(m_aParams, pBuffer, cbSize);
}

UINT CParameterSupport::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    // Through the virtual Add, so that a "VALUE" parameter restores a distinguished value.
    return DeserializePtrList(m_aParams, pBuffer, cbSize, [this](CParameter* p) { return Add(p); });
}

// On true the list owns p; on false it stays with the caller. Names are not checked for
// duplicates, and FindParam returns the first.
bool CParameterSupport::Add(CParameter* p)
{
    if (p == nullptr)
        return false;
    return m_aParams.Add(p);
}

// Only the value is copied into the first parameter of that name, so p remains the caller's.
bool CParameterSupport::Update(CParameter* p)
{
    if (p == nullptr || m_aParams.m_nCount == 0)
        return false;
    CParameter* pFound = FindParam(p->GetName());
    if (pFound == nullptr)
        return false;
    pFound->SetValue(p->GetValue());
    return true;
}

CParameter* CParameterSupport::FindParam(const CString& strName) const
{
    for (int i = 0; i < m_aParams.m_nCount; ++i) {
        CParameter* p = m_aParams.m_pData[i];
        if (p != nullptr && p->GetName() == strName)
            return p;
    }
    return nullptr;
}

CString CParameterSupport::GetParamValue(const CString& strName) const
{
    CParameter* p = FindParam(strName);
    return p != nullptr ? p->GetValue() : CString();
}

int CParameterSupport::GetIntParam(const CString& strName, int nDefault) const
{
    CParameter* p = FindParam(strName);
    // The default applies only when the parameter is absent: with a default of 50, a present "abc"
    // gives 0.
    return p != nullptr ? p->GetIntValue() : nDefault;
}

// CValueParameterSupport

CValueParameterSupport::CValueParameterSupport(const CString& strValue)
    : m_strValue(strValue), m_nIntValue(0)
{
}

CValueParameterSupport::CValueParameterSupport(const CValueParameterSupport& other)
    : CParameterSupport(other), m_strValue(other.m_strValue), m_nIntValue(0)
{
}

CValueParameterSupport::~CValueParameterSupport() {}

void* CValueParameterSupport::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

bool CValueParameterSupport::Add(CParameter* p)
{
    // The list must accept the parameter first, so that a refused one leaves the distinguished
    // value alone.
    if (!CParameterSupport::Add(p))
        return false;
    if (p->GetName() == L"VALUE")
        SetDistinguishedValue(p->GetValue());
    return true;
}

bool CValueParameterSupport::Update(CParameter* p)
{
    if (!CParameterSupport::Update(p))
        return false;
    if (p->GetName() == L"VALUE")
        SetDistinguishedValue(p->GetValue());
    return true;
}

int CValueParameterSupport::GetIntValue() const
{
    if (m_nIntValue == 0)
        m_nIntValue = ParseIntValue(m_strValue);
    return m_nIntValue;
}

UINT CValueParameterSupport::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    // The list rule keeps the old parameters below 5 bytes; the value stays with them.
    if (pBuffer != nullptr && cbSize >= 5)
        SetDistinguishedValue(CString());
    return CParameterSupport::Deserialize(pBuffer, cbSize);
}

// Text and number change together here, so an empty text also brings the number back to 0.
void CValueParameterSupport::SetDistinguishedValue(const CString& strValue)
{
    m_strValue = strValue;
    m_nIntValue = ParseIntValue(m_strValue);
}
