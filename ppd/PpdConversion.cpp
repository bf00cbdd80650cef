// The PPD conversion: each logical line split into keyword text and value and handed to
// the branch its keyword names, then the post-passes and the three results.
#include "ppd/PpdMapper.h"

#include "foundation/Trace.h"
#include "gpd/FormsEnumerator.h"
#include "model/Capability.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

} // namespace

// Cuts the line at its first colon: "*OpenUI *Duplex/Sides: PickOne" gives the key "OpenUI
// *Duplex/Sides" and the value "PickOne". False means there is nothing to convert: no colon, a
// colon in first place, or only one character before it.
bool CPpdMapper::SplitLine(std::string_view line, std::string& key, std::string& value)
{
    size_t nColon = line.find(':');
    if (nColon == std::string_view::npos || nColon == 0)
        return false;
    // The first character, the '*' of a keyword, goes whatever it is.
    key.assign(line.substr(1, nColon - 1));
    // Further colons are skipped along with the blanks, so "*Key:: x" still gives "x".
    size_t nValue = line.find_first_not_of(" \t:", nColon + 1);
    value.assign(nValue == std::string_view::npos ? std::string_view() : line.substr(nValue));
    size_t nQuote = value.find('"');
    if (nQuote != std::string::npos) {
        // A quoted value starts at its first quote and keeps the quotes and everything after them;
        // branches that want the bare text call StripQuotes. Only an unquoted value loses its
        // trailing blanks.
        value.erase(0, nQuote);
    } else {
        size_t nEnd = value.find_last_not_of(" \t");
        value.erase(nEnd == std::string::npos ? 0 : nEnd + 1);
    }
    return !key.empty();
}

// With no forms passed in, Convert reads those of the local server.
int CPpdMapper::ConvertPpd(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                           CInstallableOptionsMap& installableOptions)
{
    return Convert(caps, installable, installableOptions, nullptr);
}

int CPpdMapper::ConvertPpd(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                           CInstallableOptionsMap& installableOptions, CFormsEnumerator& forms)
{
    return Convert(caps, installable, installableOptions, &forms);
}

