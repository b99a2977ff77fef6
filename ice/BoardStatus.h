// The board's 64-byte status block (the reply of the read-PC command; pIceReadBuf receives it and run
// control keeps the one of the last halt in pIceStatus) and the break-return context block.
#pragma once
#include <cstddef>
#include <cstring>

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
inline constexpr std::size_t STATUS_IRAM10_BYTES = 5;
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

// A status block read through its fields. It views a block the ICE link keeps; the setters change that
// block (run control keeps edits of SP and the data pointers there until the next resume).
class CBoardStatus {
public:
    explicit CBoardStatus(BYTE* pBlock) : m_pBlock(pBlock) { }

    WORD PC() const { return StatusPC(m_pBlock); }
    // Nothing but zeros: what a read leaves that the board acknowledged without carrying it out. No
    // halt looks like it (PC 0 with SP 0xFD and every register clear).
    bool IsBlank() const
    {
        for (std::size_t i = 0; i < STATUS_BLOCK_SIZE; ++i)
            if (m_pBlock[i] != 0)
                return false;
        return true;
    }
    void SetPC(WORD wPC) { SetStatusPC(m_pBlock, wPC); }
    bool IsRunning() const { return PC() == PC_RUNNING; }

    BYTE PSW() const { return m_pBlock[STATUS_PSW]; }
    BYTE ACC() const { return m_pBlock[STATUS_ACC]; }
    BYTE SfrF8() const { return m_pBlock[STATUS_SFRF8]; }
    // The block keeps SP + 3.
    BYTE SP() const { return static_cast<BYTE>(m_pBlock[STATUS_SP3] - 3); }
    BYTE SpPlus3() const { return m_pBlock[STATUS_SP3]; }
    void SetSP(BYTE bySP) { m_pBlock[STATUS_SP3] = static_cast<BYTE>(bySP + 3); }

    // Data pointer 0 or 1, half 0 the low byte and 1 the high one.
    int ActiveDptr() const { return SfrF8() & 1; }
    BYTE DptrByte(int nDptr, int nHalf) const { return m_pBlock[DptrOffset(nDptr) + nHalf]; }
    void SetDptrByte(int nDptr, int nHalf, BYTE byValue) { m_pBlock[DptrOffset(nDptr) + nHalf] = byValue; }

    BYTE Iram00() const { return m_pBlock[STATUS_IRAM00]; }
    BYTE Iram01() const { return m_pBlock[STATUS_IRAM01]; }
    // Internal RAM 0x10-0x14 into pDst.
    void CopyIram10(BYTE* pDst) const { std::memcpy(pDst, m_pBlock + STATUS_IRAM10, STATUS_IRAM10_BYTES); }

private:
    static std::size_t DptrOffset(int nDptr) { return nDptr ? STATUS_DPTR1 : STATUS_DPTR0; }

    BYTE* m_pBlock;
};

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

// The used bytes of the break-return context in their order on the wire (data pointers low byte first).
struct BreakReturnContext {
    BYTE abDptr0[2];
    BYTE abDptr1[2];
    BYTE byIram11;
    BYTE byIram12;
    BYTE bySpPlus1;
    BYTE bySfrF8;
    BYTE byIram00;
    BYTE byIram01;
    BYTE byPSW;
    BYTE byACC;
};
static_assert(sizeof(BreakReturnContext) == CONTEXT_USED, "the context's used bytes, as the board reads them");
static_assert(offsetof(BreakReturnContext, abDptr1) == CONTEXT_DPTR1 &&
                  offsetof(BreakReturnContext, byIram11) == CONTEXT_IRAM11 &&
                  offsetof(BreakReturnContext, bySpPlus1) == CONTEXT_SP1 &&
                  offsetof(BreakReturnContext, bySfrF8) == CONTEXT_SFRF8 &&
                  offsetof(BreakReturnContext, byIram00) == CONTEXT_IRAM00 &&
                  offsetof(BreakReturnContext, byPSW) == CONTEXT_PSW &&
                  offsetof(BreakReturnContext, byACC) == CONTEXT_ACC,
              "each field at its place in the context block");
