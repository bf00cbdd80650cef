/*
 * Runs ZepEnumHalvoAdminCapabilities on model and configuration files written to a temporary
 * folder, and checks the count it returns, what its callback is shown, what it stores and what it
 * traces. The callback type has no context argument, so Record finds the test's Caller through
 * g_caller, which the fixture sets before each test and clears after it. The expectations follow
 * one pattern: the configuration's value goes before the model's, a setting with neither is on,
 * and an answer is stored only where it differs from what the files say. The tests towards the end
 * make the save fail, hold its mutex or run two calls at once.
 */
#include "entry/AdminExport.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"

#include "EntryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace {

// One call of the callback. The display name is kept in two fields because a null name (no names
// were asked for) and an empty one (no name was found) are different results.
struct Seen
{
    std::wstring name;
    int value;
    bool hasDisplay;
    std::wstring display;
};

// The callback of a test: records what it was shown and answers from a table.
struct Caller
{
    std::vector<Seen> seen;
    // A setting without an entry here keeps the value it was shown, which stands for an
    // administrator who changes nothing.
    std::map<std::wstring, int> answers;
    int stopAfter = -1;   // return 0 at this (1-based) call
    // Makes the call numbered stopAfter throw instead of returning 0; without stopAfter it has no
    // effect.
    bool throwAt = false;
};
Caller* g_caller = nullptr;

// Each call is recorded before anything else, so seen.size() is its 1-based number, which is what
// stopAfter is compared with; the default of -1 matches no call. The value is copied before the
// answer replaces it.
int __cdecl Record(const wchar_t* name, int* pValue, const wchar_t* displayName)
{
    Caller& c = *g_caller;
    c.seen.push_back({ name, *pValue, displayName != nullptr, displayName ? displayName : L"" });
    auto it = c.answers.find(name);
    // The answer is given before the stop or the throw, so a test can see what becomes of an
    // answer from the last call.
    if (it != c.answers.end())
        *pValue = it->second;
    if (c.throwAt && static_cast<int>(c.seen.size()) == c.stopAfter)
        throw 42;
    return static_cast<int>(c.seen.size()) == c.stopAfter ? 0 : 1;
}

// Model: which of the six settings are offered, and the DefaultDEVMODE items.
std::string ModelXml(const std::map<std::string, std::string>& offered, const std::map<std::string, std::string>& items)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Model><Capabilities>\n";
    for (auto& o : offered)
        x += "<Capability ID=\"" + o.first + "\" VALUE=\"" + o.second + "\"/>\n";
    x += "<Capability ID=\"DefaultDEVMODE\"><Items>\n";
    // The value "-" stands for an item without a VALUE attribute. Being maps, the arguments put
    // the entries in the file in the order of their IDs, whatever order the test lists them in.
    for (auto& i : items)
        x += i.second == "-" ? "<Item ID=\"" + i.first + "\"/>\n"
                             : "<Item ID=\"" + i.first + "\" VALUE=\"" + i.second + "\"/>\n";
    x += "</Items></Capability>\n</Capabilities></Model>\n";
    return x;
}

// The Duplex capability has nothing to do with the settings offered. It is there so that a test
// can see that storing answers keeps the rest of the file.
std::string ConfigXml(const std::map<std::string, std::string>& items)
{
    std::string x = "<Model><Capabilities><Capability ID=\"Duplex\" LOCK=\"TRUE\"/>"
                    "<Capability ID=\"DefaultDEVMODE\"><Items>";
    for (auto& i : items)
        x += "<Item ID=\"" + i.first + "\" VALUE=\"" + i.second + "\"/>";
    x += "</Items></Capability></Capabilities></Model>";
    return x;
}

// Each test gets a folder of its own with the feature and translation files in it. The model and
// configuration files are only named here, so a test that writes neither runs with both missing.
class AdminExportTest : public ::testing::Test
{
protected:
    TempDir m_dir;
    Caller m_caller;
    std::wstring m_model, m_config;

    void SetUp() override
    {
        g_caller = &m_caller;
        m_model = m_dir.File(L"vl5100c.xml");
        m_config = m_dir.File(L"vl5100cf.xml");
        // The export is given only the model's path, so these two files are found by their names
        // beside it. The three features cover the cases of a display name: a text in the group
        // "Common", a text in a group named after the ID, and no NAME at all.
        WriteFileBytes(m_dir.File(L"vl5100F.xml"),
                       "<Features><Feature ID=\"AutoConfiguration\" NAME=\"IDS_AUTO\"/>"
                       "<Feature ID=\"Statora\" NAME=\"IDS_STATORA\"/><Feature ID=\"Freshline\"/></Features>");
        WriteFileBytes(m_dir.File(L"vl5100en.xml"),
                       "<Translation><Messages ID=\"Common\"><Message><Id>IDS_AUTO</Id><Value>Automatic configuration</Value>"
                       "</Message></Messages><Messages ID=\"IDS_STATORA\"><Message><Id>IDS_STATORA</Id>"
                       "<Value>Job statistics</Value></Message></Messages></Translation>");
    }
    void TearDown() override { g_caller = nullptr; }