// Reads the file, converts its lines in order, runs the post-passes and then hands over the
// installable lists. caps is filled as the lines come and may be partly filled after a failure,
// whereas the other two results change only on success. kNoForms also marks a finished conversion,
// one whose papers have no numbers.
int CPpdMapper::Convert(CPtrArray<CCapability>& caps, CSimpleArrayEx<CapabilityType>& installable,
                        CInstallableOptionsMap& installableOptions, CFormsEnumerator* pForms)
{
    // Declared outside the try block so that the handler can name the line reached.
    size_t nLine = 0;
    try {
        ReadPpdFile(m_strPath);
        if (m_lines.empty())
            return m_bOutOfMemory ? kOutOfMemory : kNoLines;

        // m_pForms may point at this local object, so it is cleared after the loop and again in
        // the handler; otherwise it would outlive what it points to.
        CFormsEnumerator localForms;
        if (pForms == nullptr) {
            localForms.ReadLocalServerForms();
            pForms = &localForms;
        }
        bool bNoForms = pForms->m_mapForms.empty();
        if (bNoForms)
            LogMessage(L"CPpdMapper::ConvertPpd(): no spooler forms: papers get no number");
        m_pForms = pForms;
        // These two flags last over all the lines: whichever of Resolution and Quality comes first
        // decides how the other is treated.
        bool bResolutionSeen = false;
        bool bQualitySeen = false;
        m_nNextOutputBinValue = 1;
        AddProtocolItems(caps);
        const size_t nLines = m_lines.size();
        for (nLine = 0; nLine < nLines; ++nLine)
            ConvertLine(m_lines[nLine], caps, bResolutionSeen, bQualitySeen);
        m_pForms = nullptr;

        // Both passes wait for the last line. VMOption lines, for one, are only collected in
        // m_vmOptions while the loop runs.
        ApplyDefaultResolution(caps);
        ApplyVmOptions(caps);
        // Built aside with the caller's allocator, because the contents are swapped into the
        // caller's list at the end.
        CSimpleArrayEx<CapabilityType> ids(installable.m_pAllocator);
        CInstallableOptionsMap options;
        // The options are keyed by the feature's position in the id list, not by its id. A feature
        // without lines still gets an entry, with an empty list, so positions and entries match.
        for (size_t i = 0; i < m_installableIds.size(); ++i) {
            if (!ids.Add(static_cast<CapabilityType>(m_installableIds[i])))
                m_bOutOfMemory = true;
            CSimpleArrayEx<CString> records;
            auto it = m_installableLines.find(static_cast<int>(i));
            if (it != m_installableLines.end()) {
                for (const std::string& record : it->second) {
                    if (!records.Add(StoredText(record)))
                        m_bOutOfMemory = true;
                }
            }
            if (!options.Add(static_cast<int>(i), records))
                m_bOutOfMemory = true;
        }
        // Failed additions only set the flag and the work goes on, so this one test covers the
        // lines, the passes and the lists above. It must stay ahead of the swaps.
        if (m_bOutOfMemory) {
            LogMessage(L"CPpdMapper::ConvertPpd(): '%s': out of memory", m_strPath.GetString());
            return kOutOfMemory;
        }
        SwapContents(installable, ids);
        SwapContents(installableOptions, options);
        LogMessage(L"CPpdMapper::ConvertPpd(): '%s': %d lines, %d capabilities, %d installable features",
                   m_strPath.GetString(), static_cast<int>(nLines), static_cast<int>(m_mapCapabilities.size()),
                   installable.GetSize());
        return bNoForms ? kNoForms : kConverted;
    } catch (...) {
        // Exhausted memory in the string and list code: what caps holds stays the caller's.
        m_pForms = nullptr;
        LogMessage(L"CPpdMapper::ConvertPpd(): '%s': out of memory at line %d", m_strPath.GetString(),
                   static_cast<int>(nLine) + 1);
        return kOutOfMemory;
    }
}

