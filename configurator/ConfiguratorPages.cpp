// The configurator's answers about the settings pages of the package's page file and the
// features of its feature file: the pages of the three sheets, the element of a page or
// a feature, the features reachable from a page, the page of a feature and the top page
// that leads to it, and the messages of a feature. The core module interprets the
// elements; the configurator only selects them.
#include "configurator/Configurator.h"

#include "configurator/PrinterFacts.h"
#include "configurator/SlotGuard.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/SectionLock.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

typedef CSimpleArrayEx<CString> CTextList;

const wchar_t* TextOrEmpty(const wchar_t* psz)
{
    return psz != nullptr ? psz : L"";
}

template <class TEach>
void ForEachNode(IXMLDOMNodeList* pList, TEach each)
{
    if (pList == nullptr)
        return;
    for (;;) {
        CComPtr<IXMLDOMNode> node(NextNode(pList));
        if (!node)
            break;
        each(node.Get());
    }
}

bool Contains(const CTextList& list, const CString& text)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] == text)
            return true;
    }
    return false;
}

// A new list for the caller in *ppOut with the "ID" of every node the XPath selects in
// the page document, in document order.
int SheetPages(CConfigurator& config, IList** ppOut, const wchar_t* pszXPath)
{
    if (ppOut == nullptr)
        return 0;
    *ppOut = nullptr;
    return SlotGuard(0, [&] {
        CTextList* pList = new (std::nothrow) CTextList();
        if (pList == nullptr)
            return 0;
        *ppOut = pList;
        CSectionLock lock(config.m_cs);
        if (config.m_pPagesDoc != nullptr) {
            CComPtr<IXMLDOMNodeList> pages(config.m_pPagesDoc->SelectNodesF(L"%s", pszXPath));
            ForEachNode(pages, [&](IXMLDOMNode* pPage) { pList->Add(GetAttributeText(pPage, L"ID")); });
        }
        return pList->GetSize();
    });
}

// The "ID" of the first node of the format in the page document; empty when none.
CString FirstPageId(CConfigurator& config, const wchar_t* pszFormat, const CString& id)
{
    if (config.m_pPagesDoc == nullptr)
        return CString();
    CComPtr<IXMLDOMNode> node(config.m_pPagesDoc->SelectSingleNodeF(pszFormat, id.GetString()));
    return node ? GetAttributeText(node, L"ID") : CString();
}

// The features of a page, its own first and then, when bRecursive, those of the pages
// its pop-up buttons open and of the pages it refers to, at any depth. A page already on
// the walk is not entered again, so a cycle of pages ends.
int CollectFeatures(CConfigurator& config, IList** ppOut, const CString& pageId, bool bRecursive,
                    std::vector<CString>& walk)
{
    *ppOut = nullptr;
    CComPtr<IXMLDOMNode> page(config.FindPageNode(pageId));
    if (!page)
        return 0;
    walk.push_back(pageId);
    CTextList* pList = new (std::nothrow) CTextList();
    if (pList == nullptr)
        return 0;
    *ppOut = pList;

    CComPtr<IXMLDOMNodeList> features(SelectNodesF(page, L".//Feature"));
    ForEachNode(features, [&](IXMLDOMNode* pFeature) { pList->Add(GetAttributeText(pFeature, L"ID")); });
    if (!bRecursive)
        return pList->GetSize();

    auto addPage = [&](const CString& otherId) {
        if (std::find(walk.begin(), walk.end(), otherId) != walk.end())
            return;
        IList* pOther = nullptr;
        CollectFeatures(config, &pOther, otherId, true, walk);
        if (pOther != nullptr) {
            const CTextList& other = *static_cast<CTextList*>(pOther);
            for (int i = 0; i < other.GetSize(); ++i) {
                if (!Contains(*pList, other[i]))
                    pList->Add(other[i]);
            }
        }
        config.ReleaseObject(&pOther);
    };
    CComPtr<IXMLDOMNodeList> buttons(SelectNodesF(page, L".//Button[@POPUP]"));
    ForEachNode(buttons, [&](IXMLDOMNode* pButton) { addPage(GetAttributeText(pButton, L"POPUP")); });
    CComPtr<IXMLDOMNodeList> references(SelectNodesF(page, L".//Page"));
    ForEachNode(references, [&](IXMLDOMNode* pReference) { addPage(GetAttributeText(pReference, L"ID")); });
    return pList->GetSize();
}

} // namespace

IXMLDOMNode* CConfigurator::FindPageNode(const wchar_t* pszPageId)
{
    CSectionLock lock(m_cs);
    if (m_pPagesDoc == nullptr)
        return nullptr;
    CComPtr<IXMLDOMNode> pages(m_pPagesDoc->SelectSingleNode(L"Driver/Pages"));
    return pages ? SelectSingleNodeF(pages, L"./Page[@ID='%s']", TextOrEmpty(pszPageId)) : nullptr;
}

