// The simulated board's 8051 core: every opcode of the standard instruction set, decoded through one
// table, plus the board's break opcode 0xA5. Two data pointers, selected by bit 0 of SFR 0xF8, as on
// the emulated chip family. No peripherals and no interrupts: the target is driven only by code.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

using Space64K = std::array<std::uint8_t, 0x10000>;

class Cpu8051 {
public:
    static constexpr std::uint8_t kBreakOpcode = 0xA5;

    enum class Result { Ok, Break };

    // One row of the decoder table.
    struct OpInfo {
        const char* mnemonic;
        std::uint8_t length;
        std::uint8_t cycles;  // machine cycles (12 clocks each)
        void (*exec)(Cpu8051&, std::uint8_t op);
    };

    // SFR addresses the core gives a meaning to.
    enum Sfr : std::uint8_t {
        P0 = 0x80,
        SP = 0x81,
        DPL = 0x82,
        DPH = 0x83,
        PCON = 0x87,
        P1 = 0x90,
        P2 = 0xA0,
        P3 = 0xB0,
        PSW = 0xD0,
        ACC = 0xE0,
        B = 0xF0,
        DPS = 0xF8
    };
    enum PswBit : std::uint8_t { kCY = 0x80, kAC = 0x40, kF0 = 0x20, kRS = 0x18, kOV = 0x04, kP = 0x01 };

    Cpu8051(Space64K& code, Space64K& xdata) : m_code(code), m_xdata(xdata) { reset(); }

    static const OpInfo& Info(std::uint8_t op);

    // Reset as the chip does: PC 0, SP 7, ports 0xFF, the other SFRs 0; internal RAM is kept.
    void reset();
    // Executes the instruction at PC. The break opcode executes nothing: PC moves past it and the
    // result is Break.
    Result step();
    // Executes `op` as if it had been fetched at PC (its operands follow PC), as the board does with
    // the opcode a break displaced.
    Result execute(std::uint8_t op);

    std::uint16_t pc = 0;
    std::array<std::uint8_t, 256> iram{};

    std::uint64_t instructions() const { return m_instructions; }
    std::uint64_t cycles() const { return m_cycles; }

    // SFR access as the target program sees it (DPL/DPH of the active pointer, PSW with parity).
    std::uint8_t sfr(std::uint8_t addr) const;
    void setSfr(std::uint8_t addr, std::uint8_t value);
    std::uint8_t acc() const { return raw(ACC); }
    void setAcc(std::uint8_t v) { raw(ACC) = v; }
    std::uint8_t psw() const { return sfr(PSW); }
    std::uint8_t sp() const { return raw(SP); }
    int activeDptr() const { return raw(DPS) & 1; }
    std::uint16_t dptr(int which) const { return m_dptr[which & 1]; }
    void setDptr(int which, std::uint16_t v) { m_dptr[which & 1] = v; }

    // Operand access used by the decoder table.
    std::uint8_t fetch() { return m_code[pc++]; }
    std::uint8_t readDirect(std::uint8_t addr) const { return addr < 0x80 ? iram[addr] : sfr(addr); }
    void writeDirect(std::uint8_t addr, std::uint8_t v)
    {
        if (addr < 0x80)
            iram[addr] = v;
        else
            setSfr(addr, v);
    }
    bool readBit(std::uint8_t bit) const;
    void writeBit(std::uint8_t bit, bool v);
    std::uint8_t& reg(int n) { return iram[(raw(PSW) & kRS) | (n & 7)]; }
    std::uint8_t& indirect(int i) { return iram[reg(i & 1)]; }
    std::uint8_t code(std::uint16_t addr) const { return m_code[addr]; }
    std::uint8_t& xdata(std::uint16_t addr) { return m_xdata[addr]; }
    void push(std::uint8_t v)
    {
        ++raw(SP);
        iram[raw(SP)] = v;
    }
    std::uint8_t pop() { return iram[raw(SP)--]; }
    bool flag(std::uint8_t mask) const { return raw(PSW) & mask; }
    void setFlag(std::uint8_t mask, bool on) { raw(PSW) = on ? (raw(PSW) | mask) : (raw(PSW) & ~mask); }
    void jumpRel(std::uint8_t rel) { pc = static_cast<std::uint16_t>(pc + static_cast<std::int8_t>(rel)); }

private:
    std::uint8_t& raw(std::uint8_t addr) { return m_sfr[addr - 0x80]; }
    std::uint8_t raw(std::uint8_t addr) const { return m_sfr[addr - 0x80]; }

    Space64K& m_code;
    Space64K& m_xdata;
    std::array<std::uint8_t, 128> m_sfr{};
    std::array<std::uint16_t, 2> m_dptr{};
    std::uint64_t m_instructions = 0;
    std::uint64_t m_cycles = 0;
};

}  // namespace sim