    void Model(const std::map<std::string, std::string>& offered, const std::map<std::string, std::string>& items)
    {
        WriteFileBytes(m_model, ModelXml(offered, items));
    }

    // The two flags pass a null configuration path or a null callback, which the export takes as
    // "no configuration" and "count only".
    unsigned long Run(const wchar_t* lang, int readOnly, bool withConfig = true, bool withProc = true)
    {
        return ZepEnumHalvoAdminCapabilities(m_model.c_str(), lang, withConfig ? m_config.c_str() : nullptr, readOnly,
                                             withProc ? Record : nullptr);
    }

    // DefaultDEVMODE items of the configuration file, ID -> VALUE.
    std::map<std::wstring, std::wstring> ConfigItems()
    {
        std::map<std::wstring, std::wstring> out;
        // Declared before the document and the list, so that it is destroyed after them: the COM
        // pointers must be released while COM is still initialized.
        ComScope com;
        CDomParser doc;
        doc.SetFilePath(m_config.c_str());
        CComPtr<IXMLDOMNodeList> list(
            doc.SelectNodesF(L"/Model/Capabilities/Capability[@ID='DefaultDEVMODE']/Items/Item"));
        for (long i = 0; i < GetListLength(list); ++i) {
            CComPtr<IXMLDOMNode> item(GetListItem(list, i));
            // An ID that occurs twice takes one entry with the last value, so size() counts
            // different IDs, not items.
            out[GetAttributeText(item, L"ID").GetString()] = GetAttributeText(item, L"VALUE").GetString();
        }
        return out;
    }
};

const std::map<std::string, std::string> kAllOffered = {
    { "AutoConfiguration", "TRUE" }, { "EcoPrintingPreview", "TRUE" }, { "Statora", "TRUE" },
    { "AMPVCollector", "TRUE" },     { "EMFSpooling", "TRUE" },        { "Freshline", "TRUE" },
};

} // namespace

// The other arguments are all usable, so the null path alone ends the call, and it does so before
// the enter line that every other call would trace.
TEST_F(AdminExportTest, NullModelReturnsZeroWithoutTrace)
{
    LogCapture cap;
    EXPECT_EQ(0u, ZepEnumHalvoAdminCapabilities(nullptr, L"en", m_config.c_str(), 1, Record));
    EXPECT_TRUE(cap.Text().empty());
    EXPECT_TRUE(m_caller.seen.empty());
}

// The model file lists the settings by ID, with AMPVCollector first, while the callback sees
// AutoConfiguration first. The order is thus the export's own and not the file's.
TEST_F(AdminExportTest, OffersInFixedOrderWithValuesFromModelAndConfiguration)
{
    Model({ { "Freshline", "TRUE" }, { "AutoConfiguration", "TRUE" }, { "Statora", "true" }, { "EMFSpooling", "FALSE" },
            { "EcoPrintingPreview", "TRUE" }, { "AMPVCollector", "TRUE" } },
          { { "AutoConfiguration", "TRUE" }, { "EcoPrintingPreview", "FALSE" }, { "AMPVCollector", "-" } });
    WriteFileBytes(m_config, ConfigXml({ { "AutoConfiguration", "FALSE" } }));
    EXPECT_EQ(4u, Run(nullptr, 1));
    ASSERT_EQ(4u, m_caller.seen.size());
    // Statora "true" is not offered (exact text), EMFSpooling not at all.
    EXPECT_EQ(L"AutoConfiguration", m_caller.seen[0].name);
    EXPECT_EQ(0, m_caller.seen[0].value);   // model TRUE, configuration FALSE
    EXPECT_EQ(L"EcoPrintingPreview", m_caller.seen[1].name);
    EXPECT_EQ(0, m_caller.seen[1].value);
    EXPECT_EQ(L"AMPVCollector", m_caller.seen[2].name);
    EXPECT_EQ(0, m_caller.seen[2].value);   // an item without VALUE is off
    EXPECT_EQ(L"Freshline", m_caller.seen[3].name);
    EXPECT_EQ(1, m_caller.seen[3].value);   // no item anywhere: on
    for (auto& s : m_caller.seen)
        EXPECT_FALSE(s.hasDisplay);         // no language asked
}

