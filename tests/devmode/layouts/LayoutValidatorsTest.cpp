// The validators of sources, finishing, output bin, job storage, orientation, sorting,
// quality and adjustment levels on the records of the three driver layouts: each rule run
// as a pass runs it, locked and not; validation of the sample package's records; objects
// of one configurator validated from four threads.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "ValidatorRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// Runs single validators on records of the three driver layouts and checks the repaired words and
// the lists of ids, then has the full Validate work on the sample package's records and in
// threads. A LayoutRun holds an object, its previous state, a touch copy and the defaults, wired
// to one manager. PutWords prepares the object and its previous state; Run then copies the object
// into the touch record and calls the validator. Paper type 5 is the usual cause of a conflict,
// because the model rules out values of several features with it.
const unsigned kTypes[] = { ltUni, ltPs, ltPcl };

// Value 1 of the finishing features and of the bin is ruled out by paper type 5, as is
// source 2; print-hold mode 4 needs the disk; quality 6 is no booklet quality; the
// model turns landscape pages by 180 degrees.
std::string LayoutModel(const std::string& staplerLock)
{
    // Shared by stapler, hole punch, offset and output bin. Paper type 5 bars value 1, while 2 and
    // 0 stay free and give a validator somewhere to go.
    const std::string kRuledOut = "<Items><Item VALUE='1'>" + Rule("PaperType", { "5" }) + "</Item><Item VALUE='2'/>"
                                  "<Item VALUE='0'/></Items>";
    // The lock text is pasted straight behind an attribute of the Stapler element, so it has to
    // begin with a space unless it is empty.
    return "<Capability ID='PaperType' VALUE='TRUE'>" + Items("0,5") + "</Capability>"
           "<Capability ID='PaperSize' VALUE='TRUE'>" + Items("9") + "</Capability>"
           "<Capability ID='Stapler' VALUE='TRUE'" + staplerLock + ">" + kRuledOut + "</Capability>"
           "<Capability ID='HolePunching' VALUE='TRUE'>" + kRuledOut + "</Capability>"
           "<Capability ID='Offset' VALUE='TRUE'>" + kRuledOut + "</Capability>"
           "<Capability ID='OutputBin' VALUE='TRUE'>" + kRuledOut + "</Capability>"
           "<Capability ID='PrintHold' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='4'>" +
           Rule("OptionalHDD", { "0" }) + "</Item></Items></Capability>"
           "<Capability ID='Orientation' VALUE='TRUE' LSROTATE='TRUE'>" + Items("0,180") + "</Capability>"
           "<Capability ID='Quality' VALUE='TRUE'><Items><Item VALUE='3'/><Item VALUE='6'>" +
           Rule("LayoutOptions", { "3" }) + "</Item></Items></Capability>"
           "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='7'/><Item ID='TRAY1' VALUE='1'/>"
           "<Item VALUE='2'>" + Rule("PaperType", { "5" }) + "</Item></Items></Capability>"
           "<Capability ID='TransparencySeparator' VALUE='TRUE' PAPERSOURCE='TRUE'/>"
           "<Capability ID='FirstPage' VALUE='TRUE'/>"
           "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
           "<Capability ID='DefaultDEVMODE'><Items><Item ID='PaperSize' VALUE='9'/></Items></Capability>";
}

// One validator run on a layout's record, its previous state a second record, as a pass
// runs it: with the defaults' clone, a touch copy and all four outputs.
class LayoutRun
{
public:
    LayoutRun(FactConfigurator& config, unsigned nType)
    {
        config.m_nDriverType = nType;
        m_object = NewLayout(nType, &config);
        m_previous = NewLayout(nType, &config);
        m_touch = NewLayout(nType, &config);
        // Cloned before a test writes its own words, so the defaults hold the values of a fresh
        // record.
        m_defaults.reset(m_object->Clone(nullptr));
        WireManager(m_mgr, static_cast<CDevMode*>(m_object.get()), m_previous.get(), m_defaults.get(), m_touch.get(),
                    m_outputs, &config);
    }

    void Run(const std::function<void(CDevMode*, CDmValidationMgr*)>& validator)
    {
        // Copied at the start of the run, so that the test's setup is in both records and a later
        // difference comes from the validator's repairs or marks.
        m_touch->CopyFrom(m_object.get());
        validator(m_mgr.m_pObject, &m_mgr);
    }

    OwnedDevMode m_object, m_previous, m_touch, m_defaults;
    ValidatorOutputs m_outputs;
    // Declared last and so destroyed first, before the records and outputs it was wired to.
    CDmValidationMgr m_mgr;
};

