#pragma once
// Capabilities and their items: one printer feature of the model with its parameters,
// its distinguished value, the rules it imposes, and its choices.
#include "foundation/Lists.h"
#include "model/Constraint.h"
#include "model/Parameter.h"

class CCapabilityItem : public CValueParameterSupport, public CConstraintSupport
{
public:
    explicit CCapabilityItem(const CString& strId = CString(), const CString& strName = CString());
    // Parameters, value, rules (with their parameters), name and id.
    CCapabilityItem(const CCapabilityItem& other);
    ~CCapabilityItem() override;
    // Reached from either base, it acts on the whole item.
    void* DeleteThis(unsigned int nFlags) override;

    // Packed form: name string, id string, parameter list, rule list. A short buffer
    // gets nothing and the size needed is returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;

    CString GetID() const { return m_strId; }
    CString GetName() const { return m_strName; }

    CString m_strName;   // display name
    CString m_strId;
};

class CCapability : public CValueParameterSupport, public CConstraintSupport
{
public:
    explicit CCapability(const CString& strId = CString(), const CString& strValue = CString());
    CCapability(const CCapability&) = delete;
    CCapability& operator=(const CCapability&) = delete;
    ~CCapability() override;
    // Reached from either base, it acts on the whole capability.
    void* DeleteThis(unsigned int nFlags) override;

    // Packed form: hidden byte, id string, parameter list, rule list, 16-bit item count,
    // the items. A short buffer gets nothing and the size needed is returned.
    UINT Serialize(BYTE* pBuffer, UINT cbSize) const override;
    UINT Deserialize(const BYTE* pBuffer, UINT cbSize) override;

    CString GetID() const { return m_strId; }

    CCapabilityItem* FindItem(const CString& strId) const;
    // The first item whose value reads as nValue.
    CCapabilityItem* GetItem(int nValue) const;
    // The item pointers in order, not owned by the result.
    CPtrArray<CCapabilityItem> GetItems() const;
    // Appends and takes the item; false (not taken) for null or when the array cannot grow.
    bool AddItem(CCapabilityItem* pItem);
    // The first item holding every NAME=VALUE pair of the formatted selector (pairs
    // joined by ";"); the first item when the selector has no pair; null when the
    // selector does not fit 255 code units.
    CCapabilityItem* FindItemByParams(const wchar_t* pszFormat, ...) const;
    CCapabilityItem* FindItemByParamsV(const wchar_t* pszFormat, va_list args) const;

    // Appends copies of other's items that this capability lacks, matched on the first
    // key name that this capability's first item holds (ids when none does).
    void MergeItems(const CCapability* pOther, const CSimpleArray2<CString>& aKeyNames);
    void MergeItems(const CCapability* pOther, const CString& strKeyName);
    // Removes and deletes the items that other lacks, matched the same way.
    void RetainItems(const CCapability* pOther, const CSimpleArray2<CString>& aKeyNames);
    void RetainItems(const CCapability* pOther, const CString& strKeyName);

    CString m_strId;
    // Read and appended to directly by the description-file readers.
    CPtrArray<CCapabilityItem> m_aItems;
    BYTE m_bHidden;   // left out of the exported capability document
};
