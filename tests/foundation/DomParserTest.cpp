/*
 * Drives CDomParser and the free node functions through loading, querying, changing and saving,
 * and checks what they give on failure. A test hands the parser a source, either a temporary file
 * or a text, and then opens it outright or lets the first query do so; the nodes it gets back are
 * read with the node functions. Queries with arguments are built from a format, and that formatter
 * is also tested directly through FormatXPath. A derived parser calls the creation functions one
 * at a time, to see what the document can do on each route.
 */
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class DomParserTest : public ::testing::Test
{
protected:
    ComScope m_com;
    TempDir m_dir;

    // Replaces a file of the same name, so a table test can reuse one name for its cases. A failed
    // write is reported, but the path still comes back.
    std::wstring Write(const wchar_t* name, const std::string& bytes)
    {
        std::wstring path = m_dir.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
};

// Turns variable arguments into the va_list that FormatXPathV takes. The array reference fixes the
// buffer size at compile time; the argument types must match the format, which nothing checks
// here.
bool FormatXPath(wchar_t (&buf)[kXPathChars], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = FormatXPathV(buf, format, args);
    va_end(args);
    return ok;
}

CString RootName(CDomParser& doc)
{
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    return GetNodeName(root);
}

} // namespace

TEST_F(DomParserTest, LoadTable)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // The rows that load show what is tolerated: a byte-order mark, stray bytes before the first
    // '<', and an encoding name that the bytes contradict. Text without '<', an unclosed element
    // and a DTD are refused.
    const Case cases[] = {
        { "plain", "<Model><Capabilities/></Model>", true },
        { "declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Model/>", true },
        { "byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><Model/>", true },
        { "stray bytes before <", "garbage\x01\x02 <Model/>", true },
        { "encoding named wrongly", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Model A=\"\xC3\xA9\"/>", true },
        { "no <", "just text", false },
        { "empty file", "", false },
        { "parse error", "<Model><Capabilities></Model>", false },
        { "internal DTD", "<!DOCTYPE Model [<!ENTITY e \"expanded\">]><Model>&e;</Model>", false },
        { "DTD after declaration", "<?xml version=\"1.0\"?><!DOCTYPE Model SYSTEM \"http://example.invalid/x.dtd\"><Model/>", false },
    };
    for (const Case& c : cases) {
        std::wstring path = Write(L"load.xml", c.bytes);
        CDomParser doc;
        ASSERT_TRUE(doc.SetFilePath(path.c_str()));
        EXPECT_EQ(c.loads, doc.Open()) << c.what;
        EXPECT_EQ(c.loads, doc.m_bLoaded) << c.what;
        if (c.loads) {
            EXPECT_EQ(CString(L"Model"), RootName(doc)) << c.what;
        }
    }
}

TEST_F(DomParserTest, NonAsciiTextIsReadAsUtf8)
{
    // The declaration names ISO-8859-1 but the bytes are UTF-8. Read as declared, the five bytes
    // would give five characters; as UTF-8, C3 A9 becomes U+00E9 and the value has three.
    std::wstring path = Write(L"utf8.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Model A=\"\xC3\xA9t\xC3\xA9\"/>");
    CDomParser doc;
    doc.SetFilePath(path.c_str());
    CComPtr<IXMLDOMNode> model(doc.SelectSingleNode(L"/Model"));
    EXPECT_EQ(CString(L"\x00e9t\x00e9"), GetAttributeText(model, L"A"));
}

TEST_F(DomParserTest, MissingFileFailsAndRetries)
{
    std::wstring path = m_dir.File(L"later.xml");
    CDomParser doc;
    doc.SetFilePath(path.c_str());
    // A query on a missing file gives null and leaves m_bLoaded false, so the next query tries the
    // load again. Once the file exists, it succeeds without another SetFilePath.
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.SelectSingleNode(L"/Model")).Get());
    EXPECT_FALSE(doc.m_bLoaded);
    WriteFileBytes(path, "<Model/>");
    CComPtr<IXMLDOMNode> model(doc.SelectSingleNode(L"/Model"));
    EXPECT_TRUE(model);
}

