// The target at a halt: the PC read that tells running from halted, the refresh of the images from the
// board's status block, SFRs and internal RAM, and the break-return context the next step or run takes.
#include <bit>

#include "core/session/COzmiInfo.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/session/LcdLinks.h"
#include "core/target/Breakpoints.h"
#include "core/target/DataMemory.h"
#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/SessionState.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "ice/BoardStatus.h"
#include "platform/Clock.h"
#include "platform/Format.h"

namespace {

constexpr int kMaxPcReads = 10;
constexpr BYTE kStatusSoftBreak = 0x40;
constexpr BYTE kStatusReadFailed = 0xFF;

// Set by every PC read that finds the target halted; BoardReadSFR works only while it is set.
std::atomic<int> s_bSfrStale{0};
// The control status read with the PC of the last halt. Nothing on the board changes it until the next
// resume, so the SFR refresh takes it from here instead of asking again.
std::atomic<BYTE> s_byHaltStatus{0};
// The images are not the target's until a PC read takes its halt over: a halt was seen but not taken
// over whole (a refused read or write on the way), or none was read since the connect (the board may
// still hold the target in writer mode: the hardware break halts it first), or the target ran on after
// a stop request (the hardware break is tried again).
enum : int { eHaltTaken = 0, eHaltToRead, eHaltUnknown, eHaltRunsOn };
std::atomic<int> s_nHaltPending{eHaltTaken};
// Internal RAM 0x00-0x1F as the board holds it: as the refresh of the last halt read it (before the
// status block's bytes went into the image), then as the resumes wrote it; but for the return address
// the monitor pushed at a break opcode's halt, which the image shows pointing at the breakpoint while
// the monitor keeps its own. Under the target lock.
BYTE s_abBoardBanks[0x20];

void MarkImagesStale()
{
    _gDrvState.bXramStale = g_OzmiInfo.m_bSkipReadXram ? 0 : 1;
    s_bSfrStale = g_OzmiInfo.m_bSkipReadSfr ? 0 : 1;
}

// The board's verdict on the read just made, where nothing in its reply can vouch for it.
bool LastReadAccepted() { return TargetIce().API_ICE_GetICEErrCode(TargetDevice()) == ICE_ERR_NONE; }

// A break opcode may sit at the address, or may have sat there when the target halted: one this process
// placed (a halt read again after the run took its break opcodes out still is that break's), or a byte
// of the code the connect read from the chip that is one (or no such code to look at).
bool BreakOpcodeMaySitAt(WORD wAddr)
{
    if (BreakOpcodeWasPlaced(wAddr))
        return true;
    const BYTE* code = PageImage();
    return !code || code[wAddr] == BREAK_OPCODE;
}

// A break opcode halted the target: the board's PC points past it. The board is handed the byte the
// opcode displaced, to run at the next resume; the PC and the return address the monitor pushed point
// at the breakpoint. Done at every read of such a halt (not only the run's own), so a second reader
// never takes the board's PC for the halt's. False when the board refused the displaced byte.
bool TakeOverBreakOpcodeHalt(WORD wBoardPC)
{
    DriverState& s = _gDrvState;
    const WORD wBreak = static_cast<WORD>(wBoardPC - 1);
    BYTE byDisplaced = 0;
    const BYTE* rom = ProgramImage();
    if (DisplacedByte(wBreak, byDisplaced)) {
        if (!TargetIce().API_ICE_SetRetroCode(TargetDevice(), byDisplaced))
            return false;
    } else if (rom && !TargetIce().API_ICE_SetRetroCode(TargetDevice(), rom[wBreak])) {
        return false;
    }
    s.RegRecord.dwPC = wBreak;
    TargetIce().HaltStatus().SetPC(wBreak);
    const BYTE bySp3 = TargetIce().ReceivedStatus().SpPlus3();
    if (bySp3 >= 2 && bySp3 <= 0xFC) {
        s.IramImage[bySp3 - 2] = static_cast<BYTE>(wBreak);
        s.IramImage[bySp3 - 1] = static_cast<BYTE>(wBreak >> 8);
        for (int i = bySp3 - 2; i < bySp3 && i < static_cast<int>(sizeof s_abBoardBanks); ++i)
            s_abBoardBanks[i] = s.IramImage[i];
    }
    return true;
}

// On an 8051 PSW bit 0 is the parity of ACC, whatever was written to it: a halt's status block where they
// disagree did not come from the target, and what it holds would go back into it at the next resume.
bool HaltParityHolds(const CBoardStatus& st) { return (st.PSW() & 1) == (std::popcount(st.ACC()) & 1); }

// Clears the busy flag of the PC read however the read ends.
struct PcReadBusy {
    ~PcReadBusy() { TargetIce().EndPcRead(); }
};

// A PC read that tells nothing of the target: its buffer holds nothing of the board's, so it is made to
// say "running" for anyone who looks at it later.
int PcReadFailed()
{
    TargetIce().ReceivedStatus().SetPC(PC_RUNNING);
    return PC_READ_FAILED;
}

// One status block read; false when the board did not give one (a blank block is none, and so is a
// halt's block that was corrupted on its way twice running).
bool ReadStatusBlock(COzDriver& ice, HANDLE hDev, WORD& wPC)
{
    for (int nRead = 0; nRead < 2; ++nRead) {
        DebugPrintf("readpc4\n");
        const BOOL bRead = ice.ReadStatusBlock(hDev);
        DebugPrintf("readpc4\n");
        if (!bRead || ice.ReceivedStatus().IsBlank())
            return false;
        wPC = ice.ReceivedStatus().PC();
        if (wPC == PC_RUNNING || HaltParityHolds(ice.ReceivedStatus()))
            return true;
    }
    HostPrintf("The board's status block was corrupted: its PSW parity does not match ACC.\n");
    return false;
}

// A status block that claims a halt is the board's when the internal RAM read of the refresh finds the
// halt's PC where the monitor pushed it (below SP + 3); where that cannot be looked at (a stack pointer
// at the very top, or no refresh to come), the board's verdict on the read decides now.
bool HaltClaimNeedsVerdict(COzDriver& ice) { return !s_bSfrStale || ice.ReceivedStatus().SpPlus3() < 2; }

// The control status of a halt, asked for only where a break opcode may have halted the target: where
// none can sit before the PC, only the hardware break stopped it. A read the board did not carry out
// says 0 (no break opcode): that answer is asked for once more, and the two must agree.
bool ReadHaltControlStatus(COzDriver& ice, HANDLE hDev, WORD wPC, BYTE& byStatus)
{
    byStatus = 0;
    if (!BreakOpcodeMaySitAt(static_cast<WORD>(wPC - 1)))
        return true;
    byStatus = ice.API_ICE_GetICECtrlStatus(hDev);
    if (byStatus == kStatusReadFailed)
        return false;
    if (byStatus & kStatusSoftBreak)
        return true;
    return ice.API_ICE_GetICECtrlStatus(hDev) == byStatus;
}

}  // namespace

