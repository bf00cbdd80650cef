// IDevMode::ValidateEx of the three driver layouts on a test printer whose stored default
// (level 8) is the reference: the header fields of each class, the reference from the
// default or scratch, the closed gate, the own driver's larger reference, the paper type
// carried in the default source, hostile records against pages without access, the trace
// without secrets, and objects of one configurator from several threads.
#include "devmode/BlockAccess.h"
#include "devmode/DevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include "FeatureTestSupport.h"
#include "GuardedHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The values serve as indexes too: tables[nType] and (nType + 1) % 3 below need ltUni, ltPs and
// ltPcl to be 0, 1 and 2.
const unsigned kTypes[] = { ltUni, ltPs, ltPcl };

// The class name as the trace prints it. Whatever is neither ltPs nor ltPcl gives CDevModeUni.
const wchar_t* ClassOf(unsigned nType)
{
    return nType == ltPs ? L"CDevModePs" : nType == ltPcl ? L"CDevModePcl" : L"CDevModeUni";
}

// The tests depend on these item values: 9 is no paper type here, so it has to be repaired, while
// 0 and 3 may stay. 271 is listed as a source, but 272 and 275 are not, which leaves those two to
// be read as a carried paper type.
const char kModel[] =
    "<Capability ID='ColorMode' VALUE='TRUE'/>"
    "<Capability ID='PaperSource' VALUE='TRUE' PAPERTYPE='TRUE'><Items><Item VALUE='7'/><Item VALUE='1'/>"
    "<Item VALUE='271'/></Items></Capability>"
    "<Capability ID='PaperType' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='3'/></Items></Capability>"
    "<Capability ID='PrintHold' VALUE='TRUE'/>"
    "<Capability ID='JobAccounting' VALUE='TRUE'/>"
    "<Capability ID='Overlay' VALUE='TRUE'/>"
    "<Capability ID='Watermark' VALUE='TRUE'/>"
    "<Capability ID='AdjustmentColorMatching' VALUE='TRUE'/>";

// The stored defaults: the header fields set apart from what scratch holds where the
// reference keeps them (the model's defaults give it dmSpecVersion 0x401, dmScale 100 and
// dmTTOption 3 whatever the printer stored; PostScript takes wOEMExtra and dwSize from
// dmDriverExtra).
Bytes StoredPs()
{
    Bytes b = PsImage();
    PutU16(b, 64, 0x0401);        // dmSpecVersion
    PutU16(b, 66, 0x0602);        // dmDriverVersion
    PutU32(b, 952, 3);            // dmOEMExtra.dwVersion
    return b;
}

// wOEMExtra and dwSize get two different values, 4999 and 5001, so that a repair that took one
// field from the other would show up in the expected numbers.
Bytes StoredPcl()
{
    Bytes b = PclImage();
    PutU16(b, 64, 0x0401);
    PutU16(b, 66, 0x0602);
    PutU16(b, 220 + 10, 4999);    // UNIDRVEXTRA::wOEMExtra
    PutU32(b, 792, 5001);         // dmOEMExtra.dwSize
    PutU32(b, 800, 3);            // dmOEMExtra.dwVersion
    return b;
}

// Only the two versions are set apart here. The own driver's other header fields keep the values
// of the image, such as dmDriverExtra 7783, which with the 220 public bytes makes a record of 8003
// bytes.
Bytes StoredUni()
{
    Bytes b = UniImage();
    PutU16(b, 64, 0x0401);
    PutU16(b, 66, 0x0602);
    return b;
}

Bytes Stored(unsigned nType)
{
    return nType == ltPs ? StoredPs() : nType == ltPcl ? StoredPcl() : StoredUni();
}

// Holds the test printer, the package on disk and the one configurator that the objects of a test
// share. A test calls Prepare first, then makes its layouts with New and reads the trace through
// HeaderLines or Count.
class LayoutValidateEx : public ::testing::Test
{
protected:
    LayoutValidateEx() : m_config(m_package.m_base.c_str())
    {
        m_config.m_strPrinterName = m_printer.Name().c_str();
        m_config.m_strShortPrinterName = m_printer.Name().c_str();
        m_config.m_strDriverName = m_printer.DriverName().c_str();
    }
    // Runs before the members are destroyed, so the configurator is released while the package and
    // the printer still exist.
    ~LayoutValidateEx() override
    {
        if (m_bPrepared)
            m_config.Release();
    }

