/*
 * Translates feature blocks to and from a private DEVMODE record whose field places come from a
 * RecordFields table, so that one set of rules serves records laid out differently. FindFeatureRow
 * supplies the feature's row; a plain store goes through PutValue or GetValue, a Rule row through
 * Put or Get, which answer kNotShared for a feature they have no rule for. Some rules only touch
 * the record, others go back through m_pObject, so that one feature can set another, as PrintMode
 * does with PrintHold. Structures are built in locals and copied with memcpy, because blocks and
 * fields may lie at odd addresses.
 */
#include "devmode/layouts/FeatureMap.h"

#include "configurator/IConfigurator.h"
#include "devmode/BlockAccess.h"
#include "devmode/FeatureBlocks.h"
#include "foundation/WideFormat.h"
#include "model/Parameter.h"

#include <cstring>

namespace {

// Byte offsets in the blocks of the shared rules.
constexpr size_t kJobUserId = offsetof(JobAccountingBlock, szUserId);
constexpr size_t kJobPassword = offsetof(JobAccountingBlock, szPassword);
constexpr size_t kHoldJobName = offsetof(PrintHoldBlock, szJobName);
constexpr size_t kHoldUserId = offsetof(PrintHoldBlock, szUserId);
constexpr size_t kHoldPassword = offsetof(PrintHoldBlock, szPassword);
constexpr size_t kHoldTime = offsetof(PrintHoldBlock, time);
constexpr size_t kHoldHardDisk = offsetof(PrintHoldBlock, wHardDisk);
constexpr unsigned int kPrintHoldBlock = sizeof(PrintHoldBlock);
constexpr unsigned int kCoverBlock = sizeof(CoverPageBlock);
// The two tables of SpecialPages go to two fields of the private record.
constexpr size_t kSpecialPagesBytes = kSpecialSecondTable;
// The second table ends where the cover page begins, so its size is the distance between the two
// offsets.
constexpr size_t kSpecialPagesExBytes = kSpecialCover - kSpecialSecondTable;

// The fields of ManualMargin after bMarginMode: the block's word, the field's place after
// bMarginMode and its width. Every record keeps them in this order.
struct MarginPart
{
    unsigned char nBlock;
    unsigned char nField;
    unsigned char nWidth;
};
// The row { 12, 4, 2 } moves the word at byte 12 of the block to the two bytes at bMarginMode + 4.
// The places follow one another without gaps, each being the previous place plus its width, so the
// mode byte and these parts fill 21 bytes. A changed width shifts all later places.
const MarginPart kMarginParts[] = {
    { 6, 1, 1 },  { 8, 2, 1 },  { 10, 3, 1 },  { 12, 4, 2 },  { 14, 6, 2 },  { 16, 8, 1 },  { 18, 9, 1 },
    { 20, 10, 2 }, { 22, 12, 1 }, { 24, 13, 2 }, { 26, 15, 1 }, { 28, 16, 2 }, { 30, 18, 1 }, { 32, 19, 2 },
};

constexpr int kOptionalTrays = 6;
constexpr int kLevels = 6;

// Retention modes that carry the option flag as mode + 1.
bool TakesFlag(unsigned int nMode)
{
    // The listed modes are even, so mode + 1 never meets another of them: 2 with the flag is
    // stored as 3, and GetPrintHold takes 3 apart again into 2 and the flag. With a mode not
    // listed here the flag is not stored.
    return nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6;
}

// The five numbers of a printing-time text "%u:%u:%u:%u:%u", read within its cch
// characters; a number that is missing reads 0.
void ParseTimeText(const BYTE* pText, size_t cch, unsigned int anValues[5])
{
    // The position runs on through all five numbers. "12:5" gives 12, 5, 0, 0, 0, and an empty
    // text gives five zeros.
    size_t i = 0;
    for (int n = 0; n < 5; ++n) {
        unsigned int nValue = 0;
        while (i < cch) {
            unsigned int c = LoadU16(pText, 2 * i);
            if (c < L'0' || c > L'9')
                break;
            nValue = nValue * 10 + (c - L'0');
            // Clamping inside the loop keeps the next multiplication in range however many digits
            // follow, and the result fits a WORD of SYSTEMTIME.
            if (nValue > 0xFFFF)
                nValue = 0xFFFF;
            ++i;
        }
        anValues[n] = nValue;
        // The caller's array arrives unset, so an early end must zero the numbers not reached.
        // After the fifth number there is nothing left to zero, and text behind it is ignored.
        if (i >= cch || LoadU16(pText, 2 * i) != L':') {
            for (int k = n + 1; k < 5; ++k)
                anValues[k] = 0;
            return;
        }
        ++i;
    }
}

} // namespace

const FeatureRow* FindFeatureRow(const FeatureRow* pRows, size_t nRows, CapabilityType id)
{
    // The first row with the id wins, so a second row for the same id would never be reached. Null
    // means that this table has no such feature.
    for (size_t i = 0; i < nRows; ++i) {
        if (pRows[i].nId == id)
            return &pRows[i];
    }
    return nullptr;
}

RecordFields NoRecordFields()
{
    RecordFields fields;
    // A 16-bit place that a layout does not fill in later thus reads 0xFFFF. The two members set
    // below are not places; their values must come after the fill, which would otherwise overwrite
    // them.
    std::memset(&fields, 0xFF, sizeof fields);
    fields.cbIsMMInch = 1;
    fields.languageLevelFeature = kFixedLanguageLevel;
    return fields;
}

