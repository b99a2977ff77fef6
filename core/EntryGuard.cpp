#include "core/EntryGuard.h"

#include "core/COzmiInfo.h"
#include "core/EntryTrace.h"
#include "core/HostOutput.h"
#include "core/TargetContext.h"

namespace {
constexpr DWORD kFeatureMemoryWhileRunning = 0x01;
constexpr DWORD kFeatureRegistersWhileRunning = 0x02;
constexpr const char* kBoardNotAnswering =
    "The ICE board does not answer, so the debugging session has ended. Check the board's connection and connect "
    "again.";
constexpr const char* kTargetNotConnected =
    "The target is not connected: the last connect did not succeed. Connect again.";
}  // namespace

bool MemoryAccessRefused()
{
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
    if (!IsDisconnected())
        return false;
    TellRefused();
    return true;
}

namespace {
// Boards the process had lost when the session's connect began.
std::atomic<DWORD> s_dwLostAtConnect{0};
}  // namespace

void ResetEntryGuard() { s_dwLostAtConnect = 0; }

void BeginSession()
{
    _gDrvState.bDisconnected = 0;
    _gDrvState.nSessionEnd = eSessionOpen;
    s_dwLostAtConnect = TargetIce().LostBoards();
}

void EndSession(SessionEnd why)
{
    _gDrvState.nSessionEnd = why;
    _gDrvState.bDisconnected = 1;
}

bool EndSessionIfBoardLost()
{
    // The handle may be closed by now (a failed connect lets the board go): the count still knows.
    COzDriver& ice = TargetIce();
    if (!ice.BoardLost(TargetDevice()) && ice.LostBoards() == s_dwLostAtConnect)
        return false;
    // Told once: the flow that met the silence ends here, and what follows is refused with a line.
    if (_gDrvState.nSessionEnd.exchange(eSessionBoardLost) != eSessionBoardLost)
        TargetBox(g_OzmiInfo.FormatText("BoardNotAnswering", kBoardNotAnswering));
    _gDrvState.bDisconnected = 1;
    return true;
}

void TellRefused()
{
    switch (_gDrvState.nSessionEnd) {
    case eSessionBoardLost:
        HostPrintf("%s\n", g_OzmiInfo.FormatText("BoardNotAnswering", kBoardNotAnswering).c_str());
        break;
    case eSessionConnectFailed:
        HostPrintf("%s\n", g_OzmiInfo.FormatText("TargetNotConnected", kTargetNotConnected).c_str());
        break;
    default: break;
    }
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
