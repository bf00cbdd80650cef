// Creation of the own driver's DEVMODE object on an installed test printer: from the
// caller's record, from the printer's stored default DEVMODE, or from scratch, with the
// defaults of an initialized configurator and the caller's public part over them.
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModeUni.h"
#include "devmode/layouts/StoredDevMode.h"

#include "DevModeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A valid own-driver record with a pattern in every byte of its private part but the
// signature. (The spooler passes the public part through an ANSI conversion.)
Bytes Patterned(unsigned dmSize = 220, unsigned dmDriverExtra = 7783)
{
    Bytes b(dmSize + dmDriverExtra, 0);
    for (size_t i = dmSize; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    PutU16(b, 66, 0x0400);
    PutU16(b, 68, dmSize);
    PutU16(b, 70, dmDriverExtra);
    b[dmSize] = 'P'; b[dmSize + 1] = 'R'; b[dmSize + 2] = 'I'; b[dmSize + 3] = 'V';
    return b;
}

class UniCreation : public PrinterDevModeTest
{
protected:
    UniCreation() : PrinterDevModeTest(0) {}

    OwnedDevMode New(const DEVMODEW* pdm, unsigned bFromRegistry)
    {
        return OwnedDevMode(new CDevModeUni(&m_config, pdm, bFromRegistry));
    }

    static std::wstring PathLine(const wchar_t* pszPath, IDevMode* p)
    {
        const DEVMODEW* pdm = p->GetDevModePtr();
        return Format(L"CDevModeUni::CDevModeUni(0x%s) - from %s: %d + %d bytes", Hex(pdm).c_str(), pszPath,
                      static_cast<int>(pdm->dmSize), static_cast<int>(pdm->dmDriverExtra));
    }
};

} // namespace

TEST_F(UniCreation, NewPrinterDefaultIsOnlyThePublicPart)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    EXPECT_EQ(220u, ReadPrinterDevMode(m_printer.Name()).size());
    LogCapture capture;
    OwnedDevMode p = New(nullptr, 1);
    EXPECT_EQ(UniImage(), RecordOf(p.get()));
    std::vector<std::wstring> expected = { L"CDevModeUni::Check() - small dm size: 220", PathLine(L"SCRATCH", p.get()) };
    EXPECT_EQ(expected, Messages(capture));
}

TEST_F(UniCreation, StoredRecordComesBackThroughTheRegistryPath)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // Bit 0 of the configurator's flags does not keep the own driver from the printer.
    for (unsigned nFlags : { 0u, 1u }) {
        m_config.SetConfigFlags(nFlags);
        Bytes record = Patterned();
        record[300] ^= static_cast<unsigned char>(nFlags + 1);
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), record));
        // The spooler keeps it whole but for dmDeviceName, which comes back through an
        // ANSI conversion under Wine.
        Bytes back = ReadPrinterDevMode(m_printer.Name());
        ASSERT_EQ(record.size(), back.size());
        ASSERT_EQ(Bytes(record.begin() + 64, record.end()), Bytes(back.begin() + 64, back.end()));

        LogCapture capture;
        OwnedDevMode p = New(nullptr, 1);
        EXPECT_EQ(back, RecordOf(p.get())) << nFlags;
        std::vector<std::wstring> expected = {
            Format(L"CDevModeUni::CDevModeUni(0x%s) - from REGISTRY: 220 + 7783 bytes", Hex(p->GetDevModePtr()).c_str()),
        };
        EXPECT_EQ(expected, Messages(capture));

        // Without bFromRegistry the printer is not asked.
        LogCapture scratch;
        OwnedDevMode q = New(nullptr, 0);
        EXPECT_EQ(UniImage(), RecordOf(q.get()));
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(L"SCRATCH", q.get()) }, Messages(scratch));
    }
}

TEST_F(UniCreation, ShortAndForeignStoredRecords)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // Only the named fields: widened to the whole record with zeros.
    Bytes shortRecord = Patterned(220, 3335);
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), shortRecord));
    Bytes back = ReadPrinterDevMode(m_printer.Name());
    ASSERT_EQ(3555u, back.size());
    {
        LogCapture capture;
        OwnedDevMode p = New(nullptr, 1);
        EXPECT_EQ(Widened(back, 8003), RecordOf(p.get()));
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(L"REGISTRY", p.get()) }, Messages(capture));
    }

    // A stored record of the PostScript plug-in has no "PRIV" behind its public part.
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), PsImage()));
    LogCapture capture;
    OwnedDevMode p = New(nullptr, 1);
    EXPECT_EQ(UniImage(), RecordOf(p.get()));
    std::vector<std::wstring> expected = { L"CDevModeUni::Check() - invalid signature: 0",
                                           PathLine(L"SCRATCH", p.get()) };
    EXPECT_EQ(expected, Messages(capture));
}

