// The export of a configurator's capability model, read back with the DOM: element and
// attribute order, rules grouped by name and permit flag, item texts, hidden
// capabilities, a second export, a failed save, threads, and the export read by the
// capability readers giving back the model.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/PrinterFacts.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Registry.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// An element as text: Name(attr=value,...){children}, text children as 'text' with a
// line feed written as \n.
std::wstring DescribeNode(IXMLDOMNode* node)
{
    // If get_nodeType fails, the type stays NODE_INVALID and the node is described as an element,
    // not as text.
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    if (type == NODE_TEXT) {
        VARIANT value;
        // VariantInit makes the variant empty first, so the vt test and VariantClear below are
        // valid even if get_nodeValue sets nothing.
        VariantInit(&value);
        node->get_nodeValue(&value);
        std::wstring out = L"'";
        for (const wchar_t* p = value.vt == VT_BSTR ? value.bstrVal : L""; *p != L'\0'; ++p)
            out += *p == L'\n' ? std::wstring(L"\\n") : std::wstring(1, *p);
        // The loop reads straight from the BSTR that this call frees, so it has to come after the
        // loop.
        VariantClear(&value);
        return out + L"'";
    }
    std::wstring out = std::wstring(GetNodeName(node));
    CComPtr<IXMLDOMNamedNodeMap> attributes(GetAttributes(node));
    long nAttributes = 0;
    if (attributes)
        attributes->get_length(&nAttributes);
    if (nAttributes > 0) {
        out += L"(";
        // Attributes are taken by index and not sorted, so a change in the order in which the
        // export sets them changes the description and fails the comparison.
        for (long i = 0; i < nAttributes; ++i) {
            CComPtr<IXMLDOMNode> a;
            attributes->get_item(i, &a);
            out += (i > 0 ? L"," : L"") + std::wstring(GetNodeName(a)) + L"=" + std::wstring(GetAttributeValue(a));
        }
        out += L")";
    }
    CComPtr<IXMLDOMNodeList> children;
    node->get_childNodes(&children);
    long nChildren = GetListLength(children);
    // Braces appear only around children, so an element written with an empty body and a
    // self-closing one are described alike.
    if (nChildren > 0) {
        out += L"{";
        for (long i = 0; i < nChildren; ++i) {
            CComPtr<IXMLDOMNode> child(GetListItem(children, i));
            // The recursion ends at text nodes and at elements without children. Siblings keep
            // their document order, which is how the tests notice reordered rules or items.
            out += (i > 0 ? L"," : L"") + DescribeNode(child);
        }
        out += L"}";
    }
    return out;
}

// The document element of an exported file, described; "(none)" when it does not load.
std::wstring DescribeFile(const std::wstring& path)
{
    CDomParser doc;
    if (!doc.SetFilePath(path.c_str()) || !doc.Open())
        return L"(none)";
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    if (!root)
        return L"(none)";
    CComPtr<IXMLDOMNodeList> roots(doc.SelectNodesF(L"/*"));
    if (GetListLength(roots) != 1)
        return L"(several document elements)";
    return DescribeNode(root);
}

// What the capability readers give back and the export keeps: ids, parameters, rules,
// and items with their ids, parameters and rules (not the display names, nor values
// that come from no VALUE parameter).
std::wstring DescribeModel(const CConfigurator& config)
{
    std::wstring out;
    for (int i = 0; i < config.m_aCapabilities.GetSize(); ++i) {
        const CCapability* p = config.m_aCapabilities[i];
        // The export leaves hidden capabilities out, so they are skipped here too; otherwise a
        // model and its reread copy could not compare equal.
        if (p->m_bHidden)
            continue;
        out += std::wstring(p->m_strId) + L" [" + DescribeParams(*p) + L"] {" + DescribeRules(*p) + L"}";
        for (int k = 0; k < p->m_aItems.GetSize(); ++k) {
            // Items are dereferenced without a null check, so a model holding a null item, like
            // the hand-built one below, must be compared through DescribeFile instead.
            const CCapabilityItem* item = p->m_aItems[k];
            out += L"\n  " + std::wstring(item->m_strId) + L" [" + DescribeParams(*item) + L"] {" +
                   DescribeRules(*item) + L"}";
        }
        out += L"\n";
    }
    return out;
}

