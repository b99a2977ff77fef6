#include "core/target/RunControl.h"

#include <thread>

#include "core/session/COzmiInfo.h"
#include "core/session/HostOutput.h"
#include "core/session/LcdLinks.h"
#include "core/target/Breakpoints.h"
#include "core/target/RunSteps.h"
#include "core/target/SessionState.h"
#include "core/target/TargetContext.h"
#include "ice/BoardStatus.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

constexpr int kPollTicksPerLine = 20;
constexpr int kPollTickWrap = 300;
constexpr int kStopLinesBeforeGivingUp = 5;
// A board that fails a read at once (gone from the link) is asked again after this pause instead of in
// a busy loop that fills the IDE's output window.
constexpr std::uint32_t kFailedReadPauseMs = 20;
constexpr char kRunsOn[] = "Go : the target did not stop and runs on. Its registers and memory are shown again once "
                           "it halts (stop it again, or reset it).";

// The record of a run to an address where the IDE has no breakpoint.
HostBreakpoint s_TempBreak{};
// The halt the last resume of a run started from.
ResumeMark s_ResumedFrom;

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
    TargetIce().SetRunState(ICE_RUN_IDLE);
    FailWith(pszBox);
}

// A run that failed after its hardware break was cleared: the break is set again, so the target stays
// halted and the next step or run finds it as it was; when the board refuses that too, the next one
// sets it first. The target may have run meanwhile: its halt is read again before anything relies on
// the images, unless the caller has just taken it over (bHaltRead).
void RunFailed(const std::string& box, bool bHaltRead = false)
{
    if (!bHaltRead)
        ForgetHalt();
    COzDriver& ice = TargetIce();
    if (!ice.BoardLost(TargetDevice()) && ice.API_OZ4710_SetHWBreak(TargetDevice())) {
        ice.SetRunState(ICE_RUN_HALTED);
    } else {
        ice.SetLastBreakOp(0);
        ice.SetRunState(ICE_RUN_IDLE);
    }
    FailWith(box);
}

// The target halted on a break opcode of this run, at wBreak: the break return runs the instruction the
// opcode displaced alone, with the hardware break set, and the target must halt off the break. A board
// that acknowledged the break return, or the displaced byte, without carrying it out shows the break's
// halt again, which a run could not tell from a pass of a loop through the breakpoint. The hardware
// break is then cleared for the run. False after a message when the board did not let the target go.
bool StepOffBreak(WORD wBreak)
{
    COzDriver& ice = TargetIce();
    if (!ice.API_OZ4710_SetHWBreak(TargetDevice())) {
        BreakOpFailed("Go : set hardware break failed!");
        return false;
    }
    ice.SetRunState(ICE_RUN_HALTED);
    const StatusSnapshot before = LastStatusRead();
    if (!BreakReturn()) {
        RunFailed("Go : set hardware break return failed!");
        return false;
    }
    const int nRead = AwaitHalt(true);
    if (nRead == PC_READ_FAILED) {
        RunFailed("Go : read PC failed!");
        return false;
    }
    // The halt was taken over: the target stays there. A board that ran it on from the break instead
    // of one instruction did not hold it with the hardware break either.
    if (nRead != PC_READ_HALTED || HaltOnBreakOpcode()) {
        const bool bStayed = before == LastStatusRead();
        RunFailed(platform::Format(bStayed ? "Go : the target stayed at the breakpoint at %04X: the board did not "
                                             "let it run."
                                           : "Go : the board ran the target on from the breakpoint at %04X instead "
                                             "of one instruction.",
                                   static_cast<unsigned>(wBreak)),
                  true);
        return false;
    }
    if (!ice.API_OZ4710_ClearHWBreak(TargetDevice())) {
        HostPrintf("Clear Hardware break Fail!");
        BreakOpFailed("Clear Hardware break Fail!!");
        return false;
    }
    ice.SetRunState(ICE_RUN_RUNNING);
    return true;
}

// Resumes the target at dwPC with the register banks and the context of the last halt. When the PC
// sits on a break opcode of this run, the board is handed the byte it displaced first (at the start of
// a run; a halt on the break handed it already), and the target steps off the break before it runs.
// False after a message when the board did not take one of them: the target has not run.
bool ResumeTarget(bool bAtStart)
{
    if (!WriteRegisterBanks("Go : write to IRAM 02~0F failed!", "Go : write to IRAM 12~1f failed!"))
        return false;
    const WORD wPC = static_cast<WORD>(ReadPC() & 0xFFFF);
    BYTE byDisplaced = 0;
    const bool bOnBreak = DisplacedByte(wPC, byDisplaced);
    if (bAtStart && bOnBreak && !TargetIce().API_ICE_SetRetroCode(TargetDevice(), byDisplaced)) {
        RunFailed("Go : set retro code failed!");
        return false;
    }
    if (bOnBreak && !StepOffBreak(wPC))
        return false;
    s_ResumedFrom = MarkResume();
    if (!BreakReturn()) {
        DebugPrintf("in GoUntil Set HW Return FAIL! \n");
        RunFailed("Go : set hardware break return failed!");
        return false;
    }
    return true;
}

