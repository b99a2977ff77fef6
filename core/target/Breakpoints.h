// Breakpoints: the marks the IDE sees in the memory attribute words, and the break opcode (0xA5) that a
// run places over the first byte of each enabled execution breakpoint.
//
//   BpInfo(code, pA)             AG_BpInfo: attribute bits, a count, or AG_NOATTRIBUTE
//   BreakFunc(code, pA, pBp)     AG_BreakFunc: pBp when accepted, null when refused
//   CountBreaks()                counts the IDE's enabled breakpoints by kind (nExecBreaks, nKind1Breaks,
//                                nKind2Breaks); HasConditionalBreaks() after it
//   SaCBreaks(set, address)      places (set 1) or removes (set 0) the execution breakpoints for a run;
//                                the node at `address` becomes pTempBreak. 1 done or nothing to do, 0 the
//                                board refused (a refused placement takes back what it had placed)
//   IsBreak(address)             1 when an enabled execution breakpoint has exactly this address
//   BrkWalk(pc)                  after a halt: 1 stop here, 0 go on (pass count not used up, or the
//                                breakpoint's command was handed to the IDE), 2 no breakpoint at pc
//   BreakAddressRefusal(address) why the chip cannot take a break opcode at a code address (outside its
//                                code, or on bytes the debugger keeps for itself: the debug vector and
//                                the ICE monitor, which the connect writes, and the band gap and
//                                configuration), naming the address and the range; "" when it can
//   SetClrSoftBreak(set, bp)     places or removes one breakpoint's break opcode; 1 done, 0 refused
//   PageRamBreak(address, mark)  the break opcode of a run to an address on a page-RAM chip; always 1
//
// Every break opcode placed in code is recorded with the byte it displaced, and removing puts exactly
// that byte back, whatever the IDE's list says by then. RemoveAllBreaks() takes out every one still
// placed (the end of every run, a failed start, disconnect, stop); DisplacedByte(offset) tells the
// byte under a placed break opcode. RestoreJournaledBreaks() (at connect) puts back what the chosen
// board's break journal lists where the chip still holds the break opcode, and gives the count.
#pragma once
#include <string>

#include "common/HostRecords.h"
#include "platform/WinTypes.h"

DWORD BpInfo(WORD nCode, DWORD* pA);
HostBreakpoint* BreakFunc(WORD nCode, DWORD* pA, HostBreakpoint* pBp);
std::string BreakAddressRefusal(DWORD dwAddress);

void CountBreaks();
bool HasConditionalBreaks();
int SaCBreaks(int nSet, DWORD dwAddress);
int IsBreak(DWORD dwAddress);
int BrkWalk(DWORD dwPC);
int SetClrSoftBreak(int nSet, HostBreakpoint* pBp);
int PageRamBreak(DWORD dwAddress, int nMark);

int RemoveAllBreaks();
// A session that ends with break opcodes the board would not take out (it stopped answering) leaves
// them to the board's break journal, which the next connect reads, and forgets them.
void LeaveBreaksToJournal();
int RestoreJournaledBreaks();
bool DisplacedByte(DWORD dwOffset, BYTE& byDisplaced);
// A break opcode of this process has been at the offset: in code now, or taken out since.
bool BreakOpcodeWasPlaced(DWORD dwOffset);
// The code the driver knows at an offset: what the IDE wrote there, else what the connect read; false
// when it knows none.
bool KnownCodeByte(DWORD dwOffset, BYTE& byCode);
int PlacedBreakCount();

// The parts of a breakpoint node the driver reads.
inline DWORD BreakKind(const HostBreakpoint& bp) { return bp.dwFlags & HOST_BP_KIND_MASK; }
inline bool BreakEnabled(const HostBreakpoint& bp) { return (bp.dwFlags & HOST_BP_ENABLED) != 0; }
inline DWORD BreakOffset(DWORD dwAddress) { return dwAddress & 0xFFFFFF; }
