#pragma once
// Helpers of the validation tests: a map layout that the engine itself validates, whose
// feature states, driver defaults and writes the test scripts, and the caller's lists.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "FeatureTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the objects of one scripted test share.
struct Script
{
    struct State
    {
        unsigned nState;
        std::vector<unsigned> reasons;
    };
    // The state of each scripted feature; every other feature is usable.
    std::map<int, State> states;
    // The blocks of the driver defaults (Clone of nothing).
    std::map<int, Bytes> defaults;
    // A write of the first feature also puts the block given as the second's.
    std::map<int, std::pair<int, Bytes>> sideWrites;
    // Clone fails for the previous state (a reference given) or for the defaults.
    bool bFailPreviousClone = false;
    bool bFailDefaultClone = false;
    // Questions of the state of each feature, over all objects.
    std::map<int, int> stateCalls;
    // The validators of the watched object, in the order run: place and argument.
    std::vector<std::pair<int, uintptr_t>> places;
    // Run at a place of the watched object (after it was recorded).
    std::map<int, std::function<void(CDevMode*, CDmValidationMgr*)>> hooks;
};

void ScriptState(Script& script, int id, unsigned nState, std::vector<unsigned> reasons);

class ScriptedLayout : public MapLayout
{
public:
    ScriptedLayout(IConfigurator* pConfigurator, std::shared_ptr<Script> script,
                   std::shared_ptr<TrialLog> log = nullptr);

    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override;
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    IDevMode* Clone(IDevMode* pSrc) override;
    // The blocks of a map layout, else the base's record.
    unsigned int CopyFrom(IDevMode* pSrc) override;
    unsigned int Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices, IDevMode* pTouch,
                          unsigned int nTrigger, void* pContext) override;
    void* FindTrayOption(unsigned short nTray) override;
    void SetCRC(unsigned int nCrc) override { m_nCrc = nCrc; }
    unsigned int GetCRC() override { return m_nCrc; }

    std::shared_ptr<Script> m_script;
    unsigned int m_nCrc = 0;
};

// A scripted layout that records each validator it runs and runs the script's hooks.
class WatchedLayout : public ScriptedLayout
{
public:
    using ScriptedLayout::ScriptedLayout;

    void ValidatePrinterMemory(CDmValidationMgr* p) override { Place(0, p, 0); }
    void ValidateEcoPrinting(CDmValidationMgr* p, CapabilityType n) override { Place(1, p, n); }
    void ValidateEcoPrintingOptions(CDmValidationMgr* p, IDevMode* c) override { Place(2, p, reinterpret_cast<uintptr_t>(c)); }
    void ValidateCopies(CDmValidationMgr* p, CapabilityType n) override { Place(3, p, n); }
    void ValidateOptionalTray(CDmValidationMgr* p) override { Place(4, p, 0); }
    void ValidateSpecialPageEntries(CDmValidationMgr* p, CapabilityType n) override { Place(5, p, n); }
    void ValidateSpecialPages(CDmValidationMgr* p, CapabilityType n) override { Place(6, p, n); }
    void ValidateScalingPaper(CDmValidationMgr* p) override { Place(7, p, 0); }
    void ValidatePaperType(CDmValidationMgr* p) override { Place(8, p, 0); }
    void ValidateCoverPage(CDmValidationMgr* p, CapabilityType n) override { Place(9, p, n); }
    void ValidatePageSettings(CDmValidationMgr* p) override { Place(10, p, 0); }
    void ValidatePaperSource(CDmValidationMgr* p) override { Place(11, p, 0); }
    void ValidateTransparencySeparator(CDmValidationMgr* p) override { Place(12, p, 0); }
    void ValidateScalingTray(CDmValidationMgr* p) override { Place(13, p, 0); }
    void ValidateOutputOption(CDmValidationMgr* p, IDevMode* c) override { Place(14, p, reinterpret_cast<uintptr_t>(c)); }
    void ValidateStapler(CDmValidationMgr* p) override { Place(15, p, 0); }
    void ValidateOffset(CDmValidationMgr* p) override { Place(16, p, 0); }
    void ValidateOutputBin(CDmValidationMgr* p) override { Place(17, p, 0); }
    void ValidateHolePunching(CDmValidationMgr* p) override { Place(18, p, 0); }
    void ValidateJobStorage(CDmValidationMgr* p) override { Place(19, p, 0); }
    void ValidateOrientation(CDmValidationMgr* p) override { Place(20, p, 0); }
    void ValidateSortOptions(CDmValidationMgr* p, CapabilityType n) override { Place(21, p, n); }
    void ValidateLayoutOrientation(CDmValidationMgr* p) override { Place(22, p, 0); }
    void ValidateQuality(CDmValidationMgr* p, CapabilityType n) override { Place(23, p, n); }
    void ValidateAdjustmentLevels(CDmValidationMgr* p) override { Place(24, p, 0); }
    void ValidateEcoPrintingFinal(CDmValidationMgr* p) override { Place(25, p, 0); }

private:
    void Place(int nPlace, CDmValidationMgr* pMgr, uintptr_t arg);
};

// One validator called on its own, with a manager filled as Validate fills it: the object,
// its previous state and driver defaults (scripted layouts the test holds and reads), a
// touch object copied from the object at each Mgr(), and the caller's four lists. The
// previous state has a script of its own.
class DirectValidation
{
public:
    explicit DirectValidation(IConfigurator* pConfig);

    // The manager for the next call; bFull: all four outputs given.
    CDmValidationMgr* Mgr(bool bFull = true);
    // The offsets of the feature's bytes that the touch object marks since Mgr().
    std::vector<unsigned> Marks(int id);
    // Empties the outputs.
    void Clear();

    std::shared_ptr<Script> m_script;
    std::shared_ptr<Script> m_previousScript;
    ScriptedLayout m_object;
    ScriptedLayout m_previous;
    ScriptedLayout m_defaults;
    ScriptedLayout m_touch;
    CValueList m_changed, m_resets, m_touched, m_notices;
    CDmValidationMgr m_mgr;
    std::map<int, Bytes> m_start;
};

// n bytes counting up from nFirst (modulo 256).
Bytes Counting(size_t n, unsigned nFirst);

// The values of a caller's list.
std::vector<unsigned> ValuesOf(const CValueList& list);
void PutValues(CValueList& list, std::initializer_list<unsigned> values);
