/*
 * Builds driver packages in scratch folders with registry keys of their own, and packs and reads
 * the bytes of the Capabilities value. A fixture picks a unique prefix first; its file names, the
 * user's key and the printer keys all derive from it, so the destructor's registry clean-up stays
 * within that package. The append methods of PackedBytes return the object so that calls chain,
 * and numbers and text all pass through U8, lowest byte first.
 */
#include "PackageFixture.h"

#include <shlobj.h>
#include <winspool.h>

PackedBytes& PackedBytes::U8(unsigned n)
{
    m_bytes += static_cast<char>(n & 0xFF);
    return *this;
}

PackedBytes& PackedBytes::U16(unsigned n)
{
    // U8 masks what it is given, so 0x1234 becomes 34 12 and bits above the sixteenth are dropped.
    return U8(n).U8(n >> 8);
}

PackedBytes& PackedBytes::U32(unsigned n)
{
    return U16(n & 0xFFFF).U16(n >> 16);
}

PackedBytes& PackedBytes::Str(const std::wstring& s)
{
    // The count is in bytes and no terminator follows: EN becomes 04 00 45 00 4E 00.
    U16(static_cast<unsigned>(s.size() * 2));
    for (wchar_t c : s)
        U16(c);
    return *this;
}

PackedBytes& PackedBytes::Raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

std::string CacheHeader(const std::wstring& suffix, const std::wstring& language, unsigned nCount)
{
    return PackedBytes().Str(suffix).Str(language).U32(nCount).Bytes();
}

std::string BareCapabilityRecord(const std::wstring& id, unsigned bHidden)
{
    return PackedBytes().U8(bHidden).Str(id).U16(0).U16(0).U16(0).Bytes();
}

PackageFixture::PackageFixture() : m_oem(UniqueName(L"zp")), m_base(m_dir.File(m_oem.c_str()))
{
    SetLanguage(L"EN");
}

PackageFixture::~PackageFixture()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, UserKey().c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, UserKey().c_str());
}

void PackageFixture::Write(const wchar_t* suffix, const std::string& text)
{
    WriteFileBytes(File(suffix), text);
}

void PackageFixture::Remove(const wchar_t* suffix)
{
    DeleteFileW(File(suffix).c_str());
}

void PackageFixture::SetLanguage(const wchar_t* suffix)
{
    // The size counts the terminating null, so EN is stored as 6 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, UserKey().c_str(), L"DrvCntCode", REG_SZ, suffix,
                    static_cast<DWORD>((wcslen(suffix) + 1) * sizeof(wchar_t)));
}

std::unique_ptr<CConfigurator> PackageFixture::NewConfigurator(const std::wstring& printerName) const
{
    std::unique_ptr<CConfigurator> config(new CConfigurator(m_base.c_str()));
    config->m_strPrinterName = printerName.c_str();
    config->m_strShortPrinterName = printerName.c_str();
    return config;
}

std::string PackageFixture::CacheValue(const std::wstring& printerName) const
{
    DWORD cb = 0;
    std::wstring key = PrinterKey(printerName);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Capabilities", RRF_RT_ANY, nullptr, nullptr, &cb) !=
        ERROR_SUCCESS)
        return "(none)";
    std::string bytes(cb, '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Capabilities", RRF_RT_ANY, nullptr, &bytes[0], &cb) !=
        ERROR_SUCCESS)
        return "(none)";
    // The second call sets cb to the bytes it copied, which can be fewer than the size first
    // reported.
    bytes.resize(cb);
    return bytes;
}

void PackageFixture::SetCacheValue(const std::wstring& printerName, const std::string& bytes) const
{
    RegSetKeyValueW(HKEY_CURRENT_USER, PrinterKey(printerName).c_str(), L"Capabilities", REG_BINARY, bytes.data(),
                    static_cast<DWORD>(bytes.size()));
}

std::wstring PackageFixture::UserText(const std::wstring& key, const wchar_t* value) const
{
    wchar_t buf[512] = {};
    DWORD cb = sizeof buf;
    // A value of another type, or one too long for the 512 characters, also reads as "(none)".
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

std::string PackedCapabilities(const CConfigurator& config)
{
    std::string bytes;
    for (int i = 0; i < config.m_aCapabilities.GetSize(); ++i) {
        const CCapability* p = config.m_aCapabilities[i];
        // Without a buffer, Serialize answers the size it needs; the second call then fills a
        // string of just that length.
        std::string record(p->Serialize(nullptr, 0), '\0');
        p->Serialize(reinterpret_cast<BYTE*>(&record[0]), static_cast<UINT>(record.size()));
        bytes += record;
    }
    return bytes;
}

std::wstring CapabilityIds(const CConfigurator& config)
{
    std::wstring ids;
    for (int i = 0; i < config.m_aCapabilities.GetSize(); ++i) {
        if (i > 0)
            ids += L",";
        ids += config.m_aCapabilities[i]->m_strId.GetString();
    }
    return ids;
}

std::wstring CommonAppData()
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

AppDataFolders::AppDataFolders() = default;

AppDataFolders::~AppDataFolders()
{
    std::wstring vorlund = CommonAppData() + L"\\Vorlund";
    // RemoveDirectoryW deletes only empty folders, so the children go before their parent, and a
    // folder with content stays. The turn is a member, released after this body, so the clean-up
    // still runs under it.
    RemoveDirectoryW((vorlund + L"\\Printer").c_str());
    RemoveDirectoryW((vorlund + L"\\PrinterScripts").c_str());
    RemoveDirectoryW(vorlund.c_str());
}
