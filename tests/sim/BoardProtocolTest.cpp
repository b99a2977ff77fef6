// The simulated board's answers to the ICE command protocol, exercised in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/BoardHost.h"
#include "sim/board/Board.h"
#include "sim/board/Cpu8051.h"
#include "sim/board/HexFile.h"

namespace {

using simtest::Answer;
using simtest::BoardHost;

// Hex programs in the source tree's test data, for example Programs("sort") for the round-trip
// test.
std::string Programs(const char* name) { return std::string(HX_SOURCE_DIR) + "/testdata/programs/" + name + ".hex"; }

struct Fixture {
    std::unique_ptr<sim::Board> board;
    BoardHost host;
    // The board lives on the heap so that host's reference keeps pointing at it when a Fixture is
    // moved; board is declared first, so it exists before host binds to it.
    explicit Fixture(sim::Profile p = {}) : board(std::make_unique<sim::Board>(std::move(p))), host(*board) { }
    std::string ctl(const std::string& cmd)
    {
        // A nonzero control status fails the test with the command and the board's reason, but the
        // body is returned either way.
        auto r = board->control(cmd);
        EXPECT_EQ(r.status, 0u) << cmd << ": " << r.body;
        return r.body;
    }
    void poke(std::uint16_t at, std::initializer_list<std::uint8_t> bytes)
    {
        // The address goes in decimal and each byte in two hex digits: poke(0, {0x7F, 0x00}) sends
        // "poke code 0 7f 00".
        std::string cmd = "poke code " + std::to_string(at);
        for (auto b : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", b);
            cmd += hex;
        }
        ctl(cmd);
    }
};

TEST(BoardInquiry, AnswersLikeADriveWithTheIdentityAt36)
{
    Fixture f;
    // A SCSI inquiry (opcode 0x12) with allocation length 56 in byte 4; the identity is the eight
    // bytes from offset 36.
    const Answer a = f.host.raw({0x12, 0, 0, 0, 56}, 1, {}, 56);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.data.size(), 56u);
    EXPECT_EQ(std::string(a.data.begin() + 36, a.data.begin() + 44), "TST-ICE1");
    // After a replug into update mode, the inquiry reports a different identity.
    f.ctl("replug update");
    const Answer u = f.host.raw({0x12, 0, 0, 0, 56}, 1, {}, 56);
    EXPECT_EQ(std::string(u.data.begin() + 36, u.data.begin() + 44), "ZarivEZO");
}

