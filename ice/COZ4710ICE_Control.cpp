#include "ice/COZ4710ICE_Control.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "chipdb/RomType.h"
#include "common/FileUtil.h"
#include "common/LogFile.h"
#include "ice/SharedDeviceTable.h"
#include "platform/Format.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/MessageBox.h"

namespace {

// The device-0 forms go to the first board found, unless this process has chosen a board: then to
// that one, since the first board found may be another session's.
HANDLE Dev0()
{
    const HANDLE h = g_hDev;
    return h != nullptr ? h : IceLibGetHandle(0);
}

void Trace(const char* pszText) { platform::win::OutputDebugString(pszText); }

// Bytes one memory-form command carries at most in whole blocks.
constexpr DWORD kMemoryChunk = 255 * ICE_BLOCK_SIZE;
// Code reads and writes address 64 KB.
constexpr DWORD kMaxCodeLength = 0x10000;

}  // namespace

COZ4710ICE_Control::COZ4710ICE_Control()
{
    _gEVMode = eIceMode;
    nIceState = 0;
    nWaitPowerOn = 0;
    bInBoardReadPC = 0;
}

COZ4710ICE_Control::~COZ4710ICE_Control()
{
    COZ4710ICE_Control::API_OZ4710_StopTarget();
    bInBoardReadPC = 0;
    // The library is going: this process no longer holds the shared table.
    SharedDeviceTable().Detach();
}

IceChipParams COZ4710ICE_Control::ChipParams() const
{
    return m_pSession ? m_pSession->GetIceChipParams() : IceChipParams{};
}

IceChipParams COZ4710ICE_Control::ChipParamsFor(UINT unRomType) const
{
    IceChipParams chip = ChipParams();
    chip.unRomType = unRomType;
    return chip;
}

std::string COZ4710ICE_Control::MessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) const
{
    if (!m_pSession)
        return pszEnglish;
    return m_pSession->GetIceMessageText(pszKey, pszEnglish, bTableAlways);
}

void COZ4710ICE_Control::ShowMessage(const std::string& text) const { platform::ui::AfxMessageBox(text); }

void COZ4710ICE_Control::Log(const char* pszFormat, ...) const
{
    if (!m_pLog)
        return;
    va_list args;
    va_start(args, pszFormat);
    const std::string text = platform::FormatV(pszFormat, args);
    va_end(args);
    m_pLog->LogString(text.c_str());
}

// --- Transfer helpers --------------------------------------------------------------------------------

bool COZ4710ICE_Control::BoardLost(HANDLE hDev) const { return hDev != nullptr && IceLibIsLost(hDev); }

BOOL COZ4710ICE_Control::BoardAccepted(HANDLE hDev, BYTE byAlso)
{
    m_byLastVerdict = ReadReplyByte(hDev, ICE_R_ERR_CODE, ICE_ERR_READ_FAILED);
    return m_byLastVerdict == ICE_ERR_NONE || (m_byLastVerdict == byAlso && byAlso != ICE_ERR_READ_FAILED);
}

BOOL COZ4710ICE_Control::SendChecked(HANDLE hDev, ICECommandBlock& cb, BYTE byCode)
{
    return SendCommand(hDev, cb, byCode) && BoardAccepted(hDev);
}

BOOL COZ4710ICE_Control::SendNoData(HANDLE hDev, ICECommandBlock& cb)
{
    return IceLibWriteBlocksTo(hDev, cb, 0, nullptr);
}

BOOL COZ4710ICE_Control::SendCommand(HANDLE hDev, ICECommandBlock& cb, BYTE byCode)
{
    cb[6] = byCode;
    return SendNoData(hDev, cb);
}

BYTE COZ4710ICE_Control::ReadReplyByte(HANDLE hDev, BYTE byCode, BYTE byFailed)
{
    BYTE abReply[ICE_BLOCK_SIZE];
    g_IceReadBlock[6] = byCode;
    return ReadBlocks(hDev, g_IceReadBlock, abReply, sizeof abReply) ? abReply[0] : byFailed;
}