struct BlockWords
{
    int id;
    std::vector<unsigned> object;
    std::vector<unsigned> previous;   // empty: the same as the object's
};

struct Expected
{
    int id;
    // A byte offset within the block, not a word index: 10 in the adjustment levels is the sixth
    // word.
    unsigned nOffset;
    unsigned nValue;
};

unsigned PutWords(IDevMode* p, int id, const std::vector<unsigned>& words)
{
    unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
    // A feature that the layout does not hold has size 0 and ends here too, so 0 tells the caller
    // that nothing was written.
    if (cb < words.size() * 2)
        return 0;
    // The block is read, patched and written back as a whole, so words that are not given keep
    // their values. Putting { 1 } into a four-byte block replaces bytes 0 and 1 and leaves 2 and
    // 3.
    Bytes b(cb, 0);
    p->GetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
    for (size_t i = 0; i < words.size(); ++i)
        PutU16(b, 2 * i, words[i]);
    return p->SetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
}

} // namespace

TEST(LayoutValidators, EachRuleOnTheRecords)
{
    const struct
    {
        const char* what;
        std::function<void(CDevMode*, CDmValidationMgr*)> validator;
        std::vector<BlockWords> setup;
        // For the monochrome levels, the word at offset 2 is expected to stay at the object's 50,
        // while those at 4 and 10 go back to 10 and 40, the values of the previous state.
        std::vector<Expected> expected;
        // Compared with the resets list as well, since in these cases the features that changed
        // are the ones that were reset: 96 alone, for example, when the stapler goes from 1 back
        // to 2.
        std::vector<unsigned> changed;
    } kCases[] = {
        { "the stapler goes back", &CDevMode::ValidateStapler,
          { { ctPaperType, { 5 }, {} }, { ctStapler, { 1, 0 }, { 2, 0 } } }, { { ctStapler, 0, 2 } }, { 96 } },
        { "the hole punch goes back", &CDevMode::ValidateHolePunching,
          { { ctPaperType, { 5 }, {} }, { ctHolePunching, { 1, 0 }, { 2, 0 } } }, { { ctHolePunching, 0, 2 } },
          { 123 } },
        { "the offset goes back", &CDevMode::ValidateOffset,
          { { ctPaperType, { 5 }, {} }, { ctOffset, { 1 }, { 2 } } }, { { ctOffset, 0, 2 } }, { 31 } },
        { "another bin", &CDevMode::ValidateOutputBin,
          { { ctPaperType, { 5 }, {} }, { ctOutputBin, { 1 }, { 0 } } }, { { ctOutputBin, 0, 0 } }, { 51 } },
        { "print hold without the disk", &CDevMode::ValidateJobStorage,
          { { ctOptionalHDD, { 0 }, {} }, { ctPrintHold, { 4, 1 }, { 0, 0 } } },
          { { ctPrintHold, 0, 0 }, { ctPrintHold, 2, 0 } }, { 47 } },
        { "portrait at 180", &CDevMode::ValidateOrientation, { { ctOrientation, { 1, 180 }, { 1, 0 } } },
          { { ctOrientation, 0, 1 }, { ctOrientation, 2, 0 } }, { 34 } },
        { "no booklet quality", [](CDevMode* p, CDmValidationMgr* pMgr) { p->ValidateQuality(pMgr, ctQuality); },
          { { ctLayoutOptions, { 3 }, {} }, { ctQuality, { 6, 0 }, { 6, 0 } } }, { { ctQuality, 0, 3 } },
          { 49 } },
        { "monochrome levels", &CDevMode::ValidateAdjustmentLevels,
          { { ctColorMode, { 0, 0 }, {} },
            { ctAdjustmentLevels, { 50, 50, 50, 50, 50, 50, 0 }, { 50, 50, 10, 20, 30, 40, 0 } } },
          { { ctAdjustmentLevels, 2, 50 }, { ctAdjustmentLevels, 4, 10 }, { ctAdjustmentLevels, 10, 40 } }, { 5 } },
        { "separators from a tray", &CDevMode::ValidateTransparencySeparator,
          { { ctTransparencySeparator, { 1, 7 }, {} } },
          { { ctTransparencySeparator, 0, 1 }, { ctTransparencySeparator, 2, 1 } }, { 99 } },
        { "another page source", &CDevMode::ValidatePageSettings,
          { { ctPaperType, { 5 }, {} }, { ctFirstPage, { 2, 0 }, { 1, 0 } } }, { { ctFirstPage, 0, 1 } }, { 23 } },
        { "the paper source against the paper type", &CDevMode::ValidatePaperSource,
          { { ctPaperType, { 5 }, {} }, { ctPaperSource, { 2 }, { 1 } } }, { { ctPaperSource, 0, 1 } }, { 39 } },
    };
    FactPackage pkg(Model(LayoutModel("")));
    pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" } };
    for (unsigned nType : kTypes) {
        int nRun = 0;
        for (const auto& c : kCases) {
            const std::string what = std::string(LayoutName(nType)) + ": " + c.what;
            LayoutRun run(pkg.Config(), nType);
            bool bHeld = true;
            for (const BlockWords& w : c.setup) {
                // An empty previous list stands for the object's own words, so the feature looks
                // unchanged since the previous state. Paper type 5 is in both records this way,
                // which leaves the stapler's 1 as the new value, and it returns to 2. After one
                // failed write the remaining ones are not tried, because the run is dropped.
                bHeld = bHeld && PutWords(run.m_object.get(), w.id, w.object) != 0 &&
                        PutWords(run.m_previous.get(), w.id, w.previous.empty() ? w.object : w.previous) != 0;
            }
            if (!bHeld)
                continue;   // the layout does not hold the feature
            ++nRun;
            run.Run(c.validator);
            for (const Expected& e : c.expected)
                EXPECT_EQ(e.nValue, WordOf(run.m_object.get(), e.id, e.nOffset)) << what << " " << e.id << "@" << e.nOffset;
            EXPECT_EQ(c.changed, ValuesOf(run.m_outputs.changed)) << what;
            EXPECT_EQ(c.changed, ValuesOf(run.m_outputs.resets)) << what;
        }
        // Without this count a skipped case would go unnoticed. The number is the length of kCases
        // and has to follow when a case is added.
        EXPECT_EQ(11, nRun) << LayoutName(nType) << ": every layout holds every feature of the cases";
    }
}