// Record access

unsigned int CFeatureRecord::U8(unsigned short nOffset) const { return LoadU8(m_pRecord, nOffset); }
// The accessors pass the offset on as given. A field that some records lack has to be compared
// with kNoField before the call, as PutWatermark does for WaterTransparent.
unsigned int CFeatureRecord::U16(unsigned short nOffset) const { return LoadU16(m_pRecord, nOffset); }
int CFeatureRecord::I16(unsigned short nOffset) const { return LoadI16(m_pRecord, nOffset); }
unsigned int CFeatureRecord::U32(unsigned short nOffset) const { return LoadU32(m_pRecord, nOffset); }
void CFeatureRecord::Set8(unsigned short nOffset, unsigned int n) { StoreU8(m_pRecord, nOffset, n); }
void CFeatureRecord::Set16(unsigned short nOffset, unsigned int n) { StoreU16(m_pRecord, nOffset, n); }
void CFeatureRecord::Set32(unsigned short nOffset, unsigned int n) { StoreU32(m_pRecord, nOffset, n); }

// One-value features

void CFeatureRecord::PutValue(const FeatureRow& row, unsigned int nValue)
{
    // The row's offset counts from m_pCore or from m_pRecord, depending on its region. GetValue
    // must choose the base in the same way, or a value would be read from another place than it
    // was written to.
    BYTE* p = (row.region == FeatureRegion::Core ? m_pCore : m_pRecord) + row.nOffset;
    switch (row.store) {
    case FeatureStore::Field:
        if (row.nWidth == 1)
            StoreU8(p, 0, nValue);
        else if (row.nWidth == 2)
            StoreU16(p, 0, nValue);
        else
            StoreU32(p, 0, nValue);
        break;
    case FeatureStore::Minus3:
        // The difference may be negative: 0 is stored as 0xFFFFFFFD, and GetValue's + 3, cut to 16
        // bits, gives 0 again. In the same way 7 is stored as 4 and reads 7.
        StoreU32(p, 0, static_cast<unsigned int>(static_cast<int>(nValue) - 3));
        break;
    case FeatureStore::BitOn:
    case FeatureStore::BitOff: {
        // For BitOff the sense is turned round: with value 0 both comparisons are false, hence
        // equal, and the bit is set; value 1 clears it. The other bits of the 32-bit word are
        // kept.
        bool bSet = (nValue != 0) == (row.store == FeatureStore::BitOn);
        unsigned int nFlags = LoadU32(p, 0);
        StoreU32(p, 0, bSet ? nFlags | row.nBit : nFlags & ~row.nBit);
        break;
    }
    case FeatureStore::Four:
        // GetValue returns this word unchanged, so a feature put as 1 reads back as 4, not as 1.
        StoreU16(p, 0, nValue != 0 ? 4 : 0);
        break;
    case FeatureStore::Rule:
        break;
    }
}

unsigned int CFeatureRecord::GetValue(const FeatureRow& row) const
{
    const BYTE* p = (row.region == FeatureRegion::Core ? m_pCore : m_pRecord) + row.nOffset;
    switch (row.store) {
    case FeatureStore::Field:
        return row.nWidth == 1 ? LoadU8(p, 0) : LoadU16(p, 0);
    case FeatureStore::Minus3:
        return (LoadU32(p, 0) + 3) & 0xFFFF;
    case FeatureStore::BitOn:
        return (LoadU32(p, 0) & row.nBit) != 0 ? 1 : 0;
    case FeatureStore::BitOff:
        return (LoadU32(p, 0) & row.nBit) == 0 ? 1 : 0;
    case FeatureStore::Four:
        return LoadU16(p, 0);
    case FeatureStore::Rule:
        break;
    }
    return 0;
}

// The shared rules

