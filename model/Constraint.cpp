/*
 * Packs, restores and copies the rules one capability puts on another, and decides whether a given
 * name/value pair breaks them. A rule is a name/value pair with a parameter list and a permit
 * flag, and its packed form joins the forms of its two bases behind the flag byte. The rule list
 * uses the shared list packing and owns its rules, while searches hand out borrowed pointers.
 */
#include "model/Constraint.h"

#include "model/PackedList.h"

// CConstraint

CConstraint::CConstraint(const CString& strName, const CString& strValue, BYTE bPermit)
    : CParameter(strName, strValue), CParameterSupport(), m_bPermit(bPermit)
{
}

CConstraint::CConstraint(const CConstraint& other)
    : CParameter(other), CParameterSupport(other), m_bPermit(other.m_bPermit)
{
}

CConstraint::~CConstraint() {}

void* CConstraint::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

UINT CConstraint::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    UINT cbNeeded = 1;
    // The base versions are called by qualified name; a virtual call would come straight back to
    // this function.
    UINT cbPair = CParameter::Serialize(nullptr, 0);
    UINT cbParams = CParameterSupport::Serialize(nullptr, 0);
    // A part of size 0 cannot be packed, which makes the whole rule unpackable. Otherwise the
    // sizes add up: a 10-byte pair with an empty list needs 1 + 10 + 2 = 13 bytes.
    if (!AddPackedSize(cbNeeded, cbPair) || !AddPackedSize(cbNeeded, cbParams))
        return 0;
    if (pBuffer == nullptr || cbSize < cbNeeded)
        return cbNeeded;
    pBuffer[0] = m_bPermit;
    UINT cbDone = 1;
    cbDone += CParameter::Serialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CParameterSupport::Serialize(pBuffer + cbDone, cbSize - cbDone);
    return cbDone;
}

UINT CConstraint::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    if (pBuffer == nullptr || cbSize == 0)
        return 0;
    m_bPermit = pBuffer[0];
    UINT cbDone = 1;
    cbDone += CParameter::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CParameterSupport::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    return cbDone;
}

// CConstraintSupport

CConstraintSupport::CConstraintSupport() : m_aConstraints(true) {}

CConstraintSupport::CConstraintSupport(const CConstraintSupport& other) : ISerializable(), m_aConstraints(true)
{
    // The rules keep their parameters: a rule such as one marked "CUSTOMPAPER" would
    // otherwise become a blanket rule in the copy.
    for (int i = 0; i < other.m_aConstraints.m_nCount; ++i) {
        const CConstraint* p = other.m_aConstraints.m_pData[i];
        if (p == nullptr)
            continue;
        CConstraint* pCopy = new CConstraint(*p);
        // A refused rule is not owned by the array, so it is deleted here.
        if (!m_aConstraints.Add(pCopy))
            delete pCopy;
    }
}

CConstraintSupport::~CConstraintSupport() {}

void* CConstraintSupport::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

UINT CConstraintSupport::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    return SerializePtrList(m_aConstraints, pBuffer, cbSize);
}

UINT CConstraintSupport::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    return DeserializePtrList(m_aConstraints, pBuffer, cbSize,
                              [this](CConstraint* p) { return m_aConstraints.Add(p); });
}

// The pointers stay valid only while this object keeps its rules.
CPtrArray<CConstraint> CConstraintSupport::FindAll(const CString& strName) const
{
    CPtrArray<CConstraint> aFound(false);
    for (int i = 0; i < m_aConstraints.m_nCount; ++i) {
        CConstraint* p = m_aConstraints.m_pData[i];
        if (p != nullptr && p->GetName() == strName)
            aFound.Add(p);
    }
    return aFound;
}

// The first rule matching both name and value decides. With permit rules for A4 and Letter, A4 is
// allowed and Legal is ruled out; were both forbid rules, A4 would be ruled out and Legal allowed.
// *ppConstraint is written only on an exact match, so the caller must set it beforehand.
bool CConstraintSupport::IsRestricted(const CParameter* p, CConstraint** ppConstraint) const
{
    if (p == nullptr || m_aConstraints.m_nCount == 0)
        return false;
    const CString strName = p->GetName();
    const CString strValue = p->GetValue();
    bool bNameMatched = false;
    BYTE bLastPermit = 0;
    for (int i = 0; i < m_aConstraints.m_nCount; ++i) {
        CConstraint* c = m_aConstraints.m_pData[i];
        if (c == nullptr || c->GetName() != strName)
            continue;
        bNameMatched = true;
        // Rules of one name may carry different flags; the last one seen settles unlisted values.
        bLastPermit = c->m_bPermit;
        if (c->GetValue() == strValue) {
            // The value is listed: ruled out by a forbid rule, allowed by a permit rule.
            if (ppConstraint != nullptr)
                *ppConstraint = c;
            return c->m_bPermit == 0;
        }
    }
    // Unlisted value: a permit list rules it out, a forbid list does not.
    return bNameMatched && bLastPermit != 0;
}