BOOL COZ4710ICE_Control::ReadBlocks(HANDLE hDev, ICECommandBlock& cb, BYTE* pBuf, DWORD dwLen)
{
    const DWORD dwBlocks = IceBlockCount(dwLen);
    std::vector<BYTE> bounce(dwBlocks * ICE_BLOCK_SIZE, 0);
    const BOOL bOk = IceLibReadBlocksFrom(hDev, cb, dwBlocks, bounce.data());
    if (bOk && dwLen)
        std::memcpy(pBuf, bounce.data(), dwLen);
    return bOk;
}

BOOL COZ4710ICE_Control::WriteBlocks(HANDLE hDev, ICECommandBlock& cb, const BYTE* pData, DWORD dwLen)
{
    const DWORD dwBlocks = IceBlockCount(dwLen);
    std::vector<BYTE> bounce(dwBlocks * ICE_BLOCK_SIZE, 0);
    if (dwLen)
        std::memcpy(bounce.data(), pData, dwLen);
    return IceLibWriteBlocksTo(hDev, cb, dwBlocks, bounce.data());
}

BOOL COZ4710ICE_Control::MemoryTransfer(HANDLE hDev, ICECommandBlock& cb, BYTE byCode, BYTE* pBuf, DWORD dwAddr,
                                        DWORD dwLen, bool bWrite, bool bIram, bool bVerdict)
{
    if (dwLen && !pBuf)
        return FALSE;
    DWORD dwDone = 0;
    do {
        // The 8-bit block quotient of the memory form cannot say more than 255 blocks: longer transfers
        // go as several commands instead of being cut short.
        const DWORD dwPiece = dwLen - dwDone > ICE_MAX_MEMORY_FORM_LENGTH ? kMemoryChunk : dwLen - dwDone;
        const DWORD dwAt = dwAddr + dwDone;
        cb[6] = byCode;
        if (bIram) {
            cb[7] = 0;
            cb[8] = static_cast<BYTE>(dwAt);
        } else {
            cb.SetAddress(static_cast<WORD>(dwAt));
        }
        cb.SetMemoryLength(dwPiece);
        const BOOL bOk =
            bWrite ? WriteBlocks(hDev, cb, pBuf + dwDone, dwPiece) : ReadBlocks(hDev, cb, pBuf + dwDone, dwPiece);
        if (!bOk || (bVerdict && !BoardAccepted(hDev)))
            return FALSE;
        dwDone += dwPiece;
    } while (dwDone < dwLen);
    return TRUE;
}

BOOL COZ4710ICE_Control::CodeTransfer(HANDLE hDev, ICECommandBlock& cb, BYTE byCode, BYTE* pBuf, WORD wAddr,
                                      DWORD dwLen, bool bWrite)
{
    if (dwLen > kMaxCodeLength || (dwLen && !pBuf))
        return FALSE;
    cb[6] = byCode;
    cb.SetAddress(wAddr);
    cb.SetCodeLength(dwLen);
    return bWrite ? WriteBlocks(hDev, cb, pBuf, dwLen) : ReadBlocks(hDev, cb, pBuf, dwLen);
}

// --- Modes --------------------------------------------------------------------------------------------

BOOL COZ4710ICE_Control::EnterWriterModeDev0(HANDLE hDev, BYTE bySubMode)
{
    g_IceWriteBlock[7] = bySubMode;
    return SendCommand(hDev, g_IceWriteBlock, ICE_W_ENTER_WRITER) && BoardAccepted(hDev, ICE_ERR_WRITER_CONTROL);
}

BOOL COZ4710ICE_Control::API_OZ4710_EnterWriterMode(BYTE bySubMode)
{
    CIceOpLock lock;
    Trace("API_OZ4710_EnterWriterMode \n");
    return EnterWriterModeDev0(Dev0(), bySubMode);
}

