// Paper data for the core module (a model paper's printable area and command, or the
// user's own custom paper) and the two system checks the eco previewer depends on.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"
#include "configurator/ConfiguratorRecords.h"
#include "configurator/SlotGuard.h"
#include "foundation/Localizer.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "foundation/Trace.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"
#include "model/PaperArea.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kNotPrepared[] = L"capabilities are not available for current configuration";

// A stored custom paper is at least its two sizes long and at most the record.
constexpr size_t kMinStoredPaper = 6;
constexpr size_t kNameChars = 32;

// Tenths of a millimetre as three-hundredths of an inch, rounded.
long TenthsOfMillimetreToDots(unsigned int nTenths)
{
    // An inch is 254 tenths of a millimetre, and adding 127, half the divisor, makes the integer
    // division round to nearest: 2100 tenths give 630127 / 254 = 2480 dots. The largest 16-bit
    // input, 65535, stays well inside a 32-bit long.
    return (static_cast<long>(nTenths) * 300 + 127) / 254;
}

// Puts the number together from single bytes, low byte first, so the field may lie at any offset
// of the byte buffer without alignment.
unsigned int U16At(const unsigned char* p)
{
    return p[0] | (static_cast<unsigned int>(p[1]) << 8);
}

} // namespace

bool PaperDataFromStoredPaper(const void* pValue, size_t cb, PaperData* pOut)
{
    if (pValue == nullptr || pOut == nullptr || cb < kMinStoredPaper || cb > sizeof(CustomPaperData))
        return false;
    // Zeroed before the copy, so whatever a short value does not reach reads as zero, and a name
    // cut off in the middle is still terminated.
    unsigned char record[sizeof(CustomPaperData)] = {};
    std::memcpy(record, pValue, cb);
    wchar_t szName[kNameChars];
    std::memcpy(szName, record + offsetof(CustomPaperData, szName), sizeof szName);
    size_t cchName = 0;
    while (cchName < kNameChars && szName[cchName] != L'\0')
        ++cchName;
    // A name that fills all 32 characters has no terminator, and the copy of cchName + 1
    // characters below would read past it.
    if (cchName == kNameChars)
        return false;
    // Kept as long until the range check: a stored 65535 becomes 77404 dots, which a short could
    // not hold.
    long nWidth = TenthsOfMillimetreToDots(U16At(record + offsetof(CustomPaperData, nWidth)));
    long nHeight = TenthsOfMillimetreToDots(U16At(record + offsetof(CustomPaperData, nLength)));
    // Sizes that the record's 16-bit fields cannot hold are no paper.
    if (nWidth > SHRT_MAX || nHeight > SHRT_MAX)
        return false;
    // Built apart and copied out last, so a refused value leaves the caller's record as it was.
    PaperData data = {};
    data.nLeft = data.nTop = data.nRight = data.nBottom = 50;
    data.nWidth = static_cast<short>(nWidth);
    data.nHeight = static_cast<short>(nHeight);
    wmemcpy(data.szCommand, szName, cchName + 1);
    *pOut = data;
    return true;
}

// Sends custom paper numbers to GetCustomPaperInfo and looks the others up among the items of the
// model's paper size capability. The output is written only on success.
bool CConfigurator::GetPaperInfo(unsigned int nPaperValue, PaperData* pInfo)
{
    if (pInfo == nullptr)
        return false;
    return SlotGuard(false, [&] {
        if (!IsDataPrepared()) {
            LogTrace(kFunctionPrefix, L"CConfigurator::GetPaperInfo", kNotPrepared);
            return false;
        }
        // Only the low 16 bits count, as a signed number: 0x10009 is looked up as 9, and 0xFFFF
        // becomes -1.
        short nValue = static_cast<short>(nPaperValue);
        if (nValue >= static_cast<short>(kFirstCustomPaper))
            return GetCustomPaperInfo(static_cast<unsigned int>(nValue), pInfo);
        CSectionLock lock(m_cs);
        CCapability* pPaperSize = GetCapability(GetCapabilityName(ctPaperSize));
        if (pPaperSize == nullptr)
            return false;
        // Filled whole: the command field holds nothing after its terminator.
        PaperData data = {};
        if (ReadPrintableArea(pPaperSize->GetItem(nValue), &data) == 0)
            return false;
        *pInfo = data;
        return true;
    });
}

