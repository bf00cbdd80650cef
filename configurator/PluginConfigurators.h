#pragma once
// The configurators of the two plug-in drivers: the PostScript plug-in (driver type 1,
// described by a PPD file) and the PCL plug-in on Unidrv (driver type 2, described by a
// GPD file). Both set and test the print processor OEM name + "pp".
//
// Their capabilities come from two sources: the model description, as for every
// configurator, and the driver's description file next to the package (base path +
// ".ppd" or ".gpd"). The file is read once per driver: its capabilities, installable
// features and option records are kept in three binary values of the user's key
// SOFTWARE\Wendprint\<OEM name> ("PPD..." or "GPD..." + "Capabilities",
// "InstallableOptions", "InstallableOptionsMap") and read from there until one of them
// is missing or damaged. Each model capability is merged with the description file's of
// its id as the configurator's capabilities are loaded; the description file's that no
// model capability claims follow the model's.
#include "configurator/Configurator.h"
#include "configurator/DescriptionCaches.h"
#include "foundation/SimpleMap.h"

#include <windows.h>

class CGpdCapabilityReader;
class CPpdMapper;

class CPluginConfigurator : public CConfigurator
{
public:
    explicit CPluginConfigurator(const wchar_t* pszBasePath);
    ~CPluginConfigurator() override;

    bool IsPluginDriver() override;
    bool IsPrintProcessorSet() override;
    // The position of the option of installable feature id whose item has "VALUE"
    // nValue, found by the item's "PPDKEYWORD"; -1 when there is none.
    int GetOptionIndex(CapabilityType id, unsigned short nValue) override;
    // The "VALUE" of the item of feature id whose "PPDKEYWORD" is the keyword of the
    // option at nIndex, cut to 16 bits; false when there is none.
    bool GetValueOfOption(CapabilityType id, int nIndex, unsigned short* pValue) override;
    // The number of installable features; the first min(nMax, count) ids copied to pIds.
    unsigned int GetInstallableOptions(CapabilityType* pIds, unsigned int nMax) override;
    // The size of the keyword block of the chosen options (one position per installable
    // feature, in their order): per usable choice the feature keyword, NUL, the option
    // keyword, NUL, LF, as 8-bit text of the ANSI code page, the block closed by two
    // NULs; 0 and nothing written when no choice gives a record. Written to pBuffer when
    // it is not null.
    unsigned int GetInstallableOptionKeywords(const unsigned short* pPositions, unsigned int nCount,
                                              char* pBuffer) override;

    // The description file's results from the user's values, else from the file; then
    // the capability array (from the per-user cache only when the three values held the
    // description file's results).
    bool ReadCapabilities() override;
    // The model's capabilities, each merged with the description file's of its id, then
    // the description file's that none claimed, from the last to the first.
    void LoadCapabilities() override;
    // While the model's capabilities are loaded: merges and appends. Otherwise (the
    // per-user cache, which holds merged capabilities, and the configuration's defaults):
    // appends, and the description file's capability of the same id is deleted.
    bool AddCapability(CCapability* pCapability) override;

    // The capability kept in place of pModel: for "DefaultDEVMODE" pModel with the items
    // of the description file's that it lacks; for "PaperSize" the description file's
    // with only the papers pModel lists; for any other the description file's when
    // pModel is locked "TRUE" (it gets pModel's "LOCK"), else pModel. The description
    // file's capability of the id is taken out of aDescCaps in every case (deleted unless
    // it is the answer). bMerged is set when the answer is a description file's.
    static CCapability* MergeModelCapability(CCapability* pModel, CPtrArray<CCapability>* pDescCaps, bool& bMerged);