XmlNodePtr* CConfigurator::GetPageNode(XmlNodePtr* pNode, const wchar_t* pszPageId)
{
    // The slot returns a node reference by value: the caller hands over storage that
    // holds nothing yet, so it is written without being read.
    if (pNode == nullptr)
        return nullptr;
    new (pNode) XmlNodePtr();
    SlotGuard([&] { pNode->Attach(FindPageNode(pszPageId)); });
    return pNode;
}

XmlNodePtr* CConfigurator::GetFeatureNode(XmlNodePtr* pNode, const wchar_t* pszFeatureId)
{
    if (pNode == nullptr)
        return nullptr;
    new (pNode) XmlNodePtr();
    SlotGuard([&] {
        CSectionLock lock(m_cs);
        if (m_pFeatureDoc == nullptr)
            return;
        CComPtr<IXMLDOMNode> features(m_pFeatureDoc->SelectSingleNode(L"Features"));
        if (features)
            pNode->Attach(SelectSingleNodeF(features, L"./Feature[@ID='%s']", TextOrEmpty(pszFeatureId)));
    });
    return pNode;
}

int CConfigurator::GetPrinterSettingsPages(IList** ppOut)
{
    return SheetPages(*this, ppOut, L"Driver/UI/PrinterSettings/Page");
}

int CConfigurator::GetDocumentPropertiesPages(IList** ppOut)
{
    return SheetPages(*this, ppOut, L"Driver/UI/DocumentProperties/Page");
}

int CConfigurator::GetAdvancedPropertiesPages(IList** ppOut)
{
    return SheetPages(*this, ppOut, L"Driver/UI/AdvancedProperties/Page");
}

int CConfigurator::GetPopupButtons(IList** ppOut, const wchar_t* pszPageId, bool bRecursive)
{
    if (ppOut == nullptr)
        return 0;
    *ppOut = nullptr;
    return SlotGuard(0, [&] {
        std::vector<CString> walk;
        // Held for the whole walk: the page document is not safe to walk beside another
        // thread that loads or frees it.
        CSectionLock lock(m_cs);
        return CollectFeatures(*this, ppOut, CString(TextOrEmpty(pszPageId)), bRecursive, walk);
    });
}

void CConfigurator::GetPageOfFeature(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    SlotGuard([&] {
        pszBuffer[0] = L'\0';
        CSectionLock lock(m_cs);
        CopyWholeText(pszBuffer, cchBuffer,
                      FirstPageId(*this, L"//Page[.//Feature[@ID='%s']]", CString(TextOrEmpty(pszFeatureId))));
    });
}

void CConfigurator::GetPagePath(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    SlotGuard([&] {
        pszBuffer[0] = L'\0';
        CSectionLock lock(m_cs);
        // One page reference up, then one pop-up button up, from the page of the feature.
        CString page = FirstPageId(*this, L"//Page[.//Feature[@ID='%s']]", CString(TextOrEmpty(pszFeatureId)));
        CString referring = FirstPageId(*this, L"//Page[.//Page[@ID='%s']]", page);
        if (!referring.IsEmpty())
            page = referring;
        CString opening = FirstPageId(*this, L"//Page[.//Button[@POPUP='%s']]", page);
        if (!opening.IsEmpty())
            page = opening;
        CopyWholeText(pszBuffer, cchBuffer, page);
    });
}

void CConfigurator::GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                                      const wchar_t* pszMessageId)
{
    if (pszBuffer == nullptr || cchBuffer <= 0)
        return;
    SlotGuard([&] {
        pszBuffer[0] = L'\0';
        CString featureId = TextOrEmpty(pszFeatureId);
        CString messageId = TextOrEmpty(pszMessageId);
        CSectionLock lock(m_cs);
        CString key = featureId + L"#" + messageId;
        auto cached = m_mapFeatureMessages.find(key);
        if (cached != m_mapFeatureMessages.end()) {
            CopyWholeText(pszBuffer, static_cast<unsigned int>(cchBuffer), cached->second);
            return;
        }
        // Without the feature document, or before a preparation named its file (one that
        // stopped at an unreadable model does not), there is nothing to keep: the
        // messages may come later.
        if (m_pFeatureDoc == nullptr || m_pFeatureDoc->m_strPath.IsEmpty())
            return;
        CComPtr<IXMLDOMNode> node(m_pFeatureDoc->SelectSingleNodeF(
            L"Features/Feature[@ID='%s']/Messages/Message[@ID='%s']", featureId.GetString(), messageId.GetString()));
        CString message = node ? GetNodeText(node) : CString();
        m_mapFeatureMessages[key] = message;
        CopyWholeText(pszBuffer, static_cast<unsigned int>(cchBuffer), message);
    });
}
