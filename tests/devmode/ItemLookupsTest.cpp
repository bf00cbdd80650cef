// The item-attribute lookups, the choosers, the limits of custom papers (with the user's
// papers in the real registry), colour levels, the small queries and the trial setting
// of one value, on a layout that keeps its blocks in a map.
#include "devmode/ItemLookups.h"

#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a paper record of cb bytes: the number at offset 0, the length at 2 and the width at 4,
// the rest zero. A field that does not fit whole is left out, so cb = 5 keeps number and length
// but no width. The length comes before the width, here and in the arguments: PaperValue(28673,
// 1000, 2000) is 2000 wide and 1000 long.
Bytes PaperValue(unsigned nPaper, unsigned nLength, unsigned nWidth, size_t cb = 72)
{
    Bytes b(cb, 0);
    if (cb >= 2)
        PutU16(b, 0, nPaper);
    if (cb >= 4)
        PutU16(b, 2, nLength);
    if (cb >= 6)
        PutU16(b, 4, nWidth);
    return b;
}

// The user's custom paper n of the package's printer, as the driver's settings store it.
void StoreUserPaper(FactPackage& pkg, int n, const Bytes& value)
{
    FactConfigurator& config = pkg.Config();
    std::wstring key = pkg.Package().PrinterKey(config.GetShortPrinterName());
    std::wstring name = L"UI" + std::wstring(config.GetCapSuffix()) + L"PaperSizeCustomData" + std::to_wstring(n);
    // RegSetKeyValueW creates the key when it is missing. A failed ASSERT leaves only this helper:
    // the calling test goes on, with the failure recorded.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_BINARY, value.data(),
                                             static_cast<DWORD>(value.size())));
}

} // namespace

// Each lookup searches for an item by its ID and falls back to a fixed value: 7 for the automatic
// source, 0 for tray 1, 8 for the envelope type. The table shows what counts as not found: no such
// item, no capability, a capability whose VALUE is not spelled TRUE, and an item of value 0, which
// gives 7 and 8 rather than 0.
TEST(ItemLookups, DefaultsOfTheItemIds)
{
    const struct
    {
        const char* pszWhat;
        std::string model;
        // In the case of the items' values the first AUTO wins, 15 over 16, and the ID is compared
        // with its case: the item envelope with 4 is passed over for ENVELOPE with 12.
        unsigned nAuto, nTray1, nEnvelope;
    } cases[] = {
        { "no items with those ids", "<Capability ID='PaperSource' VALUE='TRUE'>" + Items("1,2") + "</Capability>"
                                     "<Capability ID='PaperType' VALUE='TRUE'>" + Items("0") + "</Capability>",
          7, 0, 8 },
        { "no capabilities", "", 7, 0, 8 },
        { "items of value 0", "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='0'/>"
                              "<Item ID='TRAY1' VALUE='0'/></Items></Capability>"
                              "<Capability ID='PaperType' VALUE='TRUE'><Items><Item ID='ENVELOPE' VALUE='0'/>"
                              "</Items></Capability>",
          7, 0, 8 },
        { "the items' values", "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='TRAY1' VALUE='3'/>"
                               "<Item ID='AUTO' VALUE='15'/><Item ID='AUTO' VALUE='16'/></Items></Capability>"
                               "<Capability ID='PaperType' VALUE='TRUE'><Items><Item ID='envelope' VALUE='4'/>"
                               "<Item ID='ENVELOPE' VALUE='12'/></Items></Capability>",
          15, 3, 12 },
        { "capabilities that are not enabled", "<Capability ID='PaperSource' VALUE='true'><Items>"
                                               "<Item ID='AUTO' VALUE='15'/></Items></Capability>",
          7, 0, 8 },
    };
    for (const auto& c : cases) {
        FactPackage pkg(Model(c.model));
        MapLayout dm(&pkg.Config());
        EXPECT_EQ(c.nAuto, dm.GetAutoSource()) << c.pszWhat;
        EXPECT_EQ(c.nTray1, dm.GetTray1Source()) << c.pszWhat;
        EXPECT_EQ(c.nEnvelope, dm.GetEnvelopePaperType()) << c.pszWhat;
    }
}

