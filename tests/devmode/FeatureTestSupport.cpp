#include "FeatureTestSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

// Records the queried modes, fills pStates with one state per mode, then returns the scripted
// answer. Both lists must really be CSimpleArrayEx<__int64>, because static_cast checks nothing.
// The modes are copied out first, so clearing pStates cannot disturb them.
unsigned short FactConfigurator::IsSecureReleaseMode(IList* pModes, IList* pStates)
{
    std::vector<long long> modes;
    if (pModes != nullptr) {
        auto* pList = static_cast<CSimpleArrayEx<__int64>*>(pModes);
        for (int i = 0; i < pList->GetSize(); ++i)
            modes.push_back((*pList)[i]);
    }
    m_secureQuestions.push_back(modes);
    if (pStates != nullptr) {
        auto* pList = static_cast<CSimpleArrayEx<__int64>*>(pStates);
        pList->RemoveAll();
        for (size_t i = 0; i < modes.size(); ++i) {
            // A negative limit means no limit. With a limit of 2 and three modes, only two states
            // are returned, which gives the caller a list shorter than its query.
            if (m_nStateLimit >= 0 && static_cast<int>(i) >= m_nStateLimit)
                break;
            auto it = m_secureStates.find(modes[i]);
            // Modes without a scripted state report 1.
            pList->Add(it != m_secureStates.end() ? it->second : 1);
        }
    }
    // Applies only to a query for mode 7 alone; a query for 7 and 8 still gets m_nSecureAnswer.
    if (m_nAnswerForSeven >= 0 && modes.size() == 1 && modes[0] == 7)
        return static_cast<unsigned short>(m_nAnswerForSeven);
    return m_nSecureAnswer;
}

bool FactConfigurator::GetEcoSettings(EcoSettings* pSettings)
{
    // The record is copied even when the return value is false. Both sides must hold at least 64
    // bytes.
    std::memcpy(pSettings, m_ecoRecord.data(), 64);
    return m_bEcoReported;
}

void FactConfigurator::GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool,
                                       unsigned int* pTonewellSupport)
{
    *pExecuterSupport = bExecuter ? m_nExecuterSupport : 0;
    *pTonewellSupport = 0;
}

void FactConfigurator::GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind)
{
    // Recorded before the buffer check, so calls without a usable buffer are logged too.
    m_lumatikKinds.push_back(nKind);
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    // One place is kept for the terminator: a 10-character folder in a buffer of 5 yields 4
    // characters and the null.
    const size_t n = std::min<size_t>(m_lumatikFolder.size(), cchBuffer - 1);
    std::memcpy(pszBuffer, m_lumatikFolder.data(), n * sizeof(wchar_t));
    pszBuffer[n] = L'\0';
}

bool FactConfigurator::IsEcoOption(CapabilityType id)
{
    // The base class decides until a test sets its own list; from then on the list is the whole
    // answer, and an empty one means no option is an eco option.
    if (!m_bEcoOptionsSet)
        return TestConfigurator::IsEcoOption(id);
    for (int n : m_ecoOptions) {
        if (n == static_cast<int>(id))
            return true;
    }
    return false;
}

FactPackage::FactPackage(const std::string& model)
{
    // The model has to be on disk before the configurator is built on the package's folder.
    m_package.Write(L"c.xml", model);
    m_pConfig.reset(new FactConfigurator(m_package.m_base.c_str()));
    std::wstring printer = UniqueName(L"ZepNoStatePrinter ");
    m_pConfig->m_strPrinterName = printer.c_str();
    m_pConfig->m_strShortPrinterName = printer.c_str();
    m_pConfig->m_nDriverType = 0;
    // This reference is paired with the Release in the destructor. A failed EXPECT_TRUE does not
    // stop the constructor, so the test body still runs.
    EXPECT_TRUE(m_pConfig->AddRef());
    EXPECT_TRUE(m_pConfig->IsInitialized());
}

