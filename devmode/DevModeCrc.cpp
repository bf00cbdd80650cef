// The checksum stamp that marks a DEVMODE as validated.
#include "devmode/DevMode.h"

#include "configurator/IConfigurator.h"
#include "configurator/SlotGuard.h"
#include "devmode/Checksum.h"
#include "foundation/Trace.h"


DWORD CDevMode::ComputeCRC()
{
    unsigned int nStored = GetCRC();
    SetCRC(0);
    // GetSize never names more than the buffer holds.
    unsigned int cb = m_pDevMode != nullptr ? GetSize() : 0;
    DWORD nSum = ComputeChecksum(m_pDevMode, cb);
    SetCRC(nStored);
    return nSum;
}

unsigned int CDevMode::CheckCRC()
{
    return SlotGuard(0u, [&]() -> unsigned int {
        // Such a configurator always validates.
        if (m_pDevMode == nullptr || (m_pConfigurator != nullptr && m_pConfigurator->HasADll()))
            return 0;
        if (GetCRC() != ComputeCRC())
            return 0;
        LogMessage(L"CDevMode::CheckCRC(0x%x) - skip validation due to valid CRC.", TraceAddress(m_pDevMode));
        return 1;
    });
}
