#pragma once
// CDevModeUni: the DEVMODE object of the package's own driver (driver type 0): the public
// part followed by UNIDEVMODE, 8003 bytes from scratch. Nothing is kept beside the buffer
// but the base's advanced tray options table.
#include "devmode/DevMode.h"
#include "devmode/layouts/UniDevMode.h"

#include <climits>

class CFeatureRecord;
struct FeatureRow;

class CDevModeUni : public CDevMode
{
public:
    // pConfigurator must not be null. pdm is taken when it passes Check; otherwise, with
    // bFromRegistry, the printer's stored record; otherwise a scratch record. Unlike the
    // plug-in objects, bFromRegistry is used as given, whatever the configurator's flags.
    CDevModeUni(IConfigurator* pConfigurator, const DEVMODEW* pdm, unsigned int bFromRegistry);

    // 1 when the cbAvail bytes at pdm hold a record that the object can take in: large
    // enough and with the private signature; else 0 after one trace line (none without
    // bTrace).
    static int Check(const DEVMODEW* pdm, unsigned int cbAvail = UINT_MAX, bool bTrace = true);

    IDevMode* Clone(IDevMode* pSrc) override;
    // A read-only object refuses every write.
    unsigned int SetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int GetFeatureData(CapabilityType id, void* pData, unsigned int cb) override;
    unsigned int ValidateEx(BOOL bResolveStored) override;
    // The record has no field for the application: 0, nothing written.
    unsigned int UpdateAppName() override;
    void SetCRC(unsigned int nCrc) override;
    unsigned int GetCRC() override;
    unsigned char GetLockedFeatures() override;
    unsigned int GetDefaultSize() override;
    unsigned int GetRequiredSize(const DEVMODEW* pdm) override;
    // Room for the whole UNIDEVMODE behind pdm's public part, whatever its dmSize.
    unsigned int GetAdoptSize(const DEVMODEW* pdm) override;

    // The own driver's printer data record ("PrinterData", 176 bytes) and the base's
    // values; the document data are the base's.
    unsigned int ApplyPrinterData() override;
    unsigned int StorePrinterData(unsigned char bFull) override;
    // The public lines, then those of UNIDEVMODE's named fields.
    unsigned int DumpDifferences(const DEVMODEW* pOther, WCHAR* pszOut, unsigned int cchOut) override;

    // The held record, or null when the object holds none.
    UNIDEVMODE* Record();

protected:
    // Objects end only through Release.
    ~CDevModeUni() override = default;

private:
    unsigned int PutFeature(const FeatureRow& row, BYTE* pBlock);
    unsigned int GetFeature(const FeatureRow& row, BYTE* pBlock);
    void UpdateColorOptions(CFeatureRecord& rec);
    void PutCoverPage(CFeatureRecord& rec, const BYTE* pBlock);
    void GetCoverPage(CFeatureRecord& rec, BYTE* pBlock);

    bool BuildScratch();
    void LogCreated(const wchar_t* pszPath);
};
