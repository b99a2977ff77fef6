// The ICE test page ("Debug3"): single ICE commands sent by hand to a simulated board.
#include <gtest/gtest.h>

#include <numeric>

#include "core/session/COzmiInfo.h"
#include "dialogs/DebugPageFixture.h"
#include "dialogs/DlgIceTest.h"
#include "dialogs/HexText.h"
#include "ice/BoardStatus.h"
#include "ice/IceGlobals.h"

using namespace dialogtest;
using namespace platform::ui;

namespace {

class IceTestPageTest : public DebugPageTest {
protected:
    // Clicks a button and gives the status line.
    static std::string Run(Dialog& page, int id)
    {
        EXPECT_TRUE(page.Click(id)) << id;
        return page.GetDlgItemText(IDC_ICETEST_STATUS);
    }
};

}  // namespace

TEST(IceTestPage, ContextComesFromTheStatusBlockByTable)
{
    BYTE status[64];
    // Each status byte holds 0x40 plus its index, so a context byte shows which status index it
    // was copied from: ctx[0] = 0x4F came from status[15], and ctx[10] = 0x40 from status[0].
    std::iota(status, status + 64, BYTE{0x40});
    BYTE ctx[64];
    // 0xEE marks bytes the builder leaves alone: ctx[6] and everything from ctx[12] on must keep
    // it.
    std::fill(ctx, ctx + 64, BYTE{0xEE});
    BuildContextFromStatus(ctx, status);
    const BYTE expected[12] = {0x4F, 0x50, 0x4D, 0x4E, 0x43, 0x44, 0xEE, 0x4C, 0x48, 0x41, 0x40, 0x4B};
    EXPECT_EQ(std::vector<BYTE>(ctx, ctx + 12), std::vector<BYTE>(expected, expected + 12));
    EXPECT_EQ(std::vector<BYTE>(ctx + 12, ctx + 64), std::vector<BYTE>(52, 0xEE));
}

