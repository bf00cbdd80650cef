// The colour tools: the folders of the colour profiles and of the colour-management
// product, and the product's two modules (the colour-management module and the
// colour-matching dialog), asked whether they support the printer and run for it.
//
// The product's folder may come from a path file in the common application data, where
// any user may write, and its modules load into every user's process: the folder is
// taken only when the file's text is an absolute local path and the file, the folder
// and the modules belong to a trusted account. Modules load only by their full path.
#include "configurator/Configurator.h"

#include "configurator/Companions.h"
#include "configurator/PrinterFacts.h"
#include "configurator/SlotGuard.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstring>
#include <memory>

namespace {

// Locates the folders of the colour data and of the colour tools, and calls the tools' modules for
// the printer. GetTVRFolder starts both module paths: it tries the folder named by the path file,
// then a fixed one below Program Files, and hands on the first that passes IsUsableTvrFolder.
// GetLumatik3Info and LaunchLumatik3 append a module's file name to that folder, load it and call
// an export through CallColourExport. Nothing is remembered between calls, so each one looks the
// folder up and checks it again. Failures end in an empty text, a zero or false, usually with a
// trace.
const wchar_t kFunctionPrefix[] = L"=== Function ";
const wchar_t kGetTVRFolder[] = L"CConfigurator::GetTVRFolder";

// The two modules of the colour-management product: the module file below the
// product's folder, the export that answers the support question and the one that runs
// the tool. The colour-management module takes two leading numbers before the printer
// name; the dialog module only the name.
struct CColourModule
{
    // Starts with a backslash, because it is appended directly to a folder that is expected to
    // have none at its end.
    const wchar_t* pszFile;
    // Export names stay narrow: GetProcAddress has no wide form.
    const char* pszSupport;
    const char* pszRun;
    // Selects the function type in CallColourExport, so it must agree with the signature of both
    // exports of the module.
    bool bLeadingNumbers;
};

const CColourModule kExecuter = { L"\\VTVRExecuter.dll", "IsSupport_QVR", "Execute", true };
const CColourModule kTonewell = { L"\\Tonewell.dll", "IsSupport", "ShowTonewellDlg", false };

typedef unsigned int(WINAPI* PFN_ExecuterCall)(UINT_PTR nFirst, UINT_PTR nSecond, const wchar_t* pszPrinter);
typedef unsigned int(WINAPI* PFN_TonewellCall)(const wchar_t* pszPrinter);

// Both exports of a module share one signature, so the flag alone picks the cast. A wrong flag
// would pass the wrong arguments, and in a 32-bit process would also unbalance the stack, since a
// WINAPI function removes its own arguments.
unsigned int CallColourExport(const CColourModule& module, FARPROC pfn, const wchar_t* pszPrinter)
{
    if (module.bLeadingNumbers)
        return reinterpret_cast<PFN_ExecuterCall>(reinterpret_cast<void*>(pfn))(0, 1, pszPrinter);
    return reinterpret_cast<PFN_TonewellCall>(reinterpret_cast<void*>(pfn))(pszPrinter);
}

void TraceCantLoad(const wchar_t* pszFunction, const CString& folder, const CColourModule& module)
{
    // Comes first, directly after the failed load: any further system call could replace the last
    // error that "reason above" refers to.
    LogLastError();
    LogTrace(kFunctionPrefix, pszFunction, L"can't load \"%s%s\" (reason above)", folder.GetString(), module.pszFile);
}

CString FolderPath(int nFolder)
{
    // SHGetFolderPathW takes no buffer size and expects room for MAX_PATH characters.
    wchar_t sz[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, nFolder, nullptr, SHGFP_TYPE_CURRENT, sz)))
        return CString();
    return CString(sz);
}

bool QueryOwnerOfFile(const wchar_t* pszPath, void* pSid, DWORD cbSid)
{
    PSID pOwner = nullptr;
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (GetNamedSecurityInfoW(pszPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &pOwner, nullptr, nullptr,
                              nullptr, &pDescriptor) != ERROR_SUCCESS)
        return false;
    // The owner points into the descriptor, so it is copied out before the descriptor is freed.
    // CopySid fails when the SID is longer than cbSid, which makes the whole query fail.
    bool ok = pOwner != nullptr && CopySid(cbSid, pSid, pOwner);
    LocalFree(pDescriptor);
    return ok;
}

bool IsWellKnown(PSID pSid, WELL_KNOWN_SID_TYPE type)
{
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD cb = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &cb) && EqualSid(pSid, known);
}