BOOL COZ4710ICE_Control::API_OZ4710_EnterWriterMode(HANDLE hDev, BYTE bySubMode)
{
    CIceOpLock lock;
    if (!m_byWriterEntry)
        return TRUE;
    Log("BOOL COZ4710ICE_Control::API_OZ4710_EnterWriterMode()\n");
    if (nWaitPowerOn > 0)
        Log("Reset Power On , nWaitPowerOn = %d\n", nWaitPowerOn);
    g_IceWriteBlock[7] = bySubMode;
    if (!SendCommand(hDev, g_IceWriteBlock, ICE_W_ENTER_WRITER))
        return FALSE;
    // The error code that follows the entry is also its verdict: 8 is the board's writer control, not
    // a refusal, and no chip reset follows it.
    const BOOL bEntered = BoardAccepted(hDev, ICE_ERR_WRITER_CONTROL);
    nLastWriterEntryCode = m_byLastVerdict;
    if (!bEntered)
        return FALSE;
    if (m_byLastVerdict == ICE_ERR_WRITER_CONTROL || m_bySoftwareReset != 1)
        return TRUE;
    return API_OZ4710_SetChipReset(hDev);
}

BOOL COZ4710ICE_Control::API_OZ4710_EnterICEMode()
{
    CIceOpLock lock;
    Trace("API_OZ4710_EnterICEMode \n");
    return SendChecked(Dev0(), g_IceWriteBlock, ICE_W_ENTER_ICE);
}

BOOL COZ4710ICE_Control::API_OZ4710_EnterICEMode(HANDLE hDev)
{
    CIceOpLock lock;
    Log("BOOL COZ4710ICE_Control::API_OZ4710_EnterICEMode()\n");
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_ENTER_ICE);
}

BOOL COZ4710ICE_Control::API_ICE_SetNVR(BYTE byArea)
{
    CIceOpLock lock;
    return API_ICE_SetNVR(Dev0(), byArea);
}

BOOL COZ4710ICE_Control::API_ICE_SetNVR(HANDLE hDev, BYTE byArea)
{
    CIceOpLock lock;
    if (!m_byWriterEntry)
        return TRUE;
    Log("BOOL COZ4710ICE_Control::API_ICE_SetNVR()\n");
    g_IceWriteBlock[7] = byArea;
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_SET_NVR);
}

BOOL COZ4710ICE_Control::RunWriterPlan(HANDLE hDev, const WriterPlan& plan, UINT unErasePages, bool bAlwaysSend)
{
    for (int i = 0; i < plan.nSteps; ++i) {
        const WriterStep& step = plan.aSteps[i];
        BOOL bOk = TRUE;
        switch (step.eKind) {
        case WriterStep::SetNvr: bOk = API_ICE_SetNVR(hDev, step.byValue); break;
        case WriterStep::Enter:
            bOk =
                bAlwaysSend ? EnterWriterModeDev0(hDev, step.byValue) : API_OZ4710_EnterWriterMode(hDev, step.byValue);
            break;
        case WriterStep::Erase: bOk = API_ICE_EraseSectors(hDev, unErasePages); break;
        }
        // An area selection the board refused would send the transfer to the other area; the plan's
        // tolerance of its failure dates from when it went to whichever board was found first.
        if (!bOk)
            return FALSE;
    }
    return TRUE;
}

BOOL COZ4710ICE_Control::API_ICE_EraseSectors(UINT unPageCount)
{
    CIceOpLock lock;
    return API_ICE_EraseSectors(Dev0(), unPageCount);
}

BOOL COZ4710ICE_Control::API_ICE_EraseSectors(HANDLE hDev, UINT unPageCount)
{
    CIceOpLock lock;
    // The first page of a sector is one byte, so 256 pages (64 KB) is as far as the command reaches.
    const UINT unPages = std::min<UINT>(unPageCount, 256);
    for (UINT unPage = 0; unPage < unPages; unPage += 8) {
        g_IceWriteBlock[7] = static_cast<BYTE>(unPage);
        if (!SendChecked(hDev, g_IceWriteBlock, ICE_W_ERASE_SECTOR))
            return FALSE;
    }
    return TRUE;
}

// --- Break, PC and run ---------------------------------------------------------------------------------

BOOL COZ4710ICE_Control::SetHWBreakOn(HANDLE hDev, BYTE byCode, int nBreakOp)
{
    if (_gEVMode == eWtriterMode) {
        if (!SendChecked(hDev, g_IceWriteBlock, ICE_W_ENTER_ICE))
            return FALSE;
        _gEVMode = eIceMode;
    }
    nLastBreakOp = nBreakOp;
    return SendChecked(hDev, g_IceWriteBlock, byCode);
}

