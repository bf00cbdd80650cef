// Settings pages and features of a configurator prepared from page and feature files of
// the test's own.
#include "configurator/Configurator.h"

#include "foundation/DomParser.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The pages form a small graph. A button with POPUP and a Page element inside a page both lead to
// another page. A opens B, which shares f2 with it. PA opens PB by a button and PB refers to PC,
// while QB refers to QC and no button opens QB. X, Y and Z lead back to one another, and Y also
// refers to itself. Outer holds a page with content of its own and a button to a page that does
// not exist. The tests expect features in document order, so reordering elements here changes
// their answers.
const char kPages[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Driver>
  <Pages>
    <Page ID="A"><Feature ID="f1"/><Feature ID="f2"/><Button ID="more" POPUP="B"/></Page>
    <Page ID="B"><Feature ID="f2"/><Feature ID="f3"/></Page>
    <Page ID="Twice"><Feature ID="f1"/><Group><Feature ID="f2"/><Feature ID="f1"/></Group><Button POPUP="B"/></Page>
    <Page ID="PA"><Feature ID="fa"/><Button POPUP="PB"/></Page>
    <Page ID="PB"><Feature ID="fb"/><Page ID="PC"/></Page>
    <Page ID="PC"><Feature ID="fc"/></Page>
    <Page ID="QB"><Page ID="QC"/></Page>
    <Page ID="QC"><Feature ID="fq"/></Page>
    <Page ID="X"><Feature ID="fx"/><Button POPUP="Y"/></Page>
    <Page ID="Y"><Feature ID="fy"/><Button POPUP="X"/><Page ID="Y"/><Page ID="Z"/></Page>
    <Page ID="Z"><Feature ID="fz"/><Page ID="X"/></Page>
    <Page ID="Outer"><Feature ID="fo"/><Page ID="Inner"><Feature ID="fi"/></Page><Button POPUP="Missing"/></Page>
    <Page ID=""><Feature ID="fe"/></Page>
  </Pages>
  <UI>
    <PrinterSettings><Page ID="A"/><Page/><Page ID="B"/></PrinterSettings>
    <DocumentProperties><Page ID="PA"/></DocumentProperties>
    <AdvancedProperties><Page ID="X"/><Page ID="Y"/><Page ID="Z"/></AdvancedProperties>
  </UI>
</Driver>
)";

// Both features have a message with the ID Tip, so a message kept under its own ID alone would be
// given out for the wrong feature. The text of Long has 36 characters: too many for the capacity
// of 10 that one test passes, few enough for the usual 64.
const char kFeatures[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Features>
  <Feature ID="Duplex" NAME="IDS_DUPLEX">
    <Messages>
      <Message ID="Tip">Prints on both sides</Message>
      <Message ID="Long">A message longer than a small buffer</Message>
    </Messages>
  </Feature>
  <Feature ID="Staple"><Messages><Message ID="Tip">Staples</Message></Messages></Feature>
</Features>
)";

// Copies the strings out, so the result stays valid after the list is released. The cast is
// unchecked: a list passed here must really be a CSimpleArrayEx of CString. A null list gives an
// empty vector, so a caller that must tell null from empty has to test the pointer itself.
std::vector<std::wstring> Texts(IList* pList)
{
    std::vector<std::wstring> texts;
    if (pList == nullptr)
        return texts;
    const auto& list = *static_cast<CSimpleArrayEx<CString>*>(pList);
    for (int i = 0; i < list.GetSize(); ++i)
        texts.push_back(std::wstring(list[i].GetString(), list[i].GetLength()));
    return texts;
}

typedef std::vector<std::wstring> Ids;

// The three files are written before AddRef, because AddRef is what prepares the configurator from
// them. The constructor takes one reference and the destructor gives it back, so a test that
// releases in between has to call AddRef again before it ends.
class Pages : public ::testing::Test
{
protected:
    Pages()
    {
        m_package.Write(L"c.xml", "<Model/>");
        m_package.Write(L"p.xml", kPages);
        m_package.Write(L"f.xml", kFeatures);
        m_config = m_package.NewConfigurator(UniqueName(L"ZepPages "));
        EXPECT_TRUE(m_config->AddRef());
    }
    ~Pages() override { m_config->Release(); }

    // The list pointer starts as the invalid address 0x1, so a query that left it alone or read
    // through it would show up at once. The returned count must agree with the length of the list,
    // and ReleaseObject must reset the pointer to null. The optional count lets a caller see the
    // raw return value.
    Ids Popup(const wchar_t* pszPage, bool bRecursive, int* pnCount = nullptr)
    {
        IList* pList = reinterpret_cast<IList*>(static_cast<uintptr_t>(0x1));
        int n = Slots().GetPopupButtons(&pList, pszPage, bRecursive);
        if (pnCount != nullptr)
            *pnCount = n;
        Ids ids = Texts(pList);
        EXPECT_EQ(static_cast<int>(ids.size()), n);
        Slots().ReleaseObject(&pList);
        EXPECT_EQ(nullptr, pList);
        return ids;
    }

