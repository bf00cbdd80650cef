// The configurator's texts and paper values: translations with their placeholders filled
// from the model's messages and the driver's version file, the text direction, the
// watermarks (the user's stored ones or the model's), custom paper sizes, and which
// features belong to the eco settings.
#include "configurator/Configurator.h"

#include "configurator/ConfiguratorRecords.h"
#include "configurator/PrinterFacts.h"
#include "configurator/SlotGuard.h"
#include "foundation/ComPtr.h"
#include "foundation/DomParser.h"
#include "foundation/Localizer.h"
#include "foundation/Registry.h"
#include "foundation/SectionLock.h"
#include "model/Capability.h"
#include "model/CapabilityIds.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kVersionSection[] = L"Version";
constexpr DWORD kVersionValueChars = 256;   // 255 characters and the terminator
constexpr size_t kDateTimeChars = 260;      // 259 characters and the terminator

// The names of the "$name$" placeholders of a text, left to right, duplicates kept. A
// pair's closing "$" ends it; a "$" without a partner is plain text.
std::vector<CString> PlaceholderNames(const CString& text)
{
    std::vector<CString> names;
    int nPos = 0;
    for (;;) {
        int nOpen = text.Find(L'$', nPos);
        if (nOpen < 0)
            break;
        int nClose = text.Find(L'$', nOpen + 1);
        if (nClose < 0)
            break;
        names.push_back(text.Mid(nOpen + 1, nClose - nOpen - 1));
        nPos = nClose + 1;
    }
    return names;
}

CString ReplaceAll(const CString& text, const CString& what, const CString& with)
{
    if (what.IsEmpty())
        return text;
    CString out;
    int nPos = 0;
    for (;;) {
        int nFound = text.Find(what, nPos);
        if (nFound < 0)
            break;
        out += text.Mid(nPos, nFound - nPos);
        out += with;
        nPos = nFound + what.GetLength();
    }
    out += text.Mid(nPos);
    return out;
}

CString Dollars(const CString& name)
{
    return CString(L"$") + name + L"$";
}

// The C run-time locale name of the user's default locale, e.g. English_United
// States.1252; an empty country or code page leaves out its part.
std::string UserLocaleName()
{
    wchar_t szLanguage[128] = {}, szCountry[128] = {}, szCodePage[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, szLanguage, 128);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, szCountry, 128);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, szCodePage, 16);
    CString name = szLanguage;
    if (szCountry[0] != L'\0')
        name += CString(L"_") + szCountry;
    if (szCodePage[0] != L'\0')
        name += CString(L".") + szCodePage;
    int cb = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(cb > 0 ? static_cast<size_t>(cb) : 1, '\0');
    if (cb > 0)
        WideCharToMultiByte(CP_ACP, 0, name, -1, &narrow[0], cb, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// The current local time in the user's locale. The locale is an object of this call's
// own: the process's run-time locale is never touched.
CString FormatNow(const wchar_t* pszFormat)
{
    _locale_t locale = _create_locale(LC_ALL, UserLocaleName().c_str());
    if (locale == nullptr)
        locale = _create_locale(LC_ALL, "C");
    if (locale == nullptr)
        return CString();
    time_t now = time(nullptr);
    struct tm local = {};
    CString text;
    if (localtime_s(&local, &now) == 0) {
        wchar_t szText[kDateTimeChars] = {};
        size_t n = _wcsftime_l(szText, kDateTimeChars, pszFormat, &local, locale);
        text = CString(szText, static_cast<int>(n));
    }
    _free_locale(locale);
    return text;
}

// The date or time a watermark placeholder id stands for; empty for any other id.
CString PlaceholderText(const CString& id)
{
    static const struct
    {
        const wchar_t* pszId;
        const wchar_t* pszFormat;
    } kPlaceholders[] = {
        { L"<ShortDate>", L"%x" },
        { L"<LongDate>", L"%#x" },
        { L"<ShortTime>", L"%X" },
        { L"<LongTime>", L"%#c" },
    };
    for (const auto& p : kPlaceholders) {
        if (id == p.pszId)
            return FormatNow(p.pszFormat);
    }
    return CString();
}

// Copies at most nMax characters of the text into a field of nMax + 1, terminated.
void CopyField(wchar_t* pszField, size_t nMax, const CString& text)
{
    size_t n = static_cast<size_t>(text.GetLength());
    if (n > nMax)
        n = nMax;
    wmemcpy(pszField, text.GetString(), n);
    pszField[n] = L'\0';
}

// A stored record of exactly its size; another size is not a record of this kind.
bool ReadRecordValue(const CRegistryHandler& key, const CString& valueName, void* pRecord, DWORD cbRecord)
{
    if (key.m_hKey == nullptr)
        return false;
    DWORD cb = 0;
    if (RegQueryValueExW(key.m_hKey, valueName, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS || cb != cbRecord)
        return false;
    return RegQueryValueExW(key.m_hKey, valueName, nullptr, nullptr, static_cast<BYTE*>(pRecord), &cb) ==
               ERROR_SUCCESS &&
           cb == cbRecord;
}

// A length in 1/300 inch as tenths of a millimetre, to the nearest, and to whole
// millimetres for a metric paper.
unsigned short PaperTenthsOfMillimetre(int nValue, bool bMetric)
{
    long long t = (static_cast<long long>(nValue) * 254 + 150) / 300;
    if (bMetric)
        t = (t + 5) / 10 * 10;
    return static_cast<unsigned short>(t);
}

} // namespace

CString* CConfigurator::Translate(CString* pOut, const wchar_t* pszGroup, const wchar_t* pszId)
{
    if (pOut == nullptr)
        return nullptr;
    CSectionLock lock(m_cs);
    CString text = m_pLocalizer != nullptr ? m_pLocalizer->Translate(pszGroup, pszId)
                                           : CString(pszId != nullptr ? pszId : L"");
    return ExpandPlaceholders(pOut, text);
}

CString* CConfigurator::ExpandPlaceholders(CString* pOut, const wchar_t* pszText)
{
    if (pOut == nullptr)
        return nullptr;
    CSectionLock lock(m_cs);
    CString out = pszText != nullptr ? pszText : L"";
    for (const CString& name : PlaceholderNames(out)) {
        CString message;
        if (m_pModelDoc != nullptr) {
            CComPtr<IXMLDOMNode> value(m_pModelDoc->SelectSingleNodeF(
                L"Model/Messages/Message[Id='%s']/Value[@LANG='%s']", name.GetString(), GetLanguage()));
            if (!value)
                value.Attach(m_pModelDoc->SelectSingleNodeF(L"Model/Messages/Message[Id='%s']/Value[not(@LANG)]",
                                                            name.GetString()));
            if (value)
                message = GetNodeText(value);
        }
        for (const CString& key : PlaceholderNames(message)) {
            // A key the file does not hold stays as its name. Without a version file
            // nothing is read: an empty file name would send the search elsewhere.
            CString value = key;
            if (!m_strVerFile.IsEmpty()) {
                wchar_t szValue[kVersionValueChars] = {};
                GetPrivateProfileStringW(kVersionSection, key, key, szValue, kVersionValueChars, m_strVerFile);
                value = szValue;
            }
            if (!value.IsEmpty())
                message = ReplaceAll(message, Dollars(key), value);
        }
        out = ReplaceAll(out, Dollars(name), message);
    }
    *pOut = out;
    return pOut;
}

void CConfigurator::GetTranslation(wchar_t* pszBuffer, unsigned int cchBuffer, const wchar_t* pszGroup,
                                   const wchar_t* pszId)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    SlotGuard([&] {
        pszBuffer[0] = L'\0';
        CString text;
        Translate(&text, pszGroup, pszId);
        CopyWholeText(pszBuffer, cchBuffer, text);
    });
}

