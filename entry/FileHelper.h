#pragma once
// The working copy of a driver package: one flat folder "PreconfigDrv" in the user's
// temporary folder, with the package's cabinets unpacked through the system's FDI
// functions and the files renamed from the shipped prefix to the working one.
#include "foundation/Lists.h"
#include "foundation/Registry.h"
#include "foundation/WideString.h"

#include <windows.h>
#include <fdi.h>

#include <memory>

class CFileHelper
{
public:
    // Builds the flat copy of the package folder srcPath (ending in a backslash) in the
    // temporary driver folder, which starts empty. False, with a trace line, when that
    // folder could not be made afresh, when the package lies inside it (nothing is then
    // removed), when a file failed to copy (the other files are still copied), or when a
    // cabinet could not be extracted whole.
    bool CopyDrvFiles(const CString& srcPath, const CString& prefix, const CString& nativePrefix);

    // The platform's temporary folder + "PreconfigDrv" + a backslash.
    static void GetTempDriverFolder(CString& strFolder);
    // Full paths of all files below folder (ending in a backslash), depth first.
    static CSimpleArrayEx<CString> ListFiles(const CString& folder);
    // Removes folder with its files and sub-folders; true when it no longer exists.
    static bool DeleteFolder(const wchar_t* folder);
    // Deletes the file; true also when there is none. On false the last error tells why.
    static bool DeleteIfPresent(const wchar_t* path);
    // Whether a file is at path and is read-only. The platform neither deletes nor
    // replaces such a file; the one under test renames over it.
    static bool IsReadOnlyFile(const wchar_t* path);
    // Whether the file at path lies inside the temporary driver folder, which every copy
    // of a package removes first.
    static bool IsInTempDriverFolder(const CString& path);

    CString m_strDest;   // the temporary driver folder, after CopyDrvFiles
    // CopyDrvFiles made m_strDest afresh: it is this copy's to remove. A folder it did not
    // make may hold the package itself or another call's working copy.
    bool m_bMadeFolder = false;
};

// One FDI context on the system's cabinet module, for one cabinet.
class FDIHandler
{
public:
    FDIHandler();
    virtual ~FDIHandler();
    // Extracts the cabinet name of the folder directory (both UTF-8) into m_strDest.
    virtual bool Copy(const char* pszName, const char* pszDirectory);

    bool IsReady() const { return m_hfdi != nullptr; }

    std::unique_ptr<CLibrary> m_pCabinet;   // the system's cabinet.dll
    HFDI m_hfdi;
    decltype(&FDICreate) m_pfnCreate;
    decltype(&FDIIsCabinet) m_pfnIsCabinet;
    decltype(&FDICopy) m_pfnCopy;
    decltype(&FDIDestroy) m_pfnDestroy;
    PFNALLOC m_pfnAlloc;
    PFNFREE m_pfnFree;
    PFNOPEN m_pfnOpen;
    PFNREAD m_pfnRead;
    PFNWRITE m_pfnWrite;
    PFNCLOSE m_pfnClose;
    PFNSEEK m_pfnSeek;
    ERF m_erf;

    // Where the entries go (ending in a backslash); FDI hands the handler back to the
    // notifications as its user pointer.
    CString m_strDest;
    // The full path of the cabinet being extracted: no entry may overwrite it.
    CString m_strCabinet;
    // The output file between its copy-file and close-file-info notifications, its
    // descriptor while open (-1 otherwise), its declared size and the bytes written.
    CString m_strCurrentFile;
    INT_PTR m_hfCurrent = -1;
    unsigned long m_cbDeclared = 0;
    unsigned long long m_cbWritten = 0;
    // An entry did not come out whole: the extraction has failed.
    bool m_bDamaged = false;

protected:
    bool CopyWith(PFNFDINOTIFY pfnNotify, const char* pszName, const char* pszDirectory);

private:
    FDIHandler(const FDIHandler&) = delete;
    FDIHandler& operator=(const FDIHandler&) = delete;
};

// Opens output files sharing them with everyone, and overwrites a read-only file that is
// in the way.
class FDISecureHandler : public FDIHandler
{
public:
    bool Copy(const char* pszName, const char* pszDirectory) override;
};

// Extracts the cabinet file cabinetPath into destFolder (ending in a backslash); true
// when FDI reported success and every entry came out with its declared size (an entry
// that begins in an earlier cabinet of a set cannot, and fails the cabinet). Entries
// that would land outside destFolder, overwrite the cabinet itself, name a folder or lie
// below a file are skipped with a trace line. On failure the entry being written is
// deleted; the entries before it stay.
bool ExtractCabinet(FDIHandler* pHandler, const wchar_t* cabinetPath, const wchar_t* destFolder);

// Longest output path accepted, in characters without the terminator.
constexpr int kMaxExtractPath = MAX_PATH - 1;