TEST(IceTestPage, HexTextsOfTheTestPages)
{
    // Each case gives the text, the upper bound passed to ParseHexNumber, whether the text must be
    // accepted, and the value expected when it is.
    struct Case {
        const char* text;
        DWORD max;
        bool ok;
        DWORD value;
    } cases[] = {
        {"1a", 0xFF, true, 0x1A},       {" 0x1A ", 0xFF, true, 0x1A},
        {"100", 0xFF, false, 0},        {"", 0xFF, false, 0},
        {"0x", 0xFF, false, 0},         {"-1", 0xFF, false, 0},
        {"1 2", 0xFF, false, 0},        {"g1", 0xFF, false, 0},
        {"FFFF", 0xFFFF, true, 0xFFFF}, {"FFFFFFFFFF", 0xFFFFFFFF, false, 0},
    };
    // Accepted: surrounding blanks and a 0x prefix. Refused: a value above the bound (0x100 >
    // 0xFF), empty text, a bare prefix, a sign, inner blanks, non-hex digits, and ten digits that
    // overflow a DWORD.
    for (const Case& c : cases) {
        DWORD value = 0;
        EXPECT_EQ(ParseHexNumber(c.text, c.max, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Brace initialisation makes a one-element vector holding 9; a successful parse replaces its
    // whole content.
    std::vector<BYTE> bytes{9};
    EXPECT_TRUE(ParseHexBytes(" 01 1a  0b 1f ", bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x01, 0x1A, 0x0B, 0x1F}));
    // The failed parses leave the four bytes of the earlier success untouched, as the size check
    // shows; 100 is refused because it does not fit in a byte.
    EXPECT_FALSE(ParseHexBytes("01 zz", bytes));
    EXPECT_FALSE(ParseHexBytes("01 100", bytes));
    EXPECT_EQ(bytes.size(), 4u);
    // HexBytesText writes each byte as two upper-case digits followed by a blank, including after
    // the last byte.
    EXPECT_EQ(HexBytesText(bytes.data(), bytes.size()), "01 1A 0B 1F ");
}

TEST_F(IceTestPageTest, StepsThroughAProgramByHand)
{
    StartBoards();
    // MOV A,#11h; INC A; SJMP $
    Boards().Ctl(0, "poke code 0 74 11 04 80 FE");
    OnPage(kPageIceTest, [&](Dialog& page) {
        EXPECT_EQ(page.GetDlgItemText(IDC_ICETEST_STATUS), "");
        // The status line is read-only, so typing into it must be refused.
        EXPECT_FALSE(page.Type(IDC_ICETEST_STATUS, "typed"));  // read-only
        EXPECT_EQ(Run(page, IDC_ICETEST_INIT), "Init OK");
        // A successful Init marks the target as connected in the shared session info; Stop clears
        // this again further down.
        EXPECT_TRUE(g_OzmiInfo.IsTargetConnected());
        EXPECT_EQ(Run(page, IDC_ICETEST_ENTER_ICE), "EnterICEMode OK");
        EXPECT_EQ(Run(page, IDC_ICETEST_SET_HWBREAK), "SetHWBreak OK");
        // These internal RAM bytes are poked before the chip reset and compared after the steps,
        // so the test expects the reset and the stepping to leave them as they were.
        Boards().Ctl(0, "poke iram 0x10 33 5A 6B");
        EXPECT_EQ(Run(page, IDC_ICETEST_CHIP_RESET), "SetChipReset OK");
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_PC), "0");
        // SP as the status block reports it after the reset; the first step's break-return context
        // must carry this value minus 2.
        const BYTE sp3 = pIceStatus[STATUS_SP3];
        // Each step shows the PC it starts from and resumes with the context of that halt.
        EXPECT_EQ(Run(page, IDC_ICETEST_STEP), "0");
        EXPECT_EQ(pBreakReturnCtx[CONTEXT_SP1], static_cast<BYTE>(sp3 - 2));
        // PCs traced: the first step starts at 0, the two-byte MOV leaves 2, and INC leaves 3.
        // SJMP $ jumps to itself, so each later step starts at 3 again.
        EXPECT_EQ(Run(page, IDC_ICETEST_STEP), "2");
        // After MOV A,#11h, the context handed back on resume holds 0x11 in the accumulator.
        EXPECT_EQ(pBreakReturnCtx[CONTEXT_ACC], 0x11);
        EXPECT_EQ(Run(page, IDC_ICETEST_STEP), "3");
        EXPECT_EQ(Run(page, IDC_ICETEST_STEP), "3");
        // The four steps so far have left the board's W4 count at 4.
        EXPECT_EQ(Count("W4"), 4);

        // A failed PC read sends no break return.
        Boards().Ctl(0, "fault R1 fail times=1");
        // The fault makes the next R1 fail once, so the step stops at the PC read, reports it and
        // adds no W4.
        EXPECT_EQ(Run(page, IDC_ICETEST_STEP), "ReadPC Failed");
        EXPECT_EQ(Count("W4"), 4);
        // The fault is used up, so this read succeeds and still shows PC 3.
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_PC), "3");
        const std::string regs = Boards().Ctl(0, "regs");
        // The board's registers show the INC result 0x12 and a stack pointer of 07 after all the
        // halts.
        EXPECT_NE(regs.find("a=12"), std::string::npos) << regs;
        EXPECT_NE(regs.find("sp=07"), std::string::npos) << regs;
        EXPECT_EQ(Dump("iram", 0x10, 3), "\x33\x5A\x6B");

        EXPECT_EQ(Run(page, IDC_ICETEST_STOP), "StopTarget");
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        // Stop also resets the host state byte in the shared state to HOST_STATE_NONE.
        EXPECT_EQ(StateByte(CSharedStateHolder::kHostStateOffset), HOST_STATE_NONE);
        // The board is free again.
        EXPECT_EQ(Run(page, IDC_ICETEST_INIT), "Init OK");
    });
}

