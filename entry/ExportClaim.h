#pragma once
// The claim of one configuration export call (pre-configuration or update). Both use the
// process's one core plug-in, and both change what other processes see: the working
// folder, the installed configuration file, the printers. So a call holds, from its
// start to its end, the process's claim of the plug-in and one named mutex of the
// machine; a call that cannot take both at once changes nothing.
#include <windows.h>

// The machine's mutex of the configuration exports.
extern const wchar_t kExportMutexName[];

class CExportClaim
{
public:
    CExportClaim() = default;
    ~CExportClaim();

    // Takes the plug-in's claim, then the machine's mutex, without waiting; false (with
    // a trace line of pszFunction) when another call holds either, and then nothing is
    // held. A mutex that a process left behind when it ended is taken over.
    bool Take(const wchar_t* pszFunction);

private:
    bool m_bPlugin = false;
    HANDLE m_hMutex = nullptr;

    CExportClaim(const CExportClaim&) = delete;
    CExportClaim& operator=(const CExportClaim&) = delete;
};
