// The GPD reader's life, file, line parser and value functions.
#include "gpd/GpdCapabilityReader.h"

#include "foundation/Trace.h"
#include "gpd/GpdKeywordTables.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Tested anywhere in a line, unlike "*Include:", which counts only at the start of the trimmed
// line.
constexpr std::string_view kFeature = "*Feature:";
constexpr std::string_view kInclude = "*Include:";

// True wherever the text stands in the line, so one line can pass several of Parse's tests. The
// order of those tests then decides what the line means.
bool Contains(std::string_view line, std::string_view text)
{
    return line.find(text) != std::string_view::npos;
}

// Blank, tab, LF, VT, FF and CR, by code value. Unlike isspace it does not depend on the locale
// and takes negative char values, which 8-bit text can hold.
bool IsWhite(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

} // namespace

// All input happens here, first the spooler's forms, then the file. Run later works from memory
// alone. A file that cannot be read does not make the constructor fail: m_bRead stays false and
// Run reports it.
CGpdCapabilityReader::CGpdCapabilityReader(IConfigurator* pOwner, const wchar_t* pszPath)
    : m_pOwner(pOwner), m_strPath(pszPath != nullptr ? pszPath : L""), m_bRead(false), m_bRun(false),
      m_nConstraintElements(0), m_bUserDefinedColor(0), m_nIncludes(0), m_nDropped(0),
      m_bPaperWithoutNumber(false)
{
    m_nDpiX = m_nDpiY = 0;
    m_nMinSizeX = m_nMinSizeY = 0;
    m_nMaxSizeX = m_nMaxSizeY = 0;
    m_nMasterUnitsX = m_nMasterUnitsY = 0;
    m_nOriginX = m_nOriginY = 0;
    m_nPageWidth = m_nPageHeight = 0;
    // The result is not checked. Without enumerated forms GetFormId answers 0, and the file is
    // still read.
    m_forms.ReadLocalServerForms();
    ReadFile(m_strPath);
}

// Run sets the pointer of each capability it hands over to null, and deleting null does nothing,
// so only the ones still owned here are freed.
CGpdCapabilityReader::~CGpdCapabilityReader()
{
    for (auto& entry : m_mapCapabilities)
        delete entry.second.pCapability;
}

// Fills m_text only after every check has passed. An early return leaves m_text empty and m_bRead
// false, and writes a trace line with the reason.
void CGpdCapabilityReader::ReadFile(const wchar_t* pszPath)
{
    // Sharing for reading only: the open fails while another process has the file open for
    // writing, so a half-written description is not read.
    HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // Taken before LogMessage, whose own system calls could replace the thread's last error.
        DWORD dwError = GetLastError();
        LogMessage(L"CGpdCapabilityReader - can't read '%s'", pszPath);
        LogErrorCode(dwError);
        return;
    }
    // A pipe or a device could block the reader or answer without end.
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        CloseHandle(hFile);
        LogMessage(L"CGpdCapabilityReader - can't read '%s'", pszPath);
        return;
    }
    LARGE_INTEGER size = {};
    // Checked before the reserve below, so a huge file is refused without allocating for it. The
    // loop checks the limit again on the bytes that really arrive.
    if (GetFileSizeEx(hFile, &size) && size.QuadPart > static_cast<LONGLONG>(kMaxGpdFileBytes)) {
        CloseHandle(hFile);
        LogMessage(L"CGpdCapabilityReader - '%s' not read: %s", pszPath, L"larger than 16 MiB");
        return;
    }

    // Read to the end whatever the size said: a file that grew meanwhile is measured by
    // what it gave.
    std::string text;
    text.reserve(static_cast<size_t>(size.QuadPart));
    const DWORD kChunk = 64 * 1024;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool bFailed = false;
    for (;;) {
        DWORD cbRead = 0;
        // The "::" is needed: inside this class the plain name means the member function, which
        // hides the Windows call.
        if (!::ReadFile(hFile, chunk.get(), kChunk, &cbRead, nullptr)) {
            bFailed = true;
            break;
        }
        // A successful read of 0 bytes is the end of the file.
        if (cbRead == 0)
            break;
        // Tested before the append, so the text never grows past the limit. A file of exactly 16
        // MiB is still accepted.
        if (text.size() + cbRead > kMaxGpdFileBytes) {
            CloseHandle(hFile);
            LogMessage(L"CGpdCapabilityReader - '%s' not read: %s", pszPath, L"larger than 16 MiB");
            return;
        }
        text.append(chunk.get(), cbRead);
    }
    // Saved before CloseHandle can change it. It means something only when bFailed is set.
    DWORD dwError = GetLastError();
    CloseHandle(hFile);
    if (bFailed) {
        LogMessage(L"CGpdCapabilityReader - can't read '%s'", pszPath);
        LogErrorCode(dwError);
        return;
    }
    // Not text: and the wide strings made of it would end early.
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
        LogMessage(L"CGpdCapabilityReader - '%s' not read: %s", pszPath, L"it holds a NUL byte");
        return;
    }
    // Nothing but blanks and line ends describes no printer: a model made of it would be
    // cached as the driver's.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        LogMessage(L"CGpdCapabilityReader - '%s' not read: %s", pszPath, L"no line");
        return;
    }
    // The views that Parse makes point into this string, so it must stay unchanged from here on.
    m_text.swap(text);
    m_bRead = true;
}

