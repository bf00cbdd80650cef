// The configurator's table against the order the core module calls it in: every slot
// is called through a table written in C from the interface contract, and the slot must
// hold the operation the table names. The stub configurator's answers are read the same
// way, by slot index.
#include "configurator/Configurator.h"
#include "configurator/IConfigurator.h"
#include "configurator/LiteConfigurator.h"

#include "SlotTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

// A slot called with another operation's arguments may get a number where it expects an
// address; it must report that, not crash on it.
bool Points(const void* p)
{
    // Windows keeps the lowest 64 KB of the address space unmapped, so a smaller value is a number
    // and not an address. A stray 64 or 28672 is rejected here; a larger value passes without
    // proof that it can be read.
    return reinterpret_cast<uintptr_t>(p) >= 0x10000;
}

bool SameText(const wchar_t* psz, const wchar_t* pszExpected)
{
    // The order matters: wcscmp would dereference psz, so it runs only once Points has ruled out
    // null and small numbers.
    return Points(psz) && wcscmp(psz, pszExpected) == 0;
}

// Every slot records the name of the operation it implements, and whether the fixed
// inputs of the slot table arrived as that operation's arguments where it checks them.
class RecordingConfigurator : public IConfigurator
{
public:
    // The default suits operations that check none of their arguments and report just their name.
    void Record(const char* pszName, bool bArgumentsArrived = true)
    {
        // A failed check changes the recorded text itself, so one comparison with the table's name
        // catches both a wrong slot and misplaced arguments, and the failure message shows which
        // it was.
        m_calls.push_back(bArgumentsArrived ? std::string(pszName) : std::string(pszName) + " (arguments lost)");
    }

    // Grows by one entry per call. A test that reuses the recorder clears it between slots, so
    // that the entry count shows how many operations a single call reached.
    std::vector<std::string> m_calls;
    // Starts at a value the tests never pass as flags, so a destructor slot that was not reached
    // cannot be mistaken for one called with 0 or 1.
    unsigned int m_nDeleteFlags = 0xFFFFFFFF;

