/*
 * Declares a configurator that needs nothing but a base path, so that callers have a working
 * IConfigurator before printer data exist. Its strings and flag are computed in the constructor
 * and no method of the class assigns them afterwards, so its answers stay the same for the
 * object's life. The agreement functions take any IConfigurator and the file helpers plain paths,
 * so none of them needs a CLiteConfigurator.
 */
#pragma once
// CLiteConfigurator: the configurator a manager hands out before any printer is known.
// It knows the package's base path and the file names derived from it and answers
// every other question with a neutral value. It counts no references.
#include "configurator/IConfigurator.h"
#include "foundation/WideString.h"

// The order of the overrides here doesn't set their slots; the interface does. The override
// keyword stops the build when a signature drifts from the interface, which would otherwise add a
// new slot and leave the old one pure.
class CLiteConfigurator : public IConfigurator
{
public:
    // Explicit, so that a bare path never turns into a temporary configurator by conversion. The
    // object is complete once this returns; there is no later step to initialise it.
    explicit CLiteConfigurator(const wchar_t* pszPath);

    bool IsInitialized() override;
    unsigned int GetDriverType() override;
    // This and the next three getters point into the string members, so a pointer is good only
    // while the object lives and the member isn't assigned. The getters from GetLanguage to
    // GetCapSuffix return empty literals instead of null, so callers can read them without a null
    // check.
    const wchar_t* GetBasePath() override;
    const wchar_t* GetOEMName() override;
    const wchar_t* GetColorProfileName() override;
    const wchar_t* GetADllPath() override;
    const wchar_t* GetLanguage() override;
    const wchar_t* GetPrinterName() override;
    const wchar_t* GetDriverName() override;
    const wchar_t* GetShortPrinterName() override;
    const wchar_t* GetCapSuffix() override;
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) override;
    // The setters drop their argument: after SetPrinterName the printer name still reads as empty,
    // and after SetConfigFlags the flags still read as 0.
    void SetPrinterName(HANDLE hPrinter) override;
    void SetPrinterName(const wchar_t* pszPrinterName) override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;
    void SetConfigFlags(unsigned int dwFlags) override;
    // Answers from a search made at construction, so an A.DLL added or removed afterwards isn't
    // noticed.
    bool HasADll() override;
    bool IsNetworkPrinter() override;
    bool IsPrinterOffline() override;
    bool IsFilePort() override;
    bool IsLptPort() override;
    bool IsUsbPort() override;
    bool IsPrintProcessorSet() override;
    bool IsDirectPrinting() override;
    bool IsRawOnly() override;
    bool IsPluginDriver() override;
    bool HasJobEncryptionKey() override;
    bool HasOptionalDADF() override;
    bool IsAdminForcedEco() override;
    bool IsDotNet35Installed() override;
    bool IsWinXPSP3OrLater() override;
    signed char GetPcl6EmulationState() override;
    unsigned short IsSecureReleaseMode(IList* pModes, IList* pStates) override;
    short GetMPManualState() override;
    unsigned int GetConfigFlags() override;
    bool IsDataPrepared() override;
    // No model is loaded, so capability and item lookups answer null whatever is asked, and the
    // operations that take a capability pointer don't look at it.
    CCapability* GetCapability(const wchar_t* pszCapName) override;
    void GetItemIdByValue(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszCapName,
                          long nValue) override;
    CCapabilityItem* FindItemById(CapabilityType id, const wchar_t* pszFormat, ...) override;
    CCapabilityItem* FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...) override;
    bool IsRestrictedById(CapabilityType id, CapabilityType otherId, unsigned int nOtherValue,
                          CConstraint** ppConstraint) override;
    bool IsRestrictedByIdStr(CapabilityType id, CapabilityType otherId, const wchar_t* pszOtherValue,
                             CConstraint** ppConstraint) override;
    bool IsRestricted(const wchar_t* pszCapName, const wchar_t* pszOtherName, long nOtherValue,
                      CConstraint** ppConstraint) override;
    bool IsRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                         CConstraint** ppConstraint) override;
    bool IsItemRestrictedById(CapabilityType id, unsigned int nValue, CapabilityType otherId,
                              unsigned int nOtherValue, CConstraint** ppConstraint) override;
    bool IsItemRestrictedByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId,
                                 const wchar_t* pszOtherValue, CConstraint** ppConstraint) override;
    bool IsItemRestricted(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName, long nOtherValue,
                          CConstraint** ppConstraint) override;
    bool IsItemRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszValue, const wchar_t* pszOtherName,
                             const wchar_t* pszOtherValue, CConstraint** ppConstraint) override;
    bool HasConstraintsOnById(CapabilityType id, CapabilityType otherId) override;
    bool HasConstraintsOn(const wchar_t* pszCapName, const wchar_t* pszOtherName) override;
    bool ItemHasConstraintsOnById(CapabilityType id, unsigned int nValue, CapabilityType otherId) override;
    bool ItemHasConstraintsOnByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId) override;
    bool ItemHasConstraintsOn(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName) override;
    bool ItemHasConstraintsOnStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                 const wchar_t* pszOtherName) override;
    CCapability* GetEnabledCapability(CapabilityType id) override;
    bool GetItemValue(CCapability* pCapability, const wchar_t* pszItemId, unsigned short* pValue) override;
    bool GetItemValueById(CCapability* pCapability, CapabilityType itemId, unsigned short* pValue) override;
    int GetOptionIndex(CapabilityType id, unsigned short nValue) override;
    bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) override;
    bool SetCapabilityLock(CapabilityType id, bool bLock) override;
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                        const wchar_t* pszId) override;
    bool IsRightToLeft() override;
    bool GetAutoConfiguration() override;
    bool IsEcoOption(CapabilityType id) override;
    bool GetCustomPaperSize(CustomPaperData* pData) override;
    bool GetPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override;
    bool GetCustomPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override;
    bool GetWatermarkText(const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcchBuffer) override;
    bool IsWatermarkPlaceholder(const wchar_t* pszName) override;
    bool GetWatermarkInfo(int nIndex, WatermarkData* pData) override;
    unsigned int GetMailBoxes(MailBoxData* pBuffer, unsigned int cbBuffer) override;
    bool GetEcoSettings(EcoSettings* pSettings) override;
    bool GetEcoFactors(unsigned int* pFactors) override;
    // One of the two queries that must write although there is nothing to report: the caller will
    // destroy the reference, so its storage has to hold a constructed one.
    XmlNodePtr* GetFeatureNode(XmlNodePtr* pNode, const wchar_t* pszFeatureId) override;
    void GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                           const wchar_t* pszMessageId) override;
    bool AddRef() override;
    void Release() override;
    XmlNodePtr* GetPageNode(XmlNodePtr* pNode, const wchar_t* pszPageId) override;
    void GetPageOfFeature(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override;
    void GetPagePath(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override;
    unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) override;
    unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                              char* pBuffer) override;
    void ExportCapabilities(const wchar_t* pszPath) override;
    int GetCapabilityTypes(IList* pOutIds, const IList* pNames) override;
    int GetItemValues(IList* pOutValues, const wchar_t* pszCapName) override;
    // This and the other queries with an IList** result answer 0 and leave *ppOut as it was, so
    // the caller's pointer must start as null. ReleaseObject can do nothing because no list is
    // ever handed out.
    int GetItemIdsOfValues(IList** ppOut, const wchar_t* pszCapName, const IList* pValues) override;
    int GetPopupButtons(IList** ppOut, const wchar_t* pszPageId, bool bRecursive) override;
    int GetPrinterSettingsPages(IList** ppOut) override;
    int GetDocumentPropertiesPages(IList** ppOut) override;
    int GetAdvancedPropertiesPages(IList** ppOut) override;
    void ReleaseObject(IList** ppList) override;
    HWND ShowHelpTopic(void* pReserved, const wchar_t* pszTopic, unsigned int nCommand,
                       unsigned int nData) override;
    bool ApplyAutoConfig(IDevMode* pDevMode) override;
    bool CaptureAutoConfig(IDevMode* pDevMode) override;
    void LockAutoConfigData(bool bLock) override;
    void GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind) override;
    void GetCommonAppDataFolder(wchar_t* pszBuffer, unsigned int cchBuffer) override;
    bool GetStatoraInfo(wchar_t* pszCommand, unsigned int* pcchCommand, wchar_t* pszName, unsigned int* pcchName,
                        bool* pbLocal) override;
    bool GetPrintAlertInfo(wchar_t* pszProgram, unsigned int* pcchProgram, wchar_t* pszName,
                           unsigned int* pcchName, wchar_t* pszCommand, unsigned int* pcchCommand, bool bByUser,
                           bool* pbLocal, bool bCheckStatusMonitor) override;
    void GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                         unsigned int* pTonewellSupport) override;
    // The launch methods answer false without starting anything; they don't go through
    // ShellExecuteW, which works without any configurator object.
    bool LaunchStatora() override;
    bool LaunchPrintAlert(bool bByUser) override;
    bool LaunchAM(HANDLE hPrinter) override;
    bool LaunchEcoInvoker(IDevMode* pDevMode, int nJobId) override;
    bool LaunchLumatik3(bool bExecuter) override;
    int GetImageOptionId() override;
    // Lets a holder of the bare interface end the object. The value 1 destroys and frees it, 0
    // destroys it in place and leaves the storage to the caller; 1 is only for an object made with
    // new, since otherwise memory that isn't the heap's would be freed.
    void* DeleteThis(unsigned int nFlags) override;

    // Opens a file or starts a program through the shell; false when the file is missing
    // or the shell refuses.
    static bool ShellExecuteW(const wchar_t* lpFile, const wchar_t* lpParameters);

    // The three strings below are derived from this one in the constructor and aren't recomputed.
    // Assigning a new base path later would leave them and m_bHasADll describing the old one.
    CString m_strBasePath;
    CString m_strOEMName;
    // A file name only, without its folder, unlike m_strADllPath, which keeps the full prefix.
    CString m_strColorProfileName;
    CString m_strADllPath;
    // Tells that the search found something at m_strADllPath, not that the DLL can be loaded.
    bool m_bHasADll;

    // Virtual so that DeleteThis destroys a derived object whole; its slots come after
    // the interface's, where the core module never looks.
    virtual ~CLiteConfigurator();

private:
    // Copying is ruled out, so the object is passed by pointer or reference and a second object
    // with the same answers has to be built from the path.
    CLiteConfigurator(const CLiteConfigurator&) = delete;
    CLiteConfigurator& operator=(const CLiteConfigurator&) = delete;
};

// Asks the package's agreement module whether the user accepts the driver's agreement.
// True when there is nothing to accept (no configurator or language, or the model does
// not offer both the web agreement and the driver information).
bool ConfirmDriverAgreement(IConfigurator* pConfigurator, const wchar_t* pszLanguage);
// Its question to the agreement module for the driver's model name and the language,
// taken by the caller: a configurator that another thread prepares anew hands copies in.
bool AskDriverAgreement(IConfigurator* pConfigurator, const CString& model, const CString& language);

// Shared by the configurators: the text after the last backslash (all of it when there
// is none), and whether a find-first search for the path finds anything.
CString FileNamePart(const CString& strPath);
// Tests presence only: it says nothing about access rights, and the file can vanish before it is
// opened. A caller still has to handle a failed open, as ShellExecuteW does by checking the
// shell's result.
bool FileFound(const wchar_t* pszPath);
