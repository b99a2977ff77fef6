// Whether the debugging session is open, and why it ended. A connect that failed, and a board that
// stopped answering, leave the session disconnected until the next connect; target control ends it
// the moment the board falls silent, the entry points refuse what comes after (entry/EntryGuard.h).
//
//   IsDisconnected()          the driver is disconnected
//   BeginSession()            a connect begins: the session is open again
//   EndSession(why)           the driver is disconnected, for that reason
//   EndSessionIfBoardLost()   after a board operation failed: when the board no longer answers, the
//                             session ends at once (the user is told so in a box, once) and the
//                             result is true; false when the board still answers
//   BoardNotAnsweringText()   what the user is told of a board that stopped answering
#pragma once
#include <string>

#include "core/session/DriverState.h"

enum SessionEnd : BYTE { eSessionOpen = 0, eSessionClosed, eSessionConnectFailed, eSessionBoardLost };

inline bool IsDisconnected() { return _gDrvState.bDisconnected != 0; }
void BeginSession();
void EndSession(SessionEnd why);
bool EndSessionIfBoardLost();
std::string BoardNotAnsweringText();
