// The extended validation's worker and gate on the base object: feature blocks served by a
// table, a reference and a driver-defaults clone of the test's own, a configurator of a
// model of the test's own whose printer facts the test sets. The layouts' header repair
// is tested with the layouts.
#include "devmode/DevMode.h"

#include "DevDataSupport.h"
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// The constructor of ExLayout runs from 1 up to this number, so a feature with a higher id would
// not start out as lacked and its test could not rely on the table being empty.
constexpr int kHighestFeature = 215;

// What the objects of one test share: the driver defaults' blocks, the clones made and
// alive, and what Validate was asked and answers.
struct ExScript
{
    // Keyed by feature id. The blocks are served into a clone at the moment it is made, so a test
    // has to fill this map before it calls Repair; a feature left out stays lacked in the clone.
    std::map<int, Bytes> defaults;
    // Makes Clone of nothing answer null before anything is allocated, so nMade stays 0 on that
    // path.
    bool bFailDefaults = false;
    // Raised by each constructor and lowered by each destructor. An Objects pair accounts for 2,
    // so 2 after a Repair means the clone has gone and 3 would mean it leaked.
    int nAlive = 0;
    // Counts clones only, not the objects a test builds itself. Together with nAlive it tells
    // "made and released" from "not made at all".
    int nMade = 0;
    int nValidates = 0;
    unsigned nValidateResult = 0;
    int nThrowOnSet = 0;   // a write of this feature runs out of memory
};

// Every feature lacked until the test serves it; Clone of nothing gives the driver
// defaults; Validate only counts.
class ExLayout : public TestLayout
{
public:
    // The configurator goes to the base, while the script is shared with the other objects of the
    // test. Lacking each feature first means that a step of the repair finds a block only where
    // the test served one.
    ExLayout(IConfigurator* pConfig, std::shared_ptr<ExScript> script) : TestLayout(pConfig), m_script(script)
    {
        ++m_script->nAlive;
        for (int id = 1; id <= kHighestFeature; ++id)
            Lack(static_cast<CapabilityType>(id));
    }
    ~ExLayout() override { --m_script->nAlive; }

    // The caller gets a plain pointer and has to release the object; the tests check that through
    // nAlive. A copy of a real source is refused with null, since the repair is expected to ask
    // for the driver defaults alone.
    IDevMode* Clone(IDevMode* pSrc) override
    {
        if (pSrc != nullptr || m_script->bFailDefaults)
            return nullptr;
        // The clone shares this object's script, so its construction and its end are counted where
        // the test looks for them.
        ExLayout* p = new ExLayout(m_pConfigurator, m_script);
        ++m_script->nMade;
        // Has to come after the construction, which marks the features as lacked and would
        // otherwise hide these blocks.
        for (const auto& block : m_script->defaults)
            p->Serve(static_cast<CapabilityType>(block.first), block.second);
        return p;
    }
    // An id in m_unreadable reads as 0 bytes although the table holds its block. Writes don't look
    // at that set, so a test can play a missing own block and still see what the repair wrote in
    // its place.
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        return m_unreadable.count(id) != 0 ? 0 : TestLayout::GetFeatureData(id, pData, cb);
    }
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        // Thrown before the table is touched, so the block keeps its old content and the exception
        // starts in the middle of a repair step, while the defaults object is alive.
        if (static_cast<int>(id) == m_script->nThrowOnSet)
            throw std::bad_alloc();
        return m_bReadOnly ? 0 : TestLayout::SetFeatureData(id, pData, cb);
    }
    // Stands in for the ordinary validation that the worker calls at its end. It changes nothing,
    // so any change a test sees comes from ValidateEx, and its count tells whether the worker
    // reached that call.
    unsigned int Validate(IList*, IList*, IList*, IList*, IDevMode*, unsigned int, void*) override
    {
        ++m_script->nValidates;
        return m_script->nValidateResult;
    }
    // Names the base class explicitly, so the worker of CDevMode runs whatever a layout overrides.
    // Stored papers and watermarks are not resolved unless the test asks for it.
    unsigned int Repair(IDevMode* pReference, BOOL bResolveStored = FALSE)
    {
        return CDevMode::ValidateEx(pReference, bResolveStored);
    }
    // Stamps the record as the last Validate would have.
    void Stamp() { SetCRC(ComputeCRC()); }

    std::set<int> m_unreadable;   // read as lacked, written as served
    std::shared_ptr<ExScript> m_script;
};

// An object, its reference and the script they share, on the package's configurator.
struct Objects
{
    // Both objects get the same script, so the counts are those of the pair plus the clone made
    // during a repair.
    explicit Objects(IConfigurator* pConfig)
        : script(std::make_shared<ExScript>()), dm(pConfig, script), ref(pConfig, script)
    {
    }
    // Must stay declared before dm and ref: members are initialised in the order of their
    // declaration, and both constructors already use the script.
    std::shared_ptr<ExScript> script;
    ExLayout dm;
    ExLayout ref;
};

// Builds the line expected for one repaired feature. The number in it is that of the record which
// GetDevModePtr returns, not that of the C++ object, so lines of dm and ref can be told apart.
std::wstring Line(const wchar_t* pszFunction, IDevMode* p, const wchar_t* pszFeature)
{
    return Format(L"%s(0x%x) - feature has been validated: %s", pszFunction, TraceAddress(p->GetDevModePtr()),
                  pszFeature);
}

// The trace lines but those of objects ending (the driver defaults' clone).
std::vector<std::wstring> Repairs(LogCapture& capture)
{
    // The tests compare the whole list, order included. The clone's end writes a line of its own
    // in the middle of it, and dropping lines by their prefix keeps the expected lists free of
    // that noise.
    std::vector<std::wstring> lines;
    for (const std::wstring& line : Messages(capture)) {
        if (line.find(L"CDevMode::~CDevMode(") != 0)
            lines.push_back(line);
    }
    return lines;
}

std::wstring ExLine(IDevMode* p, const wchar_t* pszFeature)
{
    return Line(L"CDevMode::ValidateEx", p, pszFeature);
}

// Gives cb zero bytes with some 16-bit words set. The first number of a pair counts words, not
// bytes: { 31, 0x1234 } in a block of 64 fills bytes 62 and 63, the last word.
Bytes Block(unsigned cb, std::initializer_list<std::pair<unsigned, unsigned>> words)
{
    Bytes b(cb, 0);
    for (const auto& w : words)
        PutU16(b, 2 * w.first, w.second);
    return b;
}

// Enables each feature that WordRules touches, since a feature not enabled would take the source's
// block without its words being tested. MINGUTTER is -50 with no MAXGUTTER beside it, so the lower
// gutter limit comes from the model and the upper one from the code. Stapler has the items 0 and
// 1, which makes 5 a value outside the list.
const char kRulesModel[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='AdjustmentLevels' VALUE='TRUE'/>"
    "<Capability ID='Orientation' VALUE='TRUE'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE' MINGUTTER='-50'/>"
    "<Capability ID='Stapler' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'/></Items></Capability>"
    "<Capability ID='Watermark' VALUE='TRUE'/>"
    "<Capability ID='Scaling' VALUE='TRUE'/>"
    "<Capability ID='ManualMargin' VALUE='TRUE'/>"
    "<Capability ID='JobAccounting' VALUE='TRUE'/>"
    "<Capability ID='TransparencySeparator' VALUE='TRUE'/>"
    "<Capability ID='PrintHold' VALUE='TRUE'/>"
    "<Capability ID='CoverPage' VALUE='TRUE'/>"
    "<Capability ID='EcoPrinting' VALUE='TRUE'/>"
    "<Capability ID='OutputForm' VALUE='TRUE'/>"
    "<Capability ID='PageColorMono' VALUE='TRUE'/>";

} // namespace

