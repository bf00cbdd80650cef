#include "entry/FileHelper.h"

#include "foundation/Trace.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

const wchar_t kTempFolderName[] = L"PreconfigDrv\\";
// The prefix the package's modules are shipped with, besides the model's own.
const wchar_t kBuiltInPrefix[] = L"qenra";
const wchar_t* const kSkippedModules[] = { L"qenran.dll", L"qenraa.dll" };
const wchar_t* const kArchitectureFolders[] = { L"32", L"i386" };
const wchar_t kCabinetExtension[] = L".cab";

const int kOutputFlags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_SEQUENTIAL;
const int kOutputMode = _S_IREAD | _S_IWRITE;

bool IsSeparator(wchar_t ch)
{
    return ch == L'\\' || ch == L'/';
}

bool WideFromBytes(const char* psz, UINT nCodePage, CString& strText)
{
    strText.Empty();
    if (psz == nullptr)
        return false;
    if (*psz == '\0')
        return true;
    DWORD dwFlags = nCodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(nCodePage, dwFlags, psz, -1, nullptr, 0);
    if (n <= 1)
        return false;
    wchar_t* p = strText.GetBuffer(n);
    MultiByteToWideChar(nCodePage, dwFlags, psz, -1, p, n);
    strText.ReleaseBuffer(n - 1);
    return true;
}

bool Utf8FromWide(const CString& str, std::string& strBytes)
{
    strBytes.clear();
    if (str.IsEmpty())
        return true;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, str, str.GetLength(), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    strBytes.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, str, str.GetLength(), &strBytes[0], n, nullptr, nullptr);
    return true;
}

// text with every from replaced by to; false (result untouched) when from does not occur.
bool ReplaceAll(const CString& text, const CString& from, const CString& to, CString& result)
{
    if (from.IsEmpty())
        return false;
    int pos = text.Find(from);
    if (pos < 0)
        return false;
    CString out;
    int start = 0;
    while (pos >= 0) {
        out += text.Mid(start, pos - start);
        out += to;
        start = pos + from.GetLength();
        pos = text.Find(from, start);
    }
    out += text.Mid(start);
    result = out;
    return true;
}

bool Exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Files below the package folder whose folders name a 32-bit architecture. Only the
// part below the package folder counts: the folders above it say nothing of the files.
bool IsArchitectureFile(const CString& src, const CString& srcPath)
{
    CString rel = src.Left(srcPath.GetLength()) == srcPath ? src.Mid(srcPath.GetLength()) : src;
    int start = 0;
    for (int sep = rel.Find(L'\\'); sep >= 0; sep = rel.Find(L'\\', start)) {
        CString component = rel.Mid(start, sep - start);
        for (const wchar_t* name : kArchitectureFolders)
            if (component.Find(name) >= 0)
                return true;
        start = sep + 1;
    }
    return false;
}

bool IsSkippedModule(const CString& src)
{
    for (const wchar_t* name : kSkippedModules)
        if (src.Find(name) >= 0)
            return true;
    return false;
}

// Calls visit(name, attributes) for every entry of folder (ending in a backslash) but
// "." and "..".
template <class TVisit>
void ForEachEntry(const CString& folder, TVisit visit)
{
    struct FindHolder
    {
        HANDLE h;
        ~FindHolder()
        {
            if (h != INVALID_HANDLE_VALUE)
                FindClose(h);
        }
    };
    WIN32_FIND_DATAW fd;
    FindHolder find = { FindFirstFileW(folder + L"*.*", &fd) };
    if (find.h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
            visit(CString(fd.cFileName), fd.dwFileAttributes);
    } while (FindNextFileW(find.h, &fd));
}

void AppendFiles(const CString& folder, CSimpleArrayEx<CString>& files)
{
    ForEachEntry(folder, [&](const CString& name, DWORD dwAttributes) {
        if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AppendFiles(folder + name + L"\\", files);
        else
            files.Add(folder + name);
    });
}