BOOL COZ4710ICE_Control::API_OZ4710_SetHWBreak()
{
    CIceOpLock lock;
    Trace("API_OZ4710_SetHWBreak \n");
    return SetHWBreakOn(Dev0(), ICE_W_SET_HW_BREAK, 1);
}

BOOL COZ4710ICE_Control::API_OZ4710_SetHWBreak(HANDLE hDev)
{
    CIceOpLock lock;
    Trace("API_OZ4710_SetHWBreak handle\n");
    return SetHWBreakOn(hDev, ICE_W_SET_HW_BREAK, 1);
}

BOOL COZ4710ICE_Control::API_OZ4710_ClearHWBreak()
{
    CIceOpLock lock;
    Trace("API_OZ4710_ClearHWBreak \n");
    return SetHWBreakOn(Dev0(), ICE_W_CLEAR_HW_BREAK, 2);
}

BOOL COZ4710ICE_Control::API_OZ4710_ClearHWBreak(HANDLE hDev)
{
    CIceOpLock lock;
    Trace("API_OZ4710_ClearHWBreak handle\n");
    return SetHWBreakOn(hDev, ICE_W_CLEAR_HW_BREAK, 2);
}

BOOL COZ4710ICE_Control::API_OZ4710_SetBreakReturn(WORD wAddr, const BYTE* pCtx64)
{
    CIceOpLock lock;
    return API_OZ4710_SetBreakReturn(Dev0(), wAddr, pCtx64);
}

BOOL COZ4710ICE_Control::API_OZ4710_SetBreakReturn(HANDLE hDev, WORD wAddr, const BYTE* pCtx64)
{
    CIceOpLock lock;
    Trace("API_OZ4710_SetBreakReturn \n");
    if (!pCtx64)
        return FALSE;
    g_IceWriteBlock[6] = ICE_W_BREAK_RETURN;
    g_IceWriteBlock.SetAddress(wAddr);
    return WriteBlocks(hDev, g_IceWriteBlock, pCtx64, ICE_BLOCK_SIZE) && BoardAccepted(hDev);
}

BOOL COZ4710ICE_Control::API_OZ4710_ReadPC(BYTE* pBuf64)
{
    CIceOpLock lock;
    return API_OZ4710_ReadPC(Dev0(), pBuf64);
}

BOOL COZ4710ICE_Control::API_OZ4710_ReadPC(HANDLE hDev, BYTE* pBuf64)
{
    CIceOpLock lock;
    Trace("API_OZ4710_ReadPC handle\n");
    if (!pBuf64)
        return FALSE;
    if (_gEVMode == eWtriterMode) {
        if (!SetHWBreakOn(hDev, ICE_W_SET_HW_BREAK, 1))
            return FALSE;
        _gEVMode = eIceMode;
    }
    std::memset(pBuf64, 0, ICE_BLOCK_SIZE);
    g_IceReadBlock[6] = ICE_R_PC;
    return ReadBlocks(hDev, g_IceReadBlock, pBuf64, ICE_BLOCK_SIZE);
}

BOOL COZ4710ICE_Control::API_OZ4710_SetChipReset(HANDLE hDev)
{
    CIceOpLock lock;
    Log("BOOL COZ4710ICE_Control::API_OZ4710_SetChipReset()\n");
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_CHIP_RESET);
}

BOOL COZ4710ICE_Control::API_OZ4710_ResetNoBreak()
{
    CIceOpLock lock;
    return API_OZ4710_ResetNoBreak(Dev0());
}

BOOL COZ4710ICE_Control::API_OZ4710_ResetNoBreak(HANDLE hDev)
{
    CIceOpLock lock;
    Trace("API_OZ4710_ResetNoBreak \n");
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_RESET_NO_BREAK);
}

