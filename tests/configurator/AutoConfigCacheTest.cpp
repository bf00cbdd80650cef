// The stored device facts: their freshness under a clock the test sets, the lock that
// freezes them, the layout of the value, its reading by a second configurator and a
// second process, and values that are short or damaged.
#include "AutoConfigSupport.h"

#include "ConfiguratorTestSupport.h"
#include "foundation/Trace.h"

#include <wincrypt.h>

#include <cstdio>
#include <cstring>

namespace {

const std::string kPasswordResponse = Response(
    "<Config ID=\"EcoPrinting\" VALUE=\"TRUE\"><Item NAME=\"AdminForcedEco\" VALUE=\"TRUE\" PASSWORD=\"Pass1234\"/>"
    "</Config><Config ID=\"LogicalOutputBin\"><Item NAME=\"Upper\"/><Item NAME=\"Lower\"/></Config>"
    "<Config ID=\"PrintModeUserInboxes\"><Item INDEX=\"4\" SECURE=\"TRUE\" NAME=\"Mine\"/></Config>"
    "<Config ID=\"DuplexUnit\" VALUE=\"TRUE\"/>");

std::string Bytes(const void* p, size_t cb)
{
    return std::string(static_cast<const char*>(p), cb);
}

std::string Repeat(unsigned char c, size_t n)
{
    return std::string(n, static_cast<char>(c));
}

// The bytes of the current user's protection of the data.
std::string Protected(const std::string& data)
{
    DATA_BLOB in = { static_cast<DWORD>(data.size()), reinterpret_cast<BYTE*>(const_cast<char*>(data.data())) };
    DATA_BLOB out = { 0, nullptr };
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::string();
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

std::string Utf16(const std::wstring& s)
{
    return Bytes(s.data(), s.size() * sizeof(wchar_t));
}

std::string Names(const CDataList<LogicalBinData>& list)
{
    std::string s = list.m_bValid ? "valid:" : "invalid:";
    for (int i = 0; i < list.GetCount(); ++i)
        s += WideToUtf8(list[i].szName) + ",";
    return s;
}

std::string Boxes(const CDataList<MailBoxData>& list)
{
    std::string s = list.m_bValid ? "valid:" : "invalid:";
    for (int i = 0; i < list.GetCount(); ++i)
        s += std::to_string(list[i].wIndex) + "/" + std::to_string(list[i].bSecure) + "/" +
             WideToUtf8(list[i].szName) + ",";
    return s;
}

} // namespace

class AutoConfigCache : public AutoConfigTest
{
};

TEST_F(AutoConfigCache, FreshForThreeSecondsAfterItsStamp)
{
    Prepare();
    Respond(kPasswordResponse);
    ASSERT_TRUE(Query());
    const std::string kValue = StoredValue();
    const DWORD kStamp = 500000;
    const struct
    {
        const char* pszName;
        DWORD dwNow;
        bool bLocked;
        bool bTaken;
    } cases[] = {
        { "2999 ms old", kStamp + 2999, false, true },
        { "3000 ms old", kStamp + 3000, false, true },
        { "3001 ms old", kStamp + 3001, false, false },
        { "a stamp ahead of the clock", kStamp - 1, false, false },
        { "ten minutes old, locked", kStamp + 600000, true, true },
        { "a stamp ahead, locked", kStamp - 1000, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string value = kValue;
        std::memcpy(&value[0], &kStamp, 4);
        SetStoredValue(value);
        m_clock.Set(c.dwNow);
        if (c.bLocked)
            Slots().LockAutoConfigData(true);
        EXPECT_EQ(c.bTaken, Facts().LoadCache());
        if (c.bLocked)
            Slots().LockAutoConfigData(false);
        std::string after = StoredValue();
        // Taken: re-stamped with the reader's tick, the rest as it was.
        EXPECT_EQ(c.bTaken ? c.dwNow : kStamp, U32(after, 0));
        EXPECT_EQ(value.substr(4), after.substr(4));
        EXPECT_EQ(c.bTaken ? c.dwNow : kStamp, Facts().m_dwStamp);
    }
}

TEST_F(AutoConfigCache, ReadersTouchTheFactsInsideTheWindow)
{
    Prepare();
    Respond(kPasswordResponse);
    EXPECT_EQ(46u, Slots().GetMailBoxes(nullptr, 0));   // the first reader asks
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_LOADS));
    // A burst of readers, each inside the window of the last: one query in all.
    for (int i = 0; i < 20; ++i) {
        m_clock.Advance(2000);
        EXPECT_FALSE(Slots().HasJobEncryptionKey());
        EXPECT_EQ(m_clock.Now(), U32(StoredValue(), 0));
    }
    EXPECT_EQ(1, NetworkModuleCount(ZEP_N_LOADS));
    m_clock.Advance(3001);
    Slots().GetMailBoxes(nullptr, 0);
    EXPECT_EQ(2, NetworkModuleCount(ZEP_N_LOADS));

