// The checksum stamp of the DEVMODE objects: CheckCRC after a stamp, after any byte of the
// record changed, with a configurator that always validates, and never past the buffer.
#include "devmode/Checksum.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "DevDataSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class CrcConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
    bool HasADll() override { return m_bADll; }
    bool m_bADll = false;
};

struct Kind
{
    const char* pszName;
    std::function<IDevMode*(IConfigurator*)> make;
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.pszName;
}

IDevMode* NewTestLayout(IConfigurator* p)
{
    return new TestLayout(p);
}

const Kind kKinds[] = {
    { "Base", NewTestLayout },
    { "Ps", [](IConfigurator* p) -> IDevMode* { return new CDevModePs(p, nullptr, 0); } },
    { "Pcl", [](IConfigurator* p) -> IDevMode* { return new CDevModePcl(p, nullptr, 0); } },
    { "Own", [](IConfigurator* p) -> IDevMode* { return new CDevModeUni(p, nullptr, 0); } },
};

// The stamp as validation sets it, from the bytes alone.
void Stamp(IDevMode* p)
{
    p->SetCRC(0);
    Bytes b = RecordOf(p);
    p->SetCRC(ComputeChecksum(b.data(), b.size()));
}

class CheckCrc : public ::testing::TestWithParam<Kind>
{
protected:
    OwnedDevMode New() { return OwnedDevMode(GetParam().make(&m_config)); }
    CrcConfigurator m_config;
};

} // namespace

TEST_P(CheckCrc, ValidAfterTheStampAndUnchanged)
{
    OwnedDevMode p = New();
    Stamp(p.get());
    ASSERT_NE(0u, p->GetCRC());
    Bytes before = RecordOf(p.get());
    LogCapture log;
    EXPECT_EQ(1u, p->CheckCRC());
    EXPECT_EQ(before, RecordOf(p.get()));
    std::wstring line = L"CDevMode::CheckCRC(0x" + Hex(p->GetDevModePtr()) + L") - skip validation due to valid CRC.";
    EXPECT_EQ(std::vector<std::wstring>{ line }, Messages(log));
}

TEST_P(CheckCrc, AnyChangedByteInvalidatesAndTheFieldStays)
{
    OwnedDevMode p = New();
    Stamp(p.get());
    unsigned int nStamp = p->GetCRC();
    BYTE* pb = reinterpret_cast<BYTE*>(p->GetDevModePtr());
    size_t cb = p->GetSize();
    size_t nValid = 0;
    for (size_t i = 0; i < cb; ++i) {
        // The size fields change what the record is; only the answer is asked there.
        bool bSizeField = i >= 68 && i < 72;
        pb[i] ^= 0x5A;
        Bytes changed = bSizeField ? Bytes() : RecordOf(p.get());
        if (p->CheckCRC() != 0)
            ++nValid;
        if (!bSizeField && RecordOf(p.get()) != changed) {
            ADD_FAILURE() << "record changed at " << i;
            break;
        }
        pb[i] ^= 0x5A;
    }
    EXPECT_EQ(0u, nValid);
    EXPECT_EQ(nStamp, p->GetCRC());
    EXPECT_EQ(1u, p->CheckCRC());
}

TEST_P(CheckCrc, AConfiguratorWithItsOwnModuleAlwaysValidates)
{
    OwnedDevMode p = New();
    Stamp(p.get());
    m_config.m_bADll = true;
    LogCapture log;
    EXPECT_EQ(0u, p->CheckCRC());
    EXPECT_TRUE(Messages(log).empty());
}

TEST_P(CheckCrc, AnUnstampedRecordIsValidated)
{
    OwnedDevMode p = New();
    p->SetCRC(0);
    EXPECT_EQ(0u, p->CheckCRC());
    p->SetCRC(1);
    EXPECT_EQ(0u, p->CheckCRC());
}

// The size fields of the buffer can be raised through its pointer past the bytes the
// object holds: the object still answers, copies and sums only those bytes, and a copy
// made from it holds them with the private part they really have.
TEST_P(CheckCrc, RaisedSizeFieldsNeverReachPastTheBuffer)
{
    OwnedDevMode p = New();
    Stamp(p.get());
    const Bytes held = RecordOf(p.get());
    DEVMODEW* pdm = p->GetDevModePtr();
    pdm->dmDriverExtra = static_cast<WORD>(pdm->dmDriverExtra + 4000);
    Bytes raised = held;
    PutU16(raised, 70, pdm->dmDriverExtra);

    EXPECT_EQ(held.size(), p->GetSize());
    EXPECT_EQ(held.size(), p->GetDevMode(nullptr, 0));
    Bytes out(held.size() + 4000, 0xEE);
    EXPECT_EQ(held.size(), p->GetDevMode(reinterpret_cast<DEVMODEW*>(out.data()), static_cast<unsigned>(out.size())));
    EXPECT_EQ(raised, Bytes(out.begin(), out.begin() + held.size()));
    EXPECT_EQ(0xEE, out[held.size()]);
    // The stamp covered the held bytes with the old size field.
    EXPECT_EQ(0u, p->CheckCRC());

    OwnedDevMode target = New();
    EXPECT_EQ(held.size(), target->CopyFrom(p.get()));
    EXPECT_EQ(held, RecordOf(target.get()));
    OwnedDevMode clone(p->Clone(p.get()));
    if (std::string(GetParam().pszName) != "Base") {
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(held, RecordOf(clone.get()));
    }

    // A public part larger than the buffer leaves nothing to copy.
    pdm->dmSize = static_cast<WORD>(held.size() + 1);
    EXPECT_EQ(held.size(), p->GetSize());
    Bytes before = RecordOf(target.get());
    EXPECT_EQ(0u, target->CopyFrom(p.get()));
    EXPECT_EQ(before, RecordOf(target.get()));
    EXPECT_EQ(nullptr, OwnedDevMode(p->Clone(p.get())));
}

INSTANTIATE_TEST_SUITE_P(Objects, CheckCrc, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.pszName); });

// A dmDriverExtra raised through the buffer pointer names bytes the object does not hold:
// the sum stops at the buffer.
TEST(CheckCrcBuffer, NeverPastTheBuffer)
{
    CrcConfigurator config;
    TestLayout layout(&config, 16);
    layout.GetDevModePtr()->dmDriverExtra = 4000;
    layout.SetCRC(0);
    DWORD nSum = ComputeChecksum(layout.GetDevModePtr(), layout.m_cbDevMode);
    layout.SetCRC(nSum);
    EXPECT_EQ(nSum, layout.ComputeCRC());
    EXPECT_EQ(1u, layout.CheckCRC());
}
