/*
 * Adds to the command layer a write-direction and a read-direction command block of its own, and
 * sends XDATA transfers, chip reset, set ICE type and code writes on them. Each public operation
 * holds CIceOpLock for its whole run. Code writes on chips that write words are widened to an even
 * address and an even length, and the added edge bytes are first read back from the chip. The
 * unlock runs a writer-entry plan, zeroes the first code page, clears the option byte or word at
 * the top of the unlock page, resets the chip and may fill the unlock area.
 */
#include "ice/COzDriverBase.h"

#include <cstring>
#include <vector>

#include "chipdb/RomType.h"
#include "common/LogFile.h"
#include "platform/Format.h"
#include "platform/runtime/DebugOutput.h"

// Each block is made once with its direction. Bytes patched into it later (byte 12 by
// API_ICE_SetICEType) stay in it for every later command sent on it.
COzDriverBase::COzDriverBase()
    : m_OwnWriteBlock(ICECommandBlock::Make(ICE_DIR_WRITE)), m_OwnReadBlock(ICECommandBlock::Make(ICE_DIR_READ))
{
}

BOOL COzDriverBase::API_ICE_ReadXRAM(HANDLE hDev, BYTE* pBuf, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, m_OwnReadBlock, ICE_R_XRAM, pBuf, wAddr, wLen, false, false);
}

BOOL COzDriverBase::API_ICE_WriteXRAM(HANDLE hDev, const BYTE* pData, WORD wAddr, WORD wLen)
{
    CIceOpLock lock;
    return MemoryTransfer(hDev, m_OwnWriteBlock, ICE_W_XRAM, const_cast<BYTE*>(pData), wAddr, wLen, true, false);
}

BOOL COzDriverBase::API_OZ4710_SetChipReset(HANDLE hDev)
{
    CIceOpLock lock;
    Log("BOOL COzDriverBase::API_OZ4710_SetChipReset()\n");
    return SendChecked(hDev, m_OwnWriteBlock, ICE_W_CHIP_RESET);
}

BOOL COzDriverBase::API_ICE_SetICEType(HANDLE hDev, UINT unRomType, int nWait, int nBusy, int nIIC, BYTE byIceFlag1,
                                       BYTE byIceFlag2, BYTE byWriteWord, BYTE byExtra)
{
    CIceOpLock lock;
    Log("BOOL COzDriverBase::API_ICE_SetICEType()\n");
    // Set before SetIceTypeOn sends the block and kept afterwards, so later commands on
    // m_OwnWriteBlock carry the same byte until the next call.
    m_OwnWriteBlock[12] = byExtra;
    return SetIceTypeOn(hDev, m_OwnWriteBlock, unRomType, nWait, nBusy, nIIC, byIceFlag1, byIceFlag2, byWriteWord);
}

BOOL COzDriverBase::SendChipIceType(HANDLE hDev)
{
    const IceChipParams chip = ChipParams();
    // Unlike the base class, this sends chip.unRomType and an extra byte of 0, which also clears
    // byte 12 of the own write block.
    return API_ICE_SetICEType(hDev, chip.unRomType, static_cast<int>(chip.ICROM_DLTIME),
                              static_cast<int>(chip.ICROM_BUSY), static_cast<int>(chip.ICROM_IIC2), chip.IceOptFlag0,
                              chip.IceDelayFlag, chip.bWriteWord, 0);
}

BOOL COzDriverBase::PowerOnReset(HANDLE hDev)
{
    CIceOpLock lock;
    return SendChecked(hDev, m_OwnWriteBlock, ICE_W_POWER_ON_RESET);
}

