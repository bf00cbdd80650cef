// Feature state, the small queries, colour levels, available items and trial settings on
// the DEVMODE objects of the three driver types, which read and write their own records.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

enum Type
{
    // New copies these numbers straight into m_nDriverType, so they have to stay equal to the
    // values the configurator uses for the driver types.
    kUni = 0,
    kPs = 1,
    kPcl = 2,
};

const Type kTypes[] = { kUni, kPs, kPcl };

const char* Name(Type type)
{
    return type == kPs ? "PostScript" : type == kPcl ? "PCL" : "own driver";
}

// Where the lock byte and the colour levels lie in a scratch record.
size_t LockOffset(Type type)
{
    // The result is 3468 for the own driver, 1192 for PostScript and 1040 for PCL. The parentheses
    // matter: without them 248 would be added to 792 only, and PostScript would get 944.
    return type == kUni ? 220 + 3248 : (type == kPs ? 944 : 792) + 248;
}

size_t LevelsOffset(Type type)
{
    // This gives 3513, 1240 and 1088. The distance from the lock byte is 45 in the own driver's
    // record but 48 in the other two, so neither offset can be derived from the other by one
    // constant.
    return type == kUni ? 220 + 3293 : (type == kPs ? 944 : 792) + 296;
}

// The configurator is shared by the objects a test makes in turn, and each call changes its driver
// type. Callers keep the result inside the loop body, so one object is gone before the next call
// retypes the configurator it points to.
OwnedDevMode New(FactConfigurator& config, Type type)
{
    config.m_nDriverType = type;
    if (type == kPs)
        return OwnedDevMode(new CDevModePs(&config, nullptr, 0));
    if (type == kPcl)
        return OwnedDevMode(new CDevModePcl(&config, nullptr, 0));
    return OwnedDevMode(new CDevModeUni(&config, nullptr, 0));
}

// The pointer leads into the live record, so a write through it bypasses SetFeatureData and its
// checks. The tests use this to plant bits directly.
BYTE* Raw(IDevMode* p)
{
    return reinterpret_cast<BYTE*>(p->GetDevModePtr());
}

unsigned U16At(IDevMode* p, size_t nOffset)
{
    // Joins two bytes, low byte first: 00 08 gives 0x0800. Reading bytewise also avoids an
    // unaligned access, as the own driver's levels start at the odd offset 3513.
    return Raw(p)[nOffset] | (Raw(p)[nOffset + 1] << 8);
}

// The state is written through pnState on every call, so it must not be null. The reasons keep the
// order in which they were reported, and the vector comparisons depend on that order.
std::vector<unsigned> ReasonsFor(IDevMode* p, int id, unsigned* pnState)
{
    CSimpleArrayEx<FeatureReason> reasons;
    *pnState = p->GetFeatureState(static_cast<CapabilityType>(id), &reasons);
    return ReasonsOf(reasons);
}

// The tests lean on details here: tray 1 is constrained against paper 9, the default; job storage
// item 4 is constrained against a missing disk; EcoOptions lists Duplex but not DuplexManual; and
// PaperType is left out. Changing one of these changes expected values below.
const char kModel[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'/>"
    "<Capability ID='DuplexManual' VALUE='TRUE'/>"
    "<Capability ID='LayoutOptions' VALUE='TRUE'/>"
    "<Capability ID='CMS03' VALUE='TRUE' COLOR='23' GRAY='58'/>"
    "<Capability ID='CMS10' VALUE='TRUE' COLOR='10' GRAY='60'/>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item VALUE='9'/></Items></Capability>"
    "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='AUTO' VALUE='7'/>"
    "<Item VALUE='1'><Constraints ID='PaperSize'><Constraint VALUE='9'/></Constraints></Item>"
    "<Item VALUE='2'/></Items></Capability>"
    "<Capability ID='PrintHold' VALUE='TRUE'><Items><Item VALUE='0'/>"
    "<Item VALUE='4'><Constraints ID='OptionalHDD'><Constraint VALUE='0'/></Constraints></Item></Items>"
    "</Capability>"
    "<Capability ID='EcoOptions' VALUE='TRUE'><Items><Item ID='Duplex' VALUE='1'/></Items></Capability>"
    "<Capability ID='DefaultDEVMODE'><Items><Item ID='PaperSize' VALUE='9'/></Items></Capability>";

class LayoutState : public ::testing::Test
{
protected:
    LayoutState() : m_pkg(Model(kModel))
    {
        // The number must match the paper in the model, which gives no dimensions. Length comes
        // first, in tenths of a millimetre.
        m_pkg.Config().m_papers = { { 9, 2970, 2100, L"A4" } };
    }

    // Built anew for each test, but shared by the three driver types inside one test. It outlives
    // the objects, which are locals of the loops.
    FactPackage m_pkg;
};

} // namespace