TEST(ItemLookups, PapersCoversPagesAndSeparators)
{
    // Paper 20 is marked ENVELOPE='true' in lower case and still counts as an envelope, unlike a
    // capability's VALUE, which must be TRUE. CoverPage has a paper type and size but no
    // PAPERSOURCE, and LastPage has no PAPERTYPE: the failing lookups below rely on these gaps.
    FactPackage pkg(Model("<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/>"
                          "<Item VALUE='20' ENVELOPE='true' LARGE='FALSE'/><Item VALUE='8' LARGE='TRUE'/>"
                          "</Items></Capability>"
                          "<Capability ID='CoverPage' VALUE='TRUE' PAPERTYPE='TRUE' PAPERSIZE='TRUE'>" +
                          Items("2") + "</Capability>"
                          "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
                          "<Capability ID='LastPage' VALUE='TRUE' PAPERSOURCE='TRUE'/>"
                          "<Capability ID='TransparencySeparator' VALUE='TRUE' PAPERSOURCE='TRUE'/>"
                          "<Capability ID='LayoutOptions' VALUE='TRUE' FITPAGE='TRUE'/>"
                          "<Capability ID='Scaling' VALUE='TRUE' PSFITPAGE='FALSE'/>"));
    MapLayout dm(&pkg.Config());
    dm.Put(ctPaperSize, { 20 });
    // Paper 0 means the paper in the object's own PaperSize block: 20 here, so an envelope, and 9
    // further down, so none. Paper 21 has no item in the model and is therefore no envelope.
    EXPECT_TRUE(dm.IsEnvelopePaper(0));
    EXPECT_TRUE(dm.IsEnvelopePaper(20));
    EXPECT_FALSE(dm.IsEnvelopePaper(9));
    EXPECT_FALSE(dm.IsEnvelopePaper(21));
    EXPECT_FALSE(dm.IsLargePaper(0));
    EXPECT_TRUE(dm.IsLargePaper(8));
    dm.Put(ctPaperSize, { 9 });
    EXPECT_FALSE(dm.IsEnvelopePaper(0));

    unsigned short nOption = 77;
    unsigned short nType = 77;
    EXPECT_FALSE(dm.GetCoverSetting(1, &nOption, &nType));
    EXPECT_EQ(77, nOption);
    // The words read below are the cover type 2, the option 3, the paper type 6 and, as the fifth,
    // the paper size 11. Asking for 3 finds the option, asking for 4 does not.
    dm.Put(ctCoverPage, { 2, 3, 6, 4, 11 });
    EXPECT_TRUE(dm.GetCoverSetting(3, &nOption, &nType));
    EXPECT_EQ(3, nOption);
    EXPECT_EQ(2, nType);
    EXPECT_FALSE(dm.GetCoverSetting(4, nullptr, nullptr));
    dm.Put(ctCoverPage, { 1, 3, 6, 4, 11 });   // no item of cover type 1
    EXPECT_FALSE(dm.GetCoverSetting(1, nullptr, nullptr));
    unsigned short n = 77;
    EXPECT_TRUE(dm.GetCoverPaperType(&n));
    EXPECT_EQ(6, n);
    EXPECT_TRUE(dm.GetCoverPaperSize(&n));
    EXPECT_EQ(11, n);
    n = 77;
    EXPECT_FALSE(dm.GetCoverPaperSource(&n));
    EXPECT_EQ(77, n);
    // A first word of 0 is no cover: the paper type and size are still in the block but are no
    // longer given out.
    dm.Put(ctCoverPage, { 0, 3, 6, 4, 11 });
    EXPECT_FALSE(dm.GetCoverPaperType(&n));
    EXPECT_FALSE(dm.GetCoverPaperSize(&n));

    // Without a block there is no page type. Then both pages get the same words, the type 5
    // second, and only FirstPage answers, since the model gives LastPage a PAPERSOURCE parameter
    // but no PAPERTYPE.
    EXPECT_FALSE(dm.GetPageType(ctFirstPage, &n));
    dm.Put(ctFirstPage, { 3, 5 });
    dm.Put(ctLastPage, { 3, 5 });
    EXPECT_TRUE(dm.GetPageType(ctFirstPage, &n));
    EXPECT_EQ(5, n);
    EXPECT_FALSE(dm.GetPageType(ctLastPage, &n));

    EXPECT_FALSE(dm.GetSeparatorSource(&n));
    dm.Put(ctTransparencySeparator, { 1, 4 });
    EXPECT_TRUE(dm.GetSeparatorSource(&n));
    EXPECT_EQ(4, n);
    EXPECT_TRUE(dm.GetSeparatorSource(nullptr));
    EXPECT_TRUE(dm.HasFitPageLayout());
    EXPECT_FALSE(dm.HasPsFitPage());
    // Both blocks are needed: gray copies alone leave the answer false.
    EXPECT_FALSE(dm.HasGrayAndColorCopies());
    dm.Put(ctGrayCopies, { 1 });
    EXPECT_FALSE(dm.HasGrayAndColorCopies());
    dm.Put(ctColorCopies, { 1 });
    EXPECT_TRUE(dm.HasGrayAndColorCopies());

    // Without the source parameter the separators' source reads as 0.
    FactPackage plain(Model("<Capability ID='TransparencySeparator' VALUE='TRUE'/>"));
    MapLayout other(&plain.Config());
    other.Put(ctTransparencySeparator, { 1, 4 });
    EXPECT_TRUE(other.GetSeparatorSource(&n));
    EXPECT_EQ(0, n);
}

TEST(ItemLookups, RestrictionsByPagesCoverAndBooklet)
{
    // The rules all sit on Stapler: type 6, source 4, paper A5, fold method 2 and booklet
    // finishing 1. Only FirstPage declares PAPERTYPE and PAPERSOURCE, so the same block under
    // LastPage restricts nothing.
    FactPackage pkg(Model(
        "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE'/>"
        "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE' PAPERSOURCE='TRUE'/>"
        "<Capability ID='LastPage' VALUE='TRUE'/>"
        "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='11' PPDKEYWORD='A5'/></Items></Capability>"
        "<Capability ID='Stapler' VALUE='TRUE'>"
        "<Constraints ID='PaperType'><Constraint VALUE='6'/></Constraints>"
        "<Constraints ID='PaperSource'><Constraint VALUE='4'/></Constraints>"
        "<Constraints ID='PaperSize'><Constraint VALUE='A5'/></Constraints>"
        "<Constraints ID='FoldMethod'><Constraint VALUE='2'/></Constraints>"
        "<Constraints ID='BookletFinishing'><Constraint VALUE='1'/></Constraints></Capability>"));
    MapLayout dm(&pkg.Config());
    // The first word is the page's source and the second its type, so { 4, 6 } meets both the
    // source rule and the type rule.
    dm.Put(ctFirstPage, { 4, 6 });
    dm.Put(ctLastPage, { 4, 6 });
    EXPECT_TRUE(dm.IsRestrictedByPageType(ctStapler, ctFirstPage));
    EXPECT_TRUE(dm.IsRestrictedByPageSource(ctStapler, ctFirstPage));
    EXPECT_FALSE(dm.IsRestrictedByPageType(ctStapler, ctLastPage));
    EXPECT_FALSE(dm.IsRestrictedByPageSource(ctStapler, ctLastPage));
    EXPECT_FALSE(dm.IsRestrictedByCoverPaper(ctStapler));
    // The fifth word is the cover's paper, 11, whose keyword A5 the rule names. The second word
    // decides whether it counts: with 1 it restricts, with 2 it does not.
    dm.Put(ctCoverPage, { 1, 1, 0, 0, 11 });
    EXPECT_TRUE(dm.IsRestrictedByCoverPaper(ctStapler));   // through the paper's keyword
    dm.Put(ctCoverPage, { 1, 2, 0, 0, 11 });
    EXPECT_FALSE(dm.IsRestrictedByCoverPaper(ctStapler));
    // Word 0 is the layout type and word 6 the fold method, here 2, which the rule names. With
    // layout type 2 neither the fold method nor the booklet finishing restricts; type 3, a
    // booklet, brings both in.
    dm.Put(ctLayoutOptions, { 2, 1, 0, 0, 1, 40, 2 });
    dm.Put(ctBookletFinishing, { 1 });
    EXPECT_FALSE(dm.IsRestrictedByFoldMethod(ctStapler));
    EXPECT_FALSE(dm.IsRestrictedByBookletFinishing(ctStapler));
    dm.PutWord(ctLayoutOptions, 0, 3);
    EXPECT_TRUE(dm.IsRestrictedByFoldMethod(ctStapler));
    EXPECT_TRUE(dm.IsRestrictedByBookletFinishing(ctStapler));
    // Offsets are in bytes, so 12 is the seventh word. The layout is still a booklet, but the
    // rules name neither fold method 1 nor booklet finishing 0.
    dm.PutWord(ctLayoutOptions, 12, 1);
    dm.Put(ctBookletFinishing, { 0 });
    EXPECT_FALSE(dm.IsRestrictedByFoldMethod(ctStapler));
    EXPECT_FALSE(dm.IsRestrictedByBookletFinishing(ctStapler));
}

