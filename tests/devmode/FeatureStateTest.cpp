// Whether a feature can be set now and why not, and which items can be chosen now: on
// a layout that keeps its blocks in a map and real configurators of small packages
// whose printer and device facts the tests set.
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Feeds settings and printer facts to a feature layout and compares what it answers with fixed
// numbers: a state with its reasons, or a list of items. A test builds a package from a model
// text, puts feature words into a layout made on that package's configurator, and then asks
// through the helpers State, ExpectState and Available. The layout and configurator must be filled
// before the question, because the answer depends on both. Reasons are compared as plain vectors,
// so their order and any repeated number count as much as their values.
typedef std::vector<unsigned> Reasons;

// One answer of GetFeatureState: the returned number and the list it filled, kept together so that
// both can be compared after a single call.
struct StateOf
{
    // The tests below meet three values: 1 for usable, 3 for not settable with at least one
    // reason, and 4 for a feature that is not in charge, which comes with no reason.
    unsigned nState;
    Reasons reasons;
};

// Asks for the state with a list that already holds a stray entry. No case expects reason 99, so
// an answer that appended to the caller's list instead of starting afresh would fail every
// comparison made through this helper.
StateOf State(IDevMode& dm, int id)
{
    CSimpleArrayEx<FeatureReason> reasons;
    reasons.Add(static_cast<FeatureReason>(99));   // emptied first
    unsigned n = dm.GetFeatureState(static_cast<CapabilityType>(id), &reasons);
    return { n, ReasonsOf(reasons) };
}

// Checks state and reasons from one call. The two EXPECT checks do not stop the test, so a wrong
// state still shows its reasons, and the text in what tells which row of a table failed.
void ExpectState(IDevMode& dm, int id, unsigned nState, const Reasons& reasons, const std::string& what)
{
    StateOf s = State(dm, id);
    EXPECT_EQ(nState, s.nState) << what;
    EXPECT_EQ(reasons, s.reasons) << what;
}

// Asks for the items with a stray -5 already in the list, which no expected list contains. It also
// checks that the returned count equals the size of the filled list, so callers need to compare
// only the items.
std::vector<long long> Available(IDevMode& dm, int id)
{
    CSimpleArrayEx<__int64> items;
    items.Add(-5);   // emptied first
    unsigned n = dm.GetAvailableItems(static_cast<CapabilityType>(id), &items);
    EXPECT_EQ(static_cast<unsigned>(items.GetSize()), n);
    return ItemsOf(items);
}

} // namespace

// Covers the checks that come before any rule of a single feature. Each ends the answer with its
// one reason, so when several apply only the first is listed: read-only gives 78, then the
// emulation 77, then the lock 76.
TEST(FeatureState, EarlyExitsInOrder)
{
    // The LOCK texts differ in letter case on purpose: 'TRUE', 'true' and 'True' must all lock.
    // The constraint value -1 is there to match an emulation feature that is absent and therefore
    // reads as 0xFFFFFFFF.
    FactPackage pkg(Model("<Capability ID='AboutInfo' VALUE='TRUE' LOCK='TRUE'/>"
                          "<Capability ID='Copies' VALUE='TRUE' LOCK='true'>"
                          "<Constraints ID='EmulationLanguage'><Constraint VALUE='5'/></Constraints></Capability>"
                          "<Capability ID='Temperature' VALUE='TRUE'>"
                          "<Constraints ID='EmulationLanguage'><Constraint VALUE='-1'/></Constraints></Capability>"
                          "<Capability ID='AdjustmentLevels' VALUE='TRUE' LOCK='True'/>"
                          "<Capability ID='BannerSheet' VALUE='TRUE' LOCK='FALSE'/>"
                          "<Capability ID='Offset' VALUE='FALSE' LOCK='TRUE'/>"
                          "<Capability ID='HolePunchingPosition' VALUE='TRUE'/>"));
    // The three rows for id 10 peel off one cause at a time. With read-only, emulation 5 and the
    // lock all present the answer is 78; without read-only it is 77; with emulation 4, which the
    // constraint does not name, the lock is left and gives 76.
    const struct
    {
        const char* pszWhat;
        int nId;
        bool bReadOnly;
        int nEmulation;   // -1: the object has no EmulationLanguage
        unsigned nState;
        Reasons reasons;
    } cases[] = {
        { "ids 1 to 4 are always usable", 2, true, 5, 1, {} },
        { "read-only before the emulation", 10, true, 5, 3, { 78 } },
        { "the emulation before the lock", 10, false, 5, 3, { 77 } },
        { "a lock in small letters", 10, false, 4, 3, { 76 } },
        { "a lock below id 6", 5, false, 4, 3, { 76 } },
        { "no emulation feature reads as 0xFFFFFFFF", 182, false, -1, 3, { 77 } },
        { "an emulation that does not restrict", 182, false, 0, 1, {} },
        { "a lock that is false", 7, false, 0, 1, {} },
        { "a disabled capability's lock", 31, false, 0, 1, {} },
        { "above 200 no rule", 201, false, 0, 1, {} },
        { "read-only from 5 up", 201, true, 0, 3, { 78 } },
    };
    for (const auto& c : cases) {
        // A new layout for each row keeps an emulation word from an earlier row from reaching the
        // row that needs the feature to be absent.
        MapLayout dm(&pkg.Config());
        if (c.nEmulation >= 0)
            dm.Put(ctEmulationLanguage, { static_cast<unsigned>(c.nEmulation) });
        dm.SetReadOnly(c.bReadOnly ? 1 : 0);
        ExpectState(dm, c.nId, c.nState, c.reasons, c.pszWhat);
    }
    // Without a list the state is the same.
    MapLayout dm(&pkg.Config());
    dm.Put(ctEmulationLanguage, { 4 });
    // The reason list is optional: a null pointer must still give state 3, here from the lock,
    // since emulation 4 is not restricted.
    EXPECT_EQ(3u, dm.GetFeatureState(ctCopies, nullptr));
}