    // Locked, the facts never go stale.
    Slots().LockAutoConfigData(true);
    m_clock.Advance(3600000);
    Slots().GetMailBoxes(nullptr, 0);
    EXPECT_EQ(2, NetworkModuleCount(ZEP_N_LOADS));
    Slots().LockAutoConfigData(false);
    m_clock.Advance(3001);
    Slots().GetMailBoxes(nullptr, 0);
    EXPECT_EQ(3, NetworkModuleCount(ZEP_N_LOADS));
}

TEST_F(AutoConfigCache, TheLockCountsAndTheSwitchIsReadAgainAfterTheLastUnlock)
{
    Prepare();
    EXPECT_TRUE(m_pConfig->GetAutoConfiguration());
    {
        LogCapture log;
        Slots().LockAutoConfigData(true);
        Slots().LockAutoConfigData(false);
        Slots().LockAutoConfigData(false);
        EXPECT_EQ(1u, CountLinesEndingWith(log.Lines(), L"CAutoConfig::UnlockData() Error: Can't unlock unlocked data!"));
        EXPECT_EQ(0, Facts().m_nLockCount);
        Slots().LockAutoConfigData(true);
        EXPECT_EQ(1, Facts().m_nLockCount);
    }
    Slots().LockAutoConfigData(true);
    EXPECT_TRUE(m_pConfig->GetAutoConfiguration());   // read again after the unlocks above
    {
        PrinterData data(m_printer.Name());
        data.SetNumber(L"AutoConfiguration", 0);
    }
    Slots().LockAutoConfigData(false);
    EXPECT_TRUE(m_pConfig->GetAutoConfiguration());   // one lock left: the setting stays as read
    Slots().LockAutoConfigData(false);
    EXPECT_FALSE(m_pConfig->GetAutoConfiguration());   // read from the printer again
}

TEST_F(AutoConfigCache, AStoredAnswerOfNoBidiPrinterLeavesTheFacts)
{
    Prepare();
    Respond(kPasswordResponse);
    ASSERT_TRUE(Query());
    std::string before = Bytes(&Facts().m_Cache, sizeof(DeviceFacts));
    std::string value = StoredValue();
    value[4] = 0;
    std::memset(&value[5], 0x11, kDeviceFactsSize);   // other facts, not taken
    DWORD dwStamp = m_clock.Now() - 10;
    std::memcpy(&value[0], &dwStamp, 4);
    SetStoredValue(value);
    EXPECT_TRUE(Facts().LoadCache());
    EXPECT_EQ(before, Bytes(&Facts().m_Cache, sizeof(DeviceFacts)));
    EXPECT_EQ("valid:Upper,Lower,", Names(Facts().m_LogicalBins));
    EXPECT_EQ(0, Facts().m_bBidi);
    EXPECT_EQ(m_clock.Now(), U32(StoredValue(), 0));
}