TEST(ItemLookups, PaperConstraintsByNumberThenKeyword)
{
    // Papers 9 and 11 have the keywords A4 and A5, paper 1 has none. A rule may name a paper by
    // number or by keyword, and bin 6 mixes both: a PERMIT rule by number under PaperSize and a
    // plain one by keyword under PaperSizeLEF.
    FactPackage pkg(Model(
        "<Capability ID='PaperSize' VALUE='TRUE'><Items>"
        "<Item VALUE='9' PPDKEYWORD='A4'/><Item VALUE='11' PPDKEYWORD='A5'/><Item VALUE='1'/></Items></Capability>"
        "<Capability ID='OutputBin' VALUE='TRUE'><Items>"
        "<Item VALUE='5'><Constraints ID='PaperSize'><Constraint VALUE='A4'/><Constraint VALUE='1'/>"
        "</Constraints></Item>"
        "<Item VALUE='6'><Constraints ID='PaperSize' PERMIT='TRUE'><Constraint VALUE='11'/></Constraints>"
        "<Constraints ID='PaperSizeLEF'><Constraint VALUE='A4'/></Constraints></Item>"
        "</Items></Capability>"
        "<Capability ID='Stapler' VALUE='TRUE'>"
        "<Constraints ID='PaperSize'><Constraint VALUE='A4'/><Constraint VALUE='11'/></Constraints></Capability>"));
    MapLayout dm(&pkg.Config());
    // Numbers are tried first. Bin 5 with paper 9: no constraint is 9, so its keyword A4 is looked
    // up and found. Bin 6 with paper 9: the permit list holds just 11, so the number alone already
    // restricts it. Paper 2 has no item, hence no keyword to fall back on.
    const struct
    {
        unsigned nValue, nPaper;
        int paperCap;
        bool bConstrained;
        const char* pszWhat;
    } cases[] = {
        { 5, 9, ctPaperSize, true, "no rule names 9: the keyword A4" },
        { 5, 1, ctPaperSize, true, "a rule names the number" },
        { 5, 11, ctPaperSize, false, "neither number nor keyword" },
        { 5, 2, ctPaperSize, false, "a paper the model does not have" },
        { 6, 11, ctPaperSize, false, "a permitting rule names 11" },
        { 6, 9, ctPaperSize, true, "a permit rule that does not name 9 restricts it, keyword or not" },
        { 6, 9, ctPaperSizeLEF, true, "the keyword under the feed direction's capability" },
        { 6, 11, ctPaperSizeLEF, false, "A5 is not named for the feed direction" },
        { 7, 9, ctPaperSize, false, "an item the capability does not have" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bConstrained, dm.IsPaperConstrained(ctOutputBin, static_cast<unsigned short>(c.nValue),
                                                        static_cast<unsigned short>(c.nPaper),
                                                        static_cast<CapabilityType>(c.paperCap)) != FALSE)
            << c.pszWhat;
    }
    // Here the rule is the capability's own, not an item's. Stapler catches 9 through A4 and 11 by
    // number; OutputBin has rules on its items only, so paper 9 passes although bin 5 refuses it.
    EXPECT_TRUE(dm.IsPaperRestricting(ctStapler, 9));
    EXPECT_TRUE(dm.IsPaperRestricting(ctStapler, 11));
    EXPECT_FALSE(dm.IsPaperRestricting(ctStapler, 1));
    EXPECT_FALSE(dm.IsPaperRestricting(ctOutputBin, 9));
}

