// Pieces that run control's step and run share (BoardHalt.cpp).
//   BreakReturn()                     fills the break-return context from the status block of the halt,
//                                     the internal RAM image and the register record, and sends break
//                                     return at the record's PC, all under the target lock: the board's
//                                     answer
//   WriteRegisterBanks(t1, t2)        of internal RAM 0x02-0x0F (and 0x10 when it was changed since the
//                                     halt) and 0x12-0x1F what the board does not hold as the image has
//                                     it, read back as the board's verdict (nothing: no exchange); on
//                                     failure the text of the failed write (FailWith) and 0; else 1
//   WriteLowIramThrough(first, end)   internal RAM first..end-1 (below 0x20) of the image to the board at
//                                     once, read back as the board's verdict: an edit of the register
//                                     banks is on the board before anything reads the board again or
//                                     leaves it; false when the board did not take it
//   FailWith(box)                     a flow failed: the box, or the board-lost message when the board
//                                     stopped answering (the session then ends)
//   AwaitHalt(stop)                   polls until the target halts, asking again a few times when a
//                                     read is busy or refused: PC_READ_HALTED, PC_READ_RUNNING (it did
//                                     not halt; with stop it was halted with the hardware break and
//                                     its halt taken over) or PC_READ_FAILED
//   HaltImagesReady()                 the images are those of the halt the board reports (a halt that
//                                     was not taken over whole is read again); false when they cannot be
//   ForgetHalt()                      no halt is known (a connect): the next HaltImagesReady halts the
//                                     target with the hardware break and reads its halt
//   GiveUpOnHalt()                    the target ran on after a stop request: the same, and while it
//                                     still does not halt, HaltImagesReady tells the output window why
//   LastStatusRead()                  the status block of the last PC read
//   MarkResume()                      the halt a step or run resumes from
//   ResumeIgnored(mark), RunResumeIgnored(mark)   whether the board's next halt is that very one where
//                                     the target had to move, after a step and after a run
//   LogBoardError()                   the board's error code to the main log (nothing without the log)
//   HaltOnBreakOpcode()               the board's control status of the last halt says a break opcode
//                                     halted the target
#pragma once
#include <array>
#include <string>

#include "ice/BoardStatus.h"

#include "platform/WinTypes.h"

BOOL BreakReturn();
int WriteRegisterBanks(const char* pszFirstFailed, const char* pszSecondFailed);
bool WriteLowIramThrough(BYTE byFirst, BYTE byEnd);
void FailWith(const std::string& box);
int AwaitHalt(bool bStopIt);
bool HaltImagesReady();
void ForgetHalt();
void GiveUpOnHalt();

// The board's status block as the last PC read received it, to tell after a resume whether the target
// moved at all.
using StatusSnapshot = std::array<BYTE, STATUS_BLOCK_SIZE>;
StatusSnapshot LastStatusRead();
// The halt a run resumes from: its status block and control status, and whether the run resumes at that
// halt's own PC.
struct ResumeMark {
    StatusSnapshot block{};
    BYTE byCtrl = 0;
    bool bAtHaltPC = false;
};
ResumeMark MarkResume();
// At a run's halt that no stop request made: the board reports the very halt the run resumed from, block
// and control status, and the run resumed at its PC: the board acknowledged the resume without carrying
// it out. A run that comes back to where it started halts on a break opcode of its own, which it stepped
// off before it ran (the mark is that step's halt, which no break opcode made).
bool RunResumeIgnored(const ResumeMark& mark);
// After a step: the board reports the very halt it reported before, block and control status, and the
// instruction there cannot leave the PC in place: the board acknowledged the step without carrying it
// out. (A run may come back to the very halt it started from. A halt on a break opcode reports the PC
// past the break, where a step of the one-byte instruction it displaced also ends: the control status
// tells the two halts apart.)
bool ResumeIgnored(const ResumeMark& before);
void LogBoardError();
bool HaltOnBreakOpcode();