    // The order of the overrides in this class has no effect on the table: an override takes the
    // slot its base declared. What has to agree is the recorded text, which must equal the slot
    // table's name letter for letter. The empty braces return false, 0 or null, depending on the
    // return type.
    bool IsInitialized() override { Record("IsInitialized"); return {}; }
    unsigned int GetDriverType() override { Record("GetDriverType"); return {}; }
    const wchar_t* GetBasePath() override { Record("GetBasePath"); return {}; }
    const wchar_t* GetOEMName() override { Record("GetOEMName"); return {}; }
    const wchar_t* GetColorProfileName() override { Record("GetColorProfileName"); return {}; }
    const wchar_t* GetADllPath() override { Record("GetADllPath"); return {}; }
    const wchar_t* GetLanguage() override { Record("GetLanguage"); return {}; }
    const wchar_t* GetPrinterName() override { Record("GetPrinterName"); return {}; }
    const wchar_t* GetDriverName() override { Record("GetDriverName"); return {}; }
    const wchar_t* GetShortPrinterName() override { Record("GetShortPrinterName"); return {}; }
    const wchar_t* GetCapSuffix() override { Record("GetCapSuffix"); return {}; }
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) override
    {
        // The buffer is compared with null and never written, so a wrong address does no harm to
        // the recording. The length 64 is the one ResetContext also stores in the context.
        Record("GetApplicationName", pszBuffer != nullptr && cchBuffer == 64 && bNotSpooler == 1);
        return {};
    }
    void SetPrinterName(HANDLE hPrinter) override
    {
        // The two overloads share a name, so the parameter type is part of the recorded text.
        // Without it, a swap of the neighbouring slots 12 and 13 would go unnoticed.
        Record("SetPrinterName(HANDLE)", hPrinter == ZEP_SLOT_HANDLE);
    }
    void SetPrinterName(const wchar_t* pszPrinterName) override
    {
        Record("SetPrinterName(const wchar_t*)", pszPrinterName != nullptr && SameText(pszPrinterName, L"Other"));
    }
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override { Record("SetPrinterProcessor"); }
    // A number is compared with the exact input of the slot table, so an argument shifted by one
    // position shows up as lost.
    void SetConfigFlags(unsigned int dwFlags) override { Record("SetConfigFlags", dwFlags == ZEP_SLOT_NUMBER); }
    bool HasADll() override { Record("HasADll"); return {}; }
    bool IsNetworkPrinter() override { Record("IsNetworkPrinter"); return {}; }
    bool IsPrinterOffline() override { Record("IsPrinterOffline"); return {}; }
    bool IsFilePort() override { Record("IsFilePort"); return {}; }
    bool IsLptPort() override { Record("IsLptPort"); return {}; }
    bool IsUsbPort() override { Record("IsUsbPort"); return {}; }
    bool IsPrintProcessorSet() override { Record("IsPrintProcessorSet"); return {}; }
    bool IsDirectPrinting() override { Record("IsDirectPrinting"); return {}; }
    bool IsRawOnly() override { Record("IsRawOnly"); return {}; }
    bool IsPluginDriver() override { Record("IsPluginDriver"); return {}; }
    bool HasJobEncryptionKey() override { Record("HasJobEncryptionKey"); return {}; }
    bool HasOptionalDADF() override { Record("HasOptionalDADF"); return {}; }
    bool IsAdminForcedEco() override { Record("IsAdminForcedEco"); return {}; }
    bool IsDotNet35Installed() override { Record("IsDotNet35Installed"); return {}; }
    bool IsWinXPSP3OrLater() override { Record("IsWinXPSP3OrLater"); return {}; }
    signed char GetPcl6EmulationState() override { Record("GetPcl6EmulationState"); return {}; }
    // Both list pointers are left unread, so this entry proves the position of the slot and says
    // nothing about its arguments. The same holds for the other overrides that call Record with a
    // name alone.
    unsigned short IsSecureReleaseMode(IList* pModes, IList* pStates) override
    {
        Record("IsSecureReleaseMode");
        return {};
    }
    short GetMPManualState() override { Record("GetMPManualState"); return {}; }
    unsigned int GetConfigFlags() override { Record("GetConfigFlags"); return {}; }
    bool IsDataPrepared() override { Record("IsDataPrepared"); return {}; }
    CCapability* GetCapability(const wchar_t* pszCapName) override { Record("GetCapability"); return {}; }
    void GetItemIdByValue(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszCapName, long nValue) override
    {
        Record("GetItemIdByValue");
    }
    CCapabilityItem* FindItemById(CapabilityType id, const wchar_t* pszFormat, ...) override
    {
        // The variable arguments start after pszFormat, the last named parameter. The value is
        // fetched as an int, which is what %d stands for, and va_end has to run before the
        // function returns.
        va_list args;
        va_start(args, pszFormat);
        int nValue = va_arg(args, int);
        va_end(args);
        // The format is compared as text and never expanded; the number is checked separately.
        // Both have to arrive for the variadic call to count as intact.
        Record("FindItemById", id == ZEP_SLOT_ID && SameText(pszFormat, L"VALUE=%d") && nValue == ZEP_SLOT_NUMBER);
        return {};
    }
    CCapabilityItem* FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...) override
    {
        va_list args;
        va_start(args, pszFormat);
        int nValue = va_arg(args, int);
        va_end(args);
        // This variant identifies the capability by name, so the first argument is a text where
        // FindItemById takes a number. That difference tells the two neighbouring slots apart even
        // if their names were confused.
        Record("FindItem", SameText(pszCapName, L"Cap") && nValue == ZEP_SLOT_NUMBER);
        return {};
    }
    // The restriction queries come in pairs: one takes the other value as a number, its Str twin
    // takes it as text. Calling one with the arguments of the other puts a number where an address
    // belongs, which is why the text checks go through Points.
    bool IsRestrictedById(CapabilityType id, CapabilityType otherId, unsigned int nOtherValue,
                          CConstraint** ppConstraint) override
    {
        Record("IsRestrictedById");
        return {};
    }
    bool IsRestrictedByIdStr(CapabilityType id, CapabilityType otherId, const wchar_t* pszOtherValue,
                             CConstraint** ppConstraint) override
    {
        Record("IsRestrictedByIdStr");
        return {};
    }
    bool IsRestricted(const wchar_t* pszCapName, const wchar_t* pszOtherName, long nOtherValue,
                      CConstraint** ppConstraint) override
    {
        Record("IsRestricted");
        return {};
    }
    bool IsRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                         CConstraint** ppConstraint) override
    {
        Record("IsRestrictedStr");
        return {};
    }
    bool IsItemRestrictedById(CapabilityType id, unsigned int nValue, CapabilityType otherId,
                              unsigned int nOtherValue, CConstraint** ppConstraint) override
    {
        // Counting the object, the call has six arguments. Microsoft's x64 convention passes four
        // in registers and the rest on the stack, so checking the last two covers the stack part
        // as well. The two ids differ in name, which exposes an exchange of the pairs.
        Record("IsItemRestrictedById", id == ZEP_SLOT_ID && nValue == ZEP_SLOT_NUMBER &&
               otherId == ZEP_SLOT_OTHER_ID && nOtherValue == ZEP_SLOT_NUMBER && ppConstraint != nullptr);
        return {};
    }
    bool IsItemRestrictedByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId,
                                 const wchar_t* pszOtherValue, CConstraint** ppConstraint) override
    {
        Record("IsItemRestrictedByIdStr");
        return {};
    }
    bool IsItemRestricted(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName, long nOtherValue,
                          CConstraint** ppConstraint) override
    {
        // Text and number alternate here, so a shift by one position puts a number into a text
        // parameter. SameText turns that into a failed check. The constraint pointer is not part
        // of the check.
        Record("IsItemRestricted", SameText(pszCapName, L"Cap") && nValue == ZEP_SLOT_NUMBER &&
               SameText(pszOtherName, L"Other") && nOtherValue == ZEP_SLOT_NUMBER);
        return {};
    }
    bool IsItemRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszValue, const wchar_t* pszOtherName,
                             const wchar_t* pszOtherValue, CConstraint** ppConstraint) override
    {
        Record("IsItemRestrictedStr");
        return {};
    }
    bool HasConstraintsOnById(CapabilityType id, CapabilityType otherId) override
    {
        Record("HasConstraintsOnById");
        return {};
    }
    bool HasConstraintsOn(const wchar_t* pszCapName, const wchar_t* pszOtherName) override
    {
        Record("HasConstraintsOn");
        return {};
    }
    bool ItemHasConstraintsOnById(CapabilityType id, unsigned int nValue, CapabilityType otherId) override
    {
        Record("ItemHasConstraintsOnById");
        return {};
    }
    bool ItemHasConstraintsOnByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId) override
    {
        Record("ItemHasConstraintsOnByIdStr");
        return {};
    }
    bool ItemHasConstraintsOn(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName) override
    {
        Record("ItemHasConstraintsOn");
        return {};
    }
    bool ItemHasConstraintsOnStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                 const wchar_t* pszOtherName) override
    {
        Record("ItemHasConstraintsOnStr");
        return {};
    }
    CCapability* GetEnabledCapability(CapabilityType id) override { Record("GetEnabledCapability"); return {}; }
    bool GetItemValue(CCapability* pCapability, const wchar_t* pszItemId, unsigned short* pValue) override
    {
        Record("GetItemValue");
        return {};
    }
    bool GetItemValueById(CCapability* pCapability, CapabilityType itemId, unsigned short* pValue) override
    {
        Record("GetItemValueById");
        return {};
    }
    int GetOptionIndex(CapabilityType id, unsigned short nValue) override
    {
        // nValue is 16 bits wide, so the comparison can hold only for a ZEP_SLOT_NUMBER between 0
        // and 65535. A larger constant would be cut off on the way in and be reported as lost.
        Record("GetOptionIndex", id == ZEP_SLOT_ID && nValue == ZEP_SLOT_NUMBER);
        return {};
    }
    bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) override
    {
        Record("GetValueOfOption");
        return {};
    }
    bool SetCapabilityLock(CapabilityType id, bool bLock) override
    {
        // bLock is tested for true because a zero could also come from an argument that was never
        // set.
        Record("SetCapabilityLock", id == ZEP_SLOT_ID && bLock);
        return {};
    }
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                        const wchar_t* pszId) override
    {
        Record("GetTranslation");
    }
    bool IsRightToLeft() override { Record("IsRightToLeft"); return {}; }
    bool GetAutoConfiguration() override { Record("GetAutoConfiguration"); return {}; }
    bool IsEcoOption(CapabilityType id) override { Record("IsEcoOption"); return {}; }
    bool GetCustomPaperSize(CustomPaperData* pData) override { Record("GetCustomPaperSize"); return {}; }
    bool GetPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override { Record("GetPaperInfo"); return {}; }
    bool GetCustomPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override
    {
        // The paper value has to arrive as exactly this number, while the record is tested for
        // null and left unwritten.
        Record("GetCustomPaperInfo", nPaperValue == 28672 && pInfo != nullptr);
        return {};
    }
    bool GetWatermarkText(const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcchBuffer) override
    {
        Record("GetWatermarkText");
        return {};
    }
    bool IsWatermarkPlaceholder(const wchar_t* pszName) override { Record("IsWatermarkPlaceholder"); return {}; }
    bool GetWatermarkInfo(int nIndex, WatermarkData* pData) override { Record("GetWatermarkInfo"); return {}; }
    unsigned int GetMailBoxes(MailBoxData* pBuffer, unsigned int cbBuffer) override
    {
        Record("GetMailBoxes");
        return {};
    }
    bool GetEcoSettings(EcoSettings* pSettings) override { Record("GetEcoSettings"); return {}; }
    bool GetEcoFactors(unsigned int* pFactors) override { Record("GetEcoFactors"); return {}; }
    XmlNodePtr* GetFeatureNode(XmlNodePtr* pNode, const wchar_t* pszFeatureId) override
    {
        Record("GetFeatureNode");
        // A node query answers with the address of the storage it was given, so even the recorder
        // returns pNode instead of an empty value. It does not fill the node.
        return pNode;
    }
    void GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                           const wchar_t* pszMessageId) override
    {
        Record("GetFeatureMessage");
    }
    bool AddRef() override { Record("AddRef"); return {}; }
    void Release() override { Record("Release"); }
    XmlNodePtr* GetPageNode(XmlNodePtr* pNode, const wchar_t* pszPageId) override
    {
        Record("GetPageNode");
        return pNode;
    }
    void GetPageOfFeature(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override
    {
        Record("GetPageOfFeature");
    }
    void GetPagePath(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override
    {
        Record("GetPagePath");
    }
    unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) override
    {
        Record("GetInstallableOptions");
        return {};
    }
    unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                              char* pBuffer) override
    {
        Record("GetInstallableOptionKeywords");
        return {};
    }
    void ExportCapabilities(const wchar_t* pszPath) override { Record("ExportCapabilities"); }
    int GetCapabilityTypes(IList* pOutIds, const IList* pNames) override { Record("GetCapabilityTypes"); return {}; }
    int GetItemValues(IList* pOutValues, const wchar_t* pszCapName) override { Record("GetItemValues"); return {}; }
    int GetItemIdsOfValues(IList** ppOut, const wchar_t* pszCapName, const IList* pValues) override
    {
        Record("GetItemIdsOfValues");
        return {};
    }
    int GetPopupButtons(IList** ppOut, const wchar_t* pszPageId, bool bRecursive) override
    {
        // bRecursive is the last argument and is expected to be true, so a call that drops it can
        // fail the check. ppOut is left unwritten; no list is handed out that would need
        // ReleaseObject.
        Record("GetPopupButtons", ppOut != nullptr && SameText(pszPageId, L"Val") && bRecursive);
        return {};
    }
    int GetPrinterSettingsPages(IList** ppOut) override { Record("GetPrinterSettingsPages"); return {}; }
    int GetDocumentPropertiesPages(IList** ppOut) override { Record("GetDocumentPropertiesPages"); return {}; }
    int GetAdvancedPropertiesPages(IList** ppOut) override { Record("GetAdvancedPropertiesPages"); return {}; }
    void ReleaseObject(IList** ppList) override { Record("ReleaseObject"); }
    HWND ShowHelpTopic(void* pReserved, const wchar_t* pszTopic, unsigned int nCommand, unsigned int nData) override
    {
        // The numbers 1 and 2 differ on purpose of the check: exchanging nCommand and nData gives
        // 2 and 1 and is recorded as lost arguments. The reserved pointer has to be null.
        Record("ShowHelpTopic", pReserved == nullptr && SameText(pszTopic, L"Val") && nCommand == 1 && nData == 2);
        return {};
    }
    bool ApplyAutoConfig(IDevMode* pDevMode) override { Record("ApplyAutoConfig"); return {}; }
    bool CaptureAutoConfig(IDevMode* pDevMode) override { Record("CaptureAutoConfig"); return {}; }
    void LockAutoConfigData(bool bLock) override { Record("LockAutoConfigData"); }
    void GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind) override
    {
        // Length and kind are both small numbers, so their distinct values 64 and 1 are what
        // reveals an exchange.
        Record("GetLumatikFolder", cchBuffer == 64 && nKind == 1);
    }
    void GetCommonAppDataFolder(wchar_t* pszBuffer, unsigned int cchBuffer) override
    {
        Record("GetCommonAppDataFolder");
    }
    bool GetStatoraInfo(wchar_t* pszCommand, unsigned int* pcchCommand, wchar_t* pszName, unsigned int* pcchName,
                        bool* pbLocal) override
    {
        Record("GetStatoraInfo");
        return {};
    }
    bool GetPrintAlertInfo(wchar_t* pszProgram, unsigned int* pcchProgram, wchar_t* pszName, unsigned int* pcchName,
                           wchar_t* pszCommand, unsigned int* pcchCommand, bool bByUser, bool* pbLocal,
                           bool bCheckStatusMonitor) override
    {
        // This check reads through pcchCommand, so Points has to come before the dereference. The
        // longest argument list is covered near its end: the third text and its length, then the
        // two flags with pbLocal between them. 64 is the length ResetContext stores.
        Record("GetPrintAlertInfo", pszCommand != nullptr && Points(pcchCommand) && *pcchCommand == 64 && bByUser &&
               pbLocal != nullptr && bCheckStatusMonitor);
        return {};
    }
    void GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                         unsigned int* pTonewellSupport) override
    {
        // Flags and pointers alternate, so a shift by one position would hand a pointer to a flag.
        // The two result pointers are tested for null and not written.
        Record("GetLumatik3Info", bExecuter && pExecuterSupport != nullptr && bTonewell && pTonewellSupport != nullptr);
    }
    bool LaunchStatora() override { Record("LaunchStatora"); return {}; }
    bool LaunchPrintAlert(bool bByUser) override { Record("LaunchPrintAlert"); return {}; }
    bool LaunchAM(HANDLE hPrinter) override { Record("LaunchAM", hPrinter == ZEP_SLOT_HANDLE); return {}; }
    bool LaunchEcoInvoker(IDevMode* pDevMode, int nJobId) override
    {
        Record("LaunchEcoInvoker", pDevMode == nullptr && nJobId == ZEP_SLOT_NUMBER);
        return {};
    }
    bool LaunchLumatik3(bool bExecuter) override { Record("LaunchLumatik3"); return {}; }
    int GetImageOptionId() override { Record("GetImageOptionId"); return {}; }
    // Occupies the destructor's slot but only notes the flags and returns the object's address.
    // Nothing is destroyed or freed, so a recorder on the stack can be called through this slot
    // and still be inspected afterwards.
    void* DeleteThis(unsigned int nFlags) override { Record("~IConfigurator"); m_nDeleteFlags = nFlags; return this; }
};

