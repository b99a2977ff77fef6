// The journal of break opcodes in code. Before a break opcode goes into a board's code, the board (by
// its identity), the code offset and the byte the opcode displaces are on disk; an entry goes once its
// byte is back. A process that dies while the target runs leaves its journal behind, and the next
// connect to the same board puts back each listed byte where the chip still holds the break opcode.
//
// One file per board in the user's state folder (the folder of the main log's fallback), named after a
// hash of the identity; each change replaces it whole and syncs it, and it is removed once empty:
//
//   Halvorin break journal 1
//   board <identity>
//   <offset: 4 hexadecimal digits> <displaced byte: 2 hexadecimal digits>      (one line each)
//
//   BreakJournalPath(board)           the board's journal file; "" without a state folder
//   WriteBreakJournal(board, breaks)  replaces the board's journal (no breaks: removes it), the first
//                                     entry of an offset only; false when it could not be written
//   ReadBreakJournal(board, breaks, why)
//                                     eJournalNone (no file), eJournalRead, or eJournalMalformed with
//                                     the reason in `why` (another header or board, a line that is not an
//                                     entry, an offset listed twice)
#pragma once
#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct JournaledBreak {
    DWORD dwOffset;  // below 0x10000
    BYTE byDisplaced;
};

enum JournalReadResult { eJournalNone, eJournalRead, eJournalMalformed };

std::string BreakJournalPath(const std::string& strBoard);
bool WriteBreakJournal(const std::string& strBoard, const std::vector<JournaledBreak>& breaks);
JournalReadResult ReadBreakJournal(const std::string& strBoard, std::vector<JournaledBreak>& breaks,
                                   std::string& strWhy);
