// The base's feature data: the blocks kept in the public DEVMODEW fields, the advanced
// tray options table kept beside the buffer, and the EcoPrinting block, which gathers
// and distributes the features that eco printing governs. The layout classes call these
// for the public part.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr unsigned int kEcoPrintingBlock = sizeof(EcoPrintingBlock);
constexpr unsigned int kLayoutBlock = sizeof(LayoutOptionsBlock);

// Where the EcoPrinting block embeds the governed features.
constexpr size_t kEcoDuplex = offsetof(EcoPrintingBlock, duplex);
constexpr size_t kEcoLayout = offsetof(EcoPrintingBlock, layout);
constexpr size_t kEcoColorMode = offsetof(EcoPrintingBlock, wColorMode);
constexpr size_t kEcoQuality = offsetof(EcoPrintingBlock, wQuality);
constexpr size_t kEcoTonerSave = offsetof(EcoPrintingBlock, wTonerSave);
constexpr size_t kEcoSkipBlankPages = offsetof(EcoPrintingBlock, wSkipBlankPages);
// These three count from the start of a LayoutOptions block. Inside the eco block kEcoLayout is
// added to them: the poster count lies at 8 + 8 = 16 and the overlap at 8 + 10 = 18.
constexpr size_t kLayoutPosterCount = offsetof(LayoutOptionsBlock, wPosterCount);
constexpr size_t kLayoutPosterOverlap = offsetof(LayoutOptionsBlock, wPosterOverlap);
constexpr size_t kLayoutNupCount = offsetof(LayoutOptionsBlock, wNupCount);

// The public blocks: their size, the dmFields bit a read needs and the public fields the
// block is kept in (the form name aside), which a short public part may not hold.
struct PublicBlock
{
    CapabilityType id;
    unsigned int cb;
    // All bits named here must be set in dmFields before a read gives data. A write does not test
    // them; it sets them itself.
    DWORD dwNeeds;
    size_t nOffset;
    size_t cbFields;
};

// Yields nOffset and cbFields for a run of neighbouring fields, the last one included. From
// dmPaperSize to dmPaperWidth that is 78 and 82 + 2 - 78 = 6 bytes, so one check covers all three
// fields.
#define ZEP_DM_FIELDS(first, last) \
    offsetof(DEVMODEW, first), offsetof(DEVMODEW, last) + sizeof(static_cast<DEVMODEW*>(nullptr)->last) - offsetof(DEVMODEW, first)
// A row needs a case in both switches below, or the call falls to their default and returns 0.
// ctEcoPrinting is the exception: it has no public field of its own, and both methods branch off
// to its functions before they use the last three columns.
const PublicBlock kPublicBlocks[] = {
    { ctAdjustmentColorMatching, sizeof(ColorMatchingBlock), DM_ICMINTENT, ZEP_DM_FIELDS(dmICMMethod, dmICMIntent) },
    { ctColorMode, kTwoWordBlock, DM_COLOR, ZEP_DM_FIELD(dmColor) },
    { ctCopies, kWordBlock, DM_COPIES, ZEP_DM_FIELD(dmCopies) },
    { ctCollate, kWordBlock, DM_COLLATE, ZEP_DM_FIELD(dmCollate) },
    { ctDuplex, kTwoWordBlock, DM_DUPLEX, ZEP_DM_FIELD(dmDuplex) },
    { ctDuplexManual, kTwoWordBlock, DM_DUPLEX, ZEP_DM_FIELD(dmDuplex) },
    { ctOrientation, kWordBlock, DM_ORIENTATION, ZEP_DM_FIELD(dmOrientation) },
    { ctPaperSize, sizeof(PaperBlock), DM_PAPERSIZE, ZEP_DM_FIELDS(dmPaperSize, dmPaperWidth) },
    { ctPaperSource, kWordBlock, DM_DEFAULTSOURCE, ZEP_DM_FIELD(dmDefaultSource) },
    { ctPaperType, kWordBlock, DM_MEDIATYPE, ZEP_DM_FIELD(dmMediaType) },
    { ctPrinterFonts, kWordBlock, DM_TTOPTION, ZEP_DM_FIELD(dmTTOption) },
    { ctEcoPrinting, kEcoPrintingBlock, 0, 0, 0 },
};
#undef ZEP_DM_FIELDS