TEST(ItemLookups, CustomPaperLimits)
{
    // A rule on 256, the custom paper, also covers the user's papers such as 28673.
    // CUSTOMPAPER='1' ties the constraint to the CustomPaper item of value 1: a paper inside that
    // item's limits is free, one outside is constrained. Bin 7 has its 256 rule without a range,
    // and a range on the standard paper 9.
    const std::string kRule = "<Capability ID='OutputBin' VALUE='TRUE'><Items>"
                              "<Item VALUE='5'><Constraints ID='PaperSize'>"
                              "<Constraint VALUE='256' CUSTOMPAPER='1'/></Constraints></Item>"
                              "<Item VALUE='6'><Constraints ID='PaperSize'>"
                              "<Constraint VALUE='256' CUSTOMPAPER='2'/></Constraints></Item>"
                              "<Item VALUE='7'><Constraints ID='PaperSize'><Constraint VALUE='256'/>"
                              "<Constraint VALUE='9' CUSTOMPAPER='1'/></Constraints></Item>"
                              "<Item VALUE='8'><Constraints ID='PaperSize'>"
                              "<Constraint VALUE='256' CUSTOMPAPER='4'/></Constraints></Item>"
                              "</Items></Capability>"
                              "<Capability ID='Stapler' VALUE='TRUE'><Constraints ID='PaperSize'>"
                              "<Constraint VALUE='256' CUSTOMPAPER='1'/></Constraints></Capability>";
    // Limits come from the item, then the capability, then the built-in range, which lets lengths
    // from 254 to 4830 pass. With MAXWIDTH 3500 on the capability a width of 3121 passes; an item
    // with 3000 makes it fail. MINHEIGHT is held against the length: 1000 is under the item's
    // 1200. When nothing can be measured the plain rule decides, which here means constrained.
    const struct
    {
        const char* pszWhat;
        std::string custom;   // the CustomPaper capability
        unsigned nBin;
        unsigned nPaper;
        // A value of the wrong size counts as no paper: the 73-byte one holds 2000 x 1000, which
        // the first case finds inside, yet true is expected.
        Bytes stored;         // the user's paper 1; empty: none
        Bytes paperBlock;     // the object's PaperSize; empty: none
        bool bConstrained;
    } cases[] = {
        { "2000 x 1000 is inside the built-in range", "<Items><Item VALUE='1'/></Items>", 5, 28673,
          PaperValue(28673, 1000, 2000), {}, false },
        { "a width of 3121 is outside", "<Items><Item VALUE='1'/></Items>", 5, 28673, PaperValue(28673, 1000, 3121),
          {}, true },
        { "the edges are inside", "<Items><Item VALUE='1'/></Items>", 5, 28673, PaperValue(28673, 4830, 254), {},
          false },
        { "a length below 254", "<Items><Item VALUE='1'/></Items>", 5, 28673, PaperValue(28673, 253, 2000), {},
          true },
        { "a length above 4830", "<Items><Item VALUE='1'/></Items>", 5, 28673, PaperValue(28673, 4831, 2000), {},
          true },
        { "the capability's limit over the built-in one", "MAXWIDTH='3500'><Items><Item VALUE='1'/></Items>", 5,
          28673, PaperValue(28673, 1000, 3121), {}, false },
        { "the item's limit over the capability's", "MAXWIDTH='3500'><Items><Item VALUE='1' MAXWIDTH='3000'/></Items>",
          5, 28673, PaperValue(28673, 1000, 3121), {}, true },
        { "the item's minimum height", "MINHEIGHT='100'><Items><Item VALUE='1' MINHEIGHT='1200'/></Items>", 5, 28673,
          PaperValue(28673, 1000, 2000), {}, true },
        { "six bytes are a paper", "<Items><Item VALUE='1'/></Items>", 5, 28673, PaperValue(28673, 1000, 3121, 6), {},
          true },
        { "five bytes are not: the rule answers", "<Items><Item VALUE='1'/></Items>", 5, 28673,
          PaperValue(28673, 1000, 2000, 5), {}, true },
        { "73 bytes are not: the rule answers", "<Items><Item VALUE='1'/></Items>", 5, 28673,
          PaperValue(28673, 1000, 2000, 73), {}, true },
        { "no stored paper: the rule answers", "<Items><Item VALUE='1'/></Items>", 5, 28673, {}, {}, true },
        { "no such item of the range: the rule answers", "<Items><Item VALUE='3'/></Items>", 5, 28673,
          PaperValue(28673, 1000, 2000), {}, true },
        { "no custom paper capability: the rule answers", "", 5, 28673, PaperValue(28673, 1000, 2000), {}, true },
        { "a rule without a range", "<Items><Item VALUE='1'/></Items>", 7, 28673, PaperValue(28673, 1000, 2000), {},
          true },
        { "a standard paper is not measured", "<Items><Item VALUE='1'/></Items>", 7, 9, PaperValue(28673, 1000, 2000),
          {}, true },
        { "paper 256 is the object's paper", "<Items><Item VALUE='1'/></Items>", 5, 256, {},
          PaperValue(256, 1000, 2000), false },
        { "paper 256 outside", "<Items><Item VALUE='1'/></Items>", 5, 256, {}, PaperValue(256, 1000, 3200), true },
        { "paper 256 without a paper block: the rule answers", "<Items><Item VALUE='1'/></Items>", 5, 256, {}, {},
          true },
        { "a bin without a rule on the paper", "<Items><Item VALUE='1'/></Items>", 9, 28673,
          PaperValue(28673, 1000, 3200), {}, false },
    };
    for (const auto& c : cases) {
        // A custom text that starts with '<' is the content of the capability. Any other starts
        // with attributes and closes the opening tag itself, as in MAXWIDTH='3500'><Items>, so it
        // is joined on before the '>'. An empty one leaves the capability out.
        std::string custom = c.custom.empty() ? std::string()
                             : c.custom[0] == '<' ? "<Capability ID='CustomPaper' VALUE='TRUE'>" + c.custom +
                                                        "</Capability>"
                                                  : "<Capability ID='CustomPaper' VALUE='TRUE' " + c.custom +
                                                        "</Capability>";
        // User paper 2, stored below, is 9000 wide and outside every limit used: if it were read
        // for 28673, the cases that fit would turn out constrained.
        FactPackage pkg(Model(kRule + custom));
        if (!c.stored.empty())
            StoreUserPaper(pkg, 1, c.stored);
        // Another user paper that must not be read.
        StoreUserPaper(pkg, 2, PaperValue(28674, 1000, 9000));
        MapLayout dm(&pkg.Config());
        if (!c.paperBlock.empty())
            dm.PutBytes(ctPaperSize, c.paperBlock);
        EXPECT_EQ(c.bConstrained, dm.IsPaperConstrained(ctOutputBin, static_cast<unsigned short>(c.nBin),
                                                        static_cast<unsigned short>(c.nPaper), ctPaperSize) != FALSE)
            << c.pszWhat;
        // Stapler's own rule is the same as that of bin 5, so both lookups must agree; for the
        // other bins the two differ.
        if (c.nBin == 5) {
            EXPECT_EQ(c.bConstrained, dm.IsPaperRestricting(ctStapler, static_cast<unsigned short>(c.nPaper)) != FALSE)
                << c.pszWhat << " (the capability's rule)";
        }
    }
}

