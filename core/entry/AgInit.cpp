// AG_Init: the IDE hands over its handles, connects, asks for features, disconnects and resets.
#include <cinttypes>
#include <cstring>

#include "core/entry/EntryGuard.h"
#include "core/entry/EntryTrace.h"
#include "core/entry/ExtMenu.h"
#include "core/entry/OptionString.h"
#include "core/session/COzmiInfo.h"
#include "core/session/HostOutput.h"
#include "core/target/Registers.h"
#include "core/target/RunControl.h"
#include "core/target/TargetContext.h"

namespace {

constexpr DWORD kFeatureBits = 0x7F;
constexpr DWORD kResetScopeAddress = 0x01000B1C;

// The argument as the trace shows it: its value, never what it points to (for most items it is a
// handle or a number, not a pointer).
std::uintptr_t TraceValue(const void* vp) { return reinterpret_cast<std::uintptr_t>(vp); }

DWORD Connect()
{
    BeginSession();
    _gDrvState.dwFeatures &= ~kFeatureBits;
    HostCallback(HOST_CB_MEMSLOTS, _gDrvState.MemSlots);
    DWORD nE = static_cast<DWORD>(InitTarget());
    if (nE == 0) {
        InitRegView();
        char szCommand[] = "U $\n";
        HostCallback(HOST_CB_COMMAND, szCommand);
    } else if (!EndSessionIfBoardLost()) {
        // Nothing may run against a board that was not connected: the IDE is told the driver is
        // disconnected, and what it asks meanwhile is refused with the reason.
        EndSession(eSessionConnectFailed);
    }
    return nE;
}

// A download runs on the board the connect claimed: after a connect that failed, or once the board
// stopped answering, it is refused with the reason; so it is once the connection ended (the IDE's
// disconnect, a download-only download, a failed one). A step that fails because the board stopped
// answering ends the session.
bool DownloadRefused()
{
    const BYTE why = _gDrvState.nSessionEnd;
    if (why == eSessionConnectFailed || why == eSessionBoardLost) {
        TellRefused();
        return true;
    }
    if (!g_OzmiInfo.IsTargetConnected()) {
        HostPrintf("%s\n",
                   g_OzmiInfo
                       .FormatText("DownloadNotConnected",
                                   "The target is not connected, so nothing was downloaded. Connect again.")
                       .c_str());
        return true;
    }
    // The download writes the image the connect made; the IDE's build since would be taken for written.
    if (g_OzmiInfo.HexChangedSincePrepared()) {
        const std::string text = g_OzmiInfo.FormatText("DownloadHexChanged",
                                                       "The program's HEX file changed since the connect, so "
                                                       "nothing was downloaded. Connect again to download the new "
                                                       "program.");
        if (g_OzmiInfo.m_bDownloadOnly)
            HostPrintf("%s\n", text.c_str());
        else
            TargetBox(text);
        return true;
    }
    return !TakeTargetForDownload();
}

// A download while debugging goes on in the same connection: the target is ready again, or the IDE is
// told it is gone.
int FlashLoadItem()
{
    const bool bDebugging = g_OzmiInfo.IsSetUp() && !g_OzmiInfo.m_bDownloadOnly;
    const int r = g_OzmiInfo.FlashLoad();
    if (!bDebugging || (r == 0 && ResumeDebugAfterDownload()))
        return r;
    g_OzmiInfo.StopTarget();
    _gDrvState.bDisconnected = 1;
    return r != 0 ? r : 1;
}

DWORD DownloadStep(int nResult)
{
    if (nResult != 0)
        EndSessionIfBoardLost();
    return static_cast<DWORD>(nResult);
}

DWORD GetFeature(UINT nItem)
{
    if (nItem < 1 || nItem > 7)
        return 0;
    return (_gDrvState.dwFeatures >> (nItem - 1)) & 1;
}

DWORD HandOver(UINT nItem, void* vp)
{
    switch (nItem) {
    case AG_ITEM_EXTMENU:
        if (vp)
            *static_cast<void**>(vp) = ExtMenu;
        g_OzmiInfo.m_bDownloadOnly = 0;
        break;
    case AG_ITEM_UPDATEALL:
        if (vp)
            *static_cast<HostUpdateAllFn*>(vp) = &ExtMenuUpdateAll;
        g_OzmiInfo.m_bDownloadOnly = 0;
        break;
    case AG_ITEM_HOSTDLGWND:
        _gDrvState.phHostDlgWnd = static_cast<HWND*>(vp);
        g_OzmiInfo.m_bDownloadOnly = 0;
        break;
    case AG_ITEM_PARENTWND: _gDrvState.hParentWnd = static_cast<HWND>(vp); break;
    case AG_ITEM_INSTANCE:
        _gDrvState.hDrvInstance = static_cast<HINSTANCE>(vp);
        _gDrvState.hResInstance = _gDrvState.hDrvInstance;
        break;
    case AG_ITEM_BPLIST:
        _gDrvState.ppHostBpList = static_cast<HostBreakpoint**>(vp);
        g_OzmiInfo.m_bDownloadOnly = 0;
        break;
    case AG_ITEM_PCVAR: _gDrvState.pHostPC = static_cast<DWORD*>(vp); break;
    case AG_ITEM_MESSAGE: _gDrvState.nHostMsg = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(vp)); break;
    case AG_ITEM_CALLBACK: _gDrvState.pfnHostCallback = reinterpret_cast<HostCallbackFn>(vp); break;
    case AG_ITEM_FLASHERASE: return DownloadRefused() ? 1 : DownloadStep(g_OzmiInfo.InitDevFlash());
    case AG_ITEM_FLASHLOAD: return DownloadRefused() ? 1 : DownloadStep(FlashLoadItem());
    default: break;
    }
    return 0;
}

