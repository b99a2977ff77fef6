// The link state of the command layer as the driver core and the dialogs reach it: the chosen board,
// link mode and run state, and the status and context blocks of a halt.
#include <cstring>
#include <utility>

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

namespace {

// The bytes from byFirst to byLast where the image differs from what the board holds: the first of them
// and one past the last (both byLast + 1 when none differs).
std::pair<BYTE, BYTE> ChangedSpan(const BYTE* pIram, const BYTE* pBoard, BYTE byFirst, BYTE byLast)
{
    int nEnd = byLast + 1;
    while (nEnd > byFirst && pIram[nEnd - 1] == pBoard[nEnd - 1])
        --nEnd;
    if (nEnd == byFirst)
        return {static_cast<BYTE>(byLast + 1), static_cast<BYTE>(byLast + 1)};
    int nStart = byFirst;
    while (pIram[nStart] == pBoard[nStart])
        ++nStart;
    return {static_cast<BYTE>(nStart), static_cast<BYTE>(nEnd)};
}

}  // namespace

int COZ4710ICE_Control::WriteRegisterBanks(HANDLE hDev, const BYTE* pIram256, const BYTE* pBoard32, bool bWithIram10)
{
    CIceOpLock lock;
    BYTE* pIram = const_cast<BYTE*>(pIram256);
    auto [byFirst, byFirstEnd] = ChangedSpan(pIram256, pBoard32, 0x02, 0x0F);
    const auto [bySecond, bySecondEnd] = ChangedSpan(pIram256, pBoard32, 0x12, 0x1F);
    // IRAM 0x10 goes with the first write.
    if (bWithIram10) {
        if (byFirst == byFirstEnd)
            byFirst = 0x10;
        byFirstEnd = 0x11;
    }
    const bool bFirst = byFirst < byFirstEnd;
    const bool bSecond = bySecond < bySecondEnd;
    if (bFirst &&
        !MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_IRAM, pIram + byFirst, byFirst, byFirstEnd - byFirst, true, true,
                        false))
        return 1;
    if (bSecond &&
        !MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_IRAM, pIram + bySecond, bySecond, bySecondEnd - bySecond, true,
                        true, false))
        return 2;
    if (!bFirst && !bSecond)
        return 0;
    // One read covers what was written.
    const BYTE byFrom = bFirst ? byFirst : bySecond;
    const BYTE byTo = bSecond ? bySecondEnd : byFirstEnd;
    BYTE abBack[0x20];
    if (!MemoryTransfer(hDev, g_IceReadBlock, ICE_R_IRAM, abBack + byFrom, byFrom, byTo - byFrom, false, true, false))
        return bFirst ? 1 : 2;
    if (bFirst && std::memcmp(abBack + byFirst, pIram256 + byFirst, byFirstEnd - byFirst) != 0)
        return 1;
    return !bSecond || std::memcmp(abBack + bySecond, pIram256 + bySecond, bySecondEnd - bySecond) == 0 ? 0 : 2;
}

BOOL COZ4710ICE_Control::SendBreakReturn(HANDLE hDev, WORD wPC, const BreakReturnContext& ctx)
{
    CIceOpLock lock;
    std::memcpy(pBreakReturnCtx, &ctx, sizeof ctx);
    return API_OZ4710_SetBreakReturn(hDev, wPC, pBreakReturnCtx);
}
