// Saving the pre-configuration: the capabilities the administrator locked and the
// defaults that differ from the model's own, written as a new configuration file.
#include "entry/PreConfigPackage.h"

#include "configurator/IConfigurator.h"
#include "devmode/IDevMode.h"
#include "entry/FileHelper.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

// Features whose block is a single 16-bit word, written as one item each. CompareFeatures walks
// the list up to ctNone, so the terminator must stay last: 66 features and ctNone make up the 67
// entries.
const CapabilityType g_WordFeatureIds[67] = {
    ctCollate, ctRasterCompression, ctTemperature, ctCopies, ctColorCopies, ctGrayCopies, ctOverspray,
    ctDryTime, ctInkVolume, ctJobTimeout, ctWaitTimeout, ctMaxFontSize, ctMinFontSize, ctDriverTonerSave,
    ctPowerSave, ctDuplexUnit, ctHighAltitude, ctOptionalHDD, ctErrorHandler, ctNegativeOutput,
    ctConvertGrayGraphics, ctSendCTRLDBefore, ctSendCTRLDAfter, ctConvertGrayText, ctAddEuroCurrency,
    ctPassThrough, ctHighCoverageMode, ctDarkenText, ctBannerSheet, ctAllTextBlack, ctPrinterFonts,
    ctJamReprint, ctBlackOnly, ctGrayscaleEnhancement, ctJobEncryption, ctPrinterMemory, ctOptionalOutputBin,
    ctFinisher, ctOffset, ctPrintOrder, ctPaperSource, ctPaperType, ctOutputBin, ctTrueTypeMode,
    ctPrintDensity, ctTonerSave, ctEmulationLanguage, ctPostScriptLanguage, ctOutputProtocol, ctOutputOption,
    ctFineEdgeTrapping, ctOptionalHolePunch, ctSortOptions, ctBookletFinishing, ctHalftoneScreen, ctMailBox,
    ctMultiBinMode, ctGraphicsMode, ctPrintOptimizations, ctSkipBlankPages, ctFreshline, ctStatora,
    ctAMPVCollector, ctAutoConfiguration, ctEMFSpooling, ctEcoPrintingPreview, ctNone,
};

namespace {

// Matches the nodes AddLock writes, so one save can read back the locks of the save before. The
// capability that holds the defaults carries no LOCK attribute and is not selected.
const wchar_t kLockedIds[] = L"Model/Capabilities/Capability[@LOCK='TRUE']/@ID";
const wchar_t kTrue[] = L"TRUE";

// Little-endian 16-bit unit i of a block.
unsigned int Word(const BYTE* pBlock, int i)
{
    // The unit is zero-extended: bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF gives 65535, not -1.
    // The caller keeps 2 * i + 1 below the size of the block.
    return pBlock[2 * i] | (static_cast<unsigned int>(pBlock[2 * i + 1]) << 8);
}

// The block of cb bytes the object holds for the feature; zeros when it holds none or
// a block of another size.
void ReadBlock(IDevMode* pDevMode, CapabilityType id, BYTE* pBlock, unsigned int cb)
{
    // Zeroing first gives the later memcmp defined bytes, so a feature that none of the objects
    // holds compares equal and produces no item.
    std::memset(pBlock, 0, cb);
    pDevMode->GetFeatureData(id, pBlock, cb);
}

// The values of the nodes an XPath selects, in document order.
std::vector<CString> NodeValues(CDomParser& doc, const wchar_t* xpath)
{
    std::vector<CString> values;
    // The expression is passed as an argument and not as the format, so a percent sign in it would
    // not be interpreted.
    CComPtr<IXMLDOMNodeList> list(doc.SelectNodesF(L"%s", xpath));
    long n = GetListLength(list);
    for (long i = 0; i < n; ++i) {
        CComPtr<IXMLDOMNode> node(GetListItem(list, i));
        if (node)
            values.push_back(GetNodeValue(node));
    }
    return values;
}

bool AppendTo(IXMLDOMNode* pParent, IXMLDOMNode* pChild)
{
    if (pParent == nullptr || pChild == nullptr)
        return false;
    CComPtr<IXMLDOMNode> added;
    return SUCCEEDED(pParent->appendChild(pChild, &added)) && added;
}

void TraceFailure(const wchar_t* pszWhat, const CString& path)
{
    // Fetched before anything is logged, because the logging calls may overwrite the thread's last
    // error.
    DWORD dwError = GetLastError();
    LogMessage(L"CPreConfigPackage::SaveCapabilities(): can't %s \"%s\"", pszWhat, path.GetString());
    LogErrorCode(dwError);
}

// The new configuration document while it is being built.
class CConfigDocument
{
public:
    // Only Items is attached here, to the defaults capability. The model, the capability list and
    // the defaults stay separate nodes until Assemble, which can then leave out whatever got no
    // content.
    bool Create()
    {
        if (!m_doc.Open())
            return false;
        m_model.Attach(m_doc.CreateNode(L"Model"));
        m_capabilities.Attach(m_doc.CreateNode(L"Capabilities"));
        m_defaults.Attach(m_doc.CreateNode(L"Capability"));
        CComPtr<IXMLDOMNode> items(m_doc.CreateNode(L"Items"));
        if (!m_model || !m_capabilities || !m_defaults || !items)
            return false;
        if (!SetAttribute(m_defaults, L"ID", GetCapabilityName(ctDefaultDEVMODE)))
            return false;
        // The node that appendChild returns is kept, since AddItem later appends the items to it.
        if (FAILED(m_defaults->appendChild(items, &m_items)) || !m_items)
            return false;
        return true;
    }