    // The buffer is filled with '#' beforehand, so an empty result proves that the query wrote a
    // terminator. Turning the buffer into a string relies on that terminator.
    std::wstring PagePath(const wchar_t* pszFeature)
    {
        wchar_t buffer[32];
        wmemset(buffer, L'#', 32);
        Slots().GetPagePath(buffer, 32, pszFeature);
        return buffer;
    }

    // The capacity told to the query may be smaller than the real buffer, to test a result that
    // does not fit. It must not exceed 32.
    std::wstring PageOf(const wchar_t* pszFeature, unsigned int cch = 32)
    {
        wchar_t buffer[32];
        wmemset(buffer, L'#', 32);
        Slots().GetPageOfFeature(buffer, cch, pszFeature);
        return buffer;
    }

    // As in PageOf, a smaller capacity can be claimed than the buffer has. 64 is the upper limit.
    std::wstring Message(const wchar_t* pszFeature, const wchar_t* pszMessage, int cch = 64)
    {
        wchar_t buffer[64];
        wmemset(buffer, L'#', 64);
        Slots().GetFeatureMessage(buffer, cch, pszFeature, pszMessage);
        return buffer;
    }

    // Queries go through the interface, while a test that looks at the kept messages uses
    // m_config, whose concrete type has the map.
    IConfigurator& Slots() { return *m_config; }

    // Declared before the configurator, so it is destroyed after it: members go in reverse order.
    PackageFixture m_package;
    std::unique_ptr<CConfigurator> m_config;
};

} // namespace

TEST_F(Pages, SheetsListTheirPagesInOrder)
{
    const struct
    {
        // A pointer to an interface method, so one loop can put the three sheet queries through
        // the same checks.
        int (IConfigurator::*pfn)(IList**);
        Ids ids;
    } sheets[] = {
        { &IConfigurator::GetPrinterSettingsPages, { L"A", L"", L"B" } },   // a page without ID: empty
        { &IConfigurator::GetDocumentPropertiesPages, { L"PA" } },
        { &IConfigurator::GetAdvancedPropertiesPages, { L"X", L"Y", L"Z" } },
    };
    for (const auto& sheet : sheets) {
        IList* pList = nullptr;
        int n = (Slots().*sheet.pfn)(&pList);
        EXPECT_EQ(static_cast<int>(sheet.ids.size()), n);
        EXPECT_EQ(sheet.ids, Texts(pList));
        Slots().ReleaseObject(&pList);
        EXPECT_EQ(nullptr, pList);
        // Without a place for the list the count is 0, even though the sheet has pages.
        EXPECT_EQ(0, (Slots().*sheet.pfn)(nullptr));
    }
}

TEST_F(Pages, PopupButtonsReachEveryFeatureOnce)
{
    // A gives f1 and f2. Its button leads to B, where f2 is already known and f3 is new.
    EXPECT_EQ((Ids{ L"f1", L"f2", L"f3" }), Popup(L"A", true));
    EXPECT_EQ((Ids{ L"f1", L"f2" }), Popup(L"A", false));
    // The page's own features keep their duplicates; those of other pages join once.
    EXPECT_EQ((Ids{ L"f1", L"f2", L"f1" }), Popup(L"Twice", false));
    // Twice lists f1, f2 and f1 itself, the last two from inside a Group. B then adds f3, as f2 is
    // already there.
    EXPECT_EQ((Ids{ L"f1", L"f2", L"f1", L"f3" }), Popup(L"Twice", true));
    // Through a pop-up button and a page reference at any depth.
    EXPECT_EQ((Ids{ L"fa", L"fb", L"fc" }), Popup(L"PA", true));
}

TEST_F(Pages, PopupButtonsEndOnACycle)
{
    // From X the button leads to Y, whose button leads back to X. Y's references then name Y
    // itself, which adds nothing, and Z, which adds fz before pointing to X again. Without a check
    // for pages already visited the walk would not end.
    EXPECT_EQ((Ids{ L"fx", L"fy", L"fz" }), Popup(L"X", true));
    EXPECT_EQ((Ids{ L"fy", L"fx", L"fz" }), Popup(L"Y", true));
    EXPECT_EQ((Ids{ L"fz", L"fx", L"fy" }), Popup(L"Z", true));
}

