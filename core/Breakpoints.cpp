// The IDE's breakpoint list as the driver reads it: marks in the attribute words, counts by kind, the
// walk after a halt. Placing the break opcode in code is SoftBreaks.cpp.
#include "core/Breakpoints.h"

#include "core/DriverState.h"
#include "core/HostOutput.h"
#include "core/TargetMemory.h"

namespace {

// Clearing both marks removes a breakpoint's mark, whether it is on or off.
constexpr WORD kMarks = HOST_ATTR_BREAK | HOST_ATTR_BREAKOFF;

// A null list pointer reads as an empty list.
HostBreakpoint* FirstBreak() { return _gDrvState.ppHostBpList ? *_gDrvState.ppHostBpList : nullptr; }

bool IsExecBreak(const HostBreakpoint& bp) { return BreakKind(bp) == 0; }

// Clears before it sets, so a bit in both wClear and wSet ends up set.
void SetMarks(WORD* pAttr, WORD wClear, WORD wSet) { *pAttr = static_cast<WORD>((*pAttr & ~wClear) | wSet); }

// The first enabled execution breakpoint at exactly this address.
HostBreakpoint* FindExecBreak(DWORD dwAddress)
{
    for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext)
        if (IsExecBreak(*p) && BreakEnabled(*p) && p->dwAddress == dwAddress)
            return p;
    return nullptr;
}

}  // namespace

// Codes 5 and 6 walk the whole list and need no address. Every other code needs the attribute word
// of *pA, or it returns AG_NOATTRIBUTE.
DWORD BpInfo(WORD nCode, DWORD* pA)
{
    WORD* pAttr = nullptr;
    if (nCode != 5 && nCode != 6) {
        pAttr = pA ? GetAttrPtr(*pA) : nullptr;
        if (!pAttr)
            return AG_NOATTRIBUTE;
    }
    DWORD nCount = 0;
    switch (nCode) {
    case 1:
    case 7: return *pAttr & 0x58u;
    case 5:
        for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext) {
            // Code 5 counts the enabled execution breakpoints and turns each one's BREAK mark into
            // BREAKOFF. A breakpoint without an attribute word is still counted.
            if (!IsExecBreak(*p) || !BreakEnabled(*p))
                continue;
            ++nCount;
            WORD* pMark = GetAttrPtr(p->dwAddress);
            if (pMark && (*pMark & HOST_ATTR_BREAK))
                SetMarks(pMark, HOST_ATTR_BREAK, HOST_ATTR_BREAKOFF);
        }
        return nCount;
    case 6:
        // Code 6 counts execution breakpoints whether enabled or not, and clears both marks of
        // each.
        for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext) {
            if (!IsExecBreak(*p))
                continue;
            ++nCount;
            if (WORD* pMark = GetAttrPtr(p->dwAddress))
                SetMarks(pMark, kMarks, 0);
        }
        return nCount;
    case 8:
        // Codes 8 and 9 only switch a mark that is already there; code 11 sets BREAK even on a
        // word with no mark.
        if (*pAttr & HOST_ATTR_BREAKOFF)
            SetMarks(pAttr, HOST_ATTR_BREAKOFF, HOST_ATTR_BREAK);
        return 0;
    case 9:
        if (*pAttr & HOST_ATTR_BREAK)
            SetMarks(pAttr, HOST_ATTR_BREAK, HOST_ATTR_BREAKOFF);
        return 0;
    case 10: SetMarks(pAttr, kMarks, 0); return 0;
    case 11: SetMarks(pAttr, HOST_ATTR_BREAKOFF, HOST_ATTR_BREAK); return 0;
    default: return 0;
    }
}

HostBreakpoint* BreakFunc(WORD nCode, DWORD* pA, HostBreakpoint* pBp)
{
    // Code 5 refuses a kind-2 breakpoint and passes any other, null included, without looking at
    // an address.
    if (nCode == 5)
        return pBp && BreakKind(*pBp) == 2 ? nullptr : pBp;
    WORD* pAttr = pA ? GetAttrPtr(*pA) : nullptr;
    if (!pAttr)
        return nullptr;
    switch (nCode) {
    case 1:
    case 4:
        if (!pBp)
            return nullptr;
        // Codes 1 and 4 copy the breakpoint's enabled state into the marks. Other codes besides 2
        // leave the word as it is.
        if (BreakEnabled(*pBp))
            SetMarks(pAttr, HOST_ATTR_BREAKOFF, HOST_ATTR_BREAK);
        else
            SetMarks(pAttr, HOST_ATTR_BREAK, HOST_ATTR_BREAKOFF);
        break;
    case 2: SetMarks(pAttr, kMarks, 0); break;
    default: break;
    }
    return pBp;
}

void CountBreaks()
{
    DriverState& s = _gDrvState;
    // The counts are reset first, so repeated calls do not add up. Disabled breakpoints, and kinds
    // outside 0 to 2, are not counted.
    s.nExecBreaks = s.nKind1Breaks = s.nKind2Breaks = 0;
    for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext) {
        if (!BreakEnabled(*p))
            continue;
        switch (BreakKind(*p)) {
        case 0: ++s.nExecBreaks; break;
        case 1: ++s.nKind1Breaks; break;
        case 2: ++s.nKind2Breaks; break;
        default: break;
        }
    }
}

// Reflects the counts as of the last CountBreaks, not the list as it is now.
bool HasConditionalBreaks() { return _gDrvState.nKind1Breaks != 0 || _gDrvState.nKind2Breaks != 0; }

int IsBreak(DWORD dwAddress)
{
    DebugPrintf("ADGI===IsBreak\n");
    return FindExecBreak(dwAddress) ? 1 : 0;
}

// Returns 2 when no enabled execution breakpoint sits at the PC, 1 to stop, and 0 to go on. With a
// pass count of 3, the first two hits return 0 and the third stops. The count then stays at 1, so
// every later hit stops.
int BrkWalk(DWORD dwPC)
{
    DebugPrintf("ADGI===BrkWalk\n");
    HostBreakpoint* p = FindExecBreak(dwPC);
    if (!p)
        return 2;
    // A pass count of 0 would count down through every value before stopping; it stops like 1.
    if (p->dwPassCount <= 1) {
        if (!p->pszCommand)
            return 1;
        // A breakpoint with a command does not stop: the command goes to the IDE and the run goes
        // on.
        HostCallback(HOST_CB_COMMAND, p->pszCommand);
        return 0;
    }
    --p->dwPassCount;
    return 0;
}
