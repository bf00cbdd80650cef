#pragma once
// ZepUpdateConfiguration: installs a configuration file as the installed driver's and
// applies it to every local printer of the driver, each printer whole or not at all.
#include "foundation/WideString.h"

#include <string>

// 0: every printer of the driver was updated (also when there were none, when the file
// has no driver prefix, or when the driver's type is not known); 1: the file could not
// be read or installed, or some printer was not updated (traced with its name and the
// step that failed).
extern "C" unsigned long __cdecl ZepUpdateConfiguration(const wchar_t* lpszConfigFile);

// The configuration file as the update reads it, once: its bytes, installed as they are,
// and their text decoded from UTF-8 (a byte-order mark stays as U+FEFF).
struct CConfigFileText
{
    std::string bytes;
    CString text;
};
// False when the file cannot be opened, read whole or decoded.
bool ReadConfigFileText(const wchar_t* pszPath, CConfigFileText& file);
