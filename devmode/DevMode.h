#pragma once
// CDevMode: the common base of the DEVMODE objects of the three driver types. It holds
// the DEVMODE buffer (the 220-byte public part and the driver's private part) and the
// advanced tray options table beside it, and sets every feature to its default. The
// layout classes own the private records: they build the buffer, answer the slots that
// depend on its layout and call the base for the public part.
#include "devmode/IDevMode.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

class IConfigurator;
class CDmValidationMgr;

// The allocator of DEVMODE buffers, of the tables kept beside them and of the blocks the
// DEVMODE code reads whole, and its twin that frees them; a test may put a failing
// allocator, or a pair that places every block against a page without access, here.
extern void* (*g_pfnDevModeAlloc)(size_t cb);
extern void (*g_pfnDevModeFree)(void* p);

// The public part of every buffer built here; a record's private part starts there when
// its dmDriverExtra is 0.
constexpr unsigned int kDevModePublicSize = sizeof(DEVMODEW);
// The smallest dmSize whose public part holds dmSize and dmDriverExtra themselves.
constexpr unsigned int kDevModeMinPublicSize = offsetof(DEVMODEW, dmFields);

// The bytes a record's own size fields claim.
inline unsigned int DevModeRecordSize(const DEVMODEW* pdm)
{
    return static_cast<unsigned int>(pdm->dmSize) + pdm->dmDriverExtra;
}

// The built-in default of one feature with a one-word value.
struct DefaultCapabilityValue
{
    int nId;
    unsigned short nValue;
};

constexpr int kDefaultCapabilityRows = 72;
// The rows in their fixed order, ended by a row with id 0. The TrueTypeMode row and the
// rows after it are written when the module is loaded; DoInit rewrites the value of the
// RasterCompression row.
extern DefaultCapabilityValue g_DefaultCapabilityValues[kDefaultCapabilityRows + 1];
// The load-time initializer of the table; runs once before any object exists.
void InitDefaultCapabilityValues();

