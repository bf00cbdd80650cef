/*
 * Finds texts by XPath in m_document, trying the caller's group, then "Common", then falling back
 * to the id itself; the text direction comes from the same document's root element.
 */
#include "foundation/Localizer.h"

#include "foundation/ComPtr.h"
#include "foundation/Trace.h"

#include <cwchar>

CLocalizer::CLocalizer() {}

CLocalizer::~CLocalizer() {}

// The caller's variable serves as the cache: once it holds a direction, the document is not
// queried again.
void CLocalizer::Load(int* pTextDirection)
{
    if (pTextDirection == nullptr || *pTextDirection != kTextDirectionUnknown)
        return;
    CComPtr<IXMLDOMNode> root(m_document.SelectSingleNode(L"Translation"));
    CString rtl = GetAttributeText(root, L"RTL");
    // No attribute leaves the direction unknown, so a later call reads again.
    if (rtl.IsEmpty())
        return;
    // Makes the comparison ignore case: "true" gives right-to-left, while any other non-empty
    // value, even "1", gives left-to-right.
    rtl.MakeUpper();
    *pTextDirection = rtl == L"TRUE" ? kTextDirectionRightToLeft : kTextDirectionLeftToRight;
}

bool CLocalizer::FirstValueText(IXMLDOMNodeList* list, CString& text)
{
    if (list == nullptr)
        return false;
    list->reset();
    CComPtr<IXMLDOMNode> node(NextNode(list));
    if (!node)
        return false;
    // A Value node counts as found even if its text is empty, so Translate then skips the "Common"
    // group.
    text = GetNodeText(node);
    return true;
}

CString CLocalizer::Translate(const wchar_t* group, const wchar_t* id)
{
    // Null arguments become empty strings because both are formatted through %s below.
    if (group == nullptr)
        group = L"";
    if (id == nullptr)
        id = L"";
    CString text;
    {
        CComPtr<IXMLDOMNodeList> list(m_document.SelectNodesF(L"/%s/Messages[@ID='%s']/Message[Id='%s']/Value",
                                                              L"Translation", group, id));
        if (FirstValueText(list, text))
            return text;
    }
    {
        CComPtr<IXMLDOMNodeList> list(
            m_document.SelectNodesF(L"/%s/Messages[@ID='Common']/Message[Id='%s']/Value", L"Translation", id));
        if (FirstValueText(list, text))
            return text;
    }
    // Group and id are data: they go in as arguments, never as the format.
    LogLine(L"CLocalizer::Translate(): ERROR: %s -> %s", group, id);
    return CString(id);
}