// Each case puts one word into otherwise zero blocks of the object and the reference, repairs, and
// reads that word back. The common pattern is that a good value stays, a bad one takes the
// source's if that is good, and otherwise the nearer limit is used. Scaling differs: 10 becomes 25
// although the source's 50 would do.
TEST(ValidateExWorker, WordRules)
{
    FactPackage pkg(Model(kRulesModel));
    // Signed words are written as their 16-bit pattern: 0xFFCE is -50, 0xFF00 is -256, 0xFED4 is
    // -300, 0xFF9C is -100, 0xFFA1 is -95 and 0xFFA6 is -90. So a gutter of -256 with a source of
    // -300 ends at -50, the model's minimum, where an unsigned comparison would have seen both as
    // far too large.
    const struct
    {
        const char* pszWhat;
        int id;
        unsigned cb;
        // Counted in 16-bit words from the start of the block; the byte offset used below is twice
        // this.
        unsigned nWord;
        unsigned nOwn;
        unsigned nSource;
        unsigned nExpected;
    } cases[] = {
        { "CHECK: a flag stays", ctColorMode, 4, 0, 1, 0, 1 },
        { "CHECK: above 1 takes the source's flag", ctColorMode, 4, 1, 7, 0, 0 },
        { "CHECK: else 1", ctColorMode, 4, 0, 0xFFFF, 0xFFFF, 1 },
        { "MAX(100): the source's when within", ctAdjustmentLevels, 14, 2, 150, 80, 80 },
        { "MAX(100): else the maximum", ctAdjustmentLevels, 14, 5, 0xFFFF, 101, 100 },
        { "MAX(100): the maximum stays", ctAdjustmentLevels, 14, 0, 100, 0, 100 },
        { "a word no rule names is left", ctAdjustmentLevels, 14, 6, 0xFFFF, 0, 0xFFFF },
        { "RANGE(1, 2): 0 takes the source's", ctOrientation, 6, 0, 0, 2, 2 },
        { "RANGE(1, 2): below, the source outside: the minimum", ctOrientation, 6, 0, 0, 0xFFFF, 1 },
        { "RANGE(1, 2): above, the source outside: the maximum", ctOrientation, 6, 0, 7, 9, 2 },
        { "RANGE(1, 15): above takes the source's", ctLayoutOptions, 30, 7, 16, 3, 3 },
        { "MAX(254) on the poster overlap", ctLayoutOptions, 30, 5, 255, 0, 0 },
        { "ITEM: an item stays", ctStapler, 4, 0, 1, 0, 1 },
        { "ITEM: no item takes the source's", ctStapler, 4, 0, 5, 0, 0 },
        { "signed gutter at the minimum stays", ctLayoutOptions, 30, 9, 0xFFCE, 0, 0xFFCE },
        { "signed gutter below takes the source's", ctLayoutOptions, 30, 9, 0xFF00, 0x10, 0x10 },
        { "gutter without MAXGUTTER: at most 2500", ctLayoutOptions, 30, 9, 3000, 4000, 2500 },
        { "gutter below, the source below: the minimum", ctLayoutOptions, 30, 9, 0xFF00, 0xFED4, 0xFFCE },
        { "angle -100 takes the source's within [-90, 90]", ctWatermark, 594, 1, 0xFF9C, 45, 45 },
        { "angle -100, the source's -95: -90", ctWatermark, 594, 1, 0xFF9C, 0xFFA1, 0xFFA6 },
        { "watermark size 0 takes the source's", ctWatermark, 594, 0, 0, 120, 120 },
        { "watermark size 0xFFFF, the source's 0: 999", ctWatermark, 594, 0, 0xFFFF, 0, 999 },
        { "Scaling 10 becomes 25 whatever the source holds", ctScaling, 80, 1, 10, 50, 25 },
        { "Scaling 1000 becomes 400", ctScaling, 80, 1, 1000, 50, 400 },
        { "Scaling 0 becomes 25", ctScaling, 80, 1, 0, 0, 25 },
        { "ManualMargin MAX(500)", ctManualMargin, 34, 6, 0xFFFF, 0xFFFF, 500 },
        { "ManualMargin word 2 is left", ctManualMargin, 34, 2, 0xFFFF, 0, 0xFFFF },
        { "ManualMargin MAX(250) takes the source's", ctManualMargin, 34, 16, 251, 250, 250 },
        { "Orientation word 2 CHECK", ctOrientation, 6, 2, 2, 1, 1 },
        { "JobAccounting word 66 CHECK", ctJobAccounting, 136, 66, 3, 0, 0 },
        { "JobAccounting word 65 is left", ctJobAccounting, 136, 65, 3, 0, 3 },
        { "TransparencySeparator MAX(3)", ctTransparencySeparator, 4, 0, 4, 1, 1 },
        { "PrintHold MAX(10)", ctPrintHold, 236, 0, 11, 4, 4 },
        { "CoverPage MAX(3)", ctCoverPage, 80, 0, 4, 9, 3 },
        { "EcoPrinting MAX(2)", ctEcoPrinting, 64, 0, 3, 1, 1 },
        { "EcoPrinting bytes 2-63 are left", ctEcoPrinting, 64, 1, 9, 0, 9 },
        { "OutputForm CHECK", ctOutputForm, 522, 0, 2, 0, 0 },
        { "PageColorMono CHECK", ctPageColorMono, 258, 0, 2, 3, 1 },
    };
    for (const auto& c : cases) {
        // New objects for each case, so no block of an earlier case is left for the repair to work
        // on.
        Objects o(&pkg.Config());
        Bytes own(c.cb, 0);
        Bytes source(c.cb, 0);
        PutU16(own, 2 * c.nWord, c.nOwn);
        PutU16(source, 2 * c.nWord, c.nSource);
        // Gives both watermarks the same text, so that a size or an angle is the only difference
        // between them. A watermark without text is a case of its own, which StoredWatermarks
        // covers.
        if (c.id == ctWatermark) {
            PutText(own, 12, L"DRAFT");
            PutText(source, 12, L"DRAFT");
        }
        o.dm.Serve(static_cast<CapabilityType>(c.id), own);
        o.ref.Serve(static_cast<CapabilityType>(c.id), source);
        o.dm.Repair(&o.ref);
        EXPECT_EQ(c.nExpected, o.dm.Word(static_cast<CapabilityType>(c.id), 2 * c.nWord)) << c.pszWhat;
        // The repair reads the reference and must leave it as it was, even where the reference's
        // own word is out of range.
        EXPECT_EQ(source, o.ref.Block(static_cast<CapabilityType>(c.id))) << c.pszWhat << ": the reference";
    }
}

// Looks at what surrounds the rules for single words: when a block is fetched, written back,
// traced and counted in the result. Each part uses its own pair of objects because m_sets and the
// script keep adding up.
TEST(ValidateExWorker, TheBlockFrame)
{
    FactPackage pkg(Model("<Capability ID='ColorMode' VALUE='TRUE'/>"));
    {
        // No source block: nothing is written, nothing traced.
        Objects o(&pkg.Config());
        // The 5 breaks the rule for a flag, yet it stays, because the reference lacks ColorMode
        // and there is nothing to repair from. The worker still goes on to Validate.
        o.dm.Serve(ctColorMode, Words({ 5, 0 }));
        LogCapture capture;
        EXPECT_EQ(0u, o.dm.Repair(&o.ref));
        EXPECT_EQ(5u, o.dm.Word(ctColorMode));
        EXPECT_TRUE(o.dm.m_sets.empty());
        EXPECT_TRUE(Repairs(capture).empty());
        EXPECT_EQ(1, o.script->nValidates);
    }
    {
        // No own block: the source's block is written and traced.
        Objects o(&pkg.Config());
        o.dm.Serve(ctColorMode, Words({ 5, 5 }));
        // The block remains in the table but can't be read, so the worker sees no own block while
        // its write still arrives there.
        o.dm.m_unreadable.insert(ctColorMode);
        o.ref.Serve(ctColorMode, Words({ 1, 1 }));
        LogCapture capture;
        EXPECT_EQ(1u, o.dm.Repair(&o.ref));
        EXPECT_EQ(Words({ 1, 1 }), o.dm.Block(ctColorMode));
        EXPECT_EQ(std::vector<std::wstring>{ ExLine(&o.dm, L"ColorMode") }, Repairs(capture));
    }
    {
        // A feature the model does not enable takes the source's whole block untested.
        Objects o(&pkg.Config());
        o.dm.Serve(ctQuality, Words({ 600, 3 }));
        o.ref.Serve(ctQuality, Words({ 300, 0 }));
        LogCapture capture;
        EXPECT_EQ(1u, o.dm.Repair(&o.ref));
        EXPECT_EQ(Words({ 300, 0 }), o.dm.Block(ctQuality));
        EXPECT_EQ(std::vector<std::wstring>{ ExLine(&o.dm, L"Quality") }, Repairs(capture));
    }
    {
        // An always-written feature is written back unchanged, without a line; another
        // one is not written.
        Objects o(&pkg.Config());
        o.dm.Serve(ctColorMode, Words({ 1, 0 }));
        o.ref.Serve(ctColorMode, Words({ 0, 0 }));
        o.dm.Serve(ctQuality, Words({ 300, 1 }));
        o.ref.Serve(ctQuality, Words({ 300, 1 }));
        LogCapture capture;
        EXPECT_EQ(0u, o.dm.Repair(&o.ref));
        // m_sets keeps each write with its id and its bytes. Comparing the whole list of ids
        // proves that ColorMode was written once and that Quality, equal to the source's, was not
        // written at all.
        ASSERT_EQ(std::vector<int>{ ctColorMode }, o.dm.SetIds());
        EXPECT_EQ(Words({ 1, 0 }), o.dm.m_sets[0].second);
        EXPECT_TRUE(Repairs(capture).empty());
    }
    {
        // A write the object refuses is no change and has no line.
        Objects o(&pkg.Config());
        o.dm.Serve(ctQuality, Words({ 600, 3 }));
        o.ref.Serve(ctQuality, Words({ 300, 0 }));
        // From here on SetFeatureData answers 0. The worker has to take its result and its trace
        // line from that answer and not from having found a difference.
        o.dm.SetReadOnly(1);
        LogCapture capture;
        EXPECT_EQ(0u, o.dm.Repair(&o.ref));
        EXPECT_EQ(Words({ 600, 3 }), o.dm.Block(ctQuality));
        EXPECT_TRUE(Repairs(capture).empty());
    }
    {
        // EcoPrinting not enabled: only its first word becomes the source's; without an own
        // block the source's whole block.
        Objects o(&pkg.Config());
        // Own words 1 and 31 differ from the source's, so copying the whole block would show. Word
        // 0 goes from 1 to 2, while 7 and 0x1234 remain and the source's 9 does not come across.
        o.dm.Serve(ctEcoPrinting, Block(64, { { 0, 1 }, { 1, 7 }, { 31, 0x1234 } }));
        o.ref.Serve(ctEcoPrinting, Block(64, { { 0, 2 }, { 1, 9 } }));
        o.dm.Repair(&o.ref);
        EXPECT_EQ(Block(64, { { 0, 2 }, { 1, 7 }, { 31, 0x1234 } }), o.dm.Block(ctEcoPrinting));
        Objects q(&pkg.Config());
        q.dm.Serve(ctEcoPrinting, Block(64, { { 0, 1 }, { 1, 7 } }));
        q.dm.m_unreadable.insert(ctEcoPrinting);
        q.ref.Serve(ctEcoPrinting, Block(64, { { 0, 2 }, { 1, 9 } }));
        q.dm.Repair(&q.ref);
        EXPECT_EQ(Block(64, { { 0, 2 }, { 1, 9 } }), q.dm.Block(ctEcoPrinting));
    }
    {
        // What Validate answers is part of the result.
        Objects o(&pkg.Config());
        // No feature is served here, so the 1 in the result can only come from Validate.
        o.script->nValidateResult = 1;
        EXPECT_EQ(1u, o.dm.Repair(&o.ref));
        EXPECT_EQ(1, o.script->nValidates);
    }
}

