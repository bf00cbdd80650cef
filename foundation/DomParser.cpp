/*
 * Loads XML from a file or from memory into an MSXML document, lets callers query and edit it, and
 * writes it back. A source setter only records where the content is; the document is created and
 * filled when an operation first calls Prepare, and a failed load is tried again at the next one.
 * XPath built from a format passes FormatXPathV, which refuses arguments that would break out of
 * their quotes. The free functions do similar work on a node and need no parser. Interface
 * pointers returned here carry a reference the caller must release; null stands for failure or
 * nothing found.
 */
#include "foundation/DomParser.h"

#include "foundation/ComPtr.h"
#include "foundation/FileReplace.h"
#include "foundation/Trace.h"
#include "foundation/WideFormat.h"

#include <oleauto.h>

#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>

// Not in mingw-w64's import libraries.
extern "C" const IID IID_IXMLDOMDocument2 = { 0x2933bf95, 0x7b36, 0x11d2,
                                              { 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60 } };

namespace {

// Free-threaded DOM document classes, newest first, with the module that serves each.
struct DomClass
{
    CLSID clsid;
    const wchar_t* module;
};

const DomClass g_domClasses[] = {
    { { 0x88D96A06, 0xF192, 0x11D4, { 0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5 } }, L"msxml6.dll" },
    { { 0x88D969C1, 0xF192, 0x11D4, { 0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5 } }, L"msxml4.dll" },
    { { 0xF5078F33, 0xC551, 0x11D3, { 0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21 } }, L"msxml3.dll" },
    { { 0xF5078F1C, 0xC551, 0x11D3, { 0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21 } }, L"msxml2.dll" },
};
const CLSID g_clsidDomIndependent = { 0xF6D90F12, 0x9C73, 0x11D3, { 0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4 } };

// A BSTR for the DOM; running out of memory is the library's out-of-memory error.
class CBstr
{
public:
    explicit CBstr(const wchar_t* text) : m_b(SysAllocString(text ? text : L""))
    {
        if (m_b == nullptr)
            throw std::bad_alloc();
    }
    CBstr(const wchar_t* text, int length) : m_b(SysAllocStringLen(text, static_cast<UINT>(length)))
    {
        if (m_b == nullptr)
            throw std::bad_alloc();
    }
    ~CBstr() { SysFreeString(m_b); }
    operator BSTR() const { return m_b; }

private:
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR m_b;
};

class CVariantString
{
public:
    explicit CVariantString(const wchar_t* text)
    {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text ? text : L"");
        if (v.bstrVal == nullptr)
            throw std::bad_alloc();
    }
    ~CVariantString() { VariantClear(&v); }
    VARIANT v;
};

// The bytes the DOM writes for the document, as its save to a file would write them. An
// empty result is no document: it would replace a file with nothing.
bool SerializeDocument(IXMLDOMDocument* pDocument, std::string& bytes)
{
    bytes.clear();
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream)
        return false;
    VARIANT dest;
    VariantInit(&dest);
    dest.vt = VT_UNKNOWN;
    // The variant borrows the stream's reference: nothing is added here and dest is never cleared,
    // as clearing it would release a reference that belongs to the CComPtr.
    dest.punkVal = stream;
    if (FAILED(pDocument->save(dest)))
        return false;
    STATSTG stat = {};
    HGLOBAL hMemory = nullptr;
    // The length comes from the stream, since the memory block behind it can be larger than what
    // was written. With TRUE at its creation the stream owns that block, so it is only locked and
    // copied here, never freed.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &hMemory)) ||
        stat.cbSize.QuadPart == 0 || stat.cbSize.QuadPart > 0x7FFFFFFF)
        return false;
    const void* p = GlobalLock(hMemory);
    if (p == nullptr)
        return false;
    bytes.assign(static_cast<const char*>(p), static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(hMemory);
    return true;
}

