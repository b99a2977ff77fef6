#include "core/target/SessionState.h"

#include <atomic>

#include "core/session/COzmiInfo.h"
#include "core/target/TargetContext.h"

namespace {
constexpr const char* kBoardNotAnswering =
    "The ICE board does not answer, so the debugging session has ended. Check the board's connection and connect "
    "again.";

// Boards the process had lost when the session's connect began.
std::atomic<DWORD> s_dwLostAtConnect{0};
}  // namespace

void ResetSessionState() { s_dwLostAtConnect = 0; }

std::string BoardNotAnsweringText() { return g_OzmiInfo.FormatText("BoardNotAnswering", kBoardNotAnswering); }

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
        TargetBox(BoardNotAnsweringText());
    _gDrvState.bDisconnected = 1;
    return true;
}