// Puts all the one-word features on one object, so that a single repair shows both the values and
// the order of the steps. The features differ in where their replacement comes from: some take the
// reference's value, others that of the driver defaults' clone.
TEST(ValidateExWorker, OneWordFeaturesAndTheirSources)
{
    FactPackage pkg(Model("<Capability ID='ColorMode' VALUE='TRUE'/>"
                          "<Capability ID='Collate' VALUE='TRUE'/>"
                          "<Capability ID='DryTime' VALUE='TRUE'/>"
                          "<Capability ID='JobTimeout' VALUE='TRUE' MAX='100'/>"
                          "<Capability ID='WaitTimeout' VALUE='TRUE'/>"
                          "<Capability ID='DriverTonerSave' VALUE='TRUE'/>"
                          "<Capability ID='RasterCompression' VALUE='TRUE'/>"
                          "<Capability ID='PreviewLayout' VALUE='TRUE'/>"
                          "<Capability ID='ErrorHandler' VALUE='TRUE'>" +
                          Items("1,2") + "</Capability>"));
    Objects o(&pkg.Config());
    ExLayout& dm = o.dm;
    ExLayout& ref = o.ref;
    // Serves a feature to the object and the reference, and to the driver defaults when a value is
    // given; -1 means that the defaults lack it. The defaults must be set here, before Repair
    // makes the clone.
    auto serve = [&](CapabilityType id, unsigned nOwn, unsigned nReference, int nDefault = -1) {
        dm.Serve(id, Word(nOwn));
        ref.Serve(id, Word(nReference));
        if (nDefault >= 0)
            o.script->defaults[id] = Word(static_cast<unsigned>(nDefault));
    };
    serve(ctCMS01, 3, 1);                 // not enabled: the reference's
    serve(ctCMS02, 4, 4);                 // already the reference's
    serve(ctDuplexUnit, 1, 0, 5);         // a driver default: the defaults' value
    serve(ctErrorHandler, 9, 2, 1);       // no item: the reference's item
    serve(ctPrinterFonts, 1, 1);          // unchanged, written back all the same
    serve(ctCollate, 5, 1);               // without DM_COLLATE, not looked at
    serve(ctDryTime, 0, 5);               // [1, 11]: the reference's
    // The reference's 7 lies within [0, 100] as well, so ending at 50 shows that the defaults were
    // asked and not the reference.
    serve(ctJobTimeout, 500, 7, 50);      // [0, MAX 100], from the defaults
    // Without MAX both limits are 0. The value 500 is above them and so is the defaults' 50, which
    // leaves the clamped 0.
    serve(ctWaitTimeout, 500, 7, 50);     // no MAX: [0, 0], the defaults' 50 is outside
    // The reference holds a usable 1, but this feature's source is the defaults. Their 7 does not
    // fit, so 9 is cut to the maximum 3 and the reference is not tried as a second choice.
    serve(ctDriverTonerSave, 9, 1, 7);    // [0, 3]: the defaults' 7 is outside
    serve(ctRasterCompression, 4, 2);     // ColorMode enabled: [0, 3]
    serve(ctPreviewLayout, 5, 1);         // a block step traced as a range feature
    o.script->defaults[ctPrinterFonts] = Word(1);
    LogCapture capture;
    // Nine features change and the result is still 1: it says that something changed, not how
    // much.
    EXPECT_EQ(1u, dm.Repair(&ref));
    EXPECT_EQ(1u, dm.Word(ctCMS01));
    EXPECT_EQ(4u, dm.Word(ctCMS02));
    EXPECT_EQ(5u, dm.Word(ctDuplexUnit));
    EXPECT_EQ(2u, dm.Word(ctErrorHandler));
    EXPECT_EQ(5u, dm.Word(ctCollate));
    EXPECT_EQ(5u, dm.Word(ctDryTime));
    EXPECT_EQ(50u, dm.Word(ctJobTimeout));
    EXPECT_EQ(0u, dm.Word(ctWaitTimeout));
    EXPECT_EQ(3u, dm.Word(ctDriverTonerSave));
    EXPECT_EQ(2u, dm.Word(ctRasterCompression));
    EXPECT_EQ(1u, dm.Word(ctPreviewLayout));
    // The order is that in which the worker takes its steps, not that in which the features are
    // served above: DriverTonerSave comes before DryTime. Moving a step in the worker changes this
    // list. CMS02, PrinterFonts and Collate have no line because their values stay.
    const std::vector<std::wstring> expected = {
        Line(L"CDevMode::ValidateCapFeature", &dm, L"CMS01"),
        Line(L"CDevMode::ValidateCapFeature", &dm, L"DuplexUnit"),
        Line(L"CDevMode::ValidateCapFeature", &dm, L"ErrorHandler"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"DriverTonerSave"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"DryTime"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"RasterCompression"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"JobTimeout"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"WaitTimeout"),
        Line(L"CDevMode::ValidateRangeFeature", &dm, L"PreviewLayout"),
    };
    EXPECT_EQ(expected, Repairs(capture));
    // PrinterFonts is always written, Collate never.
    const std::vector<int> sets = dm.SetIds();
    EXPECT_NE(sets.end(), std::find(sets.begin(), sets.end(), ctPrinterFonts));
    EXPECT_EQ(sets.end(), std::find(sets.begin(), sets.end(), ctCollate));
    EXPECT_EQ(1, o.script->nMade);
    // The two that remain are dm and ref.
    EXPECT_EQ(2, o.script->nAlive) << "the defaults object is released";

    // With DM_COLLATE the collate flag is tested.
    dm.m_pDevMode->dmFields |= DM_COLLATE;
    // Collate still holds the 5 that the first repair skipped. Now it is tested and takes the
    // reference's 1.
    dm.Repair(&ref);
    EXPECT_EQ(1u, dm.Word(ctCollate));
    // Without a fallback the range clamps.
    dm.Serve(ctDryTime, Word(40));
    // The reference still holds 5, which is within [1, 11]. With FALSE as the last argument it is
    // not used, so 40 drops to the limit 11, and the TRUE in return reports the change.
    EXPECT_TRUE(dm.ValidateRangeFeature(ctDryTime, 1, 11, &ref, FALSE));
    EXPECT_EQ(11u, dm.Word(ctDryTime));
}

