/*
 * Holds the storage behind the command layer's globals and resets it. The status, read and context
 * buffers are fixed arrays reached only through constant pointers, so their sizes are set here.
 * ResetIceGlobals puts everything, including the link library's transport state, back as it was at
 * load. IceErrorText gives the log text for a board error code.
 */
#include "ice/IceGlobals.h"
#include "platform/ServiceObject.h"

#include <algorithm>
#include <iterator>

#include "ice/SharedDeviceTable.h"
#include "ice/dormant/HidDevice.h"
#include "ice/dormant/WriterModeLink.h"

namespace {
BYTE s_abIceStatus[64];
BYTE s_abIceReadBuf[128];
BYTE s_abBreakReturnCtx[64];
}  // namespace

std::atomic<int> _gEVMode{eIceMode};
std::atomic<int> nIceState{0};
std::atomic<int> nLastBreakOp{0};
std::atomic<BYTE> nLastWriterEntryCode{0};
std::atomic<int> bInBoardReadPC{0};
std::atomic<HANDLE> g_hDev{nullptr};
std::atomic<BYTE> g_byDevKey{0};
HANDLE g_hDevList[ICE_DEVICE_LIST_SIZE] = {};

// The pointers are constant and aim at the arrays above, so ResetIceGlobals can clear the arrays
// directly and every holder of a pointer sees the cleared bytes.
BYTE* const pIceStatus = s_abIceStatus;
BYTE* const pIceReadBuf = s_abIceReadBuf;
BYTE* const pBreakReturnCtx = s_abBreakReturnCtx;

// constinit builds both blocks at compile time, so they are ready before any dynamic
// initialisation uses them.
constinit ICECommandBlock g_IceWriteBlock = ICECommandBlock::Make(ICE_DIR_WRITE);
constinit ICECommandBlock g_IceReadBlock = ICECommandBlock::Make(ICE_DIR_READ);

std::string g_strFWVersion HX_SERVICE_OBJECT;

namespace {
// The mutex is recursive because ICE operations nest: WriteFWImage holds the lock and then calls
// EnterUpdateMode, which takes it again.
std::recursive_mutex g_IceOperationMutex HX_SERVICE_OBJECT;  // held by the driver object's destructor too
}

std::recursive_mutex& IceOperationMutex() { return g_IceOperationMutex; }

void ResetIceGlobals()
{
    // The reset runs under the lock, so no operation in progress sees half-reset state.
    CIceOpLock lock;
    _gEVMode = eIceMode;
    nIceState = 0;
    nLastBreakOp = 0;
    nLastWriterEntryCode = 0;
    bInBoardReadPC = 0;
    g_hDev = nullptr;
    g_byDevKey = 0;
    std::fill(std::begin(g_hDevList), std::end(g_hDevList), nullptr);
    std::fill(std::begin(s_abIceStatus), std::end(s_abIceStatus), 0);
    std::fill(std::begin(s_abIceReadBuf), std::end(s_abIceReadBuf), 0);
    std::fill(std::begin(s_abBreakReturnCtx), std::end(s_abBreakReturnCtx), 0);
    g_IceWriteBlock = ICECommandBlock::Make(ICE_DIR_WRITE);
    g_IceReadBlock = ICECommandBlock::Make(ICE_DIR_READ);
    g_strFWVersion.clear();

    IceLibSetTransport(nullptr);
    IceLibSetTimeout(ICELIB_TIMEOUT_MS);
    IceLibSetShortTimeout(ICELIB_TIMEOUT_MS);
    SharedDeviceTable().Detach();
    g_HidDevice.Close();
    SetHidTraceHook(nullptr);
    g_nWriterNvrFlag = 0;
}

// Only codes 1 to 7 have text; 0, 8, 16, 0xFF and any other code give nullptr and are not logged.
const char* IceErrorText(BYTE byCode)
{
    switch (byCode) {
    case 1: return "ICE Error:Enter Writer Mode Fail";
    case 2: return "ICE Error:Enter ICE Mode Fail";
    case 3: return "ICE Error:read/write code fail";
    case 4: return "ICE Error:Read PC fail";
    case 5: return "ICE Error:set HW break fail";
    case 6: return "ICE Error:clear HW break fail";
    case 7: return "ICE Error:break return fail";
    default: return nullptr;
    }
}