// Only the exact text TRUE offers a setting, so "1" does not. The call may write, but with nobody
// asked there is nothing to store.
TEST_F(AdminExportTest, NothingOfferedNeverCallsBack)
{
    Model({ { "AutoConfiguration", "FALSE" }, { "Statora", "1" } }, { { "AutoConfiguration", "TRUE" } });
    WriteFileBytes(m_config, ConfigXml({}));
    std::string before = ReadFileBytes(m_config);
    EXPECT_EQ(0u, Run(L"en", 0));
    EXPECT_TRUE(m_caller.seen.empty());
    EXPECT_EQ(before, ReadFileBytes(m_config));
}

// Neither file exists here. A model that cannot be found counts as one that offers nothing, and
// the callback is not called.
TEST_F(AdminExportTest, MissingModelOffersNothing)
{
    EXPECT_EQ(0u, Run(L"en", 1));
    EXPECT_TRUE(m_caller.seen.empty());
}

// The call is not read-only and five of the settings have no model item, yet without a callback
// there are no answers, and so no file is made.
TEST_F(AdminExportTest, CountOnlyWritesNothing)
{
    Model(kAllOffered, { { "AutoConfiguration", "TRUE" } });
    EXPECT_EQ(6u, Run(nullptr, 0, true, false));
    EXPECT_FALSE(FileExists(m_config));
}

// A return of 0 ends the calls but does not discard the answer given with it. AutoConfiguration
// was left as the model has it, and the four settings after the second were not asked, so exactly
// one item is stored.
TEST_F(AdminExportTest, StopAtSecondSettingStillRecordsItsAnswer)
{
    Model(kAllOffered, { { "AutoConfiguration", "TRUE" }, { "EcoPrintingPreview", "TRUE" } });
    m_caller.stopAfter = 2;
    m_caller.answers[L"EcoPrintingPreview"] = 0;
    EXPECT_EQ(2u, Run(nullptr, 0));
    EXPECT_EQ(2u, m_caller.seen.size());
    auto items = ConfigItems();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(L"FALSE", items[L"EcoPrintingPreview"]);
}

// The model says off and the answer is on, so the answer has to be stored although there is no
// file yet. The count of five elements shows that nothing beyond the path to the item is made.
TEST_F(AdminExportTest, WriteBackIntoMissingFileBuildsTheTree)
{
    Model({ { "Statora", "TRUE" } }, { { "Statora", "FALSE" } });
    m_caller.answers[L"Statora"] = 1;
    EXPECT_EQ(1u, Run(nullptr, 0));
    ComScope com;
    CDomParser doc;
    doc.SetFilePath(m_config.c_str());
    CComPtr<IXMLDOMElement> root(doc.GetDocumentElement());
    EXPECT_EQ(CString(L"Model"), GetNodeName(root));
    CComPtr<IXMLDOMNodeList> all(doc.SelectNodesF(L"//*"));
    ASSERT_EQ(5, GetListLength(all));   // Model, Capabilities, Capability, Items, Item
    CComPtr<IXMLDOMNode> item(
        doc.SelectSingleNode(L"/Model/Capabilities/Capability[@ID='DefaultDEVMODE']/Items/Item[@ID='Statora']"));
    EXPECT_EQ(CString(L"TRUE"), GetAttributeText(item, L"VALUE"));
}

// Covers each way an answer can go. AutoConfiguration has an item in the file, which is changed;
// Freshline has none and gets one; Statora's answer of 2 means off, which the model says already.
TEST_F(AdminExportTest, WriteBackIntoExistingFileUpdatesAndAppends)
{
    Model(kAllOffered, { { "AutoConfiguration", "TRUE" }, { "Statora", "FALSE" } });
    WriteFileBytes(m_config, ConfigXml({ { "AutoConfiguration", "TRUE" }, { "PaperSize", "9" } }));
    m_caller.answers[L"AutoConfiguration"] = 0;
    m_caller.answers[L"Statora"] = 2;   // anything but 1 is off
    m_caller.answers[L"Freshline"] = 0;
    EXPECT_EQ(6u, Run(nullptr, 0));
    auto items = ConfigItems();
    EXPECT_EQ(L"FALSE", items[L"AutoConfiguration"]);
    EXPECT_EQ(L"FALSE", items[L"Freshline"]);
    EXPECT_EQ(L"9", items[L"PaperSize"]);   // the other items stay
    // Statora answered off, as the model has it: not recorded.
    EXPECT_EQ(0u, items.count(L"Statora"));
    // Settings without a model item are recorded as answered (on).
    EXPECT_EQ(L"TRUE", items[L"EcoPrintingPreview"]);
    // Looked up in the raw text, as ConfigItems reads only the DefaultDEVMODE items and would not
    // notice a lost Duplex entry.
    std::string text = ReadFileBytes(m_config);
    EXPECT_NE(std::string::npos, text.find("LOCK=\"TRUE\""));
}

