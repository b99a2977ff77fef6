// Pieces that run control's step and run share (BoardHalt.cpp).
//   BreakReturn()                     fills the break-return context from the status block of the halt,
//                                     the internal RAM image and the register record, and sends break
//                                     return at the record's PC, all under the target lock: the board's
//                                     answer
//   WriteRegisterBanks(t1, t2, box)   internal RAM 0x02-0x0F (and 0x10 when it was changed since the
//                                     halt) and 0x12-0x1F to the board; on failure the text of the
//                                     failed write in a box (box) or the debugger output, and 0; else 1
//   LogBoardError()                   the board's error code to the main log (nothing without the log)
//   HaltOnBreakOpcode()               the board's control status of the last halt says a break opcode
//                                     halted the target
#pragma once
#include "platform/WinTypes.h"

BOOL BreakReturn();
int WriteRegisterBanks(const char* pszFirstFailed, const char* pszSecondFailed, bool bBox);
void LogBoardError();
bool HaltOnBreakOpcode();