    // Writes the model before AddRef, so that the package is complete when the configurator is
    // taken into use. m_bPrepared is set after AddRef has succeeded, which leaves the destructor
    // nothing to release when the preparation fails.
    void Prepare(const std::string& model = Model(kModel))
    {
        ASSERT_TRUE(m_printer.IsInstalled());
        m_package.Write(L"c.xml", model);
        ASSERT_TRUE(m_config.AddRef());
        m_bPrepared = true;
    }

    // Sets the driver type of the shared configurator as a side effect, so after several calls it
    // is that of the last object made. With bFromRegistry 1 the record is loaded from the
    // printer's stored default; with 0 it is scratch.
    OwnedDevMode New(unsigned nType, const DEVMODEW* pdm = nullptr, unsigned bFromRegistry = 0)
    {
        m_config.m_nDriverType = nType;
        return NewLayout(nType, &m_config, pdm, bFromRegistry);
    }

    // The lines of the class's own ValidateEx (the header and the default source).
    static std::vector<std::wstring> HeaderLines(LogCapture& capture, unsigned nType)
    {
        std::vector<std::wstring> lines;
        // The opening bracket belongs to the prefix, and the match is tied to the start of the
        // line. Lines that other classes trace during the same call, such as those of the feature
        // steps, are left out.
        const std::wstring prefix = std::wstring(ClassOf(nType)) + L"::ValidateEx(";
        for (const std::wstring& line : Messages(capture)) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Counts lines, not occurrences. Tests compare with 1 where a message has to appear and may
    // not be repeated.
    static size_t Count(const std::vector<std::wstring>& lines, const std::wstring& part)
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
            return line.find(part) != std::wstring::npos;
        }));
    }

    // The order of declaration matters: m_config is built from m_package.m_base, so the package
    // has to be constructed before it and destroyed after it.
    TestPrinter m_printer;
    PackageFixture m_package;
    FactConfigurator m_config;
    bool m_bPrepared = false;
};

// One damaged header field and its expected repair. The shown values are kept apart from the
// stored bits because the trace prints with %d: 0xFFFF shows as 65535 for dmSpecVersion but as -1
// for the signed dmTTOption, and a dwSize of 0xFFFFFFFF shows as -1.
struct HeaderCase
{
    const wchar_t* pszField;
    size_t nOffset;   // in the record
    // Either 2 or 4; it selects the 16-bit or 32-bit access for both the write and the read back.
    unsigned cb;
    unsigned nBent;      // written through the buffer pointer
    unsigned nStored;    // the reference's
    int nBentShown;      // as the trace prints them
    int nStoredShown;
};

} // namespace

