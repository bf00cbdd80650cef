/*
 * Holds a printer feature with its choices, packs both into a flat byte record and back, and
 * searches, merges or trims the choices. Both classes build on one base for parameters and value
 * and another for rules, so a record joins the object's own strings with what each base writes,
 * and reading must follow the same order. A capability owns the items in m_aItems: AddItem takes
 * them over and RetainItems deletes them. Merging and retaining share one matching step, which
 * settles on a key parameter once per call and otherwise compares ids.
 */
#include "model/Capability.h"

#include "foundation/WideFormat.h"
#include "model/PackedList.h"

#include <cstdarg>

// CCapabilityItem

CCapabilityItem::CCapabilityItem(const CString& strId, const CString& strName)
    : m_strName(strName), m_strId(strId)
{
}

CCapabilityItem::CCapabilityItem(const CCapabilityItem& other)
    : CValueParameterSupport(other), CConstraintSupport(other), m_strName(other.m_strName),
      m_strId(other.m_strId)
{
}

CCapabilityItem::~CCapabilityItem() {}

void* CCapabilityItem::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

// Works in two passes: the sizes of all parts are added up first, then the parts are written. The
// caller has to compare the result with cbSize, because a result above cbSize means that nothing
// was written. 0 means that the total could not be formed.
UINT CCapabilityItem::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    UINT cbNeeded = 0;
    if (!AddPackedSize(cbNeeded, SerializedStringSize(m_strName)) ||
        !AddPackedSize(cbNeeded, SerializedStringSize(m_strId)) ||
        !AddPackedSize(cbNeeded, CValueParameterSupport::Serialize(nullptr, 0)) ||
        !AddPackedSize(cbNeeded, CConstraintSupport::Serialize(nullptr, 0)))
        return 0;
    // A null buffer is the way to ask for the size; the capability's item list and the bases are
    // measured like this too.
    if (pBuffer == nullptr || cbSize < cbNeeded)
        return cbNeeded;
    UINT cbDone = WriteSerializedString(pBuffer, m_strName);
    cbDone += WriteSerializedString(pBuffer + cbDone, m_strId);
    cbDone += CValueParameterSupport::Serialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CConstraintSupport::Serialize(pBuffer + cbDone, cbSize - cbDone);
    return cbDone;
}

// Reads the parts in the order Serialize writes them and returns the bytes used. A string that
// cannot be read counts 0 bytes and leaves the member as it was, so a cut record can leave old and
// new contents mixed.
UINT CCapabilityItem::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    if (pBuffer == nullptr || cbSize == 0)
        return 0;
    CString str;
    UINT cbDone = 0;
    UINT cb = ReadSerializedString(pBuffer, cbSize, str);
    if (cb != 0)
        m_strName = str;
    cbDone += cb;
    cb = ReadSerializedString(pBuffer + cbDone, cbSize - cbDone, str);
    if (cb != 0)
        m_strId = str;
    cbDone += cb;
    cbDone += CValueParameterSupport::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CConstraintSupport::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    return cbDone;
}

// CCapability

CCapability::CCapability(const CString& strId, const CString& strValue)
    : CValueParameterSupport(strValue), m_strId(strId), m_aItems(true), m_bHidden(0)
{
}

CCapability::~CCapability() {}

void* CCapability::DeleteThis(unsigned int nFlags)
{
    return DeleteSerializable(this, nFlags);
}

UINT CCapability::Serialize(BYTE* pBuffer, UINT cbSize) const
{
    // Starts at 1 for the hidden byte, which has no size function of its own.
    UINT cbNeeded = 1;
    if (!AddPackedSize(cbNeeded, SerializedStringSize(m_strId)) ||
        !AddPackedSize(cbNeeded, CValueParameterSupport::Serialize(nullptr, 0)) ||
        !AddPackedSize(cbNeeded, CConstraintSupport::Serialize(nullptr, 0)) ||
        !AddPackedSize(cbNeeded, SerializePtrList(m_aItems, nullptr, 0)))
        return 0;
    if (pBuffer == nullptr || cbSize < cbNeeded)
        return cbNeeded;
    pBuffer[0] = m_bHidden;
    UINT cbDone = 1;
    cbDone += WriteSerializedString(pBuffer + cbDone, m_strId);
    cbDone += CValueParameterSupport::Serialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CConstraintSupport::Serialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += SerializePtrList(m_aItems, pBuffer + cbDone, cbSize - cbDone);
    return cbDone;
}