int COZ4710ICE_Control::API_OZ4710_ResetTarget()
{
    CIceOpLock lock;
    Trace("API_OZ4710_ResetTarget \n");
    const HANDLE hDev = g_hDev;
    // Each step that fails says so, until the board stops answering: what it would have said next is no
    // news, and the caller tells that the board is gone.
    int nFailed = 0;
    auto step = [&](BOOL bOk, const char* pszKey, const char* pszEnglish) {
        if (bOk)
            return;
        ++nFailed;
        if (!BoardLost(hDev))
            ShowMessage(MessageText(pszKey, pszEnglish, true));
    };
    step(API_OZ4710_EnterICEMode(hDev), "ICEMsg_EnterICEModeFailed", "Enter ICE mode failed!");
    // A chip reset halts the target at 0 only while the hardware break is set. A run clears it, and a
    // reset after the run would let the target run from the reset vector until the break after the reset
    // arrived: the break goes first. Its failure is told once, by the break after the reset.
    const bool bHeldAtReset = API_OZ4710_SetHWBreak(hDev) != FALSE;
    step(API_OZ4710_SetChipReset(hDev), "ICEMsg_ChipResetFailed", "Chip reset failed!");
    step(API_OZ4710_SetHWBreak(hDev), "ICEMsg_SetHardwareBreakFailed", "Set hardware break failed!");
    if (!bHeldAtReset)
        ++nFailed;
    return nFailed == 0 ? 0 : 1;
}

int COZ4710ICE_Control::API_OZ4710_RestartTarget()
{
    CIceOpLock lock;
    COZ4710ICE_Control::API_OZ4710_StopTarget();
    return COZ4710ICE_Control::API_OZ4710_Init(1);
}

// --- Registers and memory ------------------------------------------------------------------------------

BOOL COZ4710ICE_Control::API_OZ4710_ReadAllSFR(BYTE* pBuf128)
{
    CIceOpLock lock;
    return API_OZ4710_ReadAllSFR(Dev0(), pBuf128);
}

BOOL COZ4710ICE_Control::API_OZ4710_ReadAllSFR(HANDLE hDev, BYTE* pBuf128)
{
    CIceOpLock lock;
    Trace("API_OZ4710_ReadAllSFR \n");
    if (!pBuf128)
        return FALSE;
    g_IceReadBlock[6] = ICE_R_ALL_SFR;
    return ReadBlocks(hDev, g_IceReadBlock, pBuf128, 2 * ICE_BLOCK_SIZE) && BoardAccepted(hDev);
}

BOOL COZ4710ICE_Control::API_OZ4710_WriteAllSFR(const BYTE* pBuf128)
{
    CIceOpLock lock;
    Trace("API_OZ4710_WriteAllSFR \n");
    if (!pBuf128)
        return FALSE;
    g_IceWriteBlock[6] = ICE_W_ALL_SFR;
    const HANDLE hDev = Dev0();
    return WriteBlocks(hDev, g_IceWriteBlock, pBuf128, 2 * ICE_BLOCK_SIZE) && BoardAccepted(hDev);
}

BOOL COZ4710ICE_Control::SetIceTypeOn(HANDLE hDev, ICECommandBlock& cb, UINT unRomType, int nWait, int nBusy, int nIIC,
                                      BYTE byIceFlag1, BYTE byIceFlag2, BYTE byWriteWord)
{
    nWaitPowerOn = nWait;
    if (nWait > 0)
        m_nLastPositiveWait = nWait;
    m_nBusyOption = nBusy;
    m_nIICOption = nIIC;
    m_abyIceFlags[0] = byIceFlag1 ? 1 : 0;
    m_abyIceFlags[1] = byIceFlag2 ? 1 : 0;
    m_abyIceFlags[2] = byWriteWord ? 1 : 0;
    cb[6] = ICE_W_SET_ICE_TYPE;
    cb[7] = static_cast<BYTE>(unRomType);
    cb[8] = static_cast<BYTE>(nWait);
    cb[9] = static_cast<BYTE>((nBusy ? 0x01 : 0) | 0x02 | (byIceFlag1 ? 0x04 : 0) | (byIceFlag2 ? 0x08 : 0) |
                              (byWriteWord ? 0x10 : 0));
    return SendNoData(hDev, cb) && BoardAccepted(hDev);
}

BOOL COZ4710ICE_Control::API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWait, int nBusy, int nIIC,
                                            BYTE byIceFlag1, BYTE byIceFlag2, BYTE byWriteWord)
{
    CIceOpLock lock;
    Log("BOOL COZ4710ICE_Control::API_ICE_SetICEType()\n");
    return SetIceTypeOn(hDev, g_IceWriteBlock, unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord);
}