TEST_F(DomParserTest, SamePathKeepsDocumentOtherPathReparses)
{
    std::wstring a = Write(L"a.xml", "<A/>");
    std::wstring b = Write(L"b.xml", "<B/>");
    CDomParser doc;
    doc.SetFilePath(a.c_str());
    EXPECT_EQ(CString(L"A"), RootName(doc));
    // The file now has another root, so the answer "A" below must come from the document in
    // memory.
    WriteFileBytes(a, "<Changed/>");
    EXPECT_TRUE(doc.SetFilePath(a.c_str()));
    EXPECT_EQ(CString(L"A"), RootName(doc));   // not parsed again
    doc.SetFilePath(b.c_str());
    EXPECT_EQ(CString(L"B"), RootName(doc));
    // A null path is refused and also clears the loaded state.
    EXPECT_FALSE(doc.SetFilePath(nullptr));
    EXPECT_FALSE(doc.m_bLoaded);
}

TEST_F(DomParserTest, LongPathIsKeptWhole)
{
    // 3 + 296 + 4 = 303 characters, more than the 260 of MAX_PATH. The file need not exist,
    // because SetFilePath does not look for it.
    std::wstring longPath = L"C:\\" + std::wstring(296, L'p') + L".xml";
    ASSERT_EQ(303u, longPath.size());
    CDomParser doc;
    EXPECT_TRUE(doc.SetFilePath(longPath.c_str()));
    EXPECT_EQ(303, doc.m_strPath.GetLength());
    EXPECT_EQ(CString(longPath.c_str()), doc.m_strPath);
}

TEST_F(DomParserTest, TextSource)
{
    CDomParser doc;
    // An empty or null text is refused outright, unlike a parser that was given no source at all,
    // which opens as an empty document.
    EXPECT_FALSE(doc.SetXmlText(L""));
    EXPECT_FALSE(doc.SetXmlText(nullptr));
    ASSERT_TRUE(doc.SetXmlText(L"<Model><Capabilities><Capability ID=\"Duplex\" VALUE=\"1\"/></Capabilities></Model>"));
    ASSERT_TRUE(doc.Open());
    CComPtr<IXMLDOMNode> cap(doc.SelectSingleNodeF(L"//Capabilities/Capability[@ID='%s']", L"Duplex"));
    EXPECT_EQ(CString(L"1"), GetAttributeText(cap, L"VALUE"));
    // A text source has no file to save to.
    EXPECT_FALSE(doc.Save(nullptr));
}

