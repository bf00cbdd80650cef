// The plug-in DEVMODE objects on their records, without a printer: scratch images byte
// for byte, the checksum, lock byte and application name at their offsets, the size and
// signature test at its boundaries, adoption of callers' records, the tables kept beside
// the buffer, and what no input may do to them.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"

#include "DevModeTestSupport.h"
#include "FakeConfigurator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>

namespace {

// A configurator that has not prepared its model: no defaults are applied.
class QuietConfigurator : public FakeConfigurator
{
public:
    bool IsInitialized() override { return false; }
    // Notes how it was asked, so a test can check the capacity and the flag. With an empty name it
    // returns 0 and leaves the buffer alone, like a host that has no name to give; otherwise it
    // clears the whole capacity before copying, so no old characters remain behind a shorter name.
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) override
    {
        m_nAskedCapacity = cchBuffer;
        m_bAskedNotSpooler = bNotSpooler;
        if (m_appName.empty())
            return 0;
        std::memset(pszBuffer, 0, cchBuffer * sizeof(wchar_t));
        wcsncpy(pszBuffer, m_appName.c_str(), cchBuffer);
        return 1;
    }
    CCapability* GetEnabledCapability(CapabilityType id) override
    {
        // The order of the queries is kept, which lets a test prove that a capability was not
        // asked for at all.
        m_asked.push_back(id);
        return FakeConfigurator::GetEnabledCapability(id);
    }

    std::wstring m_appName;
    unsigned int m_nAskedCapacity = 0;
    BOOL m_bAskedNotSpooler = 0;
    std::vector<CapabilityType> m_asked;
};

// Release(1) destroys the object and frees its memory, which fits objects made with new. The last
// test builds its object in its own storage and calls Release(0) instead.
struct ObjectDeleter
{
    void operator()(IDevMode* p) const
    {
        if (p != nullptr)
            p->Release(1);
    }
};
typedef std::unique_ptr<IDevMode, ObjectDeleter> DevModePtr;

// The geometry of each plug-in as the test knows it.
struct Kind
{
    int nType;
    const char* pszName;
    const wchar_t* pszClass;
    // The size of a record built from nothing, and the least size that an adopted record is
    // widened to.
    unsigned cbScratch;
    unsigned offFullSize;   // in the core record
    unsigned offOemExtra;
    unsigned offJobTicket;
    unsigned offOem;        // of a scratch record
    unsigned offAppName;    // in the OEM block
};

// Found by GoogleTest through argument lookup; without it a failing case would print the raw bytes
// of the structure.
void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.pszName;
}

// The numbers depend on each other: the PostScript OEM block starts at 220 + 724 = 944 and takes
// 7539 - 944 = 6595 bytes; the PCL block starts at 220 + 572 = 792 and takes 5808 - 792 = 5016.
// The application name lies at 944 + 1617 = 2561 and at 792 + 2644 = 3436 of the record.
const Kind kPs = { 1, "PostScript", L"CDevModePs", 7539, 114, 148, 112, 944, 1617 };
const Kind kPcl = { 2, "PCL", L"CDevModePcl", 5808, 8, 10, 6, 792, 2644 };

DevModePtr New(const Kind& kind, IConfigurator* pConfig, const DEVMODEW* pdm = nullptr, unsigned bFromRegistry = 0)
{
    if (kind.nType == 1)
        return DevModePtr(new CDevModePs(pConfig, pdm, bFromRegistry));
    return DevModePtr(new CDevModePcl(pConfig, pdm, bFromRegistry));
}

Bytes Scratch(const Kind& kind)
{
    return kind.nType == 1 ? PsImage() : PclImage();
}

// The cast holds because both plug-in classes derive from CPluginDevMode. The result points into
// the object's buffer, so it is good only until the object takes another one.
OEMDEV* OemOf(IDevMode* p)
{
    return static_cast<CPluginDevMode*>(p)->m_pOemDev;
}

// The three sizes are passed in, since an adopted record can have a longer core or a larger total
// than the scratch record.
std::wstring Line(const Kind& kind, const wchar_t* pszPath, IDevMode* p, int nSize, int nExtra, int nOem)
{
    return Format(L"%s::%s(0x%s) - from %s: %d + %d bytes (oem: %d bytes)", kind.pszClass, kind.pszClass,
                  Hex(p->GetDevModePtr()).c_str(), pszPath, nSize, nExtra, nOem);
}

// An 8-byte tray table and a 6-byte substitution table.
void GiveTables(IDevMode* p)
{
    // The sizes 8 and 6 differ from each other and from the 16 and 10 used elsewhere, so a swapped
    // or left-over table is noticed by its size alone.
    BYTE table[8] = { 1, 0, 2, 0, 3, 0, 4, 0 };
    BYTE subst[6] = { 'X', 0, 0, 0, 0, 0 };
    EXPECT_EQ(8u, p->SetFeatureData(ctAdvancedTrayOptions, table, 8));
    EXPECT_EQ(6u, p->SetFeatureData(ctSubstitutionTable, subst, 6));
}

class PluginDevMode : public ::testing::TestWithParam<Kind>
{
protected:
    QuietConfigurator m_config;
};

} // namespace

// The kind's name becomes part of the test name, so it may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Both, PluginDevMode, ::testing::Values(kPs, kPcl),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.pszName); });

TEST_P(PluginDevMode, ScratchRecordIsItsImage)
{
    const Kind& kind = GetParam();
    LogCapture capture;
    DevModePtr p = New(kind, &m_config);
    EXPECT_EQ(Scratch(kind), RecordOf(p.get()));
    EXPECT_EQ(kind.cbScratch, p->GetSize());
    EXPECT_EQ(kind.cbScratch, p->GetDefaultSize());
    // The OEM pointer must address the held buffer itself; a pointer to a copy would let the
    // stamps miss the record.
    EXPECT_EQ(reinterpret_cast<BYTE*>(p->GetDevModePtr()) + kind.offOem, reinterpret_cast<BYTE*>(OemOf(p.get())));
    std::vector<std::wstring> expected = {
        Line(kind, L"SCRATCH", p.get(), 220, static_cast<int>(kind.cbScratch) - 220,
             static_cast<int>(kind.cbScratch - kind.offOem)),
    };
    EXPECT_EQ(expected, Messages(capture));
}

