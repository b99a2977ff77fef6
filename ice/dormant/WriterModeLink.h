// CWriterModeLink: the writer-mode link over the board's HID interfaces (g_HidDevice). Each command
// is an 8-byte header sent alone to the command interface, then its data phase through the data
// interface: 64-byte blocks (ROM pages as 256-byte units) in the command's direction.
//
// Header: 'P', 'M', five parameter bytes, the command code. Parameter byte 2 + i carries what byte
// 7 + i carries in the storage command block (address in 2-3, code-form length in 4-6, memory-form
// length in 5-6); write codes go as they are, read code n as 0x80 + n, further codes from 0xE0.
//
// Code transfers first put the board into the writer sub-mode their ROM type and area need (the
// area is g_nWriterNvrFlag, set by the HID driver); code writes go padded with 0xFF to whole blocks.
// Every operation returns FALSE when a transfer fails; the board's refusals show message boxes.
#pragma once
#include <cstddef>
#include <string>

#include "ice/WriterModeRules.h"
#include "platform/WinTypes.h"

struct WriterHeader {
    BYTE ab[8];

    BYTE& operator[](std::size_t i) { return ab[i]; }
    BYTE operator[](std::size_t i) const { return ab[i]; }

    static constexpr WriterHeader Make(BYTE byCode) { return WriterHeader{{'P', 'M', 0, 0, 0, 0, 0, byCode}}; }
    void SetAddress(WORD wAddr)
    {
        ab[2] = static_cast<BYTE>(wAddr >> 8);
        ab[3] = static_cast<BYTE>(wAddr);
    }
    // Bytes 4-5 = the 16-bit block quotient, byte 6 = the remainder.
    void SetCodeLength(DWORD dwLen);
    // Byte 5 = the block quotient cut to 8 bits, byte 6 = the remainder.
    void SetMemoryLength(DWORD dwLen);
};
static_assert(sizeof(WriterHeader) == 8, "the writer-mode header is sent as 8 bytes");

// Codes the link adds to the storage protocol's.
inline constexpr BYTE WRITER_READ_CODE_BASE = 0x80;
enum : BYTE {
    WRITER_DEFINED_10 = 0x10,
    WRITER_DEFINED_15 = 0x15,
    WRITER_DEFINED_89 = 0x89,
    WRITER_BLOCK_WRITE = 0xE0,
    WRITER_BLOCK_READ = 0xE1,
    WRITER_DEFINED_E3 = 0xE3,
    WRITER_DEFINED_E4 = 0xE4,
    WRITER_DEFINED_E5 = 0xE5,
    WRITER_DEFINED_E6 = 0xE6,
    WRITER_BLOCK_READ_AT = 0xF3,
    WRITER_BLOCK_WRITE_AT = 0xF4,
    WRITER_DEFINED_F6 = 0xF6,
    WRITER_DEFINED_F7 = 0xF7,
    WRITER_DEFINED_F8 = 0xF8,
    WRITER_DEFINED_FF = 0xFF,
};

inline constexpr DWORD WRITER_ROM_IMAGE_SIZE = 16384;
// The control pattern: a fixed first byte, the caller's value, one of two bytes chosen by a flag, 0.
inline constexpr BYTE WRITER_CONTROL_PATTERN_FIRST = 0xC5;
inline constexpr BYTE WRITER_CONTROL_PATTERN_FLAG_SET = 0x5A;
inline constexpr BYTE WRITER_CONTROL_PATTERN_FLAG_CLEAR = 0xA5;

// Area of the last code read or write through the HID driver: 1 the NVR area, 0 the main area.
extern int g_nWriterNvrFlag;

// The writer sub-mode steps before a code transfer, by ROM type and area; for a memory write with
// control value byControl (bMemory) the types other than 0, 1, 2 and 6 use the control value.
WriterPlan PlanHidWriterEntry(bool bWrite, bool bNvr, UINT unRomType, bool bMemory = false, BYTE byControl = 0);

class CWriterModeLink {
public:
    virtual ~CWriterModeLink() = default;

    // --- Primitives ---------------------------------------------------------------------------------
    BOOL SendWriterHeader(const WriterHeader& header);
    BOOL SendWriterBlock(const WriterHeader& header, int n, const BYTE* pData);
    BOOL ReadWriterBlock(const WriterHeader& header, int n, BYTE* pBuf);