// Each case damages one field of a record that otherwise agrees with the reference, so exactly one
// line and one changed value are expected. The cases of a layout run on the same object, each
// starting from the header the previous one left repaired.
TEST_F(LayoutValidateEx, EachHeaderFieldFromTheReferenceWithOneLine)
{
    Prepare();
    const std::vector<HeaderCase> tables[3] = {
        {
            // The own driver; dmScale and dmTTOption are in dmFields below.
            { L"dmDriverExtra", 70, 2, 7700, 7783, 7700, 7783 },
            { L"dmSpecVersion", 64, 2, 0xFFFF, 0x0401, 65535, 0x0401 },
            { L"dmDriverVersion", 66, 2, 0x0400, 0x0602, 0x0400, 0x0602 },
            { L"dmScale", 84, 2, 0x8000, 100, -32768, 100 },
            { L"dmTTOption", 98, 2, 0xFFFF, 3, -1, 3 },
            { L"dwPrivDATA", 220, 4, 0x12345678, 0x56495250, 0x12345678, 0x56495250 },
        },
        {
            // PostScript: the adoption sets wOEMExtra and dwSize from dmDriverExtra.
            { L"PSDRVEXTRA::wOEMExtra", 220 + 148, 2, 100, 6595, 100, 6595 },
            { L"OEMDEV::dmOEMExtra.dwSize", 944, 4, 0xFFFFFFFF, 6595, -1, 6595 },
            { L"dmSpecVersion", 64, 2, 0, 0x0401, 0, 0x0401 },
            { L"dmDriverVersion", 66, 2, 0x0600, 0x0602, 0x0600, 0x0602 },
            { L"OEMDEV::dmOEMExtra.dwVersion", 952, 4, 1, 3, 1, 3 },
            { L"OEMDEV::dmOEMExtra.dwSignature", 948, 4, 0x12345678, 0x4D534654, 0x12345678, 0x4D534654 },
        },
        {
            { L"UNIDRVEXTRA::wOEMExtra", 220 + 10, 2, 5016, 4999, 5016, 4999 },
            { L"OEMDEV::dmOEMExtra.dwSize", 792, 4, 5016, 5001, 5016, 5001 },
            { L"dmSpecVersion", 64, 2, 0, 0x0401, 0, 0x0401 },
            { L"dmDriverVersion", 66, 2, 0x0600, 0x0602, 0x0600, 0x0602 },
            { L"OEMDEV::dmOEMExtra.dwVersion", 800, 4, 0x80000000, 3, INT32_MIN, 3 },
            { L"OEMDEV::dmOEMExtra.dwSignature", 796, 4, 0, 0x4D534654, 0, 0x4D534654 },
        },
    };
    for (unsigned nType : kTypes) {
        // Has to come before New, which loads the record from this default. ValidateEx then takes
        // its reference from the same place, so the two headers agree at the start.
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Stored(nType))) << LayoutName(nType);
        OwnedDevMode dm = New(nType, nullptr, 1);
        IDevMode* p = dm.get();
        // Read once and used for all cases, so the buffer must stay where it is. The dmDriverExtra
        // case allows that: 7700 -> 7783 only returns to the size the record was loaded with.
        BYTE* pRecord = reinterpret_cast<BYTE*>(p->GetDevModePtr());
        // The own driver's table damages dmScale and dmTTOption, which are compared only while
        // their bits are set.
        if (nType == ltUni)
            p->GetDevModePtr()->dmFields |= DM_SCALE | DM_TTOPTION;
        // Nothing to repair in the header of a record taken from the reference's source.
        {
            LogCapture capture;
            p->ValidateEx(FALSE);
            EXPECT_EQ(std::vector<std::wstring>{}, HeaderLines(capture, nType)) << LayoutName(nType);
        }
        // For dmScale, 0x8000 goes into the two bytes at offset 84, the trace has to say -32768 ->
        // 100, and the same two bytes must then read 100.
        for (const HeaderCase& c : tables[nType]) {
            if (c.cb == 4)
                StoreU32(pRecord, c.nOffset, c.nBent);
            else
                StoreU16(pRecord, c.nOffset, c.nBent);
            // Opened after the damage is written, so that it holds the lines of this one call.
            LogCapture capture;
            EXPECT_EQ(1u, p->ValidateEx(FALSE)) << LayoutName(nType) << " " << WideToUtf8(c.pszField);
            // The whole list is compared, not just searched, so a second repair set off by the
            // first would fail the case.
            const std::vector<std::wstring> expected = {
                Format(L"%s::ValidateEx(0x%x) - '%s' has been validated: %d -> %d", ClassOf(nType),
                       TraceAddress(pRecord), c.pszField, c.nBentShown, c.nStoredShown),
            };
            EXPECT_EQ(expected, HeaderLines(capture, nType));
            // Read back from the record itself, because the trace line alone would not prove that
            // the value was stored.
            const unsigned nNow = c.cb == 4 ? LoadU32(pRecord, c.nOffset) : LoadU16(pRecord, c.nOffset);
            EXPECT_EQ(c.nStored, nNow) << LayoutName(nType) << " " << WideToUtf8(c.pszField);
            // The repair changes bytes of the record, so the checksum must have been renewed after
            // the last write.
            EXPECT_EQ(1u, p->CheckCRC()) << LayoutName(nType) << " " << WideToUtf8(c.pszField);
        }
    }
}

// Both fields start with values that differ from the reference's 100 and 3, so a missing line
// means that the clear bit held the repair back, not that the values agreed.
TEST_F(LayoutValidateEx, ScaleAndTrueTypeOptionOnlyWithTheirBits)
{
    Prepare();
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), StoredUni()));
    OwnedDevMode dm = New(ltUni, nullptr, 1);
    DEVMODEW* pdm = dm->GetDevModePtr();
    pdm->dmFields &= ~static_cast<DWORD>(DM_SCALE | DM_TTOPTION);
    pdm->dmScale = 50;
    pdm->dmTTOption = 1;
    {
        LogCapture capture;
        dm->ValidateEx(FALSE);
        EXPECT_EQ(50, pdm->dmScale) << "kept without DM_SCALE";
        EXPECT_EQ(0u, Count(HeaderLines(capture, ltUni), L"'dmScale'"));
        // Only the trace is checked for the option. Its value says nothing here, since the feature
        // steps write dmTTOption later in the same call.
        EXPECT_EQ(0u, Count(HeaderLines(capture, ltUni), L"'dmTTOption'"));
    }
    // With the bit the reference's option is taken (the feature steps write PrinterFonts,
    // and with it dmTTOption, back afterwards).
    pdm->dmFields &= ~static_cast<DWORD>(DM_SCALE);
    pdm->dmFields |= DM_TTOPTION;
    pdm->dmTTOption = 2;
    LogCapture capture;
    dm->ValidateEx(FALSE);
    EXPECT_EQ(std::vector<std::wstring>{ Format(L"CDevModeUni::ValidateEx(0x%x) - 'dmTTOption' has been validated: 2 -> 3",
                                                 TraceAddress(pdm)) },
              HeaderLines(capture, ltUni));
    // Each field depends on its own bit: the option was repaired, yet the scale beside it stays
    // 50.
    EXPECT_EQ(50, pdm->dmScale);
}