void LogBoardError()
{
    // The board's error code only feeds the main log: without the log it is not asked for.
    if (g_OzmiInfo.m_MainLog.IsEnabled())
        TargetIce().LogICEErrCode();
}

DWORD ReadPC()
{
    TargetLock lock(TargetMutex());
    return (_gDrvState.RegRecord.dwPC & 0xFFFF) | SPACE_ERROR_CODE;
}

void SetPC(DWORD dwPC)
{
    TargetLock lock(TargetMutex());
    _gDrvState.RegRecord.dwPC = dwPC;
}

bool HaltOnBreakOpcode()
{
    const BYTE byStatus = s_byHaltStatus;
    return byStatus != kStatusReadFailed && (byStatus & kStatusSoftBreak);
}

void AfterHalt()
{
    TargetLock lock(TargetMutex());
    _gDrvState.bRegsValid = 0;
    InvalidateAfterHalt();
}

int BoardReadPC() { return BoardPollPC() == PC_READ_HALTED ? 1 : 0; }

int BoardPollPC()
{
    // A second caller (the stop thread while the run thread polls) does not ask the board twice.
    if (!TargetIce().BeginPcRead())
        return PC_READ_BUSY;
    PcReadBusy busy;
    TargetLock lock(TargetMutex());
    MarkImagesStale();
    if (g_OzmiInfo.m_bSkipReadPc) {
        s_byHaltStatus = 0;  // nothing is known of the halt
        s_nHaltPending = eHaltTaken;
        return PC_READ_HALTED;
    }

    // A read the board did not answer is not asked again: it may have taken the link's whole time-out.
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    WORD wPC = PC_RUNNING;
    BYTE byStatus = 0;
    for (int nReads = 1;; ++nReads) {
        if (!ReadStatusBlock(ice, hDev, wPC))
            return PcReadFailed();
        if (wPC != PC_RUNNING) {
            if (HaltClaimNeedsVerdict(ice) && !LastReadAccepted())
                return PcReadFailed();
            if (!ReadHaltControlStatus(ice, hDev, wPC, byStatus))
                return PcReadFailed();
            break;
        }
        byStatus = ice.API_ICE_GetICECtrlStatus(hDev);
        if (byStatus == kStatusReadFailed)
            return PcReadFailed();
        if (nReads == 1)
            LogBoardError();
        if (byStatus != 0 || nReads >= kMaxPcReads)
            return PC_READ_RUNNING;
    }

    // The halt is taken over whole or not at all: until it is, the images are not the target's.
    s_nHaltPending = eHaltToRead;
    MarkImagesStale();
    s_byHaltStatus = byStatus;
    ice.KeepReceivedStatus();
    _gDrvState.RegRecord.dwPC = wPC;
    if (BoardReadSFR() == SFR_READ_FAILED)
        return PcReadFailed();
    if ((byStatus & kStatusSoftBreak) && !TakeOverBreakOpcodeHalt(wPC))
        return PcReadFailed();

    const CIcInfo& chip = TargetChip();
    if (chip.LCD_SIZE != 0 && LcdViewOn()) {
        if (!BoardReadXdata(_gDrvState.LcdRam, chip.LCD_ADDR, LCD_RAM_SIZE))
            return PcReadFailed();
        KeepLcdRamRead();
        if (LcdEditorWindowExists()) {
            CallLcdLink(g_LcdLinks.pfnUpdateRamNotice);
            CallLcdLink(g_LcdLinks.pfnEditorTopmost);
        }
    }
    s_nHaltPending = eHaltTaken;
    return PC_READ_HALTED;
}

