// Run control: connect, reset, stop, steps and runs of the target for the host entries.
//   InitTarget()             the connect of AG_INITFEATURES: 0 connected, non-zero failure
//   ResetCmd()               the target reset of AG_RESET
//   GoStep(code, n, pA)      the work of AG_GoStep: 1 stop, 2 n single steps, 3 run to pA->Adr,
//                            4 run without end; the result of AG_GoStep
//   ReadPC()                 the PC of the last halt as a code-space address (0xFF000000 | pc)
//   SetPC(pc)                sets the PC the next step or run starts from
#pragma once
#include "core/HostRecords.h"
#include "platform/WinTypes.h"

int InitTarget();
void ResetCmd();
DWORD GoStep(WORD nCode, DWORD nSteps, HostAddress* pA);
DWORD ReadPC();
void SetPC(DWORD dwPC);