// Goes through the sources of the reference for each layout: the printer's stored default, nothing
// at all once the record has been validated, an object set by the caller, and scratch when the
// printer cannot be opened.
TEST_F(LayoutValidateEx, TheReferenceFromTheDefaultOrScratch)
{
    Prepare();
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Stored(nType))) << pszType;
        OwnedDevMode dm = New(nType);
        IDevMode* p = dm.get();
        {
            LogCapture capture;
            EXPECT_EQ(1u, p->ValidateEx(FALSE)) << pszType << ": the scratch header differs from the default";
            // Exactly one such line shows that the reference was built from the stored default,
            // and built once for the call.
            EXPECT_EQ(1u, Count(Messages(capture), L") - from REGISTRY: ")) << pszType << ": the reference";
            // The trace prints decimals: 1538 is the stored 0x0602, so the own driver's line reads
            // 1024 -> 1538 and that of the other two 1536 -> 1538.
            const std::wstring line =
                Format(L"'dmDriverVersion' has been validated: %d -> 1538", nType == ltUni ? 0x0400 : 0x0600);
            EXPECT_EQ(1u, Count(HeaderLines(capture, nType), line)) << pszType;
            EXPECT_EQ(0x0602, p->GetDevModePtr()->dmDriverVersion) << pszType;
        }
        {
            // The gate is closed now: no reference is made, nothing changes.
            const Bytes before = RecordOf(p);
            LogCapture capture;
            EXPECT_EQ(0u, p->ValidateEx(FALSE)) << pszType;
            EXPECT_EQ(0u, Count(Messages(capture), L") - from ")) << pszType;
            EXPECT_EQ(before, RecordOf(p)) << pszType;
        }
        {
            // The object's own reference is used as it is.
            OwnedDevMode ref = New(nType);
            // Neither scratch nor the default holds 0x0333, so this write opens the gate again and
            // gives the header something to repair.
            p->GetDevModePtr()->dmSpecVersion = 0x0333;
            p->SetReference(ref.get());
            LogCapture capture;
            EXPECT_EQ(1u, p->ValidateEx(FALSE)) << pszType;
            EXPECT_EQ(0u, Count(Messages(capture), L") - from REGISTRY: ")) << pszType;
            EXPECT_EQ(0x0401, p->GetDevModePtr()->dmSpecVersion) << pszType;
            // This tells the two sources apart. The first call left 0x0602 from the stored default
            // in the record; going back to scratch's version proves that the object set above was
            // used.
            EXPECT_EQ(nType == ltUni ? 0x0400 : 0x0600, p->GetDevModePtr()->dmDriverVersion)
                << pszType << ": the reference's";
            // ref is destroyed at the end of this block while p lives on, so the pointer has to be
            // taken back first.
            p->SetReference(nullptr);
        }
    }
    // A printer that cannot be opened: the reference is scratch.
    m_config.m_strPrinterName = L"ZepNoSuchPrinter";
    // No default can be read under this name, so the expected 0x0401 can come only from scratch.
    for (unsigned nType : kTypes) {
        OwnedDevMode dm = New(nType);
        dm->GetDevModePtr()->dmSpecVersion = 0x0333;
        LogCapture capture;
        EXPECT_EQ(1u, dm->ValidateEx(FALSE)) << LayoutName(nType);
        EXPECT_EQ(1u, Count(Messages(capture), L"can't open printer 'ZepNoSuchPrinter'")) << LayoutName(nType);
        EXPECT_EQ(0x0401, dm->GetDevModePtr()->dmSpecVersion) << LayoutName(nType) << ": scratch's";
    }
}

