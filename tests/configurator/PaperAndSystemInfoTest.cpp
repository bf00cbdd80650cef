// Paper data of model papers and of the user's stored custom papers, byte for byte, and
// the two system checks: the version table through the replaceable version query and
// the .NET 3.5 key in HKLM.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"
#include "foundation/Localizer.h"

#include "ConfiguratorTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The 80-byte record as it should be: eight 16-bit values, then the command.
std::string PaperRecord(std::initializer_list<int> values, const std::wstring& command)
{
    // Sixteen bytes of numbers and 32 UTF-16 units make the 80 bytes. The mask keeps the low 16
    // bits of a negative value, so -1 would become FF FF.
    PackedBytes bytes;
    for (int v : values)
        bytes.U16(static_cast<unsigned>(v) & 0xFFFF);
    std::wstring field = command;
    field.resize(32, L'\0');
    for (wchar_t c : field)
        bytes.U16(c);
    return bytes.Bytes();
}

std::string Bytes(const PaperData& data)
{
    return std::string(reinterpret_cast<const char*>(&data), sizeof data);
}

// A stored custom paper: offset 0 unused, height, width, then the name.
std::string StoredPaper(unsigned nHeight, unsigned nWidth, const std::wstring& name, size_t cb = 72)
{
    // Sizes are in tenths of a millimetre and come back as dots at 300 per inch: 2100 x 300 / 254
    // rounds to 2480. Of the default 72 bytes, 6 go to the numbers and 66 to the name and its
    // nulls.
    PackedBytes bytes;
    bytes.U16(0xBEEF).U16(nHeight).U16(nWidth);
    for (wchar_t c : name)
        bytes.U16(c);
    std::string out = bytes.Bytes();
    // This cuts as well as pads: a cb of 5 ends within the width, and 16 leaves five characters of
    // the name.
    out.resize(cb, '\0');
    return out;
}

class PaperInfo : public ::testing::Test
{
protected:
    PaperInfo() : m_printer(UniqueName(L"ZepNoPrinter "))
    {
        // Only A4 gives all the attributes. Letter leaves out margins, start position and command,
        // and Odd the height too, so that ModelPapersByteForByte can check what stands in for
        // them.
        m_package.Write(L"c.xml",
                        "<Model><Capabilities><Capability ID='PaperSize' VALUE='TRUE'><Items>"
                        "<Item VALUE='9' LEFT='60' TOP='70' RIGHT='80' BOTTOM='90' STARTPOSX='5' STARTPOSY='6' "
                        "WIDTH='2480' HEIGHT='3508' PCLCOMMAND='&amp;l26A'>A4</Item>"
                        "<Item VALUE='1' WIDTH='2550' HEIGHT='3300'>Letter</Item>"
                        "<Item VALUE='-1' WIDTH='1'>Odd</Item>"
                        "</Items></Capability></Capabilities></Model>");
        m_config = m_package.NewConfigurator(m_printer);
    }
    ~PaperInfo() override
    {
        // NothingBeforeTheModelIsRead never calls AddRef, so only an initialised configurator has
        // a hold to give back.
        if (m_config->IsInitialized())
            m_config->Release();
    }

    void StoreCustomPaper(int nIndex, const std::string& bytes)
    {
        // The value name carries the configurator's capability suffix and then the index. Storing
        // again under the same index replaces the value, which lets one index serve a whole table
        // of cases.
        std::wstring name = L"UI" + std::wstring(m_config->GetCapSuffix()) + L"PaperSizeCustomData" +
                            std::to_wstring(nIndex);
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, m_package.PrinterKey(m_printer).c_str(),
                                                 name.c_str(), REG_BINARY, bytes.data(),
                                                 static_cast<DWORD>(bytes.size())));
    }

    PackageFixture m_package;
    std::wstring m_printer;
    std::unique_ptr<CConfigurator> m_config;
};

} // namespace

