// The board's 8051 core against s51: each sample program runs to the loop that ends its main in
// both, and the registers, internal RAM and external RAM must agree.
#include <gtest/gtest.h>

#include "sim/S51Runner.h"
#include "sim/board/Cpu8051.h"
#include "sim/board/HexFile.h"

namespace {

class CpuDifferentialTest : public ::testing::TestWithParam<const char*> { };

std::string HexPath(const char* name) { return std::string(HX_SOURCE_DIR) + "/testdata/programs/" + name + ".hex"; }

// A jump to itself: the end of every sample program's main.
bool AtEnd(const sim::Space64K& code, std::uint16_t pc)
{
    // Two encodings of a jump to itself: SJMP with offset FEh (-2 lands back on the SJMP) or LJMP
    // whose big-endian target equals pc; e.g. at 0100h the bytes 02 01 00 end main. Each index is
    // masked so a jump at FFFFh wraps instead of reading past the 64 KB space.
    return (code[pc] == 0x80 && code[(pc + 1) & 0xFFFF] == 0xFE) ||
        (code[pc] == 0x02 && (code[(pc + 1) & 0xFFFF] << 8 | code[(pc + 2) & 0xFFFF]) == pc);
}

TEST_P(CpuDifferentialTest, AgreesWithS51AtTheEndOfMain)
{
    auto code = std::make_unique<sim::Space64K>();
    auto xdata = std::make_unique<sim::Space64K>();
    code->fill(0);
    xdata->fill(0);
    std::vector<sim::HexRecord> records;
    std::string error;
    ASSERT_TRUE(sim::ReadHexFile(HexPath(GetParam()), 0x10000, records, error)) << error;
    // Records are copied by their own address; the limit 0x10000 given to ReadHexFile keeps each
    // one inside code.
    for (const auto& r : records)
        std::copy(r.data.begin(), r.data.end(), code->begin() + r.address);

    sim::Cpu8051 cpu(*code, *xdata);
    constexpr std::uint64_t kLimit = 20'000'000;
    // Any result other than Ok, including Break, stops the test at the instruction that gave it.
    while (!AtEnd(*code, cpu.pc) && cpu.instructions() < kLimit)
        ASSERT_EQ(cpu.step(), sim::Cpu8051::Result::Ok);
    ASSERT_LT(cpu.instructions(), kLimit) << "the program never reached its end";

    simtest::S51State s51;
    // s51 runs exactly the number of instructions the board took, so both stop on the same
    // instruction when their control flow agrees.
    ASSERT_TRUE(simtest::RunS51(HexPath(GetParam()), cpu.instructions(), s51, error)) << error;

    EXPECT_EQ(s51.pc, cpu.pc);
    // s51 counts oscillator clocks and the board machine cycles, twelve clocks each: 3 machine
    // cycles must match 36 ticks.
    EXPECT_EQ(s51.ticks, cpu.cycles() * 12) << "machine cycles differ";
    struct Reg {
        const char* name;
        std::uint8_t addr;
    };
    for (const Reg r : {Reg{"P0", 0x80}, Reg{"SP", 0x81}, Reg{"DPL", 0x82}, Reg{"DPH", 0x83}, Reg{"P1", 0x90},
                        Reg{"P2", 0xA0}, Reg{"P3", 0xB0}, Reg{"PSW", 0xD0}, Reg{"ACC", 0xE0}, Reg{"B", 0xF0}})
        EXPECT_EQ(s51.sfr[r.addr - 0x80], cpu.sfr(r.addr)) << r.name;
    for (unsigned a = 0; a < 256; ++a)
        EXPECT_EQ(s51.iram[a], cpu.iram[a]) << "IRAM " << a;
    int xdiffs = 0;
    // At most ten XDATA differences are reported, so a diverging run does not print up to 65536
    // failures.
    for (unsigned a = 0; a < 0x10000 && xdiffs < 10; ++a)
        if (s51.xram[a] != (*xdata)[a]) {
            ++xdiffs;
            ADD_FAILURE() << "XDATA " << a << ": s51 " << int(s51.xram[a]) << ", board " << int((*xdata)[a]);
        }
}

INSTANTIATE_TEST_SUITE_P(Programs, CpuDifferentialTest,
                         ::testing::Values("arith", "xbuf", "recurse", "bits", "sort", "pdata"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
