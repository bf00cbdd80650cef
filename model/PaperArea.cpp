#include "model/PaperArea.h"

#include "model/Capability.h"
#include "model/Parameter.h"

#include <cwchar>

namespace {

// A margin parameter's integer value, or the fallback when the item has none.
short AreaValue(const CCapabilityItem* pItem, const wchar_t* name, short nDefault)
{
    return static_cast<short>(pItem->GetIntParam(CString(name), nDefault));
}

} // namespace

int ReadPrintableArea(const CCapabilityItem* pItem, PaperData* pOut)
{
    if (pItem == nullptr || pOut == nullptr)
        return 0;
    CString command = pItem->GetParamValue(CString(L"PCLCOMMAND"));
    if (command.IsEmpty())
        command = pItem->GetID();
    // A longer command is cut to what the field holds with its terminator.
    const int nMax = static_cast<int>(sizeof(pOut->szCommand) / sizeof(wchar_t)) - 1;
    int n = command.GetLength() < nMax ? command.GetLength() : nMax;
    wmemcpy(pOut->szCommand, command.GetString(), static_cast<size_t>(n));
    pOut->szCommand[n] = L'\0';
    pOut->nLeft = AreaValue(pItem, L"LEFT", 50);
    pOut->nTop = AreaValue(pItem, L"TOP", 50);
    pOut->nRight = AreaValue(pItem, L"RIGHT", pOut->nLeft);
    pOut->nBottom = AreaValue(pItem, L"BOTTOM", pOut->nTop);
    pOut->nStartX = AreaValue(pItem, L"STARTPOSX", 0);
    pOut->nStartY = AreaValue(pItem, L"STARTPOSY", 0);
    pOut->nWidth = AreaValue(pItem, L"WIDTH", 0);
    pOut->nHeight = AreaValue(pItem, L"HEIGHT", 0);
    return 1;
}