// The hidden byte is taken unconditionally, which the check for an empty buffer makes possible.
// Name parts that fail to read keep their old contents, but the item list is always replaced.
UINT CCapability::Deserialize(const BYTE* pBuffer, UINT cbSize)
{
    if (pBuffer == nullptr || cbSize == 0)
        return 0;
    m_bHidden = pBuffer[0];
    UINT cbDone = 1;
    CString str;
    UINT cb = ReadSerializedString(pBuffer + cbDone, cbSize - cbDone, str);
    if (cb != 0)
        m_strId = str;
    cbDone += cb;
    cbDone += CValueParameterSupport::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    cbDone += CConstraintSupport::Deserialize(pBuffer + cbDone, cbSize - cbDone);
    // The items are those of the record: without an item count (fewer than two bytes
    // left) there are none, never the ones the object held before.
    m_aItems.RemoveAll();
    // The item count needs only two bytes, unlike the lists before it.
    if (cbSize - cbDone >= 2) {
        // Unlike the calls above, this one gets the whole buffer together with the offset, not an
        // advanced pointer. Each item it makes goes through AddItem, which puts it under the
        // ownership of m_aItems.
        cbDone += DeserializeElements<CCapabilityItem>(pBuffer, cbSize, cbDone,
                                                       [this](CCapabilityItem* p) { return AddItem(p); });
    }
    return cbDone;
}

CCapabilityItem* CCapability::FindItem(const CString& strId) const
{
    for (int i = 0; i < m_aItems.m_nCount; ++i) {
        CCapabilityItem* p = m_aItems.m_pData[i];
        if (p != nullptr && p->m_strId == strId)
            return p;
    }
    return nullptr;
}

CCapabilityItem* CCapability::GetItem(int nValue) const
{
    for (int i = 0; i < m_aItems.m_nCount; ++i) {
        CCapabilityItem* p = m_aItems.m_pData[i];
        if (p != nullptr && p->GetIntValue() == nValue)
            return p;
    }
    return nullptr;
}

// The pointers are good only as long as this capability keeps the items; RetainItems, Deserialize
// and the destructor end that.
CPtrArray<CCapabilityItem> CCapability::GetItems() const
{
    CPtrArray<CCapabilityItem> aItems(false);
    for (int i = 0; i < m_aItems.m_nCount; ++i)
        aItems.Add(m_aItems.m_pData[i]);
    return aItems;
}

bool CCapability::AddItem(CCapabilityItem* pItem)
{
    if (pItem == nullptr)
        return false;
    return m_aItems.Add(pItem);
}

CCapabilityItem* CCapability::FindItemByParams(const wchar_t* pszFormat, ...) const
{
    va_list args;
    va_start(args, pszFormat);
    CCapabilityItem* p = FindItemByParamsV(pszFormat, args);
    va_end(args);
    return p;
}

// Formats the selector, splits it at ";" and each part at its first "=", then looks for an item
// that holds all the pairs. "A=1;B=x=y" gives the pairs A with "1" and B with "x=y". A part
// without "=", such as the empty one after a trailing ";", is ignored.
CCapabilityItem* CCapability::FindItemByParamsV(const wchar_t* pszFormat, va_list args) const
{
    // Stays empty for a null format, which then counts as a selector without pairs and yields the
    // first item.
    wchar_t szSelector[256] = L"";
    // A cut selector could match an item that the whole one would not.
    if (pszFormat != nullptr && ZepVFormat(szSelector, 256, pszFormat, args) < 0)
        return nullptr;

    CSimpleArrayEx<CString> aNames;
    CSimpleArrayEx<CString> aValues;
    CString strSelector(szSelector);
    int nStart = 0;
    for (;;) {
        int nEnd = strSelector.Find(L';', nStart);
        CString strToken = nEnd < 0 ? strSelector.Mid(nStart) : strSelector.Mid(nStart, nEnd - nStart);
        int nEqual = strToken.Find(L'=');
        if (nEqual >= 0) {
            // Going on without a pair that could not be stored would loosen the search and might
            // return the wrong item, so the search gives up.
            if (!aNames.Add(strToken.Left(nEqual)) || !aValues.Add(strToken.Mid(nEqual + 1)))
                return nullptr;
        }
        if (nEnd < 0)
            break;
        nStart = nEnd + 1;
    }

    if (aNames.GetSize() == 0)
        return m_aItems.m_nCount > 0 ? m_aItems.m_pData[0] : nullptr;

    for (int i = 0; i < m_aItems.m_nCount; ++i) {
        CCapabilityItem* pItem = m_aItems.m_pData[i];
        // An item without parameters cannot hold any pair, and at least one pair exists at this
        // point.
        if (pItem == nullptr || pItem->m_aParams.m_nCount == 0)
            continue;
        bool bAll = true;
        for (int k = 0; k < aNames.GetSize() && bAll; ++k) {
            CParameter pair(aNames[k], aValues[k]);
            bool bFound = false;
            for (int j = 0; j < pItem->m_aParams.m_nCount && !bFound; ++j) {
                const CParameter* p = pItem->m_aParams.m_pData[j];
                bFound = p != nullptr && *p == pair;
            }
            bAll = bFound;
        }
        if (bAll)
            return pItem;
    }
    return nullptr;
}