std::string Utf8(const std::wstring& s)
{
    return WideToUtf8(s);
}

// Each test gets its own package, output folder and printer name, so neither files nor a cached
// capability value pass from one test to the next.
class CapabilityExport : public ::testing::Test
{
protected:
    CapabilityExport() : m_printer(UniqueName(L"ZepNoPrinter ")) {}

    // Writes the capabilities as the package's model file and returns a configurator that has
    // already loaded it. The caller owns the object and must still call Release to balance the
    // AddRef made here.
    std::unique_ptr<CConfigurator> Prepared(const std::string& capabilities)
    {
        m_package.Write(L"c.xml", "<Model><Capabilities>" + capabilities + "</Capabilities></Model>");
        std::unique_ptr<CConfigurator> config = m_package.NewConfigurator(m_printer);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so can't be
        // used in a function that returns one.
        EXPECT_TRUE(config->AddRef());
        EXPECT_TRUE(config->IsDataPrepared());
        return config;
    }

    std::wstring Path(const wchar_t* name) const { return m_out.File(name); }

    // Members are destroyed in reverse order, so being declared first keeps this scope alive until
    // the output folder and the package are gone.
    ComScope m_com;
    PackageFixture m_package;
    TempDir m_out;
    std::wstring m_printer;
};

} // namespace

TEST_F(CapabilityExport, ElementAndAttributeOrder)
{
    // Between them the items cover three cases: an id given as an attribute, an id given as text,
    // and no id at all. The first two rule groups leave PERMIT out and the last one sets it.
    auto config = Prepared(
        "<Capability ID='Duplex' VALUE='1' LOCK='TRUE' NOTE='a&amp;b'>"
        "<Constraints ID='PaperType'><Constraint VALUE='1'/><Constraint VALUE='2' LANG='DT'/></Constraints>"
        "<Constraints ID='Lang'><Constraint VALUE='JP'/></Constraints>"
        "<Items><Item ID='Off' VALUE='0'/><Item VALUE='1' WIDTH='2100'>A4"
        "<Constraints ID='PaperSize' PERMIT='TRUE'><Constraint VALUE='9'/></Constraints></Item>"
        "<Item VALUE='2'/></Items></Capability>"
        "<Capability ID='Quality'>fine</Capability>");
    config->ExportCapabilities(Path(L"x.xml").c_str());
    // A missing PERMIT is written as FALSE. An item's id is written as text followed by a line
    // feed, even when it came from the ID attribute, as with Off; the item without an id gets no
    // text. The text of Quality, which is a value and not a parameter, is not exported.
    EXPECT_EQ(L"Capabilities{"
              L"Capability(ID=Duplex,VALUE=1,LOCK=TRUE,NOTE=a&b){"
              L"Constraints(ID=PaperType,PERMIT=FALSE){Constraint(VALUE=1),Constraint(VALUE=2,LANG=DT)},"
              L"Constraints(ID=Lang,PERMIT=FALSE){Constraint(VALUE=JP)},"
              L"Items{Item(ID=Off,VALUE=0){'Off\\n'},"
              L"Item(VALUE=1,WIDTH=2100){'A4\\n',Constraints(ID=PaperSize,PERMIT=TRUE){Constraint(VALUE=9)}},"
              L"Item(VALUE=2)}},"
              L"Capability(ID=Quality)}",
              DescribeFile(Path(L"x.xml")));
    config->Release();
}

TEST_F(CapabilityExport, EmptyModelIsAnEmptyDocumentElement)
{
    auto config = Prepared("");
    // Makes sure that the bare element expected below comes from an empty model and not from
    // capabilities that the export dropped.
    ASSERT_EQ(0, config->m_aCapabilities.GetSize());
    config->ExportCapabilities(Path(L"x.xml").c_str());
    EXPECT_EQ(L"Capabilities", DescribeFile(Path(L"x.xml")));
    config->Release();
}

