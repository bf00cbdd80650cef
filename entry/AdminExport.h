#pragma once
#include "model/CapabilityIds.h"

#include <windows.h>

typedef int(__cdecl* ZepAdminCapabilityEnumProc)(const wchar_t* capabilityName, int* pValue,
                                                 const wchar_t* displayName);

// How long a call that stores answers waits for another one, of any process, that reads
// and writes the configuration files (milliseconds); a test may shorten it.
extern DWORD g_dwAdminAnswersWait;
// The machine's mutex under which the answers' reading and writing take turns.
extern const wchar_t kAdminAnswersMutexName[];

// The six administrator settings, in the order they are offered.
extern const CapabilityType g_AdminCapabilityIds[6];

extern "C" unsigned long __cdecl ZepEnumHalvoAdminCapabilities(const wchar_t* CXMLPath, const wchar_t* LangID,
                                                              const wchar_t* CFXMLPath, int ReadOnly,
                                                              ZepAdminCapabilityEnumProc EnumProc);