namespace {

bool ReadHaltAgain(int nPending)
{
    COzDriver& ice = TargetIce();
    if (nPending != eHaltToRead) {
        if (!ice.API_OZ4710_SetHWBreak(TargetDevice()))
            return false;
        ice.SetRunState(ICE_RUN_HALTED);
    }
    return AwaitHalt(false) == PC_READ_HALTED;
}

}  // namespace

bool HaltImagesReady()
{
    const int nPending = s_nHaltPending;
    if (nPending == eHaltTaken)
        return true;
    if (ReadHaltAgain(nPending))
        return true;
    // What is refused for a target that still runs on says why.
    if (s_nHaltPending == eHaltRunsOn)
        HostPrintf("%s\n", TargetText("ChipDead").c_str());
    return false;
}

void ForgetHalt() { s_nHaltPending = eHaltUnknown; }

void GiveUpOnHalt() { s_nHaltPending = eHaltRunsOn; }

int BoardReadSFR()
{
    TargetLock lock(TargetMutex());
    if (!s_bSfrStale)
        return 0;
    DriverState& s = _gDrvState;
    RegisterRecord& rec = s.RegRecord;
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    // Read into copies: a refused read leaves the images as they were.
    BYTE abSfr[SFR_IMAGE_SIZE];
    BYTE abIram[IRAM_IMAGE_SIZE];
    if (!ice.API_OZ4710_ReadAllSFR(hDev, abSfr) || !ice.ReadHaltIram(hDev, abIram))
        return SFR_READ_FAILED;
    // The monitor pushed the halt's PC below SP + 3: the internal RAM read and the status block vouch
    // for each other. Without that place to look, the board's verdict on the read decides.
    const CBoardStatus st = ice.HaltStatus();
    const BYTE bySp3 = st.SpPlus3();
    const WORD wPC = ice.ReceivedStatus().PC();
    const bool bVouched = bySp3 >= 2
        ? abIram[bySp3 - 2] == static_cast<BYTE>(wPC) && abIram[bySp3 - 1] == static_cast<BYTE>(wPC >> 8)
        : LastReadAccepted();
    if (!bVouched)
        return SFR_READ_FAILED;
    std::memcpy(s.SfrImage, abSfr, sizeof abSfr);
    std::memcpy(s.IramImage, abIram, sizeof abIram);
    std::memcpy(s_abBoardBanks, abIram, sizeof s_abBoardBanks);
    rec.SfrF9 = s_byHaltStatus;

    // The monitor's own use of these bytes is undone with the values the status block kept.
    s.SfrImage[SfrIndex(0xD0)] = rec.PSW = st.PSW();
    s.SfrImage[SfrIndex(0xE0)] = rec.ACC = st.ACC();
    rec.DPL0 = st.DptrByte(0, 0);
    rec.DPH0 = st.DptrByte(0, 1);
    rec.DPL1 = st.DptrByte(1, 0);
    rec.DPH1 = st.DptrByte(1, 1);
    s.SfrImage[SfrIndex(0x82)] = st.DptrByte(st.ActiveDptr(), 0);
    s.SfrImage[SfrIndex(0x83)] = st.DptrByte(st.ActiveDptr(), 1);
    s.SfrImage[SfrIndex(0xF8)] = rec.SfrF8 = st.SfrF8();
    s.SfrImage[SfrIndex(0x81)] = rec.SP = st.SP();
    s.IramImage[0x00] = st.Iram00();
    s.IramImage[0x01] = st.Iram01();
    st.CopyIram10(s.IramImage + 0x10);
    s_bSfrStale = 0;
    return 1;
}