TEST_F(CapabilityExport, HandBuiltRulesParametersAndHiddenCapabilities)
{
    auto config = Prepared("<Capability ID='Duplex' VALUE='1'/>");
    // A hidden capability, a parameter ID that differs from the id, a repeated
    // parameter, rules without parameters (as copied rules are), a permit and a forbid
    // group of one name, and a null item.
    CCapability* pHidden = new CCapability(CString(L"Secret"));
    pHidden->m_bHidden = 1;
    ASSERT_TRUE(config->AddCapability(pHidden));
    CCapability* p = new CCapability(CString(L"Stapler"));
    // The exported ID attribute is taken from this parameter, so the capability built as Stapler
    // appears as Other.
    p->Add(new CParameter(CString(L"ID"), CString(L"Other")));
    p->Add(new CParameter(CString(L"X"), CString(L"1")));
    // An element can't hold two attributes of one name; the later value replaces the earlier,
    // which leaves X=2.
    p->Add(new CParameter(CString(L"X"), CString(L"2")));
    p->m_aConstraints.Add(new CConstraint(CString(L"PaperSize"), CString(L"9"), 1));
    p->m_aConstraints.Add(new CConstraint(CString(L"PaperSize"), CString(L"11"), 0));
    // This rule follows a forbid rule but has the name and permit flag of the first one. It has to
    // join that group, giving 9 and 12 under TRUE and 11 alone under FALSE.
    CConstraint* pWithParams = new CConstraint(CString(L"PaperSize"), CString(L"12"), 1);
    pWithParams->Add(new CParameter(CString(L"LANG"), CString(L"DT")));
    p->m_aConstraints.Add(pWithParams);
    p->m_aItems.Add(nullptr);
    // With an empty id the item is written as a bare Item element, and its display name does not
    // reach the file. The null item before it leaves no element at all.
    p->AddItem(new CCapabilityItem(CString(L""), CString(L"shown")));
    ASSERT_TRUE(config->AddCapability(p));

    config->ExportCapabilities(Path(L"x.xml").c_str());
    EXPECT_EQ(L"Capabilities{Capability(ID=Duplex,VALUE=1),"
              L"Capability(ID=Other,X=2){"
              L"Constraints(ID=PaperSize,PERMIT=TRUE){Constraint(VALUE=9),Constraint(VALUE=12,LANG=DT)},"
              L"Constraints(ID=PaperSize,PERMIT=FALSE){Constraint(VALUE=11)},"
              L"Items{Item}}}",
              DescribeFile(Path(L"x.xml")));
    config->Release();
}

TEST_F(CapabilityExport, SecondExportReplacesTheFirstDocument)
{
    auto config = Prepared("<Capability ID='Duplex' VALUE='1'/>");
    config->ExportCapabilities(Path(L"first.xml").c_str());
    // The model grows between the two exports, so leftovers of the first document would show up in
    // the second file as a repeated Duplex.
    ASSERT_TRUE(config->AddCapability(new CCapability(CString(L"Quality"))));
    config->ExportCapabilities(Path(L"second.xml").c_str());
    EXPECT_EQ(L"Capabilities{Capability(ID=Duplex,VALUE=1)}", DescribeFile(Path(L"first.xml")));
    EXPECT_EQ(L"Capabilities{Capability(ID=Duplex,VALUE=1),Capability(ID=Quality)}",
              DescribeFile(Path(L"second.xml")));
    config->Release();
}

namespace {

// Counts the capability questions an export asks first.
class AskedCapabilities : public CConfigurator
{
public:
    explicit AskedCapabilities(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}
    // Records the question and passes it on to the base class, so the export behaves as usual. The
    // set keeps distinct names while the counter includes repeats; when both equal
    // kCapabilityCount, each name was asked exactly once.
    CCapability* GetCapability(const wchar_t* pszCapName) override
    {
        m_asked.insert(pszCapName);
        ++m_nAsked;
        return CConfigurator::GetCapability(pszCapName);
    }
    std::set<std::wstring> m_asked;
    int m_nAsked = 0;
};

} // namespace

