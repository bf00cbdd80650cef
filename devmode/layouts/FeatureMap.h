#pragma once
// The feature maps of the three layouts: for each feature a class keeps, the size of its
// block and where its value lives; and the rules that the three classes share, run on the
// class's feature record (the OEM block of the plug-ins, UNIDEVMODE of the own driver)
// through the offsets of the fields each class keeps.
#include "devmode/DevMode.h"

#include <cstddef>


// The offset of a field the class does not have.
constexpr unsigned short kNoField = 0xFFFF;

// How a feature is kept.
enum class FeatureStore : unsigned char
{
    Field,    // one value in a field of nWidth bytes (1, 2 or 4)
    Minus3,   // one value in a 32-bit field that holds the value minus 3
    BitOn,    // a flag bit of a 32-bit field, set while the value is non-zero
    BitOff,   // a flag bit of a 32-bit field, set while the value is 0
    Four,     // a 16-bit field that holds 4 while the value is non-zero, else 0
    Rule,     // a block with a rule of its own
};

// The record a field lies in: the feature record, or the plug-ins' core record.
enum class FeatureRegion : unsigned char
{
    Record,
    Core,
};

struct FeatureRow
{
    unsigned short nId;
    unsigned short cbBlock;
    FeatureStore store;
    FeatureRegion region;
    unsigned char nWidth;
    unsigned short nOffset;
    unsigned int nBit;
};

constexpr FeatureRow ValueRow(CapabilityType id, size_t nOffset, size_t nWidth)
{
    return { static_cast<unsigned short>(id), 2, FeatureStore::Field, FeatureRegion::Record,
             static_cast<unsigned char>(nWidth), static_cast<unsigned short>(nOffset), 0 };
}

constexpr FeatureRow CoreRow(CapabilityType id, FeatureStore store, size_t nOffset, unsigned int nBit = 0)
{
    return { static_cast<unsigned short>(id), 2, store, FeatureRegion::Core, 4, static_cast<unsigned short>(nOffset),
             nBit };
}

constexpr FeatureRow StoreRow(CapabilityType id, FeatureStore store, size_t nOffset, size_t nWidth)
{
    return { static_cast<unsigned short>(id), 2, store, FeatureRegion::Record, static_cast<unsigned char>(nWidth),
             static_cast<unsigned short>(nOffset), 0 };
}

constexpr FeatureRow RuleRow(CapabilityType id, size_t cbBlock)
{
    return { static_cast<unsigned short>(id), static_cast<unsigned short>(cbBlock), FeatureStore::Rule,
             FeatureRegion::Record, 0, 0, 0 };
}

// The row of id in the table, null when the class does not keep the feature.
const FeatureRow* FindFeatureRow(const FeatureRow* pRows, size_t nRows, CapabilityType id);

// Where the shared rules find their fields in the feature record. Fields that follow one
// another in the same order in every record are named by their first one.
struct RecordFields
{
    unsigned short iBrightness;           // and iContrast, iSaturation, iRed, iGreen, iBlue
    unsigned short jColorSettingsRadio;
    unsigned short iRGBColor;
    unsigned short jRegionalTable;
    unsigned short bCMYKbypass;
    unsigned short iRGBColorSimulator;
    unsigned short UcsFileName;
    unsigned short sFirstPaperSource;     // the own driver's wCoverSource
    unsigned short sFirstPaperType;
    unsigned short sLastPaperSource;
    unsigned short sLastPaperType;
    unsigned short JobAccountUserID;
    unsigned short JobAccountPassword;
    unsigned short sLDAPPermission;
    unsigned short bEncryption;
    unsigned short iBooklet;
    unsigned short iPoster;
    unsigned short iNupBorder;
    unsigned short iPosterOverlap;
    unsigned short bFoldMethod;
    unsigned short bSheetsPerSide;
    unsigned short bNoneReducedBooklet;
    unsigned short wBookletGutter;
    unsigned short iBookletNup;           // and iBookletNupLayout, iBookletNupBorder
    unsigned short IsMMInch;
    unsigned char cbIsMMInch;             // 1 in the plug-ins, 2 in the own driver
    unsigned short iFitPage;
    unsigned short iFitPagePaper;
    unsigned short sFitPagePaperWidth;
    unsigned short sFitPagePaperLength;
    unsigned short FitPagePaperName;
    unsigned short bAutoPaperSettings;
    unsigned short bOptTray;              // and bOptTray2 ... bOptTray6
    unsigned short OutputFileName;
    unsigned short iOutPut;
    unsigned short ovrLoadCreate;
    unsigned short bQueryOvly;
    unsigned short ovrFileName;
    unsigned short sDefaultSource;
    unsigned short bShortEdgeFeed;
    unsigned short iJobRetention;
    unsigned short cUserId;
    unsigned short cJobName;
    unsigned short cPrintingTime;
    unsigned short cSecurePassword;
    unsigned short wUserBoxIndex;
    unsigned short bGlossyPrinting;
    unsigned short Lumatik;
    unsigned short iStaple;
    unsigned short bStaplePosition;
    unsigned short iOhp;
    unsigned short iOhpSpTray;
    unsigned short iWaterSize;
    unsigned short iWaterAngle;
    unsigned short WaterFirstPage;
    unsigned short WaterColor;
    unsigned short lfWeight;
    unsigned short lfItalic;
    unsigned short cWaterTextEx;
    unsigned short WaterStrFaceName;
    unsigned short bWaterCharset;
    unsigned short WaterTransparent;
    unsigned short iWaterCombo;
    unsigned short bPageColorMono;
    unsigned short strPageColorMono;
    unsigned short sHole;
    unsigned short bHolePosition;
    unsigned short bMarginMode;           // and the margin fields after it
    unsigned short bCopySetNumberPosition;
    unsigned short SpecialPages;
    unsigned short SpecialPagesEx;
    unsigned short bEcoType;
    unsigned short bEcoDeviceStatus;
    unsigned short cEcoPassword;
    // The language level that AdjustmentColorMatching reports: the value of this feature,
    // or kFixedLanguageLevel.
    CapabilityType languageLevelFeature;
};