// Collate goes on collecting after a reason is found, so the list shows each cause at once. The
// rows fix the order of that list, which is not the order in which the features are put.
TEST(FeatureState, CollateListsItsReasonsInOrder)
{
    // Both PrintMode and PrintHold restrict Collate at value 3, so the rows can tell whether one
    // or both are reported when both match.
    const std::string kModel = Model(
        "<Capability ID='Collate' VALUE='TRUE'>"
        "<Constraints ID='PrintMode'><Constraint VALUE='3'/></Constraints>"
        "<Constraints ID='PrintHold'><Constraint VALUE='3'/></Constraints></Capability>"
        "<Capability ID='CoverPage' VALUE='TRUE'>" + Items("1") + "</Capability>");
    // Print hold is 3 in each row that sets everything. With print mode 3 only 56 appears; with
    // print mode 0 it is 57 instead. Print hold is therefore consulted only when print mode does
    // not restrict. Reasons 47 to 50 disappear for driver type 0 or configurator flag 1, although
    // the printer facts are the same in each row.
    const struct
    {
        const char* pszWhat;
        unsigned nDriverType;
        unsigned nFlags;
        bool bAll;
        unsigned nPrintMode;
        Reasons reasons;
    } cases[] = {
        { "overlay, booklet, stapler", 0, 0, false, 0, { 45, 5, 54 } },
        { "every reason", 1, 0, true, 3, { 45, 27, 5, 54, 55, 58, 13, 59, 56, 47, 48, 49, 50 } },
        { "print hold when print mode does not restrict", 2, 0, true, 0, { 45, 27, 5, 54, 55, 58, 13, 59, 57, 47, 48,
                                                                          49, 50 } },
        { "no printer checks for a free configurator", 1, 1, true, 3, { 45, 27, 5, 54, 55, 58, 13, 59, 56 } },
        { "no printer checks for the own driver", 0, 0, true, 3, { 45, 27, 5, 54, 55, 58, 13, 59, 56 } },
    };
    for (const auto& c : cases) {
        FactPackage pkg(kModel);
        FactConfigurator& config = pkg.Config();
        config.m_nDriverType = c.nDriverType;
        config.SetConfigFlags(c.nFlags);
        // These four printer facts are set for every row, including those that expect none of 47
        // to 50. This shows that the driver type and the flags decide whether the facts are looked
        // at.
        config.m_bFilePort = true;
        config.m_bPrintProcessor = false;
        config.m_bDirect = true;
        config.m_bRawOnly = true;
        MapLayout dm(&config);
        dm.Put(ctOverlay, { 2 });
        dm.Put(ctLayoutOptions, { 3 });
        dm.Put(ctStapler, { 1 });
        // Without this block only overlay, layout and stapler are set, which gives the short list
        // 45, 5, 54. With it the added reasons fall between and after those three, for example 27
        // from the two copy counts comes before 5.
        if (c.bAll) {
            dm.Put(ctGrayCopies, { 1 });
            dm.Put(ctColorCopies, { 2 });
            dm.Put(ctHolePunching, { 1 });
            dm.Put(ctSortOptions, { 1 });
            dm.Put(ctCoverPage, { 1, 1 });
            dm.Put(ctCopySetNumbering, { 1 });
            dm.Put(ctPrintMode, { c.nPrintMode });
            dm.Put(ctPrintHold, { 3 });
        }
        ExpectState(dm, ctCollate, 3, c.reasons, c.pszWhat);
    }
}