bool IsTrustedInstaller(PSID pSid)
{
    // WELL_KNOWN_SID_TYPE has no value for this account, so its SID is converted from text; the
    // result is allocated by the system and must go back through LocalFree.
    PSID pInstaller = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &pInstaller))
        return false;
    bool bSame = EqualSid(pSid, pInstaller) != FALSE;
    LocalFree(pInstaller);
    return bSame;
}

bool IsCallingUser(PSID pSid)
{
    HANDLE hToken = nullptr;
    // A thread that impersonates is judged by the account it impersonates; without a thread token
    // the process token decides. TRUE opens the thread token with the rights of the process, not
    // those of the impersonated account.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return false;
    // TOKEN_USER is followed by the SID it points to, so room for the longest SID avoids asking
    // for the size first.
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD cb = 0;
    bool bSame = GetTokenInformation(hToken, TokenUser, buffer, sizeof buffer, &cb) &&
                 EqualSid(pSid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    CloseHandle(hToken);
    return bSame;
}

// The candidate is an existing folder that the product may be loaded from: traced as
// found and correct, or not found or incorrect with the reason before it.
bool IsUsableTvrFolder(const CString& folder, bool bCheckOwners)
{
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. An ordinary file opens
    // with it as well, which is why the attributes are looked at afterwards.
    CFileHandleHolder directory(CreateFileW(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    bool ok = directory.m_hFile != INVALID_HANDLE_VALUE;
    if (ok) {
        BY_HANDLE_FILE_INFORMATION info = {};
        ok = GetFileInformationByHandle(directory.m_hFile, &info) != FALSE;
        if (ok && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // No call has failed here, so the error is set by hand to give LogLastError a reason
            // to report.
            SetLastError(ERROR_DIRECTORY);
            ok = false;
        }
    }
    if (!ok) {
        LogLastError();
        LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is not found or incorrect (reason above)", folder.GetString());
        return false;
    }
    if (bCheckOwners) {
        CString aPaths[] = { folder, folder + kExecuter.pszFile, folder + kTonewell.pszFile };
        for (const CString& path : aPaths) {
            // A path without readable attributes is passed over, so a folder with only one of the
            // two modules still qualifies; the absent one fails later, when it is loaded.
            bool bPresent = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
            if (bPresent && !IsOwnedByTrustedAccount(path)) {
                LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is not owned by a trusted account", path.GetString());
                return false;
            }
        }
    }
    LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is found and correct", folder.GetString());
    return true;
}

// The folder the path file names, traced; empty when there is no usable one.
CString TvrFolderOfPathFile(const CString& dat)
{
    // Sharing for reading only keeps others from writing, renaming or deleting the file while the
    // handle is open. The owner check by path and the read below therefore concern the same file,
    // as long as the file is opened before both.
    CFileHandleHolder file(
        CreateFileW(dat, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.m_hFile == INVALID_HANDLE_VALUE) {
        LogLastError();
        return CString();
    }
    LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is found and correct", dat.GetString());
    if (!IsOwnedByTrustedAccount(dat)) {
        LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is not owned by a trusted account", dat.GetString());
        return CString();
    }
    // One byte more than a path file may hold tells a longer file.
    char bytes[kTvrPathFileMaxBytes + 1];
    DWORD cbRead = 0;
    if (!ReadFile(file.m_hFile, bytes, sizeof bytes, &cbRead, nullptr)) {
        LogLastError();
        return CString();
    }
    CString text;
    const wchar_t* pszWhy = nullptr;
    // The text comes back even when it is refused, so that the trace can show it beside the
    // reason.
    bool bTaken = TvrFolderFromPathFile(bytes, cbRead, &text, &pszWhy);
    LogTrace(kFunctionPrefix, kGetTVRFolder, L"path to TVR folder from .dat \"%s\"", text.GetString());
    if (!bTaken) {
        LogTrace(kFunctionPrefix, kGetTVRFolder, L"\"%s\" is not taken: %s", text.GetString(), pszWhy);
        return CString();
    }
    return text;
}

} // namespace

BOOL(WINAPI* g_pfnGetVersionExW)(LPOSVERSIONINFOW) = GetVersionExW;
// Owner queries go through this pointer. A replacement must write a complete SID within the given
// byte count before it returns true.
bool (*g_pfnQueryFileOwner)(const wchar_t*, void*, DWORD) = QueryOwnerOfFile;

// Accepts four owners: the Administrators group, the local system, the installer service and the
// calling user. A null path, a failed query or an invalid SID counts as a refusal.
bool IsOwnedByTrustedAccount(const wchar_t* pszPath)
{
    // Zeroed because a SID of revision 0 is invalid: a query that reports success without writing
    // one is still refused by IsValidSid.
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    if (pszPath == nullptr || !g_pfnQueryFileOwner(pszPath, sid, sizeof sid) || !IsValidSid(sid))
        return false;
    return IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid) ||
           IsTrustedInstaller(sid) || IsCallingUser(sid);
}

// Judges the first line only and keeps the first reason found. The text is handed out in either
// case, but stays empty for a file that is too long. The reason is a string literal that nobody
// frees, and null when the path is taken.
bool TvrFolderFromPathFile(const char* pBytes, size_t cb, CString* pText, const wchar_t** ppszWhy)
{
    const wchar_t* pszWhy = nullptr;
    CString text;
    size_t cbLine = 0;
    // Stops at the first CR or LF, or at the end: "D:\Tools" followed by CR LF gives cbLine 8, and
    // whatever follows is ignored.
    while (cbLine < cb && pBytes[cbLine] != '\r' && pBytes[cbLine] != '\n')
        ++cbLine;
    // Compares the whole byte count, not the first line, so a short path followed by a long
    // remainder is refused too.
    if (cb > kTvrPathFileMaxBytes) {
        pszWhy = L"the file is longer than 1024 bytes";
    } else {
        text = CString(pBytes, static_cast<int>(cbLine));
        // Setting bit 0x20 lowers an ASCII letter: 'D' (0x44) becomes 'd' (0x64). The empty text
        // is handled apart, so that no first character is read from it.
        wchar_t cDrive = text.IsEmpty() ? L'\0' : static_cast<wchar_t>(text[0] | 0x20);
        // The length is tested first, so that indexes 1 and 2 exist. "C:\" is the shortest text
        // that passes; "C:Tools" fails for its missing backslash and "\\server\share" for its
        // first character.
        bool bDrive = text.GetLength() >= 3 && cDrive >= L'a' && cDrive <= L'z' && text[1] == L':' && text[2] == L'\\';
        bool bPlain = true;
        // Embedded zeros count as control characters here; otherwise system calls would see a
        // shorter path than the one checked.
        for (int i = 0; i < text.GetLength(); ++i) {
            if (text[i] < 0x20 || text[i] == 0x7F || text[i] == L'/')
                bPlain = false;
        }
        if (!bDrive)
            pszWhy = L"not an absolute path on a drive";
        else if (!bPlain)
            pszWhy = L"a control character or '/' in the path";
        else if (text.Find(L"..") >= 0)
            pszWhy = L"\"..\" in the path";
        else {
            // A mapped network drive also has a letter and passes the tests above; only the drive
            // type tells it apart. GetDriveTypeW wants the root with its trailing backslash.
            wchar_t szRoot[4] = { text[0], L':', L'\\', L'\0' };
            UINT nType = GetDriveTypeW(szRoot);
            if (nType == DRIVE_REMOTE || nType == DRIVE_NO_ROOT_DIR || nType == DRIVE_UNKNOWN)
                pszWhy = L"not a local drive";
        }
    }
    if (pText != nullptr)
        *pText = text;
    if (ppszWhy != nullptr)
        *ppszWhy = pszWhy;
    return pszWhy == nullptr;
}

// Leaves the buffer untouched when the system names no folder, so a caller that must notice this
// empties the buffer beforehand.
void CConfigurator::GetCommonAppDataFolder(wchar_t* pszBuffer, unsigned int cchBuffer)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    SlotGuard([&] {
        wchar_t szFolder[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szFolder)))
            CopyWholeText(pszBuffer, cchBuffer, CString(szFolder));
    });
}

