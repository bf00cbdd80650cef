/*
 * Runs the GPD reader and turns what it delivers into text that a test can compare. Text goes to a
 * scratch file, a reader fills the three containers of a GpdRun, and the dump functions walk those
 * containers and print one line per element. CheckGpdRun walks the same containers for broken
 * rules and returns the first one it finds as a sentence, or an empty string, so comparing it with
 * "" prints the reason on failure. The packing helpers serialize capabilities to bytes, both for
 * that check and for callers that want the whole run as bytes.
 */
#include "GpdReaderSupport.h"

#include "model/CapabilityIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

FakeConfigurator g_fake;

const CCapability* GpdRun::Find(const wchar_t* pszId) const
{
    // Null elements are passed over, so a result with gaps can still be searched. The pointer
    // found belongs to aCapabilities and is valid only while the run lives.
    for (int i = 0; i < aCapabilities.GetSize(); ++i) {
        const CCapability* p = aCapabilities[i];
        if (p != nullptr && p->GetID() == pszId)
            return p;
    }
    return nullptr;
}

std::string GpdRun::Dump(const wchar_t* pszId) const
{
    const CCapability* p = Find(pszId);
    return p != nullptr ? DumpCapability(*p) : "(none)";
}

void RunGpdFile(const std::wstring& path, IConfigurator* pOwner, GpdRun& run)
{
    CGpdCapabilityReader reader(pOwner, path.c_str());
    run.nResult = reader.Run(run.aCapabilities, run.aInstallable, run.mapInstallable);
}

std::wstring GpdFiles::Write(const std::string& text)
{
    // The counter goes up before it is used: the names are f1.gpd, f2.gpd and so on, and no
    // earlier file of the same object is overwritten.
    std::wstring path = m_dir.File((L"f" + std::to_wstring(++m_nFiles) + L".gpd").c_str());
    WriteFileBytes(path, text);
    return path;
}

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\n";
    return text;
}

std::unique_ptr<GpdRun> ReadText(const std::string& text, IConfigurator* pOwner)
{
    // One folder and one counter serve all calls of the process, so each call reads a file of its
    // own.
    static GpdFiles files;
    std::unique_ptr<GpdRun> run(new GpdRun);
    RunGpdFile(files.Write(text), pOwner, *run);
    return run;
}

void ExpectCapabilities(const std::vector<CapabilityCase>& cases)
{
    for (const CapabilityCase& c : cases) {
        auto run = ReadText(c.text);
        EXPECT_EQ(c.expected, c.pszCapability != nullptr ? run->Dump(c.pszCapability) : DumpGpdRun(*run))
            << c.pszName;
        // The rules are checked on the whole run even when only one capability's text was
        // compared. Both checks are EXPECT, so a failing case does not stop those after it.
        EXPECT_EQ("", CheckGpdRun(*run)) << c.pszName;
    }
}

std::string Narrow(const CString& s)
{
    // The length is passed on because installable records hold NULs; built from the pointer alone,
    // the copy would end after the feature keyword.
    std::wstring w(s.GetString(), static_cast<size_t>(s.GetLength()));
    for (wchar_t& c : w) {
        if (c == L'\0')
            c = L'|';
    }
    return WideToUtf8(w);
}

namespace {

std::string Params(const CParameterSupport& params)
{
    std::string out;
    for (int i = 0; i < params.m_aParams.GetSize(); ++i) {
        const CParameter* p = params.m_aParams[i];
        if (i > 0)
            out += ' ';
        out += p == nullptr ? std::string("(null)") : Narrow(p->GetName()) + "=" + Narrow(p->GetValue());
    }
    return out;
}

void DumpRules(const CConstraintSupport& rules, const char* pszIndent, std::string& out)
{
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i) {
        const CConstraint* p = rules.m_aConstraints[i];
        out += pszIndent;
        if (p == nullptr) {
            out += "! (null)\n";
            continue;
        }
        out += "! " + Narrow(p->GetName()) + "=" + Narrow(p->GetValue()) + " {" +
               Params(static_cast<const CParameterSupport&>(*p)) + "}";
        if (p->m_bPermit != 0)
            out += " permit";
        out += '\n';
    }
}

} // namespace

std::string DumpCapability(const CCapability& capability)
{
    std::string out = Narrow(capability.GetID()) + ": " + Params(capability) + "\n";
    DumpRules(capability, "  ", out);
    for (int i = 0; i < capability.m_aItems.GetSize(); ++i) {
        const CCapabilityItem* p = capability.m_aItems[i];
        if (p == nullptr) {
            out += "  - (null)\n";
            continue;
        }
        out += "  - " + Narrow(p->GetID()) + " / " + Narrow(p->GetName()) + ": " + Params(*p) + "\n";
        DumpRules(*p, "    ", out);
    }
    return out;
}

std::string DumpGpdRun(const GpdRun& run)
{
    std::string out;
    for (int i = 0; i < run.aCapabilities.GetSize(); ++i) {
        const CCapability* p = run.aCapabilities[i];
        out += p != nullptr ? DumpCapability(*p) : "(null)\n";
    }
    for (int i = 0; i < run.aInstallable.GetSize(); ++i) {
        out += "installable " + std::to_string(run.aInstallable[i]);
        // The id is printed even when the map has fewer entries: with three ids and two entries,
        // the third line is only the word "installable" and the id.
        if (i < run.mapInstallable.GetSize()) {
            out += " " + std::to_string(run.mapInstallable.GetKeyAt(i)) + ":";
            const CSimpleArrayEx<CString>& keys = run.mapInstallable.GetValueAt(i);
            for (int k = 0; k < keys.GetSize(); ++k)
                out += (k == 0 ? " " : ", ") + Narrow(keys[k]);
        }
        out += '\n';
    }
    return out;
}

