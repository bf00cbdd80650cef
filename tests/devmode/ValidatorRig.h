#pragma once
// A validator run as a pass runs it, on scripted map layouts: the object, its previous
// state, the driver defaults, a touch object that is a copy of the object when the
// validator starts, and all four outputs given. Locks are scripted; the model is the
// test's own.
#include "ValidationTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The caller's four outputs: changed, reset and touched ids, notices.
struct ValidatorOutputs
{
    CValueList changed, resets, touched, notices;
};

// A manager as Validate fills it when every output is given.
inline void WireManager(CDmValidationMgr& mgr, CDevMode* pObject, IDevMode* pPrevious, IDevMode* pDefault,
                        IDevMode* pTouch, ValidatorOutputs& outputs, IConfigurator* pConfig)
{
    mgr.m_bFull = 1;
    mgr.m_pObject = pObject;
    mgr.m_pPrevious = pPrevious;
    mgr.m_pDefault = pDefault;
    mgr.m_pTouch = pTouch;
    mgr.m_pChanged = &outputs.changed;
    mgr.m_pResetIds = &outputs.resets;
    mgr.m_pTouchedIds = &outputs.touched;
    mgr.m_pNotices = &outputs.notices;
    mgr.m_pConfigurator = pConfig;
}

class ValidatorRig
{
public:
    explicit ValidatorRig(const std::string& capabilities)
        : m_pkg(Model(capabilities)), m_script(std::make_shared<Script>()), m_object(&m_pkg.Config(), m_script),
          m_previous(&m_pkg.Config(), m_script), m_defaults(&m_pkg.Config()), m_touch(&m_pkg.Config())
    {
        WireManager(m_mgr, &m_object, &m_previous, &m_defaults, &m_touch, m_outputs, &m_pkg.Config());
    }

    FactConfigurator& Config() { return m_pkg.Config(); }

    // The same block in the object and in the previous state.
    void Both(int id, const Bytes& block)
    {
        m_object.PutBytes(id, block);
        m_previous.PutBytes(id, block);
    }
    void Both(int id, std::initializer_list<unsigned> words)
    {
        m_object.Put(id, words);
        m_previous.Put(id, words);
    }
    void Lock(int id) { ScriptState(*m_script, id, 3, { FR_LOCKED }); }
    void Unlock(int id) { m_script->states.erase(id); }
    // Everything back to nothing: no blocks, no locks, empty outputs.
    void Clear()
    {
        m_object.m_blocks.clear();
        m_previous.m_blocks.clear();
        m_defaults.m_blocks.clear();
        m_script->states.clear();
    }

    void Run(void (CDevMode::*pfn)(CDmValidationMgr*))
    {
        Begin();
        (m_object.*pfn)(&m_mgr);
    }
    void Run(void (CDevMode::*pfn)(CDmValidationMgr*, CapabilityType), unsigned nTrigger)
    {
        Begin();
        (m_object.*pfn)(&m_mgr, static_cast<CapabilityType>(nTrigger));
    }

    std::vector<unsigned> Changed() const { return ValuesOf(m_outputs.changed); }
    std::vector<unsigned> Touched() const { return ValuesOf(m_outputs.touched); }
    std::vector<unsigned> Resets() const { return ValuesOf(m_outputs.resets); }
    std::vector<unsigned> Notices() const { return ValuesOf(m_outputs.notices); }
    unsigned Word(int id, unsigned nOffset = 0) const { return m_object.Word(id, nOffset); }

    // The object as the validator found it, with the fields given taken from the
    // previous state as it is now.
    std::map<int, Bytes> BeforeWith(const std::vector<ValidationField>& back) const
    {
        std::map<int, Bytes> blocks = m_before;
        for (const ValidationField& f : back) {
            auto it = m_previous.m_blocks.find(f.id);
            if (it == m_previous.m_blocks.end())
                continue;
            for (int i = f.nOff; i < f.nOff + f.nSize; ++i)
                blocks[f.id][i] = it->second[i];
        }
        return blocks;
    }
    // The touch object the fields given would leave: the object as the validator found
    // it, each byte of the fields + 1.
    std::map<int, Bytes> MarkedWith(const std::vector<ValidationField>& touched) const
    {
        std::map<int, Bytes> blocks = m_before;
        for (const ValidationField& f : touched) {
            for (int i = f.nOff; i < f.nOff + f.nSize; ++i)
                ++blocks[f.id][i];
        }
        return blocks;
    }

    FactPackage m_pkg;
    std::shared_ptr<Script> m_script;
    ScriptedLayout m_object;
    ScriptedLayout m_previous;
    MapLayout m_defaults;
    MapLayout m_touch;
    ValidatorOutputs m_outputs;
    CDmValidationMgr m_mgr;
    std::map<int, Bytes> m_before;

private:
    void Begin()
    {
        m_before = m_object.m_blocks;
        m_touch.m_blocks = m_object.m_blocks;
        m_outputs.changed.RemoveAll();
        m_outputs.resets.RemoveAll();
        m_outputs.touched.RemoveAll();
        m_outputs.notices.RemoveAll();
        m_mgr.m_bChanged = 0;
    }
};

// Paper records of 72 bytes: the paper value, length, width and form name.
inline Bytes PaperRecord(unsigned nPaper)
{
    Bytes b(72, 0);
    PutU16(b, 0, nPaper);
    PutU16(b, 2, 1000 + nPaper * 10);
    PutU16(b, 4, 800 + nPaper * 10);
    PutText(b, 6, L"Form " + std::to_wstring(nPaper));
    return b;
}

// A Scaling block: type (0 fit to the paper, 1 percentage), percentage, and the paper
// of fit to paper.
inline Bytes ScalingBlock(unsigned nType, unsigned nPercent, unsigned nPaper = 0)
{
    Bytes b(80, 0);
    PutU16(b, 0, nType);
    PutU16(b, 2, nPercent);
    if (nPaper != 0) {
        Bytes paper = PaperRecord(nPaper);
        std::copy(paper.begin(), paper.end(), b.begin() + 8);
    }
    return b;
}

// A CoverPage block: cover type, option, paper type, source, and the cover paper.
inline Bytes CoverBlock(unsigned nType, unsigned nOption, unsigned nPaperType, unsigned nSource, unsigned nPaper)
{
    Bytes b(80, 0);
    PutU16(b, 0, nType);
    PutU16(b, 2, nOption);
    PutU16(b, 4, nPaperType);
    PutU16(b, 6, nSource);
    Bytes paper = PaperRecord(nPaper);
    std::copy(paper.begin(), paper.end(), b.begin() + 8);
    return b;
}

// The constraints element of a capability or item: the other capability and its values.
inline std::string Rule(const std::string& other, std::initializer_list<const char*> values)
{
    std::string s = "<Constraints ID='" + other + "'>";
    for (const char* v : values)
        s += std::string("<Constraint VALUE='") + v + "'/>";
    return s + "</Constraints>";
}