namespace {

// The break return takes the whole context, with no way to leave a register as the board holds it:
// every field goes back as the halt's status block (or the IDE's edit since) has it, unlike the register
// banks, of which only what changed goes back.
BreakReturnContext ResumeContext()
{
    const DriverState& s = _gDrvState;
    const CBoardStatus st = TargetIce().HaltStatus();
    BreakReturnContext ctx{};
    ctx.abDptr0[0] = st.DptrByte(0, 0);
    ctx.abDptr0[1] = st.DptrByte(0, 1);
    ctx.abDptr1[0] = st.DptrByte(1, 0);
    ctx.abDptr1[1] = st.DptrByte(1, 1);
    ctx.byIram11 = s.IramImage[0x11];
    ctx.byIram12 = s.IramImage[0x12];
    ctx.bySpPlus1 = static_cast<BYTE>((st.IsRunning() ? s.RegRecord.SP : st.SP()) + 1);
    ctx.bySfrF8 = s.RegRecord.SfrF8;
    ctx.byIram00 = s.IramImage[0x00];
    ctx.byIram01 = s.IramImage[0x01];
    ctx.byPSW = s.RegRecord.PSW;
    ctx.byACC = s.RegRecord.ACC;
    return ctx;
}

}  // namespace

BOOL BreakReturn()
{
    TargetLock lock(TargetMutex());
    return TargetIce().SendBreakReturn(TargetDevice(), static_cast<WORD>(_gDrvState.RegRecord.dwPC & 0xFFFF),
                                       ResumeContext());
}