namespace {

bool IsInstallableId(int id)
{
    return CGpdCapabilityReader::IsInstallableFeature(id);
}

std::string Packed(const CCapability& capability)
{
    // The first call, without a buffer, asks for the size; the second has to write exactly that
    // many bytes. An empty string stands for failure of either.
    UINT cb = capability.Serialize(nullptr, 0);
    if (cb == 0)
        return std::string();
    std::string bytes(cb, '\0');
    if (capability.Serialize(reinterpret_cast<BYTE*>(&bytes[0]), cb) != cb)
        return std::string();
    return bytes;
}

std::string CheckRules(const CConstraintSupport& rules, const std::string& where)
{
    for (int i = 0; i < rules.m_aConstraints.GetSize(); ++i) {
        const CConstraint* p = rules.m_aConstraints[i];
        if (p == nullptr)
            return where + ": null rule";
        if (GetCapabilityType(p->GetName()) == ctNone)
            return where + ": rule names no capability: " + Narrow(p->GetName());
    }
    return std::string();
}

} // namespace

std::string CheckGpdRun(const GpdRun& run)
{
    int nLast = 0;
    for (int i = 0; i < run.aCapabilities.GetSize(); ++i) {
        const CCapability* p = run.aCapabilities[i];
        if (p == nullptr)
            return "null capability at " + std::to_string(i);
        std::string where = Narrow(p->GetID());
        int id = GetCapabilityType(p->GetID());
        if (id == ctNone)
            return "unknown capability " + where;
        // Starting from 0 and refusing equal ids, this demands positive ids that strictly ascend,
        // so a capability that appears twice fails as well.
        if (id <= nLast)
            return "capability out of order: " + where;
        nLast = id;
        if (p->GetParamValue(CString(L"ID")) != p->GetID())
            return where + ": ID parameter differs";
        std::string problem = CheckRules(*p, where);
        // The loop ends at the first problem, which is returned below; a rule of the capability
        // itself comes before those of its items.
        for (int k = 0; k < p->m_aItems.GetSize() && problem.empty(); ++k) {
            if (p->m_aItems[k] == nullptr)
                return where + ": null item";
            problem = CheckRules(*p->m_aItems[k], where + " item " + std::to_string(k));
        }
        if (!problem.empty())
            return problem;
        std::string bytes = Packed(*p);
        if (bytes.empty())
            return where + ": does not pack";
        // (An empty rule list at the very end is consumed as nothing: the count alone
        // is shorter than a list the reader takes.)
        CCapability copy;
        copy.Deserialize(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        if (Packed(copy) != bytes)
            return where + ": reads back different";
    }
    if (run.aInstallable.GetSize() != run.mapInstallable.GetSize())
        return "installable ids and entries differ in number";
    std::set<int> ids;
    for (int i = 0; i < run.aInstallable.GetSize(); ++i) {
        int id = run.aInstallable[i];
        if (!IsInstallableId(id) || !ids.insert(id).second)
            return "installable id " + std::to_string(id);
        // Keys must run 1, 2, 3 here, which holds only for containers that were empty before the
        // run; a run appended to entries already there fails.
        if (run.mapInstallable.GetKeyAt(i) != i + 1)
            return "installable key " + std::to_string(run.mapInstallable.GetKeyAt(i));
        const CSimpleArrayEx<CString>& keys = run.mapInstallable.GetValueAt(i);
        if (keys.GetSize() == 0 || keys.GetSize() > kMaxGpdListCount)
            return "installable feature with " + std::to_string(keys.GetSize()) + " keys";
        for (int k = 0; k < keys.GetSize(); ++k) {
            // Feature keyword, NUL, display name, NUL, option keyword.
            const CString& key = keys[k];
            int nNuls = 0;
            // Each comparison adds 0 or 1. A third NUL, as from a display name that holds one, is
            // refused just like a lacking one.
            for (int c = 0; c < key.GetLength(); ++c)
                nNuls += key[c] == L'\0';
            if (nNuls != 2)
                return "installable key without its two NULs: " + Narrow(key);
        }
    }
    return std::string();
}

std::string PackedRun(const GpdRun& run)
{
    std::string out;
    for (int i = 0; i < run.aCapabilities.GetSize(); ++i) {
        const CCapability* p = run.aCapabilities[i];
        std::string bytes = p != nullptr ? Packed(*p) : std::string();
        out += bytes.empty() ? std::string("(unpackable)") : bytes;
    }
    return out;
}

std::string GpdRunLine(const std::wstring& path, int nCapabilities, int nInstallable, int nIncludes, int nDropped)
{
    // The wording has to equal the reader's own trace line letter for letter, as CountLogLines
    // searches for it as a plain substring.
    return "CGpdCapabilityReader::Run() - '" + WideToUtf8(path) + "': " + std::to_string(nCapabilities) +
           " capabilities, " + std::to_string(nInstallable) + " installable features, " +
           std::to_string(nIncludes) + " includes not followed, " + std::to_string(nDropped) + " dropped";
}

int CountLogLines(LogCapture& log, const std::string& text)
{
    int n = 0;
    // Counts lines, not places: a line that holds the text twice adds 1.
    for (const std::wstring& line : log.Lines())
        n += WideToUtf8(line).find(text) != std::string::npos;
    return n;
}