// Every setting has a model item here. This matters because one without an item is stored even
// when the answer is left as shown, and the file would then change.
TEST_F(AdminExportTest, UnchangedAnswersRecordNothingAndLeaveFileAlone)
{
    Model(kAllOffered, { { "AutoConfiguration", "TRUE" }, { "EcoPrintingPreview", "FALSE" }, { "Statora", "FALSE" },
                         { "AMPVCollector", "TRUE" }, { "EMFSpooling", "TRUE" }, { "Freshline", "FALSE" } });
    // The file holds other settings and one of these with the model's value.
    WriteFileBytes(m_config, ConfigXml({ { "Statora", "FALSE" }, { "PaperSize", "9" } }));
    std::string before = ReadFileBytes(m_config);
    EXPECT_EQ(6u, Run(nullptr, 0));
    EXPECT_EQ(before, ReadFileBytes(m_config));
}

TEST_F(AdminExportTest, ChangeBackToModelValueOverridesConfiguration)
{
    // The file says off, the model on; the administrator turns it on again.
    Model({ { "Statora", "TRUE" } }, { { "Statora", "TRUE" } });
    WriteFileBytes(m_config, ConfigXml({ { "Statora", "FALSE" } }));
    m_caller.answers[L"Statora"] = 1;
    EXPECT_EQ(1u, Run(nullptr, 0));
    ASSERT_EQ(1u, m_caller.seen.size());
    // Shown as off because the file goes before the model. The answer equals the model's value but
    // not the file's, so it is stored as TRUE; leaving it out would keep the setting off.
    EXPECT_EQ(0, m_caller.seen[0].value);
    EXPECT_EQ(L"TRUE", ConfigItems()[L"Statora"]);
}

TEST_F(AdminExportTest, OffAnswerOverNonStandardModelTextIsRecorded)
{
    // "true" in small letters is off here but on to a case-blind reader: the answer
    // "off" must be stored.
    Model({ { "Statora", "TRUE" } }, { { "Statora", "true" } });
    // The answer is the same as the value shown, so comparing those two alone would store nothing.
    // It is the model's text, which is not FALSE, that makes it necessary.
    m_caller.answers[L"Statora"] = 0;
    EXPECT_EQ(1u, Run(nullptr, 0));
    EXPECT_EQ(L"FALSE", ConfigItems()[L"Statora"]);
}

// The file decides each time, against the model: "1" turns on what the model has as "0", "12" what
// it has as FALSE, and "0" turns off what it has as TRUE.
TEST_F(AdminExportTest, NumericValuesCountAsOn)
{
    Model({ { "AutoConfiguration", "TRUE" }, { "Statora", "TRUE" }, { "Freshline", "TRUE" } },
          { { "AutoConfiguration", "0" }, { "Statora", "FALSE" }, { "Freshline", "TRUE" } });
    WriteFileBytes(m_config, ConfigXml({ { "AutoConfiguration", "1" }, { "Statora", "12" }, { "Freshline", "0" } }));
    EXPECT_EQ(3u, Run(nullptr, 1));
    ASSERT_EQ(3u, m_caller.seen.size());
    EXPECT_EQ(1, m_caller.seen[0].value);
    EXPECT_EQ(1, m_caller.seen[1].value);
    EXPECT_EQ(0, m_caller.seen[2].value);
}

// Both values keep the call from writing, but only 1 is traced as TRUE. The answer differs from
// the model, so a call allowed to write would have made the file.
TEST_F(AdminExportTest, ReadOnlyWritesNothing)
{
    for (int readOnly : { 1, 2 }) {
        Model({ { "Statora", "TRUE" } }, { { "Statora", "FALSE" } });
        m_caller.seen.clear();
        m_caller.answers[L"Statora"] = 1;
        LogCapture cap;
        EXPECT_EQ(1u, Run(L"en", readOnly));
        EXPECT_FALSE(FileExists(m_config));
        std::wstring text = cap.Text();
        EXPECT_NE(std::wstring::npos, text.find(readOnly == 1 ? L"ReadOnly = TRUE" : L"ReadOnly = FALSE"));
    }
}

