#pragma once
// Helpers of the DEVMODE tests: a configurator whose printer, paper, message and host
// answers the test sets, DEVMODE images written byte by byte, records placed against a
// no-access page, and the messages of the trace log.
#include "configurator/Configurator.h"
#include "devmode/DevMode.h"
#include "devmode/IDevMode.h"

#include "PackageFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// A configurator of a package (prepared by AddRef when the test needs it initialized)
// that answers the questions whose own answers come later as the test sets them.
class TestConfigurator : public CConfigurator
{
public:
    explicit TestConfigurator(const wchar_t* pszBasePath) : CConfigurator(pszBasePath) {}

    unsigned int GetDriverType() override { return m_nDriverType; }
    bool IsPluginDriver() override { return m_nDriverType != 0; }
    short GetMPManualState() override { return 0; }
    bool GetCustomPaperSize(CustomPaperData* pData) override;
    void GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                           const wchar_t* pszMessageId) override;
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) override;

    struct Paper
    {
        unsigned short nValue;
        unsigned short nLength;
        unsigned short nWidth;
        std::wstring name;
    };

    unsigned int m_nDriverType = 1;
    std::vector<Paper> m_papers;            // the papers the model knows
    std::wstring m_message = L"Untitled";   // the feature message; empty: none
    bool m_bThrowInMessage = false;         // the message question runs out of memory
    std::wstring m_appName;                 // empty: GetApplicationName answers 0

    std::mutex m_mutex;
    std::vector<unsigned short> m_askedPapers;
    std::vector<std::wstring> m_askedMessages;   // feature + "#" + message
    std::vector<unsigned int> m_appNameCalls;    // capacity * 2 + bNotSpooler
};

// A layout of nothing but the public part: every feature goes to the base, and the
// layout's own operations answer nothing.
class PublicLayout : public CDevMode
{
public:
    explicit PublicLayout(IConfigurator* pConfigurator) : CDevMode(pConfigurator)
    {
        NewBuffer(sizeof(DEVMODEW));
        m_pDevMode->dmSize = sizeof(DEVMODEW);
        SetPrivatePointer();
    }
    ~PublicLayout() override = default;
    IDevMode* Clone(IDevMode*) override { return nullptr; }
    unsigned int ValidateEx(BOOL) override { return 0; }
    unsigned int UpdateAppName() override { return 0; }
    void SetCRC(unsigned int) override {}
    unsigned int GetCRC() override { return 0; }
    unsigned char GetLockedFeatures() override { return 0; }
    unsigned int GetDefaultSize() override { return sizeof(DEVMODEW); }
    unsigned int GetRequiredSize(const DEVMODEW*) override { return sizeof(DEVMODEW); }
};

// An object ended through its Release slot.
struct ReleaseDevMode
{
    void operator()(IDevMode* p) const
    {
        if (p != nullptr)
            p->Release(1);
    }
};
typedef std::unique_ptr<IDevMode, ReleaseDevMode> OwnedDevMode;

// An installed test printer and a package of one capability (ColorMode) whose
// configurator, of the given driver type, names that printer and its driver. Prepare()
// initializes the configurator; the fixture releases it.
class PrinterDevModeTest : public ::testing::Test
{
protected:
    explicit PrinterDevModeTest(unsigned int nDriverType);
    ~PrinterDevModeTest() override;

    void Prepare();
    // The record b once the defaults of the fixture's configurator ran over it.
    Bytes WithDefaults(const Bytes& b);
    static std::wstring DoInitLine(IDevMode* p);

    TestPrinter m_printer;
    PackageFixture m_package;
    TestConfigurator m_config;
    bool m_bPrepared = false;
};

// The driver types of the three layouts.
enum LayoutType
{
    ltUni = 0,   // the package's own driver
    ltPs = 1,    // the PostScript plug-in
    ltPcl = 2,   // the PCL plug-in
};
const char* LayoutName(unsigned int nDriverType);
// A new object of the layout of the driver type on the configurator.
OwnedDevMode NewLayout(unsigned int nDriverType, IConfigurator* pConfig, const DEVMODEW* pdm = nullptr,
                       unsigned int bFromRegistry = 0);
// The current user's name; empty when it cannot be read.
std::wstring CurrentUserName();
// A block of cb bytes that begins with the words given; the rest is zero.
Bytes WordBlock(std::initializer_list<unsigned> words, size_t cb);

// The record b taken by an object of the driver type (0 own driver, 1 PostScript, 2 PCL)
// on the configurator, once the defaults ran over it.
Bytes DefaultsOver(IConfigurator* pConfig, unsigned int nDriverType, const Bytes& b);

// The model text with the capabilities given (elements of <Capabilities>).
std::string Model(const std::string& capabilities);

// Little-endian values in a byte image.
void PutU16(Bytes& b, size_t nOffset, unsigned n);
void PutU32(Bytes& b, size_t nOffset, unsigned n);
unsigned GetU16(const Bytes& b, size_t nOffset);
unsigned GetU32(const Bytes& b, size_t nOffset);
void PutText(Bytes& b, size_t nOffset, const std::wstring& s);
// Little-endian words one after the other.
Bytes Words(std::initializer_list<unsigned> words);

// A plug-in record: dmSize and dmDriverExtra, the core record's wCoreFullSize at
// offFullSize of the core (core at dmSize) and the OEM signature at core + full + 4,
// when they fit. Every other byte is 0.
Bytes PluginRecord(unsigned dmSize, unsigned dmDriverExtra, unsigned offFullSize, unsigned cbFull,
                   unsigned nSignature = 0x4D534654);
// The records of both plug-ins as a new printer driver writes them: 220 + 724 + 6595 for
// PostScript, 220 + 572 + 5016 for PCL, with their size fields and OEM header.
Bytes PsImage();
Bytes PclImage();

// The own driver's record from scratch: 220 + 7783 bytes, "PRIV" and iErrorPage 1.
Bytes UniImage();
// A record as an object holds it once adopted into cbHeld bytes: the added zeros are
// counted into dmDriverExtra.
Bytes Widened(Bytes b, size_t cbHeld);

Bytes RecordOf(IDevMode* p);
const DEVMODEW* AsDevMode(const Bytes& b);
// The offsets at which two images differ (all of the longer one's extra bytes too).
std::vector<size_t> Differences(const Bytes& a, const Bytes& b);

// The printer's global default DEVMODE written through SetPrinterW level 8, and read
// back whole (empty when there is none).
bool StorePrinterDevMode(const std::wstring& printer, Bytes record);
Bytes ReadPrinterDevMode(const std::wstring& printer);

// The trace lines without their thread-and-time prefix.
std::vector<std::wstring> Messages(LogCapture& capture);
// Formats like the trace log.
std::wstring Format(const wchar_t* pszFormat, ...);
std::wstring Hex(const void* p);   // the low 32 bits of an address, as "%x" prints them

// Puts an allocator that fails into the DEVMODE code for the lifetime of the object:
// every allocation, or with bBuffersOnly those of 1024 bytes and more (DEVMODE buffers,
// not the small tables kept beside them).
class FailingAllocation
{
public:
    explicit FailingAllocation(bool bBuffersOnly = false);
    ~FailingAllocation();
};
