#pragma once
// Helpers of the tests of the printer, document and device data, the checksum and the
// change dump: DEVMODE objects whose feature blocks the test serves, a configurator whose
// installable options the test sets, a recording option list of the print driver, and a
// test printer with a package of the test's own model.
#include "devmode/DevMode.h"
#include "devmode/DriverOptions.h"

#include "DevModeTestSupport.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Feature blocks served from a table: an id in the table has a block of that size (with
// the size query of every block), an empty block is a feature the object lacks (both
// operations answer 0), any other id is the layout's own.
class BlockTable
{
public:
    void Serve(CapabilityType id, const Bytes& block) { m_blocks[id] = block; }
    void Drop(CapabilityType id) { m_blocks.erase(id); }
    void Lack(CapabilityType id) { m_blocks[id] = Bytes(); }
    bool Serves(CapabilityType id) const { return m_blocks.count(id) != 0; }
    const Bytes& Block(CapabilityType id) const { return m_blocks.at(id); }
    unsigned Word(CapabilityType id, size_t offset = 0) const { return GetU16(Block(id), offset); }

    unsigned int Set(CapabilityType id, const void* pData, unsigned int cb);
    unsigned int Get(CapabilityType id, void* pData, unsigned int cb) const;

    // Every block written, in order: id and the bytes.
    std::vector<std::pair<int, Bytes>> m_sets;
    // Usability: 1 unless set; a state other than 1 reports m_reasons[id] (76 by default).
    std::map<int, unsigned int> m_states;
    std::map<int, std::vector<FeatureReason>> m_reasons;
    unsigned int State(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) const;

    std::vector<int> SetIds() const;

private:
    std::map<int, Bytes> m_blocks;
};

// The base object on a small record (220 public bytes and a private part whose first four
// bytes hold the checksum), with every feature block served by the table.
class TestLayout : public CDevMode, public BlockTable
{
public:
    explicit TestLayout(IConfigurator* pConfigurator, unsigned cbPrivate = 16);
    ~TestLayout() override = default;

    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override;
    unsigned int IsDuplexAvailable(unsigned int) override { return m_nDuplex; }
    unsigned int IsStaplerAvailable() override { return m_nStapler; }

    IDevMode* Clone(IDevMode*) override { return nullptr; }
    unsigned int ValidateEx(BOOL) override { return 0; }
    unsigned int UpdateAppName() override { return 0; }
    void SetCRC(unsigned int nCrc) override;
    unsigned int GetCRC() override;
    unsigned char GetLockedFeatures() override { return 0; }
    unsigned int GetDefaultSize() override { return 220 + m_cbPrivate; }
    unsigned int GetRequiredSize(const DEVMODEW*) override { return 220 + m_cbPrivate; }

    unsigned int m_nDuplex = 0;
    unsigned int m_nStapler = 0;
    unsigned m_cbPrivate;
};

// A layout object of the product whose blocks of the table's ids the test serves; every
// other id goes to the layout.
template <class TLayout>
class Mapped : public TLayout, public BlockTable
{
public:
    explicit Mapped(IConfigurator* pConfigurator) : TLayout(pConfigurator, nullptr, 0) {}

    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        return Serves(id) ? Set(id, pData, cb) : TLayout::SetFeatureData(id, pData, cb);
    }
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override
    {
        return Serves(id) ? Get(id, pData, cb) : TLayout::GetFeatureData(id, pData, cb);
    }
    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override
    {
        return State(id, pReasons);
    }

protected:
    ~Mapped() override = default;
};

// A configurator of a package whose installable options the test lists. The option
// positions are the values minus 100: GetValueOfOption(id, i) gives 100 + i for i below
// 50, GetOptionIndex(id, v) gives v - 100 for v of 100 to 149, else -1. The keyword text
// of positions p0, p1 ... is "KW" followed by each position in decimal and ";".
class DataConfigurator : public TestConfigurator
{
public:
    explicit DataConfigurator(const wchar_t* pszBasePath) : TestConfigurator(pszBasePath) {}

    bool HasADll() override { return m_bADll; }
    unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) override;
    bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) override;
    int GetOptionIndex(CapabilityType id, unsigned short nValue) override;
    unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                              char* pBuffer) override;

    bool m_bADll = false;
    std::vector<CapabilityType> m_options;
    std::vector<std::vector<unsigned short>> m_keywordAsks;   // the positions of each fill
    std::vector<std::pair<int, int>> m_optionIndexAsks;        // id, value
};

// The print driver's option list: records every pair handed to SetOptions as
// "feature=option" (and a list of another form as "bad list"); names option n of a
// feature f as "f#n". A feature in m_failing fails to be set.
class RecordingOptions : public IDriverOptions
{
public:
    HRESULT SetOptions(DWORD dwFlags, const char* pPairs, DWORD cbPairs, DWORD* pdwResult) override;
    HRESULT GetOptionKeyword(const char* pszFeature, WORD nOption, char** ppszOption) override;

    std::vector<std::string> m_calls;
    std::set<std::string> m_failing;
    std::set<std::string> m_unnamed;   // features whose options the driver cannot name
    std::vector<DWORD> m_flags;

private:
    std::string m_name;
};

// A model package of the test's own, a test printer and a configurator of the package
// for it (its short name the printer's), prepared by Prepare().
class DataPrinterTest : public ::testing::Test
{
protected:
    DataPrinterTest();
    ~DataPrinterTest() override;

    // Writes the model and prepares the configurator.
    void Prepare(const std::string& model);

    std::wstring UserKey() const { return m_package.PrinterKey(m_printer.Name()); }

    TestPrinter m_printer;
    PackageFixture m_package;
    DataConfigurator m_config;
    bool m_bPrepared = false;
};

// The block of one word.
Bytes Word(unsigned n);
// 8-bit bytes of a little-endian value.
std::string LE16(unsigned n);
std::string LE32(unsigned n);
// UTF-16LE bytes of a text, without a terminator.
std::string Utf16(const std::wstring& s);
// A text made printable for a failure message: "\0" shows as "|".
std::string Shown(const std::string& bytes);