TEST(BoardFrames, MalformedCommandsFailTheExchange)
{
    Fixture f;
    struct Case {
        const char* what;
        std::array<std::uint8_t, 16> cdb;
        std::uint8_t dir;
        std::uint32_t len;
    };
    // Every case must end the exchange with status 2. The length case says one block (64 bytes) in
    // bytes 10-11 but moves 128, and the remainder case puts 64 in byte 11, where a remainder must
    // stay under 64.
    const Case cases[] = {
        {"wrong guard", {0xD3, 0x4F, 0x5A, 0x50, 0x00, 0, 3}, 1, 64},
        {"read code sent as a write", BoardHost::Cdb(0xD2, 3, {}), 1, 64},
        {"data out on a read", BoardHost::Cdb(0xD3, 3, {}), 2, 64},
        {"length not what the block says", BoardHost::Cdb(0xD3, 5, {{10, 1}, {11, 0}}), 1, 128},
        {"remainder of 64 or more", BoardHost::Cdb(0xD3, 5, {{10, 0}, {11, 64}}), 1, 64},
        {"unknown write code", BoardHost::Cdb(0xD2, 23, {}), 0, 0},
        {"unknown read code", BoardHost::Cdb(0xD3, 10, {}), 1, 64},
        {"other SCSI command", {0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the write-direction cases send a buffer, sized to the declared length.
        std::vector<std::uint8_t> out(c.dir == 2 ? c.len : 0);
        EXPECT_EQ(f.host.raw(c.cdb, c.dir, out, c.len).status, 2) << c.what;
    }
    // A zero-length memory transfer is a block without a data phase.
    EXPECT_TRUE(f.host.read(5, {{8, 0x30}}, 0).ok());
}

TEST(BoardMemory, WritesChangeExactlyTheBytesAskedForAndReadBack)
{
    Fixture f;
    // Ten bytes from 0xF8 fill 0xF8-0xFF with 1-8, and the last two wrap to 0x00-0x01, so 0x02
    // stays 0.
    f.host.writeIram(0xF8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // wraps past 0xFF
    EXPECT_EQ(f.host.iram(0xF8, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(f.host.iram(0x00, 3), (std::vector<std::uint8_t>{9, 10, 0}));

    // W11 writes XDATA at 0x1200 with a 70-byte length (Q 1, R 6) in a 128-byte block padded with
    // 0xEE. R7 reads back 72 bytes, so byte 70 shows whether any of the padding was stored.
    std::vector<std::uint8_t> x(128, 0xEE);
    for (int i = 0; i < 70; ++i)
        x[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(f.host.write(11, {{7, 0x12}, {8, 0x00}, BoardHost::Q(70), BoardHost::R(70)}, x).ok());
    const Answer xr = f.host.read(7, {{7, 0x12}, {8, 0x00}, BoardHost::Q(72), BoardHost::R(72)}, 128);
    ASSERT_TRUE(xr.ok());
    EXPECT_EQ(xr.data[69], 69);
    EXPECT_EQ(xr.data[70], 0) << "block padding must not reach XDATA";

    // The SFR block indexes each register by its address minus 0x80. W12 writes all of them, and
    // W20 writes one, with the address in byte 7 and the value in byte 8.
    std::vector<std::uint8_t> sfr(128, 0);
    sfr[0xE0 - 0x80] = 0x3C;  // ACC
    sfr[0x90 - 0x80] = 0x81;  // P1
    ASSERT_TRUE(f.host.write(12, {}, sfr).ok());
    ASSERT_TRUE(f.host.write(20, {{7, 0xF0}, {8, 0x77}}).ok());  // B
    const Answer s = f.host.read(2, {}, 128);
    EXPECT_EQ(s.data[0xE0 - 0x80], 0x3C);
    EXPECT_EQ(s.data[0x90 - 0x80], 0x81);
    EXPECT_EQ(s.data[0xF0 - 0x80], 0x77);

    // W8 stores one code byte (address in bytes 7-8, value in byte 9), and R8 reads it back from
    // the same address.
    ASSERT_TRUE(f.host.write(8, {{7, 0x01}, {8, 0x00}, {9, 0xA5}}).ok());  // place a break opcode
    const Answer c = f.host.read(8, {{7, 0x01}, {8, 0x00}, BoardHost::Q(1), BoardHost::R(1)}, 64);
    EXPECT_EQ(c.data[0], 0xA5);
}

TEST(BoardWriter, CodeAndInformationAreaAndErase)
{
    sim::Profile p;
    // The information area starts with the chip id's three bytes, high byte first.
    p.chipId = 0x7A1020;
    Fixture f(p);
    ASSERT_TRUE(f.host.write(1, {{7, 0}}).ok());  // writer mode, sub-mode 0
    std::vector<std::uint8_t> data(128, 0);
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<std::uint8_t>(0x40 + i);
    // 100 bytes at 0x1234, code form: bytes 7-11 = 12 34 00 01 24
    ASSERT_TRUE(f.host.write(6, {{7, 0x12}, {8, 0x34}, {9, 0}, {10, 1}, {11, 0x24}}, data).ok());
    // Bytes 10-11 give 1 * 64 + 0x24 = 100 bytes, sent in a 128-byte block.
    Answer r = f.host.read(6, {{7, 0x12}, {8, 0x34}, {9, 0}, {10, 1}, {11, 0x24}}, 128);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, r.data.begin()));
    // The byte after the write, 0x1234 + 100 = 0x1298, must still read as erased 0xFF.
    EXPECT_EQ(f.ctl("dump code 0x1298 1"), std::string(1, '\xFF')) << "only 100 bytes were written";

    ASSERT_TRUE(f.host.write(14, {{7, 1}}).ok());  // information area
    // With W14 byte 7 = 1 selecting the information area, three bytes at address 0 return the chip
    // id 7A 10 20.
    r = f.host.read(6, {{7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 3}}, 64);
    EXPECT_EQ((std::vector<std::uint8_t>(r.data.begin(), r.data.begin() + 3)),
              (std::vector<std::uint8_t>{0x7A, 0x10, 0x20}));
    ASSERT_TRUE(f.host.write(14, {{7, 0}}).ok());

    // The erase counter is keyed by the sector's start address.
    ASSERT_TRUE(f.host.write(17, {{7, 16}}).ok());  // sector 0x1000-0x17FF
    EXPECT_EQ(f.ctl("dump code 0x1234 1"), std::string(1, '\xFF'));
    EXPECT_NE(f.ctl("counters").find("erase.code.1000=1"), std::string::npos);

    // A write past the end of the area is refused with error 3 and changes nothing.
    std::vector<std::uint8_t> one(64, 0);
    // Address 0xFFFF with a length of 2 runs one byte past the end. The exchange still succeeds,
    // and the refusal shows only through the error that R3 reports.
    ASSERT_TRUE(f.host.write(6, {{7, 0xFF}, {8, 0xFF}, {9, 0}, {10, 0}, {11, 2}}, one).ok());
    EXPECT_EQ(f.host.error(), sim::Board::kErrCode);
    EXPECT_EQ(f.host.error(), sim::Board::kErrCode) << "reading the code leaves it latched";
}

// Each ROM type's way into its information area, as the driver's writer entries send it: W14 around the
// entry, the sub-mode alone, or ROM type 2's two entries. Every sequence must land in the same area
// whichever area was selected before it.
TEST(BoardWriter, EachRomTypesEntryReachesItsArea)
{
    // The markers are negative so that they can never equal a W1 sub-mode, which is a byte from 0
    // to 255.
    constexpr int N0 = -1, N1 = -2;  // W14 with byte 7 = 0 or 1; other steps are W1 sub-modes
    const struct {
        const char* what;
        std::vector<int> steps;
        bool info;
    } cases[] = {
        {"types 0, 3, 4, 13-15: main", {N0, 0}, false},
        {"types 0, 3, 4, 13-15: information write", {N1, 16}, true},
        {"type 0: information read", {0, N1}, true},
        {"type 1: main write", {N0, 10}, false},
        {"type 1: information write", {N1, 26}, true},
        {"type 1: information read", {16, N1}, true},
        {"type 2: main write", {96, 10}, false},
        {"type 2: information write", {112, 10}, true},
        {"type 2: main read", {0, 64}, false},
        {"type 2: information read", {0, 80}, true},
        {"type 2: ROM pages", {0, 64, 8}, false},
        {"type 2: ROM pages with the flag", {0, 80, 8}, true},
        {"type 6: main", {N0, 8}, false},
        {"type 6: information", {24}, true},
        {"delay mode: main", {8}, false},
        {"delay mode: information", {N1, 24}, true},
        {"types 10-24: main", {N0, 40}, false},
        {"types 10-24: information", {N1, 56}, true},
        {"writer control value: main read", {40}, false},
        {"writer control value of its own", {N1, 0x21}, true},
    };
    sim::Profile p;
    // The chip id ends in 0x60, so its three bytes cannot be mistaken for the code bytes 02 01 00
    // poked at address 0.
    p.chipId = 0x7A1060;
    for (const auto& c : cases) {
        for (const int before : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (before ? ", information area selected before" : ", main area before"));
            Fixture f(p);
            f.poke(0, {0x02, 0x01, 0x00});
            // The starting state differs by case: an area chosen with W14, sub-mode 24 or 8 as in
            // the delay-mode rows, then W2. Running each case from both areas catches a step
            // sequence that leaves the previous selection in place.
            f.host.write(14, {{7, static_cast<std::uint8_t>(before)}});
            f.host.write(1, {{7, static_cast<std::uint8_t>(before ? 24 : 8)}});
            f.host.write(2);
            for (const int step : c.steps) {
                if (step < 0)
                    ASSERT_TRUE(f.host.write(14, {{7, static_cast<std::uint8_t>(step == N1)}}).ok());
                else
                    ASSERT_TRUE(f.host.write(1, {{7, static_cast<std::uint8_t>(step)}}).ok());
            }
            // Three bytes at address 0 of whichever area the steps selected: the chip id for the
            // information area, the poked 02 01 00 for the main area.
            const Answer r = f.host.read(6, {{7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 3}}, 64);
            ASSERT_TRUE(r.ok());
            const std::vector<std::uint8_t> want =
                c.info ? std::vector<std::uint8_t>{0x7A, 0x10, 0x60} : std::vector<std::uint8_t>{0x02, 0x01, 0x00};
            EXPECT_EQ(std::vector<std::uint8_t>(r.data.begin(), r.data.begin() + 3), want);
        }
    }
}

TEST(BoardWriter, OptionBytesTakeEffectAtThePowerOnReset)
{
    // W6 writes 7F B0 over the option bytes, but the status keeps reporting the old values until
    // W22.
    Fixture f;  // option bytes 01 30 at 0x3FFE
    f.host.write(1, {{7, 0}});
    std::vector<std::uint8_t> block(64, 0);
    block[0] = 0x7F, block[1] = 0xB0;
    ASSERT_TRUE(f.host.write(6, {{7, 0x3F}, {8, 0xFE}, {9, 0}, {10, 0}, {11, 2}}, block).ok());
    EXPECT_NE(f.ctl("status").find("options=01 30\n"), std::string::npos);
    ASSERT_TRUE(f.host.write(22).ok());
    EXPECT_NE(f.ctl("status").find("options=7f b0\n"), std::string::npos);
}

TEST(BoardWriter, StrictFlashOnlyClearsBitsUntilErased)
{
    sim::Profile p;
    // With strictFlash a write can only clear bits, so F0 and then 0F combine to 00. After the W17
    // erase at byte 7 = 0x20, the same 0F is stored as written.
    p.strictFlash = true;
    Fixture f(p);
    f.host.write(1, {{7, 0}});
    std::vector<std::uint8_t> block(64, 0);
    block[0] = 0xF0;
    f.host.write(6, {{7, 0x20}, {8, 0}, {9, 0}, {10, 0}, {11, 1}}, block);
    block[0] = 0x0F;
    f.host.write(6, {{7, 0x20}, {8, 0}, {9, 0}, {10, 0}, {11, 1}}, block);
    EXPECT_EQ(f.ctl("dump code 0x2000 1"), std::string(1, '\x00'));
    f.host.write(17, {{7, 0x20}});
    f.host.write(6, {{7, 0x20}, {8, 0}, {9, 0}, {10, 0}, {11, 1}}, block);
    EXPECT_EQ(f.ctl("dump code 0x2000 1"), std::string(1, '\x0F'));
}

TEST(BoardWriter, RomPagesAndCodePageWindow)
{
    sim::Profile p;
    // With a 0x200 eraser size, page 2 is 0x0400 and page 3 is 0x0600, as the checks below rely
    // on.
    p.xramSaddr = 0x0100;
    p.eraserSize = 0x200;
    Fixture f(p);
    f.host.write(1, {{7, 0}});
    std::vector<std::uint8_t> pages(512);
    for (int i = 0; i < 512; ++i)
        pages[i] = static_cast<std::uint8_t>(i * 3);
    // 512 bytes out with bytes 7-8 = 4, 2 and the same request as a read must return the same
    // bytes; pages[i] is i * 3 modulo 256.
    ASSERT_TRUE(f.host.raw(BoardHost::Cdb(0xD2, 0, {{7, 4}, {8, 2}}), 2, pages, 512).ok());
    const Answer back = f.host.raw(BoardHost::Cdb(0xD3, 0, {{7, 4}, {8, 2}}), 1, {}, 512);
    EXPECT_EQ(back.data, pages);
    // Page 2 of code (0x0400) into the XDATA window at 0x0100, changed there, stored as page 3.
    ASSERT_TRUE(f.host.write(18, {{7, 2}, {8, 0}}).ok());
    // Window byte 5 equals pages[5], so the raw write above began at code 0x0400.
    EXPECT_EQ(static_cast<std::uint8_t>(f.ctl("dump xdata 0x0105 1")[0]), pages[5]);
    f.ctl("poke xdata 0x0100 5a");
    ASSERT_TRUE(f.host.write(19, {{7, 3}, {8, 0}}).ok());
    // Page 3 starts with the poked 0x5A, followed by page 2's unchanged second byte pages[1] = 3.
    EXPECT_EQ(f.ctl("dump code 0x0600 2"), std::string("\x5a\x03", 2));
}

TEST(BoardVersion, EchoedQueryGivesTheFirmwareVersionElseTheControlStatus)
{
    Fixture f;
    // With 5A A5 in bytes 7-8, the board echoes them in bytes 2-3 after the version: minor 0xB9 in
    // byte 0 and major 0x03 in byte 1, the order the update test confirms.
    Answer v = f.host.read(4, {{7, 0x5A}, {8, 0xA5}}, 64);
    EXPECT_EQ((std::vector<std::uint8_t>(v.data.begin(), v.data.begin() + 4)),
              (std::vector<std::uint8_t>{0xB9, 0x03, 0x5A, 0xA5}));
    v = f.host.read(4, {{7, 0x12}, {8, 0x34}}, 64);
    // Any other bytes 7-8 get the control status instead, which is 0 for a fresh board.
    EXPECT_EQ(v.data[0], 0) << "control status of a board halted by the hardware break";
    // The one-shot noecho rule suppresses the echo, so byte 2 no longer holds 0x5A.
    f.ctl("fault R4 noecho times=1");
    v = f.host.read(4, {{7, 0x5A}, {8, 0xA5}}, 64);
    EXPECT_EQ(v.data[2], 0);
}

// A hand-assembled loop: R7 counts to 5.
//   0000 MOV R7,#0 / 0002 INC R7 / 0003 MOV A,R7 / 0004 CJNE A,#5,0002 / 0007 SJMP 0007
void LoadCounter(Fixture& f) { f.poke(0, {0x7F, 0x00, 0x0F, 0xEF, 0xB4, 0x05, 0xFB, 0x80, 0xFE}); }

TEST(BoardRunControl, ResetHaltsAtZeroWithTheMonitorStackConvention)
{
    Fixture f;
    // Reset takes W2, W5 and W3 in that order; the status then shows PC 0 and byte 7 as reset SP
    // 0x07 plus the 3 bytes pushed above it.
    ASSERT_TRUE(f.host.write(2).ok());
    ASSERT_TRUE(f.host.write(5).ok());
    ASSERT_TRUE(f.host.write(3).ok());
    const auto s = f.host.status();
    EXPECT_EQ(s[9] | s[10] << 8, 0);
    EXPECT_EQ(s[7], 0x07 + 3);
    EXPECT_EQ(f.host.iram(0x08, 3), (std::vector<std::uint8_t>{0x00, 0x00, 0x4D})) << "return address pushed above SP";
}

// PSW bit 0 follows ACC as on an 8051, whatever writes ACC or PSW: a written SFR, and the status block
// of a halt, which the driver takes for corrupted when they disagree.
TEST(BoardRunControl, PswParityFollowsAccInSfrsAndTheStatusBlock)
{
    Fixture f;
    f.poke(0, {0x74, 0x07});  // MOV A,#07h: three bits set, odd
    ASSERT_TRUE(f.host.write(3).ok());
    // PSW is read from the SFR block at index 0xD0 - 0x80.
    const auto psw = [&f] { return f.host.read(2, {}, 128).data[0xD0 - 0x80]; };
    // 0x07 has three bits set, so parity is 1. Writing PSW as 0x18 still reads 0x19, and ACC =
    // 0x03 (two bits set) brings it back to 0x18.
    ASSERT_TRUE(f.host.write(20, {{7, 0xE0}, {8, 0x07}}).ok());
    EXPECT_EQ(1, psw() & 1);
    ASSERT_TRUE(f.host.write(20, {{7, 0xD0}, {8, 0x18}}).ok());  // the parity bit written clear
    EXPECT_EQ(0x19, psw());
    ASSERT_TRUE(f.host.write(20, {{7, 0xE0}, {8, 0x03}}).ok());
    EXPECT_EQ(0x18, psw());
    // A step puts the block's ACC (0) and PSW back, then runs MOV A,#07h.
    auto s = f.host.status();
    // After one step, status byte 11 holds ACC = 0x07, and PSW bit 0 is set to match.
    ASSERT_TRUE(f.host.resume(0x0000, s, f.host.iram(0, 256)).ok());
    s = f.host.status();
    EXPECT_EQ(0x07, s[11]);
    EXPECT_EQ(1, s[0] & 1);
}

TEST(BoardRunControl, SingleStepExecutesOneInstruction)
{
    Fixture f;
    LoadCounter(f);
    f.host.write(3);
    auto s = f.host.status();
    auto image = f.host.iram(0, 256);
    // The first step runs MOV R7,#0 and stops at 0x0002, and the second runs INC R7 and stops at
    // 0x0003, leaving R7, IRAM 0x07 in bank 0, at 1.
    ASSERT_TRUE(f.host.resume(0x0000, s, image).ok());
    EXPECT_EQ(f.host.pc(), 0x0002);
    s = f.host.status();
    ASSERT_TRUE(f.host.resume(0x0002, s, f.host.iram(0, 256)).ok());
    EXPECT_EQ(f.host.pc(), 0x0003);
    EXPECT_EQ(f.host.iram(0x07, 1)[0], 1);
}

TEST(BoardRunControl, MonitorKeepsIram10AcrossAResumeUnlessTheHostWroteIt)
{
    sim::Profile p;
    p.monitorClobber = true;
    Fixture f(p);
    f.poke(0, {0x00, 0x00, 0x00});  // NOPs
    // Clobbering stays off while 0x42 is placed and the target halted, so the setup is not
    // overwritten.
    f.ctl("set monitor_clobber 0");
    f.host.writeIram(0x10, {0x42});
    f.host.write(3);
    f.ctl("set monitor_clobber 1");
    f.host.resume(0, f.host.status(), f.host.iram(0, 256));  // one step; the monitor clobbers 0x10
    // IRAM 0x10 reads the monitor's 0x5C, while status byte 2, which mirrors IRAM 0x10, keeps
    // 0x42.
    EXPECT_EQ(f.host.iram(0x10, 1)[0], 0x5C);
    auto st = f.host.status();
    EXPECT_EQ(st[2], 0x42) << "the status block holds the target's value";
    // resume sends IRAM 0x00, 0x01, 0x11 and 0x12 from the image but never 0x10, so the 0x42 seen
    // next comes from the board.
    f.host.resume(1, st, f.host.iram(0, 256));
    st = f.host.status();
    EXPECT_EQ(st[2], 0x42) << "restored by the monitor, not sent by the host";
    f.host.writeIram(0x10, {0x99});  // an edit while halted
    f.host.resume(2, st, f.host.iram(0, 256));
    EXPECT_EQ(f.host.status()[2], 0x99);
}

// The host's writes while the target is halted reach the bytes the status block saved, so that a host
// that reads the same halt again (a new connect) sees the target as it is now; ACC's parity goes to PSW.
TEST(BoardRunControl, StatusBlockFollowsTheHostsWritesWhileHalted)
{
    // The status bytes checked here map IRAM 0x00 to byte 8, IRAM 0x01 to byte 1, IRAM 0x10-0x14
    // to bytes 2-6, ACC to byte 11 and DPL to byte 15.
    Fixture f(sim::Profile{});
    f.host.writeIram(0x00, {0x5A, 0x01});
    f.host.writeIram(0x10, {0x4D, 0x11, 0x12, 0x13, 0x14});
    ASSERT_TRUE(f.host.write(20, {{7, 0xE0}, {8, 0x01}}).ok());  // ACC
    ASSERT_TRUE(f.host.write(20, {{7, 0x82}, {8, 0x34}}).ok());  // DPL of data pointer 0
    const auto st = f.host.status();
    EXPECT_EQ(st[8], 0x5A);
    EXPECT_EQ(st[1], 0x01);
    EXPECT_EQ(std::vector<std::uint8_t>(st.begin() + 2, st.begin() + 7),
              (std::vector<std::uint8_t>{0x4D, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(st[11], 0x01);
    EXPECT_EQ(st[0] & 1, 1) << "PSW's parity follows ACC";
    EXPECT_EQ(st[15], 0x34);
}

TEST(BoardRunControl, RunningAdvancesAFixedNumberOfInstructionsPerPoll)
{
    sim::Profile p;
    p.stepsPerPoll = 50;
    Fixture f(p);
    f.poke(0, {0x80, 0xFE});  // SJMP $
    const auto s = f.host.status();
    // W7 before the resume lets the target run instead of taking a single step.
    f.host.write(7);
    ASSERT_TRUE(f.host.resume(0, s, f.host.iram(0, 256)).ok());
    // Each pc() is one R1 poll, and each poll runs 50 instructions, so two polls plus the one at
    // the resume give 101.
    EXPECT_EQ(f.host.pc(), 0xFFFF);
    EXPECT_EQ(f.host.pc(), 0xFFFF);
    EXPECT_NE(f.ctl("status").find("instructions=101\n"), std::string::npos) << "one at resume, 50 per poll";
    ASSERT_TRUE(f.host.write(3).ok());  // the stop request halts it where it is
    // SJMP $ keeps the PC at 0x0000, which is where the stop leaves it.
    EXPECT_EQ(f.host.pc(), 0x0000);
}

TEST(BoardRunControl, BreakOpcodeHaltsAndRetroCodeRunsTheDisplacedInstruction)
{
    sim::Profile p;
    p.stepsPerPoll = 3;
    // Address 0x0002 holds INC R7 (1 byte) and 0x0004 holds CJNE (3 bytes). Both run once for each
    // of R7's five values, so each breakpoint must be hit exactly 5 times.
    for (std::uint16_t bp : {0x0002, 0x0004}) {  // a 1-byte and a 3-byte displaced instruction
        Fixture f(p);
        LoadCounter(f);
        const std::uint8_t displaced = static_cast<std::uint8_t>(f.ctl("dump code " + std::to_string(bp) + " 1")[0]);
        // W8 puts 0xA5 at the breakpoint; the original opcode is saved first from a code dump.
        f.host.write(8, {{7, 0}, {8, static_cast<std::uint8_t>(bp)}, {9, 0xA5}});
        f.host.write(7);
        auto s = f.host.status();
        ASSERT_TRUE(f.host.resume(0, s, f.host.iram(0, 256)).ok());
        int hits = 0;
        // A poll reading 0xFFFF means the target is still running. The loop stops at the final
        // SJMP at 0x0007 or after 200 polls.
        for (int polls = 0; polls < 200; ++polls) {
            s = f.host.status();
            const std::uint16_t pc = static_cast<std::uint16_t>(s[9] | s[10] << 8);
            if (pc == 0xFFFF)
                continue;
            if (pc == 0x0007)
                break;
            ASSERT_EQ(pc, bp + 1) << "halts past the break opcode";
            // Bit 0x40 of the R4 control status must be set at each breakpoint halt.
            ASSERT_EQ(f.host.read(4, {}, 64).data[0] & 0x40, 0x40);
            ++hits;
            // W9 carries the displaced opcode in byte 9, and the resume at the breakpoint executes
            // it in place of the 0xA5.
            f.host.write(9, {{9, displaced}});
            ASSERT_TRUE(f.host.resume(bp, s, f.host.iram(0, 256)).ok());
        }
        EXPECT_EQ(f.host.iram(0x07, 1)[0], 5) << "breakpoint at " << bp;
        EXPECT_EQ(hits, 5);
    }
}

// The run control loop of the driver: halt, refresh the images from the status block, write back
// the register banks, resume with the context block. The program's result must not change,
// whether or not the monitor scribbles over the bytes it uses while halted.
class RoundTripTest : public ::testing::TestWithParam<bool> { };

TEST_P(RoundTripTest, HaltRefreshResumeLosesNothing)
{
    sim::Profile p;
    // 37 instructions per poll put the halts at points unrelated to the program's structure.
    p.stepsPerPoll = 37;
    p.monitorClobber = GetParam();
    Fixture f(p);
    std::string error;
    ASSERT_TRUE(f.board->loadHex(Programs("sort"), error)) << error;

    // Reference: the same program uninterrupted.
    auto code = std::make_unique<sim::Space64K>(), xdata = std::make_unique<sim::Space64K>();
    code->fill(0xFF);
    std::vector<sim::HexRecord> records;
    ASSERT_TRUE(sim::ReadHexFile(Programs("sort"), 0x10000, records, error));
    for (auto& r : records)
        std::copy(r.data.begin(), r.data.end(), code->begin() + r.address);
    sim::Cpu8051 ref(*code, *xdata);
    // The reference CPU starts with zeroed IRAM, and maxSp records the deepest stack it reaches,
    // for the comparison at the end.
    ref.iram = {};
    std::uint8_t maxSp = ref.sp();
    // The program ends at SJMP $, the bytes 80 FE.
    auto atEnd = [&](std::uint16_t pc) { return (*code)[pc] == 0x80 && (*code)[pc + 1] == 0xFE; };
    while (!atEnd(ref.pc)) {
        ref.step();
        maxSp = std::max(maxSp, ref.sp());
    }

    auto s = f.host.status();
    std::vector<std::uint8_t> image;
    int halts = 0;
    for (;;) {
        // Refresh as the driver does after a halt.
        image = f.host.iram(0, 256);
        // IRAM 0x00, 0x01 and 0x10-0x14 are taken from the status block, which holds the target's
        // values where the monitor may have overwritten IRAM.
        image[0x00] = s[8];
        image[0x01] = s[1];
        std::copy(s.begin() + 2, s.begin() + 7, image.begin() + 0x10);
        const std::uint16_t pc = static_cast<std::uint16_t>(s[9] | s[10] << 8);
        if (atEnd(pc))
            break;
        ASSERT_LT(++halts, 100000);
        // The register banks go back without 0x00-0x01 and 0x10-0x11; 0x00, 0x01 and 0x11 reach
        // the board in the context block.
        f.host.writeIram(0x02, {image.begin() + 0x02, image.begin() + 0x10});
        f.host.writeIram(0x12, {image.begin() + 0x12, image.begin() + 0x20});
        f.host.write(7);
        ASSERT_TRUE(f.host.resume(pc, s, image).ok());
        // One poll while running advances 37 instructions; W3 then halts the target wherever it
        // is.
        ASSERT_EQ(f.host.pc(), 0xFFFF);
        ASSERT_TRUE(f.host.write(3).ok());
        s = f.host.status();
    }
    // Over 20 halts shows the program really was interrupted many times.
    EXPECT_GT(halts, 20);
    EXPECT_EQ(s[11], ref.acc());
    EXPECT_EQ(s[0], ref.psw());
    // The status block reports SP 3 higher than the target's own SP, as in the reset test.
    EXPECT_EQ(s[7] - 3, ref.sp());
    EXPECT_EQ(s[15] | s[16] << 8, ref.dptr(0));
    for (unsigned a = 0; a < 256; ++a) {
        // IRAM above the reference's final SP, up to the deepest SP plus 3, holds stack bytes that
        // the reference and the board need not share.
        if (a > ref.sp() && a <= maxSp + 3u)
            continue;  // where the monitor pushed its return addresses
        EXPECT_EQ(image[a], ref.iram[a]) << "IRAM " << a;
    }
    EXPECT_EQ(f.ctl("dump xdata 0 256"), std::string(xdata->begin(), xdata->begin() + 256));
}

INSTANTIATE_TEST_SUITE_P(Monitor, RoundTripTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Clobbering" : "Clean"; });

TEST(BoardModes, StrictModesRefuseCodeAndBreakCommandsInTheWrongMode)
{
    sim::Profile p;
    p.strictModes = true;
    Fixture f(p);
    // With strictModes, a code read in ICE mode fails with status 2 and latches kErrCode.
    EXPECT_EQ(f.host.read(6, {{11, 1}}, 64).status, 2) << "code read in ICE mode";
    EXPECT_EQ(f.host.error(), sim::Board::kErrCode);
    f.host.write(1, {{7, 0}});
    // In writer mode, W3 and W7 are refused, each with its own error; after W2, W3 is accepted.
    EXPECT_EQ(f.host.write(3).status, 2);
    EXPECT_EQ(f.host.error(), sim::Board::kErrSetBreak);
    EXPECT_EQ(f.host.write(7).status, 2);
    EXPECT_EQ(f.host.error(), sim::Board::kErrClearBreak);
    ASSERT_TRUE(f.host.write(2).ok());
    EXPECT_TRUE(f.host.write(3).ok());

    Fixture lenient;
    lenient.host.write(1, {{7, 0}});
    EXPECT_TRUE(lenient.host.write(3).ok()) << "the lenient board leaves writer mode on a break";
    EXPECT_NE(lenient.ctl("status").find("mode=ice"), std::string::npos);

    // A run straight after writer mode, as after a connect: clearing the break leaves writer mode too,
    // so the break return that follows runs the target instead of stepping it once.
    Fixture run;
    run.poke(0x0100, {0x80, 0xFE});  // SJMP $
    run.host.write(1, {{7, 0}});
    // W7 from writer mode switches the board to ICE mode and clears the break, so the resume below
    // runs the target.
    ASSERT_TRUE(run.host.write(7).ok());
    EXPECT_NE(run.ctl("status").find("mode=ice"), std::string::npos);
    EXPECT_NE(run.ctl("status").find("hwbreak=clear"), std::string::npos);
    ASSERT_TRUE(run.host.resume(0x0100, run.host.status(), std::vector<std::uint8_t>(256, 0)).ok());
    EXPECT_EQ(run.host.pc(), 0xFFFF) << "running";
}

// The expected results of one rule: status of the exchange, error then read by R3, whether an
// answer came, and the delay in ms.
struct FaultCase {
    const char* rule;
    std::uint8_t code;  // read command to send
    std::uint8_t status, error;
    bool answered;
    unsigned delay;
};

// googletest calls this overload to print a parameter in failure messages.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << "fault " << c.rule << ", then R" << int(c.code); }

// "* error 7 times=1" -> "AnyError7Times1"
std::string FaultCaseName(const ::testing::TestParamInfo<FaultCase>& info)
{
    std::string name;
    bool upper = true;
    // Each non-alphanumeric character starts a new capitalised word, and '*' also adds "Any": "R1
    // delay 250" becomes "R1Delay250".
    for (const char ch : std::string_view(info.param.rule)) {
        if (ch == '*')
            name += "Any";
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return name;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> { };

TEST_P(FaultTest, RuleDecidesTheAnswer)
{
    const FaultCase& c = GetParam();
    Fixture f;
    f.ctl(std::string("fault ") + c.rule);
    // The exchange goes to the board directly because Answer keeps neither the answer flag nor the
    // delay.
    auto r = f.board->exchange(BoardHost::Cdb(0xD3, c.code, {}), 1, {}, 64);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.answer, c.answered);
    EXPECT_EQ(r.delayMs, c.delay);
    EXPECT_EQ(f.host.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(FaultCase{"R1 fail", 1, 2, 0, true, 0}, FaultCase{"R1 error 4", 1, 0, 4, true, 0},
                      FaultCase{"* error 7 times=1", 4, 0, 7, true, 0}, FaultCase{"R1 drop", 1, 0, 0, false, 0},
                      FaultCase{"R1 delay 250", 1, 0, 0, true, 250}, FaultCase{"R2 fail", 1, 0, 0, true, 0}),
    FaultCaseName);

TEST(BoardFaults, CountsBusyNohaltAndCorrupt)
{
    Fixture f;
    // after=1 lets the first W6 pass; times=1 makes only the second one busy.
    f.ctl("fault W6 busy after=1 times=1");
    f.host.write(1, {{7, 0}});
    std::vector<std::uint8_t> block(64, 0x11);
    auto w6 = [&] { return f.host.write(6, {{7, 0x30}, {8, 0}, {9, 0}, {10, 0}, {11, 1}}, block); };
    ASSERT_TRUE(w6().ok());
    EXPECT_EQ(f.host.error(), 0) << "the first write passes";
    block[0] = 0x22;
    ASSERT_TRUE(w6().ok());
    EXPECT_EQ(f.host.error(), sim::Board::kErrBusy);
    EXPECT_EQ(f.ctl("dump code 0x3000 1"), "\x11") << "a busy write is not carried out";
    ASSERT_TRUE(w6().ok());
    EXPECT_EQ(f.host.error(), 0) << "times=1 is used up";

    f.host.write(2);
    f.poke(0x0100, {0x80, 0xFE});
    auto s = f.host.status();
    f.host.write(7);
    f.host.resume(0x0100, s, f.host.iram(0, 256));
    f.ctl("fault W3 nohalt");
    ASSERT_TRUE(f.host.write(3).ok());
    // With nohalt, W3 is accepted but polls keep reporting a running target.
    EXPECT_EQ(f.host.pc(), 0xFFFF) << "a target that never halts";
    f.ctl("fault clear W3");
    f.host.write(3);
    EXPECT_EQ(f.host.pc(), 0x0100);

    f.ctl("fault R5 corrupt times=1");
    f.ctl("poke iram 0x40 12");
    // The single corrupted answer returns 0x12 with every bit inverted, 0xED; the next read is
    // correct again.
    EXPECT_EQ(f.host.iram(0x40, 1)[0], 0xED);
    EXPECT_EQ(f.host.iram(0x40, 1)[0], 0x12);
    // All three rules are gone by now: the busy and corrupt rules are used up, and the nohalt rule
    // was cleared.
    EXPECT_EQ(f.ctl("fault list"), "");
}

TEST(BoardUpdate, FirmwareImageReplacedInUpdateModeAndReportedAfterReplug)
{
    Fixture f;
    f.ctl("replug update");
    // Update mode refuses W15 but accepts W1 and R1.
    EXPECT_EQ(f.host.write(15, {{7, 3}}).status, 2) << "update mode knows only the update commands";
    ASSERT_TRUE(f.host.write(1, {{7, 0x99}}).ok());
    ASSERT_TRUE(f.host.read(1, {}, 64).ok());
    const std::uint32_t image = sim::Board::kFirmwareSize;
    // R0 in update mode returns the whole firmware image, and the stray bytes 7-8 do not change
    // that.
    Answer img = f.host.raw(BoardHost::Cdb(0xD3, 0, {{7, 0x33}, {8, 0x44}}), 1, {}, image);  // stale bytes 7-8
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.data[sim::Board::kFwMajorAt], 0x03);
    EXPECT_EQ(img.data[sim::Board::kFwMinorAt], 0xB9);
    img.data[sim::Board::kFwMajorAt] = 0x04;
    img.data[sim::Board::kFwMinorAt] = 0x02;
    // The edited image is written back with W0, read back unchanged, and after a normal replug R4
    // reports minor 0x02 in byte 0 and major 0x04 in byte 1.
    ASSERT_TRUE(f.host.raw(BoardHost::Cdb(0xD2, 0, {{7, 0x33}}), 2, img.data, image).ok());
    EXPECT_EQ(f.host.raw(BoardHost::Cdb(0xD3, 0, {}), 1, {}, image).data, img.data);
    f.ctl("replug normal");
    const Answer v = f.host.read(4, {{7, 0x5A}, {8, 0xA5}}, 64);
    EXPECT_EQ(v.data[0], 0x02);
    EXPECT_EQ(v.data[1], 0x04);
}

TEST(BoardControl, RefusesBadRequestsWithAReason)
{
    Fixture f;
    for (const char* cmd :
         {"", "dump code 0xFFF0 0x20", "dump moon 0 1", "dump sfr 0x70 4", "poke status 0 1", "poke iram 0x100 1",
          "poke code 0 zz", "load /nonexistent.hex", "load /", "fault W99 fail", "fault R1 explode", "fault R1 error",
          "fault R1 fail times=0", "set flash_size 0x100", "set steps_per_poll many", "replug sideways", "trace x y"}) {
        const auto r = f.board->control(cmd);
        // Each bad command must fail and must give a reason in the body.
        EXPECT_NE(r.status, 0u) << "'" << cmd << "'";
        EXPECT_FALSE(r.body.empty()) << "'" << cmd << "'";
    }
    f.ctl("set steps_per_poll 7");
    f.ctl("set identity OTHER-1");
    const Answer a = f.host.raw({0x12, 0, 0, 0, 56}, 1, {}, 56);
    // The new identity shows from offset 36 of the inquiry, seven bytes for "OTHER-1".
    EXPECT_EQ(std::string(a.data.begin() + 36, a.data.begin() + 43), "OTHER-1");
    EXPECT_NE(f.ctl("counters").find("INQ=1"), std::string::npos);
    // The counters show the one inquiry, and trace 1 shows its CDB with the length 56 as 0x38.
    EXPECT_NE(f.ctl("trace 1").find("12 00 00 00 38"), std::string::npos);
}

}  // namespace
