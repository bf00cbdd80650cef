// Every argument of every slot arrives whole and every answer leaves whole, as the core
// module passes and reads them: the slots are called from the C table of
// SlotArguments.c, whose inputs and answers do not survive a wrong width.
#include "configurator/IConfigurator.h"

#include "SlotArguments.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks a table of C calls against a C++ object that implements the same interface and notes what
// reaches it. The test calls the slots in order; each call lands in an override of
// ArgumentRecorder, which compares its parameters with the inputs sent, records its name and
// returns a fixed answer. The test then compares the recorded name with the table's name, and the
// returned number with the one ExpectedAnswer derives from the slot's answer kind. This pointer is
// shared by the test and the comparison helpers, so it must be set before the first call and stay
// valid until the last.
ZepArgContext* g_c = nullptr;

// The answer an operation gives at its own width: every byte of it significant, so that
// a reader of another width sees other bits.
template <class T>
T Answer();
// A bool has no wider pattern to show, so true is used: a reader of the right width gets exactly
// 1, and 0 would look like the result of a slot that returns nothing.
template <>
bool Answer<bool>() { return true; }
// The top bit is set, so sign extension and zero extension give different 64-bit numbers.
template <>
unsigned int Answer<unsigned int>() { return ZEP_ANSWER_U32; }
// Negative as a 32-bit value, -1698898191; a caller that treats it as unsigned gets 2596069105
// instead.
template <>
int Answer<int>() { return ZEP_ANSWER_I32; }
// Above 0x7FFF, so signed and unsigned readers disagree, and above 255, so a one-byte reader gets
// 0xEF.
template <>
unsigned short Answer<unsigned short>() { return ZEP_ANSWER_U16; }
template <>
short Answer<short>() { return ZEP_ANSWER_I16; }
// The byte 0x9A is -102 when signed and 154 when unsigned.
template <>
signed char Answer<signed char>() { return ZEP_ANSWER_I8; }
// Makes a typed pointer from a fixed address that belongs to no object. It may be returned and
// compared but must not be followed. A separate template is used because the pointer types share
// this one value.
template <class T>
T AnswerPointer() { return reinterpret_cast<T>(ZEP_ANSWER_POINTER); }

// Compared as unsigned because the id has its top bit set; if the enumeration were signed, the
// value would be negative. The cast compares the 32 bits in either case.
bool Id(CapabilityType id) { return static_cast<unsigned int>(id) == ZEP_ARG_ID; }
// A second id that differs from the first, so an operation that receives both in the wrong order
// fails both checks.
bool OtherId(CapabilityType id) { return static_cast<unsigned int>(id) == ZEP_ARG_OTHER_ID; }
// Taken at 64 bits, so that an argument declared wider than its contract shows the bits above.
bool I32(long long n) { return n == static_cast<int32_t>(ZEP_ARG_I32); }
// Expects -506281036, the signed reading of 0xE1D2C3B4. A parameter declared unsigned would arrive
// here as 3788686260 and fail, so the helper checks signedness as well as width.
bool I32B(long long n) { return n == static_cast<int32_t>(ZEP_ARG_I32B); }
// Compares addresses, not characters. A copy of the text or a truncated pointer is rejected, and
// nothing is read through p.
bool Text(const void* p) { return p == g_c->text; }
bool Cap(const void* p) { return p == g_c->cap; }
// Cap, Other, Val and Val2 test different arrays of the same context, so a call that takes several
// texts also proves their order.
bool Other(const void* p) { return p == g_c->other; }
bool Val(const void* p) { return p == g_c->value; }
bool Val2(const void* p) { return p == g_c->value2; }
// The context declares the field as void* while the interface wants CConstraint**. Both sides are
// compared as plain addresses, and no constraint is ever written through it.
bool OutRule(CConstraint** pp) { return static_cast<void*>(pp) == &g_c->constraint; }
// The address is invented, so an override that tried to use the object would fault; comparing the
// value is all that is allowed.
bool Fake(const void* p) { return p == ZEP_ARG_FAKE; }

