#pragma once
// What the companion programs, the colour tools and the paper answers share with the
// DEVMODE objects and the tests: the quoting of a value on a command line, the size
// protocol of the text answers, the readers of the colour product's path file and of a
// stored custom paper, the system queries a test may replace, and the two eco-preview
// questions a DEVMODE object answers.
#include "foundation/WideString.h"

#include <windows.h>

#include <cstddef>

class IDevMode;
struct PaperData;

// The value as one double-quoted argument of a command line, quotes included, by the
// platform's rule: a quote inside is escaped, n backslashes before it become 2n + 1,
// n backslashes before the closing quote become 2n. CommandLineToArgvW and the C
// run-time give the value back whole, so no value can end its quotes and add switches.
CString QuotedArgument(const wchar_t* pszValue);

// Hands a text to a caller (size protocol): with a buffer whose capacity holds the text
// and its terminator, the text is copied and *pcchBuffer gets its length; otherwise a
// given buffer is emptied and *pcchBuffer gets the room the text needs (length + 1).
// True when the text was copied. Nothing happens without pcchBuffer.
bool HandOutText(const CString& text, wchar_t* pszBuffer, unsigned int* pcchBuffer);

// The colour product's path file holds at most this many bytes.
constexpr size_t kTvrPathFileMaxBytes = 1024;

// The folder named by the bytes of the colour product's path file: its text in the
// ANSI code page up to the first line break. *pText gets that text. The folder is taken
// (true) only from a file of at most kTvrPathFileMaxBytes bytes whose text is an
// absolute path on a local drive ("X:\..."), without "..", control characters or a
// forward slash; otherwise *ppszWhy names the reason. Reads exactly cb bytes.
bool TvrFolderFromPathFile(const char* pBytes, size_t cb, CString* pText, const wchar_t** ppszWhy);

// A stored custom paper (the user's value, 6 to 72 bytes: height at offset 2 and width
// at offset 4 in tenths of a millimetre, the name from offset 6 ending within its 32
// characters) as the paper-data record; false when the value is no such paper or its
// size does not fit the record. Reads exactly cb bytes.
bool PaperDataFromStoredPaper(const void* pValue, size_t cb, PaperData* pOut);

// The version query behind IsWinXPSP3OrLater; a test may put another one here.
extern BOOL(WINAPI* g_pfnGetVersionExW)(LPOSVERSIONINFOW pInfo);

// The owner of a file or folder, copied as a SID into pSid (cbSid bytes); false when it
// cannot be read. A test may put another query here.
extern bool (*g_pfnQueryFileOwner)(const wchar_t* pszPath, void* pSid, DWORD cbSid);

// Whether a file or folder belongs to Administrators, SYSTEM, TrustedInstaller or the
// calling user: only such a file may bring modules into this process.
bool IsOwnedByTrustedAccount(const wchar_t* pszPath);

// Defined with the DEVMODE objects: the state of the eco preview feature (1 usable) and
// its 16-bit setting.
unsigned int EcoPreviewFeatureState(IDevMode* pDevMode);
unsigned int EcoPreviewFeatureWord(IDevMode* pDevMode);