BYTE COZ4710ICE_Control::API_ICE_GetICEErrCode()
{
    CIceOpLock lock;
    return API_ICE_GetICEErrCode(Dev0());
}

BYTE COZ4710ICE_Control::API_ICE_GetICEErrCode(HANDLE hDev)
{
    CIceOpLock lock;
    return ReadReplyByte(hDev, ICE_R_ERR_CODE, ICE_ERR_READ_FAILED);
}

BYTE COZ4710ICE_Control::API_ICE_GetICECtrlStatus()
{
    CIceOpLock lock;
    return API_ICE_GetICECtrlStatus(Dev0());
}

BYTE COZ4710ICE_Control::API_ICE_GetICECtrlStatus(HANDLE hDev)
{
    CIceOpLock lock;
    return ReadReplyByte(hDev, ICE_R_CTRL_STATUS, 0xFF);
}

// The byte read back from code is the verdict: a board that refused the command, or acknowledged it
// without placing the byte, leaves another one there.
BOOL COZ4710ICE_Control::SendBreakpointByte(HANDLE hDev, WORD wAddr, BYTE byData, UINT unSettleUs)
{
    Trace("API_ICE_SetClrBP \n");
    g_IceWriteBlock.SetAddress(wAddr);
    g_IceWriteBlock[9] = byData;
    if (!SendCommand(hDev, g_IceWriteBlock, ICE_W_SET_CLR_BP))
        return FALSE;
    if (unSettleUs)
        DelayMicroseconds(unSettleUs);
    BYTE byThere = 0;
    g_IceReadBlock[6] = ICE_R_CODE_ICE;
    g_IceReadBlock.SetAddress(wAddr);
    g_IceReadBlock.SetMemoryLength(1);
    return ReadBlocks(hDev, g_IceReadBlock, &byThere, 1) && byThere == byData;
}

BOOL COZ4710ICE_Control::API_ICE_SetClrBP(WORD wAddr, BYTE byData)
{
    CIceOpLock lock;
    return SendBreakpointByte(Dev0(), wAddr, byData, 0);
}

// The chosen board's form waits for the byte to settle in the board's code memory before reading it.
BOOL COZ4710ICE_Control::API_ICE_SetClrBP(HANDLE hDev, WORD wAddr, BYTE byData)
{
    CIceOpLock lock;
    const UINT unSettle = m_pSession ? m_pSession->GetBreakpointSettle() : 1;
    return SendBreakpointByte(hDev, wAddr, byData, 1000 * unSettle);
}

BOOL COZ4710ICE_Control::API_ICE_SetRetroCode(BYTE byCode)
{
    CIceOpLock lock;
    return API_ICE_SetRetroCode(Dev0(), byCode);
}

BOOL COZ4710ICE_Control::API_ICE_SetRetroCode(HANDLE hDev, BYTE byCode)
{
    CIceOpLock lock;
    Trace("API_ICE_SetRetroCode \n");
    g_IceWriteBlock[9] = byCode;
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_RETRO_CODE);
}

BOOL COZ4710ICE_Control::API_ICE_ReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen)
{
    CIceOpLock lock;
    return API_ICE_ReadIRAM(Dev0(), pBuf, byAddr, wLen);
}

BOOL COZ4710ICE_Control::API_ICE_ReadIRAM(HANDLE hDev, BYTE* pBuf, BYTE byAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, g_IceReadBlock, ICE_R_IRAM, pBuf, byAddr, wLen, false, true);
}

BOOL COZ4710ICE_Control::API_ICE_WriteIRAM(const BYTE* pData, BYTE byAddr, WORD wLen)
{
    CIceOpLock lock;
    return API_ICE_WriteIRAM(Dev0(), pData, byAddr, wLen);
}

BOOL COZ4710ICE_Control::API_ICE_WriteIRAM(HANDLE hDev, const BYTE* pData, BYTE byAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_IRAM, const_cast<BYTE*>(pData), byAddr, wLen, true, true);
}