void ResetContext(ZepSlotContext& ctx, unsigned char fill)
{
    // Filling the raw bytes also sets the padding between the fields, which a later comparison of
    // whole contexts with memcmp relies on.
    std::memset(&ctx, fill, sizeof ctx);
    // The node and the lengths are set after the fill, which would otherwise overwrite them. With
    // fill 0xA5 the node is still null and a length still reads 64, so an operation sees a usable
    // buffer size.
    ctx.node = nullptr;
    ctx.cch[0] = ctx.cch[1] = ctx.cch[2] = 64;
}

std::wstring TextAt(intptr_t result)
{
    const wchar_t* psz = reinterpret_cast<const wchar_t*>(result);
    // Constructing a wstring from null is undefined, so null becomes a visible marker. It also
    // keeps null apart from an empty text: where L"" is expected, a null answer fails.
    return psz != nullptr ? std::wstring(psz) : std::wstring(L"(null)");
}

} // namespace

TEST(ConfiguratorSlots, TableHasEveryOperationOnce)
{
    for (int i = 0; i < kZepConfiguratorSlots; ++i) {
        // Has to be an ASSERT: a null name must not go on to the lookup in the next line.
        ASSERT_NE(nullptr, ZepConfiguratorSlotName(i)) << "slot " << i;
        // Looking the name up again must lead back to the same index. If two slots shared a name,
        // the lookup could return just one of the two indices and the other slot would fail.
        EXPECT_EQ(i, ZepConfiguratorSlotOf(ZepConfiguratorSlotName(i)));
    }
    // The first index past the end must answer null, which ties the table's length to the
    // constant.
    EXPECT_EQ(nullptr, ZepConfiguratorSlotName(kZepConfiguratorSlots));
}