TEST_F(DomParserTest, NoSourceIsAnEmptyDocument)
{
    CDomParser doc;
    EXPECT_TRUE(doc.Open());
    EXPECT_TRUE(doc.m_bLoaded);
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMElement>(doc.GetDocumentElement()).Get());
    CComPtr<IXMLDOMNode> model(doc.CreateNode(L"Model"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(doc.AppendChild(model));
    EXPECT_EQ(CString(L"Model"), RootName(doc));
    EXPECT_FALSE(doc.Save(nullptr));   // no path
}

TEST_F(DomParserTest, ValuesAndAttributes)
{
    CDomParser doc;
    // GetNodeText is expected to stop at the first line end, while GetAttributeText keeps the
    // whole value. The line feed in the attribute is written as a character reference because the
    // XML parser would turn a plain one into a space.
    doc.SetXmlText(L"<Model><Text>first\r\nsecond</Text><Item A=\"one&#10;two\" B=\"b\"/><Empty/></Model>");
    CComPtr<IXMLDOMNode> text(doc.SelectSingleNode(L"/Model/Text"));
    EXPECT_EQ(CString(L"first"), GetNodeText(text));
    CComPtr<IXMLDOMNode> item(doc.SelectSingleNode(L"/Model/Item"));
    EXPECT_EQ(CString(L"one\ntwo"), GetAttributeText(item, L"A"));   // whole
    EXPECT_EQ(CString(L"Item"), GetNodeName(item));
    CComPtr<IXMLDOMNode> empty(doc.SelectSingleNode(L"/Model/Empty"));
    // An empty element and a missing attribute both read as an empty string, so callers cannot
    // tell absent from empty by the text.
    EXPECT_EQ(CString(), GetNodeText(empty));
    EXPECT_EQ(CString(), GetAttributeText(empty, L"A"));
    // An element's own node value is not a string.
    EXPECT_EQ(CString(), GetNodeValue(item));

    CComPtr<IXMLDOMNamedNodeMap> map(GetAttributes(item));
    std::vector<CString> names;
    for (;;) {
        CComPtr<IXMLDOMNode> attr(NextAttributeNode(map));
        if (!attr)
            break;
        names.push_back(GetNodeName(attr) + L"=" + GetAttributeValue(attr));
    }
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(CString(L"A=one\ntwo"), names[0]);
    EXPECT_EQ(CString(L"B=b"), names[1]);
    EXPECT_TRUE(SetAttribute(item, L"C", L"new"));
    EXPECT_EQ(CString(L"new"), GetAttributeText(item, L"C"));
    EXPECT_FALSE(SetAttribute(nullptr, L"C", L"x"));
}

TEST_F(DomParserTest, ListsAndIteration)
{
    CDomParser doc;
    doc.SetXmlText(L"<M><I ID=\"a\"/><I ID=\"b\"/><I ID=\"c\"/></M>");
    CComPtr<IXMLDOMNodeList> list(doc.SelectNodesF(L"//%s", L"I"));
    ASSERT_EQ(3, GetListLength(list));
    CComPtr<IXMLDOMNode> second(GetListItem(list, 1));
    EXPECT_EQ(CString(L"b"), GetAttributeText(second, L"ID"));
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(GetListItem(list, 3)).Get());
    int n = 0;
    // NextNode goes on from the list's cursor, so it is put back before the first item to make the
    // count come to 3.
    list->reset();
    while (CComPtr<IXMLDOMNode>(NextNode(list)))
        ++n;
    EXPECT_EQ(3, n);
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    CComPtr<IXMLDOMNodeList> byTag(GetElementsByTagName(root, L"I"));
    EXPECT_EQ(3, GetListLength(byTag));
    EXPECT_EQ(0, GetListLength(nullptr));
    CComPtr<IXMLDOMNode> rel(SelectSingleNodeF(root, L"./I[@ID='%s']", L"c"));
    EXPECT_TRUE(rel);
    CComPtr<IXMLDOMNode> copy(CloneNode(rel));
    EXPECT_EQ(CString(L"c"), GetAttributeText(copy, L"ID"));
    CComPtr<IXMLDOMNode> made(CreateNode(root, L"New"));
    EXPECT_EQ(CString(L"New"), GetNodeName(made));
}