// Builds the path with a closing backslash. Below the product's folder, driver X with HasADll true
// and nKind 1 gives "KDR\X\PCL\"; with HasADll false and nKind 2 it gives just "X\", as other
// kinds add no subfolder.
void CConfigurator::GetLumatikFolder(wchar_t* pszBuffer, unsigned int cchBuffer, unsigned short nKind)
{
    if (pszBuffer == nullptr || cchBuffer == 0)
        return;
    SlotGuard([&] {
        // Starts empty, since that is how a failed GetCommonAppDataFolder shows.
        wchar_t szCommon[MAX_PATH] = {};
        GetCommonAppDataFolder(szCommon, MAX_PATH);
        // Without the common folder the path would start at the root of the current drive.
        if (szCommon[0] == L'\0') {
            pszBuffer[0] = L'\0';
            return;
        }
        CString path = CString(szCommon) + L"\\Lumatik2\\";
        if (HasADll()) {
            CString driver;
            if (!QueryPrinterDriverName(this, &driver))
                driver = GetDriverName();
            path += L"KDR\\";
            path += driver;
        } else {
            path += GetDriverName();
        }
        path += L"\\";
        if (nKind == 0)
            path += L"QRL\\";
        else if (nKind == 1)
            path += L"PCL\\";
        CopyWholeText(pszBuffer, cchBuffer, path);
    });
}