// Counts up to the first CR, LF or terminator and copies that much: "ab\r\ncd" gives "ab" with n =
// 2, and text that starts with a line break gives an empty string.
CString FirstLine(const wchar_t* text)
{
    if (text == nullptr)
        return CString();
    int n = 0;
    while (text[n] != L'\0' && text[n] != L'\r' && text[n] != L'\n')
        ++n;
    return CString(text, n);
}

CString StringValue(const VARIANT& v, bool bFirstLineOnly)
{
    if (v.vt != VT_BSTR || v.bstrVal == nullptr)
        return CString();
    if (bFirstLineOnly)
        return FirstLine(v.bstrVal);
    return CString(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal)));
}

// Reads the value for GetNodeValue and GetAttributeValue. An element has no value of its own in
// the DOM, so it yields an empty string; its text lies in a child node, which is where GetNodeText
// looks.
CString NodeValue(IXMLDOMNode* node, bool bFirstLineOnly)
{
    if (node == nullptr)
        return CString();
    VARIANT v;
    VariantInit(&v);
    if (FAILED(node->get_nodeValue(&v)))
        return CString();
    CString result;
    try {
        result = StringValue(v, bFirstLineOnly);
    } catch (...) {
        VariantClear(&v);
        throw;
    }
    VariantClear(&v);
    return result;
}

IXMLDOMElement* AsElement(IXMLDOMNode* node)
{
    IXMLDOMElement* element = nullptr;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))))
        return nullptr;
    return element;
}

// An in-process instance of a DOM class; p stays null when none could be made.
template <class T>
bool CreateInProc(REFCLSID clsid, REFIID iid, T*& p)
{
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p))) &&
        p != nullptr)
        return true;
    p = nullptr;
    return false;
}

// wcschr also finds the terminator, so a zero character counts as a conversion; the caller tests
// for the end of the format first.
bool IsConversion(wchar_t c)
{
    return wcschr(L"diouxXeEfgGaAcCsSpn", c) != nullptr;
}

// Walks the format as the formatter will, checking each string argument against the
// quote of the literal it lands in.
bool StringArgumentsFitLiterals(const wchar_t* format, va_list args)
{
    // Holds the quote of the literal the walk is in, or 0 outside one. The other kind of quote is
    // then plain content: in @n='a"b' the apostrophe opens, the double quote changes nothing and
    // the second apostrophe closes.
    wchar_t quote = 0;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            if (quote == 0 && (*p == L'\'' || *p == L'"'))
                quote = *p;
            else if (quote != 0 && *p == quote)
                quote = 0;
            continue;
        }
        ++p;
        if (*p == L'%')
            continue;
        int longs = 0;
        bool bShort = false, bWide = false, b64 = false;
        while (*p && !IsConversion(*p)) {
            // A width or precision given as * takes an int of its own; leaving it unread would
            // shift the later arguments and could have an integer read as a string pointer.
            if (*p == L'*')
                (void)va_arg(args, int);
            else if (*p == L'l')
                ++longs;
            else if (*p == L'h')
                bShort = true;
            else if (*p == L'w')
                bWide = true;
            else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
                b64 = true;
                p += 2;
            } else if (*p == L'I' || *p == L'z' || *p == L'j' || *p == L't')
                b64 = true;
            ++p;
        }
        if (*p == L'\0')
            return false;
        switch (*p) {
        case L's':
        case L'S': {
            // Windows convention in a wide format: %s wide, %S narrow; an h prefix makes
            // either narrow, an l or w prefix wide.
            bool bNarrow = bShort || (*p == L'S' && longs == 0 && !bWide);
            if (bNarrow) {
                const char* s = va_arg(args, const char*);
                if (quote != 0 && s != nullptr && strchr(s, static_cast<char>(quote)) != nullptr)
                    return false;
            } else {
                const wchar_t* s = va_arg(args, const wchar_t*);
                // With //p[@n='%s'] the argument it's is refused, since its apostrophe would end
                // the literal and turn the rest into XPath. An argument outside a literal is not
                // checked, so a whole step or a number can be passed there.
                if (quote != 0 && s != nullptr && wcschr(s, quote) != nullptr)
                    return false;
            }
            break;
        }
        case L'c':
        case L'C': {
            // One character: %c wide, %C narrow, as for strings. Inside a literal its
            // quote would close the literal; outside one a quote would open a literal
            // that the format does not show.
            bool bNarrow = bShort || (*p == L'C' && longs == 0 && !bWide);
            int ch = va_arg(args, int);
            wchar_t c = bNarrow ? static_cast<wchar_t>(static_cast<unsigned char>(ch)) : static_cast<wchar_t>(ch);
            if (quote != 0 ? c == quote : (c == L'\'' || c == L'"'))
                return false;
            break;
        }
        case L'e': case L'E': case L'f': case L'g': case L'G': case L'a': case L'A':
            (void)va_arg(args, double);
            break;
        case L'p': case L'n':
            (void)va_arg(args, void*);
            break;
        default:
            // long has 32 bits on Windows, so a single l still takes an int and only ll or a
            // 64-bit prefix takes eight bytes.
            if (b64 || longs >= 2)
                (void)va_arg(args, long long);
            else
                (void)va_arg(args, int);
            break;
        }
    }
    return true;
}

} // namespace

