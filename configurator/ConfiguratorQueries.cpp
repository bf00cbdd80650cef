// The configurator's answers about its capability model: capabilities and items by name,
// id and selector, the rules one capability or item imposes on another, whether a
// capability is switched on, item values and positions, locks, and the list conversions
// the core module asks for.
#include "configurator/Configurator.h"

#include "configurator/AutoConfig.h"

#include "foundation/SectionLock.h"
#include "foundation/WideFormat.h"

#include <cstdarg>
#include <cwchar>
#include <memory>

namespace {

const wchar_t kOutputBin[] = L"OutputBin";
const wchar_t kLockParam[] = L"LOCK";
const wchar_t kTrue[] = L"TRUE";
const wchar_t kFalse[] = L"FALSE";
const wchar_t kValueOfNumber[] = L"VALUE=%ld";
const wchar_t kValueOfText[] = L"VALUE=%s";
// The value of the first output bin the device reports.
const int kFirstDeviceBin = 256;

// Selectors of items are at most 255 code units.
constexpr size_t kSelectorChars = 256;

// Values travel as signed 32-bit decimals, whatever type the caller hands them in.
CString NumberText(long nValue)
{
    CString str;
    str.Format(L"%ld", nValue);
    return str;
}

long AsLong(unsigned int nValue)
{
    return static_cast<long>(static_cast<int>(nValue));
}

bool IsRestrictedBy(const CConstraintSupport* pHolder, const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                    CConstraint** ppConstraint)
{
    if (pHolder == nullptr || pszOtherName == nullptr || pszOtherValue == nullptr)
        return false;
    CParameter other(pszOtherName, pszOtherValue);
    return pHolder->IsRestricted(&other, ppConstraint);
}

bool HasRulesOn(const CConstraintSupport* pHolder, const wchar_t* pszOtherName)
{
    if (pHolder == nullptr || pszOtherName == nullptr)
        return false;
    return pHolder->FindAll(pszOtherName).GetSize() > 0;
}

CCapability* FindModelCapability(const CPtrArray<CCapability>& aCapabilities, const wchar_t* pszCapName)
{
    for (int i = 0; i < aCapabilities.m_nCount; ++i) {
        CCapability* p = aCapabilities.m_pData[i];
        if (p != nullptr && p->m_strId == pszCapName)
            return p;
    }
    return nullptr;
}

// The output bins the device reported, as m_pBinCapability built on the model's
// capability: the model's value-0 item (when it has one), then one item per bin valued
// 256 + its position. Null while the device has reported no bin list, and the model's
// capability answers. Runs under the configurator's lock.
CCapability* DeviceOutputBins(CConfigurator& configurator, CCapability* pModel)
{
    CAutoConfig* pFacts = configurator.m_pAutoConfig;
    if (pFacts == nullptr)
        return nullptr;
    pFacts->Refresh();
    const CDataList<LogicalBinData>& bins = pFacts->m_LogicalBins;
    if (!bins.m_bValid || pModel == nullptr)
        return nullptr;

    CCapability*& pAnswer = configurator.m_pBinCapability;
    if (pAnswer == nullptr) {
        std::unique_ptr<CCapability> pNew(new CCapability(pModel->m_strId));
        for (int i = 0; i < pModel->m_aParams.m_nCount; ++i) {
            const CParameter* p = pModel->m_aParams.m_pData[i];
            if (p == nullptr)
                continue;
            std::unique_ptr<CParameter> pCopy(new CParameter(*p));
            if (pNew->Add(pCopy.get()))
                pCopy.release();
        }
        for (int i = 0; i < pModel->m_aConstraints.m_nCount; ++i) {
            const CConstraint* p = pModel->m_aConstraints.m_pData[i];
            if (p == nullptr)
                continue;
            std::unique_ptr<CConstraint> pCopy(new CConstraint(p->GetName(), p->GetValue(), p->m_bPermit));
            if (pNew->m_aConstraints.Add(pCopy.get()))
                pCopy.release();
        }
        pAnswer = pNew.release();
    }

    const CCapabilityItem* pFirst = pModel->GetItem(0);
    int nLead = pFirst != nullptr ? 1 : 0;
    CString name;
    if (pAnswer->m_aItems.m_nCount == nLead + bins.GetCount()) {
        bool bSame = true;
        for (int k = 0; k < bins.GetCount() && bSame; ++k) {
            const CCapabilityItem* pItem = pAnswer->m_aItems.m_pData[nLead + k];
            configurator.Translate(&name, kOutputBin, bins[k].szName);
            bSame = pItem != nullptr && pItem->m_strName == name && pItem->GetIntValue() == kFirstDeviceBin + k;
        }
        if (bSame)
            return pAnswer;
    }

    // Rebuilt whole: an item kept from the last answer (a bin without a name has an
    // empty id) would pile up with every rebuild.
    pAnswer->m_aItems.RemoveAll();
    if (pFirst != nullptr) {
        std::unique_ptr<CCapabilityItem> pCopy(new CCapabilityItem(*pFirst));
        if (pAnswer->AddItem(pCopy.get()))
            pCopy.release();
    }
    for (int k = 0; k < bins.GetCount(); ++k) {
        configurator.Translate(&name, kOutputBin, bins[k].szName);
        std::unique_ptr<CCapabilityItem> pItem(new CCapabilityItem(CString(bins[k].szName), name));
        std::unique_ptr<CParameter> pValue(new CParameter(L"VALUE", NumberText(kFirstDeviceBin + k)));
        if (pItem->Add(pValue.get()))
            pValue.release();
        if (pAnswer->AddItem(pItem.get()))
            pItem.release();
    }
    return pAnswer;
}

} // namespace