// EMFSpooling has no feature entry and Freshline has one without NAME. Both get an empty display
// name and not a null one, since names were asked for.
TEST_F(AdminExportTest, DisplayNames)
{
    Model({ { "AutoConfiguration", "TRUE" }, { "Statora", "TRUE" }, { "Freshline", "TRUE" }, { "EMFSpooling", "TRUE" } }, {});
    EXPECT_EQ(4u, Run(L"en", 1, false));
    ASSERT_EQ(4u, m_caller.seen.size());
    EXPECT_EQ(L"Automatic configuration", m_caller.seen[0].display);   // from "Common"
    EXPECT_EQ(L"Job statistics", m_caller.seen[1].display);            // from its own group
    EXPECT_EQ(L"EMFSpooling", m_caller.seen[2].name);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(m_caller.seen[i].hasDisplay);   // a localizer exists, the name is empty
        EXPECT_EQ(L"", m_caller.seen[i].display);
    }
    // Not read-only: no names, even with a language.
    m_caller.seen.clear();
    // The configuration path is null, so this call has nowhere to store answers although it is not
    // read-only.
    Run(L"en", 0, false);
    for (auto& s : m_caller.seen)
        EXPECT_FALSE(s.hasDisplay);
}

// The language becomes part of a file name, so a text with a separator, a drive or ".." could lead
// out of the model's folder. Such a language costs only the names: the setting is still offered,
// with a null display name.
TEST_F(AdminExportTest, LanguageThatNamesAnotherFolderGivesNoNames)
{
    Model({ { "AutoConfiguration", "TRUE" } }, {});
    for (const wchar_t* lang : { L"..\\..\\x", L"en/../en", L"C:en", L"sub\\en", L".." }) {
        m_caller.seen.clear();
        EXPECT_EQ(1u, Run(lang, 1, false));
        ASSERT_EQ(1u, m_caller.seen.size());
        EXPECT_FALSE(m_caller.seen[0].hasDisplay) << WideToUtf8(lang);
    }
}

// Record throws an int, so catching std::exception alone would not be enough to keep it inside the
// export. The third call is counted though it never returned, and no answer is stored, not even
// the first two, which a normal return would have recorded.
TEST_F(AdminExportTest, ExceptionFromCallbackReturnsCountSoFar)
{
    Model(kAllOffered, {});
    m_caller.stopAfter = 3;
    m_caller.throwAt = true;
    EXPECT_EQ(3u, Run(nullptr, 0));
    EXPECT_FALSE(FileExists(m_config));
}

TEST_F(AdminExportTest, TraceLines)
{
    // The language and configuration paths are null on purpose, to see them traced as [NULL].
    Model({ { "Statora", "TRUE" } }, {});
    LogCapture cap;
    EXPECT_EQ(1u, ZepEnumHalvoAdminCapabilities(m_model.c_str(), nullptr, nullptr, 1, Record));
    auto lines = cap.Lines();
    ASSERT_EQ(4u, lines.size());
    // Thread number and time vary from run to run, so the header is matched by its form: at least
    // four digits, then hours, minutes, seconds and milliseconds.
    const std::wstring header = L"\\[Thread: \\d{4,}  Time: \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\]  ";
    const std::wstring sig = L"unsigned long __cdecl ZepEnumHalvoAdminCapabilities\\(const wchar_t \\*,const wchar_t \\*,"
                             L"const wchar_t \\*,int,int \\(__cdecl \\*\\)\\(const wchar_t \\*,int \\*,const wchar_t \\*\\)\\)";
    EXPECT_TRUE(std::regex_match(lines[0], std::wregex(header + L"<<< Function " + sig + L" : enter")));
    std::wstring params = L"=== Function ZepEnumHalvoAdminCapabilities : CXMLPath = " + m_model +
                          L", LangID = [NULL], CFXMLPath = [NULL], ReadOnly = TRUE, EnumProc = 0x";
    // Searched for and not matched whole, because the line starts with the header and ends with
    // the callback's address, which is not known beforehand.
    EXPECT_NE(std::wstring::npos, lines[1].find(params)) << WideToUtf8(lines[1]);
    EXPECT_TRUE(std::regex_match(lines[2], std::wregex(header + L">>> Function " + sig + L" : leave after \\d+\\.\\d{3} sec\\.")));
    EXPECT_EQ(L"", lines[3]);
}

