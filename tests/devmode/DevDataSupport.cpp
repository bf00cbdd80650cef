/*
 * Stands in for the parts around a DEVMODE object, so that tests can decide what is answered and
 * read back what was asked. TestLayout serves chosen features from an in-memory BlockTable and
 * hands the others to CDevMode. DataConfigurator computes its answers from simple number rules,
 * and RecordingOptions turns each option call into readable text. DataPrinterTest ties a
 * configurator to an installed test printer and must be prepared with a model before that
 * configurator is referenced. The helpers at the end build and show expected bytes.
 */
#include "DevDataSupport.h"

#include <cstring>

// Returns the block's size whether or not it wrote, so callers cannot tell a refusal from the
// result. A 4-byte block given 2 bytes returns 4 and stays unchanged. Longer input is cut to the
// block's size. The id must be in the table, as at() throws otherwise.
unsigned int BlockTable::Set(CapabilityType id, const void* pData, unsigned int cb)
{
    Bytes& block = m_blocks.at(id);
    unsigned int cbBlock = static_cast<unsigned int>(block.size());
    if (cbBlock == 0 || pData == nullptr || cb < cbBlock)
        return cbBlock;
    std::memcpy(block.data(), pData, cbBlock);
    // Logged after the copy, so the log holds only writes that took effect, with the bytes as
    // stored.
    m_sets.emplace_back(id, block);
    return cbBlock;
}

// A null or too small buffer gets nothing but still learns the size needed, which allows the usual
// two calls.
unsigned int BlockTable::Get(CapabilityType id, void* pData, unsigned int cb) const
{
    const Bytes& block = m_blocks.at(id);
    unsigned int cbBlock = static_cast<unsigned int>(block.size());
    if (pData != nullptr && cb >= cbBlock)
        std::memcpy(pData, block.data(), cbBlock);
    return cbBlock;
}

// State 1 is the default for ids without an entry and carries no reasons. The list is emptied
// first, so old entries never survive. Another state without configured reasons reports FR_LOCKED.
unsigned int BlockTable::State(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) const
{
    if (pReasons != nullptr)
        pReasons->RemoveAll();
    auto it = m_states.find(id);
    if (it == m_states.end() || it->second == 1)
        return 1;
    if (pReasons != nullptr) {
        auto reasons = m_reasons.find(id);
        if (reasons == m_reasons.end())
            pReasons->Add(FR_LOCKED);
        else
            for (FeatureReason r : reasons->second)
                pReasons->Add(r);
    }
    return it->second;
}

// Keeps the order of the writes and repeats an id written twice.
std::vector<int> BlockTable::SetIds() const
{
    std::vector<int> ids;
    for (const auto& set : m_sets)
        ids.push_back(set.first);
    return ids;
}

// If the buffer cannot be had, the object stays without one, which is why the CRC methods test the
// private pointer. The private size must fit a WORD, or dmDriverExtra would be cut short.
TestLayout::TestLayout(IConfigurator* pConfigurator, unsigned cbPrivate) : CDevMode(pConfigurator), m_cbPrivate(cbPrivate)
{
    if (!NewBuffer(220 + cbPrivate))
        return;
    m_pDevMode->dmSize = 220;
    m_pDevMode->dmDriverExtra = static_cast<WORD>(cbPrivate);
    SetPrivatePointer();
}

unsigned int TestLayout::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (!Serves(id))
        return CDevMode::SetFeatureData(id, pData, cb);
    return Set(id, pData, cb);
}

unsigned int TestLayout::GetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (!Serves(id))
        return CDevMode::GetFeatureData(id, pData, cb);
    return Get(id, pData, cb);
}

// Unlike the data methods, this never falls back to CDevMode, even for features the table does not
// serve.
unsigned int TestLayout::GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons)
{
    return State(id, pReasons);
}

// The CRC fills the first four bytes of the private part, which must be at least that long.
void TestLayout::SetCRC(unsigned int nCrc)
{
    if (m_pPrivate != nullptr)
        std::memcpy(m_pPrivate, &nCrc, sizeof nCrc);
}

unsigned int TestLayout::GetCRC()
{
    unsigned int n = 0;
    if (m_pPrivate != nullptr)
        std::memcpy(&n, m_pPrivate, sizeof n);
    return n;
}

// Null asks for the full count; otherwise the result is the number copied. With five options and
// room for three it returns 3.
unsigned int DataConfigurator::GetInstallableOptions(CapabilityType* pIds, unsigned int nMax)
{
    unsigned int n = static_cast<unsigned int>(m_options.size());
    if (pIds == nullptr)
        return n;
    unsigned int nCopied = n < nMax ? n : nMax;
    for (unsigned int i = 0; i < nCopied; ++i)
        pIds[i] = m_options[i];
    return nCopied;
}