unsigned int CFeatureRecord::Put(const FeatureRow& row, const BYTE* p)
{
    // The rules read fixed offsets without checking a length, so p must hold the whole block on
    // entry. The result is the block's size, 0 for a colour level that the object refuses, or
    // kNotShared, in which case nothing has been written.
    const RecordFields& f = m_f;
    CapabilityType id = static_cast<CapabilityType>(row.nId);
    if (id >= ctCMS01 && id <= ctCMS40)
        return PutColorLevel(id, LoadU16(p, 0));
    switch (id) {
    case ctFirstPage:
        Set16(f.sFirstPaperSource, LoadU16(p, 0));
        Set16(f.sFirstPaperType, LoadU16(p, 2));
        break;
    case ctLastPage:
        Set16(f.sLastPaperSource, LoadU16(p, 0));
        Set16(f.sLastPaperType, LoadU16(p, 2));
        break;
    case ctJobAccounting:
        CopyText(Field(f.JobAccountUserID), 33, p + kJobUserId, 33);
        CopyText(Field(f.JobAccountPassword), 33, p + kJobPassword, 33);
        Set16(f.sLDAPPermission, LoadU16(p, offsetof(JobAccountingBlock, wPermission)));
        Set8(f.bEncryption, LoadU8(p, offsetof(JobAccountingBlock, wEncryption)));
        break;
    case ctOptionalTray:
        PutOptionalTrays(p);
        break;
    case ctOutputForm:
        CopyText(Field(f.OutputFileName), 260, p + 2, 259);
        // The block's yes or no becomes 3 or 0 in the record. Get takes only 3 as yes, so a record
        // with another value there reads as no.
        Set16(f.iOutPut, LoadU16(p, 0) != 0 ? 3 : 0);
        break;
    case ctOverlay:
        Set16(f.ovrLoadCreate, LoadU16(p, 0));
        Set16(f.bQueryOvly, LoadU16(p, 2));
        CopyText(Field(f.ovrFileName), 260, p + 4, 259);
        break;
    case ctPaperSource: {
        WORD w = static_cast<WORD>(LoadU16(p, 0));
        // The qualified call runs the base's own handling; an unqualified one would go to the
        // derived class's override. The record then keeps its copy of the source, and short edge
        // feed follows the tray's entry in the options table, so a source without an entry clears
        // it.
        m_pObject->CDevMode::SetFeatureData(ctPaperSource, &w, kWordBlock);
        Set16(f.sDefaultSource, w);
        const BYTE* pEntry = static_cast<const BYTE*>(m_pObject->FindTrayOption(w));
        Set8(f.bShortEdgeFeed, pEntry != nullptr ? LoadU8(pEntry, 6) : 0);
        break;
    }
    case ctPrintHold:
        PutPrintHold(p);
        break;
    case ctPrintMode: {
        // The copy is needed because p is const and SetFeatureData takes a writable block. The
        // call has to come before the test below, which reads the retention that PrintHold has
        // just stored: mode 10 with the flag is first stored as 10, since TakesFlag does not list
        // it, and only then becomes 1.
        PrintHoldBlock hold;
        std::memcpy(&hold, p, sizeof hold);
        m_pObject->SetFeatureData(ctPrintHold, &hold, sizeof hold);
        // The option flag with mode 10 is stored as mode 1.
        if (LoadU16(p, offsetof(PrintHoldBlock, wFlag)) != 0 && I16(f.iJobRetention) == 10)
            Set16(f.iJobRetention, 1);
        Set16(f.wUserBoxIndex, LoadU16(p, offsetof(PrintModeBlock, wUserBoxIndex)));
        break;
    }
    case ctStapler:
        Set16(f.iStaple, LoadU16(p, 0));
        Set8(f.bStaplePosition, LoadU8(p, 2));
        break;
    case ctTransparencySeparator:
        Set16(f.iOhp, LoadU16(p, 0));
        Set16(f.iOhpSpTray, LoadU16(p, 2));
        break;
    case ctWatermark:
        PutWatermark(p);
        break;
    case ctPageColorMono:
        Set8(f.bPageColorMono, LoadU8(p, 0));
        CopyText(Field(f.strPageColorMono), 128, p + 2, 127);
        break;
    case ctHolePunching:
        Set16(f.sHole, LoadU16(p, 0));
        Set8(f.bHolePosition, LoadU8(p, 2));
        break;
    case ctManualMargin:
        PutManualMargin(p);
        break;
    case ctCopySetNumbering:
        // Off is stored as position 0, so the block's position is lost; Get then reports off
        // together with position 4.
        Set8(f.bCopySetNumberPosition, LoadU16(p, 0) != 0 ? LoadU16(p, 2) : 0);
        break;
    case ctSpecialPages: {
        std::memcpy(Field(f.SpecialPages), p, kSpecialPagesBytes);
        std::memcpy(Field(f.SpecialPagesEx), p + kSpecialPagesBytes, kSpecialPagesExBytes);
        // The cover page is a feature of its own and goes through the object, so that the layout's
        // handling of it applies here too. Only the two tables before it are stored directly.
        CoverPageBlock cover;
        std::memcpy(&cover, p + kSpecialCover, sizeof cover);
        m_pObject->SetFeatureData(ctCoverPage, &cover, sizeof cover);
        break;
    }
    case ctPreviewDevice: {
        // Nothing is stored for this feature itself. Its two words are handed on as paper source
        // and output bin, and Get puts the block together from the same two features.
        WORD w = static_cast<WORD>(LoadU16(p, 0));
        m_pObject->SetFeatureData(ctPaperSource, &w, kWordBlock);
        w = static_cast<WORD>(LoadU16(p, 2));
        m_pObject->SetFeatureData(ctOutputBin, &w, kWordBlock);
        break;
    }
    case ctEcoPrinting: {
        Set8(f.bEcoType, LoadU8(p, offsetof(EcoPrintingBlock, wMode)));
        Set8(f.bEcoDeviceStatus, LoadU8(p, offsetof(EcoPrintingBlock, wDeviceStatus)));
        CopyText(Field(f.cEcoPassword), 9, p + offsetof(EcoPrintingBlock, password), 8);
        // The base writes the governed features and shows the caller's block the poster
        // settings that stay.
        m_pObject->CDevMode::SetFeatureData(ctEcoPrinting, const_cast<BYTE*>(p), row.cbBlock);
        break;
    }
    default:
        return kNotShared;
    }
    return row.cbBlock;
}

