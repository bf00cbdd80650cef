/*
 * Turns the results of a conversion into lines of text that can be printed or compared, and
 * supplies fixture paths and form lists. The dumps nest: a list of capabilities is dumped one by
 * one, each with its parameters, its rules and then its items, and strings from the model pass
 * through DumpText on the way. Lines follow array order, so a changed order shows up as a
 * difference. The form functions work as a pair: sizes read once from the spooler can be numbered
 * again for as many conversions as needed.
 */
#include "PpdTestSupport.h"

#include "TestSupport.h"
#include "model/Capability.h"

std::string DumpText(const CString& text)
{
    std::wstring w;
    // Goes by the stored length and not by a terminator, so text behind an embedded NUL stays
    // visible: the three characters A, NUL, B come out as A\0B.
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text.GetString()[i] == L'\0')
            w += L"\\0";
        else
            w += text.GetString()[i];
    }
    return WideToUtf8(w);
}

std::string DumpParams(const CParameterSupport& params)
{
    std::string out;
    for (int i = 0; i < params.m_aParams.m_nCount; ++i) {
        const CParameter* p = params.m_aParams.m_pData[i];
        // The separator goes before every pair but the first, so no parameters give an empty
        // string and a single one has no ";".
        if (i > 0)
            out += ';';
        out += DumpText(p->GetName()) + "=" + DumpText(p->GetValue());
    }
    return out;
}

namespace {

// A constraint carries parameters of its own, which follow the bar. The indent tells a
// capability's rules (two blanks) from those of an item (four).
void DumpRules(const CConstraintSupport& rules, const char* pszIndent, std::vector<std::string>& out)
{
    for (int i = 0; i < rules.m_aConstraints.m_nCount; ++i) {
        const CConstraint* c = rules.m_aConstraints.m_pData[i];
        out.push_back(std::string(pszIndent) + "rule " + DumpText(c->GetName()) + "=" + DumpText(c->GetValue()) +
                      " " + std::to_string(c->m_bPermit) + " | " + DumpParams(*c));
    }
}

} // namespace

std::vector<std::string> DumpCapability(const CCapability& cap)
{
    std::vector<std::string> out;
    out.push_back("cap " + DumpText(cap.GetID()) + " | " + DumpParams(cap));
    DumpRules(cap, "  ", out);
    for (int i = 0; i < cap.m_aItems.m_nCount; ++i) {
        const CCapabilityItem* item = cap.m_aItems.m_pData[i];
        out.push_back("  item " + DumpText(item->GetID()) + " | " + DumpText(item->GetName()) + " | " +
                      DumpParams(*item));
        DumpRules(*item, "    ", out);
    }
    return out;
}

std::vector<std::string> DumpCapabilities(const CPtrArray<CCapability>& caps)
{
    std::vector<std::string> out;
    for (int i = 0; i < caps.m_nCount; ++i) {
        // The element is dereferenced unchecked, so the array must hold no null pointers.
        std::vector<std::string> lines = DumpCapability(*caps.m_pData[i]);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
}

std::vector<std::string> DumpInstallable(const CSimpleArrayEx<CapabilityType>& installable,
                                         const CInstallableOptionsMap& installableOptions)
{
    std::vector<std::string> out;
    for (int i = 0; i < installable.GetSize(); ++i) {
        out.push_back("installable " + std::to_string(i) + " " + std::to_string(installable[i]));
        // The two lists are matched by index. An id beyond the end of the map still gets its line,
        // only without records.
        if (i < installableOptions.GetSize()) {
            const CSimpleArrayEx<CString>& records = installableOptions.GetValueAt(i);
            for (int j = 0; j < records.GetSize(); ++j)
                out.push_back("  record " + DumpText(records[j]));
        }
    }
    return out;
}

std::wstring PpdFixture(const wchar_t* name)
{
    return SourcePath((std::wstring(L"tests\\ppd\\fixtures\\") + name).c_str());
}

CPreparedForms::CPreparedForms(const std::vector<SIZEL>& sizes)
{
    std::vector<FORM_INFO_1W> forms;
    for (SIZEL size : sizes) {
        // Just the size is filled in; the other fields, name pointers included, stay zero.
        FORM_INFO_1W f = {};
        f.Size = size;
        forms.push_back(f);
    }
    NumberForms(forms.data(), static_cast<DWORD>(forms.size()));
}

std::vector<SIZEL> LocalServerFormSizes()
{
    std::vector<SIZEL> sizes;
    // Keeps the order of the spooler's list, because the forms are later numbered by position.
    for (const auto& form : SpoolerForms())
        sizes.push_back(form.second);
    return sizes;
}
