#pragma once
// Form numbers of the local spooler's paper forms, by size. A paper read from a printer
// description carries the number of the spooler form of the same size; sizes are compared
// in whole millimetres through the key "%dx%d" (width, then height).
#include "foundation/WideString.h"

#include <windows.h>
#include <winspool.h>

#include <map>

class CFormsEnumerator
{
public:
    CFormsEnumerator();
    virtual ~CFormsEnumerator();

    // Opens the local print server for reading, enumerates its forms and closes it again;
    // the result is that of Enumerate.
    BOOL ReadLocalServerForms();

    // Reads the forms of m_hPrinter at level 1 and numbers them from 1 in the spooler's
    // order; a key keeps the number of the first form of that size. FALSE without a handle
    // or when the spooler answers nothing; the numbers already known stay as they were.
    BOOL Enumerate();

    // The form number of a size key. A size no form has gets the next number above the
    // spooler's forms, a new one on every call. Without any enumerated forms the answer is
    // 0, "no form number", so that no paper is given a real form's number. The name plays
    // no part in the answer.
    int GetFormId(const CString& strName, const CString& strSizeKey);

    BYTE* m_pForms;                      // FORM_INFO_1W records, owned
    std::map<CString, int> m_mapForms;   // size key -> form number
    int m_nNextId;
    HANDLE m_hPrinter;                   // INVALID_HANDLE_VALUE unless the forms are being read

protected:
    // Steps after the spooler has answered: the numbers of cForms records in their order.
    void NumberForms(const FORM_INFO_1W* pForms, DWORD cForms);

private:
    CFormsEnumerator(const CFormsEnumerator&) = delete;
    CFormsEnumerator& operator=(const CFormsEnumerator&) = delete;
};
