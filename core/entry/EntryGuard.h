// The connected-state guard of the host entries.
//
// On entry: memory access (AG_MemAcc, AG_MemAtt) is refused while the target runs (unless the IDE's
// feature bit 0 allows it) and while the driver is disconnected; register access (AG_AllReg,
// AG_RegAcc) likewise with feature bit 1, and also while no target is connected (AG_MemAcc fails its
// reads and writes then, while AG_MemAtt still maps memory); the other entries are refused while
// disconnected.
// On exit, when the driver is disconnected: the target is stopped, the entry notes it in the trace
// (and, for most entries, closes the trace), and the IDE is told once (wParam 5).
#pragma once
#include <string>

#include "core/session/DriverState.h"
#include "core/target/SessionState.h"

bool MemoryAccessRefused();
bool RegisterAccessRefused();

// A request refused while disconnected: why, in the IDE's output window (a connect that failed, a board
// that stopped answering; nothing after the IDE's own disconnect).
void TellRefused();

enum class TraceAtExit { None, Line, LineAndClose };
void LeaveDisconnected(TraceAtExit trace, const std::string& line = {});
