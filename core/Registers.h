// The register record and the register view.
//   ReadRegs()          refreshes _gDrvState.RegRecord from the images (not while bRegsValid or bRunning)
//   WriteRegs(rec)      writes a register record to the images and the board, then into RegRecord
//   InitRegView()       registers the register view with the IDE (callback 3)
#pragma once
#include "core/DriverState.h"

void ReadRegs();
void WriteRegs(const RegisterRecord* pRec);
void InitRegView();
