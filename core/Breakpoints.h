// Breakpoint marks in the memory attribute words, for AG_BpInfo and AG_BreakFunc.
//   BpInfo(code, pA)             attribute bits, a count, or AG_NOATTRIBUTE
//   BreakFunc(code, pA, pBp)     pBp when accepted, null when refused
#pragma once
#include "core/HostRecords.h"
#include "platform/WinTypes.h"

DWORD BpInfo(WORD nCode, DWORD* pA);
HostBreakpoint* BreakFunc(WORD nCode, DWORD* pA, HostBreakpoint* pBp);
