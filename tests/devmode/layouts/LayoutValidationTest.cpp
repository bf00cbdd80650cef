// Validation on the DEVMODE objects of the three driver types, which read and write their
// own records: repairs from the reference, the stamp, trial settings, the blocks the
// engine resets, and objects of one configurator validated from several threads.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Builds DEVMODE objects of the three driver types over one small capability model, damages their
// records in known ways and checks what Validate reports and writes. The usual path is an object
// from New, a reference given with SetReference, the damage of NeedsRepair, then Validate and a
// look at the result, the status, the stamp and the id lists. Other tests cover trial settings,
// writing blocks back and forth, failed allocation and four objects in parallel. The objects of a
// test share the fixture's configurator, whose driver type has to be set before an object is
// built.
const unsigned kTypes[] = { ltUni, ltPs, ltPcl };

// Duplex is ruled out by paper type 3; Collate is locked.
const char kModel[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'><Constraints ID='PaperType'><Constraint VALUE='3'/></Constraints>"
    "<Items><Item VALUE='0'/><Item VALUE='1'/><Item VALUE='2'/></Items></Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='3'/></Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/></Items></Capability>"
    "<Capability ID='Collate' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='DefaultDEVMODE'><Items><Item ID='PaperSize' VALUE='9'/><Item ID='Duplex' VALUE='0'/>"
    "</Items></Capability>";

// A null buffer asks for the size alone. Size 0 means that the layout does not hold the feature,
// and the caller gets an empty block.
Bytes BlockOf(IDevMode* p, int id)
{
    unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
    Bytes b(cb, 0);
    if (cb != 0)
        p->GetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
    return b;
}

// A record that needs the duplex put back: the unit installed, paper type 3, duplex on
// the long edge; and the locked Collate off.
void NeedsRepair(IDevMode* p)
{
    // Two independent faults. A successful Validate removes both, so they have to be written again
    // before another repair can be expected.
    SetWords(p, ctDuplexUnit, { 1 });
    SetWords(p, ctPaperType, { 3 });
    SetWords(p, ctDuplex, { 1 });
    SetWords(p, ctCollate, { 0 });
}

class LayoutValidation : public ::testing::Test
{
protected:
    LayoutValidation() : m_pkg(Model(kModel)) { m_pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" } }; }

    OwnedDevMode New(unsigned nType)
    {
        // Set before the object is built, so that layout and configurator agree during
        // construction. A later call for another type changes it for the objects already built as
        // well.
        m_pkg.Config().m_nDriverType = nType;
        return NewLayout(nType, &m_pkg.Config());
    }

    FactPackage m_pkg;
};

} // namespace

TEST_F(LayoutValidation, RepairsFromTheReferenceAndStamps)
{
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        OwnedDevMode dm = New(nType);
        OwnedDevMode reference = New(nType);
        OwnedDevMode touch = New(nType);
        IDevMode* p = dm.get();
        EXPECT_EQ(0u, p->CheckCRC()) << pszType << ": a scratch record is not stamped";
        // Nothing is damaged yet, so result and status are 0, but the record comes out stamped all
        // the same. The output arguments may all be null.
        EXPECT_EQ(0u, p->Validate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr)) << pszType;
        EXPECT_EQ(0u, p->GetStatus()) << pszType;
        EXPECT_EQ(1u, p->CheckCRC()) << pszType;

        SetWords(reference.get(), ctDuplex, { 2, 0 });
        SetWords(reference.get(), ctCollate, { 1 });
        p->SetReference(reference.get());
        NeedsRepair(p);
        const Bytes referenceRecord = RecordOf(reference.get());
        EXPECT_EQ(0u, p->CheckCRC()) << pszType;
        CSimpleArrayEx<unsigned int> changed, resets, touched, notices;
        EXPECT_EQ(1u, p->Validate(&changed, &resets, &touched, &notices, touch.get(), 0, nullptr)) << pszType;
        EXPECT_EQ(5023u, p->GetStatus()) << pszType;
        EXPECT_EQ(1u, p->CheckCRC()) << pszType;
        EXPECT_EQ(2u, WordOf(p, ctDuplex)) << pszType << ": the reference's duplex";
        EXPECT_EQ(1u, WordOf(p, ctCollate)) << pszType << ": a locked feature takes the reference's value";
        EXPECT_EQ(3u, WordOf(p, ctPaperType)) << pszType;
        // The lists hold capability ids: 12 is the duplex, 15 Collate. The paper type, 40, keeps
        // its value 3, so it counts as touched below but not as changed.
        EXPECT_EQ((std::vector<unsigned>{ 12, 15 }), ValuesOf(changed)) << pszType;
        EXPECT_EQ((std::vector<unsigned>{ 12, 15 }), ValuesOf(resets)) << pszType;
        EXPECT_EQ((std::vector<unsigned>{ 12, 15, 40 }), ValuesOf(touched)) << pszType << ": the paper type caused it";
        EXPECT_EQ(referenceRecord, RecordOf(reference.get())) << pszType;
        // The touch object: the record before the repair with the marks, found where it
        // differs from the object.
        EXPECT_EQ(3u + 1u + 256u, WordOf(touch.get(), ctPaperType)) << pszType << ": both bytes + 1";
        // The mark adds 1 to either byte, so paper type 0x0003 reads 0x0104, which is 260. For
        // duplex and Collate it is enough that the touch word differs from the repaired one.
        EXPECT_NE(WordOf(p, ctDuplex), WordOf(touch.get(), ctDuplex)) << pszType;
        EXPECT_NE(WordOf(p, ctCollate), WordOf(touch.get(), ctCollate)) << pszType;
        EXPECT_EQ(WordOf(p, ctColorMode), WordOf(touch.get(), ctColorMode)) << pszType << ": untouched";
    }
}