TEST_P(PluginDevMode, StampsTouchOnlyTheirOwnBytes)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    Bytes before = RecordOf(p.get());

    p->SetCRC(0x89ABCDEF);
    EXPECT_EQ(0x89ABCDEFu, p->GetCRC());
    Bytes after = RecordOf(p.get());
    // The checksum is at 1426 of the OEM block, so at 944 + 1426 = 2370 for PostScript and 792 +
    // 1426 = 2218 for PCL. The value has four different non-zero bytes, so each of the four
    // positions shows up as changed.
    size_t offCrc = kind.offOem + 1426;
    EXPECT_EQ((std::vector<size_t>{ offCrc, offCrc + 1, offCrc + 2, offCrc + 3 }), Differences(before, after));
    EXPECT_EQ(0x89ABCDEFu, GetU32(after, offCrc));

    // Written straight into the buffer at its offset, 944 + 248 = 1192 for PostScript, so the
    // getter is checked against the layout and not against a setter.
    reinterpret_cast<BYTE*>(p->GetDevModePtr())[kind.offOem + 248] = 0xA5;
    EXPECT_EQ(0xA5, p->GetLockedFeatures());

    // The host program's path, zero-padded to 260 characters; nothing else changes.
    before = RecordOf(p.get());
    m_config.m_appName = L"C:\\Programs\\Host\\host.exe";
    EXPECT_EQ(1u, p->UpdateAppName());
    EXPECT_EQ(260u, m_config.m_nAskedCapacity);
    EXPECT_EQ(TRUE, m_config.m_bAskedNotSpooler);
    after = RecordOf(p.get());
    size_t offName = kind.offOem + kind.offAppName;
    // Only a range is checked, because the high byte of each plain character is zero and does not
    // change. The name has 25 characters, so the changes stay within 50 bytes.
    for (size_t i : Differences(before, after)) {
        EXPECT_GE(i, offName);
        EXPECT_LT(i, offName + 2 * m_config.m_appName.size());
    }
    // The whole field of 260 characters, 520 bytes, is compared, which covers the zero padding
    // that the differences above cannot show.
    Bytes field(after.begin() + offName, after.begin() + offName + 520);
    Bytes expected(520, 0);
    PutText(expected, 0, m_config.m_appName);
    EXPECT_EQ(expected, field);

    // A host that gives no name (the spooler) leaves the field as it was.
    m_config.m_appName.clear();
    EXPECT_EQ(0u, p->UpdateAppName());
    EXPECT_EQ(after, RecordOf(p.get()));
}

namespace {

// One record and what the test says of it. The record's total is dmSize + dmDriverExtra, and its
// OEM block has dmDriverExtra - cbFull bytes. A null line means it passes; an empty one means it
// is refused without a line.
struct CheckCase
{
    const char* pszWhat;
    int nType;
    unsigned dmSize;
    unsigned dmDriverExtra;
    // Counted from the end of the public part, so the OEM block starts at dmSize + cbFull.
    unsigned cbFull;
    unsigned nSignature;
    unsigned nJobTicket;
    const wchar_t* pszLine;   // null: the record passes, no line
};

} // namespace

TEST(PluginCheck, BoundariesAndTheirLines)
{
    // The smallest PostScript record is 220 + 724 + 3427 = 4371 bytes, the smallest PCL one 220 +
    // 572 + 5016 = 5808. Around these the rows move one number at a time. With a core of 725 the
    // OEM block has 4151 - 725 = 3426 bytes, one too few; with 5000 it has 4151 - 5000 = -849,
    // which shows that the size is computed as a signed number.
    const CheckCase cases[] = {
        { "4370 bytes", 1, 220, 4150, 724, 0x4D534654, 0, L"CDevModePs::Check() - small dm size: 4370" },
        { "4371 bytes", 1, 220, 4151, 724, 0x4D534654, 0, nullptr },
        { "core of 723", 1, 3648, 723, 0, 0, 0, L"CDevModePs::Check() - small ps size: 723" },
        // 724 passes the core test; the OEM block found at the core's start is short.
        { "core of 724", 1, 3647, 724, 0, 0, 0, L"CDevModePs::Check() - small oem size: 724" },
        { "OEM of 3426", 1, 220, 4151, 725, 0x4D534654, 0, L"CDevModePs::Check() - small oem size: 3426" },
        { "OEM of 3427", 1, 220, 4151, 724, 0x4D534654, 0, nullptr },
        { "OEM past the end", 1, 220, 4151, 5000, 0, 0, L"CDevModePs::Check() - small oem size: -849" },
        { "signature", 1, 220, 7319, 724, 0x12345678, 0, L"CDevModePs::Check() - invalid signature: 12345678" },
        { "5807 bytes", 2, 220, 5587, 572, 0x4D534654, 0, L"CDevModePcl::Check() - small dm size: 5807" },
        { "5808 bytes", 2, 220, 5588, 572, 0x4D534654, 0, nullptr },
        { "core of 571", 2, 5237, 571, 0, 0, 0, L"" },
        { "core of 572", 2, 5236, 572, 0, 0, 0, L"CDevModePcl::Check() - small oem size: 572" },
        { "OEM of 5015", 2, 220, 5588, 573, 0x4D534654, 0, L"CDevModePcl::Check() - small oem size: 5015" },
        { "PCL signature", 2, 220, 5588, 572, 0x4D53465A, 0, L"CDevModePcl::Check() - invalid signature: 4d53465a" },
        // Records that cannot be held.
        { "public part of 64", 1, 64, 7475, 724, 0x4D534654, 0, L"CDevModePs::Check() - small public size: 64" },
        { "public part of 71", 2, 71, 5737, 572, 0x4D534654, 0, L"CDevModePcl::Check() - small public size: 71" },
        { "public part of 72", 2, 72, 5736, 572, 0x4D534654, 0, nullptr },
        { "job-ticket room", 1, 220, 7319, 724, 0x4D534654, 0xFFFF, L"CDevModePs::Check() - too big to hold: 7539" },
        { "largest room", 1, 220, 7319, 724, 0x4D534654, 65535 + 220 - 7539, nullptr },
        { "core of 60000", 1, 220, 63500, 60000, 0x4D534654, 0, L"CDevModePs::Check() - too big to hold: 63720" },
        // A PCL record that passes the size tests always fits: its OEM block is whole.
        { "PCL core of 60000", 2, 220, 65016, 60000, 0x4D534654, 0, nullptr },
    };
    // The upper limit comes from the 16-bit dmDriverExtra: 220 + 65535 = 65755 bytes. The row with
    // the largest room reaches exactly that, 7539 + 58216. The PostScript core of 60000 needs 220
    // + 60000 + 6595 = 66815 and is refused, while the PCL one ends at 220 + 65016 = 65236 and
    // fits.
    for (const CheckCase& c : cases) {
        const Kind& kind = c.nType == 1 ? kPs : kPcl;
        Bytes record = PluginRecord(c.dmSize, c.dmDriverExtra, kind.offFullSize, c.cbFull, c.nSignature);
        // Set after the record is built, and relative to dmSize, because the core starts where
        // this record's public part ends and not at a fixed 220.
        PutU16(record, c.dmSize + kind.offJobTicket, c.nJobTicket);
        // The copy ends at a page without access, so a read past the record's stated size stops
        // the test instead of going unnoticed.
        GuardedBytes guarded(record);
        LogCapture capture;
        int nResult = c.nType == 1 ? CDevModePs::Check(guarded.DevMode()) : CDevModePcl::Check(guarded.DevMode());
        // The result is what separates the null line from the empty one, as neither expects any
        // output.
        EXPECT_EQ(c.pszLine == nullptr ? 1 : 0, nResult) << c.pszWhat;
        std::vector<std::wstring> lines = Messages(capture);
        if (c.pszLine == nullptr || *c.pszLine == L'\0')
            EXPECT_TRUE(lines.empty()) << c.pszWhat;
        else
            EXPECT_EQ(std::vector<std::wstring>{ c.pszLine }, lines) << c.pszWhat;
    }
}