// Pairs each layout with the next one: own driver with PostScript, PostScript with PCL, PCL with
// own driver. Header offsets of one driver mean nothing in another's record, whereas features are
// read through the object and can still be taken over.
TEST_F(LayoutValidateEx, AReferenceWithoutARecordOfTheDriver)
{
    Prepare();
    for (unsigned nType : kTypes) {
        const char* pszType = LayoutName(nType);
        OwnedDevMode dm = New(nType);
        // Another driver's record repairs no header field; its features still serve.
        OwnedDevMode other = New((nType + 1) % 3);
        // 3 is a paper type of the model and 9 is not, so the repair must replace 9, and the 3 it
        // ends with can be traced to the reference.
        SetWords(other.get(), ctPaperType, { 3 });
        SetWords(dm.get(), ctPaperType, { 9 });
        dm->GetDevModePtr()->dmSpecVersion = 0x0333;
        dm->SetReference(other.get());
        // Making the other object left its driver type in the shared configurator; the validated
        // object needs its own back.
        m_config.m_nDriverType = nType;
        LogCapture capture;
        EXPECT_EQ(1u, dm->ValidateEx(FALSE)) << pszType;
        const std::vector<std::wstring> expected = {
            Format(L"%s::ValidateEx(0x%x) - the reference holds no record of the driver: header kept", ClassOf(nType),
                   TraceAddress(dm->GetDevModePtr())),
        };
        EXPECT_EQ(expected, HeaderLines(capture, nType)) << pszType;
        EXPECT_EQ(0x0333, dm->GetDevModePtr()->dmSpecVersion) << pszType;
        EXPECT_EQ(3u, WordOf(dm.get(), ctPaperType)) << pszType << ": the reference's paper type";
        dm->SetReference(nullptr);
    }
}

// A reference with a longer private part makes the record grow. The first half follows the new
// size through to the buffer and the checksum, the second keeps the old size when the buffer
// cannot be had.
TEST_F(LayoutValidateEx, TheOwnDriversLargerReference)
{
    Prepare();
    Bytes stored = StoredUni();
    // The bytes and dmDriverExtra grow together, so the stored record stays consistent: 8003 + 500
    // = 8503 = 220 + 8283.
    stored.resize(stored.size() + 500, 0);
    PutU16(stored, 70, 7783 + 500);
    ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), stored));
    {
        OwnedDevMode dm = New(ltUni);
        auto* p = static_cast<CDevMode*>(dm.get());
        const Bytes before = RecordOf(p);
        LogCapture capture;
        EXPECT_EQ(1u, p->ValidateEx(FALSE));
        EXPECT_EQ(1u, Count(HeaderLines(capture, ltUni), Format(L"'dmDriverExtra' has been validated: 7783 -> 8283")));
        EXPECT_EQ(220u + 8283u, p->GetSize());
        // The capacity must have grown along with the record, or the new size would reach past the
        // buffer.
        EXPECT_GE(p->m_cbDevMode, p->GetSize());
        const Bytes after = RecordOf(p);
        EXPECT_EQ(Bytes(500, 0), Bytes(after.end() - 500, after.end())) << "the grown tail is zero";
        EXPECT_EQ(1u, p->CheckCRC());
    }
    {
        // Without memory for the larger buffer the own size stays, traced.
        OwnedDevMode dm = New(ltUni);
        // Made while memory is still to be had and handed over as the reference, so the validation
        // under the failing allocation already has one with dmDriverExtra 8283.
        OwnedDevMode ref = New(ltUni, nullptr, 1);
        auto* p = static_cast<CDevMode*>(dm.get());
        p->SetReference(ref.get());
        LogCapture capture;
        {
            // Kept to this inner block, so that collecting the trace lines afterwards is no longer
            // affected.
            FailingAllocation noBuffers(true);
            p->ValidateEx(FALSE);
        }
        const std::vector<std::wstring> lines = HeaderLines(capture, ltUni);
        EXPECT_EQ(1u, Count(lines, Format(L"CDevModeUni::ValidateEx(0x%x) - no memory for %d bytes: 'dmDriverExtra' kept",
                                          TraceAddress(p->m_pDevMode), 220 + 8283)));
        EXPECT_EQ(0u, Count(lines, L"'dmDriverExtra' has been validated"));
        // 220 + 7783: after the failed growth the record still has its old size, which fits the
        // old buffer.
        EXPECT_EQ(8003u, p->GetSize());
        p->SetReference(nullptr);
    }
}