// The range of this feature depends on another capability. With ColorMode in the model 4 was too
// large and became 2; without it 4 is the one value allowed, so neither the own 2 nor the
// reference's 1 can stay.
TEST(ValidateExWorker, RasterCompressionWithoutColor)
{
    FactPackage pkg(Model("<Capability ID='RasterCompression' VALUE='TRUE'/>"));
    Objects o(&pkg.Config());
    o.dm.Serve(ctRasterCompression, Word(2));
    o.ref.Serve(ctRasterCompression, Word(1));
    o.dm.Repair(&o.ref);
    EXPECT_EQ(4u, o.dm.Word(ctRasterCompression)) << "[4, 4] without a ColorMode capability";
}

// Calls the item test directly on a word, with the fallback passed in, so neither blocks nor a
// reference are needed. The model covers its branches: a list with some items excluded by
// language, one with all excluded, no list at all, and a single item with and without CHECKBOX.
TEST(ValidateExWorker, CapItemsLanguageAndCheckboxes)
{
    FactPackage pkg(Model(
        "<Capability ID='Stapler' VALUE='TRUE'><Items>"
        "<Item VALUE='1'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item>"
        "<Item VALUE='2'/><Item VALUE='3'/></Items></Capability>"
        "<Capability ID='HolePunching' VALUE='TRUE'><Items>"
        "<Item VALUE='1'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item>"
        "<Item VALUE='2'><Constraints ID='Lang'><Constraint VALUE='EN'/></Constraints></Item></Items></Capability>"
        "<Capability ID='Collate' VALUE='TRUE'/>"
        "<Capability ID='Offset' VALUE='TRUE' CHECKBOX='TRUE'><Items><Item VALUE='1'/></Items></Capability>"
        "<Capability ID='Finisher' VALUE='TRUE'><Items><Item VALUE='0'/></Items></Capability>"));
    ExLayout dm(&pkg.Config(), std::make_shared<ExScript>());
    // An excluded item counts as known when it is the current value but not when it is the
    // fallback. Stapler 1 therefore stays, while Stapler 9 with fallback 1 moves on to 2, the
    // first item the language allows. A fallback missing from the list is taken as it is: 9 with 5
    // gives 5.
    const struct
    {
        const char* pszWhat;
        CapabilityType id;
        unsigned nValue;
        unsigned nFallback;
        // What ValidateCapItem returns. It must agree with the value: HolePunching 9 finds no
        // usable item, so the word stays and the answer is FALSE.
        BOOL bChanged;
        unsigned nExpected;
    } cases[] = {
        { "an item stays", ctStapler, 2, 3, FALSE, 2 },
        { "a value the language excludes stays", ctStapler, 1, 3, FALSE, 1 },
        { "no item: the fallback, an item or not", ctStapler, 9, 5, TRUE, 5 },
        { "the fallback excluded: the first item not excluded", ctStapler, 9, 1, TRUE, 2 },
        { "every item excluded: nothing changes", ctHolePunching, 9, 1, FALSE, 9 },
        { "no items: a flag stays", ctCollate, 1, 0, FALSE, 1 },
        { "no items: above 1 takes a flag fallback", ctCollate, 5, 0, TRUE, 0 },
        { "no items: else 1", ctCollate, 5, 3, TRUE, 1 },
        { "one item and CHECKBOX: 0 stays", ctOffset, 0, 7, FALSE, 0 },
        { "one item and CHECKBOX: 5 with fallback 7 is 1", ctOffset, 5, 7, TRUE, 1 },
        { "one item without CHECKBOX: the fallback", ctFinisher, 5, 3, TRUE, 3 },
        { "not enabled: untouched", ctQuality, 5, 3, FALSE, 5 },
    };
    for (const auto& c : cases) {
        WORD w = static_cast<WORD>(c.nValue);
        EXPECT_EQ(c.bChanged, dm.ValidateCapItem(&w, c.id, static_cast<WORD>(c.nFallback))) << c.pszWhat;
        EXPECT_EQ(c.nExpected, w) << c.pszWhat;
    }
}

// The limit for Copies comes from its own MAX, else from the sum of the colour and grey maxima,
// else it is 999. In the sum case 20 + 30 gives 50, so 70 becomes 50. An enabled Copies is clamped
// without a look at the reference; with Copies not enabled and one count enabled the reference's
// number is taken.
TEST(ValidateExWorker, CopiesAndTheirMaxima)
{
    const struct
    {
        const char* pszWhat;
        std::string model;
        unsigned nOwn;
        unsigned nExpected;
    } cases[] = {
        { "Copies' own maximum, no fallback", "<Capability ID='Copies' VALUE='TRUE' MAX='50'/>", 80, 50 },
        { "0 becomes 1", "<Capability ID='Copies' VALUE='TRUE' MAX='50'/>", 0, 1 },
        { "within stays", "<Capability ID='Copies' VALUE='TRUE' MAX='50'/>", 50, 50 },
        { "no maximum anywhere: 999", "<Capability ID='Copies' VALUE='TRUE'/>", 1200, 999 },
        { "the sum of the colour and grey maxima",
          "<Capability ID='Copies' VALUE='TRUE'/><Capability ID='ColorCopies' VALUE='TRUE' MAX='20'/>"
          "<Capability ID='GrayCopies' VALUE='TRUE' MAX='30'/>",
          70, 50 },
        { "Copies not enabled, both counts enabled: the word is not looked at",
          "<Capability ID='ColorCopies' VALUE='TRUE' MAX='20'/><Capability ID='GrayCopies' VALUE='TRUE'/>", 0, 0 },
        { "Copies not enabled, one count: the reference's copies",
          "<Capability ID='ColorCopies' VALUE='TRUE' MAX='20'/>", 0, 10 },
    };
    for (const auto& c : cases) {
        FactPackage pkg(Model(c.model));
        Objects o(&pkg.Config());
        o.dm.Serve(ctCopies, Word(c.nOwn));
        // The reference's 10 fits every model here. A result of 10 therefore means copied, and 50,
        // 999 or 1 means clamped.
        o.ref.Serve(ctCopies, Word(10));
        LogCapture capture;
        o.dm.Repair(&o.ref);
        EXPECT_EQ(c.nExpected, o.dm.Word(ctCopies)) << c.pszWhat;
        const std::vector<std::wstring> lines = Repairs(capture);
        // A line is due exactly when the word changes. The value copied from the reference for a
        // model without Copies is traced like a clamped one.
        if (c.nExpected != c.nOwn) {
            EXPECT_EQ(std::vector<std::wstring>{ Line(L"CDevMode::ValidateRangeFeature", &o.dm, L"Copies") }, lines)
                << c.pszWhat;
        } else {
            EXPECT_TRUE(lines.empty()) << c.pszWhat;
        }
    }

    // The colour and grey counts against their own maxima, with the reference's within.
    FactPackage pkg(Model("<Capability ID='ColorCopies' VALUE='TRUE' MAX='20'/>"
                          "<Capability ID='GrayCopies' VALUE='TRUE' MAX='30'/>"));
    Objects o(&pkg.Config());
    // 25 is above 20 and takes the reference's 10. The grey count of 40 is above 30, but the
    // reference's 99 is too, so it ends at the maximum. Unlike Copies, these two do use the
    // reference.
    o.dm.Serve(ctColorCopies, Word(25));
    o.ref.Serve(ctColorCopies, Word(10));
    o.dm.Serve(ctGrayCopies, Word(40));
    o.ref.Serve(ctGrayCopies, Word(99));
    o.dm.Repair(&o.ref);
    EXPECT_EQ(10u, o.dm.Word(ctColorCopies));
    EXPECT_EQ(30u, o.dm.Word(ctGrayCopies));
}