bool CConfigurator::IsRightToLeft()
{
    return SlotGuard(false, [&] {
        CSectionLock lock(m_cs);
        if (m_nTextDirection == kTextDirectionUnknown && m_pLocalizer != nullptr)
            m_pLocalizer->Load(&m_nTextDirection);
        return m_nTextDirection == kTextDirectionRightToLeft;
    });
}

bool CConfigurator::GetWatermarkItemText(const wchar_t* pszName, CString* pOut)
{
    if (pszName == nullptr || pOut == nullptr)
        return false;
    // Held while the items are walked: another thread's AddRef may rebuild the
    // capabilities and delete these.
    CSectionLock lock(m_cs);
    CCapability* pWatermark = GetCapability(GetCapabilityName(ctWatermark));
    if (pWatermark == nullptr)
        return false;
    for (int i = 0; i < pWatermark->m_aItems.GetSize(); ++i) {
        const CCapabilityItem* pItem = pWatermark->m_aItems[i];
        if (pItem != nullptr && pItem->m_strName == pszName) {
            *pOut = pItem->m_strId;
            return true;
        }
    }
    return false;
}

bool CConfigurator::IsWatermarkPlaceholder(const wchar_t* pszName)
{
    return SlotGuard(false, [&] {
        CString id;
        return GetWatermarkItemText(pszName, &id) && !id.IsEmpty() && id[0] == L'<';
    });
}

bool CConfigurator::GetWatermarkText(const wchar_t* pszName, wchar_t* pszBuffer, unsigned int* pcchBuffer)
{
    if (pcchBuffer == nullptr)
        return false;
    return SlotGuard(false, [&] {
        CString text = pszName != nullptr ? pszName : L"";
        if (IsWatermarkPlaceholder(pszName)) {
            CString id;
            GetWatermarkItemText(pszName, &id);
            text = PlaceholderText(id);
        }
        unsigned int cchNeeded = static_cast<unsigned int>(text.GetLength()) + 1;
        if (pszBuffer == nullptr || *pcchBuffer == 0) {
            *pcchBuffer = cchNeeded;
            return true;
        }
        if (*pcchBuffer < cchNeeded) {
            // Too small: nothing of the text, and the size it needs.
            pszBuffer[0] = L'\0';
            *pcchBuffer = cchNeeded;
            return false;
        }
        wmemcpy(pszBuffer, text.GetString(), cchNeeded);
        return true;
    });
}

