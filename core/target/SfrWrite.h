// SFR writes that show what the board holds afterwards.
//   SfrReadsBackWrite(chip, sfr, mask)   whether the SFR reads back what was written on the chip's family,
//                                        and in which bits (mask)
//   WriteSfrReadBack(sfr, value, held)   one SFR to the chosen board, then every SFR read back: held =
//                                        the board's value (left as it was when the read failed). TRUE
//                                        when the board took the write and, for an SFR that reads back
//                                        what was written, holds it
#pragma once
#include "chipdb/IcInfo.h"
#include "platform/WinTypes.h"

bool SfrReadsBackWrite(const CIcInfo& chip, BYTE bySfr, BYTE& byMask);
BOOL WriteSfrReadBack(BYTE bySfr, BYTE byValue, BYTE& byHeld);