// The register banks go back to the board before every step and run: of 0x02-0x0F and 0x12-0x1F (the
// context carries 0x00, 0x01, 0x11 and 0x12) the bytes the board does not hold as the image has them,
// which the IDE changed since the halt (or a monitor uses while the target is halted). IRAM 0x10 is the
// monitor's while the target is halted, and it puts back the target's byte, kept in the status block,
// when the target resumes; only an edit of the byte since the halt goes to the board, with the first
// write, so that it is not lost.
int WriteRegisterBanks(const char* pszFirstFailed, const char* pszSecondFailed)
{
    const char* pszFailed = nullptr;
    {
        TargetLock lock(TargetMutex());
        COzDriver& ice = TargetIce();
        BYTE abHalt[STATUS_IRAM10_BYTES] = {};
        ice.HaltStatus().CopyIram10(abHalt);
        BYTE* iram = _gDrvState.IramImage;
        const bool bIram10Edited = iram[0x10] != abHalt[0];
        const int nFailed = ice.WriteRegisterBanks(TargetDevice(), iram, s_abBoardBanks, bIram10Edited);
        if (nFailed != 0) {
            pszFailed = nFailed == 1 ? pszFirstFailed : pszSecondFailed;
        } else {
            std::memcpy(s_abBoardBanks + 0x02, iram + 0x02, 0x0F - 0x02 + 1);
            std::memcpy(s_abBoardBanks + 0x12, iram + 0x12, 0x1F - 0x12 + 1);
        }
    }
    // The box waits for the user without the target lock, so a stop request is not held up by it.
    if (!pszFailed)
        return 1;
    DebugPrintf("%s", pszFailed);
    FailWith(pszFailed);
    return 0;
}

bool WriteLowIramThrough(BYTE byFirst, BYTE byEnd)
{
    if (byFirst >= byEnd || byEnd > sizeof s_abBoardBanks)
        return byFirst == byEnd;
    TargetLock lock(TargetMutex());
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    const BYTE* iram = _gDrvState.IramImage;
    const WORD wLen = static_cast<WORD>(byEnd - byFirst);
    BYTE abBack[sizeof s_abBoardBanks];
    if (!ice.API_ICE_WriteIRAM(hDev, iram + byFirst, byFirst, wLen) ||
        !ice.API_ICE_ReadIRAM(hDev, abBack + byFirst, byFirst, wLen) ||
        std::memcmp(abBack + byFirst, iram + byFirst, wLen) != 0)
        return false;
    std::memcpy(s_abBoardBanks + byFirst, abBack + byFirst, wLen);
    return true;
}

StatusSnapshot LastStatusRead()
{
    TargetLock lock(TargetMutex());
    StatusSnapshot snapshot;
    std::memcpy(snapshot.data(), pIceReadBuf, snapshot.size());
    return snapshot;
}

namespace {

// Whether the instruction at wPC, run with the registers of the status block, can leave the PC where it
// was and the status block as it was: a jump or branch that aims at itself. A call or return moves SP,
// which the block holds; any other instruction moves the PC on. An instruction whose bytes are not known
// (or the break opcode, which the board runs in place of another) may.
bool MayStayInPlace(WORD wPC, const BYTE* pStatus)
{
    auto code = [wPC](int n, BYTE& by) { return KnownCodeByte(static_cast<WORD>(wPC + n), by); };
    // A relative branch of nLength bytes whose offset is its last byte.
    auto aimsAtItself = [&](int nLength) {
        BYTE byRel = 0;
        return !code(nLength - 1, byRel) || static_cast<BYTE>(byRel + nLength) == 0;
    };
    BYTE byOp = 0;
    if (!code(0, byOp))
        return true;
    switch (byOp) {
    case 0x02: {  // LJMP
        BYTE byHigh = 0, byLow = 0;
        return !code(1, byHigh) || !code(2, byLow) || (byHigh << 8 | byLow) == wPC;
    }
    case 0x40:  // JC
    case 0x50:  // JNC
    case 0x60:  // JZ
    case 0x70:  // JNZ
    case 0x80:  // SJMP
        return aimsAtItself(2);
    case 0x10:  // JBC
    case 0x20:  // JB
    case 0x30:  // JNB
    case 0xD5:  // DJNZ direct
        return aimsAtItself(3);
    case 0x73: {  // JMP @A+DPTR
        const CBoardStatus st(const_cast<BYTE*>(pStatus));
        const int nDptr = st.ActiveDptr();
        return static_cast<WORD>(st.ACC() + (st.DptrByte(nDptr, 0) | st.DptrByte(nDptr, 1) << 8)) == wPC;
    }
    case BREAK_OPCODE: return true;
    default: break;
    }
    if ((byOp & 0x1F) == 0x01) {  // AJMP
        BYTE byLow = 0;
        return !code(1, byLow) || static_cast<WORD>(((wPC + 2) & 0xF800) | (byOp & 0xE0) << 3 | byLow) == wPC;
    }
    if (byOp >= 0xB4 && byOp <= 0xBF)  // CJNE
        return aimsAtItself(3);
    if (byOp >= 0xD8 && byOp <= 0xDF)  // DJNZ Rn
        return aimsAtItself(2);
    return false;
}

// The halt the board reports now is the marked one: block and control status. The caller holds the lock.
bool IsMarkedHalt(const ResumeMark& mark)
{
    return s_byHaltStatus == mark.byCtrl && std::memcmp(mark.block.data(), pIceReadBuf, mark.block.size()) == 0;
}

}  // namespace