// Takes everything of a run out of code when the run ends, however it ends. A break opcode the board
// would not take out stays in the break journal, which the next connect puts right.
class CRunBreaks {
public:
    explicit CRunBreaks(DWORD dwAddress) : m_dwAddress(dwAddress) { }
    ~CRunBreaks()
    {
        const int nSaC = SaCBreaks(0, m_dwAddress);
        const int nAll = RemoveAllBreaks();
        _gDrvState.pTempBreak = nullptr;
        _gDrvState.bTempBreakActive = 0;
        if ((!nSaC || !nAll) && !_gDrvState.bDisconnected)
            FailWith("Go : a breakpoint could not be taken out of code; the next connect puts the program byte "
                     "back.");
    }
    CRunBreaks(const CRunBreaks&) = delete;
    CRunBreaks& operator=(const CRunBreaks&) = delete;

private:
    DWORD m_dwAddress;
};

bool PlaceRunToBreak(DWORD dwAddress)
{
    DriverState& s = _gDrvState;
    s_TempBreak = {};
    s_TempBreak.dwFlags = HOST_BP_ENABLED;
    s_TempBreak.dwAddress = dwAddress;
    s_TempBreak.dwPassCount = 1;
    if (!s.pTempBreak)
        s.pTempBreak = &s_TempBreak;
    s.bTempBreakActive = 1;
    if (TargetChip().RomType().bPageRam)
        return PageRamBreak(dwAddress, 1) != 0;
    return SetClrSoftBreak(1, &s_TempBreak) != 0;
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
    // Never resumed on images that are not the target's: the context and register banks come from them.
    if (!HaltImagesReady()) {
        FailWith("Step : read PC failed!");
        return 0;
    }
    if (!WriteRegisterBanks("Step : write to IRAM 02~0F failed!\n", "Step : write to IRAM 12~1f failed!\n"))
        return 0;
    const ResumeMark before = MarkResume();
    if (!BreakReturn()) {
        // The board may have stepped all the same: its halt is read again before it is relied on.
        ForgetHalt();
        FailWith("Step : set hardware break return failed!");
        return 0;
    }
    DebugPrintf("readpc1\n");
    // A step ends in a halt: a target that runs on after it had no hardware break to stop it, and is
    // halted here before the step is given up.
    const int nRead = AwaitHalt(true);
    DebugPrintf("readpc1\n");
    if (nRead != PC_READ_HALTED) {
        // The target stepped, but where it went is not known: its halt is read again before the images
        // are relied on.
        if (nRead == PC_READ_FAILED)
            ForgetHalt();
        FailWith(nRead == PC_READ_RUNNING ? "Step : the target did not halt after the step!"
                                          : "Step : read PC failed!");
        return 0;
    }
    if (ResumeIgnored(before)) {
        FailWith("Step : the board did not carry out the step!");
        return 0;
    }
    HostPrintf("Step..PC=%04X..\n", HaltPC());
    return 1;
}

int GoCmd()
{
    DriverState& s = _gDrvState;
    COzDriver& ice = TargetIce();
    if (s.bStopRequest)
        DebugPrintf(" --StopRun-- ");
    int nTick = 0;
    int nStopLines = 0;
    bool bHalting = false;
    int nRead = PC_READ_RUNNING;
    for (;;) {
        // A stop request is carried out here as well: the stop's own hardware break may have come
        // before this run cleared its own, or wait behind this loop's reads for its turn at the board.
        // One the board refuses is the stop's to tell of; the rounds below give up on the target.
        if (s.bStopRequest && !bHalting) {
            bHalting = true;
            if (ice.API_OZ4710_SetHWBreak(TargetDevice()))
                ice.SetRunState(ICE_RUN_HALTED);
            else if (EndSessionIfBoardLost())
                return 0;
        }
        if ((nRead = BoardPollPC()) == PC_READ_HALTED)
            break;
        if (s.bDisconnected)
            return 0;
        // The stop thread is reading the halt it made: that is no round of a target that runs on.
        if (nRead == PC_READ_BUSY) {
            std::this_thread::yield();
            continue;
        }
        if (nRead == PC_READ_FAILED) {
            // A board that stopped answering ends the run at once. A read the board answered but
            // refused is no halt: it is asked again, and a stop gives up on it after its rounds.
            if (EndSessionIfBoardLost())
                return 0;
            nTick = 0;
            platform::Sleep(kFailedReadPauseMs);
        }
        if (nTick == 0) {
            HostPrintf("Running....\n");
            if (s.bStopRequest && ++nStopLines == kStopLinesBeforeGivingUp) {
                HostPrintf("%s\n", TargetText("ChipDead").c_str());
                // The halt before the run is not the target's any more: nothing of it is shown as the
                // target's until a halt is read again.
                GiveUpOnHalt();
                FailWith(kRunsOn);
                break;
            }
        }
        nTick += kPollTicksPerLine;
        if (nTick > kPollTickWrap)
            nTick = 0;
    }

    if (nRead != PC_READ_HALTED && nRead != PC_READ_RUNNING && nRead != PC_READ_BUSY)
        return 0;
    // Given up on a target that still runs, the IDE is told the running PC the board answered.
    HostScopeAndFunctions((nRead == PC_READ_HALTED ? HaltPC() : PC_RUNNING) | 0x01000000u);
    return nRead == PC_READ_HALTED ? 1 : 0;
}

