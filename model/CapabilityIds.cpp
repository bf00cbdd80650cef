/*
 * Translates between capability ids and their text names in both directions. A constant row list
 * is copied once into a table of two parallel arrays, which lives in a function-local static that
 * the first caller builds. Afterwards the free functions scan the table from the front, and an id
 * or name without a row gives an empty string or ctNone, not an error. The table manages raw
 * memory itself, so its strings are constructed and destroyed by hand and m_nSize tells how many
 * of them exist.
 */
#include "model/CapabilityIds.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace {

// One id with its name. The id is a plain int here and is cast to CapabilityType when the table is
// built.
struct CapabilityRow
{
    int id;
    const wchar_t* name;
};

// The ids have gaps, for instance at 157, 171 and from 187 to 195, so a row's position is not its
// id and lookups must compare ids. The names are data as well: the GPD reader writes them into
// constraints and default items, so changing one changes what those refer to. Ids and names should
// each be unique, because a lookup stops at the first match.
const CapabilityRow g_capabilityRows[] = {
    { 1, L"AboutLogo" },
    { 2, L"AboutInfo" },
    { 3, L"AboutHelp" },
    { 4, L"AboutService" },
    { 5, L"AdjustmentLevels" },
    { 6, L"AdjustmentColorMatching" },
    { 7, L"BannerSheet" },
    { 8, L"BlackOnly" },
    { 9, L"ColorMode" },
    { 10, L"Copies" },
    { 11, L"ColorCopies" },
    { 12, L"Collate" },
    { 13, L"CoverPage" },
    { 14, L"DarkenText" },
    { 15, L"Duplex" },
    { 16, L"DuplexManual" },
    { 17, L"DuplexUnit" },
    { 18, L"DryTime" },
    { 19, L"InkVolume" },
    { 20, L"Overspray" },
    { 21, L"EmulationLanguage" },
    { 22, L"Finisher" },
    { 23, L"FirstPage" },
    { 24, L"LastPage" },
    { 25, L"GrayCopies" },
    { 26, L"GrayscaleEnhancement" },
    { 27, L"HighAltitude" },
    { 28, L"JobAccounting" },
    { 29, L"LayoutOptions" },
    { 30, L"Scaling" },
    { 31, L"Offset" },
    { 32, L"OptionalHDD" },
    { 33, L"OptionalTray" },
    { 34, L"Orientation" },
    { 35, L"OutputForm" },
    { 36, L"Overlay" },
    { 37, L"JamReprint" },
    { 38, L"PaperSize" },
    { 39, L"PaperSource" },
    { 40, L"PaperType" },
    { 41, L"PowerSave" },
    { 42, L"PreviewLayout" },
    { 43, L"PreviewPrinter" },
    { 44, L"PreviewAdjustment" },
    { 45, L"AllTextBlack" },
    { 46, L"PrintDensity" },
    { 47, L"PrintHold" },
    { 48, L"PrintOrder" },
    { 49, L"Quality" },
    { 50, L"RasterCompression" },
    { 51, L"OutputBin" },
    { 52, L"OptionalOutputBin" },
    { 53, L"OptionalInnerOutputBin" },
    { 54, L"FineEdgeTrapping" },
    { 55, L"HighCoverageMode" },
    { 56, L"CMS01" },
    { 57, L"CMS02" },
    { 58, L"CMS03" },
    { 59, L"CMS04" },
    { 60, L"CMS05" },
    { 61, L"CMS06" },
    { 62, L"CMS07" },
    { 63, L"CMS08" },
    { 64, L"CMS09" },
    { 65, L"CMS10" },
    { 66, L"CMS11" },
    { 67, L"CMS12" },
    { 68, L"CMS13" },
    { 69, L"CMS14" },
    { 70, L"CMS15" },
    { 71, L"CMS16" },
    { 72, L"CMS17" },
    { 73, L"CMS18" },
    { 74, L"CMS19" },
    { 75, L"CMS20" },
    { 76, L"CMS21" },
    { 77, L"CMS22" },
    { 78, L"CMS23" },
    { 79, L"CMS24" },
    { 80, L"CMS25" },
    { 81, L"CMS26" },
    { 82, L"CMS27" },
    { 83, L"CMS28" },
    { 84, L"CMS29" },
    { 85, L"CMS30" },
    { 86, L"CMS31" },
    { 87, L"CMS32" },
    { 88, L"CMS33" },
    { 89, L"CMS34" },
    { 90, L"CMS35" },
    { 91, L"CMS36" },
    { 92, L"CMS37" },
    { 93, L"CMS38" },
    { 94, L"CMS39" },
    { 95, L"CMS40" },
    { 96, L"Stapler" },
    { 97, L"Stapler2" },
    { 98, L"TonerSave" },
    { 99, L"TransparencySeparator" },
    { 100, L"TrueTypeMode" },
    { 101, L"PrinterFonts" },
    { 102, L"Watermark" },
    { 103, L"PrinterMemory" },
    { 104, L"OutputOption" },
    { 105, L"SubstitutionTable" },
    { 106, L"AvailableMemory" },
    { 107, L"OutputProtocol" },
    { 108, L"JobTimeout" },
    { 109, L"WaitTimeout" },
    { 110, L"MaxFontSize" },
    { 111, L"MinFontSize" },
    { 112, L"ErrorHandler" },
    { 113, L"NegativeOutput" },
    { 114, L"SendCTRLDBefore" },
    { 115, L"SendCTRLDAfter" },
    { 116, L"ConvertGrayText" },
    { 117, L"ConvertGrayGraphics" },
    { 118, L"AddEuroCurrency" },
    { 119, L"PassThrough" },
    { 120, L"ImageMode" },
    { 121, L"PageColorMono" },
    { 122, L"PostScriptLanguage" },
    { 123, L"HolePunching" },
    { 124, L"HolePunching2" },
    { 125, L"BookletFinishing" },
    { 126, L"OptionalHolePunch" },
    { 127, L"HalftoneScreen" },
    { 128, L"SkipBlankPages" },
    { 129, L"PrintMode" },
    { 130, L"SortOptions" },
    { 131, L"AdvancedTrayOptions" },
    { 132, L"ManualMargin" },
    { 133, L"CopySetNumbering" },
    { 134, L"PreviewManager" },
    { 135, L"DriverTonerSave" },
    { 136, L"SpecialPages" },
    { 137, L"MultiBinMode" },
    { 138, L"MailBox" },
    { 139, L"PreviewDevice" },
    { 140, L"GraphicsMode" },
    { 141, L"PrintOptimizations" },
    { 142, L"EcoPrinting" },
    { 143, L"EcoPrintingSimulator" },
    { 144, L"JobEncryption" },
    { 145, L"RAMDisk" },
    { 146, L"InternalUSBMemory" },
    { 147, L"EcoPrintingPreview" },
    { 148, L"FineEdge" },
    { 149, L"FineTrapping" },
    { 150, L"EcoPrintingConfirm" },
    { 151, L"Tavira" },
    { 152, L"EMFSpooling" },
    { 153, L"Freshline" },
    { 154, L"Statora" },
    { 155, L"AMPVCollector" },
    { 156, L"AutoConfiguration" },
    { 158, L"ICMSetting" },
    { 159, L"ICMMethod" },
    { 160, L"RGBColor" },
    { 161, L"RegionalTable" },
    { 162, L"CoverOption" },
    { 170, L"CustomPaper" },
    { 172, L"PrinterImages" },
    { 173, L"DeviceImages" },
    { 174, L"DefaultDEVMODE" },
    { 175, L"TransparencySeparatorSource" },
    { 176, L"OptionalTray2" },
    { 177, L"OptionalTray3" },
    { 178, L"OptionalTray4" },
    { 179, L"OptionalTray5" },
    { 180, L"OptionalTray6" },
    { 181, L"PrintRate" },
    { 182, L"Temperature" },
    { 183, L"Debug" },
    { 184, L"HtmlHelp" },
    { 185, L"OEM" },
    { 186, L"NupBorder" },
    { 196, L"BlackOptimization" },
    { 197, L"Lang" },
    { 198, L"Encryption" },
    { 199, L"Permission" },
    { 200, L"GlossyPrinting" },
    { 201, L"HolePunchingPosition" },
    { 202, L"StaplePosition" },
    { 203, L"FoldMethod" },
    { 204, L"DuplexReverse" },
    { 205, L"BookletSheetsPerSet" },
    { 206, L"EcoOptions" },
    { 207, L"PaperSizeLEF" },
    { 208, L"PaperSizeSEF" },
    { 209, L"CMYKbypass" },
    { 210, L"RGBColorSimulator" },
    { 211, L"OptionalMPManual" },
    { 212, L"OptionalImage" },
    { 213, L"BookletOptions" },
    { 214, L"WebAgreement" },
    { 215, L"DriverInfo" },
};