TEST_F(PaperInfo, NothingBeforeTheModelIsRead)
{
    PaperData data;
    // The pattern fills the record so that a write by a refused call would show in the final
    // comparison.
    std::memset(&data, 0x5A, sizeof data);
    LogCapture cap;
    EXPECT_FALSE(m_config->GetPaperInfo(9, &data));
    EXPECT_FALSE(m_config->GetCustomPaperInfo(28672, &data));
    auto lines = cap.Lines();
    EXPECT_TRUE(HasLineEndingWith(
        lines, L"=== Function CConfigurator::GetPaperInfo : capabilities are not available for current configuration"));
    EXPECT_TRUE(HasLineEndingWith(lines, L"=== Function CConfigurator::GetCustomPaperInfo : capabilities are not "
                                         L"available for current configuration"));
    EXPECT_EQ(std::string(sizeof data, '\x5A'), Bytes(data));
}

TEST_F(PaperInfo, ModelPapersByteForByte)
{
    ASSERT_TRUE(m_config->AddRef());
    PaperData data;
    std::memset(&data, 0x5A, sizeof data);
    ASSERT_TRUE(m_config->GetPaperInfo(9, &data));
    EXPECT_EQ(PaperRecord({ 60, 70, 80, 90, 5, 6, 2480, 3508 }, L"&l26A"), Bytes(data));
    // The value is read as a signed 16-bit number.
    ASSERT_TRUE(m_config->GetPaperInfo(0x10001, &data));
    // Of 0x10001 only the low 16 bits count, which is 1 and finds Letter. Its missing margins
    // become 50, its missing start position 0, and the item's name takes the place of the missing
    // command.
    EXPECT_EQ(PaperRecord({ 50, 50, 50, 50, 0, 0, 2550, 3300 }, L"Letter"), Bytes(data));
    ASSERT_TRUE(m_config->GetPaperInfo(0xFFFF, &data));
    // 0xFFFF reads as -1, the value of Odd, whose missing height becomes 0.
    EXPECT_EQ(PaperRecord({ 50, 50, 50, 50, 0, 0, 1, 0 }, L"Odd"), Bytes(data));
    std::string before = Bytes(data);
    EXPECT_FALSE(m_config->GetPaperInfo(2, &data));
    EXPECT_EQ(before, Bytes(data));
    EXPECT_FALSE(m_config->GetPaperInfo(9, nullptr));
}

TEST_F(PaperInfo, StoredCustomPapers)
{
    ASSERT_TRUE(m_config->AddRef());
    StoreCustomPaper(3, StoredPaper(2970, 2100, L"My A4"));
    PaperData data;
    std::memset(&data, 0x5A, sizeof data);
    // The third custom paper through both questions.
    ASSERT_TRUE(m_config->GetPaperInfo(28672 + 3, &data));
    EXPECT_EQ(PaperRecord({ 50, 50, 50, 50, 0, 0, 2480, 3508 }, L"My A4"), Bytes(data));
    std::memset(&data, 0x5A, sizeof data);
    ASSERT_TRUE(m_config->GetCustomPaperInfo(28672 + 3, &data));
    EXPECT_EQ(PaperRecord({ 50, 50, 50, 50, 0, 0, 2480, 3508 }, L"My A4"), Bytes(data));
    // Neither number lies in the custom range: 100 is below 28672, and 0x80000000 is far above it,
    // or negative if taken as signed.
    EXPECT_FALSE(m_config->GetCustomPaperInfo(100, &data));
    EXPECT_FALSE(m_config->GetCustomPaperInfo(0x80000000u, &data));
    EXPECT_FALSE(m_config->GetPaperInfo(28672 + 4, &data)) << "none stored";

    // A value must hold the three 16-bit numbers, 6 bytes, and no more than 72 bytes; 5 and 73
    // fall just outside. The name field takes 32 units including its null, so 31 characters pass
    // and 32 fail, whether or not a null follows them in the stored value. Converted sizes must
    // fit a signed 16-bit number: a width of 27743 gives about 32767.3 and passes as 32767, while
    // 27744 gives about 32768.5 and is refused.
    const struct
    {
        const char* pszWhat;
        std::string stored;
        bool bPaper;
        std::string record;
    } cases[] = {
        { "the sizes only", StoredPaper(10, 20, L"", 6), true, PaperRecord({ 50, 50, 50, 50, 0, 0, 24, 12 }, L"") },
        { "shorter than the sizes", StoredPaper(10, 20, L"", 5), false, "" },
        { "longer than the record", StoredPaper(10, 20, L"x", 73), false, "" },
        { "a name of 31 characters", StoredPaper(2970, 2100, std::wstring(31, L'n')), true,
          PaperRecord({ 50, 50, 50, 50, 0, 0, 2480, 3508 }, std::wstring(31, L'n')) },
        { "a name that fills its field", StoredPaper(2970, 2100, std::wstring(32, L'n')), false, "" },
        { "a name that runs to the value's end", StoredPaper(2970, 2100, std::wstring(32, L'n'), 70), false, "" },
        { "a name cut by the value's end", StoredPaper(2970, 2100, std::wstring(10, L'n'), 16), true,
          PaperRecord({ 50, 50, 50, 50, 0, 0, 2480, 3508 }, std::wstring(5, L'n')) },
        { "the largest width the record holds", StoredPaper(1, 27743, L"w"), true,
          PaperRecord({ 50, 50, 50, 50, 0, 0, 32767, 1 }, L"w") },
        { "a width the record cannot hold", StoredPaper(1, 27744, L"w"), false, "" },
        { "a height the record cannot hold", StoredPaper(0xFFFF, 1, L"h"), false, "" },
    };
    for (const auto& c : cases) {
        StoreCustomPaper(7, c.stored);
        std::memset(&data, 0x5A, sizeof data);
        EXPECT_EQ(c.bPaper, m_config->GetCustomPaperInfo(28672 + 7, &data)) << c.pszWhat;
        EXPECT_EQ(c.bPaper ? c.record : std::string(sizeof data, '\x5A'), Bytes(data)) << c.pszWhat;
    }
}