// Calls ValidatePaperBlock directly on single blocks. It works in one of three ways: custom sizes
// are clamped to the limits of CustomPaper, known papers are filled in by their number, and for
// another driver type the paper is found by its size.
TEST(ValidateExWorker, PaperBlocks)
{
    // The block is 72 bytes: the paper's number, length and width as words, 32 characters of name
    // from byte 6, and a last word at byte 70. That word is set to 0xBEEF so that each comparison
    // also proves it was left alone.
    auto paper = [](unsigned nValue, unsigned nLength, unsigned nWidth, const std::wstring& name = L"") {
        Bytes b(72, 0);
        PutU16(b, 0, nValue);
        PutU16(b, 2, nLength);
        PutU16(b, 4, nWidth);
        PutText(b, 6, name);
        PutU16(b, 70, 0xBEEF);
        return b;
    };
    // Works on a copy of the block and compares all 72 bytes afterwards, so a FALSE answer must
    // come with an untouched block and a TRUE one with no stray write.
    auto check = [](ExLayout& dm, const Bytes& in, BOOL bResolveStored, BOOL bExpected, const Bytes& out,
                    const char* pszWhat) {
        WORD block[36];
        std::memcpy(block, in.data(), sizeof block);
        EXPECT_EQ(bExpected, dm.ValidatePaperBlock(block, bResolveStored)) << pszWhat;
        EXPECT_EQ(out, Bytes(reinterpret_cast<BYTE*>(block), reinterpret_cast<BYTE*>(block) + 72)) << pszWhat;
    };
    {
        FactPackage pkg(Model("<Capability ID='CustomPaper'/>"));
        ExLayout dm(&pkg.Config(), std::make_shared<ExScript>());
        // Paper 256 is custom whether or not stored papers are resolved. Length 5000 comes down to
        // 4830 and width 100 goes up to 254, the limits used when the model gives none.
        for (BOOL b : { FALSE, TRUE })
            check(dm, paper(256, 5000, 100), b, TRUE, paper(256, 4830, 254), "256 clamped to the defaults");
        check(dm, paper(256, 200, 4000), FALSE, TRUE, paper(256, 254, 3120), "both ends");
        check(dm, paper(300, 5000, 100), FALSE, TRUE, paper(300, 4830, 254), "300 is custom without resolving");
        // Resolving sends a number above 256 to a lookup instead of the clamp. The model lists no
        // such paper, so the size stays as it is, out of range or not.
        check(dm, paper(300, 5000, 100), TRUE, FALSE, paper(300, 5000, 100), "300 is looked up when resolving");
    }
    {
        FactPackage pkg(Model("<Capability ID='CustomPaper' MINWIDTH='500' MAXWIDTH='600' MINHEIGHT='700' "
                              "MAXHEIGHT='65537'/>"));
        ExLayout dm(&pkg.Config(), std::make_shared<ExScript>());
        // 65537 as a 16-bit number is 1, so the maximum height lies below the minimum of 700.
        // Length 9000 is above that 1 and becomes 1.
        check(dm, paper(256, 9000, 100), TRUE, TRUE, paper(256, 1, 500), "limits as 16-bit numbers");
        // Length 0 is raised to 700 and not cut to the maximum of 1 afterwards: the two limits are
        // alternatives and not two steps in a row. Width 900 is cut to 600.
        check(dm, paper(256, 0, 900), TRUE, TRUE, paper(256, 700, 600), "below the minimum comes first");
    }
    {
        // No CustomPaper: even 256 is asked of the configurator, which knows the model's
        // papers.
        FactPackage pkg(Model("<Capability ID='PaperSize' VALUE='TRUE'/>"));
        // Each entry is a number, a length, a width and a name, in the order of the paper block.
        pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" }, { 256, 1000, 1000, L"Custom" } };
        ExLayout dm(&pkg.Config(), std::make_shared<ExScript>());
        Bytes a4 = paper(9, 2970, 2100, L"A4");
        check(dm, paper(9, 1, 2, L"stale name"), FALSE, TRUE, a4, "a known paper is filled in");
        check(dm, paper(256, 1, 2), TRUE, TRUE, paper(256, 1000, 1000, L"Custom"), "256 without CustomPaper");
        // The size is exactly that of A4, yet the block stays: with the default driver type only
        // the number 77 is looked up, and the model has no such paper.
        check(dm, paper(77, 2970, 2100), FALSE, FALSE, paper(77, 2970, 2100), "the own driver matches no size");
    }
    {
        // The plug-ins match a paper by its size to the point.
        const std::wstring longId(40, L'P');
        FactPackage pkg(Model(
            "<Capability ID='PaperSize' VALUE='TRUE'><Items>"
            "<Item ID='Bad' VALUE='5' WIDTH='-5' HEIGHT='-5'/>"
            "<Item ID='Letter' VALUE='1' WIDTH='2550' HEIGHT='3300'/>"
            "<Item ID='Wide' VALUE='20' WIDTH='8124' HEIGHT='8124'/>"
            "<Item ID='" + WideToUtf8(longId) + "' VALUE='9' WIDTH='2480' HEIGHT='3508' METRIC='TRUE'/>"
            "</Items></Capability>"));
        // Selects the search by size. The same kind of block that was refused just above can now
        // be recognised from its length and width.
        pkg.Config().m_nDriverType = 1;
        ExLayout dm(&pkg.Config(), std::make_shared<ExScript>());
        // Only the number and the name are replaced. The length and width remain those of the
        // block, even where the item's own size differs slightly.
        Bytes expected = paper(9, 2969, 2099);
        // 31 characters leave the last place of the 32-character field for the terminating zero.
        PutText(expected, 6, longId.substr(0, 31));
        check(dm, paper(77, 2969, 2099, L"old"), FALSE, TRUE, expected, "A4 by its size, the name cut to 31");
        check(dm, paper(77, 2969, 2101), FALSE, FALSE, paper(77, 2969, 2101), "a point wider is not A4");
        Bytes letter = paper(1, 2794, 2159);
        PutText(letter, 6, L"Letter");
        check(dm, paper(78, 2794, 2159), FALSE, TRUE, letter, "Letter");
        check(dm, paper(79, 1000, 1000), FALSE, FALSE, paper(79, 1000, 1000), "no size matches");
        check(dm, paper(80, 0, 0), FALSE, FALSE, paper(80, 0, 0), "a negative size never matches");
        // The block's own sum is a 16-bit number: 30000 tenths of a millimetre read as 1950
        // points, which an item of 6878 tenths has too.
        Bytes wide = paper(20, 30000, 30000);
        PutText(wide, 6, L"Wide");
        check(dm, paper(81, 30000, 30000), FALSE, TRUE, wide, "a 16-bit sum");
    }
}

// Shows what each step does with the answer of ValidatePaperBlock. A paper that is not recognised
// is replaced by the source's, and a recognised one is filled in from the model's list.
TEST(ValidateExWorker, PaperBlocksOfTheSteps)
{
    FactPackage pkg(Model("<Capability ID='PaperSize' VALUE='TRUE'/><Capability ID='Scaling' VALUE='TRUE'/>"
                          "<Capability ID='CoverPage' VALUE='TRUE'/>"));
    pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" } };
    Objects o(&pkg.Config());
    Bytes known(72, 0);
    PutU16(known, 0, 9);
    PutText(known, 6, L"stale");
    Bytes unknown(72, 0);
    PutU16(unknown, 0, 77);
    // A pattern that resembles neither of the other two papers, so any byte that came from the
    // reference is easy to recognise.
    Bytes theirs(72, 0x11);
    // Scaling and CoverPage carry the paper behind four words of their own, which makes 8 + 72 =
    // 80 bytes.
    auto outer = [](const Bytes& head, const Bytes& paper) {
        Bytes b = head;
        b.insert(b.end(), paper.begin(), paper.end());
        return b;
    };
    o.dm.Serve(ctPaperSize, unknown);
    o.ref.Serve(ctPaperSize, theirs);
    o.dm.Serve(ctScaling, outer(Words({ 1, 100, 0, 0 }), unknown));
    o.ref.Serve(ctScaling, outer(Words({ 1, 100, 0, 0 }), theirs));
    o.dm.Serve(ctCoverPage, outer(Words({ 1, 0, 0, 0 }), known));
    o.ref.Serve(ctCoverPage, outer(Words({ 1, 0, 0, 0 }), theirs));
    o.dm.Repair(&o.ref);
    EXPECT_EQ(theirs, o.dm.Block(ctPaperSize)) << "an unknown paper: the source's block";
    EXPECT_EQ(outer(Words({ 1, 100, 0, 0 }), theirs), o.dm.Block(ctScaling)) << "the source's paper";
    Bytes a4 = known;
    PutU16(a4, 2, 2970);
    PutU16(a4, 4, 2100);
    // Clears bytes 6 to 69, the whole name field, and leaves the last word. The stale name has to
    // go, and the A4 which the configurator supplies must not replace it, unlike in a plain paper
    // block.
    std::fill(a4.begin() + 6, a4.begin() + 70, 0);
    EXPECT_EQ(outer(Words({ 1, 0, 0, 0 }), a4), o.dm.Block(ctCoverPage)) << "the cover keeps no form name";
}