// When the model has both kinds of constraint, the mode is restricted only if finisher and mailbox
// both restrict it: 1 and 0 leave it free, 1 and 3 do not. With one kind, that device alone
// answers. The two outputs say which constraints the model has, not which of them restrict.
TEST(ItemLookups, MultiBinModeRestriction)
{
    const struct
    {
        const char* pszWhat;
        std::string rules;
        unsigned nFinisher, nMailBox;
        bool bRestricted;
        unsigned nHasFinisher, nHasMailBox;
    } cases[] = {
        { "finisher constraints only: the finisher answers", "<Constraints ID='Finisher'><Constraint VALUE='1'/>"
                                                             "</Constraints>",
          1, 0, true, 1, 0 },
        { "finisher constraints only, not restricting", "<Constraints ID='Finisher'><Constraint VALUE='1'/>"
                                                        "</Constraints>",
          2, 0, false, 1, 0 },
        { "none on either: the mailbox answers", "", 1, 1, false, 0, 0 },
        { "mailbox constraints only", "<Constraints ID='MailBox'><Constraint VALUE='3'/></Constraints>", 0, 3, true, 0,
          1 },
        { "both, one restricting", "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
                                   "<Constraints ID='MailBox'><Constraint VALUE='3'/></Constraints>",
          1, 0, false, 1, 1 },
        { "both restricting", "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
                              "<Constraints ID='MailBox'><Constraint VALUE='3'/></Constraints>",
          1, 3, true, 1, 1 },
    };
    for (const auto& c : cases) {
        FactPackage pkg(Model("<Capability ID='MultiBinMode' VALUE='TRUE'>" + c.rules + "</Capability>"));
        MapLayout dm(&pkg.Config());
        dm.Put(ctFinisher, { c.nFinisher });
        dm.Put(ctMailBox, { c.nMailBox });
        // 77 shows that both outputs are written even when the result is 0. The last call of the
        // loop passes null for both and must give the same answer.
        unsigned int nHasFinisher = 77;
        unsigned int nHasMailBox = 77;
        EXPECT_EQ(c.bRestricted, dm.IsMultiBinModeRestricted(&nHasFinisher, &nHasMailBox) != FALSE) << c.pszWhat;
        EXPECT_EQ(c.nHasFinisher, nHasFinisher) << c.pszWhat;
        EXPECT_EQ(c.nHasMailBox, nHasMailBox) << c.pszWhat;
        EXPECT_EQ(c.bRestricted, dm.IsMultiBinModeRestricted(nullptr, nullptr) != FALSE) << c.pszWhat;
    }
}

// Choosers

TEST(Choosers, PaperType)
{
    // Type 0 refuses papers 9 and 30, while types 5 and 12 refuse only 30. Paper 9 is thus left
    // with two types, the envelope paper 20 with all three and paper 30 with none, so the type
    // that comes out shows the order in which they were tried.
    FactPackage pkg(Model(
        "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/><Item VALUE='20' ENVELOPE='TRUE'/>"
        "<Item VALUE='30'/></Items></Capability>"
        "<Capability ID='PaperType' VALUE='TRUE'><Items>"
        "<Item VALUE='0'><Constraints ID='PaperSize'><Constraint VALUE='9'/><Constraint VALUE='30'/></Constraints>"
        "</Item>"
        "<Item VALUE='5'><Constraints ID='PaperSize'><Constraint VALUE='30'/></Constraints></Item>"
        "<Item ID='ENVELOPE' VALUE='12'><Constraints ID='PaperSize'><Constraint VALUE='30'/></Constraints></Item>"
        "</Items></Capability>"));
    MapLayout dm(&pkg.Config());
    // Paper 20 takes 12 although the preferred 5 would fit as well. For paper 9 with 0 preferred,
    // type 0 is refused and the items are tried from the top: 0 is refused again, 5 is taken.
    const struct
    {
        const char* pszWhat;
        unsigned nPaper, nPreferred;
        bool bChosen;
        unsigned nType;
    } cases[] = {
        { "an envelope tries the envelope type first", 20, 5, true, 12 },
        { "another paper tries the preferred type first", 9, 12, true, 12 },
        { "another paper never tries the envelope type first", 9, 5, true, 5 },
        { "then the items in order", 9, 0, true, 5 },
        { "the paper in the object for paper 0", 0, 5, true, 12 },
        { "nothing fits: the value stays", 30, 5, false, 77 },
    };
    for (const auto& c : cases) {
        dm.Put(ctPaperSize, { 20 });
        unsigned short nType = 77;
        EXPECT_EQ(c.bChosen, dm.ChoosePaperType(&nType, static_cast<unsigned short>(c.nPaper),
                                                static_cast<unsigned short>(c.nPreferred)) != FALSE)
            << c.pszWhat;
        EXPECT_EQ(c.nType, nType) << c.pszWhat;
    }
}

