/*
 * Turns a transfer rule and the chip's parameters into a short list of writer steps.
 * PlanWriterEntry switches on the rule, then tries the delay mode, the enabled control pairs and
 * the ROM type in a fixed order, and the first match returns. Builder appends steps through
 * chained calls, and PairOr picks a pair's value or a default. Callers run the steps in order and
 * use HasEntry to learn whether any sub-mode is entered.
 */
#include "ice/WriterModeRules.h"

namespace {

bool InGroupA(UINT t) { return t == 3 || t == 4 || t == 13 || t == 14 || t == 15; }
bool InGroupB(UINT t) { return t == 10 || t == 12 || t == 16 || t == 18 || t == 23 || t == 24; }
bool InGroupBPlus(UINT t) { return InGroupB(t) || t == 29 || t == 32; }

// Appends without a bound check; the plans built below hold at most three steps (for example Nvr,
// Enter(10), Erase), within aSteps' four.
struct Builder {
    WriterPlan plan;
    Builder& Nvr(BYTE area, bool ignore = false)
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::SetNvr, area, ignore};
        return *this;
    }
    Builder& Enter(BYTE mode)
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::Enter, mode, false};
        return *this;
    }
    Builder& Erase()
    {
        plan.aSteps[plan.nSteps++] = {WriterStep::Erase, 0, false};
        return *this;
    }
};

// The pair's low byte when it is enabled: pair 0 enabled with dwValue 0x1234 gives 0x34; a
// disabled pair gives byDefault.
BYTE PairOr(const IceChipParams& chip, int pair, BYTE byDefault)
{
    const IceSetCtrlPair& p = chip.SETCTRL_VALUE[pair];
    return p.byEnable ? static_cast<BYTE>(p.dwValue) : byDefault;
}

}  // namespace

// False for an empty plan and for one holding only the SetNvr step, as when no ROM type below
// matches.
bool WriterPlan::HasEntry() const
{
    for (int i = 0; i < nSteps; ++i)
        if (aSteps[i].eKind == WriterStep::Enter)
            return true;
    return false;
}

WriterPlan PlanWriterEntry(WriterRule rule, const IceChipParams& chip, BYTE bDelayMode, BOOL bFlag)
{
    const UINT t = chip.unRomType;
    const bool bPair2 = chip.SETCTRL_VALUE[1].byEnable != 0;
    const bool bPair4 = chip.SETCTRL_VALUE[3].byEnable != 0;
    Builder b;
    switch (rule) {
    case WriterRule::CodeWriteMain:
    case WriterRule::CodeReadMain: {
        const bool bWrite = rule == WriterRule::CodeWriteMain;
        // Delay mode 1 overrides the ROM type: a single Enter with pair 1's value, or 8.
        if (bDelayMode == 1)
            return b.Enter(PairOr(chip, 0, 8)).plan;
        // A read with its own pair 2 sends no area selection first.
        if (!bWrite && bPair2)
            return b.Enter(PairOr(chip, 1, 0)).plan;
        // Selecting the main area may fail without ending the plan; ROM type 2 gets no such step.
        if (t != 2)
            b.Nvr(0, true);
        if (bPair2)
            return b.Enter(PairOr(chip, 1, 0)).plan;
        if (t == 0 || InGroupA(t))
            return b.Enter(0).plan;
        if (t == 1)
            return bWrite ? b.Enter(10).Erase().plan : b.Enter(0).plan;
        if (t == 2)
            return bWrite ? b.Enter(96).Enter(10).plan : b.Enter(0).Enter(64).plan;
        if (t == 6)
            return b.Enter(8).plan;
        // Writes also take types 29 and 32; a read of those gets only the area step.
        if (bWrite ? InGroupBPlus(t) : InGroupB(t))
            return b.Enter(40).plan;
        return b.plan;
    }
    case WriterRule::CodeWriteNvr:
    case WriterRule::CodeReadNvr: {
        const bool bWrite = rule == WriterRule::CodeWriteNvr;
        if (bDelayMode == 1)
            return b.Nvr(1).Enter(PairOr(chip, 2, 24)).plan;
        if (bPair4)
            return b.Nvr(1).Enter(PairOr(chip, 3, 0)).plan;
        // For types 0 and 1, reads enter the sub-mode before the NVR area is selected, and writes
        // enter it after.
        if (t == 0)
            return bWrite ? b.Nvr(1).Enter(16).plan : b.Enter(0).Nvr(1).plan;
        if (t == 1)
            return bWrite ? b.Nvr(1).Enter(26).Erase().plan : b.Enter(16).Nvr(1).plan;
        if (t == 2)
            return bWrite ? b.Enter(112).Enter(10).plan : b.Enter(0).Enter(80).plan;
        if (t == 6)
            return b.Enter(24).plan;
        if (InGroupA(t))
            return b.Nvr(1).Enter(16).plan;
        if (bWrite ? InGroupBPlus(t) : InGroupB(t))
            return b.Nvr(1).Enter(56).plan;
        return b.plan;
    }
    case WriterRule::RomRead:
        if (t != 2)
            b.Nvr(0, true);
        if (t == 0 || t == 1 || InGroupA(t))
            return b.Enter(0).plan;
        if (t == 2)
            return b.Enter(0).Enter(bFlag ? 80 : 64).Enter(8).plan;
        if (t == 6)
            return b.Enter(8).plan;
        if (InGroupB(t))
            return b.Enter(40).plan;
        return b.plan;
    case WriterRule::RomWrite:
        // Unlike RomRead, no area selection comes first.
        if (t == 0 || t == 3 || t == 4)
            return b.Enter(0).plan;
        if (t == 1)
            return b.Enter(10).Erase().plan;
        if (t == 2)
            return b.Enter(96).Enter(10).plan;
        if (t == 6)
            return b.Enter(8).plan;
        return b.plan;
    case WriterRule::Unlock:
        if (InGroupA(t))
            return b.Enter(0).plan;
        if (InGroupBPlus(t))
            return b.Enter(40).plan;
        // Only Unlock reports an unmatched type; the other rules return an empty or area-only plan
        // that is still marked supported.
        b.plan.bSupported = false;
        return b.plan;
    }
    return b.plan;
}