// Removes what folder (ending in a backslash) holds. A linked folder is unlinked, never
// walked: what it points to is not ours.
void RemoveContents(const CString& folder)
{
    ForEachEntry(folder, [&](const CString& name, DWORD dwAttributes) {
        CString path = folder + name;
        if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveContents(path + L"\\");
            RemoveDirectoryW(path);
        } else {
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path);
        }
    });
}

// ---- FDI callbacks -------------------------------------------------------------------

// The handler whose FDICopy runs on this thread: FDI's write and close callbacks carry no
// pointer of their own, and the handler counts what goes into the entry it opened.
thread_local FDIHandler* t_pExtracting = nullptr;

FNALLOC(FdiAlloc)
{
    return std::malloc(cb);
}

FNFREE(FdiFree)
{
    std::free(pv);
}

// FDI opens only the cabinet, whose path it got from ExtractCabinet as UTF-8.
FNOPEN(FdiOpen)
{
    CString path;
    if (!WideFromBytes(pszFile, CP_UTF8, path) || path.IsEmpty())
        return -1;
    return _wsopen(path, oflag, _SH_DENYNO, pmode);
}

FNREAD(FdiRead)
{
    return static_cast<UINT>(_read(static_cast<int>(hf), pv, cb));
}

FNWRITE(FdiWrite)
{
    int n = _write(static_cast<int>(hf), pv, cb);
    FDIHandler* pHandler = t_pExtracting;
    if (n > 0 && pHandler != nullptr && pHandler->m_hfCurrent == hf)
        pHandler->m_cbWritten += static_cast<unsigned int>(n);
    return static_cast<UINT>(n);
}

FNCLOSE(FdiClose)
{
    FDIHandler* pHandler = t_pExtracting;
    if (pHandler != nullptr && pHandler->m_hfCurrent == hf)
        pHandler->m_hfCurrent = -1;
    return _close(static_cast<int>(hf));
}

FNSEEK(FdiSeek)
{
    return _lseek(static_cast<int>(hf), dist, seektype);
}

// A component of dots and spaces only: the system drops trailing dots and spaces, so
// "..." or ".. " can come to mean "..".
bool IsDotComponent(const CString& name, int start, int end)
{
    if (end == start)
        return false;
    for (int i = start; i < end; ++i)
        if (name[i] != L'.' && name[i] != L' ')
            return false;
    return true;
}

// An entry name that stays below the folder it is extracted into: relative, no drive or
// stream (':'), no component that climbs out.
bool IsRelativeEntryName(const CString& name)
{
    if (name.IsEmpty() || IsSeparator(name[0]) || name.Find(L':') >= 0)
        return false;
    int start = 0;
    for (int i = 0; i <= name.GetLength(); ++i) {
        if (i == name.GetLength() || IsSeparator(name[i])) {
            if (IsDotComponent(name, start, i))
                return false;
            start = i + 1;
        }
    }
    return true;
}

CString FullPath(const CString& path)
{
    DWORD n = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (n == 0)
        return CString();
    CString full;
    DWORD m = GetFullPathNameW(path, n, full.GetBuffer(static_cast<int>(n)), nullptr);
    full.ReleaseBuffer(m < n ? static_cast<int>(m) : 0);
    return full;
}

// Whether path begins with folder (ending in a backslash), so on a component boundary;
// names compare without case, as the file system does. With bStrictly the folder itself
// does not count.
bool IsInFolder(const CString& folder, const CString& path, bool bStrictly)
{
    int n = folder.GetLength();
    if (n == 0 || path.GetLength() < n || (bStrictly && path.GetLength() == n))
        return false;
    return CompareStringOrdinal(folder, n, path, n, TRUE) == CSTR_EQUAL;
}

// Whether the resolved path still lies below the resolved folder (ending in a backslash).
bool StaysBelow(const CString& folder, const CString& path)
{
    return IsInFolder(FullPath(folder), FullPath(path), true);
}