// Steps i over one prolog item at a time. For an XML declaration, a comment and then a DOCTYPE, it
// passes the first two and answers true at the third; for text that starts with an element it
// answers false at once. LoadText asks this before the parser sees the text.
bool HasDocumentTypeDeclaration(const wchar_t* text, int length)
{
    // Only the prolog can hold the declaration: white space, processing instructions
    // (the XML declaration among them) and comments, up to the first element. The same
    // text in a comment, a CDATA section or an attribute further on is content.
    int i = 0;
    for (;;) {
        // U+FEFF is skipped with the white space, as a byte-order mark that survived decoding
        // would otherwise hide a declaration after it.
        while (i < length && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n' ||
                              text[i] == 0xFEFF))
            ++i;
        if (i >= length || text[i] != L'<')
            return false;   // the parser judges whatever this is
        if (i + 1 < length && text[i + 1] == L'?') {
            int j = i + 2;
            while (j + 1 < length && !(text[j] == L'?' && text[j + 1] == L'>'))
                ++j;
            if (j + 1 >= length)
                return false;   // unterminated: the parser refuses it
            i = j + 2;
            continue;
        }
        if (i + 3 < length && text[i + 1] == L'!' && text[i + 2] == L'-' && text[i + 3] == L'-') {
            // The search starts after the opening dashes so that they cannot serve as closing ones
            // too: an opening followed directly by '>' leaves the comment open, and the scan goes
            // on to a later end.
            int j = i + 4;
            while (j + 2 < length && !(text[j] == L'-' && text[j + 1] == L'-' && text[j + 2] == L'>'))
                ++j;
            if (j + 2 >= length)
                return false;
            i = j + 3;
            continue;
        }
        // "<!" that opens no comment before the first element is a declaration, in
        // whatever spelling: refused rather than left to the parser's reading of it.
        return i + 1 < length && text[i + 1] == L'!';
    }
}

bool FormatXPathV(wchar_t (&buffer)[kXPathChars], const wchar_t* format, va_list args)
{
    buffer[0] = L'\0';
    if (format == nullptr)
        return false;
    // The check and the formatter each read the arguments through their own copy, because reading
    // moves a va_list on and the second pass must start at the first argument again.
    va_list check;
    va_copy(check, args);
    bool ok = StringArgumentsFitLiterals(format, check);
    va_end(check);
    if (!ok)
        return false;
    va_list copy;
    va_copy(copy, args);
    int n = ZepVFormat(buffer, kXPathChars, format, copy);
    va_end(copy);
    return n >= 0;
}

CComHelper::~CComHelper()
{
    Free();
}

