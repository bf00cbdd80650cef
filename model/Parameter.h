#pragma once
// Parameters: the name/value pairs that carry every attribute of the capability model,
// the owning list of them, and the list that also keeps its "VALUE" as a distinguished
// value. Names and values compare code unit by code unit, case-sensitively.
#include "foundation/Lists.h"
#include "foundation/WideString.h"
#include "model/Serializable.h"

class CParameter : public ISerializable
{
public:
    explicit CParameter(const CString& strName = CString(), const CString& strValue = CString());
    CParameter(const CParameter& other);
    CParameter& operator=(const CParameter&) = delete;

    // Packed form: name string, value string. A short buffer gets nothing and the
    // size needed is returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;
    void* DeleteThis(unsigned int nFlags) override;
    // After the contract's slots.
    virtual ~CParameter();

    CString GetName() const { return m_strName; }
    CString GetValue() const { return m_strValue; }
    // The value as a decimal integer: leading white space and one sign, digits up to the
    // first other character, 0 without a leading digit, clamped to the 32-bit range.
    int GetIntValue() const;
    // The value, upper-cased by the system, is exactly "TRUE".
    bool IsTrue() const;
    void SetValue(const CString& strValue);

    bool operator==(const CParameter& other) const;
    bool operator!=(const CParameter& other) const { return !(*this == other); }

protected:
    CString m_strName;
    CString m_strValue;
    // Kept forms of m_strValue, computed on first use; 0 and false count as not yet known.
    mutable int m_nIntValue;
    mutable bool m_bTrue;
};

// The decimal reading of CParameter::GetIntValue.
int ParseIntValue(const CString& str);

class CParameterSupport : public ISerializable
{
public:
    CParameterSupport();
    // Deep copy: a new parameter for each one, in order.
    CParameterSupport(const CParameterSupport& other);
    CParameterSupport& operator=(const CParameterSupport&) = delete;

    // Packed form: 16-bit count, then the parameters. A short buffer gets nothing and
    // 0 is returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;
    void* DeleteThis(unsigned int nFlags) override;

    // Appends p and takes it; false (p not taken) for null or when the list cannot grow.
    virtual bool Add(CParameter* p);
    // Gives p's value to the first parameter of p's name; false when there is none.
    // p is never taken.
    virtual bool Update(CParameter* p);
    // After the contract's slots (Serialize, Deserialize, DeleteThis, Add, Update).
    virtual ~CParameterSupport();

    CParameter* FindParam(const CString& strName) const;
    CString GetParamValue(const CString& strName) const;
    // The integer value of the first parameter of that name; nDefault when there is none.
    int GetIntParam(const CString& strName, int nDefault = 0) const;

    CPtrArray<CParameter> m_aParams;
};

class CValueParameterSupport : public CParameterSupport
{
public:
    explicit CValueParameterSupport(const CString& strValue = CString());
    CValueParameterSupport(const CValueParameterSupport& other);
    ~CValueParameterSupport() override;
    void* DeleteThis(unsigned int nFlags) override;

    // As the base; a parameter named exactly "VALUE" also becomes the value.
    bool Add(CParameter* p) override;
    bool Update(CParameter* p) override;
    // Replaces the content: the value goes with the old parameters and comes back only
    // through a "VALUE" parameter of the list read.
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;

    CString GetValue() const { return m_strValue; }
    int GetIntValue() const;

protected:
    void SetDistinguishedValue(const CString& strValue);

    CString m_strValue;
    mutable int m_nIntValue;   // 0 counts as not yet known
};