// Records, for each call, the operation and whether every argument arrived as sent.
class ArgumentRecorder : public IConfigurator
{
public:
    // Called once by each override, with the result of its argument comparison. Operations without
    // parameters leave bArrived at its default, so for them just the name and the answer are
    // checked.
    void Record(const char* pszName, bool bArrived = true)
    {
        // Lost arguments are reported through the text: the suffix makes the entry differ from the
        // table's name, so the one comparison in the test catches both a wrong slot and a damaged
        // argument.
        m_calls.push_back(bArrived ? std::string(pszName) : std::string(pszName) + " (arguments lost)");
    }
    // Cleared by the test before each slot and expected to hold a single entry afterwards. Two
    // entries would mean that one slot call reached two operations.
    std::vector<std::string> m_calls;

    // The recorded string must equal the name in the slot table letter by letter, as in every
    // override below.
    bool IsInitialized() override { Record("IsInitialized"); return Answer<bool>(); }
    unsigned int GetDriverType() override { Record("GetDriverType"); return Answer<unsigned int>(); }
    const wchar_t* GetBasePath() override { Record("GetBasePath"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetOEMName() override { Record("GetOEMName"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetColorProfileName() override { Record("GetColorProfileName"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetADllPath() override { Record("GetADllPath"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetLanguage() override { Record("GetLanguage"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetPrinterName() override { Record("GetPrinterName"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetDriverName() override { Record("GetDriverName"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetShortPrinterName() override { Record("GetShortPrinterName"); return AnswerPointer<const wchar_t*>(); }
    const wchar_t* GetCapSuffix() override { Record("GetCapSuffix"); return AnswerPointer<const wchar_t*>(); }
    // Needs the unsigned cast for the last comparison: BOOL is a signed int, and the value sent
    // has its top bit set. The flag is checked for its exact bits, not merely for being nonzero.
    unsigned int GetApplicationName(wchar_t* pszBuffer, unsigned int cchBuffer, BOOL bNotSpooler) override
    {
        // BOOL is 32 bits wide: the value sent is the u32 input.
        Record("GetApplicationName",
               Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && static_cast<unsigned int>(bNotSpooler) == ZEP_ARG_U32);
        return Answer<unsigned int>();
    }
    // The parameter type in the recorded name separates this overload from the next, so a call
    // that lands in the wrong one is seen even though both functions share a name.
    void SetPrinterName(HANDLE hPrinter) override { Record("SetPrinterName(HANDLE)", hPrinter == ZEP_ARG_HANDLE); }
    void SetPrinterName(const wchar_t* pszPrinterName) override
    {
        Record("SetPrinterName(const wchar_t*)", Other(pszPrinterName));
    }
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override
    {
        Record("SetPrinterProcessor", Other(pszPrinterName));
    }
    void SetConfigFlags(unsigned int dwFlags) override { Record("SetConfigFlags", dwFlags == ZEP_ARG_U32); }
    bool HasADll() override { Record("HasADll"); return Answer<bool>(); }
    bool IsNetworkPrinter() override { Record("IsNetworkPrinter"); return Answer<bool>(); }
    bool IsPrinterOffline() override { Record("IsPrinterOffline"); return Answer<bool>(); }
    bool IsFilePort() override { Record("IsFilePort"); return Answer<bool>(); }
    bool IsLptPort() override { Record("IsLptPort"); return Answer<bool>(); }
    bool IsUsbPort() override { Record("IsUsbPort"); return Answer<bool>(); }
    bool IsPrintProcessorSet() override { Record("IsPrintProcessorSet"); return Answer<bool>(); }
    bool IsDirectPrinting() override { Record("IsDirectPrinting"); return Answer<bool>(); }
    bool IsRawOnly() override { Record("IsRawOnly"); return Answer<bool>(); }
    bool IsPluginDriver() override { Record("IsPluginDriver"); return Answer<bool>(); }
    bool HasJobEncryptionKey() override { Record("HasJobEncryptionKey"); return Answer<bool>(); }
    bool HasOptionalDADF() override { Record("HasOptionalDADF"); return Answer<bool>(); }
    bool IsAdminForcedEco() override { Record("IsAdminForcedEco"); return Answer<bool>(); }
    bool IsDotNet35Installed() override { Record("IsDotNet35Installed"); return Answer<bool>(); }
    bool IsWinXPSP3OrLater() override { Record("IsWinXPSP3OrLater"); return Answer<bool>(); }
    signed char GetPcl6EmulationState() override { Record("GetPcl6EmulationState"); return Answer<signed char>(); }
    // The pointers lead to raw bytes of the context, not to lists, so they are cast to void* for
    // comparison and never used as IList.
    unsigned short IsSecureReleaseMode(IList* pModes, IList* pStates) override
    {
        Record("IsSecureReleaseMode", static_cast<void*>(pModes) == g_c->record &&
                                          static_cast<void*>(pStates) == g_c->record2);
        return Answer<unsigned short>();
    }
    short GetMPManualState() override { Record("GetMPManualState"); return Answer<short>(); }
    unsigned int GetConfigFlags() override { Record("GetConfigFlags"); return Answer<unsigned int>(); }
    bool IsDataPrepared() override { Record("IsDataPrepared"); return Answer<bool>(); }
    CCapability* GetCapability(const wchar_t* pszCapName) override
    {
        Record("GetCapability", Cap(pszCapName));
        return AnswerPointer<CCapability*>();
    }
    // long is 32 bits wide on Windows, so nValue must arrive negative. It is the argument that
    // travels on the stack.
    void GetItemIdByValue(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszCapName, long nValue) override
    {
        Record("GetItemIdByValue", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && Cap(pszCapName) && I32(nValue));
    }
    // Reads its variable argument itself, since a helper could not check it otherwise. The format
    // is compared by address and not interpreted, though its %d matches the int fetched here.
    CCapabilityItem* FindItemById(CapabilityType id, const wchar_t* pszFormat, ...) override
    {
        va_list args;
        // Starts after pszFormat, which has to be the last named parameter.
        va_start(args, pszFormat);
        // The type fixes how many bits are read. With a 64-bit type the result would be
        // 0xA5A5A5A59ABCDEF1, and I32 would reject it.
        int nValue = va_arg(args, int);
        va_end(args);
        Record("FindItemById", Id(id) && pszFormat == g_c->format && I32(nValue));
        return AnswerPointer<CCapabilityItem*>();
    }
    // Same reading of the variable argument as in FindItemById, but with the capability given as a
    // text, so both fixed parameters are pointers.
    CCapabilityItem* FindItem(const wchar_t* pszCapName, const wchar_t* pszFormat, ...) override
    {
        va_list args;
        va_start(args, pszFormat);
        int nValue = va_arg(args, int);
        va_end(args);
        Record("FindItem", Cap(pszCapName) && pszFormat == g_c->format && I32(nValue));
        return AnswerPointer<CCapabilityItem*>();
    }
    // The value is unsigned here, so it is compared directly; the variants that take a long go
    // through I32 instead.
    bool IsRestrictedById(CapabilityType id, CapabilityType otherId, unsigned int nOtherValue,
                          CConstraint** ppConstraint) override
    {
        Record("IsRestrictedById", Id(id) && OtherId(otherId) && nOtherValue == ZEP_ARG_U32 && OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool IsRestrictedByIdStr(CapabilityType id, CapabilityType otherId, const wchar_t* pszOtherValue,
                             CConstraint** ppConstraint) override
    {
        Record("IsRestrictedByIdStr", Id(id) && OtherId(otherId) && Val(pszOtherValue) && OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool IsRestricted(const wchar_t* pszCapName, const wchar_t* pszOtherName, long nOtherValue,
                      CConstraint** ppConstraint) override
    {
        Record("IsRestricted", Cap(pszCapName) && Other(pszOtherName) && I32(nOtherValue) && OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool IsRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszOtherName, const wchar_t* pszOtherValue,
                         CConstraint** ppConstraint) override
    {
        Record("IsRestrictedStr", Cap(pszCapName) && Other(pszOtherName) && Val(pszOtherValue) && OutRule(ppConstraint));
        return Answer<bool>();
    }
    // The two values differ, 0xC3D2E1F5 for the item and 0xD4C3B2A7 for the other one, which shows
    // an exchange that equal inputs would hide.
    bool IsItemRestrictedById(CapabilityType id, unsigned int nValue, CapabilityType otherId,
                              unsigned int nOtherValue, CConstraint** ppConstraint) override
    {
        Record("IsItemRestrictedById", Id(id) && nValue == ZEP_ARG_U32 && OtherId(otherId) &&
                                           nOtherValue == ZEP_ARG_U32B && OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool IsItemRestrictedByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId,
                                 const wchar_t* pszOtherValue, CConstraint** ppConstraint) override
    {
        Record("IsItemRestrictedByIdStr",
               Id(id) && Val(pszValue) && OtherId(otherId) && Val2(pszOtherValue) && OutRule(ppConstraint));
        return Answer<bool>();
    }
    // Uses I32 for the first value and I32B for the second, again to fix their order; both must
    // arrive as negative numbers.
    bool IsItemRestricted(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName, long nOtherValue,
                          CConstraint** ppConstraint) override
    {
        Record("IsItemRestricted", Cap(pszCapName) && I32(nValue) && Other(pszOtherName) && I32B(nOtherValue) &&
                                       OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool IsItemRestrictedStr(const wchar_t* pszCapName, const wchar_t* pszValue, const wchar_t* pszOtherName,
                             const wchar_t* pszOtherValue, CConstraint** ppConstraint) override
    {
        Record("IsItemRestrictedStr", Cap(pszCapName) && Val(pszValue) && Other(pszOtherName) && Val2(pszOtherValue) &&
                                          OutRule(ppConstraint));
        return Answer<bool>();
    }
    bool HasConstraintsOnById(CapabilityType id, CapabilityType otherId) override
    {
        Record("HasConstraintsOnById", Id(id) && OtherId(otherId));
        return Answer<bool>();
    }
    bool HasConstraintsOn(const wchar_t* pszCapName, const wchar_t* pszOtherName) override
    {
        Record("HasConstraintsOn", Cap(pszCapName) && Other(pszOtherName));
        return Answer<bool>();
    }
    bool ItemHasConstraintsOnById(CapabilityType id, unsigned int nValue, CapabilityType otherId) override
    {
        Record("ItemHasConstraintsOnById", Id(id) && nValue == ZEP_ARG_U32 && OtherId(otherId));
        return Answer<bool>();
    }
    bool ItemHasConstraintsOnByIdStr(CapabilityType id, const wchar_t* pszValue, CapabilityType otherId) override
    {
        Record("ItemHasConstraintsOnByIdStr", Id(id) && Val(pszValue) && OtherId(otherId));
        return Answer<bool>();
    }
    bool ItemHasConstraintsOn(const wchar_t* pszCapName, long nValue, const wchar_t* pszOtherName) override
    {
        Record("ItemHasConstraintsOn", Cap(pszCapName) && I32(nValue) && Other(pszOtherName));
        return Answer<bool>();
    }
    bool ItemHasConstraintsOnStr(const wchar_t* pszCapName, const wchar_t* pszValue,
                                 const wchar_t* pszOtherName) override
    {
        Record("ItemHasConstraintsOnStr", Cap(pszCapName) && Val(pszValue) && Other(pszOtherName));
        return Answer<bool>();
    }
    CCapability* GetEnabledCapability(CapabilityType id) override
    {
        Record("GetEnabledCapability", Id(id));
        return AnswerPointer<CCapability*>();
    }
    // Checks the address of the output field but stores nothing in it, so value16 in the context
    // is the same before and after.
    bool GetItemValue(CCapability* pCapability, const wchar_t* pszItemId, unsigned short* pValue) override
    {
        Record("GetItemValue", Fake(pCapability) && Val(pszItemId) && pValue == &g_c->value16);
        return Answer<bool>();
    }
    bool GetItemValueById(CCapability* pCapability, CapabilityType itemId, unsigned short* pValue) override
    {
        Record("GetItemValueById", Fake(pCapability) && Id(itemId) && pValue == &g_c->value16);
        return Answer<bool>();
    }
    // nValue is 16 bits wide, so the filler sent above it must be gone: the comparison is with
    // 0xBEEF, or 48879.
    int GetOptionIndex(CapabilityType id, unsigned short nValue) override
    {
        Record("GetOptionIndex", Id(id) && nValue == ZEP_ARG_U16);
        return Answer<int>();
    }
    bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) override
    {
        Record("GetValueOfOption", Id(id) && I32(nIndex) && pValue == &g_c->value16);
        return Answer<bool>();
    }
    // The low byte sent is 1, so bLock has to be true. A false would be recorded as a lost
    // argument.
    bool SetCapabilityLock(CapabilityType id, bool bLock) override
    {
        Record("SetCapabilityLock", Id(id) && bLock);
        return Answer<bool>();
    }
    void GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                        const wchar_t* pszId) override
    {
        Record("GetTranslation", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && Cap(pszGroup) && Val(pszId));
    }
    bool IsRightToLeft() override { Record("IsRightToLeft"); return Answer<bool>(); }
    bool GetAutoConfiguration() override { Record("GetAutoConfiguration"); return Answer<bool>(); }
    bool IsEcoOption(CapabilityType id) override { Record("IsEcoOption", Id(id)); return Answer<bool>(); }
    bool GetCustomPaperSize(CustomPaperData* pData) override
    {
        Record("GetCustomPaperSize", static_cast<void*>(pData) == g_c->record);
        return Answer<bool>();
    }
    bool GetPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override
    {
        Record("GetPaperInfo", nPaperValue == ZEP_ARG_U32 && static_cast<void*>(pInfo) == g_c->record);
        return Answer<bool>();
    }
    bool GetCustomPaperInfo(unsigned int nPaperValue, PaperData* pInfo) override
    {
        Record("GetCustomPaperInfo", nPaperValue == ZEP_ARG_U32 && static_cast<void*>(pInfo) == g_c->record);
        return Answer<bool>();
    }
    // The capacity is passed by address so that an operation could update it. Here just the
    // address is checked, which proves that the first of the three cch entries was meant.
    bool GetWatermarkText(const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcchBuffer) override
    {
        Record("GetWatermarkText", Val(pszName) && Text(pszBuffer) && pcchBuffer == &g_c->cch[0]);
        return Answer<bool>();
    }
    bool IsWatermarkPlaceholder(const wchar_t* pszName) override
    {
        Record("IsWatermarkPlaceholder", Val(pszName));
        return Answer<bool>();
    }
    bool GetWatermarkInfo(int nIndex, WatermarkData* pData) override
    {
        Record("GetWatermarkInfo", I32(nIndex) && static_cast<void*>(pData) == g_c->record);
        return Answer<bool>();
    }
    // The size is in bytes. 0x44000 does not fit in 16 bits, so a narrowed parameter would show as
    // 0x4000.
    unsigned int GetMailBoxes(MailBoxData* pBuffer, unsigned int cbBuffer) override
    {
        Record("GetMailBoxes", static_cast<void*>(pBuffer) == g_c->record && cbBuffer == ZEP_ARG_RECORD);
        return Answer<unsigned int>();
    }
    bool GetEcoSettings(EcoSettings* pSettings) override
    {
        Record("GetEcoSettings", static_cast<void*>(pSettings) == g_c->record);
        return Answer<bool>();
    }
    bool GetEcoFactors(unsigned int* pFactors) override
    {
        Record("GetEcoFactors", pFactors == g_c->support);
        return Answer<bool>();
    }
    // Returns its own first argument instead of the common pointer answer. ExpectedAnswer has a
    // matching exception by name; GetPageNode behaves alike, and a change here has to be repeated
    // there.
    XmlNodePtr* GetFeatureNode(XmlNodePtr* pNode, const wchar_t* pszFeatureId) override
    {
        Record("GetFeatureNode", static_cast<void*>(pNode) == &g_c->node && Val(pszFeatureId));
        return pNode;
    }
    // cchBuffer is a signed int in this one, unlike the other text operations, so the expected
    // capacity is cast to int. The value 0x11000, or 69632, fits without change.
    void GetFeatureMessage(wchar_t* pszBuffer, int cchBuffer, const wchar_t* pszFeatureId,
                           const wchar_t* pszMessageId) override
    {
        Record("GetFeatureMessage", Text(pszBuffer) && cchBuffer == static_cast<int>(ZEP_ARG_TEXT) && Cap(pszFeatureId) &&
                                        Val(pszMessageId));
    }
    // No count is kept: the recorder is a local variable of the test, and its lifetime does not
    // depend on AddRef or Release.
    bool AddRef() override { Record("AddRef"); return Answer<bool>(); }
    // Must leave the object usable, because thirty more slots, 77 to 106, are called on it
    // afterwards.
    void Release() override { Record("Release"); }
    XmlNodePtr* GetPageNode(XmlNodePtr* pNode, const wchar_t* pszPageId) override
    {
        Record("GetPageNode", static_cast<void*>(pNode) == &g_c->node && Val(pszPageId));
        return pNode;
    }
    void GetPageOfFeature(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override
    {
        Record("GetPageOfFeature", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && Val(pszFeatureId));
    }
    void GetPagePath(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszFeatureId) override
    {
        Record("GetPagePath", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && Val(pszFeatureId));
    }
    // nMax counts ids, not bytes: the record's 0x44000 bytes divided by four gives 0x11000.
    unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) override
    {
        Record("GetInstallableOptions", static_cast<void*>(pIds) == g_c->record && nMax == ZEP_ARG_RECORD_IDS);
        return Answer<unsigned int>();
    }
    // The positions come from the record buffer and the characters go to the text buffer. Both are
    // lent under other types, hence the casts to void pointers before comparing.
    unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                              char* pBuffer) override
    {
        Record("GetInstallableOptionKeywords", static_cast<const void*>(pPositions) == g_c->record &&
                                                   nCount == ZEP_ARG_TEXT && static_cast<void*>(pBuffer) == g_c->text);
        return Answer<unsigned int>();
    }
    void ExportCapabilities(const wchar_t* pszPath) override { Record("ExportCapabilities", Val(pszPath)); }
    int GetCapabilityTypes(IList* pOutIds, const IList* pNames) override
    {
        Record("GetCapabilityTypes", static_cast<void*>(pOutIds) == g_c->record &&
                                         static_cast<const void*>(pNames) == g_c->record2);
        return Answer<int>();
    }
    int GetItemValues(IList* pOutValues, const wchar_t* pszCapName) override
    {
        Record("GetItemValues", static_cast<void*>(pOutValues) == g_c->record && Cap(pszCapName));
        return Answer<int>();
    }
    // Leaves the list pointer untouched and answers with the fixed number, so there is no list
    // that the test would have to release.
    int GetItemIdsOfValues(IList** ppOut, const wchar_t* pszCapName, const IList* pValues) override
    {
        Record("GetItemIdsOfValues", static_cast<void*>(ppOut) == &g_c->list && Cap(pszCapName) &&
                                         static_cast<const void*>(pValues) == g_c->record2);
        return Answer<int>();
    }
    int GetPopupButtons(IList** ppOut, const wchar_t* pszPageId, bool bRecursive) override
    {
        Record("GetPopupButtons", static_cast<void*>(ppOut) == &g_c->list && Val(pszPageId) && bRecursive);
        return Answer<int>();
    }
    int GetPrinterSettingsPages(IList** ppOut) override
    {
        Record("GetPrinterSettingsPages", static_cast<void*>(ppOut) == &g_c->list);
        return Answer<int>();
    }
    int GetDocumentPropertiesPages(IList** ppOut) override
    {
        Record("GetDocumentPropertiesPages", static_cast<void*>(ppOut) == &g_c->list);
        return Answer<int>();
    }
    int GetAdvancedPropertiesPages(IList** ppOut) override
    {
        Record("GetAdvancedPropertiesPages", static_cast<void*>(ppOut) == &g_c->list);
        return Answer<int>();
    }
    // Receives the same field address as the list-making operations. Nothing was stored there by
    // this class, so there is nothing to release.
    void ReleaseObject(IList** ppList) override { Record("ReleaseObject", static_cast<void*>(ppList) == &g_c->list); }
    // The window handle it returns is the invented pointer answer, which checks that a handle
    // comes back with all 64 bits.
    HWND ShowHelpTopic(void* pReserved, const wchar_t* pszTopic, unsigned int nCommand, unsigned int nData) override
    {
        Record("ShowHelpTopic", Fake(pReserved) && Val(pszTopic) && nCommand == ZEP_ARG_U32 && nData == ZEP_ARG_U32B);
        return AnswerPointer<HWND>();
    }
    bool ApplyAutoConfig(IDevMode* pDevMode) override { Record("ApplyAutoConfig", Fake(pDevMode)); return Answer<bool>(); }
    bool CaptureAutoConfig(IDevMode* pDevMode) override
    {
        Record("CaptureAutoConfig", Fake(pDevMode));
        return Answer<bool>();
    }
    void LockAutoConfigData(bool bLock) override { Record("LockAutoConfigData", bLock); }
    // The one text operation here with a 16-bit parameter; the capacity before it is 32 bits wide.
    void GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind) override
    {
        Record("GetLumatikFolder", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT && nKind == ZEP_ARG_U16);
    }
    void GetCommonAppDataFolder(wchar_t* pszBuffer, unsigned int cchBuffer) override
    {
        Record("GetCommonAppDataFolder", Text(pszBuffer) && cchBuffer == ZEP_ARG_TEXT);
    }
    // Each text must be paired with the capacity of the same position: text with cch[0], text2
    // with cch[1]. The bool output is the context's one-byte flag, so the addresses are compared
    // as void*.
    bool GetStatoraInfo(wchar_t* pszCommand, unsigned int* pcchCommand, wchar_t* pszName, unsigned int* pcchName,
                        bool* pbLocal) override
    {
        Record("GetStatoraInfo", Text(pszCommand) && pcchCommand == &g_c->cch[0] && pszName == g_c->text2 &&
                                     pcchName == &g_c->cch[1] && static_cast<void*>(pbLocal) == &g_c->flag);
        return Answer<bool>();
    }
    // Checks ten arguments including the implicit `this`. If a caller or the interface dropped or
    // added one, the later addresses would no longer match, and the single result would turn
    // false.
    bool GetPrintAlertInfo(wchar_t* pszProgram, unsigned int* pcchProgram, wchar_t* pszName, unsigned int* pcchName,
                           wchar_t* pszCommand, unsigned int* pcchCommand, bool bByUser, bool* pbLocal,
                           bool bCheckStatusMonitor) override
    {
        Record("GetPrintAlertInfo", Text(pszProgram) && pcchProgram == &g_c->cch[0] && pszName == g_c->text2 &&
                                        pcchName == &g_c->cch[1] && pszCommand == g_c->text3 &&
                                        pcchCommand == &g_c->cch[2] && bByUser &&
                                        static_cast<void*>(pbLocal) == &g_c->flag && bCheckStatusMonitor);
        return Answer<bool>();
    }
    // The two supports are elements 0 and 1 of one array, four bytes apart, so swapped outputs are
    // told apart by address alone.
    void GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                         unsigned int* pTonewellSupport) override
    {
        Record("GetLumatik3Info", bExecuter && pExecuterSupport == &g_c->support[0] && bTonewell &&
                                      pTonewellSupport == &g_c->support[1]);
    }
    bool LaunchStatora() override { Record("LaunchStatora"); return Answer<bool>(); }
    bool LaunchPrintAlert(bool bByUser) override { Record("LaunchPrintAlert", bByUser); return Answer<bool>(); }
    bool LaunchAM(HANDLE hPrinter) override { Record("LaunchAM", hPrinter == ZEP_ARG_HANDLE); return Answer<bool>(); }
    bool LaunchEcoInvoker(IDevMode* pDevMode, int nJobId) override
    {
        Record("LaunchEcoInvoker", Fake(pDevMode) && I32(nJobId));
        return Answer<bool>();
    }
    bool LaunchLumatik3(bool bExecuter) override { Record("LaunchLumatik3", bExecuter); return Answer<bool>(); }
    int GetImageOptionId() override { Record("GetImageOptionId"); return Answer<int>(); }
    // Stands in the destructor slot of the table, which is why the recorded name is
    // "~IConfigurator" and not the name of this function.
    void* DeleteThis(unsigned int nFlags) override
    {
        // The flags are the u32 input: bit 0 set, so the object is freed.
        Record("~IConfigurator", nFlags == ZEP_ARG_U32);
        // Only notes the request. The object must survive, because the test still reads m_calls
        // and this flag after the call, and the recorder lives on the stack, where delete would be
        // wrong.
        m_bDeleted = true;
        // The slot answers with the object's own address, which ExpectedAnswer compares with the
        // pointer that was called.
        return this;
    }
    // Starts false and is set by the last slot, so the test can prove that the destructor slot was
    // really reached.
    bool m_bDeleted = false;
};

// Gives the 64-bit number that a correct call must return. The signed kinds sign-extend and the
// unsigned kinds zero-extend, just as the C casts do; 0x9A as I8, for example, is expected as
// -102.
int64_t ExpectedAnswer(int nSlot, void* pObject)
{
    // Needs a valid slot, since a std::string may not be built from a null pointer; the test
    // asserts the name before it comes here. The copy allows comparison by content below.
    std::string name = ZepArgSlotName(nSlot);
    switch (ZepArgSlotAnswer(nSlot)) {
    case kZepAnswerNone:
        return 0;
    case kZepAnswerBool:
        return 1;
    case kZepAnswerI8:
        return ZEP_ANSWER_I8;
    case kZepAnswerI16:
        return ZEP_ANSWER_I16;
    case kZepAnswerU16:
        return ZEP_ANSWER_U16;
    case kZepAnswerI32:
        return ZEP_ANSWER_I32;
    case kZepAnswerU32:
        // Widened from an unsigned value, so the upper 32 bits are zero and the expected number is
        // 3285377525.
        return static_cast<int64_t>(ZEP_ANSWER_U32);
    case kZepAnswerPointer:
        // These two operations hand back the node address they were given, so the expected pointer
        // lies inside the context.
        if (name == "GetFeatureNode" || name == "GetPageNode")
            return reinterpret_cast<int64_t>(&g_c->node);
        // The destructor slot returns the object itself, hence the pObject parameter, which no
        // other case uses.
        if (name == "~IConfigurator")
            return reinterpret_cast<int64_t>(pObject);
        return reinterpret_cast<int64_t>(ZEP_ANSWER_POINTER);
    }
    // Reached only for a value outside the listed kinds. It differs from each answer above, so the
    // comparison then fails visibly.
    return -1;
}

} // namespace

// Runs the whole table on one recorder and one context. Fatal assertions guard what later lines
// depend on; the name and the answer use EXPECT, so one bad slot does not hide the results of the
// others.
TEST(ConfiguratorSlotArguments, EveryArgumentAndAnswerKeepsItsWidth)
{
    // Has to come before the loop, because the helper functions read the context through g_c.
    g_c = ZepNewArgContext();
    ASSERT_NE(nullptr, g_c) << "no memory above 4 GB";
    // The address must be at least 0x100000000. Below that, a pointer cut to 32 bits and
    // zero-extended would equal the original, and the pointer checks would prove nothing.
    ASSERT_GE(reinterpret_cast<uintptr_t>(g_c), static_cast<uintptr_t>(1) << 32);
    ArgumentRecorder recorder;
    // Ascending order puts the destructor slot, 106, last, after the slots that need a live
    // object.
    for (int i = 0; i < kZepArgSlots; ++i) {
        // A null name means a gap or a misplaced row in the table. Stopping here also protects the
        // string built in ExpectedAnswer.
        ASSERT_NE(nullptr, ZepArgSlotName(i)) << "slot " << i;
        // Without this the entries of earlier slots would remain, and the count check below would
        // fail from the second slot on.
        recorder.m_calls.clear();
        // Passes the recorder as a plain address whose first word is taken as the virtual table
        // pointer, so no C++ call syntax is involved.
        int64_t answer = ZepCallArgSlot(&recorder, i, g_c);
        // Must be fatal, since the next line reads element 0. An empty list means that the call
        // reached no recording operation.
        ASSERT_EQ(1u, recorder.m_calls.size()) << "slot " << i;
        // One side is a C string and the other a std::string, so the contents are compared. A
        // failure prints the recorded text, including its note about lost arguments.
        EXPECT_EQ(ZepArgSlotName(i), recorder.m_calls[0]) << "slot " << i;
        EXPECT_EQ(ExpectedAnswer(i, &recorder), answer) << "slot " << i << " " << ZepArgSlotName(i);
    }
    // Evaluated on the still existing recorder, which is possible because its DeleteThis does not
    // free it.
    EXPECT_TRUE(recorder.m_bDeleted);
    // Released after the last comparison; ExpectedAnswer and the helpers use addresses inside this
    // block.
    ZepFreeArgContext(g_c);
    g_c = nullptr;
}
