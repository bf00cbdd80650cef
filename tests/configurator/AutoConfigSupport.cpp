#include "AutoConfigSupport.h"

#include "foundation/Trace.h"

#include <atomic>

namespace {

// Shared by all clock objects, so a second one alive at the same time would move the first, and
// its end would bring back the real ticks for both.
std::atomic<DWORD> g_dwFakeNow{ 0 };

// Has the signature and calling convention of GetTickCount, since both are assigned to the same
// pointer.
DWORD WINAPI FakeTicks()
{
    return g_dwFakeNow.load();
}

} // namespace

FakeClock::FakeClock(DWORD dwStart)
{
    // Set before the pointer is switched, so that a reader never gets a leftover tick through the
    // new function.
    g_dwFakeNow = dwStart;
    g_pfnTickCount = FakeTicks;
}

FakeClock::~FakeClock()
{
    g_pfnTickCount = GetTickCount;
}

void FakeClock::Set(DWORD dwNow)
{
    g_dwFakeNow = dwNow;
}

void FakeClock::Advance(DWORD dwTicks)
{
    // Wraps modulo 2^32 as real ticks do: 0xFFFFFFFF advanced by 2 gives 1.
    g_dwFakeNow += dwTicks;
}

DWORD FakeClock::Now() const
{
    return g_dwFakeNow.load();
}

std::string ModelOf(const std::string& capabilities)
{
    return "<?xml version='1.0' encoding='utf-8'?><Model><Capabilities>" + capabilities + "</Capabilities></Model>";
}

std::string AutoConfigCapability()
{
    std::string items;
    for (const char* pszItem :
         { "DuplexUnit", "OptionalHDD", "PrinterMemory", "RAMDisk", "InternalUSBMemory", "OptionalOutputBin",
           "OptionalInnerOutputBin", "Finisher", "MailBox", "Temperature", "EcoPrinting", "EmulationLanguage",
           "OptionalMPManual", "OptionalImage", "OptionalHolePunch", "OutputBin", "JobEncryption", "PrintMode",
           "SecureReleaseMode", "OptionalDADF" })
        items += std::string("<Item ID='") + pszItem + "' VALUE='TRUE'/>";
    // Kept out of the loop because this item has attributes of its own besides VALUE.
    items += "<Item ID='OptionalTray' VALUE='TRUE' TRAY34='TRUE' PAPERSIZE='TRUE' PAPERTYPE='TRUE'/>";
    return "<Capability ID='AutoConfiguration' VALUE='TRUE' MDL='VL 5100'><Items>" + items + "</Items></Capability>";
}

std::string AutoConfigModel()
{
    // The entries differ in shape and must not be evened out: one tray ID starts with a space,
    // only some items have a PPDKEYWORD, and OptionalImage holds the number in ID and the text in
    // VALUE.
    return ModelOf(
        AutoConfigCapability() +
        "<Capability ID='PaperSource' VALUE='TRUE'><Items><Item ID='Auto' VALUE='7'/><Item ID='Tray1' VALUE='257'/>"
        "<Item ID=' Lower' VALUE='258'/><Item ID='Tray3' VALUE='259'/><Item ID='Tray3 Large' VALUE='263'/>"
        "<Item ID='Tray4' VALUE='264'/><Item ID='MPTray' VALUE='260'/></Items></Capability>"
        "<Capability ID='PaperSize' VALUE='TRUE'><Items><Item ID='A4' VALUE='9'/><Item ID='Letter' VALUE='1'/>"
        "</Items></Capability>"
        "<Capability ID='PaperType' VALUE='TRUE'><Items><Item ID='Plain' VALUE='1'/><Item ID='Thick' VALUE='5'/>"
        "</Items></Capability>"
        "<Capability ID='OptionalTray2' VALUE='TRUE'><Items><Item ID='None' VALUE='0'/><Item ID='Std' VALUE='1'/>"
        "<Item ID='Large' VALUE='2'/></Items></Capability>"
        "<Capability ID='OptionalTray3' VALUE='TRUE'><Items><Item ID='None' VALUE='0'/></Items></Capability>"
        "<Capability ID='OptionalHolePunch' VALUE='TRUE'><Items><Item ID='Off' VALUE='0'/>"
        "<Item ID='Two' VALUE='2' PPDKEYWORD='2Hole'/><Item ID='Three' VALUE='3' PPDKEYWORD='3Hole'/>"
        "<Item ID='4Hole' VALUE='4'/></Items></Capability>"
        "<Capability ID='Quality' VALUE='TRUE'><Items><Item ID='Draft' VALUE='300' PPDKEYWORD='Eco'/>"
        "<Item ID='Fine' VALUE='1200'/></Items></Capability>"
        "<Capability ID='OptionalImage' VALUE='TRUE'><Items><Item ID='7' VALUE='Scanner'/>"
        "<Item ID='9' VALUE='Fax'/></Items></Capability>"
        "<Capability ID='OutputBin' VALUE='0' PERMIT='x'><Constraints ID='Stapler' PERMIT='FALSE'>"
        "<Constraint VALUE='1'/></Constraints><Items><Item ID='AutoSelect' VALUE='0'/><Item ID='FaceDown' VALUE='1'/>"
        "</Items></Capability>");
}

