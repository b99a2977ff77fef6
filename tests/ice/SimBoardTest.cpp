// The ICE link against the simulated board program: every memory space, run and break, and the
// board's injected faults coming back as errors; over a Unix socket and over TCP loopback alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TestEnv.h"
#include "ice/DllApi.h"
#include "ice/IceTestSupport.h"
#include "ice/SharedDeviceTable.h"
#include "ice/transport/SimSocketTransport.h"
#include "platform/ui/UiScript.h"

namespace {

class SimBoardFixture : public ::testing::Test {
protected:
    virtual SimLink Link() const { return SimLink::Socket; }
    void SetUp() override
    {
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{""}, Link());
        ASSERT_TRUE(m_pBoards->Ready());
        IceLibSetTransport(std::make_shared<CSimSocketTransport>(ParseSimBoardList(m_pBoards->BoardList().c_str())));
        platform::ui::ClearScript();
        platform::ui::ClearJournal();
        m_Drv.AttachSession(&m_Session);
        ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
        m_h = g_hDev;
    }
    void TearDown() override
    {
        m_Drv.API_OZ4710_StopTarget();
        IceLibSetTimeout(ICELIB_TIMEOUT_MS);
        IceLibSetTransport(nullptr);
        SharedDeviceTable().Detach();
    }
    std::vector<BYTE> Dump(const char* space, unsigned addr, unsigned len)
    {
        bool ok = false;
        const std::string s = m_pBoards->Ctl(
            0, std::string("dump ") + space + " " + std::to_string(addr) + " " + std::to_string(len), &ok);
        EXPECT_TRUE(ok);
        return std::vector<BYTE>(s.begin(), s.end());
    }
    void Ctl(const std::string& command)
    {
        bool ok = false;
        m_pBoards->Ctl(0, command, &ok);
        ASSERT_TRUE(ok) << command;
    }
    // The break-return context of a status block.
    static void ContextOf(const BYTE* st, BYTE* ctx)
    {
        std::memset(ctx, 0, 64);
        ctx[0] = st[15];
        ctx[1] = st[16];
        ctx[2] = st[13];
        ctx[3] = st[14];
        ctx[4] = st[3];
        ctx[5] = st[4];
        ctx[6] = static_cast<BYTE>(st[7] - 2);
        ctx[7] = st[12];
        ctx[8] = st[8];
        ctx[9] = st[1];
        ctx[10] = st[0];
        ctx[11] = st[11];
    }
    WORD Pc()
    {
        BYTE st[64];
        EXPECT_TRUE(m_Drv.API_OZ4710_ReadPC(m_h, st));
        std::memcpy(m_abStatus, st, 64);
        return static_cast<WORD>(st[9] | st[10] << 8);
    }

    std::unique_ptr<CSimBoards> m_pBoards;
    CTestSession m_Session;
    COzDriver m_Drv;
    HANDLE m_h = nullptr;
    BYTE m_abStatus[64] = {};
};

class SimBoardTest : public SimBoardFixture, public ::testing::WithParamInterface<SimLink> {
protected:
    SimLink Link() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Links, SimBoardTest, ::testing::Values(SimLink::Socket, SimLink::Tcp),
                         [](const ::testing::TestParamInfo<SimLink>& info) {
                             return info.param == SimLink::Tcp ? "Tcp" : "Socket";
                         });

std::vector<BYTE> Pattern(size_t n, BYTE seed)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

}  // namespace

TEST_P(SimBoardTest, MemorySpacesRoundTrip)
{
    const auto x = Pattern(300, 1);
    ASSERT_TRUE(m_Drv.API_ICE_WriteXRAM(x.data(), 0x0100, 300));
    EXPECT_EQ(Dump("xdata", 0x100, 300), x);
    EXPECT_EQ(Dump("xdata", 0x100 + 300, 1), std::vector<BYTE>{0});  // the padding was not written
    std::vector<BYTE> back(300);
    ASSERT_TRUE(m_Drv.API_ICE_ReadXRAM(back.data(), 0x0100, 300));
    EXPECT_EQ(back, x);

    const auto i = Pattern(14, 0x40);
    ASSERT_TRUE(m_Drv.API_ICE_WriteIRAM(m_h, i.data(), 0x02, 14));
    EXPECT_EQ(Dump("iram", 0x02, 14), i);
    std::vector<BYTE> iram(256);
    ASSERT_TRUE(m_Drv.API_ICE_ReadIRAM(m_h, iram.data(), 0, 256));
    EXPECT_TRUE(std::equal(i.begin(), i.end(), iram.begin() + 2));

    ASSERT_TRUE(m_Drv.API_ICE_WriteSFR(m_h, 0x90, 0x5A));
    BYTE sfr[128];
    ASSERT_TRUE(m_Drv.API_OZ4710_ReadAllSFR(m_h, sfr));
    EXPECT_EQ(sfr[0x10], 0x5A);
    sfr[0x20] = 0xA7;  // P2
    ASSERT_TRUE(m_Drv.API_OZ4710_WriteAllSFR(sfr));
    EXPECT_EQ(Dump("sfr", 0xA0, 1), std::vector<BYTE>{0xA7});
}