class CDevMode : public IDevMode
{
public:
    unsigned int GetDevMode(DEVMODEW* pOut, unsigned int cbOut) override;
    unsigned int SetDevMode(const DEVMODEW* pdm) override;
    unsigned int CopyFrom(IDevMode* pSrc) override;
    DEVMODEW* GetDevModePtr() override;
    void SetReadOnly(unsigned int bReadOnly) override;
    void SetReference(IDevMode* pRef) override;
    unsigned int GetSize() override;
    unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) override;
    unsigned int TestFeatureValue(CapabilityType id, unsigned long long value, IList* pNotices) override;
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems) override;
    unsigned int ApplyPrinterData() override;
    unsigned int StorePrinterData(unsigned char bFull) override;
    unsigned int ApplyDocumentData() override;
    unsigned int StoreDocumentData(IDriverOptions* pOptions) override;
    void ApplyDeviceOptions(const DeviceOptions* pOptions) override;
    void GetDeviceOptions(DeviceOptions* pOptions) override;
    void SetDefaults() override;
    unsigned int GetAffectedFeatures(IList* pOut, CapabilityType id, IDevMode* pOther) override;
    unsigned int Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices, IDevMode* pTouch,
                          unsigned int nTrigger, void* pContext) override;
    unsigned int GetStatus() override;
    unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) override;
    unsigned int GetColorLevel(CapabilityType id, const unsigned short* pPacked, unsigned short* pLevel) override;
    unsigned int SetColorLevel(CapabilityType id, unsigned short* pPacked, unsigned short nLevel) override;
    unsigned int IsDuplexUnitAbsent() override;
    unsigned int IsDuplexOn(unsigned int bCheckSecond) override;
    unsigned int IsColorMode() override;
    unsigned int IsDuplexAvailable(unsigned int bIgnoreFeatures) override;
    unsigned int IsStaplerAvailable() override;
    unsigned int IsBookletLayout() override;
    unsigned int IsNupLayout() override;
    unsigned int IsPosterLayout() override;
    unsigned int IsNormalLayout() override;
    unsigned int GetScalingPaper(unsigned short* pPaper) override;
    unsigned int IsScaled() override;
    unsigned int IsRotated() override;
    unsigned int IsEcoPrintingEnabled() override;
    unsigned int GetEcoPrintingPreview() override;
    CapabilityType GetDuplexFeatureId() override;
    unsigned int IsFeatureLocked(CapabilityType id) override;
    void* FindTrayOption(unsigned short nTray) override;
    unsigned int CheckCRC() override;
    void Release(unsigned int nFlags) override;

    // The base's own operations; their slots follow the interface's.
    // The size of the buffer that holds pdm adopted: at least GetRequiredSize(pdm) and
    // pdm's own size; 0 when pdm cannot be held (dmSize below 72, or a private part
    // too long for the 16-bit dmDriverExtra).
    virtual unsigned int GetAdoptSize(const DEVMODEW* pdm);
    // Puts a block kept beside the buffer (the tray table; the layouts add theirs) as a
    // copy brings it: read-only governs the sheet's writes, not what a copy carries.
    // The block's size, 0 when id is not kept beside the buffer or there is no memory.
    virtual unsigned int PutOutsideBlock(CapabilityType id, const void* pData, unsigned int cb);

    // The validators: the fixed rules that close every pass of Validate, in the order of
    // the pass (ValidatePrinterMemory only when the caller has just set PrinterMemory).
    // Each changes the object only through the manager. Virtual so that a test layout
    // can watch the pass call them.
    virtual void ValidatePrinterMemory(CDmValidationMgr* pMgr);
    virtual void ValidateEcoPrinting(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateEcoPrintingOptions(CDmValidationMgr* pMgr, IDevMode* pContext);
    virtual void ValidateCopies(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateOptionalTray(CDmValidationMgr* pMgr);
    virtual void ValidateSpecialPageEntries(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateSpecialPages(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateScalingPaper(CDmValidationMgr* pMgr);
    virtual void ValidatePaperType(CDmValidationMgr* pMgr);
    virtual void ValidateCoverPage(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidatePageSettings(CDmValidationMgr* pMgr);
    virtual void ValidatePaperSource(CDmValidationMgr* pMgr);
    virtual void ValidateTransparencySeparator(CDmValidationMgr* pMgr);
    virtual void ValidateScalingTray(CDmValidationMgr* pMgr);
    virtual void ValidateOutputOption(CDmValidationMgr* pMgr, IDevMode* pContext);
    virtual void ValidateStapler(CDmValidationMgr* pMgr);
    virtual void ValidateOffset(CDmValidationMgr* pMgr);
    virtual void ValidateOutputBin(CDmValidationMgr* pMgr);
    virtual void ValidateHolePunching(CDmValidationMgr* pMgr);
    virtual void ValidateJobStorage(CDmValidationMgr* pMgr);
    virtual void ValidateOrientation(CDmValidationMgr* pMgr);
    virtual void ValidateSortOptions(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateLayoutOrientation(CDmValidationMgr* pMgr);
    virtual void ValidateQuality(CDmValidationMgr* pMgr, CapabilityType nTrigger);
    virtual void ValidateAdjustmentLevels(CDmValidationMgr* pMgr);
    virtual void ValidateEcoPrintingFinal(CDmValidationMgr* pMgr);

    // Sets every feature to its default. Exhausted memory leaves the DEVMODE as it was.
    void DoInit();
    // The user locale's default language (LOCALE_IDEFAULTLANGUAGE read as hexadecimal);
    // 0 when it cannot be read.
    static unsigned int GetUserDefaultLanguage();
    // The user id to store for pszName: empty when it names the current user, else
    // pszName itself.
    static const WCHAR* BlankOwnUserName(const WCHAR* pszName);
    // The public fields of the buffer. A record's private part starts at its dmSize, which
    // may be short of the 220 bytes of DEVMODEW: a field is used only while it lies wholly
    // inside the public part (never past the buffer or into the private part); one beyond
    // reads 0 and is not written. Name a field with ZEP_DM_FIELD.
    bool HoldsPublicField(size_t nOffset, size_t cb);
    unsigned int GetPublicField(size_t nOffset, size_t cb);
    void SetPublicField(size_t nOffset, size_t cb, unsigned int n);

    // Feature state, available items, trial settings and the item-attribute lookups that
    // they and the validators share. None of the lookups changes the object.
    // The state of Duplex, DuplexManual or GlossyPrinting for a paper type and source.
    unsigned int GetPaperFeatureState(CapabilityType id, unsigned short nPaperType, unsigned short nPaperSource,
                                      CSimpleArrayEx<FeatureReason>* pReasons);
    // 1 or 2: the orientation of the sheet that the layout prints on.
    unsigned int GetSheetOrientation();
    // *pValue = preferred, or the first item of id (47 or 129) that the memory options and
    // secure release allow; 0 and the old value when none is allowed.
    unsigned int PickAllowedPrintHoldValue(CapabilityType id, unsigned short* pValue, unsigned short nPreferred);
    // 1 when the device's secure-release answers differ from those seen last time.
    unsigned int HasSecureReleaseChanged();
    // The item value of id is ruled out by the memory options with the values given;
    // pConstrained (optional, four flags) tells which of OptionalHDD, PrinterMemory,
    // RAMDisk and InternalUSBMemory have constraints on it.
    BOOL IsRuledOutByStorage(CapabilityType id, unsigned short nValue, unsigned short nHdd, unsigned short nMemory,
                             unsigned short nRamDisk, unsigned short nUsb, BOOL* pConstrained);
    // The device's secure-release answer rules the item value of PrintHold/PrintMode out.
    BOOL IsRuledOutBySecureRelease(unsigned short nValue);
    bool IsLargePaper(unsigned short nPaper);
    bool IsItemExcluded(CapabilityType id, const wchar_t* pszItemValue);
    // Writes nLen bytes at nOff of the feature's block; 1 when they changed.
    unsigned int SetFeatureBytes(CapabilityType id, int nOff, int nLen, const void* pSrc);
    // Writes them and validates: 1 nothing to repair, 2 repaired elsewhere, 3 the bytes
    // themselves were repaired.
    unsigned int TrySetFeatureBytes(CapabilityType id, int nOff, int nLen, const void* pSrc, IList* pNotices);
    // One cycle of Validate: the constraint-driven resets of the one-word features, the
    // locked option slots and the block features, then the validators. 1 when it changed
    // something (the manager's changed flag, which it clears).
    unsigned int ValidatePass(CDmValidationMgr* pMgr, CapabilityType nTrigger, IDevMode* pContext);

    BOOL IsEcoOptionsInForce();
    BOOL IsEnvelopePaper(unsigned short nPaper);
    BOOL GetPageType(CapabilityType page, unsigned short* pType);
    BOOL GetCoverSetting(unsigned short nMinOption, unsigned short* pOption, unsigned short* pType);
    BOOL GetCoverPaperType(unsigned short* pType);
    BOOL GetCoverPaperSize(unsigned short* pPaper);
    BOOL GetCoverPaperSource(unsigned short* pSource);
    BOOL IsRestrictedByPageType(CapabilityType id, CapabilityType page);
    BOOL IsRestrictedByPageSource(CapabilityType id, CapabilityType page);
    BOOL IsRestrictedByCoverPaper(CapabilityType id);
    BOOL IsRestrictedByFoldMethod(CapabilityType id);
    BOOL IsRestrictedByBookletFinishing(CapabilityType id);
    BOOL HasGrayAndColorCopies();
    BOOL GetSeparatorSource(unsigned short* pSource);
    BOOL HasFitPageLayout();
    BOOL HasPsFitPage();
    unsigned short GetAutoSource();
    unsigned short GetTray1Source();
    unsigned short GetEnvelopePaperType();
    BOOL ChoosePaperType(unsigned short* pType, unsigned short nPaper, unsigned short nPreferred);
    BOOL ChooseSource(unsigned short* pSource, const struct SourceQuery* pQuery, unsigned short nPreferred);
    BOOL ChooseSourceNotAuto(unsigned short* pSource, const struct TraySourceQuery* pQuery, unsigned short nPreferred);
    BOOL ChooseOutputBin(unsigned short* pBin, const struct OutputBinQuery* pQuery, unsigned short nPreferred);
    BOOL ChooseStaplePosition(unsigned short* pPos, const struct StapleQuery* pQuery);
    BOOL IsPaperRestricting(CapabilityType id, unsigned short nPaper);
    BOOL IsPaperConstrained(CapabilityType id, unsigned short nValue, unsigned short nPaper, CapabilityType paperCap);
    BOOL CheckCustomPaperLimits(BOOL bRestricted, class CConstraint* pConstraint, unsigned short nPaper);
    unsigned int CollectAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems);
    BOOL IsMultiBinModeRestricted(unsigned int* pHasFinisherConstraints, unsigned int* pHasMailBoxConstraints);
    // The largest number of copies; *pMaxColor and *pMaxGray get the largest colour and
    // grey copy counts (999 where the model gives none), left as they are when the model
    // has no such capability. The caller sets both to 0 first.
    unsigned int GetMaxCopies(unsigned int* pMaxColor, unsigned int* pMaxGray);

    // Extended validation: a record from outside (an application, a document, another
    // machine, driver or model) repaired feature by feature against the capability model,
    // then Validate, which stamps it. Each layout's ValidateEx slot asks the gate, repairs
    // its own header and calls the worker with its reference.
    using IDevMode::ValidateEx;
    // The worker: every feature step, then Validate; 1 when a step changed the object or
    // Validate answered 1. pReference supplies the values that replace refused ones;
    // bResolveStored selects how a custom paper and a watermark are resolved.
    unsigned int ValidateEx(IDevMode* pReference, BOOL bResolveStored);
    // The gate: 1 when the object must be validated (its checksum does not match, the
    // environment mask changed to a non-zero one, or the device's secure release
    // changed); 0 when the last stamp still holds. Keeps the mask in m_nLastMask.
    unsigned int ValidateExEco();
    // The one-word feature id against its capability's items; 1 when the object's word
    // changed. pSource's word is the fallback.
    BOOL ValidateCapFeature(CapabilityType id, IDevMode* pSource);
    // The one-word feature id against [nMin, nMax]; with bFallback, pSource's word first.
    BOOL ValidateRangeFeature(CapabilityType id, int nMin, int nMax, IDevMode* pSource, BOOL bFallback);
    // One word against the items of capability id: left when it is an item or ruled out
    // for the current language, else wFallback, else the first item the language allows.
    // 1 when *pValue changed.
    BOOL ValidateCapItem(WORD* pValue, CapabilityType id, WORD wFallback);
    // A 72-byte paper block (paper value, length, width, form name): 1 when it names a
    // paper that the model or the printer knows (a custom size once clamped), which may
    // rewrite its size, value and name; 0, the block as it was, otherwise.
    BOOL ValidatePaperBlock(WORD* pBlock, BOOL bResolveStored);
    // Makes the buffer cb bytes long (more than it holds), the added bytes zero and the
    // private part where it was; false, nothing changed, without memory.
    bool GrowBuffer(unsigned int cb);

    // Checksum, printer and document data, device options, change dump.
    // The checksum of the record while its stored checksum reads 0 (restored after):
    // GetSize() bytes, never more than the buffer holds.
    DWORD ComputeCRC();
    // The tray-to-form values of the system driver ("TrayFormTable", "TrayFormKeyword",
    // "TrayFormMap" and their sizes), built from the tray table; always 1.
    unsigned int StoreTrayFormTable();
    // Hands one option to the driver's option list: with an id, the "PPDKEYWORD" of the
    // capability's item of value nValue; with id 0, the driver's own keyword of option
    // nValue of the feature. 1 when the driver took it.
    unsigned int WriteOptItem(IDriverOptions* pOptions, const char* pszFeature, unsigned short nValue,
                              CapabilityType id);
    // Hands the pair as it is; nValue and id name it in the failure line.
    unsigned int WriteOptPair(IDriverOptions* pOptions, const char* pszFeature, const char* pszOption,
                              unsigned short nValue, CapabilityType id);
    // True when the configurator keeps the object away from the printer (bit 0 of its
    // flags, set for the pre-configuration): the layouts' printer data then answer 0.
    bool IsPrinterDataBlocked();

    BYTE* m_pTrayOptions;          // AdvancedTrayOptions (131), 8-byte entries; owned
    unsigned int m_cbTrayOptions;
    unsigned int m_nStatus;        // of the last Validate: 0, 5023 or 1003
    DEVMODEW* m_pDevMode;          // public and private part; owned
    BYTE* m_pPrivate;              // m_pDevMode + dmSize, or + 220 when dmDriverExtra is 0
    unsigned int m_bReadOnly;
    IDevMode* m_pReference;        // the previous state; not owned
    IConfigurator* m_pConfigurator;   // not owned; outlives the object
    int m_nLastMask;               // -1 at construction
    int m_nLastSecureMode;         // -1 at construction
    unsigned int m_cbDevMode;      // bytes allocated for m_pDevMode; GetSize never says more

protected:
    explicit CDevMode(IConfigurator* pConfigurator);
    // Virtual so that Release destroys a layout object whole; declared after the
    // operations above so that their slots come first.
    virtual ~CDevMode();

    // Takes a zero-filled buffer of cb bytes as the object's DEVMODE (any previous one
    // and its tray table are dropped); false, nothing changed, when there is no memory.
    bool NewBuffer(unsigned int cb);
    // Points m_pPrivate at the private part of the buffer.
    void SetPrivatePointer();
    void FreeTrayTable();
    // Puts cb bytes of pData into a table kept beside the buffer (in place when the size
    // stays; pData may lie inside the table); false, the table as it was, without memory.
    static bool ReplaceTable(BYTE*& pTable, unsigned int cbTable, const void* pData, unsigned int cb);
    // Reads pSrc's block of feature id, kept beside the buffer, and puts it into this
    // object (PutOutsideBlock); nothing when pSrc has none or when there is no memory.
    void CarryFeature(IDevMode* pSrc, CapabilityType id);
    // Copies the caller's public part over the held one when its dmSize lies in 189..220,
    // keeping the buffer's own dmSize and dmDriverExtra; true when it copied.
    bool CopyCallersPublicPart(const DEVMODEW* pdm);

private:
    void DoInitSteps();
    unsigned int SetTrayTable(const void* pData, unsigned int cb);
    unsigned int GetTrayTable(void* pData, unsigned int cb);
    // The features that eco printing governs, from and into a 64-byte EcoPrinting block.
    unsigned int SetEcoPrinting(BYTE* pEco);
    unsigned int GetEcoPrinting(BYTE* pEco);

    CDevMode(const CDevMode&) = delete;
    CDevMode& operator=(const CDevMode&) = delete;
};

// The record of another object as far as that object holds it (its GetSize bytes): its
// own buffer while its size fields stay inside them, else a copy cut to them whose
// dmDriverExtra counts only the bytes copied. Null when the object holds no record, when
// its public part alone is larger than what it holds, or when there is no memory.
class CHeldRecord
{
public:
    explicit CHeldRecord(IDevMode* pSrc);
    ~CHeldRecord();
    const DEVMODEW* Get() const { return m_pRecord; }
    // The source holds a record, but it cannot be had.
    bool Failed() const { return m_pRecord == nullptr && m_bHasRecord; }

private:
    const DEVMODEW* m_pRecord;
    bool m_bHasRecord;
    DEVMODEW* m_pCopy;

    CHeldRecord(const CHeldRecord&) = delete;
    CHeldRecord& operator=(const CHeldRecord&) = delete;
};

// The offset and size of a public DEVMODEW field, for the public-field operations.
#define ZEP_DM_FIELD(field) offsetof(DEVMODEW, field), sizeof(static_cast<DEVMODEW*>(nullptr)->field)

// The low 32 bits of an address, as the trace lines print it.
inline unsigned int TraceAddress(const void* p)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}
