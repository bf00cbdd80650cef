// The printer-wide settings of the base: the advanced tray table, the switches of the
// companion programs and services, the two directory-service properties and the
// tray-to-form values that the system drivers read.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/FeatureBlocks.h"
#include "devmode/PrinterDataStore.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <climits>
#include <string>
#include <vector>

namespace {

const wchar_t kTraySize[] = L"AdvTrayOptionsSize";
const wchar_t kTrayTable[] = L"AdvTrayOptions";

struct SwitchValue
{
    CapabilityType id;
    const wchar_t* pszName;
};

// In the order they are read and written.
const SwitchValue kSwitches[] = {
    { ctEMFSpooling, L"EMFSpooling" },
    { ctStatora, L"StatusMonitor" },
    { ctAutoConfiguration, L"AutoConfiguration" },
    { ctFreshline, L"Freshline" },
    { ctAMPVCollector, L"AMPVCollector" },
};

const wchar_t kKeywordParam[] = L"PPDKEYWORD";

// The 8-bit and wide keyword of the item of the given value; false when there is no
// such item, it has no keyword or the keyword has no exact 8-bit form.
bool ItemKeyword(CCapability* pCapability, unsigned int nValue, CString& wide, std::string& narrow)
{
    CCapabilityItem* pItem = pCapability->FindItemByParams(L"VALUE=%d", static_cast<int>(nValue));
    CParameter* pKeyword = pItem != nullptr ? pItem->FindParam(kKeywordParam) : nullptr;
    if (pKeyword == nullptr)
        return false;
    wide = pKeyword->GetValue();
    return KeywordToAnsi(wide, SIZE_MAX, narrow);
}

void AppendWide(std::wstring& out, const CString& text)
{
    out.append(text.GetString(), static_cast<size_t>(text.GetLength()));
    out += L'\0';
}

} // namespace

bool CDevMode::IsPrinterDataBlocked()
{
    return SlotGuard(true, [&] { return m_pConfigurator != nullptr && (m_pConfigurator->GetConfigFlags() & 1) != 0; });
}

unsigned int CDevMode::ApplyPrinterData()
{
    SlotGuard([&] {
        const wchar_t kOwner[] = L"CDevMode::ApplyPrinterData()";
        LogMessage(L"%s", kOwner);
        CPrinterDataStore store(m_pConfigurator, kPrinterDataRead, kOwner);

        // What the printer does not hold the object does not keep either.
        SetFeatureData(ctAdvancedTrayOptions, nullptr, 0);
        DWORD cbTable = 0;
        std::vector<BYTE> table;
        // Only a table of the size recorded beside it is taken.
        if (store.ReadDword(kTraySize, &cbTable) && cbTable != 0 && store.ReadAll(kTrayTable, table) &&
            table.size() == cbTable)
            SetFeatureData(ctAdvancedTrayOptions, table.data(), cbTable);

        for (const SwitchValue& value : kSwitches) {
            DWORD n = 0;
            if (store.ReadDword(value.pszName, &n))
                SetFeatureData(value.id, &n, sizeof n);
        }
    });
    return 1;
}

unsigned int CDevMode::StorePrinterData(unsigned char)
{
    SlotGuard([&] {
        const wchar_t kOwner[] = L"CDevMode::StorePrinterData()";
        LogMessage(L"%s", kOwner);
        CPrinterDataStore store(m_pConfigurator, kPrinterDataWrite, kOwner);

        std::vector<BYTE> table;
        ReadFeatureBlock(this, ctAdvancedTrayOptions, table);
        store.WriteDword(kTraySize, static_cast<DWORD>(table.size()));
        if (table.empty())
            store.Delete(kTrayTable);
        else
            store.Write(kTrayTable, REG_BINARY, table.data(), static_cast<DWORD>(table.size()));

        BYTE bDuplex = IsDuplexAvailable(0) != 0 ? 1 : 0;
        BYTE bStapler = IsStaplerAvailable() != 0 ? 1 : 0;
        store.Write(L"printDuplexSupported", REG_BINARY, &bDuplex, 1, kDsDriverKey);
        store.Write(L"printStaplingSupported", REG_BINARY, &bStapler, 1, kDsDriverKey);

        for (const SwitchValue& value : kSwitches) {
            DWORD n = 0;
            GetFeatureData(value.id, &n, sizeof n);
            store.WriteDword(value.pszName, n);
        }
    });
    return 1;
}

unsigned int CDevMode::StoreTrayFormTable()
{
    SlotGuard([&] {
        CPrinterDataStore store(m_pConfigurator, kPrinterDataWrite, L"CDevMode::StoreTrayFormTable()");
        std::vector<BYTE> table;
        ReadFeatureBlock(this, ctAdvancedTrayOptions, table);
        if (table.size() < kTrayEntrySize || m_pConfigurator == nullptr)
            return;
        CCapability* pSources = m_pConfigurator->GetEnabledCapability(ctPaperSource);
        CCapability* pPapers = m_pConfigurator->GetEnabledCapability(ctPaperSize);
        if (pSources == nullptr || pPapers == nullptr)
            return;

        std::wstring formTable;   // tray, form, "0", each NUL-terminated; a final NUL
        std::string keywords;     // tray NUL, form ":Microsoft" NUL; a final NUL
        std::string map;          // tray NUL, u32 paper; five zero bytes
        for (size_t i = 0; i + kTrayEntrySize <= table.size(); i += kTrayEntrySize) {
            unsigned int nTray = BlockWord(table, i);
            unsigned int nPaper = BlockWord(table, i + 2);
            CString trayWide, formWide;
            std::string tray, form;
            if (!ItemKeyword(pSources, nTray, trayWide, tray) || !ItemKeyword(pPapers, nPaper, formWide, form))
                continue;
            AppendWide(formTable, trayWide);
            AppendWide(formTable, formWide);
            AppendWide(formTable, L"0");
            keywords += tray;
            keywords += '\0';
            keywords += form;
            keywords += ":Microsoft";
            keywords += '\0';
            map += tray;
            map += '\0';
            for (int nByte = 0; nByte < 4; ++nByte)
                map += static_cast<char>((nPaper >> (8 * nByte)) & 0xFF);
        }
        formTable += L'\0';
        keywords += '\0';
        map.append(5, '\0');

        store.Write(L"TrayFormTable", REG_MULTI_SZ, formTable.data(),
                    static_cast<DWORD>(formTable.size() * sizeof(wchar_t)));
        store.Write(L"TrayFormKeyword", REG_BINARY, keywords.data(), static_cast<DWORD>(keywords.size()));
        store.WriteDword(L"TrayFormKeywordSize", static_cast<DWORD>(keywords.size()));
        store.Write(L"TrayFormMap", REG_BINARY, map.data(), static_cast<DWORD>(map.size()));
        store.WriteDword(L"TrayFormMapSize", static_cast<DWORD>(map.size()));
    });
    return 1;
}