TEST_F(DomParserTest, QuoteInLiteralIsRefused)
{
    CDomParser doc;
    // Spliced in as it stands, the value of the second ID would give //I[@ID='x' or '1'='1'],
    // which is true for all items, and the first query would return the item "a".
    doc.SetXmlText(L"<M><I ID=\"a\"/><I ID=\"x' or '1'='1\"/></M>");
    // The value would end the literal and change the query: no match instead.
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.SelectSingleNodeF(L"//I[@ID='%s']", L"x' or '1'='1")).Get());
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNodeList>(doc.SelectNodesF(L"//I[@ID='%s']", L"a'")).Get());
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.RemoveNodeF(L"//I[@ID='%s']", L"'")).Get());
    // A double quote inside a single-quoted literal is just a character.
    EXPECT_TRUE(CComPtr<IXMLDOMNode>(doc.SelectSingleNodeF(L"//I[@ID='%s' or @ID=\"%s\"]", L"a", L"b")));
    wchar_t buf[kXPathChars];
    EXPECT_TRUE(FormatXPath(buf, L"/%s/M[@ID='%s'][%d]", L"T", L"v\"", 3));
    EXPECT_EQ(std::wstring(L"/T/M[@ID='v\"'][3]"), buf);
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID=\"%s\"]", L"a\"b"));
    // The double percent sign takes no argument. Outside a literal an apostrophe in a string
    // passes; a quote given as a single character there does not, as a later test shows.
    EXPECT_TRUE(FormatXPath(buf, L"100%% %s", L"it's outside"));
    // Narrow and wide forms of the string conversion are told apart by their prefixes.
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%hs']", "a'b"));
    // In these wide formats %S means a narrow string. Scanning it as wide would read the wrong
    // characters and could miss the quote.
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%S']", "a'b"));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%hS']", "a'b"));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%ls']", L"a'b"));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%wS']", L"a'b"));
    EXPECT_TRUE(FormatXPath(buf, L"//I[@ID='%hS']", "ab"));
    EXPECT_EQ(std::wstring(L"//I[@ID='ab']"), buf);
}

TEST_F(DomParserTest, XPathThatDoesNotFitFails)
{
    CDomParser doc;
    doc.SetXmlText(L"<M/>");
    std::wstring longName(300, L'M');
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.SelectSingleNodeF(L"/%s", longName.c_str())).Get());
    // Exactly 255 characters still fit.
    std::wstring fits(254, L'M');
    wchar_t buf[kXPathChars];
    // The slash and 254 letters make 255 characters and leave room for the terminating zero; with
    // two slashes it is 256 and the call fails instead of cutting the query short.
    EXPECT_TRUE(FormatXPath(buf, L"/%s", fits.c_str()));
    EXPECT_FALSE(FormatXPath(buf, L"//%s", fits.c_str()));
}

TEST_F(DomParserTest, RemoveAndSave)
{
    std::wstring path = Write(L"cf.xml", "<Model><Capabilities><Capability ID=\"A\"/><Capability ID=\"B\"/></Capabilities></Model>");
    CDomParser doc;
    doc.SetFilePath(path.c_str());
    ASSERT_TRUE(doc.Open());
    // The removed node is handed to the caller and stays readable outside the tree. The same query
    // then finds nothing and gives null.
    CComPtr<IXMLDOMNode> removed(doc.RemoveNodeF(L"//Capability[@ID='%s']", L"A"));
    ASSERT_TRUE(removed);
    EXPECT_EQ(CString(L"A"), GetAttributeText(removed, L"ID"));
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.RemoveNodeF(L"//Capability[@ID='%s']", L"A")).Get());
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.RemoveNode(nullptr)).Get());
    // A node that is not placed anywhere has no parent: nothing removed, none returned.
    CComPtr<IXMLDOMNode> loose(doc.CreateNode(L"Loose"));
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.RemoveNode(loose)).Get());
    EXPECT_TRUE(doc.Save(nullptr));

    // A second parser is needed: the first would answer from memory and not show what reached the
    // disk.
    CDomParser again;
    again.SetFilePath(path.c_str());
    CComPtr<IXMLDOMNodeList> caps(again.SelectNodesF(L"//Capability"));
    ASSERT_EQ(1, GetListLength(caps));
    CComPtr<IXMLDOMNode> b(GetListItem(caps, 0));
    EXPECT_EQ(CString(L"B"), GetAttributeText(b, L"ID"));

    std::wstring other = m_dir.File(L"other.xml");
    EXPECT_TRUE(again.Save(other.c_str()));
    EXPECT_TRUE(FileExists(other));
    EXPECT_FALSE(again.Save(m_dir.File(L"no\\such\\folder\\x.xml").c_str()));
}

