// The capability array: read from the user's "Capabilities" cache when it was built
// for the same capability file and language, otherwise from the model document with
// the configuration document applied, after which the cache is written anew.
//
// "Capabilities" value: suffix string, language string (16-bit byte count + UTF-16LE),
// 32-bit capability count, then the capability records, nothing else.
#include "configurator/Configurator.h"

#include "configurator/CapabilityReaders.h"
#include "configurator/ConfiguratorLifecycle.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Localizer.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/CapabilityIds.h"
#include "model/PackedList.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

const wchar_t kCapabilitiesValue[] = L"Capabilities";

// The smallest capability record: hidden byte, empty id, empty parameter and rule
// lists, item count.
constexpr UINT kMinCapabilityRecord = 1 + 2 + 2 + 2 + 2;

CString UpperText(const CString& text)
{
    CString upper = text;
    upper.MakeUpper();
    return upper;
}

// The attribute's value; false when the element has no such attribute.
bool AttributeValue(IXMLDOMNode* pElement, const wchar_t* name, CString& value)
{
    CComPtr<IXMLDOMAttribute> attribute(GetAttributeNode(pElement, name));
    if (!attribute) {
        value.Empty();
        return false;
    }
    value = GetAttributeValue(attribute);
    return true;
}

// Display name of an item written with text: its translation in the capability's
// message group, placeholders filled.
CString TranslateItemName(CConfigurator& config, const CString& group, const CString& id)
{
    CString name;
    config.Translate(&name, group, id);
    return name;
}

// An id as a hash key: every code unit, zeros included.
std::wstring IdKey(const CString& id)
{
    return std::wstring(id.GetString(), static_cast<size_t>(id.GetLength()));
}

void TraceDuplicate(const CString& id)
{
    LogTrace(L"=== Function ", L"CConfigurator::CheckCapability", L"Error - Capability %s duplicated", id.GetString());
}

struct CFreeBytes
{
    void operator()(BYTE* p) const { std::free(p); }
};
typedef std::unique_ptr<BYTE, CFreeBytes> CByteBuffer;

// The whole value as its registry key holds it; false when it is missing, empty or
// cannot be read.
bool ReadCacheValue(HKEY hKey, CByteBuffer& data, DWORD& cbData)
{
    cbData = 0;
    if (hKey == nullptr)
        return false;
    DWORD cb = 0;
    if (RegQueryValueExW(hKey, kCapabilitiesValue, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS || cb == 0)
        return false;
    data.reset(static_cast<BYTE*>(std::malloc(cb)));
    if (!data)
        return false;
    DWORD cbRead = cb;
    if (RegQueryValueExW(hKey, kCapabilitiesValue, nullptr, nullptr, data.get(), &cbRead) != ERROR_SUCCESS ||
        cbRead > cb)
        return false;
    cbData = cbRead;
    return true;
}

} // namespace

bool AddElementAttributes(IXMLDOMNode* pElement, CParameterSupport* pTarget)
{
    if (pElement == nullptr || pTarget == nullptr)
        return false;
    CComPtr<IXMLDOMNamedNodeMap> attributes(GetAttributes(pElement));
    if (!attributes)
        return true;
    for (;;) {
        CComPtr<IXMLDOMNode> attribute(NextAttributeNode(attributes));
        if (!attribute)
            break;
        CParameter* p = new CParameter(GetNodeName(attribute), GetAttributeValue(attribute));
        if (!pTarget->Add(p))
            delete p;
    }
    return true;
}

bool ReadConstraints(IXMLDOMNode* pElement, CConstraintSupport* pTarget)
{
    if (pElement == nullptr || pTarget == nullptr)
        return false;
    CComPtr<IXMLDOMNodeList> groups(SelectNodesF(pElement, L"./Constraints"));
    if (!groups)
        return true;
    for (;;) {
        CComPtr<IXMLDOMNode> group(NextNode(groups));
        if (!group)
            break;
        CString text;
        if (AttributeValue(group, L"VALUE", text) && UpperText(text) == L"FALSE")
            continue;   // the whole group is switched off
        CString name;
        if (!AttributeValue(group, L"ID", name))
            continue;
        AttributeValue(group, L"PERMIT", text);
        BYTE bPermit = UpperText(text) == L"TRUE" ? 1 : 0;

        CComPtr<IXMLDOMNodeList> rules(SelectNodesF(group, L"./Constraint"));
        if (!rules)
            continue;
        for (;;) {
            CComPtr<IXMLDOMNode> rule(NextNode(rules));
            if (!rule)
                break;
            CString value;
            if (!AttributeValue(rule, L"VALUE", value))
                continue;
            CConstraint* pConstraint = new CConstraint(name, value, bPermit);
            AddElementAttributes(rule, static_cast<CParameterSupport*>(pConstraint));
            if (!pTarget->m_aConstraints.Add(pConstraint))
                delete pConstraint;
        }
    }
    return true;
}

