#pragma once
#include "model/CapabilityIds.h"

#include <windows.h>

typedef int(__cdecl* ZepAdminCapabilityEnumProc)(const wchar_t* capabilityName, int* pValue,
                                                 const wchar_t* displayName);

// The six administrator settings, in the order they are offered.
extern const CapabilityType g_AdminCapabilityIds[6];

extern "C" unsigned long __cdecl ZepEnumHalvoAdminCapabilities(const wchar_t* CXMLPath, const wchar_t* LangID,
                                                              const wchar_t* CFXMLPath, int ReadOnly,
                                                              ZepAdminCapabilityEnumProc EnumProc);