// A path file that is missing, refused or names an unusable folder is not final: the fixed folder
// is tried next. Empty means that neither place will do, and callers must test for it before
// appending a module name, which would otherwise start at the root of the current drive.
CString CConfigurator::GetTVRFolder()
{
    CString common = FolderPath(CSIDL_COMMON_APPDATA);
    if (!common.IsEmpty()) {
        CString dat = common + L"\\Lumatik2\\UI\\VTVR_PATH.dat";
        LogTrace(kFunctionPrefix, kGetTVRFolder, L"check for .dat file in \"%s\"", dat.GetString());
        CString candidate = TvrFolderOfPathFile(dat);
        if (!candidate.IsEmpty() && IsUsableTvrFolder(candidate, true))
            return candidate;
    }
    // In a 32-bit process on 64-bit Windows this is the folder for 32-bit programs.
    CString programFiles = FolderPath(CSIDL_PROGRAM_FILES);
    if (programFiles.IsEmpty())
        return CString();
    CString candidate = programFiles + L"\\Vorlund Tavira";
    LogTrace(kFunctionPrefix, kGetTVRFolder, L"check for TVR folder as \"%s\"", candidate.GetString());
    // No owner check here: this location is fixed in the code and not read from a file.
    return IsUsableTvrFolder(candidate, false) ? candidate : CString();
}

void CConfigurator::GetLumatik3Info(bool bExecuter, unsigned int* pExecuterSupport, bool bTonewell,
                                    unsigned int* pTonewellSupport)
{
    SlotGuard([&] {
        // Both answers are cleared before anything can return, so 0 also stands for no folder, no
        // module or a missing export.
        if (pExecuterSupport != nullptr)
            *pExecuterSupport = 0;
        if (pTonewellSupport != nullptr)
            *pTonewellSupport = 0;
        // A question without a place for its answer is not asked; when none is left, the folder
        // search is spared.
        bool bAskExecuter = bExecuter && pExecuterSupport != nullptr;
        bool bAskTonewell = bTonewell && pTonewellSupport != nullptr;
        if (!bAskExecuter && !bAskTonewell)
            return;
        CString folder = GetTVRFolder();
        if (folder.IsEmpty())
            return;
        CString printer = GetPrinterName();
        const struct
        {
            bool bAsk;
            const CColourModule* pModule;
            unsigned int* pSupport;
        } questions[] = { { bAskExecuter, &kExecuter, pExecuterSupport }, { bAskTonewell, &kTonewell, pTonewellSupport } };
        for (const auto& q : questions) {
            if (!q.bAsk)
                continue;
            CLibrary module(folder + q.pModule->pszFile);
            if (!module.IsLoaded()) {
                TraceCantLoad(L"CConfigurator::GetLumatik3Info", folder, *q.pModule);
                // One module that cannot be loaded does not keep the other from being asked.
                continue;
            }
            FARPROC pfnSupport = module.GetProc<FARPROC>(q.pModule->pszSupport);
            // Only a module that can also run its tool answers.
            if (pfnSupport != nullptr && module.GetProc<FARPROC>(q.pModule->pszRun) != nullptr)
                *q.pSupport = CallColourExport(*q.pModule, pfnSupport, printer);
        }
    });
}

// True means that the export was found and called; what it returned is dropped, so the tool's own
// outcome is not reported.
bool CConfigurator::LaunchLumatik3(bool bExecuter)
{
    return SlotGuard(false, [&] {
        const wchar_t kFunction[] = L"CConfigurator::LaunchLumatik3";
        CString folder = GetTVRFolder();
        if (folder.IsEmpty())
            return false;
        const CColourModule& tool = bExecuter ? kExecuter : kTonewell;
        CLibrary module(folder + tool.pszFile);
        if (!module.IsLoaded()) {
            TraceCantLoad(kFunction, folder, tool);
            return false;
        }
        FARPROC pfnRun = module.GetProc<FARPROC>(tool.pszRun);
        if (pfnRun == nullptr) {
            LogLastError();
            // The export name is narrow and the format wide, so it is converted before it can fill
            // a %s.
            LogTrace(kFunctionPrefix, kFunction, L"can't launch [%s] from \"%s%s\" (reason above)",
                     CString(tool.pszRun).GetString(), folder.GetString(), tool.pszFile);
            return false;
        }
        // The temporary copy of the name lives until the export returns, so the tool can read it
        // for the whole call.
        CallColourExport(tool, pfnRun, CString(GetPrinterName()));
        return true;
    });
}
