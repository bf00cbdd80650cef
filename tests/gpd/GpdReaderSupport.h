#pragma once
// Running the GPD reader in the tests, the fuzz program and the benchmark: the three
// result containers, a text form of the whole result, and the checks every run must pass.
#include "gpd/GpdCapabilityReader.h"

#include "FakeConfigurator.h"
#include "TestSupport.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class IConfigurator;

// The owner of most runs: it translates nothing, so every display name is empty.
extern FakeConfigurator g_fake;

// The containers a plug-in configurator hands to Run; the capabilities are owned.
struct GpdRun
{
    CPtrArray<CCapability> aCapabilities{ true };
    CSimpleArrayEx<CapabilityType> aInstallable;
    CInstallableOptionsMap mapInstallable;
    int nResult = -1;

    const CCapability* Find(const wchar_t* pszId) const;
    // The text form of one capability (DumpCapability); "(none)" when it is missing.
    std::string Dump(const wchar_t* pszId) const;
};

// Constructs a reader on the file with the owner and runs it once into run.
void RunGpdFile(const std::wstring& path, IConfigurator* pOwner, GpdRun& run);

// Scratch GPD files of a test, each a new name.
class GpdFiles
{
public:
    std::wstring Write(const std::string& text);
    const std::wstring& Folder() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    int m_nFiles = 0;
};

std::string Narrow(const CString& s);

// The lines, each ended by a line feed.
std::string Lines(std::initializer_list<const char*> lines);
// A run over the text, written to a scratch file of its own.
std::unique_ptr<GpdRun> ReadText(const std::string& text, IConfigurator* pOwner = &g_fake);

// One line per element, in order:
//   capability   "Id: NAME=VALUE ..."           (its parameters)
//   its rules    "  ! Name=Value {NAME=VALUE ...}" (" permit" after a permit rule)
//   items        "  - Id / Name: NAME=VALUE ..."
//   their rules  "    ! Name=Value {...}"
std::string DumpCapability(const CCapability& capability);
// Every capability, then "installable <id> <key>: <record>, <record>..." per feature with
// the NUL characters of the records shown as '|'.
std::string DumpGpdRun(const GpdRun& run);

// Empty when the run is consistent, otherwise what is not: the capabilities non-null, of
// known and ascending ids; as many installable ids as map entries, keyed 1, 2, ..., each an
// installable feature; every rule naming a capability id text; every capability packing
// and reading back to the same bytes.
std::string CheckGpdRun(const GpdRun& run);
// The packed bytes of every capability, one after the other; "(unpackable)" for one that
// does not pack.
std::string PackedRun(const GpdRun& run);

// A small file and what it becomes: one capability's text form, or the whole run's when
// pszCapability is null.
struct CapabilityCase
{
    const char* pszName;
    std::string text;
    const wchar_t* pszCapability;
    std::string expected;
};

// Each case read, compared with its text form and checked (CheckGpdRun).
void ExpectCapabilities(const std::vector<CapabilityCase>& cases);

// The run's trace line.
std::string GpdRunLine(const std::wstring& path, int nCapabilities, int nInstallable, int nIncludes, int nDropped);
// How many lines of the trace hold the text.
int CountLogLines(LogCapture& log, const std::string& text);