TEST_F(AdminExportTest, ComIsBalancedOnThreadInOtherApartment)
{
    Model({ { "Statora", "TRUE" } }, {});
    ComScope mta(COINIT_MULTITHREADED);
    // S_OK, and not S_FALSE, means that this is the thread's first initialization. One
    // CoUninitialize too many in the export would therefore close the apartment.
    ASSERT_EQ(S_OK, mta.Result());
    // The export runs on a thread whose apartment is already chosen and has to work in it,
    // whichever one it would ask for itself.
    EXPECT_EQ(1u, Run(nullptr, 1, false));
    // Still in the multithreaded apartment: the export did not uninitialize it.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

TEST_F(AdminExportTest, ExportedByNameFromTheLibrary)
{
    Model({ { "AutoConfiguration", "TRUE" }, { "Freshline", "TRUE" } }, { { "Freshline", "FALSE" } });
    HMODULE h = LoadLibraryW(LibraryPath().c_str());
    ASSERT_NE(nullptr, h);
    // Taking the type from the declaration makes the compiler check the call below against the
    // header. The name is looked up undecorated, as a caller without an import library would do
    // it.
    auto pfn = reinterpret_cast<decltype(&ZepEnumHalvoAdminCapabilities)>(
        reinterpret_cast<void*>(GetProcAddress(h, "ZepEnumHalvoAdminCapabilities")));
    ASSERT_NE(nullptr, pfn);
    m_caller.answers[L"Freshline"] = 1;
    // The answer goes through the library's own copy of the code, and the result is read from the
    // file, so the whole path is covered and not just the export's name.
    EXPECT_EQ(2u, pfn(m_model.c_str(), nullptr, m_config.c_str(), 0, Record));
    EXPECT_EQ(L"TRUE", ConfigItems()[L"Freshline"]);
    FreeLibrary(h);
}

TEST_F(AdminExportTest, ConfigurationFileThatCannotTakeTheAnswersIsLeftAlone)
{
    Model({ { "Statora", "TRUE" } }, { { "Statora", "FALSE" } });
    // The field why is the part of the trace line that differs from case to case; what only labels
    // a failure.
    const struct
    {
        const char* what;
        std::string text;
        const wchar_t* why;
    } cases[] = {
        // Another root: a second root would make the file unreadable.
        { "other root", "<Settings><X/></Settings>", L"the configuration file's root element is not Model" },
        { "other root with a Model inside", "<Settings><Model><Capabilities/></Model></Settings>",
          L"the configuration file's root element is not Model" },
        // Not XML: what it holds is not for this call to replace.
        { "malformed", "<Model><Capabilities></Model>", L"the configuration file cannot be read" },
        { "no markup", "administrator's notes", L"the configuration file cannot be read" },
    };
    for (const auto& c : cases) {
        WriteFileBytes(m_config, c.text);
        m_caller.answers[L"Statora"] = 1;
        std::vector<std::wstring> lines;
        {
            LogCapture capture;
            // The callback is asked and the setting counted as usual: a file that cannot take the
            // answers affects only the storing.
            EXPECT_EQ(1u, Run(nullptr, 0)) << c.what;
            lines = capture.Lines();
        }
        // Compared byte for byte, so that even a rewrite with the same meaning would fail the
        // test.
        EXPECT_EQ(c.text, ReadFileBytes(m_config)) << c.what;
        std::wstring expected = L"=== Function ZepEnumHalvoAdminCapabilities : " + std::wstring(c.why) +
                                L": the answers were not stored in '" + m_config + L"'";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::wstring& l) { return l.find(expected) != std::wstring::npos; }))
            << c.what;
    }
}

// A file of no bytes holds no settings that could be lost, so it is treated like a missing one,
// unlike the unreadable files of the test before.
TEST_F(AdminExportTest, EmptyConfigurationFileIsWrittenAfresh)
{
    Model({ { "Statora", "TRUE" } }, { { "Statora", "FALSE" } });
    WriteFileBytes(m_config, "");
    m_caller.answers[L"Statora"] = 1;
    EXPECT_EQ(1u, Run(nullptr, 0));
    auto items = ConfigItems();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(L"TRUE", items[L"Statora"]);
    // Read back, it is an ordinary configuration file.
    ComScope com;
    CDomParser doc;
    doc.SetFilePath(m_config.c_str());
    CComPtr<IXMLDOMNodeList> all(doc.SelectNodesF(L"//*"));
    // The same five elements that a new file gets: Model, Capabilities, Capability, Items and
    // Item.
    EXPECT_EQ(5, GetListLength(all));
}

// A save that fails on the way to disk: the settings are still counted and answered, the
// file stays byte for byte, no temporary file is left, and the trace says so.
TEST_F(AdminExportTest, AFailedWriteKeepsTheFileAndStoresNothing)
{
    // Both answers below differ from what the files say, so each round really has something to
    // save.
    Model(kAllOffered, { { "Statora", "FALSE" }, { "Freshline", "TRUE" } });
    // The XML declaration and the line ends are there so that writing the document anew, even with
    // equal content, is likely to show in the comparison.
    const std::string previous = "<?xml version=\"1.0\"?>\r\n" + ConfigXml({ { "Freshline", "TRUE" } }) + "\r\n";
    for (const FailingWriteCase& c : kFailingWriteCases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(m_config, previous);
        // The names of all files before the call; the same set afterwards shows that no temporary
        // file stayed behind.
        std::set<std::wstring> before = RelativeFiles(m_dir.Path());
        m_caller.seen.clear();
        m_caller.answers = { { L"Statora", 1 }, { L"Freshline", 0 } };
        LogCapture log;
        unsigned long count = 0;
        {
            // Writes fail only inside this block. The checks, and the next round's WriteFileBytes,
            // need a working file system again.
            FailingWrites failing(c.kind, c.cbRoom);
            count = Run(nullptr, 0);
        }
        EXPECT_EQ(6u, count);
        EXPECT_EQ(6u, m_caller.seen.size());
        EXPECT_EQ(previous, ReadFileBytes(m_config));
        EXPECT_EQ(before, RelativeFiles(m_dir.Path()));
        std::wstring text = log.Text();
        // Two lines are expected: the export's own, saying that the answers were not stored, and
        // that of ReplaceFileContent, saying that the file was kept.
        EXPECT_NE(std::wstring::npos,
                  text.find(L"=== Function ZepEnumHalvoAdminCapabilities : the configuration file cannot be saved: "
                            L"the answers were not stored in '" +
                            m_config + L"'"))
            << WideToUtf8(text);
        EXPECT_NE(std::wstring::npos, text.find(L"ReplaceFileContent: \"" + m_config + L"\" is kept as it was"))
            << WideToUtf8(text);
    }
}