FactPackage::~FactPackage()
{
    m_pConfig->Release();
}

// Turns "1,2" into two Item elements inside Items. An empty string gives no items, a trailing
// comma adds none, and "1,,2" produces an empty one in the middle. Values are not escaped.
std::string Items(const std::string& values)
{
    std::string s = "<Items>";
    size_t i = 0;
    while (i < values.size()) {
        size_t j = values.find(',', i);
        if (j == std::string::npos)
            j = values.size();
        s += "<Item VALUE='" + values.substr(i, j - i) + "'/>";
        i = j + 1;
    }
    return s + "</Items>";
}

// Without a log from the caller the layout creates its own, so m_log is never null. nAlive goes up
// here and down in the destructor, which lets a test detect leaked layouts.
MapLayout::MapLayout(IConfigurator* pConfigurator, std::shared_ptr<TrialLog> log)
    : PublicLayout(pConfigurator), m_log(log ? log : std::make_shared<TrialLog>())
{
    ++m_log->nAlive;
}

MapLayout::~MapLayout()
{
    --m_log->nAlive;
}

// Gives the fixed byte size of a feature's block; ids not listed take one 16-bit word.
unsigned int MapLayout::BlockSize(CapabilityType id)
{
    switch (static_cast<int>(id)) {
    case 9: case 15: case 16: case 23: case 24: case 49: case 96: case 99: case 123:
        return 4;
    case 34: return 6;
    case 106: return 8;
    case 33: return 12;
    case 5: return 14;
    case 29: return 30;
    case 132: return 34;
    case 142: return 64;
    case 38: return 72;
    case 13: case 30: case 133: return 80;
    case 6: return 82;
    case 28: return 136;
    case 47: return 236;
    case 129: return 238;
    case 121: return 258;
    case 35: return 522;
    case 36: return 524;
    case 102: return 594;
    case 136: return 2480;
    default: return 2;
    }
}

// Returns the block size both when data is stored and when it is null or too short, so the result
// alone does not prove a write. Extra input is cut off: 100 bytes for id 5 store the first 14.
unsigned int MapLayout::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (m_bReadOnly)
        return 0;
    const BYTE* p = static_cast<const BYTE*>(pData);
    // This feature has no fixed size: the block takes the length passed in, and null or empty data
    // removes it.
    if (id == ctAdvancedTrayOptions) {
        if (p == nullptr || cb == 0) {
            m_blocks.erase(id);
            return 0;
        }
        m_blocks[id] = Bytes(p, p + cb);
        return cb;
    }
    unsigned int cbBlock = BlockSize(id);
    if (p == nullptr || cb < cbBlock)
        return cbBlock;
    m_blocks[id] = Bytes(p, p + cbBlock);
    return cbBlock;
}

// Returns the stored size, or 0 if there is no block. Passing null asks for the size only; a
// buffer that is too small is left untouched.
unsigned int MapLayout::GetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    auto it = m_blocks.find(id);
    if (it == m_blocks.end())
        return 0;
    unsigned int cbBlock = static_cast<unsigned int>(it->second.size());
    if (pData != nullptr && cb >= cbBlock)
        std::memcpy(pData, it->second.data(), cbBlock);
    return cbBlock;
}

// The caller receives a raw pointer to a new layout that shares this layout's log. Blocks and
// locks come from pSrc, not from this object, and stay at their defaults if pSrc is null or
// another type.
IDevMode* MapLayout::Clone(IDevMode* pSrc)
{
    MapLayout* pClone = new MapLayout(m_pConfigurator, m_log);
    ++m_log->nClones;
    if (auto* pMap = dynamic_cast<MapLayout*>(pSrc)) {
        pClone->m_blocks = pMap->m_blocks;
        pClone->m_nLocks = pMap->m_nLocks;
    }
    return pClone;
}

void MapLayout::SetReference(IDevMode* pRef)
{
    CDevMode::SetReference(pRef);
    m_log->references.push_back(pRef);
}