// Parses once, then moves the results out in two steps: capabilities first, then installable
// features with their option keys. What a container refuses is counted in m_nDropped and does not
// stop the rest.
int CGpdCapabilityReader::Run(CPtrArray<CCapability>& aCapabilities, CSimpleArrayEx<CapabilityType>& aInstallable,
                              CInstallableOptionsMap& mapInstallable)
{
    int nCapabilities = 0;
    int nInstallable = 0;
    bool bParsed = false;
    if (!m_bRun) {
        // Set before parsing, so a run that ended in an exception is not repeated on a half-built
        // model.
        m_bRun = true;
        try {
            // If this throws, bParsed stays false and the containers get nothing. The capabilities
            // made so far remain in the map for the destructor.
            bParsed = Parse();
        } catch (const std::bad_alloc&) {
            LogMessage(L"CGpdCapabilityReader::Run() - '%s': out of memory, nothing handed over",
                       m_strPath.GetString());
        } catch (const CZepException&) {
            LogMessage(L"CGpdCapabilityReader::Run() - '%s': out of memory, nothing handed over",
                       m_strPath.GetString());
        }
    }
    if (bParsed) {
        // Ascending capability id: the order of the map.
        for (auto& entry : m_mapCapabilities) {
            if (entry.second.pCapability == nullptr)
                continue;
            if (aCapabilities.Add(entry.second.pCapability)) {
                // The array has the capability now. Without this the destructor would delete it as
                // well. When Add fails the pointer stays, and so does the ownership.
                entry.second.pCapability = nullptr;
                ++nCapabilities;
            } else {
                ++m_nDropped;
            }
        }
        // The map's entry of a feature sits at the position of its id: an id without its
        // entry, or the other way round, would give a feature another one's options.
        for (const GpdInstallableRecord& record : m_aInstallable) {
            if (!aInstallable.Add(static_cast<CapabilityType>(record.nFeatureId))) {
                ++m_nDropped;
                continue;
            }
            // The key is the list's size after the append, so it stays right when the caller's
            // list was not empty: with two ids already there, the new one is third and its options
            // go under key 3.
            if (!mapInstallable.Add(aInstallable.GetSize(), record.aKeys)) {
                // Takes back the id just appended, so the next feature gets the same position and
                // ids and entries stay in step.
                aInstallable.RemoveAt(aInstallable.GetSize() - 1);
                ++m_nDropped;
                continue;
            }
            ++nInstallable;
        }
    }
    LogMessage(L"CGpdCapabilityReader::Run() - '%s': %d capabilities, %d installable features, "
               L"%d includes not followed, %d dropped",
               m_strPath.GetString(), nCapabilities, nInstallable, m_nIncludes, m_nDropped);
    // For an unread file Parse still succeeds on the empty text, so m_bRead has to be tested too.
    // On a second call bParsed is false and the answer is 0.
    return bParsed && m_bRead && !m_bPaperWithoutNumber ? 1 : 0;
}

