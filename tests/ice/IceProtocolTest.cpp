// Command block encoding, the status block's fields and the writer sub-mode rules.
#include <gtest/gtest.h>

#include <string>

#include "ice/BoardStatus.h"
#include "ice/IceProtocol.h"
#include "ice/WriterModeRules.h"

// The memory form puts the 64-byte quotient in byte 10 and the remainder in byte 11, so 100 gives
// 1 and 36. The code form puts the quotient in bytes 9 and 10, high byte first, so 65535 gives
// 1023, that is 0x03 and 0xFF. IceBlockCount rounds up, so 100 gives 2. The memory count keeps
// only the quotient's low 8 bits and adds one for a remainder, so 65535 gives 255 + 1 = 256.
TEST(IceProtocol, LengthFormsAndBlockCounts)
{
    struct Case {
        DWORD len;
        BYTE mem10, mem11, code9, code10;
        DWORD blocks, memBlocks;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {64, 1, 0, 0, 1, 1, 1},
        {65, 1, 1, 0, 1, 2, 2},
        {100, 1, 36, 0, 1, 2, 2},
        // 256 blocks do not fit the memory form's 8-bit quotient: the block moves nothing.
        {16384, 0, 0, 1, 0, 256, 0},
        {65535, 0xFF, 63, 0x03, 0xFF, 1024, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        ICECommandBlock cb = ICECommandBlock::Make(ICE_DIR_READ);
        cb.SetMemoryLength(c.len);
        EXPECT_EQ(cb[10], c.mem10);
        EXPECT_EQ(cb[11], c.mem11);
        // Both forms write byte 10, so the code-form checks run after SetCodeLength has
        // overwritten what SetMemoryLength left there.
        cb.SetCodeLength(c.len);
        EXPECT_EQ(cb[9], c.code9);
        EXPECT_EQ(cb[10], c.code10);
        EXPECT_EQ(IceBlockCount(c.len), c.blocks);
        EXPECT_EQ(IceMemoryFormBlockCount(c.len), c.memBlocks);
    }
}

// A fresh block is 16 bytes: the direction in byte 0, the four guard bytes in 1 to 4, a zero in
// byte 5, the command code in byte 6 and zeros after it.
TEST(IceProtocol, FreshBlockHasDirectionGuardAndCode)
{
    const ICECommandBlock cb = ICECommandBlock::Make(ICE_DIR_WRITE, ICE_W_SET_CLR_BP);
    EXPECT_EQ(cb[0], 0xD2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cb[1 + i], ICE_GUARD_BYTES[i]);
    EXPECT_EQ(cb[5], 0);
    EXPECT_EQ(cb[6], 8);
    for (int i = 7; i < 16; ++i)
        EXPECT_EQ(cb[i], 0);
}

// The stored stack byte is the stack pointer plus 3, so 0x0A reads as 0x07 and 0x20 is written as
// 0x23. PC and DPTR are stored low byte first, and an SFR byte of 0x01 makes DPTR 1 the active
// one.
TEST(IceProtocol, StatusBlockFieldsReadAndWriteTheirBytes)
{
    BYTE block[STATUS_BLOCK_SIZE] = {};
    block[STATUS_PC] = 0x34;
    block[STATUS_PC + 1] = 0x12;
    block[STATUS_SP3] = 0x0A;
    block[STATUS_SFRF8] = 0x01;
    block[STATUS_DPTR1] = 0x78;
    block[STATUS_DPTR1 + 1] = 0x56;
    CBoardStatus st(block);
    EXPECT_EQ(st.PC(), 0x1234);
    EXPECT_FALSE(st.IsRunning());
    EXPECT_EQ(st.SP(), 0x07);
    EXPECT_EQ(st.ActiveDptr(), 1);
    EXPECT_EQ(st.DptrByte(1, 0), 0x78);
    EXPECT_EQ(st.DptrByte(1, 1), 0x56);
    st.SetSP(0x20);
    EXPECT_EQ(block[STATUS_SP3], 0x23);
    st.SetDptrByte(0, 1, 0x9A);
    EXPECT_EQ(block[STATUS_DPTR0 + 1], 0x9A);
    // Setting PC to PC_RUNNING is enough for IsRunning to report true; its low byte is 0xFF.
    st.SetPC(PC_RUNNING);
    EXPECT_TRUE(st.IsRunning());
    EXPECT_EQ(block[STATUS_PC], 0xFF);
}

namespace {

// A plan as text: N0 = select area 0, E40 = enter sub-mode 40, X = erase; "!" marks a step whose
// failure is ignored; "-" = no steps; "refused" = unsupported.
std::string Show(const WriterPlan& plan)
{
    if (!plan.bSupported)
        return "refused";
    std::string out;
    for (int i = 0; i < plan.nSteps; ++i) {
        const WriterStep& s = plan.aSteps[i];
        if (!out.empty())
            out += ' ';
        out += s.eKind == WriterStep::SetNvr ? "N" + std::to_string(s.byValue)
            : s.eKind == WriterStep::Enter   ? "E" + std::to_string(s.byValue)
                                             : std::string("X");
        if (s.bIgnoreResult)
            out += '!';
    }
    // An empty supported plan prints "-", which keeps it apart from "refused" for an unsupported
    // one.
    return out.empty() ? "-" : out;
}

IceChipParams Chip(UINT type)
{
    // Only the ROM type is set; every other chip field keeps its default.
    IceChipParams chip;
    chip.unRomType = type;
    return chip;
}

}  // namespace

// Each row gives, for one ROM type at delay mode 0, the plan for every rule. Reads and writes of
// the same area can take different orders: type 0's NVR read enters the sub-mode before it selects
// the area.
TEST(WriterModeRules, ByRomType)
{
    struct Case {
        UINT type;
        const char *wMain, *wNvr, *rMain, *rNvr, *romRead, *romWrite, *unlock;
    } cases[] = {
        {0, "N0! E0", "N1 E16", "N0! E0", "E0 N1", "N0! E0", "E0", "refused"},
        {1, "N0! E10 X", "N1 E26 X", "N0! E0", "E16 N1", "N0! E0", "E10 X", "refused"},
        {2, "E96 E10", "E112 E10", "E0 E64", "E0 E80", "E0 E64 E8", "E96 E10", "refused"},
        {6, "N0! E8", "E24", "N0! E8", "E24", "N0! E8", "E8", "refused"},
        {14, "N0! E0", "N1 E16", "N0! E0", "N1 E16", "N0! E0", "-", "E0"},
        {3, "N0! E0", "N1 E16", "N0! E0", "N1 E16", "N0! E0", "E0", "E0"},
        {12, "N0! E40", "N1 E56", "N0! E40", "N1 E56", "N0! E40", "-", "E40"},
        // Types 29 and 32 write with sub-mode 40 but read without any writer entry.
        {29, "N0! E40", "N1 E56", "N0!", "-", "N0!", "-", "E40"},
        {32, "N0! E40", "N1 E56", "N0!", "-", "N0!", "-", "E40"},
        {7, "N0!", "-", "N0!", "-", "N0!", "-", "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const IceChipParams chip = Chip(c.type);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteMain, chip, 0)), c.wMain);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteNvr, chip, 0)), c.wNvr);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeReadMain, chip, 0)), c.rMain);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeReadNvr, chip, 0)), c.rNvr);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::RomRead, chip, 0)), c.romRead);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::RomWrite, chip, 0)), c.romWrite);
        EXPECT_EQ(Show(PlanWriterEntry(WriterRule::Unlock, chip, 0)), c.unlock);
    }
    // The extra TRUE changes type 2's second ROM-read entry from 64 to 80 and leaves the other
    // steps alone.
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::RomRead, Chip(2), 0, TRUE)), "E0 E80 E8");
}