// Tries the whole key first, for keywords without an option, and then splits the key at its first
// blank into main keyword and option. The order of the tests matters, since a line goes to the
// first branch that fits. A key that matches nothing and has no blank is ignored.
void CPpdMapper::ConvertLine(const std::string& line, CPtrArray<CCapability>& caps, bool& bResolutionSeen,
                             bool& bQualitySeen)
{
    std::string key;
    std::string value;
    if (!SplitLine(line, key, value))
        return;

    // "DefaultInputSlot" is taken here. The slash test keeps out option lines whose option merely
    // contains the word, such as "InputSlot Default/Auto", which go on to their own branch.
    if (key.size() >= 7 && key.find("Default") != std::string::npos && key.find('/') == std::string::npos) {
        MapDefaultKeyword(key, value, caps);
    } else if (key == "FreeVM") {
        CCapability* pDefaults = GetOrCreateCapability(GetCapabilityName(ctDefaultDEVMODE), caps);
        // Room is checked before the item is made, so a full list costs no allocation.
        if (pDefaults != nullptr && CanAppendItem(pDefaults)) {
            StripQuotes(value);
            CString strName = KeywordToCapabilityName("FreeVM");
            // Every line adds an item of its own.
            CCapabilityItem* pItem = NewItem(strName, CString());
            if (AppendItem(pDefaults, pItem)) {
                AddParamIfMissing(pItem, L"ID", strName);
                AddParamIfMissing(pItem, L"VALUE", StoredText(value));
            }
        }
        AddParamIfMissing(GetOrCreateCapability(GetCapabilityName(ctAvailableMemory), caps), L"PPDKEYWORD",
                          CString(L"FreeVM"));
    } else if (key == "LanguageLevel") {
        StripQuotes(value);
        // Levels 1 to 3 exist; a huge number must not ask for that many items.
        int nLevels = std::min(ParseInt(value), 3);
        CCapability* pCap = GetOrCreateCapability(GetCapabilityName(ctPostScriptLanguage), caps);
        AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"LanguageLevel"));
        // Level 2 gives "PostScript 1" and "PostScript 2" with the values 1 and 2. Items already
        // there are skipped, so a repeated line adds none.
        for (int i = 1; pCap != nullptr && i <= nLevels; ++i) {
            CString strId;
            strId.Format(L"PostScript %d", i);
            if (FindItem(pCap, strId) != nullptr)
                continue;
            CCapabilityItem* pItem = NewNamedItem(pCap, strId);
            if (AppendItem(pCap, pItem))
                AddParamIfMissing(pItem, L"VALUE", FormatInt(i));
        }
        // The default takes the value as written, not the number capped at 3.
        AddDefaultDevmodeItem(caps, GetCapabilityName(ctPostScriptLanguage), StoredText(value));
    } else if (key == "ColorDevice") {
        // Any value but exactly "True" leaves the capability uncreated.
        if (value == "True")
            AddParamIfMissing(GetOrCreateCapability(KeywordToCapabilityName("ColorDevice"), caps), L"PPDKEYWORD",
                              CString(L"ColorDevice"));
    } else if (key == "Throughput") {
        AddParamIfMissing(GetOrCreateCapability(GetCapabilityName(ctPrintRate), caps), L"PPDKEYWORD",
                          CString(L"Throughput"));
    } else if (key == "SuggestedJobTimeout" || key == "SuggestedWaitTimeout" || key == "PrintPSErrors") {
        // Each of these keywords ends up in two places: a capability of its own that records the
        // PPD keyword, and an item among the defaults that holds the value.
        CCapability* pDefaults = GetOrCreateCapability(GetCapabilityName(ctDefaultDEVMODE), caps);
        if (pDefaults == nullptr)
            return;
        CString strName = KeywordToCapabilityName(key);
        if (key != "PrintPSErrors")
            StripQuotes(value);
        // Done before the check for room, so the capability exists even when the defaults can take
        // no more items.
        AddParamIfMissing(GetOrCreateCapability(strName, caps), L"PPDKEYWORD", WideText(key));
        if (!CanAppendItem(pDefaults))
            return;
        CCapabilityItem* pItem = NewItem(strName, CString());
        if (AppendItem(pDefaults, pItem)) {
            AddParamIfMissing(pItem, L"ID", strName);
            AddParamIfMissing(pItem, L"VALUE", StoredText(value));
        }
    } else if (key == "UIConstraints" || key == "NonUIConstraints") {
        ImportConstraint(value, caps);
    } else if (key == "HWMargins") {
        MapHWMargins(caps);
    } else if (key == "Protocols") {
        CCapability* pCap = GetOrCreateCapability(KeywordToCapabilityName("Protocols"), caps);
        if (pCap == nullptr)
            return;
        AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"Protocols"));
        // Words end at the next blank, or at the next tab once no blank is left.
        size_t nStart = 0;
        bool bBlanks = true;
        for (;;) {
            // "BCP TBCP\tPJL" gives BCP at the blank; then no blank is left, and the tab separates
            // TBCP from PJL. The last word runs to the end of the value.
            size_t nEnd = bBlanks ? value.find(' ', nStart) : std::string::npos;
            if (nEnd == std::string::npos) {
                bBlanks = false;
                nEnd = value.find('\t', nStart);
            }
            std::string word = value.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
            // The word serves as both option and translation, in the "option/translation" shape
            // that MapOption gets from other lines.
            std::string entry = word + "/" + word;
            MapOption(pCap, "Protocols", entry);
            if (nEnd == std::string::npos)
                break;
            nStart = nEnd + 1;
        }
    } else {
        size_t nBlank = FindBlank(key, 0);
        if (nBlank == std::string::npos)
            return;
        std::string main = key.substr(0, nBlank);
        std::string option = key.substr(nBlank + 1);
        if (main == "OpenUI" || main == "JCLOpenUI") {
            MapOpenUI(option, caps);
        } else if (main == "VMOption") {
            StripQuotes(value);
            std::string translation = GetTranslation(option);
            // Filed under the translation or, without one, under the option's text before the
            // slash. A later line with the same key replaces the value.
            m_vmOptions[translation.empty() ? option.substr(0, option.find('/')) : translation] = value;
        } else if (main == "Font") {
            CString strName = KeywordToCapabilityName("Font");
            if (strName.IsEmpty())
                return;
            MapCoverAndColorOptions(caps, "Font");
            CCapability* pCap = GetOrCreateCapability(strName, caps);
            AddParamIfMissing(pCap, L"PPDKEYWORD", CString(L"Font"));
            CString strFont = FindFontName(WideText(option));
            // An unknown font, one already listed or a full list ends the line here, before a
            // number is used up.
            if (pCap == nullptr || strFont.IsEmpty() || FindItem(pCap, strFont) != nullptr || !CanAppendItem(pCap))
                return;
            CCapabilityItem* pItem = NewItem(strFont, strFont);
            if (pItem == nullptr)
                return;
            // Fonts are numbered in the order they are first met; the counter moves only once
            // there is an item to carry the number.
            AddParamIfMissing(pItem, L"VALUE", FormatInt(m_nNextFontValue++));
            AppendItem(pCap, pItem);
        } else if (main == "ImageableArea") {
            MapImageableArea(option, value);
        } else if (main == "PaperDimension") {
            MapPaperDimension(option, value, caps);
        } else if (main == "LeadingEdge") {
            MapLeadingEdge(option, caps);
        } else if (main == "VRDPageSize") {
            MapVrdPageSize(option, value, caps);
        } else if (main == "ParamCustomPageSize") {
            MapParamCustomPageSize(option, value, caps);
        } else if (main == "MediaType") {
            MapMediaType(option, caps);
        } else if (main == "InputSlot") {
            MapInputSlot(option, caps);
        } else if (IsOneOf(main, { "Collate", "JCLBanner", "VRDReverseDuplex", "VRDPassthrough", "DuplexUnit",
                                   "PrinterHardDisk", "PaperPolicy", "JCLSeparatorsSource", "RequiresPageRegion",
                                   "LandscapeOrientation", "PageRegion", "CloseUI", "PageSize", "JCLPaperCurl",
                                   "CustomPageSize" })) {
            // Their options come through the OpenUI lines, the paper lines and the constraints.
        } else if (main == "JCLOutputBin") {
            MapOutputBin(option, caps);
        } else if (main == "Resolution" && !bQualitySeen) {
            // Makes any later Quality line be dropped. Once a Quality line has come first,
            // Resolution no longer enters this branch and goes to MapUIOption like an ordinary
            // option.
            bResolutionSeen = true;
            MapResolution(option, caps);
        } else if (main == "InstalledMemory") {
            MapInstalledMemory(option, caps);
        } else if (IsOneOf(main, { "JCLFrontCoverSource", "JCLBackCoverSource", "JCLFrontBackCoverSource",
                                   "JCLFrontCoverType", "JCLBackCoverType", "JCLFrontBackCoverType",
                                   "JCLFrontCoverSize", "JCLBackCoverSize", "JCLFrontBackCoverSize" })) {
            // Only the keyword is passed on; the option of the line plays no part.
            MapCoverKeyword(main, caps);
        } else if (IsOneOf(main, { "OptTray2", "OptTray3", "OptTray4", "OptTray5", "OptTray6" })) {
            MapOptionalTray(main, option, caps);
        } else {
            if (main == "Quality") {
                // Resolution came first, so Quality lines add nothing.
                if (bResolutionSeen)
                    return;
                bQualitySeen = true;
            }
            // Takes every main keyword that no branch above claimed. The ones listed in the empty
            // branch are claimed there precisely so that they do not arrive here as options.
            MapUIOption(caps, main, option);
        }
    }
}
