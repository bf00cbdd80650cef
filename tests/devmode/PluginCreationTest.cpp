// Creation of the plug-in DEVMODE objects on an installed test printer: from the
// caller's record, from the printer's stored default DEVMODE, or from scratch, with the
// defaults of an initialized configurator and the caller's public part over them.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/StoredDevMode.h"

#include "DevModeTestSupport.h"
#include "PackageFixture.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <memory>
#include <string>

namespace {

// A valid record of the plug-in with a pattern in every byte that no size field or the
// OEM header holds.
Bytes Patterned(int nType)
{
    // The first 230 bytes stay as in the scratch image; from there byte i holds i * 7 + 3 cut to 8
    // bits, so byte 230 becomes 1613 & 0xFF = 77. Neighbouring bytes differ, so a record that is
    // shifted or only partly copied cannot compare equal. The later steps put back what the
    // plug-in's own test reads.
    Bytes b = nType == 1 ? PsImage() : PclImage();
    Bytes image = b;
    size_t offOem = nType == 1 ? 944 : 792;
    for (size_t i = 230; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    // Keep the core's size fields and the OEM header.
    for (size_t i : { size_t(220 + (nType == 1 ? 112 : 6)), size_t(220 + (nType == 1 ? 148 : 10)) }) {
        b[i] = image[i];
        b[i + 1] = image[i + 1];
    }
    // These twelve bytes include the OEM size and, at offset 4, the signature; with the pattern
    // over them the record would be refused instead of taken.
    for (size_t i = offOem; i < offOem + 12; ++i)
        b[i] = image[i];
    // The core's full size locates the OEM block: 944 - 220 = 724 for PostScript, 792 - 220 = 572
    // for PCL. It has to agree with offOem, where the header was just put back.
    PutU16(b, 220 + (nType == 1 ? 114 : 8), static_cast<unsigned>(offOem - 220));
    return b;
}

const char kModel[] = "<Model><Capabilities><Capability ID='ColorMode' VALUE='TRUE'/></Capabilities></Model>";

// Runs the constructors against a real test printer. Without Prepare the configurator has no
// model, so records come out without defaults; a test that wants them calls Prepare first.
class PluginCreation : public ::testing::Test
{
protected:
    // m_config takes its base path from m_package, which works because m_package is declared, and
    // so constructed, before it. Reordering the members would hand over a path that does not exist
    // yet.
    PluginCreation() : m_config(m_package.m_base.c_str())
    {
        m_package.Write(L"c.xml", kModel);
        m_config.m_strPrinterName = m_printer.Name().c_str();
        m_config.m_strShortPrinterName = m_printer.Name().c_str();
        m_config.m_strDriverName = m_printer.DriverName().c_str();
    }
    ~PluginCreation() override
    {
        if (m_bPrepared)
            m_config.Release();
    }

    void Prepare()
    {
        // A failed assertion returns from here with m_bPrepared still false, so the destructor
        // does not release a reference that was never obtained.
        ASSERT_TRUE(m_config.AddRef());
        m_bPrepared = true;
    }

    OwnedDevMode New(int nType, const DEVMODEW* pdm, unsigned bFromRegistry)
    {
        if (nType == 1)
            return OwnedDevMode(new CDevModePs(&m_config, pdm, bFromRegistry));
        return OwnedDevMode(new CDevModePcl(&m_config, pdm, bFromRegistry));
    }

    // Builds the expected constructor line for a record with a 220-byte public part and the OEM
    // block at its scratch offset. A PostScript record of 7539 bytes gives 220 + 7319 and an OEM
    // part of 6595. The buffer's address is in the line, so the object must exist before the
    // expectation can be written.
    std::wstring PathLine(int nType, const wchar_t* pszPath, IDevMode* p)
    {
        const wchar_t* pszClass = nType == 1 ? L"CDevModePs" : L"CDevModePcl";
        unsigned cb = p->GetSize();
        unsigned offOem = nType == 1 ? 944 : 792;
        return Format(L"%s::%s(0x%s) - from %s: %d + %d bytes (oem: %d bytes)", pszClass, pszClass,
                      Hex(p->GetDevModePtr()).c_str(), pszPath, 220, cb - 220, cb - offOem);
    }

    std::wstring DoInitLine(IDevMode* p)
    {
        return L"CDevMode::DoInit(0x" + Hex(p->GetDevModePtr()) + L") - set default values";
    }

    TestPrinter m_printer;
    PackageFixture m_package;
    TestConfigurator m_config;
    bool m_bPrepared = false;
};

} // namespace

// The printer's default is read and fails the size test with its 220 bytes, which logs one line;
// the object then falls back to the scratch record and logs that as well.
TEST_F(PluginCreation, NewPrinterDefaultIsOnlyThePublicPart)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    EXPECT_EQ(220u, ReadPrinterDevMode(m_printer.Name()).size());
    for (int nType = 1; nType <= 2; ++nType) {
        LogCapture capture;
        OwnedDevMode p = New(nType, nullptr, 1);
        EXPECT_EQ(nType == 1 ? PsImage() : PclImage(), RecordOf(p.get()));
        std::vector<std::wstring> expected = {
            nType == 1 ? L"CDevModePs::Check() - small dm size: 220" : L"CDevModePcl::Check() - small dm size: 220",
            PathLine(nType, L"SCRATCH", p.get()),
        };
        EXPECT_EQ(expected, Messages(capture));
    }
}