namespace {

OSVERSIONINFOW g_version;
bool g_bVersionFails = false;
BOOL WINAPI TestVersion(LPOSVERSIONINFOW pInfo)
{
    // The query insists on the size of the plain structure, so a caller that leaves the size
    // unset, or passes the larger structure, gets a failure.
    if (g_bVersionFails || pInfo == nullptr || pInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
        return FALSE;
    *pInfo = g_version;
    return TRUE;
}

} // namespace

TEST(SystemChecks, VersionTable)
{
    CConfigurator config(L"");
    // Wine's own answer (6.1 with service pack 1).
    EXPECT_TRUE(config.IsWinXPSP3OrLater());
    // From 5.2 on the version alone is enough, while 5.1 needs service pack 3 or later. The number
    // in the text is read whole, so 10 passes as ten and is not taken for 1; text without a number
    // fails. In the last row the version would pass, but the query itself fails.
    const struct
    {
        DWORD dwMajor, dwMinor;
        const wchar_t* pszServicePack;
        bool bFails;
        bool bExpected;
    } cases[] = {
        { 5, 1, L"Service Pack 2", false, false },
        { 5, 1, L"Service Pack 3", false, true },
        { 5, 1, L"Service Pack 10", false, true },
        { 5, 1, L"", false, false },
        { 5, 1, L"Service Pack ", false, false },
        { 5, 1, L"Service Pack x", false, false },
        { 5, 0, L"Service Pack 4", false, false },
        { 5, 2, L"", false, true },
        { 6, 0, L"", false, true },
        { 10, 0, L"", false, true },
        { 4, 90, L"Service Pack 6", false, false },
        { 6, 1, L"", true, false },
    };
    // The pointer is global, so it is put back after the loop. An ASSERT inside the loop would
    // return early and leave the replacement in place for later tests.
    decltype(g_pfnGetVersionExW) pfnReal = g_pfnGetVersionExW;
    g_pfnGetVersionExW = TestVersion;
    for (const auto& c : cases) {
        g_version = OSVERSIONINFOW();
        g_version.dwOSVersionInfoSize = sizeof g_version;
        g_version.dwMajorVersion = c.dwMajor;
        g_version.dwMinorVersion = c.dwMinor;
        lstrcpynW(g_version.szCSDVersion, c.pszServicePack, 128);
        g_bVersionFails = c.bFails;
        EXPECT_EQ(c.bExpected, config.IsWinXPSP3OrLater())
            << c.dwMajor << "." << c.dwMinor << " " << WideToUtf8(c.pszServicePack);
    }
    g_pfnGetVersionExW = pfnReal;
}

namespace {

// The .NET 3.5 setup key of the machine, made by the test below an existing parent and
// removed with what was made. Other test programs that ask for it take the same turn.
class DotNetKey
{
public:
    DotNetKey()
    {
        // The paths run from outer to inner, so that a parent exists before its child is made.
        // Inserting at the front turns that order round, which lets the destructor delete a child
        // before its parent, and keys that were already there are not listed for deletion.
        const wchar_t* parts[] = { L"SOFTWARE\\Microsoft\\NET Framework Setup", L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP",
                                   L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5" };
        for (const wchar_t* p : parts) {
            if (!RegKeyExists(HKEY_LOCAL_MACHINE, p)) {
                m_made.insert(m_made.begin(), p);
                HKEY h = nullptr;
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, p, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
                if (h != nullptr)
                    RegCloseKey(h);
            }
        }
        m_bOwn = !m_made.empty();
    }
    ~DotNetKey()
    {
        for (const std::wstring& p : m_made) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, p.c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, p.c_str());
        }
    }
    bool IsOwn() const { return m_bOwn; }
    void Set(const wchar_t* pszName, DWORD dwType, const void* p, DWORD cb)
    {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, pszName, dwType, p, cb);
    }
    void Clear(const wchar_t* pszName) { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, pszName); }

    static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";

