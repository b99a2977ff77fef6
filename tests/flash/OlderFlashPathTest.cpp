// The older flash path against the simulated board of the synthetic OZ51F60 (flash 8 KB): erase,
// program and verify of a HEX file, the block refusals, a verify difference, the debug-vector writer and
// the entries' texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FlashTestSession.h"
#include "TestEnv.h"
#include "flash/BurnFileFormat.h"
#include "flash/dormant/OlderFlashPath.h"
#include "ice/IceTestSupport.h"
#include "platform/Clock.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/runtime/DebugOutput.h"

namespace {

using flashtest::CFlashTestSession;

// Board profile for the simulated board. The tests rely on flash_size 0x2000 and opt_saddr 0x1FFE:
// erase is checked over exactly the 0x1FFE bytes below 0x1FFE, and a block reaching 0x2000 is
// refused.
const char* const kProfile = "identity = POMRA-51C\n"
                             "chip_id = 0x7A1060\n"
                             "info_size = 0x100\n"
                             "flash_size = 0x2000\n"
                             "opt_saddr = 0x1FFE\n"
                             "option_bytes = 00 03\n"
                             "fw_version = 3.b9\n";

// Members are built in declaration order. The fake clock is installed and the board started before
// the session and the path over it exist. The debug-output capture appends every trace to traces
// for the tests to search.
struct OlderFlash : ::testing::Test {
    platform::FakeClock clock;
    platform::ScopedClock useClock{clock};
    CSimBoards board{{kProfile}};
    platform::ScopedTempFolder tmp{"hxolder"};
    CFlashTestSession session;
    COlderFlashPath path{session};
    std::string traces;
    platform::win::ScopedDebugOutput capture{[this](std::string_view text) { traces += text; }};

    void SetUp() override
    {
        // The board list is published in HALVORIN_BOARDS before the chip is set up and the target
        // initialised. The path is marked connected only after InitTarget returns zero.
        ASSERT_TRUE(board.Ready());
        ::setenv("HALVORIN_BOARDS", board.BoardList().c_str(), 1);
        ASSERT_TRUE(session.SetUpChip("OZ51F60"));
        session.ConnectIde();
        session.m_strOutputBase = tmp / "prog";
        ASSERT_FALSE(session.InitTarget());
        path.SetConnected();
    }
    void TearDown() override
    {
        // Stops the target before the environment variable goes, the reverse of SetUp.
        session.StopTarget();
        ::unsetenv("HALVORIN_BOARDS");
    }
    // Reads board 0's code memory through its control command, not through the path, so checks see
    // what the board really holds. A failed command fails the test but still returns the bytes.
    std::string Flash(unsigned addr, unsigned len)
    {
        bool ok = false;
        std::string bytes = board.Ctl(0, platform::Format("dump code 0x%X %u", addr, len), &ok);
        EXPECT_TRUE(ok);
        return bytes;
    }
    // Writes bytes straight into the board's code memory: an address, then byte values. Used to
    // plant content for erase or to force a verify difference.
    void Poke(const std::string& what)
    {
        bool ok = false;
        board.Ctl(0, "poke code " + what, &ok);
        ASSERT_TRUE(ok) << what;
    }
};

TEST_F(OlderFlash, EraseThenProgramAHexFile)
{
    // 0x1FFD is the last byte below opt_saddr, so the erase must reach it.
    Poke("0x100 11 22");
    Poke("0x1FFD 44");
    ASSERT_EQ(0, path.EraseEntry());
    EXPECT_EQ(std::string(0x1FFE, '\0'), Flash(0, 0x1FFE));
    EXPECT_NE(std::string::npos, traces.find("int EraseFlash (void)\n"));
    // 8190 is 0x1FFE, the erased length checked above; nIAP_n 0 means no IAP area was taken off
    // it.
    EXPECT_NE(std::string::npos, traces.find("Buf_cal,size = 8190 ; nIAP_n = 0\n"));
    EXPECT_NE(std::string::npos, session.OutputText().find("Flash Erase Done.\n"));

    const BYTE low[] = {0x02, 0x00, 0x90};
    const BYTE high[] = {0x75, 0x81, 0x30, 0x80, 0xFE};
    std::string hex;
    AppendBurnRecords(hex, low, 3, 0, 16);
    AppendBurnRecords(hex, high, 5, 0x90, 16);
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "prog.hex", hex + kBurnEndRecord));
    ASSERT_EQ(0, path.ProgramEntry());
    EXPECT_EQ(std::string("\x02\x00\x90", 3), Flash(0, 3));
    EXPECT_EQ(std::string(5, '\x32'), Flash(0x33, 5));  // written back after every block
    EXPECT_EQ(std::string("\x75\x81\x30\x80\xFE", 5), Flash(0x90, 5));
    EXPECT_EQ(std::string::npos, session.OutputText().find("*** Error"));
}

