/*
 * Derives a driver package's file names from one base path and works out which language its texts
 * use. The constructor fixes the names that never change, while AddRef calls SetupLanguageFiles on
 * every reference, because the language can change between two of them. That method has
 * CalcLanguageSuffix ask the package's language module, or else the registry and the user's
 * locale, and turns the answer into the language and help file paths. A true result makes AddRef
 * drop the capabilities and read them again.
 */
#include "configurator/Configurator.h"

#include "configurator/AutoConfig.h"
#include "configurator/ConfiguratorLifecycle.h"
#include "configurator/LiteConfigurator.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include <cwchar>
#include <new>

int(WINAPI* g_pfnGetLocaleInfoW)(LCID, LCTYPE, LPWSTR, int) = GetLocaleInfoW;

namespace {

const wchar_t kLangCodeValue[] = L"DrvCntCode";
const wchar_t kCalcLanguageSuffix[] = L"CConfigurator::CalcLanguageSuffix";

// The stored language suffix; it names the language and help files, so only a plain
// name is taken and anything else counts as no value.
CString StoredLanguageSuffix(const CRegistryHandler& key, unsigned int nThis)
{
    // The suffix is appended straight to the base path, so a backslash or dot in the stored value
    // could lead out of the package's folder. A rejected value comes back empty, and
    // CalcLanguageSuffix then moves on to its next source.
    CString suffix = key.QueryValue(kLangCodeValue);
    if (!suffix.IsEmpty() && !IsPlainName(suffix)) {
        LogTrace(L"=== Function ", kCalcLanguageSuffix, L"this: 0x%x  LANG: '%s' is not a plain name, not taken", nThis,
                 suffix.GetString());
        suffix.Empty();
    }
    return suffix;
}

// The package's language module names the language file it would use for a folder and
// a pattern whose "$$" stands for the language suffix.
typedef int(WINAPI* PFN_GetFullLangFileNameW)(const wchar_t* pszFolder, const wchar_t* pszPattern,
                                              wchar_t* pszFileName);
constexpr int kLangFileNameChars = 260;

// The language module of the package, loaded while the suffix is computed.
class CLanguageModule
{
public:
    explicit CLanguageModule(CConfigurator* pConfigurator)
        : m_module(CString(pConfigurator->GetBasePath()) + L"mu.dll"), m_pConfigurator(pConfigurator),
          m_pfnGetFullLangFileName(m_module.GetProc<PFN_GetFullLangFileNameW>("GetFullLangFileNameW"))
    {
    }

    // Only a module that can name a language file decides; without one the registry
    // and the locale do.
    bool CanNameLanguage() const { return m_pfnGetFullLangFileName != nullptr; }

    // The suffix in the file name the module answers for the pattern prefix + "$$.xml":
    // the text between the prefix and ".xml", in capitals; empty when it answers nothing.
    CString GetSuffix() const
    {
        CString suffix;
        if (m_pfnGetFullLangFileName == nullptr)
            return suffix;
        CString base = m_pConfigurator->GetBasePath();
        CString prefix = m_pConfigurator->GetOEMName();
        // Without a backslash ReverseFind gives -1, so Left(0) passes an empty folder.
        CString folder = base.Left(base.ReverseFind(L'\\') + 1);
        wchar_t answer[kLangFileNameChars] = {};
        if (m_pfnGetFullLangFileName(folder, prefix + L"$$.xml", answer) == 0 || answer[0] == L'\0')
            return suffix;
        // Ends the text inside the buffer even when the module filled its last character.
        answer[kLangFileNameChars - 1] = L'\0';
        // The prefix is looked for in the file name only: the folder may well contain it.
        CString fileName = FileNamePart(CString(answer));
        // An empty prefix marks no position in the name, so it counts as not found.
        int nPrefix = prefix.IsEmpty() ? -1 : fileName.Find(prefix);
        if (nPrefix < 0)
            return suffix;
        int nStart = nPrefix + prefix.GetLength();
        // With prefix "abc" and answer "abcen.xml", nStart is 3 and nEnd is 5, so the two
        // characters "en" are taken and become "EN". For "abc.xml" both are 3 and the suffix is
        // empty.
        int nEnd = fileName.Find(L".xml", nStart);
        if (nEnd < 0)
            return suffix;
        suffix = fileName.Mid(nStart, nEnd - nStart);
        suffix.MakeUpper();
        LogMessage(L"Get language suff. from MUI: %s", suffix.GetString());
        return suffix;
    }

private:
    // Must stay declared before m_pfnGetFullLangFileName: members are initialised in declaration
    // order, and the function is looked up in this module.
    CLibrary m_module;
    CConfigurator* m_pConfigurator;
    PFN_GetFullLangFileNameW m_pfnGetFullLangFileName;
};

} // namespace