TEST_F(LayoutState, DefaultsReadBackThroughTheQueries)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        EXPECT_EQ(1u, p->IsColorMode()) << pszType;
        EXPECT_EQ(1u, p->IsDuplexUnitAbsent()) << pszType;
        EXPECT_EQ(ctDuplexManual, p->GetDuplexFeatureId()) << pszType;
        EXPECT_EQ(0u, p->IsDuplexOn(0)) << pszType;
        EXPECT_EQ(1u, p->IsNormalLayout()) << pszType;
        EXPECT_EQ(0u, p->IsScaled()) << pszType;
        // Starts at 0 so that the 9 below proves the call fills in the paper even when it reports
        // no scaling.
        unsigned short nPaper = 0;
        EXPECT_EQ(0u, p->GetScalingPaper(&nPaper)) << pszType;
        EXPECT_EQ(9, nPaper) << pszType;
        EXPECT_EQ(0u, p->IsRotated()) << pszType;
        EXPECT_EQ(0u, p->IsEcoPrintingEnabled()) << pszType << ": decided by a device that says nothing";
        // The cast is unchecked and holds because New creates only classes built on CDevMode.
        auto* pBase = static_cast<CDevMode*>(p);
        EXPECT_EQ(1u, pBase->GetSheetOrientation()) << pszType;
        // The separator sheets come from the first tray that takes the default paper.
        EXPECT_EQ(2u, WordOf(p, ctTransparencySeparator, 2)) << pszType;
        unsigned nState = 0;
        EXPECT_EQ(std::vector<unsigned>{}, ReasonsFor(p, ctDuplex, &nState)) << pszType;
        EXPECT_EQ(4u, nState) << pszType << ": manual duplex in charge";
        EXPECT_EQ(std::vector<unsigned>{}, ReasonsFor(p, ctCollate, &nState)) << pszType;
        EXPECT_EQ(1u, nState) << pszType;
        // The AUTO tray, value 7, is not offered. Tray 1 is, although its constraint keeps it from
        // taking the default paper.
        EXPECT_EQ((std::vector<long long>{ 1, 2 }), [&] {
            CSimpleArrayEx<__int64> items;
            p->GetAvailableItems(ctAdvancedTrayOptions, &items);
            return ItemsOf(items);
        }()) << pszType;
    }
}

TEST_F(LayoutState, RotationAndSheetOrientation)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        auto* pBase = static_cast<CDevMode*>(p);
        const char* pszType = Name(type);
        // The second word is the rotation. A quarter turn counts as rotated and gives the layout
        // options reason 9, while 180 does not count.
        SetWords(p, ctOrientation, { 1, 90 });
        EXPECT_EQ(1u, p->IsRotated()) << pszType << " reads rotation 90 as " << WordOf(p, ctOrientation, 2);
        unsigned nState = 0;
        EXPECT_EQ(std::vector<unsigned>{ 9 }, ReasonsFor(p, ctLayoutOptions, &nState)) << pszType;
        SetWords(p, ctOrientation, { 1, 180 });
        EXPECT_EQ(0u, p->IsRotated()) << pszType;
        // Kind 1 swaps the sheet between 1 and 2 for index 1 and 3 but keeps it for index 2. Kind
        // 3 with index 1 swaps too, and kind 0 ignores the index, so orientation 2 stays 2.
        const unsigned kSheets[][4] = {
            // kind, N-up index, orientation, sheet
            { 1, 1, 1, 2 }, { 1, 2, 1, 1 }, { 1, 3, 2, 1 }, { 3, 1, 1, 2 }, { 0, 1, 2, 2 },
        };
        for (const auto& s : kSheets) {
            SetWords(p, ctLayoutOptions, { s[0], s[1], 0, 0, 1, 40 });
            // Each row overwrites both features because the object is reused; the 0 also clears
            // the rotation of 180 left from above.
            SetWords(p, ctOrientation, { s[2], 0 });
            EXPECT_EQ(s[3], pBase->GetSheetOrientation()) << pszType << " " << s[0] << " " << s[1] << " " << s[2];
        }
    }
}

