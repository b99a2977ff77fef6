// DriverState (_gDrvState): the driver core's global record. It holds what the IDE handed over, the
// connected / running / stop flags, the memory slots the IDE reads directly, the register record and
// the images of the target's memories.
//
// Everything is zero when the library loads, except bKeepRunning and nBurnMakeStatus (1). The flags a
// stop request on a second IDE thread reads or writes while a run polls are atomic; the rest belongs
// to whichever entry runs (the connected-state guard keeps memory and register access out of a run).
#pragma once
#include <atomic>
#include <memory>

#include "common/HostLink.h"
#include "common/HostRecords.h"
#include "common/SafeVector.h"
#include "platform/TextFile.h"
#include "platform/WinTypes.h"

// The registers as the IDE sees them: R0-R7 of the current bank, the PC and SFR copies.
struct RegisterRecord {
    BYTE R[8];
    DWORD dwPC;  // 0xFF000000 | PC: a code-space address
    BYTE SP;
    BYTE PSW;
    BYTE B;
    BYTE ACC;
    BYTE DPL0;
    BYTE DPH0;
    BYTE DPL1;
    BYTE DPH1;
    BYTE P0;
    BYTE P1;
    BYTE P2;
    BYTE P3;
    BYTE SfrF9;     // after a board SFR read: the ICE control status
    BYTE SfrF8;     // bit 0 selects the active data pointer
    BYTE Sfr91[6];  // SFR 0x91-0x96
    BYTE Sfr9A[3];  // SFR 0x9A-0x9C
};

inline constexpr std::size_t IRAM_IMAGE_SIZE = 256;
inline constexpr std::size_t SFR_IMAGE_SIZE = 128;
inline constexpr std::size_t XRAM_IMAGE_SIZE = 2048;
inline constexpr std::size_t LCD_RAM_SIZE = 256;

struct DriverState {
    HINSTANCE hResInstance = nullptr;
    HINSTANCE hSavedResInstance = nullptr;
    HINSTANCE hDrvInstance = nullptr;
    HWND hParentWnd = nullptr;
    HWND* phHostDlgWnd = nullptr;
    HostCallbackFn pfnHostCallback = nullptr;
    UINT nHostMsg = 0;

    UINT nBpSetNesting = 0;
    UINT nExecBreaks = 0;
    UINT nKind1Breaks = 0;
    UINT nKind2Breaks = 0;
    HostBreakpoint* pTempBreak = nullptr;
    std::atomic<DWORD> dwRunPC{0};
    DWORD* pHostPC = nullptr;
    HostBreakpoint** ppHostBpList = nullptr;

    std::atomic<BYTE> bTempBreakActive{0};
    std::atomic<BYTE> bStopRequest{0};
    std::atomic<BYTE> bRunning{0};
    DWORD dwFeatures = 0;
    BYTE bFlashOutput = 0;
    BYTE bRegsValid = 0;
    std::atomic<BYTE> bDisconnected{0};
    std::atomic<BYTE> nSessionEnd{0};  // SessionEnd (target/SessionState.h): why the driver is disconnected
    // The IDE was told that the driver is disconnected since the last connection attempt began.
    std::atomic<BYTE> bDisconnectTold{0};

    RegisterRecord RegRecord{};
    HostMemSlot MemSlots[HOST_MEM_SLOT_COUNT]{};
    BYTE IramImage[IRAM_IMAGE_SIZE]{};
    BYTE SfrImage[SFR_IMAGE_SIZE]{};   // SFR 0x80-0xFF
    BYTE XramWin0[XRAM_IMAGE_SIZE]{};  // ROM type 0: window at 0xFE00, then XramWin1 at 0xFF00
    BYTE LcdRam[LCD_RAM_SIZE]{};
    BYTE LcdRamPrev[LCD_RAM_SIZE]{};
    DWORD bXramStale = 0;
    DWORD dwXdataStale = 0;             // the XDATA images a halt made stale and no read has needed since (DataMemory)
    std::unique_ptr<BYTE[]> _pPageBuf;  // page-RAM code image with its valid marks (ROM type 1)
    CSafeVector<BYTE> DirtyPages;

    platform::TextFile TraceLog;  // the entry-point trace
    UINT nTraceCalls = 0;

    HostOptionValues OptValues{};  // the driver option string
    HostProjectRecord* pHostProject = nullptr;
    std::atomic<DWORD> bKeepRunning{1};
    BYTE nBurnMakeStatus = 1;

    BYTE* XramWin1() { return XramWin0 + 256; }
};

extern DriverState _gDrvState;

// The addresses of what the IDE handed over in _gDrvState, as the central object keeps them.
inline HostLinkRecord DriverStateLink()
{
    HostLinkRecord link;
    link.ppfnCallback = &_gDrvState.pfnHostCallback;
    link.phParentWnd = &_gDrvState.hParentWnd;
    link.pnHostMsg = &_gDrvState.nHostMsg;
    link.pbFlashOutput = &_gDrvState.bFlashOutput;
    link.pOptions = &_gDrvState.OptValues;
    return link;
}