bool ResumeIgnored(const ResumeMark& before)
{
    TargetLock lock(TargetMutex());
    if (!IsMarkedHalt(before))
        return false;
    // The instruction the step ran is the one at the PC of the halt (a break opcode's halt taken back to
    // the breakpoint), which the very same block reports again.
    return !MayStayInPlace(TargetIce().HaltStatus().PC(), before.block.data());
}

ResumeMark MarkResume()
{
    TargetLock lock(TargetMutex());
    ResumeMark mark;
    std::memcpy(mark.block.data(), pIceReadBuf, mark.block.size());
    mark.byCtrl = s_byHaltStatus;
    mark.bAtHaltPC = (_gDrvState.RegRecord.dwPC & 0xFFFF) == TargetIce().HaltStatus().PC();
    return mark;
}

bool RunResumeIgnored(const ResumeMark& mark)
{
    TargetLock lock(TargetMutex());
    return mark.bAtHaltPC && IsMarkedHalt(mark);
}

void FailWith(const std::string& box)
{
    // A session that has ended was told so: a flow still winding down on another thread adds nothing.
    if (IsDisconnected() || EndSessionIfBoardLost())
        return;
    TargetBox(box);
}

int AwaitHalt(bool bStopIt)
{
    constexpr int kTries = 5;
    COzDriver& ice = TargetIce();
    bool bStopped = false;
    int nRead = PC_READ_FAILED;
    for (int nTry = 0; nTry < kTries; ++nTry) {
        nRead = BoardPollPC();
        if (nRead == PC_READ_HALTED)
            return bStopped ? PC_READ_RUNNING : PC_READ_HALTED;
        if (nRead == PC_READ_FAILED && ice.BoardLost(TargetDevice()))
            return nRead;
        if (nRead == PC_READ_RUNNING) {
            if (!bStopIt || bStopped)
                return nRead;
            bStopped = true;
            if (!ice.API_OZ4710_SetHWBreak(TargetDevice()))
                return PC_READ_FAILED;
            ice.SetRunState(ICE_RUN_HALTED);
            continue;
        }
        platform::Sleep(1);
    }
    return nRead == PC_READ_BUSY ? PC_READ_FAILED : nRead;
}

bool ResetCmd()
{
    COzDriver& ice = TargetIce();
    ice.SetLinkMode(eWtriterMode);
    const bool bReset = ice.API_OZ4710_ResetTarget() == 0;
    ice.SetRunState(ICE_RUN_HALTED);
    ice.SetLastBreakOp(1);
    platform::Sleep(1);
    if (!bReset) {
        // The reset's own boxes said which step failed.
        EndSessionIfBoardLost();
        return false;
    }
    const int nRead = AwaitHalt(true);
    // The reset's halt is a halt like any other: the register record and the caches are of the target
    // before it.
    AfterHalt();
    if (nRead == PC_READ_FAILED) {
        FailWith("Reset : read PC failed!");
        return false;
    }
    TargetLock lock(TargetMutex());
    const WORD wPC = TargetIce().HaltStatus().PC();
    if (nRead != PC_READ_HALTED || wPC != 0) {
        FailWith(platform::Format("Reset : the target did not stop at its reset; it is halted at %04X.", wPC));
        return false;
    }
    return true;
}

void ResetHaltState()
{
    std::memset(s_abBoardBanks, 0, sizeof s_abBoardBanks);
    s_bSfrStale = 0;
    s_byHaltStatus = 0;
    s_nHaltPending = eHaltTaken;
}