void CComHelper::Free()
{
    if (m_hModule != nullptr) {
        CoFreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
}

CDomParser::CDomParser()
    : m_bLoaded(false), m_pDoc2(nullptr), m_pDoc(nullptr), m_pDocument(nullptr), m_bFromText(false)
{
}

CDomParser::~CDomParser()
{
    if (m_pDoc2 != nullptr)
        m_pDoc2->Release();
    if (m_pDoc != nullptr)
        m_pDoc->Release();
    m_pDoc2 = nullptr;
    m_pDoc = nullptr;
    // Not released: it is the same pointer as m_pDoc2 or m_pDoc and holds no reference of its own.
    m_pDocument = nullptr;
    m_bLoaded = false;
    // The module goes only after the objects it served.
    m_comHelper.Free();
}

bool CDomParser::CreateFromClassIds()
{
    for (const DomClass& c : g_domClasses)
        if (CreateInProc(c.clsid, IID_IXMLDOMDocument2, m_pDoc2))
            return true;
    return CreateInProc(g_clsidDomIndependent, IID_IXMLDOMDocument2, m_pDoc2);
}

bool CDomParser::CreateFromProgId()
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"MSXML.FreeThreadedDOMDocument", &clsid)))
        return false;
    return CreateInProc(clsid, IID_IXMLDOMDocument, m_pDoc);
}

// The last resort when COM cannot create the class: loads the module by path and asks its class
// factory directly. On success m_comHelper keeps the module loaded, because the document's code
// lives in it, until the destructor has released the document.
bool CDomParser::CreateFromModules(bool bExtended)
{
    // Only the system directory's copy of a DOM module is ever loaded.
    wchar_t sysDir[MAX_PATH];
    UINT n = GetSystemDirectoryW(sysDir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    typedef HRESULT(STDAPICALLTYPE * PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
    for (const DomClass& c : g_domClasses) {
        CString path(sysDir);
        path += L'\\';
        path += c.module;
        m_comHelper.Free();
        m_comHelper.m_hModule = CoLoadLibrary(const_cast<LPOLESTR>(path.GetString()), TRUE);
        if (m_comHelper.m_hModule == nullptr)
            continue;
        auto pfn = reinterpret_cast<PFN_DllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(m_comHelper.m_hModule, "DllGetClassObject")));
        if (pfn == nullptr) {
            m_comHelper.Free();
            continue;
        }
        CComPtr<IClassFactory> factory;
        if (SUCCEEDED(pfn(c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) && factory) {
            void** target = bExtended ? reinterpret_cast<void**>(&m_pDoc2) : reinterpret_cast<void**>(&m_pDoc);
            if (SUCCEEDED(factory->CreateInstance(nullptr, bExtended ? IID_IXMLDOMDocument2 : IID_IXMLDOMDocument,
                                                  target)) &&
                *target != nullptr)
                return true;
            *target = nullptr;
        }
        // The factory's code is in the module, so its reference has to go before the module does;
        // the CComPtr would release it only at the end of the loop body, after the Free below.
        factory.Release();
        m_comHelper.Free();
    }
    return false;
}

void CDomParser::Harden()
{
    // The parser reads printer data and device answers: no DTDs, nothing fetched from
    // outside, no validation; XPath selection on every document that supports it.
    m_pDocument->put_async(VARIANT_FALSE);
    m_pDocument->put_resolveExternals(VARIANT_FALSE);
    m_pDocument->put_validateOnParse(VARIANT_FALSE);
    // A document obtained through the plain interface may still have the extended one.
    CComPtr<IXMLDOMDocument2> extended;
    if (m_pDoc2 != nullptr) {
        // Attach takes over a reference without adding one, so the extra one is made first;
        // without it the end of this function would release the document m_pDoc2 still points to.
        m_pDoc2->AddRef();
        extended.Attach(m_pDoc2);
    } else if (FAILED(m_pDocument->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&extended)))) {
        extended.Release();
    }
    if (extended) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_TRUE;
        extended->setProperty(CBstr(L"ProhibitDTD"), v);
        CVariantString xpath(L"XPath");
        extended->setProperty(CBstr(L"SelectionLanguage"), xpath.v);
    }
}

