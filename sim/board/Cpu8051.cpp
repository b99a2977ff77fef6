/*
 * Runs the 8051 core through a 256-row decoder table built once at start-up; each row holds
 * mnemonic, length, machine cycles and handler, and execute counts the opcode and calls the
 * handler. Handlers fetch their own operand bytes from PC in encoding order, so by the time
 * relative branches or MOVC @A+PC use PC it already points at the next instruction. Direct
 * addresses below 0x80 reach internal RAM; the rest go through sfr and setSfr, which map DPL and
 * DPH to the active data pointer and derive PSW parity from ACC.
 */
#include "sim/board/Cpu8051.h"

#include <bit>

namespace sim {
namespace {

using C = Cpu8051;
using u8 = std::uint8_t;
using u16 = std::uint16_t;

constexpr u8 kCY = C::kCY, kAC = C::kAC, kOV = C::kOV;

// Source operand of the arithmetic and logic rows: low nibble 4 = #data, 5 = direct, 6-7 = @Ri,
// 8-F = Rn.
u8 Src(C& c, u8 op)
{
    // The #data or direct byte is consumed from the code stream here; for @Ri and Rn the register
    // comes from the opcode's low bits, so 0x2E (ADD A,R6) reads reg 6 and 0x27 reads @R1.
    switch (op & 0x0F) {
    case 0x4: return c.fetch();
    case 0x5: return c.readDirect(c.fetch());
    case 0x6:
    case 0x7: return c.indirect(op);
    default: return c.reg(op);
    }
}

// Works on a 9-bit sum: CY is bit 8, AC a carry out of bit 3, OV set when both operands share a
// sign the result lacks. 0x7F + 0x01 gives 0x80 with CY 0, AC 1, OV 1.
void Add(C& c, u8 b, bool carry)
{
    const unsigned a = c.acc();
    const unsigned r = a + b + carry;
    c.setFlag(kCY, r > 0xFF);
    c.setFlag(kAC, (a & 0x0F) + (b & 0x0F) + carry > 0x0F);
    c.setFlag(kOV, (~(a ^ b) & (a ^ r) & 0x80) != 0);
    c.setAcc(static_cast<u8>(r));
}

// Subtracts b and the current CY in a signed int, so a negative result is the borrow; OV is set
// when the operands' signs differ and the result's sign differs from a. 0x80 - 0x01 with CY 0
// gives 0x7F, CY 0, AC 1, OV 1.
void Subb(C& c, u8 b)
{
    const int a = c.acc();
    const int borrow = c.flag(kCY);
    const int r = a - b - borrow;
    c.setFlag(kCY, r < 0);
    c.setFlag(kAC, (a & 0x0F) - (b & 0x0F) - borrow < 0);
    c.setFlag(kOV, ((a ^ b) & (a ^ r) & 0x80) != 0);
    c.setAcc(static_cast<u8>(r));
}

// The return address is pushed low byte first, so Ret pops high then low; pc here is already past
// the call's operands.
void Call(C& c, u16 target)
{
    c.push(static_cast<u8>(c.pc));
    c.push(static_cast<u8>(c.pc >> 8));
    c.pc = target;
}

void Branch(C& c, bool taken)
{
    // The offset is always fetched, so PC moves past it whether or not the branch is taken, and
    // the jump is relative to the next instruction.
    const u8 rel = c.fetch();
    if (taken)
        c.jumpRel(rel);
}

u16 Addr11(C& c, u8 op)
{
    const u8 lo = c.fetch();
    // Keeps the top five bits of the advanced PC and takes address bits 8-10 from the opcode's top
    // three bits: op 0x21, low byte 0x34, PC 0x1236 gives 0x0134.
    return static_cast<u16>((c.pc & 0xF800) | ((op & 0xE0) << 3) | lo);
}

u16 Addr16(C& c)
{
    const u8 hi = c.fetch();
    const u8 lo = c.fetch();
    return static_cast<u16>(hi << 8 | lo);
}

void Cjne(C& c, u8 a, u8 b)
{
    // Unsigned compare; the compare operand is fetched as an argument before this runs, so the
    // offset Branch fetches is the last byte.
    c.setFlag(kCY, a < b);
    Branch(c, a != b);
}

// MOVX @Ri: P2 gives the page and Ri itself the offset (not the RAM byte Ri points at).
u16 PageAddr(C& c, u8 op) { return static_cast<u16>(c.sfr(C::P2) << 8 | c.reg(op & 1)); }

// Read-modify-write of a direct byte.
template <class F>
void Rmw(C& c, u8 addr, F f)
{
    // Goes through readDirect and writeDirect, so SFR targets get the DPL/DPH mapping and PSW
    // writes drop the parity bit.
    c.writeDirect(addr, f(c.readDirect(addr)));
}

// --- the rows of the table ---

void Nop(C&, u8) { }
void Ajmp(C& c, u8 op) { c.pc = Addr11(c, op); }
void Ljmp(C& c, u8) { c.pc = Addr16(c); }
void Acall(C& c, u8 op) { Call(c, Addr11(c, op)); }
void Lcall(C& c, u8) { Call(c, Addr16(c)); }
void Ret(C& c, u8)
{
    const u8 hi = c.pop();
    const u8 lo = c.pop();
    c.pc = static_cast<u16>(hi << 8 | lo);
}
void Sjmp(C& c, u8) { Branch(c, true); }
void JmpADptr(C& c, u8) { c.pc = static_cast<u16>(c.acc() + c.dptr(c.activeDptr())); }

void RrA(C& c, u8) { c.setAcc(std::rotr(c.acc(), 1)); }
void RlA(C& c, u8) { c.setAcc(std::rotl(c.acc(), 1)); }
// Nine-bit rotate through carry: A 0x01 with CY 1 becomes 0x80 with CY 1.
void RrcA(C& c, u8)
{
    const u8 a = c.acc();
    c.setAcc(static_cast<u8>(a >> 1 | (c.flag(kCY) ? 0x80 : 0)));
    c.setFlag(kCY, a & 1);
}
void RlcA(C& c, u8)
{
    const u8 a = c.acc();
    c.setAcc(static_cast<u8>(a << 1 | (c.flag(kCY) ? 1 : 0)));
    c.setFlag(kCY, a & 0x80);
}
// Rotating by four swaps the nibbles, so 0x3C becomes 0xC3.
void SwapA(C& c, u8) { c.setAcc(std::rotl(c.acc(), 4)); }
void ClrA(C& c, u8) { c.setAcc(0); }
void CplA(C& c, u8) { c.setAcc(static_cast<u8>(~c.acc())); }

// These increments and decrements wrap at 8 bits and never call setFlag.
void IncA(C& c, u8) { c.setAcc(static_cast<u8>(c.acc() + 1)); }
void IncDir(C& c, u8)
{
    Rmw(c, c.fetch(), [](u8 v) { return static_cast<u8>(v + 1); });
}
void IncInd(C& c, u8 op) { ++c.indirect(op); }
void IncReg(C& c, u8 op) { ++c.reg(op); }
void IncDptr(C& c, u8) { c.setDptr(c.activeDptr(), static_cast<u16>(c.dptr(c.activeDptr()) + 1)); }
void DecA(C& c, u8) { c.setAcc(static_cast<u8>(c.acc() - 1)); }
void DecDir(C& c, u8)
{
    Rmw(c, c.fetch(), [](u8 v) { return static_cast<u8>(v - 1); });
}
void DecInd(C& c, u8 op) { --c.indirect(op); }
void DecReg(C& c, u8 op) { --c.reg(op); }

void AddOp(C& c, u8 op) { Add(c, Src(c, op), false); }
void AddcOp(C& c, u8 op) { Add(c, Src(c, op), c.flag(kCY)); }
void SubbOp(C& c, u8 op) { Subb(c, Src(c, op)); }
void OrlA(C& c, u8 op) { c.setAcc(c.acc() | Src(c, op)); }
void AnlA(C& c, u8 op) { c.setAcc(c.acc() & Src(c, op)); }
void XrlA(C& c, u8 op) { c.setAcc(c.acc() ^ Src(c, op)); }
void OrlDirA(C& c, u8)
{
    Rmw(c, c.fetch(), [&](u8 v) { return static_cast<u8>(v | c.acc()); });
}
void AnlDirA(C& c, u8)
{
    Rmw(c, c.fetch(), [&](u8 v) { return static_cast<u8>(v & c.acc()); });
}
void XrlDirA(C& c, u8)
{
    Rmw(c, c.fetch(), [&](u8 v) { return static_cast<u8>(v ^ c.acc()); });
}
void OrlDirImm(C& c, u8)
{
    // Destination and immediate are fetched in separate statements because two fetches as call
    // arguments would be unsequenced.
    const u8 d = c.fetch();
    const u8 imm = c.fetch();
    Rmw(c, d, [=](u8 v) { return static_cast<u8>(v | imm); });
}
void AnlDirImm(C& c, u8)
{
    const u8 d = c.fetch();
    const u8 imm = c.fetch();
    Rmw(c, d, [=](u8 v) { return static_cast<u8>(v & imm); });
}
void XrlDirImm(C& c, u8)
{
    const u8 d = c.fetch();
    const u8 imm = c.fetch();
    Rmw(c, d, [=](u8 v) { return static_cast<u8>(v ^ imm); });
}

void Mul(C& c, u8)
{
    // The 16-bit product is split into B:A and OV flags one above 0xFF: 0x20 * 0x10 = 0x200 leaves
    // A 0x00, B 0x02, OV 1.
    const unsigned r = c.acc() * c.sfr(C::B);
    c.setAcc(static_cast<u8>(r));
    c.setSfr(C::B, static_cast<u8>(r >> 8));
    c.setFlag(kCY, false);
    c.setFlag(kOV, r > 0xFF);
}
void Div(C& c, u8)
{
    // A gets the quotient and B the remainder, so 0x17 / 0x05 gives A 0x04, B 0x03; CY is always
    // cleared.
    const u8 a = c.acc(), b = c.sfr(C::B);
    c.setFlag(kCY, false);
    c.setFlag(kOV, b == 0);
    if (b == 0)
        return;  // A and B are left as they were
    c.setAcc(static_cast<u8>(a / b));
    c.setSfr(C::B, static_cast<u8>(a % b));
}
void DaA(C& c, u8)
{
    unsigned a = c.acc();
    bool cy = c.flag(kCY);
    // Adds 6 when the low digit exceeds 9 or AC is set, then 0x60 when the high digit exceeds 9 or
    // a carry is pending; CY is only ever set here. A 0x9A gives 0xA0, then 0x100, so A 0x00 with
    // CY 1.
    if ((a & 0x0F) > 9 || c.flag(kAC)) {
        a += 0x06;
        if (a > 0xFF)
            cy = true;
        a &= 0xFF;
    }
    if ((a & 0xF0) > 0x90 || cy) {
        a += 0x60;
        if (a > 0xFF)
            cy = true;
    }
    c.setAcc(static_cast<u8>(a));
    c.setFlag(kCY, cy);
}

void Jbc(C& c, u8)
{
    // The bit is cleared only when it was set, before the offset is fetched.
    const u8 bit = c.fetch();
    const bool set = c.readBit(bit);
    if (set)
        c.writeBit(bit, false);
    Branch(c, set);
}
void Jb(C& c, u8) { Branch(c, c.readBit(c.fetch())); }
void Jnb(C& c, u8) { Branch(c, !c.readBit(c.fetch())); }
void Jc(C& c, u8) { Branch(c, c.flag(kCY)); }
void Jnc(C& c, u8) { Branch(c, !c.flag(kCY)); }
void Jz(C& c, u8) { Branch(c, c.acc() == 0); }
void Jnz(C& c, u8) { Branch(c, c.acc() != 0); }

void OrlCBit(C& c, u8) { c.setFlag(kCY, c.readBit(c.fetch()) || c.flag(kCY)); }
void OrlCNotBit(C& c, u8) { c.setFlag(kCY, !c.readBit(c.fetch()) || c.flag(kCY)); }
void AnlCBit(C& c, u8) { c.setFlag(kCY, c.readBit(c.fetch()) && c.flag(kCY)); }
void AnlCNotBit(C& c, u8) { c.setFlag(kCY, !c.readBit(c.fetch()) && c.flag(kCY)); }
void MovCBit(C& c, u8) { c.setFlag(kCY, c.readBit(c.fetch())); }
void MovBitC(C& c, u8) { c.writeBit(c.fetch(), c.flag(kCY)); }
void CplBit(C& c, u8)
{
    const u8 bit = c.fetch();
    c.writeBit(bit, !c.readBit(bit));
}
void ClrBit(C& c, u8) { c.writeBit(c.fetch(), false); }
void SetbBit(C& c, u8) { c.writeBit(c.fetch(), true); }
void CplC(C& c, u8) { c.setFlag(kCY, !c.flag(kCY)); }
void ClrC(C& c, u8) { c.setFlag(kCY, false); }
void SetbC(C& c, u8) { c.setFlag(kCY, true); }

void MovA(C& c, u8 op) { c.setAcc(Src(c, op)); }
// The destination byte comes first in the code stream, fetched in its own statement so it is read
// before the immediate.
void MovDirImm(C& c, u8)
{
    const u8 d = c.fetch();
    c.writeDirect(d, c.fetch());
}
void MovIndImm(C& c, u8 op)
{
    const u8 v = c.fetch();
    c.indirect(op) = v;
}
void MovRegImm(C& c, u8 op)
{
    const u8 v = c.fetch();
    c.reg(op) = v;
}
void MovDirDir(C& c, u8)
{
    // Here the first operand byte is the source and the second the destination.
    const u8 src = c.fetch();
    const u8 dst = c.fetch();
    c.writeDirect(dst, c.readDirect(src));
}
void MovDirInd(C& c, u8 op)
{
    const u8 d = c.fetch();
    c.writeDirect(d, c.indirect(op));
}
void MovDirReg(C& c, u8 op)
{
    const u8 d = c.fetch();
    c.writeDirect(d, c.reg(op));
}
void MovIndDir(C& c, u8 op)
{
    const u8 v = c.readDirect(c.fetch());
    c.indirect(op) = v;
}
void MovRegDir(C& c, u8 op)
{
    const u8 v = c.readDirect(c.fetch());
    c.reg(op) = v;
}
void MovDirA(C& c, u8) { c.writeDirect(c.fetch(), c.acc()); }
void MovIndA(C& c, u8 op) { c.indirect(op) = c.acc(); }
void MovRegA(C& c, u8 op) { c.reg(op) = c.acc(); }
void MovDptrImm(C& c, u8) { c.setDptr(c.activeDptr(), Addr16(c)); }
// PC already points past this one-byte instruction, so A 0x02 reads the code byte two past the
// next instruction.
void MovcPc(C& c, u8) { c.setAcc(c.code(static_cast<u16>(c.pc + c.acc()))); }
void MovcDptr(C& c, u8) { c.setAcc(c.code(static_cast<u16>(c.dptr(c.activeDptr()) + c.acc()))); }
void MovxADptr(C& c, u8) { c.setAcc(c.xdata(c.dptr(c.activeDptr()))); }
void MovxAInd(C& c, u8 op) { c.setAcc(c.xdata(PageAddr(c, op))); }
void MovxDptrA(C& c, u8) { c.xdata(c.dptr(c.activeDptr())) = c.acc(); }
void MovxIndA(C& c, u8 op) { c.xdata(PageAddr(c, op)) = c.acc(); }

void Push(C& c, u8)
{
    const u8 d = c.fetch();
    c.setSfr(C::SP, static_cast<u8>(c.sp() + 1));  // SP moves first, so PUSH SP stores the new value
    c.iram[c.sp()] = c.readDirect(d);
}
// Reads at SP and decrements before writing the destination, so POP SP leaves the popped byte in
// SP.
void Pop(C& c, u8)
{
    const u8 d = c.fetch();
    const u8 v = c.pop();
    c.writeDirect(d, v);
}
void XchDir(C& c, u8)
{
    const u8 d = c.fetch();
    const u8 v = c.readDirect(d);
    c.writeDirect(d, c.acc());
    c.setAcc(v);
}
void XchInd(C& c, u8 op)
{
    const u8 v = c.indirect(op);
    c.indirect(op) = c.acc();
    c.setAcc(v);
}
void XchReg(C& c, u8 op)
{
    const u8 v = c.reg(op);
    c.reg(op) = c.acc();
    c.setAcc(v);
}
// Swaps only the low nibbles: A 0x12 and @Ri 0x34 become 0x14 and 0x32.
void Xchd(C& c, u8 op)
{
    u8& m = c.indirect(op);
    const u8 a = c.acc();
    c.setAcc(static_cast<u8>((a & 0xF0) | (m & 0x0F)));
    m = static_cast<u8>((m & 0xF0) | (a & 0x0F));
}

void CjneAImm(C& c, u8) { Cjne(c, c.acc(), c.fetch()); }
void CjneADir(C& c, u8) { Cjne(c, c.acc(), c.readDirect(c.fetch())); }
void CjneIndImm(C& c, u8 op) { Cjne(c, c.indirect(op), c.fetch()); }
void CjneRegImm(C& c, u8 op) { Cjne(c, c.reg(op), c.fetch()); }
// Writes back through writeDirect, so an SFR target goes through setSfr; a counter at 0 wraps to
// 0xFF and the branch is taken.
void DjnzDir(C& c, u8)
{
    const u8 d = c.fetch();
    const u8 v = static_cast<u8>(c.readDirect(d) - 1);
    c.writeDirect(d, v);
    Branch(c, v != 0);
}
void DjnzReg(C& c, u8 op) { Branch(c, --c.reg(op) != 0); }

using Table = std::array<C::OpInfo, 256>;

// Rows of the same operation over @R0-@R1 (2), R0-R7 (8) or the eight AJMP/ACALL pages.
void Row(Table& t, unsigned first, unsigned count, unsigned step, C::OpInfo info)
{
    // Fills count entries spaced step apart: first 0x01 with step 0x20 fills 0x01, 0x21 up to
    // 0xE1.
    for (unsigned i = 0; i < count; ++i)
        t[first + i * step] = info;
}

// Arithmetic and logic rows: #data at x4 (2 bytes), direct at x5 (2 bytes), @Ri at x6-x7, Rn at
// x8-xF.
void AluRow(Table& t, unsigned base, const char* name, void (*f)(C&, u8))
{
    t[base + 4] = {name, 2, 1, f};
    t[base + 5] = {name, 2, 1, f};
    Row(t, base + 6, 2, 1, {name, 1, 1, f});
    Row(t, base + 8, 8, 1, {name, 1, 1, f});
}

Table Build()
{
    // Value-initialised, so a row no call fills has a null exec, which execute treats like the
    // break opcode.
    Table t{};
    Row(t, 0x01, 8, 0x20, {"AJMP", 2, 2, Ajmp});
    Row(t, 0x11, 8, 0x20, {"ACALL", 2, 2, Acall});
    t[0x00] = {"NOP", 1, 1, Nop};
    t[0x02] = {"LJMP", 3, 2, Ljmp};
    t[0x03] = {"RR A", 1, 1, RrA};
    t[0x04] = {"INC A", 1, 1, IncA};
    t[0x05] = {"INC dir", 2, 1, IncDir};
    Row(t, 0x06, 2, 1, {"INC @Ri", 1, 1, IncInd});
    Row(t, 0x08, 8, 1, {"INC Rn", 1, 1, IncReg});
    t[0x10] = {"JBC", 3, 2, Jbc};
    t[0x12] = {"LCALL", 3, 2, Lcall};
    t[0x13] = {"RRC A", 1, 1, RrcA};
    t[0x14] = {"DEC A", 1, 1, DecA};
    t[0x15] = {"DEC dir", 2, 1, DecDir};
    Row(t, 0x16, 2, 1, {"DEC @Ri", 1, 1, DecInd});
    Row(t, 0x18, 8, 1, {"DEC Rn", 1, 1, DecReg});
    t[0x20] = {"JB", 3, 2, Jb};
    t[0x22] = {"RET", 1, 2, Ret};
    t[0x23] = {"RL A", 1, 1, RlA};
    // AluRow writes only x4-xF, so the x0-x3 rows set around it are not overwritten.
    AluRow(t, 0x20, "ADD", AddOp);
    t[0x30] = {"JNB", 3, 2, Jnb};
    t[0x32] = {"RETI", 1, 2, Ret};
    t[0x33] = {"RLC A", 1, 1, RlcA};
    AluRow(t, 0x30, "ADDC", AddcOp);
    t[0x40] = {"JC", 2, 2, Jc};
    t[0x42] = {"ORL dir,A", 2, 1, OrlDirA};
    t[0x43] = {"ORL dir,#", 3, 2, OrlDirImm};
    AluRow(t, 0x40, "ORL A", OrlA);
    t[0x50] = {"JNC", 2, 2, Jnc};
    t[0x52] = {"ANL dir,A", 2, 1, AnlDirA};
    t[0x53] = {"ANL dir,#", 3, 2, AnlDirImm};
    AluRow(t, 0x50, "ANL A", AnlA);
    t[0x60] = {"JZ", 2, 2, Jz};
    t[0x62] = {"XRL dir,A", 2, 1, XrlDirA};
    t[0x63] = {"XRL dir,#", 3, 2, XrlDirImm};
    AluRow(t, 0x60, "XRL A", XrlA);
    t[0x70] = {"JNZ", 2, 2, Jnz};
    t[0x72] = {"ORL C,bit", 2, 2, OrlCBit};
    t[0x73] = {"JMP @A+DPTR", 1, 2, JmpADptr};
    // All MOV A source forms share MovA, which picks #data, direct, @Ri or Rn from the opcode's
    // low nibble through Src.
    t[0x74] = {"MOV A,#", 2, 1, MovA};
    t[0x75] = {"MOV dir,#", 3, 2, MovDirImm};
    Row(t, 0x76, 2, 1, {"MOV @Ri,#", 2, 1, MovIndImm});
    Row(t, 0x78, 8, 1, {"MOV Rn,#", 2, 1, MovRegImm});
    t[0x80] = {"SJMP", 2, 2, Sjmp};
    t[0x82] = {"ANL C,bit", 2, 2, AnlCBit};
    t[0x83] = {"MOVC A,@A+PC", 1, 2, MovcPc};
    t[0x84] = {"DIV AB", 1, 4, Div};
    t[0x85] = {"MOV dir,dir", 3, 2, MovDirDir};
    Row(t, 0x86, 2, 1, {"MOV dir,@Ri", 2, 2, MovDirInd});
    Row(t, 0x88, 8, 1, {"MOV dir,Rn", 2, 2, MovDirReg});
    t[0x90] = {"MOV DPTR,#", 3, 2, MovDptrImm};
    t[0x92] = {"MOV bit,C", 2, 2, MovBitC};
    t[0x93] = {"MOVC A,@A+DPTR", 1, 2, MovcDptr};
    AluRow(t, 0x90, "SUBB", SubbOp);
    t[0xA0] = {"ORL C,/bit", 2, 2, OrlCNotBit};
    t[0xA2] = {"MOV C,bit", 2, 1, MovCBit};
    t[0xA3] = {"INC DPTR", 1, 2, IncDptr};
    t[0xA4] = {"MUL AB", 1, 4, Mul};
    // No handler: execute counts it and returns Break without fetching operands.
    t[0xA5] = {"BREAK", 1, 1, nullptr};
    Row(t, 0xA6, 2, 1, {"MOV @Ri,dir", 2, 2, MovIndDir});
    Row(t, 0xA8, 8, 1, {"MOV Rn,dir", 2, 2, MovRegDir});
    t[0xB0] = {"ANL C,/bit", 2, 2, AnlCNotBit};
    t[0xB2] = {"CPL bit", 2, 1, CplBit};
    t[0xB3] = {"CPL C", 1, 1, CplC};
    t[0xB4] = {"CJNE A,#", 3, 2, CjneAImm};
    t[0xB5] = {"CJNE A,dir", 3, 2, CjneADir};
    Row(t, 0xB6, 2, 1, {"CJNE @Ri,#", 3, 2, CjneIndImm});
    Row(t, 0xB8, 8, 1, {"CJNE Rn,#", 3, 2, CjneRegImm});
    t[0xC0] = {"PUSH", 2, 2, Push};
    t[0xC2] = {"CLR bit", 2, 1, ClrBit};
    t[0xC3] = {"CLR C", 1, 1, ClrC};
    t[0xC4] = {"SWAP A", 1, 1, SwapA};
    t[0xC5] = {"XCH A,dir", 2, 1, XchDir};
    Row(t, 0xC6, 2, 1, {"XCH A,@Ri", 1, 1, XchInd});
    Row(t, 0xC8, 8, 1, {"XCH A,Rn", 1, 1, XchReg});
    t[0xD0] = {"POP", 2, 2, Pop};
    t[0xD2] = {"SETB bit", 2, 1, SetbBit};
    t[0xD3] = {"SETB C", 1, 1, SetbC};
    t[0xD4] = {"DA A", 1, 1, DaA};
    t[0xD5] = {"DJNZ dir", 3, 2, DjnzDir};
    Row(t, 0xD6, 2, 1, {"XCHD A,@Ri", 1, 1, Xchd});
    Row(t, 0xD8, 8, 1, {"DJNZ Rn", 2, 2, DjnzReg});
    t[0xE0] = {"MOVX A,@DPTR", 1, 2, MovxADptr};
    Row(t, 0xE2, 2, 1, {"MOVX A,@Ri", 1, 2, MovxAInd});
    t[0xE4] = {"CLR A", 1, 1, ClrA};
    t[0xE5] = {"MOV A,dir", 2, 1, MovA};
    Row(t, 0xE6, 2, 1, {"MOV A,@Ri", 1, 1, MovA});
    Row(t, 0xE8, 8, 1, {"MOV A,Rn", 1, 1, MovA});
    t[0xF0] = {"MOVX @DPTR,A", 1, 2, MovxDptrA};
    Row(t, 0xF2, 2, 1, {"MOVX @Ri,A", 1, 2, MovxIndA});
    t[0xF4] = {"CPL A", 1, 1, CplA};
    t[0xF5] = {"MOV dir,A", 2, 1, MovDirA};
    Row(t, 0xF6, 2, 1, {"MOV @Ri,A", 1, 1, MovIndA});
    Row(t, 0xF8, 8, 1, {"MOV Rn,A", 1, 1, MovRegA});
    return t;
}

// Built once during static initialisation; any u8 opcode is a valid index.
const Table kTable = Build();

}  // namespace

const Cpu8051::OpInfo& Cpu8051::Info(std::uint8_t op) { return kTable[op]; }

// The instruction and cycle counters and internal RAM are kept; DPS cleared to 0 selects pointer
// 0.
void Cpu8051::reset()
{
    m_sfr.fill(0);
    m_dptr = {};
    raw(P0) = raw(P1) = raw(P2) = raw(P3) = 0xFF;
    raw(SP) = 0x07;
    pc = 0;
}

Cpu8051::Result Cpu8051::step()
{
    // PC is advanced first so handlers fetch operands from the byte after the opcode.
    const u8 op = m_code[pc++];
    return execute(op);
}

Cpu8051::Result Cpu8051::execute(std::uint8_t op)
{
    // Counting comes before the null check, so a break counts as one instruction of one cycle.
    const OpInfo& info = kTable[op];
    ++m_instructions;
    m_cycles += info.cycles;
    if (!info.exec)
        return Result::Break;
    info.exec(*this, op);
    return Result::Ok;
}

std::uint8_t Cpu8051::sfr(std::uint8_t addr) const
{
    switch (addr) {
    // DPL and DPH live in m_dptr, so writing DPS changes which pointer these addresses show.
    case DPL: return static_cast<u8>(m_dptr[activeDptr()]);
    case DPH: return static_cast<u8>(m_dptr[activeDptr()] >> 8);
    // Parity is computed on each read from ACC's bit count: ACC 0x07 gives P 1, 0x03 gives P 0.
    case PSW: return static_cast<u8>((raw(PSW) & ~kP) | (std::popcount(raw(ACC)) & 1));
    default: return raw(addr);
    }
}

void Cpu8051::setSfr(std::uint8_t addr, std::uint8_t v)
{
    // dp is bound before the switch; a write to DPS itself takes the default branch and changes
    // the pointer only for later accesses.
    u16& dp = m_dptr[activeDptr()];
    switch (addr) {
    case DPL: dp = static_cast<u16>((dp & 0xFF00) | v); break;
    case DPH: dp = static_cast<u16>((dp & 0x00FF) | v << 8); break;
    case PSW: raw(PSW) = static_cast<u8>(v & ~kP); break;  // parity follows ACC
    default: raw(addr) = v; break;
    }
}

bool Cpu8051::readBit(std::uint8_t bit) const
{
    // Bit addresses below 0x80 map to RAM bytes 0x20-0x2F, eight bits each; higher ones to the SFR
    // at the bit address with its low three bits cleared. Bit 0x0B is bit 3 of 0x21; bit 0xD7 is
    // CY in PSW.
    const u8 byte = bit < 0x80 ? static_cast<u8>(0x20 + (bit >> 3)) : static_cast<u8>(bit & 0xF8);
    return (readDirect(byte) >> (bit & 7)) & 1;
}

void Cpu8051::writeBit(std::uint8_t bit, bool v)
{
    const u8 byte = bit < 0x80 ? static_cast<u8>(0x20 + (bit >> 3)) : static_cast<u8>(bit & 0xF8);
    const u8 mask = static_cast<u8>(1u << (bit & 7));
    // Rewrites the whole byte through readDirect and writeDirect, so DPL and DPH bits reach the
    // active pointer and a PSW bit write still drops P.
    const u8 old = readDirect(byte);
    writeDirect(byte, v ? (old | mask) : (old & ~mask));
}

}  // namespace sim
