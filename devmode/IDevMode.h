#pragma once
// IDevMode: one set of print settings of one printer or driver package, read and written
// by feature (a CapabilityType and its fixed-size data block).
//
// The driver's user-interface core module is built with Microsoft's compiler and calls
// these operations by their position in the table, so the order below is fixed: never
// insert, remove or move one. The table is laid out as Microsoft's compiler lays it out:
// - no C++ virtual destructor (g++ would give it two slots): Release, last, stands in the
//   destructor's place with the scalar-deleting-destructor meaning (bit 0 of the flags
//   frees the object); objects end only through it;
// - no overloaded operations and no class returned by value.
// Results are u32: 1 or 0 for yes or no, sizes in bytes, counts of WCHARs for text.
#include "foundation/Lists.h"
#include "model/CapabilityIds.h"

#include <windows.h>

// The 692-byte record of installed options exchanged with the device auto-configuration.
struct DeviceOptions;
// The option interface of the print driver's core, handed to StoreDocumentData.
class IDriverOptions;

// Why a feature is not freely settable: 1 to 75 name the conflicting feature or printer
// fact; the named codes follow.
enum FeatureReason : unsigned int
{
    FR_LOCKED = 76,        // the capability or a lock bit of the private part locks it
    FR_EMULATION = 77,     // the current EmulationLanguage rules it out
    FR_READONLY = 78,      // the object is read-only
    FR_ECOPRINTING = 79,   // eco printing governs it
};
static_assert(sizeof(FeatureReason) == 4, "a reason is a u32 code");