// Catches a row added or dropped without adjusting kCapabilityCount. It compares the number of
// rows only, so a duplicate id or a wrong name still compiles.
static_assert(sizeof(g_capabilityRows) / sizeof(g_capabilityRows[0]) == kCapabilityCount,
              "every capability has its row");

struct CapabilityTableHolder
{
    CCapabilityNameTable table;
    CapabilityTableHolder()
    {
        for (const CapabilityRow& row : g_capabilityRows) {
            try {
                // A result of 0 is ignored like an exception: the row is missing and its id and
                // name are then treated as unknown. An exception must not leave this constructor,
                // since it also runs during static initialisation, where it would end the process.
                table.Add(static_cast<CapabilityType>(row.id), CString(row.name));
            } catch (...) {
                // A row that cannot be made is left out; the build goes on with the next.
            }
        }
    }
};

// Built on first use, so that other static initialisers may already look ids up;
// the global below makes sure it is built while the library loads.
CapabilityTableHolder& Holder()
{
    // The language guarantees that this is constructed once, even when several threads arrive
    // together, and that it is complete before the reference is returned.
    static CapabilityTableHolder holder;
    return holder;
}

const bool g_bCapabilityTableBuilt = (Holder(), true);

} // namespace

// Allocates nothing; the first Add gets the memory.
CCapabilityNameTable::CCapabilityNameTable() : m_pIds(nullptr), m_pNames(nullptr), m_nSize(0), m_nAllocSize(0) {}