bool CConfigurator::ReadCapabilities()
{
    return ReadCapabilitiesFrom(true, true);
}

bool CConfigurator::ReadCapabilitiesFrom(bool bReadCache, bool bWriteCache)
{
    m_aCapabilities.RemoveAll();

    CString language = GetLanguage();
    CString subKey = PrinterUserSubKey(this);
    // Without a printer there is no key of its own to keep a cache in.
    std::unique_ptr<CRegistryHandler> key(subKey.IsEmpty() ? nullptr
                                                           : new CRegistryHandler(this, nullptr, false, subKey));
    HKEY hKey = key ? key->m_hKey : nullptr;

    CByteBuffer data;
    DWORD cbData = 0;
    if (bReadCache && ReadCacheValue(hKey, data, cbData)) {
        const BYTE* pData = data.get();
        CString suffix, cachedLanguage;
        UINT cbDone = ReadSerializedString(pData, cbData, suffix);
        UINT cbLanguage = cbDone != 0 ? ReadSerializedString(pData + cbDone, cbData - cbDone, cachedLanguage) : 0;
        cbDone += cbLanguage;
        // A value too short for its header, or announcing more capabilities than its
        // bytes can hold, is damaged: it is read from the model and written again.
        bool bUsable = cbLanguage != 0 && cbData - cbDone >= 4 && suffix == m_capSuffix && cachedLanguage == language;
        UINT nCount = 0;
        if (bUsable) {
            nCount = ReadU32(pData + cbDone);
            cbDone += 4;
            bUsable = nCount <= (cbData - cbDone) / kMinCapabilityRecord;
        }
        if (bUsable) {
            m_curCapSuffix = suffix;
            for (UINT i = 0; i < nCount; ++i) {
                CCapability* pCapability = new CCapability();
                pCapability->m_bHidden = 1;
                cbDone += pCapability->Deserialize(pData + cbDone, cbData - cbDone);
                if (!AddCapability(pCapability))
                    delete pCapability;
            }
            return true;
        }
    }
    data.reset();

    LoadCapabilities();
    // A model that could not be read (missing, unreadable, malformed) is no model
    // without capabilities: nothing is cached for it and the data stay unprepared, so
    // that the next preparation reads the file again.
    if (m_pModelDoc == nullptr || !m_pModelDoc->m_bLoaded) {
        m_aCapabilities.RemoveAll();
        LogTrace(L"=== Function ", L"CConfigurator::ReadCapabilities",
                 L"Error - model file '%s' cannot be read: capabilities not prepared, nothing cached",
                 m_capFile2.GetString());
        return false;
    }
    ApplyConfigDocument();
    m_curCapSuffix = m_capSuffix;

    // The size is the exact sum of the parts; a part that cannot be packed leaves the
    // cache unwritten.
    UINT cbValue = 0;
    bool bPackable = AddPackedSize(cbValue, SerializedStringSize(m_capSuffix)) &&
                     AddPackedSize(cbValue, SerializedStringSize(language)) && AddPackedSize(cbValue, 4);
    for (int i = 0; bPackable && i < m_aCapabilities.GetSize(); ++i)
        bPackable = AddPackedSize(cbValue, m_aCapabilities[i]->Serialize(nullptr, 0));
    if (hKey != nullptr && bWriteCache && bPackable) {
        CByteBuffer value(static_cast<BYTE*>(std::calloc(cbValue, 1)));
        if (value) {
            BYTE* pValue = value.get();
            UINT cbDone = WriteSerializedString(pValue, m_capSuffix);
            cbDone += WriteSerializedString(pValue + cbDone, language);
            WriteU32(pValue + cbDone, static_cast<UINT>(m_aCapabilities.GetSize()));
            cbDone += 4;
            for (int i = 0; i < m_aCapabilities.GetSize(); ++i)
                cbDone += m_aCapabilities[i]->Serialize(pValue + cbDone, cbValue - cbDone);
            RegSetValueExW(hKey, kCapabilitiesValue, 0, REG_BINARY, pValue, cbValue);
        }
    }
    return true;
}