TEST(Choosers, SourceAndSourceNotAuto)
{
    // Each source has its own way to drop out: 7 by paper 11, 1 by the sixth tray, 2 by the first,
    // 3 by type 5 or the second tray, 4 by paper 9 or the third tray, 6 by the manual feed. In the
    // tray rules 0 means that the tray is missing.
    FactPackage pkg(Model(
        "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9,11") + "</Capability>"
        "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
        "<Item ID='AUTO' VALUE='7'><Constraints ID='PaperSize'><Constraint VALUE='11'/></Constraints></Item>"
        "<Item VALUE='1'><Constraints ID='OptionalTray6'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='2'><Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='3'><Constraints ID='PaperType'><Constraint VALUE='5'/></Constraints>"
        "<Constraints ID='OptionalTray2'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='4'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints>"
        "<Constraints ID='OptionalTray3'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='6'><Constraints ID='OptionalMPManual'><Constraint VALUE='1'/></Constraints></Item>"
        "</Items></Capability>"));
    MapLayout dm(&pkg.Config());
    // With the first and sixth tray missing and 2 preferred, ChooseSource gives 7, while
    // ChooseSourceNotAuto passes over 1 and 2 and takes 3. In the last case paper 11 shuts out 7;
    // source 4 would take that paper, but its tray is missing, and 6 falls to the manual feed.
    const struct
    {
        const char* pszWhat;
        unsigned nPaper, nType, nManual, bAutoOnly;
        std::vector<unsigned> trays;
        unsigned nPreferred;
        bool bChosen;
        unsigned nSource;
        bool bNotAutoChosen;
        unsigned nNotAuto;
    } cases[] = {
        { "the preferred source fits", 9, 0, 0, 0, { 1, 1, 1, 1, 1, 1 }, 1, true, 1, true, 1 },
        { "a paper it does not take", 9, 0, 0, 0, { 1, 1, 1, 1, 1, 1 }, 4, true, 7, true, 1 },
        { "the sixth tray is missing", 9, 0, 0, 0, { 1, 1, 1, 1, 1, 0 }, 1, true, 7, true, 2 },
        { "the first tray word", 9, 0, 0, 0, { 0, 1, 1, 1, 1, 0 }, 2, true, 7, true, 3 },
        { "the paper type", 9, 5, 0, 0, { 1, 1, 1, 1, 1, 1 }, 3, true, 7, true, 3 },
        { "the manual feed", 9, 0, 1, 0, { 1, 1, 1, 1, 1, 1 }, 6, true, 7, true, 1 },
        { "only the automatic source", 9, 0, 0, 1, { 1, 1, 1, 1, 1, 1 }, 1, true, 7, true, 1 },
        { "the automatic source is never taken", 9, 0, 0, 0, { 1, 1, 1, 1, 1, 1 }, 7, true, 7, true, 1 },
        { "only the automatic source fits", 9, 5, 1, 0, { 0, 0, 1, 1, 1, 0 }, 7, true, 7, false, 77 },
        { "nothing fits", 11, 5, 1, 1, { 0, 0, 0, 1, 1, 0 }, 4, false, 77, false, 77 },
    };
    for (const auto& c : cases) {
        SourceQuery q = {};
        q.wPaper = static_cast<WORD>(c.nPaper);
        q.wPaperType = static_cast<WORD>(c.nType);
        q.wManualFeed = static_cast<WORD>(c.nManual);
        q.bAutoOnly = c.bAutoOnly;
        // This query gets neither the paper type nor the automatic-only flag, so
        // ChooseSourceNotAuto still takes source 3 with type 5, and source 1 where the other
        // chooser may use only 7.
        TraySourceQuery t = {};
        t.wPaper = q.wPaper;
        t.wManualFeed = q.wManualFeed;
        for (size_t i = 0; i < 6; ++i) {
            // Word 0 goes with OptionalTray, word 1 with OptionalTray2 and so on, up to word 5
            // with OptionalTray6.
            q.awTrays[i] = static_cast<WORD>(c.trays[i]);
            t.awTrays[i] = static_cast<WORD>(c.trays[i]);
        }
        unsigned short nSource = 77;
        EXPECT_EQ(c.bChosen, dm.ChooseSource(&nSource, &q, static_cast<unsigned short>(c.nPreferred)) != FALSE)
            << c.pszWhat;
        EXPECT_EQ(c.nSource, nSource) << c.pszWhat;
        nSource = 77;
        EXPECT_EQ(c.bNotAutoChosen,
                  dm.ChooseSourceNotAuto(&nSource, &t, static_cast<unsigned short>(c.nPreferred)) != FALSE)
            << c.pszWhat;
        EXPECT_EQ(c.nNotAuto, nSource) << c.pszWhat;
    }
}

TEST(Choosers, OutputBin)
{
    // Bin 1 has a rule against each thing the cases try and bin 2 only one on paper 20. With 1
    // preferred, a result of 1 means that the field was let through and 2 that it restricted.
    // Scaling lists both 0 and 1, yet an empty query keeps bin 1: the rule does not count for a
    // job that is neither scaled nor fitted.
    FactPackage pkg(Model(
        "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE'/>"
        "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
        "<Capability ID='LastPage' VALUE='TRUE' PAPERTYPE='TRUE'/>"
        "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9,11") + "</Capability>"
        "<Capability ID='OutputBin' VALUE='TRUE'><Items><Item VALUE='1'>"
        "<Constraints ID='OptionalOutputBin'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='OptionalInnerOutputBin'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='MailBox'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='LayoutOptions'><Constraint VALUE='2'/></Constraints>"
        "<Constraints ID='BookletFinishing'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Duplex'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='PaperSource'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='HolePunching'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Stapler'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Scaling'><Constraint VALUE='1'/><Constraint VALUE='0'/></Constraints>"
        "<Constraints ID='PaperSize'><Constraint VALUE='9'/><Constraint VALUE='11'/></Constraints>"
        "<Constraints ID='PaperType'><Constraint VALUE='5'/><Constraint VALUE='6'/><Constraint VALUE='7'/>"
        "<Constraint VALUE='8'/></Constraints>"
        "</Item><Item VALUE='2'><Constraints ID='PaperSize'><Constraint VALUE='20'/></Constraints></Item>"
        "</Items></Capability>"));
    // A lambda without captures converts to this pointer. It gets the layout as well, because the
    // cover and first-page fields of the query count only when the object's own block switches
    // that page on.
    typedef void (*Fill)(OutputBinQuery&, MapLayout&);
    const struct
    {
        const char* pszWhat;
        Fill fill;
        // The scaled and fitted cases use 0x10000, whose low 16 bits are zero: cut to a WORD, the
        // flag would read as not set and bin 1 would come out.
        unsigned nBin;
    } cases[] = {
        { "nothing in the way", [](OutputBinQuery&, MapLayout&) {}, 1 },
        { "optional bin", [](OutputBinQuery& q, MapLayout&) { q.wOptionalOutputBin = 1; }, 2 },
        { "inner bin", [](OutputBinQuery& q, MapLayout&) { q.wOptionalInnerOutputBin = 1; }, 2 },
        { "mailbox", [](OutputBinQuery& q, MapLayout&) { q.wMailBox = 1; }, 2 },
        { "finisher", [](OutputBinQuery& q, MapLayout&) { q.wFinisher = 1; }, 2 },
        { "layout", [](OutputBinQuery& q, MapLayout&) { q.wLayoutType = 2; }, 2 },
        { "booklet finishing of a booklet", [](OutputBinQuery& q, MapLayout&) {
              // The layout rule names 2, so type 3 itself passes and the move to bin 2 comes from
              // the finishing value.
              q.wLayoutType = 3;
              q.wBookletFinishing = 1;
          }, 2 },
        { "booklet finishing of no booklet", [](OutputBinQuery& q, MapLayout&) { q.wBookletFinishing = 1; }, 1 },
        { "duplex", [](OutputBinQuery& q, MapLayout&) { q.wDuplex = 1; }, 2 },
        { "source", [](OutputBinQuery& q, MapLayout&) { q.wPaperSource = 1; }, 2 },
        { "hole punching", [](OutputBinQuery& q, MapLayout&) { q.wHolePunching = 1; }, 2 },
        { "stapler", [](OutputBinQuery& q, MapLayout&) { q.wStapler = 1; }, 2 },
        { "scaled", [](OutputBinQuery& q, MapLayout&) { q.bScaled = 0x10000; }, 2 },
        { "fitted", [](OutputBinQuery& q, MapLayout&) { q.bFitToOtherPaper = 0x10000; }, 2 },
        { "paper", [](OutputBinQuery& q, MapLayout&) { q.wPaper = 9; }, 2 },
        { "cover paper of no cover", [](OutputBinQuery& q, MapLayout&) { q.wCoverPaper = 11; }, 1 },
        { "cover paper", [](OutputBinQuery& q, MapLayout& dm) {
              q.wCoverPaper = 11;
              dm.Put(ctCoverPage, { 1 });
          }, 2 },
        { "paper type", [](OutputBinQuery& q, MapLayout&) { q.wPaperType = 5; }, 2 },
        { "cover type of no cover", [](OutputBinQuery& q, MapLayout&) { q.wCoverPaperType = 6; }, 1 },
        { "cover type", [](OutputBinQuery& q, MapLayout& dm) {
              q.wCoverPaperType = 6;
              dm.Put(ctCoverPage, { 1 });
          }, 2 },
        { "first page type", [](OutputBinQuery& q, MapLayout& dm) {
              q.wFirstPageType = 7;
              dm.Put(ctFirstPage, { 1 });
          }, 2 },
        { "first page type of no first page", [](OutputBinQuery& q, MapLayout&) { q.wFirstPageType = 7; }, 1 },
        { "last page type", [](OutputBinQuery& q, MapLayout& dm) {
              q.wLastPageType = 8;
              dm.Put(ctLastPage, { 1 });
          }, 2 },
    };
    for (const auto& c : cases) {
        // A fresh layout for each case, since some fill functions put a block that would switch a
        // cover or page on for the next one.
        MapLayout dm(&pkg.Config());
        OutputBinQuery q = {};
        c.fill(q, dm);
        unsigned short nBin = 77;
        EXPECT_TRUE(dm.ChooseOutputBin(&nBin, &q, 1)) << c.pszWhat;
        EXPECT_EQ(c.nBin, nBin) << c.pszWhat;
    }
    MapLayout dm(&pkg.Config());
    OutputBinQuery q = {};
    // Finisher 1 rules out bin 1 and paper 20 rules out the preferred bin 2, so nothing is left
    // and the output keeps its 77.
    q.wFinisher = 1;
    q.wPaper = 20;
    unsigned short nBin = 77;
    EXPECT_FALSE(dm.ChooseOutputBin(&nBin, &q, 2));
    EXPECT_EQ(77, nBin);
}

