/*
 * Defines the binary border between a driver package's configurator and the separately compiled
 * code that uses it. A caller holds only an IConfigurator pointer, names a capability by id or by
 * text, and gets its answer as a plain value, a pointer or a caller-supplied buffer, so no class
 * object crosses by value. An implementation may leave such outputs untouched, as
 * CLiteConfigurator mostly does, so they must be prepared before the call. An object's life ends
 * through DeleteThis, the last slot.
 */
#pragma once
// IConfigurator: everything the library and the driver's user-interface core module ask
// about one printer or driver package.
//
// The core module is built with Microsoft's compiler and calls these operations by their
// position in the table, so the order below is fixed: never insert, remove or move one.
// The table is laid out as Microsoft's compiler lays it out:
// - no C++ virtual destructor (g++ would give it two slots); DeleteThis stands in the
//   destructor's place, last, with the scalar-deleting-destructor meaning;
// - the two SetPrinterName operations sit next to each other in the positions the core
//   module expects (the handle form first);
// - no class is returned by value: the node queries take the storage for the caller's
//   node reference (not yet constructed) and return its address, which is how
//   Microsoft's compiler passes such a result.
#include "model/CapabilityIds.h"

#include <windows.h>
#include <msxml2.h>
#include "foundation/ComPtr.h"

class CCapability;
class CCapabilityItem;
class CConstraint;
class IList;
class IDevMode;
struct CustomPaperData;
struct WatermarkData;
struct MailBoxData;
struct EcoSettings;
struct PaperData;

// Counted reference to a DOM node; an empty reference stands for a missing node.
typedef CComPtr<IXMLDOMNode> XmlNodePtr;
// A node reference is built in raw storage that the caller reserved, so both compilers must agree
// on its size: 4 bytes in a 32-bit build, 8 in a 64-bit one. An extra data member in CComPtr would
// overrun that storage; this check stops the build first.
static_assert(sizeof(XmlNodePtr) == sizeof(void*), "a node reference is one interface pointer");