namespace {

// Uses neither g_caller nor any other shared state, so it can run on one thread while
// AnswerFreshlineOn runs on another. The other settings keep the value shown, and returning 1 lets
// the calls go on.
int __cdecl AnswerStatoraOn(const wchar_t* name, int* pValue, const wchar_t*)
{
    if (std::wstring(name) == L"Statora")
        *pValue = 1;
    return 1;
}

int __cdecl AnswerFreshlineOn(const wchar_t* name, int* pValue, const wchar_t*)
{
    if (std::wstring(name) == L"Freshline")
        *pValue = 1;
    return 1;
}

// Holds the administrator answers' mutex on a thread of its own (a mutex is its owner
// thread's to take again) until released.
class HeldAnswersTurn
{
public:
    // Returns only when the thread owns the mutex, so the test's next call is sure to find it
    // taken. Both events exist before the thread starts, as the thread uses them.
    HeldAnswersTurn()
    {
        m_hTaken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this] {
            HANDLE hMutex = CreateMutexW(nullptr, FALSE, kAdminAnswersMutexName);
            WaitForSingleObject(hMutex, INFINITE);
            SetEvent(m_hTaken);
            WaitForSingleObject(m_hRelease, INFINITE);
            // A mutex can be released only by the thread that owns it, so the destructor just
            // signals and the release happens here.
            ReleaseMutex(hMutex);
            CloseHandle(hMutex);
        });
        WaitForSingleObject(m_hTaken, INFINITE);
    }
    ~HeldAnswersTurn()
    {
        SetEvent(m_hRelease);
        // The thread has to end before the events are closed, since it may still be waiting on
        // one. After the join the mutex is free, so a call made next can store at once.
        m_thread.join();
        CloseHandle(m_hTaken);
        CloseHandle(m_hRelease);
    }

private:
    HANDLE m_hTaken;
    HANDLE m_hRelease;
    std::thread m_thread;
};

} // namespace

// While another call stores its answers, a call's own are asked and counted but not
// stored: the file stays as it was, and the trace says why.
TEST_F(AdminExportTest, AnswersWaitForAnotherCallsTurn)
{
    Model(kAllOffered, { { "Statora", "FALSE" } });
    const std::string previous = ConfigXml({ { "Freshline", "TRUE" } });
    WriteFileBytes(m_config, previous);
    m_caller.answers = { { L"Statora", 1 } };
    DWORD dwWait = g_dwAdminAnswersWait;
    // Shortened so that the call gives up soon; the old value is put back below, because the
    // variable is shared with the tests that follow.
    g_dwAdminAnswersWait = 50;
    {
        // Held to the end of this block. The same call is made again after it and stores its
        // answer, which shows that the mutex was the only obstacle.
        HeldAnswersTurn held;
        LogCapture log;
        EXPECT_EQ(6u, Run(nullptr, 0));
        EXPECT_EQ(6u, m_caller.seen.size());
        EXPECT_EQ(previous, ReadFileBytes(m_config));
        EXPECT_NE(std::wstring::npos,
                  log.Text().find(L"=== Function ZepEnumHalvoAdminCapabilities : another call is storing administrator "
                                  L"answers: the answers were not stored in '" +
                                  m_config + L"'"))
            << WideToUtf8(log.Text());
        // Reading only needs no turn.
        m_caller.seen.clear();
        EXPECT_EQ(6u, Run(nullptr, 1));
        EXPECT_EQ(6u, m_caller.seen.size());
    }
    g_dwAdminAnswersWait = dwWait;
    EXPECT_EQ(6u, Run(nullptr, 0));
    EXPECT_EQ(L"TRUE", ConfigItems()[L"Statora"]);
}

