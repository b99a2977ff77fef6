#include "core/EntryGuard.h"

#include "core/COzmiInfo.h"
#include "core/EntryTrace.h"
#include "core/HostOutput.h"

namespace {
constexpr DWORD kFeatureMemoryWhileRunning = 0x01;
constexpr DWORD kFeatureRegistersWhileRunning = 0x02;
}  // namespace

bool MemoryAccessRefused()
{
    if (_gDrvState.bRunning && !(_gDrvState.dwFeatures & kFeatureMemoryWhileRunning))
        return true;
    return IsDisconnected();
}

bool RegisterAccessRefused()
{
    if (_gDrvState.bRunning && !(_gDrvState.dwFeatures & kFeatureRegistersWhileRunning))
        return true;
    return IsDisconnected();
}

void LeaveDisconnected(TraceAtExit trace, const std::string& line)
{
    g_OzmiInfo.StopTarget();
    if (trace != TraceAtExit::None)
        TracePrintf("%s", line.c_str());
    if (trace == TraceAtExit::LineAndClose)
        TraceClose();
    PostHostMessage(HOST_MSG_DISCONNECTED);
}
