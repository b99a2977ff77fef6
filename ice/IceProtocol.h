// The ICE board's command protocol: the 16-byte command block, its command codes, the two length
// encodings and the constants the board firmware shares with the driver.
//
// A block is sent whole as the command descriptor of one vendor storage command. Byte 0 says the
// direction of the data phase (0xD2 host to ICE or no data, 0xD3 ICE to host), bytes 1-4 are the guard
// bytes, byte 6 the command code, bytes 7-11 parameters, byte 12 the extra byte of set ICE type.
// Long-lived blocks keep their parameter bytes between commands: an operation sets byte 6 and only its
// own parameters.
#pragma once
#include <cstddef>

#include "platform/WinTypes.h"

inline constexpr BYTE ICE_DIR_WRITE = 0xD2;
inline constexpr BYTE ICE_DIR_READ = 0xD3;

// Protocol constants the board firmware recognises.
inline constexpr BYTE ICE_GUARD_BYTES[4] = {0x4F, 0x5A, 0x50, 0x4D};
inline constexpr BYTE ICE_VERSION_ECHO[2] = {0x5A, 0xA5};

inline constexpr DWORD ICE_BLOCK_SIZE = 64;
inline constexpr DWORD ICE_PAGE_SIZE = 256;
// The largest data phase one exchange carries.
inline constexpr DWORD ICE_MAX_DATA_LENGTH = 66048;
// Longest transfer the memory length form encodes: its block quotient is 8 bits wide.
inline constexpr DWORD ICE_MAX_MEMORY_FORM_LENGTH = 255 * ICE_BLOCK_SIZE + ICE_BLOCK_SIZE - 1;

// Write command codes (byte 0 = 0xD2).
enum : BYTE {
    ICE_W_ROM_PAGE = 0,
    ICE_W_ENTER_WRITER = 1,
    ICE_W_ENTER_ICE = 2,
    ICE_W_SET_HW_BREAK = 3,
    ICE_W_BREAK_RETURN = 4,
    ICE_W_CHIP_RESET = 5,
    ICE_W_CODE = 6,
    ICE_W_CLEAR_HW_BREAK = 7,
    ICE_W_SET_CLR_BP = 8,
    ICE_W_RETRO_CODE = 9,
    ICE_W_IRAM = 10,
    ICE_W_XRAM = 11,
    ICE_W_ALL_SFR = 12,
    ICE_W_RESET_NO_BREAK = 13,
    ICE_W_SET_NVR = 14,
    ICE_W_SET_ICE_TYPE = 15,
    ICE_W_ERASE_SECTOR = 17,
    ICE_W_LOAD_CODE_PAGE = 18,
    ICE_W_STORE_CODE_PAGE = 19,
    ICE_W_SFR = 20,
    ICE_W_POWER_ON_RESET = 22,
};

// Read command codes (byte 0 = 0xD3).
enum : BYTE {
    ICE_R_ROM_PAGE = 0,
    ICE_R_PC = 1,
    ICE_R_ALL_SFR = 2,
    ICE_R_ERR_CODE = 3,
    ICE_R_CTRL_STATUS = 4,
    ICE_R_IRAM = 5,
    ICE_R_CODE = 6,
    ICE_R_XRAM = 7,
    ICE_R_CODE_ICE = 8,
};

// Board error codes (reply byte 0 of the error-code read).
enum : BYTE {
    ICE_ERR_NONE = 0,
    ICE_ERR_WRITER_CONTROL = 8,
    ICE_ERR_BUSY = 16,
    ICE_ERR_READ_FAILED = 0xFF,
};

// Log text of a board error code, or nullptr for codes that are not logged.
const char* IceErrorText(BYTE byCode);

struct ICECommandBlock {
    BYTE ab[16];

    BYTE& operator[](std::size_t i) { return ab[i]; }
    BYTE operator[](std::size_t i) const { return ab[i]; }

    // A block with its direction and guard bytes set and every other byte zero.
    static constexpr ICECommandBlock Make(BYTE byDir, BYTE byCode = 0)
    {
        ICECommandBlock cb{};
        cb.ab[0] = byDir;
        for (int i = 0; i < 4; ++i)
            cb.ab[1 + i] = ICE_GUARD_BYTES[i];
        cb.ab[6] = byCode;
        return cb;
    }

    void SetAddress(WORD wAddr)
    {
        ab[7] = static_cast<BYTE>(wAddr >> 8);
        ab[8] = static_cast<BYTE>(wAddr);
    }
    // Memory form: byte 10 = the block quotient cut to 8 bits, byte 11 = the remainder.
    void SetMemoryLength(DWORD dwLen)
    {
        ab[10] = static_cast<BYTE>(dwLen / ICE_BLOCK_SIZE);
        ab[11] = static_cast<BYTE>(dwLen % ICE_BLOCK_SIZE);
    }
    // Code form: the memory form with the block quotient's high byte in byte 9 (bytes 9-10 the 16-bit
    // quotient, high byte first).
    void SetCodeLength(DWORD dwLen)
    {
        ab[9] = static_cast<BYTE>(dwLen / ICE_BLOCK_SIZE >> 8);
        SetMemoryLength(dwLen);
    }
};
static_assert(sizeof(ICECommandBlock) == 16, "the command block is sent whole as a 16-byte CDB");

// Whole 64-byte blocks a transfer of dwLen bytes moves.
constexpr DWORD IceBlockCount(DWORD dwLen) { return dwLen / ICE_BLOCK_SIZE + (dwLen % ICE_BLOCK_SIZE ? 1 : 0); }
// Blocks moved by a memory-form transfer: the quotient is cut to 8 bits as the board will read it.
constexpr DWORD IceMemoryFormBlockCount(DWORD dwLen) { return IceBlockCount(dwLen % (256 * ICE_BLOCK_SIZE)); }