void GoUntil(DWORD dwAddress)
{
    DriverState& s = _gDrvState;
    if (TargetChip().RomType().bPageRam) {
        TargetLock lock(TargetMutex());
        s.DirtyPages.RemoveAll();
    }
    s.pTempBreak = nullptr;
    if (s.bStopRequest) {
        s.bStopRequest = 0;
        return;
    }
    // A run to an address that cannot hold its break would run until stopped: it does not start.
    if (dwAddress != RUN_FOREVER) {
        const std::string why = BreakAddressRefusal(dwAddress);
        if (!why.empty()) {
            FailWith(platform::Format("Go : the break at %04X cannot be placed; the target did not run.\n",
                                      static_cast<unsigned>(dwAddress & 0xFFFF)) +
                     why);
            return;
        }
    }
    // Never resumed on images that are not the target's: the context and register banks come from them.
    if (!HaltImagesReady()) {
        FailWith("Go : read PC failed!");
        return;
    }
    CountBreaks();
    if (HasConditionalBreaks()) {
        HostPrintf("Application does not run in real time because of conditional breakpoint(s) !\n");
    } else if (!SaCBreaks(1, dwAddress)) {
        s.bStopRequest = 0;
        FailWith("Go : a breakpoint could not be placed in code; the target did not run.");
        return;
    }
    CRunBreaks runBreaks(dwAddress);
    if (dwAddress != RUN_FOREVER && !PlaceRunToBreak(dwAddress)) {
        FailWith(platform::Format("Go : the break at %04X could not be placed in code; the target did not run.",
                                  static_cast<unsigned>(dwAddress & 0xFFFF)));
        return;
    }

    COzDriver& ice = TargetIce();
    if (!ice.API_OZ4710_ClearHWBreak(TargetDevice())) {
        HostPrintf("Clear Hardware break Fail!");
        BreakOpFailed("Clear Hardware break Fail!!");
        return;
    }
    ice.SetRunState(ICE_RUN_RUNNING);
    if (!ResumeTarget(true))
        return;
    platform::Sleep(1);
    LogBoardError();

    // Each pass waits for a halt and walks the IDE's breakpoints at its PC. A breakpoint whose pass count
    // is not used up yet, or whose command went to the IDE, lets the target run on from there, and so
    // does a break opcode whose breakpoint the IDE no longer has.
    for (;;) {
        if (!GoCmd())
            break;
        AfterHalt();
        if (s.bDisconnected)
            return;
        // Only a break opcode or a stop request halts a run: any other halt means the board kept its
        // hardware break (or never resumed the target), and the run did not do what it was asked.
        if (!HaltOnBreakOpcode() && !s.bStopRequest && !g_OzmiInfo.m_bSkipReadPc) {
            RunFailed(platform::Format("Go : the target halted at %04X, where it has no breakpoint: the board did "
                                       "not let it run.",
                                       static_cast<unsigned>(ReadPC() & 0xFFFF)));
            break;
        }
        if (!s.bStopRequest && !g_OzmiInfo.m_bSkipReadPc && RunResumeIgnored(s_ResumedFrom)) {
            RunFailed(platform::Format("Go : the board did not let the target run from %04X.",
                                       static_cast<unsigned>(ReadPC() & 0xFFFF)),
                      true);
            break;
        }
        s.dwRunPC = ReadPC();
        const int nWalk = BrkWalk(s.dwRunPC);
        const bool bRunOn = nWalk == 0 || (nWalk == 2 && OnAbandonedBreak(s.dwRunPC));
        if (!bRunOn || s.bStopRequest || ReachedTarget(dwAddress, s.dwRunPC))
            break;
        if (!ResumeTarget(false))
            break;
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
        // The run state is StopExec's: a stop that set no hardware break (nothing ran, or the board
        // refused it) leaves the board as it was, so that the next step sets the break before it steps.
        s.bKeepRunning = 0;
        const int r = StopExec();
        if (r == 1)
            s.bRunning = 0;
        if (!s.bRunning)
            AfterHalt();
        return static_cast<DWORD>(r);
    }
    case AG_GOSTEP_STEPS:
        DebugPrintf("ADGI===AG_GoStep : step\n");
        s.bStopRequest = 0;
        s.bRunning = 1;
        // Each step sets the hardware break it halts on, and says so in the run state; a series of no
        // steps, or one whose break the board refused, leaves the run state as the board is.
        for (DWORD i = 0; i < nSteps && !s.bStopRequest; ++i)
            if (StepCmd() != 1)
                break;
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