TEST(PluginCheck, RecordIsReadWithinTheBytesAvailable)
{
    Bytes record = PsImage();
    LogCapture capture;
    // The third argument is the number of bytes that may be read. The record claims 7539, so one
    // byte less refuses it. With 71 bytes not even dmDriverExtra, at 70 and 71, is whole, so the
    // record's own size cannot be taken from it.
    EXPECT_EQ(1, CPluginDevMode::CheckRecord(CDevModePs::kLayout, AsDevMode(record), 7539));
    EXPECT_EQ(0, CPluginDevMode::CheckRecord(CDevModePs::kLayout, AsDevMode(record), 7538));
    EXPECT_EQ(0, CPluginDevMode::CheckRecord(CDevModePs::kLayout, AsDevMode(record), 71));
    std::vector<std::wstring> expected = { L"CDevModePs::Check() - record beyond its 7538 bytes",
                                           L"CDevModePs::Check() - record beyond its 71 bytes" };
    EXPECT_EQ(expected, Messages(capture));
}

TEST_P(PluginDevMode, CallersRecordIsTakenWithoutDefaults)
{
    const Kind& kind = GetParam();
    Bytes record = Scratch(kind);
    // Changes every seventh byte behind dmDriverExtra, so that the record differs from the scratch
    // image throughout. This can hit fields that the test depends on, for example the PCL
    // job-ticket field at 226 = 72 + 22 * 7, which is why they are written again below.
    for (size_t i = 72; i < record.size(); i += 7)
        record[i] ^= 0x5A;
    PutU16(record, 220 + kind.offFullSize, kind.offOem - 220);
    PutU32(record, kind.offOem + 4, 0x4D534654);
    PutU16(record, 220 + kind.offJobTicket, 0);
    // Even a configurator with a model: an adopted record gets nothing but itself.
    FakeConfigurator initialized;
    LogCapture capture;
    DevModePtr p = New(kind, &initialized, AsDevMode(record));
    Bytes held = RecordOf(p.get());
    // The PostScript object computes both OEM sizes anew, here 7539 - 944 = 6595, whatever the
    // caller's record said. The PCL object leaves them alone, so for it the record must come back
    // unchanged.
    if (kind.nType == 1) {
        // wOEMExtra and dwSize follow dmDriverExtra.
        PutU16(record, 220 + kind.offOemExtra, kind.cbScratch - kind.offOem);
        PutU32(record, kind.offOem, kind.cbScratch - kind.offOem);
    }
    EXPECT_EQ(record, held);
    std::vector<std::wstring> expected = {
        Line(kind, L"INPUT", p.get(), 220, static_cast<int>(kind.cbScratch) - 220,
             static_cast<int>(kind.cbScratch - kind.offOem)),
    };
    EXPECT_EQ(expected, Messages(capture));
}

