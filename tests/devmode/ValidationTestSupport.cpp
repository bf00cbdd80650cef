#include "ValidationTestSupport.h"

#include <cstring>

void ScriptState(Script& script, int id, unsigned nState, std::vector<unsigned> reasons)
{
    script.states[id] = Script::State{ nState, std::move(reasons) };
}

ScriptedLayout::ScriptedLayout(IConfigurator* pConfigurator, std::shared_ptr<Script> script,
                               std::shared_ptr<TrialLog> log)
    : MapLayout(pConfigurator, log), m_script(std::move(script))
{
}

unsigned int ScriptedLayout::GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons)
{
    if (pReasons != nullptr)
        pReasons->RemoveAll();
    ++m_script->stateCalls[id];
    auto it = m_script->states.find(id);
    if (it == m_script->states.end())
        return 1;
    if (pReasons != nullptr) {
        for (unsigned r : it->second.reasons)
            pReasons->Add(static_cast<FeatureReason>(r));
    }
    return it->second.nState;
}

unsigned int ScriptedLayout::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    unsigned int n = MapLayout::SetFeatureData(id, pData, cb);
    auto it = m_script->sideWrites.find(id);
    if (n != 0 && pData != nullptr && it != m_script->sideWrites.end())
        m_blocks[it->second.first] = it->second.second;
    return n;
}

IDevMode* ScriptedLayout::Clone(IDevMode* pSrc)
{
    if (pSrc == nullptr ? m_script->bFailDefaultClone : m_script->bFailPreviousClone)
        return nullptr;
    ScriptedLayout* pClone = new ScriptedLayout(m_pConfigurator, m_script, m_log);
    ++m_log->nClones;
    if (pSrc == nullptr) {
        pClone->m_blocks = m_script->defaults;
    } else if (auto* pMap = dynamic_cast<MapLayout*>(pSrc)) {
        pClone->m_blocks = pMap->m_blocks;
        pClone->m_nLocks = pMap->m_nLocks;
    }
    return pClone;
}

unsigned int ScriptedLayout::CopyFrom(IDevMode* pSrc)
{
    if (auto* pMap = dynamic_cast<MapLayout*>(pSrc)) {
        m_blocks = pMap->m_blocks;
        return GetSize();
    }
    return MapLayout::CopyFrom(pSrc);
}

unsigned int ScriptedLayout::Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices,
                                      IDevMode* pTouch, unsigned int nTrigger, void* pContext)
{
    return CDevMode::Validate(pChanged, pResetIds, pTouchedIds, pNotices, pTouch, nTrigger, pContext);
}

void* ScriptedLayout::FindTrayOption(unsigned short nTray)
{
    auto it = m_blocks.find(ctAdvancedTrayOptions);
    if (it == m_blocks.end())
        return nullptr;
    Bytes& table = it->second;
    for (size_t i = 0; i + 8 <= table.size(); i += 8) {
        if (GetU16(table, i) == nTray)
            return table.data() + i;
    }
    return nullptr;
}

void WatchedLayout::Place(int nPlace, CDmValidationMgr* pMgr, uintptr_t arg)
{
    m_script->places.emplace_back(nPlace, arg);
    auto it = m_script->hooks.find(nPlace);
    if (it != m_script->hooks.end())
        it->second(this, pMgr);
}

DirectValidation::DirectValidation(IConfigurator* pConfig)
    : m_script(std::make_shared<Script>()), m_previousScript(std::make_shared<Script>()),
      m_object(pConfig, m_script), m_previous(pConfig, m_previousScript), m_defaults(pConfig, m_script),
      m_touch(pConfig, m_script)
{
}

CDmValidationMgr* DirectValidation::Mgr(bool bFull)
{
    m_start = m_object.m_blocks;
    m_touch.m_blocks = m_object.m_blocks;
    m_mgr.m_bFull = bFull ? 1 : 0;
    m_mgr.m_bChanged = 0;
    m_mgr.m_pObject = &m_object;
    m_mgr.m_pPrevious = &m_previous;
    m_mgr.m_pDefault = &m_defaults;
    m_mgr.m_pTouch = bFull ? &m_touch : nullptr;
    m_mgr.m_pChanged = &m_changed;
    m_mgr.m_pResetIds = bFull ? &m_resets : nullptr;
    m_mgr.m_pTouchedIds = bFull ? &m_touched : nullptr;
    m_mgr.m_pNotices = &m_notices;
    m_mgr.m_pConfigurator = m_object.m_pConfigurator;
    return &m_mgr;
}

std::vector<unsigned> DirectValidation::Marks(int id)
{
    std::vector<unsigned> out;
    const Bytes& after = m_touch.m_blocks[id];
    const Bytes& before = m_start[id];
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= before.size() || after[i] != before[i])
            out.push_back(static_cast<unsigned>(i));
    }
    return out;
}

void DirectValidation::Clear()
{
    m_changed.RemoveAll();
    m_resets.RemoveAll();
    m_touched.RemoveAll();
    m_notices.RemoveAll();
}

Bytes Counting(size_t n, unsigned nFirst)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(nFirst + i);
    return b;
}

std::vector<unsigned> ValuesOf(const CValueList& list)
{
    std::vector<unsigned> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(list[i]);
    return out;
}

void PutValues(CValueList& list, std::initializer_list<unsigned> values)
{
    list.RemoveAll();
    for (unsigned n : values)
        list.Add(n);
}