// Mixes in each UTF-16 unit whole, so the values differ from a bytewise FNV-1a. Letter case
// counts: "a" and "A" are different input.
size_t CStringHash::operator()(const CString& str) const noexcept
{
    // FNV-1a over the code units.
    size_t h = 14695981039346656037ull;
    const wchar_t* p = str.GetString();
    for (int i = 0; i < str.GetLength(); ++i) {
        h ^= static_cast<size_t>(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

const wchar_t* LanguageSuffixOfLangId(LANGID langId)
{
    // Indexed by primary language number. The null entries at 4 and 22 are never returned, because
    // both numbers are answered before the lookup; keep that order.
    static const wchar_t* const kSuffixes[] = {
        L"EN", L"AB", L"BG", L"CA", nullptr, L"CZ", L"DN", L"GR", L"EL", L"EN", L"SP", L"FI", L"FN",
        L"HB", L"HU", L"IS", L"IT", L"JP", L"KR", L"DT", L"NR", L"PO", nullptr, L"EN", L"RO", L"RU",
        L"HR", L"SK", L"SQ", L"SW", L"TI", L"TK", L"UR", L"IN", L"UK", L"BE", L"SL", L"ET", L"LV",
        L"LT", L"EN", L"FA", L"VI", L"HY", L"AZ", L"EU",
    };
    // The low ten bits are the primary language and the rest the sublanguage, where 0x800 means
    // sublanguage 2. So 0x0407 gives 7 and "GR", 0x0816 gives 22 and "PT", and 0x0416 gives "BP".
    unsigned int nPrimary = langId & 0x3FF;
    bool bSubLang2 = (langId & 0xFC00) == 0x800;
    if (nPrimary == 4)   // Chinese: simplified or traditional
        return bSubLang2 ? L"CP" : L"CT";
    if (nPrimary == 22)   // Portuguese: Portugal or Brazil
        return bSubLang2 ? L"PT" : L"BP";
    if (nPrimary < sizeof(kSuffixes) / sizeof(kSuffixes[0]))
        return kSuffixes[nPrimary];
    return L"EN";
}

// Starts with no reference and no documents; the first AddRef creates those. The file names are
// set before CAutoConfig receives this object, and m_pAutoConfig stays null when memory runs out.
CConfigurator::CConfigurator(const wchar_t* pszBasePath)
    : m_pPagesDoc(nullptr), m_pFeatureDoc(nullptr), m_pModelDoc(nullptr), m_pConfigDoc(nullptr),
      m_pExportDoc(nullptr), m_aCapabilities(true), m_nTextDirection(0), m_bInitialized(false),
      m_strBasePath(pszBasePath), m_pLocalizer(nullptr), m_hrCoInit(E_FAIL), m_nLockCount(0),
      m_bDataPrepared(false), m_bHasADll(false), m_nAutoConfiguration(-1), m_nNetworkPrinter(-1),
      m_dwConfigFlags(0), m_pAutoConfig(nullptr), m_pBinCapability(nullptr),
      m_pMtaUsage(nullptr)
{
    SetupFileNames();
    m_pAutoConfig = new (std::nothrow) CAutoConfig(this);
    InitializeCriticalSection(&m_cs);
}

// The documents and the localizer are not freed here but by the Release that brings the count to
// 0, so references must be given back first.
CConfigurator::~CConfigurator()
{
    if (LogIsFileOpen())
        LogCloseFile();
    delete m_pBinCapability;
    m_pBinCapability = nullptr;
    delete m_pAutoConfig;
    m_pAutoConfig = nullptr;
    DeleteCriticalSection(&m_cs);
    m_mapFeatureMessages.clear();
    m_aCapabilities.RemoveAll();
}

// Bit 0 of nFlags also frees the memory; without it only the destructor runs and the storage stays
// with the caller. The returned address must not be dereferenced.
void* CConfigurator::DeleteThis(unsigned int nFlags)
{
    if (nFlags & 1)
        delete this;
    else
        this->~CConfigurator();
    return this;
}

// For base "C:\drv\abc" the pages file is "C:\drv\abcp.xml" and the folder "C:\drv\". An empty
// base leaves every name empty and m_bHasADll false.
void CConfigurator::SetupFileNames()
{
    if (m_strBasePath.IsEmpty())
        return;
    const CString& base = m_strBasePath;
    m_strOEMName = FileNamePart(base);
    m_strPagesFile = base + L"p.xml";
    m_strFeaturesFile = base + L"f.xml";
    m_strCapFile = base + L"c.xml";
    m_strConfigFile = base + L"cf.xml";
    // The package's own model file is the default; PreProcessCapabilities may choose another when
    // A.DLL exists.
    m_capFile2 = m_strCapFile;
    m_strColorProfile = base + L"c1.icm";
    m_strColorProfileName = FileNamePart(m_strColorProfile);
    m_strADllPath = base + L"A.DLL";
    int nSlash = base.ReverseFind(L'\\');
    m_strFolder = nSlash < 0 ? base : base.Left(nSlash + 1);
    m_bHasADll = FileFound(m_strADllPath);
}

bool CConfigurator::SetupLanguageFiles()
{
    if (m_strBasePath.IsEmpty())
        return false;
    CString previous = m_strLangSuffix;
    CalcLanguageSuffix();
    // The kept suffix is in small letters, so the new one is lowered before comparing. Otherwise
    // "EN" against "en" would count as a change on every AddRef and the capabilities would be
    // reread each time.
    m_strLangSuffix.MakeLower();
    if (m_strLangSuffix == previous)
        return false;
    m_strLanguage = m_strLangSuffix;
    m_strLanguage.MakeUpper();
    m_strLangFile = m_strBasePath + m_strLangSuffix + L".xml";
    m_strHelpFile = m_strBasePath + m_strLangSuffix + L".chm";
    // Each file falls back to English by itself, so a translated language file can go with English
    // help.
    if (!FileFound(m_strLangFile))
        m_strLangFile = m_strBasePath + L"en.xml";
    if (!FileFound(m_strHelpFile))
        m_strHelpFile = m_strBasePath + L"en.chm";
    return true;
}

CString CConfigurator::CalcLanguageSuffix()
{
    unsigned int nThis = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(this));
    CLanguageModule languageModule(this);
    CRegistryHandler user(this, nullptr, false, GetOEMName());
    // A module that can name a file has the last word: even its empty answer is not replaced from
    // the registry or locale.
    if (languageModule.CanNameLanguage()) {
        m_strLangSuffix = languageModule.GetSuffix();
    } else {
        m_strLangSuffix = StoredLanguageSuffix(user, nThis);
        LogTrace(L"=== Function ", kCalcLanguageSuffix, L"this: 0x%x  LANG: %s(AFTER CURRENT USER)", nThis,
                 m_strLangSuffix.GetString());
        if (m_strLangSuffix.IsEmpty()) {
            {
                CRegistryHandler machine(this, nullptr, true, GetOEMName());
                m_strLangSuffix = StoredLanguageSuffix(machine, nThis);
            }
            LogTrace(L"=== Function ", kCalcLanguageSuffix, L"this: 0x%x  LANG: %s(AFTER LOCAL MACHINE)", nThis,
                     m_strLangSuffix.GetString());
        }
        if (m_strLangSuffix.IsEmpty()) {
            wchar_t szLangId[16] = {};
            g_pfnGetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTLANGUAGE, szLangId, 16);
            szLangId[15] = L'\0';
            // The locale answers in hexadecimal digits: "0407" becomes 0x0407 and then "GR". If
            // the query fails, the zeroed buffer yields 0 and the table's first entry, "EN".
            LANGID langId = static_cast<LANGID>(wcstoul(szLangId, nullptr, 16));
            m_strLangSuffix = LanguageSuffixOfLangId(langId);
            LogTrace(L"=== Function ", kCalcLanguageSuffix, L"this: 0x%x  LANG: %s(AFTER TABLE PROCESSING)", nThis,
                     m_strLangSuffix.GetString());
        }
    }
    // Whatever the source, the result becomes the user's value, which later calls without a
    // language module find first. The size counts the closing zero: "EN" takes 6 bytes. A failed
    // write is ignored, since the suffix is already in the member.
    if (!m_strLangSuffix.IsEmpty() && user.m_hKey != nullptr) {
        RegSetValueExW(user.m_hKey, user.GetValueName(kLangCodeValue, -1), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(m_strLangSuffix.GetString()),
                       static_cast<DWORD>((m_strLangSuffix.GetLength() + 1) * sizeof(wchar_t)));
    }
    return m_strLangSuffix;
}

bool CConfigurator::IsInitialized() { return m_bInitialized; }
unsigned int CConfigurator::GetDriverType() { return 0; }
const wchar_t* CConfigurator::GetBasePath() { return m_strBasePath; }
const wchar_t* CConfigurator::GetOEMName() { return m_strOEMName; }
const wchar_t* CConfigurator::GetColorProfileName() { return m_strColorProfileName; }
const wchar_t* CConfigurator::GetADllPath() { return m_strADllPath; }
const wchar_t* CConfigurator::GetLanguage() { return m_strLanguage; }
const wchar_t* CConfigurator::GetPrinterName() { return m_strPrinterName; }
const wchar_t* CConfigurator::GetDriverName() { return m_strDriverName; }
const wchar_t* CConfigurator::GetShortPrinterName() { return m_strShortPrinterName; }
const wchar_t* CConfigurator::GetCapSuffix() { return m_capSuffix; }
// Set bit 0 before the first AddRef, which already reads the printer's data unless that bit is
// set.
void CConfigurator::SetConfigFlags(unsigned int dwFlags) { m_dwConfigFlags = dwFlags; }
bool CConfigurator::HasADll() { return m_bHasADll; }
bool CConfigurator::IsPluginDriver() { return false; }
unsigned int CConfigurator::GetConfigFlags() { return m_dwConfigFlags; }
bool CConfigurator::IsDataPrepared() { return m_bDataPrepared; }
unsigned int CConfigurator::GetInstallableOptions(CapabilityType*, unsigned int) { return 0; }
unsigned int CConfigurator::GetInstallableOptionKeywords(const unsigned short*, unsigned int, char*) { return 0; }