const PublicBlock* FindPublicBlock(CapabilityType id)
{
    for (const PublicBlock& block : kPublicBlocks) {
        if (block.id == id)
            return &block;
    }
    return nullptr;
}

// The public duplex for a duplex mode: 1 long edge, 2 short edge, anything else simplex.
short DuplexOfMode(unsigned int nMode)
{
    return nMode == 1 ? DMDUP_VERTICAL : nMode == 2 ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
}

// The inverse of DuplexOfMode for its three results. A mode outside the known ones does not
// survive the round trip: 3 is stored as DMDUP_SIMPLEX and read back as 0.
unsigned int ModeOfDuplex(short dmDuplex)
{
    return dmDuplex == DMDUP_VERTICAL ? 1 : dmDuplex == DMDUP_HORIZONTAL ? 2 : 0;
}

} // namespace

// Public fields

bool CDevMode::HoldsPublicField(size_t nOffset, size_t cb)
{
    if (m_pDevMode == nullptr)
        return false;
    // dmSize is the DEVMODE's own statement. A value larger than the buffer is cut to it, and a
    // private part that begins earlier cuts it further.
    size_t cbPublic = m_pDevMode->dmSize;
    if (cbPublic > m_cbDevMode)
        cbPublic = m_cbDevMode;
    size_t offPrivate = static_cast<size_t>(m_pPrivate - reinterpret_cast<BYTE*>(m_pDevMode));
    if (m_pPrivate != nullptr && cbPublic > offPrivate)
        cbPublic = offPrivate;
    // A field that ends exactly at the limit is held. With a public part of 102 bytes dmCollate
    // (100 + 2) can be used, while dmFormName, which starts at 102, cannot.
    return nOffset + cb <= cbPublic;
}

unsigned int CDevMode::GetPublicField(size_t nOffset, size_t cb)
{
    if (!HoldsPublicField(nOffset, cb))
        return 0;
    return cb == 4 ? LoadU32(m_pDevMode, nOffset) : cb == 2 ? LoadU16(m_pDevMode, nOffset) : LoadU8(m_pDevMode, nOffset);
}

void CDevMode::SetPublicField(size_t nOffset, size_t cb, unsigned int n)
{
    if (!HoldsPublicField(nOffset, cb))
        return;
    if (cb == 4)
        StoreU32(m_pDevMode, nOffset, n);
    else if (cb == 2)
        StoreU16(m_pDevMode, nOffset, n);
    else
        StoreU8(m_pDevMode, nOffset, n);
}

