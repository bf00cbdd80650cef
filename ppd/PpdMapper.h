#pragma once
// CPpdMapper: turns one PPD file into capabilities for the PostScript plug-in
// configurator. One mapper reads one file once: the reader makes the file's logical lines
// and records its installable options, the builders below turn lines into capabilities,
// items, parameters and defaults.
//
// The option-value, font-name and main keyword tables are the program's constant sorted
// tables (ppd/PpdOptionValues.h, ppd/PsFontNames.h, ppd/PpdKeywords.h); the mapper only
// looks them up. Every find-before-add goes through indexes the mapper keeps for its run,
// so a file is converted in time linear in its size; every result fits the packed form
// of the capability model (at most kMaxPackedListCount entries per list, texts of at most
// kMaxPackedStringLength code units).
#include "configurator/Configurator.h"   // CStringHash
#include "foundation/Lists.h"
#include "foundation/SimpleMap.h"
#include "foundation/WideString.h"
#include "model/CapabilityIds.h"
#include "ppd/PpdOptionValues.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class IConfigurator;
class CFormsEnumerator;
class CCapability;
class CCapabilityItem;
class CParameterSupport;
class CConstraint;
class CConstraintSupport;

class CPpdMapper
{
public:
    // The file is not opened here. pOwner, not owned, names the items; null names every
    // item by its id.
    CPpdMapper(IConfigurator* pOwner, const CString& strPath);
    // The capabilities made belong to the caller's array, never to the mapper.
    ~CPpdMapper();

    CPpdMapper(const CPpdMapper&) = delete;
    CPpdMapper& operator=(const CPpdMapper&) = delete;

    // The answers of ConvertPpd.
    enum
    {
        kConverted = 0,
        kNoLines = 1,        // the reader gave no line: the outputs are untouched
        kNoForms = 2,        // converted, but without spooler forms no paper has a number
        kOutOfMemory = 3,    // caps keeps what was appended; installable and its map are untouched
    };
    // Reads the mapper's file and converts it: caps gets every capability made (appended,
    // never cleared), installable the capability id of each installable block in file
    // order, installableOptions per block its index and its option lines. Never throws.
    int ConvertPpd(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                   CInstallableOptionsMap& installableOptions);
    // The same with forms read already, instead of the local print server's.
    int ConvertPpd(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                   CInstallableOptionsMap& installableOptions, CFormsEnumerator& forms);
    // A logical line's keyword text (without its first character) and value; false for a
    // line the conversion skips (no colon, empty keyword text).
    static bool SplitLine(std::string_view line, std::string& key, std::string& value);

    // Table lookups. Keys are exact: no case folding, no trimming.
    int FindOptionValue(const CString& key) const;                 // -1 when absent
    CString FindFontName(const CString& psFontName) const;         // empty when absent
    CString FindKeywordCapabilityName(const CString& keyword) const;   // keyword without '*'
    static CString AppendColon(const CString& text);

    // Reader. Fills m_lines, m_installableIds and m_installableLines; a file that cannot
    // be read leaves them empty, with a trace line saying why.
    void ReadPpdFile(const CString& strPath);
    // The same for the file's bytes, read already; strPath names them in the trace.
    void ReadPpdText(std::string_view bytes, const CString& strPath);
    // Exactly one double quote: the line opens a value that goes on below.
    static bool OpensQuotedValue(std::string_view line);

    // Capabilities of the run, by name. caps is the caller's array and does not own its
    // elements for the mapper: the caller deletes them. Null when the capability cannot be
    // made or the array cannot grow (nothing is then kept).
    CCapability* GetOrCreateCapability(const CString& strName, CPtrArray<CCapability>& caps);
    CCapability* FindCapability(const CString& strName) const;
    int InitCapability(CCapability* pCap);
    // Adds name=value unless target (a capability or an item) has that name; true when added.
    bool AddParamIfMissing(CParameterSupport* pTarget, const wchar_t* pszName, const CString& strValue);

    CString KeywordToCapabilityName(const CString& keyword) const;
    CString KeywordToCapabilityName(std::string_view keyword) const;
    // The text after the first '/' up to the next ':' or the end; empty without '/'.
    static std::string GetTranslation(std::string_view text);
    CString GetTranslationW(std::string_view text);
    // The text between the first '*' and the next '/' (or the end).
    static CString GetMainKeyword(std::string line);
    // Drops the first and the last character; fewer than two leave nothing.
    static void StripQuotes(std::string& text);
    static bool IsPaperKeyword(const CString& keyword);
    static bool IsCoverSourceKeyword(const CString& keyword);
    static bool IsBooleanKeyword(std::string_view keyword);
    static bool IsMetricPaper(std::string_view paper);