bool CDomParser::CreateDocument()
{
    if (m_pDocument != nullptr)
        return true;
    if (CreateFromClassIds() || CreateFromProgId() || CreateFromModules(true) || CreateFromModules(false)) {
        m_pDocument = m_pDoc2 != nullptr ? static_cast<IXMLDOMDocument*>(m_pDoc2) : m_pDoc;
        Harden();
        return true;
    }
    return false;
}

bool CDomParser::SetFilePath(const wchar_t* path)
{
    m_bFromText = false;
    m_strXml.Empty();
    if (path == nullptr) {
        m_strPath.Empty();
        m_bLoaded = false;
        return false;
    }
    // The same path again keeps the loaded document with the changes made to it, and the file is
    // not read anew; a different path clears m_bLoaded, and the next operation loads it.
    if (!m_strPath.IsEmpty() && m_strPath == path)
        return true;
    m_strPath = path;
    m_bLoaded = false;
    return true;
}

bool CDomParser::SetXmlText(const wchar_t* text)
{
    m_bFromText = true;
    // Without this, a return to the earlier file would look like no change: after path A, then
    // text, SetFilePath(A) would find A still recorded and keep the document made from the text.
    m_strPath.Empty();
    if (text != nullptr && *text != L'\0') {
        if (m_strXml == text)
            return true;
        m_strXml = text;
        m_bLoaded = false;
        return true;
    }
    m_strXml.Empty();
    m_bLoaded = false;
    return false;
}

bool CDomParser::HasSource() const
{
    return m_bFromText ? !m_strXml.IsEmpty() : !m_strPath.IsEmpty();
}

bool CDomParser::LoadText(const wchar_t* text, int length)
{
    if (m_pDocument == nullptr)
        return false;
    // A document type declaration is refused outright: none of the library's documents
    // has one, and entity expansion is how a hostile document grows without bound.
    if (HasDocumentTypeDeclaration(text, length))
        return false;
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = m_pDocument->loadXML(CBstr(text, length), &ok);
    // loadXML answers S_FALSE for text it cannot parse, which the SUCCEEDED macro would take for
    // success, so both results are compared exactly.
    return hr == S_OK && ok == VARIANT_TRUE;
}

bool CDomParser::LoadContent()
{
    if (m_bFromText)
        return LoadText(m_strXml, m_strXml.GetLength());

    HANDLE hFile = CreateFileW(m_strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // The limit leaves room under INT_MAX for the added bytes: at most 0x7FFFFFF0 is read, and
    // read + 1 must still fit the int that the conversion takes.
    if (!GetFileSizeEx(hFile, &size) || size.QuadPart > 0x7FFFFFF0LL) {
        CloseHandle(hFile);
        return false;
    }
    DWORD cb = static_cast<DWORD>(size.QuadPart);
    // The zeroed spare bytes give the text its terminator, which is converted along with it (read
    // + 1), so wide ends in a zero and wcschr and wcslen stop inside it. An empty file thus
    // becomes an empty string with no '<', and the load fails.
    char* bytes = static_cast<char*>(std::calloc(static_cast<size_t>(cb) + 2, 1));
    if (bytes == nullptr) {
        CloseHandle(hFile);
        throw std::bad_alloc();
    }
    DWORD read = 0;
    BOOL bRead = ReadFile(hFile, bytes, cb, &read, nullptr);
    CloseHandle(hFile);
    bool result = false;
    if (bRead) {
        // The bytes and the zero after them, as UTF-8; whatever precedes the first '<'
        // (a byte-order mark, stray bytes) is dropped.
        int n = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(read) + 1, nullptr, 0);
        wchar_t* wide = n > 0 ? static_cast<wchar_t*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(wchar_t)))
                              : nullptr;
        if (n > 0 && wide == nullptr) {
            std::free(bytes);
            throw std::bad_alloc();
        }
        if (wide != nullptr) {
            MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(read) + 1, wide, n);
            const wchar_t* start = wcschr(wide, L'<');
            if (start != nullptr) {
                try {
                    result = LoadText(start, static_cast<int>(wcslen(start)));
                } catch (...) {
                    std::free(wide);
                    std::free(bytes);
                    throw;
                }
            }
            std::free(wide);
        }
    }
    std::free(bytes);
    return result;
}

