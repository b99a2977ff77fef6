#include "core/COzmiInfo.h"

#include "core/DriverState.h"
#include "platform/win/DebugOutput.h"

COzmiInfo::COzmiInfo() = default;

COzmiInfo::~COzmiInfo()
{
    platform::win::OutputDebugString("~COzmiInfo()\n");
    m_MainLog.LogString("~COzmiInfo()\n");
}

BYTE COzmiInfo::InitSession()
{
    // The set-up steps (message table, logs, chip data, project paths and options, sub-objects) are
    // not part of this build yet, so no set-up can succeed.
    m_bSetupFailed = 1;
    return m_bSetupFailed;
}

void COzmiInfo::OpenTarmel(bool bShow) {}

bool COzmiInfo::InitTarget()
{
    // Connecting needs a set-up and the ICE link; without them nothing is connected.
    return true;
}

void COzmiInfo::StopTarget()
{
    if (m_MainLog.IsEnabled()) {
        m_MainLog.LogPrintf("void COzmiInfo::StopTarget()\n");
        m_MainLog.LogPrintf("before API_OZ4710_StopTarget()\n");
    }
    _pROMBuf.reset();
    _pNMIBuf.reset();
    _gDrvState._pPageBuf.reset();
}

int COzmiInfo::InitDevFlash()
{
    // The flash flow is not part of this build yet: the download fails.
    return 1;
}

int COzmiInfo::FlashLoad() { return 1; }

bool COzmiInfo::SaveProjectOptions()
{
    // The project option file is not written by this build yet.
    return false;
}

void COzmiInfo::SaveProjectOptionsIfReady()
{
    if (m_bInitialised)
        SaveProjectOptions();
}
