// Opcodes and addressing the sample programs do not reach. The flag table holds what s51 answered
// for the same instructions.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/board/Cpu8051.h"

namespace {

using sim::Cpu8051;

struct Target {
    std::unique_ptr<sim::Space64K> code = std::make_unique<sim::Space64K>();
    std::unique_ptr<sim::Space64K> xdata = std::make_unique<sim::Space64K>();
    Cpu8051 cpu{*code, *xdata};

    explicit Target(std::vector<std::uint8_t> bytes, std::uint16_t at = 0)
    {
        std::copy(bytes.begin(), bytes.end(), code->begin() + at);
        cpu.pc = at;
    }
};

struct FlagCase {
    const char* name;
    std::vector<std::uint8_t> op;
    std::uint8_t a, b, psw;           // before
    std::uint8_t aOut, bOut, pswOut;  // after (PSW with parity)
};

// What the test name shows of a case: the instruction and the state before it.
void PrintTo(const FlagCase& c, std::ostream* os)
{
    char text[48];
    std::string op;
    for (std::uint8_t b : c.op) {
        std::snprintf(text, sizeof text, "%s%02X", op.empty() ? "" : " ", b);
        op += text;
    }
    std::snprintf(text, sizeof text, " with A=%02X B=%02X PSW=%02X", c.a, c.b, c.psw);
    *os << op << text;
}

class FlagTest : public ::testing::TestWithParam<FlagCase> { };

TEST_P(FlagTest, MatchesS51)
{
    const FlagCase& c = GetParam();
    Target t(c.op);
    t.cpu.setAcc(c.a);
    t.cpu.setSfr(Cpu8051::B, c.b);
    t.cpu.setSfr(Cpu8051::PSW, c.psw);
    ASSERT_EQ(t.cpu.step(), Cpu8051::Result::Ok);
    EXPECT_EQ(t.cpu.acc(), c.aOut);
    EXPECT_EQ(t.cpu.sfr(Cpu8051::B), c.bOut);
    EXPECT_EQ(t.cpu.psw(), c.pswOut);
    EXPECT_EQ(t.cpu.pc, c.op.size());
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, FlagTest,
                         ::testing::Values(FlagCase{"AddOverflow", {0x24, 0x01}, 0x7F, 0, 0x00, 0x80, 0, 0x45},
                                           FlagCase{"AddCarry", {0x24, 0x01}, 0xFF, 0, 0x00, 0x00, 0, 0xC0},
                                           FlagCase{"AddNegatives", {0x24, 0x80}, 0x80, 0, 0x00, 0x00, 0, 0x84},
                                           FlagCase{"AddHalfCarry", {0x24, 0x01}, 0x0F, 0, 0x00, 0x10, 0, 0x41},
                                           FlagCase{"AddcCarryIn", {0x34, 0x01}, 0xFE, 0, 0x80, 0x00, 0, 0xC0},
                                           FlagCase{"AddcAllOnes", {0x34, 0xC3}, 0x3C, 0, 0x80, 0x00, 0, 0xC0},
                                           FlagCase{"SubbBorrow", {0x94, 0x01}, 0x00, 0, 0x00, 0xFF, 0, 0xC0},
                                           FlagCase{"SubbOverflow", {0x94, 0x01}, 0x80, 0, 0x00, 0x7F, 0, 0x45},
                                           FlagCase{"SubbBorrowIn", {0x94, 0xFF}, 0x7F, 0, 0x80, 0x7F, 0, 0xC1},
                                           FlagCase{"SubbHalfBorrow", {0x94, 0x01}, 0x10, 0, 0x00, 0x0F, 0, 0x40},
                                           FlagCase{"DaBothNibbles", {0xD4}, 0x9A, 0, 0x00, 0x00, 0, 0x80},
                                           FlagCase{"DaHighNibble", {0xD4}, 0xBD, 0, 0x00, 0x23, 0, 0x81},
                                           FlagCase{"DaAuxCarry", {0xD4}, 0x15, 0, 0x40, 0x1B, 0, 0x40},
                                           FlagCase{"DaLowNibble", {0xD4}, 0x0A, 0, 0x00, 0x10, 0, 0x01},
                                           FlagCase{"DaCarryKept", {0xD4}, 0x30, 0, 0x80, 0x90, 0, 0x80},
                                           FlagCase{"MulOverflow", {0xA4}, 0x50, 0xA0, 0x84, 0x00, 0x32, 0x04},
                                           FlagCase{"MulByte", {0xA4}, 0x0F, 0x0F, 0x80, 0xE1, 0x00, 0x00},
                                           FlagCase{"Div", {0x84}, 0xFB, 0x12, 0x84, 0x0D, 0x11, 0x01},
                                           FlagCase{"DivByZero", {0x84}, 0x12, 0x00, 0x80, 0x12, 0x00, 0x04},
                                           FlagCase{"Rlc", {0x33}, 0x81, 0, 0x00, 0x02, 0, 0x81},
                                           FlagCase{"Rrc", {0x13}, 0x01, 0, 0x80, 0x80, 0, 0x81},
                                           FlagCase{"Swap", {0xC4}, 0x5A, 0, 0x00, 0xA5, 0, 0x00},
                                           FlagCase{"CplA", {0xF4}, 0x0F, 0, 0x00, 0xF0, 0, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CpuAddressing, BitAddressesReachBitRamAndSfrs)
{
    // SETB 00h; SETB 7Fh; SETB ACC.7; CLR CY (D7h); CPL P1.0 (90h); JBC 00h,+1; NOP; NOP
    Target t({0xD2, 0x00, 0xD2, 0x7F, 0xD2, 0xE7, 0xC2, 0xD7, 0xB2, 0x90, 0x10, 0x00, 0x01, 0x00, 0x00});
    t.cpu.setSfr(Cpu8051::PSW, 0x80);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(t.cpu.step(), Cpu8051::Result::Ok);
    EXPECT_EQ(t.cpu.iram[0x2F], 0x80);
    EXPECT_EQ(t.cpu.iram[0x20], 0x00) << "JBC clears the bit it tests";
    EXPECT_EQ(t.cpu.acc(), 0x80);
    EXPECT_EQ(t.cpu.psw() & Cpu8051::kCY, 0);
    EXPECT_EQ(t.cpu.sfr(Cpu8051::P1), 0xFE);
    EXPECT_EQ(t.cpu.pc, 14) << "JBC jumped over one NOP";
}

TEST(CpuAddressing, RegisterBankFollowsPsw)
{
    // MOV R0,#55h; MOV R7,#77h under bank 3, then bank 1.
    Target t({0x78, 0x55, 0x7F, 0x77, 0x75, 0xD0, 0x08, 0x78, 0x11});
    t.cpu.setSfr(Cpu8051::PSW, 0x18);
    for (int i = 0; i < 4; ++i)
        t.cpu.step();
    EXPECT_EQ(t.cpu.iram[0x18], 0x55);
    EXPECT_EQ(t.cpu.iram[0x1F], 0x77);
    EXPECT_EQ(t.cpu.iram[0x08], 0x11);
}

TEST(CpuAddressing, IndirectReachesUpperRamWhileDirectReachesSfrs)
{
    // MOV R0,#90h; MOV @R0,#77h; MOV A,90h (P1); MOV R1,A; MOV A,@R0; XCHD A,@R0
    Target t({0x78, 0x90, 0x76, 0x77, 0xE5, 0x90, 0xF9, 0xE6, 0xD6});
    for (int i = 0; i < 5; ++i)
        t.cpu.step();
    EXPECT_EQ(t.cpu.iram[0x90], 0x77);
    EXPECT_EQ(t.cpu.reg(1), 0xFF) << "direct 90h is P1, not RAM";
    EXPECT_EQ(t.cpu.acc(), 0x77);
    t.cpu.setAcc(0x12);
    t.cpu.iram[0x90] = 0x34;
    t.cpu.step();
    EXPECT_EQ(t.cpu.acc(), 0x14);
    EXPECT_EQ(t.cpu.iram[0x90], 0x32);
}

TEST(CpuAddressing, MovcReadsCodeRelativeToDptrAndPc)
{
    // MOV DPTR,#0100h; MOV A,#2; MOVC A,@A+DPTR; MOV R2,A; MOV A,#1; MOVC A,@A+PC; NOP; DB 0ABh
    Target t({0x90, 0x01, 0x00, 0x74, 0x02, 0x93, 0xFA, 0x74, 0x01, 0x83, 0x00, 0xAB});
    (*t.code)[0x102] = 0x5E;
    for (int i = 0; i < 6; ++i)
        t.cpu.step();
    EXPECT_EQ(t.cpu.reg(2), 0x5E);
    EXPECT_EQ(t.cpu.acc(), 0xAB);
}

TEST(CpuAddressing, MovxAtRiAddressesThePageInP2AtTheOffsetInRi)
{
    // MOV P2,#12h; MOV R0,#34h; MOV 34h,#56h; MOV A,#0AAh; MOVX @R0,A; MOV R1,#35h; MOVX A,@R1
    // (s51: writes 1234h, reads 1235h)
    Target t({0x75, 0xA0, 0x12, 0x78, 0x34, 0x75, 0x34, 0x56, 0x74, 0xAA, 0xF2, 0x79, 0x35, 0xE3});
    (*t.xdata)[0x1235] = 0x5B;
    (*t.xdata)[0x1200] = 0x77;  // where the RAM byte at 35h (zero) would point
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(t.cpu.step(), Cpu8051::Result::Ok);
    EXPECT_EQ((*t.xdata)[0x1234], 0xAA);
    EXPECT_EQ((*t.xdata)[0x1256], 0x00) << "the RAM byte R0 points at is not the address";
    EXPECT_EQ(t.cpu.acc(), 0x5B);
}

TEST(CpuAddressing, DataPointerSelectedBySfrF8)
{
    // MOV DPTR,#1234h; MOV F8h,#1; MOV DPTR,#5678h; MOV A,DPL; INC DPTR
    Target t({0x90, 0x12, 0x34, 0x75, 0xF8, 0x01, 0x90, 0x56, 0x78, 0xE5, 0x82, 0xA3});
    for (int i = 0; i < 5; ++i)
        t.cpu.step();
    EXPECT_EQ(t.cpu.dptr(0), 0x1234);
    EXPECT_EQ(t.cpu.dptr(1), 0x5679);
    EXPECT_EQ(t.cpu.acc(), 0x78);
}

TEST(CpuAddressing, StackOperationsOnSpItself)
{
    // MOV SP,#40h; PUSH SP; MOV 30h,41h; POP SP; MOV 31h,SP (s51: 41h and 41h)
    Target t({0x75, 0x81, 0x40, 0xC0, 0x81, 0x85, 0x41, 0x30, 0xD0, 0x81, 0x85, 0x81, 0x31});
    for (int i = 0; i < 5; ++i)
        t.cpu.step();
    EXPECT_EQ(t.cpu.iram[0x30], 0x41);
    EXPECT_EQ(t.cpu.iram[0x31], 0x41);
}

TEST(CpuAddressing, AjmpAndAcallStayInThePageAfterTheInstruction)
{
    // AJMP at 07FEh lands in the 2 KB page that starts at 0800h.
    Target t({0x21, 0x10}, 0x07FE);
    t.cpu.step();
    EXPECT_EQ(t.cpu.pc, 0x0910);
    (*t.code)[0x0910] = 0x31;  // ACALL 0x0955 (page of 0x0912)
    (*t.code)[0x0911] = 0x55;
    t.cpu.setSfr(Cpu8051::SP, 0x07);
    t.cpu.step();
    EXPECT_EQ(t.cpu.pc, 0x0955);
    EXPECT_EQ(t.cpu.iram[0x08], 0x12);
    EXPECT_EQ(t.cpu.iram[0x09], 0x09);
}

TEST(CpuBreak, BreakOpcodeStopsPastItselfAndRetroRunsTheDisplacedOpcode)
{
    // 0xA5 over "MOV A,#42h", then NOP.
    Target t({0xA5, 0x42, 0x00});
    EXPECT_EQ(t.cpu.step(), Cpu8051::Result::Break);
    EXPECT_EQ(t.cpu.pc, 1);
    EXPECT_EQ(t.cpu.acc(), 0);
    t.cpu.pc = 1;  // the board runs the displaced opcode with its operands after the break byte
    EXPECT_EQ(t.cpu.execute(0x74), Cpu8051::Result::Ok);
    EXPECT_EQ(t.cpu.acc(), 0x42);
    EXPECT_EQ(t.cpu.pc, 2);
}

TEST(CpuDecoder, EveryOpcodeHasARow)
{
    for (unsigned op = 0; op < 256; ++op) {
        const auto& info = Cpu8051::Info(static_cast<std::uint8_t>(op));
        EXPECT_NE(info.mnemonic, nullptr) << op;
        EXPECT_TRUE(info.length >= 1 && info.length <= 3) << op;
        EXPECT_EQ(info.exec == nullptr, op == Cpu8051::kBreakOpcode) << op;
    }
}

// Each instruction moves PC by its table length unless it jumps.
TEST(CpuDecoder, LengthsMatchWhatExecutionConsumes)
{
    for (unsigned op = 0; op < 256; ++op) {
        const auto& info = Cpu8051::Info(static_cast<std::uint8_t>(op));
        if (!info.exec)
            continue;
        const std::string m = info.mnemonic;
        const bool jumps = m.find('J') != std::string::npos || m.find("CALL") != std::string::npos ||
            m.starts_with("RET") || m.starts_with("CJNE") || m.starts_with("DJNZ");
        if (jumps)
            continue;
        Target t({static_cast<std::uint8_t>(op), 0x30, 0x31}, 0x200);
        t.cpu.step();
        EXPECT_EQ(t.cpu.pc, 0x200 + info.length) << info.mnemonic;
    }
}

}  // namespace