BOOL COZ4710ICE_Control::API_ICE_ReadXRAM(HANDLE hDev, BYTE* pBuf, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, g_IceReadBlock, ICE_R_XRAM, pBuf, wAddr, wLen, false, false);
}

BOOL COZ4710ICE_Control::API_ICE_ReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    // This layer's own form: a derived object's handle form reads on blocks of its own.
    return COZ4710ICE_Control::API_ICE_ReadXRAM(Dev0(), pBuf, wAddr, wLen);
}

BOOL COZ4710ICE_Control::API_ICE_WriteXRAM(HANDLE hDev, const BYTE* pData, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, g_IceWriteBlock, ICE_W_XRAM, const_cast<BYTE*>(pData), wAddr, wLen, true, false);
}

BOOL COZ4710ICE_Control::API_ICE_ReadEEProm(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen)
{
    CIceOpLock lock;
    Trace("API_ICE_ReadEEProm \n");
    if (unLen > kMaxCodeLength)
        return FALSE;
    return MemoryTransfer(hDev, g_IceReadBlock, ICE_R_CODE_ICE, pBuf, wAddr, unLen, false, false);
}

// Byte 7: the code address's 512-byte page.
BOOL COZ4710ICE_Control::SendCodePage(HANDLE hDev, BYTE byCode, UINT unCodeAddr)
{
    g_IceWriteBlock[7] = static_cast<BYTE>((unCodeAddr >> 9) & 0x7F);
    g_IceWriteBlock[8] = 0;
    return SendChecked(hDev, g_IceWriteBlock, byCode);
}

BOOL COZ4710ICE_Control::API_ICE_LoadCodePage(HANDLE hDev, UINT unCodeAddr)
{
    CIceOpLock lock;
    return SendCodePage(hDev, ICE_W_LOAD_CODE_PAGE, unCodeAddr);
}

BOOL COZ4710ICE_Control::API_ICE_StoreCodePage(HANDLE hDev, UINT unCodeAddr)
{
    CIceOpLock lock;
    return SendCodePage(hDev, ICE_W_STORE_CODE_PAGE, unCodeAddr);
}

BOOL COZ4710ICE_Control::API_ICE_WriteSFR(HANDLE hDev, BYTE bySfr, BYTE byValue)
{
    CIceOpLock lock;
    g_IceWriteBlock[7] = bySfr;
    g_IceWriteBlock[8] = byValue;
    return SendChecked(hDev, g_IceWriteBlock, ICE_W_SFR);
}

// --- Code and ROM ----------------------------------------------------------------------------------------

namespace {
bool ValidRomLength(UINT unLen)
{
    return unLen >= ICE_PAGE_SIZE && unLen <= 255 * ICE_PAGE_SIZE && unLen % ICE_PAGE_SIZE == 0;
}
}  // namespace

BOOL COZ4710ICE_Control::API_OZ4710_ReadROM(HANDLE hDev, BYTE* pBuf, UINT unLen, UINT unRomType, BOOL bFlag)
{
    CIceOpLock lock;
    Trace("API_OZ4710_ReadROM \n");
    // One command covers the whole length; any other length would loop without end or run past the
    // caller's buffer.
    if (!pBuf || !ValidRomLength(unLen))
        return FALSE;
    if (_gEVMode == eIceMode) {
        const IceChipParams chip = ChipParamsFor(unRomType);
        if (!RunWriterPlan(hDev, PlanWriterEntry(WriterRule::RomRead, chip, chip.bDelayMode, bFlag), 0))
            return FALSE;
        _gEVMode = eWtriterMode;
    }
    return IceLibReadPagesFrom(hDev, 0, static_cast<BYTE>(unLen / ICE_PAGE_SIZE), ICE_R_ROM_PAGE, pBuf);
}

