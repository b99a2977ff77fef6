// The connected-state guard of the host entries.
//
// On entry: memory access (AG_MemAcc, AG_MemAtt) is refused while the target runs (unless the IDE's
// feature bit 0 allows it) and while the driver is disconnected; register access (AG_AllReg,
// AG_RegAcc) likewise with feature bit 1; the other entries are refused while disconnected.
// On exit, when the driver is disconnected: the target is stopped, the entry notes it in the trace
// (and, for most entries, closes the trace), and the IDE is told once (wParam 5).
#pragma once
#include <string>

#include "core/DriverState.h"

inline bool IsDisconnected() { return _gDrvState.bDisconnected != 0; }
bool MemoryAccessRefused();
bool RegisterAccessRefused();

// Why the driver is disconnected. A connect that failed, and a board that stopped answering, leave the
// session disconnected until the next connect, and every request refused meanwhile says why in the
// IDE's output window; after the IDE's own disconnect requests are refused without a word.
enum SessionEnd : BYTE { eSessionOpen = 0, eSessionClosed, eSessionConnectFailed, eSessionBoardLost };
// A connect begins: the session is open again.
void BeginSession();
void EndSession(SessionEnd why);
// After a board operation failed: when the board no longer answers, the session ends at once (the user
// is told so in a box, once) and the result is true; false when the board still answers.
bool EndSessionIfBoardLost();
// A request refused while disconnected: why, in the output window (nothing after the IDE's disconnect).
void TellRefused();

enum class TraceAtExit { None, Line, LineAndClose };
void LeaveDisconnected(TraceAtExit trace, const std::string& line = {});
