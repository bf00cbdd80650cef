#pragma once
// What the DEVMODE objects of the two plug-in drivers share: a buffer of the public
// part, the system driver's core record and the maker's OEM block, created from the
// caller's record, the printer's stored default or scratch; the substitution table
// (feature 105) kept beside it; the checksum, lock byte and application name in the OEM
// block. CDevModePs and CDevModePcl differ only in their record geometry.
#include "devmode/DevMode.h"
#include "devmode/layouts/PluginRecords.h"

#include <climits>

class CPrinterDataStore;
// What the printer and document data of the two plug-ins differ in.
struct PluginDataSpec;

// The geometry of one plug-in's records, its feature map and what its printer and
// document data differ in.
struct PluginLayout
{
    const wchar_t* pszClass;          // class name of the trace lines
    unsigned int offCoreJTExpSize;    // core record fields
    unsigned int offCoreFullSize;
    unsigned int offOEMExtra;
    unsigned int cbCore;              // core record of a scratch DEVMODE
    unsigned int cbOem;               // OEM block of a scratch DEVMODE
    unsigned int cbMinTotal;          // smallest record taken in
    unsigned int cbMinOem;            // smallest OEM block taken in
    unsigned int offAppName;          // cAppName in the OEM block
    bool bLogsShortCore;              // the core-size test writes a line
    bool bTakesOemSize;               // adoption sets wOEMExtra and dwSize from dmDriverExtra
    bool bNeedsJobTicketRoom;         // the required size adds wCoreJTExpSize
    const struct PluginFeatureMap* pFeatures;   // where each feature lives
    const PluginDataSpec* pData;      // what its printer and document data differ in
    const struct HeaderLayout* pHeader;   // what its extended validation repairs of the header
};

extern const PluginDataSpec kPsDataSpec;
extern const PluginDataSpec kPclDataSpec;

class CFeatureRecord;
struct FeatureRow;

class CPluginDevMode : public CDevMode
{
public:
    unsigned int SetDevMode(const DEVMODEW* pdm) override;
    unsigned int CopyFrom(IDevMode* pSrc) override;
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int ValidateEx(BOOL bResolveStored) override;
    unsigned int UpdateAppName() override;
    void SetCRC(unsigned int nCrc) override;
    unsigned int GetCRC() override;
    unsigned char GetLockedFeatures() override;
    unsigned int GetDefaultSize() override;
    unsigned int GetRequiredSize(const DEVMODEW* pdm) override;
    unsigned int GetAdoptSize(const DEVMODEW* pdm) override;
    // The substitution table, and the base's tray table.
    unsigned int PutOutsideBlock(CapabilityType id, const void* pData, unsigned int cb) override;
    // Printer and document data of the two plug-ins: the system driver's printer data
    // record, the job accounting and substitution values, the tray-to-form values and
    // the document's options handed to the driver. What differs is in the layout's
    // PluginDataSpec.
    unsigned int ApplyPrinterData() override;
    unsigned int StorePrinterData(unsigned char bFull) override;
    unsigned int StoreDocumentData(IDriverOptions* pOptions) override;

    // 1 when the cbAvail bytes at pdm hold a record of the layout that the object can
    // take in: large enough, with the OEM signature; else 0 after one trace line (none
    // for a short PCL core record, none at all without bTrace).
    static int CheckRecord(const PluginLayout& layout, const DEVMODEW* pdm, unsigned int cbAvail = UINT_MAX,
                           bool bTrace = true);
    // The buffer size that holds pdm adopted, with its OEM block whole; 0 when it cannot
    // be held.
    static unsigned int AdoptSize(const PluginLayout& layout, const DEVMODEW* pdm);
    static unsigned int RequiredSize(const PluginLayout& layout, const DEVMODEW* pdm);

    OEMDEV* m_pOemDev;             // core record + wCoreFullSize, inside the buffer
    BYTE* m_pSubstTable;           // SubstitutionTable (105); owned
    unsigned short m_cbSubstTable;

protected:
    CPluginDevMode(IConfigurator* pConfigurator, const PluginLayout& layout);
    ~CPluginDevMode() override;

    // The three creation paths, run by the constructor of the final class so that the
    // defaults go through its own feature data.
    void Create(const DEVMODEW* pdm, unsigned int bFromRegistry);
    // The clone's outside blocks, from pSrc: 105, then 131.
    IDevMode* FinishClone(CPluginDevMode* pClone, IDevMode* pSrc);

    void StoreDriverRecord(CPrinterDataStore& store);
    void StoreJobAccounting(CPrinterDataStore& store, unsigned char bFull);

private:
    unsigned int PutFeature(const FeatureRow& row, BYTE* pBlock);
    unsigned int GetFeature(const FeatureRow& row, BYTE* pBlock);
    void PutDuplex(CFeatureRecord& rec, CapabilityType id, const BYTE* pBlock);
    unsigned int GetDuplex(CFeatureRecord& rec, CapabilityType id, BYTE* pBlock);
    void PutLayout(CFeatureRecord& rec, const BYTE* pBlock);
    void GetLayout(CFeatureRecord& rec, BYTE* pBlock);
    void PutPaperSize(CFeatureRecord& rec, const BYTE* pBlock);
    unsigned int SetSubstitutionTable(const void* pData, unsigned int cb);
    unsigned int GetSubstitutionTable(void* pData, unsigned int cb);

    bool BuildScratch();
    void PointAtOemBlock();
    void FreeSubstTable();
    void LogAdopted(const wchar_t* pszPath);

    const PluginLayout& m_layout;
};