TEST(ConfiguratorSlots, EverySlotHoldsItsOperation)
{
    RecordingConfigurator recorder;
    // The loop includes the destructor's slot. That works because the recorder's DeleteThis leaves
    // the object alive.
    for (int i = 0; i < kZepConfiguratorSlots; ++i) {
        ZepSlotContext ctx;
        ResetContext(ctx, 0);
        // Without this the count would grow with the loop and the check for a single entry would
        // fail at slot 1.
        recorder.m_calls.clear();
        ZepCallConfiguratorSlot(&recorder, i, &ctx, 0);
        // Stops the test before m_calls[0] is read from an empty vector, and rejects a slot that
        // reached more than one operation.
        ASSERT_EQ(1u, recorder.m_calls.size()) << "slot " << i;
        EXPECT_EQ(ZepConfiguratorSlotName(i), recorder.m_calls[0]) << "slot " << i;
    }
}

TEST(ConfiguratorSlots, DestructorSlotIsLastAndTakesTheFlags)
{
    RecordingConfigurator recorder;
    ZepSlotContext ctx;
    ResetContext(ctx, 0);
    // Passes flags 1, which would free an ordinary object. The recorder lives on the stack and
    // merely stores the value, so the test can check that the flag arrived and that the object's
    // address came back.
    intptr_t result = ZepCallConfiguratorSlot(&recorder, 106, &ctx, 1);
    ASSERT_EQ(1u, recorder.m_calls.size());
    EXPECT_EQ("~IConfigurator", recorder.m_calls[0]);
    EXPECT_EQ(1u, recorder.m_nDeleteFlags);
    EXPECT_EQ(reinterpret_cast<intptr_t>(&recorder), result);
}