// One pass over the lines with a little state: brace depth, the open feature and option, and their
// keywords. Constraints, defaults and installable options are only recorded on the way, and the
// build steps after the loop turn them into model data. The keywords are views into m_text, so
// they stay valid from line to line without copying.
bool CGpdCapabilityReader::Parse()
{
    int nDepth = 0;
    int featureId = 0;
    std::string_view featureKeyword, optionKeyword, optionName, defaultKeyword;
    bool bInFeature = false, bInOption = false, bPortrait = false;
    // A keyword beyond the text limit: its feature or option makes nothing, and the
    // constraint lines inside it are not taken for another one's.
    bool bFeatureDropped = false, bOptionDropped = false;

    const std::string_view text(m_text);
    size_t nPos = 0;
    while (nPos < text.size()) {
        size_t nEnd = text.find('\n', nPos);
        std::string_view line = text.substr(nPos, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nPos);
        nPos = nEnd == std::string_view::npos ? text.size() : nEnd + 1;
        // Only a CR before the LF belongs to the line end.
        if (nEnd != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Drops whatever precedes the first structural character, so "   *Option: A4" becomes
        // "*Option: A4". The comment and include tests below rely on this, as they look at the
        // start of the line. A line without such a character stays whole.
        size_t nCut = line.find_first_of("*{}+");
        if (nCut != std::string_view::npos && nCut > 0)
            line.remove_prefix(nCut);
        if (line.empty())
            continue;
        // "*%" starts a comment. It is skipped before braces are counted, so a brace in a comment
        // does not shift the depth.
        if (line.size() >= 2 && line[0] == '*' && line[1] == '%')
            continue;
        // Never followed, and its text (a file name) is no structure of this file.
        if (line.substr(0, kInclude.size()) == kInclude) {
            ++m_nIncludes;
            continue;
        }

        if (Contains(line, "{"))
            ++nDepth;
        // Braces count once per line, whatever their number. With "*Feature:" at depth 0, its "{"
        // gives 1 and an option's "{" gives 2. The option's "}" goes back to 1, and the feature's
        // "}" to 0, which closes the feature.
        if (Contains(line, "}")) {
            --nDepth;
            if (bInFeature && nDepth == 0) {
                // Recorded at the close because "*DefaultOption:" may stand before or after the
                // options. The keyword is copied into a string of its own.
                if (!defaultKeyword.empty())
                    m_aDefaultOptions.push_back(GpdDefaultOption{ featureId, std::string(defaultKeyword) });
                bInFeature = false;
            }
            if (!bInOption)
                continue;
            // An option without a keyword of its own has nothing to be told apart by.
            if (!bOptionDropped && !optionKeyword.empty()) {
                if (IsInstallableFeature(featureId)) {
                    std::string_view display = optionName.empty() ? optionKeyword : optionName;
                    // The separators are appended as single characters because that operator
                    // counts a NUL in the length, while appending a zero-terminated text would add
                    // nothing. Feature "Stapler" with option "On" named "Installed" gives
                    // "Stapler", NUL, "Installed", NUL, "On". Without a name the keyword stands in
                    // both places.
                    CString key = ToWide(featureKeyword);
                    key += L'\0';
                    key += ToWide(display);
                    key += L'\0';
                    key += ToWide(optionKeyword);
                    AddInstallableOption(featureId, key);
                }
                // Called at the closing brace, when the option's name, size and origin lines have
                // all been read into the state and members.
                OnOptionEnd(featureId, optionName, optionKeyword, featureKeyword);
            }
            bPortrait = false;
            bInOption = false;
            continue;
        }

        if (Contains(line, kFeature)) {
            // A new feature starts clean. Otherwise a feature without "*DefaultOption:" would
            // record the previous one's default.
            optionName = optionKeyword = defaultKeyword = std::string_view();
            bOptionDropped = false;
            std::string_view token = ExtractValueToken(line);
            bFeatureDropped = token.size() > kMaxGpdTextBytes;
            if (bFeatureDropped) {
                ++m_nDropped;
                featureKeyword = std::string_view();
                // The block of a dropped feature is still tracked to its closing brace, but under
                // ctNone, so its options do not go to the feature before it.
                featureId = ctNone;
            } else {
                featureKeyword = token;
                featureId = GetGpdFeatureId(token);
                // The answer decides whether a capability is created now, so a feature can have
                // one before its first option is read.
                if (OnFeatureBegin(featureId, featureKeyword))
                    GetOrCreateCapability(featureId, GetCapabilityName(static_cast<CapabilityType>(featureId)),
                                          ToWide(featureKeyword));
            }
            bInFeature = true;
            continue;
        }

        if (Contains(line, "*DefaultOption:")) {
            std::string_view token = ExtractValueToken(line);
            if (token.size() > kMaxGpdTextBytes)
                ++m_nDropped;
            else
                defaultKeyword = token;
        } else if (Contains(line, "*Name:") && bInOption) {
            // Taken only inside an option, because a feature has a "*Name:" line too. A name over
            // the limit is emptied and counted, but the option itself is kept.
            optionName = ExtractQuotedText(line);
            if (optionName.size() > kMaxGpdTextBytes) {
                ++m_nDropped;
                optionName = std::string_view();
            }
        } else if (Contains(line, "*Option:")) {
            // Set by the keyword line, not by the brace, so the option counts as open even when
            // its "{" is on the next line.
            bInOption = true;
            optionName = std::string_view();
            optionKeyword = ExtractValueToken(line);
            bOptionDropped = optionKeyword.size() > kMaxGpdTextBytes;
            if (bOptionDropped) {
                ++m_nDropped;
                optionKeyword = std::string_view();
            }
        } else if (Contains(line, "*MasterUnits:")) {
            std::string_view x, y;
            // A line without a readable pair leaves both texts empty, and both numbers become 0.
            // The other pair keywords below work the same way.
            ParsePair(line, x, y);
            m_nMasterUnitsX = PairNumber(x);
            m_nMasterUnitsY = PairNumber(y);
        } else if (Contains(line, "PORTRAIT")) {
            // Reached only when no earlier test matched, so "*Option: PORTRAIT" opens an option
            // and does not set the flag. Once set, it lets "*PrintableOrigin:" lines through until
            // the option closes, which keeps other orientations' origins out.
            bPortrait = true;
        } else if (Contains(line, "*PrintableOrigin:") && bPortrait) {
            std::string_view x, y;
            ParsePair(line, x, y);
            m_nOriginX = PairNumber(x);
            m_nOriginY = PairNumber(y);
        } else if (Contains(line, "*Constraints:") && bInOption) {
            if (!bFeatureDropped && !bOptionDropped)
                RecordConstraintLine(line, featureKeyword, optionKeyword, false);
        } else if (Contains(line, "*InvalidCombination")) {
            // Such a line names both sides itself, so it is recorded without an owner, wherever it
            // stands.
            RecordConstraintLine(line, std::string_view(), std::string_view(), true);
        } else if (Contains(line, "*DPI:")) {
            std::string_view x, y;
            ParsePair(line, x, y);
            m_nDpiX = PairNumber(x);
            m_nDpiY = PairNumber(y);
        } else if (Contains(line, "*TTFontName:")) {
            std::string_view font = ExtractQuotedText(line);
            if (font.size() > kMaxGpdTextBytes)
                ++m_nDropped;
            else
                OnFeatureBegin(ctSubstitutionTable, font);
        } else if (Contains(line, "*DisabledFeatures:")) {
            if (!bFeatureDropped && !bOptionDropped)
                RecordConstraintLine(line, featureKeyword, optionKeyword, false);
        } else if (Contains(line, "*MinSize")) {
            std::string_view x, y;
            ParsePair(line, x, y);
            m_nMinSizeX = PairNumber(x);
            m_nMinSizeY = PairNumber(y);
        } else if (Contains(line, "*MaxSize")) {
            std::string_view x, y;
            ParsePair(line, x, y);
            m_nMaxSizeX = PairNumber(x);
            m_nMaxSizeY = PairNumber(y);
        } else if (Contains(line, "*PageDimensions")) {
            std::string_view x, y;
            ParsePair(line, x, y);
            m_nPageWidth = PairNumber(x);
            m_nPageHeight = PairNumber(y);
        }
    }

    // These steps wait for the last line because a constraint or default can name an option that
    // stands further down. Their order matters: constraints are built after the items and values
    // exist.
    BuildTrayCombinations();
    BuildColorAdjustment();
    BuildResolution();
    NumberSourcesAndTypes();
    ApplyDefaultOptions();
    BuildConstraints();
    BuildOptionalTrayConstraints();
    return true;
}

// Stores the line without resolving its names. m_nConstraintElements never exceeds its limit, so
// the subtraction that gives the remaining room cannot wrap below zero.
void CGpdCapabilityReader::RecordConstraintLine(std::string_view line, std::string_view featureKeyword,
                                                std::string_view optionKeyword, bool bInvalidCombination)
{
    int nOver = 0;
    std::vector<std::string_view> aList;
    if (bInvalidCombination) {
        // The model holds pairs only: a pair out of a longer combination would forbid what
        // the file allows.
        aList = ParseList(line, 3, &nOver);
        if (nOver > 0 || aList.size() > 2) {
            ++m_nDropped;
            return;
        }
        if (aList.size() < 2)
            return;
        if (m_nConstraintElements + aList.size() > kMaxGpdConstraintElements) {
            // Both elements of the pair are counted as dropped.
            m_nDropped += 2;
            return;
        }
    } else {
        // When the room is used up nMax is 0: every element is counted as dropped, the list is
        // empty and no record is made.
        aList = ParseList(line, kMaxGpdConstraintElements - m_nConstraintElements, &nOver);
        m_nDropped += nOver;
        // A line that names nothing makes no rule.
        if (aList.empty())
            return;
    }
    m_nConstraintElements += aList.size();
    GpdConstraintRecord record;
    if (!bInvalidCombination)
        record.strOwner = MakeQualifiedName(featureKeyword, optionKeyword);
    // The elements remain views into m_text; only the owner's name is a copy.
    record.aList.swap(aList);
    m_aConstraintRecords.push_back(std::move(record));
}

// Value functions

std::string_view CGpdCapabilityReader::ExtractValueToken(std::string_view line)
{
    // "*Option: A4" gives "A4". A line without a colon, or with only blanks after it, gives an
    // empty text.
    size_t nColon = line.find(':');
    if (nColon == std::string_view::npos)
        return std::string_view();
    size_t nStart = line.find_first_not_of(" \t", nColon + 1);
    if (nStart == std::string_view::npos)
        return std::string_view();
    // CR is among the ends because a last line without LF keeps its CR.
    size_t nEnd = line.find_first_of(" \t\r\n", nStart);
    return line.substr(nStart, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nStart);
}

std::string_view CGpdCapabilityReader::ExtractQuotedText(std::string_view line)
{
    // The quotes themselves are left out: *Name: "Tray 1" gives Tray 1, with its blank.
    size_t nFirst = line.find('"');
    if (nFirst == std::string_view::npos)
        return std::string_view();
    size_t nNext = line.find('"', nFirst + 1);
    if (nNext == std::string_view::npos)
        return line.substr(nFirst + 1);
    return line.substr(nFirst + 1, nNext - nFirst - 1);
}

// "PAIR(600, 1200)" gives "600" and " 1200"; PairNumber skips the leading blank. When the closing
// parenthesis is missing, x is set and y stays empty, which reads as 0.
void CGpdCapabilityReader::ParsePair(std::string_view line, std::string_view& x, std::string_view& y)
{
    x = y = std::string_view();
    size_t nPair = line.find("PAIR(");
    if (nPair == std::string_view::npos)
        return;
    size_t nComma = line.find(',', nPair);
    if (nComma == std::string_view::npos)
        return;
    x = line.substr(nPair + 5, nComma - nPair - 5);
    // The last parenthesis of the line, and it must come after the comma, or the length of y would
    // wrap.
    size_t nClose = line.rfind(')');
    if (nClose != std::string_view::npos && nClose > nComma)
        y = line.substr(nComma + 1, nClose - nComma - 1);
}

// Reading stops at the first character that is no digit, so "600dpi" gives 600.
int CGpdCapabilityReader::PairNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    // The magnitude is held at one past the largest, so it never overflows.
    const long long nCap = static_cast<long long>(INT_MAX) + 1;
    long long nMagnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        nMagnitude = nMagnitude * 10 + (text[i] - '0');
        if (nMagnitude > nCap)
            nMagnitude = nCap;
    }
    if (bNegative)
        return static_cast<int>(-nMagnitude);
    return nMagnitude > INT_MAX ? INT_MAX : static_cast<int>(nMagnitude);
}