std::string Response(const std::string& configs)
{
    return "<?xml version=\"1.0\"?><AutoConfiguration TYPE=\"Response\">" + configs + "</AutoConfiguration>";
}

std::string TypicalResponse(int nBins)
{
    std::string bins;
    // Names count from zero; with nBins 0 the LogicalOutputBin element is still sent, but empty.
    for (int i = 0; i < nBins; ++i)
        bins += "<Item NAME=\"Output bin " + std::to_string(i) + "\"/>";
    return Response(
        "<Config ID=\"DuplexUnit\" VALUE=\"TRUE\"/><Config ID=\"OptionalHDD\" VALUE=\"1\"/>"
        "<Config ID=\"PrinterMemory\" VALUE=\"1024\"/><Config ID=\"Finisher\" VALUE=\"1\"/>"
        "<Config ID=\"EmulationLanguage\"><Item NAME=\"PCL6\"/><Item NAME=\"QRL\"/></Config>"
        "<Config ID=\"EcoPrinting\" VALUE=\"TRUE\"><Item NAME=\"AdminForcedEco\" VALUE=\"TRUE\" PASSWORD=\"Secret12\"/>"
        "<Item NAME=\"Nup\" VALUE=\"2\"/><Item NAME=\"Duplex\" VALUE=\"1\"/></Config>"
        "<Config ID=\"OptionalTray\"><Item NAME=\"Tray1\" PAPERSIZE=\"A4\"/><Item NAME=\"Tray2\"/></Config>"
        "<Config ID=\"PrintModeUserInboxes\"><Item INDEX=\"2\" NAME=\"Box\"/></Config>"
        "<Config ID=\"LogicalOutputBin\">" + bins + "</Config>");
}

unsigned U16(const std::string& bytes, size_t nOffset)
{
    // Out of range gives a marker rather than an exception, so a short value shows up as a failed
    // comparison.
    if (nOffset + 2 > bytes.size())
        return 0xDEADu;
    return static_cast<unsigned char>(bytes[nOffset]) | static_cast<unsigned char>(bytes[nOffset + 1]) << 8;
}

unsigned U32(const std::string& bytes, size_t nOffset)
{
    // Low half first: bytes 78 56 34 12 give 0x12345678. For the three bytes "abc" only the upper
    // half is missing, giving 0xDEAD6261.
    return U16(bytes, nOffset) | U16(bytes, nOffset + 2) << 16;
}

AutoConfigPrinter::AutoConfigPrinter(DWORD dwAttributes) : TestPrinter(L"FILE:", dwAttributes)
{
    if (IsInstalled()) {
        PrinterData data(Name());
        data.SetNumber(L"AutoConfiguration", 1);
    }
}