// The device name field holds 32 characters, one of them for the terminator. The repair cuts a
// name that fills the field and clears everything behind a shorter one.
TEST(ValidateExWorker, DeviceNames)
{
    FactPackage pkg(Model(""));
    const struct
    {
        const char* pszWhat;
        std::wstring name;
        std::wstring expected;
    } cases[] = {
        { "31 characters stay", std::wstring(31, L'a'), std::wstring(31, L'a') },
        { "32 are cut to 31", std::wstring(32, L'b'), std::wstring(31, L'b') },
        { "a shorter name is followed by zeros", L"Printer", L"Printer" },
    };
    for (const auto& c : cases) {
        Objects o(&pkg.Config());
        // The field is filled with '#' first, so leftovers behind the terminator would show up in
        // the comparison.
        WCHAR* pszName = o.dm.m_pDevMode->dmDeviceName;
        for (int i = 0; i < 32; ++i)
            pszName[i] = L'#';
        std::memcpy(pszName, c.name.data(), c.name.size() * sizeof(WCHAR));
        // A name of 32 characters gets no terminator: that is the case in which reading on would
        // leave the field.
        if (c.name.size() < 32)
            pszName[c.name.size()] = L'\0';
        // The field may well have been rewritten, but tidying the name does not count towards the
        // result.
        EXPECT_EQ(0u, o.dm.Repair(&o.ref)) << c.pszWhat << ": not a change";
        // Built with an explicit length, so the zeros behind the name take part in the comparison.
        std::wstring field(pszName, 32);
        EXPECT_EQ(c.expected + std::wstring(32 - c.expected.size(), L'\0'), field) << c.pszWhat;
    }
}

// Both features name a file that must exist before the setting can stay. Colour matching looks for
// a table by name in the profiles' folder, the overlay for a full path. If the file is not
// accepted, the source's mode or its whole block takes over.
TEST(ValidateExWorker, ColorTablesAndOverlayFiles)
{
    // The profiles' folder is a folder below dir; a table one level up must not be found.
    TempDir dir;
    const std::wstring folder = dir.File(L"profiles\\");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + L"x.ucs", "table"));
    ASSERT_TRUE(CreateDirectoryW((folder + L"sub").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + L"sub\\x.ucs", "table"));
    ASSERT_TRUE(WriteFileBytes(dir.File(L"up.ucs"), "table"));
    ASSERT_TRUE(WriteFileBytes(dir.File(L"overlay.ovl"), "overlay"));
    // A folder with the extension of a table: a test for mere existence would accept it.
    CreateDirectoryW((folder + L"folder.ucs").c_str(), nullptr);
    // Modes 1 and 4 are items, so both the own mode 4 and the source's 1 are valid. A 1 after the
    // repair therefore comes from the table that was not found.
    FactPackage pkg(Model("<Capability ID='AdjustmentColorMatching' VALUE='TRUE'>" + Items("1,4") +
                          "</Capability><Capability ID='Overlay' VALUE='TRUE'/>"));
    const struct
    {
        const char* pszWhat;
        std::wstring name;
        bool bFolder;
        unsigned nExpected;
    } tables[] = {
        { "a table that exists", L"x", true, 4 },
        { "a missing table", L"y", true, 1 },
        { "a folder is no table", L"folder", true, 1 },
        { "a wildcard is not looked for", L"*", true, 1 },
        { "nor a way up", L"..\\up", true, 1 },
        { "nor a name with a folder", L"sub\\x", true, 1 },
        { "nor with the other separator", L"sub/x", true, 1 },
        { "nor a device", L"x:", true, 1 },
        { "without a folder nothing is found", L"x", false, 1 },
        { "a name of 32 characters, unterminated", std::wstring(32, L'z'), true, 1 },
        { "no name: nothing is looked for", L"", true, 4 },
    };
    for (const auto& c : tables) {
        pkg.Config().m_lumatikFolder = c.bFolder ? folder : L"";
        // The configurator notes the kind each time it is asked for the folder. Emptying the list
        // shows what the current case asked.
        pkg.Config().m_lumatikKinds.clear();
        Objects o(&pkg.Config());
        // Word 0 is the mode, and word 40, the last of the block, is the kind of folder.
        Bytes own = Block(82, { { 0, 4 }, { 40, 1 } });
        PutText(own, 10, c.name);
        if (c.name.size() == 32)
            PutU16(own, 74, L'z');   // the word after the field holds no terminator either
        o.dm.Serve(ctAdjustmentColorMatching, own);
        o.ref.Serve(ctAdjustmentColorMatching, Block(82, { { 0, 1 } }));
        o.dm.Repair(&o.ref);
        EXPECT_EQ(c.nExpected, o.dm.Word(ctAdjustmentColorMatching)) << c.pszWhat;
        // The folder is asked for whenever there is a name, even one that is refused afterwards.
        // Without a name it is not asked at all, and mode 4 stays.
        const std::vector<unsigned short> kinds =
            c.name.empty() ? std::vector<unsigned short>{} : std::vector<unsigned short>{ 1 };
        EXPECT_EQ(kinds, pkg.Config().m_lumatikKinds) << c.pszWhat << ": the folder kind is word 40";
    }
    // A path of 260 characters or more is not looked for.
    pkg.Config().m_lumatikFolder = folder + std::wstring(255 - folder.size(), L'\\');
    {
        Objects o(&pkg.Config());
        Bytes own = Block(82, { { 0, 4 } });
        PutText(own, 10, L"x");
        o.dm.Serve(ctAdjustmentColorMatching, own);
        o.ref.Serve(ctAdjustmentColorMatching, Block(82, { { 0, 1 } }));
        o.dm.Repair(&o.ref);
        EXPECT_EQ(1u, o.dm.Word(ctAdjustmentColorMatching)) << "folder + x.ucs is 260 characters";
    }

    // Mode 1 needs its file: with it the block stays, without it the source's block is taken. Mode
    // 2 is the reverse: an existing file brings in the source's block and a missing one is fine.
    // Mode 0 does not depend on the file.
    const struct
    {
        unsigned nMode;
        bool bExists;
        bool bSource;
    } overlays[] = {
        { 1, true, false }, { 1, false, true }, { 2, true, true }, { 2, false, false }, { 0, false, false },
        { 3, false, true },   // above 2 takes the source's mode first: loading a missing file
    };
    for (const auto& c : overlays) {
        Objects o(&pkg.Config());
        Bytes own = Block(524, { { 0, c.nMode } });
        PutText(own, 4, c.bExists ? dir.File(L"overlay.ovl") : dir.File(L"missing.ovl"));
        // Word 1 marks the source's block, so taking over the whole block can be told from
        // changing the mode alone.
        Bytes theirs = Block(524, { { 0, 0 }, { 1, 0x77 } });
        // The source needs mode 1 here. Own mode 3 first becomes that 1, and only then does the
        // missing file bring in the rest of the block; with a source of mode 0 the file would not
        // matter.
        if (c.nMode == 3) {
            PutU16(theirs, 0, 1);
            PutText(theirs, 4, L"the source's own file");
        }
        o.dm.Serve(ctOverlay, own);
        o.ref.Serve(ctOverlay, theirs);
        o.dm.Repair(&o.ref);
        const std::string what = "mode " + std::to_string(c.nMode) + (c.bExists ? " existing" : " missing");
        if (c.bSource) {
            EXPECT_EQ(theirs, o.dm.Block(ctOverlay)) << what;
        } else {
            EXPECT_EQ(own, o.dm.Block(ctOverlay)) << what;
        }
    }
}

