// Connecting and stopping the target: the central object's own connect (images and the board) and
// stop, and the connect of AG_INITFEATURES around it (debug-vector image, program image, LCD editor).
#include <cstdio>
#include <cstring>

#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/Globals.h"
#include "core/session/HostOutput.h"
#include "core/session/LcdLinks.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "core/target/Breakpoints.h"
#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/SessionState.h"
#include "core/target/TargetContext.h"
#include "core/target/TargetMemory.h"
#include "flash/DownloadJournal.h"
#include "ice/BoardStatus.h"
#include "platform/ModulePath.h"
#include "platform/Path.h"
#include "platform/runtime/DebugOutput.h"

namespace {

std::unique_ptr<BYTE[]> NewImage()
{
    auto image = std::make_unique<BYTE[]>(TARGET_IMAGE_SIZE);
    std::memset(image.get(), 0, TARGET_IMAGE_SIZE);
    return image;
}

// The value of an LCD key of the project option file; an empty one takes the default, which is written
// back.
std::string LcdPath(const char* pszKey, const std::string& strDefault)
{
    const std::string file = ProjectOptionFilePath();
    std::string value;
    if (!file.empty())
        GetIniValue(file.c_str(), kSectionLcdState, pszKey, value);
    if (value.empty()) {
        value = strDefault;
        WriteProjectOption(kSectionLcdState, pszKey, value.c_str());
    }
    return value;
}

// The LCD editor follows the connect while the IDE debugs a chip with LCD RAM; false when it should be
// linked and did not answer.
bool LinkLcdEditor()
{
    const std::string pattern = LcdPath(kKeyLcdPatPath, platform::JoinPath(gstrDriverFolder, "lib\\Pat\\ICEBM.PAT"));
    const std::string lcd = LcdPath(kKeyLcdLcdPath, gstrProjectBase + ".LCD");
    if (!LcdViewOn()) {
        CallLcdLink(g_LcdLinks.pfnHideEditor);
        return true;
    }
    if (LcdEditorWindowExists())
        CallLcdLink(g_LcdLinks.pfnShowEditor);
    else if (!g_LcdLinks.pfnStartLcdEditor || !g_LcdLinks.pfnStartLcdEditor(pattern.c_str(), lcd.c_str()))
        return false;
    CallLcdLink(g_LcdLinks.pfnNotifyStart);
    CallLcdLink(g_LcdLinks.pfnUpdateRamNotice);
    CallLcdLink(g_LcdLinks.pfnEditorTopmost);
    CallLcdLink(g_LcdLinks.pfnEditorToForeground);
    return true;
}

}  // namespace

bool COzmiInfo::InitTarget()
{
    // The end of this attempt, if it fails or its session ends, is news to the IDE.
    _gDrvState.bDisconnectTold = 0;
    // Before a set-up, or after a failed one, the flash and chip objects are not bound to anything.
    if (!IsSetUp()) {
        const std::string text = m_bSetupFailed
            ? FormatText("SetupFailedNoConnect",
                         "The driver could not be set up for the project, so nothing was connected: the message "
                         "shown when the project was opened says why.")
            : FormatText("NotSetUpNoConnect",
                         "The driver has not been set up for a project, so nothing was connected: the project must "
                         "be opened first.");
        HostPrintf("%s\n", text.c_str());
        return true;
    }
    if (m_bUseSecondChip && !m_FlashCtrl.RestoreProjectChip())
        return true;
    const CIcInfo& chip = m_pChipInfo ? *m_pChipInfo : TargetChip();
    if (!m_bDownloadOnly && m_bCrc16Allowed && m_bCrc16Option && chip.OnChipCRC16.EnableDebug != 1) {
        std::string text;
        GetText("OnChipCRC16_NoDebug", text);
        ShowChipMessage(text);
        return true;
    }
    m_SharedState.SetHostState(m_bDownloadOnly ? HOST_STATE_DOWNLOAD_ONLY : HOST_STATE_DEBUGGING);
    // A new connection starts with no break opcode of an old one in code.
    RemoveAllBreaks();
    _gDrvState.nBpSetNesting = 0;
    _pROMBuf = NewImage();
    platform::win::OutputDebugString("ADGI===InitTarget new _pROMBuf[]\n");
    _gDrvState._pPageBuf = NewImage();
    platform::win::OutputDebugString("ADGI===InitTarget new _pROMBuf[]\n");
    COzDriver& ice = m_pOzDriver ? *m_pOzDriver : TargetIce();
    if (ice.API_OZ4710_Init(1) == 1) {
        m_Progress.Printf("Initial target failed ! Please recheck target board. \n");
        ice.SetLinkMode(0);
        // Nothing was connected: the companions must not see a target.
        m_SharedState.SetHostState(HOST_STATE_NONE);
        return true;
    }
    _pNMIBuf = NewImage();
    return false;
}

