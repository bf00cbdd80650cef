#pragma once
// What the validators share besides the manager: a feature block read whole, at the size
// the object gives it, and the test of a feature that is unusable for a reason the rule
// acts on.
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBytes.h"

#include <cstddef>
#include <cstring>

// A feature block read whole into a zero-filled buffer of its own size (a shorter buffer
// would read nothing). No object, an object without the block, or no memory for the copy
// holds nothing: every word reads 0 and the rule that needs the block leaves it alone.
class CBlockCopy
{
public:
    CBlockCopy(IDevMode* p, CapabilityType id) : m_cb(0) { Read(p, id); }

    // Reads the object's block again, as it now stands.
    void Read(IDevMode* p, CapabilityType id)
    {
        m_block.reset();
        m_cb = 0;
        if (p == nullptr)
            return;
        const unsigned int cb = p->GetFeatureData(id, nullptr, 0);
        if (cb == 0)
            return;
        m_block = NewBlock(cb);
        if (m_block && p->GetFeatureData(id, m_block.get(), cb) != 0)
            m_cb = cb;
        else
            m_block.reset();
    }

    bool Held() const { return m_cb != 0; }
    unsigned int Size() const { return m_cb; }
    const BYTE* Data() const { return m_block.get(); }
    // The u16 at any offset, read byte-wise; 0 where it does not lie inside the block.
    unsigned int Word(size_t nOffset) const
    {
        return nOffset + 2 <= m_cb ? LoadU16(m_block.get(), nOffset) : 0;
    }
    unsigned int Byte(size_t nOffset) const { return nOffset < m_cb ? LoadU8(m_block.get(), nOffset) : 0; }
    // The first cb bytes into pOut, the rest of pOut zero.
    void CopyTo(void* pOut, size_t cb) const
    {
        std::memset(pOut, 0, cb);
        if (m_cb != 0)
            std::memcpy(pOut, m_block.get(), cb < m_cb ? cb : m_cb);
    }

private:
    BlockHolder m_block;
    unsigned int m_cb;
};

// The u16 at nOffset of the feature's block read whole; 0 where the object holds none.
inline unsigned short BlockWord(IDevMode* p, CapabilityType id, size_t nOffset = 0)
{
    return static_cast<unsigned short>(CBlockCopy(p, id).Word(nOffset));
}

// The feature's block read whole into the record at pOut (cb bytes; what the block lacks
// reads 0): true when the object holds the block.
inline bool ReadBlockRecord(IDevMode* p, CapabilityType id, void* pOut, size_t cb)
{
    CBlockCopy block(p, id);
    block.CopyTo(pOut, cb);
    return block.Held();
}

// The feature is unusable (*pReasons gets its reasons), and not only for one reason of
// nIgnoredFrom or above: FR_EMULATION leaves the emulation, a read-only object and eco
// printing to themselves, FR_LOCKED the lock as well.
inline bool IsUnusableFor(IDevMode* p, CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons,
                          unsigned int nIgnoredFrom)
{
    if (p->GetFeatureState(id, pReasons) == 1)
        return false;
    return !(pReasons->GetSize() == 1 && static_cast<unsigned int>((*pReasons)[0]) >= nIgnoredFrom);
}
