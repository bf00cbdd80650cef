#pragma once
// CGpdCapabilityReader: the Unidrv GPD file of the PCL plug-in driver read into the
// capability model. One capability per GPD feature the library knows, items for its
// options with their values, paper sizes with their spooler form numbers, derived
// capabilities, the features' defaults, the file's constraints, and the installable
// features with one key per option.
//
// The reader is no GPD interpreter: it reads one keyword per line, ignores switches,
// macros and resource ids, and never follows "*Include:". Whatever the file holds, it
// ends with a partial model or nothing, never a crash or a hang: the file is read only
// when it is a disk file of at most 16 MiB without a NUL byte, every text and list has a
// limit (what lies beyond it is dropped and counted in the run's trace line), and every
// lookup goes through an index, so the time is linear in the file.
#include "foundation/Lists.h"
#include "foundation/SimpleMap.h"
#include "foundation/WideString.h"
#include "gpd/FormsEnumerator.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class IConfigurator;

// Limits of what the reader takes from a file.
constexpr unsigned int kMaxGpdFileBytes = 16u * 1024u * 1024u;
// A value token, a quoted text or a LIST element: the display names are translated
// through a buffer of 256 characters.
constexpr size_t kMaxGpdTextBytes = 255;
// Items of a capability, rules of one rule list, keys of an installable feature: their
// packed counts are 16 bits.
constexpr int kMaxGpdListCount = 0xFFFF;
// LIST elements of the constraint lines of one file, together.
constexpr size_t kMaxGpdConstraintElements = 1u << 20;

// Hash of a wide string over all its code units (NUL characters included).
struct GpdStringHash
{
    size_t operator()(const CString& s) const noexcept
    {
        return std::hash<std::wstring_view>()(std::wstring_view(s.GetString(), static_cast<size_t>(s.GetLength())));
    }
};

// The default option of a feature, recorded when the feature's block closes.
struct GpdDefaultOption
{
    int nFeatureId;          // 0 for a feature keyword the table lacks
    std::string strKeyword;  // the word after "*DefaultOption:"
};

// A constraint line as read: the option that holds it and the texts it names. The
// elements are views into the reader's copy of the file.
struct GpdConstraintRecord
{
    std::string strOwner;                   // "Feature.Option", "Feature", or empty
    std::vector<std::string_view> aList;
};

// An installable feature and the key of each of its options, in file order.
struct GpdInstallableRecord
{
    explicit GpdInstallableRecord(int id) : nFeatureId(id) {}
    int nFeatureId;
    CSimpleArrayEx<CString> aKeys;   // feature keyword, NUL, display name, NUL, option keyword
};

// An option of the "Resolution" feature and its "*DPI:" pair.
struct GpdResolutionRecord
{
    std::string strKeyword;
    int nDpiX;
    int nDpiY;
};

class CGpdCapabilityReader
{
public:
    // Reads the spooler's forms and the whole file into memory; a file that is not read
    // is traced, and Run then answers 0.
    CGpdCapabilityReader(IConfigurator* pOwner, const wchar_t* pszPath);
    // Deletes every capability that Run did not hand over.
    ~CGpdCapabilityReader();
    CGpdCapabilityReader(const CGpdCapabilityReader&) = delete;
    CGpdCapabilityReader& operator=(const CGpdCapabilityReader&) = delete;

    // Parses the file and appends to the three containers (nothing is cleared first):
    // the capabilities in ascending id, the installable feature ids and, for each of them,
    // an entry keyed by its position from 1 whose value is the feature's option keys.
    // 1 when the file was read and every paper got a number, else 0; a second call
    // appends nothing and answers 0.
    int Run(CPtrArray<CCapability>& aCapabilities, CSimpleArrayEx<CapabilityType>& aInstallable,
            CInstallableOptionsMap& mapInstallable);

    // The line parser; post-processing runs after the last line.
    bool Parse();

    // Value functions of one line.
    // The word after the first ':', blanks and tabs skipped; it ends at a blank, tab,
    // CR or LF.
    static std::string_view ExtractValueToken(std::string_view line);
    // The text after the first double quote up to the next one (or the line's end).
    static std::string_view ExtractQuotedText(std::string_view line);
    // The texts of "PAIR(x, y)"; both empty without "PAIR(" or a ',' after it.
    static void ParsePair(std::string_view line, std::string_view& x, std::string_view& y);
    // A PAIR part as a decimal number: leading white space, a sign, digits; saturated at
    // the 32-bit limits; 0 without a digit.
    static int PairNumber(std::string_view text);
    // The elements of "LIST(...)", each ending at ',', ')', CR or LF; at most nMax are
    // taken; *pnOver counts the elements beyond nMax and those over the text limit (which
    // are left out).
    static std::vector<std::string_view> ParseList(std::string_view line, size_t nMax, int* pnOver);
    static std::string MakeQualifiedName(std::string_view feature, std::string_view option);
    // At the first '.', with the blanks and tabs removed from both parts; without a '.',
    // the whole text without its blanks and tabs, and an empty option.
    static void SplitQualifiedName(std::string_view text, std::string& feature, std::string& option);
    // The text without every occurrence of ch.
    static std::string RemoveSpaces(std::string_view text, char ch);
    // The part before the first "MB"; empty when there is none.
    static std::string_view TruncateAtMB(std::string_view text);
    static CString IntToString(int n);
    // 8-bit text of the file as a wide string, through the ANSI code page.
    static CString ToWide(std::string_view text);

    // One side of a constraint: the feature's capability id (the cover features counted
    // as CoverPage), its capability and item as found under its own id, its option text.
    struct ConstraintSide
    {
        int nId;
        CCapability* pCapability;
        CCapabilityItem* pItem;
        std::string strOption;
    };