private:
    std::vector<std::wstring> m_made;   // innermost first
    bool m_bOwn = false;
};

} // namespace

TEST(SystemChecks, DotNetKeyTable)
{
    // Declared before the key object and therefore destroyed after it, so the turn is held until
    // the keys made here are removed.
    NamedTurn turn(L"Local\\ZepTestDotNetKey");
    CConfigurator config(L"");
    // Stops before anything is changed if the key exists, so an installation already on the
    // machine is left alone.
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, DotNetKey::kKey)) << "Wine has no .NET 3.5";
    EXPECT_FALSE(config.IsDotNet35Installed());
    DotNetKey key;
    ASSERT_TRUE(key.IsOwn());
    const std::wstring kVersion = L"3.5.30729.4926";
    // With the null, the two long versions take 260 and 261 units, 520 and 522 bytes, on either
    // side of the longest version accepted.
    const std::wstring k259(259, L'9');
    const std::wstring k260(260, L'9');
    const struct
    {
        const char* pszWhat;
        const std::wstring* pVersion;   // null: no value
        DWORD dwType;
        int nServicePack;               // -1: no value; -2: a 2-byte value
        bool bExpected;
    } cases[] = {
        { "the key alone", nullptr, REG_SZ, -1, false },
        { "version and service pack 1", &kVersion, REG_SZ, 1, true },
        { "service pack 0", &kVersion, REG_SZ, 0, false },
        { "no service pack", &kVersion, REG_SZ, -1, false },
        { "a service pack of two bytes", &kVersion, REG_SZ, -2, false },
        { "no version", nullptr, REG_SZ, 1, false },
        { "a version of 520 bytes", &k259, REG_SZ, 1, true },
        { "a version of 522 bytes", &k260, REG_SZ, 1, false },
    };
    const std::wstring kEmpty;
    for (const auto& c : cases) {
        // Values left by the row before would otherwise answer for a row that means to have none.
        key.Clear(L"Version");
        key.Clear(L"SP");
        if (c.pVersion != nullptr)
            key.Set(L"Version", c.dwType, c.pVersion->c_str(), static_cast<DWORD>((c.pVersion->size() + 1) * 2));
        if (c.nServicePack >= 0) {
            DWORD dw = static_cast<DWORD>(c.nServicePack);
            key.Set(L"SP", REG_DWORD, &dw, sizeof dw);
        } else if (c.nServicePack == -2) {
            WORD w = 1;
            key.Set(L"SP", REG_BINARY, &w, sizeof w);
        }
        EXPECT_EQ(c.bExpected, config.IsDotNet35Installed()) << c.pszWhat;
    }
    // An empty version.
    key.Set(L"Version", REG_SZ, L"", 2);
    DWORD dw = 1;
    key.Set(L"SP", REG_DWORD, &dw, sizeof dw);
    EXPECT_FALSE(config.IsDotNet35Installed()) << "an empty version";
}