TEST_F(LayoutValidation, TrialSettingsAnswerWhatValidationDid)
{
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        OwnedDevMode dm = New(nType);
        IDevMode* p = dm.get();
        SetWords(p, ctDuplexUnit, { 1 });
        SetWords(p, ctDuplex, { 1 });
        const Bytes before = RecordOf(p);
        // The answers are 1 when the value fits as it is, 2 when it stays but another feature has
        // to change, and 3 when the tried value itself is taken back. With duplex 1 in the record,
        // paper type 3 gives 2 and paper type 0 gives 1.
        EXPECT_EQ(1u, p->TestFeatureValue(ctDuplex, 2, nullptr)) << pszType << ": nothing to repair";
        EXPECT_EQ(2u, p->TestFeatureValue(ctPaperType, 3, nullptr)) << pszType << ": the duplex gives way";
        EXPECT_EQ(1u, p->TestFeatureValue(ctPaperType, 0, nullptr)) << pszType;
        EXPECT_EQ(before, RecordOf(p)) << pszType << ": trials on a copy";
        SetWords(p, ctPaperType, { 3 });
        SetWords(p, ctDuplex, { 0 });
        EXPECT_EQ(3u, p->TestFeatureValue(ctDuplex, 1, nullptr)) << pszType << ": the value itself goes back";
        EXPECT_EQ(0u, p->CheckCRC()) << pszType << ": and not stamped";
    }
}

TEST_F(LayoutValidation, EveryResetBlockSurvivesItsOwnWriteAndRead)
{
    std::vector<ValidationField> fields;
    for (int i = 0; g_DefaultCapabilityValues[i].nId != 0; ++i)
        fields.push_back({ static_cast<CapabilityType>(g_DefaultCapabilityValues[i].nId), 0, 2 });
    for (int id = ctCMS01; id <= ctCMS40; ++id)
        fields.push_back({ static_cast<CapabilityType>(id), 0, 2 });
    for (const ValidationField& row : g_BlockFeatures)
        fields.push_back(row);
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        OwnedDevMode dm = New(nType);
        IDevMode* p = dm.get();
        int nHeld = 0;
        for (const ValidationField& f : fields) {
            Bytes block = BlockOf(p, f.id);
            if (block.empty())
                continue;
            ++nHeld;
            // Other bytes in the field, then the block as the object gives it back.
            for (int i = f.nOff; i < f.nOff + f.nSize && i < static_cast<int>(block.size()); ++i)
                block[i] = static_cast<unsigned char>(block[i] ^ (0x5A + i));
            p->SetFeatureData(f.id, block.data(), static_cast<unsigned>(block.size()));
            // The altered bytes need not be legal values, so they are not required to come back.
            // What the object returns now must be stable: written and read again, it has to give
            // the same bytes.
            Bytes once = BlockOf(p, f.id);
            p->SetFeatureData(f.id, once.data(), static_cast<unsigned>(once.size()));
            EXPECT_EQ(once, BlockOf(p, f.id)) << pszType << " feature " << f.id;
        }
        // Features that a layout lacks are skipped, so this count keeps the test from passing with
        // hardly anything compared.
        EXPECT_GT(nHeld, 60) << pszType;
    }
}

TEST_F(LayoutValidation, NoMemoryNoValidationState)
{
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        OwnedDevMode dm = New(nType);
        IDevMode* p = dm.get();
        NeedsRepair(p);
        const Bytes before = RecordOf(p);
        LogCapture capture;
        {
            // The inner scope ends the failure before the checks, which need memory for their own
            // copies and strings.
            FailingAllocation failing(true);
            EXPECT_EQ(0u, p->Validate(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr)) << pszType;
        }
        EXPECT_EQ(0u, p->GetStatus()) << pszType;
        EXPECT_EQ(before, RecordOf(p)) << pszType << ": nothing changed, nothing stamped";
        std::vector<std::wstring> lines = Messages(capture);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         L"CDevMode::Validate(0x" + Hex(p->GetDevModePtr()) + L") - no validation state."))
            << pszType;
    }
}

TEST_F(LayoutValidation, ObjectsOfOneConfiguratorFromFourThreads)
{
    // Each thread validates its own object and reference; they share the configurator.
    std::vector<OwnedDevMode> objects, references;
    // The index modulo 3 gives own driver, PostScript, PCL and own driver again, so two of the
    // threads work on the same layout.
    for (int i = 0; i < 4; ++i) {
        objects.push_back(New(kTypes[i % 3]));
        references.push_back(New(kTypes[i % 3]));
        SetWords(references.back().get(), ctDuplex, { 2, 0 });
        SetWords(references.back().get(), ctCollate, { 1 });
        objects.back()->SetReference(references.back().get());
    }
    m_pkg.Config().m_nDriverType = 0;
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop goes on changing it. The vectors are captured by
        // reference and outlive the joins.
        threads.emplace_back([&, t] {
            IDevMode* p = objects[t].get();
            CSimpleArrayEx<unsigned int> changed;
            for (int i = 0; i < 40; ++i) {
                // The round before repaired the record, so the damage is renewed and the list
                // emptied; the two changes counted then belong to this round.
                NeedsRepair(p);
                changed.RemoveAll();
                if (p->Validate(&changed, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != 1 ||
                    p->GetStatus() != 5023 || p->CheckCRC() != 1 || WordOf(p, ctDuplex) != 2 ||
                    WordOf(p, ctCollate) != 1 || changed.GetSize() != 2)
                    ++failures[t];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}