// Two calls answering different settings into one file at once: each reads the file after
// the other's save, so both answers are kept (without the turn, the later save writes
// back a file read before the earlier one's).
TEST_F(AdminExportTest, TwoCallsAtOnceKeepBothAnswers)
{
    // Both settings are off in the model, so each thread's answer of on has to be stored, and a
    // lost one shows.
    Model(kAllOffered, { { "Statora", "FALSE" }, { "Freshline", "FALSE" } });
    // Whether the two calls really overlap depends on the scheduler, so they are tried many times.
    // The file is reset each round, or an answer kept from the round before would hide a lost one.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        WriteFileBytes(m_config, ConfigXml({}));
        std::atomic<int> ready{ 0 };
        auto call = [&](ZepAdminCapabilityEnumProc proc) {
            ++ready;
            // Each thread waits here until the other has started too, so that the calls begin as
            // close together as possible.
            while (ready < 2)
                Sleep(0);
            ZepEnumHalvoAdminCapabilities(m_model.c_str(), nullptr, m_config.c_str(), 0, proc);
        };
        std::thread a(call, AnswerStatoraOn);
        std::thread b(call, AnswerFreshlineOn);
        a.join();
        b.join();
        auto items = ConfigItems();
        ASSERT_EQ(L"TRUE", items[L"Statora"]);
        ASSERT_EQ(L"TRUE", items[L"Freshline"]);
    }
}

namespace {

// Global because the callback has no context argument. INVALID_HANDLE_VALUE means that nothing is
// held, which also tells the test that the callback has run.
HANDLE g_hHeldConfig = INVALID_HANDLE_VALUE;

// Answers Statora on and lets go of the configuration file the test held open.
int __cdecl AnswerAndLetGo(const wchar_t* name, int* pValue, const wchar_t* displayName)
{
    // Only the first call finds the file held. By then the export has already tried to read it,
    // and the save that would follow is no longer blocked.
    if (g_hHeldConfig != INVALID_HANDLE_VALUE) {
        CloseHandle(g_hHeldConfig);
        g_hHeldConfig = INVALID_HANDLE_VALUE;
    }
    return AnswerStatoraOn(name, pValue, displayName);
}

} // namespace

// A configuration file that is there but cannot be read when the call starts (another
// program has it open for writing) holds settings the call never saw: answers written
// into an empty document would replace them. It is left alone, and the trace says so.
TEST_F(AdminExportTest, AConfigurationFileThatCannotBeOpenedIsLeftAlone)
{
    Model({ { "Statora", "TRUE" } }, { { "Statora", "FALSE" } });
    const std::string previous = ConfigXml({ { "Freshline", "TRUE" } });
    // With 0 the holder refuses every other open. With all sharing allowed, a reader is still
    // refused if its own share mode does not admit a writer, as the file is open for writing.
    for (DWORD dwShare : { DWORD(0), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) }) {
        SCOPED_TRACE(dwShare);
        WriteFileBytes(m_config, previous);
        // Let go while the caller answers, so that nothing else keeps the save away.
        g_hHeldConfig = CreateFileW(m_config.c_str(), GENERIC_WRITE, dwShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, g_hHeldConfig);
        std::set<std::wstring> before = RelativeFiles(m_dir.Path());
        LogCapture log;
        EXPECT_EQ(1u, ZepEnumHalvoAdminCapabilities(m_model.c_str(), nullptr, m_config.c_str(), 0, AnswerAndLetGo));
        EXPECT_EQ(INVALID_HANDLE_VALUE, g_hHeldConfig) << "the caller was not asked";
        // Reached with a handle only if the callback did not run; closing it lets the next round
        // write the file.
        if (g_hHeldConfig != INVALID_HANDLE_VALUE)
            CloseHandle(g_hHeldConfig);
        g_hHeldConfig = INVALID_HANDLE_VALUE;
        EXPECT_EQ(previous, ReadFileBytes(m_config));
        EXPECT_EQ(before, RelativeFiles(m_dir.Path()));
        EXPECT_NE(std::wstring::npos, log.Text().find(L"=== Function ZepEnumHalvoAdminCapabilities : the configuration "
                                                      L"file cannot be read: the answers were not stored in '" +
                                                      m_config + L"'"))
            << WideToUtf8(log.Text());
    }
    // A file that is not there is made, as before.
    DeleteFileW(m_config.c_str());
    // The same model and answer, now with no file in the way: missing is told apart from
    // unreadable, and the answer is stored in a new file.
    EXPECT_EQ(1u, ZepEnumHalvoAdminCapabilities(m_model.c_str(), nullptr, m_config.c_str(), 0, AnswerStatoraOn));
    EXPECT_EQ(L"TRUE", ConfigItems()[L"Statora"]);
}