namespace {

// The key of a merge or retain: the first key name that the first item (this
// capability's, or the other's when this one has none) holds as a parameter.
bool FindMatchingKey(const CCapability* pThis, const CCapability* pOther, const CSimpleArray2<CString>& aKeyNames,
                     CString& strKey)
{
    // Only the first item decides. If it is null or holds none of the names, the callers compare
    // ids, even when later items do hold a key.
    const CCapabilityItem* pFirst = nullptr;
    if (pThis->m_aItems.m_nCount > 0)
        pFirst = pThis->m_aItems.m_pData[0];
    else if (pOther->m_aItems.m_nCount > 0)
        pFirst = pOther->m_aItems.m_pData[0];
    if (pFirst == nullptr)
        return false;
    for (int i = 0; i < aKeyNames.GetSize(); ++i) {
        if (pFirst->FindParam(aKeyNames[i]) != nullptr) {
            strKey = aKeyNames[i];
            return true;
        }
    }
    return false;
}

// With a key, both items must hold the parameter. An item that lacks it matches nothing, so a
// merge copies it and a retain removes it.
bool ItemsMatch(const CCapabilityItem* a, const CCapabilityItem* b, bool bKey, const CString& strKey)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (!bKey)
        return a->m_strId == b->m_strId;
    const CParameter* pa = a->FindParam(strKey);
    const CParameter* pb = b->FindParam(strKey);
    return pa != nullptr && pb != nullptr && pa->GetValue() == pb->GetValue();
}

bool HasMatch(const CCapability* pCap, const CCapabilityItem* pItem, bool bKey, const CString& strKey)
{
    for (int i = 0; i < pCap->m_aItems.m_nCount; ++i) {
        if (ItemsMatch(pCap->m_aItems.m_pData[i], pItem, bKey, strKey))
            return true;
    }
    return false;
}

} // namespace

// With VALUE as the key, merging 2, 3, 3 into 1, 2 gives 1, 2, 3: the second 3 finds the copy just
// appended. The key is chosen before the loop, so an empty list that takes its key from the other
// one keeps it while it grows. Capabilities with different ids are left alone.
void CCapability::MergeItems(const CCapability* pOther, const CSimpleArray2<CString>& aKeyNames)
{
    // Merging with itself would copy the items that lack the key once more.
    if (pOther == nullptr || pOther == this || pOther->m_aItems.m_nCount == 0 || pOther->m_strId != m_strId)
        return;
    CString strKey;
    bool bKey = FindMatchingKey(this, pOther, aKeyNames, strKey);
    for (int i = 0; i < pOther->m_aItems.m_nCount; ++i) {
        const CCapabilityItem* pItem = pOther->m_aItems.m_pData[i];
        if (pItem == nullptr || HasMatch(this, pItem, bKey, strKey))
            continue;
        // The other capability keeps its own items, so a copy is needed to avoid two owners. If
        // the array cannot take the copy, it still belongs to this function and is deleted.
        CCapabilityItem* pCopy = new CCapabilityItem(*pItem);
        if (!AddItem(pCopy))
            delete pCopy;
    }
}

void CCapability::MergeItems(const CCapability* pOther, const CString& strKeyName)
{
    CSimpleArrayEx<CString> aKeyNames;
    aKeyNames.Add(strKeyName);
    MergeItems(pOther, aKeyNames);
}

// With VALUE as the key, retaining 2, 3, 4 in a list of 1, 2, 3 leaves 2, 3. An empty other list
// means no restriction here: the function returns early and does not clear the items.
void CCapability::RetainItems(const CCapability* pOther, const CSimpleArray2<CString>& aKeyNames)
{
    if (pOther == nullptr || pOther == this || pOther->m_aItems.m_nCount == 0 || pOther->m_strId != m_strId)
        return;
    CString strKey;
    bool bKey = FindMatchingKey(this, pOther, aKeyNames, strKey);
    // Runs from the end because RemoveAt moves the later items down, and a forward loop would skip
    // one after each removal. The key is already fixed, so losing the first item does not change
    // the comparison. Null entries match nothing and are removed as well.
    for (int i = m_aItems.m_nCount - 1; i >= 0; --i) {
        if (!HasMatch(pOther, m_aItems.m_pData[i], bKey, strKey))
            m_aItems.RemoveAt(i);
    }
}

void CCapability::RetainItems(const CCapability* pOther, const CString& strKeyName)
{
    CSimpleArrayEx<CString> aKeyNames;
    aKeyNames.Add(strKeyName);
    RetainItems(pOther, aKeyNames);
}