// The start time in a PrintHold block matters in mode 8 alone, where a date or an hour that can't
// exist is replaced by the present time. The last part shows which of two related blocks is
// repaired.
TEST(ValidateExWorker, AJobAtATimeThatDoesNotExist)
{
    FactPackage pkg(Model("<Capability ID='PrintHold' VALUE='TRUE'/>"));
    SYSTEMTIME before;
    GetSystemTime(&before);
    const struct
    {
        const char* pszWhat;
        unsigned nMode;
        // The fields are year, month, day of the week, day, hour, minute, second and milliseconds.
        // The third is 0 in each case and is not matched against the date, so 29 February 2024
        // counts as a time that exists.
        SYSTEMTIME time;
        bool bNow;
    } cases[] = {
        { "month 13 becomes now", 8, { 2024, 13, 0, 1, 10, 0, 0, 0 }, true },
        { "hour 24 becomes now", 8, { 2024, 2, 0, 29, 24, 0, 0, 0 }, true },
        { "a time that exists stays", 8, { 2024, 2, 0, 29, 23, 59, 59, 999 }, false },
        { "another mode keeps any time", 4, { 2024, 13, 0, 1, 10, 0, 0, 0 }, false },
    };
    for (const auto& c : cases) {
        Objects o(&pkg.Config());
        Bytes own(236, 0);
        PutU16(own, 0, c.nMode);
        // The time takes 16 bytes from byte 218, which leaves two more before the end of the block
        // at 236.
        std::memcpy(own.data() + 218, &c.time, sizeof c.time);
        o.dm.Serve(ctPrintHold, own);
        o.ref.Serve(ctPrintHold, Bytes(236, 0));
        o.dm.Repair(&o.ref);
        SYSTEMTIME after;
        std::memcpy(&after, o.dm.Block(ctPrintHold).data() + 218, sizeof after);
        if (c.bNow) {
            EXPECT_TRUE(after.wYear >= before.wYear && after.wMonth >= 1 && after.wMonth <= 12) << c.pszWhat;
            FILETIME file;
            // The conversion fails for fields out of range. This catches an hour of 24 left in
            // place, which the check of year and month above could let through.
            EXPECT_TRUE(SystemTimeToFileTime(&after, &file)) << c.pszWhat;
        } else {
            EXPECT_EQ(0, std::memcmp(&after, &c.time, sizeof after)) << c.pszWhat;
        }
    }
    // With PrintMode enabled, its block is the one repaired.
    FactPackage both(Model("<Capability ID='PrintHold' VALUE='TRUE'/><Capability ID='PrintMode' VALUE='TRUE'/>"));
    Objects o(&both.Config());
    // Both blocks hold 12 with 2 in the source. PrintMode takes the 2, while PrintHold keeps its
    // 12, although WordRules shows that PrintHold alone would not be allowed more than 10.
    o.dm.Serve(ctPrintMode, Block(238, { { 0, 12 } }));
    o.ref.Serve(ctPrintMode, Block(238, { { 0, 2 } }));
    o.dm.Serve(ctPrintHold, Block(236, { { 0, 12 } }));
    o.ref.Serve(ctPrintHold, Block(236, { { 0, 2 } }));
    o.dm.Repair(&o.ref);
    EXPECT_EQ(2u, o.dm.Word(ctPrintMode));
    EXPECT_EQ(12u, o.dm.Word(ctPrintHold));
}

// Stored watermarks are binary values under the printer's key: a count, and one record per number
// starting at 1. With resolving on, the record with the same text replaces the block; with it off,
// the block is only held to the limits.
TEST(ValidateExWorker, StoredWatermarks)
{
    FactPackage pkg(Model("<Capability ID='Watermark' VALUE='TRUE'/>"));
    const std::wstring key = pkg.Package().PrinterKey(pkg.Config().GetShortPrinterName());
    auto setValue = [&](const wchar_t* name, const Bytes& bytes) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_BINARY, bytes.data(),
                        static_cast<DWORD>(bytes.size()));
    };
    Bytes count(4, 0);
    PutU32(count, 0, 2);
    setValue(L"UIWMCount", count);
    Bytes first = Block(594, { { 0, 50 }, { 1, 30 } });
    PutText(first, 12, L"COPY");
    // Size 72, angle -80, and a character set of 0x4444 in word 296, the last of the 297 words.
    Bytes second = Block(594, { { 0, 72 }, { 1, 0xFFB0 }, { 296, 0x4444 } });
    PutText(second, 12, L"DRAFT");
    setValue(L"UIWMData1", first);
    setValue(L"UIWMData2", second);

    // The own watermark has a size of 5000 and an angle of -256, both beyond the limits, so
    // whatever the repair does becomes visible. Returns the repaired block together with the
    // source's, which serves as the expected value when no record matches.
    auto run = [&](const std::wstring& text, BOOL bResolveStored) {
        Objects o(&pkg.Config());
        Bytes own = Block(594, { { 0, 5000 }, { 1, 0xFF00 }, { 296, 0x0102 } });
        PutText(own, 12, text);
        o.dm.Serve(ctWatermark, own);
        Bytes theirs = Block(594, { { 0, 9 }, { 1, 9 } });
        PutText(theirs, 12, L"SOURCE");
        o.ref.Serve(ctWatermark, theirs);
        o.dm.Repair(&o.ref, bResolveStored);
        return std::make_pair(o.dm.Block(ctWatermark), theirs);
    };
    {
        auto result = run(L"DRAFT", TRUE);
        Bytes expected = second;
        // The last word is put back to the object's own: the stored 0x4444 must not come through.
        PutU16(expected, 592, 0x0102);
        EXPECT_EQ(expected, result.first) << "the stored record, the character set kept";
    }
    EXPECT_EQ(run(L"NONE", TRUE).second, run(L"NONE", TRUE).first) << "no stored one: the source's";
    {
        auto result = run(L"DRAFT", FALSE);
        // 5000 is above 999 and -256 is below -90, so both words take the source's 9. The text
        // stays the object's own, which shows that the block was not replaced as a whole.
        EXPECT_EQ(9u, GetU16(result.first, 0)) << "not resolved: the limits, the source's within them";
        EXPECT_EQ(9u, GetU16(result.first, 2));
        EXPECT_EQ(Utf16(L"DRAFT"), std::string(result.first.begin() + 12, result.first.begin() + 22));
    }
    {
        auto result = run(L"", TRUE);
        // Even a size of 5000 stays when there is no text to look up.
        EXPECT_EQ(5000u, GetU16(result.first, 0)) << "no text: nothing changes";
    }
    {
        // A stored text is cut to 256 characters on reading; a text of ours that fills its
        // field (257 characters, no terminator) matches none.
        Bytes full = Block(594, { { 0, 61 } });
        // Fills bytes 12 to 525, the whole text field, without a terminator.
        for (size_t i = 0; i < 257; ++i)
            PutU16(full, 12 + 2 * i, L'T');
        setValue(L"UIWMData1", full);
        auto result = run(std::wstring(256, L'T'), TRUE);
        Bytes expected = full;
        // Byte 524 holds the 257th character. It is zeroed here because the record is expected as
        // it was read, with the text cut to 256, and not as it was stored.
        PutU16(expected, 12 + 2 * 256, 0);
        PutU16(expected, 592, 0x0102);
        EXPECT_EQ(expected, result.first) << "256 characters match";
        Bytes own(594, 0);
        for (size_t i = 0; i < 257; ++i)
            PutU16(own, 12 + 2 * i, L'T');
        Objects o(&pkg.Config());
        o.dm.Serve(ctWatermark, own);
        o.ref.Serve(ctWatermark, Bytes(594, 0x33));
        o.dm.Repair(&o.ref, TRUE);
        // The source's block of 0x33 bytes arrives complete, as it does for any text without a
        // stored record.
        EXPECT_EQ(Bytes(594, 0x33), o.dm.Block(ctWatermark)) << "257 characters match no stored text";
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"UIWMCount");
}

// The worker makes one driver-defaults object per call and has to release it however the call
// ends: normally, stopped early for lack of it, or by an exception.
TEST(ValidateExWorker, TheDefaultsObjectOnEveryPath)
{
    FactPackage pkg(Model("<Capability ID='ColorMode' VALUE='TRUE'/>"));
    {
        Objects o(&pkg.Config());
        o.dm.Repair(&o.ref);
        // The clone is made even though there is nothing to repair.
        EXPECT_EQ(1, o.script->nMade);
        EXPECT_EQ(2, o.script->nAlive);
    }
    {
        // Without the defaults object the call ends with what the option slots changed.
        Objects o(&pkg.Config());
        // The failing call still reports CMS01, which was repaired before the defaults were
        // needed. ColorMode comes later and keeps its bad 5, and Validate is not reached.
        o.script->bFailDefaults = true;
        o.dm.Serve(ctCMS01, Word(3));
        o.ref.Serve(ctCMS01, Word(1));
        o.dm.Serve(ctColorMode, Words({ 5, 5 }));
        o.ref.Serve(ctColorMode, Words({ 0, 0 }));
        LogCapture capture;
        EXPECT_EQ(1u, o.dm.Repair(&o.ref));
        EXPECT_EQ(1u, o.dm.Word(ctCMS01));
        EXPECT_EQ(5u, o.dm.Word(ctColorMode)) << "no later step ran";
        EXPECT_EQ(0, o.script->nValidates);
        const std::vector<std::wstring> expected = {
            Line(L"CDevMode::ValidateCapFeature", &o.dm, L"CMS01"),
            Format(L"CDevMode::ValidateEx(0x%x) - no driver defaults: validation stopped",
                   TraceAddress(o.dm.m_pDevMode)),
        };
        EXPECT_EQ(expected, Repairs(capture));
    }
    {
        // Memory running out inside a step leaves through the caller; the defaults object
        // is released on the way.
        Objects o(&pkg.Config());
        // ColorMode is repaired after the defaults object has been made, so the exception passes
        // through the worker while it still owns that object.
        o.script->nThrowOnSet = ctColorMode;
        o.dm.Serve(ctColorMode, Words({ 5, 5 }));
        o.ref.Serve(ctColorMode, Words({ 0, 0 }));
        EXPECT_THROW(o.dm.Repair(&o.ref), std::bad_alloc);
        EXPECT_EQ(1, o.script->nMade);
        // Again dm and ref alone: unwinding has released the clone.
        EXPECT_EQ(2, o.script->nAlive);
    }
}

