// Which writer sub-mode a code or ROM transfer enters before it starts, as a plan of steps: select the
// NVR or main area, enter writer mode with a sub-mode, erase. The choice depends on the ROM type, the
// area, the delay mode and the chip's four writer-control pairs.
#pragma once
#include "ice/IceSession.h"
#include "platform/WinTypes.h"

enum class WriterRule {
    CodeWriteMain,  // code write to the main area
    CodeWriteNvr,   // code write to the NVR (information) area
    CodeReadMain,
    CodeReadNvr,
    RomRead,   // ROM page read through a handle
    RomWrite,  // ROM page write to device 0
    Unlock,
};

struct WriterStep {
    enum Kind : BYTE { SetNvr, Enter, Erase } eKind;
    BYTE byValue;        // area of SetNvr, sub-mode of Enter
    bool bIgnoreResult;  // a failure does not end the plan
};

struct WriterPlan {
    bool bSupported = true;  // false: the ROM type has no entry for this rule (unlock refuses it)
    int nSteps = 0;
    WriterStep aSteps[4] = {};
    bool HasEntry() const;
};

// bDelayMode: the caller's for writes, the chip's for reads; bFlag: the ROM read's caller flag.
WriterPlan PlanWriterEntry(WriterRule rule, const IceChipParams& chip, BYTE bDelayMode, BOOL bFlag = FALSE);
