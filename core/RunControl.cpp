#include "core/RunControl.h"

#include "core/COzmiInfo.h"
#include "core/DriverState.h"

int InitTarget()
{
    if (g_OzmiInfo.InitTarget())
        return 1;
    return 0;
}

// Reset, steps and runs reach the board through the ICE link, which this build does not drive yet.
void ResetCmd() {}

DWORD GoStep(WORD nCode, DWORD nSteps, HostAddress* pA) { return 0; }

DWORD ReadPC() { return (_gDrvState.RegRecord.dwPC & 0xFFFF) | 0xFF000000u; }

void SetPC(DWORD dwPC) { _gDrvState.RegRecord.dwPC = dwPC; }