TEST(LayoutValidators, ALockedStaplerKeepsItsValue)
{
    FactPackage pkg(Model(LayoutModel(" LOCK='TRUE'")));
    for (unsigned nType : kTypes) {
        LayoutRun run(pkg.Config(), nType);
        ASSERT_NE(0u, PutWords(run.m_object.get(), ctStapler, { 1, 0 })) << LayoutName(nType);
        PutWords(run.m_previous.get(), ctStapler, { 1, 0 });
        // Here the paper type is what changed, from 0 to 5, while the stapler holds 1 in both
        // records. As the stapler is locked, the conflict is solved by taking the paper type back
        // to 0.
        PutWords(run.m_object.get(), ctPaperType, { 5 });
        PutWords(run.m_previous.get(), ctPaperType, { 0 });
        run.Run(&CDevMode::ValidateStapler);
        EXPECT_EQ(1u, WordOf(run.m_object.get(), ctStapler)) << LayoutName(nType);
        EXPECT_EQ(0u, WordOf(run.m_object.get(), ctPaperType)) << LayoutName(nType);
        // The paper type, 40, is the one change. The stapler, 96, took part in the conflict, so it
        // is listed as touched although its value is kept.
        EXPECT_EQ((std::vector<unsigned>{ 40 }), ValuesOf(run.m_outputs.changed)) << LayoutName(nType);
        EXPECT_EQ((std::vector<unsigned>{ 40, 96 }), ValuesOf(run.m_outputs.touched)) << LayoutName(nType);
        EXPECT_NE(WordOf(run.m_object.get(), ctStapler), WordOf(run.m_touch.get(), ctStapler))
            << LayoutName(nType) << ": marked in the touch record";
    }
}