// Uses real layouts instead of ExLayout, so the driver defaults are made by the driver's own code
// and fail for want of memory. A stopped validation must not leave a valid checksum, or the record
// would later pass for one that was validated to the end.
TEST(ValidateExWorker, FailingAllocationOnTheOwnDriver)
{
    FactPackage pkg(Model("<Capability ID='ColorMode' VALUE='TRUE'/>"));
    OwnedDevMode dm = NewLayout(ltUni, &pkg.Config());
    OwnedDevMode ref = NewLayout(ltUni, &pkg.Config());
    auto* p = static_cast<CDevMode*>(dm.get());
    LogCapture capture;
    {
        // The inner block ends the failure before the checks, which need memory themselves for
        // their strings and lists.
        FailingAllocation noBuffers(true);
        p->ValidateEx(ref.get(), FALSE);
    }
    EXPECT_EQ(0u, p->CheckCRC()) << "nothing stamped";
    const std::vector<std::wstring> lines = Repairs(capture);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     Format(L"CDevMode::ValidateEx(0x%x) - no driver defaults: validation stopped",
                                            TraceAddress(p->m_pDevMode))));
    // With memory the same call goes to the end and stamps.
    p->ValidateEx(ref.get(), FALSE);
    EXPECT_EQ(1u, p->CheckCRC());
}

// The gate

namespace {

// The facts of the mask, each with the setting that raises its bit.
struct Fact
{
    const char* pszName;
    unsigned nBit;
    // A plain function pointer is enough, as the lambdas in the table capture nothing and work on
    // the configurator they are given.
    void (*pfnRaise)(FactConfigurator&);
};

// Two of the facts raise their bit when a setting is false: the print processor and .NET 3.5. The
// others do so when it is true. A test that clears the mask has to set the two groups to opposite
// values.
const Fact kFacts[] = {
    { "network", 0x008, [](FactConfigurator& c) { c.m_bNetwork = true; } },
    { "file port", 0x010, [](FactConfigurator& c) { c.m_bFilePort = true; } },
    { "no print processor", 0x020, [](FactConfigurator& c) { c.m_bPrintProcessor = false; } },
    { "direct printing", 0x040, [](FactConfigurator& c) { c.m_bDirect = true; } },
    { "raw only", 0x080, [](FactConfigurator& c) { c.m_bRawOnly = true; } },
    { "no .NET 3.5", 0x100, [](FactConfigurator& c) { c.m_bDotNet35 = false; } },
};

} // namespace

// ValidateExEco answers 1 when a full validation is needed. The stamp is checked first; with a
// good stamp the facts are gathered into a mask, and a mask that is not 0 and differs from the
// last one asks for validation. The last mask is kept in m_nLastMask.
TEST(ValidateExGate, ChecksumFirstCallAndEachFact)
{
    FactPackage pkg(Model("<Capability ID='EcoOptions' VALUE='TRUE'/>"));
    FactConfigurator& config = pkg.Config();
    ExLayout dm(&config, std::make_shared<ExScript>());
    // With an eco block of zeros and overlay mode 0 the object's own bits are down, so the first
    // masks show the configurator's facts alone.
    dm.Serve(ctEcoPrinting, Bytes(64, 0));
    dm.Serve(ctOverlay, Bytes(524, 0));

    // A record that is not stamped is validated; the mask is not computed.
    EXPECT_EQ(1u, dm.ValidateExEco());
    // Still at its starting value, so the unstamped record was recognised before any fact was
    // looked at.
    EXPECT_EQ(-1, dm.m_nLastMask);
    // The first call with a stamp: the mask 0 differs from -1 but asks for nothing.
    dm.Stamp();
    EXPECT_EQ(0u, dm.ValidateExEco());
    EXPECT_EQ(0, dm.m_nLastMask);
    EXPECT_EQ(0u, dm.ValidateExEco());

    for (const Fact& fact : kFacts) {
        // One fact at a time, so the mask must equal this single bit.
        fact.pfnRaise(config);
        EXPECT_EQ(1u, dm.ValidateExEco()) << fact.pszName;
        EXPECT_EQ(static_cast<int>(fact.nBit), dm.m_nLastMask) << fact.pszName;
        EXPECT_EQ(0u, dm.ValidateExEco()) << fact.pszName << ": the same mask again";
        // Back to 0: the mask changed, but a mask of 0 asks for nothing.
        config.m_bNetwork = config.m_bFilePort = config.m_bDirect = config.m_bRawOnly = false;
        // The two facts that are raised by false are set back to true; without this the bit would
        // remain for the next round.
        config.m_bPrintProcessor = config.m_bDotNet35 = true;
        EXPECT_EQ(0u, dm.ValidateExEco()) << fact.pszName;
        EXPECT_EQ(0, dm.m_nLastMask) << fact.pszName;
    }

    // The object's own bits: an overlay in use, the eco state against the device's.
    dm.Serve(ctOverlay, Block(524, { { 0, 2 } }));
    // Serving a block changes the test's table and not the stamped record. The stamp still holds,
    // and the answer comes from bit 0x004.
    EXPECT_EQ(1u, dm.ValidateExEco());
    EXPECT_EQ(0x004, dm.m_nLastMask);
    dm.Serve(ctOverlay, Bytes(524, 0));
    // Byte 2 of the device's record is set to 1 while the same word of the object's eco block is
    // 0.
    PutU16(config.m_ecoRecord, 2, 1);
    EXPECT_EQ(1u, dm.ValidateExEco());
    EXPECT_EQ(0x001, dm.m_nLastMask) << "the device status differs";
    dm.Serve(ctEcoPrinting, Block(64, { { 1, 1 } }));
    // The mask falls from 1 to 0. That is a difference as well, but it asks for nothing.
    EXPECT_EQ(0u, dm.ValidateExEco());
    EXPECT_EQ(0, dm.m_nLastMask) << "both on, the same settings";
    PutU16(config.m_ecoRecord, 44, 1);
    EXPECT_EQ(1u, dm.ValidateExEco());
    EXPECT_EQ(0x001, dm.m_nLastMask) << "both on, another setting at byte 44";
    // Byte 44 is put back first, so that only byte 46 differs in the next call.
    PutU16(config.m_ecoRecord, 44, 0);
    PutU16(config.m_ecoRecord, 46, 7);
    EXPECT_EQ(0u, dm.ValidateExEco());
    EXPECT_EQ(0, dm.m_nLastMask) << "the password bytes are not compared";
    dm.m_states[ctEcoPrinting] = 3;
    EXPECT_EQ(1u, dm.ValidateExEco());
    EXPECT_EQ(0x002, dm.m_nLastMask) << "eco printing not usable while EcoOptions is enabled";

    // A stamp that no longer matches opens the gate whatever the mask.
    dm.m_pPrivate[8] ^= 1;
    // The facts are those of the previous call, so the mask alone would have given 0 this time.
    // The changed byte of the private part breaks the checksum and the gate opens.
    EXPECT_EQ(1u, dm.ValidateExEco());
    EXPECT_EQ(0x002, dm.m_nLastMask);
}

// With the mask at 0 the answer is left to the secure-release state of the print modes, which is
// compared with what the last call saw. The model needs both capabilities: AutoConfiguration with
// its SecureReleaseMode item, and PrintMode with the modes 0 and 10.
TEST(ValidateExGate, AMaskOf0LeavesItToTheSecureRelease)
{
    FactPackage pkg(Model("<Capability ID='AutoConfiguration' VALUE='TRUE'><Items>"
                          "<Item ID='SecureReleaseMode' VALUE='1'/></Items></Capability>"
                          "<Capability ID='PrintMode' VALUE='TRUE'>" +
                          Items("0,10") + "</Capability>"));
    FactConfigurator& config = pkg.Config();
    ExLayout dm(&config, std::make_shared<ExScript>());
    dm.Stamp();
    // Set to 0 by hand, so the first call finds the mask unchanged and its 1 can't come from
    // there.
    dm.m_nLastMask = 0;
    EXPECT_EQ(1u, dm.ValidateExEco()) << "the first secure-release answer is a change";
    EXPECT_EQ(0u, dm.ValidateExEco());
    // Mode 10 is one of the two items of PrintMode. Its new state is reported once, and the call
    // after that finds it already known.
    config.m_secureStates[10] = 2;
    EXPECT_EQ(1u, dm.ValidateExEco()) << "another state of a mode";
    EXPECT_EQ(0, dm.m_nLastMask);
    EXPECT_EQ(0u, dm.ValidateExEco());
}
