// The link state of the command layer as the driver core and the dialogs reach it: the chosen board,
// link mode and run state, and the status and context blocks of a halt.
#include <cstring>

#include "ice/COZ4710ICE_Control.h"

HANDLE COZ4710ICE_Control::CurrentBoard() const { return g_hDev.load(); }

int COZ4710ICE_Control::LinkMode() const { return _gEVMode; }

void COZ4710ICE_Control::SetLinkMode(int nMode) { _gEVMode = nMode; }

int COZ4710ICE_Control::RunState() const { return nIceState; }

void COZ4710ICE_Control::SetRunState(int nState) { nIceState = nState; }

void COZ4710ICE_Control::SetLastBreakOp(int nOp) { nLastBreakOp = nOp; }

void COZ4710ICE_Control::ClearWriterEntryCode() { nLastWriterEntryCode = 0; }

bool COZ4710ICE_Control::BeginPcRead() { return bInBoardReadPC.exchange(1) == 0; }

void COZ4710ICE_Control::EndPcRead() { bInBoardReadPC = 0; }

CBoardStatus COZ4710ICE_Control::HaltStatus() { return CBoardStatus(pIceStatus); }

CBoardStatus COZ4710ICE_Control::ReceivedStatus() { return CBoardStatus(pIceReadBuf); }

BOOL COZ4710ICE_Control::ReadStatusBlock(HANDLE hDev) { return API_OZ4710_ReadPC(hDev, pIceReadBuf); }

void COZ4710ICE_Control::KeepReceivedStatus() { std::memcpy(pIceStatus, pIceReadBuf, STATUS_BLOCK_SIZE); }

BOOL COZ4710ICE_Control::ReadHaltIram(HANDLE hDev, BYTE* pBuf256)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, g_IceReadBlock, ICE_R_IRAM, pBuf256, 0, 256, false, true, false);
}

int COZ4710ICE_Control::WriteRegisterBanks(HANDLE hDev, const BYTE* pIram256, bool bWithIram10)
{
    CIceOpLock lock;
    BYTE* pIram = const_cast<BYTE*>(pIram256);
    const WORD nFirst = bWithIram10 ? 15 : 14;
    if (!MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_IRAM, pIram + 0x02, 0x02, nFirst, true, true, false))
        return 1;
    if (!MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_IRAM, pIram + 0x12, 0x12, 14, true, true, false))
        return 2;
    BYTE abBack[0x20];
    if (!MemoryTransfer(hDev, g_IceReadBlock, ICE_R_IRAM, abBack + 0x02, 0x02, 0x1E, false, true, false))
        return 1;
    if (std::memcmp(abBack + 0x02, pIram256 + 0x02, nFirst) != 0)
        return 1;
    return std::memcmp(abBack + 0x12, pIram256 + 0x12, 14) == 0 ? 0 : 2;
}

BOOL COZ4710ICE_Control::SendBreakReturn(HANDLE hDev, WORD wPC, const BreakReturnContext& ctx)
{
    CIceOpLock lock;
    std::memcpy(pBreakReturnCtx, &ctx, sizeof ctx);
    return API_OZ4710_SetBreakReturn(hDev, wPC, pBreakReturnCtx);
}