// A default source that is not in the model's list can carry a paper type, counted from 272: 275 -
// 272 gives type 3, and 272 gives type 0. The type then goes to the paper type feature, and the
// public field gets the private part's source, here 7.
TEST_F(LayoutValidateEx, APaperTypeCarriedInTheDefaultSource)
{
    Prepare();
    const struct
    {
        const char* pszWhat;
        unsigned nSource;
        // The private paper type beforehand. When it already equals the carried one, as with 3 and
        // 275, the PaperType line is not expected.
        unsigned nOwnType;
        // False clears DM_DEFAULTSOURCE, and the public field then has no say: 275 gives neither a
        // type nor a line.
        bool bBit;
        unsigned nType;
        unsigned nDefaultSource;
        unsigned nPaperSource;
        std::vector<std::wstring> parts;   // the lines of the step, in order
    } cases[] = {
        { "275: paper type 3, the source from the private part", 275, 0, true, 3, 7, 7,
          { L"'dmDefaultSource' has been validated: 275 -> 7", L"feature has been validated: PaperType" } },
        { "275 with paper type 3 already", 275, 3, true, 3, 7, 7, { L"'dmDefaultSource' has been validated: 275 -> 7" } },
        { "272: paper type 0", 272, 3, true, 0, 7, 7,
          { L"'dmDefaultSource' has been validated: 272 -> 7", L"feature has been validated: PaperType" } },
        { "271 is a source", 271, 0, true, 0, 271, 271, { L"feature has been validated: PaperSource" } },
        // The worker writes the paper source back all the same, and with it the public one.
        { "without DM_DEFAULTSOURCE nothing", 275, 0, false, 0, 7, 7, {} },
    };
    for (unsigned nLayout : kTypes) {
        for (const auto& c : cases) {
            const std::string what = std::string(LayoutName(nLayout)) + ": " + c.pszWhat;
            OwnedDevMode dm = New(nLayout);
            OwnedDevMode ref = New(nLayout);
            dm->SetReference(ref.get());
            SetWords(dm.get(), ctPaperSource, { 7 });
            SetWords(dm.get(), ctPaperType, { c.nOwnType });
            DEVMODEW* pdm = dm->GetDevModePtr();
            // Written last and past the feature calls, because storing the paper source also sets
            // this public field and would undo the damage.
            pdm->dmDefaultSource = static_cast<short>(c.nSource);
            if (!c.bBit)
                pdm->dmFields &= ~static_cast<DWORD>(DM_DEFAULTSOURCE);
            LogCapture capture;
            dm->ValidateEx(FALSE);
            std::vector<std::wstring> lines;
            for (const std::wstring& line : Messages(capture)) {
                // Keeps the lines of the step in their order and cuts off class, method and
                // address, so that one table serves all three layouts. What is left reads like
                // 'dmDefaultSource' has been validated: 275 -> 7.
                if (line.find(L"dmDefaultSource") != std::wstring::npos ||
                    line.find(L"validated: PaperType") != std::wstring::npos ||
                    line.find(L"validated: PaperSource") != std::wstring::npos)
                    lines.push_back(line.substr(line.find(L") - ") + 4));
            }
            std::vector<std::wstring> expected;
            for (const std::wstring& part : c.parts)
                expected.push_back(part);
            for (std::wstring& line : lines) {
                // Feature lines have more text in front of this phrase; it is dropped so that they
                // compare with the short form in the table.
                size_t n = line.find(L"feature has been validated");
                if (n != std::wstring::npos)
                    line = line.substr(n);
            }
            EXPECT_EQ(expected, lines) << what;
            EXPECT_EQ(c.nType, WordOf(dm.get(), ctPaperType)) << what;
            EXPECT_EQ(static_cast<short>(c.nDefaultSource), pdm->dmDefaultSource) << what;
            EXPECT_EQ(c.nPaperSource, WordOf(dm.get(), ctPaperSource)) << what;
            dm->SetReference(nullptr);
        }
    }
}

// Here 275 is itself a listed source and the model has no PaperType. The numbers tell the outcomes
// apart: taking 275 to pieces would give type 3, keeping the own type 5, and the reference gives
// the expected 2.
TEST_F(LayoutValidateEx, APaperTypeWithoutItsCapability)
{
    Prepare(Model("<Capability ID='PaperSource' VALUE='TRUE' PAPERTYPE='TRUE'>" + Items("7,275") +
                  "</Capability>"));
    for (unsigned nLayout : kTypes) {
        OwnedDevMode dm = New(nLayout);
        OwnedDevMode ref = New(nLayout);
        SetWords(ref.get(), ctPaperType, { 2 });
        dm->SetReference(ref.get());
        SetWords(dm.get(), ctPaperSource, { 7 });
        SetWords(dm.get(), ctPaperType, { 5 });
        dm->GetDevModePtr()->dmDefaultSource = 275;
        LogCapture capture;
        dm->ValidateEx(FALSE);
        EXPECT_EQ(2u, WordOf(dm.get(), ctPaperType)) << LayoutName(nLayout) << ": the reference's type";
        const std::vector<std::wstring> lines = Messages(capture);
        EXPECT_EQ(1u, Count(lines, L"feature has been validated: PaperType")) << LayoutName(nLayout);
        EXPECT_EQ(0u, Count(lines, L"'dmDefaultSource'")) << LayoutName(nLayout);
        dm->SetReference(nullptr);
    }
}