bool CDomParser::Prepare()
{
    if (!m_bLoaded) {
        if (m_pDocument == nullptr && !CreateDocument()) {
            m_bLoaded = false;
            return false;
        }
        // With no source set, the new, empty document counts as loaded, which lets a caller build
        // one from nothing with CreateNode and AppendChild.
        m_bLoaded = HasSource() ? LoadContent() : true;
    } else if (m_pDocument == nullptr) {
        m_bLoaded = CreateDocument();
        if (m_bLoaded && HasSource())
            m_bLoaded = LoadContent();
    }
    return m_bLoaded;
}

// Need not come first, as the other operations prepare the document themselves. Beyond that it
// tells the caller whether the XPath setting took: false for a document obtained only through the
// plain interface, or one whose parser refuses the setting.
bool CDomParser::Open()
{
    if (!Prepare())
        return false;
    if (m_pDoc != nullptr)
        return false;
    CVariantString xpath(L"XPath");
    return SUCCEEDED(m_pDoc2->setProperty(CBstr(L"SelectionLanguage"), xpath.v));
}

IXMLDOMNode* CDomParser::SelectSingleNode(const wchar_t* xpath)
{
    if (xpath == nullptr || !Prepare())
        return nullptr;
    IXMLDOMNode* node = nullptr;
    // A path that matches nothing gives S_FALSE, which is no failure code, so the test is for S_OK
    // and not FAILED.
    if (m_pDocument->selectSingleNode(CBstr(xpath), &node) != S_OK)
        return nullptr;
    return node;
}

IXMLDOMNode* CDomParser::SelectSingleNodeF(const wchar_t* format, ...)
{
    wchar_t xpath[kXPathChars];
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(xpath, format, args);
    va_end(args);
    return ok ? SelectSingleNode(xpath) : nullptr;
}

// A search without matches returns an empty list, not null; null means the path was refused, the
// document could not be prepared or the query failed.
IXMLDOMNodeList* CDomParser::SelectNodesF(const wchar_t* format, ...)
{
    wchar_t xpath[kXPathChars];
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(xpath, format, args);
    va_end(args);
    if (!ok || !Prepare())
        return nullptr;
    IXMLDOMNodeList* list = nullptr;
    if (FAILED(m_pDocument->selectNodes(CBstr(xpath), &list)))
        return nullptr;
    return list;
}

// The new element belongs to the document but has no place in its tree until it is appended, and
// an element that never is will not be saved.
IXMLDOMNode* CDomParser::CreateNode(const wchar_t* name)
{
    if (name == nullptr || !Prepare())
        return nullptr;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    IXMLDOMNode* node = nullptr;
    if (FAILED(m_pDocument->createNode(type, CBstr(name), CBstr(L""), &node)))
        return nullptr;
    return node;
}

bool CDomParser::AppendChild(IXMLDOMNode* node)
{
    if (node == nullptr || !Prepare())
        return false;
    IXMLDOMNode* added = nullptr;
    if (FAILED(m_pDocument->appendChild(node, &added)) || added == nullptr)
        return false;
    added->Release();
    return true;
}

IXMLDOMNode* CDomParser::RemoveNodeF(const wchar_t* format, ...)
{
    wchar_t xpath[kXPathChars];
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(xpath, format, args);
    va_end(args);
    if (!ok)
        return nullptr;
    CComPtr<IXMLDOMNode> node(SelectSingleNode(xpath));
    return node ? RemoveNode(node) : nullptr;
}