// Whether both paths open one existing file, whatever names lead to it (a short name,
// trailing dots, a link).
bool IsSameFile(const CString& a, const CString& b)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const CString* paths[2] = { &a, &b };
    for (int i = 0; i < 2; ++i) {
        HANDLE h = CreateFileW(*paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        BOOL bInfo = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!bInfo)
            return false;
    }
    // Some redirectors report no file index at all: then nothing is known to be the same.
    if (info[0].nFileIndexHigh == 0 && info[0].nFileIndexLow == 0)
        return false;
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// Whether the entry's output path is the cabinet FDI is reading: opening it truncated
// would cut the cabinet short and lose every later entry. The resolved paths decide where
// the file system gives no file identity.
bool IsTheCabinet(const FDIHandler& handler, const CString& path)
{
    if (handler.m_strCabinet.IsEmpty())
        return false;
    return CompareStringOrdinal(FullPath(path), -1, handler.m_strCabinet, -1, TRUE) == CSTR_EQUAL ||
           IsSameFile(handler.m_strCabinet, path);
}

// The full path of folder with its long names (where it exists) and a final backslash, so
// that two spellings of one folder compare equal.
CString ResolvedFolder(const CString& folder)
{
    CString path = FullPath(folder);
    if (path.IsEmpty())
        return path;
    DWORD n = GetLongPathNameW(path, nullptr, 0);
    if (n != 0) {
        CString longPath;
        DWORD m = GetLongPathNameW(path, longPath.GetBuffer(static_cast<int>(n)), n);
        longPath.ReleaseBuffer(m < n ? static_cast<int>(m) : 0);
        if (!longPath.IsEmpty())
            path = longPath;
    }
    if (!IsSeparator(path[path.GetLength() - 1]))
        path += L'\\';
    return path;
}