TEST_F(Pages, NestedAndMissingPages)
{
    // A page inside another is no page definition of its own; a missing pop-up page is empty.
    EXPECT_EQ((Ids{ L"fo", L"fi" }), Popup(L"Outer", true));
    // Preset to a value that no count can have, so the 0 below must come from the query.
    int n = -1;
    EXPECT_EQ(Ids{}, Popup(L"Inner", true, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(Ids{}, Popup(L"Missing", true));
    // The page whose ID is empty is found by the empty id only.
    EXPECT_EQ((Ids{ L"fe" }), Popup(L"", false));
    // A null id is treated like the empty one and finds the page with ID="".
    EXPECT_EQ((Ids{ L"fe" }), Popup(nullptr, false));
    EXPECT_EQ(0, Slots().GetPopupButtons(nullptr, L"A", true));
}

TEST_F(Pages, PageAndFeatureNodes)
{
    // The node queries answer a reference by value into storage the caller hands over
    // uninitialized.
    auto query = [&](bool bPage, const wchar_t* pszId) {
        // Raw memory with the alignment of the smart pointer. The fill pattern stands for garbage:
        // a query that assigned to the storage, instead of constructing in it, would treat the
        // pattern as an old pointer to release.
        alignas(XmlNodePtr) unsigned char storage[sizeof(XmlNodePtr)];
        memset(storage, 0xA5, sizeof storage);
        XmlNodePtr* pStorage = reinterpret_cast<XmlNodePtr*>(storage);
        XmlNodePtr* pNode = bPage ? Slots().GetPageNode(pStorage, pszId) : Slots().GetFeatureNode(pStorage, pszId);
        EXPECT_EQ(pStorage, pNode);
        // The node is moved out and the object in the storage then destroyed by hand, since a byte
        // array runs no destructor for it.
        XmlNodePtr node(std::move(*pNode));
        pNode->~XmlNodePtr();
        return node;
    };
    // The misses differ in kind: Inner exists but is nested, O'Brien holds a quote character that
    // must not upset the lookup, Tip is the ID of a message and not of a feature, and A is a page
    // asked for as a feature.
    const struct
    {
        bool bPage;
        const wchar_t* pszId;
        const wchar_t* pszElement;   // null: none
    } cases[] = {
        { true, L"A", L"Page" },
        { true, L"PC", L"Page" },
        { true, L"Inner", nullptr },   // inside another page: not a page definition
        { true, L"Nowhere", nullptr },
        { true, L"O'Brien", nullptr },
        { false, L"Staple", L"Feature" },
        { false, L"Tip", nullptr },
        { false, L"A", nullptr },
    };
    for (const auto& c : cases) {
        XmlNodePtr node = query(c.bPage, c.pszId);
        std::string where = WideToUtf8(c.pszId);
        if (c.pszElement == nullptr) {
            EXPECT_EQ(nullptr, node.Get()) << where;
            // There is no element to look at, and the checks below need one.
            continue;
        }
        ASSERT_NE(nullptr, node.Get()) << where;
        EXPECT_EQ(c.pszElement, std::wstring(GetNodeName(node).GetString())) << where;
        EXPECT_EQ(c.pszId, std::wstring(GetAttributeText(node, L"ID").GetString())) << where;
    }
}

TEST_F(Pages, PageOfAFeatureAndTheTopPageOnTheWayToIt)
{
    EXPECT_EQ(L"A", PageOf(L"f1"));
    EXPECT_EQ(L"A", PageOf(L"f2"));   // the first page in document order
    EXPECT_EQ(L"B", PageOf(L"f3"));
    EXPECT_EQ(L"", PageOf(L"nowhere"));
    // The answer B needs two code units with its terminator.
    EXPECT_EQ(L"", PageOf(L"f3", 1));   // does not fit: empty

    // C is referred to by B, whose page A opens with a button: A.
    EXPECT_EQ(L"PA", PagePath(L"fc"));
    // Without a button that opens the referring page: that page.
    EXPECT_EQ(L"QB", PagePath(L"fq"));
    // Up one button only.
    EXPECT_EQ(L"PA", PagePath(L"fb"));
    // No page leads to PA, so the feature's own page is the answer.
    EXPECT_EQ(L"PA", PagePath(L"fa"));
    EXPECT_EQ(L"", PagePath(L"nowhere"));
}

TEST_F(Pages, FeatureMessagesAreKept)
{
    EXPECT_EQ(L"Prints on both sides", Message(L"Duplex", L"Tip"));
    EXPECT_EQ(L"", Message(L"Duplex", L"None"));
    EXPECT_EQ(L"", Message(L"Duplex", L"Long", 10));   // too small: empty
    EXPECT_EQ(L"A message longer than a small buffer", Message(L"Duplex", L"Long"));
    // Four calls but three keys: Duplex#Tip, Duplex#None and Duplex#Long, which was asked for
    // twice. The size is checked before the map is indexed below, because indexing would itself
    // add a missing key.
    ASSERT_EQ(3u, m_config->m_mapFeatureMessages.size());
    // A message that does not exist is kept too, as an empty text.
    EXPECT_EQ(L"", std::wstring(m_config->m_mapFeatureMessages[CString(L"Duplex#None")].GetString()));

    // A new feature file: the kept messages stay, a new key reads the new file.
    m_config->Release();
    m_package.Write(L"f.xml", "<Features><Feature ID='Duplex'><Messages><Message ID='Tip'>changed</Message>"
                              "<Message ID='New'>new</Message></Messages></Feature></Features>");
    ASSERT_TRUE(m_config->AddRef());
    EXPECT_EQ(L"Prints on both sides", Message(L"Duplex", L"Tip"));
    EXPECT_EQ(L"", Message(L"Duplex", L"None"));
    EXPECT_EQ(L"new", Message(L"Duplex", L"New"));
}

TEST_F(Pages, SeveralThreadsWalkThePages)
{
    std::vector<std::thread> threads;
    // One counter for each thread, so the threads share no element and need no lock. The counters
    // are read after the joins.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 30; ++i) {
                IList* pList = nullptr;
                m_config->GetPopupButtons(&pList, L"X", true);
                if (Texts(pList) != Ids{ L"fx", L"fy", L"fz" })
                    ++failures[t];
                m_config->ReleaseObject(&pList);
                wchar_t buffer[64] = {};
                // Odd threads ask for Duplex and even ones for Staple, so two keys of the message
                // store are in use at the same time.
                m_config->GetFeatureMessage(buffer, 64, t % 2 ? L"Duplex" : L"Staple", L"Tip");
                if (std::wstring(buffer) != (t % 2 ? L"Prints on both sides" : L"Staples"))
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(6, 0), failures);
}

TEST(PagesWithoutDocuments, EmptyAnswers)
{
    PackageFixture package;
    // AddRef is not called here, so the queries meet a configurator that has not been prepared.
    auto config = package.NewConfigurator(UniqueName(L"ZepPages "));
    IConfigurator& slots = *config;
    IList* pList = nullptr;
    EXPECT_EQ(0, slots.GetPrinterSettingsPages(&pList));
    // A sheet query hands out an empty list that must be released, while the pop-up query below
    // leaves the pointer null.
    ASSERT_NE(nullptr, pList);
    EXPECT_EQ(0, pList->GetSize());
    slots.ReleaseObject(&pList);
    EXPECT_EQ(0, slots.GetPopupButtons(&pList, L"A", true));
    EXPECT_EQ(nullptr, pList);
    wchar_t buffer[8] = { L'#' };
    slots.GetFeatureMessage(buffer, 8, L"Duplex", L"Tip");
    EXPECT_EQ(L'\0', buffer[0]);
    // Nothing is kept before there is a document to read.
    EXPECT_TRUE(config->m_mapFeatureMessages.empty());
    // Neither a null argument nor a pointer to a null list may do harm. The test passes by getting
    // past both calls.
    slots.ReleaseObject(nullptr);
    slots.ReleaseObject(&pList);
}

// A preparation that stopped at an unreadable model left the feature document without a
// file to read: nothing is kept from it, and the messages come once the file is named.
TEST(PagesWithoutDocuments, NothingKeptBeforeTheFeatureFileIsNamed)
{
    PackageFixture package;
    package.Write(L"f.xml", kFeatures);
    auto config = package.NewConfigurator(UniqueName(L"ZepPages "));
    IConfigurator& slots = *config;
    // AddRef succeeds and counts even though the preparation did not complete, which is why two
    // Release calls stand at the end.
    ASSERT_TRUE(slots.AddRef());   // no model file: not prepared
    ASSERT_FALSE(slots.IsDataPrepared());
    wchar_t buffer[64] = { L'#' };
    slots.GetFeatureMessage(buffer, 64, L"Duplex", L"Tip");
    EXPECT_EQ(L'\0', buffer[0]);
    EXPECT_TRUE(config->m_mapFeatureMessages.empty());

    package.Write(L"c.xml", "<Model/>");
    ASSERT_TRUE(slots.AddRef());
    ASSERT_TRUE(slots.IsDataPrepared());
    // Had the empty answer from before been kept under this key, it would come back here instead
    // of the text.
    slots.GetFeatureMessage(buffer, 64, L"Duplex", L"Tip");
    EXPECT_EQ(std::wstring(L"Prints on both sides"), std::wstring(buffer));
    slots.Release();
    slots.Release();
}