    // --- Commands -----------------------------------------------------------------------------------
    BOOL WriterRomPageWrite(BYTE byFirstPage, BYTE byPageCount, const BYTE* pData);  // pages x 256
    BOOL WriterRomPageWriteBytes(BYTE byPage, WORD wByteCount, const BYTE* pData);
    BOOL WriterRomWrite16K(const BYTE* pImage);
    // Enters writer mode with a sub-mode and checks the board took it.
    BOOL SetWriterControl(BYTE bySubMode);
    BOOL EnterWriterModeUnchecked();
    BOOL WriterEnterICEMode();
    BOOL WriterSetHWBreak();
    BOOL WriterSetBreakReturn(WORD wAddr, const BYTE* pCtx64);
    BOOL WriterChipReset();
    BOOL WriteWriterCode(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType);
    BOOL WriteWriterMemory(const BYTE* pData, WORD wAddr, UINT unSize, UINT unFlashSize, UINT unRomType,
                           BYTE byControl);
    BOOL WriterClearHWBreak();
    BOOL WriterSetClrBP(WORD wAddr, BYTE byData);
    BOOL WriterSetRetroCode(BYTE byCode);
    BOOL WriterWriteIRAM(const BYTE* pData, BYTE byAddr, WORD wLen);
    BOOL WriterWriteXRAM(const BYTE* pData, WORD wAddr, WORD wLen);
    BOOL WriterResetNoBreak();
    BOOL WriterSetNVR(BYTE byArea);
    BOOL WriterSetICEType(UINT unRomType, int nWaitPowerOn, int nBusy, int nIIC, BYTE byIceFlag1, BYTE bDelayMode,
                          BYTE byIceFlag3);
    // Erases the 2 KB sectors (8 pages each) below unPageCount pages.
    BOOL WriterErase(UINT unPageCount);
    BOOL WriterWriteSFR(BYTE bySfr, BYTE byValue);
    BOOL WriterCommand15(WORD wAddr, const BYTE* pBlock64);
    BOOL WriterRomPageRead(BYTE byFirstPage, BYTE byPageCount, BYTE* pBuf);  // pages x 256
    // Reads the 16 KB image twice and compares the second copy with pImage.
    BOOL WriterRomReadCompare16K(const BYTE* pImage);
    BOOL WriterReadPC(BYTE* pBuf64);
    BOOL WriterReadAllSFR(BYTE* pBuf128);
    // The board's last error code, 0xFF when the transfer failed.
    BYTE GetWriterErrCode();
    BYTE GetWriterCtrlStatus();
    // The board's version text (the reply block up to its first zero byte).
    BOOL ReadWriterVersion(std::string& strText);
    BOOL WriterReadIRAM(BYTE* pBuf, BYTE byAddr, WORD wLen);
    BOOL ReadWriterCode(BYTE* pBuf, WORD wAddr, UINT unLen, UINT unRomType);
    BOOL WriterReadXRAM(BYTE* pBuf, WORD wAddr, WORD wLen);
    BOOL WriterReadCodeICE(BYTE* pBuf, WORD wAddr, WORD wLen);
    BOOL WriterCommand89(WORD wAddr, BYTE byValue, BYTE byLength, BYTE* pBuf64);
    BOOL WriterBlockWrite(WORD wAddr, WORD wCount, const BYTE* pData);    // 0xE0
    BOOL WriterBlockRead(WORD wAddr, WORD wCount, BYTE* pBuf);            // 0xE1
    BOOL WriterBlockReadAt(WORD wAddr, WORD wCount, BYTE* pBuf);          // 0xF3
    BOOL WriterBlockWriteAt(WORD wAddr, WORD wCount, const BYTE* pData);  // 0xF4
    // The defined commands without a caller: 0x10, 0xE5, 0xFF (no data); 0xE3, 0xE4 (two words);
    // 0xE6, 0xF6, 0xF8 (one block in); 0xF7 (a value and three bytes).
    BOOL WriterPlainCommand(BYTE byCode);
    BOOL WriterWordsCommand(BYTE byCode, WORD w1, WORD w2);
    BOOL WriterBlockInCommand(BYTE byCode, BYTE* pBuf64);
    BOOL WriterCommandF7(BYTE byValue, const BYTE abBytes[3]);

    // Unlock of a protected chip: zeros at the bottom and at the option word, writer mode again and,
    // when bErase, the code area filled with byFill (its last byte 0).
    BOOL WriterUnlock(UINT unRomType, BYTE bErase, BYTE byFill);
    // The four-byte control pattern at address 0 after writer mode with bySubMode | 0x10.
    BOOL WriteControlPattern(BYTE bySubMode, BYTE byValue, BOOL bFlag);

private:
    BOOL RunPlan(const WriterPlan& plan, UINT unFlashSize);
    // Code write (0x06) of whole 0xFF-padded blocks / code read (0x86) of whole blocks.
    BOOL SendCode(WORD wAddr, const BYTE* pData, DWORD dwSize);
    BOOL ReceiveCode(WORD wAddr, BYTE* pBuf, DWORD dwLen);
    // Memory-form transfers (IRAM, XRAM, code in ICE mode); whole zero-padded blocks.
    BOOL MemoryWrite(WriterHeader header, const BYTE* pData, DWORD dwLen);
    BOOL MemoryRead(WriterHeader header, BYTE* pBuf, DWORD dwLen);
    // Headers with a 16-bit address and count at bytes nAt, nAt + 1 and nAt + 2, nAt + 3.
    static WriterHeader AddressCountHeader(BYTE byCode, int nAt, WORD wAddr, WORD wCount);
};