// Takes one feature's rule per row. Some findings add a reason and let the rule go on, while
// others end it; either way the state is 3 as soon as one reason is listed.
TEST(FeatureState, RulesAddAndFail)
{
    // The constraints name values that the rows then put, so a reason appears only when the row
    // sets exactly that value. A feature with no constraint on another one must not report it,
    // which the multi-bin row relies on.
    const std::string kModel = Model(
        "<Capability ID='CoverPage' VALUE='TRUE'>" + Items("1,2") + "</Capability>"
        "<Capability ID='Stapler' VALUE='TRUE'>"
        "<Constraints ID='OutputBin'><Constraint VALUE='4'/></Constraints>"
        "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='BookletFinishing'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='TransparencySeparator' VALUE='TRUE'>"
        "<Constraints ID='PaperType'><Constraint VALUE='5'/></Constraints></Capability>"
        "<Capability ID='OptionalHDD' VALUE='TRUE'>"
        "<Constraints ID='InternalUSBMemory'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='RAMDisk'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='PrintOrder' VALUE='TRUE'>"
        "<Constraints ID='GlossyPrinting'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='MultiBinMode' VALUE='TRUE'>"
        "<Constraints ID='Stapler'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Offset'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='OutputBin' VALUE='TRUE'>"
        "<Constraints ID='MultiBinMode'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='OptionalOutputBin'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='MailBox'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='HolePunching' VALUE='TRUE'>"
        "<Constraints ID='OptionalHolePunch'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='OutputBin'><Constraint VALUE='4'/></Constraints></Capability>"
        "<Capability ID='BookletFinishing' VALUE='TRUE'>"
        "<Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints>"
        "<Constraints ID='FoldMethod'><Constraint VALUE='2'/></Constraints></Capability>"
        "<Capability ID='PrintHold' VALUE='TRUE'>"
        "<Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints>"
        "<Constraints ID='PrinterMemory'><Constraint VALUE='0'/></Constraints></Capability>"
        "<Capability ID='CMS03' VALUE='TRUE' COLOR='23' GRAY='8'/>"
        "<Capability ID='LastPage' VALUE='TRUE'/>");
    // A row changes both the layout and the configurator through this function, so a single table
    // can mix feature words with printer and device facts.
    typedef std::function<void(MapLayout&, FactConfigurator&)> Setup;
    const struct
    {
        const char* pszWhat;
        int nId;
        Setup setup;
        unsigned nState;
        Reasons reasons;
    } cases[] = {
        { "a layout lock ends the rule", ctLayoutOptions,
          [](MapLayout& dm, FactConfigurator&) {
              // 0x20 is the lock bit of the layout options. The orientation put next would give 9
              // by itself, but the expected list is 76 alone, so the lock ends the rule before the
              // orientation is read.
              dm.m_nLocks = 0x20;
              dm.Put(ctOrientation, { 1, 90 });
          },
          3, { 76 } },
        { "rotated, scaled, overlay", ctLayoutOptions,
          [](MapLayout& dm, FactConfigurator&) {
              // 0xDF is every bit but 0x20, so no lock applies here and the rule runs on to its
              // three findings.
              dm.m_nLocks = 0xDF;
              // The second orientation word needs only to be other than zero: 0xFFFF gives 9 just
              // as 90 does in the scaling row further down.
              dm.Put(ctOrientation, { 1, 0xFFFF });
              dm.Put(ctScaling, { 1, 50 });
              dm.Put(ctOverlay, { 2 });
          },
          3, { 9, 7, 45 } },
        { "fit to another paper", ctLayoutOptions,
          [](MapLayout& dm, FactConfigurator&) {
              // The first word 0 with a paper in the fifth word means fitting onto that paper.
              // Paper 9 differs from the paper size 1 put next, so the answer is 8 and not the 7
              // of a plain scaling such as 50.
              dm.Put(ctScaling, { 0, 100, 0, 0, 9 });
              dm.Put(ctPaperSize, { 1 });
          },
          3, { 8 } },
        { "stapler: bin and poster add, the finisher fails", ctStapler,
          [](MapLayout& dm, FactConfigurator&) {
              // Bin 4 adds 63 and layout 2 adds 4, and then finisher 1 ends the rule with 33. The
              // finisher must therefore be tested after the two that only add.
              dm.Put(ctOutputBin, { 4 });
              dm.Put(ctLayoutOptions, { 2 });
              dm.Put(ctFinisher, { 1 });
          },
          3, { 63, 4, 33 } },
        { "stapler: booklet finishing", ctStapler,
          [](MapLayout& dm, FactConfigurator&) {
              // Layout 3 alone gives no reason here; the one expected reason, 64, comes with
              // booklet finishing 1.
              dm.Put(ctLayoutOptions, { 3 });
              dm.Put(ctBookletFinishing, { 1 });
          },
          3, { 64 } },
        { "separators: paper type adds, sorting fails", ctTransparencySeparator,
          [](MapLayout& dm, FactConfigurator&) {
              // Paper type 5 matches the constraint and adds 31, after which sorting still gives
              // its 58.
              dm.Put(ctPaperType, { 5 });
              dm.Put(ctSortOptions, { 1 });
          },
          3, { 31, 58 } },
        { "hard disk: usb adds, RAM disk fails", ctOptionalHDD,
          [](MapLayout& dm, FactConfigurator&) {
              // The memory's 42 stands before the 39 of the RAM disk, since the first adds and the
              // second ends the rule.
              dm.Put(ctInternalUSBMemory, { 1 });
              dm.Put(ctRAMDisk, { 1 });
          },
          3, { 42, 39 } },
        { "print order: booklet and manual duplex", ctPrintOrder,
          [](MapLayout& dm, FactConfigurator&) {
              // No duplex unit is put, so manual duplex is in charge and a duplex setting gives
              // 11. In the next row the unit is present and the same kind of setting gives 10.
              dm.Put(ctLayoutOptions, { 3 });
              dm.Put(ctDuplex, { 2 });
              // The second word of the quality carries the glossy setting. Its value 1 matches the
              // GlossyPrinting constraint of PrintOrder and gives 60.
              dm.Put(ctQuality, { 600, 1 });
          },
          3, { 5, 11, 60 } },
        { "print order: duplex with the unit", ctPrintOrder,
          [](MapLayout& dm, FactConfigurator&) {
              dm.Put(ctDuplexUnit, { 1 });
              dm.Put(ctDuplex, { 1 });
          },
          3, { 10 } },
        { "last page", ctLastPage,
          [](MapLayout& dm, FactConfigurator&) {
              // The second cover word is the cover option. With 2 it gives 14; the next row puts 1
              // there and expects no cover reason.
              dm.Put(ctCoverPage, { 2, 2 });
              dm.Put(ctTransparencySeparator, { 1, 3 });
              dm.Put(ctLayoutOptions, { 3 });
              dm.Put(ctDuplex, { 1 });
          },
          3, { 14, 28, 5, 11 } },
        { "a cover option below 2 names no cover", ctLastPage,
          [](MapLayout& dm, FactConfigurator&) {
              dm.Put(ctCoverPage, { 2, 1 });
              dm.Put(ctLayoutOptions, { 2 });
              // With the unit present the duplex setting no longer stands in the way of the last
              // page, so only the 4 of layout 2 is left.
              dm.Put(ctDuplexUnit, { 1 });
              dm.Put(ctDuplex, { 1 });
          },
          3, { 4 } },
        { "first page with the unit", ctFirstPage,
          [](MapLayout& dm, FactConfigurator&) {
              // With the unit, neither a booklet layout nor duplex hinders the first page, so
              // state 1 comes with an empty list.
              dm.Put(ctDuplexUnit, { 1 });
              dm.Put(ctLayoutOptions, { 3 });
              dm.Put(ctDuplex, { 1 });
          },
          1, {} },
        { "multi-bin mode with finisher constraints only", ctMultiBinMode,
          [](MapLayout& dm, FactConfigurator&) {
              dm.Put(ctStapler, { 1 });
              dm.Put(ctOffset, { 1 });
              dm.Put(ctFinisher, { 1 });
              // The mail box is set, but MultiBinMode has no constraint on it in this model. The
              // expected list therefore has 54, 53 and 33 and nothing for the mail box.
              dm.Put(ctMailBox, { 1 });
          },
          3, { 54, 53, 33 } },
        { "output bin", ctOutputBin,
          [](MapLayout& dm, FactConfigurator&) {
              // The same finisher 33 closes the list here as for the multi-bin mode, after the 52,
              // 35 and 51 of the other three settings.
              dm.Put(ctMultiBinMode, { 1 });
              dm.Put(ctOptionalOutputBin, { 1 });
              dm.Put(ctMailBox, { 1 });
              dm.Put(ctFinisher, { 1 });
          },
          3, { 52, 35, 51, 33 } },
        { "hole punching", ctHolePunching,
          [](MapLayout& dm, FactConfigurator&) {
              // The expected order is 34, 4, 63, so the layout is tested between the two
              // constraints and not after them.
              dm.Put(ctOptionalHolePunch, { 1 });
              dm.Put(ctLayoutOptions, { 2 });
              dm.Put(ctOutputBin, { 4 });
          },
          3, { 34, 4, 63 } },
        { "booklet finishing", ctBookletFinishing,
          [](MapLayout& dm, FactConfigurator&) {
              dm.Put(ctFinisher, { 1 });
              // The seventh layout word is the fold method. Its 2 matches the FoldMethod
              // constraint and gives 62, while the layout value 3 itself is no obstacle to booklet
              // finishing.
              dm.Put(ctLayoutOptions, { 3, 1, 0, 0, 1, 40, 2 });
          },
          3, { 33, 62 } },
        { "job storage: printer memory first, then the copies", ctPrintHold,
          [](MapLayout& dm, FactConfigurator&) {
              // One grey and one colour copy count together give 27. It comes last, after the 40
              // of the printer memory and the 36 of the hard disk. The next row shows that a hard
              // disk alone removes both storage reasons, though the printer memory is still not
              // set.
              dm.Put(ctGrayCopies, { 1 });
              dm.Put(ctColorCopies, { 1 });
          },
          3, { 40, 36, 27 } },
        { "job storage with a hard disk", ctPrintHold,
          [](MapLayout& dm, FactConfigurator&) { dm.Put(ctOptionalHDD, { 1 }); }, 1, {} },
        { "grey copies in colour under secure release", ctGrayCopies,
          [](MapLayout& dm, FactConfigurator& config) {
              // Secure answer 2 rules grey copies out only together with colour mode 1. The
              // following row keeps the answer but leaves the colour mode unset, and the feature
              // is usable.
              dm.Put(ctColorMode, { 1 });
              config.m_nSecureAnswer = 2;
          },
          3, { 1 } },
        { "grey copies in monochrome", ctGrayCopies,
          [](MapLayout&, FactConfigurator& config) { config.m_nSecureAnswer = 2; }, 1, {} },
        { "a colour level of 23", ctCMS03, [](MapLayout& dm, FactConfigurator&) { dm.Put(ctColorMode, { 1 }); }, 1,
          {} },
        { "a grey level of 8", ctCMS03, [](MapLayout&, FactConfigurator&) {}, 3, { 2 } },
        { "no level at all", ctCMS04, [](MapLayout& dm, FactConfigurator&) { dm.Put(ctColorMode, { 1 }); }, 3,
          { 1 } },
        { "black only in colour", ctBlackOnly, [](MapLayout& dm, FactConfigurator&) { dm.Put(ctColorMode, { 1 }); },
          3, { 1 } },
        { "colour copies in monochrome", ctColorCopies, [](MapLayout&, FactConfigurator&) {}, 3, { 2 } },
        { "page colour", ctPageColorMono,
          [](MapLayout& dm, FactConfigurator&) {
              // Layout 1 gives 3, the unset colour mode gives 2, the two copy counts give 27 and
              // the print order gives 46. Manual duplex is set as well but adds nothing to the
              // list.
              dm.Put(ctLayoutOptions, { 1 });
              dm.Put(ctDuplexManual, { 1 });
              dm.Put(ctGrayCopies, { 1 });
              dm.Put(ctColorCopies, { 1 });
              dm.Put(ctPrintOrder, { 1 });
          },
          3, { 3, 2, 27, 46 } },
        { "special pages", ctSpecialPages,
          [](MapLayout& dm, FactConfigurator&) {
              // Each of the reasons can be traced to one put: layout 4, duplex 12, blank pages 65,
              // print order 46, separators 28 and sorting 58. The unit is present, so duplex is
              // reported as 12 here.
              dm.Put(ctLayoutOptions, { 2 });
              dm.Put(ctDuplexUnit, { 1 });
              dm.Put(ctDuplex, { 1, 1 });
              dm.Put(ctSkipBlankPages, { 1 });
              dm.Put(ctPrintOrder, { 1 });
              dm.Put(ctTransparencySeparator, { 1 });
              dm.Put(ctSortOptions, { 1 });
          },
          3, { 4, 12, 65, 46, 28, 58 } },
        { "manual margins of a booklet", ctManualMargin,
          [](MapLayout& dm, FactConfigurator&) { dm.Put(ctLayoutOptions, { 3 }); }, 3, { 5 } },
        { "scaling on the PostScript plug-in", ctScaling,
          [](MapLayout& dm, FactConfigurator& config) {
              // For driver type 1 the list has 47 but not 48, although the print processor is
              // missing. For type 2 in the next row the same two facts give both 47 and 48, so the
              // scaling rule depends on the kind of plug-in.
              config.m_nDriverType = 1;
              config.m_bFilePort = true;
              config.m_bPrintProcessor = false;
              dm.Put(ctOrientation, { 1, 90 });
              // Here the first layout word is 0 and the later words are set, and scaling reports
              // 6. With a first word of 2, as in the next row, it reports 4.
              dm.Put(ctLayoutOptions, { 0, 1, 1 });
              dm.Put(ctOverlay, { 2 });
          },
          3, { 9, 6, 45, 47 } },
        { "scaling on the PCL plug-in", ctScaling,
          [](MapLayout& dm, FactConfigurator& config) {
              config.m_nDriverType = 2;
              config.m_bFilePort = true;
              config.m_bPrintProcessor = false;
              config.m_bDirect = true;
              config.m_bRawOnly = true;
              dm.Put(ctLayoutOptions, { 2 });
          },
          3, { 4, 47, 48, 49, 50 } },
        { "all text black", ctAllTextBlack,
          [](MapLayout& dm, FactConfigurator&) {
              dm.Put(ctTrueTypeMode, { 2 });
              dm.Put(ctLayoutOptions, { 2 });
          },
          3, { 29, 4 } },
        { "print density", ctPrintDensity, [](MapLayout& dm, FactConfigurator&) { dm.Put(ctTonerSave, { 2 }); }, 3,
          { 30 } },
        { "output form without a hard disk", ctOutputForm, [](MapLayout&, FactConfigurator&) {}, 3, { 36 } },
        { "overlay on a network printer", ctOverlay,
          [](MapLayout&, FactConfigurator& config) { config.m_bNetwork = true; }, 3, { 43 } },
        { "emulation without PCL 6", ctEmulationLanguage,
          [](MapLayout&, FactConfigurator& config) { config.m_nPcl6 = 0; }, 3, { 74 } },
        { "encryption without a key", ctJobEncryption,
          [](MapLayout&, FactConfigurator& config) { config.m_bEncryptionKey = false; }, 3, { 61 } },
        { "watermark scaled on a plug-in", ctWatermark,
          [](MapLayout& dm, FactConfigurator& config) {
              // The watermark depends on the scaling for this driver type: 90 percent is expected
              // to give 7.
              config.m_nDriverType = 2;
              dm.Put(ctScaling, { 1, 90 });
          },
          3, { 7 } },
        { "eco preview on an old system", ctEcoPrintingPreview,
          [](MapLayout& dm, FactConfigurator& config) {
              // The printer checks 47 and 48 stand between the overlay's 45 and the layout's 4,
              // and the system check 70 comes last. The order of the puts has no part in this.
              dm.Put(ctOverlay, { 2 });
              dm.Put(ctLayoutOptions, { 2 });
              config.m_bFilePort = true;
              config.m_bPrintProcessor = false;
              config.m_bNetwork = true;
              config.m_bXpSp3 = false;
          },
          3, { 45, 47, 48, 4, 43, 70 } },
        { "eco preview without .NET 3.5", ctEcoPrintingPreview,
          [](MapLayout&, FactConfigurator& config) { config.m_bDotNet35 = false; }, 3, { 69 } },
        { "eco confirmation not decided by the device", ctEcoPrintingConfirm,
          [](MapLayout& dm, FactConfigurator& config) {
              // A network printer gives 43, and an eco word of 1 gives 68 because the device does
              // not decide. Both are listed, so the first does not end the rule.
              config.m_bNetwork = true;
              dm.Put(ctEcoPrinting, { 1 });
          },
          3, { 43, 68 } },
        { "eco confirmation decided by the device", ctEcoPrintingConfirm,
          [](MapLayout& dm, FactConfigurator& config) {
              // For the usable case three things come together: the eco word 2, the record
              // reported by the device, and a 1 in the record's first two bytes.
              dm.Put(ctEcoPrinting, { 2 });
              config.m_bEcoReported = true;
              PutU16(config.m_ecoRecord, 0, 1);
          },
          1, {} },
        { "colour module offline and unavailable", ctTavira,
          [](MapLayout&, FactConfigurator& config) {
              // Being offline adds 44 and does not hide the 71 that the support value 1 gives.
              config.m_bOffline = true;
              config.m_nExecuterSupport = 1;
          },
          3, { 44, 71 } },
    };
    for (const auto& c : cases) {
        // Package and layout are built anew for each row, because a setup may change the
        // configurator and those facts would otherwise carry over into later rows.
        FactPackage pkg(kModel);
        MapLayout dm(&pkg.Config());
        c.setup(dm, pkg.Config());
        ExpectState(dm, c.nId, c.nState, c.reasons, c.pszWhat);
    }
}

