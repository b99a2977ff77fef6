// The register record and the register view.
//   ReadRegs()           refreshes _gDrvState.RegRecord from the images run control keeps after every
//                        halt (not while bRegsValid or bRunning is set)
//   WriteRegs(rec)       writes a register record to the images (R0-R7 into the bank its PSW selects,
//                        the data pointers into the status block) and the first register that differs
//                        from the images to the board, sets the PC and copies the record into RegRecord
//   InitRegView()        registers the register view with the IDE (callback 3): two groups of 34 items
//   RegGet(item, mode)   the view's get function: 0x80000000 refresh, 0x40000000 nothing, else show
//   RegSet(item, value)  the view's set function: 1 applied, 0 refused (disconnected, running, unknown)
#pragma once
#include "core/DriverState.h"

void ReadRegs();
void WriteRegs(const RegisterRecord* pRec);
void InitRegView();
void RegGet(RegViewItem* pItem, std::uint32_t nMode);
int RegSet(RegViewItem* pItem, const void* pValue);

// The register bank PSW bits 3-4 select: the offset of its R0 in internal RAM.
constexpr std::size_t RegisterBankBase(BYTE byPsw) { return static_cast<std::size_t>((byPsw >> 3) & 3) * 8; }