TEST(LayoutValidators, TheSamplePackagesRecordsValidate)
{
    TempDir dir;
    std::wstring base = CopySamplePackage(dir);
    ASSERT_FALSE(base.empty());
    std::wstring printer = UniqueName(L"ZepSampleValidators ");
    SampleUserKeys keys(printer);
    CConfigurator config(base.c_str());
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    // Held until the Release at the end of the test, which comes after the loop's objects are
    // gone.
    ASSERT_TRUE(config.AddRef());
    ASSERT_TRUE(config.IsInitialized());
    const struct
    {
        const char* what;
        void (*prepare)(IDevMode*);
        unsigned anStatus[3];   // own driver, PostScript, PCL
        bool bDuplexBack;
    } kCases[] = {
        // The sample's default eco preview is not to be had without a printer: the own
        // driver's and the PostScript records give it up; the PCL record has none.
        { "scratch", nullptr, { 5023, 5023, 0 }, false },
        { "Duplex 2, locked", [](IDevMode* p) { SetWords(p, ctDuplex, { 2, 0 }); }, { 5023, 5023, 5023 }, true },
        { "every block 0xFF",
          [](IDevMode* p) {
              // Fills the blocks with bytes of 0xFF, so that their words read 65535. Size 0 means
              // that the layout lacks the feature, blocks above 65536 bytes are left alone, and
              // the result of SetFeatureData is ignored because a refusal is no failure here.
              for (int id = 1; id <= 215; ++id) {
                  unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
                  if (cb != 0 && cb <= 0x10000) {
                      Bytes b(cb, 0xFF);
                      p->SetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
                  }
              }
          },
          { 5023, 5023, 5023 }, false },
    };
    // The class number is also the index into anStatus and the argument of LayoutName, so the
    // three orders must agree.
    for (int nClass = 0; nClass < 3; ++nClass) {
        for (const auto& c : kCases) {
            const std::string what = std::string(LayoutName(nClass)) + ": " + c.what;
            OwnedDevMode reference(nClass == 1   ? static_cast<IDevMode*>(new CDevModePs(&config, nullptr, 0))
                                   : nClass == 2 ? static_cast<IDevMode*>(new CDevModePcl(&config, nullptr, 0))
                                                 : static_cast<IDevMode*>(new CDevModeUni(&config, nullptr, 0)));
            OwnedDevMode object(reference->Clone(reference.get()));
            OwnedDevMode touch(reference->Clone(reference.get()));
            if (c.prepare != nullptr)
                c.prepare(object.get());
            object->SetReference(reference.get());
            CValueList changed, resets, touched, notices;
            object->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr);
            EXPECT_EQ(c.anStatus[nClass], object->GetStatus()) << what << ": within the pass limit";
            EXPECT_EQ(1u, object->CheckCRC()) << what;
            if (c.bDuplexBack) {
                EXPECT_EQ(WordOf(reference.get(), ctDuplex), WordOf(object.get(), ctDuplex)) << what;
            }
            // A validated record holds nothing more to repair.
            changed.RemoveAll();
            // The touch record and the other three lists go in again with whatever the first run
            // left in them, so the emptied list of changes is the one that can be checked.
            EXPECT_EQ(0u, object->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr)) << what;
            EXPECT_EQ(0u, object->GetStatus()) << what;
            EXPECT_EQ(0, changed.GetSize()) << what;
        }
    }
    config.Release();
}

TEST(LayoutValidators, ObjectsOfOneConfiguratorFromFourThreads)
{
    // Each thread validates its own object against its own reference: a portrait page
    // turned by 180 degrees and separator sheets from the automatic source, which only
    // the validators repair.
    FactPackage pkg(Model(LayoutModel("")));
    pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" } };
    std::vector<OwnedDevMode> objects, references;
    for (int i = 0; i < 4; ++i) {
        pkg.Config().m_nDriverType = kTypes[i % 3];
        objects.push_back(NewLayout(kTypes[i % 3], &pkg.Config()));
        references.push_back(NewLayout(kTypes[i % 3], &pkg.Config()));
        PutWords(references.back().get(), ctOrientation, { 1, 0 });
        objects.back()->SetReference(references.back().get());
    }
    pkg.Config().m_nDriverType = 0;
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value, since the loop moves on while the thread runs. Objects
        // and failure counters are captured by reference and outlive the joins.
        threads.emplace_back([&, t] {
            IDevMode* p = objects[t].get();
            CValueList changed;
            for (int i = 0; i < 40; ++i) {
                // Both faults are renewed because the round before repaired them: the rotation of
                // 180 has to become 0, and the separator source 7, the automatic one, has to
                // become tray 1.
                PutWords(p, ctOrientation, { 1, 180 });
                PutWords(p, ctTransparencySeparator, { 1, 7 });
                changed.RemoveAll();
                // Offset 2 is the second word of either block. Mismatches are counted in the
                // thread's own element, which needs no lock, and compared after the joins.
                if (p->Validate(&changed, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != 1 ||
                    p->GetStatus() != 5023 || p->CheckCRC() != 1 || WordOf(p, ctOrientation, 2) != 0 ||
                    WordOf(p, ctTransparencySeparator, 2) != 1 || changed.GetSize() != 2)
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}