TEST_P(SimBoardTest, CodeAndInformationAreaInWriterMode)
{
    m_Drv.EnableEnterWriterMode(1);
    const auto code = Pattern(100, 0x11);
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(code.data(), 0x0200, 100, 0x4000, 12, FALSE, 0));
    EXPECT_EQ(Dump("code", 0x200, 100), code);
    EXPECT_EQ(Dump("code", 0x200 + 100, 1), std::vector<BYTE>{0xFF});
    std::vector<BYTE> back(100);
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(back.data(), 0x0200, 100, 12, FALSE));
    EXPECT_EQ(back, code);
    // The information area: chip ID at 0..2. Its transfers enter writer mode from ICE mode, as the flash
    // flows do.
    _gEVMode = eIceMode;
    BYTE id[4] = {};
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(id, 0, 3, 12, TRUE));
    EXPECT_EQ(id[0] << 16 | id[1] << 8 | id[2], 0x7A1020);
    const BYTE newId[4] = {0x12, 0x34, 0x56, 0x11};
    _gEVMode = eIceMode;
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(newId, 0, 4, 0x100, 12, TRUE, 0));
    EXPECT_EQ(Dump("nvr", 0, 4), std::vector<BYTE>(newId, newId + 4));
    // Back in ICE mode the code reads as the debugger sees it.
    ASSERT_TRUE(m_Drv.API_OZ4710_SetHWBreak(m_h));
    ASSERT_TRUE(m_Drv.API_ICE_ReadEEProm(m_h, back.data(), 0x0200, 100));
    EXPECT_EQ(back, code);
    // ROM pages, main area again.
    std::vector<BYTE> pages(0x300);
    ASSERT_TRUE(m_Drv.API_OZ4710_ReadROM(pages.data(), 0x300, 3, FALSE));
    EXPECT_TRUE(std::equal(code.begin(), code.end(), pages.begin() + 0x200));
}

// After a read of the information area the next code transfer selects its own area again: a code
// write straight after the chip ID read lands in code memory and leaves the ID alone.
TEST_P(SimBoardTest, CodeWriteAfterAnInformationAreaReadGoesToCode)
{
    m_Drv.EnableEnterWriterMode(1);
    _gEVMode = eIceMode;
    BYTE id[3] = {};
    ASSERT_TRUE(m_Drv.API_ICE_ReadCodeAnyLen(id, 0, 3, 12, TRUE));
    EXPECT_EQ(id[0] << 16 | id[1] << 8 | id[2], 0x7A1020);
    const auto code = Pattern(3, 0x21);
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(code.data(), 0, 3, 0x4000, 12, FALSE, 0));
    EXPECT_EQ(Dump("code", 0, 3), code);
    EXPECT_EQ(Dump("nvr", 0, 3), (std::vector<BYTE>{0x7A, 0x10, 0x20}));
}

