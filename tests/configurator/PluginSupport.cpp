/*
 * Sets up what the plug-in tests share: a package on disk, a configurator bound to it, and values
 * in the user's registry. A driver type of 1 picks the PostScript side and any other number the
 * PCL side; value names, configurator class and description file are all chosen by that test, so
 * one number passed throughout keeps them in agreement. The registry helpers work under
 * HKEY_CURRENT_USER on keys the package names, which lets a test plant, read back or delete a
 * value between two runs of a configurator.
 */
#include "PluginSupport.h"

#include "TestSupport.h"

// Letter and LetterPs share VALUE 1, and their keywords LETTER and Letter differ only in case, so
// a lookup by value or without case finds two candidates.
const char kPluginModel[] =
    "<Model><Capabilities>"
    "<Capability ID='Copies' VALUE='TRUE'/>"
    "<Capability ID='Duplex' VALUE='TRUE'><Items>"
    "<Item ID='Off' VALUE='0' PPDKEYWORD='NONE'/><Item ID='LongEdge' VALUE='1' PPDKEYWORD='VERTICAL'/>"
    "</Items></Capability>"
    "<Capability ID='Finisher' VALUE='TRUE'><Items>"
    "<Item ID='NoFinisher' VALUE='0' PPDKEYWORD='None'/><Item ID='MPFinisher' VALUE='4' PPDKEYWORD='MPFinisher'/>"
    "</Items></Capability>"
    "<Capability ID='PaperSize' VALUE='TRUE'><Items>"
    "<Item ID='A4' VALUE='9' PPDKEYWORD='A4'/><Item ID='Letter' VALUE='1' PPDKEYWORD='LETTER'/>"
    "<Item ID='LetterPs' VALUE='1' PPDKEYWORD='Letter'/>"
    "</Items></Capability>"
    "<Capability ID='OptionalTray2' VALUE='TRUE' LOCK='TRUE'/>"
    "<Capability ID='DefaultDEVMODE' VALUE='TRUE'><Items><Item ID='Duplex' VALUE='1'/></Items></Capability>"
    "</Capabilities></Model>";

std::string PluginFixture(const wchar_t* pszName)
{
    return ReadFileBytes(SourcePath((std::wstring(L"tests\\configurator\\fixtures\\") + pszName).c_str()));
}

// The reference is to a function static, so callers may keep it for the whole run.
const PluginValueNames& ValueNamesOf(unsigned int nDriverType)
{
    static const PluginValueNames s_ps = { L"PPDCapabilities", L"PPDInstallableOptions", L"PPDInstallableOptionsMap",
                                           L".ppd" };
    static const PluginValueNames s_pcl = { L"GPDCapabilities", L"GPDInstallableOptions", L"GPDInstallableOptionsMap",
                                            L".gpd" };
    return nDriverType == 1 ? s_ps : s_pcl;
}

std::unique_ptr<CPluginConfigurator> NewPluginConfigurator(unsigned int nDriverType, const std::wstring& basePath,
                                                           const std::wstring& printerName)
{
    std::unique_ptr<CPluginConfigurator> config;
    if (nDriverType == 1)
        config.reset(new CCustomConfiguratorT<CUIPluginConfigurator>(basePath.c_str()));
    else
        config.reset(new CCustomConfiguratorT<CUnidrvPluginConfigurator>(basePath.c_str()));
    // The names go straight into the members, not through SetPrinterName, so the printer need not
    // be installed and the short name is not cut.
    config->m_strPrinterName = printerName.c_str();
    config->m_strShortPrinterName = printerName.c_str();
    return config;
}

std::string UserValue(const PackageFixture& package, const wchar_t* pszName, DWORD* pType)
{
    DWORD cb = 0;
    DWORD dwType = 0;
    std::wstring key = package.UserKey();
    // The first call passes no buffer and only learns the size. RRF_NOEXPAND returns a
    // REG_EXPAND_SZ text as stored, with its variables unexpanded.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), pszName, RRF_RT_ANY | RRF_NOEXPAND, &dwType, nullptr, &cb) !=
        ERROR_SUCCESS)
        return "(none)";
    std::string bytes(cb, '\0');
    if (cb != 0 && RegGetValueW(HKEY_CURRENT_USER, key.c_str(), pszName, RRF_RT_ANY | RRF_NOEXPAND, &dwType,
                                &bytes[0], &cb) != ERROR_SUCCESS)
        return "(none)";
    // The size asked for first can be larger than what was copied, so the string is cut to the
    // final count. An existing value without data gives an empty string, not "(none)".
    bytes.resize(cb);
    if (pType != nullptr)
        *pType = dwType;
    return bytes;
}

void SetUserValue(const PackageFixture& package, const wchar_t* pszName, const std::string& bytes, DWORD dwType)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, package.UserKey().c_str(), pszName, dwType, bytes.data(),
                    static_cast<DWORD>(bytes.size()));
}

void DeleteUserValue(const PackageFixture& package, const wchar_t* pszName)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, package.UserKey().c_str(), pszName);
}

void RemoveCachedValues(const PackageFixture& package, unsigned int nDriverType, const std::wstring& printerName)
{
    const PluginValueNames& names = ValueNamesOf(nDriverType);
    for (const wchar_t* pszName : { names.pszCapabilities, names.pszInstallable, names.pszMap })
        DeleteUserValue(package, pszName);
    // This one value lies under the printer's own key, the three above under the user key.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, package.PrinterKey(printerName).c_str(), L"Capabilities");
}

void WritePluginPackage(PackageFixture& package, unsigned int nDriverType)
{
    package.Write(L"c.xml", kPluginModel);
    package.Write(ValueNamesOf(nDriverType).pszExtension,
                  PluginFixture(nDriverType == 1 ? L"plugin.ppd" : L"plugin.gpd"));
}

std::wstring IdsOf(const CPtrArray<CCapability>& aCapabilities)
{
    std::wstring out;
    for (int i = 0; i < aCapabilities.GetSize(); ++i) {
        if (i > 0)
            out += L",";
        const CCapability* p = aCapabilities.m_pData[i];
        out += p != nullptr ? std::wstring(p->m_strId.GetString(), p->m_strId.GetLength()) : L"(null)";
    }
    return out;
}
