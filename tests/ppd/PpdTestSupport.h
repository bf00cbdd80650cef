#pragma once
// Shared by the PPD tests, the fuzz program and the benchmark: the text dump of a
// conversion's results, the fixture folder, and PPD files written for one test.
#include "foundation/Lists.h"
#include "foundation/SimpleMap.h"
#include "foundation/WideString.h"
#include "gpd/FormsEnumerator.h"
#include "model/CapabilityIds.h"

#include <string>
#include <vector>

class CCapability;
class CParameterSupport;

// "NAME=VALUE" pairs joined by ";", UTF-8, a NUL shown as \0.
std::string DumpParams(const CParameterSupport& params);
// One line per record in array order: "cap <ID> | <params>", then its rules
// "  rule <name>=<value> <flag> | <params>", then each item "  item <id> | <name> | <params>"
// with its rules under it ("    rule ...").
std::vector<std::string> DumpCapability(const CCapability& cap);
std::vector<std::string> DumpCapabilities(const CPtrArray<CCapability>& caps);
// "installable <index> <id>" with its "  record <text>" lines.
std::vector<std::string> DumpInstallable(const CSimpleArrayEx<CapabilityType>& installable,
                                         const CInstallableOptionsMap& installableOptions);
std::string DumpText(const CString& text);   // UTF-8, a NUL shown as \0

// tests\ppd\fixtures\<name> in the source tree.
std::wstring PpdFixture(const wchar_t* name);

// Forms of the given sizes (thousandths of a millimetre), numbered from 1 in their order
// as the spooler's answer is; with LocalServerFormSizes(), the local server's forms
// without asking the spooler again.
class CPreparedForms : public CFormsEnumerator
{
public:
    explicit CPreparedForms(const std::vector<SIZEL>& sizes);
};
std::vector<SIZEL> LocalServerFormSizes();