CCapability* CConfigurator::GetCapability(const wchar_t* pszCapName)
{
    // The empty name is what an unknown id turns into: it names no capability, not even
    // one read from an element with an empty ID.
    if (pszCapName == nullptr || *pszCapName == L'\0')
        return nullptr;
    // Held throughout: the output-bin answer is rebuilt in place from the device's facts.
    // The operations below that walk the capabilities GetCapability answers hold the
    // lock as well, for their whole run: another thread's AddRef may rebuild the array
    // and delete those capabilities in between.
    CSectionLock lock(m_cs);
    CCapability* pModel = FindModelCapability(m_aCapabilities, pszCapName);
    if (wcscmp(pszCapName, kOutputBin) == 0 && GetAutoConfiguration()) {
        // The core module calls this slot: running out of memory while the device's
        // bins are built leaves the model's answer.
        CCapability* pBins = nullptr;
        try {
            pBins = DeviceOutputBins(*this, pModel);
        } catch (...) {
            pBins = nullptr;
        }
        if (pBins != nullptr)
            return pBins;
    }
    return pModel;
}

CCapabilityItem* CConfigurator::FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...)
{
    CSectionLock lock(m_cs);
    CCapability* pCapability = GetCapability(pszCapName);
    if (pCapability == nullptr)
        return nullptr;
    va_list args;
    va_start(args, pszFormat);
    CCapabilityItem* pItem = pCapability->FindItemByParamsV(pszFormat, args);
    va_end(args);
    return pItem;
}

CCapabilityItem* CConfigurator::FindItemById(CapabilityType id, const wchar_t* pszFormat, ...)
{
    CString name = GetCapabilityName(id);
    if (pszFormat == nullptr)
        return FindItem(name, nullptr);
    // Formatted here once and handed on as plain text: a '%' that an argument brings in
    // must not be read as a format a second time.
    wchar_t szSelector[kSelectorChars];
    va_list args;
    va_start(args, pszFormat);
    int n = ZepVFormat(szSelector, kSelectorChars, pszFormat, args);
    va_end(args);
    if (n < 0)
        return nullptr;   // a cut selector could select an item the whole one would not
    return FindItem(name, L"%s", szSelector);
}

void CConfigurator::GetItemIdByValue(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszCapName,
                                     long nValue)
{
    CSectionLock lock(m_cs);
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    pszBuffer[0] = L'\0';
    CCapability* pCapability = GetCapability(pszCapName);
    if (pCapability == nullptr)
        return;
    CCapabilityItem* pItem = pCapability->GetItem(static_cast<int>(nValue));
    if (pItem == nullptr)
        return;
    // A cut id would name another item: an id that does not fit gives no text at all.
    unsigned int cchId = static_cast<unsigned int>(pItem->m_strId.GetLength());
    if (cchId + 1 > cchBuffer)
        return;
    wmemcpy(pszBuffer, pItem->m_strId.GetString(), cchId);
    pszBuffer[cchId] = L'\0';
}

// Restrictions

bool CConfigurator::IsRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszOtherName,
                                    const wchar_t* pszOtherValue, CConstraint** ppConstraint)
{
    CSectionLock lock(m_cs);
    return IsRestrictedBy(GetCapability(pszCapName), pszOtherName, pszOtherValue, ppConstraint);
}

bool CConfigurator::IsRestricted(const wchar_t* pszCapName, const wchar_t* pszOtherName, long nOtherValue,
                                 CConstraint** ppConstraint)
{
    return IsRestrictedStr(pszCapName, pszOtherName, NumberText(nOtherValue), ppConstraint);
}

