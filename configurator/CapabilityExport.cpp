// The export of the capability model: the capabilities as the configurator holds them
// after loading and after the configuration was applied, written in the shape of the
// model file (capabilities with their parameters as attributes, their rules and their
// items), so that help pages and tools read the model a printer really uses.
#include "configurator/Configurator.h"

#include "configurator/SlotGuard.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include <oleauto.h>

#include <new>
#include <vector>

namespace {

const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kExport[] = L"CConfigurator::ExportCapabilities";
const wchar_t kValueParam[] = L"VALUE";

// A new element made by the owner document of pParent and appended to it; empty when
// the DOM refuses either step.
CComPtr<IXMLDOMNode> AppendElement(IXMLDOMNode* pParent, const wchar_t* pszName)
{
    CComPtr<IXMLDOMNode> created(CreateNode(pParent, pszName));
    CComPtr<IXMLDOMNode> added;
    if (!created || FAILED(pParent->appendChild(created, &added)))
        added.Release();
    return added;
}

bool AppendText(IXMLDOMNode* pParent, const CString& text)
{
    CComPtr<IXMLDOMDocument> owner;
    if (FAILED(pParent->get_ownerDocument(&owner)) || !owner)
        return false;
    BSTR bstr = SysAllocStringLen(text, static_cast<UINT>(text.GetLength()));
    if (bstr == nullptr)
        throw std::bad_alloc();
    CComPtr<IXMLDOMText> node;
    HRESULT hr = owner->createTextNode(bstr, &node);
    SysFreeString(bstr);
    CComPtr<IXMLDOMNode> added;
    return SUCCEEDED(hr) && node && SUCCEEDED(pParent->appendChild(node, &added)) && added;
}

// The rules of one Constraints element: one rule name with one permit flag, so that a
// forbidding and a permitting group on the same capability read back as they were.
struct CRuleGroup
{
    CString name;
    bool bPermit;
    std::vector<const CConstraint*> rules;
};

// Saved through the document's checked write: the old file is replaced only by a
// complete new one, and a failed save keeps it. Traced; false on failure.
bool SaveExportDocument(CDomParser& document, const wchar_t* pszPath)
{
    if (document.m_pDocument == nullptr || !document.Save(pszPath)) {
        LogTrace(kFunctionPrefix, kExport, L"can't save \"%s\": the old file is kept", pszPath);
        return false;
    }
    LogTrace(kFunctionPrefix, kExport, L"capabilities saved to \"%s\"", pszPath);
    return true;
}

// One attribute per parameter, in order; a later parameter of the same name sets the
// attribute again.
bool WriteParameterAttributes(IXMLDOMNode* pElement, const CParameterSupport& params)
{
    for (int i = 0; i < params.m_aParams.GetSize(); ++i) {
        const CParameter* p = params.m_aParams[i];
        if (p != nullptr && !SetAttribute(pElement, p->GetName(), p->GetValue()))
            return false;
    }
    return true;
}

// One Constraints element per rule name and permit flag, in the order each pair first
// occurs; each rule a Constraint element with its parameters. A rule without a VALUE
// parameter (one copied from elsewhere has none) writes its value as VALUE, so that it
// reads back as the rule it is.
bool WriteConstraintElements(IXMLDOMNode* pElement, const CConstraintSupport& rules)
{
    std::vector<CRuleGroup> groups;
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i) {
        const CConstraint* pRule = rules.m_aConstraints[i];
        if (pRule == nullptr)
            continue;
        CString name = pRule->GetName();
        bool bPermit = pRule->m_bPermit != 0;
        CRuleGroup* pGroup = nullptr;
        for (CRuleGroup& g : groups) {
            if (g.bPermit == bPermit && g.name == name) {
                pGroup = &g;
                break;
            }
        }
        if (pGroup == nullptr) {
            groups.push_back(CRuleGroup{ name, bPermit, {} });
            pGroup = &groups.back();
        }
        pGroup->rules.push_back(pRule);
    }
    for (const CRuleGroup& group : groups) {
        CComPtr<IXMLDOMNode> node(AppendElement(pElement, L"Constraints"));
        if (!node || !SetAttribute(node, L"ID", group.name))
            return false;
        for (const CConstraint* pRule : group.rules) {
            CComPtr<IXMLDOMNode> rule(AppendElement(node, L"Constraint"));
            if (!rule)
                return false;
            if (pRule->FindParam(CString(kValueParam)) == nullptr &&
                !SetAttribute(rule, kValueParam, pRule->GetValue()))
                return false;
            if (!WriteParameterAttributes(rule, *pRule))
                return false;
        }
        if (!SetAttribute(node, L"PERMIT", group.bPermit ? L"TRUE" : L"FALSE"))
            return false;
    }
    return true;
}

