#pragma once
// CInterfaceConfigurator: the configurator of the package's own driver (driver type 0).
// It keeps every capability as read, except that the paper sizes of the model that still
// need a form number get the number of the spooler form of their size, or a fresh number
// above the spooler's forms for a size no form has.
#include "configurator/Configurator.h"

class CFormsEnumerator;

class CInterfaceConfigurator : public CConfigurator
{
public:
    explicit CInterfaceConfigurator(const wchar_t* pszBasePath);
    ~CInterfaceConfigurator() override;

    // Takes cap (true) or leaves it to the caller (false; also for a null cap).
    bool AddCapability(CCapability* pCapability) override;
    // The capability to keep: cap itself, its paper sizes numbered after the local print
    // server's forms when it is the PaperSize capability.
    CCapability* BuildCapability(CCapability* pCapability);

    // Gives every paper-size item whose "VALUE" is missing or not above 0 the form number
    // of its size, from the last item to the first, so fresh numbers rise towards the
    // first item. An answer below 1 ("no number") leaves the item as it is.
    static void NumberPaperSizes(CCapability* pCapability, CFormsEnumerator& forms);
};