TEST_F(LayoutState, LockBitsOfTheRecord)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        EXPECT_EQ(0u, p->IsFeatureLocked(ctColorMode)) << pszType;
        Raw(p)[LockOffset(type)] = 0x01;
        unsigned nState = 0;
        EXPECT_EQ(std::vector<unsigned>{ 76 }, ReasonsFor(p, ctColorMode, &nState)) << pszType;
        EXPECT_EQ(3u, nState) << pszType;
        EXPECT_EQ(1u, p->IsFeatureLocked(ctColorMode)) << pszType;
        // Every bit except the lowest is set, which shows that bit 0 alone locks the colour mode.
        Raw(p)[LockOffset(type)] = 0xFE;
        EXPECT_EQ(0u, p->IsFeatureLocked(ctColorMode)) << pszType;
        // Not enabled: never locked.
        Raw(p)[LockOffset(type)] = 0x08;
        // State 3 is also what a feature absent from the model reports, so it does not by itself
        // mean locked.
        EXPECT_EQ(3u, p->GetFeatureState(ctPaperType, nullptr)) << pszType;
        EXPECT_EQ(0u, p->IsFeatureLocked(ctPaperType)) << pszType;
        p->SetReadOnly(1);
        // Reason 76 is gone because the lock byte now holds 0x08, with bit 0 clear.
        EXPECT_EQ(std::vector<unsigned>{ 78 }, ReasonsFor(p, ctColorMode, &nState)) << pszType;
    }
}

TEST_F(LayoutState, ColourLevelsInTheRecord)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        Bytes before = RecordOf(p);
        EXPECT_EQ(0u, SetWords(p, ctCMS10, { 3 })) << pszType << ": levels 10 and 60 address nothing";
        EXPECT_EQ(before, RecordOf(p)) << pszType;
        EXPECT_EQ(2u, SetWords(p, ctCMS03, { 2 })) << pszType;
        const size_t off = LevelsOffset(type);
        EXPECT_EQ(0u, U16At(p, off)) << pszType;
        // The value 2 sits in a field starting at bit 10 of the second word: 2 << 10 is 0x0800.
        // The grey value starts at bit 0 of its word, giving 0x0002.
        EXPECT_EQ(0x0800u, U16At(p, off + 2)) << pszType << ": colour level 23";
        EXPECT_EQ(0x0002u, U16At(p, off + 8)) << pszType << ": grey level 58";
        std::vector<size_t> changed = Differences(before, RecordOf(p));
        EXPECT_EQ((std::vector<size_t>{ off + 3, off + 8 }), changed) << pszType;
        // Makes the grey value 1 while colour stays 2, so the next reads reveal which of the two
        // the colour mode selects.
        Raw(p)[off + 8] = 0x01;
        EXPECT_EQ(2u, WordOf(p, ctCMS03)) << pszType << ": colour";
        SetWords(p, ctColorMode, { 0 });
        EXPECT_EQ(1u, WordOf(p, ctCMS03)) << pszType << ": monochrome";
        EXPECT_EQ(0u, p->GetFeatureData(ctCMS10, Bytes(2).data(), 2)) << pszType;
    }
}