bool CConfigurator::GetWatermarkInfo(int nIndex, WatermarkData* pData)
{
    // The stored record of index i is named with i + 1, which must stay an int.
    if (pData == nullptr || nIndex < 0 || nIndex == INT_MAX)
        return false;
    return SlotGuard(false, [&] {
        CSectionLock lock(m_cs);
        {
            CRegistryHandler user(this, L"UI", false, nullptr);
            user.m_strSubName = L"WM";
            DWORD dwCount = 0;
            if (ReadRecordValue(user, user.GetValueName(L"Count", -1), &dwCount, sizeof dwCount)) {
                if (static_cast<DWORD>(nIndex) >= dwCount)
                    return false;
                WatermarkData stored;
                if (!ReadRecordValue(user, user.GetValueName(L"Data", nIndex + 1), &stored, sizeof stored))
                    return false;
                stored.szText[256] = L'\0';
                stored.szFaceName[32] = L'\0';
                *pData = stored;
                return true;
            }
        }
        CCapability* pWatermark = GetCapability(GetCapabilityName(ctWatermark));
        if (pWatermark == nullptr || nIndex >= pWatermark->m_aItems.GetSize())
            return false;
        const CCapabilityItem* pItem = pWatermark->m_aItems[nIndex];
        if (pItem == nullptr)
            return false;
        WatermarkData data;
        std::memset(&data, 0, sizeof data);
        CopyField(data.szText, 256, pItem->m_strName);
        CopyField(data.szFaceName, 32, pItem->GetParamValue(CString(L"FACENAME")));
        CParameter* pFirstPage = pItem->FindParam(CString(L"FIRSTPAGE"));
        data.bFirstPageOnly = pFirstPage != nullptr && pFirstPage->IsTrue() ? 1 : 0;
        data.nColor = static_cast<unsigned int>(pItem->GetIntParam(CString(L"COLOR")));
        // Size and angle depend on the language: the parameters name messages whose
        // texts are the numbers.
        CString number;
        Translate(&number, L"Watermark", pItem->GetParamValue(CString(L"SIZE")));
        data.nTextSize = static_cast<unsigned short>(ParseIntValue(number));
        Translate(&number, L"Watermark", pItem->GetParamValue(CString(L"ANGLE")));
        data.nAngle = static_cast<unsigned short>(ParseIntValue(number));
        *pData = data;
        return true;
    });
}

bool CConfigurator::GetCustomPaperSize(CustomPaperData* pData)
{
    if (pData == nullptr)
        return false;
    return SlotGuard(false, [&] {
        CSectionLock lock(m_cs);
        unsigned int nPaper = pData->nPaperValue;
        if (nPaper >= kFirstCustomPaper) {
            CRegistryHandler user(this, L"UI", false, nullptr);
            user.m_strSubName = L"PaperSizeCustom";
            CustomPaperData stored;
            if (!ReadRecordValue(user, user.GetValueName(L"Data", static_cast<int>(nPaper - kFirstCustomPaper)),
                                 &stored, sizeof stored))
                return false;
            stored.szName[31] = L'\0';
            *pData = stored;
            return true;
        }
        CCapabilityItem* pItem = FindItemById(ctPaperSize, L"VALUE=%u", nPaper);
        if (pItem == nullptr)
            return false;
        CParameter* pMetric = pItem->FindParam(CString(L"METRIC"));
        bool bMetric = pMetric != nullptr && pMetric->IsTrue();
        pData->nWidth = PaperTenthsOfMillimetre(pItem->GetIntParam(CString(L"WIDTH")), bMetric);
        pData->nLength = PaperTenthsOfMillimetre(pItem->GetIntParam(CString(L"HEIGHT")), bMetric);
        wchar_t szName[32] = {};
        GetItemIdByValue(szName, 32, GetCapabilityName(ctPaperSize), static_cast<long>(nPaper));
        std::memcpy(pData->szName, szName, sizeof szName);
        return true;
    });
}

bool CConfigurator::IsEcoOption(CapabilityType id)
{
    return SlotGuard(false, [&] {
        CSectionLock lock(m_cs);
        CCapability* pEco = GetEnabledCapability(ctEcoOptions);
        if (pEco == nullptr)
            return false;
        if (id != ctLayoutOptions) {
            unsigned short nValue = 0;
            return GetEnabledCapability(id) != nullptr && GetItemValueById(pEco, id, &nValue) && nValue != 0;
        }
        // Layout belongs to the eco settings when booklets or several pages per sheet do.
        const CCapabilityItem* pBooklet = pEco->FindItem(CString(L"Booklet"));
        bool bEco = pBooklet != nullptr && pBooklet->GetValue() == L"TRUE";
        if (!bEco) {
            const CCapabilityItem* pNup = pEco->FindItem(CString(L"Nup"));
            bEco = pNup != nullptr && pNup->GetValue() == L"TRUE";
        }
        return bEco && GetEnabledCapability(ctLayoutOptions) != nullptr;
    });
}