    bool AddLock(CapabilityType id)
    {
        CString name = GetCapabilityName(id);
        CComPtr<IXMLDOMNode> capability(m_doc.CreateNode(L"Capability"));
        if (!capability || !SetAttribute(capability, L"ID", name) || !SetAttribute(capability, L"LOCK", kTrue) ||
            !AppendTo(m_capabilities, capability))
            return false;
        // Recorded only once the node is in the document, so m_locks matches the locks to be
        // written when SaveCapabilities compares it with the old ones.
        m_locks.push_back(name);
        return true;
    }

    IXMLDOMNode* AddItem(CapabilityType id, unsigned int nValue)
    {
        // The returned reference belongs to the caller, who may add attributes to the item. The
        // count covers only items that were really placed, and Assemble relies on it.
        IXMLDOMNode* item = CPreConfigPackage::AddItem(m_doc, m_items, GetCapabilityName(id),
                                                       CPreConfigPackage::FormatValue(nValue));
        if (item != nullptr)
            ++m_nItems;
        return item;
    }

    // Places what has content; bEmpty tells that nothing is left to write. False when
    // the document service failed.
    bool Assemble(bool& bEmpty)
    {
        bEmpty = false;
        // The defaults come after the locks already in the list, and only when they hold an item:
        // with two locks and no items the file has two Capability nodes, with no locks and one
        // item it has one.
        if (m_nItems > 0 && !AppendTo(m_capabilities, m_defaults))
            return false;
        CComPtr<IXMLDOMNode> any(SelectSingleNode(m_capabilities, L"./Capability"));
        if (!any) {
            bEmpty = true;
            return true;
        }
        return AppendTo(m_model, m_capabilities) && m_doc.AppendChild(m_model);
    }