unsigned int CFeatureRecord::Get(const FeatureRow& row, BYTE* p)
{
    const RecordFields& f = m_f;
    CapabilityType id = static_cast<CapabilityType>(row.nId);
    if (id >= ctCMS01 && id <= ctCMS40) {
        unsigned int nLevel = 0;
        // A refused level returns here before p is written, so the caller's block keeps what it
        // held.
        if (GetColorLevel(id, &nLevel) == 0)
            return 0;
        StoreU16(p, 0, nLevel);
        return row.cbBlock;
    }
    switch (id) {
    case ctFirstPage:
        StoreU16(p, 0, U16(f.sFirstPaperSource));
        StoreU16(p, 2, U16(f.sFirstPaperType));
        break;
    case ctLastPage:
        StoreU16(p, 0, U16(f.sLastPaperSource));
        StoreU16(p, 2, U16(f.sLastPaperType));
        break;
    case ctJobAccounting:
        CopyText(p + kJobUserId, 32, Field(f.JobAccountUserID), 32);
        StoreU16(p, kJobUserId + 64, 0);
        CopyText(p + kJobPassword, 32, Field(f.JobAccountPassword), 32);
        StoreU16(p, kJobPassword + 64, 0);
        StoreU16(p, offsetof(JobAccountingBlock, wPermission), U16(f.sLDAPPermission));
        StoreU16(p, offsetof(JobAccountingBlock, wEncryption), U8(f.bEncryption));
        break;
    case ctOptionalTray:
        GetOptionalTrays(p);
        break;
    case ctOutputForm:
        StoreU16(p, 0, I16(f.iOutPut) == 3 ? 1 : 0);
        CopyText(p + 2, 259, Field(f.OutputFileName), 259);
        // 259 characters of two bytes from byte 2 end at byte 520. The zero there closes a text
        // that fills the whole field; the other texts returned by Get are closed in the same way
        // behind their longest copy.
        StoreU16(p, 520, 0);
        break;
    case ctOverlay:
        StoreU16(p, 0, U16(f.ovrLoadCreate));
        StoreU16(p, 2, U16(f.bQueryOvly));
        CopyText(p + 4, 259, Field(f.ovrFileName), 259);
        StoreU16(p, 522, 0);
        break;
    case ctPaperSource:
        StoreU16(p, 0, U16(f.sDefaultSource));
        break;
    case ctPrintHold:
        GetPrintHold(p);
        break;
    case ctPrintMode:
        m_pObject->GetFeatureData(ctPrintHold, p, kPrintHoldBlock);
        // This undoes the special case of Put: the stored 1 comes back from PrintHold as mode 0
        // with the flag and is shown as mode 10. Mode 0 put with the flag is stored as 1 too, so
        // it also reads back as 10.
        if (LoadU16(p, offsetof(PrintHoldBlock, wFlag)) != 0 && LoadU16(p, offsetof(PrintHoldBlock, wMode)) == 0)
            StoreU16(p, offsetof(PrintHoldBlock, wMode), 10);
        StoreU16(p, offsetof(PrintModeBlock, wUserBoxIndex), U16(f.wUserBoxIndex));
        break;
    case ctStapler:
        StoreU16(p, 0, U16(f.iStaple));
        StoreU16(p, 2, U8(f.bStaplePosition));
        break;
    case ctTransparencySeparator:
        StoreU16(p, 0, U16(f.iOhp));
        StoreU16(p, 2, U16(f.iOhpSpTray));
        break;
    case ctWatermark:
        GetWatermark(p);
        break;
    case ctPageColorMono:
        StoreU16(p, 0, U8(f.bPageColorMono));
        CopyText(p + 2, 127, Field(f.strPageColorMono), 127);
        StoreU16(p, 256, 0);
        break;
    case ctHolePunching:
        StoreU16(p, 0, U16(f.sHole));
        StoreU16(p, 2, U8(f.bHolePosition));
        break;
    case ctManualMargin:
        GetManualMargin(p);
        break;
    case ctCopySetNumbering: {
        unsigned int n = U8(f.bCopySetNumberPosition);
        StoreU16(p, 0, n > 0 ? 1 : 0);
        StoreU16(p, 2, n > 0 ? n : 4);
        break;
    }
    case ctSpecialPages: {
        std::memcpy(p, Field(f.SpecialPages), kSpecialPagesBytes);
        std::memcpy(p + kSpecialPagesBytes, Field(f.SpecialPagesEx), kSpecialPagesExBytes);
        // Zeroed first, so that a cover page the object does not supply comes back as zeros and
        // not as leftover stack contents.
        CoverPageBlock cover = {};
        m_pObject->GetFeatureData(ctCoverPage, &cover, sizeof cover);
        std::memcpy(p + kSpecialCover, &cover, sizeof cover);
        break;
    }
    case ctPreviewDevice: {
        WORD w = 0;
        m_pObject->GetFeatureData(ctPaperSource, &w, kWordBlock);
        StoreU16(p, 0, w);
        // Cleared again, or an output bin query that writes nothing would return the paper source.
        w = 0;
        m_pObject->GetFeatureData(ctOutputBin, &w, kWordBlock);
        StoreU16(p, 2, w);
        break;
    }
    case ctEcoPrinting:
        StoreU16(p, offsetof(EcoPrintingBlock, wMode), U8(f.bEcoType));
        StoreU16(p, offsetof(EcoPrintingBlock, wDeviceStatus), U8(f.bEcoDeviceStatus));
        CopyText(p + offsetof(EcoPrintingBlock, password), 8, Field(f.cEcoPassword), 8);
        StoreU16(p, offsetof(EcoPrintingBlock, password) + 16, 0);
        m_pObject->CDevMode::GetFeatureData(ctEcoPrinting, p, row.cbBlock);
        break;
    default:
        return kNotShared;
    }
    return row.cbBlock;
}

// OptionalTray: a tray that the first tray's value rules out holds 0; an unset tray that
// nothing rules out reads as installed.