bool CConfigurator::IsRestrictedById(CapabilityType id, CapabilityType otherId, unsigned int nOtherValue,
                                     CConstraint** ppConstraint)
{
    return IsRestricted(GetCapabilityName(id), GetCapabilityName(otherId), AsLong(nOtherValue), ppConstraint);
}

bool CConfigurator::IsRestrictedByIdStr(CapabilityType id, CapabilityType otherId, const wchar_t* pszOtherValue,
                                        CConstraint** ppConstraint)
{
    return IsRestrictedStr(GetCapabilityName(id), GetCapabilityName(otherId), pszOtherValue, ppConstraint);
}

bool CConfigurator::IsItemRestricted(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName,
                                     long nOtherValue, CConstraint** ppConstraint)
{
    CSectionLock lock(m_cs);
    CCapabilityItem* pItem = FindItem(pszCapName, kValueOfNumber, nValue);
    return IsRestrictedBy(pItem, pszOtherName, NumberText(nOtherValue), ppConstraint);
}

bool CConfigurator::IsItemRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                        const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                                        CConstraint** ppConstraint)
{
    CSectionLock lock(m_cs);
    if (pszValue == nullptr)
        return false;
    CCapabilityItem* pItem = FindItem(pszCapName, kValueOfText, pszValue);
    return IsRestrictedBy(pItem, pszOtherName, pszOtherValue, ppConstraint);
}

bool CConfigurator::IsItemRestrictedById(CapabilityType id, unsigned int nValue, CapabilityType otherId,
                                         unsigned int nOtherValue, CConstraint** ppConstraint)
{
    return IsItemRestricted(GetCapabilityName(id), AsLong(nValue), GetCapabilityName(otherId), AsLong(nOtherValue),
                            ppConstraint);
}

bool CConfigurator::IsItemRestrictedByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId,
                                            const wchar_t* pszOtherValue, CConstraint** ppConstraint)
{
    return IsItemRestrictedStr(GetCapabilityName(id), pszValue, GetCapabilityName(otherId), pszOtherValue,
                               ppConstraint);
}

// Presence of rules

bool CConfigurator::HasConstraintsOn(const wchar_t* pszCapName, const wchar_t* pszOtherName)
{
    CSectionLock lock(m_cs);
    return HasRulesOn(GetCapability(pszCapName), pszOtherName);
}

bool CConfigurator::HasConstraintsOnById(CapabilityType id, CapabilityType otherId)
{
    return HasConstraintsOn(GetCapabilityName(id), GetCapabilityName(otherId));
}

bool CConfigurator::ItemHasConstraintsOn(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName)
{
    CSectionLock lock(m_cs);
    return HasRulesOn(FindItem(pszCapName, kValueOfNumber, nValue), pszOtherName);
}

bool CConfigurator::ItemHasConstraintsOnStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                            const wchar_t* pszOtherName)
{
    CSectionLock lock(m_cs);
    if (pszValue == nullptr)
        return false;
    return HasRulesOn(FindItem(pszCapName, kValueOfText, pszValue), pszOtherName);
}

bool CConfigurator::ItemHasConstraintsOnById(CapabilityType id, unsigned int nValue, CapabilityType otherId)
{
    return ItemHasConstraintsOn(GetCapabilityName(id), AsLong(nValue), GetCapabilityName(otherId));
}

bool CConfigurator::ItemHasConstraintsOnByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId)
{
    return ItemHasConstraintsOnStr(GetCapabilityName(id), pszValue, GetCapabilityName(otherId));
}

// Switches, values and positions

CCapability* CConfigurator::GetEnabledCapability(CapabilityType id)
{
    CSectionLock lock(m_cs);
    CCapability* pCapability = GetCapability(GetCapabilityName(id));
    // Exactly "TRUE": a model that writes "true" has not switched the feature on.
    if (pCapability == nullptr || pCapability->GetValue() != kTrue)
        return nullptr;
    if (IsRestrictedBy(pCapability, GetCapabilityName(ctLang), GetLanguage(), nullptr))
        return nullptr;
    return pCapability;
}

bool CConfigurator::GetItemValue(CCapability* pCapability, const wchar_t* pszItemId, unsigned short* pValue)
{
    CSectionLock lock(m_cs);
    // An empty id is looked up like any other: it names an item without text or ID.
    if (pCapability == nullptr || pszItemId == nullptr || pValue == nullptr)
        return false;
    CString variant;
    variant.Format(L"%s_%s", pszItemId, GetLanguage());
    CCapabilityItem* pItem = pCapability->FindItem(variant);
    if (pItem == nullptr)
        pItem = pCapability->FindItem(pszItemId);
    if (pItem == nullptr)
        return false;
    unsigned short nValue = static_cast<unsigned short>(pItem->GetIntValue());
    if (nValue == 0)
        nValue = pItem->GetValue() == kTrue ? 1 : 0;
    *pValue = nValue;
    return true;
}