// For the public blocks the result is a size, not a success flag: it comes back after a write and
// also when nothing was written because pData is null or cb is too small. 0 means that the feature
// is not kept here or that its fields are absent.
unsigned int CDevMode::SetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (id == ctAdvancedTrayOptions)
        return SetTrayTable(pData, cb);
    const PublicBlock* pBlock = FindPublicBlock(id);
    if (pBlock == nullptr)
        return 0;
    // The size question comes before the test of m_pDevMode, so a caller can learn the size to
    // allocate even when the object holds no DEVMODE.
    if (pData == nullptr || cb < pBlock->cb)
        return pBlock->cb;
    if (m_pDevMode == nullptr)
        return 0;
    if (id == ctEcoPrinting)
        return SlotGuard(0u, [&] { return SetEcoPrinting(static_cast<BYTE*>(pData)); });
    // Fields beyond a short public part belong to the private records: not written.
    // dmFields lies before every block's fields, so it is held whenever they are.
    if (!HoldsPublicField(pBlock->nOffset, pBlock->cbFields))
        return 0;

    // From here p has at least pBlock->cb bytes and the row's fields lie in the public part, so
    // the cases access both directly. A field outside the row's span needs a test of its own, as
    // the form name has.
    const BYTE* p = static_cast<const BYTE*>(pData);
    DEVMODEW* pdm = m_pDevMode;
    switch (id) {
    case ctAdjustmentColorMatching:
        pdm->dmFields |= DM_ICMMETHOD | DM_ICMINTENT;
        if (LoadU16(p, offsetof(ColorMatchingBlock, wSetting)) == 1) {
            pdm->dmICMMethod = LoadU16(p, offsetof(ColorMatchingBlock, wICMMethod));
            pdm->dmICMIntent = LoadU16(p, offsetof(ColorMatchingBlock, wICMSetting));
        } else {
            // Without the block's own choice the driver's colour matching applies.
            pdm->dmICMMethod = DMICMMETHOD_NONE;
            pdm->dmICMIntent = DMICM_CONTRAST;
        }
        break;
    case ctColorMode:
        // The block counts from 0 and the public field from 1: 0 becomes DMCOLOR_MONOCHROME (1)
        // and 1 becomes DMCOLOR_COLOR (2). The second word of the block has no public field and is
        // ignored.
        pdm->dmColor = static_cast<short>(LoadU16(p, 0) + 1);
        pdm->dmFields |= DM_COLOR;
        break;
    case ctCopies:
        pdm->dmCopies = static_cast<short>(LoadU16(p, 0));
        pdm->dmFields |= DM_COPIES;
        break;
    case ctCollate:
        pdm->dmCollate = static_cast<short>(LoadU16(p, 0));
        pdm->dmFields |= DM_COLLATE;
        break;
    case ctDuplex:
    case ctDuplexManual:
        pdm->dmFields |= DM_DUPLEX;
        pdm->dmDuplex = DuplexOfMode(LoadU16(p, 0));
        break;
    case ctOrientation:
        pdm->dmOrientation = static_cast<short>(LoadU16(p, 0));
        pdm->dmFields |= DM_ORIENTATION;
        break;
    case ctPaperSize:
        pdm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
        pdm->dmPaperSize = static_cast<short>(LoadU16(p, offsetof(PaperBlock, wPaper)));
        pdm->dmPaperLength = static_cast<short>(LoadU16(p, offsetof(PaperBlock, wLength)));
        pdm->dmPaperWidth = static_cast<short>(LoadU16(p, offsetof(PaperBlock, wWidth)));
        // At most 31 characters and a NUL, where the public part holds the name.
        if (HoldsPublicField(ZEP_DM_FIELD(dmFormName)))
            CopyText(pdm->dmFormName, CCHFORMNAME, p + offsetof(PaperBlock, szFormName), CCHFORMNAME - 1);
        break;
    case ctPaperSource:
        pdm->dmDefaultSource = static_cast<short>(LoadU16(p, 0));
        pdm->dmFields |= DM_DEFAULTSOURCE;
        break;
    case ctPaperType:
        pdm->dmMediaType = LoadU16(p, 0);
        pdm->dmFields |= DM_MEDIATYPE;
        break;
    case ctPrinterFonts:
        pdm->dmTTOption = static_cast<short>(LoadU16(p, 0));
        pdm->dmFields |= DM_TTOPTION;
        break;
    default:
        return 0;
    }
    return pBlock->cb;
}