TEST_F(AutoConfigCache, TheValueOfFactsWithoutListsOrPassword)
{
    Prepare();
    CAutoConfig& facts = Facts();
    facts.m_bBidi = 1;
    // A password in memory without its flag: not stored either.
    wcscpy(facts.m_Cache.eco.szPassword, L"Xxxxxxxx");
    m_clock.Set(0x12345678);
    facts.SaveCache();
    std::string value = StoredValue();
    ASSERT_EQ(2114u, value.size());
    EXPECT_EQ(0x12345678u, U32(value, 0));
    EXPECT_EQ(1, value[4]);
    std::string block = Bytes(&facts.m_Cache, sizeof(DeviceFacts));
    // The facts block byte for byte, but for the password, which is never stored plain.
    std::string expected = block;
    std::memset(&expected[978], 0, 18);
    EXPECT_EQ(Utf16(L"Xxxxxxxx") + std::string(2, '\0'), block.substr(978, 18));
    EXPECT_EQ(expected, value.substr(5, kDeviceFactsSize));
    EXPECT_EQ(std::string(10, '\0'), value.substr(1057, 10));   // two empty sections, no password
    EXPECT_EQ(std::string(2114 - 1067, '\0'), value.substr(1067));
}

TEST_F(AutoConfigCache, ASecondConfiguratorAndASecondProcessTakeTheStoredFacts)
{
    Prepare();
    Respond(kPasswordResponse);
    ASSERT_TRUE(Query());
    std::string value = StoredValue();
    // The password is protected: not in the clear anywhere in the value.
    EXPECT_EQ(std::string(18, '\0'), value.substr(5 + 978, 18));
    EXPECT_EQ(std::string::npos, value.find(Utf16(L"Pass1234")));
    size_t nPassword = 1060 + 2 * 130 + 3 + 46;
    EXPECT_GT(U32(value, nPassword), 18u);

    std::unique_ptr<CConfigurator> second = NewConfigurator();
    m_clock.Advance(1000);
    ASSERT_TRUE(second->m_pAutoConfig->GetData());
    EXPECT_EQ(0, NetworkModuleCount(ZEP_N_LOADS) - 1);   // no second query
    EXPECT_EQ(Bytes(&Facts().m_Cache, sizeof(DeviceFacts)), Bytes(&second->m_pAutoConfig->m_Cache, sizeof(DeviceFacts)));
    EXPECT_EQ(L"Pass1234", Text(second->m_pAutoConfig->m_Cache.eco.szPassword));
    EXPECT_EQ("valid:Upper,Lower,", Names(second->m_pAutoConfig->m_LogicalBins));
    EXPECT_EQ("valid:4/1/Mine,", Boxes(second->m_pAutoConfig->m_MailBoxes));
    EXPECT_EQ(1, second->m_pAutoConfig->m_bBidi);

    // Another process of the user reads the same.
    TempDir dir;
    std::wstring report = dir.File(L"child.txt");
    SetEnvironmentVariableW(L"ZEP_AC_CHILD_BASE", m_pPackage->m_base.c_str());
    SetEnvironmentVariableW(L"ZEP_AC_CHILD_PRINTER", m_printer.Name().c_str());
    SetEnvironmentVariableW(L"ZEP_AC_CHILD_NOW", std::to_wstring(m_clock.Now() + 500).c_str());
    SetEnvironmentVariableW(L"ZEP_AC_CHILD_REPORT", report.c_str());
    wchar_t szExe[MAX_PATH];
    GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + szExe + L"\" --gtest_filter=AutoConfigChild.*";
    STARTUPINFOW si = { sizeof si };
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(szExe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (const wchar_t* psz : { L"ZEP_AC_CHILD_BASE", L"ZEP_AC_CHILD_PRINTER", L"ZEP_AC_CHILD_NOW", L"ZEP_AC_CHILD_REPORT" })
        SetEnvironmentVariableW(psz, nullptr);
    EXPECT_EQ(0u, dwExit);
    EXPECT_EQ("loaded Pass1234 valid:Upper,Lower, valid:4/1/Mine, mask 5001", ReadFileBytes(report));
    EXPECT_EQ(m_clock.Now() + 500, U32(StoredValue(), 0));   // the child's touch
}

// The other process of the test above: takes the stored facts and reports them.
TEST(AutoConfigChild, ReportsTheStoredFacts)
{
    std::wstring base = EnvironmentText(L"ZEP_AC_CHILD_BASE");
    if (base.empty())
        GTEST_SKIP() << "run by AutoConfigCache.ASecondConfiguratorAndASecondProcessTakeTheStoredFacts";
    std::wstring printer = EnvironmentText(L"ZEP_AC_CHILD_PRINTER");
    FakeClock clock(static_cast<DWORD>(std::stoul(EnvironmentText(L"ZEP_AC_CHILD_NOW"))));
    CConfigurator config(base.c_str());
    config.m_strPrinterName = printer.c_str();
    config.m_strShortPrinterName = printer.c_str();
    CAutoConfig& facts = *config.m_pAutoConfig;
    bool bLoaded = facts.LoadCache();
    char mask[16];
    snprintf(mask, sizeof mask, "%x", static_cast<unsigned>(facts.m_Cache.dwMask));
    std::string report = std::string(bLoaded ? "loaded " : "not loaded ") + WideToUtf8(facts.m_Cache.eco.szPassword) +
                         " " + Names(facts.m_LogicalBins) + " " + Boxes(facts.m_MailBoxes) + " mask " + mask;
    ASSERT_TRUE(WriteFileBytes(EnvironmentText(L"ZEP_AC_CHILD_REPORT"), report));
}

TEST_F(AutoConfigCache, ShortAndDamagedValues)
{
    Prepare();
    Respond(kPasswordResponse);
    ASSERT_TRUE(Query());
    const std::string kGood = StoredValue();
    const std::string kBlock = kGood.substr(5, kDeviceFactsSize);
    // Facts as the query left them, put back before every case.
    const std::string kFacts = Bytes(&Facts().m_Cache, sizeof(DeviceFacts));

    // A block whose texts do not end in their fields, whose tray count is too large,
    // and which claims a password that the value does not hold.
    std::string unterminated = kBlock;
    for (size_t i = 178; i < 690; i += 2) {
        unterminated[i] = 'A';
        unterminated[i + 1] = 0;
    }
    unterminated[160] = unterminated[161] = static_cast<char>(0xFF);
    for (size_t i = 978; i < 996; i += 2) {
        unterminated[i] = 'B';
        unterminated[i + 1] = 0;
    }
    // A password of ours in a block whose flag says it has none: one that was never
    // stored by a save, which stores a password only with its flag.
    std::string unflagged = kBlock;
    unflagged[996] = static_cast<char>(unflagged[996] & ~0x80);
    const std::string kNoLists = std::string(6, '\0');
    std::string longBin = Utf16(std::wstring(65, L'N'));
    std::string longBox = PackedBytes().U16(7).U16(0).Raw(Utf16(std::wstring(21, L'M'))).Bytes();

    // A value stamped a moment ago.
    auto value = [&](const std::string& block, const std::string& lists, const std::string& password) {
        return PackedBytes().U32(m_clock.Now() - 1).U8(1).Raw(block).Raw(lists).Raw(password).Bytes();
    };
    auto section = [](unsigned bValid, unsigned nCount, const std::string& records) {
        return PackedBytes().U8(bValid).U16(nCount).Raw(records).Bytes();
    };
    const std::string kOneBin = Utf16(L"One") + std::string(130 - 6, '\0');
    const std::string kTwoBins = kOneBin + kOneBin;
    const std::string kProtected = Protected(Utf16(L"Pass1234") + std::string(2, '\0'));
    const std::string kProtected17 = Protected(Repeat('p', 17));

    const struct
    {
        const char* pszName;
        std::string stored;
        bool bTaken;
        bool bRestamped;
        std::string bins;         // the bin list afterwards
        std::string password;     // the password afterwards
        bool bPasswordFlag;
    } cases[] = {
        { "empty", "", false, false, "valid:Upper,Lower,", "Pass1234", true },
        { "three bytes", "abc", false, false, "valid:Upper,Lower,", "Pass1234", true },
        { "only a stamp", PackedBytes().U32(0).Bytes(), true, true, "valid:Upper,Lower,", "Pass1234", true },
        { "stamp and bidi", PackedBytes().U32(0).U8(1).Bytes(), true, true, "invalid:", "", false },
        { "a cut block", PackedBytes().U32(0).U8(1).Raw(kBlock.substr(0, 100)).Bytes(), true, true, "invalid:", "",
          false },
        { "the whole value", kGood, true, true, "valid:Upper,Lower,", "Pass1234", true },
        { "two of three bins", value(kBlock, section(1, 3, kTwoBins), ""), true, true, "valid:One,One,", "", false },
        { "a bin without its end", value(kBlock, section(1, 0xFFFF, longBin), ""), true, true,
          "valid:" + Repeat('N', 64) + ",", "", false },
        { "no password section", value(unterminated, kNoLists, ""), true, true, "invalid:", "", false },
        { "a password past the end", value(kBlock, kNoLists, PackedBytes().U32(0xFFFFFFFF).Raw("xyz").Bytes()), true,
          true, "invalid:", "", false },
        { "a password not ours", value(kBlock, kNoLists, PackedBytes().U32(18).Raw(Repeat(7, 18)).Bytes()), true, true,
          "invalid:", "", false },
        { "a password of 17 bytes",
          value(kBlock, kNoLists, PackedBytes().U32(static_cast<unsigned>(kProtected17.size())).Raw(kProtected17).Bytes()),
          true, true, "invalid:", "", false },
        { "a password of ours",
          value(unterminated, kNoLists, PackedBytes().U32(static_cast<unsigned>(kProtected.size())).Raw(kProtected).Bytes()),
          true, true, "invalid:", "Pass1234", true },
        { "a password of ours without its flag",
          value(unflagged, kNoLists, PackedBytes().U32(static_cast<unsigned>(kProtected.size())).Raw(kProtected).Bytes()),
          true, true, "invalid:", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The facts the query left: bins, a password and its flag.
        std::memcpy(&Facts().m_Cache, kFacts.data(), kFacts.size());
        Facts().m_LogicalBins.RemoveAll();
        LogicalBinData bin = {};
        for (const wchar_t* psz : { L"Upper", L"Lower" }) {
            wcscpy(bin.szName, psz);
            Facts().m_LogicalBins.Add(bin);
        }
        Facts().m_LogicalBins.m_bValid = 1;
        std::string stored = c.stored;
        DWORD dwStamp = m_clock.Now() - 1;
        if (stored.size() >= 4)
            std::memcpy(&stored[0], &dwStamp, 4);
        SetStoredValue(stored);
        m_clock.Advance(2);

        EXPECT_EQ(c.bTaken, Facts().LoadCache());
        std::string after = StoredValue();
        EXPECT_EQ(stored.size(), after.size());
        EXPECT_EQ(c.bRestamped ? m_clock.Now() : (stored.size() >= 4 ? dwStamp : U32(stored, 0)), U32(after, 0));
        EXPECT_EQ(c.bins, Names(Facts().m_LogicalBins));
        EXPECT_EQ(c.password, WideToUtf8(Facts().m_Cache.eco.szPassword));
        EXPECT_EQ(c.bPasswordFlag, (Facts().m_Cache.dwEcoFlags & 0x80) != 0);
        // Whatever came, the texts end within their fields.
        EXPECT_EQ(0, Facts().m_Cache.szImageOption[255]);
        EXPECT_EQ(0, Facts().m_Cache.eco.szPassword[8]);
        EXPECT_LE(Facts().m_Cache.wTrayEntryCount, 16);
    }
    // Too short for a stamp: no value, even to a locked reader, and never re-stamped.
    Slots().LockAutoConfigData(true);
    SetStoredValue("abc");
    EXPECT_FALSE(Facts().LoadCache());
    Facts().TouchCache();
    EXPECT_EQ("abc", StoredValue());
    Slots().LockAutoConfigData(false);

    // The mailbox name without its end, in its section after an empty bin section.
    SetStoredValue(value(kBlock, section(0, 0, "") + section(1, 1, longBox), ""));
    EXPECT_TRUE(Facts().LoadCache());
    EXPECT_EQ("valid:7/0/" + Repeat('M', 20) + ",", Boxes(Facts().m_MailBoxes));
    EXPECT_EQ("invalid:", Names(Facts().m_LogicalBins));

    // The unterminated block once loaded: the image text cut at its last unit, the tray
    // count at sixteen.
    SetStoredValue(value(unterminated, kNoLists, ""));
    EXPECT_TRUE(Facts().LoadCache());
    EXPECT_EQ(std::wstring(255, L'A'), std::wstring(Facts().m_Cache.szImageOption));
    EXPECT_EQ(16, Facts().m_Cache.wTrayEntryCount);
}