TEST_F(CapabilityExport, AsksEveryCapabilityFirstAndWritesNothingWithoutAPath)
{
    m_package.Write(L"c.xml", "<Model><Capabilities><Capability ID='Duplex'/></Capabilities></Model>");
    AskedCapabilities config(m_package.File(L"").c_str());
    ASSERT_TRUE(config.AddRef());
    // Discards what was asked while AddRef prepared the data, so that only the export's own
    // questions are counted.
    config.m_nAsked = 0;
    config.m_asked.clear();
    // Calls through the interface, so the export is reached by virtual dispatch, as an outside
    // caller would reach it.
    IConfigurator& slots = config;
    slots.ExportCapabilities(nullptr);
    EXPECT_EQ(kCapabilityCount, config.m_nAsked);
    EXPECT_EQ(static_cast<size_t>(kCapabilityCount), config.m_asked.size());
    EXPECT_EQ(1u, config.m_asked.count(L"OutputBin"));
    EXPECT_EQ(1u, config.m_asked.count(L"DriverInfo"));
    config.Release();
}

TEST_F(CapabilityExport, FailedSaveKeepsTheOldFile)
{
    auto config = Prepared("<Capability ID='Duplex' VALUE='1'/>");
    std::wstring path = Path(L"x.xml");
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    {
        // Held open without delete sharing: it cannot be replaced.
        CFileHandleHolder held(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, held.m_hFile);
        LogCapture cap;
        config->ExportCapabilities(path.c_str());
        EXPECT_TRUE(HasLineEndingWith(cap.Lines(), L"CConfigurator::ExportCapabilities : can't save \"" + path +
                                                          L"\": the old file is kept"));
    }
    EXPECT_EQ("old", ReadFileBytes(path));
    // No temporary file is left beside it.
    WIN32_FIND_DATAW fd;
    // FindFirstFileW returns INVALID_HANDLE_VALUE when no name matches, so that value is the
    // expected result here.
    HANDLE hFind = FindFirstFileW(Path(L"*.tmp").c_str(), &fd);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hFind);
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);

    // A folder that does not exist gets nothing.
    std::wstring missing = Path(L"missing\\x.xml");
    LogCapture cap;
    config->ExportCapabilities(missing.c_str());
    EXPECT_FALSE(FileExists(missing));
    EXPECT_TRUE(HasLine(cap.Lines(), L"CConfigurator::ExportCapabilities : can't save \"" + missing));

    // And a good save replaces it whole.
    config->ExportCapabilities(path.c_str());
    EXPECT_EQ(L"Capabilities{Capability(ID=Duplex,VALUE=1)}", DescribeFile(path));
    config->Release();
}

TEST_F(CapabilityExport, WithoutDocumentsNothingIsWritten)
{
    auto config = Prepared("<Capability ID='Duplex' VALUE='1'/>");
    // Release drops the documents but does not delete the object, which the unique_ptr still owns;
    // that is why it can be called and inspected afterwards.
    config->Release();
    ASSERT_EQ(nullptr, config->m_pExportDoc);
    config->ExportCapabilities(Path(L"x.xml").c_str());
    EXPECT_FALSE(FileExists(Path(L"x.xml")));
}

namespace {

// PaperType has both a forbid and a permit group, and NOTE holds characters that must be escaped
// in XML, so lost flags or faulty escaping would show in the round trip.
const char kRoundTripModel[] =
    "<Capability ID='Duplex' VALUE='1' LOCK='TRUE'>"
    "<Constraints ID='PaperType'><Constraint VALUE='1'/><Constraint VALUE='2' LANG='DT'/></Constraints>"
    "<Constraints ID='PaperType' PERMIT='TRUE'><Constraint VALUE='3'/></Constraints>"
    "<Constraints ID='Lang'><Constraint VALUE='JP'/></Constraints>"
    "<Items><Item ID='Off' VALUE='0'/><Item VALUE='1' WIDTH='2100'>A4"
    "<Constraints ID='PaperSize' PERMIT='TRUE'><Constraint VALUE='9'/></Constraints></Item>"
    "<Item VALUE='2'/></Items></Capability>"
    "<Capability ID='Quality'>fine</Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE' NOTE='&lt;&quot;&apos;&amp;'>"
    "<Items><Item VALUE='9' LEFT='10'>A4</Item><Item VALUE='1'>Letter</Item></Items></Capability>";

// The exported document element wrapped in Model: the shape of a model file.
std::string AsModelFile(const std::wstring& exported)
{
    CDomParser doc;
    if (!doc.SetFilePath(exported.c_str()) || !doc.Open())
        return std::string();
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    BSTR xml = nullptr;
    // The test of root comes first, so get_xml is not called through a null pointer. An empty
    // result tells the caller that the export could not be read.
    if (!root || FAILED(root->get_xml(&xml)))
        return std::string();
    // The text carries no XML declaration, and XML without one is read as UTF-8, so the conversion
    // has to be to UTF-8.
    std::string text = "<Model>" + WideToUtf8(xml) + "</Model>";
    SysFreeString(xml);
    return text;
}

} // namespace