// Follows the size convention of SetFeatureData. Words without a public field, such as the second
// one of ColorMode, stay as the caller left them, and so does the whole buffer of a public block
// when 0 is returned. A caller that wants zeros there has to fill them in first.
unsigned int CDevMode::GetFeatureData(CapabilityType id, void* pData, unsigned int cb)
{
    if (id == ctAdvancedTrayOptions)
        return GetTrayTable(pData, cb);
    const PublicBlock* pBlock = FindPublicBlock(id);
    if (pBlock == nullptr)
        return 0;
    if (pData == nullptr || cb < pBlock->cb)
        return pBlock->cb;
    const DEVMODEW* pdm = m_pDevMode;
    if (pdm == nullptr)
        return 0;
    if (id == ctEcoPrinting)
        return SlotGuard(0u, [&] { return GetEcoPrinting(static_cast<BYTE*>(pData)); });
    // GetPublicField gives 0 when dmFields itself is not held, which fails the test of the bits.
    // The fields are tested as well, since a bit can be set for a field that a short public part
    // does not reach.
    if ((GetPublicField(ZEP_DM_FIELD(dmFields)) & pBlock->dwNeeds) != pBlock->dwNeeds ||
        !HoldsPublicField(pBlock->nOffset, pBlock->cbFields))
        return 0;

    BYTE* p = static_cast<BYTE*>(pData);
    switch (id) {
    case ctAdjustmentColorMatching:
        StoreU16(p, offsetof(ColorMatchingBlock, wICMSetting), pdm->dmICMIntent);
        StoreU16(p, offsetof(ColorMatchingBlock, wICMMethod),
                 (pdm->dmFields & DM_ICMMETHOD) != 0 ? pdm->dmICMMethod : DMICMMETHOD_NONE);
        break;
    case ctColorMode:
        StoreU16(p, 0, pdm->dmColor - 1);
        break;
    case ctCopies:
        StoreU16(p, 0, pdm->dmCopies);
        break;
    case ctCollate:
        StoreU16(p, 0, pdm->dmCollate);
        break;
    case ctDuplex:
    case ctDuplexManual:
        StoreU16(p, 0, ModeOfDuplex(pdm->dmDuplex));
        break;
    case ctOrientation:
        StoreU16(p, 0, pdm->dmOrientation);
        break;
    case ctPaperSize:
        StoreU16(p, offsetof(PaperBlock, wPaper), pdm->dmPaperSize);
        StoreU16(p, offsetof(PaperBlock, wLength), pdm->dmPaperLength);
        StoreU16(p, offsetof(PaperBlock, wWidth), pdm->dmPaperWidth);
        // Cut to 31 characters and a NUL; empty where the public part holds no name.
        std::memset(p + offsetof(PaperBlock, szFormName), 0, sizeof(PaperBlock::szFormName));
        if (HoldsPublicField(ZEP_DM_FIELD(dmFormName)))
            CopyText(p + offsetof(PaperBlock, szFormName), CCHFORMNAME, pdm->dmFormName, CCHFORMNAME - 1);
        break;
    case ctPaperSource:
        StoreU16(p, 0, pdm->dmDefaultSource);
        break;
    case ctPaperType:
        StoreU16(p, 0, pdm->dmMediaType);
        break;
    case ctPrinterFonts:
        StoreU16(p, 0, pdm->dmTTOption);
        break;
    default:
        return 0;
    }
    return pBlock->cb;
}

// The advanced tray options table

unsigned int CDevMode::SetTrayTable(const void* pData, unsigned int cb)
{
    if (pData == nullptr || cb == 0) {
        FreeTrayTable();
        return 0;
    }
    if (!ReplaceTable(m_pTrayOptions, m_cbTrayOptions, pData, cb))
        return 0;
    // The size is recorded once ReplaceTable has succeeded. GetTrayTable copies this many bytes
    // from the table, so the two have to change together.
    m_cbTrayOptions = cb;
    return cb;
}

unsigned int CDevMode::GetTrayTable(void* pData, unsigned int cb)
{
    if (m_pTrayOptions == nullptr)
        return 0;
    // The table is copied whole or not at all. With two entries of 8 bytes, a buffer of 8 receives
    // nothing and the result 16 tells the size needed.
    if (pData != nullptr && cb >= m_cbTrayOptions)
        std::memcpy(pData, m_pTrayOptions, m_cbTrayOptions);
    return m_cbTrayOptions;
}

// EcoPrinting: every governed feature goes through the object's own feature data, so
// that the layout's rules apply to it.