// Removal goes through the parent, so a node without one, such as the document, an attribute or an
// element not yet appended, gives null. The removed node stays usable while its returned reference
// is held, for instance to append it elsewhere.
IXMLDOMNode* CDomParser::RemoveNode(IXMLDOMNode* node)
{
    if (node == nullptr || !Prepare())
        return nullptr;
    CComPtr<IXMLDOMNode> parent;
    if (FAILED(node->get_parentNode(&parent)) || !parent)
        return nullptr;   // nothing was removed
    IXMLDOMNode* removed = nullptr;
    if (FAILED(parent->removeChild(node, &removed)))
        return nullptr;
    return removed;
}

IXMLDOMElement* CDomParser::GetDocumentElement()
{
    if (!Prepare())
        return nullptr;
    IXMLDOMElement* root = nullptr;
    if (m_pDocument->get_documentElement(&root) != S_OK)
        return nullptr;
    return root;
}

bool CDomParser::Save(const wchar_t* path)
{
    if (!Prepare())
        return false;
    const wchar_t* target = path;
    if (target == nullptr) {
        // Null means the file the document came from, so it fails for a document loaded from text
        // or built without a source. A path given by the caller does not become the parser's own:
        // a later Save(nullptr) still goes to m_strPath.
        if (m_bFromText || m_strPath.IsEmpty())
            return false;
        target = m_strPath;
    }
    // The DOM's own save to a file answers success on a volume that fills up and leaves
    // the file empty: it writes into memory, and the bytes go through the checked write.
    std::string bytes;
    if (!SerializeDocument(m_pDocument, bytes)) {
        LogMessage(L"CDomParser::Save: the document for \"%s\" cannot be put into text", target);
        return false;
    }
    return ReplaceFileContent(target, bytes.data(), bytes.size());
}

IXMLDOMNode* SelectSingleNode(IXMLDOMNode* node, const wchar_t* xpath)
{
    if (node == nullptr || xpath == nullptr)
        return nullptr;
    IXMLDOMNode* found = nullptr;
    if (node->selectSingleNode(CBstr(xpath), &found) != S_OK)
        return nullptr;
    return found;
}

IXMLDOMNode* SelectSingleNodeF(IXMLDOMNode* node, const wchar_t* format, ...)
{
    wchar_t xpath[kXPathChars];
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(xpath, format, args);
    va_end(args);
    return ok ? SelectSingleNode(node, xpath) : nullptr;
}

IXMLDOMNodeList* SelectNodesF(IXMLDOMNode* node, const wchar_t* format, ...)
{
    if (node == nullptr)
        return nullptr;
    wchar_t xpath[kXPathChars];
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(xpath, format, args);
    va_end(args);
    if (!ok)
        return nullptr;
    IXMLDOMNodeList* list = nullptr;
    if (FAILED(node->selectNodes(CBstr(xpath), &list)))
        return nullptr;
    return list;
}

CString GetNodeName(IXMLDOMNode* node)
{
    if (node == nullptr)
        return CString();
    BSTR name = nullptr;
    if (FAILED(node->get_nodeName(&name)) || name == nullptr)
        return CString();
    CString result(name, static_cast<int>(SysStringLen(name)));
    SysFreeString(name);
    return result;
}

// Only the first line: "one\ntwo" reads as "one". Code that needs the whole value uses
// GetAttributeValue, which takes the same path without the cut.
CString GetNodeValue(IXMLDOMNode* node)
{
    return NodeValue(node, true);
}

// Takes the first text node directly under the element, and of that the first line, so an element
// holding x, a child element and then y gives "x". An element without text and a null node both
// give an empty string.
CString GetNodeText(IXMLDOMNode* node)
{
    CComPtr<IXMLDOMNode> text(SelectSingleNode(node, L"./text()"));
    return text ? GetNodeValue(text) : CString();
}

IXMLDOMNode* CloneNode(IXMLDOMNode* node)
{
    if (node == nullptr)
        return nullptr;
    IXMLDOMNode* copy = nullptr;
    if (FAILED(node->cloneNode(VARIANT_TRUE, &copy)))
        return nullptr;
    return copy;
}