namespace {

// The configurator's own operations come after the interface's slots.
class RecordingOwnOperations : public CConfigurator
{
public:
    RecordingOwnOperations() : CConfigurator(nullptr) {}
    bool ReadCapabilities() override
    {
        m_calls.push_back("ReadCapabilities");
        return true;
    }
    void LoadCapabilities() override { m_calls.push_back("LoadCapabilities"); }
    bool AddCapability(CCapability* pCapability) override
    {
        // The pointer is compared, never followed, so the test needs no real capability object.
        m_calls.push_back(pCapability == m_pExpected ? "AddCapability" : "AddCapability (arguments lost)");
        return true;
    }

    std::vector<std::string> m_calls;
    // An invented address that serves as a recognisable mark. It must not be dereferenced.
    CCapability* m_pExpected = reinterpret_cast<CCapability*>(static_cast<uintptr_t>(0x5678));
};

} // namespace

TEST(ConfiguratorSlots, OwnOperationsFollowTheInterface)
{
    RecordingOwnOperations recorder;
    // The slot helpers end with the interface, so the table is read by hand here: the object's
    // first field is its address.
    void** vtbl = *reinterpret_cast<void***>(&recorder);
    // The interface's last slot is 106, so the class's own first virtual function is expected at
    // 107. A virtual function added to the interface would move these three indices.
    EXPECT_TRUE(reinterpret_cast<bool (*)(void*)>(vtbl[107])(&recorder));
    reinterpret_cast<void (*)(void*)>(vtbl[108])(&recorder);
    EXPECT_TRUE(reinterpret_cast<bool (*)(void*, void*)>(vtbl[109])(&recorder, recorder.m_pExpected));
    std::vector<std::string> expected = { "ReadCapabilities", "LoadCapabilities", "AddCapability" };
    // Comparing whole vectors checks the names, their order and the number of calls at once; an
    // additional call would fail too.
    EXPECT_EQ(expected, recorder.m_calls);
}

