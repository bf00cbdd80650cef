#pragma once
// The printer data of one printer as they were before an update touched them, so that a
// printer the update cannot finish is put back exactly as it was.
#include "foundation/WideString.h"

#include <windows.h>

#include <vector>

class CPrinterDataBackup
{
public:
    // The keys kept: the driver's printer data and the directory-service properties the
    // DEVMODE objects store.
    static const wchar_t* const kKeys[2];

    // Copies both keys of the printer with everything they hold; false when the
    // printer's key cannot be named or a key cannot be read whole.
    bool Take(const CString& printerName);
    // Makes both keys again what Take found: present or absent, every value with its
    // type and bytes, every sub-key. False when that did not succeed in full.
    bool Restore() const;

private:
    struct Value
    {
        CString name;
        DWORD dwType;
        std::vector<BYTE> data;
    };
    struct Key
    {
        CString name;
        bool bPresent = false;
        std::vector<Value> values;
        std::vector<Key> subKeys;
    };

    static LONG Read(HKEY hParent, const CString& name, Key& key);
    static LONG Write(HKEY hParent, const Key& key);

    CString m_strPrinterKey;
    std::vector<Key> m_keys;
};