namespace {

// Takes one creation route only, as on a system whose DOM offers no other.
class CRouteParser : public CDomParser
{
public:
    // Route 2 goes by the program identifier; 3 and 4 go through a module, with the flag true for
    // 3. The tests below expect m_pDoc2 from 3 and none from 2 or 4. m_pDocument is set to the
    // extended interface if there is one, else to the plain one, before Harden is called.
    bool Create(int nRoute)
    {
        bool ok = nRoute == 2 ? CreateFromProgId() : CreateFromModules(nRoute == 3);
        if (!ok)
            return false;
        m_pDocument = m_pDoc2 != nullptr ? static_cast<IXMLDOMDocument*>(m_pDoc2) : m_pDoc;
        Harden();
        return true;
    }
};

} // namespace

TEST_F(DomParserTest, PlainInterfaceOnlyOpenFails)
{
    for (int route : { 2, 4 }) {
        CRouteParser doc;
        ASSERT_TRUE(doc.Create(route)) << route;
        EXPECT_EQ(nullptr, doc.m_pDoc2);
        doc.SetXmlText(L"<M><I ID=\"a\"/><I ID=\"b\"/></M>");
        // Open reports failure without the extended interface although the text is loaded:
        // m_bLoaded is true and queries work. Its result alone does not tell that the document is
        // unusable.
        EXPECT_FALSE(doc.Open()) << route;
        EXPECT_TRUE(doc.m_bLoaded);
        // Still an XPath document with DTDs refused: functions work.
        CComPtr<IXMLDOMNode> last(doc.SelectSingleNode(L"/M/I[last()]"));
        EXPECT_EQ(CString(L"b"), GetAttributeText(last, L"ID")) << route;
    }
}

TEST_F(DomParserTest, ModuleRoutesKeepTheModuleWhileTheDocumentLives)
{
    for (int route : { 3, 4 }) {
        CRouteParser doc;
        ASSERT_TRUE(doc.Create(route)) << route;
        // The code behind the document's interfaces lies in this module, so the helper must keep
        // its handle while the document is in use.
        EXPECT_NE(nullptr, doc.m_comHelper.m_hModule) << route;
        EXPECT_EQ(route == 3, doc.m_pDoc2 != nullptr);
        // Loaded from the system directory by full path.
        wchar_t path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(doc.m_comHelper.m_hModule, path, MAX_PATH), 0u);
        wchar_t sysDir[MAX_PATH];
        GetSystemDirectoryW(sysDir, MAX_PATH);
        EXPECT_EQ(0, _wcsnicmp(path, sysDir, wcslen(sysDir))) << WideToUtf8(path);
        doc.SetXmlText(L"<M/>");
        EXPECT_EQ(CString(L"M"), RootName(doc));
    }
}

TEST_F(DomParserTest, ExtendedRouteSelectsWithXPathWithoutOpen)
{
    // Every created document selects with XPath: functions are not XSL patterns.
    CDomParser doc;
    doc.SetXmlText(L"<M><I ID=\"a\"/><I ID=\"b\"/></M>");
    ASSERT_TRUE(doc.CreateDocument());
    EXPECT_NE(nullptr, doc.m_pDoc2);
    CComPtr<IXMLDOMNode> last(doc.SelectSingleNode(L"/M/I[last()]"));
    EXPECT_EQ(CString(L"b"), GetAttributeText(last, L"ID"));
}