// Pairs each lockable feature with its bit and tests it both ways: its own bit alone must lock,
// and all the others together must not. Two pairs share a bit, the duplex features 0x02 and the
// toner save features 0x10.
TEST(FeatureState, LockBits)
{
    const struct
    {
        int nId;
        unsigned char nBit;
    } cases[] = {
        { ctColorMode, 0x01 }, { ctDuplex, 0x02 },   { ctDuplexManual, 0x02 }, { ctPaperSource, 0x04 },
        { ctPaperType, 0x08 }, { ctTonerSave, 0x10 }, { ctDriverTonerSave, 0x10 }, { ctLayoutOptions, 0x20 },
    };
    FactPackage pkg(Model(""));
    for (const auto& c : cases) {
        MapLayout dm(&pkg.Config());
        // DuplexManual is in charge only without the unit, Duplex with it.
        dm.Put(ctDuplexUnit, { c.nId == ctDuplex ? 1u : 0u });
        dm.m_nLocks = c.nBit;
        ExpectState(dm, c.nId, 3, { 76 }, "locked by its bit " + std::to_string(c.nId));
        // The complement is computed as an int and cut back to one byte, for example 0x02 becomes
        // 0xFD. A rule that looked at a wrong bit would find it set here and answer 76 instead of
        // 1.
        dm.m_nLocks = static_cast<unsigned char>(~c.nBit);
        ExpectState(dm, c.nId, 1, {}, "every other bit " + std::to_string(c.nId));
    }
}

