#pragma once
// CDomParser: one XML document of the platform's DOM service (MSXML through COM), bound
// to a file or a text, created and parsed lazily, queried with XPath, edited and saved.
// Every node, list or attribute handed out is a counted reference the caller releases.
#include "foundation/WideString.h"

#include <windows.h>
#include <msxml2.h>

class CComHelper
{
public:
    CComHelper() : m_hModule(nullptr) {}
    virtual ~CComHelper();
    void Free();

    HMODULE m_hModule;   // DOM server module loaded through COM's library loader
};

class CDomParser
{
public:
    CDomParser();
    virtual ~CDomParser();

    bool CreateDocument();
    bool SetFilePath(const wchar_t* path);
    bool SetXmlText(const wchar_t* text);
    bool LoadContent();
    bool Open();

    IXMLDOMNode* SelectSingleNode(const wchar_t* xpath);
    IXMLDOMNode* SelectSingleNodeF(const wchar_t* format, ...);
    IXMLDOMNodeList* SelectNodesF(const wchar_t* format, ...);
    IXMLDOMNode* CreateNode(const wchar_t* name);
    bool AppendChild(IXMLDOMNode* node);
    IXMLDOMNode* RemoveNodeF(const wchar_t* format, ...);
    IXMLDOMNode* RemoveNode(IXMLDOMNode* node);
    IXMLDOMElement* GetDocumentElement();
    bool Save(const wchar_t* path);

    bool m_bLoaded;
    IXMLDOMDocument2* m_pDoc2;
    IXMLDOMDocument* m_pDoc;
    IXMLDOMDocument* m_pDocument;   // m_pDoc2 or m_pDoc, not counted
    CString m_strPath;              // kept whole: a cut path would name another file
    CString m_strXml;
    bool m_bFromText;
    CComHelper m_comHelper;

protected:
    // The creation routes, in the order CreateDocument tries them.
    bool CreateFromClassIds();
    bool CreateFromProgId();
    bool CreateFromModules(bool bExtended);
    // Parser settings every created document gets before its first load.
    void Harden();

private:
    CDomParser(const CDomParser&) = delete;
    CDomParser& operator=(const CDomParser&) = delete;

    bool Prepare();
    bool HasSource() const;
    bool LoadText(const wchar_t* text, int length);
};

// Size of the buffer an XPath format is expanded into, terminator included.
constexpr int kXPathChars = 256;

// Expands an XPath format. Fails when the result does not fit, and when a string
// argument that lands inside a quoted literal holds that literal's quote character
// (it would change the query instead of naming a value).
bool FormatXPathV(wchar_t (&buffer)[kXPathChars], const wchar_t* format, va_list args);

// Whether the prolog of a document text (before its first element, outside comments
// and processing instructions) holds a document type declaration.
bool HasDocumentTypeDeclaration(const wchar_t* text, int length);

IXMLDOMNode* SelectSingleNode(IXMLDOMNode* node, const wchar_t* xpath);
IXMLDOMNode* SelectSingleNodeF(IXMLDOMNode* node, const wchar_t* format, ...);
IXMLDOMNodeList* SelectNodesF(IXMLDOMNode* node, const wchar_t* format, ...);
CString GetNodeName(IXMLDOMNode* node);
CString GetNodeValue(IXMLDOMNode* node);   // first line of a string value
CString GetNodeText(IXMLDOMNode* node);    // first line of "./text()"
IXMLDOMNode* CloneNode(IXMLDOMNode* node);
IXMLDOMNodeList* GetElementsByTagName(IXMLDOMNode* node, const wchar_t* tagName);
IXMLDOMAttribute* GetAttributeNode(IXMLDOMNode* node, const wchar_t* name);
IXMLDOMNamedNodeMap* GetAttributes(IXMLDOMNode* node);
IXMLDOMNode* NextAttributeNode(IXMLDOMNamedNodeMap* map);
CString GetAttributeValue(IXMLDOMNode* attribute);   // the whole value
bool SetAttribute(IXMLDOMNode* node, const wchar_t* name, const VARIANT& value);
bool SetAttribute(IXMLDOMNode* node, const wchar_t* name, const wchar_t* value);
IXMLDOMNode* CreateNode(IXMLDOMNode* node, const wchar_t* name);
IXMLDOMNode* GetListItem(IXMLDOMNodeList* list, long index);
long GetListLength(IXMLDOMNodeList* list);
IXMLDOMNode* NextNode(IXMLDOMNodeList* list);

// The value of an attribute of a node: empty when the node or the attribute is missing.
CString GetAttributeText(IXMLDOMNode* node, const wchar_t* name);
