/*
 * Implements the entry guards: each refusal check reads the shared driver state (running flag, IDE
 * feature bits, session-end reason) and returns true when the entry must stop at once.
 * LeaveDisconnected is the common exit path once the driver is disconnected.
 */
#include "core/entry/EntryGuard.h"

#include "core/entry/EntryTrace.h"
#include "core/session/COzmiInfo.h"
#include "core/session/HostOutput.h"

namespace {
constexpr DWORD kFeatureMemoryWhileRunning = 0x01;
constexpr DWORD kFeatureRegistersWhileRunning = 0x02;
constexpr const char* kTargetNotConnected =
    "The target is not connected: the last connect did not succeed. Connect again.";
}  // namespace

bool MemoryAccessRefused()
{
    // A refusal while running prints nothing, unlike the disconnected case below.
    if (_gDrvState.bRunning && !(_gDrvState.dwFeatures & kFeatureMemoryWhileRunning))
        return true;
    if (!IsDisconnected())
        return false;
    TellRefused();
    return true;
}

bool RegisterAccessRefused()
{
    if (_gDrvState.bRunning && !(_gDrvState.dwFeatures & kFeatureRegistersWhileRunning))
        return true;
    if (IsDisconnected()) {
        TellRefused();
        return true;
    }
    // Before a connect (or after a connection that ended without the IDE's disconnect) the record holds
    // no target's registers, and a write would reach none.
    return !g_OzmiInfo.IsTargetConnected();
}

void TellRefused()
{
    // The connect-failed text is looked up under the key TargetNotConnected, with the English
    // constant as the fallback.
    switch (_gDrvState.nSessionEnd) {
    case eSessionBoardLost: HostPrintf("%s\n", BoardNotAnsweringText().c_str()); break;
    case eSessionConnectFailed:
        HostPrintf("%s\n", g_OzmiInfo.FormatText("TargetNotConnected", kTargetNotConnected).c_str());
        break;
    default: break;
    }
}

void LeaveDisconnected(TraceAtExit trace, const std::string& line)
{
    // The target is stopped first, before the trace line is written and before the IDE is told.
    g_OzmiInfo.StopTarget();
    if (trace != TraceAtExit::None)
        TracePrintf("%s", line.c_str());
    if (trace == TraceAtExit::LineAndClose)
        TraceClose();
    TellHostDisconnected();
}