class IDevMode
{
public:
    // Size of the whole DEVMODE; copies it into pOut when pOut holds that many bytes.
    // 0 when the object holds no DEVMODE.
    virtual unsigned int GetDevMode(DEVMODEW* pOut, unsigned int cbOut) = 0;
    // Adopts a copy of pdm; the bytes copied.
    virtual unsigned int SetDevMode(const DEVMODEW* pdm) = 0;
    // Adopts pSrc's DEVMODE and the tables it keeps outside the buffer.
    virtual unsigned int CopyFrom(IDevMode* pSrc) = 0;
    // A new object of the same class and configurator holding pSrc's DEVMODE, or the
    // driver defaults when pSrc is null; the caller ends it with Release(1).
    virtual IDevMode* Clone(IDevMode* pSrc) = 0;
    // The object's own buffer, not a copy.
    virtual DEVMODEW* GetDevModePtr() = 0;
    virtual void SetReadOnly(unsigned int bReadOnly) = 0;
    // The previous state that validation returns to; not owned.
    virtual void SetReference(IDevMode* pRef) = 0;
    // dmSize + dmDriverExtra; 220 without a DEVMODE.
    virtual unsigned int GetSize() = 0;
    // 1 usable, 3 unusable, 4 not in charge; the reasons in the order found.
    virtual unsigned int GetFeatureState(CapabilityType id, CSimpleArrayEx<FeatureReason>* pReasons) = 0;
    // Trial setting of the low word of value (for some ids, value is an address).
    virtual unsigned int TestFeatureValue(CapabilityType id, unsigned long long value, IList* pNotices) = 0;
    // Writes a feature data block (EcoPrinting also updates the caller's block); its size.
    virtual unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) = 0;
    // Reads a feature data block; its size, also for a null or short block (then nothing
    // is read); 0 when the object has no such feature.
    virtual unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) = 0;
    // The values of the feature's items that can be chosen now; their count.
    virtual unsigned int GetAvailableItems(CapabilityType id, CSimpleArrayEx<__int64>* pItems) = 0;
    virtual unsigned int ApplyPrinterData() = 0;
    virtual unsigned int StorePrinterData(unsigned char bFull) = 0;
    virtual unsigned int ApplyDocumentData() = 0;
    virtual unsigned int StoreDocumentData(IDriverOptions* pOptions) = 0;
    virtual void ApplyDeviceOptions(const DeviceOptions* pOptions) = 0;
    virtual void GetDeviceOptions(DeviceOptions* pOptions) = 0;
    // Every feature to its default, then the printer data stored.
    virtual void SetDefaults() = 0;
    // The direct consequences of a change of feature id (pOther: the object before it),
    // applied to this object; pOut (emptied first) lists the features changed.
    virtual unsigned int GetAffectedFeatures(IList* pOut, CapabilityType id, IDevMode* pOther) = 0;
    // Repairs unusable combinations in passes and stamps the checksum; 1 when the first
    // pass changed something. The lists hold 32-bit values: pChanged is added to, the
    // other three are emptied first; pTouch becomes a copy of this object that carries
    // the touch marks; nTrigger is the feature the caller has just set (0 for none);
    // pContext is null or a DEVMODE object of the caller.
    virtual unsigned int Validate(IList* pChanged, IList* pResetIds, IList* pTouchedIds, IList* pNotices,
                                  IDevMode* pTouch, unsigned int nTrigger, void* pContext) = 0;
    // Repairs the header and every feature against the capability model.
    virtual unsigned int ValidateEx(BOOL bResolveStored) = 0;
    // Status of the last Validate: 0, 5023 or 1003.
    virtual unsigned int GetStatus() = 0;
    // Text lines for the fields in which pOther differs; the WCHARs written.
    virtual unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) = 0;
    // A 2-bit colour-adjustment level in packed words.
    virtual unsigned int GetColorLevel(CapabilityType id, const unsigned short* pPacked, unsigned short* pLevel) = 0;
    virtual unsigned int SetColorLevel(CapabilityType id, unsigned short* pPacked, unsigned short nLevel) = 0;
    virtual unsigned int IsDuplexUnitAbsent() = 0;
    virtual unsigned int IsDuplexOn(unsigned int bCheckSecond) = 0;
    virtual unsigned int IsColorMode() = 0;
    virtual unsigned int IsDuplexAvailable(unsigned int bIgnoreFeatures) = 0;
    virtual unsigned int IsStaplerAvailable() = 0;
    virtual unsigned int IsBookletLayout() = 0;
    virtual unsigned int IsNupLayout() = 0;
    virtual unsigned int IsPosterLayout() = 0;
    virtual unsigned int IsNormalLayout() = 0;
    // The output paper when fit-to-paper scaling changes it.
    virtual unsigned int GetScalingPaper(unsigned short* pPaper) = 0;
    virtual unsigned int IsScaled() = 0;
    virtual unsigned int IsRotated() = 0;
    virtual unsigned int IsEcoPrintingEnabled() = 0;
    virtual unsigned int GetEcoPrintingPreview() = 0;
    // Duplex (15) or DuplexManual (16).
    virtual CapabilityType GetDuplexFeatureId() = 0;
    // The calling application's name into the private part.
    virtual unsigned int UpdateAppName() = 0;
    virtual unsigned int IsFeatureLocked(CapabilityType id) = 0;
    // The 8-byte entry of the advanced tray options table for the tray, or null.
    virtual void* FindTrayOption(unsigned short nTray) = 0;
    // 1 when the stored checksum matches and validation may be skipped.
    virtual unsigned int CheckCRC() = 0;
    virtual void SetCRC(unsigned int nCrc) = 0;
    virtual unsigned int GetCRC() = 0;
    // The lock bits stored in the private part.
    virtual unsigned char GetLockedFeatures() = 0;
    // The size of a scratch DEVMODE of the layout.
    virtual unsigned int GetDefaultSize() = 0;
    // The buffer size needed to adopt pdm.
    virtual unsigned int GetRequiredSize(const DEVMODEW* pdm) = 0;
    // The destructor's slot: destroys the object, and frees it when bit 0 of nFlags is
    // set. The configurator is not released.
    virtual void Release(unsigned int nFlags) = 0;

protected:
    // Not virtual: the slot above is the destructor the core module calls.
    ~IDevMode() = default;
};