TEST_F(CapabilityExport, ReadBackAsAModelGivesTheModel)
{
    auto config = Prepared(kRoundTripModel);
    config->ExportCapabilities(Path(L"x.xml").c_str());
    std::string model = AsModelFile(Path(L"x.xml"));
    ASSERT_FALSE(model.empty());

    // A second package and a new printer name keep the reread from being served by the cache that
    // the first configurator wrote.
    PackageFixture again;
    again.Write(L"c.xml", model);
    auto reread = again.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    ASSERT_TRUE(reread->AddRef());
    std::wstring original = DescribeModel(*config);
    // Two empty descriptions would also be equal. Finding the rule with value 3 and permit flag 1
    // shows that the description has real content.
    EXPECT_NE(std::wstring::npos, original.find(L"PaperType=3/1(VALUE=3)")) << Utf8(original);
    EXPECT_EQ(original, DescribeModel(*reread));
    reread->Release();
    config->Release();
}

TEST_F(CapabilityExport, HelpTopicWritesTheCapabilityFile)
{
    AppDataFolders folders;
    auto config = Prepared(kRoundTripModel);
    decltype(g_pfnHtmlHelpW) pfnViewer = g_pfnHtmlHelpW;
    // Stands in for the help viewer so that no window opens. The global pointer is put back right
    // after the call, before any assertion can leave the test.
    g_pfnHtmlHelpW = [](HWND, const wchar_t*, UINT, DWORD_PTR) -> HWND { return nullptr; };
    wchar_t szFolder[kAppDataFolderChars];
    GetPrinterAppDataFolder(szFolder);
    std::wstring capabilities = std::wstring(szFolder) + m_package.m_oem + L"c.xml";
    std::wstring script = std::wstring(szFolder) + m_package.m_oem + L".js";
    config->ShowHelpTopic(nullptr, L"duplex.htm", 0, 0);
    g_pfnHtmlHelpW = pfnViewer;

    std::string model = AsModelFile(capabilities);
    // Both files are deleted before the ASSERT below, which would otherwise leave them behind when
    // it fails.
    DeleteFileW(capabilities.c_str());
    DeleteFileW(script.c_str());
    ASSERT_FALSE(model.empty());
    PackageFixture again;
    again.Write(L"c.xml", model);
    auto reread = again.NewConfigurator(UniqueName(L"ZepNoPrinter "));
    ASSERT_TRUE(reread->AddRef());
    EXPECT_EQ(DescribeModel(*config), DescribeModel(*reread));
    reread->Release();
    config->Release();
}

TEST_F(CapabilityExport, ThreadsExportingAtOnce)
{
    auto config = Prepared(kRoundTripModel);
    config->ExportCapabilities(Path(L"alone.xml").c_str());
    std::wstring expected = DescribeFile(Path(L"alone.xml"));
    // If the single-threaded export failed, the later comparisons could match on "(none)", so the
    // test stops here.
    ASSERT_NE(L"(none)", expected);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            // Each thread its own file, and all of them the shared one.
            for (int i = 0; i < 10; ++i) {
                config->ExportCapabilities(Path((L"t" + std::to_wstring(t) + L".xml").c_str()).c_str());
                config->ExportCapabilities(Path(L"shared.xml").c_str());
            }
        });
    }
    // The files are read only after the last join. A joinable std::thread that is destroyed would
    // also end the process.
    for (auto& t : threads)
        t.join();
    ComScope com;
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(expected, DescribeFile(Path((L"t" + std::to_wstring(t) + L".xml").c_str()))) << t;
    // The 40 saves to this file carry the same content, so whichever comes last the result must
    // equal the lone export; a mixture of two saves would not.
    EXPECT_EQ(expected, DescribeFile(Path(L"shared.xml")));
    config->Release();
}