BOOL COZ4710ICE_Control::API_OZ4710_WriteROM(const BYTE* pData, UINT unLen, UINT unRomType)
{
    CIceOpLock lock;
    Trace("API_OZ4710_WriteROM \n");
    if (!pData || !ValidRomLength(unLen))
        return FALSE;
    const HANDLE hDev = Dev0();
    if (_gEVMode == eIceMode) {
        const IceChipParams chip = ChipParamsFor(unRomType);
        const WriterPlan plan = PlanWriterEntry(WriterRule::RomWrite, chip, chip.bDelayMode);
        if (!RunWriterPlan(hDev, plan, unLen / ICE_PAGE_SIZE, true))
            return FALSE;
        _gEVMode = eWtriterMode;
    }
    return IceLibWritePagesTo(hDev, 0, static_cast<BYTE>(unLen / ICE_PAGE_SIZE), ICE_W_ROM_PAGE, pData);
}

BOOL COZ4710ICE_Control::API_ICE_ReadCodeAnyLen(HANDLE hDev, BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType,
                                                BOOL bNvr)
{
    CIceOpLock lock;
    if (unLen == 0)
        return TRUE;
    if (!pBuf || unLen > kMaxCodeLength)
        return FALSE;
    if (_gEVMode == eIceMode) {
        const IceChipParams chip = ChipParamsFor(unRomType);
        const WriterPlan plan =
            PlanWriterEntry(bNvr ? WriterRule::CodeReadNvr : WriterRule::CodeReadMain, chip, chip.bDelayMode);
        if (!RunWriterPlan(hDev, plan, 0))
            return FALSE;
        // As after an information-area write, the link stays in ICE mode after an information-area read:
        // marked as writer mode, the next code transfer would skip its entry and land in the information
        // area that is still selected.
        if (!bNvr)
            _gEVMode = eWtriterMode;
    }
    // Both reads are always sent; the second one's data, result and verdict count. A read the board
    // refused leaves the caller's buffer as it was.
    std::vector<BYTE> data(pBuf, pBuf + unLen);
    CodeTransfer(hDev, g_IceReadBlock, ICE_R_CODE, data.data(), wAddr, unLen, false);
    const BOOL bOk =
        CodeTransfer(hDev, g_IceReadBlock, ICE_R_CODE, data.data(), wAddr, unLen, false) && BoardAccepted(hDev);
    if (bOk)
        std::memcpy(pBuf, data.data(), unLen);
    if (RomTypeOf(unRomType).bReadLeavesIce) {
        if (!SendChecked(hDev, g_IceWriteBlock, ICE_W_ENTER_ICE))
            return FALSE;
        // The board is back in ICE mode; a link still marked as writer mode would skip the next write's
        // writer entry and its erase.
        _gEVMode = eIceMode;
    }
    return bOk;
}

BOOL COZ4710ICE_Control::API_ICE_ReadFWVersion(HANDLE hDev, std::string& strText)
{
    return QueryFWVersion(hDev, strText) == FWVersionReply::Read;
}

COZ4710ICE_Control::FWVersionReply COZ4710ICE_Control::QueryFWVersion(HANDLE hDev, std::string& strText)
{
    CIceOpLock lock;
    // The echo pattern goes in a copy of the read block: left in the shared block, it would turn every
    // later control-status read into a version query.
    ICECommandBlock cb = g_IceReadBlock;
    cb[6] = ICE_R_CTRL_STATUS;
    cb[7] = ICE_VERSION_ECHO[0];
    cb[8] = ICE_VERSION_ECHO[1];
    BYTE abReply[ICE_BLOCK_SIZE] = {};
    if (!ReadBlocks(hDev, cb, abReply, sizeof abReply))
        return FWVersionReply::Unread;
    g_IceReadBlock[6] = ICE_R_CTRL_STATUS;
    if (abReply[2] != ICE_VERSION_ECHO[0] || abReply[3] != ICE_VERSION_ECHO[1]) {
        // A board that refused the query answers no version at all: that is no sign of old firmware.
        if (API_ICE_GetICEErrCode(hDev) != ICE_ERR_NONE)
            return FWVersionReply::Unread;
        ShowMessage("There is a latest FW version, please update!!");
        g_strFWVersion = "F/W Version:\n";
        return FWVersionReply::Old;
    }
    g_strFWVersion = platform::Format("V%x.%x\n", abReply[1], abReply[0]);
    strText = platform::Format("%x.%x", abReply[1], abReply[0]);
    UpdateSharedVersion(hDev, g_strFWVersion);
    return FWVersionReply::Read;
}