TEST_F(PluginCreation, StoredRecordComesBackByteForByte)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    for (int nType = 1; nType <= 2; ++nType) {
        Bytes record = Patterned(nType);
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), record));
        // The spooler keeps it whole but for dmDeviceName, which comes back through an
        // ANSI conversion under Wine.
        Bytes back = ReadPrinterDevMode(m_printer.Name());
        // The sizes must match before the next comparison, which steps 64 bytes into both vectors.
        // Those 64 bytes are dmDeviceName, 32 characters of two bytes.
        ASSERT_EQ(record.size(), back.size());
        ASSERT_EQ(Bytes(record.begin() + 64, record.end()), Bytes(back.begin() + 64, back.end()));
        CStoredDevMode stored(m_printer.Name().c_str());
        EXPECT_GE(stored.Available(), record.size());

        LogCapture capture;
        OwnedDevMode p = New(nType, nullptr, 1);
        // Compared with what the spooler returned, not with what was stored, since the device name
        // may differ between the two.
        EXPECT_EQ(back, RecordOf(p.get())) << nType;
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(nType, L"REGISTRY", p.get()) }, Messages(capture));

        // A stored record of the other plug-in fails the test and is not taken.
        LogCapture other;
        // 3 - nType picks the other plug-in, 2 for 1 and 1 for 2, while the printer still holds
        // the record of nType.
        OwnedDevMode q = New(3 - nType, nullptr, 1);
        EXPECT_EQ(nType == 1 ? PclImage() : PsImage(), RecordOf(q.get()));
        std::vector<std::wstring> lines = Messages(other);
        ASSERT_EQ(2u, lines.size());
        // The PostScript test reads its core size at 220 + 114 of the PCL record, where the
        // pattern holds 0x25 and 0x2C, that is 0x2C25 = 11301. The OEM size is then 5808 - 220 -
        // 11301 = -5713. The PostScript record is long enough for PCL, so it fails later, at the
        // signature.
        EXPECT_EQ(nType == 1 ? L"CDevModePcl::Check() - invalid signature: 0" : L"CDevModePs::Check() - small oem size: -5713",
                  lines[0]);
        EXPECT_EQ(PathLine(3 - nType, L"SCRATCH", q.get()), lines[1]);
    }
}

TEST_F(PluginCreation, CallersRecordWinsAndTheFlagKeepsAwayFromThePrinter)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Patterned(1)));
    Bytes input = PsImage();
    // Makes the input differ from the scratch image and from the patterned record on the printer,
    // so the result shows which of the three was used.
    input[300] = 0x42;
    {
        LogCapture capture;
        OwnedDevMode p = New(1, AsDevMode(input), 1);
        EXPECT_EQ(input, RecordOf(p.get()));
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(1, L"INPUT", p.get()) }, Messages(capture));
    }
    // Bit 0 of the configurator's flags: the stored record is not even looked at.
    m_config.SetConfigFlags(1);
    LogCapture capture;
    OwnedDevMode p = New(1, nullptr, 1);
    EXPECT_EQ(PsImage(), RecordOf(p.get()));
    EXPECT_EQ(std::vector<std::wstring>{ PathLine(1, L"SCRATCH", p.get()) }, Messages(capture));
}

TEST_F(PluginCreation, PrinterThatDoesNotOpen)
{
    // An unknown name and an empty one take the same path: the failed open is logged once and the
    // object builds its scratch record.
    for (const std::wstring& name : { UniqueName(L"ZepNoPrinter "), std::wstring() }) {
        m_config.m_strPrinterName = name.c_str();
        LogCapture capture;
        OwnedDevMode p = New(2, nullptr, 1);
        EXPECT_EQ(PclImage(), RecordOf(p.get()));
        std::vector<std::wstring> expected = { L"CPrinterInfo() - can't open printer '" + name + L"'",
                                               PathLine(2, L"SCRATCH", p.get()) };
        EXPECT_EQ(expected, Messages(capture));
    }
}

