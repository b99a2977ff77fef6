// The register record and the register view.
//   ReadRegs()           refreshes _gDrvState.RegRecord from the images run control keeps after every
//                        halt (not while bRegsValid or bRunning is set)
//   WriteRegs(rec)       writes the registers in which rec differs from RegRecord to the images (R0-R7
//                        into the bank rec's PSW selects and to the board, the data pointers into the
//                        status block) and those the board keeps to the board, sets the PC and copies rec into RegRecord;
//                        FALSE when the board refused one, which keeps what the board holds
//   KeepSfrInRecord(s,v) a memory write of SFR s: RegRecord's copy of it (if any) takes v
//   KeepPswParity()      PSW bit 0 of the SFR image and the record as the parity of their ACC, as the
//                        8051 keeps it: an edit of ACC or PSW never shows a stale parity bit
//   InitRegView()        registers the register view with the IDE (callback 3): two groups of 34 items
//   RegGet(item, mode)   the view's get function: 0x80000000 refresh, 0x40000000 nothing, else show
//   RegSet(item, value)  the view's set function: 1 applied, 0 refused (disconnected, running, unknown,
//                        or the board refused the write)
#pragma once
#include "core/session/DriverState.h"

void ReadRegs();
BOOL WriteRegs(const RegisterRecord* pRec);
void KeepSfrInRecord(BYTE bySfr, BYTE byValue);
void KeepPswParity();
void InitRegView();
void RegGet(RegViewItem* pItem, std::uint32_t nMode);
int RegSet(RegViewItem* pItem, const void* pValue);

// The register bank PSW bits 3-4 select: the offset of its R0 in internal RAM.
constexpr std::size_t RegisterBankBase(BYTE byPsw) { return static_cast<std::size_t>((byPsw >> 3) & 3) * 8; }