// Index 0 gives 100 and 49 gives 149. A refused index leaves the output untouched.
bool DataConfigurator::GetValueOfOption(CapabilityType, int nIndex, unsigned short* pValue)
{
    if (nIndex < 0 || nIndex >= 50)
        return false;
    *pValue = static_cast<unsigned short>(100 + nIndex);
    return true;
}

// The inverse of GetValueOfOption: 149 gives 49 and 150 gives -1. Every question is logged,
// answered or not.
int DataConfigurator::GetOptionIndex(CapabilityType id, unsigned short nValue)
{
    m_optionIndexAsks.emplace_back(id, nValue);
    return nValue >= 100 && nValue < 150 ? nValue - 100 : -1;
}

// Positions 3 and 12 give "KW3;12;", 7 bytes without a closing NUL. No buffer size is passed, so
// callers must ask with a null buffer first; that size question is not logged.
unsigned int DataConfigurator::GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                                            char* pBuffer)
{
    std::string text = "KW";
    std::vector<unsigned short> positions;
    for (unsigned int i = 0; i < nCount; ++i) {
        unsigned short n;
        std::memcpy(&n, pPositions + i, sizeof n);
        positions.push_back(n);
        text += std::to_string(n) + ";";
    }
    if (pBuffer != nullptr) {
        m_keywordAsks.push_back(positions);
        std::memcpy(pBuffer, text.data(), text.size());
    }
    return static_cast<unsigned int>(text.size());
}

HRESULT RecordingOptions::SetOptions(DWORD dwFlags, const char* pPairs, DWORD cbPairs, DWORD* pdwResult)
{
    m_flags.push_back(dwFlags);
    if (pdwResult != nullptr)
        *pdwResult = 0;
    // One pair: feature NUL option NUL NUL, with cbPairs counting every byte.
    std::string bytes(pPairs, cbPairs);
    // Stays in place unless the bytes are exactly one pair. "Duplex", NUL, "On", NUL, NUL is 11
    // bytes with NULs at 6 and 9; 9 + 2 equals 11, so it is recorded as "Duplex=On".
    std::string call = "bad list";
    size_t endFeature = bytes.find('\0');
    size_t endOption = endFeature == std::string::npos ? std::string::npos : bytes.find('\0', endFeature + 1);
    if (endFeature != std::string::npos && endFeature > 0 && endOption != std::string::npos &&
        endOption > endFeature + 1 && endOption + 2 == bytes.size() && bytes[endOption + 1] == '\0')
        call = bytes.substr(0, endFeature) + "=" + bytes.substr(endFeature + 1, endOption - endFeature - 1);
    m_calls.push_back(call);
    // A call set to fail has already been recorded by now.
    return m_failing.count(bytes.substr(0, endFeature)) != 0 ? E_FAIL : S_OK;
}

HRESULT RecordingOptions::GetOptionKeyword(const char* pszFeature, WORD nOption, char** ppszOption)
{
    if (m_unnamed.count(pszFeature) != 0)
        return E_FAIL;
    // The caller gets a pointer into this member, so the text lasts only until the next call.
    m_name = std::string(pszFeature) + "#" + std::to_string(nOption);
    *ppszOption = &m_name[0];
    return S_OK;
}

DataPrinterTest::DataPrinterTest() : m_config(m_package.m_base.c_str())
{
    m_config.m_nDriverType = 1;
    m_config.m_strPrinterName = m_printer.Name().c_str();
    m_config.m_strShortPrinterName = m_printer.Name().c_str();
    m_config.m_strDriverName = m_printer.DriverName().c_str();
}

DataPrinterTest::~DataPrinterTest()
{
    // Release must pair with a successful AddRef; a Prepare that stopped early leaves the flag
    // false.
    if (m_bPrepared)
        m_config.Release();
}

// A failed ASSERT leaves only this method, so the calling test goes on unless it checks for the
// failure itself.
void DataPrinterTest::Prepare(const std::string& model)
{
    ASSERT_TRUE(m_printer.IsInstalled());
    m_package.Write(L"c.xml", model);
    ASSERT_TRUE(m_config.AddRef());
    m_bPrepared = true;
}

Bytes Word(unsigned n)
{
    return Words({ n });
}

// Low byte first: 0x1234 becomes 34 12.
std::string LE16(unsigned n)
{
    return std::string{ static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF) };
}

std::string LE32(unsigned n)
{
    return LE16(n & 0xFFFF) + LE16(n >> 16);
}

// Adds no terminator; a caller that expects one must put it into the text.
std::string Utf16(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += LE16(c);
    return out;
}

// Makes NULs visible, so a failure message does not hide where one string ends and the next
// begins.
std::string Shown(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out += c == '\0' ? '|' : c;
    return out;
}