TEST_P(SimBoardTest, TypeOneWriteErasesEverySectorOfTheChip)
{
    m_Drv.EnableEnterWriterMode(1);
    Ctl("counters reset");
    const BYTE data[2] = {0x12, 0x34};
    ASSERT_TRUE(m_Drv.API_ICE_WriteCodeAnyLen(data, 0x0000, 2, 0x10000, 1, FALSE, 0));
    bool ok = false;
    const std::string counters = m_pBoards->Ctl(0, "counters", &ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(counters.find("W17=32"), std::string::npos) << counters;
}

TEST_P(SimBoardTest, StepRunBreakpointAndStopFromAnotherThread)
{
    // 0: MOV A,#55h  2: INC A  3: SJMP 3
    Ctl("poke code 0 74 55 04 80 FE");
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    EXPECT_TRUE(BoxLines().empty());
    EXPECT_EQ(Pc(), 0);
    BYTE ctx[64];
    // A break return with the hardware break set executes one instruction.
    ContextOf(m_abStatus, ctx);
    ASSERT_TRUE(m_Drv.API_OZ4710_SetBreakReturn(m_h, 0, ctx));
    EXPECT_EQ(Pc(), 2);
    EXPECT_EQ(m_abStatus[11], 0x55);
    // Cleared, the target runs into its loop and only a hardware break stops it.
    ASSERT_TRUE(m_Drv.API_OZ4710_ClearHWBreak(m_h));
    ContextOf(m_abStatus, ctx);
    ASSERT_TRUE(m_Drv.API_OZ4710_SetBreakReturn(m_h, 2, ctx));
    std::atomic<int> polls{0};
    std::atomic<WORD> halted{0xFFFF};
    std::thread run([&] {
        for (;;) {
            BYTE st[64];
            if (!m_Drv.API_OZ4710_ReadPC(m_h, st))
                break;
            ++polls;
            const WORD pc = static_cast<WORD>(st[9] | st[10] << 8);
            if (pc != 0xFFFF) {
                halted = pc;
                break;
            }
        }
    });
    while (polls < 5)
        std::this_thread::yield();
    EXPECT_TRUE(m_Drv.API_OZ4710_SetHWBreak(m_h));
    run.join();
    EXPECT_EQ(halted, 3);
    // A placed break opcode halts past itself with the status bit set.
    ASSERT_TRUE(m_Drv.API_ICE_SetClrBP(m_h, 3, 0xA5));
    BYTE one = 0;
    ASSERT_TRUE(m_Drv.API_ICE_ReadEEProm(m_h, &one, 3, 1));
    EXPECT_EQ(one, 0xA5);
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    ASSERT_TRUE(m_Drv.API_OZ4710_ClearHWBreak(m_h));
    ContextOf(m_abStatus, ctx);
    ASSERT_TRUE(m_Drv.API_OZ4710_SetBreakReturn(m_h, 0, ctx));
    EXPECT_EQ(Pc(), 4);
    EXPECT_TRUE(m_Drv.API_ICE_GetICECtrlStatus(m_h) & 0x40);
}

TEST_P(SimBoardTest, PagesCodeWindowResetsAndUnlock)
{
    // ROM pages written through device 0 (type 3 enters writer mode 0) and read back.
    const auto rom = Pattern(512, 0x21);
    ASSERT_TRUE(m_Drv.API_OZ4710_WriteROM(rom.data(), 512, 3));
    EXPECT_EQ(Dump("code", 0, 512), rom);
    // A code page into the XDATA window and back into code.
    ASSERT_TRUE(m_Drv.API_OZ4710_SetHWBreak(m_h));
    ASSERT_TRUE(m_Drv.API_ICE_LoadCodePage(m_h, 0x0000));
    EXPECT_EQ(Dump("xdata", 0, 512), rom);
    const BYTE patch[2] = {0xDE, 0xAD};
    ASSERT_TRUE(m_Drv.API_ICE_WriteXRAM(patch, 0x0010, 2));
    ASSERT_TRUE(m_Drv.API_ICE_StoreCodePage(m_h, 0x0000));
    EXPECT_EQ(Dump("code", 0x10, 2), std::vector<BYTE>(patch, patch + 2));
    // Reset without break leaves the target running; power-on reset and chip reset are accepted.
    Ctl("poke code 0 80 FE");
    ASSERT_TRUE(m_Drv.API_OZ4710_ResetNoBreak(m_h));
    EXPECT_EQ(Pc(), 0xFFFF);
    EXPECT_TRUE(m_Drv.PowerOnReset());
    EXPECT_TRUE(m_Drv.API_OZ4710_SetChipReset());
    // Unlock of a 16 KB chip: the option word at its top is cleared, the code filled.
    m_Drv.EnableEnterWriterMode(1);
    ASSERT_TRUE(m_Drv.API_ICE_UnlockProtect(3, 1, 0x5A));
    EXPECT_EQ(Dump("code", 0x3FFE, 2), (std::vector<BYTE>{0x5A, 0x00}));
    EXPECT_EQ(Dump("code", 0x0000, 1), std::vector<BYTE>{0x5A});
}

TEST_P(SimBoardTest, InjectedFaultsComeBackAsErrors)
{
    BYTE buf[64];
    Ctl("fault W11 fail times=1");
    EXPECT_FALSE(m_Drv.API_ICE_WriteXRAM(buf, 0, 10));
    EXPECT_TRUE(m_Drv.API_ICE_WriteXRAM(buf, 0, 10));

    // A read the board answers with an error code is a failed read, whatever data came with it.
    Ctl("fault R5 error 4 times=1");
    EXPECT_FALSE(m_Drv.API_ICE_ReadIRAM(m_h, buf, 0, 8));
    EXPECT_EQ(m_Drv.LastVerdict(), 4);
    EXPECT_EQ(m_Drv.LogICEErrCode(), 4);
    Ctl("fault R5 busy times=1");
    EXPECT_FALSE(m_Drv.API_ICE_ReadIRAM(m_h, buf, 0, 8));
    EXPECT_TRUE(m_Drv.API_ICE_ReadIRAM(m_h, buf, 0, 8));

    Ctl("fault W6 busy times=1");
    _gEVMode = eWtriterMode;
    EXPECT_FALSE(m_Drv.API_ICE_WriteCodeAnyLen(buf, 0x100, 4, 0x4000, 12, FALSE, 0));
    ASSERT_EQ(BoxLines().size(), 1u);
    EXPECT_NE(BoxLines()[0].find("Wait busy timeout!!"), std::string::npos);

    Ctl("fault R4 noecho times=1");
    std::string text = "old";
    EXPECT_FALSE(m_Drv.API_ICE_ReadFWVersion(m_h, text));
    EXPECT_EQ(g_strFWVersion, "F/W Version:\n");
    EXPECT_TRUE(m_Drv.API_ICE_ReadFWVersion(m_h, text));
    EXPECT_EQ(text, "3.b9");

    Ctl("poke code 0 55");
    Ctl("fault R8 corrupt times=1");
    ASSERT_TRUE(m_Drv.API_ICE_ReadEEProm(m_h, buf, 0, 1));
    EXPECT_EQ(buf[0], 0xAA);
}

// An answer later than the time-out, or none, loses the board: the exchange fails at the time-out and
// no later one is sent to it, until a device start opens it again; the answers then are its own, not
// the late one.
TEST_P(SimBoardTest, LateOrMissingAnswersLoseTheBoardAtTheTimeOut)
{
    IceLibSetTimeout(100);
    BYTE buf[64];
    for (const char* fault : {"fault R7 delay 400 times=1", "fault R7 drop times=1"}) {
        SCOPED_TRACE(fault);
        Ctl(fault);
        EXPECT_FALSE(m_Drv.API_ICE_ReadXRAM(buf, 0, 16));
        EXPECT_TRUE(m_Drv.BoardLost(m_h));
        const BYTE x[4] = {9, 8, 7, 6};
        Ctl("counters reset");
        EXPECT_FALSE(m_Drv.API_ICE_WriteXRAM(x, 0x20, 4));
        bool ok = false;
        EXPECT_EQ(std::string::npos, m_pBoards->Ctl(0, "counters", &ok).find("total="));  // nothing sent
        m_Drv.API_OZ4710_StopTarget();
        ASSERT_EQ(m_Drv.API_OZ4710_Init(0), 0);
        m_h = g_hDev;
        EXPECT_FALSE(m_Drv.BoardLost(m_h));
        ASSERT_TRUE(m_Drv.API_ICE_WriteXRAM(x, 0x20, 4));
        ASSERT_TRUE(m_Drv.API_ICE_ReadXRAM(buf, 0x20, 4));
        EXPECT_EQ(std::vector<BYTE>(buf, buf + 4), std::vector<BYTE>(x, x + 4));
    }
}

TEST_P(SimBoardTest, TargetThatNeverHaltsStaysRunning)
{
    Ctl("poke code 0 80 FE");
    EXPECT_EQ(m_Drv.API_OZ4710_ResetTarget(), 0);
    ASSERT_TRUE(m_Drv.API_OZ4710_ClearHWBreak(m_h));
    BYTE ctx[64];
    ContextOf(m_abStatus, ctx);
    ASSERT_TRUE(m_Drv.API_OZ4710_SetBreakReturn(m_h, 0, ctx));
    Ctl("fault W3 nohalt");
    EXPECT_TRUE(m_Drv.API_OZ4710_SetHWBreak(m_h));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Pc(), 0xFFFF);
    Ctl("fault clear");
    EXPECT_TRUE(m_Drv.API_OZ4710_SetHWBreak(m_h));
    EXPECT_EQ(Pc(), 0);
}