    // Defaults. key is the keyword text holding "Default".
    void MapDefaultKeyword(std::string key, std::string value, CPtrArray<CCapability>& caps);
    void ApplyDefaultResolution(CPtrArray<CCapability>& caps);

    // Items. The option entry is the option keyword, optionally '/' and its translation;
    // MapOption leaves the keyword alone in it.
    CCapabilityItem* MapOption(CCapability* pCap, std::string_view mainKeyword, std::string& entry);
    CCapabilityItem* AddNewItem(CCapability* pCap, const CString& strId, const CString& strValue);
    CCapabilityItem* AddFixedItem(CCapability* pCap, const wchar_t* pszId, const wchar_t* pszValue, int nValue);
    void AddDefaultDevmodeItem(CPtrArray<CCapability>& caps, const CString& strName, const CString& strValue);
    CString GetItemDisplayName(const CString& strCapId, const CString& strItemId) const;
    void AddProtocolItems(CPtrArray<CCapability>& caps);
    void ApplyVmOptions(CPtrArray<CCapability>& caps);
    // The item id of an option entry: its translation, or its keyword when it has none.
    CString ItemIdOf(std::string_view entry);
    static void StripTranslation(std::string& entry);
    static CString FormatInt(int n);
    // The first ' ' at or after nStart, else the first tab; npos when neither.
    static size_t FindBlank(std::string_view text, size_t nStart);
    // trunc(number * (metric ? 254 : 300) / 72) as decimal text.
    static CString PointsToDeviceUnits(std::string_view number, bool bMetric);
    static void RemoveChar(std::string& text, char ch);

    // Numbers of the file's 8-bit text, read from a zero-ended copy and clamped to 32
    // bits; NaN and infinity read as 0.
    static int ParseInt(std::string_view text);
    static double ParseDouble(std::string_view text);

    // Papers. option is the keyword text after the main keyword.
    void MapImageableArea(std::string option, std::string value);
    void MapPaperDimension(std::string option, std::string_view value, CPtrArray<CCapability>& caps);
    void MapLeadingEdge(std::string_view option, CPtrArray<CCapability>& caps);
    void MapVrdPageSize(std::string_view option, std::string value, CPtrArray<CCapability>& caps);
    void MapParamCustomPageSize(std::string_view option, std::string_view value, CPtrArray<CCapability>& caps);
    void MapHWMargins(CPtrArray<CCapability>& caps);

    // Options the conversion numbers itself, and the trays.
    void MapInputSlot(std::string_view option, CPtrArray<CCapability>& caps);
    void MapMediaType(std::string_view option, CPtrArray<CCapability>& caps);
    void MapOutputBin(std::string_view option, CPtrArray<CCapability>& caps);
    void MapResolution(std::string_view option, CPtrArray<CCapability>& caps);
    void MapInstalledMemory(std::string_view option, CPtrArray<CCapability>& caps);
    void MapCoverKeyword(std::string_view mainKeyword, CPtrArray<CCapability>& caps);
    void MapOptionalTray(std::string_view mainKeyword, std::string_view option, CPtrArray<CCapability>& caps);

    // Constraint lines.
    void ImportConstraint(std::string_view value, CPtrArray<CCapability>& caps);
    static bool SplitKeywordOption(std::string_view text, CString& keyword, CString& option);
    void AddItemConstraint(const CString& k1, int v1, const CString& k2, const CString& o2);
    void AddCapabilityConstraint(const CString& k1, const CString& o1, const CString& k2, const CString& o2);
    CConstraint* FindConstraint(CConstraintSupport* pHolder, const CString& strName, const CString& strValue);
    // Appends (name, value, 0) with "VALUE" = value unless FindConstraint finds one.
    CConstraint* AddConstraintIfMissing(CConstraintSupport* pHolder, const CString& strName,
                                        const CString& strValue);
    static CString MakeOptionKey(const CString& keyword, const CString& option);

    // OpenUI blocks and the derived colour and cover features.
    void MapOpenUI(std::string option, CPtrArray<CCapability>& caps);
    void MapUIOption(CPtrArray<CCapability>& caps, std::string_view mainKeyword, std::string& entry);
    void MapCoverAndColorOptions(CPtrArray<CCapability>& caps, std::string keyword);