void CConfigurator::LoadCapabilities()
{
    if (m_pModelDoc == nullptr)
        return;
    CComPtr<IXMLDOMNode> capabilities(m_pModelDoc->SelectSingleNode(L"Model/Capabilities"));
    if (!capabilities)
        return;
    CComPtr<IXMLDOMNodeList> list(SelectNodesF(capabilities, L"./Capability"));
    if (!list)
        return;
    // The ids in the array, hashed: the duplicate check of CheckCapability in constant
    // time, so that loading stays linear in the number of capabilities.
    std::unordered_set<std::wstring> ids;
    for (int i = 0; i < m_aCapabilities.GetSize(); ++i) {
        if (m_aCapabilities[i] != nullptr)
            ids.insert(IdKey(m_aCapabilities[i]->m_strId));
    }
    for (;;) {
        CComPtr<IXMLDOMNode> node(NextNode(list));
        if (!node)
            break;
        CString id;
        if (!AttributeValue(node, L"ID", id))
            continue;
        std::wstring key = IdKey(id);
        if (ids.count(key) != 0) {
            TraceDuplicate(id);
            continue;
        }
        CCapability* pCapability = ParseCapability(node);
        if (pCapability == nullptr)
            continue;
        // The first of two equal ids stays. What the array holds counts, also when
        // AddCapability kept another capability of the id in this one's place.
        int nBefore = m_aCapabilities.GetSize();
        if (!AddCapability(pCapability))
            delete pCapability;
        for (int i = nBefore; i < m_aCapabilities.GetSize(); ++i) {
            if (m_aCapabilities[i] != nullptr)
                ids.insert(IdKey(m_aCapabilities[i]->m_strId));
        }
    }
}

bool CConfigurator::AddCapability(CCapability* pCapability)
{
    return pCapability != nullptr && m_aCapabilities.Add(pCapability);
}

bool CConfigurator::CheckCapability(IXMLDOMNode* pNode)
{
    CString id;
    if (!AttributeValue(pNode, L"ID", id))
        return false;
    for (int i = 0; i < m_aCapabilities.GetSize(); ++i) {
        if (m_aCapabilities[i] != nullptr && m_aCapabilities[i]->m_strId == id) {
            TraceDuplicate(id);
            return false;
        }
    }
    return true;
}

CCapability* CConfigurator::ParseCapability(IXMLDOMNode* pNode)
{
    CString id;
    if (!AttributeValue(pNode, L"ID", id))
        return nullptr;
    CCapability* pCapability = new CCapability(id, GetNodeText(pNode));
    AddElementAttributes(pNode, pCapability);
    ReadConstraints(pNode, pCapability);

    CComPtr<IXMLDOMNode> items(SelectSingleNode(pNode, L"./Items"));
    CComPtr<IXMLDOMNodeList> list(items ? SelectNodesF(items, L"./Item") : nullptr);
    if (!list)
        return pCapability;
    for (;;) {
        CComPtr<IXMLDOMNode> node(NextNode(list));
        if (!node)
            break;
        CString text = GetNodeText(node);
        CCapabilityItem* pItem;
        if (!text.IsEmpty()) {
            pItem = new CCapabilityItem(text, TranslateItemName(*this, id, text));
        } else {
            CString itemId;
            AttributeValue(node, L"ID", itemId);
            pItem = new CCapabilityItem(itemId);
        }
        AddElementAttributes(node, pItem);
        ReadConstraints(node, pItem);
        if (!pCapability->AddItem(pItem))
            delete pItem;
    }
    return pCapability;
}

void CConfigurator::ApplyConfigDocument()
{
    if (m_pConfigDoc == nullptr)
        return;
    CComPtr<IXMLDOMNode> capabilities(m_pConfigDoc->SelectSingleNode(L"Model/Capabilities"));
    if (!capabilities)
        return;

    CComPtr<IXMLDOMNodeList> locked(SelectNodesF(capabilities, L"./Capability[@%s='%s']", L"LOCK", L"TRUE"));
    if (locked) {
        for (;;) {
            CComPtr<IXMLDOMNode> node(NextNode(locked));
            if (!node)
                break;
            SetCapabilityLock(GetCapabilityType(GetAttributeText(node, L"ID")), true);
        }
    }

    CString defaultsName = GetCapabilityName(ctDefaultDEVMODE);
    CComPtr<IXMLDOMNode> defaults(SelectSingleNodeF(capabilities, L"./Capability[@ID='%s']", defaultsName.GetString()));
    if (!defaults)
        return;
    CCapability* pNew = ParseCapability(defaults);
    if (pNew == nullptr)
        return;
    // The document's default settings come first, the model's others after them.
    CCapability* pModel = GetCapability(defaultsName);
    if (pModel != nullptr) {
        pNew->MergeItems(pModel, CString(L"ID"));
        for (int i = 0; i < m_aCapabilities.GetSize(); ++i) {
            if (m_aCapabilities[i] == pModel) {
                bool bOwns = m_aCapabilities.m_bOwns;
                m_aCapabilities.m_bOwns = true;
                m_aCapabilities.RemoveAt(i);
                m_aCapabilities.m_bOwns = bOwns;
                break;
            }
        }
    }
    if (!AddCapability(pNew))
        delete pNew;
}
