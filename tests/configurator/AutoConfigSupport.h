#pragma once
// Helpers of the auto-configuration tests: a bidirectional test printer with its
// "AutoConfiguration" switch on, a package of the test's own with the network-query
// double as its module, the response the double answers, a clock the test sets, and the
// stored value read back.
#include "configurator/AutoConfig.h"
#include "configurator/Configurator.h"

#include "PackageFixture.h"
#include "TestDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The tick source of the library while the object lives; the test moves it.
class FakeClock
{
public:
    explicit FakeClock(DWORD dwStart = 100000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Set(DWORD dwNow);
    void Advance(DWORD dwTicks);
    DWORD Now() const;
};

// The model's capabilities of the tests: an AutoConfiguration capability asking for
// everything, with the model "VL 5100", and the capabilities its answers are matched
// against (paper sources, sizes and types, optional trays 2 and 3, hole punch, quality,
// optional image, output bins).
std::string AutoConfigModel();
// The AutoConfiguration capability of AutoConfigModel alone: every fact asked for,
// OptionalTray with its three attributes, the model "VL 5100".
std::string AutoConfigCapability();
// A model text around the capabilities given.
std::string ModelOf(const std::string& capabilities);
// A response document of the protocol with the Config elements given.
std::string Response(const std::string& configs);
// What a typical device answers: duplex unit, hard disk, memory, finisher, PCL6 and one
// more emulation, eco printing forced by the administrator with a password, N-up and
// duplex, two trays, a user inbox, and nBins logical output bins.
std::string TypicalResponse(int nBins);

// Little-endian reads of a byte image.
unsigned U16(const std::string& bytes, size_t nOffset);
unsigned U32(const std::string& bytes, size_t nOffset);

// A test printer on FILE: with the attributes given (bidi: 0x800) and its
// "AutoConfiguration" switch on; removed with its driver by the destructor.
class AutoConfigPrinter : public TestPrinter
{
public:
    explicit AutoConfigPrinter(DWORD dwAttributes = PRINTER_ATTRIBUTE_ENABLE_BIDI);
};

// The texts the network-query double answers, each from a file of its own in a scratch
// folder that the destructor removes.
class DeviceResponses
{
public:
    // The text the double answers from now on (bytes of its response file, UTF-8).
    bool Respond(const std::string& text);

private:
    TempDir m_dir;
    int m_nCount = 0;
};

class AutoConfigTest : public ::testing::Test
{
protected:
    // A printer with the attributes given (bidi: 0x800) and the switch on.
    explicit AutoConfigTest(DWORD dwAttributes = PRINTER_ATTRIBUTE_ENABLE_BIDI,
                            ModuleDoubleKind module = ModuleDoubleKind::Network);
    ~AutoConfigTest() override;

    // A package of its own with the model and the module double, and its configurator of
    // the printer, prepared (AddRef). A second call starts over with a new package.
    void Prepare(const std::string& model = AutoConfigModel());
    // The text the double answers next (bytes of its response file, UTF-8).
    void Respond(const std::string& text);
    // A fresh query: the clock moved past the facts' window, then GetData.
    bool Query();

    // The stored value "AutoConfig" of the printer's user key; "(none)" without one.
    std::string StoredValue() const;
    void SetStoredValue(const std::string& bytes) const;
    // The facts block as the stored value holds it (from byte 5).
    std::string StoredBlock() const;

    CAutoConfig& Facts() { return *m_pConfig->m_pAutoConfig; }
    IConfigurator& Slots() { return *m_pConfig; }

    // The configurator of the package, for the test's printer.
    std::unique_ptr<CConfigurator> NewConfigurator() const;
    std::wstring PrinterKey() const { return m_pPackage->PrinterKey(m_printer.Name()); }

    FakeClock m_clock;
    AutoConfigPrinter m_printer;
    ModuleDoubleKind m_module;
    DeviceResponses m_responses;
    std::unique_ptr<PackageFixture> m_pPackage;
    std::unique_ptr<CConfigurator> m_pConfig;
    bool m_bPrepared = false;
    DWORD m_dwTimeout;
};