    // Indexed finds of the run: the first item of the id, the first item whose value reads
    // as nValue (an item without "VALUE" reads as 0).
    CCapabilityItem* FindItem(CCapability* pCap, const CString& strId);
    CCapabilityItem* FindItemByValue(CCapability* pCap, int nValue);
    // Appends and takes pItem; false (deleted) when the capability holds the most items
    // the packed form can count or the array cannot grow.
    bool AppendItem(CCapability* pCap, CCapabilityItem* pItem);
    bool CanAppendItem(const CCapability* pCap);
    // The first item of the id, else a new one appended; null when none can be had.
    CCapabilityItem* FindOrAppendItem(CCapability* pCap, const CString& strId, const CString& strName);
    CCapabilityItem* NewItem(const CString& strId, const CString& strName);   // null: out of memory
    // A new item of the id, named through the owner, when the capability can take one more.
    CCapabilityItem* NewNamedItem(CCapability* pCap, const CString& strId);

    // 8-bit text as stored in the results: through the ANSI code page, cut at
    // kMaxPackedStringLength code units.
    CString StoredText(std::string_view text);
    static CString WideText(std::string_view text);   // uncut, for lookup keys

    // Members, in order.
    CString m_strPath;
    IConfigurator* m_pOwner;
    std::vector<std::string> m_lines;
    std::map<CString, CCapability*> m_mapCapabilities;   // not owning
    CAssignedOptionValues m_mapAssignedValues;
    int m_nNextFontValue;
    std::map<CString, int> m_mapPaperFormIds;
    int m_nNextOutputBinValue;   // set to 1 when a conversion starts
    int m_nNextMediaTypeValue;
    std::string m_defaultMediaType;
    int m_nNextInputSlotValue;
    std::string m_defaultInputSlot;
    std::string m_defaultPaperDimension;
    std::map<std::string, std::string> m_mapImageableAreas;
    std::string m_defaultTrayValue;
    std::string m_defaultTrayKeyword;
    std::map<std::string, std::string> m_vmOptions;
    std::string m_defaultResolution;
    int m_nInstallableBlock;
    BOOL m_bInInstallableGroup;
    BOOL m_bInInstallableUI;
    int m_nInstallableId;
    std::vector<int> m_installableIds;
    std::map<int, std::vector<std::string>> m_installableLines;

    // Run state beyond the members above.
    bool m_bLimitTraced;    // a list or text was kept to the packed form's limits
    bool m_bOutOfMemory;    // something could not be made for want of memory
    CFormsEnumerator* m_pForms;   // the forms of the conversion that runs

protected:
    // The packed form's limits were met: traced once per file.
    void NoteLimit();

private:
    struct CItemIndex
    {
        std::unordered_map<CString, CCapabilityItem*, CStringHash> byId;   // first of each id
        std::unordered_map<int, std::pair<int, CCapabilityItem*>> byValue;   // first valued
        std::set<int> unvalued;   // positions of items without "VALUE", which read as 0
    };
    CItemIndex& IndexOf(CCapability* pCap);
    void IndexItem(CCapability* pCap, CItemIndex& index, int nPosition, CCapabilityItem* pItem);
    void IndexValue(CItemIndex& index, int nPosition, CCapabilityItem* pItem);
    void ReadLines(std::string_view bytes, const CString& strPath);
    int Convert(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                CInstallableOptionsMap& installableOptions, CFormsEnumerator* pForms);
    void ConvertLine(const std::string& line, CPtrArray<CCapability>& caps, bool& bResolutionSeen,
                     bool& bQualitySeen);
    void MapNumberedOption(std::string_view mainKeyword, std::string_view option, int& nNextValue,
                           std::string_view marker, const wchar_t* pszMarkerParam, const std::string& defaultOption,
                           CapabilityType defaultCapability, CPtrArray<CCapability>& caps);
    CConstraint* AppendConstraint(CConstraintSupport* pHolder, const CString& strName, const CString& strValue);
    void AddCustomPaperConstraint(CConstraintSupport* pHolder, const CString& strName, int nCustomPaper);
    bool AssignedValue(const CString& keyword, const CString& option, int* pnValue) const;

    std::unordered_map<const CCapability*, CItemIndex> m_itemIndexes;
    // Items still without "VALUE": their capability and position.
    std::unordered_map<const CParameterSupport*, std::pair<CCapability*, int>> m_unvaluedItems;
    // The rules of each holder by name and "VALUE", for the finds before an add.
    struct CRuleKeyHash
    {
        size_t operator()(const std::pair<CString, CString>& key) const noexcept;
    };
    std::unordered_map<const CConstraintSupport*,
                       std::unordered_map<std::pair<CString, CString>, CConstraint*, CRuleKeyHash>>
        m_ruleIndexes;
};
