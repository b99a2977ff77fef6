// The board's 64-byte status block (the reply of the read-PC command; pIceReadBuf receives it and run
// control keeps the one of the last halt in pIceStatus) and the break-return context block.
#pragma once
#include <cstddef>

#include "platform/WinTypes.h"

inline constexpr std::size_t STATUS_PSW = 0;
inline constexpr std::size_t STATUS_IRAM01 = 1;  // internal RAM 0x01
inline constexpr std::size_t STATUS_IRAM10 = 2;  // internal RAM 0x10-0x14
inline constexpr std::size_t STATUS_SP3 = 7;     // SP + 3: the halt's return address lies below it
inline constexpr std::size_t STATUS_IRAM00 = 8;  // internal RAM 0x00
inline constexpr std::size_t STATUS_PC = 9;      // low byte first; 0xFFFF while the target runs
inline constexpr std::size_t STATUS_ACC = 11;
inline constexpr std::size_t STATUS_SFRF8 = 12;  // bit 0 selects the active data pointer
inline constexpr std::size_t STATUS_DPTR1 = 13;  // low byte first
inline constexpr std::size_t STATUS_DPTR0 = 15;
inline constexpr std::size_t STATUS_BLOCK_SIZE = 64;
inline constexpr WORD PC_RUNNING = 0xFFFF;

inline WORD StatusPC(const BYTE* pStatus)
{
    return static_cast<WORD>(pStatus[STATUS_PC] | pStatus[STATUS_PC + 1] << 8);
}

inline void SetStatusPC(BYTE* pStatus, WORD wPC)
{
    pStatus[STATUS_PC] = static_cast<BYTE>(wPC);
    pStatus[STATUS_PC + 1] = static_cast<BYTE>(wPC >> 8);
}

// Break-return context: the first 12 of its 64 bytes are used.
inline constexpr std::size_t CONTEXT_DPTR0 = 0;
inline constexpr std::size_t CONTEXT_DPTR1 = 2;
inline constexpr std::size_t CONTEXT_IRAM11 = 4;
inline constexpr std::size_t CONTEXT_IRAM12 = 5;
inline constexpr std::size_t CONTEXT_SP1 = 6;  // SP + 1
inline constexpr std::size_t CONTEXT_SFRF8 = 7;
inline constexpr std::size_t CONTEXT_IRAM00 = 8;
inline constexpr std::size_t CONTEXT_IRAM01 = 9;
inline constexpr std::size_t CONTEXT_PSW = 10;
inline constexpr std::size_t CONTEXT_ACC = 11;
inline constexpr std::size_t CONTEXT_USED = 12;