// State 4 means that another feature has taken over, so the list stays empty. These checks come
// before the lock, whereas the absence of duplex altogether, reason 32, comes after it.
TEST(FeatureState, DuplexNotInChargeAndEcoPreview)
{
    FactPackage withManual(Model("<Capability ID='DuplexManual' VALUE='TRUE'/>"
                                 "<Capability ID='EcoPrintingPreview' VALUE='TRUE'/>"));
    FactPackage withoutManual(Model(""));
    {
        MapLayout dm(&withManual.Config());
        // The duplex lock bit stays set through this block. Both duplex features still answer 4
        // instead of 76 when they are not in charge, which proves the order of the two tests.
        dm.m_nLocks = 0x02;
        ExpectState(dm, ctDuplex, 4, {}, "manual duplex in charge, before the lock");
        // Putting the unit moves the charge from manual duplex to the duplex feature, so the same
        // lock bit is now passed over for the other of the two.
        dm.Put(ctDuplexUnit, { 1 });
        ExpectState(dm, ctDuplexManual, 4, {}, "the unit in charge");
        dm.Put(ctEcoPrintingPreview, { 1 });
        ExpectState(dm, ctEcoPrintingSimulator, 4, {}, "an eco preview is set");
        dm.Put(ctEcoPrintingPreview, { 0 });
        ExpectState(dm, ctEcoPrintingSimulator, 1, {}, "no eco preview");
    }
    {
        MapLayout dm(&withoutManual.Config());
        // With neither a unit nor the manual capability nothing else can take over, so the answer
        // is 3 with reason 32 and not 4. Setting the lock next replaces 32 with 76, as the lock
        // ends the rule first.
        ExpectState(dm, ctDuplex, 3, { 32 }, "no unit and no manual duplex");
        dm.m_nLocks = 0x02;
        ExpectState(dm, ctDuplex, 3, { 76 }, "locked first");
        // The preview word of a capability that is not enabled is not looked at.
        dm.Put(ctEcoPrintingPreview, { 1 });
        ExpectState(dm, ctEcoPrintingSimulator, 1, {}, "no preview capability");
    }
}

// Duplex depends on several papers at once: the main paper, the output paper of a fitted page, the
// first page and the cover. Each gets its own reason number, so the constraint values are spread
// out to show which paper caused which reason.
TEST(FeatureState, PaperOfTheDuplexFeature)
{
    // Duplex rules out paper types 5, 6 and 7 and sources 3, 4 and 8. The test gives 5 and 3 to
    // the main paper, 6 and 4 to the first page, and 7 and 8 to the cover, so no match can be
    // mistaken for another.
    const std::string kModel = Model(
        "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("1,9,11") + "</Capability>"
        "<Capability ID='FirstPage' VALUE='TRUE' PAPERTYPE='TRUE' PAPERSOURCE='true'/>"
        "<Capability ID='LastPage' VALUE='TRUE'/>"
        "<Capability ID='CoverPage' VALUE='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE' PAPERSOURCE='TRUE'/>"
        "<Capability ID='Duplex' VALUE='TRUE'>"
        "<Constraints ID='PaperSize'><Constraint VALUE='9'/><Constraint VALUE='11'/></Constraints>"
        "<Constraints ID='PaperType'><Constraint VALUE='5'/><Constraint VALUE='6'/><Constraint VALUE='7'/>"
        "</Constraints>"
        "<Constraints ID='PaperSource'><Constraint VALUE='3'/><Constraint VALUE='4'/><Constraint VALUE='8'/>"
        "</Constraints>"
        "<Constraints ID='GlossyPrinting'><Constraint VALUE='1'/></Constraints></Capability>"
        "<Capability ID='DuplexManual' VALUE='TRUE'>"
        "<Constraints ID='PaperType'><Constraint VALUE='5'/></Constraints></Capability>"
        "<Capability ID='GlossyPrinting' VALUE='TRUE'>"
        "<Constraints ID='PaperSource'><Constraint VALUE='3'/></Constraints></Capability>");
    FactPackage pkg(kModel);
    FactConfigurator& config = pkg.Config();
    {
        MapLayout dm(&config);
        // The unit puts the duplex feature in charge; without it this question would answer state
        // 4.
        dm.Put(ctDuplexUnit, { 1 });
        dm.Put(ctScaling, { 1, 100 });
        dm.Put(ctPaperSize, { 9 });
        dm.Put(ctPaperType, { 5 });
        dm.Put(ctPaperSource, { 3 });
        dm.Put(ctLayoutOptions, { 2 });
        dm.Put(ctQuality, { 600, 1 });
        // Source first, then type: 4 matches the source constraint and gives 23, and 6 matches the
        // type constraint and gives 19.
        dm.Put(ctFirstPage, { 4, 6 });
        // After the cover's two leading words come type 7, source 8 and size 11, which give 21, 25
        // and 17.
        dm.Put(ctCoverPage, { 1, 1, 7, 8, 11 });
        dm.Put(ctOverlay, { 2 });
        ExpectState(dm, ctDuplex, 3, { 4, 60, 15, 17, 18, 19, 21, 22, 23, 25, 45 }, "every paper reason");
        // The validator's own paper type and source.
        CSimpleArrayEx<FeatureReason> reasons;
        // Type and source are passed in here in place of the layout's own 5 and 3. The value 1
        // matches no constraint, so 18 and 22 drop out, while the reasons of the first page and
        // the cover stay because they still come from the layout.
        EXPECT_EQ(3u, dm.GetPaperFeatureState(ctDuplex, 1, 1, &reasons));
        EXPECT_EQ((Reasons{ 4, 60, 15, 17, 19, 21, 23, 25, 45 }), ReasonsOf(reasons));

        // Fitted onto another paper: the output paper counts.
        dm.Put(ctScaling, { 0, 100, 0, 0, 9 });
        // Paper size 1 is not restricted, so the expected 16 can come only from the output paper
        // 9. Reason 15, which stood for paper size 9 before, must be gone.
        dm.Put(ctPaperSize, { 1 });
        dm.Put(ctLayoutOptions, { 3 });
        // Dropping the features removes their reasons, so that the list shows the output paper and
        // the booklet layout alone.
        dm.Drop(ctQuality);
        dm.Drop(ctCoverPage);
        dm.Drop(ctFirstPage);
        dm.Drop(ctOverlay);
        // Type 0 and source 0 match no constraint of duplex, which silences the main paper's 18
        // and 22.
        dm.Put(ctPaperType, { 0 });
        dm.Put(ctPaperSource, { 0 });
        ExpectState(dm, ctDuplex, 3, { 16, 5 }, "the output paper of fit to paper");
    }
    {
        // Without the unit manual duplex is in charge and the glossy paper tests it.
        MapLayout dm(&config);
        // This block sets no unit, and from here on it changes the shared configurator, so it has
        // to follow the block above that counts on the printer facts as they were.
        dm.Put(ctScaling, { 1, 100 });
        dm.Put(ctPaperType, { 5 });
        dm.Put(ctPaperSource, { 3 });
        // Colour mode 1 with a grey copy count gives 26 for manual duplex. Source 3 gives nothing,
        // since the manual capability restricts only the paper type; for glossy printing it is the
        // other way round, so 22 appears there and 18 does not.
        dm.Put(ctColorMode, { 1 });
        dm.Put(ctGrayCopies, { 1 });
        config.m_nDriverType = 2;
        config.m_bFilePort = true;
        config.m_bNetwork = true;
        ExpectState(dm, ctDuplexManual, 3, { 47, 26, 43, 18 }, "manual duplex");
        ExpectState(dm, ctGlossyPrinting, 3, { 32, 22 }, "glossy printing tests its own constraints");
        // The flag removes the printer check 47 but leaves 43, so the network fact is still tested
        // for a free configurator.
        config.SetConfigFlags(1);
        ExpectState(dm, ctDuplexManual, 3, { 26, 43, 18 }, "a free configurator");
    }
}

