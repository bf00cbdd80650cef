// The core plug-in makes the DEVMODE object of its driver type, called by slot index as
// the core module calls it, and ends it through its release slot.
#include "configurator/CorePlugin.h"
#include "devmode/IDevMode.h"

#include "CorePluginSlots.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct TypeCase
{
    unsigned int nType;
    unsigned int cbScratch;   // the size of the class's scratch record
};

const TypeCase kTypes[] = { { 0, 8003 }, { 1, 7539 }, { 2, 5808 } };

TEST(CorePluginDevModes, EachDriverTypeMakesItsOwnClass)
{
    FakeConfigurator config(L"C:\\zep-no-such-folder\\zd");
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.nType);
        CAppCorePlugin plugin(CString(L"C:\\zep-no-such-folder\\zd"), c.nType);
        void* o = static_cast<ICorePlugin*>(&plugin);
        IConfigurator* pConfig = &config;

        IDevMode* p = static_cast<IDevMode*>(ZepPluginCreateDevMode(o, pConfig, nullptr, 0));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.cbScratch, p->GetDefaultSize());
        EXPECT_EQ(c.cbScratch, p->GetSize());

        // A record the class takes comes back byte for byte.
        std::vector<BYTE> record(p->GetSize());
        ASSERT_EQ(c.cbScratch, p->GetDevMode(reinterpret_cast<DEVMODEW*>(record.data()), p->GetSize()));
        record[10] = 0x5A;   // in dmDeviceName
        void* pSecond = ZepPluginCreateDevMode(o, pConfig, record.data(), 0);
        ASSERT_NE(nullptr, pSecond);
        IDevMode* second = static_cast<IDevMode*>(pSecond);
        ASSERT_EQ(record.size(), second->GetSize());
        EXPECT_EQ(0, std::memcmp(record.data(), second->GetDevModePtr(), record.size()));

        void* pFirst = p;
        EXPECT_EQ(1, ZepPluginReleaseDevMode(o, &pFirst));
        EXPECT_EQ(nullptr, pFirst);
        EXPECT_EQ(1, ZepPluginReleaseDevMode(o, &pSecond));

        // Without a configurator nothing is made.
        EXPECT_EQ(nullptr, ZepPluginCreateDevMode(o, nullptr, nullptr, 0));
    }
    CAppCorePlugin unknown(CString(L"C:\\zep-no-such-folder\\zd"), 3);
    EXPECT_EQ(nullptr, ZepPluginCreateDevMode(static_cast<ICorePlugin*>(&unknown), &config, nullptr, 0));
}

} // namespace
