#pragma once
// ZepPreConfigure: the administrator edits the defaults and locks of a driver package in
// the package's own settings pages, hosted in the common property sheet, and the result
// is saved as the package's configuration file.
#include <windows.h>
#include <compstui.h>

extern "C" unsigned long __cdecl ZepPreConfigure(const wchar_t* lpConfigureFilePath, HWND pParentWnd,
                                                 const wchar_t* lpNewConfigureFilePath);

// The sheet's page provider: forwards every call to the third operation of the core
// module's object. -1 while there is no plug-in or core object.
LONG CALLBACK PropSheetUICallback(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