// While eco printing itself cannot be set, the features named in EcoOptions share its reason 79.
// That takes a forced administrator setting, differing passwords and an eco word of 2 at the same
// time.
TEST(FeatureState, EcoPrintingGovernsItsOptions)
{
    const std::string kModel = Model("<Capability ID='EcoOptions' VALUE='TRUE'><Items>"
                                     "<Item ID='ColorMode' VALUE='1'/><Item ID='Quality' VALUE='1'/>"
                                     "</Items></Capability>"
                                     "<Capability ID='ColorMode' VALUE='TRUE'/>"
                                     "<Capability ID='Quality' VALUE='TRUE'/>"
                                     "<Capability ID='TonerSave' VALUE='TRUE'/>");
    FactPackage pkg(kModel);
    FactConfigurator& config = pkg.Config();
    // In these 64 bytes the first two hold the eco word and the password starts at byte 46. Nine
    // characters of two bytes fill it exactly to the end, 46 + 18 = 64, leaving no room for a
    // terminator.
    Bytes eco(64, 0);
    PutU16(eco, 0, 2);
    PutText(eco, 46, L"secret");
    PutText(config.m_ecoRecord, 46, L"other");
    MapLayout dm(&config);
    // The bytes are put again after each change of eco, so the question is asked about the current
    // content.
    dm.PutBytes(ctEcoPrinting, eco);
    // Eco printing is usable: it does not govern its options.
    ExpectState(dm, ctEcoPrinting, 1, {}, "not forced by the administrator");
    ExpectState(dm, ctColorMode, 1, {}, "eco printing usable");
    // The passwords differed from the start, yet the answers so far were 1. Only this switch makes
    // the comparison count.
    config.m_bAdminForcedEco = true;
    ExpectState(dm, ctEcoPrinting, 3, { 79 }, "another password");
    ExpectState(dm, ctColorMode, 3, { 79 }, "an eco option");
    ExpectState(dm, ctQuality, 3, { 79 }, "an eco option");
    ExpectState(dm, ctTonerSave, 1, {}, "not an eco option");
    // Bit 0x01 locks the colour mode. The expected 76 alone shows that the lock is tested before
    // the eco rule would give 79.
    dm.m_nLocks = 0x01;
    ExpectState(dm, ctColorMode, 3, { 76 }, "the lock first");
    dm.m_nLocks = 0;
    // An eco word of 1 frees the options even though the passwords still differ and the
    // administrator still forces eco printing.
    PutU16(eco, 0, 1);
    dm.PutBytes(ctEcoPrinting, eco);
    ExpectState(dm, ctColorMode, 1, {}, "eco printing not decided by the device");
    // The password is compared as text of at most nine characters.
    PutU16(eco, 0, 2);
    // The record is cleared first so that nothing of the earlier text remains around the new one.
    config.m_ecoRecord.assign(64, 0);
    PutText(config.m_ecoRecord, 46, L"123456789");
    PutText(eco, 46, L"123456789");
    dm.PutBytes(ctEcoPrinting, eco);
    ExpectState(dm, ctEcoPrinting, 1, {}, "the same nine characters, no terminator");
    // Byte 62 is where the ninth character starts, 46 + 8 * 2. Changing just that one must be
    // noticed, so a comparison that stopped at eight characters would fail here.
    PutU16(eco, 62, L'Z');
    dm.PutBytes(ctEcoPrinting, eco);
    ExpectState(dm, ctEcoPrinting, 3, { 79 }, "the ninth character differs");
    // What follows a terminator is not part of the text.
    PutText(eco, 46, std::wstring(L"abc\0xyz", 7));
    PutText(config.m_ecoRecord, 46, std::wstring(L"abc\0qqq", 7));
    dm.PutBytes(ctEcoPrinting, eco);
    ExpectState(dm, ctEcoPrinting, 1, {}, "the same text before the terminator");
}