// The language level of a layout that has no feature for it.
constexpr CapabilityType kFixedLanguageLevel = ctNone;

// A RecordFields with no field at all, for a layout to fill.
RecordFields NoRecordFields();

// The rules shared by the layouts, on one object's feature record. Put writes a block
// into the record, Get reads it; both return the block's size, or 0 when the feature is
// absent. kNotShared: the feature has no shared rule.
class CFeatureRecord
{
public:
    static constexpr unsigned int kNotShared = 0xFFFFFFFF;

    CFeatureRecord(CDevMode* pObject, BYTE* pRecord, BYTE* pCore, const RecordFields& fields)
        : m_pObject(pObject), m_pRecord(pRecord), m_pCore(pCore), m_f(fields)
    {
    }

    void PutValue(const FeatureRow& row, unsigned int nValue);
    unsigned int GetValue(const FeatureRow& row) const;

    unsigned int Put(const FeatureRow& row, const BYTE* pBlock);
    unsigned int Get(const FeatureRow& row, BYTE* pBlock);

    // The parts of LayoutOptions and Scaling that every layout keeps alike.
    void PutBookletFields(const BYTE* pBlock, unsigned int nKind);
    void GetBookletFields(BYTE* pBlock) const;
    void PutFitPaper(const BYTE* pBlock);
    void GetFitPaper(BYTE* pBlock) const;
    // AdjustmentLevels and AdjustmentColorMatching, without the own driver's additions.
    void PutLevels(const BYTE* pBlock);
    unsigned int GetLevels(BYTE* pBlock) const;
    void PutColorMatching(const BYTE* pBlock);
    unsigned int GetColorMatching(BYTE* pBlock);

    unsigned int U8(unsigned short nOffset) const;
    unsigned int U16(unsigned short nOffset) const;
    int I16(unsigned short nOffset) const;
    unsigned int U32(unsigned short nOffset) const;
    void Set8(unsigned short nOffset, unsigned int n);
    void Set16(unsigned short nOffset, unsigned int n);
    void Set32(unsigned short nOffset, unsigned int n);
    BYTE* Field(unsigned short nOffset) const { return m_pRecord + nOffset; }

    CDevMode* m_pObject;
    BYTE* m_pRecord;
    BYTE* m_pCore;   // the plug-ins' core record; null for the own driver
    const RecordFields& m_f;

private:
    void PutOptionalTrays(const BYTE* pBlock);
    void GetOptionalTrays(BYTE* pBlock) const;
    void PutPrintHold(const BYTE* pBlock);
    void GetPrintHold(BYTE* pBlock);
    unsigned int PutColorLevel(CapabilityType id, unsigned int nLevel);
    unsigned int GetColorLevel(CapabilityType id, unsigned int* pnLevel);
    void PutWatermark(const BYTE* pBlock);
    void GetWatermark(BYTE* pBlock) const;
    void PutManualMargin(const BYTE* pBlock);
    void GetManualMargin(BYTE* pBlock) const;
};