void CFeatureRecord::PutOptionalTrays(const BYTE* p)
{
    IConfigurator* pConfig = m_pObject->m_pConfigurator;
    unsigned int nFirst = LoadU16(p, 0);
    // Every question first: a failed one leaves the record as it was.
    bool abRuledOut[kOptionalTrays] = {};
    // The tray ids are consecutive: i = 1 asks about ctOptionalTray2 and i = 5 about the id four
    // further on. Their bytes follow bOptTray in the same order. Without a configurator nothing is
    // ruled out and the block's values are stored as given.
    for (int i = 1; i < kOptionalTrays; ++i) {
        CapabilityType tray = static_cast<CapabilityType>(ctOptionalTray2 + i - 1);
        abRuledOut[i] = pConfig != nullptr && pConfig->IsRestrictedById(tray, ctOptionalTray, nFirst, nullptr);
    }
    Set8(m_f.bOptTray, nFirst);
    for (int i = 1; i < kOptionalTrays; ++i)
        Set8(static_cast<unsigned short>(m_f.bOptTray + i), abRuledOut[i] ? 0 : LoadU16(p, 2 * i));
}

void CFeatureRecord::GetOptionalTrays(BYTE* p) const
{
    IConfigurator* pConfig = m_pObject->m_pConfigurator;
    unsigned int nFirst = U8(m_f.bOptTray);
    StoreU16(p, 0, nFirst);
    for (int i = 1; i < kOptionalTrays; ++i) {
        unsigned int n = U8(static_cast<unsigned short>(m_f.bOptTray + i));
        // A stored 0 does not tell a tray that is ruled out from one that was never set, so the
        // question is asked again with the stored first tray. A tray that was put as 0 and that
        // nothing rules out therefore comes back as 1.
        if (n == 0) {
            CapabilityType tray = static_cast<CapabilityType>(ctOptionalTray2 + i - 1);
            bool bRuledOut = pConfig != nullptr && pConfig->IsRestrictedById(tray, ctOptionalTray, nFirst, nullptr);
            n = bRuledOut ? 0 : 1;
        }
        StoreU16(p, 2 * i, n);
    }
}

// PrintHold: the user who stores a held job is not written into it; an empty user id
// reads as the current user.

void CFeatureRecord::PutPrintHold(const BYTE* p)
{
    const RecordFields& f = m_f;
    unsigned int nMode = LoadU16(p, offsetof(PrintHoldBlock, wMode));
    bool bFlag = LoadU16(p, offsetof(PrintHoldBlock, wFlag)) != 0;
    Set16(f.iJobRetention, nMode + (bFlag && TakesFlag(nMode) ? 1 : 0));

    WCHAR szUser[22];
    CopyText(szUser, 22, p + kHoldUserId, 21);
    CopyText(Field(f.cUserId), 20, CDevMode::BlankOwnUserName(szUser), 20);
    CopyText(Field(f.cJobName), 64, p + kHoldJobName, 64);

    WCHAR szTime[21] = {};
    // Only the year can have more than two digits, so the longest text, such as 65535:99:99:99:99,
    // has 17 characters and fits the 20 of the record. The numbers are not padded, and reading
    // relies on the colons alone. Seconds and the day of the week are not kept.
    ZepFormat(szTime, 21, L"%u:%u:%u:%u:%u", LoadU16(p, kHoldTime + offsetof(SYSTEMTIME, wYear)),
              LoadU16(p, kHoldTime + offsetof(SYSTEMTIME, wMonth)) % 100,
              LoadU16(p, kHoldTime + offsetof(SYSTEMTIME, wDay)) % 100,
              LoadU16(p, kHoldTime + offsetof(SYSTEMTIME, wHour)) % 100,
              LoadU16(p, kHoldTime + offsetof(SYSTEMTIME, wMinute)) % 100);
    CopyText(Field(f.cPrintingTime), 20, szTime, 20);
    CopyText(Field(f.cSecurePassword), 20, p + kHoldPassword, 20);
}

void CFeatureRecord::GetPrintHold(BYTE* p)
{
    const RecordFields& f = m_f;
    int nRetention = I16(f.iJobRetention);
    // The reverse of the addition in PutPrintHold: 5 becomes mode 4 with the flag, while 4 and 10
    // stay as they are, without it.
    bool bFlagged = nRetention == 1 || nRetention == 3 || nRetention == 5 || nRetention == 7;
    StoreU16(p, offsetof(PrintHoldBlock, wMode), bFlagged ? nRetention - 1 : nRetention);
    StoreU16(p, offsetof(PrintHoldBlock, wFlag), bFlagged ? 1 : 0);

    if (U16(f.cUserId) != 0) {
        CopyText(p + kHoldUserId, 20, Field(f.cUserId), 20);
    } else {
        WCHAR szUser[21] = {};
        // The count passed to GetUserNameW includes the terminator, so a name of up to 20
        // characters fits. A longer one makes the call fail, and the block then gets an empty user
        // id.
        DWORD cch = 21;
        if (!GetUserNameW(szUser, &cch))
            szUser[0] = L'\0';
        CopyText(p + kHoldUserId, 20, szUser, 20);
    }
    StoreU16(p, kHoldUserId + 40, 0);
    CopyText(p + kHoldJobName, 64, Field(f.cJobName), 64);
    StoreU16(p, kHoldJobName + 128, 0);

    unsigned int anTime[5];
    ParseTimeText(Field(f.cPrintingTime), 20, anTime);
    // Zeroed so that the members the stored text does not carry, such as the seconds, read 0.
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(anTime[0]);
    time.wMonth = static_cast<WORD>(anTime[1]);
    time.wDay = static_cast<WORD>(anTime[2]);
    time.wHour = static_cast<WORD>(anTime[3]);
    time.wMinute = static_cast<WORD>(anTime[4]);
    std::memcpy(p + kHoldTime, &time, sizeof time);

    CopyText(p + kHoldPassword, 20, Field(f.cSecurePassword), 20);
    StoreU16(p, kHoldPassword + 40, 0);
    // PutPrintHold ignores this word of the block. It only tells the caller what ctOptionalHDD
    // holds, and stays 0 when that query writes nothing.
    WORD wHardDisk = 0;
    m_pObject->GetFeatureData(ctOptionalHDD, &wHardDisk, kWordBlock);
    StoreU16(p, kHoldHardDisk, wHardDisk);
}