TEST_F(IceTestPageTest, WritesAndReadsCodeAndInformationBytes)
{
    StartBoards();
    OnPage(kPageIceTest, [&](Dialog& page) {
        ASSERT_EQ(Run(page, IDC_ICETEST_INIT), "Init OK");
        // The length field is set to 1, yet four bytes are written: the write takes its length
        // from the data, and the bytes beyond it keep 0xFF.
        page.Type(IDC_ICETEST_CODE_ADDR, "100");
        page.Type(IDC_ICETEST_CODE_LEN, "1");
        page.Type(IDC_ICETEST_DATA, "01 1a 0b 1f");
        EXPECT_EQ(Run(page, IDC_ICETEST_WRITE_CODE), "WriteCodeAnyLen OK");
        EXPECT_EQ(Dump("code", 0x100, 6), std::string("\x01\x1A\x0B\x1F\xFF\xFF", 6));
        page.Type(IDC_ICETEST_CODE_LEN, "4");
        // Read uses the length field, now 4, and shows the bytes in HexBytesText form with a
        // trailing blank.
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_CODE), "01 1A 0B 1F ");

        // Bad input is refused before anything is sent.
        const int writes = Count("W6");
        // "1FF" is refused because it does not fit in one byte, and empty data because there is
        // nothing to write.
        for (const char* data : {"01 zz", "", "1FF"}) {
            page.Type(IDC_ICETEST_DATA, data);
            EXPECT_EQ(Run(page, IDC_ICETEST_WRITE_CODE), "Data must be hexadecimal bytes separated by blanks") << data;
        }
        page.Type(IDC_ICETEST_DATA, "01 02");
        page.Type(IDC_ICETEST_CODE_ADDR, "FFFF");
        // Two bytes from 0xFFFF would need 0xFFFF and 0x10000, one past the end of the code space.
        EXPECT_EQ(Run(page, IDC_ICETEST_WRITE_CODE), "Data reach past the code space");
        page.Type(IDC_ICETEST_CODE_LEN, "0");
        // A zero length is refused as out of range instead of reading nothing.
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_CODE), "Code address or length out of range");
        EXPECT_EQ(Count("W6"), writes);

        // InfoRom: the chip's ID, high byte first, ready to be written into the information area.
        page.Type(IDC_ICETEST_DATA, "55");
        page.Click(IDC_ICETEST_INFOROM);
        // The first click replaces the typed 55 with the ID bytes; with InfoRom on, the write at
        // address 0 below lands in the nvr area, not in code space.
        EXPECT_EQ(page.GetDlgItemText(IDC_ICETEST_DATA), "7A 10 20");
        page.Type(IDC_ICETEST_DATA, "7A 10 21");
        page.Type(IDC_ICETEST_CODE_ADDR, "0");
        EXPECT_EQ(Run(page, IDC_ICETEST_WRITE_CODE), "WriteCodeAnyLen OK");
        EXPECT_EQ(Dump("nvr", 0, 3), "\x7A\x10\x21");
        page.Type(IDC_ICETEST_CODE_LEN, "3");
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_CODE), "7A 10 21 ");
        page.Click(IDC_ICETEST_INFOROM);  // off: the data stay
        EXPECT_EQ(page.GetDlgItemText(IDC_ICETEST_DATA), "7A 10 21");

        // EEPROM reads show what was read, or say that nothing was.
        page.Type(IDC_ICETEST_EEPROM_ADDR, "100");
        page.Type(IDC_ICETEST_EEPROM_LEN, "4");
        // The EEPROM read at 0x100 returns the four bytes written to code space at 0x100 earlier.
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_EEPROM), "01 1A 0B 1F ");
        Boards().Ctl(0, "fault R8 fail times=1");
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_EEPROM), "ReadEEProm Failed");
        page.Type(IDC_ICETEST_EEPROM_LEN, "10001");
        // The length is hexadecimal, so 10001 means 0x10001, which the range check refuses.
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_EEPROM), "EEPROM address or length out of range");

        // The breakpoint byte and the retro code.
        page.Type(IDC_ICETEST_BP_ADDR, "101");
        EXPECT_EQ(Run(page, IDC_ICETEST_SET_BP), "SetClrBP OK");
        // SetClrBP changes the code byte at the breakpoint address on the board to 0xA5.
        EXPECT_EQ(Dump("code", 0x101, 1), "\xA5");
        page.Type(IDC_ICETEST_BP_DATA, "74");
        EXPECT_EQ(Run(page, IDC_ICETEST_RETRO_CODE), "SetRetroCode OK");
        EXPECT_NE(Boards().Ctl(0, "status").find("retro=74"), std::string::npos);
        page.Type(IDC_ICETEST_BP_DATA, "174");
        // 174 needs more than one byte, so the value is refused before anything is sent.
        EXPECT_EQ(Run(page, IDC_ICETEST_RETRO_CODE), "Breakpoint data out of range");
    });
}

TEST_F(IceTestPageTest, CommandsWithoutABoardFail)
{
    // Without a board, each command reports its name and Failed, and the target never counts as
    // connected.
    NoBoards();
    OnPage(kPageIceTest, [&](Dialog& page) {
        EXPECT_EQ(Run(page, IDC_ICETEST_INIT), "Init Failed");
        EXPECT_FALSE(g_OzmiInfo.IsTargetConnected());
        EXPECT_EQ(Run(page, IDC_ICETEST_ENTER_ICE), "EnterICEMode Failed");
        EXPECT_EQ(Run(page, IDC_ICETEST_READ_PC), "ReadPC Failed");
        EXPECT_EQ(Run(page, IDC_ICETEST_RESET_NOBREAK), "ResetNoBreak Failed");
    });
}
