#pragma once
// The validation manager: the state of one IDevMode::Validate call, on the stack of
// Validate, and the only means by which a pass and its validators change the object.
// Every change copies a field (feature, byte offset, byte count) from the previous-state
// clone or the driver-default clone, is traced as a reset, and is reported to the
// caller's lists and touch object.
#include "devmode/IDevMode.h"

#include <windows.h>

class CDevMode;
class IConfigurator;

// The caller's lists: the library's arrays of 32-bit values (the core module's lists
// have the same layout). Ids and notice codes alike.
typedef CSimpleArrayEx<unsigned int> CValueList;

class CDmValidationMgr
{
public:
    CDmValidationMgr();

    // Puts bytes [nOff, nOff + nSize) of the feature back from the default clone
    // (bUseDefault) or the previous state; 1 when the object's bytes changed. With
    // bPropagate the reset is also listed in m_pResetIds and touched.
    unsigned int Reset(CapabilityType id, int nOff, int nSize, BOOL bPropagate, BOOL bUseDefault);
    // Puts the output paper back from the previous state: PaperSize bytes 0-71, or with
    // bScaled the paper part of Scaling (bytes 8-79). The previous state's paper is first
    // moved to where the object keeps it.
    unsigned int ResetPaper(BOOL bScaled);
    // The resets a paper conflict needs, each from the previous state with propagation:
    // the paper (ResetPaper), the cover paper (its whole record), the paper type, the
    // cover paper type, the first and last pages' paper types. 1 when any changed.
    unsigned int ResetPaperGroup(BOOL bPaper, BOOL bScaled, BOOL bCoverSize, BOOL bPaperType, BOOL bCoverType,
                                 BOOL bFirstPageType, BOOL bLastPageType);
    // Writes nLen bytes of pValue at nOff of the previous state's block, then resets the
    // field from it: a chosen value goes through the same comparison, trace and lists as
    // any reset. 1 when the object's bytes changed.
    unsigned int SetAndReset(CapabilityType id, int nOff, int nLen, const void* pValue, BOOL bPropagate);

    // The reporting of a reset that changed bytes: the trace line, the changed flag and
    // m_pChanged (CoverPage also names SpecialPages, which carries a copy of it).
    void Report(CapabilityType id, int nOff, int nSize);
    // With all four outputs: the id listed as reset and the field touched.
    void Propagate(CapabilityType id, int nOff, int nSize);

    // Marks the field in the touch object (each byte + 1 modulo 256, inside the touch
    // object's block only) and lists the id as touched; nothing unless m_bFull and bDo.
    void Touch(CapabilityType id, int nOff, int nSize, BOOL bDo);
    // The paper word: of Scaling's paper when bScaled, else of PaperSize.
    void TouchPaper(BOOL bScaled);
    // The cover paper word when bCover, else the paper.
    void TouchCoverSize(BOOL bCover, BOOL bScaled);
    // The cover paper type when bCover, else PaperType.
    void TouchCoverType(BOOL bCover);
    // The paper type word of FirstPage or LastPage (id) when bPage, else PaperType.
    void TouchPageType(CapabilityType id, BOOL bPage);
    // The fields of ResetPaperGroup's flags, touched without resetting.
    void TouchPaperGroup(BOOL bPaper, BOOL bScaled, BOOL bCoverSize, BOOL bPaperType, BOOL bCoverType,
                         BOOL bFirstPageType, BOOL bLastPageType);
    // Appends the notice code unless there is no notice list or it holds the code
    // already; also when m_bFull is 0.
    void AddNotice(unsigned int nCode);
    // Touches the field that caused each reason, from the last reason to the first.
    void MarkConflicts(CSimpleArrayEx<FeatureReason> reasons, BOOL bDo);

    unsigned int m_bFull;          // all of the reset, touched and notice lists and the touch object given
    unsigned int m_bChanged;       // a reset of the current pass changed bytes
    CDevMode* m_pObject;           // the object validated; not owned
    IDevMode* m_pPrevious;         // clone of the reference (the previous state); owned by Validate
    IDevMode* m_pDefault;          // clone of the driver defaults; owned by Validate
    IDevMode* m_pTouch;            // the caller's touch object; not owned
    IList* m_pChanged;             // ids whose bytes a reset changed; not owned
    IList* m_pResetIds;            // ids reset with propagation; not owned
    IList* m_pTouchedIds;          // ids touched in m_pTouch; not owned
    IList* m_pNotices;             // notice codes for the user interface; not owned
    IConfigurator* m_pConfigurator;   // the object's configurator; not owned

private:
    CDmValidationMgr(const CDmValidationMgr&) = delete;
    CDmValidationMgr& operator=(const CDmValidationMgr&) = delete;
};

// Puts the field [nOff, nOff + nSize) of pTarget's block of id back from pSource's; 1
// when the target's bytes changed (read back after the write: a write the object refuses
// or corrects is no change). No change without a block, with a source block of another
// size, a field not inside the block, or without memory.
unsigned int ResetField(IDevMode* pTarget, IDevMode* pSource, CapabilityType id, int nOff, int nSize);
// The field of the other feature that caused reason nIndex + 1 (1 to 77): 1 and the
// field, always 2 bytes; 0, the outputs untouched, where the reason names none.
unsigned int ReasonToField(unsigned int* pId, unsigned int* pOff, unsigned int* pSize, int nIndex);
// Moves id to the end of the list (appends it when absent); a list that cannot grow
// leaves it out.
void AddFeatureId(IList* pList, CapabilityType id);

// A field of a feature block.
struct ValidationField
{
    CapabilityType id;
    int nOff;
    int nSize;
};

// The block features a pass resets as a whole, in the pass's order.
constexpr int kBlockFeatureCount = 26;
extern const ValidationField g_BlockFeatures[kBlockFeatureCount];
// The features whose unusable values go back to the driver default rather than to the
// previous state (unless locked).
constexpr int kDriverDefaultCount = 33;
extern const CapabilityType g_DriverDefaultFeatures[kDriverDefaultCount];
bool IsDriverDefaultFeature(CapabilityType id);
