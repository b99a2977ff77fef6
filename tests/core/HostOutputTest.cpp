// The driver option string, and text for the IDE's output window.
#include <thread>

#include "HostFixture.h"
#include "core/entry/OptionString.h"
#include "core/session/HostOutput.h"
#include "platform/runtime/DebugOutput.h"

namespace hosttest {
namespace {

// Each case starts from 9, 9, 9, so the results show that the parse resets to port 1, baud 115200
// and flags 1792. Only upper-case -S, -B and -O change them, and -X is skipped. "-O-1" wraps to
// 0xFFFFFFFF, and an oversized baud is held at 0x7FFFFFFF.
TEST(OptionString, ParseStartsFromTheDefaultsAndTakesUpperCaseKeys)
{
    struct Case {
        const char* text;
        UINT port, baud, flags;
    };
    const Case cases[] = {
        {"", 1, 115200, 1792},
        {"-B9600 -X5 -O3", 1, 9600, 3},
        {"-S2 -B57600 -O1795", 2, 57600, 1795},
        {"-s5 -b9600 -o3", 1, 115200, 1792},  // lower case is skipped
        {"-Sx -B -O", 1, 115200, 1792},       // no number keeps the default
        {"-S 7", 7, 115200, 1792},            // blanks before the number, as scanf reads it
        {"-S2-B3-O4", 2, 3, 4},
        {"-O-1", 1, 115200, 0xFFFFFFFF},
        {"-B99999999999", 1, 0x7FFFFFFF, 1792},  // held at the largest number
        {"-", 1, 115200, 1792},
        {"-B12abc -B34", 1, 34, 1792},  // the last one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The nines differ from every default, so a parse that kept the old values would fail.
        HostOptionValues v{9, 9, 9};
        ParseOptionString(c.text, v);
        EXPECT_EQ(c.port, v.nOptPort);
        EXPECT_EQ(c.baud, v.nOptBaud);
        EXPECT_EQ(c.flags, v.dwOptFlags);
    }
}

// Values are written signed: 0x703 appears as 1795, and 0x80000000 as -2147483648. A six-byte
// buffer keeps five characters and the terminator, giving "-S3 -".
TEST(OptionString, WriteBackRoundTrips)
{
    const HostOptionValues v{3, 19200, 0x703};
    char sz[HOST_OPTION_TEXT_MIN];
    WriteOptionString(sz, sizeof(sz), v);
    EXPECT_STREQ("-S3 -B19200 -O1795", sz);
    HostOptionValues back{};
    ParseOptionString(sz, back);
    EXPECT_EQ(v.nOptPort, back.nOptPort);
    EXPECT_EQ(v.nOptBaud, back.nOptBaud);
    EXPECT_EQ(v.dwOptFlags, back.dwOptFlags);

    const HostOptionValues widest{0x80000000u, 0x80000000u, 0x80000000u};
    WriteOptionString(sz, sizeof(sz), widest);
    EXPECT_STREQ("-S-2147483648 -B-2147483648 -O-2147483648", sz);

    char small[6] = "zzzzz";
    WriteOptionString(small, sizeof(small), v);
    EXPECT_STREQ("-S3 -", small);
}

// Before HandOver there is no window, so "lost" is dropped. Afterwards text goes with
// HOST_MSG_TEXT, and while bFlashOutput is set it goes with HOST_MSG_FLASHTEXT.
TEST_F(HostTest, OutputTextGoesWithWParam12OrDuringFlashWith6)
{
    HostPrintf("lost\n");  // no window handed over yet
    TestIde ide;
    ide.HandOver();
    HostPrintf("Step..PC=%04X..\n", 0x12);
    _gDrvState.bFlashOutput = 1;
    HostPrintf("Flash Erase...");
    const std::vector<WindowMessage> sent = ide.Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(HOST_MSG_TEXT, sent[0].wParam);
    EXPECT_EQ("Step..PC=0012..\n", sent[0].text);
    EXPECT_EQ(HOST_MSG_FLASHTEXT, sent[1].wParam);
    EXPECT_EQ("Flash Erase...", sent[1].text);
}

TEST_F(HostTest, OutputTextIsCutToItsBuffer)
{
    TestIde ide;
    ide.HandOver();
    // Five thousand characters overflow the buffer, so a single message of HOST_TEXT_BUFFER - 1
    // characters arrives, with the last byte left for the terminator.
    const std::string longText(5000, 'a');
    HostPrintf("%s", longText.c_str());
    ASSERT_EQ(1u, ide.Texts().size());
    EXPECT_EQ(std::string(HOST_TEXT_BUFFER - 1, 'a'), ide.Texts()[0]);
}

// 400 messages, each a whole 64-letter line from one thread, with no message mixing the two
// letters.
TEST_F(HostTest, OutputFromTwoThreadsArrivesWhole)
{
    TestIde ide;
    ide.HandOver();
    auto writer = [](char c) {
        for (int i = 0; i < 200; ++i)
            HostPrintf("%s\n", std::string(64, c).c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::vector<std::string> texts = ide.Texts();
    ASSERT_EQ(400u, texts.size());
    for (const std::string& t : texts)
        EXPECT_TRUE(t == std::string(64, 'a') + "\n" || t == std::string(64, 'b') + "\n");
}

// Each entry writes its mark to the debugger output in call order. Stepping adds a second ": step"
// line, and the DllHx3Cap mark carries its code in hex.
TEST_F(HostTest, EntriesMarkThemselvesInTheDebuggerOutput)
{
    std::string captured;
    platform::win::ScopedDebugOutput capture([&](std::string_view text) { captured += text; });
    HostAddress a{};
    AG_GoStep(AG_GOSTEP_STEPS, 0, &a);
    AG_Serial(0, 0, 0, nullptr);
    AG_HistFunc(0, 0, 0, 0);
    AG_BreakFunc(3, 0, nullptr, nullptr);
    DllHx3Cap(0x6F, nullptr);
    EXPECT_EQ("ADGI===AG_GoStep\nADGI===AG_GoStep : step\nADGI===AG_Serial\nAADGI===G_HistFunc\nADGI===AG_BreakFunc\n"
              "\n**- code=0x6F ==>in DllHx3Cap  in -**\n",
              captured);
}

}  // namespace
}  // namespace hosttest