unsigned int CDevMode::SetEcoPrinting(BYTE* pEco)
{
    // The block's size is returned whether or not something was distributed: without a
    // configurator no feature is known to be governed, and the results of the calls below are not
    // passed on.
    IConfigurator* pConfig = m_pConfigurator;
    if (pConfig == nullptr)
        return kEcoPrintingBlock;
    // A part of the block is used when the configurator names its feature an eco option. The other
    // parts are ignored, as are wMode, wDeviceStatus and the password.
    if (pConfig->IsEcoOption(ctDuplex)) {
        BYTE duplex[kTwoWordBlock];
        std::memcpy(duplex, pEco + kEcoDuplex, sizeof duplex);
        SetFeatureData(ctDuplex, duplex, sizeof duplex);
    }
    if (pConfig->IsEcoOption(ctSkipBlankPages)) {
        WORD w = static_cast<WORD>(LoadU16(pEco, kEcoSkipBlankPages));
        SetFeatureData(ctSkipBlankPages, &w, kWordBlock);
    }
    if (pConfig->IsEcoOption(ctTonerSave)) {
        WORD w = static_cast<WORD>(LoadU16(pEco, kEcoTonerSave));
        SetFeatureData(ctTonerSave, &w, kWordBlock);
    }
    if (pConfig->IsEcoOption(ctColorMode)) {
        WORD pair[2] = {};
        // Eco printing sets the first word alone. The current pair is read first so that its
        // second word is written back unchanged; a read that gives nothing leaves the zeros.
        GetFeatureData(ctColorMode, pair, sizeof pair);
        pair[0] = static_cast<WORD>(LoadU16(pEco, kEcoColorMode));
        SetFeatureData(ctColorMode, pair, sizeof pair);
    }
    if (pConfig->IsEcoOption(ctQuality)) {
        WORD pair[2] = {};
        GetFeatureData(ctQuality, pair, sizeof pair);
        pair[0] = static_cast<WORD>(LoadU16(pEco, kEcoQuality));
        SetFeatureData(ctQuality, pair, sizeof pair);
    }
    if (pConfig->IsEcoOption(ctLayoutOptions)) {
        // Eco printing never changes the poster settings: the caller's block learns the
        // current ones.
        BYTE current[kLayoutBlock] = {};
        GetFeatureData(ctLayoutOptions, current, sizeof current);
        // This must precede the copy into layout: the poster words are replaced in the caller's
        // block, and the block passed on is taken from there. If the read above gave nothing, both
        // become 0.
        StoreU16(pEco, kEcoLayout + kLayoutPosterCount, LoadU16(current, kLayoutPosterCount));
        StoreU16(pEco, kEcoLayout + kLayoutPosterOverlap, LoadU16(current, kLayoutPosterOverlap));
        BYTE layout[kLayoutBlock];
        std::memcpy(layout, pEco + kEcoLayout, sizeof layout);
        SetFeatureData(ctLayoutOptions, layout, sizeof layout);
    }
    return kEcoPrintingBlock;
}

// Unlike SetEcoPrinting this reads the governed features without asking IsEcoOption. Bytes 4 to 45
// are filled; wMode, wDeviceStatus and the password, which starts at 46, keep what the caller put
// there.
unsigned int CDevMode::GetEcoPrinting(BYTE* pEco)
{
    BYTE duplex[kTwoWordBlock] = {};
    GetFeatureData(ctDuplex, duplex, sizeof duplex);
    std::memcpy(pEco + kEcoDuplex, duplex, sizeof duplex);

    WORD w = 0;
    GetFeatureData(ctSkipBlankPages, &w, kWordBlock);
    StoreU16(pEco, kEcoSkipBlankPages, w);
    // Cleared again because a read that gives nothing leaves w untouched, and the toner setting
    // would then repeat the value of the blank-page setting.
    w = 0;
    GetFeatureData(ctTonerSave, &w, kWordBlock);
    StoreU16(pEco, kEcoTonerSave, w);

    BYTE layout[kLayoutBlock] = {};
    GetFeatureData(ctLayoutOptions, layout, sizeof layout);
    // The N-up count belongs to the eco settings only while the layout is N-up.
    if (LoadU16(layout, 0) != 1)
        StoreU16(layout, kLayoutNupCount, 0);
    // The count was cleared in this copy alone; the object keeps its own. A booklet (type 3) with
    // a stored count of 2 is thus reported with 0.
    std::memcpy(pEco + kEcoLayout, layout, sizeof layout);

    WORD pair[2] = {};
    GetFeatureData(ctColorMode, pair, sizeof pair);
    StoreU16(pEco, kEcoColorMode, pair[0]);
    pair[0] = pair[1] = 0;
    GetFeatureData(ctQuality, pair, sizeof pair);
    StoreU16(pEco, kEcoQuality, pair[0]);
    return kEcoPrintingBlock;
}

// User ids

const WCHAR* CDevMode::BlankOwnUserName(const WCHAR* pszName)
{
    if (pszName == nullptr || pszName[0] == L'\0')
        return pszName;
    WCHAR szUser[257] = {};
    DWORD cch = 257;
    // If the user cannot be determined the name is kept. The comparison below is case-sensitive,
    // so a name that differs in case alone is kept too.
    if (!GetUserNameW(szUser, &cch))
        return pszName;
    // A stored user id never names the user who stored it: empty stands for "whoever
    // prints".
    return std::wcscmp(szUser, pszName) == 0 ? L"" : pszName;
}
