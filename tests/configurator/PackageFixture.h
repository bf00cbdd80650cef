#pragma once
// A driver package of the test's own in a scratch folder (its prefix unique, so its
// registry keys are too), and the packed form of the "Capabilities" value written out
// by hand.
#include "configurator/Configurator.h"

#include "TestDoubles.h"
#include "TestSupport.h"

#include <windows.h>

#include <memory>
#include <string>

// Bytes of the packed form, in the order they are appended.
class PackedBytes
{
public:
    PackedBytes& U8(unsigned n);
    PackedBytes& U16(unsigned n);
    PackedBytes& U32(unsigned n);
    PackedBytes& Str(const std::wstring& s);   // 16-bit byte count + UTF-16LE
    PackedBytes& Raw(const std::string& bytes);
    // Parameter record.
    PackedBytes& Param(const std::wstring& name, const std::wstring& value) { return Str(name).Str(value); }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Header of a "Capabilities" value: suffix, language, capability count.
std::string CacheHeader(const std::wstring& suffix, const std::wstring& language, unsigned nCount);
// A capability record with only its id (and its hidden flag).
std::string BareCapabilityRecord(const std::wstring& id, unsigned bHidden = 0);

class PackageFixture
{
public:
    PackageFixture();
    ~PackageFixture();
    PackageFixture(const PackageFixture&) = delete;
    PackageFixture& operator=(const PackageFixture&) = delete;

    // base + suffix, e.g. File(L"c.xml").
    std::wstring File(const wchar_t* suffix) const { return m_base + suffix; }
    void Write(const wchar_t* suffix, const std::string& text);
    void Remove(const wchar_t* suffix);
    // The language every configurator of the package takes ("DrvCntCode" of the user).
    void SetLanguage(const wchar_t* suffix);

    // A configurator of the package for the printer name (its short name the same).
    std::unique_ptr<CConfigurator> NewConfigurator(const std::wstring& printerName) const;

    std::wstring UserKey() const { return L"SOFTWARE\\Wendprint\\" + m_oem; }
    std::wstring PrinterKey(const std::wstring& printerName) const { return UserKey() + L"\\" + printerName; }
    // The user's "Capabilities" of the printer; "(none)" when there is none.
    std::string CacheValue(const std::wstring& printerName) const;
    void SetCacheValue(const std::wstring& printerName, const std::string& bytes) const;
    std::wstring UserText(const std::wstring& key, const wchar_t* value) const;

    TempDir m_dir;
    std::wstring m_oem;
    std::wstring m_base;
};

// The packed records of the configurator's capabilities, one after the other.
std::string PackedCapabilities(const CConfigurator& config);

// The ids of the configurator's capabilities, joined by ",".
std::wstring CapabilityIds(const CConfigurator& config);

// The common application-data folder, and the library's folders below it, removed by the
// destructor when the tests leave them empty. The folders are shared by every test program
// of the run, so the holders of different programs take turns: otherwise one program's
// clean-up removes a folder that the library has just made for another one.
std::wstring CommonAppData();
struct AppDataFolders
{
    AppDataFolders();
    ~AppDataFolders();
    AppDataFolders(const AppDataFolders&) = delete;
    AppDataFolders& operator=(const AppDataFolders&) = delete;

private:
    NamedTurn m_turn{ L"Local\\ZepTestCommonAppData" };
};