// CMS01 to CMS40: levels packed into the five Lumatik words, which may lie at any address.

unsigned int CFeatureRecord::PutColorLevel(CapabilityType id, unsigned int nLevel)
{
    // The local array gives SetColorLevel aligned words, and starting from the stored ones keeps
    // the other levels packed in them. A refused level returns before the copy back, so the record
    // is unchanged.
    WORD awPacked[5];
    std::memcpy(awPacked, Field(m_f.Lumatik), sizeof awPacked);
    if (m_pObject->SetColorLevel(id, awPacked, static_cast<unsigned short>(nLevel)) == 0)
        return 0;
    std::memcpy(Field(m_f.Lumatik), awPacked, sizeof awPacked);
    return kWordBlock;
}

unsigned int CFeatureRecord::GetColorLevel(CapabilityType id, unsigned int* pnLevel)
{
    WORD awPacked[5];
    std::memcpy(awPacked, Field(m_f.Lumatik), sizeof awPacked);
    unsigned short nLevel = 0;
    if (m_pObject->GetColorLevel(id, awPacked, &nLevel) == 0)
        return 0;
    *pnLevel = nLevel;
    return kWordBlock;
}

// Watermark

void CFeatureRecord::PutWatermark(const BYTE* p)
{
    const RecordFields& f = m_f;
    Set16(f.iWaterSize, LoadU16(p, offsetof(WatermarkBlock, wSize)));
    Set16(f.iWaterAngle, LoadU16(p, offsetof(WatermarkBlock, wAngle)));
    Set16(f.WaterFirstPage, LoadU16(p, 4));
    unsigned int nStyle = LoadU8(p, 6);
    // Style 3 stores FW_BOLD and italic 1. GetWatermark takes a weight above FW_NORMAL as bold, so
    // a record with weight 600 also reports the bold bit, and putting that block back changes the
    // weight to FW_BOLD.
    Set32(f.lfWeight, (nStyle & 1) != 0 ? FW_BOLD : FW_NORMAL);
    Set8(f.lfItalic, (nStyle & 2) != 0 ? 1 : 0);
    Set32(f.WaterColor, LoadU32(p, offsetof(WatermarkBlock, dwColor)));
    CopyText(Field(f.cWaterTextEx), 256, p + offsetof(WatermarkBlock, szText), 256);
    CopyText(Field(f.WaterStrFaceName), 32, p + offsetof(WatermarkBlock, szFaceName), 32);
    Set8(f.bWaterCharset, LoadU8(p, offsetof(WatermarkBlock, wCharSet)));
    // Not every record has these two fields, hence the tests. Their values are not the caller's to
    // choose: the first is set to 1, and the second tells whether the watermark text has at least
    // one character. GetWatermark reports neither.
    if (f.WaterTransparent != kNoField)
        Set16(f.WaterTransparent, 1);
    if (f.iWaterCombo != kNoField)
        Set16(f.iWaterCombo, LoadU16(p, offsetof(WatermarkBlock, szText)) != 0 ? 1 : 0);
}

void CFeatureRecord::GetWatermark(BYTE* p) const
{
    const RecordFields& f = m_f;
    StoreU16(p, offsetof(WatermarkBlock, wSize), U16(f.iWaterSize));
    StoreU16(p, offsetof(WatermarkBlock, wAngle), U16(f.iWaterAngle));
    StoreU16(p, 4, U16(f.WaterFirstPage));
    StoreU16(p, 6, (U32(f.lfWeight) > FW_NORMAL ? 1 : 0) | (U8(f.lfItalic) != 0 ? 2 : 0));
    StoreU32(p, offsetof(WatermarkBlock, dwColor), U32(f.WaterColor));
    CopyText(p + offsetof(WatermarkBlock, szText), 256, Field(f.cWaterTextEx), 256);
    StoreU16(p, offsetof(WatermarkBlock, szText) + 512, 0);
    CopyText(p + offsetof(WatermarkBlock, szFaceName), 32, Field(f.WaterStrFaceName), 32);
    StoreU16(p, offsetof(WatermarkBlock, szFaceName) + 64, 0);
    StoreU16(p, offsetof(WatermarkBlock, wCharSet), U8(f.bWaterCharset));
}

// ManualMargin: the margin mode only while the block turns margins on.