bool CConfigurator::GetCustomPaperInfo(unsigned int nPaperValue, PaperData* pInfo)
{
    // The lower bound also keeps the index computed below from going under zero.
    if (pInfo == nullptr || static_cast<int>(nPaperValue) < static_cast<int>(kFirstCustomPaper))
        return false;
    return SlotGuard(false, [&] {
        if (!IsDataPrepared()) {
            LogTrace(kFunctionPrefix, L"CConfigurator::GetCustomPaperInfo", kNotPrepared);
            return false;
        }
        CSectionLock lock(m_cs);
        CRegistryHandler user(this, L"UI", false, nullptr);
        if (user.m_hKey == nullptr)
            return false;
        user.m_strSubName = L"PaperSizeCustom";
        // Stored custom papers are numbered from zero, so kFirstCustomPaper itself reads index 0.
        CString name = user.GetValueName(L"Data", static_cast<int>(nPaperValue - kFirstCustomPaper));
        unsigned char value[sizeof(CustomPaperData)];
        // Holds the buffer size going in and the stored length coming out;
        // PaperDataFromStoredPaper judges the value by that length and its content, as the type is
        // not asked for.
        DWORD cb = sizeof value;
        // A longer value does not fit and is no paper.
        if (RegQueryValueExW(user.m_hKey, name, nullptr, nullptr, value, &cb) != ERROR_SUCCESS)
            return false;
        return PaperDataFromStoredPaper(value, cb, pInfo);
    });
}

// Answers true only when the v3.5 key has a non-empty Version and a non-zero SP, so 3.5 without a
// service pack counts as absent.
bool CConfigurator::IsDotNet35Installed()
{
    return SlotGuard(false, [&] {
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5", 0,
                          KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
            return false;
        CRegKeyHolder key(hKey);
        wchar_t szVersion[261] = {};
        // 520 bytes are 260 of the 261 characters. The last one stays zero and terminates a string
        // that was stored without its own terminator.
        DWORD cb = 520;
        if (RegQueryValueExW(hKey, L"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(szVersion), &cb) !=
                ERROR_SUCCESS ||
            szVersion[0] == L'\0')
            return false;
        DWORD dwServicePack = 0;
        // The first query replaced cb with the length of the version text, so it has to be set
        // again.
        cb = sizeof dwServicePack;
        return RegQueryValueExW(hKey, L"SP", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwServicePack), &cb) ==
                   ERROR_SUCCESS &&
               cb == sizeof dwServicePack && dwServicePack != 0;
    });
}

bool CConfigurator::IsWinXPSP3OrLater()
{
    return SlotGuard(false, [&] {
        OSVERSIONINFOW info = {};
        // The system call checks this size and fails unless it is set beforehand.
        info.dwOSVersionInfoSize = sizeof info;
        if (!g_pfnGetVersionExW(&info))
            return false;
        if (info.dwMajorVersion != 5)
            return info.dwMajorVersion > 5;
        // Within major version 5 only 5.1 needs the service pack test: 5.2 passes at once and 5.0
        // fails.
        if (info.dwMinorVersion != 1)
            return info.dwMinorVersion > 1;
        // "Service Pack " and the number.
        info.szCSDVersion[127] = L'\0';
        // The prefix takes 13 characters, so at least one more must follow. "Service Pack 3" is
        // exactly 14 long and leaves "3" to parse.
        if (wcslen(info.szCSDVersion) < 14)
            return false;
        return ParseIntValue(CString(info.szCSDVersion + 13)) >= 3;
    });
}