    // What a plug-in class's description file is.
    struct DescriptionTraits
    {
        const wchar_t* pszClass;          // in the trace lines
        const wchar_t* pszExtension;      // after the base path
        const wchar_t* pszCapabilities;   // the three value names
        const wchar_t* pszInstallable;
        const wchar_t* pszInstallableMap;
        int nReadAnswer;                  // the reader's answer for a file read whole
    };
    virtual const DescriptionTraits& Traits() const = 0;
    // Runs the class's reader once on the file into the three members; its answer, -1
    // when it ran out of memory.
    virtual int RunDescriptionReader(const CString& strPath) = 0;
    // The feature keyword and the option keyword of an option record of the class's
    // form; false for a record that names none.
    virtual bool OptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption) const = 0;

    // The three values of the user's key hKey: a reader answers the bytes of the value
    // taken, 0 when it is missing, damaged (traced) or cannot be taken; a writer writes
    // nothing when the member does not fit the layout.
    DWORD LoadDescCapabilities(HKEY hKey);
    DWORD LoadInstallableOptions(HKEY hKey);
    DWORD LoadInstallableOptionsMap(HKEY hKey);
    void StoreDescCapabilities(HKEY hKey);
    void StoreInstallableOptions(HKEY hKey);
    void StoreInstallableOptionsMap(HKEY hKey);

    // Empties the three members; the capabilities are deleted.
    void ClearDescriptionResults();
    // The option records of installable feature id; null when it has none.
    const CSimpleArrayEx<CString>* OptionRecords(CapabilityType id) const;

    // Capabilities made from the description file and not yet claimed. Not owning: an
    // element taken out is deleted only where that is meant (the destructor owns them).
    CPtrArray<CCapability> m_aDescCapabilities;
    CSimpleArrayEx<CapabilityType> m_aInstallableOptions;   // in the reader's order
    // Per installable feature, at the position of its id: the reader's key and the
    // feature's option records in file order.
    CInstallableOptionsMap m_mapInstallableOptions;
    bool m_bMergeModel;   // LoadCapabilities is handing out the model's capabilities

private:
    void TraceDescription(const wchar_t* pszFormat, ...);
    // Reads the value and has pfnParse take it into the members.
    DWORD LoadValue(HKEY hKey, const wchar_t* pszName,
                    CacheParse (*pfnParse)(CPluginConfigurator&, const BYTE*, size_t));
};

class CUIPluginConfigurator : public CPluginConfigurator
{
public:
    explicit CUIPluginConfigurator(const wchar_t* pszBasePath);
    ~CUIPluginConfigurator() override;

    unsigned int GetDriverType() override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;

    const DescriptionTraits& Traits() const override;
    int RunDescriptionReader(const CString& strPath) override;
    bool OptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption) const override;

    // A PPD option line: "*", keyword, blank or tab, option keyword, "/", translation,
    // ":" and value. The feature keyword runs from the second character to the first
    // blank or tab before the "/", the option keyword is the rest before the "/" without
    // its blanks, tabs, CRs and LFs. False for an empty line, one without "/", and one
    // whose part before the "/" has no blank or tab.
    static bool PpdOptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption);

    CPpdMapper* m_pDescriptionReader;   // while ReadCapabilities runs it
};

class CUnidrvPluginConfigurator : public CPluginConfigurator
{
public:
    explicit CUnidrvPluginConfigurator(const wchar_t* pszBasePath);
    ~CUnidrvPluginConfigurator() override;

    unsigned int GetDriverType() override;
    void SetPrinterProcessor(const wchar_t* pszPrinterName) override;

    const DescriptionTraits& Traits() const override;
    int RunDescriptionReader(const CString& strPath) override;
    bool OptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption) const override;

    // A GPD option record: feature keyword, NUL, display name, NUL, option keyword. The
    // feature keyword is the text before the first NUL, the option keyword all after the
    // second; false for a record with fewer than two NULs.
    static bool GpdOptionKeywords(const CString& strRecord, CString& strFeature, CString& strOption);

    CGpdCapabilityReader* m_pDescriptionReader;   // while ReadCapabilities runs it
};