TEST(WriterModeRules, DelayModeAndControlPairs)
{
    // Delay mode 1 on type 12 drops the area-0 step and uses sub-mode 8 for the main area.
    IceChipParams chip = Chip(12);
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteMain, chip, 1)), "E8");
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteNvr, chip, 1)), "N1 E24");
    chip.SETCTRL_VALUE[0] = {1, 0x21};
    chip.SETCTRL_VALUE[1] = {1, 0x22};
    chip.SETCTRL_VALUE[2] = {1, 0x23};
    chip.SETCTRL_VALUE[3] = {1, 0x24};
    // With every pair enabled, delay mode 1 takes pair 0 for the main area and pair 2 for NVR,
    // while delay mode 0 takes pair 1 and pair 3.
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteMain, chip, 1)), "E33");
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteNvr, chip, 1)), "N1 E35");
    // Pair 2 after the area selection for writes, without it for reads.
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteMain, chip, 0)), "N0! E34");
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeReadMain, chip, 0)), "E34");
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeReadNvr, chip, 0)), "N1 E36");
    chip.unRomType = 2;
    // The type 2 plans shown select no area, so the pair-1 entry stands alone even for a write.
    EXPECT_EQ(Show(PlanWriterEntry(WriterRule::CodeWriteMain, chip, 0)), "E34");
}
