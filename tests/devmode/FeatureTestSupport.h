#pragma once
// Helpers of the tests of feature state, available items, the lookups and trial
// settings: a configurator of a small package of the test's own whose printer and
// device facts the test sets, and a layout that keeps every feature block in a map.
#include "devmode/DevMode.h"

#include "DevModeTestSupport.h"
#include "PackageFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The printer and device facts that the rules ask, as the test sets them. The defaults
// put nothing in the way: a local printer on its own port and print processor, spooled,
// on a current system, that knows its encryption key and its emulations.
class FactConfigurator : public TestConfigurator
{
public:
    explicit FactConfigurator(const wchar_t* pszBasePath) : TestConfigurator(pszBasePath) {}

    bool IsNetworkPrinter() override { return m_bNetwork; }
    bool IsPrinterOffline() override { return m_bOffline; }
    bool IsFilePort() override { return m_bFilePort; }
    bool IsPrintProcessorSet() override { return m_bPrintProcessor; }
    bool IsDirectPrinting() override { return m_bDirect; }
    bool IsRawOnly() override { return m_bRawOnly; }
    bool HasJobEncryptionKey() override { return m_bEncryptionKey; }
    bool IsAdminForcedEco() override { return m_bAdminForcedEco; }
    bool IsDotNet35Installed() override { return m_bDotNet35; }
    bool IsWinXPSP3OrLater() override { return m_bXpSp3; }
    signed char GetPcl6EmulationState() override { return m_nPcl6; }
    short GetMPManualState() override { return m_nManualFeed; }
    unsigned short IsSecureReleaseMode(IList* pModes, IList* pStates) override;
    bool GetEcoSettings(EcoSettings* pSettings) override;
    void GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                         unsigned int* pTonewellSupport) override;
    bool IsEcoOption(CapabilityType id) override;
    // m_lumatikFolder, cut to the capacity; the kinds asked for are recorded.
    void GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind) override;

    bool m_bNetwork = false;
    bool m_bOffline = false;
    bool m_bFilePort = false;
    bool m_bPrintProcessor = true;
    bool m_bDirect = false;
    bool m_bRawOnly = false;
    bool m_bEncryptionKey = true;
    bool m_bAdminForcedEco = false;
    bool m_bDotNet35 = true;
    bool m_bXpSp3 = true;
    signed char m_nPcl6 = 1;
    short m_nManualFeed = 0;

    // Secure release: the answer, the state of each mode (1 when not named), the answer
    // to the single question for mode 7 (-1: the same answer), and at most that many
    // states (-1: one per mode).
    unsigned short m_nSecureAnswer = 1;
    std::map<long long, long long> m_secureStates;
    int m_nAnswerForSeven = -1;
    int m_nStateLimit = -1;
    std::vector<std::vector<long long>> m_secureQuestions;

    // The device's eco record; false: the device reported none (the record still goes out).
    bool m_bEcoReported = false;
    Bytes m_ecoRecord = Bytes(64, 0);
    unsigned int m_nExecuterSupport = 0;
    // The eco options; empty: the model's answer.
    std::vector<int> m_ecoOptions;
    bool m_bEcoOptionsSet = false;
    // The colour profiles' folder; empty: the companion product is not installed.
    std::wstring m_lumatikFolder;
    std::vector<unsigned short> m_lumatikKinds;
};

// A package of the test's own with the model given, and its prepared configurator.
class FactPackage
{
public:
    explicit FactPackage(const std::string& model);
    ~FactPackage();
    FactPackage(const FactPackage&) = delete;
    FactPackage& operator=(const FactPackage&) = delete;

    FactConfigurator& Config() { return *m_pConfig; }
    PackageFixture& Package() { return m_package; }

private:
    PackageFixture m_package;
    std::unique_ptr<FactConfigurator> m_pConfig;
};

// Items of the values, separated by commas ("1,2,3"), as a model's Items element.
std::string Items(const std::string& values);

// What the validation of a trial copy saw and does.
struct TrialLog
{
    int nClones = 0;
    int nAlive = 0;
    std::vector<unsigned int> triggers;
    std::vector<IList*> notices;
    std::vector<IDevMode*> references;
    std::vector<std::map<int, Bytes>> blocksSeen;   // by each Validate, before it moves anything
    // The field that Validate of a clone moves (feature 0: none) and its answer.
    int nMoveId = 0;
    unsigned int nMoveOffset = 0;
    Bytes moveTo;
    unsigned int nValidateResult = 0;
};

// A layout that keeps every block in a map: a feature it was never given is one it
// does not hold. The block sizes are the drivers'; the advanced tray options table takes
// any size. Clone makes another such layout with the same blocks and log.
class MapLayout : public PublicLayout
{
public:
    explicit MapLayout(IConfigurator* pConfigurator, std::shared_ptr<TrialLog> log = nullptr);
    ~MapLayout() override;

    static unsigned int BlockSize(CapabilityType id);

    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    IDevMode* Clone(IDevMode* pSrc) override;
    void SetReference(IDevMode* pRef) override;
    unsigned int Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices, IDevMode* pTouch,
                          unsigned int nTrigger, void* pContext) override;
    unsigned char GetLockedFeatures() override { return m_nLocks; }

    // Puts words (the rest of the block zero) or bytes as the block of a feature.
    void Put(int id, std::initializer_list<unsigned> words);
    void PutBytes(int id, const Bytes& bytes);
    void PutWord(int id, unsigned nOffset, unsigned nValue);
    unsigned Word(int id, unsigned nOffset = 0) const;
    void Drop(int id) { m_blocks.erase(id); }

    std::map<int, Bytes> m_blocks;
    unsigned char m_nLocks = 0;
    std::shared_ptr<TrialLog> m_log;
};

// Writes the words given at the start of the feature's block as the object holds it (the
// rest as it was); the size the write answered, 0 when the object's block is shorter.
unsigned SetWords(IDevMode* p, int id, std::initializer_list<unsigned> words);
// The word at nOffset of the feature's block; 0xDEAD when the object holds none there.
unsigned WordOf(IDevMode* p, int id, size_t nOffset = 0);

// The reasons of a list as a vector.
std::vector<unsigned> ReasonsOf(const CSimpleArrayEx<FeatureReason>& reasons);
std::vector<long long> ItemsOf(const CSimpleArrayEx<__int64>& items);
