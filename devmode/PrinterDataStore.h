#pragma once
// The stores of the settings that do not travel inside a DEVMODE: the printer's driver
// data ("PrinterDriverData" and "DsDriver" through the spooler) and the user's key of the
// printer. One object serves one operation; failures are traced and the operation goes
// on. Values are never traced, so passwords stay out of the log.
#include "foundation/Registry.h"
#include "model/CapabilityIds.h"

#include <windows.h>

#include <string>
#include <vector>

class IConfigurator;
class IDevMode;

extern const wchar_t kDriverDataKey[];   // "PrinterDriverData"
extern const wchar_t kDsDriverKey[];     // "DsDriver"

class CPrinterDataStore
{
public:
    // Opens the configurator's printer with kPrinterDataRead or kPrinterDataWrite; a
    // printer that does not open is traced by the handler, and every call then fails.
    // pszOwner names the operation in the trace lines.
    CPrinterDataStore(IConfigurator* pConfigurator, DWORD dwAccess, const wchar_t* pszOwner);

    bool IsOpen() const { return m_printer.m_hPrinter != nullptr; }

    // Reads the value into cb zeroed bytes at pData; true when the spooler returned it,
    // with the bytes it returned in *pcbRead. A longer value fails and leaves the zeros.
    bool Read(const wchar_t* pszName, void* pData, DWORD cb, DWORD* pcbRead = nullptr,
              const wchar_t* pszKey = kDriverDataKey);
    // A text value into cb zeroed bytes: one that fills them whole may come back with a
    // terminator that the store added.
    bool ReadText(const wchar_t* pszName, void* pData, DWORD cb);
    // A 32-bit value (a shorter one zero-extended).
    bool ReadDword(const wchar_t* pszName, DWORD* pValue);
    // The byte size of the stored value.
    bool QuerySize(const wchar_t* pszName, DWORD* pcb);
    // The whole value, exactly as many bytes as stored; false when there is none.
    bool ReadAll(const wchar_t* pszName, std::vector<BYTE>& data);
    // The same for a value of at most cbMax bytes; a longer one is not read.
    bool ReadUpTo(const wchar_t* pszName, DWORD cbMax, std::vector<BYTE>& data);

    bool Write(const wchar_t* pszName, DWORD dwType, const void* pData, DWORD cb,
               const wchar_t* pszKey = kDriverDataKey);
    bool WriteDword(const wchar_t* pszName, DWORD n);
    bool Delete(const wchar_t* pszName);

private:
    CPrinterRegistryHandler m_printer;
    const wchar_t* m_pszOwner;

    CPrinterDataStore(const CPrinterDataStore&) = delete;
    CPrinterDataStore& operator=(const CPrinterDataStore&) = delete;
};

// The user's key of the printer, SOFTWARE\Wendprint\ + OEM name + "\" + short printer
// name, whose value names stand as they are. Without an OEM or a short printer name
// there is no key: reads fail and writes do nothing.
class CUserDataStore
{
public:
    CUserDataStore(IConfigurator* pConfigurator, const wchar_t* pszOwner);

    bool ReadDword(const wchar_t* pszName, DWORD* pValue);
    bool WriteDword(const wchar_t* pszName, DWORD n);

private:
    CRegistryHandler m_key;
    const wchar_t* m_pszOwner;

    CUserDataStore(const CUserDataStore&) = delete;
    CUserDataStore& operator=(const CUserDataStore&) = delete;
};

// An option or paper keyword in 8-bit characters of the ANSI code page; false (and out
// left empty) when the keyword is empty, takes more than cchMax bytes, or holds a
// character that the code page does not hold as it is.
bool KeywordToAnsi(const wchar_t* pszKeyword, size_t cchMax, std::string& out);

// True when the model keeps the JobAccounting values with the printer: the capability
// exists without a true "DOCUMENTPROPERTY" parameter.
bool IsJobAccountingPrinterData(IConfigurator* pConfigurator);

// The whole feature data block of the object (the size asked first); false and empty
// when the object has none.
bool ReadFeatureBlock(IDevMode* pDevMode, CapabilityType id, std::vector<BYTE>& block);
// The 16-bit value at nOffset of a block; 0 past its end.
WORD BlockWord(const std::vector<BYTE>& block, size_t nOffset);