TEST_F(PluginCreation, DefaultsOnlyWithAPreparedModelAndNeverOnTheCallersRecord)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    Prepare();
    for (int nType = 1; nType <= 2; ++nType) {
        // The configurator's driver type has to follow the plug-in under test, because the same
        // configurator supplies the defaults to the objects and to DefaultsOver.
        m_config.m_nDriverType = nType;
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Patterned(nType)));
        LogCapture capture;
        OwnedDevMode fromScratch = New(nType, nullptr, 0);
        OwnedDevMode fromPrinter = New(nType, nullptr, 1);
        Bytes input = nType == 1 ? PsImage() : PclImage();
        // The input is the plain image, so a single default applied to it would show up in the
        // comparison below.
        OwnedDevMode fromInput = New(nType, AsDevMode(input), 1);
        std::vector<std::wstring> expected = {
            PathLine(nType, L"SCRATCH", fromScratch.get()), DoInitLine(fromScratch.get()),
            PathLine(nType, L"REGISTRY", fromPrinter.get()), DoInitLine(fromPrinter.get()),
            PathLine(nType, L"INPUT", fromInput.get()),
        };
        EXPECT_EQ(expected, Messages(capture));
        EXPECT_EQ(DefaultsOver(&m_config, nType, nType == 1 ? PsImage() : PclImage()),
                  RecordOf(fromScratch.get()));
        EXPECT_EQ(DefaultsOver(&m_config, nType, Patterned(nType)), RecordOf(fromPrinter.get()));
        EXPECT_EQ(input, RecordOf(fromInput.get()));

        // A clone is never read from the printer.
        LogCapture cloning;
        // The printer still holds the patterned record here, so equality with fromScratch proves
        // that the clone did not read it.
        OwnedDevMode clone(fromPrinter->Clone(nullptr));
        EXPECT_EQ(RecordOf(fromScratch.get()), RecordOf(clone.get()));
        expected = { PathLine(nType, L"SCRATCH", clone.get()), DoInitLine(clone.get()) };
        EXPECT_EQ(expected, Messages(cloning));
    }
}

TEST_F(PluginCreation, CallersPublicPartOverTheDefaults)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    Prepare();
    // The sizes lie on both sides of the two limits: 189 and 220 are copied, 188 and 221 are not.
    for (unsigned dmSize : { 188u, 189u, 220u, 221u }) {
        Bytes input(dmSize, 0);
        for (size_t i = 0; i < dmSize; ++i)
            input[i] = static_cast<unsigned char>(0x30 + i);
        PutU16(input, 68, dmSize);
        PutU16(input, 70, 0);
        for (int nType = 1; nType <= 2; ++nType) {
            m_config.m_nDriverType = nType;
            Bytes expected = DefaultsOver(&m_config, nType, nType == 1 ? PsImage() : PclImage());
            LogCapture capture;
            OwnedDevMode p = New(nType, AsDevMode(input), 0);
            bool bCopied = dmSize > 188 && dmSize <= 220;
            if (bCopied) {
                for (size_t i = 0; i < dmSize; ++i) {
                    // Bytes 68 to 71 are dmSize and dmDriverExtra. They keep the values of the new
                    // record, as the caller's would describe a record without a private part.
                    if (i < 68 || i >= 72)
                        expected[i] = input[i];
                }
            }
            EXPECT_EQ(expected, RecordOf(p.get())) << dmSize << " " << nType;
            std::vector<std::wstring> lines = Messages(capture);
            // The lines come in order: the failed test, the scratch record, the defaults and, if
            // it happens, the copy. The copy being last is what lets the caller's values win over
            // the defaults.
            ASSERT_EQ(bCopied ? 4u : 3u, lines.size()) << dmSize;
            EXPECT_EQ(Format(L"%s::Check() - small dm size: %d", nType == 1 ? L"CDevModePs" : L"CDevModePcl", dmSize),
                      lines[0]);
            if (bCopied) {
                const wchar_t* pszClass = nType == 1 ? L"CDevModePs" : L"CDevModePcl";
                EXPECT_EQ(Format(L"%s::%s(0x%s) - copy public devmode: %d bytes", pszClass, pszClass,
                                 Hex(p->GetDevModePtr()).c_str(), dmSize),
                          lines[3]);
            }
        }
    }
}
