#pragma once
// CConfigurator: the configurator of one printer, or of one driver package before a
// printer is installed. The constructor derives the package's file names from the base
// path (the package folder followed by the file-name prefix all its files share); the
// language and help files follow the language suffix, recomputed on every AddRef.
#include "configurator/IConfigurator.h"
#include "foundation/Lists.h"
#include "foundation/WideString.h"
#include "model/Capability.h"

#include <unordered_map>

class CDomParser;
class CLocalizer;
class CAutoConfig;

struct CStringHash
{
    size_t operator()(const CString& str) const noexcept;
};

class CConfigurator : public IConfigurator
{
public:
    explicit CConfigurator(const wchar_t* pszBasePath);

    bool IsInitialized() override;
    unsigned int GetDriverType() override;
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
    void SetPrinterName(HANDLE hPrinter) override;
    void SetPrinterName(const wchar_t* pszPrinterName) override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;
    void SetConfigFlags(unsigned int dwFlags) override;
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
    bool LaunchStatora() override;
    bool LaunchPrintAlert(bool bByUser) override;
    bool LaunchAM(HANDLE hPrinter) override;
    bool LaunchEcoInvoker(IDevMode* pDevMode, int nJobId) override;
    bool LaunchLumatik3(bool bExecuter) override;
    int GetImageOptionId() override;
    void* DeleteThis(unsigned int nFlags) override;

    // The configurator's own operations; their slots follow the interface's.
    // Fills the capability array (from the per-user cache or the model files).
    virtual bool ReadCapabilities();
    // Reads every capability of the model document.
    virtual void LoadCapabilities();
    // Appends a capability to the array and takes it; false (not taken) for null or when
    // the array cannot grow.
    virtual bool AddCapability(CCapability* pCapability);

    // ReadCapabilities with the per-user cache read and written, or not: a configurator
    // whose capabilities depend on more than the model files decides when the cache
    // still holds them.
    bool ReadCapabilitiesFrom(bool bReadCache, bool bWriteCache);

    // Virtual so that DeleteThis destroys a derived configurator whole; declared after
    // the operations above so that their slots come first.
    virtual ~CConfigurator();

    void SetupFileNames();
    // Recomputes the language suffix; when it changed, also the language and help files.
    // True when it changed: the capabilities are then read again.
    bool SetupLanguageFiles();
    // Computes, stores and returns the language suffix: language module, then the
    // user's and the machine's "DrvCntCode", then the user's locale.
    CString CalcLanguageSuffix();

    // Preparation of the data, run by every AddRef under m_cs.
    // Chooses the capability suffix and file; drops the capabilities when they or the
    // printer's configuration identifier changed.
    void PreProcessCapabilities();
    // Keeps the user's copy of the printer's configuration identifier in step (a new
    // one throws the user's capability cache away); true when it changed.
    bool StoreCapabilityState();
    bool PrepareData(const wchar_t* pszPagesFile, const wchar_t* pszFeaturesFile, const wchar_t* pszModelFile,
                     const wchar_t* pszConfigFile, const wchar_t* pszLangFile);
    // The printer's stored configuration text, else the file.
    bool LoadConfigDocument(const wchar_t* pszConfigFile);
    // The trace switches from the model's Debug capability.
    void InitLogging();
    // Capability loading from the model and configuration documents.
    // False for an element without ID or with the ID of a capability already read.
    bool CheckCapability(IXMLDOMNode* pNode);
    // A new capability from a Capability element (the caller owns it); null without ID.
    CCapability* ParseCapability(IXMLDOMNode* pNode);
    // Locks and the default settings of the configuration document.
    void ApplyConfigDocument();

    // Texts: the translation of an id in a message group, with its placeholders filled.
    CString* Translate(CString* pOut, const wchar_t* pszGroup, const wchar_t* pszId);
    // Each "$name$" becomes the model's message of that name, whose own placeholders
    // come from the "Version" section of the driver's version file.
    CString* ExpandPlaceholders(CString* pOut, const wchar_t* pszText);
    // The id of the first Watermark item whose display name is exactly pszName.
    bool GetWatermarkItemText(const wchar_t* pszName, CString* pOut);

    // Printer facts: the print processor OEM name + pszSuffix set on a printer of this
    // configurator's driver, and whether the printer uses it. The failure lines are the
    // configurator's own for a null pszClass, else the plug-in lines of that class.
    void SetPrintProcessorOf(const wchar_t* pszPrinterName, const wchar_t* pszSuffix, const wchar_t* pszClass);
    bool HasPrintProcessor(const wchar_t* pszSuffix);

    // Export: one Capability element of the model, appended to the export document's
    // element; false when the DOM refused a step.
    bool WriteCapabilityNode(IXMLDOMNode* pDocumentElement, const CCapability& capability);

    // Colour tools: the folder of the colour-management product (the one its path file
    // names, else the program-files one), or empty when neither can be used.
    CString GetTVRFolder();

    // Pages: the page definition of that id (a direct child of Driver/Pages), as a new
    // reference, or null.
    IXMLDOMNode* FindPageNode(const wchar_t* pszPageId);

    CDomParser* m_pPagesDoc;
    CDomParser* m_pFeatureDoc;
    CDomParser* m_pModelDoc;
    CDomParser* m_pConfigDoc;
    CDomParser* m_pExportDoc;
    CPtrArray<CCapability> m_aCapabilities;
    int m_nTextDirection;   // 0 until read; 2 means right to left
    bool m_bInitialized;
    CString m_strPagesFile;
    CString m_strFeaturesFile;
    CString m_strCapFile;
    CString m_capFile2;   // the model file in use
    CString m_strConfigFile;
    CString m_strLangFile;
    CString m_strHelpFile;
    CString m_strBasePath;
    CString m_strOEMName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strShortPrinterName;
    CString m_strLangSuffix;   // small letters
    CString m_strLanguage;     // the same in capitals
    CString m_capSuffix;
    CString m_curCapSuffix;   // the suffix the capability array was built for
    CString m_strColorProfile;
    CString m_strColorProfileName;
    CString m_strADllPath;
    CString m_strVerFile;
    CString m_strFolder;   // the base path up to and including its last backslash
    CString m_strConfigName;
    CLocalizer* m_pLocalizer;
    // Feature messages by feature id + "#" + message id.
    std::unordered_map<CString, CString, CStringHash> m_mapFeatureMessages;
    HRESULT m_hrCoInit;
    unsigned int m_nLockCount;
    bool m_bDataPrepared;
    bool m_bHasADll;
    int m_nAutoConfiguration;   // -1: not read yet
    int m_nNetworkPrinter;      // -1: not found out yet
    unsigned int m_dwConfigFlags;   // bit 0: pre-configuration, no installed printer
    CRITICAL_SECTION m_cs;
    CAutoConfig* m_pAutoConfig;
    CCapability* m_pBinCapability;
    // While the documents exist the process is kept in COM's multithreaded apartment
    // (CoIncrementMTAUsage), so that any thread may use them; each AddRef and Release
    // joins and leaves COM on its own thread. Null when no usage is held.
    void* m_pMtaUsage;

private:
    CConfigurator(const CConfigurator&) = delete;
    CConfigurator& operator=(const CConfigurator&) = delete;
};

// The language suffix of a Windows language identifier ("EN" for a language without
// a package translation).
const wchar_t* LanguageSuffixOfLangId(LANGID langId);

// The locale query behind the last source of the language suffix; a test may put
// another one here.
extern int(WINAPI* g_pfnGetLocaleInfoW)(LCID, LCTYPE, LPWSTR, int);