namespace {

struct StubAnswer
{
    const char* pszSlot;
    // Wide enough for a pointer as well as a number, since slot calls return their result as
    // intptr_t. A negative int has to arrive sign-extended to equal -1 here.
    intptr_t nResult;
};

} // namespace

TEST(LiteConfiguratorSlots, AnswersByIndex)
{
    TempDir dir;
    // This is a prefix for file names, not a directory: appending A.DLL gives qenraA.DLL inside
    // the temporary directory. Its last part is also the expected OEM name.
    std::wstring base = dir.File(L"qenra");
    // The file is created before the stub is constructed, so it exists whenever the stub looks for
    // it. Two bytes are enough because the test never loads it.
    ASSERT_TRUE(WriteFileBytes(base + L"A.DLL", "MZ"));
    CLiteConfigurator stub(base.c_str());

    // Five of the nine texts are expected to be empty, which still requires a valid pointer:
    // TextAt turns null into a different text.
    const struct
    {
        const char* pszSlot;
        std::wstring text;
    } texts[] = {
        { "GetBasePath", base },
        { "GetOEMName", L"qenra" },
        { "GetColorProfileName", L"qenrac1.icm" },
        { "GetADllPath", base + L"A.DLL" },
        { "GetLanguage", L"" },
        { "GetPrinterName", L"" },
        { "GetDriverName", L"" },
        { "GetShortPrinterName", L"" },
        { "GetCapSuffix", L"" },
    };
    // The answers that are not 0, false or null.
    const StubAnswer distinct[] = {
        { "IsInitialized", 1 },
        { "HasADll", 1 },
        { "IsSecureReleaseMode", 1 },
        { "GetOptionIndex", -1 },
    };

    // Leaves out the last slot, the destructor, because the stub is still needed for the following
    // calls and for its own destruction at the end of the test.
    for (int i = 0; i < kZepConfiguratorSlots - 1; ++i) {
        std::string name = ZepConfiguratorSlotName(i);
        // These two write the context's node and return its address, so neither the zero default
        // nor the comparison of the context fits them. They have a test of their own.
        if (name == "GetFeatureNode" || name == "GetPageNode")
            continue;
        ZepSlotContext ctx;
        // A nonzero fill makes a written zero, false or null visible, which would vanish in a
        // cleared context.
        ResetContext(ctx, 0xA5);
        ZepSlotContext before;
        // Copies raw bytes because a plain assignment need not carry the padding over, and memcmp
        // looks at the padding too.
        std::memcpy(&before, &ctx, sizeof ctx);
        intptr_t result = ZepCallConfiguratorSlot(&stub, i, &ctx, 0);

        bool bText = false;
        for (const auto& t : texts) {
            if (name == t.pszSlot) {
                bText = true;
                EXPECT_EQ(t.text, TextAt(result)) << name;
            }
        }
        if (!bText) {
            // Zero stands for false, null and 0 unless the short list names another answer.
            // GetOptionIndex, for example, is looked up as -1, while GetDriverType is in neither
            // list and stays at 0.
            intptr_t expected = 0;
            for (const auto& d : distinct) {
                if (name == d.pszSlot)
                    expected = d.nResult;
            }
            EXPECT_EQ(expected, result) << name;
        }
        // No stub answer goes through an output argument.
        EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx)) << name << " wrote to an output argument";
    }
}