// Crosses every layout with every kind of damage and both values of the argument. With buffers
// placed against pages without access, a read or write beyond the end stops the test at once, so
// the result of ValidateEx itself is not compared.
TEST_F(LayoutValidateEx, HostileRecordsAgainstPagesWithoutAccess)
{
    Prepare();
    GuardedHeap heap("test_layout_validate_ex");
    struct Bend
    {
        const char* pszWhat;
        // Gets the buffer's size as well, so that a bend which fills the private part can end
        // exactly at the last byte.
        void (*pfn)(DEVMODEW* pdm, unsigned cb);
    };
    // The sizes are chosen around field borders: dmSize 71 ends in the middle of dmDriverExtra,
    // which begins at offset 70, and 221 lies one byte beyond the 220 of the public part.
    const Bend bends[] = {
        { "as it is", [](DEVMODEW*, unsigned) {} },
        { "dmSize 0", [](DEVMODEW* pdm, unsigned) { pdm->dmSize = 0; } },
        { "dmSize 71", [](DEVMODEW* pdm, unsigned) { pdm->dmSize = 71; } },
        { "dmSize 188", [](DEVMODEW* pdm, unsigned) { pdm->dmSize = 188; } },
        { "dmSize 221", [](DEVMODEW* pdm, unsigned) { pdm->dmSize = 221; } },
        { "dmSize 0xFFFF", [](DEVMODEW* pdm, unsigned) { pdm->dmSize = 0xFFFF; } },
        { "dmDriverExtra 0", [](DEVMODEW* pdm, unsigned) { pdm->dmDriverExtra = 0; } },
        { "dmDriverExtra 0xFFFF", [](DEVMODEW* pdm, unsigned) { pdm->dmDriverExtra = 0xFFFF; } },
        { "the core's full size 0xFFFF",
          [](DEVMODEW* pdm, unsigned) { StoreU16(pdm, 220 + 114, 0xFFFF); StoreU16(pdm, 220 + 8, 0xFFFF); } },
        { "every private byte 0xFF",
          [](DEVMODEW* pdm, unsigned cb) { std::memset(reinterpret_cast<BYTE*>(pdm) + 220, 0xFF, cb - 220); } },
    };
    // Texts that fill their fields, and names that are not to be looked for.
    auto hostileBlocks = [](IDevMode* p) {
        Bytes colour(82, 0);
        PutU16(colour, 0, 4);
        PutText(colour, 10, std::wstring(32, L'C'));
        p->SetFeatureData(ctAdjustmentColorMatching, colour.data(), 82);
        // 260 characters from offset 4 take 520 bytes and end at 524, the last byte of the block,
        // so no terminator fits.
        Bytes overlay(524, 0);
        PutU16(overlay, 0, 1);
        PutText(overlay, 4, std::wstring(260, L'O'));
        p->SetFeatureData(ctOverlay, overlay.data(), 524);
        Bytes watermark(594, 0);
        PutText(watermark, 12, std::wstring(257, L'W'));
        p->SetFeatureData(ctWatermark, watermark.data(), 594);
        // All 32 characters are used. Code that looked for a terminator would run on into
        // dmSpecVersion.
        WCHAR* pszName = p->GetDevModePtr()->dmDeviceName;
        for (int i = 0; i < 32; ++i)
            pszName[i] = L'D';
    };
    const std::wstring names[] = { L"*", L"..\\x", L"\\\\.\\PhysicalDrive0", std::wstring(32, L'N') };
    m_config.m_lumatikFolder = L"C:\\";
    for (unsigned nType : kTypes) {
        for (const Bend& bend : bends) {
            for (BOOL bResolveStored : { FALSE, TRUE }) {
                const std::string what = std::string(LayoutName(nType)) + " " + bend.pszWhat;
                OwnedDevMode dm = New(nType);
                hostileBlocks(dm.get());
                Bytes colour(82, 0);
                PutU16(colour, 0, 4);
                // Replaces the colour text set by hostileBlocks. The index of the bend modulo 4
                // picks the name, so the ten bends go through all four names at least twice.
                PutText(colour, 10, names[(&bend - bends) % 4]);
                dm->SetFeatureData(ctAdjustmentColorMatching, colour.data(), 82);
                auto* p = static_cast<CDevMode*>(dm.get());
                // The damage goes in last, straight into the buffer, so that the blocks above were
                // stored while the header was still intact.
                bend.pfn(p->m_pDevMode, p->m_cbDevMode);
                p->ValidateEx(bResolveStored);
                // Whatever sizes the header claimed, the record must end up within its buffer,
                // since later users rely on GetSize.
                EXPECT_LE(p->GetSize(), p->m_cbDevMode) << what;
                EXPECT_EQ(1u, p->CheckCRC()) << what;
            }
        }
    }
    // The objects of the loops are gone by now, so a block still alive would be a leak.
    EXPECT_EQ(0u, GuardedHeap::Live());
}