// Each case gives address, length, expected WriteBlock result and expected err. Refused blocks
// report their start (0x70 + 16 runs past 0x7B, err 0x70) or the flash end (0x1FF0 + 16 = 0x2000).
// Only in-flash refusals raise a box.
TEST_F(OlderFlash, BlockRefusalsAndAVerifyDifference)
{
    const std::vector<BYTE> data(16, 0x5A);
    UINT err = 0;
    struct Case {
        UINT address;
        UINT length;
        int result;
        UINT err;
    } const cases[] = {
        {0x7B, 1, 1, 0x7B},       // the debug vector
        {0x70, 16, 1, 0x70},      // a block that runs into it
        {0x83, 16, 0, 0},         // just after it
        {0x1FF0, 16, 1, 0x2000},  // reaches the flash end
        {0x1FE0, 16, 0, 0},
    };
    for (const Case& c : cases) {
        session.m_Boxes.clear();
        EXPECT_EQ(c.result, path.WriteBlock(c.address, data.data(), c.length, err)) << std::hex << c.address;
        EXPECT_EQ(c.err, err) << std::hex << c.address;
        EXPECT_EQ(c.err != 0 && c.err < 0x2000 ? 1u : 0u, session.m_Boxes.size()) << std::hex << c.address;
    }
    EXPECT_EQ(std::string(16, '\x5A'), Flash(0x83, 16));
    // A result of 0 means the bytes match.
    EXPECT_EQ(0, path.VerifyFlash(0x83, data.data(), 16, err));

    // Zeroing 0x88 inside the written block makes VerifyFlash return 1 with err at the first
    // differing address, printed as eight hex digits.
    Poke("0x88 00");
    EXPECT_EQ(1, path.VerifyFlash(0x83, data.data(), 16, err));
    EXPECT_EQ(0x88u, err);
    EXPECT_NE(std::string::npos, traces.find("VerifyFlash * * FAIL * * : nAdr = 00000088 ;\n"));
}

TEST_F(OlderFlash, EntryTextsAndTheDebugVectorWriter)
{
    // A HEX file that cannot be converted, a failed IAP check, and no connection.
    ASSERT_TRUE(platform::WriteFileBytes(tmp / "prog.hex", "not hex\n"));
    EXPECT_EQ(1, path.ProgramEntry());
    // Burn-make status 11 is enough for ProgramEntry to fail with the IAP area text, even with no
    // HEX file conversion error.
    session.SetBurnMakeStatus(11);
    EXPECT_EQ(1, path.ProgramEntry());
    // After CleanUp the path is no longer connected, so EraseEntry gives the no-response text.
    path.CleanUp();
    EXPECT_EQ(1, path.EraseEntry());
    const std::string out = session.OutputText();
    for (const char* text : {"*** Error: File convert error!\n", "*** Error: IAP area error!\n",
                             "*** Error: Programming failed. Device in programming socket does not response.\n"})
        EXPECT_NE(std::string::npos, out.find(text)) << text;

    // The vector and the ICE section of the debug-vector file reach the flash.
    ASSERT_TRUE(path.WriteDebugVector());
    std::string file;
    ASSERT_TRUE(platform::ReadFileBytes(std::string(HX_DRIVER_DIR) + "/OZ51F60_DV.bin", file));
    const CIcInfo& chip = session.m_Chip;
    EXPECT_EQ(file.substr(chip.VECTOR, 3), Flash(chip.VECTOR, 3));
    // SADDR_ICE..EADDR_ICE is inclusive, hence the +1 in both lengths.
    EXPECT_EQ(file.substr(chip.SADDR_ICE, chip.EADDR_ICE - chip.SADDR_ICE + 1),
              Flash(chip.SADDR_ICE, chip.EADDR_ICE - chip.SADDR_ICE + 1));
    // With a FILE_ID that names no file, WriteDebugVector returns false and reports "Write ROM
    // failed!". strncpy is bounded one short of the field.
    std::strncpy(session.m_Chip.FILE_ID, "NoSuchFile", sizeof session.m_Chip.FILE_ID - 1);
    EXPECT_FALSE(path.WriteDebugVector());
    EXPECT_NE(std::string::npos, session.OutputText().find("Write ROM failed!\n"));
}

}  // namespace
