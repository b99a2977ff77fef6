// The target at a halt: the PC read that tells running from halted, the refresh of the images from the
// board's status block, SFRs and internal RAM, and the break-return context the next step or run takes.
#include "core/Breakpoints.h"
#include "core/COzmiInfo.h"
#include "core/Globals.h"
#include "core/HostOutput.h"
#include "core/LcdLinks.h"
#include "core/RunControl.h"
#include "core/RunSteps.h"
#include "core/TargetContext.h"
#include "core/TargetMemory.h"
#include "ice/BoardStatus.h"
#include "platform/Clock.h"

namespace {

constexpr int kMaxPcReads = 10;
constexpr BYTE kStatusSoftBreak = 0x40;
constexpr BYTE kStatusReadFailed = 0xFF;

// Set by every PC read that finds the target halted; BoardReadSFR works only while it is set.
std::atomic<int> s_bSfrStale{0};
// The control status read with the PC of the last halt. Nothing on the board changes it until the next
// resume, so the SFR refresh takes it from here instead of asking again.
std::atomic<BYTE> s_byHaltStatus{0};

void MarkImagesStale()
{
    _gDrvState.bXramStale = g_OzmiInfo.m_bSkipReadXram ? 0 : 1;
    s_bSfrStale = g_OzmiInfo.m_bSkipReadSfr ? 0 : 1;
}

// A break opcode halted the target: the board's PC points past it. The board is handed the byte the
// opcode displaced, to run at the next resume; the PC and the return address the monitor pushed point
// at the breakpoint. Done at every read of such a halt (not only the run's own), so a second reader
// never takes the board's PC for the halt's.
void TakeOverBreakOpcodeHalt(WORD wBoardPC)
{
    DriverState& s = _gDrvState;
    const WORD wBreak = static_cast<WORD>(wBoardPC - 1);
    BYTE byDisplaced = 0;
    const BYTE* rom = ProgramImage();
    if (DisplacedByte(wBreak, byDisplaced))
        TargetIce().API_ICE_SetRetroCode(TargetDevice(), byDisplaced);
    else if (rom)
        TargetIce().API_ICE_SetRetroCode(TargetDevice(), rom[wBreak]);
    s.RegRecord.dwPC = wBreak;
    TargetIce().HaltStatus().SetPC(wBreak);
    const BYTE bySp3 = TargetIce().ReceivedStatus().SpPlus3();
    if (bySp3 >= 2 && bySp3 <= 0xFC) {
        s.IramImage[bySp3 - 2] = static_cast<BYTE>(wBreak);
        s.IramImage[bySp3 - 1] = static_cast<BYTE>(wBreak >> 8);
    }
}

// Clears the busy flag of the PC read however the read ends.
struct PcReadBusy {
    ~PcReadBusy() { TargetIce().EndPcRead(); }
};

// A PC read the board did not answer: its buffer holds nothing of the board's, so it is made to say
// "running" for anyone who looks at it later.
int PcReadFailed()
{
    TargetIce().ReceivedStatus().SetPC(PC_RUNNING);
    return PC_READ_FAILED;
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
        return PC_READ_RUNNING;
    PcReadBusy busy;
    TargetLock lock(TargetMutex());
    MarkImagesStale();
    if (g_OzmiInfo.m_bSkipReadPc) {
        s_byHaltStatus = 0;  // nothing is known of the halt
        return PC_READ_HALTED;
    }

    // A read the board did not answer is not asked again: it may have taken the link's whole time-out.
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    DebugPrintf("readpc4\n");
    const BOOL bRead = ice.ReadStatusBlock(hDev);
    DebugPrintf("readpc4\n");
    if (!bRead)
        return PcReadFailed();
    WORD wPC = ice.ReceivedStatus().PC();
    BYTE byStatus = ice.API_ICE_GetICECtrlStatus(hDev);
    LogBoardError();
    for (int nReads = 1; byStatus == 0 && wPC == PC_RUNNING && nReads < kMaxPcReads; ++nReads) {
        if (!ice.ReadStatusBlock(hDev))
            return PcReadFailed();
        wPC = ice.ReceivedStatus().PC();
        byStatus = ice.API_ICE_GetICECtrlStatus(hDev);
    }
    if (wPC == PC_RUNNING)
        return PC_READ_RUNNING;

    MarkImagesStale();
    s_byHaltStatus = byStatus;
    ice.KeepReceivedStatus();
    _gDrvState.RegRecord.dwPC = wPC;
    BoardReadSFR();
    if (byStatus != kStatusReadFailed && (byStatus & kStatusSoftBreak))
        TakeOverBreakOpcodeHalt(wPC);

    const CIcInfo& chip = TargetChip();
    if (chip.LCD_SIZE != 0 && LcdViewOn()) {
        BoardReadXdata(_gDrvState.LcdRam, chip.LCD_ADDR, LCD_RAM_SIZE);
        if (LcdEditorWindowExists()) {
            CallLcdLink(g_LcdLinks.pfnUpdateRamNotice);
            CallLcdLink(g_LcdLinks.pfnEditorTopmost);
        }
    }
    return PC_READ_HALTED;
}

int BoardReadSFR()
{
    TargetLock lock(TargetMutex());
    if (!s_bSfrStale)
        return 0;
    DriverState& s = _gDrvState;
    RegisterRecord& rec = s.RegRecord;
    COzDriver& ice = TargetIce();
    const HANDLE hDev = TargetDevice();
    ice.API_OZ4710_ReadAllSFR(hDev, s.SfrImage);
    rec.SfrF9 = s_byHaltStatus;
    ice.API_ICE_ReadIRAM(hDev, s.IramImage, 0, IRAM_IMAGE_SIZE);

    // The monitor's own use of these bytes is undone with the values the status block kept.
    const CBoardStatus st = ice.HaltStatus();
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

// The register banks go back to the board before every step and run: 0x02-0x0F and 0x12-0x1F (the
// context carries 0x00, 0x01, 0x11 and 0x12). IRAM 0x10 is the monitor's while the target is halted, and
// it puts back the target's byte, kept in the status block, when the target resumes; only an edit of the
// byte since the halt goes to the board, with the first write, so that it is not lost.
int WriteRegisterBanks(const char* pszFirstFailed, const char* pszSecondFailed, bool bBox)
{
    const char* pszFailed = nullptr;
    {
        TargetLock lock(TargetMutex());
        COzDriver& ice = TargetIce();
        const HANDLE hDev = TargetDevice();
        BYTE abHalt[STATUS_IRAM10_BYTES] = {};
        ice.HaltStatus().CopyIram10(abHalt);
        const WORD nFirst = _gDrvState.IramImage[0x10] != abHalt[0] ? 15 : 14;
        if (!ice.API_ICE_WriteIRAM(hDev, _gDrvState.IramImage + 0x02, 0x02, nFirst))
            pszFailed = pszFirstFailed;
        else if (!ice.API_ICE_WriteIRAM(hDev, _gDrvState.IramImage + 0x12, 0x12, 14))
            pszFailed = pszSecondFailed;
    }
    // The box waits for the user without the target lock, so a stop request is not held up by it.
    if (!pszFailed)
        return 1;
    if (bBox)
        TargetBox(pszFailed);
    else
        DebugPrintf("%s", pszFailed);
    return 0;
}

void ResetCmd()
{
    COzDriver& ice = TargetIce();
    ice.SetLinkMode(eWtriterMode);
    ice.API_OZ4710_ResetTarget();
    ice.SetRunState(ICE_RUN_HALTED);
    ice.SetLastBreakOp(1);
    platform::Sleep(1);
    BoardReadPC();
}

void ResetHaltState()
{
    s_bSfrStale = 0;
    s_byHaltStatus = 0;
}