TEST(PluginAdoption, ShortPostScriptRecordIsWidened)
{
    QuietConfigurator config;
    // The shortest PostScript record that passes: 220 + 4151 = 4371 bytes with an OEM block of
    // 4151 - 724 = 3427.
    Bytes record = PluginRecord(220, 4151, 114, 724);
    PutU16(record, 220 + 148, 4151 - 724);
    PutU32(record, 944, 4151 - 724);
    // Starts behind the OEM header, so the size and signature stay valid while the rest of the
    // block gets bytes that reveal a shift.
    for (size_t i = 960; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>(i);
    GuardedBytes guarded(record);
    LogCapture capture;
    DevModePtr p(new CDevModePs(&config, guarded.DevMode(), 0));
    Bytes held = RecordOf(p.get());
    ASSERT_EQ(7539u, held.size());
    Bytes expected = record;
    // The missing 7539 - 4371 = 3168 bytes must be zero, and the three size fields must count
    // them: dmDriverExtra becomes 7319 and both OEM sizes 7319 - 724 = 6595.
    expected.resize(7539, 0);
    PutU16(expected, 70, 7319);
    PutU16(expected, 220 + 148, 6595);
    PutU32(expected, 944, 6595);
    EXPECT_EQ(expected, held);
    // A field beyond the old end reads 0: sInternalUSBSize at 4547 of the OEM block.
    EXPECT_EQ(0u, GetU16(held, 944 + 4547));
    EXPECT_EQ(std::vector<std::wstring>{ Line(kPs, L"INPUT", p.get(), 220, 7319, 6595) }, Messages(capture));
}

TEST(PluginAdoption, CoreOfAnotherSizeAndJobTicketRoom)
{
    // The held size is the larger of 7539 plus the job-ticket room and 220 + core + 6595. A core
    // of 800 gives 7615 against 7539; with a room of 300 the first term wins with 7839. A core of
    // 600 would need 7415, so the scratch size stands.
    QuietConfigurator config;
    const struct
    {
        unsigned cbFull;
        unsigned nJobTicket;
        unsigned cbHeld;
    } cases[] = {
        { 800, 0, 220 + 800 + 6595 },   // the whole OEM block after the longer core
        { 724, 100, 7539 + 100 },        // the driver's job-ticket room
        { 600, 0, 7539 },                // a shorter core keeps the scratch size
        { 800, 300, 7539 + 300 },
    };
    for (const auto& c : cases) {
        // Gives the OEM block at least its 3427 bytes and the whole record at least 4371. A core
        // of 800 needs 4227 behind the public part; for 600 the sum of 4027 is too small and 4151
        // is used.
        Bytes record = PluginRecord(220, std::max(c.cbFull + 3427, 4151u), 114, c.cbFull);
        PutU16(record, 220 + 112, c.nJobTicket);
        LogCapture capture;
        DevModePtr p(new CDevModePs(&config, AsDevMode(record), 0));
        Bytes held = RecordOf(p.get());
        EXPECT_EQ(c.cbHeld, held.size()) << c.cbFull << "/" << c.nJobTicket;
        // The OEM block takes whatever follows the core, so a short core makes it longer: 7539 -
        // 220 - 600 = 6719 bytes. The core itself is not moved or padded, which the pointer check
        // below confirms.
        unsigned cbOem = c.cbHeld - 220 - c.cbFull;
        EXPECT_EQ(c.cbHeld - 220, GetU16(held, 70));
        EXPECT_EQ(cbOem, GetU16(held, 220 + 148));
        EXPECT_EQ(cbOem, GetU32(held, 220 + c.cbFull));
        EXPECT_EQ(0x4D534654u, GetU32(held, 220 + c.cbFull + 4));
        EXPECT_EQ(reinterpret_cast<BYTE*>(p->GetDevModePtr()) + 220 + c.cbFull, reinterpret_cast<BYTE*>(OemOf(p.get())));
        EXPECT_EQ(std::vector<std::wstring>{ Line(kPs, L"INPUT", p.get(), 220, c.cbHeld - 220, cbOem) },
                  Messages(capture));
    }
}

// Unlike the PostScript object, the PCL one does not recompute the sizes inside the record. 1234
// and 4321 match no real size here, so a rewrite would be seen.
TEST(PluginAdoption, PclKeepsItsOemSizes)
{
    QuietConfigurator config;
    for (unsigned cbFull : { 572u, 600u }) {
        Bytes record = PluginRecord(220, cbFull + 5016, 8, cbFull);
        PutU16(record, 220 + 10, 1234);
        PutU32(record, 220 + cbFull, 4321);
        PutU16(record, 220 + 6, 900);   // job-ticket room is not the PCL driver's concern
        DevModePtr p(new CDevModePcl(&config, AsDevMode(record), 0));
        Bytes held = RecordOf(p.get());
        // A core of 572 gives the scratch size of 5808; one of 600 gives 220 + 600 + 5016 = 5836,
        // as the OEM block is kept whole behind it.
        EXPECT_EQ(std::max<size_t>(5808, 220 + cbFull + 5016), held.size());
        EXPECT_EQ(1234u, GetU16(held, 220 + 10));
        EXPECT_EQ(4321u, GetU32(held, 220 + cbFull));
        // The stamp has to follow the longer core: with 600 bytes it lands at 220 + 600 + 1426 =
        // 2246, not at the scratch position.
        p->SetCRC(0x01020304);
        EXPECT_EQ(0x01020304u, GetU32(RecordOf(p.get()), 220 + cbFull + 1426));
    }
}

// A record must give the same bytes whether a new object is built from it or an existing one takes
// it, and regardless of how large the existing buffer is.
TEST_P(PluginDevMode, HeldAndNewBuffersGiveTheSameRecord)
{
    const Kind& kind = GetParam();
    // A small caller's record, and one that needs a larger buffer than the scratch.
    Bytes small = PluginRecord(220, kind.nType == 1 ? 4151 : 5588, kind.offFullSize, kind.offOem - 220);
    // Core and total both grow by 400, so the OEM block keeps its full size but moves. For
    // PostScript that is a core of 1124 and a record of 7939 bytes.
    Bytes large = PluginRecord(220, kind.cbScratch - 220 + 400, kind.offFullSize, kind.offOem - 220 + 400);
    for (Bytes* pRecord : { &small, &large }) {
        for (size_t i = 80; i < 200; ++i)
            (*pRecord)[i] = static_cast<unsigned char>(i);
    }
    DevModePtr fromSmall = New(kind, &m_config, AsDevMode(small));
    DevModePtr fromLarge = New(kind, &m_config, AsDevMode(large));
    DevModePtr held = New(kind, &m_config);
    EXPECT_EQ(large.size(), held->SetDevMode(AsDevMode(large)));
    EXPECT_EQ(RecordOf(fromLarge.get()), RecordOf(held.get()));
    // Back into the larger held buffer: the same bytes as a new object, no stale tail.
    EXPECT_EQ(small.size(), held->SetDevMode(AsDevMode(small)));
    EXPECT_EQ(RecordOf(fromSmall.get()), RecordOf(held.get()));
    EXPECT_EQ(kind.cbScratch, held->GetSize());
}

TEST_P(PluginDevMode, RecordsThatCannotBeHeldChangeNothing)
{
    const Kind& kind = GetParam();
    // The core record points the OEM block past what a 16-bit dmDriverExtra can count.
    Bytes tooLong = PluginRecord(220, kind.cbScratch - 220 + 1000, kind.offFullSize, 65000);
    // A public part of 64 bytes ends before dmSize and dmDriverExtra at 68 to 71, so the record
    // could not even hold its own sizes.
    Bytes tinyPublic = PluginRecord(64, kind.cbScratch - 64, kind.offFullSize, kind.offOem - 220);
    Bytes tooMuchRoom = Scratch(kind);
    PutU16(tooMuchRoom, 220 + kind.offJobTicket, 0xFFFF);
    DevModePtr p = New(kind, &m_config);
    BYTE table[16] = { 7, 0, 9, 0 };
    BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
    ASSERT_EQ(16u, p->SetFeatureData(ctAdvancedTrayOptions, table, 16));
    ASSERT_EQ(10u, p->SetFeatureData(ctSubstitutionTable, subst, 10));
    // Stamp and tables give the object a state of its own, so that a refused record which had
    // reset it to scratch would be caught.
    p->SetCRC(0x55AA55AA);
    Bytes before = RecordOf(p.get());
    DEVMODEW* pBuffer = p->GetDevModePtr();
    for (Bytes* pRecord : { &tooLong, &tinyPublic }) {
        EXPECT_EQ(0u, p->SetDevMode(AsDevMode(*pRecord)));
        EXPECT_EQ(before, RecordOf(p.get()));
        // The same address shows that the refusal comes before any new buffer is taken.
        EXPECT_EQ(pBuffer, p->GetDevModePtr());
        EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
        EXPECT_EQ(10u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    }
    // The PostScript record asks for more job-ticket room than dmDriverExtra can count.
    EXPECT_EQ(kind.nType == 1 ? 0u : kind.cbScratch, p->SetDevMode(AsDevMode(tooMuchRoom)));

    // Nor are they taken by a new object: it builds its own record.
    for (Bytes* pRecord : { &tooLong, &tinyPublic }) {
        DevModePtr q = New(kind, &m_config, AsDevMode(*pRecord));
        Bytes scratch = Scratch(kind);
        if (pRecord == &tinyPublic) {
            // Only a public part of more than 188 bytes is copied over the scratch record.
            EXPECT_EQ(scratch, RecordOf(q.get()));
        } else {
            // This record has a public part of 220 bytes, which is copied over the scratch record
            // although the whole was refused. The comparison therefore starts behind the first 72
            // bytes, and from there on nothing of the oversized private part may appear.
            Bytes held = RecordOf(q.get());
            EXPECT_EQ(Bytes(scratch.begin() + 72, scratch.end()), Bytes(held.begin() + 72, held.end()));
        }
    }
}

// SetDevMode and GetRequiredSize do not apply the minimum sizes of Check: a record too short for a
// new object to adopt is still taken here and filled up to at least the scratch size.
TEST_P(PluginDevMode, ShortRecordsAreReadOnlyWithinTheirBytes)
{
    const Kind& kind = GetParam();
    // Records that end right before a page without access, some too short to hold the
    // core fields that the size questions look at.
    const unsigned sizes[] = { 72, 220, 220 + 100, 220 + kind.offJobTicket + 1, 220 + kind.offJobTicket + 2,
                               220 + kind.offFullSize + 1, kind.cbScratch - 1 };
    for (unsigned nTotal : sizes) {
        Bytes record(nTotal, 0);
        // Up to 220 bytes count as the public part and the rest as driver data, so the two fields
        // add up to nTotal exactly.
        PutU16(record, 68, std::min(nTotal, 220u));
        PutU16(record, 70, nTotal - std::min(nTotal, 220u));
        // The room is written only where both its bytes exist. For PostScript the field is at 332
        // and 333, so a record of 333 bytes has half of it, and one of 334 has it whole.
        if (220 + kind.offJobTicket + 2 <= nTotal)
            PutU16(record, 220 + kind.offJobTicket, 0x40);
        GuardedBytes guarded(record);
        DevModePtr p = New(kind, &m_config, guarded.DevMode());
        unsigned cbRequired = p->GetRequiredSize(guarded.DevMode());
        // A whole field adds its 0x40 to the size, 7539 + 64 = 7603; half a field must count as no
        // room at all. PCL ignores the field in either case.
        if (kind.nType == 1 && 220 + kind.offJobTicket + 2 <= nTotal)
            EXPECT_EQ(7539u + 0x40, cbRequired) << nTotal;
        else
            EXPECT_EQ(kind.cbScratch, cbRequired) << nTotal;
        EXPECT_EQ(nTotal, p->SetDevMode(guarded.DevMode())) << nTotal;
        EXPECT_GE(p->GetSize(), kind.cbScratch) << nTotal;
    }
}

// Taking another record drops the tables, so the object has to recognise its own buffer and itself
// as the source. Otherwise the tables would be lost, or the buffer replaced while it is being
// read.
TEST_P(PluginDevMode, OwnRecordAndItselfChangeNothing)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    GiveTables(p.get());
    p->SetCRC(0x11223344);
    Bytes before = RecordOf(p.get());
    EXPECT_EQ(kind.cbScratch, p->SetDevMode(p->GetDevModePtr()));
    EXPECT_EQ(kind.cbScratch, p->CopyFrom(p.get()));
    EXPECT_EQ(before, RecordOf(p.get()));
    EXPECT_EQ(8u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(6u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
}

namespace {

// The object holds the 16-byte tray table and the 10-byte substitution table given.
void ExpectTables(IDevMode* p, const BYTE* pTable, const BYTE* pSubst)
{
    BYTE got[16] = {};
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, got, 16));
    EXPECT_EQ(0, std::memcmp(pTable, got, 16));
    EXPECT_EQ(10u, p->GetFeatureData(ctSubstitutionTable, got, 16));
    EXPECT_EQ(0, std::memcmp(pSubst, got, 10));
}

} // namespace

TEST_P(PluginDevMode, TablesGoWithSetDevModeCloneAndCopyFrom)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
    BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
    p->SetFeatureData(ctAdvancedTrayOptions, table, 16);
    p->SetFeatureData(ctSubstitutionTable, subst, 10);
    // Makes the record differ from the scratch image, so a clone that was merely built anew would
    // not pass as a copy.
    p->SetCRC(0x0BADF00D);

    // A clone has the record and both tables; a clone of nothing holds the scratch record.
    DevModePtr clone(p->Clone(p.get()));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(kind.cbScratch, clone->GetDefaultSize());
    EXPECT_EQ(RecordOf(p.get()), RecordOf(clone.get()));
    ExpectTables(clone.get(), table, subst);
    DevModePtr fresh(p->Clone(nullptr));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(Scratch(kind), RecordOf(fresh.get()));
    EXPECT_EQ(0u, fresh->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, fresh->GetFeatureData(ctSubstitutionTable, nullptr, 0));

    // Adopting a record drops both tables.
    Bytes other = Scratch(kind);
    other[100] = 0x77;
    // The tables are not part of a DEVMODE record, so those of the old record must not remain
    // beside the new one.
    EXPECT_EQ(kind.cbScratch, clone->SetDevMode(AsDevMode(other)));
    EXPECT_EQ(0u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, clone->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    EXPECT_EQ(other, RecordOf(clone.get()));

    // CopyFrom brings exactly the source's tables: none from a source without any.
    EXPECT_EQ(kind.cbScratch, clone->CopyFrom(p.get()));
    EXPECT_EQ(RecordOf(p.get()), RecordOf(clone.get()));
    EXPECT_EQ(16u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(10u, clone->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    EXPECT_EQ(kind.cbScratch, clone->CopyFrom(fresh.get()));
    EXPECT_EQ(0u, clone->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, clone->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    // Without a source nothing is copied and the result is 0.
    EXPECT_EQ(0u, clone->CopyFrom(nullptr));
}

// Read-only governs what the sheet may change: a copy into such an object still brings
// the source's tables with its record.
TEST_P(PluginDevMode, CopyIntoAReadOnlyObjectBringsTheTables)
{
    const Kind& kind = GetParam();
    DevModePtr source = New(kind, &m_config);
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 8, 0, 11, 0, 2, 0, 0, 0 };
    BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
    ASSERT_EQ(16u, source->SetFeatureData(ctAdvancedTrayOptions, table, 16));
    ASSERT_EQ(10u, source->SetFeatureData(ctSubstitutionTable, subst, 10));
    // One changed byte in the private part tells the source's record from the scratch record that
    // the target starts with.
    reinterpret_cast<BYTE*>(source->GetDevModePtr())[300] = 0x5A;

    DevModePtr target = New(kind, &m_config);
    // The target first gets smaller tables of its own, so the test shows that they are replaced
    // and not just added where none existed.
    GiveTables(target.get());
    target->SetReadOnly(1);
    EXPECT_EQ(kind.cbScratch, target->CopyFrom(source.get()));
    EXPECT_EQ(RecordOf(source.get()), RecordOf(target.get()));
    ExpectTables(target.get(), table, subst);
    // The sheet's own writes stay refused.
    EXPECT_EQ(0u, target->SetFeatureData(ctAdvancedTrayOptions, table, 8));
    EXPECT_EQ(0u, target->SetFeatureData(ctSubstitutionTable, subst, 6));
    EXPECT_EQ(16u, target->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));

    // A source without tables leaves the read-only object without them.
    DevModePtr bare = New(kind, &m_config);
    // The copy has to free the target's tables even though a direct call to free them is refused
    // on a read-only object.
    EXPECT_EQ(kind.cbScratch, target->CopyFrom(bare.get()));
    EXPECT_EQ(0u, target->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, target->GetFeatureData(ctSubstitutionTable, nullptr, 0));
}

TEST_P(PluginDevMode, SubstitutionTableIsAtMost65535Bytes)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    Bytes big(65536, 0x41);
    // 65535 is the largest size that a 16-bit count can express, and it is accepted; one byte more
    // is refused as a whole and not cut off.
    EXPECT_EQ(65535u, p->SetFeatureData(ctSubstitutionTable, big.data(), 65535));
    EXPECT_EQ(65535u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    // A longer table is refused and the kept one stays.
    big[0] = 0x42;
    EXPECT_EQ(0u, p->SetFeatureData(ctSubstitutionTable, big.data(), 65536));
    Bytes kept(65535, 0);
    EXPECT_EQ(65535u, p->GetFeatureData(ctSubstitutionTable, kept.data(), 65535));
    EXPECT_EQ(Bytes(65535, 0x41), kept);
    // A size of 0 frees the table and returns 0, the same value as a refusal; the query that
    // follows is what tells the two apart.
    EXPECT_EQ(0u, p->SetFeatureData(ctSubstitutionTable, nullptr, 0));
    EXPECT_EQ(0u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));

    // A short block is a size query; a null block frees the table.
    BYTE subst[10] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0 };
    BYTE got[4] = { 9, 9, 9, 9 };
    EXPECT_EQ(10u, p->SetFeatureData(ctSubstitutionTable, subst, 10));
    EXPECT_EQ(10u, p->GetFeatureData(ctSubstitutionTable, got, 4));
    EXPECT_EQ(9, got[0]);
    EXPECT_EQ(0u, p->SetFeatureData(ctSubstitutionTable, nullptr, 10));
    EXPECT_EQ(0u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));

    // A read-only object takes nothing, not even the base's table.
    EXPECT_EQ(10u, p->SetFeatureData(ctSubstitutionTable, subst, 10));
    p->SetReadOnly(1);
    // Freeing counts as a change too, so the substitution table must still have its 10 bytes
    // afterwards.
    EXPECT_EQ(0u, p->SetFeatureData(ctSubstitutionTable, nullptr, 0));
    EXPECT_EQ(0u, p->SetFeatureData(ctAdvancedTrayOptions, subst, 8));
    EXPECT_EQ(10u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    EXPECT_EQ(0u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
}

TEST_P(PluginDevMode, SizeQueries)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    EXPECT_EQ(kind.cbScratch, p->GetDevMode(nullptr, 0));
    // The filler shows whether anything was written: a block one byte too short gets the needed
    // size as the answer and keeps every 0xCC.
    Bytes out(kind.cbScratch, 0xCC);
    EXPECT_EQ(kind.cbScratch, p->GetDevMode(reinterpret_cast<DEVMODEW*>(out.data()), kind.cbScratch - 1));
    EXPECT_EQ(Bytes(kind.cbScratch, 0xCC), out);
    EXPECT_EQ(kind.cbScratch, p->GetDevMode(reinterpret_cast<DEVMODEW*>(out.data()), kind.cbScratch));
    EXPECT_EQ(Scratch(kind), out);

    EXPECT_EQ(kind.cbScratch, p->GetRequiredSize(nullptr));
    Bytes room = Scratch(kind);
    // For PostScript the room adds to the size, 7539 + 9029 = 16568; for PCL the answer stays at
    // 5808. The question concerns the record passed in and changes nothing in the object.
    PutU16(room, 220 + kind.offJobTicket, 0x2345);
    EXPECT_EQ(kind.nType == 1 ? 7539u + 0x2345 : 5808u, p->GetRequiredSize(AsDevMode(room)));
}