    CDomParser m_doc;
    CComPtr<IXMLDOMNode> m_model;
    CComPtr<IXMLDOMNode> m_capabilities;
    CComPtr<IXMLDOMNode> m_defaults;
    CComPtr<IXMLDOMNode> m_items;
    int m_nItems = 0;
    std::vector<CString> m_locks;   // the names written as locked, in order
};

struct ItemWord
{
    CapabilityType id;
    int nWord;
};

// One row of the examined features: the items written, each from a word of output's
// block, when output differs from defaults.
template <unsigned int N>
void CompareRow(CConfigDocument& file, IDevMode* input, IDevMode* output, IDevMode* defaults, CapabilityType id,
                bool& bChanged, std::initializer_list<ItemWord> items)
{
    // The row's words must lie inside the block: word 1 takes bytes 2 and 3, so it needs N of at
    // least 4. The whole block decides whether items are written, also the bytes that no item
    // shows.
    BYTE record[N];
    if (CompareFeatureRecord<N>(input, output, defaults, id, record, bChanged))
        return;
    for (const ItemWord& item : items) {
        CComPtr<IXMLDOMNode> added(file.AddItem(item.id, Word(record, item.nWord)));
    }
}

void CompareLayoutOptions(CConfigDocument& file, IDevMode* input, IDevMode* output, IDevMode* defaults,
                          bool& bChanged)
{
    struct Attribute
    {
        const wchar_t* pszName;
        bool bBool;
    };
    // The order is the layout of the block: entry 0 belongs to word 1 and entry 9 to word 10, as
    // word 0 is the item's own value. Inserting or moving an entry shifts the words of those after
    // it. Words 11 to 14 take part in the comparison but get no attribute.
    static const Attribute kAttributes[] = {
        { L"NUPCOUNT", false },      { L"NUPBORDER", false },     { L"NUPLAYOUT", false },
        { L"POSTERCOUNT", false },   { L"POSTEROVERLAP", false }, { L"FOLDMETHOD", false },
        { L"BOOKLETSHEETSPERSET", false }, { L"NONREDUCEDBOOKLET", true }, { L"BOOKLETGUTTER", false },
        { L"BOOKLETRIGHTPAGE", true },
    };
    BYTE record[30];
    if (CompareFeatureRecord<30>(input, output, defaults, ctLayoutOptions, record, bChanged))
        return;
    CComPtr<IXMLDOMNode> item(file.AddItem(ctLayoutOptions, Word(record, 0)));
    if (!item)
        return;
    int nWord = 1;
    for (const Attribute& a : kAttributes) {
        unsigned int nValue = Word(record, nWord++);
        SetAttribute(item, a.pszName,
                     a.bBool ? CPreConfigPackage::FormatBool(nValue) : CPreConfigPackage::FormatValue(nValue));
    }
}

void CompareAvailableMemory(CConfigDocument& file, IDevMode* input, IDevMode* output, IDevMode* defaults,
                            bool& bChanged)
{
    BYTE record[8];
    if (CompareFeatureRecord<8>(input, output, defaults, ctAvailableMemory, record, bChanged))
        return;
    // The low 32 bits; "%i" shows them signed.
    unsigned int nLow = Word(record, 0) | (Word(record, 1) << 16);
    CComPtr<IXMLDOMNode> added(file.AddItem(ctAvailableMemory, nLow));
}

void CompareFeatures(CConfigDocument& file, IDevMode* input, IDevMode* output, IDevMode* defaults, bool& bChanged)
{
    // Relies on the enumerators from ctCMS01 to ctCMS40 being consecutive.
    for (int id = ctCMS01; id <= ctCMS40; ++id) {
        CapabilityType cms = static_cast<CapabilityType>(id);
        CompareRow<2>(file, input, output, defaults, cms, bChanged, { { cms, 0 } });
    }
    for (const CapabilityType* p = g_WordFeatureIds; *p != ctNone; ++p)
        CompareRow<2>(file, input, output, defaults, *p, bChanged, { { *p, 0 } });
    CompareRow<4>(file, input, output, defaults, ctColorMode, bChanged, { { ctColorMode, 0 } });
    CompareRow<4>(file, input, output, defaults, ctQuality, bChanged, { { ctQuality, 0 } });
    // One block can feed several items: word 0 becomes the stapler's value and word 1 its
    // position. If only the position differs from the defaults, both items are still written.
    CompareRow<4>(file, input, output, defaults, ctStapler, bChanged, { { ctStapler, 0 }, { ctStaplePosition, 1 } });
    CompareRow<4>(file, input, output, defaults, ctHolePunching, bChanged,
                  { { ctHolePunching, 0 }, { ctHolePunchingPosition, 1 } });
    CompareRow<12>(file, input, output, defaults, ctOptionalTray, bChanged, { { ctOptionalTray, 0 } });
    CompareRow<6>(file, input, output, defaults, ctOrientation, bChanged, { { ctOrientation, 0 } });
    // The identifier of the duplex feature is asked of the input object and then used for all
    // three objects and for the item's name.
    CapabilityType duplex = input->GetDuplexFeatureId();
    CompareRow<4>(file, input, output, defaults, duplex, bChanged, { { duplex, 0 } });
    CompareRow<72>(file, input, output, defaults, ctPaperSize, bChanged, { { ctPaperSize, 0 } });
    CompareLayoutOptions(file, input, output, defaults, bChanged);
    CompareAvailableMemory(file, input, output, defaults, bChanged);
    // Of the 41 words the first five become items; a difference in one of the others also writes
    // all five.
    CompareRow<82>(file, input, output, defaults, ctAdjustmentColorMatching, bChanged,
                   { { ctAdjustmentColorMatching, 0 },
                     { ctICMSetting, 1 },
                     { ctRGBColor, 2 },
                     { ctRegionalTable, 3 },
                     { ctICMMethod, 4 } });
}

// The new file replaces the old one only once it is complete (the document's save
// writes through ReplaceFileContent, which traces the step that failed).
bool WriteReplacing(CDomParser& doc, const CString& path)
{
    if (doc.Save(path))
        return true;
    LogMessage(L"CPreConfigPackage::SaveCapabilities(): can't write \"%s\"; the file is as it was", path.GetString());
    return false;
}

bool DeleteIfPresent(const CString& path)
{
    if (CFileHelper::DeleteIfPresent(path))
        return true;
    TraceFailure(L"delete", path);
    return false;
}

} // namespace