TEST_F(LayoutState, CollateOnEachRecord)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        SetWords(p, ctOverlay, { 2 });
        SetWords(p, ctLayoutOptions, { 3, 1, 0, 0, 1, 40 });
        SetWords(p, ctStapler, { 1 });
        unsigned nState = 0;
        // The PostScript plug-in keeps no overlay.
        std::vector<unsigned> expected = type == kPs ? std::vector<unsigned>{ 5, 54 }
                                                     : std::vector<unsigned>{ 45, 5, 54 };
        // Reason 45 belongs to the overlay and comes first where the overlay is kept.
        EXPECT_EQ(expected, ReasonsFor(p, ctCollate, &nState)) << pszType;
        EXPECT_EQ(3u, nState) << pszType;
    }
}

TEST_F(LayoutState, JobStorageItems)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        CSimpleArrayEx<__int64> items;
        p->GetAvailableItems(ctPrintHold, &items);
        EXPECT_EQ(std::vector<long long>{ 0 }, ItemsOf(items)) << pszType;
        SetWords(p, ctOptionalHDD, { 1 });
        // The array still holds the 0 from the first call. Expecting exactly 0 and 4 also checks
        // that old items are not kept.
        p->GetAvailableItems(ctPrintHold, &items);
        EXPECT_EQ((std::vector<long long>{ 0, 4 }), ItemsOf(items)) << pszType;
    }
}

TEST_F(LayoutState, TrialsLeaveTheRecordAlone)
{
    for (Type type : kTypes) {
        OwnedDevMode dm = New(m_pkg.Config(), type);
        IDevMode* p = dm.get();
        const char* pszType = Name(type);
        // Read as 16-bit words this is 2, 9, 5, 0: an entry for a different tray than the stored
        // 1, 11, 3, 0, so a trial that leaked would show.
        std::uint8_t entry[8] = { 2, 0, 9, 0, 5, 0, 0, 0 };
        Bytes tray = { 1, 0, 11, 0, 3, 0, 0, 0 };
        p->SetFeatureData(ctAdvancedTrayOptions, tray.data(), 8);
        Bytes before = RecordOf(p);
        EXPECT_EQ(1u, p->TestFeatureValue(ctPaperType, 5, nullptr)) << pszType;
        // For this id the value is an address, so entry must stay alive during the call.
        EXPECT_EQ(1u, p->TestFeatureValue(static_cast<CapabilityType>(187), reinterpret_cast<uintptr_t>(entry),
                                          nullptr))
            << pszType;
        EXPECT_EQ(1u, p->TestFeatureValue(ctDuplexManual, 1, nullptr)) << pszType << ": eco printing decided by the device";
        EXPECT_EQ(before, RecordOf(p)) << pszType;
        Bytes table(8, 0);
        // The tray table is read back as well, since the trial above worked on an entry of it.
        EXPECT_EQ(8u, p->GetFeatureData(ctAdvancedTrayOptions, table.data(), 8)) << pszType;
        EXPECT_EQ(tray, table) << pszType;

        // Eco printing on: a duplex value that eco printing would choose.
        Bytes eco(64, 0);
        PutU16(eco, 0, 1);
        PutU16(eco, 4, 0);
        p->SetFeatureData(ctEcoPrinting, eco.data(), 64);
        EXPECT_EQ(1u, p->IsEcoPrintingEnabled()) << pszType;
        EXPECT_EQ(1u, p->TestFeatureValue(ctDuplexManual, 1, nullptr)) << pszType << ": not an eco option";
        // Without a duplex unit the manual duplex is in charge: validation puts the
        // unit's feature back.
        EXPECT_EQ(3u, p->TestFeatureValue(ctDuplex, 1, nullptr)) << pszType;
        // Must come after the trial that expects 3. With the unit present validation keeps the
        // duplex value, and the eco printing rule then gives 5.
        SetWords(p, ctDuplexUnit, { 1 });
        EXPECT_EQ(5u, p->TestFeatureValue(ctDuplex, 1, nullptr)) << pszType;
        // Simplex leaves eco printing no effect: validation turns it off, the value stays.
        EXPECT_EQ(2u, p->TestFeatureValue(ctDuplex, 0, nullptr)) << pszType;
        EXPECT_EQ(1u, p->IsEcoPrintingEnabled()) << pszType << ": on a copy only";
    }
}