void Uninit()
{
    if (!g_OzmiInfo.IsTargetConnected())
        return;
    EndSession(eSessionClosed);
    ExtMenuCloseAll();
    g_OzmiInfo.StopTarget();
    if (HostProjectRecord* pProject = _gDrvState.pHostProject)
        WriteOptionString(pProject->szOptions, sizeof(pProject->szOptions), _gDrvState.OptValues);
    g_OzmiInfo.SaveProjectOptionsIfReady();
}

// 0 when the target was reset and halted at its start; 1 when it could not be.
DWORD Reset()
{
    g_OzmiInfo.m_bDownloadOnly = 0;
    if (IsDisconnected()) {
        TellRefused();
        return _gDrvState.nSessionEnd == eSessionClosed ? 0 : 1;
    }
    if (!_gDrvState.hParentWnd)
        return 0;
    const bool bReset = ResetCmd();
    if (!IsDisconnected()) {
        // The IDE shows the reset's halt as it shows the halt of a step or run.
        TargetLock lock(TargetMutex());
        ReadRegs();
        if (_gDrvState.pHostPC)
            *_gDrvState.pHostPC = _gDrvState.RegRecord.dwPC;
    }
    if (!bReset)
        return 1;
    HostPrintf("dasm....OK.\n");
    HostScopeAndFunctions(kResetScopeAddress);
    return 0;
}

}  // namespace

HX_EXPORT DWORD AG_Init(WORD nCode, void* vp)
{
    const UINT nItem = nCode & 0xFF;
    const std::uintptr_t v = TraceValue(vp);
    DWORD nE = 0;

    g_OzmiInfo.m_MainLog.LogPrintf("nCode = %X\n", nCode);
    TraceOpenIfDue();
    if (TraceIsOpen()) {
        ++_gDrvState.nTraceCalls;
        TracePrintf("AG_Init : nCode = %08X ;; *vp = %" PRIXPTR " \n", nCode, v);
    }

    switch (nCode & 0xFF00) {
    case AG_INITFEATURES:
        TracePrintf("AG_Init : start AG_INITFEATURES (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        nE = Connect();
        TracePrintf("AG_Init : end AG_INITFEATURES (nCode = %08X ;; *vp = %" PRIXPTR ") \n", nCode, v);
        break;
    case AG_GETFEATURE:
        TracePrintf("AG_Init : start AG_GETFEATURE (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        nE = GetFeature(nItem);
        TracePrintf("AG_Init : end AG_GETFEATURE (nCode = %08X ;; *vp = %" PRIXPTR ") \n", nCode, v);
        break;
    case AG_INITITEM:
        TracePrintf("AG_Init : start AG_INITITEM (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        nE = HandOver(nItem, vp);
        TracePrintf("AG_Init : end AG_INITITEM (nCode = %08X ;; *vp = %" PRIXPTR ") \n", nCode, v);
        break;
    case AG_EXECITEM:
        TracePrintf("AG_Init : start AG_EXECITEM (nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
        if (nItem == AG_UNINIT) {
            TracePrintf("AG_Init : start AG_EXECITEM AG_UNINIT(nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
            Uninit();
        } else if (nItem == AG_RESET) {
            TracePrintf("AG_Init : start AG_EXECITEM AG_RESET(nCode = %08X ;; *vp = %" PRIXPTR " )\n", nCode, v);
            nE = Reset();
        }
        TracePrintf("AG_Init : end AG_EXECITEM (nCode = %08X ;; *vp = %" PRIXPTR ") \n", nCode, v);
        break;
    default: break;
    }

    if (IsDisconnected())
        LeaveDisconnected(
            TraceAtExit::LineAndClose,
            platform::Format("AG_Init :driver is disconnected nCode = %08X ;; *vp = %" PRIXPTR " \n", nCode, v));
    if (nE != 0)
        HostPrintf("FAIL : nE != 0\n");
    return nE;
}