// An Item element: its id with a line feed as text (none for an empty id), its
// parameters and its rules.
bool WriteItemElement(IXMLDOMNode* pItems, const CCapabilityItem& item)
{
    CComPtr<IXMLDOMNode> node(AppendElement(pItems, L"Item"));
    if (!node)
        return false;
    if (!item.m_strId.IsEmpty() && !AppendText(node, item.m_strId + L'\n'))
        return false;
    return WriteParameterAttributes(node, item) && WriteConstraintElements(node, item);
}

bool WriteItemsElement(IXMLDOMNode* pCapability, const CCapability& capability)
{
    CComPtr<IXMLDOMNode> items(AppendElement(pCapability, L"Items"));
    if (!items)
        return false;
    for (int i = 0; i < capability.m_aItems.GetSize(); ++i) {
        const CCapabilityItem* pItem = capability.m_aItems[i];
        if (pItem != nullptr && !WriteItemElement(items, *pItem))
            return false;
    }
    return true;
}

} // namespace

bool CConfigurator::WriteCapabilityNode(IXMLDOMNode* pDocumentElement, const CCapability& capability)
{
    CComPtr<IXMLDOMNode> node(AppendElement(pDocumentElement, L"Capability"));
    if (!node || !SetAttribute(node, L"ID", capability.m_strId))
        return false;
    if (!WriteParameterAttributes(node, capability) || !WriteConstraintElements(node, capability))
        return false;
    return capability.m_aItems.GetSize() == 0 || WriteItemsElement(node, capability);
}

void CConfigurator::ExportCapabilities(const wchar_t* pszPath)
{
    SlotGuard([&] {
        // Every capability is asked for first: the output bins' question refreshes the
        // device's answer.
        const CCapabilityNameTable& names = GetCapabilityNameTable();
        for (int i = 0; i < names.GetSize(); ++i)
            GetCapability(names.GetNameAt(i));
        if (pszPath == nullptr || *pszPath == L'\0')
            return;

        CSectionLock lock(m_cs);
        try {
            if (m_pExportDoc == nullptr) {
                LogTrace(kFunctionPrefix, kExport, L"no export document: \"%s\" is not written", pszPath);
                return;
            }
            CComPtr<IXMLDOMNode> previous(m_pExportDoc->RemoveNodeF(L"Capabilities"));
            CComPtr<IXMLDOMNode> root(m_pExportDoc->CreateNode(L"Capabilities"));
            bool bBuilt = root && m_pExportDoc->AppendChild(root);
            for (int i = 0; bBuilt && i < m_aCapabilities.GetSize(); ++i) {
                const CCapability* pCapability = m_aCapabilities[i];
                if (pCapability != nullptr && pCapability->m_bHidden == 0)
                    bBuilt = WriteCapabilityNode(root, *pCapability);
            }
            if (!bBuilt) {
                LogTrace(kFunctionPrefix, kExport, L"the document cannot be built: \"%s\" is not written", pszPath);
                return;
            }
            SaveExportDocument(*m_pExportDoc, pszPath);
        } catch (const std::bad_alloc&) {
            LogTrace(kFunctionPrefix, kExport, L"out of memory: \"%s\" is not written", pszPath);
        }
    });
}