TEST(Choosers, StaplePosition)
{
    // Stapler item 1 refuses papers 9 and 30 fed long edge first, and 11 and 30 fed short edge
    // first; position 1 itself refuses stapler 2. A position is taken only when its own rule and
    // the stapler's rule for the resulting feed direction both let it pass.
    FactPackage pkg(Model(
        "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9,11") + "</Capability>"
        "<Capability ID='Stapler' VALUE='TRUE'><Items>"
        "<Item VALUE='1'><Constraints ID='PaperSizeLEF'><Constraint VALUE='9'/><Constraint VALUE='30'/></Constraints>"
        "<Constraints ID='PaperSizeSEF'><Constraint VALUE='11'/><Constraint VALUE='30'/></Constraints></Item>"
        "<Item VALUE='2'/></Items></Capability>"
        "<Capability ID='StaplePosition' VALUE='TRUE'><Items>"
        "<Item VALUE='1'><Constraints ID='Stapler'><Constraint VALUE='2'/></Constraints></Item>"
        "<Item VALUE='2'/><Item VALUE='3'/></Items></Capability>"));
    MapLayout dm(&pkg.Config());
    // Orientation and position together give the feed direction. Portrait with position 1 is long
    // edge first, which refuses 9, so position 2 is taken; landscape turns position 1 to short
    // edge first, where 9 passes. Paper 30 is refused in both directions, so no position is left.
    const struct
    {
        const char* pszWhat;
        unsigned nStapler, nPaper, nOrientation;
        bool bChosen;
        unsigned nPos;
    } cases[] = {
        { "portrait: position 1 feeds long edge first", 1, 9, 1, true, 2 },
        { "landscape: position 1 feeds short edge first", 1, 9, 2, true, 1 },
        { "landscape: position 2 feeds long edge first", 1, 11, 2, true, 2 },
        { "the position's own rule", 2, 9, 1, true, 2 },
        { "nothing fits", 1, 30, 1, false, 77 },
    };
    for (const auto& c : cases) {
        StapleQuery q = { static_cast<WORD>(c.nStapler), static_cast<WORD>(c.nPaper),
                          static_cast<WORD>(c.nOrientation) };
        unsigned short nPos = 77;
        EXPECT_EQ(c.bChosen, dm.ChooseStaplePosition(&nPos, &q) != FALSE) << c.pszWhat;
        EXPECT_EQ(c.nPos, nPos) << c.pszWhat;
    }
}