// "LIST(A, B)" gives "A" and " B": blanks stay in the elements. A text with no delimiter after it
// is not taken.
std::vector<std::string_view> CGpdCapabilityReader::ParseList(std::string_view line, size_t nMax, int* pnOver)
{
    std::vector<std::string_view> aList;
    size_t nList = line.find("LIST(");
    if (nList == std::string_view::npos)
        return aList;
    size_t nStart = nList + 5;
    for (;;) {
        size_t nEnd = line.find_first_of(",)\r\n", nStart);
        if (nEnd == std::string_view::npos)
            break;
        std::string_view element = line.substr(nStart, nEnd - nStart);
        // Scanning goes on after nMax is reached, so that *pnOver gets the full number of elements
        // left out.
        if (element.size() > kMaxGpdTextBytes || aList.size() >= nMax) {
            if (pnOver != nullptr && *pnOver < INT_MAX)
                ++*pnOver;
        } else {
            aList.push_back(element);
        }
        nStart = nEnd + 1;
    }
    return aList;
}

// Without an option there is no trailing dot: the name is the feature alone.
std::string CGpdCapabilityReader::MakeQualifiedName(std::string_view feature, std::string_view option)
{
    std::string name(feature);
    if (!option.empty()) {
        name += '.';
        name += option;
    }
    return name;
}

