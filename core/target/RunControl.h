// Run control: connect, reset, stop, steps and runs of the target for the host entries. All board
// traffic goes through the ICE driver object on the chosen board (TargetDevice()).
//   InitTarget()             the connect of AG_INITFEATURES: 0 connected, non-zero failure
//   TakeTargetForDownload()  before a download writes flash on a connected target: no break opcode left
//                            in code and the target out of run control's hands (true), or false after
//                            a message (it runs, or a break opcode would not come out)
//   ResumeDebugAfterDownload()  after a download while debugging, on the board still held: the debug
//                            vector and ICE section written again and the target halted at 0 (true),
//                            or false after a message
//   ResetCmd()               the target reset of AG_RESET: true when the target halted at 0, false after
//                            a message
//   GoStep(code, n, pA)      the work of AG_GoStep: 1 stop, 2 n single steps, 3 run to pA->Adr,
//                            4 run without end; the result of AG_GoStep (the entry then refreshes the
//                            register record and the IDE's PC variable)
//   StopExec()               halts a running target (hardware break, 1 ms, PC read); always 1
//   StepCmd()                one single step: 1 stepped, 0 failed (a box says why; a failed PC read too)
//   GoUntil(address)         runs to the address (0xFFFFFFFF: until a breakpoint or a stop) with the
//                            IDE's breakpoints placed, and takes every break opcode out again at its end
//   GoCmd()                  waits until the target halts and takes the halt over: 1 halted, 0 no halt
//                            (given up after a stop, or disconnected)
//   BoardReadPC()            1 halted (status block, SFRs and internal RAM refreshed), 0 running, busy or
//                            no answer
//   BoardPollPC()            the same read telling a failed one apart: PC_READ_HALTED, PC_READ_RUNNING,
//                            PC_READ_BUSY (another thread reads it) or PC_READ_FAILED (the board did not
//                            answer, or refused a read or write the halt needed: nothing is known of the
//                            target, and it is read again before anything relies on the images)
//   BoardReadSFR()           SFRs and internal RAM from the board when a halt asked for them: 1 read, 0
//                            nothing to do, SFR_READ_FAILED (the images stay as they were)
//   AfterHalt()              every image the halt may have changed is marked stale
//   ReadPC()                 the PC of the last halt as a code-space address (0xFF000000 | pc)
//   SetPC(pc)                sets the PC the next step or run starts from
//
// A stop arrives as GoStep(1) on another IDE thread while a run or step series loops on the first: it
// sets bStopRequest only while something runs, so it cannot swallow the next run or step. State that
// both threads touch (the register record, the status blocks, the images) is read and written under
// the target lock.
#pragma once
#include "common/HostRecords.h"
#include "platform/WinTypes.h"

int InitTarget();
bool TakeTargetForDownload();
bool ResumeDebugAfterDownload();
bool ResetCmd();
DWORD GoStep(WORD nCode, DWORD nSteps, HostAddress* pA);
int StopExec();
int StepCmd();
void GoUntil(DWORD dwAddress);
int GoCmd();
int BoardReadPC();
int BoardPollPC();
int BoardReadSFR();
void AfterHalt();
DWORD ReadPC();
void SetPC(DWORD dwPC);

inline constexpr DWORD RUN_FOREVER = 0xFFFFFFFFu;
inline constexpr int PC_READ_FAILED = -1;
inline constexpr int PC_READ_RUNNING = 0;
inline constexpr int PC_READ_HALTED = 1;
inline constexpr int PC_READ_BUSY = 2;
inline constexpr int SFR_READ_FAILED = -1;
