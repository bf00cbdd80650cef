#pragma once
// Rules that a capability or an item imposes on another capability while it is in
// effect: the other capability's name, one value of it, whether the listed values are
// the permitted or the forbidden ones, and the rule's own attributes as parameters.
#include "foundation/Lists.h"
#include "model/Parameter.h"

class CConstraint : public CParameter, public CParameterSupport
{
public:
    explicit CConstraint(const CString& strName = CString(), const CString& strValue = CString(),
                         BYTE bPermit = 0);
    // Name, value, flag and the rule's parameters.
    CConstraint(const CConstraint& other);
    ~CConstraint() override;
    // Reached from either base, it acts on the whole rule.
    void* DeleteThis(unsigned int nFlags) override;

    // Packed form: permit byte, name string, value string, parameter list; through
    // either base these act on the whole rule. A short buffer gets nothing and the
    // size needed is returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;

    BYTE m_bPermit;   // 1: the listed values are the permitted ones; 0: the forbidden ones
};

class CConstraintSupport : public ISerializable
{
public:
    CConstraintSupport();
    // Copies every rule with its parameters.
    CConstraintSupport(const CConstraintSupport& other);
    CConstraintSupport& operator=(const CConstraintSupport&) = delete;

    // Packed form: 16-bit count, then the rules. A short buffer gets nothing and 0 is
    // returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;
    void* DeleteThis(unsigned int nFlags) override;
    // After the contract's slots.
    virtual ~CConstraintSupport();

    // The rules named strName, in order, not owned by the result.
    CPtrArray<CConstraint> FindAll(const CString& strName) const;
    // Whether p's name/value pair is ruled out: an exactly listed value answers by its
    // rule's flag (and that rule goes to *ppConstraint); an unlisted value of a named
    // capability is ruled out when the last rule of that name is a permit rule.
    bool IsRestricted(const CParameter* p, CConstraint** ppConstraint) const;

    CPtrArray<CConstraint> m_aConstraints;
};
