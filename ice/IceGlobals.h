// Globals of the ICE command layer that run control, the flash flows and the dialogs read and write.
//
// _gEVMode        link mode: eIceMode (1), eWtriterMode (2), 0 after a device choice without a device
// nIceState       target run state: 0 idle, 3 running, 4 halted (run control writes it)
// nLastBreakOp    1 after set hardware break, 2 after clear, 0 after the device start
// nLastWriterEntryCode  board error code read after the last writer entry through a handle
// bInBoardReadPC  busy flag of run control's PC read (cleared by the command layer at start and stop)
// g_hDev          handle of the chosen board; 0 when none
// pIceStatus      64-byte status block of the last halt (run control keeps it)
// pIceReadBuf     128-byte receiving buffer of the read-PC command
// pBreakReturnCtx 64-byte context block sent with break return
//
// The flags are atomic: a stop request arrives on a second IDE thread while a run polls the board.
// Every ICE operation holds the operation lock (CIceOpLock) for its whole length, so the stop's
// commands never interleave with the poll's on the shared command blocks.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "ice/IceProtocol.h"
#include "ice/transport/IceLib.h"
#include "platform/WinTypes.h"

enum : int { eIceMode = 1, eWtriterMode = 2 };

extern std::atomic<int> _gEVMode;
extern std::atomic<int> nIceState;
extern std::atomic<int> nLastBreakOp;
extern std::atomic<BYTE> nLastWriterEntryCode;
extern std::atomic<int> bInBoardReadPC;
extern std::atomic<HANDLE> g_hDev;
extern std::atomic<BYTE> g_byDevKey;

inline constexpr int ICE_DEVICE_LIST_SIZE = 12;
extern HANDLE g_hDevList[ICE_DEVICE_LIST_SIZE];

extern BYTE* const pIceStatus;
extern BYTE* const pIceReadBuf;
extern BYTE* const pBreakReturnCtx;

// The command layer's two blocks; their parameter bytes carry over from command to command.
extern ICECommandBlock g_IceWriteBlock;
extern ICECommandBlock g_IceReadBlock;

// Firmware version text of the last version query: "V%x.%x\n", or "F/W Version:\n" when the board did
// not echo. Read and written under the operation lock.
extern std::string g_strFWVersion;

std::recursive_mutex& IceOperationMutex();

// Every variable above back to its value at load, under the operation lock, and the link's other
// process-wide state with them: the transport (taken from the environment again when next needed), its
// time-out, the shared device table (detached), the HID device (closed) with its trace hook, and the
// writer-mode link's NVR flag.
void ResetIceGlobals();

class CIceOpLock {
public:
    CIceOpLock() : m_lock(IceOperationMutex()) { }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