TEST_F(UniCreation, PrinterThatDoesNotOpen)
{
    for (const std::wstring& name : { UniqueName(L"ZepNoUniPrinter "), std::wstring() }) {
        m_config.m_strPrinterName = name.c_str();
        LogCapture capture;
        OwnedDevMode p = New(nullptr, 1);
        EXPECT_EQ(UniImage(), RecordOf(p.get()));
        std::vector<std::wstring> expected = { L"CPrinterInfo() - can't open printer '" + name + L"'",
                                               PathLine(L"SCRATCH", p.get()) };
        EXPECT_EQ(expected, Messages(capture));
    }
}

TEST_F(UniCreation, CallersRecordWinsOverThePrinter)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Patterned()));
    // Named fields only, and one behind a public part longer than 220 bytes: both are
    // taken and widened, the latter to dmSize + 7783.
    for (unsigned dmSize : { 220u, 240u }) {
        Bytes input = Patterned(dmSize, 3335);
        input[dmSize + 10] = 0x42;
        LogCapture capture;
        OwnedDevMode p = New(AsDevMode(input), 1);
        EXPECT_EQ(Widened(input, dmSize + 7783), RecordOf(p.get())) << dmSize;
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(L"INPUT", p.get()) }, Messages(capture));
        EXPECT_EQ(8003u, p->GetRequiredSize(AsDevMode(input)));
    }
}

TEST_F(UniCreation, DefaultsOnlyWithAPreparedModelAndNeverOnTheCallersRecord)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    // An uninitialized configurator: no defaults on any path.
    {
        LogCapture capture;
        OwnedDevMode p = New(nullptr, 0);
        EXPECT_EQ(UniImage(), RecordOf(p.get()));
        EXPECT_EQ(std::vector<std::wstring>{ PathLine(L"SCRATCH", p.get()) }, Messages(capture));
    }
    Prepare();
    ASSERT_TRUE(m_config.IsInitialized());
    Bytes stored = Patterned();
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), stored));
    Bytes back = ReadPrinterDevMode(m_printer.Name());
    LogCapture capture;
    OwnedDevMode fromScratch = New(nullptr, 0);
    OwnedDevMode fromPrinter = New(nullptr, 1);
    Bytes input = Patterned(220, 3335);
    OwnedDevMode fromInput = New(AsDevMode(input), 1);
    std::vector<std::wstring> expected = {
        PathLine(L"SCRATCH", fromScratch.get()), DoInitLine(fromScratch.get()),
        PathLine(L"REGISTRY", fromPrinter.get()), DoInitLine(fromPrinter.get()),
        PathLine(L"INPUT", fromInput.get()),
    };
    EXPECT_EQ(expected, Messages(capture));
    // The defaults go over the scratch record and over the printer's.
    EXPECT_EQ(WithDefaults(UniImage()), RecordOf(fromScratch.get()));
    EXPECT_EQ(WithDefaults(back), RecordOf(fromPrinter.get()));
    EXPECT_EQ(Widened(input, 8003), RecordOf(fromInput.get()));

    // A clone is never read from the printer.
    LogCapture cloning;
    OwnedDevMode clone(fromPrinter->Clone(nullptr));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(RecordOf(fromScratch.get()), RecordOf(clone.get()));
    expected = { PathLine(L"SCRATCH", clone.get()), DoInitLine(clone.get()) };
    EXPECT_EQ(expected, Messages(cloning));
}

TEST_F(UniCreation, CallersPublicPartOverTheDefaults)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    Prepare();
    for (unsigned dmSize : { 188u, 189u, 220u, 221u }) {
        Bytes input(dmSize, 0);
        for (size_t i = 0; i < dmSize; ++i)
            input[i] = static_cast<unsigned char>(0x30 + i);
        PutU16(input, 68, dmSize);
        PutU16(input, 70, 0);
        Bytes expected = WithDefaults(UniImage());
        LogCapture capture;
        OwnedDevMode p = New(AsDevMode(input), 0);
        bool bCopied = dmSize > 188 && dmSize <= 220;
        if (bCopied) {
            for (size_t i = 0; i < dmSize; ++i) {
                if (i < 68 || i >= 72)
                    expected[i] = input[i];
            }
        }
        EXPECT_EQ(expected, RecordOf(p.get())) << dmSize;
        // The copy itself writes no line.
        std::vector<std::wstring> lines = {
            Format(L"CDevModeUni::Check() - small dm size: %d", static_cast<int>(dmSize)),
            PathLine(L"SCRATCH", p.get()),
            DoInitLine(p.get()),
        };
        EXPECT_EQ(lines, Messages(capture)) << dmSize;
    }
}