// The protected destructor makes delete on an IConfigurator pointer a compile error, so a holder
// of the interface has to use DeleteThis. Changing a return type or a parameter breaks a
// separately built caller just as moving a slot does, since its argument passing and result width
// were fixed when it was compiled.
class IConfigurator
{
public:
    virtual bool IsInitialized() = 0;
    virtual unsigned int GetDriverType() = 0;
    virtual const wchar_t* GetBasePath() = 0;
    virtual const wchar_t* GetOEMName() = 0;
    virtual const wchar_t* GetColorProfileName() = 0;
    virtual const wchar_t* GetADllPath() = 0;
    virtual const wchar_t* GetLanguage() = 0;
    virtual const wchar_t* GetPrinterName() = 0;
    virtual const wchar_t* GetDriverName() = 0;
    virtual const wchar_t* GetShortPrinterName() = 0;
    virtual const wchar_t* GetCapSuffix() = 0;
    virtual unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) = 0;
    // Overloads are where the compilers differ: Microsoft's places them in reverse order of
    // declaration, g++ in the order written. A bare nullptr fits both forms and doesn't compile,
    // so a call needs a typed pointer; a wchar_t pointer picks the text form although it would
    // also convert to HANDLE.
    virtual void SetPrinterName(HANDLE hPrinter) = 0;
    virtual void SetPrinterName(const wchar_t* pszPrinterName) = 0;
    virtual void SetPrinterProcessor(const wchar_t* pszPrinterName) = 0;
    virtual void SetConfigFlags(unsigned int dwFlags) = 0;
    virtual bool HasADll() = 0;
    virtual bool IsNetworkPrinter() = 0;
    virtual bool IsPrinterOffline() = 0;
    virtual bool IsFilePort() = 0;
    virtual bool IsLptPort() = 0;
    virtual bool IsUsbPort() = 0;
    virtual bool IsPrintProcessorSet() = 0;
    virtual bool IsDirectPrinting() = 0;
    virtual bool IsRawOnly() = 0;
    virtual bool IsPluginDriver() = 0;
    virtual bool HasJobEncryptionKey() = 0;
    virtual bool HasOptionalDADF() = 0;
    virtual bool IsAdminForcedEco() = 0;
    virtual bool IsDotNet35Installed() = 0;
    virtual bool IsWinXPSP3OrLater() = 0;
    virtual signed char GetPcl6EmulationState() = 0;
    virtual unsigned short IsSecureReleaseMode(IList* pModes, IList* pStates) = 0;
    virtual short GetMPManualState() = 0;
    virtual unsigned int GetConfigFlags() = 0;
    virtual bool IsDataPrepared() = 0;
    virtual CCapability* GetCapability(const wchar_t* pszCapName) = 0;
    // There is no result to check, and an implementation may leave the buffer as it was, so the
    // caller should put a terminating zero in it before the call. The same holds for the other
    // void operations that fill a text buffer, such as GetTranslation and GetPagePath.
    virtual void GetItemIdByValue(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszCapName,
                                  long nValue) = 0;
    virtual CCapabilityItem* FindItemById(CapabilityType id, const wchar_t* pszFormat, ...) = 0;
    virtual CCapabilityItem* FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...) = 0;
    // The restriction queries come in four forms: capabilities given by id or by name, and a value
    // given as a number or as text. Each form has its own name instead of being an overload, so
    // both compilers give it the same slot. Look at ppConstraint only after true, since an
    // implementation may leave it unwritten on false.
    virtual bool IsRestrictedById(CapabilityType id, CapabilityType otherId, unsigned int nOtherValue,
                                  CConstraint** ppConstraint) = 0;
    virtual bool IsRestrictedByIdStr(CapabilityType id, CapabilityType otherId, const wchar_t* pszOtherValue,
                                     CConstraint** ppConstraint) = 0;
    virtual bool IsRestricted(const wchar_t* pszCapName, const wchar_t* pszOtherName, long nOtherValue,
                              CConstraint** ppConstraint) = 0;
    virtual bool IsRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszOtherName,
                                 const wchar_t* pszOtherValue, CConstraint** ppConstraint) = 0;
    // Unlike the four queries above, these also take a value of the first capability, so they ask
    // about one of its items and not about the whole capability. The number is unsigned in the id
    // form and signed in the name form; both are 32 bits wide on Windows.
    virtual bool IsItemRestrictedById(CapabilityType id, unsigned int nValue, CapabilityType otherId,
                                      unsigned int nOtherValue, CConstraint** ppConstraint) = 0;
    virtual bool IsItemRestrictedByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId,
                                         const wchar_t* pszOtherValue, CConstraint** ppConstraint) = 0;
    virtual bool IsItemRestricted(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName,
                                  long nOtherValue, CConstraint** ppConstraint) = 0;
    virtual bool IsItemRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                     const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                                     CConstraint** ppConstraint) = 0;
    virtual bool HasConstraintsOnById(CapabilityType id, CapabilityType otherId) = 0;
    virtual bool HasConstraintsOn(const wchar_t* pszCapName, const wchar_t* pszOtherName) = 0;
    virtual bool ItemHasConstraintsOnById(CapabilityType id, unsigned int nValue, CapabilityType otherId) = 0;
    virtual bool ItemHasConstraintsOnByIdStr(CapabilityType id, const wchar_t* pszValue,
                                             CapabilityType otherId) = 0;
    virtual bool ItemHasConstraintsOn(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName) = 0;
    virtual bool ItemHasConstraintsOnStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                         const wchar_t* pszOtherName) = 0;
    virtual CCapability* GetEnabledCapability(CapabilityType id) = 0;
    virtual bool GetItemValue(CCapability* pCapability, const wchar_t* pszItemId, unsigned short* pValue) = 0;
    virtual bool GetItemValueById(CCapability* pCapability, CapabilityType itemId, unsigned short* pValue) = 0;
    // This and GetValueOfOption go opposite ways between a 16-bit value and a position. The index
    // is signed so that -1 can stand for no such option, as in CLiteConfigurator, and has to be
    // tested before it is used as a position.
    virtual int GetOptionIndex(CapabilityType id, unsigned short nValue) = 0;
    virtual bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) = 0;
    virtual bool SetCapabilityLock(CapabilityType id, bool bLock) = 0;
    virtual void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                                const wchar_t* pszId) = 0;
    virtual bool IsRightToLeft() = 0;
    virtual bool GetAutoConfiguration() = 0;
    virtual bool IsEcoOption(CapabilityType id) = 0;
    virtual bool GetCustomPaperSize(CustomPaperData* pData) = 0;
    virtual bool GetPaperInfo(unsigned int nPaperValue, PaperData* pInfo) = 0;
    virtual bool GetCustomPaperInfo(unsigned int nPaperValue, PaperData* pInfo) = 0;
    virtual bool GetWatermarkText(const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcchBuffer) = 0;
    virtual bool IsWatermarkPlaceholder(const wchar_t* pszName) = 0;
    virtual bool GetWatermarkInfo(int nIndex, WatermarkData* pData) = 0;
    virtual unsigned int GetMailBoxes(MailBoxData* pBuffer, unsigned int cbBuffer) = 0;
    virtual bool GetEcoSettings(EcoSettings* pSettings) = 0;
    // No count goes with the pointer, so the caller must supply room for all nine values, 36
    // bytes.
    virtual bool GetEcoFactors(unsigned int* pFactors) = 0;   // nine factors
    // The caller owns the reference made in its storage and has to destroy it, or the node stays
    // referenced. Storage that already holds a reference must not be passed: it would be
    // overwritten without a release.
    virtual XmlNodePtr* GetFeatureNode(XmlNodePtr* pNode, const wchar_t* pszFeatureId) = 0;
    virtual void GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                                   const wchar_t* pszMessageId) = 0;
    // These two aren't the methods of IUnknown: their slots differ, AddRef answers a bool and
    // Release nothing. An IConfigurator must therefore not be passed where a COM interface is
    // expected, and a caller can't learn from Release whether the object still exists.
    virtual bool AddRef() = 0;
    virtual void Release() = 0;
    virtual XmlNodePtr* GetPageNode(XmlNodePtr* pNode, const wchar_t* pszPageId) = 0;
    virtual void GetPageOfFeature(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) = 0;
    virtual void GetPagePath(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) = 0;
    virtual unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) = 0;
    virtual unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                                      char* pBuffer) = 0;
    virtual void ExportCapabilities(const wchar_t* pszPath) = 0;
    virtual int GetCapabilityTypes(IList* pOutIds, const IList* pNames) = 0;
    virtual int GetItemValues(IList* pOutValues, const wchar_t* pszCapName) = 0;
    virtual int GetItemIdsOfValues(IList** ppOut, const wchar_t* pszCapName, const IList* pValues) = 0;
    virtual int GetPopupButtons(IList** ppOut, const wchar_t* pszPageId, bool bRecursive) = 0;
    virtual int GetPrinterSettingsPages(IList** ppOut) = 0;
    virtual int GetDocumentPropertiesPages(IList** ppOut) = 0;
    virtual int GetAdvancedPropertiesPages(IList** ppOut) = 0;
    virtual void ReleaseObject(IList** ppList) = 0;
    virtual HWND ShowHelpTopic(void* pReserved, const wchar_t* pszTopic, unsigned int nCommand,
                               unsigned int nData) = 0;
    virtual bool ApplyAutoConfig(IDevMode* pDevMode) = 0;
    virtual bool CaptureAutoConfig(IDevMode* pDevMode) = 0;
    virtual void LockAutoConfigData(bool bLock) = 0;
    virtual void GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind) = 0;
    virtual void GetCommonAppDataFolder(wchar_t* pszBuffer, unsigned int cchBuffer) = 0;
    virtual bool GetStatoraInfo(wchar_t* pszCommand, unsigned int* pcchCommand, wchar_t* pszName,
                                unsigned int* pcchName, bool* pbLocal) = 0;
    virtual bool GetPrintAlertInfo(wchar_t* pszProgram, unsigned int* pcchProgram, wchar_t* pszName,
                                   unsigned int* pcchName, wchar_t* pszCommand, unsigned int* pcchCommand,
                                   bool bByUser, bool* pbLocal, bool bCheckStatusMonitor) = 0;
    virtual void GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                                 unsigned int* pTonewellSupport) = 0;
    virtual bool LaunchStatora() = 0;
    virtual bool LaunchPrintAlert(bool bByUser) = 0;
    virtual bool LaunchAM(HANDLE hPrinter) = 0;
    virtual bool LaunchEcoInvoker(IDevMode* pDevMode, int nJobId) = 0;
    virtual bool LaunchLumatik3(bool bExecuter) = 0;
    virtual int GetImageOptionId() = 0;
    // The destructor's slot: destroys the object, and frees it when bit 0 of nFlags is
    // set. Returns the object's address, as the destructor in this slot does.
    virtual void* DeleteThis(unsigned int nFlags) = 0;

protected:
    // Not virtual: the slot above is the destructor the core module calls.
    ~IConfigurator() = default;
};