TEST_F(DomParserTest, OnlyADocumentTypeDeclarationInThePrologIsRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // The first rows hold a declaration in the prolog, some after a comment, an instruction or
    // white space; the others hold the same letters where they declare nothing. A bare search for
    // the text would refuse rows of the second group as well.
    const Case cases[] = {
        // The declaration itself, wherever the prolog holds it.
        { "DTD with an entity", "<!DOCTYPE Model [<!ENTITY e \"expanded\">]><Model>&e;</Model>", false },
        { "DTD after a comment and a PI",
          "<?xml version=\"1.0\"?>\n<!-- a -->\n<?pi x?>\n<!DOCTYPE Model [<!ENTITY e \"x\">]><Model>&e;</Model>", false },
        { "DTD after white space", "  \r\n\t<!DOCTYPE Model><Model/>", false },
        { "lower-case declaration", "<!doctype Model><Model/>", false },
        // The same text as content of a document without a DTD.
        { "in a comment", "<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><Model/>", true },
        { "in a comment inside", "<Model><!-- <!DOCTYPE Model [<!ENTITY e \"x\">]> --></Model>", true },
        { "in CDATA", "<Model><![CDATA[<!DOCTYPE Model>]]></Model>", true },
        { "in an attribute", "<Model A=\"&lt;!DOCTYPE x&gt;\"><X B='&lt;!DOCTYPE'/></Model>", true },
        { "in text", "<Model>&lt;!DOCTYPE Model&gt;</Model>", true },
        { "in a PI", "<?note <!DOCTYPE x> ?><Model/>", true },
    };
    for (const Case& c : cases) {
        std::wstring path = Write(L"dtd.xml", c.bytes);
        CDomParser doc;
        ASSERT_TRUE(doc.SetFilePath(path.c_str()));
        EXPECT_EQ(c.loads, doc.Open()) << c.what;
        if (c.loads) {
            EXPECT_EQ(CString(L"Model"), RootName(doc)) << c.what;
        }
        // A text source is judged the same way.
        CDomParser text;
        std::wstring wide = Utf8ToWide(c.bytes);
        ASSERT_TRUE(text.SetXmlText(wide.c_str()));
        EXPECT_EQ(c.loads, text.Open()) << c.what << " (text)";
    }
    // The entity of a refused document is never expanded.
    CDomParser doc;
    doc.SetXmlText(L"<!DOCTYPE Model [<!ENTITY e \"expanded\">]><Model>&e;</Model>");
    EXPECT_FALSE(doc.Open());
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNode>(doc.SelectSingleNode(L"Model")).Get());
}

TEST_F(DomParserTest, QuoteSplicedAsACharacterIsRefused)
{
    wchar_t buf[kXPathChars];
    // %c wide, %C narrow (Windows convention), and their prefixed forms.
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%c']", L'\''));
    // Filled in, this would read 'a'b', with the literal closed after the a.
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='a%cb']", L'\''));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID=\"%c\"]", L'"'));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%C']", '\''));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%hc']", '\''));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%lc']", L'\''));
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%wc']", L'\''));
    // Outside a literal a quote would open one that the format does not show.
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID=%ca%c]", L'\'', L'\''));
    // Other characters pass, and the arguments after a character still line up.
    EXPECT_TRUE(FormatXPath(buf, L"//I[@ID='%c%s'][%d]", L'x', L"yz", 2));
    // The x fills %c, yz fills %s and 2 fills %d. If the check did not step over the character
    // properly, it would take the wrong argument for the string.
    EXPECT_EQ(std::wstring(L"//I[@ID='xyz'][2]"), buf);
    EXPECT_FALSE(FormatXPath(buf, L"//I[@ID='%c%s']", L'x', L"y'z"));
    // The rule is that of strings: inside a literal, the quote kind that opened it is refused and
    // the other kind passes.
    EXPECT_TRUE(FormatXPath(buf, L"//I[@ID=\"%c\"]", L'\''));
    EXPECT_EQ(std::wstring(L"//I[@ID=\"'\"]"), buf);

    CDomParser doc;
    doc.SetXmlText(L"<M><I ID=\"a\"/><I ID=\"b\"/></M>");
    // Filled in, the query would be //I[@ID='' or '1'='1'] and select both items; the refusal
    // gives null instead of a list.
    EXPECT_EQ(nullptr, CComPtr<IXMLDOMNodeList>(doc.SelectNodesF(L"//I[@ID='%c or '1'='1']", L'\'')).Get());
    EXPECT_TRUE(CComPtr<IXMLDOMNode>(doc.SelectSingleNodeF(L"//I[@ID='%c']", L'b')));
}