unsigned int MapLayout::Validate(IList*, IList*, IList*, IList* pNotices, IDevMode*, unsigned int nTrigger, void*)
{
    m_log->triggers.push_back(nTrigger);
    m_log->notices.push_back(pNotices);
    // The snapshot is taken before the scripted move below, so it shows the blocks as the caller
    // passed them.
    m_log->blocksSeen.push_back(m_blocks);
    // A nonzero nMoveId makes validation itself change a block. The block is created or enlarged
    // as needed: two bytes at offset 4 grow a 4-byte block to 6.
    if (m_log->nMoveId != 0) {
        Bytes& block = m_blocks[m_log->nMoveId];
        if (block.size() < m_log->nMoveOffset + m_log->moveTo.size())
            block.resize(m_log->nMoveOffset + m_log->moveTo.size());
        std::memcpy(block.data() + m_log->nMoveOffset, m_log->moveTo.data(), m_log->moveTo.size());
    }
    return m_log->nValidateResult;
}

// Replaces the whole block, ignoring m_bReadOnly. Words go in from offset 0 and the rest stays
// zero: two words for id 33 fill 4 of its 12 bytes.
void MapLayout::Put(int id, std::initializer_list<unsigned> words)
{
    Bytes block(id == ctAdvancedTrayOptions ? words.size() * 2 : BlockSize(static_cast<CapabilityType>(id)), 0);
    size_t i = 0;
    for (unsigned w : words) {
        PutU16(block, i, w);
        i += 2;
    }
    m_blocks[id] = block;
}

// Stores the bytes as given, so a test can set up a block whose size differs from BlockSize.
void MapLayout::PutBytes(int id, const Bytes& bytes)
{
    m_blocks[id] = bytes;
}

void MapLayout::PutWord(int id, unsigned nOffset, unsigned nValue)
{
    Bytes& block = m_blocks[id];
    // A missing block starts zeroed at full size; an existing one keeps its other words.
    if (block.empty())
        block.assign(BlockSize(static_cast<CapabilityType>(id)), 0);
    PutU16(block, nOffset, nValue);
}

// A missing block reads as 0, the same as a stored zero.
unsigned MapLayout::Word(int id, unsigned nOffset) const
{
    auto it = m_blocks.find(id);
    return it == m_blocks.end() ? 0 : GetU16(it->second, nOffset);
}

// Reads the current block, overwrites its leading words and writes it back, so later bytes
// survive. Returns 0 without writing if the block is too small, as when three words meet a 4-byte
// block.
unsigned SetWords(IDevMode* p, int id, std::initializer_list<unsigned> words)
{
    unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
    if (cb < words.size() * 2)
        return 0;
    Bytes b(cb, 0);
    p->GetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
    size_t i = 0;
    for (unsigned w : words) {
        PutU16(b, i, w);
        i += 2;
    }
    return p->SetFeatureData(static_cast<CapabilityType>(id), b.data(), cb);
}

unsigned WordOf(IDevMode* p, int id, size_t nOffset)
{
    unsigned cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
    Bytes b(cb, 0);
    // 0xDEAD marks a missing block or a word that runs past the end, such as offset 3 in a 4-byte
    // block.
    if (cb == 0 || p->GetFeatureData(static_cast<CapabilityType>(id), b.data(), cb) == 0 || nOffset + 2 > cb)
        return 0xDEAD;
    return GetU16(b, nOffset);
}

// Copies into a vector, in order, so that tests can compare the whole list at once.
std::vector<unsigned> ReasonsOf(const CSimpleArrayEx<FeatureReason>& reasons)
{
    std::vector<unsigned> out;
    for (int i = 0; i < reasons.GetSize(); ++i)
        out.push_back(reasons[i]);
    return out;
}

std::vector<long long> ItemsOf(const CSimpleArrayEx<__int64>& items)
{
    std::vector<long long> out;
    for (int i = 0; i < items.GetSize(); ++i)
        out.push_back(items[i]);
    return out;
}