TEST(DevModeBase, TrayOptionsTable)
{
    QuietConfigurator config;
    DevModePtr p(new CDevModePs(&config, nullptr, 0));
    EXPECT_EQ(nullptr, p->FindTrayOption(7));
    // Entries are 8 bytes long and are found by their first 16-bit word, low byte first. The bytes
    // 7, 0 make the key 7, and 7, 1 make 0x0107, so a search that compared just the low byte would
    // mix up the two.
    BYTE table[16] = { 7, 0, 9, 0, 1, 0, 0, 0, 7, 1, 11, 0, 2, 0, 0, 0 };
    // Seven bytes hold no entry.
    EXPECT_EQ(7u, p->SetFeatureData(ctAdvancedTrayOptions, table, 7));
    EXPECT_EQ(nullptr, p->FindTrayOption(7));
    EXPECT_EQ(8u, p->SetFeatureData(ctAdvancedTrayOptions, table, 8));
    BYTE* pEntry = static_cast<BYTE*>(p->FindTrayOption(7));
    ASSERT_NE(nullptr, pEntry);
    EXPECT_EQ(0, std::memcmp(table, pEntry, 8));
    EXPECT_EQ(nullptr, p->FindTrayOption(0x0107));
    EXPECT_EQ(16u, p->SetFeatureData(ctAdvancedTrayOptions, table, 16));
    // Looked up again, because setting the table replaced the one that the earlier pointer led
    // into.
    pEntry = static_cast<BYTE*>(p->FindTrayOption(0x0107));
    ASSERT_NE(nullptr, pEntry);
    EXPECT_EQ(0, std::memcmp(table + 8, pEntry, 8));
    // 9 occurs in the second word of the first entry, which is not a key.
    EXPECT_EQ(nullptr, p->FindTrayOption(9));
    // The table comes back whole, and a short block only learns its size.
    BYTE got[16] = {};
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, got, 15));
    EXPECT_EQ(0, got[0]);
    EXPECT_EQ(16u, p->GetFeatureData(ctAdvancedTrayOptions, got, 16));
    EXPECT_EQ(0, std::memcmp(table, got, 16));
    EXPECT_EQ(0u, p->SetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(0u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(nullptr, p->FindTrayOption(7));
}

namespace {

// A layout whose duplex unit and feature states the test decides.
class StateProbe : public CDevModePs
{
public:
    explicit StateProbe(IConfigurator* p) : CDevModePs(p, nullptr, 0) {}
    unsigned int IsDuplexUnitAbsent() override { return m_bNoDuplexUnit; }
    // Adds the chosen reasons in their order, which matters because IsFeatureLocked goes by the
    // first one. The query is noted as well, so a test can tell that the state was not asked for.
    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override
    {
        m_asked.push_back(id);
        for (unsigned n : m_reasons)
            pReasons->Add(static_cast<FeatureReason>(n));
        return m_nState;
    }
    unsigned int m_bNoDuplexUnit = 0;
    unsigned int m_nState = 1;
    std::vector<unsigned> m_reasons;
    std::vector<CapabilityType> m_asked;
};

} // namespace

// Manual duplex is chosen only if the duplex unit is absent and the manual capability is enabled;
// in the other combinations the answer is ctDuplex.
TEST(DevModeBase, DuplexFeatureFollowsTheDuplexUnit)
{
    QuietConfigurator config;
    CCapability manual(CString(L"DuplexManual"), CString(L"TRUE"));
    StateProbe probe(&config);
    EXPECT_EQ(ctDuplex, probe.GetDuplexFeatureId());
    // With a duplex unit present the configurator is not asked at all. The two queries counted
    // further down come from the two calls made without the unit.
    EXPECT_TRUE(config.m_asked.empty());
    probe.m_bNoDuplexUnit = 1;
    EXPECT_EQ(ctDuplex, probe.GetDuplexFeatureId());
    config.m_enabled.push_back(&manual);
    EXPECT_EQ(ctDuplexManual, probe.GetDuplexFeatureId());
    EXPECT_EQ((std::vector<CapabilityType>{ ctDuplexManual, ctDuplexManual }), config.m_asked);
    // The manual capability is still enabled here, so the unit being back is enough to return to
    // ctDuplex.
    probe.m_bNoDuplexUnit = 0;
    EXPECT_EQ(ctDuplex, probe.GetDuplexFeatureId());
}

TEST(DevModeBase, FeatureIsLockedWhenTheFirstReasonSaysSo)
{
    QuietConfigurator config;
    CCapability stapler(CString(L"Stapler"), CString(L"TRUE"));
    StateProbe probe(&config);
    // Not enabled: the state is not even asked.
    probe.m_nState = 3;
    // These values would lock an enabled feature, so the 0 below comes from the missing capability
    // alone.
    probe.m_reasons = { 76 };
    EXPECT_EQ(0u, probe.IsFeatureLocked(ctStapler));
    EXPECT_TRUE(probe.m_asked.empty());
    config.m_enabled.push_back(&stapler);
    // A feature is locked if its state is 3 or 4 and the first reason is 76. The same reason in
    // second place, with state 1, or replaced by 78 does not lock, and an empty list must not be
    // read at its first element.
    const struct
    {
        unsigned nState;
        std::vector<unsigned> reasons;
        unsigned nLocked;
    } cases[] = {
        { 3, { 76 }, 1 }, { 4, { 76, 5 }, 1 }, { 3, { 5, 76 }, 0 }, { 1, { 76 }, 0 }, { 3, {}, 0 }, { 3, { 78 }, 0 },
    };
    for (const auto& c : cases) {
        probe.m_nState = c.nState;
        probe.m_reasons = c.reasons;
        EXPECT_EQ(c.nLocked, probe.IsFeatureLocked(ctStapler)) << c.nState << " " << c.reasons.size();
    }
    // The state must be asked for the feature passed in, not for a fixed one.
    EXPECT_EQ(ctStapler, probe.m_asked.back());
}

TEST_P(PluginDevMode, ExhaustedMemoryLeavesTheObjectAsItWas)
{
    const Kind& kind = GetParam();
    DevModePtr p = New(kind, &m_config);
    GiveTables(p.get());
    Bytes before = RecordOf(p.get());
    Bytes larger = PluginRecord(220, kind.cbScratch - 220 + 400, kind.offFullSize, kind.offOem - 220 + 400);
    // Built before allocations start to fail, because it needs a buffer of its own that is larger
    // than the one p holds. CopyFrom then cannot reuse p's buffer and has to fail.
    DevModePtr source = New(kind, &m_config, AsDevMode(larger));
    {
        FailingAllocation failing;
        // The new buffer has to be obtained before the old record or the tables are given up; in
        // the other order a failure would leave the object with nothing.
        EXPECT_EQ(0u, p->SetDevMode(AsDevMode(larger)));
        EXPECT_EQ(0u, p->CopyFrom(source.get()));
        EXPECT_EQ(nullptr, p->Clone(p.get()));
        BYTE table[16] = {};
        EXPECT_EQ(0u, p->SetFeatureData(ctAdvancedTrayOptions, table, 16));
        EXPECT_EQ(0u, p->SetFeatureData(ctSubstitutionTable, table, 4));
        p->SetDefaults();

        // An object made without memory holds no record and answers for it.
        DevModePtr empty = New(kind, &m_config);
        // The constructor cannot report the failure, so each method has to cope with a null
        // buffer. GetSize then answers with the bare public part of 220 bytes, while GetDevMode
        // returns 0 because there is nothing to copy.
        EXPECT_EQ(nullptr, empty->GetDevModePtr());
        EXPECT_EQ(0u, empty->GetDevMode(nullptr, 0));
        EXPECT_EQ(220u, empty->GetSize());
        empty->SetCRC(1);
        EXPECT_EQ(0u, empty->GetCRC());
        EXPECT_EQ(0, empty->GetLockedFeatures());
        // With a name available, the 0 below is due to the missing buffer and not to a host
        // without a name.
        m_config.m_appName = L"host.exe";
        EXPECT_EQ(0u, empty->UpdateAppName());
        empty->SetDefaults();
    }
    // Checked after the block, so it covers the failed calls and SetDefaults together.
    EXPECT_EQ(before, RecordOf(p.get()));
    EXPECT_EQ(8u, p->GetFeatureData(ctAdvancedTrayOptions, nullptr, 0));
    EXPECT_EQ(6u, p->GetFeatureData(ctSubstitutionTable, nullptr, 0));
    // With memory again, the same calls succeed.
    EXPECT_EQ(static_cast<unsigned>(larger.size()), p->SetDevMode(AsDevMode(larger)));
}

// An object that got no buffer may still be given tables; its end frees them and writes
// no line for a buffer it never had.
TEST_P(PluginDevMode, AnObjectWithoutABufferFreesItsTables)
{
    const Kind& kind = GetParam();
    // Room for the larger of the two classes with the alignment of both. The object is placed here
    // so that its storage outlasts its destruction and its pointers can be read afterwards.
    alignas(CDevModePs) alignas(CDevModePcl) unsigned char storage[std::max(sizeof(CDevModePs), sizeof(CDevModePcl))];
    IDevMode* p = nullptr;
    {
        // With this argument the record's buffer fails but the small tables can still be
        // allocated, as the checks in GiveTables require.
        FailingAllocation failing(true);
        p = kind.nType == 1 ? static_cast<IDevMode*>(new (storage) CDevModePs(&m_config, nullptr, 0))
                            : static_cast<IDevMode*>(new (storage) CDevModePcl(&m_config, nullptr, 0));
        GiveTables(p);
    }
    ASSERT_EQ(nullptr, p->GetDevModePtr());

    LogCapture capture;
    CPluginDevMode* pObject = static_cast<CPluginDevMode*>(p);
    // 0 runs the destructor without freeing the memory, which is needed because the object lies in
    // a local array and did not come from the heap.
    p->Release(0);
    // Destroyed in place: what its end left in the storage can still be looked at.
    BYTE* pTrays = pObject->m_pTrayOptions;
    BYTE* pSubst = pObject->m_pSubstTable;
    EXPECT_EQ(nullptr, pTrays) << "the tray table outlives its object";
    EXPECT_EQ(nullptr, pSubst);
    // The capture began after construction, so any line in it would have been written by the
    // destructor.
    EXPECT_TRUE(Messages(capture).empty());
    // Does nothing when the pointer is null, and keeps a failed run from leaking the table.
    std::free(pTrays);
}

