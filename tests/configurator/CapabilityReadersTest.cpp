/*
 * Feeds small XML fragments to ReadConstraints and AddElementAttributes and compares what they
 * leave in the target with a flattened text. A test passes its fragment to Element, hands the
 * returned node to a reader, then describes the target with DescribeRules or DescribeParams. The
 * fixture keeps the parser and the root node alive, so a node is borrowed and good only until the
 * next Element call.
 */
#include "configurator/CapabilityReaders.h"

#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "model/Capability.h"

#include "ConfiguratorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ElementReaders : public ::testing::Test
{
protected:
    // The document element of the text.
    IXMLDOMNode* Element(const wchar_t* xml)
    {
        // A new parser for each call, so a test can go through several texts without one leaking
        // into the next. Text that does not parse gives nullptr.
        m_doc.reset(new CDomParser());
        if (!m_doc->SetXmlText(xml))
            return nullptr;
        m_root.Attach(m_doc->SelectSingleNode(L"/*"));
        return m_root;
    }

    // Declared first so that it is destroyed last: the node and the parser must be released while
    // COM is still initialised.
    ComScope m_com;
    std::unique_ptr<CDomParser> m_doc;
    CComPtr<IXMLDOMNode> m_root;
};

} // namespace

TEST_F(ElementReaders, RulesOfAnElement)
{
    const struct
    {
        const wchar_t* xml;
        // Written as ID=value/permit(parameters), with "; " between rules.
        // Duplex=1/1(VALUE=1,LANG=EN) is value 1 of Duplex, permitted, with two parameters.
        const wchar_t* rules;
    } cases[] = {
        // Permit in any case; every attribute of the rule, VALUE included, in order.
        { L"<Item><Constraints ID='Duplex' PERMIT='true'><Constraint VALUE='0'/>"
          L"<Constraint VALUE='1' LANG='EN'/></Constraints></Item>",
          L"Duplex=0/1(VALUE=0); Duplex=1/1(VALUE=1,LANG=EN)" },
        // Without PERMIT, or with anything but TRUE, the values are forbidden.
        { L"<Item><Constraints ID='Duplex'><Constraint VALUE='2'/></Constraints>"
          L"<Constraints ID='Quality' PERMIT='yes'><Constraint VALUE='3'/></Constraints></Item>",
          L"Duplex=2/0(VALUE=2); Quality=3/0(VALUE=3)" },
        // A group switched off in any case, a group without ID, a rule without VALUE.
        { L"<Item><Constraints ID='A' VALUE='false'><Constraint VALUE='1'/></Constraints>"
          L"<Constraints><Constraint VALUE='1'/></Constraints>"
          L"<Constraints ID='B' VALUE='TRUE'><Constraint LANG='EN'/><Constraint VALUE='5'/></Constraints></Item>",
          L"B=5/0(VALUE=5)" },
        // An empty ID names the empty capability; an empty VALUE is a value.
        { L"<Item><Constraints ID=''><Constraint VALUE=''/></Constraints></Item>", L"=/0(VALUE=)" },
        // Only direct children count.
        { L"<Capability><Items><Item><Constraints ID='A'><Constraint VALUE='1'/></Constraints></Item></Items>"
          L"<Constraints ID='C'><Group><Constraint VALUE='9'/></Group></Constraints></Capability>",
          L"" },
        { L"<Item/>", L"" },
    };
    for (const auto& c : cases) {
        // A new item for each case, since the reader appends to the rules it finds.
        CCapabilityItem item;
        IXMLDOMNode* element = Element(c.xml);
        ASSERT_NE(nullptr, element) << WideToUtf8(c.xml);
        // Success does not mean that a rule was found: the cases with an empty result return true
        // as well.
        EXPECT_TRUE(ReadConstraints(element, &item));
        EXPECT_EQ(std::wstring(c.rules), DescribeRules(item)) << WideToUtf8(c.xml);
    }
}

TEST_F(ElementReaders, RulesAreAppendedToWhatIsThere)
{
    CCapability capability(CString(L"Stapler"));
    capability.m_aConstraints.Add(new CConstraint(CString(L"Old"), CString(L"1")));
    ASSERT_TRUE(ReadConstraints(Element(L"<Capability><Constraints ID='OutputBin' PERMIT='TRUE'>"
                                        L"<Constraint VALUE='1'/></Constraints></Capability>"),
                                &capability));
    // The rule added by hand has no parameters and is not permitted, hence 1/0(). It stays in
    // front of the one read.
    EXPECT_EQ(L"Old=1/0(); OutputBin=1/1(VALUE=1)", DescribeRules(capability));
}

TEST_F(ElementReaders, AttributesBecomeParametersInDocumentOrder)
{
    CCapabilityItem item;
    // The line break is a character reference because XML turns a literal one in an attribute into
    // a space.
    ASSERT_TRUE(AddElementAttributes(Element(L"<Item WIDTH='2100' ID='A4' VALUE='9' NOTE='two&#10;lines'/>"), &item));
    EXPECT_EQ(L"WIDTH=2100,ID=A4,VALUE=9,NOTE=two\nlines", DescribeParams(item));
    // The VALUE attribute is the item's value.
    EXPECT_EQ(L"9", std::wstring(item.GetValue()));

    // Element text is not an attribute, so the call succeeds and adds nothing.
    CParameterSupport none;
    EXPECT_TRUE(AddElementAttributes(Element(L"<Item>text</Item>"), &none));
    EXPECT_EQ(0, none.m_aParams.GetSize());
}

TEST_F(ElementReaders, MissingElementOrTarget)
{
    CCapabilityItem item;
    EXPECT_FALSE(AddElementAttributes(nullptr, &item));
    EXPECT_FALSE(ReadConstraints(nullptr, &item));
    EXPECT_FALSE(AddElementAttributes(Element(L"<Item ID='x'/>"), nullptr));
    EXPECT_FALSE(ReadConstraints(Element(L"<Item/>"), nullptr));
    EXPECT_EQ(0, item.m_aParams.GetSize());
}