void COzmiInfo::StopTarget()
{
    if (m_MainLog.IsEnabled()) {
        m_MainLog.LogPrintf("void COzmiInfo::StopTarget()\n");
        m_MainLog.LogPrintf("before API_OZ4710_StopTarget()\n");
    }
    // A run on another IDE thread may still be using the images and the placed break opcodes.
    std::unique_lock<std::recursive_mutex> imagesLock(TargetMutex());
    if (_pROMBuf) {
        // No break opcode outlives the connection; one the board would not give back is the next
        // connect's to put back.
        if (!RemoveAllBreaks())
            LeaveBreaksToJournal();
        _gDrvState.nBpSetNesting = 0;
        (m_pOzDriver ? *m_pOzDriver : TargetIce()).API_OZ4710_StopTarget();
        _pROMBuf.reset();
    }
    _pNMIBuf.reset();
    _gDrvState._pPageBuf.reset();
    imagesLock.unlock();
    if (m_pChipInfo)
        m_pChipInfo->FreeCantEditSfr();
    const int nProgress = m_Progress.GetState();
    if (nProgress == CProgressReporter::eStateText || nProgress == CProgressReporter::eStatePercent)
        m_Progress.Done();
    if (LcdEditorWindowExists())
        CallLcdLink(g_LcdLinks.pfnStopLink);
    m_SharedState.SetHostState(HOST_STATE_NONE);
}

namespace {

// The connect once the board answered: the debug-vector and program images with the target's
// initialisation (which writes the debug vector and the ICE section), the chip notes' warning and the
// LCD editor.
int PrepareTarget()
{
    if (BYTE* nmi = VectorImage()) {
        DebugPrintf("ADGI===InitTarget new _pNMIBuf\n");
        std::memset(nmi, 0, TARGET_IMAGE_SIZE);
        TargetIce().ClearWriterEntryCode();
        if (!g_OzmiInfo.PrepareDownloadImage())
            return 1;
        TargetIce().ClearWriterEntryCode();
    }
    TargetIce().SetLinkMode(eIceMode);
    if (!g_OzmiInfo.m_ChipNotes.m_strWarning.empty())
        HostPrintf("%s", g_OzmiInfo.m_ChipNotes.m_strWarning.c_str());
    if (TargetChip().LCD_SIZE > 0 && !g_OzmiInfo.m_bDownloadOnly && !LinkLcdEditor())
        return 1;
    return 0;
}

// A download cut short left the board's journal: each connect names it (in a box while debugging, in
// the output window while the IDE only downloads) until a download completes.
void TellUnfinishedDownload()
{
    const std::string board = TargetIce().GetCurrentBoardId();
    std::string why;
    const DownloadJournalState state = ReadDownloadJournal(board, why);
    if (state == eDownloadJournalNone)
        return;
    if (state == eDownloadJournalMalformed)
        g_OzmiInfo.m_MainLog.LogString(("Download journal of board " + board + " taken as one: " + why + "\n").c_str());
    const std::string text =
        g_OzmiInfo.FormatText("DownloadNotFinished", "The last download did not finish. Download the program again.");
    if (g_OzmiInfo.m_bDownloadOnly)
        HostPrintf("%s\n", text.c_str());
    else
        TargetBox(text);
}

}  // namespace

int InitTarget()
{
    const std::string module = platform::GetModulePath(reinterpret_cast<const void*>(&InitTarget));
    std::snprintf(gszDriverFolder, sizeof(gszDriverFolder), "%s", platform::FolderOf(module, false).c_str());
    if (g_OzmiInfo.InitTarget())
        return 1;
    TellUnfinishedDownload();
    const int r = PrepareTarget();
    if (r == 0) {
        RestoreJournaledBreaks();
        // Nothing of the target is read at the connect: what the IDE is shown first is its halt. The
        // chip may have been given another program since the cache was filled.
        ForgetHalt();
        InvalidateAll();
        // A code read before the first halt reads the chip in writer mode once a connect, not once a
        // load of the driver: the second session's would fail without asking the board.
        ResetCodeMemory();
    }
    return r;
}

// A halt of the debugging session holds the target for run control, and the ICE layer writes no flash
// under it: a download after a reset or a halt would fail at its first block. The halt's images are
// of the old program, so the next run or step reads the halt again.
bool TakeTargetForDownload()
{
    COzDriver& ice = TargetIce();
    if (_gDrvState.bRunning) {
        TargetBox(
            g_OzmiInfo.FormatText("DownloadWhileRunning", "The target is running. Please stop it before a download."));
        return false;
    }
    // A break opcode left under the download would put its old byte over the new program when removed.
    if (!RemoveAllBreaks()) {
        FailWith(g_OzmiInfo.FormatText("DownloadBreaksNotRemoved",
                                       "A breakpoint could not be taken out of the code, so the download did "
                                       "not start."));
        return false;
    }
    ice.SetRunState(ICE_RUN_IDLE);
    ForgetHalt();
    // The cache holds the old program.
    InvalidateAll();
    return true;
}

// The download's erase took the debug vector and the ICE section, and its blocks wrote the reserved
// bytes: on the board still held they are written again as at a connect, from a program image as fresh
// as a connect's, and the reset leaves the target halted at 0.
bool ResumeDebugAfterDownload()
{
    BYTE* rom = ProgramImage();
    if (!rom || !VectorImage())
        return false;
    std::memset(rom, 0, TARGET_IMAGE_SIZE);
    if (PrepareTarget() != 0)
        return false;
    // The reset reads the halt and wants it at 0.
    if (ResetCmd())
        return true;
    if (IsDisconnected())
        return false;
    TargetBox(g_OzmiInfo.FormatText("DownloadNotReadyToDebug",
                                    "The program was downloaded, but the target did not stop at its reset, so it "
                                    "cannot be debugged now. Please connect again."));
    return false;
}