bool CConfigurator::GetItemValueById(CCapability* pCapability, CapabilityType itemId, unsigned short* pValue)
{
    return GetItemValue(pCapability, GetCapabilityName(itemId), pValue);
}

int CConfigurator::GetOptionIndex(CapabilityType id, unsigned short nValue)
{
    CSectionLock lock(m_cs);
    CCapability* pCapability = GetEnabledCapability(id);
    if (pCapability == nullptr)
        return -1;
    for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
        const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
        if (pItem != nullptr && static_cast<unsigned short>(pItem->GetIntValue()) == nValue)
            return i;
    }
    return -1;
}

bool CConfigurator::GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue)
{
    CSectionLock lock(m_cs);
    if (pValue == nullptr)
        return false;
    CCapability* pCapability = GetEnabledCapability(id);
    if (pCapability == nullptr || nIndex < 0 || nIndex >= pCapability->m_aItems.m_nCount)
        return false;
    const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[nIndex];
    if (pItem == nullptr)
        return false;
    *pValue = static_cast<unsigned short>(pItem->GetIntValue());
    return true;
}

bool CConfigurator::SetCapabilityLock(CapabilityType id, bool bLock)
{
    CSectionLock section(m_cs);
    CCapability* pCapability = GetCapability(GetCapabilityName(id));
    if (pCapability == nullptr)
        return false;
    const wchar_t* pszLock = bLock ? kTrue : kFalse;
    CParameter lock(kLockParam, pszLock);
    if (pCapability->Update(&lock))
        return true;
    CParameter* pNew = new (std::nothrow) CParameter(kLockParam, pszLock);
    if (pNew == nullptr)
        return false;
    if (!pCapability->Add(pNew)) {
        delete pNew;
        return false;
    }
    return true;
}

// List conversions

int CConfigurator::GetCapabilityTypes(IList* pOutIds, const IList* pNames)
{
    if (pOutIds == nullptr)
        return 0;
    auto* pIds = static_cast<CSimpleArray2<CapabilityType>*>(pOutIds);
    pIds->RemoveAll();
    if (pNames != nullptr) {
        const auto* pNameList = static_cast<const CSimpleArray2<CString>*>(pNames);
        // A list that cannot grow keeps what it has; the rest is still tried.
        for (int i = 0; i < pNameList->GetSize(); ++i)
            pIds->Add(GetCapabilityType((*pNameList)[i]));
    }
    return pIds->GetSize();
}

int CConfigurator::GetItemValues(IList* pOutValues, const wchar_t* pszCapName)
{
    CSectionLock lock(m_cs);
    if (pOutValues == nullptr)
        return 0;
    auto* pValues = static_cast<CSimpleArray2<__int64>*>(pOutValues);
    pValues->RemoveAll();
    CCapability* pCapability = GetCapability(pszCapName);
    if (pCapability == nullptr)
        return 0;
    for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
        const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
        if (pItem != nullptr)
            pValues->Add(static_cast<__int64>(pItem->GetIntValue()));
    }
    return pValues->GetSize();
}

int CConfigurator::GetItemIdsOfValues(IList** ppOut, const wchar_t* pszCapName, const IList* pValues)
{
    CSectionLock lock(m_cs);
    if (ppOut == nullptr)
        return 0;
    *ppOut = nullptr;
    CCapability* pCapability = GetCapability(pszCapName);
    if (pCapability == nullptr)
        return 0;
    auto* pIds = new (std::nothrow) CSimpleArrayEx<CString>();
    if (pIds == nullptr)
        return 0;
    const auto* pValueList = static_cast<const CSimpleArray2<__int64>*>(pValues);
    int nValues = pValueList != nullptr ? pValueList->GetSize() : 0;
    for (int i = 0; i < pCapability->m_aItems.m_nCount; ++i) {
        const CCapabilityItem* pItem = pCapability->m_aItems.m_pData[i];
        if (pItem == nullptr)
            continue;
        __int64 nItemValue = pItem->GetIntValue();
        for (int k = 0; k < nValues; ++k) {
            if ((*pValueList)[k] == nItemValue) {
                pIds->Add(pItem->m_strId);
                break;
            }
        }
    }
    *ppOut = pIds;
    return pIds->GetSize();
}
