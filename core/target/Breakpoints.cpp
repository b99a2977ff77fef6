// The IDE's breakpoint list as the driver reads it: marks in the attribute words, counts by kind, the
// walk after a halt. Placing the break opcode in code is SoftBreaks.cpp.
#include "core/target/Breakpoints.h"

#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/HostOutput.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "flash/BurnFileFormat.h"
#include "platform/Format.h"

namespace {

// The two attribute marks: every change below either sets one and clears the other, or clears
// both.
constexpr WORD kMarks = HOST_ATTR_BREAK | HOST_ATTR_BREAKOFF;

// The list head is read through a pointer the host supplies; with no pointer the list is empty.
HostBreakpoint* FirstBreak() { return _gDrvState.ppHostBpList ? *_gDrvState.ppHostBpList : nullptr; }

bool IsExecBreak(const HostBreakpoint& bp) { return BreakKind(bp) == 0; }

void SetMarks(WORD* pAttr, WORD wClear, WORD wSet) { *pAttr = static_cast<WORD>((*pAttr & ~wClear) | wSet); }

// The first enabled execution breakpoint at exactly this address.
HostBreakpoint* FindExecBreak(DWORD dwAddress)
{
    for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext)
        if (IsExecBreak(*p) && BreakEnabled(*p) && p->dwAddress == dwAddress)
            return p;
    return nullptr;
}

// An execution breakpoint the chip cannot take: true after a box that names the address and the range.
bool RefuseBreakAddress(DWORD dwAddress)
{
    const std::string why = BreakAddressRefusal(dwAddress);
    if (why.empty())
        return false;
    g_OzmiInfo.ShowChipMessage(why);
    return true;
}

}  // namespace

std::string BreakAddressRefusal(DWORD dwAddress)
{
    const CIcInfo& chip = TargetChip();
    // A chip with no flash size recorded refuses no address.
    if (chip.unFlashSize == 0)
        return {};
    // The top byte carries the address space and is masked off before the ranges are checked.
    const DWORD a = dwAddress & 0xFFFFFF;
    const DWORD dwFlashEnd = chip.unFlashSize - 1;
    // The ranges are tried in this order and the first that holds gives the message: with a flash
    // of 0x4000, the address 0x5000 is refused as outside code memory, 0x0000-0x3FFF, before any
    // other range is looked at.
    const struct {
        bool bHolds;
        DWORD dwFirst;
        DWORD dwLast;
        const char* pszKey;
        const char* pszFixed;
    } ranges[] = {
        {a > dwFlashEnd, 0, dwFlashEnd, "BreakpointOutsideCode",
         "The breakpoint at 0x%04X is refused: it lies outside the chip's code memory, 0x%04X-0x%04X."},
        {chip.VECTOR != 0 && a >= chip.VECTOR && a < chip.VECTOR + kReservedVectorBytes, chip.VECTOR,
         chip.VECTOR + kReservedVectorBytes - 1, "BreakpointInDebugVector",
         "The breakpoint at 0x%04X is refused: it lies in the reserved bytes of the debug vector, 0x%04X-0x%04X."},
        {chip.EADDR_ICE > chip.SADDR_ICE && a >= chip.SADDR_ICE && a <= chip.EADDR_ICE, chip.SADDR_ICE, chip.EADDR_ICE,
         "BreakpointInIceSection",
         "The breakpoint at 0x%04X is refused: it lies in the ICE monitor's section, 0x%04X-0x%04X."},
        {chip.unCodeEndAddr != 0 && a > chip.unCodeEndAddr && a <= dwFlashEnd, chip.unCodeEndAddr + 1, dwFlashEnd,
         "BreakpointInTopBlock",
         "The breakpoint at 0x%04X is refused: it lies in the band gap and configuration bytes, 0x%04X-0x%04X."},
    };
    for (const auto& r : ranges)
        if (r.bHolds)
            return platform::FormatChecked(TargetText(r.pszKey), r.pszFixed, static_cast<unsigned>(a),
                                           static_cast<unsigned>(r.dwFirst), static_cast<unsigned>(r.dwLast));
    return {};
}

// Codes 5 and 6 walk the whole list and need no address; every other code needs an address that
// has an attribute word, or it returns AG_NOATTRIBUTE.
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
        // Code 5 counts the enabled execution breakpoints and turns each one's mark to disabled;
        // the list's own enable state is left as it is.
        for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext) {
            if (!IsExecBreak(*p) || !BreakEnabled(*p))
                continue;
            ++nCount;
            WORD* pMark = GetAttrPtr(p->dwAddress);
            if (pMark && (*pMark & HOST_ATTR_BREAK))
                SetMarks(pMark, HOST_ATTR_BREAK, HOST_ATTR_BREAKOFF);
        }
        return nCount;
    case 6:
        // Code 6 counts every execution breakpoint, enabled or not, and clears both marks at each
        // one.
        for (HostBreakpoint* p = FirstBreak(); p; p = p->pNext) {
            if (!IsExecBreak(*p))
                continue;
            ++nCount;
            if (WORD* pMark = GetAttrPtr(p->dwAddress))
                SetMarks(pMark, kMarks, 0);
        }
        return nCount;
    case 8:
        // Codes 8 and 9 flip a mark only when the opposite mark is set, so an unmarked address
        // stays unmarked.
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

// Returns pBp, or null when there is no breakpoint or no attribute word, or when the address is
// refused; code 5 is the one exception.
HostBreakpoint* BreakFunc(WORD nCode, DWORD* pA, HostBreakpoint* pBp)
{
    // Code 5 needs no address and passes every breakpoint through, except those of kind 2.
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
        // Only code 1 checks the chip's ranges, and only for an execution breakpoint in code
        // space; a refused address shows a box and leaves the mark unchanged.
        if (nCode == 1 && IsExecBreak(*pBp) && (*pA >> 24) == HOST_SPACE_CODE && RefuseBreakAddress(*pA))
            return nullptr;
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
    // Only enabled breakpoints are counted, and kinds outside 0-2 are left out of every count;
    // HasConditionalBreaks reads these counts.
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

bool HasConditionalBreaks() { return _gDrvState.nKind1Breaks != 0 || _gDrvState.nKind2Breaks != 0; }

int IsBreak(DWORD dwAddress)
{
    DebugPrintf("ADGI===IsBreak\n");
    return FindExecBreak(dwAddress) ? 1 : 0;
}

// Returns 2 when no enabled execution breakpoint sits at the PC, and 1 to stop. It returns 0 to go
// on, either after handing the breakpoint's command to the host or after counting down its pass
// count. A pass count of 3 returns 0 and becomes 2, then returns 0 and becomes 1, then stops.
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
        HostCallback(HOST_CB_COMMAND, p->pszCommand);
        return 0;
    }
    --p->dwPassCount;
    return 0;
}