TEST_P(SimBoardTest, BoardsListedInTheEnvironmentAreFoundAtEachStart)
{
    m_Drv.API_OZ4710_StopTarget();
    IceLibSetTransport(nullptr);
    ::setenv("HALVORIN_BOARDS", ("," + m_pBoards->BoardList()).c_str(), 1);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(g_byDevKey, 'D');
    m_Drv.API_OZ4710_StopTarget();
    ::setenv("HALVORIN_BOARDS", "sim:/nonexistent/board.sock", 1);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    ::unsetenv("HALVORIN_BOARDS");
}

namespace {

class SimBoardOverTcpTest : public SimBoardFixture {
protected:
    SimLink Link() const override { return SimLink::Tcp; }
};

}  // namespace

// HALVORIN_BOARDS comes from the environment: an entry that names another host is never sent a
// command, not even 0.0.0.0, which would reach this machine's board.
TEST_F(SimBoardOverTcpTest, AnEntryOfAnotherHostIsNeverSentACommand)
{
    m_Drv.API_OZ4710_StopTarget();
    IceLibSetTransport(nullptr);
    Ctl("counters reset");
    const std::string strPort = m_pBoards->Socket(0).substr(m_pBoards->Socket(0).rfind(':'));
    ::setenv("HALVORIN_BOARDS", ("sim:tcp:0.0.0.0" + strPort + ",sim:tcp:localhost" + strPort).c_str(), 1);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    bool ok = false;
    EXPECT_EQ(m_pBoards->Ctl(0, "counters", &ok).find("INQ"), std::string::npos);
    EXPECT_TRUE(ok);
    ::setenv("HALVORIN_BOARDS", (",,sim:tcp:127.0.0.1" + strPort).c_str(), 1);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
    EXPECT_EQ(g_byDevKey, 'E');
    ::unsetenv("HALVORIN_BOARDS");
}

