#include "core/RunControl.h"

#include "core/Breakpoints.h"
#include "core/HostOutput.h"
#include "core/LcdLinks.h"
#include "core/RunSteps.h"
#include "core/TargetContext.h"
#include "ice/BoardStatus.h"
#include "platform/Clock.h"

namespace {

constexpr int kPollTicksPerLine = 20;
constexpr int kPollTickWrap = 300;
constexpr int kStopLinesBeforeGivingUp = 5;
// A board that fails a read at once (gone from the link) is asked again after this pause instead of in
// a busy loop that fills the IDE's output window.
constexpr std::uint32_t kFailedReadPauseMs = 20;

// The record of a run to an address where the IDE has no breakpoint.
HostBreakpoint s_TempBreak{};

// The PC of the status block of the last halt: a break opcode's halt already taken back to the
// breakpoint.
WORD HaltPC()
{
    TargetLock lock(TargetMutex());
    return TargetIce().HaltStatus().PC();
}

// A halt on a break opcode that this run placed, where the IDE no longer has an enabled breakpoint (it
// was removed or disabled while the target ran): the opcode stays in code until the run ends.
bool OnAbandonedBreak(DWORD dwPC)
{
    BYTE byDisplaced = 0;
    return HaltOnBreakOpcode() && DisplacedByte(dwPC & 0xFFFF, byDisplaced);
}

void BreakOpFailed(const char* pszBox)
{
    TargetIce().SetLastBreakOp(0);
    TargetBox(pszBox);
    TargetIce().SetRunState(ICE_RUN_IDLE);
}

// Resumes the target at dwPC with the register banks and the context of the last halt. When the PC
// sits on a break opcode of this run, the board is handed the byte it displaced first.
void ResumeTarget(bool bAtStart)
{
    WriteRegisterBanks("Go API_ICE_WriteIRAM 02~0F Fail!\n", "Go API_ICE_WriteIRAM 12~1f Fail!\n", false);
    TargetLock lock(TargetMutex());
    const WORD wPC = static_cast<WORD>(_gDrvState.RegRecord.dwPC & 0xFFFF);
    BYTE byDisplaced = 0;
    if (bAtStart && DisplacedByte(wPC, byDisplaced))
        TargetIce().API_ICE_SetRetroCode(TargetDevice(), byDisplaced);
    if (!BreakReturn())
        DebugPrintf("in GoUntil Set HW Return FAIL! \n");
}

// Takes everything of a run out of code when the run ends, however it ends.
class CRunBreaks {
public:
    explicit CRunBreaks(DWORD dwAddress) : m_dwAddress(dwAddress) { }
    ~CRunBreaks()
    {
        SaCBreaks(0, m_dwAddress);
        RemoveAllBreaks();
        _gDrvState.pTempBreak = nullptr;
        _gDrvState.bTempBreakActive = 0;
    }
    CRunBreaks(const CRunBreaks&) = delete;
    CRunBreaks& operator=(const CRunBreaks&) = delete;

private:
    DWORD m_dwAddress;
};

void PlaceRunToBreak(DWORD dwAddress)
{
    DriverState& s = _gDrvState;
    s_TempBreak = {};
    s_TempBreak.dwFlags = HOST_BP_ENABLED;
    s_TempBreak.dwAddress = dwAddress;
    s_TempBreak.dwPassCount = 1;
    if (!s.pTempBreak)
        s.pTempBreak = &s_TempBreak;
    s.bTempBreakActive = 1;
    if (TargetChip().unICROM_TYPE == 1)
        PageRamBreak(dwAddress, 1);
    else
        SetClrSoftBreak(1, &s_TempBreak);
}

bool ReachedTarget(DWORD dwAddress, DWORD dwPC)
{
    return dwAddress != RUN_FOREVER && (dwAddress & 0xFFFF) == (dwPC & 0xFFFF);
}

bool KeepRunningForever()
{
    if (!LcdViewOn() || !_gDrvState.bKeepRunning || !g_LcdLinks.pfnBreakSegmentByte)
        return false;
    const int nBreak = g_LcdLinks.pfnBreakSegmentByte();
    return nBreak >= 0 && nBreak != 1;
}

void EndOfRun()
{
    DriverState& s = _gDrvState;
    s.bStopRequest = 0;
    AfterHalt();
    s.bRunning = 0;
}

}  // namespace

int StopExec()
{
    DriverState& s = _gDrvState;
    if (!s.bRunning) {
        DebugPrintf("StopExec");
        return 1;
    }
    s.bStopRequest = 1;
    COzDriver& ice = TargetIce();
    if (!ice.API_OZ4710_SetHWBreak(TargetDevice())) {
        BreakOpFailed("Stop set hardware break failed!");
        return 1;
    }
    ice.SetRunState(ICE_RUN_HALTED);
    platform::Sleep(1);
    BoardReadPC();
    return 1;
}

int StepCmd()
{
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    const int state = ice.RunState();
    if (state == ICE_RUN_IDLE || state == 1 || state == ICE_RUN_RUNNING) {
        if (!ice.API_OZ4710_SetHWBreak(hDev)) {
            BreakOpFailed("Step set hardware break failed!");
            return 0;
        }
        ice.SetRunState(ICE_RUN_HALTED);
    }
    if (!WriteRegisterBanks("Step : write to IRAM 02~0F failed!\n", "Step : write to IRAM 12~1f failed!\n", true))
        return 0;
    if (!BreakReturn()) {
        TargetBox("Step : set hardware break return failed!");
        return 0;
    }
    if (ice.RunState() == ICE_RUN_HALTED) {
        DebugPrintf("readpc1\n");
        const int nRead = BoardPollPC();
        DebugPrintf("readpc1\n");
        // The target stepped, but where it went is not known: the registers stay those before the step.
        if (nRead == PC_READ_FAILED) {
            TargetBox("Step : read PC failed!");
            return 0;
        }
    }
    HostPrintf("Step..PC=%04X..\n", HaltPC());
    return 1;
}

