// The user's own document settings (whether the eco preview and its confirmation are
// shown) in the user's key of the printer, and the writer of one option of the print
// driver's own option list.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/DriverOptions.h"
#include "devmode/PrinterDataStore.h"
#include "foundation/Trace.h"
#include "model/Capability.h"

#include <cstring>
#include <string>

namespace {

// Names of two DWORD values in the user's store. ApplyDocumentData and StoreDocumentData share
// them, so a renamed value no longer finds the choices already stored.
const wchar_t kPreview[] = L"EVPDEnable";
const wchar_t kConfirm[] = L"ShowConfirmDlg";

// An option list: feature keyword, NUL, option keyword, NUL, NUL.
const size_t kPairsBytes = 1024;
// The longest option keyword taken from the model.
const size_t kOptionChars = 255;

// The result of GetFeatureData is not examined: n starts at 0, so a read that fills nothing counts
// as 0.
DWORD FeatureValue(IDevMode* pDevMode, CapabilityType id)
{
    DWORD n = 0;
    pDevMode->GetFeatureData(id, &n, sizeof n);
    return n;
}

// Only state 1 counts as usable. The reasons are collected because the call takes a list for them,
// and are then dropped.
bool IsUsable(IDevMode* pDevMode, CapabilityType id)
{
    CSimpleArrayEx<FeatureReason> reasons;
    return pDevMode->GetFeatureState(id, &reasons) == 1;
}

} // namespace

// Carries the user's stored choices into the features, and seeds the store from the features where
// it has no value yet. Returns 1 whatever the store and feature calls report.
unsigned int CDevMode::ApplyDocumentData()
{
    SlotGuard([&] {
        const wchar_t kOwner[] = L"CDevMode::ApplyDocumentData()";
        LogMessage(L"%s", kOwner);
        DWORD nPreview = FeatureValue(this, ctEcoPrintingPreview);
        CUserDataStore user(m_pConfigurator, kOwner);

        DWORD nStored = 0;
        if (!user.ReadDword(kPreview, &nStored))
            user.WriteDword(kPreview, nPreview);
        // The user's choice can switch an enabled preview off, never a disabled one on.
        if (nPreview != 0 && user.ReadDword(kPreview, &nStored))
            SetFeatureData(ctEcoPrintingPreview, &nStored, sizeof nStored);

        // The seed is written before the usability test, so it is stored even while the
        // confirmation is not usable.
        if (!user.ReadDword(kConfirm, &nStored))
            user.WriteDword(kConfirm, FeatureValue(this, ctEcoPrintingConfirm));
        if (IsUsable(this, ctEcoPrintingConfirm)) {
            if (user.ReadDword(kConfirm, &nStored))
                SetFeatureData(ctEcoPrintingConfirm, &nStored, sizeof nStored);
        } else {
            // Only the feature is forced to 0. The stored value stays, so the user's choice comes
            // back once the confirmation is usable again.
            DWORD nOff = 0;
            SetFeatureData(ctEcoPrintingConfirm, &nOff, sizeof nOff);
        }
    });
    return 1;
}

// The opposite direction of ApplyDocumentData: feature values go to the user's store and no
// feature is changed.
unsigned int CDevMode::StoreDocumentData(IDriverOptions*)
{
    SlotGuard([&] {
        const wchar_t kOwner[] = L"CDevMode::StoreDocumentData()";
        LogMessage(L"%s", kOwner);
        CUserDataStore user(m_pConfigurator, kOwner);
        DWORD nPreview = FeatureValue(this, ctEcoPrintingPreview);
        // A preview of 0 writes nothing, so the value stored earlier stays.
        if (nPreview != 0)
            user.WriteDword(kPreview, nPreview);
        // ApplyDocumentData forces an unusable confirmation to 0; storing that 0 would overwrite
        // the user's own choice. While it is usable, a 0 is stored like any other value.
        if (IsUsable(this, ctEcoPrintingConfirm))
            user.WriteDword(kConfirm, FeatureValue(this, ctEcoPrintingConfirm));
    });
    return 1;
}

// Finds the option keyword for nValue, then leaves the writing to WriteOptPair. With an id the
// keyword comes from the model; with ctNone the driver is asked for it. Returns 1 when the option
// was set, 0 otherwise.
unsigned int CDevMode::WriteOptItem(IDriverOptions* pOptions, const char* pszFeature, unsigned short nValue,
                                    CapabilityType id)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (pOptions == nullptr || pszFeature == nullptr)
            return 0;
        std::string option;
        if (id != ctNone) {
            if (m_pConfigurator == nullptr)
                return 0;
            // The item is searched by its value, so nValue 3 looks for VALUE=3. An item without a
            // PPDKEYWORD ends in 0, with no call to the driver.
            CCapabilityItem* pItem = m_pConfigurator->FindItemById(id, L"VALUE=%u", static_cast<unsigned int>(nValue));
            CParameter* pKeyword = pItem != nullptr ? pItem->FindParam(L"PPDKEYWORD") : nullptr;
            if (pKeyword == nullptr || !KeywordToAnsi(pKeyword->GetValue(), kOptionChars, option))
                return 0;
        } else {
            char* pszOption = nullptr;
            if (pOptions->GetOptionKeyword(pszFeature, nValue, &pszOption) != 0 || pszOption == nullptr)
                return 0;
            // The text belongs to the driver, so a copy is kept and nothing is freed here.
            option = pszOption;
        }
        return WriteOptPair(pOptions, pszFeature, option.c_str(), nValue, id);
    });
}

unsigned int CDevMode::WriteOptPair(IDriverOptions* pOptions, const char* pszFeature, const char* pszOption,
                                    unsigned short nValue, CapabilityType id)
{
    return SlotGuard(0u, [&]() -> unsigned int {
        if (pOptions == nullptr || pszFeature == nullptr || pszOption == nullptr)
            return 0;
        size_t cbFeature = std::strlen(pszFeature);
        size_t cbOption = std::strlen(pszOption);
        // The 3 counts the NULs: one after each keyword and one that ends the list. Keywords of 6
        // and 4 characters give 13 bytes: 0 to 6, 7 to 11, and the last NUL at 12.
        size_t cbPairs = cbFeature + cbOption + 3;
        char pairs[kPairsBytes];
        bool bSet = false;
        // An empty text would end the list early; a long pair does not fit the list.
        if (cbFeature != 0 && cbOption != 0 && cbPairs <= kPairsBytes) {
            std::memcpy(pairs, pszFeature, cbFeature + 1);
            std::memcpy(pairs + cbFeature + 1, pszOption, cbOption + 1);
            pairs[cbPairs - 1] = '\0';
            DWORD dwResult = 0;
            bSet = pOptions->SetOptions(0, pairs, static_cast<DWORD>(cbPairs), &dwResult) == 0;
        }
        if (bSet)
            return 1;
        // Also reached when the pair was refused above and SetOptions was never called.
        LogMessage(L"CDevMode::WriteOptItem(%s, %d) - SetOptions(%s) failed!", CString(pszFeature).GetString(),
                   static_cast<int>(nValue), GetCapabilityName(id).GetString());
        return 0;
    });
}