TEST_P(SimBoardTest, BoardThatFailsItsInquiryIsNotFound)
{
    m_Drv.API_OZ4710_StopTarget();
    Ctl("fault INQ fail times=1");
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 1);
    EXPECT_EQ(m_Drv.API_OZ4710_Init(0), 0);
}

// --- Direct exports ---------------------------------------------------------------------------------

namespace {

class DllApiTest : public SimBoardFixture {
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        m_Drv.API_OZ4710_StopTarget();
        DevOZ4710ICE.AttachSession(&m_Session);
    }
    void TearDown() override
    {
        DLLAPI_OZ4710_StopTarget();
        DevOZ4710ICE.AttachSession(nullptr);
        SimBoardFixture::TearDown();
    }
};

}  // namespace

TEST_F(DllApiTest, ExportsDriveTheBoard)
{
    ASSERT_EQ(DLLAPI_OZ4710_Init(), 0);
    BYTE x[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(DLLAPI_ICE_WriteXRAM(x, 0x0300, 10));
    BYTE back[12];
    std::memset(back, 0xEE, sizeof back);
    ASSERT_TRUE(DLLAPI_ICE_ReadXRAM(back, 0x0300, 10));
    EXPECT_EQ(std::vector<BYTE>(back, back + 10), std::vector<BYTE>(x, x + 10));
    EXPECT_EQ(back[10], 0xEE);  // exactly the length asked for
    ASSERT_TRUE(DLLAPI_ICE_WriteIRAM(x, 0x30, 10));
    ASSERT_TRUE(DLLAPI_ICE_ReadIRAM(back, 0x30, 10));
    EXPECT_EQ(back[9], 10);
    BYTE pc[64];
    ASSERT_TRUE(DLLAPI_OZ4710_SetHWBreak());
    ASSERT_TRUE(DLLAPI_OZ4710_ReadPC(pc));
    BYTE sfr[128];
    ASSERT_TRUE(DLLAPI_OZ4710_ReadAllSFR(sfr));
    ASSERT_TRUE(DLLAPI_OZ4710_WriteAllSFR(sfr));
    ASSERT_TRUE(DLLAPI_ICE_SetClrBP(0x10, 0xA5));
    ASSERT_TRUE(DLLAPI_ICE_SetRetroCode(0x00));
    EXPECT_EQ(DLLAPI_ICE_GetICEErrCode(), 0);
    EXPECT_NE(DLLAPI_ICE_GetICECtrlStatus(), 0xFF);
    EXPECT_TRUE(DLLAPI_OZ4710_SetChipRest());
    EXPECT_EQ(DLLAPI_OZ4710_ResetTarget(), 0);
    EXPECT_TRUE(DLLAPI_OZ4710_ClearHWBreak());
    EXPECT_EQ(DLLAPI_ICE_ReadCodeAnyLen(), 0);
    std::vector<BYTE> rom(256);
    EXPECT_TRUE(DLLAPI_OZ4710_ReadROM(rom.data(), 256, 3));
    EXPECT_FALSE(DLLAPI_OZ4710_ReadROM(rom.data(), -256, 3));
    EXPECT_FALSE(DLLAPI_OZ4710_WriteROM(rom.data(), 100, 3));
    EXPECT_TRUE(DLLAPI_OZ4710_EnterWriterMode(0));
}

TEST_F(DllApiTest, RestartKeepsTheStoredHandleValid)
{
    ASSERT_EQ(DLLAPI_OZ4710_Init(), 0);
    ASSERT_EQ(DLLAPI_OZ4710_RestartTarget(), 0);
    BYTE x[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_TRUE(DLLAPI_ICE_WriteXRAM(x, 0x10, 4));
    EXPECT_EQ(Dump("xdata", 0x10, 4), std::vector<BYTE>(x, x + 4));
    DLLAPI_OZ4710_StopTarget();
    EXPECT_FALSE(DLLAPI_ICE_ReadXRAM(x, 0x10, 4));
}

// The boards HALVORIN_BOARDS names are the user's own: a start that finds none of the chip's kind names
// each entry and what answered there, in the box and in the output window.
TEST_F(DllApiTest, InitWithoutABoardNamesWhatAnsweredAtEachEntry)
{
    const std::string strBoard = m_pBoards->BoardList();
    IceLibSetTransport(std::make_shared<CSimSocketTransport>(
        ParseSimBoardList((strBoard + ",sim:/nonexistent/board.sock,sim:tcp:127.0.0.1:1").c_str())));
    m_Session.SetIceName("NOBOARD");
    EXPECT_EQ(DLLAPI_OZ4710_Init(), 1);
    const std::string text = "No ICE board \"NOBOARD\" answers where HALVORIN_BOARDS names one:\n" + strBoard +
        ": a board of another kind, \"TST-ICE1\", not \"NOBOARD\"\nsim:/nonexistent/board.sock: nothing answers "
        "there\nsim:tcp:127.0.0.1:1: nothing answers there";
    ASSERT_EQ(BoxLines().size(), 1u);
    std::string quoted;  // as the journal quotes a box's text
    for (char c : text)
        quoted += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_NE(BoxLines()[0].find("\"" + quoted + "\""), std::string::npos) << BoxLines()[0];
    ASSERT_FALSE(m_Session.hostLines.empty());
    EXPECT_EQ(m_Session.hostLines.back(), text + "\n");
}

namespace {

bool BoardAnswers(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    const bool bAnswers = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return bAnswers;
}

}  // namespace

// A test that dies without its clean-up (an abort, a kill) takes its simulated boards with it, so none
// is left holding the test's output.
TEST(SimBoardProcess, EndsWhenTheTestThatStartedItDies)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        CSimBoards boards({""});
        const std::string socket = boards.Ready() ? boards.Socket(0) : std::string();
        if (::write(fds[1], socket.c_str(), socket.size() + 1) < 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    std::string socket;
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch)
        socket += ch;
    ::close(fds[0]);
    const bool bStarted = !socket.empty() && BoardAnswers(socket);
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    ASSERT_TRUE(bStarted);
    bool bGone = false;
    for (int i = 0; i < 500 && !bGone; ++i) {
        bGone = !BoardAnswers(socket);
        if (!bGone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(bGone) << "the board outlived its test";
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path(), ec);
}