// Only the first dot splits, so "A.B.C" gives "A" and "B.C". Blanks inside a part go too:
// "InputBin. Tray 2" gives "InputBin" and "Tray2".
void CGpdCapabilityReader::SplitQualifiedName(std::string_view text, std::string& feature, std::string& option)
{
    // Blanks and tabs go from a text without a '.' too: "LIST(Collate, Staple)" names
    // Staple.
    auto strip = [](std::string_view part) { return RemoveSpaces(RemoveSpaces(part, ' '), '\t'); };
    size_t nDot = text.find('.');
    if (nDot == std::string_view::npos) {
        feature = strip(text);
        option.clear();
        return;
    }
    feature = strip(text.substr(0, nDot));
    option = strip(text.substr(nDot + 1));
}

std::string CGpdCapabilityReader::RemoveSpaces(std::string_view text, char ch)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ch)
            out += c;
    }
    return out;
}

// "64MB" gives "64". A text that starts with "MB" gives an empty part, just like one without it.
std::string_view CGpdCapabilityReader::TruncateAtMB(std::string_view text)
{
    if (text.size() < 2)
        return std::string_view();
    size_t nMB = text.find("MB");
    if (nMB == std::string_view::npos)
        return std::string_view();
    return text.substr(0, nMB);
}

CString CGpdCapabilityReader::IntToString(int n)
{
    CString text;
    text.Format(L"%d", n);
    return text;
}

CString CGpdCapabilityReader::ToWide(std::string_view text)
{
    // A view has no terminator, so the length is passed along. The cast cannot lose anything for
    // text taken from the file, which is at most 16 MiB long.
    return CString(text.data(), static_cast<int>(text.size()));
}
