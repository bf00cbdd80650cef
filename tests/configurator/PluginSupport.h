#pragma once
// The plug-in configurators in the tests, the fuzz program and the benchmark: packages
// with a model and a printer description of their own, configurators made as the
// managers make them, and the three values of the user's key read and written by hand.
#include "configurator/ConfigManager.h"
#include "configurator/PluginConfigurators.h"

#include "PackageFixture.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// The model of the plug-in packages: capabilities the description files have as well
// (Duplex, Finisher, PaperSize, DefaultDEVMODE, OptionalTray2 locked), and one they lack.
extern const char kPluginModel[];

// A fixture file of tests/configurator/fixtures as it is.
std::string PluginFixture(const wchar_t* pszName);

// The value names of a driver type (1 PostScript, 2 PCL).
struct PluginValueNames
{
    const wchar_t* pszCapabilities;
    const wchar_t* pszInstallable;
    const wchar_t* pszMap;
    const wchar_t* pszExtension;
};
const PluginValueNames& ValueNamesOf(unsigned int nDriverType);

// A configurator of the driver type (1 or 2) as the managers make it, on the package and
// for the printer name (its short name the same), not yet prepared.
std::unique_ptr<CPluginConfigurator> NewPluginConfigurator(unsigned int nDriverType, const std::wstring& basePath,
                                                           const std::wstring& printerName);

// A value of the package's user key: its bytes, or "(none)"; its type in *pType.
std::string UserValue(const PackageFixture& package, const wchar_t* pszName, DWORD* pType = nullptr);
void SetUserValue(const PackageFixture& package, const wchar_t* pszName, const std::string& bytes,
                  DWORD dwType = REG_BINARY);
void DeleteUserValue(const PackageFixture& package, const wchar_t* pszName);
// The three values of the driver type, and the printer's "Capabilities", removed.
void RemoveCachedValues(const PackageFixture& package, unsigned int nDriverType, const std::wstring& printerName);

// A package with the plug-in model and the driver type's fixture description file.
void WritePluginPackage(PackageFixture& package, unsigned int nDriverType);

// The ids of an array of capabilities, joined by ",".
std::wstring IdsOf(const CPtrArray<CCapability>& aCapabilities);