// Makes the folders of the entry's relative path below dest, one level at a time. False
// when one cannot be made; file then names the file that stands in a folder's place.
bool MakeEntryFolders(const CString& dest, const CString& name, CString& file)
{
    file.Empty();
    for (int i = 1; i < name.GetLength(); ++i) {
        if (!IsSeparator(name[i]))
            continue;
        CString folder = dest + name.Left(i);
        DWORD dwAttributes = GetFileAttributesW(folder);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            file = name.Left(i);
            return false;
        }
        if (dwAttributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(folder, nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

// Removes the entry that was being written when its cabinet failed: a cut file must not
// pass for the package's.
void DiscardCurrentEntry(FDIHandler& handler)
{
    if (handler.m_hfCurrent != -1) {
        _close(static_cast<int>(handler.m_hfCurrent));
        handler.m_hfCurrent = -1;
    }
    if (handler.m_strCurrentFile.IsEmpty())
        return;
    SetFileAttributesW(handler.m_strCurrentFile, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(handler.m_strCurrentFile);
    LogMessage(L"ExtractCabinet: %s was not extracted whole and is removed", handler.m_strCurrentFile.GetString());
    handler.m_strCurrentFile.Empty();
}

// fdintCOPY_FILE: the descriptor of the output file, 0 to skip the entry, -1 to stop.
INT_PTR OpenEntry(FDIHandler& handler, PFDINOTIFICATION pfdin, bool bSecure)
{
    CString name;
    UINT nCodePage = (pfdin->attribs & _A_NAME_IS_UTF) ? CP_UTF8 : CP_ACP;
    if (!WideFromBytes(pfdin->psz1, nCodePage, name) || name.IsEmpty()) {
        LogMessage(L"ExtractCabinet: an entry without a readable name is skipped");
        return 0;
    }
    CString path = handler.m_strDest + name;
    if (!IsRelativeEntryName(name) || !StaysBelow(handler.m_strDest, path)) {
        LogMessage(L"ExtractCabinet: entry \"%s\" would leave the folder and is skipped", name.GetString());
        return 0;
    }
    if (path.GetLength() > kMaxExtractPath) {
        LogMessage(L"ExtractCabinet: entry \"%s\" is skipped, its path is longer than %d characters",
                   name.GetString(), kMaxExtractPath);
        return 0;
    }
    if (IsTheCabinet(handler, path)) {
        LogMessage(L"ExtractCabinet: entry \"%s\" would overwrite its own cabinet and is skipped", name.GetString());
        return 0;
    }
    // Names that cannot become files are the entry's fault, not the cabinet's: the later
    // entries still come.
    DWORD dwAttributes = GetFileAttributesW(path);
    if (IsSeparator(name[name.GetLength() - 1]) ||
        (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
        LogMessage(L"ExtractCabinet: entry \"%s\" names a folder and is skipped", name.GetString());
        return 0;
    }
    CString file;
    if (!MakeEntryFolders(handler.m_strDest, name, file)) {
        if (!file.IsEmpty())
            LogMessage(L"ExtractCabinet: entry \"%s\" would lie below the file \"%s\" and is skipped", name.GetString(),
                       file.GetString());
        else
            LogMessage(L"ExtractCabinet: the folders of entry \"%s\" cannot be made; it is skipped", name.GetString());
        return 0;
    }
    int fd = bSecure ? _wsopen(path, kOutputFlags, _SH_DENYNO, kOutputMode) : _wopen(path, kOutputFlags, kOutputMode);
    if (fd == -1 && bSecure) {
        // A read-only file of that name is in the way.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        fd = _wsopen(path, kOutputFlags, _SH_DENYNO, kOutputMode);
    }
    if (fd == -1) {
        LogMessage(L"ExtractCabinet: entry \"%s\" cannot be written", name.GetString());
        return -1;
    }
    handler.m_strCurrentFile = path;
    handler.m_hfCurrent = fd;
    handler.m_cbDeclared = pfdin->cb;
    handler.m_cbWritten = 0;
    return fd;
}

// fdintCLOSE_FILE_INFO: the file gets the entry's time and normal attributes. An entry
// that did not get its declared size stops the cabinet.
INT_PTR CloseEntry(FDIHandler& handler, PFDINOTIFICATION pfdin)
{
    _close(static_cast<int>(pfdin->hf));
    if (handler.m_hfCurrent == pfdin->hf)
        handler.m_hfCurrent = -1;
    if (!handler.m_strCurrentFile.IsEmpty() && handler.m_cbWritten != handler.m_cbDeclared) {
        LogMessage(L"ExtractCabinet: %s ends after %I64u of its %lu bytes", handler.m_strCurrentFile.GetString(),
                   handler.m_cbWritten, handler.m_cbDeclared);
        handler.m_bDamaged = true;
        DiscardCurrentEntry(handler);
        return FALSE;
    }
    CString path = handler.m_strCurrentFile;
    handler.m_strCurrentFile.Empty();
    if (path.IsEmpty())
        return TRUE;
    HANDLE hFile = CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        // The cabinet holds local time.
        FILETIME local, utc;
        if (DosDateTimeToFileTime(pfdin->date, pfdin->time, &local) && LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(hFile, &utc, nullptr, &utc);
        CloseHandle(hFile);
    }
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

INT_PTR Notify(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin, bool bSecure)
{
    if (pfdin == nullptr || pfdin->pv == nullptr)
        return 0;
    FDIHandler& handler = *static_cast<FDIHandler*>(pfdin->pv);
    try {
        switch (fdint) {
        case fdintCOPY_FILE:
            return OpenEntry(handler, pfdin, bSecure);
        case fdintCLOSE_FILE_INFO:
            return CloseEntry(handler, pfdin);
        case fdintPARTIAL_FILE: {
            // The entry's first bytes are in a cabinet before this one: the entry would be
            // missing from a copy that counts as whole.
            CString name;
            WideFromBytes(pfdin->psz1, CP_ACP, name);
            LogMessage(L"ExtractCabinet: entry \"%s\" begins in an earlier cabinet and cannot be extracted",
                       name.GetString());
            handler.m_bDamaged = true;
            return -1;
        }
        default:
            return 0;
        }
    } catch (...) {
        // Nothing may unwind through the cabinet module; stop this cabinet instead.
        return -1;
    }
}

// A cabinet that lists entries but no folder to hold their data is broken; the
// platform's decompressor under test reads through a null folder on one.
bool HasFolderForItsEntries(FDIHandler& handler, const CString& path)
{
    if (handler.m_pfnIsCabinet == nullptr || handler.m_hfdi == nullptr)
        return true;
    int fd = _wsopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO, 0);
    if (fd == -1)
        return true;   // the decompressor reports what it cannot open
    FDICABINETINFO info = {};
    BOOL bCabinet = handler.m_pfnIsCabinet(handler.m_hfdi, fd, &info);
    _close(fd);
    return !bCabinet || info.cFiles == 0 || info.cFolders != 0;
}

FNFDINOTIFY(NotifyPlain)
{
    return Notify(fdint, pfdin, false);
}

FNFDINOTIFY(NotifySecure)
{
    return Notify(fdint, pfdin, true);
}

}   // namespace

// ---- FDIHandler ------------------------------------------------------------------------

FDIHandler::FDIHandler()
    : m_hfdi(nullptr), m_pfnCreate(nullptr), m_pfnIsCabinet(nullptr), m_pfnCopy(nullptr), m_pfnDestroy(nullptr),
      m_pfnAlloc(FdiAlloc), m_pfnFree(FdiFree), m_pfnOpen(FdiOpen), m_pfnRead(FdiRead), m_pfnWrite(FdiWrite),
      m_pfnClose(FdiClose), m_pfnSeek(FdiSeek), m_erf()
{
    // The system's own module only: a cabinet.dll beside the host or in the current
    // folder is never loaded.
    wchar_t szSystem[MAX_PATH];
    UINT n = GetSystemDirectoryW(szSystem, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    m_pCabinet.reset(new CLibrary(CString(szSystem) + L"\\cabinet.dll"));
    if (!m_pCabinet->IsLoaded()) {
        m_pCabinet.reset();
        return;
    }
    m_pfnCreate = m_pCabinet->GetProc<decltype(&FDICreate)>("FDICreate");
    m_pfnIsCabinet = m_pCabinet->GetProc<decltype(&FDIIsCabinet)>("FDIIsCabinet");
    m_pfnCopy = m_pCabinet->GetProc<decltype(&FDICopy)>("FDICopy");
    m_pfnDestroy = m_pCabinet->GetProc<decltype(&FDIDestroy)>("FDIDestroy");
    if (m_pfnCreate != nullptr && m_pfnIsCabinet != nullptr && m_pfnCopy != nullptr && m_pfnDestroy != nullptr)
        m_hfdi = m_pfnCreate(m_pfnAlloc, m_pfnFree, m_pfnOpen, m_pfnRead, m_pfnWrite, m_pfnClose, m_pfnSeek,
                             cpuUNKNOWN, &m_erf);
    if (m_hfdi == nullptr) {
        m_pfnCreate = nullptr;
        m_pfnIsCabinet = nullptr;
        m_pfnCopy = nullptr;
        m_pfnDestroy = nullptr;
        m_pCabinet.reset();
    }
}

FDIHandler::~FDIHandler()
{
    if (m_hfdi != nullptr && m_pfnDestroy != nullptr)
        m_pfnDestroy(m_hfdi);
    m_hfdi = nullptr;
    m_pCabinet.reset();
}

bool FDIHandler::Copy(const char* pszName, const char* pszDirectory)
{
    return CopyWith(NotifyPlain, pszName, pszDirectory);
}

bool FDIHandler::CopyWith(PFNFDINOTIFY pfnNotify, const char* pszName, const char* pszDirectory)
{
    if (m_hfdi == nullptr || m_pfnCopy == nullptr || pszName == nullptr || pszDirectory == nullptr)
        return false;
    m_strCurrentFile.Empty();
    m_hfCurrent = -1;
    m_bDamaged = false;
    FDIHandler* pOuter = t_pExtracting;
    t_pExtracting = this;
    bool bDone = m_pfnCopy(m_hfdi, const_cast<char*>(pszName), const_cast<char*>(pszDirectory), 0, pfnNotify, nullptr,
                           this) != FALSE;
    t_pExtracting = pOuter;
    // FDI stopped inside an entry: what it wrote of it is not the entry.
    if (!m_strCurrentFile.IsEmpty()) {
        DiscardCurrentEntry(*this);
        bDone = false;
    }
    return bDone && !m_bDamaged;
}

bool FDISecureHandler::Copy(const char* pszName, const char* pszDirectory)
{
    return CopyWith(NotifySecure, pszName, pszDirectory);
}

bool ExtractCabinet(FDIHandler* pHandler, const wchar_t* cabinetPath, const wchar_t* destFolder)
{
    if (pHandler == nullptr || cabinetPath == nullptr || destFolder == nullptr || *destFolder == L'\0')
        return false;
    CString path(cabinetPath);
    int sep = path.ReverseFind(L'\\');
    CString name = path.Mid(sep + 1);
    CString directory = sep >= 0 ? path.Left(sep + 1) : CString();
    // FDI takes 8-bit paths: UTF-8 carries every character, the ANSI code page does not.
    std::string strName, strDirectory;
    if (!Utf8FromWide(name, strName) || !Utf8FromWide(directory, strDirectory) ||
        strName.size() >= CB_MAX_CABINET_NAME || strDirectory.size() >= CB_MAX_CAB_PATH ||
        strName.size() + strDirectory.size() >= MAX_PATH) {
        LogMessage(L"ExtractCabinet: the cabinet path %s is not accepted (too long or not valid text)", cabinetPath);
        return false;
    }
    if (!HasFolderForItsEntries(*pHandler, path)) {
        LogMessage(L"ExtractCabinet: %s holds entries but no folder of data and is not extracted", cabinetPath);
        return false;
    }
    pHandler->m_strCabinet = FullPath(path);
    pHandler->m_strDest = destFolder;
    if (!IsSeparator(pHandler->m_strDest[pHandler->m_strDest.GetLength() - 1]))
        pHandler->m_strDest += L'\\';
    bool bDone = pHandler->Copy(strName.c_str(), strDirectory.c_str());
    pHandler->m_strCabinet.Empty();
    if (!bDone && pHandler->IsReady())
        LogMessage(L"ExtractCabinet: %s could not be extracted (FDI error %d)", cabinetPath,
                   pHandler->m_erf.erfOper);
    return bDone;
}

// ---- CFileHelper -----------------------------------------------------------------------

void CFileHelper::GetTempDriverFolder(CString& strFolder)
{
    strFolder.Empty();
    DWORD n = GetTempPathW(0, nullptr);
    if (n == 0)
        return;
    CString temp;
    DWORD m = GetTempPathW(n, temp.GetBuffer(static_cast<int>(n)));
    temp.ReleaseBuffer(m < n ? static_cast<int>(m) : 0);
    if (temp.IsEmpty())
        return;   // no folder at all rather than one relative to the current folder
    strFolder = temp + kTempFolderName;
}

CSimpleArrayEx<CString> CFileHelper::ListFiles(const CString& folder)
{
    CSimpleArrayEx<CString> files;
    AppendFiles(folder, files);
    return files;
}

bool CFileHelper::DeleteIfPresent(const wchar_t* path)
{
    if (DeleteFileW(path))
        return true;
    DWORD dwError = GetLastError();
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

bool CFileHelper::IsReadOnlyFile(const wchar_t* path)
{
    DWORD dwAttributes = GetFileAttributesW(path);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) &&
           !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CFileHelper::IsInTempDriverFolder(const CString& path)
{
    CString folder;
    GetTempDriverFolder(folder);
    CString full = FullPath(path);
    if (folder.IsEmpty() || full.IsEmpty())
        return false;
    // The file's folder in its long form: a short name must not hide where it lies.
    return IsInFolder(ResolvedFolder(folder), ResolvedFolder(full.Left(full.ReverseFind(L'\\') + 1)), false);
}

bool CFileHelper::DeleteFolder(const wchar_t* folder)
{
    if (folder == nullptr || *folder == L'\0')
        return false;
    CString dir(folder);
    if (!IsSeparator(dir[dir.GetLength() - 1]))
        dir += L'\\';
    RemoveContents(dir);
    RemoveDirectoryW(dir);
    return !Exists(dir);
}

bool CFileHelper::CopyDrvFiles(const CString& srcPath, const CString& prefix, const CString& nativePrefix)
{
    LogMessage(L"CFileHelper::CopyDrvFiles: srcPath = %s,  prefix = %s,  nativePrefix = %s", srcPath.GetString(),
               prefix.GetString(), nativePrefix.GetString());
    m_bMadeFolder = false;
    GetTempDriverFolder(m_strDest);
    if (m_strDest.IsEmpty()) {
        LogMessage(L"CFileHelper::CopyDrvFiles: there is no temporary folder");
        return false;
    }
    // The old folder goes first: a package inside it would go with it.
    if (IsInFolder(ResolvedFolder(m_strDest), ResolvedFolder(srcPath), false)) {
        LogMessage(L"CFileHelper::CopyDrvFiles: the package folder %s lies inside the working folder %s",
                   srcPath.GetString(), m_strDest.GetString());
        return false;
    }
    // An earlier call's modules, markers or configuration file must not end up in this copy.
    if (Exists(m_strDest) && !DeleteFolder(m_strDest)) {
        LogMessage(L"CFileHelper::CopyDrvFiles: the earlier folder %s cannot be removed", m_strDest.GetString());
        return false;
    }
    if (!CreateDirectoryW(m_strDest, nullptr)) {
        LogMessage(L"CFileHelper::CopyDrvFiles: the folder %s cannot be created", m_strDest.GetString());
        LogLastError();
        return false;
    }
    m_bMadeFolder = true;

    // Listed once the old folder is gone, so a package folder above it does not take in
    // an earlier call's files.
    CSimpleArrayEx<CString> files = ListFiles(srcPath);
    bool bCopied = true;
    for (int i = 0; i < files.GetSize(); ++i) {
        const CString& src = files[i];
        CString dst = m_strDest + src.Mid(src.ReverseFind(L'\\') + 1);
        if (IsSkippedModule(src) || IsArchitectureFile(src, srcPath))
            continue;
        DWORD dwAttributes = GetFileAttributesW(src);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!CopyFileW(src, dst, FALSE)) {
            DWORD dwError = GetLastError();
            LogMessage(L"CFileHelper::CopyDrvFiles: %s cannot be copied to %s", src.GetString(), dst.GetString());
            LogErrorCode(dwError);
            bCopied = false;
        } else if (dst.Right(4) == kCabinetExtension) {
            FDISecureHandler handler;
            if (handler.IsReady() && !ExtractCabinet(&handler, dst, m_strDest)) {
                // The working copy would lack or hold cut files of the package.
                LogMessage(L"CFileHelper::CopyDrvFiles: the cabinet %s cannot be extracted", dst.GetString());
                bCopied = false;
            }
        }
        SetFileAttributesW(dst, FILE_ATTRIBUTE_NORMAL);
    }

    // Names below the folder only: the folder's own path may hold either prefix.
    CSimpleArrayEx<CString> copied = ListFiles(m_strDest);
    CString builtIn(kBuiltInPrefix);
    for (int i = 0; i < copied.GetSize(); ++i) {
        CString rel = copied[i].Mid(m_strDest.GetLength());
        CString renamed;
        if (!ReplaceAll(rel, builtIn, prefix, renamed) && !ReplaceAll(rel, nativePrefix, prefix, renamed))
            continue;
        MoveFileW(copied[i], m_strDest + renamed);
    }
    return bCopied;
}