// Answers two separate questions. Input against output sets bChanged, which is never reset here,
// so one flag can collect over all features; output against defaults decides the result. With
// input 1, output 2 and default 2, bChanged is set but true comes back and nothing is written.
// With input 2, output 2 and default 1, bChanged stays as it was, and false comes back with 2 in
// the record. The record is filled only on false.
template <unsigned int N>
bool CompareFeatureRecord(IDevMode* input, IDevMode* output, IDevMode* defaults, CapabilityType id,
                          BYTE (&record)[N], bool& bChanged)
{
    BYTE in[N], out[N], def[N];
    ReadBlock(input, id, in, N);
    ReadBlock(output, id, out, N);
    ReadBlock(defaults, id, def, N);
    if (std::memcmp(in, out, N) != 0)
        bChanged = true;
    if (std::memcmp(out, def, N) == 0)
        return true;
    std::memcpy(record, out, N);
    return false;
}

// The template's body is in this source file, so other source files can count only on the sizes
// instantiated explicitly here.
template bool CompareFeatureRecord<72>(IDevMode*, IDevMode*, IDevMode*, CapabilityType, BYTE (&)[72], bool&);
template bool CompareFeatureRecord<30>(IDevMode*, IDevMode*, IDevMode*, CapabilityType, BYTE (&)[30], bool&);
template bool CompareFeatureRecord<82>(IDevMode*, IDevMode*, IDevMode*, CapabilityType, BYTE (&)[82], bool&);

CString CPreConfigPackage::FormatValue(unsigned int nValue)
{
    CString text;
    text.Format(L"%i", nValue);
    return text;
}

CString CPreConfigPackage::FormatBool(unsigned int nValue)
{
    return CString(nValue != 0 ? kTrue : L"FALSE");
}

// With no pItems the item is made but left unattached. On failure the holder releases it; on
// success Detach passes its reference to the caller.
IXMLDOMNode* CPreConfigPackage::AddItem(CDomParser& doc, IXMLDOMNode* pItems, const CString& name,
                                        const CString& value)
{
    CComPtr<IXMLDOMNode> item(doc.CreateNode(L"Item"));
    if (!item || !SetAttribute(item, L"ID", name) || !SetAttribute(item, L"VALUE", value))
        return nullptr;
    if (pItems != nullptr && !AppendTo(pItems, item))
        return nullptr;
    return item.Detach();
}

// True means that the settings or the locks changed, not that a file was written: an unchanged
// configuration is saved as well and gives false, as does a failure. With an empty path nothing is
// read or written, and only the comparison remains.
bool CPreConfigPackage::SaveCapabilities(IConfigurator* cfg, IDevMode* input, IDevMode* output, IDevMode* defaults,
                                         const CLockableSet& locks, CString path) const
{
    if (cfg == nullptr || input == nullptr || output == nullptr || defaults == nullptr) {
        LogMessage(L"CPreConfigPackage::SaveCapabilities(): a configurator or DEVMODE object is missing");
        return false;
    }

    // Read before the save, which replaces or deletes this very file. If it cannot be opened, as
    // before a first save, the list stays empty and a single lock already counts as a change.
    std::vector<CString> oldLocks;
    if (!path.IsEmpty()) {
        CDomParser previous;
        previous.SetFilePath(path);
        if (previous.Open())
            oldLocks = NodeValues(previous, kLockedIds);
    }

    CConfigDocument file;
    if (!file.Create()) {
        LogMessage(L"CPreConfigPackage::SaveCapabilities(): the new document cannot be made");
        return false;
    }
    for (CapabilityType id : locks) {
        CCapability* pCapability = cfg->GetEnabledCapability(id);
        if (pCapability != nullptr && pCapability->GetParamValue(L"LOCK") == kTrue)
            file.AddLock(id);
    }

    bool bChanged = false;
    CompareFeatures(file, input, output, defaults, bChanged);

    if (!path.IsEmpty()) {
        bool bEmpty = false;
        if (!file.Assemble(bEmpty)) {
            LogMessage(L"CPreConfigPackage::SaveCapabilities(): the new document cannot be assembled");
            return false;
        }
        // With neither locks nor differing defaults there is nothing to keep, so the old file is
        // removed instead of being replaced by an empty one.
        if (!(bEmpty ? DeleteIfPresent(path) : WriteReplacing(file.m_doc, path)))
            return false;
    }

    if (!bChanged) {
        const std::vector<CString>& newLocks = file.m_locks;
        // Order does not matter: A, B against B, A is no change, while A, C against A, B is one,
        // because C is not found. Equal sizes make the one-way search enough as long as no name
        // occurs twice.
        bChanged = newLocks.size() != oldLocks.size() ||
                   std::any_of(newLocks.begin(), newLocks.end(), [&](const CString& name) {
                       return std::find(oldLocks.begin(), oldLocks.end(), name) == oldLocks.end();
                   });
    }
    return bChanged;
}