TEST(LiteConfiguratorSlots, NodeQueriesWriteAnEmptyReferenceWithoutReadingIt)
{
    // A by-value result: the storage the caller hands over holds garbage, which must be
    // neither released nor read.
    CLiteConfigurator stub(L"C:\\Drv\\qenra");
    for (const char* pszSlot : { "GetFeatureNode", "GetPageNode" }) {
        ZepSlotContext ctx;
        ResetContext(ctx, 0);
        // ResetContext has just set the node to null, so the garbage goes in afterwards. Starting
        // from null, the check below would pass even if the stub wrote nothing. An assignment that
        // first released the old pointer would follow this garbage address.
        memset(&ctx.node, 0xA5, sizeof ctx.node);
        intptr_t result = ZepCallConfiguratorSlot(&stub, ZepConfiguratorSlotOf(pszSlot), &ctx, 0);
        // The caller takes the result from the returned address, so it has to be the storage that
        // was passed in.
        EXPECT_EQ(reinterpret_cast<intptr_t>(&ctx.node), result) << pszSlot;
        EXPECT_EQ(nullptr, ctx.node) << pszSlot;
    }
}

namespace {

// Kept outside the probe because the object cannot be read once it has been destroyed.
int g_nProbesDestroyed = 0;

class DestructionProbe : public CLiteConfigurator
{
public:
    DestructionProbe() : CLiteConfigurator(L"C:\\Drv\\qenra") {}
    // Counting in the derived destructor shows that the slot destroys the complete object and not
    // just its base part.
    ~DestructionProbe() override { ++g_nProbesDestroyed; }
};

} // namespace