int GoCmd()
{
    DriverState& s = _gDrvState;
    if (s.bStopRequest) {
        DebugPrintf(" --StopRun-- ");
        return 0;
    }
    int nTick = 0;
    int nStopLines = 0;
    int nRead = PC_READ_RUNNING;
    while ((nRead = BoardPollPC()) != PC_READ_HALTED) {
        if (s.bDisconnected)
            return 0;
        // A read the board did not answer may have taken the link's whole time-out: it is a round of
        // its own, so a stop gives up on a silent board after as many of them.
        if (nRead == PC_READ_FAILED) {
            nTick = 0;
            platform::Sleep(kFailedReadPauseMs);
        }
        if (nTick == 0) {
            HostPrintf("Running....\n");
            if (s.bStopRequest && ++nStopLines == kStopLinesBeforeGivingUp) {
                HostPrintf("%s\n", TargetText("ChipDead").c_str());
                break;
            }
        }
        nTick += kPollTicksPerLine;
        if (nTick > kPollTickWrap)
            nTick = 0;
    }

    if (nRead == PC_READ_FAILED)
        return 0;
    // Given up on a target that still runs, the IDE is told the running PC the board answered.
    HostScopeAndFunctions((nRead == PC_READ_HALTED ? HaltPC() : PC_RUNNING) | 0x01000000u);
    return nRead == PC_READ_HALTED ? 1 : 0;
}

void GoUntil(DWORD dwAddress)
{
    DriverState& s = _gDrvState;
    if (TargetChip().unICROM_TYPE == 1) {
        TargetLock lock(TargetMutex());
        s.DirtyPages.RemoveAll();
    }
    s.pTempBreak = nullptr;
    if (s.bStopRequest) {
        s.bStopRequest = 0;
        return;
    }
    CountBreaks();
    if (HasConditionalBreaks()) {
        HostPrintf("Application does not run in real time because of conditional breakpoint(s) !\n");
    } else if (!SaCBreaks(1, dwAddress)) {
        s.bStopRequest = 0;
        return;
    }
    CRunBreaks runBreaks(dwAddress);
    if (dwAddress != RUN_FOREVER)
        PlaceRunToBreak(dwAddress);

    COzDriver& ice = TargetIce();
    if (!ice.API_OZ4710_ClearHWBreak(TargetDevice())) {
        HostPrintf("Clear Hardware break Fail!");
        BreakOpFailed("Clear Hardware break Fail!!");
        return;
    }
    ice.SetRunState(ICE_RUN_RUNNING);
    ResumeTarget(true);
    platform::Sleep(1);
    LogBoardError();

    // Each pass waits for a halt and walks the IDE's breakpoints at its PC. A breakpoint whose pass count
    // is not used up yet, or whose command went to the IDE, lets the target run on from there, and so
    // does a break opcode whose breakpoint the IDE no longer has.
    for (;;) {
        if (s.bStopRequest)
            break;
        if (!GoCmd())
            break;
        AfterHalt();
        if (s.bDisconnected)
            return;
        s.dwRunPC = ReadPC();
        const int nWalk = BrkWalk(s.dwRunPC);
        const bool bRunOn = nWalk == 0 || (nWalk == 2 && OnAbandonedBreak(s.dwRunPC));
        if (!bRunOn || s.bStopRequest || ReachedTarget(dwAddress, s.dwRunPC))
            break;
        ResumeTarget(false);
    }
}

DWORD GoStep(WORD nCode, DWORD nSteps, HostAddress* pA)
{
    DriverState& s = _gDrvState;
    switch (nCode) {
    case AG_GOSTEP_STOP: {
        // Only a running target takes the stop request (StopExec sets it); kept while nothing runs, it
        // would swallow the next run or step. The keep-running mark goes before the halt: the run
        // thread may see the halt at once, and with the mark still set it would start the run again.
        s.bKeepRunning = 0;
        const int r = StopExec();
        if (r == 1)
            s.bRunning = 0;
        if (!s.bRunning)
            AfterHalt();
        TargetIce().SetRunState(ICE_RUN_HALTED);
        return static_cast<DWORD>(r);
    }
    case AG_GOSTEP_STEPS:
        DebugPrintf("ADGI===AG_GoStep : step\n");
        s.bStopRequest = 0;
        s.bRunning = 1;
        for (DWORD i = 0; i < nSteps && !s.bStopRequest; ++i)
            if (StepCmd() != 1)
                break;
        TargetIce().SetRunState(ICE_RUN_HALTED);
        EndOfRun();
        return 0;
    case AG_GOSTEP_TOADDR:
        DebugPrintf("ADGI===AG_GoStep : GO pA->Adr\n");
        s.bStopRequest = 0;
        s.bRunning = 1;
        TargetIce().SetRunState(ICE_RUN_RUNNING);
        GoUntil(pA ? pA->Adr : RUN_FOREVER);
        EndOfRun();
        if (LcdViewOn())
            s.bKeepRunning = 1;
        return 0;
    case AG_GOSTEP_FOREVER:
        DebugPrintf("ADGI===AG_GoStep : GO 0xFFFFFFFF\n");
        s.bKeepRunning = 1;
        s.bStopRequest = 0;
        do {
            s.bRunning = 1;
            TargetIce().SetRunState(ICE_RUN_RUNNING);
            GoUntil(RUN_FOREVER);
            EndOfRun();
        } while (KeepRunningForever());
        return 0;
    default: return 0;
    }
}