void CFeatureRecord::PutManualMargin(const BYTE* p)
{
    unsigned short nBase = m_f.bMarginMode;
    // Switch and mode share one byte, so turning margins off loses the mode, and GetManualMargin
    // then reports off with mode 1. Margins turned on with mode 0 are stored as 0 too and read
    // back as off. The parts below are stored in either case.
    Set8(nBase, LoadU16(p, 0) != 0 ? LoadU16(p, 2) : 0);
    for (const MarginPart& part : kMarginParts) {
        unsigned short nField = static_cast<unsigned short>(nBase + part.nField);
        if (part.nWidth == 1)
            Set8(nField, LoadU8(p, part.nBlock));
        else
            Set16(nField, LoadU16(p, part.nBlock));
    }
}

void CFeatureRecord::GetManualMargin(BYTE* p) const
{
    unsigned short nBase = m_f.bMarginMode;
    unsigned int nMode = U8(nBase);
    StoreU16(p, 0, nMode > 0 ? 1 : 0);
    StoreU16(p, 2, nMode > 0 ? nMode : 1);
    for (const MarginPart& part : kMarginParts) {
        unsigned short nField = static_cast<unsigned short>(nBase + part.nField);
        StoreU16(p, part.nBlock, part.nWidth == 1 ? U8(nField) : U16(nField));
    }
}

// Parts of LayoutOptions and Scaling

void CFeatureRecord::PutBookletFields(const BYTE* p, unsigned int nKind)
{
    const RecordFields& f = m_f;
    Set16(f.iNupBorder, LoadU16(p, offsetof(LayoutOptionsBlock, wNupBorder)));
    // Tenths of a millimetre to hundredths of an inch, rounded.
    unsigned int nOverlap = LoadU16(p, offsetof(LayoutOptionsBlock, wPosterOverlap));
    // Adding 127, half of 254, does the rounding. An overlap of 100, ten millimetres, gives 10127
    // / 254 = 39; GetBookletFields turns 39 into 9956 / 100 = 99, so a round trip can lose a tenth
    // of a millimetre.
    Set16(f.iPosterOverlap, (nOverlap * 100 + 127) / 254);
    Set8(f.bFoldMethod, LoadU8(p, offsetof(LayoutOptionsBlock, wFoldMethod)));
    Set8(f.bSheetsPerSide, LoadU8(p, offsetof(LayoutOptionsBlock, wBookletSheetsPerSet)));
    Set8(f.bNoneReducedBooklet, LoadU8(p, offsetof(LayoutOptionsBlock, wNonReducedBooklet)));
    Set16(f.wBookletGutter, LoadU16(p, offsetof(LayoutOptionsBlock, wBookletGutter)));
    // The count is kept for kind 3 only and cleared for other kinds. Layout and border, in the two
    // bytes behind it, are stored whatever the kind.
    Set8(f.iBookletNup, nKind == 3 ? LoadU16(p, offsetof(LayoutOptionsBlock, wBookletNupCount)) : 0);
    Set8(static_cast<unsigned short>(f.iBookletNup + 1), LoadU8(p, offsetof(LayoutOptionsBlock, wBookletNupLayout)));
    Set8(static_cast<unsigned short>(f.iBookletNup + 2), LoadU8(p, offsetof(LayoutOptionsBlock, wBookletNupBorder)));
}

void CFeatureRecord::GetBookletFields(BYTE* p) const
{
    const RecordFields& f = m_f;
    StoreU16(p, offsetof(LayoutOptionsBlock, wPosterOverlap), (I16(f.iPosterOverlap) * 254 + 50) / 100);
    StoreU16(p, offsetof(LayoutOptionsBlock, wNupBorder), U16(f.iNupBorder));
    // PutBookletFields does not write this field. Its width differs between records, and reading
    // two bytes where the record has one would mix in the byte behind it.
    StoreU16(p, offsetof(LayoutOptionsBlock, wReserved), f.cbIsMMInch == 1 ? U8(f.IsMMInch) : U16(f.IsMMInch));
    StoreU16(p, offsetof(LayoutOptionsBlock, wFoldMethod), U8(f.bFoldMethod));
    StoreU16(p, offsetof(LayoutOptionsBlock, wBookletSheetsPerSet), U8(f.bSheetsPerSide));
    StoreU16(p, offsetof(LayoutOptionsBlock, wNonReducedBooklet), U8(f.bNoneReducedBooklet));
    StoreU16(p, offsetof(LayoutOptionsBlock, wBookletGutter), U16(f.wBookletGutter));
    StoreU16(p, offsetof(LayoutOptionsBlock, wBookletNupCount), U8(f.iBookletNup));
    StoreU16(p, offsetof(LayoutOptionsBlock, wBookletNupBorder), U8(static_cast<unsigned short>(f.iBookletNup + 2)));
    StoreU16(p, offsetof(LayoutOptionsBlock, wBookletNupLayout), U8(static_cast<unsigned short>(f.iBookletNup + 1)));
}

void CFeatureRecord::PutFitPaper(const BYTE* p)
{
    const RecordFields& f = m_f;
    const size_t kPaper = offsetof(ScalingBlock, paper);
    // Type 1 alone turns fitting off; the paper below is stored even then. GetFitPaper returns
    // just the paper, so whoever calls it has to fill in the type.
    Set16(f.iFitPage, LoadU16(p, offsetof(ScalingBlock, wType)) != 1 ? 1 : 0);
    Set16(f.iFitPagePaper, LoadU16(p, kPaper + offsetof(PaperBlock, wPaper)));
    Set16(f.sFitPagePaperWidth, LoadU16(p, kPaper + offsetof(PaperBlock, wWidth)));
    Set16(f.sFitPagePaperLength, LoadU16(p, kPaper + offsetof(PaperBlock, wLength)));
    CopyText(Field(f.FitPagePaperName), 32, p + kPaper + offsetof(PaperBlock, szFormName), 31);
}

