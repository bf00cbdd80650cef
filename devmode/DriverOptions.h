#pragma once
// IDriverOptions: the option list of the print driver's own option model (the PostScript
// or GPD feature keywords), handed to IDevMode::StoreDocumentData by the driver's core.
// The driver core calls nothing here; the library calls its two operations by position,
// so their order is fixed and the table has no destructor slot.
#include <windows.h>

class IDriverOptions
{
public:
    // Sets the options of a list of 8-bit texts: feature keyword, NUL, option keyword,
    // NUL, ... and a final NUL; cbPairs counts every byte of it. 0 on success.
    virtual HRESULT SetOptions(DWORD dwFlags, const char* pPairs, DWORD cbPairs, DWORD* pdwResult) = 0;
    // The keyword of option nOption of a feature; 0 on success with *ppszOption set. The
    // text belongs to the driver.
    virtual HRESULT GetOptionKeyword(const char* pszFeature, WORD nOption, char** ppszOption) = 0;

protected:
    ~IDriverOptions() = default;
};