// Accounting data differ between object and reference, so the step replaces one code with another.
// Both the old and the new one are searched for, because a line of the form old -> new would give
// away either.
TEST_F(LayoutValidateEx, NoSecretInTheTrace)
{
    Prepare();
    for (unsigned nType : kTypes) {
        OwnedDevMode dm = New(nType);
        OwnedDevMode ref = New(nType);
        Bytes hold(236, 0);
        PutU16(hold, 0, 12);   // a mode the step repairs
        PutText(hold, 176, L"Hold4711");
        dm->SetFeatureData(ctPrintHold, hold.data(), 236);
        Bytes accounting(136, 0);
        PutText(accounting, 0, L"Accountant");
        PutText(accounting, 66, L"Acct0815");
        PutU16(accounting, 132, 5);
        dm->SetFeatureData(ctJobAccounting, accounting.data(), 136);
        PutText(accounting, 66, L"Other9");
        ref->SetFeatureData(ctJobAccounting, accounting.data(), 136);
        dm->SetReference(ref.get());
        LogCapture capture;
        EXPECT_EQ(1u, dm->ValidateEx(FALSE)) << LayoutName(nType);
        const std::wstring text = capture.Text();
        for (const wchar_t* pszSecret : { L"Hold4711", L"Acct0815", L"Other9" })
            EXPECT_EQ(std::wstring::npos, text.find(pszSecret)) << LayoutName(nType);
        // Without this check a trace that said nothing would pass as well; the repair has to be
        // reported, just without its values.
        EXPECT_NE(std::wstring::npos, text.find(L"feature has been validated: JobAccounting")) << LayoutName(nType);
        dm->SetReference(nullptr);
    }
}

// No reference is set, so each thread's ValidateEx makes its own from the stored default through
// the shared configurator, at the same time as the others.
TEST_F(LayoutValidateEx, ObjectsOfOneConfiguratorFromFourThreads)
{
    Prepare();
    for (unsigned nType : kTypes) {
        ASSERT_TRUE(StorePrinterDevMode(m_printer.Name(), Stored(nType)));
        std::vector<OwnedDevMode> objects;
        // Made before the threads start, because New writes the driver type into the shared
        // configurator.
        for (int i = 0; i < 4; ++i)
            objects.push_back(New(nType));
        // One counter for each thread. A thread writes only its own element, so no lock is needed,
        // and the results are compared after the joins.
        std::vector<int> failures(4, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value, since the loop goes on changing it; everything else is
            // captured by reference and outlives the threads through the joins below.
            threads.emplace_back([&, t] {
                IDevMode* p = objects[t].get();
                for (int i = 0; i < 10; ++i) {
                    // 0 to 9 never equals 0x0401, so every round has a header field to repair and
                    // must return 1.
                    p->GetDevModePtr()->dmSpecVersion = static_cast<WORD>(i);
                    SetWords(p, ctPaperType, { 9 });
                    if (p->ValidateEx(i % 2) != 1 || p->CheckCRC() != 1 ||
                        p->GetDevModePtr()->dmSpecVersion != 0x0401 || WordOf(p, ctPaperType) == 9)
                        ++failures[t];
                    // Right after a repair the gate must be closed, also while the other threads
                    // are validating.
                    if (p->ValidateEx(FALSE) != 0)
                        ++failures[t];
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(std::vector<int>(4, 0), failures) << LayoutName(nType);
    }
}