BOOL COzDriverBase::API_ICE_WriteCodeAnyLen(HANDLE hDev, const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize,
                                            UINT unRomType, BOOL bNvr, BYTE bDelayMode)
{
    CIceOpLock lock;
    // The counter grows on every call, refused ones included; only its low 16 bits are printed.
    platform::win::OutputDebugString(platform::Format("* API_ICE_WriteCodeAnyLen : nAdr = %08X size = %08X  %04X;\n",
                                                      wAddr, unSize, ++m_unWriteCount & 0xFFFF)
                                         .c_str());
    if (!pData || unSize == 0 || unSize > 0x10000)
        return FALSE;
    const IceChipParams chip = ChipParams();
    const bool bWords = RomTypeOf(unRomType).bWordWrites || (chip.bWriteWord && chip.nWriteWordUnit == 1);
    DWORD dwAddr = wAddr;
    DWORD dwSize = unSize;
    // Example: wAddr 0x1001 and unSize 4 on a word chip. The lead step gives address 0x1000 and
    // size 5, the trail step gives size 6, so bytes 0x1000 to 0x1005 are written.
    const bool bLead = bWords && (dwAddr & 1);
    if (bLead) {
        --dwAddr;
        ++dwSize;
    }
    const bool bTrail = bWords && (dwSize & 1);
    if (bTrail)
        ++dwSize;
    // Widening can pass the limit checked above: 0x10000 bytes from an odd address become 0x10001
    // and are refused.
    if (dwSize > 0x10000)
        return FALSE;

    std::vector<BYTE> buf(IceBlockCount(dwSize) * ICE_BLOCK_SIZE, 0);
    std::memcpy(buf.data() + (bLead ? 1 : 0), pData, unSize);
    // The neighbour bytes a word write carries along must be the chip's own: a refused read would write
    // zeros over them.
    BYTE abFill[2];
    if (bLead) {
        if (!CodeTransfer(hDev, m_OwnReadBlock, ICE_R_CODE, abFill, static_cast<WORD>(dwAddr), 2, false) ||
            !BoardAccepted(hDev))
            return FALSE;
        buf[0] = abFill[0];
    }
    if (bTrail) {
        // Reads the last word, at dwAddr + dwSize - 2, and keeps its second byte; in the example
        // above that is the byte at 0x1005.
        if (!CodeTransfer(hDev, m_OwnReadBlock, ICE_R_CODE, abFill, static_cast<WORD>(dwAddr + dwSize - 2), 2, false) ||
            !BoardAccepted(hDev))
            return FALSE;
        buf[dwSize - 1] = abFill[1];
    }
    return CodeTransfer(hDev, m_OwnWriteBlock, ICE_W_CODE, buf.data(), static_cast<WORD>(dwAddr), dwSize, true);
}

BOOL COzDriverBase::API_ICE_UnlockProtect(HANDLE hDev, UINT unRomType, BYTE bErase, BYTE byFill)
{
    CIceOpLock lock;
    Log("BOOL COzDriverBase::API_ICE_UnlockProtect()\n");
    const RomTypeProps rom = RomTypeOf(unRomType);
    const DWORD dwCodeSize = rom.dwUnlockSize;
    const BYTE byTopPage = rom.byUnlockTopPage;
    // Parameters are looked up for unRomType rather than taken from the current chip.
    const IceChipParams chip = ChipParamsFor(unRomType);
    const WriterPlan plan = PlanWriterEntry(WriterRule::Unlock, chip, chip.bDelayMode);
    if (!plan.bSupported || dwCodeSize == 0) {
        ShowMessage("UP Not supported this device type!!");
        return FALSE;
    }
    if (!RunWriterPlan(hDev, plan, 0))
        return FALSE;

    std::vector<BYTE> zeros(ICE_PAGE_SIZE, 0);
    const BOOL bCleared =
        CodeTransfer(hDev, m_OwnWriteBlock, ICE_W_CODE, zeros.data(), 0, ICE_PAGE_SIZE, true) && BoardAccepted(hDev);
    Log("Show Write buffer.");
    if (m_pLog)
        m_pLog->LogHexDump(zeros.data(), ICE_PAGE_SIZE);
    std::vector<BYTE> back(ICE_PAGE_SIZE, 0);
    CodeTransfer(hDev, m_OwnReadBlock, ICE_R_CODE, back.data(), 0, ICE_PAGE_SIZE, false);
    Log("Show Read buffer.");
    if (m_pLog)
        m_pLog->LogHexDump(back.data(), ICE_PAGE_SIZE);

    Log("Write System Config Only 1 byte\n");
    const bool bWord = chip.bWriteWord != 0;
    BYTE abOption[2] = {0, 0};
    // With byTopPage 0x3F this is 0x3FFE and two bytes on a word chip, otherwise 0x3FFF and one
    // byte: the last word or byte of that page.
    const WORD wOptionAddr = static_cast<WORD>(byTopPage << 8 | (bWord ? 0xFE : 0xFF));
    const BOOL bOption = CodeTransfer(hDev, m_OwnWriteBlock, ICE_W_CODE, abOption, wOptionAddr, bWord ? 2 : 1, true) &&
        BoardAccepted(hDev);

    Log("Software Rest Power On\n");
    API_OZ4710_SetChipReset(hDev);

    BOOL bFilled = TRUE;
    if (bErase) {
        std::vector<BYTE> fill(dwCodeSize, byFill);
        fill.back() = 0;
        bFilled =
            CodeTransfer(hDev, m_OwnWriteBlock, ICE_W_CODE, fill.data(), 0, dwCodeSize, true) && BoardAccepted(hDev);
    }
    Log("BOOL COzDriverBase::API_ICE_UnlockProtect() Exit\n");
    // Only the three writes decide the result; the read-back is only logged and the reset's result
    // is not counted.
    return bCleared && bOption && bFilled;
}