bool DeviceResponses::Respond(const std::string& text)
{
    // A new file name for each call, so earlier responses stay untouched and the last one written
    // is the one announced to the module.
    std::wstring file = m_dir.File((L"response" + std::to_wstring(m_nCount++) + L".xml").c_str());
    if (!WriteFileBytes(file, text))
        return false;
    SetNetworkModuleControl(ZEP_N_RESPONSE, file.c_str());
    return true;
}

AutoConfigTest::AutoConfigTest(DWORD dwAttributes, ModuleDoubleKind module)
    : m_printer(dwAttributes), m_module(module), m_dwTimeout(g_dwDeviceQueryTimeout)
{
    ResetNetworkModuleRecord();
}

AutoConfigTest::~AutoConfigTest()
{
    // Release pairs with the AddRef in Prepare and is skipped if that was never reached or failed.
    // The configurator goes before the package it was built on.
    if (m_bPrepared)
        m_pConfig->Release();
    m_pConfig.reset();
    m_pPackage.reset();
    g_dwDeviceQueryTimeout = m_dwTimeout;
    ResetNetworkModuleRecord();
}

void AutoConfigTest::Prepare(const std::string& model)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    if (m_bPrepared)
        m_pConfig->Release();
    // Cleared until the end, because a failing ASSERT returns early and the destructor must not
    // release twice. Such a return leaves only this function; the calling test runs on.
    m_bPrepared = false;
    m_pConfig.reset();
    m_pPackage.reset(new PackageFixture());
    ASSERT_TRUE(CopyModuleDouble(m_module, m_pPackage->File(L"n.dll")));
    m_pPackage->Write(L"c.xml", model);
    m_pConfig = NewConfigurator();
    ASSERT_TRUE(m_pConfig->AddRef());
    m_bPrepared = true;
}

std::unique_ptr<CConfigurator> AutoConfigTest::NewConfigurator() const
{
    return m_pPackage->NewConfigurator(m_printer.Name());
}

void AutoConfigTest::Respond(const std::string& text)
{
    ASSERT_TRUE(m_responses.Respond(text));
}

bool AutoConfigTest::Query()
{
    // Well past the 3000 ms for which stored facts count as fresh, so an unlocked query goes to
    // the device instead of the stored value.
    m_clock.Advance(10000);
    return Facts().GetData();
}

std::string AutoConfigTest::StoredValue() const
{
    std::wstring key = PrinterKey();
    DWORD cb = 0;
    // The first call asks only for the size. A missing value gives "(none)", while a value of zero
    // length gives an empty string.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"AutoConfig", RRF_RT_ANY, nullptr, nullptr, &cb) != ERROR_SUCCESS)
        return "(none)";
    std::string bytes(cb, '\0');
    if (cb != 0 &&
        RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"AutoConfig", RRF_RT_ANY, nullptr, &bytes[0], &cb) != ERROR_SUCCESS)
        return "(none)";
    // The second call sets cb to the bytes it really copied, which may be fewer than were asked
    // for.
    bytes.resize(cb);
    return bytes;
}

void AutoConfigTest::SetStoredValue(const std::string& bytes) const
{
    // The exact bytes without a terminator, so cut and damaged values can be stored as they are;
    // an empty string stores an empty value, not a missing one.
    RegSetKeyValueW(HKEY_CURRENT_USER, PrinterKey().c_str(), L"AutoConfig", REG_BINARY,
                    bytes.data(), static_cast<DWORD>(bytes.size()));
}

std::string AutoConfigTest::StoredBlock() const
{
    std::string value = StoredValue();
    // The block follows a four-byte stamp and the one-byte bidi flag. A value too short to hold it
    // whole, "(none)" included, gives an empty string.
    return value.size() >= 5 + kDeviceFactsSize ? value.substr(5, kDeviceFactsSize) : std::string();
}