TEST(LiteConfiguratorSlots, DestructorSlotDestroysAndFreesOnBitZero)
{
    ZepSlotContext ctx;
    ResetContext(ctx, 0);
    // Makes the expected counts 1 and 2 independent of probes destroyed earlier in the process.
    g_nProbesDestroyed = 0;

    // Flags 0: destroyed in place, the storage stays the caller's.
    alignas(DestructionProbe) unsigned char storage[sizeof(DestructionProbe)];
    // The probe is built in a local byte array, which has no destructor of its own, so the slot
    // call is the one place that ends its life. Freeing this address would hand stack memory to
    // the heap.
    DestructionProbe* pInPlace = new (storage) DestructionProbe;
    EXPECT_EQ(reinterpret_cast<intptr_t>(pInPlace), ZepCallConfiguratorSlot(pInPlace, 106, &ctx, 0));
    EXPECT_EQ(1, g_nProbesDestroyed);

    // Flags 1: destroyed and freed.
    DestructionProbe* pHeap = new DestructionProbe;
    // The returned address is not compared, since the storage is gone after this call. pHeap must
    // not be used or deleted again.
    ZepCallConfiguratorSlot(pHeap, 106, &ctx, 1);
    EXPECT_EQ(2, g_nProbesDestroyed);
}