IXMLDOMNodeList* GetElementsByTagName(IXMLDOMNode* node, const wchar_t* tagName)
{
    if (node == nullptr || tagName == nullptr)
        return nullptr;
    CComPtr<IXMLDOMElement> element(AsElement(node));
    if (!element)
        return nullptr;
    IXMLDOMNodeList* list = nullptr;
    if (FAILED(element->getElementsByTagName(CBstr(tagName), &list)))
        return nullptr;
    return list;
}

IXMLDOMAttribute* GetAttributeNode(IXMLDOMNode* node, const wchar_t* name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    CComPtr<IXMLDOMElement> element(AsElement(node));
    if (!element)
        return nullptr;
    IXMLDOMAttribute* attribute = nullptr;
    // An absent attribute is answered with S_FALSE and comes out as null, which tells it apart
    // from one that is present but empty; GetAttributeText gives an empty string for both.
    if (element->getAttributeNode(CBstr(name), &attribute) != S_OK)
        return nullptr;
    return attribute;
}

IXMLDOMNamedNodeMap* GetAttributes(IXMLDOMNode* node)
{
    if (node == nullptr)
        return nullptr;
    IXMLDOMNamedNodeMap* map = nullptr;
    if (node->get_attributes(&map) != S_OK)
        return nullptr;
    return map;
}

IXMLDOMNode* NextAttributeNode(IXMLDOMNamedNodeMap* map)
{
    if (map == nullptr)
        return nullptr;
    IXMLDOMNode* node = nullptr;
    if (map->nextNode(&node) != S_OK)
        return nullptr;
    return node;
}

CString GetAttributeValue(IXMLDOMNode* attribute)
{
    return NodeValue(attribute, false);
}

CString GetAttributeText(IXMLDOMNode* node, const wchar_t* name)
{
    CComPtr<IXMLDOMAttribute> attribute(GetAttributeNode(node, name));
    return attribute ? GetAttributeValue(attribute) : CString();
}

bool SetAttribute(IXMLDOMNode* node, const wchar_t* name, const VARIANT& value)
{
    if (node == nullptr || name == nullptr)
        return false;
    CComPtr<IXMLDOMElement> element(AsElement(node));
    if (!element)
        return false;
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, const_cast<VARIANT*>(&value))))
        throw std::bad_alloc();
    HRESULT hr = element->setAttribute(CBstr(name), copy);
    VariantClear(&copy);
    return SUCCEEDED(hr);
}

bool SetAttribute(IXMLDOMNode* node, const wchar_t* name, const wchar_t* value)
{
    CVariantString v(value);
    return SetAttribute(node, name, v.v);
}

// The element must come from the node's own document. A document node has no owner in the DOM and
// gives null here; CDomParser::CreateNode serves that case. As there, the result still has to be
// appended.
IXMLDOMNode* CreateNode(IXMLDOMNode* node, const wchar_t* name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    CComPtr<IXMLDOMDocument> owner;
    if (FAILED(node->get_ownerDocument(&owner)) || !owner)
        return nullptr;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    IXMLDOMNode* created = nullptr;
    if (FAILED(owner->createNode(type, CBstr(name), CBstr(L""), &created)))
        return nullptr;
    return created;
}

IXMLDOMNode* GetListItem(IXMLDOMNodeList* list, long index)
{
    if (list == nullptr)
        return nullptr;
    IXMLDOMNode* node = nullptr;
    if (list->get_item(index, &node) != S_OK)
        return nullptr;
    return node;
}

long GetListLength(IXMLDOMNodeList* list)
{
    long n = 0;
    if (list == nullptr || FAILED(list->get_length(&n)))
        return 0;
    return n;
}

// Advances the position stored in the list, so a loop that starts on a fresh list visits its nodes
// in turn and ends at null. A node returned must be released before the next is fetched into the
// same raw pointer.
IXMLDOMNode* NextNode(IXMLDOMNodeList* list)
{
    if (list == nullptr)
        return nullptr;
    IXMLDOMNode* node = nullptr;
    if (list->nextNode(&node) != S_OK)
        return nullptr;
    return node;
}