TEST(Choosers, PrintHoldValue)
{
    // Only value 4 has a rule. Without an OptionalHDD block the disk counts as 0, so the preferred
    // 4 fails and the first item, 0, is taken.
    FactPackage pkg(Model("<Capability ID='PrintHold' VALUE='TRUE'><Items><Item VALUE='0'/>"
                          "<Item VALUE='4'><Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints></Item>"
                          "<Item VALUE='8'/></Items></Capability>"));
    FactConfigurator& config = pkg.Config();
    MapLayout dm(&config);
    unsigned short nValue = 77;
    EXPECT_EQ(1u, dm.PickAllowedPrintHoldValue(ctPrintHold, &nValue, 4));
    EXPECT_EQ(0, nValue) << "4 needs the hard disk";
    dm.Put(ctOptionalHDD, { 1 });
    EXPECT_EQ(1u, dm.PickAllowedPrintHoldValue(ctPrintHold, &nValue, 4));
    EXPECT_EQ(4, nValue);
    // With this answer, state 2 makes a value unusable: 0 and 4 are refused and 8 is left, whose
    // state is the default 1. The earlier questions are dropped so that the list checked below
    // starts here.
    config.m_nSecureAnswer = 2;
    config.m_secureStates = { { 0, 2 }, { 4, 2 } };
    config.m_secureQuestions.clear();
    EXPECT_EQ(1u, dm.PickAllowedPrintHoldValue(ctPrintHold, &nValue, 4));
    EXPECT_EQ(8, nValue);
    config.m_secureStates = { { 0, 2 }, { 4, 2 }, { 8, 2 } };
    nValue = 77;
    // The eight questions checked below are two rounds of four: the call before ended with 8
    // accepted, this one finds 8 refused too. The preferred 4 comes up twice in a round, alone
    // first and then again in its turn as an item.
    EXPECT_EQ(0u, dm.PickAllowedPrintHoldValue(ctPrintHold, &nValue, 4));
    EXPECT_EQ(77, nValue);
    // Each value is asked about alone, the preferred one first, then the items.
    EXPECT_EQ((std::vector<std::vector<long long>>{ { 4 }, { 0 }, { 4 }, { 8 }, { 4 }, { 0 }, { 4 }, { 8 } }),
              config.m_secureQuestions);
    EXPECT_EQ(0u, dm.PickAllowedPrintHoldValue(ctPrintHold, nullptr, 4));
    // A preferred value that passes is taken without the capability.
    EXPECT_EQ(1u, dm.PickAllowedPrintHoldValue(ctPrintMode, &nValue, 5));
    EXPECT_EQ(5, nValue);
}

TEST(SecureRelease, ChangeOfTheDeviceAnswers)
{
    // The device is asked only when AutoConfiguration has the item SecureReleaseMode with a value
    // other than 0 and a job storage capability has items. The cases after the first block take
    // these conditions away one at a time.
    const std::string kAuto = "<Capability ID='AutoConfiguration' VALUE='TRUE'><Items>"
                              "<Item ID='SecureReleaseMode' VALUE='1'/></Items></Capability>";
    {
        FactPackage pkg(Model(kAuto + "<Capability ID='PrintHold' VALUE='TRUE'>" + Items("0,1") + "</Capability>"));
        FactConfigurator& config = pkg.Config();
        MapLayout dm(&config);
        // Nothing is remembered yet, m_nLastSecureMode being -1, so whatever comes first is a
        // change.
        EXPECT_EQ(1u, dm.HasSecureReleaseChanged()) << "the first answer";
        EXPECT_EQ((std::vector<long long>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), config.m_secureQuestions.back());
        // answer 1 + state 1 for each of the eleven modes.
        int nExpected = 1;
        // The packed value keeps the answer below bit 5 and gives each mode two bits above it,
        // mode i from bit 5 + 2i. Mode 10 lies at bits 25 and 26, so the whole fits an int. With
        // answer 1 and all states 1 the sum is 44739233.
        for (int i = 0; i <= 10; ++i)
            nExpected += 1 << (5 + 2 * i);
        EXPECT_EQ(nExpected, dm.m_nLastSecureMode);
        EXPECT_EQ(0u, dm.HasSecureReleaseChanged()) << "the same answer";
        config.m_secureStates = { { 10, 7 } };   // counted as 3
        EXPECT_EQ(1u, dm.HasSecureReleaseChanged());
        // State 7 does not fit two bits and is held to 3, so mode 10 goes from 1 to 3 and adds 2
        // << 25 without spilling into higher bits.
        EXPECT_EQ(nExpected + (2 << 25), dm.m_nLastSecureMode);
        config.m_nSecureAnswer = 2;
        EXPECT_EQ(1u, dm.HasSecureReleaseChanged());
        config.m_nStateLimit = 3;   // the missing states count 0
        EXPECT_EQ(1u, dm.HasSecureReleaseChanged());
        // Answer 2 and the three states that still arrive, for modes 0 to 2: 2 + 32 + 128 + 512 =
        // 674.
        EXPECT_EQ(2 + (1 << 5) + (1 << 7) + (1 << 9), dm.m_nLastSecureMode);
    }
    const struct
    {
        const char* pszWhat;
        std::string model;
    } none[] = {
        { "no secure-release item", "<Capability ID='AutoConfiguration' VALUE='TRUE'/>"
                                    "<Capability ID='PrintHold' VALUE='TRUE'>" + Items("0,1") + "</Capability>" },
        { "its value 0", "<Capability ID='AutoConfiguration' VALUE='TRUE'><Items>"
                         "<Item ID='SecureReleaseMode' VALUE='0'/></Items></Capability>"
                         "<Capability ID='PrintHold' VALUE='TRUE'>" + Items("0,1") + "</Capability>" },
        { "no job storage with items", kAuto + "<Capability ID='PrintMode' VALUE='TRUE'/>" },
    };
    // A result of 0 could also mean an unchanged answer. The remembered -1 and the empty list of
    // questions show that the check ended before the device was asked.
    for (const auto& c : none) {
        FactPackage pkg(Model(c.model));
        MapLayout dm(&pkg.Config());
        EXPECT_EQ(0u, dm.HasSecureReleaseChanged()) << c.pszWhat;
        EXPECT_EQ(-1, dm.m_nLastSecureMode) << c.pszWhat;
        EXPECT_TRUE(pkg.Config().m_secureQuestions.empty()) << c.pszWhat;
    }
    // Print mode with items is asked when print hold has none.
    FactPackage pkg(Model(kAuto + "<Capability ID='PrintMode' VALUE='TRUE'>" + Items("0") + "</Capability>"));
    MapLayout dm(&pkg.Config());
    // A single item, even of value 0, is enough for job storage, and this layout's first answer
    // again reads as a change.
    EXPECT_EQ(1u, dm.HasSecureReleaseChanged());
}