// Six threads ask 40 times each about one shared configurator. The answers must neither change
// with the timing nor leak between threads, which is why even and odd threads expect different
// reasons.
TEST(FeatureState, SameAnswersFromSeveralThreads)
{
    FactPackage pkg(Model("<Capability ID='Collate' VALUE='TRUE'/>"
                          "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
                          "<Item ID='AUTO' VALUE='7'/><Item VALUE='1'/><Item VALUE='2'/></Items></Capability>"
                          "<Capability ID='OptionalTray' VALUE='TRUE'/>"));
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized while they run. Each thread writes only its
    // own element, so no lock is needed, and the counts are read after the joins.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing the variable;
        // the rest is captured by reference and outlives the threads, which are joined before the
        // test ends.
        threads.emplace_back([&, t]() {
            for (int n = 0; n < 40; ++n) {
                // The layout belongs to one round of one thread, so only the package and its
                // configurator are shared.
                MapLayout dm(&pkg.Config());
                dm.Put(ctOverlay, { 2 });
                dm.Put(ctLayoutOptions, { t % 2 == 0 ? 3u : 0u });
                StateOf s = State(dm, ctCollate);
                // Layout 3 in even threads adds 5 after the overlay's 45, while layout 0 in odd
                // threads leaves 45 alone.
                Reasons expected = t % 2 == 0 ? Reasons{ 45, 5 } : Reasons{ 45 };
                if (s.nState != 3 || s.reasons != expected)
                    ++failures[t];
                if (Available(dm, ctAdvancedTrayOptions) != std::vector<long long>{ 1, 2 })
                    ++failures[t];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::vector<int>(6, 0), failures);
}

// Available items

TEST(AvailableItems, StorageRule)
{
    // Item 3 needs both a hard disk of 0 and a RAM disk of 0 to be ruled out; items 5 and 7 hang
    // on one feature each, and item 1 on none.
    const std::string kModel = Model(
        "<Capability ID='PrintHold' VALUE='TRUE'><Items>"
        "<Item VALUE='1'/>"
        "<Item VALUE='3'><Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints>"
        "<Constraints ID='RAMDisk'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='5'><Constraints ID='InternalUSBMemory'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='7'><Constraints ID='PrinterMemory'><Constraint VALUE='2'/></Constraints></Item>"
        "</Items></Capability>");
    // With all four values at 0, item 3 matches twice and item 5 once, so both go, while item 7
    // wants memory 2 and stays: 1, 7. With memory 2 and USB 1, items 3 and 7 go and item 5 stays:
    // 1, 5.
    const struct
    {
        const char* pszWhat;
        unsigned nHdd, nMemory, nRam, nUsb, nFlags;
        std::vector<long long> items;
    } cases[] = {
        { "every option with constraints rules out", 0, 0, 0, 0, 0, { 1, 7 } },
        { "one of two does not", 1, 0, 0, 0, 0, { 1, 3, 7 } },
        { "the other of two does not", 0, 0, 4, 0, 0, { 1, 3, 7 } },
        { "usb memory and printer memory", 0, 2, 0, 1, 0, { 1, 5 } },
        { "a free configurator lists all", 0, 2, 0, 0, 1, { 1, 3, 5, 7 } },
    };
    for (const auto& c : cases) {
        FactPackage pkg(kModel);
        pkg.Config().SetConfigFlags(c.nFlags);
        MapLayout dm(&pkg.Config());
        dm.Put(ctOptionalHDD, { c.nHdd });
        dm.Put(ctPrinterMemory, { c.nMemory });
        dm.Put(ctRAMDisk, { c.nRam });
        dm.Put(ctInternalUSBMemory, { c.nUsb });
        EXPECT_EQ(c.items, Available(dm, ctPrintHold)) << c.pszWhat;
        // Print mode has no such capability in this model.
        EXPECT_EQ(std::vector<long long>{}, Available(dm, ctPrintMode)) << c.pszWhat;
    }
}

// The print modes are filtered by the answer of the secure release query and a state for each
// mode. The filter works only when the answer is 2, and mode 6 follows a rule of its own.
TEST(AvailableItems, SecureReleaseMatrix)
{
    const std::string kModel = Model("<Capability ID='PrintMode' VALUE='TRUE'>" +
                                     Items("0,1,2,3,4,5,6,7,8,9,10,11,12") + "</Capability>");
    // States count by mode: 2 rules out 0, 2, 4, 8, 9 and 10 but leaves 1, 3, 5, 7, 11 and 12, and
    // the states 3 and 4 leave even 0 and 2 in. Mode 6 also depends on mode 7: a state of 3 for
    // mode 7 removes 6 but not 7 itself.
    const struct
    {
        const char* pszWhat;
        unsigned short nAnswer;
        std::map<long long, long long> states;
        // The configurator's separate answer for a question about mode 7 alone, with -1 for none.
        // In the row that uses it, 1 overrides the state 3 of the table and mode 6 comes back.
        int nAnswerForSeven;
        // With the limit 3 the states reach just the first three modes. Modes 0 and 2 are ruled
        // out, while 4 and 8 stay in spite of their state 2 in the table.
        int nStateLimit;
        std::vector<long long> items;
    } cases[] = {
        { "state 2 rules out 0, 2, 4, 8, 9, 10; 6 needs state 1", 2,
          { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 2 }, { 5, 2 }, { 6, 2 }, { 7, 2 }, { 8, 2 }, { 9, 2 },
            { 10, 2 }, { 11, 2 }, { 12, 2 } },
          -1, -1, { 1, 3, 5, 7, 11, 12 } },
        { "state 1 rules out nothing while mode 7 is open", 2, {}, -1, -1,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "mode 6 waits for mode 7", 2, { { 7, 3 } }, -1, -1, { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12 } },
        { "mode 7 asked alone answers otherwise", 2, { { 7, 3 } }, 1, -1,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "states 3 and 4", 2, { { 0, 3 }, { 2, 4 }, { 6, 0 } }, -1, -1, { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12 } },
        { "an answer other than 2 rules out nothing", 8, { { 0, 2 }, { 6, 2 } }, -1, -1,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "modes without a state are not ruled out", 2, { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 8, 2 } }, -1, 3,
          { 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    };
    for (const auto& c : cases) {
        FactPackage pkg(kModel);
        FactConfigurator& config = pkg.Config();
        config.m_nSecureAnswer = c.nAnswer;
        config.m_secureStates = c.states;
        config.m_nAnswerForSeven = c.nAnswerForSeven;
        config.m_nStateLimit = c.nStateLimit;
        MapLayout dm(&config);
        EXPECT_EQ(c.items, Available(dm, ctPrintMode)) << c.pszWhat;
        // An ASSERT is used because the next check reads the first question; with an empty list
        // the test must stop before that access.
        ASSERT_FALSE(config.m_secureQuestions.empty()) << c.pszWhat;
        EXPECT_EQ((std::vector<long long>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }), config.m_secureQuestions[0])
            << c.pszWhat << ": one question for every item, in order";
    }
    // A free configurator asks nothing.
    FactPackage pkg(kModel);
    // Answer 2 and a state of 2 for mode 0 would normally remove that mode. All 13 items and an
    // empty question list show that the query is skipped, not merely ignored.
    pkg.Config().SetConfigFlags(1);
    pkg.Config().m_nSecureAnswer = 2;
    pkg.Config().m_secureStates = { { 0, 2 } };
    MapLayout dm(&pkg.Config());
    EXPECT_EQ(13u, Available(dm, ctPrintMode).size());
    EXPECT_TRUE(pkg.Config().m_secureQuestions.empty());
}

// Tray sources are filtered by the installed trays, the manual feed and the language. The results
// keep the order of the model, so the automatic source 7 comes first whenever it is listed.
TEST(AvailableItems, PaperSourcesAndTrays)
{
    // Each source except the automatic one has one constraint, so each can be ruled out
    // separately. OptionalTray3 instead carries its constraint on the capability itself, which
    // empties its whole list when it matches.
    const std::string kModel = Model(
        "<Capability ID='PaperSource' VALUE='TRUE'><Items>"
        "<Item ID='AUTO' VALUE='7'/>"
        "<Item ID='TRAY1' VALUE='1'><Constraints ID='OptionalTray2'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item ID='TRAY2' VALUE='2'><Constraints ID='OptionalMPManual'><Constraint VALUE='3'/></Constraints></Item>"
        "<Item ID='TRAY3' VALUE='3'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item>"
        "<Item ID='TRAY4' VALUE='4'><Constraints ID='OptionalTray'><Constraint VALUE='2'/></Constraints></Item>"
        "</Items></Capability>"
        "<Capability ID='OptionalTray' VALUE='TRUE'>" + Items("0,1,2") + "</Capability>"
        "<Capability ID='OptionalTray3' VALUE='TRUE'>" + Items("0,1") +
        "<Constraints ID='OptionalTray'><Constraint VALUE='0'/></Constraints></Capability>");
    // With trays 1, 0 the second word matches source 1's constraint and removes it; source 3 goes
    // because of the language, and 4 stays since the first word is not 2. That leaves 7, 2, 4.
    // Flag 1 brings the constrained sources back, including the one held back by the language.
    const struct
    {
        const char* pszWhat;
        int nId;
        std::vector<unsigned> trays;
        short nManual;
        unsigned nFlags;
        std::vector<long long> items;
    } cases[] = {
        { "the second tray is missing", ctPaperSource, { 1, 0 }, 0, 0, { 7, 2, 4 } },
        { "manual feed rules out tray 2", ctPaperSource, { 1, 1 }, 3, 0, { 7, 1, 4 } },
        { "the first tray word", ctPaperSource, { 2, 1 }, 0, 0, { 7, 1, 2 } },
        { "the advanced tray options leave out the automatic source", ctAdvancedTrayOptions, { 1, 1 }, 0, 0,
          { 1, 2, 4 } },
        { "a page's source lists the sources", 167, { 1, 0 }, 0, 0, { 7, 2, 4 } },
        { "a free configurator lists every source", ctPaperSource, { 2, 0 }, 3, 1, { 7, 1, 2, 3, 4 } },
        { "free, still without the automatic source", ctAdvancedTrayOptions, { 2, 0 }, 3, 1, { 1, 2, 3, 4 } },
        { "a tray restricted by the first tray has no items", ctOptionalTray3, { 0 }, 0, 0, {} },
        { "else its items", ctOptionalTray3, { 1 }, 0, 0, { 0, 1 } },
    };
    for (const auto& c : cases) {
        FactPackage pkg(kModel);
        pkg.Config().SetConfigFlags(c.nFlags);
        pkg.Config().m_nManualFeed = c.nManual;
        MapLayout dm(&pkg.Config());
        // Twelve bytes hold six tray words of two bytes, and tray number i is written at byte 2 *
        // i. Words that a row does not name stay 0.
        Bytes trays(12, 0);
        for (size_t i = 0; i < c.trays.size(); ++i)
            PutU16(trays, 2 * i, c.trays[i]);
        dm.PutBytes(ctOptionalTray, trays);
        EXPECT_EQ(c.items, Available(dm, c.nId)) << c.pszWhat;
    }
}

// Checks that ids of sub-fields list the items of the feature they belong to, and which
// constraints still count for a free configurator. Paper size and hole punching keep the language
// constraint even then, unlike the paper sources above.
TEST(AvailableItems, OtherFeaturesAndSubFields)
{
    const std::string kModel = Model(
        "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='1'/><Item VALUE='9'/>"
        "<Item VALUE='11'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item></Items></Capability>"
        "<Capability ID='PaperType' VALUE='TRUE'>" + Items("0,5") + "</Capability>"
        "<Capability ID='Duplex' VALUE='TRUE'>" + Items("0,1,2") + "</Capability>"
        "<Capability ID='DuplexManual' VALUE='TRUE'>" + Items("0,1") + "</Capability>"
        "<Capability ID='OutputBin' VALUE='TRUE'><Items><Item VALUE='1'/>"
        "<Item VALUE='2'><Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints></Item>"
        "<Item VALUE='3'><Constraints ID='OptionalInnerOutputBin'><Constraint VALUE='0'/></Constraints></Item>"
        "</Items></Capability>"
        "<Capability ID='Stapler' VALUE='TRUE'><Items><Item VALUE='0'/>"
        "<Item VALUE='1'><Constraints ID='Finisher'><Constraint VALUE='1'/></Constraints></Item></Items></Capability>"
        "<Capability ID='HolePunching' VALUE='TRUE'><Items><Item VALUE='0'/>"
        "<Item VALUE='1'><Constraints ID='OptionalHolePunch'><Constraint VALUE='0'/></Constraints></Item>"
        "<Item VALUE='2'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item></Items></Capability>"
        "<Capability ID='CoverOption' VALUE='TRUE'>" + Items("0,1,2") + "</Capability>"
        "<Capability ID='Collate' VALUE='TRUE'>" + Items("0,1") + "</Capability>");
    // Both passes use the same settings, so a difference between the lists comes from the flag
    // alone.
    for (unsigned nFlags : { 0u, 1u }) {
        FactPackage pkg(kModel);
        pkg.Config().SetConfigFlags(nFlags);
        const bool bFree = nFlags == 1;
        MapLayout dm(&pkg.Config());
        // Finisher 1 matches the constraints of output bin 2 and stapler item 1. The inner bin is
        // set to 1, so bin 3, which is ruled out at 0, stays in both passes.
        dm.Put(ctFinisher, { 1 });
        dm.Put(ctOptionalInnerOutputBin, { 1 });
        const std::string what = bFree ? "free" : "with a printer";
        for (int id : { 38, 163, 187 })
            EXPECT_EQ((std::vector<long long>{ 1, 9 }), Available(dm, id)) << id << " " << what;
        for (int id : { 40, 164, 166, 168, 171, 188, 189, 194 })
            EXPECT_EQ((std::vector<long long>{ 0, 5 }), Available(dm, id)) << id << " " << what;
        typedef std::vector<long long> List;
        EXPECT_EQ(bFree ? (List{ 1, 2, 3 }) : (List{ 1, 3 }), Available(dm, ctOutputBin)) << what;
        EXPECT_EQ(bFree ? (List{ 0, 1 }) : (List{ 0 }), Available(dm, ctStapler)) << what;
        // The language rules hole punching out even for a free configurator.
        EXPECT_EQ(bFree ? (List{ 0, 1 }) : (List{ 0 }), Available(dm, ctHolePunching)) << what;
        // Item 0 of the cover option is left out although it has no constraint, while Collate on
        // the next line keeps its 0.
        EXPECT_EQ((std::vector<long long>{ 1, 2 }), Available(dm, ctCoverOption)) << what;
        EXPECT_EQ((std::vector<long long>{ 0, 1 }), Available(dm, ctCollate)) << what;
        // The model has no Quality capability, so the list is empty rather than holding some
        // default.
        EXPECT_EQ((std::vector<long long>{}), Available(dm, ctQuality)) << what;
        // The duplex of special pages is the duplex feature in charge.
        EXPECT_EQ((std::vector<long long>{ 0, 1 }), Available(dm, 193)) << what;
        // Before this line id 193 listed the manual duplex items 0 and 1. With the unit it lists
        // those of Duplex, 0, 1 and 2, so the choice is made again at each call.
        dm.Put(ctDuplexUnit, { 1 });
        EXPECT_EQ((std::vector<long long>{ 0, 1, 2 }), Available(dm, 193)) << what;
        dm.Put(ctOptionalHolePunch, { 1 });
        dm.Put(ctFinisher, { 0 });
    }
    FactPackage pkg(kModel);
    MapLayout dm(&pkg.Config());
    // Without a list nothing is counted: the result is 0 even though this paper size capability
    // has items to offer.
    EXPECT_EQ(0u, dm.GetAvailableItems(ctPaperSize, nullptr));
}
