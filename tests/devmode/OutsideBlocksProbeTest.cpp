// The blocks kept beside the DEVMODE buffer (tray table 131, substitution table 105)
// where they can go missing: a copy into an object that is read-only for the sheet, and
// an object that got no buffer but a table.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class QuietConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
};

IDevMode* Make(int nType, IConfigurator* pConfig)
{
    switch (nType) {
    case 0:
        return new CDevModeUni(pConfig, nullptr, 0);
    case 1:
        return new CDevModePs(pConfig, nullptr, 0);
    default:
        return new CDevModePcl(pConfig, nullptr, 0);
    }
}

// Buffers of a DEVMODE fail; the small tables beside it do not.
void* (*g_pfnSaved)(size_t) = nullptr;
void* NoBufferButTables(size_t cb)
{
    return cb >= 1024 ? nullptr : std::malloc(cb);
}

} // namespace

// Read-only marks the object for the sheet's feature states; copying another object into
// it still brings the record and the blocks that go with it, never the record alone.
TEST(OutsideBlocksProbe, CopyFromIntoAReadOnlyObjectBringsTheSourcesTables)
{
    QuietConfigurator config;
    for (int nType : { 0, 1, 2 }) {
        OwnedDevMode source(Make(nType, &config));
        OwnedDevMode target(Make(nType, &config));
        BYTE trays[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
        BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
        ASSERT_EQ(16u, source->SetFeatureData(ctAdvancedTrayOptions, trays, 16));
        if (nType != 0)
            ASSERT_EQ(10u, source->SetFeatureData(ctSubstitutionTable, subst, 10));
        reinterpret_cast<BYTE*>(source->GetDevModePtr())[300] = 0x5A;

        target->SetReadOnly(1);
        EXPECT_EQ(source->GetSize(), target->CopyFrom(source.get())) << nType;
        EXPECT_EQ(RecordOf(source.get()), RecordOf(target.get())) << nType;
        EXPECT_EQ(16u, target->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0))
            << "driver type " << nType << ": the record came, its tray table did not";
        if (nType != 0)
            EXPECT_EQ(10u, target->GetFeatureData(ctSubstitutionTable, nullptr, 0))
                << "driver type " << nType << ": the record came, its substitution table did not";
    }
}

// An object that could get no buffer may still be given a tray table; Release frees it.
TEST(OutsideBlocksProbe, AnObjectWithoutABufferFreesItsTrayTable)
{
    QuietConfigurator config;
    for (int nType : { 0, 1, 2 }) {
        g_pfnSaved = g_pfnDevModeAlloc;
        g_pfnDevModeAlloc = NoBufferButTables;
        IDevMode* p = Make(nType, &config);
        BYTE trays[8] = { 7, 0, 9, 0, 1, 0, 0, 0 };
        unsigned int cb = p->SetFeatureData(ctAdvancedTrayOptions, trays, 8);
        g_pfnDevModeAlloc = g_pfnSaved;
        ASSERT_EQ(nullptr, p->GetDevModePtr()) << nType;
        ASSERT_EQ(8u, cb) << nType;

        // Destroyed but not freed: what the destructor left behind can still be looked at.
        CDevMode* base = static_cast<CDevMode*>(p);
        p->Release(0);
        BYTE* pLeft = base->m_pTrayOptions;
        EXPECT_EQ(nullptr, pLeft) << "driver type " << nType << ": the tray table outlives its object";
        std::free(pLeft);
        ::operator delete(static_cast<void*>(base));
    }
}