    // Model operations.
    CCapability* FindCapability(int id) const;
    CCapability* GetOrCreateCapability(int id, const CString& strIdText, const CString& strKeyword);
    // The capability's item of this "PPDKEYWORD", else a new item appended; null when the
    // capability holds 65,535 items already or cannot grow.
    CCapabilityItem* AddItem(int featureId, CCapability* pCapability, const CString& strKeyword,
                             const CString& strItemId, const CString& strValue, const CString& strDisplayText,
                             const CString& strIdParam);
    // The item of this exact "PPDKEYWORD"; null for an empty keyword.
    CCapabilityItem* FindItemByKeyword(int id, const CString& strKeyword) const;
    // The first item whose "VALUE" is exactly this text.
    CCapabilityItem* FindItemByValue(int id, const CString& strValue);
    static std::string LookupOptionValue(int id, std::string_view option);
    static void AddParamIfMissing(CParameterSupport& params, const wchar_t* pszName, const CString& strValue);

    // Parser events.
    bool OnFeatureBegin(int featureId, std::string_view featureKeyword);
    int OnOptionEnd(int featureId, std::string_view optionName, std::string_view optionKeyword,
                    std::string_view featureKeyword);
    void AddInstallableOption(int featureId, const CString& strKey);
    static bool IsInstallableFeature(int featureId);

    // Paper sizes.
    void OnPaperOptionEnd(CCapability* pCapability, std::string_view optionName, std::string_view optionKeyword);
    void OnCustomPaperOptionEnd(CCapability* pCapability, std::string_view optionName,
                                std::string_view optionKeyword);
    void AddCustomSizeLimits(CParameterSupport& params);
    // The form number of the last page dimensions; below 1 when none can be had.
    int GetFormIdForPageDimensions();

    // Post-processing, in the order Parse calls them.
    void BuildTrayCombinations();
    void BuildColorAdjustment();
    void BuildResolution();
    void NumberSourcesAndTypes();
    void ApplyDefaultOptions();
    bool BuildConstraints();
    void BuildOptionalTrayConstraints();
    // DefaultDEVMODE's item for the feature, unless it has one: the first default wins.
    void AddDefaultItem(int featureId, const CString& strIdText, const CString& strValue);

    // Constraints.
    bool IsRelated(int first, int second) const;
    // The side named by "Feature.Option"; false when the feature has no id.
    bool ResolveSide(std::string_view text, ConstraintSide& side) const;
    void RecordConstraint(ConstraintSide receiving, const ConstraintSide& named);
    // A new rule appended to the list, with "VALUE" when the value is not empty; null
    // without a list, for a rule the list holds already (same name and "VALUE"), and for
    // one over the list's limit.
    CConstraint* AddConstraint(CConstraintSupport* pList, const CString& strName, const CString& strValue);
    bool HasConstraint(const CConstraintSupport* pList, const CString& strName, const CString& strValue) const;

    IConfigurator* m_pOwner;   // translates the display names; not owned
    CString m_strPath;
    std::string m_text;        // the whole file
    bool m_bRead;              // the file was read into m_text
    bool m_bRun;               // Run was called

    // Capability id -> capability, owned until Run hands it over, and the index of its
    // items by "PPDKEYWORD".
    struct CapabilityEntry
    {
        CCapability* pCapability = nullptr;
        std::unordered_map<CString, CCapabilityItem*, GpdStringHash> mapByKeyword;
        // The first item of each "VALUE", for the items up to nValuesIndexed; read once
        // the values are final.
        std::unordered_map<CString, CCapabilityItem*, GpdStringHash> mapByValue;
        int nValuesIndexed = 0;
    };
    std::map<int, CapabilityEntry> m_mapCapabilities;
    std::unordered_map<const CCapability*, CapabilityEntry*> m_mapEntries;   // the entry of each capability

    std::vector<GpdDefaultOption> m_aDefaultOptions;
    int m_nDpiX, m_nDpiY;
    int m_nMinSizeX, m_nMinSizeY;
    int m_nMaxSizeX, m_nMaxSizeY;
    int m_nMasterUnitsX, m_nMasterUnitsY;
    int m_nOriginX, m_nOriginY;
    int m_nPageWidth, m_nPageHeight;
    std::vector<GpdConstraintRecord> m_aConstraintRecords;
    size_t m_nConstraintElements;   // elements of m_aConstraintRecords together
    std::deque<GpdInstallableRecord> m_aInstallable;
    std::vector<GpdResolutionRecord> m_aResolutions;
    std::vector<std::string> m_aQualities;
    CFormsEnumerator m_forms;
    int m_bUserDefinedColor;

    std::map<int, int> m_mapTrayValues;                          // optional tray -> its combination's value
    std::unordered_set<CString, GpdStringHash> m_setDefaultIds;  // features DefaultDEVMODE has a default of
    // Name, NUL and value of the rules of each rule list the reader filled.
    std::unordered_map<const CConstraintSupport*, std::unordered_set<CString, GpdStringHash>> m_mapRuleKeys;

    int m_nIncludes;            // "*Include:" lines, never followed
    int m_nDropped;             // texts, elements, items, keys and rules beyond a limit
    bool m_bPaperWithoutNumber; // a paper got no item for want of a number

private:
    void ReadFile(const wchar_t* pszPath);
    // The translation of a text in the message group of the feature's capability.
    CString Translate(int featureId, const CString& strText);
    void RecordConstraintLine(std::string_view line, std::string_view featureKeyword,
                              std::string_view optionKeyword, bool bInvalidCombination);
};