void CFeatureRecord::GetFitPaper(BYTE* p) const
{
    const RecordFields& f = m_f;
    const size_t kPaper = offsetof(ScalingBlock, paper);
    // Clearing the whole paper block first leaves zeros wherever the lines below write nothing,
    // including the character behind the 31 of the form name.
    std::memset(p + kPaper, 0, sizeof(PaperBlock));
    StoreU16(p, kPaper + offsetof(PaperBlock, wPaper), U16(f.iFitPagePaper));
    StoreU16(p, kPaper + offsetof(PaperBlock, wWidth), U16(f.sFitPagePaperWidth));
    StoreU16(p, kPaper + offsetof(PaperBlock, wLength), U16(f.sFitPagePaperLength));
    CopyText(p + kPaper + offsetof(PaperBlock, szFormName), 31, Field(f.FitPagePaperName), 31);
}

// AdjustmentLevels and AdjustmentColorMatching

void CFeatureRecord::PutLevels(const BYTE* p)
{
    // The levels lie in six consecutive words from iBrightness, in the block's order. The seventh
    // word of the block is not stored; GetLevels derives it from the public part.
    for (int i = 0; i < kLevels; ++i)
        Set16(static_cast<unsigned short>(m_f.iBrightness + 2 * i), LoadU16(p, 2 * i));
}

unsigned int CFeatureRecord::GetLevels(BYTE* p) const
{
    for (int i = 0; i < kLevels; ++i)
        StoreU16(p, 2 * i, U16(static_cast<unsigned short>(m_f.iBrightness + 2 * i)));
    // dmColor counts only when dmFields claims it and HoldsPublicField confirms that it is there;
    // otherwise the word is 0. DMCOLOR_MONOCHROME, 1, is returned as 0 and DMCOLOR_COLOR, 2, as 1.
    bool bColor = (m_pObject->GetPublicField(ZEP_DM_FIELD(dmFields)) & DM_COLOR) != 0 &&
                  m_pObject->HoldsPublicField(ZEP_DM_FIELD(dmColor));
    StoreU16(p, 2 * kLevels, bColor ? m_pObject->GetPublicField(ZEP_DM_FIELD(dmColor)) - 1 : 0);
    return kAdjustmentLevelsBlock;
}

void CFeatureRecord::PutColorMatching(const BYTE* p)
{
    const RecordFields& f = m_f;
    Set8(f.jColorSettingsRadio, LoadU8(p, offsetof(ColorMatchingBlock, wSetting)));
    Set16(f.iRGBColor, LoadU16(p, offsetof(ColorMatchingBlock, wRGBColor)));
    Set8(f.jRegionalTable, LoadU8(p, offsetof(ColorMatchingBlock, wRegionalTable)));
    if (f.bCMYKbypass != kNoField)
        Set8(f.bCMYKbypass, LoadU8(p, 76));
    Set16(f.iRGBColorSimulator, LoadU16(p, offsetof(ColorMatchingBlock, wRGBColorSimulator)));
    CopyText(Field(f.UcsFileName), 32, p + 10, 31);
    // The base receives the whole block as well as the record, through a writable copy since p is
    // const. GetColorMatching starts from what the base returns.
    ColorMatchingBlock block;
    std::memcpy(&block, p, sizeof block);
    m_pObject->CDevMode::SetFeatureData(ctAdjustmentColorMatching, &block, sizeof block);
}

unsigned int CFeatureRecord::GetColorMatching(BYTE* p)
{
    const RecordFields& f = m_f;
    // The base has to fill the block first, because the record's own fields are then written over
    // its values; in the other order the base could overwrite them. When it returns 0, nothing
    // from the record is added.
    if (m_pObject->CDevMode::GetFeatureData(ctAdjustmentColorMatching, p, sizeof(ColorMatchingBlock)) == 0)
        return 0;
    StoreU16(p, offsetof(ColorMatchingBlock, wSetting), U8(f.jColorSettingsRadio));
    StoreU16(p, offsetof(ColorMatchingBlock, wRGBColor), U16(f.iRGBColor));
    StoreU16(p, offsetof(ColorMatchingBlock, wRegionalTable), U8(f.jRegionalTable));
    CopyText(p + 10, 32, Field(f.UcsFileName), 32);
    StoreU16(p, 74, 0);
    StoreU16(p, 76, f.bCMYKbypass != kNoField ? U8(f.bCMYKbypass) : 0);
    StoreU16(p, offsetof(ColorMatchingBlock, wRGBColorSimulator), U16(f.iRGBColorSimulator));
    // A record with a fixed language level reports 4. Otherwise the layout names the feature to
    // ask, and 0 remains when that query writes nothing.
    WORD wLevel = 4;
    if (f.languageLevelFeature != kFixedLanguageLevel) {
        wLevel = 0;
        m_pObject->GetFeatureData(f.languageLevelFeature, &wLevel, kWordBlock);
    }
    StoreU16(p, 80, wLevel);
    return sizeof(ColorMatchingBlock);
}