CCapabilityNameTable::~CCapabilityNameTable()
{
    RemoveAll();
}

// Appends a pair and returns 1, or returns 0 when memory runs out, with the table as it was. The
// capacity goes 2, 4, 8 and so on, so the fifth pair makes room for eight. Duplicates are not
// looked for.
int CCapabilityNameTable::Add(CapabilityType id, const CString& name)
{
    if (m_nSize + 1 > m_nAllocSize) {
        int nNew = m_nAllocSize == 0 ? 2 : m_nAllocSize * 2;
        // malloc gives raw storage without any CString in it, so names must be placed there with
        // placement new and never assigned to an unused slot.
        CapabilityType* pIds = static_cast<CapabilityType*>(std::malloc(sizeof(CapabilityType) * nNew));
        CString* pNames = static_cast<CString*>(std::malloc(sizeof(CString) * nNew));
        // One of the two allocations may have succeeded, so both are freed; free accepts null. The
        // old arrays have not been touched yet and stay valid.
        if (pIds == nullptr || pNames == nullptr) {
            std::free(pIds);
            std::free(pNames);
            return 0;
        }
        for (int i = 0; i < m_nSize; ++i) {
            pIds[i] = m_pIds[i];
            // Each name is moved into the new block and its old object destroyed at once. The old
            // block then holds no live strings and can be freed as plain memory.
            new (&pNames[i]) CString(static_cast<CString&&>(m_pNames[i]));
            m_pNames[i].~CString();
        }
        std::free(m_pIds);
        std::free(m_pNames);
        m_pIds = pIds;
        m_pNames = pNames;
        m_nAllocSize = nNew;
    }
    m_pIds[m_nSize] = id;
    new (&m_pNames[m_nSize]) CString(name);
    // Raised only after the name exists. If copying the name throws, the slot stays uncounted, and
    // RemoveAll will not destroy a string that was never made.
    ++m_nSize;
    return 1;
}

// Destroys the m_nSize live names before the memory goes, since free runs no destructors. The
// members are reset so that the table can be filled again, and a second call, such as the
// destructor's, finds nothing to do.
void CCapabilityNameTable::RemoveAll()
{
    for (int i = 0; i < m_nSize; ++i)
        m_pNames[i].~CString();
    std::free(m_pIds);
    std::free(m_pNames);
    m_pIds = nullptr;
    m_pNames = nullptr;
    m_nSize = 0;
    m_nAllocSize = 0;
}

// Returns a copy of the name, or an empty string for an id without a row. The cover feature ids
// 163 to 165 of the GPD reader are such ids.
CString CCapabilityNameTable::NameOf(CapabilityType id) const
{
    for (int i = 0; i < m_nSize; ++i)
        if (m_pIds[i] == id)
            return m_pNames[i];
    return CString();
}

// The comparison is on the whole name. Null is caught before it reaches the string comparison, and
// an empty name gives ctNone without a search.
CapabilityType CCapabilityNameTable::TypeOf(const wchar_t* name) const
{
    if (name == nullptr || *name == L'\0')
        return ctNone;
    for (int i = 0; i < m_nSize; ++i)
        if (m_pNames[i] == name)
            return m_pIds[i];
    return ctNone;
}

// Same search for a CString. An empty name, which is what NameOf returns for an unknown id, leads
// back to ctNone.
CapabilityType CCapabilityNameTable::TypeOf(const CString& name) const
{
    if (name.IsEmpty())
        return ctNone;
    for (int i = 0; i < m_nSize; ++i)
        if (m_pNames[i] == name)
            return m_pIds[i];
    return ctNone;
}

// Goes through Holder, so it works even when called from another static initialiser before the
// global above has run. The reference is to the one shared table, which callers can read but not
// change.
const CCapabilityNameTable& GetCapabilityNameTable()
{
    return Holder().table;
}

CString GetCapabilityName(CapabilityType id)
{
    return Holder().table.NameOf(id);
}

CapabilityType GetCapabilityType(const wchar_t* name)
{
    return Holder().table.TypeOf(name);
}

CapabilityType GetCapabilityType(const CString& name)
{
    return Holder().table.TypeOf(name);
}
