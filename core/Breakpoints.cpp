#include "core/Breakpoints.h"

// Breakpoints are not kept by this build yet: no address has a mark and every change is refused.
DWORD BpInfo(WORD nCode, DWORD* pA) { return AG_NOATTRIBUTE; }

HostBreakpoint* BreakFunc(WORD nCode, DWORD* pA, HostBreakpoint* pBp) { return nullptr; }
